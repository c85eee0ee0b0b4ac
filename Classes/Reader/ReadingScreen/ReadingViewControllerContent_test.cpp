// The reading screen's content handlers over real books on the virtual
// clock: selection drags and the loupe, clearing, links, bookmarks and
// notes, errata, the finished-book count and search results.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/QVEResultRecords.h"
#include "Classes/EngineBridge/Header/QVFlowPosWrapper.h"
#include "Classes/EngineBridge/Header/QVPageWrapper.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Library/Header/BookManagerDB.h"
#include "Classes/Personal/Header/UserReadingStats.h"
#include "Classes/BaseModule/Scorecard/Header/QVScorecard.h"
#include "Classes/Reader/Header/ReadingViewDataSource.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Classes/Reader/ReadingScreen/Tests/ReaderScreenTestCase.h"
#include "Classes/TestSupport/ReadingScreen/Header/ReadingScreenTestDevice.h"
#include "Classes/Reader/View/Header/ReadingPanel.h"
#include "Classes/Reader/View/Header/ReadingPanelPage.h"
#include "Classes/Reader/ImageBrowser/Header/QVImageBrowser.h"
#include "Classes/Reader/Panels/Header/FootNoteViewController.h"
#include "Classes/Reader/Panels/Header/NotesViewController.h"
#include "Classes/Reader/Panels/Header/SearchTextViewController.h"
#include "Platform/UIKit/Header/UITextView.h"
#include "Classes/ReadingData/Header/BookmarkModel.h"
#include "Classes/ReadingData/Header/DigestModel.h"
#include "Classes/ReadingData/Header/ReadingDataModel.h"
#include "Classes/Store/WebView/Header/QVWebViewController.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/Media/Header/MessageUI.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIApplication.h"
#include "Platform/UIKit/Header/UIScreen.h"

namespace fs = std::filesystem;

namespace {

std::string S(const Ref<NSString>& s) { return s ? s->utf8() : std::string(); }

class ReaderContentTest : public reading_screen_test::ReaderScreenTestCase {
 protected:
  ReaderContentTest() : ReaderScreenTestCase("reader-content") {}
};

constexpr char kIshmael[] = "Call me Ishmael";

TEST_F(ReaderContentTest, HandleDragSelectsWithTheLoupeAndOpensTheMenu) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    TestKit::useProfile(profile);
    if (!show("epub/moby-dick.epub")) GTEST_SKIP() << "corpus absent";
    ReadingIndex page = pageWith(kIshmael);
    ASSERT_NE(page.type, 0);
    screen->jumpToPage(page);
    TestKit::runUntilIdle();
    selectWords(kIshmael, 15);
    auto view = screen->readingView();
    EXPECT_EQ(S(view->selectString()).substr(0, 15), kIshmael);
    ASSERT_TRUE(loupeSeen) << "the loupe shows while a handle moves";
    EXPECT_EQ(loupeFrame.size.width, 110);
    EXPECT_GE(loupeFrame.origin.y, -33);
    EXPECT_FALSE(screen->selectPaning());
    EXPECT_FALSE(screen->loupeView()) << "the loupe goes when the finger lifts";
    TestKit::advance(0.1);
    EXPECT_FALSE(loupeSeen->superview());
    auto menu = screen->lastSelectionMenu();
    ASSERT_TRUE(menu.digest);
    EXPECT_EQ(S(menu.digest->content()).substr(0, 15), kIshmael);
    EXPECT_TRUE(menu.forceDict);

    // A drag that starts off the handles leaves the selection alone.
    auto before = S(view->selectString());
    auto g = pan();
    TestKit::simulate(g, UIGestureRecognizerStateBegan, toWindow(CGPointMake(5, view->bounds().size.height - 5)));
    screen->selectPan(g);
    EXPECT_TRUE(g->isEnabled());
    EXPECT_EQ(S(view->selectString()), before);
    EXPECT_FALSE(screen->loupeView());
    close();
  }
}

