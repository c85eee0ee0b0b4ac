// The reading screen over real books imported into the library, on the
// virtual clock.
#include "Classes/TestSupport/ReadingScreen/Header/ReadingScreenTestDevice.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/QVEBridgeServices.h"
#include "Classes/Fiction/Header/FictionAutoPaySetting.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Library/Header/BookManagerDB.h"
#include "Classes/Personal/Header/UserReadingStats.h"
#include "Classes/Reader/Header/BookSetting.h"
#include "Classes/Reader/Header/ReadingViewDataSource.h"
#include "Classes/EngineBridge/Header/QVEResultRecords.h"
#include "Classes/ReadingData/Header/BookmarkModel.h"
#include "Classes/ReadingData/Header/DigestModel.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Classes/ReadingData/Header/ReadingDataModel.h"
#include "Classes/Reader/View/Header/ReadingView.h"
#include "Classes/Tts/Header/TtsController.h"
#include "Classes/Reader/ReadingPage/Header/ReadingPage.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/Media/Header/Analytics.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIApplication.h"

namespace fs = std::filesystem;

namespace {

constexpr char kSerif[] = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

std::string corpus(const std::string& name) {
  return std::string(SORVEL_SOURCE_DIR) + "/../shared/corpus/" + name;
}

class ReadingScreenTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    if (!fs::exists(kSerif)) GTEST_SKIP() << "fonts-dejavu-core is needed";
    ASSERT_TRUE(reading_screen_test::startReadingDevice("reading-screen", SORVEL_APP_BUNDLE, SORVEL_BINARY_DIR, &root_,
                                                        &hub));
    engine_ = true;
    Analytics::reset();
    registered.clear();
    ReadingViewController::setReaderRegistrar(
        [this](const Ref<ReadingViewController>& c) { registered.push_back(c); });
  }
  void TearDown() override {
    ReadingViewController::setReaderRegistrar(nullptr);
    ReadingViewController::setShelfQuestion(nullptr);
    ReadingViewController::setClosingStep(nullptr);
    registered.clear();
    TestKit::runUntilIdle();
    if (engine_) {
      EXPECT_TRUE(DocKernelAdapter::destroy());
    }
    hub = nullptr;
    AccountManager::resetSharedManager();
    AccountManager::clearMakers();
    BookManagerDB::closeDatabase();
    std::error_code ec;
    fs::remove_all(root_, ec);
    UITestCase::TearDown();
  }
  Ref<BookInfo> import(const std::string& path) {
    return hub->bookManager()->importExternalFile_excludeFromBackup(NSURL::fileURLWithPath(nsstr(path)), false);
  }
  Ref<ReadingViewController> open(const Ref<BookInfo>& book, Ref<NSString>* error,
                                  const Ref<NSString>& password = nullptr) {
    return ReadingViewController::alloc()->initWithBookPath_orBookID_withPassword_error(
        nullptr, book->bookID(), password, error);
  }
  Ref<AccountManager> hub;
  std::vector<Ref<ReadingViewController>> registered;
  fs::path root_;
  bool engine_ = false;
};

TEST_F(ReadingScreenTest, OpensCorpusBooksAndRegistersThem) {
  struct Case {
    const char* file;
    const char* format;
  };
  for (const auto& c : {Case{"epub/moby-dick.epub", "LocalePub"}, Case{"txt/en_utf-8.txt", "LocalTXT"},
                        Case{"pdf/tracemonkey.pdf", "LocalPDF"}}) {
    SCOPED_TRACE(c.file);
    if (!fs::exists(corpus(c.file))) GTEST_SKIP() << "no corpus";
    {
      // Formats the bridge cannot open yet are left out.
      auto probe = ReadingViewDataSource::new_();
      if (!probe->loadBookWithID_path_error("probe"_ns, nsstr(corpus(c.file)), nullptr)) continue;
      probe->closeBook();
    }
    auto book = import(corpus(c.file));
    ASSERT_TRUE(book);
    Analytics::reset();
    registered.clear();
    Ref<NSString> error;
    auto screen = open(book, &error);
    ASSERT_TRUE(screen) << (error ? error->utf8() : "");
    EXPECT_FALSE(error);
    ASSERT_EQ(registered.size(), 1u);
    EXPECT_EQ(registered[0], screen);
    EXPECT_TRUE(screen->bookId()->isEqualToString(book->bookID()));
    EXPECT_FALSE(screen->isStoreSorvelBook());
    auto events = Analytics::eventsNamed("V3_COMMON_OPEN_BOOK_ENV"_ns);
    ASSERT_EQ(events.size(), 1u);
    auto attributes = events[0].attributes;
    EXPECT_EQ(attributes->objectForKey("Format"_ns)->description()->utf8(), c.format);
    EXPECT_TRUE(attributes->objectForKey("Theme"_ns));
    EXPECT_TRUE(attributes->objectForKey("Typography"_ns));
    screen->prepareCloseBook();
    screen->onClose();
    EXPECT_FALSE(screen->bookId());
    ASSERT_EQ(registered.size(), 2u);
    EXPECT_FALSE(registered[1]);
  }
}

