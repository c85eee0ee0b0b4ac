#pragma once
// The base of every EPUB layout: the state a parent hands to a child and
// takes back, the steps all layouts share (clearance, page breaks, range
// test, box edges, float bookkeeping) and the CSS length conversions.
#include <cstdint>
#include <vector>

#include "Engine/Epub/Html/Header/QVEHTMLNodeStyle.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureFrag.h"
#include "Engine/Epub/Layout/Header/QVEHTMLPaginator.h"
#include "Engine/Epub/Layout/Header/QVEHTMLPieceProvider.h"
#include "Engine/Epub/PageElements/Header/QVEPageElement.h"
#include "Engine/LayoutForge/Complex/Header/HTMLBlockProcessor.h"
#include "Engine/Kernel/Text/Header/QvBox.h"
#include "Engine/Kernel/Text/Header/QvFlowPosition.h"

// Layout result codes.
enum : int32_t {
  QVE_LAYOUT_DONE = 1,
  QVE_LAYOUT_PAGE_FULL = 2,
  QVE_LAYOUT_CANNOT_RUN = 3,
  QVE_LAYOUT_NOTHING = 6,
  QVE_LAYOUT_FLOATS_CLEARED = 7,
};

struct QVEFloatRecord {
  int32_t side = 0;  // 1 left, 2 right
  const QVEHTMLStructureNode* node = nullptr;
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
};

struct QVEBoxEdges {
  double margin[4] = {0, 0, 0, 0};  // top, right, bottom, left
  uint8_t marginAuto[4] = {0, 0, 0, 0};
  double border[4] = {0, 0, 0, 0};
  double padding[4] = {0, 0, 0, 0};
  double width = 0;
  double height = 0;
  uint8_t widthIsPercent = 0;
};

// The layouts read the reader's settings through the paginator record.
using QVEHTMLLayoutOptions = QVEHTMLPaginator;

// The one CSS length rule: (value, unit) to pixels with font size f,
// percentage base, length scale. Unusable units and non-finite results
// give 0.
double QVEResolveLength(double value, int32_t unit, double fontSize, double percentBase,
                        double scale);
double QVEResolveLength(const QVECSSLength& length, double fontSize, double percentBase,
                        double scale);
// A node's computed font size in pixels, absolute units only (else 0).
double QVEAbsoluteFontSize(const QVEHTMLNodeStyle* style);

// side: 0 top, 1 right, 2 bottom, 3 left.
double QVEResolveMargin(const QVEHTMLNodeStyle& style, int32_t side, double fontSize,
                        double percentBase, double scale);
// True for "auto".
bool QVEIsMarginAuto(const QVEHTMLNodeStyle& style, int32_t side);
void QVEResolveBoxEdges(const QVEHTMLNodeStyle& style, double fontSize, double widthBase,
                        double heightBase, double scale, QVEBoxEdges* out);
// Border sides as element strokes, in the order top, bottom, left, right;
// nothing is written when no side's style is set.
void QVEResolveBorders(const QVEHTMLNodeStyle& style, double fontSize, double widthBase,
                       double scale, QVEStrokeRecord out[4]);
QVEStrokeRecord QVEResolveBorderSide(const QVECSSBorderSide& side, double fontSize,
                                     double widthBase, double scale);
// Horizontal and vertical radius of top-left, top-right, bottom-right,
// bottom-left.
void QVEResolveBorderRadii(const QVEHTMLNodeStyle& style, double fontSize, double widthBase,
                           double scale, double out[8]);
// The eight partial-border lengths: top from left, top from right, bottom
// from left, bottom from right, left from top, left from bottom, right from
// top, right from bottom; -1.0 where unset. Percentages of the width base
// for the top and bottom sides, of the height base for the others.
void QVEResolveBorderLengths(const QVEHTMLNodeStyle& style, double fontSize, double widthBase,
                             double heightBase, double scale, double out[8]);

