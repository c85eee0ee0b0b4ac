#include "Platform/Canvas/Header/Canvas.h"

#include <cairo.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <cstdlib>
#include <cstring>

#include "Platform/Canvas/BilinearScale.h"
#include "Platform/Canvas/DashLimits.h"
#include "Platform/Canvas/PixelOver.h"

namespace canvas {

namespace {

// Cairo's image surfaces stop at this size on either axis.
constexpr int kMaxDimension = 32767;

int BytesPerPixel(BitmapConfig c) {
  return c == BitmapConfig::kARGB32 ? 4 : c == BitmapConfig::kRGB565 ? 2 : 0;
}

cairo_format_t CairoFormat(BitmapConfig c) {
  return c == BitmapConfig::kRGB565 ? CAIRO_FORMAT_RGB16_565 : CAIRO_FORMAT_ARGB32;
}

cairo_operator_t CairoOperator(BlendMode m) {
  switch (m) {
    case BlendMode::kSrcOver:
      return CAIRO_OPERATOR_OVER;
    case BlendMode::kSrc:
      return CAIRO_OPERATOR_SOURCE;
    case BlendMode::kClear:
      return CAIRO_OPERATOR_CLEAR;
    case BlendMode::kMultiply:
      return CAIRO_OPERATOR_MULTIPLY;
    case BlendMode::kScreen:
      return CAIRO_OPERATOR_SCREEN;
    case BlendMode::kOverlay:
      return CAIRO_OPERATOR_OVERLAY;
    case BlendMode::kDarken:
      return CAIRO_OPERATOR_DARKEN;
    case BlendMode::kLighten:
      return CAIRO_OPERATOR_LIGHTEN;
    case BlendMode::kColorDodge:
      return CAIRO_OPERATOR_COLOR_DODGE;
    case BlendMode::kColorBurn:
      return CAIRO_OPERATOR_COLOR_BURN;
    case BlendMode::kHardLight:
      return CAIRO_OPERATOR_HARD_LIGHT;
    case BlendMode::kSoftLight:
      return CAIRO_OPERATOR_SOFT_LIGHT;
    case BlendMode::kDifference:
      return CAIRO_OPERATOR_DIFFERENCE;
    case BlendMode::kExclusion:
      return CAIRO_OPERATOR_EXCLUSION;
  }
  return CAIRO_OPERATOR_OVER;
}

void SetCairoMatrix(cairo_t* cr, const Matrix& m) {
  cairo_matrix_t cm;
  cairo_matrix_init(&cm, m.a, m.b, m.c, m.d, m.e, m.f);
  cairo_set_matrix(cr, &cm);
}

void AppendPath(cairo_t* cr, const Path& path) {
  cairo_new_path(cr);
  const std::vector<Point>& p = path.points();
  size_t i = 0;
  Point last;
  for (Verb v : path.verbs()) {
    switch (v) {
      case Verb::kMove:
        last = p[i++];
        cairo_move_to(cr, last.x, last.y);
        break;
      case Verb::kLine:
        last = p[i++];
        cairo_line_to(cr, last.x, last.y);
        break;
      case Verb::kQuad: {
        Point c = p[i], e = p[i + 1];
        i += 2;
        cairo_curve_to(cr, last.x + 2.0 / 3 * (c.x - last.x), last.y + 2.0 / 3 * (c.y - last.y),
                       e.x + 2.0 / 3 * (c.x - e.x), e.y + 2.0 / 3 * (c.y - e.y), e.x, e.y);
        last = e;
        break;
      }
      case Verb::kCubic:
        cairo_curve_to(cr, p[i].x, p[i].y, p[i + 1].x, p[i + 1].y, p[i + 2].x, p[i + 2].y);
        last = p[i + 2];
        i += 3;
        break;
      case Verb::kClose:
        cairo_close_path(cr);
        break;
      case Verb::kDone:
        break;
    }
  }
}

cairo_fill_rule_t CairoRule(FillType t) {
  return t == FillType::kEvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING;
}

// A Cairo surface over a bitmap's memory; null when Cairo cannot take it.
cairo_surface_t* WrapBitmap(const Bitmap& b) {
  if (!b.hasPixels() || b.config() == BitmapConfig::kNone) return nullptr;
  cairo_format_t f = CairoFormat(b.config());
  if (b.rowBytes() > static_cast<size_t>(INT32_MAX) ||
      static_cast<int>(b.rowBytes()) < cairo_format_stride_for_width(f, b.width()) ||
      b.rowBytes() % 4 != 0) {
    return nullptr;
  }
  cairo_surface_t* s =
      cairo_image_surface_create_for_data(static_cast<unsigned char*>(b.pixels()), f, b.width(),
                                          b.height(), static_cast<int>(b.rowBytes()));
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  return s;
}

struct SurfaceRef {
  explicit SurfaceRef(cairo_surface_t* s) : s(s) {}
  ~SurfaceRef() {
    if (s) cairo_surface_destroy(s);
  }
  SurfaceRef(const SurfaceRef&) = delete;
  SurfaceRef& operator=(const SurfaceRef&) = delete;
  cairo_surface_t* s;
};

Rect RoundOut(const Rect& r) {
  return Rect{std::floor(r.left), std::floor(r.top), std::ceil(r.right), std::ceil(r.bottom)};
}

Rect Intersect(const Rect& a, const Rect& b) {
  return Rect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
}

bool Invertible(const Matrix& m) {
  Matrix inv;
  return m.invert(&inv);
}

// Cairo's 24.8 fixed-point coordinates overflow near 2^23; device geometry
// past this range is clipped to the target plus kSafeMargin first.
constexpr float kSafeCoordinate = 1 << 20;
constexpr float kSafeMargin = 1024;

bool WithinSafeRange(const Rect& r) {
  return r.left > -kSafeCoordinate && r.top > -kSafeCoordinate && r.right < kSafeCoordinate &&
         r.bottom < kSafeCoordinate;
}

// Sutherland-Hodgman against one side of the rectangle.
template <class Inside, class Cross>
std::vector<Point> ClipSide(const std::vector<Point>& in, Inside inside, Cross cross) {
  std::vector<Point> out;
  for (size_t i = 0; i < in.size(); ++i) {
    const Point& cur = in[i];
    const Point& prev = in[(i + in.size() - 1) % in.size()];
    bool ci = inside(cur), pi = inside(prev);
    if (ci != pi) out.push_back(cross(prev, cur));
    if (ci) out.push_back(cur);
  }
  return out;
}

// Each contour clipped on its own keeps the winding of every point inside
// the rectangle, so both fill rules still hold there.
Path ClipToSafeArea(const Path& device, int width, int height) {
  const double l = -kSafeMargin, t = -kSafeMargin, r = width + kSafeMargin,
               b = height + kSafeMargin;
  auto atX = [](const Point& p, const Point& q, double x) {
    double k = (x - p.x) / (static_cast<double>(q.x) - p.x);
    return Point{static_cast<float>(x),
                 static_cast<float>(p.y + k * (static_cast<double>(q.y) - p.y))};
  };
  auto atY = [](const Point& p, const Point& q, double y) {
    double k = (y - p.y) / (static_cast<double>(q.y) - p.y);
    return Point{static_cast<float>(p.x + k * (static_cast<double>(q.x) - p.x)),
                 static_cast<float>(y)};
  };
  Path out;
  out.setFillType(device.fillType());
  std::vector<Point> poly;
  auto flush = [&] {
    if (poly.size() >= 3) {
      poly = ClipSide(
          poly, [&](const Point& p) { return p.x >= l; },
          [&](const Point& p, const Point& q) { return atX(p, q, l); });
      poly = ClipSide(
          poly, [&](const Point& p) { return p.x <= r; },
          [&](const Point& p, const Point& q) { return atX(p, q, r); });
      poly = ClipSide(
          poly, [&](const Point& p) { return p.y >= t; },
          [&](const Point& p, const Point& q) { return atY(p, q, t); });
      poly = ClipSide(
          poly, [&](const Point& p) { return p.y <= b; },
          [&](const Point& p, const Point& q) { return atY(p, q, b); });
      if (poly.size() >= 3) {
        out.moveTo(poly[0].x, poly[0].y);
        for (size_t i = 1; i < poly.size(); ++i) out.lineTo(poly[i].x, poly[i].y);
        out.close();
      }
    }
    poly.clear();
  };
  // Curves far off the target need no more precision than this.
  constexpr float kFarTolerance = 0.5f;
  Path flat = device.flattened(kFarTolerance);
  Path::Iter it(flat);
  Point pts[4];
  for (Verb v = it.next(pts); v != Verb::kDone; v = it.next(pts)) {
    if (v == Verb::kMove) {
      flush();
      poly.push_back(pts[0]);
    } else if (v == Verb::kLine) {
      poly.push_back(pts[1]);
    } else if (v == Verb::kClose) {
      if (!poly.empty()) poly.pop_back();  // the closing line's end is the start
      flush();
    }
  }
  flush();
  return out;
}

}  // namespace

// ---------------------------------------------------------------- Bitmap

bool Bitmap::installPixels(BitmapConfig config, int width, int height, size_t rowBytes,
                           void* pixels) {
  reset();
  int bpp = BytesPerPixel(config);
  if (bpp == 0 || width < 1 || height < 1 || pixels == nullptr ||
      rowBytes < static_cast<size_t>(width) * bpp) {
    return false;
  }
  config_ = config;
  width_ = width;
  height_ = height;
  rowBytes_ = rowBytes;
  pixels_ = pixels;
  return true;
}

bool Bitmap::allocN32(int width, int height) {
  reset();
  if (width < 1 || height < 1 || width > kMaxDimension || height > kMaxDimension) return false;
  size_t rowBytes = static_cast<size_t>(width) * 4;
  void* mem = std::malloc(rowBytes * static_cast<size_t>(height));
  if (mem == nullptr) return false;
  storage_ = std::shared_ptr<uint8_t>(static_cast<uint8_t*>(mem), [](uint8_t* p) { std::free(p); });
  config_ = BitmapConfig::kARGB32;
  width_ = width;
  height_ = height;
  rowBytes_ = rowBytes;
  pixels_ = mem;
  return true;
}

void Bitmap::eraseTransparent() {
  if (!pixels_) return;
  size_t n = static_cast<size_t>(width_) * BytesPerPixel(config_);
  for (int y = 0; y < height_; ++y)
    std::memset(static_cast<uint8_t*>(pixels_) + rowBytes_ * y, 0, n);
}

bool Bitmap::copyToN32(Bitmap* out) const {
  Bitmap copy;
  if (!pixels_ || !copy.allocN32(width_, height_)) return false;
  for (int y = 0; y < height_; ++y) {
    const uint8_t* src = static_cast<const uint8_t*>(pixels_) + rowBytes_ * y;
    uint32_t* dst = copy.row32(y);
    if (config_ == BitmapConfig::kARGB32) {
      std::memcpy(dst, src, static_cast<size_t>(width_) * 4);
    } else {
      for (int x = 0; x < width_; ++x) {
        uint16_t v;
        std::memcpy(&v, src + 2 * x, 2);
        uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
        dst[x] = 0xFF000000u | (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) |
                 ((b << 3) | (b >> 2));
      }
    }
  }
  *out = copy;
  return true;
}

StrokeStyle Paint::strokeStyle() const {
  StrokeStyle s;
  s.width = strokeWidth;
  s.cap = cap;
  s.join = join;
  s.miterLimit = miterLimit;
  if (dash) {
    s.dashes = dash->intervals;
    s.dashPhase = dash->phase;
  }
  return s;
}

// ---------------------------------------------------------------- Canvas

namespace {

struct ClipElement {
  Path path;  // device coordinates, with its fill type
  bool complement = false;
  bool antiAlias = false;
};

// A coverage mask of the clip for the operations Cairo's clip cannot express.
struct ClipMask {
  cairo_surface_t* a8 = nullptr;
  Rect bounds;  // device bounds of the non-zero coverage
  ~ClipMask() {
    if (a8) cairo_surface_destroy(a8);
  }
};

}  // namespace

struct Canvas::State {
  Matrix matrix;
  std::vector<ClipElement> elements;
  std::shared_ptr<ClipMask> mask;
  uint64_t clipId = 0;
};

struct Canvas::Impl {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  // Used when the target's row stride is not one Cairo accepts; copied back
  // on flush.
  std::vector<uint8_t> shadow;
  int shadowStride = 0;
  uint64_t nextClipId = 1;
  uint64_t appliedClipId = 0;

