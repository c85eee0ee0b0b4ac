#include "Classes/Library/Header/BookGroup.h"

Ref<NSString> BookGroup::description() const {
  return NSString::stringWithFormat("<BookGroup %lld \"%@\" %lld>", bookGroupID_, groupName_,
                                    sortedIndex_);
}
