// Fuzzes the complex paragraph layout and the complex block processor: the
// first 24 bytes are settings (box, flags, alignment, writing mode,
// hyphenation, options), the rest is a list of pieces, each a kind byte, a
// length byte and that many 16-bit characters (objects and boxes take their
// box from the characters, rubies their runs). The same pieces then go
// through the block processor as inline pieces (surrogates split) and as
// content pieces with inline boxes. The font engine is the exact one of the
// tests (shaping runs as a simple script when the settings ask, so that
// complex and right-to-left runs go through clusters and visual order), or,
// when asked and installed, DejaVu Sans shaped by HarfBuzz; the patterns
// are the build's. Pieces take a base direction from the settings.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "Engine/LayoutForge/Complex/ComplexFuzzKit.h"
#include "Engine/LayoutForge/TestSupport/ExactMetricsFont.h"
#include "Engine/LayoutForge/Complex/Header/ComplexParaProcessor.h"
#include "Engine/LayoutForge/Complex/Header/ComplexProcessor.h"
#include "Engine/LayoutForge/Simple/Header/LigareKit.h"

namespace {

constexpr size_t kMaxInput = 16 * 1024;

ILgFormulaLayout* MakeFormula() { return new FuzzStandInFormula(64, true); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 24 || size > kMaxInput) return 0;
  StartFuzzKit();
  LG_SetFormulaLayoutFactory(&MakeFormula);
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
  std::deque<std::wstring> texts;  // the pieces' own texts
  std::deque<std::vector<LG_RUBYRUN>> runs;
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
    p.direction = static_cast<uint8_t>(s[4] % 3);
    size_t n = data[1] >> 5;
    const uint8_t head = data[0];
    data += 2;
    size -= 2;
    std::wstring t;
    for (; n > 0 && size >= 2; --n, data += 2, size -= 2) {
      t.push_back(static_cast<wchar_t>(data[0] | (data[1] << 8)));
    }
    if (p.kind == 0 || p.kind == 1) {
      if (t.empty()) continue;
      texts.push_back(t);
      p.text = texts.back().data();
    } else if (p.kind == 7 || p.kind == 11) {
      // Runs of a ruby: every character a run (some of them objects);
      // the first half annotates the second.
      texts.push_back(t);
      const std::wstring& own = texts.back();
      p.text = const_cast<wchar_t*>(own.c_str());
      runs.emplace_back();
      std::vector<LG_RUBYRUN>& list = runs.back();
      for (size_t i = 0; i < own.size(); ++i) {
        LG_RUBYRUN r;
        r.kind = own[i] % 7 == 0 ? 4 : 0;
        r.text = own.c_str() + i;
        r.fontList = fonts;
        r.fontList.size = own[i] % 40;
        r.objectBox[2] = own[i] % 30;
        r.objectBox[3] = own[i] % 50;
        r.verticalAlign = own[i] % 5;
        r.verticalAlignValue = own[i] % 1500;
        r.margins[i % 4] = own[i] % 9;
        list.push_back(r);
      }
      const size_t half = list.size() / 2;
      p.rubyAnnotations = list.data();
      p.rubyAnnotationCount = static_cast<int32_t>(half);
      p.rubyBases = list.empty() ? nullptr : list.data() + half;
      p.rubyBaseCount = static_cast<int32_t>(list.size() - half) + (head & 0x40 ? 3 : 0);
      p.rubyAlignment = head % 6;
      p.rubyPosition = (head >> 5) & 1;
      if (p.rubyBaseCount > static_cast<int32_t>(list.size() - half)) p.rubyBases = nullptr;
      t = L"\u7684";
    } else {
      const double a = t.size() > 0 ? t[0] % 512 : 0;
      const double b = t.size() > 1 ? t[1] % 512 : 0;
      p.objectBox[2] = a;
      p.objectBox[3] = b;
      p.margins[0] = t.size() > 2 ? t[2] % 64 : 0;
      p.verticalAlign = t.size() > 3 ? t[3] % 5 : 0;
      p.codePoint = 0x10000 + static_cast<int32_t>(a) * 97;
      p.inlineBoxIndex = t.size() > 4 ? t[4] % 4 : 0;
      p.beginFlag = t.size() > 5 ? t[5] & 1 : 1;
      p.continuedFlag = t.size() > 5 ? (t[5] >> 1) & 1 : 0;
      t = p.kind == 1 ? L"\n" : L"\u7684";
    }
    text += t;
    pieces.push_back(p);
    offsets.push_back(static_cast<uint32_t>(text.size()));
  }
  if (pieces.empty()) return 0;

  ExactMetricsFont font;
  font.shapes = (s[5] & 0x20) != 0;
  // A real face with HarfBuzz behind it: its name stands in every list.
  static const wchar_t kReal[] = L"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  static ILigareFontEngine* real = [] {
    ILigareFontEngine* e = LG_CreateFontEngineLite(LG_FONT_MODE_PIXEL, 96);
    return e;
  }();
  const bool useReal = (s[5] & 0x40) && real;
  if (useReal) {
    for (int32_t i = 0; i < fonts.count; ++i) fonts.entries[i].family = kReal;
    for (LG_INLINEPIECE& p : pieces) p.fontList = fonts;
    for (auto& list : runs)
      for (LG_RUBYRUN& r : list)
        for (int32_t i = 0; i < r.fontList.count; ++i) r.fontList.entries[i].family = kReal;
  }
  ILigareFontEngine* engine = useReal ? real : static_cast<ILigareFontEngine*>(&font);
  CInnerFontEngineDecorator decorator(engine);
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
  for (int i = 0; i < 3; ++i) {
    boxes[i].margins[i] = s[12 + i] % 32;
    boxes[i].borders[i].width = s[12 + i] % 5;
    boxes[i].begin = s[15 + i] % 16;
    boxes[i].end = s[16 + i] % 24;
    boxes[i].fontSize = s[12 + i] % 20;
    boxes[i].noBreak = s[12 + i] & 1;
    boxes[i].spacing = (s[12 + i] >> 1) & 1;
  }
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

  // The block processor: inline pieces, then content pieces with boxes.
  CComplexProcessor block;
  block.SetFontEngine(engine);
  block.SetBoundaryRect(LG_BOX(0, 0, width, height));
  block.SetWritingMode(s[5] & 1);
  block.SetPunctuationStyle(s[5] >> 1 & 3);
  block.SetTypesetFlags(s[6]);
  block.SetForceFirst(s[8] & 1);
  block.SetMeasureOnly((s[8] >> 2) & 1);
  const uint8_t blockOptions[3] = {static_cast<uint8_t>(s[23] & 1),
                                   static_cast<uint8_t>((s[23] >> 1) & 1),
                                   static_cast<uint8_t>((s[23] >> 2) & 1)};
  block.LayoutText(pieces.data(), static_cast<int32_t>(pieces.size()), blockOptions,
                   (s[23] >> 3) & 1, (s[8] >> 1) & 1);
  std::vector<LG_CONTENTPIECE> content;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const LG_INLINEPIECE& p = pieces[i];
    LG_CONTENTPIECE c;
    c.position = static_cast<int64_t>(offsets[i]);
    c.kind = p.kind == 13 || p.kind == 12 ? 0 : p.kind;
    c.text = p.kind == 0 || p.kind == 11 ? p.text : (p.kind == 13 || p.kind == 12 ? L"x" : nullptr);
    c.fontList = p.fontList;
    std::copy(p.objectBox, p.objectBox + 4, c.objectBox);
    std::copy(p.margins, p.margins + 4, c.margins);
    c.placementMode = 2;
    c.objectKind = static_cast<int32_t>(i % 3);
    c.verticalAlign = p.verticalAlign;
    content.push_back(c);
  }
  std::deque<LG_RUBY> rubies;
  for (size_t i = 0; i < content.size(); ++i) {
    if (pieces[i].kind != 7) continue;
    const LG_INLINEPIECE& p = pieces[i];
    rubies.push_back(LG_RUBY{p.rubyAnnotations, p.rubyAnnotationCount, p.rubyBases,
                             p.rubyBaseCount, p.rubyAlignment, p.rubyPosition});
    content[i].ruby = &rubies.back();
  }
  LG_PARAGRAPH_STYLE style;
  style.alignment = s[0] >> 6;
  style.fixedPitch = (s[5] >> 4) & 1;
  style.pitchRatio = 1.5;
  style.lineHeightRatio = 1.25;
  block.SetParagraphStyle(style, boxes, s[11] % 4);
  block.SetParagraphFonts(fonts);
  for (int run = 0; run < 2; ++run) block.LayoutPieces(content, blockOptions);
  block.EndParagraph();
  LG_SetFormulaLayoutFactory(nullptr);
  return 0;
}
