#include "Engine/Epub/Book/Header/QVEComics.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/Codecs/Encoders/Header/ImageEncoders.h"
#include "Engine/Epub/Base/Header/QVEUtil.h"
#include "Engine/Epub/Book/BookTestUtil.h"
#include "Engine/Epub/Book/Header/QVEBook.h"
#include "Engine/Epub/Book/Header/QVEEngine.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"

namespace {

bool Same(const QV_BOX& a, const QV_BOX& b) {
  const auto near = [](double x, double y) { return std::abs(x - y) < 1e-9; };
  return near(a.x0, b.x0) && near(a.y0, b.y0) && near(a.x1, b.x1) && near(a.y1, b.y1);
}

std::string Str(const QV_BOX& b) {
  std::ostringstream s;
  s << "(" << b.x0 << "," << b.y0 << "," << b.x1 << "," << b.y1 << ")";
  return s.str();
}

TEST(ComicsTest, FrameFitsItsDestination) {
  struct Case {
    QV_BOX frame, dest, want;
  } cases[] = {
      {{0, 0, 100, 50}, {0, 0, 300, 300}, {0, 75, 300, 225}},   // width limits
      {{0, 0, 50, 100}, {0, 0, 300, 300}, {75, 0, 225, 300}},   // height limits
      {{10, 10, 110, 60}, {0, 0, 200, 100}, {0, 0, 200, 100}},  // equal factors fill it
      {{0, 0, 100, 100}, {20, 10, 320, 110}, {120, 10, 220, 110}},
  };
  for (const Case& c : cases) {
    const QV_BOX got = QVEComicsFrame::FitFrame(c.dest, c.frame);
    EXPECT_TRUE(Same(got, c.want)) << Str(c.frame) << " -> " << Str(got);
  }
}

TEST(ComicsTest, TransformBoxBounds) {
  const QV_BOX box(0, 0, 100, 200);
  EXPECT_TRUE(Same(QVEUtil::TransformBoxBounds({1, 0, 0, 1, 0, 0}, box), box));
  EXPECT_TRUE(Same(QVEUtil::TransformBoxBounds({0.5f, 0, 0, 0.5f, 10, 20}, box),
                   QV_BOX(10, 20, 60, 120)));
  // A quarter turn: the bounds of the turned corners.
  EXPECT_TRUE(Same(QVEUtil::TransformBoxBounds({0, 1, -1, 0, 0, 0}, box),
                   QV_BOX(-200, 0, 0, 100)));
}

TEST(ComicsTest, RenderRectRefusals) {
  QVEComicsThread thread = {{0, 0, 0, 100, 50}, {0, 10, 10, 10, 60}};
  QVEComicsFrame frame([] { return nullptr; },
                       [](const UnicodeString&, IQvStream**) { return 1; }, 0, 0, &thread,
                       QV_BOX(0, 0, 300, 300));
  QV_BITMAP bitmap{};
  const QV_BOX point(10, 10, 10, 10), line(10, 10, 10, 20);
  EXPECT_EQ(frame.RenderRect(&point, &bitmap), 4);
  EXPECT_EQ(frame.RenderRect(&line, &bitmap), 1);  // proceeds: no structure, no image
  QVEComicsFrame noThread(nullptr, nullptr, 0, 0, nullptr, QV_BOX());
  EXPECT_EQ(noThread.RenderRect(&line, &bitmap), 4);
  EXPECT_TRUE(Same(noThread.GetFrameBoundaryOnImage(), QV_BOX()));
  QVEComicsFrame outside([] { return nullptr; },
                         [](const UnicodeString&, IQvStream**) { return 1; }, 5, 0, &thread,
                         QV_BOX());
  EXPECT_TRUE(Same(outside.GetFrameBoundaryOnImage(), QV_BOX()));
  EXPECT_EQ(outside.RenderRect(&line, &bitmap), 1);
  QVE_COVERINFO info{};
  EXPECT_EQ(frame.GetImage(nullptr), 6);
  EXPECT_EQ(frame.GetImage(&info), 1);
  EXPECT_EQ(frame.GetImagePath(), nullptr);
  EXPECT_TRUE(Same(frame.GetImageSize(), QV_BOX()));
}

TEST(ComicsTest, FrameIteratorMoves) {
  QVEComicsThread thread = {{0, 0, 0, 10, 10}, {0, 10, 0, 20, 10}, {0, 20, 0, 30, 10}};
  std::vector<int32_t> indexes = {0, 2};
  QVEComicsFrameIterator it(&thread, &indexes, {2, 0, 0, 2, 5, 5});
  EXPECT_EQ(it.GetCurrentFrameIndex(), 0);  // the first frame before any move
  EXPECT_FALSE(it.MoveToPrevious());
  EXPECT_TRUE(it.MoveToNext());  // leaves the before-first state, stays
  EXPECT_EQ(it.GetCurrentFrameIndex(), 0);
  EXPECT_TRUE(it.MoveToNext());
  EXPECT_EQ(it.GetCurrentFrameIndex(), 2);
  EXPECT_TRUE(Same(it.GetCurrentFrameBoxOnImage(), QV_BOX(20, 0, 30, 10)));
  EXPECT_TRUE(Same(it.GetCurrentFrameBoxOnPage(), QV_BOX(45, 5, 65, 25)));
  EXPECT_FALSE(it.MoveToNext());
  EXPECT_EQ(it.GetCurrentFrameIndex(), 2);
  EXPECT_TRUE(it.MoveToPrevious());
  EXPECT_EQ(it.GetCurrentFrameIndex(), 0);
  EXPECT_TRUE(it.MoveToLast());
  EXPECT_EQ(it.GetCurrentFrameIndex(), 2);

  std::vector<int32_t> none;
  QVEComicsFrameIterator empty(&thread, &none, {1, 0, 0, 1, 0, 0});
  EXPECT_FALSE(empty.MoveToNext());
  EXPECT_FALSE(empty.MoveToLast());
  EXPECT_EQ(empty.GetCurrentFrameIndex(), -1);
  EXPECT_TRUE(Same(empty.GetCurrentFrameBoxOnImage(), QV_BOX()));
}

TEST(ComicsTest, PageFrameAnswersWithoutAnImage) {
  QVEComicsThread thread = {{0, 0, 0, 10, 10}, {0, 10, 0, 20, 10}};
  std::vector<int32_t> indexes = {1, 0};
  QVEComicsPage page(nullptr, {0, 0, 0}, {0, 0, 1}, QV_BOX(0, 0, 100, 100), &thread, &indexes);
  EXPECT_EQ(page.GetFrameCount(), 2);
  EXPECT_EQ(page.GetGlobalFrameIndex(0), 1);
  EXPECT_EQ(page.GetGlobalFrameIndex(-1), -1);
  EXPECT_EQ(page.GetGlobalFrameIndex(2), -1);
  EXPECT_TRUE(Same(page.GetFrameBoxOnImage(0), QV_BOX(10, 0, 20, 10)));
  EXPECT_TRUE(Same(page.GetFrameBoxOnImage(2), QV_BOX()));
  // No element tree: no image to place the frames.
  EXPECT_TRUE(Same(page.GetFrameBoxOnPage(0), QV_BOX()));
  EXPECT_EQ(page.CreateFrameIterator(), nullptr);
  int64_t hit = 7;
  EXPECT_EQ(page.HitTestFrame(150, 5, &hit), 5);
  EXPECT_EQ(page.HitTestFrame(5, 5, nullptr), 6);
  EXPECT_EQ(page.HitTestFrame(5, 5, &hit), 1);
  EXPECT_EQ(hit, -1);
  QVEComicsPage bare(nullptr, {0, 0, 0}, {0, 0, 1}, QV_BOX(0, 0, 100, 100), nullptr, &indexes);
  EXPECT_EQ(bare.GetFrameCount(), 0);
}

// A 200 x 100 page image: red left half, blue right half.
constexpr uint32_t kRed = 0xFFD02020u, kBlue = 0xFF2040D0u;

std::string MakePageJpeg() {
  std::vector<uint32_t> px(200 * 100);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) px[size_t(y) * 200 + x] = x < 100 ? kRed : kBlue;
  QV_BITMAP bitmap{200, 100, QV_PIXEL_ARGB32, 800, 96, px.data()};
  const std::string path =
      (std::filesystem::temp_directory_path() / ("sorvel_comics_" + std::to_string(getpid()) + ".jpg"))
          .string();
  std::unique_ptr<IQvStream> out(CreateFileStream(path.c_str()));
  if (!out || EncodeJpegToStream(&bitmap, 95, out.get()) != 0) return "";
  out->Close();
  out.reset();
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(path);
  return bytes;
}

