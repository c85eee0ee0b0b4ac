// Painting layer trees with Cairo: backgrounds, rounded corners, borders,
// shadows, contents and drawn backings, shape and gradient layers, masks,
// group opacity, transitions, and 3-D layers drawn as perspective-projected
// quads (the subtree drawn flat, then mapped pixel by pixel through the
// inverse of its projection).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Platform/Graphics/Header/Blur.h"
#include "Platform/UIKit/Source/Internal.h"

namespace uikit {
namespace {

// Work surfaces (3-D layers, shadows, groups of transitions) are kept under
// this many pixels a side; a larger one is drawn at a lower resolution.
constexpr int kMaxWorkSide = 4096;
// Nested 3-D layers and masks recurse through offscreen drawing; a tree
// deeper than this is cut off rather than run out of stack.
constexpr int kMaxDepth = 64;

struct Ctx {
  bool presented;
  double scale;  // device pixels per point, for offscreen work
  int depth;
};

void DrawLayer(cairo_t* cr, const CALayer& l, const Ctx& c);
void DrawBody(cairo_t* cr, const CALayer& l, const LayerProperties& p, const Ctx& c);

// ----------------------------------------------------------- images

class SurfaceHolder : public NSObject {
  NS_CLASS(SurfaceHolder, NSObject)
 public:
  ~SurfaceHolder() override {
    for (auto& c : scaled) cairo_surface_destroy(c.surface);
    if (surface) cairo_surface_destroy(surface);
  }
  cairo_surface_t* surface = nullptr;
  std::vector<uint8_t> converted;
  // Keeps the image's pixels for as long as the surface reads them.
  std::shared_ptr<const void> pixels;
  // Copies scaled to the device sizes the image is drawn at, newest last.
  struct Scaled {
    double sx, sy, sw, sh;
    int w, h;
    cairo_surface_t* surface;
  };
  std::vector<Scaled> scaled;
};

const char kSurfaceKey = 0;

// A pattern colour repeats its picture from the layer's origin, the
// picture's pixels at its scale.
bool SetPattern(cairo_t* cr, const CGColorRef& color, double alpha) {
  const CGImageRef& image = color->patternImage();
  cairo_surface_t* tile = SurfaceForImage(image);
  if (!tile) return false;
  const double a = std::clamp(color->alpha() * alpha, 0.0, 1.0);
  cairo_surface_t* faded = nullptr;
  if (a < 1) {
    faded = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(image->width()),
                                       static_cast<int>(image->height()));
    cairo_t* f = cairo_create(faded);
    cairo_set_source_surface(f, tile, 0, 0);
    cairo_paint_with_alpha(f, a);
    cairo_destroy(f);
  }
  cairo_pattern_t* pat = cairo_pattern_create_for_surface(faded ? faded : tile);
  const double k = color->patternScale() > 0 ? color->patternScale() : 1;
  cairo_matrix_t m;
  cairo_matrix_init_scale(&m, k, k);
  cairo_pattern_set_matrix(pat, &m);
  cairo_pattern_set_extend(pat, CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(pat, CAIRO_FILTER_BILINEAR);
  cairo_set_source(cr, pat);
  cairo_pattern_destroy(pat);
  if (faded) cairo_surface_destroy(faded);
  return true;
}

void SetColor(cairo_t* cr, const CGColorRef& color, double alpha = 1) {
  if (color && color->patternImage() && SetPattern(cr, color, alpha)) return;
  CGFloat rgba[4] = {0, 0, 0, 0};
  if (color && color->getRGBA(rgba)) {
    cairo_set_source_rgba(cr, rgba[0], rgba[1], rgba[2], rgba[3] * alpha);
  } else {
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
  }
}

double Alpha(const CGColorRef& color) {
  CGFloat rgba[4] = {0, 0, 0, 0};
  if (!color) return 0;
  if (color->getRGBA(rgba)) return rgba[3];
  return color->alpha();
}

void RoundedRect(cairo_t* cr, CGRect r, double radius) {
  radius = std::min({radius, r.size.width / 2, r.size.height / 2});
  if (radius <= 0) {
    cairo_rectangle(cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
    return;
  }
  const double x0 = r.origin.x, y0 = r.origin.y, x1 = x0 + r.size.width, y1 = y0 + r.size.height;
  cairo_new_sub_path(cr);
  cairo_arc(cr, x1 - radius, y0 + radius, radius, -M_PI / 2, 0);
  cairo_arc(cr, x1 - radius, y1 - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, x0 + radius, y1 - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, x0 + radius, y0 + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void AppendPath(cairo_t* cr, const CGPath& path) {
  CGPoint cur{};
  for (const auto& e : path.elements()) {
    switch (e.type) {
      case kCGPathElementMoveToPoint:
        cairo_move_to(cr, e.p[0].x, e.p[0].y);
        cur = e.p[0];
        break;
      case kCGPathElementAddLineToPoint:
        cairo_line_to(cr, e.p[0].x, e.p[0].y);
        cur = e.p[0];
        break;
      case kCGPathElementAddQuadCurveToPoint: {
        const CGPoint q = e.p[0], to = e.p[1];
        cairo_curve_to(cr, cur.x + 2.0 / 3 * (q.x - cur.x), cur.y + 2.0 / 3 * (q.y - cur.y),
                       to.x + 2.0 / 3 * (q.x - to.x), to.y + 2.0 / 3 * (q.y - to.y), to.x, to.y);
        cur = to;
        break;
      }
      case kCGPathElementAddCurveToPoint:
        cairo_curve_to(cr, e.p[0].x, e.p[0].y, e.p[1].x, e.p[1].y, e.p[2].x, e.p[2].y);
        cur = e.p[2];
        break;
      case kCGPathElementCloseSubpath:
        cairo_close_path(cr);
        break;
    }
  }
}

// --------------------------------------------------------- geometry

bool IsAffine(const double h[9]) {
  return std::fabs(h[2]) < 1e-12 && std::fabs(h[5]) < 1e-12 && std::fabs(h[8]) > 1e-12;
}

cairo_matrix_t AffineOf(const double h[9]) {
  cairo_matrix_t m;
  cairo_matrix_init(&m, h[0] / h[8], h[1] / h[8], h[3] / h[8], h[4] / h[8], h[6] / h[8], h[7] / h[8]);
  return m;
}

void HOfCairo(const cairo_matrix_t& m, double h[9]) {
  h[0] = m.xx;
  h[1] = m.yx;
  h[2] = 0;
  h[3] = m.xy;
  h[4] = m.yy;
  h[5] = 0;
  h[6] = m.x0;
  h[7] = m.y0;
  h[8] = 1;
}

// Whether the bounds, mapped by h, show their back (the corners turn the
// other way round, or pass behind the eye).
bool BackFacing(const double h[9], CGRect b) {
  const CGPoint in[4] = {b.origin, {CGRectGetMaxX(b), b.origin.y}, {CGRectGetMaxX(b), CGRectGetMaxY(b)},
                         {b.origin.x, CGRectGetMaxY(b)}};
  double area = 0;
  CGPoint q[4];
  for (int i = 0; i < 4; ++i) {
    const double w = in[i].x * h[2] + in[i].y * h[5] + h[8];
    if (w <= 1e-9) return true;
    q[i] = ApplyH(h, in[i]);
  }
  for (int i = 0; i < 4; ++i) area += q[i].x * q[(i + 1) % 4].y - q[(i + 1) % 4].x * q[i].y;
  return area < 0;
}

CGRect MapRectBox(const double h[9], CGRect r, bool* ok) {
  const CGPoint in[4] = {r.origin, {CGRectGetMaxX(r), r.origin.y}, {CGRectGetMaxX(r), CGRectGetMaxY(r)},
                         {r.origin.x, CGRectGetMaxY(r)}};
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  *ok = true;
  for (const auto& p : in) {
    const double w = p.x * h[2] + p.y * h[5] + h[8];
    if (w <= 1e-9) {
      *ok = false;
      return CGRectNull;
    }
    const CGPoint q = ApplyH(h, p);
    x0 = std::min(x0, q.x);
    y0 = std::min(y0, q.y);
    x1 = std::max(x1, q.x);
    y1 = std::max(y1, q.y);
  }
  return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

// What a layer and its sublayers can cover, in its own space.
CGRect Extent(const CALayer& l, const LayerProperties& p, const Ctx& c, int depth = 0) {
  CGRect e = p.bounds;
  if (p.shadowOpacity > 0 && p.shadowColor) {
    const double spread = p.shadowRadius * 1.5 + 1;
    CGRect s = p.shadowPath ? p.shadowPath->boundingBox() : p.bounds;
    s = CGRectOffset(CGRectInset(s, -spread, -spread), p.shadowOffset.width, p.shadowOffset.height);
    e = CGRectUnion(e, s);
  }
  if (auto shape = dynamic_cast<const CAShapeLayer*>(&l); shape && p.path && !p.path->isEmpty()) {
    const double w = p.strokeColor ? p.lineWidth / 2 + p.miterLimit : 0;
    e = CGRectUnion(e, CGRectInset(p.path->boundingBox(), -w, -w));
  }
  if (p.masksToBounds || depth > 8) return e;
  for (const auto& s : l.sublayerList()) {
    const LayerProperties& sp = c.presented ? s->presentation() : s->model();
    if (sp.hidden) continue;
    double h[9];
    s->mapToSuperlayer(h, c.presented);
    bool ok = false;
    const CGRect r = MapRectBox(h, Extent(*s, sp, c, depth + 1), &ok);
    if (ok) e = CGRectUnion(e, r);
  }
  return e;
}

// ------------------------------------------------------- offscreen

struct Work {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  int w = 0, h = 0;
  ~Work() {
    if (cr) cairo_destroy(cr);
    if (surface) cairo_surface_destroy(surface);
  }
  bool make(int width, int height) {
    if (width <= 0 || height <= 0 || width > kMaxWorkSide || height > kMaxWorkSide) return false;
    w = width;
    h = height;
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return false;
    cr = cairo_create(surface);
    return true;
  }
};

// Draws `src` (covering `srcRect` of a layer's space at `r` pixels a unit)
// onto cr through the projection `toDevice` (layer space to device pixels),
// pixel by pixel with bilinear samples, at alpha.
void Warp(cairo_t* cr, cairo_surface_t* src, CGRect srcRect, double r, const double toDevice[9],
          double alpha) {
  bool ok = false;
  CGRect box = MapRectBox(toDevice, srcRect, &ok);
  if (!ok) return;
  double cx0, cy0, cx1, cy1;
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
  const int bx0 = static_cast<int>(std::floor(std::max(box.origin.x, cx0)));
  const int by0 = static_cast<int>(std::floor(std::max(box.origin.y, cy0)));
  const int bx1 = static_cast<int>(std::ceil(std::min(CGRectGetMaxX(box), cx1)));
  const int by1 = static_cast<int>(std::ceil(std::min(CGRectGetMaxY(box), cy1)));
  if (bx1 <= bx0 || by1 <= by0 || bx1 - bx0 > 4 * kMaxWorkSide || by1 - by0 > 4 * kMaxWorkSide) {
    cairo_restore(cr);
    return;
  }
  double inv[9];
  if (!InvertH(toDevice, inv)) {
    cairo_restore(cr);
    return;
  }
  cairo_surface_flush(src);
  const int sw = cairo_image_surface_get_width(src), sh = cairo_image_surface_get_height(src);
  const int sstride = cairo_image_surface_get_stride(src);
  const uint8_t* sp = cairo_image_surface_get_data(src);
  const int dw = bx1 - bx0, dh = by1 - by0;
  cairo_surface_t* dst = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, dw, dh);
  if (cairo_surface_status(dst) != CAIRO_STATUS_SUCCESS || !sp) {
    cairo_surface_destroy(dst);
    cairo_restore(cr);
    return;
  }
  uint8_t* dp = cairo_image_surface_get_data(dst);
  const int dstride = cairo_image_surface_get_stride(dst);
  auto texel = [&](int x, int y, int ch) -> double {
    if (x < 0 || y < 0 || x >= sw || y >= sh) return 0;
    return sp[static_cast<size_t>(y) * sstride + static_cast<size_t>(x) * 4 + ch];
  };
  for (int y = 0; y < dh; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(dp + static_cast<size_t>(y) * dstride);
    const double py = by0 + y + 0.5;
    for (int x = 0; x < dw; ++x) {
      const double px = bx0 + x + 0.5;
      const double w = px * inv[2] + py * inv[5] + inv[8];
      if (std::fabs(w) < 1e-12) {
        row[x] = 0;
        continue;
      }
      const double lx = (px * inv[0] + py * inv[3] + inv[6]) / w;
      const double ly = (px * inv[1] + py * inv[4] + inv[7]) / w;
      const double u = (lx - srcRect.origin.x) * r - 0.5;
      const double v = (ly - srcRect.origin.y) * r - 0.5;
      if (u < -1 || v < -1 || u > sw || v > sh) {
        row[x] = 0;
        continue;
      }
      const int iu = static_cast<int>(std::floor(u)), iv = static_cast<int>(std::floor(v));
      const double fu = u - iu, fv = v - iv;
      uint32_t out = 0;
      for (int ch = 0; ch < 4; ++ch) {
        const double a = texel(iu, iv, ch) * (1 - fu) + texel(iu + 1, iv, ch) * fu;
        const double b = texel(iu, iv + 1, ch) * (1 - fu) + texel(iu + 1, iv + 1, ch) * fu;
        const double val = (a * (1 - fv) + b * fv) * alpha;
        out |= static_cast<uint32_t>(std::clamp(std::lround(val), 0L, 255L)) << (8 * ch);
      }
      row[x] = out;
    }
  }
  cairo_surface_mark_dirty(dst);
  cairo_set_source_surface(cr, dst, bx0, by0);
  cairo_paint(cr);
  cairo_surface_destroy(dst);
  cairo_restore(cr);
}

// The resolution at which a projected layer is drawn flat: about the
// device's pixels a unit where the projection is largest.
double WarpResolution(const double toDevice[9], CGRect e) {
  const CGPoint c[4] = {e.origin, {CGRectGetMaxX(e), e.origin.y}, {CGRectGetMaxX(e), CGRectGetMaxY(e)},
                        {e.origin.x, CGRectGetMaxY(e)}};
  CGPoint q[4];
  for (int i = 0; i < 4; ++i) q[i] = ApplyH(toDevice, c[i]);
  double best = 0;
  for (int i = 0; i < 4; ++i) {
    const CGPoint a = q[i], b = q[(i + 1) % 4];
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    const double local = (i % 2 == 0) ? e.size.width : e.size.height;
    if (local > 0) best = std::max(best, len / local);
  }
  if (!(best > 0) || !std::isfinite(best)) best = 1;
  const double side = std::max(e.size.width, e.size.height);
  if (side * best > kMaxWorkSide) best = kMaxWorkSide / side;
  return best;
}

// Draws a layer's body flat at resolution r into a work surface covering e.
bool DrawFlat(Work* work, const CALayer& l, const LayerProperties& p, const Ctx& c, CGRect e, double r,
              bool bodyOnly = false) {
  const int w = static_cast<int>(std::ceil(e.size.width * r));
  const int h = static_cast<int>(std::ceil(e.size.height * r));
  if (!work->make(w, h)) return false;
  cairo_scale(work->cr, r, r);
  cairo_translate(work->cr, -e.origin.x, -e.origin.y);
  Ctx inner = c;
  inner.depth = c.depth + 1;
  inner.scale = r;
  (void)bodyOnly;
  DrawBody(work->cr, l, p, inner);
  cairo_surface_flush(work->surface);
  return true;
}

// ------------------------------------------------------------- parts

cairo_filter_t FilterFor(cairo_t* cr, double sx, double sy, bool nearest) {
  if (nearest) return CAIRO_FILTER_NEAREST;
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  // One image pixel to one device pixel, on whole pixels: nothing to filter.
  const double dx = m.xx * sx, dy = m.yy * sy;
  if (m.xy == 0 && m.yx == 0 && std::fabs(dx - 1) < 1e-6 && std::fabs(dy - 1) < 1e-6) {
    double x = 0, y = 0;
    cairo_user_to_device(cr, &x, &y);
    if (std::fabs(x - std::round(x)) < 1e-6 && std::fabs(y - std::round(y)) < 1e-6) return CAIRO_FILTER_NEAREST;
  }
  return CAIRO_FILTER_BILINEAR;
}

// A rectangle's place on the device, on whole pixels, when the current
// transform keeps it axis-aligned (layer edges are not antialiased, as on
// the phone, unless the layer allows edge antialiasing).
struct DeviceBox {
  int x0, y0, x1, y1;
  int w() const { return x1 - x0; }
  int h() const { return y1 - y0; }
};

bool Snap(cairo_t* cr, CGRect r, DeviceBox* out) {
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  if (m.xy != 0 || m.yx != 0 || m.xx <= 0 || m.yy <= 0) return false;
  double x0 = r.origin.x, y0 = r.origin.y, x1 = CGRectGetMaxX(r), y1 = CGRectGetMaxY(r);
  cairo_user_to_device(cr, &x0, &y0);
  cairo_user_to_device(cr, &x1, &y1);
  constexpr double kLimit = 1 << 28;
  if (!(std::fabs(x0) < kLimit && std::fabs(y0) < kLimit && std::fabs(x1) < kLimit && std::fabs(y1) < kLimit))
    return false;
  out->x0 = static_cast<int>(std::lround(x0));
  out->y0 = static_cast<int>(std::lround(y0));
  out->x1 = static_cast<int>(std::lround(x1));
  out->y1 = static_cast<int>(std::lround(y1));
  return true;
}

void DevicePath(cairo_t* cr, const DeviceBox& b) {
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_rectangle(cr, b.x0, b.y0, b.w(), b.h());
  cairo_restore(cr);
}

// A plain rectangle's path: on whole pixels when snapping.
void RectPath(cairo_t* cr, CGRect r, bool snap) {
  DeviceBox b;
  if (snap && Snap(cr, r, &b)) {
    DevicePath(cr, b);
    return;
  }
  cairo_rectangle(cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
}

cairo_surface_t* ScaledCopy(const CGImageRef& image, cairo_surface_t* s, double sx, double sy, double sw, double sh,
                            int w, int h);

// Blits the image's part onto whole device pixels: as it is when the sizes
// agree, else from a copy scaled once to the device size.
bool BlitSnapped(cairo_t* cr, const CGImageRef& image, cairo_surface_t* s, double sx, double sy, double sw,
                 double sh, CGRect d, bool nearest) {
  DeviceBox b;
  if (!Snap(cr, d, &b)) return false;
  if (b.w() <= 0 || b.h() <= 0) return true;
  cairo_surface_t* src = s;
  double ox = sx, oy = sy;
  const bool same = std::fabs(b.w() - sw) < 0.5 && std::fabs(b.h() - sh) < 0.5 &&
                    std::fabs(sx - std::round(sx)) < 1e-6 && std::fabs(sy - std::round(sy)) < 1e-6;
  if (!same) {
    if (nearest || !image) return false;
    src = ScaledCopy(image, s, sx, sy, sw, sh, b.w(), b.h());
    if (!src) return false;
    ox = oy = 0;
  }
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_pattern_t* pat = cairo_pattern_create_for_surface(src);
  cairo_matrix_t m;
  cairo_matrix_init_translate(&m, std::round(ox) - b.x0, std::round(oy) - b.y0);
  cairo_pattern_set_matrix(pat, &m);
  cairo_pattern_set_filter(pat, CAIRO_FILTER_NEAREST);
  cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
  cairo_set_source(cr, pat);
  cairo_rectangle(cr, b.x0, b.y0, b.w(), b.h());
  cairo_fill(cr);
  cairo_pattern_destroy(pat);
  cairo_restore(cr);
  return true;
}

// Part of an image (source pixels sx, sy, sw, sh) into a rectangle.
void DrawImagePart(cairo_t* cr, cairo_surface_t* s, double sx, double sy, double sw, double sh, CGRect d,
                   bool nearest, const CGImageRef& image = nullptr, bool snap = false) {
  if (sw <= 0 || sh <= 0 || d.size.width <= 0 || d.size.height <= 0) return;
  if (snap && BlitSnapped(cr, image, s, sx, sy, sw, sh, d, nearest)) return;
  cairo_pattern_t* pat = cairo_pattern_create_for_surface(s);
  cairo_matrix_t m;
  const double kx = sw / d.size.width, ky = sh / d.size.height;
  cairo_matrix_init(&m, kx, 0, 0, ky, sx - d.origin.x * kx, sy - d.origin.y * ky);
  cairo_pattern_set_matrix(pat, &m);
  cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(pat, FilterFor(cr, 1 / kx, 1 / ky, nearest));
  cairo_set_source(cr, pat);
  cairo_rectangle(cr, d.origin.x, d.origin.y, d.size.width, d.size.height);
  cairo_fill(cr);
  cairo_pattern_destroy(pat);
}

CGRect GravityRect(Gravity g, CGRect b, CGSize content) {
  const double w = content.width, h = content.height;
  switch (g) {
    case Gravity::Resize:
      return b;
    case Gravity::ResizeAspect:
    case Gravity::ResizeAspectFill: {
      if (w <= 0 || h <= 0) return b;
      const double sx = b.size.width / w, sy = b.size.height / h;
      const double s = g == Gravity::ResizeAspect ? std::min(sx, sy) : std::max(sx, sy);
      return CGRectMake(b.origin.x + (b.size.width - w * s) / 2, b.origin.y + (b.size.height - h * s) / 2,
                        w * s, h * s);
    }
    default:
      break;
  }
  double x = b.origin.x + (b.size.width - w) / 2, y = b.origin.y + (b.size.height - h) / 2;
  switch (g) {
    case Gravity::Top:
    case Gravity::TopLeft:
    case Gravity::TopRight:
      y = b.origin.y;
      break;
    case Gravity::Bottom:
    case Gravity::BottomLeft:
    case Gravity::BottomRight:
      y = CGRectGetMaxY(b) - h;
      break;
    default:
      break;
  }
  switch (g) {
    case Gravity::Left:
    case Gravity::TopLeft:
    case Gravity::BottomLeft:
      x = b.origin.x;
      break;
    case Gravity::Right:
    case Gravity::TopRight:
    case Gravity::BottomRight:
      x = CGRectGetMaxX(b) - w;
      break;
    default:
      break;
  }
  return CGRectMake(x, y, w, h);
}

void DrawContents(cairo_t* cr, const CGImageRef& img, const LayerProperties& p, bool backing, bool snap) {
  cairo_surface_t* s = SurfaceForImage(img);
  if (!s) return;
  const double iw = cairo_image_surface_get_width(s), ih = cairo_image_surface_get_height(s);
  CGRect cr_ = backing ? CGRectMake(0, 0, 1, 1) : p.contentsRect;
  const double sx = cr_.origin.x * iw, sy = cr_.origin.y * ih;
  const double sw = cr_.size.width * iw, sh = cr_.size.height * ih;
  const double scale = p.contentsScale > 0 ? p.contentsScale : 1;
  const CGSize natural = CGSizeMake(sw / scale, sh / scale);
  const Gravity g = backing && p.contentsGravity == Gravity::Resize ? Gravity::Resize : p.contentsGravity;
  const CGRect d = GravityRect(g, p.bounds, natural);
  const CGRect cc = p.contentsCenter;
  const bool nine = !backing && g == Gravity::Resize && !(cc == CGRectMake(0, 0, 1, 1));
  if (!nine) {
    DrawImagePart(cr, s, sx, sy, sw, sh, d, p.nearestFilter, img, snap);
    return;
  }
  // Nine parts: the corners keep their size, the centre stretches.
  const double xs[4] = {sx, sx + cc.origin.x * sw, sx + (cc.origin.x + cc.size.width) * sw, sx + sw};
  const double ys[4] = {sy, sy + cc.origin.y * sh, sy + (cc.origin.y + cc.size.height) * sh, sy + sh};
  double dl = (xs[1] - xs[0]) / scale, dr = (xs[3] - xs[2]) / scale;
  double dt = (ys[1] - ys[0]) / scale, db = (ys[3] - ys[2]) / scale;
  if (dl + dr > d.size.width && dl + dr > 0) {
    const double k = d.size.width / (dl + dr);
    dl *= k;
    dr *= k;
  }
  if (dt + db > d.size.height && dt + db > 0) {
    const double k = d.size.height / (dt + db);
    dt *= k;
    db *= k;
  }
  const double dxs[4] = {d.origin.x, d.origin.x + dl, CGRectGetMaxX(d) - dr, CGRectGetMaxX(d)};
  const double dys[4] = {d.origin.y, d.origin.y + dt, CGRectGetMaxY(d) - db, CGRectGetMaxY(d)};
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i)
      DrawImagePart(cr, s, xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j],
                    CGRectMake(dxs[i], dys[j], dxs[i + 1] - dxs[i], dys[j + 1] - dys[j]), p.nearestFilter);
}

// The part of a path between two fractions of its length, as polylines.
void AppendPartialPath(cairo_t* cr, const CGPath& path, double from, double to) {
  std::vector<std::vector<CGPoint>> polys;
  std::vector<bool> closed;
  path.flatten(&polys, &closed, 0.05);
  double total = 0;
  for (size_t i = 0; i < polys.size(); ++i) {
    auto& pl = polys[i];
    if (closed[i] && !pl.empty()) pl.push_back(pl.front());
    for (size_t k = 1; k < pl.size(); ++k) total += std::hypot(pl[k].x - pl[k - 1].x, pl[k].y - pl[k - 1].y);
  }
  if (total <= 0) return;
  const double a = std::clamp(from, 0.0, 1.0) * total, b = std::clamp(to, 0.0, 1.0) * total;
  if (b <= a) return;
  double acc = 0;
  for (const auto& pl : polys) {
    bool drawing = false;
    for (size_t k = 1; k < pl.size(); ++k) {
      const double seg = std::hypot(pl[k].x - pl[k - 1].x, pl[k].y - pl[k - 1].y);
      const double s0 = acc, s1 = acc + seg;
      acc = s1;
      if (s1 < a || s0 > b || seg <= 0) {
        drawing = false;
        continue;
      }
      const double t0 = std::max(0.0, (a - s0) / seg), t1 = std::min(1.0, (b - s0) / seg);
      const CGPoint p0{pl[k - 1].x + (pl[k].x - pl[k - 1].x) * t0, pl[k - 1].y + (pl[k].y - pl[k - 1].y) * t0};
      const CGPoint p1{pl[k - 1].x + (pl[k].x - pl[k - 1].x) * t1, pl[k - 1].y + (pl[k].y - pl[k - 1].y) * t1};
      if (!drawing) cairo_move_to(cr, p0.x, p0.y);
      cairo_line_to(cr, p1.x, p1.y);
      drawing = t1 >= 1;
    }
  }
}

void DrawShape(cairo_t* cr, const LayerProperties& p) {
  if (!p.path || p.path->isEmpty()) return;
  if (Alpha(p.fillColor) > 0) {
    cairo_new_path(cr);
    AppendPath(cr, *p.path);
    cairo_set_fill_rule(cr, p.evenOddFill ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    SetColor(cr, p.fillColor);
    cairo_fill(cr);
  }
  if (Alpha(p.strokeColor) > 0 && p.lineWidth > 0 && p.strokeEnd > p.strokeStart) {
    cairo_new_path(cr);
    if (p.strokeStart <= 0 && p.strokeEnd >= 1)
      AppendPath(cr, *p.path);
    else
      AppendPartialPath(cr, *p.path, p.strokeStart, p.strokeEnd);
    cairo_set_line_width(cr, p.lineWidth);
    cairo_set_line_cap(cr, p.lineCap == kCGLineCapRound    ? CAIRO_LINE_CAP_ROUND
                           : p.lineCap == kCGLineCapSquare ? CAIRO_LINE_CAP_SQUARE
                                                           : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, p.lineJoin == kCGLineJoinRound    ? CAIRO_LINE_JOIN_ROUND
                            : p.lineJoin == kCGLineJoinBevel ? CAIRO_LINE_JOIN_BEVEL
                                                             : CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr, p.miterLimit);
    std::vector<double> dashes;
    if (p.lineDashPattern)
      for (const id& o : *p.lineDashPattern)
        if (auto n = as<NSNumber>(o)) dashes.push_back(std::max(0.0, n->doubleValue()));
    bool any = false;
    for (double d : dashes) any = any || d > 0;
    if (any) cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()), p.lineDashPhase);
    SetColor(cr, p.strokeColor);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
  }
}

void DrawGradient(cairo_t* cr, const LayerProperties& p) {
  if (!p.colors || p.colors->count() == 0) return;
  const CGRect b = p.bounds;
  const double x0 = b.origin.x + p.startPoint.x * b.size.width, y0 = b.origin.y + p.startPoint.y * b.size.height;
  const double x1 = b.origin.x + p.endPoint.x * b.size.width, y1 = b.origin.y + p.endPoint.y * b.size.height;
  cairo_pattern_t* pat = p.radialGradient
                             ? cairo_pattern_create_radial(x0, y0, 0, x0, y0, std::hypot(x1 - x0, y1 - y0))
                             : cairo_pattern_create_linear(x0, y0, x1, y1);
  const size_t n = p.colors->count();
  for (size_t i = 0; i < n; ++i) {
    double loc = n > 1 ? static_cast<double>(i) / static_cast<double>(n - 1) : 0;
    if (p.locations && i < p.locations->count())
      if (auto num = as<NSNumber>(p.locations->objectAtIndex(i))) loc = num->doubleValue();
    const id o = p.colors->objectAtIndex(i);
    Value v = FromObject(Kind::Color, o);
    CGFloat rgba[4] = {0, 0, 0, 0};
    if (v.color) v.color->getRGBA(rgba);
    cairo_pattern_add_color_stop_rgba(pat, loc, rgba[0], rgba[1], rgba[2], rgba[3]);
  }
  cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
  cairo_set_source(cr, pat);
  cairo_rectangle(cr, b.origin.x, b.origin.y, b.size.width, b.size.height);
  cairo_fill(cr);
  cairo_pattern_destroy(pat);
}

// Background, contents, drawn backing, shape, gradient, sublayers, border.
// Whether the clip lets each pixel through whole or not at all: under a
// clip that cuts pixels (rounded, antialiased), painting a pixel twice
// differs from painting it once.
bool ClipOfWholePixels(cairo_t* cr) {
  cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
  bool whole = list->status == CAIRO_STATUS_SUCCESS;
  for (int i = 0; whole && i < list->num_rectangles; ++i) {
    const cairo_rectangle_t& r = list->rectangles[i];
    double x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
    cairo_user_to_device(cr, &x0, &y0);
    cairo_user_to_device(cr, &x1, &y1);
    for (double v : {x0, y0, x1, y1})
      if (std::fabs(v - std::round(v)) > 1e-6) whole = false;
  }
  cairo_rectangle_list_destroy(list);
  return whole;
}

// The sublayer drawn first, when the order is the list's.
const CALayer* FirstDrawn(const CALayer& l, const Ctx& c) {
  const auto& subs = l.sublayerList();
  if (subs.empty()) return nullptr;
  const CALayer* first = subs.front().get();
  const double z = (c.presented ? first->presentation() : first->model()).zPosition;
  for (const auto& s : subs)
    if ((c.presented ? s->presentation() : s->model()).zPosition < z) return nullptr;
  return first;
}

// Whether the sublayer drawn first (through up to three clear wrappers that
// draw nothing before it) paints an opaque colour on whole device pixels
// over the box: whatever lies under it there is replaced pixel for pixel.
// The current transform is the parent's; changed (the caller restores it).
bool CoveredByFirstSublayer(cairo_t* cr, const CALayer& parent, const Ctx& c, const DeviceBox& box, int level) {
  const CALayer* s = FirstDrawn(parent, c);
  if (!s) return false;
  const LayerProperties& q = c.presented ? s->presentation() : s->model();
  if (q.hidden || q.opacity < 1 || s->mask() || s->backdropBlurRadius() > 0) return false;
  double progress = 0;
  if (c.presented && ActiveTransition(*s, &progress)) return false;
  double h[9];
  s->mapToSuperlayer(h, c.presented);
  if (!IsAffine(h) || (!q.doubleSided && BackFacing(h, q.bounds))) return false;
  const cairo_matrix_t m = AffineOf(h);
  cairo_transform(cr, &m);
  DeviceBox own;
  if (!Snap(cr, q.bounds, &own)) return false;
  if (own.x0 > box.x0 || own.y0 > box.y0 || own.x1 < box.x1 || own.y1 < box.y1) return false;
  const bool square = q.cornerRadius <= 0, snap = !s->allowsEdgeAntialiasing();
  CGFloat rgba[4] = {0, 0, 0, 0};
  if (square && snap && q.backgroundColor && q.backgroundColor->getRGBA(rgba) && rgba[3] >= 1) return true;
  // A clear wrapper: nothing of its own drawn before its sublayers.
  if (level >= 3 || Alpha(q.backgroundColor) > 0 || q.contents || s->backing() || q.shadowOpacity > 0) return false;
  if (q.masksToBounds && !(square && snap)) return false;
  if (dynamic_cast<const CAShapeLayer*>(s) || dynamic_cast<const CAGradientLayer*>(s)) return false;
  return CoveredByFirstSublayer(cr, *s, c, box, level + 1);
}

// A square background on whole pixels that the first sublayer paints over
// opaquely: painting it would change no pixel (full-screen grounds under
// full-screen views, each a whole-screen fill).
bool BackgroundHidden(cairo_t* cr, const CALayer& l, const LayerProperties& p, const Ctx& c) {
  DeviceBox box;
  if (!Snap(cr, p.bounds, &box) || box.w() <= 0 || box.h() <= 0) return false;
  cairo_save(cr);
  const bool hidden = CoveredByFirstSublayer(cr, l, c, box, 0);
  cairo_restore(cr);
  return hidden && ClipOfWholePixels(cr);
}

// The device boxes of the sublayers that paint an opaque square ground on
// whole pixels over part of the layer: its own ground under them changes no
// pixel (a table's rows over the table, a screen's views over its ground).
std::vector<DeviceBox> OpaqueSublayerBoxes(cairo_t* cr, const CALayer& l, const Ctx& c, const DeviceBox& box) {
  std::vector<DeviceBox> out;
  for (const auto& ref : l.sublayerList()) {
    const CALayer* s = ref.get();
    const LayerProperties& q = c.presented ? s->presentation() : s->model();
    if (q.hidden || q.opacity < 1 || s->mask() || s->backdropBlurRadius() > 0) continue;
    if (q.cornerRadius > 0 || s->allowsEdgeAntialiasing()) continue;
    CGFloat rgba[4] = {0, 0, 0, 0};
    if (!q.backgroundColor || !q.backgroundColor->getRGBA(rgba) || rgba[3] < 1) continue;
    double progress = 0;
    if (c.presented && ActiveTransition(*s, &progress)) continue;
    double h[9];
    s->mapToSuperlayer(h, c.presented);
    if (!IsAffine(h) || (!q.doubleSided && BackFacing(h, q.bounds))) continue;
    cairo_save(cr);
    const cairo_matrix_t m = AffineOf(h);
    cairo_transform(cr, &m);
    DeviceBox own;
    const bool snapped = Snap(cr, q.bounds, &own);
    cairo_restore(cr);
    if (!snapped) continue;
    own.x0 = std::max(own.x0, box.x0);
    own.y0 = std::max(own.y0, box.y0);
    own.x1 = std::min(own.x1, box.x1);
    own.y1 = std::min(own.y1, box.y1);
    if (own.w() > 0 && own.h() > 0) out.push_back(own);
  }
  return out;
}

// The ground's path: its box less the boxes painted over it, on whole pixels.
bool GroundPathAroundSublayers(cairo_t* cr, const CALayer& l, const LayerProperties& p, const Ctx& c) {
  if (c.depth >= kMaxDepth || l.sublayerList().empty()) return false;
  DeviceBox box;
  if (!Snap(cr, p.bounds, &box) || box.w() <= 0 || box.h() <= 0) return false;
  const std::vector<DeviceBox> covers = OpaqueSublayerBoxes(cr, l, c, box);
  if (covers.empty() || !ClipOfWholePixels(cr)) return false;
  const cairo_rectangle_int_t whole{box.x0, box.y0, box.w(), box.h()};
  cairo_region_t* region = cairo_region_create_rectangle(&whole);
  for (const DeviceBox& b : covers) {
    const cairo_rectangle_int_t r{b.x0, b.y0, b.w(), b.h()};
    cairo_region_subtract_rectangle(region, &r);
  }
  cairo_new_path(cr);
  cairo_save(cr);
  cairo_identity_matrix(cr);
  const int n = cairo_region_num_rectangles(region);
  for (int i = 0; i < n; ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(region, i, &r);
    cairo_rectangle(cr, r.x, r.y, r.width, r.height);
  }
  cairo_restore(cr);
  cairo_region_destroy(region);
  return true;
}

void DrawContent(cairo_t* cr, const CALayer& l, const LayerProperties& p, const Ctx& c) {
  const CGRect b = p.bounds;
  const bool snap = !l.allowsEdgeAntialiasing();
  const bool square = p.cornerRadius <= 0;
  if (Alpha(p.backgroundColor) > 0 && !(square && snap && BackgroundHidden(cr, l, p, c))) {
    SetColor(cr, p.backgroundColor);
    cairo_new_path(cr);
    if (!(square && snap && GroundPathAroundSublayers(cr, l, p, c))) {
      if (square)
        RectPath(cr, b, snap);
      else
        RoundedRect(cr, b, p.cornerRadius);
    }
    cairo_fill(cr);
  }
  const bool clip = p.masksToBounds;
  if (clip) {
    cairo_save(cr);
    cairo_new_path(cr);
    if (square)
      RectPath(cr, b, snap);
    else
      RoundedRect(cr, b, p.cornerRadius);
    cairo_clip(cr);
  }
  if (const CGImageRef& backing = l.backing())
    DrawContents(cr, backing, p, true, snap);
  else if (auto img = as<CGImage>(p.contents))
    DrawContents(cr, img, p, false, snap);
  if (dynamic_cast<const CAShapeLayer*>(&l)) DrawShape(cr, p);
  if (dynamic_cast<const CAGradientLayer*>(&l)) DrawGradient(cr, p);
  const auto& subs = l.sublayerList();
  if (!subs.empty()) {
    bool ordered = true;
    double last = -INFINITY;
    for (const auto& s : subs) {
      const double z = (c.presented ? s->presentation() : s->model()).zPosition;
      if (z < last) ordered = false;
      last = z;
    }
    if (ordered) {
      for (const auto& s : subs) DrawLayer(cr, *s, c);
    } else {
      std::vector<const CALayer*> order;
      for (const auto& s : subs) order.push_back(s.get());
      std::stable_sort(order.begin(), order.end(), [&c](const CALayer* x, const CALayer* y) {
        return (c.presented ? x->presentation() : x->model()).zPosition <
               (c.presented ? y->presentation() : y->model()).zPosition;
      });
      for (const CALayer* s : order) DrawLayer(cr, *s, c);
    }
  }
  if (clip) cairo_restore(cr);
  if (p.borderWidth > 0 && Alpha(p.borderColor) > 0) {
    const double w = std::min({p.borderWidth, b.size.width / 2, b.size.height / 2});
    DeviceBox outer, inner;
    if (square && snap && Snap(cr, b, &outer) && Snap(cr, CGRectInset(b, w, w), &inner)) {
      // A frame of whole pixels: the outer box less the inner one.
      cairo_new_path(cr);
      DevicePath(cr, outer);
      if (inner.w() > 0 && inner.h() > 0) DevicePath(cr, inner);
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
      SetColor(cr, p.borderColor);
      cairo_fill(cr);
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
      return;
    }
    cairo_new_path(cr);
    RoundedRect(cr, CGRectInset(b, w / 2, w / 2), std::max(0.0, p.cornerRadius - w / 2));
    cairo_set_line_width(cr, w);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    SetColor(cr, p.borderColor);
    cairo_stroke(cr);
  }
}

// Blurs the work surface in place with a Gaussian of sigma pixels.
void BlurWork(Work& w, double sigma) {
  if (sigma < 0.3) return;
  cairo_surface_flush(w.surface);
  uint8_t* data = cairo_image_surface_get_data(w.surface);
  const int stride = cairo_image_surface_get_stride(w.surface);
  std::vector<uint8_t> copy(data, data + static_cast<size_t>(stride) * w.h);
  graphics::ConstPixelRect src(copy.data(), w.w, w.h, static_cast<size_t>(stride));
  graphics::PixelRect dst{data, w.w, w.h, static_cast<size_t>(stride)};
  graphics::GaussianBlur(src, dst, sigma);
  cairo_surface_mark_dirty(w.surface);
}

// The shadow under a layer: its path, or the alpha of what it draws,
// offset, blurred and painted in the shadow colour.
void DrawShadow(cairo_t* cr, const CALayer& l, const LayerProperties& p, const Ctx& c,
                cairo_pattern_t* content) {
  const double alpha = Alpha(p.shadowColor) * p.shadowOpacity;
  if (alpha <= 0) return;
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  const double devScale = std::sqrt(std::fabs(m.xx * m.yy - m.xy * m.yx));
  const double sigma = p.shadowRadius / 2 * devScale;
  const double spread = std::ceil(sigma * 3) + 2;
  // The shape's box on the device.
  double h[9];
  HOfCairo(m, h);
  bool ok = false;
  CGRect shapeBox = p.shadowPath ? p.shadowPath->boundingBox() : Extent(l, p, c);
  if (CGRectIsNull(shapeBox) || CGRectIsEmpty(shapeBox)) return;
  shapeBox = CGRectOffset(shapeBox, p.shadowOffset.width, p.shadowOffset.height);
  CGRect dev = MapRectBox(h, shapeBox, &ok);
  if (!ok) return;
  dev = CGRectInset(dev, -spread, -spread);
  double cx0, cy0, cx1, cy1;
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
  cairo_restore(cr);
  // Blurring reaches only `spread` past what is visible.
  const double x0 = std::floor(std::max(dev.origin.x, cx0 - spread));
  const double y0 = std::floor(std::max(dev.origin.y, cy0 - spread));
  const double x1 = std::ceil(std::min(CGRectGetMaxX(dev), cx1 + spread));
  const double y1 = std::ceil(std::min(CGRectGetMaxY(dev), cy1 + spread));
  Work w;
  if (!w.make(static_cast<int>(x1 - x0), static_cast<int>(y1 - y0))) return;
  cairo_translate(w.cr, -x0, -y0);
  SetColor(w.cr, p.shadowColor, p.shadowOpacity);
  if (p.shadowPath) {
    cairo_transform(w.cr, &m);
    cairo_translate(w.cr, p.shadowOffset.width, p.shadowOffset.height);
    AppendPath(w.cr, *p.shadowPath);
    cairo_fill(w.cr);
  } else if (content) {
    // The content group is in device space; the offset moves with the layer.
    const double ox = m.xx * p.shadowOffset.width + m.xy * p.shadowOffset.height;
    const double oy = m.yx * p.shadowOffset.width + m.yy * p.shadowOffset.height;
    cairo_translate(w.cr, ox, oy);
    // The group's pattern maps from the user space it was made in; here
    // its device space is wanted.
    cairo_matrix_t saved, identity;
    cairo_pattern_get_matrix(content, &saved);
    cairo_matrix_init_identity(&identity);
    cairo_pattern_set_matrix(content, &identity);
    cairo_mask(w.cr, content);
    cairo_pattern_set_matrix(content, &saved);
  }
  BlurWork(w, sigma);
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_set_source_surface(cr, w.surface, x0, y0);
  cairo_paint(cr);
  cairo_restore(cr);
}

void DrawSnapshot(cairo_t* cr, const CAAnimation& tr, double alpha, double dx, double dy) {
  cairo_surface_t* s = SurfaceForImage(tr.snapshot);
  if (!s) return;
  const CGRect r = CGRectOffset(tr.snapshotRect, dx, dy);
  cairo_save(cr);
  cairo_rectangle(cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
  cairo_clip(cr);
  cairo_pattern_t* pat = cairo_pattern_create_for_surface(s);
  cairo_matrix_t m;
  const double kx = cairo_image_surface_get_width(s) / r.size.width;
  const double ky = cairo_image_surface_get_height(s) / r.size.height;
  cairo_matrix_init(&m, kx, 0, 0, ky, -r.origin.x * kx, -r.origin.y * ky);
  cairo_pattern_set_matrix(pat, &m);
  cairo_pattern_set_filter(pat, CAIRO_FILTER_BILINEAR);
  cairo_set_source(cr, pat);
  cairo_paint_with_alpha(cr, alpha);
  cairo_pattern_destroy(pat);
  cairo_restore(cr);
}

// A picture of the layer's current content (for flips), at resolution r.
cairo_surface_t* PictureOf(const CALayer& l, const LayerProperties& p, const Ctx& c, double r) {
  Work w;
  const CGRect b = p.bounds;
  if (!w.make(static_cast<int>(std::ceil(b.size.width * r)), static_cast<int>(std::ceil(b.size.height * r))))
    return nullptr;
  cairo_scale(w.cr, r, r);
  cairo_translate(w.cr, -b.origin.x, -b.origin.y);
  Ctx inner = c;
  inner.depth++;
  DrawContent(w.cr, l, p, inner);
  cairo_surface_flush(w.surface);
  return cairo_surface_reference(w.surface);
}

void DrawTransition(cairo_t* cr, const CALayer& l, const LayerProperties& p, const Ctx& c,
                    const CATransition& tr, double f) {
  const std::string type = tr.type() ? tr.type()->utf8() : "fade";
  const std::string sub = tr.subtype() ? tr.subtype()->utf8() : "fromLeft";
  const CGRect b = p.bounds;
  f = std::clamp(f, 0.0, 1.0);
  auto drawNew = [&](double alpha, double dx, double dy) {
    cairo_save(cr);
    cairo_translate(cr, dx, dy);
    if (alpha >= 1) {
      DrawContent(cr, l, p, c);
    } else {
      cairo_push_group(cr);
      DrawContent(cr, l, p, c);
      cairo_pop_group_to_source(cr);
      cairo_paint_with_alpha(cr, alpha);
    }
    cairo_restore(cr);
  };
  // The direction the new content comes from.
  double ux = 0, uy = 0;
  if (sub == "fromRight") ux = 1;
  else if (sub == "fromLeft") ux = -1;
  else if (sub == "fromTop") uy = -1;
  else if (sub == "fromBottom") uy = 1;
  else ux = -1;
  const double W = b.size.width, H = b.size.height;
  if (type == "push" || type == "moveIn" || type == "reveal") {
    cairo_save(cr);
    cairo_rectangle(cr, b.origin.x, b.origin.y, W, H);
    cairo_clip(cr);
    if (type == "push") {
      DrawSnapshot(cr, tr, 1, -ux * W * f, -uy * H * f);
      drawNew(1, ux * W * (1 - f), uy * H * (1 - f));
    } else if (type == "moveIn") {
      DrawSnapshot(cr, tr, 1, 0, 0);
      drawNew(1, ux * W * (1 - f), uy * H * (1 - f));
    } else {
      drawNew(1, 0, 0);
      DrawSnapshot(cr, tr, 1, -ux * W * f, -uy * H * f);
    }
    cairo_restore(cr);
    return;
  }
  const bool flipH = type == "uikit.flipFromLeft" || type == "uikit.flipFromRight";
  const bool flipV = type == "uikit.flipFromTop" || type == "uikit.flipFromBottom";
  if (flipH || flipV) {
    // Turned about the centre line, with perspective; the old side for the
    // first half, the new one (coming round) for the second.
    const double sign = (type == "uikit.flipFromLeft" || type == "uikit.flipFromTop") ? 1 : -1;
    const bool first = f < 0.5;
    const double angle = sign * (first ? f * M_PI : (f - 1) * M_PI);
    const double cx = CGRectGetMidX(b), cy = CGRectGetMidY(b);
    CATransform3D t = CATransform3DMakeTranslation(-cx, -cy, 0);
    t = CATransform3DConcat(t, flipH ? CATransform3DMakeRotation(angle, 0, 1, 0)
                                     : CATransform3DMakeRotation(angle, 1, 0, 0));
    CATransform3D persp = CATransform3DIdentity;
    persp.m34 = -1.0 / (2.5 * std::max(W, H));
    t = CATransform3DConcat(t, persp);
    t = CATransform3DConcat(t, CATransform3DMakeTranslation(cx, cy, 0));
    double h[9] = {t.m11, t.m12, t.m14, t.m21, t.m22, t.m24, t.m41, t.m42, t.m44};
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    double dev[9], toDevice[9];
    HOfCairo(m, dev);
    MultiplyH(h, dev, toDevice);
    if (first) {
      cairo_surface_t* s = SurfaceForImage(tr.snapshot);
      if (s) Warp(cr, s, tr.snapshotRect, cairo_image_surface_get_width(s) / tr.snapshotRect.size.width, toDevice, 1);
    } else {
      const double r = std::max(1.0, c.scale);
      cairo_surface_t* s = PictureOf(l, p, c, r);
      if (s) {
        Warp(cr, s, b, r, toDevice, 1);
        cairo_surface_destroy(s);
      }
    }
    return;
  }
  if (type == "uikit.curlUp" || type == "uikit.curlDown") {
    // The page lifts off upwards (or comes down) while it fades.
    drawNew(1, 0, 0);
    if (type == "uikit.curlUp")
      DrawSnapshot(cr, tr, 1 - f, 0, -H * f);
    else
      DrawSnapshot(cr, tr, 1 - f, 0, H * f);
    return;
  }
  // Fade: the old picture gives way to the new content.
  DrawSnapshot(cr, tr, 1 - f, 0, 0);
  drawNew(f, 0, 0);
}

// Everything a layer draws in its own space, with its opacity, shadow and
// mask.
// Blurs what the target holds under the layer's bounds, in place.
void DrawBackdropBlur(cairo_t* cr, const CALayer& l, const LayerProperties& p) {
  cairo_surface_t* target = cairo_get_group_target(cr);
  if (!target || cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) return;
  DeviceBox box;
  if (!Snap(cr, p.bounds, &box)) return;
  double ox = 0, oy = 0;
  cairo_surface_get_device_offset(target, &ox, &oy);
  cairo_surface_flush(target);
  const int sw = cairo_image_surface_get_width(target), sh = cairo_image_surface_get_height(target);
  const int x0 = std::clamp(box.x0 + static_cast<int>(ox), 0, sw), y0 = std::clamp(box.y0 + static_cast<int>(oy), 0, sh);
  const int x1 = std::clamp(box.x1 + static_cast<int>(ox), 0, sw), y1 = std::clamp(box.y1 + static_cast<int>(oy), 0, sh);
  if (x1 <= x0 || y1 <= y0) return;
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  const double sigma = l.backdropBlurRadius() * m.xx / 2;
  const size_t stride = static_cast<size_t>(cairo_image_surface_get_stride(target));
  uint8_t* base = cairo_image_surface_get_data(target);
  if (!base || sigma <= 0) return;
  const int w = x1 - x0, h = y1 - y0;
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
  graphics::ConstPixelRect src(base + y0 * stride + x0 * 4, w, h, stride);
  if (!graphics::GaussianBlur(src, graphics::PixelRect{out.data(), w, h, static_cast<size_t>(w) * 4}, sigma)) return;
  for (int y = 0; y < h; ++y) std::memcpy(base + (y0 + y) * stride + x0 * 4, out.data() + static_cast<size_t>(y) * w * 4, w * 4);
  cairo_surface_mark_dirty_rectangle(target, x0, y0, w, h);
}

void DrawBody(cairo_t* cr, const CALayer& l, const LayerProperties& p, const Ctx& c) {
  if (c.depth > kMaxDepth) return;
  if (l.backdropBlurRadius() > 0) DrawBackdropBlur(cr, l, p);
  double progress = 0;
  const CATransition* tr = c.presented ? ActiveTransition(l, &progress) : nullptr;
  const bool shadow = p.shadowOpacity > 0 && Alpha(p.shadowColor) > 0;
  const Ref<CALayer>& mask = l.mask();
  const bool group = p.opacity < 1 || mask;
  if (group) {
    // Groups are as large as the clip: keep them to what the layer covers.
    cairo_save(cr);
    const CGRect e = Extent(l, p, c);
    cairo_new_path(cr);
    DeviceBox box;
    if (Snap(cr, e, &box)) {
      // Outwards to whole pixels: the clip only bounds the group's size.
      box.x0 -= 1;
      box.y0 -= 1;
      box.x1 += 1;
      box.y1 += 1;
      DevicePath(cr, box);
    } else {
      cairo_rectangle(cr, e.origin.x, e.origin.y, e.size.width, e.size.height);
    }
    cairo_clip(cr);
    cairo_push_group(cr);
  }
  if (shadow && !p.shadowPath) {
    // The shadow takes the alpha of everything drawn.
    cairo_push_group(cr);
    if (tr)
      DrawTransition(cr, l, p, c, *tr, progress);
    else
      DrawContent(cr, l, p, c);
    cairo_pattern_t* content = cairo_pop_group(cr);
    DrawShadow(cr, l, p, c, content);
    cairo_set_source(cr, content);
    cairo_paint(cr);
    cairo_pattern_destroy(content);
  } else {
    if (shadow) DrawShadow(cr, l, p, c, nullptr);
    if (tr)
      DrawTransition(cr, l, p, c, *tr, progress);
    else
      DrawContent(cr, l, p, c);
  }
  if (group) {
    cairo_pattern_t* body = cairo_pop_group(cr);
    if (mask) {
      // The mask's alpha, drawn in this layer's space.
      cairo_push_group(cr);
      Ctx inner = c;
      inner.depth++;
      DrawLayer(cr, *mask, inner);
      cairo_pattern_t* alpha = cairo_pop_group(cr);
      cairo_push_group(cr);
      cairo_set_source(cr, body);
      cairo_mask(cr, alpha);
      cairo_pattern_destroy(alpha);
      cairo_pattern_destroy(body);
      body = cairo_pop_group(cr);
    }
    cairo_set_source(cr, body);
    cairo_paint_with_alpha(cr, std::clamp(p.opacity, 0.0, 1.0));
    cairo_pattern_destroy(body);
    cairo_restore(cr);
  }
}

void DrawLayer(cairo_t* cr, const CALayer& l, const Ctx& c) {
  const LayerProperties& p = c.presented ? l.presentation() : l.model();
  if (p.hidden || p.opacity <= 0) return;
  double h[9];
  l.mapToSuperlayer(h, c.presented);
  if (!p.doubleSided && BackFacing(h, p.bounds)) return;
  if (IsAffine(h)) {
    cairo_save(cr);
    const cairo_matrix_t m = AffineOf(h);
    cairo_transform(cr, &m);
    DrawBody(cr, l, p, c);
    cairo_restore(cr);
    return;
  }
  // Projected: drawn flat, then mapped through the projection.
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  double dev[9], toDevice[9];
  HOfCairo(m, dev);
  MultiplyH(h, dev, toDevice);
  const CGRect e = Extent(l, p, c);
  if (CGRectIsEmpty(e) || CGRectIsNull(e)) return;
  const double r = WarpResolution(toDevice, e);
  Work w;
  if (!DrawFlat(&w, l, p, c, e, r)) return;
  Warp(cr, w.surface, e, r, toDevice, 1);
}

}  // namespace

cairo_surface_t* SurfaceForImage(const CGImageRef& image) {
  if (!image) return nullptr;
  if (auto held = as<SurfaceHolder>(image->associatedObject(&kSurfaceKey))) return held->surface;
  auto holder = SurfaceHolder::new_();
  const int w = static_cast<int>(image->width()), h = static_cast<int>(image->height());
  auto provider = CGImageGetDataProvider(image);
  if (!provider || w <= 0 || h <= 0) return nullptr;
  const uint8_t* bytes = provider->bytes();
  const size_t stride = image->bytesPerRow();
  const size_t bpp = image->bitsPerPixel();
  const CGBitmapInfo info = image->bitmapInfo();
  if (bpp == 32 && (info == 0x2002 || info == 0x2006) && stride % 4 == 0) {
    holder->surface = cairo_image_surface_create_for_data(const_cast<uint8_t*>(bytes),
                                                          info == 0x2002 ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24,
                                                          w, h, static_cast<int>(stride));
    holder->pixels = std::shared_ptr<const void>(provider, bytes);
  } else if (bpp == 8) {
    // Grey pixels (or an image mask, drawn as grey) become opaque colour.
    const int ds = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w);
    holder->converted.resize(static_cast<size_t>(ds) * h);
    for (int y = 0; y < h; ++y) {
      const uint8_t* src = bytes + static_cast<size_t>(y) * stride;
      auto* dst = reinterpret_cast<uint32_t*>(holder->converted.data() + static_cast<size_t>(y) * ds);
      for (int x = 0; x < w; ++x) {
        const uint32_t g = src[x];
        dst[x] = info == kCGImageAlphaOnly ? (g << 24) : (0xFF000000u | (g << 16) | (g << 8) | g);
      }
    }
    holder->surface = cairo_image_surface_create_for_data(holder->converted.data(), CAIRO_FORMAT_ARGB32, w, h, ds);
  } else {
    return nullptr;
  }
  if (cairo_surface_status(holder->surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(holder->surface);
    holder->surface = nullptr;
    return nullptr;
  }
  image->setAssociatedObject(&kSurfaceKey, holder);
  return holder->surface;
}

namespace {
// How many scaled copies an image keeps.
constexpr size_t kScaledCopies = 4;

cairo_surface_t* ScaledCopy(const CGImageRef& image, cairo_surface_t* s, double sx, double sy, double sw, double sh,
                            int w, int h) {
  auto holder = as<SurfaceHolder>(image->associatedObject(&kSurfaceKey));
  if (!holder || w > kMaxWorkSide || h > kMaxWorkSide) return nullptr;
  for (auto& c : holder->scaled)
    if (c.sx == sx && c.sy == sy && c.sw == sw && c.sh == sh && c.w == w && c.h == h) return c.surface;
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(out) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(out);
    return nullptr;
  }
  cairo_t* cr = cairo_create(out);
  cairo_pattern_t* pat = cairo_pattern_create_for_surface(s);
  cairo_matrix_t m;
  cairo_matrix_init(&m, sw / w, 0, 0, sh / h, sx, sy);
  cairo_pattern_set_matrix(pat, &m);
  cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(pat, CAIRO_FILTER_GOOD);
  cairo_set_source(cr, pat);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_pattern_destroy(pat);
  cairo_destroy(cr);
  if (holder->scaled.size() >= kScaledCopies) {
    cairo_surface_destroy(holder->scaled.front().surface);
    holder->scaled.erase(holder->scaled.begin());
  }
  holder->scaled.push_back(SurfaceHolder::Scaled{sx, sy, sw, sh, w, h, out});
  return out;
}
}  // namespace

CGImageRef ImageFromPixels(uint8_t* pixels, int width, int height, int stride) {
  auto img = CGImageCreateByAdoptingPixels(pixels, static_cast<size_t>(width), static_cast<size_t>(height),
                                           static_cast<size_t>(stride),
                                           kCGBitmapByteOrder32Little | kCGImageAlphaPremultipliedFirst,
                                           [](void* d) { std::free(d); });
  if (!img) std::free(pixels);
  return img;
}

void DrawLayerTree(cairo_t* cr, const CALayer& layer, bool presented, double deviceScale) {
  Ctx c{presented, deviceScale, 0};
  DrawLayer(cr, layer, c);
}

}  // namespace uikit
