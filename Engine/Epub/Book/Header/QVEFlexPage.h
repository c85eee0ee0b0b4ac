#pragma once
// One page of free height laid out from one node: a fixed width, as high as
// the content needs. Galleries and callouts show their parts on these, and
// the reader shows a node opened by id on one.
#include <cstdint>
#include <memory>

#include "Engine/Epub/Book/Header/QVESection.h"

class IQVEFlexPage {
 public:
  virtual ~IQVEFlexPage() = default;
  virtual void SetBodyFontSize(double size) = 0;
  virtual int32_t SetBodyFontFamily(const wchar_t* family, const wchar_t* path,
                                    int32_t charset) = 0;
  virtual void SetLineGap(double factor) = 0;
  virtual void SetParaSpacing(double factor) = 0;
  virtual void SetTabStop(double em) = 0;
  virtual void SetFirstLineIndent(double em) = 0;
  virtual void SetTextColor(const QVARGB* color) = 0;
  virtual void UseBookTextColor() = 0;
  virtual void SetTypesetOption(const QVE_TYPESET_OPTION* option) = 0;
  virtual void SetOrigin(double x, double y) = 0;
  virtual void SetPageWidth(double width) = 0;
  virtual void SetPageHeight(double height) = 0;
  virtual void LayoutWithFlag() = 0;
  virtual void FreeElements() = 0;
  virtual void Layout() = 0;
  virtual double GetLayoutWidth() = 0;
  virtual double GetLayoutHeight() = 0;
  virtual int32_t Render(const QVE_RENDER_OPTION* option) = 0;
  virtual int32_t RenderArea(const QVE_RENDER_OPTION* option, const QV_BOX* area) = 0;
  virtual wchar_t* GetTextContent() = 0;
  virtual void FreeString(wchar_t* text) = 0;
  virtual int32_t GetTextRects(const QV_FLOWPOSITION* start, const QV_FLOWPOSITION* end,
                               QV_BOX** rects, int32_t* count) = 0;
  virtual int32_t GetTextRectsExtended(const QV_FLOWPOSITION* start, const QV_FLOWPOSITION* end,
                                       QV_BOX** rects, int32_t* count) = 0;
  virtual void FreeRects(QV_BOX* rects) = 0;
  virtual int32_t HitTestTextDefault(double x, double y, QV_FLOWPOSITION* start,
                                     QV_FLOWPOSITION* end) = 0;
  virtual int32_t HitTestText(double x, double y, int32_t mode, QV_FLOWPOSITION* start,
                              QV_FLOWPOSITION* end) = 0;
  virtual int32_t GetSelectionByPointsStrict(double x1, double y1, double x2, double y2,
                                             QV_FLOWPOSITION* start, QV_FLOWPOSITION* end) = 0;
  virtual int32_t GetSelectionByPoints(double x1, double y1, double x2, double y2, int32_t mode,
                                       QV_FLOWPOSITION* start, QV_FLOWPOSITION* end) = 0;
  virtual int32_t HitTestObject(double x, double y, QVE_HITTEST_OBJECT_INFO* info) = 0;
  virtual void FreeHitTestObjectInfo(QVE_HITTEST_OBJECT_INFO* info) = 0;
  virtual int32_t HitTestLink(double x, double y, QVE_LINK_INFO* info) = 0;
  virtual void FreeLinkInfo(QVE_LINK_INFO* info) = 0;
  virtual int32_t GetTextContentInfo(const QV_FLOWPOSITION* start, const QV_FLOWPOSITION* end,
                                     QVETextContentInfo* info) = 0;
  virtual void FreeTextContentInfo(QVETextContentInfo* info) = 0;
  virtual IQVEImageIterator* CreateImageIterator() = 0;
  virtual void ReleaseImageIterator(IQVEImageIterator* iterator) = 0;
};

class QVEFlexPage : public IQVEFlexPage {
 public:
  // mode 0: width fixed (what every creator makes).
  static QVEFlexPage* Create(int32_t mode, const QVEHTMLStructureDoc* doc,
                             QVEResourceOpenFunction opener, QVEImagePathSizeFunction imageSize,
                             IQVFontEngineLite* fontEngine);
  // Makes gallery and callout elements build their parts on flexible pages.
  static void InstallNodePageMaker();

  QVEFlexPage(int32_t mode, const QVEHTMLStructureDoc* doc, QVEResourceOpenFunction opener,
              QVEImagePathSizeFunction imageSize, IQVFontEngineLite* fontEngine,
              bool ownsFontEngine = false);
  ~QVEFlexPage() override;
  QVEFlexPage(const QVEFlexPage&) = delete;
  QVEFlexPage& operator=(const QVEFlexPage&) = delete;

