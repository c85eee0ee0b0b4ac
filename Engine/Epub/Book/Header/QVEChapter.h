#pragma once
// One spine item of an open book: its structure built on demand, its pages
// cut by the paginator and laid out when first drawn. The chapter owns its
// pages; the book owns the chapter.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Engine/Epub/Book/Header/IQVEBook.h"
#include "Engine/Epub/Book/Header/QVEComics.h"
#include "Engine/Epub/Book/Header/QVEPage.h"
#include "Engine/Epub/Book/Header/QVESection.h"
#include "Engine/Epub/Css/Header/QVECSSStyleSheetCache.h"
#include "Engine/Epub/Html/Header/QVEHTMLParseDriver.h"
#include "Engine/Epub/Layout/Header/QVEHTMLPaginator.h"
#include "Engine/Epub/Layout/Header/QVEPreBlockWidthCache.h"
#include "Engine/Epub/Layout/Header/QVETableWidthCache.h"
#include "Engine/Epub/Package/Header/QVEBaseBook.h"
#include "Engine/Epub/Package/Header/QVESmilReader.h"

class IQVFontEngineLite;
struct QVELayoutValues;

// Step pagination's state is the paginator's progress record.
using QVEPaginationState = QVEPaginationProgress;

// One page of a flow cut into pages: its lines [firstLine, lastLine] of
// the flow's line records and its bottom.
struct QVEFlowPageCut {
  size_t firstLine = 0;
  size_t lastLine = 0;
  double bottom = 0;
};

class QVEChapter : public QVEPageOwner {
 public:
  QVEChapter(int32_t index, QVEBaseBook* package, QVECSSStyleSheetCache* sheets,
             IQVFontEngineLite* fontEngine, const QVELayoutValues* values,
             std::function<bool()> stop);
  ~QVEChapter() override;
  QVEChapter(const QVEChapter&) = delete;
  QVEChapter& operator=(const QVEChapter&) = delete;

  // The structure, built once; *code 0, or why there is none.
  QVEHTMLParseDriver* GetStructure(int32_t* code = nullptr);
  const QVEHTMLStructureDoc* GetStructureDoc() override;
  // A new parse of the chapter file (the caller owns it).
  QVEHTMLParseDriver* BuildStructure(int32_t* code = nullptr);

  // Drops the pages and cuts the chapter into new ones.
  // keepElements: each page keeps the elements its cut laid out (up to
  // kKeptPages pages), for a caller that reads or draws every page next.
  int32_t Parse(bool keepElements = false);
  static constexpr size_t kKeptPages = 48;
  // Page starts only; no pages are made.
  int32_t Paginate(std::vector<QV_FLOWPOSITION>* starts);
  int32_t CreatePages(const std::vector<QV_FLOWPOSITION>& starts,
                      const std::vector<QVEResumePath>* lists);
  QVEPage* CreatePage(const QV_BOX& pageBox, const QV_BOX& contentBox,
                      const QV_FLOWPOSITION& begin, const QV_FLOWPOSITION& end);
  void FreePages();
  void ClearData();

  int64_t GetPageCount() const { return static_cast<int64_t>(pages_.size()); }
  QVEPage* GetPage(int64_t index) const;
  int64_t GetPageIndexByPosition(const QV_FLOWPOSITION& position) const;
  int32_t GetIndex() const { return index_; }
  // The page kind the chapter is laid out with (an unknown kind as 1).
  int32_t GetPageKind() const;

  // --- Owner of its pages ---
  QVEResourceOpenFunction GetResourceOpener() override;
  QVEBlockEle* CreateRootBlock() override;
  int32_t LayoutPage(QVEPage* page) override;
  int32_t RenderFlowLayer(IQVOutputSystem* output, QvPaintContext ctx,
                          const QVE_RENDER_OPTION* option, int32_t pass,
                          const QV_BOX& clip) override;
  int32_t CreateNodePage(const wchar_t* id, int32_t kind, void** object) override;
  void ReleaseNodePage(int32_t kind, void* object) override;

  QVEHTMLPaginator& GetPaginator() { return paginator_; }
  // The book's code-block widths, reached through a slot the book owns;
  // FreePages removes this chapter's entries.
  void SetPreBlockWidthCache(QVEPreBlockWidthCache* const* slot);
  // Column plans kept from the chapter's pagination for its page layouts,
  // until the pages are freed.
  const QVETableWidthCache& GetTablePlans() const { return tables_; }