TEST_F(ReaderContentTest, TheDictionaryIsForcedBelowThirtyEightCharacters) {
  if (!show("epub/moby-dick.epub")) GTEST_SKIP() << "corpus absent";
  ReadingIndex page = pageWith(kIshmael);
  ASSERT_NE(page.type, 0);
  screen->jumpToPage(page);
  TestKit::runUntilIdle();
  // "is a way I have of driving off the sp" holds 37 characters.
  const char* words = "is a way I have of driving off the spleen";
  struct Case {
    NSUInteger length;
    bool forced;
  };
  for (const Case& c : {Case{37, true}, Case{38, false}}) {
    SCOPED_TRACE(c.length);
    selectWords(words, c.length);
    auto menu = screen->lastSelectionMenu();
    ASSERT_TRUE(menu.digest);
    ASSERT_EQ(S(menu.digest->content()).empty(), false);
    const NSUInteger got = screen->readingView()->selectString()->length();
    if (got != c.length) GTEST_SKIP() << "the page's words end elsewhere: " << got;
    EXPECT_EQ(menu.forceDict, c.forced);
    screen->clearAll();
  }
}

TEST_F(ReaderContentTest, TheLoupeStaysBelowTheTopEdge) {
  if (!show("epub/moby-dick.epub")) GTEST_SKIP() << "corpus absent";
  struct Case {
    CGPoint at;
    double y;
  };
  for (const Case& c : {Case{{100, 0}, -33}, Case{{100, 80}, -33}, Case{{100, 90}, -30}, Case{{100, 300}, 180}}) {
    screen->zoomToPoint(c.at);
    ASSERT_TRUE(screen->loupeView());
    EXPECT_EQ(screen->loupeView()->frame().origin.y, c.y);
    EXPECT_EQ(screen->loupeView()->frame().origin.x, c.at.x - 55);
  }
  screen->stopZoom();
  EXPECT_FALSE(screen->loupeView());
}

TEST_F(ReaderContentTest, ClearingUnderAnotherScreenOnlyClearsTheSearchFlag) {
  if (!show("epub/moby-dick.epub")) GTEST_SKIP() << "corpus absent";
  ReadingIndex page = pageWith(kIshmael);
  screen->jumpToPage(page);
  TestKit::runUntilIdle();
  selectWords(kIshmael, 15);
  screen->searchTextViewControllerDidSelectPage_beginPos_endPos(screen->readingView()->curReadingIndex(),
                                                                QVFlowPositionMake(0, 0, 0), QVFlowPositionMake(0, 0, 0));
  // The result display clears the selection first: select again.
  selectWords(kIshmael, 15);
  ASSERT_TRUE(screen->isSearching());
  nav->pushViewController_animated(UIViewController::new_(), false);
  TestKit::runUntilIdle();
  screen->clearAll();
  EXPECT_FALSE(screen->isSearching());
  EXPECT_TRUE(screen->readingView()->isSelectString()) << "the selection under the other screen stays";
  nav->popViewControllerAnimated(false);
  TestKit::runUntilIdle();
  screen->clearAll();
  EXPECT_FALSE(screen->readingView()->isSelectString());
}

