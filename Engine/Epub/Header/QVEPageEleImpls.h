#pragma once
// Small interfaces through which the reader animates, redraws or opens one
// page element outside the page image. An interface never owns its
// element: release it before the page frees its elements. Without an
// element every operation answers its neutral value. Virtual operations are
// declared in slot order.
#include <cstdint>

#include "Engine/Codecs/Encoders/Header/QvBitmap.h"
#include "Engine/Epub/Base/Header/QVEResourceOpener.h"
#include "Engine/Kernel/Text/Header/QvBox.h"
#include "Engine/Kernel/Text/Header/QvFlowPosition.h"

class QVEFlexPage;

// The caller's bitmap an interface draws into, and the scale it draws at.
struct QVE_RENDER_TARGET {
  int32_t paintKind = 1;
  QV_BITMAP* bitmap = nullptr;
  double scale = 1.0;
};

class IQVEPageEleImpl {
 public:
  // The element's kind; 0 without an element.
  virtual int32_t GetElementType() = 0;
  virtual ~IQVEPageEleImpl() = default;
};

// An animated picture, every frame composed once onto its logical screen.
class IQVEGIFEleImpl : public IQVEPageEleImpl {
 public:
  virtual uint32_t GetWidth() = 0;
  virtual uint32_t GetHeight() = 0;
  // As the file claims it; frames that could not be composed are missing
  // from the indexes below.
  virtual uint32_t GetFrameCount() = 0;
  virtual QV_BOX GetBoundary() = 0;
  // Owned by the interface; null without such a title.
  virtual const wchar_t* GetMainTitle() = 0;
  virtual const wchar_t* GetSubtitle() = 0;
  // Draws a composed frame over (0, 0, width x scale, height x scale).
  virtual bool GetImageByIndex(uint32_t index, const QVE_RENDER_TARGET* target) = 0;
  // The frame's delay in milliseconds.
  virtual bool GetFrameInfoByIndex(uint32_t index, int32_t* delay) = 0;
};

class IQVEFormulaEleImpl : public IQVEPageEleImpl {
 public:
  virtual double GetWidth() = 0;
  virtual double GetHeight() = 0;
  // The formula with its top-left corner at the bitmap's origin.
  virtual bool RenderToBitmap(const QVE_RENDER_TARGET* target) = 0;
};

class IQVE3dModelEleImpl : public IQVEPageEleImpl {
 public:
  // Owned by the element; null when the model has no source.
  virtual const wchar_t* GetSource() = 0;
  virtual QV_BOX GetBoundary() = 0;
  // Only the model's own files open; close a filled record with
  // CloseResource.
  virtual bool OpenResource(const wchar_t* path, QVEMediaResource* out) = 0;
  virtual void CloseResource(QVEMediaResource* resource) = 0;
};

class IQVEExerciseEleImpl : public IQVEPageEleImpl {
 public:
  virtual QV_BOX GetBoundary() = 0;
  // 1 single choice, 2 multiple choice, 3 judgment, 4 cloze, 0 other.
  virtual int32_t GetExerciseKind() = 0;
  virtual bool GetRange(QV_FLOWPOSITION* begin, QV_FLOWPOSITION* end) = 0;
  // A page showing the exercise's node alone (the caller's), or null.
  virtual QVEFlexPage* CreateNodePage() = 0;
};

class IQVEIFSImageBlockEleImpl : public IQVEPageEleImpl {
 public:
  virtual int32_t GetFrameCount() = 0;
  virtual void GetFrameBoundary(int32_t index, double* width, double* height) = 0;
  // The caller's page, or null.
  virtual QVEFlexPage* GetFrame(int32_t index) = 0;
};
