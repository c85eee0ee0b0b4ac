// The text field: editing through the first responder and the delegate,
// drawn border, text or placeholder, side views and the clear button.
#include <algorithm>

#include "Platform/Graphics/Header/CoreText.h"
#include "Platform/Graphics/Header/NSAttributedString.h"
#include "Platform/Graphics/Header/UIBezierPath.h"
#include "Platform/UIKit/Header/UITextField.h"
#include "Platform/UIKit/Source/Internal.h"
#include "Platform/UIKit/Source/Touches.h"

namespace {

constexpr CGFloat kInset = 7;
constexpr CGFloat kClearSize = 19;

Ref<NSString> Bullets(NSUInteger n) {
  std::string s;
  for (NSUInteger i = 0; i < n; ++i) s += "\u2022";
  return NSString::stringWithUTF8String(s.c_str());
}

// The line's box in the middle of rect: as tall as the text lays out, which
// a fallback face (Devanagari, Thai) makes taller than the field's font; a
// box of the font's height only would leave such a line out altogether.
CGRect LineBox(CGRect rect, const Ref<NSAttributedString>& text, CGFloat fontHeight) {
  const CGFloat laid = text->boundingRectWithSize_options_context(CGSizeMake(std::max<CGFloat>(1, rect.size.width), 1e7),
                                                                   NSStringDrawingUsesLineFragmentOrigin, nullptr)
                           .size.height;
  const CGFloat h = std::max(fontHeight, laid);
  return CGRectMake(rect.origin.x, rect.origin.y + (rect.size.height - h) / 2, rect.size.width, h);
}

}  // namespace

Ref<UITextField> UITextField::initWithFrame(CGRect frame) {
  if (!UIControl::initWithFrame(frame)) return nullptr;
  text_ = ""_ns;
  font_ = UIFont::systemFontOfSize(17);
  textColor_ = UIColor::blackColor();
  setBackgroundColor(UIColor::clearColor());
  setContentMode(UIViewContentModeRedraw);
  return self();
}

void UITextField::registerMethods(NSMethodTable& t) {
  t.add("clearTapped", &UITextField::clearTapped);
  t.add("text", &UITextField::text);
  t.add("setText:", &UITextField::setText);
  t.add("becomeFirstResponder", &UITextField::becomeFirstResponder);
  t.add("resignFirstResponder", &UITextField::resignFirstResponder);
  t.add("select:", static_cast<void (UITextField::*)(const id&)>(&UITextEditing::select));
  t.add("selectAll:", static_cast<void (UITextField::*)(const id&)>(&UITextEditing::selectAll));
  t.add("cut:", static_cast<void (UITextField::*)(const id&)>(&UITextEditing::cut));
  t.add("copy:", static_cast<void (UITextField::*)(const id&)>(&UITextEditing::copy));
  t.add("paste:", static_cast<void (UITextField::*)(const id&)>(&UITextEditing::paste));
}

void UITextField::didMoveToWindow() {
  UIControl::didMoveToWindow();
  if (window()) installEditing();
}

bool UITextField::canPerformAction_withSender(SEL action, const id& sender) {
  const std::string name = action ? action.name() : "";
  if (name == "select:" || name == "selectAll:" || name == "cut:" || name == "copy:" || name == "paste:")
    return canPerformEditAction(action);
  return UIControl::canPerformAction_withSender(action, sender);
}

// One line in the text rectangle, upright in its middle, placed by the
// alignment as drawTextInRect draws it.
UITextLines UITextField::editingLines() {
  UITextLines out;
  const CGRect box = editing_ ? editingRectForBounds(bounds()) : textRectForBounds(bounds());
  const CGFloat h = font_->lineHeight();
  const CGFloat top = box.origin.y + (box.size.height - h) / 2;
  auto shown = shownText();
  out.length = text_->length();
  out.emptyTop = top;
  out.emptyHeight = h;
  out.emptyX = box.origin.x + (alignment_ == NSTextAlignmentCenter  ? box.size.width / 2
                               : alignment_ == NSTextAlignmentRight ? box.size.width
                                                                    : 0);
  if (shown->length() == 0) return out;
  auto line = CTLineCreateWithAttributedString(NSAttributedString::alloc()->initWithString_attributes(
      shown, NSDictionary::of({{NSFontAttributeName, font_}})));
  const CGFloat width = CTLineGetTypographicBounds(line, nullptr, nullptr, nullptr);
  UITextLines::Line l;
  l.range = NSMakeRange(0, out.length);
  l.top = top;
  l.bottom = top + h;
  l.x = box.origin.x + (alignment_ == NSTextAlignmentCenter  ? std::max<CGFloat>(0, (box.size.width - width) / 2)
                        : alignment_ == NSTextAlignmentRight ? std::max<CGFloat>(0, box.size.width - width)
                                                             : 0);
  // A bullet a UTF-16 unit of the text when secure (the bullets are one unit each).
  for (NSUInteger i = 0; i <= out.length; ++i)
    l.offsets.push_back(std::min<CGFloat>(CTLineGetOffsetForStringIndex(line, static_cast<CFIndex>(i), nullptr), box.size.width));
  out.lines.push_back(std::move(l));
  return out;
}

