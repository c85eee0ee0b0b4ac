// The plain server's front: one thread accepts connections and reads each
// request head under a deadline and size caps, without a handler's thread;
// a whole head goes to a worker that lets the HTTP library parse and answer
// it, and a kept-alive connection comes back here for its next head.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace net_front {

inline constexpr size_t kMaxHeadBytes = 64 * 1024;
inline constexpr size_t kMaxHeadFields = 100;

// Where a head stands in the bytes read so far: leading empty lines to skip
// (a client's stray CRLF after a body), and for a whole head its length.
struct HeadScan {
  enum State { kMore, kComplete, kTooLarge };
  State state = kMore;
  size_t skip = 0;  // bytes of empty lines before the request line
  size_t end = 0;   // kComplete: the head's last byte + 1 (after skip)
};
HeadScan ScanHead(std::string_view bytes, size_t maxBytes = kMaxHeadBytes, size_t maxFields = kMaxHeadFields);

struct Limits {
  std::chrono::milliseconds headDeadline{5000};  // from a head's first byte
  std::chrono::milliseconds idle{5000};          // no byte yet (new or kept alive)
  std::chrono::milliseconds linger{1000};        // draining after a refusal
  size_t perPeer = 64;                           // open connections of one address
  size_t servingPerPeer = 16;                    // of them in handlers at once
  size_t total = 1024;
  size_t workers = 64;
  size_t requestsPerConnection = 100;
};

class Front {
 public:
  // Answers one request of the stream; closed is set when the connection
  // must not carry another.
  using Serve = std::function<bool(httplib::Stream& stream, bool lastRequest, bool& closed)>;
  explicit Front(Serve serve);
  ~Front();
  Front(const Front&) = delete;
  Front& operator=(const Front&) = delete;

  Limits& limits() { return limits_; }
  // Binds (port 0: any free one); the port, or 0.
  int bind(const std::string& address, int port);
  int listeningSocket() const;
  void start();
  void stop();
  bool running() const;

 private:
  struct Impl;
  Limits limits_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace net_front
