// Headless scripts, and the host commands scripts and the window share.
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "Platform/Host/Header/Host.h"
#include "Platform/Net/Header/NetEngine.h"

namespace Host {

// ----------------------------------------------------------- commands

void rotateInterface(bool left) {
  // A quarter turn counter-clockwise (left) or clockwise from where the
  // interface is now.
  static const UIDeviceOrientation ccw[] = {UIDeviceOrientationPortrait, UIDeviceOrientationLandscapeLeft,
                                            UIDeviceOrientationPortraitUpsideDown,
                                            UIDeviceOrientationLandscapeRight};
  UIDeviceOrientation now = UIDevice::currentDevice()->orientation();
  int at = 0;
  for (int i = 0; i < 4; ++i)
    if (ccw[i] == now) at = i;
  UIDevice::currentDevice()->setOrientation(ccw[(at + (left ? 1 : 3)) % 4]);
}

void runCommand(Command command, InputMapper& mapper, const std::filesystem::path& dir, int* count) {
  auto app = UIApplication::sharedApplication();
  switch (command) {
    case Command::RotateLeft: rotateInterface(true); break;
    case Command::RotateRight: rotateInterface(false); break;
    case Command::Home:
      app->enterBackground();
      RunLoop::main().runUntilIdle();
      app->enterForeground();
      break;
    case Command::MemoryWarning: app->receiveMemoryWarning(); break;
    case Command::StatusBarTap: {
      const CGRect bar = app->statusBarFrame();
      if (CGRectIsEmpty(bar)) break;
      const CGPoint p{CGRectGetMidX(bar), CGRectGetMidY(bar)};
      const double t = RunLoop::main().now();
      mapper.pointerDown(p, 0, t);
      mapper.pointerUp(p, t);
      break;
    }
    case Command::Screenshot: {
      const int n = count ? ++*count : 1;
      const auto path = dir / ("sorvel-reader-" + std::to_string(n) + ".png");
      std::string error;
      if (writePNG(renderKeyWindow(), path, &error))
        std::printf("screenshot %s\n", path.string().c_str());
      else
        std::fprintf(stderr, "sorvel-reader: screenshot: %s\n", error.c_str());
      std::fflush(stdout);
      break;
    }
    case Command::None: break;
  }
}

// -------------------------------------------------------------- parsing

namespace {

bool Number(const std::string& s, double* out) {
  if (s.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (errno || !end || *end || !std::isfinite(v) || std::fabs(v) > 1e6) return false;
  *out = v;
  return true;
}

struct KeyName {
  const char* name;
  Key key;
};
constexpr KeyName kKeys[] = {
    {"up", Key::Up},         {"down", Key::Down},     {"left", Key::Left},        {"right", Key::Right},
    {"escape", Key::Escape}, {"space", Key::Space},   {"return", Key::Return},    {"backspace", Key::Backspace},
    {"f5", Key::F5},         {"f6", Key::F6},         {"f7", Key::F7},            {"f8", Key::F8},
    {"f9", Key::F9},         {"f12", Key::F12},
};

}  // namespace

Script parseScript(std::string_view text) {
  Script script;
  if (text.size() > kMaxScriptBytes) {
    script.error = "script is larger than " + std::to_string(kMaxScriptBytes) + " bytes";
    return script;
  }
  int lineNo = 0;
  size_t at = 0;
  auto fail = [&](const std::string& why) {
    script.steps.clear();
    script.error = "line " + std::to_string(lineNo) + ": " + why;
    return script;
  };
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(at, end - at));
    at = end + 1;
    ++lineNo;
    if (line.size() > kMaxScriptLine) return fail("line is too long");
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream in(line);
    std::string verb;
    if (!(in >> verb) || verb[0] == '#') continue;
    std::vector<std::string> args;
    for (std::string a; in >> a;) args.push_back(a);
    ScriptStep step{ScriptStep::Wait, {}, {}, 0, lineNo};
    auto numbers = [&](size_t least, size_t most) -> bool {
      if (args.size() < least || args.size() > most) return false;
      for (auto& a : args) {
        double v;
        if (!Number(a, &v)) return false;
        step.numbers.push_back(v);
      }
      return true;
    };
    auto rest = [&] {
      // Everything after the verb and one space, kept as typed.
      const size_t p = line.find(verb) + verb.size();
      return p < line.size() ? line.substr(p + 1) : std::string();
    };
    if (verb == "tap") {
      step.kind = ScriptStep::Tap;
      if (!numbers(2, 2)) return fail("tap needs X Y");
    } else if (verb == "drag") {
      step.kind = ScriptStep::Drag;
      if (!numbers(4, 5)) return fail("drag needs X1 Y1 X2 Y2 [SECONDS]");
    } else if (verb == "pinch") {
      step.kind = ScriptStep::Pinch;
      if (!numbers(3, 4) || !(step.numbers[2] > 0 && step.numbers[2] <= 100))
        return fail("pinch needs X Y SCALE [SECONDS], the scale above 0");
    } else if (verb == "wait") {
      step.kind = ScriptStep::Wait;
      if (!numbers(1, 1)) return fail("wait needs SECONDS");
    } else if (verb == "key") {
      step.kind = ScriptStep::KeyPress;
      if (args.empty()) return fail("key needs a name");
      step.text = args[0];
      bool known = step.text.size() == 1;
      for (auto& k : kKeys) known = known || step.text == k.name;
      if (!known) return fail("unknown key " + step.text);
      for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "shift") step.modifiers |= ModShift;
        else if (args[i] == "ctrl") step.modifiers |= ModCtrl;
        else if (args[i] == "alt") step.modifiers |= ModAlt;
        else if (args[i] == "gui") step.modifiers |= ModGui;
        else return fail("unknown modifier " + args[i]);
      }
    } else if (verb == "type") {
      step.kind = ScriptStep::Type;
      step.text = rest();
      if (step.text.empty()) return fail("type needs text");
    } else if (verb == "rotate") {
      step.kind = ScriptStep::Rotate;
      if (args.size() != 1 || (args[0] != "left" && args[0] != "right" && args[0] != "portrait" &&
                               args[0] != "upsidedown"))
        return fail("rotate needs left, right, portrait or upsidedown");
      step.text = args[0];
    } else if (verb == "snapshot" || verb == "dump") {
      step.kind = verb == "snapshot" ? ScriptStep::Snapshot : ScriptStep::Dump;
      if (args.size() != 1) return fail(verb + " needs one FILE");
      step.text = args[0];
    } else {
      return fail("unknown event " + verb);
    }
    for (size_t i = 0; step.kind != ScriptStep::Tap && i < step.numbers.size(); ++i) {
      // Times are the last number of drag, pinch and wait.
      const bool isTime = (step.kind == ScriptStep::Wait) || (step.kind == ScriptStep::Drag && i == 4) ||
                          (step.kind == ScriptStep::Pinch && i == 3);
      if (isTime && !(step.numbers[i] >= 0 && step.numbers[i] <= kMaxScriptWait))
        return fail("seconds must be from 0 to " + std::to_string(static_cast<int>(kMaxScriptWait)));
    }
    script.steps.push_back(std::move(step));
  }
  return script;
}

