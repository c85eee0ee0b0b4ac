#pragma once
// The chapter paginator: cuts a parsed chapter into page starts and resume
// paths, lays single pages out again into their element trees, and is the
// options record every layout reads the reader's settings through.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Epub/Base/Header/QVESettings.h"  // QVARGB
#include "Engine/Epub/Html/Header/QVEHTMLStructureFrag.h"
#include "Engine/Epub/Layout/Header/QVEHTMLPieceProvider.h"
#include "Engine/Epub/Package/Header/QVEPackageTypes.h"
#include "Engine/Kernel/Text/Header/QvBox.h"
#include "Engine/Kernel/Text/Header/QvFlowPosition.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"
#include "Engine/LayoutForge/Simple/Header/LigareKit.h"

class IHTMLBlockProcessor;
class ILigareFontEngine;
class IQvStream;
class QVEBlockEle;
class QVEHTMLLayout;
class QVEPageXElement;
class QVETableWidthCache;
class QVERunMeasureCache;

// Where an incremental pagination stands between runs (owned by the
// chapter).
struct QVEPaginationProgress {
  uint8_t done = 0;
  int64_t stepCount = 0;  // pages left in this run; the run ends below 1
  int32_t resumeParagraph = 0;
  int32_t resumeAtom = 0;
  std::vector<const QVEHTMLStructureNode*> resumePath;
  // Where the last page's retry series ended (0 none yet), so that a page
  // a step makes starts from it as the next page of one run does.
  int64_t reachMoved = 0;
  int64_t reachAdvance = 0;
};

using QVEResumePath = std::vector<const QVEHTMLStructureNode*>;

// Where the last page run's retry series ended, for the runs of the other
// chapters laid out at the same capacity: their first pages then start
// from it rather than from the estimate, which falls short for most
// scripts and lays the page out again. A limit past a page's end gives the
// same page, so any value gives the same pages.
struct QVEPageReachHint {
  std::atomic<uint32_t> capacity{0};
  std::atomic<int64_t> moved{0};
  std::atomic<int64_t> advance{0};

  QVEPageReachHint() = default;
  QVEPageReachHint(const QVEPageReachHint& o) { *this = o; }
  QVEPageReachHint& operator=(const QVEPageReachHint& o) {
    capacity.store(o.capacity.load(std::memory_order_relaxed), std::memory_order_relaxed);
    moved.store(o.moved.load(std::memory_order_relaxed), std::memory_order_relaxed);
    advance.store(o.advance.load(std::memory_order_relaxed), std::memory_order_relaxed);
    return *this;
  }
};

// Where a fixed page puts the chapter's image: its scale, its top-left
// corner, and for the narrow-screen rule the two black bands around it.
struct QVEFixedPagePlacement {
  double scale = 0;
  double x = 0;
  double y = 0;
  uint8_t banded = 0;
  QV_BOX bands[2];
};
// kind: 2 full screen, 3 fit window, 5 and 6 spread halves, 7 vertical
// flow. False for a zero image size or a page thinner than the tolerance.
bool QVEPlaceFixedPageImage(int32_t kind, double imageWidth, double imageHeight,
                            const QV_BOX& pageBox, QVEFixedPagePlacement* out);

// Pages laid out with their elements while they are cut, for a caller that
// reads or draws each page next: the layout that found a page's end is the
// page's layout, so it is not run again.
struct QVEPageKeeper {
  // A fresh root block for the page starting at begin; null lays the page
  // out without elements.
  std::function<QVEBlockEle*(const QV_FLOWPOSITION& begin)> makeRoot;
  // The root of the page numbered `page` in the run, once the page is cut.
  std::function<void(size_t page, std::unique_ptr<QVEBlockEle> root,
                     const QV_FLOWPOSITION& layoutEnd)> keep;
};

class QVEHTMLPaginator {
 public:
  // Nesting beyond this is laid out flat by the last level.
  static constexpr size_t kMaxLayoutDepth = 64;

