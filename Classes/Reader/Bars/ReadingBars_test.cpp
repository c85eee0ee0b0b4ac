#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/QVBookWrapper.h"
#include "Classes/Reader/Bars/Header/ReadingAutoTypeBar.h"
#include "Classes/Reader/Bars/Header/ReadingBottomBar.h"
#include "Classes/Reader/Bars/Header/ReadingBottomLightToolBar.h"
#include "Classes/Reader/Bars/Header/ReadingChapterInfoBar.h"
#include "Classes/TestSupport/Header/TestSandbox.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace {

// The reader's answers, set per test, and what it heard.
class Reader : public NSObject, public ReadingBottomBarDataSource, public ReadingBottomBarDelegate {
  NS_CLASS(Reader, NSObject)
 public:
  bool option = true, layout = false, trim = false, trimSelected = false, tts = true, vertical = false;
  NSInteger mode = 0;
  std::vector<std::string> heard;
  std::vector<double> began, slid, selected;

  bool optionEnabled() override { return option; }
  bool pdfLayoutEnabled() override { return layout; }
  NSInteger layoutMode() override { return mode; }
  bool pdfTrimEnabled() override { return trim; }
  bool pdfTrimSelected() override { return trimSelected; }
  bool ttsEnabled() override { return tts; }
  bool isVerticalWritingMode() override { return vertical; }

  void readingBottomBar_didCatalogClicked(const Ref<ReadingBottomBar>&, const Ref<UIButton>&) override {
    heard.push_back("catalog");
  }
  void readingBottomBar_didMoreClicked(const Ref<ReadingBottomBar>&, const Ref<UIButton>&) override {
    heard.push_back("more");
  }
  void readingBottomBar_didPrevChapterClicked(const Ref<ReadingBottomBar>&, const Ref<UIButton>&) override {
    heard.push_back("prev");
  }
  void readingBottomBar_didBeginSlidePercent(const Ref<ReadingBottomBar>&, double p) override { began.push_back(p); }
  void readingBottomBar_didSlideToPercent(const Ref<ReadingBottomBar>&, double p) override { slid.push_back(p); }
  void readingBottomBar_didSelectPercent(const Ref<ReadingBottomBar>&, double p) override { selected.push_back(p); }
};

// Whether two images are drawn alike (bundle images are read anew each time).
bool SameImage(const Ref<UIImage>& a, const Ref<UIImage>& b) {
  if (!a || !b) return a == b;
  auto pa = UIImagePNGRepresentation(a), pb = UIImagePNGRepresentation(b);
  return pa && pb && pa->isEqualToData(pb);
}

// The action names of the row's buttons, left to right.
std::vector<std::string> Row(const Ref<ReadingBottomBar>& bar) {
  std::vector<std::string> names;
  auto buttons = bar->allBtnsView()->subviews();
  for (NSUInteger i = 0; i < buttons->count(); ++i) {
    auto b = as<UIButton>(buttons->objectAtIndex(i));
    auto actions = b->actionsForTarget_forControlEvent(bar, UIControlEventTouchUpInside);
    names.push_back(actions && actions->count() ? as<NSString>(actions->objectAtIndex(0))->utf8() : "?");
  }
  return names;
}

class BarsTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    reader = Reader::new_();
    Start("iphone6plus");
  }
  void TearDown() override {
    bar = nullptr;
    window = nullptr;
    reader = nullptr;
    UITestCase::TearDown();
  }
  void Start(const char* profile) {
    TestKit::useProfile(profile);
    window = TestKit::makeKeyWindow();
    window->setBackgroundColor(UIColor::colorWithWhite_alpha(0.85, 1));
  }
  // A bar along the window's bottom, as the reader places it.
  Ref<ReadingBottomBar> MakeBar() {
    CGRect b = window->bounds();
    CGFloat h = ReadingBottomBar::barHeight();
    bar = std::static_pointer_cast<ReadingBottomBar>(ReadingBottomBar::alloc()->initWithFrame_datasource_delegate(
        CGRectMake(0, b.size.height - h, b.size.width, h), Weak<ReadingBottomBarDataSource>(reader),
        Weak<ReadingBottomBarDelegate>(reader)));
    window->addSubview(bar);
    TestKit::runUntilIdle();
    return bar;
  }
  Ref<UIWindow> window;
  Ref<Reader> reader;
  Ref<ReadingBottomBar> bar;
};

