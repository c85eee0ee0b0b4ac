#include "Classes/Setting/Header/SettingViewController.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/Bookshelf/UserGuide/Header/UserGuide.h"
#include "Classes/TestSupport/Header/TestSandbox.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/TestKit/Header/TestKit.h"

#include <fstream>
#include <optional>
#include <thread>

#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/QVBookFileProbe.h"
#include "Classes/Fonts/Header/FontManager.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Reader/ChildScreens/Header/FontSelectViewController.h"
#include "Classes/Reader/ChildScreens/Header/WiFiTransferViewController.h"
#include "Classes/TestSupport/WiFiTransfer/Header/WiFiUploadClient.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"
#include "Platform/Foundation/Header/RunLoop.h"

namespace {

std::string S(const Ref<NSString>& s) { return s ? s->utf8() : "(nil)"; }
std::string L(const char* key) { return S(NSLocalizedString(NSString::fromUTF8(key), nullptr)); }

class SettingTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    sandbox_.emplace("setting");
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    AccountManager::resetSharedManager();
    UserGuide::registerWithAccountManager();
    AccountManager::sharedManager()->postInit();
    window = TestKit::makeKeyWindow();
  }
  void TearDown() override {
    window = nullptr;
    AccountManager::resetSharedManager();
    AccountManager::clearMakers();
    sandbox_.reset();
    UITestCase::TearDown();
  }
  std::optional<test_support::TestSandbox> sandbox_;
  Ref<UIWindow> window;
};

TEST_F(SettingTest, TheShelfModeRowOpensTheChooserAndShowsItsChoice) {
  auto settings = AccountManager::sharedManager()->userSetting();
  settings->setBookShelfViewMode(0);
  auto screen = SettingViewController::new_();
  auto nav = UINavigationController::alloc()->initWithRootViewController(screen);
  nav->view()->setFrame(window->bounds());
  window->addSubview(nav->view());
  TestKit::runUntilIdle();
  EXPECT_EQ(S(screen->shelfModeLabel()->text()), L("STRING_SETTINGVIEW_BASIC_BOOKSHELF_SIMPLE"));
  screen->shelfModeRow()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  TestKit::advance(0.5);
  auto chooser = as<BookshelfModeViewController>(nav->topViewController());
  ASSERT_TRUE(chooser);
  chooser->onCancelClicked(nullptr);
  TestKit::advance(0.5);
  EXPECT_EQ(nav->topViewController(), screen);
  screen->onShelfModeRowClick(nullptr);
  TestKit::advance(0.5);
  chooser = as<BookshelfModeViewController>(nav->topViewController());
  ASSERT_TRUE(chooser);
  chooser->bookshelfModeCellDidClicked(chooser->arrCells()->objectAtIndexAs<BookshelfModeCell>(1));
  chooser->onBtnOKClicked(nullptr);
  TestKit::advance(0.5);
  EXPECT_EQ(nav->topViewController(), screen);
  EXPECT_EQ(settings->bookShelfViewMode(), 1);
  EXPECT_EQ(S(screen->shelfModeLabel()->text()), L("STRING_SETTINGVIEW_BASIC_BOOKSHELF_CLASSIC"));
  nav->view()->removeFromSuperview();
}

TEST_F(SettingTest, TheReadingPreferenceText) {
  auto guide = AccountManager::sharedManager()->userGuide();
  ASSERT_TRUE(guide);
  struct Case {
    uint32_t classify, fiction;
    const char* key;
  } cases[] = {{1, 0, "STRING_SETTINGVIEW_BASIC_READING_PREFERENCES_PUBLISH"},
               {2, 1, "STRING_SETTINGVIEW_BASIC_READING_PREFERENCES_MALE"},
               {2, 2, "STRING_SETTINGVIEW_BASIC_READING_PREFERENCES_FEMALE"},
               {2, 0, nullptr},
               {3, 0, nullptr}};
  auto screen = SettingViewController::new_();
  EXPECT_EQ(S(screen->getReadingPreferenceString()), "") << "not set";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.classify * 10 + c.fiction);
    guide->setClassifyType(c.classify);
    guide->setFictionType(c.fiction);
    EXPECT_EQ(S(screen->getReadingPreferenceString()), c.key ? L(c.key) : "");
  }
}


