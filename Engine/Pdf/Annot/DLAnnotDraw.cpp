// Annotations on the page: appearance streams interpreted under their
// fitting matrix, and the lines, boxes and text marks drawn for annotations
// that bring no appearance.
#include <cmath>
#include <cstdint>
#include <vector>

#include "Engine/Pdf/Header/DLAnnotation.h"
#include "Engine/Pdf/Header/ISLGraphics.h"
#include "Engine/Pdf/Header/SLContentStream.h"
#include "Engine/Pdf/Header/SLDisplayList.h"
#include "Engine/Pdf/Header/SLPath.h"
#include "Engine/Pdf/Header/SLResources.h"
#include "Engine/Pdf/Header/SLState.h"

namespace {

constexpr int32_t kPaintStroke = 3;       // S
constexpr int32_t kPaintCloseStroke = 6;  // s

// A state with the defaults of a new page state: the page's base matrix,
// turn and box, nothing else of the content's.
SLState* NewDrawingState(const SLState* page) {
  if (page == nullptr) return new SLState;
  auto* state = new SLState(page->rotation, page->pageBox);
  return state;
}

// Appends the path with a state the annotation sets up; the list keeps its
// own reference to the path.
int32_t AppendPath(DLAnnotation* annotation, SLGraphicsList* list, SLPath* path,
                   const SLState* page) {
  SLState* state = NewDrawingState(page);
  annotation->ApplyState(state);
  SLGraphicsEntry entry;
  entry.object = path;
  entry.state = state;
  const int32_t added = list->Append(nullptr, &entry);
  ISLGraphics::Release(path);
  if (added == 0) {
    delete state;
    return 0;
  }
  return 1;
}

SLPath* NewPath() {
  auto* path = static_cast<SLPath*>(ISLGraphics::Create(SL_PATH));
  if (path != nullptr) ISLGraphics::Retain(path);
  return path;
}

// An open chevron at the tip, arms of ten border widths at 30 degrees
// either side of the line back to the other end. Only "OpenArrow" draws.
void AddArrowHead(SLPath* path, double tx, double ty, double ox, double oy, uint32_t code,
                  double borderWidth) {
  if (code != 4) return;
  const double dx = ox - tx, dy = oy - ty;
  const double length = std::hypot(dx, dy);
  // A line of no length points nowhere.
  if (!(length > 0) || !std::isfinite(length)) return;
  const double arm = 10 * borderWidth / length;
  const double vx = dx * arm, vy = dy * arm;
  const double c = 0.8660253882408142, s = 0.5;
  path->AddSegment(SL_SEG_MOVE, tx + c * vx - s * vy, ty + s * vx + c * vy);
  path->AddSegment(SL_SEG_LINE, tx, ty);
  path->AddSegment(SL_SEG_LINE, tx + c * vx + s * vy, ty - s * vx + c * vy);
}

}  // namespace

int32_t QVPAppearanceStream::Draw(SLDisplayList* displayList, SLGraphicsList* list,
                                  SLState* state, PDFParser* document, SLResourceCache* cache,
                                  SLResources* pageScope) {
  double fit[6], m[6];
  if (stream_ == nullptr || stream_->GetType() != OL_STREAM || state == nullptr ||
      stream_->GetDecodedStream(1) == nullptr || GetFittingMatrix(fit, m) == 0) {
    delete state;
    return 0;
  }
  state->ResetMatrix();
  state->Concat(fit[0], fit[1], fit[2], fit[3], fit[4], fit[5]);
  state->Concat(m[0], m[1], m[2], m[3], m[4], m[5]);
  state->modified = true;
  {
    SLContentStream interpreter;
    interpreter.ParseSubStream(displayList, list, document, stream_, state, cache, pageScope,
                               SL_PASS_DISPLAY, 0);
    // The entries' states pass to the list; the interpreter drops its own
    // references to the objects as it goes.
    std::vector<SLGraphicsEntry>& collected = interpreter.GetCollected();
    for (SLGraphicsEntry& entry : collected) {
      if (entry.object == nullptr) {
        delete entry.state;
      } else if (list != nullptr) {
        if (list->Append(nullptr, &entry) == 0) delete entry.state;
      } else if (displayList != nullptr) {
        displayList->AddEntries({entry});
      } else {
        delete entry.state;
      }
      entry.state = nullptr;
    }
  }
  delete state;
  return 1;
}

