#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "Classes/BaseModule/Categories/Header/QVAccountHooks.h"
#include "Classes/Server/Header/QVServerSession.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Classes/Server/Header/VelkanPassport.h"
#include "Classes/TestSupport/Header/TestSandbox.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"
#include "Platform/Foundation/Header/RunLoop.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/Net/Header/HTTPRequest.h"
#include "Platform/Net/Header/NetEngine.h"
#include "Service/Core/Header/AccountRoutes.h"
#include "Service/Core/Header/DrvRoutes.h"
#include "Service/Core/Header/ServiceFixture.h"

namespace {

constexpr const char* kUser = "reader";

// The passport client against the local service, signed in as "reader"
// through the session answers the account module would install.
class CloudSpaceDrvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sandbox_.emplace("sorvel-drv", "Device");
    service_ = std::make_unique<ServiceFixture>();
    ASSERT_TRUE(service_->running());
    auto& core = service_->service();
    core.setSetting(AccountRoutes::kIterationsSetting, "1000");
    ASSERT_TRUE(AccountRoutes::addPassportUser(core, kUser, "a long password"));
    NSUserDefaults::standardUserDefaults()->setObject_forKey(NSString::fromUTF8(service_->baseURL()),
                                                             kServerCustomURLKey);
    QVServerURL::resetSharedInstance();
    QVServerURL::sharedInstance()->setActiveConfig(QVServerURL::kCustom);
    auto login = HTTPFormRequest::requestWithURL(
        NSURL::URLWithString(NSString::fromUTF8(service_->url("/account/v0/passport/login"))));
    login->addPostValue_forKey(NSString::fromUTF8(kUser), "username"_ns);
    login->addPostValue_forKey("a long password"_ns, "password"_ns);
    login->setUseCookiePersistence(false);
    login->startSynchronous();
    auto json = as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(login->responseData(), 0, nullptr));
    auto data = json ? json->objectForKeyAs<NSDictionary>("data"_ns) : nullptr;
    token_ = data ? as<NSString>(data->objectForKey("token"_ns)) : nullptr;
    ASSERT_TRUE(token_);
    signIn(true);
  }
  void TearDown() override {
    NetEngine::shared().waitUntilIdle();
    RunLoop::main().runUntilIdle();
    QVAccountHooks::reset();
    QVServerSession::reset();
    service_.reset();
    NSUserDefaults::standardUserDefaults()->removeObjectForKey(kServerCustomURLKey);
    QVServerURL::resetSharedInstance();
    sandbox_.reset();
  }
  void signIn(bool in) {
    QVAccountAnswers a;
    a.isLoggedIn = [in] { return in; };
    QVAccountHooks::install(a);
    QVServerSessionAnswers s;
    auto token = token_;
    if (in) {
      s.userID = [] { return NSString::fromUTF8(kUser); };
      s.token = [token] { return token; };
    }
    QVServerSession::install(s);
  }
  // Runs a deletion to its completion on the main queue.
  int remove(const Ref<NSArray>& ids) {
    int answer = -1;
    bool onMain = false;
    VelkanPassport::defaultPassport()->drvDeleteFiles_withCompletion(ids, [&](bool ok) {
      answer = ok ? 1 : 0;
      onMain = NSThread::isMainThread();
    });
    for (int i = 0; i < 20 && answer < 0; ++i) {
      NetEngine::shared().waitUntilIdle();
      RunLoop::main().runUntilIdle();
    }
    EXPECT_TRUE(answer < 0 || onMain);
    return answer;
  }
  int deleteRequests() {
    int n = 0;
    for (const auto& e : service_->log())
      if (e.method == "POST" && e.path.find("/ns/sorvel/delete") != std::string::npos) ++n;
    return n;
  }

  std::optional<test_support::TestSandbox> sandbox_;
  std::unique_ptr<ServiceFixture> service_;
  Ref<NSString> token_;
};

long long Number(const Ref<NSDictionary>& d, const char* key) {
  auto n = d ? as<NSNumber>(d->objectForKey(NSString::fromUTF8(key))) : nullptr;
  return n ? n->longLongValue() : -1;
}

