#include "Engine/Epub/PageElements/Header/QVEPageContent.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "Engine/Epub/Base/Header/QVEUtil.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureFrag.h"
#include "Engine/Epub/PageElements/Header/QVEGalleryEle.h"
#include "Engine/Epub/PageElements/Header/QVEImgBlockEle.h"
#include "Engine/Epub/PageElements/Header/QVETextEle.h"
#include "Engine/Kernel/Lang/Header/TextPieceList.h"

namespace {

constexpr int32_t kNothingFound = 1;
constexpr int32_t kNoFragment = 4;
constexpr int32_t kBadArgument = 5;
constexpr int32_t kNullOutput = 6;
constexpr int32_t kNoLinkAtPosition = 2602;
constexpr double kTol = kQVEPageTolerance;

bool IsImageKind(int32_t k) {
  return k == QVE_ELE_IMAGE || k == QVE_ELE_STATIC_IMAGE || k == QVE_ELE_SINGLE_IMAGE ||
         k == QVE_ELE_CROSSPAGE_IMAGE || k == QVE_ELE_MULTIFRAME;
}
bool IsAtom(const QVEPageElement* e) { return QVEPageElementTypes::IsLeafElementType(e->GetKind()); }
const QVEPageAtomElement* AsAtom(const QVEPageElement* e) {
  return IsAtom(e) ? static_cast<const QVEPageAtomElement*>(e) : nullptr;
}
QVEPageXElement* AsContainer(QVEPageElement* e) {
  return e->IsContainer() ? static_cast<QVEPageXElement*>(e) : nullptr;
}
int32_t ActiveState(const QVEPageElement* e) {
  const QVEPageAtomElement* a = AsAtom(e);
  return a ? a->GetActiveState() : 0;
}
int32_t Value(const QVEPageElement* e) {
  const QVEPageAtomElement* a = AsAtom(e);
  return a ? a->GetValue() : 0;
}
QVEPageContent* ContentOf(QVEPageElement* e) {
  QVEPageXElement* x = AsContainer(e);
  return x ? x->GetContent() : nullptr;
}
bool HasContent(QVEPageElement* e) {
  const QVEPageContent* c = ContentOf(e);
  return c && c->HasElements();
}
bool Holds(const QV_BOX& b, const QV_POS& p) {
  return p.x >= b.x0 && p.x <= b.x1 && p.y >= b.y0 && p.y <= b.y1;
}
bool IsEmptyBox(const QV_BOX& b) { return b.x0 == b.x1 && b.y0 == b.y1; }
QV_FLOWPOSITION Next(QV_FLOWPOSITION p) {
  ++p.atom;
  return p;
}
bool IsSpace(const QVEPageElement* e) {
  return (e->GetKind() == QVE_ELE_TEXT || e->GetKind() == QVE_ELE_INVISIBLE) && Value(e) == 32;
}
// Text-like for the rectangles of a mode.
bool IsRectText(const QVEPageElement* e, int32_t mode) {
  const int32_t k = e->GetKind();
  if (k == QVE_ELE_TEXT || k == QVE_ELE_INVISIBLE) return mode == 0 || mode == 1;
  if (mode != 1) return false;
  if (k == QVE_ELE_FOOTNOTE || k == QVE_ELE_FORMULA) return true;
  return (k == QVE_ELE_IMAGE || k == QVE_ELE_VIDEO) && ActiveState(e) == 2;
}
bool Meets(const QV_BOX& a, const QV_BOX& b) {
  return a.x1 >= b.x0 && a.x0 <= b.x1 && a.y1 >= b.y0 && a.y0 <= b.y1;
}

// The structure fragment's link, as the link fill reads one.
struct LinkView {
  const QVEHTMLLinkItem* item;
  int32_t GetKind() const { return item->linkType; }
  QV_FLOWPOSITION GetStart() const { return item->range.start; }
  QV_FLOWPOSITION GetEnd() const { return item->range.end; }
  UnicodeString GetTargetPath() const { return item->targetPath; }
  UnicodeString GetAnchor() const { return item->anchor; }
  UnicodeString GetMediaType() const { return item->typeText; }
  int32_t GetValue() const { return item->filePos; }
};

}  // namespace

QVEPageContent::QVEPageContent(const std::vector<QVEPageElement*>& elements,
                               const std::vector<QVEPageLineRecord>& lines,
                               const QVEHTMLStructureFrag* frag, int32_t writingMode,
                               int32_t writingModeSecond)
    : elements_(elements), lines_(lines), frag_(frag), writingMode_{writingMode, writingModeSecond} {}

// --- Geometry ---

QV_POS QVEPageContent::TurnPoint(const QV_POS& p) {
  const double c = kQVEQuarterTurnCos;
  return {p.x * c + p.y, p.y * c - p.x};
}

