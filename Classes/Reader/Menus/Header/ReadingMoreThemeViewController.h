// The page of further reading themes in the options panel: three rows of
// six swatches; a tap asks the reading screen to switch, and the marks
// always mirror the user's theme.
#pragma once

#include "Classes/BaseModule/Controls/Header/QVSegmentedControl.h"
#include "Classes/BaseModule/Header/QVViewController.h"

class ReadingMoreThemeViewController;

class ReadingMoreThemeViewControllerDelegate : public virtual NSProtocol {
 public:
  virtual void readingMoreThemeViewController_didChangeReadingTheme_fromTheme(
      const Ref<ReadingMoreThemeViewController>& page, int32_t theme, int32_t fromTheme) = 0;
};

class ReadingMoreThemeViewController : public QVViewController, public QVSegmentedControlDelegate {
  NS_CLASS(ReadingMoreThemeViewController, QVViewController)
 public:
  // The theme at a row (1 to 3) and position (0 to 5); -1 elsewhere.
  static int32_t themeAt(int64_t row, int64_t position);
  void viewDidLoad() override;
  double getMaxLabelWidth();
  void setSelectedTheme();
  void qvSegmentedControl_didSelectedIndex_fromIndex(const Ref<QVSegmentedControl>& control, int64_t index,
                                                     int64_t fromIndex) override;
  void onBackButtonClick();
  Ref<ReadingMoreThemeViewControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const Weak<ReadingMoreThemeViewControllerDelegate>& d) { delegate_ = d; }
  const Ref<QVSegmentedControl>& segThemes1() const { return seg_[0]; }
  const Ref<QVSegmentedControl>& segThemes2() const { return seg_[1]; }
  const Ref<QVSegmentedControl>& segThemes3() const { return seg_[2]; }

 private:
  Weak<ReadingMoreThemeViewControllerDelegate> delegate_;
  Ref<QVSegmentedControl> seg_[3];
};
