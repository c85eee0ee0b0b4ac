#pragma once
// The block container: every page's root, nested blocks, pre blocks and
// exercise blocks. Keeps its children in drawing lists by pass, applies its
// transform and clip, and makes the elements of laid-out items.
#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/Epub/Header/QVEPageIterators.h"
#include "Engine/Epub/PageElements/Header/QVELineEle.h"
#include "Engine/Epub/PageElements/Header/QVEPageContent.h"
#include "Engine/Epub/PageElements/Header/QVEPageElement.h"

struct LG_LAYOUTITEM;
struct HTMLContentPiece;
class QVETextEle;

// Point and vector as the block's adders take them.
struct QVEPagePoint {
  double x = 0;
  double y = 0;
};

class QVEBlockEle : public QVEPageXElement {
 public:
  QVEBlockEle(int32_t kind, const QVEHTMLStructureDoc* document, QVEResourceOpenFunction opener,
              QVEImageSizeFunction imageSize, IQVFontEngineLite* fontEngine, uint64_t writingMode);
  ~QVEBlockEle() override;

  int32_t Render(IQVOutputSystem* output, QvPaintContext ctx, const QVE_RENDER_OPTION* option,
                 int32_t pass) override;
  int32_t RenderInRect(IQVOutputSystem* output, QvPaintContext ctx,
                       const QVE_RENDER_OPTION* option, int32_t pass,
                       const QV_BOX& rect) override;
  void Offset(double dx, double dy) override;
  void OffsetContent(double dx, double dy) override;
  bool IsEmpty() const override;
  void ClearLayout() override;
  // Made on first use over the ordered children; lives until ClearLayout.
  QVEPageContent* GetContent() override;
  void CollectElements(std::vector<QVEPageElement*>* out) override;
  void CollectInlineElements(std::vector<QVEPageElement*>* out) override;
  void CollectExercises(std::vector<QVEPageElement*>* out) override;
  void CollectLines(std::vector<QVEPageLineRecord>* out) override;
  int32_t BeginChildren() override;
  void OnSubtreeChanged() override;

  // --- Child containers (null for a kind this build cannot make) ---
  QVEBlockEle* AddChildBlock(int32_t kind, const QV_FLOWPOSITION& begin);
  QVEPageXElement* AddTable(const QV_FLOWPOSITION& begin);
  QVEPageXElement* AddGallery(const QV_FLOWPOSITION& begin);
  QVEPageXElement* AddImageBlock(int32_t blockType, const QV_FLOWPOSITION& begin);
  QVEPageXElement* AddMultiCallout(const QV_FLOWPOSITION& begin);
  QVEPageXElement* AddIFSImageBlock(const QV_FLOWPOSITION& begin);

  // --- Elements of laid-out items ---
  QVETextEle* AddText(const LG_LAYOUTITEM& item, const HTMLContentPiece* piece,
                      const QV_FLOWPOSITION& position, const QVEPagePoint& origin, double scale);
  QVEPageElement* AddPlaceholder(int32_t value, const QV_BOX& box);
  QVEPageElement* AddImageOrFootnote(const LG_LAYOUTITEM& item, const HTMLContentPiece* piece,
                                     const QV_FLOWPOSITION& position, const QVEPagePoint& origin);
  // As above with the image entry given: a layout whose document is not the
  // block's (a list marker's own fragment) finds the entry itself.
  QVEPageElement* AddImageEntry(const LG_LAYOUTITEM& item, const HTMLContentPiece* piece,
                                const QV_FLOWPOSITION& position, const QVEPagePoint& origin,
                                const QVEHTMLImageItem* entry);
  QVEPageElement* AddMedia(const LG_LAYOUTITEM& item, const HTMLContentPiece* piece,
                           const QV_FLOWPOSITION& position, const QVEPagePoint& origin);
  QVEPageElement* Add3dModel(const LG_LAYOUTITEM& item, const HTMLContentPiece* piece,
                             const QV_FLOWPOSITION& position, const QVEPagePoint& origin);
  QVEPageElement* AddInput(const LG_LAYOUTITEM& item, const HTMLContentPiece* piece,
                           const QV_FLOWPOSITION& position, const QVEPagePoint& origin,
                           void* answerSource, double scale);
  QVEPageElement* AddFormula(const LG_LAYOUTITEM& item, const HTMLContentPiece* piece,
                             const QV_FLOWPOSITION& position, const QVEPagePoint& origin);
  QVETextEle* AddContentPassText(const LG_LAYOUTITEM& item, const HTMLContentPiece* piece,
                                 const QV_FLOWPOSITION& position, const QVEPagePoint& origin,
                                 double scale);
  QVEPageElement* AddContentPassImage(const LG_LAYOUTITEM& item, const HTMLContentPiece* piece,
                                      const QV_FLOWPOSITION& position, const QVEPagePoint& origin,
                                      const QVEHTMLImageItem* entry);

