// The live objects of pages through the data source: a test-made book with
// every element kind and a comic chapter, and the narration clips of
// moby-dick-mo.epub.
#include <filesystem>

#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/QVEBookWrapper.h"
#include "Classes/EngineBridge/Header/QVEBridgeServices.h"
#include "Classes/EngineBridge/Header/QVEPageObjectWrappers.h"
#include "Classes/TestSupport/Reader/Header/ElementBook.h"
#include "Classes/Reader/Header/ReadingViewDataSource.h"
#include "Classes/Reader/ReaderTestUtil.h"
#include "Platform/Graphics/Header/UIGraphics.h"

using namespace reader_test;

namespace {

constexpr char kSerif[] = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

// Counts what the data source asks the book for its clips.
class CountingBook : public QVEBookWrapper {
  NS_CLASS(CountingBook, QVEBookWrapper)
 public:
  static inline std::map<int64_t, int> asked;
  Ref<NSArray> getChapterMediaOverlayParInfo(int64_t chapter) override {
    ++asked[chapter];
    return QVEBookWrapper::getChapterMediaOverlayParInfo(chapter);
  }
};

class ObjectsTest : public ReaderTest {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kSerif)) GTEST_SKIP() << "fonts-dejavu-core is needed";
    ReaderTest::SetUp();
    CountingBook::asked.clear();
    DocKernelAdapter::setBookWrapperMakers({nullptr, nullptr, [](IQVEBook* book, bool fiction) -> Ref<QVBookWrapper> {
                                              return CountingBook::alloc()->initWithHandle_isFictionBook(book, fiction);
                                            }});
    QVEBridgeServices::install({});
    DocKernelAdapter::setScreenProvider(nullptr);
    UIGraphicsSetMainScreenScale(2);
    ASSERT_TRUE(DocKernelAdapter::initialize(nsstr(SORVEL_BINARY_DIR)));
    started_ = true;
    DocKernelAdapter::registerFont_withPath("DejaVu Serif"_ns, nsstr(kSerif));
    DocKernelAdapter::setDefaultFont_withCharset("DejaVu Serif"_ns, 0);
    DocKernelAdapter::setBackupFont("DejaVu Serif"_ns);
  }
  void TearDown() override {
    ds_ = nullptr;
    if (started_) {
      UIGraphicsSetMainScreenScale(1);
      EXPECT_TRUE(DocKernelAdapter::destroy());
      DocKernelAdapter::setBookWrapperMakers({});
    }
    ReaderTest::TearDown();
  }
  Ref<ReadingViewDataSource> open(const std::string& bookID, const std::string& path) {
    addBook(bookID, 3);
    auto ds = ReadingViewDataSource::new_();
    Ref<NSString> error;
    if (!ds->loadBookWithID_path_error(nsstr(bookID), nsstr(path), &error)) {
      ADD_FAILURE() << "not opened: " << (error ? error->utf8() : "");
      return nullptr;
    }
    ds->layoutWithFontSize_andRect(32, CGRectMake(0, 0, 1536, 2048));
    ds->pageBreaker()->waitUntilIdle();
    ds_ = ds;
    return ds;
  }
  Ref<ReadingViewDataSource> openElementBook(int galleries) {
    const std::string path = (root_ / "elements.epub").string();
    if (!element_book::writeBook(path, galleries, 2)) return nullptr;
    return open("element-book", path);
  }
  bool started_ = false;
  Ref<ReadingViewDataSource> ds_;
};

size_t count(const Ref<NSArray>& a) { return a ? a->count() : 0; }

