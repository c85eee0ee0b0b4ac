// Five small text views: a highlighted search hit drawn with the
// typesetter, digits given a Latin face, an HTML fragment shown through a
// fixed page, two preset looks from the settings palette, and mixed
// Chinese and Latin text drawn with the book typography. Main thread.
#pragma once

#include "Classes/EngineBridge/Header/QVTextRenderer.h"
#include "Platform/UIKit/Header/UILabel.h"

// White text with one range in the app's orange.
class QVLable : public UIView {
  NS_CLASS(QVLable, UIView)
 public:
  // Setting a property does not redraw: the owner asks for display.
  Ref<NSString> text() const { return text_; }
  void setText(const Ref<NSString>& text) { text_ = text ? NSString::stringWithString(text) : nullptr; }
  Ref<UIFont> textFont() const { return textFont_; }
  void setTextFont(const Ref<UIFont>& font) { textFont_ = font; }
  NSRange highlightRange() const { return highlightRange_; }
  void setHighlightRange(NSRange range) { highlightRange_ = range; }

  // Styles the string in place: font, white, the highlight, left-aligned
  // word-wrapped paragraphs.
  void createAttributedString_withFont_withHighLightRange(const Ref<NSMutableAttributedString>& string,
                                                          const Ref<UIFont>& font, NSRange range);
  void drawRect(CGRect rect) override;

 private:
  Ref<NSString> text_;
  Ref<UIFont> textFont_;
  NSRange highlightRange_{0, 0};
};

// A label showing attributed text as it is: runs keep their fonts and
// colours. Link detection is a switch of its own, off here: nothing in the
// text is ever made a link.
class QVAttributedLabelBase : public UILabel {
  NS_CLASS(QVAttributedLabelBase, UILabel)
 public:
  Ref<QVAttributedLabelBase> initWithFrame(CGRect frame);
  uint64_t enabledTextCheckingTypes() const { return checkingTypes_; }
  void setEnabledTextCheckingTypes(uint64_t types) { checkingTypes_ = types; }

 private:
  uint64_t checkingTypes_ = 0;
};

class QVAttributedLabel : public QVAttributedLabelBase {
  NS_CLASS(QVAttributedLabel, QVAttributedLabelBase)
 public:
  Ref<QVAttributedLabel> initWithFrame(CGRect frame);
  // The text in the label's colour and alignment, its first run of digits
  // in a Latin face; nil for nil.
  Ref<NSMutableAttributedString> numberFontAttrStringWithString(const Ref<NSString>& string);
};

// An HTML fragment shown through the comment page: paragraphs, line
// breaks, bold, italic, colour and size. Scripts, styles, images and links
// are dropped and nothing is fetched.
class QVHtmlLabel : public UILabel {
  NS_CLASS(QVHtmlLabel, UILabel)
 public:
  // Fragments longer than this are not shown.
  static constexpr size_t kMaxFragmentBytes = 256 * 1024;
  Ref<NSString> html() const { return html_; }
  void setHtml(const Ref<NSString>& html);
  // The attributed text the fragment gives (what setHtml shows).
  static Ref<NSAttributedString> attributedStringForFragment(const Ref<NSString>& fragment);

 private:
  Ref<NSString> html_;
};

// 0 plain, 1 grey band with the text inset by 15, 2 white with grey text.
class QVCustomLabel : public UILabel {
  NS_CLASS(QVCustomLabel, UILabel)
 public:
  Ref<QVCustomLabel> init() { return initWithFrame(CGRectZero); }
  Ref<QVCustomLabel> initWithFrame(CGRect frame);
  void initControls();
  int32_t labelType() const { return labelType_; }
  void setLabelType(int32_t type);
  void drawTextInRect(CGRect rect) override;

 private:
  int32_t labelType_ = 0;
};

// Mixed Chinese and Latin text through the text renderer.
class QVMultiFontLabel : public UIView {
  NS_CLASS(QVMultiFontLabel, UIView)
 public:
  Ref<QVMultiFontLabel> init() { return initWithFrame(CGRectZero); }
  Ref<QVMultiFontLabel> initWithFrame(CGRect frame);
  Ref<NSString> text() const { return text_; }
  void setText(const Ref<NSString>& text);
  Ref<UIColor> textColor() const { return renderer_->textColor(); }
  void setTextColor(const Ref<UIColor>& color);
  // For fonts, sizes and spacing.
  Ref<QVTextRenderer> textRenderer() const { return renderer_; }
  // Lays the text out in the bounds; later drawing keeps this size.
  CGSize measureText();
  void drawRect(CGRect rect) override;

 private:
  Ref<QVTextRenderer> renderer_ = QVTextRenderer::new_();
  CGSize measured_ = CGSizeZero;
  Ref<NSString> text_;
};
