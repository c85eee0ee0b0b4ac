#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Platform/Graphics/Header/CGContextCairo.h"
#include "Platform/Graphics/Header/NSAttributedString.h"
#include "Platform/Graphics/Header/UIFont.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/UIKit/Header/UIApplication.h"
#include "Platform/UIKit/Header/UIDevice.h"
#include "Platform/UIKit/Header/UITextField.h"
#include "Platform/UIKit/Header/UITextView.h"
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

// Text centred in box (lowered by drop) in the current context.
void DrawCentred(const char* text, CGRect box, const Ref<NSMutableDictionary>& attrs, double drop = 0) {
  auto s = nsstr(text);
  const CGSize sz = NSString_NSStringDrawing::sizeWithAttributes(s, attrs);
  NSString_NSStringDrawing::drawAtPoint_withAttributes(
      s, CGPointMake(box.origin.x + (box.size.width - sz.width) / 2, box.origin.y + (box.size.height - sz.height) / 2 + drop),
      attrs);
}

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
    DrawCentred(text, box, attrs);
    UIGraphicsPopContext();
  }
  cairo_restore(cr);
}

// What the first responder asks of the keys: the return key's title and
// whether the letters show capitals (shift on at the start of a field that
// capitalises).
struct KeyboardLook {
  const char* returnTitle = "return";
  bool returnHighlighted = false;
  bool shifted = false;
};

KeyboardLook LookOfFirstResponder() {
  KeyboardLook look;
  auto first = UIResponder::currentFirstResponder();
  UIReturnKeyType type = UIReturnKeyDefault;
  bool capitalises = true;
  bool empty = true;
  if (auto field = std::dynamic_pointer_cast<UITextField>(first)) {
    type = field->returnKeyType();
    capitalises = field->autocapitalizationType() != UITextAutocapitalizationTypeNone;
    empty = !field->hasText();
  } else if (auto view = std::dynamic_pointer_cast<UITextView>(first)) {
    type = view->returnKeyType();
    empty = !view->hasText();
  }
  switch (type) {
    case UIReturnKeyGo: look.returnTitle = "Go"; break;
    case UIReturnKeySearch: look.returnTitle = "Search"; break;
    case UIReturnKeySend: look.returnTitle = "Send"; break;
    case UIReturnKeyDone: look.returnTitle = "Done"; break;
    default: break;
  }
  look.returnHighlighted = std::string(look.returnTitle) != "return";
  look.shifted = capitalises && empty;
  return look;
}

enum class KeyKind { letter, special, space, action };
enum class KeyGlyph { none, shift, remove, hide };

struct Key {
  std::string label;
  CGRect box;
  KeyKind kind;
  KeyGlyph glyph = KeyGlyph::none;
};

