// One page of an open PDF document: its attributes, its content references
// and the caches drawing and text build from them.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "Engine/Pdf/Header/DLPageTree.h"
#include "Engine/Pdf/Header/IQVPPage.h"
#include "Engine/Pdf/Header/OLObject.h"
#include "Engine/Pdf/Header/QVPPageText.h"
#include "Engine/Pdf/Header/ReflowPiece.h"
#include "Engine/Pdf/Header/SLContentStream.h"
#include "Engine/Pdf/Header/SLDisplayList.h"

class DLAnnotList;
class DLCatalog;
class DLDoc;
class IQVOutputSystem;
class ISLGraphics;
class PDFParser;
class SLResourceCache;
struct QVP_RENDER_REQUEST;

// What GetObjectId fills: the page dictionary's number and generation.
struct DLObjectId {
  int32_t reserved;
  int32_t number;
  int32_t generation;
};

// An image or form drawn on the page: its stream object and its box in
// page space.
struct DLPlacedImage {
  int32_t number = 0;
  int32_t generation = 0;
  QV_BOX box;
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
  // The first position of the page text and the one after its last
  // character, on this page; 0 without text.
  int32_t GetBeginPosition(QV_FLOWPOSITION* out) override;
  int32_t GetEndPosition(QV_FLOWPOSITION* out) override;
  // The page's text distiller, made and filled by the distiller pass on
  // first use; null when the content cannot be read.
  IQVPPageDistiller* GetTextDistiller() override;
  PDFTextDistiller* GetOrCreateDistiller();
  // Runs the content-text pass into `stream`; 0 when the content could not
  // be read.
  int32_t CollectContentText(ContentTextStream* stream);
  PDFParser* GetParser() { return parser_; }
  // kind 1: all text in creation order (flag: with line breaks); kind 2:
  // the text inside the page box; any other kind none. The text stays the
  // page's until the next text or selection call. 1, or 0 without text.
  int32_t GetText(wchar_t** text, int32_t* length, int32_t flag, int32_t kind) override;
  // The selections answer 0 for no text or an empty selection (the page's
  // previous buffers then stay); the outputs are cleared first. The
  // rectangles and the text are the page's until the next selection.
  int32_t SelectTextInRect(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int32_t kind,
                           int32_t flags, int32_t granularity, QVP_RECT** rects, int32_t* count,
                           wchar_t** text, int32_t* length, QV_FLOWPOSITION* start,
                           QV_FLOWPOSITION* end) override;
  int32_t GetTextRectsBetween(const QV_FLOWPOSITION* start, const QV_FLOWPOSITION* end,
                              int32_t mode, int32_t flags, QVP_RECT** rects,
                              int32_t* count) override;
  int32_t HitTestTextAt(int64_t x, int64_t y, int32_t flags, QVP_RECT** rects, int32_t* count,
                        wchar_t** text, int32_t* length) override;
  int32_t HitTestText(int64_t x, int64_t y, int32_t flags, int32_t granularity, QVP_RECT** rects,
                      int32_t* count, wchar_t** text, int32_t* length, QV_FLOWPOSITION* start,
                      QV_FLOWPOSITION* end) override;
  // *head: the page's ContentTextStream (its blocks in stream order), null
  // when the page shows no text. The kind only keys the cache: a request
  // with another kind parses again. 1, or 0 when the content cannot be
  // read.
  int32_t GetContentTextStream(void** head, int32_t kind) override;
  // How many times the content-text pass ran for GetContentTextStream.
  int32_t GetContentTextParseCount() const { return contentTextParses_; }
  // The images of the display list, nested forms included: the count, and
  // with *infos not null one record each into that array. Images appear
  // once the page has been drawn. 0 for a null count.
  int32_t GetImageInfos(SLImageInfo** infos, int32_t* count) override;
  IQVPImageEnumerator* CreateImageEnumerator() override;
  void ReleaseImageEnumerator(IQVPImageEnumerator* enumerator) override;
  // `request` is a QVP_FIND_OPTION. 1 hits found, 2 no hit or no text, 0
  // the search failed.
  int32_t FindText(const void* request, QVP_FIND_RESULT** results, int32_t* count) override;
  int32_t UnloadContent() override;
  int32_t Release() override;
  IQVPAnnotList* GetAnnotations() override;
  IQVPAnnotList* GetOrCreateAnnotations() override;
  void ReleaseAnnotations() override;
  // The page's annotation list, built on first use; null without /Annots.
  DLAnnotList* GetAnnotList();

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
  // Whether UnloadContent would let go of anything: a display list, text
  // passes or reflow pieces.
  bool HoldsContent() const {
    return displayList_ != nullptr || distiller_ != nullptr || contentText_ != nullptr ||
           reflowBuilt_ || !textOut_.empty();
  }
  void SetCatalog(DLCatalog* catalog) { catalog_ = catalog; }
  // mode 0 fills the display list (once, until UnloadContent), 1 runs a
  // text pass; the interpreter's answer, 0 when nothing ran.
  int32_t BuildDisplayList(int32_t mode);
  // Never null.
  SLDisplayList* GetDisplayList();
  // Draws the annotations into the display list after the content.
  void AppendAnnotations();
  // How many times the content was interpreted into the display list.
  int32_t GetDisplayListBuildCount() const { return displayListBuilds_; }