  // --- Flows, steps, comics frames and overlays ---
  // Cuts the laid-out flow (content height h) into pages.
  int32_t PaginateFlow(double contentHeight);
  // The page starts PaginateFlow would make, from a layout of its own.
  int32_t GetFlowPageStarts(const QVEHTMLStructureDoc* doc, std::vector<QV_FLOWPOSITION>* starts);
  // Lines in position order; a line passing the limit opens the next page
  // unless it is the page's first or follows a keep line; keep lines raise
  // the limit to their bottom. Each next limit is the page bottom + height.
  static std::vector<QVEFlowPageCut> CutFlow(const std::vector<QVEPageLineRecord>& lines,
                                             double firstLimit, double pageHeight);
  int32_t PaginateStep(int64_t step, QVE_INCREMENTAL_PARSE_RESULT* result,
                       bool keepElements = false);
  const QVEPaginationState* GetStepState() const { return step_.get(); }
  QVEBlockEle* GetFlowObject() const { return flow_.get(); }
  double GetFlowHeight() const;
  QVEPage* GetPageAtScrollOffset(double offset) const;
  // Frame objects of this chapter into the book's table (by global index).
  void BuildComicsFrames(std::vector<std::unique_ptr<IQVEComicsFrame>>* table);
  bool HasComicsFrames() const;
  // --- Chapter offsets (QVEBookPositions.cpp) ---
  // Position to file offset and back; end converts the end of a range.
  int32_t PositionToOffset(const QV_FLOWPOSITION& position, bool end, int64_t* offset);
  int32_t OffsetToPosition(int64_t offset, bool end, QV_FLOWPOSITION* position);
  // The chapter file past its byte-order mark, seekable; the caller owns it.
  int32_t OpenContentStream(IQvStream** stream);

  // The chapter's overlay, read once; null when it has none or it fails.
  const std::vector<QVEMediaOverlayEntry>* GetMediaOverlayList();

 private:
  // A page's elements laid out while it was cut, until its page exists.
  struct KeptPage {
    std::unique_ptr<QVEBlockEle> root;
    double extents[4] = {0, 0, 0, 0};
  };
  // Sets the paginator up to keep the elements of the pages it cuts; false
  // for pages laid out another way (fixed, picture, flow, comics).
  bool StartKeeping(const QVEHTMLStructureDoc* doc, QVEPageKeeper* keeper,
                    std::vector<KeptPage>* kept);
  // Gives the kept elements to the pages from `firstPage` on.
  void AdoptKept(std::vector<KeptPage>* kept, size_t firstPage);
  void CopyLayoutValues();
  // A spine item that is an image or SVG drawing rather than a document.
  bool IsPicturePage() const;
  // Whether the chapter is laid out at its own viewport, and that size;
  // worked out once.
  void ResolveFixedLayout();
  // The colour a fixed page is painted with under its content.
  static uint32_t PageBackground(const QVEHTMLStructureDoc* doc);
  // Cuts the starts of a fixed chapter down to its one page.
  void OnePage(std::vector<QV_FLOWPOSITION>* starts, std::vector<QVEResumePath>* lists) const;
  QV_BOX ViewportBox() const { return QV_BOX(0, 0, viewportWidth_, viewportHeight_); }
  int32_t LayoutFlowPage(QVEPage* page, const QVEHTMLStructureDoc* doc);
  // The flow's page height and the first page's limit.
  void FlowMetrics(const QVEHTMLStructureDoc* doc, double* height, double* firstLimit);
  QVEImageSizeFunction EntrySizes();

  int32_t index_;
  QVEBaseBook* package_;
  QVECSSStyleSheetCache* sheets_;
  IQVFontEngineLite* fontEngine_;
  QVEHTMLPaginator paginator_;
  const QVELayoutValues* values_;
  std::function<bool()> stop_;
  std::deque<std::unique_ptr<QVEPage>> pages_;
  std::unique_ptr<QVEPaginationState> step_;
  std::atomic<QVEHTMLParseDriver*> structure_{nullptr};
  std::mutex mutex_;
  int32_t writingMode_ = 0;
  bool fixedResolved_ = false;
  bool fixed_ = false;
  double viewportWidth_ = 0;
  double viewportHeight_ = 0;
  std::unique_ptr<QVEBlockEle> flow_;
  std::unique_ptr<std::vector<QVEMediaOverlayEntry>> overlay_;
  QVEPreBlockWidthCache* const* preBlocks_ = nullptr;
  // Keyed by structure nodes: only for runs over the kept structure.
  QVETableWidthCache tables_;
};