  void SetBodyFontSize(double size) override { options_.bodyFontSize = size; }
  int32_t SetBodyFontFamily(const wchar_t* family, const wchar_t* path, int32_t charset) override;
  void SetLineGap(double factor) override { options_.lineGap = factor; }
  void SetParaSpacing(double factor) override { options_.paraSpacing = factor; }
  void SetTabStop(double em) override { options_.tabStop = em; }
  void SetFirstLineIndent(double em) override { options_.firstLineIndent = em; }
  void SetTextColor(const QVARGB* color) override;
  void UseBookTextColor() override { options_.useBookTextColor = 1; }
  void SetTypesetOption(const QVE_TYPESET_OPTION* option) override;
  void SetOrigin(double x, double y) override {
    originX_ = x;
    originY_ = y;
  }
  void SetPageWidth(double width) override {
    if (mode_ == 0) width_ = width;
  }
  void SetPageHeight(double height) override {
    if (mode_ == 1) height_ = height;
  }
  void LayoutWithFlag() override { RunLayout(true); }
  void FreeElements() override { root_.reset(); }
  void Layout() override { RunLayout(false); }
  double GetLayoutWidth() override { return layoutWidth_ + 1; }
  double GetLayoutHeight() override { return layoutHeight_ + 1; }
  int32_t Render(const QVE_RENDER_OPTION* option) override;
  int32_t RenderArea(const QVE_RENDER_OPTION* option, const QV_BOX* area) override;
  wchar_t* GetTextContent() override;
  void FreeString(wchar_t* text) override;
  int32_t GetTextRects(const QV_FLOWPOSITION* start, const QV_FLOWPOSITION* end, QV_BOX** rects,
                       int32_t* count) override;
  int32_t GetTextRectsExtended(const QV_FLOWPOSITION* start, const QV_FLOWPOSITION* end,
                               QV_BOX** rects, int32_t* count) override;
  void FreeRects(QV_BOX* rects) override { delete[] rects; }
  int32_t HitTestTextDefault(double x, double y, QV_FLOWPOSITION* start,
                             QV_FLOWPOSITION* end) override;
  int32_t HitTestText(double x, double y, int32_t mode, QV_FLOWPOSITION* start,
                      QV_FLOWPOSITION* end) override;
  int32_t GetSelectionByPointsStrict(double x1, double y1, double x2, double y2,
                                     QV_FLOWPOSITION* start, QV_FLOWPOSITION* end) override;
  int32_t GetSelectionByPoints(double x1, double y1, double x2, double y2, int32_t mode,
                               QV_FLOWPOSITION* start, QV_FLOWPOSITION* end) override;
  int32_t HitTestObject(double x, double y, QVE_HITTEST_OBJECT_INFO* info) override;
  void FreeHitTestObjectInfo(QVE_HITTEST_OBJECT_INFO* info) override;
  int32_t HitTestLink(double x, double y, QVE_LINK_INFO* info) override;
  void FreeLinkInfo(QVE_LINK_INFO* info) override;
  int32_t GetTextContentInfo(const QV_FLOWPOSITION* start, const QV_FLOWPOSITION* end,
                             QVETextContentInfo* info) override;
  void FreeTextContentInfo(QVETextContentInfo* info) override;
  IQVEImageIterator* CreateImageIterator() override;
  void ReleaseImageIterator(IQVEImageIterator* iterator) override;

  void ClipRangeToPage(const QVEHTMLStructureNode* node, const QV_FLOWPOSITION& start,
                       const QV_FLOWPOSITION& end);
  bool IsClipped() const { return clipped_; }
  QVEBlockEle* GetRoot() const { return root_.get(); }
  QVEHTMLPaginator& GetLayoutOptions() { return options_; }
  uint64_t GetRenderResult() const { return renderResult_; }
  // (0, 0, 2 x origin + laid-out size): the origin is a margin on both sides.
  QV_BOX GetPageArea() const;

 protected:
  virtual IQVOutputSystem* CreateOutput();

 private:
  void RunLayout(bool build);
  int32_t Draw(const QVE_RENDER_OPTION* option, const QV_BOX* area);
  void ClampToArea(double* x, double* y) const;

  const QVEHTMLStructureDoc* doc_;
  QVEResourceOpenFunction opener_;
  QVENodeImageSizes sizes_;
  QVEHTMLPaginator options_;
  std::unique_ptr<QVEBlockEle> root_;
  IQVFontEngineLite* fontEngine_;
  bool ownsFontEngine_;
  const QVEHTMLStructureNode* node_ = nullptr;
  QV_FLOWPOSITION start_;
  QV_FLOWPOSITION end_;
  bool clipped_ = false;
  int32_t mode_;
  double originX_ = 0;
  double originY_ = 0;
  double width_ = 0;
  double height_ = 0;
  double layoutWidth_ = 0;
  double layoutHeight_ = 0;
  uint64_t renderResult_ = 0;
};