// ---------------------------------------------------------------------------
// The rows that push screens, the font chooser and the Wi-Fi transfer.

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the main loop while another thread uploads (the server keeps files
// on the main thread).
wifi_test::Reply UploadWhilePumping(int port, const std::string& host, const std::string& query,
                                    std::vector<wifi_test::Part> parts) {
  wifi_test::Reply reply;
  std::atomic<bool> done{false};
  std::thread client([&] {
    reply = wifi_test::Upload(port, host, query, parts);
    done = true;
  });
  while (!done) {
    RunLoop::main().runUntilIdle();
    std::this_thread::yield();
  }
  client.join();
  TestKit::runUntilIdle();
  return reply;
}

class SettingScreensTest : public SettingTest {
 protected:
  void SetUp() override {
    SettingTest::SetUp();
    AccountManager::resetSharedManager();
    UserGuide::registerWithAccountManager();
    BookManager::registerWithAccountManager();
    AccountManager::sharedManager()->postInit();
    ASSERT_TRUE(DocKernelAdapter::initialize(NSBundle::mainBundle()->bundlePath()));
    BookManager::setBookFileProbe(QVBookFileProbe::new_());
    app_fonts::FontManager::registerReaderFonts();
    app_fonts::FontManager::sharedManager()->reset();
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setInteger_forKey(0, kWiFiTransferBookPortKey);
    defaults->setInteger_forKey(0, kWiFiTransferFontPortKey);
    defaults->setInteger_forKey(4096, kWiFiTransferMaxUploadKey);
    WiFiTransferViewController::setInterfacesForTesting({{"wlan0", "192.0.2.10"}, {"lo", "127.0.0.1"}});
    FontSelectViewController::setShowsSystemFonts(false);
    SettingViewController::setScreenMaker(SettingViewController::kAutoPayScreen,
                                          [](const Ref<SettingViewController>&) -> Ref<UIViewController> {
                                            auto v = QVViewController::new_();
                                            v->setTitle("auto-pay list"_ns);
                                            return v;
                                          });
    SettingViewController::setScreenMaker(SettingViewController::kAboutScreen,
                                          [](const Ref<SettingViewController>&) -> Ref<UIViewController> {
                                            auto v = QVViewController::new_();
                                            v->setTitle("about"_ns);
                                            return v;
                                          });
  }
  void TearDown() override {
    if (nav) nav->view()->removeFromSuperview();
    nav = nullptr;
    screen = nullptr;
    for (auto s : {SettingViewController::kAutoPayScreen, SettingViewController::kAboutScreen})
      SettingViewController::setScreenMaker(s, nullptr);
    WiFiTransferViewController::clearInterfacesForTesting();
    FontSelectViewController::setShowsSystemFonts(true);
    auto defaults = NSUserDefaults::standardUserDefaults();
    for (auto key : {kWiFiTransferBookPortKey, kWiFiTransferFontPortKey, kWiFiTransferMaxUploadKey})
      defaults->removeObjectForKey(key);
    app_fonts::FontManager::sharedManager()->reset();
    BookManager::setBookFileProbe(nullptr);
    DocKernelAdapter::destroy();
    SettingTest::TearDown();
  }
  void show() {
    screen = SettingViewController::new_();
    nav = UINavigationController::alloc()->initWithRootViewController(screen);
    nav->view()->setFrame(window->bounds());
    window->addSubview(nav->view());
    TestKit::runUntilIdle();
  }
  Ref<SettingViewController> screen;
  Ref<UINavigationController> nav;
};

TEST_F(SettingScreensTest, EachRowPushesItsScreenAndComesBack) {
  show();
  struct Row {
    const char* what;
    Ref<UIButton> row;
    std::function<bool(const Ref<UIViewController>&)> isIt;
    std::function<void(const Ref<UIViewController>&)> back;
  } rows[] = {
      {"fonts", screen->fontRow(), [](auto v) { return as<FontSelectViewController>(v) != nullptr; },
       [](auto v) { as<FontSelectViewController>(v)->onClose(nullptr); }},
      {"wi-fi", screen->wifiRow(),
       [](auto v) {
         auto w = as<WiFiTransferViewController>(v);
         return w && w->transferType() == 0;
       },
       [](auto v) { as<WiFiTransferViewController>(v)->onQuit(nullptr); }},
      {"share accounts", screen->shareRow(),
       [this](auto v) {
         auto accounts = as<ShareSettingViewController>(v);
         return accounts && accounts->delegate() == std::static_pointer_cast<ShareSettingViewControllerDelegate>(screen);
       },
       // Its back button reports to the settings screen, which pops it.
       [](auto v) { as<ShareSettingViewController>(v)->onCancelClicked(nullptr); }},
      {"auto-pay", screen->autoPayRow(), [](auto v) { return S(v->title()) == "auto-pay list"; },
       [this](auto) { nav->popViewControllerAnimated(true); }},
      {"about", screen->aboutRow(), [](auto v) { return S(v->title()) == "about"; },
       [this](auto) { nav->popViewControllerAnimated(true); }},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.what);
    ASSERT_TRUE(r.row);
    r.row->sendActionsForControlEvents(UIControlEventTouchUpInside);
    TestKit::advance(0.5);
    auto top = nav->topViewController();
    ASSERT_NE(top, screen);
    EXPECT_TRUE(r.isIt(top));
    r.back(top);
    TestKit::advance(0.5);
    EXPECT_EQ(nav->topViewController(), screen);
  }
  // The chooser's upload button opens the font transfer.
  screen->onFontClick(nullptr);
  TestKit::advance(0.5);
  as<FontSelectViewController>(nav->topViewController())->onUpload(nullptr);
  TestKit::advance(0.5);
  auto fonts = as<WiFiTransferViewController>(nav->topViewController());
  ASSERT_TRUE(fonts);
  EXPECT_EQ(fonts->transferType(), 1);
  // Without a maker (the module is not there) a row stays put.
  SettingViewController::setScreenMaker(SettingViewController::kAutoPayScreen, nullptr);
  nav->popToRootViewControllerAnimated(false);
  screen->onAutoPayClick(nullptr);
  TestKit::advance(0.5);
  EXPECT_EQ(nav->topViewController(), screen);
}

