// The SDL window, the wall-clock loop, options and the program entry.
#include <SDL.h>

#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>
#include <fstream>
#include <sstream>

#include "Platform/Host/Header/Host.h"
#include "Platform/Media/Header/AudioOutput.h"
#include "Platform/Host/Header/HostSample.h"

namespace Host {

unsigned long WindowXid(SDL_Window* window);

namespace {

FrameStats gStats;
std::atomic<bool> gWakePending{false};
Uint32 gWakeEvent = static_cast<Uint32>(-1);

// Work posted from another thread wakes the window's wait; one pending
// wake event is enough however much is posted.
void WakeHook() {
  if (gWakeEvent == static_cast<Uint32>(-1) || gWakePending.exchange(true)) return;
  SDL_Event e{};
  e.type = gWakeEvent;
  SDL_PushEvent(&e);
}

Key MapKey(SDL_Keycode k) {
  switch (k) {
    case SDLK_UP: return Key::Up;
    case SDLK_DOWN: return Key::Down;
    case SDLK_LEFT: return Key::Left;
    case SDLK_RIGHT: return Key::Right;
    case SDLK_ESCAPE: return Key::Escape;
    case SDLK_SPACE: return Key::Space;
    case SDLK_RETURN: case SDLK_KP_ENTER: return Key::Return;
    case SDLK_BACKSPACE: return Key::Backspace;
    case SDLK_F5: return Key::F5;
    case SDLK_F6: return Key::F6;
    case SDLK_F7: return Key::F7;
    case SDLK_F8: return Key::F8;
    case SDLK_F9: return Key::F9;
    case SDLK_F12: return Key::F12;
    default: return (k > 32 && k < 127) ? Key::Character : Key::Other;
  }
}

unsigned MapMods(SDL_Keymod m) {
  unsigned out = 0;
  if (m & KMOD_SHIFT) out |= ModShift;
  if (m & KMOD_CTRL) out |= ModCtrl;
  if (m & KMOD_ALT) out |= ModAlt;
  if (m & KMOD_GUI) out |= ModGui;
  return out;
}

double Seconds() { return static_cast<double>(SDL_GetPerformanceCounter()) / SDL_GetPerformanceFrequency(); }

class Window : public Screen {
 public:
  ~Window() override {
    if (window_) SDL_DestroyWindow(window_);
  }

  bool open(const Profile& profile, double zoom, std::string* error) {
    zoom_ = zoom;
    // The window's surface is the X server's shared image, written by us.
    // Left to itself, SDL on Linux backs it with an OpenGL texture, which
    // under a server without a GPU is Mesa's software rasteriser: a
    // dozen threads, three times the processor time and 140 MB more.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    const PixelSize s = windowPixels(profile, false, zoom);
    window_ = SDL_CreateWindow("Sorvel Reader", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, s.width, s.height,
                               SDL_WINDOW_SHOWN);
    if (!window_ || !SDL_GetWindowSurface(window_)) {
      *error = SDL_GetError();
      return false;
    }
    return true;
  }

  // The X11 window id, or 0 on another video driver.
  unsigned long xid() const { return WindowXid(window_); }

  void invalidate() override { surfaceShown_ = nullptr; }

