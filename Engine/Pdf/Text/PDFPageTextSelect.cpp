// Selections and hit tests over a page's text lines.
#include <algorithm>
#include <cmath>

#include "Engine/Kernel/Lang/Header/CharClass.h"
#include "Engine/Kernel/Lang/Header/WordSegment.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"
#include "Engine/Pdf/Header/PDFPageText.h"
#include "Engine/Pdf/Header/PdfEngineGlobals.h"

namespace {

bool Near(double a, double b) { return std::fabs(a - b) < 0.0001; }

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

void SetPositions(const PDFTextLine* line, int32_t first, int32_t last, PDFSelectedText* piece) {
  const PDFTextPos& s = line->positions[first];
  piece->start[0] = static_cast<uint32_t>(s.position);
  piece->start[1] = static_cast<uint32_t>(s.position >> 32);
  piece->start[2] = static_cast<uint32_t>(s.index);
  if (last + 1 < line->Count()) {
    const PDFTextPos& e = line->positions[last + 1];
    piece->end[0] = static_cast<uint32_t>(e.position);
    piece->end[1] = static_cast<uint32_t>(e.position >> 32);
    piece->end[2] = static_cast<uint32_t>(e.index);
  } else {
    const PDFTextPos& e = line->positions[last];
    piece->end[0] = static_cast<uint32_t>(e.position);
    piece->end[1] = static_cast<uint32_t>(e.position >> 32) + 1;
    piece->end[2] = 0;
  }
  piece->text.clear();
  for (int32_t i = first; i <= last; ++i) AppendUtf16(line->chars[i], &piece->text);
}

bool IsBreak(int32_t c) {
  if (c == '\t' || c == '\n' || c == 0x0b || c == 0x0c || c == '\r' || c == ' ') return true;
  if (c >= 0xa0 && c <= 0xbf) return true;
  if (c > 0xffff || c < 0) return false;
  return IsAsciiSymbol(static_cast<wchar_t>(c)) || IsCJKSymbol(static_cast<wchar_t>(c));
}

bool IsLetterLike(int32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= 0xc0 && c <= 0x24f) ||
         (c >= 0x400 && c <= 0x481) || (c >= 0x48a && c <= 0x527) || (c >= 0xfb00 && c <= 0xfb06);
}

bool IsWordUnit(int32_t c) { return IsLetterLike(c) || (c >= '0' && c <= '9') || c == '_'; }

}  // namespace

double PDFTextLine::StartEdge() const {
  if (Near(direction, 0.5)) return right;
  if (Near(direction, 0.25)) return bottom;
  if (Near(direction, 0.75)) return top;
  return left;
}

int32_t PDFTextLine::HitCharAlong(double t) const {
  const bool vertical = IsVertical();
  if (vertical ? !(t > bottom && t < top) : !(t > left && t < right)) return -1;
  const bool forward = Near(direction, 0) || Near(direction, 0.25);
  for (int32_t i = 0; i < Count(); ++i) {
    if (forward ? t < boundaries[i] : boundaries[i] < t) return i;
  }
  return -1;
}

int32_t PDFTextLine::HitChar(double x, double y) const {
  if (!(x > left && x < right && y > bottom && y < top)) return -1;
  return HitCharAlong(IsVertical() ? y : x);
}

