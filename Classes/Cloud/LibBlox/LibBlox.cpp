// The client's entry, settings, shared helpers, upload and download.
#include "Classes/Cloud/Header/LibBlox.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <json/json.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <future>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "Classes/Cloud/LibBlox/BloxHttp.h"
#include "Classes/EngineBridge/Header/QVStreamCipher.h"
#include "Platform/CommonCrypto/Header/CommonDigest.h"
#include "Platform/Foundation/Header/Foundation.h"

using namespace BloxDetail;

namespace {

constexpr size_t kPiece = 65536;
// Threads that digest blocks before the create.
constexpr uint64_t kDigestThreads = 4;
constexpr int32_t kLowSpeedTime = 300;
constexpr int kAttempts = 3;
constexpr double kRetryWaits[] = {1, 4};
// A node's JSON reply is a few hundred bytes; more is not a reply.
constexpr uint64_t kMaxReplyBytes = 64 * 1024;
constexpr int kMaxReplyDepth = 16;

void CheckLine(const char* expr) { Diagnose(std::string("!\"ERROR_CHECK_BOOL:\" \"") + expr + "\""); }
void CheckLineEx(const char* expr) { Diagnose(std::string("!\"ERROR_CHECK_BOOLEX\" \"") + expr + "\""); }

std::string Hex(const unsigned char* d, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += digits[d[i] >> 4];
    out += digits[d[i] & 15];
  }
  return out;
}

// The shared generator for the order of nodes and URLs, seeded once.
std::mutex gRandMutex;
std::mt19937& Generator() {
  static std::mt19937 g(static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()));
  return g;
}
template <class T>
void Shuffle(std::vector<T>& v) {
  std::lock_guard<std::mutex> lock(gRandMutex);
  for (size_t i = 1; i < v.size(); ++i) {
    size_t j = std::uniform_int_distribution<size_t>(0, i)(Generator());
    std::swap(v[i], v[j]);
  }
}

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool FileSize(const std::string& path, uint64_t* size) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *size = static_cast<uint64_t>(st.st_size);
  return true;
}

std::unique_ptr<QVRc4Cipher> CipherFor(const std::string& keyHex) {
  std::vector<uint8_t> key;
  if (!KeyFromHex(keyHex, key) || key.empty()) return nullptr;
  auto c = QVRc4Cipher::make(key.data(), key.size());
  std::fill(key.begin(), key.end(), 0);
  return c;
}

// Copies in to out through the cipher (when given), in pieces; at most
// `limit` bytes; crc, when given, runs over the bytes written. 0, or 0x40000.
int32_t CopyCoded(std::FILE* in, std::FILE* out, QVRc4Cipher* cipher, uint64_t limit, uLong* crc = nullptr) {
  std::vector<uint8_t> buf(kPiece);
  while (limit) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(kPiece, limit));
    size_t got = std::fread(buf.data(), 1, want, in);
    if (got == 0) {
      if (std::ferror(in)) {
        CheckLineEx("NPT_ERROR_EOS == nRet");
        return BLOX_FILE_ERROR;
      }
      break;
    }
    if (cipher && !cipher->crypt(buf.data(), got)) return BLOX_FAILED;
    if (crc) *crc = crc32(*crc, buf.data(), static_cast<uInt>(got));
    if (std::fwrite(buf.data(), 1, got, out) != got) {
      CheckLineEx("NPT_SUCCESS == nRet");
      return BLOX_FILE_ERROR;
    }
    limit -= got;
  }
  return BLOX_OK;
}

// Runs one request up to three times on a passing fault, 1 s then 4 s
// apart; attempt n gets the n-th of the candidates (rotating).
template <class Fn>
int32_t WithRetries(const BloxCancelCallback& cancel, Fn attempt) {
  int32_t ret = BLOX_FAILED;
  for (int n = 0; n < kAttempts; ++n) {
    if (n > 0) {
      if (cancel()) return BLOX_CURL_ERROR | 42;
      WaitOnClock(kRetryWaits[n - 1]);
    }
    ret = attempt(n);
    if (ret == BLOX_OK || !LibcURL::IsRetryable(ret)) return ret;
  }
  return ret;
}

// ------------------------------------------------------------- upload

