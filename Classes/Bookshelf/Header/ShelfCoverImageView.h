// The image view of a shelf cover: shows an image and loads a cover URL
// through the image download cache, with a placeholder until it arrives
// (kept in memory only). Posts "QVImageViewDidSetImageNotification" after
// each change of its image. The shelf's own stand-in until the app's
// general image view replaces it. Main thread.
#pragma once

#include "Platform/UIKit/Header/UIImageView.h"

inline constexpr NSConstantString QVImageViewDidSetImageNotification{"QVImageViewDidSetImageNotification"};

class ShelfCoverImageView : public UIImageView {
  NS_CLASS(ShelfCoverImageView, UIImageView)
 public:
  Ref<ShelfCoverImageView> initWithFrame(CGRect frame);
  // Hides the platform setter: callers hold the cover view by its own type.
  void setImage(const Ref<UIImage>& image);
  void setImageWithURL_placeholderImage(const Ref<NSURL>& url, const Ref<UIImage>& placeholder);
  ~ShelfCoverImageView() override;
};
