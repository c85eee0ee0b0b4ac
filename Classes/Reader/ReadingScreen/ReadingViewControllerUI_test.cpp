// The reading screen's view tree over real and test-made books on three
// devices, the menus' show and hide with the night switch's notice, the
// bottom messages and the missing-font prompt, the GIF permission, the
// first-use help and the pull-up close area, on the virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/BaseModule/Views/Header/UIView_QVNightMode.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/PageBreaker.h"
#include "Classes/Fonts/Header/FontManager.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Library/Header/BookManagerDB.h"
#include "Classes/Reader/Bars/Header/ReadingBottomBar.h"
#include "Classes/Reader/Bars/Header/ReadingChapterInfoBar.h"
#include "Classes/Reader/Bars/Header/ReadingViewTopView.h"
#include "Classes/Reader/CatalogPanel/Header/CatalogListViewController.h"
#include "Classes/Reader/Header/BookSetting.h"
#include "Classes/Reader/Header/ReadingViewDataSource.h"
#include "Classes/Reader/Menus/Header/QVBottomMessageView.h"
#include "Classes/Reader/Menus/Header/ReadingHelpViews.h"
#include "Classes/Reader/Panels/Header/FixedLayoutIndicatorView.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Classes/Reader/ReadingScreen/Tests/ReaderScreenTestCase.h"
#include "Classes/TestSupport/ReadingScreen/Header/ReadingScreenTestDevice.h"
#include "Classes/Reader/View/Header/ReaderWidgets.h"
#include "Classes/Reader/View/Header/ReadingView.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Foundation/Header/NSValue.h"
#include "Classes/Reader/Viewer/Media/Header/QVMediaOverlayPlayer.h"
#include "Classes/Tts/Header/TtsController.h"
#include "Platform/Media/Header/AVFoundation.h"
#include "Platform/Data/Header/LibZipArchive.h"
#include "Platform/Media/Header/Analytics.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UILabel.h"

namespace fs = std::filesystem;