// -------------------------------------------------------------- playing

namespace {

// Answers in flight land before the clock moves on, so a script's steps
// see the same screens however long the peer takes (within the limit, wall
// time, for the whole of one advance: a peer that never answers holds it
// once).
constexpr double kNetworkSettleSeconds = 30;

// Moves the clock from one due event to the next; before each move, the
// transfers under way (a download writing its file included) finish and
// the queue work they start is done. A transfer asked for in the middle of
// a wait thus lands at the time it was asked, not wherever the wall clock
// has got to.
void Advance(double seconds) {
  auto& loop = RunLoop::main();
  loop.runUntilIdle();
  if (!(seconds > 0)) return;
  auto& net = NetEngine::shared();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kNetworkSettleSeconds);
  auto settle = [&] {
    if (net.activeCount() == 0) return;
    const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
    if (left > 0) net.waitUntilIdle(left);
  };
  const double target = loop.now() + seconds;
  for (;;) {
    settle();
    const double now = loop.now(), next = loop.nextDueTime();
    if (!(next <= target) || !(next > now)) break;
    loop.advance(next - now);
    if (!(loop.now() > now)) break;  // rounding: the last advance takes it
  }
  if (target > loop.now()) loop.advance(target - loop.now());
  settle();
}

double Now() { return RunLoop::main().now(); }

