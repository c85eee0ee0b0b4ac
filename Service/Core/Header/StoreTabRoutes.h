// The store's tab configurations: what the app's store shows as its tabs.
//
//   GET /hs/v0/ios/tabs      phones: {"result": 0, "tabs": [{"title",
//                            "url"}]}, the store's home, discovery and the
//                            free channel under /hs/ until one is set
//   GET /hs/v0/velpad/tabs   pads: the same with the /hd/ pages
//
// Answers are set by the operator's side (tests, the program's options),
// never through a route, and served as they are (any JSON or none, so
// clients can be tried on what a broken service sends).
#pragma once

#include <string>

class ServiceCore;

namespace StoreTabRoutes {

void install(ServiceCore& service);
// pad: the /velpad/ answer, else the /ios/ one.
void setAnswer(ServiceCore& service, bool pad, const std::string& body);

}  // namespace StoreTabRoutes