namespace {

std::string corpus(const std::string& name) { return std::string(SORVEL_SOURCE_DIR) + "/../shared/corpus/" + name; }

// A one-chapter EPUB: its style sheet and, when given, the product's
// extension file (display options) under META-INF.
bool writeEpub(const std::string& path, const std::string& css, const std::string& extension = "") {
  std::string body;
  for (int p = 0; p < 3; ++p) body += "<p>Call me Ishmael. Some years ago, never mind how long precisely.</p>";
  std::vector<std::pair<std::string, std::string>> files = {
      {"mimetype", "application/epub+zip"},
      {"META-INF/container.xml",
       "<?xml version=\"1.0\"?><container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
       "<rootfiles><rootfile full-path=\"OPS/p.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles>"
       "</container>"},
      {"OPS/c0.xhtml",
       "<?xml version=\"1.0\" encoding=\"utf-8\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>t</title>"
       "<link rel=\"stylesheet\" type=\"text/css\" href=\"style.css\"/></head><body>" + body + "</body></html>"},
      {"OPS/style.css", css},
      {"OPS/toc.ncx",
       "<?xml version=\"1.0\"?><ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" version=\"2005-1\"><head/>"
       "<docTitle><text>T</text></docTitle><navMap/></ncx>"},
      {"OPS/p.opf",
       "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" unique-identifier=\"id\">"
       "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:identifier id=\"id\">" + path +
           "</dc:identifier><dc:title>Made</dc:title><dc:language>en</dc:language></metadata><manifest>"
           "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>"
           "<item id=\"css\" href=\"style.css\" media-type=\"text/css\"/>"
           "<item id=\"c0\" href=\"c0.xhtml\" media-type=\"application/xhtml+xml\"/>"
           "</manifest><spine toc=\"ncx\"><itemref idref=\"c0\"/></spine></package>"}};
  if (!extension.empty()) files.push_back({"META-INF/sorvel-extension.xml", extension});
  auto zip = LibZipArchive::new_();
  if (!zip->CreateZipFile(NSString::fromUTF8(path))) return false;
  for (const auto& [name, bytes] : files)
    if (!zip->addDataToZip_newname_password_encryption(NSData::dataWithBytes_length(bytes.data(), bytes.size()),
                                                       NSString::fromUTF8(name), nullptr, ZipEncryption::None))
      return false;
  return zip->CloseZipFile();
}

Ref<NSString> localized(const char* key) {
  return NSBundle::mainBundle()->localizedStringForKey_value_table(nsstr(key), ""_ns, nullptr);
}

constexpr UIViewAutoresizing kSize = UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight;
constexpr UIViewAutoresizing kTopRight = UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleTopMargin;
constexpr UIViewAutoresizing kTopLeft = UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleTopMargin;
constexpr UIViewAutoresizing kCentred = UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                        UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin;

// The device's layout values: bottom bar height, floating button side and
// margin, chapter bar size, catalog width.
struct Device {
  const char* profile;
  double B, S, m, chapterW, chapterH, catalogW;
};
const Device kPlus{"iphone6plus", 124, 50, 15, 414 - 2 * 17, 65, 414 - 36};
const Device kSmall{"iphone5", 105, 49, 10, 320 - 2 * 23, 65, 320 - 36};
const Device kPad{"ipad", 135, 68, 10, 320, 80, 499};

// Hears one notification name, keeping each one's object and user info.
class Listener : public NSObject {
  NS_CLASS(Listener, NSObject)
 public:
  std::vector<Ref<NSNotification>> heard;
  static void registerMethods(NSMethodTable& t) { t.add("heard:", &Listener::heard_); }
  void heard_(const Ref<NSNotification>& n) { heard.push_back(n); }
  void listen(const char* name) {
    NSNotificationCenter::defaultCenter()->addObserver_selector_name_object(self(), "heard:", nsstr(name), nullptr);
  }
  void stop() { NSNotificationCenter::defaultCenter()->removeObserver(self()); }
  bool hiddenAt(size_t i) const {
    auto info = heard[i]->userInfo();
    auto n = info ? as<NSNumber>(info->objectForKey("hidden"_ns)) : nullptr;
    return n && n->boolValue();
  }
};

size_t indexIn(const Ref<UIView>& parent, const Ref<UIView>& child) {
  auto subs = parent->subviews();
  for (NSUInteger i = 0; subs && i < subs->count(); ++i)
    if (subs->objectAtIndexAs<UIView>(i) == child) return i;
  return SIZE_MAX;
}

class ReaderUITest : public reading_screen_test::ReaderScreenTestCase {
 protected:
  ReaderUITest() : ReaderScreenTestCase("reader-ui") {}
  void SetUp() override {
    ReaderScreenTestCase::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Analytics::reset();
  }
  void TearDown() override {
    close();
    QVAlertViewController::installQueue({});
    ReaderScreenTestCase::TearDown();
  }
  Ref<BookInfo> import(const std::string& path) {
    if (!fs::exists(path)) return nullptr;
    return hub->bookManager()->importExternalFile_excludeFromBackup(NSURL::fileURLWithPath(nsstr(path)), false);
  }
  bool openID(const char* profile, const Ref<NSString>& bookID) {
    // The palette and pictures of this device, whatever ran before.
    reading_screen_test::useDevice(profile);
    return showID(bookID) != nullptr;
  }
  bool open(const char* profile, const std::string& path) {
    auto book = import(path);
    return book && openID(profile, book->bookID());
  }
  // A test-made EPUB written under the device folder.
  std::string made(const std::string& name, const std::string& css, const std::string& extension = "") {
    const fs::path p = root_ / name;
    EXPECT_TRUE(writeEpub(p.string(), css, extension));
    return p.string();
  }
  void close() {
    ReaderScreenTestCase::close();
    window = nullptr;
  }
  CGSize size() const { return screen->view()->bounds().size; }
  Ref<UIView> nightSwitch() const {
    return screen->readingViewPanel()->viewWithTag(UIView_QVNightMode::kSwitchButtonTag);
  }
};

// What every book gets, on each device.
void checkCommonTree(ReadingViewController& s, const Device& d) {
  auto v = s.view();
  const CGSize z = v->bounds().size;
  const double W = z.width, H = z.height, row = H - d.B - d.m - d.S;
  // From back to front in the screen's view.
  const std::vector<Ref<UIView>> order{s.readingViewPanel(),   s.imageBackground(),     s.codeBackground(),
                                       s.blackViewOfCatalog(), s.readingBottomPullUpView(), s.blackView(),
                                       s.catalogController()->view()};
  size_t last = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    ASSERT_TRUE(order[i]) << i;
    const size_t at = indexIn(v, order[i]);
    ASSERT_NE(at, SIZE_MAX) << i;
    if (i > 0) {
      EXPECT_GT(at, last) << i;
    }
    last = at;
  }
  auto panel = s.readingViewPanel();
  EXPECT_EQ(panel->autoresizingMask(), kSize);
  EXPECT_EQ(indexIn(panel, s.readingView()), 0u);
  EXPECT_EQ(s.imageBackground()->alpha(), 0);
  EXPECT_FALSE(s.imageBackground()->isUserInteractionEnabled());
  CGFloat r = 0, g = 0, b = 0, a = 0;
  ASSERT_TRUE(s.codeBackground()->backgroundColor()->getRed_green_blue_alpha(&r, &g, &b, &a));
  EXPECT_NEAR(a, 0.9, 1e-6);
  EXPECT_NEAR(r, 235 / 255.0, 1e-6);
  EXPECT_TRUE(s.blackViewOfCatalog()->isHidden());
  EXPECT_NEAR(s.blackViewOfCatalog()->alpha(), 0.7, 1e-6);
  EXPECT_NEAR(s.blackView()->alpha(), AccountManager::sharedManager()->userSetting()->getCurBrightLevel(), 1e-6);
  EXPECT_FALSE(s.blackView()->isUserInteractionEnabled());
  EXPECT_EQ(s.catalogController()->view()->frame(), CGRectMake(-d.catalogW, 0, d.catalogW, H));