void PDFTextLine::RangeInRect(double x0, double y0, double x1, double y1, int32_t* first,
                              int32_t* last) const {
  const int32_t n = Count();
  int32_t f = HitChar(x0, y0);
  if (f < 0) {
    if (Near(direction, 0.25)) {
      f = (x0 < left && bottom < y0 && y0 < top) ? HitCharAlong(y0) : n - 1;
    } else if (Near(direction, 0.75)) {
      f = (x0 < right && y0 > bottom) ? (y0 < top ? HitCharAlong(y0) : 0) : 0;
    } else if (Near(direction, 0.5)) {
      f = (y0 < bottom && x0 > left) ? (x0 < right ? HitCharAlong(x0) : 0) : 0;
    } else {
      f = (y0 > top && x0 > left) ? (x0 < right ? HitCharAlong(x0) : 0) : 0;
    }
  }
  int32_t l = HitChar(x1, y1);
  if (l < 0) {
    if (Near(direction, 0.25)) {
      l = (x1 > right && bottom < y1 && y1 < top) ? HitCharAlong(y1) : 0;
    } else if (Near(direction, 0.75)) {
      l = (x1 > left && bottom < y1 && y1 < top) ? HitCharAlong(y1) : n - 1;
    } else if (Near(direction, 0.5)) {
      l = (y1 > top && left < x1 && x1 < right) ? HitCharAlong(x1) : n - 1;
    } else {
      l = (y1 < bottom && left < x1 && x1 < right) ? HitCharAlong(x1) : n - 1;
    }
  }
  *first = f;
  *last = l;
}

PDFSelTextArray* PDFPageText::SelectInRect(double x1, double y1, double x2, double y2) {
  delete selection_;
  selection_ = nullptr;
  const double x0 = std::min(x1, x2), xr = std::max(x1, x2);
  const double top = std::max(y1, y2), bottom = std::min(y1, y2);
  auto* result = new PDFSelTextArray;
  for (const PDFTextLine* l = firstInReading_; l != nullptr; l = l->nextInReading) {
    if (l->chars.empty() || l->right < x0 || l->left > xr || l->top < bottom || l->bottom > top) {
      continue;
    }
    int32_t first = -1, last = -1;
    l->RangeInRect(x0, top, xr, bottom, &first, &last);
    if (first > last) std::swap(first, last);
    if (first < 0 || last < 0 || last >= l->Count()) continue;
    PDFSelectedText piece;
    piece.direction = l->direction;
    if (l->IsVertical()) {
      piece.x0 = l->left;
      piece.x1 = l->right;
      piece.top = l->CharStart(first);
      piece.bottom = l->boundaries[last];
    } else {
      piece.top = l->top;
      piece.bottom = l->bottom;
      if (l->leftward) {
        piece.x0 = first > 0 ? l->boundaries[first - 1] : std::min(l->left, l->boundaries[0]);
        piece.x1 = last + 1 < l->Count() ? l->boundaries[last + 1] : l->right;
      } else {
        piece.x0 = l->CharStart(first);
        piece.x1 = l->boundaries[last];
      }
    }
    SetPositions(l, first, last, &piece);
    result->push_back(std::move(piece));
  }
  if (result->empty()) {
    delete result;
    return nullptr;
  }
  selection_ = result;
  return selection_;
}

PDFSelTextArray* PDFPageText::BuildSelection(PDFTextLine* startLine, int32_t startIndex,
                                             PDFTextLine* endLine, int32_t endIndex) {
  delete selection_;
  selection_ = new PDFSelTextArray;
  if (startLine == nullptr || endLine == nullptr) return selection_;
  const bool reversedInLine =
      startLine == endLine && endIndex != -1 && startIndex != -1 && endIndex < startIndex;
  if (!reversedInLine && startLine != endLine) {
    // Order the ends by creation order.
    for (PDFTextLine* l = firstLine_; l != nullptr; l = l->nextLine) {
      if (l == startLine) break;
      if (l == endLine) {
        std::swap(startLine, endLine);
        std::swap(startIndex, endIndex);
        break;
      }
    }
  }
  if (reversedInLine) std::swap(startIndex, endIndex);
  for (PDFTextLine* l = startLine; l != nullptr; l = l->nextLine) {
    const int32_t n = l->Count();
    int32_t first = l == startLine && startIndex >= 0 ? startIndex : 0;
    int32_t last = l == endLine && endIndex >= 0 ? endIndex : n - 1;
    first = std::clamp(first, 0, std::max(0, n - 1));
    last = std::clamp(last, 0, std::max(0, n - 1));
    if (n > 0 && first <= last) {
      PDFSelectedText piece;
      piece.direction = l->direction;
      const double a = l->CharStart(first);
      const double b = l->boundaries[last];
      if (l->IsVertical()) {
        piece.x0 = l->left;
        piece.x1 = l->right;
        piece.top = std::max(a, b);
        piece.bottom = std::min(a, b);
      } else {
        piece.x0 = std::min(a, b);
        piece.x1 = std::max(a, b);
        piece.top = l->top;
        piece.bottom = l->bottom;
      }
      SetPositions(l, first, last, &piece);
      selection_->push_back(std::move(piece));
    }
    if (l == endLine) break;
  }
  return selection_;
}

