// Questions about a laid-out text page answered from its characters: hit
// tests, selections between two points, rectangles over a range, words, and
// a character iterator.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "Engine/Kernel/Lang/Header/CharClass.h"
#include "Engine/Kernel/Lang/Header/WordSegment.h"
#include "Engine/Kernel/Text/Header/KernelEncoding.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"
#include "Engine/Txt/QVTPage.h"
#include "Engine/Txt/QVTTextSource.h"

WordSegHandle* QVTWordSegmenter();

namespace {

constexpr double kEpsilon = 0.0001;

enum CharKind { kOther, kLatin, kSymbol, kRunChar };

CharKind KindOf(int32_t code) {
  const auto c = static_cast<uint32_t>(code);
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
      (c >= 0xC0 && c <= 0x24F) || (c >= 0x400 && c <= 0x481) || (c >= 0x48A && c <= 0x527) ||
      (c >= 0xFB00 && c <= 0xFB06)) {
    return kLatin;
  }
  const auto w = static_cast<wchar_t>(c);
  if ((c < 0x80 && IsAsciiSymbol(w)) || (c >= 0xA0 && c <= 0xBF) || IsCJKSymbol(w)) return kSymbol;
  return c > 0x7F ? kRunChar : kOther;
}

QV_BOX BoxOf(const LG_SIMPLE_CHAR& c) {
  return QV_BOX(std::min(c.boxX0, c.boxX1), std::min(c.boxY0, c.boxY1), std::max(c.boxX0, c.boxX1),
                std::max(c.boxY0, c.boxY1));
}

bool ZeroWidth(const LG_SIMPLE_CHAR& c) { return std::fabs(c.boxX1 - c.boxX0) <= kEpsilon; }

struct IterDeleter {
  void operator()(CharIter* it) const { delete it; }
};

// One caller at a time per segmenter.
std::mutex gSegmentMutex;

class QVTTextIterator final : public IQVTTextIterator {
 public:
  QVTTextIterator(const QVTPage* page, const std::vector<QVTPageChar>* chars)
      : page_(page), chars_(chars) {}

  int32_t MoveNext() override {
    const int32_t n = Count();
    for (int32_t i = index_ + 1; i < n; ++i) {
      if (Stop(i)) return MoveTo(i);
    }
    if (index_ < 0 && n > 0) return MoveTo(n - 1);
    return 0;
  }

  int32_t MovePrev() override {
    for (int32_t i = index_ - 1; i >= 0; --i) {
      if (Stop(i)) return MoveTo(i);
    }
    return 0;
  }

  int32_t MoveToPrevLine() override { return MoveLine(-1); }
  int32_t MoveToNextLine() override { return MoveLine(1); }

  int32_t GetCurrentChar(QVT_CHAR_INFO* info) override {
    if (info == nullptr || index_ < 0 || index_ >= Count()) return 1;
    const QVTPageChar& pc = (*chars_)[static_cast<size_t>(index_)];
    *info = QVT_CHAR_INFO{static_cast<uint32_t>(pc.item.code), pc.item.boxX0, pc.item.boxY0,
                          pc.item.boxX1, pc.item.boxY1, pc.offset};
    if (page_->Turned()) {
      const QV_BOX b = page_->ToPage(BoxOf(pc.item));
      info->x0 = b.x0;
      info->y0 = b.y0;
      info->x1 = b.x1;
      info->y1 = b.y1;
    }
    return 0;
  }

 private:
  int32_t Count() const { return static_cast<int32_t>(chars_->size()); }
  const LG_SIMPLE_CHAR& At(int32_t i) const { return (*chars_)[static_cast<size_t>(i)].item; }
  // Visible, or the first blank after a visible character.
  bool Stop(int32_t i) const { return At(i).visible != 0 || (i > 0 && At(i - 1).visible != 0); }
  bool SameLine(int32_t i, double baseline) const {
    return std::fabs(At(i).originY - baseline) <= kEpsilon;
  }
  int32_t MoveTo(int32_t i) {
    index_ = i;
    return 1;
  }

