// A test's own folders. TestFolder is a fresh folder under the system's
// temporary folder, removed at the end; TestSandbox also makes it (or a
// folder in it) the app's device folder, and at the end puts the one before
// back, so nothing the test wrote outlives it.
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <system_error>

#include "Platform/Foundation/Header/Sandbox.h"

namespace test_support {

class TestFolder {
 public:
  // "<name>-<process>-<count>": tests of one program, and programs run at
  // once, never share a folder; one left by an earlier run is emptied.
  explicit TestFolder(const std::string& name) {
    static std::atomic<int> serial{0};
    path_ = std::filesystem::temp_directory_path() /
            (name + "-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    std::filesystem::create_directories(path_);
  }
  ~TestFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

class TestSandbox {
 public:
  // The device folder is the folder itself, or its subfolder `device` when
  // the test keeps other things (a bundle, a service's data) beside it.
  explicit TestSandbox(const std::string& name, const std::string& device = {})
      : folder_(name),
        device_(device.empty() ? folder_.path() : folder_.path() / device),
        previous_(Sandbox::root()) {
    Sandbox::setRoot(device_.string());
  }
  // Moving back writes out what the app still holds, into this folder,
  // before it goes.
  ~TestSandbox() { Sandbox::setRoot(previous_); }
  TestSandbox(const TestSandbox&) = delete;
  TestSandbox& operator=(const TestSandbox&) = delete;

  const std::filesystem::path& path() const { return folder_.path(); }
  const std::filesystem::path& device() const { return device_; }
  std::string file(const std::string& name) const { return folder_.file(name); }

 private:
  TestFolder folder_;  // destroyed after the root has moved back
  std::filesystem::path device_;
  std::string previous_;
};

}  // namespace test_support