TEST_F(ReadingScreenTest, FailedOpeningsGiveNilAndTheirTexts) {
  auto path = corpus("epub/moby-dick.epub");
  if (!fs::exists(path)) GTEST_SKIP() << "no corpus";

  // A file deleted after it was imported.
  auto gone = import(path);
  ASSERT_TRUE(gone);
  fs::remove(hub->bookDataFile(gone->bookID())->utf8());
  Ref<NSString> error;
  EXPECT_FALSE(open(gone, &error));
  ASSERT_TRUE(error);
  EXPECT_GT(error->length(), 0u);

  // A book whose file was broken after it was imported.
  auto other = corpus("epub/georgia-cfi.epub");
  if (fs::exists(other)) {
    auto bad = import(other);
    ASSERT_TRUE(bad);
    std::ofstream(hub->bookDataFile(bad->bookID())->utf8(), std::ios::trunc) << "PK\x03\x04 this is no zip";
    error = nullptr;
    EXPECT_FALSE(open(bad, &error));
    ASSERT_TRUE(error);
    EXPECT_GT(error->length(), 0u);
  }
  EXPECT_TRUE(registered.empty());
  EXPECT_TRUE(Analytics::eventsNamed("V3_COMMON_OPEN_BOOK_ENV"_ns).empty());
}

TEST_F(ReadingScreenTest, ScreenLockAndReadingTimeTimers) {
  auto path = corpus("txt/en_utf-8.txt");
  if (!fs::exists(path)) GTEST_SKIP() << "no corpus";
  auto book = import(path);
  ASSERT_TRUE(book);
  auto screen = open(book, nullptr);
  ASSERT_TRUE(screen);
  auto settings = hub->userSetting();
  auto app = UIApplication::sharedApplication();
  settings->setScreenLockTime(120);
  screen->view();  // loads the view: both timers start
  ASSERT_TRUE(screen->screenLockTimer());
  EXPECT_DOUBLE_EQ(screen->screenLockTimer()->timeInterval(), 5);

  TestKit::advance(5);
  EXPECT_TRUE(app->isIdleTimerDisabled());  // touched 5 s ago: stay awake
  TestKit::advance(110);
  EXPECT_TRUE(app->isIdleTimerDisabled());  // 115 s: not yet
  TestKit::advance(5);
  EXPECT_FALSE(app->isIdleTimerDisabled());  // 120 s: the screen may sleep

  auto stats = hub->readingStats();
  ASSERT_TRUE(stats);
  EXPECT_DOUBLE_EQ(stats->readTime(), 120);

  settings->setScreenLockTime(-1);
  TestKit::advance(5);
  EXPECT_TRUE(app->isIdleTimerDisabled());

  // Resigning stops both timers; nothing counts while away.
  screen->onAppDidWillResignActive(nullptr);
  EXPECT_FALSE(screen->screenLockTimer());
  EXPECT_FALSE(screen->readingStatsTimer());
  double counted = stats->readTime();
  TestKit::advance(300);
  EXPECT_DOUBLE_EQ(stats->readTime(), counted);

  screen->onAppDidBecomeActive(nullptr);
  ASSERT_TRUE(screen->screenLockTimer());
  EXPECT_DOUBLE_EQ(screen->screenLockTimer()->timeInterval(), 31);
  EXPECT_FALSE(app->isIdleTimerDisabled());
  TestKit::advance(31);
  EXPECT_TRUE(app->isIdleTimerDisabled());
  TestKit::advance(29);
  EXPECT_DOUBLE_EQ(stats->readTime(), counted + 60);

  screen->onClose();
  EXPECT_FALSE(app->isIdleTimerDisabled());
  EXPECT_FALSE(screen->screenLockTimer());
}

