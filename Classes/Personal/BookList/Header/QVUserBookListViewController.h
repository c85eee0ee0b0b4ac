// The book-list pages: the store's page of the book lists the user
// collected and that of the recommended ones, side by side under the
// screen's own bar with a two-tab switch; a tap or a horizontal swipe
// changes page. The recommend page's right button shows in the bar only
// while that page is chosen and asks for it ("add" true and a "text").
// While shown the screen stands in for the navigation's pop-gesture
// delegate, so an edge swipe goes back instead of paging. Main thread.
#pragma once

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Classes/Store/Header/WebPageViewController.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UIScrollView.h"

class QVUserBookListViewController : public QVViewController,
                                     public WebPageViewControllerDelegate,
                                     public virtual UIScrollViewDelegate,
                                     public UIGestureRecognizerDelegate {
  NS_CLASS(QVUserBookListViewController, QVViewController)
 public:
  Ref<QVUserBookListViewController> init();
  ~QVUserBookListViewController() override;
  static void registerMethods(NSMethodTable& t);

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // The pages' addresses: the site root + "hs/user/feed_collect" and
  // "hs/user/feed" ("hd/..." on the iPad).
  static Ref<NSString> favoritePageURL();
  static Ref<NSString> recommendPageURL();

  void onFavoriteClick(const id& sender);
  void onRecommendClick(const id& sender);
  void onBackClick(const id& sender);
  void onOrientationChange(const Ref<NSNotification>& note);

  // Shown only with the recommend tab chosen and its page asking for it.
  bool rightButtonHidden() const;

  void webPage_titleChanged(const Ref<UIViewController>&, const Ref<NSString>&) override {}
  void webPage_rightButtonChanged(const Ref<UIViewController>& page, const Ref<NSDictionary>& params) override;
  void scrollViewDidScroll(const Ref<UIScrollView>& scrollView) override;
  void scrollViewDidEndDecelerating(const Ref<UIScrollView>& scrollView) override;
  bool gestureRecognizer_shouldBeRequiredToFailByGestureRecognizer(const Ref<UIGestureRecognizer>& g,
                                                                  const Ref<UIGestureRecognizer>& other) override;

  const Ref<UIView>& viewNavBar() const { return viewNavBar_; }
  const Ref<UIView>& viewSegment() const { return viewSegment_; }
  const Ref<UIView>& viewIndicator() const { return viewIndicator_; }
  const Ref<UIButton>& btnFavorite() const { return btnFavorite_; }
  const Ref<UIButton>& btnRecommend() const { return btnRecommend_; }
  const Ref<UIButton>& btnBack() const { return btnBack_; }
  const Ref<WebPageViewController>& favoriteController() const { return favoriteController_; }
  const Ref<WebPageViewController>& recommendController() const { return recommendController_; }
  const Ref<UIScrollView>& scrollView() const { return scrollView_; }

 private:
  void select(bool favorite, bool scroll);
  void layoutPages(CGFloat width);
  Ref<UIView> viewNavBar_, viewSegment_, viewIndicator_;
  Ref<UIButton> btnFavorite_, btnRecommend_, btnBack_;
  Ref<WebPageViewController> favoriteController_, recommendController_;
  Ref<UIScrollView> scrollView_;
  Weak<UIGestureRecognizerDelegate> popGestureDelegate_;
};
