// The search model over a scripted book (stops, resets and wrappers that
// misbehave) and over a real book.
#include "Classes/Reader/Search/Header/BookSearchModel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/QVEBridgeServices.h"
#include "Classes/EngineBridge/Header/QVPageTable.h"
#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Library/Header/BookManagerDB.h"
#include "Classes/TestSupport/Header/TestSandbox.h"
#include "Platform/Foundation/Header/Dispatch.h"

namespace {

// A fresh sandbox with the account hub and its library per test.
class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BookManagerDB::closeDatabase();
    root_ = sandbox_.emplace("search-test").path();
    std::filesystem::create_directories(root_ / "Bundle");
    auto info = NSDictionary::of({{"CFBundleIdentifier"_ns, "com.sorvel.reader"_ns},
                                  {"CFBundleShortVersionString"_ns, "1.0"_ns},
                                  {"SorvelDeviceKey"_ns, "search-test-key"_ns}});
    NSPropertyListSerialization::writePropertyList_toFile(info, nsstr((root_ / "Bundle" / "Info.plist").string()),
                                                          nullptr);
    NSBundle::setMainBundlePath(nsstr((root_ / "Bundle").string()));
    AccountManager::resetSharedManager();
    BookManager::registerWithAccountManager();
    hub = AccountManager::sharedManager();
    hub->postInit();
  }
  void TearDown() override {
    RunLoop::main().runUntilIdle();
    hub = nullptr;
    AccountManager::resetSharedManager();
    AccountManager::clearMakers();
    BookManagerDB::closeDatabase();
    sandbox_.reset();
  }
  void addBook(const std::string& bookID, int format) {
    auto db = BookManagerDB::getDatabaseObject();
    ASSERT_TRUE(db->executeUpdate(nsstr("insert into BookInfo (BookID,ContentType,Format,BookType,Owner) values ('" +
                                        bookID + "','full'," + std::to_string(format) + ",1,'')")));
    hub->bookManager()->initBooks();
  }
  Ref<AccountManager> hub;
  std::filesystem::path root_;
  std::optional<test_support::TestSandbox> sandbox_;
};

// Each chapter holds `perChapter` hits one paragraph apart. A step may be
// held inside the wrapper until the test lets it go.
class ScriptBook : public QVBookWrapper {
  NS_CLASS(ScriptBook, QVBookWrapper)
 public:
  int64_t chapters = 3;
  int64_t perChapter = 5;
  // Misbehaviours: answer every hit of the chapter whatever was asked;
  // answer a next position equal to the start.
  bool ignoreMax = false;
  bool stuckNext = false;
  dispatch_semaphore_t entered = dispatch_semaphore_create(0);
  dispatch_semaphore_t release = dispatch_semaphore_create(0);
  std::atomic<bool> hold{false};
  std::atomic<int> calls{0};

  int64_t getChapterCount() override { return chapters; }
  int64_t findTextInChapter_fromPosition_withMaxResultCount_nextPosition_successBlock_errorBlock(
      const Ref<NSString>& keyword, const QVFlowPosition& start, int64_t maxCount, QVFlowPosition* next,
      const FoundBlock& success, const ErrorBlock&) override {
    ++calls;
    if (hold) {
      dispatch_semaphore_signal(entered);
      dispatch_semaphore_wait(release, DISPATCH_TIME_FOREVER);
    }
    auto hits = NSMutableArray::array();
    if (keyword->utf8() == "hit") {
      for (int64_t p = start.paraIndex; p < perChapter; ++p) {
        if (!ignoreMax && static_cast<int64_t>(hits->count()) >= maxCount) break;
        hits->addObject(QVEFindTextResult::findTextResultWithFlowPos_withEndPos(
            QVFlowPositionMake(start.chapterIndex, p, 0), QVFlowPositionMake(start.chapterIndex, p, 3)));
      }
    }
    if (hits->count() == 0) {
      if (success) success(nullptr);
      return 0;
    }
    auto last = std::dynamic_pointer_cast<QVEFindTextResult>(hits->lastObject());
    // The scripted positions: the next search starts on the paragraph after.
    *next = stuckNext ? start : QVFlowPositionMake(start.chapterIndex, last->startPos().paraIndex + 1, 0);
    if (success) success(hits);
    return static_cast<int64_t>(hits->count());
  }
  Ref<QVETextSnippet> getFoundTextSnippetAt_withText_andEllipsis_andSnippetLength(
      const QVFlowPosition& hit, const Ref<NSString>& keyword, const Ref<NSString>& ellipsis, int64_t) override {
    auto text = ellipsis->utf8() + "a " + keyword->utf8() + " in " + std::to_string(hit.chapterIndex) + "." +
                std::to_string(hit.paraIndex);
    return QVETextSnippet::textSnippetWithText_startPos_endPos(nsstr(text), 3, 6);
  }
};

