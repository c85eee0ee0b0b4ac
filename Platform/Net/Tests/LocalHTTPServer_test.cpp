// The local server against peers that hold connections, drip heads or send
// heads of any size: every other peer is still answered at once.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Net/Header/LocalHTTPServer.h"

namespace {

using Clock = std::chrono::steady_clock;

// A raw connection from a loopback address of the test's choosing (all of
// 127/8 reaches the machine), so one test can be several peers.
class Peer {
 public:
  Peer(int port, const char* from = "127.0.0.1") {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in src{};
    src.sin_family = AF_INET;
    inet_pton(AF_INET, from, &src.sin_addr);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&src), sizeof src);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
  }
  ~Peer() { ::close(fd_); }
  bool connected() const { return connected_; }
  bool send(const std::string& s) {
    size_t at = 0;
    while (at < s.size()) {
      ssize_t n = ::send(fd_, s.data() + at, s.size() - at, MSG_NOSIGNAL);
      if (n <= 0) return false;
      at += static_cast<size_t>(n);
    }
    return true;
  }
  // Whether an answer byte is waiting within the time.
  bool readable(std::chrono::milliseconds within) {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(within.count())) > 0;
  }
  // Everything until the server closes or the time is up.
  std::string answer(std::chrono::milliseconds within = std::chrono::milliseconds(5000)) {
    std::string got;
    const auto end = Clock::now() + within;
    char buf[4096];
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
      if (left.count() <= 0 || !readable(left)) break;
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }
  // Reads until n whole answers (heads and their Content-Length) have come
  // or the time is up.
  std::string answers(size_t n, std::chrono::milliseconds within) {
    std::string got;
    const auto end = Clock::now() + within;
    char buf[4096];
    auto whole = [&] {
      size_t c = 0, at = 0;
      while (c < n) {
        const size_t head = got.find("\r\n\r\n", at);
        if (head == std::string::npos) break;
        const size_t len = got.find("Content-Length: ", at);
        const size_t body = len != std::string::npos && len < head ? std::stoul(got.substr(len + 16)) : 0;
        if (got.size() < head + 4 + body) break;
        at = head + 4 + body;
        ++c;
      }
      return c;
    };
    while (whole() < n) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
      if (left.count() <= 0 || !readable(left)) break;
      ssize_t r = ::recv(fd_, buf, sizeof buf, 0);
      if (r <= 0) break;
      got.append(buf, static_cast<size_t>(r));
    }
    return got;
  }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

int Status(const std::string& answer) {
  return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(answer.c_str() + 9) : 0;
}

std::string Get(const std::string& path = "/hello", const std::string& more = "") {
  return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + more + "\r\n";
}

size_t ResidentBytes() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stoul(line.substr(6)) * 1024;
  return 0;
}

class LocalHTTPServerPeers : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.route("GET", "/hello", [](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
      out.body = "hello " + std::to_string(r.headers.size());
    });
  }
  void start() {
    port_ = server_.start();
    ASSERT_GT(port_, 0);
  }
  void TearDown() override { server_.stop(); }
  // A GET from another address, answered within a second.
  void expectAnsweredAtOnce(const char* from) {
    SCOPED_TRACE(from);
    Peer other(port_, from);
    ASSERT_TRUE(other.connected());
    const auto began = Clock::now();
    ASSERT_TRUE(other.send(Get("/hello", "Connection: close\r\n")));
    const std::string a = other.answer(std::chrono::milliseconds(3000));
    EXPECT_EQ(Status(a), 200) << a;
    EXPECT_LT(Clock::now() - began, std::chrono::seconds(1));
  }

  LocalHTTPServer server_;
  int port_ = 0;
};

TEST_F(LocalHTTPServerPeers, HeldConnectionsKeepNoOtherPeerWaiting) {
  start();
  // 32 connections part-way through a head (and as many idle ones): each
  // held one of the library's threads until its read timed out.
  std::vector<std::unique_ptr<Peer>> held;
  for (int i = 0; i < 32; ++i) {
    held.push_back(std::make_unique<Peer>(port_));
    ASSERT_TRUE(held.back()->connected());
    ASSERT_TRUE(held.back()->send("GET /hello HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: "));
  }
  for (int i = 0; i < 16; ++i) held.push_back(std::make_unique<Peer>(port_, "127.0.0.3"));
  expectAnsweredAtOnce("127.0.0.2");
  expectAnsweredAtOnce("127.0.0.1");
  // The held ones are still served when they finish.
  ASSERT_TRUE(held[0]->send("a\r\nConnection: close\r\n\r\n"));
  EXPECT_EQ(Status(held[0]->answer()), 200);
}

TEST_F(LocalHTTPServerPeers, AHeadHasADeadlineFromItsFirstByteThatDrippingDoesNotMove) {
  server_.setHeadDeadline(std::chrono::milliseconds(300));
  start();
  Peer slow(port_);
  ASSERT_TRUE(slow.send("GET /hello HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: "));
  const auto began = Clock::now();
  // A byte every 50 ms: each restarted the library's read time-out.
  bool answered = false;
  while (!answered && Clock::now() - began < std::chrono::seconds(3)) {
    answered = slow.readable(std::chrono::milliseconds(50));
    if (!answered) slow.send("a");
  }
  ASSERT_TRUE(answered) << "still waiting after 3 s";
  EXPECT_LT(Clock::now() - began, std::chrono::milliseconds(1500));
  EXPECT_EQ(Status(slow.answer()), 408);
  // A connection that has sent nothing yet waits under the idle time-out,
  // not the head's deadline; and a fresh head is served.
  expectAnsweredAtOnce("127.0.0.1");
}

