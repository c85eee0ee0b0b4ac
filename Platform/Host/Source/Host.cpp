// Profiles, the input mapping, the loop's timing, roots and pictures.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>

#include "Platform/Host/Header/Host.h"
#include "Platform/Host/Header/HostSample.h"

namespace Host {

// ------------------------------------------------------------- profiles

const std::vector<Profile>& profiles() {
  static const std::vector<Profile> all = {
      {"iphone4", {320, 480}, 2, UIUserInterfaceIdiomPhone, "iPhone", "iPhone3,1", "7.1.2", 216, 162},
      {"iphone5", {320, 568}, 2, UIUserInterfaceIdiomPhone, "iPhone", "iPhone5,2", "8.4", 216, 162},
      {"iphone6", {375, 667}, 2, UIUserInterfaceIdiomPhone, "iPhone", "iPhone7,2", "9.3", 216, 162},
      {"iphone6plus", {414, 736}, 3, UIUserInterfaceIdiomPhone, "iPhone", "iPhone7,1", "9.3", 226, 162},
      {"ipad", {768, 1024}, 2, UIUserInterfaceIdiomPad, "iPad", "iPad4,1", "9.3", 264, 352},
      {"ipadmini", {768, 1024}, 2, UIUserInterfaceIdiomPad, "iPad", "iPad4,4", "9.3", 264, 352},
  };
  return all;
}

const Profile* profileNamed(std::string_view name) {
  for (const auto& p : profiles())
    if (p.name == name) return &p;
  return nullptr;
}

void applyProfile(const Profile& p) {
  UIApplication::sharedApplication()->setStatusBarOrientation(UIInterfaceOrientationPortrait);
  UIDevice::Profile d;
  d.name = p.model;
  d.model = p.model;
  d.systemVersion = p.systemVersion;
  d.machine = p.machine;
  d.idiom = p.idiom;
  UIDevice::currentDevice()->configure(d);
  UIScreen::mainScreen()->configure(p.points, p.scale);
  SystemProfile::setLocaleIdentifier("zh_CN");
  SystemProfile::setTimeZoneName("Asia/Shanghai");
  SystemProfile::setPreferredLanguages({"zh-Hans", "en"});
  UIKitSetKeyboardHeights(p.keyboardPortrait, p.keyboardLandscape);
}

PixelSize renderPixels(const Profile& p, bool landscape) {
  const int w = static_cast<int>(std::lround(p.points.width * p.scale));
  const int h = static_cast<int>(std::lround(p.points.height * p.scale));
  return landscape ? PixelSize{h, w} : PixelSize{w, h};
}

PixelSize windowPixels(const Profile& p, bool landscape, double zoom) {
  PixelSize s = renderPixels(p, landscape);
  if (!(zoom > 0) || !std::isfinite(zoom)) zoom = 1;
  s.width = std::max(1, static_cast<int>(std::lround(s.width * zoom)));
  s.height = std::max(1, static_cast<int>(std::lround(s.height * zoom)));
  return s;
}

// ---------------------------------------------------------------- input

namespace {

// Sends touch events to the key window, keeping one UITouch a finger.
class WindowSink : public TouchSink {
 public:
  void deliver(const std::vector<Finger>& fingers, double time) override {
    auto window = UIApplication::sharedApplication()->keyWindow();
    if (!window) return;
    if (touches_.size() != fingers.size() || window_.lock() != window) {
      touches_.clear();
      for (size_t i = 0; i < fingers.size(); ++i) {
        auto t = UITouch::new_();
        t->setWindow(window);
        touches_.push_back(t);
      }
      window_ = window;
    }
    auto e = UIEvent::eventWithType_subtype(UIEventTypeTouches, UIEventSubtypeNone);
    e->setTimestamp(time);
    bool over = true;
    for (size_t i = 0; i < fingers.size(); ++i) {
      auto& t = touches_[i];
      t->setPhase(fingers[i].phase);
      t->setWindowLocation(fingers[i].point, time);
      e->touchList().push_back(t);
      over = over && (fingers[i].phase == UITouchPhaseEnded || fingers[i].phase == UITouchPhaseCancelled);
    }
    UIApplication::sharedApplication()->sendEvent(e);
    if (over) touches_.clear();
  }

