#include "Classes/Reader/Panels/Header/NotesViewController.h"

#include <cmath>

#include "Classes/BaseModule/Categories/Header/NSObject_PerformBlockAfterDelay.h"
#include "Classes/BaseModule/Categories/Header/QVControls_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIButton_QVExtend.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/EngineBridge/Header/DocUtil.h"
#include "Classes/EngineBridge/Header/QVTextRenderer.h"
#include "Classes/Fonts/Header/FontManager.h"
#include "Platform/UIKit/Header/UIApplication.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UIScreen.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace {
Ref<NSString> L(const char* key) { return NSLocalizedString(nsstr(key), ""_ns); }
bool Landscape() {
  const auto o = UIApplication::sharedApplication()->statusBarOrientation();
  return o == UIInterfaceOrientationLandscapeLeft || o == UIInterfaceOrientationLandscapeRight;
}
// The screen mode's height in pixels, portrait.
double ModeHeight() {
  auto screen = UIScreen::mainScreen();
  const CGSize s = screen->bounds().size;
  return std::max(s.width, s.height) * screen->scale();
}
bool TallPhone() { return QVLayoutBase::isPhoneIdiom() && ModeHeight() >= 1136; }
bool LargeDevice() { return QVLayoutBase::isPadIdiom() || QVLayoutBase::isIPhone6Plus(); }

constexpr double kBarHeight = 64;
constexpr double kPadWidth = 540;
constexpr double kPadHeight = 420;
}  // namespace

void NotesViewController::registerMethods(NSMethodTable& t) {
  t.add("cancelNotes:", &NotesViewController::cancelNotes);
  t.add("finishNotes:", &NotesViewController::finishNotes);
  t.add("keyboardFrameWillChange:", &NotesViewController::keyboardFrameWillChange);
}

Ref<NotesViewController> NotesViewController::initWithDigestModel(const Ref<DigestModel>& digest) {
  if (!QVViewController::init()) return nullptr;
  digestModel_ = digest;
  isLocalBook_ = true;
  // The editor keeps its text view above the keyboard itself.
  setDoNotMoveWhenShowKeyborad(true);
  NSNotificationCenter::defaultCenter()->addObserver_selector_name_object(
      self(), SEL("keyboardFrameWillChange:"), UIKeyboardWillChangeFrameNotification, nullptr);
  return std::static_pointer_cast<NotesViewController>(self());
}

NotesViewController::~NotesViewController() {
  NSNotificationCenter::defaultCenter()->removeObserver_name_object(
      id(id(), static_cast<NSObject*>(this)), UIKeyboardWillChangeFrameNotification, nullptr);
  delegate_.reset();
}

uint64_t NotesViewController::previewLineCount() {
  if (QVLayoutBase::isPadIdiom()) return 4;
  if (TallPhone()) return QVLayoutBase::isIPhone6Plus() ? 3 : 4;
  return 2;
}

UIInterfaceOrientationMask NotesViewController::supportedInterfaceOrientations() {
  return QVLayoutBase::isPadIdiom() ? UIInterfaceOrientationMaskAll : UIInterfaceOrientationMaskPortrait;
}

// The layout of the editor's sheet: a bar with cancel, title and finish,
// the preview box and the note under it.
void NotesViewController::loadView() {
  const double w = QVLayoutBase::isPadIdiom() ? kPadWidth : QVLayoutBase::getViewWidthOfIPhone();
  const double h = QVLayoutBase::isPadIdiom() ? kPadHeight : QVLayoutBase::getViewHeightOfIPhone();
  auto root = UIView::alloc()->initWithFrame(CGRectMake(0, 0, w, h));
  root->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(0.97, 0.96, 0.94, 1));
  root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  const double top = QVLayoutBase::isPadIdiom() ? 0 : 20;
  auto bar = UIView::alloc()->initWithFrame(CGRectMake(0, 0, w, kBarHeight - 20 + top));
  bar->setBackgroundColor(UIColor::colorWithWhite_alpha(1, 1));
  bar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  root->addSubview(bar);
  titleLabel_ = UILabel::alloc()->initWithFrame(CGRectMake(80, top, w - 160, 44));
  titleLabel_->setTextAlignment(NSTextAlignmentCenter);
  titleLabel_->setFont(QVResourceObjects::createFontNamedFzlthWithSize(17));
  titleLabel_->setTextColor(QVResourceObjects::shareObject()->generalColorA());
  titleLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  bar->addSubview(titleLabel_);
  cancelButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
  cancelButton_->setFrame(CGRectMake(10, top + 7, 60, 30));
  cancelButton_->addTarget_action_forControlEvents(self(), SEL("cancelNotes:"), UIControlEventTouchUpInside);
  bar->addSubview(cancelButton_);
  finishButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
  finishButton_->setFrame(CGRectMake(w - 70, top + 7, 60, 30));
  finishButton_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
  finishButton_->addTarget_action_forControlEvents(self(), SEL("finishNotes:"), UIControlEventTouchUpInside);
  bar->addSubview(finishButton_);
  const double containerTop = CGRectGetMaxY(bar->frame()) + 10;
  const double containerHeight = LargeDevice() ? 110 : 96;
  digestContainerView_ = UIView::alloc()->initWithFrame(CGRectMake(10, containerTop, w - 20, containerHeight));
  digestContainerView_->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(0.93, 0.90, 0.85, 1));
  digestContainerView_->layer()->setCornerRadius(4);
  digestContainerView_->setClipsToBounds(true);
  digestContainerView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  root->addSubview(digestContainerView_);
  digestView_ = UIView::alloc()->initWithFrame(digestContainerView_->bounds());
  digestView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  digestContainerView_->addSubview(digestView_);
  const double textTop = CGRectGetMaxY(digestContainerView_->frame()) + 8;
  textView_ = UITextView::alloc()->initWithFrame(CGRectMake(10, textTop, w - 20, h - textTop - 10));
  textView_->setBackgroundColor(UIColor::whiteColor());
  textView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  root->addSubview(textView_);
  setView(root);
}

void NotesViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  if (QVLayoutBase::isPhoneIdiom()) {
    double w = QVLayoutBase::getViewWidthOfIPhone();
    double h = QVLayoutBase::getViewHeightOfIPhone();
    if (Landscape()) std::swap(w, h);
    view()->setFrame(CGRectMake(0, 0, w, h));
  }
  textView_->setFont(QVResourceObjects::createFontNamedFzlthWithSize(QVLayoutBase::getValuebyIPhone6plus_other(18, 16)));
  textView_->setText(digestModel_ && digestModel_->notes() ? digestModel_->notes() : ""_ns);
  if (!textView_->becomeFirstResponder()) {
    // Not in a window yet: the keyboard comes up as soon as it is.
    Weak<UITextView> weak = textView_;
    NSObject_PerformBlockAfterDelay::performBlock_afterDelay(
        self(), [weak] { if (auto t = weak.lock()) t->becomeFirstResponder(); }, 0);
  }
  titleLabel_->setText(title());
  UILabel_QVExtend::changeFontFzlth(titleLabel_);
  const double buttonFont = QVLayoutBase::getValuebyIPhone6plus_other(16, 14);
  UILabel_QVExtend::changeFontSize(cancelButton_->titleLabel(), buttonFont);
  UILabel_QVExtend::changeFontFzlth(cancelButton_->titleLabel());
  cancelButton_->setTitle_forState(L("STRING_CANCEL"), UIControlStateNormal);
  UIButton_QVExtend::makeFlatButtonWithStyle(cancelButton_, 9);
  auto preview = renderDigestContent(digestView_->frame().size);
  auto imageView = UIImageView::alloc()->initWithImage(preview);
  digestView_->addSubview(imageView);
  UILabel_QVExtend::changeFontSize(finishButton_->titleLabel(), buttonFont);
  UILabel_QVExtend::changeFontFzlth(finishButton_->titleLabel());
  finishButton_->setTitle_forState(L("STRING_FINISH"), UIControlStateNormal);
  UIButton_QVExtend::makeFlatButtonWithStyle(finishButton_, 2);
}

Ref<UIImage> NotesViewController::renderDigestContent(CGSize size) {
  auto r = QVTextRenderer::new_();
  r->setFontFilenameLatin(app_fonts::FontManager::fontFilePathPalatino());
  r->setFontFilenameAsian(app_fonts::FontManager::fontFilePathFzltkh());
  r->setFontSize(QVLayoutBase::getValuebyIPhone6plus_other(16, 14));
  r->setLineGap(1.3);
  r->setParaSpacing(0);
  r->setTabStop(0);
  r->setFirstLineIndent(0);
  r->setMaxLineCount(previewLineCount());
  r->setTextColor(UIColor::colorWithRed_green_blue_alpha(141 / 255.0, 103 / 255.0, 82 / 255.0, 1));
  r->setBackgroundColor(UIColor::clearColor());
  r->setPageWidth(size.width);
  r->setMaxPageHeight(size.height);
  const double m = LargeDevice() ? 20 : 12;
  r->setMargins(UIEdgeInsetsMake(m, m, m, m));
  Ref<NSString> text = digestModel_ ? DocUtil::autoCHTString(digestModel_->content()) : nullptr;
  if (!text || text->length() == 0) return nullptr;
  return r->drawText_fitToSize_scale(text, true, UIScreen::mainScreen()->scale());
}

void NotesViewController::keyboardFrameWillChange(const Ref<NSNotification>& notification) {
  if (QVLayoutBase::isPadIdiom() || !isViewLoaded()) return;
  auto info = notification ? notification->userInfo() : nullptr;
  auto end = info ? std::dynamic_pointer_cast<NSValue>(info->objectForKey(UIKeyboardFrameEndUserInfoKey)) : nullptr;
  if (!end) return;
  const double k = end->CGRectValue().size.height;
  if (!TallPhone()) {
    CGRect f = digestContainerView_->frame();
    f.size.height = 68;
    digestContainerView_->setFrame(f);
  }
  CGRect t = textView_->frame();
  t.origin.y = CGRectGetMaxY(digestContainerView_->frame()) + 8;
  t.size.height = view()->frame().size.height - k - t.origin.y - 4;
  textView_->setFrame(t);
}

void NotesViewController::cancelNotes(const id&) {
  textView_->resignFirstResponder();
  if (auto d = delegate_.lock()) d->didCancelNotes();
}

void NotesViewController::finishNotes(const id&) {
  textView_->resignFirstResponder();
  if (auto d = delegate_.lock()) d->notesViewControllerDidFinishNotes(std::static_pointer_cast<NotesViewController>(self()));
}