// The phone's rows: q-p; a-l; shift, z-m, delete; numbers, space, return.
// The tablet's: q-p and delete; a-l and return; shift, z-m, punctuation,
// shift; numbers, space, numbers, hide.
std::vector<Key> LayOutKeys(CGRect k, bool pad, const KeyboardLook& look) {
  const double W = k.size.width, pitch = k.size.height / 4;
  const double gap = std::max(5.0, std::round(W * 0.016)), margin = gap / 2;
  const double keyH = std::round(pitch * 0.78), u = (W - 2 * margin - 9 * gap) / 10;
  auto top = [&](int row) { return k.origin.y + row * pitch + std::round((pitch - keyH) * 0.75); };
  auto letters = [&](const char* row) {
    std::vector<std::string> out;
    for (const char* c = row; *c; ++c) out.emplace_back(1, look.shifted ? static_cast<char>(*c - 'a' + 'A') : *c);
    return out;
  };
  std::vector<Key> keys;
  auto add = [&](std::string label, double x, int row, double w, KeyKind kind, KeyGlyph glyph = KeyGlyph::none) {
    keys.push_back({std::move(label), CGRectMake(k.origin.x + x, top(row), w, keyH), kind, glyph});
  };
  auto run = [&](const std::vector<std::string>& row, double x, int r) {
    for (const auto& l : row) {
      add(l, x, r, u, KeyKind::letter);
      x += u + gap;
    }
    return x;
  };
  if (!pad) {
    run(letters("qwertyuiop"), margin, 0);
    run(letters("asdfghjkl"), margin + (u + gap) / 2, 1);
    const double side = std::round(u * 1.33);
    add("", margin, 2, side, KeyKind::special, KeyGlyph::shift);
    run(letters("zxcvbnm"), (W - (7 * u + 6 * gap)) / 2, 2);
    add("", W - margin - side, 2, side, KeyKind::special, KeyGlyph::remove);
    const double numbers = std::round(u * 1.3), ret = std::round(u * 2.75);
    add("123", margin, 3, numbers, KeyKind::special);
    add("space", margin + numbers + gap, 3, W - 2 * margin - numbers - ret - 2 * gap, KeyKind::space);
    add(look.returnTitle, W - margin - ret, 3, ret, look.returnHighlighted ? KeyKind::action : KeyKind::special);
    return keys;
  }
  // The tablet's letter keys leave room for a wide key at the row's end.
  const double v = (W - 2 * margin - 10 * gap) / 11.4;
  auto padRun = [&](const std::vector<std::string>& row, double x, int r) {
    for (const auto& l : row) {
      keys.push_back({l, CGRectMake(k.origin.x + x, top(r), v, keyH), KeyKind::letter});
      x += v + gap;
    }
    return x;
  };
  double x = padRun(letters("qwertyuiop"), margin, 0);
  add("", x, 0, W - margin - x, KeyKind::special, KeyGlyph::remove);
  x = padRun(letters("asdfghjkl"), margin + v / 2, 1);
  add(look.returnTitle, x, 1, W - margin - x, look.returnHighlighted ? KeyKind::action : KeyKind::special);
  add("", margin, 2, v, KeyKind::special, KeyGlyph::shift);
  x = padRun(letters("zxcvbnm"), margin + v + gap, 2);
  x = padRun({look.shifted ? "!" : ",", look.shifted ? "?" : "."}, x, 2);
  add("", x, 2, W - margin - x, KeyKind::special, KeyGlyph::shift);
  const double numbers = std::round(v * 1.5);
  add(".?123", margin, 3, numbers, KeyKind::special);
  add("", margin + numbers + gap, 3, W - 2 * margin - 2 * numbers - v - 3 * gap, KeyKind::space);
  add(".?123", W - margin - v - gap - numbers, 3, numbers, KeyKind::special);
  add("", W - margin - v, 3, v, KeyKind::special, KeyGlyph::hide);
  return keys;
}

