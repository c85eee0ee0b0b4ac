// Pull-to-refresh: a header above a list and a footer below its end that
// follow the scroll view's offset once added to it (see
// UIScrollView_FetchDataViews::setRefreshHeader), with the app's looks; and
// a self-contained header driven by scroll events its owner forwards.
// Main thread.
#pragma once

#include <functional>

#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/UIKit/Header/UIScrollView.h"

// States: 1 idle, 2 pulled far enough that letting go refreshes,
// 3 refreshing, 5 nothing more to load (footers).
class QVPullRefreshComponent : public UIView {
  NS_CLASS(QVPullRefreshComponent, UIView)
 public:
  static constexpr NSInteger kIdle = 1, kPulling = 2, kRefreshing = 3, kNoMoreData = 5;
  ~QVPullRefreshComponent() override;

  NSInteger state() const { return state_; }
  // An unchanged state does nothing.
  void setState(NSInteger state);
  bool isRefreshing() const { return state_ == kRefreshing; }
  void beginRefreshing() { setState(kRefreshing); }
  void endRefreshing() { setState(kIdle); }
  std::function<void()> refreshingBlock() const { return block_; }
  void setRefreshingBlock(std::function<void()> block) { block_ = std::move(block); }
  Ref<UIScrollView> scrollView() const { return scroll_.lock(); }

  void willMoveToSuperview(const Ref<UIView>& newSuperview) override;
  void layoutSubviews() override;
  void observeValueForKeyPath_ofObject_change_context(const Ref<NSString>& keyPath, const id& object,
                                                      const Ref<NSDictionary>& change, void* context) override;

 protected:
  // The look's hooks: after a state change, and after every layout pass.
  virtual void stateChanged(NSInteger /*old*/) {}
  virtual void placeSubviews() {}
  virtual void offsetChanged(const Ref<UIScrollView>& scroll) = 0;
  virtual void placeInScrollView(const Ref<UIScrollView>& scroll) = 0;
  virtual void insetsForState(const Ref<UIScrollView>& scroll, NSInteger old) = 0;
  // The top or bottom inset the scroll view had before this view changed it.
  CGFloat originalInset_ = 0;

 private:
  void stopObserving();
  Weak<UIScrollView> scroll_;
  std::function<void()> block_;
  NSInteger state_ = kIdle;
};

// Above the content, 54 points high unless given another height.
class QVPullRefreshHeader : public QVPullRefreshComponent {
  NS_CLASS(QVPullRefreshHeader, QVPullRefreshComponent)
 public:
  // A top inset of the scroll view that views of the list's own occupy
  // (a bar scrolling with the rows): the header stands above it.
  CGFloat ignoredScrollViewContentInsetTop() const { return ignoredInsetTop_; }
  void setIgnoredScrollViewContentInsetTop(CGFloat inset) { ignoredInsetTop_ = inset; }

 protected:
  void offsetChanged(const Ref<UIScrollView>& scroll) override;
  void placeInScrollView(const Ref<UIScrollView>& scroll) override;
  void insetsForState(const Ref<UIScrollView>& scroll, NSInteger old) override;

 private:
  CGFloat ignoredInsetTop_ = 0;
};

// Below the end of the content, shown when the user pulls up past it.
class QVPullRefreshBackFooter : public QVPullRefreshComponent {
  NS_CLASS(QVPullRefreshBackFooter, QVPullRefreshComponent)
 public:
  void endRefreshingWithNoMoreData() { setState(kNoMoreData); }
  void resetNoMoreData() { setState(kIdle); }

 protected:
  void offsetChanged(const Ref<UIScrollView>& scroll) override;
  void placeInScrollView(const Ref<UIScrollView>& scroll) override;
  void insetsForState(const Ref<UIScrollView>& scroll, NSInteger old) override;

 private:
  CGFloat happenOffsetY(const Ref<UIScrollView>& scroll) const;
};