  // Paints the key window (presentation values now) and sends the server
  // only the rows that differ from what it shows: a click moves a few rows,
  // not the 11 MB of a 6 Plus screen. The window's surface keeps the frame
  // the server shows, so a whole frame is painted straight into it, and a
  // later one into the back frame, compared with it and copied where it
  // differs.
  bool present(const Ref<UIWindow>& key, double scale) override {
    if (!key) return false;
    const CGSize pt = key->bounds().size;
    const int w = static_cast<int>(std::lround(pt.width * scale)), h = static_cast<int>(std::lround(pt.height * scale));
    if (w <= 0 || h <= 0) return false;
    const int stride = w * 4;
    if (w != size_.width || h != size_.height) {
      size_ = {w, h};
      frame_.assign(static_cast<size_t>(stride) * h, 0);
      surfaceShown_ = nullptr;
      SDL_SetWindowSize(window_, std::max(1, static_cast<int>(std::lround(w * zoom_))),
                        std::max(1, static_cast<int>(std::lround(h * zoom_))));
    }
    SDL_Surface* out = SDL_GetWindowSurface(window_);
    if (!out) return false;
    // The render's bytes are B, G, R, A: SDL's ARGB8888 on little-endian
    // machines, and the X server's 24-bit visual (RGB888) reads them as is.
    const bool direct = out->w == w && out->h == h && out->format->BytesPerPixel == 4 &&
                        out->format->Rmask == 0x00FF0000 && out->format->Gmask == 0x0000FF00 &&
                        out->format->Bmask == 0x000000FF && out->pitch >= stride && out->pitch % 4 == 0;
    if (direct) {
      // Compared row by row only where both keep rows alike.
      const bool whole = surfaceShown_ != out || out->pitch != stride;
      if (SDL_MUSTLOCK(out)) SDL_LockSurface(out);
      auto* pixels = static_cast<uint8_t*>(out->pixels);
      const double t0 = Seconds();
      const bool painted = whole ? renderShownInto(key, scale, pixels, w, h, out->pitch)
                                 : renderShownInto(key, scale, frame_.data(), w, h, stride);
      gStats.lastRender = Seconds() - t0;
      RowSpan rows{0, h - 1};
      if (painted && !whole) {
        rows = changedRows(pixels, frame_.data(), stride, stride, h);
        for (int y = rows.first; y <= rows.last; ++y)
          std::memcpy(pixels + static_cast<size_t>(y) * out->pitch, frame_.data() + static_cast<size_t>(y) * stride,
                      stride);
      }
      if (SDL_MUSTLOCK(out)) SDL_UnlockSurface(out);
      if (!painted) {
        // What the surface holds is no longer what the server shows.
        if (whole) surfaceShown_ = nullptr;
        return false;
      }
      if (rows.first > rows.last) return true;  // nothing changed
      const SDL_Rect r{0, rows.first, w, rows.last - rows.first + 1};
      const double t1 = Seconds();
      const int sent = SDL_UpdateWindowSurfaceRects(window_, &r, 1);
      gStats.lastSend = Seconds() - t1;
      gStats.lastRows = r.h;
      surfaceShown_ = sent == 0 ? out : nullptr;
      return sent == 0;
    }
    // Zoomed (or a window that has not taken its new size yet): scaled.
    surfaceShown_ = nullptr;
    const double t0 = Seconds();
    const bool painted = renderShownInto(key, scale, frame_.data(), w, h, stride);
    gStats.lastRender = Seconds() - t0;
    if (!painted) return false;
    SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(frame_.data(), w, h, 32, stride, SDL_PIXELFORMAT_ARGB8888);
    if (!src) return false;
    SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
    SDL_BlitScaled(src, nullptr, out, nullptr);
    SDL_FreeSurface(src);
    return SDL_UpdateWindowSurface(window_) == 0;
  }

  // Window coordinates (pixels of the zoomed window) to window points.
  CGPoint toPoints(int x, int y, double scale) const {
    const double f = scale * zoom_;
    return CGPointMake(x / f, y / f);
  }

