// Tables through the paginator: generated chapters and the corpus's table
// book cut into pages, each page laid out again with elements. Page starts
// increase, every page ends where the next begins, no text is placed twice
// (multi-column rows move whole) and none is lost.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "Engine/Epub/Base/Header/QVEFontEngine.h"
#include "Engine/Epub/Base/Header/QVESettings.h"
#include "Engine/Epub/BookAdapter/Header/QVEHTMLBookAdapter.h"
#include "Engine/Epub/Layout/Header/QVEHTMLPaginator.h"
#include "Engine/Epub/Layout/Header/QVEHTMLSectionLayout.h"
#include "Engine/Epub/Layout/Header/QVETableWidthCache.h"
#include "Engine/Epub/Layout/LayoutTestUtil.h"
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"
#include "Engine/Epub/PageElements/Header/QVETableEle.h"
#include "Engine/Epub/PageElements/Header/QVETextEle.h"
#include "Engine/Fonts/TextGlyph/Header/IQVFontEngineLite.h"
#include "Engine/Kernel/TestSupport/GoldenImage.h"
#include "Engine/LayoutForge/Complex/Header/HTMLBlockProcessor.h"
#include "Engine/LayoutForge/FontEngines/Header/ILigareFontEngine.h"
#include "Engine/LayoutForge/Simple/Header/LigareKit.h"
#include "Engine/Output/Header/IQVOutputSystem.h"

namespace {

const wchar_t kSerif[] = L"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

bool HaveFont() { return std::filesystem::exists(kSerif); }

void CountTables(QVEPageXElement* e, int* n) {
  if (e->GetKind() == QVE_ELE_TABLE) ++*n;
  const std::vector<QVEPageElement*>& kids =
      e->GetKind() == QVE_ELE_TABLE ? static_cast<QVETableEle*>(e)->GetCells()
                                    : static_cast<QVEBlockEle*>(e)->GetOrderedChildren();
  for (QVEPageElement* k : kids)
    if (k->GetKind() == QVE_ELE_BLOCK || k->GetKind() == QVE_ELE_TABLE)
      CountTables(static_cast<QVEPageXElement*>(k), n);
}

void SavePage(QVEBlockEle* root, int w, int h, const std::string& name) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * h, 0xFFFFFFFFu);
  QV_BITMAP bitmap{w, h, QV_PIXEL_ARGB32, w * 4, 96, px.data()};
  QVE_RENDER_OPTION option;
  option.bitmap = &bitmap;
  std::unique_ptr<IQVOutputSystem> out(CreateOutputSystem(0));
  ASSERT_NE(out, nullptr);
  double dx = 0, dy = 0;
  QvPaintContext ctx = out->BeginPaint(1, &bitmap, &dx, &dy);
  ASSERT_NE(ctx, nullptr);
  for (int pass = 1; pass <= QVE_GetRenderPassCount(); ++pass)
    root->Render(out.get(), ctx, &option, pass);
  out->EndPaint(ctx);
  sorvel_test::Raster r;
  r.w = w;
  r.h = h;
  r.px = px;
  EXPECT_TRUE(sorvel_test::WritePng(std::string(SORVEL_BINARY_DIR) + "/" + name, r));
}

struct PageRun {
  int pages = 0;
  int tables = 0;  // table elements over all pages
};