  ~Impl() {
    if (cr) cairo_destroy(cr);
    if (surface) cairo_surface_destroy(surface);
  }

  void applyClip(cairo_t* c, const State& s) {
    cairo_reset_clip(c);
    cairo_identity_matrix(c);
    for (const ClipElement& e : s.elements) {
      AppendPath(c, e.path);
      cairo_set_fill_rule(c, CairoRule(e.path.fillType()));
      cairo_set_antialias(c, e.antiAlias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
      cairo_clip(c);
    }
    cairo_new_path(c);
    cairo_set_antialias(c, CAIRO_ANTIALIAS_DEFAULT);
    cairo_set_fill_rule(c, CAIRO_FILL_RULE_WINDING);
  }

  // Runs draw either straight onto the target with the blend operator, or
  // into a group that is then composited with the operator, the alpha and
  // the clip mask. draw gets the alpha it must apply itself.
  template <class Draw>
  void compose(const State& s, BlendMode blend, double alpha, bool alphaNeedsGroup, Draw draw) {
    cairo_save(cr);
    if (!s.mask && (!alphaNeedsGroup || alpha >= 1)) {
      cairo_set_operator(cr, CairoOperator(blend));
      draw(cr, alpha);
    } else {
      cairo_identity_matrix(cr);
      cairo_push_group(cr);
      cairo_save(cr);
      cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
      draw(cr, alphaNeedsGroup ? 1.0 : alpha);
      cairo_restore(cr);
      cairo_pop_group_to_source(cr);
      double groupAlpha = alphaNeedsGroup ? alpha : 1.0;
      if (s.mask && groupAlpha < 1) {
        cairo_push_group(cr);
        cairo_paint_with_alpha(cr, groupAlpha);
        cairo_pop_group_to_source(cr);
      }
      cairo_set_operator(cr, CairoOperator(blend));
      if (s.mask) {
        cairo_mask_surface(cr, s.mask->a8, 0, 0);
      } else {
        cairo_paint_with_alpha(cr, groupAlpha);
      }
    }
    cairo_restore(cr);
  }
};

Canvas::Canvas(const Bitmap& target) : target_(target), impl_(std::make_unique<Impl>()) {
  stack_.emplace_back();
}

Canvas::~Canvas() { flush(); }

std::unique_ptr<Canvas> Canvas::Make(const Bitmap& target) {
  if (!target.hasPixels() || target.config() == BitmapConfig::kNone ||
      target.width() > kMaxDimension || target.height() > kMaxDimension) {
    return nullptr;
  }
  std::unique_ptr<Canvas> c(new Canvas(target));
  Impl& im = *c->impl_;
  im.surface = WrapBitmap(target);
  if (!im.surface) {
    cairo_format_t f = CairoFormat(target.config());
    im.shadowStride = cairo_format_stride_for_width(f, target.width());
    if (im.shadowStride <= 0) return nullptr;
    size_t rowCopy = static_cast<size_t>(target.width()) * BytesPerPixel(target.config());
    im.shadow.resize(static_cast<size_t>(im.shadowStride) * target.height());
    for (int y = 0; y < target.height(); ++y) {
      std::memcpy(im.shadow.data() + static_cast<size_t>(im.shadowStride) * y,
                  static_cast<uint8_t*>(target.pixels()) + target.rowBytes() * y, rowCopy);
    }
    im.surface = cairo_image_surface_create_for_data(im.shadow.data(), f, target.width(),
                                                     target.height(), im.shadowStride);
    if (cairo_surface_status(im.surface) != CAIRO_STATUS_SUCCESS) return nullptr;
  }
  c->stack_.back().clipId = im.nextClipId++;
  return c;
}

void Canvas::flush() {
  if (!impl_ || !impl_->surface) return;
  cairo_surface_flush(impl_->surface);
  if (!impl_->shadow.empty()) {
    size_t rowCopy = static_cast<size_t>(target_.width()) * BytesPerPixel(target_.config());
    for (int y = 0; y < target_.height(); ++y) {
      std::memcpy(static_cast<uint8_t*>(target_.pixels()) + target_.rowBytes() * y,
                  impl_->shadow.data() + static_cast<size_t>(impl_->shadowStride) * y, rowCopy);
    }
  }
}

bool Canvas::prepare() {
  Impl& im = *impl_;
  if (im.cr && cairo_status(im.cr) != CAIRO_STATUS_SUCCESS) {
    // Cairo's errors are sticky; start afresh and apply the clip again.
    cairo_destroy(im.cr);
    im.cr = nullptr;
  }
  if (!im.cr) {
    im.cr = cairo_create(im.surface);
    if (cairo_status(im.cr) != CAIRO_STATUS_SUCCESS) {
      cairo_destroy(im.cr);
      im.cr = nullptr;
      return false;
    }
    im.appliedClipId = 0;
  }
  const State& s = stack_.back();
  if (im.appliedClipId != s.clipId) {
    im.applyClip(im.cr, s);
    im.appliedClipId = s.clipId;
  }
  return true;
}

int Canvas::save() {
  int count = getSaveCount();
  State copy = stack_.back();
  stack_.push_back(std::move(copy));
  return count;
}

void Canvas::restore() {
  if (stack_.size() > 1) stack_.pop_back();
}

int Canvas::getSaveCount() const { return static_cast<int>(stack_.size()); }

const Matrix& Canvas::getTotalMatrix() const { return stack_.back().matrix; }

void Canvas::translate(float dx, float dy) {
  stack_.back().matrix = Matrix::Concat(Matrix::Translate(dx, dy), stack_.back().matrix);
}

void Canvas::concat(const Matrix& m) {
  stack_.back().matrix = Matrix::Concat(m, stack_.back().matrix);
}

void Canvas::setMatrix(const Matrix& m) { stack_.back().matrix = m; }

void Canvas::addClipElement(const Path& devicePath, bool complement, bool antiAlias, bool) {
  ClipElement e;
  e.path = devicePath;
  e.complement = complement;
  e.antiAlias = antiAlias;
  stack_.back().elements.push_back(std::move(e));
}

void Canvas::clipDevicePath(Path p, ClipOp op, bool antiAlias, bool isRect) {
  State& s = stack_.back();
  s.clipId = impl_->nextClipId++;
  if (!p.isFinite()) p.reset();
  if (!WithinSafeRange(p.bounds())) p = ClipToSafeArea(p, width(), height());
  Rect device =
      Rect::FromXYWH(-1, -1, static_cast<float>(width()) + 2, static_cast<float>(height()) + 2);
  switch (op) {
    case ClipOp::kReplace:
      s.elements.clear();
      s.mask.reset();
      addClipElement(p, false, antiAlias, isRect);
      return;
    case ClipOp::kIntersect:
      addClipElement(p, false, antiAlias, isRect);
      return;
    case ClipOp::kDifference:
      if (isRect || p.fillType() == FillType::kEvenOdd) {
        // The even-odd fill of a frame around the device plus the shape is
        // the shape's complement.
        Path q;
        q.addRect(device);
        q.addPath(p);
        q.setFillType(FillType::kEvenOdd);
        addClipElement(q, true, antiAlias, false);
        return;
      }
      break;
    case ClipOp::kUnion:
    case ClipOp::kXor:
    case ClipOp::kReverseDifference:
      break;
  }
  // The rest goes through an A8 coverage mask of the current clip.
  auto mask = std::make_shared<ClipMask>();
  mask->a8 = cairo_image_surface_create(CAIRO_FORMAT_A8, width(), height());
  if (cairo_surface_status(mask->a8) != CAIRO_STATUS_SUCCESS) return;
  cairo_t* m = cairo_create(mask->a8);
  cairo_save(m);
  impl_->applyClip(m, s);
  if (s.mask) {
    cairo_set_source_surface(m, s.mask->a8, 0, 0);
  } else {
    cairo_set_source_rgba(m, 0, 0, 0, 1);
  }
  cairo_paint(m);
  cairo_restore(m);
  cairo_operator_t cop = op == ClipOp::kUnion               ? CAIRO_OPERATOR_OVER
                         : op == ClipOp::kXor               ? CAIRO_OPERATOR_XOR
                         : op == ClipOp::kReverseDifference ? CAIRO_OPERATOR_OUT
                                                            : CAIRO_OPERATOR_DEST_OUT;
  cairo_set_operator(m, cop);
  cairo_set_source_rgba(m, 0, 0, 0, 1);
  AppendPath(m, p);
  cairo_set_fill_rule(m, CairoRule(p.fillType()));
  cairo_set_antialias(m, antiAlias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  cairo_fill(m);
  cairo_destroy(m);
  cairo_surface_flush(mask->a8);
  // Bounds of the coverage, for clip-bounds queries.
  const uint8_t* data = cairo_image_surface_get_data(mask->a8);
  int stride = cairo_image_surface_get_stride(mask->a8);
  int x0 = width(), y0 = height(), x1 = 0, y1 = 0;
  for (int y = 0; y < height(); ++y) {
    const uint8_t* row = data + static_cast<size_t>(stride) * y;
    for (int x = 0; x < width(); ++x) {
      if (row[x]) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x + 1);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y + 1);
      }
    }
  }
  mask->bounds = x1 > x0 ? Rect::FromLTRB(static_cast<float>(x0), static_cast<float>(y0),
                                          static_cast<float>(x1), static_cast<float>(y1))
                         : Rect{};
  s.elements.clear();
  s.mask = std::move(mask);
}

