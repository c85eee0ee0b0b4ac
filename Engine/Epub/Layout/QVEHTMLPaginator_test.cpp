#include "Engine/Epub/Layout/Header/QVEHTMLPaginator.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "Engine/Epub/Base/Header/QVEFontEngine.h"
#include "Engine/Epub/Html/Header/QVEHTMLPieceIterators.h"
#include "Engine/Epub/Html/Header/QVEHTMLTags.h"
#include "Engine/Epub/Layout/CountingBlockProcessor.h"
#include "Engine/Epub/Layout/Header/QVEHTMLSectionLayout.h"
#include "Engine/Epub/Layout/LayoutTestUtil.h"
#include "Engine/Epub/Package/Header/QVEBaseBook.h"
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"
#include "Engine/Epub/PageElements/Header/QVETextEle.h"
#include "Engine/LayoutForge/Complex/Header/HTMLBlockProcessor.h"
#include "Engine/LayoutForge/FontEngines/Header/ILigareFontEngine.h"
#include "Engine/LayoutForge/Simple/Header/LigareKit.h"

namespace {

const wchar_t kSerif[] = L"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

bool HaveFont() { return std::filesystem::exists(kSerif); }

struct Pages {
  std::vector<QV_FLOWPOSITION> starts;
  std::vector<QVEResumePath> paths;
};

// A paginator over a 600 x 800 page with DejaVu Serif as the reader's font.
struct Pager {
  std::map<uint32_t, std::wstring> fonts{{0, kSerif}};
  QVEHTMLPaginator p;
  Pager(double w = 600, double h = 800) {
    p.pageBox = QV_BOX(0, 0, w, h);
    p.bodyFontFamilies = &fonts;
  }
  Pages Paginate(const QVEHTMLStructureDoc* doc, int32_t type = 0) {
    Pages r;
    EXPECT_EQ(p.PaginateChapter(type, doc, nullptr, &r.starts, &r.paths, nullptr), 0);
    return r;
  }
};

std::string DescribeAt(const QVEHTMLStructureDoc* doc, const QV_FLOWPOSITION& at) {
  auto cur = doc->GetAtomIterator(at.paragraph, at.atom).GetCurrent();
  if (!cur.first) return " (none)";
  return " (kind " + std::to_string(cur.first->kind) + " off " + std::to_string(cur.second) + ")";
}

// Lays each page out again with elements and checks that it ends where the
// next one starts and that every atom of the chapter became exactly one
// text element or placeholder position.
// Text may be left out only inside the listed skips (ranges of content that
// can never fit on a page).
using Skips = std::vector<std::pair<QV_FLOWPOSITION, QV_FLOWPOSITION>>;

void CheckPages(QVEHTMLPaginator& p, const QVEHTMLStructureDoc* doc, const Pages& run,
                const Skips& skips = {}) {
  ASSERT_FALSE(run.starts.empty());
  EXPECT_EQ(run.starts.front(), doc->GetChapterIndex());
  for (size_t i = 1; i < run.starts.size(); ++i) EXPECT_LT(run.starts[i - 1], run.starts[i]) << i;
  ASSERT_EQ(run.starts.size(), run.paths.size());
  ILigareFontEngine* engine = QVEFontEngine::AcquireTypographyEngine(0, 96);
  IHTMLBlockProcessor* proc = p.CreateBlockProcessor(engine);
  ASSERT_NE(proc, nullptr);
  QV_BOX page = p.pageBox, content = p.paddingBox;
  p.ComputeContentBox(doc->GetFirstNode(), &page, &content);
  // As the page build passes them: turned for vertical writing.
  if (p.writingMode[0] == 1) {
    page = QV_BOX(page.y0, page.x0, page.y1, page.x1);
    content = QV_BOX(content.y0, content.x0, content.y1, content.x1);
  }
  const QV_FLOWPOSITION end = doc->GetEndPosition();
  std::map<QV_FLOWPOSITION, int> seen;
  for (size_t i = 0; i < run.starts.size(); ++i) {
    const QV_FLOWPOSITION pageEnd = i + 1 < run.starts.size() ? run.starts[i + 1] : end;
    QVEBlockEle root(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
    QV_FLOWPOSITION next = pageEnd;
    QVEResumePath path = run.paths[i];
    const int32_t r =
        p.LayoutPage(proc, doc, &root, 255, run.starts[i], &next, &path, page, content);
    EXPECT_TRUE(r == 1 || r == 2) << r;
    EXPECT_FALSE(pageEnd < next) << "page " << i << " " << next.paragraph << ":" << next.atom
                                 << " end " << pageEnd.paragraph << ":" << pageEnd.atom;
    if (i + 1 < run.starts.size()) {
      EXPECT_EQ(next, pageEnd) << "page " << i << " start " << run.starts[i].paragraph << ":"
                               << run.starts[i].atom << DescribeAt(doc, next) << " / "
                               << DescribeAt(doc, pageEnd);
    }
    for (QVETextEle* e : qve_layout_test::ChapterText(root)) {
      const QV_FLOWPOSITION at = e->GetPosition();
      EXPECT_FALSE(at < run.starts[i]) << "page " << i;
      EXPECT_LT(at, pageEnd) << "page " << i;
      ++seen[at];
    }
  }
  for (const auto& [at, count] : seen) EXPECT_EQ(count, 1) << at.paragraph << ":" << at.atom;
  // Nothing lost: the pages hold what one endless page holds.
  {
    QVEBlockEle root(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
    QV_BOX tall = page, tallContent = content;
    tall.y1 = tallContent.y1 = 1e9;
    QV_FLOWPOSITION next = end;
    p.LayoutPage(proc, doc, &root, 255, doc->GetChapterIndex(), &next, nullptr, tall, tallContent);
    size_t missing = 0;
    for (QVETextEle* e : qve_layout_test::ChapterText(root)) {
      const QV_FLOWPOSITION at = e->GetPosition();
      bool skipped = false;
      for (const auto& [from, to] : skips) skipped = skipped || (!(at < from) && at < to);
      if (!skipped && !seen.count(at)) ++missing;
    }
    EXPECT_EQ(missing, 0u);
  }
  QVEHTMLPaginator::DestroyBlockProcessor(proc);
  QVEFontEngine::ReleaseTypographyEngine(engine);
}

std::string Paragraphs(int n, const std::string& words) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "<p>" + std::to_string(i) + " " + words + "</p>";
  return s;
}

const std::string kWords =
    "The sea was calm and the whale rose slowly into the grey light of the morning while "
    "the crew watched from the rail and said nothing at all for a long while.";

const QVEHTMLStructureNode* FindStart(const QVEHTMLStructureDoc& doc, int32_t tag, int nth = 0) {
  for (const QVEHTMLStructureNode* n = doc.GetNodeHead()->next; n; n = n->next)
    if (n->tag == tag && n->phase == 1 && nth-- == 0) return n;
  return nullptr;
}

TEST(PaginatorRecord, EstimateCharCapacity) {
  QVEHTMLPaginator p;
  p.lineGap = 1.0;
  p.bodyFontSize = 16;
  EXPECT_EQ(p.EstimateCharCapacity(QV_BOX(0, 0, 160, 160)), 100u);
  p.lineGap = 1.5;  // g = 8: floor((160 + 8) / 24) = 7 lines
  EXPECT_EQ(p.EstimateCharCapacity(QV_BOX(0, 0, 160, 160)), 70u);
  EXPECT_EQ(p.EstimateCharCapacity(QV_BOX(5, 5, 5, 5)), 0u);     // a point
  EXPECT_EQ(p.EstimateCharCapacity(QV_BOX(0, 0, 10, 500)), 0u);  // narrower than a character
  p.bodyFontSize = 0;
  EXPECT_EQ(p.EstimateCharCapacity(QV_BOX(0, 0, 160, 160)), 0u);
  p.bodyFontSize = -16;  // negative factors truncate to 0
  EXPECT_EQ(p.EstimateCharCapacity(QV_BOX(0, 0, 160, 160)), 0u);
}

TEST(PaginatorRecord, ContentBoxTakesTheLargerInsetPerSide) {
  // The body's paddings as a product book's body carries them.
  QVEHTMLNodeStyle style;
  style.paddingTop.kind = 1;
  style.paddingTop.length = {40, QVE_CSS_UNIT_PX};
  style.paddingRight.kind = 1;
  style.paddingRight.length = {5, QVE_CSS_UNIT_PX};
  style.paddingLeft.kind = 1;
  style.paddingLeft.length = {2, QVE_CSS_UNIT_EM};  // not absolute: no inset
  QVEHTMLStructureNode bodyNode;
  bodyNode.tag = QVE_TAG_BODY;
  bodyNode.phase = 1;
  bodyNode.style = &style;
  const QVEHTMLStructureNode* body = &bodyNode;
  QVEHTMLPaginator p;
  QV_BOX page(0, 0, 600, 800), pad(20, 20, 580, 780);
  p.ComputeContentBox(body, &page, &pad);
  // top: the body's 40 beats the reader's 20; right: the reader's 20 beats 5.
  EXPECT_DOUBLE_EQ(pad.x0, 20);
  EXPECT_DOUBLE_EQ(pad.y0, 40);
  EXPECT_DOUBLE_EQ(pad.x1, 580);
  EXPECT_DOUBLE_EQ(pad.y1, 780);
  QV_BOX outside(-10, 20, 580, 780);  // not inside the page: the page box
  page = QV_BOX(0, 0, 600, 800);
  p.ComputeContentBox(body, &page, &outside);
  EXPECT_DOUBLE_EQ(outside.x0, 0);
  EXPECT_DOUBLE_EQ(outside.y0, 40);
  EXPECT_DOUBLE_EQ(outside.x1, 595);
  EXPECT_DOUBLE_EQ(outside.y1, 800);
  p.layoutMode = 1;
  QV_BOX point;
  page = QV_BOX(0, 0, 600, 800);
  p.ComputeContentBox(body, &page, &point);
  EXPECT_DOUBLE_EQ(point.y1, 4294967295.0);
  EXPECT_DOUBLE_EQ(page.y1, 4294967295.0);
}

TEST(PaginatorRecord, FixedPagePlacement) {
  struct Case {
    int32_t kind;
    double w, h;
    QV_BOX page;
    double scale, x, y;
    bool banded;
  } cases[] = {
      {3, 200, 100, QV_BOX(10, 20, 110, 220), 0.5, 10, 20 + 75, false},
      {2, 800, 600, QV_BOX(0, 100, 600, 1100), 1.5, -300, 100 + 50, true},
      {2, 100, 200, QV_BOX(0, 0, 200, 200), 2, 0, -100, false},   // covers, cut top and bottom
      {5, 1200, 800, QV_BOX(0, 0, 600, 800), 1, 0, 0, false},     // left half
      {6, 1200, 800, QV_BOX(0, 0, 600, 800), 1, -600, 0, false},  // right half
      {7, 300, 900, QV_BOX(0, 0, 600, 800), 2, 0, 0, false},
  };
  for (const Case& c : cases) {
    QVEFixedPagePlacement at;
    ASSERT_TRUE(QVEPlaceFixedPageImage(c.kind, c.w, c.h, c.page, &at)) << c.kind;
    EXPECT_DOUBLE_EQ(at.scale, c.scale) << c.kind;
    EXPECT_DOUBLE_EQ(at.x, c.x) << c.kind;
    EXPECT_DOUBLE_EQ(at.y, c.y) << c.kind;
    EXPECT_EQ(at.banded != 0, c.banded) << c.kind;
  }
  QVEFixedPagePlacement at;
  ASSERT_TRUE(QVEPlaceFixedPageImage(2, 800, 600, QV_BOX(0, 100, 600, 1100), &at));
  EXPECT_DOUBLE_EQ(at.bands[0].y0, 100);
  EXPECT_DOUBLE_EQ(at.bands[0].y1, 100 + 51);
  EXPECT_DOUBLE_EQ(at.bands[1].y0, 100 + 949);
  EXPECT_DOUBLE_EQ(at.bands[1].y1, 1100);
  EXPECT_FALSE(QVEPlaceFixedPageImage(3, 0, 100, QV_BOX(0, 0, 100, 100), &at));
  EXPECT_FALSE(QVEPlaceFixedPageImage(3, 10, 10, QV_BOX(0, 0, 0.00001, 100), &at));
}

TEST(PaginatorRecord, DecoParamRules) {
  auto c = qve_layout_test::ParseChapter(
      "<ul><li><p>item</p></li></ul><div class=\"sorvel-hanging\"><p>h</p></div><p>plain</p>");
  ASSERT_NE(c.driver, nullptr);
  const QVEHTMLStructureDoc* doc = c.driver->structureDoc.get();
  QVEHTMLPaginator p;
  p.firstLineIndent = 2;
  p.paraSpacing = 1;
  p.lineGap = 1.5;
  p.bodyFontSize = 24;
  const QV_BOX box(0, 0, 100, 0);
  LigarePieceDecoParam inList = p.MakeDecoParam(FindStart(*doc, QVE_TAG_P, 0), box);
  EXPECT_DOUBLE_EQ(inList.firstLineIndent, 0);  // under an li
  EXPECT_DOUBLE_EQ(inList.paragraphSpacing, 1);
  EXPECT_DOUBLE_EQ(inList.fontSizeScale, 1.5);
  LigarePieceDecoParam plain = p.MakeDecoParam(FindStart(*doc, QVE_TAG_P, 2), box);
  EXPECT_DOUBLE_EQ(plain.firstLineIndent, 2);
  const QVEHTMLStructureNode* hanging = FindStart(*doc, QVE_TAG_DIV);
  ASSERT_NE(hanging, nullptr);
  if (hanging->nodeType == 15) {
    EXPECT_DOUBLE_EQ(p.MakeDecoParam(hanging, box).paragraphSpacing, 0.5);
  }
  EXPECT_DOUBLE_EQ(p.MakeDecoParam(doc->GetFirstNode(), box).firstLineIndent, 2);  // body
}

TEST(Paginator, ResultCodes) {
  QVEHTMLPaginator p;
  std::vector<QV_FLOWPOSITION> starts;
  std::vector<QVEResumePath> paths;
  EXPECT_EQ(p.PaginateChapter(0, nullptr, nullptr, nullptr, &paths, nullptr), 6);
  EXPECT_EQ(p.PaginateChapter(0, nullptr, nullptr, &starts, nullptr, nullptr), 6);
  EXPECT_EQ(p.PaginateChapter(0, nullptr, nullptr, &starts, &paths, nullptr), 0);
  QVEHTMLStructureDoc empty(0);
  EXPECT_EQ(p.PaginateChapter(0, &empty, nullptr, &starts, &paths, nullptr), 0);
  EXPECT_TRUE(starts.empty());
  auto c = qve_layout_test::ParseChapter("<p>text, no image</p>");
  ASSERT_NE(c.driver, nullptr);
  // A fixed page kind needs the chapter's image.
  for (int32_t type = 2; type <= 7; ++type)
    EXPECT_EQ(
        p.PaginateChapter(type, c.driver->structureDoc.get(), nullptr, &starts, &paths, nullptr),
        1);
  EXPECT_TRUE(starts.empty());
  QVEBlockEle root(QVE_ELE_BLOCK, nullptr, nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(p.LayoutSinglePage(0, c.driver->structureDoc.get(), nullptr), 1);
  p.writingMode[0] = 1;
  EXPECT_EQ(p.LayoutSinglePage(0, c.driver->structureDoc.get(), &root), 1);
  EXPECT_EQ(p.CreateBlockProcessor(nullptr), nullptr);
  QV_FLOWPOSITION next;
  EXPECT_EQ(p.LayoutPage(nullptr, nullptr, nullptr, 0, next, &next, nullptr, QV_BOX(), QV_BOX()),
            3);
}

// A core that never places anything: each page loses only its stuck block
// and the run still reaches the chapter's end; one that always finishes
// grows the limit until the chapter ends, in few attempts.
TEST(Paginator, StuckPagesAndEndlessRetriesEnd) {
  auto c = qve_layout_test::ParseChapter(
      "<p>one one</p><div><p>two two</p><p>three</p></div><p>four</p>" + Paragraphs(50, kWords));
  ASSERT_NE(c.driver, nullptr);
  const QVEHTMLStructureDoc* doc = c.driver->structureDoc.get();
  QVEHTMLPaginator p;
  p.pageBox = QV_BOX(0, 0, 600, 800);
  qve_layout_test::CountingProcessor stuck;
  stuck.answer = 5;  // an object that cannot be placed
  Pages r;
  p.RunPageLoop(doc, &stuck, &r.starts, &r.paths, nullptr);
  ASSERT_GT(r.starts.size(), 3u);
  for (size_t i = 1; i < r.starts.size(); ++i) EXPECT_LT(r.starts[i - 1], r.starts[i]);
  // Each page skipped one block: the second page starts after the first p.
  EXPECT_EQ(r.starts[1], FindStart(*doc, QVE_TAG_P, 0)->partner->position);
  EXPECT_GE(r.starts.size(), 50u);

  qve_layout_test::CountingProcessor done;
  done.answer = 1;
  Pages one;
  p.RunPageLoop(doc, &done, &one.starts, &one.paths, nullptr);
  EXPECT_EQ(one.starts.size(), 1u);
  EXPECT_LT(done.calls, 64 * 60);
}

// A chapter that is one 200 x 100 picture (an inline PNG header is enough
// for its size).
const char kPictureChapter[] =
    "<img src=\"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAMgAAABkCAIAAABM5OhcAAAAD0lEQVR4nG"
    "NgGAWjgAYAAAJZAAEC2baZAAAAAElFTkSuQmCC\"/>";

TEST(Paginator, FixedPageKindsAreOnePictureEach) {
  auto c = qve_layout_test::ParseChapter(kPictureChapter);
  ASSERT_NE(c.driver, nullptr);
  const QVEHTMLStructureDoc* doc = c.driver->structureDoc.get();
  const QVEHTMLImageItem* image = doc->FindImageItem(doc->GetChapterIndex());
  if (!image || !image->valid) GTEST_SKIP() << "the picture is not the chapter's first atom";
  ASSERT_EQ(image->naturalWidth, 200u);
  QVEHTMLPaginator p;
  p.pageBox = QV_BOX(0, 0, 100, 200);
  for (int32_t type = 2; type <= 7; ++type) {
    std::vector<QV_FLOWPOSITION> starts;
    std::vector<QVEResumePath> paths(1);
    QVEPaginationProgress progress;
    EXPECT_EQ(p.PaginateChapter(type, doc, nullptr, &starts, &paths, &progress), 0) << type;
    EXPECT_EQ(starts, std::vector<QV_FLOWPOSITION>{doc->GetChapterIndex()});
    EXPECT_TRUE(paths.empty());
    EXPECT_EQ(progress.done, 1);
    EXPECT_EQ(progress.resumeAtom, 1);
    EXPECT_DOUBLE_EQ(p.contentWidth, 100);
    EXPECT_DOUBLE_EQ(p.contentHeight, 200);
  }
  QV_FLOWPOSITION end;
  EXPECT_EQ(p.LayoutVerticalFlowPage(doc, doc->GetChapterIndex(), nullptr, &end, p.pageBox), 1);
  EXPECT_DOUBLE_EQ(p.contentHeight, 50);  // the flow grows with the picture
  EXPECT_EQ(end.atom, 1);
  EXPECT_EQ(
      p.LayoutFitWindowPage(doc, doc->GetChapterIndex(), nullptr, &end, QV_BOX(0, 0, 100, 0.00001)),
      3);
  QVEBlockEle root(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(p.LayoutSinglePage(3, doc, &root), 0);
}

TEST(Paginator, GeneratedChaptersKeepTheInvariants) {
  if (!HaveFont()) GTEST_SKIP() << "no fonts";
  const std::string chapters[] = {
      Paragraphs(120, kWords),
      "<div><div><div>" + Paragraphs(60, kWords) + "</div>tail text</div></div>" +
          Paragraphs(10, kWords),
      "<h1>Title</h1><section>loose text " + Paragraphs(40, kWords) + "</section>after",
      "<p/><p></p>" + Paragraphs(30, kWords) + "<div><p/></div>",
      // A block whose margin leaves it no room on the page it starts on.
      Paragraphs(3, kWords) + "<div style=\"margin-top: 700px\"><p>far " + kWords +
          "</p></div>" + Paragraphs(3, kWords),
  };
  for (const std::string& body : chapters) {
    auto c = qve_layout_test::ParseChapter(body);
    ASSERT_NE(c.driver, nullptr);
    const QVEHTMLStructureDoc* doc = c.driver->structureDoc.get();
    Pager pg;
    Pages a = pg.Paginate(doc);
    Pages b = pg.Paginate(doc);
    EXPECT_EQ(a.starts, b.starts);
    EXPECT_EQ(a.paths, b.paths);
    CheckPages(pg.p, doc, a);
    // One page per step through the progress record.
    Pages inc;
    QVEPaginationProgress progress;
    for (int guard = 0; guard < 1000; ++guard) {
      progress.stepCount = 1;
      ASSERT_EQ(pg.p.PaginateChapter(0, doc, nullptr, &inc.starts, &inc.paths, &progress), 0);
      EXPECT_EQ(progress.done, 1);
      EXPECT_EQ(progress.stepCount, 0);
      const QV_FLOWPOSITION at{0, progress.resumeParagraph, progress.resumeAtom};
      if (!(at < doc->GetEndPosition())) break;
    }
    EXPECT_EQ(inc.starts, a.starts);
    EXPECT_EQ(inc.paths, a.paths);
  }
}

// A run started from another run's reach cuts the same pages, whatever the
// reach, and lays fewer lines when the estimate falls short.
TEST(Paginator, CarriedReachGivesTheSamePages) {
  if (!HaveFont()) GTEST_SKIP() << "no fonts";
  const std::string chapters[] = {
      Paragraphs(120, kWords),
      "<div><div>" + Paragraphs(40, kWords) + "</div>tail</div><p>" + kWords + kWords + kWords +
          kWords + kWords + kWords + kWords + kWords + "</p>" + Paragraphs(10, kWords),
      "<h1>Title</h1>" + Paragraphs(5, "short") + "<table><tr><td>" + kWords + "</td><td>" +
          kWords + "</td></tr></table>" + Paragraphs(30, kWords),
  };
  for (const std::string& body : chapters) {
    auto c = qve_layout_test::ParseChapter(body);
    ASSERT_NE(c.driver, nullptr);
    const QVEHTMLStructureDoc* doc = c.driver->structureDoc.get();
    Pager plain;
    Pages a = plain.Paginate(doc);
    const uint64_t plainLines = plain.p.linesLaid;
    // The reach this chapter's run ended on, then far past any page's end,
    // then one of another capacity (ignored).
    Pager first;
    QVEPageReachHint carried;
    first.p.reachHint = &carried;
    first.Paginate(doc);
    ASSERT_GT(carried.moved.load(), 0);
    QVEPageReachHint far = carried;
    far.moved = int64_t{1} << 40;
    QVEPageReachHint other = carried;
    other.capacity = carried.capacity.load() + 1;
    other.moved = 1;
    for (QVEPageReachHint* hint : {&carried, &far, &other}) {
      Pager pg;
      pg.p.reachHint = hint;
      Pages b = pg.Paginate(doc);
      EXPECT_EQ(b.starts, a.starts);
      EXPECT_EQ(b.paths, a.paths);
      if (hint == &carried) {
        EXPECT_LT(pg.p.linesLaid, plainLines);
      }
    }
    // Steps take the hint too.
    Pages inc;
    QVEPaginationProgress progress;
    Pager stepper;
    QVEPageReachHint stepped = carried;
    stepper.p.reachHint = &stepped;
    for (int guard = 0; guard < 1000; ++guard) {
      progress.stepCount = 1;
      ASSERT_EQ(stepper.p.PaginateChapter(0, doc, nullptr, &inc.starts, &inc.paths, &progress), 0);
      const QV_FLOWPOSITION at{0, progress.resumeParagraph, progress.resumeAtom};
      if (!(at < doc->GetEndPosition())) break;
    }
    EXPECT_EQ(inc.starts, a.starts);
    EXPECT_EQ(inc.paths, a.paths);
  }
}

TEST(Paginator, PageInsideNestedDivsResumesThem) {
  if (!HaveFont()) GTEST_SKIP() << "no fonts";
  auto c = qve_layout_test::ParseChapter("<div class=\"a\"><div class=\"b\"><div class=\"c\">" +
                                         Paragraphs(40, kWords) + "</div></div></div>");
  ASSERT_NE(c.driver, nullptr);
  const QVEHTMLStructureDoc* doc = c.driver->structureDoc.get();
  Pager pg;
  Pages r = pg.Paginate(doc);
  ASSERT_GT(r.starts.size(), 1u);
  EXPECT_TRUE(r.paths[0].empty());
  const QVEResumePath& path = r.paths[1];
  ASSERT_GE(path.size(), 3u);
  const QVEHTMLStructureNode* outer = FindStart(*doc, QVE_TAG_DIV, 0);
  const QVEHTMLStructureNode* mid = FindStart(*doc, QVE_TAG_DIV, 1);
  const QVEHTMLStructureNode* inner = FindStart(*doc, QVE_TAG_DIV, 2);
  EXPECT_EQ(path[path.size() - 1], outer);
  EXPECT_EQ(path[path.size() - 2], mid);
  EXPECT_EQ(path[path.size() - 3], inner);
  // The second page's root block holds the three divs again, nested.
  ILigareFontEngine* engine = QVEFontEngine::AcquireTypographyEngine(0, 96);
  IHTMLBlockProcessor* proc = pg.p.CreateBlockProcessor(engine);
  QVEBlockEle root(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
  QV_FLOWPOSITION next = r.starts.size() > 2 ? r.starts[2] : doc->GetEndPosition();
  QVEResumePath p1 = r.paths[1];
  pg.p.LayoutPage(proc, doc, &root, 255, r.starts[1], &next, &p1, pg.p.pageBox, pg.p.pageBox);
  const QVEPageXElement* e = &root;
  for (const QVEHTMLStructureNode* want : {outer, mid, inner}) {
    const QVEPageXElement* child = nullptr;
    for (QVEPageElement* k : static_cast<const QVEBlockEle*>(e)->GetOrderedChildren())
      if (k->GetKind() == QVE_ELE_BLOCK) child = static_cast<const QVEPageXElement*>(k);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->GetNode(), want);
    e = child;
  }
  QVEHTMLPaginator::DestroyBlockProcessor(proc);
  QVEFontEngine::ReleaseTypographyEngine(engine);
}

TEST(Paginator, StopDuringAPageKeepsItAndEnds) {
  if (!HaveFont()) GTEST_SKIP() << "no fonts";
  auto c = qve_layout_test::ParseChapter(Paragraphs(120, kWords));
  ASSERT_NE(c.driver, nullptr);
  const QVEHTMLStructureDoc* doc = c.driver->structureDoc.get();
  Pager pg;
  std::atomic<bool> stop{false};
  std::atomic<int> asked{0};
  // Raised from another thread while the first page is laid out; the loop
  // reads it only after the page is accepted.
  std::thread raiser([&] { stop = true; });
  raiser.join();
  Pages r;
  QVEPaginationProgress progress;
  progress.stepCount = 1000;
  EXPECT_EQ(pg.p.PaginateChapter(
                0, doc,
                [&] {
                  ++asked;
                  return stop.load();
                },
                &r.starts, &r.paths, &progress),
            0);
  EXPECT_EQ(r.starts.size(), 1u);
  EXPECT_EQ(asked.load(), 1);
  EXPECT_EQ(progress.done, 1);
  EXPECT_LT(0, progress.resumeParagraph + progress.resumeAtom);  // after the kept page
}

TEST(Paginator, KeepWithNextMovesThePageEnd) {
  if (!HaveFont()) GTEST_SKIP() << "no fonts";
  // Find a heading that would end a page and ask it to stay with what follows.
  for (int before = 1; before < 30; ++before) {
    const std::string body =
        Paragraphs(before, kWords) + "<h2>Heading</h2>" + Paragraphs(30, kWords);
    auto plain = qve_layout_test::ParseChapter(body);
    auto kept = qve_layout_test::ParseChapter(body, "h2 { page-break-after: avoid }");
    ASSERT_NE(plain.driver, nullptr);
    ASSERT_NE(kept.driver, nullptr);
    const QVEHTMLStructureNode* h2 = FindStart(*plain.driver->structureDoc, QVE_TAG_H2);
    Pager pg;
    Pages a = pg.Paginate(plain.driver->structureDoc.get());
    if (a.starts.size() < 2 || a.starts[1] != h2->partner->position) continue;
    Pages b = pg.Paginate(kept.driver->structureDoc.get());
    ASSERT_GE(b.starts.size(), 2u);
    EXPECT_LT(b.starts[1], a.starts[1]);  // the heading moved to the next page
    EXPECT_LT(b.starts[0], b.starts[1]);
    CheckPages(pg.p, kept.driver->structureDoc.get(), b);
    return;
  }
  GTEST_SKIP() << "no heading fell on a page end";
}

TEST(Paginator, BlockThatCanNeverFitLosesOnlyItself) {
  if (!HaveFont()) GTEST_SKIP() << "no fonts";
  // Page 600 x 800: the block's margin is more than the page holds in the
  // block direction, upright (800) and turned (600) alike.
  // Wrapped: the block and the text after it sit inside a section, so the
  // next page re-opens the section.
  const struct {
    int32_t mode;
    int margin;
    bool wrapped;
  } cases[] = {{0, 900, false}, {1, 700, false}, {1, 900, false}, {1, 700, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " margin " + std::to_string(c.margin) +
                 (c.wrapped ? " wrapped" : ""));
    const std::string inner = "<div style=\"margin-top: " + std::to_string(c.margin) +
                              "px\"><p>far " + kWords + "</p></div>" + Paragraphs(3, kWords);
    auto ch = qve_layout_test::ParseChapter(
        Paragraphs(3, kWords) + (c.wrapped ? "<section>" + inner + "</section>" : inner) +
        Paragraphs(2, kWords));
    ASSERT_NE(ch.driver, nullptr);
    const QVEHTMLStructureDoc* doc = ch.driver->structureDoc.get();
    const QVEHTMLStructureNode* div = FindStart(*doc, QVE_TAG_DIV);
    ASSERT_NE(div, nullptr);
    Pager pg;
    pg.p.writingMode[0] = c.mode;
    Pages r = pg.Paginate(doc);
    // The paragraphs after the block start a page of their own.
    EXPECT_NE(std::find(r.starts.begin(), r.starts.end(), div->partner->position), r.starts.end());
    CheckPages(pg.p, doc, r, {{div->position, div->partner->position}});
  }
}

TEST(Paginator, VerticalWritingSwapsTheBoxes) {
  if (!HaveFont()) GTEST_SKIP() << "no fonts";
  auto c = qve_layout_test::ParseChapter(Paragraphs(20, kWords));
  ASSERT_NE(c.driver, nullptr);
  Pager wide(800, 300);
  Pager turned(800, 300);
  turned.p.writingMode[0] = 1;
  Pages a = wide.Paginate(c.driver->structureDoc.get());
  Pages b = turned.Paginate(c.driver->structureDoc.get());
  ASSERT_FALSE(b.starts.empty());
  // The layouts saw the page turned: lines at most 300 long.
  EXPECT_GT(wide.p.contentWidth, 300);
  EXPECT_LE(turned.p.contentWidth, 300 + 1e-6);
}

// A flow page's blocks laid out again one by one, and a node at a free size.
TEST(Paginator, FlowBlocksAndFlexPages) {
  if (!HaveFont()) GTEST_SKIP() << "no fonts";
  auto c = qve_layout_test::ParseChapter("<p>first block of text</p><p>second block</p>");
  ASSERT_NE(c.driver, nullptr);
  const QVEHTMLStructureDoc* doc = c.driver->structureDoc.get();
  Pager pg;
  pg.p.layoutMode = 1;
  ILigareFontEngine* engine = QVEFontEngine::AcquireTypographyEngine(0, 96);
  IHTMLBlockProcessor* proc = pg.p.CreateBlockProcessor(engine);
  QV_BOX page = pg.p.pageBox, content = pg.p.paddingBox;
  pg.p.ComputeContentBox(doc->GetFirstNode(), &page, &content);
  QVEBlockEle root(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
  QV_FLOWPOSITION next = doc->GetEndPosition();
  ASSERT_EQ(
      pg.p.LayoutPage(proc, doc, &root, 255, doc->GetChapterIndex(), &next, nullptr, page, content),
      1);
  const QVEHTMLStructureNode* second = FindStart(*doc, QVE_TAG_P, 1);
  QVEBlockEle* block = nullptr;
  for (QVEPageElement* e : root.GetOrderedChildren())
    if (e->GetKind() == QVE_ELE_BLOCK && static_cast<QVEBlockEle*>(e)->GetNode() == second)
      block = static_cast<QVEBlockEle*>(e);
  ASSERT_NE(block, nullptr);
  QVEBlockEle again(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(pg.p.LayoutSection(proc, doc, page, content, doc->GetChapterIndex(),
                               doc->GetEndPosition(), &again, block),
            1);
  std::vector<QVEPageElement*> all;
  again.CollectElements(&all);
  size_t texts = 0;
  for (QVEPageElement* e : all) {
    if (e->GetKind() != QVE_ELE_TEXT) continue;
    ++texts;
    EXPECT_EQ(static_cast<QVETextEle*>(e)->GetPosition().paragraph, second->position.paragraph);
  }
  EXPECT_GT(texts, 5u);
  EXPECT_EQ(pg.p.LayoutSection(proc, doc, page, content, doc->GetChapterIndex(),
                               doc->GetEndPosition(), nullptr, block),
            3);
  QVEBlockEle table(QVE_ELE_TABLE, doc, nullptr, nullptr, nullptr, 0);
  table.SetNode(second);
  EXPECT_EQ(pg.p.LayoutSection(proc, doc, page, content, doc->GetChapterIndex(),
                               doc->GetEndPosition(), &again, &table),
            3);

  pg.p.layoutMode = 0;
  QVEBlockEle flex(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
  QV_FLOWPOSITION end = second->partner->position;
  EXPECT_EQ(
      pg.p.LayoutFlexPage(proc, doc, &flex, second, second->position, &end, QV_BOX(0, 0, 300, 400)),
      1);
  EXPECT_EQ(end, second->partner->position);
  EXPECT_GT(pg.p.contentHeight, 0);
  EXPECT_EQ(pg.p.LayoutFlexPage(nullptr, doc, &flex, second, second->position, &end,
                                QV_BOX(0, 0, 300, 400)),
            3);
  QVEHTMLPaginator::DestroyBlockProcessor(proc);
  QVEFontEngine::ReleaseTypographyEngine(engine);
}

// A float of a flow page laid out again alone: the float layout places it
// where it stood, with the same text, and marks the new element again.
TEST(Paginator, FlowBlockThatFloatsIsLaidOutAgainAsAFloat) {
  if (!HaveFont()) GTEST_SKIP() << "no fonts";
  auto c = qve_layout_test::ParseChapter(
      "<div style=\"float: left; width: 120px\">floating words in a box</div>"
      "<p>text that flows beside the float and then below it for a while longer</p>");
  ASSERT_NE(c.driver, nullptr);
  const QVEHTMLStructureDoc* doc = c.driver->structureDoc.get();
  Pager pg;
  pg.p.layoutMode = 1;
  ILigareFontEngine* engine = QVEFontEngine::AcquireTypographyEngine(0, 96);
  IHTMLBlockProcessor* proc = pg.p.CreateBlockProcessor(engine);
  QV_BOX page = pg.p.pageBox, content = pg.p.paddingBox;
  pg.p.ComputeContentBox(doc->GetFirstNode(), &page, &content);
  QVEBlockEle root(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
  // The float's width is judged against its parent's outer box: without
  // one its own box is the measure and it is laid out as an ordinary block.
  root.SetOuterBox(content);
  QV_FLOWPOSITION next = doc->GetEndPosition();
  ASSERT_EQ(
      pg.p.LayoutPage(proc, doc, &root, 255, doc->GetChapterIndex(), &next, nullptr, page, content),
      1);
  QVEBlockEle* floating = nullptr;
  for (QVEPageElement* e : root.GetOrderedChildren())
    if (e->GetKind() == QVE_ELE_BLOCK && static_cast<QVEBlockEle*>(e)->GetOwnContent())
      floating = static_cast<QVEBlockEle*>(e);
  ASSERT_NE(floating, nullptr);
  ASSERT_EQ(floating->GetNode()->tag, QVE_TAG_DIV);
  const auto texts = [](QVEBlockEle& b) {
    std::vector<QVEPageElement*> all;
    b.CollectElements(&all);
    std::vector<std::pair<QV_FLOWPOSITION, QV_BOX>> out;
    for (QVEPageElement* e : all)
      if (e->GetKind() == QVE_ELE_TEXT)
        out.emplace_back(static_cast<QVETextEle*>(e)->GetPosition(),
                         static_cast<QVETextEle*>(e)->GetBox());
    return out;
  };
  const auto before = texts(*floating);
  ASSERT_FALSE(before.empty());

  QVEBlockEle again(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
  ASSERT_EQ(pg.p.LayoutSection(proc, doc, page, content, doc->GetChapterIndex(),
                               doc->GetEndPosition(), &again, floating),
            1);
  ASSERT_EQ(again.GetOrderedChildren().size(), 1u);
  auto* redone = static_cast<QVEBlockEle*>(again.GetOrderedChildren().front());
  EXPECT_EQ(redone->GetOwnContent(), 1);
  EXPECT_EQ(redone->GetNode(), floating->GetNode());
  const QV_BOX was = floating->GetBoundary().box, now = redone->GetBoundary().box;
  EXPECT_NEAR(now.x0, was.x0, 1e-6);
  EXPECT_NEAR(now.y0, was.y0, 1e-6);
  EXPECT_NEAR(now.x1, was.x1, 1e-6);
  const auto after = texts(*redone);
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].first, before[i].first) << i;
    EXPECT_NEAR(after[i].second.x0, before[i].second.x0, 1e-6) << i;
    EXPECT_NEAR(after[i].second.y0, before[i].second.y0, 1e-6) << i;
  }
  QVEHTMLPaginator::DestroyBlockProcessor(proc);
  QVEFontEngine::ReleaseTypographyEngine(engine);
}

TEST(Paginator, FlowModeIsOnePage) {
  if (!HaveFont()) GTEST_SKIP() << "no fonts";
  auto c = qve_layout_test::ParseChapter(Paragraphs(60, kWords));
  ASSERT_NE(c.driver, nullptr);
  Pager pg;
  pg.p.layoutMode = 1;
  Pages r = pg.Paginate(c.driver->structureDoc.get());
  EXPECT_EQ(r.starts.size(), 1u);
  QVEBlockEle root(QVE_ELE_BLOCK, c.driver->structureDoc.get(), nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(pg.p.LayoutSinglePage(0, c.driver->structureDoc.get(), &root), 0);
  EXPECT_GT(pg.p.contentHeight, 800);
}

// Hostile shapes: deep nesting on a small stack, a block wider than the
// page, long chains of clears and floats. Every one paginates, and the text
// outside the one unplaceable block is kept.
void* DeepRun(void* arg) {
  auto* ok = static_cast<bool*>(arg);
  std::string body;
  for (int i = 0; i < 10000; ++i) body += "<div>";
  body += "deep text";
  for (int i = 0; i < 10000; ++i) body += "</div>";
  body += "<p>after</p>";
  auto c = qve_layout_test::ParseChapter(body);
  if (!c.driver) return nullptr;
  Pager pg;
  Pages r = pg.Paginate(c.driver->structureDoc.get());
  *ok = !r.starts.empty();
  if (*ok) CheckPages(pg.p, c.driver->structureDoc.get(), r);
  return nullptr;
}

TEST(PaginatorHostile, TenThousandNestedDivsOnAOneMebibyteStack) {
  if (!HaveFont()) GTEST_SKIP() << "no fonts";
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 1 << 20);
  pthread_t t;
  bool ok = false;
  ASSERT_EQ(pthread_create(&t, &attr, &DeepRun, &ok), 0);
  pthread_join(t, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_TRUE(ok);
}

TEST(PaginatorHostile, DeepNestingKeepsItsText) {
  if (!HaveFont()) GTEST_SKIP() << "no fonts";
  std::string body;
  for (int i = 0; i < 200; ++i) body += "<div>";
  body += Paragraphs(30, kWords);
  for (int i = 0; i < 200; ++i) body += "</div>";
  auto c = qve_layout_test::ParseChapter(body);
  ASSERT_NE(c.driver, nullptr);
  Pager pg;
  Pages r = pg.Paginate(c.driver->structureDoc.get());
  EXPECT_GT(r.starts.size(), 1u);
  CheckPages(pg.p, c.driver->structureDoc.get(), r);
}

TEST(PaginatorHostile, WideBlocksAndClearChains) {
  if (!HaveFont()) GTEST_SKIP() << "no fonts";
  std::string chain;
  for (int i = 0; i < 300; ++i)
    chain += "<div style=\"float: left; width: 50px\">f" + std::to_string(i) +
             "</div><p style=\"clear: both\">c" + std::to_string(i) + "</p>";
  const std::string bodies[] = {
      Paragraphs(5, kWords) + "<div style=\"width: 5000px; height: 5000px\">wide</div>" +
          Paragraphs(5, kWords),
      chain,
  };
  for (const std::string& body : bodies) {
    auto c = qve_layout_test::ParseChapter(body);
    ASSERT_NE(c.driver, nullptr);
    Pager pg;
    Pages r = pg.Paginate(c.driver->structureDoc.get());
    ASSERT_FALSE(r.starts.empty());
    CheckPages(pg.p, c.driver->structureDoc.get(), r);
  }
}

// Chapters of the corpus books cut into 600 x 800 pages with the real core
// and DejaVu Serif: every tenth of Moby-Dick always; with SORVEL_LONG_TESTS
// every chapter of it and every XHTML entry of every book.
void PaginateEntry(QVEHTMLBookAdapter& book, const UnicodeString& entry, int32_t index,
                   const std::string& label, int* checked) {
  std::unique_ptr<QVEHTMLParseDriver> d;
  if (book.ParseEntry(entry, index, true, &d) != 0 || !d || !d->structureDoc) return;
  const QVEHTMLStructureDoc* doc = d->structureDoc.get();
  if (!doc->GetFirstNode()) return;
  SCOPED_TRACE(label);
  Pager pg;
  Pages a = pg.Paginate(doc);
  if (a.starts.empty()) return;
  Pages b = pg.Paginate(doc);
  EXPECT_EQ(a.starts, b.starts);
  EXPECT_EQ(a.paths, b.paths);
  CheckPages(pg.p, doc, a);
  ++*checked;
}

// Spine chapters by a stride, or (stride 0) every XHTML entry of the
// manifest.
void PaginateBook(const std::string& path, int32_t stride) {
  QVEHTMLBookAdapter book;
  ASSERT_EQ(book.Open(path.c_str()), 0) << path;
  int checked = 0;
  if (stride > 0) {
    for (int32_t i = 0; i < book.GetSpineCount(); i += stride)
      PaginateEntry(book, book.GetSpinePath(i), i, path + " chapter " + std::to_string(i),
                    &checked);
  } else if (book.GetBaseBook()) {
    std::vector<UnicodeString> items;
    book.GetBaseBook()->GetManifestItemPaths(&items);
    int32_t index = 0;
    for (const UnicodeString& item : items) {
      const std::wstring name = item.GetBuffer() ? item.GetBuffer() : L"";
      const size_t dot = name.rfind(L'.');
      const std::wstring ext = dot == std::wstring::npos ? L"" : name.substr(dot);
      if (ext != L".xhtml" && ext != L".html" && ext != L".htm") continue;
      PaginateEntry(book, item, index++, path + " entry " + std::string(name.begin(), name.end()),
                    &checked);
    }
  }
  EXPECT_GT(checked, 0) << path;
}

TEST(PaginatorCorpus, MobyDick) {
  const std::string path = std::string(SORVEL_CORPUS) + "/epub/moby-dick.epub";
  if (!std::filesystem::exists(path) || !HaveFont()) GTEST_SKIP() << "no corpus or fonts";
  PaginateBook(path, std::getenv("SORVEL_LONG_TESTS") ? 1 : 10);
}

// The vertical book in writing mode 1 with a CJK font: page cuts and the
// pages laid again hold every atom once.
TEST(PaginatorCorpus, KusamakuraVertical) {
  const std::string path =
      std::string(SORVEL_CORPUS) + "/epub/kusamakura-japanese-vertical-writing.epub";
  const wchar_t kCJK[] = L"/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc";
  if (!std::filesystem::exists(path) || !std::filesystem::exists(kCJK))
    GTEST_SKIP() << "no corpus or fonts";
  QVEHTMLBookAdapter book;
  ASSERT_EQ(book.Open(path.c_str()), 0);
  const int32_t stride = std::getenv("SORVEL_LONG_TESTS") ? 1 : 4;
  int checked = 0;
  for (int32_t i = 0; i < book.GetSpineCount(); i += stride) {
    std::unique_ptr<QVEHTMLParseDriver> d;
    if (book.ParseEntry(book.GetSpinePath(i), i, true, &d) != 0 || !d || !d->structureDoc) continue;
    const QVEHTMLStructureDoc* doc = d->structureDoc.get();
    if (!doc->GetFirstNode()) continue;
    SCOPED_TRACE("chapter " + std::to_string(i));
    Pager pg;
    pg.fonts = {{0, kCJK}};
    pg.p.writingMode[0] = 1;
    Pages r = pg.Paginate(doc);
    if (r.starts.empty()) continue;
    CheckPages(pg.p, doc, r);
    ++checked;
  }
  EXPECT_GT(checked, 1);
}

TEST(PaginatorCorpus, EveryBook) {
  if (std::getenv("SORVEL_LONG_TESTS") == nullptr) GTEST_SKIP() << "set SORVEL_LONG_TESTS";
  const std::string dir = std::string(SORVEL_CORPUS) + "/epub";
  if (!std::filesystem::exists(dir) || !HaveFont()) GTEST_SKIP() << "no corpus or fonts";
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.path().extension() == ".epub") PaginateBook(entry.path().string(), 0);
}

}  // namespace
