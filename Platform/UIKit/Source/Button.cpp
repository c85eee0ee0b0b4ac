#include <algorithm>
#include <cmath>

#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Source/Internal.h"

namespace {

constexpr CGFloat kTitleFontSize = 15;
// A system button's title fades to this while pressed.
constexpr CGFloat kSystemHighlightAlpha = 0.2;

// The image drawn over with a colour where it has paint, cached with the
// image it came from.
Ref<UIImage> Washed(const Ref<UIImage>& image, const void* key, const Ref<UIColor>& wash) {
  if (!image) return nullptr;
  if (auto cached = as<UIImage>(image->associatedObject(key))) return cached;
  const CGSize s = image->size();
  if (s.width <= 0 || s.height <= 0) return image;
  UIGraphicsBeginImageContextWithOptions(s, false, image->scale());
  CGContextRef c = UIGraphicsGetCurrentContext();
  if (!c) return image;
  image->drawInRect(CGRectMake(0, 0, s.width, s.height));
  CGContextSetBlendMode(c, kCGBlendModeSourceAtop);
  wash->setFill();
  CGContextFillRect(c, CGRectMake(0, 0, s.width, s.height));
  auto out = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  if (!out) return image;
  // Keep the caps so a stretchable image still stretches.
  if (!(image->capInsets() == UIEdgeInsetsZero))
    out = out->resizableImageWithCapInsets_resizingMode(image->capInsets(), image->resizingMode());
  image->setAssociatedObject(key, out);
  return out;
}

char kDarkKey, kLightKey;

Ref<UIImage> Darkened(const Ref<UIImage>& image) {
  static const Ref<UIColor> wash = UIColor::colorWithWhite_alpha(0, 0.35);
  return Washed(image, &kDarkKey, wash);
}

Ref<UIImage> Lightened(const Ref<UIImage>& image) {
  static const Ref<UIColor> wash = UIColor::colorWithWhite_alpha(1, 0.4);
  return Washed(image, &kLightKey, wash);
}

}  // namespace

template <class T>
void UIButton::PerState<T>::set(UIControlState s, const Ref<T>& v) {
  for (auto it = values.begin(); it != values.end(); ++it)
    if (it->first == s) {
      if (v)
        it->second = v;
      else
        values.erase(it);
      return;
    }
  if (v) values.emplace_back(s, v);
}

template <class T>
Ref<T> UIButton::PerState<T>::get(UIControlState s) const {
  for (auto& p : values)
    if (p.first == s) return p.second;
  for (auto& p : values)
    if (p.first == UIControlStateNormal) return p.second;
  return nullptr;
}

template <class T>
bool UIButton::PerState<T>::has(UIControlState s) const {
  for (auto& p : values)
    if (p.first == s) return true;
  return false;
}

Ref<UIButton> UIButton::initWithFrame(CGRect frame) {
  if (!UIControl::initWithFrame(frame)) return nullptr;
  return self();
}

void UIButton::registerMethods(NSMethodTable& t) {
  t.add("currentTitle", &UIButton::currentTitle);
  t.add("currentImage", &UIButton::currentImage);
}

// ---------------------------------------------------------- per state

void UIButton::setTitle_forState(const Ref<NSString>& title, UIControlState state) {
  titles_.set(state, title ? std::static_pointer_cast<NSString>(title->copy()) : nullptr);
  refresh();
}
void UIButton::setTitleColor_forState(const Ref<UIColor>& color, UIControlState state) {
  titleColors_.set(state, color);
  refresh();
}
void UIButton::setTitleShadowColor_forState(const Ref<UIColor>& color, UIControlState state) {
  shadowColors_.set(state, color);
  refresh();
}
void UIButton::setImage_forState(const Ref<UIImage>& image, UIControlState state) {
  images_.set(state, image);
  refresh();
}
void UIButton::setBackgroundImage_forState(const Ref<UIImage>& image, UIControlState state) {
  backgrounds_.set(state, image);
  refresh();
}
void UIButton::setAttributedTitle_forState(const Ref<NSAttributedString>& title, UIControlState state) {
  attributedTitles_.set(state, title);
  refresh();
}

Ref<NSString> UIButton::titleForState(UIControlState state) const { return titles_.get(state); }
Ref<UIImage> UIButton::imageForState(UIControlState state) const { return images_.get(state); }
Ref<UIImage> UIButton::backgroundImageForState(UIControlState state) const { return backgrounds_.get(state); }
Ref<NSAttributedString> UIButton::attributedTitleForState(UIControlState state) const {
  return attributedTitles_.get(state);
}
Ref<UIColor> UIButton::titleShadowColorForState(UIControlState state) const { return shadowColors_.get(state); }