void Canvas::clipRect(const Rect& rect, ClipOp op, bool antiAlias) {
  const Matrix& m = getTotalMatrix();
  Path p;
  p.addRect(rect.sorted());
  p.transform(m);
  clipDevicePath(std::move(p), op, antiAlias, m.b == 0 && m.c == 0);
}

void Canvas::clipPath(const Path& path, ClipOp op, bool antiAlias) {
  Path p = path;
  p.transform(getTotalMatrix());
  clipDevicePath(std::move(p), op, antiAlias, false);
}

bool Canvas::getClipBounds(Rect* out) const {
  const State& s = stack_.back();
  Rect dev = Rect::FromXYWH(0, 0, static_cast<float>(width()), static_cast<float>(height()));
  for (const ClipElement& e : s.elements) {
    if (!e.complement) dev = Intersect(dev, RoundOut(e.path.bounds()));
  }
  if (s.mask) dev = Intersect(dev, s.mask->bounds);
  Matrix inv;
  if (dev.isEmpty() || !s.matrix.invert(&inv)) {
    *out = Rect{};
    return false;
  }
  dev = Rect::FromLTRB(dev.left - 1, dev.top - 1, dev.right + 1, dev.bottom + 1);
  *out = inv.mapRect(dev);
  return true;
}

void Canvas::drawPath(const Path& path, const Paint& paint) {
  if (path.isEmpty() || !path.isFinite()) return;
  const Matrix& m = getTotalMatrix();
  if (!Invertible(m)) return;
  if (WithinSafeRange(m.mapRect(path.bounds()))) {
    if (!strokeRectDirect(path, paint, m) && !fillRectDirect(path, paint, m)) {
      drawPathWith(path, paint, m, Matrix{});
    }
    return;
  }
  // Far-flung geometry: fill its device outline, clipped near the target.
  Path device;
  if (paint.style == Paint::Style::kStroke) {
    StrokeStyle style = paint.strokeStyle();
    if (paint.strokeWidth > 0) {
      if (!StrokeToOutline(path, style, &device)) return;
      device.transform(m);
    } else {
      Path p = path;
      p.transform(m);
      style.width = 1;
      if (!StrokeToOutline(p, style, &device)) return;
    }
  } else {
    device = path;
    device.transform(m);
  }
  Paint fill = paint;
  fill.style = Paint::Style::kFill;
  drawPathWith(ClipToSafeArea(device, width(), height()), fill, Matrix{}, m);
}

