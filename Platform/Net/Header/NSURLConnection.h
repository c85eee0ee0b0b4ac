// URL loading: requests, responses, the URL cache, URL protocols (the
// interception hook) and NSURLConnection, over the transfer engine.
//
// Asynchronous loads answer on the main run loop; their time-out runs on the
// run loop's clock, so a stalled answer fails once the clock passes it.
// Synchronous loads wait on the calling thread, timed by the same clock (see
// TransferSpec::syncTimeout).
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Foundation/Header/Foundation.h"
#include "Platform/Foundation/Header/NSURL.h"
#include "Platform/Net/Header/NetEngine.h"

using NSURLRequestCachePolicy = NSUInteger;
constexpr NSURLRequestCachePolicy NSURLRequestUseProtocolCachePolicy = 0;
constexpr NSURLRequestCachePolicy NSURLRequestReloadIgnoringLocalCacheData = 1;
constexpr NSURLRequestCachePolicy NSURLRequestReturnCacheDataElseLoad = 2;
constexpr NSURLRequestCachePolicy NSURLRequestReturnCacheDataDontLoad = 3;

// Asked before each redirect of a request is followed: the next hop's host
// and scheme and the redirecting status; NO refuses the hop and the load
// fails with NSURLErrorCancelled. Nil follows every hop (within the
// engine's caps).
using NSURLRedirectPolicy =
    std::function<bool(const Ref<NSString>& host, const Ref<NSString>& scheme, NSInteger status)>;
class NSURLRequest;
// The same question with the whole next hop: a request for its full URL,
// with the method it goes with (GET after a 303, and after a 301 or 302 of
// a POST) and the first request's headers (and body, when it is kept).
// Asked after an NSURLRedirectPolicy of the same request that said YES.
using NSURLRedirectRequestPolicy = std::function<bool(const Ref<NSURLRequest>& next, NSInteger status)>;
// The transfer engine's form of a policy; `first` is the transfer the hops
// start from (its method, headers and body make the next request).
std::function<bool(const RedirectHop&)> NSURLRedirectPolicyForTransfer(NSURLRedirectPolicy policy);
std::function<bool(const RedirectHop&)> NSURLRedirectPolicyForTransfer(NSURLRedirectPolicy policy,
                                                                       NSURLRedirectRequestPolicy requestPolicy,
                                                                       const TransferSpec& first);

class NSURLRequest : public NSObject {
  NS_CLASS(NSURLRequest, NSObject)
 public:
  static Ref<NSURLRequest> requestWithURL(const Ref<NSURL>& url);
  static Ref<NSURLRequest> requestWithURL_cachePolicy_timeoutInterval(
      const Ref<NSURL>& url, NSURLRequestCachePolicy policy, NSTimeInterval timeout);
  Ref<NSURLRequest> initWithURL(const Ref<NSURL>& url);

  Ref<NSURL> URL() const { return url_; }
  Ref<NSString> HTTPMethod() const { return method_; }
  Ref<NSDictionary> allHTTPHeaderFields() const;
  Ref<NSString> valueForHTTPHeaderField(const Ref<NSString>& field) const;
  Ref<NSData> HTTPBody() const { return body_; }
  NSURLRequestCachePolicy cachePolicy() const { return cachePolicy_; }
  NSTimeInterval timeoutInterval() const { return timeout_; }
  bool HTTPShouldHandleCookies() const { return handleCookies_; }
  Ref<NSURL> mainDocumentURL() const { return mainDocumentURL_; }
  const NSURLRedirectPolicy& redirectPolicy() const { return redirectPolicy_; }
  const NSURLRedirectRequestPolicy& redirectRequestPolicy() const { return redirectRequestPolicy_; }
  id copy() const override;
  id mutableCopy() const override;

  // For the kit: the transfer this request describes.
  TransferSpec transferSpec() const;

 protected:
  friend class NSMutableURLRequest;
  Ref<NSURL> url_;
  Ref<NSString> method_ = nullptr;
  std::vector<std::pair<std::string, std::string>> headers_;
  Ref<NSData> body_;
  NSURLRequestCachePolicy cachePolicy_ = NSURLRequestUseProtocolCachePolicy;
  NSTimeInterval timeout_ = 60;
  bool handleCookies_ = true;
  Ref<NSURL> mainDocumentURL_;
  NSURLRedirectPolicy redirectPolicy_;
  NSURLRedirectRequestPolicy redirectRequestPolicy_;
};

