// The splash and its startup pictures, with the schedule served by the
// local book service.
#include "Classes/App/Header/SplashViewController.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/App/Header/StartupSchedule.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Classes/TestSupport/Header/TestSandbox.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Foundation/Header/NSThread.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"
#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/Graphics/Header/UIImage.h"
#include "Platform/Net/Header/NetEngine.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIWindow.h"
#include "Service/Core/Header/ServiceFixture.h"
#include "Service/Core/Header/StartImageRoutes.h"

namespace fs = std::filesystem;

namespace {

Ref<NSDictionary> record(const std::string& json) {
  auto d = NSData::dataWithBytes_length(json.data(), json.size());
  return as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(d, 0, nullptr));
}

Ref<NSData> bytesOf(const std::string& s) { return NSData::dataWithBytes_length(s.data(), s.size()); }

TEST(StartupSchedule, WelcomeDelays) {
  auto dynamic5 = record(R"({"action":"sorvel://x","timeout":5})");
  auto dynamic0 = record(R"({"action":"sorvel://x","timeout":0})");
  auto dynamicText = record(R"({"action":"sorvel://x","timeout":"9"})");
  auto still = record(R"({"action":""})");
  struct Case {
    bool image;
    Ref<NSDictionary> welcome;
    bool dynamicShown, staticShown;
    double seconds;
    const char* key;
  };
  const Case cases[] = {
      {false, dynamic5, false, false, 1, nullptr},
      {true, still, false, false, 3, "kFirstDisplayStatics"},
      {true, still, false, true, 1, nullptr},
      {true, nullptr, false, false, 3, "kFirstDisplayStatics"},
      {true, dynamic5, false, false, 5, "kFirstDisplayDynamic"},
      {true, dynamic5, true, false, 3, nullptr},
      {true, dynamic0, false, false, 3, "kFirstDisplayDynamic"},
      {true, dynamicText, false, false, 3, "kFirstDisplayDynamic"},  // wrong type: as missing
  };
  for (const auto& c : cases) {
    auto d = StartupSchedule::welcomeDelay(c.image, c.welcome, c.dynamicShown, c.staticShown);
    EXPECT_EQ(d.seconds, c.seconds);
    EXPECT_STREQ(d.setsKey ? d.setsKey : "", c.key ? c.key : "");
  }
}

TEST(StartupSchedule, TapAreas) {
  struct Case {
    const char* json;
    CGRect area;
  };
  const Case cases[] = {
      {R"({"trigger":[0.1,0.2,0.5,0.3]})", CGRectMake(32, 64, 160, 96)},
      {R"({"trigger":[0.1,0.2,0.5,0.3,9]})", CGRectMake(32, 64, 160, 96)},
      {R"({"trigger":[0.1,0.2,0.5]})", CGRectZero},
      {R"({"trigger":[0.1,"a",0.5,0.3]})", CGRectZero},
      {R"({"trigger":"0.1,0.2,0.5,0.3"})", CGRectZero},
      {R"({})", CGRectZero},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto r = StartupSchedule::tapArea(record(c.json), 320);
    EXPECT_NEAR(r.origin.x, c.area.origin.x, 1e-4);
    EXPECT_NEAR(r.origin.y, c.area.origin.y, 1e-4);
    EXPECT_NEAR(r.size.width, c.area.size.width, 1e-4);
    EXPECT_NEAR(r.size.height, c.area.size.height, 1e-4);
  }
}

TEST(StartupSchedule, AnswersThatChangeNothing) {
  auto previous = NSDictionary::of({{"LocalFile"_ns, NSDictionary::of({{"u"_ns, "f.jpg"_ns}})}});
  for (const char* body : {"", "not json", R"({"result":1,"content":[]})", R"({"content":[]})",
                           R"({"result":0,"content":{}})", R"({"result":0})", R"([0])"}) {
    SCOPED_TRACE(body);
    EXPECT_FALSE(StartupSchedule::scheduleFromAnswer(bytesOf(body), previous));
  }
  std::string huge = R"({"result":0,"content":[")" + std::string(StartupSchedule::kMaxAnswerBytes, 'x') + R"("]})";
  EXPECT_FALSE(StartupSchedule::scheduleFromAnswer(bytesOf(huge), previous));

  auto next = StartupSchedule::scheduleFromAnswer(
      bytesOf(R"({"result":"0","content":[{"startup_pic":null,"a":[null,{"b":null}]}]})"), previous);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->objectForKey("LocalFile"_ns)->description()->utf8(), previous->objectForKey("LocalFile"_ns)->description()->utf8());
  auto first = StartupSchedule::welcomeImageInfo(next);
  EXPECT_TRUE(as<NSString>(first->objectForKey("startup_pic"_ns))->isEqualToString(""_ns));
  auto inner = as<NSDictionary>(as<NSArray>(first->objectForKey("a"_ns))->objectAtIndex(1));
  EXPECT_TRUE(as<NSString>(inner->objectForKey("b"_ns)));
  // No previous file list: none is made up.
  next = StartupSchedule::scheduleFromAnswer(bytesOf(R"({"result":0,"content":[]})"), nullptr);
  ASSERT_TRUE(next);
  EXPECT_FALSE(next->objectForKey("LocalFile"_ns));
}

// Which records may show: unexpired, effective, downloaded; picked at random.
TEST(StartupSchedule, ShowableAndPicked) {
  auto schedule = record(R"({
    "Content":[
      {"startup_pic":"http://h/late","effective_date":150,"expire_date":300},
      {"startup_pic":"http://h/a","effective_date":50,"expire_date":300},
      {"startup_pic":"http://h/gone","effective_date":10,"expire_date":100},
      {"startup_pic":"http://h/nofile","effective_date":10,"expire_date":300},
      {"startup_pic":"http://h/b","effective_date":"10","expire_date":300},
      {"startup_pic":"http://h/c","effective_date":20,"expire_date":300}],
    "LocalFile":{"http://h/late":"1.jpg","http://h/a":"2.jpg","http://h/gone":"3.jpg","http://h/b":"4.jpg",
                 "http://h/c":"5.jpg"}})");
  auto sorted = StartupSchedule::sortedUnexpired(schedule, 100);
  ASSERT_EQ(sorted->count(), 5u);
  auto urls = [](const Ref<NSArray>& list) {
    std::vector<std::string> out;
    for (NSUInteger i = 0; i < list->count(); ++i)
      out.push_back(StartupSchedule::picURL(as<NSDictionary>(list->objectAtIndex(i)))->utf8());
    return out;
  };
  EXPECT_EQ(urls(sorted), (std::vector<std::string>{"http://h/b", "http://h/nofile", "http://h/c", "http://h/a",
                                                    "http://h/late"}));
  EXPECT_EQ(urls(StartupSchedule::showable(schedule, 100)), (std::vector<std::string>{"http://h/c", "http://h/a"}));
  std::set<std::string> picked;
  NSRandom::seed(7);
  for (int i = 0; i < 40; ++i) picked.insert(StartupSchedule::picURL(StartupSchedule::pick(schedule, 100))->utf8());
  EXPECT_EQ(picked, (std::set<std::string>{"http://h/a", "http://h/c"}));
  EXPECT_FALSE(StartupSchedule::pick(schedule, 400));
}

class SplashTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    sandbox_.emplace("splash");
    NSUserDefaults::resetStandardUserDefaults();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    TestKit::useProfile("iphone6");
    service_ = std::make_unique<ServiceFixture>();
    NSUserDefaults::standardUserDefaults()->setObject_forKey(NSString::fromUTF8(service_->baseURL() + "/"),
                                                             kServerCustomURLKey);
    QVServerURL::resetSharedInstance();
    QVServerURL::sharedInstance()->setActiveConfig(QVServerURL::kCustom);
    SplashViewController::resetLastCheck();
    window = TestKit::makeKeyWindow();
  }
  void TearDown() override {
    NetEngine::shared().waitUntilIdle();
    TestKit::runUntilIdle();
    window = nullptr;
    QVServerURL::sharedInstance()->setActiveConfig(0);
    QVServerURL::resetSharedInstance();
    service_.reset();
    NSUserDefaults::resetStandardUserDefaults();
    sandbox_.reset();
    UITestCase::TearDown();
  }
  // A splash as a launch makes it: read from the stored schedule, shown.
  Ref<SplashViewController> Launch() {
    auto s = std::static_pointer_cast<SplashViewController>(SplashViewController::alloc()->init());
    fired = 0;
    s->setComplateBlock([this] { ++fired; });
    window->setRootViewController(s);
    TestKit::runUntilIdle();
    return s;
  }
  void Check(const Ref<SplashViewController>& s) {
    s->checkUpdateStartupImage();
    for (int i = 0; i < 4; ++i) {
      NetEngine::shared().waitUntilIdle();
      TestKit::runUntilIdle();
    }
  }
  static std::string jpeg(int w = 40, int h = 60) {
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(w, h), true, 1);
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    auto d = UIImageJPEGRepresentation(image, 0.8);
    return std::string(static_cast<const char*>(d->bytes()), d->length());
  }
  std::string Pic(const std::string& name) { return service_->url("/hs/v0/startimage/pic/" + name); }
  size_t Requests(const std::string& path) {
    size_t n = 0;
    for (const auto& e : service_->log()) n += e.path == path;
    return n;
  }
  double Now() { return NSDate::date()->timeIntervalSince1970(); }
  std::unique_ptr<ServiceFixture> service_;
  Ref<UIWindow> window;
  std::optional<test_support::TestSandbox> sandbox_;
  int fired = 0;
};

