// A serial's whole chapter list, fetched from the store, opened by the
// store for a serial's table of contents. Chapters come in sections of 100
// that expand and collapse (the first one open), each marked free, bought,
// downloaded or locked. A tapped chapter opens the reader there, adding
// the serial to the library first when it is not in it. Main thread.
#pragma once

#include <functional>

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Classes/Fiction/Header/ReadingFictionSelectViewController.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/UIKit/Header/UITableView.h"

class ReadingFictionModel;

inline constexpr NSConstantString ReadingFictionChapterSectionCellReuseIdentifier{
    "ReadingFictionChapterSectionCellReuseIdentifier"};
inline constexpr NSConstantString ReadingFictionChapterCellReuseIdentifier{"ReadingFictionChapterCellReuseIdentifier"};

class ReadingFictionChapterViewControllerDelegate : public virtual NSProtocol {
 public:
  virtual void readingFictionChapterViewControllerBackButtonClick(const Ref<UIViewController>& list) = 0;
};

// A chapter's row: the title and, at the right, the lock or a state text.
class ReadingFictionChapterCell : public UITableViewCell {
  NS_CLASS(ReadingFictionChapterCell, UITableViewCell)
 public:
  // What a row shows.
  enum : int32_t { kStatusNone = 0, kStatusFree = 1, kStatusPaid = 2, kStatusLocked = 3, kStatusDownloaded = 4 };
  Ref<ReadingFictionChapterCell> initWithStyle_reuseIdentifier(UITableViewCellStyle style, const Ref<NSString>& identifier);
  void setTitle(const Ref<NSString>& title);
  void setShowStatus(int32_t status);
  int32_t showStatus() const { return showStatus_; }
  CGFloat getMinHeight();
  void layoutSubviews() override;
  const Ref<UIView>& titleContainer() const { return titleContainer_; }
  const Ref<UILabel>& labelTitle() const { return labelTitle_; }
  const Ref<UIImageView>& imageLock() const { return imageLock_; }
  const Ref<UILabel>& labelPaid() const { return labelPaid_; }

 private:
  void layoutStatus();
  int32_t showStatus_ = 0;
  Ref<UIView> titleContainer_, line_;
  Ref<UILabel> labelTitle_, labelPaid_;
  Ref<UIImageView> imageLock_;
};

class ReadingFictionChapterViewController : public QVViewController,
                                            public UITableViewDataSource,
                                            public UITableViewDelegate,
                                            public ReadingFictionSelectChapterSectionCellDelegate {
  NS_CLASS(ReadingFictionChapterViewController, QVViewController)
 public:
  // How the list opens the reader: the coordinator's view change (tag 4)
  // with the book's parameters. The app installs it.
  using ViewChanger = std::function<void(int32_t tag, const Ref<NSDictionary>& parameters)>;
  static void setViewChanger(ViewChanger changer);

  Ref<ReadingFictionChapterViewController> initWithBookId(const Ref<NSString>& bookID);
  ~ReadingFictionChapterViewController() override;
  static void registerMethods(NSMethodTable& t);
  void viewDidLoad() override;

  const Ref<NSString>& bookId() const { return bookId_; }
  void setDelegate(const Weak<ReadingFictionChapterViewControllerDelegate>& d) { delegate_ = d; }
  Ref<ReadingFictionChapterViewControllerDelegate> delegate() const { return delegate_.lock(); }
  const Ref<ReadingFictionModel>& fictionModel() const { return fictionModel_; }
  const Ref<UITableView>& tableView() const { return tableView_; }
  const Ref<UIButton>& retryButton() const { return retryButton_; }
  const Ref<UIButton>& backButton() const { return backButton_; }
  const Ref<UILabel>& titleLabel() const { return titleLabel_; }
  const Ref<NSMutableArray>& sectionInfos() const { return sectionInfos_; }

  void onBackClicked(const id& sender);
  void onBackButtonClick(const id& sender) { onBackClicked(sender); }
  void onRetryClicked(const id& sender);
  void didGetFictionInfoStart(const Ref<NSNotification>& n);
  void didGetFictionInfoFailed(const Ref<NSNotification>& n);
  void didGetFictionInfoSucceed(const Ref<NSNotification>& n);
  void onFictionModelUpdated(const Ref<NSNotification>& n);
  // Opens the reader at that chapter.
  void didFreeChapterSelected(NSInteger chapter);
  NSInteger convertToIndex(const Ref<NSIndexPath>& path) const;

  NSInteger numberOfSectionsInTableView(const Ref<UITableView>& t) override;
  NSInteger tableView_numberOfRowsInSection(const Ref<UITableView>& t, NSInteger section) override;
  Ref<UITableViewCell> tableView_cellForRowAtIndexPath(const Ref<UITableView>& t, const Ref<NSIndexPath>& p) override;
  CGFloat tableView_heightForRowAtIndexPath(const Ref<UITableView>& t, const Ref<NSIndexPath>& p) override;
  CGFloat tableView_heightForHeaderInSection(const Ref<UITableView>& t, NSInteger section) override;
  Ref<UIView> tableView_viewForHeaderInSection(const Ref<UITableView>& t, NSInteger section) override;
  void tableView_didSelectRowAtIndexPath(const Ref<UITableView>& t, const Ref<NSIndexPath>& p) override;
  void didCellClicked(const Ref<ReadingFictionSelectChapterSectionCell>& header) override;

 private:
  Ref<ReadingFictionChapterViewController> me() {
    return std::static_pointer_cast<ReadingFictionChapterViewController>(self());
  }
  Ref<NSMutableDictionary> sectionAt(NSInteger k) const;
  void openReaderAtChapter(NSInteger chapter, const Ref<NSString>& fictionID);
  void makeModel();

  Ref<NSString> bookId_;
  Weak<ReadingFictionChapterViewControllerDelegate> delegate_;
  Ref<ReadingFictionModel> fictionModel_;
  Ref<UITableView> tableView_;
  Ref<UIButton> retryButton_, backButton_;
  Ref<UILabel> titleLabel_;
  Ref<NSMutableArray> sectionInfos_;
  Ref<ReadingFictionChapterCell> offscreenCell_;
  std::vector<id> observers_;
};
