#include "Engine/Txt/QVTRender.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Engine/Fonts/TextGlyph/Header/IQVFontEngineLite.h"
#include "Engine/Kernel/Lang/Header/CharClass.h"
#include "Engine/Kernel/Lang/Header/CharsetDetect.h"
#include "Engine/Kernel/Text/Header/KernelUtil.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"
#include "Engine/LayoutForge/FontEngines/Header/ILigareFontEngine.h"
#include "Engine/LayoutForge/Simple/Header/SimpleBlockProcessor.h"
#include "Engine/Output/Header/IQVOutputSystem.h"

namespace {

constexpr double kBaselineTolerance = 0.0001;
// Lines beyond the limit that LayoutTextLines lets the processor lay, so
// that it can tell whether text was left out.
constexpr double kSpareLines = 2;

// NaN passes no comparison, so each value is also checked to be finite.
bool ValidStyle(const QVT_TEXT_STYLE& s) {
  return std::isfinite(s.fontSize) && s.fontSize > 0 && std::isfinite(s.lineGap) &&
         s.lineGap >= 1 && std::isfinite(s.paraSpacing) && s.paraSpacing >= 0 &&
         std::isfinite(s.tabStop) && s.tabStop >= 0 && std::isfinite(s.firstLineIndent);
}

bool Degenerate(const QVT_LAYOUT_CHAR& c) { return c.x0 == c.x1 && c.y0 == c.y1; }

// Consecutive characters on one baseline make a line; its box is the union
// of their boxes that are not a point (the first box when all are).
std::vector<QVT_LAYOUT_LINE> LinesOf(const std::vector<QVT_LAYOUT_CHAR>& chars) {
  std::vector<QVT_LAYOUT_LINE> lines;
  bool boxed = false;
  for (size_t i = 0; i < chars.size(); ++i) {
    const QVT_LAYOUT_CHAR& c = chars[i];
    if (i == 0 || std::fabs(c.baselineY - chars[i - 1].baselineY) > kBaselineTolerance) {
      QVT_LAYOUT_LINE line;
      std::memset(&line, 0, sizeof line);
      line.x0 = c.x0;
      line.y0 = c.y0;
      line.x1 = c.x1;
      line.y1 = c.y1;
      line.sourceIndex = c.sourceIndex;
      lines.push_back(line);
      boxed = !Degenerate(c);
      continue;
    }
    if (Degenerate(c)) continue;
    QVT_LAYOUT_LINE& line = lines.back();
    if (!boxed) {
      line.x0 = c.x0;
      line.y0 = c.y0;
      line.x1 = c.x1;
      line.y1 = c.y1;
      boxed = true;
      continue;
    }
    line.x0 = std::min(line.x0, c.x0);
    line.y0 = std::min(line.y0, c.y0);
    line.x1 = std::max(line.x1, c.x1);
    line.y1 = std::max(line.y1, c.y1);
  }
  return lines;
}

// A heap copy (the records' padding is zero already); null for an empty
// vector. False when out of memory.
template <class T>
bool HeapCopy(const std::vector<T>& v, T** out) {
  *out = nullptr;
  if (v.empty()) return true;
  *out = static_cast<T*>(std::malloc(v.size() * sizeof(T)));
  if (*out == nullptr) return false;
  std::memcpy(*out, v.data(), v.size() * sizeof(T));
  return true;
}

// Ends the text with the ellipsis after the last visible text character
// whose successor leaves room for it (fits(successor)); false when none does.
template <class Fits>
bool PlaceEllipsis(std::vector<QVT_LAYOUT_CHAR>* chars, double advance, Fits fits) {
  if (chars->size() < 2) return false;
  size_t at = chars->size();
  for (size_t i = chars->size() - 1; i-- > 0;) {
    const QVT_LAYOUT_CHAR& c = (*chars)[i];
    if (c.visible && !c.synthetic && fits((*chars)[i + 1])) {
      at = i;
      break;
    }
  }
  if (at == chars->size()) return false;
  QVT_LAYOUT_CHAR dot = (*chars)[at + 1];
  const int32_t source = (*chars)[at].sourceIndex;
  chars->resize(at + 1);
  dot.code = QVTRender::kEllipsisChar;
  dot.charset = 0;
  dot.synthetic = 1;
  dot.visible = 1;
  dot.sourceIndex = source;
  dot.x1 = dot.x0 + advance;
  for (int32_t k = 0; k < QVTRender::kEllipsisCount; ++k) {
    chars->push_back(dot);
    dot.x0 += advance;
    dot.x1 += advance;
    dot.originX += advance;
  }
  return true;
}

// Whole pixels of a glyph position, or false when it lies outside any
// bitmap's reach.
bool PixelOf(double v, int32_t* out) {
  const double f = std::floor(v);
  if (!(f >= static_cast<double>(INT32_MIN) && f <= static_cast<double>(INT32_MAX))) return false;
  *out = static_cast<int32_t>(f);
  return true;
}

}  // namespace

