// The reader's top bar, "more" panel and page-layout panel on the virtual
// clock: which buttons and rows they build, what taps reach, what they
// record, and how they look on a 6 Plus and an iPad.
#include <gtest/gtest.h>

#include "Classes/Reader/Bars/Header/ReadingBottomMoreToolBar.h"
#include "Classes/Reader/Bars/Header/ReadingViewTopView.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Media/Header/Analytics.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace {

class Reader : public NSObject,
               public ReadingBottomMoreToolBarDelegate,
               public ReadingBottomMoreToolBarDataSource,
               public ReadingBottomViewModelToolBarDelegate,
               public ReadingBottomViewModelToolBarDataSource {
  NS_CLASS(Reader, NSObject)
 public:
  bool autoPay = false, autoPayOn = false, pronounce = false, markedRight = false, markedLeft = false;
  int64_t mode = 0;
  std::vector<std::string> heard;
  bool autoPayStatus = false;
  int64_t modeAtTap = -1;
  Weak<ReadingBottomViewModelToolBar> layoutBar;

  bool hasBookmarkedLeftPage(bool left) override { return left ? markedLeft : markedRight; }
  bool pronounceEnabled() override { return pronounce; }
  bool autoPayEnabled() override { return autoPay; }
  bool isAutoPay() override { return autoPayOn; }
  void readingBottomMoreToolBar_autoPayStatus(const Ref<ReadingBottomMoreToolBar>&, bool on) override {
    heard.push_back("autoPay");
    autoPayStatus = on;
  }
  void didPronounceClicked(const Ref<ReadingBottomMoreToolBar>&) override { heard.push_back("pron"); }
  void didBookmarkClickedIsLeft_Toolbar(bool left, const Ref<ReadingBottomMoreToolBar>&) override {
    heard.push_back(left ? "bookmark left" : "bookmark");
  }
  void didShareClicked(const Ref<ReadingBottomMoreToolBar>&) override { heard.push_back("share"); }
  void didSettingClicked(const Ref<ReadingBottomMoreToolBar>&) override { heard.push_back("settings"); }
  int64_t layoutMode() override { return mode; }
  void didLayoutModeClicked_newMode(const Ref<ReadingBottomViewModelToolBar>& bar, int64_t m) override {
    heard.push_back("layout " + std::to_string(m));
    modeAtTap = bar->twoPagesButton()->isSelected() ? 2 : bar->fitWidthButton()->isSelected() ? 1 : 0;
  }
};

std::vector<std::string> labels() {
  std::vector<std::string> out;
  for (auto& e : Analytics::eventsNamed("V3_READING_TOOLBAR_BUTTON_CLICKED"_ns)) out.push_back(e.label ? e.label->utf8() : "");
  return out;
}

class TopAndMoreBarsTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    Analytics::reset();
    reader = Reader::new_();
    use("iphone6plus");
  }
  void TearDown() override {
    window = nullptr;
    reader = nullptr;
    UITestCase::TearDown();
  }
  void use(const char* profile) {
    TestKit::useProfile(profile);
    window = TestKit::makeKeyWindow();
    window->setBackgroundColor(UIColor::colorWithWhite_alpha(0.85, 1));
  }
  Ref<ReadingViewTopView> top(bool buy, bool comment, bool download) {
    auto bar = ReadingViewTopView::createReadingViewTopView();
    window->addSubview(bar);
    bar->needBuyBtn = buy;
    bar->needCommentBtn = comment;
    bar->needDownLoadBtn = download;
    bar->setupSubViews();
    return bar;
  }
  Ref<ReadingBottomMoreToolBar> more() {
    auto bar = std::static_pointer_cast<ReadingBottomMoreToolBar>(ReadingBottomMoreToolBar::alloc()->init());
    bar->setDelegate(std::static_pointer_cast<ReadingBottomMoreToolBarDelegate>(reader));
    bar->setDatasource(std::static_pointer_cast<ReadingBottomMoreToolBarDataSource>(reader));
    window->addSubview(bar->view());
    return bar;
  }
  Ref<ReadingBottomViewModelToolBar> layout() {
    auto bar = std::static_pointer_cast<ReadingBottomViewModelToolBar>(ReadingBottomViewModelToolBar::alloc()->init());
    bar->setDelegate(std::static_pointer_cast<ReadingBottomViewModelToolBarDelegate>(reader));
    bar->setDatasource(std::static_pointer_cast<ReadingBottomViewModelToolBarDataSource>(reader));
    window->addSubview(bar->view());
    return bar;
  }
  Ref<UIWindow> window;
  Ref<Reader> reader;
};

