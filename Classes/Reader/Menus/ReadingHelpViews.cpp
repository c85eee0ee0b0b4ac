#include "Classes/Reader/Menus/Header/ReadingHelpViews.h"

#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/UIKit/Header/CALayer.h"
#include "Platform/UIKit/Header/UIImageView.h"

namespace {

Ref<NSString> text(const char* key) {
  return NSBundle::mainBundle()->localizedStringForKey_value_table(nsstr(key), ""_ns, nullptr);
}
double textSize() { return QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(16, 18, 16); }
Ref<UserSettings> settings() {
  auto hub = AccountManager::sharedManager();
  return hub ? hub->userSetting() : nullptr;
}
Ref<UILabel> helpLabel(CGRect frame) {
  auto l = UILabel::alloc()->initWithFrame(frame);
  l->setFont(QVResourceObjects::createFontNamedFzlthWithSize(textSize()));
  l->setNumberOfLines(2);
  l->setTextColor(UIColor::whiteColor());
  l->setBackgroundColor(UIColor::clearColor());
  return l;
}

struct GestureLook {
  const char* picture;
  const char* key;
};
const GestureLook* lookOf(int32_t type) {
  static const GestureLook looks[] = {{"intro_2finger_right", "HELP_READING_2FINGERS_RIGHT"},
                                      {"intro_2finger_updown", "HELP_READING_2FINGERS_UPDWON"},
                                      {"intro_finger_down", "HELP_READING_1FINGERS_DOWN"},
                                      {"intro_finger_double_click", "STRING_READING_COMIC_BOOK_DBLCLICK_TIP"}};
  return type >= 0 && type < 4 ? &looks[type] : nullptr;
}

void fadeOutAndRemove(const Ref<UIView>& v, double time) {
  UIView::animateWithDuration_animations_completion(
      time, [v] { v->setAlpha(0); }, [v](bool) { v->removeFromSuperview(); });
}

}  // namespace

// ------------------------------------------------------------ tap zones

void BaseReadingHelpView::registerMethods(NSMethodTable& t) {
  t.add("onTap:", &BaseReadingHelpView::onTap);
  t.add("otherGesture:", &BaseReadingHelpView::otherGesture);
}

Ref<BaseReadingHelpView> BaseReadingHelpView::initWithFrame(CGRect frame) {
  if (!UIView::initWithFrame(frame)) return nullptr;
  initialize();
  return std::static_pointer_cast<BaseReadingHelpView>(self());
}

void BaseReadingHelpView::initialize() {
  addGestureRecognizer(UITapGestureRecognizer::alloc()->initWithTarget_action(self(), SEL("onTap:")));
  addGestureRecognizer(UIPanGestureRecognizer::alloc()->initWithTarget_action(self(), SEL("otherGesture:")));
  auto press = std::static_pointer_cast<UILongPressGestureRecognizer>(
      UILongPressGestureRecognizer::alloc()->initWithTarget_action(self(), SEL("otherGesture:")));
  press->setMinimumPressDuration(0);
  press->setAllowableMovement(10000);
  press->setNumberOfTouchesRequired(2);
  addGestureRecognizer(press);
  setBackgroundColor(UIColor::colorWithWhite_alpha(0, 0.8));
  CGSize s = bounds().size;
  double left = std::round(0.3 * s.width), middle = std::round(0.4 * s.width);
  auto lineColor = UIColor::colorWithRed_green_blue_alpha(38 / 255.0, 164 / 255.0, 237 / 255.0, 0.4);
  for (double x : {left, left + middle}) {
    auto line = UIView::alloc()->initWithFrame(CGRectMake(x, 0, 1, s.height));
    line->setBackgroundColor(lineColor);
    line->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                              UIViewAutoresizingFlexibleHeight);
    addSubview(line);
  }
  double B = QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(70, 70, 120);
  double D = QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(81, 90, 81);
  struct Zone {
    double start, width;
    const char* icon;
    const char* key;
  };
  // The right zone's box sits as if that zone were as wide as the left.
  const Zone zones[] = {{0, left, "intro_read01_left", "HELP_READING_PAGEUP"},
                        {left, middle, "intro_read01_menu", "HELP_READING_MENU"},
                        {left + middle, left, "intro_read01_right", "HELP_READING_PAGEDWON"}};
  for (const auto& z : zones) {
    auto box = UIView::alloc()->initWithFrame(
        CGRectMake(z.start + std::round((z.width - B) / 2), std::round((s.height - D) / 2), B, D));
    box->setBackgroundColor(UIColor::clearColor());
    box->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                             UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
    auto icon = UIImageView::alloc()->initWithImage(UIImage::imageNamed(nsstr(z.icon)));
    icon->setFrame(CGRectMake((B - 41) / 2, 0, 41, 41));
    box->addSubview(icon);
    auto label = helpLabel(CGRectMake(0, 41, B, D - 41));
    label->setTextAlignment(NSTextAlignmentCenter);
    label->setText(text(z.key));
    box->addSubview(label);
    addSubview(box);
    boxes_.push_back(box);
  }
  auto finger = UIImageView::alloc()->initWithImage(UIImage::imageNamed("intro_read01_finger"_ns));
  CGSize fs = finger->frame().size;
  finger->setFrame(CGRectMake(-35, 84, fs.width, fs.height));
  boxes_[1]->addSubview(finger);
}

