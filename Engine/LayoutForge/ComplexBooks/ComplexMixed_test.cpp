// A mixed paragraph (Chinese, Latin, a supplementary character, an inline
// object, ruby and a bordered inline box) through the complex block
// processor with Noto Sans CJK, in both writing modes: every atom is walked
// once, every glyph item renders, and the page is written to
// <build>/complex-mixed.png (and complex-mixed-vertical.png) for a person to
// look at.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Engine/LayoutForge/Complex/Header/ComplexProcessor.h"
#include "Engine/LayoutForge/Simple/Header/LigareKit.h"

namespace {

const wchar_t kFont[] = L"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
const char kFontPath[] = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

LG_FONTLIST NotoFonts(double size) {
  LG_FONTLIST list;
  list.size = size;
  list.count = 1;
  list.entries[0].family = kFont;
  return list;
}

LG_INLINEPIECE Piece(int32_t kind, const wchar_t* text, double size = 20) {
  LG_INLINEPIECE p;
  p.kind = kind;
  p.text = const_cast<wchar_t*>(text);
  p.fontList = NotoFonts(size);
  return p;
}

struct Canvas {
  int width, height;
  std::vector<uint8_t> rgb;
  Canvas(int w, int h) : width(w), height(h), rgb(static_cast<size_t>(w) * h * 3, 255) {}
  void Blend(int x, int y, uint8_t r, uint8_t g, uint8_t b, int alpha) {
    if (x < 0 || y < 0 || x >= width || y >= height || alpha <= 0) return;
    uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    const uint8_t c[3] = {r, g, b};
    for (int i = 0; i < 3; ++i)
      p[i] = static_cast<uint8_t>((c[i] * alpha + p[i] * (255 - alpha)) / 255);
  }
  void Fill(double x0, double y0, double x1, double y1, uint8_t r, uint8_t g, uint8_t b) {
    for (int y = static_cast<int>(std::floor(y0)); y < static_cast<int>(std::ceil(y1)); ++y) {
      for (int x = static_cast<int>(std::floor(x0)); x < static_cast<int>(std::ceil(x1)); ++x) {
        Blend(x, y, r, g, b, 255);
      }
    }
  }
};

class ComplexMixedTest : public ::testing::TestWithParam<int32_t> {};

TEST_P(ComplexMixedTest, NotoParagraphWalksAndRenders) {
  if (!std::filesystem::exists(kFontPath)) GTEST_SKIP() << "Noto Sans CJK is missing";
  const bool vertical = GetParam() == 1;
  LG_Initialize(SORVEL_RESOURCE_ROOT);
  ILigareFontEngine* engine = LG_CreateFontEngineLite(0, 96);
  ASSERT_NE(engine, nullptr);
  {
    CComplexProcessor proc;
    proc.SetFontEngine(engine);
    proc.SetWritingMode(GetParam());
    // Vertical lines run down a 360-high page, stacked from its right edge.
    const double pageWidth = 380, pageHeight = vertical ? 380 : 260;
    proc.SetBoundaryRect(LG_BOX(0, 0, 360, vertical ? 360 : 600));
    proc.SetTypesetFlags(LG_TYPESET_AUTOSPACE | LG_TYPESET_COMPRESS | LG_TYPESET_KERNING);

    LG_INLINEBOX box;
    box.begin = 0;
    box.end = 1;
    box.fontSize = 20;
    box.background = LG_COLOR{255, 255, 240, 170};
    for (int side = 0; side < 4; ++side) {
      box.paddings[side] = 2;
      box.borders[side] = LG_BORDER{1, 1.5, LG_COLOR{255, 200, 30, 30}};
    }
    for (double& r : box.radii) r = 4;
    proc.SetParagraphStyle(LG_PARAGRAPH_STYLE{}, &box, 1);

    LG_RUBYRUN base;
    base.text = L"漢字";
    base.fontList = NotoFonts(20);
    LG_RUBYRUN note;
    note.text = L"かんじ";
    note.fontList = NotoFonts(9);
    LG_INLINEPIECE ruby = Piece(LG_PIECE_RUBY, nullptr);
    ruby.rubyBases = &base;
    ruby.rubyBaseCount = 1;
    ruby.rubyAnnotations = &note;
    ruby.rubyAnnotationCount = 1;
    ruby.rubyAlignment = 4;
    ruby.rubyPosition = 0;
    ruby.margins[2] = 0;
    LG_INLINEPIECE object = Piece(LG_PIECE_OBJECT, nullptr);
    object.objectBox[2] = 24;
    object.objectBox[3] = 24;
    LG_INLINEPIECE begin = Piece(LG_PIECE_BOX, nullptr);
    begin.inlineBoxIndex = 0;
    LG_INLINEPIECE end = begin;
    end.beginFlag = 0;
    const wchar_t supplementary[] = {L'吃', 0xD842, 0xDFB7, L'野', L'家', L'的', L'饭', L'。', 0};
    std::vector<LG_INLINEPIECE> pieces = {
        Piece(LG_PIECE_TEXT, L"排版引擎把中文、Latin words 和"),
        begin,
        Piece(LG_PIECE_TEXT, L"带边框的行内盒子 with a border, spanning lines 跨行显示"),
        end,
        Piece(LG_PIECE_TEXT, L"，图片"),
        object,
        Piece(LG_PIECE_TEXT, L"，注音"),
        ruby,
        Piece(LG_PIECE_TEXT, L"和"),
        Piece(LG_PIECE_TEXT, supplementary),
        Piece(LG_PIECE_TEXT, L"放在同一段里。"),
    };
    const uint8_t options[3] = {0, 0, 1};
    ASSERT_EQ(proc.LayoutText(pieces.data(), static_cast<int32_t>(pieces.size()), options, 0, 0),
              LG_PARA_DONE);
    CComplexBlockLayoutEnumerator* e = proc.GetEnumerator();
    ASSERT_GE(e->GetLines().size(), 3u);

    // Every atom once, in order, on the line that claims it.
    std::vector<int32_t> atoms;
    int kinds[32] = {};
    int rendered = 0;
    Canvas canvas(static_cast<int>(pageWidth), static_cast<int>(pageHeight));
    const double ox = 10, oy = 10;
    double m[6];
    e->GetTransform(m);
    // Layout point to page point.
    auto X = [&](double x, double y) { return ox + m[0] * x + m[2] * y + m[4]; };
    auto Y = [&](double x, double y) { return oy + m[1] * x + m[3] * y + m[5]; };
    auto fillBox = [&](double x0, double y0, double x1, double y1, uint8_t r, uint8_t g,
                       uint8_t b) {
      const double ax = X(x0, y0), ay = Y(x0, y0), bx = X(x1, y1), by = Y(x1, y1);
      canvas.Fill(std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by), r, g, b);
    };
    e->Reset();
    while (e->MoveNext()) {
      LG_LAYOUTITEM item;
      e->GetCurrent(&item);
      ++kinds[std::clamp(item.kind, 0, 31)];
      const bool own = !item.inserted && !item.partFlags[2] && item.kind != LG_ITEM_BOX_BORDER &&
                       item.kind != LG_ITEM_BOX_BACKGROUND;
      if (own) atoms.push_back(e->GetCurrentAtom());
      LG_LAYOUTLINE line;
      e->GetCurrentLine(&line);
      if (own) {
        EXPECT_GE(e->GetCurrentAtom(), line.firstAtom);
        EXPECT_LT(e->GetCurrentAtom(), line.firstAtom + line.atomCount);
      }
      if (item.kind == LG_ITEM_BOX_BACKGROUND) {
        fillBox(item.box[0], item.box[1], item.box[2], item.box[3],
                static_cast<uint8_t>(item.background.red),
                static_cast<uint8_t>(item.background.green),
                static_cast<uint8_t>(item.background.blue));
      } else if (item.kind == LG_ITEM_BOX_BORDER) {
        const double l = item.box[0], t = item.box[1], r = item.box[2], b = item.box[3];
        const LG_BORDER* s = item.borders;
        auto paint = [&](const LG_BORDER& border, double x0, double y0, double x1, double y1) {
          if (border.width > 0) {
            fillBox(x0, y0, x1, y1, static_cast<uint8_t>(border.color.red),
                    static_cast<uint8_t>(border.color.green),
                    static_cast<uint8_t>(border.color.blue));
          }
        };
        paint(s[0], l, t, l + s[0].width, b);
        paint(s[1], r - s[1].width, t, r, b);
        paint(s[2], l, t, r, t + s[2].width);
        paint(s[3], l, b - s[3].width, r, b);
      } else if (item.kind == LG_PIECE_OBJECT) {
        fillBox(item.box[0], item.box[1], item.box[2], item.box[3], 120, 160, 220);
      } else if ((item.kind == LG_PIECE_TEXT || item.kind == LG_PIECE_SUPPLEMENTARY) &&
                 item.visible) {
        LG_GLYPH_BITMAP bitmap{};
        int32_t x = 0, y = 0;
        const bool ok = e->RenderCurrentGlyph(&bitmap, &x, &y);
        EXPECT_TRUE(ok) << std::hex << item.character << " " << item.codePoint;
        if (!ok) continue;
        ++rendered;
        // Glyphs stay near their cells (the box is the line's across it).
        if (item.kind == LG_PIECE_SUPPLEMENTARY) {
          EXPECT_GE(item.originX, item.box[0] - 1);
          EXPECT_LE(item.originX, item.box[2] + 1);
        }
        const int left = static_cast<int>(std::lround(X(item.originX, item.baselineY))) + x;
        const int top = static_cast<int>(std::lround(Y(item.originX, item.baselineY))) + y;
        const uint8_t shade = item.partFlags[0] ? 90 : 0;  // annotations in grey
        for (int row = 0; row < bitmap.rows; ++row) {
          for (int col = 0; col < bitmap.width; ++col) {
            const uint8_t* px = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
            const int alpha = bitmap.format == LG_BITMAP_BGRA32 ? px[col * 4 + 3] : px[col];
            canvas.Blend(left + col, top + row, shade, shade, shade, alpha);
          }
        }
      }
    }
    ASSERT_EQ(static_cast<int32_t>(atoms.size()), e->GetCount());
    for (size_t i = 0; i < atoms.size(); ++i) EXPECT_EQ(atoms[i], static_cast<int32_t>(i));
    EXPECT_EQ(kinds[LG_PIECE_SUPPLEMENTARY], 1);
    EXPECT_EQ(kinds[LG_PIECE_OBJECT], 1);
    EXPECT_GE(kinds[LG_ITEM_BOX_BORDER], 2);  // the box runs over a line end
    EXPECT_EQ(kinds[LG_ITEM_BOX_BORDER], kinds[LG_ITEM_BOX_BACKGROUND]);
    EXPECT_GT(rendered, 40);

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(canvas.width);
    image.height = static_cast<png_uint_32>(canvas.height);
    image.format = PNG_FORMAT_RGB;
    const std::string out = std::string(SORVEL_BINARY_DIR) +
                            (vertical ? "/complex-mixed-vertical.png" : "/complex-mixed.png");
    EXPECT_TRUE(png_image_write_to_file(&image, out.c_str(), 0, canvas.rgb.data(), 0, nullptr));
  }
  LG_DestroyFontEngineLite(engine);
  LG_Uninitialize();
}

INSTANTIATE_TEST_SUITE_P(WritingModes, ComplexMixedTest, ::testing::Values(0, 1));

}  // namespace