void PDFPageText::SegmentWord(const PDFTextLine* line, int32_t hit, int32_t* first, int32_t* last) {
  if (hit < *first || hit > *last) return;
  std::wstring run;
  for (int32_t i = *first; i <= *last; ++i) {
    const int32_t c = line->chars[i];
    // One cell per character, so that word ends count characters.
    run.push_back(static_cast<wchar_t>(c <= 0 || c > 0x10ffff ? 0xfffd : c));
  }
  std::vector<uint32_t> ends;
  bool found = false;
  {
    std::lock_guard<std::mutex> lock(PdfWordSegmentMutex());
    found = SegmentWords(UnicodeString(run.c_str()), ends, PdfWordSegmenter());
  }
  if (!found) return;
  const uint32_t offset = static_cast<uint32_t>(hit - *first);
  uint32_t previous = 0;
  for (uint32_t end : ends) {
    if (end > offset) {
      if (end > run.size()) return;
      *last = *first + static_cast<int32_t>(end) - 1;
      *first += static_cast<int32_t>(previous);
      return;
    }
    previous = end;
  }
}

void PDFPageText::WordAt(const PDFTextLine* line, int32_t index, int32_t kind, int32_t* first,
                         int32_t* last) {
  const int32_t n = line->Count();
  *first = 0;
  *last = n - 1;
  if (index < 0 || index >= n) return;
  const auto& c = line->chars;
  if (IsBreak(c[index])) {
    int32_t back = index - 1, fwd = index + 1;
    while (back >= 0 && IsBreak(c[back])) --back;
    while (fwd < n && IsBreak(c[fwd])) ++fwd;
    if (back >= 0 && (fwd >= n || index - back < fwd - index)) {
      index = back;
    } else if (fwd < n) {
      index = fwd;
    }
  }
  auto inRun = IsWordUnit(c[index]) ? +[](int32_t ch) { return IsWordUnit(ch); }
                                    : +[](int32_t ch) { return !IsBreak(ch) && !IsLetterLike(ch); };
  if (!inRun(c[index])) {
    *first = *last = index;
    return;
  }
  int32_t f = index, l = index;
  while (f > 0 && inRun(c[f - 1])) --f;
  while (l + 1 < n && inRun(c[l + 1])) ++l;
  *first = f;
  *last = l;
  if (kind == 2 && !IsWordUnit(c[index])) SegmentWord(line, index, first, last);
}

PDFSelTextArray* PDFPageText::HitTest(int32_t kind, double x, double y) {
  for (PDFTextLine* l = firstLine_; l != nullptr; l = l->nextLine) {
    const int32_t hit = l->HitChar(x, y);
    if (hit < 0) continue;
    int32_t first = 0, last = 0;
    WordAt(l, hit, kind, &first, &last);
    return BuildSelection(l, first, l, last);
  }
  delete selection_;
  selection_ = nullptr;
  return nullptr;
}