  // --- Inline decorations, drawn in the border pass ---
  void AddInlineBackground(const QV_BOX& box, const QVARGB& color, const QVECornerRadii& radii);
  // Sides top, bottom, left, right.
  void AddInlineBorder(const QV_BOX& box, const QVEStrokeRecord* sides,
                       const QVECornerRadii& radii);
  // type 1 underline, 2 overline, 3 line-through, 4 wavy underline, 5 under
  // the text box; thickness and wave length in page units.
  void AddTextDecoration(int32_t type, const QV_FLOWPOSITION& begin, const QV_FLOWPOSITION& end,
                         const QVARGB& color, double thickness, double waveLength);

  // --- Lists ---
  void SetKind(int32_t kind);
  bool RemoveChild(QVEPageElement* element);
  void OffsetContentPassElements(double dx, double dy);
  void ClearContentPassElements();
  const std::vector<QVEPageElement*>& GetElements();
  void FitToBox(const QV_BOX& target);
  QVEFlexPage* CreateExerciseNodePage() const;

  // --- Page queries, answered by the content accessor ---
  int32_t GetTextRects(const QV_FLOWPOSITION& begin, const QV_FLOWPOSITION& end, int32_t mode,
                       std::vector<QV_BOX>* out);
  int32_t GetRangeRects(const QV_FLOWPOSITION& begin, const QV_FLOWPOSITION& end,
                        std::vector<QV_BOX>* out);
  int32_t GetTextRangeByPoints(const QVEPagePoint& first, const QVEPagePoint& second,
                               int32_t mode, QV_FLOWPOSITION* begin, QV_FLOWPOSITION* end);
  int32_t HitTestText(const QVEPagePoint& point, int32_t mode, QV_FLOWPOSITION* begin,
                      QV_FLOWPOSITION* end);
  int32_t GetTextLines(const QV_FLOWPOSITION& begin, const QV_FLOWPOSITION& end, int32_t type,
                       std::vector<QV_BOX>* out);
  int32_t HitTestObject(const QVEPagePoint& point, QVE_HITTEST_OBJECT_INFO* info);
  int32_t HitTestLink(const QVEPagePoint& point, QVE_LINK_INFO* info);
  int32_t HitTestFootnote(const QVEPagePoint& point, QVE_FOOTNOTE_INFO* info);
  int32_t HitTestGallery(const QVEPagePoint& point, IQVEGallery** gallery);
  int32_t HitTestPreBlock(const QVEPagePoint& point, QVE_PREBLOCK_INFO* info);
  int32_t HitTestImageBlock(const QVEPagePoint& point, QVE_IMAGEBLOCK_INFO* info);
  int32_t HitTestTable(const QVEPagePoint& point, QVE_TABLE_INFO* info);
  void FreeHitTestObject(QVE_HITTEST_OBJECT_INFO* info);
  void FreeLinkInfo(QVE_LINK_INFO* info);
  void FreeFootnoteInfo(QVE_FOOTNOTE_INFO* info);
  void FreeGallery(IQVEGallery* gallery);
  void FreePreBlockInfo(QVE_PREBLOCK_INFO* info);
  void FreeImageBlockInfo(QVE_IMAGEBLOCK_INFO* info);
  void FreeTableInfo(QVE_TABLE_INFO* info);