class NSMutableURLRequest : public NSURLRequest {
  NS_CLASS(NSMutableURLRequest, NSURLRequest)
 public:
  static Ref<NSMutableURLRequest> requestWithURL(const Ref<NSURL>& url);
  static Ref<NSMutableURLRequest> requestWithURL_cachePolicy_timeoutInterval(
      const Ref<NSURL>& url, NSURLRequestCachePolicy policy, NSTimeInterval timeout);
  void setURL(const Ref<NSURL>& url) { url_ = url; }
  void setHTTPMethod(const Ref<NSString>& m) { method_ = m; }
  void setValue_forHTTPHeaderField(const Ref<NSString>& value, const Ref<NSString>& field);
  void addValue_forHTTPHeaderField(const Ref<NSString>& value, const Ref<NSString>& field);
  void setAllHTTPHeaderFields(const Ref<NSDictionary>& fields);
  void setHTTPBody(const Ref<NSData>& body) { body_ = body; }
  void setCachePolicy(NSURLRequestCachePolicy p) { cachePolicy_ = p; }
  void setTimeoutInterval(NSTimeInterval t) { timeout_ = t; }
  void setHTTPShouldHandleCookies(bool h) { handleCookies_ = h; }
  void setMainDocumentURL(const Ref<NSURL>& u) { mainDocumentURL_ = u; }
  void setRedirectPolicy(NSURLRedirectPolicy p) { redirectPolicy_ = std::move(p); }
  void setRedirectRequestPolicy(NSURLRedirectRequestPolicy p) { redirectRequestPolicy_ = std::move(p); }
};

class NSURLResponse : public NSObject {
  NS_CLASS(NSURLResponse, NSObject)
 public:
  Ref<NSURLResponse> initWithURL_MIMEType_expectedContentLength_textEncodingName(
      const Ref<NSURL>& url, const Ref<NSString>& mime, long long length,
      const Ref<NSString>& encoding);
  Ref<NSURL> URL() const { return url_; }
  Ref<NSString> MIMEType() const { return mime_; }
  long long expectedContentLength() const { return length_; }
  Ref<NSString> textEncodingName() const { return encoding_; }
  Ref<NSString> suggestedFilename() const;

 protected:
  Ref<NSURL> url_;
  Ref<NSString> mime_, encoding_;
  long long length_ = -1;
};

class NSHTTPURLResponse : public NSURLResponse {
  NS_CLASS(NSHTTPURLResponse, NSURLResponse)
 public:
  Ref<NSHTTPURLResponse> initWithURL_statusCode_HTTPVersion_headerFields(
      const Ref<NSURL>& url, NSInteger status, const Ref<NSString>& version,
      const Ref<NSDictionary>& headers);
  static Ref<NSHTTPURLResponse> fromTransfer(const TransferResult& r);
  NSInteger statusCode() const { return status_; }
  Ref<NSDictionary> allHeaderFields() const { return headers_; }
  // Headers are matched without regard to case.
  Ref<NSString> valueForHTTPHeaderField(const Ref<NSString>& field) const;
  static Ref<NSString> localizedStringForStatusCode(NSInteger status);

 private:
  NSInteger status_ = 0;
  Ref<NSDictionary> headers_;
};

// ---------------------------------------------------------------- cache

class NSCachedURLResponse : public NSObject {
  NS_CLASS(NSCachedURLResponse, NSObject)
 public:
  Ref<NSCachedURLResponse> initWithResponse_data(const Ref<NSURLResponse>& response,
                                                 const Ref<NSData>& data);
  Ref<NSURLResponse> response() const { return response_; }
  Ref<NSData> data() const { return data_; }
  double storedAt = 0;  // the clock's wall time

 private:
  Ref<NSURLResponse> response_;
  Ref<NSData> data_;
};

// Answers of GET requests kept in memory (up to memoryCapacity bytes, least
// recently used dropped first) and on disk (up to diskCapacity).
class NSURLCache : public NSObject {
  NS_CLASS(NSURLCache, NSObject)
 public:
  static Ref<NSURLCache> sharedURLCache();
  static void setSharedURLCache(const Ref<NSURLCache>& cache);
  // path nil: memory only.
  Ref<NSURLCache> initWithMemoryCapacity_diskCapacity_diskPath(NSUInteger memory, NSUInteger disk,
                                                               const Ref<NSString>& path);
  NSUInteger memoryCapacity() const;
  // Lowering it drops what no longer fits (0 empties the memory).
  void setMemoryCapacity(NSUInteger bytes);
  NSUInteger diskCapacity() const;
  void setDiskCapacity(NSUInteger bytes);
  NSUInteger currentMemoryUsage() const;
  NSUInteger currentDiskUsage() const;

  Ref<NSCachedURLResponse> cachedResponseForRequest(const Ref<NSURLRequest>& request);
  void storeCachedResponse_forRequest(const Ref<NSCachedURLResponse>& cached,
                                      const Ref<NSURLRequest>& request);
  void removeCachedResponseForRequest(const Ref<NSURLRequest>& request);
  void removeAllCachedResponses();

 private:
  std::string fileFor(const std::string& key) const;
  void trimMemory();
  mutable std::mutex mutex_;
  NSUInteger memoryCapacity_ = 0, diskCapacity_ = 0, memoryUsage_ = 0;
  std::string diskPath_;
  std::vector<std::pair<std::string, Ref<NSCachedURLResponse>>> memory_;  // oldest first
};