 private:
  SDL_Window* window_ = nullptr;
  PixelSize size_;
  std::vector<uint8_t> frame_;
  // The surface whose pixels the server shows, or null when it must be sent whole.
  SDL_Surface* surfaceShown_ = nullptr;
  double zoom_ = 1;
};

// Runs what is due; answers whether anything ran.
bool DrainDue() {
  bool ran = false;
  while (RunLoop::main().runOnce()) ran = true;
  return ran;
}

int RunWindow(const Options& options, const Profile& profile) {
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "sorvel-reader: cannot start the display: %s\n", SDL_GetError());
    return 1;
  }
  // The players' sound goes to the desktop's audio device; without one the
  // silent sink stays and the window runs on.
  if (!AudioOutput::useDevice(true))
    std::fprintf(stderr, "sorvel-reader: no sound: %s\n", SDL_GetError());
  gWakeEvent = SDL_RegisterEvents(1);
  RunLoop::main().setWakeHook(WakeHook);
  Window window;
  std::string error;
  if (!window.open(profile, options.zoom, &error)) {
    std::fprintf(stderr, "sorvel-reader: cannot open a window: %s\n", error.c_str());
    RunLoop::main().setWakeHook(nullptr);
    SDL_Quit();
    return 1;
  }
  std::printf("window %lu\n", window.xid());
  std::fflush(stdout);
  // The general pasteboard's text is the desktop's clipboard (X's CLIPBOARD, through SDL).
  UIPasteboard::setSystemClipboard(
      []() -> Ref<NSString> {
        if (!SDL_HasClipboardText()) return nullptr;
        char* text = SDL_GetClipboardText();
        Ref<NSString> s = text ? NSString::fromUTF8(text) : nullptr;
        SDL_free(text);
        return s;
      },
      [](const Ref<NSString>& s) { SDL_SetClipboardText(s->utf8().c_str()); });

  auto app = UIApplication::sharedApplication();
  const double scale = UIScreen::mainScreen()->scale();
  InputMapper mapper;
  int screenshots = 0;
  bool quit = false, dirty = true, busy = true;
  uint64_t lastGeneration = 0;
  double lastFrame = -1e9;
  Uint32 inputAt = 0;
  bool inputPending = false;
  gStats = FrameStats{};

  auto handle = [&](const SDL_Event& e) {
    const double now = RunLoop::main().now();
    switch (e.type) {
      case SDL_QUIT: quit = true; return;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_FOCUS_LOST:
            mapper.cancel(now);
            if (app->applicationState() == UIApplicationStateActive) app->resignActive();
            break;
          case SDL_WINDOWEVENT_FOCUS_GAINED:
            if (app->applicationState() == UIApplicationStateInactive) app->becomeActive();
            break;
          case SDL_WINDOWEVENT_MINIMIZED: app->enterBackground(); break;
          case SDL_WINDOWEVENT_RESTORED:
            if (app->applicationState() == UIApplicationStateBackground) app->enterForeground();
            break;
          case SDL_WINDOWEVENT_CLOSE: quit = true; return;
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_SIZE_CHANGED: window.invalidate(); break;
          default: break;
        }
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.button != SDL_BUTTON_LEFT) return;
        SDL_CaptureMouse(SDL_TRUE);
        mapper.pointerDown(window.toPoints(e.button.x, e.button.y, scale), MapMods(SDL_GetModState()), now);
        break;
      case SDL_MOUSEMOTION:
        if (!(e.motion.state & SDL_BUTTON_LMASK)) return;
        mapper.pointerMove(window.toPoints(e.motion.x, e.motion.y, scale), now);
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button != SDL_BUTTON_LEFT) return;
        SDL_CaptureMouse(SDL_FALSE);
        mapper.pointerUp(window.toPoints(e.button.x, e.button.y, scale), now);
        break;
      case SDL_MOUSEWHEEL: {
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        const double sign = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
        mapper.wheel(window.toPoints(x, y, scale), sign * e.wheel.x, sign * e.wheel.y);
        break;
      }
      case SDL_KEYDOWN: {
        const Key k = MapKey(e.key.keysym.sym);
        if (e.key.repeat && k >= Key::F5 && k <= Key::F12) return;
        std::string ch;
        if (k == Key::Character) ch = std::string(1, static_cast<char>(e.key.keysym.sym));
        runCommand(mapper.key(k, MapMods(static_cast<SDL_Keymod>(e.key.keysym.mod)), ch), mapper, options.screenshots,
                   &screenshots);
        break;
      }
      case SDL_TEXTINPUT: mapper.text(e.text.text); break;
      default:
        if (e.type == gWakeEvent) gWakePending = false;
        return;
    }
    dirty = true;
    busy = true;
    if (!inputPending) {
      inputPending = true;
      inputAt = e.common.timestamp;
    }
  };

  while (!quit) {
    if (DrainDue()) busy = true;
    auto key = app->keyWindow();
    const bool animating = anyShownAnimating(key);
    const uint64_t generation = shownGeneration(key);
    if (key && (dirty || animating || generation != lastGeneration)) {
      const double t0 = Seconds();
      window.present(key, scale);
      const double t1 = Seconds();
      gStats.lastPresent = t1 - t0;
      ++gStats.frames;
      if (inputPending) {
        gStats.lastInputToPresent = (SDL_GetTicks() - inputAt) / 1000.0;
        inputPending = false;
      }
      if (options.trace)
        std::fprintf(stderr, "frame %llu present %.2f ms (render %.2f ms, %d rows sent in %.2f ms) input-to-present %.1f ms\n",
                     static_cast<unsigned long long>(gStats.frames), gStats.lastPresent * 1000,
                     gStats.lastRender * 1000, gStats.lastRows, gStats.lastSend * 1000,
                     gStats.lastInputToPresent * 1000);
      lastFrame = RunLoop::main().now();
      lastGeneration = shownGeneration(key);
      dirty = false;
      busy = true;
    }
    const double now = RunLoop::main().now(), next = RunLoop::main().nextDueTime();
    if (busy && isIdle(now, next, animating)) {
      busy = false;
      ++gStats.idles;
      std::printf("idle %llu\n", static_cast<unsigned long long>(gStats.idles));
      std::fflush(stdout);
    }
    const int ms = waitMilliseconds(waitSeconds(now, next, animating, lastFrame));
    SDL_Event e;
    bool got = ms < 0 ? SDL_WaitEvent(&e) : SDL_WaitEventTimeout(&e, ms);
    while (got && !quit) {
      handle(e);
      got = SDL_PollEvent(&e);
    }
  }
  mapper.cancel(RunLoop::main().now());
  app->terminate();
  DrainDue();
  UIPasteboard::setSystemClipboard(nullptr, nullptr);
  RunLoop::main().setWakeHook(nullptr);
  gWakeEvent = static_cast<Uint32>(-1);
  AudioOutput::useDevice(false);
  // No SDL_Quit: it unloads the X11 libraries, whose buffers then show as
  // leaks of unknown modules to the leak checker; the process ends next.
  return 0;
}

}  // namespace

