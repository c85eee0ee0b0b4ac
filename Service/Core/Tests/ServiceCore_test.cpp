#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Platform/Net/Header/HTTPRequest.h"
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
  auto r = HTTPRequest::requestWithURL(NSURL::URLWithString(NSString::fromUTF8(service.url("/slow"))));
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
  auto r = HTTPFormRequest::requestWithURL(NSURL::URLWithString(NSString::fromUTF8(service.url("/test/shelf"))));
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
    EXPECT_EQ(get("http://127.0.0.1:" + std::to_string(port) + "/nothing")->responseStatusCode(), 404);
  }
  NetEngine::shared().closeIdleConnections();  // lets the child's server stop at once
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::fclose(out);
  std::filesystem::remove_all(dir);
}

}  // namespace
