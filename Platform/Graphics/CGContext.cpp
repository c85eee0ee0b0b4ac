#include "Platform/Graphics/Header/CGContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/Graphics/ContextImpl.h"
#include "Platform/Graphics/Header/Blur.h"
#include "Platform/Graphics/Header/UIColor.h"

namespace graphics {
namespace {

bool Finite(const CGAffineTransform& m) {
  return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
         std::isfinite(m.tx) && std::isfinite(m.ty);
}

// Shadows: the blur value is roughly twice the Gaussian's deviation.
constexpr double kShadowSigmaPerBlur = 0.5;
// Beyond this a coordinate is out of Cairo's fixed-point range.
constexpr double kMaxCoordinate = 4.0e6;

}  // namespace

cairo_operator_t CairoOperator(CGBlendMode mode) {
  switch (mode) {
    case kCGBlendModeMultiply: return CAIRO_OPERATOR_MULTIPLY;
    case kCGBlendModeScreen: return CAIRO_OPERATOR_SCREEN;
    case kCGBlendModeOverlay: return CAIRO_OPERATOR_OVERLAY;
    case kCGBlendModeDarken: return CAIRO_OPERATOR_DARKEN;
    case kCGBlendModeLighten: return CAIRO_OPERATOR_LIGHTEN;
    case kCGBlendModeColorDodge: return CAIRO_OPERATOR_COLOR_DODGE;
    case kCGBlendModeColorBurn: return CAIRO_OPERATOR_COLOR_BURN;
    case kCGBlendModeSoftLight: return CAIRO_OPERATOR_SOFT_LIGHT;
    case kCGBlendModeHardLight: return CAIRO_OPERATOR_HARD_LIGHT;
    case kCGBlendModeDifference: return CAIRO_OPERATOR_DIFFERENCE;
    case kCGBlendModeExclusion: return CAIRO_OPERATOR_EXCLUSION;
    case kCGBlendModeHue: return CAIRO_OPERATOR_HSL_HUE;
    case kCGBlendModeSaturation: return CAIRO_OPERATOR_HSL_SATURATION;
    case kCGBlendModeColor: return CAIRO_OPERATOR_HSL_COLOR;
    case kCGBlendModeLuminosity: return CAIRO_OPERATOR_HSL_LUMINOSITY;
    case kCGBlendModeClear: return CAIRO_OPERATOR_CLEAR;
    case kCGBlendModeCopy: return CAIRO_OPERATOR_SOURCE;
    case kCGBlendModeSourceIn: return CAIRO_OPERATOR_IN;
    case kCGBlendModeSourceOut: return CAIRO_OPERATOR_OUT;
    case kCGBlendModeSourceAtop: return CAIRO_OPERATOR_ATOP;
    case kCGBlendModeDestinationOver: return CAIRO_OPERATOR_DEST_OVER;
    case kCGBlendModeDestinationIn: return CAIRO_OPERATOR_DEST_IN;
    case kCGBlendModeDestinationOut: return CAIRO_OPERATOR_DEST_OUT;
    case kCGBlendModeDestinationAtop: return CAIRO_OPERATOR_DEST_ATOP;
    case kCGBlendModeXOR: return CAIRO_OPERATOR_XOR;
    case kCGBlendModePlusLighter: return CAIRO_OPERATOR_ADD;
    default: return CAIRO_OPERATOR_OVER;
  }
}

ContextImpl::ContextImpl(cairo_surface_t* surface, CGAffineTransform base, std::shared_ptr<ImageData> keep)
    : surface_(surface), base_(base), keep_(std::move(keep)) {
  cr_ = cairo_create(surface_);
  width_ = cairo_image_surface_get_width(surface_);
  height_ = cairo_image_surface_get_height(surface_);
  GState g;
  g.ctm = base;
  g.fillSpace = g.strokeSpace = CGColorSpaceCreateDeviceGray();
  stack_.push_back(g);
  path_ = CGPath::alloc();
  cairo_set_tolerance(cr_, 0.1);
}

ContextImpl::~ContextImpl() {
  cairo_destroy(cr_);
  // Memory we hold goes with us, so nothing may draw on it later; a
  // caller's surface is only let go.
  if (keep_ || bitmap) cairo_surface_finish(surface_);
  cairo_surface_destroy(surface_);
}

double ContextImpl::baseScale() const { return std::sqrt(std::abs(Det(base_))); }

void ContextImpl::save() {
  cairo_save(cr_);
  stack_.push_back(stack_.back());
}

void ContextImpl::restore() {
  if (stack_.size() <= 1) return;
  cairo_restore(cr_);
  stack_.pop_back();
}

bool ContextImpl::applyCTM() {
  const CGAffineTransform& m = gs().ctm;
  if (!Finite(m) || std::abs(Det(m)) < 1e-12) return false;
  const cairo_matrix_t c = ToCairo(m);
  cairo_set_matrix(cr_, &c);
  return true;
}

CGPoint ContextImpl::toUser(CGPoint p) const {
  const CGAffineTransform& m = gs().ctm;
  if (std::abs(Det(m)) < 1e-12) return CGPointZero;
  return CGPointApplyAffineTransform(p, CGAffineTransformInvert(m));
}

void ContextImpl::emitDevicePath(const CGPath& path) {
  cairo_new_path(cr_);
  identity();
  CGPoint cur{};
  auto clampP = [](CGPoint p) {
    return CGPoint{std::clamp(std::isfinite(p.x) ? p.x : 0.0, -kMaxCoordinate, kMaxCoordinate),
                   std::clamp(std::isfinite(p.y) ? p.y : 0.0, -kMaxCoordinate, kMaxCoordinate)};
  };
  for (const CGPath::Element& e : path.elements()) {
    switch (e.type) {
      case kCGPathElementMoveToPoint: {
        const CGPoint p = clampP(e.p[0]);
        cairo_move_to(cr_, p.x, p.y);
        cur = p;
        break;
      }
      case kCGPathElementAddLineToPoint: {
        const CGPoint p = clampP(e.p[0]);
        cairo_line_to(cr_, p.x, p.y);
        cur = p;
        break;
      }
      case kCGPathElementAddQuadCurveToPoint: {
        const CGPoint q = clampP(e.p[0]), p = clampP(e.p[1]);
        cairo_curve_to(cr_, cur.x + 2.0 / 3 * (q.x - cur.x), cur.y + 2.0 / 3 * (q.y - cur.y),
                       p.x + 2.0 / 3 * (q.x - p.x), p.y + 2.0 / 3 * (q.y - p.y), p.x, p.y);
        cur = p;
        break;
      }
      case kCGPathElementAddCurveToPoint: {
        const CGPoint a = clampP(e.p[0]), b = clampP(e.p[1]), p = clampP(e.p[2]);
        cairo_curve_to(cr_, a.x, a.y, b.x, b.y, p.x, p.y);
        cur = p;
        break;
      }
      case kCGPathElementCloseSubpath:
        cairo_close_path(cr_);
        break;
    }
  }
}

bool ContextImpl::setSource(const Paint& paint, double extraAlpha) {
  const double alpha = gs().alpha * extraAlpha;
  if (!paint.pattern) {
    cairo_set_source_rgba(cr_, paint.rgba[0], paint.rgba[1], paint.rgba[2], paint.rgba[3] * alpha);
    return true;
  }
  // Tiles are laid in the base space from its origin, upright there.
  const auto& px = paint.pattern->pixels();
  cairo_pattern_t* p = cairo_pattern_create_for_surface(px->surface());
  cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(p, filterFor(*paint.pattern));
  CGAffineTransform toTile = CGAffineTransformInvert(base_);
  if (base_.d < 0) toTile = CGAffineTransformConcat(toTile, CGAffineTransformMake(1, 0, 0, -1, 0, 0));
  toTile = CGAffineTransformConcat(toTile, CGAffineTransformMakeScale(paint.patternScale, paint.patternScale));
  const cairo_matrix_t m = ToCairo(toTile);
  cairo_pattern_set_matrix(p, &m);
  cairo_set_source(cr_, p);
  cairo_pattern_destroy(p);
  return alpha >= 1;
}

void ContextImpl::applyStrokeStyle() {
  const GState& g = gs();
  double w = g.lineWidth;
  // Width 0 is the thinnest line the device shows: one pixel.
  if (w <= 0) w = 1 / std::max(1e-6, std::sqrt(std::abs(Det(g.ctm))));
  cairo_set_line_width(cr_, w);
  cairo_set_line_cap(cr_, g.cap == kCGLineCapRound    ? CAIRO_LINE_CAP_ROUND
                          : g.cap == kCGLineCapSquare ? CAIRO_LINE_CAP_SQUARE
                                                      : CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr_, g.join == kCGLineJoinRound   ? CAIRO_LINE_JOIN_ROUND
                           : g.join == kCGLineJoinBevel ? CAIRO_LINE_JOIN_BEVEL
                                                        : CAIRO_LINE_JOIN_MITER);
  cairo_set_miter_limit(cr_, std::max(1.0, g.miterLimit));
  if (g.dash.empty())
    cairo_set_dash(cr_, nullptr, 0, 0);
  else
    cairo_set_dash(cr_, g.dash.data(), static_cast<int>(g.dash.size()), g.dashPhase);
  cairo_set_antialias(cr_, g.antialias && g.allowsAntialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

cairo_filter_t ContextImpl::filterFor(const CGImage& image) const {
  if (!image.shouldInterpolate()) return CAIRO_FILTER_NEAREST;
  switch (gs().interpolation) {
    case kCGInterpolationNone: return CAIRO_FILTER_NEAREST;
    case kCGInterpolationLow: return CAIRO_FILTER_BILINEAR;
    case kCGInterpolationHigh: return CAIRO_FILTER_BEST;
    default: return CAIRO_FILTER_GOOD;
  }
}

namespace {

// The shadow of what a group holds: its alpha blurred, in the shadow's
// colour, moved by the offset.
void PaintShadow(cairo_t* cr, cairo_pattern_t* content, const Shadow& sh, double alpha) {
  cairo_surface_t* s = nullptr;
  if (cairo_pattern_get_surface(content, &s) != CAIRO_STATUS_SUCCESS || s == nullptr) return;
  cairo_surface_flush(s);
  cairo_surface_t* img = cairo_surface_map_to_image(s, nullptr);
  const int w = cairo_image_surface_get_width(img), h = cairo_image_surface_get_height(img);
  double ox = 0, oy = 0;
  cairo_surface_get_device_offset(s, &ox, &oy);
  const int pad = GaussianRadius(sh.blur);
  const int bw = w + 2 * pad, bh = h + 2 * pad;
  if (w > 0 && h > 0 && static_cast<int64_t>(bw) * bh <= (int64_t{1} << 26)) {
    const int stride = cairo_image_surface_get_stride(img);
    const uint8_t* data = cairo_image_surface_get_data(img);
    std::vector<uint8_t> a(static_cast<size_t>(bw) * bh * 4, 0), b;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint8_t v = data[static_cast<size_t>(y) * stride + x * 4 + 3];
        uint8_t* p = &a[(static_cast<size_t>(y + pad) * bw + x + pad) * 4];
        p[0] = p[1] = p[2] = p[3] = v;
      }
    if (pad > 0) {
      b.resize(a.size());
      GaussianBlur(ConstPixelRect(a.data(), bw, bh, static_cast<size_t>(bw) * 4),
                   PixelRect{b.data(), bw, bh, static_cast<size_t>(bw) * 4}, sh.blur);
      a.swap(b);
    }
    cairo_surface_t* mask =
        cairo_image_surface_create_for_data(a.data(), CAIRO_FORMAT_ARGB32, bw, bh, bw * 4);
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_source_rgba(cr, sh.rgba[0], sh.rgba[1], sh.rgba[2], sh.rgba[3] * alpha);
    cairo_mask_surface(cr, mask, -ox - pad + sh.dx, -oy - pad + sh.dy);
    cairo_restore(cr);
    cairo_surface_finish(mask);
    cairo_surface_destroy(mask);
  }
  cairo_surface_unmap_image(s, img);
}

}  // namespace

void ContextImpl::composite(const std::function<void()>& draw, double groupAlpha) {
  const GState& g = gs();
  const bool group = g.shadow.on || g.mask || groupAlpha < 1;
  if (!group) {
    cairo_set_operator(cr_, CairoOperator(g.blend));
    draw();
    cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
    return;
  }
  cairo_push_group(cr_);
  cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
  draw();
  cairo_pattern_t* content = cairo_pop_group(cr_);
  if (g.shadow.on) {
    cairo_push_group(cr_);
    PaintShadow(cr_, content, g.shadow, g.alpha);
    cairo_save(cr_);
    identity();
    cairo_set_source(cr_, content);
    cairo_paint(cr_);
    cairo_restore(cr_);
    cairo_pattern_destroy(content);
    content = cairo_pop_group(cr_);
  }
  cairo_save(cr_);
  identity();
  cairo_set_operator(cr_, CairoOperator(g.blend));
  if (g.mask) {
    if (groupAlpha < 1) {
      cairo_push_group(cr_);
      cairo_set_source(cr_, content);
      cairo_paint_with_alpha(cr_, groupAlpha);
      cairo_pattern_destroy(content);
      content = cairo_pop_group(cr_);
    }
    cairo_set_source(cr_, content);
    cairo_mask_surface(cr_, g.mask.get(), 0, 0);
  } else {
    cairo_set_source(cr_, content);
    cairo_paint_with_alpha(cr_, groupAlpha);
  }
  cairo_restore(cr_);
  cairo_pattern_destroy(content);
}

void ContextImpl::fillCurrentPath(bool evenOdd, const Paint& paint) {
  if (path_->isEmpty()) return;
  const bool bakes = !paint.pattern;
  composite(
      [&] {
        identity();
        setSource(paint);
        emitDevicePath(*path_);
        cairo_set_fill_rule(cr_, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        cairo_set_antialias(cr_, gs().antialias && gs().allowsAntialias ? CAIRO_ANTIALIAS_DEFAULT
                                                                         : CAIRO_ANTIALIAS_NONE);
        cairo_fill(cr_);
      },
      bakes ? 1 : gs().alpha);
}

void ContextImpl::strokeCurrentPath(const Paint& paint) {
  if (path_->isEmpty() || !applyCTM()) return;
  const bool bakes = !paint.pattern;
  composite(
      [&] {
        identity();
        setSource(paint);
        emitDevicePath(*path_);
        applyCTM();
        applyStrokeStyle();
        cairo_stroke(cr_);
      },
      bakes ? 1 : gs().alpha);
}

void ContextImpl::drawImage(CGRect rect, const CGImage& image, bool topAtMaxY) {
  rect = CGRectStandardize(rect);
  if (!(rect.size.width > 0) || !(rect.size.height > 0)) return;
  const auto& px = image.pixels();
  const double sx = rect.size.width / px->width(), sy = rect.size.height / px->height();
  drawImageMatrix(image, topAtMaxY ? CGAffineTransformMake(sx, 0, 0, -sy, rect.origin.x, rect.origin.y + rect.size.height)
                                   : CGAffineTransformMake(sx, 0, 0, sy, rect.origin.x, rect.origin.y));
}

void ContextImpl::drawImageMatrix(const CGImage& image, const CGAffineTransform& m, bool tile) {
  if (!applyCTM() || !Finite(m) || std::abs(Det(m)) < 1e-18) return;
  if (std::abs(m.tx) > kMaxCoordinate || std::abs(m.ty) > kMaxCoordinate) return;
  const auto& px = image.pixels();
  const double iw = px->width(), ih = px->height();
  const bool mask = image.isMask();
  const bool bakes = !mask || !gs().fill.pattern;
  const cairo_matrix_t cm = ToCairo(m);
  composite(
      [&] {
        applyCTM();
        cairo_transform(cr_, &cm);
        if (!tile) cairo_rectangle(cr_, 0, 0, iw, ih);
        if (mask) {
          cairo_save(cr_);
          if (!tile) cairo_clip(cr_);
          cairo_pattern_t* mp = cairo_pattern_create_for_surface(px->coverage());
          cairo_pattern_set_filter(mp, filterFor(image));
          cairo_pattern_set_extend(mp, tile ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
          cairo_matrix_t keep;
          cairo_get_matrix(cr_, &keep);
          identity();
          setSource(gs().fill);
          cairo_set_matrix(cr_, &keep);
          cairo_mask(cr_, mp);
          cairo_pattern_destroy(mp);
          cairo_restore(cr_);
        } else {
          cairo_set_source_surface(cr_, px->surface(), 0, 0);
          cairo_pattern_t* p = cairo_get_source(cr_);
          cairo_pattern_set_filter(p, filterFor(image));
          cairo_pattern_set_extend(p, tile ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
          if (tile) {
            cairo_paint_with_alpha(cr_, gs().alpha);
          } else if (gs().alpha < 1) {
            cairo_save(cr_);
            cairo_clip(cr_);
            cairo_paint_with_alpha(cr_, gs().alpha);
            cairo_restore(cr_);
          } else {
            cairo_fill(cr_);
          }
        }
      },
      bakes ? 1 : gs().alpha);
}

void ContextImpl::setExternal(uint8_t* data, size_t rowBytes, ExternalLayout layout) {
  external_ = data;
  externalRowBytes_ = rowBytes;
  externalLayout_ = layout;
  syncIn();
}

void ContextImpl::syncIn() {
  if (externalLayout_.kind == ExternalLayout::kNative || external_ == nullptr) return;
  cairo_surface_flush(surface_);
  uint8_t* dst = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  const ExternalLayout& L = externalLayout_;
  for (int y = 0; y < height_; ++y) {
    const uint8_t* s = external_ + externalRowBytes_ * y;
    uint8_t* d = dst + static_cast<size_t>(stride) * y;
    switch (L.kind) {
      case ExternalLayout::kRGB32:
        for (int x = 0; x < width_; ++x, s += 4, d += 4) {
          const uint8_t a = L.a < 0 ? 255 : s[L.a];
          d[0] = std::min(s[L.b], a), d[1] = std::min(s[L.g], a), d[2] = std::min(s[L.r], a), d[3] = a;
        }
        break;
      case ExternalLayout::kGray:
        for (int x = 0; x < width_; ++x, d += 4) d[0] = d[1] = d[2] = s[x], d[3] = 255;
        break;
      case ExternalLayout::kAlpha:
        std::memcpy(d, s, width_);
        break;
      default:
        break;
    }
  }
  cairo_surface_mark_dirty(surface_);
}

void ContextImpl::syncOut() {
  if (externalLayout_.kind == ExternalLayout::kNative || external_ == nullptr) return;
  cairo_surface_flush(surface_);
  const uint8_t* src = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  const ExternalLayout& L = externalLayout_;
  for (int y = 0; y < height_; ++y) {
    const uint8_t* s = src + static_cast<size_t>(stride) * y;
    uint8_t* d = external_ + externalRowBytes_ * y;
    switch (L.kind) {
      case ExternalLayout::kRGB32:
        for (int x = 0; x < width_; ++x, s += 4, d += 4) {
          d[L.r] = s[2], d[L.g] = s[1], d[L.b] = s[0];
          // A skipped byte is left opaque.
          const int skip = 6 - L.r - L.g - L.b;
          d[L.a < 0 ? skip : L.a] = L.a < 0 ? 255 : s[3];
        }
        break;
      case ExternalLayout::kGray:
        for (int x = 0; x < width_; ++x, s += 4)
          d[x] = static_cast<uint8_t>((s[2] * 77u + s[1] * 150u + s[0] * 29u + 128) >> 8);
        break;
      case ExternalLayout::kAlpha:
        std::memcpy(d, s, width_);
        break;
      default:
        break;
    }
  }
}

void ContextImpl::didDraw() { syncOut(); }

CGImageRef ContextImpl::snapshot() const {
  cairo_surface_flush(surface_);
  const uint8_t* src = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  const cairo_format_t f = cairo_image_surface_get_format(surface_);
  std::shared_ptr<ImageData> d;
  if (externalLayout_.kind == ExternalLayout::kGray) {
    d = ImageData::Allocate(width_, height_, PixelLayout::kGray);
    if (!d) return nullptr;
    for (int y = 0; y < height_; ++y) {
      const uint8_t* s = src + static_cast<size_t>(stride) * y;
      for (int x = 0; x < width_; ++x, s += 4)
        d->row(y)[x] = static_cast<uint8_t>((s[2] * 77u + s[1] * 150u + s[0] * 29u + 128) >> 8);
    }
  } else if (f == CAIRO_FORMAT_A8) {
    d = ImageData::Copy(src, width_, height_, stride, PixelLayout::kGray);
  } else {
    d = ImageData::Copy(src, width_, height_, stride,
                        f == CAIRO_FORMAT_RGB24 ? PixelLayout::kBGRX : PixelLayout::kBGRA);
  }
  return CGImage::make(std::move(d));
}

}  // namespace graphics

using graphics::ContextImpl;
using graphics::Det;
using graphics::Impl;
using graphics::ToCairo;

// ---- CGContext and CGGradient ---------------------------------------------------

CGContext::CGContext() = default;
CGContext::~CGContext() = default;
void CGContext::setImpl(std::unique_ptr<ContextImpl> impl) { impl_ = std::move(impl); }

Ref<CGGradient> CGGradient::make(std::vector<Stop> stops) {
  auto g = CGGradient::alloc();
  g->stops_ = std::move(stops);
  return g;
}

CGGradientRef CGGradientCreateWithColorComponents(const CGColorSpaceRef& space, const CGFloat* components,
                                                  const CGFloat* locations, size_t count) {
  if (!space || components == nullptr || count == 0) return nullptr;
  const size_t n = space->numberOfComponents();
  if (n != 1 && n != 3) return nullptr;
  std::vector<CGGradient::Stop> stops(count);
  for (size_t i = 0; i < count; ++i) {
    const CGFloat* c = components + i * (n + 1);
    CGGradient::Stop& s = stops[i];
    s.location = locations ? locations[i] : (count == 1 ? 0 : static_cast<double>(i) / (count - 1));
    if (n == 1) {
      s.rgba[0] = s.rgba[1] = s.rgba[2] = c[0], s.rgba[3] = c[1];
    } else {
      std::copy(c, c + 4, s.rgba);
    }
  }
  return CGGradient::make(std::move(stops));
}

CGGradientRef CGGradientCreateWithColors(const CGColorSpaceRef&, const Ref<NSArray>& colors, const CGFloat* locations) {
  if (!colors || colors->count() == 0) return nullptr;
  const size_t count = colors->count();
  std::vector<CGGradient::Stop> stops;
  for (size_t i = 0; i < count; ++i) {
    const id o = colors->objectAtIndex(i);
    CGColorRef c = as<CGColor>(o);
    if (!c) {
      if (auto u = as<UIColor>(o)) c = u->CGColor();
    }
    CGGradient::Stop s;
    if (!c || !c->getRGBA(s.rgba)) return nullptr;
    s.location = locations ? locations[i] : (count == 1 ? 0 : static_cast<double>(i) / (count - 1));
    stops.push_back(s);
  }
  return CGGradient::make(std::move(stops));
}

// ---- bitmap contexts ---------------------------------------------------------------

CGContextRef CGBitmapContextCreate(void* data, size_t width, size_t height, size_t bitsPerComponent,
                                   size_t bytesPerRow, const CGColorSpaceRef& space, CGBitmapInfo info) {
  using graphics::ExternalLayout;
  if (bitsPerComponent != 8 || width == 0 || height == 0 || width > graphics::kMaxSide ||
      height > graphics::kMaxSide)
    return nullptr;
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  const uint32_t alpha = info & kCGBitmapAlphaInfoMask, order = info & kCGBitmapByteOrderMask;
  ExternalLayout layout;
  size_t bpp = 4;
  cairo_format_t format = CAIRO_FORMAT_ARGB32;
  if (!space) {
    if (alpha != kCGImageAlphaOnly) return nullptr;
    layout.kind = ExternalLayout::kAlpha;
    bpp = 1;
    format = CAIRO_FORMAT_A8;
  } else if (space->model() == kCGColorSpaceModelMonochrome) {
    if (alpha != kCGImageAlphaNone) return nullptr;
    layout.kind = ExternalLayout::kGray;
    bpp = 1;
    format = CAIRO_FORMAT_RGB24;
  } else if (space->model() == kCGColorSpaceModelRGB) {
    const bool first = alpha == kCGImageAlphaPremultipliedFirst || alpha == kCGImageAlphaNoneSkipFirst;
    const bool last = alpha == kCGImageAlphaPremultipliedLast || alpha == kCGImageAlphaNoneSkipLast;
    if ((!first && !last) || (info & kCGBitmapFloatComponents) != 0) return nullptr;
    if (order != kCGBitmapByteOrderDefault && order != kCGBitmapByteOrder32Big && order != kCGBitmapByteOrder32Little)
      return nullptr;
    const bool little = order == kCGBitmapByteOrder32Little;
    auto pos = [&](int i) { return little ? 3 - i : i; };
    layout.kind = ExternalLayout::kRGB32;
    if (first)
      layout.a = pos(0), layout.r = pos(1), layout.g = pos(2), layout.b = pos(3);
    else
      layout.r = pos(0), layout.g = pos(1), layout.b = pos(2), layout.a = pos(3);
    const bool skip = alpha == kCGImageAlphaNoneSkipFirst || alpha == kCGImageAlphaNoneSkipLast;
    if (skip) layout.a = -1;
    format = skip ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32;
    if (layout.b == 0 && layout.g == 1 && layout.r == 2) layout.kind = ExternalLayout::kNative;
  } else {
    return nullptr;
  }
  if (bytesPerRow == 0) bytesPerRow = (width * bpp + 3) & ~size_t{3};
  if (bytesPerRow < width * bpp) return nullptr;
  if (!graphics::SizeFits(width, height, bpp == 1 ? graphics::PixelLayout::kGray : graphics::PixelLayout::kBGRA,
                          bytesPerRow))
    return nullptr;
  // A8 needs the same alignment as 32-bit rows to be drawn in place.
  if (layout.kind == ExternalLayout::kAlpha && data != nullptr && bytesPerRow % 4 == 0 &&
      reinterpret_cast<uintptr_t>(data) % 4 == 0)
    layout.kind = ExternalLayout::kNative;
  if (layout.kind == ExternalLayout::kNative && data != nullptr &&
      (bytesPerRow % 4 != 0 || reinterpret_cast<uintptr_t>(data) % 4 != 0))
    layout.kind = bpp == 1 ? ExternalLayout::kAlpha : ExternalLayout::kRGB32;

  std::shared_ptr<graphics::ImageData> own;
  uint8_t* target = static_cast<uint8_t*>(data);
  size_t targetStride = bytesPerRow;
  if (layout.kind != ExternalLayout::kNative || data == nullptr) {
    // Cairo draws into memory of its own layout.
    own = graphics::ImageData::Allocate(w, h, format == CAIRO_FORMAT_A8 ? graphics::PixelLayout::kGray
                                                                        : graphics::PixelLayout::kBGRA);
    if (!own) return nullptr;
    if (format == CAIRO_FORMAT_A8) {
      // Cairo's A8 rows are 4-byte aligned, as Allocate makes them.
    }
    target = own->data();
    targetStride = own->rowBytes();
  }
  std::shared_ptr<graphics::ImageData> external;
  if (data == nullptr && layout.kind != ExternalLayout::kNative) {
    // Memory of the asked-for layout, for CGBitmapContextGetData.
    external = graphics::ImageData::Allocate(static_cast<int>((bytesPerRow + bpp - 1) / bpp), h,
                                             bpp == 1 ? graphics::PixelLayout::kGray : graphics::PixelLayout::kBGRA);
    if (!external) return nullptr;
    data = external->data();
    bytesPerRow = external->rowBytes();
  } else if (data == nullptr) {
    data = target;
    bytesPerRow = targetStride;
  }
  cairo_surface_t* surface =
      cairo_image_surface_create_for_data(target, format, w, h, static_cast<int>(targetStride));
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  auto keep = own;
  if (external) {
    // Both buffers live as long as the context.
    auto both = std::make_shared<std::pair<std::shared_ptr<graphics::ImageData>, std::shared_ptr<graphics::ImageData>>>(
        own, external);
    keep = std::shared_ptr<graphics::ImageData>(both, own.get());
  }
  auto impl = std::make_unique<ContextImpl>(surface, CGAffineTransformMake(1, 0, 0, -1, 0, static_cast<double>(h)), keep);
  impl->bitmap = true;
  impl->data = data;
  impl->bytesPerRow = bytesPerRow;
  impl->bitsPerPixel = bpp * 8;
  impl->bitmapInfo = info;
  impl->colorSpace = space;
  if (layout.kind != ExternalLayout::kNative) impl->setExternal(static_cast<uint8_t*>(data), bytesPerRow, layout);
  auto c = CGContext::alloc();
  c->setImpl(std::move(impl));
  return c;
}

void* CGBitmapContextGetData(const CGContextRef& c) {
  auto* i = Impl(c);
  return i && i->bitmap ? i->data : nullptr;
}
size_t CGBitmapContextGetWidth(const CGContextRef& c) {
  auto* i = Impl(c);
  return i && i->bitmap ? static_cast<size_t>(i->width()) : 0;
}
size_t CGBitmapContextGetHeight(const CGContextRef& c) {
  auto* i = Impl(c);
  return i && i->bitmap ? static_cast<size_t>(i->height()) : 0;
}
size_t CGBitmapContextGetBytesPerRow(const CGContextRef& c) {
  auto* i = Impl(c);
  return i && i->bitmap ? i->bytesPerRow : 0;
}
size_t CGBitmapContextGetBitsPerComponent(const CGContextRef& c) {
  auto* i = Impl(c);
  return i && i->bitmap ? i->bitsPerComponent : 0;
}
size_t CGBitmapContextGetBitsPerPixel(const CGContextRef& c) {
  auto* i = Impl(c);
  return i && i->bitmap ? i->bitsPerPixel : 0;
}
CGBitmapInfo CGBitmapContextGetBitmapInfo(const CGContextRef& c) {
  auto* i = Impl(c);
  return i && i->bitmap ? i->bitmapInfo : 0;
}
CGImageAlphaInfo CGBitmapContextGetAlphaInfo(const CGContextRef& c) {
  return static_cast<CGImageAlphaInfo>(CGBitmapContextGetBitmapInfo(c) & kCGBitmapAlphaInfoMask);
}
CGColorSpaceRef CGBitmapContextGetColorSpace(const CGContextRef& c) {
  auto* i = Impl(c);
  return i && i->bitmap ? i->colorSpace : nullptr;
}
CGImageRef CGBitmapContextCreateImage(const CGContextRef& c) {
  auto* i = Impl(c);
  return i && i->bitmap ? i->snapshot() : nullptr;
}

// ---- state ---------------------------------------------------------------------------

void CGContextSaveGState(const CGContextRef& c) {
  if (auto* i = Impl(c)) i->save();
}
void CGContextRestoreGState(const CGContextRef& c) {
  if (auto* i = Impl(c)) i->restore();
}

void CGContextScaleCTM(const CGContextRef& c, CGFloat sx, CGFloat sy) {
  if (auto* i = Impl(c)) i->gs().ctm = CGAffineTransformScale(i->gs().ctm, sx, sy);
}
void CGContextTranslateCTM(const CGContextRef& c, CGFloat tx, CGFloat ty) {
  if (auto* i = Impl(c)) i->gs().ctm = CGAffineTransformTranslate(i->gs().ctm, tx, ty);
}
void CGContextRotateCTM(const CGContextRef& c, CGFloat angle) {
  if (auto* i = Impl(c)) i->gs().ctm = CGAffineTransformRotate(i->gs().ctm, angle);
}
void CGContextConcatCTM(const CGContextRef& c, CGAffineTransform t) {
  if (auto* i = Impl(c)) i->gs().ctm = CGAffineTransformConcat(t, i->gs().ctm);
}

CGAffineTransform CGContextGetCTM(const CGContextRef& c) {
  auto* i = Impl(c);
  if (!i) return CGAffineTransformIdentity;
  // Device space as the phone has it: origin bottom left, y up.
  const CGAffineTransform& m = i->gs().ctm;
  return CGAffineTransformMake(m.a, -m.b, m.c, -m.d, m.tx, i->height() - m.ty);
}
CGAffineTransform CGContextGetUserSpaceToDeviceSpaceTransform(const CGContextRef& c) { return CGContextGetCTM(c); }
CGPoint CGContextConvertPointToDeviceSpace(const CGContextRef& c, CGPoint p) {
  return CGPointApplyAffineTransform(p, CGContextGetCTM(c));
}
CGPoint CGContextConvertPointToUserSpace(const CGContextRef& c, CGPoint p) {
  return CGPointApplyAffineTransform(p, CGAffineTransformInvert(CGContextGetCTM(c)));
}
CGRect CGContextConvertRectToDeviceSpace(const CGContextRef& c, CGRect r) {
  return CGRectApplyAffineTransform(r, CGContextGetCTM(c));
}
CGRect CGContextConvertRectToUserSpace(const CGContextRef& c, CGRect r) {
  return CGRectApplyAffineTransform(r, CGAffineTransformInvert(CGContextGetCTM(c)));
}

void CGContextSetLineWidth(const CGContextRef& c, CGFloat width) {
  if (auto* i = Impl(c); i && std::isfinite(width)) i->gs().lineWidth = std::max(0.0, width);
}
void CGContextSetLineCap(const CGContextRef& c, CGLineCap cap) {
  if (auto* i = Impl(c)) i->gs().cap = cap;
}
void CGContextSetLineJoin(const CGContextRef& c, CGLineJoin join) {
  if (auto* i = Impl(c)) i->gs().join = join;
}
void CGContextSetMiterLimit(const CGContextRef& c, CGFloat limit) {
  if (auto* i = Impl(c); i && std::isfinite(limit)) i->gs().miterLimit = limit;
}
void CGContextSetLineDash(const CGContextRef& c, CGFloat phase, const CGFloat* lengths, size_t count) {
  auto* i = Impl(c);
  if (!i) return;
  std::vector<double> dash;
  bool any = false, bad = false;
  for (size_t k = 0; lengths != nullptr && k < count; ++k) {
    if (!(lengths[k] >= 0) || !std::isfinite(lengths[k])) bad = true;
    any = any || lengths[k] > 0;
    dash.push_back(lengths[k]);
  }
  // Cairo refuses these (and would stop drawing); the phone draws solid.
  if (bad || !any) dash.clear();
  i->gs().dash = std::move(dash);
  i->gs().dashPhase = std::isfinite(phase) ? phase : 0;
}
void CGContextSetFlatness(const CGContextRef&, CGFloat) {}
void CGContextSetAlpha(const CGContextRef& c, CGFloat alpha) {
  if (auto* i = Impl(c); i && !std::isnan(alpha)) i->gs().alpha = std::clamp(alpha, 0.0, 1.0);
}
void CGContextSetBlendMode(const CGContextRef& c, CGBlendMode mode) {
  if (auto* i = Impl(c)) i->gs().blend = mode;
}
void CGContextSetShouldAntialias(const CGContextRef& c, bool antialias) {
  if (auto* i = Impl(c)) i->gs().antialias = antialias;
}
void CGContextSetAllowsAntialiasing(const CGContextRef& c, bool allows) {
  if (auto* i = Impl(c)) i->gs().allowsAntialias = allows;
}
void CGContextSetInterpolationQuality(const CGContextRef& c, CGInterpolationQuality q) {
  if (auto* i = Impl(c)) i->gs().interpolation = q;
}
CGInterpolationQuality CGContextGetInterpolationQuality(const CGContextRef& c) {
  auto* i = Impl(c);
  return i ? i->gs().interpolation : kCGInterpolationDefault;
}

namespace {

void ToPaint(const CGColorRef& color, graphics::Paint* p) {
  *p = graphics::Paint();
  if (!color) {
    p->rgba[3] = 0;
    return;
  }
  if (color->patternImage()) {
    p->pattern = color->patternImage();
    p->patternScale = color->patternScale();
    p->rgba[3] = color->alpha();
    return;
  }
  if (!color->getRGBA(p->rgba)) p->rgba[3] = 0;
}

void SetComponents(graphics::Paint* p, const CGColorSpaceRef& space, const CGFloat* comps) {
  if (comps == nullptr || !space) return;
  *p = graphics::Paint();
  if (space->model() == kCGColorSpaceModelMonochrome) {
    p->rgba[0] = p->rgba[1] = p->rgba[2] = comps[0], p->rgba[3] = comps[1];
  } else if (space->model() == kCGColorSpaceModelRGB) {
    std::copy(comps, comps + 4, p->rgba);
  }
}

}  // namespace

void CGContextSetFillColorWithColor(const CGContextRef& c, const CGColorRef& color) {
  if (auto* i = Impl(c)) ToPaint(color, &i->gs().fill);
}
void CGContextSetStrokeColorWithColor(const CGContextRef& c, const CGColorRef& color) {
  if (auto* i = Impl(c)) ToPaint(color, &i->gs().stroke);
}
void CGContextSetRGBFillColor(const CGContextRef& c, CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
  const CGFloat comps[4] = {r, g, b, a};
  if (auto* i = Impl(c)) SetComponents(&i->gs().fill, CGColorSpaceCreateDeviceRGB(), comps);
}
void CGContextSetRGBStrokeColor(const CGContextRef& c, CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
  const CGFloat comps[4] = {r, g, b, a};
  if (auto* i = Impl(c)) SetComponents(&i->gs().stroke, CGColorSpaceCreateDeviceRGB(), comps);
}
void CGContextSetGrayFillColor(const CGContextRef& c, CGFloat gray, CGFloat a) {
  const CGFloat comps[2] = {gray, a};
  if (auto* i = Impl(c)) SetComponents(&i->gs().fill, CGColorSpaceCreateDeviceGray(), comps);
}
void CGContextSetGrayStrokeColor(const CGContextRef& c, CGFloat gray, CGFloat a) {
  const CGFloat comps[2] = {gray, a};
  if (auto* i = Impl(c)) SetComponents(&i->gs().stroke, CGColorSpaceCreateDeviceGray(), comps);
}
void CGContextSetFillColorSpace(const CGContextRef& c, const CGColorSpaceRef& space) {
  if (auto* i = Impl(c); i && space) {
    i->gs().fillSpace = space;
    const CGFloat black[4] = {0, 0, 0, 1};
    SetComponents(&i->gs().fill, space, space->model() == kCGColorSpaceModelMonochrome ? black + 2 : black);
  }
}
void CGContextSetStrokeColorSpace(const CGContextRef& c, const CGColorSpaceRef& space) {
  if (auto* i = Impl(c); i && space) {
    i->gs().strokeSpace = space;
    const CGFloat black[4] = {0, 0, 0, 1};
    SetComponents(&i->gs().stroke, space, space->model() == kCGColorSpaceModelMonochrome ? black + 2 : black);
  }
}
void CGContextSetFillColor(const CGContextRef& c, const CGFloat* components) {
  if (auto* i = Impl(c)) SetComponents(&i->gs().fill, i->gs().fillSpace, components);
}
void CGContextSetStrokeColor(const CGContextRef& c, const CGFloat* components) {
  if (auto* i = Impl(c)) SetComponents(&i->gs().stroke, i->gs().strokeSpace, components);
}

void CGContextSetShadowWithColor(const CGContextRef& c, CGSize offset, CGFloat blur, const CGColorRef& color) {
  auto* i = Impl(c);
  if (!i) return;
  graphics::Shadow& s = i->gs().shadow;
  s = graphics::Shadow();
  if (!color || !color->getRGBA(s.rgba) || s.rgba[3] <= 0) return;
  // The offset lies in the base space; it moves with neither the user
  // transform nor the clip.
  const CGAffineTransform& b = i->base();
  s.dx = b.a * offset.width + b.c * offset.height;
  s.dy = b.b * offset.width + b.d * offset.height;
  s.blur = std::max(0.0, std::isfinite(blur) ? blur : 0.0) * graphics::kShadowSigmaPerBlur * i->baseScale();
  s.on = std::isfinite(s.dx) && std::isfinite(s.dy);
}
void CGContextSetShadow(const CGContextRef& c, CGSize offset, CGFloat blur) {
  const CGFloat third[2] = {0, 1.0 / 3};
  CGContextSetShadowWithColor(c, offset, blur, CGColorCreate(CGColorSpaceCreateDeviceGray(), third));
}

// ---- path -------------------------------------------------------------------------------

void CGContextBeginPath(const CGContextRef& c) {
  if (auto* i = Impl(c)) i->clearPath();
}
void CGContextMoveToPoint(const CGContextRef& c, CGFloat x, CGFloat y) {
  if (auto* i = Impl(c)) i->path().moveTo(i->toDevice({x, y}));
}
void CGContextAddLineToPoint(const CGContextRef& c, CGFloat x, CGFloat y) {
  if (auto* i = Impl(c); i && !i->path().isEmpty()) i->path().lineTo(i->toDevice({x, y}));
}
void CGContextAddCurveToPoint(const CGContextRef& c, CGFloat cp1x, CGFloat cp1y, CGFloat cp2x, CGFloat cp2y, CGFloat x,
                              CGFloat y) {
  if (auto* i = Impl(c); i && !i->path().isEmpty())
    i->path().curveTo(i->toDevice({cp1x, cp1y}), i->toDevice({cp2x, cp2y}), i->toDevice({x, y}));
}
void CGContextAddQuadCurveToPoint(const CGContextRef& c, CGFloat cpx, CGFloat cpy, CGFloat x, CGFloat y) {
  if (auto* i = Impl(c); i && !i->path().isEmpty()) i->path().quadTo(i->toDevice({cpx, cpy}), i->toDevice({x, y}));
}
void CGContextClosePath(const CGContextRef& c) {
  if (auto* i = Impl(c)) i->path().close();
}

namespace {
// Adds a user-space path through the current transform.
void AddUserPath(ContextImpl* i, const CGPath& p) {
  const CGAffineTransform m = i->gs().ctm;
  i->path().appendPath(p, &m);
}
}  // namespace

void CGContextAddRect(const CGContextRef& c, CGRect rect) {
  auto* i = Impl(c);
  if (!i) return;
  auto p = CGPathCreateMutable();
  CGPathAddRect(p, nullptr, rect);
  AddUserPath(i, *p);
}
void CGContextAddRects(const CGContextRef& c, const CGRect* rects, size_t count) {
  for (size_t k = 0; rects != nullptr && k < count; ++k) CGContextAddRect(c, rects[k]);
}
void CGContextAddLines(const CGContextRef& c, const CGPoint* points, size_t count) {
  auto* i = Impl(c);
  if (!i || points == nullptr || count == 0) return;
  auto p = CGPathCreateMutable();
  CGPathAddLines(p, nullptr, points, count);
  AddUserPath(i, *p);
}
void CGContextAddEllipseInRect(const CGContextRef& c, CGRect rect) {
  auto* i = Impl(c);
  if (!i) return;
  auto p = CGPathCreateMutable();
  CGPathAddEllipseInRect(p, nullptr, rect);
  AddUserPath(i, *p);
}
void CGContextAddArc(const CGContextRef& c, CGFloat x, CGFloat y, CGFloat radius, CGFloat startAngle, CGFloat endAngle,
                     int clockwise) {
  auto* i = Impl(c);
  if (!i) return;
  const CGAffineTransform m = i->gs().ctm;
  i->path().arc({x, y}, radius, startAngle, endAngle, clockwise != 0, &m);
}
void CGContextAddArcToPoint(const CGContextRef& c, CGFloat x1, CGFloat y1, CGFloat x2, CGFloat y2, CGFloat radius) {
  auto* i = Impl(c);
  if (!i || i->path().isEmpty()) return;
  const CGAffineTransform m = i->gs().ctm;
  // The path is in device space; the arc is worked out in user space.
  CGMutablePathRef p = CGPath::alloc();
  p->appendPath(i->path(), nullptr);
  CGPathAddArcToPoint(p, &m, x1, y1, x2, y2, radius);
  i->clearPath();
  i->path().appendPath(*p, nullptr);
}
void CGContextAddPath(const CGContextRef& c, const CGPathRef& path) {
  if (auto* i = Impl(c); i && path) AddUserPath(i, *path);
}
bool CGContextIsPathEmpty(const CGContextRef& c) {
  auto* i = Impl(c);
  return !i || i->path().isEmpty();
}
CGPoint CGContextGetPathCurrentPoint(const CGContextRef& c) {
  auto* i = Impl(c);
  if (!i || i->path().isEmpty()) return CGPointZero;
  return i->toUser(i->path().currentPoint());
}
CGRect CGContextGetPathBoundingBox(const CGContextRef& c) {
  auto p = CGContextCopyPath(c);
  return p ? p->boundingBox() : CGRectNull;
}
CGPathRef CGContextCopyPath(const CGContextRef& c) {
  auto* i = Impl(c);
  if (!i) return nullptr;
  CGMutablePathRef p = CGPath::alloc();
  const CGAffineTransform& m = i->gs().ctm;
  if (std::abs(Det(m)) < 1e-12) return p;
  const CGAffineTransform inv = CGAffineTransformInvert(m);
  p->appendPath(i->path(), &inv);
  return p;
}
bool CGContextPathContainsPoint(const CGContextRef& c, CGPoint point, CGPathDrawingMode mode) {
  auto* i = Impl(c);
  if (!i) return false;
  const CGPoint d = i->toDevice(point);
  if (mode == kCGPathStroke) {
    if (!i->applyCTM()) return false;
    i->emitDevicePath(i->path());
    i->applyCTM();
    i->applyStrokeStyle();
    double ux = point.x, uy = point.y;
    const bool in = cairo_in_stroke(i->cr(), ux, uy);
    cairo_new_path(i->cr());
    return in;
  }
  const bool evenOdd = mode == kCGPathEOFill || mode == kCGPathEOFillStroke;
  return i->path().contains(d, evenOdd);
}

// ---- drawing ------------------------------------------------------------------------------

void CGContextDrawPath(const CGContextRef& c, CGPathDrawingMode mode) {
  auto* i = Impl(c);
  if (!i) return;
  switch (mode) {
    case kCGPathFill:
    case kCGPathEOFill:
      i->fillCurrentPath(mode == kCGPathEOFill, i->gs().fill);
      break;
    case kCGPathStroke:
      i->strokeCurrentPath(i->gs().stroke);
      break;
    case kCGPathFillStroke:
    case kCGPathEOFillStroke:
      i->fillCurrentPath(mode == kCGPathEOFillStroke, i->gs().fill);
      i->strokeCurrentPath(i->gs().stroke);
      break;
  }
  i->clearPath();
  cairo_new_path(i->cr());
  i->didDraw();
}
void CGContextFillPath(const CGContextRef& c) { CGContextDrawPath(c, kCGPathFill); }
void CGContextEOFillPath(const CGContextRef& c) { CGContextDrawPath(c, kCGPathEOFill); }
void CGContextStrokePath(const CGContextRef& c) { CGContextDrawPath(c, kCGPathStroke); }

void CGContextFillRect(const CGContextRef& c, CGRect rect) {
  CGContextBeginPath(c);
  CGContextAddRect(c, rect);
  CGContextFillPath(c);
}
void CGContextFillRects(const CGContextRef& c, const CGRect* rects, size_t count) {
  CGContextBeginPath(c);
  CGContextAddRects(c, rects, count);
  CGContextFillPath(c);
}
void CGContextStrokeRect(const CGContextRef& c, CGRect rect) {
  CGContextBeginPath(c);
  CGContextAddRect(c, rect);
  CGContextStrokePath(c);
}
void CGContextStrokeRectWithWidth(const CGContextRef& c, CGRect rect, CGFloat width) {
  auto* i = Impl(c);
  if (!i) return;
  const double keep = i->gs().lineWidth;
  CGContextSetLineWidth(c, width);
  CGContextStrokeRect(c, rect);
  i->gs().lineWidth = keep;
}
void CGContextClearRect(const CGContextRef& c, CGRect rect) {
  auto* i = Impl(c);
  if (!i) return;
  auto p = CGPathCreateMutable();
  CGPathAddRect(p, &i->gs().ctm, rect);
  cairo_t* cr = i->cr();
  cairo_save(cr);
  i->emitDevicePath(*p);
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_fill(cr);
  cairo_restore(cr);
  i->didDraw();
}
void CGContextFillEllipseInRect(const CGContextRef& c, CGRect rect) {
  CGContextBeginPath(c);
  CGContextAddEllipseInRect(c, rect);
  CGContextFillPath(c);
}
void CGContextStrokeEllipseInRect(const CGContextRef& c, CGRect rect) {
  CGContextBeginPath(c);
  CGContextAddEllipseInRect(c, rect);
  CGContextStrokePath(c);
}
void CGContextStrokeLineSegments(const CGContextRef& c, const CGPoint* points, size_t count) {
  CGContextBeginPath(c);
  for (size_t k = 0; points != nullptr && k + 1 < count; k += 2) {
    CGContextMoveToPoint(c, points[k].x, points[k].y);
    CGContextAddLineToPoint(c, points[k + 1].x, points[k + 1].y);
  }
  CGContextStrokePath(c);
}

// ---- clipping ------------------------------------------------------------------------------

namespace {
void ClipCurrent(ContextImpl* i, bool evenOdd) {
  cairo_t* cr = i->cr();
  if (i->path().isEmpty()) {
    // Clipping to nothing leaves nothing drawable.
    i->identity();
    cairo_rectangle(cr, 0, 0, 0, 0);
    cairo_clip(cr);
  } else {
    i->emitDevicePath(i->path());
    cairo_set_fill_rule(cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_clip(cr);
  }
  i->clearPath();
}
}  // namespace

void CGContextClip(const CGContextRef& c) {
  if (auto* i = Impl(c)) ClipCurrent(i, false);
}
void CGContextEOClip(const CGContextRef& c) {
  if (auto* i = Impl(c)) ClipCurrent(i, true);
}
void CGContextClipToRect(const CGContextRef& c, CGRect rect) {
  auto* i = Impl(c);
  if (!i) return;
  auto keep = CGContextCopyPath(c);
  CGContextBeginPath(c);
  CGContextAddRect(c, rect);
  ClipCurrent(i, false);
  if (keep) CGContextAddPath(c, keep);
}
void CGContextClipToRects(const CGContextRef& c, const CGRect* rects, size_t count) {
  auto* i = Impl(c);
  if (!i) return;
  CGContextBeginPath(c);
  CGContextAddRects(c, rects, count);
  ClipCurrent(i, false);
}
void CGContextClipToMask(const CGContextRef& c, CGRect rect, const CGImageRef& mask) {
  auto* i = Impl(c);
  if (!i || !mask) return;
  rect = CGRectStandardize(rect);
  cairo_surface_t* m = cairo_image_surface_create(CAIRO_FORMAT_A8, i->width(), i->height());
  cairo_t* cr = cairo_create(m);
  const CGAffineTransform& t = i->gs().ctm;
  if (rect.size.width > 0 && rect.size.height > 0 && std::abs(Det(t)) >= 1e-12) {
    const cairo_matrix_t cm = ToCairo(t);
    cairo_set_matrix(cr, &cm);
    const auto& px = mask->pixels();
    cairo_translate(cr, rect.origin.x, rect.origin.y + rect.size.height);
    cairo_scale(cr, rect.size.width / px->width(), -rect.size.height / px->height());
    cairo_set_source_surface(cr, px->coverage(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_rectangle(cr, 0, 0, px->width(), px->height());
    cairo_fill(cr);
  }
  if (i->gs().mask) {
    // Within an earlier mask only what both keep stays.
    cairo_identity_matrix(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_DEST_IN);
    cairo_set_source_surface(cr, i->gs().mask.get(), 0, 0);
    cairo_paint(cr);
  }
  cairo_destroy(cr);
  cairo_surface_flush(m);
  i->gs().mask = std::shared_ptr<cairo_surface_t>(m, [](cairo_surface_t* s) { cairo_surface_destroy(s); });
}
CGRect CGContextGetClipBoundingBox(const CGContextRef& c) {
  auto* i = Impl(c);
  if (!i || !i->applyCTM()) return CGRectNull;
  double x0, y0, x1, y1;
  cairo_clip_extents(i->cr(), &x0, &y0, &x1, &y1);
  i->identity();
  if (x1 <= x0 || y1 <= y0) return CGRectNull;
  return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

// ---- gradients -------------------------------------------------------------------------------

namespace {

void AddStops(cairo_pattern_t* p, const CGGradient& g) {
  for (const auto& s : g.stops())
    cairo_pattern_add_color_stop_rgba(p, std::clamp(s.location, 0.0, 1.0), s.rgba[0], s.rgba[1], s.rgba[2], s.rgba[3]);
}

// The clip's extent in user space, as a size large enough to cover it.
double CoverSize(ContextImpl* i) {
  double x0, y0, x1, y1;
  cairo_clip_extents(i->cr(), &x0, &y0, &x1, &y1);
  return std::hypot(x1 - x0, y1 - y0) + std::hypot(x0, y0) + std::hypot(x1, y1) + 1;
}

}  // namespace

void CGContextDrawLinearGradient(const CGContextRef& c, const CGGradientRef& gradient, CGPoint start, CGPoint end,
                                 CGGradientDrawingOptions options) {
  auto* i = Impl(c);
  if (!i || !gradient || gradient->stops().empty() || !i->applyCTM()) return;
  const double dx = end.x - start.x, dy = end.y - start.y, len = std::hypot(dx, dy);
  if (!(len > 0) || !std::isfinite(len)) return;
  const bool before = options & kCGGradientDrawsBeforeStartLocation, after = options & kCGGradientDrawsAfterEndLocation;
  cairo_t* cr = i->cr();
  const double cover = CoverSize(i);
  i->composite([&] {
    i->applyCTM();
    cairo_pattern_t* p = cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
    AddStops(p, *gradient);
    cairo_pattern_set_extend(p, before || after ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
    cairo_set_source(cr, p);
    cairo_pattern_destroy(p);
    if (before != after) {
      // One side only: keep the half-plane on the other side of the end
      // that is not drawn.
      const double ux = dx / len, uy = dy / len, px = -uy, py = ux;
      const CGPoint o = before ? end : start;
      const double dir = before ? -1 : 1;
      cairo_move_to(cr, o.x + px * cover, o.y + py * cover);
      cairo_line_to(cr, o.x - px * cover, o.y - py * cover);
      cairo_line_to(cr, o.x - px * cover + dir * ux * cover, o.y - py * cover + dir * uy * cover);
      cairo_line_to(cr, o.x + px * cover + dir * ux * cover, o.y + py * cover + dir * uy * cover);
      cairo_close_path(cr);
      cairo_clip(cr);
    }
    cairo_paint_with_alpha(cr, i->gs().alpha);
  });
  i->identity();
  i->didDraw();
}

void CGContextDrawRadialGradient(const CGContextRef& c, const CGGradientRef& gradient, CGPoint startCenter,
                                 CGFloat startRadius, CGPoint endCenter, CGFloat endRadius,
                                 CGGradientDrawingOptions options) {
  auto* i = Impl(c);
  if (!i || !gradient || gradient->stops().empty() || !i->applyCTM()) return;
  startRadius = std::max(0.0, startRadius), endRadius = std::max(0.0, endRadius);
  const bool before = options & kCGGradientDrawsBeforeStartLocation, after = options & kCGGradientDrawsAfterEndLocation;
  cairo_t* cr = i->cr();
  const double cover = CoverSize(i);
  i->composite([&] {
    i->applyCTM();
    cairo_pattern_t* p =
        cairo_pattern_create_radial(startCenter.x, startCenter.y, startRadius, endCenter.x, endCenter.y, endRadius);
    AddStops(p, *gradient);
    cairo_pattern_set_extend(p, before || after ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
    cairo_set_source(cr, p);
    cairo_pattern_destroy(p);
    if (before != after) {
      if (after) {
        // Beyond the end circle, not inside the start circle.
        cairo_rectangle(cr, -cover, -cover, 2 * cover, 2 * cover);
        cairo_new_sub_path(cr);
        cairo_arc(cr, startCenter.x, startCenter.y, startRadius, 0, 2 * M_PI);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
      } else {
        cairo_arc(cr, endCenter.x, endCenter.y, endRadius, 0, 2 * M_PI);
      }
      cairo_clip(cr);
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    }
    cairo_paint_with_alpha(cr, i->gs().alpha);
  });
  i->identity();
  i->didDraw();
}

// ---- images ------------------------------------------------------------------------------------

void CGContextDrawImage(const CGContextRef& c, CGRect rect, const CGImageRef& image) {
  auto* i = Impl(c);
  if (!i || !image) return;
  i->drawImage(rect, *image, true);
  i->identity();
  i->didDraw();
}

void CGContextDrawTiledImage(const CGContextRef& c, CGRect rect, const CGImageRef& image) {
  auto* i = Impl(c);
  if (!i || !image) return;
  rect = CGRectStandardize(rect);
  if (!(rect.size.width > 0) || !(rect.size.height > 0)) return;
  const auto& px = image->pixels();
  const double sx = rect.size.width / px->width(), sy = rect.size.height / px->height();
  i->drawImageMatrix(*image, CGAffineTransformMake(sx, 0, 0, -sy, rect.origin.x, rect.origin.y + rect.size.height),
                     true);
  i->identity();
  i->didDraw();
}

// ---- text state ------------------------------------------------------------------------------

void CGContextSetTextMatrix(const CGContextRef& c, CGAffineTransform t) {
  if (auto* i = Impl(c)) i->gs().textMatrix = t;
}
CGAffineTransform CGContextGetTextMatrix(const CGContextRef& c) {
  auto* i = Impl(c);
  return i ? i->gs().textMatrix : CGAffineTransformIdentity;
}
void CGContextSetTextPosition(const CGContextRef& c, CGFloat x, CGFloat y) {
  if (auto* i = Impl(c)) i->gs().textMatrix.tx = x, i->gs().textMatrix.ty = y;
}
CGPoint CGContextGetTextPosition(const CGContextRef& c) {
  auto* i = Impl(c);
  return i ? i->textPosition() : CGPointZero;
}
void CGContextFlush(const CGContextRef& c) {
  if (auto* i = Impl(c)) cairo_surface_flush(i->surface());
}
void CGContextSynchronize(const CGContextRef& c) { CGContextFlush(c); }
