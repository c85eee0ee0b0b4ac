// A service stopped and started again on one data folder, as a restart of
// the program does.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "Platform/Data/Header/SQLiteDatabase.h"
#include "Service/Core/Header/AccountRoutes.h"
#include "Service/Core/Header/ServiceFixture.h"

class RestartedService {
 public:
  explicit RestartedService(const std::string& name) {
    static int serial = 0;
    dir_ = std::filesystem::temp_directory_path() /
           ("sorvel-" + name + "-" + std::to_string(getpid()) + "-" + std::to_string(serial++));
    std::filesystem::remove_all(dir_);
    start();
  }
  ~RestartedService() {
    fixture_.reset();
    std::filesystem::remove_all(dir_);
  }
  void start() {
    fixture_ = std::make_unique<ServiceFixture>(dir_.string());
    fixture_->service().setSetting(AccountRoutes::kIterationsSetting, "1000");
  }
  void stop() { fixture_.reset(); }
  void restart() {
    stop();
    start();
  }
  ServiceFixture& operator*() { return *fixture_; }
  std::string db() const { return (dir_ / "service.db").string(); }
  // Runs statements on the store beside the running service.
  bool alter(const char* sql) {
    auto db = SQLiteDatabase::databaseWithPath(NSString::fromUTF8(this->db()));
    const bool ok = db->open() && db->executeStatements(NSString::fromUTF8(sql));
    db->close();
    return ok;
  }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<ServiceFixture> fixture_;
};