QV_BOX QVEPageContent::TurnBox(const QV_BOX& box) {
  const float c = static_cast<float>(kQVEQuarterTurnCos);
  return QVEUtil::TransformBoxBounds(QV_MATRIX{c, -1, 1, c, 0, 0}, box);
}

QV_BOX QVEPageContent::TurnBoxBack(const QV_BOX& box) {
  const float c = static_cast<float>(kQVEQuarterTurnCos);
  return QVEUtil::TransformBoxBounds(QV_MATRIX{c, 1, -1, c, 0, 0}, box);
}

QV_BOX QVEPageContent::PageBox(const QVEPageElement* e) {
  if (!e) return {};
  if (e->IsContainer()) return static_cast<const QVEPageXElement*>(e)->GetBoundary().box;
  if (e->GetKind() == QVE_ELE_PATH) return static_cast<const QVEPathEle*>(e)->GetBox();
  // Every other kind is an atom; a kind without one never reaches a list.
  return static_cast<const QVEPageAtomElement*>(e)->GetBox();
}

QV_BOX QVEPageContent::BoxOf(const QVEPageElement* e) const {
  const QV_BOX b = PageBox(e);
  return IsVertical() ? TurnBox(b) : b;
}

QV_BOX QVEPageContent::GetLineRecordBox(const QV_FLOWPOSITION& position) const {
  for (const QVEPageLineRecord& line : lines_) {
    if (!(position < line.begin) && position < line.end) {
      return IsVertical() ? TurnBox(line.box) : line.box;
    }
  }
  return {};
}

QV_BOX QVEPageContent::LineRecordBoxOf(size_t i) const {
  return GetLineRecordBox(elements_[i]->GetSortPosition());
}

QV_BOX QVEPageContent::GetLineExtent(size_t i, double gap, size_t* next) const {
  const size_t n = elements_.size();
  QVEPageElement* e = elements_[i];
  QV_BOX box = BoxOf(e);
  if (i + 1 >= n) {
    *next = n;
    return box;
  }
  const double f = e->IsContainer() ? box.y1 : LineRecordBoxOf(i).y1;
  double start = f + 2 * gap;
  *next = n;
  for (size_t j = i + 1; j < n; ++j) {
    QVEPageElement* o = elements_[j];
    const QV_BOX b = BoxOf(o);
    const bool lower = b.y0 >= box.y1 - kTol;
    if (o->IsContainer()) {
      if (lower && HasContent(o)) {
        start = o->GetKind() == QVE_ELE_GALLERY ? b.y0 + (b.y0 - f) : b.y0;
        *next = j;
        break;
      }
      if (b.y0 >= box.y0 && b.y0 < box.y1 && b.y1 >= box.y1) {
        start = box.y1;
        *next = j;
        break;
      }
    } else if (IsAtom(o) && lower) {
      const QV_BOX line = LineRecordBoxOf(j);
      if (!IsEmptyBox(line)) {
        start = line.y0;
        *next = j;
        break;
      }
    }
  }
  // The upper half of the gap between two lines belongs to the upper line.
  if (f < start && e->GetKind() != QVE_ELE_GALLERY) box.y1 += (start - f) / 2;
  return box;
}

// --- Rectangles ---

void QVEPageContent::HandOut(const QV_BOX& layoutBox, std::vector<QV_BOX>* out) const {
  QV_BOX r = layoutBox;
  if (!IsEmptyBox(clip_)) {
    const QV_BOX clip = IsVertical() ? TurnBox(clip_) : clip_;
    if (Meets(r, clip)) {
      r = QV_BOX(std::max(r.x0, clip.x0), std::max(r.y0, clip.y0), std::min(r.x1, clip.x1),
                 std::min(r.y1, clip.y1));
    } else {
      out->push_back(QV_BOX());
      return;
    }
  }
  out->push_back(IsVertical() ? TurnBoxBack(r) : r);
}

int32_t QVEPageContent::GetTextRects(const QV_FLOWPOSITION& begin, const QV_FLOWPOSITION& end,
                                     int32_t mode, std::vector<QV_BOX>* out) const {
  if (!(begin < end)) return kBadArgument;
  if (!out) return kNullOutput;
  CollectRects(begin, end, mode, out);
  return 0;
}

