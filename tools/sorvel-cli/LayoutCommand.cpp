// layout: a UTF-8 text file laid as plain paragraphs into one box by the
// typesetting kit (justified, hyphenated by the guessed language) and drawn
// record by record into a PNG.
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Codecs/Encoders/Header/ImageEncoders.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"
#include "Engine/LayoutForge/FontEngines/Header/ILigareFontEngine.h"
#include "Engine/LayoutForge/Simple/Header/LigareKit.h"
#include "Engine/LayoutForge/Simple/Header/SimpleBlockProcessor.h"
#include "Engine/Output/Header/IQVOutputSystem.h"
#include "tools/sorvel-cli/CommandLine.h"
#include "tools/sorvel-cli/Commands.h"

namespace sorvel_cli {
namespace {

constexpr long kMaxPixelSize = 1000;
constexpr long kMaxSide = 16384;
constexpr size_t kMaxTextBytes = 16u << 20;
// White around the box on each side of the picture.
constexpr int kMargin = 8;

bool ParseNumber(const char* text, long low, long high, long* value) {
  char* end = nullptr;
  errno = 0;
  *value = std::strtol(text, &end, 10);
  return errno == 0 && end != text && *end == '\0' && *value >= low && *value <= high;
}

bool ReadFile(const char* path, std::string* bytes) {
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  char chunk[65536];
  size_t got = 0;
  bool ok = true;
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
    if (bytes->size() + got > kMaxTextBytes) {
      ok = false;
      break;
    }
    bytes->append(chunk, got);
  }
  ok = ok && !std::ferror(f);
  std::fclose(f);
  return ok;
}

// The build folder holding Resource/ (the program sits in its tools/).
std::wstring ResourceDirectory() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::wstring();
  const std::filesystem::path root = exe.parent_path().parent_path();
  if (!std::filesystem::is_directory(root / "Resource", ec)) return std::wstring();
  UnicodeString wide;
  wide.SetUtf8(root.string().c_str());
  return std::wstring(wide.GetBuffer(), static_cast<size_t>(wide.GetLength()));
}

struct KitGuard {
  ~KitGuard() { LG_Uninitialize(); }
};

}  // namespace

