// The open serial fiction's model: it owns the serial's detail, read from
// the serial's "detail.json" on the model's serial queue, and answers the
// serial screens: chapter names and ids, which chapters are on the device,
// stale or still to buy and what they cost with the batch discount, which
// to download, the special price and the engine's contents list. It
// follows the library's detail, purchase and balance notifications.
//
// Changes of the detail run on the queue in order; reads wait for every
// change submitted before them (so a read right after creation waits for
// the load).
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

#include "Classes/EngineBridge/Header/FictionDetailInfo.h"
#include "Classes/Fiction/Header/ReadingFictionDatasource.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Foundation/Header/Foundation.h"
#include "Classes/Purchase/Header/RechargeManager.h"

inline constexpr NSConstantString ReadingFictionModelNotificationStart{"ReadingFictionModelNotificationStart"};
inline constexpr NSConstantString ReadingFictionModelNotificationSucceed{"ReadingFictionModelNotificationSucceed"};
inline constexpr NSConstantString ReadingFictionModelNotificationFailed{"ReadingFictionModelNotificationFailed"};
inline constexpr NSConstantString ReadingFictionModelNotificationUpdated{"ReadingFictionModelNotificationUpdated"};
inline constexpr NSConstantString FictionPurchasedFinishNotification{"FictionPurchasedFinishNotification"};
inline constexpr NSConstantString PurchasedFictionsListChangeNotification{"PurchasedFictionsListChangeNotification"};

class ReadingFictionModel : public NSObject, public ReadingFictionDatasource {
  NS_CLASS(ReadingFictionModel, NSObject)
 public:
  Ref<ReadingFictionModel> initWithBookID_fromWeb(const Ref<NSString>& bookID, bool fromWeb);
  ~ReadingFictionModel() override;

  Ref<NSString> bookID() const;
  Ref<NSString> fictionBookID() const override { return bookID(); }
  bool fromWeb() const;
  Ref<FictionDetailInfo> fictionDetailInfo() const;

  // --------------------------------------------------------------- serial
  Ref<NSString> fictionTitle() const override;
  Ref<NSString> fictionAuthors() const;
  Ref<NSString> fictionCoverURL() const;
  int64_t fictionChapterCount() const;
  Ref<NSArray> fictionRelated() const;
  bool fictionIsFinished() const;
  bool isFreeRead() const;

  // ------------------------------------------------------------- chapters
  int64_t fictionChapterIndexByChapterID(const Ref<NSString>& chapterID) const override;
  Ref<NSString> fictionChapterIDByIndex(int64_t chapter) const override;
  Ref<NSString> fictionChapterNameByIndex(int64_t chapter) const override;
  Ref<NSString> fictionChapterNameById(const Ref<NSString>& chapterID) const override;
  bool fictionChapterIsFree(int64_t chapter) const;
  bool fictionChapterOnLocal(int64_t chapter) const override;
  // Dirty, a placeholder or hidden: not to be read, bought or downloaded.
  bool fictionChapterIsDirty(int64_t chapter) const override;
  bool fictionChapterIsPaid(int64_t chapter) const;
  bool fictionChapterNeedBuy(int64_t chapter) const override;

  // ---------------------------------------------------------------- prices
  // What is still to pay: 0 for a free, downloaded, bought or stale chapter.
  int64_t fictionChapterPriceByIndex(int64_t chapter) const override;
  int64_t fictionChapterPriceByChapterId(const Ref<NSString>& chapterID) const;
  int64_t fictionTotalPrice() const override;
  Ref<NSArray> fictionNeedBuyChapters() override;
  Ref<NSArray> fictionNeedBuyChaptersFromChapterID_count(const Ref<NSString>& chapterID, int64_t count) override;
  Ref<NSArray> fictionNeedDownloadChapterIDsFromChapterIndex_count(int64_t chapter, int64_t count) const;
  int64_t skipChapters(const Ref<NSArray>& chapterIDs) const override;
  // [total, discounted].
  Ref<NSArray> fictionChapterPriceByIndexs(const Ref<NSArray>& chapters) const;
  Ref<NSArray> fictionChapterPriceByChapterIds(const Ref<NSArray>& chapterIDs) const override;
  Ref<NSArray> discountPriceWithTotalPrice_totalCount(int64_t total, int64_t count) const;
  std::map<int64_t, int64_t> fictionDiscountStrategy() const;
  int64_t fictionDiscountStrategyByChapterCount(int64_t count) const override;
  // Hundredths of the whole serial's special price; 0 without one.
  int64_t fictionSpecialPrice() const override;
  int64_t userBalance() const { return userBalance_; }
  int64_t fictionUserBalance() const override { return userBalance_; }
  // Asks the account's balance; the block gets it on the main thread, -1
  // when the query failed.
  void asyncUserBalance(std::function<void(int64_t)> block) override;
  void fictionRefreshUserBalance() override { asyncUserBalance(nullptr); }
  Ref<NSDictionary> fictionDiscountStrategyInfo() const override;
  void resetNeedBuyChapters();
  bool purchasedChapterChanged() const { return purchasedChapterChanged_; }
  void setPurchasedChapterChanged(bool b) { purchasedChapterChanged_ = b; }

  // ------------------------------------------------------------ the engine
  // "toc", "chapters" and "paths" of the bridge's serial opening.
  Ref<NSDictionary> fictionTocInfo() const;
  // These chapters' files arrived; returns at once.
  void resetTocInfoWithChapterIndexes(const Ref<NSArray>& chapters);

  void postModelNotification_userInfo(const Ref<NSString>& name, const Ref<NSDictionary>& info);
  void onFictionDetailInfoUpdated(const Ref<NSNotification>& n);
  void onFictionPurchasedChanged(const Ref<NSNotification>& n);
  void onFictionPurchasedFinished(const Ref<NSNotification>& n);
  void onBalanceUpdated(const Ref<NSNotification>& n);

  // Screens' tests stand in for a stored detail with these answers.
  void setChapterOnLocal(int64_t chapter, bool on);
  void setChapterDirty(int64_t chapter, bool dirty);
  void setChapterNeedBuy(int64_t chapter, bool needBuy);
  void setFictionTocInfo(const Ref<NSDictionary>& info);
  void setFictionTitle(const Ref<NSString>& title);
  void setFictionAuthors(const Ref<NSString>& authors);
  void setChapterName(int64_t chapter, const Ref<NSString>& name);
  Ref<NSArray> lastResetChapters() const;

 private:
  // Runs fn on the queue with the detail (nil without one).
  template <class F>
  auto read(F fn) const -> decltype(fn(Ref<FictionDetailInfo>()));
  void load();

  mutable dispatch_queue_t fictionModelQueue_;
  Ref<NSString> bookID_;
  bool fromWeb_ = false;
  Ref<FictionDetailInfo> detail_;  // touched on the queue only
  std::atomic<bool> purchasedChapterChanged_{false};
  std::atomic<int64_t> userBalance_{-1};
  Ref<NSMutableArray> needBuyChapters_;
  std::vector<id> observers_;

  mutable std::mutex mutex_;  // the stand-in answers
  std::map<int64_t, bool> local_, dirty_, needBuy_;
  Ref<NSDictionary> tocInfo_;
  Ref<NSString> title_, authors_;
  std::map<int64_t, Ref<NSString>> names_;
  Ref<NSArray> lastReset_;
};
