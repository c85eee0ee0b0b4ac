// The shelf's small drawn images: a cover's drop shadow, a group tile's
// frame and round badges. Each is drawn once at the screen's scale on its
// first request, stretchable by its caps, and kept for the process.
#pragma once

#include <mutex>

#include "Platform/Foundation/Header/Foundation.h"
#include "Platform/Graphics/Header/UIColor.h"
#include "Platform/Graphics/Header/UIImage.h"

class ShelfResource : public NSObject {
  NS_CLASS(ShelfResource, NSObject)
 public:
  static Ref<ShelfResource> shareInstance();

  Ref<UIImage> coverShadowImage();
  Ref<UIImage> groupBackgroundImage();
  Ref<UIImage> reaBageImage();
  Ref<UIImage> reaSmallBageImage();
  Ref<UIImage> lightGreenBageImage();
  Ref<UIImage> darkGreenBageImage();
  Ref<UIImage> lightBlueBageImage();
  Ref<UIImage> darkBlueBageImage();

  // A disc of diameter d outlined at width lw on a (d + lw) square canvas,
  // caps half the canvas.
  static Ref<UIImage> circleImageWithFillColor_strokeColor_diameter_andLineWidth(
      const Ref<UIColor>& fill, const Ref<UIColor>& stroke, double d, double lw);

 private:
  struct Slot {
    std::once_flag once;
    Ref<UIImage> image;
  };
  Ref<UIImage> get(Slot& slot, const std::function<Ref<UIImage>()>& draw);

  Slot coverShadow_, groupBackground_, red_, redSmall_, lightGreen_, darkGreen_, lightBlue_, darkBlue_;
};