TEST_F(BarsTest, BarHeightByDevice) {
  struct Case {
    const char* profile;
    CGFloat height;
  } cases[] = {{"iphone5", 105}, {"iphone6", 105}, {"iphone6plus", 124}, {"ipad", 135}};
  for (const auto& c : cases) {
    TestKit::useProfile(c.profile);
    EXPECT_EQ(ReadingBottomBar::barHeight(), c.height) << c.profile;
  }
}

TEST_F(BarsTest, RowsPerKindOfBook) {
  const std::string cat = "catalogClicked:", opt = "optionClicked:", lay = "layoutClicked:", light = "lightClicked:",
                    trim = "trimClicked:", tts = "ttsClicked:", more = "moreClicked:";
  struct Case {
    const char* book;
    bool option, layout, trim, tts;
    std::vector<std::string> row;
  } cases[] = {
      {"epub or text", true, false, false, true, {cat, opt, light, tts, more}},
      {"pdf fixed", false, true, true, false, {cat, lay, light, trim, more}},
      {"comic", true, false, false, false, {cat, opt, light, more}},
  };
  for (const auto& c : cases) {
    reader->option = c.option;
    reader->layout = c.layout;
    reader->trim = c.trim;
    reader->tts = c.tts;
    MakeBar();
    EXPECT_EQ(Row(bar), c.row) << c.book;
    EXPECT_EQ(bar->btnTTS()->isHidden(), !c.tts) << c.book;
    EXPECT_EQ(bool(bar->btnLayout()), c.layout) << c.book;
    // Spread edge to edge: 80-point slots on the 6 Plus, 64 high.
    auto buttons = bar->allBtnsView()->subviews();
    auto first = as<UIView>(buttons->firstObject()), last = as<UIView>(buttons->lastObject());
    EXPECT_EQ(first->frame().origin.x, 0) << c.book;
    EXPECT_EQ(CGRectGetMaxX(last->frame()), bar->allBtnsView()->bounds().size.width) << c.book;
    EXPECT_EQ(first->frame().size, CGSizeMake(80, 64));
    bar->removeFromSuperview();
  }
}

TEST_F(BarsTest, FrameAndMasksOnThe6Plus) {
  MakeBar();
  EXPECT_EQ(bar->frame(), CGRectMake(0, 736 - 124, 414, 124));
  EXPECT_EQ(bar->autoresizingMask(), UIViewAutoresizing(2 | 8));
  EXPECT_EQ(bar->allBtnsView()->frame(), CGRectMake(0, 124 - 64 - 5, 414, 64));
  EXPECT_EQ(bar->allBtnsView()->autoresizingMask(), UIViewAutoresizing(1 | 2 | 4 | 8 | 32));
  auto prev = bar->btnPrevChapter(), next = bar->btnNextChapter();
  // Chapter buttons share one width, at most 62, beside a 40-point slider
  // 15 points below the top; the previous one lines up with the catalog icon.
  const CGFloat bw = prev->frame().size.width;
  EXPECT_EQ(next->frame().size.width, bw);
  EXPECT_LE(bw, 62);
  EXPECT_EQ(prev->frame().origin.x, 25);  // round((80 - 30) / 2)
  EXPECT_EQ(prev->frame().origin.y, 19);  // floor(15 + (40 - 32) / 2)
  EXPECT_EQ(prev->frame().size.height, 32);
  EXPECT_EQ(CGRectGetMaxX(next->frame()), 414 - 25);
  EXPECT_EQ(prev->autoresizingMask(), UIViewAutoresizing(4 | 32));
  EXPECT_EQ(next->autoresizingMask(), UIViewAutoresizing(1 | 32));
  const CGFloat x = 25 + bw + 15;
  EXPECT_EQ(bar->slideProgress()->frame(), CGRectMake(x, 15, 414 - 2 * x, 40));
  EXPECT_EQ(bar->slideProgress()->autoresizingMask(), UIViewAutoresizing(2 | 32));
}

TEST_F(BarsTest, LongTitlesAreCutTo62) {
  // The string table of another bundle: titles are the keys, both long.
  test_support::TestFolder root("bars-titles");
  NSBundle::setMainBundlePath(nsstr(root.path().string()));
  MakeBar();
  EXPECT_EQ(bar->btnPrevChapter()->frame().size.width, 62);
  EXPECT_EQ(bar->btnNextChapter()->frame().size.width, 62);
  NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
}

