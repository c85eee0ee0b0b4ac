// The reading screen's side panel: the book's contents, bookmarks and
// digests in three tabs, jumps to the chosen place, deletions, the text
// book's catalog, and the digests' export by mail or to the note service.
// Each tab is rebuilt at most once per change, lazily while the panel is
// hidden. Main thread.
#pragma once

#include <array>

#include "Classes/BaseModule/Controls/Header/QVSegmentedControl.h"
#include "Classes/BaseModule/Header/QVViewController.h"
#include "Classes/Reader/Catalog/Header/BookmarkView.h"
#include "Classes/Reader/CatalogPanel/Header/DigestView.h"
#include "Classes/Reader/Chapters/Header/ChapterBaseView.h"
#include "Classes/ReadingData/ListModels/Header/ReadingBookmarkModel.h"
#include "Classes/ReadingData/ListModels/Header/ReadingDigestModel.h"
#include "Classes/SNS/Header/QVEvernoteHelper.h"
#include "Platform/Media/Header/MessageUI.h"
#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/UIKit/Header/UIScrollView.h"

class CatalogListViewController;
class ReadingView;

extern const char* const kNotifyBookmarkDeleteByCatalog;  // "sorvel_notify_bookmark_delete_by_catalog"

class CatalogListViewControllerDelegate : public virtual NSProtocol {
 public:
  virtual void catalogListViewController_didSelectPageNumber(const Ref<CatalogListViewController>& panel,
                                                             const ReadingIndex& index) = 0;
  virtual bool catalogListViewController_deleteCatalogByIndex(const Ref<CatalogListViewController>&, uint64_t) {
    return false;
  }
  virtual void catalogListViewControllerCreateCatalogClick(const Ref<CatalogListViewController>&) {}
  virtual void catalogListViewControllerdidClickExportButton(const Ref<CatalogListViewController>&) {}
  virtual void catalogListViewController_sendMailWithSubject_mailBody(const Ref<CatalogListViewController>&,
                                                                      const Ref<NSString>&, const Ref<NSString>&) {}
  virtual bool catalogListViewController_matchReadingView(const Ref<CatalogListViewController>&,
                                                          const Ref<ReadingView>&) {
    return false;
  }
  virtual Ref<UIViewController> viewControllerForEvernoteExport() { return nullptr; }
};

