#include "Classes/BaseModule/Labels/Header/QVLabels.h"

#include <cmath>

#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/Foundation/Header/NSCharacterSet.h"
#include "Platform/Graphics/Header/CoreText.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/UIKit/Header/UIScreen.h"

namespace {

// The app's orange.
Ref<UIColor> Orange() { return UIColor::colorWithRed_green_blue_alpha(1.0, 101.0 / 255, 24.0 / 255, 1); }

Ref<UIFont> UiFont(CGFloat size) {
  auto font = QVResourceObjects::createFontNamedFzlthWithSize(size);
  return font ? font : UIFont::systemFontOfSize(size);
}

}  // namespace

// ------------------------------------------------------------------ QVLable

void QVLable::createAttributedString_withFont_withHighLightRange(const Ref<NSMutableAttributedString>& string,
                                                                 const Ref<UIFont>& font, NSRange range) {
  if (!string) return;
  const NSRange all = NSMakeRange(0, string->length());
  auto ctFont = CTFontCreateWithName(font->fontName(), font->pointSize(), nullptr);
  string->addAttribute_value_range(kCTFontAttributeName, ctFont, all);
  string->addAttribute_value_range(kCTForegroundColorAttributeName, UIColor::whiteColor()->CGColor(), all);
  // Only the part of the range inside the text.
  const NSRange hit = NSIntersectionRange(range, all);
  if (hit.length > 0) string->addAttribute_value_range(kCTForegroundColorAttributeName, Orange()->CGColor(), hit);
  CTTextAlignment alignment = kCTTextAlignmentLeft;
  CTLineBreakMode wrap = kCTLineBreakByWordWrapping;
  CGFloat zero = 0;
  const CTParagraphStyleSetting settings[] = {
      {kCTParagraphStyleSpecifierAlignment, sizeof(alignment), &alignment},
      {kCTParagraphStyleSpecifierLineBreakMode, sizeof(wrap), &wrap},
      {kCTParagraphStyleSpecifierFirstLineHeadIndent, sizeof(zero), &zero},
      {kCTParagraphStyleSpecifierParagraphSpacing, sizeof(zero), &zero},
      {kCTParagraphStyleSpecifierParagraphSpacingBefore, sizeof(zero), &zero},
      {kCTParagraphStyleSpecifierLineSpacing, sizeof(zero), &zero},
  };
  string->addAttribute_value_range(kCTParagraphStyleAttributeName,
                                   CTParagraphStyleCreate(settings, std::size(settings)), all);
}

void QVLable::drawRect(CGRect rect) {
  if (!text_ || text_->length() == 0) return;
  auto string = NSMutableAttributedString::new_()->initWithString(text_);
  createAttributedString_withFont_withHighLightRange(string, textFont_ ? textFont_ : UiFont(16), highlightRange_);
  auto setter = CTFramesetterCreateWithAttributedString(string);
  auto path = CGPathCreateWithRect(rect, nullptr);
  auto frame = CTFramesetterCreateFrame(setter, CFRangeMake(0, 0), path, nullptr);
  CGContextRef c = UIGraphicsGetCurrentContext();
  if (!c) return;
  CGContextSaveGState(c);
  CGContextSetTextMatrix(c, CGAffineTransformIdentity);
  CGContextTranslateCTM(c, 0, bounds().size.height);
  CGContextScaleCTM(c, 1, -1);
  CTFrameDraw(frame, c);
  CGContextRestoreGState(c);
}

// ---------------------------------------------------- QVAttributedLabelBase

Ref<QVAttributedLabelBase> QVAttributedLabelBase::initWithFrame(CGRect frame) {
  UILabel::initWithFrame(frame);
  return self();
}

// -------------------------------------------------------- QVAttributedLabel

Ref<QVAttributedLabel> QVAttributedLabel::initWithFrame(CGRect frame) {
  QVAttributedLabelBase::initWithFrame(frame);
  setEnabledTextCheckingTypes(0);
  return self();
}