struct QVEBoxShadowRecord {
  uint8_t inset = 0;
  double offsetX = 0;
  double offsetY = 0;
  double blur = 0;
  double spread = 0;
  QVARGB color = {255, 0, 0, 0};
};
// Nothing is written when none of the four lengths is set.
void QVEResolveBoxShadow(const QVEHTMLNodeStyle& style, double fontSize, double widthBase,
                         double scale, QVEBoxShadowRecord* out);

// Turned a quarter for vertical writing.
void QVERotateBorders(QVEStrokeRecord b[4]);
void QVERotateBorderRadii(double r[8]);
void QVERotateBorderLengths(double l[8]);
void QVERotateBoxShadow(QVEBoxShadowRecord* shadow);

// The vertical margin of a tag without CSS: value and unit (-1.0, 0: none).
void QVEGetDefaultTagMargin(int32_t tag, double* value, int32_t* unit);

// A layout rectangle turned into page space for writing mode 1: (x0, y0,
// x1, y1) becomes (S - y1, x0, S - y0, x1), S = content top + bottom.
QV_BOX QVERotateLayoutBox(const QV_BOX& box, const QV_BOX& contentBox);

// Cuts the area's edge polylines to its rectangle.
void QVECutAreaEdges(QVEBoundary* area);

bool QVEIsNoIndentNodeType(int32_t nodeType);
bool QVEIsSpacedNodeType(int32_t nodeType);
bool QVEIsSkippedTag(int32_t tag);
bool QVESideSetHasLeft(int32_t code);
bool QVESideSetHasRight(int32_t code);
bool QVESideSetHasTop(int32_t code);

class QVEHTMLLayoutContext;
class QVEHTMLParaContext;

class QVEHTMLLayout {
 public:
  QVEHTMLLayout(const QVEHTMLLayoutOptions* options, const QVEHTMLStructureDoc* structureDoc,
                IHTMLBlockProcessor* blockProcessor, void* targetElement);
  virtual ~QVEHTMLLayout();
  QVEHTMLLayout(const QVEHTMLLayout&) = delete;
  QVEHTMLLayout& operator=(const QVEHTMLLayout&) = delete;

  virtual int32_t GetLayoutType() const = 0;
  virtual int32_t Layout() = 0;
  virtual int32_t Measure(double* maxWidth, double* minWidth) = 0;
  virtual void Offset(double dx, double dy);

  static int32_t ClampResult(int32_t code) { return code >= 1 && code <= 6 ? code : 3; }

  bool IsReady() const;
  bool ApplyClearance();
  void DropFloatsAbove(double y);
  bool CheckPageBreakBefore(int32_t* result);
  bool CheckPageBreakInside(int32_t* result);
  bool CheckPageBreakAfter(int32_t* result);
  bool CheckRange(int32_t* result);
  bool StartsAtNode() const;
  void ComputeBoxEdges(const QVEHTMLStructureNode* node, QVEBoxEdges* out) const;
  void PassResumePath(QVEHTMLLayout* child);
  void InheritState(QVEHTMLLayout* child, const QVEHTMLStructureNode* node,
                    const QVEHTMLStructureNode* endNode, const QV_FLOWPOSITION& start,
                    const QV_FLOWPOSITION& end);
  void MergeKeepPoint(const QVEHTMLLayout& child);
  void MergeEmptyFlag(const QVEHTMLLayout& child);
  // Folds in a part laid out below the earlier ones: the origin is their
  // top-left, the width the widest, lines and baselines run on, the flow
  // state and floats are the last part's.
  void MergeStackedPart(const QVEHTMLLayout& part, bool* originTaken, bool* firstBaselineTaken);
  // CSS positioning of what the layout produced (moved through Offset).
  void ApplyPositioning();
  bool IsPositioned() const;
  bool IsAbsolutelyPositioned() const;
  double GetNodeFontSize() const { return QVEAbsoluteFontSize(node ? node->style : nullptr); }
  double GetLengthScale() const;
  double GetScaledFontSize() const { return GetNodeFontSize() * GetLengthScale(); }
  // The element rectangle of a layout rectangle (turned in writing mode 1).
  QV_BOX ToElementBox(const QV_BOX& box) const;
  // The box contexts, kept in the slots below and refilled from this
  // layout's state on every call; the derived layout deletes them.
  QVEHTMLLayoutContext* CreateLayoutContext(const QVEBoundary& area, const QVEBoundary& outer,
                                            const QVEBoxEdges& edges, bool atNodeStart);
  QVEHTMLParaContext* CreateParaContext(const QVEBoundary& area, const QVEBoundary& outer,
                                        const QVEBoxEdges& edges, QVEPageXElement* ownElement,
                                        bool atNodeStart, bool done);
  void TakeParaContextResults();

