// A view that tiles an image over itself, tiles upright from the top-left
// corner; without an image only its background shows. Main thread.
#pragma once

#include "Platform/UIKit/Header/UIView.h"

class QVPatternImageView : public UIView {
  NS_CLASS(QVPatternImageView, UIView)
 public:
  Ref<QVPatternImageView> initWithFrame_andImage(CGRect frame, const Ref<UIImage>& image);
  const Ref<UIImage>& patternImage() const { return patternImage_; }
  void setPatternImage(const Ref<UIImage>& image) {
    patternImage_ = image;
    setNeedsDisplay();
  }
  void drawRect(CGRect rect) override;

 private:
  Ref<UIImage> patternImage_;
};