TEST_F(SplashTest, FirstLaunchShowsTheLaunchImageForOneSecond) {
  auto s = Launch();
  EXPECT_FALSE(s->hasStartupImage());
  EXPECT_FALSE(s->splashView()->isHidden());
  EXPECT_TRUE(s->startupImageView()->isHidden());
  EXPECT_FALSE(s->slipBtn());
  TestKit::advance(0.9);
  EXPECT_EQ(fired, 0);
  TestKit::advance(0.2);
  EXPECT_EQ(fired, 1);
}

// A schedule is fetched, its picture downloaded, and the next launch shows
// it with the welcome record's skip button, tap area and delays.
TEST_F(SplashTest, ScheduledPictureShowsAtTheNextLaunch) {
  ASSERT_TRUE(StartImageRoutes::addPicture(service_->service(), "p1.jpg", jpeg()));
  double t = Now();
  auto answer = NSString::stringWithFormat(
      "{\"result\":0,\"content\":[{\"startup_pic\":\"%s\",\"effective_date\":%.0f,\"expire_date\":%.0f,"
      "\"action\":\"https://www.sorvel.example/hs/book/1\",\"timeout\":5,\"trigger\":[0.1,0.2,0.5,0.3]}]}",
      Pic("p1.jpg").c_str(), t - 10, t + 86400 * 3);
  StartImageRoutes::setAnswer(service_->service(), answer->utf8());

  auto first = Launch();
  EXPECT_FALSE(first->hasStartupImage());
  Check(first);
  EXPECT_EQ(Requests("/hs/v0/startimage"), 1u);
  EXPECT_EQ(Requests("/hs/v0/startimage/pic/p1.jpg"), 1u);
  auto file = AccountManager::startupImageDir()->stringByAppendingPathComponent(
      AccountManager::startupImageFilenameForURL(NSString::fromUTF8(Pic("p1.jpg"))));
  EXPECT_TRUE(fs::exists(file->utf8()));
  EXPECT_EQ(first->localImageDict()->count(), 1u);
  // Once a day per process.
  Check(first);
  EXPECT_EQ(Requests("/hs/v0/startimage"), 1u);
  TestKit::advance(2);

  auto second = Launch();
  ASSERT_TRUE(second->hasStartupImage());
  EXPECT_TRUE(second->splashView()->isHidden());
  ASSERT_TRUE(second->slipBtn());
  EXPECT_FALSE(second->slipBtn()->isHidden());
  // iPhone 6: 47 by 22, 25 from the top and right edges.
  EXPECT_EQ(second->slipBtn()->frame().size.width, 47);
  EXPECT_EQ(second->slipBtn()->frame().origin.x, 375 - 25 - 47);
  auto area = second->responderView()->frame();
  EXPECT_NEAR(area.origin.x, 37.5, 1e-3);
  EXPECT_NEAR(area.size.width, 187.5, 1e-3);
  std::vector<std::string> tapped;
  second->setResponderCallBackBlock([&](const Ref<NSDictionary>& r) {
    tapped.push_back(as<NSString>(r->objectForKey("action"_ns))->utf8());
  });
  TestKit::advance(0.6);  // faded in
  double shown = Now() - 0.6;
  TestKit::tap(TestKit::centerOf(second->responderView()));
  TestKit::advance(0.3);
  EXPECT_EQ(tapped, std::vector<std::string>{"https://www.sorvel.example/hs/book/1"});
  TestKit::advance(4.9 - (Now() - shown));
  EXPECT_EQ(fired, 0) << "the first show of an image with an action stays its timeout";
  TestKit::advance(0.3);
  EXPECT_EQ(fired, 1);
  // The skip button calls the completion at once.
  second->slipBtn()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  EXPECT_EQ(fired, 2);

  auto third = Launch();
  ASSERT_TRUE(third->hasStartupImage());
  TestKit::advance(2.9);
  EXPECT_EQ(fired, 0);
  TestKit::advance(0.2);
  EXPECT_EQ(fired, 1) << "later shows stay 3 s";
}