struct BloxBlockMeta {
  std::string blockMeta;
  bool existed = false;
  std::string commitMeta;
};

class CBloxUploadTask {
 public:
  CBloxUploadTask(std::string path, BloxCancelCallback cancel, BloxProgressCallback progress)
      : m_filePath(std::move(path)), m_cancel(std::move(cancel)), m_progress(std::move(progress)) {}
  int32_t Run();
  std::string m_storeID;

 private:
  int32_t Split(std::vector<BloxBlockInfo>& blocks);
  int32_t Encode(QVRc4Cipher* cipher, uint64_t index, const std::string& temp, std::string& crc);
  int32_t Post(const std::string& node, const std::string& fileMeta, const std::string& blockMeta,
               const std::string& temp, const std::string& crc, std::string& commitMeta);
  void OnProgress(double, double now, double speed) {
    if (m_progress)
      m_progress(static_cast<double>(m_doneBytes) + now, static_cast<double>(m_fileSize), speed / 1024);
  }

  std::string m_filePath;
  BloxCancelCallback m_cancel;
  BloxProgressCallback m_progress;
  uint64_t m_fileSize = 0;
  int32_t m_uploadedBlocks = 0;
  uint64_t m_doneBytes = 0;
};

namespace {

// How digesting one block ended; the task reports the first failure in
// block order, as a walk from the first block would have.
enum class Digested { kOk, kNoFile, kNoDigest, kReadError, kShort };

Digested DigestBlock(std::FILE* in, uint64_t index, uint64_t size, std::vector<unsigned char>& buf,
                     BloxBlockInfo& out) {
  if (!in) return Digested::kNoFile;
  CC_SHA1_CTX sha;
  CC_MD5_CTX md5;
  if (!CC_SHA1_Init(&sha) || !CC_MD5_Init(&md5)) return Digested::kNoDigest;
  uint64_t want = std::min(kBloxBlockSize, size - index * kBloxBlockSize), read = 0;
  if (fseeko(in, static_cast<off_t>(index * kBloxBlockSize), SEEK_SET) != 0) return Digested::kReadError;
  while (read < want) {
    size_t got = std::fread(buf.data(), 1, static_cast<size_t>(std::min<uint64_t>(kPiece, want - read)), in);
    if (got == 0) {
      if (std::ferror(in)) return Digested::kReadError;
      break;
    }
    CC_SHA1_Update(&sha, buf.data(), static_cast<CC_LONG>(got));
    CC_MD5_Update(&md5, buf.data(), static_cast<CC_LONG>(got));
    read += got;
  }
  // A file that shrank meanwhile is not the file measured.
  if (read != want) return Digested::kShort;
  unsigned char s[CC_SHA1_DIGEST_LENGTH], m[CC_MD5_DIGEST_LENGTH];
  CC_SHA1_Final(s, &sha);
  CC_MD5_Final(m, &md5);
  out = {Hex(s, sizeof s), Hex(m, sizeof m), static_cast<uint32_t>(want)};
  return Digested::kOk;
}

}  // namespace

int32_t CBloxUploadTask::Split(std::vector<BloxBlockInfo>& blocks) {
  File f(std::fopen(m_filePath.c_str(), "rb"));
  uint64_t size = 0;
  if (!f || !FileSize(m_filePath, &size)) {
    CheckLineEx("NPT_SUCCESS == nRet");
    return BLOX_FILE_ERROR;
  }
  uint64_t count = (size + kBloxBlockSize - 1) / kBloxBlockSize;
  if (count > kBloxMaxBlocks) {
    CheckLineEx("NPT_SUCCESS == nRet");
    return BLOX_FILE_ERROR;
  }
  // Blocks have sums of their own: a few are digested at once.
  std::vector<BloxBlockInfo> infos(count);
  std::vector<Digested> ends(count, Digested::kOk);
  std::atomic<uint64_t> next{0};
  auto work = [&](std::FILE* in) {
    std::vector<unsigned char> buf(kPiece);
    for (uint64_t i; (i = next++) < count;)
      if ((ends[i] = DigestBlock(in, i, size, buf, infos[i])) != Digested::kOk) next = count;
  };
  std::vector<std::thread> helpers;
  std::vector<File> helperFiles;
  for (uint64_t n = 1; n < std::min<uint64_t>(count, kDigestThreads); ++n) {
    helperFiles.emplace_back(std::fopen(m_filePath.c_str(), "rb"));
    helpers.emplace_back(work, helperFiles.back().get());
  }
  work(f.get());
  for (auto& t : helpers) t.join();
  for (uint64_t i = 0; i < count; ++i) {
    switch (ends[i]) {
      case Digested::kOk:
        continue;
      case Digested::kNoFile:
      case Digested::kNoDigest:
        CheckLineEx("NPT_SUCCESS == nRet");
        return BLOX_FILE_ERROR;
      case Digested::kShort:
        if (i != count - 1) Diagnose("i == blockCount - 1");
        [[fallthrough]];
      case Digested::kReadError:
        CheckLineEx("NPT_ERROR_EOS == nRet");
        return BLOX_FILE_ERROR;
    }
  }
  for (auto& b : infos) blocks.push_back(std::move(b));
  return BLOX_OK;
}

