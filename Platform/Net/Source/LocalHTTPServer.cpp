#include "Platform/Net/Header/LocalHTTPServer.h"
#include "Platform/Net/Header/NetEngine.h"
#include "Platform/Net/Source/RequestFront.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <cctype>
#include <fstream>
#include <mutex>
#include <thread>

namespace {
// Request bodies the server takes at most.
constexpr size_t kMaxRequestBody = size_t{64} << 20;

// The library's request handling, for connections the front has read a
// head of.
class FrontServer : public httplib::Server {
 public:
  bool serveOne(httplib::Stream& stream, bool last, bool& closed) {
    return process_request(stream, last, closed, nullptr);
  }
  // The library's file answers stop once its socket is invalid.
  void setListening(int fd) { svr_sock_ = fd; }
};

// Set while an answer that closes its connection is written.
thread_local bool tAnswerCloses = false;

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

std::string LocalHTTPRequest::header(const std::string& lowerName) const {
  auto it = headers.find(lowerName);
  return it == headers.end() ? std::string() : it->second;
}

std::string LocalHTTPRequest::param(const std::string& name) const {
  auto it = params.find(name);
  return it == params.end() ? std::string() : it->second;
}

void LocalHTTPResponse::setHeader(const std::string& name, const std::string& value) {
  for (auto& h : headers)
    if (lower(h.first) == lower(name)) {
      h.second = value;
      return;
    }
  headers.emplace_back(name, value);
}

// Answers below this size go out as they are.
constexpr size_t kCompressMinBytes = 1024;

struct LocalHTTPServer::Impl {
  std::unique_ptr<httplib::Server> server;
  FrontServer* plain = nullptr;
  std::unique_ptr<net_front::Front> front;  // the plain server's
  std::thread thread;
  std::atomic<bool> listenEnded{false};
  std::atomic<int> port{0};
  std::mutex mutex;
  Filter filter;
  Logger logger;

  size_t payloadMax = kMaxRequestBody;

  static LocalHTTPRequest head(const httplib::Request& req) {
    LocalHTTPRequest r;
    r.method = req.method;
    r.path = req.path;
    r.remoteAddress = req.remote_addr;
    r.remotePort = req.remote_port;
    for (const auto& [k, v] : req.headers) r.headers.emplace(lower(k), v);
    for (const auto& [k, v] : req.params) r.params.emplace(k, v);
    for (size_t i = 1; i < req.matches.size(); ++i) r.matches.push_back(req.matches[i]);
    return r;
  }

  void filterAndLogger(Filter* f, Logger* l) {
    std::lock_guard<std::mutex> lock(mutex);
    *f = filter;
    *l = logger;
  }

  void upload(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader,
              const UploadHandler& handler) {
    LocalHTTPRequest r = head(req);
    LocalHTTPResponse out;
    Filter f;
    Logger l;
    filterAndLogger(&f, &l);
    std::unique_ptr<LocalHTTPUploadReceiver> receiver;
    if (!(f && f(r, out)) && handler) receiver = handler(r, out);
    bool drained = false;
    if (receiver) {
      bool refused = false;
      bool ok;
      if (req.is_multipart_form_data()) {
        bool inPart = false;
        ok = reader(
            [&](const httplib::MultipartFormData& file) {
              inPart = true;
              if (receiver->beginPart({file.name, file.filename, file.content_type, {}})) return true;
              refused = true;
              return false;
            },
            [&](const char* data, size_t n) {
              if (inPart && receiver->write(data, n)) return true;
              refused = true;
              return false;
            });
      } else {
        refused = !receiver->beginPart({});
        ok = !refused && reader([&](const char* data, size_t n) {
          if (receiver->write(data, n)) return true;
          refused = true;
          return false;
        });
      }
      drained = ok && !refused;
      receiver->finish(drained, out);
    }
    // What is left of a body not read would be taken for the next request.
    if (!drained) res.set_header("Connection", "close");
    res.status = out.status;
    for (const auto& [k, v] : out.headers) res.set_header(k.c_str(), v.c_str());
    res.set_content(out.body, out.contentType.c_str());
    if (l) l(r, out);
  }

