#include "Service/Core/Header/ServiceCore.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Service/Core/Source/Areas.h"
#include "Service/Core/Source/Migrations.h"
#include "Service/Core/Source/RouteGuard.h"

namespace {
// An injected delay never holds a request longer than this.
constexpr double kMaxDelaySeconds = 30;

std::mutex gAreasMutex;
std::vector<ServiceCore::AreaInstaller>& areas() {
  static std::vector<ServiceCore::AreaInstaller> list;
  return list;
}
}  // namespace

ServiceCore::ServiceCore(std::string dataDir) : dataDir_(std::move(dataDir)) {}

ServiceCore::~ServiceCore() { stop(); }

void ServiceCore::addArea(AreaInstaller installer) {
  std::lock_guard<std::mutex> lock(gAreasMutex);
  areas().push_back(std::move(installer));
}

void ServiceCore::route(const std::string& method, const std::string& pattern,
                        LocalHTTPServer::Handler h) {
  const bool changes = route_guard::ChangesState(method);
  server_.route(
      method, pattern,
      [this, changes, h = std::move(h)](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
        // A page of another origin may make the web view post with the
        // reader's cookies; the app's own requests name no origin.
        if (changes && r.headers.count("cookie") && route_guard::ForeignOrigin(r, ownOrigins()))
          return route_guard::Refuse(out, 403, 1, "another origin");
        h(r, out);
        route_guard::FinishAnswer(r, out);
      });
}

std::vector<std::string> ServiceCore::ownOrigins() const {
  const std::string port = std::to_string(port_);
  return {"http://127.0.0.1:" + port, "http://localhost:" + port};
}

void ServiceCore::addMigration(const std::string& name, Migration m) {
  migrations_.push_back({name, std::move(m)});
}

void ServiceCore::addMigration(Migration m) { migrations_.push_back({"", std::move(m)}); }

namespace {

// "" when the built-in migrations came in the schema's order, else what is
// wrong with the first that did not.
template <class List>
std::string MigrationOrderFault(const List& registered) {
  for (size_t i = 0; i < registered.size() || i < schema::kCount; ++i) {
    const std::string got = i < registered.size() ? registered[i].name : "(none)";
    if (i >= schema::kCount) {
      if (got.empty()) continue;
      return "migration \"" + got + "\" is not in the schema's list";
    }
    const std::string& want = schema::kMigrations[i].name;
    if (got != want)
      return "migration " + std::to_string(i + 1) + " is \"" +
             (got.empty() ? "(an added area's)" : got) + "\" where the schema's list has \"" +
             want + "\"";
  }
  return {};
}

}  // namespace

int ServiceCore::start(int port, const std::string& address) {
  std::error_code ec;
  std::filesystem::create_directories(dataDir_, ec);
  store_ = SQLiteDatabaseQueue::databaseQueueWithPath(NSString::fromUTF8(dataDir_ + "/service.db"));
  if (!store_) return 0;
  std::vector<AreaInstaller> list;
  {
    std::lock_guard<std::mutex> lock(gAreasMutex);
    list = areas();
  }
  installBuiltInAreas(*this);
  for (auto& install : list) install(*this);
  if (const std::string fault = MigrationOrderFault(migrations_); !fault.empty()) {
    std::string order;
    for (const auto& m : migrations_)
      order += (order.empty() ? "" : ", ") + (m.name.empty() ? "(added)" : m.name);
    std::fprintf(stderr, "sorvel-service: %s (registered: %s); not starting\n", fault.c_str(),
                 order.c_str());
    return 0;
  }
  bool migrated = true;
  store_->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    int done = db->userVersion();
    for (size_t i = static_cast<size_t>(done); i < migrations_.size() && migrated; ++i) {
      db->beginTransaction();
      if (migrations_[i].run(db) && db->setUserVersion(static_cast<int>(i + 1))) {
        db->commit();
      } else {
        db->rollback();
        migrated = false;
      }
    }
  });
  if (!migrated) return 0;
  // What no area serves is not found (after the filter, so injections and
  // the log see it too).
  for (const char* m : {"GET", "POST", "PUT", "DELETE", "PATCH"})
    server_.route(m, ".*", [](const LocalHTTPRequest&, LocalHTTPResponse& out) {
      out.status = 404;
      out.body = "not found\n";
    });
  server_.setFilter(
      [this](const LocalHTTPRequest& r, LocalHTTPResponse& out) { return filter(r, out); });
  server_.setLogger([this](const LocalHTTPRequest& r, const LocalHTTPResponse& out) {
    std::function<void(const std::string&)> sink;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      log_.push_back({r.method, r.path, out.status});
      sink = sink_;
    }
    // The path only: query strings may carry tokens.
    if (sink) sink(r.method + " " + r.path + " " + std::to_string(out.status));
  });
  port_ = server_.start(address, port);
  return port_;
}

void ServiceCore::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  released_.notify_all();
  held_changed_.notify_all();
  server_.stop();
  if (store_) store_->close();
}

std::string ServiceCore::baseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<ServiceLogEntry> ServiceCore::log() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_;
}

void ServiceCore::clearLog() {
  std::lock_guard<std::mutex> lock(mutex_);
  log_.clear();
}

void ServiceCore::setSetting(const std::string& name, std::string value) {
  std::lock_guard<std::mutex> lock(mutex_);
  settings_[name] = std::move(value);
}

