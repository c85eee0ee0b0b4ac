#include "Classes/WiFiTransfer/Header/WiFiTransferServer.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>

#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Foundation/Header/RunLoop.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/Net/Header/LocalHTTPServer.h"

namespace {

// Room the device keeps free beside an upload.
constexpr uint64_t kFreeSpaceReserve = uint64_t{16} << 20;
// Multipart framing and the PIN field around a file.
constexpr uint64_t kBodySlack = uint64_t{1} << 20;
// Wrong PINs an address may send before it waits, the first wait and the
// longest (a million PINs at one try a pause would take years).
constexpr int kFreeWrongPINs = 5;
constexpr double kFirstPause = 30;
constexpr double kLongestPause = 3600;

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string extensionOf(const std::string& name) {
  auto dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : lower(name.substr(dot + 1));
}

uint64_t freeBytes(const std::string& folder) {
  struct statvfs s {};
  if (statvfs(folder.c_str(), &s) != 0) return 0;
  return static_cast<uint64_t>(s.f_bavail) * s.f_frsize;
}

const char kPage[] = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>%TITLE%</title></head>
<body><h1>%TITLE%</h1>
<form method="post" action="/upload" enctype="multipart/form-data">
<p><label>PIN <input name="pin" inputmode="numeric" maxlength="6" autocomplete="off"></label></p>
<p><input type="file" name="file" accept="%ACCEPT%"></p>
<p><button type="submit">Upload</button></p>
</form></body></html>
)";

std::string replaced(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
  return s;
}

void answer(LocalHTTPResponse& out, int status, const std::string& message) {
  out.status = status;
  out.contentType = "application/json; charset=utf-8";
  std::string escaped;
  for (unsigned char c : message) {
    if (c == '"' || c == '\\') escaped += '\\';
    if (c >= 0x20) escaped += static_cast<char>(c);
  }
  out.body = "{\"result\":" + std::to_string(status == 200 ? 0 : status) + ",\"message\":\"" + escaped + "\"}";
}

}  // namespace

// One upload: the PIN field, then file parts, each into a temporary file.
class WiFiTransferServer::Receiver : public LocalHTTPUploadReceiver {
 public:
  Receiver(WiFiTransferServer* owner, bool pinChecked, uint64_t expected, std::string peer)
      : owner_(owner), pinChecked_(pinChecked), expected_(expected), peer_(std::move(peer)) {}
  ~Receiver() override { dropTemp(); }

  bool beginPart(const LocalHTTPRequest::File& part) override {
    closeFile();
    if (!fileName_.empty()) {
      // One file an upload: a second is refused.
      return refuse(400, "one file at a time");
    }
    if (part.fileName.empty()) {
      inPin_ = part.name == "pin";
      if (!inPin_ && !pinChecked_) return refuse(403, "PIN required");
      return true;
    }
    inPin_ = false;
    if (!pinChecked_ && !checkPin()) return false;
    if (!acceptableName(owner_->type_, part.fileName)) return refuse(400, "not a file name this transfer takes");
    fileName_ = part.fileName;
    std::string folder = owner_->tempFolder_.empty() ? Sandbox::temporaryDirectory() : owner_->tempFolder_;
    if (expected_ > 0 && freeBytes(folder) < expected_ + kFreeSpaceReserve) return refuse(507, "not enough free space");
    char name[] = "/wifi-upload-XXXXXX";
    std::string pattern = folder + name;
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    int fd = mkstemp(buf.data());
    if (fd < 0) return refuse(500, "cannot store the upload");
    temp_ = buf.data();
    file_ = fdopen(fd, "wb");
    if (!file_) {
      ::close(fd);
      return refuse(500, "cannot store the upload");
    }
    owner_->notify({WiFiTransferEvent::kStarted, fileName_, 0, expected_, false, {}, {}, 0});
    return true;
  }

  bool write(const char* data, size_t n) override {
    if (inPin_) {
      if (pin_.size() + n > 16) return refuse(403, "wrong PIN");
      pin_.append(data, n);
      return true;
    }
    if (!file_) return !fileName_.empty() || pinChecked_ || refuse(403, "PIN required");
    received_ += n;
    if (received_ > owner_->maxUpload_) return refuse(413, "the file is larger than this transfer takes");
    if (std::fwrite(data, 1, n, file_) != n) return refuse(507, "not enough free space");
    if (received_ - lastReport_ >= (uint64_t{1} << 20)) {
      lastReport_ = received_;
      owner_->notify({WiFiTransferEvent::kProgress, fileName_, received_, expected_, false, {}, {}, 0});
    }
    return true;
  }

  void finish(bool complete, LocalHTTPResponse& out) override {
    closeFile();
    if (status_ == 0 && !complete) status_ = 400, message_ = "the upload broke off";
    if (status_ == 0 && fileName_.empty()) status_ = pinChecked_ ? 400 : 403, message_ = pinChecked_ ? "no file" : "PIN required";
    if (status_ == 0) {
      std::string why = owner_->keepOnMain(temp_, fileName_);
      temp_.clear();  // the keeper's now
      if (!why.empty()) status_ = 415, message_ = why;
    }
    if (!fileName_.empty())
      owner_->notify({WiFiTransferEvent::kFinished, fileName_, received_, expected_, status_ == 0, message_, {}, 0});
    answer(out, status_ == 0 ? 200 : status_, status_ == 0 ? "kept" : message_);
    dropTemp();
  }

