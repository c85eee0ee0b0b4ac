#include "Platform/Net/Source/RequestFront.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace net_front {

HeadScan ScanHead(std::string_view b, size_t maxBytes, size_t maxFields) {
  HeadScan r;
  while (r.skip + 1 < b.size() && b[r.skip] == '\r' && b[r.skip + 1] == '\n') r.skip += 2;
  const std::string_view h = b.substr(r.skip);
  size_t lines = 0;
  for (size_t start = 0, at; (at = h.find('\n', start)) != std::string_view::npos; start = at + 1) {
    if (at == start + 1 && h[start] == '\r') {
      r.end = at + 1;
      r.state = r.skip + r.end > maxBytes ? HeadScan::kTooLarge : HeadScan::kComplete;
      return r;
    }
    // The request line and then the fields.
    if (++lines > maxFields + 1) {
      r.state = HeadScan::kTooLarge;
      return r;
    }
  }
  if (b.size() > maxBytes) r.state = HeadScan::kTooLarge;
  return r;
}

namespace {

using Clock = std::chrono::steady_clock;

// Bytes a refused connection may still send while its answer goes out
// (closing on unread bytes resets the connection, and the answer with it).
constexpr size_t kMaxDrainBytes = size_t{16} << 20;
constexpr auto kReadTimeout = std::chrono::seconds(5);
constexpr auto kWriteTimeout = std::chrono::seconds(5);

struct Conn {
  enum State { kReading, kWaiting, kServing, kLingering };
  int fd = -1;
  std::string peer, local;
  int peerPort = 0, localPort = 0;
  std::string buf;  // bytes read and not yet parsed
  State state = kReading;
  Clock::time_point since;  // accepted or back from a worker; then the head's first byte
  bool gotByte = false;
  size_t served = 0, drained = 0;
  bool keep = false;  // set by the worker: another request may follow
};

void AddressText(const sockaddr_storage& a, std::string* ip, int* port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (a.ss_family == AF_INET) {
    auto* v4 = reinterpret_cast<const sockaddr_in*>(&a);
    inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
    *port = ntohs(v4->sin_port);
  } else if (a.ss_family == AF_INET6) {
    auto* v6 = reinterpret_cast<const sockaddr_in6*>(&a);
    inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
    *port = ntohs(v6->sin6_port);
  }
  *ip = text;
  if (ip->rfind("::ffff:", 0) == 0 && ip->find('.') != std::string::npos) ip->erase(0, 7);
}

bool WaitFor(int fd, short events, std::chrono::milliseconds timeout) {
  pollfd p{fd, events, 0};
  for (;;) {
    int n = ::poll(&p, 1, static_cast<int>(timeout.count()));
    if (n < 0 && errno == EINTR) continue;
    return n > 0;
  }
}

// A connection as the library reads it: the bytes the front read first,
// then the socket, with the library's time-outs per read and write.
class ConnStream final : public httplib::Stream {
 public:
  explicit ConnStream(Conn& c) : c_(c) {}
  ~ConnStream() override { c_.buf.erase(0, pos_); }

  bool is_readable() const override {
    return pos_ < c_.buf.size() ||
           WaitFor(c_.fd, POLLIN, std::chrono::duration_cast<std::chrono::milliseconds>(kReadTimeout));
  }
  bool is_writable() const override {
    return WaitFor(c_.fd, POLLOUT, std::chrono::duration_cast<std::chrono::milliseconds>(kWriteTimeout));
  }
  ssize_t read(char* ptr, size_t size) override {
    if (pos_ >= c_.buf.size()) {
      c_.buf.clear();
      pos_ = 0;
      ssize_t n = fill();
      if (n <= 0) return n;
    }
    const size_t k = std::min(size, c_.buf.size() - pos_);
    std::memcpy(ptr, c_.buf.data() + pos_, k);
    pos_ += k;
    return static_cast<ssize_t>(k);
  }
  ssize_t write(const char* ptr, size_t size) override {
    for (;;) {
      ssize_t n = ::send(c_.fd, ptr, size, MSG_NOSIGNAL);
      if (n >= 0) return n;
      if (errno == EINTR) continue;
      if ((errno == EAGAIN || errno == EWOULDBLOCK) && is_writable()) continue;
      return -1;
    }
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = c_.peer;
    port = c_.peerPort;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = c_.local;
    port = c_.localPort;
  }
  socket_t socket() const override { return c_.fd; }

