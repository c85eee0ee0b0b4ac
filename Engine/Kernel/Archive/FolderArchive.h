// The archive of type 2: a folder tree on disk, scanned once and numbered in
// depth-first pre-order (root 0, each folder before its contents).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Kernel/Archive/ArchiveCommon.h"

class FolderArchive : public ArchiveBase {
 public:
  // The root path in the system encoding; a trailing '/' is added.
  explicit FolderArchive(const char* rootPath);
  ~FolderArchive() override;
  FolderArchive(const FolderArchive&) = delete;
  FolderArchive& operator=(const FolderArchive&) = delete;

  int32_t GetArchiveType() override { return QV_ARCHIVE_FOLDER; }
  int32_t Refresh() override;
  int32_t GetEntryCount() override { return count_; }
  char* GetEntryName(int32_t index) override;
  int64_t GetEntrySize(int32_t index) override;
  IQvStream* OpenEntry(int32_t index) override;
  uint8_t* ReadEntry(int32_t index) override;
  bool IsFileEntry(int32_t index) override;
  int32_t FindEntry(const char* name, int32_t ignoreCase) override;
  int32_t SetEntryData(const void*, int32_t, int32_t) override { return QV_ARCHIVE_NOTSUPPORTED; }
  int32_t SaveAs(const char*) override { return QV_ARCHIVE_NOTSUPPORTED; }

 private:
  struct FolderNode {
    std::string path;  // relative to the root; a folder's ends in '/'
    int32_t number = 0;
    bool isFile = false;
    int64_t size = 0;  // -1 when the scan could not take it
    std::unique_ptr<FolderNode> next;
    std::unique_ptr<FolderNode> child;
  };

  void Rebuild();
  void ScanFolder(FolderNode* node);
  FolderNode* NodeAt(int32_t index) const;
  int32_t FindNode(const char* name, bool fold) const;
  std::string FullPath(const FolderNode& node) const { return root_ + node.path; }
  static void FreeTree(std::unique_ptr<FolderNode> node);

  std::string root_;
  int32_t count_ = 0;
  std::unique_ptr<FolderNode> tree_;
  std::vector<FolderNode*> byNumber_;  // pre-order numbers index the nodes
};
