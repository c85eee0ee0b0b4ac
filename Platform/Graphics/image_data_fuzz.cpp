// Image file bytes from outside (book covers, downloads) through the image
// loader, and what loads drawn, scaled and encoded as the shelf would.
#include <cstddef>
#include <cstdint>

#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/Graphics/Header/UIImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Ref<UIImage> image = UIImage::imageWithData(NSData::dataWithBytes_length(data, size));
  if (!image) return 0;
  const CGSize s = image->size();
  if (!(s.width > 0) || !(s.height > 0)) __builtin_trap();
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(48, 64), false, 2);
  image->drawInRect(CGRectMake(0, 0, 48, 64));
  image->resizableImageWithCapInsets(UIEdgeInsetsMake(3, 3, 3, 3))->drawInRect(CGRectMake(4, 4, 30, 50));
  Ref<UIImage> thumb = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  if (!thumb) __builtin_trap();
  UIImagePNGRepresentation(thumb);
  return 0;
}