 private:
  std::vector<Ref<UITouch>> touches_;
  Weak<UIWindow> window_;
};

}  // namespace

InputMapper::InputMapper(TouchSink* sink) : sink_(sink) {
  if (!sink_) {
    own_ = std::make_unique<WindowSink>();
    sink_ = own_.get();
  }
}

InputMapper::~InputMapper() = default;

std::vector<CGPoint> InputMapper::fingersFor(CGPoint m) const {
  switch (mode_) {
    case Mode::Pinch: {
      // The first finger follows the pointer from kPinchArm right of the
      // press; the second mirrors it through the press point.
      const CGPoint a{m.x + kPinchArm, m.y};
      return {a, CGPointMake(2 * press_.x - a.x, 2 * press_.y - a.y)};
    }
    case Mode::Two:
      return {CGPointMake(m.x - kTwoFingerGap / 2, m.y), CGPointMake(m.x + kTwoFingerGap / 2, m.y)};
    default:
      return {m};
  }
}

void InputMapper::send(const std::vector<CGPoint>& points, UITouchPhase phase, double time) {
  std::vector<Finger> fingers;
  for (size_t i = 0; i < points.size(); ++i) {
    UITouchPhase p = phase;
    // A finger that has not moved is stationary in a moved event.
    if (phase == UITouchPhaseMoved && i < last_.size() && CGPointEqualToPoint(points[i], last_[i]))
      p = UITouchPhaseStationary;
    fingers.push_back({points[i], p});
  }
  last_ = points;
  sink_->deliver(fingers, time);
}

void InputMapper::pointerDown(CGPoint point, unsigned modifiers, double time) {
  if (mode_ != Mode::None) cancel(time);
  press_ = point;
  mode_ = (modifiers & ModCtrl) ? Mode::Pinch : (modifiers & ModShift) ? Mode::Two : Mode::One;
  last_.clear();
  send(fingersFor(point), UITouchPhaseBegan, time);
}

void InputMapper::pointerMove(CGPoint point, double time) {
  if (mode_ == Mode::None) return;
  auto points = fingersFor(point);
  if (points == last_) return;
  send(points, UITouchPhaseMoved, time);
}

void InputMapper::pointerUp(CGPoint point, double time) {
  if (mode_ == Mode::None) return;
  auto points = fingersFor(point);
  send(points, UITouchPhaseEnded, time);
  mode_ = Mode::None;
  last_.clear();
}

void InputMapper::cancel(double time) {
  if (mode_ == Mode::None) return;
  send(last_, UITouchPhaseCancelled, time);
  mode_ = Mode::None;
  last_.clear();
}

bool InputMapper::wheel(CGPoint point, double dx, double dy) {
  auto window = UIApplication::sharedApplication()->keyWindow();
  if (!window || (dx == 0 && dy == 0)) return false;
  for (auto v = window->hitTest_withEvent(point, nullptr); v; v = v->superview()) {
    auto scroll = as<UIScrollView>(v);
    if (!scroll || !scroll->isScrollEnabled()) continue;
    const CGSize size = scroll->bounds().size, content = scroll->contentSize();
    const UIEdgeInsets in = scroll->contentInset();
    const double maxX = std::max(-in.left, content.width + in.right - size.width);
    const double maxY = std::max(-in.top, content.height + in.bottom - size.height);
    CGPoint o = scroll->contentOffset();
    // The wheel moves the content as a drag would: a notch up shows what is above.
    CGPoint to{std::clamp(o.x + dx * kWheelStep, -in.left, maxX), std::clamp(o.y - dy * kWheelStep, -in.top, maxY)};
    if (CGPointEqualToPoint(to, o)) continue;
    scroll->setContentOffset(to);
    return true;
  }
  return false;
}

UIKeyModifierFlags keyModifierFlags(unsigned m) {
  UIKeyModifierFlags f = 0;
  if (m & ModShift) f |= UIKeyModifierShift;
  if (m & ModCtrl) f |= UIKeyModifierControl;
  if (m & ModAlt) f |= UIKeyModifierAlternate;
  if (m & ModGui) f |= UIKeyModifierCommand;
  return f;
}

Command InputMapper::key(Key key, unsigned modifiers, std::string_view character) {
  auto app = UIApplication::sharedApplication();
  const UIKeyModifierFlags flags = keyModifierFlags(modifiers);
  auto input = [&](const Ref<NSString>& s) { app->handleKeyInput(s, flags); };
  switch (key) {
    case Key::F5: return Command::RotateLeft;
    case Key::F6: return Command::RotateRight;
    case Key::F7: return Command::Home;
    case Key::F8: return Command::MemoryWarning;
    case Key::F9: return Command::StatusBarTap;
    case Key::F12: return Command::Screenshot;
    case Key::Up: input(UIKeyInputUpArrow); break;
    case Key::Down: input(UIKeyInputDownArrow); break;
    case Key::Left: input(UIKeyInputLeftArrow); break;
    case Key::Right: input(UIKeyInputRightArrow); break;
    case Key::Escape: input(UIKeyInputEscape); break;
    case Key::Return: input("\r"_ns); break;
    case Key::Backspace: input("\b"_ns); break;
    case Key::Space:
      // Plain space comes as text; with a command modifier it is a key command.
      if (modifiers & (ModCtrl | ModAlt | ModGui)) input(" "_ns);
      break;
    case Key::Character:
      if (!character.empty() && (modifiers & (ModCtrl | ModAlt | ModGui))) input(nsstr(character));
      break;
    case Key::Other: break;
  }
  return Command::None;
}

void InputMapper::text(std::string_view utf8) {
  size_t i = 0;
  while (i < utf8.size()) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    n = std::min(n, utf8.size() - i);
    UIApplication::sharedApplication()->handleKeyInput(nsstr(utf8.substr(i, n)), 0);
    i += n;
  }
}

