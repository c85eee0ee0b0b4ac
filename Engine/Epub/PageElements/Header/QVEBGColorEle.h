#pragma once
// The background colour of a box, filled inside its rounded outline.
#include <vector>

#include "Engine/Epub/PageElements/Header/QVEPageElement.h"

class QVEBGColorEle : public QVEPathEle {
 public:
  QVEBGColorEle(const QV_BOX& box, const QVECornerRadii& radii, const QVARGB& color);

  int32_t Render(IQVOutputSystem* output, QvPaintContext ctx, const QVE_RENDER_OPTION* option,
                 int32_t pass) override;
  int32_t RenderInRect(IQVOutputSystem* output, QvPaintContext ctx,
                       const QVE_RENDER_OPTION* option, int32_t pass,
                       const QV_BOX& rect) override;
  void Offset(double dx, double dy) override;
  void AdjustBoundary(double dRight, double dBottom, double dLeft, double dTop) override;
  int32_t GetPathData(QVEPathData* out) override;

  const QV_BOX& GetFillBox() const { return fill_; }
  const QVECornerRadii& GetRadii() const { return radii_; }
  const QVARGB& GetColor() const { return color_; }
  const std::vector<QVEPathSegment>& GetOutline() const { return outline_; }

 private:
  void BuildOutline();
  int32_t Draw(IQVOutputSystem* output, QvPaintContext ctx, const QVE_RENDER_OPTION* option,
               const std::vector<QVEPathSegment>& outline);

  QV_BOX fill_;
  QVECornerRadii radii_;
  QVARGB color_;
  std::vector<QVEPathSegment> outline_;
};