  // The bars: the bottom one at the foot, transparent but not hidden.
  auto bottom = s.bottomReadingToolBar();
  ASSERT_TRUE(bottom);
  EXPECT_EQ(bottom->frame(), CGRectMake(0, H - d.B, W, d.B));
  EXPECT_EQ(bottom->superview(), panel);
  EXPECT_EQ(bottom->alpha(), 0);
  EXPECT_FALSE(bottom->isHidden());
  ASSERT_TRUE(s.topReadingToolBar());
  EXPECT_EQ(s.topReadingToolBar()->superview(), panel);
  EXPECT_EQ(s.topReadingToolBar()->alpha(), 0);
  auto chapter = s.chapterInfoBar();
  ASSERT_TRUE(chapter);
  EXPECT_TRUE(chapter->isHidden());
  EXPECT_EQ(chapter->frame(), CGRectMake(std::floor((W - d.chapterW) / 2), H - d.B - d.chapterH - 20, d.chapterW,
                                         d.chapterH));
  EXPECT_EQ(chapter->autoresizingMask(),
            UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                UIViewAutoresizingFlexibleTopMargin);

  // The night switch closes the button row on the right; hidden with the menus.
  auto sw = panel->viewWithTag(UIView_QVNightMode::kSwitchButtonTag);
  ASSERT_TRUE(sw);
  EXPECT_EQ(sw->frame(), CGRectMake(W - d.m - d.S, row, d.S, d.S));
  EXPECT_TRUE(sw->isHidden());
  // The read-aloud settings button is always there, hidden.
  auto tts = s.toggleTtsButton();
  ASSERT_TRUE(tts);
  EXPECT_TRUE(tts->isHidden());
  EXPECT_EQ(tts->autoresizingMask(), kTopLeft);
  const bool pad = std::string(d.profile) == "ipad";
  EXPECT_EQ(tts->frame().origin.x, W - (pad ? 40 : 10) - tts->frame().size.width);
  EXPECT_EQ(tts->frame().origin.y, H - (pad ? 72 : 30) - tts->frame().size.height);

  // The pull-up close area waits below the screen.
  auto area = s.readingBottomPullUpView();
  EXPECT_EQ(area->frame(), CGRectMake(0, H, W, H));
  EXPECT_EQ(area->autoresizingMask(), UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
  ASSERT_TRUE(s.readingBottomPullUpLabel()->text());
  EXPECT_TRUE(s.readingBottomPullUpLabel()->text()->isEqualToString(localized("STRING_RELEASE_TO_CLOSE_BOOK")));
  ASSERT_TRUE(s.bookAnimationView());
  auto box = s.bookAnimationView()->superview();
  ASSERT_TRUE(box);
  EXPECT_EQ(box->superview(), area);
  EXPECT_EQ(box->frame().size.height, pad ? 90 : 70);
  EXPECT_NEAR(CGRectGetMidX(box->frame()), W / 2, 1);
}

TEST_F(ReaderUITest, MobyDickTreeOnEachDevice) {
  for (const Device& d : {kPlus, kSmall, kPad}) {
    SCOPED_TRACE(d.profile);
    if (!open(d.profile, corpus("epub/moby-dick.epub"))) GTEST_SKIP() << "no corpus";
    EXPECT_FALSE(screen->showMenus());
    checkCommonTree(*screen, d);
    EXPECT_FALSE(screen->toggleReflowButton());
    EXPECT_FALSE(screen->toggleComicButton());
    EXPECT_FALSE(screen->mediaPlayButton());
    EXPECT_FALSE(screen->mediaShowMenuButton());
    EXPECT_FALSE(screen->fixedPageNumLabel());
    EXPECT_FALSE(screen->fixedLayoutIndicator());
    close();
  }
}

TEST_F(ReaderUITest, MediaOverlayBookCentresItsPlayButtonAndKeepsTheMenuButtonHidden) {
  for (const Device& d : {kPlus, kPad}) {
    SCOPED_TRACE(d.profile);
    if (!open(d.profile, corpus("epub/moby-dick-mo.epub"))) GTEST_SKIP() << "no corpus";
    checkCommonTree(*screen, d);
    auto play = screen->mediaPlayButton();
    ASSERT_TRUE(play);
    const CGSize z = size();
    const CGRect f = play->frame();
    EXPECT_EQ(f.origin.x, std::trunc((z.width - f.size.width) / 2));
    EXPECT_EQ(f.origin.y, std::trunc((z.height - f.size.height) / 2));
    EXPECT_EQ(play->autoresizingMask(), kCentred);
    ASSERT_TRUE(screen->mediaOverlayPlayer());
    auto menu = screen->mediaShowMenuButton();
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->isHidden());
    EXPECT_EQ(menu->frame(), screen->toggleTtsButton()->frame());
    // The play button comes and goes with the menus; the menu button's alpha is the opposite.
    screen->setShowMenus_animated(true, false);
    EXPECT_EQ(play->alpha(), 1);
    EXPECT_EQ(menu->alpha(), 0);
    EXPECT_TRUE(menu->isHidden());
    screen->setShowMenus_animated(false, false);
    EXPECT_EQ(play->alpha(), 0);
    EXPECT_EQ(menu->alpha(), 1);
    close();
  }
}

