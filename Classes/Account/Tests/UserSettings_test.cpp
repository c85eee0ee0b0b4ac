#include <gtest/gtest.h>

#include "Classes/Account/Header/AccountDeviceMetrics.h"
#include "Classes/Account/Tests/AccountTestSupport.h"
#include "Platform/Foundation/Header/NSFileManager.h"
#include "Platform/Net/Header/Reachability.h"

namespace {

using account_test::AccountTestCase;
using account_test::FakeLibrary;

class UserSettingsTest : public AccountTestCase {
 protected:
  // The settings file holds exactly these values; a new start reads it.
  Ref<UserSettings> loadFile(const Ref<NSDictionary>& values) {
    auto path = AccountManager::userSettingsFile();
    NSFileManager::defaultManager()->createDirectoryAtPath_withIntermediateDirectories_attributes_error(
        path->stringByDeletingLastPathComponent(), true, nullptr, nullptr);
    NSPropertyListSerialization::writePropertyList_toFile(values, path, nullptr);
    relaunch();
    return AccountManager::sharedManager()->userSetting();
  }
  Ref<NSDictionary> savedFile() {
    return as<NSDictionary>(
        NSPropertyListSerialization::propertyListWithContentsOfFile(AccountManager::userSettingsFile(), nullptr));
  }
};

TEST_F(UserSettingsTest, DefaultsOfAnEmptyFile) {
  auto s = loadFile(NSDictionary::dictionary());
  // iphone6: scale 2.
  EXPECT_TRUE(s->openLastBook());
  EXPECT_FALSE(s->lastBookId());
  EXPECT_EQ(s->lastLaunchTimeWithBookStore(), 0);
  EXPECT_EQ(s->fontSize(), 36);  // level 2: 18 points
  EXPECT_EQ(s->autoPageSpeedIndex(), 5);
  EXPECT_EQ(s->flipOverType(), 0u);
  EXPECT_TRUE(s->showChapterName());
  EXPECT_FALSE(s->showBatteryAndDate());
  EXPECT_EQ(s->screenLockTime(), 240);
  EXPECT_FALSE(s->autoMakeDigest());
  EXPECT_FALSE(s->isLeftPageDown());
  EXPECT_EQ(s->readingTheme(), 0u);
  EXPECT_FALSE(s->isNightTheme());
  EXPECT_EQ(s->getCurBrightLevel(), 0);
  EXPECT_EQ(s->bookShelfViewMode(), 0);
  EXPECT_EQ(s->bookShelfStatusFilter(), 0);
  EXPECT_EQ(s->sortTypePurchased(), 0);
  EXPECT_EQ(s->digestColorIndex(), 0);
  EXPECT_FALSE(s->defaultDigestLineColor());
  EXPECT_TRUE(s->isSyncNotes());
  EXPECT_FALSE(s->helpReading());
  EXPECT_FALSE(s->helpBookShelf());
  EXPECT_EQ(s->searchHistory()->count(), 0u);
  EXPECT_EQ(s->defaultChFont()->utf8(), "FZSS_GBK");
  EXPECT_EQ(s->currentChineseFontName()->utf8(), "FZSS_GBK");
  EXPECT_EQ(s->currentEnglishFontName()->utf8(), "FZSS_GBK");
  EXPECT_FALSE(s->currentChineseBodyFontName());
  s->setReadingStyle(4);
  auto custom = s->getReadingStyleValue();
  EXPECT_DOUBLE_EQ(custom.lineGap, 1.6);
  EXPECT_DOUBLE_EQ(custom.paraSpacing, 0.6);
  EXPECT_DOUBLE_EQ(custom.firstLineIndent, 2);
  EXPECT_EQ(s->getReadingEdgeInsets(), UIEdgeInsetsMake(64, 24, 40, 24));
  // A junk file reads as an empty one.
  NSString::fromUTF8("<plist><dict><key>fontSize")->writeToFile_atomically_encoding_error(
      AccountManager::userSettingsFile(), true, NSUTF8StringEncoding, nullptr);
  relaunch();
  EXPECT_EQ(AccountManager::sharedManager()->userSetting()->fontSize(), 36);
}

TEST_F(UserSettingsTest, LoadClampsPerDevice) {
  struct Case {
    const char* profile;
    double level2;         // the font size a size of 17 becomes
    double lock;           // what a lock time of 100 becomes
    UIEdgeInsets base;     // the device's margins
  } cases[] = {
      {"iphone4", 36, 240, {50, 20, 32, 20}},
      {"iphone5", 36, 240, {40, 20, 30, 20}},
      {"iphone6", 36, 240, {64, 24, 40, 24}},
      {"iphone6plus", 54, 240, {66, 30, 40, 30}},
      {"ipad", 36, 300, {90, 44, 62, 44}},
      {"ipadmini", 40, 300, {94, 44, 64, 44}},
  };
  for (const auto& c : cases) {
    TestKit::useProfile(c.profile);
    auto s = loadFile(NSDictionary::of({
        {"fontSize"_ns, box(17)},
        {"screenLockTime"_ns, box(100)},
        {"topInset"_ns, box(c.base.top * 0.1)},
        {"leftInset"_ns, box(c.base.left * 3)},
        {"bottomInset"_ns, box(c.base.bottom)},
        {"rightInset"_ns, box(-5)},
        {"readingStyle"_ns, box(4)},
        {"readingTheme"_ns, box(1)},
        {"nightBrightLevel"_ns, box(0.7)},
        {"dayBrightLevel"_ns, box(0.9)},
        {"lineGap"_ns, box(1.66)},
        {"paraSpacing"_ns, box(-1)},
        {"firstLineIndent"_ns, box(2.6)},
    }));
    EXPECT_EQ(s->fontSize(), c.level2) << c.profile;
    EXPECT_EQ(s->screenLockTime(), c.lock) << c.profile;
    UIEdgeInsets in = s->getReadingEdgeInsets();
    EXPECT_EQ(in.top, std::round(c.base.top * 0.2)) << c.profile;
    EXPECT_EQ(in.left, std::round(c.base.left * 1.4)) << c.profile;
    EXPECT_EQ(in.bottom, c.base.bottom) << c.profile;
    EXPECT_EQ(in.right, std::round(c.base.right * 0.2)) << c.profile;
    EXPECT_DOUBLE_EQ(s->getCurBrightLevel(), 0.6) << c.profile;  // the night's ceiling
    auto v = s->getReadingStyleValue();
    EXPECT_DOUBLE_EQ(v.lineGap, 1.7) << c.profile;  // one decimal
    EXPECT_DOUBLE_EQ(v.paraSpacing, std::string(c.profile).rfind("ipad", 0) == 0 ? 1.0 : 0.6) << c.profile;
    EXPECT_DOUBLE_EQ(v.firstLineIndent, 3) << c.profile;  // whole
    // The day level has its own ceiling.
    s->setReadingTheme(0);
    EXPECT_DOUBLE_EQ(s->getCurBrightLevel(), 0.8) << c.profile;
  }
}

TEST_F(UserSettingsTest, SizesThatAreLevelsStay) {
  TestKit::useProfile("iphone6plus");
  // Level 5 on the 6 Plus is 23 points: 69 pixels.
  EXPECT_EQ(loadFile(NSDictionary::of({{"fontSize"_ns, box(69)}}))->fontSize(), 69);
  EXPECT_EQ(loadFile(NSDictionary::of({{"fontSize"_ns, box(72)}}))->fontSize(), 54);
  EXPECT_EQ(loadFile(NSDictionary::of({{"fontSize"_ns, "69"_ns}}))->fontSize(), 54);
}

TEST_F(UserSettingsTest, InstalledDeviceMetricsReplaceTheTable) {
  TestKit::useProfile("iphone6");
  AccountDeviceMetrics metrics;
  metrics.valueByIPhone5 = [](float, float, float, float, float, float) { return 10.0f; };
  metrics.maxBrightLevel = [](bool night) { return night ? 0.3 : 0.5; };
  loadFile(NSDictionary::of({{"topInset"_ns, box(1)}, {"readingStyle"_ns, box(4)}, {"readingTheme"_ns, box(1)},
                             {"nightBrightLevel"_ns, box(0.4)}}));
  // After the hub, which installs the UI framework's answers as it starts;
  // the file is read again under the test's.
  installAccountDeviceMetrics(metrics);
  auto s = UserSettings::alloc()->initWithAccountManager(AccountManager::sharedManager());
  EXPECT_DOUBLE_EQ(s->getCurBrightLevel(), 0.3);
  EXPECT_EQ(s->getReadingEdgeInsets().top, 2);  // 0.2 of the installed 10
  EXPECT_EQ(s->getReadingEdgeInsets().left, 24);  // no five-way answer: the table's
  installAccountDeviceMetrics({});
  s = loadFile(NSDictionary::of({{"readingTheme"_ns, box(1)}, {"nightBrightLevel"_ns, box(0.4)}}));
  EXPECT_DOUBLE_EQ(s->getCurBrightLevel(), 0.4);
}

TEST_F(UserSettingsTest, ValuesOfTheWrongKindGiveDefaults) {
  auto s = loadFile(NSDictionary::of({
      {"autoOpenLastBook"_ns, "no"_ns},
      {"GlobalSettingReadingFlip"_ns, box(9)},
      {"bookShelfViewMode"_ns, box(-3)},
      {"readingStyle"_ns, box(1e30)},
      {"lastBookId"_ns, box(5)},
      {"searchHistory"_ns, NSArray::of({"a"_ns, box(1), "b"_ns, "c"_ns, "d"_ns, "e"_ns, "f"_ns, "g"_ns})},
      {"recentBooks"_ns, "none"_ns},
  }));
  EXPECT_TRUE(s->openLastBook());
  EXPECT_EQ(s->flipOverType(), 0u);
  EXPECT_EQ(s->bookShelfViewMode(), 0);
  EXPECT_EQ(s->readingStyle(), 1);
  EXPECT_FALSE(s->lastBookId());
  auto history = s->searchHistory();
  ASSERT_EQ(history->count(), 6u);
  EXPECT_EQ(as<NSString>(history->objectAtIndex(0))->utf8(), "a");
  EXPECT_EQ(as<NSString>(history->objectAtIndex(5))->utf8(), "f");
  EXPECT_EQ(s->recentBooks()->count(), 0u);
}

TEST_F(UserSettingsTest, SaveWritesEverySettingAndReadsBack) {
  auto s = AccountManager::sharedManager()->userSetting();
  s->setOpenLastBook(false);
  s->setLastBookId("b1"_ns);
  s->setFontSize(44);
  s->setFlipOverType(2);
  s->setReadingStyle(4);
  s->setLineGap(1.3);
  s->setVerticalInsetsWithTopInset_bottomInset(70.4, 41);
  s->setAutoPageSpeedIndex(8);
  s->setHelpReadingFingerUp(true);
  s->setHelpBookShelf(true);
  s->setSortTypePurchased(2);
  s->setDigestColorIndex(3);
  ASSERT_TRUE(s->save());
  auto file = savedFile();
  EXPECT_EQ(as<NSString>(file->objectForKey("lastAppVersion"_ns))->utf8(), "1.2.3");
  EXPECT_EQ(as<NSNumber>(file->objectForKey("fontSize"_ns))->doubleValue(), 44);
  EXPECT_TRUE(as<NSNumber>(file->objectForKey("helpFingerup"_ns))->boolValue());
  EXPECT_TRUE(as<NSNumber>(file->objectForKey("helpBookShelf5"_ns))->boolValue());
  EXPECT_FALSE(as<NSNumber>(file->objectForKey("autoOpenLastBook"_ns))->boolValue());
  EXPECT_EQ(as<NSNumber>(file->objectForKey("GlobalSettingReadingFlip"_ns))->integerValue(), 2);
  relaunch();
  auto again = AccountManager::sharedManager()->userSetting();
  EXPECT_FALSE(again->openLastBook());
  EXPECT_EQ(again->lastBookId()->utf8(), "b1");
  EXPECT_EQ(again->fontSize(), 44);  // level 4 on iphone6
  EXPECT_EQ(again->flipOverType(), 2u);
  EXPECT_DOUBLE_EQ(again->getReadingStyleValue().lineGap, 1.3);
  EXPECT_EQ(again->getReadingEdgeInsets().top, 70);
  EXPECT_EQ(again->autoPageSpeedIndex(), 8);
  EXPECT_EQ(again->sortTypePurchased(), 2);
  EXPECT_EQ(again->digestColorIndex(), 3);
}

TEST_F(UserSettingsTest, NoticesOnChangeOnly) {
  auto s = AccountManager::sharedManager()->userSetting();
  std::vector<std::string> heard;
  auto center = NSNotificationCenter::defaultCenter();
  std::vector<id> tokens;
  for (const Ref<NSString>& name : {Ref<NSString>(kReadingFlipTypeChanged), Ref<NSString>(kReadingShowChapterName),
                                    Ref<NSString>(kReadingShowBatteryAndDate)})
    tokens.push_back(center->addObserverForName_object_queue_usingBlock(
        name, nullptr, nullptr, [&heard](const Ref<NSNotification>& n) {
          std::string what = n->name()->utf8();
          if (auto num = as<NSNumber>(n->object())) what += " " + std::to_string(num->integerValue());
          auto info = n->userInfo();
          auto keys = info ? info->allKeys() : NSArray::array();
          for (const id& k : *keys)
              what += " " + as<NSString>(k)->utf8() + "=" +
                      std::to_string(as<NSNumber>(info->objectForKey(k))->integerValue());
          heard.push_back(what);
        }));
  s->setFlipOverType(0);  // already 0
  s->setFlipOverType(1);
  s->setFlipOverType(1);
  s->setShowChapterName(true);  // already on
  s->setShowChapterName(false);
  s->setShowBatteryAndDate(true);
  s->setShowBatteryAndDate(true);
  s->setScreenLockTime(480);  // no notice
  for (const id& t : tokens) center->removeObserver(t);
  EXPECT_EQ(heard, (std::vector<std::string>{"kReadingFlipTypeChanged 1", "kReadingShowChapterName showChapterName=0",
                                             "kReadingShowBatteryAndDate showBatteryAndDate=1"}));
}

TEST_F(UserSettingsTest, ThemesAndFileFlags) {
  auto s = AccountManager::sharedManager()->userSetting();
  s->setReadingTheme(5);
  EXPECT_TRUE(s->isDeepColorTheme());
  EXPECT_EQ(s->lastDayReadingTheme(), 5u);
  s->setReadingTheme(1);
  EXPECT_TRUE(s->isNightTheme());
  EXPECT_EQ(s->lastDayReadingTheme(), 5u);  // the night is no day theme
  s->setConvertCHT(true);
  s->setAllowThemeForCurrentFile(false);
  s->setAllowCHTForCurrentFile(false);
  EXPECT_EQ(s->readingTheme(), 0u);
  EXPECT_FALSE(s->isNightTheme());
  EXPECT_TRUE(s->isNightThemeInConfigFile());
  EXPECT_FALSE(s->convertCHT());
  s->setCurBrightLevel(0.9);  // the night's level, however the file stands
  EXPECT_DOUBLE_EQ(s->getCurBrightLevel(), 0.6);
  s->setCurBrightLevel(-1);
  EXPECT_DOUBLE_EQ(s->getCurBrightLevel(), 0);
  s->setAllowThemeForCurrentFile(true);
  s->setAllowCHTForCurrentFile(true);
  EXPECT_TRUE(s->convertCHT());
  EXPECT_EQ(s->readingTheme(), 1u);

  // Presets per device class: style 3 on a phone and on an iPad.
  s->setReadingStyle(3);
  EXPECT_DOUBLE_EQ(s->getReadingStyleValue().paraSpacing, 1.2);
  TestKit::useProfile("ipad");
  EXPECT_DOUBLE_EQ(s->getReadingStyleValue().paraSpacing, 2.0);
  EXPECT_DOUBLE_EQ(s->getReadingStyleValue().lineGap, 2.0);
}

TEST_F(UserSettingsTest, FontsInUseFollowWhatIsInstalled) {
  UserSettings::setFontInstalledTest([](const Ref<NSString>& n) { return n->hasPrefix("Have"_ns); });
  auto s = AccountManager::sharedManager()->userSetting();
  s->setChineseFontName("HaveKai"_ns);
  s->setEnglishFontName("MissingSerif"_ns);
  s->setBodyChFont("MissingSong"_ns);
  EXPECT_EQ(s->currentChineseFontName()->utf8(), "HaveKai");
  EXPECT_EQ(s->currentEnglishFontName()->utf8(), "HaveKai");
  EXPECT_FALSE(s->currentChineseBodyFontName());
  s->setEnglishFontName("HaveTimes"_ns);
  s->setBodyChFont("HaveSong"_ns);
  EXPECT_EQ(s->currentEnglishFontName()->utf8(), "HaveTimes");
  EXPECT_EQ(s->currentChineseBodyFontName()->utf8(), "HaveSong");
  UserSettings::setFontInstalledTest(nullptr);
}

TEST_F(UserSettingsTest, RecentBooksAndSearchHistory) {
  auto library = FakeLibrary::new_();
  auto onDevice = library->add("a", 1, 5);
  auto cloudOnly = library->add("b", 2, 0);
  std::vector<Ref<NSDictionary>> more;
  for (int i = 0; i < 6; ++i) more.push_back(library->add(("m" + std::to_string(i)).c_str(), 10 + i, 6));
  AccountManager::registerMaker<AccountManagerSlot::bookManager, FakeLibrary>(
      [library](const Ref<AccountManager>&) { return library; });
  auto hub = AccountManager::sharedManager();
  hub->postInit();
  auto s = hub->userSetting();
  int added = 0, removed = 0;
  id lastBook;
  auto center = NSNotificationCenter::defaultCenter();
  auto t1 = center->addObserverForName_object_queue_usingBlock(
      kSorvelRecentBookAdded, nullptr, nullptr, [&](const Ref<NSNotification>& n) {
        ++added;
        lastBook = n->userInfo()->objectForKey("book"_ns);
        EXPECT_TRUE(as<NSDate>(n->userInfo()->objectForKey("time"_ns)));
      });
  auto t2 = center->addObserverForName_object_queue_usingBlock(
      kSorvelRecentBookRemoved, nullptr, nullptr, [&](const Ref<NSNotification>&) { ++removed; });
  s->addRecentBook(onDevice);
  s->addRecentBook(cloudOnly);
  s->addRecentBook(onDevice);  // first again, not twice
  s->addRecentBook(NSDictionary::of({{"id"_ns, "stranger"_ns}}));  // no record: nothing
  EXPECT_EQ(added, 3);
  EXPECT_EQ(lastBook, id(onDevice));
  auto recent = s->recentBooks();
  ASSERT_EQ(recent->count(), 2u);
  EXPECT_EQ(recent->objectAtIndex(0), id(onDevice));
  EXPECT_EQ(recent->objectAtIndex(1), id(cloudOnly));
  EXPECT_GT(as<NSNumber>(library->readTimes->objectForKey("a"_ns))->doubleValue(), 0);
  s->setBookShelfStatusFilter(1);
  EXPECT_EQ(s->recentBooks()->count(), 1u);  // only what is on the device
  s->setBookShelfStatusFilter(0);
  // Forgetting a book that is not in the list leaves the file alone (a
  // launch may forget hundreds of deleted books); one that is in the list
  // is written at once.
  auto stranger = library->add("z", 3, 5);
  auto settingsPath = AccountManager::userSettingsFile();
  NSFileManager::defaultManager()->removeItemAtPath_error(settingsPath, nullptr);
  s->removeRecentBook(stranger);
  EXPECT_FALSE(NSFileManager::defaultManager()->fileExistsAtPath(settingsPath));
  s->removeRecentBook(onDevice);
  EXPECT_EQ(removed, 2);
  ASSERT_TRUE(savedFile());
  EXPECT_EQ(as<NSArray>(savedFile()->objectForKey("recentBooks"_ns))->count(), 1u);
  EXPECT_EQ(as<NSNumber>(library->readTimes->objectForKey("a"_ns))->doubleValue(), 0);
  for (const auto& m : more) s->addRecentBook(m);
  EXPECT_EQ(s->recentBooks()->count(), UserSettings::kMaxRecentBooks);
  // Kept by index across a new start.
  relaunch();
  AccountManager::sharedManager()->postInit();
  auto kept = AccountManager::sharedManager()->userSetting()->recentBooks();
  ASSERT_EQ(kept->count(), 6u);
  EXPECT_EQ(kept->objectAtIndex(0), id(more.back()));
  center->removeObserver(t1);
  center->removeObserver(t2);

  for (const char* k : {"one", "two", "three", "four", "five", "six", "seven", "two"})
    s->addSearchKeyword(NSString::fromUTF8(k));
  auto history = s->searchHistory();
  ASSERT_EQ(history->count(), 6u);
  EXPECT_EQ(as<NSString>(history->objectAtIndex(0))->utf8(), "two");
  EXPECT_EQ(as<NSString>(history->objectAtIndex(1))->utf8(), "seven");
  EXPECT_EQ(as<NSString>(history->objectAtIndex(5))->utf8(), "three");
  s->removeSearchKeyword("seven"_ns);
  s->removeSearchKeyword("absent"_ns);
  EXPECT_EQ(s->searchHistory()->count(), 5u);
  // Both are saved at once.
  auto file = savedFile();
  EXPECT_EQ(as<NSArray>(file->objectForKey("searchHistory"_ns))->count(), 5u);
}

TEST_F(UserSettingsTest, EvernoteSyncNeedsWiFiWhenAsked) {
  auto s = AccountManager::sharedManager()->userSetting();
  EXPECT_FALSE(s->shouldAutoSyncEvernote());
  s->setAutoSyncEvernote(true);
  s->setEvernoteWifiOnly(false);
  EXPECT_TRUE(s->shouldAutoSyncEvernote());
}

TEST_F(UserSettingsTest, TopUpEnvironmentAndDownloadWarning) {
  auto s = AccountManager::sharedManager()->userSetting();
  EXPECT_EQ(s->rechargeEnvironment(), 0);
  EXPECT_FALSE(s->downloadWifiOnly());
  s->setRechargeEnvironment(1);
  s->setRechargeEnvironment(7);  // no such environment: kept
  EXPECT_EQ(s->rechargeEnvironment(), 1);
  s->setDownloadWifiOnly(true);
  ASSERT_TRUE(s->save());
  auto file = savedFile();
  EXPECT_EQ(as<NSNumber>(file->objectForKey("rechargeEnvironment"_ns))->integerValue(), 1);
  EXPECT_TRUE(as<NSNumber>(file->objectForKey("downloadWifiOnly"_ns))->boolValue());
  EXPECT_EQ(loadFile(NSDictionary::of({{"rechargeEnvironment"_ns, box(9)}}))->rechargeEnvironment(), 0);

  struct Case {
    NetworkStatus status;
    bool wifiOnly, large, warn;
  } cases[] = {
      {ReachableViaWWAN, false, false, false}, {ReachableViaWWAN, true, false, true},
      {ReachableViaWWAN, false, true, true},   {ReachableViaWiFi, true, true, false},
      {NotReachable, false, true, true},
  };
  for (const auto& c : cases) {
    Reachability::setSimulatedStatus(c.status);
    s->setDownloadWifiOnly(c.wifiOnly);
    EXPECT_EQ(s->shouldWarnDownloadLargeData(c.large), c.warn) << c.status << c.wifiOnly << c.large;
  }
  Reachability::setSimulatedStatus(-1);
}

}  // namespace
