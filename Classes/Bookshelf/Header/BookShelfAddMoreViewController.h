// The add-more menu over the main screen: a dimming backdrop and a panel
// of entries (downloaded books only, purchased books, Wi-Fi transfer,
// settings, close). The downloaded-only entry flips the shelf's status
// filter and saves it before telling its delegate.
#pragma once

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Classes/Bookshelf/Header/BookShelfViewController.h"

class BookShelfAddMoreViewController : public QVViewController {
  NS_CLASS(BookShelfAddMoreViewController, QVViewController)
 public:
  Weak<BookShelfAddMoreViewControllerDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<BookShelfAddMoreViewControllerDelegate>& d) { delegate_ = d; }
  void viewDidLoad() override;
  const Ref<UIView>& containerView() const { return containerView_; }
  const Ref<UIView>& blackView() const { return blackView_; }
  void preShowAnimation() { ++preShows; }
  void postShowAnimation() { ++postShows; }
  // The entries, in order: downloaded only, purchased, Wi-Fi, settings, close.
  const std::vector<Ref<UIButton>>& entries() const { return entries_; }

  void onLocalOnly(const id&);
  void onPurchased(const id&);
  void onWifi(const id&);
  void onSetting(const id&);
  void onClose(const id&);
  static void registerMethods(NSMethodTable& t);

  int preShows = 0, postShows = 0;

 private:
  Weak<BookShelfAddMoreViewControllerDelegate> delegate_;
  Ref<UIView> containerView_, blackView_;
  std::vector<Ref<UIButton>> entries_;
};

// The shelf preferences panel; its choices are not built.
class BookShelfPreferenceViewController : public QVViewController {
  NS_CLASS(BookShelfPreferenceViewController, QVViewController)
 public:
  void viewDidLoad() override;
};

// The purchased books; a titled placeholder for now.
class QVUserBooksViewController : public QVViewController {
  NS_CLASS(QVUserBooksViewController, QVViewController)
 public:
  void viewDidLoad() override;
};