TEST_F(ReaderUITest, FixedPdfHasTheReflowButtonBadgeAndIndicatorReflowedOnlyTheExitButton) {
  auto book = import(corpus("pdf/tracemonkey.pdf"));
  if (!book) GTEST_SKIP() << "no corpus";
  for (const Device& d : {kPlus, kPad}) {
    SCOPED_TRACE(d.profile);
    ASSERT_TRUE(openID(d.profile, book->bookID()));
    ASSERT_FALSE(screen->readingDataSource()->bookSetting()->isReflow());
    checkCommonTree(*screen, d);
    const CGSize z = size();
    const double row = z.height - d.B - d.m - d.S;
    auto reflow = screen->toggleReflowButton();
    ASSERT_TRUE(reflow);
    EXPECT_EQ(reflow->frame(), CGRectMake(d.m, row, d.S, d.S));
    EXPECT_EQ(reflow->autoresizingMask(), kTopRight);
    EXPECT_TRUE(reflow->isHidden());
    EXPECT_EQ(reflow->imageForState(UIControlStateNormal), UIImage::imageNamed("v3_yuedu_button_chongpai"_ns));
    EXPECT_TRUE(reflow->imageForState(UIControlStateNormal));
    auto badge = screen->fixedPageNumLabel();
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->frame(), CGRectMake(2, CGRectGetMaxY(screen->topReadingToolBar()->frame()) + 2, 28, 26));
    EXPECT_EQ(badge->autoresizingMask(), UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleBottomMargin);
    EXPECT_EQ(badge->alpha(), 0);
    auto indicator = screen->fixedLayoutIndicator();
    ASSERT_TRUE(indicator);
    EXPECT_EQ(indicator->frame(), CGRectMake((z.width - 190) / 2, (z.height - 110) / 2 - 20, 190, 110));
    EXPECT_EQ(indicator->alpha(), 0);
    EXPECT_EQ(indicator->autoresizingMask(), kCentred);
    // The indicator is brought over the other floating views.
    EXPECT_GT(indexIn(screen->readingViewPanel(), indicator), indexIn(screen->readingViewPanel(), badge));

    // After a turn the badge shows the page's number and fits it.
    if (auto pb = screen->readingDataSource()->pageBreaker()) pb->waitUntilIdle();
    TestKit::runUntilIdle();
    screen->readingView()->pageDown_andTime_locked(0, 0, true);
    TestKit::runUntilIdle();
    EXPECT_FALSE(badge->isHidden());
    ASSERT_TRUE(badge->text());
    bool number = false;
    auto want = screen->getItemTextForIndex_isNumber(screen->readingView()->curReadingIndex(), &number);
    ASSERT_TRUE(want);
    EXPECT_TRUE(badge->text()->isEqualToString(want)) << badge->text()->utf8();
    EXPECT_GT(badge->frame().size.width, 28);
    EXPECT_EQ(badge->frame().size.height, 26);

    // Saved in reflow, the same book reopens with the exit button only.
    screen->readingDataSource()->bookSetting()->setReadingMode(1);
    screen->saveBookSetting();
    close();
    ASSERT_TRUE(openID(d.profile, book->bookID()));
    ASSERT_TRUE(screen->readingDataSource()->bookSetting()->isReflow());
    ASSERT_TRUE(screen->toggleReflowButton());
    EXPECT_EQ(screen->toggleReflowButton()->imageForState(UIControlStateNormal),
              UIImage::imageNamed("v3_yuedu_button_tuichuchongpai"_ns));
    EXPECT_FALSE(screen->fixedPageNumLabel());
    EXPECT_FALSE(screen->fixedLayoutIndicator());
    screen->readingDataSource()->bookSetting()->setReadingMode(2);
    screen->saveBookSetting();
    close();
  }
}

constexpr char kComicExtension[] =
    "<sorvel-extension version=\"2.6.0\"><display-options layout=\"comics-frame\"/></sorvel-extension>";

TEST_F(ReaderUITest, AComicIsFiledAsOneOnceAndGetsTheComicButton) {
  const std::string path = made("comic.epub", "", kComicExtension);
  auto book = import(path);
  ASSERT_TRUE(book);
  ASSERT_NE(book->bookType(), kBookTypeComic);
  auto reloads = Listener::new_();
  reloads->listen("BookShelfNeedReloadData");
  ASSERT_TRUE(openID("iphone6plus", book->bookID()));
  ASSERT_TRUE(screen->readingDataSource()->isComicBook());
  EXPECT_EQ(hub->bookManager()->getBookInfoByBookID(book->bookID())->bookType(), kBookTypeComic);
  ASSERT_EQ(reloads->heard.size(), 1u);
  EXPECT_FALSE(reloads->heard[0]->object());
  auto comic = screen->toggleComicButton();
  ASSERT_TRUE(comic);
  const CGSize z = size();
  EXPECT_EQ(comic->frame(), CGRectMake(kPlus.m, z.height - kPlus.B - kPlus.m - kPlus.S, kPlus.S, kPlus.S));
  EXPECT_EQ(comic->autoresizingMask(), kTopRight);
  EXPECT_FALSE(screen->toggleReflowButton());
  close();
  // Already a comic: the record is left alone.
  ASSERT_TRUE(openID("iphone6plus", book->bookID()));
  EXPECT_EQ(reloads->heard.size(), 1u);
  EXPECT_TRUE(screen->toggleComicButton());
  reloads->stop();
}