 private:
  ssize_t fill() {
    char tmp[16384];
    for (;;) {
      ssize_t n = ::recv(c_.fd, tmp, sizeof tmp, 0);
      if (n > 0) {
        c_.buf.append(tmp, static_cast<size_t>(n));
        return n;
      }
      if (n == 0) return 0;
      if (errno == EINTR) continue;
      if ((errno == EAGAIN || errno == EWOULDBLOCK) &&
          WaitFor(c_.fd, POLLIN, std::chrono::duration_cast<std::chrono::milliseconds>(kReadTimeout)))
        continue;
      return -1;
    }
  }
  Conn& c_;
  size_t pos_ = 0;
};

void SendBrief(int fd, int status, const char* reason) {
  std::string a = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                  "\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: " +
                  std::to_string(std::strlen(reason) + 1) + "\r\n\r\n" + reason + "\n";
  // Best effort: a few hundred bytes fit any socket's buffer.
  (void)!::send(fd, a.data(), a.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

}  // namespace

struct Front::Impl {
  Front& owner;
  Serve serve;
  int listenFd = -1;
  int wake[2] = {-1, -1};
  std::thread thread;
  std::atomic<bool> running{false}, stopping{false};

  // The front thread's own.
  std::map<int, std::unique_ptr<Conn>> conns;
  struct Peer {
    size_t open = 0, serving = 0;
    std::deque<Conn*> waiting;
  };
  std::map<std::string, Peer> peers;

  std::mutex returnedMutex;
  std::vector<Conn*> returned;

  std::mutex poolMutex;
  std::condition_variable poolCv;
  std::deque<Conn*> jobs;
  size_t idleWorkers = 0;
  bool poolStop = false;
  std::vector<std::thread> workers;

  Impl(Front& o, Serve s) : owner(o), serve(std::move(s)) {}
  const Limits& limits() const { return owner.limits_; }

  Clock::time_point deadline(const Conn& c) const {
    if (c.state == Conn::kLingering) return c.since + limits().linger;
    return c.since + (c.gotByte ? limits().headDeadline : limits().idle);
  }

  void closeConn(Conn* c) {
    ::close(c->fd);
    auto it = peers.find(c->peer);
    if (it != peers.end() && --it->second.open == 0) peers.erase(it);
    conns.erase(c->fd);
  }

  void refuse(Conn* c, int status, const char* reason) {
    SendBrief(c->fd, status, reason);
    ::shutdown(c->fd, SHUT_WR);
    c->buf.clear();
    c->buf.shrink_to_fit();
    c->state = Conn::kLingering;
    c->since = Clock::now();
    c->drained = 0;
  }

  void enqueue(Conn* c) {
    std::lock_guard<std::mutex> lock(poolMutex);
    jobs.push_back(c);
    if (jobs.size() > idleWorkers && workers.size() < limits().workers) workers.emplace_back([this] { work(); });
    poolCv.notify_one();
  }

  void startServing(Conn* c) {
    ++peers[c->peer].serving;
    c->state = Conn::kServing;
    enqueue(c);
  }

  void dispatch(Conn* c) {
    Peer& p = peers[c->peer];
    if (p.serving < limits().servingPerPeer) {
      startServing(c);
    } else {
      c->state = Conn::kWaiting;
      p.waiting.push_back(c);
    }
  }

  // After bytes came: a whole head goes on, one over the caps is refused.
  void examine(Conn* c) {
    const HeadScan scan = ScanHead(c->buf);
    if (scan.state == HeadScan::kTooLarge) {
      refuse(c, 431, "Request Header Fields Too Large");
    } else if (scan.state == HeadScan::kComplete) {
      c->buf.erase(0, scan.skip);
      dispatch(c);
    } else if (scan.skip > 0 && scan.skip == c->buf.size()) {
      c->buf.clear();  // empty lines only: still waiting for a request
      c->gotByte = false;
    }
  }

  void onReadable(Conn* c) {
    if (c->state == Conn::kLingering) {
      char sink[16384];
      ssize_t n = ::recv(c->fd, sink, sizeof sink, 0);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
      if (n <= 0 || (c->drained += static_cast<size_t>(n)) > kMaxDrainBytes) closeConn(c);
      return;
    }
    // Never more than the cap and one byte: what lies past it is not read.
    const size_t room = kMaxHeadBytes + 1 - std::min(c->buf.size(), kMaxHeadBytes);
    const size_t old = c->buf.size();
    char bytes[16384];
    ssize_t n = ::recv(c->fd, bytes, std::min(room, sizeof bytes), 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n <= 0) {
      closeConn(c);
      return;
    }
    c->buf.append(bytes, static_cast<size_t>(n));
    if (!c->gotByte) {
      c->gotByte = true;
      c->since = Clock::now();
    }
    // Lines are only counted again when one ended.
    if (std::memchr(c->buf.data() + old, '\n', static_cast<size_t>(n)) || c->buf.size() > kMaxHeadBytes) examine(c);
  }

  void acceptAll() {
    for (;;) {
      sockaddr_storage a{};
      socklen_t len = sizeof a;
      int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&a), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;  // EAGAIN, or out of descriptors until one closes
      }
      auto c = std::make_unique<Conn>();
      c->fd = fd;
      AddressText(a, &c->peer, &c->peerPort);
      sockaddr_storage l{};
      socklen_t llen = sizeof l;
      if (::getsockname(fd, reinterpret_cast<sockaddr*>(&l), &llen) == 0) AddressText(l, &c->local, &c->localPort);
      auto it = peers.find(c->peer);
      if (conns.size() >= limits().total || (it != peers.end() && it->second.open >= limits().perPeer)) {
        SendBrief(fd, 503, "Service Unavailable");
        ::close(fd);
        continue;
      }
      int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      c->since = Clock::now();
      ++peers[c->peer].open;
      conns[fd] = std::move(c);
    }
  }

