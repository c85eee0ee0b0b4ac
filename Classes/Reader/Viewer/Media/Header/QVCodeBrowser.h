// Stands over one code block of a page. On the page it shows only a fade
// strip on the block's right edge and a code icon; opened, it takes the
// reading view's size and scrolls the whole block, rendered as one image.
#pragma once

#include <cstdint>

#include "Classes/EngineBridge/Header/ReadingIndex.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UIScrollView.h"

class QVCodeBrowser : public UIView {
  NS_CLASS(QVCodeBrowser, UIView)
 public:
  Ref<QVCodeBrowser> initWithFrame(CGRect frame);

  void setCodeImage(const Ref<UIImage>& image);
  void relayoutImageView();
  void onViewSizeChanged() { relayoutImageView(); }
  void setFrame(CGRect frame) override;
  void showCode();
  void hideCode();
  void showMarker();
  void hideMarker();
  void flashScrollIndicators();
  // The icon's frame grown by 10 points on every side.
  CGRect triggerRect() const;

  const Ref<UIScrollView>& scrollView() const { return scrollView_; }
  const Ref<UIView>& scrollContent() const { return scrollContent_; }
  const Ref<UIImageView>& codeImageView() const { return codeImageView_; }
  const Ref<UIView>& rightMask() const { return rightMask_; }
  const Ref<UIImageView>& iconView() const { return iconView_; }
  Ref<UIView> oldView() const { return oldView_.lock(); }
  void setOldView(const Ref<UIView>& v) { oldView_ = v; }
  CGRect oldFrame() const { return oldFrame_; }
  void setOldFrame(CGRect r) { oldFrame_ = r; }
  CGSize maxSize() const { return maxSize_; }
  void setMaxSize(CGSize s) { maxSize_ = s; }
  const ReadingIndex& pageReadingIndex() const { return pageReadingIndex_; }
  void setPageReadingIndex(const ReadingIndex& i) { pageReadingIndex_ = i; }
  NSUInteger indexOnPage() const { return indexOnPage_; }
  void setIndexOnPage(NSUInteger i) { indexOnPage_ = i; }

 private:
  static double horizontalMargin();
  static double verticalMargin();
  Ref<UIScrollView> scrollView_;
  Ref<UIView> scrollContent_;
  Ref<UIImageView> codeImageView_;
  Ref<UIView> rightMask_;
  Ref<UIImageView> iconView_;
  Weak<UIView> oldView_;
  CGRect oldFrame_ = CGRectZero;
  CGSize maxSize_ = CGSizeZero;
  ReadingIndex pageReadingIndex_;
  NSUInteger indexOnPage_ = 0;
  bool built_ = false;
};
