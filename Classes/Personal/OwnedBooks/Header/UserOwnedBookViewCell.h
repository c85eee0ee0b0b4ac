// One owned book as a row: its cover, three lines of text and one action
// button whose title follows the book's download state, or, in selection
// mode, a check box. PurchasedBookViewCell shows a store book or serial
// the user owns, CloudBookViewCell a file of the user's cloud space. The
// row's screen (its delegate) carries out the taps. Main thread.
#pragma once

#include "Classes/BaseModule/Views/Header/QvBorderCollectionViewCell.h"
#include "Classes/Library/Header/BookInfo.h"
#include "Platform/UIKit/Header/UIKit.h"

class UserOwnedBookViewCell;

class UserOwnedBookViewCellDelegate : public virtual NSProtocol {
 public:
  virtual void userOwnedBookViewCellOnCoverClick(const Ref<UserOwnedBookViewCell>& cell) = 0;
  virtual void userOwnedBookViewCellOnActionButtonClick(const Ref<UserOwnedBookViewCell>& cell) = 0;
  // Optional.
  virtual void userOwnedBookViewCellOnLongPressed(const Ref<UserOwnedBookViewCell>&) {}
};

class UserOwnedBookViewCell : public QvBorderCollectionViewCell {
  NS_CLASS(UserOwnedBookViewCell, QvBorderCollectionViewCell)
 public:
  static void registerMethods(NSMethodTable& t);
  Ref<UserOwnedBookViewCell> initWithFrame(CGRect frame);
  ~UserOwnedBookViewCell() override;

  // Lays the row out on first use and keeps the record.
  virtual void buildCell(const Ref<NSDictionary>& record);
  // The action button from the download state of bookInfo.
  virtual void updateStatus();
  // 1: the waiting look without asking bookInfo (button disabled); any
  // other value: updateStatus().
  void updateStatus(NSInteger state);
  // The library record behind the row; none in the base row.
  virtual Ref<BookInfo> bookInfo();
  void setSelected(bool selected) override;

  Ref<NSDictionary> data() const { return data_; }
  void setData(const Ref<NSDictionary>& d) { data_ = d; }
  Ref<UserOwnedBookViewCellDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const Weak<UserOwnedBookViewCellDelegate>& d) { delegate_ = d; }
  bool canEdit() const { return canEdit_; }
  void setCanEdit(bool e) { canEdit_ = e; }
  bool initialised() const { return initialised_; }

  const Ref<UIButton>& coverButton() const { return coverButton_; }
  const Ref<UILabel>& titleLabel() const { return titleLabel_; }
  const Ref<UILabel>& subTitleLabel() const { return subTitleLabel_; }
  const Ref<UILabel>& dateLabelLabel() const { return dateLabelLabel_; }
  const Ref<UIButton>& actionButton() const { return actionButton_; }
  // Made when first needed; nil until then.
  const Ref<UIImageView>& imageViewEdit() const { return imageViewEdit_; }
  Ref<UIImageView> ensureImageViewEdit();

  // Tap and press targets.
  void onCoverClick(const id& sender);
  void onActionButtonClick(const id& sender);
  void onLongPressed(const Ref<UIGestureRecognizer>& gesture);

 protected:
  void layoutIfFirstUse();
  // Cover, texts, action button and check box hidden or shown together.
  void setContentHidden(bool hidden);
  // updateStatus of the purchased and cloud rows: with an id, the button
  // hidden and the check box shown exactly in selection mode; without one
  // only the button hidden.
  void updateStatusWithId(bool hasId);

 private:
  Ref<NSDictionary> data_;
  Weak<UserOwnedBookViewCellDelegate> delegate_;
  bool canEdit_ = false;
  bool initialised_ = false;
  Ref<UIButton> coverButton_, actionButton_;
  Ref<UILabel> titleLabel_, subTitleLabel_, dateLabelLabel_;
  Ref<UIImageView> imageViewEdit_;
};

class PurchasedBookViewCell : public UserOwnedBookViewCell {
  NS_CLASS(PurchasedBookViewCell, UserOwnedBookViewCell)
 public:
  Ref<PurchasedBookViewCell> initWithFrame(CGRect frame);
  void buildCell(const Ref<NSDictionary>& record) override;
  using UserOwnedBookViewCell::updateStatus;
  void updateStatus() override;
  // The library's record of the row's id (bookId); none without an id.
  Ref<BookInfo> bookInfo() override;
};

class CloudBookViewCell : public UserOwnedBookViewCell {
  NS_CLASS(CloudBookViewCell, UserOwnedBookViewCell)
 public:
  Ref<CloudBookViewCell> initWithFrame(CGRect frame);
  void buildCell(const Ref<NSDictionary>& record) override;
  using UserOwnedBookViewCell::updateStatus;
  void updateStatus() override;
  // The library's record of the non-empty "cloud_id"; none otherwise.
  Ref<BookInfo> bookInfo() override;
};