  int32_t MoveLine(int32_t step) {
    const int32_t n = Count();
    if (index_ < 0 || index_ >= n) return 0;
    const double x = At(index_).boxX0;
    const double baseline = At(index_).originY;
    int32_t i = index_;
    while (i >= 0 && i < n && SameLine(i, baseline)) i += step;
    while (i >= 0 && i < n && !Stop(i)) i += step;
    if (i < 0 || i >= n) return 0;
    const double line = At(i).originY;
    int32_t best = i;
    for (int32_t j = i + step; j >= 0 && j < n && SameLine(j, line); j += step) {
      if (!Stop(j)) continue;
      if (std::fabs(At(j).boxX0 - x) < std::fabs(At(best).boxX0 - x)) {
        best = j;
      } else {
        break;
      }
    }
    return MoveTo(best);
  }

  const QVTPage* page_;
  const std::vector<QVTPageChar>* chars_;
  int32_t index_ = -1;
};

}  // namespace

bool QVTPage::Turned() const {
  const double* m = transform_;
  return !(m[0] == 1 && m[1] == 0 && m[2] == 0 && m[3] == 1 && m[4] == 0 && m[5] == 0);
}

QV_POS QVTPage::ToLayout(const QV_POS& point) const {
  if (!Turned()) return point;
  const double* m = transform_;
  const double det = m[0] * m[3] - m[1] * m[2];
  if (det == 0 || !std::isfinite(det)) return point;
  const double x = point.x - m[4], y = point.y - m[5];
  return QV_POS{(m[3] * x - m[2] * y) / det, (m[0] * y - m[1] * x) / det};
}

QV_BOX QVTPage::ToPage(const QV_BOX& box) const {
  if (!Turned()) return box;
  const double* m = transform_;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (int k = 0; k < 4; ++k) {
    const double x = (k & 1) ? box.x1 : box.x0;
    const double y = (k & 2) ? box.y1 : box.y0;
    const double px = m[4] + m[0] * x + m[2] * y;
    const double py = m[5] + m[1] * x + m[3] * y;
    x0 = k == 0 ? px : std::min(x0, px);
    y0 = k == 0 ? py : std::min(y0, py);
    x1 = k == 0 ? px : std::max(x1, px);
    y1 = k == 0 ? py : std::max(y1, py);
  }
  return QV_BOX(x0, y0, x1, y1);
}

int32_t QVTPage::GetTextRects(uint32_t first, uint32_t end, QV_BOX** rects, int32_t* count) {
  if (rects == nullptr || count == nullptr) return 5;
  *rects = nullptr;
  *count = 0;
  if (first >= end) return 5;
  // The last record is the end marker.
  const size_t n = chars_.empty() ? 0 : chars_.size() - 1;
  size_t i = 0;
  while (i < n && chars_[i].offset < first) ++i;
  if (i >= n) return 5;
  std::vector<QV_BOX> out;
  while (i < n && chars_[i].offset < end) {
    if (ZeroWidth(chars_[i].item)) {
      ++i;
      continue;
    }
    QV_BOX r = BoxOf(chars_[i].item);
    const double baseline = chars_[i].item.originY;
    for (++i; i < n && chars_[i].offset < end &&
              std::fabs(chars_[i].item.originY - baseline) <= kEpsilon;
         ++i) {
      const QV_BOX b = BoxOf(chars_[i].item);
      if (b.x0 == b.x1 && b.y0 == b.y1) continue;
      r = QV_BOX(std::min(r.x0, b.x0), std::min(r.y0, b.y0), std::max(r.x1, b.x1),
                 std::max(r.y1, b.y1));
    }
    if (r.x1 > r.x0 || r.y1 > r.y0) out.push_back(ToPage(r));
  }
  if (out.empty()) return 0;
  *rects = static_cast<QV_BOX*>(std::malloc(out.size() * sizeof(QV_BOX)));
  if (*rects == nullptr) return 8;
  std::copy(out.begin(), out.end(), *rects);
  *count = static_cast<int32_t>(out.size());
  return 0;
}

