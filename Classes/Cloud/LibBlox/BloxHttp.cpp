#include "Classes/Cloud/LibBlox/BloxHttp.h"

#include <curl/curl.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>

#include "Platform/Foundation/Header/RunLoop.h"
#include "Platform/Net/Header/NetEngine.h"

using BloxDetail::Diagnose;

namespace {

// Set up while the program loads, cleaned at exit.
struct CurlGlobal {
  CurlGlobal() { curl_global_init(CURL_GLOBAL_ALL); }
  ~CurlGlobal() { curl_global_cleanup(); }
} gCurlGlobal;

constexpr double kLowSpeedBytes = 512;
constexpr auto kSilence = std::chrono::seconds(1);

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void CheckLine(const char* expr) { Diagnose(std::string("!\"ERROR_CHECK_BOOL:\" \"") + expr + "\""); }
void CheckLineEx(const char* expr) { Diagnose(std::string("!\"ERROR_CHECK_BOOLEX\" \"") + expr + "\""); }

}  // namespace

namespace LibcURL {

// The run loop's clock for the limits: a waiter at the whole-transfer
// deadline that advance fires, parked while the server is silent.
struct CHttpBase::Clock {
  std::shared_ptr<RunLoop::ClockWaiter> waiter;
  double start = 0;
  double windowStart = 0;
  double windowBytes = 0;
  std::chrono::steady_clock::time_point lastActive;
  double seen = -1;
  bool parked = false;
};

CHttpBase::CHttpBase() = default;

CHttpBase::~CHttpBase() { Cleanup(); }

void CHttpBase::SetCancelCallback(const BloxCancelCallback& cancel) {
  m_abortCheck = [cancel] { return cancel(); };
}

void CHttpBase::SetURL(const char* url) {
  if (!url || !*url) Diagnose("url && *url");
  m_url = url ? url : "";
}

bool CHttpBase::IsHttps() const {
  if (m_url.empty()) Diagnose("!m_url.empty()");
  return m_url.rfind("https://", 0) == 0;
}

int32_t CHttpBase::Init() {
  if (m_pLibCURL) Diagnose("!m_pLibCURL");
  m_pLibCURL = curl_easy_init();
  if (!m_pLibCURL) {
    Diagnose("false");
    return BLOX_HTTP_INIT_FAILED;
  }
  return BLOX_OK;
}

void CHttpBase::Cleanup() {
  if (m_headers) curl_slist_free_all(m_headers);
  m_headers = nullptr;
  if (m_pLibCURL) curl_easy_cleanup(m_pLibCURL);
  m_pLibCURL = nullptr;
  m_proxySetting = BloxProxySetting{};
  m_url.clear();
  m_ulTotal = m_ulNow = m_dlTotal = m_dlNow = m_ulSpeed = m_dlSpeed = 0;
  m_timeoutMs = kDefaultTimeoutMs;
  if (m_clock) {
    RunLoop& loop = RunLoop::main();
    if (m_clock->waiter && !loop.removeClockWaiter(m_clock->waiter)) {
      std::lock_guard<std::mutex> g(m_clock->waiter->m);  // a wake under way ends first
      m_clock->waiter->wake = nullptr;
    }
    delete m_clock;
    m_clock = nullptr;
  }
}

void CHttpBase::SetHeaders() {
  if (!m_pLibCURL) return Diagnose("m_pLibCURL");
  if (m_headers) curl_easy_setopt(m_pLibCURL, CURLOPT_HTTPHEADER, m_headers);
}

void CHttpBase::SetWriteCallback() {
  if (!m_pLibCURL) return Diagnose("m_pLibCURL");
  curl_easy_setopt(m_pLibCURL, CURLOPT_WRITEFUNCTION, &CHttpBase::WriteBody);
  curl_easy_setopt(m_pLibCURL, CURLOPT_WRITEDATA, this);
}

void CHttpBase::SetHeaderCallback() {
  if (!m_pLibCURL) return Diagnose("m_pLibCURL");
  curl_easy_setopt(m_pLibCURL, CURLOPT_HEADERFUNCTION, &CHttpBase::WriteHeader);
  curl_easy_setopt(m_pLibCURL, CURLOPT_HEADERDATA, this);
}

void CHttpBase::SetSSL() {
  if (!m_pLibCURL) return Diagnose("m_pLibCURL");
  if (!IsHttps()) return;
  curl_easy_setopt(m_pLibCURL, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(m_pLibCURL, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(m_pLibCURL, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(m_pLibCURL, CURLOPT_SSL_VERIFYHOST, 2L);
  std::string extra = NetEngine::extraCertificateAuthorities();
  if (!extra.empty()) {
    // The system's authorities and the app's extra ones.
    std::string pem = ReadWhole("/etc/ssl/certs/ca-certificates.crt") + "\n" + ReadWhole(extra);
    curl_blob blob{pem.data(), pem.size(), CURL_BLOB_COPY};
    curl_easy_setopt(m_pLibCURL, CURLOPT_CAINFO_BLOB, &blob);
  }
}

size_t CHttpBase::WriteBody(char* data, size_t size, size_t n, void* self) {
  auto* me = static_cast<CHttpBase*>(self);
  if (size != 1) Diagnose("msize == 1");
  size_t bytes = size * n;
  if (me->m_response.size() + bytes > me->m_maxBody) return 0;
  try {
    me->m_response.append(data, bytes);
  } catch (...) {
    return 0;
  }
  return bytes;
}

size_t CHttpBase::WriteHeader(char* data, size_t size, size_t n, void* self) {
  auto* me = static_cast<CHttpBase*>(self);
  size_t bytes = size * n;
  if (me->m_responseHeaders.size() < 65536) me->m_responseHeaders.append(data, bytes);
  return bytes;
}

int CHttpBase::ProgressHook(void* self, int64_t dlTotal, int64_t dlNow, int64_t ulTotal, int64_t ulNow) {
  auto* me = static_cast<CHttpBase*>(self);
  me->m_dlTotal = static_cast<double>(dlTotal);
  me->m_dlNow = static_cast<double>(dlNow);
  me->m_ulTotal = static_cast<double>(ulTotal);
  me->m_ulNow = static_cast<double>(ulNow);
  curl_off_t dl = 0, ul = 0;
  curl_easy_getinfo(me->m_pLibCURL, CURLINFO_SPEED_DOWNLOAD_T, &dl);
  curl_easy_getinfo(me->m_pLibCURL, CURLINFO_SPEED_UPLOAD_T, &ul);
  me->m_dlSpeed = static_cast<double>(dl);
  me->m_ulSpeed = static_cast<double>(ul);
  if (Clock* c = me->m_clock) {
    RunLoop& loop = RunLoop::main();
    if (c->waiter && c->waiter->fired.load()) {
      me->m_timedOut = true;
      return 1;
    }
    double bytes = me->m_dlNow + me->m_ulNow;
    double now = loop.now();
    if (now - c->windowStart >= static_cast<double>(me->m_lowSpeedTime)) {
      if ((bytes - c->windowBytes) / (now - c->windowStart) < kLowSpeedBytes) {
        me->m_timedOut = true;
        return 1;
      }
      c->windowStart = now;
      c->windowBytes = bytes;
    }
    auto wall = std::chrono::steady_clock::now();
    if (bytes != c->seen) {
      c->seen = bytes;
      c->lastActive = wall;
      if (c->parked && c->waiter) loop.parkClockWaiter(c->waiter, c->parked = false);
    } else if (!c->parked && c->waiter && wall - c->lastActive >= kSilence) {
      loop.parkClockWaiter(c->waiter, c->parked = true);
    }
  }
  if (me->m_abortCheck) return me->m_abortCheck() ? 1 : 0;
  return 0;
}

int32_t CHttpBase::Perform() {
  int32_t result = Init();
  if (result == BLOX_OK) {
    if (m_url.empty()) Diagnose("!m_url.empty()");
    curl_easy_setopt(m_pLibCURL, CURLOPT_URL, m_url.c_str());
    curl_easy_setopt(m_pLibCURL, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_pLibCURL, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(m_pLibCURL, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // The limits count the loop's clock when it is virtual; on the wall
    // clock (or the main thread) libcurl times them.
    RunLoop& loop = RunLoop::main();
    m_clock = new Clock();
    m_clock->start = m_clock->windowStart = loop.now();
    m_clock->lastActive = std::chrono::steady_clock::now();
    auto waiter = std::make_shared<RunLoop::ClockWaiter>();
    waiter->deadline = loop.now() + m_timeoutMs / 1000.0;
    waiter->holdsWork = true;
    waiter->wake = [] {};
    if (loop.addClockWaiter(waiter)) {
      m_clock->waiter = waiter;
    } else {
      delete m_clock;
      m_clock = nullptr;
      curl_easy_setopt(m_pLibCURL, CURLOPT_TIMEOUT_MS, m_timeoutMs);
      curl_easy_setopt(m_pLibCURL, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(kLowSpeedBytes));
      curl_easy_setopt(m_pLibCURL, CURLOPT_LOW_SPEED_TIME, m_lowSpeedTime);
    }
    m_timedOut = false;
    SetWriteCallback();
    SetHeaderCallback();
    SetSSL();
    curl_easy_setopt(m_pLibCURL, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(m_pLibCURL, CURLOPT_XFERINFOFUNCTION, &CHttpBase::ProgressHook);
    curl_easy_setopt(m_pLibCURL, CURLOPT_XFERINFODATA, this);
    SetHeaders();
    SetMethodOptions();
    CURLcode c = curl_easy_perform(m_pLibCURL);
    if (c == CURLE_ABORTED_BY_CALLBACK && m_timedOut) c = CURLE_OPERATION_TIMEDOUT;
    if (c != CURLE_OK) {
      result = BLOX_CURL_ERROR | static_cast<int32_t>(c);
    } else {
      long status = 0;
      if (curl_easy_getinfo(m_pLibCURL, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status == 0)
        result = BLOX_HTTP_NO_STATUS;
      else if (status != 200)
        result = BLOX_HTTP_STATUS_ERROR | static_cast<int32_t>(status);
    }
  }
  if (result != BLOX_OK) CheckLine("BLOX_OK == result");
  Cleanup();
  return result;
}

// ------------------------------------------------------------------ GET

CHttpGetDownload::~CHttpGetDownload() {
  if (m_pFile) std::fclose(m_pFile);
}

void CHttpGetDownload::SetCancelCallback(const BloxCancelCallback& cancel) {
  m_cancel = cancel;
  m_abortCheck = [this] {
    if (m_progress) m_progress(m_dlTotal, m_dlNow, m_dlSpeed);
    return m_cancel ? m_cancel() : false;
  };
}

void CHttpGetDownload::SetWriteCallback() {
  if (!m_pLibCURL) return Diagnose("m_pLibCURL");
  curl_easy_setopt(m_pLibCURL, CURLOPT_WRITEFUNCTION, &CHttpGetDownload::WriteFile);
  curl_easy_setopt(m_pLibCURL, CURLOPT_WRITEDATA, this);
}

size_t CHttpGetDownload::WriteFile(char* data, size_t size, size_t n, void* self) {
  auto* me = static_cast<CHttpGetDownload*>(self);
  size_t bytes = size * n;
  if (me->m_written + bytes > me->m_maxBody) return 0;  // a node could fill the disk
  me->m_written += bytes;
  return std::fwrite(data, 1, bytes, me->m_pFile);
}

void CHttpGetDownload::SetMethodOptions() {
  if (!m_pLibCURL) return Diagnose("m_pLibCURL");
  if (!m_pFile) Diagnose("m_pFile");
  SetCancelCallback(m_cancel);
  curl_easy_setopt(m_pLibCURL, CURLOPT_CONNECTTIMEOUT, 10L);
  curl_easy_setopt(m_pLibCURL, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(m_pLibCURL, CURLOPT_MAXREDIRS, 8L);
}

int32_t CHttpGetDownload::Download(const char* url, const std::string& file, int32_t lowSpeedTime) {
  if (!url || !*url) Diagnose("url && *url");
  if (file.empty()) Diagnose("!file.empty()");
  m_lowSpeedTime = lowSpeedTime;
  int32_t ret = BLOX_OK;
  m_written = 0;
  m_pFile = file.empty() ? nullptr : std::fopen(file.c_str(), "w+b");
  if (!m_pFile) {
    CheckLineEx("m_pFile");
    ret = BLOX_FILE_ERROR;
  } else {
    SetURL(url);
    ret = Perform();
    if (ret != BLOX_OK) CheckLine("BLOX_OK == ret");
  }
  if (m_pFile) {
    if (std::fclose(m_pFile) != 0 && ret == BLOX_OK) ret = BLOX_FILE_ERROR;
    m_pFile = nullptr;
  }
  if (ret != BLOX_OK && !file.empty()) std::remove(file.c_str());
  return ret;
}

// ----------------------------------------------------------------- POST

CHttpPostUpload::~CHttpPostUpload() {
  if (m_pFile) std::fclose(m_pFile);
}

void CHttpPostUpload::SetCancelCallback(const BloxCancelCallback& cancel) { m_cancel = cancel; }

void CHttpPostUpload::SetHeaders() {
  m_headers = curl_slist_append(m_headers, "Content-Type:application/octet-stream");
  // No "Expect: 100-continue" wait before each block.
  m_headers = curl_slist_append(m_headers, "Expect:");
  CHttpBase::SetHeaders();
}

size_t CHttpPostUpload::ReadFile(char* data, size_t size, size_t n, void* self) {
  auto* me = static_cast<CHttpPostUpload*>(self);
  size_t got = std::fread(data, 1, size * n, me->m_pFile);
  if (got == 0 && std::ferror(me->m_pFile)) return CURL_READFUNC_ABORT;
  return got;
}

void CHttpPostUpload::SetMethodOptions() {
  if (!m_pLibCURL) return Diagnose("m_pLibCURL");
  if (!m_pFile) return Diagnose("m_pFile");
  m_abortCheck = [this] {
    if (m_progress) m_progress(m_ulTotal, m_ulNow, m_ulSpeed);
    return m_cancel ? m_cancel() : false;
  };
  curl_easy_setopt(m_pLibCURL, CURLOPT_CONNECTTIMEOUT, 10L);
  curl_easy_setopt(m_pLibCURL, CURLOPT_POST, 1L);
  fseeko(m_pFile, 0, SEEK_END);
  off_t size = ftello(m_pFile);
  fseeko(m_pFile, 0, SEEK_SET);
  curl_easy_setopt(m_pLibCURL, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size < 0 ? 0 : size));
  curl_easy_setopt(m_pLibCURL, CURLOPT_READFUNCTION, &CHttpPostUpload::ReadFile);
  curl_easy_setopt(m_pLibCURL, CURLOPT_READDATA, this);
}

int32_t CHttpPostUpload::Upload(const char* url, const std::string& file, int32_t lowSpeedTime) {
  if (!url || !*url) Diagnose("url && *url");
  if (file.empty()) Diagnose("!file.empty()");
  m_lowSpeedTime = lowSpeedTime;
  int32_t ret = BLOX_OK;
  m_pFile = file.empty() ? nullptr : std::fopen(file.c_str(), "rb");
  if (!m_pFile) {
    CheckLineEx("m_pFile");
    ret = BLOX_FILE_ERROR;
  } else {
    SetURL(url);
    ret = Perform();
    if (ret != BLOX_OK) CheckLine("BLOX_OK == ret");
  }
  if (m_pFile) std::fclose(m_pFile);
  m_pFile = nullptr;
  return ret;
}

bool IsRetryable(int32_t result) {
  if ((result & 0xFFFF0000) == BLOX_HTTP_STATUS_ERROR) {
    int status = result & 0xFFFF;
    return status >= 500 && status <= 599;
  }
  if ((result & 0xFFFF0000) == BLOX_CURL_ERROR) {
    switch (result & 0xFFFF) {
      case CURLE_COULDNT_CONNECT:
      case CURLE_OPERATION_TIMEDOUT:
      case CURLE_GOT_NOTHING:
      case CURLE_SEND_ERROR:
      case CURLE_RECV_ERROR:
      case CURLE_PARTIAL_FILE:
        return true;
      default:
        return false;
    }
  }
  return result == BLOX_HTTP_NO_STATUS;
}

}  // namespace LibcURL
