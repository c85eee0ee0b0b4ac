#include "Classes/EngineBridge/Header/FictionDetailInfo.h"

#include "Classes/EngineBridge/Header/QVProperty.h"

Ref<FictionDetailInfo> FictionDetailInfo::initWithFolder_chapterIDs_paths(
    const Ref<NSString>& folder, const Ref<NSArray>& chapterIDs, const Ref<NSArray>& paths) {
  if (!folder || !chapterIDs || !paths || chapterIDs->count() != paths->count()) return nullptr;
  folder_ = QVCopyString(folder);
  for (NSUInteger i = 0; i < chapterIDs->count(); ++i) {
    ids_.push_back(as<NSString>(chapterIDs->objectAtIndex(i)));
    paths_.push_back(as<NSString>(paths->objectAtIndex(i)));
  }
  return self();
}

Ref<NSString> FictionDetailInfo::chapterIDForIndex(int64_t index) const {
  if (index < 0 || static_cast<uint64_t>(index) >= ids_.size()) return nullptr;
  return ids_[static_cast<size_t>(index)];
}

bool FictionDetailInfo::chapterFileExist(const Ref<NSString>& chapterID) const {
  if (!chapterID) return false;
  for (size_t i = 0; i < ids_.size(); ++i) {
    if (!ids_[i] || !ids_[i]->isEqualToString(chapterID)) continue;
    // The listed name is outside data: it is looked for inside the folder only.
    auto path = paths_[i] ? Sandbox::confinedPath(folder_, paths_[i]) : nullptr;
    return path && NSFileManager::defaultManager()->fileExistsAtPath(path);
  }
  return false;
}
