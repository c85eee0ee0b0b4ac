// What the device says about its user: locale, time zone and preferred
// languages. TestKit's device profiles and the host set them; until then
// they are "en_US", "UTC" and ("en").
#pragma once

#include <string>
#include <vector>

class SystemProfile {
 public:
  static std::string localeIdentifier();
  static void setLocaleIdentifier(std::string identifier);
  static std::string timeZoneName();
  static void setTimeZoneName(std::string name);
  static std::vector<std::string> preferredLanguages();
  static void setPreferredLanguages(std::vector<std::string> languages);
};