TEST_F(LocalHTTPServerPeers, ConnectionsOfOneAddressAreCapped) {
  server_.setMaxConnectionsPerPeer(4);
  start();
  std::vector<std::unique_ptr<Peer>> held;
  for (int i = 0; i < 4; ++i) held.push_back(std::make_unique<Peer>(port_, "127.0.0.5"));
  // The accept happens on the server's thread: the first four are counted
  // once their heads are readable there.
  for (auto& p : held) ASSERT_TRUE(p->send("GET /hello HTTP/1.1\r\n"));
  Peer fifth(port_, "127.0.0.5");
  std::string refused = fifth.answer(std::chrono::milliseconds(3000));
  EXPECT_EQ(Status(refused), 503) << refused;
  expectAnsweredAtOnce("127.0.0.6");
  // One closes: its address may connect again.
  held.pop_back();
  bool served = false;
  for (int tries = 0; tries < 50 && !served; ++tries) {
    Peer again(port_, "127.0.0.5");
    again.send(Get("/hello", "Connection: close\r\n"));
    served = Status(again.answer()) == 200;
  }
  EXPECT_TRUE(served);
}

TEST_F(LocalHTTPServerPeers, HeadsOverTheCapsAreAnswered431Unread) {
  start();
  struct Case {
    const char* what;
    std::string head;
    int status;
  } cases[] = {
      // Host and Connection are two of them.
      {"100 fields", Get("/hello", [] {
         std::string s;
         for (int i = 0; i < 98; ++i) s += "X-F" + std::to_string(i) + ": v\r\n";
         return s;
       }()),
       200},
      {"101 fields", Get("/hello", [] {
         std::string s;
         for (int i = 0; i < 99; ++i) s += "X-F" + std::to_string(i) + ": v\r\n";
         return s;
       }()),
       431},
      {"60 KiB in a few fields", Get("/hello", [] {
         std::string s;
         for (int i = 0; i < 8; ++i) s += "X-F" + std::to_string(i) + ": " + std::string(7500, 'v') + "\r\n";
         return s;
       }()),
       200},
      {"one field of 70 KiB", Get("/hello", "X-Big: " + std::string(70 * 1024, 'v') + "\r\n"), 431},
      {"empty lines before the request line", "\r\n\r\n" + Get("/hello", ""), 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Peer p(port_);
    std::string head = c.head;
    head.insert(head.size() - 2, "Connection: close\r\n");
    ASSERT_TRUE(p.send(head));
    std::string a = p.answer();
    EXPECT_EQ(Status(a), c.status) << a.substr(0, 200);
    if (c.status == 200) {
      EXPECT_NE(a.find("\r\n\r\nhello "), std::string::npos) << a;
    }
  }
}

TEST_F(LocalHTTPServerPeers, AMebibyteHeadIsRefusedAtOnceWithoutBeingKept) {
  start();
  std::string head = "GET /hello HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  while (head.size() < (size_t{1} << 20)) head += "X-a: b\r\n";
  head += "\r\n";
  const size_t before = ResidentBytes();
  Peer p(port_);
  const auto began = Clock::now();
  // The sender stops when the server stops reading or resets.
  std::thread sender([&] { p.send(head); });
  std::string a = p.answers(1, std::chrono::milliseconds(3000));
  const auto took = Clock::now() - began;
  ::shutdown(p.fd(), SHUT_RDWR);
  sender.join();
  EXPECT_EQ(Status(a), 431) << a.substr(0, 200);
  EXPECT_LT(took, std::chrono::seconds(1));
  const size_t after = ResidentBytes();
  EXPECT_LT(after, before + (size_t{4} << 20)) << "grew by " << (after - before) / 1024 << " KiB";
  expectAnsweredAtOnce("127.0.0.2");
}

TEST_F(LocalHTTPServerPeers, KeptAliveConnectionsCarryPipelinedRequests) {
  start();
  Peer p(port_);
  ASSERT_TRUE(p.send(Get() + Get() + Get("/hello", "Connection: close\r\n")));
  std::string a = p.answers(3, std::chrono::milliseconds(3000));
  size_t count = 0;
  for (size_t at = a.find("HTTP/1.1 200"); at != std::string::npos; at = a.find("HTTP/1.1 200", at + 1)) ++count;
  EXPECT_EQ(count, 3u) << a;
  // A kept-alive connection that goes quiet and then asks again.
  Peer q(port_);
  ASSERT_TRUE(q.send(Get()));
  EXPECT_EQ(Status(q.answers(1, std::chrono::milliseconds(3000))), 200);
  ASSERT_TRUE(q.send(Get()));
  EXPECT_EQ(Status(q.answers(1, std::chrono::milliseconds(3000))), 200);
}

}  // namespace
