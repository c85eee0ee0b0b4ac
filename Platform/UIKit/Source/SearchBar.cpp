// The search bar (background, rounded field, cancel button) and the text
// view (a wrapped label in a scroll view, edited by typing).
#include <algorithm>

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

void UITextView::setDelegate(const Weak<UIScrollViewDelegate>& d) {
  UIScrollView::setDelegate(d);
  textDelegate_ = std::dynamic_pointer_cast<UITextViewDelegate>(d.lock());
}

void UITextView::setText(const Ref<NSString>& t) {
  text_ = t ? t : ""_ns;
  label_->setText(text_);
  relayoutText();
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
  setContentSize(CGSizeMake(bounds().size.width, s.height + textInset_.top + textInset_.bottom));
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
  sendOptional(textDelegate_, &UITextViewDelegate::textViewDidBeginEditing, me);
  return true;
}

bool UITextView::resignFirstResponder() {
  if (!isFirstResponder()) return UIScrollView::resignFirstResponder();
  auto me = self();
  auto d = textDelegate_.lock();
  if (d && d->respondsTo(&UITextViewDelegate::textViewShouldEndEditing) && !d->textViewShouldEndEditing(me)) return false;
  if (!UIScrollView::resignFirstResponder()) return false;
  sendOptional(textDelegate_, &UITextViewDelegate::textViewDidEndEditing, me);
  return true;
}

void UITextView::touchesEnded_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>& event) {
  UIScrollView::touchesEnded_withEvent(touches, event);
  if (editable_) becomeFirstResponder();
}

void UITextView::replace(NSRange range, const Ref<NSString>& with) {
  auto me = self();
  auto d = textDelegate_.lock();
  if (d && d->respondsTo(&UITextViewDelegate::textView_shouldChangeTextInRange_replacementText) &&
      !d->textView_shouldChangeTextInRange_replacementText(me, range, with))
    return;
  auto head = text_->substringToIndex(range.location);
  auto tail = text_->substringFromIndex(std::min<NSUInteger>(text_->length(), range.location + range.length));
  setText(head->stringByAppendingString(with)->stringByAppendingString(tail));
  sendOptional(textDelegate_, &UITextViewDelegate::textViewDidChange, me);
  NSNotificationCenter::defaultCenter()->postNotificationName_object(UITextViewTextDidChangeNotification, me);
}

void UITextView::insertText(const Ref<NSString>& text) {
  if (!text || !editable_) return;
  replace(NSMakeRange(text_->length(), 0), text);
}

void UITextView::deleteBackward() {
  if (!editable_ || text_->length() == 0) return;
  replace(text_->rangeOfComposedCharacterSequenceAtIndex(text_->length() - 1), ""_ns);
}
