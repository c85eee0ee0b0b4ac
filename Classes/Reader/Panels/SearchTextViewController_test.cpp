// The search panel over real books: "whale" in moby-dick twenty hits a
// step, loading more, the total at the end, choosing a hit, no result for
// a word that is not there, the Chinese-script switch clearing it; and the
// toolbar's steps, swapped in a book of vertical writing.
#include "Classes/Reader/Panels/Header/SearchTextViewController.h"

#include "Classes/Reader/Panels/Tests/PanelsTestUtil.h"

namespace {

using panels_test::corpus;
namespace fs = std::filesystem;

class SearchListener : public SearchTextViewControllerDelegate, public SearchTextToolbarViewControllerDelegate {
 public:
  std::vector<std::string> calls;
  BookSearchSelectInfo chosen{};
  // The reading screen's side of the toolbar.
  Ref<SearchTextViewController> panel;
  bool rtl = false;

  void searchTextViewControllerDidSelectPage_beginPos_endPos(ReadingIndex page, QVFlowPosition begin,
                                                             QVFlowPosition end) override {
    calls.push_back("select");
    chosen = {page, begin, end};
  }
  void searchTextViewControllerRowCountChange() override { calls.push_back("rows"); }
  void searchTextViewControllerClearResults() override { calls.push_back("clear"); }
  void searchTextViewControllerCanceled() override { calls.push_back("cancel"); }
  void searchTextToolbarPreviousClicked() override {
    calls.push_back("previous");
    if (panel->selectedIndex() > 0) panel->setSelectedIndex(panel->selectedIndex() - 1);
  }
  void searchTextToolbarNextClicked() override {
    calls.push_back("next");
    if (panel->selectedIndex() + 1 < panel->resultCount()) panel->setSelectedIndex(panel->selectedIndex() + 1);
  }
  void searchTextToolbarSearchClicked() override { calls.push_back("list"); }
  bool searchTextToolbarHasPrevious() override { return panel->selectedIndex() > 0; }
  bool searchTextToolbarHasNext() override { return !panel->isLast(panel->selectedIndex()); }
  bool searchTextToolbarIsRTL() override { return rtl; }
};

class SearchPanelTest : public panels_test::BookPanelTest {
 protected:
  void releaseBookObjects() override {
    panel = nullptr;
    toolbar = nullptr;
    if (listener) listener->panel = nullptr;
  }
  void open(const std::string& id, const std::string& file) {
    openBook(id, file);
    if (HasFatalFailure()) return;
    panel = SearchTextViewController::alloc()->initWithDataSource(ds);
    ASSERT_TRUE(panel);
    panel->setDelegate(listener);
    listener->panel = panel;
  }
  void settle() {
    for (int i = 0; i < 3; ++i) {
      panel->searchModel()->waitUntilStepsFinished();
      TestKit::runUntilIdle();
    }
  }
  std::string stateRow() {
    auto cell = panel->tableView_cellForRowAtIndexPath(panel->tableView(), NSIndexPath::indexPathForRow_inSection(0, 1));
    return cell->textLabel()->text()->utf8();
  }
  static std::string L(const char* key) { return NSLocalizedString(nsstr(key), ""_ns)->utf8(); }
  static std::string Format(const char* key, int n) {
    return NSString::stringWithFormat(NSLocalizedString(nsstr(key), ""_ns), n)->utf8();
  }