// The block coded into temp; crc is the body sum of what was written.
int32_t CBloxUploadTask::Encode(QVRc4Cipher* cipher, uint64_t index, const std::string& temp, std::string& crc) {
  File in(std::fopen(m_filePath.c_str(), "rb"));
  File out(std::fopen(temp.c_str(), "wb"));
  if (!in || !out || fseeko(in.get(), static_cast<off_t>(index * kBloxBlockSize), SEEK_SET) != 0) {
    CheckLineEx("NPT_SUCCESS == nRet");
    return BLOX_FILE_ERROR;
  }
  uLong sum = crc32(0L, Z_NULL, 0);
  int32_t ret = CopyCoded(in.get(), out.get(), cipher, kBloxBlockSize, &sum);
  if (ret == BLOX_OK && std::fclose(out.release()) != 0) {
    CheckLineEx("NPT_SUCCESS == nRet");
    ret = BLOX_FILE_ERROR;
  }
  if (ret == BLOX_OK) crc = Crc32Text(static_cast<uint32_t>(sum));
  return ret;
}

int32_t CBloxUploadTask::Post(const std::string& node, const std::string& fileMeta, const std::string& blockMeta,
                              const std::string& temp, const std::string& crc, std::string& commitMeta) {
  // Every value escaped: a raw "&" in a meta would change the request.
  std::string url = node + "/upload_block_chunk?chunk_pos=0&body_sum=" + EscapeQueryValue(crc) +
                    "&file_meta=" + EscapeQueryValue(fileMeta) + "&block_meta=" + EscapeQueryValue(blockMeta);
  LibcURL::CHttpPostUpload post;
  post.SetCancelCallback(m_cancel);
  post.SetProgressCallback(BloxProgressCallback(this, &CBloxUploadTask::OnProgress));
  post.SetMaxBodyBytes(kMaxReplyBytes);
  int32_t ret = post.Upload(url.c_str(), temp, kLowSpeedTime);
  if (ret != BLOX_OK) {
    CheckLine("BLOX_OK == ret");
    return ret;
  }
  return ParseBlockReply(post.Response(), commitMeta);
}

