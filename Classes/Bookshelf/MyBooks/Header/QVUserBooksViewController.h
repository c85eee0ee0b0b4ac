// The my-books screen: its own bar over two pages side by side in a paging
// scroll view, the purchased books and the cloud space, switched by a
// two-button segment or a swipe. The bar's Edit, Cancel and Select all act
// on the page shown; each page keeps its own edit state and selection.
// A swipe from the left screen edge pops the screen from either page.
// Main thread.
#pragma once

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Classes/Bookshelf/MyBooks/Header/CloudSpaceViewController.h"
#include "Classes/Bookshelf/MyBooks/Header/UserOwnedBooksViewController.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UIGestureRecognizer.h"
#include "Platform/UIKit/Header/UIScrollView.h"

class QVUserBooksViewController : public QVViewController,
                                  public UIScrollViewDelegate,
                                  public CloudSpaceViewControllerDelegate,
                                  public UserOwnedBooksViewControllerDelegate,
                                  public UIGestureRecognizerDelegate {
  NS_CLASS(QVUserBooksViewController, QVViewController)
 public:
  Ref<QVUserBooksViewController> init();
  ~QVUserBooksViewController() override;
  static void registerMethods(NSMethodTable& t);

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void onBackButtonClick(const id& sender);
  void onEditButtonClicked(const id& sender);
  void onCancelEditButtonClicked(const id& sender);
  void onSelectAllButtonClicked(const id& sender);
  void onPurchasedButtonClick(const id& sender);
  void onUploadButtonClick(const id& sender);
  void updateBtnAllStatus();
  void deviceRotate(const Ref<NSNotification>& note);
  // Edit stays hidden: nobody signed in, or the purchased page cannot edit.
  bool editDisable() const;

  void scrollViewDidScroll(const Ref<UIScrollView>& scrollView) override;
  void scrollViewDidEndDecelerating(const Ref<UIScrollView>& scrollView) override;
  bool gestureRecognizer_shouldBeRequiredToFailByGestureRecognizer(const Ref<UIGestureRecognizer>& g,
                                                                  const Ref<UIGestureRecognizer>& other) override;
  // The pop gesture's own gate still decides whether it may begin.
  bool gestureRecognizerShouldBegin(const Ref<UIGestureRecognizer>& g) override;

  void cloudSpaceViewController_selectChanged(const Ref<CloudSpaceViewController>& page, bool selectAll) override;
  void cloudSpaceViewController_editModeChanged(const Ref<CloudSpaceViewController>& page, bool editMode) override;
  void userOwnedBooksViewControllerSelectChanged(const Ref<UserOwnedBooksViewController>& page) override;
  void userOwnedBooksViewController_editModeChanged(const Ref<UserOwnedBooksViewController>& page,
                                                    bool editMode) override;
  void userOwnedBooksViewController_sortTypeChanged(const Ref<UserOwnedBooksViewController>& page,
                                                    NSInteger sortType) override;
  void userOwnedBooksViewControllerSearchModeChanged(const Ref<UserOwnedBooksViewController>& page) override;

  const Ref<UIView>& viewNavBar() const { return viewNavBar_; }
  const Ref<UIView>& viewSegment() const { return viewSegment_; }
  const Ref<UIView>& viewIndicator() const { return viewIndicator_; }
  const Ref<UIButton>& btnPurchased() const { return btnPurchased_; }
  const Ref<UIButton>& btnUpload() const { return btnUpload_; }
  const Ref<UserOwnedBooksViewController>& purchasedController() const { return purchasedController_; }
  const Ref<CloudSpaceViewController>& uploadController() const { return uploadController_; }
  const Ref<UIScrollView>& scrollView() const { return scrollView_; }
  const Ref<UIButton>& btnBack() const { return btnBack_; }
  const Ref<UIButton>& btnEdit() const { return btnEdit_; }
  const Ref<UIButton>& btnCancel() const { return btnCancel_; }
  const Ref<UIButton>& btnAll() const { return btnAll_; }

 private:
  bool purchasedCurrent() const { return !btnPurchased_ || btnPurchased_->isSelected(); }
  void animateBrowseBar();
  Ref<UIView> viewNavBar_, viewSegment_, viewIndicator_;
  Ref<UIButton> btnPurchased_, btnUpload_, btnBack_, btnEdit_, btnCancel_, btnAll_;
  Ref<UserOwnedBooksViewController> purchasedController_;
  Ref<CloudSpaceViewController> uploadController_;
  Ref<UIScrollView> scrollView_;
  Weak<UIGestureRecognizerDelegate> popGestureDelegate_;
};