void UITextField::setText(const Ref<NSString>& text) {
  text_ = text ? text : ""_ns;
  setNeedsDisplay();
  setNeedsLayout();
  // The caret goes to the end of the new text.
  setSelectedRange(NSMakeRange(text_->length(), 0));
}

void UITextField::setPlaceholder(const Ref<NSString>& p) {
  placeholder_ = p;
  attributedPlaceholder_ = nullptr;
  setNeedsDisplay();
}

void UITextField::setAttributedPlaceholder(const Ref<NSAttributedString>& p) {
  attributedPlaceholder_ = p;
  placeholder_ = p ? p->string() : nullptr;
  setNeedsDisplay();
}

void UITextField::setFont(const Ref<UIFont>& f) {
  font_ = f ? f : UIFont::systemFontOfSize(17);
  setNeedsDisplay();
}

void UITextField::setTextColor(const Ref<UIColor>& c) {
  textColor_ = c ? c : UIColor::blackColor();
  setNeedsDisplay();
}

void UITextField::setTextAlignment(NSTextAlignment a) {
  alignment_ = a;
  setNeedsDisplay();
}

void UITextField::setBorderStyle(UITextBorderStyle s) {
  borderStyle_ = s;
  if (s == UITextBorderStyleRoundedRect && !background_) setBackgroundColor(UIColor::clearColor());
  setNeedsDisplay();
}

void UITextField::setBackground(const Ref<UIImage>& i) {
  background_ = i;
  setNeedsDisplay();
}

void UITextField::setSecureTextEntry(bool s) {
  secure_ = s;
  setNeedsDisplay();
}

void UITextField::setClearButtonMode(UITextFieldViewMode m) {
  clearMode_ = m;
  setNeedsLayout();
}

void UITextField::setLeftView(const Ref<UIView>& v) {
  if (leftView_) leftView_->removeFromSuperview();
  leftView_ = v;
  if (v) addSubview(v);
  setNeedsLayout();
}

void UITextField::setLeftViewMode(UITextFieldViewMode m) {
  leftMode_ = m;
  setNeedsLayout();
}

void UITextField::setRightView(const Ref<UIView>& v) {
  if (rightView_) rightView_->removeFromSuperview();
  rightView_ = v;
  if (v) addSubview(v);
  setNeedsLayout();
}

void UITextField::setRightViewMode(UITextFieldViewMode m) {
  rightMode_ = m;
  setNeedsLayout();
}

bool UITextField::shows(UITextFieldViewMode m) const {
  switch (m) {
    case UITextFieldViewModeAlways:
      return true;
    case UITextFieldViewModeWhileEditing:
      return editing_;
    case UITextFieldViewModeUnlessEditing:
      return !editing_;
    default:
      return false;
  }
}

// ------------------------------------------------------------------ rects

CGRect UITextField::borderRectForBounds(CGRect bounds) { return bounds; }

CGRect UITextField::leftViewRectForBounds(CGRect bounds) {
  if (!leftView_) return CGRectZero;
  const CGSize s = leftView_->bounds().size;
  return CGRectMake(bounds.origin.x, bounds.origin.y + (bounds.size.height - s.height) / 2, s.width, s.height);
}

CGRect UITextField::rightViewRectForBounds(CGRect bounds) {
  if (!rightView_) return CGRectZero;
  const CGSize s = rightView_->bounds().size;
  return CGRectMake(CGRectGetMaxX(bounds) - s.width, bounds.origin.y + (bounds.size.height - s.height) / 2, s.width, s.height);
}

CGRect UITextField::clearButtonRectForBounds(CGRect bounds) {
  return CGRectMake(CGRectGetMaxX(bounds) - kClearSize - 5, bounds.origin.y + (bounds.size.height - kClearSize) / 2, kClearSize,
                    kClearSize);
}

