#include "Engine/Pdf/Header/ISLGraphics.h"

#include "Engine/Output/Header/IQVOutputSystem.h"
#include "Engine/Pdf/Header/SLForm.h"
#include "Engine/Pdf/Header/SLPath.h"
#include "Engine/Pdf/Header/SLResources.h"
#include "Engine/Pdf/Header/SLShadingPattern.h"
#include "Engine/Pdf/Header/SLText.h"

ISLGraphics::~ISLGraphics() { delete ownedResources_; }

void ISLGraphics::Draw(IQVOutputSystem*, QvPaintContext, const SLMatrix*, const QV_BOX*, uint64_t,
                       double, SLState*) {}

bool ISLGraphics::HitTest(double, double, const SLMatrix*) { return false; }

void ISLGraphics::GetBBox(QV_BOX* out) {
  if (out != nullptr) *out = QV_BOX();
}

void ISLGraphics::GetBounds(QV_BOX*, SLState*) {}

bool ISLGraphics::BuildList(SLDisplayList*, SLState*) { return false; }

SLGraphicsList* ISLGraphics::FindList(SLState*) { return nullptr; }

void ISLGraphics::MapBox(const QV_BOX* in, QV_BOX* out, const SLMatrix* matrix) {
  if (in == nullptr || out == nullptr) return;
  if (matrix == nullptr) {
    *out = *in;
    return;
  }
  // The unrounded y-up bounds of the four mapped corners.
  const double xs[4] = {in->x0, in->x0, in->x1, in->x1};
  const double ys[4] = {in->y0, in->y1, in->y1, in->y0};
  double minX = 0, maxX = 0, minY = 0, maxY = 0;
  for (int i = 0; i < 4; ++i) {
    double x, y;
    SLMatrix::TransformPoint(matrix, xs[i], ys[i], &x, &y);
    if (i == 0 || x < minX) minX = x;
    if (i == 0 || x > maxX) maxX = x;
    if (i == 0 || y < minY) minY = y;
    if (i == 0 || y > maxY) maxY = y;
  }
  *out = QV_BOX(minX, maxY, maxX, minY);
}

ISLGraphics* NewSLImage();

ISLGraphics* ISLGraphics::Create(int32_t type) {
  switch (type) {
    case SL_TEXT: return new SLText;
    case SL_PATH: return new SLPath;
    case SL_SPECIAL: return new SLSpecialOP;
    case SL_IMAGE: return NewSLImage();
    case SL_SHADING: return new SLShadingPattern;
    case SL_FORM: return new SLForm;
    case SL_TILING: return new SLTilingPattern;
    default: return nullptr;
  }
}

namespace {

bool IsKnownType(int32_t type) {
  switch (type) {
    case SL_TEXT:
    case SL_PATH:
    case SL_IMAGE:
    case SL_FORM:
    case SL_TILING:
    case SL_SHADING:
    case SL_SPECIAL: return true;
    default: return false;
  }
}

}  // namespace

int32_t ISLGraphics::Retain(ISLGraphics* object) {
  if (object == nullptr) return 0;
  return ++object->refCount_;
}

int32_t ISLGraphics::Release(ISLGraphics* object) {
  if (object == nullptr) return 0;
  const int32_t count = --object->refCount_;
  if (count <= 0) {
    if (IsKnownType(object->GetType())) delete object;
    return 0;
  }
  return count;
}

void ISLGraphics::Destroy(ISLGraphics* object) {
  if (object != nullptr && IsKnownType(object->GetType())) delete object;
}

// --- SLSpecialOP ---

void SLSpecialOP::AddSave() {
  bits_.push_back(true);
  ++operationCount_;
  ++saveCount_;
}

bool SLSpecialOP::AddRestore() {
  if (restoreCount_ >= saveCount_) return false;
  bits_.push_back(false);
  ++operationCount_;
  ++restoreCount_;
  return true;
}

void SLSpecialOP::Draw(IQVOutputSystem* output, QvPaintContext ctx, const SLMatrix*, const QV_BOX*,
                       uint64_t, double, SLState*) {
  if (output == nullptr || cursor_ >= operationCount_) return;
  if (bits_[static_cast<size_t>(cursor_)]) {
    tokens_.push_back(output->Save(ctx));
  } else if (!tokens_.empty()) {
    output->Restore(ctx);
    tokens_.pop_back();
  }
  ++cursor_;
  if (finished_ && cursor_ == operationCount_) cursor_ = 0;
}
