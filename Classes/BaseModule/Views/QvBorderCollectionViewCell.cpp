#include "Classes/BaseModule/Views/Header/QvBorderCollectionViewCell.h"

#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"

void QvBorderCollectionViewCell::setCellBorder(NSInteger edges) {
  if (edges == cellBorder_) return;
  cellBorder_ = edges;
  if (edges == 0) {
    if (backgroundImageView_) backgroundImageView_->removeFromSuperview();
    backgroundImageView_ = nullptr;
    return;
  }
  // A border with nowhere to show would be lost without a word.
  if (!backgroundView()) setBackgroundView(UIView::new_()->initWithFrame(bounds()));
  Ref<UIView> host = backgroundView();
  if (!backgroundImageView_) {
    backgroundImageView_ = UIImageView::new_()->initWithFrame(host->bounds());
    backgroundImageView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  }
  // A background view swapped in since keeps the border too.
  if (backgroundImageView_->superview() != host) {
    backgroundImageView_->setFrame(host->bounds());
    host->addSubview(backgroundImageView_);
  }
  auto grey = UIColor::colorWithRed_green_blue_alpha(204 / 255.0, 204 / 255.0, 204 / 255.0, 1);
  backgroundImageView_->setImage(QVResourceObjects::shareObject()->borderImageForColor_type(grey, edges));
}