int32_t CBloxUploadTask::Run() {
  std::vector<BloxBlockInfo> blocksInfo;
  int32_t ret = Split(blocksInfo);
  if (ret != BLOX_OK) {
    CheckLine("BLOX_OK == ret");
    return ret;
  }
  if (blocksInfo.empty()) Diagnose("blocksInfo.size()");

  BloxMaster::IOutputString *storeID = nullptr, *key = nullptr, *meta = nullptr;
  BloxMaster::IStringList* nodes = nullptr;
  BloxMaster::IBlockMetaList* metas = nullptr;
  BloxMaster::IBloxMaster* master = CBloxSettings::Instance().GetMaster();
  ret = master ? master->RequestUpload(m_cancel, m_filePath.c_str(), blocksInfo, 10, &storeID, &nodes, &key, &meta,
                                       &metas)
               : BLOX_FAILED;
  if (ret != BLOX_OK) {
    CheckLine("BLOX_OK == ret");
    return ret;
  }
  if (storeID) {
    m_storeID = storeID->GetData() ? storeID->GetData() : "";
    storeID->Release();
    for (auto* o : {key, meta}) if (o) o->Release();
    if (nodes) nodes->Release();
    if (metas) metas->Release();
    return BLOX_OK;
  }
  auto text = [](BloxMaster::IOutputString* s) { return s && s->GetData() ? std::string(s->GetData()) : std::string(); };
  std::string secureKey = text(key), fileMeta = text(meta);
  std::vector<std::string> serverNodes;
  std::vector<BloxBlockMeta> blockMetas;
  bool complete = nodes && key && meta && metas;
  if (nodes)
    for (uint32_t i = 0, n = nodes->GetCount(); i < n; ++i)
      if (const char* s = nodes->GetAt(i)) serverNodes.push_back(s);
  if (metas)
    for (uint32_t i = 0, n = metas->GetCount(); i < n && i <= blocksInfo.size(); ++i) {
      const char* b = metas->GetBlockMeta(i);
      const char* c = metas->GetCommitMeta(i);
      blockMetas.push_back({b ? b : "", metas->IsExisted(i), c ? c : ""});
    }
  if (nodes) nodes->Release();
  if (key) key->Release();
  if (meta) meta->Release();
  if (metas) metas->Release();
  // Fewer metas than blocks would commit a truncated file.
  if (!complete || blocksInfo.size() != blockMetas.size()) {
    Diagnose("blocksInfo.size() == blockMetas.size()");
    return BLOX_FAILED;
  }
  bool anyToSend = std::any_of(blockMetas.begin(), blockMetas.end(), [](const BloxBlockMeta& m) { return !m.existed; });
  std::unique_ptr<QVRc4Cipher> cipher;
  if (anyToSend) {
    if (serverNodes.empty()) {
      Diagnose("serverNodes.size()");
      return BLOX_FAILED;
    }
    cipher = CipherFor(secureKey);
    if (!cipher) {
      CheckLineEx("NPT_SUCCESS == nRet");
      return BLOX_FAILED;
    }
    Shuffle(serverNodes);
  }
  if (!FileSize(m_filePath, &m_fileSize)) {
    CheckLineEx("NPT_SUCCESS == nRet");
    return BLOX_FILE_ERROR;
  }
  struct Coded {
    int32_t ret = BLOX_OK;
    std::string temp, crc;
  };
  auto encode = [this, &secureKey](size_t j) {
    Coded c;
    c.temp = BloxMakeTempFilePath();
    if (c.temp.empty()) {
      CheckLineEx("NPT_SUCCESS == nRet");
      c.ret = BLOX_FILE_ERROR;
      return c;
    }
    // A fresh RC4 state per block.
    auto blockCipher = CipherFor(secureKey);
    c.ret = blockCipher ? Encode(blockCipher.get(), j, c.temp, c.crc) : BLOX_FAILED;
    return c;
  };
  auto toSend = [&blockMetas](size_t from) {
    while (from < blockMetas.size() && blockMetas[from].existed) ++from;
    return from;
  };
  // The next block is coded while this one is posted; blocks still go out
  // one at a time, in order, and a failure sends none after it.
  std::future<Coded> ahead;
  auto dropAhead = [&ahead] {
    if (!ahead.valid()) return;
    Coded c = ahead.get();
    if (!c.temp.empty()) std::remove(c.temp.c_str());
  };
  size_t node = 0;
  size_t j = toSend(0);
  if (j < blockMetas.size()) ahead = std::async(std::launch::async, encode, j);
  for (; j < blockMetas.size(); j = toSend(j + 1)) {
    Coded coded = ahead.get();
    ret = coded.ret;
    size_t k = toSend(j + 1);
    if (ret == BLOX_OK && k < blockMetas.size()) ahead = std::async(std::launch::async, encode, k);
    std::string commitMeta;
    if (ret == BLOX_OK)
      ret = WithRetries(m_cancel, [&](int n) {
        // A retry goes to the next node; the first one takes every block.
        if (n > 0) node = (node + 1) % serverNodes.size();
        return Post(serverNodes[node], fileMeta, blockMetas[j].blockMeta, coded.temp, coded.crc, commitMeta);
      });
    if (!coded.temp.empty()) std::remove(coded.temp.c_str());
    if (ret != BLOX_OK) {
      dropAhead();
      CheckLine("BLOX_OK == ret");
      return ret;
    }
    if (commitMeta.empty()) Diagnose("blockCommitMeta.length()");
    blockMetas[j].commitMeta = commitMeta;
    ++m_uploadedBlocks;
    m_doneBytes += blocksInfo[j].size;
  }
  std::vector<std::string> commitMetas;
  for (const auto& m : blockMetas) commitMetas.push_back(m.commitMeta);
  master = CBloxSettings::Instance().GetMaster();
  BloxMaster::IOutputString* committed = nullptr;
  ret = master ? master->CommitUpload(m_cancel, fileMeta.c_str(), commitMetas, 10, &committed) : BLOX_FAILED;
  if (ret != BLOX_OK) {
    CheckLine("BLOX_OK == ret");
    return ret;
  }
  if (committed) {
    m_storeID = committed->GetData() ? committed->GetData() : "";
    committed->Release();
  }
  return BLOX_OK;
}

