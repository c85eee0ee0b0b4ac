// A collection cell with hairline borders on chosen edges, drawn behind its
// content in its background view (one is made if the cell has none).
// Main thread.
#pragma once

#include "Platform/UIKit/Header/UICollectionView.h"
#include "Platform/UIKit/Header/UIImageView.h"

class QvBorderCollectionViewCell : public UICollectionViewCell {
  NS_CLASS(QvBorderCollectionViewCell, UICollectionViewCell)
 public:
  // Edge bits: 1 top, 2 left, 4 bottom, 8 right; 0 none.
  NSInteger cellBorder() const { return cellBorder_; }
  void setCellBorder(NSInteger edges);
  // The view showing the border: none until the first border, and none
  // again once the border goes back to 0.
  Ref<UIImageView> backgroundImageView() const { return backgroundImageView_; }
  void setBackgroundImageView(const Ref<UIImageView>& view) { backgroundImageView_ = view; }

 private:
  NSInteger cellBorder_ = 0;
  Ref<UIImageView> backgroundImageView_;
};
