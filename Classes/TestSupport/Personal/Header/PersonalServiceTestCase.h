// The personal centre against the local service on the virtual clock: the
// service test case with the statistics, user cards and discovery registered
// with the hub.
#pragma once

#include "Classes/BaseModule/UserCard/Header/UserCardManager.h"
#include "Classes/Personal/Header/DiscoverManager.h"
#include "Classes/Personal/Header/UserReadingStats.h"
#include "Classes/TestSupport/Service/Header/ServiceTestCase.h"

namespace personal_test {

namespace fs = std::filesystem;
using service_test::kMultiplier;
using service_test::kPassword;
using service_test::S;

class PersonalServiceTestCase : public service_test::ServiceTestCase {
 protected:
  void SetUp() override {
    ServiceTestCase::SetUp();
    UserReadingStats::registerWithAccountManager();
    UserCardManager::registerWithAccountManager();
    DiscoverManager::registerWithAccountManager();
  }
};

}  // namespace personal_test
