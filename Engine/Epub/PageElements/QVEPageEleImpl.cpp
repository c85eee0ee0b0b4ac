#include "Engine/Epub/PageElements/Header/QVEPageEleImpl.h"

#include "Engine/Epub/Base/Header/QVEUtil.h"
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"
#include "Engine/Epub/PageElements/Header/QVEImageEle.h"
#include "Engine/Epub/PageElements/Header/QVEImgBlockEle.h"
#include "Engine/Epub/PageElements/Header/QVEInlineObjectEle.h"
#include "Engine/Kernel/Lang/Header/TextPieceList.h"
#include "Engine/Output/Header/IQVOutputGif.h"
#include "Engine/Output/Header/IQVOutputSystem.h"

// --- Animated picture ---

QVEGIFEleImpl::QVEGIFEleImpl(QVEImageEle* element, uint64_t budget) : element_(element) {
  if (!element_ || element_->GetKind() != QVE_ELE_MULTIFRAME) return;
  std::unique_ptr<IQVOutputGif> gif(element_->CreateGif());
  if (gif) {
    width_ = gif->GetWidth();
    height_ = gif->GetHeight();
    frameCount_ = gif->GetFrameCount();
    ComposeFrames(gif.get(), budget);
  }
  element_->GetImageInfo(&info_);
}

QVEGIFEleImpl::~QVEGIFEleImpl() { QVEImageEle::FreeImageInfo(&info_); }

int32_t QVEGIFEleImpl::GetElementType() { return element_ ? element_->GetKind() : 0; }

void QVEGIFEleImpl::ComposeFrames(IQVOutputGif* gif, uint64_t budget) {
  const uint64_t frameBytes = static_cast<uint64_t>(width_) * height_ * 4;
  // The layer and the first frame must both fit, or nothing is composed.
  if (frameBytes == 0 || frameBytes > budget / 2) return;
  const uint64_t keepable = budget / frameBytes - 1;  // frames beside the layer
  std::unique_ptr<IQVOutputSystem> out(CreateOutputSystem(0));
  if (!out) return;
  const auto W = static_cast<int32_t>(width_), H = static_cast<int32_t>(height_);
  std::unique_ptr<IQVOutputImage> layer(out->PushLayer(W, H));
  if (!layer) return;
  QV_GIF_FRAME_INFO prev{};
  bool havePrev = false;
  for (uint32_t i = 0; i < frameCount_ && frames_.size() < keepable; ++i) {
    QV_GIF_FRAME_INFO info{};
    gif->GetFrameInfo(i, &info);  // a frame without control block keeps its placement
    std::unique_ptr<IQVOutputImage> picture(gif->GetFrameImage(i));
    const bool drawable = picture && picture->GetWidth() != 0 && picture->GetHeight() != 0;
    if (i > 0 && havePrev && (prev.disposal == 2 || prev.disposal == 3) && drawable) {
      // The previous frame's area goes back to transparent (for 3 as for 2).
      out->PopLayer();
      layer.reset();
      layer.reset(out->PushLayer(W, H));
      if (!layer) return;
      const double x0 = prev.left, y0 = prev.top;
      const double x1 = x0 + prev.width, y1 = y0 + prev.height;
      const bool whole = x0 <= 0 && y0 <= 0 && x1 >= W && y1 >= H;
      if (!frames_.empty() && !whole && x1 > x0 && y1 > y0) {
        IQVOutputImage* last = frames_.back().get();
        const QV_BOX strips[4] = {QV_BOX(0, 0, W, y0), QV_BOX(x1, y0, W, y1), QV_BOX(0, y1, W, H),
                                  QV_BOX(0, y0, x0, y1)};
        for (const QV_BOX& s : strips) {
          if (s.x1 <= s.x0 || s.y1 <= s.y0) continue;
          out->DrawImageRect(nullptr, &s, &s, last, 1.0);
        }
      }
    }
    // The reader's information of the frame before, whether drawn or not.
    prev = info;
    havePrev = true;
    if (!drawable) continue;
    out->DrawImage(nullptr, picture.get(), info.left, info.top, 1.0);
    std::unique_ptr<IQVOutputImage> composed(layer->Clone());
    if (!composed) continue;
    frames_.push_back(std::move(composed));
    delays_.push_back(info.delay);
  }
  out->PopLayer();
}

const wchar_t* QVEGIFEleImpl::GetMainTitle() {
  return info_.mainTitle ? info_.mainTitle->GetText() : nullptr;
}

const wchar_t* QVEGIFEleImpl::GetSubtitle() {
  return info_.subtitle ? info_.subtitle->GetText() : nullptr;
}