int32_t DLLineAnnotation::AppendGraphics(SLGraphicsList* list, const SLState* page) {
  if (list == nullptr || points_ == nullptr) return 0;
  SLPath* path = NewPath();
  if (path == nullptr) return 0;
  const double x1 = points_[0], y1 = points_[1], x2 = points_[2], y2 = points_[3];
  path->AddSegment(SL_SEG_MOVE, x1, y1);
  path->AddSegment(SL_SEG_LINE, x2, y2);
  path->AddSegment(SL_SEG_CLOSE);
  AddArrowHead(path, x1, y1, x2, y2, startEnd_, GetBorderWidth());
  AddArrowHead(path, x2, y2, x1, y1, endEnd_, GetBorderWidth());
  path->SetPaintCode(kPaintStroke);
  return AppendPath(this, list, path, page);
}

int32_t DLRectAnnotation::AppendGraphics(SLGraphicsList* list, const SLState* page) {
  if (list == nullptr) return 0;
  SLPath* path = NewPath();
  if (path == nullptr) return 0;
  QVP_ANNOT_RECT r;
  GetRect(&r);
  const double w = GetBorderWidth();
  const double l = r.left + w, t = r.top - w, rt = r.right - w, b = r.bottom + w;
  if (GetSubtype() == QVP_ANNOT_CIRCLE) {
    const double mx = (l + rt) / 2, my = (t + b) / 2;
    path->AddSegment(SL_SEG_MOVE, l, my);
    path->AddSegment(SL_SEG_CURVE_V, l, t, mx, t);
    path->AddSegment(SL_SEG_CURVE_V, rt, t, rt, my);
    path->AddSegment(SL_SEG_CURVE_V, rt, b, mx, b);
    path->AddSegment(SL_SEG_CURVE_V, l, b, l, my);
  } else {
    path->AddSegment(SL_SEG_RECT, l, b, rt - l, t - b);
  }
  path->AddSegment(SL_SEG_CLOSE);
  path->SetPaintCode(kPaintCloseStroke);
  return AppendPath(this, list, path, page);
}

int32_t DLTextMarkupAnnotation::AppendGraphics(SLGraphicsList* list, const SLState* page) {
  if (list == nullptr || quads_ == nullptr || quadCount_ == 0 || kind_ == QVP_ANNOT_HIGHLIGHT)
    return 0;
  SLPath* path = NewPath();
  if (path == nullptr) return 0;
  for (uint32_t i = 0; i < quadCount_; ++i) {
    const double* q = quads_ + 8 * static_cast<size_t>(i);
    const double x1 = q[0], y1 = q[1], x2 = q[2], y2 = q[3], x3 = q[4], y3 = q[5], x4 = q[6],
                 y4 = q[7];
    const bool reversed = (x1 - x2) * (x4 - x3) < 0;
    const double xa = reversed ? x3 : x4, xb = reversed ? x4 : x3;
    if (kind_ == QVP_ANNOT_UNDERLINE || kind_ == QVP_ANNOT_SQUIGGLY) {
      path->AddSegment(SL_SEG_MOVE, xa, y4);
      path->AddSegment(SL_SEG_LINE, xb, y3);
    } else if (kind_ == QVP_ANNOT_STRIKEOUT) {
      path->AddSegment(SL_SEG_MOVE, (x1 + xa) / 2, (y1 + y4) / 2);
      path->AddSegment(SL_SEG_LINE, (x2 + xb) / 2, (y2 + y3) / 2);
    }
    path->AddSegment(SL_SEG_CLOSE);
  }
  path->SetPaintCode(kPaintStroke);
  return AppendPath(this, list, path, page);
}