  // body, when given, is the request's own, moved in rather than copied
  // (block posts are megabytes).
  void serve(const httplib::Request& req, httplib::Response& res, const Handler& handler,
             std::string* body = nullptr) {
    LocalHTTPRequest r = head(req);
    auto type = lower(req.get_header_value("Content-Type"));
    if (type.rfind("application/x-www-form-urlencoded", 0) == 0) {
      httplib::Params form;
      httplib::detail::parse_query_text(body ? *body : req.body, form);
      for (const auto& [k, v] : form) r.params.emplace(k, v);
    }
    if (body) r.body = std::move(*body);
    else r.body = req.body;
    for (const auto& [k, f] : req.files) {
      r.params.emplace(k, f.content);
      r.files.push_back({f.name, f.filename, f.content_type, f.content});
    }
    LocalHTTPResponse out;
    Filter f;
    Logger l;
    filterAndLogger(&f, &l);
    if (!(f && f(r, out)) && handler) handler(r, out);
    // Left unset, the library answers 206 for a range it served.
    if (out.status != 200 || !out.allowRanges) res.status = out.status;
    for (const auto& [k, v] : out.headers) res.set_header(k.c_str(), v.c_str());
    if (!out.filePath.empty()) {
      std::ifstream in(out.filePath, std::ios::binary);
      if (!in) {
        res.status = 404;
        res.set_content("not found", "text/plain");
      } else {
        in.seekg(0, std::ios::end);
        size_t size = static_cast<size_t>(in.tellg());
        auto path = out.filePath;
        auto left = std::make_shared<size_t>(out.cutAfterBytes);
        auto beforeCut = out.beforeCut;
        res.set_content_provider(size, out.contentType.c_str(),
                                 [path, left, beforeCut](size_t offset, size_t length, httplib::DataSink& sink) {
                                   if (*left == 0) {
                                     if (beforeCut) beforeCut();
                                     return false;  // closes the connection mid-body
                                   }
                                   std::ifstream file(path, std::ios::binary);
                                   file.seekg(static_cast<std::streamoff>(offset));
                                   std::string chunk(std::min<size_t>({length, size_t{1} << 20, *left}), '\0');
                                   file.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
                                   sink.write(chunk.data(), static_cast<size_t>(file.gcount()));
                                   if (*left != SIZE_MAX) *left -= static_cast<size_t>(file.gcount());
                                   return true;
                                 });
      }
    } else if (!out.allowRanges) {
      auto body = std::make_shared<std::string>(std::move(out.body));
      res.set_chunked_content_provider(out.contentType.c_str(),
                                       [body](size_t offset, httplib::DataSink& sink) {
                                         if (offset < body->size())
                                           sink.write(body->data() + offset, body->size() - offset);
                                         else
                                           sink.done();
                                         return true;
                                       });
    } else {
      // The library compresses every text answer a client accepts encoded;
      // for a small one that costs far more (brotli sets up its window) than
      // the bytes it saves. It reads the request's header after we return.
      auto& headers = const_cast<httplib::Request&>(req).headers;
      if (out.body.size() < kCompressMinBytes) {
        headers.erase("Accept-Encoding");
      } else if (req.has_header("Accept-Encoding")) {
        // The library runs brotli at its slowest quality (about a second a
        // megabyte); gzip saves nearly as much in a fraction of the time.
        auto accepted = req.get_header_value("Accept-Encoding");
        if (accepted.find("gzip") != std::string::npos) {
          headers.erase("Accept-Encoding");
          headers.emplace("Accept-Encoding", "gzip");
        }
      }
      res.set_content(out.body, out.contentType.c_str());
    }
    // The log tells a part served for a range, as the library answers it.
    if (out.status == 200 && out.allowRanges && !req.ranges.empty()) out.status = 206;
    if (l) l(r, out);
  }
};

LocalHTTPServer::LocalHTTPServer() : impl_(std::make_unique<Impl>()) {
  auto plain = std::make_unique<FrontServer>();
  impl_->plain = plain.get();
  impl_->server = std::move(plain);
  impl_->server->set_payload_max_length(kMaxRequestBody);
  // Idle connections wait in the front, not on a handler's thread.
  impl_->server->set_keep_alive_max_count(net_front::Limits{}.requestsPerConnection);
  // An answer the library or a handler marks to close (a body left unread)
  // ends its connection.
  impl_->server->set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.get_header_value("Connection") == "close") tAnswerCloses = true;
  });
  FrontServer* server = impl_->plain;
  impl_->front = std::make_unique<net_front::Front>([server](httplib::Stream& stream, bool last, bool& closed) {
    tAnswerCloses = false;
    const bool ok = server->serveOne(stream, last, closed);
    if (tAnswerCloses) closed = true;
    return ok;
  });
}

LocalHTTPServer::LocalHTTPServer(const std::string& certFile, const std::string& keyFile)
    : impl_(std::make_unique<Impl>()) {
  impl_->server = std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str());
  impl_->server->set_payload_max_length(kMaxRequestBody);
  // An answer goes out as headers, then body: with Nagle's algorithm the
  // body waits for the client's delayed acknowledgement (40 ms a request).
  impl_->server->set_tcp_nodelay(true);
}

LocalHTTPServer::~LocalHTTPServer() { stop(); }

bool LocalHTTPServer::valid() const { return impl_->server->is_valid(); }

