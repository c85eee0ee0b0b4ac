#pragma once
// The laid-out page as a tree of elements: atoms (one laid-out item each),
// path elements (vector drawing) and containers, which own and order their
// children, carry line records and draw in four passes.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Epub/Base/Header/QVEPath.h"
#include "Engine/Epub/Base/Header/QVEResourceOpener.h"
#include "Engine/Epub/Base/Header/QVEUtil.h"
#include "Engine/Epub/Header/QVEPageQueryRecords.h"
#include "Engine/Epub/Header/QVEPageRecords.h"
#include "Engine/Kernel/Text/Header/KernelUtil.h"
#include "Engine/Kernel/Text/Header/QvBox.h"
#include "Engine/Kernel/Text/Header/QvFlowPosition.h"
#include "Engine/Output/Header/IQVOutputSystem.h"

class IQVFontEngineLite;
class QVEHTMLStructureDoc;
struct QVEHTMLStructureNode;
struct QVEHTMLImageItem;
class QVEPageContent;
class QVEFlexPage;
class QVEPageXElement;
struct QVEBackgroundValues;
struct QVEStrokeRecord;
struct QVEBorderImage;
struct QVEBorderLengths;
struct QVEBoxShadow;
struct QVEHTMLNodeStyle;
struct QVECSSBorderImageValues;

// The last font file resolved to its family: glyph after glyph names the
// same file, and the engine's lookup takes its lock every time. The
// registered fonts do not change while pages are laid out.
// A text element's family name, shared by the elements drawn in it so that
// each glyph does not copy the name.
using QVEFamilyName = std::shared_ptr<const UnicodeString>;

struct QVEFamilyMemo {
  IQVFontEngineLite* engine = nullptr;
  std::wstring path;
  QVEFamilyName family;  // null: the file has no registered family
  bool glyphs = false;   // looked up for drawing glyph ids
  IQVFontEngineLite* drawing = nullptr;  // the engine that holds the family, when not `engine`
  // The last family named by the layout itself (not by a file).
  std::wstring named;
  QVEFamilyName namedFamily;
  // The layout's own strings last met: glyph after glyph hands the same
  // one, which then needs no comparing.
  const wchar_t* pathSeen = nullptr;
  const wchar_t* namedSeen = nullptr;
};

// Element kinds.
enum : int32_t {
  QVE_ELE_TEXT = 1,
  QVE_ELE_IMAGE = 2,
  QVE_ELE_STATIC_IMAGE = 3,
  QVE_ELE_FOOTNOTE = 4,
  QVE_ELE_SINGLE_IMAGE = 5,
  QVE_ELE_CROSSPAGE_IMAGE = 6,
  QVE_ELE_GALLERY = 7,
  QVE_ELE_PATH = 9,
  QVE_ELE_INVISIBLE = 10,
  QVE_ELE_BLOCK = 11,
  QVE_ELE_TABLE = 12,
  QVE_ELE_AUDIO = 13,
  QVE_ELE_VIDEO = 14,
  QVE_ELE_BGIMAGE = 15,
  QVE_ELE_PREBLOCK = 16,
  QVE_ELE_IMGBLOCK = 17,
  QVE_ELE_INPUT = 18,
  QVE_ELE_FORMULA = 19,
  QVE_ELE_MULTIFRAME = 20,
  QVE_ELE_3DMODEL = 21,
  QVE_ELE_EXERCISE = 22,
};

// Coordinates, boxes and factors compare within this.
constexpr double kQVEPageTolerance = 0.0001;

struct QVEBoundaryPoint {
  double x = 0;
  double y = 0;
};

// A box with a left and a right edge polyline (top to bottom); an empty
// polyline stands for the box's side.
struct QVEBoundary {
  QV_BOX box;
  std::vector<QVEBoundaryPoint> left;
  std::vector<QVEBoundaryPoint> right;
};

class QVEPageElement;

struct QVEPageLineRecord {
  QV_FLOWPOSITION begin;
  QV_FLOWPOSITION end;
  QV_BOX box;
  QVEPageElement* element = nullptr;
};

using QVEImageSizeFunction =
    std::function<bool(const QVEHTMLImageItem* entry, uint32_t* width, uint32_t* height)>;

inline bool QVEBoxIsPoint(const QV_BOX& b) { return b.x0 == b.x1 && b.y0 == b.y1; }
inline bool QVEBoxesTouch(const QV_BOX& a, const QV_BOX& r) {
  return a.x1 >= r.x0 && a.x0 <= r.x1 && a.y1 >= r.y0 && a.y0 <= r.y1;
}
// Within kQVEPageTolerance of (1, 0, 0, 1, 0, 0).
bool QVEIsIdentityTransform(const QV_MATRIX& m);

