// The 2D canvas kit: bitmaps over caller or owned memory, paints, a repeating
// bitmap shader and a canvas with a save stack, matrix and region clips.
// Rasterisation is Cairo's; clip operations other than intersect are built
// on top of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/Canvas/Header/CanvasPath.h"

namespace canvas {

enum class BitmapConfig : uint8_t {
  kNone,
  kARGB32,  // premultiplied, alpha in the top byte of a native 32-bit word
  kRGB565,
};

// A bitmap describes pixel memory; copies share the memory (owned storage is
// reference counted, installed memory stays the caller's).
class Bitmap {
 public:
  // False (bitmap left empty) for a bad size or a row stride that cannot
  // hold a row.
  bool installPixels(BitmapConfig config, int width, int height, size_t rowBytes, void* pixels);
  // Allocated, uncleared 32-bit pixels; false when out of memory.
  bool allocN32(int width, int height);
  void reset() { *this = Bitmap(); }
  void eraseTransparent();
  // A new bitmap with its own 32-bit copy of the pixels.
  bool copyToN32(Bitmap* out) const;

  BitmapConfig config() const { return config_; }
  int width() const { return width_; }
  int height() const { return height_; }
  size_t rowBytes() const { return rowBytes_; }
  void* pixels() const { return pixels_; }
  bool hasPixels() const { return pixels_ != nullptr; }
  uint32_t* row32(int y) const {
    return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels_) + rowBytes_ * y);
  }
  bool isOpaque() const { return opaque_; }
  void setOpaque(bool opaque) { opaque_ = opaque; }

 private:
  BitmapConfig config_ = BitmapConfig::kNone;
  int width_ = 0;
  int height_ = 0;
  size_t rowBytes_ = 0;
  void* pixels_ = nullptr;
  std::shared_ptr<uint8_t> storage_;
  bool opaque_ = false;
};

enum class BlendMode : uint8_t {
  kSrcOver,
  kSrc,
  kClear,
  kMultiply,
  kScreen,
  kOverlay,
  kDarken,
  kLighten,
  kColorDodge,
  kColorBurn,
  kHardLight,
  kSoftLight,
  kDifference,
  kExclusion,
};

// Tiles its bitmap in both directions; the local matrix maps the tile into
// the coordinates the shape is drawn in.
struct BitmapShader {
  Bitmap bitmap;
  Matrix local;
};

struct DashEffect {
  std::vector<float> intervals;
  float phase = 0;
};

struct Paint {
  enum class Style : uint8_t { kFill, kStroke };

  bool antiAlias = false;
  bool filterBitmap = false;
  uint32_t color = 0xFF000000;  // unpremultiplied ARGB
  Style style = Style::kFill;
  float strokeWidth = 0;  // 0 = one-pixel hairline
  float miterLimit = 4;
  Cap cap = Cap::kButt;
  Join join = Join::kMiter;
  BlendMode blend = BlendMode::kSrcOver;
  std::shared_ptr<const DashEffect> dash;
  std::shared_ptr<const BitmapShader> shader;

  uint8_t alpha() const { return static_cast<uint8_t>(color >> 24); }
  void setAlpha(uint8_t a) { color = (color & 0x00FFFFFFu) | (static_cast<uint32_t>(a) << 24); }
  // Negative limits are ignored.
  void setMiterLimit(float m) {
    if (m >= 0) miterLimit = m;
  }
  StrokeStyle strokeStyle() const;
};

enum class ClipOp : uint8_t { kDifference, kIntersect, kUnion, kXor, kReverseDifference, kReplace };

class Canvas {
 public:
  // A canvas drawing into the bitmap's pixels in place; null for a bitmap
  // without pixels or of no supported configuration.
  static std::unique_ptr<Canvas> Make(const Bitmap& target);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  // Answers the save count before the save (the first level counts 1).
  int save();
  void restore();
  int getSaveCount() const;

  void translate(float dx, float dy);
  // The new matrix maps a point through m first, then the current matrix.
  void concat(const Matrix& m);
  void setMatrix(const Matrix& m);
  const Matrix& getTotalMatrix() const;

  void clipRect(const Rect& rect, ClipOp op, bool antiAlias = false);
  void clipPath(const Path& path, ClipOp op, bool antiAlias = false);
  // The clip's device bounds grown by 1, mapped into the current
  // coordinates; false and an empty rect for an empty clip.
  bool getClipBounds(Rect* out) const;

