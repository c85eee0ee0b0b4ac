#include "Classes/BaseModule/Controls/Header/QVPatternImageView.h"

#include "Platform/Graphics/Header/UIGraphics.h"

Ref<QVPatternImageView> QVPatternImageView::initWithFrame_andImage(CGRect frame, const Ref<UIImage>& image) {
  if (!UIView::initWithFrame(frame)) return nullptr;
  patternImage_ = image;
  setBackgroundColor(UIColor::clearColor());
  return self();
}

void QVPatternImageView::drawRect(CGRect) {
  if (!patternImage_ || !patternImage_->CGImage()) return;
  CGContextRef c = UIGraphicsGetCurrentContext();
  if (!c) return;
  const CGSize tile = patternImage_->size();
  if (!(tile.width > 0 && tile.height > 0)) return;
  // The tiles are drawn as in a y-up space; flipping keeps them upright.
  CGContextTranslateCTM(c, 0, tile.height);
  CGContextScaleCTM(c, 1, -1);
  CGContextDrawTiledImage(c, CGRectMake(0, 0, tile.width, tile.height), patternImage_->CGImage());
}