// ----------------------------------------------------------------- loop

double waitSeconds(double now, double nextDue, bool animating, double lastFrame) {
  double until = nextDue;
  if (animating) until = std::min(until, std::max(lastFrame + kFrameInterval, now));
  if (!std::isfinite(until)) return -1;
  return std::max(0.0, until - now);
}

int waitMilliseconds(double seconds) {
  if (seconds < 0) return -1;
  const double ms = std::ceil(seconds * 1000 - 1e-9);
  if (ms >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  return static_cast<int>(std::max(0.0, ms));
}

bool isIdle(double now, double nextDue, bool animating) { return !animating && !(nextDue - now < kIdleHorizon); }

namespace {

bool LayerAnimating(const Ref<CALayer>& layer, double now) {
  if (!layer) return false;
  auto keys = layer->animationKeys();
  if (keys) {
    for (const id& k : *keys) {
      auto anim = layer->animationForKey(as<NSString>(k));
      if (!anim) continue;
      // Removed animations leave when they end; kept ones run to their end.
      if (anim->isRemovedOnCompletion()) return true;
      const double passes = anim->repeatCount() > 0 ? anim->repeatCount() : 1;
      if (!std::isfinite(passes) || now < anim->beginTime() + anim->duration() * passes) return true;
    }
  }
  auto subs = layer->sublayers();
  if (subs)
    for (const id& s : *subs)
      if (LayerAnimating(as<CALayer>(s), now)) return true;
  return false;
}

}  // namespace

bool isAnimating(const Ref<UIWindow>& window) {
  return window && LayerAnimating(window->layer(), RunLoop::main().now());
}

// ---------------------------------------------------------------- roots

namespace {

std::map<std::string, RootFactory>& Roots() {
  static std::map<std::string, RootFactory> roots = {
      {"sample", [] { return Ref<UIApplicationDelegate>(HostSampleDelegate::new_()); }},
  };
  return roots;
}

}  // namespace

void registerRoot(const std::string& name, RootFactory factory) { Roots()[name] = std::move(factory); }

Ref<UIApplicationDelegate> makeRoot(const std::string& name) {
  auto it = Roots().find(name);
  return it == Roots().end() ? nullptr : it->second();
}

std::vector<std::string> rootNames() {
  std::vector<std::string> names;
  for (auto& [n, f] : Roots()) names.push_back(n);
  return names;
}

// ----------------------------------------------------------- pictures

namespace {

// Whether a window other than the key one is shown: then the screen is
// drawn whole, or an alert's window would stand on black.
bool OthersShown(const Ref<UIWindow>& key) {
  auto shown = UIWindowVisibleWindows();
  for (const id& o : *shown)
    if (as<UIWindow>(o) != key) return true;
  return false;
}

}  // namespace

uint64_t shownGeneration(const Ref<UIWindow>& key) {
  uint64_t sum = key ? key->layer()->generation() : 0;
  auto shown = UIWindowVisibleWindows();
  for (const id& o : *shown)
    if (auto w = as<UIWindow>(o); w && w != key) sum += w->layer()->generation() + 1;
  return sum + (static_cast<uint64_t>(shown->count()) << 48);
}

bool anyShownAnimating(const Ref<UIWindow>& key) {
  if (isAnimating(key)) return true;
  auto shown = UIWindowVisibleWindows();
  for (const id& o : *shown)
    if (auto w = as<UIWindow>(o); w && w != key && isAnimating(w)) return true;
  return false;
}

Ref<UIImage> renderKeyWindow() {
  auto window = UIApplication::sharedApplication()->keyWindow();
  if (!window) return nullptr;
  const CGFloat scale = UIScreen::mainScreen()->scale();
  return OthersShown(window) ? renderScreen(scale) : render(Ref<UIWindow>(window), scale);
}

bool renderShownInto(const Ref<UIWindow>& key, CGFloat scale, uint8_t* pixels, int width, int height, int stride) {
  if (!key || !OthersShown(key)) return renderInto(key, scale, pixels, width, height, stride);
  auto image = renderScreen(scale);
  auto cg = image ? image->CGImage() : nullptr;
  auto provider = cg ? CGImageGetDataProvider(cg) : nullptr;
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  if (!provider || !provider->bytes() || cg->width() != static_cast<size_t>(width) ||
      cg->height() != static_cast<size_t>(height) || cg->bytesPerRow() < rowBytes || stride < width * 4)
    return false;
  for (int y = 0; y < height; ++y)
    std::memcpy(pixels + static_cast<size_t>(y) * stride, provider->bytes() + y * cg->bytesPerRow(), rowBytes);
  return true;
}

bool writePNG(const Ref<UIImage>& image, const std::filesystem::path& path, std::string* error) {
  auto data = UIImagePNGRepresentation(image);
  if (!data) {
    if (error) *error = "no picture to write";
    return false;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data->bytes()), static_cast<std::streamsize>(data->length()));
  out.close();
  if (!out) {
    if (error) *error = "cannot write " + path.string();
    return false;
  }
  return true;
}

