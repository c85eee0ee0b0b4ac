// The last-reading snapshot: which changes after a save keep the picture
// and which reject it, on a flowed book and a fixed-page one.
#include <gtest/gtest.h>

#include <filesystem>

#include "Classes/Account/Header/UserSettings.h"
#include "Classes/App/Header/CoordinatingMediator.h"
#include "Classes/Reader/Header/BookSetting.h"
#include "Classes/TestSupport/ReadingScreen/Header/ReadingScreenTestDevice.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/Graphics/Header/UIImage.h"
#include "Platform/TestKit/Header/TestKit.h"

namespace fs = std::filesystem;

namespace {

std::string corpus(const std::string& name) { return std::string(SORVEL_SOURCE_DIR) + "/../shared/corpus/" + name; }

Ref<UIImage> Picture(CGFloat width) {
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(width, 40), true, 1);
  UIColor::redColor()->setFill();
  UIRectFill(CGRectMake(0, 0, width, 40));
  auto image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image;
}

class SnapshotTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    if (!fs::exists(corpus("epub/moby-dick.epub")) || !fs::exists(corpus("pdf/tracemonkey.pdf")))
      GTEST_SKIP() << "no corpus";
    engine_ = reading_screen_test::startReadingDevice("snapshot", SORVEL_APP_BUNDLE, SORVEL_BINARY_DIR, &root_, &hub);
    m = CoordinatingMediator::alloc()->init();
  }
  void TearDown() override {
    m = nullptr;
    TestKit::runUntilIdle();
    if (engine_) DocKernelAdapter::destroy();
    hub = nullptr;
    AccountManager::resetSharedManager();
    AccountManager::clearMakers();
    BookManagerDB::closeDatabase();
    std::error_code ec;
    fs::remove_all(root_, ec);
    UITestCase::TearDown();
  }
  Ref<BookInfo> Import(const std::string& name) {
    return hub->bookManager()->importExternalFile_excludeFromBackup(NSURL::fileURLWithPath(nsstr(corpus(name))), false);
  }
  Ref<UserSettings> S() { return hub->userSetting(); }

  Ref<AccountManager> hub;
  Ref<CoordinatingMediator> m;
  fs::path root_;
  bool engine_ = false;
};

