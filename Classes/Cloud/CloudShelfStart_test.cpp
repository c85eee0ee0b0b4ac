// When a cycle may start, and what a refused start does.
#include "Classes/Cloud/CloudShelfSupport_test.h"

using namespace cloud_test;

namespace {

class CloudShelfStartTest : public CloudShelfTestCase {
 protected:
  // Asks for a full sync and counts what reached the service and the
  // observers.
  std::pair<int, std::vector<int>> ask(bool pushOnly = false) {
    markLog();
    statuses_.clear();
    if (pushOnly)
      shelf()->pushToCloudAndSyncIfFailed();
    else
      shelf()->syncCloudShelf();
    settle();
    return {requests("GET", "/sync/") + requests("POST", "/sync/"), statuses_};
  }
};

TEST_F(CloudShelfStartTest, AccountsNetworkAndSettingThatNeverStart) {
  enum Kind { nobody, email, anonymous, offline, settingOff };
  struct Case {
    const char* name;
    Kind kind;
  } cases[] = {{"nobody signed in", nobody}, {"an e-mail account", email}, {"anonymous", anonymous},
               {"offline", offline}, {"setting off", settingOff}};
  int n = 0;
  for (const auto& c : cases) {
    use("D" + std::to_string(n++));
    switch (c.kind) {
      case nobody:
        break;
      case email:
        signIn();
        break;
      case anonymous: {
        int done = 0;
        hub()->account()->loginAnonymousWithBlock_failBlock([&done] { ++done; },
                                                           [&done](const Ref<NSString>&) { done += 100; });
        settle();
        ASSERT_EQ(done, 1);
        break;
      }
      case offline:
        passportSignIn();
        Reachability::setSimulatedStatus(NotReachable);
        break;
      case settingOff:
        passportSignIn();
        hub()->userSetting()->setAutoSyncCloudShelf(false);
        break;
    }
    for (bool pushOnly : {false, true}) {
      auto [sent, seen] = ask(pushOnly);
      EXPECT_EQ(sent, 0) << c.name;
      EXPECT_TRUE(seen.empty()) << c.name;
    }
    TestKit::advance(4);
    EXPECT_EQ(requests("GET", "/sync/"), 0) << c.name << ": no retry";
    Reachability::setSimulatedStatus(ReachableViaWiFi);
  }
}

TEST_F(CloudShelfStartTest, EditingWaitsThreeSecondsAndIntervalsHold) {
  use("A");
  passportSignIn();
  NSInteger state = 1;
  CloudShelfManager::setShelfStateAnswer([&state] { return state; });
  auto [sent, seen] = ask();
  EXPECT_EQ(sent, 0) << "the shelf is being edited";
  TestKit::advance(3.1);
  EXPECT_EQ(requests("GET", "/sync/shelf"), 0) << "still editing: asked again later";
  state = 0;
  TestKit::advance(3.1);
  settle();
  EXPECT_EQ(requests("GET", "/sync/shelf"), 1) << "three seconds after editing ended";
  EXPECT_EQ(statuses_, (std::vector<int>{0, 1}));

  // 600 s on Wi-Fi, 3600 s on cellular, after a successful sync.
  struct Case {
    NetworkStatus net;
    double after;
    bool runs;
  } cases[] = {{ReachableViaWiFi, 300, false}, {ReachableViaWiFi, 601, true},
               {ReachableViaWWAN, 601, false}, {ReachableViaWWAN, 3601, true}};
  for (const auto& c : cases) {
    Reachability::setSimulatedStatus(c.net);
    shelf()->setLastSyncTime(NSDate::date()->timeIntervalSince1970() - c.after);
    auto [n, s] = ask();
    EXPECT_EQ(n > 0, c.runs) << c.net << " after " << c.after;
    EXPECT_EQ(s.empty(), !c.runs) << c.net << " after " << c.after;
  }
  Reachability::setSimulatedStatus(ReachableViaWiFi);
  // A push-only cycle knows no interval; with nothing to push it does not
  // move the last sync time.
  double last = shelf()->lastSyncTime();
  auto [pushed, pushSeen] = ask(true);
  EXPECT_EQ(pushSeen, (std::vector<int>{0, 1}));
  EXPECT_EQ(shelf()->lastSyncTime(), last);

  // The first request after a restart runs, whatever the interval.
  use("B");
  use("A");
  EXPECT_GT(ask().first, 0);
}

TEST_F(CloudShelfStartTest, AFailureMovesNoSyncTimeAndAPushFailureResets) {
  use("A");
  passportSignIn();
  ASSERT_EQ(fullSync(), (std::vector<int>{0, 1}));
  double last = shelf()->lastSyncTime();
  addPurchased("p1");
  service_->injectFailure("/sync/shelf", 500);
  TestKit::advance(700);
  auto [sent, seen] = ask(true);
  EXPECT_EQ(seen, (std::vector<int>{0, 2})) << "a failed shelf push fails the cycle";
  EXPECT_EQ(shelf()->lastSyncTime(), last);
  EXPECT_EQ(Num(record("p1"), "DirtyFlag") & 2, 2) << "still to push";
  EXPECT_EQ(shelf()->getBaseVersionForPushing()->count(), 3u);
  EXPECT_EQ(S(as<NSString>(shelf()->getBaseVersionForPushing()->objectForKey("0"_ns))), "0") << "results reset";
}

}  // namespace