class CatalogListViewController : public QVViewController,
                                  public ChapterViewDelegate,
                                  public DigestViewDelegate,
                                  public BookmarkViewDelegate,
                                  public QVSegmentedControlDelegate,
                                  public UIScrollViewDelegate,
                                  public MFMailComposeViewControllerDelegate {
  NS_CLASS(CatalogListViewController, QVViewController)
 public:
  enum Tab : int64_t { kTabCatalog = 0, kTabBookmark = 1, kTabDigest = 2 };

  Ref<CatalogListViewController> initWithDataSource_andReadingData(const Ref<ReadingViewDataSource>& dataSource,
                                                                   const Ref<ReadingDataModel>& readingData);
  ~CatalogListViewController() override;
  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;
  void onClose();

  void reloadCurrentData();
  void reloadData();
  void prepareCatalogPageNumber();
  void showCatalogOnly(bool only);
  Ref<NSArray> getDigestItemsForExport();
  void exportByEmail();
  void exprotByEverNote();
  void composeNotesExportMail();

  void reloadCatalog();
  void reloadBookmark();
  void reloadDigest();
  void didRotate();
  void setNeedReloadAllTables();
  void reloadCatalogData();
  void reloadBookmarkData();
  void reloadDigestData();
  bool visibleInSuperView();
  void reloadCatalogTheme();
  void onCreateCatalogClick(const id& sender);

  // Notification handlers.
  void didChangeIndex(const Ref<NSNotification>& note);
  void onNotifyCatalogChange();
  void onNotifyGlobalDisplayChange();
  void onNotifyReadingThemeChange();
  void onFictionModelUpdated(const Ref<NSNotification>& note);
  void onFictionDownloadChapterUpdated(const Ref<NSNotification>& note);

  // The pages' calls.
  void chapterView_didSelectChapterIndex(const Ref<ChapterBaseView>& view, int64_t chapter) override;
  void chapterView_didAutoCreateCatalog(const Ref<ChapterBaseView>& view, const id& sender) override;
  void chapterView_didDeleteCatalogByIndex(const Ref<ChapterBaseView>& view, int64_t chapter) override;
  void bookmarkView_didSelectBookmarkIndex(const Ref<BookmarkView>& view, NSUInteger index) override;
  void bookmarkView_didDelectBookmarkIndex(const Ref<BookmarkView>& view, NSUInteger index) override;
  void digestView_didSelectDigestIndex(const Ref<DigestView>& view, NSUInteger index) override;
  void digestView_didDelectDigestIndex(const Ref<DigestView>& view, NSUInteger index) override;
  void digestViewDidClickExport(const Ref<DigestView>& view) override;
  void qvSegmentedControl_didSelectedIndex_fromIndex(const Ref<QVSegmentedControl>& control, int64_t index,
                                                     int64_t fromIndex) override;
  void scrollViewDidScroll(const Ref<UIScrollView>& scrollView) override;

  int64_t catalogSelectedRow() const { return catalogSelectedRow_; }
  bool needReloadTable(int64_t tab) const { return needReload_[TabSlot(tab)]; }
  bool switchingTabs() const { return switchingTabs_; }
  bool isReflow() const;
  bool supportCreateCatalog() const;
  Weak<CatalogListViewControllerDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<CatalogListViewControllerDelegate>& d) { delegate_ = d; }
  const Ref<ReadingViewDataSource>& dataSource() const { return dataSource_; }
  Ref<ReadingDataModel> readingDataModel() const { return readingDataModel_.lock(); }
  const Ref<ReadingChapterModel>& chapterModel() const { return chapterModel_; }
  const Ref<ReadingBookmarkModel>& readingBookmarkModel() const { return readingBookmarkModel_; }
  const Ref<ReadingDigestModel>& readingDigestModel() const { return readingDigestModel_; }
  const Ref<ChapterBaseView>& chapterView() const { return chapterView_; }
  const Ref<BookmarkView>& bookmarkView() const { return bookmarkView_; }
  const Ref<DigestView>& digestView() const { return digestView_; }
  const Ref<QVSegmentedControl>& segTables() const { return segTables_; }
  const Ref<UILabel>& labelBookTitle() const { return labelBookTitle_; }
  const Ref<UIScrollView>& scrollView() const { return scrollView_; }
  const Ref<UIView>& topMask() const { return topMask_; }
  const Ref<UIView>& bottomMask() const { return bottomMask_; }
  const Ref<UIView>& bgView() const { return bgView_; }
  const Ref<UIView>& maskBgView() const { return maskBgView_; }
  const Ref<QVEvernoteHelper>& everNoteHelper() const { return everNoteHelper_; }

  static void registerMethods(NSMethodTable& t);

 private:
  static size_t TabSlot(int64_t tab) { return tab == 0 ? 0 : tab == 1 ? 1 : 2; }
  void addNotify();
  void removeNotify();
  void reloadTab(int64_t tab);
  CGPoint pageOrigin(int64_t tab) const;
  Ref<CatalogListViewController> me() { return std::static_pointer_cast<CatalogListViewController>(self()); }

  int64_t catalogSelectedRow_ = -1;
  std::array<bool, 3> needReload_{true, true, true};
  // A change to the contents was announced since the panel was made.
  bool catalogChanged_ = false;
  bool switchingTabs_ = false;
  bool observing_ = false;
  Ref<ReadingViewDataSource> dataSource_;
  Weak<ReadingDataModel> readingDataModel_;
  Weak<CatalogListViewControllerDelegate> delegate_;
  Ref<ReadingChapterModel> chapterModel_;
  Ref<ReadingBookmarkModel> readingBookmarkModel_;
  Ref<ReadingDigestModel> readingDigestModel_;
  Ref<ChapterBaseView> chapterView_;
  Ref<BookmarkView> bookmarkView_;
  Ref<DigestView> digestView_;
  Ref<QVSegmentedControl> segTables_;
  Ref<UILabel> labelBookTitle_;
  Ref<UIScrollView> scrollView_;
  Ref<UIView> topMask_, bottomMask_, bgView_, maskBgView_;
  Ref<QVEvernoteHelper> everNoteHelper_;
  // The page width S of the scroll view's pages.
  CGFloat pageWidth_ = 0;
};