TEST_F(ReaderUITest, MenusChangeOnlyOnANewValueAndTellTheNightCloseButton) {
  if (!open("iphone6plus", corpus("pdf/tracemonkey.pdf"))) GTEST_SKIP() << "no corpus";
  auto notices = Listener::new_();
  notices->listen("kChangeNightModeCloseButton");
  // The same value: nothing changes and nothing is posted.
  screen->setShowMenus_animated(false, true);
  TestKit::advance(0.5);
  EXPECT_TRUE(notices->heard.empty());
  EXPECT_TRUE(nightSwitch()->isHidden());

  auto bottom = screen->bottomReadingToolBar();
  bottom->setHidden(true);  // as a phone panel leaves it
  screen->chapterInfoBar()->setHidden(false);
  screen->setShowMenus_animated(true, true);
  ASSERT_EQ(notices->heard.size(), 1u);
  EXPECT_FALSE(notices->hiddenAt(0));
  EXPECT_EQ(notices->heard[0]->object(), screen);
  EXPECT_FALSE(nightSwitch()->isHidden());
  EXPECT_FALSE(screen->toggleReflowButton()->isHidden());
  EXPECT_TRUE(screen->chapterInfoBar()->isHidden());
  TestKit::advance(0.1);
  EXPECT_TRUE(bottom->isHidden()) << "unhidden only after the fade";
  TestKit::advance(0.15);
  EXPECT_FALSE(bottom->isHidden());
  for (const Ref<UIView>& v : std::vector<Ref<UIView>>{screen->topReadingToolBar(), bottom,
                                                       screen->toggleReflowButton(), screen->fixedPageNumLabel()})
    EXPECT_EQ(v->alpha(), 1);
  EXPECT_EQ(screen->chapterInfoBar()->alpha(), 1);
  screen->setShowMenus_animated(true, true);
  EXPECT_EQ(notices->heard.size(), 1u);

  screen->setShowMenus_animated(false, true);
  ASSERT_EQ(notices->heard.size(), 2u);
  EXPECT_TRUE(notices->hiddenAt(1));
  EXPECT_TRUE(nightSwitch()->isHidden());
  EXPECT_TRUE(screen->toggleReflowButton()->isHidden());
  TestKit::advance(0.3);
  for (const Ref<UIView>& v : std::vector<Ref<UIView>>{screen->topReadingToolBar(), bottom,
                                                       screen->toggleReflowButton(), screen->fixedPageNumLabel(),
                                                       screen->chapterInfoBar()})
    EXPECT_EQ(v->alpha(), 0);
  EXPECT_FALSE(bottom->isHidden()) << "transparent, not hidden";
  EXPECT_TRUE(screen->chapterInfoBar()->isHidden());

  // A bar panel hides the switch without telling anyone.
  screen->setShowMenus_animated(true, false);
  const size_t before = notices->heard.size();
  screen->readingBottomBar_didBeginSlidePercent(bottom, 0.5);
  EXPECT_TRUE(nightSwitch()->isHidden());
  EXPECT_EQ(notices->heard.size(), before);
  notices->stop();
}

TEST_F(ReaderUITest, BottomMessagesShowFiveSecondsEachAndGoWithTheirButtonOrTheMenus) {
  if (!open("iphone6plus", corpus("epub/moby-dick.epub"))) GTEST_SKIP() << "no corpus";
  const CGSize z = size();
  // Hiding with none shown does nothing.
  screen->hideBottomMessage();
  EXPECT_FALSE(screen->bottomMessageView());

  int taps = 0;
  screen->showBottomMessage_buttonTitle_onButton("First"_ns, "OK"_ns, [&] { ++taps; });
  auto first = screen->bottomMessageView();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->superview(), screen->view());
  EXPECT_EQ(first->frame(), CGRectMake(0, z.height - 50, z.width, 50));
  EXPECT_EQ(first->autoresizingMask(), UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
  TestKit::advance(0.35);
  EXPECT_EQ(first->alpha(), 1);
  EXPECT_SNAPSHOT(window, "reader_bottom_message");
  TestKit::advance(4.5);
  EXPECT_TRUE(screen->bottomMessageView());
  TestKit::advance(0.5);
  TestKit::advance(0.4);
  EXPECT_FALSE(screen->bottomMessageView()) << "gone after 5 s";
  EXPECT_FALSE(first->superview());

  // A newer message shows for its own 5 s, in the same place.
  screen->showBottomMessage_buttonTitle_onButton("A"_ns, "OK"_ns, nullptr);
  TestKit::advance(3);
  screen->showBottomMessage_buttonTitle_onButton("B"_ns, "OK"_ns, [&] { ++taps; });
  auto second = screen->bottomMessageView();
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->messageLabel()->text()->isEqualToString("B"_ns));
  TestKit::advance(3);
  EXPECT_TRUE(screen->bottomMessageView()) << "the first message's timer is gone";
  // Its button runs the action.
  second->btnOK()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  EXPECT_EQ(taps, 1);
  TestKit::advance(3);
  EXPECT_FALSE(screen->bottomMessageView());

  // The menus take a message down.
  screen->showBottomMessage_buttonTitle_onButton("C"_ns, "OK"_ns, nullptr);
  TestKit::advance(0.5);
  screen->setShowMenus_animated(true, false);
  TestKit::advance(0.4);
  EXPECT_FALSE(screen->bottomMessageView());
}

