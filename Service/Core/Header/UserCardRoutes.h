// The user-card service the app asks for other users' nick and avatar:
//
//   GET /passport/v0/user/cards  ?ids=a,b (at most kMaxIds):
//        {"result": "ok", "data": {"list": [{"userId", "nickName",
//        "velchatNick" (the same nick), "velchatIcon"}]}}, the known ids
//        only, in the order asked
//
// More ids, or none: {"result": "error"}, status 400. Cards are seeded by
// the operator's side (the tests); nothing is signed in to read them.
#pragma once

#include <string>

class ServiceCore;

namespace UserCardRoutes {

constexpr int kMaxIds = 20;

void install(ServiceCore& service);
void addCard(ServiceCore& service, const std::string& userID, const std::string& nick,
             const std::string& icon);

}  // namespace UserCardRoutes
