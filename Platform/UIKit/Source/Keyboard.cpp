#include <cmath>

#include "Platform/Graphics/Header/CGContextCairo.h"
#include "Platform/Graphics/Header/NSAttributedString.h"
#include "Platform/Graphics/Header/UIFont.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/UIKit/Header/UIApplication.h"
#include "Platform/UIKit/Header/UIScreen.h"
#include "Platform/UIKit/Source/Keyboard.h"

namespace uikit {
namespace {

// The keyboard slides in and out over this time, with curve 7 (the
// keyboard's own), as its notifications say.
constexpr double kKeyboardDuration = 0.25;
constexpr NSInteger kKeyboardCurve = 7;

struct Keyboard {
  bool visible = false;
  double portrait = 216, landscape = 162;
  CGRect frame{};
  RunLoop::Token pending = 0;
};

Keyboard& State() {
  static Keyboard k;
  return k;
}

double Height() {
  const CGRect b = UIScreen::mainScreen()->bounds();
  return b.size.width > b.size.height ? State().landscape : State().portrait;
}

CGRect Shown() {
  const CGRect b = UIScreen::mainScreen()->bounds();
  const double h = Height();
  return CGRectMake(0, b.size.height - h, b.size.width, h);
}

CGRect Hidden() {
  const CGRect b = UIScreen::mainScreen()->bounds();
  return CGRectMake(0, b.size.height, b.size.width, Height());
}

void Post(const NSConstantString& name, CGRect from, CGRect to) {
  auto info = NSDictionary::of({
      {UIKeyboardFrameBeginUserInfoKey, NSValue::valueWithCGRect(from)},
      {UIKeyboardFrameEndUserInfoKey, NSValue::valueWithCGRect(to)},
      {UIKeyboardAnimationDurationUserInfoKey, box(kKeyboardDuration)},
      {UIKeyboardAnimationCurveUserInfoKey, box(kKeyboardCurve)},
      {UIKeyboardIsLocalUserInfoKey, box(true)},
  });
  NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(name, nullptr, info);
}

void Move(bool show) {
  auto& k = State();
  const CGRect from = k.visible ? k.frame : Hidden();
  const CGRect to = show ? Shown() : Hidden();
  if (k.pending) RunLoop::main().cancel(k.pending);
  k.visible = show;
  k.frame = to;
  Post(UIKeyboardWillChangeFrameNotification, from, to);
  Post(show ? UIKeyboardWillShowNotification : UIKeyboardWillHideNotification, from, to);
  k.pending = RunLoop::main().schedule(kKeyboardDuration, [show, from, to] {
    State().pending = 0;
    Post(UIKeyboardDidChangeFrameNotification, from, to);
    Post(show ? UIKeyboardDidShowNotification : UIKeyboardDidHideNotification, from, to);
  });
}

}  // namespace

void KeyboardResponderChanged() {
  auto first = UIResponder::currentFirstResponder();
  const bool wants = first && dynamic_cast<UIKeyInput*>(first.get()) != nullptr;
  if (wants != State().visible) Move(wants);
}

void KeyboardOrientationChanged() {
  auto& k = State();
  if (!k.visible) return;
  const CGRect from = k.frame;
  k.frame = Shown();
  Post(UIKeyboardWillChangeFrameNotification, from, k.frame);
  Post(UIKeyboardDidChangeFrameNotification, from, k.frame);
}

void SetKeyboardHeights(double portrait, double landscape) {
  State().portrait = portrait;
  State().landscape = landscape;
  if (State().visible) State().frame = Shown();
}

bool KeyboardVisible() { return State().visible; }
CGRect KeyboardFrame() { return State().visible ? State().frame : Hidden(); }

void ResetKeyboard() {
  auto& k = State();
  if (k.pending) RunLoop::main().cancel(k.pending);
  k.pending = 0;
  k.visible = false;
}

namespace {

void DrawText(cairo_t* cr, double scale, const char* text, CGRect box, bool light, double size) {
  cairo_surface_t* target = cairo_get_target(cr);
  cairo_save(cr);
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  CGContextRef ctx = CGContextCreateWithCairoSurface(
      target, CGAffineTransformMake(m.xx, m.yx, m.xy, m.yy, m.x0, m.y0));
  (void)scale;
  if (ctx) {
    UIGraphicsPushContext(ctx);
    auto attrs = NSMutableDictionary::dictionary();
    attrs->setObject_forKey(UIFont::boldSystemFontOfSize(size), NSFontAttributeName);
    attrs->setObject_forKey(light ? UIColor::whiteColor() : UIColor::blackColor(), NSForegroundColorAttributeName);
    auto s = nsstr(text);
    const CGSize sz = NSString_NSStringDrawing::sizeWithAttributes(s, attrs);
    NSString_NSStringDrawing::drawAtPoint_withAttributes(
        s, CGPointMake(box.origin.x + (box.size.width - sz.width) / 2, box.origin.y + (box.size.height - sz.height) / 2),
        attrs);
    UIGraphicsPopContext();
  }
  cairo_restore(cr);
}

}  // namespace

void DrawPanels(cairo_t* cr, double scale) {
  auto app = UIApplication::sharedApplication();
  const CGRect bar = app->statusBarFrame();
  if (!CGRectIsEmpty(bar)) {
    const bool light = app->statusBarStyle() == UIStatusBarStyleLightContent;
    const double c = light ? 1 : 0;
    cairo_save(cr);
    if (app->statusBarStyle() == UIStatusBarStyleBlackOpaque) {
      cairo_set_source_rgb(cr, 0, 0, 0);
      cairo_rectangle(cr, bar.origin.x, bar.origin.y, bar.size.width, bar.size.height);
      cairo_fill(cr);
    }
    cairo_set_source_rgba(cr, c, c, c, 1);
    // Signal dots on the left, the battery on the right.
    for (int i = 0; i < 5; ++i) {
      cairo_arc(cr, bar.origin.x + 9 + i * 7, bar.origin.y + bar.size.height / 2, 2.8, 0, 2 * M_PI);
      cairo_fill(cr);
    }
    const double bx = CGRectGetMaxX(bar) - 32, by = bar.origin.y + 6;
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, bx + 0.5, by + 0.5, 22, 9);
    cairo_stroke(cr);
    cairo_rectangle(cr, bx + 23, by + 3, 2, 4);
    cairo_fill(cr);
    cairo_rectangle(cr, bx + 2, by + 2, 19, 6);
    cairo_fill(cr);
    cairo_restore(cr);
    DrawText(cr, scale, "9:41", bar, light, 12);
  }
  if (KeyboardVisible()) {
    const CGRect k = KeyboardFrame();
    cairo_save(cr);
    cairo_set_source_rgb(cr, 0.82, 0.84, 0.86);
    cairo_rectangle(cr, k.origin.x, k.origin.y, k.size.width, k.size.height);
    cairo_fill(cr);
    // Four rows of keys.
    const double rowH = k.size.height / 4;
    const int keys[4] = {10, 9, 9, 3};
    cairo_set_source_rgb(cr, 1, 1, 1);
    for (int row = 0; row < 4; ++row) {
      const int n = keys[row];
      const double gap = 6, w = (k.size.width - gap * (n + 1)) / n;
      for (int i = 0; i < n; ++i) {
        const double x = k.origin.x + gap + i * (w + gap), y = k.origin.y + row * rowH + 6;
        cairo_rectangle(cr, x, y, w, rowH - 12);
        cairo_fill(cr);
      }
    }
    cairo_restore(cr);
  }
}

}  // namespace uikit

void UIKitSetKeyboardHeights(double portrait, double landscape) { uikit::SetKeyboardHeights(portrait, landscape); }
