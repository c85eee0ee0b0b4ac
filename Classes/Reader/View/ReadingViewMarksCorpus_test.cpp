// Selection on a real book's reflowed pages: the view asks the book's pages
// for words and ranges as the reader does, in pixels.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/QVEBridgeServices.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Library/Header/BookManagerDB.h"
#include "Classes/Reader/Header/ReadingViewDataSource.h"
#include "Classes/Reader/View/Header/ReadingView.h"
#include "Classes/TestSupport/Header/TestSandbox.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIScreen.h"

namespace {

namespace fs = std::filesystem;
constexpr char kSerif[] = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
std::string corpus(const std::string& name) { return std::string(SORVEL_SOURCE_DIR) + "/../shared/corpus/" + name; }

// The reader's answers that selection needs, over the data source (the
// pages answer in points; px stays 1 unless a test lays out otherwise).
class BookAnswers : public NSObject, public ReadingViewDataSourceDelegate, public ReadingViewDelegate {
  NS_CLASS(BookAnswers, NSObject)
 public:
  Ref<ReadingViewDataSource> ds;
  double px = 1;
  double aspect = 1;
  Ref<BookSetting> readingViewBookSetting() override { return ds->bookSetting(); }
  ReadingIndex readingView_getNextPageNumber(V, I i) override { return ds->getNextIndexByIndex(i); }
  ReadingIndex readingView_getPrevPageNumber(V, I i) override { return ds->getPrveIndexByIndex(i); }
  double readingView_pageAspectRatioForIndex(V, I) override { return aspect; }
  Ref<QVETextContentData> inPoints(const Ref<QVETextContentData>& d) const {
    if (!d || !d->textRects()) return d;
    auto rects = NSMutableArray::array();
    for (NSUInteger k = 0; k < d->textRects()->count(); ++k) {
      CGRect r = d->textRects()->objectAtIndexAs<NSValue>(k)->CGRectValue();
      rects->addObject(NSValue::valueWithCGRect(
          CGRectMake(r.origin.x / px, r.origin.y / px, r.size.width / px, r.size.height / px)));
    }
    d->setTextRects(rects);
    return d;
  }
  // A page answers text queries once it has been drawn, as the reader's
  // pages are before anyone touches them.
  Ref<QVPageWrapper> drawn(I i) {
    if (i.type == 0) return nullptr;
    bool error = false;
    (void)ds->getImageByIndex_scale_bounds_isError(i, 1, CGRectMake(0, 0, 1, 1), &error);
    return ds->getPage(i);
  }
  id readingView_getSelectRectByIndex_point(V, I i, CGPoint p) override {
    auto page = drawn(i);
    return page ? inPoints(page->hitTestTextByPoint_mode(CGPointMake(p.x * px, p.y * px), 2)) : nullptr;
  }
  id readingView_getSelectRectByIndex_beginPoint_endPoint_strictMode(V, I i, CGPoint b, CGPoint e, bool strict) override {
    auto page = drawn(i);
    return page ? inPoints(page->getTextContentDataFromFixedStart_toEnd_strictMode(
                      CGPointMake(b.x * px, b.y * px), CGPointMake(e.x * px, e.y * px), strict))
                : nullptr;
  }
};

class MarksCorpusTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    if (!fs::exists(kSerif)) GTEST_SKIP() << "fonts-dejavu-core is needed";
    if (!fs::exists(corpus("epub/moby-dick.epub"))) GTEST_SKIP() << "corpus absent";
    UITestCase::SetUp();
    BookManagerDB::closeDatabase();
    sandbox_.emplace("marks-corpus");
    NSBundle::setMainBundlePath(nsstr(SORVEL_APP_BUNDLE));
    AccountManager::resetSharedManager();
    BookManager::registerWithAccountManager();
    AccountManager::sharedManager()->postInit();
    DocKernelAdapter::setBookWrapperMakers({});
    QVEBridgeServices::install({});
    DocKernelAdapter::setScreenProvider(nullptr);
    ASSERT_TRUE(DocKernelAdapter::initialize(nsstr(SORVEL_BINARY_DIR)));
    started_ = true;
    DocKernelAdapter::registerFont_withPath("DejaVu Serif"_ns, nsstr(kSerif));
    DocKernelAdapter::setDefaultFont_withCharset("DejaVu Serif"_ns, 0);
    DocKernelAdapter::setBackupFont("DejaVu Serif"_ns);
  }
  void TearDown() override {
    if (view) view->removeFromSuperview();
    view = nullptr;
    if (answers && answers->ds) answers->ds->closeBook();
    answers = nullptr;
    if (started_) {
      EXPECT_TRUE(DocKernelAdapter::destroy());
    }
    AccountManager::resetSharedManager();
    AccountManager::clearMakers();
    BookManagerDB::closeDatabase();
    UITestCase::TearDown();
    // The device folder goes next: later tests write their defaults to the old one.
    sandbox_.reset();
  }
  bool started_ = false;
  std::optional<test_support::TestSandbox> sandbox_;
  Ref<BookAnswers> answers;
  Ref<ReadingView> view;
};

