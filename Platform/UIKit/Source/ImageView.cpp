#include <cmath>

#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Source/Internal.h"

namespace {
// The key of the animation of animationImages.
constexpr NSConstantString kImagesKey{"UIImageViewAnimation"};

// The image's pixels as a layer shows them: stored pixels for upright
// images, else drawn upright (and tinted for template images).
CGImageRef ContentsOf(const Ref<UIImage>& image, const Ref<UIColor>& tint) {
  if (!image) return nullptr;
  const bool upright = image->imageOrientation() == UIImageOrientationUp;
  const bool templated = image->renderingMode() == UIImageRenderingModeAlwaysTemplate;
  if (upright && !templated) return image->CGImage();
  const CGSize s = image->size();
  UIGraphicsBeginImageContextWithOptions(s, false, image->scale());
  CGContextRef c = UIGraphicsGetCurrentContext();
  if (!c) return image->CGImage();
  image->drawInRect(CGRectMake(0, 0, s.width, s.height));
  if (templated && tint) {
    // The tint where the image has paint.
    CGContextSetBlendMode(c, kCGBlendModeSourceIn);
    tint->setFill();
    CGContextFillRect(c, CGRectMake(0, 0, s.width, s.height));
  }
  auto drawn = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return drawn ? drawn->CGImage() : image->CGImage();
}
}  // namespace

void UIImageView::registerMethods(NSMethodTable& t) {
  t.add("startAnimating", &UIImageView::startAnimating);
  t.add("stopAnimating", &UIImageView::stopAnimating);
  t.add("image", &UIImageView::image);
  t.add("setImage:", &UIImageView::setImage);
}

Ref<UIImageView> UIImageView::initWithFrame(CGRect frame) {
  if (!UIView::initWithFrame(frame)) return nullptr;
  setUserInteractionEnabled(false);
  return self();
}

Ref<UIImageView> UIImageView::initWithImage(const Ref<UIImage>& image) {
  const CGSize s = image ? image->size() : CGSizeZero;
  if (!initWithFrame(CGRectMake(0, 0, s.width, s.height))) return nullptr;
  setImage(image);
  return self();
}

Ref<UIImageView> UIImageView::initWithImage_highlightedImage(const Ref<UIImage>& image,
                                                             const Ref<UIImage>& highlighted) {
  if (!initWithImage(image)) return nullptr;
  setHighlightedImage(highlighted);
  return self();
}

void UIImageView::setImage(const Ref<UIImage>& image) {
  UIKIT_MAIN_THREAD("UIImageView::setImage");
  if (image == image_) return;
  image_ = image;
  showImage();
}

void UIImageView::setHighlightedImage(const Ref<UIImage>& image) {
  highlightedImage_ = image;
  if (highlighted_) showImage();
}

void UIImageView::setHighlighted(bool h) {
  if (h == highlighted_) return;
  highlighted_ = h;
  showImage();
}

void UIImageView::tintColorDidChange() { showImage(); }

void UIImageView::showImage() {
  Ref<UIImage> shown = highlighted_ && highlightedImage_ ? highlightedImage_ : image_;
  const auto& l = layer();
  if (!l) return;
  l->setContents(ContentsOf(shown, tintColor()));
  l->setContentsScale(shown ? shown->scale() : UIGraphicsGetMainScreenScale());
  // Images with caps stretch their middle, as their drawing would.
  CGRect center = CGRectMake(0, 0, 1, 1);
  if (shown) {
    const UIEdgeInsets caps = shown->capInsets();
    const CGSize s = shown->size();
    if (!(caps == UIEdgeInsetsZero) && s.width > 0 && s.height > 0) {
      const double w = std::max(0.0, s.width - caps.left - caps.right);
      const double h = std::max(0.0, s.height - caps.top - caps.bottom);
      center = CGRectMake(caps.left / s.width, caps.top / s.height, std::max(w, 1.0) / s.width,
                          std::max(h, 1.0) / s.height);
    }
  }
  l->setContentsCenter(center);
}

CGSize UIImageView::sizeThatFits(CGSize) { return image_ ? image_->size() : CGSizeZero; }
CGSize UIImageView::intrinsicContentSize() { return image_ ? image_->size() : CGSizeMake(-1, -1); }

void UIImageView::startAnimating() {
  if (!animationImages_ || animationImages_->count() == 0) return;
  std::vector<id> frames;
  for (const id& o : *animationImages_)
    if (auto img = as<UIImage>(o)) frames.push_back(img->CGImage());
  if (frames.empty()) return;
  auto a = CAKeyframeAnimation::animationWithKeyPath("contents"_ns);
  a->setValues(NSArray::arrayWithVector(frames));
  a->setCalculationMode(kCAAnimationDiscrete);
  const double d = animationDuration_ > 0 ? animationDuration_ : static_cast<double>(frames.size()) / 30.0;
  a->setDuration(d);
  a->setRepeatCount(repeatCount_ > 0 ? static_cast<float>(repeatCount_) : HUGE_VALF);
  layer()->addAnimation_forKey(a, kImagesKey);
}

void UIImageView::stopAnimating() { layer()->removeAnimationForKey(kImagesKey); }

bool UIImageView::isAnimating() const { return layer() && layer()->animationForKey(kImagesKey) != nullptr; }
