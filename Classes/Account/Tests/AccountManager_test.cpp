#include <gtest/gtest.h>

#include "Classes/Account/Header/AccountDeviceMetrics.h"
#include "Classes/Account/Tests/AccountTestSupport.h"
#include "Classes/BaseModule/Resources/Header/QVReadingSettingsHooks.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/Foundation/Header/NSFileManager.h"

namespace {

using account_test::AccountTestCase;
using account_test::FakeLibrary;
using Kind = QVBookLibrary::BookFileKind;

std::string text(const Ref<NSString>& s) { return s ? s->utf8() : "(nil)"; }

Ref<NSString> support() {
  return as<NSString>(NSSearchPathForDirectoriesInDomains(NSApplicationSupportDirectory, NSUserDomainMask, true)
                          ->objectAtIndex(0));
}

// A manager that records when it was made and what it was asked by name.
class Recorder : public NSObject {
  NS_CLASS(Recorder, NSObject)
 public:
  static std::vector<std::string>& log() {
    static std::vector<std::string> l;
    return l;
  }
  std::string name;
  void didChangeUser() { log().push_back(name + ".didChangeUser"); }
  void releaseBind() { log().push_back(name + ".releaseBind"); }
  void resetCloudManager() { log().push_back(name + ".resetCloudManager"); }
  void hidePurchasedBooks(const Ref<NSArray>& ids) {
    log().push_back(name + ".hidePurchasedBooks " + std::to_string(ids ? ids->count() : 0));
  }
  void initNoteSummaryList() { log().push_back(name + ".initNoteSummaryList"); }
  static void registerMethods(NSMethodTable& t) {
    t.add("hidePurchasedBooks:", &Recorder::hidePurchasedBooks);
    t.add("initNoteSummaryList", &Recorder::initNoteSummaryList);
    t.add("didChangeUser", &Recorder::didChangeUser);
    t.add("releaseBind", &Recorder::releaseBind);
    t.add("resetCloudManager", &Recorder::resetCloudManager);
  }
};

template <AccountManagerSlot S>
void recordSlot(const char* name) {
  AccountManager::registerMaker<S, Recorder>([name](const Ref<AccountManager>&) {
    auto r = Recorder::new_();
    r->name = name;
    Recorder::log().push_back(std::string("make ") + name);
    return r;
  });
}

class AccountManagerTest : public AccountTestCase {};

TEST_F(AccountManagerTest, BookPathsKeepIDsInTheirFolders) {
  auto base = support()->utf8() + "/BookData/";
  struct Case {
    const char* what;
    id bookID;
    const char* folder;  // nullptr: no path at all
  } cases[] = {
      {"plain id", "b-17"_ns, "b-17"},
      {"number id", box(42), "42"},
      {"slash removed", "a/b"_ns, "ab"},
      {"every unsafe character", "a\\b?c%d*e|f\"g<h>i:j"_ns, "abcdefghij"},
      {"parent folder", ".."_ns, nullptr},
      {"this folder", "."_ns, nullptr},
      {"nothing left", "/?:"_ns, nullptr},
      {"empty", ""_ns, nullptr},
      {"nil", nullptr, nullptr},
      {"dots inside stay", "..a"_ns, "..a"},
  };
  auto hub = AccountManager::sharedManager();
  for (const auto& c : cases) {
    auto dir = AccountManager::bookDataDir(c.bookID);
    if (!c.folder) {
      EXPECT_FALSE(dir) << c.what << ": " << text(dir);
      EXPECT_FALSE(AccountManager::bookTOCFile(c.bookID)) << c.what;
      EXPECT_FALSE(hub->readingDataFileForBook(c.bookID)) << c.what;
      EXPECT_FALSE(hub->userBookSettingFileForBook(c.bookID)) << c.what;
      EXPECT_FALSE(AccountManager::tempReadingDataFileForBook(c.bookID)) << c.what;
      continue;
    }
    EXPECT_EQ(text(dir), base + c.folder) << c.what;
    EXPECT_EQ(text(AccountManager::bookPageInfoFile(c.bookID)), base + c.folder + "/PageBreak.json");
    EXPECT_EQ(text(AccountManager::bookPageInfoFileOld(c.bookID)), base + c.folder + "/PageBreak.plist");
    EXPECT_EQ(text(AccountManager::bookTOCFile(c.bookID)), base + c.folder + "/TOC.plist");
    EXPECT_EQ(text(AccountManager::bookLastReadConfigFile(c.bookID)), base + c.folder + "/LastReadConfig.plist");
    EXPECT_EQ(text(AccountManager::bookLastScreenShotFile(c.bookID)), base + c.folder + "/LastScreenShot.png");
    EXPECT_EQ(text(AccountManager::bookCoverFile(c.bookID)), base + c.folder + "/Cover.png");
    std::string user = support()->utf8() + "/UserData/Guest/Books/" + c.folder;
    EXPECT_EQ(text(hub->readingDataFileForBook(c.bookID)), user + "/ReadingData.xml") << c.what;
    EXPECT_EQ(text(hub->userBookSettingFileForBook(c.bookID)), user + "/BookSetting.plist") << c.what;
    EXPECT_EQ(text(AccountManager::tempReadingDataFileForBook(c.bookID)),
              NSTemporaryDirectory()->stringByAppendingPathComponent(NSString::fromUTF8(c.folder))->utf8() +
                  "/ReadingData.xml")
        << c.what;
  }
}

TEST_F(AccountManagerTest, DeviceWidePaths) {
  std::string user = support()->utf8() + "/UserData";
  auto hub = AccountManager::sharedManager();
  EXPECT_EQ(text(AccountManager::globalUserDataDir()), user);
  EXPECT_EQ(text(AccountManager::bugsFile()), user + "/Bugs.plist");
  EXPECT_EQ(text(AccountManager::coverSequencePath()), user + "/CoverSequence.plist");
  EXPECT_EQ(text(AccountManager::groupSequencePath()), user + "/GroupSequence.plist");
  EXPECT_EQ(text(AccountManager::userGuideConfigFile()), user + "/UserGuides.plist");
  EXPECT_EQ(text(AccountManager::userGuideCacheDataDir()), user + "/RecommendBooks.plist");
  EXPECT_EQ(text(AccountManager::userSettingsFile()), user + "/UserSettings.plist");
  EXPECT_EQ(text(hub->userNoteSummaryFile()), user + "/Guest/Config/NoteSummary.plist");
  EXPECT_EQ(text(hub->userLocalNoteSummaryFile()), user + "/Guest/Config/LocalNoteSummary.plist");
  EXPECT_EQ(text(AccountManager::startupImageConfigFile()),
            Sandbox::cachesDirectory() + "/StartupImage/StartupImage.plist");
  // MD5 of "abc".
  EXPECT_EQ(text(AccountManager::startupImageFilenameForURL("abc"_ns)), "900150983cd24fb0d6963f7d28e17f72.jpg");
  // Users' folders: named by the id made safe; none for an id that leaves none.
  EXPECT_EQ(text(AccountManager::userDataDirForUser("a/b@x.org"_ns, false)), user + "/ab@x.org");
  EXPECT_EQ(text(AccountManager::userDataDirForUser("x"_ns, true)), user + "/Anonymous");
  EXPECT_FALSE(AccountManager::userDataDirForUser(".."_ns, false));
}

// The resources object reads the hub's user settings once the hub exists,
// and the settings clamp with the resources object's ceilings, not with a
// table installed before the hub.
TEST_F(AccountManagerTest, TheHubAnswersTheReadingHooks) {
  AccountDeviceMetrics stale;
  stale.maxBrightLevel = [](bool) { return 0.1; };
  installAccountDeviceMetrics(stale);
  auto settings = AccountManager::sharedManager()->userSetting();
  settings->setReadingTheme(1);
  settings->setAllowThemeForCurrentFile(false);  // the file wants no theme; the choice stays night
  settings->setFontSize(51);
  settings->setReadingStyle(4);
  settings->setLineGap(1.5);
  settings->setVerticalInsetsWithTopInset_bottomInset(12, 14);
  settings->setHorizontalInsetsWithLeftInset_rightInset(16, 18);
  settings->setAutoPageSpeedIndex(8);
  settings->setCurBrightLevel(0.9);

  EXPECT_EQ(QVReadingSettingsHooks::readingTheme(), 0u);
  EXPECT_TRUE(QVReadingSettingsHooks::isNightThemeInConfigFile());
  EXPECT_DOUBLE_EQ(QVReadingSettingsHooks::fontSize(), 51);
  EXPECT_DOUBLE_EQ(QVReadingSettingsHooks::lineGap(), 1.5);
  // The books' reading style: the user's own values, then a preset's.
  EXPECT_EQ(QVReadingSettingsHooks::readingStyle(), 4);
  settings->setParaSpacing(0.7);
  settings->setFirstLineIndent(1);
  QVReadingStyleValue own = QVReadingSettingsHooks::readingStyleValue();
  EXPECT_DOUBLE_EQ(own.lineGap, 1.5);
  EXPECT_DOUBLE_EQ(own.paraSpacing, 0.7);
  EXPECT_DOUBLE_EQ(own.firstLineIndent, 1);
  settings->setReadingStyle(0);
  EXPECT_EQ(QVReadingSettingsHooks::readingStyle(), 0);
  EXPECT_DOUBLE_EQ(QVReadingSettingsHooks::readingStyleValue().lineGap, 1.2);
  settings->setBodyChFont("Noto Serif CJK JP"_ns);
  EXPECT_EQ(text(QVReadingSettingsHooks::bodyChFont()), "Noto Serif CJK JP");
  EXPECT_EQ(text(QVReadingSettingsHooks::defaultChFont()), text(settings->defaultChFont()));
  settings->setReadingStyle(4);
  UIEdgeInsets in = QVReadingSettingsHooks::readingEdgeInsets();
  EXPECT_EQ(in.top, 12);
  EXPECT_EQ(in.left, 16);
  EXPECT_EQ(in.bottom, 14);
  EXPECT_EQ(in.right, 18);
  EXPECT_EQ(QVReadingSettingsHooks::autoPageSpeedIndex(), 8);
  EXPECT_EQ(text(QVReadingSettingsHooks::globalUserDataDir()), support()->utf8() + "/UserData");
  EXPECT_DOUBLE_EQ(QVResourceObjects::shareObject()->getMaxBrightLevel(), 0.6);
  EXPECT_DOUBLE_EQ(settings->getCurBrightLevel(), 0.6);
  settings->setAllowThemeForCurrentFile(true);
}

TEST_F(AccountManagerTest, BookDataFileByKind) {
  auto library = FakeLibrary::new_();
  library->add("store1", 1, 5, Kind::store, nullptr, "pdf");
  library->add("local1", 2, 6, Kind::local, "My Book.txt");
  library->add("local2", 3, 6, Kind::local, "../../escape.txt");
  library->add("serial1", 4, 5, Kind::fiction);
  library->add("store2", 5, 5, Kind::store, nullptr, "/");
  library->add("store3", 6, 5, Kind::store, nullptr, "../../x");
  AccountManager::registerMaker<AccountManagerSlot::bookManager, FakeLibrary>(
      [library](const Ref<AccountManager>&) { return library; });
  auto hub = AccountManager::sharedManager();
  hub->postInit();
  EXPECT_FALSE(hub->bookManager());  // a stand-in is no BookManager
  ASSERT_EQ(hub->bookLibrary().get(), library.get());
  auto data = support()->utf8() + "/BookData/";
  EXPECT_EQ(text(hub->bookDataFile("store1"_ns)), data + "store1/store1.pdf");
  EXPECT_EQ(text(hub->bookDataFile("local1"_ns)), Sandbox::documentsDirectory() + "/My Book.txt");
  EXPECT_FALSE(hub->bookDataFile("local2"_ns));  // a name that leaves Documents
  EXPECT_EQ(text(hub->bookDataFile("serial1"_ns)), data + "serial1/serial1");
  EXPECT_FALSE(hub->bookDataFile("store2"_ns));  // no extension left
  EXPECT_EQ(text(hub->bookDataFile("store3"_ns)), data + "store3/store3.....x");
  EXPECT_FALSE(hub->bookDataFile("unknown"_ns));

  // The modification date is the content file's, nil without one.
  EXPECT_FALSE(hub->bookFileModifyDate("store1"_ns));
  NSFileManager::defaultManager()->createDirectoryAtPath_withIntermediateDirectories_attributes_error(
      AccountManager::bookDataDir("store1"_ns), true, nullptr, nullptr);
  NSFileManager::defaultManager()->createFileAtPath_contents_attributes(hub->bookDataFile("store1"_ns),
                                                                        NSData::data(), nullptr);
  EXPECT_TRUE(hub->bookFileModifyDate("store1"_ns));
}

TEST_F(AccountManagerTest, ClearUnusedBookDataKeepsWhatRowsName) {
  auto library = FakeLibrary::new_();
  library->add("kept", 1);
  library->add("a/b", 2);  // its folder is "ab"
  AccountManager::registerMaker<AccountManagerSlot::bookManager, FakeLibrary>(
      [library](const Ref<AccountManager>&) { return library; });
  auto hub = AccountManager::sharedManager();
  hub->postInit();
  auto fm = NSFileManager::defaultManager();
  for (const char* name : {"kept", "ab", "gone", "gone2"})
    fm->createDirectoryAtPath_withIntermediateDirectories_attributes_error(
        AccountManager::bookDataDir(NSString::fromUTF8(name)), true, nullptr, nullptr);
  auto stray = support()->stringByAppendingPathComponent("BookData/readme.txt"_ns);
  fm->createFileAtPath_contents_attributes(stray, NSData::data(), nullptr);
  hub->clearUnusedBookData();
  EXPECT_TRUE(fm->fileExistsAtPath(AccountManager::bookDataDir("kept"_ns)));
  EXPECT_TRUE(fm->fileExistsAtPath(AccountManager::bookDataDir("ab"_ns)));
  EXPECT_FALSE(fm->fileExistsAtPath(AccountManager::bookDataDir("gone"_ns)));
  EXPECT_FALSE(fm->fileExistsAtPath(AccountManager::bookDataDir("gone2"_ns)));
  EXPECT_TRUE(fm->fileExistsAtPath(stray));  // only folders are book data
}

TEST_F(AccountManagerTest, PostInitOrderAndLoginRemake) {
  Recorder::log().clear();
  recordSlot<AccountManagerSlot::syncManager>("sync");
  recordSlot<AccountManagerSlot::bookManager>("library");
  recordSlot<AccountManagerSlot::noteManager>("notes");
  recordSlot<AccountManagerSlot::pushManager>("push");
  recordSlot<AccountManagerSlot::commentManager>("comments");
  recordSlot<AccountManagerSlot::readingStats>("stats");
  recordSlot<AccountManagerSlot::messageBox>("messages");
  recordSlot<AccountManagerSlot::socialManager>("social");
  recordSlot<AccountManagerSlot::userCardManager>("cards");
  recordSlot<AccountManagerSlot::sorvelFeedHelper>("feed");
  recordSlot<AccountManagerSlot::cloudShelfManager>("cloud");
  recordSlot<AccountManagerSlot::couponManager>("coupons");
  recordSlot<AccountManagerSlot::userGuide>("guide");
  recordSlot<AccountManagerSlot::rechargeManager>("recharge");
  recordSlot<AccountManagerSlot::discoverManager>("discovery");
  // The serial-fiction slot has no maker: it stays nil.
  auto hub = AccountManager::sharedManager();
  hub->postInit();
  hub->postInit();  // once only
  EXPECT_EQ(Recorder::log(),
            (std::vector<std::string>{"make sync", "make library", "make notes", "make push", "make comments",
                                      "make stats", "make messages", "make social", "make cards", "make feed",
                                      "make cloud", "make coupons", "make guide", "make recharge",
                                      "make discovery"}));
  EXPECT_TRUE(hub->account() && hub->accountSetting() && hub->userSetting());
  EXPECT_FALSE(hub->managerInSlot(AccountManagerSlot::fictionAutoPaySetting));
  EXPECT_FALSE(hub->syncManager());  // the recorder is not the slot's class

  id push = hub->managerInSlot(AccountManagerSlot::pushManager);
  id messages = hub->managerInSlot(AccountManagerSlot::messageBox);
  id comments = hub->managerInSlot(AccountManagerSlot::commentManager);
  id library = hub->managerInSlot(AccountManagerSlot::bookManager);

  // A login: the user-bound managers again, in order; push is told.
  Recorder::log().clear();
  NSUserDefaults::standardUserDefaults()->setObject_forKey(
      NSDictionary::of({{"user"_ns, "reader@example.com"_ns}, {"anonymous"_ns, box(false)}}),
      kLastAccountDefaultsKey);
  AccountSettings::alloc()->initWithUserID_anonymous("reader@example.com"_ns, false)->setToken("t0k3n"_ns);
  hub->accountDidLogin();
  EXPECT_TRUE(hub->isLoggedIn());
  EXPECT_EQ(Recorder::log(),
            (std::vector<std::string>{"make sync", "make library", "make notes", "make stats", "make social",
                                      "make cards", "make feed", "make coupons", "make guide", "make recharge",
                                      "make discovery", "push.didChangeUser"}));
  EXPECT_EQ(hub->managerInSlot(AccountManagerSlot::pushManager), push);
  EXPECT_EQ(hub->managerInSlot(AccountManagerSlot::messageBox), messages);
  EXPECT_EQ(hub->managerInSlot(AccountManagerSlot::commentManager), comments);
  EXPECT_NE(hub->managerInSlot(AccountManagerSlot::bookManager), library);
  EXPECT_TRUE(hub->accountSetting()->userEmail()->isEqualToString("reader@example.com"_ns));

  // A logout: push releases first; the cloud shelf, made before, is reset.
  Recorder::log().clear();
  hub->accountWillLogout();
  NSUserDefaults::standardUserDefaults()->removeObjectForKey(kLastAccountDefaultsKey);
  hub->accountDidLogout();
  ASSERT_GE(Recorder::log().size(), 2u);
  EXPECT_EQ(Recorder::log().front(), "push.releaseBind");
  EXPECT_EQ(Recorder::log().back(), "push.didChangeUser");
  EXPECT_NE(std::find(Recorder::log().begin(), Recorder::log().end(), "cloud.resetCloudManager"),
            Recorder::log().end());
  EXPECT_FALSE(hub->accountSetting()->userEmail());

  // Hiding purchases reloads the note summaries after the library.
  Recorder::log().clear();
  hub->hidePurchasedBooks(NSArray::of({"b1"_ns, "b2"_ns}));
  hub->hidePurchasedFicitoinBooks(NSArray::of({"f1"_ns}));
  EXPECT_EQ(Recorder::log(), (std::vector<std::string>{"library.hidePurchasedBooks 2", "notes.initNoteSummaryList",
                                                       "notes.initNoteSummaryList"}));
}

TEST_F(AccountManagerTest, JunkInTheDefaultsIsNobody) {
  struct Case {
    const char* what;
    id record;
  } cases[] = {
      {"a text", "reader@example.com"_ns},
      {"a user that is no folder", NSDictionary::of({{"user"_ns, ".."_ns}})},
      {"a user of the wrong kind", NSDictionary::of({{"user"_ns, box(7)}})},
  };
  for (const auto& c : cases) {
    NSUserDefaults::standardUserDefaults()->setObject_forKey(c.record, kLastAccountDefaultsKey);
    relaunch();
    auto hub = AccountManager::sharedManager();
    EXPECT_FALSE(hub->accountSetting()->userEmail()) << c.what;
    EXPECT_FALSE(hub->isLoggedIn()) << c.what;
    EXPECT_EQ(text(hub->userDataDir()), support()->utf8() + "/UserData/Guest") << c.what;
  }
}

}  // namespace