TEST_F(ObjectsTest, EveryElementKindOfThePage) {
  auto ds = openElementBook(2);
  ASSERT_TRUE(ds);
  const auto page = ReadingIndexForPage(0);
  ASSERT_EQ(ds->getNextIndexByIndex(page).chapterIndex, 1) << "the elements fill more than one page";

  const struct {
    const char* what;
    Ref<NSArray> list;
    size_t count;
    uint64_t type;  // of each entry; 0: not checked
  } kinds[] = {
      {"galleries", ds->getGalleryForIndex(page), 2, 7},
      {"image blocks", ds->getImgBlockForIndex(page), 2, 20},
      {"code blocks", ds->getPreBlockForIndex(page), 1, 19},
      {"video and audio", ds->getMediaForIndex(page), 2, 0},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.what);
    ASSERT_EQ(count(k.list), k.count);
    for (NSUInteger i = 0; k.type && i < k.list->count(); ++i)
      EXPECT_EQ(k.list->objectAtIndexAs<QVEHitTestObjectInfo>(i)->objType(), k.type) << i;
  }
  auto media = ds->getMediaForIndex(page);
  // In reading order: the video, then the audio.
  EXPECT_EQ(media->objectAtIndexAs<QVEHitTestObjectInfo>(0)->objType(), 5u);
  EXPECT_EQ(media->objectAtIndexAs<QVEHitTestObjectInfo>(1)->objType(), 6u);

  // The pictures: the GIF and the interactive image among them.
  std::vector<uint64_t> types;
  auto images = ds->getInteractiveImageForIndex(page);
  for (NSUInteger i = 0; i < count(images); ++i) types.push_back(images->objectAtIndexAs<QVEHitTestObjectInfo>(i)->objType());
  EXPECT_NE(std::find(types.begin(), types.end(), 22u), types.end());
  EXPECT_NE(std::find(types.begin(), types.end(), 4u), types.end());
  for (NSUInteger i = 0; i < count(images); ++i) {
    auto r = images->objectAtIndexAs<QVEHitTestObjectInfo>(i);
    if (r->objType() == 22) {
      EXPECT_TRUE(ds->getGifWrapperForIndex_startPos(page, r->startPos()));
    }
  }

  // Elements by their place among their kind.
  EXPECT_TRUE(as<QVEGalleryWrapper>(ds->getGalleryForIndex_andElementIndex(page, 1)));
  EXPECT_FALSE(ds->getGalleryForIndex_andElementIndex(page, 2));
  EXPECT_FALSE(ds->getGalleryForIndex_andElementIndex(page, 3));
  EXPECT_TRUE(as<QVEImageBlockInfo>(ds->getImageBlockForIndex_andElementIndex(page, 1)));
  EXPECT_TRUE(as<QVEMultiCalloutWrapper>(ds->getMultiCalloutForIndex_andElementIndex(page, 0)));
  EXPECT_FALSE(ds->getMultiCalloutForIndex_andElementIndex(page, 2));
  auto code = ds->getPreBlockImageForPage_index(page, 0);
  ASSERT_TRUE(code);
  EXPECT_GT(code->size().width, 0);
  EXPECT_FALSE(ds->getPreBlockImageForPage_index(page, 1));

  // Indexes with no page answer nothing.
  for (const auto& none : {ReadingIndexNone()}) {
    EXPECT_FALSE(ds->getGalleryForIndex(none));
    EXPECT_FALSE(ds->getInteractiveImageForIndex(none));
    EXPECT_FALSE(ds->hitTestForIndex_atPoint(none, CGPointZero));
    EXPECT_FALSE(ds->getPreBlockImageForPage_index(none, 0));
    EXPECT_TRUE(ds->getContentDataByPageIndex_point(none, CGPointZero));
  }
  // A page without elements answers nil, not an empty list.
  EXPECT_FALSE(ds->getGalleryForIndex(ReadingIndexForPage(4)));
  EXPECT_FALSE(ds->getMediaForIndex(ReadingIndexForPage(4)));
}

