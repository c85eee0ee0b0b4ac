// The view kit's render of a full screen of the largest phone (414 x 736
// points at scale 3: 1242 x 2208 pixels): 200 views in a grid, 30 each solid,
// bordered, rounded and clipping an overhanging child, 40 images and 40
// labels. The peer draws the same picture with Cairo calls, from the same
// images and label pictures, into the same pixels.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "Platform/UIKit/Header/UIKit.h"

namespace {

constexpr double kW = 414, kH = 736, kScale = 3;
constexpr int kCols = 10, kRows = 20;
constexpr int kPixelsW = 1242, kPixelsH = 2208;

void PeakMemory(benchmark::State& state) {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  state.counters["peak_rss_MiB"] = static_cast<double>(u.ru_maxrss) / 1024.0;
}

enum class Kind { Solid, Bordered, Rounded, Clipped, Image, Label };

Kind KindOf(int i) {
  if (i % 5 == 3) return Kind::Image;
  if (i % 5 == 4) return Kind::Label;
  const int shape = (i / 5 * 3 + i % 5) % 4;
  return static_cast<Kind>(shape);
}

CGRect Cell(int i) {
  const double w = kW / kCols, h = kH / kRows;
  const int c = i % kCols, r = i / kCols;
  return CGRectMake(c * w + 2, r * h + 2, w - 4, h - 4);
}

double Hue(int i) { return std::fmod(i * 0.137, 1.0); }

Ref<UIImage> Cover() {
  static Ref<UIImage> img = [] {
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(32, 32), true, 3);
    UIColor::colorWithRed_green_blue_alpha(0.9, 0.85, 0.7, 1)->setFill();
    UIRectFill(CGRectMake(0, 0, 32, 32));
    UIColor::colorWithRed_green_blue_alpha(0.5, 0.2, 0.1, 1)->setFill();
    UIRectFill(CGRectMake(4, 4, 24, 10));
    auto i = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return i;
  }();
  return img;
}

Ref<NSDictionary> LabelAttributes() {
  static Ref<NSDictionary> attrs = [] {
    auto a = NSMutableDictionary::dictionary();
    a->setObject_forKey(UIFont::systemFontOfSize(11), NSFontAttributeName);
    a->setObject_forKey(UIColor::darkGrayColor(), NSForegroundColorAttributeName);
    return a;
  }();
  return attrs;
}

class Label : public UIView {
  NS_CLASS(Label, UIView)
 public:
  Ref<NSString> text;
  void drawRect(CGRect) override { NSString_NSStringDrawing::drawAtPoint_withAttributes(text, CGPointMake(2, 8), LabelAttributes()); }
};

struct Screen {
  Ref<UIWindow> window;
  std::vector<Ref<UIView>> views;
};

Screen Build() {
  UIScreen::mainScreen()->configure(CGSizeMake(kW, kH), kScale);
  Screen s;
  s.window = UIWindow::new_();
  s.window->setBackgroundColor(UIColor::whiteColor());
  s.window->makeKeyAndVisible();
  UIApplication::sharedApplication()->setStatusBarHidden(true);
  for (int i = 0; i < kCols * kRows; ++i) {
    const CGRect f = Cell(i);
    auto color = UIColor::colorWithHue_saturation_brightness_alpha(Hue(i), 0.5, 0.9, 1);
    Ref<UIView> v;
    switch (KindOf(i)) {
      case Kind::Solid:
        v = UIView::alloc()->initWithFrame(f);
        v->setBackgroundColor(color);
        break;
      case Kind::Bordered:
        v = UIView::alloc()->initWithFrame(f);
        v->setBackgroundColor(UIColor::whiteColor());
        v->layer()->setBorderWidth(1);
        v->layer()->setBorderColor(color->CGColor());
        break;
      case Kind::Rounded:
        v = UIView::alloc()->initWithFrame(f);
        v->setBackgroundColor(color);
        v->layer()->setCornerRadius(8);
        break;
      case Kind::Clipped: {
        v = UIView::alloc()->initWithFrame(f);
        v->setBackgroundColor(color);
        v->setClipsToBounds(true);
        auto child = UIView::alloc()->initWithFrame(CGRectMake(f.size.width / 2, f.size.height / 2, f.size.width, f.size.height));
        child->setBackgroundColor(UIColor::blackColor());
        v->addSubview(child);
        break;
      }
      case Kind::Image: {
        auto iv = UIImageView::alloc()->initWithImage(Cover());
        iv->setFrame(f);
        iv->setContentMode(UIViewContentModeScaleAspectFill);
        iv->setClipsToBounds(true);
        v = iv;
        break;
      }
      case Kind::Label: {
        auto l = Label::alloc();
        l->initWithFrame(f);
        l->text = NSString::stringWithFormat("书 %d", i);
        v = l;
        break;
      }
    }
    s.window->addSubview(v);
    s.views.push_back(v);
  }
  return s;
}