TEST_F(BarsTest, OneAndTwoButtonsSitAtTheEdges) {
  MakeBar();
  auto row = bar->allBtnsView();
  while (row->subviews()->count() > 2) as<UIView>(row->subviews()->objectAtIndex(1))->removeFromSuperview();
  bar->layoutBtns();
  EXPECT_EQ(as<UIView>(row->subviews()->objectAtIndex(0))->frame().origin.x, 0);
  EXPECT_EQ(CGRectGetMaxX(as<UIView>(row->subviews()->objectAtIndex(1))->frame()), 414);
  as<UIView>(row->subviews()->objectAtIndex(1))->removeFromSuperview();
  bar->layoutBtns();
  EXPECT_EQ(as<UIView>(row->subviews()->objectAtIndex(0))->frame(), CGRectMake(0, 0, 80, 64));
}

TEST_F(BarsTest, ReflowSaveBringsTheAutomaticReadingButtonBack) {
  reader->option = false;
  reader->layout = true;
  reader->trim = true;
  reader->tts = false;
  reader->mode = 2;
  MakeBar();
  EXPECT_TRUE(SameImage(bar->btnLayout()->imageForState(UIControlStateNormal),
                        QVResourceObjects::imageForName("v3_yuedu_shuangye_big"_ns)));
  // The book setting switches to reflow and is saved.
  reader->tts = true;
  reader->mode = 1;
  NSNotificationCenter::defaultCenter()->postNotificationName_object("BookSettingChangedNotification"_ns, nullptr);
  auto row = Row(bar);
  ASSERT_EQ(row.size(), 6u);
  EXPECT_EQ(row[4], "ttsClicked:");
  EXPECT_EQ(row[5], "moreClicked:");
  EXPECT_FALSE(bar->btnTTS()->isHidden());
  EXPECT_EQ(CGRectGetMaxX(as<UIView>(bar->allBtnsView()->subviews()->lastObject())->frame()), 414);
  EXPECT_TRUE(SameImage(bar->btnLayout()->imageForState(UIControlStateNormal),
                        QVResourceObjects::imageForName("v3_yuedu_shiyingkuandu_big"_ns)));
  // Saved again unchanged: nothing moves; back to fixed: it goes again.
  NSNotificationCenter::defaultCenter()->postNotificationName_object("BookSettingChangedNotification"_ns, nullptr);
  EXPECT_EQ(Row(bar).size(), 6u);
  reader->tts = false;
  NSNotificationCenter::defaultCenter()->postNotificationName_object("BookSettingChangedNotification"_ns, nullptr);
  EXPECT_EQ(Row(bar).size(), 5u);
  EXPECT_TRUE(bar->btnTTS()->isHidden());
}

TEST_F(BarsTest, VerticalWritingSwapsChaptersAndReportsFromTheRight) {
  reader->vertical = true;
  MakeBar();
  EXPECT_GT(bar->btnPrevChapter()->frame().origin.x, bar->btnNextChapter()->frame().origin.x);
  EXPECT_EQ(bar->btnPrevChapter()->autoresizingMask(), UIViewAutoresizing(1 | 32));
  bar->setPercent(0.25);
  EXPECT_FLOAT_EQ(bar->slideProgress()->value(), 0.75);
  // A thumb dragged to the far left and held there reports 1.0.
  auto s = bar->slideProgress();
  TestKit::Hand hand(window);
  hand.down({TestKit::pointIn(s, CGPointMake(s->bounds().size.width * 0.75, 20))});
  for (CGFloat x : {150.0, 80.0, 20.0, -40.0}) hand.moveTo({TestKit::pointIn(s, CGPointMake(x, 20))});
  TestKit::advance(0.3);
  hand.up();
  TestKit::advance(0.1);
  ASSERT_FALSE(reader->began.empty());
  EXPECT_DOUBLE_EQ(reader->began[0], 0.25);
  ASSERT_FALSE(reader->selected.empty());
  EXPECT_DOUBLE_EQ(reader->selected.back(), 1.0);
}