void Canvas::drawPathWith(const Path& path, const Paint& paint, const Matrix& m,
                          const Matrix& shaderToDraw) {
  if (!prepare()) return;
  const State& s = stack_.back();
  bool shaded = paint.shader && paint.shader->bitmap.hasPixels();
  Matrix patternMatrix;
  if (shaded && !Matrix::Concat(paint.shader->local, shaderToDraw).invert(&patternMatrix)) return;
  cairo_surface_t* patternSurface = shaded ? WrapBitmap(paint.shader->bitmap) : nullptr;
  if (shaded && !patternSurface) return;
  SurfaceRef patternRef(patternSurface);
  double alpha = shaded ? paint.alpha() / 255.0 : 1.0;
  impl_->compose(s, paint.blend, alpha, shaded, [&](cairo_t* cr, double) {
    SetCairoMatrix(cr, m);
    cairo_set_antialias(cr, paint.antiAlias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    AppendPath(cr, path);
    if (shaded) {
      cairo_pattern_t* pat = cairo_pattern_create_for_surface(patternSurface);
      cairo_matrix_t pm;
      cairo_matrix_init(&pm, patternMatrix.a, patternMatrix.b, patternMatrix.c, patternMatrix.d,
                        patternMatrix.e, patternMatrix.f);
      cairo_pattern_set_matrix(pat, &pm);
      cairo_pattern_set_extend(pat, CAIRO_EXTEND_REPEAT);
      cairo_pattern_set_filter(pat,
                               paint.filterBitmap ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
      cairo_set_source(cr, pat);
      cairo_pattern_destroy(pat);
    } else {
      uint32_t c = paint.color;
      cairo_set_source_rgba(cr, ((c >> 16) & 255) / 255.0, ((c >> 8) & 255) / 255.0,
                            (c & 255) / 255.0, (c >> 24) / 255.0);
    }
    if (paint.style == Paint::Style::kStroke) {
      if (paint.strokeWidth > 0) {
        cairo_set_line_width(cr, paint.strokeWidth);
      } else {
        // A hairline is one device pixel whatever the transform.
        cairo_identity_matrix(cr);
        cairo_set_line_width(cr, 1);
      }
      cairo_set_line_cap(cr, paint.cap == Cap::kRound    ? CAIRO_LINE_CAP_ROUND
                             : paint.cap == Cap::kSquare ? CAIRO_LINE_CAP_SQUARE
                                                         : CAIRO_LINE_CAP_BUTT);
      cairo_set_line_join(cr, paint.join == Join::kRound   ? CAIRO_LINE_JOIN_ROUND
                              : paint.join == Join::kBevel ? CAIRO_LINE_JOIN_BEVEL
                                                           : CAIRO_LINE_JOIN_MITER);
      cairo_set_miter_limit(cr, paint.miterLimit);
      if (paint.dash) {
        DashPattern d = NormaliseDashes(paint.dash->intervals, paint.dash->phase, path);
        if (d.usable)
          cairo_set_dash(cr, d.lengths.data(), static_cast<int>(d.lengths.size()), d.phase);
      }
      cairo_stroke(cr);
    } else {
      cairo_set_fill_rule(cr, CairoRule(path.fillType()));
      cairo_fill(cr);
    }
  });
}

void Canvas::drawRect(const Rect& rect, const Paint& paint) {
  Path p;
  p.addRect(rect);
  drawPath(p, paint);
}

namespace {

// Paints the surface (placed by the pattern matrix) inside the user-space
// rectangle with the paint's alpha and filter.
void PaintSurface(cairo_t* cr, cairo_surface_t* surface, const cairo_matrix_t& patternMatrix,
                  cairo_extend_t extend, const Rect& clip, const Paint* paint, double alpha) {
  cairo_rectangle(cr, clip.left, clip.top, clip.width(), clip.height());
  cairo_set_antialias(cr,
                      paint && paint->antiAlias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  cairo_pattern_t* pat = cairo_pattern_create_for_surface(surface);
  cairo_pattern_set_matrix(pat, &patternMatrix);
  cairo_pattern_set_extend(pat, extend);
  cairo_pattern_set_filter(
      pat, paint && paint->filterBitmap ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
  cairo_set_source(cr, pat);
  cairo_pattern_destroy(pat);
  if (alpha >= 1) {
    // Filling the rectangle paints the same pixels as clipping to it, faster.
    cairo_fill(cr);
    return;
  }
  cairo_clip(cr);
  cairo_paint_with_alpha(cr, alpha);
}

}  // namespace

void Canvas::drawBitmap(const Bitmap& bitmap, float x, float y, const Paint* paint) {
  Rect dst =
      Rect::FromXYWH(x, y, static_cast<float>(bitmap.width()), static_cast<float>(bitmap.height()));
  drawBitmapRect(bitmap, nullptr, dst, paint);
}

namespace {

// The rectangle a path of one axis-aligned four-corner contour encloses;
// false for any other shape.
bool AxisRect(const Path& p, Rect* out) {
  const std::vector<Verb>& v = p.verbs();
  const std::vector<Point>& pt = p.points();
  size_t n = v.size();
  if (n > 0 && v[n - 1] == Verb::kClose) --n;
  if (n != 4 && n != 5) return false;
  if (v[0] != Verb::kMove) return false;
  for (size_t i = 1; i < n; ++i) {
    if (v[i] != Verb::kLine) return false;
  }
  if (pt.size() < n) return false;
  if (n == 5 && (pt[4].x != pt[0].x || pt[4].y != pt[0].y)) return false;
  const bool horizontalFirst = pt[0].y == pt[1].y;
  for (int i = 0; i < 4; ++i) {
    const Point& a = pt[i];
    const Point& b = pt[(i + 1) % 4];
    if ((i % 2 == 0) == horizontalFirst ? a.y != b.y : a.x != b.x) return false;
  }
  *out = Rect::FromLTRB(std::min(pt[0].x, pt[2].x), std::min(pt[0].y, pt[2].y),
                        std::max(pt[0].x, pt[2].x), std::max(pt[0].y, pt[2].y));
  return true;
}

// One row of blitCoverage: d[i] = Over(colours[s[i]], d[i]) where s[i] is
// not 0.
inline void CoverageRow(const uint8_t* s, const uint32_t* colours, uint32_t* d, int n) {
  int i = 0;
#if defined(__SSE2__)
  // Four pixels at a time, in 16-bit lanes; the same rounding and
  // saturation as Over, so the pixels are identical.
  const __m128i zero = _mm_setzero_si128();
  const __m128i half = _mm_set1_epi16(0x80);
  const __m128i full = _mm_set1_epi32(255);
  for (; i + 4 <= n; i += 4) {
    uint32_t four;
    std::memcpy(&four, s + i, 4);
    if (four == 0) continue;
    const __m128i sp =
        _mm_set_epi32(static_cast<int>(colours[s[i + 3]]), static_cast<int>(colours[s[i + 2]]),
                      static_cast<int>(colours[s[i + 1]]), static_cast<int>(colours[s[i]]));
    const __m128i dp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    __m128i ia = _mm_sub_epi32(full, _mm_srli_epi32(sp, 24));
    ia = _mm_or_si128(ia, _mm_slli_epi32(ia, 16));
    auto blend = [&](__m128i dv, __m128i sv, __m128i iav) {
      __m128i t = _mm_add_epi16(_mm_mullo_epi16(dv, iav), half);
      t = _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
      return _mm_add_epi16(t, sv);
    };
    const __m128i lo =
        blend(_mm_unpacklo_epi8(dp, zero), _mm_unpacklo_epi8(sp, zero), _mm_unpacklo_epi32(ia, ia));
    const __m128i hi =
        blend(_mm_unpackhi_epi8(dp, zero), _mm_unpackhi_epi8(sp, zero), _mm_unpackhi_epi32(ia, ia));
    __m128i out = _mm_packus_epi16(lo, hi);
    // Pixels without coverage keep their value.
    const __m128i none = _mm_cmpeq_epi32(
        _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(four)), zero),
                           zero),
        zero);
    out = _mm_or_si128(_mm_and_si128(none, dp), _mm_andnot_si128(none, out));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), out);
  }
#endif
  for (; i < n; ++i) {
    if (s[i] == 0) continue;
    const uint32_t sp = colours[s[i]];
    if (sp >= 0xFF000000u) {
      d[i] = sp;
    } else if (sp != 0) {
      d[i] = Over(sp, d[i]);
    }
  }
}

