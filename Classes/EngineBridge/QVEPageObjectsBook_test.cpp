// A book made by the test with every kind of page object, walked through
// the wrappers; the pictures they make are saved for a person to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Classes/EngineBridge/Tests/EpubTestUtil.h"
#include "Classes/EngineBridge/Header/DocUtil.h"
#include "Classes/EngineBridge/Header/QVEPageObjectWrappers.h"
#include "Classes/EngineBridge/Header/QVPageBuffer.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/Graphics/Header/UIImage.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/TestKit/Header/TestKit.h"

using epub_test::BookExtras;
using epub_test::EpubTest;

namespace {

std::string str(const Ref<NSString>& s) { return s ? s->UTF8String() : std::string("<nil>"); }

std::string png(int width, int height, uint32_t bgra) {
  auto buffer = QVPageBuffer::make(width, height);
  auto* p = reinterpret_cast<uint32_t*>(buffer->bytes());
  for (int i = 0; i < width * height; ++i) p[i] = bgra;
  auto data = UIImagePNGRepresentation(QVPageBuffer::imageFrom(std::move(buffer), true));
  return std::string(static_cast<const char*>(data->bytes()), data->length());
}

// An animated GIF of two colours, one frame a colour, each with its delay in
// hundredths. Codes stay 8 bits wide: the table is cleared before it grows.
std::string gif(int width, int height, const std::vector<int>& colours,
                const std::vector<int>& delays) {
  std::string out = "GIF89a";
  const auto put16 = [&](int v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
  };
  put16(width);
  put16(height);
  out += std::string("\xF0\x00\x00", 3);  // global table of two colours
  out += std::string("\xFF\x20\x20\x20\x40\xC0", 6);
  out += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
  for (size_t f = 0; f < colours.size(); ++f) {
    out += std::string("\x21\xF9\x04\x00", 4);
    put16(delays[f]);
    out += std::string("\x00\x00", 2);
    out.push_back(',');
    put16(0), put16(0), put16(width), put16(height);
    out.push_back(0);
    out.push_back(7);  // minimum code size: clear 128, end 129
    std::string bits;
    uint32_t acc = 0;
    int n = 0;
    const auto code = [&](uint32_t c) {
      acc |= c << n;
      n += 8;
      while (n >= 8) {
        bits.push_back(static_cast<char>(acc & 0xFF));
        acc >>= 8;
        n -= 8;
      }
    };
    const int pixels = width * height;
    for (int i = 0; i < pixels; ++i) {
      if (i % 100 == 0) code(128);
      code(static_cast<uint32_t>(colours[f]));
    }
    code(129);
    for (size_t at = 0; at < bits.size(); at += 255) {
      const size_t len = std::min<size_t>(255, bits.size() - at);
      out.push_back(static_cast<char>(len));
      out.append(bits, at, len);
    }
    out.push_back(0);
  }
  out.push_back(';');
  return out;
}

const std::string& pictureDir() {
  static const std::string dir = [] {
    std::string d = std::string(SORVEL_BINARY_DIR) + "/snapshots/page-objects";
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

void save(const Ref<UIImage>& image, const std::string& name) {
  if (!image) return;
  UIImagePNGRepresentation(image)->writeToFile_atomically(
      NSString::stringWithUTF8String((pictureDir() + "/" + name + ".png").c_str()), true);
}

const char kBody[] =
    "<p>A note<a class='sorvel-footnote' href='#n1'><img src='fn.png'/></a> before the gallery.</p>"
    "<div class='sorvel-image-gallery'>"
    "<div class='sorvel-image-gallery-cell'><img src='red.png'/>"
    "<p class='sorvel-image-maintitle'>Red cell</p><p class='sorvel-image-subtitle'>the first</p></div>"
    "<div class='sorvel-image-gallery-cell'><img src='green.png'/>"
    "<p class='sorvel-image-maintitle'>Green cell</p><p class='sorvel-image-subtitle'>the second</p></div>"
    "<div class='sorvel-image-gallery-cell'><img src='blue.png'/>"
    "<p class='sorvel-image-maintitle'>Blue cell</p><p class='sorvel-image-subtitle'>the third</p></div>"
    "</div>"
    "<div class='sorvel-image-multicallout'>"
    "<div class='sorvel-image-base'><img src='base.png' width='200' height='120'/></div>"
    "<div class='sorvel-image-callout' callout-position='point(10, 20)' callout-width='120'>"
    "<p class='sorvel-image-callout-title'>First callout</p>"
    "<p class='sorvel-image-callout-caption'>What the first one says.</p></div>"
    "<div class='sorvel-image-callout' callout-position='point(100, 60)' callout-target='point(5, 6)'>"
    "<p class='sorvel-image-callout-title'>Second callout</p>"
    "<p class='sorvel-image-callout-caption'>And the second.</p></div>"
    "</div>"
    "<pre class='sorvel-codeblock-interactive'>int main() { return printf(\"a line of code far wider "
    "than the page it sits on, so wide that it runs past the right edge of a tablet's page "
    "and a phone's page alike, whatever the margins, and then some more words for the tablet's "
    "sake, which is wider than a phone by a good deal, even laid out at twice the scale\"); }</pre>"
    "<div class='sorvel-image-multiframe'><img src='anim.gif'/></div>"
    "<div id='n1'><p>The note, shown on its own page.</p></div>";

class PageObjectsBook : public EpubTest {
 protected:
  Ref<QVEBookWrapper> makeBook(double width, double height) {
    BookExtras extras;
    extras.files = {{"fn.png", png(8, 8, 0xFF000000u)},
                    {"red.png", png(60, 40, 0xFF0000FFu)},
                    {"green.png", png(60, 40, 0xFF00FF00u)},
                    {"blue.png", png(60, 40, 0xFFFF0000u)},
                    {"base.png", png(200, 120, 0xFF808080u)},
                    {"anim.gif", gif(30, 20, {0, 1, 0}, {10, 20, 30})},
                    {"comic.png", png(200, 200, 0xFF40A040u)}};
    extras.manifest =
        "<item id='fn' href='fn.png' media-type='image/png'/>"
        "<item id='r' href='red.png' media-type='image/png'/>"
        "<item id='g' href='green.png' media-type='image/png'/>"
        "<item id='b' href='blue.png' media-type='image/png'/>"
        "<item id='base' href='base.png' media-type='image/png'/>"
        "<item id='anim' href='anim.gif' media-type='image/gif'/>"
        "<item id='comic' href='comic.png' media-type='image/png'/>";
    extras.packageTail =
        "<sorvel-comics-thread><frame idref='c1' boundary='0 0 100 100'/>"
        "<frame idref='c1' boundary='100 0 200 100'/><frame idref='c1' boundary='0 100 100 200'/>"
        "<frame idref='c1' boundary='100 100 200 200'/></sorvel-comics-thread>";
    return openMade({{kBody},
                     {"<img src='comic.png' width='200' height='200'/>", "sorvel-page-fullscreen"}},
                    extras, width, height);
  }
};

TEST_F(PageObjectsBook, EveryObjectThroughItsWrapper) {
  const struct {
    const char* profile;
    double scale, width, height;
  } profiles[] = {{"iphone6plus", 3, 1242, 2208}, {"ipad", 2, 1536, 2048}};
  for (const auto& p : profiles) {
    SCOPED_TRACE(p.profile);
    const std::string tag = p.profile;
    UIGraphicsSetMainScreenScale(p.scale);
    auto book = makeBook(p.width, p.height);
    ASSERT_TRUE(book);
    setCurrent(book, 0, 0);
    auto pg = page(book, 0, 0);
    ASSERT_TRUE(pg);

    // Gallery: three cells, two titles each.
    auto galleries = pg->getGalleryIteratorWrapper();
    ASSERT_TRUE(galleries);
    ASSERT_TRUE(galleries->moveToNext());
    auto info = galleries->getCurrentGalleryInfo();
    EXPECT_EQ(info->objType(), 7u);
    auto gallery = as<QVEGalleryWrapper>(info->otherPoint());
    ASSERT_TRUE(gallery);
    EXPECT_EQ(gallery->cellCount(), 3);
    EXPECT_EQ(gallery->titleCount(), 2);
    EXPECT_GT(info->boundingBox().size.width, 0);
    for (int64_t cell = 0; cell < 3; ++cell) {
      auto cellImage = gallery->getImageInfoByCellIndex(cell);
      EXPECT_EQ(cellImage->objType(), 2u) << cell;
      ASSERT_TRUE(cellImage->imageInfo()) << cell;
      EXPECT_TRUE(cellImage->imageInfo()->srcImageData()) << cell;
    }
    for (uint64_t mode : {0u, 1u}) {
      auto views = gallery->getTitlesByCellIndex_pageColorMode(1, mode);
      ASSERT_EQ(views->count(), 2u);
      for (NSUInteger i = 0; i < views->count(); ++i) {
        auto view = as<UIImageView>(views->objectAtIndex(i));
        ASSERT_TRUE(view->image()) << i;
        save(view->image(), "gallery-title" + std::to_string(i + 1) + (mode ? "-night-" : "-") + tag);
        // The ink: black by day, light at night (black vanished on the night page).
        auto cg = view->image()->CGImage();
        int darkest = 255, inked = 0;
        for (size_t y = 0; y < cg->height(); ++y)
          for (size_t x = 0; x < cg->width(); ++x) {
            auto px = TestKit::pixelAt(view->image(), static_cast<int>(x), static_cast<int>(y));
            if (px.a < 100) continue;
            ++inked;
            darkest = std::min<int>(darkest, px.r * 255 / px.a);
          }
        EXPECT_GT(inked, 0) << i;
        if (mode == 0) {
          EXPECT_LT(darkest, 100) << i;
        }
        if (mode == 1) {
          EXPECT_GT(darkest, 180) << i;
        }
      }
    }
    EXPECT_FALSE(galleries->moveToNext());

    // Multi-callout: its base picture, two callouts with titles and captions.
    auto blocks = pg->getImgBlockIteratorWrapper();
    ASSERT_TRUE(blocks);
    Ref<QVEMultiCalloutWrapper> callouts;
    while (!callouts && blocks->moveToNext()) {
      auto block = blocks->getCurImgBlockInfo();
      if (block->objType() != 20) continue;
      auto blockInfo = as<QVEImageBlockInfo>(block->otherPoint());
      ASSERT_TRUE(blockInfo);
      EXPECT_EQ(blockInfo->getImageBlockType(), 5);
      callouts = blockInfo->multiCalloutWrapper();
    }
    ASSERT_TRUE(callouts);
    EXPECT_EQ(callouts->getCalloutCount(), 2);
    EXPECT_EQ(callouts->getBaseImageInfo()->objType(), 2u);
    EXPECT_EQ(callouts->getCalloutBasicInfo(0)->position().x, 10);
    EXPECT_EQ(callouts->getCalloutBasicInfo(0)->width(), 120);
    EXPECT_EQ(callouts->getCalloutBasicInfo(1)->target().y, 6);
    EXPECT_EQ(callouts->getCalloutBasicInfo(2)->imageScale(), 1.0);
    for (int64_t i = 0; i < 2; ++i) {
      auto title = callouts->getCalloutTitle(i), caption = callouts->getCalloutCaption(i);
      ASSERT_TRUE(title && caption);
      title->setPageWidth(200);
      caption->setPageWidth(200);
      EXPECT_NE(str(title->textContent()).find(i == 0 ? "First" : "Second"), std::string::npos)
          << str(title->textContent());
      auto titleImage = title->renderPageWithScale(1), captionImage = caption->renderPageWithScale(1);
      EXPECT_TRUE(titleImage && captionImage);
      save(titleImage, "callout-title" + std::to_string(i + 1) + "-" + tag);
      save(captionImage, "callout-caption" + std::to_string(i + 1) + "-" + tag);
    }

    // The code block: drawn whole, wider than the page.
    auto code = pg->getPreBlockIteratorWrapper();
    ASSERT_TRUE(code);
    ASSERT_TRUE(code->moveToNext());
    EXPECT_EQ(code->getCurrentPreBlockInfo()->objType(), 19u);
    auto codeImage = code->renderAsImageForNight(false);
    ASSERT_TRUE(codeImage);
    EXPECT_GT(codeImage->CGImage()->height(), 0u);
    save(codeImage, "code-block-" + tag);
    save(code->renderAsImageForNight(true), "code-block-night-" + tag);

    // The footnote's note is another part of the book: its own free page.
    auto notes = pg->getFootnoteIteratorWrapper();
    ASSERT_TRUE(notes);
    ASSERT_TRUE(notes->moveToNext());
    auto note = notes->getCurrentFootnoteInfo();
    ASSERT_EQ(note->footnotetype(), 2);
    // The mark's box is where a touch finds the mark.
    const CGRect mark = note->boundingBox();
    auto markHit = pg->hitTestObjectByPoint(
        CGPointMake(mark.origin.x + mark.size.width / 2, mark.origin.y + mark.size.height / 2));
    EXPECT_EQ(markHit->objType(), 8u);
    auto notePage = pg->getFlexPageWrapperByNodeId(note->noteId());
    ASSERT_TRUE(notePage) << "[" << str(note->noteId()) << "]";
    EXPECT_NE(str(notePage->textContent()).find("shown on its own page"), std::string::npos);
    notePage->setPageWidth(300);
    notePage->setMargins(UIEdgeInsetsMake(10, 12, 10, 12));
    auto noteImage = notePage->renderPageWithScale(static_cast<int64_t>(p.scale));
    ASSERT_TRUE(noteImage);
    save(noteImage, "note-page-" + tag);
    EXPECT_FALSE(pg->getFlexPageWrapperByNodeId(NSString::stringWithUTF8String("nowhere")));

    // The animated picture: three frames with their delays.
    auto images = pg->getImageIteratorWrapper();
    ASSERT_TRUE(images);
    Ref<QVEGifElementWrapper> gifElement;
    while (!gifElement && images->moveToNext()) {
      auto picture = images->getCurrentImageInfo();
      if (picture->objType() == 22) gifElement = pg->getGifElementWrapper(picture->startPos());
    }
    ASSERT_TRUE(gifElement);
    EXPECT_EQ(gifElement->getWidth(), 30u);
    EXPECT_EQ(gifElement->getHeight(), 20u);
    ASSERT_EQ(gifElement->getFrameCount(), 3u);
    for (uint64_t f = 0; f < 3; ++f) {
      auto frame = gifElement->getImageByIndex_withScale(f, p.scale);
      ASSERT_TRUE(frame) << f;
      EXPECT_EQ(frame->CGImage()->width(), static_cast<size_t>(30 * p.scale));
      ASSERT_TRUE(gifElement->getFrameInfoByIndex(f));
      EXPECT_EQ(gifElement->getFrameInfoByIndex(f)->duration(), 100u * (f + 1)) << f;
      save(frame, "gif-frame" + std::to_string(f + 1) + "-" + tag);
    }
    EXPECT_FALSE(gifElement->getImageByIndex_withScale(3, 1));

    // A relayout ends the walks and gives the note's page back.
    NSNotificationCenter::defaultCenter()->postNotificationName_object(
        NSString::stringWithUTF8String(kSorvelNotifyWillRelayoutText), nullptr);
    EXPECT_FALSE(notePage->renderPageWithScale(1));
    EXPECT_EQ(gallery->cellCount(), 0);
    // A new layout takes the page's objects with it.
    layOut(book, p.width, p.height);
    EXPECT_EQ(callouts->getCalloutCount(), 0);
    EXPECT_EQ(gifElement->getFrameCount(), 0u);
    EXPECT_FALSE(code->moveToNext());

    // Comics: four frames of the second chapter.
    ASSERT_EQ(book->getComicFrameCount(), 4);
    std::vector<Ref<QVEComicFrameWrapper>> frames;
    for (int64_t f = 0; f < 4; ++f) {
      auto frame = as<QVEComicFrameWrapper>(book->getComicFrame(f));
      ASSERT_TRUE(frame) << f;
      EXPECT_EQ(frame->getChapterIndexOfFrame(), 1);
      EXPECT_EQ(frame->getFrameIndexInThread(), f);
      frames.push_back(frame);
    }
    EXPECT_EQ(frames[3]->getFrameBoundaryOnImage(), CGRectMake(100, 100, 100, 100));
    EXPECT_NE(str(frames[0]->getImagePath()).find("comic.png"), std::string::npos);
    auto comicImage = frames[0]->getImage();
    ASSERT_TRUE(comicImage);
    EXPECT_EQ(comicImage->CGImage()->width(), 200u);
    EXPECT_FALSE(book->getComicFrame(4));
    EXPECT_FALSE(book->getComicFrame(-1));
    // A new layout frees the frames: the wrappers go empty.
    layOut(book, p.width, p.height);
    EXPECT_FALSE(frames[0]->getImage());
    EXPECT_EQ(frames[1]->getChapterIndexOfFrame(), -1);
  }
}

}  // namespace

namespace {

// A walk keeps its page wrapper: once the cache drops the page wrapper, the
// walk must still hear of the engine page going, or it walks freed memory.
TEST_F(PageObjectsBook, WalkOutlivesItsPageInTheCache) {
  std::string body = "<p><img src='red.png'/></p>";
  for (int i = 0; i < 150; ++i) body += "<p>Paragraph " + std::to_string(i) + " of a long chapter.</p>";
  BookExtras extras;
  extras.files = {{"red.png", png(60, 40, 0xFF0000FFu)}};
  extras.manifest = "<item id='r' href='red.png' media-type='image/png'/>";
  auto book = openMade({{body}}, extras, 300, 200);
  ASSERT_TRUE(book);
  const int64_t pages = book->getPageCountOfChapter(0);
  ASSERT_GT(pages, 15);
  setCurrent(book, 0, 0);
  auto walk = page(book, 0, 0)->getImageIteratorWrapper();
  auto blocks = page(book, 0, 0)->getImgBlockIteratorWrapper();
  ASSERT_TRUE(walk);
  for (int64_t p = 1; p < pages; ++p) {
    setCurrent(book, 0, p);
    ASSERT_TRUE(page(book, p, 0));
  }
  layOut(book, 280, 200);
  EXPECT_FALSE(walk->moveToNext());
  if (blocks) {
    EXPECT_FALSE(blocks->moveToNext());
  }
}

}  // namespace