void QVEPageContent::CollectRects(const QV_FLOWPOSITION& begin, const QV_FLOWPOSITION& end,
                                  int32_t mode, std::vector<QV_BOX>* out) const {
  bool open = false;
  QV_BOX rect;
  for (size_t i = 0; i < elements_.size(); ++i) {
    QVEPageElement* e = elements_[i];
    if (!e->IsVisible()) continue;
    if (e->IsContainer()) {
      if (e->GetKind() == QVE_ELE_GALLERY) continue;
      if (const QVEPageContent* c = ContentOf(e)) c->CollectRects(begin, end, mode, out);
      continue;
    }
    if (!IsRectText(e, mode)) continue;
    const QV_FLOWPOSITION p = e->GetSortPosition();
    if (p < begin || !(p < end)) {
      if (open) break;
      continue;
    }
    const QV_BOX b = BoxOf(e);
    if (open && i > 0 && IsRectText(elements_[i - 1], mode) &&
        BoxOf(elements_[i - 1]).y1 - b.y0 > kTol) {
      rect = QV_BOX(std::min(rect.x0, b.x0), std::min(rect.y0, b.y0), std::max(rect.x1, b.x1),
                    std::max(rect.y1, b.y1));
      continue;
    }
    if (open) HandOut(rect, out);
    rect = b;
    open = true;
  }
  if (open) HandOut(rect, out);
}

int32_t QVEPageContent::GetTextLines(const QV_FLOWPOSITION& begin, const QV_FLOWPOSITION& end,
                                     int32_t type, std::vector<QV_BOX>* out) const {
  if (!(begin < end)) return kBadArgument;
  if (!out) return kNullOutput;
  CollectLines(begin, end, type, out);
  return 0;
}

void QVEPageContent::CollectLines(const QV_FLOWPOSITION& begin, const QV_FLOWPOSITION& end,
                                  int32_t type, std::vector<QV_BOX>* out) const {
  bool open = false;
  QV_BOX seg;
  double height = 0;
  for (size_t i = 0; i < elements_.size(); ++i) {
    QVEPageElement* e = elements_[i];
    if (!e->IsVisible()) continue;
    if (e->IsContainer()) {
      if (e->GetKind() == QVE_ELE_GALLERY) continue;
      if (const QVEPageContent* c = ContentOf(e)) c->CollectLines(begin, end, type, out);
      continue;
    }
    if (e->GetKind() != QVE_ELE_TEXT) {
      if (open) HandOut(seg, out);
      open = false;
      continue;
    }
    const QV_FLOWPOSITION p = e->GetSortPosition();
    if (p < begin || !(p < end)) {
      if (open) break;
      continue;
    }
    const QV_BOX b = BoxOf(e);
    double h = b.y1;
    if (type == 0) {
      h = b.y0;
    } else if (type == 1) {
      h = (b.y0 + b.y1) / 2;
    } else if (type == 2) {
      const QVEPlacement& pl = static_cast<const QVEPageAtomElement*>(e)->GetPlacement();
      h = IsVertical() ? TurnPoint({pl.x, pl.y}).y : pl.y;
    }
    if (open && i > 0 && elements_[i - 1]->GetKind() == QVE_ELE_TEXT &&
        std::fabs(h - height) <= kTol) {
      seg = QV_BOX(std::min(seg.x0, b.x0), std::min(seg.y0, h), std::max(seg.x1, b.x1),
                   std::max(seg.y1, h));
      continue;
    }
    if (open) HandOut(seg, out);
    seg = QV_BOX(b.x0, h, b.x1, h);
    height = h;
    open = true;
  }
  if (open) HandOut(seg, out);
}

// --- Lines under a point ---

QVEPageContent::Hit QVEPageContent::FindElementAtPoint(const QV_POS& p) const {
  const size_t n = elements_.size();
  if (n == 0) return {};
  size_t i = 0;
  while (i + 1 < n) {
    QVEPageElement* e = elements_[i];
    if (QVEPageXElement* x = AsContainer(e)) {
      if (x->GetOwnContent() && Holds(BoxOf(e), p)) return DescendInto(i, p);
      size_t next = 0;
      if (p.y > GetLineExtent(i, 0, &next).y1) {
        ++i;
        continue;
      }
      bool later = false;
      for (size_t j = i + 1; j < n && !later; ++j) later = Holds(BoxOf(elements_[j]), p);
      if (later) {
        ++i;
        continue;
      }
      return DescendInto(i, p);
    }
    if (IsAtom(e)) {
      size_t next = 0;
      if (GetLineExtent(i, 0, &next).y1 >= p.y) return {this, i};
      i = next;
      continue;
    }
    ++i;
  }
  // The point lies below every line: the last element decides.
  QVEPageElement* last = elements_[n - 1];
  if (last->GetKind() == QVE_ELE_GALLERY) return {this, n - 1};
  if (last->IsContainer()) {
    if (HasContent(last) && BoxOf(last).y0 <= p.y) return ContentOf(last)->FindElementAtPoint(p);
    return {};
  }
  if (IsAtom(last)) return {this, n - 1};
  return {};
}