// ----------------------------------------------------------- download

struct BloxBlockDownloadInfo {
  std::string SHA1;
  uint32_t size = 0;
  std::vector<std::string> URLs;
};

class CBloxDownloadTask {
 public:
  CBloxDownloadTask(std::string storeID, std::string target, BloxCancelCallback cancel, BloxProgressCallback progress)
      : m_storeID(std::move(storeID)),
        m_targetPath(std::move(target)),
        m_cancel(std::move(cancel)),
        m_progress(std::move(progress)) {}
  ~CBloxDownloadTask() {
    for (const auto& p : m_downloadedBlocks) std::remove(p.c_str());
    for (const auto& p : m_decodedBlocks) std::remove(p.c_str());
  }
  int32_t Run();

 private:
  int32_t Steps();
  int32_t Decode(const std::string& keyHex, const std::string& from, const std::string& to);
  void OnProgress(double, double now, double speed) {
    if (m_progress)
      m_progress(static_cast<double>(m_doneBytes) + now, static_cast<double>(m_totalSize), speed / 1024);
  }

  std::string m_storeID, m_targetPath;
  BloxCancelCallback m_cancel;
  BloxProgressCallback m_progress;
  std::vector<std::string> m_downloadedBlocks, m_decodedBlocks;
  uint64_t m_totalSize = 0;
  uint64_t m_doneBytes = 0;
};

int32_t BloxBlockSha1Hex(const std::string& path, std::string& out) {
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) {
    CheckLineEx("NPT_SUCCESS == nRet");
    return BLOX_FILE_ERROR;
  }
  CC_SHA1_CTX sha;
  if (!CC_SHA1_Init(&sha)) {
    CheckLineEx("NPT_SUCCESS == nRet");
    return BLOX_FAILED;
  }
  std::vector<unsigned char> buf(kPiece);
  for (;;) {
    size_t got = std::fread(buf.data(), 1, kPiece, f.get());
    if (got == 0) {
      if (std::ferror(f.get())) {
        CheckLineEx("NPT_ERROR_EOS == nRet");
        return BLOX_FILE_ERROR;
      }
      break;
    }
    CC_SHA1_Update(&sha, buf.data(), static_cast<CC_LONG>(got));
  }
  unsigned char s[CC_SHA1_DIGEST_LENGTH];
  CC_SHA1_Final(s, &sha);
  out = Hex(s, sizeof s);
  return BLOX_OK;
}

int32_t CBloxDownloadTask::Decode(const std::string& keyHex, const std::string& from, const std::string& to) {
  auto cipher = CipherFor(keyHex);
  if (!cipher) {
    CheckLineEx("NPT_SUCCESS == nRet");
    return BLOX_FAILED;
  }
  File in(std::fopen(from.c_str(), "rb"));
  File out(std::fopen(to.c_str(), "wb"));
  if (!in || !out) {
    CheckLineEx("NPT_SUCCESS == nRet");
    return BLOX_FILE_ERROR;
  }
  int32_t ret = CopyCoded(in.get(), out.get(), cipher.get(), UINT64_MAX);
  if (ret == BLOX_OK && std::fclose(out.release()) != 0) ret = BLOX_FILE_ERROR;
  return ret;
}