 private:
  bool checkPin() {
    switch (owner_->checkPIN(peer_, pin_)) {
      case PINCheck::kRight:
        pinChecked_ = true;
        return true;
      case PINCheck::kRefused:
        return refuse(429, "too many wrong PINs: try again later");
      case PINCheck::kWrong:
        break;
    }
    return refuse(403, "wrong PIN");
  }
  bool refuse(int status, const std::string& message) {
    if (status_ == 0) status_ = status, message_ = message;
    return false;
  }
  bool closeFile() {
    if (!file_) return true;
    closedOk_ = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!closedOk_) refuse(507, "not enough free space");
    return closedOk_;
  }
  void dropTemp() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
  }

  WiFiTransferServer* owner_;
  bool pinChecked_;
  uint64_t expected_;
  std::string peer_;
  bool inPin_ = false;
  std::string pin_, fileName_, temp_, message_;
  FILE* file_ = nullptr;
  bool closedOk_ = true;
  uint64_t received_ = 0, lastReport_ = 0;
  int status_ = 0;
};

WiFiTransferServer::WiFiTransferServer(Type type) : type_(type), shared_(std::make_shared<Shared>()) {}

WiFiTransferServer::~WiFiTransferServer() { stop(); }

std::vector<WiFiInterface> WiFiTransferServer::interfaces() {
  std::vector<WiFiInterface> out, loopback;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !(a->ifa_flags & IFF_UP)) continue;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text);
    ((a->ifa_flags & IFF_LOOPBACK) ? loopback : out).push_back({a->ifa_name, text});
  }
  freeifaddrs(list);
  out.insert(out.end(), loopback.begin(), loopback.end());
  return out;
}

bool WiFiTransferServer::acceptableName(Type type, const std::string& name) {
  if (name.empty() || name.size() > 255 || name[0] == '.' || name[0] == ' ') return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':') return false;
  auto ext = extensionOf(name);
  if (type == kFonts) return ext == "ttf" || ext == "otf" || ext == "ttc";
  return ext == "epub" || ext == "pdf" || ext == "txt";
}

bool WiFiTransferServer::looksLikeBook(const std::string& path, const std::string& fileName) {
  std::ifstream in(path, std::ios::binary);
  std::string head(4096, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(in.gcount()));
  auto ext = extensionOf(fileName);
  if (ext == "epub")
    return head.size() >= 58 && head.compare(0, 4, "PK\x03\x04") == 0 && head.compare(30, 8, "mimetype") == 0 &&
           head.compare(38, 20, "application/epub+zip") == 0;
  if (ext == "pdf") return head.substr(0, 1024).find("%PDF-") != std::string::npos;
  if (ext == "txt") {
    if (head.empty()) return false;
    if (head.size() >= 2 && ((head[0] == '\xff' && head[1] == '\xfe') || (head[0] == '\xfe' && head[1] == '\xff')))
      return true;
    return head.find('\0') == std::string::npos;
  }
  return false;
}

std::string WiFiTransferServer::makePIN() {
  if (!nextPIN_.empty()) return std::exchange(nextPIN_, {});
  std::random_device rd;
  std::uniform_int_distribution<int> digit(0, 999999);
  char buf[8];
  std::snprintf(buf, sizeof buf, "%06d", digit(rd));
  return buf;
}

int WiFiTransferServer::refusedFor(const std::string& address) {
  std::lock_guard<std::mutex> lock(guessMutex_);
  auto it = guesses_.find(address);
  if (it == guesses_.end()) return 0;
  const double left = it->second.until - RunLoop::main().now();
  return left > 0 ? static_cast<int>(std::ceil(left)) : 0;
}

WiFiTransferServer::PINCheck WiFiTransferServer::checkPIN(const std::string& address, const std::string& pin) {
  int pause = 0;
  {
    std::lock_guard<std::mutex> lock(guessMutex_);
    const double now = RunLoop::main().now();
    auto it = guesses_.find(address);
    if (it != guesses_.end() && it->second.until > now) return PINCheck::kRefused;
    if (!pin_.empty() && pin == pin_) {
      if (it != guesses_.end()) guesses_.erase(it);
      return PINCheck::kRight;
    }
    Guesses& g = guesses_[address];
    if (++g.wrong < kFreeWrongPINs) return PINCheck::kWrong;
    const double seconds = std::min(kLongestPause, kFirstPause * std::pow(2.0, std::min(g.wrong - kFreeWrongPINs, 16)));
    g.until = now + seconds;
    pause = static_cast<int>(seconds);
  }
  WiFiTransferEvent e;
  e.kind = WiFiTransferEvent::kTriesRefused;
  e.address = address;
  e.pauseSeconds = pause;
  notify(e);
  return PINCheck::kWrong;
}