class QVEPageElement : public QVEPageElementTypes {
 public:
  explicit QVEPageElement(int32_t kind) : kind_(kind) {}
  virtual ~QVEPageElement() = default;
  QVEPageElement(const QVEPageElement&) = delete;
  QVEPageElement& operator=(const QVEPageElement&) = delete;

  virtual int32_t Render(IQVOutputSystem* output, QvPaintContext ctx,
                         const QVE_RENDER_OPTION* option, int32_t pass) = 0;
  virtual int32_t RenderInRect(IQVOutputSystem* output, QvPaintContext ctx,
                               const QVE_RENDER_OPTION* option, int32_t pass,
                               const QV_BOX& rect) = 0;
  virtual void Offset(double dx, double dy) = 0;
  virtual void OffsetContent(double dx, double dy) = 0;
  virtual void AdjustBoundary(double dRight, double dBottom, double dLeft, double dTop) = 0;
  virtual void SetVisible(uint8_t flag) { visible_ = flag; }
  virtual void SetRenderPass(int32_t pass) { renderPass_ = pass; }
  virtual void SetTransform(const QV_MATRIX& m) { transform_ = m; }

  int32_t GetKind() const { return kind_; }
  uint8_t IsVisible() const { return visible_; }
  uint64_t GetRenderResult() const { return renderResult_; }
  int32_t GetRenderPass() const { return renderPass_; }
  const QV_MATRIX& GetTransform() const { return transform_; }
  bool IsContainer() const { return IsContainerElementType(kind_); }
  // The position the element sorts by: begin of a container, flow position of
  // an atom, (0, 0, 0) for any other kind.
  virtual QV_FLOWPOSITION GetSortPosition() const { return {}; }

 protected:
  int32_t kind_;
  uint8_t visible_ = 1;
  uint64_t renderResult_ = 0;
  int32_t renderPass_ = 0;
  QV_MATRIX transform_ = {1, 0, 0, 1, 0, 0};
};

class QVEPageAtomElement : public QVEPageElement {
 public:
  QVEPageAtomElement(int32_t kind, const QVEPlacement& placement, const QV_FLOWPOSITION& position,
                     int32_t value, uint8_t styleByte, const QV_BOX& box)
      : QVEPageElement(kind),
        box_(box),
        placement_(placement),
        position_(position),
        value_(value),
        styleByte_(styleByte) {}

  void Offset(double dx, double dy) override;
  void OffsetContent(double, double) override {}
  void AdjustBoundary(double dRight, double dBottom, double dLeft, double dTop) override;
  QV_FLOWPOSITION GetSortPosition() const override;

  const QV_BOX& GetBox() const { return box_; }
  const QVEPlacement& GetPlacement() const { return placement_; }
  const QV_FLOWPOSITION& GetPosition() const { return position_; }
  int32_t GetValue() const { return value_; }
  uint8_t GetStyleByte() const { return styleByte_; }

  // --- Answers of the object queries; the kinds that have them override ---
  // Images, footnote marks and media fill the object record; without
  // readData the resource bytes are left out. 1 for any other kind.
  virtual int32_t FillObjectInfo(QVE_HITTEST_OBJECT_INFO*, bool /*readData*/) { return 1; }
  // Footnote marks; the mark's picture only when asked for.
  virtual int32_t FillFootnoteInfo(QVE_FOOTNOTE_INFO*, bool /*withPicture*/) { return 1; }
  // 2 when an image or a video is shown as active.
  virtual int32_t GetActiveState() const { return 0; }
  virtual bool HasAreaMap() const { return false; }

 protected:
  QV_BOX box_;
  QVEPlacement placement_;
  QV_FLOWPOSITION position_;
  int32_t value_;
  uint8_t styleByte_;
};

// The outline a path element hands to the reader; segments use the
// engine's path segment record.
struct QVEPathData {
  QVEPathSegment* segments = nullptr;  // array new
  uint32_t segmentCount = 0;
  uint8_t fill = 0;
  QVARGB fillColor = {0, 0, 0, 0};
  uint8_t stroke = 0;
  QVARGB color = {0, 0, 0, 0};
  int32_t lineStyle = 0;
  double width = 0;
};

class QVEPathEle : public QVEPageElement {
 public:
  QVEPathEle() : QVEPageElement(QVE_ELE_PATH) {}
  explicit QVEPathEle(const QV_BOX& box) : QVEPageElement(QVE_ELE_PATH), box_(box) {}

