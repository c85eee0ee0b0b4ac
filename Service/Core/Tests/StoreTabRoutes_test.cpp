#include "Service/Core/Header/StoreTabRoutes.h"

#include <gtest/gtest.h>

#include "Platform/Net/Header/HTTPRequest.h"
#include "Service/Core/Header/ServiceFixture.h"

namespace {

std::string Body(const std::string& url) {
  auto r = HTTPRequest::requestWithURL(NSURL::URLWithString(NSString::fromUTF8(url)));
  r->startSynchronous();
  EXPECT_EQ(r->responseStatusCode(), 200);
  auto d = r->responseData();
  return d ? std::string(static_cast<const char*>(d->bytes()), d->length()) : "";
}

// Each device kind has its default until an answer is set, served as set.
TEST(StoreTabRoutes, DefaultsUntilSetThenAsSet) {
  ServiceFixture service;
  ASSERT_TRUE(service.running());
  const std::string phone = Body(service.url("/hs/v0/ios/tabs")),
                    pad = Body(service.url("/hs/v0/velpad/tabs"));
  EXPECT_EQ(phone.rfind("{\"result\":0,\"tabs\":[", 0), 0u) << phone;
  EXPECT_NE(phone.find(service.url("/hs/market")), std::string::npos) << phone;
  EXPECT_NE(pad.find(service.url("/hd/market")), std::string::npos) << pad;
  StoreTabRoutes::setAnswer(service.service(), false, "not json");
  EXPECT_EQ(Body(service.url("/hs/v0/ios/tabs")), "not json");
  EXPECT_EQ(Body(service.url("/hs/v0/velpad/tabs")), pad) << "the pad's answer is its own";
  StoreTabRoutes::setAnswer(service.service(), true, "{\"result\":3}");
  EXPECT_EQ(Body(service.url("/hs/v0/velpad/tabs")), "{\"result\":3}");
}

}  // namespace
