#include <algorithm>
#include <cmath>

#include "Engine/Output/Header/IQVOutputSystem.h"
#include "Engine/Pdf/Header/OLObject.h"
#include "Engine/Pdf/Header/PDFNameTable.h"
#include "Engine/Pdf/Header/SLContentStream.h"
#include "Engine/Pdf/Header/SLDisplayList.h"
#include "Engine/Pdf/Header/SLForm.h"
#include "Engine/Pdf/Header/SLResources.h"
#include "Engine/Pdf/Header/SLState.h"

namespace {

bool IsNumber(OLObject* o) {
  return o != nullptr && (o->GetType() == OL_INTEGER || o->GetType() == OL_DOUBLE);
}

double NumberOf(OLObject* o) {
  const double v = o->GetType() == OL_INTEGER ? static_cast<OLInteger*>(o)->GetValue()
                                              : static_cast<OLDouble*>(o)->GetValue();
  return std::isfinite(v) ? v : 0;
}

// Copies of a cell's content drawn to wrap a box wider than the step back
// into the cell, per axis at most.
constexpr int32_t kMaxWrap = 4;

void DrawEntries(SLGraphicsList* list, IQVOutputSystem* output, QvPaintContext ctx,
                 const SLMatrix* matrix, const QV_BOX* update, uint64_t flags, double rotation,
                 int32_t depth);

// One entry as the display list's painting would: forms bracket their
// content, Type 3 text brackets its glyphs, images decode first.
void DrawEntry(const SLGraphicsEntry& entry, IQVOutputSystem* output, QvPaintContext ctx,
               const SLMatrix* matrix, const QV_BOX* update, uint64_t flags, double rotation,
               int32_t depth) {
  ISLGraphics* object = entry.object;
  if (object == nullptr) return;
  switch (object->GetType()) {
    case SL_FORM: {
      object->Draw(output, ctx, matrix, update, flags, rotation, entry.state);
      if (depth < kMaxSubStreamDepth && object->BuildList(nullptr, entry.state)) {
        DrawEntries(object->FindList(entry.state), output, ctx, matrix, update, flags, rotation,
                    depth + 1);
      }
      object->Draw(output, ctx, matrix, update, flags, rotation, entry.state);
      return;
    }
    case SL_IMAGE:
      if (!object->LoadForDrawing()) return;
      object->Draw(output, ctx, matrix, update, flags, rotation, entry.state);
      return;
    case SL_TEXT: {
      object->Draw(output, ctx, matrix, update, flags, rotation, entry.state);
      if (SLGraphicsList* glyphs = object->FindList(entry.state)) {
        for (const auto& glyph : glyphs->Entries()) {
          DrawEntry(glyph, output, ctx, matrix, update, flags, rotation, depth + 1);
        }
        object->Draw(output, ctx, matrix, update, flags, rotation, entry.state);
      }
      return;
    }
    default:
      object->Draw(output, ctx, matrix, update, flags, rotation, entry.state);
      return;
  }
}

void DrawEntries(SLGraphicsList* list, IQVOutputSystem* output, QvPaintContext ctx,
                 const SLMatrix* matrix, const QV_BOX* update, uint64_t flags, double rotation,
                 int32_t depth) {
  if (list == nullptr) return;
  for (const auto& entry : list->Entries()) {
    DrawEntry(entry, output, ctx, matrix, update, flags, rotation, depth);
  }
}

}  // namespace

SLTilingPattern::~SLTilingPattern() {
  ReleaseCellImage();
  if (cellList_ != nullptr) {
    cellList_->Clear();
    delete cellList_;
  }
  for (SLResources* scope : ownedScopes_) delete scope;
}

void SLTilingPattern::ReleaseCellImage() {
  delete cellImage_;
  cellImage_ = nullptr;
}

void SLTilingPattern::Init(OLStream* stream) { stream_ = stream; }

void SLTilingPattern::SetResources(SLResources* resources) {
  ISLGraphics::SetResources(resources);
  scopes_.Capture(resources);
}

