#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Platform/Net/Header/HTTPRequest.h"
#include "Service/Core/Header/ControlRoutes.h"
#include "Service/Core/Header/ServiceFixture.h"

namespace {

Ref<HTTPRequest> get(const std::string& url) {
  auto r = HTTPRequest::requestWithURL(NSURL::URLWithString(NSString::fromUTF8(url)));
  r->startSynchronous();
  return r;
}

TEST(ServiceFixture, UnknownPathsAnswer404AndAreLogged) {
  ServiceFixture service;
  ASSERT_TRUE(service.running());
  EXPECT_EQ(service.baseURL().rfind("http://127.0.0.1:", 0), 0u);
  auto r = get(service.url("/no/such/endpoint?token=secret"));
  EXPECT_EQ(r->responseStatusCode(), 404);
  auto log = service.log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].method, "GET");
  EXPECT_EQ(log[0].path, "/no/such/endpoint");
  EXPECT_EQ(log[0].status, 404);
}

TEST(ServiceFixture, ParallelFixturesHaveTheirOwnPortsAndFolders) {
  ServiceFixture a, b;
  EXPECT_NE(a.baseURL(), b.baseURL());
  EXPECT_NE(a.dataDir(), b.dataDir());
  EXPECT_TRUE(std::filesystem::exists(a.dataDir() / "service.db"));
  get(a.url("/x"));
  EXPECT_EQ(a.log().size(), 1u);
  EXPECT_EQ(b.log().size(), 0u);
}

TEST(ServiceFixture, InjectedFailuresAndDelays) {
  ServiceFixture service;
  service.injectFailure("/sync/.*", 503);
  EXPECT_EQ(get(service.url("/sync/report_bug/book"))->responseStatusCode(), 503);
  EXPECT_EQ(get(service.url("/other"))->responseStatusCode(), 404);
  // A delayed answer outlives a short time-out on the wall clock.
  service.injectDelay("/slow", 1.5);
  auto r =
      HTTPRequest::requestWithURL(NSURL::URLWithString(NSString::fromUTF8(service.url("/slow"))));
  r->setTimeOutSeconds(0.3);
  r->startSynchronous();
  ASSERT_TRUE(r->error());
  EXPECT_EQ(r->error()->code(), NSURLErrorTimedOut);
}

TEST(ServiceCore, AreasAddRoutesAndMigrations) {
  static bool added = false;
  if (!added) {
    added = true;
    ServiceCore::addArea([](ServiceCore& s) {
      s.addMigration([](const Ref<SQLiteDatabase>& db) {
        return db->executeStatements("CREATE TABLE shelf (book TEXT)"_ns);
      });
      s.route("POST", "/test/shelf", [&s](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
        bool ok = false;
        s.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
          ok = db->executeUpdate("INSERT INTO shelf VALUES (?)"_ns, r.param("book"));
        });
        out.contentType = "application/json";
        out.body = ok ? "{\"result\":0}" : "{\"result\":1}";
      });
    });
  }
  ServiceFixture service;
  auto r = HTTPFormRequest::requestWithURL(
      NSURL::URLWithString(NSString::fromUTF8(service.url("/test/shelf"))));
  r->addPostValue_forKey("b'; DROP TABLE shelf; --"_ns, "book"_ns);
  r->startSynchronous();
  EXPECT_EQ(r->responseString()->utf8(), "{\"result\":0}");
  service.service().store()->inDatabase([](const Ref<SQLiteDatabase>& db) {
    EXPECT_GE(db->userVersion(), 1);  // after the built-in areas' migrations
    auto rs = db->executeQuery("SELECT book FROM shelf"_ns);
    ASSERT_TRUE(rs && rs->next());
    EXPECT_EQ(rs->stringForColumnIndex(0)->utf8(), "b'; DROP TABLE shelf; --");
  });
}

TEST(ServiceCore, SettingsFromAFileAreTakenWholeOrNotAtAll) {
  ServiceFixture service;
  auto& core = service.service();
  const auto dir = service.dataDir();
  struct Case {
    const char* name;
    const char* body;
    bool taken;
  };
  const Case cases[] = {
      {"good.json", R"({"payment.salt": "s1", "payment.tiers": {"t": {"value": 600}}})", true},
      {"number.json", R"({"payment.salt": "s2", "other": 5})", false},
      {"list.json", R"(["payment.salt"])", false},
      {"broken.json", R"({"payment.salt": )", false},
  };
  for (const auto& c : cases) {
    std::ofstream((dir / c.name).string()) << c.body;
    EXPECT_EQ(core.setSettingsFromFile((dir / c.name).string()), c.taken) << c.name;
  }
  EXPECT_FALSE(core.setSettingsFromFile((dir / "absent.json").string()));
  // Only the good file's values, objects as their JSON.
  EXPECT_EQ(core.setting("payment.salt"), "s1");
  EXPECT_EQ(core.setting("payment.tiers"), R"({"t":{"value":600}})");
  EXPECT_EQ(core.setting("other"), "");
}

