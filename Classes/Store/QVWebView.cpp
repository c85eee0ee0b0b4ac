#include "Classes/Store/Header/QVWebView.h"

Ref<QVWebView> QVWebView::initWithFrame(CGRect frame) {
  EasyJSWebView::initWithFrame(frame);
  implements(&UIScrollViewDelegate::scrollViewDidScroll, &UIScrollViewDelegate::scrollViewDidScrollToTop,
             &UIScrollViewDelegate::scrollViewDidEndDecelerating,
             &UIScrollViewDelegate::scrollViewDidEndDragging_willDecelerate,
             &UIScrollViewDelegate::scrollViewWillBeginDragging);
  scrollView()->setDelegate(Weak<UIScrollViewDelegate>(std::static_pointer_cast<UIScrollViewDelegate>(self())));
  return self();
}

// The plain web view answers none of the scroll view's calls, so each goes
// to the delegate only.
void QVWebView::scrollViewDidScroll(const Ref<UIScrollView>& s) {
  sendOptional(qvDelegate(), &QVWebViewDelegate::qvWebView_didScroll, self(), s);
}

void QVWebView::scrollViewDidScrollToTop(const Ref<UIScrollView>& s) {
  sendOptional(qvDelegate(), &QVWebViewDelegate::qvWebView_didScrollToTop, self(), s);
}

void QVWebView::scrollViewDidEndDecelerating(const Ref<UIScrollView>& s) {
  sendOptional(qvDelegate(), &QVWebViewDelegate::qvWebView_didEndDecelerating, self(), s);
}

void QVWebView::scrollViewDidEndDragging_willDecelerate(const Ref<UIScrollView>& s, bool decelerate) {
  sendOptional(qvDelegate(), &QVWebViewDelegate::qvWebView_didEndDragging_willDecelerate, self(), s, decelerate);
}

void QVWebView::scrollViewWillBeginDragging(const Ref<UIScrollView>& s) {
  sendOptional(qvDelegate(), &QVWebViewDelegate::qvWebView_willBeginDragging, self(), s);
}
