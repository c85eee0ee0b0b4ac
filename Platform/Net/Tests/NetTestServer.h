// Local servers for the Net tests: a route that holds its answer until the
// test lets it go (so time-outs run on the virtual clock), and a server that
// stalls mid-body.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Net/Header/LocalHTTPServer.h"
#include "Platform/Net/Header/NetEngine.h"

class Gate {
 public:
  void wait() {
    std::unique_lock<std::mutex> lock(m_);
    ++waiting_;
    cv_.notify_all();
    cv_.wait(lock, [&] { return open_; });
  }
  void open() {
    std::lock_guard<std::mutex> lock(m_);
    open_ = true;
    cv_.notify_all();
  }
  // Waits (wall clock, bounded) until n requests are held.
  bool waitForHeld(int n) {
    std::unique_lock<std::mutex> lock(m_);
    return cv_.wait_for(lock, std::chrono::seconds(20), [&] { return waiting_ >= n; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = false;
  int waiting_ = 0;
};

inline std::string NetTestURL(int port, const std::string& path) {
  return "http://127.0.0.1:" + std::to_string(port) + path;
}

// A server on 127.0.0.1 (port 0) that answers 200 with a Content-Length it
// never reaches: it sends the headers and the first part of the body, then
// stalls until the client closes the connection, which it counts.
class MidBodyStallServer {
 public:
  static constexpr size_t kPromised = 1 << 20;
  static constexpr size_t kSent = 64 * 1024;

  MidBodyStallServer() {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    int one = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 16) != 0)
      return;
    socklen_t len = sizeof a;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
  }
  ~MidBodyStallServer() {
    ::shutdown(listen_, SHUT_RDWR);
    ::close(listen_);
    acceptor_.join();
    {
      std::lock_guard<std::mutex> lock(m_);
      for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& t : connections_) t.join();
  }
  int port() const { return port_; }
  // Waits (wall clock, bounded) until n answers stalled mid-body, or until
  // n connections were closed by their clients.
  bool waitForStalled(int n) { return waitFor([&] { return stalled_ >= n; }); }
  bool waitForClosed(int n) { return waitFor([&] { return closed_ >= n; }); }
  int closed() {
    std::lock_guard<std::mutex> lock(m_);
    return closed_;
  }

 private:
  template <class Pred>
  bool waitFor(Pred pred) {
    std::unique_lock<std::mutex> lock(m_);
    return cv_.wait_for(lock, std::chrono::seconds(20), pred);
  }
  void acceptLoop() {
    for (;;) {
      int fd = ::accept(listen_, nullptr, nullptr);
      if (fd < 0) return;
      std::lock_guard<std::mutex> lock(m_);
      open_.push_back(fd);
      connections_.emplace_back([this, fd] { serve(fd); });
    }
  }
  void serve(int fd) {
    std::string request;
    char buf[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      request.append(buf, static_cast<size_t>(n));
    }
    std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                         std::to_string(kPromised) + "\r\n\r\n" + std::string(kSent, 'x');
    ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
    {
      std::lock_guard<std::mutex> lock(m_);
      ++stalled_;
      cv_.notify_all();
    }
    while (::recv(fd, buf, sizeof buf, 0) > 0) {
    }  // until the client closes
    std::lock_guard<std::mutex> lock(m_);
    ++closed_;
    open_.erase(std::find(open_.begin(), open_.end(), fd));
    ::close(fd);
    cv_.notify_all();
  }

  int listen_ = -1;
  int port_ = 0;
  std::thread acceptor_;
  std::vector<std::thread> connections_;
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<int> open_;
  int stalled_ = 0, closed_ = 0;
};