int Steps(double seconds) { return std::max(1, static_cast<int>(std::lround(seconds / kFrameInterval))); }

// Down at `from`, along to `to` a frame a step, up.
void Stroke(InputMapper& mapper, CGPoint from, CGPoint to, double seconds, unsigned modifiers) {
  mapper.pointerDown(from, modifiers, Now());
  Advance(0);
  const int n = Steps(seconds);
  for (int i = 1; i <= n; ++i) {
    Advance(seconds / n);
    const double t = static_cast<double>(i) / n;
    mapper.pointerMove(CGPointMake(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t), Now());
    Advance(0);
  }
  Advance(kFrameInterval);
  mapper.pointerUp(to, Now());
}

bool WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

std::string playScript(const Script& script, const std::filesystem::path& base, InputMapper& mapper) {
  if (!script.error.empty()) return script.error;
  int screenshots = 0;
  for (const auto& s : script.steps) {
    const std::string where = "line " + std::to_string(s.line) + ": ";
    const auto& n = s.numbers;
    switch (s.kind) {
      case ScriptStep::Tap:
        mapper.pointerDown(CGPointMake(n[0], n[1]), 0, Now());
        Advance(0.05);
        mapper.pointerUp(CGPointMake(n[0], n[1]), Now());
        break;
      case ScriptStep::Drag:
        Stroke(mapper, CGPointMake(n[0], n[1]), CGPointMake(n[2], n[3]), n.size() > 4 ? n[4] : 0.3, 0);
        break;
      case ScriptStep::Pinch: {
        const CGPoint c{n[0], n[1]};
        Stroke(mapper, c, CGPointMake(c.x + InputMapper::kPinchArm * (n[2] - 1), c.y), n.size() > 3 ? n[3] : 0.3,
               ModCtrl);
        break;
      }
      case ScriptStep::KeyPress: {
        Key key = Key::Character;
        for (auto& k : kKeys)
          if (s.text == k.name) key = k.key;
        const bool command = s.modifiers & (ModCtrl | ModAlt | ModGui);
        if (key == Key::Space && !command)
          mapper.text(" ");
        else if (key == Key::Character && !command)
          mapper.text(s.text);
        else
          runCommand(mapper.key(key, s.modifiers, s.text), mapper, base, &screenshots);
        break;
      }
      case ScriptStep::Type: mapper.text(s.text); break;
      case ScriptStep::Rotate:
        if (s.text == "left" || s.text == "right")
          rotateInterface(s.text == "left");
        else
          UIDevice::currentDevice()->setOrientation(s.text == "portrait" ? UIDeviceOrientationPortrait
                                                                         : UIDeviceOrientationPortraitUpsideDown);
        Advance(UIApplication::sharedApplication()->statusBarOrientationAnimationDuration() + 0.01);
        break;
      case ScriptStep::Wait: Advance(n[0]); break;
      case ScriptStep::Snapshot: {
        std::string error;
        const auto path = base / s.text;
        Advance(0);
        if (!writePNG(renderKeyWindow(), path, &error)) return where + error;
        std::printf("snapshot %s\n", path.string().c_str());
        break;
      }
      case ScriptStep::Dump: {
        const auto path = base / s.text;
        Advance(0);
        if (!WriteText(path, dumpWindow(UIApplication::sharedApplication()->keyWindow())))
          return where + "cannot write " + path.string();
        std::printf("dump %s\n", path.string().c_str());
        break;
      }
    }
    Advance(0);
  }
  std::fflush(stdout);
  return {};
}

}  // namespace Host