bool WiFiTransferServer::start(const std::string& address, int port) {
  if (server_) return true;
  in_addr parsed {};
  // One interface's address: never every interface.
  if (inet_pton(AF_INET, address.c_str(), &parsed) != 1 || parsed.s_addr == htonl(INADDR_ANY)) return false;
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->stopping = false;
  }
  auto server = std::make_unique<LocalHTTPServer>();
  address_ = address;
  pin_ = makePIN();
  auto* self = this;
  server->setFilter([self](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
    // A page from elsewhere that names this server by another host (DNS
    // rebinding) is refused.
    std::string host = lower(r.header("host"));
    std::string want = self->address_ + ":" + std::to_string(self->port_.load());
    if (host == want || (self->port_ == 80 && host == self->address_)) return false;
    answer(out, 403, "wrong host");
    return true;
  });
  server->route("GET", "/", [self](const LocalHTTPRequest&, LocalHTTPResponse& out) {
    bool fonts = self->type_ == kFonts;
    std::string page = replaced(kPage, "%TITLE%", fonts ? "Send fonts" : "Send books");
    out.body = replaced(page, "%ACCEPT%", fonts ? ".ttf,.otf,.ttc" : ".epub,.pdf,.txt");
    out.contentType = "text/html; charset=utf-8";
  });
  server->routeUpload(
      "/upload",
      [self](const LocalHTTPRequest& r, LocalHTTPResponse& out) -> std::unique_ptr<LocalHTTPUploadReceiver> {
        uint64_t expected = 0;
        auto length = r.header("content-length");
        if (!length.empty()) expected = std::strtoull(length.c_str(), nullptr, 10);
        if (expected > self->maxUpload_ + kBodySlack) {
          answer(out, 413, "the file is larger than this transfer takes");
          return nullptr;
        }
        // Refused before any PIN is looked at, the right one too.
        if (int wait = self->refusedFor(r.remoteAddress); wait > 0) {
          answer(out, 429, "too many wrong PINs: try again in " + std::to_string(wait) + " s");
          out.setHeader("Retry-After", std::to_string(wait));
          return nullptr;
        }
        auto pin = r.param("pin");
        bool checked = false;
        if (!pin.empty()) {
          const PINCheck check = self->checkPIN(r.remoteAddress, pin);
          if (check != PINCheck::kRight) {
            answer(out, check == PINCheck::kRefused ? 429 : 403,
                   check == PINCheck::kRefused ? "too many wrong PINs: try again later" : "wrong PIN");
            return nullptr;
          }
          checked = true;
        }
        return std::make_unique<Receiver>(self, checked, expected, r.remoteAddress);
      },
      maxUpload_ + kBodySlack);
  int bound = server->start(address, port);
  if (bound <= 0) return false;
  port_ = bound;
  server_ = std::move(server);
  return true;
}

void WiFiTransferServer::stop() {
  if (!server_) return;
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->stopping = true;
  }
  shared_->cv.notify_all();
  server_->stop();
  server_.reset();
  port_ = 0;
  pin_.clear();
}

bool WiFiTransferServer::isRunning() const { return server_ != nullptr; }

std::string WiFiTransferServer::url() const {
  return server_ ? "http://" + address_ + ":" + std::to_string(port_.load()) + "/" : std::string();
}

void WiFiTransferServer::notify(const WiFiTransferEvent& e) {
  if (!observer_) return;
  auto observer = observer_;
  auto shared = shared_;
  dispatch_async(dispatch_get_main_queue(), [observer, shared, e] {
    {
      std::lock_guard<std::mutex> lock(shared->mutex);
      if (shared->stopping) return;
    }
    observer(e);
  });
}

// The keeper runs on the main thread; the server thread waits for it, or
// gives up when the server stops first (stop joins this thread).
std::string WiFiTransferServer::keepOnMain(const std::string& temp, const std::string& name) {
  if (!keeper_) {
    ::unlink(temp.c_str());
    return "nothing takes files here";
  }
  if (keepsOnServerThread_) return keeper_(temp, name);
  struct Job {
    bool done = false, abandoned = false;
    std::string why;
  };
  auto job = std::make_shared<Job>();
  auto shared = shared_;
  auto keeper = keeper_;
  dispatch_async(dispatch_get_main_queue(), [job, shared, keeper, temp, name] {
    bool skip;
    {
      std::lock_guard<std::mutex> lock(shared->mutex);
      skip = job->abandoned;
    }
    std::string why = skip ? std::string("stopped") : keeper(temp, name);
    if (skip) ::unlink(temp.c_str());
    std::lock_guard<std::mutex> lock(shared->mutex);
    job->why = why;
    job->done = true;
    shared->cv.notify_all();
  });
  std::unique_lock<std::mutex> lock(shared->mutex);
  shared->cv.wait(lock, [&] { return job->done || shared->stopping; });
  if (job->done) return job->why;
  job->abandoned = true;
  return "the transfer stopped";
}