bool SLTilingPattern::Load() {
  if (stream_ == nullptr || stream_->GetType() != OL_STREAM || stream_->GetDict() == nullptr) {
    return false;
  }
  OLDict* dict = stream_->GetDict();
  OLObject* type = dict->Get(pdfname::PatternType);
  if (type == nullptr || type->GetType() != OL_INTEGER ||
      static_cast<OLInteger*>(type)->GetValue() != 1) {
    return false;
  }
  patternType_ = 1;
  OLObject* paint = dict->Get(pdfname::PaintType);
  paintType_ = paint != nullptr && paint->GetType() == OL_INTEGER
                   ? static_cast<OLInteger*>(paint)->GetValue()
                   : 1;
  OLObject* tiling = dict->GetByName("TilingType");
  tilingType_ = tiling != nullptr && tiling->GetType() == OL_INTEGER
                    ? static_cast<OLInteger*>(tiling)->GetValue()
                    : 1;
  OLObject* bbox = dict->Get(pdfname::BBox);
  if (bbox != nullptr && bbox->GetType() == OL_ARRAY &&
      static_cast<OLArray*>(bbox)->GetCount() == 4) {
    for (int32_t i = 0; i < 4; ++i) {
      OLObject* v = static_cast<OLArray*>(bbox)->Get(i);
      if (IsNumber(v)) box_[i] = NumberOf(v);
    }
  }
  OLObject* xs = dict->Get(pdfname::XStep);
  xStep_ = IsNumber(xs) ? NumberOf(xs) : 1;
  OLObject* ys = dict->GetByName("YStep");
  yStep_ = IsNumber(ys) ? NumberOf(ys) : 1;
  patternResources_ = dict->Get(pdfname::Resources);
  OLObject* m = dict->Get(pdfname::Matrix);
  if (m != nullptr && m->GetType() == OL_ARRAY && static_cast<OLArray*>(m)->GetCount() == 6) {
    double v[6] = {1, 0, 0, 1, 0, 0};
    for (int32_t i = 0; i < 6; ++i) {
      OLObject* e = static_cast<OLArray*>(m)->Get(i);
      if (IsNumber(e)) v[i] = NumberOf(e);
    }
    matrix_ = SLMatrix{v[0], v[1], v[2], v[3], v[4], v[5]};
  }
  return true;
}

void SLTilingPattern::GetBBox(QV_BOX* out) {
  if (out != nullptr) *out = QV_BOX(box_[0], box_[1], box_[2], box_[3]);
}

void SLTilingPattern::SetCellList(SLGraphicsList* list) {
  if (cellList_ != nullptr && cellList_ != list) {
    cellList_->Clear();
    delete cellList_;
  }
  cellList_ = list;
}

bool SLTilingPattern::BuildCell(SLGraphicsList* list, SLState* state) {
  if (stream_ == nullptr || state == nullptr || list == nullptr) return false;
  state->ResetMatrix();
  state->modified = true;
  SLContentStream nested;
  nested.ParseSubStream(nullptr, list, stream_->GetOwner(), stream_, state, scopes_.Cache(),
                        scopes_.Scope(), SL_PASS_DISPLAY, 0);
  for (SLGraphicsEntry& entry : nested.GetCollected()) {
    if (entry.object != nullptr) {
      list->Add(SLGraphicsEntry{entry.object, entry.state, SL_ENTRY_NESTED});
    } else {
      delete entry.state;
    }
    entry.state = nullptr;
  }
  if (SLResources* scope = nested.TakeResourceScope()) ownedScopes_.push_back(scope);
  return true;
}

