// A serial fiction's chapters as the book wrapper sees them: the chapter
// list the serial was opened with, and whether a chapter's file is in the
// serial's folder yet (chapters arrive one by one as they are bought).
#pragma once

#include <cstdint>
#include <vector>

#include "Platform/Foundation/Header/Foundation.h"

class FictionDetailInfo : public NSObject {
  NS_CLASS(FictionDetailInfo, NSObject)
 public:
  // The folder and the listed chapter ids and files (relative to the
  // folder), in reading order; nil when the lists differ in length.
  Ref<FictionDetailInfo> initWithFolder_chapterIDs_paths(const Ref<NSString>& folder,
                                                          const Ref<NSArray>& chapterIDs,
                                                          const Ref<NSArray>& paths);
  Ref<NSString> bookFolder() const { return folder_; }
  // nil out of range.
  Ref<NSString> chapterIDForIndex(int64_t index) const;
  // Whether the listed file of the chapter exists inside the folder.
  bool chapterFileExist(const Ref<NSString>& chapterID) const;

 private:
  Ref<NSString> folder_;
  std::vector<Ref<NSString>> ids_;
  std::vector<Ref<NSString>> paths_;
};
