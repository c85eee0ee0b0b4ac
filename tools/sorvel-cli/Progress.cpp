#include "tools/sorvel-cli/Progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace sorvel_cli {
namespace {

// Often enough to look alive, seldom enough to cost nothing.
constexpr std::chrono::milliseconds kInterval(100);

// The progress whose line is on the terminal.
std::mutex shownMutex;
Progress* shown = nullptr;

}  // namespace

void Progress::ClearShown() {
  Progress* p = nullptr;
  {
    std::lock_guard<std::mutex> hold(shownMutex);
    p = shown;
  }
  if (p) p->Done();
}

Progress::Progress(const char* path, const char* unit, bool streams)
    : shown_(isatty(STDERR_FILENO) == 1 && !(streams && isatty(STDOUT_FILENO) == 1)), unit_(unit) {
  const std::string p = path ? path : "";
  const size_t slash = p.find_last_of('/');
  name_ = slash == std::string::npos ? p : p.substr(slash + 1);
}

void Progress::Done() {
  {
    std::lock_guard<std::mutex> hold(shownMutex);
    if (shown == this) shown = nullptr;
  }
  std::lock_guard<std::mutex> hold(mutex_);
  shown_ = false;
  if (!printed_) return;
  printed_ = false;
  std::fprintf(stderr, "\r%*s\r", static_cast<int>(width_), "");
  std::fflush(stderr);
}

void Progress::Update(int64_t done, int64_t total) {
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard<std::mutex> hold(mutex_);
  if (!shown_) return;
  if (printed_ && now - last_ < kInterval) return;
  last_ = now;
  // One terminal line at most: a wrapped line would not be overwritten.
  char line[80];
  int n = 0;
  if (unit_ == nullptr)
    n = std::snprintf(line, sizeof line, "sorvel-cli: %s: %lld%%", name_.c_str(),
                      static_cast<long long>(total > 0 ? done * 100 / total : 0));
  else if (total > 0)
    n = std::snprintf(line, sizeof line, "sorvel-cli: %s: %lld of %lld %s", name_.c_str(),
                      static_cast<long long>(done), static_cast<long long>(total), unit_);
  else
    n = std::snprintf(line, sizeof line, "sorvel-cli: %s: %lld %s", name_.c_str(),
                      static_cast<long long>(done), unit_);
  if (n < 0) return;
  const size_t length = std::min<size_t>(static_cast<size_t>(n), sizeof line - 1);
  // Blanks over the rest of a longer line before.
  std::fprintf(stderr, "\r%s%*s", line, static_cast<int>(width_ > length ? width_ - length : 0),
               "");
  std::fflush(stderr);
  width_ = std::max(width_, length);
  if (!printed_) {
    std::lock_guard<std::mutex> mark(shownMutex);
    shown = this;
  }
  printed_ = true;
}

}  // namespace sorvel_cli