struct QVTRender::Result {
  explicit Result(std::vector<QVT_LAYOUT_CHAR>* store) : chars(*store) { chars.clear(); }
  std::vector<QVT_LAYOUT_CHAR>& chars;  // the renderer's, kept for its capacity
  bool boxFull = false;                 // the processor left text out
};

QVTRender::~QVTRender() {
  LG_DestroySimpleBlockProcessor(processor_);
  LG_DestroyFontEngineLite(typesetEngine_);
  delete glyphEngine_;
  delete output_;
}

int32_t QVTRender::Layout(const wchar_t* text, const QVT_TEXT_STYLE* style,
                          const wchar_t* asianFontFile, const wchar_t* latinFontFile, double width,
                          double height, Result* result) {
  if (typesetEngine_ == nullptr) {
    typesetEngine_ = LG_CreateFontEngineLite(LG_FONT_MODE_PIXEL, 96);
    if (typesetEngine_ == nullptr) return 8;
  }
  typesetEngine_->SetFontFile(asianFontFile);
  if (processor_ == nullptr) {
    processor_ = LG_CreateSimpleBlockProcessor(typesetEngine_);
    if (processor_ == nullptr) return 8;
  }
  ISimpleBlockProcessor* p = processor_;
  const LG_BOX box(0, 0, width, height);
  p->SetBoundaryRect(&box);
  p->SetHyphenationLanguage(2);
  p->SetLayoutFlags(125);
  p->SetTextAlign(style->alignment >= 0 && style->alignment <= 3 ? style->alignment : 3);
  // A font that cannot be opened would leave the last call's in its place.
  if (!p->SetFontFile(0, latinFontFile, style->fontSize) ||
      !p->SetFontFile(1, asianFontFile, style->fontSize)) {
    return 1;
  }
  p->SetLineGap(style->lineGap);
  p->SetParaSpacing(style->paraSpacing);
  p->SetTabStop(style->tabStop);
  p->SetFirstLineIndent(style->firstLineIndent);
  p->SetParagraphMode(style->paragraphMode == 1 || style->paragraphMode == 2 ? style->paragraphMode
                                                                             : 0);
  const LG_TEXT_OPTIONS options{0, static_cast<uint8_t>(style->paragraphStart != 0 ? 1 : 0), 1};
  const int32_t rc = p->LayoutText(text, &options, 0);
  if (rc != LG_LAYOUT_DONE && rc != LG_LAYOUT_BOX_FULL) return 1;
  result->boxFull = rc == LG_LAYOUT_BOX_FULL;

  ISimpleBlockLayoutEnumerator* e = p->GetEnumerator();
  if (e == nullptr) return 1;
  e->Reset();
  result->chars.reserve(static_cast<size_t>(std::max(0, e->GetCount())) + 8);
  int32_t source = 0;
  while (e->MoveNext()) {
    LG_SIMPLE_CHAR item{};
    e->GetCurrent(&item);
    QVT_LAYOUT_CHAR c;
    std::memset(&c, 0, sizeof c);
    c.code = static_cast<uint32_t>(item.code);
    c.charset = GetWindowsCharset(item.fontSlot);
    c.x0 = item.boxX0;
    c.y0 = item.boxY0;
    c.x1 = item.boxX1;
    c.y1 = item.boxY1;
    c.originX = item.originX;
    c.baselineY = item.originY;
    c.synthetic = item.inserted ? 1 : 0;
    c.visible = item.visible ? 1 : 0;
    c.sourceIndex = item.inserted ? std::max(0, source - 1) : source++;
    result->chars.push_back(c);
  }
  return 0;
}

double QVTRender::EllipsisAdvance(const wchar_t* asianFontFile, const wchar_t* latinFontFile,
                                  double fontSize) {
  if (!typesetEngine_->SelectFont(latinFontFile, LG_SLANT_REGULAR, LG_WEIGHT_REGULAR, fontSize)) {
    typesetEngine_->SelectFont(asianFontFile, LG_SLANT_REGULAR, LG_WEIGHT_REGULAR, fontSize);
  }
  const double d = typesetEngine_->GetCharWidth(kEllipsisChar);
  return std::isfinite(d) && d > 0 ? d : 0;
}

