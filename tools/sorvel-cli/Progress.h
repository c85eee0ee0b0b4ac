// A progress line on standard error for the commands that take long on a
// large book, when standard error is a terminal; nothing otherwise, so that
// scripts and logs see only the output and the errors.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

namespace sorvel_cli {

class Progress {
 public:
  // `unit` names what is counted ("chapters", "pages"); null shows a share.
  // A command that writes its output as it goes (`streams`) shows none when
  // that output goes to the terminal too, where the line would cut into it.
  Progress(const char* path, const char* unit, bool streams = false);
  ~Progress() { Done(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // `done` of `total` (0 when not known yet); safe from any thread.
  void Update(int64_t done, int64_t total);
  // Clears the line, before the command's output; later updates show nothing.
  void Done();
  // Clears the line of the progress being shown, if any, before an error.
  static void ClearShown();

 private:
  bool shown_;
  std::string name_;
  const char* unit_;
  std::mutex mutex_;
  std::chrono::steady_clock::time_point last_{};
  bool printed_ = false;
  size_t width_ = 0;
};

}  // namespace sorvel_cli
