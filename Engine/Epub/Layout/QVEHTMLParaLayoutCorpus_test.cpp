// Real chapters through the paragraph layout with the real core and real
// fonts, drawn through the page's root block. The sections that will walk a
// chapter's tree are not here yet, so a small walker lays out its leaf
// blocks one after another the way a section hands them on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Engine/Epub/Base/Header/QVESettings.h"
#include "Engine/Epub/Html/Header/QVEHTMLTags.h"
#include "Engine/Epub/Layout/Header/QVEHTMLParaLayout.h"
#include "Engine/Epub/Layout/LayoutTestUtil.h"
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"
#include "Engine/Epub/PageElements/Header/QVETextEle.h"
#include "Engine/Fonts/TextGlyph/Header/IQVFontEngineLite.h"
#include "Engine/Kernel/TestSupport/GoldenImage.h"
#include "Engine/LayoutForge/FontEngines/Header/ILigareFontEngine.h"
#include "Engine/LayoutForge/Simple/Header/LigareKit.h"
#include "Engine/Output/Header/IQVOutputSystem.h"

namespace {

const wchar_t kSerif[] = L"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
const wchar_t kCJK[] = L"/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc";

bool Exists(const wchar_t* path) {
  return std::filesystem::exists(std::filesystem::path(std::wstring(path)));
}

// A block without child nodes: what a section gives a paragraph layout.
bool IsLeafBlock(const QVEHTMLStructureNode* n) {
  return n->phase == 1 && n->partner && n->next == n->partner && !QVEIsSkippedTag(n->tag) &&
         n->tag != QVE_TAG_BODY;
}

struct Walk {
  const QVEHTMLStructureDoc* doc = nullptr;
  IHTMLBlockProcessor* proc = nullptr;
  QVEHTMLLayoutOptions options;
  LigarePieceDecoParam deco;
  QV_BOX box;  // the page in layout space
  int32_t writingMode = 0;

  struct Page {
    QV_FLOWPOSITION next;
    bool done = false;
    int blocks = 0;
  };