TEST_F(ReadingScreenTest, ClosingStoresProgressAndClearsMediaCaches) {
  auto path = corpus("epub/moby-dick.epub");
  if (!fs::exists(path)) GTEST_SKIP() << "no corpus";
  auto book = import(path);
  ASSERT_TRUE(book);
  auto screen = ReadingViewController::alloc()->initWithBookPath_orBookID_position_withPassword_error(
      nullptr, book->bookID(), QVFlowPositionMake(60, 0, 0), nullptr, nullptr);
  ASSERT_TRUE(screen);
  auto tts = screen->ensureTtsController();
  (void)screen->view();
  TestKit::runUntilIdle();
  tts->speakWithReadingIndex(screen->readingView()->curReadingIndex());
  ASSERT_TRUE(tts->isSpeaking());
  auto tmp = NSTemporaryDirectory()->utf8();
  fs::create_directories(tmp + "/VideoCache/a");
  fs::create_directories(tmp + "/AudioCache");

  double percent = screen->readingDataSource()->getPercentForFlowPosition(screen->currentFlowPosition());
  auto expected = static_cast<int32_t>(percent * 100);
  ASSERT_GT(expected, 0);
  screen->prepareCloseBook();

  std::ifstream in(hub->readingDataFileForBook(book->bookID())->utf8());
  std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(xml.find("ReadingProgress=\"" + std::to_string(expected) + "\""), std::string::npos) << xml.substr(0, 400);
  EXPECT_EQ(hub->bookManager()->getBookInfoByBookID(book->bookID())->readingProgress(), expected);
  EXPECT_FALSE(fs::exists(tmp + "/VideoCache"));
  EXPECT_FALSE(fs::exists(tmp + "/AudioCache"));
  EXPECT_FALSE(tts->isSpeaking());
  EXPECT_TRUE(hub->userSetting()->openedOneBook());
  screen->onClose();
}

// The close pictures the screen right after: the neighbours' pages go first,
// the page shown stays, and the picture is the same.
TEST_F(ReadingScreenTest, ClosingLetsTheNeighbourPagesGoAndTheScreenStaysTheSame) {
  auto path = corpus("epub/moby-dick.epub");
  if (!fs::exists(path)) GTEST_SKIP() << "no corpus";
  auto book = import(path);
  ASSERT_TRUE(book);
  auto screen = ReadingViewController::alloc()->initWithBookPath_orBookID_position_withPassword_error(
      nullptr, book->bookID(), QVFlowPositionMake(60, 0, 0), nullptr, nullptr);
  ASSERT_TRUE(screen);
  auto window = TestKit::makeKeyWindow();
  window->setRootViewController(screen);
  TestKit::runUntilIdle();
  auto view = screen->readingView();
  ASSERT_TRUE(view);
  auto pictured = [&] {
    int n = 0;
    for (auto& panel : view->panels())
      for (auto& page : panel->readingPages())
        if (auto p = std::dynamic_pointer_cast<ReadingPage>(page); p && p->pageContentView()->image()) ++n;
    return n;
  };
  auto shot = [&] {
    UIGraphicsBeginImageContextWithOptions(view->bounds().size, false, 1);
    view->layer()->renderInContext(UIGraphicsGetCurrentContext());
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    auto png = UIImagePNGRepresentation(image);
    return png ? std::string(static_cast<const char*>(png->bytes()), png->length()) : std::string();
  };
  ASSERT_EQ(pictured(), 3) << "the page and both neighbours";
  const std::string before = shot();
  ASSERT_FALSE(before.empty());
  screen->prepareCloseBook();
  EXPECT_EQ(pictured(), 1);
  EXPECT_TRUE(shot() == before) << "the close's picture changed";
  screen->onClose();
  window->setRootViewController(nullptr);
  TestKit::runUntilIdle();
}