TEST_F(ReaderUITest, ABookAskingAnUnknownFontPromptsAndOkDownloadsOnce) {
  const std::string asking =
      made("fonts.epub", "@font-face { font-family: NoSuchFont; src: url(none.ttf); } p { font-family: NoSuchFont; }");
  const std::string plain = made("plain.epub", "p { margin: 0; }");
  auto fonts = app_fonts::FontManager::sharedManager();
  const int downloads = fonts->downloadAllFontsCount();

  ASSERT_TRUE(open("iphone6plus", plain));
  screen->showDownloadFontMessage();
  EXPECT_FALSE(screen->bottomMessageView()) << "every font is there";
  close();

  ASSERT_TRUE(open("iphone6plus", asking));
  screen->showDownloadFontMessage();
  auto message = screen->bottomMessageView();
  ASSERT_TRUE(message);
  auto text = localized("STRING_DO\u200b\u200bWNLOAD_FONT_BOTTOM_MESSAGE");
  ASSERT_GT(text->length(), 0u);
  EXPECT_TRUE(message->messageLabel()->text()->isEqualToString(text));
  message->btnOK()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  EXPECT_EQ(fonts->downloadAllFontsCount(), downloads + 1);
  TestKit::advance(0.4);
  EXPECT_FALSE(screen->bottomMessageView());
  EXPECT_EQ(fonts->downloadAllFontsCount(), downloads + 1);
}

TEST_F(ReaderUITest, GifsAreArmedByTheFirstResumeAndStayStillUnderTheMenus) {
  if (!open("iphone6plus", corpus("epub/moby-dick.epub"))) GTEST_SKIP() << "no corpus";
  auto page = screen->readingView();
  EXPECT_FALSE(screen->canAnimation());
  screen->pauseGifAnimating();
  EXPECT_FALSE(page->canAnimation());
  screen->resumeGifAnimating();
  EXPECT_TRUE(screen->canAnimation());
  EXPECT_FALSE(page->canAnimation()) << "the first resume only arms";
  screen->resumeGifAnimating();
  EXPECT_TRUE(page->canAnimation());

  screen->setShowMenus_animated(true, false);
  screen->pauseGifAnimating();
  screen->startGifAnimating();
  EXPECT_FALSE(page->canAnimation()) << "covered by the menus";
  screen->setShowMenus_animated(false, false);
  screen->startGifAnimating();
  EXPECT_TRUE(page->canAnimation());
}

TEST_F(ReaderUITest, ReadingHelpShowsOnceAndPhonesTurnUprightFirst) {
  if (!open("iphone6plus", corpus("epub/moby-dick.epub"))) GTEST_SKIP() << "no corpus";
  auto user = hub->userSetting();
  user->setHelpReading(false);
  screen->showReadingHelp();
  TestKit::advance(0.5);
  EXPECT_TRUE(HelpManager::isHelpViewInView(screen->view()));
  user->setHelpReading(true);
  close();
  ASSERT_TRUE(open("iphone6plus", corpus("epub/moby-dick.epub")));
  screen->showReadingHelp();
  TestKit::advance(0.5);
  EXPECT_FALSE(HelpManager::isHelpViewInView(screen->view())) << "seen before";
}

