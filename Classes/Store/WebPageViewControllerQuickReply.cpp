// The store page's quick reply bar: a one-off input whose text answers the
// page's command, and a persistent bar whose sends reach the page as the
// event "input".
#include <algorithm>

#include "Classes/BaseModule/Categories/Header/NSDictionary_QvAnswer.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/Store/Header/ContentInputView.h"
#include "Classes/Store/Header/WebPageViewController.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace {

using NSDictionary_QvAnswer::textOf;

bool Flag(const Ref<NSDictionary>& d, const char* key) {
  id v = d ? d->objectForKey(NSString::fromUTF8(key)) : nullptr;
  if (auto n = as<NSNumber>(v)) return n->boolValue();
  if (auto s = as<NSString>(v)) return s->isEqualToString("true"_ns) || s->isEqualToString("1"_ns);
  return false;
}

Ref<NSDictionary> Operation(int op) { return NSDictionary::of({{"operation"_ns, NSNumber::numberWithInt(op)}}); }

}  // namespace

void WebPageViewController::makeQuickReplyView(CGRect frame) {
  quickReplyView_ = ContentInputView::loadFromNib();
  quickReplyView_->setFrame(frame);
  view()->addSubview(quickReplyView_);
  quickReplyView_->btnSend()->addTarget_action_forControlEvents(self(), "onQuickReplySend:",
                                                                UIControlEventTouchUpInside);
  auto tap = UITapGestureRecognizer::alloc()->initWithTarget_action(self(), "onTapQuickReplyMask:");
  quickReplyView_->maskView()->addGestureRecognizer(tap);
}

void WebPageViewController::beginQuickReplyWithTip_prefix_sendButtonTitle(const Ref<NSString>& tip,
                                                                         const Ref<NSString>& prefix,
                                                                         const Ref<NSString>& sendTitle) {
  if (!isViewLoaded()) view();
  if (!quickReplyView_) makeQuickReplyView(view()->bounds());
  auto bar = quickReplyView_;
  auto text = bar->textView();
  if (tip && tip->length()) text->setPlaceholder(tip);
  auto kept = quickReplyText_ ? quickReplyText_ : ""_ns;
  if (!prefix || !prefix->length() || kept->hasPrefix(prefix)) {
    text->setText(kept);
  } else {
    bar->setPrefix(prefix);
    text->setText(prefix);
  }
  bar->setAlpha(0);
  if (sendTitle && sendTitle->length()) bar->btnSend()->setTitle_forState(sendTitle, UIControlStateNormal);
  bar->fitTextViewToSize();
  text->becomeFirstResponder();
  UIView::animateWithDuration_animations(0.3, [bar] { bar->setAlpha(1); });
}

void WebPageViewController::javaScriptApi_requestInputVisible(const Api&, const Ref<NSString>& json) {
  if (!isViewLoaded()) view();
  auto data = json ? json->dataUsingEncoding(NSUTF8StringEncoding) : nullptr;
  auto parsed = data && json->length() <= (1u << 20)
                    ? as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(data, 0, nullptr))
                    : nullptr;
  // An open one-off input gives way: its answer is a dismissal.
  if (quickReplyCallback_) {
    auto previous = std::move(quickReplyCallback_);
    quickReplyCallback_ = nullptr;
    previous(Operation(0));
  }
  requestInputVisibleParams_ = parsed ? NSMutableDictionary::dictionaryWithDictionary(parsed)
                                      : NSMutableDictionary::dictionary();
  auto& params = requestInputVisibleParams_;
  if (Flag(params, "show") && !quickReplyView_) {
    const CGRect b = view()->bounds();
    makeQuickReplyView(CGRectZero);
    const CGFloat s = quickReplyView_->inputBgView()->frame().size.height;
    quickReplyView_->setFrame(CGRectMake(0, b.size.height - s, b.size.width, s));
  }
  if (!quickReplyView_) return;
  auto text = quickReplyView_->textView();
  if (auto confirm = textOf(params, "confirm"); confirm && confirm->length())
    quickReplyView_->btnSend()->setTitle_forState(confirm, UIControlStateNormal);
  if (auto hint = textOf(params, "hint"); hint && hint->length()) {
    text->setPlaceholder(hint);
    text->setNeedsDisplay();
  }
  if (auto inputted = textOf(params, "inputted")) text->setText(inputted);
  quickReplyView_->fitTextViewToSize();
  if (Flag(params, "focus")) text->becomeFirstResponder();
}

void WebPageViewController::onKeyboardWillChangeFrame(const Ref<NSNotification>& note) {
  if (!quickReplyView_ || !quickReplyView_->textView()->isFirstResponder()) return;
  adjustQuickReplyPositionForKeyboardFrame(note);
  quickReplyText_ = quickReplyView_->textView()->text();
}

