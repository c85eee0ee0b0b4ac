// The window host in an X server (needs DISPLAY; scripts/test.sh or Xvfb).
// Present: the sample's key window at 1242 x 2208 (iPhone 6 Plus) painted and
// all its rows sent to the window, against the peer, SDL's software renderer
// showing the same frame already painted through a streamed texture. Loop: the wall-clock loop with a
// click pushed into SDL's queue (the host's own event-to-present time) and
// the processor time the process uses while idle.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

#include "Platform/Host/Header/Host.h"

namespace {

void PeakMemory(benchmark::State& state) {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  state.counters["peak_rss_MiB"] = static_cast<double>(u.ru_maxrss) / 1024.0;
}

double ProcessSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

bool StartVideo(benchmark::State& state) {
  // Both sides draw in software into the server's shared image (the host
  // asks for it too): without the hint SDL would put an OpenGL texture
  // under the peer's window surface.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError((std::string("no display: ") + SDL_GetError()).c_str());
    return false;
  }
  return true;
}

// The sample launched at the 6 Plus profile, once per process.
void LaunchSample() {
  // The loop's benchmark, run first, leaves it launched.
  if (UIApplication::sharedApplication()->keyWindow()) return;
  Host::applyProfile(*Host::profileNamed("iphone6plus"));
  UIApplication::sharedApplication()->launchWithDelegate(Host::makeRoot("sample"), nullptr);
  RunLoop::main().runUntilIdle();
}

// The whole loop: a click on the button, then two seconds of idling.
void BM_HostLoopClickAndIdle(benchmark::State& state) {
  for (auto _ : state) {
    double idleCpu = 0, idleWall = 0;
    std::thread driver([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      SDL_Event e{};
      e.type = SDL_MOUSEBUTTONDOWN;
      e.button.button = SDL_BUTTON_LEFT;
      e.button.state = SDL_PRESSED;
      e.button.x = 621;  // the button's centre at 3 pixels a point
      e.button.y = 270;
      SDL_PushEvent(&e);
      e.type = SDL_MOUSEBUTTONUP;
      e.button.state = SDL_RELEASED;
      SDL_PushEvent(&e);
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      const double c0 = ProcessSeconds();
      const auto w0 = std::chrono::steady_clock::now();
      std::this_thread::sleep_for(std::chrono::seconds(2));
      idleCpu = ProcessSeconds() - c0;
      idleWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
      SDL_Event q{};
      q.type = SDL_QUIT;
      SDL_PushEvent(&q);
    });
    Host::Options o;
    o.profile = "iphone6plus";
    o.root = "sample";
    const int rc = Host::run(o);
    driver.join();
    if (rc != 0) state.SkipWithError("the loop failed");
    state.counters["click_to_present_ms"] = Host::frameStats().lastInputToPresent * 1000;
    state.counters["last_present_ms"] = Host::frameStats().lastPresent * 1000;
    state.counters["last_render_ms"] = Host::frameStats().lastRender * 1000;
    state.counters["last_send_ms"] = Host::frameStats().lastSend * 1000;
    state.counters["last_rows"] = Host::frameStats().lastRows;
    state.counters["idle_cpu_percent"] = idleWall > 0 ? 100 * idleCpu / idleWall : -1;
  }
  PeakMemory(state);
}
BENCHMARK(BM_HostLoopClickAndIdle)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();


void BM_HostPresent(benchmark::State& state) {
  if (!StartVideo(state)) return;
  LaunchSample();
  std::string error;
  auto screen = Host::Screen::open(*Host::profileNamed("iphone6plus"), 1, &error);
  if (!screen) {
    state.SkipWithError(error.c_str());
    return;
  }
  auto window = UIApplication::sharedApplication()->keyWindow();
  double render = 0, send = 0;
  for (auto _ : state) {
    // The whole frame each time, as after a page turn: every row goes out.
    window->setNeedsDisplay();
    screen->invalidate();
    if (!screen->present(window, 3)) state.SkipWithError("present failed");
    render += Host::frameStats().lastRender;
    send += Host::frameStats().lastSend;
  }
  const double n = static_cast<double>(std::max<int64_t>(1, state.iterations()));
  state.counters["render_ms"] = render * 1000 / n;
  state.counters["send_ms"] = send * 1000 / n;
  PeakMemory(state);
}
BENCHMARK(BM_HostPresent)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_PeerSdlPresent(benchmark::State& state) {
  if (!StartVideo(state)) return;
  LaunchSample();
  auto frame = render(UIApplication::sharedApplication()->keyWindow(), 3);
  const int w = 1242, h = 2208;
  SDL_Window* win = SDL_CreateWindow("peer", 0, 0, w, h, SDL_WINDOW_SHOWN);
  SDL_Renderer* ren = win ? SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE) : nullptr;
  SDL_Texture* tex = ren ? SDL_CreateTexture(ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h) : nullptr;
  if (!tex || !frame) {
    state.SkipWithError("no window");
    return;
  }
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4, 0x80);
  for (auto _ : state) {
    SDL_UpdateTexture(tex, nullptr, pixels.data(), w * 4);
    SDL_RenderClear(ren);
    SDL_RenderCopy(ren, tex, nullptr, nullptr);
    SDL_RenderPresent(ren);
  }
  SDL_DestroyTexture(tex);
  SDL_DestroyRenderer(ren);
  SDL_DestroyWindow(win);
  PeakMemory(state);
}
BENCHMARK(BM_PeerSdlPresent)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
