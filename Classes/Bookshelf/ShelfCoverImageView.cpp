#include "Classes/Bookshelf/Header/ShelfCoverImageView.h"

#include "Platform/Net/Header/ImageDownloadCache.h"

Ref<ShelfCoverImageView> ShelfCoverImageView::initWithFrame(CGRect frame) {
  return UIImageView::initWithFrame(frame) ? self() : nullptr;
}

ShelfCoverImageView::~ShelfCoverImageView() { ImageDownloadCache::sharedCache()->cancelForOwner(this); }

void ShelfCoverImageView::setImage(const Ref<UIImage>& image) {
  UIImageView::setImage(image);
  NSNotificationCenter::defaultCenter()->postNotificationName_object(QVImageViewDidSetImageNotification, self());
}

void ShelfCoverImageView::setImageWithURL_placeholderImage(const Ref<NSURL>& url, const Ref<UIImage>& placeholder) {
  setImage(placeholder);
  if (!url) return;
  auto weak = Weak<ShelfCoverImageView>(self());
  ImageDownloadCache::sharedCache()->loadImageWithURL_forOwner_completion(
      url, this, [weak](const id& image, const Ref<NSError>&, bool) {
        auto me = weak.lock();
        // Bytes when the cache has no decoder yet (nothing else set one).
        Ref<UIImage> picture = as<UIImage>(image);
        if (auto bytes = picture ? nullptr : as<NSData>(image)) picture = UIImage::imageWithData(bytes);
        if (me && picture) me->setImage(picture);
      });
}