// Cairo's blend of an opaque colour into a pixel by a coverage below 255:
// each side scaled by its share (rounding from 0x7F, as Cairo's own spans
// do), the sum saturated.
inline uint32_t CoverageLerp(uint32_t colour, uint32_t a, uint32_t d) {
  auto times = [](uint32_t rb, uint32_t f) {
    const uint32_t t = rb * f + 0x7F007Fu;
    return ((t + ((t >> 8) & 0xFF00FFu)) >> 8) & 0xFF00FFu;
  };
  auto add = [](uint32_t x, uint32_t y) {
    uint32_t t = x + y;
    t |= 0x1000100u - ((t >> 8) & 0xFF00FFu);
    return t & 0xFF00FFu;
  };
  return add(times(colour & 0xFF00FFu, a), times(d & 0xFF00FFu, 255 - a)) |
         add(times((colour >> 8) & 0xFF00FFu, a), times((d >> 8) & 0xFF00FFu, 255 - a)) << 8;
}

// Cairo's 24.8 fixed point of a device coordinate (nearest, ties to even),
// and the pixel edge an aliased box edge there falls on.
inline int64_t FixedOf(double v) { return std::llrint(v * 256); }
inline int64_t AliasedEdge(int64_t fixed) { return (fixed + 127) >> 8; }

// Narrows the pixel box [x0, x1) x [y0, y1) to a clip of axis-aligned
// rectangles, each aliased or on whole pixels; false for any other clip.
bool ClipToRects(const std::vector<ClipElement>& elements, int64_t* x0, int64_t* y0,
                 int64_t* x1, int64_t* y1) {
  for (const ClipElement& e : elements) {
    Rect c;
    if (e.complement || !AxisRect(e.path, &c)) return false;
    const double l = c.left, t = c.top, rr = c.right, b = c.bottom;
    if (e.antiAlias &&
        (l != std::floor(l) || t != std::floor(t) || rr != std::floor(rr) || b != std::floor(b))) {
      return false;
    }
    *x0 = std::max(*x0, AliasedEdge(FixedOf(l)));
    *y0 = std::max(*y0, AliasedEdge(FixedOf(t)));
    *x1 = std::min(*x1, AliasedEdge(FixedOf(rr)));
    *y1 = std::min(*y1, AliasedEdge(FixedOf(b)));
  }
  return true;
}

}  // namespace

bool Canvas::rectDirect(const Path& path, const Paint& paint, const Matrix& m, RectBox* box) {
  if (paint.shader || paint.blend != BlendMode::kSrcOver || paint.color < 0xFF000000u) {
    return false;
  }
  Rect r;
  if (!AxisRect(path, &r) || m.b != 0 || m.c != 0 || target_.config() != BitmapConfig::kARGB32 ||
      !impl_->surface) {
    return false;
  }
  const State& st = stack_.back();
  if (st.mask) return false;
  const double x0 = m.a * r.left + m.e, x1 = m.a * r.right + m.e;
  const double y0 = m.d * r.top + m.f, y1 = m.d * r.bottom + m.f;
  if (!(std::fabs(x0) < kMaxDimension && std::fabs(x1) < kMaxDimension &&
        std::fabs(y0) < kMaxDimension && std::fabs(y1) < kMaxDimension)) {
    return false;
  }
  // Device edges as Cairo maps and fixes them.
  box->fx0 = FixedOf(std::min(x0, x1));
  box->fx1 = FixedOf(std::max(x0, x1));
  box->fy0 = FixedOf(std::min(y0, y1));
  box->fy1 = FixedOf(std::max(y0, y1));
  // An aliased rectangle clip covers whole pixels.
  box->cx0 = 0;
  box->cy0 = 0;
  box->cx1 = width();
  box->cy1 = height();
  return ClipToRects(st.elements, &box->cx0, &box->cy0, &box->cx1, &box->cy1);
}

bool Canvas::strokeRectDirect(const Path& path, const Paint& paint, const Matrix& m) {
  if (paint.style != Paint::Style::kStroke || paint.strokeWidth != 0 || paint.antiAlias ||
      paint.dash || paint.join != Join::kMiter || !(paint.miterLimit >= 1.5f)) {
    return false;
  }
  // One closed contour: an open one would have caps.
  const std::vector<Verb>& verbs = path.verbs();
  RectBox b;
  if (verbs.empty() || verbs.back() != Verb::kClose || !rectDirect(path, paint, m, &b)) {
    return false;
  }
  // Cairo strokes a rectangle without extent its own way.
  if (b.fx0 == b.fx1 || b.fy0 == b.fy1) return false;
  // The hairline is half a pixel either side of each edge; the clip cuts
  // the outer box, the hole stays where it is.
  const int64_t ox0 = std::max(AliasedEdge(b.fx0 - 128), b.cx0);
  const int64_t ox1 = std::min(AliasedEdge(b.fx1 + 128), b.cx1);
  const int64_t oy0 = std::max(AliasedEdge(b.fy0 - 128), b.cy0);
  const int64_t oy1 = std::min(AliasedEdge(b.fy1 + 128), b.cy1);
  const int64_t ix0 = AliasedEdge(b.fx0 + 128), ix1 = AliasedEdge(b.fx1 - 128);
  const int64_t iy0 = AliasedEdge(b.fy0 + 128), iy1 = AliasedEdge(b.fy1 - 128);
  if (ox0 >= ox1 || oy0 >= oy1) return true;
  cairo_surface_flush(impl_->surface);
  uint8_t* base = cairo_image_surface_get_data(impl_->surface);
  const int stride = cairo_image_surface_get_stride(impl_->surface);
  if (base == nullptr) return false;
  const bool hole = ix0 < ix1 && iy0 < iy1;
  for (int64_t y = oy0; y < oy1; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(base + static_cast<size_t>(stride) * y);
    if (hole && y >= iy0 && y < iy1) {
      for (int64_t x = ox0; x < std::min(ox1, ix0); ++x) row[x] = paint.color;
      for (int64_t x = std::max(ox0, ix1); x < ox1; ++x) row[x] = paint.color;
    } else {
      std::fill(row + ox0, row + ox1, paint.color);
    }
  }
  cairo_surface_mark_dirty_rectangle(impl_->surface, static_cast<int>(ox0), static_cast<int>(oy0),
                                     static_cast<int>(ox1 - ox0), static_cast<int>(oy1 - oy0));
  return true;
}

bool Canvas::fillRectDirect(const Path& path, const Paint& paint, const Matrix& m) {
  RectBox b;
  if (paint.style != Paint::Style::kFill || !paint.antiAlias || !rectDirect(path, paint, m, &b)) {
    return false;
  }
  // Each pixel's coverage is the product of its shares of the box along x
  // and y, in 256ths, at most 255; the colour is blended in by it.
  const int64_t px0 = std::max(b.fx0 >> 8, b.cx0), px1 = std::min((b.fx1 + 255) >> 8, b.cx1);
  const int64_t py0 = std::max(b.fy0 >> 8, b.cy0), py1 = std::min((b.fy1 + 255) >> 8, b.cy1);
  if (px0 >= px1 || py0 >= py1) return true;
  cairo_surface_flush(impl_->surface);
  uint8_t* base = cairo_image_surface_get_data(impl_->surface);
  const int stride = cairo_image_surface_get_stride(impl_->surface);
  if (base == nullptr) return false;
  auto share = [](int64_t lo, int64_t hi, int64_t pixel) {
    return std::max<int64_t>(0, std::min(hi, (pixel + 1) * 256) - std::max(lo, pixel * 256));
  };
  const uint32_t colour = paint.color;
  auto blend = [colour](uint32_t* row, int64_t from, int64_t to, uint32_t a) {
    if (from >= to || a == 0) return;
    if (a == 255) {
      std::fill(row + from, row + to, colour);
      return;
    }
    for (int64_t x = from; x < to; ++x) row[x] = CoverageLerp(colour, a, row[x]);
  };
  // Only the first and last columns are partly covered; those between take
  // the row's share alone.
  const int64_t first = b.fx0 >> 8, last = (b.fx1 - 1) >> 8;
  for (int64_t y = py0; y < py1; ++y) {
    const int64_t ys = share(b.fy0, b.fy1, y);
    auto* row = reinterpret_cast<uint32_t*>(base + static_cast<size_t>(stride) * y);
    auto edge = [&](int64_t x) {
      if (x < px0 || x >= px1) return;
      const int64_t a = std::min<int64_t>(255, share(b.fx0, b.fx1, x) * ys >> 8);
      blend(row, x, x + 1, static_cast<uint32_t>(a));
    };
    edge(first);
    if (last != first) edge(last);
    blend(row, std::max(px0, first + 1), std::min(px1, last),
          static_cast<uint32_t>(std::min<int64_t>(255, ys)));
  }
  cairo_surface_mark_dirty_rectangle(impl_->surface, static_cast<int>(px0), static_cast<int>(py0),
                                     static_cast<int>(px1 - px0), static_cast<int>(py1 - py0));
  return true;
}

