// The operator's door into a running sorvel-service, for the fault tests
// of tools/: injections set and cleared from outside the process. Installed
// only with a key (sorvel-service --control-key-file FILE), before start;
// every request must come from 127.0.0.1 and carry the key in the
// "X-Control-Key" header, else 403.
//
//   POST /control/v0/inject  "kind": delay | fail | hold | cut | stall,
//                            "pattern" (a path regular expression), and
//                            "seconds" (delay), "status" (fail), "bytes"
//                            (cut, stall), "times" (fail, cut, stall; all
//                            when left out)
//   POST /control/v0/clear   every injection ended, held requests let go
//   GET  /control/v0/held    {"held": N}: requests waiting on a hold or stall;
//                            with "at_least" M, once M are (at most 30 s)
//
// Answers {"result": 0}, or 400 {"result": 1} for a field out of range.
#pragma once

#include <cstddef>
#include <string>

class ServiceCore;

namespace ControlRoutes {

inline constexpr const char* kPrefix = "/control/v0/";
inline constexpr size_t kMinKeyBytes = 16;

// False (nothing installed) for a key shorter than kMinKeyBytes.
bool install(ServiceCore& service, const std::string& key);

}  // namespace ControlRoutes