void BaseReadingHelpView::onTap(const id&) {
  HelpManager::completeReadingHelpView_isReflow(std::static_pointer_cast<BaseReadingHelpView>(self()), isReflow_);
  if (closeBlock_) closeBlock_();
}

void BaseReadingHelpView::otherGesture(const id&) {}

// ------------------------------------------------------- gesture panel

void ReadingGestureHelpView::registerMethods(NSMethodTable& t) { t.add("onTimer:", &ReadingGestureHelpView::onTimer); }

Ref<ReadingGestureHelpView> ReadingGestureHelpView::initWithFrame_andGestureType(CGRect frame, int32_t type) {
  if (!UIView::initWithFrame(frame)) return nullptr;
  type_ = type;
  initialize();
  return std::static_pointer_cast<ReadingGestureHelpView>(self());
}

ReadingGestureHelpView::~ReadingGestureHelpView() { stopAnimation(); }

void ReadingGestureHelpView::initialize() {
  CGSize s = bounds().size;
  auto back = UIView::alloc()->initWithFrame(bounds());
  back->setBackgroundColor(UIColor::colorWithWhite_alpha(0, 0.7));
  back->layer()->setCornerRadius(6);
  back->layer()->setMasksToBounds(true);
  addSubview(back);
  layer()->setShadowColor(UIColor::blackColor()->CGColor());
  layer()->setShadowOffset(CGSizeMake(0, 4));
  layer()->setShadowOpacity(0.6f);
  layer()->setShadowRadius(8);
  const GestureLook* look = lookOf(type_);
  double w = 0, M = 14;
  if (look) {
    auto iv = UIImageView::alloc()->initWithImage(UIImage::imageNamed(nsstr(look->picture)));
    CGSize is = iv->frame().size;
    w = is.width;
    M = std::round((s.height - is.height) / 2);
    iv->setFrame(CGRectMake(M, M, is.width, is.height));
    addSubview(iv);
    image_ = iv;
  }
  label_ = helpLabel(CGRectMake(w + M + 2, 0, s.width - 2 * M - w, s.height));
  if (look) label_->setText(text(look->key));
  addSubview(label_);
}

void ReadingGestureHelpView::startAnimation() {
  stopAnimation();
  step_ = 0;
  // A weak hold: the timer must not keep the panel alive.
  Weak<ReadingGestureHelpView> weak = std::static_pointer_cast<ReadingGestureHelpView>(self());
  timer_ = NSTimer::scheduledTimerWithTimeInterval_repeats_block(2.0, true, [weak](const Ref<NSTimer>& t) {
    if (auto v = weak.lock()) v->onTimer(t);
  });
  timer_->fire();
}

void ReadingGestureHelpView::stopAnimation() {
  if (timer_) timer_->invalidate();
  timer_ = nullptr;
}

void ReadingGestureHelpView::onTimer(const id&) {
  int64_t taken = step_++;
  if (taken == 2) HelpManager::completeReadingGestureHelpWithType_time_forView(type_, 1.0, superview());
  double dx = 0, dy = 0;
  double steps[3] = {0, 0, 0};
  switch (type_) {
    case 0: steps[0] = 2, steps[1] = -4, steps[2] = 3; dx = 1; break;
    case 1: steps[0] = -2, steps[1] = 4, steps[2] = -3; dy = 1; break;
    case 2:
    case 3: steps[0] = 2, steps[1] = -4, steps[2] = 3; dy = 1; break;
    default: return;
  }
  CGRect start = frame();
  Weak<UIView> weak = self();
  auto shift = [weak, dx, dy](double by) {
    if (auto v = weak.lock()) {
      CGRect f = v->frame();
      v->setFrame(CGRectOffset(f, dx * by, dy * by));
    }
  };
  UIView::animateWithDuration_animations_completion(0.1, [=] { shift(steps[0]); }, [=](bool) {
    UIView::animateWithDuration_animations_completion(0.1, [=] { shift(steps[1]); }, [=](bool) {
      UIView::animateWithDuration_animations_completion(0.1, [=] { shift(steps[2]); }, [=](bool) {
        UIView::animateWithDuration_animations_completion(0.1, [=] {
          if (auto v = weak.lock()) v->setFrame(start);
        }, nullptr);
      });
    });
  });
}

// ------------------------------------------------------------ manager

bool HelpManager::gestureHelpSeen(int32_t type) {
  auto s = settings();
  if (!s) return false;
  switch (type) {
    case 0: return s->helpReadingTwoFingersRight();
    case 1: return s->helpReadingTwoFingersUpAndDown();
    case 2: return s->helpReadingFingerDown();
    case 3: return s->helpComicDoubleClick();
    default: return false;
  }
}