TEST_F(MarksCorpusTest, MobyDickWordAndADragOverThePage) {
  auto db = BookManagerDB::getDatabaseObject();
  ASSERT_TRUE(db->executeUpdate("insert into BookInfo (BookID,ContentType,Format,BookType,Owner) values ('moby','full',3,1,'')"_ns));
  AccountManager::sharedManager()->bookManager()->initBooks();
  answers = BookAnswers::new_();
  answers->ds = ReadingViewDataSource::new_();
  Ref<NSString> error;
  ASSERT_TRUE(answers->ds->loadBookWithID_path_error("moby"_ns, nsstr(corpus("epub/moby-dick.epub")), &error));
  const CGSize size = TestKit::currentProfile().screen;
  // Laid out in pixels; the pages answer in points.
  const double px = UIScreen::mainScreen()->scale();
  answers->aspect = size.width / size.height;
  answers->ds->layoutWithFontSize_andRect(18 * px, CGRectMake(0, 0, size.width * px, size.height * px));
  answers->ds->pageBreaker()->waitUntilIdle();

  auto window = TestKit::makeKeyWindow();
  view = ReadingView::alloc()->initWithFrame_delegate_dataSourceDelegate_fictionDatasource(
      CGRectMake(0, 0, size.width, size.height), std::static_pointer_cast<ReadingViewDelegate>(answers),
      std::static_pointer_cast<ReadingViewDataSourceDelegate>(answers), {});
  window->addSubview(view);
  // A page of running text well inside the book.
  ReadingIndex at = answers->ds->getReadingIndexWithFlowPos(QVFlowPositionMake(6, 0, 0));
  at = answers->ds->getNextIndexByIndex(answers->ds->getNextIndexByIndex(at));
  view->reloadDataAtPageNumber_isAsync(at, false);
  TestKit::runUntilIdle();
  ASSERT_EQ(view->curReadingIndex().type, kReadingIndexPage);

  CGRect first, last;
  view->getFirstRect_lastRect(&first, &last);
  ASSERT_GT(first.size.width, 0);
  ASSERT_GT(last.origin.y, first.origin.y);
  // A press on the first line's first word selects that word.
  view->selectByPoint(CGPointMake(first.origin.x + 3, first.origin.y + first.size.height / 2));
  ASSERT_TRUE(view->isSelectString());
  const std::string word = view->selectString()->utf8();
  EXPECT_FALSE(word.empty());
  EXPECT_EQ(word.find(' '), std::string::npos) << word;
  // A drag from the first line down to the last gives one record over
  // every line between, its text the page's text in order.
  const CGPoint hold = CGPointMake(first.origin.x + 3, first.origin.y + first.size.height / 2);
  view->selectByHoldPoint_movePoint(hold, CGPointMake(last.origin.x + 3, last.origin.y + last.size.height / 2));
  EXPECT_GT(view->selectRectViews().size(), 5u);
  const std::string text = view->selectString()->utf8();
  EXPECT_EQ(text.rfind(word, 0), 0u) << text;
  EXPECT_GT(text.size(), 200u);
  EXPECT_TRUE(view->selectBeginPos() < view->selectEndPos());
  view->selectNoRect();
  EXPECT_FALSE(view->isSelectString());
}

}  // namespace