TEST(ServiceProgram, PrintsWhereItListens) {
  std::string bin = std::string(SORVEL_BINARY_DIR) + "/Service/sorvel-service";
  if (!std::filesystem::exists(bin)) GTEST_SKIP() << "not built: " << bin;
  auto dir = std::filesystem::temp_directory_path() / ("svc-prog-" + std::to_string(getpid()));
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    execl(bin.c_str(), bin.c_str(), "--port", "0", "--data", dir.c_str(), nullptr);
    _exit(127);
  }
  close(fds[1]);
  FILE* out = fdopen(fds[0], "r");
  char line[128] = {};
  bool got = std::fgets(line, sizeof line, out) != nullptr;
  std::string l = line;
  EXPECT_TRUE(got);
  EXPECT_EQ(l.rfind("listening 127.0.0.1:", 0), 0u) << l;
  int port = got ? std::atoi(l.c_str() + 20) : 0;
  EXPECT_GT(port, 0);
  if (port > 0) {
    EXPECT_EQ(get("http://127.0.0.1:" + std::to_string(port) + "/nothing")->responseStatusCode(),
              404);
  }
  NetEngine::shared().closeIdleConnections();  // lets the child's server stop at once
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::fclose(out);
  std::filesystem::remove_all(dir);
}

// A service with one file route and the control routes, on a free port.
class ControlledService : public ::testing::Test {
 protected:
  static constexpr const char* kKey = "control-key-0123456789";
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("svc-control-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    file_ = (dir_ / "book.bin").string();
    std::ofstream f(file_, std::ios::binary);
    for (int i = 0; i < 200000; ++i) f.put(static_cast<char>(i * 13));
    f.close();
    core_ = std::make_unique<ServiceCore>((dir_ / "data").string());
    core_->route("GET", "/t/file", [this](const LocalHTTPRequest&, LocalHTTPResponse& out) {
      out.filePath = file_;
      out.contentType = "application/octet-stream";
    });
    ASSERT_FALSE(ControlRoutes::install(*core_, "short"));
    ASSERT_TRUE(ControlRoutes::install(*core_, kKey));
    ASSERT_GT(core_->start(0), 0);
  }
  void TearDown() override {
    core_->stop();
    std::filesystem::remove_all(dir_);
  }
  std::string url(const std::string& path) const { return core_->baseURL() + path; }
  Ref<HTTPRequest> control(const std::string& path,
                           const std::vector<std::pair<std::string, std::string>>& fields,
                           const std::string& key = kKey) {
    auto u = NSURL::URLWithString(NSString::fromUTF8(url(path)));
    Ref<HTTPRequest> r;
    if (fields.empty()) {
      r = HTTPRequest::requestWithURL(u);
    } else {
      auto f = HTTPFormRequest::requestWithURL(u);
      for (const auto& [k, v] : fields)
        f->addPostValue_forKey(NSString::fromUTF8(v), NSString::fromUTF8(k));
      r = f;
    }
    if (!key.empty()) r->addRequestHeader_value("X-Control-Key"_ns, NSString::fromUTF8(key));
    r->startSynchronous();
    return r;
  }
  std::string fileBytes() const {
    std::ifstream in(file_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static std::string body(const Ref<HTTPRequest>& r) {
    auto d = r->responseData();
    return d ? std::string(static_cast<const char*>(d->bytes()), d->length()) : "";
  }
  std::filesystem::path dir_;
  std::string file_;
  std::unique_ptr<ServiceCore> core_;
};

TEST_F(ControlledService, OnlyTheKeyUnlocksTheControlRoutes) {
  struct Case {
    const char* key;
    int status;
  } cases[] = {
      {"", 403}, {"control-key-012345678X", 403}, {"control-key-0123456789-", 403}, {kKey, 200}};
  for (const auto& c : cases) {
    auto r = control("/control/v0/inject",
                     {{"kind", "fail"}, {"pattern", "/t/.*"}, {"status", "503"}}, c.key);
    EXPECT_EQ(r->responseStatusCode(), c.status) << c.key;
  }
  // Only the keyed call injected: the file fails, the control routes never do.
  EXPECT_EQ(get(url("/t/file"))->responseStatusCode(), 503);
  EXPECT_EQ(control("/control/v0/inject", {{"kind", "fail"}, {"pattern", ".*"}, {"status", "500"}})
                ->responseStatusCode(),
            200);
  EXPECT_EQ(control("/control/v0/clear", {{"all", "1"}})->responseStatusCode(), 200);
  EXPECT_EQ(get(url("/t/file"))->responseStatusCode(), 200);
  // Malformed asks change nothing.
  for (auto fields : std::vector<std::vector<std::pair<std::string, std::string>>>{
           {{"kind", "fail"}, {"pattern", "(/t"}, {"status", "500"}},
           {{"kind", "fail"}, {"pattern", "/t/.*"}, {"status", "12"}},
           {{"kind", "delay"}, {"pattern", "/t/.*"}, {"seconds", "3600"}},
           {{"kind", "cut"}, {"pattern", "/t/.*"}, {"bytes", "-1"}},
           {{"kind", "erase"}, {"pattern", "/t/.*"}}})
    EXPECT_EQ(control("/control/v0/inject", fields)->responseStatusCode(), 400) << fields[1].second;
  EXPECT_EQ(get(url("/t/file"))->responseStatusCode(), 200);
}

TEST_F(ControlledService, ACutDownloadResumesByRange) {
  ASSERT_EQ(control("/control/v0/inject",
                    {{"kind", "cut"}, {"pattern", "/t/file"}, {"bytes", "70000"}, {"times", "1"}})
                ->responseStatusCode(),
            200);
  auto cut = get(url("/t/file"));
  EXPECT_TRUE(cut->error());  // broken off, not a short success
  auto rest = HTTPRequest::requestWithURL(NSURL::URLWithString(NSString::fromUTF8(url("/t/file"))));
  rest->addRequestHeader_value("Range"_ns, "bytes=70000-"_ns);
  rest->startSynchronous();
  EXPECT_EQ(rest->responseStatusCode(), 206);
  EXPECT_EQ(core_->log().back().status, 206) << "logged as served";
  EXPECT_EQ(body(rest), fileBytes().substr(70000));
  EXPECT_EQ(body(get(url("/t/file"))), fileBytes());  // only once
}

TEST_F(ControlledService, HeldAndStalledRequestsWaitUntilCleared) {
  control("/control/v0/inject",
          {{"kind", "stall"}, {"pattern", "/t/file"}, {"bytes", "1000"}, {"times", "1"}});
  control("/control/v0/inject", {{"kind", "hold"}, {"pattern", "/t/held"}});
  auto stalled =
      HTTPRequest::requestWithURL(NSURL::URLWithString(NSString::fromUTF8(url("/t/file"))));
  auto held = HTTPRequest::requestWithURL(NSURL::URLWithString(NSString::fromUTF8(url("/t/held"))));
  stalled->startAsynchronous();
  held->startAsynchronous();
  auto r = control("/control/v0/held?at_least=2", {});
  EXPECT_EQ(body(r), "{\"held\":2,\"result\":0}");
  control("/control/v0/clear", {{"all", "1"}});
  ASSERT_TRUE(NetEngine::shared().waitUntilIdle());
  EXPECT_TRUE(stalled->error());
  EXPECT_EQ(held->responseStatusCode(), 404);
  EXPECT_EQ(core_->heldRequests(), 0);
}

}  // namespace

namespace {

// A migration registered out of the schema's order (as an install moved in
// the list would) stops the service from starting: a data folder's step N
// is never run as another step.
TEST(ServiceCore, MigrationsOutOfTheSchemasOrderStopTheStart) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("svc-order-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  {
    ServiceCore service(dir.string());
    // Ahead of the built-in ones, so every one after it is one place late.
    service.addMigration("account_users", [](const Ref<SQLiteDatabase>&) { return true; });
    EXPECT_EQ(service.start(0), 0);
  }
  {
    // The same folder then starts, and migrates, with the order kept.
    ServiceCore service(dir.string());
    ASSERT_NE(service.start(0), 0);
    service.store()->inDatabase(
        [](const Ref<SQLiteDatabase>& db) { EXPECT_GE(db->userVersion(), 26); });
    service.stop();
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
