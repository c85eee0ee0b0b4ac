// The service's own feed as a share target: a store book is recommended
// with the user's comment, a digest goes out with its passage and note.
// Only for passport accounts and store books. Main thread.
#pragma once

#include <functional>

#include "Platform/Foundation/Header/Foundation.h"

class SorvelFeedShareManager : public NSObject {
  NS_CLASS(SorvelFeedShareManager, NSObject)
 public:
  using Complete = std::function<void(const id&)>;
  using Failed = std::function<void(const id&)>;

  Ref<NSMutableDictionary> dictShareInfo() const { return dictShareInfo_; }
  void setDictShareInfo(const Ref<NSMutableDictionary>& d) { dictShareInfo_ = d; }
  bool sorvelFeedAvailable() const;
  // A book: feed type 2 with the comment; else type 1 with "reftext" and
  // "notes". A failure carries no text (the caller shows its server error),
  // also when the feed is not available.
  void pushShareToSorvelWithComplete_withFailed(Complete complete, Failed failed);
  void shareContent_withType_complete_failed(const Ref<NSString>& content, NSInteger type,
                                             Complete complete, Failed failed);

 private:
  Ref<NSMutableDictionary> dictShareInfo_;
};
