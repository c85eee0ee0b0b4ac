// The chapter model of an open serial fiction, as far as the reader asks
// it: which chapters are on the device, stale or for sale, and the chapter
// list the book is opened from. The chapter store behind it is not built
// yet: answers are set by whoever makes the model.
#pragma once

#include <cstdint>
#include <mutex>
#include <map>
#include <set>

#include "Platform/Foundation/Header/NSArray.h"
#include "Platform/Foundation/Header/NSDictionary.h"
#include "Platform/Foundation/Header/NSString.h"

class ReadingFictionModel : public NSObject {
  NS_CLASS(ReadingFictionModel, NSObject)
 public:
  Ref<ReadingFictionModel> initWithBookID_fromWeb(const Ref<NSString>& bookID, bool fromWeb);

  Ref<NSString> bookID() const;
  bool fromWeb() const;

  bool fictionChapterOnLocal(int64_t chapter) const;
  bool fictionChapterIsDirty(int64_t chapter) const;
  bool fictionChapterNeedBuy(int64_t chapter) const;
  // "toc", "chapters" and "paths" of the bridge's serial opening.
  Ref<NSDictionary> fictionTocInfo() const;
  Ref<NSString> fictionTitle() const;
  Ref<NSString> fictionAuthors() const;
  Ref<NSString> fictionChapterNameByIndex(int64_t chapter) const;

  void setChapterOnLocal(int64_t chapter, bool on);
  void setChapterDirty(int64_t chapter, bool dirty);
  void setChapterNeedBuy(int64_t chapter, bool needBuy);
  void setFictionTocInfo(const Ref<NSDictionary>& info);
  void setFictionTitle(const Ref<NSString>& title);
  void setFictionAuthors(const Ref<NSString>& authors);
  void setChapterName(int64_t chapter, const Ref<NSString>& name);
  // The chapter list changed for these chapters; recorded for the caller.
  void resetTocInfoWithChapterIndexes(const Ref<NSArray>& chapters);
  Ref<NSArray> lastResetChapters() const;

 private:
  mutable std::mutex mutex_;
  Ref<NSString> bookID_;
  bool fromWeb_ = false;
  std::set<int64_t> local_, dirty_, needBuy_;
  Ref<NSDictionary> tocInfo_;
  Ref<NSString> title_, authors_;
  std::map<int64_t, Ref<NSString>> names_;
  Ref<NSArray> lastReset_;
};