TEST_F(ReadingScreenTest, BackOnABookNotOnTheShelfAsksAndDecliningRemovesIt) {
  auto path = corpus("txt/en_utf-8.txt");
  if (!fs::exists(path)) GTEST_SKIP() << "no corpus";
  struct Case {
    bool notOnShelf;
    bool keep;
    bool asked;
    bool remains;
  };
  for (const auto& c : {Case{true, false, true, false}, Case{true, true, true, true},
                        Case{false, false, false, true}}) {
    SCOPED_TRACE(std::to_string(c.notOnShelf) + std::to_string(c.keep));
    auto book = import(path);
    ASSERT_TRUE(book);
    book->setNotOnShelf(c.notOnShelf);
    hub->bookManager()->updateBookInfo(book);
    auto screen = open(book, nullptr);
    ASSERT_TRUE(screen);
    int asked = 0, closed = 0;
    ReadingViewController::setShelfQuestion(
        [&](const Ref<NSString>& message, const Ref<NSString>&, const Ref<NSString>&,
            std::function<void(bool)> answer) {
          ++asked;
          EXPECT_TRUE(message->isEqualToString("STRING_BOOKSHELF_ADD_TO_BOOKSHELF_IF_LIKE"_ns));
          answer(c.keep);
        });
    ReadingViewController::setClosingStep([&](bool) { ++closed; });
    Analytics::reset();
    screen->onBackToShelfButtonClick(nullptr);
    EXPECT_EQ(asked, c.asked ? 1 : 0);
    EXPECT_EQ(closed, 1);
    auto after = hub->bookManager()->getBookInfoByBookID(book->bookID());
    EXPECT_EQ(static_cast<bool>(after), c.remains);
    if (after) {
      EXPECT_FALSE(after->notOnShelf());
    }
    auto back = Analytics::eventsNamed("V3_READING_TOOLBAR_BUTTON_CLICKED"_ns);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_TRUE(back[0].label->isEqualToString("Back"_ns));
    screen->onClose();
    if (after) hub->bookManager()->removeBook(after);
  }
}

// Moby-Dick laid out at a phone's page and fully paginated.
class ReadingViewAnswersTest : public ReadingScreenTest {
 protected:
  void SetUp() override {
    ReadingScreenTest::SetUp();
    if (IsSkipped()) return;
    auto path = corpus("epub/moby-dick.epub");
    if (!fs::exists(path)) GTEST_SKIP() << "no corpus";
    book = import(path);
    ASSERT_TRUE(book);
    screen = open(book, nullptr);
    ASSERT_TRUE(screen);
    ds = screen->readingDataSource();
    ds->layoutWithFontSize_andRect(18, CGRectMake(0, 0, 375, 667));
    ds->pageBreaker()->waitUntilIdle();
    ASSERT_TRUE(ds->isTotalPageReady());
    // A page well inside a chapter, and the one after it.
    page = ds->getIndexByPercent(0.3);
    next = ds->getNextIndexByIndex(page);
    ASSERT_EQ(page.type, 2);
    ASSERT_EQ(next.type, 2);
  }
  void TearDown() override {
    if (screen) screen->onClose();
    screen = nullptr;
    ReadingScreenTest::TearDown();
  }
  // A bookmark at the start of a page (atom offset moves it inside).
  void markPage(const ReadingIndex& index, int64_t atoms = 0) {
    auto pos = ds->getPositionByPageNumber(index);
    pos.atomIndex += atoms;
    screen->readingDataModel()->addBookMark(
        BookmarkModel::alloc()->initWithBookWrapper_content_refPos(ds->bookWrapper(), "q"_ns, pos));
  }
  Ref<BookInfo> book;
  Ref<ReadingViewController> screen;
  Ref<ReadingViewDataSource> ds;
  ReadingIndex page{}, next{};
};

TEST_F(ReadingViewAnswersTest, BookmarksOfASpread) {
  markPage(next);
  auto v = screen->readingView();
  EXPECT_TRUE(screen->readingView_indexIsMarked_doublePage(v, page, true));
  EXPECT_FALSE(screen->readingView_indexIsMarked_doublePage(v, page, false));
  EXPECT_TRUE(screen->readingView_indexIsMarked_doublePage(v, next, false));
  EXPECT_FALSE(screen->readingView_indexIsMarked_doublePage(v, ReadingIndexNone(), true));
}

