// The log, and the count of programming faults.
//
// A programming fault (an index out of range, nil put into a collection, a
// dispatch_sync cycle, an unknown selector, UIKit touched off the main
// thread) is logged and counted, never thrown: the program goes on with the
// zero value. Tests fail on a fault they did not expect.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Where log lines go: stderr unless a sink is set (tests capture lines).
// The sink may be called from any thread.
class NSLogSink {
 public:
  using Sink = std::function<void(std::string_view line)>;
  // Replaces the sink; an empty function restores stderr. Answers the old one.
  static Sink set(Sink sink);
  static void write(std::string_view line);
};

// NSLog(format, args...) is declared in NSString.h, where formats live.

class ProgrammingFaults {
 public:
  // Logs "fault: <kind>: <message>" and counts it.
  static void report(std::string_view kind, std::string_view message);
  static uint64_t count();
  // The text of the last fault, or "".
  static std::string last();
  // Called on every fault after it is counted (TestKit's watcher).
  static void setObserver(std::function<void(std::string_view kind, std::string_view message)>);
};

// Counts the faults raised while it lives.
class ScopedFaultCount {
 public:
  ScopedFaultCount() : start_(ProgrammingFaults::count()) {}
  uint64_t faults() const { return ProgrammingFaults::count() - start_; }

 private:
  uint64_t start_;
};
