#include "Classes/Fonts/Header/FontManager.h"

#include <gtest/gtest.h>


#include <filesystem>
#include <optional>
#include <string>

#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/TestSupport/Header/TestSandbox.h"
#include "Platform/Graphics/Header/UIFont.h"
#include <algorithm>

namespace {

constexpr char kSerif[] = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

TEST(FontManagerTest, UnsupportedFontsAreThoseTheEngineLacks) {
  if (!std::filesystem::exists(kSerif)) GTEST_SKIP() << "fonts-dejavu-core is needed";
  test_support::TestFolder work("fonts-test");
  ASSERT_TRUE(DocKernelAdapter::initialize(nsstr(work.path().string())));
  ASSERT_TRUE(DocKernelAdapter::registerFont_withPath("DejaVu Serif"_ns, nsstr(kSerif)));
  using app_fonts::FontManager;
  struct Case {
    Ref<NSArray> families;
    bool unsupported;
  } cases[] = {
      {nullptr, false},
      {NSArray::array(), false},
      {NSArray::arrayWithObject("DejaVu Serif"_ns), false},
      {NSArray::arrayWithObject("NoSuchFont"_ns), true},
      {NSArray::of({"DejaVu Serif"_ns, "NoSuchFont"_ns}), true},  // one missing is enough
      {NSArray::arrayWithObject(""_ns), false},  // an empty name asks for nothing
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(FontManager::hasUnsupportedFonts(cases[i].families), cases[i].unsupported) << i;
  }
  auto fonts = FontManager::sharedInstance();
  EXPECT_EQ(fonts, FontManager::sharedManager());
  const int before = fonts->downloadAllFontsCount();
  fonts->downloadAllFonts();
  EXPECT_EQ(fonts->downloadAllFontsCount(), before + 1);
  EXPECT_TRUE(DocKernelAdapter::destroy());
}

}  // namespace

namespace {

// Palatino and the Chinese UI face map to P052 and WenQuanYi Micro Hei.
TEST(FontManagerTest, TitleBarFontFilesComeFromTheFontMap) {
  using app_fonts::FontManager;
  auto latin = FontManager::fontFilePathPalatino();
  auto asian = FontManager::fontFilePathFzlth();
  if (!latin || !asian) GTEST_SKIP() << "fonts-urw-base35 or fonts-wqy-microhei missing";
  EXPECT_TRUE(std::filesystem::exists(latin->utf8())) << latin->utf8();
  EXPECT_TRUE(std::filesystem::exists(asian->utf8())) << asian->utf8();
  EXPECT_NE(latin->utf8(), asian->utf8());
  EXPECT_NE(asian->utf8().find("wqy"), std::string::npos) << asian->utf8();
  auto light = FontManager::fontFilePathFzltkh();
  if (!light) GTEST_SKIP() << "fonts-noto-cjk missing";
  EXPECT_NE(light->utf8().find("NotoSansCJK"), std::string::npos) << light->utf8();
}

}  // namespace

#include <fstream>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"
#include "Platform/Foundation/Header/RunLoop.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/Net/Header/NetEngine.h"
#include "Service/Core/Header/FontRoutes.h"
#include "Service/Core/Header/ServiceFixture.h"

namespace {

namespace fs = std::filesystem;
using app_fonts::FontManager;

std::string S(const Ref<NSString>& s) { return s ? s->utf8() : "(nil)"; }

constexpr char kMath[] = "/usr/share/fonts/truetype/dejavu/DejaVuMathTeXGyre.ttf";

std::string Bytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A device of its own, the engines started, the service's font list.
class FontDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kMath) || !fs::exists(kSerif)) GTEST_SKIP() << "fonts-dejavu is needed";
    root = sandbox_.emplace("fonts-dl").path();
    ASSERT_TRUE(DocKernelAdapter::initialize(nsstr(root.string())));
    AccountManager::resetSharedManager();
    AccountManager::sharedManager()->postInit();
    service = std::make_unique<ServiceFixture>();
    ASSERT_TRUE(service->running());
    NSUserDefaults::standardUserDefaults()->setObject_forKey(NSString::fromUTF8(service->baseURL()), kServerCustomURLKey);
    QVServerURL::resetSharedInstance();
    QVServerURL::sharedInstance()->setActiveConfig(QVServerURL::kCustom);
    FontManager::sharedManager()->reset();
  }
  void TearDown() override {
    if (!service) return;
    FontManager::sharedManager()->reset();
    settle();
    service.reset();
    QVServerURL::resetSharedInstance();
    NSUserDefaults::standardUserDefaults()->removeObjectForKey(kServerCustomURLKey);
    AccountManager::resetSharedManager();
    DocKernelAdapter::destroy();
    sandbox_.reset();
  }
  void settle() {
    for (int i = 0; i < 12; ++i) {
      NetEngine::shared().waitUntilIdle();
      RunLoop::main().runUntilIdle();
    }
  }
  std::vector<std::string> kept() const {
    std::vector<std::string> names;
    if (fs::exists(FontManager::fontsFolder()->utf8()))
      for (const auto& e : fs::directory_iterator(FontManager::fontsFolder()->utf8()))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path root;
  std::optional<test_support::TestSandbox> sandbox_;
  std::unique_ptr<ServiceFixture> service;
};

