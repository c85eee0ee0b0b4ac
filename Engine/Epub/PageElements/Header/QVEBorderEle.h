#pragma once
// The border of one box: four styled sides, rounded corners, partial
// borders, a border image in place of the sides, and the box shadow.
#include <cstdint>
#include <vector>

#include "Engine/Epub/PageElements/Header/QVELineEle.h"

struct QVEBorderImageSlice {
  int32_t unit = 0;  // 1 percent of the image side, else image pixels
  int32_t value = 0;
};

struct QVEBorderImage {
  int32_t kind = -1;  // -1 none, 0 a resource path
  UnicodeString source;
  QVEBorderImageSlice slices[4];  // top, right, bottom, left
  int32_t repeatX = 0;  // top and bottom: 0 stretch, 1 repeat, 2 round, 3 space
  int32_t repeatY = 0;  // left and right
};

// Top from left, top from right, bottom from left, bottom from right, left
// from top, left from bottom, right from top, right from bottom; > 0 is set.
struct QVEBorderLengths {
  double v[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
};

struct QVEBoxShadow {
  uint8_t inset = 0;
  double offsetX = 0;
  double offsetY = 0;
  double blur = 0;
  double spread = 0;
  QVARGB color = {255, 0, 0, 0};
};

// Sides top, bottom, left, right (style 0 dotted, 1 dashed, 2 solid, 3
// double), then the radius pairs top-left, top-right, bottom-right,
// bottom-left.
struct QVE_BORDER_INFO {
  struct Side {
    int32_t style = 0;
    double width = 0;
    QVARGB color = {0, 0, 0, 0};
  } sides[4];
  double radii[8] = {};
};

// Pixel size of a border image; false when it cannot be had.
using QVEBorderImageSizeFunction =
    std::function<bool(const UnicodeString& path, uint32_t* width, uint32_t* height)>;

class QVEBorderEle : public QVEPathEle {
 public:
  // Sides top, bottom, left, right; the caller sets undrawable sides to
  // style -1 width 0.
  QVEBorderEle(const QV_BOX& box, const QVEStrokeRecord sides[4], const QVECornerRadii& radii,
               const QVEBorderImage& image, const QVEBorderLengths& lengths,
               const QVEBoxShadow& shadow, QVEResourceOpenFunction opener,
               QVEBorderImageSizeFunction imageSize);

  int32_t Render(IQVOutputSystem* output, QvPaintContext ctx, const QVE_RENDER_OPTION* option,
                 int32_t pass) override;
  int32_t RenderInRect(IQVOutputSystem* output, QvPaintContext ctx,
                       const QVE_RENDER_OPTION* option, int32_t pass,
                       const QV_BOX& rect) override;
  void Offset(double dx, double dy) override;
  void AdjustBoundary(double dRight, double dBottom, double dLeft, double dTop) override;
  int32_t GetPathData(QVEPathData*) override { return 0; }
  void GetBorderInfo(void* info) override;
  QV_BOX GetInnerBoundary() override { return border_; }

  int32_t RenderShadow(IQVOutputSystem* output, QvPaintContext ctx,
                       const QVE_RENDER_OPTION* option);
  int32_t RenderShadowInRect(IQVOutputSystem* output, QvPaintContext ctx,
                             const QVE_RENDER_OPTION* option, const QV_BOX& rect);

  struct SideStroke {
    std::vector<QVEPathSegment> path;
    QVEStrokeRecord stroke;
  };
  struct ImagePiece {
    QV_BOX source;
    QV_BOX dest;
    std::vector<QVEPathSegment> clip;
  };

  const QV_BOX& GetBorderBox() const { return border_; }
  // The sides and radii as drawn (the geometry settles styles and radii).
  const QVEStrokeRecord* GetSides() const { return Built()->sides_; }
  const QVECornerRadii& GetRadii() const { return Built()->radii_; }
  const std::vector<QVEPathSegment>& GetLengthClip() const { return Built()->lengthClip_; }
  const std::vector<QVEPathSegment>& GetCentrePath() const { return Built()->centre_; }
  const std::vector<QVEPathSegment>& GetRing() const { return Built()->ring_; }
  const std::vector<QVEPathSegment>& GetRingClip() const { return Built()->ringClip_; }
  // Order top, right, bottom, left.
  const std::vector<SideStroke>& GetSideStrokes(int side) const {
    return Built()->strokes_[side];
  }
  const std::vector<QVEPathSegment>& GetMiterClip(int side) const {
    return Built()->miters_[side];
  }
  const std::vector<QVEPathSegment>& GetShadowShape() const { return Built()->shadowShape_; }
  const QV_BOX& GetShadowBounds() const { return Built()->shadowBounds_; }
  const ImagePiece& GetImagePiece(int i) const { return Built()->pieces_[i]; }

 private:
  // The geometry is made the first time it is wanted, from the box as made:
  // most borders laid out are never drawn (page text, page counts), and a
  // move or resize makes it first, so it comes out as if made at once.
  QVEBorderEle* Built() const;
  void Build();
  void BuildLengthClip();
  void BuildImageGeometry();
  void BuildSide(int side);
  void BuildShadow();
  bool AnyRounded() const;
  bool AnyDrawable() const;
  void AddSolidRing(std::vector<QVEPathSegment>* out);
  void AddDoubleRing(std::vector<QVEPathSegment>* out);
  int32_t DrawBorder(IQVOutputSystem* output, QvPaintContext ctx,
                     const QVE_RENDER_OPTION* option);
  int32_t DrawImage(IQVOutputSystem* output, QvPaintContext ctx);
  void DrawPiece(IQVOutputSystem* output, QvPaintContext ctx, IQVOutputImage* image,
                 const ImagePiece& piece, int32_t repeat, bool horizontal);
  int32_t DrawShadow(IQVOutputSystem* output, QvPaintContext ctx,
                     const QVE_RENDER_OPTION* option);

  QV_BOX border_;
  QVEStrokeRecord sides_[4];  // top, bottom, left, right
  QVECornerRadii radii_;
  QVEBorderImage image_;
  QVEBorderLengths lengths_;
  QVEBoxShadow shadow_;
  std::vector<QVEPathSegment> lengthClip_;
  std::vector<QVEPathSegment> centre_;
  QVEStrokeRecord centreStroke_;
  std::vector<QVEPathSegment> ring_;
  QVEStrokeRecord ringStroke_;
  std::vector<SideStroke> strokes_[4];  // top, right, bottom, left
  std::vector<QVEPathSegment> miters_[4];
  std::vector<QVEPathSegment> ringClip_;
  std::vector<QVEPathSegment> shadowClip_;
  std::vector<QVEPathSegment> shadowShape_;
  QV_BOX shadowBounds_;
  QVEResourceOpenFunction opener_;
  QVEBorderImageSizeFunction imageSize_;
  QV_BOX imageBox_;
  ImagePiece pieces_[8];
  bool built_ = false;
};
