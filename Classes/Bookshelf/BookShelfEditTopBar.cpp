#include "Classes/Bookshelf/Header/BookShelfEditTopBar.h"

#include <cmath>

#include "Classes/BaseModule/Categories/Header/NSBundle_QvLocalized.h"
#include "Classes/BaseModule/Categories/Header/QVControls_QVExtend.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"

namespace {

using NSBundle_QvLocalized::Localized;

void StyleTitle(const Ref<UIButton>& button) {
  auto label = button->titleLabel();
  label->setFont(UIFont::systemFontOfSize(QVLayoutBase::getValuebyIPhone_iPad(14, 16)));
  UILabel_QVExtend::changeFontFzlth(label);
  auto white = UIColor::whiteColor();
  button->setTitleColor_forState(white, UIControlStateNormal);
  button->setTitleColor_forState(white, UIControlStateSelected);
  button->setTitleColor_forState(white, UIControlStateSelected | UIControlStateHighlighted);
  button->setTitleColor_forState(UIColor::colorWithWhite_alpha(204 / 255.0, 1), UIControlStateHighlighted);
}

}  // namespace

void BookShelfEditTopBar::registerMethods(NSMethodTable& t) {
  t.add("onCancelButtonClick:", &BookShelfEditTopBar::onCancelButtonClick);
  t.add("onDoneButtonClick:", &BookShelfEditTopBar::onDoneButtonClick);
  t.add("onSelectAllButtonClick:", &BookShelfEditTopBar::onSelectAllButtonClick);
}

void BookShelfEditTopBar::initialize() {
  const CGFloat w = bounds().size.width, h = bounds().size.height;
  setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(114 / 255.0, 173 / 255.0, 216 / 255.0, 1));
  const CGFloat m = std::round(static_cast<float>((h - 20 - 30) / 2));
  const CGFloat y = m + 20;
  const UIViewAutoresizing keepLeft =
      UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin;
  const UIViewAutoresizing keepRight =
      UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin;

  auto make = [&](CGFloat x, const char* key, SEL action, UIViewAutoresizing mask) {
    auto b = UIButton::buttonWithType(UIButtonTypeCustom);
    b->setFrame(CGRectMake(x, y, 60, 30));
    b->setTitle_forState(Localized(key), UIControlStateNormal);
    b->setAutoresizingMask(mask);
    b->addTarget_action_forControlEvents(self(), action, UIControlEventTouchUpInside);
    StyleTitle(b);
    addSubview(b);
    return Ref<UIButton>(b);
  };
  cancelButton_ = make(m, "STRING_CANCEL", "onCancelButtonClick:", keepLeft);
  cancelButton_->setHidden(true);
  doneButton_ = make(m, "STRING_FINISH", "onDoneButtonClick:", keepLeft);
  selectAllButton_ = make(w - m - 60, "STRING_BOOKSHELF_SELECT_ALL", "onSelectAllButtonClick:", keepRight);
  auto deselect = Localized("STRING_BOOKSHELF_DESELECT_ALL");
  selectAllButton_->setTitle_forState(deselect, UIControlStateSelected);
  selectAllButton_->setTitle_forState(deselect, UIControlStateSelected | UIControlStateHighlighted);

  titleLabel_ = UILabel::alloc()->initWithFrame(CGRectMake(m + 60, y, w - 2 * (m + 60), 30));
  titleLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  titleLabel_->setFont(UIFont::systemFontOfSize(QVLayoutBase::getValuebyIPhone_iPad(16, 18)));
  UILabel_QVExtend::changeFontFzlth(titleLabel_);
  titleLabel_->setTextColor(UIColor::whiteColor());
  titleLabel_->setBackgroundColor(UIColor::clearColor());
  titleLabel_->setTextAlignment(NSTextAlignmentCenter);
  addSubview(titleLabel_);
}

void BookShelfEditTopBar::onCancelButtonClick(const id&) {
  if (auto d = delegate_.lock()) d->bookShelfEditTopBarDidClickCancelButton(self());
}

void BookShelfEditTopBar::onDoneButtonClick(const id&) {
  if (auto d = delegate_.lock()) d->bookShelfEditTopBarDidClickDoneButton(self());
}

void BookShelfEditTopBar::onSelectAllButtonClick(const id&) {
  if (auto d = delegate_.lock()) d->bookShelfEditTopBarDidClickSelectAllButton(self());
}