  // Lays the leaf blocks from start on until the page is full.
  Page LayPage(const QV_FLOWPOSITION& start, QVEBlockEle* root) const {
    Page page;
    double y = box.y0, pending = 0, spacing = 0, gap = 0;
    uint8_t firstTop = 1, secondTop = 1;
    for (const QVEHTMLStructureNode* n = doc->GetFirstNode(); n; n = n->next) {
      if (!IsLeafBlock(n)) continue;
      const QV_FLOWPOSITION from = start < n->position ? n->position : start;
      const QV_FLOWPOSITION to = n->partner->position;
      if (!(from < to)) continue;
      QVEHTMLParaLayout p(&options, doc, proc, root);
      p.node = n;
      p.endNode = n->partner;
      p.startPosition = from;
      p.endPosition = to;
      p.referenceStart = start;
      p.contentArea.box = QV_BOX(box.x0, y, box.x1, box.y1);
      p.pageBox = p.contentBox = p.contentOriginBox = box;
      p.firstPageTop = firstTop;
      p.startsAtPageTop = secondTop;
      p.pendingMargin = pending;
      p.paragraphSpacing = spacing;
      p.trailingLineGap = gap;
      p.decoParam = deco;
      p.writingMode[0] = writingMode;
      p.elementFlags = root ? 255 : 0;
      const int32_t code = p.Layout();
      EXPECT_TRUE(code == 1 || code == 2) << code;
      ++page.blocks;
      if (code != 1) {
        page.next = p.nextPosition;
        return page;
      }
      y = p.contentArea.box.y1;
      pending = p.pendingMargin;
      spacing = p.paragraphSpacing;
      gap = p.trailingLineGap;
      firstTop = p.firstPageTop;
      secondTop = p.startsAtPageTop;
    }
    page.next = doc->GetEndPosition();
    page.done = true;
    return page;
  }
};

// Text atoms of the leaf blocks that no text element stands for, by
// character. Paragraphs with ruby are left out (counted in *skipped): the
// elements of their text take positions that run on past the ruby groups.
std::map<int32_t, int> MissingText(const QVEHTMLStructureDoc& doc,
                                   const std::set<QV_FLOWPOSITION>& placed, int* skipped) {
  std::map<int32_t, int> missing;
  std::set<int32_t> rubyParagraphs;
  for (const QVEHTMLStructureNode* n = doc.GetFirstNode(); n; n = n->next) {
    if (!IsLeafBlock(n)) continue;
    QVEHTMLPieceAtomIterator it = doc.GetAtomIterator(static_cast<uint32_t>(n->position.paragraph),
                                                      static_cast<uint32_t>(n->position.atom));
    for (; !it.AtEnd(); it.Move(1)) {
      const QV_FLOWPOSITION pos{n->position.chapter, static_cast<int32_t>(it.GetParagraphIndex()),
                                it.atomIndex};
      if (!(pos < n->partner->position)) break;
      bool ruby = false;
      for (const HTMLContentPiece& q : doc.GetParagraphs()[static_cast<size_t>(pos.paragraph)])
        ruby |= q.kind == QVE_PIECE_RUBY;
      if (ruby) {
        rubyParagraphs.insert(pos.paragraph);
        continue;
      }
      const auto cur = it.GetCurrent();
      if (!cur.first || cur.first->kind != 3 || !cur.first->text || cur.second < 0) continue;
      const int32_t c = cur.first->text[cur.second];
      // Line feeds and spaces draw nothing.
      if (c == 10 || c == 13 || c == ' ') continue;
      if (!placed.count(pos)) ++missing[c];
    }
  }
  if (skipped) *skipped += static_cast<int>(rubyParagraphs.size());
  return missing;
}

struct Canvas {
  int w, h;
  std::vector<uint32_t> px;
  QV_BITMAP bitmap{};
  QVE_RENDER_OPTION option;
  Canvas(int width, int height) : w(width), h(height), px(size_t(width) * height, 0xFFFFFFFFu) {
    bitmap = {w, h, QV_PIXEL_ARGB32, w * 4, 96, px.data()};
    option.bitmap = &bitmap;
  }
  int Inked() const {
    int n = 0;
    for (uint32_t p : px) n += p != 0xFFFFFFFFu;
    return n;
  }
  bool Save(const std::string& name) const {
    sorvel_test::Raster r;
    r.w = w;
    r.h = h;
    r.px = px;
    return sorvel_test::WritePng(std::string(SORVEL_BINARY_DIR) + "/" + name, r);
  }
};

void Draw(QVEBlockEle* root, Canvas* canvas) {
  std::unique_ptr<IQVOutputSystem> out(CreateOutputSystem(0));
  ASSERT_NE(out, nullptr);
  double dx = 0, dy = 0;
  QvPaintContext ctx = out->BeginPaint(1, &canvas->bitmap, &dx, &dy);
  ASSERT_NE(ctx, nullptr);
  for (int pass = 1; pass <= QVE_GetRenderPassCount(); ++pass)
    root->Render(out.get(), ctx, &canvas->option, pass);
  out->EndPaint(ctx);
}

class CorpusPages : public ::testing::Test {
 protected:
  void SetUp() override {
    lite.reset(CreateFontEngineLite(nullptr));
    ASSERT_NE(lite, nullptr);
    lite->Initialize();
    lite->RegisterFontFile(L"DejaVu Serif", kSerif);
    lite->RegisterFontFile(L"Noto Serif CJK", kCJK);
    engine = LG_CreateFontEngineLite(0, 96);
    ASSERT_NE(engine, nullptr);
  }
  void TearDown() override {
    if (engine) LG_DestroyFontEngineLite(engine);
    if (lite) lite->Shutdown();
  }
  std::unique_ptr<QVEBlockEle> Root(const QVEHTMLStructureDoc* doc, uint64_t mode, int w,
                                    int h) {
    auto root = std::make_unique<QVEBlockEle>(QVE_ELE_BLOCK, doc, nullptr, nullptr, lite.get(),
                                              mode);
    QVEBoundary b;
    b.box = QV_BOX(0, 0, w, h);
    root->SetBoundary(b);
    return root;
  }