CGRect UITextField::textRectForBounds(CGRect bounds) {
  CGFloat left = borderStyle_ == UITextBorderStyleNone ? 0 : kInset;
  CGFloat right = left;
  if (leftView_ && shows(leftMode_)) left = std::max(left, CGRectGetMaxX(leftViewRectForBounds(bounds)) - bounds.origin.x);
  if (rightView_ && shows(rightMode_)) right = std::max(right, CGRectGetMaxX(bounds) - rightViewRectForBounds(bounds).origin.x);
  else if (shows(clearMode_) && text_->length() > 0) right = std::max(right, CGRectGetMaxX(bounds) - clearButtonRectForBounds(bounds).origin.x);
  return CGRectMake(bounds.origin.x + left, bounds.origin.y, std::max<CGFloat>(0, bounds.size.width - left - right),
                    bounds.size.height);
}

CGRect UITextField::placeholderRectForBounds(CGRect bounds) { return textRectForBounds(bounds); }

CGRect UITextField::editingRectForBounds(CGRect bounds) { return textRectForBounds(bounds); }

void UITextField::layoutSubviews() {
  const CGRect b = bounds();
  editingDidChange();
  if (leftView_) {
    leftView_->setHidden(!shows(leftMode_));
    leftView_->setFrame(leftViewRectForBounds(b));
  }
  if (rightView_) {
    rightView_->setHidden(!shows(rightMode_));
    rightView_->setFrame(rightViewRectForBounds(b));
  }
  const bool clear = shows(clearMode_) && text_->length() > 0 && !(rightView_ && shows(rightMode_));
  if (clear && !clearButton_) {
    clearButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
    clearButton_->setTitle_forState(NSString::stringWithUTF8String("\u2715"), UIControlStateNormal);
    clearButton_->setTitleColor_forState(UIColor::grayColor(), UIControlStateNormal);
    clearButton_->titleLabel()->setFont(UIFont::systemFontOfSize(13));
    clearButton_->addTarget_action_forControlEvents(self(), "clearTapped", UIControlEventTouchUpInside);
    addSubview(clearButton_);
  }
  if (clearButton_) {
    clearButton_->setHidden(!clear);
    clearButton_->setFrame(clearButtonRectForBounds(b));
  }
}

// ---------------------------------------------------------------- drawing

Ref<NSString> UITextField::shownText() const { return secure_ ? Bullets(text_->length()) : text_; }

void UITextField::drawTextInRect(CGRect rect) {
  auto style = NSMutableParagraphStyle::new_();
  style->setAlignment(alignment_);
  style->setLineBreakMode(NSLineBreakByTruncatingTail);
  auto attrs = NSDictionary::of({{NSFontAttributeName, font_}, {NSForegroundColorAttributeName, textColor_},
                                 {NSParagraphStyleAttributeName, style}});
  auto text = NSAttributedString::alloc()->initWithString_attributes(shownText(), attrs);
  text->drawInRect(LineBox(rect, text, font_->lineHeight()));
}

void UITextField::drawPlaceholderInRect(CGRect rect) {
  if (attributedPlaceholder_) {
    attributedPlaceholder_->drawInRect(LineBox(rect, attributedPlaceholder_, font_->lineHeight()));
    return;
  }
  auto style = NSMutableParagraphStyle::new_();
  style->setAlignment(alignment_);
  style->setLineBreakMode(NSLineBreakByTruncatingTail);
  auto text = NSAttributedString::alloc()->initWithString_attributes(
      placeholder_, NSDictionary::of({{NSFontAttributeName, font_},
                                      {NSForegroundColorAttributeName, UIColor::colorWithWhite_alpha(0.7, 1)},
                                      {NSParagraphStyleAttributeName, style}}));
  text->drawInRect(LineBox(rect, text, font_->lineHeight()));
}

void UITextField::drawRect(CGRect) {
  const CGRect b = borderRectForBounds(bounds());
  if (background_) {
    background_->drawInRect(b);
  } else {
    switch (borderStyle_) {
      case UITextBorderStyleRoundedRect: {
        auto path = UIBezierPath::bezierPathWithRoundedRect_cornerRadius(CGRectInset(b, 0.5, 0.5), 5);
        UIColor::whiteColor()->setFill();
        path->fill();
        UIColor::colorWithWhite_alpha(0.8, 1)->setStroke();
        path->setLineWidth(1);
        path->stroke();
        break;
      }
      case UITextBorderStyleLine:
      case UITextBorderStyleBezel: {
        auto path = UIBezierPath::bezierPathWithRect(CGRectInset(b, 0.5, 0.5));
        UIColor::colorWithWhite_alpha(borderStyle_ == UITextBorderStyleLine ? 0 : 0.5, 1)->setStroke();
        path->setLineWidth(1);
        path->stroke();
        break;
      }
      default:
        break;
    }
  }
  if (text_->length() > 0) drawTextInRect(editing_ ? editingRectForBounds(bounds()) : textRectForBounds(bounds()));
  else if (placeholder_) drawPlaceholderInRect(placeholderRectForBounds(bounds()));
}