int RunLayout(int argc, char** argv) {
  const char* fontPath = argv[0];
  const char* textPath = argv[4];
  const char* outPath = argv[5];
  bool vertical = false;
  for (int i = 6; i < argc; ++i) {
    if (std::strcmp(argv[i], "--vertical") == 0) {
      vertical = true;
    } else {
      return RejectOption(argv[i]);
    }
  }
  long size = 0, width = 0, height = 0;
  if (!ParseNumber(argv[1], 1, kMaxPixelSize, &size)) {
    std::fprintf(stderr, "sorvel-cli: PIXEL_SIZE must be a whole number from 1 to %ld\n",
                 kMaxPixelSize);
    return 2;
  }
  if (!ParseNumber(argv[2], 1, kMaxSide, &width) || !ParseNumber(argv[3], 1, kMaxSide, &height)) {
    std::fprintf(stderr, "sorvel-cli: WIDTH and HEIGHT must be whole numbers from 1 to %ld\n",
                 kMaxSide);
    return 2;
  }
  std::string bytes;
  if (!ReadFile(textPath, &bytes)) return ReportEngineError("cannot read", textPath, 1);
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
  UnicodeString text;
  if (bytes.empty() || !text.SetUtf8(bytes.data(), bytes.size()) || text.GetLength() == 0) {
    std::fprintf(stderr, "sorvel-cli: %s is empty or not UTF-8\n", textPath);
    return 2;
  }
  // The layout reads up to a NUL: one inside the file becomes a space.
  std::wstring body(text.GetBuffer(), static_cast<size_t>(text.GetLength()));
  for (wchar_t& c : body) {
    if (c == 0) c = L' ';
  }
  UnicodeString font;
  font.SetUtf8(fontPath);

  const std::wstring resources = ResourceDirectory();
  if (!LG_Initialize(resources.empty() ? nullptr : resources.c_str())) {
    return ReportEngineError("cannot start the typesetting kit for", textPath, 1);
  }
  KitGuard kit;
  std::unique_ptr<ILigareFontEngine, void (*)(ILigareFontEngine*)> engine(
      LG_CreateFontEngineLite(0, 96), LG_DestroyFontEngineLite);
  if (!engine) return ReportEngineError("cannot start the font engine for", fontPath, 8);
  std::unique_ptr<ISimpleBlockProcessor, int32_t (*)(ISimpleBlockProcessor*)> processor(
      LG_CreateSimpleBlockProcessor(engine.get()), LG_DestroySimpleBlockProcessor);
  if (!processor) return ReportEngineError("cannot create the layout for", textPath, 8);
  const double px = static_cast<double>(size);
  if (!processor->SetFont(1, font.GetBuffer(), px) || !processor->SetFont(0, font.GetBuffer(), px)) {
    return ReportEngineError("cannot open the font", fontPath, 3);
  }
  const LG_BOX box(0, 0, static_cast<double>(width), static_cast<double>(height));
  processor->SetBoundaryRect(&box);
  processor->SetWritingMode(vertical ? 1 : 0);
  processor->SetAlignment(LG_ALIGN_JUSTIFY);
  processor->SetTypesetFlags(LG_TYPESET_CJK_LATIN_SPACE | LG_TYPESET_PUNCT_SQUEEZE |
                             LG_TYPESET_LINE_START_SQUEEZE | LG_TYPESET_KERNING |
                             LG_TYPESET_HYPHENATE | LG_TYPESET_LINE_END_SQUEEZE);
  processor->SetHyphenationMode(1);
  processor->SetLineGap(1.2);
  processor->SetParaSpacing(0.5);
  processor->SetFirstLineIndent(2.0);
  processor->SetTabStop(2.0);
  const int32_t result = processor->LayoutTextDefault(body.c_str(), 0);
  if (result != LG_LAYOUT_DONE && result != LG_LAYOUT_BOX_FULL) {
    return ReportEngineError("cannot lay out", textPath, result);
  }
  ISimpleBlockLayoutEnumerator* records = processor->GetEnumerator();
  if (result == LG_LAYOUT_BOX_FULL) {
    std::fprintf(stderr, "sorvel-cli: the box holds %d of %llu characters\n",
                 static_cast<int>(records->GetCount()),
                 static_cast<unsigned long long>(body.size()));
  }

  const int64_t pictureWidth = width + 2 * kMargin, pictureHeight = height + 2 * kMargin;
  std::vector<uint32_t> pixels(static_cast<size_t>(pictureWidth * pictureHeight), 0xFFFFFFFFu);
  QV_BITMAP bitmap{pictureWidth, pictureHeight, QV_PIXEL_ARGB32, pictureWidth * 4, 96,
                   pixels.data()};
  std::unique_ptr<IQVOutputSystem> surface(CreateOutputSystem(0));
  double dpiX = 0, dpiY = 0;
  QvPaintContext ctx = surface ? surface->BeginPaint(1, &bitmap, &dpiX, &dpiY) : nullptr;
  if (ctx == nullptr) return ReportEngineError("cannot paint", outPath, 1);
  const QVARGB black{255, 0, 0, 0};
  double m[6];
  records->GetTransform(m);
  records->Reset();
  while (records->MoveNext()) {
    LG_SIMPLE_CHAR c{};
    records->GetCurrent(&c);
    if (!c.visible) continue;
    LG_GLYPH_BITMAP glyph{};
    int32_t left = 0, top = 0;
    if (!records->RenderCurrent(&glyph, &left, &top) || glyph.width <= 0 || glyph.rows <= 0 ||
        glyph.format != LG_BITMAP_GRAY8) {
      continue;
    }
    const double x = m[0] * c.originX + m[2] * c.originY + m[4];
    const double y = m[1] * c.originX + m[3] * c.originY + m[5];
    QV_GLYPH_MASK mask{};
    mask.width = glyph.width;
    mask.height = glyph.rows;
    mask.pitch = glyph.pitch;
    mask.coverage = glyph.buffer;
    surface->DrawGlyphMask(ctx, &mask, kMargin + static_cast<int32_t>(std::floor(x)) + left,
                           kMargin + static_cast<int32_t>(std::floor(y)) + top, &black);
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
