// The serial fiction behind an open book, as the reading view asks it.
#pragma once

#include <string>

#include "Platform/Foundation/Header/NSArray.h"
#include "Platform/Foundation/Header/NSObject.h"

class ReadingFictionDatasource : public virtual NSProtocol {
 public:
  // Price of the whole fiction in hundredths; 0 or less: none.
  virtual int64_t fictionSpecialPrice() { return 0; }
  virtual std::string fictionBookID() { return {}; }
  virtual std::string fictionTitle() { return {}; }
  virtual std::string fictionChapterNameByIndex(int64_t) { return {}; }
  virtual bool fictionChapterOnLocal(int64_t) { return false; }
  virtual bool fictionChapterIsDirty(int64_t) { return false; }
  virtual bool fictionChapterNeedBuy(int64_t) { return false; }
  // The serial's related books ({"title", "cover", "book_id" or
  // "fiction_id"}) and whether it is finished; none and NO until known.
  virtual Ref<NSArray> fictionRelated() { return nullptr; }
  virtual bool fictionIsFinished() { return false; }
};