namespace {

std::string Num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", std::fabs(v) < 1e-9 ? 0.0 : v);
  return buf;
}

// A text stays on its view's line: line breaks and backslashes escaped.
std::string OneLine(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

void DumpView(const Ref<UIView>& v, int depth, std::ostringstream& out) {
  const CGRect f = v->frame();
  out << std::string(depth * 2, ' ') << v->className()->utf8() << " (" << Num(f.origin.x) << ' ' << Num(f.origin.y)
      << ' ' << Num(f.size.width) << ' ' << Num(f.size.height) << ')';
  if (v->isHidden()) out << " hidden";
  if (v->alpha() < 1) out << " alpha=" << Num(v->alpha());
  if (auto label = as<UILabel>(v); label && label->text()) out << " text=\"" << OneLine(label->text()->utf8()) << '"';
  if (v->accessibilityValue()) out << " value=\"" << OneLine(v->accessibilityValue()->utf8()) << '"';
  if (auto scroll = as<UIScrollView>(v)) {
    out << " offset=" << Num(scroll->contentOffset().x) << ',' << Num(scroll->contentOffset().y);
    if (scroll->maximumZoomScale() > scroll->minimumZoomScale()) out << " zoom=" << Num(scroll->zoomScale());
  }
  out << '\n';
  auto subs = v->subviews();
  if (subs)
    for (const id& s : *subs)
      if (auto sv = as<UIView>(s)) DumpView(sv, depth + 1, out);
}

}  // namespace

std::string dumpWindow(const Ref<UIWindow>& window) {
  std::ostringstream out;
  if (window) DumpView(window, 0, out);
  return out.str();
}

}  // namespace Host