QVEPageContent::Hit QVEPageContent::DescendInto(size_t i, const QV_POS& p) const {
  QVEPageElement* e = elements_[i];
  if (e->GetKind() == QVE_ELE_GALLERY) return {this, i};
  const size_t n = elements_.size();
  if (HasContent(e)) {
    Hit hit = ContentOf(e)->FindElementAtPoint(p);
    for (size_t j = n - 1; j > i; --j) {
      QVEPageElement* o = elements_[j];
      if (!o->IsContainer() || o->GetKind() == QVE_ELE_GALLERY || !Holds(BoxOf(o), p)) continue;
      if (!HasContent(o)) continue;
      const Hit later = ContentOf(o)->FindElementAtPoint(p);
      if (!later.Found()) continue;
      if (!hit.Found()) {
        hit = later;
        continue;
      }
      const QV_BOX first = hit.owner->LineRecordBoxOf(hit.index);
      const QV_BOX second = later.owner->LineRecordBoxOf(later.index);
      if (IsEmptyBox(first) || Holds(second, p) ||
          (Meets(first, second) && p.x >= second.x0 && p.x <= second.x1)) {
        hit = later;
      }
    }
    return hit;
  }
  // An empty container stands for the nearest text.
  const auto isText = [](QVEPageElement* o) {
    return o->GetKind() == QVE_ELE_TEXT || o->GetKind() == QVE_ELE_INVISIBLE || HasContent(o);
  };
  size_t found = n;
  for (size_t j = i + 1; j < n && found == n; ++j) {
    if (isText(elements_[j])) found = j;
  }
  for (size_t j = i; j > 0 && found == n; --j) {
    if (isText(elements_[j - 1])) found = j - 1;
  }
  if (found == n) return {};
  QVEPageElement* o = elements_[found];
  if (o->GetKind() == QVE_ELE_GALLERY) return {};
  if (o->IsContainer()) return ContentOf(o)->FindElementAtPoint(p);
  return {this, found};
}

bool QVEPageContent::IsLineText(const QVEPageElement* e) const {
  const int32_t k = e->GetKind();
  return k == QVE_ELE_TEXT || k == QVE_ELE_FOOTNOTE || IsImageKind(k) ||
         (k == QVE_ELE_VIDEO && ActiveState(e) == 2);
}

QV_FLOWPOSITION QVEPageContent::PositionBefore(size_t j) const {
  const QVEPageElement* e = elements_[j];
  const QV_FLOWPOSITION p = e->GetSortPosition();
  return e->GetKind() == QVE_ELE_INVISIBLE ? Next(p) : p;
}

QV_FLOWPOSITION QVEPageContent::PositionAfter(size_t j) const {
  if (j + 1 < elements_.size()) return PositionBefore(j + 1);
  return Next(elements_.back()->GetSortPosition());
}

int32_t QVEPageContent::PositionInLine(size_t i, const QV_POS& p, int32_t mode, bool isStart,
                                       QV_FLOWPOSITION* out) const {
  const size_t n = elements_.size();
  QVEPageElement* first = elements_[i];
  if (first->IsContainer()) {
    *out = first->GetSortPosition();
    return 0;
  }
  size_t unused = 0;
  const double d = GetLineExtent(i, 0, &unused).y1;
  if (LineRunsRightToLeft(i, d)) return PositionInMixedLine(i, d, p, mode, isStart, out);
  for (size_t j = i; j < n; ++j) {
    QVEPageElement* e = elements_[j];
    if (!IsAtom(e)) continue;
    const QV_BOX b = BoxOf(e);
    if (b.y0 < d && b.x1 >= p.x) {
      if (mode == 1) {
        *out = p.x < b.x0 + std::fabs(b.x1 - b.x0) / 2 ? PositionBefore(j) : PositionAfter(j);
      } else if (mode == 2) {
        *out = isStart || p.x < b.x0 ? PositionBefore(j) : PositionAfter(j);
      } else {
        return kNothingFound;
      }
      return 0;
    }
    if (j + 1 == n) {
      *out = PositionAfter(j);
      return 0;
    }
    if (b.x1 < p.x) {
      size_t k = j + 1;
      while (k < n && !IsLineText(elements_[k])) ++k;
      if (k == n || BoxOf(elements_[k]).y0 >= b.y1) {
        *out = PositionAfter(j);
        return 0;
      }
    }
  }
  *out = PositionAfter(n - 1);
  return 0;
}

namespace {

bool RunsRightToLeft(const QVEPageElement* e) {
  return e->GetKind() == QVE_ELE_TEXT && (static_cast<const QVETextEle*>(e)->GetLevel() & 1) != 0;
}

}  // namespace

