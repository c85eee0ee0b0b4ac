// A shelf group. The library's groups have ids above 0 (their BookGroup
// row); a plain group can be made in memory without the library.
#pragma once

#include "Platform/Foundation/Header/Foundation.h"

class BookGroup : public NSObject {
  NS_CLASS(BookGroup, NSObject)
 public:
  long long bookGroupID() const { return bookGroupID_; }
  void setBookGroupID(long long v) { bookGroupID_ = v; }
  Ref<NSString> groupName() const { return groupName_; }
  void setGroupName(const Ref<NSString>& v) { groupName_ = v; }
  long long sortedIndex() const { return sortedIndex_; }
  void setSortedIndex(long long v) { sortedIndex_ = v; }

  Ref<NSString> description() const override;

 private:
  long long bookGroupID_ = 0;
  Ref<NSString> groupName_;
  long long sortedIndex_ = 0;
};
