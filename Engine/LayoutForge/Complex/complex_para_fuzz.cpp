// Fuzzes the complex paragraph layout: the first 24 bytes are settings (box,
// flags, alignment, writing mode, hyphenation, options), the rest is a list
// of pieces, each a kind byte, a length byte and that many 16-bit
// characters (objects and boxes take their box from the characters). The
// font engine is the exact one of the tests; the patterns are the build's.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/LayoutForge/Complex/ComplexTestFont.h"
#include "Engine/LayoutForge/Complex/Header/ComplexParaProcessor.h"
#include "Engine/LayoutForge/Simple/Header/LigareKit.h"

namespace {

constexpr size_t kMaxInput = 16 * 1024;

void StartKit() {
  static bool started = false;
  if (started) return;
  started = true;
#ifdef SORVEL_RESOURCE_ROOT
  LG_Initialize(L"" SORVEL_RESOURCE_ROOT);
#else
  LG_Initialize(nullptr);
#endif
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 24 || size > kMaxInput) return 0;
  StartKit();
  const uint8_t* s = data;
  data += 24;
  size -= 24;

  LG_FONTLIST fonts;
  fonts.count = 1 + s[0] % 3;
  static const wchar_t* kNames[] = {L"latin", L"cjk", L"none"};
  for (int32_t i = 0; i < fonts.count; ++i) {
    fonts.entries[i].family = kNames[(s[1] >> (2 * i)) % 3];
    fonts.entries[i].hasCJK = (s[2] >> i) & 1;
  }
  fonts.size = s[3] % 64;
  fonts.superscript = s[4] & 1;
  fonts.subscript = (s[4] >> 1) & 1;
  fonts.scriptSize = s[4] >> 2;

  std::vector<LG_INLINEPIECE> pieces;
  std::vector<uint32_t> offsets{0};
  std::wstring text;
  static const int32_t kKinds[] = {0, 0, 0, 1, 4, 5, 7, 10, 11, 12, 13, 99};
  while (size >= 2 && pieces.size() < 64) {
    LG_INLINEPIECE p;
    p.kind = kKinds[data[0] % 12];
    p.fontList = fonts;
    p.alignment = data[0] >> 6;
    p.lineHeightRatio = 1 + (data[1] & 3) * 0.25;
    p.letterSpacing = (data[1] & 4) ? -0.5 : 0;
    p.extraDepth = (data[1] >> 3) & 1;
    p.tabWidth = (data[1] & 16) ? 2 : -1;
    size_t n = data[1] >> 5;
    data += 2;
    size -= 2;
    std::wstring t;
    for (; n > 0 && size >= 2; --n, data += 2, size -= 2) {
      t.push_back(static_cast<wchar_t>(data[0] | (data[1] << 8)));
    }
    if (p.kind == 0 || p.kind == 1) {
      if (t.empty()) continue;
    } else {
      const double a = t.size() > 0 ? t[0] % 512 : 0;
      const double b = t.size() > 1 ? t[1] % 512 : 0;
      p.objectBox[2] = a;
      p.objectBox[3] = b;
      p.margins[0] = t.size() > 2 ? t[2] % 64 : 0;
      p.verticalAlign = t.size() > 3 ? t[3] % 5 : 0;
      p.codePoint = 0x10000 + static_cast<int32_t>(a) * 97;
      p.inlineBoxIndex = t.size() > 4 ? t[4] % 3 : 0;
      t = p.kind == 1 ? L"\n" : L"\u7684";
    }
    text += t;
    pieces.push_back(p);
    offsets.push_back(static_cast<uint32_t>(text.size()));
  }
  if (pieces.empty()) return 0;

  ComplexTestFont font;
  CInnerFontEngineDecorator decorator(&font);
  decorator.Start();
  CComplexBlockLayoutEnumerator enumerator;
  CComplexParaProcessor para;
  para.SetFontEngine(&decorator);
  para.SetEnumerator(&enumerator);
  para.SetWritingMode(s[5] & 1);
  para.SetPunctuationStyle(s[5] >> 1 & 3);
  para.typesetFlags = s[6];
  para.hyphenationMode = s[7] % 5;
  para.forceFirstLine = s[8] & 1;
  para.leadingCheck = (s[8] >> 1) & 1;
  para.measuring = (s[8] >> 2) & 1;
  para.bottomTolerance = s[9] % 16;
  para.SetCompressionRatio(s[10] / 128.0);
  para.justificationLimit = s[11] / 64.0 - 1;
  LG_INLINEBOX boxes[3];
  for (int i = 0; i < 3; ++i) boxes[i].margins[i] = s[12 + i] % 32;
  para.SetInlineBoxes(boxes, 3);
  std::vector<uint8_t> marks(text.size() / 8 + 1);
  for (size_t i = 0; i < marks.size(); ++i) marks[i] = s[15 + i % 3];
  const LG_MARKS m{marks.data(), marks.size() * 8};
  const double width = (s[18] | (s[19] << 8)) / 16.0;
  const double height = (s[20] | (s[21] << 8)) / 4.0;
  CRectBoundary box(0, height, 0, width);
  para.boundary = &box;
  para.top = s[22] * 64;
  const uint32_t options = (s[23] & 1) | ((s[23] & 2) << 7) | ((s[23] & 4) << 14);
  para.lineObserver = [](const CComplexParaProcessor& p) {
    if (p.GetLineCells().size() > (1u << 20)) __builtin_trap();
  };
  for (int run = 0; run < 2; ++run) {
    para.LayoutParagraph(pieces.data(), static_cast<int32_t>(pieces.size()), offsets.data(), 0,
                         text.c_str(), text.size(), (s[5] & 8) ? "en" : "zh", m, m, m, options);
  }
  double letterSize = 0;
  para.FitInitialLetterSize(fonts, s[9] % 4, fonts, text.c_str(), &letterSize, 1.2);
  return 0;
}