namespace {

// Copies the characters and their lines (made from them unless given).
int32_t Answer(const std::vector<QVT_LAYOUT_CHAR>& kept, const std::vector<QVT_LAYOUT_LINE>* given,
               bool cut, uint8_t* truncated, QVT_LAYOUT_CHAR** chars, int32_t* charCount,
               QVT_LAYOUT_LINE** lines, int32_t* lineCount) {
  std::vector<QVT_LAYOUT_LINE> own;
  if (given == nullptr) own = LinesOf(kept);
  const std::vector<QVT_LAYOUT_LINE>& made = given != nullptr ? *given : own;
  if (kept.size() > static_cast<size_t>(INT32_MAX)) return 8;
  QVT_LAYOUT_CHAR* c = nullptr;
  QVT_LAYOUT_LINE* l = nullptr;
  if (!HeapCopy(kept, &c)) return 8;
  if (!HeapCopy(made, &l)) {
    std::free(c);
    return 8;
  }
  *chars = c;
  *lines = l;
  *charCount = static_cast<int32_t>(kept.size());
  *lineCount = static_cast<int32_t>(made.size());
  *truncated = cut ? 1 : 0;
  return 0;
}

}  // namespace

int32_t QVTRender::LayoutText(const wchar_t* text, const QVT_TEXT_STYLE* style,
                              const wchar_t* asianFontFile, const wchar_t* latinFontFile,
                              bool ellipsis, uint8_t* truncated, QVT_LAYOUT_CHAR** chars,
                              double width, double height, int32_t* charCount,
                              QVT_LAYOUT_LINE** lines, int32_t* lineCount) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (text == nullptr || style == nullptr || truncated == nullptr || chars == nullptr ||
      charCount == nullptr || lines == nullptr || lineCount == nullptr ||
      asianFontFile == nullptr || latinFontFile == nullptr) {
    return 5;
  }
  *chars = nullptr;
  *lines = nullptr;
  *charCount = *lineCount = 0;
  *truncated = 0;
  if (!ValidStyle(*style)) return 5;
  Result r(&scratch_);
  if (const int32_t rc = Layout(text, style, asianFontFile, latinFontFile, width, height, &r)) {
    return rc;
  }
  std::vector<QVT_LAYOUT_CHAR>& all = r.chars;
  const std::vector<QVT_LAYOUT_LINE> laid = LinesOf(all);
  const bool lastFits = laid.empty() || laid.back().y1 <= height;
  if (!ellipsis) {
    bool cut = r.boxFull;
    if (!lastFits) {
      // From the first line that reaches below the box, nothing is kept.
      for (const QVT_LAYOUT_LINE& line : laid) {
        if (line.y1 <= height) continue;
        const int32_t from = line.sourceIndex;
        all.erase(
            std::remove_if(all.begin(), all.end(),
                           [from](const QVT_LAYOUT_CHAR& c) { return c.sourceIndex >= from; }),
            all.end());
        break;
      }
      cut = true;
    }
    return Answer(all, lastFits ? &laid : nullptr, cut, truncated, chars, charCount, lines,
                  lineCount);
  }
  if (lastFits && !r.boxFull) {
    return Answer(all, &laid, false, truncated, chars, charCount, lines, lineCount);
  }
  const double d = EllipsisAdvance(asianFontFile, latinFontFile, style->fontSize);
  const double room = width - kEllipsisCount * d;
  if (!PlaceEllipsis(&all, d, [&](const QVT_LAYOUT_CHAR& next) {
        return next.y1 <= height && next.x0 <= room;
      })) {
    return 1;
  }
  return Answer(all, nullptr, true, truncated, chars, charCount, lines, lineCount);
}

int32_t QVTRender::LayoutTextLines(const wchar_t* text, const QVT_TEXT_STYLE* style,
                                   const wchar_t* asianFontFile, const wchar_t* latinFontFile,
                                   uint32_t maxLines, bool ellipsis, uint8_t* truncated,
                                   double width, QVT_LAYOUT_CHAR** chars, int32_t* charCount,
                                   QVT_LAYOUT_LINE** lines, int32_t* lineCount) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (text == nullptr || style == nullptr || truncated == nullptr || chars == nullptr ||
      charCount == nullptr || lines == nullptr || lineCount == nullptr ||
      asianFontFile == nullptr || latinFontFile == nullptr) {
    return 5;
  }
  *chars = nullptr;
  *lines = nullptr;
  *charCount = *lineCount = 0;
  *truncated = 0;
  if (!ValidStyle(*style)) return 5;
  const double height = (static_cast<double>(maxLines) + kSpareLines) * style->fontSize * 1.5 *
                        std::max(style->lineGap, style->paraSpacing + 1);
  Result r(&scratch_);
  if (const int32_t rc = Layout(text, style, asianFontFile, latinFontFile, width, height, &r)) {
    return rc;
  }
  std::vector<QVT_LAYOUT_CHAR>& all = r.chars;
  const std::vector<QVT_LAYOUT_LINE> laid = LinesOf(all);
  const bool over = laid.size() > maxLines;
  if (!over) {
    if (ellipsis && r.boxFull) return 1;
    return Answer(all, &laid, r.boxFull, truncated, chars, charCount, lines, lineCount);
  }
  const int32_t from = laid[maxLines].sourceIndex;
  if (!ellipsis) {
    all.erase(std::remove_if(all.begin(), all.end(),
                             [from](const QVT_LAYOUT_CHAR& c) { return c.sourceIndex >= from; }),
              all.end());
    return Answer(all, nullptr, true, truncated, chars, charCount, lines, lineCount);
  }
  const double d = EllipsisAdvance(asianFontFile, latinFontFile, style->fontSize);
  const double room = width - kEllipsisCount * d;
  if (!PlaceEllipsis(&all, d, [&](const QVT_LAYOUT_CHAR& next) {
        return next.sourceIndex < from && next.x0 <= room;
      })) {
    return 1;
  }
  return Answer(all, nullptr, true, truncated, chars, charCount, lines, lineCount);
}

