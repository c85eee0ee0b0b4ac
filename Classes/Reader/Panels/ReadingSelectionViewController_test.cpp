// The selection menu on the virtual clock: the buttons of a selection and
// of a digest, the definition area opening by itself, highlight turning the
// menu into a digest's, the colour stack, paging of a wide row, and what
// reaches the delegate.
#include "Classes/Reader/Panels/Header/ReadingSelectionViewController.h"

#include <cmath>

#include "Classes/BaseModule/Header/QVPopoverStyle.h"
#include "Classes/Reader/Panels/ReaderPanels_test.h"

namespace {

using panels_test::PanelTest;

constexpr char kCallMe[] = "Call me Ishmael";
// Titles as the device's language shows them.
std::string T(const char* key) { return NSLocalizedString(nsstr(key), ""_ns)->utf8(); }

constexpr char kMeaning[] = "the narrator of the book; an outcast";

class MenuListener : public ReadingSelectionViewControllerDelegate, public ReadingSelectionViewControllerDatasource {
 public:
  // Data source answers.
  bool exists = false;
  bool correction = false;
  bool autoDict = true;
  // What arrived.
  std::vector<std::string> calls;
  int64_t colorIndex = -1;
  bool expanded = false;
  Ref<QVViewController> host;
  Weak<ReadingSelectionViewController> menu;

  bool existDigest(const Ref<DigestModel>&) override { return exists; }
  bool enableCorrection() override { return correction; }
  bool autoShowDict() override { return autoDict; }
  int64_t digestColorIndex(const Ref<DigestModel>&) override { return -1; }