Ref<UIColor> UIButton::titleColorForState(UIControlState state) const {
  if (auto c = titleColors_.get(state)) {
    if (titleColors_.has(state) || type_ != UIButtonTypeSystem) return c;
  }
  if (type_ == UIButtonTypeSystem) {
    // The tint, dimmed while pressed and grey when off.
    if (state & UIControlStateDisabled) return UIColor::colorWithWhite_alpha(0.56, 0.5);
    Ref<UIColor> base = titleColors_.get(UIControlStateNormal);
    if (!base) base = tintColor();
    if (state & UIControlStateHighlighted) return base->colorWithAlphaComponent(kSystemHighlightAlpha);
    return base;
  }
  return UIColor::whiteColor();
}

// -------------------------------------------------------------- views

Ref<UILabel> UIButton::titleLabel() {
  if (!titleLabel_) {
    titleLabel_ = UILabel::new_();
    titleLabel_->setFont(UIFont::systemFontOfSize(kTitleFontSize));
    titleLabel_->setLineBreakMode(NSLineBreakByTruncatingMiddle);
    titleLabel_->setBackgroundColor(nullptr);
    titleLabel_->setHidden(true);
    addSubview(titleLabel_);
    refresh();
  }
  return titleLabel_;
}

Ref<UIImageView> UIButton::imageView() {
  if (!imageView_) {
    imageView_ = UIImageView::new_();
    imageView_->setHidden(true);
    imageView_->setContentMode(UIViewContentModeScaleToFill);
    if (titleLabel_)
      insertSubview_belowSubview(imageView_, titleLabel_);
    else
      addSubview(imageView_);
    refresh();
  }
  return imageView_;
}

void UIButton::stateDidChange() {
  UIControl::stateDidChange();
  refresh();
}

void UIButton::tintColorDidChange() { refresh(); }

Ref<UIImage> UIButton::shownImage(const PerState<UIImage>& images) const {
  const UIControlState s = state();
  Ref<UIImage> img = images.get(s);
  if (!img || images.has(s)) return img;
  if ((s & UIControlStateHighlighted) && adjustsHighlighted_) return Darkened(img);
  if ((s & UIControlStateDisabled) && adjustsDisabled_) return Lightened(img);
  return img;
}

void UIButton::refresh() {
  const UIControlState s = state();
  auto title = titles_.get(s);
  auto attributed = attributedTitles_.get(s);
  if (title || attributed || titleLabel_) {
    if (!titleLabel_) titleLabel();
    if (attributed) {
      titleLabel_->setAttributedText(attributed);
    } else {
      titleLabel_->setText(title);
      titleLabel_->setTextColor(titleColorForState(s));
    }
    Ref<UIColor> shadow = shadowColors_.get(s);
    titleLabel_->setShadowColor(shadow);
    if (shadow && reversesShadow_ && (s & UIControlStateHighlighted))
      titleLabel_->setShadowOffset(CGSizeMake(-titleLabel_->shadowOffset().width, -titleLabel_->shadowOffset().height));
    titleLabel_->setHidden(!(attributed || (title && title->length() > 0)));
  }
  auto image = shownImage(images_);
  if (image || imageView_) {
    if (!imageView_) imageView();
    imageView_->setImage(image);
    imageView_->setHidden(!image);
  }
  auto background = shownImage(backgrounds_);
  if (background || backgroundView_) {
    if (!backgroundView_) {
      backgroundView_ = UIImageView::new_();
      insertSubview_atIndex(backgroundView_, 0);
    }
    backgroundView_->setImage(background);
    backgroundView_->setHidden(!background);
  }
  setNeedsLayout();
}

// ------------------------------------------------------------- insets

void UIButton::setContentEdgeInsets(UIEdgeInsets i) {
  contentInsets_ = i;
  setNeedsLayout();
}
void UIButton::setTitleEdgeInsets(UIEdgeInsets i) {
  titleInsets_ = i;
  setNeedsLayout();
}
void UIButton::setImageEdgeInsets(UIEdgeInsets i) {
  imageInsets_ = i;
  setNeedsLayout();
}
void UIButton::setAdjustsImageWhenHighlighted(bool a) {
  adjustsHighlighted_ = a;
  refresh();
}
void UIButton::setAdjustsImageWhenDisabled(bool a) {
  adjustsDisabled_ = a;
  refresh();
}
void UIButton::setReversesTitleShadowWhenHighlighted(bool r) {
  reversesShadow_ = r;
  refresh();
}

// ------------------------------------------------------------- layout

CGSize UIButton::imageSize() const {
  auto img = imageForState(state());
  return img ? img->size() : CGSizeZero;
}