int ChannelGap(uint32_t a, uint32_t b) {
  int worst = 0;
  for (int s = 0; s <= 16; s += 8) {
    const int d = std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF));
    worst = std::max(worst, d);
  }
  return worst;
}

TEST(ComicsTest, FramesOfAThreadDrawScaledCrops) {
  qve_adapter_test::BuildTables();
  const std::string jpeg = MakePageJpeg();
  ASSERT_FALSE(jpeg.empty());
  qve_book_test::ParsedChapter chapter;
  chapter.book = std::make_unique<QVEHTMLBookAdapter>();
  chapter.book->AddEntry("OPS/page.jpg", jpeg);
  chapter.book->AddEntry("OPS/ch.xhtml",
                         "<html><body><img src='page.jpg' width='200' height='100'/></body></html>");
  chapter.book->AddSpineItem("OPS/ch.xhtml");
  ASSERT_EQ(chapter.book->ParseEntry(UnicodeString(L"OPS/ch.xhtml"), 0, false, &chapter.driver),
            0);
  const QVEHTMLStructureDoc* doc = chapter.driver->structureDoc.get();
  ASSERT_NE(doc->FindImageItem(QV_FLOWPOSITION{0, 0, 0}), nullptr);
  QVEHTMLBookAdapter* book = chapter.book.get();
  const QVEResourceOpenFunction open = [book](const UnicodeString& p, IQvStream** out) {
    return book->OpenEntry(p, out);
  };
  // Three frames: the red half, the blue half, and the middle across both.
  QVEComicsThread thread = {{0, 0, 0, 100, 100}, {0, 100, 0, 200, 100}, {0, 50, 0, 150, 100}};
  for (int32_t i = 0; i < 3; ++i) {
    QVEComicsFrame frame([doc] { return doc; }, open, i, 0, &thread, QV_BOX(0, 0, 300, 150));
    wchar_t* path = frame.GetImagePath();
    ASSERT_NE(path, nullptr);
    EXPECT_NE(std::wstring(path).find(L"page.jpg"), std::wstring::npos);
    frame.FreeImagePath(path);
    QVE_COVERINFO cover{};
    ASSERT_EQ(frame.GetImage(&cover), 0);
    EXPECT_EQ(cover.length, static_cast<int32_t>(jpeg.size()));
    EXPECT_EQ(std::wstring(cover.imageType), L"JPG");
    frame.FreeImage(&cover);
    EXPECT_EQ(cover.data, nullptr);

    // A square frame into a 300 x 150 target: 150 x 150, centred.
    std::vector<uint32_t> px(300 * 150, 0xFFFFFFFFu);
    QV_BITMAP target{300, 150, QV_PIXEL_ARGB32, 1200, 96, px.data()};
    ASSERT_EQ(frame.RenderFrame(&target), 0) << i;
    // JPEG blurs the colour edge: 12 target pixels either side are left
    // out, and each channel may differ by 40 from the source colour.
    constexpr int kTolerance = 40, kEdge = 12;
    int bad = 0;
    for (int y = 0; y < 150; ++y)
      for (int x = 0; x < 300; ++x) {
        const uint32_t got = px[size_t(y) * 300 + x];
        if (x < 75 || x >= 225) {
          if (got != 0xFFFFFFFFu) ++bad;  // outside the frame's box
          continue;
        }
        const double sx = (i == 0 ? 0 : i == 1 ? 100 : 50) + (x - 75) * (100.0 / 150.0);
        if (std::abs(sx - 100) * 1.5 < kEdge) continue;
        if (ChannelGap(got, sx < 100 ? kRed : kBlue) > kTolerance) ++bad;
      }
    EXPECT_EQ(bad, 0) << "frame " << i;
  }
  // A frame that is a line has no scale: nothing drawn.
  thread.push_back({0, 50, 0, 50, 100});
  QVEComicsFrame line([doc] { return doc; }, open, 3, 0, &thread, QV_BOX(0, 0, 300, 150));
  std::vector<uint32_t> px(300 * 150, 0xFFFFFFFFu);
  QV_BITMAP target{300, 150, QV_PIXEL_ARGB32, 1200, 96, px.data()};
  EXPECT_EQ(line.RenderFrame(&target), 1);
  for (uint32_t p : px) ASSERT_EQ(p, 0xFFFFFFFFu);
  qve_adapter_test::ClearTables();
}

