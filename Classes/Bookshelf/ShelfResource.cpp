#include "Classes/Bookshelf/Header/ShelfResource.h"

#include <cmath>

#include "Platform/Graphics/Header/UIGraphics.h"

namespace {

Ref<UIColor> Rgb(CGFloat r, CGFloat g, CGFloat b) {
  return UIColor::colorWithRed_green_blue_alpha(r / 255.0, g / 255.0, b / 255.0, 1);
}

// The 12-point square 4 in and 2 down under a soft shadow; the margins of
// the 20-point canvas carry the shadow when stretched around a cover.
Ref<UIImage> DrawSquareWithShadow(const Ref<UIColor>& fill, const Ref<UIColor>& outline) {
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(20, 20), false, 0);
  CGContextRef c = UIGraphicsGetCurrentContext();
  if (!c) return nullptr;
  const CGRect square = CGRectMake(4, 2, 12, 12);
  CGContextSaveGState(c);
  CGContextSetShadowWithColor(c, CGSizeMake(0, 2), 4, UIColor::colorWithWhite_alpha(0, 0.2)->CGColor());
  CGContextSetFillColorWithColor(c, fill->CGColor());
  CGContextFillRect(c, square);
  CGContextRestoreGState(c);
  if (outline) {
    CGContextSetStrokeColorWithColor(c, outline->CGColor());
    CGContextSetLineWidth(c, 1.0 / UIGraphicsGetMainScreenScale());
    CGContextStrokeRect(c, square);
  }
  auto image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image ? image->stretchableImageWithLeftCapWidth_topCapHeight(10, 10) : nullptr;
}

}  // namespace

Ref<ShelfResource> ShelfResource::shareInstance() {
  static Ref<ShelfResource> instance = ShelfResource::new_();
  return instance;
}

Ref<UIImage> ShelfResource::get(Slot& slot, const std::function<Ref<UIImage>()>& draw) {
  std::call_once(slot.once, [&] { slot.image = draw(); });
  return slot.image;
}

Ref<UIImage> ShelfResource::circleImageWithFillColor_strokeColor_diameter_andLineWidth(
    const Ref<UIColor>& fill, const Ref<UIColor>& stroke, double d, double lw) {
  const double side = d + lw;
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(side, side), false, 0);
  CGContextRef c = UIGraphicsGetCurrentContext();
  if (!c) return nullptr;
  const CGRect oval = CGRectMake(lw / 2, lw / 2, d, d);
  if (fill) {
    CGContextSetFillColorWithColor(c, fill->CGColor());
    CGContextFillEllipseInRect(c, oval);
  }
  if (stroke) {
    CGContextSetStrokeColorWithColor(c, stroke->CGColor());
    CGContextSetLineWidth(c, lw);
    CGContextStrokeEllipseInRect(c, oval);
  }
  auto image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  const auto cap = static_cast<NSInteger>(side / 2);
  return image ? image->stretchableImageWithLeftCapWidth_topCapHeight(cap, cap) : nullptr;
}

Ref<UIImage> ShelfResource::coverShadowImage() {
  return get(coverShadow_, [] { return DrawSquareWithShadow(UIColor::whiteColor(), nullptr); });
}

Ref<UIImage> ShelfResource::groupBackgroundImage() {
  return get(groupBackground_, [] { return DrawSquareWithShadow(Rgb(238, 236, 233), Rgb(178, 178, 178)); });
}

#define SHELF_DISC(member, slot, d, r, g, b)                                                          \
  Ref<UIImage> ShelfResource::member() {                                                             \
    return get(slot, [] {                                                                            \
      return circleImageWithFillColor_strokeColor_diameter_andLineWidth(Rgb(r, g, b),               \
                                                                        UIColor::whiteColor(), d, 1); \
    });                                                                                              \
  }
SHELF_DISC(reaBageImage, red_, 15, 231, 62, 54)
SHELF_DISC(reaSmallBageImage, redSmall_, 7, 231, 62, 54)
SHELF_DISC(lightGreenBageImage, lightGreen_, 15, 130, 193, 97)
SHELF_DISC(darkGreenBageImage, darkGreen_, 15, 67, 141, 36)
SHELF_DISC(lightBlueBageImage, lightBlue_, 15, 103, 164, 203)
SHELF_DISC(darkBlueBageImage, darkBlue_, 15, 75, 133, 170)
#undef SHELF_DISC