// A real vertical book: the bar the reader builds for it fills from the
// right, and a thumb at the far left is the book's end.
TEST_F(BarsTest, KusamakuraFillsFromTheRight) {
  const std::string book = std::string(SORVEL_SOURCE_DIR) + "/../shared/corpus/epub/kusamakura-japanese-vertical-writing.epub";
  if (!std::filesystem::exists(book)) GTEST_SKIP() << "the corpus is not here";
  {
    test_support::TestFolder work("bars-kusamakura");
    ASSERT_TRUE(DocKernelAdapter::initialize(nsstr(work.path().string())));
    auto wrapper = DocKernelAdapter::openBook_withPassword_andWorkingDir(
        nsstr(book), nullptr, nsstr(work.path().string()));
    ASSERT_TRUE(wrapper);
    ASSERT_TRUE(wrapper->prepareParseContent());
    reader->vertical = wrapper->getWritingMode() == 1;
    DocKernelAdapter::closeBook(wrapper);
    EXPECT_TRUE(DocKernelAdapter::destroy());
  }
  ASSERT_TRUE(reader->vertical);

  MakeBar();
  EXPECT_GT(bar->btnPrevChapter()->frame().origin.x, bar->slideProgress()->frame().origin.x);
  bar->setPercent(0);
  EXPECT_FLOAT_EQ(bar->slideProgress()->value(), 1);  // the start is at the right
  bar->sliderTouchDown(nullptr);
  bar->slideProgress()->setValue(0);
  bar->sliderAction(bar->slideProgress());
  TestKit::runUntilIdle();
  bar->sliderTouchUp(nullptr);
  ASSERT_EQ(reader->selected.size(), 1u);
  EXPECT_DOUBLE_EQ(reader->selected[0], 1.0);
}

TEST_F(BarsTest, GuideUpdatesSmallLateLargeAtOnceOldDropped) {
  MakeBar();
  bar->setPercent(0.5);
  bar->sliderTouchDown(nullptr);
  ASSERT_EQ(reader->began, std::vector<double>{0.5});
  auto s = bar->slideProgress();
  // A small move: reported 0.15 s late.
  s->setValue(0.53f);
  bar->sliderAction(s);
  TestKit::advance(0.1);
  EXPECT_TRUE(reader->slid.empty());
  TestKit::advance(0.06);
  ASSERT_EQ(reader->slid.size(), 1u);
  EXPECT_NEAR(reader->slid[0], 0.53, 1e-6);
  // A small move, then a jump: the jump comes at once and the late small
  // one, older, is dropped.
  s->setValue(0.55f);
  bar->sliderAction(s);
  TestKit::advance(0.01);
  s->setValue(0.9f);
  bar->sliderAction(s);
  TestKit::runUntilIdle();
  ASSERT_EQ(reader->slid.size(), 2u);
  EXPECT_NEAR(reader->slid[1], 0.9, 1e-6);
  TestKit::advance(0.3);
  EXPECT_EQ(reader->slid.size(), 2u);
  // Released elsewhere: the last reported value is what counts.
  s->setValue(0.95f);
  bar->sliderTouchUp(s);
  ASSERT_EQ(reader->selected.size(), 1u);
  EXPECT_NEAR(reader->selected[0], 0.9, 1e-6);
  // After the drag moves are ignored.
  bar->sliderAction(s);
  TestKit::advance(0.3);
  EXPECT_EQ(reader->slid.size(), 2u);
}

TEST_F(BarsTest, ParsingDisablesTheSliderAndTapsReachTheReader) {
  MakeBar();
  bar->setIsParsing(true);
  EXPECT_FALSE(bar->slideProgress()->isEnabled());
  bar->setIsParsing(false);
  EXPECT_TRUE(bar->slideProgress()->isEnabled());
  TestKit::tap(as<UIView>(bar->allBtnsView()->subviews()->firstObject()));
  TestKit::tap(as<UIView>(bar->allBtnsView()->subviews()->lastObject()));
  TestKit::tap(bar->btnPrevChapter());
  TestKit::advance(0.5);
  EXPECT_EQ(reader->heard, (std::vector<std::string>{"catalog", "more", "prev"}));
}

// ------------------------------------------------------------ chapter bar

