#pragma once
// The background image of a box: sized and positioned by the style, drawn
// once or tiled inside the box's rounded outline.
#include <cstdint>
#include <vector>

#include "Engine/Epub/Header/QVEPageQueryRecords.h"
#include "Engine/Epub/PageElements/Header/QVEPageElement.h"

// flag 0 auto, any other value set; unit codes 2 percent .. 11 rem.
struct QVEBGLength {
  int32_t flag = 0;
  double value = 0;
  int32_t unit = 0;
};

// The background values of a computed style.
struct QVEBackgroundValues {
  int32_t colorFlag = -1;  // 0 a colour is set
  QVARGB color = {0, 0, 0, 0};
  int32_t imageFlag = -1;  // 0 an image is set
  UnicodeString source;
  QVEBGLength positionX;
  QVEBGLength positionY;
  int32_t repeat = -1;    // 0 no-repeat, 1 repeat-x, 2 repeat-y, 3 repeat
  int32_t sizeKind = -1;  // -1 own size, 0 the two lengths, 1 contain, 2 cover
  QVEBGLength width;
  QVEBGLength height;
};

// The object record of a background image and the values it was laid out
// with.
struct QVE_BGIMAGE_INFO {
  QVE_HITTEST_OBJECT_INFO object;
  int32_t repeat = -1;
  int32_t sizeKind = -1;
  double drawnWidth = -1;
  double drawnHeight = -1;
  double offsetX = 0;
  double offsetY = 0;
};

class QVEBGImageEle : public QVEPageAtomElement {
 public:
  QVEBGImageEle(const QV_BOX& box, QVEResourceOpenFunction opener, const UnicodeString& source,
                int32_t repeat, const QVEBGLength& positionX, const QVEBGLength& positionY,
                int32_t sizeKind, const QVEBGLength& width, const QVEBGLength& height,
                const QVECornerRadii& radii, double scale, double fontSize,
                const QV_BOX& intrinsic);

  int32_t Render(IQVOutputSystem* output, QvPaintContext ctx, const QVE_RENDER_OPTION* option,
                 int32_t pass) override;
  int32_t RenderInRect(IQVOutputSystem* output, QvPaintContext ctx,
                       const QVE_RENDER_OPTION* option, int32_t pass,
                       const QV_BOX& rect) override;
  void Offset(double dx, double dy) override;
  void AdjustBoundary(double dRight, double dBottom, double dLeft, double dTop) override;

  // 0, 6 (null record), 2601 (cannot be opened) or the stream's read
  // error; released with FreeImageInfo.
  int32_t GetImageInfo(QVE_BGIMAGE_INFO* out);
  static void FreeImageInfo(QVE_BGIMAGE_INFO* info);

  double GetDrawnWidth() const { return drawnW_; }
  double GetDrawnHeight() const { return drawnH_; }
  double GetOffsetX() const { return offsetX_; }
  double GetOffsetY() const { return offsetY_; }
  const std::vector<QVEPathSegment>& GetClipOutline() const { return clip_; }

 private:
  void Layout();
  double Resolve(const QVEBGLength& length, double base) const;
  int32_t Draw(IQVOutputSystem* output, QvPaintContext ctx, const QVE_RENDER_OPTION* option,
               const QVEPlacement& placement, const std::vector<QVEPathSegment>& clip);
  void DrawTiles(IQVOutputSystem* output, QvPaintContext ctx, IQVOutputImage* image,
                 const QV_POS& imagePoint, const QVEPlacement& placement, const QV_BOX& box);

  QVEResourceOpenFunction opener_;
  UnicodeString source_;
  int32_t repeat_;
  QVEBGLength positionX_;
  QVEBGLength positionY_;
  int32_t sizeKind_;
  QVEBGLength width_;
  QVEBGLength height_;
  int32_t repeatInUse_ = -1;
  int32_t sizeInUse_ = -1;
  double drawnW_ = -1.0;
  double drawnH_ = -1.0;
  double offsetX_ = 0;
  double offsetY_ = 0;
  QV_BOX intrinsic_;
  QVECornerRadii radii_;
  std::vector<QVEPathSegment> clip_;
  double scale_;
  double fontSize_;
};
