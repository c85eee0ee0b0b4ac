// The downloadable-font area of the local book service: the list of fonts
// the app may download, and their files.
//
//   GET /store/v0/ios/fonts             {"result": 0, "fonts": [{"name",
//                                       "family", "file", "size", "sha1"}]}
//   GET /store/v0/ios/fonts/file/FILE   a listed font's bytes
//
// Fonts are added by the operator's side (tests, the program's options),
// never through a route.
#pragma once

#include <string>

class ServiceCore;

namespace FontRoutes {

void install(ServiceCore& service);
// Lists a font under its display name and family; sha1 empty: the file's
// own digest (a test gives a wrong one to try the client). FILE is letters,
// digits, '-', '_' and '.'.
bool addFont(ServiceCore& service, const std::string& name, const std::string& family,
             const std::string& file, const std::string& bytes, const std::string& sha1 = {});

}  // namespace FontRoutes