class Chapters : public NSObject, public ReadingChapterInfoBarDatasource, public ReadingChapterInfoBarDelegate {
  NS_CLASS(Chapters, NSObject)
 public:
  std::vector<bool> switched;
  Ref<NSString> getChapterNameByIndex(const ReadingIndex& index) override {
    return NSString::stringWithFormat("Chapter %ld", static_cast<NSInteger>(index.chapterIndex));
  }
  Ref<NSString> getPageNumberStringByIndex_isNumber(const ReadingIndex& index, bool* isNumber) override {
    *isNumber = index.chapterIndex != 3;
    return *isNumber ? NSString::stringWithFormat("%ld", static_cast<NSInteger>(index.pageNum)) : "Loading"_ns;
  }
  void readingChapterInfoBar_didSwitch(const Ref<ReadingChapterInfoBar>&, bool toPrev) override {
    switched.push_back(toPrev);
  }
};

TEST_F(BarsTest, ChapterBarLayoutFontsAndSwitch) {
  auto chapters = Chapters::new_();
  auto info = std::static_pointer_cast<ReadingChapterInfoBar>(ReadingChapterInfoBar::alloc()->initWithFrame_datasource_delegate(
      CGRectMake(20, 500, 300, 60), Weak<ReadingChapterInfoBarDatasource>(chapters),
      Weak<ReadingChapterInfoBarDelegate>(chapters)));
  window->addSubview(info);
  // f = 16 on the 6 Plus; the title's box is f + 2 high, or the font's line.
  const CGFloat ht = std::max(18.0, std::ceil(QVResourceObjects::createFontNamedFzlthWithSize(16)->lineHeight()));
  const CGFloat m = std::floor((60 - (ht + 16 + 3)) / 2);
  EXPECT_EQ(info->labelTitle()->frame(), CGRectMake(m, m, std::floor(300 - 60 - 1 - 2 * m), ht));
  EXPECT_EQ(info->labelPageNumber()->frame(), CGRectMake(m, 60 - m - 16, std::floor(300 - 60 - 1 - 2 * m), 16));
  EXPECT_EQ(info->lineView()->frame(), CGRectMake(239, 0, 1, 60));
  EXPECT_EQ(info->btnSwitch()->frame(), CGRectMake(240, 0, 60, 60));

  ReadingIndex index;
  index.chapterIndex = 2;
  index.pageNum = 17;
  info->updateChapterInfoByIndex(index);
  EXPECT_EQ(info->labelTitle()->text()->utf8(), "Chapter 2");
  EXPECT_EQ(info->labelPageNumber()->text()->utf8(), "17");
  EXPECT_EQ(info->labelPageNumber()->font()->fontName()->utf8(),
            QVResourceObjects::createFontNamedHelveticaNeueLightWithSize(14)->fontName()->utf8());
  EXPECT_EQ(info->labelPageNumber()->font()->pointSize(), 14);
  index.chapterIndex = 3;
  info->updateChapterInfoByIndex(index);
  EXPECT_EQ(info->labelPageNumber()->font()->fontName()->utf8(),
            QVResourceObjects::createFontNamedFzlthWithSize(14)->fontName()->utf8());

  EXPECT_TRUE(info->toPrev());
  auto leftImage = info->btnSwitch()->imageForState(UIControlStateNormal);
  TestKit::tap(info->btnSwitch());
  EXPECT_FALSE(info->toPrev());
  EXPECT_TRUE(SameImage(info->btnSwitch()->imageForState(UIControlStateNormal),
                        QVResourceObjects::imageForName("v3_yuedu_tiaozhuanright"_ns)));
  TestKit::tap(info->btnSwitch());
  TestKit::advance(0.5);
  EXPECT_EQ(chapters->switched, (std::vector<bool>{true, false}));
  EXPECT_TRUE(info->toPrev());
  EXPECT_TRUE(SameImage(info->btnSwitch()->imageForState(UIControlStateNormal), leftImage));
  EXPECT_TRUE(SameImage(leftImage, QVResourceObjects::imageForName("v3_yuedu_tiaozhuanleft"_ns)));
  info->setSwitchHidden(true);
  EXPECT_TRUE(info->btnSwitch()->isHidden() && info->lineView()->isHidden());
}

// ---------------------------------------------------------- brightness