  using StopCallback = std::function<bool()>;
  using ResourceOpener = std::function<int32_t(const UnicodeString& path, IQvStream** out)>;
  using ImageSizeQuery =
      std::function<int32_t(const UnicodeString& path, uint32_t* w, uint32_t* h)>;

  QVEHTMLPaginator();
  ~QVEHTMLPaginator();

  // 6 missing outputs; 0 (no pages) without a document; 8 without a block
  // processor; 0 or 1 for the fixed page kinds 2 to 7; else 0.
  int32_t PaginateChapter(int32_t pageType, const QVEHTMLStructureDoc* doc,
                          const StopCallback& stop, std::vector<QV_FLOWPOSITION>* pageStarts,
                          std::vector<QVEResumePath>* resumePaths, QVEPaginationProgress* progress);
  void RunPageLoop(const QVEHTMLStructureDoc* doc, IHTMLBlockProcessor* processor,
                   std::vector<QV_FLOWPOSITION>* pageStarts,
                   std::vector<QVEResumePath>* resumePaths, QVEPaginationProgress* progress);
  // next: in the limit, out where the next page starts. A layout result.
  int32_t LayoutPage(IHTMLBlockProcessor* processor, const QVEHTMLStructureDoc* doc,
                     QVEBlockEle* target, uint8_t elementFlags, const QV_FLOWPOSITION& start,
                     QV_FLOWPOSITION* next, QVEResumePath* resumePath, const QV_BOX& pageBox,
                     const QV_BOX& contentBox);
  // 0 success, 1 failure.
  int32_t LayoutSinglePage(int32_t pageType, const QVEHTMLStructureDoc* doc, QVEBlockEle* root);
  // 0 when the fixed layout for the type placed its image, else 1.
  int32_t LayoutFixedPage(int32_t pageType, const QVEHTMLStructureDoc* doc);
  // Fixed pages: 1 laid out, 3 cannot.
  int32_t LayoutFullScreenPage(const QVEHTMLStructureDoc* doc, const QV_FLOWPOSITION& start,
                               QVEBlockEle* target, QV_FLOWPOSITION* end, const QV_BOX& pageBox);
  int32_t LayoutFitWindowPage(const QVEHTMLStructureDoc* doc, const QV_FLOWPOSITION& start,
                              QVEBlockEle* target, QV_FLOWPOSITION* end, const QV_BOX& pageBox);
  int32_t LayoutSpreadPage(int32_t pageType, const QVEHTMLStructureDoc* doc,
                           const QV_FLOWPOSITION& start, QVEBlockEle* target, QV_FLOWPOSITION* end,
                           const QV_BOX& pageBox);
  int32_t LayoutVerticalFlowPage(const QVEHTMLStructureDoc* doc, const QV_FLOWPOSITION& start,
                                 QVEBlockEle* target, QV_FLOWPOSITION* end, const QV_BOX& pageBox);
  int32_t LayoutFlexPage(IHTMLBlockProcessor* processor, const QVEHTMLStructureDoc* doc,
                         QVEBlockEle* target, const QVEHTMLStructureNode* node,
                         const QV_FLOWPOSITION& start, QV_FLOWPOSITION* end, const QV_BOX& pageBox);
  int32_t LayoutSection(IHTMLBlockProcessor* processor, const QVEHTMLStructureDoc* doc,
                        const QV_BOX& pageBox, const QV_BOX& contentBox,
                        const QV_FLOWPOSITION& start, const QV_FLOWPOSITION& end,
                        QVEBlockEle* target, QVEPageXElement* block);

  IHTMLBlockProcessor* CreateBlockProcessor(ILigareFontEngine* engine) const;
  static void DestroyBlockProcessor(IHTMLBlockProcessor* processor);
  // The padding box becomes the content box.
  void ComputeContentBox(const QVEHTMLStructureNode* firstNode, QV_BOX* pageBox,
                         QV_BOX* paddingBox) const;
  uint32_t EstimateCharCapacity(const QV_BOX& box) const;
  // Where a page from begin to end is laid out to: a little past its end, so
  // that its last line is set as it was when the pages were cut.
  QV_FLOWPOSITION PageLayoutLimit(const QVEHTMLStructureDoc* doc, const QV_FLOWPOSITION& begin,
                                  const QV_FLOWPOSITION& end, const QV_BOX& box) const;
  LigarePieceDecoParam MakeDecoParam(const QVEHTMLStructureNode* node, const QV_BOX& box) const;