  // Resizes the popover the way the reading screen does.
  void resize(const Animations& animations) {
    auto m = menu.lock();
    if (host && m && host->popController() == m)
      host->changePopControllerSize_maxSize_animations(m->needSize(), m->maxSize(), animations);
    else if (animations)
      animations();
  }
  void selectionDigestColorChanged_digestModel(int64_t index, const Ref<DigestModel>& digest) override {
    calls.push_back("color");
    colorIndex = index;
    digest->setLineColor(DigestModel::digestLineColorForIndex(index));
  }
  void readingSelectionViewController_addDigest_animations(const Ref<ReadingSelectionViewController>&,
                                                           const Ref<DigestModel>&, Animations a) override {
    calls.push_back("add");
    exists = true;
    resize(a);
  }
  void selectionNote_digestModel(bool hasNote, const Ref<DigestModel>&) override {
    calls.push_back(hasNote ? "note-show" : "note-edit");
  }
  void selectionRemoveDigestOrNote(const Ref<DigestModel>&) override { calls.push_back("delete"); }
  void selectionCopy(const Ref<DigestModel>&) override { calls.push_back("copy"); }
  void selectionCorrection(const Ref<DigestModel>&) override { calls.push_back("correct"); }
  void selectionShare(const Ref<DigestModel>&) override { calls.push_back("share"); }
  void readingSelectionViewController_selectionDictAction_expandDict_animations(
      const Ref<ReadingSelectionViewController>&, const Ref<DigestModel>&, bool expand, Animations a) override {
    calls.push_back(expand ? "dict-open" : "dict-close");
    expanded = expand;
    resize(a);
  }
  void readingSelectionViewController_defHeightChangedWithAnimations(const Ref<ReadingSelectionViewController>&,
                                                                     Animations a) override {
    calls.push_back("def-height");
    resize(a);
  }
  void selectionSearchInEmbededDict(const Ref<DigestModel>&) override { calls.push_back("system-dict"); }
  void selectionSearchInOnlineWiki(const Ref<DigestModel>&) override { calls.push_back("wiki"); }
  void selectionSearch(const Ref<DigestModel>&) override { calls.push_back("search"); }
  void gotoDictSetting(const Ref<ReadingSelectionViewController>&) override { calls.push_back("dict-setting"); }
};

class SelectionMenuTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    CBPowerWord::defaultPowerWord()->setWordTable({{kCallMe, kMeaning}});
  }
  static Ref<DigestModel> digest(const std::string& text, int64_t color = -1) {
    auto d = DigestModel::new_();
    d->setContent(nsstr(text));
    if (color >= 0) d->setLineColor(DigestModel::digestLineColorForIndex(color));
    return d;
  }
  // The menu made and shown in a popover the way the reading screen shows it.
  Ref<ReadingSelectionViewController> open(const Ref<DigestModel>& d) {
    auto m = ReadingSelectionViewController::alloc()->initWithDigestModel_showRect(d, CGRectMake(40, 200, 120, 20));
    m->setDelegate(listener);
    m->setDatasource(listener);
    listener->host = host;
    listener->menu = m;
    TestKit::runUntilIdle();  // the lookup ends on the main queue
    m->view();
    auto style = QVPopoverStyle::new_();
    style->radius = 6;
    style->mainColor = UIColor::clearColor();
    style->secondColor = UIColor::clearColor();
    style->splitPointer = false;
    style->useImagePointer = false;
    style->atPopverController = false;
    host->popoverController_withSize_withMaxSize_toRect_inView_andStyle_borderType(
        m, m->needSize(), m->maxSize(), m->showRect(), host->view(), style, 0);
    TestKit::advance(0.5);
    return m;
  }
  // The top row's titles from left to right ("colour" for a colour button).
  static std::vector<std::string> row(const Ref<ReadingSelectionViewController>& m) {
    std::vector<std::pair<double, std::string>> items;
    auto subs = m->scrollBtns()->subviews();
    for (NSUInteger i = 0; i < subs->count(); ++i) {
      auto b = as<UIButton>(subs->objectAtIndex(i));
      if (!b) continue;
      auto t = b->titleForState(UIControlStateNormal);
      items.emplace_back(b->frame().origin.x, t ? t->utf8() : "colour");
    }
    std::stable_sort(items.begin(), items.end(), [](auto& a, auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (auto& [x, t] : items) out.push_back(t);
    return out;
  }
  static Ref<UIButton> titled(const Ref<ReadingSelectionViewController>& m, const std::string& title) {
    for (NSUInteger i = 0; i < m->btnArrays()->count(); ++i) {
      auto b = as<UIButton>(m->btnArrays()->objectAtIndex(i));
      auto t = b->titleForState(UIControlStateNormal);
      if (t && t->utf8() == title) return b;
    }
    return nullptr;
  }
  static Ref<UIButton> colour(const Ref<ReadingSelectionViewController>& m, NSUInteger i) {
    return as<UIButton>(m->btnColors()->objectAtIndex(i));
  }
  std::shared_ptr<MenuListener> listener = std::make_shared<MenuListener>();
};

// A short selection in a side-loaded book: highlight, copy, define and
// share, the definition open by itself with the table's meaning, the menu
// within the device's width; highlight then turns it into a digest's menu.
TEST_F(SelectionMenuTest, SelectionOpensWithDefinitionAndHighlightTurnsItIntoADigestMenu) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    use(profile);
    listener->calls.clear();
    listener->exists = false;
    settings()->setDigestColorIndex(1);
    auto d = digest(kCallMe);
    auto m = open(d);
    EXPECT_TRUE(m->forceShowDict());
    EXPECT_TRUE(m->expandDict());
    EXPECT_EQ(row(m), (std::vector<std::string>{T("STRING_READING_HIGHLIGHT"), T("STRING_READING_COPY"), T("STRING_READING_DEFINE"), T("STRING_READING_SHARE")}));
    EXPECT_LE(m->needSize().width, std::string(profile) == "ipad" ? 400 : 394);
    EXPECT_EQ(m->defScrollView()->meaningLabel()->text()->utf8(), kMeaning);
    EXPECT_FALSE(m->defContainerView()->isHidden());
    EXPECT_GT(m->needSize().height, 54 + 49);
    EXPECT_LE(m->needSize().height, m->maxSize().height);
    // The new selection takes the user's colour.
    EXPECT_EQ(d->digestColorIndex(), 1);
    EXPECT_SNAPSHOT(window, "selection_menu_area_open");

    TestKit::tap(TestKit::centerOf(titled(m, T("STRING_READING_HIGHLIGHT"))));
    TestKit::advance(0.5);
    EXPECT_EQ(listener->calls, std::vector<std::string>{"add"});
    EXPECT_EQ(row(m), (std::vector<std::string>{"colour", "colour", "colour", "colour", T("STRING_READING_NOTE"), T("STRING_READING_SHARE"), T("STRING_READING_DELETE"),
                                                T("STRING_READING_COPY"), T("STRING_READING_DEFINE")}));
    for (NSUInteger i = 0; i < 4; ++i) EXPECT_FALSE(colour(m, i)->isSelected()) << i;
    EXPECT_EQ(m->digestColorIndex(), -1);
    host->dismissQVPopoverControllerWithAnimated(false);
    TestKit::advance(0.5);
  }
}

