#pragma once
// Stroked path elements: a straight rule or decoration line, and a path of
// straight and curved segments (wavy underlines, formula drawings).
#include <cstdint>
#include <vector>

#include "Engine/Epub/PageElements/Header/QVEPageElement.h"

// One stroked line or border side: style code (-1 unset, 0 none, 1 hidden,
// 2 dotted, 3 dashed, 4 solid, 5 double, 6-9 groove, ridge, inset, outset),
// width, colour.
struct QVEStrokeRecord {
  int32_t style = -1;
  double width = 0;
  QVARGB color = {255, 0, 0, 0};
};

inline bool QVEStrokeDrawable(const QVEStrokeRecord& s) {
  return s.style != -1 && s.style != 0 && s.width > 0;
}

class QVELineEle : public QVEPathEle {
 public:
  QVELineEle(const QVEBoundaryPoint& start, const QVEBoundaryPoint& end,
             const QVEStrokeRecord& stroke);

  int32_t Render(IQVOutputSystem* output, QvPaintContext ctx, const QVE_RENDER_OPTION* option,
                 int32_t pass) override;
  int32_t RenderInRect(IQVOutputSystem* output, QvPaintContext ctx,
                       const QVE_RENDER_OPTION* option, int32_t pass,
                       const QV_BOX& rect) override;
  void Offset(double dx, double dy) override;
  void AdjustBoundary(double dRight, double dBottom, double dLeft, double dTop) override;
  int32_t GetPathData(QVEPathData* out) override;

  const QVEBoundaryPoint& GetStart() const { return start_; }
  const QVEBoundaryPoint& GetEnd() const { return end_; }
  const QVEStrokeRecord& GetStroke() const { return stroke_; }
  const std::vector<QVEPathSegment>& GetOutline() const { return outline_; }

 private:
  void BuildOutline();
  int32_t Draw(IQVOutputSystem* output, QvPaintContext ctx, const QVE_RENDER_OPTION* option,
               const std::vector<QVEPathSegment>& outline);

  QVEBoundaryPoint start_;
  QVEBoundaryPoint end_;
  std::vector<QVEPathSegment> outline_;
  QVEStrokeRecord stroke_;
};

class QVECurveLineEle : public QVEPathEle {
 public:
  explicit QVECurveLineEle(const QVEStrokeRecord& stroke);
  // Drawing is clipped to clip unless it is a single point.
  QVECurveLineEle(const QV_BOX& clip, const QVEStrokeRecord& stroke);

  void AddSegment(const QVEPathSegment& segment) { outline_.push_back(segment); }

  int32_t Render(IQVOutputSystem* output, QvPaintContext ctx, const QVE_RENDER_OPTION* option,
                 int32_t pass) override;
  int32_t RenderInRect(IQVOutputSystem* output, QvPaintContext ctx,
                       const QVE_RENDER_OPTION* option, int32_t pass,
                       const QV_BOX& rect) override;
  void Offset(double dx, double dy) override;
  void AdjustBoundary(double, double, double, double) override {}
  int32_t GetPathData(QVEPathData* out) override;
  // Every point mapped to ((x + ox) * scale, (y + oy) * scale); no pass,
  // visibility or clip test, no colour mode.
  void RenderScaled(IQVOutputSystem* output, QvPaintContext ctx, double scale, float ox,
                    float oy);

  const std::vector<QVEPathSegment>& GetOutline() const { return outline_; }
  const QVEStrokeRecord& GetStroke() const { return stroke_; }

 private:
  int32_t Draw(IQVOutputSystem* output, QvPaintContext ctx, const QVE_RENDER_OPTION* option,
               const std::vector<QVEPathSegment>& outline, const QV_BOX& clip);

  std::vector<QVEPathSegment> outline_;
  QVEStrokeRecord stroke_;
};
