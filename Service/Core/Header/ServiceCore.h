// The local stand-in of the book service: an HTTP server on 127.0.0.1 with
// an SQLite store in its data folder. Areas add their routes (in
// Core/<Area>Routes) and their store migrations; every request is logged;
// tests inject delays and failures per path. Paths no area serves answer 404.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "Platform/Data/Header/SQLiteDatabase.h"
#include "Platform/Net/Header/LocalHTTPServer.h"

struct ServiceLogEntry {
  std::string method, path;
  int status = 0;
};

class ServiceCore {
 public:
  using Migration = std::function<bool(const Ref<SQLiteDatabase>& db)>;
  using AreaInstaller = std::function<void(ServiceCore& service)>;

  // dataDir holds the store ("service.db"); created when missing.
  explicit ServiceCore(std::string dataDir);
  ~ServiceCore();

  // Areas register themselves here (before start).
  static void addArea(AreaInstaller installer);
  // Every handler runs inside the shared guards of Source/RouteGuard.h.
  void route(const std::string& method, const std::string& pattern, LocalHTTPServer::Handler h);
  // Store migrations run in order at start; the store's user_version counts
  // the ones done. A built-in area names each of its migrations as the
  // schema's list (Source/Migrations.h) does; start fails, saying which,
  // when they come in another order. An added area's come after them.
  void addMigration(const std::string& name, Migration m);
  void addMigration(Migration m);

  // Opens the store, runs migrations and serves; answers the port or 0.
  int start(int port = 0, const std::string& address = "127.0.0.1");
  void stop();
  int port() const { return port_; }
  std::string baseURL() const;
  // The origins the service's own pages have (a POST naming another is
  // refused when it carries cookies).
  std::vector<std::string> ownOrigins() const;
  Ref<SQLiteDatabaseQueue> store() const { return store_; }
  const std::string& dataDir() const { return dataDir_; }

  // Named values an area reads (keys, lifetimes); tests and the program set
  // them before start. Empty when unset.
  void setSetting(const std::string& name, std::string value);
  std::string setting(const std::string& name) const;
  // Settings from a JSON object file (at most 1 MiB): a text value is taken
  // as it is, an object or list as its JSON. NO, and nothing set, for a
  // file that cannot be read or another kind of value.
  bool setSettingsFromFile(const std::string& path);

  std::vector<ServiceLogEntry> log() const;
  void clearLog();
  // Writes one line per request to the stream ("GET /path 200").
  void setLogLines(std::function<void(const std::string&)> sink);

  // Injections for tests: requests whose path matches the pattern wait for
  // the given wall seconds before being handled (bounded), or answer the
  // status instead of being handled. A delay with `times` holds back only
  // the next that many matching requests.
  void injectDelay(const std::string& pathPattern, double seconds, int times = -1);
  void injectFailure(const std::string& pathPattern, int status);
  // The same for the next `times` matching requests only.
  void injectFailures(const std::string& pathPattern, int status, int times);
  // Requests whose path matches wait until clearInjections (at most 30
  // wall seconds): a transfer held mid-way for as long as a test needs.
  void injectHold(const std::string& pathPattern);
  // A file answer to the next `times` matching requests (-1 for all) stops
  // after `bytes` bytes and its connection closes: a download broken off.
  // With stall the connection first stays open, as a hold does: a download
  // caught mid-way.
  void injectCut(const std::string& pathPattern, size_t bytes, int times, bool stall);
  void clearInjections();
  // Requests waiting now on a hold or a stalled cut; with atLeast, first
  // waits (at most `wallSeconds`) until that many are.
  int heldRequests() const;
  int waitForHeldRequests(int atLeast, double wallSeconds);
  // Paths under the prefix are never injected into (the control routes).
  void exemptFromInjections(const std::string& pathPrefix);

 private:
  bool filter(const LocalHTTPRequest& r, LocalHTTPResponse& out);
  std::string dataDir_;
  LocalHTTPServer server_;
  Ref<SQLiteDatabaseQueue> store_;
  struct NamedMigration {
    std::string name;  // "" for an added area's
    Migration run;
  };
  std::vector<NamedMigration> migrations_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::vector<ServiceLogEntry> log_;
  std::function<void(const std::string&)> sink_;
  struct Injection {
    std::regex pattern;
    double delay = 0;
    int status = 0;
    int times = -1;  // requests left; -1 for all
    bool hold = false;
    size_t cut = SIZE_MAX;
    bool stall = false;
  };
  void stallUntilReleased();
  int held_ = 0;
  unsigned releases_ = 0;
  bool stopping_ = false;
  std::string exemptPrefix_;
  std::condition_variable released_, held_changed_;
  std::vector<Injection> injections_;
  std::map<std::string, std::string> settings_;
};