// A long passage never opens the area; the define button opens it, widening
// to the second row at most to the maximum width, and closes it back to
// the top row's 54 points.
TEST_F(SelectionMenuTest, DefineButtonOpensAndClosesTheArea) {
  use("iphone6");
  const std::string passage(60, 'w');
  auto m = open(digest(passage));
  EXPECT_FALSE(m->forceShowDict());
  EXPECT_FALSE(m->expandDict());
  EXPECT_EQ(m->needSize().height, 54);
  EXPECT_TRUE(m->defContainerView()->isHidden());
  const double closedWidth = m->needSize().width;

  TestKit::tap(TestKit::centerOf(titled(m, T("STRING_READING_DEFINE"))));
  TestKit::advance(0.5);
  EXPECT_EQ(listener->calls.back(), "dict-open");
  EXPECT_TRUE(m->expandDict());
  EXPECT_FALSE(m->defContainerView()->isHidden());
  EXPECT_EQ(m->separateLine()->alpha(), 1);
  EXPECT_EQ(m->finalWidth(), std::min(m->maxWidth(), std::max(m->topBtnsAllWidth(), m->bottomBtnsAllWidth())));
  EXPECT_GE(m->needSize().width, closedWidth);
  EXPECT_LE(m->needSize().height, std::floor(667 / 4.0) + 1 + 54 + 49);
  // The second row's buttons reach the delegate.
  auto more = m->moreBtnsView()->subviews();
  std::vector<std::string> titles;
  for (NSUInteger i = 0; i < more->count(); ++i)
    if (auto b = as<UIButton>(more->objectAtIndex(i))) {
      titles.push_back(b->titleForState(UIControlStateNormal)->utf8());
      b->sendActionsForControlEvents(UIControlEventTouchUpInside);
    }
  EXPECT_EQ(titles, (std::vector<std::string>{T("STRING_DICT_MORE_ON_IOS"), T("STRING_DICT_MORE_ON_WIKI"), T("STRING_READING_SEARCH")}));
  EXPECT_EQ(std::vector<std::string>(listener->calls.end() - 3, listener->calls.end()),
            (std::vector<std::string>{"system-dict", "wiki", "search"}));

  TestKit::tap(TestKit::centerOf(titled(m, T("STRING_READING_DEFINE"))));
  TestKit::advance(0.5);
  EXPECT_EQ(listener->calls.back(), "dict-close");
  EXPECT_EQ(m->separateLine()->alpha(), 0);
  EXPECT_EQ(m->defContainerView()->alpha(), 0);
  EXPECT_TRUE(m->moreBtnsView()->isHidden());
  EXPECT_EQ(m->needSize().height, 54);
  EXPECT_EQ(m->needSize().width, closedWidth);
}

// Lookups of other words, or an unchanged height, send nothing; a late
// answer for the selection grows the area through the delegate.
TEST_F(SelectionMenuTest, LookupNoticesOnlyForTheSelectionResizeTheArea) {
  use("iphone6plus");
  CBPowerWord::defaultPowerWord()->setWordTable({});
  auto m = open(digest(kCallMe));
  ASSERT_TRUE(m->expandDict());
  listener->calls.clear();
  const double before = m->defScrollView()->getMinHeight();
  auto post = [](const char* word) {
    NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
        kPowerWordQuerywordFinished, nullptr, NSDictionary::of({{kPowerWordWordNameKey, nsstr(word)}}));
  };
  post("Loomings");
  post("");
  EXPECT_TRUE(listener->calls.empty());
  post("CALL ME ISHMAEL");  // same word, same (empty) answer: same height
  EXPECT_TRUE(listener->calls.empty());
  CBPowerWord::defaultPowerWord()->setWordTable({{kCallMe, std::string(kMeaning) + "\n" + kMeaning + "\n" + kMeaning}});
  CBPowerWord::defaultPowerWord()->queryWord(nsstr(kCallMe));
  TestKit::runUntilIdle();
  EXPECT_EQ(listener->calls, std::vector<std::string>{"def-height"});
  EXPECT_GT(m->defScrollView()->getMinHeight(), before);
  EXPECT_EQ(m->defScrollView()->contentSize().height, m->defScrollView()->getMinHeight());
}

