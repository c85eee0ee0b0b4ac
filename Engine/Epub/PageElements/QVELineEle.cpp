#include "Engine/Epub/PageElements/Header/QVELineEle.h"

#include "Engine/Epub/PageElements/Header/QVEBGColorEle.h"
#include "Engine/Epub/PageElements/QVEDrawSupport.h"

using qvedraw::Owned;

namespace {

void FillSegments(const std::vector<QVEPathSegment>& outline, QVEPathData* out) {
  if (outline.empty()) return;
  out->segmentCount = static_cast<uint32_t>(outline.size());
  out->segments = new QVEPathSegment[outline.size()]();
  for (size_t i = 0; i < outline.size(); ++i) {
    out->segments[i] = outline[i];
    out->segments[i].type = QVEPathEle::MapSegmentType(outline[i].type);
  }
}

void StrokeData(const QVEStrokeRecord& s, const std::vector<QVEPathSegment>& outline,
                QVEPathData* out) {
  out->fill = 0;
  out->stroke = 1;
  out->color = s.color;
  out->lineStyle = QVEPathEle::MapLineStyle(s.style);
  out->width = s.width;
  FillSegments(outline, out);
}

// Makes a pen for the stroke; null when the system has none.
IQVOutputPen* MakePen(IQVOutputSystem* output, const QVEStrokeRecord& s, const QVARGB& color) {
  IQVOutputPen* pen = output->CreatePen();
  if (!pen) return nullptr;
  pen->SetColor(&color);
  pen->SetWidth(s.width);
  qvedraw::SetDashes(pen, s.style, s.width);
  return pen;
}

}  // namespace

// --- Background colour ---

QVEBGColorEle::QVEBGColorEle(const QV_BOX& box, const QVECornerRadii& radii, const QVARGB& color)
    : fill_(box), radii_(radii), color_(color) {
  BuildOutline();
}

void QVEBGColorEle::BuildOutline() {
  if (QVEBoxIsPoint(fill_)) return;
  outline_.clear();
  QVEPath::ClampCornerRadii(fill_, &radii_);
  QVEPath::AddRoundedBoxWithRadii(fill_, radii_, &outline_);
}

int32_t QVEBGColorEle::Render(IQVOutputSystem* output, QvPaintContext ctx,
                              const QVE_RENDER_OPTION* option, int32_t pass) {
  if (pass != renderPass_) return 0;
  return Draw(output, ctx, option, outline_);
}

int32_t QVEBGColorEle::RenderInRect(IQVOutputSystem* output, QvPaintContext ctx,
                                    const QVE_RENDER_OPTION* option, int32_t pass,
                                    const QV_BOX& rect) {
  if (pass != renderPass_ || !QVEBoxesTouch(fill_, rect)) return 0;
  std::vector<QVEPathSegment> moved = outline_;
  QVEPath::Translate(&moved, -rect.x0, -rect.y0);
  return Draw(output, ctx, option, moved);
}

void QVEBGColorEle::Offset(double dx, double dy) {
  qvedraw::MoveBox(&fill_, dx, dy);
  QVEPath::Translate(&outline_, dx, dy);
}

void QVEBGColorEle::AdjustBoundary(double dRight, double dBottom, double dLeft, double dTop) {
  fill_.x0 += dLeft;
  fill_.y0 += dTop;
  fill_.x1 += dRight;
  fill_.y1 += dBottom;
  BuildOutline();
}

int32_t QVEBGColorEle::Draw(IQVOutputSystem* output, QvPaintContext ctx,
                            const QVE_RENDER_OPTION* option,
                            const std::vector<QVEPathSegment>& outline) {
  if (!visible_ || QVEBoxIsPoint(fill_)) return 0;
  qvedraw::OwnPainting painting(output, ctx, option);
  if (painting.Code() != 0) return painting.Code();
  const uint32_t black = 0xFF000000u;
  Owned<IQVOutputBrush> brush(output->CreateSolidBrush(&black));
  if (!brush) return qvedraw::kNoPainter;
  Owned<IQVOutputPath> path(QVEPath::ToOutputPath(output, outline));
  if (!path) return qvedraw::kEmptyOutline;
  brush.get()->SetColor(qvedraw::Pack(qvedraw::VectorColor(color_, option)));
  output->FillPath(ctx, brush.get(), path.get(), 0, 0, 0, 0);
  return 0;
}

int32_t QVEBGColorEle::GetPathData(QVEPathData* out) {
  if (!out) return 0;
  out->fill = 1;
  out->fillColor = color_;
  out->stroke = 0;
  FillSegments(outline_, out);
  return 0;
}

// --- Straight line ---

QVELineEle::QVELineEle(const QVEBoundaryPoint& start, const QVEBoundaryPoint& end,
                       const QVEStrokeRecord& stroke)
    : start_(start), end_(end), stroke_(stroke) {
  BuildOutline();
}

void QVELineEle::BuildOutline() {
  if ((start_.x == end_.x && start_.y == end_.y) || !QVEStrokeDrawable(stroke_)) return;
  outline_.clear();
  QVEPathSegment move;
  move.type = QVE_SEG_MOVE;
  move.point = {start_.x, start_.y};
  QVEPathSegment line;
  line.type = QVE_SEG_LINE;
  line.point = {end_.x, end_.y};
  outline_.push_back(move);
  outline_.push_back(line);
}

