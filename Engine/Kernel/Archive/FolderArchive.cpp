#include "Engine/Kernel/Archive/FolderArchive.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "Engine/Kernel/Text/Header/KernelUtil.h"

namespace {

void FoldAscii(std::string* text) {
  for (char& c : *text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
}

bool IsListedFolder(const std::string& fullPath, const dirent* entry) {
  if (entry->d_type == DT_DIR) return true;
  if (entry->d_type != DT_UNKNOWN) return false;
  struct stat st;
  return lstat(fullPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

FolderArchive::FolderArchive(const char* rootPath) : root_(rootPath != nullptr ? rootPath : "") {
  if (root_.empty() || root_.back() != '/') root_ += '/';
  Rebuild();
}

FolderArchive::~FolderArchive() { FreeTree(std::move(tree_)); }

// Siblings chain through unique_ptrs; freeing them one by one keeps a wide
// folder from recursing once per file.
void FolderArchive::FreeTree(std::unique_ptr<FolderNode> node) {
  std::vector<std::unique_ptr<FolderNode>> pending;
  if (node != nullptr) pending.push_back(std::move(node));
  while (!pending.empty()) {
    std::unique_ptr<FolderNode> current = std::move(pending.back());
    pending.pop_back();
    if (current->next != nullptr) pending.push_back(std::move(current->next));
    if (current->child != nullptr) pending.push_back(std::move(current->child));
  }
}

void FolderArchive::Rebuild() {
  FreeTree(std::move(tree_));
  byNumber_.clear();
  tree_ = std::make_unique<FolderNode>();
  tree_->number = 0;
  count_ = 1;
  byNumber_.push_back(tree_.get());
  ScanFolder(tree_.get());
}

int32_t FolderArchive::Refresh() {
  Rebuild();
  return 1;
}

void FolderArchive::ScanFolder(FolderNode* node) {
  const std::string folder = FullPath(*node);
  DIR* listing = opendir(folder.c_str());
  if (listing == nullptr) return;
  std::unique_ptr<FolderNode>* link = &node->child;
  while (const dirent* entry = readdir(listing)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    auto child = std::make_unique<FolderNode>();
    child->path = node->path + entry->d_name;
    child->number = count_++;
    const std::string full = root_ + child->path;
    FolderNode* added = child.get();
    *link = std::move(child);
    link = &added->next;
    byNumber_.push_back(added);
    if (IsListedFolder(full, entry)) {
      added->path += '/';
      added->isFile = false;
      added->size = 0;
      ScanFolder(added);  // depth first, before the listing goes on
    } else {
      added->isFile = true;
      added->size = GetFileSize(full.c_str());
    }
  }
  closedir(listing);
}

FolderArchive::FolderNode* FolderArchive::NodeAt(int32_t index) const {
  if (index < 0 || index >= count_) return nullptr;
  return byNumber_[static_cast<size_t>(index)];
}

char* FolderArchive::GetEntryName(int32_t index) {
  const FolderNode* node = NodeAt(index);
  if (node == nullptr) return nullptr;
  return ArchiveCopyName(std::span<const uint8_t>(
      reinterpret_cast<const uint8_t*>(node->path.data()), node->path.size()));
}

int64_t FolderArchive::GetEntrySize(int32_t index) {
  const FolderNode* node = NodeAt(index);
  return node == nullptr ? -1 : node->size;
}

bool FolderArchive::IsFileEntry(int32_t index) {
  const FolderNode* node = NodeAt(index);
  return node != nullptr && node->isFile;
}

IQvStream* FolderArchive::OpenEntry(int32_t index) {
  const FolderNode* node = NodeAt(index);
  if (node == nullptr) return nullptr;
  return CreateFileStream(FullPath(*node).c_str());
}

uint8_t* FolderArchive::ReadEntry(int32_t index) {
  const FolderNode* node = NodeAt(index);
  if (node == nullptr) return nullptr;
  uint8_t* data = nullptr;
  int64_t length = 0;
  if (!ReadWholeFile(FullPath(*node).c_str(), &data, &length)) return nullptr;
  // A file that changed size since the scan would contradict GetEntrySize.
  if (length != node->size) {
    std::free(data);
    return nullptr;
  }
  return data;
}

int32_t FolderArchive::FindEntry(const char* name, int32_t ignoreCase) {
  if (name == nullptr || *name == '\0') return -1;
  return FindNode(name, ignoreCase == 1);
}

int32_t FolderArchive::FindNode(const char* name, bool fold) const {
  std::string wanted(name);
  if (fold) FoldAscii(&wanted);
  const FolderNode* node = tree_.get();
  while (node != nullptr) {
    std::string path = node->path;
    if (fold) FoldAscii(&path);
    if (path == wanted) return node->number;
    // Only folders on the way to the wanted name are entered.
    if (!node->isFile && wanted.starts_with(path)) {
      node = node->child.get();
    } else {
      node = node->next.get();
    }
  }
  return -1;
}