// A digest's menu: a tap on the stacked colours only spreads them; the next
// tap picks a colour; a tap beside the buttons stacks them again.
TEST_F(SelectionMenuTest, ColourStackSpreadsThenPicks) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    use(profile);
    listener->calls.clear();
    listener->exists = true;
    listener->autoDict = false;
    auto d = digest("It is a way I have of driving off the spleen", 0);
    auto m = open(d);
    ASSERT_EQ(m->btnColors()->count(), 4u);
    EXPECT_EQ(m->digestColorIndex(), 0);
    const double stackStep = colour(m, 1)->frame().origin.x - colour(m, 0)->frame().origin.x;
    EXPECT_EQ(stackStep, 12);

    TestKit::tap(TestKit::centerOf(colour(m, 3)));
    TestKit::advance(0.5);
    EXPECT_TRUE(m->expandColor());
    EXPECT_TRUE(listener->calls.empty());
    EXPECT_EQ(colour(m, 1)->frame().origin.x - colour(m, 0)->frame().origin.x, 34 + 20);
    EXPECT_TRUE(colour(m, 0)->isSelected());
    EXPECT_FALSE(titled(m, T("STRING_READING_COPY"))->isEnabled());
    EXPECT_SNAPSHOT(window, "selection_menu_colours");

    TestKit::tap(TestKit::centerOf(colour(m, 2)));
    TestKit::advance(0.5);
    EXPECT_EQ(listener->calls, std::vector<std::string>{"color"});
    EXPECT_EQ(listener->colorIndex, 2);
    EXPECT_EQ(m->digestColorIndex(), 2);
    EXPECT_TRUE(colour(m, 2)->isSelected());
    EXPECT_FALSE(colour(m, 0)->isSelected());
    CGFloat r = 0, g = 0, b = 0, a = 0;
    d->lineColor()->getRed_green_blue_alpha(&r, &g, &b, &a);
    EXPECT_EQ(std::lround(r * 255), 38);
    EXPECT_EQ(std::lround(g * 255), 128);
    EXPECT_EQ(std::lround(b * 255), 211);

    m->onTapScrollView(nullptr);
    TestKit::advance(0.5);
    EXPECT_FALSE(m->expandColor());
    EXPECT_TRUE(titled(m, T("STRING_READING_COPY"))->isEnabled());
    EXPECT_FALSE(colour(m, 2)->isSelected());

    // The rest of the row hands the digest over.
    for (const std::string& t : {T("STRING_READING_NOTE"), T("STRING_READING_SHARE"), T("STRING_READING_DELETE"), T("STRING_READING_COPY")}) titled(m, t)->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(std::vector<std::string>(listener->calls.begin() + 1, listener->calls.end()),
              (std::vector<std::string>{"note-edit", "share", "delete", "copy"}));
    d->setNotes("a note"_ns);
    titled(m, T("STRING_READING_NOTE"))->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(listener->calls.back(), "note-show");
    host->dismissQVPopoverControllerWithAnimated(false);
    TestKit::advance(0.5);
  }
}

