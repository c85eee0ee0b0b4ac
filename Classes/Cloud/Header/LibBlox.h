// The block-storage client: moves one local file to the user's cloud
// storage in encrypted 4 MiB blocks and brings a stored file back, checked.
// The service's create, commit and describe calls are the host's
// (BloxMaster::IBloxMaster); the client posts and fetches the blocks itself.
// Results are signed 32-bit codes; every failed check writes one line to
// the standard error stream. Sizes and offsets are 64-bit.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// A target and one of its member functions, or nothing.
class BloxCancelCallback {
 public:
  BloxCancelCallback() = default;
  template <class T>
  BloxCancelCallback(T* target, bool (T::*fn)()) : fn_([target, fn] { return (target->*fn)(); }) {}
  explicit BloxCancelCallback(std::function<bool()> fn) : fn_(std::move(fn)) {}
  explicit operator bool() const { return static_cast<bool>(fn_); }
  // Empty counts as "go on".
  bool operator()() const { return fn_ ? fn_() : false; }

 private:
  std::function<bool()> fn_;
};

// (bytes done, bytes in total, speed in KiB/s) of the whole file.
class BloxProgressCallback {
 public:
  BloxProgressCallback() = default;
  template <class T>
  BloxProgressCallback(T* target, void (T::*fn)(double, double, double))
      : fn_([target, fn](double a, double b, double c) { (target->*fn)(a, b, c); }) {}
  explicit BloxProgressCallback(std::function<void(double, double, double)> fn) : fn_(std::move(fn)) {}
  explicit operator bool() const { return static_cast<bool>(fn_); }
  void operator()(double done, double total, double speed) const {
    if (fn_) fn_(done, total, speed);
  }

 private:
  std::function<void(double, double, double)> fn_;
};

struct BloxProxySetting {
  uint32_t m_type = 0;  // 0 none, 1 the app's, 2 HTTP, 3 SOCKS4, 4 SOCKS5
  std::string m_ip;
  uint32_t m_port = 0;
  bool m_useAuth = false;
  std::string m_user;
  std::string m_password;
};

struct BloxBlockInfo {
  std::string SHA1;  // 40 lower-case hex digits of the plain block
  std::string MD5;   // 32
  uint32_t size = 0;
};

enum : int32_t {
  BLOX_OK = 0,
  BLOX_FAILED = 1,
  BLOX_HTTP_INIT_FAILED = 2,
  BLOX_HTTP_NO_STATUS = 3,
  BLOX_BAD_REPLY = 4,
  BLOX_SHA1_MISMATCH = 5,
  BLOX_FILE_EXISTED = 6,
  BLOX_BLOCK_COMPLETED = 7,
  BLOX_CURL_ERROR = 0x10000,        // | libcurl's code
  BLOX_HTTP_STATUS_ERROR = 0x20000,  // | the HTTP status
  BLOX_FILE_ERROR = 0x40000,
};

inline constexpr uint64_t kBloxBlockSize = 4194304;
// The most blocks one file may have (16 TiB): past it a host list is refused.
inline constexpr uint64_t kBloxMaxBlocks = 4u << 20;

namespace BloxMaster {

class IOutputString {
 public:
  virtual const char* GetData() = 0;
  virtual void Release() = 0;

 protected:
  ~IOutputString() = default;
};

class IStringList {
 public:
  virtual uint32_t GetCount() = 0;
  virtual const char* GetAt(uint32_t index) = 0;
  virtual void Release() = 0;

 protected:
  ~IStringList() = default;
};

class IBlockMetaList {
 public:
  virtual uint32_t GetCount() = 0;
  virtual const char* GetBlockMeta(uint32_t index) = 0;
  virtual bool IsExisted(uint32_t index) = 0;
  virtual const char* GetCommitMeta(uint32_t index) = 0;
  virtual void Release() = 0;

