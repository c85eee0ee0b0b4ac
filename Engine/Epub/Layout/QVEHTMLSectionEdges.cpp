#include "Engine/Epub/Layout/Header/QVEHTMLSectionEdges.h"

#include <cmath>

#include "Engine/Epub/Layout/Header/QVEHTMLSectionLayout.h"

namespace {

constexpr double kTol = 0.0001;

double Inner(const QVEFloatRecord& f, bool leftSide) { return leftSide ? f.right : f.left; }

// f lies wholly inward of g: beside it, on the text's side.
bool Inward(const QVEFloatRecord& f, const QVEFloatRecord& g, bool leftSide) {
  return leftSide ? f.left >= g.right : f.right <= g.left;
}

void Insert(std::vector<QVEFloatEvent>* events, const QVEFloatEvent& e,
            const std::vector<QVEFloatRecord>& floats, bool leftSide) {
  const QVEFloatRecord& f = floats[e.index];
  std::vector<QVEFloatEvent> kept;
  kept.reserve(events->size() + 1);
  for (const QVEFloatEvent& p : *events) {
    const QVEFloatRecord& pf = floats[p.index];
    const bool further = leftSide ? p.x < e.x : p.x > e.x;
    bool drop = std::fabs(p.y - e.y) <= kTol && further;
    if (!drop && p.y < e.y && p.kind == 2 && e.kind == 2 && f.top < pf.bottom &&
        Inward(f, pf, leftSide))
      drop = true;  // the outer float ends while this one still blocks
    if (!drop && p.y > e.y && p.kind == 1 && e.kind == 1 && pf.top < f.bottom &&
        Inward(f, pf, leftSide))
      drop = true;  // the outer float starts while this one already blocks
    if (!drop) kept.push_back(p);
  }
  size_t at = kept.size();
  for (size_t i = 0; i < kept.size(); ++i) {
    if (std::fabs(kept[i].y - e.y) <= kTol) {
      events->swap(kept);
      return;  // one further inward already stands at this height
    }
    if (kept[i].y > e.y && at == kept.size()) at = i;
  }
  kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(at), e);
  events->swap(kept);
}

bool Spans(const QVEFloatRecord& g, const QVEFloatEvent& e) {
  if (e.kind == 1) return e.y > g.top + kTol && e.y <= g.bottom;
  return e.y >= g.top && e.y < g.bottom - kTol;
}

// One side's polyline, from top to the last float's end (the area's bottom
// point is added by the caller).
void BuildSide(const QVEBoundary& area, const std::vector<QVEFloatRecord>& floats,
               const std::vector<QVEBoundaryPoint>& outline, bool leftSide,
               std::vector<QVEBoundaryPoint>* out) {
  const double side = leftSide ? area.box.x0 : area.box.x1;
  if (floats.empty()) {
    out->push_back({side, area.box.y0});
    return;
  }
  const std::vector<QVEFloatEvent> events = QVEBuildFloatEvents(floats, leftSide);
  if (events.empty()) {
    out->push_back({side, area.box.y0});
    return;
  }
  if (area.box.y0 < events.front().y) {
    out->push_back({side, area.box.y0});
    out->push_back({side, events.front().y});
  }
  double x = side;
  const int32_t last = static_cast<int32_t>(floats.size()) - 1;
  for (size_t k = 0; k < events.size(); ++k) {
    const QVEFloatEvent& e = events[k];
    bool spanned = false;
    if (k != 0 && k + 1 != events.size()) {
      for (size_t g = 0; g < floats.size(); ++g) {
        if (static_cast<int32_t>(g) == e.index || !Spans(floats[g], e)) continue;
        const double gx = Inner(floats[g], leftSide);
        x = !spanned ? gx : (leftSide ? std::max(x, gx) : std::min(x, gx));
        spanned = true;
      }
      if (spanned && e.kind == 1) out->push_back({x, e.y});
    }
    if (e.index == last && !outline.empty()) {
      if (e.kind == 1) out->insert(out->end(), outline.begin(), outline.end());
    } else {
      out->push_back({e.x, e.y});
    }
    if (spanned && e.kind == 2) out->push_back({x, e.y});
  }
  const QVEFloatEvent& end = events.back();
  const QVEFloatRecord& f = floats[end.index];
  const double outer = leftSide ? f.left : f.right;
  out->push_back({outer, end.y});
  if (leftSide ? outer > side + kTol : outer < side - kTol) out->push_back({side, end.y});
}

}  // namespace

std::vector<QVEFloatEvent> QVEBuildFloatEvents(const std::vector<QVEFloatRecord>& floats,
                                               bool leftSide) {
  std::vector<QVEFloatEvent> events;
  for (size_t i = 0; i < floats.size(); ++i) {
    const QVEFloatRecord& f = floats[i];
    const double x = Inner(f, leftSide);
    Insert(&events, {f.top, x, static_cast<int32_t>(i), 1}, floats, leftSide);
    Insert(&events, {f.bottom, x, static_cast<int32_t>(i), 2}, floats, leftSide);
  }
  return events;
}

void QVEHTMLSectionLayout::RebuildEdges(const std::vector<QVEBoundaryPoint>& leftOutline,
                                        const std::vector<QVEBoundaryPoint>& rightOutline) {
  contentArea.left.clear();
  contentArea.right.clear();
  if (leftFloats.empty() && rightFloats.empty()) return;
  std::vector<QVEBoundaryPoint> left, right;
  BuildSide(contentArea, leftFloats, leftOutline, true, &left);
  BuildSide(contentArea, rightFloats, rightOutline, false, &right);
  left.push_back({contentArea.box.x0, contentArea.box.y1});
  right.push_back({contentArea.box.x1, contentArea.box.y1});
  contentArea.left = std::move(left);
  contentArea.right = std::move(right);
}
