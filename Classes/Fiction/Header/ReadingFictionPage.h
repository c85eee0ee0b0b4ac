// The page the reader shows in place of a serial chapter it cannot show
// yet: one to buy, one on its way, one whose download failed, one the
// serial's detail marks unavailable, or any of them offline. It shows the
// chapter's title, a preview of its opening, the price and the balance,
// and the actions that fit; everything it shows comes from its data source
// and every action goes to its delegate.
#pragma once

#include <cstdint>
#include <vector>

#include "Platform/Foundation/Header/NSString.h"
#include "Platform/Net/Header/HTTPRequest.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/UIKit/Header/UIView.h"

inline constexpr const char* kReadingPayChangedNotification = "kReadingPayChangedNotification";
inline constexpr NSConstantString kReadingAutoPayDownloadChapterSettingChanged{
    "kReadingAutoPayDownloadChapterSettingChanged"};
// Posted by the reading view when the page it shows changes.
inline constexpr const char* kReadingViewChangeIndexNotification = "sorvel_notify_did_readingview_change_index";

class ReadingFictionPage;

// Chapter states as the data source answers them.
enum ReadingFictionPageStatus : int32_t {
  kReadingFictionPageOnLocal = 1,
  kReadingFictionPageDownloading = 2,
  kReadingFictionPageNeedBuy = 3,
  kReadingFictionPageOutdated = 4,
};

// Amounts are hundredths of the reading currency.
class ReadingFictionPageDatasource : public virtual NSProtocol {
 public:
  using P = const Ref<ReadingFictionPage>&;
  virtual Ref<NSString> fictionBookID(P) { return nullptr; }
  virtual Ref<NSString> fictionBooName(P) { return nullptr; }
  virtual Ref<NSString> readingFictionPage_fictionChapterIDByIndex(P, int64_t) { return nullptr; }
  virtual Ref<NSString> readingFictionPage_fictionChapterNameByIndex(P, int64_t) { return nullptr; }
  virtual int64_t readingFictionPage_fictionPriceByIndex(P, int64_t) { return 0; }
  // The balance known now (-1: unknown); also asks for a fresh one.
  virtual int64_t balanceInReadingFictionPage(P) { return -1; }
  // The whole serial's price; 0 or less: not for sale whole.
  virtual int64_t specialPriceInReadingFictionPage(P) { return 0; }
  virtual int32_t readingFictionPage_fictionStatusByIndex(P, int64_t) { return 0; }
  virtual bool readingFictionPage_fictionChapterNeedAutoPay(P, int64_t) { return false; }
};

class ReadingFictionPageDelegate : public virtual NSProtocol {
 public:
  using P = const Ref<ReadingFictionPage>&;
  // status 1: automatic payment on after the purchase, 2: off.
  virtual void readingFictionPage_buyChapterWithPrice_autoPayNextStatus_defaultUserConform(P, int64_t, int32_t, bool) {}
  virtual void readingFictionPage_autoPayChapterWithPrice(P, int64_t) {}
  virtual void readingFictionPage_gotoBuyFullFiction(P, int64_t) {}
  virtual void readingFictionPage_rechargeChapterPrice(P, int64_t) {}
  virtual void readingFictionPage_rechargeFullFiction(P, int64_t) {}
  virtual void fictionGotoBuy(P) {}
  virtual void fictionGotoDownload(P) {}
  virtual void fictionRetryDownload(P) {}
};

class ReadingFictionPage : public UIView {
  NS_CLASS(ReadingFictionPage, UIView)
 public:
  // A preview answer larger than this is not read.
  static constexpr size_t kPreviewAnswerMaxBytes = 256 * 1024;
  // The preview shown is cut to this many bytes (at a character boundary).
  static constexpr size_t kPreviewMaxBytes = 64 * 1024;

  static void registerMethods(NSMethodTable& table);
  Ref<ReadingFictionPage> initWithFrame_chapterIndex(CGRect frame, int64_t chapterIndex);
  ~ReadingFictionPage() override;

  int64_t chapterIndex() const { return chapterIndex_; }
  void setChapterIndex(int64_t i) { chapterIndex_ = i; }
  void setDelegate(const Weak<ReadingFictionPageDelegate>& d) { delegate_ = d; }
  Ref<ReadingFictionPageDelegate> delegate() const { return delegate_.lock(); }
  void setDatasource(const Weak<ReadingFictionPageDatasource>& d) { datasource_ = d; }
  Ref<ReadingFictionPageDatasource> datasource() const { return datasource_.lock(); }
  int64_t balance() const { return balance_; }