void RoundedRect(cairo_t* cr, CGRect r, double radius) {
  const double x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
  cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void DrawGlyph(cairo_t* cr, const Key& key, bool shifted) {
  const CGRect b = key.box;
  const double cx = b.origin.x + b.size.width / 2, cy = b.origin.y + b.size.height / 2;
  const double s = std::min(b.size.height * 0.42, 18.0);
  cairo_save(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, 1.2);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  switch (key.glyph) {
    case KeyGlyph::shift:
      // An arrow up: a head over a short stem, filled while shift is on.
      cairo_move_to(cr, cx, cy - s / 2);
      cairo_line_to(cr, cx + s / 2, cy);
      cairo_line_to(cr, cx + s / 4, cy);
      cairo_line_to(cr, cx + s / 4, cy + s / 2);
      cairo_line_to(cr, cx - s / 4, cy + s / 2);
      cairo_line_to(cr, cx - s / 4, cy);
      cairo_line_to(cr, cx - s / 2, cy);
      cairo_close_path(cr);
      if (shifted) cairo_fill_preserve(cr);
      cairo_stroke(cr);
      break;
    case KeyGlyph::remove: {
      // A tag pointing left with a cross in it.
      const double w = s * 1.3, h = s * 0.85, x0 = cx - w / 2, y0 = cy - h / 2;
      cairo_move_to(cr, x0, cy);
      cairo_line_to(cr, x0 + h / 2, y0);
      cairo_line_to(cr, x0 + w, y0);
      cairo_line_to(cr, x0 + w, y0 + h);
      cairo_line_to(cr, x0 + h / 2, y0 + h);
      cairo_close_path(cr);
      cairo_stroke(cr);
      const double mx = x0 + h / 2 + (w - h / 2) / 2, d = h * 0.22;
      cairo_move_to(cr, mx - d, cy - d);
      cairo_line_to(cr, mx + d, cy + d);
      cairo_move_to(cr, mx + d, cy - d);
      cairo_line_to(cr, mx - d, cy + d);
      cairo_stroke(cr);
      break;
    }
    case KeyGlyph::hide: {
      // A small keyboard over a chevron pointing down.
      const double w = s * 1.3, h = s * 0.7, x0 = cx - w / 2, y0 = cy - s / 2;
      cairo_rectangle(cr, x0, y0, w, h);
      cairo_stroke(cr);
      for (int i = 1; i < 4; ++i) {
        cairo_move_to(cr, x0 + w * i / 4, y0);
        cairo_line_to(cr, x0 + w * i / 4, y0 + h);
      }
      cairo_stroke(cr);
      cairo_move_to(cr, cx - s / 5, y0 + h + s * 0.12);
      cairo_line_to(cr, cx, y0 + h + s * 0.3);
      cairo_line_to(cr, cx + s / 5, y0 + h + s * 0.12);
      cairo_stroke(cr);
      break;
    }
    case KeyGlyph::none:
      break;
  }
  cairo_restore(cr);
}

void DrawKeyboard(cairo_t* cr, CGRect k) {
  const bool pad = UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad;
  const KeyboardLook look = LookOfFirstResponder();
  const auto keys = LayOutKeys(k, pad, look);
  cairo_save(cr);
  cairo_set_source_rgb(cr, 209 / 255.0, 213 / 255.0, 219 / 255.0);
  cairo_rectangle(cr, k.origin.x, k.origin.y, k.size.width, k.size.height);
  cairo_fill(cr);
  for (const auto& key : keys) {
    // A key casts a one-point shadow below it.
    cairo_set_source_rgb(cr, 136 / 255.0, 138 / 255.0, 142 / 255.0);
    RoundedRect(cr, CGRectOffset(key.box, 0, 1), 5);
    cairo_fill(cr);
    switch (key.kind) {
      case KeyKind::letter:
      case KeyKind::space: cairo_set_source_rgb(cr, 1, 1, 1); break;
      case KeyKind::special: cairo_set_source_rgb(cr, 172 / 255.0, 179 / 255.0, 188 / 255.0); break;
      case KeyKind::action: cairo_set_source_rgb(cr, 0, 122 / 255.0, 1); break;
    }
    RoundedRect(cr, key.box, 5);
    cairo_fill(cr);
    if (key.glyph != KeyGlyph::none) DrawGlyph(cr, key, look.shifted);
  }
  cairo_restore(cr);

  // The labels, in the system font, through one context over the same pixels.
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  CGContextRef ctx = CGContextCreateWithCairoSurface(
      cairo_get_target(cr), CGAffineTransformMake(m.xx, m.yx, m.xy, m.yy, m.x0, m.y0));
  if (!ctx) return;
  UIGraphicsPushContext(ctx);
  const double letterSize = pad ? 24 : (k.size.height > 200 ? 22 : 20), wordSize = pad ? 18 : 16;
  auto attributes = [](double size, const Ref<UIColor>& colour) {
    auto attrs = NSMutableDictionary::dictionary();
    attrs->setObject_forKey(UIFont::systemFontOfSize(size), NSFontAttributeName);
    attrs->setObject_forKey(colour, NSForegroundColorAttributeName);
    return attrs;
  };
  auto letter = attributes(letterSize, UIColor::blackColor());
  auto word = attributes(wordSize, UIColor::blackColor());
  auto action = attributes(wordSize, UIColor::whiteColor());
  for (const auto& key : keys) {
    if (key.label.empty()) continue;
    const bool single = key.kind == KeyKind::letter;
    // Letters sit a little low, as capitals centre on their cap height.
    DrawCentred(key.label.c_str(), key.box, key.kind == KeyKind::action ? action : single ? letter : word,
                single ? letterSize * 0.06 : 0);
  }
  UIGraphicsPopContext();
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
  if (KeyboardVisible()) DrawKeyboard(cr, KeyboardFrame());
}

}  // namespace uikit

void UIKitSetKeyboardHeights(double portrait, double landscape) { uikit::SetKeyboardHeights(portrait, landscape); }