  // --- Typed iterators over the leaf elements (exercises: the exercises) ---
  IQVETextIterator* CreateTextIterator();
  IQVEFootnoteIterator* CreateFootnoteIterator();
  IQVEImageIterator* CreateImageIterator();
  IQVEMediaIterator* CreateMediaIterator();
  IQVEInputIterator* CreateInputIterator();
  IQVEGalleryIterator* CreateGalleryIterator();
  IQVEHitableObjIterator* CreateHitableObjIterator();
  IQVEPreBlockIterator* CreatePreBlockIterator();
  IQVEImgBlockIterator* CreateImgBlockIterator();
  IQVETableIterator* CreateTableIterator();
  IQVEExerciseIterator* CreateExerciseIterator();
  // Null is ignored.
  static void DestroyTextIterator(IQVETextIterator* iterator) { delete iterator; }
  static void DestroyFootnoteIterator(IQVEFootnoteIterator* iterator) { delete iterator; }
  static void DestroyImageIterator(IQVEImageIterator* iterator) { delete iterator; }
  static void DestroyMediaIterator(IQVEMediaIterator* iterator) { delete iterator; }
  static void DestroyInputIterator(IQVEInputIterator* iterator) { delete iterator; }
  static void DestroyGalleryIterator(IQVEGalleryIterator* iterator) { delete iterator; }
  static void DestroyHitableObjIterator(IQVEHitableObjIterator* iterator) { delete iterator; }
  static void DestroyPreBlockIterator(IQVEPreBlockIterator* iterator) { delete iterator; }
  static void DestroyImgBlockIterator(IQVEImgBlockIterator* iterator) { delete iterator; }
  static void DestroyTableIterator(IQVETableIterator* iterator) { delete iterator; }
  static void DestroyExerciseIterator(IQVEExerciseIterator* iterator) { delete iterator; }

  // 5 for an empty range or a point rectangle, 1 without leaves, else 0.
  int32_t RenderTextRange(IQVOutputSystem* output, QvPaintContext ctx,
                          const QVE_RENDER_OPTION* option, const QV_FLOWRANGE& range,
                          const QV_BOX& rect);

  // A list item's marker block carries kQVEListMarkerCode.
  static constexpr int32_t kQVEListMarkerCode = -2;
  int32_t GetNodeCode() const { return nodeCode_; }
  void SetNodeCode(int32_t code) { nodeCode_ = code; }
  const QVEHTMLStructureNode* GetExerciseNode() const { return exerciseNode_; }
  void SetExerciseNode(const QVEHTMLStructureNode* node) { exerciseNode_ = node; }
  const std::vector<QVEPageElement*>& GetOrderedChildren() const { return ordered_; }
  const std::vector<QVEPageElement*>& GetForeground() const { return foreground_; }
  const std::vector<QVEPageElement*>& GetContentPass() const { return contentPass_; }
  const std::vector<QVEPageElement*>& GetBorderPass() const { return borderPass_; }
  const std::vector<QVETextEle*>& GetShadowedText() const { return shadowed_; }

 private:
  void InsertOrdered(QVEPageElement* element);
  void AddBorderPass(QVEPageElement* element);
  // The rectangles a text decoration of the type follows.
  bool DecorationRects(int32_t type, const QV_FLOWPOSITION& begin, const QV_FLOWPOSITION& end,
                       std::vector<QV_BOX>* out);
  void PlaceForegroundOrOrdered(const LG_LAYOUTITEM& item, QVEPageElement* element);
  void AdoptChild(QVEPageXElement* child, const QV_FLOWPOSITION& begin);
  bool SaveTransform(IQVOutputSystem* output, QvPaintContext ctx, double ox, double oy);

  int32_t nodeCode_ = 0;
  std::vector<QVEPageElement*> ordered_;
  std::vector<QVEPageElement*> leaves_;
  std::vector<QVEPageElement*> borderPass_;
  std::vector<QVEPageElement*> contentPass_;
  std::vector<QVETextEle*> shadowed_;
  std::vector<QVEPageElement*> foreground_;
  const QVEHTMLStructureNode* exerciseNode_ = nullptr;
  std::vector<QVEPageElement*> exercises_;
  std::unique_ptr<QVEPageContent> content_;
};