int32_t QVELineEle::Render(IQVOutputSystem* output, QvPaintContext ctx,
                           const QVE_RENDER_OPTION* option, int32_t pass) {
  if (pass != renderPass_) return 0;
  return Draw(output, ctx, option, outline_);
}

int32_t QVELineEle::RenderInRect(IQVOutputSystem* output, QvPaintContext ctx,
                                 const QVE_RENDER_OPTION* option, int32_t pass,
                                 const QV_BOX& rect) {
  if (pass != renderPass_) return 0;
  std::vector<QVEPathSegment> moved = outline_;
  QVEPath::Translate(&moved, -rect.x0, -rect.y0);
  return Draw(output, ctx, option, moved);
}

void QVELineEle::Offset(double dx, double dy) {
  start_.x += dx;
  start_.y += dy;
  end_.x += dx;
  end_.y += dy;
  QVEPath::Translate(&outline_, dx, dy);
}

void QVELineEle::AdjustBoundary(double dRight, double dBottom, double dLeft, double dTop) {
  start_.x += dLeft;
  start_.y += dTop;
  end_.x += dRight;
  end_.y += dBottom;
  BuildOutline();
}

int32_t QVELineEle::Draw(IQVOutputSystem* output, QvPaintContext ctx,
                         const QVE_RENDER_OPTION* option,
                         const std::vector<QVEPathSegment>& outline) {
  if (!visible_ || !QVEStrokeDrawable(stroke_)) return 0;
  qvedraw::OwnPainting painting(output, ctx, option);
  if (painting.Code() != 0) return painting.Code();
  Owned<IQVOutputPen> pen(MakePen(output, stroke_, qvedraw::VectorColor(stroke_.color, option)));
  if (!pen) return qvedraw::kNoPainter;
  Owned<IQVOutputPath> path(QVEPath::ToOutputPath(output, outline));
  if (!path) return qvedraw::kEmptyOutline;
  output->StrokePath(ctx, pen.get(), path.get(), 0);
  return 0;
}

int32_t QVELineEle::GetPathData(QVEPathData* out) {
  if (out) StrokeData(stroke_, outline_, out);
  return 0;
}

// --- Curved line ---

QVECurveLineEle::QVECurveLineEle(const QVEStrokeRecord& stroke) : stroke_(stroke) {}

QVECurveLineEle::QVECurveLineEle(const QV_BOX& clip, const QVEStrokeRecord& stroke)
    : QVEPathEle(clip), stroke_(stroke) {}

int32_t QVECurveLineEle::Render(IQVOutputSystem* output, QvPaintContext ctx,
                                const QVE_RENDER_OPTION* option, int32_t pass) {
  if (pass != renderPass_) return 0;
  return Draw(output, ctx, option, outline_, box_);
}

int32_t QVECurveLineEle::RenderInRect(IQVOutputSystem* output, QvPaintContext ctx,
                                      const QVE_RENDER_OPTION* option, int32_t pass,
                                      const QV_BOX& rect) {
  if (pass != renderPass_) return 0;
  std::vector<QVEPathSegment> moved = outline_;
  QVEPath::Translate(&moved, -rect.x0, -rect.y0);
  QV_BOX clip = box_;
  qvedraw::MoveBox(&clip, -rect.x0, -rect.y0);
  return Draw(output, ctx, option, moved, clip);
}

void QVECurveLineEle::Offset(double dx, double dy) { QVEPath::Translate(&outline_, dx, dy); }

int32_t QVECurveLineEle::Draw(IQVOutputSystem* output, QvPaintContext ctx,
                              const QVE_RENDER_OPTION* option,
                              const std::vector<QVEPathSegment>& outline, const QV_BOX& clip) {
  if (!visible_ || !QVEStrokeDrawable(stroke_)) return 0;
  qvedraw::OwnPainting painting(output, ctx, option);
  if (painting.Code() != 0) return painting.Code();
  Owned<IQVOutputPen> pen(MakePen(output, stroke_, qvedraw::VectorColor(stroke_.color, option)));
  if (!pen) return qvedraw::kNoPainter;
  Owned<IQVOutputPath> path(QVEPath::ToOutputPath(output, outline));
  if (!path) return qvedraw::kEmptyOutline;
  output->Save(ctx);
  if (!QVEBoxIsPoint(clip)) output->ClipRect(ctx, &clip, QV_CLIP_REPLACE);
  output->StrokePath(ctx, pen.get(), path.get(), 0);
  output->Restore(ctx);
  return 0;
}

int32_t QVECurveLineEle::GetPathData(QVEPathData* out) {
  if (out) StrokeData(stroke_, outline_, out);
  return 0;
}

void QVECurveLineEle::RenderScaled(IQVOutputSystem* output, QvPaintContext ctx, double scale,
                                   float ox, float oy) {
  if (!output) return;
  Owned<IQVOutputPen> pen(MakePen(output, stroke_, stroke_.color));
  if (!pen) return;
  std::vector<QVEPathSegment> mapped = outline_;
  const auto map = [&](QV_POS* p) {
    p->x = (p->x + ox) * scale;
    p->y = (p->y + oy) * scale;
  };
  for (QVEPathSegment& s : mapped) {
    map(&s.point);
    if (s.type == QVE_SEG_QUAD || s.type == QVE_SEG_CUBIC) map(&s.control1);
    if (s.type == QVE_SEG_CUBIC) map(&s.control2);
  }
  Owned<IQVOutputPath> path(QVEPath::ToOutputPath(output, mapped));
  if (!path) return;
  output->StrokePath(ctx, pen.get(), path.get(), 0);
}
