// UILabel: text in a font and colour, centred vertically in the bounds.
// One line by default, cut with an ellipsis at the tail; numberOfLines 0
// takes as many lines as the height holds. Setting text gives it the
// label's attributes; attributed text keeps its own. A label takes no
// touches unless told to.
#pragma once

#include "Platform/Graphics/Header/NSAttributedString.h"
#include "Platform/Graphics/Header/UIFont.h"
#include "Platform/UIKit/Header/UIView.h"

enum UIBaselineAdjustment : NSInteger {
  UIBaselineAdjustmentAlignBaselines = 0,
  UIBaselineAdjustmentAlignCenters = 1,
  UIBaselineAdjustmentNone = 2,
};

class UILabel : public UIView {
  NS_CLASS(UILabel, UIView)
 public:
  Ref<UILabel> init() { return initWithFrame(CGRectZero); }
  Ref<UILabel> initWithFrame(CGRect frame);

  Ref<NSString> text() const { return text_; }
  virtual void setText(const Ref<NSString>& text);
  Ref<NSAttributedString> attributedText() const;
  virtual void setAttributedText(const Ref<NSAttributedString>& text);
  Ref<UIFont> font() const { return font_; }
  virtual void setFont(const Ref<UIFont>& font);
  Ref<UIColor> textColor() const { return textColor_; }
  virtual void setTextColor(const Ref<UIColor>& color);
  NSTextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(NSTextAlignment a);
  NSLineBreakMode lineBreakMode() const { return lineBreak_; }
  void setLineBreakMode(NSLineBreakMode m);
  NSInteger numberOfLines() const { return lines_; }
  void setNumberOfLines(NSInteger n);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool h);
  Ref<UIColor> highlightedTextColor() const { return highlightedColor_; }
  void setHighlightedTextColor(const Ref<UIColor>& c);
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool e);
  Ref<UIColor> shadowColor() const { return shadowColor_; }
  void setShadowColor(const Ref<UIColor>& c);
  CGSize shadowOffset() const { return shadowOffset_; }
  void setShadowOffset(CGSize o);
  // Single-line text that is too wide shrinks down to the minimum scale
  // factor (or minimum font size) of the font's size before it is cut.
  bool adjustsFontSizeToFitWidth() const { return adjustsSize_; }
  void setAdjustsFontSizeToFitWidth(bool a);
  CGFloat minimumScaleFactor() const { return minScale_; }
  void setMinimumScaleFactor(CGFloat s);
  CGFloat minimumFontSize() const { return minFontSize_; }
  void setMinimumFontSize(CGFloat s);
  UIBaselineAdjustment baselineAdjustment() const { return baseline_; }
  void setBaselineAdjustment(UIBaselineAdjustment b) { baseline_ = b; }
  CGFloat preferredMaxLayoutWidth() const { return preferredWidth_; }
  void setPreferredMaxLayoutWidth(CGFloat w) { preferredWidth_ = w; }

  // Where the text goes within bounds, at most n lines (0: as the height
  // allows); origin at the bounds' origin.
  virtual CGRect textRectForBounds_limitedToNumberOfLines(CGRect bounds, NSInteger numberOfLines);
  virtual void drawTextInRect(CGRect rect);
  void drawRect(CGRect rect) override;
  CGSize sizeThatFits(CGSize size) override;
  CGSize intrinsicContentSize() override;
  static void registerMethods(NSMethodTable& t);

  // The text as it is drawn: attributes of the label merged under the
  // text's own, the colour of the current state.
  Ref<NSAttributedString> drawnText() const;

 private:
  Ref<NSAttributedString> fitted(CGFloat width, CGFloat* scale) const;
  // The laid-out text's size in the bounds, at least its first line high.
  CGSize textSize(const Ref<NSAttributedString>& text, CGRect bounds, NSInteger lines) const;
  void changed();
  Ref<NSString> text_;
  Ref<NSAttributedString> attributed_;
  Ref<UIFont> font_;
  Ref<UIColor> textColor_;
  Ref<UIColor> highlightedColor_;
  Ref<UIColor> shadowColor_;
  CGSize shadowOffset_{0, -1};
  NSTextAlignment alignment_ = NSTextAlignmentNatural;
  NSLineBreakMode lineBreak_ = NSLineBreakByTruncatingTail;
  NSInteger lines_ = 1;
  UIBaselineAdjustment baseline_ = UIBaselineAdjustmentAlignBaselines;
  CGFloat minScale_ = 0;
  CGFloat minFontSize_ = 0;
  CGFloat preferredWidth_ = 0;
  bool highlighted_ = false;
  bool enabled_ = true;
  bool adjustsSize_ = false;
};