TEST_F(ReadingScreenTest, PaginationIsKeptForTheNextOpening) {
  auto path = corpus("epub/moby-dick.epub");
  if (!fs::exists(path)) GTEST_SKIP() << "no corpus";
  auto book = import(path);
  ASSERT_TRUE(book);
  auto screen = open(book, nullptr);
  ASSERT_TRUE(screen);
  auto breaker = screen->readingDataSource()->pageBreaker();
  // The screen's page sizes at every font size get their tables at opening.
  auto keys = breaker->tableKeys();
  ASSERT_EQ(keys.size(), 12u);
  auto env = QVPageBreakEnv::alloc()->initWithString(nsstr(keys[3]));
  ASSERT_TRUE(env);
  breaker->startInBackground(env);
  breaker->waitUntilIdle();
  ASSERT_TRUE(breaker->tableForEnv(env)->parsed());
  screen->onClose();
  screen = nullptr;
  breaker = nullptr;

  auto file = AccountManager::bookPageInfoFile(book->bookID())->utf8();
  ASSERT_TRUE(fs::exists(file));
  auto json = NSJSONSerialization::JSONObjectWithData_options_error(
      NSData::dataWithContentsOfFile(nsstr(file)), 0, nullptr);
  auto breaks = as<NSDictionary>(as<NSDictionary>(json)->objectForKey("pageBreaks"_ns));
  ASSERT_TRUE(breaks);
  EXPECT_EQ(breaks->count(), 12u);
  auto counts = as<NSArray>(breaks->objectForKey(nsstr(keys[3])));
  ASSERT_TRUE(counts);
  for (NSUInteger i = 0; i < counts->count(); ++i) EXPECT_GE(as<NSNumber>(counts->objectAtIndex(i))->longLongValue(), 0);

  struct Case {
    const char* name;
    bool touchBook;
    bool parsed;
  };
  for (const auto& c : {Case{"the same book", false, true}, Case{"the book file changed since", true, false}}) {
    SCOPED_TRACE(c.name);
    if (c.touchBook) {
      auto bookFile = AccountManager::sharedManager()->bookDataFile(book->bookID())->utf8();
      fs::last_write_time(bookFile, fs::last_write_time(bookFile) + std::chrono::hours(1));
    }
    auto again = open(book, nullptr);
    ASSERT_TRUE(again);
    auto table = again->readingDataSource()->pageBreaker()->tableForEnv(env);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->parsed(), c.parsed);
    EXPECT_EQ(fs::exists(file), c.parsed) << "a file of another book file is dropped";
    again->readingDataSource()->pageBreaker()->stop();
    again->onClose();
  }
}

TEST_F(ReadingScreenTest, ReleasingTheBookmarkPull) {
  // Fixed pages sit in the view's own panels, so the shown page is known.
  auto path = corpus("pdf/tracemonkey.pdf");
  if (!fs::exists(path)) GTEST_SKIP() << "no corpus";
  auto book = import(path);
  ASSERT_TRUE(book);
  auto screen = open(book, nullptr);
  if (!screen) GTEST_SKIP() << "PDF books do not open here";
  auto ds = screen->readingDataSource();
  ds->layoutWithFontSize_andRect(18, CGRectMake(0, 0, 375, 667));
  if (ds->pageBreaker()) ds->pageBreaker()->waitUntilIdle();
  struct Case {
    const char* name;
    bool doubleColumn;
    bool vertical;
    size_t left;
  };
  for (const auto& c : {Case{"spread, horizontal writing", true, false, 1},
                        Case{"spread, vertical writing", true, true, 2},
                        Case{"one page", false, false, 2}}) {
    SCOPED_TRACE(c.name);
    auto view = ReadingView::new_()->initWithFrame_delegate_dataSourceDelegate_fictionDatasource(
        CGRectMake(0, 0, 375, 667), std::static_pointer_cast<ReadingViewDelegate>(screen),
        std::static_pointer_cast<ReadingViewDataSourceDelegate>(screen), {});
    view->setPageViewDoubleColumn(c.doubleColumn);
    view->reloadDataAtPageNumber_isAsync(ReadingIndexMake(2, 4, 0), false);
    screen->setReadingView(view);
    auto shown = view->curReadingIndex();
    ASSERT_EQ(shown.type, 2);
    auto& marks = screen->readingDataModel()->bookMarks();
    marks.clear();
    auto mark = [&](const ReadingIndex& index, int64_t atoms) {
      auto pos = ds->getPositionByPageNumber(index);
      pos.atomIndex += atoms;
      screen->readingDataModel()->addBookMark(
          BookmarkModel::alloc()->initWithBookWrapper_content_refPos(ds->bookWrapper(), "q"_ns, pos));
    };
    mark(shown, 0);
    mark(shown, 3);  // two on the shown page go in one release
    mark(ds->getNextIndexByIndex(shown), 0);
    mark(ReadingIndexMake(2, 10, 0), 0);
    ASSERT_EQ(marks.size(), 4u);
    screen->readingViewDidEndBookmarkEdit_isFirstPage(false, c.vertical);
    EXPECT_EQ(marks.size(), c.left);
    EXPECT_FALSE(screen->markButtonSelected());
    // A pull that adds marks the page being read.
    screen->readingViewDidEndBookmarkEdit_isFirstPage(true, c.vertical);
    EXPECT_EQ(marks.size(), c.left + 1);
    EXPECT_TRUE(screen->markButtonSelected());
    screen->setReadingView(nullptr);
  }
  screen->onClose();
}

