#include "Classes/BaseModule/Categories/Header/UISlider_QVExtend.h"

#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"

namespace UISlider_QVExtend {

namespace {

Ref<UIImage> Track(const char* name) {
  Ref<UIImage> image = QVResourceObjects::imageForName(NSString::fromUTF8(name));
  if (!image) return nullptr;
  return image->stretchableImageWithLeftCapWidth_topCapHeight(
      static_cast<NSInteger>(QVLayoutBase::getValuebyIPhone_iPad(3, 4)),
      static_cast<NSInteger>(QVLayoutBase::getValuebyIPhone_iPad(2, 3)));
}

}  // namespace

void makeDefaultStyle(const Ref<UISlider>& slider, bool reversed) {
  if (!slider) return;
  slider->setThumbImage_forState(QVResourceObjects::imageForName("v3_slider_thumbimage"_ns), UIControlStateNormal);
  slider->setThumbImage_forState(QVResourceObjects::imageForName("button_jindu_empty"_ns), UIControlStateHighlighted);
  Ref<UIImage> filled = Track("v3_slider_minimum_track_image");
  Ref<UIImage> empty = Track("v3_slider_maximum_track_image");
  if (reversed) std::swap(filled, empty);
  slider->setMinimumTrackImage_forState(filled, UIControlStateNormal);
  slider->setMaximumTrackImage_forState(empty, UIControlStateNormal);
}

}  // namespace UISlider_QVExtend