class Listener : public BookSearchModelDelegate {
 public:
  int finishes = 0;
  int counts = 0;
  void searchFinish() override { ++finishes; }
  void countChanged() override { ++counts; }
};

class SearchModelTest : public ReaderTest {
 protected:
  Ref<BookSearchModel> make() {
    book = ScriptBook::new_();
    ds = ReadingViewDataSource::new_();
    PageBreakerHooks hooks;
    hooks.openCopy = [] { return Ref<QVBookWrapper>(); };
    ds->setPageBreakerHooks(hooks);
    ds->adoptBook_bookID_format(book, "fake"_ns, 3);
    auto model = BookSearchModel::alloc()->initWithDataSource(ds);
    model->setDelegate(listener);
    return model;
  }
  void settle(const Ref<BookSearchModel>& model) {
    model->waitUntilStepsFinished();
    RunLoop::main().runUntilIdle();
  }
  std::vector<std::pair<int64_t, int64_t>> hits(const Ref<BookSearchModel>& model) {
    std::vector<std::pair<int64_t, int64_t>> out;
    for (int64_t i = 0; i < model->resultCount(); ++i) {
      auto s = model->searchSelectInfoAtIndex(i);
      out.emplace_back(s.beginPos.chapterIndex, s.beginPos.paraIndex);
    }
    return out;
  }
  Ref<ScriptBook> book;
  Ref<ReadingViewDataSource> ds;
  std::shared_ptr<Listener> listener = std::make_shared<Listener>();
};

TEST_F(SearchModelTest, StepsOfTheQuotaWalkEveryChapterInOrder) {
  auto model = make();
  model->setMaxResultCount(4);
  EXPECT_EQ(model->searchState(), kBookSearchIdle);
  model->setKeyWords("hit"_ns);
  settle(model);
  EXPECT_EQ(listener->counts, 1);
  EXPECT_EQ(model->resultCount(), 4);
  EXPECT_EQ(model->searchState(), kBookSearchHasMore);
  EXPECT_TRUE(model->hasMoreData());
  // The same keyword again neither resets nor restarts.
  model->setKeyWords("hit"_ns);
  settle(model);
  EXPECT_EQ(listener->counts, 1);
  EXPECT_EQ(model->resultCount(), 4);
  int guard = 0;
  while (model->hasMoreData() && guard++ < 20) {
    model->searchMore();
    settle(model);
  }
  EXPECT_EQ(model->searchState(), kBookSearchDone);
  std::vector<std::pair<int64_t, int64_t>> want;
  for (int64_t c = 0; c < 3; ++c)
    for (int64_t p = 0; p < 5; ++p) want.emplace_back(c, p);
  EXPECT_EQ(hits(model), want);
  // Done: no more steps.
  const int calls = book->calls;
  model->searchMore();
  settle(model);
  EXPECT_EQ(book->calls, calls);

  auto row = model->searchResultAtIndex(6);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->contentText()->utf8(), "\xE2\x8B\xAF" "a hit in 1.1");
  EXPECT_EQ(row->highlightRange().location, 3u);
  EXPECT_EQ(row->highlightRange().length, 3u);
  EXPECT_FALSE(model->searchResultAtIndex(15));
  auto outside = model->searchSelectInfoAtIndex(15);
  EXPECT_EQ(outside.readingIndex.type, kReadingIndexNone);
  EXPECT_EQ(outside.beginPos.chapterIndex, -1);
  EXPECT_EQ(outside.endPos.chapterIndex, -1);
}

