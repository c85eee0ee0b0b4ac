#include <algorithm>
#include <cctype>
#include <cmath>

#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/Dict/Header/CBDictManager.h"
#include "Classes/Dict/Header/DictSelectViewController.h"
#include "Classes/Dict/Header/QVReferenceLibraryViewController.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UILabel.h"

namespace {

Ref<NSString> text(const char* key) { return NSLocalizedString(NSString::fromUTF8(key), ""_ns); }

Ref<UIButton> barButton(const Ref<UIViewController>& screen, const char* key, SEL action, CGRect frame) {
  auto button = UIButton::buttonWithType(UIButtonTypeCustom);
  button->setFrame(frame);
  button->setTitle_forState(text(key), UIControlStateNormal);
  button->setTitleColor_forState(UIColor::colorWithWhite_alpha(0.25, 1), UIControlStateNormal);
  button->addTarget_action_forControlEvents(screen, action, UIControlEventTouchUpInside);
  return button;
}

// A white page with a top bar: the title in the middle, a back button on
// the left and a close button on the right (either may be absent). Full
// screens keep the status bar's 20 points free; panels start at the top.
// Answers the bar's bottom edge.
CGFloat buildPage(const Ref<UIViewController>& screen, const Ref<NSString>& title, SEL back, SEL close, CGFloat top) {
  auto v = screen->view();
  v->setBackgroundColor(UIColor::whiteColor());
  CGSize s = v->bounds().size;
  auto label = UILabel::alloc()->initWithFrame(CGRectMake(70, top, std::max(0.0, s.width - 140), 44));
  label->setTextAlignment(NSTextAlignmentCenter);
  label->setText(title);
  label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  v->addSubview(label);
  if (back) v->addSubview(barButton(screen, "STRING_BACK", back, CGRectMake(0, top, 70, 44)));
  if (close) {
    auto b = barButton(screen, "STRING_CLOSE", close, CGRectMake(std::max(0.0, s.width - 70), top, 70, 44));
    b->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    v->addSubview(b);
  }
  auto line = UIView::alloc()->initWithFrame(CGRectMake(0, top + 44, s.width, 1));
  line->setBackgroundColor(UIColor::colorWithWhite_alpha(0.85, 1));
  line->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  v->addSubview(line);
  return top + 45;
}

Ref<UILabel> noteLabel(CGRect frame, const Ref<NSString>& note) {
  auto label = UILabel::alloc()->initWithFrame(frame);
  label->setTextAlignment(NSTextAlignmentCenter);
  label->setTextColor(UIColor::colorWithWhite_alpha(0.5, 1));
  label->setNumberOfLines(0);
  label->setText(note);
  label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  return label;
}

std::string trimmed(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

}  // namespace

// ------------------------------------------------------------ the chooser

void DictSelectViewController::registerMethods(NSMethodTable& t) {
  t.add("onBack:", &DictSelectViewController::onBack);
  t.add("onClose:", &DictSelectViewController::onClose);
  t.add("onDictClick:", &DictSelectViewController::onDictClick);
}

void DictSelectViewController::viewDidLoad() {
  super::viewDidLoad();
  const bool pad = QVLayoutBase::isPadIdiom();
  const CGFloat top = pad ? 0 : 20;
  const CGFloat bar = buildPage(self(), text("STRING_DICT_SELECT_TITLE"), pad ? nullptr : SEL("onBack:"),
                                pad ? SEL("onClose:") : nullptr, top);
  const CGSize s = view()->bounds().size;
  dicts_ = CBDictManager::defaultDictManager()->dictionaries();
  if (dicts_.empty()) {
    const CGFloat y = bar + std::max(0.0, (s.height - bar - 44) * 0.4);
    view()->addSubview(noteLabel(CGRectMake(20, y, std::max(0.0, s.width - 40), 44), text("STRING_DICT_SELECT_NONE")));
    return;
  }
  const CGFloat rowH = 56;
  rows_ = UIScrollView::alloc()->initWithFrame(CGRectMake(0, bar, s.width, std::max(0.0, s.height - bar)));
  rows_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  view()->addSubview(rows_);
  auto box = UIImage::imageNamed("v3_check_box"_ns), checked = UIImage::imageNamed("v3_check_box_pressed"_ns);
  const double font = QVLayoutBase::isIPhone6Plus() ? 16 : 14;
  for (size_t i = 0; i < dicts_.size(); ++i) {
    const auto& d = dicts_[i];
    const CGFloat y = rowH * static_cast<double>(i);
    auto row = UIButton::buttonWithType(UIButtonTypeCustom);
    row->setFrame(CGRectMake(0, y, s.width, rowH));
    row->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    row->setTag(static_cast<NSInteger>(i));
    row->setTitle_forState(nsstr(d.name), UIControlStateNormal);
    row->titleLabel()->setFont(QVResourceObjects::createFontNamedFzlthWithSize(font));
    row->setTitleColor_forState(UIColor::blackColor(), UIControlStateNormal);
    row->setTitleColor_forState(UIColor::colorWithWhite_alpha(0.6, 1), UIControlStateDisabled);
    row->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentLeft);
    row->setContentEdgeInsets(UIEdgeInsetsMake(0, 15, 14, 0));
    row->setTitleEdgeInsets(UIEdgeInsetsMake(0, 9, 0, 0));
    row->setImage_forState(box, UIControlStateNormal);
    row->setImage_forState(checked, UIControlStateSelected);
    row->setSelected(d.enabled && !d.broken);
    row->setEnabled(!d.broken);
    row->addTarget_action_forControlEvents(self(), SEL("onDictClick:"), UIControlEventTouchUpInside);
    rows_->addSubview(row);
    // Where it comes from, or that its files were refused.
    auto where = UILabel::alloc()->initWithFrame(CGRectMake(15 + 29, y + 32, std::max(0.0, s.width - 59), 18));
    where->setFont(QVResourceObjects::createFontNamedFzlthWithSize(font - 3));
    where->setTextColor(d.broken ? UIColor::colorWithRed_green_blue_alpha(0.8, 0.2, 0.2, 1)
                                 : UIColor::colorWithWhite_alpha(0.5, 1));
    where->setText(text(d.broken ? "STRING_DICT_DAMAGED" : d.system ? "STRING_DICT_SYSTEM" : "STRING_DICT_USER"));
    where->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    rows_->addSubview(where);
    auto line = UIView::alloc()->initWithFrame(CGRectMake(15, y + rowH - 1, std::max(0.0, s.width - 15), 1));
    line->setBackgroundColor(UIColor::colorWithWhite_alpha(0.9, 1));
    line->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    rows_->addSubview(line);
  }
  rows_->setContentSize(CGSizeMake(s.width, rowH * static_cast<double>(dicts_.size())));
}