// A store book's digest row is wider than a 320-point phone: it pages, the
// left arrow hidden on the first page, the right one stopping at the last.
TEST_F(SelectionMenuTest, WideRowPagesBetweenTheArrows) {
  use("iphone4");
  listener->exists = true;
  listener->correction = true;
  listener->autoDict = false;
  auto m = open(digest("Whenever I find myself growing grim about the mouth", 1));
  EXPECT_EQ(row(m).back(), T("STRING_READING_CORRECT"));
  EXPECT_FALSE(m->showAllBtns());
  EXPECT_EQ(m->needSize().width, 300);
  ASSERT_GT(m->maxTag(), 0);
  EXPECT_TRUE(m->gotoLeft()->isHidden());
  EXPECT_FALSE(m->gotoRight()->isHidden());
  EXPECT_EQ(m->scrollBtnsShadow()->frame().origin.x, 15);

  for (int64_t i = 0; i < m->maxTag() + 2; ++i) {
    TestKit::tap(TestKit::centerOf(m->gotoRight()));
    TestKit::advance(0.5);
    if (m->gotoRight()->isHidden()) break;
  }
  EXPECT_EQ(m->currentShowTag(), m->maxTag());
  EXPECT_FALSE(m->gotoLeft()->isHidden());
  EXPECT_TRUE(m->gotoRight()->isHidden());
  EXPECT_GT(m->scrollBtns()->contentOffset().x, 0);
  m->didRightAction(nullptr);
  EXPECT_EQ(m->currentShowTag(), m->maxTag());

  for (int64_t i = 0; i < m->maxTag() + 2; ++i) m->didLeftAction(nullptr);
  TestKit::advance(0.5);
  EXPECT_EQ(m->currentShowTag(), 0);
  EXPECT_TRUE(m->gotoLeft()->isHidden());
  EXPECT_EQ(m->scrollBtns()->contentOffset().x, 0);
  EXPECT_EQ(m->scrollBtnsShadow()->frame().origin.x, 15);
}

// Every button of the page shown lies whole between the arrows (the fifth
// button of a store book's row had been half under the right arrow).
TEST_F(SelectionMenuTest, EachPagesButtonsShowWholeBetweenTheArrows) {
  for (const char* profile : {"iphone4", "iphone6plus"}) {
    SCOPED_TRACE(profile);
    use(profile);
    listener->exists = true;
    listener->correction = true;
    listener->autoDict = false;
    auto m = open(digest("Whenever I find myself growing grim about the mouth", 1));
    if (m->showAllBtns()) continue;
    for (int64_t page = 0; page <= m->maxTag(); ++page) {
      SCOPED_TRACE(page);
      const CGRect row = m->scrollBtnsShadow()->convertRect_toView(m->scrollBtnsShadow()->bounds(), nullptr);
      double left = CGRectGetMinX(row), right = CGRectGetMaxX(row);
      if (!m->gotoLeft()->isHidden())
        left = std::max(left, CGRectGetMaxX(m->gotoLeft()->convertRect_toView(m->gotoLeft()->bounds(), nullptr)));
      if (!m->gotoRight()->isHidden())
        right = std::min(right, CGRectGetMinX(m->gotoRight()->convertRect_toView(m->gotoRight()->bounds(), nullptr)));
      auto buttons = m->btnArrays();
      for (NSUInteger i = 0; i < buttons->count(); ++i) {
        auto b = as<UIButton>(buttons->objectAtIndex(i));
        if (b->tag() != m->currentShowTag()) continue;
        const CGRect f = b->convertRect_toView(b->bounds(), nullptr);
        EXPECT_GE(CGRectGetMinX(f) + 0.5, left) << b->titleForState(UIControlStateNormal)->utf8();
        EXPECT_LE(CGRectGetMaxX(f) - 0.5, right) << b->titleForState(UIControlStateNormal)->utf8();
      }
      if (m->gotoRight()->isHidden()) break;
      TestKit::tap(TestKit::centerOf(m->gotoRight()));
      TestKit::advance(0.5);
    }
    host->dismissQVPopoverControllerWithAnimated(false);
    TestKit::advance(0.5);
  }
}

// Without a report button the row fits: buttons from x 0, no arrows, no
// pages.
TEST_F(SelectionMenuTest, RowThatFitsShowsWholeWithoutArrows) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    use(profile);
    listener->autoDict = false;
    auto m = open(digest("Loomings"));
    EXPECT_TRUE(m->showAllBtns());
    EXPECT_EQ(m->maxTag(), 0);
    EXPECT_TRUE(m->gotoLeft()->isHidden());
    EXPECT_TRUE(m->gotoRight()->isHidden());
    EXPECT_EQ(as<UIButton>(m->btnArrays()->objectAtIndex(0))->frame().origin.x, 0);
    EXPECT_EQ(m->needSize().width, m->topBtnsAllWidth());
    EXPECT_SNAPSHOT(window, "selection_menu");
    host->dismissQVPopoverControllerWithAnimated(false);
    TestKit::advance(0.5);
  }
}

}  // namespace