bool QVEPageContent::LineRunsRightToLeft(size_t i, double bottom) const {
  for (size_t j = i; j < elements_.size(); ++j) {
    const QVEPageElement* e = elements_[j];
    if (!IsAtom(e)) continue;
    if (!(BoxOf(e).y0 < bottom)) break;
    if (RunsRightToLeft(e)) return true;
  }
  return false;
}

// Characters of a line with right-to-left runs stand in visual order, not
// in the order of the text: the one under the point is looked for across
// the whole line, and in a right-to-left character the side toward its
// start is the right one.
int32_t QVEPageContent::PositionInMixedLine(size_t i, double bottom, const QV_POS& p, int32_t mode,
                                            bool isStart, QV_FLOWPOSITION* out) const {
  const size_t n = elements_.size();
  size_t best = n;
  double gap = 0;
  size_t last = i;
  for (size_t j = i; j < n; ++j) {
    QVEPageElement* e = elements_[j];
    if (!IsAtom(e)) continue;
    const QV_BOX b = BoxOf(e);
    if (!(b.y0 < bottom)) break;
    last = j;
    const double away = p.x < b.x0 ? b.x0 - p.x : p.x > b.x1 ? p.x - b.x1 : 0;
    if (best == n || away < gap) {
      best = j;
      gap = away;
    }
  }
  if (best == n) {
    *out = PositionAfter(last);
    return 0;
  }
  const QV_BOX b = BoxOf(elements_[best]);
  const bool rtl = RunsRightToLeft(elements_[best]);
  if (mode == 1) {
    const bool firstHalf = rtl ? p.x > b.x0 + std::fabs(b.x1 - b.x0) / 2
                               : p.x < b.x0 + std::fabs(b.x1 - b.x0) / 2;
    *out = firstHalf ? PositionBefore(best) : PositionAfter(best);
  } else if (mode == 2) {
    const bool beforeIt = rtl ? p.x > b.x1 : p.x < b.x0;
    *out = isStart || beforeIt ? PositionBefore(best) : PositionAfter(best);
  } else {
    return kNothingFound;
  }
  return 0;
}

int32_t QVEPageContent::PositionAt(const QV_POS& p, int32_t mode, bool isStart,
                                   QV_FLOWPOSITION* out) const {
  const Hit hit = FindElementAtPoint(p);
  if (!hit.Found()) return kNothingFound;
  return hit.owner->PositionInLine(hit.index, p, mode, isStart, out);
}

void QVEPageContent::ExpandRangeToWords(QV_FLOWPOSITION* begin, QV_FLOWPOSITION* end) const {
  if (!frag_) return;
  QV_FLOWPOSITION ws, we;
  if (*begin < *end && frag_->ExpandToWord(*begin, 2, &ws, &we) == 0 && ws < *begin) *begin = ws;
  if (end->atom != 0) {
    QV_FLOWPOSITION before = *end;
    --before.atom;
    if (frag_->ExpandToWord(before, 2, &ws, &we) == 0 && *end < we) *end = we;
  }
}

int32_t QVEPageContent::GetTextRangeByPoints(const QV_POS& start, const QV_POS& end, int32_t mode,
                                             QV_FLOWPOSITION* begin,
                                             QV_FLOWPOSITION* endOut) const {
  if (mode == 0 || (start.x == end.x && start.y == end.y)) return kBadArgument;
  if (!begin || !endOut) return kNullOutput;
  QV_POS a = ToLayout(start), z = ToLayout(end);
  const int32_t pm = mode == 1 ? 1 : 2;
  QV_FLOWPOSITION b, e;
  if (PositionAt(a, pm, true, &b) != 0 || PositionAt(z, pm, false, &e) != 0) return kNothingFound;
  if (!(b < e)) {
    if (mode == 1) {
      std::swap(b, e);
    } else {
      std::swap(a, z);
      if (PositionAt(a, 2, true, &b) != 0 || PositionAt(z, 2, false, &e) != 0) {
        return kNothingFound;
      }
    }
  }
  if (mode == 3) ExpandRangeToWords(&b, &e);
  *begin = b;
  *endOut = e;
  return 0;
}

// --- Words ---

