// What every annotation record carries: identity, times, author and a free
// tag kept through the file and the sync.
#pragma once

#include "Platform/Foundation/Header/Foundation.h"

class BaseDataModel : public NSObject {
  NS_CLASS(BaseDataModel, NSObject)
 public:
  // Create and last-modify time set to one current moment.
  Ref<BaseDataModel> init();

  const Ref<NSString>& dataId() const { return dataId_; }
  void setDataId(const Ref<NSString>& v) { dataId_ = v; }
  const Ref<NSDate>& createTime() const { return createTime_; }
  void setCreateTime(const Ref<NSDate>& v) { createTime_ = v; }
  const Ref<NSDate>& lastModifyTime() const { return lastModifyTime_; }
  void setLastModifyTime(const Ref<NSDate>& v) { lastModifyTime_ = v; }
  const Ref<NSString>& author() const { return author_; }
  void setAuthor(const Ref<NSString>& v) { author_ = v; }
  const Ref<NSString>& tag() const { return tag_; }
  void setTag(const Ref<NSString>& v) { tag_ = v; }

 protected:
  // A new id and one current moment for both times; no author.
  void startAsNewRecord();

 private:
  Ref<NSString> dataId_;
  Ref<NSDate> createTime_;
  Ref<NSDate> lastModifyTime_;
  Ref<NSString> author_;
  Ref<NSString> tag_;
};
