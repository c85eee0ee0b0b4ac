// The one cookie reader every route uses, seen through a route that keeps
// what it read (the push calls record the user and device cookies).
#include <gtest/gtest.h>

#include <string>

#include "Service/Core/Header/PushRoutes.h"
#include "Service/Core/Header/ServiceFixture.h"
#include "Service/Core/Tests/RouteRequest.h"

namespace {

TEST(RequestCookies, ValuesAreDecodedAndLongOnesDroppedNotCut) {
  ServiceFixture service;
  ASSERT_TRUE(service.running());
  const std::string k300(300, 'k'), k2000(2000, 'k');
  // The push and report routes had a reader of their own that neither
  // decoded nor dropped: it cut a value at 256 bytes, which made a long
  // device id into another, shorter one.
  const struct {
    std::string cookies, user, device;
  } cases[] = {
      {"user_id=u1; device_id=d1", "u1", "d1"},
      {"user_id=a%20b; device_id=%E6%BC%B1", "a b", "漱"},
      {"device_id=" + k300, "", k300},
      {"device_id=" + k2000 + "; user_id=u2", "u2", ""},
      {"device_id=first; device_id=second", "", "first"},
      {"=x; device_id=d2", "", "d2"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    auto r = RouteRequest(service, "POST", "/push/v0/token/add", {{"token", "t"}}, c.cookies);
    r->startSynchronous();
    EXPECT_EQ(r->responseStatusCode(), 200) << c.cookies;
  }
  const auto calls = PushRoutes::calls(service.service());
  ASSERT_EQ(calls.size(), std::size(cases));
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].userId, cases[i].user) << cases[i].cookies.substr(0, 40);
    EXPECT_EQ(calls[i].deviceId, cases[i].device) << cases[i].cookies.substr(0, 40);
  }
}

}  // namespace