int32_t QVTRender::DrawText(const QV_RENDER_INFO* info, int32_t toTraditional, QVARGB color,
                            const wchar_t* asianFontFile, const wchar_t* latinFontFile,
                            const QVT_LAYOUT_CHAR* first, const QVT_LAYOUT_CHAR* end, double x,
                            double y, double fontSize) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (first == nullptr || end == nullptr || end < first || !std::isfinite(x) || !std::isfinite(y) ||
      !(fontSize >= 1 && fontSize <= INT32_MAX)) {
    return 5;
  }
  if (glyphEngine_ == nullptr) {
    glyphEngine_ = CreateFontEngineLite(nullptr);
    if (glyphEngine_ == nullptr) return 8;
    glyphEngine_->Initialize();
  }
  UnicodeString asianName, latinName;
  if (GetFileNameFromPath(asianFontFile, &asianName) != 0 ||
      GetFileNameFromPath(latinFontFile, &latinName) != 0 || asianName.GetLength() == 0 ||
      latinName.GetLength() == 0) {
    return 1;
  }
  const std::wstring asian = std::wstring(asianName.GetBuffer()) + L"-gb";
  const std::wstring latin = std::wstring(latinName.GetBuffer()) + L"-ansi";
  glyphEngine_->RegisterFontFile(asian.c_str(), asianFontFile);
  glyphEngine_->RegisterFontFile(latin.c_str(), latinFontFile);
  if (output_ == nullptr) {
    output_ = CreateOutputSystem(0);
    if (output_ == nullptr) return 8;
  }
  if (info == nullptr || info->bitmap == nullptr) return 8;
  output_->SetGamma(info->gamma);
  double dpiX = 0, dpiY = 0;
  QvPaintContext ctx = output_->BeginPaint(info->targetKind, info->bitmap, &dpiX, &dpiY);
  if (ctx == nullptr) return 8;
  const int32_t size = static_cast<int32_t>(fontSize);
  for (const QVT_LAYOUT_CHAR* c = first; c < end; ++c) {
    if (!c->visible) continue;
    wchar_t code = static_cast<wchar_t>(c->code);
    if (toTraditional != 0 && IsCJKIdeograph(code)) SimplifiedToTraditional(code, &code);
    const wchar_t* families[3] = {
        c->charset != 0 ? asian.c_str() : latin.c_str(),
        glyphEngine_->GetFontForCharset(static_cast<uint32_t>(c->charset)),
        glyphEngine_->GetDefaultFont()};
    for (const wchar_t* family : families) {
      if (family == nullptr) continue;
      QV_GLYPH_MASK mask{};
      double gx = 0, gy = 0;
      if (!glyphEngine_->RenderGlyph(static_cast<uint32_t>(code), family, size, 0, info->glyphMode,
                                     &mask, &gx, &gy, true, nullptr)) {
        continue;
      }
      int32_t px = 0, py = 0;
      if (mask.coverage != nullptr && mask.width > 0 && mask.height > 0 &&
          PixelOf(c->originX + gx + x, &px) && PixelOf(c->baselineY + gy + y, &py)) {
        output_->DrawGlyphMask(ctx, &mask, px, py, &color);
      }
      glyphEngine_->FreeGlyph(&mask);
      break;
    }
  }
  output_->EndPaint(ctx);
  return 0;
}

void QVTRender::FreeLayout(QVT_LAYOUT_CHAR* chars, QVT_LAYOUT_LINE* lines) {
  std::free(chars);
  std::free(lines);
}
