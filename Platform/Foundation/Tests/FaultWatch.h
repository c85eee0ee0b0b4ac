// A test fixture that fails a test on a programming fault it did not
// expect: a test that provokes faults on purpose counts them with
// expectFaults.
#pragma once

#include <gtest/gtest.h>

#include "Platform/Foundation/Header/Foundation.h"

class FoundationTest : public ::testing::Test {
 protected:
  void SetUp() override { start_ = ProgrammingFaults::count(); }
  void TearDown() override {
    EXPECT_EQ(ProgrammingFaults::count() - start_, expected_)
        << "unexpected programming faults; last: " << ProgrammingFaults::last();
  }
  // Runs body and checks that it raised exactly n faults.
  template <class F>
  void expectFaults(uint64_t n, F&& body) {
    uint64_t before = ProgrammingFaults::count();
    body();
    EXPECT_EQ(ProgrammingFaults::count() - before, n) << "last: " << ProgrammingFaults::last();
    expected_ += ProgrammingFaults::count() - before;
  }

 private:
  uint64_t start_ = 0;
  uint64_t expected_ = 0;
};

// Captures log lines while it lives.
class LogCapture {
 public:
  LogCapture() {
    old_ = NSLogSink::set([this](std::string_view line) {
      std::lock_guard<std::mutex> lock(mutex_);
      lines_.emplace_back(line);
    });
  }
  ~LogCapture() { NSLogSink::set(std::move(old_)); }
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  bool contains(std::string_view text) {
    for (const auto& l : lines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
  NSLogSink::Sink old_;
};