  void OffsetContent(double dx, double dy) override;
  virtual int32_t GetPathData(QVEPathData* out) = 0;
  virtual void FreePathData(QVEPathData* data);
  virtual void GetBorderInfo(void*) {}
  virtual QV_BOX GetInnerBoundary() { return {}; }

  const QV_BOX& GetBox() const { return box_; }
  // 0, 1 and 2 stay, anything else is 0.
  static int32_t MapSegmentType(int32_t code);
  // Styles 2-5 (dotted .. double) become 0-3, anything else 2 (solid).
  static int32_t MapLineStyle(int32_t code);

 protected:
  QV_BOX box_;
};

// What a flexible page needs to show one node on its own; a hook builds it
// because the page class lives above this module.
struct QVENodePageRequest {
  const QVEHTMLStructureDoc* document = nullptr;
  const QVEHTMLStructureNode* node = nullptr;
  QVEResourceOpenFunction opener;
  QVEImageSizeFunction imageSize;
  IQVFontEngineLite* fontEngine = nullptr;
  QV_FLOWPOSITION first;
  QV_FLOWPOSITION last;
};
using QVENodePageMaker = std::function<QVEFlexPage*(const QVENodePageRequest&)>;

class QVEPageXElement : public QVEPageElement {
 public:
  QVEPageXElement(int32_t kind, const QVEHTMLStructureDoc* document, QVEResourceOpenFunction opener,
                  QVEImageSizeFunction imageSize, IQVFontEngineLite* fontEngine,
                  uint64_t writingMode);
  ~QVEPageXElement() override;

  int32_t Render(IQVOutputSystem* output, QvPaintContext ctx, const QVE_RENDER_OPTION* option,
                 int32_t pass) override;
  int32_t RenderInRect(IQVOutputSystem* output, QvPaintContext ctx,
                       const QVE_RENDER_OPTION* option, int32_t pass,
                       const QV_BOX& rect) override;
  void Offset(double dx, double dy) override;
  void OffsetContent(double dx, double dy) override;
  void AdjustBoundary(double dRight, double dBottom, double dLeft, double dTop) override;
  QV_FLOWPOSITION GetSortPosition() const override { return begin_; }

  virtual bool IsEmpty() const;
  virtual void ClearLayout();
  virtual QVEPageContent* GetContent() = 0;
  virtual void CollectElements(std::vector<QVEPageElement*>* out) = 0;
  virtual void CollectInlineElements(std::vector<QVEPageElement*>*) {}
  virtual void CollectExercises(std::vector<QVEPageElement*>*) {}
  virtual void CollectLines(std::vector<QVEPageLineRecord>* out);
  virtual int32_t BeginChildren();
  // A descendant was removed: caches that may point into it are rebuilt.
  virtual void OnSubtreeChanged() {}
  bool NextChild();
  QVEPageElement* CurrentChild() const;
  int32_t EndChildren();

  void AddLineRecord(const QV_FLOWPOSITION& begin, const QV_FLOWPOSITION& end, const QV_BOX& box);
  bool IsKindInvisible(int32_t kind) const;
  QV_BOX GetParentOuterBox() const;
  QV_MATRIX GetEffectiveTransform(double ox, double oy) const;
  // A page showing this element's node on its own (the caller's), or null
  // when a prerequisite or the maker is missing.
  QVEFlexPage* CreateNodePage() const;
  static void SetNodePageMaker(QVENodePageMaker maker);
  // Pages made by the maker go back through this; null is ignored.
  static void ReleaseNodePage(QVEFlexPage* page);
  static void SetNodePageReleaser(std::function<void(QVEFlexPage*)> releaser);

  // --- Kinds with a type of their own (tables, image blocks) override ---
  virtual int32_t GetTableType() const { return 0; }
  virtual int32_t GetBlockType() const { return 0; }
  virtual double GetTableWidth() const;
  virtual QV_BOX GetBaseImageBox() const { return {}; }

  // Box decorations. Sides are in the order top, bottom, left, right.
  void AddBackground(const QV_BOX& box, const QVEBackgroundValues& background,
                     const QVEStrokeRecord* sides, const QVECornerRadii& radii, double fontSize,
                     double scale);
  void AddBorder(const QV_BOX& box, const QVEStrokeRecord* sides, const QVECornerRadii& radii,
                 const QVEBorderImage& image, const QVEBorderLengths& lengths,
                 const QVEBoxShadow& shadow);
  void AddRule(const QVEBoundaryPoint& start, const QVEBoundaryPoint& end,
               const QVEStrokeRecord& stroke);
  // The same from a node's computed style, as the layouts hold it: radii as
  // eight doubles; no lengths or shadow when those are null.
  void AddBackground(const QV_BOX& box, const QVEHTMLNodeStyle* style,
                     const QVEStrokeRecord* sides, const double* radii, double fontSize,
                     double scale);
  void AddBorder(const QV_BOX& box, const QVEStrokeRecord* sides, const double* radii,
                 const QVECSSBorderImageValues* image, const QVEBorderLengths* lengths,
                 const QVEBoxShadow* shadow);
  const std::vector<QVEPageElement*>& GetShadowedBorders() const { return shadowedBorders_; }