  // One drawing job, between DrawJob and EndDrawJob: the page keeps the
  // paint context, the output system's saved state and the transform from
  // page space to device pixels, so one page draws one job at a time.
  // `pageRect` is the page's visible box at the origin; `job` holds the
  // rectangle in page space and the scales in pixels per page unit. 1.
  int32_t DrawJob(const QVP_RENDER_REQUEST* job, QvPaintContext ctx, IQVOutputSystem* output,
                  ISLGraphics* extra, const QV_BOX& pageRect);
  // The transform that puts the top-left corner of `jobRect` on the device
  // origin at `scale` pixels per unit, turned by `rotation` degrees. 1.
  int32_t SetupDrawTransform(int32_t rotation, const QV_BOX& pageRect, const QV_BOX& jobRect,
                             IQVOutputSystem* output, double scale);
  // Draws one display-list entry with the job's transform. 1.
  int32_t DrawEntry(const SLGraphicsEntry& entry, IQVOutputSystem* output,
                    const QVP_RENDER_REQUEST* job, QvPaintContext ctx, uint64_t flags,
                    double rotation);
  // Returns the output system to the state DrawJob saved; without an output
  // system the saved state stays.
  void EndDrawJob(IQVOutputSystem* output);
  const SLMatrix& GetDrawTransform() const { return drawTransform_; }
  bool HasSavedDrawState() const { return savedToken_ != 0; }
  // Records the images and forms of the display list with their boxes,
  // unless the list was last recorded for nearly the same drawing box.
  void UpdatePlacedImages();
  const std::vector<DLPlacedImage>& GetPlacedImages() const { return placedImages_; }
  // The list the document hands the page with it; HasPlacedImage looks
  // there for a record of the same stream within 2 units on every edge.
  void SetAssignedPlacedImages(const std::vector<DLPlacedImage>& list) { assignedPlaced_ = list; }
  bool HasPlacedImage(const DLPlacedImage& record) const;

  // Reflow input (DLPageReflow.cpp). The list stays the page's until the
  // next rebuild, FreeReflowPieces or the page's end; mode 1 text pieces,
  // mode 2 line images cut from the page's rendering.
  ReflowPiece* GetReflowPieces(const QVP_REARRANGE_PARSER_OPTION* option, int32_t mode);
  void CollectTextPieces(const QV_BOX& crop, int32_t pieceFlags);
  void SegmentPageImage(const QV_BOX& crop);
  void FreeReflowPieces();
  // How many times a piece list was built (for the cache's tests).
  int32_t GetReflowBuildCount() const { return reflowBuilds_; }
  struct LineCutInput;
  void CutLineImages(const LineCutInput& in);
  // One segment's pixels as a 24-bit bitmap, white outside the rendering;
  // false when there is nothing to copy or no memory.
  static bool CopyLineImage(const LineCutInput& in, const QV_BOX& box, uint8_t** header,
                            uint8_t** pixels);
  // The whole bitmap as one block piece; takes the pixels.
  void AddWholePageImage(uint8_t* pixels, int32_t width, int32_t height);

