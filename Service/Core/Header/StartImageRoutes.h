// The startup-image area of the local book service: the schedule of
// pictures the app's splash may show, and the pictures.
//
//   GET /hs/v0/startimage              query "device_name", "device_id",
//                                      "app_id", "build"; answers the stored
//                                      schedule, {"result": 0, "content": []}
//                                      until one is set
//   GET /hs/v0/startimage/pic/NAME     a stored picture (image/jpeg)
//
// Schedules and pictures are set by the operator's side (tests, the program's
// options), never through a route.
#pragma once

#include <string>

class ServiceCore;

namespace StartImageRoutes {

void install(ServiceCore& service);
// The schedule answer's body, served as it is (any JSON, or not JSON at all,
// so clients can be tried on what a broken service sends).
void setAnswer(ServiceCore& service, const std::string& body);
// A picture served under /hs/v0/startimage/pic/NAME; NAME is letters,
// digits, '-', '_' and '.'.
bool addPicture(ServiceCore& service, const std::string& name, const std::string& bytes);

}  // namespace StartImageRoutes
