// The signed-in user's favourites (wish list) and shopping cart of the local
// book service. Provisional: the store defines nothing more of them.
//
//   POST /store/v0/user/favourite         {"result": 0, "items": [records]}
//   POST /store/v0/user/favourite/add     field "item": {"result": 0}
//   POST /store/v0/user/favourite/remove  field "item": {"result": 0}
//   POST /store/v0/user/cart              {"result": 0, "items": [records]}
//   POST /store/v0/user/cart/add          "item" once per book:
//                                         {"result": 0, "msg": "ok"}
//   POST /store/v0/user/cart/remove       likewise
//
// A record is the book's store record (StoreBookRoutes' catalog) or, for a
// book the catalog does not know, {"book_id": id}; lists keep the order of
// the additions, an id at most once. Signed out (no "user_id" and "token"
// cookies): {"result": 3, "msg"}; an item that is no store id (1 to 128
// letters, digits, "-", "_") or a list past kMaxItems: {"result": 1, "msg"}
// and nothing changes.
#pragma once

#include <string>
#include <vector>

class ServiceCore;

namespace UserListRoutes {

constexpr size_t kMaxItems = 500;

// Set to "<status>|<body>", answers the route named instead of serving it
// (client tests of odd answers). Names: "favourite", "favourite/add",
// "favourite/remove", "cart", "cart/add", "cart/remove".
inline constexpr char kAnswerSettingPrefix[] = "userlist.answer.";

void install(ServiceCore& service);

// kind: "favourite" or "cart" (book ids), or "feed": the feed ids of the
// book lists the user collected, which the store's page of them shows.
// Seeds and reads the user's list of ids.
void setItems(ServiceCore& service, const std::string& userID, const std::string& kind,
              const std::vector<std::string>& bookIDs);
std::vector<std::string> items(ServiceCore& service, const std::string& userID,
                               const std::string& kind);

}  // namespace UserListRoutes
