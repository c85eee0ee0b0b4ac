#include "Engine/Epub/PageElements/Header/QVEBorderEle.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "Engine/Epub/PageElements/QVEDrawSupport.h"
#include "Engine/Output/Header/QvOutputImageIO.h"

using qvedraw::Owned;

namespace {

constexpr double kTol = kQVEPageTolerance;
// An edge never draws more tiles than this, however small a tile is.
constexpr int kMaxTilesPerPiece = 4096;
// A blurred shadow layer larger than this is drawn without blur.
constexpr double kMaxBlurLayerPixels = 16.0 * 1024 * 1024;

enum { kTop = 0, kBottom = 1, kLeft = 2, kRight = 3 };

bool Rounded(const QVECornerRadii& r, int corner) {
  return r.r[2 * corner] > 0 && r.r[2 * corner + 1] > 0;
}

bool SameColor(const QVARGB& a, const QVARGB& b) {
  return a.alpha == b.alpha && a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// Rounded corners shrink (or grow) by the given amounts per corner; a
// corner that was not rounded stays square, a radius never goes below 0.
QVECornerRadii Inset(const QVECornerRadii& r, const double d[8]) {
  QVECornerRadii out;
  for (int c = 0; c < 4; ++c) {
    if (!Rounded(r, c)) continue;
    out.r[2 * c] = std::max(0.0, r.r[2 * c] - d[2 * c]);
    out.r[2 * c + 1] = std::max(0.0, r.r[2 * c + 1] - d[2 * c + 1]);
  }
  return out;
}

QVECornerRadii Grow(const QVECornerRadii& r, double by) {
  const double d[8] = {-by, -by, -by, -by, -by, -by, -by, -by};
  return Inset(r, d);
}

void AddShape(const QV_BOX& b, const QVECornerRadii& r, bool rounded,
              std::vector<QVEPathSegment>* out) {
  if (rounded) {
    QVEPath::AddRoundedBoxWithRadii(b, r, out);
  } else {
    QVEPath::AddRoundedBox(b, out);
  }
}

void AddRect(double x0, double y0, double x1, double y1, std::vector<QVEPathSegment>* out) {
  QVEPath::AddRoundedBox(QV_BOX(x0, y0, x1, y1), out);
}

QVEPathSegment Seg(int32_t type, double x, double y) {
  QVEPathSegment s;
  s.type = type;
  s.point = {x, y};
  return s;
}

bool IsPiece(const QV_BOX& b) { return b.x1 - b.x0 > 0 && b.y1 - b.y0 > 0; }

}  // namespace

QVEBorderEle::QVEBorderEle(const QV_BOX& box, const QVEStrokeRecord sides[4],
                           const QVECornerRadii& radii, const QVEBorderImage& image,
                           const QVEBorderLengths& lengths, const QVEBoxShadow& shadow,
                           QVEResourceOpenFunction opener, QVEBorderImageSizeFunction imageSize)
    : border_(box),
      radii_(radii),
      image_(image),
      lengths_(lengths),
      shadow_(shadow),
      opener_(std::move(opener)),
      imageSize_(std::move(imageSize)) {
  for (int i = 0; i < 4; ++i) sides_[i] = sides[i];
}

QVEBorderEle* QVEBorderEle::Built() const {
  // Never made const: every border is made by new for a page's tree.
  auto* self = const_cast<QVEBorderEle*>(this);
  if (!built_) {
    self->built_ = true;
    self->Build();
  }
  return self;
}

bool QVEBorderEle::AnyRounded() const {
  for (int c = 0; c < 4; ++c) {
    if (Rounded(radii_, c)) return true;
  }
  return false;
}

bool QVEBorderEle::AnyDrawable() const {
  for (const QVEStrokeRecord& s : sides_) {
    if (QVEStrokeDrawable(s)) return true;
  }
  return false;
}

void QVEBorderEle::Build() {
  if (QVEBoxIsPoint(border_)) return;
  lengthClip_.clear();
  centre_.clear();
  ring_.clear();
  for (int i = 0; i < 4; ++i) {
    strokes_[i].clear();
    miters_[i].clear();
  }
  ringClip_.clear();
  shadowClip_.clear();
  shadowShape_.clear();
  for (ImagePiece& p : pieces_) p.clip.clear();

  if (AnyDrawable()) {
    BuildLengthClip();
    const QVEStrokeRecord& top = sides_[kTop];
    const bool rounded = AnyRounded();
    bool uniformDash = rounded && (top.style == 2 || top.style == 3);
    for (int i = 1; uniformDash && i < 4; ++i) {
      uniformDash = sides_[i].style == top.style &&
                    std::fabs(sides_[i].width - top.width) <= kTol &&
                    SameColor(sides_[i].color, top.color);
    }
    bool allSolid = true, allDouble = true;
    for (const QVEStrokeRecord& s : sides_) {
      if (!QVEStrokeDrawable(s)) continue;
      allSolid = allSolid && s.style == 4;
      allDouble = allDouble && s.style == 5;
    }
    // Neighbours round the box: top-right, right-bottom, bottom-left.
    const int order[4] = {kTop, kRight, kBottom, kLeft};
    bool neighboursMatch = true;
    for (int i = 0; i + 1 < 4; ++i) {
      const QVEStrokeRecord& a = sides_[order[i]];
      const QVEStrokeRecord& b = sides_[order[i + 1]];
      if (QVEStrokeDrawable(a) && QVEStrokeDrawable(b) && !SameColor(a.color, b.color)) {
        neighboursMatch = false;
      }
    }
    if (image_.kind != -1) {
      BuildImageGeometry();
    } else if (uniformDash) {
      const double wt = sides_[kTop].width, wb = sides_[kBottom].width;
      const double wl = sides_[kLeft].width, wr = sides_[kRight].width;
      const QV_BOX mid(border_.x0 + wl / 2, border_.y0 + wt / 2, border_.x1 - wr / 2,
                       border_.y1 - wb / 2);
      QVECornerRadii r = radii_;
      const double half[8] = {wl / 2, wt / 2, wr / 2, wt / 2, wr / 2, wb / 2, wl / 2, wb / 2};
      for (int c = 0; c < 4; ++c) {
        if (!Rounded(radii_, c)) continue;
        r.r[2 * c] -= half[2 * c];
        r.r[2 * c + 1] -= half[2 * c + 1];
      }
      if (mid.y1 > mid.y0 && mid.x0 < mid.x1) QVEPath::AddRoundedBoxWithRadii(mid, r, &centre_);
      centreStroke_ = top;
    } else if (rounded && (allSolid || allDouble) && neighboursMatch) {
      if (allDouble) {
        AddDoubleRing(&ring_);
      } else {
        AddSolidRing(&ring_);
      }
      for (int s : order) {
        if (QVEStrokeDrawable(sides_[s])) {
          ringStroke_ = sides_[s];
          break;
        }
      }
    } else {
      if (rounded) {
        if (allDouble) {
          AddDoubleRing(&ringClip_);
        } else {
          for (QVEStrokeRecord& s : sides_) {
            if (s.style == 5) s.style = 4;
          }
          AddSolidRing(&ringClip_);
        }
      }
      for (int s = 0; s < 4; ++s) BuildSide(s);
    }
  }
  BuildShadow();
}

void QVEBorderEle::AddSolidRing(std::vector<QVEPathSegment>* out) {
  QVEPath::ClampCornerRadii(border_, &radii_);
  QVEPath::AddRoundedBoxWithRadii(border_, radii_, out);
  const double wt = sides_[kTop].width, wb = sides_[kBottom].width;
  const double wl = sides_[kLeft].width, wr = sides_[kRight].width;
  const QV_BOX inner(border_.x0 + wl, border_.y0 + wt, border_.x1 - wr, border_.y1 - wb);
  const double d[8] = {wl, wt, wr, wt, wr, wb, wl, wb};
  if (inner.y1 > inner.y0 && inner.x0 < inner.x1) {
    QVEPath::AddRoundedBoxWithRadii(inner, Inset(radii_, d), out);
  }
}

void QVEBorderEle::AddDoubleRing(std::vector<QVEPathSegment>* out) {
  QVEPath::ClampCornerRadii(border_, &radii_);
  QVEPath::AddRoundedBoxWithRadii(border_, radii_, out);
  const double wt = sides_[kTop].width / 3, wb = sides_[kBottom].width / 3;
  const double wl = sides_[kLeft].width / 3, wr = sides_[kRight].width / 3;
  const double d[8] = {wl, wt, wr, wt, wr, wb, wl, wb};
  QV_BOX b = border_;
  QVECornerRadii r = radii_;
  for (int i = 0; i < 3; ++i) {
    b = QV_BOX(b.x0 + wl, b.y0 + wt, b.x1 - wr, b.y1 - wb);
    r = Inset(r, d);
    if (b.y1 > b.y0 && b.x0 <= b.x1 && b.x0 != b.x1) QVEPath::AddRoundedBoxWithRadii(b, r, out);
  }
}

void QVEBorderEle::BuildLengthClip() {
  const double X0 = border_.x0, Y0 = border_.y0, X1 = border_.x1, Y1 = border_.y1;
  const double wt = sides_[kTop].width, wb = sides_[kBottom].width;
  const double wl = sides_[kLeft].width, wr = sides_[kRight].width;
  const double* L = lengths_.v;
  // Added left-top, top-left, top-right, right-top, right-bottom,
  // bottom-right, bottom-left, left-bottom.
  if (L[4] > 0) AddRect(X0 - 1, Y0 - 1, X0 + wl + 1, Y0 + wt / 2 + L[4], &lengthClip_);
  if (L[0] > 0) AddRect(X0 - 1, Y0 - 1, X0 + wl / 2 + L[0], Y0 + wt + 1, &lengthClip_);
  if (L[1] > 0) AddRect(X1 - wr / 2 - L[1], Y0 - 1, X1 + 1, Y0 + wt + 1, &lengthClip_);
  if (L[6] > 0) AddRect(X1 - wr - 1, Y0 - 1, X1 + 1, Y0 + wt / 2 + L[6], &lengthClip_);
  if (L[7] > 0) AddRect(X1 - wr - 1, Y1 - wb / 2 - L[7], X1 + 1, Y1 + 1, &lengthClip_);
  if (L[3] > 0) AddRect(X1 - wr / 2 - L[3], Y1 - wb - 1, X1 + 1, Y1 + 1, &lengthClip_);
  if (L[2] > 0) AddRect(X0 - 1, Y1 - wb - 1, X0 + wl / 2 + L[2], Y1 + 1, &lengthClip_);
  if (L[5] > 0) AddRect(X0 - 1, Y1 - wb / 2 - L[5], X0 + wl + 1, Y1 + 1, &lengthClip_);
}

void QVEBorderEle::BuildImageGeometry() {
  for (const QVEBorderImageSlice& s : image_.slices) {
    if (s.value < 0) return;
  }
  uint32_t W = 0, H = 0;
  if (image_.kind == 0 && imageSize_ && imageSize_(image_.source, &W, &H) && (W || H)) {
    imageBox_ = QV_BOX(0, 0, W, H);
    const auto px = [&](int i, double side) {
      const QVEBorderImageSlice& s = image_.slices[i];
      return s.unit == 1 ? side * s.value / 100.0 : static_cast<double>(s.value);
    };
    const double t = px(0, H), r = px(1, W), b = px(2, H), l = px(3, W);
    const double w = W, h = H;
    pieces_[0].source = QV_BOX(0, 0, l, t);
    pieces_[1].source = QV_BOX(l, 0, w - r, t);
    pieces_[2].source = QV_BOX(w - r, 0, w, t);
    pieces_[3].source = QV_BOX(w - r, t, w, h - b);
    pieces_[4].source = QV_BOX(w - r, h - b, w, h);
    pieces_[5].source = QV_BOX(l, h - b, w - r, h);
    pieces_[6].source = QV_BOX(0, h - b, l, h);
    pieces_[7].source = QV_BOX(0, t, l, h - b);
  }
  if (!opener_) return;
  const double X0 = border_.x0, Y0 = border_.y0, X1 = border_.x1, Y1 = border_.y1;
  const double wt = sides_[kTop].width, wb = sides_[kBottom].width;
  const double wl = sides_[kLeft].width, wr = sides_[kRight].width;
  const bool T = QVEStrokeDrawable(sides_[kTop]), B = QVEStrokeDrawable(sides_[kBottom]);
  const bool Lf = QVEStrokeDrawable(sides_[kLeft]), R = QVEStrokeDrawable(sides_[kRight]);
  const struct {
    bool on;
    QV_BOX dest;
  } dests[8] = {
      {Lf && T, QV_BOX(X0, Y0, X0 + wl, Y0 + wt)},
      {T, QV_BOX(X0 + wl, Y0, X1 - wr, Y0 + wt)},
      {T && R, QV_BOX(X1 - wr, Y0, X1, Y0 + wt)},
      {R, QV_BOX(X1 - wr, Y0 + wt, X1, Y1 - wb)},
      {R && B, QV_BOX(X1 - wr, Y1 - wb, X1, Y1)},
      {B, QV_BOX(X0 + wl, Y1 - wb, X1 - wr, Y1)},
      {Lf && B, QV_BOX(X0, Y1 - wb, X0 + wl, Y1)},
      {Lf, QV_BOX(X0, Y0 + wt, X0 + wl, Y1 - wb)},
  };
  for (int i = 0; i < 8; ++i) {
    if (!dests[i].on) continue;
    pieces_[i].dest = dests[i].dest;
    QVEPath::AddRoundedBox(dests[i].dest, &pieces_[i].clip);
  }
}

void QVEBorderEle::BuildSide(int side) {
  // side: 0 top, 1 right, 2 bottom, 3 left.
  static const int kSideIndex[4] = {kTop, kRight, kBottom, kLeft};
  const QVEStrokeRecord& s = sides_[kSideIndex[side]];
  if (!QVEStrokeDrawable(s)) return;
  const double X0 = border_.x0, Y0 = border_.y0, X1 = border_.x1, Y1 = border_.y1;
  const double wt = sides_[kTop].width, wb = sides_[kBottom].width;
  const double wl = sides_[kLeft].width, wr = sides_[kRight].width;
  const double* rr = radii_.r;
  // The edge as start, direction and inward normal; radii across it.
  double ax = X0, ay = Y0, dx = 1, dy = 0, nx = 0, ny = 1, ra = rr[1], rb = rr[3];
  switch (side) {
    case 1:
      ax = X1, ay = Y0, dx = 0, dy = 1, nx = -1, ny = 0, ra = rr[2], rb = rr[4];
      break;
    case 2:
      ax = X1, ay = Y1, dx = -1, dy = 0, nx = 0, ny = -1, ra = rr[5], rb = rr[7];
      break;
    case 3:
      ax = X0, ay = Y1, dx = 0, dy = -1, nx = 1, ny = 0, ra = rr[0], rb = rr[6];
      break;
    default:
      break;
  }
  const double L = (side == 0 || side == 2) ? std::fabs(X1 - X0) : std::fabs(Y1 - Y0);
  const double w = s.width;
  const double g = std::max(w, std::max(ra, rb));
  const auto add = [&](double t0, double t1, double offset, int32_t style, double width) {
    SideStroke st;
    st.path.push_back(Seg(QVE_SEG_MOVE, ax + dx * t0 + nx * offset, ay + dy * t0 + ny * offset));
    st.path.push_back(Seg(QVE_SEG_LINE, ax + dx * t1 + nx * offset, ay + dy * t1 + ny * offset));
    st.stroke = {style, width, s.color};
    strokes_[side].push_back(std::move(st));
  };
  const bool rounded = AnyRounded();
  if (!rounded && s.style == 5) {
    const double u = w / 6;
    add(0, L, u, 4, 2 * u);
    const double g2 = (g - 4 * u) / 2;
    add(0, L, 4 * u + g2, 4, 2 * g2);
  } else if (rounded || s.style == 2 || s.style == 3 || s.style == 4) {
    const double v = s.style == 2 ? w : s.style == 3 ? 3 * w : 0;
    double a = 0;
    if (std::fabs(v) >= kTol) {
      // In double: a tiny unit gives a count far past any integer type.
      double n = std::trunc(L / v);
      if (!std::isfinite(n)) n = 0;
      n = std::min(n, 1e15);
      if (std::fmod(n, 2.0) == 0) n = v - (v * (n + 1) - L) / 2 <= w ? n - 1 : n + 1;
      a = (L - v * n) / 2;
      if (std::fabs(a) < kTol || !std::isfinite(a)) a = 0;
    }
    if (a > 0) {
      add(0, a, g / 2, 4, g);
      add(a, L - a, g / 2, s.style, g);
      add(L - a, L, g / 2, 4, g);
    } else {
      add(a, L - a, g / 2, s.style, g);
    }
  }
  // Miter triangle towards the point where the corner miters meet.
  const bool neighbours = side == 0 || side == 2
                              ? QVEStrokeDrawable(sides_[kLeft]) || QVEStrokeDrawable(sides_[kRight])
                              : QVEStrokeDrawable(sides_[kTop]) || QVEStrokeDrawable(sides_[kBottom]);
  if (!neighbours) return;
  std::vector<QVEPathSegment>& m = miters_[side];
  const auto tri = [&](double x0, double y0, double x1, double y1, double x2, double y2) {
    m.push_back(Seg(QVE_SEG_MOVE, x0, y0));
    m.push_back(Seg(QVE_SEG_LINE, x1, y1));
    m.push_back(Seg(QVE_SEG_LINE, x2, y2));
    m.push_back(Seg(QVE_SEG_LINE, x0, y0));
  };
  const double W = std::fabs(X1 - X0), Hh = std::fabs(Y1 - Y0);
  switch (side) {
    case 0:
      tri(X0, Y0, X1, Y0, (wl * X1 + wr * X0) / (wl + wr), Y0 + wt * W / (wl + wr));
      break;
    case 1:
      tri(X1, Y0, X1, Y1, X1 - wr * Hh / (wt + wb), (wt * Y1 + wb * Y0) / (wt + wb));
      break;
    case 2: {
      double er = std::round(wr / wb), el = std::round(wl / wb);
      if (er <= 0) er = -0.5;
      if (el <= 0) el = -0.5;
      tri(X1 + er, Y1, X0 - el, Y1, (wl * X1 + wr * X0) / (wl + wr), Y1 - wb * W / (wl + wr));
      break;
    }
    default:
      tri(X0, Y1, X0, Y0, X0 + wl * Hh / (wt + wb), (wt * Y1 + wb * Y0) / (wt + wb));
      break;
  }
}

void QVEBorderEle::BuildShadow() {
  const QVEBoxShadow& sh = shadow_;
  const auto zero = [](double v) { return std::fabs(v) < kTol; };
  if (zero(sh.offsetX) && zero(sh.offsetY) && zero(sh.spread) && !(sh.blur > 0)) return;
  const bool rounded = AnyRounded();
  const double s = sh.spread, dx = sh.offsetX, dy = sh.offsetY;
  if (!sh.inset) {
    AddShape(border_, radii_, rounded, &shadowClip_);
    const QV_BOX shape(border_.x0 - s + dx, border_.y0 - s + dy, border_.x1 + s + dx,
                       border_.y1 + s + dy);
    AddShape(shape, Grow(radii_, s), rounded, &shadowShape_);
    shadowBounds_ = shape;
    return;
  }
  const double wt = sides_[kTop].width, wb = sides_[kBottom].width;
  const double wl = sides_[kLeft].width, wr = sides_[kRight].width;
  const QV_BOX in(border_.x0 + wl, border_.y0 + wt, border_.x1 - wr, border_.y1 - wb);
  const double d[8] = {wl, wt, wr, wt, wr, wb, wl, wb};
  const QVECornerRadii inner = Inset(radii_, d);
  AddShape(in, inner, rounded, &shadowClip_);
  const double h = sh.blur / 2;
  AddShape(QV_BOX(in.x0 - h, in.y0 - h, in.x1 + h, in.y1 + h), Grow(inner, h), rounded,
           &shadowShape_);
  const QV_BOX hole(in.x0 + s + dx, in.y0 + s + dy, in.x1 - s + dx, in.y1 - s + dy);
  AddShape(hole, Grow(inner, -s), rounded, &shadowShape_);
  shadowBounds_ = QV_BOX(std::min(in.x0, hole.x0), std::min(in.y0, hole.y0),
                         std::max(in.x1, hole.x1), std::max(in.y1, hole.y1));
}

// --- Moving ---

void QVEBorderEle::Offset(double dx, double dy) {
  Built();
  qvedraw::MoveBox(&border_, dx, dy);
  for (auto* v : {&lengthClip_, &centre_, &ring_, &ringClip_, &shadowClip_, &shadowShape_}) {
    QVEPath::Translate(v, dx, dy);
  }
  for (int i = 0; i < 4; ++i) {
    for (SideStroke& s : strokes_[i]) QVEPath::Translate(&s.path, dx, dy);
    QVEPath::Translate(&miters_[i], dx, dy);
  }
  qvedraw::MoveBox(&shadowBounds_, dx, dy);
  for (ImagePiece& p : pieces_) {
    qvedraw::MoveBox(&p.dest, dx, dy);
    QVEPath::Translate(&p.clip, dx, dy);
  }
}

void QVEBorderEle::AdjustBoundary(double dRight, double dBottom, double dLeft, double dTop) {
  // Made from the old box first: making it settles the radii and styles
  // the new one is made from.
  Built();
  border_.x0 += dLeft;
  border_.y0 += dTop;
  border_.x1 += dRight;
  border_.y1 += dBottom;
  for (ImagePiece& p : pieces_) p = ImagePiece();
  Build();
}

void QVEBorderEle::GetBorderInfo(void* out) {
  if (!out) return;
  Built();
  auto* info = static_cast<QVE_BORDER_INFO*>(out);
  for (int i = 0; i < 4; ++i) {
    if (!QVEStrokeDrawable(sides_[i])) continue;
    const int32_t st = sides_[i].style;
    info->sides[i].style = st == 2 ? 0 : st == 3 ? 1 : st == 5 ? 3 : 2;
    info->sides[i].width = sides_[i].width;
    info->sides[i].color = sides_[i].color;
  }
  for (int c = 0; c < 4; ++c) {
    if (!Rounded(radii_, c)) continue;
    info->radii[2 * c] = radii_.r[2 * c];
    info->radii[2 * c + 1] = radii_.r[2 * c + 1];
  }
}

// --- Drawing ---

int32_t QVEBorderEle::Render(IQVOutputSystem* output, QvPaintContext ctx,
                             const QVE_RENDER_OPTION* option, int32_t pass) {
  if (pass != renderPass_ || !visible_ || QVEBoxIsPoint(border_)) return 0;
  Built();
  if (!AnyDrawable()) return 0;
  return DrawBorder(output, ctx, option);
}

int32_t QVEBorderEle::RenderInRect(IQVOutputSystem* output, QvPaintContext ctx,
                                   const QVE_RENDER_OPTION* option, int32_t pass,
                                   const QV_BOX& rect) {
  Offset(-rect.x0, -rect.y0);
  const int32_t rc = Render(output, ctx, option, pass);
  Offset(rect.x0, rect.y0);
  return rc;
}

int32_t QVEBorderEle::DrawBorder(IQVOutputSystem* output, QvPaintContext ctx,
                                 const QVE_RENDER_OPTION* option) {
  qvedraw::OwnPainting painting(output, ctx, option);
  if (painting.Code() != 0) return painting.Code();
  int32_t rc = 0;
  bool lengthSaved = false;
  if (!lengthClip_.empty()) {
    Owned<IQVOutputPath> clip(QVEPath::ToOutputPath(output, lengthClip_));
    output->Save(ctx);
    lengthSaved = true;
    if (clip) output->ClipPath(ctx, clip.get(), QV_CLIP_INTERSECT, 1);
  }
  if (image_.kind == -1) {
    bool ringSaved = false;
    if (!ringClip_.empty()) {
      Owned<IQVOutputPath> clip(QVEPath::ToOutputPath(output, ringClip_));
      output->Save(ctx);
      ringSaved = true;
      if (clip) output->ClipPath(ctx, clip.get(), QV_CLIP_INTERSECT, 0);
    }
    if (!centre_.empty()) {
      Owned<IQVOutputPen> pen(output->CreatePen());
      Owned<IQVOutputPath> path(QVEPath::ToOutputPath(output, centre_));
      if (pen && path) {
        const QVARGB c = qvedraw::VectorColor(centreStroke_.color, option);
        pen.get()->SetColor(&c);
        pen.get()->SetWidth(centreStroke_.width);
        qvedraw::SetDashes(pen.get(), centreStroke_.style, centreStroke_.width);
        output->StrokePath(ctx, pen.get(), path.get(), 0);
      }
    } else if (!ring_.empty()) {
      const uint32_t packed = qvedraw::Pack(qvedraw::VectorColor(ringStroke_.color, option));
      Owned<IQVOutputBrush> brush(output->CreateSolidBrush(&packed));
      Owned<IQVOutputPath> path(QVEPath::ToOutputPath(output, ring_));
      if (brush && path) {
        brush.get()->SetColor(packed);
        output->FillPath(ctx, brush.get(), path.get(), 0, 0, 0, 0);
      }
    } else {
      static const int kSideIndex[4] = {kTop, kRight, kBottom, kLeft};
      for (int side = 0; side < 4; ++side) {
        if (strokes_[side].empty()) continue;
        Owned<IQVOutputPen> pen(output->CreatePen());
        if (!pen) continue;
        output->Save(ctx);
        if (!miters_[side].empty()) {
          Owned<IQVOutputPath> clip(QVEPath::ToOutputPath(output, miters_[side]));
          if (clip) output->ClipPath(ctx, clip.get(), QV_CLIP_INTERSECT, 0);
        }
        const double own = sides_[kSideIndex[side]].width;
        for (const SideStroke& st : strokes_[side]) {
          Owned<IQVOutputPath> path(QVEPath::ToOutputPath(output, st.path));
          if (!path) continue;
          const QVARGB c = qvedraw::VectorColor(st.stroke.color, option);
          pen.get()->SetColor(&c);
          pen.get()->SetWidth(st.stroke.width);
          if (st.stroke.style == 2 || st.stroke.style == 3) {
            qvedraw::SetDashes(pen.get(), st.stroke.style, own);
          } else {
            pen.get()->SetLineStyle(0);
          }
          output->StrokePath(ctx, pen.get(), path.get(), 0);
        }
        output->Restore(ctx);
      }
    }
    if (ringSaved) output->Restore(ctx);
  } else {
    // A border image that cannot be drawn is reported, not only flagged.
    rc = DrawImage(output, ctx);
  }
  if (lengthSaved) output->Restore(ctx);
  return rc;
}

int32_t QVEBorderEle::DrawImage(IQVOutputSystem* output, QvPaintContext ctx) {
  if (!opener_) return 0;
  IQvStream* raw = nullptr;
  const int32_t rc = image_.source.GetLength() ? opener_(image_.source, &raw) : 1;
  std::unique_ptr<IQvStream> stream(rc == 0 ? raw : nullptr);
  if (rc != 0) delete raw;
  if (!stream || (stream->GetState() == QV_STATE_READY && stream->Open(QV_STATE_READ) != 0)) {
    renderResult_ = 8;
    return qvedraw::kCannotOpen;
  }
  Owned<IQVOutputImage> image(CreateOutputImage(stream.get(), 1.0));
  if (!image || image.get()->GetWidth() == 0 || image.get()->GetHeight() == 0) {
    renderResult_ = 8;
    return qvedraw::kCannotDecode;
  }
  renderResult_ = 0;
  for (int i = 0; i < 8; ++i) {
    const bool edge = i % 2 == 1;
    const bool horizontal = i == 1 || i == 5;
    const int32_t repeat = !edge ? 0 : horizontal ? image_.repeatX : image_.repeatY;
    DrawPiece(output, ctx, image.get(), pieces_[i], repeat, horizontal);
  }
  return 0;
}

void QVEBorderEle::DrawPiece(IQVOutputSystem* output, QvPaintContext ctx, IQVOutputImage* image,
                             const ImagePiece& p, int32_t repeat, bool horizontal) {
  // A piece empty on one side only would make the tile width 0 or endless.
  if (!IsPiece(p.source) || !IsPiece(p.dest) || p.clip.empty()) return;
  Owned<IQVOutputPath> clip(QVEPath::ToOutputPath(output, p.clip));
  if (!clip) return;
  output->Save(ctx);
  output->ClipPath(ctx, clip.get(), QV_CLIP_INTERSECT, 0);
  const QV_BOX& d = p.dest;
  const QV_BOX& s = p.source;
  // Work along the edge: u across its length, the other axis fixed.
  const double d0 = horizontal ? d.x0 : d.y0, d1 = horizontal ? d.x1 : d.y1;
  const double across = horizontal ? d.y1 - d.y0 : d.x1 - d.x0;
  const double srcAcross = horizontal ? s.y1 - s.y0 : s.x1 - s.x0;
  const double srcAlong = horizontal ? s.x1 - s.x0 : s.y1 - s.y0;
  const auto tile = [&](double u0, double u1) {
    const QV_BOX t = horizontal ? QV_BOX(u0, d.y0, u1, d.y1) : QV_BOX(d.x0, u0, d.x1, u1);
    output->DrawImageRect(ctx, &t, &s, image, 1.0);
  };
  if (repeat == 0) {
    output->DrawImageRect(ctx, &d, &s, image, 1.0);
  } else if (repeat == 1 || repeat == 3 || repeat == 2) {
    double T = std::fabs(across) / std::fabs(srcAcross) * std::fabs(srcAlong);
    double gap = 0;
    double u = (d0 + d1) / 2 - T / 2;
    const double len = std::fabs(d1 - d0);
    if (repeat == 2) {
      // Whole tiles, at least one, stretched to fill the edge.
      const double n = std::max(1.0, std::round(len / T));
      T = len / n;
      u = d0;
    } else if (u > d0) {
      const double k = (u - d0) / T;
      if (repeat == 1) {
        u -= T * std::ceil(k);
      } else {
        const double n = 2 * std::floor(k) + 1;
        gap = (len - T * n) / (n + 1);
        u = d0 + gap;
      }
    }
    if (T > 0 && std::isfinite(T) && std::isfinite(u)) {
      for (int i = 0; u < d1 && i < kMaxTilesPerPiece; ++i, u += T + gap) tile(u, u + T);
    }
  }
  output->Restore(ctx);
}

int32_t QVEBorderEle::RenderShadow(IQVOutputSystem* output, QvPaintContext ctx,
                                   const QVE_RENDER_OPTION* option) {
  if (!visible_) return 0;
  Built();
  qvedraw::OwnPainting painting(output, ctx, option);
  if (painting.Code() != 0) return painting.Code();
  DrawShadow(output, ctx, option);
  return 0;
}

int32_t QVEBorderEle::RenderShadowInRect(IQVOutputSystem* output, QvPaintContext ctx,
                                         const QVE_RENDER_OPTION* option, const QV_BOX& rect) {
  Offset(-rect.x0, -rect.y0);
  const int32_t rc = RenderShadow(output, ctx, option);
  Offset(rect.x0, rect.y0);
  return rc;
}

int32_t QVEBorderEle::DrawShadow(IQVOutputSystem* output, QvPaintContext ctx,
                                 const QVE_RENDER_OPTION* option) {
  const uint32_t packed = qvedraw::Pack(qvedraw::VectorColor(shadow_.color, option));
  Owned<IQVOutputBrush> brush(output->CreateSolidBrush(&packed));
  if (!brush || shadowClip_.empty()) return 0;
  brush.get()->SetColor(packed);
  Owned<IQVOutputPath> clip(QVEPath::ToOutputPath(output, shadowClip_));
  output->Save(ctx);
  if (clip) {
    output->ClipPath(ctx, clip.get(), shadow_.inset ? QV_CLIP_INTERSECT : QV_CLIP_DIFFERENCE, 0);
  }
  const double B = shadow_.blur;
  const QV_BOX& b = shadowBounds_;
  const auto fillShape = [&](double dx, double dy) {
    std::vector<QVEPathSegment> moved = shadowShape_;
    QVEPath::Translate(&moved, dx, dy);
    Owned<IQVOutputPath> shape(QVEPath::ToOutputPath(output, moved));
    if (shape) output->FillPath(ctx, brush.get(), shape.get(), 0, 0, 0, 0);
    return static_cast<bool>(shape);
  };
  if (!(B > 0)) {
    fillShape(0, 0);
    output->Restore(ctx);
    return 0;
  }
  const double h = B / 2;
  double m = shadow_.inset ? b.x0 - h : b.x0;
  double n = shadow_.inset ? b.y0 - h : b.y0;
  double drawX = shadow_.inset ? b.x0 - B : b.x0 - h;
  double drawY = shadow_.inset ? b.y0 - B : b.y0 - h;
  double lw = std::trunc(std::fabs(b.x1 - b.x0) + B);
  double lh = std::trunc(std::fabs(b.y1 - b.y0) + B);
  // Only the part of the layer that can reach the target, grown by the blur.
  QV_BOX target(-B, -B, 0, 0);
  if (option && option->bitmap) {
    target.x1 = option->bitmap->width + B;
    target.y1 = option->bitmap->height + B;
  } else {
    QV_BOX bounds;
    output->GetClipBounds(ctx, &bounds);
    target = QV_BOX(bounds.x0 - B, bounds.y0 - B, bounds.x1 + B, bounds.y1 + B);
  }
  const double x0 = std::max(m, target.x0), y0 = std::max(n, target.y0);
  const double x1 = std::min(m + lw, target.x1), y1 = std::min(n + lh, target.y1);
  if (!(x1 > x0 && y1 > y0)) {
    output->Restore(ctx);
    return 0;
  }
  drawX += x0 - m;
  drawY += y0 - n;
  lw = std::ceil(x1 - x0);
  lh = std::ceil(y1 - y0);
  m = x0;
  n = y0;
  if (lw * lh > kMaxBlurLayerPixels) {
    fillShape(0, 0);
    output->Restore(ctx);
    return 0;
  }
  Owned<IQVOutputImage> layer(
      output->PushLayer(static_cast<int32_t>(lw), static_cast<int32_t>(lh)));
  if (layer) {
    fillShape(-m, -n);
    output->PopLayer();
    output->DrawImageBlurred(ctx, layer.get(), drawX, drawY, 0, std::trunc(h));
  }
  output->Restore(ctx);
  return 0;
}
