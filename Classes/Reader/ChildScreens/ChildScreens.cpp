#include "Classes/Reader/ChildScreens/Header/ChildScreens.h"

#include <algorithm>

#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UILabel.h"

namespace {

Ref<NSString> text(const char* key) { return NSLocalizedString(NSString::fromUTF8(key), nullptr); }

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
void buildPlainPage(const Ref<UIViewController>& screen, const Ref<NSString>& title, SEL back, SEL close,
                    CGFloat top = 20) {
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
}

// A grey line in the middle of the page under the bar.
void addNote(const Ref<UIViewController>& screen, const char* key, CGFloat top = 20) {
  auto v = screen->view();
  CGSize s = v->bounds().size;
  const CGFloat bar = top + 45;
  auto note = UILabel::alloc()->initWithFrame(CGRectMake(20, bar + std::max(0.0, (s.height - bar - 44) * 0.4),
                                                         std::max(0.0, s.width - 40), 44));
  note->setTextAlignment(NSTextAlignmentCenter);
  note->setTextColor(UIColor::colorWithWhite_alpha(0.5, 1));
  note->setText(text(key));
  note->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin |
                            UIViewAutoresizingFlexibleBottomMargin);
  v->addSubview(note);
}

}  // namespace

Ref<QVReferenceLibraryViewController> QVReferenceLibraryViewController::initWithTerm(const Ref<NSString>& term) {
  init();
  term_ = term ? term : ""_ns;
  return self();
}

void QVReferenceLibraryViewController::registerMethods(NSMethodTable& t) {
  t.add("onClose:", &QVReferenceLibraryViewController::onClose);
}

void QVReferenceLibraryViewController::viewDidLoad() {
  super::viewDidLoad();
  buildPlainPage(self(), term_, nullptr, "onClose:");
  addNote(self(), "STRING_DICT_NO_RESULT");
}

void QVReferenceLibraryViewController::onClose(const id&) {
  if (auto d = delegate()) d->disimissQVReferenceLibraryViewController_animated_completion(self(), true, nullptr);
}

void DictSelectViewController::registerMethods(NSMethodTable& t) {
  t.add("onBack:", &DictSelectViewController::onBack);
  t.add("onClose:", &DictSelectViewController::onClose);
}

void DictSelectViewController::viewDidLoad() {
  super::viewDidLoad();
  // Pushed on phones (back), a panel on tablets (close).
  const bool pad = QVLayoutBase::isPadIdiom();
  const CGFloat top = pad ? 0 : 20;
  buildPlainPage(self(), text("STRING_DICT_SELECT_TITLE"), pad ? nullptr : "onBack:", pad ? "onClose:" : nullptr, top);
  addNote(self(), "STRING_DICT_SELECT_NONE", top);
}

void DictSelectViewController::onBack(const id& sender) {
  if (auto d = delegate()) d->backButtonClicked(sender);
}

void DictSelectViewController::onClose(const id& sender) {
  if (auto d = delegate()) d->closeButtonClicked(sender);
}

void TtsConfigViewController::registerMethods(NSMethodTable& t) {
  t.add("onClose:", &TtsConfigViewController::onClose);
}

void TtsConfigViewController::viewDidLoad() {
  super::viewDidLoad();
  view()->setFrame(CGRectMake(0, 0, 320, 180));
  buildPlainPage(self(), nullptr, "onClose:", nullptr);
}

void TtsConfigViewController::onClose(const id&) {
  if (auto d = delegate()) d->ttsConfigViewControllerDidClose(std::static_pointer_cast<TtsConfigViewController>(self()));
}

Ref<ExportNotesViewController> ExportNotesViewController::init() {
  QVViewController::init();
  return self();
}

void ExportNotesViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  const CGFloat w = 280, rowH = 48;
  view()->setFrame(CGRectMake(0, 0, w, rowH * 3));
  view()->setBackgroundColor(UIColor::whiteColor());
  const char* keys[] = {"STRING_READING_EXPORT_DIGEST_TO_MAIL", "STRING_READING_EXPORT_DIGEST_TO_EVERNOTE",
                        "STRING_CANCEL"};
  const char* actions[] = {"onEmail:", "onEvernote:", "onCancel:"};
  for (int i = 0; i < 3; ++i) {
    auto b = barButton(self(), keys[i], SEL(actions[i]), CGRectMake(0, rowH * i, w, rowH));
    b->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    view()->addSubview(b);
  }
}

void ExportNotesViewController::onEmail(const id&) {
  if (auto d = delegate()) d->exportNotesViewControllerDidSelectEmail();
}
void ExportNotesViewController::onEvernote(const id&) {
  if (auto d = delegate()) d->exportNotesViewControllerDidSelectEvernote();
}
void ExportNotesViewController::onCancel(const id&) {
  if (auto d = delegate()) d->exportNotesViewControllerDidCancel();
}
void ExportNotesViewController::registerMethods(NSMethodTable& t) {
  t.add("onEmail:", &ExportNotesViewController::onEmail);
  t.add("onEvernote:", &ExportNotesViewController::onEvernote);
  t.add("onCancel:", &ExportNotesViewController::onCancel);
}