TEST_F(ReadingViewAnswersTest, DigestsOfAPageAndTheirRectangles) {
  auto v = screen->readingView();
  auto begin = ds->getPositionByPageNumber(page);
  auto end = begin;
  end.atomIndex += 12;
  auto digest = DigestModel::alloc()->initWithBookWrapper_startPosition_endPosition_content_notes(
      ds->bookWrapper(), begin, end, "q"_ns, nullptr);
  ASSERT_TRUE(digest);
  screen->readingDataModel()->addDigest(digest);
  auto shown = screen->readingView_getDigestByPageIndex(v, page);
  ASSERT_TRUE(shown);
  ASSERT_EQ(shown->count(), 1u);
  EXPECT_EQ(shown->objectAtIndex(0), std::static_pointer_cast<NSObject>(digest));
  EXPECT_FALSE(screen->readingView_getDigestByPageIndex(v, next)) << "the digest lies on the page before";
  // The page's rectangles are asked once it is drawn.
  bool failed = false;
  ASSERT_TRUE(ds->getImageByIndex_scale_bounds_isError(page, 1, CGRectMake(0, 0, 375, 667), &failed));
  bool isEnd = false;
  auto rects = screen->readingView_getRectsByIndex_beginPos_endPos_isEnd(v, page, begin, end, &isEnd);
  EXPECT_TRUE(isEnd);
  ASSERT_FALSE(rects.empty());
  // The first words of the page: inside it, above its middle.
  EXPECT_GT(rects[0].size.width, 0);
  EXPECT_LT(rects[0].origin.y, 667 / 2.0);
  EXPECT_TRUE(screen->readingView_getRectsByIndex_beginPos_endPos_isEnd(v, next, begin, end, nullptr).empty());
}

TEST_F(ReadingViewAnswersTest, HeaderTitleBatteryAndReadAlongColour) {
  auto v = screen->readingView();
  EXPECT_EQ(screen->readingView_bookNameForIndex(v, ReadingIndexMake(1, 0, 0)), "");
  EXPECT_EQ(screen->readingView_bookNameForIndex(v, page), ds->getBookTitle()->utf8());

  auto settings = hub->userSetting();
  settings->setShowBatteryAndDate(true);
  EXPECT_TRUE(screen->showBatteryAndDate());
  settings->setShowBatteryAndDate(false);
  EXPECT_FALSE(screen->showBatteryAndDate());

  auto colour = screen->readingViewGetOverlayHighlightColor();
  ASSERT_TRUE(colour);
  CGFloat r = 0, g = 0, b = 0, a = 0;
  ASSERT_TRUE(colour->getRed_green_blue_alpha(&r, &g, &b, &a));
  EXPECT_NEAR(r * 255, 218, 0.5);
  EXPECT_NEAR(g * 255, 125, 0.5);
  EXPECT_NEAR(b * 255, 28, 0.5);
  EXPECT_DOUBLE_EQ(a, 1);
  // Kept: the book is asked once.
  EXPECT_EQ(screen->readingViewGetOverlayHighlightColor(), colour);
}