TEST_F(ReaderUITest, PullUpCloseTurnsTheBookPicturesAndArms) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    if (!open(profile, corpus("epub/moby-dick.epub"))) GTEST_SKIP() << "no corpus";
    const bool pad = std::string(profile) == "ipad";
    const double k = pad ? 400 : 350, T = pad ? 90 : 70;
    auto anim = screen->bookAnimationView();
    ASSERT_TRUE(anim);
    screen->pageDragBegin();
    for (double d : {-40.0, -80.0, -100.0, -140.0, -200.0}) {
      screen->pageDragMove(d);
      const double y = std::fabs(k * d * 0.8 / (std::fabs(d) + k));
      const int64_t want = std::clamp<int64_t>(static_cast<int64_t>(std::min(100.0, (y - 0.7 * T) / (0.3 * T) * 100)),
                                               0, 100);
      EXPECT_EQ(anim->progress(), want) << d;
      if (y <= T) {
        EXPECT_NEAR(anim->alpha(), 0.6, 1e-6) << d;
      }
    }
    TestKit::advance(0.25);
    ASSERT_TRUE(screen->canCloseBook());
    EXPECT_NEAR(anim->alpha(), 1, 1e-6);
    EXPECT_TRUE(screen->readingBottomPullUpLabel()->text()->isEqualToString(localized("STRING_RELEASE_TO_CLOSE_BOOK")));
    // The armed area's pictures are the gestures test's (reader_pull_up_armed).
    // Short of the threshold again: disarmed, the pull text back.
    screen->pageDragMove(-20);
    EXPECT_FALSE(screen->canCloseBook());
    EXPECT_TRUE(screen->readingBottomPullUpLabel()->text()->isEqualToString(localized("STRING_PULL_UP_TO_CLOSE_BOOK")));
    screen->pageDragEnd(-20);
    TestKit::advance(0.5);
    close();
  }
}

TEST_F(ReaderUITest, MenuSnapshotsOverRealBooks) {
  struct Case {
    const char* profile;
    const char* file;
    const char* golden;
  };
  // The phone's moby-dick picture is the gestures test's.
  const Case cases[] = {{"ipad", "epub/moby-dick.epub", "reader_ui_menus_moby_dick"},
                        {"iphone6plus", "pdf/tracemonkey.pdf", "reader_ui_menus_tracemonkey_fixed"},
                        {"ipad", "pdf/tracemonkey.pdf", "reader_ui_menus_tracemonkey_fixed"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.golden);
    if (!open(c.profile, corpus(c.file))) GTEST_SKIP() << "no corpus";
    if (auto pb = screen->readingDataSource()->pageBreaker()) pb->waitUntilIdle();
    TestKit::runUntilIdle();
    for (int i = 0; i < 3; ++i) {
      screen->readingView()->pageDown_andTime_locked(0, 0, true);
      TestKit::runUntilIdle();
    }
    screen->setShowMenus_animated(true, false);
    TestKit::advance(0.5);
    EXPECT_SNAPSHOT(window, c.golden);
    close();
  }
}

}  // namespace

namespace {

void postRemote(int64_t subtype) {
  NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
      "MediaPlayerRemoveControlEvent"_ns, nullptr,
      NSDictionary::dictionaryWithObject_forKey(NSNumber::numberWithLongLong(subtype), "MediaPlayerRemoveControlEvent"_ns));
}

void postRoute(NSUInteger reason) {
  NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
      AVAudioSessionRouteChangeNotification, nullptr,
      NSDictionary::dictionaryWithObject_forKey(NSNumber::numberWithUnsignedInteger(reason),
                                                AVAudioSessionRouteChangeReasonKey));
}

TEST_F(ReaderUITest, RemoteCommandsAndHeadphonesDriveReadingAloud) {
  if (!open("iphone6plus", corpus("epub/moby-dick.epub"))) GTEST_SKIP() << "no corpus";
  if (auto pb = screen->readingDataSource()->pageBreaker()) pb->waitUntilIdle();
  TestKit::runUntilIdle();
  auto tts = screen->ensureTtsController();
  // A page with text (the first ones are the cover and the title).
  ReadingIndex here = screen->readingView()->curReadingIndex();
  for (int i = 1; i < 5; ++i) here = screen->readingDataSource()->getNextIndexByIndex(here);
  screen->jumpToPage(here);
  TestKit::runUntilIdle();
  tts->speakWithReadingIndex(here);
  ASSERT_TRUE(tts->isSpeaking());
  postRemote(101);
  EXPECT_TRUE(tts->isPaused());
  postRemote(103);
  EXPECT_FALSE(tts->isPaused());
  postRemote(999);
  EXPECT_FALSE(tts->isPaused()) << "other commands do nothing";

  // Next track: the next chapter is shown and read from 0.2 s later.
  const ReadingIndex next = screen->readingDataSource()->getNextChapterByIndex(here);
  ASSERT_EQ(next.type, 2);
  postRemote(104);
  TestKit::advance(0.1);
  EXPECT_EQ(tts->currentReadingIndex().chapterIndex, here.chapterIndex);
  TestKit::advance(0.2);
  EXPECT_EQ(tts->currentReadingIndex().chapterIndex, next.chapterIndex);
  EXPECT_EQ(screen->readingView()->curReadingIndex().chapterIndex, next.chapterIndex);
  postRemote(104);
  TestKit::advance(0.3);
  const ReadingIndex third = tts->currentReadingIndex();
  ASSERT_GT(third.chapterIndex, next.chapterIndex);
  postRemote(105);
  TestKit::advance(0.3);
  EXPECT_EQ(tts->currentReadingIndex().chapterIndex,
            screen->readingDataSource()->getPrveChapterByIndex(third).chapterIndex);
  EXPECT_LT(tts->currentReadingIndex().chapterIndex, third.chapterIndex);

  // Headphones out pause on the next turn of the main queue; back in, reading goes on.
  postRoute(AVAudioSessionRouteChangeReasonOldDeviceUnavailable);
  EXPECT_FALSE(tts->isPaused());
  TestKit::runUntilIdle();
  EXPECT_TRUE(tts->isPaused());
  postRoute(AVAudioSessionRouteChangeReasonCategoryChange);
  EXPECT_TRUE(tts->isPaused());
  postRoute(AVAudioSessionRouteChangeReasonNewDeviceAvailable);
  EXPECT_TRUE(tts->isSpeaking());
  EXPECT_FALSE(tts->isPaused());
}