  QVEPageXElement* GetParent() const { return parent_; }
  void SetParent(QVEPageXElement* parent) { parent_ = parent; }
  const QVEHTMLStructureNode* GetNode() const { return node_; }
  void SetNode(const QVEHTMLStructureNode* node) { node_ = node; }
  // No page break may follow a line of this element (its node avoids breaks
  // inside); a flow cut reads it.
  uint8_t GetKeepLines() const { return keepLines_; }
  void SetKeepLines(uint8_t flag) { keepLines_ = flag; }
  uint8_t GetOwnContent() const { return ownContent_; }
  void SetOwnContent(uint8_t flag) { ownContent_ = flag; }
  const QV_FLOWPOSITION& GetBegin() const { return begin_; }
  const QV_FLOWPOSITION& GetEnd() const { return end_; }
  const QV_FLOWPOSITION& GetLayoutEnd() const { return layoutEnd_; }
  void SetBegin(const QV_FLOWPOSITION& p) { begin_ = p; }
  void SetEnd(const QV_FLOWPOSITION& p) { end_ = p; }
  void SetLayoutEnd(const QV_FLOWPOSITION& p) { layoutEnd_ = p; }
  const QV_BOX& GetOuterBox() const { return outerBox_; }
  void SetOuterBox(const QV_BOX& b) { outerBox_ = b; }
  const QVEBoundary& GetBoundary() const { return boundary_; }
  void SetBoundary(const QVEBoundary& b) { boundary_ = b; }
  const QVEBoundary& GetClipRequest() const { return clip_; }
  void SetClipRequest(const QVEBoundary& b) { clip_ = b; }
  const QVEBoundary& GetContentBoundary() const { return contentBoundary_; }
  void SetContentBoundary(const QVEBoundary& b) { contentBoundary_ = b; }
  bool IsClipping() const { return !QVEBoxIsPoint(clip_.box); }
  const QVEHTMLStructureDoc* GetDocument() const { return document_; }
  const QVEResourceOpenFunction& GetOpener() const { return opener_; }
  const QVEImageSizeFunction& GetImageSize() const { return imageSize_; }
  IQVFontEngineLite* GetFontEngine() const { return fontEngine_; }
  uint64_t GetWritingMode() const { return writingMode_; }
  int32_t GetWritingModeLow() const { return static_cast<int32_t>(writingMode_ & 0xFFFFFFFFu); }
  uint32_t GetInvisibleMask() const { return invisibleMask_; }
  void SetInvisibleMask(uint32_t mask) { invisibleMask_ = mask; }
  const std::vector<QVEPageLineRecord>& GetLineRecords() const { return lines_; }
  const std::vector<QVEPageElement*>& GetDecorations() const { return decorations_; }
  const std::vector<QVEPageElement*>& GetBackgrounds() const { return backgrounds_; }
  // A layout starts handing text: the strings of an earlier one may since
  // have been freed and their addresses reused.
  void ForgetSeenFonts() {
    families_.pathSeen = nullptr;
    families_.namedSeen = nullptr;
  }

 protected:
  void CollectOwnLines(std::vector<QVEPageLineRecord>* out) const;

  QVEPageXElement* parent_ = nullptr;
  const QVEHTMLStructureNode* node_ = nullptr;
  uint8_t ownContent_ = 0;
  uint8_t keepLines_ = 0;
  QV_FLOWPOSITION begin_;
  QV_FLOWPOSITION end_;
  QV_FLOWPOSITION layoutEnd_;
  QV_BOX outerBox_;
  QVEBoundary boundary_;
  QVEBoundary clip_;
  QVEBoundary contentBoundary_;
  const QVEHTMLStructureDoc* document_;
  QVEResourceOpenFunction opener_;
  QVEImageSizeFunction imageSize_;
  IQVFontEngineLite* fontEngine_;
  QVEFamilyMemo families_;
  uint64_t writingMode_;
  std::vector<QVEPageLineRecord> lines_;
  std::vector<QVEPageElement*> decorations_;
  std::vector<QVEPageElement*> backgrounds_;
  std::vector<QVEPageElement*> shadowedBorders_;
  uint32_t invisibleMask_ = 0;
  std::vector<QVEPageElement*> iteration_;
  int32_t cursor_ = -1;
};