TEST_F(ReadingViewAnswersTest, RangeAcrossThreePages) {
  auto third = ds->getNextIndexByIndex(next);
  ASSERT_EQ(third.type, 2);
  QVFlowPosition from = ds->getPositionByPageNumber(page);
  from.atomIndex += 5;
  QVFlowPosition to = ds->getPositionByPageNumber(third);
  to.atomIndex += 5;
  struct Case {
    const char* name;
    ReadingIndex index;
    bool startMoves;
    bool ends;
  };
  for (const auto& c : {Case{"first page", page, false, false}, Case{"middle page", next, true, false},
                        Case{"last page", third, true, true}}) {
    SCOPED_TRACE(c.name);
    QVFlowPosition start = from, end = to;
    bool ends = !c.ends;
    // Pages are asked for their text once the view has drawn them.
    ds->getImageByIndex_scale_bounds_isError(c.index, 1, CGRectMake(0, 0, 375, 667), nullptr);
    auto data = ds->getContentDataByPageIndex_startPos_endPos_isEnd(c.index, &start, &end, &ends);
    ASSERT_TRUE(data);
    EXPECT_EQ(ends, c.ends);
    EXPECT_EQ(!(start == from), c.startMoves);
    if (c.ends) EXPECT_TRUE(end == to);
    else EXPECT_TRUE(end < to);
    ASSERT_TRUE(data->textRects());
    EXPECT_GT(data->textRects()->count(), 0u);
  }
  QVFlowPosition start = from, end = to;
  EXPECT_FALSE(ds->getContentDataByPageIndex_startPos_endPos_isEnd(ReadingIndexNone(), &start, &end, nullptr));
}

TEST_F(ReadingViewAnswersTest, DigestsOfAPage) {
  QVFlowPosition top = ds->getPositionByPageNumber(next);
  QVFlowPosition before = ds->getPositionByPageNumber(page);
  before.atomIndex += 2;
  QVFlowPosition inside = top, further = top;
  inside.atomIndex += 1;
  further.atomIndex += 6;
  auto model = screen->readingDataModel();
  // Ends where the next page starts: it belongs to this page only.
  auto endsAtTop = DigestModel::alloc()->initWithBookWrapper_startPosition_endPosition_content_notes(
      ds->bookWrapper(), before, top, "a"_ns, nullptr);
  auto onlyNext = DigestModel::alloc()->initWithBookWrapper_startPosition_endPosition_content_notes(
      ds->bookWrapper(), inside, further, "b"_ns, nullptr);
  model->addDigest(endsAtTop);
  model->addDigest(onlyNext);
  ASSERT_EQ(model->digests().size(), 2u);
  auto onNext = ds->getDigestByPageIndex(next);
  ASSERT_TRUE(onNext);
  ASSERT_EQ(onNext->count(), 1u);
  EXPECT_EQ(onNext->objectAtIndex(0), onlyNext);
  auto onPage = ds->getDigestByPageIndex(page);
  ASSERT_TRUE(onPage);
  ASSERT_EQ(onPage->count(), 1u);
  EXPECT_EQ(onPage->objectAtIndex(0), endsAtTop);
  EXPECT_FALSE(ds->getDigestByPageIndex(ds->getIndexByPercent(0.8)));
}

TEST_F(ReadingScreenTest, BookmarkQuotesCountAsciiAsHalf) {
  struct Case {
    const char* file;
    size_t most;
  };
  for (const auto& c : {Case{"epub/moby-dick.epub", 120}, Case{"epub/kusamakura-japanese-vertical-writing.epub", 60}}) {
    SCOPED_TRACE(c.file);
    if (!fs::exists(corpus(c.file))) continue;
    auto book = import(corpus(c.file));
    ASSERT_TRUE(book);
    auto screen = open(book, nullptr);
    ASSERT_TRUE(screen);
    auto ds = screen->readingDataSource();
    ds->layoutWithFontSize_andRect(18, CGRectMake(0, 0, 375, 667));
    if (ds->pageBreaker()) ds->pageBreaker()->waitUntilIdle();
    auto index = ds->getIndexByPercent(0.5);
    ds->getImageByIndex_scale_bounds_isError(index, 1, CGRectMake(0, 0, 375, 667), nullptr);
    auto quote = ds->getWholeTextByPageIndex(index);
    ASSERT_TRUE(quote);
    // A full page holds more than a quote: the quote is cut at 60 units,
    // an ASCII character counting half.
    double units = 0;
    for (NSUInteger i = 0; i < quote->length(); ++i) units += quote->characterAtIndex(i) < 128 ? 0.5 : 1;
    EXPECT_LE(quote->length(), c.most) << quote->utf8();
    EXPECT_GT(units, 59) << quote->utf8();
    EXPECT_LE(units, 60) << quote->utf8();
    EXPECT_FALSE(ds->getWholeTextByPageIndex(ReadingIndexNone()));
    screen->onClose();
  }
}

