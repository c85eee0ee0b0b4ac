// The search bar (background, rounded field, cancel button) and the text
// view (a wrapped label in a scroll view, edited by typing).
#include <algorithm>

#include "Platform/Graphics/Header/CoreText.h"
#include "Platform/Graphics/Header/UIBezierPath.h"
#include "Platform/UIKit/Header/UISearchBar.h"
#include "Platform/UIKit/Header/UITextView.h"
#include "Platform/UIKit/Source/Internal.h"
#include "Platform/UIKit/Source/Touches.h"

namespace {

constexpr CGFloat kBarHeight = 44;
constexpr CGFloat kMargin = 8;

// The magnifier drawn at the field's left.
class Magnifier : public UIView {
  NS_CLASS(Magnifier, UIView)
 public:
  void drawRect(CGRect r) override {
    UIColor::colorWithWhite_alpha(0.55, 1)->setStroke();
    auto ring = UIBezierPath::bezierPathWithOvalInRect(CGRectMake(r.origin.x + 8, r.origin.y + 7, 9, 9));
    ring->setLineWidth(1.5);
    ring->stroke();
    auto handle = UIBezierPath::bezierPath();
    handle->moveToPoint(CGPointMake(r.origin.x + 15.5, r.origin.y + 14.5));
    handle->addLineToPoint(CGPointMake(r.origin.x + 19, r.origin.y + 18));
    handle->setLineWidth(1.5);
    handle->stroke();
  }
};

}  // namespace

// ------------------------------------------------------------- search bar

UISearchBar::UISearchBar() {
  implements(&UITextFieldDelegate::textFieldShouldBeginEditing, &UITextFieldDelegate::textFieldDidBeginEditing,
             &UITextFieldDelegate::textFieldShouldEndEditing, &UITextFieldDelegate::textFieldDidEndEditing,
             &UITextFieldDelegate::textField_shouldChangeCharactersInRange_replacementString,
             &UITextFieldDelegate::textFieldShouldReturn);
}

Ref<UISearchBar> UISearchBar::initWithFrame(CGRect frame) {
  if (!UIView::initWithFrame(frame)) return nullptr;
  background_ = UIImageView::alloc()->initWithFrame(bounds());
  background_->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(0.79, 0.79, 0.81, 1));
  addSubview(background_);
  field_ = UITextField::alloc()->initWithFrame(CGRectZero);
  field_->setBorderStyle(UITextBorderStyleRoundedRect);
  field_->setFont(UIFont::systemFontOfSize(14));
  field_->setReturnKeyType(UIReturnKeySearch);
  field_->setClearButtonMode(UITextFieldViewModeWhileEditing);
  auto glass = Magnifier::alloc();
  glass->initWithFrame(CGRectMake(0, 0, 26, 24));
  glass->setBackgroundColor(UIColor::clearColor());
  glass->setUserInteractionEnabled(false);
  field_->setLeftView(glass);
  field_->setLeftViewMode(UITextFieldViewModeAlways);
  field_->setDelegate(std::static_pointer_cast<UISearchBar>(self()));
  field_->addTarget_action_forControlEvents(self(), "fieldChanged", UIControlEventEditingChanged);
  addSubview(field_);
  cancel_ = UIButton::buttonWithType(UIButtonTypeSystem);
  cancel_->setTitle_forState("Cancel"_ns, UIControlStateNormal);
  cancel_->addTarget_action_forControlEvents(self(), "cancelTapped", UIControlEventTouchUpInside);
  cancel_->setHidden(true);
  addSubview(cancel_);
  return self();
}

void UISearchBar::registerMethods(NSMethodTable& t) {
  t.add("fieldChanged", &UISearchBar::fieldChanged);
  t.add("cancelTapped", &UISearchBar::cancelTapped);
}

void UISearchBar::setShowsCancelButton_animated(bool s, bool) {
  showsCancel_ = s;
  cancel_->setHidden(!s);
  setNeedsLayout();
}

