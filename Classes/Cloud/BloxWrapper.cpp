#include "Classes/Cloud/Header/BloxWrapper.h"

#include <sys/stat.h>

#include <atomic>
#include <filesystem>

#include "Classes/BaseModule/Categories/Header/NSDictionary_QvAnswer.h"
#include "Classes/Server/Header/VelkanPassport.h"
#include "Platform/Data/Header/NSJSONSerialization.h"

namespace {

// A text field of an answer as UTF-8; "" when there is none.
std::string Utf8Of(const id& v) {
  auto s = NSDictionary_QvAnswer::textOf(v);
  return s ? s->utf8() : std::string();
}

std::atomic<int32_t> tLastResult{0};

// Makes the folder (0700) and empties it: what an earlier run left there
// is of no transfer now.
void PrepareWorkDirectory(const std::string& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  ::chmod(dir.c_str(), 0700);
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) std::filesystem::remove_all(e.path(), ec);
}

// The work folder follows the sandbox (tests move it).
void EnsureWorkDirectory() {
  static std::mutex m;
  std::lock_guard<std::mutex> lock(m);
  std::string dir = BloxWrapper::workDirectory();
  if (CBloxSettings::Instance().GetWorkDir() == dir) return;
  PrepareWorkDirectory(dir);
  GetLibBlox()->SetWorkDir(dir.c_str());
}

}  // namespace

QVBloxStringList::QVBloxStringList(const Ref<NSArray>& a) {
  if (a)
    for (const id& o : *a) items_.push_back(Utf8Of(o));
}

QVBloxBlockMetaList::QVBloxBlockMetaList(const Ref<NSArray>& a) {
  if (!a) return;
  for (const id& o : *a) {
    auto d = as<NSDictionary>(o);
    auto existed = d ? as<NSNumber>(d->objectForKey("is_existed"_ns)) : nullptr;
    items_.push_back({d ? Utf8Of(d->objectForKey("block_meta"_ns)) : "", existed && existed->boolValue(),
                      d ? Utf8Of(d->objectForKey("commit_meta"_ns)) : ""});
  }
}

QVBloxBlockDownloadInfoList::QVBloxBlockDownloadInfoList(const Ref<NSArray>& a) {
  if (!a) return;
  for (const id& o : *a) {
    auto d = as<NSDictionary>(o);
    Item item;
    if (d) {
      item.sha1 = Utf8Of(d->objectForKey("sha1"_ns));
      auto size = as<NSNumber>(d->objectForKey("size"_ns));
      long long n = size ? size->longLongValue() : 0;
      // Out of range is past any block: the client refuses it.
      item.size = n < 0 || n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n);
      if (auto urls = as<NSArray>(d->objectForKey("urls"_ns)))
        for (const id& u : *urls) item.urls.push_back(Utf8Of(u));
    }
    items_.push_back(std::move(item));
  }
}

int32_t QVBloxMaster::RequestUpload(const BloxCancelCallback&, const char* filePath,
                                    const std::vector<BloxBlockInfo>& blocksInfo, int32_t,
                                    BloxMaster::IOutputString** storeID, BloxMaster::IStringList** serverNodes,
                                    BloxMaster::IOutputString** secureKey, BloxMaster::IOutputString** fileMeta,
                                    BloxMaster::IBlockMetaList** blockMetas) {
  auto infos = NSMutableArray::array();
  for (const auto& b : blocksInfo)
    infos->addObject(NSDictionary::of({{"sha1"_ns, NSString::fromUTF8(b.SHA1)},
                                       {"md5"_ns, NSString::fromUTF8(b.MD5)},
                                       {"size"_ns, box(static_cast<unsigned long long>(b.size))}}));
  auto passport = VelkanPassport::defaultPassport();
  auto folder = passport->syncDrvBooksDirID();
  auto path = NSString::fromUTF8(filePath ? filePath : "");
  auto answer = passport->syncDrvCreateFileAtParent_name_filePath_blockInfos_maxRetryCount(
      folder, path ? path->lastPathComponent() : nullptr, path, infos, kRetryCount);
  if (!answer) return BLOX_FAILED;
  auto info = as<NSDictionary>(answer->objectForKey("info"_ns));
  auto uploadID = as<NSString>(answer->objectForKey("upload_id"_ns));
  if (!uploadID) {
    if (!info || Utf8Of(info->objectForKey("id"_ns)).empty()) return BLOX_FAILED;
    *storeID = new QVBloxOutputString(as<NSString>(info->objectForKey("id"_ns)));
    return BLOX_OK;
  }
  auto blox = as<NSDictionary>(answer->objectForKey("blox"_ns));
  auto nodes = blox ? as<NSArray>(blox->objectForKey("node_urls"_ns)) : nullptr;
  auto key = blox ? as<NSString>(blox->objectForKey("secure_key"_ns)) : nullptr;
  auto meta = blox ? as<NSString>(blox->objectForKey("file_meta"_ns)) : nullptr;
  auto metas = blox ? as<NSArray>(blox->objectForKey("block_metas"_ns)) : nullptr;
  // Without nodes, key or meta there is no upload to make.
  if (!nodes || !key || !meta || meta->length() == 0 || !metas) return BLOX_FAILED;
  *storeID = nullptr;
  *serverNodes = new QVBloxStringList(nodes);
  *secureKey = new QVBloxOutputString(key);
  *fileMeta = new QVBloxOutputString(meta);
  *blockMetas = new QVBloxBlockMetaList(metas);
  std::lock_guard<std::mutex> lock(mutex_);
  m_pendingUploads[meta->utf8()] = uploadID;
  return BLOX_OK;
}

