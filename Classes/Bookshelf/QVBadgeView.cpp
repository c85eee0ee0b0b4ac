#include "Classes/Bookshelf/Header/QVBadgeView.h"

#include <cmath>

#include "Classes/BaseModule/Categories/Header/UIFont_QvExtend.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/Bookshelf/Header/ShelfResource.h"
#include "Platform/Graphics/Header/NSAttributedString.h"

Ref<QVBadgeView> QVBadgeView::initWithFrame(CGRect frame) {
  if (!UIView::initWithFrame(frame)) return nullptr;
  setUserInteractionEnabled(false);
  const UIViewAutoresizing fill = UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight;

  container_ = UIView::alloc()->initWithFrame(bounds());
  container_->setBackgroundColor(UIColor::clearColor());
  container_->setAutoresizingMask(fill);
  addSubview(container_);

  auto disc = ShelfResource::shareInstance()->reaBageImage();
  const CGPoint centre = center();
  if (disc) setBounds(CGRectMake(0, 0, disc->size().width, disc->size().height));
  setCenter(centre);
  imgBackground_ = UIImageView::alloc()->initWithFrame(bounds());
  imgBackground_->setImage(disc);
  imgBackground_->setAutoresizingMask(fill);
  imgBackground_->setContentMode(UIViewContentModeScaleToFill);
  container_->addSubview(imgBackground_);

  labelText_ = UILabel::alloc()->initWithFrame(bounds());
  labelText_->setAutoresizingMask(fill);
  labelText_->setBackgroundColor(UIColor::clearColor());
  labelText_->setTextAlignment(NSTextAlignmentCenter);
  labelText_->setTextColor(UIColor::whiteColor());
  labelText_->setFont(QVResourceObjects::createFontNamedFuturaWithSize(QVLayoutBase::getValuebyIPhone_iPad(10, 12)));
  container_->addSubview(labelText_);

  setBadgeValue(nullptr);
  return self();
}

Ref<NSString> QVBadgeView::badgeValue() const { return labelText_ ? labelText_->text() : nullptr; }

void QVBadgeView::setBadgeValue(const Ref<NSString>& value) {
  if (!labelText_) return;
  labelText_->setText(value);
  if (!value || value->length() == 0) {
    container_->setHidden(true);
    return;
  }
  container_->setHidden(false);
  const CGRect old = frame();
  const CGSize text = NSString_NSStringDrawing::sizeWithAttributes(value, UIFont_QvExtend::stringAttributesForFont(labelText_->font()));
  const CGFloat width = std::max<CGFloat>(std::round(text.width + 8), old.size.height);
  setFrame(CGRectMake(old.origin.x + old.size.width - width, old.origin.y, width, old.size.height));
}

Ref<UIFont> QVBadgeView::labelFont() const { return labelText_ ? labelText_->font() : nullptr; }

void QVBadgeView::setLabelFont(const Ref<UIFont>& font) {
  if (labelText_) labelText_->setFont(font);
}