int32_t QVTPage::HitTest(const QV_POS& point) const {
  const int32_t n = static_cast<int32_t>(chars_.size()) - 1;
  for (int32_t i = 0; i < n; ++i) {
    const QV_BOX b = BoxOf(chars_[static_cast<size_t>(i)].item);
    if (point.x >= b.x0 && point.x <= b.x1 && point.y >= b.y0 && point.y <= b.y1) return i;
  }
  return -1;
}

void QVTPage::RunAround(int32_t i, int32_t* first, int32_t* end) const {
  const int32_t n = static_cast<int32_t>(chars_.size()) - 1;
  const CharKind kind = KindOf(chars_[static_cast<size_t>(i)].item.code);
  *first = i;
  *end = i + 1;
  if (kind != kLatin && kind != kRunChar) return;
  auto same = [&](int32_t k) { return KindOf(chars_[static_cast<size_t>(k)].item.code) == kind; };
  while (*first > 0 && same(*first - 1)) --*first;
  while (*end < n && same(*end)) ++*end;
}

int32_t QVTPage::HitTestChar(const QV_POS* point, uint32_t* start, uint32_t* end) {
  return HitTestText(point, 1, start, end);
}

int32_t QVTPage::HitTestText(const QV_POS* point, int32_t mode, uint32_t* start, uint32_t* end) {
  if (point == nullptr || start == nullptr || end == nullptr) return 5;
  const int32_t i = HitTest(ToLayout(*point));
  if (i < 0) return 1;
  int32_t a = 0, b = 0;
  RunAround(i, &a, &b);
  *start = chars_[static_cast<size_t>(a)].offset;
  *end = chars_[static_cast<size_t>(b)].offset;
  if (mode == 2 && KindOf(chars_[static_cast<size_t>(i)].item.code) == kRunChar) {
    uint32_t ws = 0, we = 0;
    if (ExpandToWord(chars_[static_cast<size_t>(i)].offset, *start, *end, &ws, &we) == 0) {
      *start = ws;
      *end = we;
    }
  }
  return 0;
}

int32_t QVTPage::ExpandToWord(uint32_t hit, uint32_t runStart, uint32_t runEnd, uint32_t* start,
                              uint32_t* end) {
  if (start == nullptr || end == nullptr || hit < runStart || hit >= runEnd) return 6;
  if (source_ == nullptr) return 1;
  bool nul = false;
  uint32_t length = 0;
  wchar_t* text = source_->ReadText(runStart, runEnd, &nul, &length);
  if (text == nullptr) return 1;
  std::vector<uint32_t> ends;
  bool found = false;
  {
    std::lock_guard<std::mutex> lock(gSegmentMutex);
    found = SegmentWords(UnicodeString(text), ends, QVTWordSegmenter());
  }
  std::free(text);
  if (!found) return 1;
  // Word ends in characters to bytes, over the file's own bytes of the run.
  uint8_t* bytes = source_->ReadBytes(runStart, runEnd);
  if (bytes == nullptr) return 1;
  const int32_t encoding = source_->GetEncoding();
  std::unique_ptr<CharIter, IterDeleter> iter(
      CreateCharIter(bytes, runEnd - runStart, encoding == KE_SYSTEM ? KE_UTF8 : encoding));
  int32_t rc = 1;
  if (iter) {
    uint32_t passed = 0;
    uint32_t wordStart = static_cast<uint32_t>(iter->Position() - bytes);
    for (uint32_t e : ends) {
      if (e <= passed) continue;
      iter->Next(e - passed, nullptr);
      passed = e;
      const uint32_t wordEnd = static_cast<uint32_t>(iter->Position() - bytes);
      if (hit - runStart >= wordStart && hit - runStart < wordEnd) {
        *start = runStart + wordStart;
        *end = runStart + wordEnd;
        rc = 0;
        break;
      }
      wordStart = wordEnd;
    }
  }
  std::free(bytes);
  return rc;
}

int32_t QVTPage::FindRunAtOffset(uint32_t offset) const {
  const int32_t n = static_cast<int32_t>(chars_.size()) - 1;
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t at = chars_[static_cast<size_t>(i)].offset;
    if (at == offset) return i;
    if (at > offset) return i > 0 ? i - 1 : -1;
  }
  return n - 1;
}