bool Canvas::directArea(int x, int y, int w, int h, DirectArea* area) {
  if (target_.config() != BitmapConfig::kARGB32 || !impl_->surface) return false;
  const State& st = stack_.back();
  if (st.mask) return false;
  const int x1 = x + w, y1 = y + h;
  // Only where no clip edge crosses the area, so every pixel is wholly
  // inside or wholly outside the clip; other cases are Cairo's.
  for (const ClipElement& e : st.elements) {
    Rect r;
    if (e.complement || !AxisRect(e.path, &r)) return false;
    if (!(r.left <= x && r.top <= y && r.right >= x1 && r.bottom >= y1)) return false;
  }
  area->x0 = std::max(x, 0);
  area->y0 = std::max(y, 0);
  area->x1 = std::min(x1, width());
  area->y1 = std::min(y1, height());
  area->base = nullptr;
  if (area->x0 >= area->x1 || area->y0 >= area->y1) return true;
  cairo_surface_flush(impl_->surface);
  area->base = cairo_image_surface_get_data(impl_->surface);
  area->stride = cairo_image_surface_get_stride(impl_->surface);
  return area->base != nullptr;
}

void Canvas::directAreaDone(const DirectArea& area) {
  if (area.base) {
    cairo_surface_mark_dirty_rectangle(impl_->surface, area.x0, area.y0, area.x1 - area.x0,
                                       area.y1 - area.y0);
  }
}

bool Canvas::beginOutsideDraw(const Rect& dst, OutsideDraw* out) {
  const Matrix& m = getTotalMatrix();
  if (m.a != 1 || m.b != 0 || m.c != 0 || m.d != 1) return false;
  const double left = static_cast<double>(dst.left) + m.e, top = static_cast<double>(dst.top) + m.f;
  const double right = static_cast<double>(dst.right) + m.e,
               bottom = static_cast<double>(dst.bottom) + m.f;
  for (double v : {left, top, right, bottom})
    if (!(std::fabs(v) < kMaxDimension) || v != std::floor(v)) return false;
  if (!(right > left && bottom > top)) return false;
  const int x = static_cast<int>(left), y = static_cast<int>(top);
  DirectArea a;
  if (!directArea(x, y, static_cast<int>(right) - x, static_cast<int>(bottom) - y, &a)) return false;
  if (!a.base) return false;
  out->pixels = a.base;
  out->width = width();
  out->height = height();
  out->stride = a.stride;
  out->x0 = x;
  out->y0 = y;
  out->x1 = static_cast<int>(right);
  out->y1 = static_cast<int>(bottom);
  out->visibleX0 = a.x0;
  out->visibleY0 = a.y0;
  out->visibleX1 = a.x1;
  out->visibleY1 = a.y1;
  return true;
}

void Canvas::endOutsideDraw(const OutsideDraw& draw) {
  DirectArea a;
  a.base = draw.pixels;
  a.stride = draw.stride;
  a.x0 = draw.visibleX0;
  a.y0 = draw.visibleY0;
  a.x1 = draw.visibleX1;
  a.y1 = draw.visibleY1;
  directAreaDone(a);
}

bool Canvas::blitOver(const Bitmap& bitmap, int x, int y) {
  DirectArea a;
  if (bitmap.config() != BitmapConfig::kARGB32 ||
      !directArea(x, y, bitmap.width(), bitmap.height(), &a)) {
    return false;
  }
  for (int row = a.y0; a.base && row < a.y1; ++row) {
    const uint32_t* s = bitmap.row32(row - y) + (a.x0 - x);
    auto* d = reinterpret_cast<uint32_t*>(a.base + static_cast<size_t>(a.stride) * row) + a.x0;
    for (int i = 0, n = a.x1 - a.x0; i < n; ++i) {
      const uint32_t sp = s[i];
      if (sp >= 0xFF000000u) {
        d[i] = sp;
      } else if (sp != 0) {
        d[i] = Over(sp, d[i]);
      }
    }
  }
  directAreaDone(a);
  return true;
}

bool Canvas::blitCoverage(const uint8_t* coverage, int w, int h, size_t pitch,
                          const uint32_t* colours, float x, float y) {
  if (!coverage || !colours || w < 1 || h < 1 || pitch < static_cast<size_t>(w)) return false;
  const Matrix& m = getTotalMatrix();
  if (!(m.b == 0 && m.c == 0 && m.a == m.d && (m.a == 1 || m.a == 2))) return false;
  // Doubled, the nearest sample of device pixel p (at its centre, p + 1/2)
  // is mask pixel (p - origin) / 2 exactly: each coverage value covers two
  // by two device pixels, as the bitmap scaled by Cairo would.
  const int k = static_cast<int>(m.a);
  const double left = static_cast<double>(x) * k + m.e, top = static_cast<double>(y) * k + m.f;
  if (!(std::fabs(left) < kMaxDimension && std::fabs(top) < kMaxDimension) ||
      left != std::floor(left) || top != std::floor(top) || w > kMaxDimension || h > kMaxDimension) {
    return false;
  }
  const int ix = static_cast<int>(left), iy = static_cast<int>(top);
  DirectArea a;
  if (!directArea(ix, iy, w * k, h * k, &a)) return false;
  if (k == 1) {
    for (int row = a.y0; a.base && row < a.y1; ++row) {
      const uint8_t* s = coverage + pitch * static_cast<size_t>(row - iy) + (a.x0 - ix);
      auto* d = reinterpret_cast<uint32_t*>(a.base + static_cast<size_t>(a.stride) * row) + a.x0;
      CoverageRow(s, colours, d, a.x1 - a.x0);
    }
  } else if (a.base) {
    std::vector<uint8_t> wide(static_cast<size_t>(a.x1 - a.x0));
    int widened = -1;  // the mask row in `wide`
    for (int row = a.y0; row < a.y1; ++row) {
      const int from = (row - iy) / 2;
      if (from != widened) {
        const uint8_t* s = coverage + pitch * static_cast<size_t>(from);
        for (int c = a.x0; c < a.x1; ++c) wide[static_cast<size_t>(c - a.x0)] = s[(c - ix) / 2];
        widened = from;
      }
      auto* d = reinterpret_cast<uint32_t*>(a.base + static_cast<size_t>(a.stride) * row) + a.x0;
      CoverageRow(wide.data(), colours, d, a.x1 - a.x0);
    }
  }
  directAreaDone(a);
  return true;
}

