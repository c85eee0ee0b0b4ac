#include "Platform/Graphics/Header/UIGraphics.h"

#include <atomic>
#include <cmath>
#include <vector>

#include "Platform/Graphics/ContextImpl.h"
#include "Platform/Graphics/Header/UIImage.h"

namespace {

std::atomic<double> g_screenScale{2.0};

struct Entry {
  CGContextRef context;
  bool imageContext = false;
  CGFloat scale = 1;
  std::shared_ptr<graphics::ImageData> pixels;  // an image context's memory
};

std::vector<Entry>& Stack() {
  thread_local std::vector<Entry> stack;
  return stack;
}

}  // namespace

void UIGraphicsSetMainScreenScale(CGFloat scale) {
  if (scale > 0 && std::isfinite(scale)) g_screenScale = scale;
}

CGFloat UIGraphicsGetMainScreenScale() { return g_screenScale; }

void UIGraphicsBeginImageContextWithOptions(CGSize size, bool opaque, CGFloat scale) {
  if (!(scale > 0) || !std::isfinite(scale)) scale = UIGraphicsGetMainScreenScale();
  const double pw = std::ceil(size.width * scale - 1e-6), ph = std::ceil(size.height * scale - 1e-6);
  std::shared_ptr<graphics::ImageData> pixels;
  if (pw >= 1 && ph >= 1 && pw <= graphics::kMaxSide && ph <= graphics::kMaxSide)
    pixels = graphics::ImageData::Allocate(static_cast<int>(pw), static_cast<int>(ph),
                                           opaque ? graphics::PixelLayout::kBGRX : graphics::PixelLayout::kBGRA);
  if (!pixels) {
    // Nothing to draw into; the matching end call still pops.
    Stack().push_back({nullptr, true, scale, nullptr});
    return;
  }
  cairo_surface_t* s = cairo_image_surface_create_for_data(
      pixels->data(), opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, pixels->width(), pixels->height(),
      static_cast<int>(pixels->rowBytes()));
  auto impl = std::make_unique<graphics::ContextImpl>(s, CGAffineTransformMakeScale(scale, scale), pixels);
  auto c = CGContext::alloc();
  c->setImpl(std::move(impl));
  Stack().push_back({c, true, scale, std::move(pixels)});
}

void UIGraphicsBeginImageContext(CGSize size) { UIGraphicsBeginImageContextWithOptions(size, false, 1); }

Ref<UIImage> UIGraphicsGetImageFromCurrentImageContext() {
  auto& st = Stack();
  if (st.empty() || !st.back().imageContext || !st.back().context) return nullptr;
  CGImageRef img = st.back().context->impl()->snapshot();
  return UIImage::imageWithCGImage_scale_orientation(img, st.back().scale, UIImageOrientationUp);
}

Ref<UIImage> UIGraphicsEndImageContextTakingImage() {
  auto& st = Stack();
  if (st.empty() || !st.back().imageContext) return nullptr;
  Entry e = std::move(st.back());
  st.pop_back();
  if (!e.context || !e.pixels) return nullptr;
  // Dropping the drawing state flushes Cairo into the memory and leaves the
  // context inert, so the image can own the pixels without a copy.
  e.context->setImpl(nullptr);
  CGImageRef img = CGImage::make(std::move(e.pixels));
  return UIImage::imageWithCGImage_scale_orientation(img, e.scale, UIImageOrientationUp);
}

void UIGraphicsEndImageContext() {
  auto& st = Stack();
  // Only an image context is ended; a pushed context stays.
  if (!st.empty() && st.back().imageContext) st.pop_back();
}

CGContextRef UIGraphicsGetCurrentContext() {
  auto& st = Stack();
  return st.empty() ? nullptr : st.back().context;
}

void UIGraphicsPushContext(const CGContextRef& c) { Stack().push_back({c, false, 1, {}}); }

void UIGraphicsPopContext() {
  auto& st = Stack();
  if (!st.empty() && !st.back().imageContext) st.pop_back();
}

void UIRectFill(CGRect rect) { CGContextFillRect(UIGraphicsGetCurrentContext(), rect); }

void UIRectFillUsingBlendMode(CGRect rect, CGBlendMode mode) {
  CGContextRef c = UIGraphicsGetCurrentContext();
  CGContextSaveGState(c);
  CGContextSetBlendMode(c, mode);
  CGContextFillRect(c, rect);
  CGContextRestoreGState(c);
}

void UIRectFrame(CGRect rect) {
  CGContextRef c = UIGraphicsGetCurrentContext();
  auto* i = graphics::Impl(c);
  if (!i) return;
  // A one-unit line inside the rectangle, in the fill colour.
  CGContextSaveGState(c);
  CGContextBeginPath(c);
  CGContextAddRect(c, rect);
  CGContextAddRect(c, CGRectInset(rect, 1, 1));
  CGContextEOFillPath(c);
  CGContextRestoreGState(c);
}

void UIRectClip(CGRect rect) { CGContextClipToRect(UIGraphicsGetCurrentContext(), rect); }