void QVTPage::ExpandRangeToWords(uint32_t* start, uint32_t* end) {
  if (start == nullptr || end == nullptr || *start >= *end) return;
  const uint32_t s = *start, e = *end;
  int32_t a = 0, b = 0;
  const int32_t i = FindRunAtOffset(s);
  if (i >= 0) {
    RunAround(i, &a, &b);
    const uint32_t rs = chars_[static_cast<size_t>(a)].offset, re = chars_[static_cast<size_t>(b)].offset;
    if (KindOf(chars_[static_cast<size_t>(i)].item.code) == kRunChar) {
      uint32_t ws = 0, we = 0;
      if (ExpandToWord(s, rs, re, &ws, &we) == 0 && ws < s) *start = ws;
    } else {
      *start = rs;
    }
  }
  const int32_t j = FindRunAtOffset(e - 1);
  if (j >= 0) {
    RunAround(j, &a, &b);
    const uint32_t rs = chars_[static_cast<size_t>(a)].offset, re = chars_[static_cast<size_t>(b)].offset;
    if (KindOf(chars_[static_cast<size_t>(j)].item.code) == kRunChar) {
      uint32_t ws = 0, we = 0;
      if (ExpandToWord(e - 1, rs, re, &ws, &we) == 0) *end = we;
    } else {
      *end = re;
    }
  }
}

int32_t QVTPage::Select(const QV_POS& p, const QV_POS& q, int32_t type, uint32_t* start,
                        uint32_t* end) const {
  const double top = std::min(p.y, q.y), bottom = std::max(p.y, q.y);
  const int32_t n = static_cast<int32_t>(chars_.size()) - 1;
  QV_POS from{}, to{};
  bool ordered = false, started = false, endLine = false;
  double endCentre = 0, startTop = 0;
  int32_t first = -1, last = -1;
  for (int32_t i = 0; i < n; ++i) {
    const LG_SIMPLE_CHAR& c = chars_[static_cast<size_t>(i)].item;
    if (ZeroWidth(c)) continue;
    const QV_BOX b = BoxOf(c);
    if (b.y1 < top) continue;
    if (!ordered) {
      const bool oneBand = bottom <= b.y1;
      const bool pFirst = oneBand ? p.x <= q.x : p.y <= q.y;
      from = pFirst ? p : q;
      to = pFirst ? q : p;
      ordered = true;
    }
    const double centreX = (b.x0 + b.x1) / 2;
    if (!started) {
      const bool below = b.y0 > from.y;
      const bool onLine = b.y0 <= from.y && from.y <= b.y1;
      if (!(below || (onLine && from.x <= (type == 1 ? centreX : b.x1)))) continue;
      started = true;
      first = i;
      startTop = b.y0;
    }
    if (!endLine && b.y1 >= to.y) {
      endLine = true;
      endCentre = (b.y0 + b.y1) / 2;
    }
    if (endLine) {
      if (b.y0 > std::max(endCentre, startTop)) break;
      if (b.y1 >= endCentre && to.x < (type == 1 ? centreX : b.x0)) break;
    }
    last = i;
  }
  if (first < 0 || last < first) return 1;
  *start = chars_[static_cast<size_t>(first)].offset;
  *end = chars_[static_cast<size_t>(last) + 1].offset;
  return 0;
}

int32_t QVTPage::GetRangeBetweenPoints(const QV_POS* a, const QV_POS* b, uint32_t* start,
                                       uint32_t* end) {
  return GetRangeBetweenPointsEx(a, b, 1, start, end);
}

int32_t QVTPage::GetRangeBetweenPointsEx(const QV_POS* a, const QV_POS* b, int32_t mode,
                                         uint32_t* start, uint32_t* end) {
  if (a == nullptr || b == nullptr || start == nullptr || end == nullptr) return 5;
  const int32_t rc = Select(ToLayout(*a), ToLayout(*b), mode == 1 ? 1 : 2, start, end);
  if (rc == 0 && mode == 3) ExpandRangeToWords(start, end);
  return rc;
}

IQVTTextIterator* QVTPage::CreateTextIterator() { return new QVTTextIterator(this, &chars_); }

void QVTPage::DestroyTextIterator(IQVTTextIterator* iterator) { delete iterator; }
