#include "Classes/Reader/ImageBrowser/Header/QVImageView.h"

#include "Classes/BaseModule/Categories/Header/UIImage_QVExtend.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"

const char* const kQVImageViewDidSetImageNotification = "QVImageViewDidSetImageNotification";

Ref<QVImageView> QVImageView::initWithFrame(CGRect frame) {
  UIImageView::initWithFrame(frame);
  return std::static_pointer_cast<QVImageView>(self());
}

void QVImageView::setImage(const Ref<UIImage>& image) {
  UIImageView::setImage(image && blurRaius_ > 0 ? UIImage_QVExtend::getBluredImage(image, blurRaius_) : image);
  NSNotificationCenter::defaultCenter()->postNotificationName_object(nsstr(kQVImageViewDidSetImageNotification),
                                                                     self());
}
