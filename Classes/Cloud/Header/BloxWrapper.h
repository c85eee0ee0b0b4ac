// The app's host of the block-storage client: the create, commit and
// describe calls answered through the passport's cloud file service, and
// the one facade through which the queues run a transfer (synchronously,
// on the calling thread).
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Classes/Cloud/Header/LibBlox.h"
#include "Platform/Foundation/Header/Foundation.h"

using BloxProgressBlock = std::function<void(double current, double total, double speed)>;
using BloxCancelBlock = std::function<bool()>;

// The host's result objects; Release deletes them.
class QVBloxOutputString final : public BloxMaster::IOutputString {
 public:
  explicit QVBloxOutputString(const Ref<NSString>& s) : text_(s ? s->utf8() : "") {}
  const char* GetData() override { return text_.c_str(); }
  void Release() override { delete this; }

 private:
  std::string text_;
};

class QVBloxStringList final : public BloxMaster::IStringList {
 public:
  explicit QVBloxStringList(const Ref<NSArray>& a);
  uint32_t GetCount() override { return static_cast<uint32_t>(items_.size()); }
  const char* GetAt(uint32_t i) override { return items_[i].c_str(); }
  void Release() override { delete this; }

 private:
  std::vector<std::string> items_;
};

class QVBloxBlockMetaList final : public BloxMaster::IBlockMetaList {
 public:
  explicit QVBloxBlockMetaList(const Ref<NSArray>& a);
  uint32_t GetCount() override { return static_cast<uint32_t>(items_.size()); }
  const char* GetBlockMeta(uint32_t i) override { return items_[i].blockMeta.c_str(); }
  bool IsExisted(uint32_t i) override { return items_[i].existed; }
  const char* GetCommitMeta(uint32_t i) override { return items_[i].commitMeta.c_str(); }
  void Release() override { delete this; }

 private:
  struct Item {
    std::string blockMeta;
    bool existed = false;
    std::string commitMeta;
  };
  std::vector<Item> items_;
};

class QVBloxBlockDownloadInfoList final : public BloxMaster::IBlockDownloadInfoList {
 public:
  explicit QVBloxBlockDownloadInfoList(const Ref<NSArray>& a);
  uint32_t GetCount() override { return static_cast<uint32_t>(items_.size()); }
  const char* GetSHA1(uint32_t i) override { return items_[i].sha1.c_str(); }
  uint32_t GetSize(uint32_t i) override { return items_[i].size; }
  uint32_t GetURLCount(uint32_t i) override { return static_cast<uint32_t>(items_[i].urls.size()); }
  const char* GetURL(uint32_t i, uint32_t u) override { return items_[i].urls[u].c_str(); }
  void Release() override { delete this; }

 private:
  struct Item {
    std::string sha1;
    uint32_t size = 0;
    std::vector<std::string> urls;
  };
  std::vector<Item> items_;
};

class QVBloxMaster final : public BloxMaster::IBloxMaster {
 public:
  int32_t RequestUpload(const BloxCancelCallback& cancel, const char* filePath,
                        const std::vector<BloxBlockInfo>& blocksInfo, int32_t reserved,
                        BloxMaster::IOutputString** storeID, BloxMaster::IStringList** serverNodes,
                        BloxMaster::IOutputString** secureKey, BloxMaster::IOutputString** fileMeta,
                        BloxMaster::IBlockMetaList** blockMetas) override;
  int32_t CommitUpload(const BloxCancelCallback& cancel, const char* fileMeta,
                       const std::vector<std::string>& commitMetas, int32_t reserved,
                       BloxMaster::IOutputString** storeID) override;
  int32_t RequestDownload(const BloxCancelCallback& cancel, const char* storeID, int32_t reserved,
                          BloxMaster::IBlockDownloadInfoList** blocks, BloxMaster::IOutputString** secureKey) override;
  bool hasPendingUpload(const std::string& fileMeta) const;

  static constexpr NSInteger kRetryCount = 3;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, Ref<NSString>> m_pendingUploads;  // file meta -> upload id
};

// The progress and cancel blocks of one transfer.
class QVBloxCallbacks {
 public:
  QVBloxCallbacks(BloxProgressBlock progress, BloxCancelBlock cancel)
      : progress_(std::move(progress)), cancel_(std::move(cancel)) {}
  void OnProgress(double done, double total, double speed) {
    if (progress_) progress_(done, total, speed);
  }
  bool IsCancelled() { return cancel_ ? cancel_() : false; }

 private:
  BloxProgressBlock progress_;
  BloxCancelBlock cancel_;
};

class BloxWrapper : public NSObject {
  NS_CLASS(BloxWrapper, NSObject)
 public:
  static Ref<BloxWrapper> sharedBlox();
  Ref<BloxWrapper> init();
  ~BloxWrapper() override;

  // YES on success or when a node answered that the file exists (then an
  // empty store id).
  bool uploadFileAtPath_progressBlock_cancelBlock_storeID(const Ref<NSString>& path, BloxProgressBlock progress,
                                                          BloxCancelBlock cancel, Ref<NSString>* storeID);
  bool downloadFileWithID_toPath_progressBlock_cancelBlock(const Ref<NSString>& storeID, const Ref<NSString>& path,
                                                           BloxProgressBlock progress, BloxCancelBlock cancel);
  // The client's code of the last transfer that ended (for tests and logs).
  static int32_t lastResult();

  QVBloxMaster* master() { return master_.get(); }
  // "BloxTemp" in the sandbox's temporary folder (0700).
  static std::string workDirectory();

 private:
  std::unique_ptr<QVBloxMaster> master_;
};
