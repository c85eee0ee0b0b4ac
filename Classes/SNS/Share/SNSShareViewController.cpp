#include "Classes/SNS/Header/SNSShareViewController.h"

#include <algorithm>
#include <cmath>

#include "Classes/BaseModule/Categories/Header/NSString_QvWeiboExtend.h"
#include "Classes/BaseModule/Categories/Header/UIImage_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVToolbar.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/SNS/Header/SNSShareDigestView.h"
#include "Classes/SNS/Share/SharePayload.h"
#include "Platform/Foundation/Header/NSCharacterSet.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Graphics/Header/NSAttributedString.h"
#include "Platform/UIKit/Header/UIApplication.h"
#include "Platform/UIKit/Header/UIWindow.h"

using namespace SharePayload;
using NSString_QvWeiboExtend::weiboContentLength;

namespace {

bool Landscape() {
  const auto o = UIApplication::sharedApplication()->statusBarOrientation();
  return o == UIInterfaceOrientationLandscapeLeft || o == UIInterfaceOrientationLandscapeRight;
}

Ref<UIColor> PaletteText() { return QVResourceObjects::shareObject()->textColor(); }

}  // namespace

void SNSShareViewController::registerMethods(NSMethodTable& t) {
  t.add("cancelPost", &SNSShareViewController::cancelPost);
  t.add("donePost", &SNSShareViewController::donePost);
  t.add("onUpdateDigestOnSharing:", &SNSShareViewController::onUpdateDigestOnSharing);
  t.add("onKeyboardWillChangeFrame:", &SNSShareViewController::onKeyboardWillChangeFrame);
}

Ref<SNSShareViewController> SNSShareViewController::init() {
  QVViewController::init();
  implements(&UITextViewDelegate::textViewDidChange);
  auto me = std::static_pointer_cast<SNSShareViewController>(self());
  Weak<SNSShareViewController> weak = me;
  keyboardObserver_ = NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
      UIKeyboardWillChangeFrameNotification, nullptr, nullptr, [weak](const Ref<NSNotification>& note) {
        if (auto screen = weak.lock()) screen->onKeyboardWillChangeFrame(note);
      });
  return me;
}

SNSShareViewController::~SNSShareViewController() {
  if (keyboardObserver_) NSNotificationCenter::defaultCenter()->removeObserver(keyboardObserver_);
}

bool SNSShareViewController::prefersStatusBarHidden() { return QVLayoutBase::isPadIdiom(); }

bool SNSShareViewController::showsSaveDigestToggle(const Ref<NSDictionary>& payload) {
  if (shareType(payload) != kShareTypeDigest) return false;
  auto item = digest(payload);
  auto& hasRange = SNSShareViewHooks::shared().digestHasRange;
  if (!item || !hasRange || !hasRange(item)) return false;
  return empty(digestNotes(payload));
}

void SNSShareViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  const bool pad = QVLayoutBase::isPadIdiom();
  const bool plus = QVLayoutBase::isIPhone6Plus();
  auto root = view();
  CGSize size = CGSizeMake(450, 580);
  if (!pad) {
    size = CGSizeMake(QVLayoutBase::getViewWidthOfIPhone(), QVLayoutBase::getViewHeightOfIPhone());
    if (Landscape()) std::swap(size.width, size.height);
  }
  root->setBounds(CGRectMake(0, 0, size.width, size.height));
  root->setBackgroundColor(UIColor::whiteColor());

  // The title follows the target.
  switch (snsType(dictShareInfo_)) {
    case SNSTypeSinaWeibo: setTitle(Localized("STRING_SHARE_WITH_SINA_WEIBO")); break;
    case SNSTypeWeixinSession: setTitle(Localized("STRING_WEIXIN_SESSION")); break;
    case SNSTypeWeixinTimeline: setTitle(Localized("STRING_WEIXIN_TIMELINE")); break;
    case SNSTypeSorvelFeed: setTitle(Localized("STRING_SORVEL_FEED")); break;
    default: break;
  }

  const CGFloat s = pad ? 0 : 20;
  const CGFloat B = pad ? 58 : (plus ? 56 : 44);
  const CGFloat T = s + B;
  auto bar = UIView::alloc()->initWithFrame(CGRectMake(0, 0, size.width, T));
  bar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  root->addSubview(bar);
  const CGFloat buttonY = std::round((B - 32) / 2) + s;
  close_ = UIButton::buttonWithType(UIButtonTypeCustom);
  close_->setFrame(CGRectMake(0, buttonY, 70, 32));
  close_->addTarget_action_forControlEvents(self(), "cancelPost", UIControlEventTouchUpInside);
  send_ = UIButton::buttonWithType(UIButtonTypeCustom);
  send_->setFrame(CGRectMake(size.width - 70, buttonY, 70, 32));
  send_->setTitle_forState(Localized("STRING_SEND"), UIControlStateNormal);
  send_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
  send_->addTarget_action_forControlEvents(self(), "donePost", UIControlEventTouchUpInside);
  titleLabel_ = UILabel::alloc()->initWithFrame(CGRectMake(70, s, std::max<CGFloat>(0, size.width - 140), B));
  titleLabel_->setText(title());
  titleLabel_->setTextAlignment(NSTextAlignmentCenter);
  titleLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  bar->addSubview(titleLabel_);
  bar->addSubview(close_);
  bar->addSubview(send_);
  UIView_QVExtend::makeSeperateToolbarWithTitle_backButton_backWithClose_rightButton(bar, titleLabel_, close_, true, send_);

  bottomBar_ = UIView::alloc()->initWithFrame(CGRectMake(0, size.height - 40, size.width, 40));
  UIView_QVExtend::setBorderWithColor_style(bottomBar_, UIColor::colorWithWhite_alpha(0.2, 1), 1);
  bottomBar_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
  root->addSubview(bottomBar_);
  if (showsSaveDigestToggle(dictShareInfo_)) {
    saveDigestButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
    saveDigestButton_->setFrame(CGRectMake(size.width - 160, 2, 160, 36));
    saveDigestButton_->setTitle_forState(Localized("STRING_UPDATE_DIGEST_ON_SHARING"), UIControlStateNormal);
    saveDigestButton_->titleLabel()->setFont(QVResourceObjects::createFontNamedFzlthWithSize(14));
    saveDigestButton_->setTitleColor_forState(PaletteText(), UIControlStateNormal);
    // The marks are drawn white for dark panels: shown here in colour.
    saveDigestButton_->setImage_forState(
        UIImage_QVExtend::qvMaskedImageNamed_color("v3_sj_quxiao"_ns, UIColor::colorWithWhite_alpha(0.6, 1)),
        UIControlStateNormal);
    saveDigestButton_->setImage_forState(
        UIImage_QVExtend::qvMaskedImageNamed_color("v3_sj_xuan"_ns,
                                                   UIColor::colorWithRed_green_blue_alpha(1, 101 / 255.0, 24 / 255.0, 1)),
        UIControlStateSelected);
    saveDigestButton_->setSelected(true);
    saveDigestButton_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    saveDigestButton_->addTarget_action_forControlEvents(self(), "onUpdateDigestOnSharing:", UIControlEventTouchUpInside);
    bottomBar_->addSubview(saveDigestButton_);
  } else {
    leftWordsNumLabel_ = UILabel::alloc()->initWithFrame(CGRectMake(10, 0, std::max<CGFloat>(0, size.width - 20), 40));
    leftWordsNumLabel_->setTextAlignment(NSTextAlignmentRight);
    leftWordsNumLabel_->setBackgroundColor(UIColor::clearColor());
    leftWordsNumLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    bottomBar_->addSubview(leftWordsNumLabel_);
  }

  scrollView_ = UIScrollView::alloc()->initWithFrame(CGRectMake(0, T, size.width, std::max<CGFloat>(0, size.height - T)));
  scrollView_->setContentSize(scrollView_->bounds().size);
  scrollView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  root->addSubview(scrollView_);

  const CGSize scroll = scrollView_->bounds().size;
  const CGFloat w = scroll.width - 20;
  const CGFloat previewHeight = std::round(w * 0.43333333333333335);
  auto card = SNSShareDigestView::alloc()->initWithFrame(CGRectMake(10, 10, w, previewHeight));
  card->setDictShareInfo(dictShareInfo_);
  card->updateView();
  if (card->maxHeight() != previewHeight) {
    CGRect f = card->frame();
    f.size.height = static_cast<CGFloat>(card->maxHeight());
    card->setFrame(f);
  }
  preview_ = card;
  scrollView_->addSubview(preview_);
  const CGFloat previewBottom = CGRectGetMaxY(preview_->frame());

  shareContentTextView_ = UIPlaceHolderTextView::alloc()->initWithFrame(
      CGRectMake(10, previewBottom, w, std::max<CGFloat>(0, scroll.height - 40 - previewBottom - 10)));
  shareContentTextView_->setTextContainerInset(UIEdgeInsetsMake(5, 5, 5, 5));
  shareContentTextView_->setFont(QVResourceObjects::createFontNamedFzlthWithSize(plus ? 18 : 16));
  shareContentTextView_->setPlaceholder(Localized("STRING_SHARE_EMPTY_TIPS"));
  shareContentTextView_->setDelegate(Weak<UIScrollViewDelegate>(std::static_pointer_cast<SNSShareViewController>(self())));
  scrollView_->addSubview(shareContentTextView_);
  Ref<NSString> initial = shareType(dictShareInfo_) == kShareTypeDigest ? digestNotes(dictShareInfo_) : nullptr;
  if (shareType(dictShareInfo_) != kShareTypeDigest) {
    initial = text(dictShareInfo_, "description");
    if (!initial) initial = text(dictShareInfo_, "text_to_share");
  }
  if (!empty(initial)) shareContentTextView_->setText(initial);
  shareContentTextView_->becomeFirstResponder();
  updateCounter();
  root->bringSubviewToFront(bottomBar_);
}

