// A library test against the local service on port 0, set as the app's
// custom server address for the test's length.
#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "Classes/Library/LibraryTestUtil.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"
#include "Service/Core/Header/ServiceFixture.h"

namespace library_test {

class ServiceLibraryTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    service = std::make_unique<ServiceFixture>();
    ASSERT_TRUE(service->running());
    NSUserDefaults::standardUserDefaults()->setObject_forKey(NSString::fromUTF8(service->baseURL()),
                                                             kServerCustomURLKey);
    QVServerURL::resetSharedInstance();
    QVServerURL::sharedInstance()->setActiveConfig(QVServerURL::kCustom);
  }
  void TearDown() override {
    service.reset();
    QVServerURL::resetSharedInstance();
    NSUserDefaults::standardUserDefaults()->removeObjectForKey(kServerCustomURLKey);
    LibraryTest::TearDown();
  }

  std::unique_ptr<ServiceFixture> service;
};

}  // namespace library_test