  // Elements under the target block (a QVEBlockEle). The body's element is
  // the target itself; null without a target.
  QVEPageXElement* CreateOwnElement(int32_t kind, int32_t blockType);
  // A kind-11 child only when flag bit 0 asks for one, else the target.
  QVEPageXElement* CreateBlockElement(int32_t blockType);
  // Removes an element with nothing in it (never the target); null then.
  QVEPageXElement* DropEmptyElement(QVEPageXElement* element);
  void RemoveElement(QVEPageElement* element);
  void SetElementBoxes(QVEPageXElement* element, const QVEBoundary& boundary,
                       const QVEBoundary& contentBoundary, const QV_BOX& outerBox) const;

  // State (public: parents, contexts and the paginator read and write it).
  std::vector<QVEHTMLLayout*> ancestors;
  const QVEHTMLLayoutOptions* options = nullptr;
  const QVEHTMLStructureDoc* structureDoc = nullptr;
  IHTMLBlockProcessor* blockProcessor = nullptr;
  void* targetElement = nullptr;
  uint8_t elementFlags = 0;
  QVEHTMLLayoutContext* layoutContext = nullptr;
  QVEHTMLParaContext* paraContext = nullptr;
  LigarePieceDecoParam decoParam;
  const QVEHTMLStructureNode* node = nullptr;
  const QVEHTMLStructureNode* endNode = nullptr;
  std::vector<const QVEHTMLStructureNode*> resumePath;  // innermost first
  QV_FLOWPOSITION startPosition;
  QV_FLOWPOSITION endPosition;
  QV_FLOWPOSITION nextPosition;
  const QVEHTMLStructureNode* stopNode = nullptr;
  int32_t layoutMode = 0;
  QV_BOX pageBox;
  QV_BOX contentBox;
  QVEBoundary contentArea;
  QVEBoundary outerArea;
  QV_BOX contentOriginBox;
  QV_FLOWPOSITION referenceStart;
  int32_t writingMode[2] = {0, 0};
  double scale = 1.0;
  uint8_t inheritedFlags[4] = {1, 1, 1, 0};
  QV_BOX containingBox;
  std::vector<const QVEHTMLStructureNode*> deferred;
  std::vector<QVEFloatRecord> leftFloats;
  std::vector<QVEFloatRecord> rightFloats;
  double floatFloor = 0;
  uint8_t firstPageTop = 0;
  uint8_t startsAtPageTop = 0;
  double pendingMargin = 0;
  // The pending margin is a last child's bottom margin for the parent.
  bool carriesMargin = false;
  double paragraphSpacing = 0;
  double trailingLineGap = 0;
  double contentOrigin[2] = {0, 0};
  double contentWidth = 0;
  double contentHeight = 0;
  uint32_t lineCount = 0;
  double firstBaseline = 0;
  double lastBaseline = 0;
  QV_BOX lastLineBox;
  QV_BOX positionedBox;
  uint8_t empty = 1;
  uint8_t hasKeepPoint = 0;
  QV_FLOWPOSITION keepPosition;
  const QVEHTMLStructureNode* keepNode = nullptr;

 private:
  bool PageBreakApplies() const;
};