TEST_F(ObjectsTest, AFootnoteIsHitWithinTenPointsOfItsBox) {
  auto ds = openElementBook(1);
  ASSERT_TRUE(ds);
  const auto page = ReadingIndexForPage(0);
  auto pageWrapper = ds->getPage(page);
  ASSERT_TRUE(pageWrapper);
  auto notes = pageWrapper->getFootnoteIteratorWrapper();
  ASSERT_TRUE(notes && notes->moveToNext());
  const CGRect box = notes->getCurrentFootnoteInfo()->boundingBox();
  ASSERT_GT(box.size.width, 0);
  const double right = box.origin.x + box.size.width;
  const double midY = box.origin.y + box.size.height / 2;
  const struct {
    const char* where;
    CGPoint point;
    bool hit;
  } rows[] = {
      {"inside", CGPointMake(box.origin.x + box.size.width / 2, midY), true},
      {"5 pt right", CGPointMake(right + 5, midY), true},
      {"5 pt above", CGPointMake(box.origin.x + 1, box.origin.y - 5), true},
      {"11 pt right", CGPointMake(right + 11, midY), false},
      {"11 pt left", CGPointMake(box.origin.x - 11, midY), false},
  };
  for (const auto& r : rows) {
    auto hit = ds->hitTestForIndex_atPoint(page, r.point);
    ASSERT_TRUE(hit) << r.where;
    EXPECT_EQ(hit->objType() == 9, r.hit) << r.where << " type " << hit->objType();
    if (r.hit) {
      // The note's own box, and the note's page to show.
      EXPECT_EQ(hit->boundingBox(), box) << r.where;
      EXPECT_TRUE(as<QVEFlexPageWrapper>(hit->otherPoint())) << r.where;
    }
  }
}

TEST_F(ObjectsTest, ComicFramesOfTheBook) {
  auto ds = openElementBook(1);
  ASSERT_TRUE(ds);
  ASSERT_EQ(ds->comicFrameViewTotalFrameCount(), 4);
  const auto comicPage = ReadingIndexForPage(3);
  EXPECT_EQ(ds->firstComicFrameForIndex(comicPage), 0);
  EXPECT_EQ(ds->firstComicFrameForIndex(ReadingIndexNone()), -1);

  const struct {
    int64_t frame;
    CGRect onImage;
    int64_t chapter;
  } frames[] = {
      {0, CGRectMake(0, 0, 100, 100), 3},
      {1, CGRectMake(100, 0, 100, 100), 3},
      {3, CGRectMake(100, 100, 100, 100), 3},
      {4, CGRectZero, -1},
      {-1, CGRectZero, -1},
  };
  for (const auto& f : frames) {
    EXPECT_EQ(ds->comicFrameViewGetRectForFrame(f.frame), f.onImage) << f.frame;
    EXPECT_EQ(ds->getFlowPositionByComicFrame(f.frame).chapterIndex, f.chapter) << f.frame;
    EXPECT_EQ(static_cast<bool>(ds->comicFrameViewGetImageForFrame(f.frame)), f.chapter >= 0) << f.frame;
  }
  EXPECT_TRUE(ds->comicFrameViewCompareImageForFrame_andFrame(0, 3));
  EXPECT_FALSE(ds->comicFrameViewCompareImageForFrame_andFrame(0, 4));

  CGRect onPage = CGRectZero;
  EXPECT_TRUE(ds->hasComicFrame_forReadingIndex_boundaryOnPage(1, comicPage, &onPage));
  EXPECT_GT(onPage.size.width, 0);
  // A hit at that frame's centre finds it.
  CGRect hitBox = CGRectZero;
  EXPECT_EQ(ds->hitTestComicFrameForIndex_atPoint_boundaryOnPage(
                comicPage, CGPointMake(CGRectGetMidX(onPage), CGRectGetMidY(onPage)), &hitBox),
            1);
  EXPECT_FALSE(ds->hasComicFrame_forReadingIndex_boundaryOnPage(1, ReadingIndexForPage(0), nullptr));

  // The nearest comics chapter: looking forward first, then back.
  const struct {
    int64_t from, frame;
  } nearest[] = {{0, 0}, {3, 0}, {4, 0}, {99, 0}};
  for (const auto& n : nearest) EXPECT_EQ(ds->getNearestComicFrameFromChapter(n.from), n.frame) << n.from;
}