// The app's header: a spinner above a text per state, the spinner turning
// in quarter steps while refreshing.
class QVRefreshHeader : public QVPullRefreshHeader {
  NS_CLASS(QVRefreshHeader, QVPullRefreshHeader)
 public:
  static Ref<QVRefreshHeader> refreshHeaderWithRefreshBlock(std::function<void()> block);
  Ref<UILabel> labelTitle();
  Ref<UIImageView> viewRefresh();
  void setAnimationImage(const Ref<UIImage>& image) { viewRefresh()->setImage(image); }
  // One quarter turn, then the next while refreshing.
  void didAnimation();

 protected:
  void stateChanged(NSInteger old) override;
  void placeSubviews() override;

 private:
  Ref<UILabel> label_;
  Ref<UIImageView> spinner_;
};

// The app's load-more footer: a text per state.
class QVRefreshFooter : public QVPullRefreshBackFooter {
  NS_CLASS(QVRefreshFooter, QVPullRefreshBackFooter)
 public:
  static Ref<QVRefreshFooter> refreshFooterWithRefreshBlock(std::function<void()> block);
  Ref<UILabel> labelTitle();

 protected:
  void stateChanged(NSInteger old) override;

 private:
  Ref<UILabel> label_;
};

class RYNRefreshTableHeaderView;

// Both optional; no loading answer counts as not loading.
class RYNRefreshTableHeaderDelegate : public virtual NSProtocol {
 public:
  virtual void rynRefreshTableHeaderDidTriggerRefresh(const Ref<RYNRefreshTableHeaderView>&) {}
  virtual bool rynRefreshTableHeaderDataSourceIsLoading(const Ref<RYNRefreshTableHeaderView>&) { return false; }
};

// Placed at (0, -H, W, H) above the owner's content; the owner forwards
// its scroll view's scrolling and end of dragging, and says when the load
// ends. States: 0 pulled past the threshold, 1 normal, 2 loading.
class RYNRefreshTableHeaderView : public UIView {
  NS_CLASS(RYNRefreshTableHeaderView, UIView)
 public:
  static constexpr CGFloat kTriggerOffset = 65;
  static constexpr CGFloat kLoadingInset = 60;

  Ref<RYNRefreshTableHeaderView> initWithFrame(CGRect frame) { return initWithFrame_style(frame, 1); }
  // Style 0 white text, 1 grey text, others no colour and no spinner image.
  Ref<RYNRefreshTableHeaderView> initWithFrame_style(CGRect frame, int32_t style);

  void rynRefreshScrollViewDidScroll(const Ref<UIScrollView>& scroll);
  void rynRefreshScrollViewDidEndDragging(const Ref<UIScrollView>& scroll);
  void rynRefreshScrollViewDataSourceDidFinishedLoading_completion(const Ref<UIScrollView>& scroll,
                                                                   std::function<void()> completion);
  void rynRefreshScrollViewDataSourceDidFinishedLoading(const Ref<UIScrollView>& scroll) {
    rynRefreshScrollViewDataSourceDidFinishedLoading_completion(scroll, nullptr);
  }

  void setState(int32_t state);
  int32_t state() const { return state_; }
  void startSpin();
  // The spinner ends its turn, makes one ease-out turn and stops.
  void stopSpin() { animating_ = false; }
  void spinWithOptions(UIViewAnimationOptions options);
  bool isAnimating() const { return animating_; }
  Weak<RYNRefreshTableHeaderDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<RYNRefreshTableHeaderDelegate>& d) { delegate_ = d; }
  int32_t style() const { return style_; }
  Ref<UILabel> statusLabel() const { return statusLabel_; }
  Ref<UIView> activityIndicatorView() const { return activity_; }
  Ref<UIImageView> indicatorImageView() const { return indicator_; }

 private:
  bool loading();
  Weak<RYNRefreshTableHeaderDelegate> delegate_;
  int32_t state_ = 1;
  int32_t style_ = 1;
  bool animating_ = false;
  Ref<UILabel> statusLabel_;
  Ref<UIView> activity_;
  Ref<UIImageView> indicator_;
};
