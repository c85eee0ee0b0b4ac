#pragma once
// One laid-out picture: decoded from its resource (or the structure's
// in-memory stream) each time it draws, at the size it is shown.
#include <cstdint>

#include "Engine/Epub/PageElements/Header/QVEPageElement.h"
#include "Engine/Kernel/Lang/Header/TextPieceList.h"

struct HTMLContentPiece;
struct LG_LAYOUTITEM;
struct QVEHTMLImageMap;
struct QVEHTMLLinkItem;
class IQVOutputGif;

// Pixel-space point the placement maps to the page, and the image's size.
struct QVEImageSource {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

class QVEImageEle : public QVEPageAtomElement {
 public:
  QVEImageEle(int32_t kind, const QV_BOX& box, const QVEPlacement& placement,
              const QV_FLOWPOSITION& position, const QVEImageSource& source, const QV_BOX& clip,
              QVEResourceOpenFunction opener, const UnicodeString& path, uint32_t pixelWidth,
              uint32_t pixelHeight, const TextPieceList& mainTitle, const TextPieceList& subtitle,
              int32_t activeState, uint8_t styleByte);

  int32_t Render(IQVOutputSystem* output, QvPaintContext ctx, const QVE_RENDER_OPTION* option,
                 int32_t pass) override;
  int32_t RenderInRect(IQVOutputSystem* output, QvPaintContext ctx,
                       const QVE_RENDER_OPTION* option, int32_t pass,
                       const QV_BOX& rect) override;
  void Offset(double dx, double dy) override;
  int32_t DrawImage(IQVOutputSystem* output, QvPaintContext ctx, const QVE_RENDER_OPTION* option,
                    const QV_BOX& clip, const QVEPlacement& placement);

  // The part of the picture, in image pixels, that the box shows.
  QV_BOX GetShownImageRect() const;
  void GetPixelSize(uint32_t* width, uint32_t* height) const;
  // 1 JPEG .. 6 WebP; 0 (not cached) when the data cannot be had.
  uint32_t GetImageType();
  bool HitTestImageMap(const QVEBoundaryPoint& point, QVEHTMLLinkItem* out) const;

  // The object record: 0, 1 (not an image kind), 6 (null record), 2601
  // (data cannot be opened) or the stream's read error. Without readData the
  // bytes are left out. Released with FreeImageInfo.
  int32_t FillObjectInfo(QVE_HITTEST_OBJECT_INFO* info, bool readData) override;
  int32_t GetImageInfo(QVE_HITTEST_OBJECT_INFO* info) { return FillObjectInfo(info, true); }
  static void FreeImageInfo(QVE_HITTEST_OBJECT_INFO* info);
  int32_t GetActiveState() const override { return activeState_; }
  bool HasAreaMap() const override { return map_ != nullptr; }

  // Frames of a multi-frame image (kind 20 only; the caller's), or null.
  IQVOutputGif* CreateGif();
  // New copies of the titles (null for an empty one); FreeTitles deletes.
  void GetTitles(TextPieceList** mainTitle, TextPieceList** subtitle) const;
  static void FreeTitles(TextPieceList* mainTitle, TextPieceList* subtitle);

  // Not owned; set by the block after construction.
  void SetStream(IQvStream* stream) { stream_ = stream; }
  // Shown in a box in the picture's place when it cannot be drawn.
  void SetAltText(const UnicodeString& text) { altText_ = text; }
  const UnicodeString& GetAltText() const { return altText_; }
  void SetImageMap(const QVEHTMLImageMap* map) { map_ = map; }
  // Background and border drawn in the element's box around the picture
  // (widths in page units, sides left, right, top, bottom).
  struct Frame {
    double borderWidths[4] = {};
    QVARGB borderColors[4] = {};
    QVARGB background = {0, 0, 0, 0};
  };
  void SetFrame(const Frame& frame) { frame_ = frame; framed_ = true; }

  const QVEImageSource& GetSource() const { return source_; }
  const QV_BOX& GetClip() const { return clip_; }
  const UnicodeString& GetPath() const { return path_; }
  const TextPieceList& GetMainTitle() const { return mainTitle_; }
  const TextPieceList& GetSubtitle() const { return subtitle_; }

 private:
  // The encoded data: a new stream from the opener (owned is set) or the
  // in-memory one rewound; null when there is none.
  IQvStream* OpenData(bool* owned) const;
  // A framed box with the alternative text over the element's box, moved
  // as the placement is.
  void DrawAltBox(IQVOutputSystem* output, QvPaintContext ctx, const QVE_RENDER_OPTION* option,
                  const QVEPlacement& placement);

  void DrawFrame(IQVOutputSystem* output, QvPaintContext ctx, const QVEPlacement& placement);

  QVEImageSource source_;
  Frame frame_;
  bool framed_ = false;
  QV_BOX clip_;
  QVEResourceOpenFunction opener_;
  UnicodeString path_;
  UnicodeString altText_;
  IQvStream* stream_ = nullptr;
  uint32_t pixelWidth_;
  uint32_t pixelHeight_;
  TextPieceList mainTitle_;
  TextPieceList subtitle_;
  int32_t activeState_;
  const QVEHTMLImageMap* map_ = nullptr;
  uint32_t imageType_ = 0;
};

namespace QVEPageEleFactory {
// The picture element of an image entry, or null for a footnote mark, an
// entry type outside 0-7, or an item without an opener.
QVEImageEle* CreateImage(const LG_LAYOUTITEM& item, const QVEHTMLImageItem& entry,
                         const QV_FLOWPOSITION& position, double ox, double oy,
                         QVEResourceOpenFunction opener, int32_t activeState, uint8_t styleByte);
}  // namespace QVEPageEleFactory