bool QVEGIFEleImpl::GetImageByIndex(uint32_t index, const QVE_RENDER_TARGET* target) {
  if (!target || index >= frames_.size()) return false;
  std::unique_ptr<IQVOutputSystem> out(CreateOutputSystem(0));
  if (!out) return false;
  double dpiX = 0, dpiY = 0;
  QvPaintContext ctx = out->BeginPaint(target->paintKind, target->bitmap, &dpiX, &dpiY);
  if (!ctx) return false;
  const QV_BOX box(0, 0, width_ * target->scale, height_ * target->scale);
  out->DrawImageFull(ctx, &box, frames_[index].get(), 1.0);
  out->EndPaint(ctx);
  return true;
}

bool QVEGIFEleImpl::GetFrameInfoByIndex(uint32_t index, int32_t* delay) {
  if (!delay || index >= delays_.size()) return false;
  *delay = delays_[index];
  return true;
}

// --- Formula ---

int32_t QVEFormulaEleImpl::GetElementType() { return element_ ? element_->GetKind() : 0; }
double QVEFormulaEleImpl::GetWidth() { return element_ ? element_->GetWidth() : 0; }
double QVEFormulaEleImpl::GetHeight() { return element_ ? element_->GetHeight() : 0; }
bool QVEFormulaEleImpl::RenderToBitmap(const QVE_RENDER_TARGET* target) {
  if (!element_ || !target) return false;
  const QVE_RENDER_TARGET copy = *target;
  return element_->RenderToBitmap(copy);
}

// --- 3D model ---

int32_t QVE3dModelEleImpl::GetElementType() { return element_ ? element_->GetKind() : 0; }
const wchar_t* QVE3dModelEleImpl::GetSource() {
  if (!element_ || element_->GetModelSource().GetLength() == 0) return nullptr;
  return element_->GetModelSource().GetBuffer();
}
bool QVE3dModelEleImpl::OpenResource(const wchar_t* path, QVEMediaResource* out) {
  return element_ ? element_->OpenResource(path, out) : false;
}
void QVE3dModelEleImpl::CloseResource(QVEMediaResource* resource) {
  QVE3dModelEle::CloseResource(resource);
}

// --- Exercise block ---

int32_t QVEExerciseEleImpl::GetElementType() { return element_ ? element_->GetKind() : 0; }
QV_BOX QVEExerciseEleImpl::GetBoundary() {
  return element_ ? element_->GetBoundary().box : QV_BOX();
}
int32_t QVEExerciseEleImpl::GetExerciseKind() {
  return element_ ? QVEUtil::ExerciseKindFromCode(element_->GetNodeCode()) : 0;
}
bool QVEExerciseEleImpl::GetRange(QV_FLOWPOSITION* begin, QV_FLOWPOSITION* end) {
  if (!begin || !end) return false;
  *begin = element_ ? element_->GetBegin() : QV_FLOWPOSITION();
  *end = element_ ? element_->GetEnd() : QV_FLOWPOSITION();
  return true;
}
QVEFlexPage* QVEExerciseEleImpl::CreateNodePage() {
  return element_ ? element_->CreateExerciseNodePage() : nullptr;
}

// --- Image-frame sequence ---

int32_t QVEIFSImageBlockEleImpl::GetElementType() { return element_ ? element_->GetKind() : 0; }
int32_t QVEIFSImageBlockEleImpl::GetFrameCount() {
  return element_ ? static_cast<int32_t>(element_->GetFrameCount()) : 0;
}
void QVEIFSImageBlockEleImpl::GetFrameBoundary(int32_t index, double* width, double* height) {
  if (element_) {
    element_->GetFrameSize(index, width, height);
    return;
  }
  if (width) *width = 0;
  if (height) *height = 0;
}
QVEFlexPage* QVEIFSImageBlockEleImpl::GetFrame(int32_t index) {
  QVEFlexPage* page = nullptr;
  if (element_) element_->GetFrame(index, &page);
  return page;
}

IQVEPageEleImpl* QVECreateElementImpl(QVEPageElement* e) {
  if (!e) return nullptr;
  switch (e->GetKind()) {
    case QVE_ELE_FORMULA:
      return new QVEFormulaEleImpl(static_cast<QVEFormulaEle*>(e));
    case QVE_ELE_MULTIFRAME:
      return new QVEGIFEleImpl(static_cast<QVEImageEle*>(e));
    case QVE_ELE_3DMODEL:
      return new QVE3dModelEleImpl(static_cast<QVE3dModelEle*>(e));
    case QVE_ELE_EXERCISE:
      return new QVEExerciseEleImpl(static_cast<QVEBlockEle*>(e));
    case QVE_ELE_IMGBLOCK:
      if (static_cast<QVEPageXElement*>(e)->GetBlockType() != QVE_IMGBLOCK_FULLSCREEN) return nullptr;
      return new QVEIFSImageBlockEleImpl(static_cast<QVEIFSImageBlockEle*>(e));
    default:
      return nullptr;
  }
}