void UISearchBar::setBarTintColor(const Ref<UIColor>& c) {
  barTint_ = c;
  if (!backgroundImage_) background_->setBackgroundColor(c ? c : UIColor::colorWithRed_green_blue_alpha(0.79, 0.79, 0.81, 1));
}

void UISearchBar::setBackgroundImage(const Ref<UIImage>& i) {
  backgroundImage_ = i;
  background_->setImage(i);
  if (i) background_->setBackgroundColor(UIColor::clearColor());
  else setBarTintColor(barTint_);
}

CGSize UISearchBar::sizeThatFits(CGSize size) { return CGSizeMake(size.width, kBarHeight); }

void UISearchBar::layoutSubviews() {
  const CGRect b = bounds();
  background_->setFrame(b);
  CGFloat right = b.size.width - kMargin;
  if (showsCancel_) {
    const CGSize s = cancel_->sizeThatFits(CGSizeMake(100, b.size.height));
    cancel_->setFrame(CGRectMake(right - s.width, 0, s.width, b.size.height));
    right -= s.width + kMargin;
  }
  field_->setFrame(CGRectMake(kMargin, std::round((b.size.height - 28) / 2), std::max<CGFloat>(0, right - kMargin), 28));
}

bool UISearchBar::textFieldShouldBeginEditing(const Ref<UITextField>&) {
  auto d = delegate_.lock();
  return !d || !d->respondsTo(&UISearchBarDelegate::searchBarShouldBeginEditing) ||
         d->searchBarShouldBeginEditing(std::static_pointer_cast<UISearchBar>(self()));
}

void UISearchBar::textFieldDidBeginEditing(const Ref<UITextField>&) {
  sendOptional(delegate_, &UISearchBarDelegate::searchBarTextDidBeginEditing, std::static_pointer_cast<UISearchBar>(self()));
}

bool UISearchBar::textFieldShouldEndEditing(const Ref<UITextField>&) {
  auto d = delegate_.lock();
  return !d || !d->respondsTo(&UISearchBarDelegate::searchBarShouldEndEditing) ||
         d->searchBarShouldEndEditing(std::static_pointer_cast<UISearchBar>(self()));
}

void UISearchBar::textFieldDidEndEditing(const Ref<UITextField>&) {
  sendOptional(delegate_, &UISearchBarDelegate::searchBarTextDidEndEditing, std::static_pointer_cast<UISearchBar>(self()));
}

bool UISearchBar::textField_shouldChangeCharactersInRange_replacementString(const Ref<UITextField>&, NSRange r,
                                                                          const Ref<NSString>& s) {
  auto d = delegate_.lock();
  return !d || !d->respondsTo(&UISearchBarDelegate::searchBar_shouldChangeTextInRange_replacementText) ||
         d->searchBar_shouldChangeTextInRange_replacementText(std::static_pointer_cast<UISearchBar>(self()), r, s);
}

bool UISearchBar::textFieldShouldReturn(const Ref<UITextField>&) {
  sendOptional(delegate_, &UISearchBarDelegate::searchBarSearchButtonClicked, std::static_pointer_cast<UISearchBar>(self()));
  return false;
}

void UISearchBar::fieldChanged() {
  auto me = std::static_pointer_cast<UISearchBar>(self());
  sendOptional(delegate_, &UISearchBarDelegate::searchBar_textDidChange, me, field_->text());
}

void UISearchBar::cancelTapped() {
  sendOptional(delegate_, &UISearchBarDelegate::searchBarCancelButtonClicked, std::static_pointer_cast<UISearchBar>(self()));
}

// -------------------------------------------------------------- text view

Ref<UITextView> UITextView::initWithFrame(CGRect frame) {
  if (!UIScrollView::initWithFrame(frame)) return nullptr;
  text_ = ""_ns;
  setBackgroundColor(UIColor::whiteColor());
  label_ = UILabel::new_();
  label_->setNumberOfLines(0);
  label_->setFont(UIFont::systemFontOfSize(12));
  label_->setTextColor(UIColor::blackColor());
  addSubview(label_);
  relayoutText();
  return self();
}