const FrameStats& frameStats() { return gStats; }

RowSpan changedRows(const uint8_t* before, const uint8_t* after, int rowBytes, int stride, int rows) {
  RowSpan span{rows, -1};
  for (int y = 0; y < rows; ++y)
    if (std::memcmp(before + static_cast<size_t>(y) * stride, after + static_cast<size_t>(y) * stride, rowBytes)) {
      span.first = y;
      break;
    }
  if (span.first == rows) return {0, -1};
  for (int y = rows - 1; y >= span.first; --y)
    if (std::memcmp(before + static_cast<size_t>(y) * stride, after + static_cast<size_t>(y) * stride, rowBytes)) {
      span.last = y;
      break;
    }
  return span;
}

std::unique_ptr<Screen> Screen::open(const Profile& profile, double zoom, std::string* error) {
  auto w = std::make_unique<Window>();
  if (!w->open(profile, zoom, error)) return nullptr;
  return w;
}

bool parseOptions(const std::vector<std::string>& args, Options* o, std::string* message) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string* out) {
      if (i + 1 >= args.size()) {
        *message = a + " needs a value";
        return false;
      }
      *out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--profile") {
      if (!value(&o->profile)) return false;
      if (!profileNamed(o->profile)) {
        *message = "unknown profile " + o->profile;
        return false;
      }
    } else if (a == "--zoom") {
      if (!value(&v)) return false;
      char* end = nullptr;
      o->zoom = std::strtod(v.c_str(), &end);
      if (!end || *end || !(o->zoom >= 0.1 && o->zoom <= 4)) {
        *message = "--zoom takes a number from 0.1 to 4";
        return false;
      }
    } else if (a == "--root") {
      if (!value(&o->root)) return false;
    } else if (a == "--open-url") {
      if (!value(&o->openURL)) return false;
    } else if (a == "--headless") {
      if (!value(&o->headless)) return false;
    } else if (a == "--screenshots") {
      if (!value(&v)) return false;
      o->screenshots = v;
    } else if (a == "--trace") {
      o->trace = true;
    } else {
      *message = "unknown argument " + a;
      return false;
    }
  }
  return true;
}

