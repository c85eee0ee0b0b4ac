#include "Service/Core/Header/UserListRoutes.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "Service/Core/Header/AccountRoutes.h"
#include "Service/Core/Header/ServiceCore.h"
#include "Service/Core/Header/StoreBookRoutes.h"
#include "Service/Core/Source/ResultAnswer.h"

namespace UserListRoutes {
namespace {

using result_answer::Json;
using result_answer::kSignedOut;

struct State {
  std::mutex mutex;
  std::map<std::pair<std::string, std::string>, std::vector<std::string>>
      lists;  // (user, kind) -> ids
};

std::shared_ptr<State> StateOf(ServiceCore& s, bool fresh = false) {
  return result_answer::StateOf<State>(s, fresh);
}

bool StoreID(const std::string& s) {
  if (s.empty() || s.size() > 128) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
  });
}

void Msg(LocalHTTPResponse& out, int code, const char* msg) {
  Json(out, NSDictionary::of({{"result"_ns, NSNumber::numberWithInt(code)},
                              {"msg"_ns, NSString::fromUTF8(msg)}}));
}

void Install(ServiceCore& service) {
  ServiceCore* s = &service;
  for (std::string kind : {"favourite", "cart"}) {
    const std::string base = "/store/v0/user/" + kind;
    service.route("POST", base, [s, kind](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
      if (result_answer::SetAnswer(*s, kAnswerSettingPrefix + kind, out)) return;
      const std::string user = AccountRoutes::signedInUser(*s, r);
      if (user.empty()) return Msg(out, kSignedOut, "not signed in");
      const std::string origin = "http://" + r.header("host");
      auto records = NSMutableArray::array();
      for (const auto& bookID : items(*s, user, kind)) {
        auto record = StoreBookRoutes::catalogRecord(*s, bookID, origin);
        records->addObject(
            record ? id(record)
                   : id(NSDictionary::of({{"book_id"_ns, NSString::fromUTF8(bookID)}})));
      }
      Json(out,
           NSDictionary::of({{"result"_ns, NSNumber::numberWithInt(0)}, {"items"_ns, records}}));
    });
    for (std::string verb : {"add", "remove"}) {
      service.route(
          "POST", base + "/" + verb,
          [s, kind, verb](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
            if (result_answer::SetAnswer(*s, kAnswerSettingPrefix + kind + "/" + verb, out)) return;
            const std::string user = AccountRoutes::signedInUser(*s, r);
            if (user.empty()) return Msg(out, kSignedOut, "not signed in");
            std::vector<std::string> asked;
            for (auto [it, end] = r.params.equal_range("item"); it != end; ++it) {
              if (!StoreID(it->second)) return Msg(out, 1, "bad item");
              asked.push_back(it->second);
            }
            if (asked.empty()) return Msg(out, 1, "no item");
            auto st = StateOf(*s);
            std::lock_guard lock(st->mutex);
            auto list = st->lists[{user, kind}];
            for (const auto& bookID : asked) {
              auto at = std::find(list.begin(), list.end(), bookID);
              if (verb == "add" && at == list.end()) list.push_back(bookID);
              if (verb == "remove" && at != list.end()) list.erase(at);
            }
            if (list.size() > kMaxItems) return Msg(out, 1, "list full");
            st->lists[{user, kind}] = std::move(list);
            if (kind == "cart") return Msg(out, 0, "ok");
            result_answer::Result(out, 0);
          });
    }
  }
}

}  // namespace

void install(ServiceCore& service) {
  StateOf(service, true);
  Install(service);
}

void setItems(ServiceCore& service, const std::string& userID, const std::string& kind,
              const std::vector<std::string>& bookIDs) {
  auto st = StateOf(service);
  std::lock_guard lock(st->mutex);
  st->lists[{userID, kind}] = bookIDs;
}

std::vector<std::string> items(ServiceCore& service, const std::string& userID,
                               const std::string& kind) {
  auto st = StateOf(service);
  std::lock_guard lock(st->mutex);
  auto it = st->lists.find({userID, kind});
  return it == st->lists.end() ? std::vector<std::string>{} : it->second;
}

}  // namespace UserListRoutes
