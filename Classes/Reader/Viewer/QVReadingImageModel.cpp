#include "Classes/Reader/Viewer/Header/QVReadingImageModel.h"

#include <cmath>

namespace {

bool Usable(double v) { return std::isfinite(v) && v > 0; }

}  // namespace

Ref<UIImage> QVReadingImageModel::imageOfInfo(const Ref<QVEHitTestObjectInfo>& info) {
  if (!info || !info->imageInfo()) return nullptr;
  const auto& image = info->imageInfo();
  return image->extImageData() ? image->extImageData() : image->srcImageData();
}

Ref<QVReadingImageModel> QVReadingImageModel::initWithDatasource_objInfo(
    const Weak<QVReadingImageDataSource>& datasource, const Ref<QVEHitTestObjectInfo>& info) {
  datasource_ = datasource;
  childIndex_ = 0;
  childCount_ = 1;
  if (!info) return self();
  setObjType(info->objType());
  Ref<QVEHitTestObjectInfo> first = info;
  if (isGallery()) {
    auto gallery = as<QVEGalleryWrapper>(info->otherPoint());
    childCount_ = gallery ? gallery->cellCount() : 0;
    first = gallery ? gallery->getImageInfoByCellIndex(0) : nullptr;
  } else if (isImageBlock()) {
    auto block = as<QVEImageBlockInfo>(info->otherPoint());
    auto callouts = block ? block->multiCalloutWrapper() : nullptr;
    childCount_ = callouts ? callouts->getCalloutCount() : 0;
    auto base = callouts ? callouts->getBaseImageInfo() : nullptr;
    setCurrentImage(imageOfInfo(base));
    if (base) {
      setBoundingBox(base->boundingBox());
      setClipBox(base->clipBox());
    }
    if (callouts) {
      auto title = callouts->getCalloutTitle(0);
      auto caption = callouts->getCalloutCaption(0);
      setMainTitle(title ? title->textContent() : nullptr);
      setSubTitle(caption ? caption->textContent() : nullptr);
    }
    return self();
  }
  if (!first) return self();
  setCurrentImage(imageOfInfo(first));
  if (first->imageInfo()) {
    setMainTitle(first->imageInfo()->mainTitle());
    setSubTitle(first->imageInfo()->subTitle());
  }
  setBoundingBox(first->boundingBox());
  setClipBox(first->clipBox());
  return self();
}

void QVReadingImageModel::setCellIndex(int64_t index) {
  if (index == childIndex_) return;
  childIndex_ = index;
  if (auto ds = datasource()) ds->readingImageModel_setCurrentCellIndex(self(), index);
}

bool QVReadingImageModel::indexInRange(int64_t index) const {
  if (!indexIsValid(index)) return false;
  return index >= std::max<int64_t>(childIndex_ - 1, 0) && index <= std::min(childCount_ - 1, childIndex_ + 1);
}

Ref<QVEHitTestObjectInfo> QVReadingImageModel::cellInfo(int64_t index) {
  auto ds = datasource();
  return ds ? ds->readingImageModel_getImageInfoByIndex(self(), index) : nullptr;
}

Ref<UIImage> QVReadingImageModel::getImageByIndex(int64_t index) {
  if (!indexIsValid(index)) return nullptr;
  if (index == 0 || !isGallery()) return currentImage();
  return imageOfInfo(cellInfo(index));
}

CGSize QVReadingImageModel::getImageSizeByIndex(int64_t index) {
  auto image = getImageByIndex(index);
  return image ? image->size() : CGSizeZero;
}

Ref<NSString> QVReadingImageModel::titleByAppendingCellIndex_forceToCell(const Ref<NSString>& text,
                                                                         bool force) const {
  auto prefix = NSString::stringWithFormat("(%d/%d) ", static_cast<int>(childIndex_ + 1),
                                           static_cast<int>(childCount_));
  if (text && text->length() > 0) return prefix->stringByAppendingString(text);
  return force ? prefix : text;
}

Ref<NSString> QVReadingImageModel::getMainTitleByIndex(int64_t index) {
  if (!indexIsValid(index)) return nullptr;
  if (isGallery()) {
    Ref<NSString> title = mainTitle();
    if (index != 0) {
      auto info = cellInfo(index);
      title = info && info->imageInfo() ? info->imageInfo()->mainTitle() : nullptr;
    }
    return titleByAppendingCellIndex_forceToCell(title, false);
  }
  if (isImageBlock() && index != 0) {
    auto page = getCalloutTitle(index);
    return page ? page->textContent() : nullptr;
  }
  return mainTitle();
}