void SNSShareViewController::updateCounter() {
  if (!leftWordsNumLabel_) return;
  const int64_t n = weiboContentLength(shareContentTextView_ ? shareContentTextView_->text() : nullptr);
  const bool over = n > kWeiboLimit;
  auto number = NSString::stringWithFormat("%lld", static_cast<long long>(over ? n - kWeiboLimit : kWeiboLimit - n));
  auto word = Localized(over ? "STRING_WORDS_EXCEED" : "STRING_WORDS_REMAIN");
  auto palette = QVResourceObjects::shareObject();
  auto shown = NSMutableAttributedString::alloc()->initWithString(NSString::stringWithFormat("%@  %@", number, word));
  const NSUInteger numberLength = number->length();
  shown->addAttribute_value_range(NSFontAttributeName, QVResourceObjects::createFontNamedHelveticaNeueLightWithSize(18),
                                  NSMakeRange(0, numberLength));
  shown->addAttribute_value_range(NSForegroundColorAttributeName, over ? palette->redAlertColor() : palette->textColor(),
                                  NSMakeRange(0, numberLength));
  const NSRange rest = NSMakeRange(numberLength, shown->length() - numberLength);
  shown->addAttribute_value_range(NSFontAttributeName, QVResourceObjects::createFontNamedFzlthWithSize(16), rest);
  shown->addAttribute_value_range(NSForegroundColorAttributeName, palette->textColor(), rest);
  leftWordsNumLabel_->setAttributedText(shown);
}

void SNSShareViewController::textViewDidChange(const Ref<UITextView>&) { updateCounter(); }

void SNSShareViewController::onUpdateDigestOnSharing(const id&) {
  if (saveDigestButton_) saveDigestButton_->setSelected(!saveDigestButton_->isSelected());
  userChoosedUpdateDigest_ = true;
}

void SNSShareViewController::cancelPost() {
  view()->endEditing(true);
  if (auto d = delegate_.lock())
    d->snsShareViewController_didCancelShare(std::static_pointer_cast<SNSShareViewController>(self()), dictShareInfo_);
}

void SNSShareViewController::donePost() {
  view()->endEditing(true);
  auto comment = shareContentTextView_ ? shareContentTextView_->text() : nullptr;
  put(dictShareInfo_, "new_text_to_share", comment ? comment : ""_ns);
  auto d = delegate_.lock();
  auto me = std::static_pointer_cast<SNSShareViewController>(self());
  if (snsType(dictShareInfo_) == SNSTypeSinaWeibo) {
    if (shareType(dictShareInfo_) == kShareTypeDigest && digest(dictShareInfo_)) {
      if (saveDigestButton_ && saveDigestButton_->isSelected() && d) d->snsShareViewController_saveDigest(me, dictShareInfo_);
    } else {
      auto alert = [](const char* key) {
        QVAlertViewController::alertViewWithTitle_message_cancelButtonTitle(nullptr, Localized(key), Localized("STRING_OK"));
      };
      const int64_t n = weiboContentLength(comment);
      if (n > kWeiboLimit) return alert("STRING_SEND_TOO_LONG");
      auto trimmed = comment ? comment->stringByTrimmingCharactersInSet(NSCharacterSet::whitespaceAndNewlineCharacterSet())
                             : nullptr;
      if (n < 1 || weiboContentLength(trimmed) < 1) return alert("STRING_SEND_TOO_SHORT");
    }
  }
  if (d) d->snsShareViewController_didShareWithInfo(me, dictShareInfo_);
}

void SNSShareViewController::onKeyboardWillChangeFrame(const Ref<NSNotification>& note) {
  if (!bottomBar_ || !note) return;
  auto info = note->userInfo();
  auto end = info ? as<NSValue>(info->objectForKey(UIKeyboardFrameEndUserInfoKey)) : nullptr;
  if (!end) return;
  auto root = view();
  const CGRect keyboard = root->convertRect_fromView(end->CGRectValue(), nullptr);
  auto duration = as<NSNumber>(info->objectForKey(UIKeyboardAnimationDurationUserInfoKey));
  auto curve = as<NSNumber>(info->objectForKey(UIKeyboardAnimationCurveUserInfoKey));
  const UIViewAnimationOptions options =
      curve ? static_cast<UIViewAnimationOptions>(curve->unsignedIntegerValue() << 16) : 0;
  Ref<UIView> bar = bottomBar_;
  Ref<UIScrollView> scroll = scrollView_;
  // The bar sits on the keyboard, and the comment ends where the bar begins.
  const CGFloat top = std::min(CGRectGetMinY(keyboard), root->bounds().size.height) - bar->frame().size.height;
  UIView::animateWithDuration_delay_options_animations_completion(
      duration ? duration->doubleValue() : 0.25, 0, options,
      [bar, scroll, top] {
        CGRect f = bar->frame();
        f.origin.y = top;
        bar->setFrame(f);
        if (scroll) {
          CGRect sf = scroll->frame();
          sf.size.height = std::max<CGFloat>(0, top - sf.origin.y);
          scroll->setFrame(sf);
        }
      },
      nullptr);
}