// ---------------------------------------------------------------- editing

bool UITextField::canBecomeFirstResponder() { return isEnabled() && !isHidden(); }

bool UITextField::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  auto me = self();
  auto d = delegate_.lock();
  if (d && d->respondsTo(&UITextFieldDelegate::textFieldShouldBeginEditing) && !d->textFieldShouldBeginEditing(me)) return false;
  if (!UIControl::becomeFirstResponder()) return false;
  editing_ = true;
  installEditing();
  if (clearsOnBegin_ && text_->length() > 0) setText(""_ns);
  setSelectedRange(NSMakeRange(text_->length(), 0));
  setNeedsDisplay();
  setNeedsLayout();
  sendOptional(delegate_, &UITextFieldDelegate::textFieldDidBeginEditing, me);
  sendActionsForControlEvents(UIControlEventEditingDidBegin);
  NSNotificationCenter::defaultCenter()->postNotificationName_object(UITextFieldTextDidBeginEditingNotification, me);
  return true;
}

bool UITextField::resignFirstResponder() {
  if (!isFirstResponder()) return UIControl::resignFirstResponder();
  auto me = self();
  auto d = delegate_.lock();
  if (d && d->respondsTo(&UITextFieldDelegate::textFieldShouldEndEditing) && !d->textFieldShouldEndEditing(me)) return false;
  if (!UIControl::resignFirstResponder()) return false;
  editing_ = false;
  endEditingSelection();
  setNeedsDisplay();
  setNeedsLayout();
  sendOptional(delegate_, &UITextFieldDelegate::textFieldDidEndEditing, me);
  sendActionsForControlEvents(UIControlEventEditingDidEnd);
  NSNotificationCenter::defaultCenter()->postNotificationName_object(UITextFieldTextDidEndEditingNotification, me);
  return true;
}

void UITextField::touchesEnded_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>& event) {
  auto keep = self();
  UIControl::touchesEnded_withEvent(touches, event);
  auto list = uikit::TouchesOf(touches);
  if (list.empty() || !isEnabled()) return;
  const CGPoint p = list.front()->locationInView(keep);
  if (!CGRectContainsPoint(bounds(), p) || !becomeFirstResponder()) return;
  // The second tap of a double tap selects a word instead.
  if (list.front()->tapCount() < 2) editingTapped(p);
}

bool UITextField::hasText() { return text_->length() > 0; }

bool UITextField::replace(NSRange range, const Ref<NSString>& with) {
  auto me = self();
  auto d = delegate_.lock();
  if (d && d->respondsTo(&UITextFieldDelegate::textField_shouldChangeCharactersInRange_replacementString) &&
      !d->textField_shouldChangeCharactersInRange_replacementString(me, range, with))
    return false;
  auto head = text_->substringToIndex(range.location);
  auto tail = text_->substringFromIndex(std::min<NSUInteger>(text_->length(), range.location + range.length));
  text_ = head->stringByAppendingString(with)->stringByAppendingString(tail);
  setNeedsDisplay();
  setNeedsLayout();
  sendActionsForControlEvents(UIControlEventEditingChanged);
  NSNotificationCenter::defaultCenter()->postNotificationName_object(UITextFieldTextDidChangeNotification, me);
  return true;
}

void UITextField::insertText(const Ref<NSString>& text) {
  if (!text) return;
  auto me = self();
  if (text->isEqualToString("\n"_ns)) {
    auto d = delegate_.lock();
    const bool ok = !d || !d->respondsTo(&UITextFieldDelegate::textFieldShouldReturn) || d->textFieldShouldReturn(me);
    if (ok) sendActionsForControlEvents(UIControlEventEditingDidEndOnExit);
    return;
  }
  replaceSelection(text);
}

void UITextField::deleteBackward() { deleteSelectionOrBackward(); }

void UITextField::clearTapped() {
  auto me = self();
  auto d = delegate_.lock();
  if (d && d->respondsTo(&UITextFieldDelegate::textFieldShouldClear) && !d->textFieldShouldClear(me)) return;
  setText(""_ns);
  sendActionsForControlEvents(UIControlEventEditingChanged);
  NSNotificationCenter::defaultCenter()->postNotificationName_object(UITextFieldTextDidChangeNotification, me);
}
