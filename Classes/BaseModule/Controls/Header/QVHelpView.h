// First-use help over a screen. QVHelpView pages through full-screen help
// pictures with a page control and fades out when the user swipes past the
// last page; SingleImageHelpView shows one picture with a caption and fades
// out on a tap. Both come from their interface files ("QVHelpView",
// "SingleImageHelpView"). Whether a help was shown is the showing screen's
// business, recorded in its close block. Main thread.
#pragma once

#include <functional>

#include "Platform/UIKit/Header/UIGestureRecognizer.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/UIKit/Header/UINib.h"
#include "Platform/UIKit/Header/UIPageControl.h"
#include "Platform/UIKit/Header/UIScrollView.h"

class QVHelpView : public UIView, public UIScrollViewDelegate {
  NS_CLASS(QVHelpView, UIView)
 public:
  static constexpr const char* kInterfaceFile = "QVHelpView";
  static void registerInterfaceFile();
  static Ref<QVHelpView> loadFromInterfaceFile();

  QVHelpView() { implements(&UIScrollViewDelegate::scrollViewDidScroll); }
  ~QVHelpView() override;
  Ref<QVHelpView> initWithFrame(CGRect frame);
  void awakeFromNib() override;

  // Becomes the scroll view's delegate and adds the pages.
  void setup();
  void setImages() { setImages(false); }
  // One page more than the page control shows: scrolling onto it closes
  // the help. Landscape takes the bounds turned.
  void setImages(bool landscape);
  // The page picture's name: "<prefix>_iPhone_0<k>", or on a tablet
  // "<prefix>_iPadA_0<k>" upright and "<prefix>_iPadB_0<k>" lying.
  Ref<NSString> imageNameForPage(NSInteger page, bool landscape) const;
  void setCloseBlock(std::function<void()> block) { closeBlock_ = std::move(block); }
  void changePage(const id& sender);
  void scrollViewDidScroll(const Ref<UIScrollView>& scrollView) override;
  // Fades out over 0.2 s, then runs the close block and leaves its parent.
  void removeSelf();
  // Called by the owning screen around an interface rotation.
  void willRotate();
  void didRotate();

  NSInteger fixedPage() const { return fixedPage_; }
  bool willRemove() const { return willRemove_; }
  CGPoint pointOffsetInCell() const { return pointOffsetInCell_; }
  void setPointOffsetInCell(CGPoint p) { pointOffsetInCell_ = p; }

  const Ref<UIScrollView>& scrollView() const { return scrollView_; }
  void setScrollView(const Ref<UIScrollView>& v) { scrollView_ = v; }
  const Ref<UIPageControl>& pageControl() const { return pageControl_; }
  void setPageControl(const Ref<UIPageControl>& v) { pageControl_ = v; }
  const Ref<UIView>& bgView() const { return bgView_; }
  void setBgView(const Ref<UIView>& v) { bgView_ = v; }
  const Ref<NSString>& imageNamePrefix() const { return imageNamePrefix_; }
  void setImageNamePrefix(const Ref<NSString>& p) { imageNamePrefix_ = p ? as<NSString>(p->copy()) : nullptr; }
  const Ref<UITapGestureRecognizer>& tapGestureRecognizer() const { return tapGestureRecognizer_; }
  void setTapGestureRecognizer(const Ref<UITapGestureRecognizer>& r) { tapGestureRecognizer_ = r; }

  static void registerMethods(NSMethodTable& t);

 private:
  CGPoint pointOffsetInCell_{};
  bool willRemove_ = false;
  std::function<void()> closeBlock_;
  NSInteger fixedPage_ = 0;
  Ref<UIScrollView> scrollView_;
  Ref<UIPageControl> pageControl_;
  Ref<UIView> bgView_;
  Ref<NSString> imageNamePrefix_;
  Ref<UITapGestureRecognizer> tapGestureRecognizer_;
};

class SingleImageHelpView : public UIView {
  NS_CLASS(SingleImageHelpView, UIView)
 public:
  static constexpr const char* kInterfaceFile = "SingleImageHelpView";
  static void registerInterfaceFile();
  static Ref<SingleImageHelpView> loadFromInterfaceFile();

  Ref<SingleImageHelpView> initWithFrame(CGRect frame);
  void setCloseBlock(std::function<void()> block) { closeBlock_ = std::move(block); }
  // The tap that closes it, the "intro_bookshelf" picture and the caption;
  // on a tablet the picture and caption move to their tablet places.
  void setup();
  // Fades out over 0.3 s, then runs the close block and leaves its parent.
  void tapPress(const Ref<UIGestureRecognizer>& recognizer);

  const Ref<UIImageView>& imageView() const { return imageView_; }
  void setImageView(const Ref<UIImageView>& v) { imageView_ = v; }
  const Ref<UITapGestureRecognizer>& tapGestureRecognizer() const { return tapGestureRecognizer_; }
  void setTapGestureRecognizer(const Ref<UITapGestureRecognizer>& r) { tapGestureRecognizer_ = r; }
  const Ref<UILabel>& lable() const { return lable_; }
  void setLable(const Ref<UILabel>& l) { lable_ = l; }

  static void registerMethods(NSMethodTable& t);

 private:
  std::function<void()> closeBlock_;
  Ref<UIImageView> imageView_;
  Ref<UITapGestureRecognizer> tapGestureRecognizer_;
  Ref<UILabel> lable_;
};
