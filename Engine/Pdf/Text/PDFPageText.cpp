#include "Engine/Pdf/Header/PDFPageText.h"

#include <algorithm>
#include <cmath>

#include "Engine/Pdf/Header/SLMatrix.h"

namespace {

constexpr double kDirEps = 0.0001;

bool SameDirection(double a, double b) { return std::fabs(a - b) < kDirEps; }

bool Vertical(double direction) {
  return SameDirection(direction, 0.25) || SameDirection(direction, 0.75);
}

uint32_t PageOf(const PDFTextPos& p) { return static_cast<uint32_t>(p.position & 0xffffffffu); }
uint32_t CounterOf(const PDFTextPos& p) { return static_cast<uint32_t>(p.position >> 32); }

// One code point as UTF-16 units; out of range values become U+FFFD.
void AppendUtf16(int32_t c, std::wstring* out) {
  if (c < 0 || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) c = 0xfffd;
  if (c >= 0x10000) {
    c -= 0x10000;
    out->push_back(static_cast<wchar_t>(0xd800 + (c >> 10)));
    out->push_back(static_cast<wchar_t>(0xdc00 + (c & 0x3ff)));
  } else {
    out->push_back(static_cast<wchar_t>(c));
  }
}

void AppendLine(const PDFTextLine* line, int32_t from, int32_t to, std::wstring* out) {
  for (int32_t i = from; i < to; ++i) AppendUtf16(line->chars[i], out);
}

// Does L come before X (its bounds) in reading order?
bool Precedes(const PDFTextLine* l, double xLeft, double xRight, double xBottom, double xTop) {
  const double w = l->right - l->left;
  const double h = l->top - l->bottom;
  if (SameDirection(l->direction, 0.25)) {
    const double m = l->left + 0.5 * w;
    const double q = l->left + 0.2 * w;
    return m > xRight || (q > xLeft && l->top < xBottom);
  }
  if (SameDirection(l->direction, 0.75)) {
    const double m = l->left + 0.5 * w;
    const double q = l->left + 0.8 * w;
    return m < xLeft || (q < xRight && l->bottom > xTop);
  }
  const double m = l->bottom + 0.5 * h;
  const double q = l->bottom + 0.2 * h;
  return m > xTop || (q > xBottom && l->right < xLeft);
}

bool Precedes(const PDFTextLine* l, const PDFTextLine* x) {
  return Precedes(l, x->left, x->right, x->bottom, x->top);
}

bool IsAsciiAlnum(int32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

int32_t FoldAscii(int32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

}  // namespace

bool PDFTextLine::IsVertical() const { return Vertical(direction); }

PDFTextLine* PDFTextLine::Copy() const {
  auto* copy = new PDFTextLine(*this);
  copy->nextInReading = copy->nextLine = copy->previousLine = nullptr;
  return copy;
}

void PDFTextLine::FreeArrays() {
  chars.clear();
  chars.shrink_to_fit();
  positions.clear();
  positions.shrink_to_fit();
  boundaries.clear();
  boundaries.shrink_to_fit();
}

void PDFTextLine::PushChar(int32_t c, const PDFTextPos& pos, double boundary) {
  // Grown together and geometrically: merged lines take thousands of
  // characters one at a time.
  if (chars.size() == chars.capacity()) {
    const size_t grown = std::max<size_t>(16, chars.size() * 2);
    chars.reserve(grown);
    positions.reserve(grown);
    boundaries.reserve(grown);
  }
  chars.push_back(c);
  positions.push_back(pos);
  boundaries.push_back(boundary);
}

void PDFTextLine::AddChar(int32_t c, uint64_t position, int32_t index, double x, double y,
                          double dx, double dy, int32_t rotation) {
  const int32_t count = Count();
  double boundary;
  if (dy > 0.001) {
    if (count >= 1 && bottom > y) {
      if (count == 1 && SameDirection(direction, 0.25)) boundaries[0] = bottom;
      boundary = y;
      bottom = y;
      direction = 0.75;
    } else {
      boundary = y + dy;
      top = y + dy;
      direction = 0.25;
    }
  } else if (dy < -0.001) {
    if (count >= 1 && top < y) {
      if (count == 1 && SameDirection(direction, 0.75)) boundaries[0] = top;
      boundary = y;
      top = y;
      direction = 0.25;
    } else {
      const double e = rotation == 90 ? y + dy : y - 0.15 * height;
      boundary = e;
      bottom = e;
      direction = 0.75;
    }
  } else if (dx < -0.001) {
    leftward = true;
    boundary = x;
    left = x;
    direction = 0.5;
  } else {
    leftward = false;
    boundary = x + dx;
    right = x + dx;
  }
  PushChar(c, PDFTextPos{position, index}, boundary);
}

PDFPageText::~PDFPageText() { Clear(); }

void PDFPageText::Clear() {
  delete currentLine_;
  currentLine_ = nullptr;
  delete selection_;
  selection_ = nullptr;
  for (PDFTextLine* line = firstInReading_; line != nullptr;) {
    PDFTextLine* next = line->nextInReading;
    delete line;
    line = next;
  }
  for (PDFTextLine* line = firstLine_; line != nullptr;) {
    PDFTextLine* next = line->nextLine;
    delete line;
    line = next;
  }
  firstInReading_ = firstLine_ = lastLine_ = anchor_ = anchorNext_ = nullptr;
  reading_.clear();
  anchorIndex_ = -1;
  readingIndexValid_ = true;
  std::fill(firstPosition_, firstPosition_ + 3, 0u);
  std::fill(lastPosition_, lastPosition_ + 3, 0u);
  lines_ = 0;
  charsAdded_ = 0;
}

int32_t PDFPageText::LineCount() const {
  int32_t n = 0;
  for (PDFTextLine* l = firstLine_; l != nullptr; l = l->nextLine) ++n;
  return n;
}

int32_t PDFPageText::LineCountInReading() const {
  int32_t n = 0;
  for (PDFTextLine* l = firstInReading_; l != nullptr; l = l->nextInReading) ++n;
  return n;
}

void PDFPageText::OpenLine(double height) {
  currentLine_ = new PDFTextLine;
  currentLine_->height = height;
}

void PDFPageText::BeginString(double fontHeight) {
  if (currentLine_ != nullptr) {
    ++hold_;
    return;
  }
  fontHeight_ = fontHeight;
  OpenLine(fontHeight);
}

void PDFPageText::InsertReading(PDFTextLine* line) {
  // The scan runs over a compact copy of the order's bounds: chasing the
  // lines themselves cost most of a page with many short strings.
  if (!readingIndexValid_) {
    reading_.clear();
    for (PDFTextLine* x = firstInReading_; x != nullptr; x = x->nextInReading)
      reading_.push_back({x->left, x->right, x->bottom, x->top, x});
    anchorIndex_ = -1;
    for (size_t i = 0; i < reading_.size(); ++i)
      if (reading_[i].line == anchor_) anchorIndex_ = static_cast<int32_t>(i);
    readingIndexValid_ = true;
  }
  const bool fast = anchor_ != nullptr && anchorIndex_ >= 0 && !Precedes(line, anchor_) &&
                    (anchorNext_ == nullptr || Precedes(line, anchorNext_));
  size_t at = 0;
  if (fast) {
    at = static_cast<size_t>(anchorIndex_) + 1;
  } else {
    while (at < reading_.size()) {
      const ReadingBox& x = reading_[at];
      if (Precedes(line, x.left, x.right, x.bottom, x.top)) break;
      ++at;
    }
  }
  PDFTextLine* previous = at > 0 ? reading_[at - 1].line : nullptr;
  line->nextInReading = at < reading_.size() ? reading_[at].line : nullptr;
  if (previous == nullptr) {
    firstInReading_ = line;
  } else {
    previous->nextInReading = line;
  }
  reading_.insert(reading_.begin() + static_cast<std::ptrdiff_t>(at),
                  ReadingBox{line->left, line->right, line->bottom, line->top, line});
  anchor_ = line;
  anchorIndex_ = static_cast<int32_t>(at);
  anchorNext_ = line->nextInReading;
}

void PDFPageText::CloseLine() {
  if (hold_ >= 1) {
    --hold_;
    return;
  }
  PDFTextLine* line = currentLine_;
  currentLine_ = nullptr;
  if (line == nullptr) return;
  if (line->chars.empty() || lines_ >= kMaxPageTextLines) {
    delete line;
    return;
  }
  ++lines_;
  PDFTextLine* copy = line->Copy();
  copy->previousLine = lastLine_;
  if (lastLine_ != nullptr) {
    lastLine_->nextLine = copy;
  } else {
    firstLine_ = copy;
  }
  lastLine_ = copy;
  InsertReading(line);
}

bool PDFPageText::IsOverprint(int32_t c) const {
  const PDFTextLine* cur = currentLine_;
  bool verdict = false;
  int32_t visited = 0;
  for (const PDFTextLine* l = lastLine_; l != nullptr && visited < 10;
       l = l->previousLine, ++visited) {
    if (l->chars.empty()) continue;
    if (l->right < cur->left || l->left > cur->right || l->top < cur->bottom ||
        l->bottom > cur->top) {
      continue;
    }
    const double wL = (l->right - l->left) / l->Count();
    const double wC = (cur->right - cur->left) / (cur->Count() + 1);
    for (int32_t i = 0; i < l->Count(); ++i) {
      if (l->chars[i] != c) continue;
      const double a = l->left + i * wL;
      const double b = cur->left + cur->Count() * wC;
      bool vertical;
      if (cur->top >= l->bottom && cur->top <= l->top) {
        vertical = (cur->top - l->bottom) >= 3 * (l->top - cur->top);
      } else {
        vertical = cur->bottom <= l->top && l->top <= cur->top &&
                   (l->top - cur->bottom) >= 3 * (cur->top - l->top);
      }
      bool horizontal;
      if (a <= b && b <= a + wL) {
        horizontal = (a + wL - b) >= 3 * (b - a);
      } else if (b <= a && a <= b + wC) {
        horizontal = (b + wC - a) >= 3 * (a - b);
      } else {
        horizontal = false;
      }
      verdict = vertical && horizontal;
    }
  }
  return verdict;
}

void PDFPageText::AddGlyph(const SLMatrix* ctm, int32_t rotation, const int32_t* chars,
                           int32_t count, uint64_t position, int32_t index, double x, double y,
                           double ax, double ay) {
  if (currentLine_ != nullptr && !currentLine_->chars.empty()) {
    PDFTextLine* cur = currentLine_;
    const double w = cur->right - cur->left;
    const double h = cur->top - cur->bottom;
    const double p = cur->boundaries.back();
    bool brk;
    if (SameDirection(cur->direction, 0.25)) {
      if (cur->bottom >= y && p == cur->top) {
        brk = cur->bottom - (y + ay) > 0.1 * w;
      } else {
        brk = y - p - std::fabs(ay) > 0.1 * w;
      }
    } else if (SameDirection(cur->direction, 0.75)) {
      const double d =
          (cur->top <= y && p == cur->bottom) ? (y + ay) - cur->top : p - (std::fabs(ay) + y);
      brk = d > 0.1 * w;
    } else {
      brk = x - p > 0.1 * h;
    }
    if (brk) {
      const bool held = hold_ >= 1;
      CloseLine();
      if (held) {
        ++hold_;
      } else {
        OpenLine(fontHeight_);
      }
    }
  }
  if (count <= 0 || chars == nullptr || currentLine_ == nullptr) return;
  if (charsAdded_ + count > kMaxPageTextChars) return;
  double sx = ax;
  double sy = ay;
  if (ctm != nullptr) SLMatrix::TransformVector(ctm, ax, ay, &sx, &sy);
  sx /= count;
  sy /= count;
  PDFTextLine* cur = currentLine_;
  const double hh = cur->height;
  for (int32_t i = 0; i < count; ++i) {
    const double xi = x + i * sx;
    const double yi = y + i * sy;
    if (cur->chars.empty()) {
      if (sy > 0.001) {
        cur->left = xi - 0.95 * hh;
        cur->right = xi + 0.35 * hh;
        cur->bottom = yi;
        cur->top = yi + 0.95 * hh;
      } else {
        cur->left = xi;
        cur->right = xi + 0.95 * hh;
        if (sy < -0.001) {
          cur->bottom = yi;
          cur->top = yi + 0.95 * hh;
        } else if (sx < -0.001) {
          cur->bottom = yi - 0.95 * hh;
          cur->top = yi;
        } else {
          cur->bottom = yi - 0.35 * hh;
          cur->top = yi + 0.95 * hh;
        }
      }
    }
    if (IsOverprint(chars[i])) continue;
    cur->AddChar(chars[i], position, index, xi, yi, sx, sy, rotation);
    ++charsAdded_;
  }
}

void PDFPageText::MergeSpace(PDFTextLine* r, PDFTextLine* q, double gap, double extent,
                             double boundary) {
  const bool close = std::abs(r->chars.back() - q->chars.front()) <= 0x4000;
  const double threshold = 0.22 * (close ? fontHeight_ : extent);
  if (gap > threshold) {
    PDFTextPos pos = r->positions.back();
    pos.index += 1;
    r->PushChar(0x20, pos, boundary);
  }
  for (int32_t i = 0; i < q->Count(); ++i)
    r->PushChar(q->chars[i], q->positions[i], q->boundaries[i]);
}

namespace {

// Replaces r's trailing run of equal boundaries by value.
void OverwriteTrailing(PDFTextLine* r, double value) {
  const double last = r->boundaries.back();
  for (int32_t i = r->Count() - 1; i >= 0 && std::fabs(r->boundaries[i] - last) < 0.0001; --i) {
    r->boundaries[i] = value;
  }
}

}  // namespace

void PDFPageText::MergeReadingOrder() {
  // Merged lines change their bounds and leave the order.
  readingIndexValid_ = false;
  PDFTextLine* r = firstInReading_;
  while (r != nullptr && r->nextInReading != nullptr) {
    PDFTextLine* q = r->nextInReading;
    bool merged = false;
    const double minHeight = std::min(r->height, q->height);
    if (SameDirection(r->direction, q->direction) && !r->chars.empty() && !q->chars.empty() &&
        std::fabs(r->height - q->height) <= 0.5 * minHeight) {
      if (r->IsVertical()) {
        const bool up = SameDirection(r->direction, 0.25);
        const double gap = up ? q->bottom - r->top : r->bottom - q->top;
        const double wr = r->right - r->left;
        const double wq = q->right - q->left;
        const double minW = std::min(wr, wq);
        const double maxW = std::max(wr, wq);
        if (q->right > r->left && std::fabs(q->left - r->left) < 0.25 * minW &&
            maxW < 1.25 * minW && ((gap >= 0 && gap < minW) || (gap > -0.75 * minW && gap < 0))) {
          const double boundary = up ? q->bottom : q->top;
          if (gap < 0) OverwriteTrailing(r, boundary);
          MergeSpace(r, q, gap, minW, boundary);
          r->top = std::max(r->top, q->top);
          r->bottom = std::min(r->bottom, q->bottom);
          merged = true;
        }
      } else {
        const double gap = q->left - r->right;
        const double hr = r->top - r->bottom;
        const double hq = q->top - q->bottom;
        const double minH = std::min(hr, hq);
        const double maxH = std::max(hr, hq);
        if (q->top > r->bottom && std::fabs(q->bottom - r->bottom) < 0.25 * minH &&
            maxH < 1.25 * minH &&
            ((gap >= 0 && gap < minH) || (gap < 0 && r->left - q->right < 0.25 * minH))) {
          if (gap < 0) r->boundaries.back() = q->left;
          MergeSpace(r, q, gap, minH, q->left);
          r->right = std::max(r->right, q->right);
          merged = true;
        }
      }
    }
    if (!merged) {
      r = q;
      continue;
    }
    r->nextInReading = q->nextInReading;
    if (anchor_ == q) anchor_ = r;
    if (anchorNext_ == q) anchorNext_ = q->nextInReading;
    delete q;
  }
}

void PDFPageText::MergeLines() {
  PDFTextLine* r = firstLine_;
  while (r != nullptr && r->nextLine != nullptr) {
    PDFTextLine* q = r->nextLine;
    bool merged = false;
    if (SameDirection(r->direction, q->direction) && !r->chars.empty() && !q->chars.empty()) {
      if (r->IsVertical()) {
        const bool up = SameDirection(r->direction, 0.25);
        const double gap = up ? q->bottom - r->top : r->bottom - q->top;
        const double wr = r->right - r->left;
        const double wq = q->right - q->left;
        const double minW = std::min(wr, wq);
        const double maxW = std::max(wr, wq);
        const bool across = (q->right >= r->left && q->right <= r->right) ||
                            (q->left >= r->left && q->left <= r->right);
        const double centres = std::fabs((q->left + q->right) / 2 - (r->left + r->right) / 2);
        if (across && centres < 0.25 * minW && maxW < 1.25 * minW &&
            ((gap >= 0 && gap < minW) || (gap > -0.75 * minW && gap < 0))) {
          const double boundary = up ? q->bottom : q->top;
          if (gap < 0) OverwriteTrailing(r, boundary);
          MergeSpace(r, q, gap, minW, boundary);
          r->top = std::max(r->top, q->top);
          r->bottom = std::min(r->bottom, q->bottom);
          merged = true;
        }
      } else {
        const bool forward = SameDirection(r->direction, 0);
        const double gap = forward ? q->left - r->right : r->left - q->right;
        const double hr = r->top - r->bottom;
        const double hq = q->top - q->bottom;
        const double minH = std::min(hr, hq);
        const double maxH = std::max(hr, hq);
        const bool across = (q->top >= r->bottom && q->top <= r->top) ||
                            (q->bottom >= r->bottom && q->bottom <= r->top);
        const double centres = std::fabs((q->top + q->bottom) / 2 - (r->top + r->bottom) / 2);
        if (across && centres < 0.25 * minH && maxH < 1.25 * minH && (gap < 0 || gap < minH)) {
          const double boundary = forward ? q->left : q->right;
          if (gap < 0) OverwriteTrailing(r, boundary);
          MergeSpace(r, q, gap, minH, boundary);
          r->left = std::min(r->left, q->left);
          r->right = std::max(r->right, q->right);
          merged = true;
        }
      }
    }
    if (!merged) {
      r = q;
      continue;
    }
    r->nextLine = q->nextLine;
    if (q->nextLine != nullptr) q->nextLine->previousLine = r;
    if (lastLine_ == q) lastLine_ = r;
    delete q;
  }
}

int32_t PDFPageText::GetFirstPosition(uint32_t out[3]) {
  if (out == nullptr || firstLine_ == nullptr || firstLine_->chars.empty()) return 0;
  if (firstPosition_[0] == 0 && firstPosition_[1] == 0 && firstPosition_[2] == 0) {
    const PDFTextPos& p = firstLine_->positions.front();
    firstPosition_[0] = PageOf(p);
    firstPosition_[1] = CounterOf(p);
    firstPosition_[2] = static_cast<uint32_t>(p.index);
  }
  std::copy(firstPosition_, firstPosition_ + 3, out);
  return 1;
}

int32_t PDFPageText::GetLastPosition(uint32_t out[3]) {
  if (out == nullptr || firstLine_ == nullptr) return 0;
  if (lastPosition_[0] == 0 && lastPosition_[1] == 0 && lastPosition_[2] == 0) {
    uint32_t best[3] = {};
    for (PDFTextLine* l = firstLine_; l != nullptr; l = l->nextLine) {
      if (l->chars.empty()) continue;
      const PDFTextPos& p = l->positions.back();
      const uint32_t t[3] = {std::max(PageOf(p), best[0]), CounterOf(p),
                             static_cast<uint32_t>(p.index) + 1};
      if (std::lexicographical_compare(best, best + 3, t, t + 3)) std::copy(t, t + 3, best);
    }
    std::copy(best, best + 3, lastPosition_);
  }
  std::copy(lastPosition_, lastPosition_ + 3, out);
  return 1;
}

void PDFPageText::GetAllText(bool breaks, std::wstring* out) const {
  if (out == nullptr) return;
  out->clear();
  const bool verticalPage = firstLine_ != nullptr && firstLine_->IsVertical();
  for (const PDFTextLine* l = firstLine_; l != nullptr; l = l->nextLine) {
    AppendLine(l, 0, l->Count(), out);
    const PDFTextLine* n = l->nextLine;
    if (!breaks || n == nullptr) continue;
    bool feed;
    if (verticalPage) {
      feed = true;
    } else {
      const double hCur = l->top - l->bottom;
      const double hNext = n->top - n->bottom;
      const double m = std::min(hCur, hNext);
      const double big = n->height;
      if (n->top <= l->top && n->bottom <= l->bottom) {
        const double gap =
            std::fabs((l->top + l->bottom) / 2 - (n->top + n->bottom) / 2) - (hCur + hNext) / 2;
        if (gap >= m) {
          feed = true;
        } else {
          const bool L = std::fabs(n->left - l->left) < 1.5 * big;
          const bool R = std::fabs(n->right - l->right) < 1.5 * big;
          if ((L && R) || (L && n->right < l->right) || (R && n->left < l->left) ||
              (n->left < l->left && n->right <= l->right)) {
            feed = false;
          } else {
            feed = true;
          }
        }
      } else {
        const double centre = (l->top + l->bottom) / 2;
        if (n->top > centre && n->bottom < centre) {
          feed = std::fabs(n->left - l->right) >= m;
        } else {
          feed = true;
        }
      }
    }
    if (feed) out->push_back(L'\n');
  }
}

void PDFPageText::GetTextInRect(std::wstring* out, double left, double bottom, double right,
                                double top) const {
  if (out == nullptr) return;
  out->clear();
  bool anyFeed = false;
  const PDFTextLine* previous = nullptr;
  for (const PDFTextLine* l = firstInReading_; l != nullptr; l = l->nextInReading) {
    if (l->IsVertical()) {
      // A column: its characters run along y, so those whose middle lies
      // between the rectangle's bottom and top are taken, and each column
      // is a line of output.
      if (l->chars.empty() || !(l->left < right && l->right > left) ||
          !(l->bottom < top && l->top > bottom))
        continue;
      int32_t first = -1, last = -1;
      for (int32_t i = 0; i < l->Count(); ++i) {
        const double mid = (l->CharStart(i) + l->boundaries[i]) / 2;
        if (mid < bottom || mid > top) continue;
        if (first < 0) first = i;
        last = i;
      }
      if (first < 0) continue;
      if (!out->empty()) {
        out->push_back(L'\n');
        anyFeed = true;
      }
      AppendLine(l, first, last + 1, out);
      previous = l;
      continue;
    }
    const double centre = (l->top + l->bottom) / 2;
    if (centre > top) break;
    if (centre <= bottom || !(l->left < right && l->right > left) || l->chars.empty()) continue;
    int32_t first = -1;
    int32_t last = -1;
    for (int32_t i = 0; i < l->Count(); ++i) {
      const double start = i == 0 ? l->left : l->boundaries[i - 1];
      const double mid = (start + l->boundaries[i]) / 2;
      if (first < 0 && mid >= left) first = i;
      if (mid <= right) last = i;
    }
    if (first < 0) continue;
    if (last < first) last = first;
    const double firstEdge = first == 0 ? l->left : l->boundaries[first - 1];
    if (!out->empty() && previous != nullptr) {
      // A line below the previous one starts a new line of output.
      if (previous->left > firstEdge || previous->bottom >= l->top) {
        out->push_back(L'\n');
        anyFeed = true;
      } else {
        out->append(L"    ");
      }
    }
    AppendLine(l, first, last + 1, out);
    previous = l;
  }
  if (anyFeed) out->push_back(L'\n');
}

bool PDFPageText::SearchOne(const std::vector<int32_t>& pattern, bool matchCase, bool wholeWord,
                            int32_t startLine, int32_t startChar, Hit* hit) const {
  const int32_t n = static_cast<int32_t>(pattern.size());
  if (n == 0) return false;
  bool whole = wholeWord;
  for (int32_t c : pattern) {
    if (!IsAsciiAlnum(c)) whole = false;
  }
  auto equal = [matchCase](int32_t a, int32_t b) {
    return a == b || (!matchCase && FoldAscii(a) == FoldAscii(b));
  };
  int32_t lineIndex = 0;
  const PDFTextLine* line = firstLine_;
  for (; line != nullptr && lineIndex < startLine; line = line->nextLine) ++lineIndex;
  int32_t from = std::max(0, startChar);
  for (; line != nullptr; line = line->nextLine, ++lineIndex, from = 0) {
    for (int32_t s = from; s < line->Count(); ++s) {
      if (whole && s > 0 && IsAsciiAlnum(line->chars[s - 1])) continue;
      // Match from (line, s), continuing over line ends.
      const PDFTextLine* ml = line;
      int32_t mlIndex = lineIndex;
      int32_t mc = s;
      int32_t k = 0;
      while (k < n && ml != nullptr) {
        if (mc >= ml->Count()) {
          ml = ml->nextLine;
          ++mlIndex;
          mc = 0;
          continue;
        }
        if (!equal(ml->chars[mc], pattern[k])) break;
        ++k;
        ++mc;
      }
      if (k < n) continue;  // a failed match restarts after its start
      if (whole && mc < ml->Count() && IsAsciiAlnum(ml->chars[mc])) continue;
      hit->line = lineIndex;
      hit->ch = s;
      hit->endLine = mlIndex;
      hit->endChar = mc;
      return true;
    }
  }
  return false;
}

void PDFPageText::BuildHit(const Hit& hit, int32_t length, int32_t context) {
  (void)length;
  const PDFTextLine* line = firstLine_;
  for (int32_t i = 0; i < hit.line && line != nullptr; ++i) line = line->nextLine;
  if (line == nullptr) return;
  const PDFTextLine* firstLineOfHit = line;
  uint32_t start[3] = {PageOf(line->positions[hit.ch]), CounterOf(line->positions[hit.ch]),
                       static_cast<uint32_t>(line->positions[hit.ch].index)};
  // The end: the character after the hit, or the counter after the last.
  uint32_t end[3];
  {
    const PDFTextLine* el = line;
    for (int32_t i = hit.line; i < hit.endLine && el != nullptr; ++i) el = el->nextLine;
    if (el != nullptr && hit.endChar < el->Count()) {
      const PDFTextPos& p = el->positions[hit.endChar];
      end[0] = PageOf(p);
      end[1] = CounterOf(p);
      end[2] = static_cast<uint32_t>(p.index);
    } else if (el != nullptr && hit.endChar > 0) {
      const PDFTextPos& p = el->positions[hit.endChar - 1];
      end[0] = PageOf(p);
      end[1] = CounterOf(p) + 1;
      end[2] = 0;
    } else {
      std::copy(start, start + 3, end);
    }
  }
  int32_t resumeLine = hit.line;
  int32_t resumeChar = hit.ch + 1;
  if (hit.ch + 1 >= firstLineOfHit->Count()) {
    resumeLine = hit.line + 1;
    resumeChar = 0;
  }
  std::wstring joined;
  int32_t idx = hit.line;
  for (const PDFTextLine* l = line; l != nullptr && idx <= hit.endLine; l = l->nextLine, ++idx) {
    const int32_t from = idx == hit.line ? hit.ch : 0;
    const int32_t to = idx == hit.endLine ? hit.endChar : l->Count();
    if (to <= from && idx != hit.line) continue;
    PDFSelectedText piece;
    const double startEdge =
        from == 0 ? (l->IsVertical() ? (SameDirection(l->direction, 0.25) ? l->bottom : l->top)
                                     : (SameDirection(l->direction, 0.5) ? l->right : l->left))
                  : l->boundaries[from - 1];
    double farEdge = to > 0 ? l->boundaries[to - 1] : startEdge;
    if (to >= l->Count()) {
      farEdge = l->IsVertical() ? (SameDirection(l->direction, 0.25) ? l->top : l->bottom)
                                : (SameDirection(l->direction, 0.5) ? l->left : l->right);
    }
    if (l->IsVertical()) {
      piece.x0 = l->left;
      piece.x1 = l->right;
      piece.top = std::max(startEdge, farEdge);
      piece.bottom = std::min(startEdge, farEdge);
    } else {
      piece.x0 = std::min(startEdge, farEdge);
      piece.x1 = std::max(startEdge, farEdge);
      piece.top = l->top;
      piece.bottom = l->bottom;
    }
    piece.direction = l->direction;
    piece.resumeLine = resumeLine;
    piece.resumeChar = resumeChar;
    const int32_t before = std::max(0, from - std::max(0, context));
    const int32_t after = std::min(l->Count(), to + std::max(0, context));
    std::wstring snippetStartText;
    AppendLine(l, before, from, &snippetStartText);
    piece.snippetStart = static_cast<int32_t>(joined.size() + snippetStartText.size());
    AppendLine(l, before, to, &joined);
    piece.snippetEnd = static_cast<int32_t>(joined.size());
    AppendLine(l, to, after, &joined);
    std::copy(start, start + 3, piece.start);
    std::copy(end, end + 3, piece.end);
    selection_->push_back(std::move(piece));
  }
  if (!selection_->empty()) selection_->back().text = joined;
}

PDFSelTextArray* PDFPageText::FindText(const uint32_t* pattern, int32_t length, bool matchCase,
                                       bool wholeWord, bool anyWord, int32_t startLine,
                                       int32_t startChar, int32_t context) {
  if (pattern == nullptr || length <= 0) return nullptr;
  std::vector<int32_t> codes;
  codes.reserve(length);
  for (int32_t i = 0; i < length; ++i) {
    uint32_t u = pattern[i];
    if (u >= 0xd800 && u <= 0xdbff && i + 1 < length && pattern[i + 1] >= 0xdc00 &&
        pattern[i + 1] <= 0xdfff) {
      u = 0x10000 + ((u - 0xd800) << 10) + (pattern[i + 1] - 0xdc00);
      ++i;
    }
    codes.push_back(static_cast<int32_t>(u));
  }
  if (codes.empty()) return nullptr;
  delete selection_;
  selection_ = new PDFSelTextArray;
  std::vector<std::vector<int32_t>> words;
  if (anyWord) {
    std::vector<int32_t> word;
    for (int32_t c : codes) {
      if (c == ' ') {
        if (!word.empty()) words.push_back(std::move(word));
        word.clear();
      } else {
        word.push_back(c);
      }
    }
    if (!word.empty()) words.push_back(std::move(word));
  }
  if (words.size() < 2) {
    words.clear();
    words.push_back(codes);
  }
  Hit best;
  int32_t bestLength = 0;
  for (const auto& word : words) {
    Hit hit;
    if (!SearchOne(word, matchCase, wholeWord, startLine, startChar, &hit)) continue;
    if (best.line < 0 || hit.line < best.line || (hit.line == best.line && hit.ch < best.ch)) {
      best = hit;
      bestLength = static_cast<int32_t>(word.size());
    }
  }
  if (best.line >= 0) BuildHit(best, bestLength, context);
  return selection_;
}
