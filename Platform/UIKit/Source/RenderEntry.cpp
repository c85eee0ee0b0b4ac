#include <cmath>
#include <cstdlib>

#include "Platform/UIKit/Header/UIApplication.h"
#include "Platform/UIKit/Header/UIRender.h"
#include "Platform/UIKit/Header/UIScreen.h"
#include "Platform/UIKit/Source/Internal.h"
#include "Platform/UIKit/Source/Keyboard.h"

namespace {

// The largest render, in pixels a side (the image caps).
constexpr double kMaxSide = 16384;

bool Size(CGSize points, double scale, int* w, int* h) {
  const double pw = std::ceil(points.width * scale - 1e-6), ph = std::ceil(points.height * scale - 1e-6);
  if (!(scale > 0) || !(pw >= 1) || !(ph >= 1) || pw > kMaxSide || ph > kMaxSide) return false;
  *w = static_cast<int>(pw);
  *h = static_cast<int>(ph);
  return true;
}

void PaintWindow(cairo_t* cr, const Ref<UIWindow>& window, double scale, bool panels) {
  cairo_save(cr);
  cairo_scale(cr, scale, scale);
  uikit::DrawLayerTree(cr, *window->layer(), true, scale);
  if (panels) uikit::DrawPanels(cr, scale);
  cairo_restore(cr);
}

// Whether the window's own background hides everything below it, so the
// black under it need not be painted.
bool CoversOpaquely(const Ref<UIWindow>& window, double w, double h) {
  const auto& l = window->layer();
  if (l->hasAnimations() || l->isHidden() || l->opacity() < 1 || l->cornerRadius() > 0 || l->mask()) return false;
  if (!CATransform3DIsIdentity(l->transform())) return false;
  CGFloat a = 0;
  auto bg = window->backgroundColor();
  if (!bg || !bg->getRed_green_blue_alpha(nullptr, nullptr, nullptr, &a) || a < 1) return false;
  const CGRect f = window->frame();
  return f.origin.x <= 0 && f.origin.y <= 0 && CGRectGetMaxX(f) >= w && CGRectGetMaxY(f) >= h;
}

Ref<UIImage> Finish(uint8_t* pixels, int w, int h, int stride, double scale) {
  auto img = uikit::ImageFromPixels(pixels, w, h, stride);
  if (!img) return nullptr;
  return UIImage::imageWithCGImage_scale_orientation(img, scale, UIImageOrientationUp);
}

}  // namespace

bool renderInto(const Ref<UIWindow>& window, CGFloat scale, uint8_t* pixels, int width, int height, int stride) {
  UIKIT_MAIN_THREAD("render");
  if (!window || !pixels || width <= 0 || height <= 0 || stride < width * 4 || stride % 4) return false;
  uikit::CommitNow();
  cairo_surface_t* s = cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, width, height, stride);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return false;
  }
  cairo_t* cr = cairo_create(s);
  if (!CoversOpaquely(window, width / scale, height / scale)) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
  }
  PaintWindow(cr, window, scale, window->isKeyWindow());
  cairo_destroy(cr);
  cairo_surface_flush(s);
  cairo_surface_destroy(s);
  return true;
}

Ref<UIImage> render(const Ref<UIWindow>& window, CGFloat scale) {
  if (!window) return nullptr;
  int w, h;
  if (!Size(window->bounds().size, scale, &w, &h)) return nullptr;
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w);
  auto* pixels = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(stride) * h, 1));
  if (!pixels) return nullptr;
  if (!renderInto(window, scale, pixels, w, h, stride)) {
    std::free(pixels);
    return nullptr;
  }
  return Finish(pixels, w, h, stride, scale);
}

Ref<UIImage> renderScreen(CGFloat scale) {
  UIKIT_MAIN_THREAD("renderScreen");
  int w, h;
  if (!Size(UIScreen::mainScreen()->bounds().size, scale, &w, &h)) return nullptr;
  uikit::CommitNow();
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w);
  auto* pixels = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(stride) * h, 1));
  if (!pixels) return nullptr;
  cairo_surface_t* s = cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, w, h, stride);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
  auto windows = UIWindowVisibleWindows();
  for (const id& o : *windows) PaintWindow(cr, as<UIWindow>(o), scale, false);
  cairo_scale(cr, scale, scale);
  uikit::DrawPanels(cr, scale);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  cairo_surface_destroy(s);
  return Finish(pixels, w, h, stride, scale);
}

Ref<UIImage> renderView(const Ref<UIView>& view, CGFloat scale, bool presented) {
  UIKIT_MAIN_THREAD("renderView");
  if (!view) return nullptr;
  const CGRect b = view->bounds();
  int w, h;
  if (!Size(b.size, scale, &w, &h)) return nullptr;
  uikit::CommitNow();
  view->layer()->commitTree();
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w);
  auto* pixels = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(stride) * h, 1));
  if (!pixels) return nullptr;
  cairo_surface_t* s = cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, w, h, stride);
  cairo_t* cr = cairo_create(s);
  cairo_scale(cr, scale, scale);
  cairo_translate(cr, -b.origin.x, -b.origin.y);
  // The view in its own space: its own position and transform undone.
  double m[9];
  view->layer()->mapToSuperlayer(m, presented);
  if (std::fabs(m[2]) < 1e-12 && std::fabs(m[5]) < 1e-12 && m[8] != 0) {
    cairo_matrix_t own;
    cairo_matrix_init(&own, m[0] / m[8], m[1] / m[8], m[3] / m[8], m[4] / m[8], m[6] / m[8], m[7] / m[8]);
    if (cairo_matrix_invert(&own) == CAIRO_STATUS_SUCCESS) cairo_transform(cr, &own);
  }
  uikit::DrawLayerTree(cr, *view->layer(), presented, scale);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  cairo_surface_destroy(s);
  return Finish(pixels, w, h, stride, scale);
}
