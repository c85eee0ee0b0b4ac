#pragma once
// The inline objects of a line besides text and pictures: footnote-mark
// pictures, exercise inputs, formulas, audio and video posters and 3D-model
// posters. Pictures are opened anew at every drawing and never kept.
#include <cstdint>
#include <utility>
#include <vector>

#include "Engine/Epub/Header/QVEPageEleImpls.h"
#include "Engine/Epub/PageElements/Header/QVEPageElement.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"

struct LG_LAYOUTITEM;
struct HTMLContentPiece;
struct QVEHTMLImageItem;
struct QVEHTMLInputItem;
struct QVEHTMLMediaItem;
struct QVEHTML3dModelItem;
class QVEHTMLStructureFrag;
class QVECurveLineEle;
class QVETextEle;

// Render result bits of pictures that could not be opened.
constexpr uint64_t kQVERenderPosterFailed = 16;
constexpr uint64_t kQVERenderFootnoteFailed = 32;

// Where the picture's pixels start, in its own pixels (0, 0, width,
// height, the origin moved for a cropped picture).
using QVEPictureBox = QV_BOX;

class QVEFootnoteEle : public QVEPageAtomElement {
 public:
  QVEFootnoteEle(const QV_BOX& box, const QVEPlacement& placement, const QV_FLOWPOSITION& position,
                 const QVEPictureBox& imageBox, QVEResourceOpenFunction opener,
                 const UnicodeString& altText, const UnicodeString& noteRef,
                 const UnicodeString& path);

  int32_t Render(IQVOutputSystem* output, QvPaintContext ctx, const QVE_RENDER_OPTION* option,
                 int32_t pass) override;
  int32_t RenderInRect(IQVOutputSystem* output, QvPaintContext ctx,
                       const QVE_RENDER_OPTION* option, int32_t pass,
                       const QV_BOX& rect) override;
  // Kind, box, placement and the note text; 5 for a null record.
  int32_t GetObjectInfo(QVE_HITTEST_OBJECT_INFO* info);
  static void FreeObjectInfo(QVE_HITTEST_OBJECT_INFO* info);
  // 6 null record; with the picture 2601 when it cannot be opened, or the
  // stream's read error.
  int32_t GetFootnoteInfo(QVE_FOOTNOTE_INFO* info, bool withPicture);
  static void FreeFootnoteInfo(QVE_FOOTNOTE_INFO* info);
  int32_t FillObjectInfo(QVE_HITTEST_OBJECT_INFO* info, bool) override { return GetObjectInfo(info); }
  int32_t FillFootnoteInfo(QVE_FOOTNOTE_INFO* info, bool withPicture) override {
    return GetFootnoteInfo(info, withPicture);
  }

  // Not owned; the inline picture when the path is empty.
  void SetStream(IQvStream* stream) { stream_ = stream; }
  const UnicodeString& GetAltText() const { return altText_; }
  const UnicodeString& GetNoteRef() const { return noteRef_; }
  const UnicodeString& GetPath() const { return path_; }

 private:
  int32_t DrawMark(IQVOutputSystem* output, QvPaintContext ctx, const QVE_RENDER_OPTION* option,
                   const QVEPlacement& placement);
  IQvStream* OpenData(bool* owned) const;

  QVEResourceOpenFunction opener_;
  QVEPictureBox imageBox_;
  UnicodeString altText_;
  UnicodeString noteRef_;
  UnicodeString path_;
  IQvStream* stream_ = nullptr;
};

// What the reader's answer source makes for one input: told the box, the
// flag 1, the family and the size in that order; Release ends it.
class IQVEInputControl {
 public:
  virtual void SetBox(const QV_BOX& box) = 0;
  virtual void SetFlag(int32_t flag) = 0;
  virtual void SetFontFamily(const wchar_t* family) = 0;
  virtual void SetFontSize(double size) = 0;
  virtual void Release() = 0;

 protected:
  virtual ~IQVEInputControl() = default;
};

// Makes the control of the input at a position with the entry's answer
// index; null when there is none.
class IQVEAnswerSource {
 public:
  virtual ~IQVEAnswerSource() = default;
  virtual IQVEInputControl* CreateInputControl(const QV_FLOWPOSITION& position,
                                               double answerIndex) = 0;
};

class QVEInputEle : public QVEPageAtomElement {
 public:
  QVEInputEle(int32_t kind, const QV_BOX& box, const QVEPlacement& placement,
              const QV_FLOWPOSITION& position, const UnicodeString& family, int32_t styleFlags,
              const QVEHTMLInputItem* entry, double fontSize, const QVEHTMLStructureFrag* frag,
              uint8_t styleByte, IQVEInputControl* control);
  ~QVEInputEle() override;

  // The reader overlays its own control: nothing is ever drawn.
  int32_t Render(IQVOutputSystem*, QvPaintContext, const QVE_RENDER_OPTION*, int32_t) override {
    return 0;
  }
  int32_t RenderInRect(IQVOutputSystem*, QvPaintContext, const QVE_RENDER_OPTION*, int32_t,
                       const QV_BOX&) override {
    return 0;
  }