// Paginates a chapter on w x h pages and checks the page invariants; the
// first pages holding a table are drawn to PNGs named after prefix.
PageRun PaginateAndCheck(const QVEHTMLStructureDoc* doc, double w, double h,
                     IQVFontEngineLite* lite, const std::string& prefix, int* saved) {
  PageRun run;
  std::map<uint32_t, std::wstring> fonts{{0, kSerif}};
  QVEHTMLPaginator p;
  p.pageBox = QV_BOX(0, 0, w, h);
  p.bodyFontFamilies = &fonts;
  std::vector<QV_FLOWPOSITION> starts;
  std::vector<QVEResumePath> paths;
  EXPECT_EQ(p.PaginateChapter(0, doc, nullptr, &starts, &paths, nullptr), 0);
  if (starts.empty()) return run;
  for (size_t i = 1; i < starts.size(); ++i) EXPECT_LT(starts[i - 1], starts[i]) << i;
  ILigareFontEngine* engine = QVEFontEngine::AcquireTypographyEngine(0, 96);
  IHTMLBlockProcessor* proc = p.CreateBlockProcessor(engine);
  EXPECT_NE(proc, nullptr);
  if (!proc) return run;
  QV_BOX page = p.pageBox, content = p.paddingBox;
  p.ComputeContentBox(doc->GetFirstNode(), &page, &content);
  const QV_FLOWPOSITION end = doc->GetEndPosition();
  std::map<QV_FLOWPOSITION, int> seen;
  for (size_t i = 0; i < starts.size(); ++i) {
    const QV_FLOWPOSITION pageEnd = i + 1 < starts.size() ? starts[i + 1] : end;
    QVEBlockEle root(QVE_ELE_BLOCK, doc, nullptr, nullptr, lite, 0);
    QVEBoundary b;
    b.box = page;
    root.SetBoundary(b);
    QV_FLOWPOSITION next = pageEnd;
    QVEResumePath path = paths[i];
    const int32_t r = p.LayoutPage(proc, doc, &root, 255, starts[i], &next, &path, page, content);
    EXPECT_TRUE(r == 1 || r == 2) << r;
    if (i + 1 < starts.size()) {
      EXPECT_EQ(next, pageEnd) << "page " << i;
    }
    for (QVETextEle* e : qve_layout_test::ChapterText(root)) {
      const QV_FLOWPOSITION at = e->GetPosition();
      EXPECT_FALSE(at < starts[i]) << "page " << i;
      EXPECT_LT(at, pageEnd) << "page " << i;
      ++seen[at];
    }
    int tables = 0;
    CountTables(&root, &tables);
    run.tables += tables;
    if (tables > 0 && lite && saved && *saved < 4) {
      SavePage(&root, static_cast<int>(w), static_cast<int>(h),
               prefix + "-" + std::to_string(*saved) + ".png");
      ++*saved;
    }
  }
  int twice = 0;
  for (const auto& [at, count] : seen) twice += count > 1;
  EXPECT_EQ(twice, 0);
  // Nothing lost: the pages hold what one endless page holds.
  {
    QVEBlockEle root(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
    QV_BOX tall = page, tallContent = content;
    tall.y1 = tallContent.y1 = 1e9;
    QV_FLOWPOSITION next = end;
    p.LayoutPage(proc, doc, &root, 255, doc->GetChapterIndex(), &next, nullptr, tall, tallContent);
    size_t missing = 0;
    for (QVETextEle* e : qve_layout_test::ChapterText(root))
      if (!seen.count(e->GetPosition())) ++missing;
    EXPECT_EQ(missing, 0u);
  }
  QVEHTMLPaginator::DestroyBlockProcessor(proc);
  QVEFontEngine::ReleaseTypographyEngine(engine);
  run.pages = static_cast<int>(starts.size());
  return run;
}

void AppendBox(const QV_BOX& b, std::string* out) {
  char buf[96];
  std::snprintf(buf, sizeof buf, " (%.4f %.4f %.4f %.4f)", b.x0, b.y0, b.x1, b.y1);
  *out += buf;
}

void AppendPosition(const QV_FLOWPOSITION& p, std::string* out) {
  *out += " @" + std::to_string(p.paragraph) + "." + std::to_string(p.atom);
}

// Every element of a page with its kind, boxes and positions, one a line.
void Describe(const QVEPageElement* e, int depth, std::string* out) {
  *out += std::string(static_cast<size_t>(depth) * 2, ' ') + std::to_string(e->GetKind());
  if (const auto* a = dynamic_cast<const QVEPageAtomElement*>(e)) {
    AppendBox(a->GetBox(), out);
    AppendPosition(a->GetPosition(), out);
  } else if (const auto* path = dynamic_cast<const QVEPathEle*>(e)) {
    AppendBox(path->GetBox(), out);
  }
  *out += "\n";
  const auto* x = dynamic_cast<const QVEPageXElement*>(e);
  if (!x) return;
  *out += std::string(static_cast<size_t>(depth) * 2, ' ') + "=";
  AppendBox(x->GetBoundary().box, out);
  AppendPosition(x->GetBegin(), out);
  AppendPosition(x->GetEnd(), out);
  *out += "\n";
  for (const QVEPageElement* d : x->GetBackgrounds()) Describe(d, depth + 1, out);
  for (const QVEPageElement* d : x->GetDecorations()) Describe(d, depth + 1, out);
  if (e->GetKind() == QVE_ELE_TABLE) {
    for (const QVEPageElement* c : static_cast<const QVETableEle*>(e)->GetCells())
      Describe(c, depth + 1, out);
  } else if (const auto* b = dynamic_cast<const QVEBlockEle*>(e)) {
    for (const QVEPageElement* c : b->GetOrderedChildren()) Describe(c, depth + 1, out);
  }
}

// A run that keeps its tables' column plans cuts and lays out the same
// pages as one that measures every table on every page. Returns how often
// the page layouts found a plan.
size_t ExpectPlansChangeNothing(const QVEHTMLStructureDoc* doc, double w, double h) {
  std::map<uint32_t, std::wstring> fonts{{0, kSerif}};
  QVEHTMLPaginator p;
  p.pageBox = QV_BOX(0, 0, w, h);
  p.bodyFontFamilies = &fonts;
  std::vector<QV_FLOWPOSITION> starts, fresh;
  std::vector<QVEResumePath> paths, freshPaths;
  EXPECT_EQ(p.PaginateChapter(0, doc, nullptr, &starts, &paths, nullptr), 0);
  EXPECT_EQ(p.tableWidthCache, nullptr);  // the run's plans went with it
  ILigareFontEngine* engine = QVEFontEngine::AcquireTypographyEngine(0, 96);
  IHTMLBlockProcessor* proc = p.CreateBlockProcessor(engine);
  EXPECT_NE(proc, nullptr);
  if (!proc) {
    QVEFontEngine::ReleaseTypographyEngine(engine);
    return 0;
  }
  p.RunPageLoop(doc, proc, &fresh, &freshPaths, nullptr);
  EXPECT_EQ(starts, fresh);
  EXPECT_EQ(paths, freshPaths);
  QV_BOX page = p.pageBox, content = p.paddingBox;
  p.ComputeContentBox(doc->GetFirstNode(), &page, &content);
  const QV_FLOWPOSITION end = doc->GetEndPosition();
  QVETableWidthCache plans;
  for (size_t i = 0; i < starts.size(); ++i) {
    std::string text[2];
    QV_FLOWPOSITION next[2];
    for (int cached = 0; cached < 2; ++cached) {
      p.tableWidthCache = cached ? &plans : nullptr;
      QVEBlockEle root(QVE_ELE_BLOCK, doc, nullptr, nullptr, nullptr, 0);
      QVEBoundary b;
      b.box = page;
      root.SetBoundary(b);
      next[cached] = i + 1 < starts.size() ? starts[i + 1] : end;
      QVEResumePath path = paths[i];
      p.LayoutPage(proc, doc, &root, 255, starts[i], &next[cached], &path, page, content);
      Describe(&root, 0, &text[cached]);
    }
    p.tableWidthCache = nullptr;
    EXPECT_EQ(next[0], next[1]) << "page " << i;
    EXPECT_EQ(text[0], text[1]) << "page " << i;
  }
  EXPECT_GT(plans.Size(), 0u);
  QVEHTMLPaginator::DestroyBlockProcessor(proc);
  QVEFontEngine::ReleaseTypographyEngine(engine);
  return plans.Hits();
}

std::string Rows(int count, const std::string& text, int columns) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    out += "<tr>";
    for (int c = 0; c < columns; ++c)
      out += "<td>" + std::to_string(i) + "." + std::to_string(c) + " " + text + "</td>";
    out += "</tr>";
  }
  return out;
}

