// Every page of the corpus books at the phone's size: the pictures and
// footnote marks the walks report are what a touch at their centre hits.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Classes/EngineBridge/Tests/EpubTestUtil.h"
#include "Classes/EngineBridge/Header/QVEPageObjectWrappers.h"
#include "Classes/EngineBridge/Header/QVEResultRecords.h"
#include "Classes/EngineBridge/Header/QVFlowPosWrapper.h"

using epub_test::EpubTest;

namespace {

std::string corpus(const std::string& name) { return std::string(SORVEL_CORPUS) + "/epub/" + name; }

CGPoint centre(CGRect r) {
  return CGPointMake(r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2);
}

bool contains(CGRect r, CGPoint p) {
  return p.x >= r.origin.x && p.y >= r.origin.y && p.x <= r.origin.x + r.size.width &&
         p.y <= r.origin.y + r.size.height;
}

const CGRect kPage = CGRectMake(0, 0, 414, 736);

class CorpusObjects : public EpubTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(CorpusObjects, PicturesAndMarksAreHitAtTheirCentres) {
  const char* name = GetParam();
  if (!std::filesystem::exists(corpus(name))) GTEST_SKIP() << "the corpus is needed";
  ASSERT_TRUE(startEngines(QVEngineScreen{414, 736, 3, false}));
  auto book = open(corpus(name), 1242, 2208, 48);
  ASSERT_TRUE(book);
  int pictures = 0, covered = 0, marks = 0;
  // Walks held across a new parse option.
  Ref<QVEImageIteratorWrapper> heldPictures;
  Ref<QVEFootnoteIteratorWrapper> heldMarks;
  for (int64_t c = 0; c < book->getChapterCount(); ++c) {
    const int64_t count = book->getPageCountOfChapter(c);
    for (int64_t p = 0; p < count; ++p) {
      setCurrent(book, c, p);
      auto page = as<QVEPageWrapper>(book->getPage_ofChapter(p, c));
      ASSERT_TRUE(page) << c << "/" << p;
      if (!heldPictures) {
        heldPictures = page->getImageIteratorWrapper();
        heldMarks = page->getFootnoteIteratorWrapper();
      }
      std::vector<Ref<QVEHitTestObjectInfo>> found;
      if (auto walk = page->getImageIteratorWrapper())
        while (walk->moveToNext()) found.push_back(walk->getCurrentImageInfo());
      for (size_t i = 0; i < found.size(); ++i) {
        const CGRect box = found[i]->boundingBox();
        // A picture that runs past the page's edge is touched where it shows.
        const CGRect shown = CGRectIntersection(box, kPage);
        if (shown.size.width <= 0 || shown.size.height <= 0) continue;
        ++pictures;
        const CGPoint at = centre(shown);
        auto hit = page->hitTestObjectByPoint(at);
        if (hit->objType() == found[i]->objType() && hit->boundingBox() == box) continue;
        // Pictures may overlap: the touch goes to the one drawn on top,
        // which the walk, in reading order, may list before or after.
        bool onTop = false;
        for (size_t j = 0; j < found.size() && !onTop; ++j)
          onTop = j != i && contains(found[j]->boundingBox(), at) &&
                  hit->objType() == found[j]->objType() &&
                  hit->boundingBox() == found[j]->boundingBox();
        EXPECT_TRUE(onTop) << name << " " << c << "/" << p << " picture " << i << " type "
                           << found[i]->objType() << " hit " << hit->objType();
        ++covered;
      }
      if (auto notes = page->getFootnoteIteratorWrapper()) {
        while (notes->moveToNext()) {
          auto note = notes->getCurrentFootnoteInfo();
          const CGRect box = note->boundingBox();
          if (box.size.width <= 0 || box.size.height <= 0) continue;
          ++marks;
          auto hit = page->hitTestObjectByPoint(centre(box));
          EXPECT_TRUE(hit->objType() == 8 || hit->objType() == 9)
              << name << " " << c << "/" << p << " mark hit " << hit->objType();
        }
      }
    }
  }
  layOut(book, 1242, 2208);
  if (heldPictures) {
    EXPECT_FALSE(heldPictures->moveToNext());
  }
  if (heldMarks) {
    EXPECT_FALSE(heldMarks->moveToNext());
  }
  std::cout << name << ": " << pictures << " pictures (" << covered << " under another), "
            << marks << " marks\n";
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusObjects, ::testing::ValuesIn(epub_test::kCorpusEpubs),
                         [](const auto& info) {
                           std::string n = info.param;
                           for (char& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// The corpus books mark their notes the EPUB 3 way: a noteref link to an
// aside or a rear note. Footnote marks come only from the product's own
// footnote classes, so these books have none; their noterefs are in-book
// links that jump to the note.
TEST_F(EpubTest, CorpusNoteRefsAreLinksToTheirNotes) {
  struct Case {
    const char* book;
    const char* before;  // the text the noteref's "1" follows
    const char* anchor;
  };
  const Case cases[] = {{"moby-dick.epub", "a unit of currency.", "n1"},
                        {"georgia-cfi.epub", "the upper Savannah", "ft1f"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.book);
    if (!std::filesystem::exists(corpus(c.book))) GTEST_SKIP() << "the corpus is needed";
    if (!started_) {
      ASSERT_TRUE(startEngines(QVEngineScreen{414, 736, 3, false}));
    }
    auto book = open(corpus(c.book), 1242, 2208, 48);
    ASSERT_TRUE(book);
    const std::u32string needle = nsstr(std::string(c.before) + "1")->ucs4();
    bool found = false;
    for (int64_t ch = 0; ch < book->getChapterCount() && !found; ++ch) {
      for (int64_t p = 0; p < book->getPageCountOfChapter(ch) && !found; ++p) {
        setCurrent(book, ch, p);
        auto pg = page(book, p, ch);
        ASSERT_TRUE(pg && pg->renderPageWithColorMode(0));
        Ref<NSString> text;
        Ref<NSArray> positions;
        pg->getTextContent_andPossiton(&text, &positions);
        if (!text || !positions) continue;
        const std::u32string chars = text->ucs4();
        const size_t at = chars.find(needle);
        if (at == std::u32string::npos) continue;
        found = true;
        const size_t one = at + needle.size() - 1;
        auto start = NSValue_QVFlowPosition::flowPostionValue(as<NSValue>(positions->objectAtIndex(one)));
        QVFlowPosition end = start;
        ++end.atomIndex;
        auto mark = pg->getTextContentDataFromFlowStart_toEnd(start, end);
        ASSERT_TRUE(mark && mark->textRects() && mark->textRects()->count() > 0);
        const CGRect box = as<NSValue>(mark->textRects()->objectAtIndex(0))->CGRectValue();
        auto link = pg->hitTestLinkByPoint(centre(box));
        ASSERT_TRUE(link);
        EXPECT_EQ(link->linkType(), 1u);
        EXPECT_EQ(link->linkAnchor() ? link->linkAnchor()->utf8() : "", c.anchor);
        auto marks = pg->getFootnoteIteratorWrapper();
        EXPECT_FALSE(marks && marks->moveToNext()) << "no footnote mark on the noteref's page";
      }
    }
    EXPECT_TRUE(found) << "the noteref's text is not on any page";
  }
}

}  // namespace