namespace {

std::atomic<bool> gDirectScaling{true};
std::atomic<uint64_t> gDirectScaled{0};

// Cairo's 16.16 conversion: to nearest, ties to even, wrapping to 32 bits.
int32_t Fixed1616(double d) {
  const double t = d + 103079215104.0;  // 1.5 * 2^36 puts the units in the low word
  uint64_t bits;
  std::memcpy(&bits, &t, sizeof bits);
  return static_cast<int32_t>(static_cast<uint32_t>(bits));
}

// Cairo's limit on the terms of a matrix it hands to pixman.
constexpr double kPixmanMaxInt = 32767;

// The axis-aligned 16.16 transform (and integer source offset) Cairo gives
// pixman for a bilinear pattern whose device-to-pattern matrix is
// (xx, 0, 0, yy, x0, y0), drawn over extents centred on (xc, yc). Cairo
// splits the translation into an offset and a remainder, then nudges the
// fixed-point translation until the centre maps where the doubles put it;
// each step is taken here in the same order, so the samples land on the
// same fixed-point positions. False where Cairo would refuse the matrix or
// treat it otherwise.
struct PixmanAxes {
  int64_t xx = 1 << 16, x0 = 0, yy = 1 << 16, y0 = 0;
  int64_t ox = 0, oy = 0;
};

bool PixmanTransformOf(double xx, double x0, double yy, double y0, double xc, double yc,
                       PixmanAxes* out) {
  // Cairo takes a matrix whose determinant is near 1 as unscaled: with a
  // whole translation it drops the filter, else it keeps pixman's rounded
  // translation as it is. Those are left to Cairo.
  const double det = xx * yy;
  if (std::fabs(det * det - 1.0) < 1.0 / 256) return false;
  PixmanAxes t;
  if (x0 != 0 || y0 != 0) {
    // Of the translation and the fixed points of the matrix plus or minus
    // the identity, the one nearest the origin; its whole part becomes the
    // offset.
    double tx = x0, ty = y0;
    double norm = std::max(std::fabs(tx), std::fabs(ty));
    for (int i = -1; i < 2; i += 2) {
      for (int j = -1; j < 2; j += 2) {
        double den = (xx + i) * (yy + j);
        if (std::fabs(den) < std::numeric_limits<double>::epsilon()) continue;
        double x = -(x0 * (yy + j));
        double y = -(y0 * (xx + i));
        den = 1 / den;
        x *= den;
        y *= den;
        const double n = std::max(std::fabs(x), std::fabs(y));
        if (norm > n) {
          norm = n;
          tx = x;
          ty = y;
        }
      }
    }
    tx = std::floor(tx);
    ty = std::floor(ty);
    if (!(std::fabs(tx) < 1e9 && std::fabs(ty) < 1e9)) return false;
    t.ox = static_cast<int64_t>(-tx);
    t.oy = static_cast<int64_t>(-ty);
    x0 = tx * xx + x0;
    y0 = ty * yy + y0;
  }
  t.xx = Fixed1616(xx);
  t.x0 = Fixed1616(x0);
  t.yy = Fixed1616(yy);
  t.y0 = Fixed1616(y0);
  if (std::fabs(xx) > kPixmanMaxInt || std::fabs(x0) > kPixmanMaxInt ||
      std::fabs(yy) > kPixmanMaxInt || std::fabs(y0) > kPixmanMaxInt) {
    return false;
  }
  double ixx = xx, ix0 = -x0, iyy = yy, iy0 = -y0;
  if (xx != 1) {
    ixx = 1. / xx;
    ix0 *= ixx;
  }
  if (yy != 1) {
    iyy = 1. / yy;
    iy0 *= iyy;
  }
  auto apply = [](int64_t scale, int64_t offset, int64_t v) {
    return (scale * v + offset * 65536 + 0x8000) >> 16;
  };
  auto fits = [](int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; };
  for (int pass = 0; pass < 5; ++pass) {
    const int64_t px = apply(t.xx, t.x0, Fixed1616(xc));
    const int64_t py = apply(t.yy, t.y0, Fixed1616(yc));
    if (!fits(px) || !fits(py)) break;
    double x = static_cast<double>(px) / 65536, y = static_cast<double>(py) / 65536;
    x = ixx * x + ix0;
    y = iyy * y + iy0;
    x -= xc;
    y -= yc;
    x = xx * x;
    y = yy * y;
    const int32_t dx = Fixed1616(x), dy = Fixed1616(y);
    t.x0 = static_cast<int32_t>(static_cast<uint32_t>(t.x0) - static_cast<uint32_t>(dx));
    t.y0 = static_cast<int32_t>(static_cast<uint32_t>(t.y0) - static_cast<uint32_t>(dy));
    if (dx == 0 && dy == 0) break;
  }
  *out = t;
  return true;
}

// The source pixels Cairo expects a draw over extents [p0, p1) to read,
// along one axis of the device-to-pattern matrix (scale, offset): the
// mapped centres of the end pixels, widened by a little under half a pixel.
struct SampleSpan {
  double first = 0, end = 0;
};

SampleSpan SampledSpan(double scale, double offset, int64_t p0, int64_t p1) {
  double a = static_cast<double>(p0) + 0.5;
  double b = a + static_cast<double>(p1 - p0 - 1);
  if (scale != 1.) {
    const double qa = a * scale, qb = b * scale;
    a = std::min(qa, qb);
    b = std::max(qa, qb);
  }
  if (offset != 0.) {
    a += offset;
    b += offset;
  }
  constexpr double kPad = 0.495;
  return SampleSpan{std::floor(a - kPad), std::floor(b + kPad) + 1.0};
}

// Where pixman's bilinear filter reads device column (or row) p from: the
// pixel centre mapped by the fixed-point transform, less half a pixel.
int64_t SampleStart(int64_t scale, int64_t offset, int64_t p) {
  return ((scale * (p * 65536 + 0x8000) + offset * 65536 + 0x8000) >> 16) - 0x8000;
}

}  // namespace

void SetDirectScaling(bool on) { gDirectScaling = on; }
uint64_t DirectScaledDraws() { return gDirectScaled; }

