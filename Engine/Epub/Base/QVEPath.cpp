#include "Engine/Epub/Base/Header/QVEPath.h"

#include <cmath>

#include "Engine/Output/Header/IQVOutputObjects.h"
#include "Engine/Output/Header/IQVOutputSystem.h"

namespace QVEPath {
namespace {

bool IsPoint(const QV_BOX& b) { return b.x0 == b.x1 && b.y0 == b.y1; }

void Add(std::vector<QVEPathSegment>* s, int32_t type, QV_POS point, QV_POS c1 = {0, 0}) {
  QVEPathSegment seg;
  seg.type = type;
  seg.point = point;
  seg.control1 = c1;
  s->push_back(seg);
}

}  // namespace

void Translate(std::vector<QVEPathSegment>* segments, double dx, double dy) {
  if (!segments) return;
  for (QVEPathSegment& s : *segments) {
    s.point.x += dx;
    s.point.y += dy;
    if (s.type == QVE_SEG_QUAD || s.type == QVE_SEG_CUBIC) {
      s.control1.x += dx;
      s.control1.y += dy;
    }
    if (s.type == QVE_SEG_CUBIC) {
      s.control2.x += dx;
      s.control2.y += dy;
    }
  }
}

IQVOutputPath* ToOutputPath(IQVOutputSystem* system, const std::vector<QVEPathSegment>& segments) {
  if (!system || segments.empty()) return nullptr;
  IQVOutputPath* path = system->CreatePath(nullptr);
  if (!path) return nullptr;
  for (const QVEPathSegment& s : segments) {
    switch (s.type) {
      case QVE_SEG_MOVE: path->MoveTo(s.point.x, s.point.y); break;
      case QVE_SEG_LINE: path->LineTo(s.point.x, s.point.y); break;
      case QVE_SEG_QUAD: path->QuadTo(&s.control1, &s.point); break;
      case QVE_SEG_CUBIC: path->CubicTo(&s.control1, &s.control2, &s.point); break;
      default: break;
    }
  }
  return path;
}

void ArcControlFactor(int32_t borderStyle, double out[2], double borderWidth) {
  if (!out) return;
  const double k = borderStyle == 2 ? 1.0 : borderStyle == 3 ? 3.0 : 0.0;
  out[0] = k * borderWidth;
  out[1] = k * borderWidth;
}

void ClampCornerRadii(const QV_BOX& box, QVECornerRadii* radii) {
  if (!radii || IsPoint(box)) return;
  double* r = radii->r;
  bool any = false;
  for (int c = 0; c < 4; ++c) any = any || (r[2 * c] > 0 && r[2 * c + 1] > 0);
  if (!any) return;
  const double w = std::fabs(box.x1 - box.x0);
  const double h = std::fabs(box.y1 - box.y0);
  // Allowed radii per corner, starting from the radii themselves.
  double allowed[8];
  for (int i = 0; i < 8; ++i) allowed[i] = r[i];
  auto fit = [&](int ia, int ib, double length) {
    const double a = r[ia], b = r[ib];
    if (a + b > length) {
      const double na = length * a / (a + b);
      allowed[ia] = std::fmin(allowed[ia], na);
      allowed[ib] = std::fmin(allowed[ib], length - na);
    }
  };
  fit(0, 2, w);  // top: horizontal radii of top-left and top-right
  fit(3, 5, h);  // right: vertical radii of top-right and bottom-right
  fit(4, 6, w);  // bottom: horizontal radii of bottom-right and bottom-left
  fit(7, 1, h);  // left: vertical radii of bottom-left and top-left
  for (int c = 0; c < 4; ++c) {
    double& rx = r[2 * c];
    double& ry = r[2 * c + 1];
    if (allowed[2 * c] == rx && allowed[2 * c + 1] == ry) continue;
    const double fx = rx > 0 ? allowed[2 * c] / rx : 1.0;
    const double fy = ry > 0 ? allowed[2 * c + 1] / ry : 1.0;
    const double f = std::fmin(fx, fy);
    rx *= f;
    ry *= f;
  }
}

void AddRoundedBox(const QV_BOX& b, std::vector<QVEPathSegment>* s) {
  if (!s || IsPoint(b)) return;
  Add(s, QVE_SEG_MOVE, {b.x0, b.y0});
  Add(s, QVE_SEG_LINE, {b.x1, b.y0});
  Add(s, QVE_SEG_LINE, {b.x1, b.y1});
  Add(s, QVE_SEG_LINE, {b.x0, b.y1});
  Add(s, QVE_SEG_LINE, {b.x0, b.y0});
}

void AddRoundedBoxWithRadii(const QV_BOX& b, const QVECornerRadii& radii,
                            std::vector<QVEPathSegment>* s) {
  if (!s || IsPoint(b)) return;
  const double* r = radii.r;
  const double tlx = r[0], tly = r[1], trx = r[2], try_ = r[3];
  const double brx = r[4], bry = r[5], blx = r[6], bly = r[7];
  Add(s, QVE_SEG_MOVE, {b.x0, b.y0 + tly});
  Add(s, QVE_SEG_QUAD, {b.x0 + tlx, b.y0}, {b.x0, b.y0});
  Add(s, QVE_SEG_LINE, {b.x1 - trx, b.y0});
  Add(s, QVE_SEG_QUAD, {b.x1, b.y0 + try_}, {b.x1, b.y0});
  Add(s, QVE_SEG_LINE, {b.x1, b.y1 - bry});
  Add(s, QVE_SEG_QUAD, {b.x1 - brx, b.y1}, {b.x1, b.y1});
  Add(s, QVE_SEG_LINE, {b.x0 + blx, b.y1});
  Add(s, QVE_SEG_QUAD, {b.x0, b.y1 - bly}, {b.x0, b.y1});
  Add(s, QVE_SEG_LINE, {b.x0, b.y0 + tly});
}

}  // namespace QVEPath