// ---------------------------------------------------------------- protocols

class NSURLProtocol;

class NSURLProtocolClient : public virtual NSProtocol {
 public:
  virtual void URLProtocol_didReceiveResponse(const Ref<NSURLProtocol>& p,
                                              const Ref<NSURLResponse>& response) = 0;
  virtual void URLProtocol_didLoadData(const Ref<NSURLProtocol>& p, const Ref<NSData>& data) = 0;
  virtual void URLProtocolDidFinishLoading(const Ref<NSURLProtocol>& p) = 0;
  virtual void URLProtocol_didFailWithError(const Ref<NSURLProtocol>& p,
                                            const Ref<NSError>& error) = 0;
};

// A loader that serves some requests itself instead of the network. A
// subclass gives static canInitWithRequest(request) and overrides
// startLoading (and stopLoading); registerClass<T>() puts it first in line.
class NSURLProtocol : public NSObject {
  NS_CLASS(NSURLProtocol, NSObject)
 public:
  using CanInit = bool (*)(const Ref<NSURLRequest>&);
  using Make = Ref<NSURLProtocol> (*)();
  template <class T>
  static void registerClass() {
    registerFactory(&T::canInitWithRequest, [] { return Ref<NSURLProtocol>(T::new_()); },
                    T::class_());
  }
  template <class T>
  static void unregisterClass() {
    unregisterFactory(T::class_());
  }
  static void registerFactory(CanInit canInit, Make make, Class cls);
  static void unregisterFactory(Class cls);
  // The protocol object that takes the request, or nil for the network.
  static Ref<NSURLProtocol> protocolForRequest(const Ref<NSURLRequest>& request,
                                               const Ref<NSURLProtocolClient>& client);
  // Properties a protocol sets on a request it sends on itself (so it can
  // tell its own requests apart).
  static id propertyForKey_inRequest(const Ref<NSString>& key, const Ref<NSURLRequest>& request);
  static void setProperty_forKey_inRequest(const id& value, const Ref<NSString>& key,
                                           const Ref<NSMutableURLRequest>& request);

  Ref<NSURLRequest> request() const { return request_; }
  Ref<NSURLProtocolClient> client() const { return client_; }
  virtual void startLoading() {}
  virtual void stopLoading() {}

 private:
  Ref<NSURLRequest> request_;
  Ref<NSURLProtocolClient> client_;
};

// ---------------------------------------------------------------- connection

class NSURLConnection;

class NSURLConnectionDataDelegate : public virtual NSProtocol {
 public:
  virtual void connection_didReceiveResponse(const Ref<NSURLConnection>&,
                                             const Ref<NSURLResponse>&) {}
  virtual void connection_didReceiveData(const Ref<NSURLConnection>&, const Ref<NSData>&) {}
  virtual void connectionDidFinishLoading(const Ref<NSURLConnection>&) {}
  virtual void connection_didFailWithError(const Ref<NSURLConnection>&, const Ref<NSError>&) {}
};

class NSURLConnection : public NSObject {
  NS_CLASS(NSURLConnection, NSObject)
 public:
  using Completion = std::function<void(const Ref<NSURLResponse>&, const Ref<NSData>&,
                                        const Ref<NSError>&)>;
  // The block runs on the main run loop (the queue argument names where the
  // app wants it; every app caller asks for the main queue).
  static void sendAsynchronousRequest_queue_completionHandler(const Ref<NSURLRequest>& request,
                                                              const id& queue,
                                                              Completion handler);
  static Ref<NSData> sendSynchronousRequest_returningResponse_error(
      const Ref<NSURLRequest>& request, Ref<NSURLResponse>* response, Ref<NSError>* error);
  static Ref<NSURLConnection> connectionWithRequest_delegate(
      const Ref<NSURLRequest>& request, const Weak<NSURLConnectionDataDelegate>& delegate);
  Ref<NSURLConnection> initWithRequest_delegate_startImmediately(
      const Ref<NSURLRequest>& request, const Weak<NSURLConnectionDataDelegate>& delegate,
      bool startImmediately);
  void start();
  void cancel();
  Ref<NSURLRequest> originalRequest() const { return request_; }

  // The load behind every entry: protocols, the cache, then the network;
  // handler runs on main. Answers a token for cancelLoad.
  static uint64_t load(const Ref<NSURLRequest>& request, Completion handler);
  static void cancelLoad(uint64_t token);
  static Ref<NSError> statusError(NSInteger status, const Ref<NSURL>& url);

 private:
  Ref<NSURLRequest> request_;
  Weak<NSURLConnectionDataDelegate> delegate_;
  uint64_t token_ = 0;
  Ref<NSURLConnection> keepAlive_;
};