void UITextView::registerMethods(NSMethodTable& t) {
  t.add("select:", static_cast<void (UITextView::*)(const id&)>(&UITextEditing::select));
  t.add("selectAll:", static_cast<void (UITextView::*)(const id&)>(&UITextEditing::selectAll));
  t.add("cut:", static_cast<void (UITextView::*)(const id&)>(&UITextEditing::cut));
  t.add("copy:", static_cast<void (UITextView::*)(const id&)>(&UITextEditing::copy));
  t.add("paste:", static_cast<void (UITextView::*)(const id&)>(&UITextEditing::paste));
}

void UITextView::didMoveToWindow() {
  UIScrollView::didMoveToWindow();
  if (window()) installEditing();
}

bool UITextView::canPerformAction_withSender(SEL action, const id& sender) {
  const std::string name = action ? action.name() : "";
  if (name == "select:" || name == "selectAll:" || name == "cut:" || name == "copy:" || name == "paste:")
    return canPerformEditAction(action);
  return UIScrollView::canPerformAction_withSender(action, sender);
}

void UITextView::editingRevealCaret(CGRect caret) {
  // A line's worth of room below the caret, as the phone keeps.
  scrollRectToVisible_animated(CGRectInset(caret, 0, -textInset_.bottom), false);
}

CGRect UITextView::editingOverlayFrame() {
  const CGSize c = contentSize();
  return CGRectMake(0, 0, std::max(c.width, bounds().size.width), std::max(c.height, bounds().size.height));
}

// The label's lines: the same text, font, alignment and wrapping in its frame.
UITextLines UITextView::editingLines() {
  UITextLines out;
  const CGRect box = label_->frame();
  auto font = label_->font();
  out.length = text_->length();
  out.emptyTop = box.origin.y;
  out.emptyHeight = font->ascender() - font->descender();
  const NSTextAlignment align = label_->textAlignment();
  out.emptyX = box.origin.x + (align == NSTextAlignmentCenter ? box.size.width / 2 : align == NSTextAlignmentRight ? box.size.width : 0);
  out.endsWithNewline = out.length > 0 && text_->characterAtIndex(out.length - 1) == '\n';
  if (out.length == 0 || box.size.width <= 0) return out;
  auto para = NSMutableParagraphStyle::new_();
  para->setAlignment(align);
  para->setLineBreakMode(NSLineBreakByWordWrapping);
  auto attributed = NSAttributedString::alloc()->initWithString_attributes(
      text_, NSDictionary::of({{NSFontAttributeName, font}, {NSParagraphStyleAttributeName, para}}));
  constexpr CGFloat kTall = 1e6;
  auto setter = CTFramesetterCreateWithAttributedString(attributed);
  auto frame = CTFramesetterCreateFrame(setter, CFRangeMake(0, 0), CGPathCreateWithRect(CGRectMake(0, 0, box.size.width, kTall), nullptr), nullptr);
  auto lines = CTFrameGetLines(frame);
  std::vector<CGPoint> origins(lines->count());
  if (!origins.empty()) CTFrameGetLineOrigins(frame, CFRangeMake(0, 0), origins.data());
  for (size_t i = 0; i < lines->count(); ++i) {
    auto line = std::static_pointer_cast<CTLine>(lines->objectAtIndex(i));
    CGFloat ascent = 0, descent = 0, leading = 0;
    CTLineGetTypographicBounds(line, &ascent, &descent, &leading);
    const CFRange r = CTLineGetStringRange(line);
    UITextLines::Line l;
    l.range = NSMakeRange(static_cast<NSUInteger>(r.location), static_cast<NSUInteger>(r.length));
    // Lines stack as the label draws them: ascent and descent each, no leading.
    l.top = i == 0 ? box.origin.y : out.lines.back().bottom;
    l.bottom = l.top + ascent + descent;
    l.x = box.origin.x + origins[i].x;
    l.endsInBreak = r.length > 0 && text_->characterAtIndex(static_cast<NSUInteger>(r.location + r.length - 1)) == '\n';
    for (CFIndex k = 0; k <= r.length; ++k) l.offsets.push_back(CTLineGetOffsetForStringIndex(line, r.location + k, nullptr));
    out.lines.push_back(std::move(l));
  }
  return out;
}

