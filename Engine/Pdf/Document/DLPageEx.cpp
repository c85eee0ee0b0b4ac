// A reflowed page: its elements, positions, drawing and text queries.
#include "Engine/Pdf/Header/DLPageEx.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Engine/Fonts/GlyphEngine/Header/IQVFontEngine.h"
#include "Engine/Kernel/Lang/Header/CharClass.h"
#include "Engine/Kernel/Lang/Header/WordSegment.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"
#include "Engine/Output/Header/IQVOutputSystem.h"
#include "Engine/Output/Header/QvOutputImageIO.h"
#include "Engine/Pdf/Header/PDFUtil.h"
#include "Engine/Pdf/Header/PdfEngineGlobals.h"
#include "Engine/Pdf/Header/SLDib.h"

namespace {

bool AsciiWord(int32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool NonAsciiWord(int32_t c) { return c > 0 && IsNonAsciiWordChar(static_cast<wchar_t>(c)); }

bool SameLine(const QVPTextElement& a, const QVPTextElement& b) {
  return std::fabs(a.originY - b.originY) <= 1e-4;
}

}  // namespace

void QVPSetTextColor(QVPTextElement* element, int32_t red, int32_t green, int32_t blue) {
  if (element == nullptr) return;
  if (red + green + blue > 499) red = green = blue = 0;
  element->color[0] = 255;
  element->color[1] = red;
  element->color[2] = green;
  element->color[3] = blue;
}

bool QVPCopyImageBitmap(QVPImageElement* element, const uint8_t* header, const uint8_t* pixels,
                        bool flipped) {
  DIBInfo info;
  if (element == nullptr || pixels == nullptr || !DIBReadInfo(header, &info) || info.width < 1 ||
      info.height < 1) {
    return false;
  }
  const size_t headerBytes =
      info.bitCount >= 24 ? 40 : 40 + 4 * static_cast<size_t>(info.paletteEntries);
  const int64_t stride = ((static_cast<int64_t>(info.bitCount) * info.width + 31) / 32) * 4;
  element->header.assign(header, header + headerBytes);
  element->pixels.assign(pixels, pixels + stride * info.height);
  element->flipped = flipped ? 1 : 0;
  if (flipped) {
    // The header's height carries the flip.
    int32_t h = -info.height;
    std::memcpy(element->header.data() + 8, &h, 4);
  }
  return true;
}

// Iterator.

QVPTextIterator::QVPTextIterator(const std::vector<QVPTextElement>* elements, bool copy)
    : elements_(elements) {
  if (copy && elements != nullptr) {
    copy_ = std::make_unique<std::vector<QVPTextElement>>(*elements);
    elements_ = copy_.get();
  }
}

bool QVPTextIterator::Walkable(int32_t i) const {
  const auto& e = *elements_;
  return e[static_cast<size_t>(i)].drawable != 0 ||
         (i > 0 && e[static_cast<size_t>(i - 1)].drawable != 0);
}

int32_t QVPTextIterator::MoveNext() {
  if (elements_ == nullptr) return 0;
  const auto n = static_cast<int32_t>(elements_->size());
  if (index_ >= n - 1) return 0;
  for (int32_t j = index_ + 1; j < n; ++j) {
    if (Walkable(j)) {
      index_ = j;
      return 1;
    }
  }
  if (index_ == -1 && n > 0) {
    index_ = n - 1;
    return 1;
  }
  return 0;
}

int32_t QVPTextIterator::MovePrev() {
  if (elements_ == nullptr) return 0;
  for (int32_t j = index_ - 1; j >= 0; --j) {
    if (Walkable(j)) {
      index_ = j;
      return 1;
    }
  }
  return 0;
}

int32_t QVPTextIterator::MoveLine(int32_t direction) {
  if (elements_ == nullptr) return 0;
  const auto& e = *elements_;
  const auto n = static_cast<int32_t>(e.size());
  if (index_ < 0 || index_ >= n) return 0;
  const QVPTextElement& current = e[static_cast<size_t>(index_)];
  int32_t j = index_;
  while (j >= 0 && j < n && SameLine(e[static_cast<size_t>(j)], current)) j += direction;
  // The first line in that direction with a walkable element, at its near end.
  while (j >= 0 && j < n && !Walkable(j)) j += direction;
  if (j < 0 || j >= n) return 0;
  const QVPTextElement& line = e[static_cast<size_t>(j)];
  int32_t best = j;
  double distance = std::fabs(line.box.x0 - current.box.x0);
  for (int32_t k = j + direction; k >= 0 && k < n && SameLine(e[static_cast<size_t>(k)], line);
       k += direction) {
    if (!Walkable(k)) continue;
    const double d = std::fabs(e[static_cast<size_t>(k)].box.x0 - current.box.x0);
    if (d >= distance) break;
    distance = d;
    best = k;
  }
  index_ = best;
  return 1;
}

int32_t QVPTextIterator::MoveToPrevLine() { return MoveLine(-1); }
int32_t QVPTextIterator::MoveToNextLine() { return MoveLine(1); }

int32_t QVPTextIterator::GetCurrentBoxInfo(QVE_BOX_INFO* out) {
  if (out == nullptr || elements_ == nullptr || index_ < 0 ||
      index_ >= static_cast<int32_t>(elements_->size())) {
    return 1;
  }
  const QVPTextElement& e = (*elements_)[static_cast<size_t>(index_)];
  out->box = e.box;
  out->value = e.character;
  out->position = e.position;
  return 0;
}

// Page.

DLPageEx::DLPageEx(IQVFontEngine** fontEngineCell, int32_t mode)
    : fontEngineCell_(fontEngineCell), mode_(mode) {}

DLPageEx::~DLPageEx() {
  images_.clear();
  text_.clear();
}

void DLPageEx::SetBeginPosition(const QV_FLOWPOSITION* position) {
  if (position != nullptr) begin_ = *position;
}

void DLPageEx::SetEndPosition(const QV_FLOWPOSITION* position) {
  if (position != nullptr) end_ = *position;
}

int32_t DLPageEx::GetBeginPosition(QV_FLOWPOSITION* out) {
  if (out == nullptr) return 0;
  *out = begin_;
  return 1;
}

int32_t DLPageEx::GetEndPosition(QV_FLOWPOSITION* out) {
  if (out == nullptr) return 0;
  *out = end_;
  return 1;
}

int32_t DLPageEx::Render(const QVP_REFLOW_RENDER_REQUEST* request) {
  if (request == nullptr) return 1;
  IQVFontEngine* engine = fontEngineCell_ != nullptr ? *fontEngineCell_ : nullptr;
  if (engine == nullptr) return 1;
  std::unique_ptr<IQVOutputSystem> output(CreateOutputSystem(0));
  if (output == nullptr) return 1;
  output->SetGamma(request->gamma);
  double dpiX = 0, dpiY = 0;
  QvPaintContext ctx = output->BeginPaint(request->paintKind, request->bitmap, &dpiX, &dpiY);
  if (ctx == nullptr) return 0;
  for (const QVPTextElement& e : text_) {
    if (e.drawable == 0 && e.embedded == 0) continue;
    QV_GLYPH_MASK mask = {};
    double gx = 0, gy = 0;
    bool ok = false;
    if (e.embedded != 0) {
      QV_FONT_SPEC font = {};
      font.family = e.fontName.empty() ? nullptr : e.fontName.c_str();
      font.embedded = 1;
      font.programHandle = e.fontHandle;
      font.programKey = e.fontKey;
      font.charset = e.charset;
      font.matrix[0] = 1;
      font.matrix[3] = 1;
      font.sizeX = font.sizeY = e.fontSize;
      QV_GLYPH_REQUEST glyph = {};
      glyph.code = static_cast<int32_t>(e.glyph.code);
      glyph.unicode = e.character;
      glyph.glyphHint = e.glyph.glyphId;
      glyph.glyphName = e.glyph.glyphName.empty() ? nullptr : e.glyph.glyphName.c_str();
      ok = engine->RenderGlyph(&font, &glyph, request->glyphOption, &mask, &gx, &gy, 1);
    } else {
      ok = engine->RenderChar(static_cast<uint32_t>(e.character), e.charset,
                              e.fontName.empty() ? nullptr : e.fontName.c_str(),
                              static_cast<uint32_t>(std::max(0.0, e.fontSize)), e.style,
                              request->glyphOption, &mask, &gx, &gy, 1);
    }
    if (!ok) continue;
    int32_t color[4] = {e.color[0], e.color[1], e.color[2], e.color[3]};
    if (request->colorMode == QVP_COLOR_DEEP) {
      InvertColorSetAlpha(color, request->deepOpacity);
    } else if (request->colorMode == QVP_COLOR_NIGHT) {
      MultiplyColorKeepAlpha(color, request->nightColor);
    }
    if (mask.coverage != nullptr && mask.width > 0 && mask.height > 0) {
      const QVARGB argb{color[0], color[1], color[2], color[3]};
      output->DrawGlyphMask(ctx, &mask, static_cast<int32_t>(std::lround(e.originX + gx)),
                            static_cast<int32_t>(std::lround(e.originY + gy)), &argb);
    }
    engine->FreeGlyphBuffers(&mask);
  }
  for (const auto& image : images_) {
    DIBInfo info;
    if (image == nullptr || image->pixels.empty() || !DIBReadInfo(image->header.data(), &info) ||
        info.width < 1 || info.height < 1) {
      continue;
    }
    const QV_BOX& b = image->box;
    if (image->subKind == 1) {
      const QV_MATRIX m{static_cast<float>(std::fabs(b.x1 - b.x0) / info.width),
                        0,
                        0,
                        static_cast<float>(std::fabs(b.y1 - b.y0) / info.height),
                        static_cast<float>(b.x0),
                        static_cast<float>(b.y0)};
      if (request->colorMode == QVP_COLOR_DEEP) {
        const uint8_t brush[4] = {255, 255, 255, 0};
        output->DrawBitmapRectRop(ctx, &m, image->header.data(), image->pixels.data(), brush,
                                  0xB8074A);
      } else if (request->colorMode == QVP_COLOR_NIGHT) {
        const uint32_t night = 0xCCA6D9FF;
        uint8_t brush[4];
        std::memcpy(brush, &night, 4);
        output->DrawBitmapRectRop(ctx, &m, image->header.data(), image->pixels.data(), brush,
                                  0xB8074A);
      } else {
        // Near-white paper stays transparent: bytes blue, green, red, alpha.
        const uint8_t low[4] = {0xF0, 0xF0, 0xF0, 0xFF};
        const uint8_t high[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        output->DrawBitmapColorKeyed(ctx, low, high, &m, image->header.data(),
                                     image->pixels.data());
      }
    } else {
      std::unique_ptr<IQVOutputImage> picture(
          CreateOutputImageFromBitmap(image->header.data(), image->pixels.data()));
      if (picture != nullptr) output->DrawImageInRect(ctx, picture.get(), &b, nullptr, 1.0f);
    }
  }
  output->EndPaint(ctx);
  return 0;
}

// Text queries.

std::wstring DLPageEx::TextBetween(const QV_FLOWPOSITION& start, const QV_FLOWPOSITION& end) const {
  std::wstring out;
  if (text_.empty() || end < start || text_.back().position < start ||
      !(text_.front().position < end)) {
    return out;
  }
  for (const QVPTextElement& e : text_) {
    if (!(e.position < end)) break;
    if (e.position < start || e.inserted != 0 || e.character == 0) continue;
    out.push_back(static_cast<wchar_t>(e.character));
  }
  return out;
}

wchar_t* DLPageEx::GetText() { return GetTextBetween(&begin_, &end_); }

wchar_t* DLPageEx::GetTextBetween(const QV_FLOWPOSITION* start, const QV_FLOWPOSITION* end) {
  if (start == nullptr || end == nullptr || text_.empty()) return nullptr;
  const std::wstring text = TextBetween(*start, *end);
  if (text.empty()) return nullptr;
  auto* out = static_cast<wchar_t*>(std::malloc((text.size() + 1) * sizeof(wchar_t)));
  if (out == nullptr) return nullptr;
  std::copy(text.begin(), text.end(), out);
  out[text.size()] = 0;
  return out;
}

void DLPageEx::FreeText(wchar_t* text) { std::free(text); }

std::vector<QV_BOX> DLPageEx::LineRects(const QV_FLOWPOSITION& start,
                                        const QV_FLOWPOSITION& end) const {
  std::vector<QV_BOX> out;
  const auto n = static_cast<int32_t>(text_.size());
  int32_t i = 0;
  while (i < n && text_[static_cast<size_t>(i)].position < start) ++i;
  while (i < n) {
    const QVPTextElement& head = text_[static_cast<size_t>(i)];
    QV_BOX rect = head.box;
    int32_t j = i + 1;
    for (; j < n; ++j) {
      const QVPTextElement& e = text_[static_cast<size_t>(j)];
      if (!(e.position < end) || !SameLine(e, head)) break;
      if (e.box.x1 - e.box.x0 == 0 && e.box.y1 - e.box.y0 == 0) continue;
      rect.x0 = std::min(rect.x0, e.box.x0);
      rect.y0 = std::min(rect.y0, e.box.y0);
      rect.x1 = std::max(rect.x1, e.box.x1);
      rect.y1 = std::max(rect.y1, e.box.y1);
    }
    out.push_back(rect);
    if (j < n && text_[static_cast<size_t>(j)].position < end) {
      i = j;
    } else {
      break;
    }
  }
  return out;
}

int32_t DLPageEx::GetTextRects(const QV_FLOWPOSITION* start, const QV_FLOWPOSITION* end,
                               QV_BOX** rects, int32_t* count) {
  if (rects == nullptr || count == nullptr || start == nullptr || end == nullptr) return 5;
  *rects = nullptr;
  *count = 0;
  if (!(*start < *end)) return 5;
  bool any = false;
  for (const QVPTextElement& e : text_) any |= !(e.position < *start);
  if (!any) return 5;
  const std::vector<QV_BOX> lines = LineRects(*start, *end);
  if (lines.empty()) return 0;
  auto* out = static_cast<QV_BOX*>(std::malloc(lines.size() * sizeof(QV_BOX)));
  if (out == nullptr) return 8;
  std::copy(lines.begin(), lines.end(), out);
  *rects = out;
  *count = static_cast<int32_t>(lines.size());
  return 0;
}

void DLPageEx::FreeTextRects(QV_BOX* rects) { std::free(rects); }

IQVPTextIterator* DLPageEx::CreateTextIterator() {
  return new (std::nothrow) QVPTextIterator(&text_, false);
}

void DLPageEx::DestroyTextIterator(IQVPTextIterator* iterator) { delete iterator; }

void DLPageEx::ExpandToRun(int32_t a, int32_t* s, int32_t* e) const {
  const auto n = static_cast<int32_t>(text_.size());
  const QVPTextElement& base = text_[static_cast<size_t>(a)];
  const int32_t c = base.character;
  const auto continues = [&](const QVPTextElement& next) {
    if (AsciiWord(c)) return next.inserted != 0 || AsciiWord(next.character);
    if (base.inserted != 0) return AsciiWord(next.character);
    return NonAsciiWord(c) && NonAsciiWord(next.character);
  };
  int32_t left = a;
  while (left > 0 && continues(text_[static_cast<size_t>(left - 1)])) --left;
  int32_t right = a + 1;
  // The last element is the end marker: never part of a run.
  while (right < n - 1 && continues(text_[static_cast<size_t>(right)])) ++right;
  *s = left;
  *e = std::max(right, a + 1);
}

int32_t DLPageEx::RefineByWordSegmentation(int32_t a, int32_t* s, int32_t* e) const {
  const auto n = static_cast<int32_t>(text_.size());
  if (*s < 0 || *e > n || *s >= *e) return 5;
  const QV_FLOWPOSITION end =
      *e < n ? text_[static_cast<size_t>(*e)].position : PositionAfter(n - 1);
  const std::wstring text = TextBetween(text_[static_cast<size_t>(*s)].position, end);
  if (text.empty()) return 1;
  std::vector<uint32_t> ends;
  if (!SegmentWords(UnicodeString(text.c_str()), ends, PdfWordSegmenter())) return 2;
  const auto want = static_cast<uint32_t>(a - *s + 1);
  uint32_t from = 0;
  for (uint32_t to : ends) {
    if (to >= want) {
      const int32_t ns = *s + static_cast<int32_t>(from);
      const int32_t ne = *s + static_cast<int32_t>(to);
      if (ns < 0 || ne > n || ns >= ne) return 5;
      *s = ns;
      *e = ne;
      return 0;
    }
    from = to;
  }
  return 2;
}

QV_FLOWPOSITION DLPageEx::PositionAfter(int32_t last) const {
  if (last + 1 < static_cast<int32_t>(text_.size()))
    return text_[static_cast<size_t>(last + 1)].position;
  return text_[static_cast<size_t>(last)].position;
}

int32_t DLPageEx::HitTestElements(const QV_POS& point) const {
  const auto n = static_cast<int32_t>(text_.size());
  for (int32_t i = 0; i < n; ++i) {
    const QV_BOX& b = text_[static_cast<size_t>(i)].box;
    if (b.x0 <= point.x && point.x <= b.x1 && b.y0 <= point.y && point.y <= b.y1)
      return i == n - 1 ? -1 : i;
  }
  return -1;
}

int32_t DLPageEx::HitTestText(const QV_POS* point, QV_FLOWPOSITION* start, QV_FLOWPOSITION* end) {
  return HitTestTextEx(point, 1, start, end);
}

int32_t DLPageEx::HitTestTextEx(const QV_POS* point, int32_t mode, QV_FLOWPOSITION* start,
                                QV_FLOWPOSITION* end) {
  if (point == nullptr || start == nullptr || end == nullptr) return 5;
  const int32_t a = HitTestElements(*point);
  if (a < 0) return 1;
  int32_t s = 0, e = 0;
  ExpandToRun(a, &s, &e);
  if (mode == 2 && RefineByWordSegmentation(a, &s, &e) == 5) return 5;
  const auto n = static_cast<int32_t>(text_.size());
  if (s < 0 || e > n || s >= e) return 5;
  *start = text_[static_cast<size_t>(s)].position;
  *end = PositionAfter(e - 1);
  return 0;
}

int32_t DLPageEx::SelectBetweenPoints(QV_POS p, QV_POS q, int32_t edgeMode, int32_t* first,
                                      int32_t* last) const {
  double lower = std::max(p.y, q.y);
  const double upper = std::min(p.y, q.y);
  bool ordered = false, firstLine = false, started = false, endLine = false;
  QV_POS a{}, b{};
  int32_t begin = -1, finish = -1;
  const auto n = static_cast<int32_t>(text_.size());
  for (int32_t i = 0; i < n; ++i) {
    const QV_BOX& box = text_[static_cast<size_t>(i)].box;
    if (box.x1 - box.x0 < 1e-4 || box.y1 - box.y0 < 1e-4) continue;
    if (box.y1 < upper) continue;
    if (endLine && box.y0 > lower) break;
    if (!ordered) {
      ordered = true;
      const bool sameBand = box.y1 >= lower;
      const bool pFirst = sameBand ? p.x <= q.x : p.y <= q.y;
      a = pFirst ? p : q;
      b = pFirst ? q : p;
    }
    const double centreY = (box.y0 + box.y1) / 2;
    if (!started) {
      if (!firstLine && box.y1 >= a.y) {
        firstLine = true;
        a.y = centreY;
      }
      const double edge = edgeMode == 2 ? box.x1 : (box.x0 + box.x1) / 2;
      if (!firstLine || (a.x > edge && !(a.y < box.y0))) continue;
      started = true;
    }
    if (!endLine && box.y1 >= b.y) {
      endLine = true;
      b.y = centreY;
      lower = std::max(a.y, centreY);
    }
    const double edge = edgeMode == 2 ? box.x0 : (box.x0 + box.x1) / 2;
    if (b.x >= edge || box.y1 < b.y) {
      if (begin < 0) begin = i;
      finish = i;
    } else {
      if (begin < 0) begin = finish = i;
      break;
    }
  }
  if (begin < 0) return 1;
  *first = begin;
  *last = finish;
  return 0;
}

int32_t DLPageEx::GetRangeBetweenPoints(const QV_POS* from, const QV_POS* to, int32_t mode,
                                        QV_FLOWPOSITION* start, QV_FLOWPOSITION* end) {
  if (from == nullptr || to == nullptr || start == nullptr || end == nullptr) return 5;
  int32_t first = 0, last = 0;
  if (SelectBetweenPoints(*from, *to, mode == 3 ? 2 : mode, &first, &last) != 0) return 1;
  int32_t endIndex = last + 1;
  if (mode == 3) {
    const auto n = static_cast<int32_t>(text_.size());
    int32_t s = 0, e = 0;
    if (first < n - 1) {
      ExpandToRun(first, &s, &e);
      if (RefineByWordSegmentation(first, &s, &e) == 0) first = s;
    }
    if (last < n - 1) {
      ExpandToRun(last, &s, &e);
      if (RefineByWordSegmentation(last, &s, &e) == 0) endIndex = e;
    }
  }
  *start = text_[static_cast<size_t>(first)].position;
  *end = PositionAfter(endIndex - 1);
  return 0;
}