  void adoptReturned() {
    char drain[64];
    while (::read(wake[0], drain, sizeof drain) > 0) {
    }
    std::vector<Conn*> back;
    {
      std::lock_guard<std::mutex> lock(returnedMutex);
      back.swap(returned);
    }
    for (Conn* c : back) {
      const std::string peer = c->peer;
      --peers[peer].serving;
      if (!c->keep) {
        closeConn(c);
      } else {
        c->state = Conn::kReading;
        c->since = Clock::now();
        c->gotByte = !c->buf.empty();
        if (c->gotByte) examine(c);
      }
      auto it = peers.find(peer);
      while (it != peers.end() && !it->second.waiting.empty() && it->second.serving < limits().servingPerPeer) {
        Conn* next = it->second.waiting.front();
        it->second.waiting.pop_front();
        startServing(next);
      }
    }
  }

  void expire() {
    const auto now = Clock::now();
    std::vector<Conn*> late;
    for (auto& [fd, c] : conns)
      if ((c->state == Conn::kReading || c->state == Conn::kLingering) && deadline(*c) <= now) late.push_back(c.get());
    for (Conn* c : late) {
      if (c->state == Conn::kReading && c->gotByte) refuse(c, 408, "Request Timeout");
      else closeConn(c);
    }
  }