std::string readFile(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

fs::path readingDataFile(const fs::path& root) {
  for (auto& e : fs::recursive_directory_iterator(root))
    if (e.path().filename() == "ReadingData.xml") return e.path();
  return {};
}

TEST_F(ReaderContentTest, BookmarksAndNotesGoIntoTheReadingData) {
  if (!show("epub/moby-dick.epub")) GTEST_SKIP() << "corpus absent";
  ReadingIndex page = pageWith(kIshmael);
  screen->jumpToPage(page);
  TestKit::runUntilIdle();
  auto model = screen->readingDataModel();

  screen->addBookMarkClick();
  ASSERT_EQ(model->bookMarks().size(), 1u);
  auto quote = S(model->bookMarks()[0]->content());
  EXPECT_FALSE(quote.empty());
  auto file = readingDataFile(root_);
  ASSERT_FALSE(file.empty());
  EXPECT_NE(readFile(file).find(quote.substr(0, 10)), std::string::npos) << "the quote is saved";

  // A note on the selection adds a digest with it.
  selectWords(kIshmael, 15);
  screen->storeNote_forDigest("a sailor's name"_ns, nullptr);
  ASSERT_EQ(model->digests().size(), 1u);
  auto digest = model->digests()[0];
  EXPECT_EQ(S(digest->notes()), "a sailor's name");
  EXPECT_EQ(S(digest->content()).substr(0, 15), kIshmael);
  EXPECT_FALSE(screen->readingView()->isSelectString()) << "storing closes the selection";

  // A note for the digest changes it and adds none.
  screen->storeNote_forDigest("changed"_ns, digest);
  ASSERT_EQ(model->digests().size(), 1u);
  EXPECT_EQ(S(model->digests()[0]->notes()), "changed");
  EXPECT_NE(readFile(file).find("changed"), std::string::npos);
}

TEST_F(ReaderContentTest, ErrataMailAndItsAccountLine) {
  if (!show("epub/moby-dick.epub")) GTEST_SKIP() << "corpus absent";
  ReadingIndex page = pageWith(kIshmael);
  screen->jumpToPage(page);
  TestKit::runUntilIdle();
  selectWords(kIshmael, 15);
  auto body = S(screen->correctMailBodyWithDigest(nullptr));
  EXPECT_NE(body.find("\xE2\x80\x9C" + std::string(kIshmael)), std::string::npos) << body;
  EXPECT_NE(body.find("bookid: " + S(screen->bookId()) + "\n"), std::string::npos);
  // Nobody signed in: no account line between the conversion line and the end.
  EXPECT_NE(body.find("\nconvertcht: no\n---- end ----"), std::string::npos) << body;
  EXPECT_EQ(body.rfind("---- end ----"), body.size() - 13);

  screen->composeCorrectMailWithDigest(nullptr);
  auto composer = screen->correctMailComposer();
  ASSERT_TRUE(composer);
  EXPECT_EQ(S(composer->toRecipients()->objectAtIndexAs<NSString>(0)), S(ReadingViewController::errataMailbox()));
  EXPECT_FALSE(S(ReadingViewController::errataMailbox()).empty());
  EXPECT_FALSE(composer->isHTML());
  EXPECT_NE(S(composer->subject()).find(S(ds()->getBookTitle())), std::string::npos);

  // Only a sent mail is confirmed.
  struct Case {
    MFMailComposeResult result;
    bool confirmed;
  };
  for (const Case& c : {Case{0, false}, Case{1, false}, Case{3, false}, Case{2, true}}) {
    SCOPED_TRACE(c.result);
    screen->composeCorrectMailWithDigest(nullptr);
    auto tip = [&] {
      auto views = screen->centerIndicatorView()->subviews();
      for (NSUInteger k = 0; views && k < views->count(); ++k)
        if (auto label = views->objectAtIndexAs<UILabel>(k)) return S(label->text());
      return std::string();
    };
    auto views = screen->centerIndicatorView()->subviews();
    for (NSUInteger k = 0; views && k < views->count(); ++k)
      if (auto l = views->objectAtIndexAs<UILabel>(k)) l->setText(""_ns);
    screen->mailComposeController_didFinishWithResult_error(screen->correctMailComposer(), c.result, nullptr);
    EXPECT_FALSE(screen->correctMailComposer());
    EXPECT_EQ(tip() == S(NSBundle::mainBundle()->localizedStringForKey_value_table(
                           "STRING_READING_CORRECT_MAIL_SENT"_ns, ""_ns, nullptr)),
              c.confirmed);
  }
}

TEST_F(ReaderContentTest, TheEndIsCountedOnceAndNeverForASample) {
  struct Case {
    bool store, trial, recommended;
    size_t counted;
  };
  for (const Case& c : {Case{false, false, false, 1}, Case{true, true, false, 0}, Case{true, false, true, 0},
                        Case{true, false, false, 1}}) {
    SCOPED_TRACE(testing::Message() << c.store << c.trial << c.recommended);
    if (!show("txt/en_utf-8.txt")) GTEST_SKIP() << "corpus absent";
    screen->setBookKindForTesting(c.store, c.trial, c.recommended);
    auto stats = hub->readingStats();
    const int saves = stats->saveCount();
    const size_t done = stats->completedBooks().size();
    // The page count is made on the paginator's queue.
    for (int spin = 0; spin < 200000 && !(ds()->pageTable() && ds()->pageTable()->parsed()); ++spin) {
      TestKit::runUntilIdle();
      std::this_thread::yield();
    }
    ASSERT_TRUE(ds()->pageTable() && ds()->pageTable()->parsed());
    ReadingIndex last = ds()->getPrveIndexByIndex(ds()->getBookEndIndex());
    for (int turn = 0; turn < 3; ++turn) {
      screen->jumpToPage(last);
      TestKit::runUntilIdle();
      screen->saveReadingIndexOnPageUpAndDown();
    }
    EXPECT_EQ(stats->completedBooks().size() - done, c.counted);
    EXPECT_EQ(stats->saveCount() - saves, static_cast<int>(c.counted));
    EXPECT_EQ(screen->readNearBookEnd(), c.counted == 1);
    close();
  }
}

// The end page of a bought store book: a tap on its stars and a drag over
// them rate the book, and neither opens the reader's menus (the reader's
// tap took every touch that did not land on a button).
TEST_F(ReaderContentTest, TheEndPagesStarsTakeTheReadersTouches) {
  for (NSUInteger flip : {0u, 1u, 2u}) {
    SCOPED_TRACE(flip);
    hub->userSetting()->setFlipOverType(flip);
    if (!show("epub/childrens-literature.epub")) GTEST_SKIP() << "corpus absent";
    screen->setBookKindForTesting(true, false, false);
    for (int spin = 0; spin < 200000 && !(ds()->pageTable() && ds()->pageTable()->parsed()); ++spin) {
      TestKit::runUntilIdle();
      std::this_thread::yield();
    }
    ASSERT_TRUE(ds()->pageTable() && ds()->pageTable()->parsed());
    // The reader comes to the end page by turning on from the last page of
    // the text: a tap on the page's right side, whatever the page animation.
    const ReadingIndex end = ds()->getBookEndIndex();
    screen->jumpToPage(ds()->getPrveIndexByIndex(end));
    TestKit::runUntilIdle();
    ASSERT_NE(screen->readingView()->curReadingIndex().type, kReadingIndexBookEnd);
    const CGRect bounds = screen->view()->bounds();
    TestKit::tap(TestKit::pointIn(screen->view(), CGPointMake(bounds.size.width * 0.9, bounds.size.height / 2)));
    TestKit::advance(1.0);
    TestKit::runUntilIdle();
    ASSERT_EQ(screen->readingView()->curReadingIndex().type, kReadingIndexBookEnd);
    ASSERT_FALSE(screen->showMenus());
    std::function<Ref<QVScorecard>(const Ref<UIView>&)> find = [&](const Ref<UIView>& v) -> Ref<QVScorecard> {
      if (!v || v->isHidden()) return nullptr;
      if (auto c = as<QVScorecard>(v)) return c;
      auto subviews = v->subviews();
      for (const id& o : *subviews)
        if (auto c = find(as<UIView>(o))) return c;
      return nullptr;
    };
    auto card = find(screen->view());
    ASSERT_TRUE(card) << "the end page shows its stars";
    ASSERT_GE(card->stars().size(), 5u);
    auto star = [&](size_t i) { return TestKit::centerOf(card->stars()[i]); };
    // The stars are the ones on the screen: a finger there lands on them.
    auto hit = window->hitTest_withEvent(star(3), nullptr);
    ASSERT_TRUE(hit && hit->isDescendantOfView(card)) << "the shown end page's stars";
    // The stars report each change (the page then checks the reader may rate).
    std::vector<long long> rated;
    auto observer = NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
        QVScorecardValueChangedNotification, card, nullptr, [&](const Ref<NSNotification>& n) {
          auto v = n->userInfo() ? as<NSNumber>(n->userInfo()->objectForKey("newValue"_ns)) : nullptr;
          rated.push_back(v ? v->longLongValue() : -1);
        });
    TestKit::tap(star(3));
    TestKit::advance(0.5);
    ASSERT_FALSE(rated.empty()) << "a tap on the fourth star";
    EXPECT_EQ(rated.back(), 4);
    EXPECT_FALSE(screen->showMenus()) << "the tap is the stars', not the page's";
    rated.clear();
    TestKit::drag(star(4), star(1), 0.3);
    TestKit::advance(0.5);
    ASSERT_FALSE(rated.empty()) << "a drag over the stars";
    EXPECT_EQ(rated.back(), 2);
    EXPECT_FALSE(screen->showMenus());
    NSNotificationCenter::defaultCenter()->removeObserver(observer);
    TestKit::advance(2);
    // And a tap on the left side turns back onto the text.
    TestKit::tap(TestKit::pointIn(screen->view(), CGPointMake(bounds.size.width * 0.1, bounds.size.height / 2)));
    TestKit::advance(1.0);
    TestKit::runUntilIdle();
    EXPECT_NE(screen->readingView()->curReadingIndex().type, kReadingIndexBookEnd);
    close();
  }
}

