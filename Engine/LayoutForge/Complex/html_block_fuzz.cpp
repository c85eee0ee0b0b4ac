// Fuzzes the HTML block processor: the first 16 bytes are settings (box,
// writing mode, force-first, placeholders, boundary shape, typeset flags,
// hyphenation, options), the rest a list of content pieces, each a kind
// byte, a length byte and that many bytes: text (16-bit characters),
// breaks, paragraph starts (size, ratios, heading level, margins, inline
// boxes), objects of each placement (box and margins, some not numbers),
// ruby and formulas. A provider hands them out; the block is laid box by
// box as a paginator would, then measured, then one piece repeated.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Engine/LayoutForge/Complex/ComplexFuzzKit.h"
#include "Engine/LayoutForge/TestSupport/ExactMetricsFont.h"
#include "Engine/LayoutForge/Complex/Header/ComplexParaProcessor.h"
#include "Engine/LayoutForge/Complex/Header/FoldLineBoundary.h"
#include "Engine/LayoutForge/Complex/Header/HTMLBlockProcessor.h"
#include "Engine/LayoutForge/Simple/Header/LigareKit.h"

namespace {

constexpr size_t kMaxInput = 16 * 1024;
constexpr size_t kMaxPieces = 256;
constexpr int kMaxBoxes = 16;

ILgFormulaLayout* MakeFormula() { return new FuzzStandInFormula(32, false); }

// A length byte, with two values standing for what is not a number.
double Length(uint8_t b, double unit) {
  if (b == 255) return std::numeric_limits<double>::quiet_NaN();
  if (b == 254) return std::numeric_limits<double>::infinity();
  if (b == 253) return -1e300;
  return b * unit;
}

struct Pieces {
  std::vector<LG_CONTENTPIECE> list;
  size_t next = 0;
  static bool Read(void* context, LG_CONTENTPIECE& piece) {
    auto* self = static_cast<Pieces*>(context);
    if (self->next >= self->list.size()) return false;
    piece = self->list[self->next++];
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 16 || size > kMaxInput) return 0;
  StartFuzzKit();
  LG_SetFormulaLayoutFactory(&MakeFormula);
  const uint8_t* s = data;
  data += 16;
  size -= 16;

  LG_FONTLIST fonts;
  fonts.count = 1 + s[4] % 2;
  fonts.entries[0].family = (s[4] & 2) ? L"latin" : L"cjk";
  fonts.entries[1].family = L"cjk";
  fonts.size = 4 + s[5] % 40;

  Pieces pieces;
  std::deque<std::wstring> texts;
  std::deque<std::vector<LG_RUBYRUN>> runs;
  std::deque<LG_RUBY> rubies;
  std::deque<std::vector<LG_INLINEBOX>> boxes;
  static const int32_t kKinds[] = {0, 0, 0, 0, 1, 2, 2, 4, 5, 10, 7, 11, 3, 9, 13};
  int64_t position = 0;
  while (size >= 2 && pieces.list.size() < kMaxPieces) {
    LG_CONTENTPIECE p;
    p.kind = kKinds[data[0] % 15];
    p.alignment = (data[0] >> 4) & 3;
    p.fontList = fonts;
    p.position = position;
    size_t n = data[1] % 48;
    data += 2;
    size -= 2;
    if (n > size) n = size;
    const uint8_t* b = data;
    data += n;
    size -= n;
    auto at = [&](size_t i) -> uint8_t { return i < n ? b[i] : 0; };
    switch (p.kind) {
      case LG_PIECE_TEXT:
      case LG_PIECE_FORMULA: {
        std::wstring t;
        for (size_t i = 0; i + 1 < n; i += 2)
          t.push_back(static_cast<wchar_t>(b[i] | (b[i + 1] << 8)));
        texts.push_back(t);
        p.text = texts.back().c_str();
        p.style.headingLevel = (at(0) & 7) - 1;
        p.style.gapRatio = Length(at(1), 0.05);
        p.letterSpacing = (at(2) & 1) ? -0.2 : 0;
        p.fontList.size = at(3) == 255 ? Length(255, 1) : fonts.size;
        position += p.kind == LG_PIECE_TEXT ? static_cast<int64_t>(t.size()) : 1;
        break;
      }
      case LG_PIECE_PARAGRAPH: {
        p.fontList.size = Length(at(0), 0.25);
        p.style.lineHeightRatio = Length(at(1), 0.02);
        p.style.gapRatio = Length(at(2), 0.02);
        p.style.headingLevel = (at(3) & 7) - 1;
        p.style.firstLineIndent = at(4) % 4;
        p.style.fixedPitch = at(5) & 1;
        p.style.pitchRatio = Length(at(6), 0.02);
        p.style.resetTypesetFlags = (at(5) >> 1) & 1;
        p.style.alignment = at(5) >> 6;
        for (int side = 0; side < 4; ++side) {
          p.marginFlags[side] = (at(7) >> side) & 1;
          p.margins[side] = Length(at(8 + side), 0.5);
        }
        const int count = at(12) % 4;
        if (count > 0) {
          boxes.emplace_back(static_cast<size_t>(count));
          for (int i = 0; i < count; ++i) {
            LG_INLINEBOX& box = boxes.back()[static_cast<size_t>(i)];
            box.begin = position + at(13 + i) % 32;
            box.end = box.begin + at(16 + i) % 40;
            box.fontSize = at(13 + i) % 24;
            box.paddings[i] = at(16 + i) % 6;
            box.borders[i].width = at(19) % 4;
            box.noBreak = at(19 + i) & 1;
            box.spacing = (at(19 + i) >> 1) & 1;
          }
          p.inlineBoxes = boxes.back().data();
          p.inlineBoxCount = count + ((at(12) & 0x80) ? 5 : 0);  // a count past the list
          if (p.inlineBoxCount > count) p.inlineBoxes = nullptr;
        }
        break;
      }
      case LG_PIECE_OBJECT:
      case LG_PIECE_OBJECT_B:
      case LG_PIECE_OBJECT_C:
        p.placementMode = at(0) % 3;
        p.objectKind = (at(0) >> 2) & 1;
        p.objectBox[0] = Length(at(1), 1);
        p.objectBox[1] = Length(at(2), 1);
        p.objectBox[2] = Length(at(3), 4);
        p.objectBox[3] = Length(at(4), 4);
        for (int side = 0; side < 4; ++side) {
          p.marginFlags[side] = (at(5) >> side) & 1;
          p.margins[side] = Length(at(6 + side), 1);
        }
        p.verticalAlign = at(10) % 5;
        p.verticalAlignValue = Length(at(11), 2);
        position += 1;
        break;
      case LG_PIECE_RUBY: {
        runs.emplace_back();
        std::vector<LG_RUBYRUN>& list = runs.back();
        texts.emplace_back();
        std::wstring& own = texts.back();
        for (size_t i = 0; i < n; ++i) own.push_back(static_cast<wchar_t>(0x4E00 + b[i]));
        for (size_t i = 0; i < own.size(); ++i) {
          LG_RUBYRUN r;
          r.kind = b[i] % 9 == 0 ? LG_PIECE_OBJECT : LG_PIECE_TEXT;
          r.text = own.c_str() + i;
          r.fontList = fonts;
          r.fontList.size = b[i] % 30;
          r.objectBox[2] = b[i] % 20;
          r.objectBox[3] = b[i] % 30;
          list.push_back(r);
        }
        LG_RUBY ruby;
        const size_t half = list.size() / 2;
        ruby.annotations = list.data();
        ruby.annotationCount = static_cast<int32_t>(half);
        ruby.bases = list.empty() ? nullptr : list.data() + half;
        ruby.baseCount = static_cast<int32_t>(list.size() - half);
        ruby.alignment = at(0) % 6;
        ruby.position = at(1) & 1;
        rubies.push_back(ruby);
        p.ruby = &rubies.back();
        position += 1;
        break;
      }
      default:
        break;
    }
    pieces.list.push_back(p);
  }
  if (pieces.list.empty()) return 0;

