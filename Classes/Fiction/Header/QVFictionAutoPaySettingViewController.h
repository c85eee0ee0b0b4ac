// The serials paid automatically, one row each: a long press or edit mode
// with selection turns automatic payment off for them. It only removes
// serials from the account's auto-pay list; it never switches payment on.
#pragma once

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UICollectionView.h"
#include "Platform/UIKit/Header/UIGestureRecognizer.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UILabel.h"

inline constexpr NSConstantString kFictionAutoPayCollectionViewCellReusedIdentifier{
    "kFictionAutoPayCollectionViewCellReusedIdentifier"};
inline constexpr NSConstantString kFictionAutoPaySettingViewHeaderReusedIdentifier{
    "kFictionAutoPaySettingViewHeaderReusedIdentifier"};

class QVFictionAutoPaySettingViewCell : public UICollectionViewCell {
  NS_CLASS(QVFictionAutoPaySettingViewCell, UICollectionViewCell)
 public:
  Ref<QVFictionAutoPaySettingViewCell> initWithFrame(CGRect frame);
  void updateFictionId(const Ref<NSString>& fictionId);
  void updateEditMode(bool edit);
  void setSelected(bool selected) override;
  void layoutSubviews() override;
  const Ref<NSString>& fictionId() const { return fictionId_; }
  const Ref<UIImageView>& imageCover() const { return imageCover_; }
  const Ref<UILabel>& labelTitle() const { return labelTitle_; }
  const Ref<UILabel>& labelAuthor() const { return labelAuthor_; }
  const Ref<UIButton>& btnClose() const { return btnClose_; }

 private:
  Ref<NSString> fictionId_;
  Ref<UIImageView> imageCover_;
  Ref<UILabel> labelTitle_, labelAuthor_;
  Ref<UIButton> btnClose_;
  Ref<UIView> line_;
};

class QVFictionAutoPaySettingViewHeader : public UICollectionReusableView {
  NS_CLASS(QVFictionAutoPaySettingViewHeader, UICollectionReusableView)
 public:
  Ref<QVFictionAutoPaySettingViewHeader> initWithFrame(CGRect frame);
  void layoutSubviews() override;
  const Ref<UILabel>& label() const { return label_; }

 private:
  Ref<UILabel> label_;
};

class QVFictionAutoPaySettingViewController : public QVViewController,
                                              public UICollectionViewDataSource,
                                              public UICollectionViewDelegateFlowLayout {
  NS_CLASS(QVFictionAutoPaySettingViewController, QVViewController)
 public:
  static void registerMethods(NSMethodTable& t);
  Ref<QVFictionAutoPaySettingViewController> init();
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  void onBackClicked(const id& sender);
  void onEditButtonClicked(const id& sender);
  void onCancelEditButtonClicked(const id& sender);
  void onSelectAllButtonClicked(const id& sender);
  void onCloseAutoPayClicked(const id& sender);
  void onLongGesture(const Ref<UIGestureRecognizer>& recognizer);
  void setIsEditMode(bool edit);
  void setSelectAll(bool all);
  void updateBtnAllStatus();
  bool isEditMode() const { return isEditMode_; }
  bool selectAll() const { return selectAll_; }
  const Ref<NSArray>& arrFictionId() const { return arrFictionId_; }

  NSInteger collectionView_numberOfItemsInSection(const Ref<UICollectionView>& v, NSInteger section) override;
  Ref<UICollectionViewCell> collectionView_cellForItemAtIndexPath(const Ref<UICollectionView>& v,
                                                                  const Ref<NSIndexPath>& p) override;
  Ref<UICollectionReusableView> collectionView_viewForSupplementaryElementOfKind_atIndexPath(
      const Ref<UICollectionView>& v, const Ref<NSString>& kind, const Ref<NSIndexPath>& p) override;
  void collectionView_didSelectItemAtIndexPath(const Ref<UICollectionView>& v, const Ref<NSIndexPath>& p) override;
  void collectionView_didDeselectItemAtIndexPath(const Ref<UICollectionView>& v, const Ref<NSIndexPath>& p) override;
  CGSize collectionView_layout_sizeForItemAtIndexPath(const Ref<UICollectionView>& v, const Ref<UICollectionViewLayout>& l,
                                                      const Ref<NSIndexPath>& p) override;
  CGSize collectionView_layout_referenceSizeForHeaderInSection(const Ref<UICollectionView>& v,
                                                               const Ref<UICollectionViewLayout>& l, NSInteger section) override;

  const Ref<UIView>& viewNavBar() const { return viewNavBar_; }
  const Ref<UIButton>& btnBack() const { return btnBack_; }
  const Ref<UIButton>& btnEdit() const { return btnEdit_; }
  const Ref<UIButton>& btnCancel() const { return btnCancel_; }
  const Ref<UIButton>& btnAll() const { return btnAll_; }
  const Ref<UIButton>& btnCloseAutoPay() const { return btnCloseAutoPay_; }
  const Ref<UICollectionView>& collectionView() const { return collectionView_; }

 private:
  Ref<QVFictionAutoPaySettingViewController> me() {
    return std::static_pointer_cast<QVFictionAutoPaySettingViewController>(self());
  }
  void reloadIds();
  void updateFetchStatus();
  void removeFictions(const Ref<NSArray>& ids);
  void selectionChanged();
  bool isEditMode_ = false, selectAll_ = false;
  Ref<NSArray> arrFictionId_;
  Ref<UIView> viewNavBar_;
  Ref<UILabel> titleLabel_;
  Ref<UIButton> btnBack_, btnEdit_, btnCancel_, btnAll_, btnCloseAutoPay_;
  Ref<UICollectionView> collectionView_;
  Ref<UICollectionViewFlowLayout> layout_;
};