int32_t QVBloxMaster::CommitUpload(const BloxCancelCallback&, const char* fileMeta,
                                   const std::vector<std::string>& commitMetas, int32_t,
                                   BloxMaster::IOutputString** storeID) {
  std::string meta = fileMeta ? fileMeta : "";
  Ref<NSString> uploadID;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = m_pendingUploads.find(meta);
    if (it == m_pendingUploads.end()) return BLOX_FAILED;
    uploadID = it->second;
  }
  auto metas = NSMutableArray::array();
  for (const auto& m : commitMetas) metas->addObject(NSString::fromUTF8(m) ? NSString::fromUTF8(m) : NSString::string());
  auto answer = VelkanPassport::defaultPassport()->syncDrvCommitFileForID_fileMeta_blockMetas_maxRetryCount(
      uploadID, NSString::fromUTF8(meta), metas, kRetryCount);
  auto info = answer ? as<NSDictionary>(answer->objectForKey("info"_ns)) : nullptr;
  if (!info) return BLOX_FAILED;
  *storeID = new QVBloxOutputString(NSString::fromUTF8(Utf8Of(info->objectForKey("id"_ns))));
  std::lock_guard<std::mutex> lock(mutex_);
  m_pendingUploads.erase(meta);
  return BLOX_OK;
}

int32_t QVBloxMaster::RequestDownload(const BloxCancelCallback&, const char* storeID, int32_t,
                                      BloxMaster::IBlockDownloadInfoList** blocks,
                                      BloxMaster::IOutputString** secureKey) {
  auto answer = VelkanPassport::defaultPassport()->syncDrvRequestDownloadFileForID_maxRetryCount(
      NSString::fromUTF8(storeID ? storeID : ""), kRetryCount);
  auto blox = answer ? as<NSDictionary>(answer->objectForKey("blox"_ns)) : nullptr;
  if (!blox) return BLOX_FAILED;
  *blocks = new QVBloxBlockDownloadInfoList(as<NSArray>(blox->objectForKey("blocks"_ns)));
  *secureKey = new QVBloxOutputString(as<NSString>(blox->objectForKey("secure_key"_ns)));
  return BLOX_OK;
}

bool QVBloxMaster::hasPendingUpload(const std::string& fileMeta) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return m_pendingUploads.count(fileMeta) > 0;
}

Ref<BloxWrapper> BloxWrapper::sharedBlox() {
  static const Ref<BloxWrapper> shared = BloxWrapper::alloc()->init();
  return shared;
}

Ref<BloxWrapper> BloxWrapper::init() {
  master_ = std::make_unique<QVBloxMaster>();
  GetLibBlox()->SetMaster(master_.get());
  EnsureWorkDirectory();
  return self();
}

BloxWrapper::~BloxWrapper() {
  if (CBloxSettings::Instance().GetMaster() == master_.get()) GetLibBlox()->SetMaster(nullptr);
}

std::string BloxWrapper::workDirectory() { return Sandbox::temporaryDirectory() + "/BloxTemp"; }

int32_t BloxWrapper::lastResult() { return tLastResult; }

bool BloxWrapper::uploadFileAtPath_progressBlock_cancelBlock_storeID(const Ref<NSString>& path,
                                                                     BloxProgressBlock progress,
                                                                     BloxCancelBlock cancel, Ref<NSString>* storeID) {
  EnsureWorkDirectory();
  QVBloxCallbacks holder(std::move(progress), std::move(cancel));
  std::string id;
  int32_t ret = GetLibBlox()->UploadFile(BloxCancelCallback(&holder, &QVBloxCallbacks::IsCancelled),
                                         BloxProgressCallback(&holder, &QVBloxCallbacks::OnProgress),
                                         path ? path->utf8().c_str() : "", id);
  tLastResult = ret;
  if (ret != BLOX_OK && ret != BLOX_FILE_EXISTED) return false;
  if (storeID) *storeID = NSString::fromUTF8(id) ? NSString::fromUTF8(id) : NSString::string();
  return true;
}

bool BloxWrapper::downloadFileWithID_toPath_progressBlock_cancelBlock(const Ref<NSString>& storeID,
                                                                      const Ref<NSString>& path,
                                                                      BloxProgressBlock progress,
                                                                      BloxCancelBlock cancel) {
  EnsureWorkDirectory();
  if (!path || path->length() == 0) return false;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path->utf8()).parent_path(), ec);
  QVBloxCallbacks holder(std::move(progress), std::move(cancel));
  int32_t ret = GetLibBlox()->DownloadFile(BloxCancelCallback(&holder, &QVBloxCallbacks::IsCancelled),
                                           BloxProgressCallback(&holder, &QVBloxCallbacks::OnProgress),
                                           path->utf8().c_str(), storeID ? storeID->utf8().c_str() : "");
  tLastResult = ret;
  return ret == BLOX_OK;
}
