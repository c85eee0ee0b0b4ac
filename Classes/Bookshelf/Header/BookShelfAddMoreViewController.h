// The add-more menu over the main screen: a dimming backdrop and a panel
// of four rows (purchased books, downloaded books only or all, Wi-Fi
// transfer, settings). The menu only flips and saves the shelf's status
// filter; every row and every touch on the dimmed area goes to its
// delegate, the shelf, which closes it.
#pragma once

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Classes/Bookshelf/MyBooks/Header/QVUserBooksViewController.h"
#include "Classes/Bookshelf/Header/BookShelfPreferenceViewController.h"
#include "Classes/Bookshelf/Header/BookShelfViewController.h"
#include "Platform/UIKit/Header/UIGestureRecognizer.h"

class BookShelfAddMoreViewController : public QVViewController, public UIGestureRecognizerDelegate {
  NS_CLASS(BookShelfAddMoreViewController, QVViewController)
 public:
  static constexpr CGFloat kRowHeight = 58;
  static constexpr CGFloat kPanelHeight = 4 * kRowHeight;

  Ref<BookShelfAddMoreViewController> init();
  Weak<BookShelfAddMoreViewControllerDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<BookShelfAddMoreViewControllerDelegate>& d) { delegate_ = d; }
  void viewDidLoad() override;
  const Ref<UIView>& containerView() const { return containerView_; }
  const Ref<UIView>& blackView() const { return blackView_; }
  const Ref<UIButton>& purchasedButton() const { return purchasedButton_; }
  const Ref<UIButton>& showLocalBooksOnlyButton() const { return showLocalBooksOnlyButton_; }
  const Ref<UIButton>& wiftButton() const { return wiftButton_; }
  const Ref<UIButton>& settingButton() const { return settingButton_; }
  const Ref<UITapGestureRecognizer>& tapGesture() const { return tapGesture_; }
  // Rows keep their width while the shelf animates the panel.
  void preShowAnimation();
  void postShowAnimation();
  void onSetRoundRadius() override;
  // The rows, top to bottom: purchased, downloaded only, Wi-Fi, settings.
  std::vector<Ref<UIButton>> entries() const {
    return {purchasedButton_, showLocalBooksOnlyButton_, wiftButton_, settingButton_};
  }

  void onPurchasedButtonClick(const id&);
  void onShowLocalBooksOnlyButtonClick(const id&);
  void onWifiButtonClick(const id&);
  void onSettingButtonClick(const id&);
  // A touch on the dimmed area asks the shelf to close the menu at once.
  bool gestureRecognizer_shouldReceiveTouch(const Ref<UIGestureRecognizer>& g, const Ref<UITouch>& t) override;
  static void registerMethods(NSMethodTable& t);

  int preShows = 0, postShows = 0;

 private:
  Weak<BookShelfAddMoreViewControllerDelegate> delegate_;
  Ref<UIView> containerView_, blackView_;
  Ref<UIButton> purchasedButton_, showLocalBooksOnlyButton_, wiftButton_, settingButton_;
  Ref<UITapGestureRecognizer> tapGesture_;
};
