// Tests: one upload to a transfer server over a plain socket, as a browser
// sends it (multipart, the PIN as a field or in the query).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace wifi_test {

struct Part {
  std::string name, fileName, content;
};

struct Reply {
  int status = 0;
  std::string body;
};

// from: the loopback address the request comes from (all of 127/8 reaches
// the machine), so a test can be several computers.
inline Reply Exchange(int port, const std::string& request, const char* from = nullptr) {
  Reply reply;
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (from) {
    sockaddr_in src{};
    src.sin_family = AF_INET;
    inet_pton(AF_INET, from, &src.sin_addr);
    bind(fd, reinterpret_cast<sockaddr*>(&src), sizeof src);
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval tv{20, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return reply;
  }
  size_t sent = 0;
  while (sent < request.size()) {
    ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  std::string raw;
  char buf[4096];
  for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;) raw.append(buf, static_cast<size_t>(n));
  close(fd);
  if (raw.rfind("HTTP/1.1 ", 0) == 0) reply.status = std::atoi(raw.c_str() + 9);
  if (auto at = raw.find("\r\n\r\n"); at != std::string::npos) reply.body = raw.substr(at + 4);
  return reply;
}

inline Reply Upload(int port, const std::string& host, const std::string& query, const std::vector<Part>& parts,
                    const char* from = nullptr) {
  std::string body;
  for (const auto& p : parts) {
    body += "--XbOuNdArY\r\nContent-Disposition: form-data; name=\"" + p.name + "\"";
    if (!p.fileName.empty()) body += "; filename=\"" + p.fileName + "\"\r\nContent-Type: application/octet-stream";
    body += "\r\n\r\n" + p.content + "\r\n";
  }
  body += "--XbOuNdArY--\r\n";
  std::string request = "POST /upload" + query + " HTTP/1.1\r\nHost: " + host +
                        "\r\nConnection: close\r\nContent-Type: multipart/form-data; boundary=XbOuNdArY\r\n"
                        "Content-Length: " +
                        std::to_string(body.size()) + "\r\n\r\n" + body;
  return Exchange(port, request, from);
}

inline Reply Get(int port, const std::string& host, const std::string& path) {
  return Exchange(port, "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n");
}

}  // namespace wifi_test