  std::unique_ptr<IQVFontEngineLite> lite;
  ILigareFontEngine* engine = nullptr;
};

std::vector<QVETextEle*> TextOf(QVEBlockEle* root) {
  std::vector<QVEPageElement*> all;
  root->CollectElements(&all);
  std::vector<QVETextEle*> text;
  for (QVEPageElement* e : all)
    if (e->GetKind() == QVE_ELE_TEXT) text.push_back(static_cast<QVETextEle*>(e));
  return text;
}

// One chapter of Moby-Dick on a 600 x 800 page in DejaVu Serif: the blocks
// follow one another down the page, the page fills and is drawn.
TEST_F(CorpusPages, MobyDickChapterPage) {
  const std::string path = std::string(SORVEL_CORPUS) + "/epub/moby-dick.epub";
  if (!std::filesystem::exists(path) || !Exists(kSerif)) GTEST_SKIP() << "no corpus or fonts";
  QVEHTMLBookAdapter book;
  ASSERT_EQ(book.Open(path.c_str()), 0);
  const LG_BOX lbox(0, 0, 600, 800);
  std::unique_ptr<IHTMLBlockProcessor> proc(
      LG_CreateHTMLBlockProcessor(&lbox, 0, 96, nullptr, nullptr, engine));
  bool checked = false;
  for (int32_t i = 0; i < book.GetSpineCount() && !checked; ++i) {
    std::unique_ptr<QVEHTMLParseDriver> d;
    if (book.ParseEntry(book.GetSpinePath(i), i, true, &d) != 0 || !d) continue;
    Walk walk;
    walk.doc = d->structureDoc.get();
    walk.proc = proc.get();
    walk.deco.bodyFontFamily = kSerif;
    walk.deco.paragraphSpacing = 0.5;
    walk.deco.lineGap = 1.2;
    walk.box = QV_BOX(0, 0, 600, 800);
    const QV_FLOWPOSITION start = walk.doc->GetFirstNode()->position;
    if (walk.LayPage(start, nullptr).done) continue;  // wants a chapter of several pages
    checked = true;

    auto root = Root(walk.doc, 0, 600, 800);
    const Walk::Page page = walk.LayPage(start, root.get());
    EXPECT_FALSE(page.done);
    EXPECT_GT(page.blocks, 3);
    // Each block below the one before, all inside the page.
    double lastBottom = -1;
    int blocks = 0;
    for (const QVEPageElement* e : root->GetOrderedChildren()) {
      if (e->GetKind() != QVE_ELE_BLOCK) continue;
      const QV_BOX b = static_cast<const QVEPageXElement*>(e)->GetBoundary().box;
      EXPECT_GE(b.y0, lastBottom - 1e-6) << "block " << blocks;
      EXPECT_LE(b.y1, 800 + 1e-6);
      EXPECT_GE(b.x0, -1e-6);
      EXPECT_LE(b.x1, 600 + 1e-6);
      lastBottom = b.y1;
      ++blocks;
    }
    EXPECT_GE(blocks, page.blocks - 1);  // the last one may have placed nothing
    const std::vector<QVETextEle*> text = TextOf(root.get());
    EXPECT_GT(text.size(), 500u);
    Canvas canvas(600, 800);
    Draw(root.get(), &canvas);
    EXPECT_GT(canvas.Inked(), 20000);
    EXPECT_TRUE(canvas.Save("para-layout-moby-dick.png"));

    // Each page goes on exactly where the one before stopped, and the
    // chapter's text all reaches the pages.
    std::set<QV_FLOWPOSITION> placed;
    for (const QVETextEle* t : text) placed.insert(t->GetPosition());
    QV_FLOWPOSITION at = page.next;
    for (int n = 1;; ++n) {
      ASSERT_LT(n, 1000);
      auto more = Root(walk.doc, 0, 600, 800);
      const Walk::Page next = walk.LayPage(at, more.get());
      const std::vector<QVETextEle*> shown = TextOf(more.get());
      if (!shown.empty()) {
        EXPECT_FALSE(shown.front()->GetPosition() < at) << "page " << n;
      }
      for (const QVETextEle* t : shown) placed.insert(t->GetPosition());
      if (next.done) break;
      ASSERT_LT(at, next.next);
      at = next.next;
    }
    int skipped = 0;
    for (const auto& m : MissingText(*walk.doc, placed, &skipped))
      ADD_FAILURE() << "U+" << std::hex << m.first << " lost " << std::dec << m.second << " times";
  }
  EXPECT_TRUE(checked) << "no chapter filled a page";
}

bool Turned(const QVETextEle* t) { return std::fabs(t->GetPlacement().b - 1.5707964f) < 1e-6; }
bool Sideways(int32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0x2013 && c <= 0x2016);
}
bool Ideograph(int32_t c) { return c >= 0x4E00 && c <= 0x9FFF; }