TEST_F(SnapshotTest, SettingsDecideWhetherThePictureStillFits) {
  auto epub = Import("epub/moby-dick.epub");
  auto pdf = Import("pdf/tracemonkey.pdf");
  ASSERT_TRUE(epub && pdf);
  struct Case {
    const char* name;
    bool fixedPages;                           // tracemonkey.pdf, else moby-dick.epub
    std::function<void(UserSettings&)> before;  // the settings at save time
    std::function<void(UserSettings&, const Ref<NSString>& configPath, const std::string& bookFile)> change;
    bool savedLandscape, readLandscape;
    bool withDate;
    bool fits;
  };
  auto none = [](UserSettings&) {};
  auto same = [](UserSettings&, const Ref<NSString>&, const std::string&) {};
  auto editRecord = [](const Ref<NSString>& path, std::function<void(NSMutableDictionary&)> edit) {
    auto d = as<NSMutableDictionary>(NSDictionary::dictionaryWithContentsOfFile(path)->mutableCopy());
    edit(*d);
    d->writeToFile_atomically(path, true);
  };
  const Case cases[] = {
      {"unchanged", false, none, same, false, false, true, true},
      {"unchanged pages", true, none, same, false, false, true, true},
      {"landscape record read in portrait", false, none, same, true, false, true, false},
      {"portrait record read in landscape", false, none, same, false, true, true, false},
      {"landscape both ways", false, none, same, true, true, true, true},
      {"theme of a flowed book", false, [](UserSettings& s) { s.setReadingTheme(0); },
       [](UserSettings& s, auto, auto) { s.setReadingTheme(2); }, false, false, true, false},
      {"theme of fixed pages", true, [](UserSettings& s) { s.setReadingTheme(0); },
       [](UserSettings& s, auto, auto) { s.setReadingTheme(2); }, false, false, true, true},
      {"custom values under another style", false, [](UserSettings& s) { s.setReadingStyle(2); },
       [](UserSettings& s, auto, auto) { s.setLineGap(9); }, false, false, true, true},
      {"custom values under the custom style", false, [](UserSettings& s) { s.setReadingStyle(4); },
       [](UserSettings& s, auto, auto) { s.setLineGap(9); }, false, false, true, false},
      {"record without a style, style 1", false, [](UserSettings& s) { s.setReadingStyle(1); },
       [&](UserSettings&, const Ref<NSString>& p, auto) {
         editRecord(p, [](NSMutableDictionary& d) { d.removeObjectForKey("readingStyle"_ns); });
       },
       false, false, true, true},
      {"record without a style, style 2", false, [](UserSettings& s) { s.setReadingStyle(2); },
       [&](UserSettings&, const Ref<NSString>& p, auto) {
         editRecord(p, [](NSMutableDictionary& d) { d.removeObjectForKey("readingStyle"_ns); });
       },
       false, false, true, false},
      {"saved without a date", false, none, same, false, false, false, false},
      {"content file replaced", false, none,
       [](UserSettings&, auto, const std::string& file) {
         fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(5));
       },
       false, false, true, false},
      {"another engine", false, none,
       [&](UserSettings&, const Ref<NSString>& p, auto) {
         editRecord(p, [](NSMutableDictionary& d) { d.setObject_forKey("0.0.0"_ns, "kernelVersion"_ns); });
       },
       false, false, true, false},
      {"a font size not exact in single precision", false, [](UserSettings& s) { s.setFontSize(17.3); }, same, false,
       false, true, false},
      {"a half font size", false, [](UserSettings& s) { s.setFontSize(17.5); }, same, false, false, true, true},
      {"traditional characters", false, [](UserSettings& s) { s.setConvertCHT(false); },
       [](UserSettings& s, auto, auto) { s.setConvertCHT(true); }, false, false, true, false},
      {"reading mode switched", true, none,
       [&](UserSettings&, const Ref<NSString>& p, auto) {
         editRecord(p, [](NSMutableDictionary& d) { d.setObject_forKey(NSNumber::numberWithInt(1), "readingMode"_ns); });
       },
       false, false, true, false},
      {"a value of the wrong type", false, none,
       [&](UserSettings&, const Ref<NSString>& p, auto) {
         editRecord(p, [](NSMutableDictionary& d) { d.setObject_forKey("16"_ns, "fontSize"_ns); });
       },
       false, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto book = c.fixedPages ? pdf : epub;
    auto id = book->bookID();
    m->setOpeningBookContext(NSDictionary::of({{"book_id"_ns, id}}));
    m->removeLastReadingConfig();
    auto& s = *S();
    s.setReadingTheme(0);
    s.setReadingStyle(1);
    s.setFontSize(16);
    s.setConvertCHT(false);
    c.before(s);
    auto date = c.withDate ? hub->bookFileModifyDate(id) : nullptr;
    m->saveLastReadingConfig_modifyDate_screenshot(c.savedLandscape, date, Picture(c.savedLandscape ? 80 : 40));
    auto configPath = AccountManager::bookLastReadConfigFile(id);
    ASSERT_TRUE(fs::exists(configPath->utf8()));
    c.change(s, configPath, hub->bookDataFile(id)->utf8());
    auto picture = m->getLastReadingScreenShot(c.readLandscape);
    EXPECT_EQ(picture != nullptr, c.fits);
    if (picture) {
      EXPECT_EQ(picture->size().width, c.savedLandscape ? 80 : 40);
    }
  }
  if (auto setting = BookSetting::alloc()->initWithBookID(pdf->bookID())) {
    EXPECT_EQ(setting->readingMode(), 2);
  }
}