TEST_F(SettingScreensTest, ABookSentOverWiFiIsOnTheShelfWithItsCover) {
  const std::string moby = "../shared/corpus/epub/moby-dick.epub";
  std::string path = std::filesystem::exists(moby) ? moby : "../" + moby;
  if (!std::filesystem::exists(path)) path = std::string(SORVEL_CORPUS) + "/epub/moby-dick.epub";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "the corpus is not here";
  NSUserDefaults::standardUserDefaults()->setInteger_forKey(8 << 20, kWiFiTransferMaxUploadKey);
  show();
  screen->onWifiTransferClick(nullptr);
  TestKit::advance(0.5);
  auto wifi = as<WiFiTransferViewController>(nav->topViewController());
  ASSERT_TRUE(wifi);
  EXPECT_EQ(wifi->state(), WiFiTransferViewController::kUnbound);
  EXPECT_FALSE(wifi->isRunning()) << "nothing listens before the user picks a network";
  ASSERT_EQ(wifi->interfaceRows().size(), 2u);
  wifi->interfaceRows()[1]->sendActionsForControlEvents(UIControlEventTouchUpInside);
  ASSERT_TRUE(wifi->isRunning());
  EXPECT_EQ(wifi->state(), WiFiTransferViewController::kBound);
  EXPECT_EQ(wifi->server()->address(), "127.0.0.1");
  const int port = wifi->server()->port();
  const std::string host = "127.0.0.1:" + std::to_string(port);
  EXPECT_EQ(S(wifi->pinLabel()->text()), wifi->server()->pin());
  EXPECT_EQ(S(wifi->addressLabel()->text()), "http://" + host + "/");

  auto lib = AccountManager::sharedManager()->bookManager();
  const auto before = lib->allBookInfos()->count();
  auto reply = UploadWhilePumping(port, host, "?pin=000000", {{"file", "moby-dick.epub", ReadFile(path)}});
  EXPECT_EQ(reply.status, 403);
  reply = UploadWhilePumping(port, "192.0.2.66:" + std::to_string(port), "?pin=" + wifi->server()->pin(),
                             {{"file", "moby-dick.epub", ReadFile(path)}});
  EXPECT_EQ(reply.status, 403);
  EXPECT_EQ(lib->allBookInfos()->count(), before);

  reply = UploadWhilePumping(port, host, "", {{"pin", "", wifi->server()->pin()}, {"file", "moby-dick.epub", ReadFile(path)}});
  EXPECT_EQ(reply.status, 200) << reply.body;
  ASSERT_EQ(lib->allBookInfos()->count(), before + 1);
  Ref<BookInfo> book;
  auto all = lib->allBookInfos();
  for (const id& o : *all)
    if (auto b = as<BookInfo>(o); b && S(b->bookURL()) == "moby-dick.epub") book = b;
  ASSERT_TRUE(book);
  EXPECT_NE(S(book->title()).find("Moby"), std::string::npos) << S(book->title());
  const auto stored = Sandbox::documentsDirectory() + "/moby-dick.epub";
  EXPECT_TRUE(std::filesystem::exists(stored));
  EXPECT_TRUE(BookManager::bookFileProbe()->coverImageForFile(NSString::fromUTF8(stored), book->format()));
  EXPECT_NE(S(wifi->fileLabel()->text()).find("moby-dick.epub"), std::string::npos);

  // Refused: nothing reaches Documents or stays behind.
  NSUserDefaults::standardUserDefaults()->setInteger_forKey(4096, kWiFiTransferMaxUploadKey);
  wifi->stop();
  wifi->start();
  ASSERT_TRUE(wifi->isRunning()) << "start binds the network picked last";
  const int port2 = wifi->server()->port();
  const std::string host2 = "127.0.0.1:" + std::to_string(port2);
  const std::string q = "?pin=" + wifi->server()->pin();
  struct Case {
    const char* what;
    const char* name;
    std::string bytes;
  } cases[] = {
      {"a path", "../x.epub", ReadFile(path).substr(0, 1000)},
      {"text named .pdf", "x.pdf", "plain words, no PDF"},
      {"an EPUB's first bytes that do not open", "broken.epub", ReadFile(path).substr(0, 1000)},
      {"the cap and a byte", "big.txt", std::string(4097, 'a')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    reply = UploadWhilePumping(port2, host2, q, {{"file", c.name, c.bytes}});
    EXPECT_NE(reply.status, 200);
    EXPECT_EQ(lib->allBookInfos()->count(), before + 1);
  }
  std::vector<std::string> docs;
  for (const auto& e : std::filesystem::directory_iterator(Sandbox::documentsDirectory()))
    docs.push_back(e.path().filename().string());
  EXPECT_EQ(docs, std::vector<std::string>{"moby-dick.epub"});
  for (const auto& e : std::filesystem::directory_iterator(Sandbox::temporaryDirectory()))
    EXPECT_EQ(e.path().filename().string().rfind("wifi-upload", 0), std::string::npos) << e.path();
  wifi->onQuit(nullptr);
  EXPECT_FALSE(wifi->isRunning());
}

TEST_F(SettingScreensTest, AFontSentOverWiFiReachesTheChooser) {
  constexpr char kMath[] = "/usr/share/fonts/truetype/dejavu/DejaVuMathTeXGyre.ttf";
  if (!std::filesystem::exists(kMath)) GTEST_SKIP() << "fonts-dejavu is needed";
  NSUserDefaults::standardUserDefaults()->setInteger_forKey(4 << 20, kWiFiTransferMaxUploadKey);
  show();
  screen->onFontClick(nullptr);
  TestKit::advance(0.5);
  auto chooser = as<FontSelectViewController>(nav->topViewController());
  ASSERT_TRUE(chooser);
  EXPECT_FALSE(chooser->rowForFont("DejaVu Math TeX Gyre"));
  chooser->onUpload(nullptr);
  TestKit::advance(0.5);
  auto wifi = as<WiFiTransferViewController>(nav->topViewController());
  ASSERT_TRUE(wifi);
  ASSERT_TRUE(wifi->startOnInterface(1));
  const std::string host = "127.0.0.1:" + std::to_string(wifi->server()->port());
  auto reply = UploadWhilePumping(wifi->server()->port(), host, "?pin=" + wifi->server()->pin(),
                                  {{"file", "math.ttf", ReadFile(kMath)}});
  EXPECT_EQ(reply.status, 200) << reply.body;
  reply = UploadWhilePumping(wifi->server()->port(), host, "?pin=" + wifi->server()->pin(),
                             {{"file", "fake.ttf", "no font at all"}});
  EXPECT_EQ(reply.status, 415);
  EXPECT_TRUE(std::filesystem::exists(app_fonts::FontManager::fontsFolder()->utf8() + "/math.ttf"));
  EXPECT_FALSE(std::filesystem::exists(app_fonts::FontManager::fontsFolder()->utf8() + "/fake.ttf"));
  wifi->onQuit(nullptr);
  TestKit::advance(0.5);
  ASSERT_EQ(nav->topViewController(), chooser);
  auto row = chooser->rowForFont("DejaVu Math TeX Gyre");
  ASSERT_TRUE(row) << "the chooser lists it once it is kept";
  row->sendActionsForControlEvents(UIControlEventTouchUpInside);
  auto settings = AccountManager::sharedManager()->userSetting();
  EXPECT_EQ(S(settings->currentEnglishFontName()), "DejaVu Math TeX Gyre");
  EXPECT_TRUE(DocKernelAdapter::isRegisteredFont("DejaVu Math TeX Gyre"_ns));
}

TEST_F(SettingScreensTest, Pictures) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    TestKit::useProfile(profile);
    window = TestKit::makeKeyWindow();
    AccountManager::sharedManager()->userSetting()->setBookShelfViewMode(0);
    show();
    EXPECT_SNAPSHOT(nav->view(), "settings_screen");
    screen->onFontClick(nullptr);
    TestKit::advance(0.5);
    EXPECT_SNAPSHOT(nav->view(), "settings_font_chooser");
    auto wifi = WiFiTransferViewController::alloc()->initWithWifiTransferType(0);
    wifi->view();
    EXPECT_SNAPSHOT(wifi->view(), "settings_wifi_unbound");
    NSUserDefaults::standardUserDefaults()->setInteger_forKey(12121, kWiFiTransferBookPortKey);
    wifi->setNextPINForTesting("428193");
    if (wifi->startOnInterface(1)) {
      EXPECT_SNAPSHOT(wifi->view(), "settings_wifi_bound");
      wifi->showEvent({WiFiTransferEvent::kProgress, "moby-dick.epub", 640 << 10, 1600 << 10, false, {}, {}, 0});
      EXPECT_SNAPSHOT(wifi->view(), "settings_wifi_receiving");
      wifi->stop();
    } else {
      ADD_FAILURE() << "port 12121 is taken: no pictures of the bound screen";
    }
    NSUserDefaults::standardUserDefaults()->setInteger_forKey(0, kWiFiTransferBookPortKey);
    nav->view()->removeFromSuperview();
    nav = nullptr;
  }
}

}  // namespace