// A comics book: one full-screen chapter whose page image carries a thread
// of two frames, its left and right halves.
TEST(ComicsBookTest, PagesOfAComicsChapterFindTheirFrames) {
  const std::string jpeg = MakePageJpeg();
  ASSERT_FALSE(jpeg.empty());
  qve_book_test::FolderBookExtras extras;
  extras.files = {{"page.jpg", jpeg}};
  extras.manifest = "<item id=\"img\" href=\"page.jpg\" media-type=\"image/jpeg\"/>";
  extras.packageTail =
      "<sorvel-comics-thread><frame idref=\"c0\" boundary=\"0 0 100 100\"/>"
      "<frame idref=\"c0\" boundary=\"100 0 200 100\"/></sorvel-comics-thread>";
  qve_book_test::FolderBook folder(
      {{"a.xhtml", "sorvel-page-fullscreen"}, {"b.xhtml", ""}},
      {"<img src=\"page.jpg\" width=\"200\" height=\"100\"/>", "<p>text</p>"}, extras);
  QVE_Initialize(SORVEL_RESOURCE_ROOT);
  {
    QVEBook book(nullptr);
    ASSERT_EQ(book.Open(folder.Path().c_str(), 0), 0);
    ASSERT_EQ(book.PrepareParseContent(nullptr), 0);
    ASSERT_EQ(book.GetComicFrameCount(), 2);
    EXPECT_TRUE(book.IsComicChapter(0));
    EXPECT_FALSE(book.IsComicChapter(1));
    EXPECT_EQ(book.GetComicFrameChapterIndex(1), 0);
    EXPECT_EQ(book.GetComicFrameChapterIndex(2), -1);
    EXPECT_EQ(book.GetComicFrame(0), nullptr);  // its chapter is not parsed yet
    QVE_INCREMENTAL_PARSE_OPTION step;
    step.pageBox = QV_BOX(0, 0, 400, 300);
    step.step = 1;
    QVE_INCREMENTAL_PARSE_RESULT stepped;
    EXPECT_EQ(book.ParseChapterIncrementally(&step, &stepped), 1);

    QVE_PARSER_OPTION o;
    o.pageBox = QV_BOX(0, 0, 400, 300);
    ASSERT_EQ(book.ParseChapter(&o), 0);
    ASSERT_EQ(book.GetPageCountOfChapter(0), 1);
    IQVEComicsFrame* frame = book.GetComicFrame(1);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetChapterIndex(), 0);
    EXPECT_TRUE(Same(frame->GetFrameBoundaryOnImage(), QV_BOX(100, 0, 200, 100)));
    EXPECT_TRUE(Same(frame->GetImageSize(), QV_BOX(0, 0, 200, 100)));

    IQVEPage* page = book.GetPage(0, 0);
    ASSERT_EQ(page->GetFrameCount(), 2);
    ASSERT_EQ(page->BuildElements(), 0);
    // Where the page puts the picture: frames land on its two halves.
    QVEFixedPagePlacement at;
    ASSERT_TRUE(QVEPlaceFixedPageImage(2, 200, 100, o.pageBox, &at));
    const QV_BOX left(at.x, at.y, at.x + 100 * at.scale, at.y + 100 * at.scale);
    const QV_BOX right(left.x1, at.y, at.x + 200 * at.scale, left.y1);
    EXPECT_TRUE(Same(page->GetFrameBoxOnPage(0), left)) << Str(page->GetFrameBoxOnPage(0));
    EXPECT_TRUE(Same(page->GetFrameBoxOnPage(1), right)) << Str(page->GetFrameBoxOnPage(1));
    int64_t hit = 7;
    ASSERT_EQ(page->HitTestFrame((left.x0 + left.x1) / 2, (left.y0 + left.y1) / 2, &hit), 0);
    EXPECT_EQ(hit, 0);
    ASSERT_EQ(page->HitTestFrame((right.x0 + right.x1) / 2, (right.y0 + right.y1) / 2, &hit), 0);
    EXPECT_EQ(hit, 1);
    if (left.y0 > 1) {
      ASSERT_EQ(page->HitTestFrame(200, left.y0 / 2, &hit), 0);  // above the picture
      EXPECT_EQ(hit, -1);
    }
    IQVEComicsFrameIterator* it = page->CreateFrameIterator();
    ASSERT_NE(it, nullptr);
    ASSERT_TRUE(it->MoveToNext());
    EXPECT_TRUE(Same(it->GetCurrentFrameBoxOnPage(), left));
    ASSERT_TRUE(it->MoveToNext());
    EXPECT_EQ(it->GetCurrentFrameIndex(), 1);
    EXPECT_TRUE(Same(it->GetCurrentFrameBoxOnPage(), right));
    page->ReleaseFrameIterator(it);

    book.FreeChapterComicFrames(0);
    EXPECT_EQ(book.GetComicFrame(1), nullptr);
    ASSERT_EQ(book.ParseChapter(&o), 0);
    EXPECT_NE(book.GetComicFrame(0), nullptr);
  }
  QVE_Destroy();
}

}  // namespace
