// Push registration: POST /push/v0/token/add, /push/v0/refuse and
// /push/v0/device/release take a form with "token"; each call is recorded
// with its path, the token and the sender's user or device cookie, and
// answers {"result": 0}.
//
// The setting kAnswerSetting makes the routes misbehave for client tests:
// "text" answers a body that is no JSON, "result:N" answers {"result": N};
// either way the call is recorded.
#pragma once

#include <string>
#include <vector>

class ServiceCore;

namespace PushRoutes {

inline constexpr char kAnswerSetting[] = "push.answer";
inline constexpr size_t kMaxBodyBytes = 16 * 1024;

struct Call {
  std::string path, token, userId, deviceId;
};

void install(ServiceCore& service);
// Every call recorded, oldest first.
std::vector<Call> calls(ServiceCore& service);

}  // namespace PushRoutes