int32_t BloxJoinBlocks(const std::vector<std::string>& blocks, const std::string& target) {
  File out(std::fopen(target.c_str(), "wb"));
  if (!out) {
    CheckLineEx("NPT_SUCCESS == nRet");
    return BLOX_FILE_ERROR;
  }
  for (const auto& b : blocks) {
    File in(std::fopen(b.c_str(), "rb"));
    if (!in) {
      CheckLineEx("NPT_SUCCESS == nRet");
      return BLOX_FILE_ERROR;
    }
    if (int32_t ret = CopyCoded(in.get(), out.get(), nullptr, UINT64_MAX); ret != BLOX_OK) return ret;
  }
  if (std::fclose(out.release()) != 0) {
    CheckLineEx("NPT_SUCCESS == nRet");
    return BLOX_FILE_ERROR;
  }
  return BLOX_OK;
}

int32_t CBloxDownloadTask::Steps() {
  BloxMaster::IBlockDownloadInfoList* list = nullptr;
  BloxMaster::IOutputString* key = nullptr;
  BloxMaster::IBloxMaster* master = CBloxSettings::Instance().GetMaster();
  int32_t ret = master ? master->RequestDownload(m_cancel, m_storeID.c_str(), 10, &list, &key) : BLOX_FAILED;
  if (ret != BLOX_OK) {
    CheckLine("BLOX_OK == ret");
    return ret;
  }
  std::vector<BloxBlockDownloadInfo> blockInfoList;
  bool complete = list && key && list->GetCount() <= kBloxMaxBlocks;
  if (complete)
    for (uint32_t i = 0, n = list->GetCount(); i < n; ++i) {
      BloxBlockDownloadInfo b;
      const char* s = list->GetSHA1(i);
      b.SHA1 = s ? s : "";
      b.size = list->GetSize(i);
      for (uint32_t u = 0, m = list->GetURLCount(i); u < m && u < 64; ++u)
        if (const char* url = list->GetURL(i, u); url && *url) b.URLs.push_back(url);
      blockInfoList.push_back(std::move(b));
    }
  std::string secureKey = key && key->GetData() ? key->GetData() : "";
  if (list) list->Release();
  if (key) key->Release();
  // A block without a URL, or past a block's size, ends the download
  // before anything is fetched.
  if (!complete) return BLOX_FAILED;
  for (const auto& b : blockInfoList)
    if (b.URLs.empty() || b.size > kBloxBlockSize) {
      Diagnose("blockInfo.URLs.size() && blockInfo.size <= 4 MiB");
      return BLOX_FAILED;
    }
  if (!blockInfoList.empty()) {
    std::vector<uint8_t> probe;
    if (!KeyFromHex(secureKey, probe) || probe.empty()) {
      CheckLineEx("NPT_SUCCESS == nRet");
      return BLOX_FAILED;
    }
  }
  if (blockInfoList.empty()) Diagnose("blockInfoList.size()");
  for (const auto& b : blockInfoList) m_totalSize += b.size;

  for (auto& b : blockInfoList) {
    std::vector<std::string> urls = b.URLs;
    Shuffle(urls);
    std::string temp = BloxMakeTempFilePath();
    if (temp.empty()) {
      CheckLineEx("NPT_SUCCESS == nRet");
      return BLOX_FILE_ERROR;
    }
    ret = WithRetries(m_cancel, [&](int n) {
      LibcURL::CHttpGetDownload get;
      get.SetCancelCallback(m_cancel);
      get.SetProgressCallback(BloxProgressCallback(this, &CBloxDownloadTask::OnProgress));
      get.SetMaxBodyBytes(kBloxBlockSize);
      return get.Download(urls[static_cast<size_t>(n) % urls.size()].c_str(), temp, kLowSpeedTime);
    });
    if (ret != BLOX_OK) {
      std::remove(temp.c_str());
      CheckLine("BLOX_OK == ret");
      return ret;
    }
    m_downloadedBlocks.push_back(temp);
    m_doneBytes += b.size;
  }
  if (blockInfoList.size() != m_downloadedBlocks.size()) Diagnose("blockInfoList.size() == m_downloadedBlocks.size()");
  for (size_t i = 0; i < m_downloadedBlocks.size(); ++i) {
    std::string temp = BloxMakeTempFilePath();
    if (temp.empty()) return BLOX_FILE_ERROR;
    m_decodedBlocks.push_back(temp);
    ret = Decode(secureKey, m_downloadedBlocks[i], temp);
    if (ret != BLOX_OK) {
      CheckLine("BLOX_OK == ret");
      return ret;
    }
    std::string sha;
    ret = BloxBlockSha1Hex(temp, sha);
    if (ret != BLOX_OK) {
      CheckLine("BLOX_OK == ret");
      return ret;
    }
    if (sha != blockInfoList[i].SHA1) {
      CheckLineEx("blockSHA1 == blockInfoList[i].SHA1");
      return BLOX_SHA1_MISMATCH;
    }
  }
  if (m_downloadedBlocks.size() != m_decodedBlocks.size()) Diagnose("m_downloadedBlocks.size() == m_decodedBlocks.size()");
  ret = BloxJoinBlocks(m_decodedBlocks, m_targetPath);
  if (ret != BLOX_OK) CheckLine("BLOX_OK == ret");
  return ret;
}

