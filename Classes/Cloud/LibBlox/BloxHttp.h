// One block per HTTP request over libcurl's easy interface: a GET into a
// file, a POST from a file. Synchronous; progress and cancel run on the
// requesting thread. HTTPS verifies peer and host (with the app's extra
// authorities). The whole-transfer and low-speed limits count the run
// loop's clock, so a stalled node gives way when a test advances it.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "Classes/Cloud/Header/LibBlox.h"

typedef void CURL;
struct curl_slist;

namespace LibcURL {

class CHttpBase {
 public:
  CHttpBase();
  virtual ~CHttpBase();
  CHttpBase(const CHttpBase&) = delete;
  CHttpBase& operator=(const CHttpBase&) = delete;

  virtual void SetCancelCallback(const BloxCancelCallback& cancel);
  void SetURL(const char* url);
  int32_t Perform();
  bool IsHttps() const;
  const std::string& Response() const { return m_response; }
  // Bytes of a response body past which the transfer stops (a write failure).
  void SetMaxBodyBytes(uint64_t n) { m_maxBody = n; }

  static constexpr long kDefaultTimeoutMs = 1200000;

 protected:
  virtual int32_t Init();
  virtual void Cleanup();
  virtual void SetHeaders();
  virtual void SetWriteCallback();
  virtual void SetHeaderCallback();
  virtual void SetSSL();
  virtual void SetMethodOptions() {}

  static int ProgressHook(void* self, int64_t dlTotal, int64_t dlNow, int64_t ulTotal, int64_t ulNow);
  static size_t WriteBody(char* data, size_t size, size_t n, void* self);
  static size_t WriteHeader(char* data, size_t size, size_t n, void* self);

  CURL* m_pLibCURL = nullptr;
  std::string m_url;
  curl_slist* m_headers = nullptr;
  long m_timeoutMs = kDefaultTimeoutMs;
  BloxProxySetting m_proxySetting;
  std::string m_response;
  std::string m_responseHeaders;
  std::function<bool()> m_abortCheck;
  double m_ulTotal = 0, m_ulNow = 0, m_dlTotal = 0, m_dlNow = 0, m_ulSpeed = 0, m_dlSpeed = 0;
  long m_lowSpeedTime = 300;
  uint64_t m_maxBody = UINT64_MAX;

 private:
  struct Clock;
  Clock* m_clock = nullptr;
  bool m_timedOut = false;
};

class CHttpGetDownload : public CHttpBase {
 public:
  ~CHttpGetDownload() override;
  void SetCancelCallback(const BloxCancelCallback& cancel) override;
  void SetProgressCallback(const BloxProgressCallback& progress) { m_progress = progress; }
  int32_t Download(const char* url, const std::string& file, int32_t lowSpeedTime);

 protected:
  void SetWriteCallback() override;
  void SetMethodOptions() override;
  static size_t WriteFile(char* data, size_t size, size_t n, void* self);

 private:
  std::FILE* m_pFile = nullptr;
  uint64_t m_written = 0;
  BloxCancelCallback m_cancel;
  BloxProgressCallback m_progress;
};

class CHttpPostUpload : public CHttpBase {
 public:
  ~CHttpPostUpload() override;
  void SetCancelCallback(const BloxCancelCallback& cancel) override;
  void SetProgressCallback(const BloxProgressCallback& progress) { m_progress = progress; }
  int32_t Upload(const char* url, const std::string& file, int32_t lowSpeedTime);

 protected:
  void SetHeaders() override;
  void SetMethodOptions() override;
  static size_t ReadFile(char* data, size_t size, size_t n, void* self);

 private:
  std::FILE* m_pFile = nullptr;
  BloxCancelCallback m_cancel;
  BloxProgressCallback m_progress;
};

// Whether a failed request is worth another attempt: 5xx, time-outs and
// lost or refused connections.
bool IsRetryable(int32_t result);

}  // namespace LibcURL