Ref<NSString> QVReadingImageModel::getSubTitleByIndex(int64_t index) {
  if (!indexIsValid(index)) return nullptr;
  if (isGallery()) {
    Ref<NSString> title = mainTitle(), caption = subTitle();
    if (index != 0) {
      auto info = cellInfo(index);
      auto image = info ? info->imageInfo() : nullptr;
      title = image ? image->mainTitle() : nullptr;
      caption = image ? image->subTitle() : nullptr;
    }
    // The cell number goes before the title when there is one, else here.
    if (title && title->length() > 0) return caption;
    return titleByAppendingCellIndex_forceToCell(caption, true);
  }
  if (isImageBlock() && index != 0) {
    auto page = getCalloutCaption(index);
    return page ? page->textContent() : nullptr;
  }
  return subTitle();
}

CGRect QVReadingImageModel::getBoundingBoxByIndex(int64_t index) {
  if (!indexIsValid(index)) return CGRectZero;
  if (index == 0 || !isGallery()) return boundingBox();
  auto info = cellInfo(index);
  return info ? info->boundingBox() : CGRectZero;
}

CGRect QVReadingImageModel::getClipBoxByIndex(int64_t index) {
  if (!indexIsValid(index)) return CGRectZero;
  CGRect clip = clipBox();
  if (index != 0 && isGallery()) {
    auto info = cellInfo(index);
    clip = info ? info->clipBox() : CGRectZero;
  }
  // Book values: anything but a finite, positive size shows the whole image.
  if (!Usable(clip.size.width) || !Usable(clip.size.height) || !std::isfinite(clip.origin.x) ||
      !std::isfinite(clip.origin.y)) {
    const CGSize size = getImageSizeByIndex(index);
    return CGRectMake(0, 0, size.width, size.height);
  }
  return clip;
}

Ref<NSArray> QVReadingImageModel::getCurrentImageTitles() {
  auto ds = datasource();
  return ds ? ds->readingImageModel_getImageTitlesByIndex(self(), childIndex_) : nullptr;
}

Ref<QVETextContentData> QVReadingImageModel::hitTestTextByPoint(CGPoint point) {
  auto ds = datasource();
  return ds ? ds->readingImageModel_hitTestTextByPoint(self(), point) : nullptr;
}

Ref<QVETextContentData> QVReadingImageModel::hitTestTextByBeginPoint_endPoint(CGPoint begin, CGPoint end) {
  auto ds = datasource();
  return ds ? ds->readingImageModel_hitTestTextByBeginPoint_endPoint(self(), begin, end) : nullptr;
}

Ref<QVEHitTestObjectInfo> QVReadingImageModel::hitTestFootnoteWithPoint(CGPoint point) {
  if (!isGallery()) return nullptr;
  auto ds = datasource();
  return ds ? ds->readingImageModel_hitTestFootnoteWithPoint(self(), point) : nullptr;
}

Ref<QVELinkInfo> QVReadingImageModel::hitTestLinkWithPoint(CGPoint point) {
  if (!isGallery()) return QVELinkInfo::new_();
  auto ds = datasource();
  return ds ? ds->readingImageModel_hitTestLinkWithPoint(self(), point) : nullptr;
}

Ref<QVEImageIteratorWrapper> QVReadingImageModel::getBaseImageIteratorWrapper() {
  auto ds = datasource();
  return ds ? ds->getBaseImageIteratorWrapper(self()) : nullptr;
}

Ref<QVECalloutInfo> QVReadingImageModel::getCalloutBasicInfo(int64_t index) {
  auto ds = datasource();
  auto info = ds ? ds->readingImageModel_getCalloutBasicInfo(self(), index) : nullptr;
  if (!info) {
    info = QVECalloutInfo::new_();
    info->setImageScale(0);
  }
  return info;
}

Ref<QVEFlexPageWrapper> QVReadingImageModel::getCalloutTitle(int64_t index) {
  auto ds = datasource();
  return ds ? ds->readingImageModel_getCalloutTitle(self(), index) : nullptr;
}

Ref<QVEFlexPageWrapper> QVReadingImageModel::getCalloutCaption(int64_t index) {
  auto ds = datasource();
  return ds ? ds->readingImageModel_getCalloutCaption(self(), index) : nullptr;
}