int run(const Options& options) {
  const Profile* profile = profileNamed(options.profile);
  if (!profile) {
    std::fprintf(stderr, "sorvel-reader: unknown profile %s\n", options.profile.c_str());
    return 2;
  }
  auto delegate = makeRoot(options.root);
  if (!delegate) {
    std::fprintf(stderr, "sorvel-reader: no root named %s\n", options.root.c_str());
    return 2;
  }
  if (auto sample = std::dynamic_pointer_cast<HostSampleDelegate>(delegate)) sample->echo = true;

  Script script;
  if (!options.headless.empty()) {
    std::ifstream in(options.headless, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "sorvel-reader: cannot read %s\n", options.headless.c_str());
      return 2;
    }
    std::string text;
    text.resize(kMaxScriptBytes + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    script = parseScript(text);
    if (!script.error.empty()) {
      std::fprintf(stderr, "sorvel-reader: %s: %s\n", options.headless.c_str(), script.error.c_str());
      return 2;
    }
  }

  applyProfile(*profile);
  RunLoop::main().useWallClock(options.headless.empty());
  Ref<NSDictionary> launchOptions;
  if (!options.openURL.empty()) {
    auto url = NSURL::URLWithString(nsstr(options.openURL));
    if (!url) {
      std::fprintf(stderr, "sorvel-reader: not a URL: %s\n", options.openURL.c_str());
      return 2;
    }
    launchOptions = NSDictionary::of({{UIApplicationLaunchOptionsURLKey, url}});
  }
  auto app = UIApplication::sharedApplication();
  app->launchWithDelegate(delegate, launchOptions);

  if (options.headless.empty()) return RunWindow(options, *profile);

  RunLoop::main().runUntilIdle();
  InputMapper mapper;
  const auto base = std::filesystem::path(options.headless).parent_path();
  const std::string error = playScript(script, base.empty() ? std::filesystem::path(".") : base, mapper);
  app->terminate();
  RunLoop::main().runUntilIdle();
  if (!error.empty()) {
    std::fprintf(stderr, "sorvel-reader: %s: %s\n", options.headless.c_str(), error.c_str());
    return 1;
  }
  return 0;
}

int runGuarded(const std::function<int()>& body) {
  try {
    return body();
  } catch (const NSExceptionError& e) {
    const auto& x = e.exception();
    auto text = [](const Ref<NSString>& s) { return s ? s->utf8() : std::string("(null)"); };
    std::string stack;
    if (auto symbols = x ? x->callStackSymbols() : nullptr)
      for (const id& sym : *symbols) stack += (stack.empty() ? "" : ", ") + text(as<NSString>(sym));
    std::fprintf(stderr, "exception reason: %s\n", text(x ? x->reason() : nullptr).c_str());
    std::fprintf(stderr, "exception debugDescription: %s\n", text(x ? x->debugDescription() : nullptr).c_str());
    std::fprintf(stderr, "exception callStackSymbols: (%s)\n", stack.c_str());
    std::fflush(stderr);
    return 1;
  }
}

}  // namespace Host

int UIApplicationMain(int argc, char* argv[], const Ref<NSString>&, const Ref<NSString>& delegateClassName) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  Host::Options options;
  std::string message;
  if (!Host::parseOptions(args, &options, &message)) {
    std::fprintf(stderr,
                 "sorvel-reader: %s\nusage: sorvel-reader [--profile NAME] [--zoom F] [--root NAME] "
                 "[--open-url URL] [--headless SCRIPT] [--screenshots DIR] [--trace]\n",
                 message.c_str());
    return 2;
  }
  if (delegateClassName) options.root = delegateClassName->utf8();
  return Host::run(options);
}