int32_t PDFTextLine::HitCaret(double x, double y, bool flagX, bool flagY) const {
  if (!(x > left && x < right && y > bottom && y < top)) return -1;
  const int32_t n = Count();
  if (n == 0) return -1;
  const bool forward = Near(direction, 0) || Near(direction, 0.25);
  const double t = IsVertical() ? y : x;
  // After-mode puts the caret after the character whose middle was passed.
  bool after;
  if (Near(direction, 0.5)) {
    after = !flagX;
  } else if (Near(direction, 0.25)) {
    after = !flagY;
  } else if (Near(direction, 0.75)) {
    after = flagY;
  } else {
    after = flagX;
  }
  auto mid = [&](int32_t i) { return (CharStart(i) + boundaries[i]) / 2; };
  auto beyond = [&](double m) { return forward ? m > t : m < t; };
  if (!after) {
    for (int32_t i = 0; i < n; ++i)
      if (beyond(mid(i))) return i;
    return -1;
  }
  for (int32_t i = 1; i < n; ++i)
    if (beyond(mid(i))) return i - 1;
  const double m = mid(n - 1), b = boundaries[n - 1];
  return (forward ? (m < t && t < b) : (b < t && t < m)) ? n - 1 : -1;
}

bool PDFTextLine::IsBeyondEnd(double x, double y, bool past) const {
  if (Near(direction, 0.5)) return y > bottom && y < top && (past ? x < left : x > right);
  if (Near(direction, 0.25)) return x > left && x < right && (past ? y > top : y < bottom);
  if (Near(direction, 0.75)) return x > left && x < right && (past ? y < bottom : y > top);
  return y > bottom && y < top && (past ? x > right : x < left);
}

bool PDFTextLine::IsBeside(double x, double y, bool flag) const {
  if (Near(direction, 0.5)) return x > left && x < right && (flag ? y > top : y < bottom);
  if (Near(direction, 0.25)) return y > bottom && y < top && (flag ? x > right : x < left);
  if (Near(direction, 0.75)) return y > bottom && y < top && (flag ? x > left : x < right);
  return x > left && x < right && (flag ? y < bottom : y > top);
}

namespace {

void SelectionFlags(double x1, double y1, double x2, double y2, bool* flagX, bool* flagY) {
  *flagX = Near(x1, x2) ? y1 <= y2 : x1 > x2;
  *flagY = Near(y1, y2) ? x1 > x2 : y1 <= y2;
}

// (1, 1) -> (1, 0) -> (0, 0) -> (0, 1) -> (1, 1)
void RotateFlags(bool* x, bool* y) {
  const bool ox = *x, oy = *y;
  if (ox && oy) {
    *y = false;
  } else if (ox) {
    *x = false;
  } else if (!oy) {
    *y = true;
  } else {
    *x = true;
  }
}

// How far a point lies past an edge of the line (0 on it).
double EdgeDistance(const PDFTextLine* l, double x, double y, bool past) {
  if (Near(l->direction, 0.5)) return past ? l->left - x : x - l->right;
  if (Near(l->direction, 0.25)) return past ? y - l->top : l->bottom - y;
  if (Near(l->direction, 0.75)) return past ? l->bottom - y : y - l->top;
  return past ? x - l->right : l->left - x;
}

double SideDistance(const PDFTextLine* l, double x, double y, bool flag) {
  if (Near(l->direction, 0.5)) return flag ? y - l->top : l->bottom - y;
  if (Near(l->direction, 0.25)) return flag ? x - l->right : l->left - x;
  if (Near(l->direction, 0.75)) return flag ? x - l->left : l->right - x;
  return flag ? l->bottom - y : y - l->top;
}

// The Manhattan distance to the corner chosen by the flags, or a negative
// value when the point is not in that quadrant.
double CornerDistance(const PDFTextLine* l, double x, double y, bool flagX, bool flagY) {
  const bool right = flagX ? x > l->right : x < l->left;
  const bool below = flagY ? y < l->bottom : y > l->top;
  if (!right || !below) return -1;
  const double cx = flagX ? l->right : l->left;
  const double cy = flagY ? l->bottom : l->top;
  return std::fabs(x - cx) + std::fabs(y - cy);
}

// A line of the two that comes first in creation order.
bool ComesFirst(const PDFTextLine* first, const PDFTextLine* a, const PDFTextLine* b) {
  for (const PDFTextLine* l = first; l != nullptr; l = l->nextLine) {
    if (l == a) return true;
    if (l == b) return false;
  }
  return true;
}

}  // namespace