void UITextView::setDelegate(const Weak<UIScrollViewDelegate>& d) {
  UIScrollView::setDelegate(d);
  textDelegate_ = std::dynamic_pointer_cast<UITextViewDelegate>(d.lock());
}

void UITextView::setText(const Ref<NSString>& t) {
  text_ = t ? t : ""_ns;
  label_->setText(text_);
  relayoutText();
  setSelectedRange(NSMakeRange(text_->length(), 0));
}

void UITextView::setFont(const Ref<UIFont>& f) {
  label_->setFont(f);
  relayoutText();
}

void UITextView::setTextContainerInset(UIEdgeInsets i) {
  textInset_ = i;
  relayoutText();
}

void UITextView::relayoutText() {
  const CGFloat w = std::max<CGFloat>(0, bounds().size.width - textInset_.left - textInset_.right);
  const CGSize s = label_->sizeThatFits(CGSizeMake(w, 1e7));
  label_->setFrame(CGRectMake(textInset_.left, textInset_.top, w, s.height));
  // A final new line starts a line of its own, where the caret goes.
  CGFloat extra = 0;
  if (text_->length() > 0 && text_->characterAtIndex(text_->length() - 1) == '\n')
    extra = label_->font()->ascender() - label_->font()->descender();
  setContentSize(CGSizeMake(bounds().size.width, s.height + extra + textInset_.top + textInset_.bottom));
  editingDidChange();
}

void UITextView::layoutSubviews() {
  UIScrollView::layoutSubviews();
  relayoutText();
}

bool UITextView::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!editable_) return false;
  auto me = self();
  auto d = textDelegate_.lock();
  if (d && d->respondsTo(&UITextViewDelegate::textViewShouldBeginEditing) && !d->textViewShouldBeginEditing(me)) return false;
  if (!UIScrollView::becomeFirstResponder()) return false;
  installEditing();
  editingDidChange();
  sendOptional(textDelegate_, &UITextViewDelegate::textViewDidBeginEditing, me);
  return true;
}

bool UITextView::resignFirstResponder() {
  if (!isFirstResponder()) return UIScrollView::resignFirstResponder();
  auto me = self();
  auto d = textDelegate_.lock();
  if (d && d->respondsTo(&UITextViewDelegate::textViewShouldEndEditing) && !d->textViewShouldEndEditing(me)) return false;
  if (!UIScrollView::resignFirstResponder()) return false;
  endEditingSelection();
  sendOptional(textDelegate_, &UITextViewDelegate::textViewDidEndEditing, me);
  return true;
}

void UITextView::touchesEnded_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>& event) {
  auto keep = self();
  UIScrollView::touchesEnded_withEvent(touches, event);
  auto list = uikit::TouchesOf(touches);
  if (!editable_ || list.empty() || !becomeFirstResponder()) return;
  // The second tap of a double tap selects a word instead.
  if (list.front()->tapCount() < 2) editingTapped(list.front()->locationInView(keep));
}

bool UITextView::replace(NSRange range, const Ref<NSString>& with) {
  auto me = self();
  auto d = textDelegate_.lock();
  if (d && d->respondsTo(&UITextViewDelegate::textView_shouldChangeTextInRange_replacementText) &&
      !d->textView_shouldChangeTextInRange_replacementText(me, range, with))
    return false;
  auto head = text_->substringToIndex(range.location);
  auto tail = text_->substringFromIndex(std::min<NSUInteger>(text_->length(), range.location + range.length));
  setText(head->stringByAppendingString(with)->stringByAppendingString(tail));
  sendOptional(textDelegate_, &UITextViewDelegate::textViewDidChange, me);
  NSNotificationCenter::defaultCenter()->postNotificationName_object(UITextViewTextDidChangeNotification, me);
  return true;
}

void UITextView::insertText(const Ref<NSString>& text) {
  if (!text || !editable_) return;
  replaceSelection(text);
}

void UITextView::deleteBackward() {
  if (!editable_) return;
  deleteSelectionOrBackward();
}