  // 0 filled; 4 without fragment or entry; 1 when the record cannot be made.
  int32_t GetNodeInfo(QVE_INPUT_INFO* info) const;
  static void FreeNodeInfo(QVE_INPUT_INFO* info);
  // A page over the answer node (the caller's), or null.
  QVEFlexPage* CreateAnswerPage() const;
  static void ReleaseAnswerPage(QVEFlexPage* page);
  const wchar_t* GetFontFile() const;
  double GetFontSize() const { return fontSize_; }

  void SetOpener(QVEResourceOpenFunction opener) { opener_ = std::move(opener); }
  void SetImageSize(QVEImageSizeFunction size) { imageSize_ = std::move(size); }
  void SetFontEngine(IQVFontEngineLite* engine) { fontEngine_ = engine; }
  void SetWritingMode(uint64_t mode) { writingMode_ = mode; }
  const QVEHTMLStructureNode* GetAnswerNode() const { return answerNode_; }
  const QVEHTMLInputItem* GetEntry() const { return entry_; }
  const UnicodeString& GetFontFamily() const { return family_; }
  int32_t GetStyleFlags() const { return styleFlags_; }

 private:
  UnicodeString family_;
  int32_t styleFlags_;
  double fontSize_;
  const QVEHTMLInputItem* entry_;
  const QVEHTMLStructureFrag* frag_;
  const QVEHTMLStructureNode* answerNode_ = nullptr;
  QVEResourceOpenFunction opener_;
  QVEImageSizeFunction imageSize_;
  IQVFontEngineLite* fontEngine_ = nullptr;
  uint64_t writingMode_ = 0;
  IQVEInputControl* control_;
};

// One drawing item of a formula: a straight segment (14) or a cubic point
// (15) in the layout's space, with the stroke it starts.
struct QVEFormulaDrawItem {
  int32_t kind = 14;
  double x = 0;
  double y = 0;
  double strokeWidth = 1;
  QVARGB color = {255, 0, 0, 0};
  bool continues = false;  // continues the open path
};

class QVEFormulaEle : public QVEPageAtomElement {
 public:
  QVEFormulaEle(const QVEPlacement& placement, const QV_FLOWPOSITION& position, int32_t value,
                uint8_t styleByte, const QV_BOX& box);
  ~QVEFormulaEle() override;

  int32_t Render(IQVOutputSystem* output, QvPaintContext ctx, const QVE_RENDER_OPTION* option,
                 int32_t pass) override;
  int32_t RenderInRect(IQVOutputSystem* output, QvPaintContext ctx,
                       const QVE_RENDER_OPTION* option, int32_t pass,
                       const QV_BOX& rect) override;
  void Offset(double dx, double dy) override;

  // The stroke element the item went into (new or continued), or null for
  // an item that adds nothing.
  QVEPageElement* AddPathPart(const QVEFormulaDrawItem& item, double ox, double oy);
  QVETextEle* AddGlyphPart(const LG_LAYOUTITEM& item, const HTMLContentPiece* piece,
                           const QV_FLOWPOSITION& position, double ox, double oy, double scale);
  double GetWidth() const;
  double GetHeight() const;
  // False when no output system can be made.
  bool RenderToBitmap(const QVE_RENDER_TARGET& target);

  void SetFontEngine(IQVFontEngineLite* engine) { fontEngine_ = engine; }
  void SetBitmapOrigin(float tx, float ty) {
    bitmapPlacement_.x = tx;
    bitmapPlacement_.y = ty;
  }
  const QVEPlacement& GetBitmapPlacement() const { return bitmapPlacement_; }
  const std::vector<QVEPageElement*>& GetParts() const { return parts_; }

 private:
  std::vector<QVEPageElement*> parts_;
  IQVFontEngineLite* fontEngine_ = nullptr;
  QVEPlacement bitmapPlacement_;
  QVECurveLineEle* openPath_ = nullptr;
  int32_t cubicPoints_ = 0;
  QV_POS cubic_[2] = {};
};

struct QVEMediaSourceRecord {
  UnicodeString path;
  int32_t mediaType = 0;
};

struct QVEMediaTrackRecord {
  int32_t kind = 0;
  UnicodeString path;
  int32_t value = 0;
  UnicodeString label;
  int64_t language = 0;
};

// The playback flags of a media element; preload 3 and above reads as 0.
struct QVEMediaFlags {
  uint8_t autoplay = 0;
  uint8_t controls = 0;
  uint8_t loop = 0;
  uint8_t muted = 0;
  uint8_t preload = 0;
};

struct QVEMediaTexts {
  UnicodeString posterPath;
  UnicodeString activePath;
  UnicodeString overlayPath;
  UnicodeString mediaGroup;
  int32_t hasMediaGroup = 0;
  UnicodeString title;
  int32_t hasTitle = 0;
};

