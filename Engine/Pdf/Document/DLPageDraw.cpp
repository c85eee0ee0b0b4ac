// Drawing one render job of a page: the saved output state, the transform
// from page space to device pixels, the entries drawn through it, and the
// record of the images and forms a drawing placed.
#include <cmath>

#include "Engine/Output/Header/IQVOutputSystem.h"
#include "Engine/Pdf/Header/DLPage.h"
#include "Engine/Pdf/Header/ISLGraphics.h"
#include "Engine/Pdf/Header/QVPRender.h"
#include "Engine/Pdf/Header/SLForm.h"
#include "Engine/Pdf/Header/SLImage.h"
#include "Engine/Pdf/Header/SLState.h"

namespace {

// The angle constant drawing has always turned pages with.
constexpr double kPi = 3.1415926;
// Boxes this close (every edge, in page units) count as the same placement.
constexpr double kPlacedSlack = 2.0;

bool Near(const QV_BOX& a, const QV_BOX& b) {
  return std::fabs(a.x0 - b.x0) <= kPlacedSlack && std::fabs(a.y0 - b.y0) <= kPlacedSlack &&
         std::fabs(a.x1 - b.x1) <= kPlacedSlack && std::fabs(a.y1 - b.y1) <= kPlacedSlack;
}

// The degrees as a whole number without overflow: a turn of any size keeps
// its remainder of 360.
int32_t WholeDegrees(double degrees) {
  const double t = std::trunc(degrees);
  if (!std::isfinite(t)) return 0;
  if (std::fabs(t) < 2147483647.0) return static_cast<int32_t>(t);
  return static_cast<int32_t>(std::fmod(t, 360.0));
}

}  // namespace

int32_t DLPage::DrawJob(const QVP_RENDER_REQUEST* job, QvPaintContext ctx, IQVOutputSystem* output,
                        ISLGraphics* extra, const QV_BOX& pageRect) {
  drawContext_ = ctx;
  drawExtra_ = extra;
  savedToken_ = output != nullptr ? output->Save(ctx) : 0;
  const QV_BOX jobRect(job->x0, job->y0, job->x1, job->y1);
  SetupDrawTransform(WholeDegrees(job->rotation), pageRect, jobRect, output, job->scaleX);
  return 1;
}

int32_t DLPage::SetupDrawTransform(int32_t rotation, const QV_BOX& pageRect, const QV_BOX& jobRect,
                                   IQVOutputSystem* output, double scale) {
  const double s = scale;
  const double x0 = pageRect.x0 + jobRect.x0;
  const double x1 = pageRect.x0 + jobRect.x1;
  const double y0 = pageRect.y1 + jobRect.y0;
  const double y1 = pageRect.y1 + jobRect.y1;
  SLMatrix turn;
  SLMatrix::Make(&turn, s, rotation * kPi / 180.0, 0, s, 0, 0);
  // Slot 14 answers whether device y grows downwards.
  const bool flip = output != nullptr && output->Reserved14() != 0;
  if (flip) {
    const SLMatrix down{1, 0, 0, -1, 0, 0};
    SLMatrix flipped;
    SLMatrix::Multiply(&turn, &down, &flipped);
    turn = flipped;
  }
  double tx, ty;
  switch (rotation) {
    case 90:
      tx = y0 * s;
      ty = flip ? x1 * s : -x0 * s;
      break;
    case 180:
      tx = x1 * s;
      ty = flip ? -y1 * s : y0 * s;
      break;
    case 270:
      tx = -y1 * s;
      ty = flip ? -x0 * s : x1 * s;
      break;
    default:
      tx = -x0 * s;
      ty = flip ? y0 * s : -y1 * s;
      break;
  }
  const SLMatrix shift{1, 0, 0, 1, tx, ty};
  SLMatrix::Multiply(&turn, &shift, &drawTransform_);
  return 1;
}

int32_t DLPage::DrawEntry(const SLGraphicsEntry& entry, IQVOutputSystem* output,
                          const QVP_RENDER_REQUEST* job, QvPaintContext ctx, uint64_t flags,
                          double rotation) {
  if (entry.object == nullptr) return 1;
  const QV_BOX update(job->x0 * job->scaleX, job->y0 * job->scaleY, job->x1 * job->scaleX,
                      job->y1 * job->scaleY);
  if (SLPaintsThroughSoftMask(entry.object, entry.state)) {
    SLDrawThroughSoftMask(entry.object, output, ctx, &drawTransform_, &update, flags, rotation,
                          entry.state);
    return 1;
  }
  entry.object->DrawWithAlpha(output, ctx, &drawTransform_, &update, flags, rotation, entry.state);
  return 1;
}

void DLPage::EndDrawJob(IQVOutputSystem* output) {
  if (output == nullptr || savedToken_ == 0) return;
  // The surface restores its latest save: the one DrawJob made, once the
  // content's own saves are balanced.
  output->Restore(drawContext_);
  savedToken_ = 0;
}

void DLPage::UpdatePlacedImages() {
  SLDisplayList* list = GetDisplayList();
  if (placedRecorded_ && Near(list->visibleBox, placedBox_)) return;
  placedRecorded_ = true;
  placedBox_ = list->visibleBox;
  placedImages_.clear();
  const int32_t count = list->GetCount();
  for (int32_t i = 0; i < count; ++i) {
    SLGraphicsEntry entry;
    list->GetEntry(i, &entry);
    if (entry.object == nullptr) continue;
    const int32_t type = entry.object->GetType();
    if (type != SL_IMAGE && type != SL_FORM) continue;
    DLPlacedImage record;
    if (!entry.object->GetStreamId(&record.number, &record.generation)) continue;
    QV_BOX bounds;
    entry.object->GetBounds(&bounds, entry.state);
    entry.object->MapBox(&bounds, &record.box,
                         entry.state != nullptr ? &entry.state->ctm : nullptr);
    bool known = false;
    for (const DLPlacedImage& p : placedImages_) {
      known |=
          p.number == record.number && p.generation == record.generation && Near(p.box, record.box);
    }
    if (!known) placedImages_.push_back(record);
  }
}