TEST_F(SplashTest, ExpiredPicturesAreDeletedAndBigOnesDropped) {
  ASSERT_TRUE(StartImageRoutes::addPicture(service_->service(), "old.jpg", jpeg()));
  ASSERT_TRUE(StartImageRoutes::addPicture(service_->service(), "big.jpg",
                                           std::string(StartupSchedule::kMaxPictureBytes + 1024, 'x')));
  double t = Now();
  auto answer = NSString::stringWithFormat(
      "{\"result\":0,\"content\":[{\"startup_pic\":\"%s\",\"effective_date\":%.0f,\"expire_date\":%.0f},"
      "{\"startup_pic\":\"%s\",\"effective_date\":%.0f,\"expire_date\":%.0f}]}",
      Pic("old.jpg").c_str(), t - 10, t + 100, Pic("big.jpg").c_str(), t - 10, t + 86400 * 5);
  StartImageRoutes::setAnswer(service_->service(), answer->utf8());
  auto s = Launch();
  Check(s);
  EXPECT_EQ(s->localImageDict()->count(), 1u) << "the big picture is dropped";
  auto dir = AccountManager::startupImageDir()->utf8();
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(dir)) files += e.path().extension() == ".jpg";
  EXPECT_EQ(files, 1u);
  auto oldFile = AccountManager::startupImageDir()->stringByAppendingPathComponent(
      AccountManager::startupImageFilenameForURL(NSString::fromUTF8(Pic("old.jpg"))));
  EXPECT_TRUE(fs::exists(oldFile->utf8()));

  // Past the old record's end: the next day's check deletes its file.
  TestKit::advance(86400 + 10);
  StartImageRoutes::setAnswer(service_->service(), "{\"result\":1}");
  Check(s);
  EXPECT_FALSE(fs::exists(oldFile->utf8()));
  EXPECT_EQ(s->localImageDict()->count(), 0u);
  // The stored schedule stayed as it was: a failed answer changes nothing.
  EXPECT_EQ(s->allImageInfo()->count(), 2u);
  auto stored = NSDictionary::dictionaryWithContentsOfFile(AccountManager::startupImageConfigFile());
  ASSERT_TRUE(stored);
  EXPECT_EQ(StartupSchedule::localImageDict(stored)->count(), 0u);
}

// A schedule file that names paths outside its folder reaches none.
TEST_F(SplashTest, StoredNamesStayInTheFolder) {
  auto outside = sandbox_->path() / "outside.jpg";
  {
    std::ofstream(outside) << jpeg();
  }
  double t = Now();
  auto schedule = NSDictionary::of(
      {{"Content"_ns,
        NSArray::of({NSDictionary::of({{"startup_pic"_ns, "http://h/x"_ns},
                                       {"effective_date"_ns, NSNumber::numberWithDouble(t - 10)},
                                       {"expire_date"_ns, NSNumber::numberWithDouble(t - 5)}})})},
       {"LocalFile"_ns, NSDictionary::of({{"http://h/x"_ns, NSString::fromUTF8("../../../../outside.jpg")}})}});
  fs::create_directories(AccountManager::startupImageDir()->utf8());
  ASSERT_TRUE(schedule->writeToFile_atomically(AccountManager::startupImageConfigFile(), true));
  auto s = Launch();
  s->clearExpiredData();
  EXPECT_TRUE(fs::exists(outside)) << "only the folder's own file of that name may go";
  EXPECT_EQ(s->localImageDict()->count(), 0u);
}

}  // namespace