TEST(TablePagination, GeneratedChaptersKeepTheInvariants) {
  if (!HaveFont()) GTEST_SKIP() << "no fonts";
  const std::string words = "the whale rose slowly into the grey light";
  std::string tall;
  for (int i = 0; i < 80; ++i) tall += "line " + std::to_string(i) + "<br/>";
  const std::string chapters[] = {
      "<p>lead</p><table>" + Rows(80, words, 3) + "</table><p>after</p>",
      "<table><caption>A caption</caption>" + Rows(60, words, 1) + "</table>",
      "<p>lead</p><table><tr><td>" + tall + "</td><td>short</td></tr>" + Rows(5, words, 2) +
          "</table>",
      "<table>" + Rows(10, words, 2) +
          "<tr><td rowspan=\"3\">tied</td><td>a</td></tr><tr><td>b</td></tr><tr><td>c</td></tr>" +
          Rows(30, words, 2) + "</table>",
  };
  for (const std::string& body : chapters) {
    auto c = qve_layout_test::ParseChapter(body);
    ASSERT_NE(c.driver, nullptr);
    const PageRun run = PaginateAndCheck(c.driver->structureDoc.get(), 600, 400, nullptr, "", nullptr);
    EXPECT_GT(run.pages, 1);
    EXPECT_GE(run.tables, run.pages - 1);
  }
}

