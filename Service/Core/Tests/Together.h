// Requests to the service under test sent at once: each on a thread of its
// own with its connection open, all released by one latch, so they race in
// the service as a crowd of clients would. Plain HTTP/1.1 over a socket, the
// answer read to the connection's close.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <latch>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct RawAnswer {
  int status = 0;
  std::string head, body;
};

struct RawRequest {
  std::string method = "POST", path;
  std::vector<std::pair<std::string, std::string>> fields;  // a form body
  std::string cookies;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // sent as it is, in place of the form, when set
};

inline std::string FormEncoded(const std::vector<std::pair<std::string, std::string>>& fields) {
  auto enc = [](const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
      if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
        out += static_cast<char>(c);
      } else {
        out += '%';
        out += hex[c >> 4];
        out += hex[c & 15];
      }
    }
    return out;
  };
  std::string body;
  for (const auto& [k, v] : fields) body += (body.empty() ? "" : "&") + enc(k) + "=" + enc(v);
  return body;
}

// Connects, waits for the latch (when given), sends, reads the answer.
inline RawAnswer SendRaw(int port, const RawRequest& r, std::latch* start = nullptr) {
  RawAnswer out;
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected =
      fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  if (start) start->arrive_and_wait();
  if (!connected) {
    if (fd >= 0) ::close(fd);
    return out;
  }
  const bool raw = !r.body.empty();
  const std::string body = raw ? r.body : FormEncoded(r.fields);
  std::string text = r.method + " " + r.path +
                     " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                     "\r\nConnection: close\r\n";
  if (!r.cookies.empty()) text += "Cookie: " + r.cookies + "\r\n";
  for (const auto& [k, v] : r.headers) text += k + ": " + v + "\r\n";
  if (r.method == "POST")
    text += std::string("Content-Type: ") +
            (raw ? "application/octet-stream" : "application/x-www-form-urlencoded") +
            "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  text += "\r\n" + body;
  for (size_t at = 0; at < text.size();) {
    const ssize_t n = ::send(fd, text.data() + at, text.size() - at, MSG_NOSIGNAL);
    if (n <= 0) break;
    at += static_cast<size_t>(n);
  }
  std::string all;
  char buf[16384];
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;)
    all.append(buf, static_cast<size_t>(n));
  ::close(fd);
  const auto end = all.find("\r\n\r\n");
  if (end == std::string::npos || all.size() < 12) return out;
  out.status = std::atoi(all.substr(9, 3).c_str());
  out.head = all.substr(0, end);
  out.body = all.substr(end + 4);
  return out;
}

// The requests sent together; their answers in the same order.
inline std::vector<RawAnswer> SendTogether(int port, const std::vector<RawRequest>& requests) {
  std::vector<RawAnswer> answers(requests.size());
  std::latch start(static_cast<std::ptrdiff_t>(requests.size()));
  std::vector<std::thread> threads;
  for (size_t i = 0; i < requests.size(); ++i)
    threads.emplace_back([&, i] { answers[i] = SendRaw(port, requests[i], &start); });
  for (auto& t : threads) t.join();
  return answers;
}
