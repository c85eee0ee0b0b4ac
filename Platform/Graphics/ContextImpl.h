// The state behind a CGContext. Cairo draws into an image surface in device
// pixels (y down). We keep the transform and the current path ourselves, in
// device pixels, so a singular transform or odd input never puts Cairo into
// an error state: the path is handed to Cairo only when something is drawn.
#pragma once

#include <cairo.h>

#include <functional>
#include <memory>
#include <vector>

#include "Platform/Graphics/Header/CGContext.h"
#include "Platform/Graphics/ImageData.h"

namespace graphics {

struct Paint {
  double rgba[4] = {0, 0, 0, 1};
  CGImageRef pattern;  // tiles instead of the colour
  double patternScale = 1;
};

struct Shadow {
  bool on = false;
  double dx = 0, dy = 0, blur = 0;  // device pixels
  double rgba[4] = {0, 0, 0, 0};
};

struct GState {
  CGAffineTransform ctm;  // user space to device pixels (y down)
  Paint fill, stroke;
  CGColorSpaceRef fillSpace, strokeSpace;
  double lineWidth = 1;
  CGLineCap cap = kCGLineCapButt;
  CGLineJoin join = kCGLineJoinMiter;
  double miterLimit = 10;
  std::vector<double> dash;
  double dashPhase = 0;
  double alpha = 1;
  CGBlendMode blend = kCGBlendModeNormal;
  Shadow shadow;
  CGInterpolationQuality interpolation = kCGInterpolationDefault;
  bool antialias = true;
  bool allowsAntialias = true;
  CGAffineTransform textMatrix;
  std::shared_ptr<cairo_surface_t> mask;  // A8, device pixels; null: no mask
};

// How a bitmap context's memory is laid out when Cairo cannot draw it in
// place; drawing then goes to a native surface copied out after each call.
struct ExternalLayout {
  enum Kind : uint8_t { kNative, kRGB32, kGray, kAlpha } kind = kNative;
  int r = 2, g = 1, b = 0, a = 3;  // byte positions in a 4-byte pixel; a < 0: skipped
};

class ContextImpl {
 public:
  // Over an image surface the caller made; `base` maps the context's
  // initial user space to device pixels, and `keep` holds the memory.
  ContextImpl(cairo_surface_t* surface, CGAffineTransform base, std::shared_ptr<ImageData> keep);
  ~ContextImpl();
  ContextImpl(const ContextImpl&) = delete;
  ContextImpl& operator=(const ContextImpl&) = delete;

  cairo_t* cr() const { return cr_; }
  cairo_surface_t* surface() const { return surface_; }
  int width() const { return width_; }
  int height() const { return height_; }
  GState& gs() { return stack_.back(); }
  const GState& gs() const { return stack_.back(); }
  const CGAffineTransform& base() const { return base_; }
  // Device pixels per base-space unit.
  double baseScale() const;

  void save();
  void restore();
  // False when the transform cannot be inverted (nothing then draws).
  bool applyCTM();
  void identity() { cairo_identity_matrix(cr_); }

  // The current path, in device pixels.
  CGPath& path() { return *path_; }
  void clearPath() { path_ = CGPath::alloc(); }
  CGPoint toDevice(CGPoint p) const { return CGPointApplyAffineTransform(p, gs().ctm); }
  CGPoint toUser(CGPoint p) const;
  // Hands a device-space path to Cairo (as the current Cairo path).
  void emitDevicePath(const CGPath& path);

  // Sets Cairo's source to a paint, with the context's alpha folded in.
  // False when the paint cannot take the alpha itself (patterns), which the
  // caller then applies to a group.
  bool setSource(const Paint& paint, double extraAlpha = 1);
  void applyStrokeStyle();
  cairo_filter_t filterFor(const CGImage& image) const;

  // Runs `draw` (which makes Cairo marks, its source set) with the blend
  // mode, the shadow and the mask clip. groupAlpha < 1 fades the whole.
  void composite(const std::function<void()>& draw, double groupAlpha = 1);
  void fillCurrentPath(bool evenOdd, const Paint& paint);
  void strokeCurrentPath(const Paint& paint);
  // Draws an image so its pixel rectangle lands on `rect` in user space,
  // its top row at maxY (flipTop) or at minY.
  void drawImage(CGRect rect, const CGImage& image, bool topAtMaxY);
  // Draws the image's pixel rectangle (0, 0, width, height) mapped by m
  // into user space; `tile` repeats it over the clip instead.
  void drawImageMatrix(const CGImage& image, const CGAffineTransform& m, bool tile = false);

  // After a drawing call: copies out to external memory when needed.
  void didDraw();
  // Makes the context draw into a native surface standing for memory of
  // another layout; the memory is read now and written after each call.
  void setExternal(uint8_t* data, size_t rowBytes, ExternalLayout layout);
  void syncIn();
  void syncOut();
  // The pixels now, as an image (a copy).
  CGImageRef snapshot() const;

  CGPoint textPosition() const { return {gs().textMatrix.tx, gs().textMatrix.ty}; }

  // Bitmap context facts.
  void* data = nullptr;
  size_t bitsPerComponent = 8, bitsPerPixel = 32, bytesPerRow = 0;
  CGBitmapInfo bitmapInfo = 0;
  CGColorSpaceRef colorSpace;
  bool bitmap = false;

 private:
  cairo_surface_t* surface_;
  cairo_t* cr_;
  int width_, height_;
  CGAffineTransform base_;
  std::shared_ptr<ImageData> keep_;
  std::vector<GState> stack_;
  Ref<CGPath> path_;
  uint8_t* external_ = nullptr;
  size_t externalRowBytes_ = 0;
  ExternalLayout externalLayout_;
};

inline ContextImpl* Impl(const CGContextRef& c) { return c ? c->impl() : nullptr; }

inline double Det(const CGAffineTransform& m) { return m.a * m.d - m.b * m.c; }
inline cairo_matrix_t ToCairo(const CGAffineTransform& m) {
  cairo_matrix_t c;
  cairo_matrix_init(&c, m.a, m.b, m.c, m.d, m.tx, m.ty);
  return c;
}

cairo_operator_t CairoOperator(CGBlendMode mode);

}  // namespace graphics