// Right-to-left order of the bar's buttons after back, by their images.
std::vector<std::string> fromTheRight(const Ref<ReadingViewTopView>& bar) {
  std::vector<std::pair<double, std::string>> found;
  auto subs = bar->subviews();
  for (NSUInteger i = 0; i < subs->count(); ++i) {
    auto b = subs->objectAtIndexAs<UIButton>(i);
    if (!b || b == bar->backToShelfButton()) continue;
    auto actions = b->actionsForTarget_forControlEvent(bar, UIControlEventTouchUpInside);
    found.push_back({-b->frame().origin.x, actions && actions->count() ? as<NSString>(actions->objectAtIndex(0))->utf8() : "?"});
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> out;
  for (auto& f : found) out.push_back(f.second);
  return out;
}

TEST_F(TopAndMoreBarsTest, TopBarButtonsByBook) {
  struct Case {
    const char* name;
    bool buy, comment, download;
    std::vector<std::string> right;
  };
  for (const auto& c : {Case{"side-loaded book", false, false, false, {"onSearchButtonClick:"}},
                        Case{"serial", false, true, true,
                             {"onSearchButtonClick:", "onDownloadChaptersButtonClick:", "onCommentButtonClick:"}},
                        Case{"sample", true, true, false,
                             {"onSearchButtonClick:", "onBuyButtonClick:", "onCommentButtonClick:"}}}) {
    SCOPED_TRACE(c.name);
    auto bar = top(c.buy, c.comment, c.download);
    ASSERT_TRUE(bar->backToShelfButton());
    EXPECT_EQ(fromTheRight(bar), c.right);
    // 6 Plus: 88-pt bar, 64-pt buttons flush with the edges, side by side.
    EXPECT_EQ(bar->frame().size.height, 88);
    EXPECT_EQ(bar->backToShelfButton()->frame().origin.x, 0);
    EXPECT_EQ(bar->searchButton()->frame().origin.x, bar->frame().size.width - 64);
    EXPECT_EQ(bar->searchButton()->frame().origin.y, 22);
    EXPECT_EQ(bar->commentNumLabel() != nullptr, c.comment);
    bar->removeFromSuperview();
  }
}

TEST_F(TopAndMoreBarsTest, TopBarTapsRunTheirBlocksOnly) {
  auto bar = top(true, true, true);
  std::vector<std::string> ran;
  bar->searchButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);  // no block: nothing
  bar->topViewBackBtnBlock = [&] { ran.push_back("back"); };
  bar->topViewSearchBtnBlock = [&] { ran.push_back("search"); };
  bar->topViewCommentBtnBlock = [&] { ran.push_back("comment"); };
  bar->backToShelfButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  bar->searchButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  bar->commentButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  bar->buyButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);  // no block
  EXPECT_EQ(ran, (std::vector<std::string>{"back", "search", "comment"}));
  EXPECT_EQ(bar->commentNumLabel()->text()->utf8(), "0");
  bar->commentNum("12"_ns);
  EXPECT_EQ(bar->commentNumLabel()->text()->utf8(), "12");
}

TEST_F(TopAndMoreBarsTest, MorePanelRows) {
  struct Case {
    const char* name;
    bool autoPay, pronounce;
    std::vector<Ref<UIButton>> (*rows)(const Ref<ReadingBottomMoreToolBar>&);
    size_t count;
  };
  auto three = [](const Ref<ReadingBottomMoreToolBar>& b) {
    return std::vector<Ref<UIButton>>{b->bookmarkButton(), b->shareButton(), b->settingButton()};
  };
  auto five = [](const Ref<ReadingBottomMoreToolBar>& b) {
    return std::vector<Ref<UIButton>>{nullptr, b->bookmarkButton(), b->pronounceButton(), b->shareButton(),
                                      b->settingButton()};
  };
  for (const auto& c : {Case{"ordinary book", false, false, three, 3}, Case{"serial with read-aloud", true, true, five, 5}}) {
    SCOPED_TRACE(c.name);
    reader->autoPay = c.autoPay;
    reader->pronounce = c.pronounce;
    auto bar = more();
    ASSERT_EQ(bar->rows().size(), c.count);
    EXPECT_EQ(bar->view()->frame().size.height, 67 * c.count) << "67-pt rows on a 6 Plus";
    EXPECT_EQ(bar->view()->frame().size.width, window->bounds().size.width);
    auto want = c.rows(bar);
    for (size_t i = 0; i < want.size(); ++i) {
      if (want[i]) {
        EXPECT_EQ(bar->rows()[i], want[i]) << i;
      }
      EXPECT_EQ(bar->rows()[i]->frame().origin.y, 67 * i);
    }
    if (c.autoPay) {
      EXPECT_EQ(bar->rows()[0], bar->autoPayViews());
    }
    bar->view()->removeFromSuperview();
  }
}