TEST_F(ReadingScreenTest, BatteryAndDateNeverOnFixedPages) {
  auto path = corpus("pdf/tracemonkey.pdf");
  if (!fs::exists(path)) GTEST_SKIP() << "no corpus";
  auto book = import(path);
  ASSERT_TRUE(book);
  auto screen = open(book, nullptr);
  if (!screen) GTEST_SKIP() << "PDF books do not open here";
  hub->userSetting()->setShowBatteryAndDate(true);
  auto setting = screen->readingDataSource()->bookSetting();
  if (setting && !setting->isReflow()) {
    EXPECT_FALSE(screen->showBatteryAndDate());
  }
  screen->onClose();
}

class PageOwner : public NSObject, public ReadingPageDelegate {
  NS_CLASS(PageOwner, NSObject)
 public:
  bool readingPageIsReflow() override { return true; }
  bool readingPageIsVerticalWritingMode() override { return false; }
  double readingPageCurrentLineGap() override { return 1.5; }
  void readingPageLoadFail(const Ref<ReadingPage>&) override {}
  bool isFullscreenSpread(const Ref<ReadingPanelPage>&) override { return false; }
};

// A page of Moby-Dick with two digests, the second with a note, as the
// reader shows it on a phone and a tablet.
TEST_F(ReadingScreenTest, PageWithDigestsSnapshots) {
  auto path = corpus("epub/moby-dick.epub");
  if (!fs::exists(path)) GTEST_SKIP() << "no corpus";
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    TestKit::useProfile(profile);
    const auto& p = TestKit::currentProfile();
    UIGraphicsSetMainScreenScale(p.scale);
    auto book = import(path);
    ASSERT_TRUE(book);
    auto screen = open(book, nullptr);
    ASSERT_TRUE(screen);
    auto ds = screen->readingDataSource();
    CGSize size = p.screen;
    ds->layoutWithFontSize_andRect(18 * p.scale, CGRectMake(0, 0, size.width * p.scale, size.height * p.scale));
    ds->pageBreaker()->waitUntilIdle();
    auto index = ds->getIndexByPercent(0.3);
    bool error = false;
    auto image = ds->getImageByIndex_scale_bounds_isError(index, 1, CGRectMake(0, 0, size.width, size.height), &error);
    ASSERT_TRUE(image);

    auto owner = PageOwner::new_();
    auto page = ReadingPage::alloc()->initWithDelegate(owner);
    page->setFrame(CGRectMake(0, 0, size.width, size.height));
    page->setPageImage_scale_offset(image, 1.0, CGPointMake(0, 0));
    EXPECT_EQ(page->state(), kReadingPageReady);

    QVFlowPosition top = ds->getPositionByPageNumber(index);
    auto underline = [&](QVFlowPosition from, int64_t atoms, const char* note) {
      QVFlowPosition to = from;
      to.atomIndex += atoms;
      auto digest = DigestModel::alloc()->initWithBookWrapper_startPosition_endPosition_content_notes(
          ds->bookWrapper(), from, to, "d"_ns, note ? nsstr(note) : nullptr);
      QVFlowPosition s = from, e = to;
      ds->getImageByIndex_scale_bounds_isError(index, 1, CGRectMake(0, 0, size.width, size.height), nullptr);
      auto data = ds->getContentDataByPageIndex_startPos_endPos_isEnd(index, &s, &e, nullptr);
      ASSERT_TRUE(data && data->textRects() && data->textRects()->count() > 0);
      auto rects = data->textRects();
      for (NSUInteger i = 0; i < rects->count(); ++i) {
        CGRect r = rects->objectAtIndexAs<NSValue>(i)->CGRectValue();
        page->addDigestViewByDigestModel_andRect_andIsLastRect(digest, r, i + 1 == rects->count());
      }
    };
    QVFlowPosition first = top;
    first.atomIndex += 40;
    underline(first, 90, nullptr);
    QVFlowPosition second = top;
    second.paraIndex += 1;
    second.atomIndex = 10;
    underline(second, 60, "A note on this line.");
    ASSERT_GE(page->digestViews()->count(), 2u);
    EXPECT_SNAPSHOT(page, "reading_page_moby_dick_digests");
    screen->onClose();
    hub->bookManager()->removeBook(book);
  }
  UIGraphicsSetMainScreenScale(1);
}

TEST_F(ReadingScreenTest, PlainInitAnswersNil) {
  EXPECT_FALSE(ReadingViewController::alloc()->init());
  EXPECT_FALSE(ReadingViewController::alloc()->initWithCoder(nullptr));
}

}  // namespace