 protected:
  ~IBlockMetaList() = default;
};

class IBlockDownloadInfoList {
 public:
  virtual uint32_t GetCount() = 0;
  virtual const char* GetSHA1(uint32_t index) = 0;
  virtual uint32_t GetSize(uint32_t index) = 0;
  virtual uint32_t GetURLCount(uint32_t index) = 0;
  virtual const char* GetURL(uint32_t index, uint32_t urlIndex) = 0;
  virtual void Release() = 0;

 protected:
  ~IBlockDownloadInfoList() = default;
};

// Implemented by the host; 0 success, anything else is passed through.
// Output places are null on entry; after a success the client owns what
// they hold and releases it.
class IBloxMaster {
 public:
  virtual int32_t RequestUpload(const BloxCancelCallback& cancel, const char* filePath,
                                const std::vector<BloxBlockInfo>& blocksInfo, int32_t reserved,
                                IOutputString** storeID, IStringList** serverNodes, IOutputString** secureKey,
                                IOutputString** fileMeta, IBlockMetaList** blockMetas) = 0;
  virtual int32_t CommitUpload(const BloxCancelCallback& cancel, const char* fileMeta,
                               const std::vector<std::string>& commitMetas, int32_t reserved,
                               IOutputString** storeID) = 0;
  virtual int32_t RequestDownload(const BloxCancelCallback& cancel, const char* storeID, int32_t reserved,
                                  IBlockDownloadInfoList** blocks, IOutputString** secureKey) = 0;

 protected:
  ~IBloxMaster() = default;
};

}  // namespace BloxMaster

class ILibBlox {
 public:
  virtual void SetMaster(BloxMaster::IBloxMaster* master) = 0;
  virtual void SetWorkDir(const char* path) = 0;
  virtual void SetProxySetting(const BloxProxySetting& setting) = 0;
  // On 0 storeID receives the service's id; otherwise it is left alone.
  virtual int32_t UploadFile(const BloxCancelCallback& cancel, const BloxProgressCallback& progress,
                             const char* filePath, std::string& storeID) = 0;
  // On any failure the target file is removed.
  virtual int32_t DownloadFile(const BloxCancelCallback& cancel, const BloxProgressCallback& progress,
                               const char* targetPath, const char* storeID) = 0;

 protected:
  ~ILibBlox() = default;
};

ILibBlox* GetLibBlox();

// The process-wide settings; the object is its own (recursive) lock.
class CBloxSettings : public std::recursive_mutex {
 public:
  static CBloxSettings& Instance();
  void Reset();
  void SetMaster(BloxMaster::IBloxMaster* master);
  void SetWorkDir(const std::string& dir);
  void SetProxySetting(const BloxProxySetting& setting);
  BloxMaster::IBloxMaster* GetMaster();
  std::string GetWorkDir();
  BloxProxySetting GetProxySetting();

 private:
  CBloxSettings() { Reset(); }
  BloxMaster::IBloxMaster* m_master = nullptr;
  std::string m_workDir;
  BloxProxySetting m_proxySetting;
};

// Shared pieces of the client, public for its tests and harness.
namespace BloxDetail {
// CRC-32 (IEEE 802.3, as zlib) of a file as a signed decimal; 0x40000 on
// a file failure.
int32_t BloxFileCrc32(const std::string& path, std::string& out);
std::string Crc32Text(uint32_t crc);
// The key's bytes from even-length hex text (either case); false otherwise
// or past 32 bytes (the cipher's key field).
bool KeyFromHex(const std::string& hex, std::vector<uint8_t>& key);
// A new 0600 file in the work folder, named 8-4-4-4-12 in lower-case hex,
// made exclusively; "" when none could be made.
std::string BloxMakeTempFilePath();
// The "stat" word of a node's reply.
int32_t BloxStatCode(const std::string& stat);
// A node's reply body: 0 with the commit meta, or the failure code.
int32_t ParseBlockReply(const std::string& body, std::string& commitMeta);
// Escapes a query value (every byte but the unreserved ones as %XX).
std::string EscapeQueryValue(const std::string& s);
// Writes one diagnostic line.
void Diagnose(const std::string& line);
// Waits on the run loop's clock (between attempts).
void WaitOnClock(double seconds);
}  // namespace BloxDetail
