// The Wi-Fi transfer's HTTP side. One server per transfer type, bound to
// the one address the user picked (never every interface). Each start makes
// a 6-digit PIN that the page asks for and every upload must carry; the
// Host header must name the bound address. An upload streams into a
// temporary file under a size cap, with the free space checked first, and
// is kept only when it opens as a book (books) or a font (fonts); anything
// else is deleted and an error answered. An address that sends five wrong
// PINs is refused (429, no PIN checked) for a pause on the run loop's
// clock that doubles with each further wrong PIN; a right PIN clears its
// count.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class LocalHTTPServer;

struct WiFiInterface {
  std::string name;     // "eth0", "lo"
  std::string address;  // IPv4, dotted
};

struct WiFiTransferEvent {
  // kTriesRefused: an address sent too many wrong PINs and is refused for
  // a pause.
  enum Kind { kStarted, kProgress, kFinished, kTriesRefused };
  Kind kind = kStarted;
  std::string fileName;
  uint64_t received = 0, expected = 0;  // expected 0: unknown
  bool kept = false;
  std::string message;  // why a file was refused
  std::string address;  // kTriesRefused: the peer
  int pauseSeconds = 0;  // kTriesRefused: how long
};

class WiFiTransferServer {
 public:
  enum Type { kBooks = 0, kFonts = 1 };
  // Keeps a received file (runs on the main thread): empty when kept, else
  // the reason it was refused. The file at tempPath is the keeper's either way.
  using Keeper = std::function<std::string(const std::string& tempPath, const std::string& fileName)>;
  using Observer = std::function<void(const WiFiTransferEvent&)>;  // main thread

  explicit WiFiTransferServer(Type type);
  ~WiFiTransferServer();
  WiFiTransferServer(const WiFiTransferServer&) = delete;
  WiFiTransferServer& operator=(const WiFiTransferServer&) = delete;

  // The machine's IPv4 interfaces that are up, loopback last.
  static std::vector<WiFiInterface> interfaces();

  void setMaxUploadBytes(uint64_t bytes) { maxUpload_ = bytes; }
  uint64_t maxUploadBytes() const { return maxUpload_; }
  // Where uploads are written while they arrive.
  void setTemporaryFolder(const std::string& folder) { tempFolder_ = folder; }
  void setKeeper(Keeper k) { keeper_ = std::move(k); }
  void setObserver(Observer o) { observer_ = std::move(o); }
  // Programs without a main run loop (the fuzz harness) keep on the
  // server's thread.
  void setKeepsOnServerThread(bool b) { keepsOnServerThread_ = b; }
  // Tests: the PIN the next start uses (else a random one).
  void setNextPIN(const std::string& pin) { nextPIN_ = pin; }

  // Binds to address (an IPv4 address of one interface; never 0.0.0.0) on
  // port (0: any free). False when it cannot.
  bool start(const std::string& address, int port);
  void stop();
  bool isRunning() const;
  int port() const { return port_.load(); }
  const std::string& address() const { return address_; }
  const std::string& pin() const { return pin_; }
  std::string url() const;

  // Whether the first bytes of a file are those of the format its name
  // gives: EPUB (a ZIP whose first entry names the EPUB type), PDF, plain
  // text (no NUL bytes unless UTF-16 with a byte-order mark).
  static bool looksLikeBook(const std::string& path, const std::string& fileName);
  // A name a browser may send: one plain file name (no folders, no leading
  // dot, no control characters) of the type's extensions.
  static bool acceptableName(Type type, const std::string& fileName);

 private:
  class Receiver;
  friend class Receiver;
  std::string keepOnMain(const std::string& temp, const std::string& name);
  void notify(const WiFiTransferEvent& e);
  std::string makePIN();
  // Seconds the address is still refused for (0: it may try a PIN).
  int refusedFor(const std::string& address);
  // Checks and counts a PIN of the address in one step, so tries that race
  // get no more checks: refused (unchecked) while the address waits.
  enum class PINCheck { kRight, kWrong, kRefused };
  PINCheck checkPIN(const std::string& address, const std::string& pin);

  Type type_;
  uint64_t maxUpload_ = uint64_t{1} << 30;
  bool keepsOnServerThread_ = false;
  std::string tempFolder_;
  Keeper keeper_;
  Observer observer_;
  std::string nextPIN_, pin_, address_;
  std::atomic<int> port_{0};  // read by the server's threads
  std::unique_ptr<LocalHTTPServer> server_;
  struct Guesses {
    int wrong = 0;
    double until = 0;  // refused until then (run loop seconds)
  };
  std::mutex guessMutex_;
  std::map<std::string, Guesses> guesses_;  // by peer address
  // Shared with blocks queued on the main thread, which may outlive a stop.
  struct Shared {
    std::mutex mutex;
    std::condition_variable cv;
    bool stopping = false;
  };
  std::shared_ptr<Shared> shared_;
};
