#include "Service/Core/Header/StartImageRoutes.h"

#include <gtest/gtest.h>

#include "Platform/Net/Header/HTTPRequest.h"
#include "Service/Core/Header/ServiceFixture.h"

namespace {

Ref<HTTPRequest> get(const std::string& url) {
  auto r = HTTPRequest::requestWithURL(NSURL::URLWithString(NSString::fromUTF8(url)));
  r->startSynchronous();
  return r;
}

std::string body(const Ref<HTTPRequest>& r) {
  auto d = r->responseData();
  return d ? std::string(static_cast<const char*>(d->bytes()), d->length()) : "";
}

TEST(StartImageRoutes, ServesTheSetScheduleAndPictures) {
  ServiceFixture service;
  ASSERT_TRUE(service.running());
  auto r = get(service.url("/hs/v0/startimage?device_id=abc"));
  EXPECT_EQ(r->responseStatusCode(), 200);
  EXPECT_EQ(body(r), "{\"result\":0,\"content\":[]}");

  StartImageRoutes::setAnswer(service.service(),
                              "{\"result\":0,\"content\":[{\"startup_pic\":\"x\"}]}");
  EXPECT_EQ(body(get(service.url("/hs/v0/startimage"))),
            "{\"result\":0,\"content\":[{\"startup_pic\":\"x\"}]}");
  // Broken answers are served as they are.
  StartImageRoutes::setAnswer(service.service(), "not json");
  EXPECT_EQ(body(get(service.url("/hs/v0/startimage"))), "not json");

  std::string jpeg("\xff\xd8\xff\x00jpeg", 8);
  ASSERT_TRUE(StartImageRoutes::addPicture(service.service(), "a-1.jpg", jpeg));
  auto pic = get(service.url("/hs/v0/startimage/pic/a-1.jpg"));
  EXPECT_EQ(pic->responseStatusCode(), 200);
  EXPECT_EQ(body(pic), jpeg);
  EXPECT_EQ(get(service.url("/hs/v0/startimage/pic/missing.jpg"))->responseStatusCode(), 404);
  EXPECT_FALSE(StartImageRoutes::addPicture(service.service(), "../x", jpeg));
  EXPECT_FALSE(StartImageRoutes::addPicture(service.service(), ".hidden", jpeg));
  // The query (device ids) stays out of the log.
  for (const auto& e : service.log()) EXPECT_EQ(e.path.find('?'), std::string::npos);
}

}  // namespace
