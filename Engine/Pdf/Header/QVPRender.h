// Page requests of the PDF engine: the record a caller fills to have one
// rectangle of a page drawn into its pixels, the batch of jobs a runner is
// given, and the synchronous runner that draws them on the caller's thread.
#pragma once

#include <cstdint>

#include "Engine/Output/Header/QvOutputTypes.h"
#include "Engine/Pdf/Header/IQVPDoc.h"

class IQVOutputSystem;

struct QVP_RENDER_REQUEST {
  int32_t pageNumber = 0;  // from 1
  int32_t paintKind = 1;   // handed to BeginPaint
  QV_BITMAP* target = nullptr;
  // The part of the page to draw, in page units from the top-left corner of
  // the visible area, y downwards. The batch rewrites its copy into page
  // space (y upwards from the crop box's lower-left corner).
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // Zoom factors; the batch turns its copy into device pixels per page unit.
  double scaleX = 1, scaleY = 1;
  double rotation = 0;  // degrees; callers pass 0
  int32_t flags = 0;    // reach every object's drawing in the upper 32 bits
  double gamma = 1.0;
  int32_t parameter = 0;      // the lower 32 bits of what every object is drawn with
  uint8_t releaseImages = 0;  // free each image's pixels once drawn
};
// The bridge's name of the same record.
using QVP_RENDER_OPTION = QVP_RENDER_REQUEST;

struct QVP_RENDER_BATCH {
  QVP_RENDER_REQUEST* jobs = nullptr;
  uint32_t count = 0;
  IQVPDoc* document = nullptr;
  IQVOutputSystem* output = nullptr;
};

// Runs each batch at once on the calling thread.
class SyncPDThreadMediator : public IThreadMediator {
 public:
  int32_t Run(QVP_RENDER_BATCH* batch) override;
  int32_t Reserved1() override { return 1; }
  void Reserved2() override {}
  int32_t Reserved3() override { return 1; }
};

// Draws every job of the batch in order; a job for a page that does not
// exist draws nothing. 0.
int32_t RunPageRenderJobs(QVP_RENDER_BATCH* batch);

// The requests RenderPage refuses with -1 before anything is made: no
// request or target, a rectangle that is not finite or covers at most one
// square unit, a scale that is not finite and above 0, a rotation that is
// not finite.
bool IsDrawableRequest(const QVP_RENDER_REQUEST* request);