int32_t CBloxDownloadTask::Run() {
  int32_t ret = Steps();
  if (ret != BLOX_OK) std::remove(m_targetPath.c_str());
  return ret;
}

// -------------------------------------------------------------- entry

class CLibBloxImpl final : public ILibBlox {
 public:
  void SetMaster(BloxMaster::IBloxMaster* master) override { CBloxSettings::Instance().SetMaster(master); }
  void SetWorkDir(const char* path) override { CBloxSettings::Instance().SetWorkDir(path ? path : ""); }
  void SetProxySetting(const BloxProxySetting& s) override { CBloxSettings::Instance().SetProxySetting(s); }
  int32_t UploadFile(const BloxCancelCallback& cancel, const BloxProgressCallback& progress, const char* filePath,
                     std::string& storeID) override {
    CBloxUploadTask task(filePath ? filePath : "", cancel, progress);
    int32_t ret = task.Run();
    if (ret == BLOX_OK) {
      if (task.m_storeID.empty()) Diagnose("m_storeID.length()");
      storeID = task.m_storeID;
    } else {
      CheckLine("BLOX_OK == ret");
    }
    return ret;
  }
  int32_t DownloadFile(const BloxCancelCallback& cancel, const BloxProgressCallback& progress, const char* targetPath,
                       const char* storeID) override {
    int32_t ret;
    {
      CBloxDownloadTask task(storeID ? storeID : "", targetPath ? targetPath : "", cancel, progress);
      ret = task.Run();
    }
    if (ret != BLOX_OK) CheckLine("BLOX_OK == ret");
    return ret;
  }
};

// Made while the program loads, before any host call.
[[maybe_unused]] CBloxSettings& gSettingsAtLoad = CBloxSettings::Instance();
std::mutex gLibMutex;

}  // namespace

ILibBlox* GetLibBlox() {
  std::lock_guard<std::mutex> lock(gLibMutex);
  static CLibBloxImpl* lib = new CLibBloxImpl();
  return lib;
}

CBloxSettings& CBloxSettings::Instance() {
  static CBloxSettings settings;
  return settings;
}

void CBloxSettings::Reset() {
  std::lock_guard<std::recursive_mutex> lock(*this);
  m_master = nullptr;
  m_workDir.clear();
  m_proxySetting = BloxProxySetting{};
}
void CBloxSettings::SetMaster(BloxMaster::IBloxMaster* master) {
  std::lock_guard<std::recursive_mutex> lock(*this);
  m_master = master;
}
void CBloxSettings::SetWorkDir(const std::string& dir) {
  std::lock_guard<std::recursive_mutex> lock(*this);
  m_workDir = dir;
}
void CBloxSettings::SetProxySetting(const BloxProxySetting& setting) {
  std::lock_guard<std::recursive_mutex> lock(*this);
  m_proxySetting = setting;
}
BloxMaster::IBloxMaster* CBloxSettings::GetMaster() {
  std::lock_guard<std::recursive_mutex> lock(*this);
  return m_master;
}
std::string CBloxSettings::GetWorkDir() {
  std::lock_guard<std::recursive_mutex> lock(*this);
  return m_workDir;
}
BloxProxySetting CBloxSettings::GetProxySetting() {
  std::lock_guard<std::recursive_mutex> lock(*this);
  return m_proxySetting;
}

