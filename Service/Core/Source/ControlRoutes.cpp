#include "Service/Core/Header/ControlRoutes.h"

#include <openssl/crypto.h>

#include <regex>

#include "Service/Core/Header/ServiceCore.h"
#include "Service/Core/Source/ResultAnswer.h"

namespace {

using result_answer::Result;
using route_guard::WholeNumber;

constexpr size_t kMaxPatternBytes = 256;

bool Allowed(const std::string& key, const LocalHTTPRequest& r) {
  if (r.remoteAddress != "127.0.0.1") return false;
  const std::string given = r.header("x-control-key");
  return given.size() == key.size() && CRYPTO_memcmp(given.data(), key.data(), key.size()) == 0;
}

// A whole number field; `fallback` when left out, false when malformed or
// above `max`.
bool Field(const LocalHTTPRequest& r, const char* name, long long fallback, long long max,
           long long* out) {
  const std::string v = r.param(name);
  if (v.empty()) {
    *out = fallback;
    return true;
  }
  return WholeNumber(v, out) && *out <= max;
}

void Inject(ServiceCore& s, const LocalHTTPRequest& r, LocalHTTPResponse& out) {
  const std::string kind = r.param("kind"), pattern = r.param("pattern");
  if (pattern.empty() || pattern.size() > kMaxPatternBytes) return Result(out, 1, 400);
  try {
    std::regex check(pattern);
  } catch (const std::regex_error&) {
    return Result(out, 1, 400);
  }
  long long times = 0, seconds = 0, status = 0, bytes = 0;
  if (!Field(r, "times", -1, 1000000, &times) || !Field(r, "seconds", 0, 30, &seconds) ||
      !Field(r, "status", 0, 599, &status) || !Field(r, "bytes", 0, 1LL << 40, &bytes))
    return Result(out, 1, 400);
  if (kind == "delay") {
    s.injectDelay(pattern, static_cast<double>(seconds));
  } else if (kind == "fail" && status >= 100) {
    if (times < 0)
      s.injectFailure(pattern, static_cast<int>(status));
    else
      s.injectFailures(pattern, static_cast<int>(status), static_cast<int>(times));
  } else if (kind == "hold") {
    s.injectHold(pattern);
  } else if (kind == "cut" || kind == "stall") {
    s.injectCut(pattern, static_cast<size_t>(bytes), static_cast<int>(times), kind == "stall");
  } else {
    return Result(out, 1, 400);
  }
  Result(out, 0);
}

}  // namespace

bool ControlRoutes::install(ServiceCore& service, const std::string& key) {
  if (key.size() < kMinKeyBytes) return false;
  const std::string prefix = kPrefix;
  service.exemptFromInjections(prefix);
  ServiceCore* s = &service;
  auto guarded = [key](auto handler) {
    return [key, handler](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
      if (!Allowed(key, r)) return Result(out, 1, 403);
      handler(r, out);
    };
  };
  service.route(
      "POST", prefix + "inject",
      guarded([s](const LocalHTTPRequest& r, LocalHTTPResponse& out) { Inject(*s, r, out); }));
  service.route("POST", prefix + "clear",
                guarded([s](const LocalHTTPRequest&, LocalHTTPResponse& out) {
                  s->clearInjections();
                  Result(out, 0);
                }));
  service.route(
      "GET", prefix + "held", guarded([s](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
        long long atLeast = 0;
        if (!Field(r, "at_least", 0, 1000, &atLeast)) return Result(out, 1, 400);
        const int held =
            atLeast > 0 ? s->waitForHeldRequests(static_cast<int>(atLeast), 30) : s->heldRequests();
        result_answer::Json(out, NSDictionary::of({{"result"_ns, NSNumber::numberWithInt(0)},
                                                   {"held"_ns, NSNumber::numberWithInt(held)}}));
      }));
  return true;
}
