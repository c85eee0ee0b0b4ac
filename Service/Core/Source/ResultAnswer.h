// The answer of the discovery, reading-statistics, message and social
// routes: {"result": CODE}, with the test-set answers, the signed-in
// poster and the per-service state they share.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Net/Header/LocalHTTPServer.h"
#include "Service/Core/Header/AccountRoutes.h"
#include "Service/Core/Header/ServiceCore.h"
#include "Service/Core/Header/SyncRoutes.h"
#include "Service/Core/Source/RouteGuard.h"

namespace result_answer {

inline constexpr int kSignedOut = 3;

using route_guard::Json;

inline void Result(LocalHTTPResponse& out, int code, int status = 200) {
  Json(out, NSDictionary::of({{"result"_ns, NSNumber::numberWithInt(code)}}), status);
}

// The answer the tests set for a route ("STATUS|BODY" under the setting),
// when they set one.
inline bool SetAnswer(ServiceCore& s, const std::string& setting, LocalHTTPResponse& out) {
  const std::string v = s.setting(setting);
  const auto bar = v.find('|');
  long long status = 0;
  if (v.empty() || bar == std::string::npos ||
      !route_guard::WholeNumber(v.substr(0, bar), &status) || status < 100 || status > 599)
    return false;
  out.status = static_cast<int>(status);
  out.contentType = "application/json; charset=utf-8";
  out.body = v.substr(bar + 1);
  return true;
}

// Text from the outside as a string, empty when it is no UTF-8.
inline Ref<NSString> T(const std::string& s) {
  auto t = NSString::fromUTF8(s);
  return t ? t : NSString::string();
}

// The in-memory state of an area, one per service; a fresh one when the
// area is installed, since a new service may take a stopped one's address.
template <class State>
std::shared_ptr<State> StateOf(ServiceCore& s, bool fresh = false) {
  static std::mutex mutex;
  static std::map<ServiceCore*, std::shared_ptr<State>> states;
  std::lock_guard lock(mutex);
  auto& slot = states[&s];
  if (!slot || fresh) slot = std::make_shared<State>();
  return slot;
}

// The signed-in user of a POST whose anti-forgery pair checks, or "" with
// the answer made.
inline std::string PostUser(ServiceCore& s, const LocalHTTPRequest& r, LocalHTTPResponse& out) {
  std::string user = AccountRoutes::signedInUser(s, r);
  if (user.empty()) {
    Result(out, kSignedOut);
    return "";
  }
  if (!SyncRoutes::csrfChecks(s, r)) {
    Result(out, 1);
    return "";
  }
  return user;
}

}  // namespace result_answer