TEST_F(TopAndMoreBarsTest, MorePanelTapsAndAutoPay) {
  reader->autoPay = true;
  reader->autoPayOn = true;
  reader->pronounce = true;
  reader->markedRight = true;  // a spread: the right page's mark counts
  auto bar = more();
  EXPECT_TRUE(bar->bookmarkButton()->isSelected());
  EXPECT_TRUE(bar->autoPayBtn()->isSelected());
  EXPECT_FALSE(bar->autoPayBtn()->isEnabled());
  EXPECT_TRUE(bar->autoPaySwitch()->isOn());
  bar->autoPaySwitch()->setOn(false);
  bar->autoPaySwitch()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  EXPECT_FALSE(bar->autoPayBtn()->isSelected()) << "the row follows the switch at once";
  EXPECT_FALSE(reader->autoPayStatus);
  for (auto& b : {bar->pronounceButton(), bar->bookmarkButton(), bar->shareButton(), bar->settingButton()})
    b->sendActionsForControlEvents(UIControlEventTouchUpInside);
  EXPECT_EQ(reader->heard, (std::vector<std::string>{"autoPay", "pron", "bookmark", "share", "settings"}));
  EXPECT_EQ(labels(), (std::vector<std::string>{"Pron", "Bookmark", "Share", "Settings"}));

  reader->markedRight = false;
  reader->markedLeft = true;
  auto other = more();
  EXPECT_FALSE(other->bookmarkButton()->isSelected()) << "only the right page's mark shows";
}

TEST_F(TopAndMoreBarsTest, PageLayoutPanel) {
  reader->mode = 1;
  auto bar = layout();
  EXPECT_FALSE(bar->fitPageButton()->isSelected());
  EXPECT_TRUE(bar->fitWidthButton()->isSelected());
  EXPECT_EQ(bar->view()->frame().size.height, 3 * 67);
  EXPECT_EQ(bar->twoPagesButton()->frame().origin.x, 20);
  EXPECT_EQ(bar->twoPagesButton()->frame().size.width, bar->view()->frame().size.width - 40);
  bar->twoPagesButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  EXPECT_EQ(reader->modeAtTap, 2) << "selected before the reader hears of it";
  bar->fitPageButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  EXPECT_EQ(reader->heard, (std::vector<std::string>{"layout 2", "layout 0"}));
  EXPECT_EQ(labels(), (std::vector<std::string>{"PDF-TwoPage", "PDF-FitPage"}));
  bar->updateLayoutButtonsStatus(7);
  EXPECT_FALSE(bar->fitPageButton()->isSelected() || bar->fitWidthButton()->isSelected() ||
               bar->twoPagesButton()->isSelected());
}

TEST_F(TopAndMoreBarsTest, Snapshots) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    use(profile);
    auto t = top(false, true, true);
    t->commentNum("8"_ns);
    TestKit::runUntilIdle();
    EXPECT_SNAPSHOT(t, "reading_top_bar_serial");
    t->removeFromSuperview();
    reader->autoPay = reader->autoPayOn = reader->pronounce = true;
    auto m = more();
    TestKit::runUntilIdle();
    EXPECT_SNAPSHOT(m->view(), "reading_more_bar_serial");
    m->view()->removeFromSuperview();
    reader->mode = 2;
    auto l = layout();
    TestKit::runUntilIdle();
    EXPECT_SNAPSHOT(l->view(), "reading_layout_bar");
    l->view()->removeFromSuperview();
  }
}

}  // namespace