class LightTest : public BarsTest {
 protected:
  void SetUp() override {
    BarsTest::SetUp();
    sandbox_.emplace("bars-light");
    AccountManager::resetSharedManager();
    settings = AccountManager::sharedManager()->userSetting();
  }
  void TearDown() override {
    settings = nullptr;
    AccountManager::resetSharedManager();
    sandbox_.reset();
    BarsTest::TearDown();
  }
  Ref<ReadingBottomLightToolBar> Open() {
    auto panel = std::static_pointer_cast<ReadingBottomLightToolBar>(ReadingBottomLightToolBar::alloc()->init());
    panel->view()->setFrame(CGRectMake(0, 500, 10, 10));
    panel->viewDidLoad();
    window->addSubview(panel->view());
    TestKit::advance(0.5);
    return panel;
  }
  Ref<UserSettings> settings;
  std::optional<test_support::TestSandbox> sandbox_;
};

TEST_F(LightTest, FarLeftDarkensToTheThemesCeiling) {
  auto panel = Open();
  EXPECT_EQ(panel->view()->frame(), CGRectMake(0, 500, 414, 76));
  EXPECT_EQ(panel->slideLight()->frame(), CGRectMake(20, 22, 374, 32));
  int posted = 0;
  auto token = NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
      kDidChangeBrightnessNotification, nullptr, nullptr, [&](const Ref<NSNotification>&) { ++posted; });
  for (bool night : {true, false}) {
    settings->setReadingTheme(night ? 1 : 3);
    panel->slideLight()->setValue(0);
    panel->onSlideLightChanged(panel->slideLight());
    EXPECT_NEAR(settings->getCurBrightLevel(), night ? 0.6 : 0.8, 1e-6) << night;
  }
  EXPECT_EQ(posted, 2);
  NSNotificationCenter::defaultCenter()->removeObserver(token);
}

TEST_F(LightTest, FollowsTheNightSwitchAndOtherChanges) {
  settings->setReadingTheme(1);
  settings->setCurBrightLevel(0.3);  // half of 0.6
  settings->setReadingTheme(3);
  settings->setCurBrightLevel(0.2);  // a quarter of 0.8
  auto panel = Open();
  EXPECT_NEAR(panel->slideLight()->value(), 0.75, 1e-6);
  // The night switch changes the theme, then posts its tap.
  settings->setReadingTheme(1);
  NSNotificationCenter::defaultCenter()->postNotificationName_object(kSwitchNightModeClickedNotification,
                                                                     "nightmode"_ns);
  TestKit::advance(0.5);
  EXPECT_NEAR(panel->slideLight()->value(), 0.5, 1e-6);
  // The reader's gesture stores a level and posts.
  settings->setCurBrightLevel(0.6);
  NSNotificationCenter::defaultCenter()->postNotificationName_object(kDidChangeBrightnessNotification, nullptr);
  TestKit::advance(0.5);
  EXPECT_NEAR(panel->slideLight()->value(), 0, 1e-6);
}

// ------------------------------------------------------ automatic reading

class Auto : public NSObject,
             public ReadingAutoTypeBarDelegate,
             public ReadingAutoPageSettingBarDataSource,
             public ReadingAutoPageSettingBarDelegate {
  NS_CLASS(Auto, NSObject)
 public:
  bool overlay = false, pageOverlay = false, speech = false;
  NSInteger speed = 5;
  std::vector<std::string> heard;
  std::vector<NSInteger> speeds;
  bool supportMediaOverlayForReadingAutoTypeBar(const Ref<ReadingAutoTypeBar>&) override { return overlay; }
  bool currentPageHasMediaOverlayForReadingAutoTypeBar(const Ref<ReadingAutoTypeBar>&) override { return pageOverlay; }
  bool supportTtsForReadingAutoTypeBar(const Ref<ReadingAutoTypeBar>&) override { return speech; }
  void readingAutoTypeBarDidSelectTTS(const Ref<ReadingAutoTypeBar>&) override { heard.push_back("tts"); }
  void readingAutoTypeBarDidSelectAutoPage(const Ref<ReadingAutoTypeBar>&) override { heard.push_back("page"); }
  NSInteger readingAutoPageSettingBarCurrentSpeed(const Ref<ReadingAutoPageSettingBar>&) override { return speed; }
  NSInteger readingAutoPageSettingBarMinSpeed(const Ref<ReadingAutoPageSettingBar>&) override { return 1; }
  NSInteger readingAutoPageSettingBarMaxSpeed(const Ref<ReadingAutoPageSettingBar>&) override { return 10; }
  void readingAutoPageSettingBar_newSpeed(const Ref<ReadingAutoPageSettingBar>&, NSInteger s) override {
    speeds.push_back(s);
  }
  void readingAutoPageSettingBarDidCloseClicked(const Ref<ReadingAutoPageSettingBar>&) override {
    heard.push_back("stop");
  }
};