TEST_F(ObjectsTest, NarrationClipsOfMobyDick) {
  const std::string path = std::string(SORVEL_SOURCE_DIR) + "/../shared/corpus/epub/moby-dick-mo.epub";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus";
  auto ds = open("moby-mo", path);
  ASSERT_TRUE(ds);
  const int64_t chapters = ds->bookWrapper()->getChapterCount();
  int64_t first = -1;
  for (int64_t c = 0; c < chapters && first < 0; ++c)
    if (count(ds->getMediaOverlaysForChapter(c)) > 0) first = c;
  ASSERT_GE(first, 0) << "no chapter with clips";

  // Each chapter is asked of the book once, clips or none.
  for (int64_t c = 0; c <= first; ++c) ds->getMediaOverlaysForChapter(c);
  for (int64_t c = 0; c <= first; ++c) EXPECT_EQ(CountingBook::asked[c], 1) << c;
  EXPECT_EQ(ds->getMediaOverlaysForChapter(first), ds->getMediaOverlaysForChapter(first));

  auto clips = ds->getMediaOverlaysForChapter(first);
  auto clip0 = clips->objectAtIndexAs<QVESmilParInfo>(0);
  const QVFlowPosition start = clip0->textStartPos(), end = clip0->textEndPos();
  ASSERT_TRUE(start < end);
  EXPECT_TRUE(ds->flowPositionIsInMediaOverlay(start));
  // The clip's end belongs to the next clip or to none.
  if (count(clips) > 1 && clips->objectAtIndexAs<QVESmilParInfo>(1)->textStartPos() == end) {
    EXPECT_TRUE(ds->flowPositionIsInMediaOverlay(end));
  }
  // A range from the clip's end on does not reach back into the clip.
  const QVFlowPosition after = QVFlowPositionMake(end.chapterIndex, end.paraIndex, end.atomIndex + 1);
  EXPECT_NE(ds->getMediaOverlaysBetweenPosition_andPosition(end, after), 0);
  EXPECT_NE(ds->getMediaOverlaysBetweenPosition_andPosition(after, end), 0);
  EXPECT_EQ(ds->getMediaOverlaysBetweenPosition_andPosition(start, end), 0);
  EXPECT_EQ(ds->getMediaOverlaysBetweenPosition_andPosition(end, start), 0);

  // Pages: the chapter's first page starts with its first clip.
  const auto page = ReadingIndexForPage(first);
  EXPECT_EQ(ds->firstMediaOverlaysForIndex(page), 0);
  EXPECT_TRUE(ds->page_containsMediaOverlay(page, 0));
  EXPECT_FALSE(ds->page_containsMediaOverlay(page, static_cast<int64_t>(count(clips))));
  EXPECT_EQ(ds->firstMediaOverlaysForIndex(ds->getBookEndIndex()), -1);
  // The last page of the chapter holds the chapter's last clip.
  ReadingIndex last = page;
  for (auto next = ds->getNextIndexByIndex(last); next.type == 2 && next.chapterIndex == first;
       next = ds->getNextIndexByIndex(next))
    last = next;
  EXPECT_TRUE(ds->page_containsMediaOverlay(last, static_cast<int64_t>(count(clips)) - 1));

  // The chapters with clips forward and back.
  EXPECT_EQ(ds->getChapterForNextMediaOverlay_isNext(first, false), -1);
  EXPECT_EQ(ds->getChapterForNextMediaOverlay_isNext(first - 1, true), first);
  EXPECT_EQ(ds->getChapterForNextMediaOverlay_isNext(chapters - 1, true), -1);
  EXPECT_EQ(ds->getChapterForNextMediaOverlay_isNext(chapters + 5, true), -1);
}

}  // namespace