PDFTextLine* PDFPageText::FindNearLine(double x, double y, bool* flagX, bool* flagY, int32_t* index,
                                       double* nearest, PDFTextLine** nearestLine) const {
  for (PDFTextLine* l = firstLine_; l != nullptr; l = l->nextLine) {
    const int32_t n = l->Count();
    if (n == 0) continue;
    const bool vertical = l->IsVertical();
    if (vertical) {
      RotateFlags(flagX, flagY);
      if (Near(l->direction, 0.75)) {
        *flagX = !*flagX;
        *flagY = !*flagY;
      }
    }
    const double length = vertical ? l->top - l->bottom : l->right - l->left;
    const double cross = vertical ? l->right - l->left : l->top - l->bottom;
    if (l->IsBeyondEnd(x, y, *flagX) && EdgeDistance(l, x, y, *flagX) < length / n) {
      *index = -1;
      return l;
    }
    if (l->IsBeside(x, y, *flagY)) {
      const double d = SideDistance(l, x, y, *flagY);
      if (d < cross / 2) {
        *index = l->HitCharAlong(vertical ? y : x);
        return l;
      }
      if (nearest != nullptr && d < *nearest) {
        *nearest = d;
        *nearestLine = l;
      }
    }
    const double corner = CornerDistance(l, x, y, *flagX, *flagY);
    if (corner >= 0) {
      if (corner < cross) {
        *index = -1;
        return l;
      }
      if (nearest != nullptr && corner < *nearest) {
        *nearest = corner;
        *nearestLine = l;
      }
    }
  }
  return nullptr;
}

PDFSelTextArray* PDFPageText::Select(int32_t mode, int32_t snap, double x1, double y1, double x2,
                                     double y2) {
  if (mode != 1) return SelectInRect(x1, y1, x2, y2);
  bool flagX = false, flagY = false;
  SelectionFlags(x1, y1, x2, y2, &flagX, &flagY);
  auto hit = [&](double x, double y, bool fx, bool fy, int32_t* index) -> PDFTextLine* {
    for (PDFTextLine* l = firstLine_; l != nullptr; l = l->nextLine) {
      const int32_t i = snap == 1 ? l->HitCaret(x, y, fx, fy) : l->HitChar(x, y);
      if (i >= 0) {
        *index = i;
        return l;
      }
    }
    return nullptr;
  };
  int32_t startIndex = -1;
  PDFTextLine* start = hit(x1, y1, flagX, flagY, &startIndex);
  if (start == nullptr) {
    bool fx = flagX, fy = flagY;
    start = FindNearLine(x1, y1, &fx, &fy, &startIndex, nullptr, nullptr);
    if (start == nullptr) {
      start = fy ? lastLine_ : firstLine_;
      startIndex = -1;
    }
  }
  int32_t endIndex = -1;
  PDFTextLine* end = hit(x2, y2, !flagX, !flagY, &endIndex);
  if (end == nullptr) {
    bool fx = !flagX, fy = !flagY;
    double nearest = 100000;
    PDFTextLine* nearestLine = nullptr;
    end = FindNearLine(x2, y2, &fx, &fy, &endIndex, &nearest, &nearestLine);
    if (end == nullptr && nearestLine != nullptr) {
      end = nearestLine;
      endIndex = end->HitChar(x2, y2);
    }
  }
  if (start == nullptr || end == nullptr) {
    delete selection_;
    selection_ = nullptr;
    return nullptr;
  }
  if (snap == 3) {
    const bool startFirst = start == end ? (startIndex <= endIndex || endIndex < 0)
                                         : ComesFirst(firstLine_, start, end);
    int32_t f = 0, l = 0;
    if (startIndex >= 0) {
      WordAt(start, startIndex, 2, &f, &l);
      startIndex = startFirst ? f : l;
    }
    if (endIndex >= 0) {
      WordAt(end, endIndex, 2, &f, &l);
      endIndex = startFirst ? l : f;
    }
  }
  BuildSelection(start, startIndex, end, endIndex);
  if (selection_->empty()) {
    delete selection_;
    selection_ = nullptr;
  }
  return selection_;
}