Ref<NSMutableAttributedString> QVAttributedLabel::numberFontAttrStringWithString(const Ref<NSString>& string) {
  if (!string) return nullptr;
  static const Ref<NSCharacterSet> digits = NSCharacterSet::characterSetWithCharactersInString("0123456789"_ns);
  static const Ref<NSCharacterSet> others = digits->invertedSet();
  const CGFloat s = font() ? font()->pointSize() : UIFont::labelFontSize();
  auto result = NSMutableAttributedString::new_()->initWithString_attributes(
      string, NSDictionary::of({{NSForegroundColorAttributeName, textColor() ? textColor() : UIColor::blackColor()}}));
  const NSUInteger length = string->length();
  const NSRange first = string->rangeOfCharacterFromSet(digits);
  if (first.location == NSNotFound) {
    result->addAttribute_value_range(NSFontAttributeName, UiFont(s), NSMakeRange(0, length));
  } else {
    const NSUInteger a = first.location;
    NSUInteger b = length;
    if (a + 1 < length) {
      const NSRange end =
          string->rangeOfCharacterFromSet_options_range(others, NSLiteralSearch, NSMakeRange(a + 1, length - a - 1));
      if (end.location != NSNotFound) b = end.location;
    }
    if (a > 0) result->addAttribute_value_range(NSFontAttributeName, UiFont(s), NSMakeRange(0, a));
    auto latin = QVResourceObjects::createFontNamedHelveticaNeueLightWithSize(s);
    result->addAttribute_value_range(NSFontAttributeName, latin ? latin : UIFont::systemFontOfSize(s),
                                     NSMakeRange(a, b - a));
    if (b < length) result->addAttribute_value_range(NSFontAttributeName, UiFont(s), NSMakeRange(b, length - b));
  }
  CTTextAlignment alignment = kCTTextAlignmentLeft;
  switch (textAlignment()) {
    case NSTextAlignmentCenter: alignment = kCTTextAlignmentCenter; break;
    case NSTextAlignmentRight: alignment = kCTTextAlignmentRight; break;
    case NSTextAlignmentJustified: alignment = kCTTextAlignmentJustified; break;
    default: break;
  }
  CTLineBreakMode clip = kCTLineBreakByClipping;
  const CTParagraphStyleSetting settings[] = {
      {kCTParagraphStyleSpecifierAlignment, sizeof(alignment), &alignment},
      {kCTParagraphStyleSpecifierLineBreakMode, sizeof(clip), &clip},
  };
  result->addAttribute_value_range(kCTParagraphStyleAttributeName,
                                   CTParagraphStyleCreate(settings, std::size(settings)), NSMakeRange(0, length));
  return result;
}

// ------------------------------------------------------------ QVCustomLabel

Ref<QVCustomLabel> QVCustomLabel::initWithFrame(CGRect frame) {
  UILabel::initWithFrame(frame);
  initControls();
  return self();
}

void QVCustomLabel::initControls() { labelType_ = 0; }

void QVCustomLabel::setLabelType(int32_t type) {
  if (type == labelType_) return;
  auto font = [] { return UiFont(QVLayoutBase::getValuebyIPhone6plus_other(14, 12)); };
  if (type == 1) {
    setFont(font());
    setBackgroundColor(QVResourceObjects::shareObject()->settingBGGrayColor());
    setTextColor(UIColor::colorWithWhite_alpha(0.4, 1));
  } else if (type == 2) {
    setFont(font());
    setTextColor(UIColor::colorWithWhite_alpha(0.6, 1));
    setBackgroundColor(UIColor::whiteColor());
  }
  labelType_ = type;
  setNeedsDisplay();
}

void QVCustomLabel::drawTextInRect(CGRect rect) {
  if (labelType_ == 1) {
    rect.origin.x += 15;
    rect.size.width -= 15;
  }
  UILabel::drawTextInRect(rect);
}

// --------------------------------------------------------- QVMultiFontLabel

Ref<QVMultiFontLabel> QVMultiFontLabel::initWithFrame(CGRect frame) {
  UIView::initWithFrame(frame);
  return self();
}

void QVMultiFontLabel::setText(const Ref<NSString>& text) {
  text_ = text;
  setNeedsDisplay();
}

void QVMultiFontLabel::setTextColor(const Ref<UIColor>& color) {
  renderer_->setTextColor(color);
  setNeedsDisplay();
}

CGSize QVMultiFontLabel::measureText() {
  renderer_->setPageWidth(bounds().size.width);
  renderer_->setMaxPageHeight(bounds().size.height);
  measured_ = renderer_->measureText(text_);
  return CGSizeMake(std::ceil(static_cast<float>(measured_.width)), std::ceil(static_cast<float>(measured_.height)));
}

void QVMultiFontLabel::drawRect(CGRect) {
  if (!text_ || text_->length() == 0) return;
  const CGSize size = (measured_.width != 0 || measured_.height != 0) ? measured_ : bounds().size;
  renderer_->setPageWidth(size.width);
  renderer_->setMaxPageHeight(size.height);
  auto image = renderer_->drawText_fitToSize_scale(text_, false, UIScreen::mainScreen()->scale());
  if (!image) return;
  image->drawAtPoint(CGPointMake(0, std::trunc((size.height - image->size().height) / 2)));
}
