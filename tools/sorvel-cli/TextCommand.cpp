// text: one line of UTF-8 text in black on white, rendered by the text font
// engine, painted by the drawing surface and written as a PNG.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Engine/Codecs/Encoders/Header/ImageEncoders.h"
#include "Engine/Fonts/TextGlyph/Header/IQVFontEngineLite.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"
#include "Engine/Output/Header/IQVOutputSystem.h"
#include "tools/sorvel-cli/Commands.h"

namespace sorvel_cli {
namespace {

// Keeps the picture of a long line at a large size within memory that a
// command-line run can be expected to have.
constexpr long kMaxPixelSize = 1000;
constexpr int64_t kMaxImageSide = 32768;
// Blank pixels around the ink on each side.
constexpr int kMargin = 2;
const wchar_t kFontName[] = L"text";

struct Placed {
  uint32_t code;
  int pen;  // pen position of the glyph on the line
};

struct Box {
  int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
  void Add(int64_t l, int64_t t, int64_t r, int64_t b) {
    left = std::min(left, l);
    top = std::min(top, t);
    right = std::max(right, r);
    bottom = std::max(bottom, b);
  }
};

// Advance widths come from FreeType, loaded as the engine loads kind 1.
class Advances {
 public:
  ~Advances() {
    if (face_) FT_Done_Face(face_);
    if (lib_) FT_Done_FreeType(lib_);
  }
  bool Open(const char* path, int size) {
    return FT_Init_FreeType(&lib_) == 0 && FT_New_Face(lib_, path, 0, &face_) == 0 &&
           FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(size)) == 0;
  }
  // -1 when the font has no glyph for the character.
  int Of(uint32_t code) {
    const FT_UInt index = FT_Get_Char_Index(face_, code);
    if (index == 0) return -1;
    if (FT_Load_Glyph(face_, index,
                      FT_LOAD_TARGET_LIGHT | FT_LOAD_FORCE_AUTOHINT | FT_LOAD_NO_BITMAP) != 0) {
      return -1;
    }
    return static_cast<int>((face_->glyph->advance.x + 32) >> 6);
  }
  int Ascent() const { return static_cast<int>((face_->size->metrics.ascender + 63) >> 6); }
  int Descent() const { return static_cast<int>((-face_->size->metrics.descender + 63) >> 6); }

 private:
  FT_Library lib_ = nullptr;
  FT_Face face_ = nullptr;
};

}  // namespace

int RunText(int /*argc*/, char** argv) {
  const char* fontPath = argv[0];
  const char* sizeText = argv[1];
  const char* text = argv[2];
  const char* outPath = argv[3];

  char* end = nullptr;
  errno = 0;
  const long size = std::strtol(sizeText, &end, 10);
  if (errno != 0 || end == sizeText || *end != '\0' || size < 1 || size > kMaxPixelSize) {
    std::fprintf(stderr, "sorvel-cli: PIXEL_SIZE must be a whole number from 1 to %ld\n",
                 kMaxPixelSize);
    return 2;
  }
  UnicodeString wide;
  if (!wide.SetUtf8(text)) {
    std::fprintf(stderr, "sorvel-cli: TEXT is not valid UTF-8\n");
    return 2;
  }
  UnicodeString widePath;
  widePath.SetUtf8(fontPath);

  std::unique_ptr<IQVFontEngineLite> engine(CreateFontEngineLite(nullptr));
  engine->Initialize();
  Advances advances;
  if (!engine->RegisterFontFile(kFontName, widePath.GetBuffer()) ||
      !advances.Open(fontPath, static_cast<int>(size))) {
    return ReportEngineError("cannot open the font", fontPath, 1);
  }
  const int px = static_cast<int>(size);

  // Lay the line out and find the box its ink and its line height need.
  std::vector<Placed> glyphs;
  Box box;
  int64_t pen = 0;
  for (uint64_t i = 0; i < wide.GetLength(); ++i) {
    const uint32_t code = static_cast<uint32_t>(wide.GetBuffer()[i]);
    const int advance = advances.Of(code);
    if (advance < 0) {
      std::fprintf(stderr, "sorvel-cli: the font has no glyph for U+%04X; left out\n", code);
      continue;
    }
    if (pen > kMaxImageSide) break;
    glyphs.push_back({code, static_cast<int>(pen)});
    QV_GLYPH_MASK mask{};
    double x = 0, y = 0;
    if (engine->RenderGlyph(code, kFontName, px, 0, QV_GLYPH_AA_LIGHT_HINTED, &mask, &x, &y, true,
                            nullptr) &&
        mask.width > 0) {
      const int64_t left = pen + static_cast<int64_t>(x), top = static_cast<int64_t>(y);
      box.Add(left, top, left + mask.width, top + mask.height);
    }
    engine->FreeGlyph(&mask);
    pen += advance;
  }
  box.Add(0, -advances.Ascent(), pen, advances.Descent());
  const int64_t width = box.right - box.left + 2 * kMargin;
  const int64_t height = box.bottom - box.top + 2 * kMargin;
  if (width > kMaxImageSide || height > kMaxImageSide) {
    std::fprintf(stderr, "sorvel-cli: the line is too long for one picture\n");
    return 2;
  }

  std::vector<uint32_t> pixels(static_cast<size_t>(width * height), 0xFFFFFFFFu);
  QV_BITMAP bitmap{width, height, QV_PIXEL_ARGB32, width * 4, 96, pixels.data()};
  std::unique_ptr<IQVOutputSystem> surface(CreateOutputSystem(0));
  double dpiX = 0, dpiY = 0;
  QvPaintContext ctx = surface ? surface->BeginPaint(1, &bitmap, &dpiX, &dpiY) : nullptr;
  if (ctx == nullptr) return ReportEngineError("cannot paint", outPath, 1);
  const QVARGB black{255, 0, 0, 0};
  const int64_t originX = kMargin - box.left, baseline = kMargin - box.top;
  for (const Placed& g : glyphs) {
    QV_GLYPH_MASK mask{};
    double x = 0, y = 0;
    if (engine->RenderGlyph(g.code, kFontName, px, 0, QV_GLYPH_AA_LIGHT_HINTED, &mask, &x, &y, true,
                            nullptr) &&
        mask.width > 0) {
      surface->DrawGlyphMask(ctx, &mask, static_cast<int32_t>(originX + g.pen + x),
                             static_cast<int32_t>(baseline + y), &black);
    }
    engine->FreeGlyph(&mask);
  }
  surface->EndPaint(ctx);

  std::unique_ptr<IQvStream> out(CreateFileStream(outPath));
  if (out == nullptr) return ReportEngineError("cannot write", outPath, 1);
  const int32_t rc = EncodePngToStream(&bitmap, out.get());
  const int32_t closed = out->Close();
  if (rc != 0 || closed != 0) return ReportEngineError("cannot write", outPath, rc ? rc : closed);
  return 0;
}

}  // namespace sorvel_cli