  // Text answers over a distiller and its page text (DLPageText.h). A
  // selection is a vector of pieces, each with a box (x0, bottom, x1, top),
  // a direction (0 upright), a text and start and end positions.
  //
  // The selection's rectangles, and when both text outputs are given its
  // text, joined with "\n" between lines when bit 0 of `flags` is set; start
  // and end on this page. The page keeps both until the next selection. 0
  // for no piece.
  template <class Selection>
  int32_t BuildSelectionResult(const Selection* selection, int32_t flags, QVP_RECT** rects,
                               int32_t* count, wchar_t** text, int32_t* length,
                               QV_FLOWPOSITION* start, QV_FLOWPOSITION* end);
  // The search of FindText repeated from the start of the page text: at
  // most kQVPMaxFindHits hits.
  template <class Distiller>
  int32_t FindTextWith(Distiller* distiller, const void* request, QVP_FIND_RESULT** results,
                       int32_t* count);
  // kind 1 all text (flag: with line breaks), kind 2 the text inside the
  // page box, any other kind none. 0 without a distiller.
  template <class Distiller>
  int32_t GetTextWith(Distiller* distiller, wchar_t** text, int32_t* length, int32_t flag,
                      int32_t kind);
  // The first (last: false) position of the page text on this page.
  template <class Distiller>
  int32_t GetPositionWith(Distiller* distiller, bool first, QV_FLOWPOSITION* out);
  const QVPFindResults& GetFindResults() const { return findResults_; }

 private:
  double Scale() const;
  // Every content pass makes the content-text blocks stale.
  void ClearContentText();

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
    SLResourceCache* GetDocumentCache() override { return page_->cache_; }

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
  DLAnnotList* annotList_ = nullptr;
  OLObject* contents_ = nullptr;
  OLObject* resources_ = nullptr;
  bool displayListDone_ = false;
  bool transparency_ = false;
  DLDoc* document_;
  DLCatalog* catalog_;
  SLContentStream interpreter_;
  SLDisplayList* displayList_ = nullptr;
  int32_t displayListBuilds_ = 0;
  PDFTextDistiller* distiller_ = nullptr;
  // The content-text pass's blocks, the kind they were asked for and how
  // often they were parsed.
  ContentTextStream* contentText_ = nullptr;
  int32_t contentTextKind_ = 0;
  int32_t contentTextParses_ = 0;
  ContentPage contentPage_{this};

  // Drawing state of the job in progress.
  QvPaintContext drawContext_ = nullptr;
  int32_t savedToken_ = 0;
  SLMatrix drawTransform_;
  ISLGraphics* drawExtra_ = nullptr;

  // The drawing box the placed-image list was recorded for.
  bool placedRecorded_ = false;
  QV_BOX placedBox_;
  std::vector<DLPlacedImage> placedImages_;
  std::vector<DLPlacedImage> assignedPlaced_;

  // The reflow piece list and what it was built for.
  ReflowPiece* reflowHead_ = nullptr;
  QV_BOX reflowCrop_;
  int32_t reflowMode_ = 0;
  int32_t reflowFlags_ = 0;
  bool reflowBuilt_ = false;
  int32_t reflowBuilds_ = 0;

  // What the text answers hand out, kept until the next answer of their
  // kind.
  std::vector<QVP_RECT> rectsOut_;
  std::wstring textOut_;
  QVPFindResults findResults_;
};