TEST(TablePagination, KeptColumnPlansChangeNoPage) {
  if (!HaveFont()) GTEST_SKIP() << "no fonts";
  const std::string words = "the whale rose slowly into the grey light";
  std::string nested = "<table style=\"border: 1px solid\">" + Rows(2, "in", 2) + "</table>";
  const std::string chapters[] = {
      // The first page holds the table lower than the others.
      "<h1>lead</h1><p>" + words + "</p><table style=\"border-spacing: 3px\">" +
          Rows(60, words, 3) + "</table><p>after</p>",
      "<table><caption>A caption</caption>" + Rows(60, words, 1) + "</table>",
      "<table>" + Rows(10, words, 2) +
          "<tr><td rowspan=\"3\" colspan=\"2\">tied</td><td>a</td></tr><tr><td>b</td></tr>"
          "<tr><td>c</td></tr>" +
          Rows(30, words, 3) + "</table>",
      "<table style=\"width: 90%\">" + Rows(25, nested, 2) + "</table>",
      "<p>one</p><table>" + Rows(30, words, 2) + "</table><table>" + Rows(30, "x", 4) +
          "</table>",
  };
  for (const std::string& body : chapters) {
    SCOPED_TRACE(body.substr(0, 60));
    auto c = qve_layout_test::ParseChapter(body);
    ASSERT_NE(c.driver, nullptr);
    // Every table here runs over pages, so later pages use its plan.
    EXPECT_GT(ExpectPlansChangeNothing(c.driver->structureDoc.get(), 600, 400), 0u);
  }
}

// A bordered table with a column span, a row span, a divide cell, row
// backgrounds lent to cells and a cell with its own border, drawn with the
// real core and compared with a PNG. Tolerance: a channel may differ by 40
// and 0.5% of the pixels may miss, for antialiasing; a misplaced border or
// background moves far more.
TEST(TableDrawing, BorderedTableWithSpansAndADivideCell) {
  if (!HaveFont()) GTEST_SKIP() << "no fonts";
  std::unique_ptr<IQVFontEngineLite> lite(CreateFontEngineLite(nullptr));
  ASSERT_NE(lite, nullptr);
  lite->Initialize();
  lite->RegisterFontFile(L"DejaVu Serif", kSerif);
  ILigareFontEngine* engine = LG_CreateFontEngineLite(0, 96);
  ASSERT_NE(engine, nullptr);
  auto c = qve_layout_test::ParseChapter(
      "<table style=\"border: 3px solid #203040; border-spacing: 4px; "
      "background-color: #f4f0e0\">"
      "<tr style=\"background-color: #c8dcf0\"><th colspan=\"2\">Two columns</th>"
      "<td class=\"sorvel-divide-cell\" style=\"width: 120px; sorvel-divide-type: half; "
      "sorvel-divide-style: slash; sorvel-divide-line: 2px solid #a02020; "
      "sorvel-divide-ratio: 2\"><p class=\"sorvel-subcell-content\">in</p>"
      "<p class=\"sorvel-subcell-content\">out</p></td></tr>"
      "<tr><td rowspan=\"2\" style=\"background-color: #e0f0d0; vertical-align: middle\">"
      "Two rows</td><td>b</td><td>c</td></tr>"
      "<tr style=\"background-color: #f0d8d8\"><td>d</td>"
      "<td style=\"border: 2px dashed #c02020\">own border</td></tr></table>",
      "body { font-size: 16px; } td, th { border: 1px solid #404040; padding: 4px; }");
  ASSERT_NE(c.driver, nullptr);
  const QVEHTMLStructureDoc* doc = c.driver->structureDoc.get();
  const int w = 400, h = 220;
  const LG_BOX lbox(0, 0, w, h);
  std::unique_ptr<IHTMLBlockProcessor> proc(
      LG_CreateHTMLBlockProcessor(&lbox, 0, 96, nullptr, nullptr, engine));
  ASSERT_NE(proc, nullptr);
  QVEHTMLLayoutOptions options;
  {
    QVEBlockEle root(QVE_ELE_BLOCK, doc, nullptr, nullptr, lite.get(), 0);
    QVEBoundary b;
    b.box = QV_BOX(0, 0, w, h);
    root.SetBoundary(b);
    const QVEHTMLStructureNode* body = doc->GetFirstNode();
    QVEHTMLSectionLayout s(&options, doc, proc.get(), &root);
    s.node = body;
    s.endNode = body->partner;
    s.startPosition = s.referenceStart = body->position;
    s.endPosition = body->partner->position;
    s.contentArea.box = QV_BOX(10, 10, w - 10, h - 10);
    s.contentBox = s.pageBox = s.contentArea.box;
    s.contentOriginBox = QV_BOX(10, 10, w - 10, 10);
    s.firstPageTop = s.startsAtPageTop = 1;
    s.decoParam.bodyFontFamily = kSerif;
    s.elementFlags = 255;
    ASSERT_EQ(s.Layout(), 1);
    int tables = 0;
    CountTables(&root, &tables);
    EXPECT_EQ(tables, 1);
    sorvel_test::Raster page;
    page.w = w;
    page.h = h;
    page.px.assign(static_cast<size_t>(w) * h, 0xFFFFFFFFu);
    QV_BITMAP bitmap{w, h, QV_PIXEL_ARGB32, w * 4, 96, page.px.data()};
    QVE_RENDER_OPTION option;
    option.bitmap = &bitmap;
    std::unique_ptr<IQVOutputSystem> out(CreateOutputSystem(0));
    ASSERT_NE(out, nullptr);
    double dx = 0, dy = 0;
    QvPaintContext ctx = out->BeginPaint(1, &bitmap, &dx, &dy);
    ASSERT_NE(ctx, nullptr);
    for (int pass = 1; pass <= QVE_GetRenderPassCount(); ++pass)
      root.Render(out.get(), ctx, &option, pass);
    out->EndPaint(ctx);
    static const sorvel_test::GoldenSet kGoldens{std::string(SORVEL_TESTDATA) + "/epub_layout",
                                                 std::string(SORVEL_BINARY_DIR) + "/epub_layout",
                                                 "page", 40, 0.005};
    sorvel_test::ExpectMatchesGolden(kGoldens, "bordered-table", page);
  }
  LG_DestroyFontEngineLite(engine);
  lite->Shutdown();
}

