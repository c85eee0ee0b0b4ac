#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

#include "Platform/Foundation/Header/NSLog.h"

namespace {
std::mutex& sinkMutex() {
  static std::mutex m;
  return m;
}
NSLogSink::Sink& sink() {
  static NSLogSink::Sink s;
  return s;
}
std::atomic<uint64_t> gFaults{0};
std::mutex& faultMutex() {
  static std::mutex m;
  return m;
}
std::string& lastFault() {
  static std::string s;
  return s;
}
std::function<void(std::string_view, std::string_view)>& faultObserver() {
  static std::function<void(std::string_view, std::string_view)> f;
  return f;
}
}  // namespace

NSLogSink::Sink NSLogSink::set(Sink s) {
  std::lock_guard<std::mutex> lock(sinkMutex());
  Sink old = std::move(sink());
  sink() = std::move(s);
  return old;
}

void NSLogSink::write(std::string_view line) {
  std::lock_guard<std::mutex> lock(sinkMutex());
  if (sink()) {
    sink()(line);
    return;
  }
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
}

void ProgrammingFaults::report(std::string_view kind, std::string_view message) {
  std::string line = "fault: ";
  line.append(kind).append(": ").append(message);
  NSLogSink::write(line);
  gFaults.fetch_add(1);
  std::function<void(std::string_view, std::string_view)> observer;
  {
    std::lock_guard<std::mutex> lock(faultMutex());
    lastFault() = line;
    observer = faultObserver();
  }
  if (observer) observer(kind, message);
}

uint64_t ProgrammingFaults::count() { return gFaults.load(); }

std::string ProgrammingFaults::last() {
  std::lock_guard<std::mutex> lock(faultMutex());
  return lastFault();
}

void ProgrammingFaults::setObserver(
    std::function<void(std::string_view, std::string_view)> observer) {
  std::lock_guard<std::mutex> lock(faultMutex());
  faultObserver() = std::move(observer);
}
