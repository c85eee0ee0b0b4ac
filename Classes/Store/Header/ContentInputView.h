// The quick reply bar: an input strip (text view and send button) at the
// bottom of the bar, a dimming mask above it. The text view grows by whole
// lines of 19 points up to two lines over its default height, then
// scrolls; the send button is enabled while there is text. Made in code:
// strip 50, text view 34, send button 60 x 50. Main thread.
#pragma once

#include "Classes/BaseModule/PlaceHolder/Header/UIPlaceHolderTextView.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UIImageView.h"

class ContentInputView : public UIView, public UITextViewDelegate {
  NS_CLASS(ContentInputView, UIView)
 public:
  static constexpr CGFloat kStripHeight = 50;
  static constexpr CGFloat kTextViewHeight = 34;
  static constexpr CGFloat kLineHeight = 19;

  // The bar at its own size (the strip's width, the strip's height).
  static Ref<ContentInputView> loadFromNib();
  Ref<ContentInputView> initWithFrame(CGRect frame);
  void awakeFromNib() override;

  void fitTextViewToSize();
  void adjustScorllPos();
  void textViewDidChange(const Ref<UITextView>& textView) override;

  CGFloat defaultTextViewHeight() const { return defaultTextViewHeight_; }
  const Ref<UIPlaceHolderTextView>& textView() const { return textView_; }
  const Ref<UIButton>& btnSend() const { return btnSend_; }
  const Ref<UIView>& maskView() const { return maskView_; }
  const Ref<UIView>& inputBgView() const { return inputBgView_; }
  const Ref<UIImageView>& imgviewTextBg() const { return imgviewTextBg_; }
  Ref<NSString> replyID() const { return replyID_; }
  void setReplyID(const Ref<NSString>& s) { replyID_ = s; }
  Ref<NSString> prefix() const { return prefix_; }
  void setPrefix(const Ref<NSString>& s) { prefix_ = s; }
  Ref<NSString> toUserId() const { return toUserId_; }
  void setToUserId(const Ref<NSString>& s) { toUserId_ = s; }

 private:
  CGFloat defaultTextViewHeight_ = kTextViewHeight;
  Ref<UIPlaceHolderTextView> textView_;
  Ref<UIButton> btnSend_;
  Ref<UIView> maskView_, inputBgView_;
  Ref<UIImageView> imgviewTextBg_;
  Ref<NSString> replyID_, prefix_, toUserId_;
};