class QVEMediaEle : public QVEPageAtomElement {
 public:
  QVEMediaEle(int32_t kind, const QV_BOX& box, const QVEPlacement& placement,
              const QV_FLOWPOSITION& position, const QVEPictureBox& posterBox,
              QVEResourceOpenFunction opener, const QVEMediaTexts& texts,
              const QVEMediaFlags& flags, std::vector<QVEMediaSourceRecord> sources,
              std::vector<QVEMediaTrackRecord> tracks, int32_t activeState, uint8_t styleByte);

  int32_t Render(IQVOutputSystem* output, QvPaintContext ctx, const QVE_RENDER_OPTION* option,
                 int32_t pass) override;
  int32_t RenderInRect(IQVOutputSystem* output, QvPaintContext ctx,
                       const QVE_RENDER_OPTION* option, int32_t pass,
                       const QV_BOX& rect) override;
  // 0, 6 null record, 8 out of memory; released with FreeMediaInfo.
  int32_t GetMediaInfo(QVE_HITTEST_OBJECT_INFO* info);
  static void FreeMediaInfo(QVE_HITTEST_OBJECT_INFO* info);
  int32_t FillObjectInfo(QVE_HITTEST_OBJECT_INFO* info, bool) override { return GetMediaInfo(info); }
  int32_t GetActiveState() const override { return activeState_; }

  const QVEMediaFlags& GetFlags() const { return flags_; }
  const QVEMediaTexts& GetTexts() const { return texts_; }
  // Scale the last poster was decoded at (0 before any).
  double GetLastDecodeScale() const { return lastScale_; }

 private:
  int32_t DrawPoster(IQVOutputSystem* output, QvPaintContext ctx, const QVE_RENDER_OPTION* option,
                     const QVEPlacement& placement);

  QVEPictureBox posterBox_;
  QVEResourceOpenFunction opener_;
  QVEMediaTexts texts_;
  QVEMediaFlags flags_;
  std::vector<QVEMediaSourceRecord> sources_;
  std::vector<QVEMediaTrackRecord> tracks_;
  int32_t activeState_;
  double lastScale_ = 0;
};

class QVE3dModelEle : public QVEPageAtomElement {
 public:
  QVE3dModelEle(const QV_BOX& box, const QVEPlacement& placement, const QV_FLOWPOSITION& position,
                const QVEPictureBox& posterBox, QVEResourceOpenFunction opener,
                const UnicodeString& modelSource, const UnicodeString& posterSource,
                int32_t styleValue, std::vector<UnicodeString> resources, uint8_t styleByte);

  int32_t Render(IQVOutputSystem* output, QvPaintContext ctx, const QVE_RENDER_OPTION* option,
                 int32_t pass) override;
  int32_t RenderInRect(IQVOutputSystem* output, QvPaintContext ctx,
                       const QVE_RENDER_OPTION* option, int32_t pass,
                       const QV_BOX& rect) override;
  // Only the model, its poster and its listed resources open: any other
  // path of the book answers false and leaves the record untouched.
  bool OpenResource(const wchar_t* path, QVEMediaResource* out) const;
  static void CloseResource(QVEMediaResource* resource);

  const UnicodeString& GetModelSource() const { return modelSource_; }
  const UnicodeString& GetPosterSource() const { return posterSource_; }
  double GetLastDecodeScale() const { return lastScale_; }

 private:
  int32_t DrawPoster(IQVOutputSystem* output, QvPaintContext ctx, const QVE_RENDER_OPTION* option,
                     const QVEPlacement& placement);

  QVEPictureBox posterBox_;
  QVEResourceOpenFunction opener_;
  UnicodeString modelSource_;
  UnicodeString posterSource_;
  std::vector<UnicodeString> resources_;
  int32_t styleValue_;
  double lastScale_ = 0;
};

namespace QVEPageEleFactory {
// A footnote mark of an image entry of type 2, or null.
QVEFootnoteEle* CreateFootnote(const LG_LAYOUTITEM& item, const QVEHTMLImageItem& entry,
                               const QV_FLOWPOSITION& position, double ox, double oy,
                               QVEResourceOpenFunction opener);
// Audio (media type 2) or video (1); null without an opener or a valid entry.
QVEMediaEle* CreateMedia(const LG_LAYOUTITEM& item, const QVEHTMLMediaItem& entry,
                         const QV_FLOWPOSITION& position, double ox, double oy,
                         QVEResourceOpenFunction opener, uint8_t styleByte);
QVE3dModelEle* Create3dModel(const LG_LAYOUTITEM& item, const QVEHTML3dModelItem& entry,
                             const QV_FLOWPOSITION& position, double ox, double oy,
                             QVEResourceOpenFunction opener, uint8_t styleByte);
QVEFormulaEle* CreateFormula(const LG_LAYOUTITEM& item, const QV_FLOWPOSITION& position,
                             double ox, double oy, uint8_t styleByte);
}  // namespace QVEPageEleFactory