bool HelpManager::hasOtherReadingHelpForView(const Ref<UIView>& view) {
  if (!view) return false;
  auto subs = view->subviews();
  for (NSUInteger i = 0; i < subs->count(); ++i) {
    auto v = subs->objectAtIndexAs<UIView>(i);
    if (v && v->tag() >= kReadingGestureHelpTag && v->tag() <= kReadingGestureHelpTag + 5) return true;
  }
  return false;
}

void HelpManager::showReadingHelpForView_isReflow_onClose(const Ref<UIView>& view, bool isReflow,
                                                          std::function<void()> onClose) {
  auto s = settings();
  if (!view || !s) return;
  if (s->helpReading()) {
    if (isReflow && !s->helpReadingFingerUp() && s->openedOneBook() && onClose) onClose();
    return;
  }
  auto help = BaseReadingHelpView::alloc()->initWithFrame(view->bounds());
  help->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  help->setAlpha(0);
  // Rotation holds while the help is shown.
  help->setTag(kReadingHelpViewTag);
  help->setIsReflow(isReflow);
  help->setCloseBlock(std::move(onClose));
  view->addSubview(help);
  UIView::animateWithDuration_animations(0.3, [help] { help->setAlpha(1); });
}

void HelpManager::completeReadingHelpView_isReflow(const Ref<BaseReadingHelpView>& help, bool isReflow) {
  auto s = settings();
  if (s) {
    s->setHelpReading(true);
    s->save();
  }
  if (!help) return;
  Ref<UIView> host = help->superview();
  fadeOutAndRemove(help, 0.3);
  if (host && s && !s->helpReadingFingerUp()) {
    Weak<UIView> weak = host;
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(0.6 * NSEC_PER_SEC)),
                   dispatch_get_main_queue(), [weak, isReflow] {
                     if (auto v = weak.lock()) showReadingHelpForView_isReflow_onClose(v, isReflow, nullptr);
                   });
  }
}

CGRect HelpManager::gestureHelpFrameForType_inSize_final(int32_t type, CGSize vs, bool final) {
  const bool plus = QVLayoutBase::isIPhone6Plus();
  const bool pad = QVLayoutBase::isPadIdiom();
  const double h = plus ? 68 : 58;
  double w = 0, x = 0, y = 0, startX = 0;
  switch (type) {
    case 0:
      w = plus ? 265 : 235;
      x = std::round((vs.width - w) / (pad ? 3 : 2));
      y = std::round((vs.height - h) / 2);
      startX = plus ? -260 : -240;
      break;
    case 1:
      w = plus ? 260 : 240;
      x = startX = std::round((vs.width - w) / 2);
      y = std::round((vs.height - h) * 0.5);
      break;
    case 2:
      w = plus ? 235 : 225;
      x = vs.width - w - 12;
      y = 80;
      startX = vs.width;
      break;
    case 3:
      w = plus ? 310 : 282;
      x = startX = std::round((vs.width - w) / 2);
      y = std::round((vs.height - h) * 0.75);
      break;
    default:
      return CGRectZero;
  }
  return CGRectMake(final ? x : startX, y, w, h);
}

void HelpManager::showReadingGestureHelpWithType_forView(int32_t type, const Ref<UIView>& view) {
  if (!view || type < 0 || type > 3 || hasOtherReadingHelpForView(view) || gestureHelpSeen(type)) return;
  CGSize vs = view->bounds().size;
  CGRect end = gestureHelpFrameForType_inSize_final(type, vs, true);
  CGRect start = gestureHelpFrameForType_inSize_final(type, vs, false);
  auto help = ReadingGestureHelpView::alloc()->initWithFrame_andGestureType(start, type);
  help->setTag(kReadingGestureHelpTag + type);
  help->setAlpha(0);
  help->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                            UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
  help->setUserInteractionEnabled(false);
  view->addSubview(help);
  double time = QVLayoutBase::isPadIdiom() ? 0.6 : 0.4;
  UIView::animateWithDuration_animations_completion(
      time,
      [help, end] {
        help->setAlpha(1);
        help->setFrame(end);
      },
      [help](bool) { help->startAnimation(); });
}

bool HelpManager::isHelpViewInView(const Ref<UIView>& view) {
  if (!view) return false;
  auto subs = view->subviews();
  for (NSUInteger i = 0; subs && i < subs->count(); ++i) {
    auto v = subs->objectAtIndexAs<UIView>(i);
    if (v && v->tag() == kReadingHelpViewTag) return true;
  }
  return false;
}

void HelpManager::completeReadingGestureHelpWithType_time_forView(int32_t type, double time, const Ref<UIView>& view) {
  auto s = settings();
  if (s && !gestureHelpSeen(type)) {
    switch (type) {
      case 0: s->setHelpReadingTwoFingersRight(true); break;
      case 1: s->setHelpReadingTwoFingersUpAndDown(true); break;
      case 2: s->setHelpReadingFingerDown(true); break;
      case 3: s->setHelpComicDoubleClick(true); break;
      default: break;
    }
    s->save();
  }
  if (!view) return;
  auto help = view->viewWithTag(kReadingGestureHelpTag + type);
  if (!help) return;
  if (auto g = std::dynamic_pointer_cast<ReadingGestureHelpView>(help)) g->stopAnimation();
  fadeOutAndRemove(help, time);
}
