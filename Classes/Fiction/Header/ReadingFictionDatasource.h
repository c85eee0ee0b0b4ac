// The serial fiction behind an open book, as the reading view and the
// purchase screens ask it. The open serial's model answers it.
#pragma once

#include <functional>
#include <string>

#include "Platform/Foundation/Header/NSArray.h"
#include "Platform/Foundation/Header/NSDictionary.h"
#include "Platform/Foundation/Header/NSObject.h"
#include "Platform/Foundation/Header/NSString.h"

class ReadingFictionDatasource : public virtual NSProtocol {
 public:
  // Price of the whole fiction in hundredths; 0 or less: none.
  virtual int64_t fictionSpecialPrice() const { return 0; }
  virtual Ref<NSString> fictionBookID() const { return nullptr; }
  virtual Ref<NSString> fictionTitle() const { return nullptr; }
  virtual Ref<NSString> fictionChapterNameByIndex(int64_t) const { return nullptr; }
  virtual bool fictionChapterOnLocal(int64_t) const { return false; }
  virtual bool fictionChapterIsDirty(int64_t) const { return false; }
  virtual bool fictionChapterNeedBuy(int64_t) const { return false; }
  // The serial's related books ({"title", "cover", "book_id" or
  // "fiction_id"}) and whether it is finished; none and NO until known.
  virtual Ref<NSArray> fictionRelated() const { return nullptr; }
  virtual bool fictionIsFinished() const { return false; }
  virtual Ref<NSString> fictionChapterIDByIndex(int64_t) const { return nullptr; }
  // A chapter's price in hundredths.
  virtual int64_t fictionChapterPriceByIndex(int64_t) const { return 0; }
  // The balance known now in hundredths, -1 while unknown.
  virtual int64_t fictionUserBalance() const { return -1; }
  // Asks for a fresh balance; it comes as the balance notification.
  virtual void fictionRefreshUserBalance() {}

  // What the purchase screens ask.
  // Chapters between the first and the last id, both included and not
  // counting unavailable ones, that are not among the ids (0 for fewer
  // than two ids).
  virtual int64_t skipChapters(const Ref<NSArray>&) const { return 0; }
  virtual Ref<NSString> fictionChapterNameById(const Ref<NSString>&) const { return nullptr; }
  // {total, discounted total} of the chapters, in hundredths.
  virtual Ref<NSArray> fictionChapterPriceByChapterIds(const Ref<NSArray>&) const { return nullptr; }
  Ref<NSDictionary> fictionDiscountStrategy() const { return fictionDiscountStrategyInfo(); }
  // Chapter-count threshold to percent off; nil: no discount.
  virtual Ref<NSDictionary> fictionDiscountStrategyInfo() const { return nullptr; }
  // The percent off for buying that many chapters.
  virtual int64_t fictionDiscountStrategyByChapterCount(int64_t) const { return 0; }
  virtual Ref<NSArray> fictionNeedBuyChapters() { return nullptr; }
  // Up to count ids still to buy from that chapter on; nil when it needs no buying.
  virtual Ref<NSArray> fictionNeedBuyChaptersFromChapterID_count(const Ref<NSString>&, int64_t) { return nullptr; }
  virtual int64_t fictionChapterIndexByChapterID(const Ref<NSString>&) const { return -1; }
  virtual int64_t fictionTotalPrice() const { return 0; }
  // Calls the block once on the main thread with the balance in
  // hundredths, -1 when it could not be had.
  virtual void asyncUserBalance(std::function<void(int64_t)> block) {
    if (block) block(-1);
  }
};