TEST_F(ReaderContentTest, SearchResultsMoveOnlyWhenOffThePage) {
  if (!show("epub/moby-dick.epub")) GTEST_SKIP() << "corpus absent";
  ReadingIndex page = pageWith(kIshmael);
  screen->jumpToPage(page);
  TestKit::runUntilIdle();
  auto view = screen->readingView();
  auto panel = view->curPanel();
  QVFlowPosition b = ds()->getPositionByPageNumber(page);
  QVFlowPosition e = b;
  e.atomIndex += 4;
  screen->searchTextViewControllerDidSelectPage_beginPos_endPos(page, b, e);
  EXPECT_TRUE(screen->isSearching());
  EXPECT_EQ(view->curPanel(), panel) << "a result on the shown page does not reload it";
  EXPECT_EQ(view->highLightBeginPos(), b);

  ReadingIndex later = ds()->getNextIndexByIndex(ds()->getNextIndexByIndex(page));
  QVFlowPosition lb = ds()->getPositionByPageNumber(later);
  screen->searchTextViewControllerDidSelectPage_beginPos_endPos(later, lb, lb);
  EXPECT_TRUE(ReadingIndexEqual(view->curReadingIndex(), later));
  EXPECT_TRUE(ReadingIndexEqual(ds()->getSaveReadingIndex(), later));
}