TEST_F(SearchModelTest, NoHitEndsInOneFinishAndEmptyKeywordClears) {
  auto model = make();
  model->setKeyWords("none"_ns);
  settle(model);
  EXPECT_EQ(model->searchState(), kBookSearchDone);
  EXPECT_EQ(model->resultCount(), 0);
  EXPECT_EQ(listener->finishes, 1);

  model->setKeyWords("hit"_ns);
  settle(model);
  EXPECT_GT(model->resultCount(), 0);
  model->setKeyWords(nullptr);
  EXPECT_EQ(model->resultCount(), 0);
  EXPECT_EQ(model->searchState(), kBookSearchIdle);
  EXPECT_FALSE(model->keyWords());
}

// A wrapper that answers more than asked, or a next position that does not
// move, still ends: at the quota, and by leaving the chapter.
TEST_F(SearchModelTest, MisbehavingWrapperCannotLoopOrOverfill) {
  struct Case {
    const char* name;
    bool ignoreMax, stuckNext;
    int64_t firstStep;
  };
  for (const Case& c : {Case{"more than asked", true, false, 3}, Case{"next not past start", false, true, 3}}) {
    SCOPED_TRACE(c.name);
    auto model = make();
    book->ignoreMax = c.ignoreMax;
    book->stuckNext = c.stuckNext;
    model->setMaxResultCount(3);
    model->setKeyWords("hit"_ns);
    settle(model);
    EXPECT_EQ(model->resultCount(), c.firstStep);
    int guard = 0;
    while (model->hasMoreData() && guard++ < 50) {
      model->searchMore();
      settle(model);
    }
    EXPECT_EQ(model->searchState(), kBookSearchDone);
    EXPECT_LT(guard, 50);
  }
}

// A stop, reset or new keyword while a step is inside the wrapper: none of
// that step's hits, state or finishes arrive afterwards.
TEST_F(SearchModelTest, InterruptedStepLeaksNothing) {
  enum Act { kStop, kReset, kNewKeyword };
  for (Act act : {kStop, kReset, kNewKeyword}) {
    SCOPED_TRACE(act);
    auto model = make();
    listener->finishes = 0;
    book->hold = true;
    model->setKeyWords("hit"_ns);
    ASSERT_EQ(dispatch_semaphore_wait(book->entered, dispatch_time(DISPATCH_TIME_NOW, 10 * NSEC_PER_SEC)), 0);
    if (act == kStop) model->stopSearching();
    if (act == kReset) model->resetSearch();
    if (act == kNewKeyword) {
      book->hold = false;
      model->setKeyWords("none"_ns);
    }
    book->hold = false;
    dispatch_semaphore_signal(book->release);
    settle(model);
    EXPECT_EQ(model->resultCount(), 0);
    const int32_t want = act == kStop ? kBookSearchStopped : act == kReset ? kBookSearchIdle : kBookSearchDone;
    EXPECT_EQ(model->searchState(), want);
    EXPECT_EQ(listener->finishes, act == kNewKeyword ? 1 : 0);
    if (act == kStop) {
      const int calls = book->calls;
      model->searchMore();
      settle(model);
      EXPECT_EQ(book->calls, calls);
    }
  }
}

// ------------------------------------------------------------- real book

constexpr char kSerif[] = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
constexpr char kSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::string corpus(const std::string& name) { return std::string(SORVEL_SOURCE_DIR) + "/../shared/corpus/" + name; }

