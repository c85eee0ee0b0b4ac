// The page shown in place of a serial chapter that is not on the device,
// must be bought or is out of date. This is its least form: the book and
// chapter names and the chapter's state from its data source; the buy,
// top-up and download controls come with the serial screens.
#pragma once

#include <string>

#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/UIKit/Header/UIView.h"

inline constexpr const char* kReadingPayChangedNotification = "kReadingPayChangedNotification";

class ReadingFictionPage;

class ReadingFictionPageDelegate : public virtual NSProtocol {
 public:
  virtual void readingFictionPage_didGotoDownload(const Ref<ReadingFictionPage>&) {}
  virtual void readingFictionPage_didGotoBuy(const Ref<ReadingFictionPage>&) {}
};

class ReadingFictionPageDatasource : public virtual NSProtocol {
 public:
  virtual std::string readingFictionPageBookTitle() { return {}; }
  virtual std::string readingFictionPage_chapterNameByIndex(int64_t) { return {}; }
  virtual bool readingFictionPage_chapterOnLocal(int64_t) { return false; }
  virtual bool readingFictionPage_chapterIsDirty(int64_t) { return false; }
  virtual bool readingFictionPage_chapterNeedBuy(int64_t) { return false; }
};

enum ReadingFictionPageStatus : int32_t {
  kReadingFictionPageOnLocal = 1,
  kReadingFictionPageDownloading = 2,
  kReadingFictionPageNeedBuy = 3,
  kReadingFictionPageOutdated = 4,
};

class ReadingFictionPage : public UIView {
  NS_CLASS(ReadingFictionPage, UIView)
 public:
  static void registerMethods(NSMethodTable& table);
  Ref<ReadingFictionPage> initWithFrame_chapterIndex(CGRect frame, int64_t chapterIndex);
  ~ReadingFictionPage() override;
  int64_t chapterIndex() const { return chapterIndex_; }
  void setDelegate(const Weak<ReadingFictionPageDelegate>& d) { delegate_ = d; }
  Ref<ReadingFictionPageDelegate> delegate() const { return delegate_.lock(); }
  void setDatasource(const Weak<ReadingFictionPageDatasource>& d) { datasource_ = d; }
  Ref<ReadingFictionPageDatasource> datasource() const { return datasource_.lock(); }
  void updateStatus();
  int32_t status() const { return status_; }
  const Ref<UILabel>& bookTitleLabel() const { return bookTitleLabel_; }
  const Ref<UILabel>& chapterTitleLabel() const { return chapterTitleLabel_; }
  const Ref<UILabel>& textLabel() const { return textLabel_; }
  int updateCount() const { return updates_; }

 private:
  void onPayChanged(const Ref<NSNotification>& n);
  int64_t chapterIndex_ = 0;
  Weak<ReadingFictionPageDelegate> delegate_;
  Weak<ReadingFictionPageDatasource> datasource_;
  int32_t status_ = 0;
  int updates_ = 0;
  Ref<UILabel> bookTitleLabel_, chapterTitleLabel_, textLabel_;
  id observer_;
};