void SLTilingPattern::Draw(IQVOutputSystem* output, QvPaintContext ctx, const SLMatrix* pageMatrix,
                           const QV_BOX* updateBox, uint64_t renderFlags, double viewRotation,
                           SLState* state) {
  if (output == nullptr || state == nullptr || cellList_ == nullptr) return;
  ReleaseCellImage();
  SLMatrix toPage, p;
  SLMatrix::Multiply(&matrix_, &state->baseMatrix, &toPage);
  if (pageMatrix != nullptr) {
    SLMatrix::Multiply(&toPage, pageMatrix, &p);
  } else {
    p = toPage;
  }
  double sx = 1, rot = 0, shear = 0, sy = 1, tx = 0, ty = 0;
  SLMatrix::Decompose(&p, &sx, &rot, &shear, &sy, &tx, &ty);
  if (!std::isfinite(sx) || !std::isfinite(sy) || std::fabs(sx) < 1e-9 || std::fabs(sy) < 1e-9) {
    return;
  }
  const double bx0 = std::min(box_[0], box_[2]), bx1 = std::max(box_[0], box_[2]);
  const double by0 = std::min(box_[1], box_[3]), by1 = std::max(box_[1], box_[3]);
  // A zero step repeats at the box's extent.
  double xStep = std::fabs(xStep_) > 1e-12 ? std::fabs(xStep_) : bx1 - bx0;
  double yStep = std::fabs(yStep_) > 1e-12 ? std::fabs(yStep_) : by1 - by0;
  if (!(xStep > 1e-12) || !(yStep > 1e-12) || !std::isfinite(xStep) || !std::isfinite(yStep)) {
    return;
  }
  const double stepW = std::fabs(sx * xStep), stepH = std::fabs(sy * yStep);
  const double uw = updateBox != nullptr ? std::fabs(updateBox->x1 - updateBox->x0) : 0;
  const double uh = updateBox != nullptr ? std::fabs(updateBox->y1 - updateBox->y0) : 0;
  // Cells a pixel or less across, or larger than the area painted, are
  // drawn tile by tile over that area instead of through a repeated image.
  if (updateBox != nullptr && (stepW * stepH > (uw + 1) * (uh + 1) || stepW < 1 || stepH < 1 ||
                               stepW > kMaxLayerSide || stepH > kMaxLayerSide)) {
    DrawTiles(output, ctx, p, updateBox, renderFlags, viewRotation);
    return;
  }
  // The cell image is one step of whole pixels, so the repeat lands on
  // the step exactly.
  const int32_t w = std::max<int32_t>(1, static_cast<int32_t>(std::ceil(stepW - 1e-6)));
  const int32_t h = std::max<int32_t>(1, static_cast<int32_t>(std::ceil(stepH - 1e-6)));
  const double ssx = (sx < 0 ? -1.0 : 1.0) * w / xStep;
  const double ssy = (sy < 0 ? -1.0 : 1.0) * h / yStep;
  // S maps pattern space to cell pixels: the box's least corner to (0, 0).
  SLMatrix s{ssx, 0, 0, ssy, 0, 0};
  double cx0, cy0, cx1, cy1;
  SLMatrix::TransformPoint(&s, bx0, by0, &cx0, &cy0);
  SLMatrix::TransformPoint(&s, bx1, by1, &cx1, &cy1);
  s.e = -std::min(cx0, cx1);
  s.f = -std::min(cy0, cy1);
  SLMatrix inverse;
  if (SLMatrix::InvertAny(&s, &inverse) == 0) return;
  SLMatrix::Multiply(&inverse, &p, &cellMatrix_);
  cellImage_ = output->PushLayer(w, h);
  if (cellImage_ == nullptr) return;
  const QV_BOX cell(0, 0, w, h);
  // Each tile shows only its box: along an axis where the box is narrower
  // than the step, the rest of the cell stays transparent.
  const double boxW = (bx1 - bx0) * std::fabs(ssx), boxH = (by1 - by0) * std::fabs(ssy);
  const QV_BOX shown(0, 0, std::min<double>(w, boxW), std::min<double>(h, boxH));
  output->ClipRect(ctx, &shown, QV_CLIP_REPLACE);
  output->Save(ctx);
  // Content past one step (a box wider than the step) wraps round.
  const int32_t wrapX =
      std::min<int32_t>(kMaxWrap, static_cast<int32_t>(std::ceil((bx1 - bx0) / xStep - 1e-9)) - 1);
  const int32_t wrapY =
      std::min<int32_t>(kMaxWrap, static_cast<int32_t>(std::ceil((by1 - by0) / yStep - 1e-9)) - 1);
  for (int32_t j = 0; j <= std::max(0, wrapY); ++j) {
    for (int32_t i = 0; i <= std::max(0, wrapX); ++i) {
      const SLMatrix shift{1, 0, 0, 1, -i * xStep, -j * yStep};
      SLMatrix m;
      SLMatrix::Multiply(&shift, &s, &m);
      DrawEntries(cellList_, output, ctx, &m, &cell, renderFlags, viewRotation, 0);
    }
  }
  output->Restore(ctx);
  output->PopLayer();
}