// The first link of the book's first pages, found by touching a grid.
Ref<QVELinkInfo> firstLink(const Ref<ReadingViewController>& screen, ReadingIndex* where) {
  auto ds = screen->readingDataSource();
  ReadingIndex i = ReadingIndexFirstPage();
  for (int n = 0; n < 8 && i.type != 0; ++n, i = ds->getNextIndexByIndex(i)) {
    bool error = false;
    (void)ds->getImageByIndex_scale_bounds_isError(i, 1, CGRectMake(0, 0, 1, 1), &error);
    for (double y = 10; y < 700; y += 6)
      for (double x = 10; x < 400; x += 8) {
        auto link = std::dynamic_pointer_cast<QVELinkInfo>(
            screen->readingView_atPageIndex_hitLinkPoint(screen->readingView(), i, CGPointMake(x, y)));
        if (link && link->linkType() != 0) {
          *where = i;
          return link;
        }
      }
  }
  return nullptr;
}

TEST_F(ReaderContentTest, LinksJumpInsideOpenOtherAppsOrTheBrowser) {
  if (!show("epub/internallinks.epub")) GTEST_SKIP() << "corpus absent";
  ReadingIndex where{};
  auto link = firstLink(screen, &where);
  ASSERT_TRUE(link) << "internallinks.epub has links on its first pages";
  ASSERT_TRUE(link->rects() && link->rects()->count() > 0);
  ReadingIndex before = screen->readingView()->curReadingIndex();
  screen->highlightThenOpenLinkURL(link);
  TestKit::advance(0.19);
  EXPECT_TRUE(ReadingIndexEqual(screen->readingView()->curReadingIndex(), before)) << "the link flashes first";
  TestKit::advance(0.02);
  TestKit::runUntilIdle();
  EXPECT_FALSE(screen->presentedWebURL()) << "an in-book link opens no browser";
  EXPECT_FALSE(ReadingIndexEqual(screen->readingView()->curReadingIndex(), before));

  auto app = UIApplication::sharedApplication();
  auto made = [](const char* target) {
    auto l = QVELinkInfo::new_();
    l->setLinkType(1);
    l->setLinkTarget(nsstr(target));
    l->setRects(NSArray::arrayWithObject(NSValue::valueWithCGRect(CGRectMake(10, 10, 50, 12))));
    return l;
  };
  // The browser screen presented over the reader, with the address it shows.
  auto shownWeb = [&]() -> std::string {
    auto web = as<QVWebViewController>(screen->presentedViewController());
    if (!web) return "";
    EXPECT_EQ(web->delegate(), std::static_pointer_cast<QVWebViewControllerDelegate>(screen));
    return web->url() ? S(web->url()) : "(no address)";
  };
  // Its close button asks the reader, which dismisses it.
  auto closeWeb = [&] {
    auto web = as<QVWebViewController>(screen->presentedViewController());
    ASSERT_TRUE(web);
    TestKit::tap(web->closeButton());
    TestKit::advance(0.5);
    EXPECT_FALSE(screen->presentedViewController());
  };
  // The web (a closed local port: nothing leaves the machine).
  screen->highlightThenOpenLinkURL(made("http://127.0.0.1:9/whale"));
  TestKit::advance(0.19);
  EXPECT_EQ(shownWeb(), "");
  TestKit::advance(0.02);
  EXPECT_EQ(shownWeb(), "http://127.0.0.1:9/whale");
  EXPECT_FALSE(screen->showMenus()) << "the menus hide under the browser";
  TestKit::advance(0.5);
  auto web = as<QVWebViewController>(screen->presentedViewController());
  ASSERT_TRUE(web);
  EXPECT_TRUE(CGRectEqualToRect(web->view()->frame(), screen->view()->window()->bounds())) << "full screen";
  closeWeb();

  // Another app's link: that app when it can open it, else the browser.
  struct Case {
    bool canOpen;
    bool opened;
  };
  for (const Case& c : {Case{true, true}, Case{false, false}}) {
    SCOPED_TRACE(c.canOpen);
    app->setOpenURLAnswer("mailto"_ns, c.canOpen);
    const NSUInteger opens = app->openedURLs() ? app->openedURLs()->count() : 0;
    screen->openLinkURL(made("mailto:ahab@pequod.example"));
    const NSUInteger now = app->openedURLs() ? app->openedURLs()->count() : 0;
    EXPECT_EQ(now - opens, c.opened ? 1u : 0u);
    if (c.opened) {
      EXPECT_EQ(S(as<NSURL>(app->openedURLs()->lastObject())->absoluteString()), "mailto:ahab@pequod.example");
      EXPECT_EQ(shownWeb(), "");
    } else {
      EXPECT_EQ(shownWeb(), "mailto:ahab@pequod.example");
      TestKit::advance(0.5);
      closeWeb();
    }
  }

  // A link in a footnote is followed 0.3 s after the popup closes.
  screen->footNoteViewController_linkDidClickWithLinkInfo(nullptr, made("https://127.0.0.1:9/notes"));
  TestKit::advance(0.29);
  EXPECT_EQ(shownWeb(), "");
  TestKit::advance(0.02);
  EXPECT_EQ(shownWeb(), "https://127.0.0.1:9/notes");
  TestKit::advance(0.5);
  closeWeb();
  // A web address in a footnote opens at once.
  screen->footNoteViewController_linkDidClickWithUrl(nullptr, "http://127.0.0.1:9/aside"_ns);
  EXPECT_EQ(shownWeb(), "http://127.0.0.1:9/aside");
  TestKit::advance(0.5);
  closeWeb();
}