Ref<NSString> Text(const char* key) {
  return NSBundle::mainBundle()->localizedStringForKey_value_table(NSString::fromUTF8(key), ""_ns, nullptr);
}

TEST_F(BarsTest, AutoTypeTitlesAndEnablings) {
  auto a = Auto::new_();
  struct Case {
    bool overlay, pageOverlay, speech;
    const char* title;
    bool enabled;
  } cases[] = {
      {true, false, true, "STRING_AUTO_READING_TYPE_TURE_READER", false},  // no narration on this page
      {true, true, false, "STRING_AUTO_READING_TYPE_TURE_READER", true},
      {false, true, false, "STRING_AUTO_READING_TYPE_TTS", false},  // speech cannot read it
      {false, false, true, "STRING_AUTO_READING_TYPE_TTS", true},
  };
  for (const auto& c : cases) {
    a->overlay = c.overlay;
    a->pageOverlay = c.pageOverlay;
    a->speech = c.speech;
    auto panel = std::static_pointer_cast<ReadingAutoTypeBar>(ReadingAutoTypeBar::alloc()->init());
    panel->setDelegate(Weak<ReadingAutoTypeBarDelegate>(a));
    panel->view();
    EXPECT_EQ(panel->ttsButton()->titleForState(UIControlStateNormal)->utf8(), Text(c.title)->utf8());
    EXPECT_EQ(panel->ttsButton()->isEnabled(), c.enabled);
    EXPECT_TRUE(panel->autoPageButton()->isEnabled());
  }
  // 6 Plus: m = 20, f = 16, the panel 414 x (80 + 20 + 44).
  auto panel = std::static_pointer_cast<ReadingAutoTypeBar>(ReadingAutoTypeBar::alloc()->init());
  panel->setDelegate(Weak<ReadingAutoTypeBarDelegate>(a));
  panel->view()->setFrame(CGRectMake(0, 736 - 144, 10, 10));
  panel->viewDidLoad();
  EXPECT_EQ(panel->view()->frame(), CGRectMake(0, 736 - 144, 414, 144));
  EXPECT_EQ(panel->titleLabel()->frame(), CGRectMake(20, 25, 374, 20));
  EXPECT_EQ(panel->ttsButton()->frame(), CGRectMake(20, 70, 177, 44));
  EXPECT_EQ(panel->autoPageButton()->frame(), CGRectMake(217, 70, 177, 44));
  window->addSubview(panel->view());
  TestKit::tap(panel->ttsButton());
  TestKit::tap(panel->autoPageButton());
  TestKit::advance(0.5);
  EXPECT_EQ(a->heard, (std::vector<std::string>{"tts", "page"}));
}

