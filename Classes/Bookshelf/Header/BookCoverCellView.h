// One book as the shelf shows it: the cover in its shadow frame (or the
// format's default cover with title and author), corner markers, the count
// of new serial chapters, download and upload badges, the caption with the
// reading progress, the selection tick and the combine highlight. Owners
// call its refresh operations; it observes nothing. Main thread.
#pragma once

#include "Classes/Bookshelf/Header/BookShelfCellTitleView.h"
#include "Classes/Bookshelf/Header/BookShelfCollectionViewCell.h"
#include "Classes/Bookshelf/Header/BookShelfTransferIndicator.h"
#include "Classes/Bookshelf/Header/QVBadgeView.h"
#include "Classes/Bookshelf/Header/ShelfCoverImageView.h"
#include "Classes/Library/Header/BookInfo.h"
#include "Platform/UIKit/Header/UILabel.h"

class BookCoverCellView : public BookShelfCellContentView {
  NS_CLASS(BookCoverCellView, BookShelfCellContentView)
 public:
  ~BookCoverCellView() override;

  // The cover box of the running device.
  static CGSize coverBoxSize();

  void buildWithBookInfo(const Ref<BookInfo>& book);
  void reloadCover() override;
  // The tick follows the selection at once.
  void setSelected(bool selected) override;
  void resizeCover();
  void setTitle();
  void setStatusIndicator() override;
  void updateByBookAttributes();
  void allowCombineCells(bool allow) override;
  void stopIndicatorAnimations() override;
  Ref<BookCoverCellView> getBookCoverCellView();

  void initialize();
  Ref<UILabel> coverTitleLabel();
  Ref<UILabel> coverAuthorLabel();
  void updateBookCover(const Ref<NSString>& coverURL);
  void setSelectIconHidden(bool hidden);
  void setDownloadIndicatorHidden(bool hidden);
  void setUploadIndicatorHidden(bool hidden);
  void updateDownloadStatus();
  void updateUploadStatus();
  void updateForTrial(bool trial);
  void updateForRecommended(bool recommended);
  void updateForComic();
  void updateForPDF();
  void resetRightTopMarker(const Ref<NSString>& imageName);
  void removeRightTopMarker();
  void updateNumberOfNewChapterCount();

  bool initialized() const { return initialized_; }
  const Ref<BookInfo>& bookInfo() const { return bookInfo_; }
  const Ref<ShelfCoverImageView>& coverView() const { return coverView_; }
  const Ref<BookShelfDownloadIndicator>& downloadIndicator() const { return downloadIndicator_; }
  const Ref<BookShelfUploadIndicator>& uploadIndicator() const { return uploadIndicator_; }
  const Ref<UIImageView>& selectIcon() const { return selectIcon_; }
  const Ref<UIImageView>& maskView() const { return maskView_; }
  const Ref<UIImageView>& rightTopMarker() const { return rightTopMarker_; }
  const Ref<UIImageView>& rightBottomMarker() const { return rightBottomMarker_; }
  const Ref<BookShelfCellTitleView>& titleView() const { return titleView_; }
  const Ref<UIImageView>& groupBackgroundView() const { return groupBackgroundView_; }
  const Ref<QVBadgeView>& numberOfChaptersView() const { return numberOfChaptersView_; }
  // The marker images' names, for what shows where.
  const Ref<NSString>& rightTopMarkerName() const { return rightTopMarkerName_; }
  const Ref<NSString>& rightBottomMarkerName() const { return rightBottomMarkerName_; }

 private:
  bool initialized_ = false;
  Ref<ShelfCoverImageView> coverView_;
  Ref<BookInfo> bookInfo_;
  Ref<BookShelfDownloadIndicator> downloadIndicator_;
  Ref<BookShelfUploadIndicator> uploadIndicator_;
  Ref<UIImageView> selectIcon_, maskView_, rightTopMarker_, rightBottomMarker_;
  Ref<BookShelfCellTitleView> titleView_;
  Ref<UIImageView> groupBackgroundView_;
  Ref<QVBadgeView> numberOfChaptersView_;
  Ref<UILabel> coverTitleLabel_, coverAuthorLabel_;
  Ref<NSString> rightTopMarkerName_, rightBottomMarkerName_;
};