size_t QVEPageContent::FindHitElement(size_t i, const QV_POS& p) const {
  const size_t n = elements_.size();
  const auto prevText = [&](size_t j) -> size_t {
    while (j > 0) {
      if (elements_[--j]->GetKind() == QVE_ELE_TEXT) return j;
    }
    return n;
  };
  if (i + 1 == n) {
    // Below the last line: back along it from the end.
    size_t j = n - 1;
    for (;;) {
      const QV_BOX b = BoxOf(elements_[j]);
      const size_t k = prevText(j);
      const bool sameLine = k != n && BoxOf(elements_[k]).y1 - b.y0 > kTol;
      if ((p.x >= b.x0 && sameLine) || k == n) return j;
      if (j > 0 && (p.x >= b.x1 || (p.x < b.x0 && sameLine))) {
        --j;
        continue;
      }
      return j;
    }
  }
  for (size_t j = i; j < n; ++j) {
    if (j + 1 == n) return j;
    size_t unused = 0;
    const QV_BOX ext = GetLineExtent(j, 0, &unused);
    const QV_BOX b = BoxOf(elements_[j]);
    if (ext.y1 > p.y && b.x1 >= p.x) return j;
    if (b.x1 < p.x) {
      size_t k = j + 1;
      while (k < n && elements_[k]->GetKind() != QVE_ELE_TEXT) ++k;
      if (k == n || BoxOf(elements_[k]).y0 - b.y1 > -kTol) return j;
    }
  }
  return n - 1;
}

int32_t QVEPageContent::HitTestText(const QV_POS& point, int32_t mode, QV_FLOWPOSITION* begin,
                                    QV_FLOWPOSITION* end) const {
  if (!begin || !end) return kNullOutput;
  const QV_POS p = ToLayout(point);
  const Hit line = FindElementAtPoint(p);
  if (!line.Found() || line.Element()->GetKind() == QVE_ELE_GALLERY) return kNothingFound;
  const QVEPageContent* owner = line.owner;
  const std::vector<QVEPageElement*>& list = owner->elements_;
  size_t hit = owner->FindHitElement(line.index, p);
  if (IsSpace(list[hit])) {
    size_t k = hit + 1;
    while (k < list.size() && IsSpace(list[k])) ++k;
    if (k < list.size()) {
      hit = k;
    } else {
      while (hit > 0 && IsSpace(list[hit])) --hit;
    }
  }
  const QVEPageElement* e = list[hit];
  const int32_t kind = e->GetKind();
  if (kind == QVE_ELE_TEXT || kind == QVE_ELE_INVISIBLE) {
    if (!frag_) return kNothingFound;
    return frag_->ExpandToWord(e->GetSortPosition(), mode, begin, end);
  }
  if (kind == QVE_ELE_FORMULA) {
    *begin = e->GetSortPosition();
    *end = Next(*begin);
    return 0;
  }
  return kNothingFound;
}

// --- Objects ---

QVEPageContent::Hit QVEPageContent::FindTopElementAt(const QV_POS& p) const {
  for (size_t j = elements_.size(); j > 0; --j) {
    QVEPageElement* e = elements_[j - 1];
    if (!e->IsVisible()) continue;
    const int32_t k = e->GetKind();
    if (!e->IsContainer() || k == QVE_ELE_GALLERY || k == QVE_ELE_PREBLOCK) {
      if (Holds(BoxOf(e), p)) return {this, j - 1};
      continue;
    }
    const auto* x = static_cast<const QVEPageXElement*>(e);
    if (k == QVE_ELE_IMGBLOCK && x->GetBlockType() == 5) {
      const QV_BOX base = IsVertical() ? TurnBox(x->GetBaseImageBox()) : x->GetBaseImageBox();
      if (Holds(BoxOf(e), p) && Holds(base, p)) return {this, j - 1};
    } else if (k == QVE_ELE_TABLE && x->GetTableType() == 2) {
      if (Holds(BoxOf(e), p)) return {this, j - 1};
      continue;
    }
    if (HasContent(e)) {
      const Hit inner = ContentOf(e)->FindTopElementAt(p);
      if (inner.Found()) return inner;
    }
  }
  return {};
}

void QVEPageContent::FillContainerObjectInfo(const QVEPageElement* e,
                                             QVE_HITTEST_OBJECT_INFO* info) {
  *info = QVE_HITTEST_OBJECT_INFO{};
  info->kind = e->GetKind();
  if (e->IsContainer()) {
    const auto* x = static_cast<const QVEPageXElement*>(e);
    info->begin = x->GetBegin();
    info->end = x->GetEnd();
  } else {
    info->begin = e->GetSortPosition();
    info->end = Next(info->begin);
  }
}

int32_t QVEPageContent::HitTestObject(const QV_POS& point, QVE_HITTEST_OBJECT_INFO* info) const {
  if (!info) return kNullOutput;
  const Hit hit = FindTopElementAt(ToLayout(point));
  if (!hit.Found()) return kNothingFound;
  QVEPageElement* e = hit.Element();
  const int32_t k = e->GetKind();
  if (IsImageKind(k) || k == QVE_ELE_FOOTNOTE || k == QVE_ELE_AUDIO || k == QVE_ELE_VIDEO) {
    return static_cast<QVEPageAtomElement*>(e)->FillObjectInfo(info, true);
  }
  switch (k) {
    case QVE_ELE_GALLERY: case QVE_ELE_TABLE: case QVE_ELE_PREBLOCK: case QVE_ELE_IMGBLOCK:
    case QVE_ELE_FORMULA: case QVE_ELE_3DMODEL:
      FillContainerObjectInfo(e, info);
      return 0;
    default:
      return kNothingFound;
  }
}