  ExactMetricsFont font;
  const double width = 8 + s[0] * 2, height = 8 + s[1] * 2;
  const LG_BOX box(0, 0, width, height);
  std::unique_ptr<IHTMLBlockProcessor> proc(
      LG_CreateHTMLBlockProcessor(&box, 0, 96, &pieces, &Pieces::Read, &font));
  if (!proc) return 0;
  proc->SetWritingMode(s[2] & 1);
  proc->SetForceFirstItem((s[2] >> 1) & 1);
  const uint8_t placeholders = (s[2] >> 2) & 1;
  if ((s[2] >> 3) & 1) {
    // A float's notch on either side, from the bytes.
    const double y0 = s[8] % 64, y1 = y0 + s[9] % 64;
    std::vector<LG_POINT> left = {
        {0, 0}, {0, y0}, {Length(s[10], 1), y0}, {Length(s[10], 1), y1}, {0, y1}, {0, height}};
    std::vector<LG_POINT> right = {{width, 0}, {width - s[11] % 64, y1}, {width, height}};
    std::unique_ptr<ILayoutBoundary> fold(
        LG_CreateFoldLineBoundary(left, right, Length(s[12], 1) - 8, height));
    if (fold) proc->SetBoundary(fold.get());
  }
  proc->SetTypesetFlags(s[3]);
  proc->SetHyphenationMode(s[6] % 5);
  proc->SetPunctuationStyle(s[6] >> 5);
  proc->SetCompressionRatio(s[7] / 128.0);
  proc->SetBottomTolerance(s[13] % 8);
  proc->SetFirstLineOfBlock(s[14] & 1);
  uint8_t options[3] = {static_cast<uint8_t>(s[15] & 1), static_cast<uint8_t>((s[15] >> 1) & 1),
                        static_cast<uint8_t>((s[15] >> 2) & 1)};

  for (int boxes_laid = 0; boxes_laid < kMaxBoxes; ++boxes_laid) {
    const int32_t code = proc->LayoutBlock(options, placeholders);
    IHTMLBlockLayoutEnumerator* e = proc->GetEnumerator();
    if (e != nullptr) {
      e->Reset();
      LG_HTMLITEM item;
      LG_HTMLLINE line;
      while (e->MoveNext()) {
        e->GetCurrent(&item);
        e->GetCurrentLine(&line);
      }
      e->Reset();
      while (e->MoveNextLine()) e->GetCurrentLine(&line);
      double m[6], extent[4];
      e->GetRotationTransform(s[15] >> 4, m);
      e->GetExtent(extent);
      (void)e->GetContentHeight();
      (void)e->GetMaxLineWidth();
    }
    if (code != LG_BLOCK_FULL && code != LG_BLOCK_STOPPED) break;
    options[1] = 0;
  }

  pieces.next = 0;
  double widest = 0, end = 0;
  proc->MeasureBlock(options, placeholders, &widest, &end);

  for (const LG_CONTENTPIECE& p : pieces.list) {
    if (p.kind != LG_PIECE_TEXT) continue;
    double baseline = 0;
    int32_t count = 0;
    LG_HTMLITEM* items = nullptr;
    if (proc->LayoutRepeated(LG_BOX(0, 0, width * (1 + s[14] % 8), height), p, &baseline, &count,
                             &items) == 1) {
      volatile double sum = 0;
      for (int32_t i = 0; i < count; ++i) sum = sum + items[i].box[0];
    }
    std::free(items);
    break;
  }
  return 0;
}