void LocalHTTPServer::route(const std::string& method, const std::string& pattern, Handler handler) {
  Impl* impl = impl_.get();
  auto h = [impl, handler](const httplib::Request& req, httplib::Response& res) {
    impl->serve(req, res, handler);
  };
  // Bodies are read here rather than by the library, which refuses a
  // URL-encoded form over 8 KB (a book's reading data is one form field);
  // the body cap still holds.
  auto withBody = [impl, handler](const httplib::Request& req, httplib::Response& res,
                                  const httplib::ContentReader& reader) {
    httplib::Request full = req;
    size_t total = 0;
    bool ok = true;
    // One allocation for a body of a stated length, not a doubling series.
    if (!req.is_multipart_form_data() && req.has_header("Content-Length")) {
      size_t stated = static_cast<size_t>(req.get_header_value<uint64_t>("Content-Length"));
      if (stated <= kMaxRequestBody) full.body.reserve(stated);
    }
    if (req.is_multipart_form_data()) {
      std::string name;
      ok = reader(
          [&](const httplib::MultipartFormData& file) {
            name = file.name;
            full.files.emplace(file.name, file);
            return true;
          },
          [&](const char* data, size_t n) {
            total += n;
            if (total > kMaxRequestBody) return false;
            auto range = full.files.equal_range(name);
            if (range.first == range.second) return false;
            std::prev(range.second)->second.content.append(data, n);
            return true;
          });
    } else {
      ok = reader([&](const char* data, size_t n) {
        total += n;
        if (total > kMaxRequestBody) return false;
        full.body.append(data, n);
        return true;
      });
    }
    if (!ok) {
      res.status = 413;
      return;
    }
    impl->serve(full, res, handler, &full.body);
    // The library reads the encoding it may use from its own request.
    auto& original = const_cast<httplib::Request&>(req).headers;
    original.erase("Accept-Encoding");
    for (const auto& [k, v] : full.headers)
      if (k == "Accept-Encoding") original.emplace(k, v);
  };
  auto& s = *impl_->server;
  if (method == "GET") s.Get(pattern, h);
  else if (method == "POST") s.Post(pattern, withBody);
  else if (method == "PUT") s.Put(pattern, withBody);
  else if (method == "DELETE") s.Delete(pattern, h);
  else if (method == "PATCH") s.Patch(pattern, withBody);
  else if (method == "OPTIONS") s.Options(pattern, h);
}

void LocalHTTPServer::routeUpload(const std::string& pattern, UploadHandler handler, size_t maxBodyBytes) {
  Impl* impl = impl_.get();
  // The library's cap is one for the server: the in-memory routes keep
  // their own below it.
  if (maxBodyBytes > impl->payloadMax) {
    impl->payloadMax = maxBodyBytes;
    impl->server->set_payload_max_length(maxBodyBytes);
  }
  impl_->server->Post(pattern, [impl, handler](const httplib::Request& req, httplib::Response& res,
                                               const httplib::ContentReader& reader) {
    impl->upload(req, res, reader, handler);
  });
}

void LocalHTTPServer::setFilter(Filter f) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->filter = std::move(f);
}

void LocalHTTPServer::setLogger(Logger l) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->logger = std::move(l);
}

void LocalHTTPServer::setHeadDeadline(std::chrono::milliseconds deadline) {
  if (impl_->front) impl_->front->limits().headDeadline = deadline;
}

void LocalHTTPServer::setMaxConnectionsPerPeer(size_t count) {
  if (impl_->front) impl_->front->limits().perPeer = std::max<size_t>(count, 1);
}

int LocalHTTPServer::start(const std::string& address, int port) {
  if (impl_->front) {
    if (impl_->front->running()) return impl_->port;
    int bound = impl_->front->bind(address, port);
    if (bound <= 0) return 0;
    impl_->port = bound;
    impl_->plain->setListening(impl_->front->listeningSocket());
    impl_->front->start();
    return bound;
  }
  if (impl_->thread.joinable()) return impl_->port;
  int bound = port == 0 ? impl_->server->bind_to_any_port(address.c_str())
                        : (impl_->server->bind_to_port(address.c_str(), port) ? port : -1);
  if (bound <= 0) return 0;
  impl_->port = bound;
  impl_->listenEnded = false;
  impl_->thread = std::thread([this] {
    impl_->server->listen_after_bind();
    impl_->listenEnded = true;
  });
  return bound;
}

void LocalHTTPServer::stop() {
  if (impl_ && impl_->front) {
    if (!impl_->front->running()) return;
    NetEngine::shared().closeIdleConnections();
    impl_->plain->setListening(-1);
    impl_->front->stop();
    return;
  }
  if (!impl_ || !impl_->thread.joinable()) return;
  // Our own client's idle keep-alive connections would hold the server's
  // threads until they time out.
  NetEngine::shared().closeIdleConnections();
  // The server only shuts its socket once its thread is listening; a stop
  // that came first would leave that thread in accept() for good.
  while (!impl_->server->is_running() && !impl_->listenEnded) std::this_thread::yield();
  impl_->server->stop();
  impl_->thread.join();
}

int LocalHTTPServer::port() const { return impl_->port; }
bool LocalHTTPServer::isRunning() const {
  return impl_->front ? impl_->front->running() : impl_->server->is_running();
}
