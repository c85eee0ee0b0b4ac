// Runs the local book service in the test's process on 127.0.0.1 with a
// free port and a data folder of its own, so fixtures run side by side.
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "Service/Core/Header/ServiceCore.h"

class ServiceFixture {
 public:
  ServiceFixture() {
    static std::atomic<int> serial{0};
    dir_ = std::filesystem::temp_directory_path() /
           ("sorvel-service-" + std::to_string(getpid()) + "-" + std::to_string(serial++));
    std::filesystem::remove_all(dir_);
    service_ = std::make_unique<ServiceCore>(dir_.string());
    service_->start(0);
  }
  // On a folder the test keeps, so a later fixture starts on the same data
  // as a restarted service does.
  explicit ServiceFixture(const std::string& dataDir) : dir_(dataDir), keep_(true) {
    service_ = std::make_unique<ServiceCore>(dir_.string());
    service_->start(0);
  }
  ~ServiceFixture() {
    service_->stop();
    std::error_code ec;
    if (!keep_) std::filesystem::remove_all(dir_, ec);
  }
  bool running() const { return service_->port() > 0; }
  std::string baseURL() const { return service_->baseURL(); }
  std::string url(const std::string& path) const { return baseURL() + path; }
  std::vector<ServiceLogEntry> log() const { return service_->log(); }
  void injectDelay(const std::string& path, double seconds, int times = -1) {
    service_->injectDelay(path, seconds, times);
  }
  void injectFailure(const std::string& path, int status) { service_->injectFailure(path, status); }
  void clearInjections() { service_->clearInjections(); }
  ServiceCore& service() { return *service_; }
  const std::filesystem::path& dataDir() const { return dir_; }

 private:
  std::filesystem::path dir_;
  bool keep_ = false;
  std::unique_ptr<ServiceCore> service_;
};
