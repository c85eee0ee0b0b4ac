// Chapters of real books poured box after box through the HTML block
// processor (Moby-Dick horizontally, Kusamakura vertically) until the
// provider runs dry: every atom is laid exactly once, no box is empty, no
// line leaves its box. The first box of each is drawn to
// <build>/html-block-<book>.png for a person to look at.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Engine/LayoutForge/Complex/Header/HTMLBlockProcessor.h"
#include "Engine/LayoutForge/ComplexBooks/Header/BookPieces.h"
#include "Engine/LayoutForge/FontEngines/Header/ILigareFontEngine.h"
#include "Engine/LayoutForge/Simple/Header/LigareKit.h"

namespace {

const wchar_t kSerif[] = L"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
const wchar_t kCJK[] = L"/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc";

struct Book {
  const char* file;
  const char* name;
  int32_t writingMode;
  size_t chapters;
};

struct Canvas {
  int width, height;
  std::vector<uint8_t> rgb;
  Canvas(int w, int h) : width(w), height(h), rgb(static_cast<size_t>(w) * h * 3, 255) {}
  void Blend(int x, int y, int alpha) {
    if (x < 0 || y < 0 || x >= width || y >= height || alpha <= 0) return;
    uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    for (int i = 0; i < 3; ++i) p[i] = static_cast<uint8_t>(p[i] * (255 - alpha) / 255);
  }
  bool Write(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
  }
};

// Draws the glyph items of the result through the engine and the block's
// transform (layout point to page point).
int Draw(const CHTMLBlockLayoutEnumerator& e, ILigareFontEngine* engine, Canvas* canvas) {
  double m[6];
  e.GetTransform(m);
  static const double kSideways[4] = {0, -1, 1, 0};
  int drawn = 0;
  for (const LG_HTMLITEM& item : e.GetItems()) {
    if (item.kind != LG_PIECE_TEXT || !item.visible || item.fontKind != LG_FONTREF_PATH) continue;
    if (!engine->SelectFont(item.fontFamily, item.italic ? LG_SLANT_ITALIC : LG_SLANT_REGULAR,
                            item.bold ? LG_WEIGHT_BOLD : LG_WEIGHT_REGULAR, item.fontSize)) {
      continue;
    }
    LG_GLYPH_BITMAP bitmap{};
    int32_t left = 0, top = 0;
    if (!engine->RenderGlyph(static_cast<uint32_t>(item.character),
                             item.rotated[0] ? kSideways : nullptr, &bitmap, &left, &top)) {
      continue;
    }
    ++drawn;
    const double px = m[0] * item.originX + m[2] * item.baselineY + m[4];
    const double py = m[1] * item.originX + m[3] * item.baselineY + m[5];
    const int x0 = static_cast<int>(std::lround(px)) + left;
    const int y0 = static_cast<int>(std::lround(py)) - top;
    for (int row = 0; row < bitmap.rows; ++row) {
      const uint8_t* line = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
      for (int col = 0; col < bitmap.width; ++col) {
        const int alpha = bitmap.format == LG_BITMAP_BGRA32 ? line[col * 4 + 3] : line[col];
        canvas->Blend(x0 + col, y0 + row, alpha);
      }
    }
  }
  return drawn;
}

class HTMLBlockCorpusTest : public ::testing::TestWithParam<Book> {};

TEST_P(HTMLBlockCorpusTest, EveryAtomOnceBoxByBox) {
  const Book& book = GetParam();
  const std::string path = std::string(SORVEL_CORPUS) + "/epub/" + book.file;
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus";
  if (!std::filesystem::exists(kSerif) || !std::filesystem::exists(kCJK)) {
    GTEST_SKIP() << "no DejaVu Serif or Noto Serif CJK";
  }
  const std::vector<bookpieces::Paragraph> paragraphs = bookpieces::ReadBook(path, book.chapters);
  ASSERT_GT(paragraphs.size(), 20u);

  LG_Initialize(SORVEL_RESOURCE_ROOT);
  ILigareFontEngine* engine = LG_CreateFontEngineLite(0, 96);
  ASSERT_NE(engine, nullptr);
  {
    const bool vertical = book.writingMode == 1;
    LG_FONTLIST fonts;
    fonts.size = 16;
    fonts.count = 2;
    fonts.entries[0].family = vertical ? kCJK : kSerif;
    fonts.entries[1].family = kCJK;
    bookpieces::Provider provider(&paragraphs, fonts);
    // A 1000 x 1500 page; vertical lines run down its 1500.
    const double pageWidth = 1000, pageHeight = 1500;
    const double width = vertical ? pageHeight : pageWidth;
    const double height = vertical ? pageWidth : pageHeight;
    const LG_BOX box(0, 0, width, height);
    std::unique_ptr<IHTMLBlockProcessor> proc(
        LG_CreateHTMLBlockProcessor(&box, 0, 96, &provider, &bookpieces::Provider::Read, engine));
    ASSERT_NE(proc, nullptr);
    proc->SetWritingMode(book.writingMode);
    proc->SetTypesetFlags(61);
    auto* result = static_cast<CHTMLBlockLayoutEnumerator*>(nullptr);

    const int64_t total = provider.Total();
    std::vector<uint8_t> seen(static_cast<size_t>(total), 0);
    provider.Seek(0);
    int boxes = 0;
    int64_t lines = 0;
    while (true) {
      const uint8_t options[3] = {0, static_cast<uint8_t>(provider.AtParagraphStart() ? 1 : 0), 1};
      const int32_t code = proc->LayoutBlock(options, 0);
      ASSERT_TRUE(code == LG_BLOCK_DONE || code == LG_BLOCK_FULL) << code << " box " << boxes;
      result = static_cast<CHTMLBlockLayoutEnumerator*>(proc->GetEnumerator());
      ASSERT_GT(result->GetItemCount(), 0) << "box " << boxes;
      int64_t next = 0;
      for (const LG_HTMLITEM& item : result->GetItems()) {
        if (item.inserted || item.partFlags[2] || item.kind == LG_ITEM_BOX_BORDER ||
            item.kind == LG_ITEM_BOX_BACKGROUND) {
          continue;
        }
        ASSERT_GE(item.position, 0);
        ASSERT_LT(item.position, total);
        ++seen[static_cast<size_t>(item.position)];
        next = std::max(next, item.position + 1);
      }
      int64_t lineEnd = 0;
      for (const LG_HTMLLINE& line : result->GetLines()) {
        ++lines;
        EXPECT_GE(line.top, -0.001) << "box " << boxes;
        EXPECT_LE(line.bottom, height + 0.001) << "box " << boxes;
        EXPECT_GE(line.left, -0.001) << "box " << boxes;
        EXPECT_LE(line.right, width + 0.001) << "box " << boxes;
        lineEnd = std::max(lineEnd, line.position + line.atomCount);
      }
      EXPECT_EQ(lineEnd, next) << "box " << boxes;
      if (boxes == 0) {
        Canvas canvas(static_cast<int>(pageWidth), static_cast<int>(pageHeight));
        EXPECT_GT(Draw(*result, engine, &canvas), 500);
        const std::string out =
            std::string(SORVEL_BINARY_DIR) + "/html-block-" + book.name + ".png";
        EXPECT_TRUE(canvas.Write(out));
      }
      ++boxes;
      if (code == LG_BLOCK_DONE) break;
      ASSERT_LT(boxes, 10000);
      provider.Seek(next);
    }
    int64_t missing = 0, repeated = 0;
    for (uint8_t n : seen) {
      missing += n == 0;
      repeated += n > 1;
    }
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(repeated, 0);
    EXPECT_GT(boxes, 5);
    EXPECT_GT(lines, 300);
  }
  LG_DestroyFontEngineLite(engine);
  LG_Uninitialize();
}

INSTANTIATE_TEST_SUITE_P(Books, HTMLBlockCorpusTest,
                         ::testing::Values(Book{"moby-dick.epub", "moby-dick", 0, 12},
                                           Book{"kusamakura-japanese-vertical-writing.epub",
                                                "kusamakura", 1, 4}),
                         [](const auto& info) {
                           return std::string(info.param.writingMode ? "Vertical" : "Horizontal");
                         });

}  // namespace
