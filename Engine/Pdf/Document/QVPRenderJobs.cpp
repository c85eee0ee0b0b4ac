// Page requests: RenderPage packs the caller's request into a batch of one
// job, which the synchronous runner draws at once on the caller's thread.
#include <algorithm>
#include <cmath>

#include "Engine/Output/Header/IQVOutputSystem.h"
#include "Engine/Pdf/Header/DLDoc.h"
#include "Engine/Pdf/Header/DLPage.h"
#include "Engine/Pdf/Header/ISLGraphics.h"
#include "Engine/Pdf/Header/QVPRender.h"
#include "Engine/Pdf/Header/SLPath.h"

namespace {

// A /UserUnit that is not a positive number is the default unit.
double UserUnitOf(const DLPage* page) {
  const DLPageAttributes* a = page->GetAttributes();
  const double u = a != nullptr ? a->userUnit : 1.0;
  return std::isfinite(u) && u > 0 ? u : 1.0;
}

void RunJob(QVP_RENDER_REQUEST* job, IQVPDoc* document, IQVOutputSystem* output) {
  auto* page = dynamic_cast<DLPage*>(document->GetPage(job->pageNumber));
  if (page == nullptr) return;
  page->LoadPageInfo();
  SLDisplayList* list = page->GetDisplayList();

  // The request's rectangle is measured from the top-left corner of what is
  // visible: the crop box, cut to the media box.
  QV_BOX media, crop;
  page->GetPageBox(QVP_BOX_MEDIA, &media);
  page->GetPageBox(QVP_BOX_SIZE, &crop);
  const double left = std::max(media.x0, crop.x0);
  const double top = std::min(media.y0, crop.y0);
  job->x0 += left;
  job->x1 += left;
  job->y0 = top - job->y0;
  job->y1 = top - job->y1;

  double dpiX = 0, dpiY = 0;
  QvPaintContext painting = output->BeginPaint(job->paintKind, job->target, &dpiX, &dpiY);
  // Nothing can be drawn into a target the surface refuses.
  if (painting == nullptr) return;
  // A page unit is /UserUnit seventy-seconds of an inch.
  const double unit = UserUnitOf(page);
  job->scaleX *= dpiX * unit / 72.0;
  job->scaleY *= dpiY * unit / 72.0;
  // A unit so large that the scale overflows draws nothing.
  if (!std::isfinite(job->scaleX) || !std::isfinite(job->scaleY)) {
    output->EndPaint(painting);
    return;
  }

  const QV_BOX area(job->x0, job->y0, job->x1, job->y1);
  if (!page->IsDisplayListDone()) {
    list->pageBox = crop;
    list->visibleBox = area;
    page->BuildDisplayList(0);
  } else {
    list->visibleBox = area;
    list->LoadImages(true);
  }

  QvPaintContext ctx = painting;
  if (page->IsTransparent()) {
    const QV_BOX device(job->x0 * job->scaleX, job->y0 * job->scaleY, job->x1 * job->scaleX,
                        job->y1 * job->scaleY);
    // Without a layer the page is drawn straight onto the target.
    if (QvPaintContext layer = output->BeginOffscreen(ctx, device)) ctx = layer;
  }

  if (page->DrawJob(job, ctx, output, nullptr, crop) != 0) {
    const uint64_t flags = (static_cast<uint64_t>(static_cast<uint32_t>(job->flags)) << 32) |
                           static_cast<uint32_t>(job->parameter);
    const int32_t count = list->GetCount();
    SLPathDrawScratch scratch(output);
    for (int32_t i = 0; i < count; ++i) {
      SLGraphicsEntry entry;
      list->GetEntry(i, &entry);
      if (entry.object == nullptr) continue;
      page->DrawEntry(entry, output, job, ctx, flags, job->rotation);
      if (job->releaseImages != 0 && entry.object->GetType() == SL_IMAGE) {
        entry.object->FreeDecoded();
      }
    }
    page->EndDrawJob(output);
    page->UpdatePlacedImages();
  }

  if (output->HasOffscreen()) output->EndOffscreen();
  list->ClearPending();
  output->EndPaint(painting);
}

}  // namespace

bool IsDrawableRequest(const QVP_RENDER_REQUEST* r) {
  if (r == nullptr || r->target == nullptr) return false;
  for (double v : {r->x0, r->y0, r->x1, r->y1, r->scaleX, r->scaleY, r->rotation}) {
    if (!std::isfinite(v)) return false;
  }
  if (!(r->scaleX > 0 && r->scaleY > 0)) return false;
  return std::fabs((r->x1 - r->x0) * (r->y1 - r->y0)) > 1;
}

int32_t SyncPDThreadMediator::Run(QVP_RENDER_BATCH* batch) {
  RunPageRenderJobs(batch);
  return 0;
}

int32_t RunPageRenderJobs(QVP_RENDER_BATCH* batch) {
  if (batch == nullptr || batch->jobs == nullptr || batch->document == nullptr ||
      batch->output == nullptr) {
    return 0;
  }
  for (uint32_t i = 0; i < batch->count; ++i)
    RunJob(&batch->jobs[i], batch->document, batch->output);
  return 0;
}

int32_t DLDoc::RenderPage(QVP_RENDER_REQUEST* request) {
  if (!IsDrawableRequest(request)) return -1;
  IQVOutputSystem* output = CreateOutputSystem(0);
  if (output == nullptr) return -1;
  output->SetGamma(request->gamma);
  QVP_RENDER_REQUEST job = *request;
  QVP_RENDER_BATCH batch{&job, 1, this, output};
  SyncPDThreadMediator runner;
  runner.Run(&batch);
  delete output;
  return 1;
}
