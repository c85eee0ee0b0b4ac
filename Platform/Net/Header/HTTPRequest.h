// The app's HTTP request objects: a request with completion and failure
// blocks on the main run loop, retries on time-out, cookies, download to a
// file with resume and progress; and the form request that sends ordered
// fields as a URL-encoded or multipart body.
//
// A status of 400 or more fails the request (the body is still kept). The
// time-out of a request, asynchronous or synchronous, runs on the run loop's
// clock.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Platform/Foundation/Header/Foundation.h"
#include "Platform/Foundation/Header/NSURL.h"
#include "Platform/Net/Header/NSHTTPCookieStorage.h"
#include "Platform/Net/Header/NSURLConnection.h"

class HTTPRequest : public NSObject {
  NS_CLASS(HTTPRequest, NSObject)
 public:
  using Block = std::function<void()>;
  using ProgressBlock = std::function<void(uint64_t received, int64_t expected)>;

  static Ref<HTTPRequest> requestWithURL(const Ref<NSURL>& url);
  Ref<HTTPRequest> initWithURL(const Ref<NSURL>& url);
  ~HTTPRequest() override;

  Ref<NSURL> url() const { return url_; }
  void setURL(const Ref<NSURL>& url) { url_ = url; }
  Ref<NSString> requestMethod() const { return method_; }
  void setRequestMethod(const Ref<NSString>& m) { method_ = m; }
  void addRequestHeader_value(const Ref<NSString>& header, const Ref<NSString>& value);
  Ref<NSDictionary> requestHeaders() const;
  void setPostBody(const Ref<NSData>& body) { postBody_ = body; }
  void appendPostData(const Ref<NSData>& data);
  Ref<NSData> postBody() const { return postBody_; }

  void setTimeOutSeconds(NSTimeInterval s) { timeout_ = s; }
  NSTimeInterval timeOutSeconds() const { return timeout_; }
  void setNumberOfTimesToRetryOnTimeout(int n) { retries_ = n < 0 ? 0 : n; }
  int numberOfTimesToRetryOnTimeout() const { return retries_; }
  int retryCount() const { return retryCount_; }
  void setPersistentConnectionTimeoutSeconds(NSTimeInterval s) { keepAlive_ = s; }
  NSTimeInterval persistentConnectionTimeoutSeconds() const { return keepAlive_; }
  void setShouldAttemptPersistentConnection(bool b) { persistent_ = b; }
  // Answers are never served from a cache unless this says otherwise.
  void setCachePolicy(NSURLRequestCachePolicy p) { cachePolicy_ = p; }
  NSURLRequestCachePolicy cachePolicy() const { return cachePolicy_; }
  void setDefaultResponseEncoding(NSStringEncoding e) { defaultEncoding_ = e; }
  NSStringEncoding defaultResponseEncoding() const { return defaultEncoding_; }

  // Cookies: the shared store's (and answers' Set-Cookie back into it)
  // unless turned off; requestCookies are sent as well.
  void setUseCookiePersistence(bool b) { useCookies_ = b; }
  bool useCookiePersistence() const { return useCookies_; }
  Ref<NSMutableArray> requestCookies();
  void setRequestCookies(const Ref<NSMutableArray>& cookies) { requestCookies_ = cookies; }

  // Download to a file: the body goes to the temporary path (when set) and
  // moves to the destination once complete; with resume, a temporary file
  // left by an earlier attempt is continued (a server that answers 200
  // instead of 206 starts it over).
  void setDownloadDestinationPath(const Ref<NSString>& p) { destination_ = p; }
  Ref<NSString> downloadDestinationPath() const { return destination_; }
  void setTemporaryFileDownloadPath(const Ref<NSString>& p) { temporary_ = p; }
  Ref<NSString> temporaryFileDownloadPath() const { return temporary_; }
  void setAllowResumeForFileDownloads(bool b) { resume_ = b; }

  // Offered each redirect before it is followed (on main; on the calling
  // thread for startSynchronous): NO fails the request with
  // NSURLErrorCancelled. See NSURLRedirectPolicy.
  void setRedirectPolicyBlock(NSURLRedirectPolicy b) { redirectPolicy_ = std::move(b); }
  // The same with the next hop as a request (its full URL): see
  // NSURLRedirectRequestPolicy.
  void setRedirectRequestPolicyBlock(NSURLRedirectRequestPolicy b) { redirectRequestPolicy_ = std::move(b); }

  void setCompletionBlock(Block b) { completion_ = std::move(b); }
  void setFailedBlock(Block b) { failed_ = std::move(b); }
  void setStartedBlock(Block b) { started_ = std::move(b); }
  void setDownloadProgressBlock(ProgressBlock b) { progressBlock_ = std::move(b); }
  // 0 to 1 of the download; 1 once finished.
  double downloadProgress() const { return progress_; }
  uint64_t totalBytesRead() const { return received_; }