CGSize UIButton::fittedImageSize(CGRect area) const {
  CGSize s = imageSize();
  if (s.width <= 0 || s.height <= 0) return CGSizeZero;
  const double k = std::min({1.0, area.size.width > 0 ? area.size.width / s.width : 0.0,
                             area.size.height > 0 ? area.size.height / s.height : 0.0});
  return CGSizeMake(std::max(0.0, s.width * k), std::max(0.0, s.height * k));
}

CGSize UIButton::titleSize(CGFloat maxWidth) {
  if (!titleLabel_ || titleLabel_->isHidden()) return CGSizeZero;
  CGSize s = titleLabel_->sizeThatFits(CGSizeMake(maxWidth, 0));
  s.width = std::min(s.width, std::max(0.0, maxWidth));
  return s;
}

CGRect UIButton::backgroundRectForBounds(CGRect bounds) { return bounds; }

CGRect UIButton::contentRectForBounds(CGRect bounds) { return UIEdgeInsetsInsetRect(bounds, contentInsets_); }

namespace {
// One part of the image-and-title group in its area: horizontally at
// `offset` from where the whole group of width `group` starts.
CGRect PlacePart(CGRect area, CGSize part, double group, double offset, UIControlContentHorizontalAlignment h,
                 UIControlContentVerticalAlignment v) {
  CGRect r{CGPointZero, part};
  switch (h) {
    case UIControlContentHorizontalAlignmentLeft:
    case UIControlContentHorizontalAlignmentFill:
      r.origin.x = area.origin.x + offset;
      break;
    case UIControlContentHorizontalAlignmentRight:
      r.origin.x = CGRectGetMaxX(area) - group + offset;
      break;
    default:
      r.origin.x = area.origin.x + (area.size.width - group) / 2 + offset;
      break;
  }
  switch (v) {
    case UIControlContentVerticalAlignmentTop:
      r.origin.y = area.origin.y;
      break;
    case UIControlContentVerticalAlignmentBottom:
      r.origin.y = CGRectGetMaxY(area) - part.height;
      break;
    case UIControlContentVerticalAlignmentFill:
      r.origin.y = area.origin.y;
      r.size.height = area.size.height;
      break;
    default:
      r.origin.y = area.origin.y + (area.size.height - part.height) / 2;
      break;
  }
  return r;
}
}  // namespace

CGRect UIButton::imageRectForContentRect(CGRect contentRect) {
  const CGRect area = UIEdgeInsetsInsetRect(contentRect, imageInsets_);
  const CGSize image = fittedImageSize(area);
  if (image.width <= 0) return CGRect{CGPointMake(CGRectGetMidX(area), CGRectGetMidY(area)), CGSizeZero};
  const CGRect titleArea = UIEdgeInsetsInsetRect(contentRect, titleInsets_);
  const CGSize title = titleSize(std::max(0.0, titleArea.size.width - image.width));
  return PlacePart(area, image, image.width + title.width, 0, contentHorizontalAlignment(),
                   contentVerticalAlignment());
}

CGRect UIButton::titleRectForContentRect(CGRect contentRect) {
  const CGRect area = UIEdgeInsetsInsetRect(contentRect, titleInsets_);
  const CGSize image = fittedImageSize(UIEdgeInsetsInsetRect(contentRect, imageInsets_));
  CGSize title = titleSize(std::max(0.0, area.size.width - image.width));
  if (contentHorizontalAlignment() == UIControlContentHorizontalAlignmentFill)
    title.width = std::max(0.0, area.size.width - image.width);
  if (title.width <= 0) return CGRect{CGPointMake(CGRectGetMidX(area), CGRectGetMidY(area)), CGSizeZero};
  return PlacePart(area, title, image.width + title.width, image.width, contentHorizontalAlignment(),
                   contentVerticalAlignment());
}

void UIButton::layoutSubviews() {
  const CGRect b = bounds();
  if (backgroundView_) backgroundView_->setFrame(backgroundRectForBounds(b));
  const CGRect content = contentRectForBounds(b);
  if (imageView_) imageView_->setFrame(imageRectForContentRect(content));
  if (titleLabel_) titleLabel_->setFrame(titleRectForContentRect(content));
}

CGSize UIButton::sizeThatFits(CGSize) {
  const CGSize image = imageSize();
  const CGSize title = titleSize(1e7);
  CGSize s = CGSizeMake(image.width + title.width + contentInsets_.left + contentInsets_.right,
                        std::max(image.height, title.height) + contentInsets_.top + contentInsets_.bottom);
  if (auto bg = backgroundImageForState(state())) {
    s.width = std::max(s.width, bg->size().width);
    s.height = std::max(s.height, bg->size().height);
  }
  return s;
}

CGSize UIButton::intrinsicContentSize() { return sizeThatFits(CGSizeZero); }