TEST_F(CloudSpaceDrvTest, TheQuotaIsTheAnswersDataOrNil) {
  auto& core = service_->service();
  ASSERT_FALSE(DrvRoutes::addBookFile(core, kUser, "a.epub", "s", 300).empty());
  ASSERT_TRUE(DrvRoutes::setQuota(core, kUser, 1000));
  auto quota = VelkanPassport::defaultPassport()->syncDrvGetQuota();
  ASSERT_TRUE(quota);
  EXPECT_EQ(Number(quota, "total"), 1000);
  EXPECT_EQ(Number(quota, "available"), 700);
  service_->injectFailure("/vkc/drv/v2/user/reader/ns/sorvel/quota", 500);
  EXPECT_FALSE(VelkanPassport::defaultPassport()->syncDrvGetQuota()) << "a failed request";
  service_->clearInjections();
  signIn(false);
  EXPECT_FALSE(VelkanPassport::defaultPassport()->syncDrvGetQuota()) << "nobody signed in: no request to make";
}

TEST_F(CloudSpaceDrvTest, DeletionGoesInBatchesOfTenAndStopsAtTheFirstFailure) {
  auto& core = service_->service();
  std::vector<std::string> names;
  for (int i = 0; i < 23; ++i) names.push_back("b" + std::to_string(i) + ".epub");
  auto stored = DrvRoutes::addBookFiles(core, kUser, names, "s", 1);
  ASSERT_EQ(stored.size(), 23u);
  auto idsOf = [&](size_t from, size_t to) {
    auto a = NSMutableArray::array();
    for (size_t i = from; i < to; ++i) a->addObject(NSString::fromUTF8(stored[i]));
    return a;
  };
  auto present = [&](size_t from, size_t to) {
    size_t n = 0;
    for (size_t i = from; i < to; ++i) n += DrvRoutes::hasFile(core, kUser, stored[i]);
    return n;
  };

  // One id: one request; an id given as a number is its text.
  auto one = NSMutableArray::of({box(std::stoll(stored[0]))});
  EXPECT_EQ(remove(one), 1);
  EXPECT_EQ(deleteRequests(), 1);
  EXPECT_EQ(present(0, 1), 0u);

  // Twelve: ten, then two.
  service_->service().clearLog();
  EXPECT_EQ(remove(idsOf(1, 13)), 1);
  EXPECT_EQ(deleteRequests(), 2);
  EXPECT_EQ(present(1, 13), 0u);

  // The second of two batches fails: the first stays deleted, none after.
  service_->service().clearLog();
  auto mixed = idsOf(13, 23);
  mixed->addObject("999999"_ns);  // not a file of this account
  mixed->addObject(NSDictionary::dictionary());  // no id at all: left out
  EXPECT_EQ(remove(mixed), 0);
  EXPECT_EQ(deleteRequests(), 2);
  EXPECT_EQ(present(13, 23), 0u) << "the first batch of ten went through";

  // A failing first batch stops at once.
  auto more = DrvRoutes::addBookFiles(core, kUser, {"x1.epub", "x2.epub"}, "s", 1);
  service_->service().clearLog();
  service_->injectFailure("/vkc/drv/v2/user/reader/ns/sorvel/delete", 503);
  EXPECT_EQ(remove(NSArray::of({NSString::fromUTF8(more[0]), NSString::fromUTF8(more[1])})), 0);
  EXPECT_EQ(deleteRequests(), 1);
  EXPECT_TRUE(DrvRoutes::hasFile(core, kUser, more[0]));
  service_->clearInjections();

  // Nothing to delete: done without a request; signed out: a failure.
  service_->service().clearLog();
  EXPECT_EQ(remove(NSArray::array()), 1);
  signIn(false);
  EXPECT_EQ(remove(NSArray::of({NSString::fromUTF8(more[0])})), 0);
  EXPECT_EQ(deleteRequests(), 0);
  EXPECT_TRUE(DrvRoutes::hasFile(core, kUser, more[0]));
}

}  // namespace