// The corpus book of tables: its first three chapters holding tables (all
// of them with SORVEL_LONG_TESTS) cut into pages, the first pages with tables drawn
// to table-jlreq-N.png in the build folder.
TEST(TablePagination, JlreqTables) {
  const std::string path = std::string(SORVEL_CORPUS) + "/epub/jlreq-in-japanese.epub";
  if (!std::filesystem::exists(path) || !HaveFont()) GTEST_SKIP() << "no corpus or fonts";
  std::unique_ptr<IQVFontEngineLite> lite(CreateFontEngineLite(nullptr));
  ASSERT_NE(lite, nullptr);
  lite->Initialize();
  lite->RegisterFontFile(L"DejaVu Serif", kSerif);
  QVEHTMLBookAdapter book;
  ASSERT_EQ(book.Open(path.c_str()), 0);
  const bool all = std::getenv("SORVEL_LONG_TESTS") != nullptr;
  int tables = 0, records = 0, saved = 0, withTables = 0;
  for (int32_t i = 0; i < book.GetSpineCount(); ++i) {
    std::unique_ptr<QVEHTMLParseDriver> d;
    if (book.ParseEntry(book.GetSpinePath(i), i, true, &d) != 0 || !d || !d->structureDoc) continue;
    const QVEHTMLStructureDoc* doc = d->structureDoc.get();
    if (!doc->GetFirstNode() || doc->GetTables().empty()) continue;
    if (!all && withTables == 3) break;
    ++withTables;
    records += static_cast<int>(doc->GetTables().size());
    SCOPED_TRACE("chapter " + std::to_string(i));
    tables += PaginateAndCheck(doc, 600, 800, lite.get(), "table-jlreq", &saved).tables;
    ExpectPlansChangeNothing(doc, 600, 800);
  }
  lite->Shutdown();
  std::printf("jlreq: %d table records, %d table elements over the pages\n", records, tables);
  EXPECT_GT(records, 0);
  EXPECT_GE(tables, records);
}

}  // namespace
