// The reading screen's bottom menu: previous chapter, progress slider and
// next chapter above a row of tool buttons. It reports taps and slider
// movements to its delegate and asks its data source which buttons apply.
// Main thread.
#pragma once

#include "Platform/Foundation/Header/NSDate.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UISlider.h"

class ReadingBottomBar;

// Page layouts of a fixed-layout book.
enum : NSInteger { kReadingLayoutFitPage = 0, kReadingLayoutFitWidth = 1, kReadingLayoutTwoPages = 2 };

class ReadingBottomBarDataSource : public virtual NSProtocol {
 public:
  virtual bool optionEnabled() = 0;
  virtual bool pdfLayoutEnabled() = 0;
  virtual NSInteger layoutMode() = 0;
  virtual bool pdfTrimEnabled() = 0;
  virtual bool pdfTrimSelected() = 0;
  virtual bool ttsEnabled() = 0;
  virtual bool isVerticalWritingMode() = 0;
};

// Percentages are in reading order, 0 to 1.
class ReadingBottomBarDelegate : public virtual NSProtocol {
 public:
  virtual void readingBottomBar_didCatalogClicked(const Ref<ReadingBottomBar>&, const Ref<UIButton>&) {}
  virtual void readingBottomBar_didOptionClicked(const Ref<ReadingBottomBar>&, const Ref<UIButton>&) {}
  virtual void readingBottomBar_didTrimClicked(const Ref<ReadingBottomBar>&, const Ref<UIButton>&) {}
  virtual void readingBottomBar_didLightClicked(const Ref<ReadingBottomBar>&, const Ref<UIButton>&) {}
  virtual void readingBottomBar_didTTSClicked(const Ref<ReadingBottomBar>&, const Ref<UIButton>&) {}
  virtual void readingBottomBar_didMoreClicked(const Ref<ReadingBottomBar>&, const Ref<UIButton>&) {}
  virtual void readingBottomBar_didViewModelClicked(const Ref<ReadingBottomBar>&, const Ref<UIButton>&) {}
  virtual void readingBottomBar_didBeginSlidePercent(const Ref<ReadingBottomBar>&, double) {}
  virtual void readingBottomBar_didSelectPercent(const Ref<ReadingBottomBar>&, double) {}
  virtual void readingBottomBar_didSlideToPercent(const Ref<ReadingBottomBar>&, double) {}
  virtual void readingBottomBar_didPrevChapterClicked(const Ref<ReadingBottomBar>&, const Ref<UIButton>&) {}
  virtual void readingBottomBar_didNextChapterClicked(const Ref<ReadingBottomBar>&, const Ref<UIButton>&) {}
};

class ReadingBottomBar : public UIView {
  NS_CLASS(ReadingBottomBar, UIView)
 public:
  ~ReadingBottomBar() override;
  Ref<ReadingBottomBar> initWithFrame_datasource_delegate(CGRect frame,
                                                          const Weak<ReadingBottomBarDataSource>& datasource,
                                                          const Weak<ReadingBottomBarDelegate>& delegate);
  // The bar's height as the reader sizes it: 105 / 124 / 135.
  static CGFloat barHeight();

  void layoutBtns();
  void updateBtnTTSStatus();
  void updateLayoutButtonsStatus(NSInteger mode);
  bool isParsing() const { return isParsing_; }
  void setIsParsing(bool parsing);
  // Reading order; vertical writing fills from the right.
  void setPercent(double percent);
  void onBookSettingChanged(const Ref<NSNotification>& notification);

  // Button and slider actions.
  void catalogClicked(const id& sender);
  void optionClicked(const id& sender);
  void layoutClicked(const id& sender);
  void lightClicked(const id& sender);
  void trimClicked(const id& sender);
  void ttsClicked(const id& sender);
  void moreClicked(const id& sender);
  void jumpPreviousChapterClick(const id& sender);
  void jumpNextChapterClick(const id& sender);
  void sliderTouchDown(const id& sender);
  void sliderAction(const id& sender);
  void sliderTouchUp(const id& sender);
  // A slider value and the moment it was read.
  void changeGuideValue(double value, double time);

  Weak<ReadingBottomBarDataSource> datasource() const { return datasource_; }
  Weak<ReadingBottomBarDelegate> delegate() const { return delegate_; }
  const Ref<UISlider>& slideProgress() const { return slideProgress_; }
  const Ref<UIView>& allBtnsView() const { return allBtnsView_; }
  const Ref<UIButton>& btnLayout() const { return btnLayout_; }
  const Ref<UIButton>& btnTTS() const { return btnTTS_; }
  const Ref<UIButton>& btnPrevChapter() const { return btnPrev_; }
  const Ref<UIButton>& btnNextChapter() const { return btnNext_; }
  bool isDragging() const { return isDragging_; }
  double currentSlideValue() const { return currentSlideValue_; }
  double currentSlideTime() const { return currentSlideTime_; }

  static void registerMethods(NSMethodTable& t);

 private:
  double readingOrder(double v) const { return vertical_ ? 1 - v : v; }
  Ref<UIButton> addToolButton(const char* image, SEL action, UIViewAutoresizing mask, bool inRow);

  Weak<ReadingBottomBarDataSource> datasource_;
  Weak<ReadingBottomBarDelegate> delegate_;
  Ref<UISlider> slideProgress_;
  Ref<UIView> allBtnsView_;
  Ref<UIButton> btnLayout_;
  Ref<UIButton> btnTTS_;
  Ref<UIButton> btnPrev_, btnNext_;
  bool isDragging_ = false;
  double currentSlideValue_ = 0;
  // Seconds on the run loop's clock.
  double currentSlideTime_ = 0;
  bool isParsing_ = false;
  bool vertical_ = false;
};