  void setUserInfo(const Ref<NSDictionary>& info) { userInfo_ = info; }
  Ref<NSDictionary> userInfo() const { return userInfo_; }
  void setTag(NSInteger tag) { tag_ = tag; }
  NSInteger tag() const { return tag_; }

  void startAsynchronous();
  void startSynchronous();
  // Stops the request; neither block runs afterwards.
  void cancel();
  void clearDelegatesAndCancel();
  bool isFinished() const { return finished_; }
  bool isCancelled() const { return cancelled_; }
  bool isExecuting() const { return executing_; }

  int responseStatusCode() const { return static_cast<int>(status_); }
  Ref<NSString> responseStatusMessage() const;
  Ref<NSDictionary> responseHeaders() const { return responseHeaders_; }
  Ref<NSData> responseData() const { return responseData_; }
  // The body decoded by the answer's charset, else the default encoding.
  Ref<NSString> responseString() const;
  Ref<NSString> responseEncodingName() const { return encodingName_; }
  Ref<NSArray> responseCookies() const { return responseCookies_; }
  Ref<NSURL> responseURL() const { return responseURL_; }
  Ref<NSError> error() const { return error_; }

 protected:
  // The body and its content type; the form request builds them.
  virtual void buildPostBody() {}
  void setContentType(const std::string& type) { contentType_ = type; }

 private:
  TransferSpec transferSpec();
  void attempt();
  void onDone(TransferResult&& r);
  void onTimeout();
  void finishWith(TransferResult&& r);
  void fail(const Ref<NSError>& e);

  Ref<NSURL> url_;
  Ref<NSString> method_;
  std::vector<std::pair<std::string, std::string>> headers_;
  Ref<NSData> postBody_;
  std::string contentType_;
  NSTimeInterval timeout_ = 60;
  int retries_ = 0, retryCount_ = 0;
  NSTimeInterval keepAlive_ = 30;
  bool persistent_ = true;
  NSURLRequestCachePolicy cachePolicy_ = NSURLRequestReloadIgnoringLocalCacheData;
  NSStringEncoding defaultEncoding_ = NSISOLatin1StringEncoding;
  bool useCookies_ = true;
  Ref<NSMutableArray> requestCookies_;
  Ref<NSString> destination_, temporary_;
  bool resume_ = false;
  Block completion_, failed_, started_;
  NSURLRedirectPolicy redirectPolicy_;
  NSURLRedirectRequestPolicy redirectRequestPolicy_;
  ProgressBlock progressBlock_;
  double progress_ = 0;
  uint64_t received_ = 0;
  Ref<NSDictionary> userInfo_;
  NSInteger tag_ = 0;
  bool finished_ = false, cancelled_ = false, executing_ = false, sync_ = false;
  NetEngine::Id transfer_ = 0;
  RunLoop::Token timer_ = 0;
  Ref<HTTPRequest> keepAliveSelf_;
  long status_ = 0;
  Ref<NSDictionary> responseHeaders_;
  Ref<NSData> responseData_;
  Ref<NSString> encodingName_;
  Ref<NSArray> responseCookies_;
  Ref<NSURL> responseURL_;
  Ref<NSError> error_;
};

class HTTPFormRequest : public HTTPRequest {
  NS_CLASS(HTTPFormRequest, HTTPRequest)
 public:
  static Ref<HTTPFormRequest> requestWithURL(const Ref<NSURL>& url);

  // Fields go out in the order added; setPostValue replaces a field of the
  // same name, addPostValue adds another.
  void addPostValue_forKey(const id& value, const Ref<NSString>& key);
  void setPostValue_forKey(const id& value, const Ref<NSString>& key);
  // Files make the body multipart.
  void addData_withFileName_andContentType_forKey(const Ref<NSData>& data,
                                                  const Ref<NSString>& fileName,
                                                  const Ref<NSString>& contentType,
                                                  const Ref<NSString>& key);
  void setData_forKey(const Ref<NSData>& data, const Ref<NSString>& key);
  void addFile_withFileName_andContentType_forKey(const Ref<NSString>& path,
                                                  const Ref<NSString>& fileName,
                                                  const Ref<NSString>& contentType,
                                                  const Ref<NSString>& key);
  void setFile_forKey(const Ref<NSString>& path, const Ref<NSString>& key);
  // Multipart even without files.
  void setPostFormat(bool multipart) { multipart_ = multipart; }

  // "a=1&b=x%20y" as sent.
  static std::string encodeField(const std::string& text);

 protected:
  void buildPostBody() override;

 private:
  struct File {
    std::string key, fileName, contentType;
    Ref<NSData> data;
    std::string path;
  };
  std::vector<std::pair<std::string, std::string>> fields_;
  std::vector<File> files_;
  bool multipart_ = false;
};