  Ref<SearchTextViewController> panel;
  Ref<SearchTextToolbarViewController> toolbar;
  std::shared_ptr<SearchListener> listener = std::make_shared<SearchListener>();
};

TEST_F(SearchPanelTest, WhaleInMobyDickStepByStep) {
  use("iphone6plus");
  EXPECT_FALSE(SearchTextViewController::alloc()->init());
  open("moby", "epub/moby-dick.epub");
  panel->setCurKeyWord("whale"_ns);
  host->modalControllerWithFullScreen(panel);
  TestKit::advance(1);
  panel->viewDidAppear(false);
  settle();
  EXPECT_EQ(panel->textField()->text()->utf8(), "whale");
  ASSERT_EQ(panel->resultCount(), 20u);
  EXPECT_EQ(panel->showResultCount(), 20u);
  EXPECT_EQ(panel->showState(), 2);
  EXPECT_EQ(panel->tableView_numberOfRowsInSection(panel->tableView(), 0), 20);
  EXPECT_EQ(stateRow(), Format("STRING_SEARCH_LOAD_MORE", 20));
  auto first = as<SearchTextResult>(
      panel->tableView_cellForRowAtIndexPath(panel->tableView(), NSIndexPath::indexPathForRow_inSection(0, 0)));
  ASSERT_TRUE(first);
  auto word = first->lblContent()->text()->substringWithRange(first->lblContent()->highlightRange());
  EXPECT_EQ(word->lowercaseString()->utf8(), "whale");
  EXPECT_GT(first->lblChapterName()->text()->length(), 0u);
  EXPECT_GT(first->lblPageNumber()->text()->length(), 0u);
  EXPECT_LE(CGRectGetMaxX(first->lblChapterName()->frame()), first->lblPageNumber()->frame().origin.x - 12 + 0.5);
  EXPECT_SNAPSHOT(window, "search_panel");

  // The state row loads the next twenty.
  panel->tableView_didSelectRowAtIndexPath(panel->tableView(), NSIndexPath::indexPathForRow_inSection(0, 1));
  settle();
  EXPECT_EQ(panel->showResultCount(), 40u);

  // Choosing a hit hands its place over and scrolls it to the top.
  listener->calls.clear();
  panel->setSelectedIndex(5);
  ASSERT_EQ(listener->calls, std::vector<std::string>{"select"});
  const auto want = panel->searchModel()->searchSelectInfoAtIndex(5);
  EXPECT_TRUE(listener->chosen.beginPos == want.beginPos);
  EXPECT_TRUE(listener->chosen.endPos == want.endPos);
  EXPECT_EQ(panel->selectedIndex(), 5u);
  listener->calls.clear();
  panel->setSelectedIndex(panel->resultCount());
  EXPECT_TRUE(listener->calls.empty());

  // Through the whole book: the total, and taps on it do nothing.
  for (int i = 0; i < 500 && !panel->searchingFinished(); ++i) {
    panel->searchModel()->searchMore();
    settle();
  }
  ASSERT_TRUE(panel->searchingFinished());
  while (panel->showResultCount() < panel->resultCount()) {
    panel->tableView_didSelectRowAtIndexPath(panel->tableView(), NSIndexPath::indexPathForRow_inSection(0, 1));
    settle();
  }
  EXPECT_EQ(panel->showState(), 3);
  EXPECT_GT(panel->resultCount(), 200u);
  EXPECT_EQ(stateRow(), Format("STRING_SEARCH_ALL_RESULT", static_cast<int>(panel->resultCount())));
  const uint64_t total = panel->resultCount();
  panel->tableView_didSelectRowAtIndexPath(panel->tableView(), NSIndexPath::indexPathForRow_inSection(0, 1));
  settle();
  EXPECT_EQ(panel->resultCount(), total);
  EXPECT_TRUE(panel->isLast(total - 1));

  // The same keyword keeps the list; a new one from the box finds nothing.
  panel->setCurKeyWord("whale"_ns);
  EXPECT_EQ(panel->resultCount(), total);
  panel->textField()->setText("xyzzy"_ns);
  panel->textFieldShouldReturn(panel->textField());
  settle();
  EXPECT_EQ(panel->resultCount(), 0u);
  EXPECT_EQ(panel->showState(), 1);
  EXPECT_EQ(stateRow(), L("STRING_SEARCH_NO_RESULT"));

  // The Chinese-script switch clears the list and the book's highlight.
  panel->setCurKeyWord("Ahab"_ns);
  panel->searchModel()->setKeyWords("Ahab"_ns);
  settle();
  ASSERT_GT(panel->resultCount(), 0u);
  listener->calls.clear();
  NSNotificationCenter::defaultCenter()->postNotificationName_object(kGlobalCHSCHTChange, nullptr);
  EXPECT_EQ(panel->resultCount(), 0u);
  EXPECT_EQ(panel->showResultCount(), 0u);
  EXPECT_NE(std::find(listener->calls.begin(), listener->calls.end(), "clear"), listener->calls.end());
  EXPECT_EQ(panel->tableView_numberOfRowsInSection(panel->tableView(), 1), 0);

  // The phone's cancel button.
  listener->calls.clear();
  panel->searchBarCancelButtonClicked(nullptr);
  EXPECT_EQ(listener->calls, std::vector<std::string>{"cancel"});
}

// The toolbar steps back and forth through the hits; in vertical writing
// its previous button goes to the next hit.
TEST_F(SearchPanelTest, ToolbarStepsAndSwapsInVerticalWriting) {
  struct Case {
    const char* file;
    const char* word;
  };
  for (const Case& c : {Case{"epub/moby-dick.epub", "whale"},
                        Case{"epub/kusamakura-japanese-vertical-writing.epub", "\xE3\x81\xAE"}}) {
    SCOPED_TRACE(c.file);
    if (!fs::exists(corpus(c.file))) continue;
    use("iphone6plus");
    open(std::string("b") + std::to_string(fs::path(c.file).stem().string().size()), c.file);
    listener->rtl = ds->isVerticalWritingMode();
    EXPECT_EQ(listener->rtl, std::string(c.file).find("vertical") != std::string::npos);
    panel->setCurKeyWord(nsstr(c.word));
    panel->searchModel()->setKeyWords(nsstr(c.word));
    settle();
    ASSERT_GE(panel->resultCount(), 3u);
    panel->setSelectedIndex(0);
    toolbar = SearchTextToolbarViewController::new_();
    toolbar->setDelegate(listener);
    toolbar->view();
    EXPECT_EQ(toolbar->btnPrevious()->isEnabled(), listener->rtl);   // the next hit exists
    EXPECT_EQ(toolbar->btnNext()->isEnabled(), !listener->rtl);      // no previous one
    listener->calls.clear();
    // Forward in reading order: next in a left-to-right book, previous in
    // vertical writing.
    const auto& forward = listener->rtl ? toolbar->btnPrevious() : toolbar->btnNext();
    const auto& back = listener->rtl ? toolbar->btnNext() : toolbar->btnPrevious();
    forward->sendActionsForControlEvents(UIControlEventTouchUpInside);
    forward->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(panel->selectedIndex(), 2u);
    EXPECT_TRUE(back->isEnabled());
    back->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(panel->selectedIndex(), 1u);
    EXPECT_EQ(listener->calls, (std::vector<std::string>{"next", "select", "next", "select", "previous", "select"}));
    toolbar->btnSearch()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(listener->calls.back(), "list");
    if (!listener->rtl) {
      toolbar->view()->setFrame(CGRectMake(117, 600, 180, 44));
      host->view()->addSubview(toolbar->view());
      EXPECT_SNAPSHOT(window, "search_toolbar");
      toolbar->view()->removeFromSuperview();
      // On a tablet the panel is a popover as tall as its list.
      use("ipad");
      auto pad = SearchTextViewController::alloc()->initWithDataSource(ds);
      pad->setCurKeyWord(nsstr(c.word));
      pad->view();
      pad->searchModel()->setKeyWords(nsstr(c.word));
      pad->searchModel()->waitUntilStepsFinished();
      TestKit::runUntilIdle();
      ASSERT_EQ(pad->showResultCount(), 20u);
      EXPECT_EQ(pad->view()->bounds().size.height, 58);
      EXPECT_GT(pad->maxHeight(), 58 + 20 * 110);
      host->popoverController_withSize_toRect_inView(pad, CGSizeMake(300, 600), CGRectMake(600, 40, 30, 30),
                                                    host->view());
      TestKit::advance(0.5);
      pad->relayoutViews();
      EXPECT_FALSE(pad->tablePanel()->isHidden());
      EXPECT_SNAPSHOT(window, "search_panel");
      toolbar->view()->setFrame(CGRectMake(294, 900, 180, 44));
      host->view()->addSubview(toolbar->view());
      EXPECT_SNAPSHOT(window, "search_toolbar");
      toolbar->view()->removeFromSuperview();
      host->dismissQVPopoverControllerWithAnimated(false);
      TestKit::advance(0.5);
    }
    panel = nullptr;
    listener->panel = nullptr;
    toolbar = nullptr;
    TestKit::runUntilIdle();
    closeBook();
  }
}

}  // namespace
