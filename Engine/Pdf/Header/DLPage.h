// One page of an open PDF document: its attributes, its content references
// and the caches drawing and text build from them.
#pragma once

#include <atomic>
#include <cstdint>

#include "Engine/Pdf/Header/DLPageTree.h"
#include "Engine/Pdf/Header/IQVPPage.h"
#include "Engine/Pdf/Header/OLObject.h"
#include "Engine/Pdf/Header/SLContentStream.h"
#include "Engine/Pdf/Header/SLDisplayList.h"

class DLCatalog;
class DLDoc;
class PDFParser;
class SLResourceCache;

// What GetObjectId fills: the page dictionary's number and generation.
struct DLObjectId {
  int32_t reserved;
  int32_t number;
  int32_t generation;
};

class DLPage : public DLPageTreeNode, public DLObject, public IQVPPage {
 public:
  DLPage(PDFParser* parser, OLDict* dict, DLPageTree* parent, int32_t index,
         SLResourceCache* cache, DLDoc* document, DLCatalog* catalog = nullptr);
  DLPage(const DLPage&) = delete;
  DLPage& operator=(const DLPage&) = delete;
  ~DLPage() override;

  int32_t IsPageTree() override { return 0; }

  int32_t GetPageBox(int32_t kind, QV_BOX* out) override;
  int32_t GetPageIndex() override { return index_; }
  int32_t GetRotation() override { return attributes_ != nullptr ? attributes_->rotation : 0; }
  double GetResolutionScale() override;
  void PageLengthToDevice(double* value) override;
  void PagePointToDevice(QV_POS* point) override;
  void PageRectToDevice(QV_BOX* box) override;
  void PageLengthToView(double*) override {}
  void PagePointToView(QV_POS*) override {}
  void PageRectToView(QV_BOX*) override {}
  void DeviceLengthToPage(double* value) override;
  void DevicePointToPage(QV_POS* point) override;
  void DeviceRectToPage(QV_BOX* box) override;
  void ViewLengthToPage(double*) override {}
  void ViewPointToPage(QV_POS*) override {}
  void ViewRectToPage(QV_BOX*) override {}
  // Text, images and annotations come with the text and annotation
  // readers; until then they find nothing.
  int32_t GetBeginPosition(QV_FLOWPOSITION*) override { return 0; }
  int32_t GetEndPosition(QV_FLOWPOSITION*) override { return 0; }
  IQVPPageDistiller* GetTextDistiller() override { return nullptr; }
  int32_t GetText(wchar_t**, int32_t*, int32_t, int32_t) override { return 0; }
  int32_t SelectTextInRect(int64_t, int64_t, int64_t, int64_t, int32_t, int32_t, int32_t,
                           QVP_RECT**, int32_t*, wchar_t**, int32_t*, QV_FLOWPOSITION*,
                           QV_FLOWPOSITION*) override {
    return 0;
  }
  int32_t GetTextRectsBetween(const QV_FLOWPOSITION*, const QV_FLOWPOSITION*, int32_t, int32_t,
                              QVP_RECT**, int32_t*) override {
    return 0;
  }
  int32_t HitTestTextAt(int64_t, int64_t, int32_t, QVP_RECT**, int32_t*, wchar_t**,
                        int32_t*) override {
    return 0;
  }
  int32_t HitTestText(int64_t, int64_t, int32_t, int32_t, QVP_RECT**, int32_t*, wchar_t**,
                      int32_t*, QV_FLOWPOSITION*, QV_FLOWPOSITION*) override {
    return 0;
  }
  int32_t GetContentTextStream(void**, int32_t) override { return 0; }
  int32_t GetImageInfos(SLImageInfo**, int32_t*) override { return 0; }
  IQVPImageEnumerator* CreateImageEnumerator() override { return nullptr; }
  void ReleaseImageEnumerator(IQVPImageEnumerator*) override {}
  int32_t FindText(const void*, QVP_FIND_RESULT**, int32_t*) override { return 0; }
  int32_t UnloadContent() override;
  int32_t Release() override;
  IQVPAnnotList* GetAnnotations() override;
  IQVPAnnotList* GetOrCreateAnnotations() override;
  void ReleaseAnnotations() override {}

  int32_t AddRef() { return refs_.fetch_add(1) + 1; }
  // Drops one reference for a holder that already holds the catalog's page
  // mutex (the catalog itself); deletes the page at zero without calling
  // back into the catalog. The remaining count.
  int32_t ReleaseHeld();
  int32_t GetRefCount() const { return refs_.load(); }
  int32_t LoadPageInfo();
  int32_t LoadContent();
  void GetBox(int32_t kind, QV_BOX* out);
  DLObjectId GetObjectId();
  const DLPageAttributes* GetAttributes() const { return attributes_; }
  OLDict* GetDict() { return dict_; }
  DLPageTree* GetParent() { return parent_; }
  OLObject* GetContents() { return contents_; }
  OLObject* GetResources() { return resources_; }
  bool IsContentLoaded() const { return contentLoaded_; }
  bool IsTransparent() const { return transparency_; }
  bool IsDisplayListDone() const { return displayListDone_; }
  void SetCatalog(DLCatalog* catalog) { catalog_ = catalog; }
  // mode 0 fills the display list (once, until UnloadContent), 1 runs a
  // text pass; the interpreter's answer, 0 when nothing ran.
  int32_t BuildDisplayList(int32_t mode);
  // Never null.
  SLDisplayList* GetDisplayList();

 private:
  double Scale() const;

  // What the content interpreter reads of the page.
  class ContentPage : public ISLContentPage {
   public:
    explicit ContentPage(DLPage* page) : page_(page) {}
    int32_t GetPageIndex() override { return page_->index_; }
    PDFParser* GetParser() override { return page_->parser_; }
    OLObject* GetContents() override { return page_->contents_; }
    OLObject* GetResources() override { return page_->resources_; }
    int32_t GetRotation() override { return page_->GetRotation(); }
    QV_BOX GetCropBox() override {
      QV_BOX box;
      page_->GetBox(1, &box);
      return box;
    }
    SLDisplayList* GetDisplayList() override { return page_->GetDisplayList(); }

   private:
    DLPage* page_;
  };

  std::atomic<int32_t> refs_{0};
  PDFParser* parser_;
  OLDict* dict_;
  DLPageTree* parent_;
  int32_t index_;
  bool infoLoaded_ = false;
  bool contentLoaded_ = false;
  SLResourceCache* cache_;
  DLPageAttributes* attributes_ = nullptr;
  OLObject* annots_ = nullptr;
  OLObject* contents_ = nullptr;
  OLObject* resources_ = nullptr;
  bool displayListDone_ = false;
  bool transparency_ = false;
  DLDoc* document_;
  DLCatalog* catalog_;
  SLContentStream interpreter_;
  SLDisplayList* displayList_ = nullptr;
  ContentPage contentPage_{this};
};
