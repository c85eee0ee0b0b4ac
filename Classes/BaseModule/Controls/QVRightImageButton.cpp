#include "Classes/BaseModule/Controls/Header/QVRightImageButton.h"

#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UILabel.h"

void QVRightImageButton::layoutSubviews() {
  UIButton::layoutSubviews();
  auto image = imageView();
  auto title = titleLabel();
  CGRect i = image->frame(), t = title->frame();
  const CGFloat gap = t.origin.x - i.origin.x - i.size.width;
  const CGFloat imageX = i.origin.x;
  i.origin.x = imageX + t.size.width + gap;
  t.origin.x = imageX;
  image->setFrame(i);
  title->setFrame(t);
}