TEST(ReaderAnswers, IdsAreTokensAndTotalsNumbers) {
  struct Case {
    const char* body;
    const char* id;  // nullptr: no id
  };
  const Case ids[] = {
      {R"({"id": "c_6d6f6279"})", "c_6d6f6279"},
      {R"({"id": 42})", "42"},
      {R"({"id": "../comment"})", nullptr},
      {R"({"id": "a b"})", nullptr},
      {R"({"id": "x?count=9"})", nullptr},
      {R"({"id": ""})", nullptr},
      {R"({"other": 1})", nullptr},
      {R"({"id": ["a"]})", nullptr},
      {"not json", nullptr},
      {"", nullptr},
  };
  for (const auto& c : ids) {
    SCOPED_TRACE(c.body);
    auto id = ReadingViewController::exchangeIdFromAnswer(c.body);
    if (c.id) {
      ASSERT_TRUE(id);
      EXPECT_EQ(id->utf8(), c.id);
    } else {
      EXPECT_FALSE(id);
    }
  }
  EXPECT_EQ(S(ReadingViewController::commentTotalFromAnswer(R"({"total": 17})")), "17");
  EXPECT_EQ(S(ReadingViewController::commentTotalFromAnswer(R"({"total": "3"})")), "3");
  EXPECT_FALSE(ReadingViewController::commentTotalFromAnswer(R"({"count": 3})"));
  EXPECT_FALSE(ReadingViewController::commentTotalFromAnswer("[1,"));
}

}  // namespace