TEST_F(ReaderUITest, RemoteTracksMoveTheReadAlongToTheNextChapterWithClips) {
  if (!open("iphone6plus", corpus("epub/moby-dick-mo.epub"))) GTEST_SKIP() << "no corpus";
  auto player = screen->mediaOverlayPlayer();
  ASSERT_TRUE(player);
  auto ds = screen->readingDataSource();
  const int64_t from = player->chapterIndex();
  const int64_t next = ds->getChapterForNextMediaOverlay_isNext(from, true);
  if (next < 0) GTEST_SKIP() << "no later chapter with clips";
  postRemote(104);
  TestKit::runUntilIdle();
  EXPECT_EQ(player->chapterIndex(), next);
  const int64_t later = ds->getChapterForNextMediaOverlay_isNext(next, true);
  if (later >= 0) {
    postRemote(104);
    TestKit::runUntilIdle();
    EXPECT_EQ(player->chapterIndex(), later);
    postRemote(105);
    TestKit::runUntilIdle();
    EXPECT_EQ(player->chapterIndex(), next);
  }
  // Nothing before the first chapter with clips: the player stays.
  const int64_t at = player->chapterIndex();
  if (ds->getChapterForNextMediaOverlay_isNext(at, false) < 0) {
    postRemote(105);
    TestKit::runUntilIdle();
    EXPECT_EQ(player->chapterIndex(), at);
  }
  player->stop();
}

TEST_F(ReaderUITest, CloseNightModeTakesTheSwitchAway) {
  if (!open("iphone6plus", corpus("epub/moby-dick.epub"))) GTEST_SKIP() << "no corpus";
  ASSERT_TRUE(nightSwitch());
  NSNotificationCenter::defaultCenter()->postNotificationName_object("kCloseNightModeClicked"_ns, nullptr);
  EXPECT_FALSE(nightSwitch());
}

}  // namespace

namespace {

Ref<UIView> gestureHelp(const Ref<UIView>& view, int32_t type) {
  return view->viewWithTag(kReadingGestureHelpTag + type);
}

TEST_F(ReaderUITest, GestureHelpsComeFromTheSecondBookOnAndGoWithTheirGesture) {
  if (!open("iphone6plus", corpus("epub/moby-dick.epub"))) GTEST_SKIP() << "no corpus";
  ASSERT_TRUE(screen->readingDataSource()->bookSetting()->isReflow());
  // The first book teaches nothing: the catalog closes plainly.
  screen->setShowCatalogList(true);
  TestKit::advance(0.5);
  screen->setShowCatalogList(false);
  TestKit::advance(0.5);
  EXPECT_FALSE(gestureHelp(screen->view(), 0));

  hub->userSetting()->setOpenedOneBook(true);
  screen->setShowCatalogList(true);
  TestKit::advance(0.5);
  screen->setShowCatalogList(false);
  TestKit::advance(0.5);
  ASSERT_TRUE(gestureHelp(screen->view(), 0)) << "the catalog slide is shown after closing it";
  // Doing the slide completes it.
  const double y = size().height / 2;
  TestKit::twoFingerDrag(CGPointMake(150, y), CGPointMake(175, y), 0.2);
  TestKit::advance(1);
  EXPECT_TRUE(HelpManager::gestureHelpSeen(0));
  EXPECT_FALSE(gestureHelp(screen->view(), 0));

  // A brightness change from a panel shows the two-finger brightness help.
  if (screen->catalogController() && screen->showCatalogList()) screen->setShowCatalogList(false);
  TestKit::advance(0.5);
  NSNotificationCenter::defaultCenter()->postNotificationName_object("sorvel_notify_did_change_brightness"_ns, nullptr);
  TestKit::advance(0.7);
  EXPECT_TRUE(gestureHelp(screen->view(), 1));
}

TEST_F(ReaderUITest, BottomMessageOnTheTablet) {
  if (!open("ipad", corpus("epub/moby-dick.epub"))) GTEST_SKIP() << "no corpus";
  screen->showBottomMessage_buttonTitle_onButton("First"_ns, "OK"_ns, nullptr);
  TestKit::advance(0.35);
  EXPECT_EQ(screen->bottomMessageView()->frame(), CGRectMake(0, size().height - 50, size().width, 50));
  EXPECT_SNAPSHOT(window, "reader_bottom_message");
}

}  // namespace
