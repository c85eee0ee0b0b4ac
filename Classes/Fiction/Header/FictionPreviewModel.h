// The serial service's chapter-preview answer,
// {"data": [{"preview": ..., "chapter_id": ...}, ...]}, as records.
#pragma once

#include "Platform/Foundation/Header/NSArray.h"
#include "Platform/Foundation/Header/NSDictionary.h"
#include "Platform/Foundation/Header/NSString.h"

class PreviewInfoModel : public NSObject {
  NS_CLASS(PreviewInfoModel, NSObject)
 public:
  // Nil unless the entry is an object; members of other types are nil.
  static Ref<PreviewInfoModel> modelWithDictionary(const id& entry);
  const Ref<NSString>& preview() const { return preview_; }
  const Ref<NSString>& chapter_id() const { return chapterID_; }

 private:
  Ref<NSString> preview_, chapterID_;
};

class FictionPreviewModel : public NSObject {
  NS_CLASS(FictionPreviewModel, NSObject)
 public:
  // Nil unless the answer is an object; "data" keeps its object entries.
  static Ref<FictionPreviewModel> modelWithDictionary(const id& answer);
  // PreviewInfoModel records, in the answer's order.
  const Ref<NSArray>& data() const { return data_; }

 private:
  Ref<NSArray> data_;
};
