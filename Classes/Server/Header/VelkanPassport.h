// The client of the parent company's passport and cloud file service: the
// one client of the process, the cached id of the cloud storage's Books
// folder (which a logout forgets) and the folder's listing. The cloud file
// service lies under the service root, "/vkc/drv/v2/user/<user>/ns/sorvel/";
// its answers are JSON {"code", "data"} read under the caps below.
#pragma once

#include <functional>
#include <mutex>

#include "Platform/Foundation/Header/Foundation.h"

inline constexpr NSConstantString kSorvelFileWillUpload{"kSorvelFileWillUpload"};

class VelkanPassport : public NSObject {
  NS_CLASS(VelkanPassport, NSObject)
 public:
  static Ref<VelkanPassport> defaultPassport();

  // The cached id of the cloud Books folder, nil until it is known.
  Ref<NSString> cloudRootId() const;
  void setCloudRootId(const Ref<NSString>& folderID);
  void clearCloudRootId();

  // The cloud id of a file: lower-case hexadecimal MD5 of "<name>_<sha1>".
  static Ref<NSString> constructCloudId_withSHA1(const Ref<NSString>& name, const Ref<NSString>& sha1);
  // The id of the Books folder: the cached one, else looked up at the root
  // (made when missing) and cached; nil on failure. Blocks the thread.
  Ref<NSString> syncDrvBooksDirID();
  // Every file of a folder (pages of 1,000), each the service's record
  // ("id", "name", "sha1", "size"); nil on failure. Blocks the thread.
  Ref<NSArray> syncDrvListFolder(const Ref<NSString>& folderID);

  // The same id to the completion: at once when cached, else after the
  // look-up on a background queue, on the main queue; the id may be nil.
  void asyncDrvBooksDirID(std::function<void(const Ref<NSString>&)> completion);

  // The cloud file service's block storage (blocking the thread). Each
  // answers the "data" object of an answer with "code" 0 (or none), else
  // nil; a 5xx answer or a time-out is tried again after 10 s on the run
  // loop's clock, at most maxRetryCount more times.
  // Create: posts "kSorvelFileWillUpload" ("file_path", "file_name",
  // "cloud_id") on success; nil at once for an empty name, a missing file
  // or no block infos.
  Ref<NSDictionary> syncDrvCreateFileAtParent_name_filePath_blockInfos_maxRetryCount(
      const Ref<NSString>& parentID, const Ref<NSString>& name, const Ref<NSString>& filePath,
      const Ref<NSArray>& blockInfos, NSInteger maxRetryCount);
  Ref<NSDictionary> syncDrvCommitFileForID_fileMeta_blockMetas_maxRetryCount(const Ref<NSString>& uploadID,
                                                                               const Ref<NSString>& fileMeta,
                                                                               const Ref<NSArray>& blockMetas,
                                                                               NSInteger maxRetryCount);
  Ref<NSDictionary> syncDrvRequestDownloadFileForID_maxRetryCount(const Ref<NSString>& fileID,
                                                                  NSInteger maxRetryCount);
  static constexpr NSTimeInterval kRetryWaitSeconds = 10;

  // The signed-in user's storage: the answer's "data" ("available",
  // "total", byte counts) when "code" is 0, else nil. Blocks the thread.
  Ref<NSDictionary> syncDrvGetQuota();
  // Deletes the files off the main thread, in requests of at most 10 ids,
  // stopping at the first that fails; the completion runs on the main queue
  // with whether all succeeded (files of earlier requests stay deleted).
  // Ids may be texts or numbers; other entries are left out.
  void drvDeleteFiles_withCompletion(const Ref<NSArray>& fileIDs, std::function<void(bool)> completion);
  static constexpr NSUInteger kDeleteBatch = 10;

  // The readers of the cloud file service's answers (bodies of at most
  // kMaxAnswerBytes): the "data" of an answer whose "code" is 0 or absent;
  // the whole answer when its "code" is 0 (the quota's and the deletion's
  // rule); one listing page's entries ("files") and whether more follow.
  static id drvAnswerData(const Ref<NSData>& body);
  static Ref<NSDictionary> drvCodeZeroAnswer(const Ref<NSData>& body);
  static Ref<NSArray> drvListPage(const Ref<NSData>& body, bool* more);

  static constexpr size_t kMaxAnswerBytes = size_t{16} << 20;
  static constexpr NSUInteger kMaxListedFiles = 100000;

 private:
  mutable std::mutex mutex_;
  Ref<NSString> cloudRootId_;
};
