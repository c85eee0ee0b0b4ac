#pragma once
// The element interfaces the reader receives for animated pictures,
// formulas, 3D models and exercise blocks. Each points at an element it
// does not own.
#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/Epub/Header/QVEPageEleImpls.h"
#include "Engine/Epub/Header/QVEPageQueryRecords.h"
#include "Engine/Epub/PageElements/Header/QVEPageElement.h"

class QVEImageEle;
class QVEFormulaEle;
class QVE3dModelEle;
class QVEBlockEle;
class QVEIFSImageBlockEle;
class IQVOutputImage;
class IQVOutputGif;

// Composed frames are kept at the full screen size, four bytes a pixel; a
// file may claim any screen and any number of frames, so the layer and the
// frames kept together stay within this.
constexpr uint64_t kQVEGifComposeBudget = 256ull << 20;

class QVEGIFEleImpl : public IQVEGIFEleImpl {
 public:
  explicit QVEGIFEleImpl(QVEImageEle* element, uint64_t budget = kQVEGifComposeBudget);
  ~QVEGIFEleImpl() override;
  QVEGIFEleImpl(const QVEGIFEleImpl&) = delete;
  QVEGIFEleImpl& operator=(const QVEGIFEleImpl&) = delete;

  int32_t GetElementType() override;
  uint32_t GetWidth() override { return width_; }
  uint32_t GetHeight() override { return height_; }
  uint32_t GetFrameCount() override { return frameCount_; }
  QV_BOX GetBoundary() override { return info_.box; }
  const wchar_t* GetMainTitle() override;
  const wchar_t* GetSubtitle() override;
  bool GetImageByIndex(uint32_t index, const QVE_RENDER_TARGET* target) override;
  bool GetFrameInfoByIndex(uint32_t index, int32_t* delay) override;

  size_t GetComposedCount() const { return frames_.size(); }
  IQVOutputImage* GetComposedFrame(size_t index) const {
    return index < frames_.size() ? frames_[index].get() : nullptr;
  }

 private:
  void ComposeFrames(IQVOutputGif* gif, uint64_t budget);

  QVEImageEle* element_;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  uint32_t frameCount_ = 0;
  std::vector<int32_t> delays_;
  std::vector<std::unique_ptr<IQVOutputImage>> frames_;
  QVE_HITTEST_OBJECT_INFO info_;
};

class QVEFormulaEleImpl : public IQVEFormulaEleImpl {
 public:
  explicit QVEFormulaEleImpl(QVEFormulaEle* element) : element_(element) {}
  int32_t GetElementType() override;
  double GetWidth() override;
  double GetHeight() override;
  bool RenderToBitmap(const QVE_RENDER_TARGET* target) override;

 private:
  QVEFormulaEle* element_;
};

class QVE3dModelEleImpl : public IQVE3dModelEleImpl {
 public:
  explicit QVE3dModelEleImpl(QVE3dModelEle* element) : element_(element) {}
  int32_t GetElementType() override;
  const wchar_t* GetSource() override;
  // The reader places the model itself.
  QV_BOX GetBoundary() override { return {}; }
  bool OpenResource(const wchar_t* path, QVEMediaResource* out) override;
  void CloseResource(QVEMediaResource* resource) override;

 private:
  QVE3dModelEle* element_;
};

class QVEExerciseEleImpl : public IQVEExerciseEleImpl {
 public:
  explicit QVEExerciseEleImpl(QVEBlockEle* element) : element_(element) {}
  int32_t GetElementType() override;
  QV_BOX GetBoundary() override;
  int32_t GetExerciseKind() override;
  bool GetRange(QV_FLOWPOSITION* begin, QV_FLOWPOSITION* end) override;
  QVEFlexPage* CreateNodePage() override;

 private:
  QVEBlockEle* element_;
};

class QVEIFSImageBlockEleImpl : public IQVEIFSImageBlockEleImpl {
 public:
  explicit QVEIFSImageBlockEleImpl(QVEIFSImageBlockEle* element) : element_(element) {}
  int32_t GetElementType() override;
  int32_t GetFrameCount() override;
  void GetFrameBoundary(int32_t index, double* width, double* height) override;
  QVEFlexPage* GetFrame(int32_t index) override;

 private:
  QVEIFSImageBlockEle* element_;
};

// The interface of an element by its kind (the caller's): formulas, GIF
// images, 3D models, exercise blocks and frame-sequence image blocks; null
// for any other element.
IQVEPageEleImpl* QVECreateElementImpl(QVEPageElement* element);