int32_t PDFPageText::IsTextNear(double x1, double y1, double x2, double y2) const {
  for (const PDFTextLine* l = firstLine_; l != nullptr; l = l->nextLine)
    if (l->HitChar(x1, y1) >= 0) return 1;
  bool flagX = false, flagY = false;
  SelectionFlags(x1, y1, x2, y2, &flagX, &flagY);
  int32_t index = -1;
  return FindNearLine(x1, y1, &flagX, &flagY, &index, nullptr, nullptr) != nullptr ? 1 : 0;
}

namespace {

// Position order: page, counter, index; a page of 0 matches any page.
int32_t ComparePosition(const PDFTextPos& p, const uint32_t want[3]) {
  const uint32_t page = static_cast<uint32_t>(p.position);
  const uint32_t counter = static_cast<uint32_t>(p.position >> 32);
  const uint32_t index = static_cast<uint32_t>(p.index);
  if (want[0] != 0 && page != want[0]) return page < want[0] ? -1 : 1;
  if (counter != want[1]) return counter < want[1] ? -1 : 1;
  if (index != want[2]) return index < want[2] ? -1 : 1;
  return 0;
}

// The centre of the small box at the end of character i.
void CharPoint(const PDFTextLine* l, int32_t i, double* x, double* y) {
  if (l->IsVertical()) {
    *x = (l->left + l->right) / 2;
    *y = l->boundaries[i] + (Near(l->direction, 0.75) ? 1 : -1);
  } else {
    *x = l->boundaries[i] + (Near(l->direction, 0.5) ? 1 : -1);
    *y = (l->top + l->bottom) / 2;
  }
}

}  // namespace

PDFSelTextArray* PDFPageText::SelectBetween(const uint32_t start[3], const uint32_t end[3],
                                            int32_t mode) {
  const PDFTextLine* startLine = nullptr;
  int32_t startChar = -1;
  for (const PDFTextLine* l = firstLine_; l != nullptr && startLine == nullptr; l = l->nextLine) {
    for (int32_t i = 0; i < l->Count(); ++i) {
      if (ComparePosition(l->positions[i], start) == 0) {
        startLine = l;
        startChar = i;
        break;
      }
    }
  }
  if (startLine == nullptr) {
    delete selection_;
    selection_ = nullptr;
    return nullptr;
  }
  const PDFTextLine* endLine = nullptr;
  int32_t endChar = -1;
  const PDFTextLine* prevLine = nullptr;
  int32_t prevChar = -1;
  bool found = false;
  for (const PDFTextLine* l = firstLine_; l != nullptr && !found; l = l->nextLine) {
    for (int32_t i = 0; i < l->Count(); ++i) {
      if (ComparePosition(l->positions[i], end) >= 0) {
        found = true;
        break;
      }
      prevLine = l;
      prevChar = i;
    }
  }
  if (prevLine != nullptr) {
    endLine = prevLine;
    endChar = prevChar;
  } else {
    for (const PDFTextLine* l = firstLine_; l != nullptr && endLine == nullptr; l = l->nextLine)
      if (l->Count() > 0) endLine = l, endChar = 0;
  }
  if (endLine == nullptr) {
    delete selection_;
    selection_ = nullptr;
    return nullptr;
  }
  double sx = 0, sy = 0, ex = 0, ey = 0;
  CharPoint(startLine, startChar, &sx, &sy);
  CharPoint(endLine, endChar, &ex, &ey);
  return Select(mode, 2, sx, sy, ex, ey);
}