  void updateStatus();
  void layoutSubviews() override;

  // The first "preview" of a preview answer, cut to kPreviewMaxBytes; nil
  // when the answer has none.
  static Ref<NSString> previewFromAnswer(const Ref<NSData>& body);
  // The ranges "：…阅豆" of a price text, and the fixed range of the
  // special price's text; both stay inside the text.
  static std::vector<NSRange> priceRanges(const Ref<NSString>& text);
  static NSRange specialPriceRange(const Ref<NSString>& text);

  // Actions.
  void onBuyClicked(const id& sender);
  void onPayOneClicked(const id& sender);
  void onPayBatchClicked(const id& sender);
  void onBuyFullClicked(const id& sender);
  void onRechargeClicked(const id& sender);
  void onAutoPayClicked(const id& sender);
  void onBtnActionClicked(const id& sender);

  // Subviews.
  const Ref<UIView>& previewView() const { return previewView_; }
  const Ref<UILabel>& bookTitle() const { return bookTitle_; }
  const Ref<UILabel>& chapterTitle() const { return chapterTitle_; }
  const Ref<UILabel>& contentLable() const { return contentLable_; }
  const Ref<UIView>& viewPriceAndBalance() const { return viewPriceAndBalance_; }
  const Ref<UILabel>& labelNeedBuy() const { return labelNeedBuy_; }
  const Ref<UILabel>& labelPrice() const { return labelPrice_; }
  const Ref<UILabel>& labelOther() const { return labelOther_; }
  const Ref<UIButton>& btnOther() const { return btnOther_; }
  const Ref<UIView>& viewAutoPay() const { return viewAutoPay_; }
  const Ref<UIButton>& btnPayChapter() const { return btnPayChapter_; }
  const Ref<UIButton>& btnPayBatch() const { return btnPayBatch_; }
  const Ref<UIButton>& btnAutoPay() const { return btnAutoPay_; }
  const Ref<UIView>& viewSpecial() const { return viewSpecial_; }
  const Ref<UIButton>& btnPayFull() const { return btnPayFull_; }
  const Ref<UIButton>& btnPayOne() const { return btnPayOne_; }
  const Ref<UIButton>& btnRecharge() const { return btnRecharge_; }
  int previewRequests() const { return previewRequests_; }

 private:
  void buildViews();
  void updateViews();
  void observe(const Ref<NSString>& name, void (ReadingFictionPage::*handler)(const Ref<NSNotification>&));
  bool checkAndShowNetworkError();
  void hideAll();
  void showLabelOther(const char* key);
  void showOtherViews(const char* info, const char* button);
  void showDownloadStartViews();
  void showDownloadFailedViews();
  void featchPreviewInfo();
  void makePriceLable(const Ref<NSString>& text);
  void makePriceLable_range(const Ref<NSString>& text, NSRange range);
  Ref<NSString> fictionID();
  Ref<NSString> chapterID();
  bool isMyChapter(const Ref<NSString>& fiction, const Ref<NSString>& chapter);
  void onFictionDownloadStart(const Ref<NSNotification>& n);
  void onFictionChapterDownloadFailded(const Ref<NSNotification>& n);
  void onFictionGetUrlFailed(const Ref<NSNotification>& n);
  void onFictionModelUpdated(const Ref<NSNotification>& n);
  void onBalanceUpdated(const Ref<NSNotification>& n);
  void didReadingIndexChange(const Ref<NSNotification>& n);
  void didFictionPayChangeded(const Ref<NSNotification>& n);
  void didFictionPayFinished(const Ref<NSNotification>& n);
  void didAutopayDownloadSettingChanged(const Ref<NSNotification>& n);

  int64_t balance_ = -1;
  int64_t chapterIndex_ = 0;
  Weak<ReadingFictionPageDelegate> delegate_;
  Weak<ReadingFictionPageDatasource> datasource_;
  Ref<UIView> previewView_, separator_, container_, viewPriceAndBalance_, viewAutoPay_, viewSpecial_;
  Ref<UILabel> bookTitle_, chapterTitle_, contentLable_, labelNeedBuy_, labelPrice_, labelOther_;
  Ref<UIButton> btnOther_, btnPayChapter_, btnPayBatch_, btnAutoPay_, btnPayFull_, btnPayOne_, btnRecharge_;
  Ref<HTTPRequest> previewRequest_;
  int previewRequests_ = 0;
  std::vector<id> observers_;
};