void WebPageViewController::adjustQuickReplyPositionForKeyboardFrame(const Ref<NSNotification>& note) {
  if (!quickReplyView_ || !isViewLoaded()) return;
  auto bar = quickReplyView_;
  if (requestInputVisibleParams_ && Flag(requestInputVisibleParams_, "show")) bar->maskView()->setAlpha(0);
  auto info = note ? note->userInfo() : nullptr;
  auto begin = info ? as<NSValue>(info->objectForKey(UIKeyboardFrameBeginUserInfoKey)) : nullptr;
  auto end = info ? as<NSValue>(info->objectForKey(UIKeyboardFrameEndUserInfoKey)) : nullptr;
  auto duration = info ? as<NSNumber>(info->objectForKey(UIKeyboardAnimationDurationUserInfoKey)) : nullptr;
  auto curve = info ? as<NSNumber>(info->objectForKey(UIKeyboardAnimationCurveUserInfoKey)) : nullptr;
  auto root = view();
  const CGRect bounds = root->bounds();
  const CGFloat H = bounds.size.height, W = bounds.size.width;
  auto top = [&root](const Ref<NSValue>& v, CGFloat fallback) {
    if (!v) return fallback;
    return root->convertRect_fromView(v->CGRectValue(), nullptr).origin.y;
  };
  const CGFloat b = top(begin, H), e = top(end, H);
  bar->setFrame(CGRectMake(0, 0, W, std::min(H, b)));
  const NSTimeInterval seconds = duration ? duration->doubleValue() : 0.25;
  const UIViewAnimationOptions options =
      curve ? static_cast<UIViewAnimationOptions>(curve->integerValue()) << 16 : UIViewAnimationOptions{0};
  UIView::animateWithDuration_delay_options_animations_completion(
      seconds, 0, options,
      [bar, W, H, e] {
        bar->maskView()->setAlpha(0.6);
        bar->setFrame(CGRectMake(0, 0, W, std::min(H, e)));
      },
      nullptr);
}

void WebPageViewController::onQuickReplySend(const id&) {
  if (!quickReplyView_) return;
  auto bar = quickReplyView_;
  auto textView = bar->textView();
  textView->resignFirstResponder();
  auto whitespace = NSCharacterSet::whitespaceAndNewlineCharacterSet();
  auto text = textView->text() ? textView->text()->stringByTrimmingCharactersInSet(whitespace) : ""_ns;
  auto prefix = bar->prefix();
  const bool onlyPrefix = prefix && prefix->length() && prefix->stringByTrimmingCharactersInSet(whitespace)->isEqualToString(text);
  if (!text->length() || onlyPrefix) {
    Weak<UIPlaceHolderTextView> weak = textView;
    UIView_QVExtend::qvShowStaticHUD_duration_completion(
        bar, NSLocalizedString("STRING_PLEASE_INPUT_REPLY"_ns, nullptr), 1.5f, [weak] {
          if (auto t = weak.lock()) t->becomeFirstResponder();
        });
    return;
  }
  if (quickReplyCallback_) {
    auto answer = std::move(quickReplyCallback_);
    quickReplyCallback_ = nullptr;
    answer(NSDictionary::of({{"operation"_ns, NSNumber::numberWithInt(1)}, {"text"_ns, text}}));
    textView->setText(""_ns);
    quickReplyText_ = ""_ns;
  }
  if (requestInputVisibleParams_) {
    auto event = NSMutableDictionary::dictionary();
    event->setObject_forKey(NSNumber::numberWithInt(1), "operation"_ns);
    event->setObject_forKey(text, "text"_ns);
    if (auto flag = requestInputVisibleParams_->objectForKey("flag"_ns)) event->setObject_forKey(flag, "flag"_ns);
    if (jsApi_) jsApi_->notifyInput(event);
    requestInputVisibleParams_->setObject_forKey(NSNumber::numberWithBool(true), "sent"_ns);
    auto inputted = textOf(requestInputVisibleParams_, "inputted");
    textView->setText(inputted ? inputted : ""_ns);
    quickReplyText_ = textView->text();
  }
  hideQuickReply();
}

void WebPageViewController::onTapQuickReplyMask(const id&) { hideQuickReply(); }

void WebPageViewController::hideQuickReply() {
  if (!quickReplyView_) return;
  auto bar = quickReplyView_;
  bar->textView()->resignFirstResponder();
  const bool persistent = requestInputVisibleParams_ && Flag(requestInputVisibleParams_, "show");
  Weak<WebPageViewController> weak = std::static_pointer_cast<WebPageViewController>(self());
  UIView::animateWithDuration_animations_completion(
      0.3,
      [bar, persistent] {
        if (persistent)
          bar->maskView()->setAlpha(0);
        else
          bar->setAlpha(0);
      },
      [weak, bar, persistent](bool) {
        auto me = weak.lock();
        if (!me) return;
        if (persistent) {
          bar->maskView()->setAlpha(0.6);
          const CGFloat H = me->view()->bounds().size.height, s = bar->inputBgView()->frame().size.height;
          CGRect f = bar->frame();
          bar->setFrame(CGRectMake(f.origin.x, H - s, f.size.width, s));
        } else {
          bar->removeFromSuperview();
          if (me->quickReplyView_ == bar) me->quickReplyView_ = nullptr;
        }
        if (me->quickReplyCallback_) {
          auto answer = std::move(me->quickReplyCallback_);
          me->quickReplyCallback_ = nullptr;
          answer(Operation(0));
        }
        auto params = me->requestInputVisibleParams_;
        if (params && !Flag(params, "sent") && me->jsApi_) me->jsApi_->notifyInput(Operation(0));
      });
}
