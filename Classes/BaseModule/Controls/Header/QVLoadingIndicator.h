// A spinner with a caption on a rounded backdrop that centres itself in any
// view; reused by moving it between views. Made from its interface file
// "QVLoadingIndicator"; a placeholder another file makes is replaced by it.
// Main thread.
#pragma once

#include "Platform/UIKit/Header/UIActivityIndicatorView.h"
#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/UIKit/Header/UINib.h"
#include "Platform/UIKit/Header/UIView.h"

class QVLoadingIndicator : public UIView {
  NS_CLASS(QVLoadingIndicator, UIView)
 public:
  static constexpr const char* kInterfaceFile = "QVLoadingIndicator";
  // Registers the file's builder (once; later calls do nothing).
  static void registerInterfaceFile();
  // The file's indicator, or nil.
  static Ref<QVLoadingIndicator> loadFromInterfaceFile();

  Ref<QVLoadingIndicator> initWithFrame(CGRect frame);
  Ref<UIView> awakeAfterUsingCoder(const Ref<NSCoder>& coder) override;
  void awakeFromNib() override;

  void startAnimatingCenterInView(const Ref<UIView>& view);
  // Hides it; it stays where it is.
  void stopAnimating();
  bool isAnimating() const { return activityIndicator_ && activityIndicator_->isAnimating(); }

  const Ref<UIActivityIndicatorView>& activityIndicator() const { return activityIndicator_; }
  void setActivityIndicator(const Ref<UIActivityIndicatorView>& v) { activityIndicator_ = v; }
  const Ref<UILabel>& labelLoading() const { return labelLoading_; }
  void setLabelLoading(const Ref<UILabel>& l) { labelLoading_ = l; }
  const Ref<UIView>& bgView() const { return bgView_; }
  void setBgView(const Ref<UIView>& v) { bgView_ = v; }

 private:
  Ref<UIActivityIndicatorView> activityIndicator_;
  Ref<UILabel> labelLoading_;
  Ref<UIView> bgView_;
};
