// Small conversions the page-object wrappers share: engine boxes to points,
// shown parts to clip boxes, resource bytes to images, text pieces to strings.
#pragma once

#include <cmath>

#include "Classes/EngineBridge/Header/DocUtil.h"
#include "Engine/Epub/Base/Header/QVEResourceOpener.h"
#include "Engine/Kernel/Lang/Header/TextPieceList.h"
#include "Engine/Kernel/Text/Header/QvBox.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/Graphics/Header/UIImage.h"

namespace page_object_util {

inline double screenScale() {
  const double s = UIGraphicsGetMainScreenScale();
  return s > 0 ? s : 1;
}

// Points, not rounded.
inline CGRect pointRect(const QV_BOX& b) {
  const double s = screenScale();
  return CGRectMake(b.x0 / s, b.y0 / s, std::fabs(b.x1 - b.x0) / s, std::fabs(b.y1 - b.y0) / s);
}

inline CGRect clipRect(const double part[4]) {
  return CGRectMake(part[0], part[1], std::fabs(part[2] - part[0]), std::fabs(part[3] - part[1]));
}

inline Ref<UIImage> imageOf(const QVEResourceData* data) {
  if (!data || !data->data || data->length <= 0) return nullptr;
  return UIImage::imageWithData(
      NSData::dataWithBytes_length(data->data, static_cast<NSUInteger>(data->length)));
}

inline Ref<NSString> textOf(TextPieceList* list) {
  return list ? DocUtil::convertWideCharArrayToNSString(list->GetText()) : nullptr;
}

}  // namespace page_object_util