TEST_F(FontDownloadTest, AListedFontIsKeptWhenItsDigestMatchesAndRegistered) {
  auto& svc = service->service();
  ASSERT_TRUE(FontRoutes::addFont(svc, "Math", "DejaVu Math TeX Gyre", "math.ttf", Bytes(kMath)));
  ASSERT_TRUE(FontRoutes::addFont(svc, "Wrong", "Wrong Digest", "wrong.ttf", Bytes(kSerif),
                                  "0000000000000000000000000000000000000000"));
  ASSERT_TRUE(FontRoutes::addFont(svc, "Junk", "Not A Font", "junk.ttf", "these bytes are no font"));
  auto fonts = FontManager::sharedManager();
  EXPECT_FALSE(fonts->hasUndownloadedFonts()) << "no list yet";
  fonts->checkRemoteFonts();
  EXPECT_TRUE(fonts->isCheckingRemoteFonts());
  fonts->checkRemoteFonts();  // one fetch at a time
  settle();
  EXPECT_TRUE(fonts->hasUndownloadedFonts());
  int listed = 0;
  for (const auto& f : fonts->availableFonts(false)) listed += f.kind == app_fonts::FontItem::kRemote;
  EXPECT_EQ(listed, 3);

  int changes = 0;
  auto token = NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
      app_fonts::FontManagerFontsChangedNotification, nullptr, nullptr, [&](const Ref<NSNotification>&) { ++changes; });
  fonts->downloadAllFonts();
  settle();
  NSNotificationCenter::defaultCenter()->removeObserver(token);
  EXPECT_GT(changes, 0);
  EXPECT_EQ(kept(), std::vector<std::string>{"math.ttf"}) << "a wrong digest and a non-font are dropped";
  EXPECT_EQ(fonts->storedFamilies(), std::vector<std::string>{"DejaVu Math TeX Gyre"});
  EXPECT_TRUE(DocKernelAdapter::isRegisteredFont("DejaVu Math TeX Gyre"_ns));
  EXPECT_FALSE(DocKernelAdapter::isRegisteredFont("Wrong Digest"_ns));
  EXPECT_TRUE(fonts->hasUndownloadedFonts()) << "the two dropped are still to download";
  EXPECT_FALSE(fonts->downloadFont("math.ttf")) << "kept already";
  EXPECT_FALSE(fonts->downloadFont("unlisted.ttf"));
  // Nothing half-written is left in the temporary folder.
  for (const auto& e : fs::directory_iterator(Sandbox::temporaryDirectory()))
    EXPECT_EQ(e.path().filename().string().rfind("font-", 0), std::string::npos) << e.path();
}

TEST_F(FontDownloadTest, ABackgroundSuspendStopsTheDownloadAndResumeFetchesItAgain) {
  ASSERT_TRUE(FontRoutes::addFont(service->service(), "Math", "DejaVu Math TeX Gyre", "math.ttf", Bytes(kMath)));
  service->injectDelay("/store/v0/ios/fonts/file/.*", 0.3);
  auto fonts = FontManager::sharedManager();
  fonts->checkRemoteFonts();
  settle();
  ASSERT_TRUE(fonts->hasUndownloadedFonts());
  fonts->downloadAllFonts();
  EXPECT_TRUE(fonts->isDownloading());
  fonts->suspendAllTasks();
  EXPECT_FALSE(fonts->isDownloading());
  settle();
  EXPECT_TRUE(kept().empty());
  fonts->resumeAllsuspendedTasks();
  EXPECT_TRUE(fonts->isDownloading());
  settle();
  EXPECT_EQ(kept(), std::vector<std::string>{"math.ttf"});
  EXPECT_FALSE(fonts->hasUndownloadedFonts());
}

TEST_F(FontDownloadTest, TheListArrivingStartsDownloadsWhenTheUserAskedForThem) {
  ASSERT_TRUE(FontRoutes::addFont(service->service(), "Math", "DejaVu Math TeX Gyre", "math.ttf", Bytes(kMath)));
  auto settings = AccountManager::sharedManager()->userSetting();
  settings->setAutoDownloadFonts(true);
  FontManager::sharedManager()->checkRemoteFonts();
  settle();
  EXPECT_EQ(kept(), std::vector<std::string>{"math.ttf"});
}

TEST_F(FontDownloadTest, AKeptFontIsNamedFreeAndTheDefaultFontsReachTheEngines) {
  auto fonts = FontManager::sharedManager();
  for (int i = 0; i < 2; ++i) {
    auto temp = root / ("upload" + std::to_string(i));
    fs::copy_file(kMath, temp);
    Ref<NSString> error;
    EXPECT_EQ(S(FontManager::installFontFile(nsstr(temp.string()), "Math.ttf"_ns, {}, &error)), "DejaVu Math TeX Gyre");
    EXPECT_FALSE(fs::exists(temp));
  }
  EXPECT_EQ(kept(), (std::vector<std::string>{"Math (2).ttf", "Math.ttf"}));
  auto junk = root / "junk";
  std::ofstream(junk) << "no font";
  Ref<NSString> error;
  EXPECT_FALSE(FontManager::installFontFile(nsstr(junk.string()), "junk.ttf"_ns, {}, &error));
  EXPECT_TRUE(error);
  EXPECT_FALSE(fs::exists(junk));

  auto settings = AccountManager::sharedManager()->userSetting();
  settings->setEnglishFontName("DejaVu Math TeX Gyre"_ns);
  const int before = FontManager::reloadCount();
  FontManager::reloadDefaultFont();
  EXPECT_EQ(FontManager::reloadCount(), before + 1);
  EXPECT_TRUE(DocKernelAdapter::isRegisteredFont(settings->currentEnglishFontName()));
  if (UIFont::fontWithName_size(settings->currentChineseFontName(), 12)) {
    EXPECT_TRUE(DocKernelAdapter::isRegisteredFont(settings->currentChineseFontName()));
  }
}

}  // namespace
