#pragma once
// A node of a chapter shown on its own: paginated into pages of its own box
// with settings of its own. The section owns its pages and lays them out.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

#include "Engine/Epub/Base/Header/QVESettings.h"
#include "Engine/Epub/Book/Header/QVEPage.h"
#include "Engine/Epub/Layout/Header/QVEHTMLPaginator.h"
#include "Engine/Epub/PageElements/Header/QVEPageElement.h"

class IQVFontEngineLite;

// Image path to pixel size: 1 known, 0 not.
using QVEImagePathSizeFunction =
    std::function<int32_t(const UnicodeString& path, uint32_t* width, uint32_t* height)>;

class IQVESection {
 public:
  virtual ~IQVESection() = default;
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
  virtual void SetPageBox(const QV_BOX* box) = 0;
  virtual int32_t Paginate(bool layout) = 0;
  virtual int64_t GetPageCount() = 0;
  virtual IQVEPage* GetPage(int64_t index) = 0;
  virtual int64_t GetPageIndexByPosition(const QV_FLOWPOSITION* position) = 0;
  virtual int32_t GetAnchorPosition(const wchar_t* id, QV_FLOWPOSITION* out) = 0;
  virtual void FreePages() = 0;
  virtual wchar_t* GetText() = 0;
  virtual void FreeString(wchar_t* text) = 0;
};

// The image-size answer shared by sections and flexible pages: the given
// function, else a cache filled by sniffing the image through the opener.
class QVENodeImageSizes {
 public:
  QVENodeImageSizes(QVEResourceOpenFunction opener, QVEImagePathSizeFunction given);
  int32_t Query(const UnicodeString& path, uint32_t* width, uint32_t* height);
  QVEImagePathSizeFunction PathFunction();
  QVEImageSizeFunction EntryFunction();

 private:
  QVEResourceOpenFunction opener_;
  QVEImagePathSizeFunction given_;
  QVEImageSizeCache cache_;
};

class QVESection : public IQVESection, public QVEPageOwner {
 public:
  // fontEngine: shared unless ownsFontEngine.
  QVESection(const QVEHTMLStructureDoc* doc, const QVEHTMLStructureNode* node,
             QVEResourceOpenFunction opener, QVEImagePathSizeFunction imageSize,
             IQVFontEngineLite* fontEngine, bool ownsFontEngine = false);
  ~QVESection() override;
  QVESection(const QVESection&) = delete;
  QVESection& operator=(const QVESection&) = delete;

  void SetBodyFontSize(double size) override { options_.bodyFontSize = size; }
  int32_t SetBodyFontFamily(const wchar_t* family, const wchar_t* path, int32_t charset) override;
  void SetLineGap(double factor) override { options_.lineGap = factor; }
  void SetParaSpacing(double factor) override { options_.paraSpacing = factor; }
  void SetTabStop(double em) override { options_.tabStop = em; }
  void SetFirstLineIndent(double em) override { options_.firstLineIndent = em; }
  void SetTextColor(const QVARGB* color) override;
  void UseBookTextColor() override { options_.useBookTextColor = 1; }
  void SetTypesetOption(const QVE_TYPESET_OPTION* option) override;
  void SetPageBox(const QV_BOX* box) override;
  int32_t Paginate(bool layout) override;
  int64_t GetPageCount() override { return static_cast<int64_t>(pages_.size()); }
  IQVEPage* GetPage(int64_t index) override;
  int64_t GetPageIndexByPosition(const QV_FLOWPOSITION* position) override;
  int32_t GetAnchorPosition(const wchar_t* id, QV_FLOWPOSITION* out) override;
  void FreePages() override;
  wchar_t* GetText() override;
  void FreeString(wchar_t* text) override;

  // --- Owner of its pages ---
  QVEResourceOpenFunction GetResourceOpener() override { return opener_; }
  QVEBlockEle* CreateRootBlock() override;
  const QVEHTMLStructureDoc* GetStructureDoc() override { return doc_; }
  int32_t LayoutPage(QVEPage* page) override;
  int32_t RenderFlowLayer(IQVOutputSystem*, QvPaintContext, const QVE_RENDER_OPTION*, int32_t,
                          const QV_BOX&) override {
    return 0;
  }
  int32_t CreateNodePage(const wchar_t*, int32_t, void**) override { return 3; }
  void ReleaseNodePage(int32_t, void*) override {}

  static bool GetStopParsingFlag() { return false; }
  QVEHTMLPaginator& GetLayoutOptions() { return options_; }
  const QVEHTMLStructureNode* GetNode() const { return node_; }

 private:
  // The node's range: its start and the position of its closing entry; the
  // whole document for the body or no node.
  QV_FLOWPOSITION First() const;
  QV_FLOWPOSITION Last() const;

  const QVEHTMLStructureDoc* doc_;
  const QVEHTMLStructureNode* node_;
  QVEResourceOpenFunction opener_;
  QVENodeImageSizes sizes_;
  QVEHTMLPaginator options_;
  QV_BOX pageBox_;
  IQVFontEngineLite* fontEngine_;
  bool ownsFontEngine_;
  std::deque<std::unique_ptr<QVEPage>> pages_;
};
