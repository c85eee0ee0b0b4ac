// Helpers shared by this module's tests.
#pragma once

#include <cstdio>
#include <string>

namespace xml_test {

// One entry of a ZIP file as the unzip tool extracts it; empty on failure.
inline std::string Unzip(const std::string& archive, const std::string& entry) {
  std::string command = "unzip -p '" + archive + "' '" + entry + "' 2>/dev/null";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

}  // namespace xml_test