namespace {

class ReaderPanelsTest : public ReaderContentTest {
 protected:
  void atIshmael() {
    ReadingIndex page = pageWith(kIshmael);
    ASSERT_NE(page.type, 0);
    screen->jumpToPage(page);
    TestKit::runUntilIdle();
  }
};

TEST_F(ReaderPanelsTest, SelectionLoupeAndMenuAsShown) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    TestKit::useProfile(profile);
    if (!show("epub/moby-dick.epub")) GTEST_SKIP() << "corpus absent";
    atIshmael();
    auto view = screen->readingView();
    auto first = rectsOf(kIshmael, 0, 1);
    auto last = rectsOf(kIshmael, 14, 15);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(last.empty());
    view->selectByPoint(CGPointMake(CGRectGetMidX(first[0]), CGRectGetMidY(first[0])));
    view->selectEnd();
    auto g = pan();
    TestKit::simulate(g, UIGestureRecognizerStateBegan,
                      toWindow(view->curPanel()->convertPoint_toView(view->selectEndPoint(), view)));
    screen->selectPan(g);
    CGPoint to = CGPointMake(CGRectGetMaxX(last[0]) + 1, CGRectGetMidY(last[0]));
    TestKit::simulate(g, UIGestureRecognizerStateChanged, toWindow(to));
    screen->selectPan(g);
    TestKit::advance(0.1);
    EXPECT_SNAPSHOT(window, "reader_selection_loupe");
    TestKit::simulate(g, UIGestureRecognizerStateEnded, toWindow(to));
    screen->selectPan(g);
    TestKit::advance(0.5);
    EXPECT_TRUE(screen->isShowSelectionView());
    EXPECT_SNAPSHOT(window, "reader_selection_menu");
    screen->clearAll();
    TestKit::advance(0.5);
    EXPECT_FALSE(screen->popController());
    close();
  }
}

TEST_F(ReaderPanelsTest, FootnotePopupAndTheNoteEditor) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    TestKit::useProfile(profile);
    if (!show("epub/moby-dick.epub")) GTEST_SKIP() << "corpus absent";
    atIshmael();
    screen->showFootNote_atRect("Whale. Sw. and Dan. hval. This animal is named from roundness or rolling."_ns,
                                CGRectMake(120, 200, 20, 20));
    TestKit::advance(0.5);
    ASSERT_TRUE(as<FootNoteViewController>(screen->popController()));
    EXPECT_SNAPSHOT(window, "reader_footnote_popup");

    // A digest's note popup opens the editor; finishing changes that note.
    selectWords(kIshmael, 15);
    screen->storeNote_forDigest("first"_ns, nullptr);
    auto digest = screen->readingDataModel()->digests()[0];
    screen->popNotesWithDigestModel_andRect(digest, CGRectMake(120, 200, 20, 20));
    auto popup = as<FootNoteViewController>(screen->popController());
    ASSERT_TRUE(popup);
    screen->footNoteViewControllerDidClick(popup);
    TestKit::advance(0.5);
    auto editor = screen->notesViewController();
    ASSERT_TRUE(editor);
    ASSERT_TRUE(editor->textView());
    editor->textView()->setText("second"_ns);
    screen->notesViewControllerDidFinishNotes(editor);
    EXPECT_EQ(screen->readingDataModel()->digests().size(), 1u);
    EXPECT_EQ(S(digest->notes()), "second");
    TestKit::advance(0.5);
    close();
  }
}

TEST_F(ReaderPanelsTest, SearchButtonAndToolbar) {
  TestKit::useProfile("ipad");
  if (!show("epub/moby-dick.epub")) GTEST_SKIP() << "corpus absent";
  atIshmael();
  screen->onSearchButtonClick(nullptr);
  TestKit::advance(0.5);
  EXPECT_TRUE(as<SearchTextViewController>(screen->popController())) << "the first press opens the panel";
  screen->onSearchButtonClick(nullptr);
  TestKit::advance(0.5);
  EXPECT_FALSE(screen->popController()) << "the second closes it";

  ReadingIndex page = screen->readingView()->curReadingIndex();
  QVFlowPosition b = ds()->getPositionByPageNumber(page);
  screen->searchTextViewControllerDidSelectPage_beginPos_endPos(page, b, b);
  TestKit::advance(0.5);
  EXPECT_TRUE(as<SearchTextToolbarViewController>(screen->modalController()));
  EXPECT_FALSE(screen->searchTextToolbarHasPrevious()) << "the first result has no previous";
  EXPECT_FALSE(screen->searchTextToolbarIsRTL());
  close();

  TestKit::useProfile("iphone6plus");
  if (!show("epub/kusamakura-japanese-vertical-writing.epub")) return;
  EXPECT_TRUE(screen->searchTextToolbarIsRTL()) << "vertical writing swaps the toolbar's directions";
  screen->onSearchButtonClick(nullptr);
  TestKit::advance(0.5);
  EXPECT_TRUE(screen->isSearching()) << "the phone presents the panel and searches";
  EXPECT_TRUE(screen->searchController());
}

}  // namespace