const QVEPageElement* QVEPageContent::FindLinkElement(const QV_POS& p) const {
  for (size_t j = elements_.size(); j > 0; --j) {
    QVEPageElement* e = elements_[j - 1];
    if (!e->IsVisible()) continue;
    if (e->IsContainer()) {
      if (const QVEPageContent* c = ContentOf(e)) {
        if (const QVEPageElement* inner = c->FindLinkElement(p)) return inner;
      }
      continue;
    }
    const QVEPageAtomElement* a = AsAtom(e);
    if (!a || !(a->GetStyleByte() || (IsImageKind(a->GetKind()) && a->HasAreaMap()))) continue;
    QV_BOX b = BoxOf(e);
    if (a->GetKind() == QVE_ELE_TEXT) {
      // Small glyphs are hard to tap: a quarter of the glyph more on each side.
      const double dx = std::fabs(b.x1 - b.x0) / 4, dy = std::fabs(b.y1 - b.y0) / 4;
      b = QV_BOX(b.x0 - dx, b.y0 - dy, b.x1 + dx, b.y1 + dy);
    }
    if (Holds(b, p)) return e;
  }
  return nullptr;
}

int32_t QVEPageContent::HitTestLink(const QV_POS& point, QVE_LINK_INFO* info) const {
  if (!info) return kNullOutput;
  if (!frag_) return kNoFragment;
  const QVEPageElement* e = FindLinkElement(ToLayout(point));
  if (!e) return kNothingFound;
  // Image-map areas answer once the image element can hit-test its map.
  const QVEHTMLLinkItem* link = frag_->FindLinkAt(e->GetSortPosition());
  if (!link) return kNoLinkAtPosition;
  const LinkView view{link};
  return QVEUtil::FillLinkInfo(&view, info);
}

int32_t QVEPageContent::HitTestFootnote(const QV_POS& point, QVE_FOOTNOTE_INFO* info) const {
  if (!info) return kNullOutput;
  const Hit hit = FindTopElementAt(ToLayout(point));
  if (!hit.Found() || hit.Element()->GetKind() != QVE_ELE_FOOTNOTE) return kNothingFound;
  return static_cast<QVEPageAtomElement*>(hit.Element())->FillFootnoteInfo(info, false);
}

int32_t QVEPageContent::HitTestGallery(const QV_POS& point, IQVEGallery** gallery) const {
  if (!gallery) return kNullOutput;
  *gallery = nullptr;
  const Hit hit = FindTopElementAt(ToLayout(point));
  if (!hit.Found() || hit.Element()->GetKind() != QVE_ELE_GALLERY) return kNothingFound;
  *gallery = new QVEGalleryEleImpl(dynamic_cast<QVEGalleryEle*>(hit.Element()));
  return 0;
}

void QVEPageContent::FillPreBlockInfo(const QVEPageXElement* block, QVE_PREBLOCK_INFO* info) {
  *info = QVE_PREBLOCK_INFO{};
  info->box = block->GetBoundary().box;
  info->begin = block->GetBegin();
  info->end = block->GetEnd();
  const QV_BOX& inner = block->GetContentBoundary().box;
  info->contentWidth = std::fabs(IsEmptyBox(inner) ? info->box.x1 - info->box.x0 : inner.x1 - inner.x0);
  info->renderer = block->CreateNodePage();
}

int32_t QVEPageContent::HitTestPreBlock(const QV_POS& point, QVE_PREBLOCK_INFO* info) const {
  if (!info) return kNullOutput;
  *info = QVE_PREBLOCK_INFO{};
  const Hit hit = FindTopElementAt(ToLayout(point));
  if (!hit.Found() || hit.Element()->GetKind() != QVE_ELE_PREBLOCK) return kNothingFound;
  FillPreBlockInfo(static_cast<const QVEPageXElement*>(hit.Element()), info);
  return 0;
}

