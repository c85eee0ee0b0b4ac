#include "Classes/EngineBridge/Header/QVEPageWrapper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Classes/EngineBridge/Tests/EpubTestUtil.h"
#include "Classes/EngineBridge/Header/DocUtil.h"
#include "Classes/EngineBridge/Header/QVPageBuffer.h"
#include "Classes/EngineBridge/Header/QVTocPointWrapper.h"
#include "Engine/Epub/Book/Header/IQVEBook.h"
#include "Engine/Epub/Book/Header/IQVEPage.h"
#include "Platform/Graphics/Header/CGImage.h"
#include "Platform/Graphics/Header/UIColor.h"
#include "Platform/Graphics/Header/UIImage.h"

using epub_test::BookExtras;
using epub_test::Chapter;
using epub_test::EpubTest;
using epub_test::ns;
using epub_test::paragraphs;

namespace {

// A PNG of one colour, made through the drawing kit.
std::string pngOf(int width, int height, uint32_t bgra) {
  auto buffer = QVPageBuffer::make(width, height);
  auto* px = reinterpret_cast<uint32_t*>(buffer->bytes());
  for (int i = 0; i < width * height; ++i) px[i] = bgra;
  auto data = UIImagePNGRepresentation(QVPageBuffer::imageFrom(std::move(buffer), true));
  return std::string(static_cast<const char*>(data->bytes()), data->length());
}

BookExtras picture() {
  BookExtras extras;
  extras.files = {{"pic.png", pngOf(40, 30, 0xFF3366CCu)}};
  extras.manifest = "<item id=\"pic\" href=\"pic.png\" media-type=\"image/png\"/>";
  return extras;
}

const uint8_t* pixelsOf(const Ref<UIImage>& image) {
  return CGImageGetDataProvider(image->CGImage())->bytes();
}

TEST(QVEPageWrapperTypes, ObjectTypesBothWays) {
  // App type -> engine kind, as far as the table goes.
  const int32_t kinds[] = {0, 1, 2, 3, 5, 13, 14, 7, 4, 0, 0, 0, 6, 8, 9, 15, 11, 10, 12, 16, 17, 2, 20};
  for (uint64_t t = 0; t < std::size(kinds); ++t)
    EXPECT_EQ(QVEPageWrapper::internalObjectTypeFromQVEType(t), kinds[t]) << t;
  EXPECT_EQ(QVEPageWrapper::internalObjectTypeFromQVEType(23), 0);
  EXPECT_EQ(QVEPageWrapper::internalObjectTypeFromQVEType(~0ULL), 0);

  // Engine kind -> app type: a picture on a spread page is type 21.
  const struct {
    int32_t kind;
    uint64_t plain, spread;
  } rows[] = {{1, 1, 1},   {2, 2, 21},  {3, 3, 3},   {4, 8, 8},   {5, 4, 4},   {6, 12, 12},
              {7, 7, 7},   {8, 13, 13}, {9, 14, 14}, {10, 17, 17}, {11, 16, 16}, {12, 18, 18},
              {13, 5, 5},  {14, 6, 6},  {15, 15, 15}, {16, 19, 19}, {17, 20, 20}, {20, 22, 22},
              {0, 0, 0},   {18, 0, 0},  {19, 0, 0},  {99, 0, 0}};
  auto plain = QVEPageWrapper::new_();
  auto left = QVEPageWrapper::alloc()->initWithBox_andHandle_bookHandle_dpi_chapterType(
      CGRectZero, nullptr, nullptr, 96, 5);
  auto right = QVEPageWrapper::alloc()->initWithBox_andHandle_bookHandle_dpi_chapterType(
      CGRectZero, nullptr, nullptr, 96, 6);
  for (const auto& r : rows) {
    EXPECT_EQ(plain->qveObjectTypeFromInternalType(r.kind), r.plain) << r.kind;
    EXPECT_EQ(left->qveObjectTypeFromInternalType(r.kind), r.spread) << r.kind;
    EXPECT_EQ(right->qveObjectTypeFromInternalType(r.kind), r.spread) << r.kind;
  }
}

TEST(QVEPageWrapperTypes, Coordinates) {
  const struct {
    double scale;
    QV_BOX box;
    CGRect want;
  } boxes[] = {
      {1, {10.4, 3.5, 99.6, 20}, {{10, 4}, {89, 17}}},
      {2, {21, 6, 201, 41}, {{11, 3}, {90, 18}}},
      {3, {30, 30, 0, 0}, {{10, 10}, {10, 10}}},  // sides as lengths, whatever the order
  };
  for (const auto& r : boxes) {
    UIGraphicsSetMainScreenScale(r.scale);
    EXPECT_EQ(QVEPageWrapper::cgRectWithQVBox(r.box), r.want) << r.scale;
  }
  // Points go to pixels, kept inside the reading margins.
  UIGraphicsSetMainScreenScale(2);
  QVEBridgeServices services;
  services.readingEdgeInsets = [] { return UIEdgeInsetsMake(40, 30, 60, 20); };
  QVEBridgeServices::install(services);
  auto page = QVEPageWrapper::alloc()->initWithBox_andHandle_bookHandle_dpi_chapterType(
      CGRectMake(0, 0, 600, 800), nullptr, nullptr, 96, 0);
  const struct {
    CGPoint in;
    double x, y;
  } points[] = {
      {{100, 100}, 200, 200}, {{5, 5}, 31, 41}, {{400, 500}, 580, 740}, {{290, 10}, 580, 41}};
  for (const auto& r : points) {
    const QV_POS p = page->convertPoint(r.in);
    EXPECT_DOUBLE_EQ(p.x, r.x) << r.in.x << "," << r.in.y;
    EXPECT_DOUBLE_EQ(p.y, r.y) << r.in.x << "," << r.in.y;
  }
  EXPECT_DOUBLE_EQ(page->aspectRatio(), 0.75);
  QVEBridgeServices::install({});
  UIGraphicsSetMainScreenScale(1);
}

TEST(QVEPageWrapperTypes, WithoutAnEnginePage) {
  auto page = QVEPageWrapper::new_();
  EXPECT_EQ(page->deviceDPI(), 96);
  EXPECT_FALSE(page->isFullScreen());
  EXPECT_EQ(page->renderPageWithColorMode(0), nullptr);
  EXPECT_EQ(page->getBeginPosition(), QVFlowPositionNone());
  Ref<NSString> text = "x"_ns;
  Ref<NSArray> positions = NSArray::array();
  page->getTextContent_andPossiton(&text, &positions);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(positions, nullptr);
  EXPECT_EQ(page->getTextContentDataFromFixedStart_toEnd_strictMode(CGPointZero, CGPointMake(9, 9), true), nullptr);
  EXPECT_EQ(page->hitTestObjectByPoint(CGPointZero)->objType(), QVEHitTestObjectInfo::kNoObject);
  EXPECT_EQ(page->hitTestLinkByPoint(CGPointZero)->linkType(), 0u);
  auto range = page->getTextContentDataFromFlowStart_toEnd(QVFlowPositionMake(1, 2, 3),
                                                           QVFlowPositionMake(1, 2, 9));
  EXPECT_EQ(range->startPos(), QVFlowPositionMake(1, 2, 3));
  EXPECT_EQ(range->content(), nullptr);
  // The base answers as a page with nothing on it.
  auto base = QVPageWrapper::new_();
  EXPECT_EQ(base->aspectRatio(), 0);
  EXPECT_EQ(base->hitTestObjectByPoint(CGPointZero), nullptr);
  EXPECT_TRUE(base->hitTestTextByPoint_mode(CGPointZero, 0));
  CGRect untouched = CGRectMake(1, 2, 3, 4);
  EXPECT_EQ(base->hitTestComicFrameByPoint_boundaryOnPage(CGPointZero, &untouched), -1);
  EXPECT_EQ(untouched, CGRectMake(1, 2, 3, 4));
  EXPECT_EQ(base->getGlobalFrameIndexForPageFrame(0), -1);
}

using PageWrapper = EpubTest;

TEST_F(PageWrapper, RendersInEveryColourMode) {
  UIGraphicsSetMainScreenScale(2);
  auto book = openMade({{paragraphs(3)}, {"<img src=\"pic.png\" width=\"60\" height=\"60\"/>", "sorvel-page-fullscreen"}},
                       picture());
  ASSERT_TRUE(book);
  auto text = page(book, 0, 0), full = page(book, 0, 1);
  ASSERT_TRUE(text && full);
  EXPECT_FALSE(text->isFullScreen());
  EXPECT_TRUE(full->isFullScreen());
  struct Drawn {
    Ref<UIImage> image;
    std::vector<uint8_t> bytes;
  };
  const auto draw = [](const Ref<QVEPageWrapper>& p, uint64_t mode, double scale, CGRect part) {
    Drawn d;
    d.image = p->renderPageWithColorMode_scale_bounds(mode, scale, part);
    if (d.image) {
      const uint8_t* px = pixelsOf(d.image);
      d.bytes.assign(px, px + 300 * 400 * 4);
    }
    return d;
  };
  const Drawn normal = draw(text, 0, 1, CGRectNull), night = draw(text, 1, 1, CGRectNull),
              deep = draw(text, 3, 1, CGRectNull), odd = draw(text, 7, 0.5, CGRectMake(0, 0, 5, 5));
  for (const Drawn* d : {&normal, &night, &deep, &odd}) {
    ASSERT_TRUE(d->image);
    // The page box's pixels, whatever scale and part are asked; at the
    // screen's scale.
    EXPECT_EQ(d->image->CGImage()->width(), 300u);
    EXPECT_EQ(d->image->CGImage()->height(), 400u);
    EXPECT_EQ(d->image->scale(), 2);
    // A text page goes over the theme: its corner is transparent.
    EXPECT_EQ(d->bytes[3], 0);
  }
  EXPECT_NE(normal.bytes, night.bytes);
  EXPECT_NE(normal.bytes, deep.bytes);
  EXPECT_NE(night.bytes, deep.bytes);
  EXPECT_EQ(odd.bytes, normal.bytes);  // an unknown mode draws as normal

  // A full-screen page is a picture on white, in every mode.
  const Drawn fullNormal = draw(full, 0, 1, CGRectNull), fullNight = draw(full, 1, 1, CGRectNull);
  ASSERT_TRUE(fullNormal.image && fullNight.image);
  EXPECT_EQ(fullNormal.bytes, fullNight.bytes);
  bool opaque = true;
  for (size_t i = 3; i < fullNormal.bytes.size(); i += 4) opaque = opaque && fullNormal.bytes[i] == 255;
  EXPECT_TRUE(opaque);
}

TEST_F(PageWrapper, RenderCoreDrawsIntoTheBufferItIsGiven) {
  auto book = openMade({{paragraphs(3)}});
  ASSERT_TRUE(book);
  auto p = page(book, 0, 0);
  auto buffer = QVPageBuffer::make(300, 400);
  std::memset(buffer->bytes(), 0xFF, 300 * 400 * 4);
  const uint8_t* pixels = buffer->bytes();
  QVEPageRenderStyle style;
  style.opacity = 1.0;
  auto image = p->renderPageIntoBuffer_style(std::move(buffer), style);
  ASSERT_TRUE(image);
  // The image is the buffer, not a copy of it.
  EXPECT_EQ(pixelsOf(image), pixels);
  // The same render made straight by the engine.
  std::vector<uint8_t> direct(300 * 400 * 4, 0xFF);
  QV_BITMAP bitmap{300, 400, QV_PIXEL_ARGB32, 300 * 4, 96, direct.data()};
  QVE_RENDER_OPTION option;
  option.bitmap = &bitmap;
  option.nightColor = QVARGB{255, 0, 0, 0};
  ASSERT_EQ(p->pageHandle()->Render(&option, nullptr), 0);
  EXPECT_EQ(std::memcmp(pixels, direct.data(), direct.size()), 0);
}

TEST_F(PageWrapper, TextAndPositions) {
  auto book = openMade({{paragraphs(6, "word", 12)}});
  ASSERT_TRUE(book);
  for (int64_t n = 0; n < 2; ++n) {
    auto p = page(book, n, 0);
    ASSERT_TRUE(p && p->renderPageWithColorMode(0)) << n;
    Ref<NSString> text;
    Ref<NSArray> positions;
    p->getTextContent_andPossiton(&text, &positions);
    ASSERT_TRUE(text && positions) << n;
    // One position a character, and the page's end after them.
    EXPECT_EQ(positions->count(), text->ucs4().size() + 1) << n;
    EXPECT_EQ(NSValue_QVFlowPosition::flowPostionValue(as<NSValue>(positions->lastObject())),
              p->getEndPosition());
    EXPECT_EQ(NSValue_QVFlowPosition::flowPostionValue(as<NSValue>(positions->objectAtIndex(0))),
              p->getBeginPosition());
    EXPECT_TRUE(text->hasPrefix("word"_ns) || n > 0) << text->utf8();
    auto whole = p->getTextContent();
    ASSERT_TRUE(whole);
    EXPECT_GT(whole->length(), 0u);

    // A selection over the whole page is the page.
    auto all = p->getTextContentDataFromFixedStart_toEnd_strictMode(CGPointMake(0, 0),
                                                                    CGPointMake(300, 400), false);
    ASSERT_TRUE(all) << n;
    EXPECT_FALSE(all->startPos() < p->getBeginPosition()) << n;
    EXPECT_FALSE(p->getEndPosition() < all->endPos()) << n;
    ASSERT_TRUE(all->textRects()) << n;
    EXPECT_GT(all->textRects()->count(), 1u);

    // The word under a point.
    const CGRect line = as<NSValue>(all->textRects()->objectAtIndex(0))->CGRectValue();
    auto word = p->hitTestTextByPoint_mode(
        CGPointMake(line.origin.x + 2, line.origin.y + line.size.height / 2), 1);
    ASSERT_TRUE(word) << n;
    EXPECT_TRUE(word->content() && word->content()->length() > 0) << n;
    EXPECT_TRUE(word->startPos() < word->endPos()) << n;

    // One word drawn alone, in one colour.
    CGPoint at = CGPointMake(-1, -1);
    auto ink = p->renderTextRangeFromFlowStart_toEnd_withColor_locationOnPage(
        word->startPos(), word->endPos(), UIColor::colorWithRed_green_blue_alpha(1, 0, 0, 1), &at);
    ASSERT_TRUE(ink) << n;
    EXPECT_GE(at.x, 0);
    EXPECT_LE(ink->CGImage()->width(), 300u);
    at = CGPointMake(-1, -1);
    EXPECT_EQ(p->renderTextRangeFromFlowStart_toEnd_withColor_locationOnPage(
                  word->endPos(), word->endPos(), UIColor::redColor(), &at),
              nullptr);
    EXPECT_EQ(at, CGPointMake(-1, -1));
  }
}

TEST_F(PageWrapper, ObjectsUnderPoints) {
  const BookExtras extras = picture();
  const std::string body =
      "<p>Some text <a href=\"#n1\" epub:type=\"noteref\">1</a></p>"
      "<p><img src=\"pic.png\" width=\"120\" height=\"90\" alt=\"a picture\"/></p>"
      "<table border=\"1\"><tr><td>cell one</td><td>cell two</td></tr></table>"
      "<pre>code block\n  line two</pre>";
  auto book = openMade({{body}, {"<p><img src=\"pic.png\" width=\"120\" height=\"90\"/></p>",
                                  "sorvel-page-fullscreen-spread-left"}},
                       extras);
  ASSERT_TRUE(book);
  for (int64_t chapter = 0; chapter < 2; ++chapter) {
    auto p = page(book, 0, chapter);
    ASSERT_TRUE(p && p->renderPageWithColorMode(0));
    std::set<int32_t> kinds;
    for (double y = 2; y < 400; y += 6) {
      for (double x = 2; x < 300; x += 6) {
        QVE_HITTEST_OBJECT_INFO info;
        const int32_t rc = p->pageHandle()->HitTestObject(x, y, &info);
        const int32_t kind = info.kind;
        p->pageHandle()->FreeHitTestObjectInfo(&info);
        auto hit = p->hitTestObjectByPoint(CGPointMake(x, y));
        ASSERT_TRUE(hit);
        if (rc != 0) {
          EXPECT_EQ(hit->objType(), QVEHitTestObjectInfo::kNoObject);
          continue;
        }
        kinds.insert(kind);
        if (kind < 1 || kind > 5) {
          EXPECT_EQ(hit->objType(), QVEHitTestObjectInfo::kNoObject) << "kind " << kind;
          continue;
        }
        EXPECT_EQ(hit->objType(), p->qveObjectTypeFromInternalType(kind));
        if (kind == 2 || kind == 3 || kind == 5) {
          ASSERT_TRUE(hit->imageInfo()) << kind;
          ASSERT_TRUE(hit->imageInfo()->srcImageData()) << kind;
          EXPECT_EQ(hit->imageInfo()->srcImageData()->CGImage()->width(), 40u);
          EXPECT_GT(hit->boundingBox().size.width, 0);
          if (chapter == 1) {
            EXPECT_EQ(hit->objType(), 21u);
          }
        }
      }
    }
    // Text, the table and the code block are no objects; the picture is.
    EXPECT_EQ(kinds, std::set<int32_t>{2}) << chapter;
  }
}

TEST_F(PageWrapper, ComicsFrames) {
  BookExtras extras;
  extras.files = {{"page.png", pngOf(200, 100, 0xFF808080u)}};
  extras.manifest = "<item id=\"img\" href=\"page.png\" media-type=\"image/png\"/>";
  extras.packageTail =
      "<sorvel-comics-thread><frame idref=\"c0\" boundary=\"0 0 100 100\"/>"
      "<frame idref=\"c0\" boundary=\"100 0 200 100\"/></sorvel-comics-thread>";
  auto book = openMade({{"<img src=\"page.png\" width=\"200\" height=\"100\"/>", "sorvel-page-fullscreen"},
                        {"<p>text</p>"}},
                       extras, 400, 300);
  ASSERT_TRUE(book);
  EXPECT_EQ(book->getComicFrameCount(), 2);
  EXPECT_TRUE(book->isComicChapter(0));
  EXPECT_FALSE(book->isComicChapter(1));
  EXPECT_FALSE(book->isComicChapter(2));
  auto comic = page(book, 0, 0), prose = page(book, 0, 1);
  ASSERT_TRUE(comic && prose);
  ASSERT_EQ(comic->getFrameCount(), 2);
  const CGRect left = comic->getComicFrameBoundaryOnPage(0), right = comic->getComicFrameBoundaryOnPage(1);
  ASSERT_GT(left.size.width, 0);
  ASSERT_GT(right.origin.x, left.origin.x);
  EXPECT_EQ(comic->getComicFrameBoundaryOnPage(2), CGRectZero);
  const struct {
    const char* what;
    CGPoint point;
    int64_t frame;
  } rows[] = {
      {"inside the left frame", {left.origin.x + 5, left.origin.y + 5}, 0},
      {"inside the right frame", {right.origin.x + 5, right.origin.y + 5}, 1},
      {"outside both, nearer the right", {right.origin.x + right.size.width - 2, 1}, 1},
      {"outside both, nearer the left", {left.origin.x + 2, 299}, 0},
  };
  for (const auto& r : rows) {
    CGRect box = CGRectMake(-1, -1, -1, -1);
    EXPECT_EQ(comic->hitTestComicFrameByPoint_boundaryOnPage(r.point, &box), r.frame) << r.what;
    EXPECT_EQ(box, r.frame == 0 ? left : right) << r.what;
  }
  EXPECT_EQ(comic->getGlobalFrameIndexForPageFrame(1), 1);
  EXPECT_EQ(comic->getGlobalComicFrameIndex(2), -1);
  EXPECT_EQ(comic->getGlobalFrameIndexForPageFrame(-1), -1);
  // A page of prose has no frames: -1, the rectangle untouched.
  CGRect untouched = CGRectMake(1, 2, 3, 4);
  EXPECT_EQ(prose->hitTestComicFrameByPoint_boundaryOnPage(CGPointMake(10, 10), &untouched), -1);
  EXPECT_EQ(untouched, CGRectMake(1, 2, 3, 4));
  EXPECT_EQ(prose->getFrameCount(), 0);
}

TEST_F(PageWrapper, ContentsEntries) {
  std::vector<Chapter> chapters = {{"<p>one</p>", "", "", "First"},
                                   {"<p id=\"mid\">two</p>", "", "", " "},
                                   {"<p>three</p>", "", "", "Third"}};
  BookExtras extras;
  // An entry with an anchor, and one pointing at no chapter.
  auto book = openMade(chapters, extras);
  ASSERT_TRUE(book);
  auto root = book->getTocRoot();
  ASSERT_TRUE(root);
  EXPECT_EQ(root->getDepth(), 0);
  ASSERT_EQ(root->getChildCount(), 3);
  auto first = root->getChildByIndex(0);
  EXPECT_EQ(first->getTitle()->utf8(), "First");
  EXPECT_EQ(first->getDepth(), 1);
  EXPECT_EQ(first->getDestPosition(), QVFlowPositionMake(0, 0, 0));
  EXPECT_TRUE(first->isContentValid());
  EXPECT_EQ(first->getChildCount(), 0);
  EXPECT_EQ(first->getDest()->rangeOfString("#"_ns).location, NSNotFound);
  EXPECT_TRUE(first->getDest()->hasSuffix("c0.xhtml"_ns)) << first->getDest()->utf8();
  EXPECT_EQ(first->description()->utf8(), first->getDest()->utf8() + " -> {0,0,0}");
  // A title of blanks shows the catalog's stand-in text.
  auto blank = root->getChildByIndex(1);
  EXPECT_EQ(blank->getTitle()->utf8(),
            NSBundle::mainBundle()
                ->localizedStringForKey_value_table("STRING_READING_CATALOG_NO_TITLE"_ns, ""_ns, nullptr)
                ->utf8());
  // Beyond the children: an entry without an engine entry.
  auto none = root->getChildByIndex(3);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->getTitle(), nullptr);
  EXPECT_EQ(none->getDestPosition(), QVFlowPositionNone());
  EXPECT_EQ(none->getDepth(), -1);
  EXPECT_TRUE(none->isContentValid());
  EXPECT_EQ(root->getChildByIndex(-1)->getDest(), nullptr);
  // The base entry.
  auto base = QVTocPointWrapper::new_();
  EXPECT_EQ(base->getDestPosition(), QVFlowPositionMake(0, 0, 0));
  EXPECT_FALSE(base->removeChildByIndex(0));
  EXPECT_FALSE(base->save());
}

}  // namespace
