// The transfer engine under every HTTP client of the kit: one libcurl multi
// handle on one network thread. Callers describe a transfer, and its
// progress and end come back in order, on the main run loop (or, for a
// synchronous call, to the waiting thread).
//
// Every transfer verifies TLS peers and host names against the system's
// authorities plus the one file set with setExtraCertificateAuthorities;
// nothing turns that off. Redirects are followed by the engine (at most
// kMaxRedirects, never from https to http), cookies come from and go to
// NSHTTPCookieStorage on every hop, answers are decoded from gzip and
// deflate, and headers and bodies are capped.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Foundation/Header/Foundation.h"

// Caps on what a server may send.
constexpr size_t kMaxHeaderBytes = 64 * 1024;
constexpr size_t kMaxBodyBytesInMemory = size_t{256} << 20;
constexpr int kMaxRedirects = 10;

inline constexpr NSConstantString NSURLErrorDomain{"NSURLErrorDomain"};
constexpr NSInteger NSURLErrorUnknown = -1;
constexpr NSInteger NSURLErrorCancelled = -999;
constexpr NSInteger NSURLErrorBadURL = -1000;
constexpr NSInteger NSURLErrorTimedOut = -1001;
constexpr NSInteger NSURLErrorUnsupportedURL = -1002;
constexpr NSInteger NSURLErrorCannotFindHost = -1003;
constexpr NSInteger NSURLErrorCannotConnectToHost = -1004;
constexpr NSInteger NSURLErrorNetworkConnectionLost = -1005;
constexpr NSInteger NSURLErrorHTTPTooManyRedirects = -1007;
constexpr NSInteger NSURLErrorResourceUnavailable = -1008;
constexpr NSInteger NSURLErrorRedirectToNonExistentLocation = -1010;
constexpr NSInteger NSURLErrorBadServerResponse = -1011;
constexpr NSInteger NSURLErrorCannotDecodeContentData = -1016;
constexpr NSInteger NSURLErrorDataLengthExceedsMaximum = -1103;
constexpr NSInteger NSURLErrorSecureConnectionFailed = -1200;
constexpr NSInteger NSURLErrorServerCertificateUntrusted = -1202;
constexpr NSInteger NSURLErrorCannotCreateFile = -3000;
constexpr NSInteger NSURLErrorCannotWriteToFile = -3003;
// An answer with a status of 400 or more, in the HTTP domain.
inline constexpr NSConstantString HTTPStatusErrorDomain{"HTTPStatusErrorDomain"};

// A redirect about to be followed, as offered to the transfer's policy.
struct RedirectHop {
  std::string url;     // where it leads
  std::string host;    // of that URL, lower case
  std::string scheme;  // "http" or "https"
  long status = 0;     // of the answer that redirects
  std::string method;  // the next request's
};

struct TransferSpec {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool handleCookies = true;
  // Download to a file: the body goes to downloadPath; with resume, bytes
  // already there are kept and asked for with a range.
  std::string downloadPath;
  bool resume = false;
  // Seconds a synchronous transfer may take, on the main run loop's clock
  // (virtual headless: advance ends a stalled one; on the main thread itself
  // and on the wall clock the time is real); asynchronous transfers are
  // timed on the same clock by their owner.
  double syncTimeout = 60;
  // Asked before each redirect is followed (after the engine's own caps: 10
  // hops, never https to http), on the main run loop for an asynchronous
  // transfer and on the calling thread for a synchronous one; false ends the
  // transfer with NSURLErrorCancelled. Empty follows every hop.
  std::function<bool(const RedirectHop&)> redirectPolicy;
  // Seconds an idle connection is kept for reuse.
  long keepAliveSeconds = 30;
};

struct TransferResult {
  long status = 0;
  std::string url;  // after redirects
  std::vector<std::pair<std::string, std::string>> headers;  // of the last answer
  std::string body;            // when not downloading to a file
  uint64_t bytesReceived = 0;  // body bytes of this transfer (file: from the resume point)
  uint64_t resumedFrom = 0;    // bytes kept from an earlier attempt
  Ref<NSError> error;          // transport failure; nil for any HTTP answer
};

struct TransferProgress {
  uint64_t received = 0;  // body bytes, including resumed ones
  int64_t expected = -1;  // -1 when unknown
  uint64_t sent = 0;
  uint64_t toSend = 0;
};

class NetEngine {
 public:
  using Id = uint64_t;
  using Progress = std::function<void(const TransferProgress&)>;
  using Done = std::function<void(TransferResult&&)>;

  static NetEngine& shared();

  // Starts a transfer; progress and done run on the main run loop, in the
  // order the network thread saw them. done runs once unless cancelled.
  Id start(TransferSpec spec, Progress progress, Done done);
  // Stops it: its connection is closed before this returns, and neither
  // block runs afterwards (calls already queued on the main loop are dropped
  // too).
  void cancel(Id id);
  // Closes the connections kept for reuse (when no transfer is under way),
  // so a local server that stops is not held by them.
  void closeIdleConnections();
  // Runs a transfer on the calling thread's behalf and waits for it.
  TransferResult runSynchronously(TransferSpec spec);

  // Transfers under way (started, not yet finished or cancelled).
  size_t activeCount() const;
  // Main thread: runs the main loop until no transfer is under way or the
  // wall-clock limit passes (then false). Tests use it to wait for a
  // server's answers without advancing the virtual clock.
  bool waitUntilIdle(double wallSeconds = 30);

  // Authorities trusted besides the system's (a PEM file); "" for none.
  static void setExtraCertificateAuthorities(const std::string& pemFile);
  static std::string extraCertificateAuthorities();

  struct Impl;

 private:
  NetEngine();
  ~NetEngine();
  std::unique_ptr<Impl> impl_;
};

// Splits "a=b; c" style header parameters; lower-cases nothing.
std::string NetHeaderValue(const std::vector<std::pair<std::string, std::string>>& headers,
                           std::string_view name);