namespace {

// Two fingers that jump to 100 pt apart (so the pinch begins there), then
// move level to `to` over the seconds and lift.
void pinchFrom100(CGPoint center, double to, double seconds) {
  auto at = [&](double d) {
    return std::vector<CGPoint>{CGPointMake(center.x - d / 2, center.y), CGPointMake(center.x + d / 2, center.y)};
  };
  TestKit::Hand hand;
  hand.down(at(to > 100 ? 70 : 130));
  hand.moveTo(at(100));
  const int steps = std::max(1, static_cast<int>(seconds * 60));
  for (int i = 1; i <= steps; ++i) hand.moveTo(at(100 + (to - 100) * i / steps), seconds / steps);
  hand.up();
}

// An image viewer laid on the shown page as the page's element makers do.
Ref<QVImageBrowser> imageOnPage(const Ref<ReadingViewController>& screen, CGRect frame) {
  auto page = screen->readingView()->curPanel()->readingPages().front();
  auto b = QVImageBrowser::alloc()->initWithFrame(frame);
  page->addSubview(b);
  b->setOldView(page);
  b->setOldFrame(frame);
  b->setIsThumb(true);
  return b;
}

TEST_F(ReaderContentTest, PinchingAnImageInAndOutOfThePage) {
  if (!show("epub/moby-dick.epub")) GTEST_SKIP() << "corpus absent";
  auto view = screen->readingView();
  // The pinch alone: the screen's own two-finger gestures stand aside.
  for (Ref<UIView> v = view; v; v = v->superview())
    for (const auto& r : v->recognizerList()) r->setEnabled(false);
  auto recognizer = UIPinchGestureRecognizer::alloc()->initWithTarget_action(screen, SEL("imageOnPinch:"));
  view->addGestureRecognizer(recognizer);
  const CGRect thumb = CGRectMake(100, 250, 200, 140);
  struct Case {
    const char* name;
    bool fullScreen;  // the image is open full screen before the pinch
    double to;        // the fingers end this far apart (from 100)
    double seconds;
    bool endsFull;    // open full screen afterwards
  };
  const Case cases[] = {
      {"quick outward flick opens", false, 115, 0.25, true},
      {"slow stop at 1.1 springs back", false, 110, 0.8, false},
      {"slow outward past 1.2 opens", false, 130, 0.8, true},
      {"inward below 0.8 drops", true, 75, 0.8, false},
      {"slow stop at 0.9 stays full", true, 90, 0.8, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto b = imageOnPage(screen, thumb);
    auto page = b->superview();
    // As a pinch that began on it leaves it: lifted into the reading view.
    screen->setCurImageBrowserForTesting(b);
    screen->moveViewToReadingView(b);
    if (c.fullScreen) {
      b->setFrame_forThumb(view->bounds(), false);
      b->setIsThumb(false);
    }
    const CGPoint center = TestKit::centerOf(b);
    pinchFrom100(center, c.to, c.seconds);
    EXPECT_FALSE(screen->isPinchingImage());
    TestKit::advance(0.5);
    EXPECT_FALSE(screen->isAnimation());
    if (c.endsFull) {
      EXPECT_EQ(screen->curImageBrowser(), b);
      EXPECT_EQ(b->superview(), view);
      EXPECT_EQ(b->frame().size.width, view->bounds().size.width);
    } else {
      EXPECT_FALSE(screen->curImageBrowser());
      EXPECT_EQ(b->superview(), page) << "back in its place on the page";
    }
    b->removeFromSuperview();
    screen->setCurImageBrowserForTesting(nullptr);
  }

  // Fingers on text, not on an image: the pinch is cancelled at once.
  TestKit::pinch(TestKit::centerOf(view), 100, 150, 0.3);
  TestKit::advance(0.5);
  EXPECT_FALSE(screen->curImageBrowser());
  EXPECT_FALSE(screen->isPinchingImage());
}

}  // namespace
