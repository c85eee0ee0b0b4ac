// Sends each input to a running transfer server as one upload: the first
// byte picks the PIN and host variants, the rest is extra header lines, a
// blank line, then the multipart body. After every answer the temporary
// folder must be empty again: a refused or broken upload leaves nothing.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Classes/WiFiTransfer/Header/WiFiTransferServer.h"

namespace {

WiFiTransferServer* gServer = nullptr;
std::string gTemp;

void setUp() {
  gTemp = (std::filesystem::temp_directory_path() / ("wifi_upload_fuzz." + std::to_string(getpid()))).string();
  std::filesystem::create_directories(gTemp);
  gServer = new WiFiTransferServer(WiFiTransferServer::kBooks);
  gServer->setTemporaryFolder(gTemp);
  gServer->setMaxUploadBytes(1 << 16);
  gServer->setKeepsOnServerThread(true);
  gServer->setNextPIN("123456");
  gServer->setKeeper([](const std::string& temp, const std::string& name) {
    bool book = WiFiTransferServer::looksLikeBook(temp, name);
    std::filesystem::remove(temp);
    return book ? std::string() : std::string("not a book");
  });
  if (!gServer->start("127.0.0.1", 0)) std::abort();
}

std::string exchange(const std::string& request) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(gServer->port()));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval tv{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  // Each input from an address of its own: five wrong PINs make an address
  // wait, and the clock here never moves.
  static uint32_t serial = 0;
  ++serial;
  sockaddr_in src{};
  src.sin_family = AF_INET;
  src.sin_addr.s_addr = htonl((127u << 24) | (1u << 16) | (((serial / 254) % 256) << 8) | (1 + serial % 254));
  bind(fd, reinterpret_cast<sockaddr*>(&src), sizeof src);
  std::string reply;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    size_t sent = 0;
    while (sent < request.size()) {
      ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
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
  if (size == 0 || size > (1 << 17)) return 0;
  const uint8_t flags = data[0];
  std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string extra, body = rest;
  if (auto cut = rest.find("\r\n\r\n"); cut != std::string::npos) {
    extra = rest.substr(0, cut + 2);
    body = rest.substr(cut + 4);
  }
  std::string host = (flags & 2) ? "example.com" : "127.0.0.1:" + std::to_string(gServer->port());
  std::string request = std::string("POST /upload") + ((flags & 1) ? "?pin=123456" : "") + " HTTP/1.1\r\nHost: " + host +
                        "\r\nConnection: close\r\n";
  if (!(flags & 4)) request += "Content-Type: multipart/form-data; boundary=B\r\n";
  if (!(flags & 8)) request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  request += extra + "\r\n" + body;
  exchange(request);
  // The answer is out only after the upload was kept or dropped.
  for (const auto& entry : std::filesystem::directory_iterator(gTemp)) {
    std::fprintf(stderr, "left behind: %s\n", entry.path().c_str());
    std::abort();
  }
  return 0;
}