class SearchCorpusTest : public ReaderTest {
 protected:
  void SetUp() override {
    for (const char* f : {kSerif, kSans})
      if (!std::filesystem::exists(f)) GTEST_SKIP() << "fonts-dejavu-core is needed";
    if (!std::filesystem::exists(corpus("epub/moby-dick.epub"))) GTEST_SKIP() << "corpus absent";
    ReaderTest::SetUp();
    DocKernelAdapter::setBookWrapperMakers({});
    QVEBridgeServices::install({});
    DocKernelAdapter::setScreenProvider(nullptr);
    ASSERT_TRUE(DocKernelAdapter::initialize(nsstr(SORVEL_BINARY_DIR)));
    started_ = true;
    DocKernelAdapter::registerFont_withPath("DejaVu Serif"_ns, nsstr(kSerif));
    DocKernelAdapter::registerFont_withPath("DejaVu Sans"_ns, nsstr(kSans));
    DocKernelAdapter::setDefaultFont_withCharset("DejaVu Serif"_ns, 0);
    DocKernelAdapter::setBackupFont("DejaVu Serif"_ns);
  }
  void TearDown() override {
    if (started_) {
      if (ds) ds->closeBook();
      ds = nullptr;
      EXPECT_TRUE(DocKernelAdapter::destroy());
    }
    ReaderTest::TearDown();
  }
  bool started_ = false;
  Ref<ReadingViewDataSource> ds;
};

TEST_F(SearchCorpusTest, WhaleInStepsOfTwentyThroughTheBook) {
  addBook("moby", 3);
  ds = ReadingViewDataSource::new_();
  Ref<NSString> error;
  ASSERT_TRUE(ds->loadBookWithID_path_error("moby"_ns, nsstr(corpus("epub/moby-dick.epub")), &error));
  ds->layoutWithFontSize_andRect(48, CGRectMake(0, 0, 1242, 2208));
  ds->pageBreaker()->waitUntilIdle();

  auto listener = std::make_shared<Listener>();
  auto model = BookSearchModel::alloc()->initWithDataSource(ds);
  model->setDelegate(listener);
  auto settle = [&] {
    model->waitUntilStepsFinished();
    RunLoop::main().runUntilIdle();
  };
  model->setKeyWords("whale"_ns);
  settle();
  EXPECT_EQ(model->resultCount(), 20);
  EXPECT_EQ(model->searchState(), kBookSearchHasMore);
  int steps = 1;
  while (model->hasMoreData() && steps < 500) {
    const int64_t before = model->resultCount();
    model->searchMore();
    settle();
    ++steps;
    if (model->hasMoreData()) {
      EXPECT_EQ(model->resultCount() - before, 20);
    }
  }
  EXPECT_EQ(model->searchState(), kBookSearchDone);
  EXPECT_GT(model->resultCount(), 200);
  for (int64_t i = 1; i < model->resultCount(); ++i)
    ASSERT_TRUE(model->searchSelectInfoAtIndex(i - 1).beginPos < model->searchSelectInfoAtIndex(i).beginPos) << i;

  // A hit inside running text is cut out with the ellipsis; a short
  // heading may stand whole.
  int cut = 0;
  for (int64_t i = 0; i < model->resultCount(); i += 25) {
    auto row = model->searchResultAtIndex(i);
    ASSERT_TRUE(row) << i;
    const std::string text = row->contentText()->utf8();
    if (text.find("\xE2\x8B\xAF") != std::string::npos) ++cut;
    auto word = row->contentText()->substringWithRange(row->highlightRange());
    EXPECT_EQ(word->lowercaseString()->utf8(), "whale") << text;
    EXPECT_TRUE(row->chapterName() && row->chapterName()->length() > 0) << i;
    EXPECT_TRUE(row->pageNumber() && row->pageNumber()->length() > 0) << i;
    auto sel = model->searchSelectInfoAtIndex(i);
    EXPECT_TRUE(sel.readingIndex.type == kReadingIndexPage || sel.readingIndex.type == kReadingIndexFirstPage) << i;
  }
  EXPECT_GT(cut, 0);

  listener->finishes = 0;
  model->setKeyWords("xyzzy"_ns);
  settle();
  EXPECT_EQ(model->searchState(), kBookSearchDone);
  EXPECT_EQ(model->resultCount(), 0);
  EXPECT_EQ(listener->finishes, 1);
}

}  // namespace