  void drawPath(const Path& path, const Paint& paint);
  void drawRect(const Rect& rect, const Paint& paint);
  // The bitmap's top-left at (x, y) in the current coordinates.
  void drawBitmap(const Bitmap& bitmap, float x, float y, const Paint* paint);
  // The source rectangle (whole bitmap when null) scaled into dst.
  void drawBitmapRect(const Bitmap& bitmap, const Rect* src, const Rect& dst, const Paint* paint);
  // The bitmap's pixel coordinates mapped by m and then the current matrix.
  void drawBitmapMatrix(const Bitmap& bitmap, const Matrix& m, const Paint* paint);
  // Source-over of colours[c] for each coverage byte c, the mask's top-left
  // at (x, y), as drawBitmap of those premultiplied pixels with full alpha
  // would give. Done only for a whole-pixel translation, or a doubling
  // (a 2x screen) that puts the mask on whole device pixels, with no clip
  // edge across the mask; false (nothing drawn) otherwise, for the caller
  // to draw it as a bitmap.
  bool blitCoverage(const uint8_t* coverage, int width, int height, size_t pitch,
                    const uint32_t* colours, float x, float y);

  // The target's pixels for a drawing done elsewhere straight into them
  // (a vector picture's own renderer): dst is where it goes, on whole
  // device pixels under a translation, with no clip edge across it, and
  // the part of it within the target may be written over. False (nothing
  // to write) for anything else, for the caller to draw a bitmap instead.
  struct OutsideDraw {
    uint8_t* pixels = nullptr;
    int width = 0, height = 0, stride = 0;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // dst in device pixels
    int visibleX0 = 0, visibleY0 = 0, visibleX1 = 0, visibleY1 = 0;
  };
  bool beginOutsideDraw(const Rect& dst, OutsideDraw* out);
  void endOutsideDraw(const OutsideDraw& draw);

  // Makes every draw so far visible in the target's memory.
  void flush();

  int width() const { return target_.width(); }
  int height() const { return target_.height(); }

 private:
  struct Impl;
  struct State;
  explicit Canvas(const Bitmap& target);
  bool prepare();
  // Source-over of an unscaled 32-bit bitmap at whole device pixels straight
  // into the target; false when the clip or formats need Cairo.
  bool blitOver(const Bitmap& bitmap, int x, int y);
  // A whole 32-bit bitmap scaled along the axes into whole device pixels,
  // filtered and drawn over with full alpha, written straight into the
  // pixels Cairo would give; false (nothing drawn) for anything else. The
  // bitmap's pixel (u, v) lands on (u - tx) / sx, (v - ty) / sy.
  bool scaleBitmapDirect(const Bitmap& bitmap, const Rect& dst, const Paint* paint, double sx,
                         double sy, double tx, double ty);
  // The target pixels of a device rectangle, cut to the target, when no clip
  // edge crosses it; base is null for nothing visible.
  struct DirectArea {
    uint8_t* base = nullptr;
    int stride = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  };
  bool directArea(int x, int y, int w, int h, DirectArea* area);
  void directAreaDone(const DirectArea& area);
  // A solid, aliased, one-pixel outline of an axis-aligned rectangle
  // written straight into the pixels Cairo would paint for it; false (nothing
  // drawn) where it is not that or the clip is not made of such rectangles.
  bool strokeRectDirect(const Path& path, const Paint& paint, const Matrix& m);
  // The same for an anti-aliased solid fill of such a rectangle.
  bool fillRectDirect(const Path& path, const Paint& paint, const Matrix& m);
  // The device box of an axis-aligned rectangle path in Cairo's fixed point
  // and the pixels an aliased rectangle clip leaves; false where neither
  // direct path applies (shader, blend, translucent colour, other clips).
  struct RectBox {
    int64_t fx0 = 0, fy0 = 0, fx1 = 0, fy1 = 0;
    int64_t cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
  };
  bool rectDirect(const Path& path, const Paint& paint, const Matrix& m, RectBox* box);
  // m maps the path into the device; shaderToDraw maps shader space into
  // the path's space.
  void drawPathWith(const Path& path, const Paint& paint, const Matrix& m,
                    const Matrix& shaderToDraw);
  void addClipElement(const Path& devicePath, bool complement, bool antiAlias, bool isRect);
  void clipDevicePath(Path devicePath, ClipOp op, bool antiAlias, bool isRect);

  Bitmap target_;
  std::unique_ptr<Impl> impl_;
  std::vector<State> stack_;
};

}  // namespace canvas