void SLTilingPattern::DrawTiles(IQVOutputSystem* output, QvPaintContext ctx, const SLMatrix& p,
                                const QV_BOX* updateBox, uint64_t renderFlags,
                                double viewRotation) {
  const double ux0 = std::min(updateBox->x0, updateBox->x1);
  const double uy0 = std::min(updateBox->y0, updateBox->y1);
  const double uw = std::fabs(updateBox->x1 - updateBox->x0);
  const double uh = std::fabs(updateBox->y1 - updateBox->y0);
  const double iw = std::ceil(uw), ih = std::ceil(uh);
  if (!(iw >= 1 && ih >= 1 && iw <= kMaxLayerSide && ih <= kMaxLayerSide)) return;
  cellMatrix_ = SLMatrix{1, 0, 0, 1, ux0, uy0};
  const SLMatrix back{1, 0, 0, 1, -ux0, -uy0};
  SLMatrix q;
  SLMatrix::Multiply(&p, &back, &q);
  SLMatrix inverse;
  if (SLMatrix::InvertAny(&p, &inverse) == 0) return;
  const QV_BOX area(ux0, uy0 + uh, ux0 + uw, uy0);
  QV_BOX range;
  MapBox(&area, &range, &inverse);
  const double bx0 = std::min(box_[0], box_[2]), bx1 = std::max(box_[0], box_[2]);
  const double by0 = std::min(box_[1], box_[3]), by1 = std::max(box_[1], box_[3]);
  const double xStep = std::fabs(xStep_) > 1e-12 ? std::fabs(xStep_) : bx1 - bx0;
  const double yStep = std::fabs(yStep_) > 1e-12 ? std::fabs(yStep_) : by1 - by0;
  if (!(xStep > 1e-12) || !(yStep > 1e-12)) return;
  // Every tile whose box meets the range.
  const double i0 = std::floor((range.x0 - bx1) / xStep), i1 = std::ceil((range.x1 - bx0) / xStep);
  const double j0 = std::floor((range.y1 - by1) / yStep), j1 = std::ceil((range.y0 - by0) / yStep);
  if (!std::isfinite(i0) || !std::isfinite(i1) || !std::isfinite(j0) || !std::isfinite(j1)) return;
  const double tiles = (i1 - i0 + 1) * (j1 - j0 + 1);
  if (!(tiles >= 1) || tiles > static_cast<double>(kMaxTiles)) return;
  cellImage_ = output->PushLayer(static_cast<int32_t>(iw), static_cast<int32_t>(ih));
  if (cellImage_ == nullptr) return;
  output->Save(ctx);
  IQVOutputPath* path = output->CreatePath(nullptr);
  const QV_BOX update(0, 0, uw, uh);
  for (double j = j0; j <= j1; ++j) {
    for (double i = i0; i <= i1; ++i) {
      const SLMatrix shift{1, 0, 0, 1, xStep * i, yStep * j};
      SLMatrix tile;
      SLMatrix::Multiply(&shift, &q, &tile);
      if (path != nullptr) {
        path->Reset();
        path->AddRect(bx0, by0, bx1 - bx0, by1 - by0);
        const QV_MATRIX m{static_cast<float>(tile.a), static_cast<float>(tile.b),
                          static_cast<float>(tile.c), static_cast<float>(tile.d),
                          static_cast<float>(tile.e), static_cast<float>(tile.f)};
        path->Transform(&m);
        output->ClipPath(ctx, path, QV_CLIP_REPLACE, QV_FILL_WINDING);
      }
      DrawEntries(cellList_, output, ctx, &tile, &update, renderFlags, viewRotation, 0);
    }
  }
  delete path;
  output->Restore(ctx);
  output->PopLayer();
}