  void loop() {
    std::vector<pollfd> fds;
    std::vector<Conn*> polled;
    while (!stopping) {
      fds.clear();
      polled.clear();
      fds.push_back({listenFd, POLLIN, 0});
      fds.push_back({wake[0], POLLIN, 0});
      const auto now = Clock::now();
      auto next = now + std::chrono::seconds(1);
      for (auto& [fd, c] : conns) {
        if (c->state != Conn::kReading && c->state != Conn::kLingering) continue;
        fds.push_back({fd, POLLIN, 0});
        polled.push_back(c.get());
        next = std::min(next, deadline(*c));
      }
      const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1;
      int n = ::poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(wait, 0)));
      if (stopping) break;
      if (n < 0) continue;
      // Polled connections first: those adopted below were not polled.
      for (size_t i = 0; i < polled.size(); ++i)
        if (fds[i + 2].revents) onReadable(polled[i]);
      if (fds[1].revents) adoptReturned();
      if (fds[0].revents & POLLIN) acceptAll();
      expire();
    }
  }

  // A client that asks again at once (the next head whole within a moment)
  // is served on the same thread: a trip through the front costs more than
  // the wait. Anything slower goes back to the front.
  static bool nextHeadAtOnce(Conn& c) {
    HeadScan scan = ScanHead(c.buf);
    if (scan.state == HeadScan::kMore && c.buf.size() <= kMaxHeadBytes &&
        WaitFor(c.fd, POLLIN, std::chrono::milliseconds(5))) {
      char bytes[16384];
      const size_t room = kMaxHeadBytes + 1 - std::min(c.buf.size(), kMaxHeadBytes);
      ssize_t n = ::recv(c.fd, bytes, std::min(room, sizeof bytes), 0);
      if (n > 0) c.buf.append(bytes, static_cast<size_t>(n));
      scan = ScanHead(c.buf);
    }
    if (scan.state != HeadScan::kComplete) return false;
    c.buf.erase(0, scan.skip);
    return true;
  }

  void work() {
    for (;;) {
      Conn* c = nullptr;
      {
        std::unique_lock<std::mutex> lock(poolMutex);
        ++idleWorkers;
        poolCv.wait(lock, [&] { return poolStop || !jobs.empty(); });
        --idleWorkers;
        if (jobs.empty()) return;
        c = jobs.front();
        jobs.pop_front();
      }
      do {
        const bool last = c->served + 1 >= limits().requestsPerConnection;
        bool closed = false, ok = false;
        {
          ConnStream stream(*c);
          try {
            ok = serve(stream, last, closed);
          } catch (...) {
            ok = false;
          }
        }
        ++c->served;
        c->keep = ok && !closed && !last;
      } while (c->keep && nextHeadAtOnce(*c));
      {
        std::lock_guard<std::mutex> lock(returnedMutex);
        returned.push_back(c);
      }
      (void)!::write(wake[1], "x", 1);
    }
  }
};

Front::Front(Serve serve) : impl_(std::make_unique<Impl>(*this, std::move(serve))) {}

Front::~Front() {
  stop();
  if (impl_->listenFd >= 0) ::close(impl_->listenFd);
}

int Front::bind(const std::string& address, int port) {
  addrinfo hints{}, *found = nullptr;
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  if (::getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return 0;
  int fd = -1;
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
      ::close(fd);
      fd = -1;
    }
  }
  ::freeaddrinfo(found);
  if (fd < 0) return 0;
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  std::string ip;
  int bound = 0;
  AddressText(a, &ip, &bound);
  impl_->listenFd = fd;
  return bound;
}

void Front::start() {
  if (impl_->listenFd < 0 || impl_->running) return;
  if (::pipe2(impl_->wake, O_NONBLOCK | O_CLOEXEC) != 0) return;
  impl_->stopping = false;
  impl_->running = true;
  impl_->thread = std::thread([this] { impl_->loop(); });
}

void Front::stop() {
  Impl& m = *impl_;
  if (!m.running) return;
  m.stopping = true;
  (void)!::write(m.wake[1], "x", 1);
  m.thread.join();
  // Handlers still reading or writing give up on a shut socket.
  for (auto& [fd, c] : m.conns)
    if (c->state == Conn::kServing) ::shutdown(fd, SHUT_RDWR);
  {
    std::lock_guard<std::mutex> lock(m.poolMutex);
    m.poolStop = true;
    m.jobs.clear();
  }
  m.poolCv.notify_all();
  for (auto& t : m.workers) t.join();
  m.workers.clear();
  m.poolStop = false;
  m.idleWorkers = 0;
  for (auto& [fd, c] : m.conns) ::close(fd);
  m.conns.clear();
  m.peers.clear();
  m.returned.clear();
  ::close(m.listenFd);
  m.listenFd = -1;
  ::close(m.wake[0]);
  ::close(m.wake[1]);
  m.wake[0] = m.wake[1] = -1;
  m.running = false;
}

bool Front::running() const { return impl_->running; }
int Front::listeningSocket() const { return impl_->listenFd; }

}  // namespace net_front