std::string ServiceCore::setting(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = settings_.find(name);
  return it == settings_.end() ? std::string() : it->second;
}

bool ServiceCore::setSettingsFromFile(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size > (1u << 20)) return false;
  auto data = NSData::dataWithContentsOfFile(NSString::fromUTF8(path));
  auto object = data ? as<NSDictionary>(
                           NSJSONSerialization::JSONObjectWithData_options_error(data, 0, nullptr))
                     : nullptr;
  if (!object) return false;
  std::map<std::string, std::string> read;
  auto keys = object->allKeys();
  for (const id& k : *keys) {
    auto name = as<NSString>(k);
    const id value = name ? object->objectForKey(name) : nullptr;
    if (auto text = as<NSString>(value)) {
      read[name->utf8()] = text->utf8();
    } else if (as<NSDictionary>(value) || as<NSArray>(value)) {
      auto json = NSJSONSerialization::dataWithJSONObject_options_error(
          value, NSJSONWritingSortedKeys, nullptr);
      if (!json) return false;
      read[name->utf8()] = std::string(static_cast<const char*>(json->bytes()), json->length());
    } else {
      return false;
    }
  }
  for (auto& [name, value] : read) setSetting(name, std::move(value));
  return true;
}

void ServiceCore::setLogLines(std::function<void(const std::string&)> sink) {
  std::lock_guard<std::mutex> lock(mutex_);
  sink_ = std::move(sink);
}

void ServiceCore::injectDelay(const std::string& pathPattern, double seconds, int times) {
  std::lock_guard<std::mutex> lock(mutex_);
  injections_.push_back({std::regex(pathPattern), std::min(seconds, kMaxDelaySeconds), 0, times});
}

void ServiceCore::injectFailure(const std::string& pathPattern, int status) {
  std::lock_guard<std::mutex> lock(mutex_);
  injections_.push_back({std::regex(pathPattern), 0, status});
}

void ServiceCore::injectFailures(const std::string& pathPattern, int status, int times) {
  std::lock_guard<std::mutex> lock(mutex_);
  injections_.push_back({std::regex(pathPattern), 0, status, times});
}

void ServiceCore::injectHold(const std::string& pathPattern) {
  std::lock_guard<std::mutex> lock(mutex_);
  Injection i{std::regex(pathPattern), 0, 0};
  i.hold = true;
  injections_.push_back(std::move(i));
}

void ServiceCore::injectCut(const std::string& pathPattern, size_t bytes, int times, bool stall) {
  std::lock_guard<std::mutex> lock(mutex_);
  Injection i{std::regex(pathPattern), 0, 0, times};
  i.cut = bytes;
  i.stall = stall;
  injections_.push_back(std::move(i));
}

void ServiceCore::clearInjections() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    injections_.clear();
    ++releases_;
  }
  released_.notify_all();
}

int ServiceCore::heldRequests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return held_;
}

int ServiceCore::waitForHeldRequests(int atLeast, double wallSeconds) {
  std::unique_lock<std::mutex> lock(mutex_);
  held_changed_.wait_for(lock,
                         std::chrono::duration<double>(std::min(wallSeconds, kMaxDelaySeconds)),
                         [&] { return held_ >= atLeast || stopping_; });
  return held_;
}

void ServiceCore::exemptFromInjections(const std::string& pathPrefix) {
  std::lock_guard<std::mutex> lock(mutex_);
  exemptPrefix_ = pathPrefix;
}

void ServiceCore::stallUntilReleased() {
  std::unique_lock<std::mutex> lock(mutex_);
  unsigned seen = releases_;
  ++held_;
  held_changed_.notify_all();
  released_.wait_for(lock, std::chrono::duration<double>(kMaxDelaySeconds),
                     [&] { return releases_ != seen || stopping_; });
  --held_;
}

bool ServiceCore::filter(const LocalHTTPRequest& r, LocalHTTPResponse& out) {
  double delay = 0;
  int status = 0;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!exemptPrefix_.empty() && r.path.rfind(exemptPrefix_, 0) == 0) return false;
    auto held = [&] {
      if (stopping_) return false;
      for (const auto& i : injections_)
        if (i.hold && std::regex_match(r.path, i.pattern)) return true;
      return false;
    };
    if (held()) {
      ++held_;
      held_changed_.notify_all();
      released_.wait_for(lock, std::chrono::duration<double>(kMaxDelaySeconds),
                         [&] { return !held(); });
      --held_;
      // A request held until the service stops is never handled.
      if (stopping_) {
        out.status = 503;
        out.body = "stopping\n";
        return true;
      }
    }
    for (auto& i : injections_)
      if (!i.hold && i.times != 0 && std::regex_match(r.path, i.pattern)) {
        delay = std::max(delay, i.delay);
        if (i.status) status = i.status;
        if (i.cut != SIZE_MAX) {
          out.cutAfterBytes = i.cut;
          if (i.stall) out.beforeCut = [this] { stallUntilReleased(); };
        }
        if (i.times > 0) --i.times;
      }
  }
  if (delay > 0) std::this_thread::sleep_for(std::chrono::duration<double>(delay));
  if (!status) return false;
  out.status = status;
  out.body = "injected failure\n";
  return true;
}