TEST_F(BarsTest, SpeedBoundsAndSteps) {
  auto a = Auto::new_();
  auto open = [&](NSInteger speed) {
    a->speed = speed;
    auto panel = std::static_pointer_cast<ReadingAutoPageSettingBar>(ReadingAutoPageSettingBar::alloc()->init());
    panel->setDataSource(Weak<ReadingAutoPageSettingBarDataSource>(a));
    panel->setDelegate(Weak<ReadingAutoPageSettingBarDelegate>(a));
    panel->view();
    return panel;
  };
  struct Case {
    NSInteger speed;
    bool up, down;
  } cases[] = {{10, false, true}, {1, true, false}, {5, true, true}, {14, false, true}, {0, true, false}};
  for (const auto& c : cases) {
    auto panel = open(c.speed);
    EXPECT_EQ(panel->labelCurrentSpeed()->text()->utf8(),
              NSString::stringWithFormat(Text("STRING_AUTOPAGE_CURRENT_SPEED"), c.speed)->utf8());
    EXPECT_EQ(panel->btnUp()->isEnabled(), c.up) << c.speed;
    EXPECT_EQ(panel->btnDown()->isEnabled(), c.down) << c.speed;
  }
  // At the top a tap on faster changes nothing.
  a->speeds.clear();
  auto top = open(10);
  top->onUpClicked(nullptr);
  EXPECT_EQ(top->curSpeed(), 10);
  EXPECT_TRUE(a->speeds.empty());
  // Outside the range it comes back one step at a time.
  auto high = open(12);
  high->onDownClicked(nullptr);
  high->onDownClicked(nullptr);
  EXPECT_EQ(a->speeds, (std::vector<NSInteger>{11, 10}));
  EXPECT_FALSE(high->btnUp()->isEnabled());
  high->onCancelClicked(nullptr);
  EXPECT_EQ(a->heard, std::vector<std::string>{"stop"});
  // Layout on the 6 Plus: 414 x (50 + 40 + 20 + 88).
  auto panel = open(5);
  EXPECT_EQ(panel->view()->frame().size, CGSizeMake(414, 198));
  EXPECT_EQ(panel->btnDown()->frame(), CGRectMake(0, 0, 177, 44));
  EXPECT_EQ(panel->btnUp()->frame(), CGRectMake(374 - 177, 0, 177, 44));
  EXPECT_EQ(panel->btnStop()->frame(), CGRectMake(0, 64, 374, 44));
}

// Each bar as a user sees it, on the 6 Plus and the iPad, over a grey page.
TEST_F(LightTest, Pictures) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    Start(profile);
    CGRect wb = window->bounds();
    struct Row {
      const char* name;
      bool option, layout, trim, tts;
    } rows[] = {{"reading_bottom_bar_epub", true, false, false, true},
                {"reading_bottom_bar_pdf_fixed", false, true, true, false},
                {"reading_bottom_bar_comic", true, false, false, false}};
    for (const auto& r : rows) {
      reader->option = r.option;
      reader->layout = r.layout;
      reader->trim = r.trim;
      reader->trimSelected = r.trim;
      reader->tts = r.tts;
      reader->mode = 1;
      MakeBar();
      bar->setPercent(0.3);
      TestKit::advance(0.5);
      EXPECT_SNAPSHOT(bar, r.name) << profile;
      bar->removeFromSuperview();
    }

    auto chapters = Chapters::new_();
    CGFloat w = wb.size.width > 600 ? 360 : 300;
    auto info = std::static_pointer_cast<ReadingChapterInfoBar>(
        ReadingChapterInfoBar::alloc()->initWithFrame_datasource_delegate(
            CGRectMake(0, 0, w, 60), Weak<ReadingChapterInfoBarDatasource>(chapters),
            Weak<ReadingChapterInfoBarDelegate>(chapters)));
    ReadingIndex index;
    index.chapterIndex = 12;
    index.pageNum = 214;
    info->updateChapterInfoByIndex(index);
    window->addSubview(info);
    TestKit::advance(0.5);
    EXPECT_SNAPSHOT(info, "reading_chapter_bar") << profile;
    info->removeFromSuperview();

    settings->setReadingTheme(3);
    settings->setCurBrightLevel(0.4);
    auto light = Open();
    EXPECT_SNAPSHOT(light->view(), "reading_brightness_bar") << profile;
    light->view()->removeFromSuperview();

    auto a = Auto::new_();
    a->speech = true;
    auto type = std::static_pointer_cast<ReadingAutoTypeBar>(ReadingAutoTypeBar::alloc()->init());
    type->setDelegate(Weak<ReadingAutoTypeBarDelegate>(a));
    window->addSubview(type->view());
    TestKit::advance(0.5);
    EXPECT_SNAPSHOT(type->view(), "reading_auto_type_bar") << profile;
    type->view()->removeFromSuperview();

    auto speed = std::static_pointer_cast<ReadingAutoPageSettingBar>(ReadingAutoPageSettingBar::alloc()->init());
    speed->setDataSource(Weak<ReadingAutoPageSettingBarDataSource>(a));
    speed->setDelegate(Weak<ReadingAutoPageSettingBarDelegate>(a));
    a->speed = 10;
    window->addSubview(speed->view());
    TestKit::advance(0.5);
    EXPECT_SNAPSHOT(speed->view(), "reading_auto_speed_bar") << profile;
    speed->view()->removeFromSuperview();
  }
}

}  // namespace
