// One cookie of a request by name, as the routes that bind a form to the
// caller's device read it: the first of that name, its value cut at 256 bytes.
#pragma once

#include <string>

#include "Platform/Net/Header/LocalHTTPServer.h"

inline std::string requestCookie(const LocalHTTPRequest& r, const std::string& name) {
  auto range = r.headers.equal_range("cookie");
  for (auto it = range.first; it != range.second; ++it) {
    const std::string& line = it->second;
    size_t pos = 0;
    while (pos < line.size()) {
      size_t end = line.find(';', pos);
      if (end == std::string::npos) end = line.size();
      std::string pair = line.substr(pos, end - pos);
      pos = end + 1;
      size_t b = pair.find_first_not_of(' ');
      if (b == std::string::npos) continue;
      pair = pair.substr(b);
      size_t eq = pair.find('=');
      if (eq != std::string::npos && pair.substr(0, eq) == name) return pair.substr(eq + 1, 256);
    }
  }
  return {};
}
