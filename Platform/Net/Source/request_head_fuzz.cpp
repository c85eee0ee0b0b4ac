// Treats arbitrary bytes as what a peer sends the local server: they are
// scanned as a request head the way the server's front scans them, then
// sent to a running server (routes for a plain answer, a form post and a
// streamed upload) on one connection whose sending side then closes. A
// head the scan finds over the caps must be answered 431, a head it finds
// incomplete must get no handler's answer.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Platform/Net/Header/LocalHTTPServer.h"
#include "Platform/Net/Source/RequestFront.h"

namespace {

LocalHTTPServer* gServer = nullptr;
int gPort = 0;

class Sink : public LocalHTTPUploadReceiver {
 public:
  bool beginPart(const LocalHTTPRequest::File&) override { return true; }
  bool write(const char*, size_t n) override { return (bytes_ += n) <= (1 << 16); }
  void finish(bool complete, LocalHTTPResponse& out) override {
    out.status = complete ? 200 : 400;
    out.body = "handled " + std::to_string(bytes_);
  }

 private:
  size_t bytes_ = 0;
};

void setUp() {
  gServer = new LocalHTTPServer();
  gServer->setHeadDeadline(std::chrono::milliseconds(200));
  gServer->route("GET", "/(\\w*)", [](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
    out.body = "handled " + r.path + " " + r.param("q") + " " + r.header("cookie");
  });
  gServer->route("POST", "/form", [](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
    out.body = "handled " + std::to_string(r.params.size()) + " " + std::to_string(r.body.size());
  });
  gServer->routeUpload(
      "/up",
      [](const LocalHTTPRequest&, LocalHTTPResponse&) -> std::unique_ptr<LocalHTTPUploadReceiver> {
        return std::make_unique<Sink>();
      },
      1 << 16);
  gPort = gServer->start("127.0.0.1", 0);
  if (gPort <= 0) std::abort();
}

std::string exchange(const std::string& bytes) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(gPort));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval tv{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::string reply;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    shutdown(fd, SHUT_WR);
    char buf[4096];
    for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;) reply.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return reply;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!gServer) setUp();
  // Past the head cap and some body: the rest is never read anyway.
  if (size > (1 << 18)) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const net_front::HeadScan scan = net_front::ScanHead(bytes);
  if (scan.state == net_front::HeadScan::kComplete && (scan.skip + scan.end > bytes.size() || scan.end < 2)) {
    std::fprintf(stderr, "head ends outside the input\n");
    std::abort();
  }
  const std::string reply = exchange(bytes);
  if (scan.state == net_front::HeadScan::kTooLarge && reply.rfind("HTTP/1.1 431 ", 0) != 0) {
    std::fprintf(stderr, "a head over the caps was answered: %.40s\n", reply.c_str());
    std::abort();
  }
  if (scan.state == net_front::HeadScan::kMore && reply.find("handled") != std::string::npos) {
    std::fprintf(stderr, "a handler answered a head that never ended\n");
    std::abort();
  }
  return 0;
}