bool Canvas::scaleBitmapDirect(const Bitmap& bitmap, const Rect& dst, const Paint* paint,
                               double sx, double sy, double tx, double ty) {
  if (!gDirectScaling || !paint || !paint->filterBitmap || paint->alpha() != 255 ||
      paint->blend != BlendMode::kSrcOver) {
    return false;
  }
  if (bitmap.config() != BitmapConfig::kARGB32 || !bitmap.hasPixels() ||
      bitmap.rowBytes() % 4 != 0 || bitmap.rowBytes() < static_cast<size_t>(bitmap.width()) * 4 ||
      bitmap.width() > kMaxDimension || bitmap.height() > kMaxDimension) {
    return false;
  }
  // Unscaled bitmaps are not padded at their edges.
  if (!(sx > 0 && sy > 0) || (sx == 1 && sy == 1)) return false;
  const Matrix& m = getTotalMatrix();
  if (m.b != 0 || m.c != 0 || !(m.a > 0) || !(m.d > 0) || !m.isFinite()) return false;
  if (target_.config() != BitmapConfig::kARGB32 || !impl_->surface) return false;
  const State& st = stack_.back();
  if (st.mask) return false;
  // The rectangle's device box as Cairo's path builds it: the corner
  // mapped, the sides mapped as distances, each in 24.8 fixed point. Only
  // boxes on whole pixels, where the edges cover nothing in part.
  const Rect r = dst.sorted();
  const double ux = r.left, uy = r.top, uw = r.width(), uh = r.height();
  const double x0 = m.a * ux + m.e, y0 = m.d * uy + m.f;
  const double w = m.a * uw, h = m.d * uh;
  if (!(std::fabs(x0) < kMaxDimension && std::fabs(y0) < kMaxDimension && w < kMaxDimension &&
        h < kMaxDimension)) {
    return false;
  }
  const int64_t fx0 = FixedOf(x0), fy0 = FixedOf(y0);
  const int64_t fx1 = fx0 + FixedOf(w), fy1 = fy0 + FixedOf(h);
  if ((fx0 | fy0 | fx1 | fy1) & 255) return false;
  int64_t bx0 = std::max<int64_t>(fx0 >> 8, 0), by0 = std::max<int64_t>(fy0 >> 8, 0);
  int64_t bx1 = std::min<int64_t>(fx1 >> 8, width()), by1 = std::min<int64_t>(fy1 >> 8, height());
  if (!ClipToRects(st.elements, &bx0, &by0, &bx1, &by1)) return false;
  if (bx0 >= bx1 || by0 >= by1) return true;
  // The pattern's device-to-bitmap matrix as Cairo composes it: the
  // inverse of the current matrix, then the pattern's own.
  double mxx = sx, mx0 = tx, myy = sy, my0 = ty;
  if (!m.isIdentity()) {
    double ixx = m.a, ix0 = -m.e, iyy = m.d, iy0 = -m.f;
    if (m.a != 1) {
      ixx = 1. / m.a;
      ix0 *= ixx;
    }
    if (m.d != 1) {
      iyy = 1. / m.d;
      iy0 *= iyy;
    }
    mxx = ixx * sx;
    mx0 = ix0 * sx + tx;
    myy = iyy * sy;
    my0 = iy0 * sy + ty;
  }
  PixmanAxes t;
  const double xc = static_cast<double>(bx0) + static_cast<double>(bx1 - bx0) / 2.;
  const double yc = static_cast<double>(by0) + static_cast<double>(by1 - by0) / 2.;
  if (!PixmanTransformOf(mxx, mx0, myy, my0, xc, yc, &t) || t.xx <= 0 || t.yy <= 0) return false;
  const int64_t vx0 = SampleStart(t.xx, t.x0, bx0 + t.ox);
  const int64_t vy0 = SampleStart(t.yy, t.y0, by0 + t.oy);
  const int64_t vx1 = SampleStart(t.xx, t.x0, bx1 - 1 + t.ox);
  const int64_t vy1 = SampleStart(t.yy, t.y0, by1 - 1 + t.oy);
  constexpr int64_t kLimit = int64_t{1} << 30;
  if (std::max({std::llabs(vx0), std::llabs(vx1), std::llabs(vy0), std::llabs(vy1)}) >= kLimit) {
    return false;
  }
  // Cairo paints a single sampled pixel as a solid colour, and drops the
  // padding when the samples it expects lie inside the bitmap, so taps
  // just past an edge then read transparent. Both are left to Cairo.
  const SampleSpan sampleX = SampledSpan(mxx, mx0, bx0, bx1);
  const SampleSpan sampleY = SampledSpan(myy, my0, by0, by1);
  if (sampleX.end - sampleX.first == 1 && sampleY.end - sampleY.first == 1) return false;
  const bool inside = sampleX.first >= 0 && sampleY.first >= 0 &&
                      sampleX.end <= bitmap.width() && sampleY.end <= bitmap.height();
  auto pastEdge = [](int64_t first, int64_t last, int size) {
    const int64_t lastTap = last >> 16;
    const bool lastWeighed = ((last >> 9) & 127) != 0;
    return (first >> 16) < 0 || lastTap >= size || (lastTap == size - 1 && lastWeighed);
  };
  if (inside &&
      (pastEdge(vx0, vx1, bitmap.width()) || pastEdge(vy0, vy1, bitmap.height()))) {
    return false;
  }
  cairo_surface_flush(impl_->surface);
  uint8_t* base = cairo_image_surface_get_data(impl_->surface);
  const int stride = cairo_image_surface_get_stride(impl_->surface);
  if (base == nullptr || stride % 4 != 0) return false;
  ScaledSource source;
  source.pixels = static_cast<const uint32_t*>(bitmap.pixels());
  source.stride = bitmap.rowBytes() / 4;
  source.width = bitmap.width();
  source.height = bitmap.height();
  auto* out = reinterpret_cast<uint32_t*>(base + static_cast<size_t>(stride) * by0) + bx0;
  ScaleBilinearOver(source, SampleAxis{vx0, t.xx}, SampleAxis{vy0, t.yy}, out,
                    static_cast<size_t>(stride) / 4, static_cast<int>(bx1 - bx0),
                    static_cast<int>(by1 - by0));
  cairo_surface_mark_dirty_rectangle(impl_->surface, static_cast<int>(bx0), static_cast<int>(by0),
                                     static_cast<int>(bx1 - bx0), static_cast<int>(by1 - by0));
  ++gDirectScaled;
  return true;
}

void Canvas::drawBitmapRect(const Bitmap& bitmap, const Rect* src, const Rect& dst,
                            const Paint* paint) {
  Rect s = src ? *src
               : Rect::FromXYWH(0, 0, static_cast<float>(bitmap.width()),
                                static_cast<float>(bitmap.height()));
  if (s.width() == 0 || s.height() == 0 || dst.width() == 0 || dst.height() == 0) return;
  const Matrix& m = getTotalMatrix();
  // An unscaled bitmap on whole pixels, drawn over with full alpha, is
  // blended straight into the pixels: the common case of glyphs.
  if (!src && (!paint || (paint->alpha() == 255 && paint->blend == BlendMode::kSrcOver)) &&
      m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1 && dst.width() == bitmap.width() &&
      dst.height() == bitmap.height()) {
    const double left = static_cast<double>(dst.left) + m.e;
    const double top = static_cast<double>(dst.top) + m.f;
    if (std::fabs(left) < kMaxDimension && std::fabs(top) < kMaxDimension &&
        left == std::floor(left) && top == std::floor(top) &&
        blitOver(bitmap, static_cast<int>(left), static_cast<int>(top))) {
      return;
    }
  }
  if (!Invertible(m)) return;
  // Filtering samples only the pixels the source rectangle covers: a
  // part of the bitmap is drawn from a sub-surface of those pixels, whose own
  // edges are padded, so its neighbours never bleed in.
  const Rect whole =
      Rect::FromXYWH(0, 0, static_cast<float>(bitmap.width()), static_cast<float>(bitmap.height()));
  const Rect part = Intersect(RoundOut(s.sorted()), whole);
  const bool sub = !part.isEmpty() && (part.left > 0 || part.top > 0 ||
                                       part.right < whole.right || part.bottom < whole.bottom);
  const double ox = sub ? part.left : 0, oy = sub ? part.top : 0;
  double sx = s.width() / static_cast<double>(dst.width());
  double sy = s.height() / static_cast<double>(dst.height());
  const double tx = s.left - ox - dst.left * sx, ty = s.top - oy - dst.top * sy;
  // The whole bitmap scaled onto whole pixels: pictures and animation
  // frames. Its pixels are computed here as Cairo would.
  if (!sub && !part.isEmpty() && scaleBitmapDirect(bitmap, dst, paint, sx, sy, tx, ty)) return;
  if (!prepare()) return;
  SurfaceRef surface(WrapBitmap(bitmap));
  if (!surface.s) return;
  if (sub) {
    cairo_surface_t* subSurface = cairo_surface_create_for_rectangle(
        surface.s, part.left, part.top, part.width(), part.height());
    if (cairo_surface_status(subSurface) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(subSurface);
      return;
    }
    cairo_surface_destroy(surface.s);
    surface.s = subSurface;
  }
  cairo_matrix_t pm;
  cairo_matrix_init(&pm, sx, 0, 0, sy, tx, ty);
  bool exact = sx == 1 && sy == 1;
  double alpha = paint ? paint->alpha() / 255.0 : 1.0;
  BlendMode blend = paint ? paint->blend : BlendMode::kSrcOver;
  impl_->compose(stack_.back(), blend, alpha, false, [&](cairo_t* cr, double a) {
    SetCairoMatrix(cr, m);
    PaintSurface(cr, surface.s, pm, exact ? CAIRO_EXTEND_NONE : CAIRO_EXTEND_PAD, dst.sorted(),
                 paint, a);
  });
}

void Canvas::drawBitmapMatrix(const Bitmap& bitmap, const Matrix& bm, const Paint* paint) {
  Matrix m = Matrix::Concat(bm, getTotalMatrix());
  if (!bitmap.hasPixels() || !Invertible(m) || !prepare()) return;
  SurfaceRef surface(WrapBitmap(bitmap));
  if (!surface.s) return;
  cairo_matrix_t pm;
  cairo_matrix_init_identity(&pm);
  Rect whole =
      Rect::FromXYWH(0, 0, static_cast<float>(bitmap.width()), static_cast<float>(bitmap.height()));
  double alpha = paint ? paint->alpha() / 255.0 : 1.0;
  BlendMode blend = paint ? paint->blend : BlendMode::kSrcOver;
  impl_->compose(stack_.back(), blend, alpha, false, [&](cairo_t* cr, double a) {
    SetCairoMatrix(cr, m);
    PaintSurface(cr, surface.s, pm, CAIRO_EXTEND_NONE, whole, paint, a);
  });
}

}  // namespace canvas