TEST_F(SnapshotTest, SavingWithoutAPictureKeepsTheOldOne) {
  auto epub = Import("epub/moby-dick.epub");
  ASSERT_TRUE(epub);
  m->setOpeningBookContext(NSDictionary::of({{"book_id"_ns, epub->bookID()}}));
  auto date = hub->bookFileModifyDate(epub->bookID());
  m->saveLastReadingConfig_modifyDate_screenshot(false, date, Picture(33));
  S()->setFontSize(20);
  EXPECT_FALSE(m->getLastReadingScreenShot(false));
  m->saveLastReadingConfig_modifyDate_screenshot(false, date, nullptr);
  auto picture = m->getLastReadingScreenShot(false);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->size().width, 33);
  m->removeLastReadingConfig();
  EXPECT_FALSE(fs::exists(AccountManager::bookLastScreenShotFile(epub->bookID())->utf8()));
  EXPECT_FALSE(m->getLastReadingScreenShot(false));
  m->removeLastReadingConfig();  // nothing there: no error
}

// The picture just saved is handed back without decoding its file again,
// until the file changes, a memory warning comes or the record is removed.
TEST_F(SnapshotTest, TheSavedPictureIsKeptWhileItsFileIsTheSame) {
  auto epub = Import("epub/moby-dick.epub");
  ASSERT_TRUE(epub);
  m->setOpeningBookContext(NSDictionary::of({{"book_id"_ns, epub->bookID()}}));
  auto date = hub->bookFileModifyDate(epub->bookID());
  auto saved = Picture(33);
  m->saveLastReadingConfig_modifyDate_screenshot(false, date, saved);
  EXPECT_EQ(m->getLastReadingScreenShot(false), saved);
  // Another picture written over the file is what reads back.
  auto file = AccountManager::bookLastScreenShotFile(epub->bookID());
  ASSERT_TRUE(UIImagePNGRepresentation(Picture(57))->writeToFile_atomically(file, true));
  auto read = m->getLastReadingScreenShot(false);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->size().width, 57);
  // Settings that no longer match hide the kept one too.
  m->saveLastReadingConfig_modifyDate_screenshot(false, date, saved);
  S()->setFontSize(S()->fontSize() + 2);
  EXPECT_FALSE(m->getLastReadingScreenShot(false));
  S()->setFontSize(S()->fontSize() - 2);
  EXPECT_EQ(m->getLastReadingScreenShot(false), saved);
  TestKit::memoryWarning();
  read = m->getLastReadingScreenShot(false);
  ASSERT_TRUE(read);
  EXPECT_NE(read, saved) << "read from the file after a memory warning";
  EXPECT_EQ(read->size().width, 33);
  m->saveLastReadingConfig_modifyDate_screenshot(false, date, saved);
  m->removeLastReadingConfig();
  EXPECT_FALSE(m->getLastReadingScreenShot(false));
}

// Ids that would name BookData itself or its parent have no snapshot.
TEST_F(SnapshotTest, IdsThatMakeNoFolderHaveNone) {
  const fs::path bookData = fs::path(AccountManager::bookDataDir("x"_ns)->utf8()).parent_path();
  for (const char* id : {"..", ".", "", "/", "a/../.."}) {
    SCOPED_TRACE(id);
    m->setOpeningBookContext(NSDictionary::of({{"book_id"_ns, nsstr(id)}}));
    m->saveLastReadingConfig_modifyDate_screenshot(false, NSDate::date(), Picture(10));
    EXPECT_FALSE(fs::exists(bookData / "LastReadConfig.plist"));
    EXPECT_FALSE(fs::exists(bookData.parent_path() / "LastReadConfig.plist"));
    EXPECT_FALSE(fs::exists(bookData.parent_path() / "LastScreenShot.png"));
    EXPECT_FALSE(m->getLastReadingScreenShot(false));
    m->removeLastReadingConfig();
  }
  m->setOpeningBookContext(nullptr);
  m->saveLastReadingConfig_modifyDate_screenshot(false, nullptr, nullptr);
  EXPECT_FALSE(m->getLastReadingScreenShot(false));
}

}  // namespace