void BM_RenderScreen(benchmark::State& state) {
  auto s = Build();
  std::vector<uint8_t> pixels(static_cast<size_t>(kPixelsW) * kPixelsH * 4);
  renderInto(s.window, kScale, pixels.data(), kPixelsW, kPixelsH, kPixelsW * 4);  // draws the labels once
  for (auto _ : state) {
    renderInto(s.window, kScale, pixels.data(), kPixelsW, kPixelsH, kPixelsW * 4);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.counters["views"] = static_cast<double>(s.views.size());
  PeakMemory(state);
}
BENCHMARK(BM_RenderScreen)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// A frame in which one view moved and one label changed its text: the
// layout, the label's redraw and the render.
void BM_RenderScreenAfterChange(benchmark::State& state) {
  auto s = Build();
  std::vector<uint8_t> pixels(static_cast<size_t>(kPixelsW) * kPixelsH * 4);
  renderInto(s.window, kScale, pixels.data(), kPixelsW, kPixelsH, kPixelsW * 4);
  int n = 0;
  for (auto _ : state) {
    auto& v = s.views[static_cast<size_t>(n % 5)];
    v->setCenter(CGPointMake(v->center().x + ((n & 1) ? 1 : -1), v->center().y));
    auto label = std::static_pointer_cast<Label>(s.views[4]);
    label->text = NSString::stringWithFormat("书 %d", n++);
    label->setNeedsDisplay();
    renderInto(s.window, kScale, pixels.data(), kPixelsW, kPixelsH, kPixelsW * 4);
    benchmark::DoNotOptimize(pixels.data());
  }
  PeakMemory(state);
}
BENCHMARK(BM_RenderScreenAfterChange)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The peer: the same picture in Cairo calls, the labels and the cover from
// the same pictures the views hold.
void RoundedRect(cairo_t* cr, CGRect r, double radius) {
  const double x0 = r.origin.x, y0 = r.origin.y, x1 = x0 + r.size.width, y1 = y0 + r.size.height;
  cairo_new_sub_path(cr);
  cairo_arc(cr, x1 - radius, y0 + radius, radius, -M_PI / 2, 0);
  cairo_arc(cr, x1 - radius, y1 - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, x0 + radius, y1 - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, x0 + radius, y0 + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

cairo_surface_t* SurfaceOf(const CGImageRef& img) {
  auto provider = CGImageGetDataProvider(img);
  return cairo_image_surface_create_for_data(const_cast<uint8_t*>(provider->bytes()),
                                             img->bitmapInfo() == 0x2006 ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32,
                                             static_cast<int>(img->width()), static_cast<int>(img->height()),
                                             static_cast<int>(img->bytesPerRow()));
}

void BM_CairoPeer(benchmark::State& state) {
  auto s = Build();
  std::vector<uint8_t> pixels(static_cast<size_t>(kPixelsW) * kPixelsH * 4);
  renderInto(s.window, kScale, pixels.data(), kPixelsW, kPixelsH, kPixelsW * 4);
  std::vector<cairo_surface_t*> labels(s.views.size(), nullptr);
  for (size_t i = 0; i < s.views.size(); ++i)
    if (s.views[i]->layer()->backing()) labels[i] = SurfaceOf(s.views[i]->layer()->backing());
  cairo_surface_t* cover = SurfaceOf(Cover()->CGImage());
  cairo_surface_t* target =
      cairo_image_surface_create_for_data(pixels.data(), CAIRO_FORMAT_ARGB32, kPixelsW, kPixelsH, kPixelsW * 4);
  for (auto _ : state) {
    cairo_t* cr = cairo_create(target);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_scale(cr, kScale, kScale);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, 0, 0, kW, kH);
    cairo_fill(cr);
    for (int i = 0; i < kCols * kRows; ++i) {
      const CGRect f = Cell(i);
      CGFloat rgb[4];
      UIColor::colorWithHue_saturation_brightness_alpha(Hue(i), 0.5, 0.9, 1)->getRed_green_blue_alpha(&rgb[0], &rgb[1], &rgb[2], &rgb[3]);
      switch (KindOf(i)) {
        case Kind::Solid:
          cairo_set_source_rgb(cr, rgb[0], rgb[1], rgb[2]);
          cairo_rectangle(cr, f.origin.x, f.origin.y, f.size.width, f.size.height);
          cairo_fill(cr);
          break;
        case Kind::Bordered:
          cairo_set_source_rgb(cr, 1, 1, 1);
          cairo_rectangle(cr, f.origin.x, f.origin.y, f.size.width, f.size.height);
          cairo_fill(cr);
          cairo_set_source_rgb(cr, rgb[0], rgb[1], rgb[2]);
          cairo_set_line_width(cr, 1);
          cairo_rectangle(cr, f.origin.x + 0.5, f.origin.y + 0.5, f.size.width - 1, f.size.height - 1);
          cairo_stroke(cr);
          break;
        case Kind::Rounded:
          cairo_set_source_rgb(cr, rgb[0], rgb[1], rgb[2]);
          RoundedRect(cr, f, 8);
          cairo_fill(cr);
          break;
        case Kind::Clipped:
          cairo_save(cr);
          cairo_rectangle(cr, f.origin.x, f.origin.y, f.size.width, f.size.height);
          cairo_clip(cr);
          cairo_set_source_rgb(cr, rgb[0], rgb[1], rgb[2]);
          cairo_paint(cr);
          cairo_set_source_rgb(cr, 0, 0, 0);
          cairo_rectangle(cr, f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2, f.size.width, f.size.height);
          cairo_fill(cr);
          cairo_restore(cr);
          break;
        case Kind::Image: {
          cairo_save(cr);
          cairo_rectangle(cr, f.origin.x, f.origin.y, f.size.width, f.size.height);
          cairo_clip(cr);
          const double k = std::max(f.size.width, f.size.height) / 32;
          cairo_translate(cr, f.origin.x + (f.size.width - 32 * k) / 2, f.origin.y + (f.size.height - 32 * k) / 2);
          cairo_scale(cr, k / 3, k / 3);
          cairo_set_source_surface(cr, cover, 0, 0);
          cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
          cairo_paint(cr);
          cairo_restore(cr);
          break;
        }
        case Kind::Label:
          if (labels[static_cast<size_t>(i)]) {
            cairo_save(cr);
            cairo_translate(cr, f.origin.x, f.origin.y);
            cairo_scale(cr, 1 / kScale, 1 / kScale);
            cairo_set_source_surface(cr, labels[static_cast<size_t>(i)], 0, 0);
            cairo_paint(cr);
            cairo_restore(cr);
          }
          break;
      }
    }
    cairo_destroy(cr);
    benchmark::DoNotOptimize(pixels.data());
  }
  cairo_surface_destroy(target);
  cairo_surface_destroy(cover);
  for (auto* l : labels)
    if (l) cairo_surface_destroy(l);
  PeakMemory(state);
}
BENCHMARK(BM_CairoPeer)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
