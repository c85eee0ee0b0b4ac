// An image view that can blur what it shows and announces every new image
// ("QVImageViewDidSetImageNotification", object: the view). Main thread.
#pragma once

#include "Platform/UIKit/Header/UIImageView.h"

extern const char* const kQVImageViewDidSetImageNotification;  // "QVImageViewDidSetImageNotification"

class QVImageView : public UIImageView {
  NS_CLASS(QVImageView, UIImageView)
 public:
  Ref<QVImageView> initWithFrame(CGRect frame);
  // Hides the base call: reach it through a QVImageView reference.
  void setImage(const Ref<UIImage>& image);
  // 0: no blur.
  double blurRaius() const { return blurRaius_; }
  void setBlurRaius(double r) { blurRaius_ = r; }

 private:
  double blurRaius_ = 0;
};