void DictSelectViewController::onDictClick(const id& sender) {
  auto tapped = std::dynamic_pointer_cast<UIButton>(sender);
  if (!tapped || tapped->tag() < 0 || static_cast<size_t>(tapped->tag()) >= dicts_.size()) return;
  auto& d = dicts_[static_cast<size_t>(tapped->tag())];
  if (d.broken) return;
  d.enabled = !d.enabled;
  tapped->setSelected(d.enabled);
  CBDictManager::defaultDictManager()->setDictionary_enabled(d.key, d.enabled);
}

void DictSelectViewController::onBack(const id& sender) {
  if (auto d = delegate()) d->backButtonClicked(sender);
}

void DictSelectViewController::onClose(const id& sender) {
  if (auto d = delegate()) d->closeButtonClicked(sender);
}

// -------------------------------------------------------- the system page

Ref<QVReferenceLibraryViewController> QVReferenceLibraryViewController::initWithTerm(const Ref<NSString>& term) {
  if (!init()) return nullptr;
  term_ = term ? term : ""_ns;
  return self();
}

void QVReferenceLibraryViewController::registerMethods(NSMethodTable& t) {
  t.add("onClose:", &QVReferenceLibraryViewController::onClose);
}

void QVReferenceLibraryViewController::viewDidLoad() {
  super::viewDidLoad();
  const CGFloat bar = buildPage(self(), term_, nullptr, SEL("onClose:"), 20);
  const CGSize s = view()->bounds().size;
  scroll_ = UIScrollView::alloc()->initWithFrame(CGRectMake(0, bar, s.width, std::max(0.0, s.height - bar)));
  scroll_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  view()->addSubview(scroll_);
  body_ = UILabel::alloc()->initWithFrame(CGRectMake(20, 15, std::max(0.0, s.width - 40), 20));
  body_->setNumberOfLines(0);
  body_->setFont(QVResourceObjects::createFontNamedFzlthWithSize(QVLayoutBase::isPadIdiom() ? 17 : 15));
  body_->setTextColor(UIColor::colorWithWhite_alpha(0.2, 1));
  scroll_->addSubview(body_);
  const std::string word = trimmed(term_->utf8());
  if (word.empty()) {
    show(text("STRING_DICT_NO_RESULT"), false);
    return;
  }
  looking_ = true;
  body_->setText(text("STRING_DICT_SEARCHING"));
  Weak<QVReferenceLibraryViewController> weak = self();
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [weak, word] {
    auto results = CBDictManager::defaultDictManager()->lookupWord(word, true);
    std::string joined;
    for (const auto& r : results) {
      std::string entry = trimmed(r.text);
      // The entry's first line repeats the headword.
      const size_t nl = entry.find('\n');
      if (nl != std::string::npos && Dictd::fold(trimmed(entry.substr(0, nl))) == Dictd::fold(word))
        entry = trimmed(entry.substr(nl + 1));
      if (!joined.empty()) joined += "\n\n";
      joined += r.dictionary + "\n" + entry;
    }
    dispatch_async(dispatch_get_main_queue(), [weak, joined] {
      auto me = weak.lock();
      if (!me) return;
      me->looking_ = false;
      me->show(joined.empty() ? text("STRING_DICT_NO_RESULT") : nsstr(joined), !joined.empty());
    });
  });
}

void QVReferenceLibraryViewController::show(const Ref<NSString>& shown, bool found) {
  definition_ = shown;
  if (!body_) return;
  body_->setText(shown);
  body_->setTextAlignment(found ? NSTextAlignmentLeft : NSTextAlignmentCenter);
  viewWillLayoutSubviews();
}

void QVReferenceLibraryViewController::viewWillLayoutSubviews() {
  if (!body_ || !scroll_) return;
  const CGFloat w = std::max(0.0, scroll_->bounds().size.width - 40);
  CGSize fit = body_->sizeThatFits(CGSizeMake(w, 100000));
  body_->setFrame(CGRectMake(20, 15, w, std::ceil(fit.height)));
  scroll_->setContentSize(CGSizeMake(scroll_->bounds().size.width, std::ceil(fit.height) + 30));
}

void QVReferenceLibraryViewController::onClose(const id&) {
  if (auto d = delegate()) d->disimissQVReferenceLibraryViewController_animated_completion(self(), true, nullptr);
}
