// The small panel that tunes the custom reading style: line gap, paragraph
// spacing, first-line indent and the vertical and horizontal margins. It
// steps its own copy of the five values within fixed ranges and reports a
// burst of taps once, 0.1 s after the last accepted step; the delegate
// stores the value. Main thread.
#pragma once

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Platform/Foundation/Header/NSRunLoop.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UILabel.h"

class ReadingCustomStyleViewControllerDelegate : public virtual NSProtocol {
 public:
  virtual void didChangeLineGap(double lineGap) = 0;
  virtual void didChangeParaSpacing(double paraSpacing) = 0;
  virtual void didChangeFirstLineIndent(double indent) = 0;
  // Points: the vertical scale times the device's top and bottom margins.
  virtual void didChangeTopMargin_bottomMargin(double top, double bottom) = 0;
  virtual void didChangeLeftMargin_rightMargin(double left, double right) = 0;
};

class ReadingCustomStyleViewControllerDataSource : public virtual NSProtocol {
 public:
  virtual bool enableFirstLineIndent() = 0;
};

// The rows' label and button looks.
namespace UILabel_ReadingCustomStyleLabel {
void makeDefaultTitle(const Ref<UILabel>& label, const Ref<NSString>& text);
// "%.1f", never "-0.0".
void makeDefaultFloatValue(const Ref<UILabel>& label, double value);
void makeDefaultIntValue(const Ref<UILabel>& label, int32_t value);
// 14 on phones, 16 on the iPhone 6 Plus and iPad.
double rowFontSize();
}  // namespace UILabel_ReadingCustomStyleLabel

namespace UIButton_ReadingCustomStyleLabel {
void makeDefaultSmallerButton(const Ref<UIButton>& button);
void makeDefaultBiggerButton(const Ref<UIButton>& button);
}  // namespace UIButton_ReadingCustomStyleLabel

class ReadingCustomStyleViewController : public QVViewController {
  NS_CLASS(ReadingCustomStyleViewController, QVViewController)
 public:
  enum Row : int32_t { kLineGap = 0, kParaSpacing = 1, kFirstLineIndent = 2, kVMargin = 3, kHMargin = 4 };
  struct Range {
    double min, max;
  };
  static void registerMethods(NSMethodTable& t);
  ~ReadingCustomStyleViewController() override;
  void viewDidLoad() override;

  void initParams();
  void createView_viewFrame(int32_t row, CGRect frame);
  void didTouchDown(const id& sender);
  void didTouchUp(const id& sender);
  void onValueChanged();
  void lineGapChanged(bool plus);
  void paraSpacingChanged(bool plus);
  void firstLineIndentChanged(bool plus);
  void vMarginChanged(bool plus);
  void hMarginChanged(bool plus);
  void addTimer(const Ref<NSNumber>& row);
  void didChangeValue(const Ref<NSTimer>& timer);

  // The row's range on this device.
  static Range rangeOfRow(int32_t row);
  // The device's base margins (top, left, bottom, right) in points.
  static UIEdgeInsets baseMargins();
  // The panel's size on this device: its width and 5 rows plus 31.
  static CGSize panelSize();

  Ref<ReadingCustomStyleViewControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const Weak<ReadingCustomStyleViewControllerDelegate>& d) { delegate_ = d; }
  Ref<ReadingCustomStyleViewControllerDataSource> datasource() const { return datasource_.lock(); }
  void setDatasource(const Weak<ReadingCustomStyleViewControllerDataSource>& d) { datasource_ = d; }

  // Row controls: title, value, minus, plus, by row.
  Ref<UILabel> titleLabel(int32_t row) const { return inRow(row) ? title_[row] : nullptr; }
  Ref<UILabel> valueLabel(int32_t row) const { return inRow(row) ? value_[row] : nullptr; }
  Ref<UIButton> smallerButton(int32_t row) const { return inRow(row) ? smaller_[row] : nullptr; }
  Ref<UIButton> biggerButton(int32_t row) const { return inRow(row) ? bigger_[row] : nullptr; }
  const Ref<UILabel>& labelLineGap() const { return title_[0]; }
  const Ref<UILabel>& labelLineGapValue() const { return value_[0]; }
  const Ref<UIButton>& btnLineGapSmaller() const { return smaller_[0]; }
  const Ref<UIButton>& btnLineGapBigger() const { return bigger_[0]; }
  const Ref<UILabel>& labelParaSpacing() const { return title_[1]; }
  const Ref<UILabel>& labelParaSpacingValue() const { return value_[1]; }
  const Ref<UIButton>& btnParaSpacingSmaller() const { return smaller_[1]; }
  const Ref<UIButton>& btnParaSpacingBigger() const { return bigger_[1]; }
  const Ref<UILabel>& labelFirstLineIndent() const { return title_[2]; }
  const Ref<UILabel>& labelFirstLineIndentValue() const { return value_[2]; }
  const Ref<UIButton>& btnFirstLineIndentSmaller() const { return smaller_[2]; }
  const Ref<UIButton>& btnFirstLineIndentBigger() const { return bigger_[2]; }
  const Ref<UILabel>& labelFirstLineIndentNotSupported() const { return indentNotSupported_; }
  const Ref<UILabel>& labelVMargin() const { return title_[3]; }
  const Ref<UILabel>& labelVMarginValue() const { return value_[3]; }
  const Ref<UIButton>& btnVMarginSmaller() const { return smaller_[3]; }
  const Ref<UIButton>& btnVMarginBigger() const { return bigger_[3]; }
  const Ref<UILabel>& labelHMargin() const { return title_[4]; }
  const Ref<UILabel>& labelHMarginValue() const { return value_[4]; }
  const Ref<UIButton>& btnHMarginSmaller() const { return smaller_[4]; }
  const Ref<UIButton>& btnHMarginBigger() const { return bigger_[4]; }
  const Ref<NSTimer>& timer() const { return timer_; }

  bool isPlus() const { return isPlus_; }
  int32_t touchViewType() const { return touchViewType_; }
  double lineGap() const { return lineGap_; }
  double paraSpacing() const { return paraSpacing_; }
  int32_t firstLineIndent() const { return firstLineIndent_; }
  double vScale() const { return vScale_; }
  double hScale() const { return hScale_; }

 private:
  static bool inRow(int32_t row) { return row >= 0 && row < 5; }
  void stepDecimal(int32_t row, double& value, bool plus);
  void updateButtons(int32_t row);
  void report(int32_t row);
  double valueOfRow(int32_t row) const;

  Weak<ReadingCustomStyleViewControllerDelegate> delegate_;
  Weak<ReadingCustomStyleViewControllerDataSource> datasource_;
  Ref<UILabel> title_[5], value_[5];
  Ref<UIButton> smaller_[5], bigger_[5];
  Ref<UILabel> indentNotSupported_;
  Ref<NSTimer> timer_;
  int32_t pendingRow_ = -1;
  bool isPlus_ = false;
  int32_t touchViewType_ = 0;
  double lineGap_ = 0, paraSpacing_ = 0;
  int32_t firstLineIndent_ = 0;
  double vScale_ = 1, hScale_ = 1;
};