namespace BloxDetail {

void Diagnose(const std::string& line) {
  static std::mutex m;
  std::lock_guard<std::mutex> lock(m);
  std::cerr << line << std::endl;
}

void WaitOnClock(double seconds) {
  std::mutex m;
  std::condition_variable cv;
  std::unique_lock<std::mutex> lock(m);
  RunLoop& loop = RunLoop::main();
  loop.waitOnClock(lock, cv, loop.now() + seconds, [] { return false; });
}

std::string Crc32Text(uint32_t crc) { return std::to_string(static_cast<int32_t>(crc)); }

int32_t BloxFileCrc32(const std::string& path, std::string& out) {
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) {
    CheckLineEx("NPT_SUCCESS == nRet");
    return BLOX_FILE_ERROR;
  }
  uLong crc = crc32(0L, Z_NULL, 0);
  std::vector<unsigned char> buf(kPiece);
  for (;;) {
    size_t got = std::fread(buf.data(), 1, kPiece, f.get());
    if (got == 0) {
      if (std::ferror(f.get())) {
        CheckLineEx("NPT_ERROR_EOS == nRet");
        return BLOX_FILE_ERROR;
      }
      break;
    }
    crc = crc32(crc, buf.data(), static_cast<uInt>(got));
  }
  out = Crc32Text(static_cast<uint32_t>(crc));
  return BLOX_OK;
}

bool KeyFromHex(const std::string& hex, std::vector<uint8_t>& key) {
  key.clear();
  if (hex.size() % 2 || hex.size() > 64) return false;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = digit(hex[i]), lo = digit(hex[i + 1]);
    if (hi < 0 || lo < 0) {
      key.clear();
      return false;
    }
    key.push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  return true;
}

std::string BloxMakeTempFilePath() {
  std::string dir = CBloxSettings::Instance().GetWorkDir();
  if (dir.empty()) {
    Diagnose("path.size()");
    return {};
  }
  if (dir.back() != '/') dir += '/';
  for (int attempt = 0; attempt < 4; ++attempt) {
    std::string name = NSUUID::UUID()->UUIDString()->lowercaseString()->utf8();
    std::string path = dir + name;
    int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
  }
  return {};
}

int32_t BloxStatCode(const std::string& stat) {
  static const std::map<std::string, int32_t> words = {
      {"ok", BLOX_OK}, {"OK", BLOX_OK}, {"FILE_EXISTED", BLOX_FILE_EXISTED}, {"BLOCK_COMPLETED", BLOX_BLOCK_COMPLETED}};
  auto it = words.find(stat);
  if (it == words.end()) {
    Diagnose("false");
    return BLOX_BAD_REPLY;
  }
  return it->second;
}

int32_t ParseBlockReply(const std::string& body, std::string& commitMeta) {
  Json::CharReaderBuilder builder;
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  builder["collectComments"] = false;
  builder["stackLimit"] = kMaxReplyDepth;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  bool parsed = false;
  // The reader throws past its depth limit: a deep reply is a bad one.
  try {
    parsed = body.size() <= kMaxReplyBytes && reader->parse(body.data(), body.data() + body.size(), &root, &errors);
  } catch (const std::exception&) {
    parsed = false;
  }
  if (!parsed || !root.isObject()) {
    CheckLineEx("parse");
    return BLOX_BAD_REPLY;
  }
  const Json::Value& stat = root["stat"];
  int32_t ret = stat.isString() ? BloxStatCode(stat.asString()) : BloxStatCode("");
  if (ret == BLOX_BLOCK_COMPLETED) {
    const Json::Value& meta = root["commit_meta"];
    if (!meta.isNull() && !meta.isString()) return BLOX_BAD_REPLY;
    commitMeta = meta.isString() ? meta.asString() : "";
    return BLOX_OK;
  }
  CheckLine("BLOX_BLOCK_COMPLETED == ret");
  return ret;
}

std::string EscapeQueryValue(const std::string& s) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

}  // namespace BloxDetail