int32_t QVEPageContent::HitTestImageBlock(const QV_POS& point, QVE_IMAGEBLOCK_INFO* info) const {
  if (!info) return kNullOutput;
  *info = QVE_IMAGEBLOCK_INFO{};
  const Hit hit = FindTopElementAt(ToLayout(point));
  if (!hit.Found() || hit.Element()->GetKind() != QVE_ELE_IMGBLOCK ||
      static_cast<const QVEPageXElement*>(hit.Element())->GetBlockType() != 5) {
    return kNothingFound;
  }
  info->imgBlockType = 5;
  info->pMultiCallout = new QVEMultiCalloutEleImpl(dynamic_cast<QVEMultiCalloutEle*>(hit.Element()));
  return 0;
}

void QVEPageContent::FillTableInfo(const QVEPageXElement* table, QVE_TABLE_INFO* info) {
  *info = QVE_TABLE_INFO{};
  info->tableType = table->GetTableType();
  info->renderer = table->CreateNodePage();
  info->begin = table->GetBegin();
  info->end = table->GetEnd();
  info->tableWidth = table->GetTableWidth();
}

int32_t QVEPageContent::HitTestTable(const QV_POS& point, QVE_TABLE_INFO* info) const {
  if (!info) return kNullOutput;
  *info = QVE_TABLE_INFO{};
  const Hit hit = FindTopElementAt(ToLayout(point));
  if (!hit.Found() || hit.Element()->GetKind() != QVE_ELE_TABLE) return kNothingFound;
  const auto* table = static_cast<const QVEPageXElement*>(hit.Element());
  if (table->GetTableType() != 2) return kNothingFound;
  FillTableInfo(table, info);
  return 0;
}

// --- Releasing records ---

void QVEPageContent::FreeMediaDetails(QVE_MEDIA_DETAILS* d) {
  if (!d) return;
  for (int32_t i = 0; d->sources && i < d->sourceCount; ++i) {
    std::free(d->sources[i].path);
    QVEResourceOpener::ReleaseMedia(&d->sources[i].resource);
  }
  for (int32_t i = 0; d->tracks && i < d->trackCount; ++i) {
    std::free(d->tracks[i].path);
    std::free(d->tracks[i].text);
    QVEResourceOpener::ReleaseMedia(&d->tracks[i].resource);
  }
  delete[] d->sources;
  delete[] d->tracks;
  std::free(d->mediaGroup);
  std::free(d->title);
  QVEResourceOpener::ReleaseData(&d->poster);
  QVEResourceOpener::ReleaseData(&d->activePoster);
  delete d;
}

void QVEPageContent::FreeHitTestObject(QVE_HITTEST_OBJECT_INFO* info) {
  if (!info) return;
  const int32_t k = info->kind;
  if (IsImageKind(k)) {
    auto* data = static_cast<QVEResourceData*>(info->data);
    QVEResourceOpener::ReleaseData(&data);
    if (k == QVE_ELE_SINGLE_IMAGE) QVEResourceOpener::ReleaseData(&info->secondData);
    std::free(info->imagePath);
    delete info->mainTitle;
    delete info->subtitle;
    *info = QVE_HITTEST_OBJECT_INFO{};
  } else if (k == QVE_ELE_FOOTNOTE) {
    std::free(info->data);
    info->data = nullptr;
  } else if (k == QVE_ELE_AUDIO || k == QVE_ELE_VIDEO) {
    FreeMediaDetails(static_cast<QVE_MEDIA_DETAILS*>(info->data));
    *info = QVE_HITTEST_OBJECT_INFO{};
  }
}

void QVEPageContent::FreeLinkInfo(QVE_LINK_INFO* info) {
  if (!info || info->linkKind != QVEUtil::QVE_LINK_HREF) return;
  std::free(info->href);
  std::free(info->anchor);
  info->href = nullptr;
  info->anchor = nullptr;
}

void QVEPageContent::FreeFootnoteInfo(QVE_FOOTNOTE_INFO* info) {
  if (!info) return;
  std::free(info->note);
  QVEResourceOpener::ReleaseData(&info->pictureData);
  std::free(info->picturePath);
  *info = QVE_FOOTNOTE_INFO{};
}

void QVEPageContent::FreeGallery(IQVEGallery* gallery) { delete gallery; }

void QVEPageContent::FreePreBlockInfo(QVE_PREBLOCK_INFO* info) {
  if (!info) return;
  QVEPageXElement::ReleaseNodePage(info->renderer);
  *info = QVE_PREBLOCK_INFO{};
}

void QVEPageContent::FreeImageBlockInfo(QVE_IMAGEBLOCK_INFO* info) {
  if (!info) return;
  if (info->imgBlockType == 5) delete info->pMultiCallout;
  *info = QVE_IMAGEBLOCK_INFO{};
}

void QVEPageContent::FreeTableInfo(QVE_TABLE_INFO* info) {
  if (!info) return;
  QVEPageXElement::ReleaseNodePage(info->renderer);
  *info = QVE_TABLE_INFO{};
}
