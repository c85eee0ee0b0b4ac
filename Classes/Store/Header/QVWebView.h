// The store's web view: a bridge web view that tells an optional delegate
// how its page scrolls, and the height of the bar over its top (progress
// messages on it sit lower by half of it). It is its scroll view's delegate.
#pragma once

#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Views/Header/EasyJSWebView.h"

class QVWebView;

// Every operation optional.
class QVWebViewDelegate : public virtual NSProtocol {
 public:
  virtual void qvWebView_willBeginDragging(const Ref<QVWebView>&, const Ref<UIScrollView>&) {}
  virtual void qvWebView_didScroll(const Ref<QVWebView>&, const Ref<UIScrollView>&) {}
  virtual void qvWebView_didScrollToTop(const Ref<QVWebView>&, const Ref<UIScrollView>&) {}
  virtual void qvWebView_didEndDecelerating(const Ref<QVWebView>&, const Ref<UIScrollView>&) {}
  virtual void qvWebView_didEndDragging_willDecelerate(const Ref<QVWebView>&, const Ref<UIScrollView>&, bool) {}
};

class QVWebView : public EasyJSWebView, public UIScrollViewDelegate, public QVTopInsetView {
  NS_CLASS(QVWebView, EasyJSWebView)
 public:
  Ref<QVWebView> initWithFrame(CGRect frame);

  Ref<QVWebViewDelegate> qvDelegate() const { return qvDelegate_.lock(); }
  void setQvDelegate(const Weak<QVWebViewDelegate>& d) { qvDelegate_ = d; }
  NSInteger qvTopInset() const override { return qvTopInset_; }
  void setQvTopInset(NSInteger inset) { qvTopInset_ = inset; }

  void scrollViewDidScroll(const Ref<UIScrollView>& s) override;
  void scrollViewDidScrollToTop(const Ref<UIScrollView>& s) override;
  void scrollViewDidEndDecelerating(const Ref<UIScrollView>& s) override;
  void scrollViewDidEndDragging_willDecelerate(const Ref<UIScrollView>& s, bool decelerate) override;
  void scrollViewWillBeginDragging(const Ref<UIScrollView>& s) override;

 private:
  Weak<QVWebViewDelegate> qvDelegate_;
  NSInteger qvTopInset_ = 0;
};