  // --- The record ---
  int32_t layoutMode = 0;  // 0 paged, 1 continuous flow
  QV_BOX pageBox;
  QV_BOX paddingBox;
  double lineGap;
  double paraSpacing;
  double bodyFontSize;
  // The reader's font choices by charset (owned by the owner).
  const std::map<uint32_t, std::wstring>* bodyFontFamilies = nullptr;
  double tabStop;
  double firstLineIndent;
  QVARGB textColor = {255, 0, 0, 0};
  uint8_t useBookTextColor = 1;
  QVE_TYPESET_OPTION typesetOption{1, 0, 0.6, -1.0, 1, 1};
  int32_t writingMode[2] = {0, 0};
  QVE_DISPLAY_OPTIONS displayOptions;
  const wchar_t* bodyFontName = nullptr;
  void* fontEngine = nullptr;
  void* preBlockCacheSlot = nullptr;
  // Tables' column plans for one run: PaginateChapter fills an empty slot
  // with its own for the run; null measures every table on every page.
  QVETableWidthCache* tableWidthCache = nullptr;
  // Inline runs' widths for one page: LayoutPage fills an empty slot with
  // its own for the page; null measures every run each time it is asked.
  QVERunMeasureCache* runMeasureCache = nullptr;
  // Lines the typesetting core has laid out through this record, in both
  // passes: the measure of how much layout a page took.
  mutable uint64_t linesLaid = 0;
  // The host's fallback fonts for the layout MakeDecoParam starts; asked
  // anew for each.
  mutable QVEPieceFontDefaults pieceFonts;
  // Shared by the chapters of a book (owned by the owner); null: each run
  // starts from the estimate.
  QVEPageReachHint* reachHint = nullptr;
  // Set for a run that keeps its pages' elements; null for counting.
  const QVEPageKeeper* pageKeeper = nullptr;
  void* answerSource = nullptr;
  ResourceOpener resourceOpener;
  ImageSizeQuery imageSizeQuery;
  uint8_t productBook = 0;
  int32_t bookKind = 0;
  uint32_t formatVersion = 0;
  // The four extents of the last layout run.
  double contentWidth = 0;
  double contentHeight = 0;
  double trailingLineGap = 0;
  double trailingParaSpacing = 0;

 private:
  // Galleries and image blocks of a continuous-flow page.
  int32_t LayoutImageUnit(IHTMLBlockProcessor* processor, const QVEHTMLStructureDoc* doc,
                          const QV_BOX& page, const QV_BOX& contentBox,
                          const QV_FLOWPOSITION& start, const QV_FLOWPOSITION& end,
                          QVEBlockEle* target, QVEPageXElement* block);
  // Lays a flow page's block out again with the given layout: its area is
  // the block's content box, or its whole box for floats and image units.
  int32_t RelayoutBlock(QVEHTMLLayout* layout, const QVEHTMLStructureDoc* doc, const QV_BOX& page,
                        const QV_BOX& contentBox, const QV_FLOWPOSITION& start,
                        const QV_FLOWPOSITION& end, QVEPageXElement* block, bool wholeBox,
                        uint8_t elementFlags, uint8_t inheritedFlag);
  // Shared steps of the four fixed layouts: the object at start, its image
  // entry and size; 3 when any is missing.
  int32_t LayoutFixedKind(int32_t kind, const QVEHTMLStructureDoc* doc,
                          const QV_FLOWPOSITION& start, QVEBlockEle* target, QV_FLOWPOSITION* end,
                          const QV_BOX& pageBox);

  StopCallback stop_;
  const QVEHTMLStructureNode* lastStopNode_ = nullptr;
  // The last page's end was moved back before content its layout placed.
  bool endMovedBack_ = false;
  // A page loop keeping elements still needs each page's resume chain.
  bool chainWithTarget_ = false;
};
