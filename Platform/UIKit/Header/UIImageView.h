// UIImageView: shows an image as its layer's contents (placed by the
// content mode), or a list of images in turn. It takes no touches unless
// told to.
#pragma once

#include "Platform/UIKit/Header/UIView.h"

class UIImageView : public UIView {
  NS_CLASS(UIImageView, UIView)
 public:
  Ref<UIImageView> init() { return initWithFrame(CGRectZero); }
  Ref<UIImageView> initWithFrame(CGRect frame);
  // Sized to the image.
  Ref<UIImageView> initWithImage(const Ref<UIImage>& image);
  Ref<UIImageView> initWithImage_highlightedImage(const Ref<UIImage>& image, const Ref<UIImage>& highlighted);

  Ref<UIImage> image() const { return image_; }
  void setImage(const Ref<UIImage>& image);
  Ref<UIImage> highlightedImage() const { return highlightedImage_; }
  void setHighlightedImage(const Ref<UIImage>& image);
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool h);

  // The images shown in turn by startAnimating, over animationDuration
  // (a thirtieth of a second an image when 0), animationRepeatCount times
  // (0: for ever).
  Ref<NSArray> animationImages() const { return animationImages_; }
  void setAnimationImages(const Ref<NSArray>& images) { animationImages_ = images; }
  NSTimeInterval animationDuration() const { return animationDuration_; }
  void setAnimationDuration(NSTimeInterval d) { animationDuration_ = d; }
  NSInteger animationRepeatCount() const { return repeatCount_; }
  void setAnimationRepeatCount(NSInteger n) { repeatCount_ = n; }
  void startAnimating();
  void stopAnimating();
  bool isAnimating() const;

  CGSize sizeThatFits(CGSize size) override;
  CGSize intrinsicContentSize() override;
  void tintColorDidChange() override;
  static void registerMethods(NSMethodTable& t);

 private:
  void showImage();
  Ref<UIImage> image_, highlightedImage_;
  bool highlighted_ = false;
  Ref<NSArray> animationImages_;
  NSTimeInterval animationDuration_ = 0;
  NSInteger repeatCount_ = 0;
};
