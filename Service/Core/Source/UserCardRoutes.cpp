#include "Service/Core/Header/UserCardRoutes.h"

#include <sstream>
#include <vector>

#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Service/Core/Header/ServiceCore.h"
#include "Service/Core/Source/RouteGuard.h"

namespace UserCardRoutes {
namespace {

using route_guard::Json;

}  // namespace

void install(ServiceCore& service) {
  service.addMigration("user_cards", [](const Ref<SQLiteDatabase>& db) {
    return db->executeStatements(
        "CREATE TABLE user_cards (user_id TEXT PRIMARY KEY, nick TEXT NOT NULL, icon TEXT NOT NULL);"_ns);
  });
  ServiceCore* s = &service;
  service.route(
      "GET", "/passport/v0/user/cards", [s](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
        std::vector<std::string> ids;
        std::stringstream list(r.param("ids"));
        std::string one;
        while (std::getline(list, one, ','))
          if (!one.empty()) ids.push_back(one);
        if (ids.empty() || ids.size() > static_cast<size_t>(kMaxIds))
          return Json(out, NSDictionary::of({{"result"_ns, "error"_ns}}), 400);
        auto cards = NSMutableArray::array();
        s->store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
          for (const auto& user : ids) {
            auto rs = db->executeQuery("SELECT nick, icon FROM user_cards WHERE user_id = ?"_ns,
                                       NSString::fromUTF8(user));
            if (rs && rs->next())
              cards->addObject(NSDictionary::of({{"userId"_ns, NSString::fromUTF8(user)},
                                                 {"nickName"_ns, rs->stringForColumnIndex(0)},
                                                 {"velchatNick"_ns, rs->stringForColumnIndex(0)},
                                                 {"velchatIcon"_ns, rs->stringForColumnIndex(1)}}));
          }
        });
        Json(out, NSDictionary::of({{"result"_ns, "ok"_ns},
                                    {"data"_ns, NSDictionary::of({{"list"_ns, cards}})}}));
      });
}

void addCard(ServiceCore& service, const std::string& userID, const std::string& nick,
             const std::string& icon) {
  service.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    db->executeUpdate("INSERT OR REPLACE INTO user_cards (user_id, nick, icon) VALUES (?, ?, ?)"_ns,
                      NSString::fromUTF8(userID), NSString::fromUTF8(nick),
                      NSString::fromUTF8(icon));
  });
}

}  // namespace UserCardRoutes
