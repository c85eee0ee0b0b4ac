// A small HTTP server for the services the app serves itself and for the
// local book service: routes by method and path pattern, on 127.0.0.1 (or
// another address the owner names), port 0 for any free port, optional TLS.
// Handlers run on the server's own threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct LocalHTTPRequest {
  std::string method, path, query, body, remoteAddress;
  int remotePort = 0;  // tells one connection from another
  std::multimap<std::string, std::string> headers;  // names in lower case
  std::multimap<std::string, std::string> params;   // query and form fields
  std::vector<std::string> matches;                 // the pattern's groups
  struct File {
    std::string name, fileName, contentType, content;
  };
  std::vector<File> files;  // parts of a multipart body
  std::string header(const std::string& lowerName) const;
  std::string param(const std::string& name) const;
};

struct LocalHTTPResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string contentType = "text/plain; charset=utf-8";
  // Served instead of body when set: a file streamed from disk.
  std::string filePath;
  // False: the body goes out whole with 200 even when a range was asked
  // (a server without range support).
  bool allowRanges = true;
  // For tests of broken transfers: a file answer stops after this many
  // bytes and its connection closes, once beforeCut (when set) returns.
  size_t cutAfterBytes = SIZE_MAX;
  std::function<void()> beforeCut;
  void setHeader(const std::string& name, const std::string& value);
};

// Takes a request body part by part as it arrives, so a large upload never
// sits whole in memory. A body that is not multipart is one part without
// names.
class LocalHTTPUploadReceiver {
 public:
  virtual ~LocalHTTPUploadReceiver() = default;
  // A part begins (its content is empty); false refuses the body.
  virtual bool beginPart(const LocalHTTPRequest::File& part) = 0;
  // Bytes of the current part; false refuses the body.
  virtual bool write(const char* data, size_t length) = 0;
  // Last: complete is false when the body was refused or broke off.
  virtual void finish(bool complete, LocalHTTPResponse& out) = 0;
};

class LocalHTTPServer {
 public:
  using Handler = std::function<void(const LocalHTTPRequest&, LocalHTTPResponse&)>;
  // Runs before every handler; answering true means it answered itself.
  using Filter = std::function<bool(const LocalHTTPRequest&, LocalHTTPResponse&)>;
  // Called after every answer (for request logs).
  using Logger = std::function<void(const LocalHTTPRequest&, const LocalHTTPResponse&)>;

  LocalHTTPServer();
  // With a certificate and key (PEM files): HTTPS.
  LocalHTTPServer(const std::string& certFile, const std::string& keyFile);
  ~LocalHTTPServer();
  LocalHTTPServer(const LocalHTTPServer&) = delete;
  LocalHTTPServer& operator=(const LocalHTTPServer&) = delete;

  // pattern is an ECMAScript regular expression matched against the path.
  void route(const std::string& method, const std::string& pattern, Handler handler);
  // POST bodies of the pattern go to the receiver the handler makes from
  // the request's head (the filter runs first); a handler that makes none
  // has answered, and the body is not read. Bodies above maxBodyBytes are
  // answered 413 unread.
  using UploadHandler =
      std::function<std::unique_ptr<LocalHTTPUploadReceiver>(const LocalHTTPRequest&, LocalHTTPResponse&)>;
  void routeUpload(const std::string& pattern, UploadHandler handler, size_t maxBodyBytes);
  void setFilter(Filter f);
  void setLogger(Logger l);

  // What one peer may hold (set before start). A request head must arrive
  // whole within the deadline from its first byte (else 408 and the
  // connection closes); an address may keep this many connections open at
  // once (more are answered 503 and closed). Heads are read apart from the
  // handlers' threads, so peers that hold theirs keep no one else waiting;
  // a head over 64 KiB or 100 fields is answered 431 unread. A TLS server
  // has the library's own reading and none of these.
  void setHeadDeadline(std::chrono::milliseconds deadline);
  void setMaxConnectionsPerPeer(size_t count);

  // Binds and starts serving on a thread of its own; answers the port, or 0.
  int start(const std::string& address = "127.0.0.1", int port = 0);
  void stop();
  int port() const;
  bool isRunning() const;
  bool valid() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