// Kusamakura in vertical writing: every chapter paginates to its end, and
// pages drawn through the root block put their columns from right to left
// with upright ideographs and turned Latin letters and dashes, and no text
// of a paragraph without ruby is lost.
TEST_F(CorpusPages, KusamakuraVertical) {
  const std::string path =
      std::string(SORVEL_CORPUS) + "/epub/kusamakura-japanese-vertical-writing.epub";
  if (!std::filesystem::exists(path) || !Exists(kCJK)) GTEST_SKIP() << "no corpus or fonts";
  QVEHTMLBookAdapter book;
  ASSERT_EQ(book.Open(path.c_str()), 0);
  // A 600 x 800 page; columns run down its 800.
  const LG_BOX lbox(0, 0, 800, 600);
  std::unique_ptr<IHTMLBlockProcessor> proc(
      LG_CreateHTMLBlockProcessor(&lbox, 0, 96, nullptr, nullptr, engine));
  proc->SetWritingMode(1);
  int pages = 0, drawn = 0, saved = 0, chapters = 0;
  int upright = 0, turned = 0, rubySkipped = 0;
  for (int32_t i = 0; i < book.GetSpineCount(); ++i) {
    SCOPED_TRACE("spine " + std::to_string(i));
    std::unique_ptr<QVEHTMLParseDriver> d;
    if (book.ParseEntry(book.GetSpinePath(i), i, true, &d) != 0 || !d) continue;
    Walk walk;
    walk.doc = d->structureDoc.get();
    if (!walk.doc->GetFirstNode()) continue;
    ++chapters;
    walk.proc = proc.get();
    walk.options.writingMode[0] = 1;
    walk.deco.bodyFontFamily = kCJK;
    walk.deco.fontEngine = lite.get();  // ruby runs are measured only with one
    walk.deco.paragraphSpacing = 0.5;
    walk.deco.lineGap = 1.5;
    walk.box = QV_BOX(0, 0, 800, 600);
    walk.writingMode = 1;
    std::set<QV_FLOWPOSITION> placed;
    QV_FLOWPOSITION at = walk.doc->GetFirstNode()->position;
    for (int n = 0;; ++n) {
      ASSERT_LT(n, 5000) << "no end";
      // The pagination pass, then the page pass with elements, as the
      // paginator runs them.
      const Walk::Page cut = walk.LayPage(at, nullptr);
      std::unique_ptr<QVEBlockEle> root = Root(walk.doc, 1, 600, 800);
      const Walk::Page page = walk.LayPage(at, root.get());
      ++pages;
      EXPECT_EQ(cut.next, page.next) << "page " << n;
      if (!page.done) {
        ASSERT_LT(at, page.next) << "page " << n << " made no progress";
      }
      {
        ++drawn;
        std::vector<QVEPageLineRecord> lines;
        root->CollectLines(&lines);
        // The first column at the right, each later one to the left of it.
        for (size_t k = 1; k < lines.size(); ++k)
          EXPECT_LE(lines[k].box.x1, lines[k - 1].box.x0 + 0.5) << "page " << n << " line " << k;
        const std::vector<QVETextEle*> text = TextOf(root.get());
        for (const QVETextEle* t : text) placed.insert(t->GetPosition());
        for (const QVETextEle* t : text) {
          const int32_t c = t->GetValue();
          if (Ideograph(c)) {
            EXPECT_FALSE(Turned(t)) << std::hex << c;
            ++upright;
          } else if (Sideways(c)) {
            EXPECT_TRUE(Turned(t)) << std::hex << c;
            ++turned;
          }
        }
        Canvas canvas(600, 800);
        Draw(root.get(), &canvas);
        if (!text.empty()) {
          EXPECT_GT(canvas.Inked(), 0) << "page " << n;
        }
        if (saved < 2 && canvas.Inked() > 20000) {
          EXPECT_TRUE(canvas.Save("para-layout-vertical-" + std::to_string(saved) + ".png"));
          ++saved;
        }
      }
      if (page.done) break;
      at = page.next;
    }
    for (const auto& m : MissingText(*walk.doc, placed, &rubySkipped))
      ADD_FAILURE() << "U+" << std::hex << m.first << " lost " << std::dec << m.second << " times";
  }
  EXPECT_GT(chapters, 1);
  EXPECT_GT(pages, 20);
  EXPECT_EQ(drawn, pages);
  EXPECT_EQ(saved, 2);
  EXPECT_GT(upright, 10000);
  EXPECT_GT(turned, 100);
  RecordProperty("pages", pages);
  RecordProperty("ruby_paragraphs_not_checked", rubySkipped);
}

}  // namespace
