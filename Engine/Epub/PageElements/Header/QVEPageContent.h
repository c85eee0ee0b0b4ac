#pragma once
// Geometric questions over one container's element list: where the text of
// a range lies, which range lies between two points, which word, link or
// object lies under a point. Nested containers answer through their own
// accessors. Nothing is cached between calls: each query walks the list.
#include <cstdint>
#include <vector>

#include "Engine/Epub/Header/QVEPageQueryRecords.h"
#include "Engine/Epub/PageElements/Header/QVEPageElement.h"
#include "Engine/Kernel/Text/Header/QvBox.h"
#include "Engine/Kernel/Text/Header/QvFlowPosition.h"
#include "Engine/Output/Header/QvOutputTypes.h"

class QVEHTMLStructureFrag;

// A vertical block is queried a quarter turn from the page. The cosine is
// the single-precision value of the turn, not 0: on an edge, 0 would pick
// the other line.
constexpr double kQVEQuarterTurnCos = 2.6794896967885506e-8;

class QVEPageContent {
 public:
  // None of the arguments is owned; the lists must outlive the accessor.
  QVEPageContent(const std::vector<QVEPageElement*>& elements,
                 const std::vector<QVEPageLineRecord>& lines, const QVEHTMLStructureFrag* frag,
                 int32_t writingMode, int32_t writingModeSecond);

  void SetClipBox(const QV_BOX& clip) { clip_ = clip; }
  bool HasElements() const { return !elements_.empty(); }
  bool IsVertical() const { return writingMode_[0] == 1; }

  // Mode 0: text and invisible elements; mode 1 also footnote marks,
  // formulas and active images and videos. 0, 5 empty range, 6 null out.
  int32_t GetTextRects(const QV_FLOWPOSITION& begin, const QV_FLOWPOSITION& end, int32_t mode,
                       std::vector<QV_BOX>* out) const;
  // Type 0 top, 1 middle, 2 baseline, 3 bottom.
  int32_t GetTextLines(const QV_FLOWPOSITION& begin, const QV_FLOWPOSITION& end, int32_t type,
                       std::vector<QV_BOX>* out) const;
  // Mode 1 strict, 2 inclusive, 3 loose (widened to words).
  int32_t GetTextRangeByPoints(const QV_POS& start, const QV_POS& end, int32_t mode,
                               QV_FLOWPOSITION* begin, QV_FLOWPOSITION* endOut) const;
  int32_t HitTestText(const QV_POS& point, int32_t mode, QV_FLOWPOSITION* begin,
                      QV_FLOWPOSITION* end) const;

  int32_t HitTestObject(const QV_POS& point, QVE_HITTEST_OBJECT_INFO* info) const;
  int32_t HitTestLink(const QV_POS& point, QVE_LINK_INFO* info) const;
  int32_t HitTestFootnote(const QV_POS& point, QVE_FOOTNOTE_INFO* info) const;
  int32_t HitTestGallery(const QV_POS& point, IQVEGallery** gallery) const;
  int32_t HitTestPreBlock(const QV_POS& point, QVE_PREBLOCK_INFO* info) const;
  int32_t HitTestImageBlock(const QV_POS& point, QVE_IMAGEBLOCK_INFO* info) const;
  int32_t HitTestTable(const QV_POS& point, QVE_TABLE_INFO* info) const;

  // Accept null, zeroed and partly filled records.
  static void FreeHitTestObject(QVE_HITTEST_OBJECT_INFO* info);
  static void FreeLinkInfo(QVE_LINK_INFO* info);
  static void FreeFootnoteInfo(QVE_FOOTNOTE_INFO* info);
  static void FreeGallery(IQVEGallery* gallery);
  static void FreePreBlockInfo(QVE_PREBLOCK_INFO* info);
  static void FreeImageBlockInfo(QVE_IMAGEBLOCK_INFO* info);
  static void FreeTableInfo(QVE_TABLE_INFO* info);
  static void FreeMediaDetails(QVE_MEDIA_DETAILS* details);

  // Record fills shared with the iterators (the element's page box).
  static void FillPreBlockInfo(const QVEPageXElement* block, QVE_PREBLOCK_INFO* info);
  static void FillTableInfo(const QVEPageXElement* table, QVE_TABLE_INFO* info);
  static void FillContainerObjectInfo(const QVEPageElement* element, QVE_HITTEST_OBJECT_INFO* info);

  // Page box of any element: a container's boundary, an atom's or a path's
  // box, else the zero box.
  static QV_BOX PageBox(const QVEPageElement* element);
  // Page to layout space and back (the identity for horizontal blocks).
  static QV_POS TurnPoint(const QV_POS& p);
  static QV_BOX TurnBox(const QV_BOX& box);
  static QV_BOX TurnBoxBack(const QV_BOX& box);

  // An element of one accessor's list.
  struct Hit {
    const QVEPageContent* owner = nullptr;
    size_t index = 0;
    bool Found() const { return owner != nullptr; }
    QVEPageElement* Element() const { return owner->elements_[index]; }
  };
  // Layout-space point: the first element of the line under it.
  Hit FindElementAtPoint(const QV_POS& p) const;
  // Layout-space point: the topmost visible element holding it.
  Hit FindTopElementAt(const QV_POS& p) const;

 private:
  QV_BOX BoxOf(const QVEPageElement* e) const;
  QV_BOX GetLineRecordBox(const QV_FLOWPOSITION& position) const;
  QV_BOX LineRecordBoxOf(size_t i) const;
  QV_BOX GetLineExtent(size_t i, double gap, size_t* next) const;
  Hit DescendInto(size_t i, const QV_POS& p) const;
  // 0 with a position, 1 when none applies.
  int32_t PositionInLine(size_t i, const QV_POS& p, int32_t mode, bool isStart,
                         QV_FLOWPOSITION* out) const;
  bool LineRunsRightToLeft(size_t i, double bottom) const;
  int32_t PositionInMixedLine(size_t i, double bottom, const QV_POS& p, int32_t mode,
                              bool isStart, QV_FLOWPOSITION* out) const;
  int32_t PositionAt(const QV_POS& p, int32_t mode, bool isStart, QV_FLOWPOSITION* out) const;
  QV_FLOWPOSITION PositionBefore(size_t j) const;
  QV_FLOWPOSITION PositionAfter(size_t j) const;
  size_t FindHitElement(size_t i, const QV_POS& p) const;
  void ExpandRangeToWords(QV_FLOWPOSITION* begin, QV_FLOWPOSITION* end) const;
  bool IsLineText(const QVEPageElement* e) const;
  void CollectRects(const QV_FLOWPOSITION& begin, const QV_FLOWPOSITION& end, int32_t mode,
                    std::vector<QV_BOX>* out) const;
  void CollectLines(const QV_FLOWPOSITION& begin, const QV_FLOWPOSITION& end, int32_t type,
                    std::vector<QV_BOX>* out) const;
  void HandOut(const QV_BOX& layoutBox, std::vector<QV_BOX>* out) const;
  const QVEPageElement* FindLinkElement(const QV_POS& p) const;
  QV_POS ToLayout(const QV_POS& p) const { return IsVertical() ? TurnPoint(p) : p; }

  const std::vector<QVEPageElement*>& elements_;
  const std::vector<QVEPageLineRecord>& lines_;
  const QVEHTMLStructureFrag* frag_;
  QV_BOX clip_;
  int32_t writingMode_[2];
};
