// The strip over a gallery's title area on the page: the current cell's
// rendered titles and one dot per cell. Main thread.
#pragma once

#include <cstdint>

#include "Classes/BaseModule/Views/Header/QVPageControl.h"
#include "Classes/EngineBridge/Header/QVProperty.h"
#include "Platform/UIKit/Header/UIView.h"

class QVGalleryTitleView : public UIView {
  NS_CLASS(QVGalleryTitleView, UIView)
 public:
  Ref<QVGalleryTitleView> initWithFrame(CGRect frame);
  // Makes the dots; once, after the cell count and the theme are set.
  void initialize();
  bool isNightTheme() const { return isNightTheme_; }
  void setIsNightTheme(bool night);
  // Shows a cell's title views and marks its dot.
  void setTitles_forIndex(const Ref<NSArray>& titles, int64_t index);

  QV_PROPERTY(Ref<NSArray>, titles, setTitles)
  QV_PROPERTY(Ref<QVPageControl>, pageControl, setPageControl)
  QV_PROPERTY(int64_t, cellCount, setCellCount, 0)

 private:
  void applyDotColours();
  bool isNightTheme_ = false;
};
