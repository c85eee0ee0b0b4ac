// UIView's animations: block and begin/commit forms record the changes made
// inside them and turn each into a basic animation of the layer when the
// block ends, all in one completion group; transitions add a CATransition.
#include <algorithm>
#include <cmath>

#include "Platform/UIKit/Header/UIView.h"
#include "Platform/UIKit/Source/Internal.h"

namespace {

// The layer properties a view animates; other changes inside a block are
// immediate.
bool ViewAnimates(std::string_view key) {
  return key == "bounds" || key == "position" || key == "transform" || key == "opacity" ||
         key == "backgroundColor" || key == "contentsRect" || key == "sublayerTransform";
}

struct Change {
  Weak<CALayer> layer;
  Ref<NSString> key;
  id from;
  id to;
};

struct Context {
  double duration = 0.2;
  double delay = 0;
  UIViewAnimationOptions options = 0;
  UIViewAnimationCurve curve = UIViewAnimationCurveEaseInOut;
  float repeatCount = 0;
  bool autoreverses = false;
  bool fromCurrentState = false;
  bool animatesContent = true;  // false inside a transition's block
  std::vector<Change> changes;
  std::shared_ptr<uikit::CompletionGroup> group;
  // Begin/commit form.
  bool legacy = false;
  Ref<NSString> animationID;
  void* context = nullptr;
  id delegate;
  SEL willStart, didStop;
};

std::vector<Context>& Contexts() {
  static auto* c = new std::vector<Context>();
  return *c;
}

bool gAnimationsEnabled = true;
int gWithoutAnimation = 0;

Ref<CAMediaTimingFunction> CurveFunction(UIViewAnimationCurve c) {
  switch (c) {
    case UIViewAnimationCurveEaseIn:
      return CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseIn);
    case UIViewAnimationCurveEaseOut:
      return CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseOut);
    case UIViewAnimationCurveLinear:
      return CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionLinear);
    default:
      return CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseInEaseOut);
  }
}

UIViewAnimationCurve CurveOfOptions(UIViewAnimationOptions o) {
  return static_cast<UIViewAnimationCurve>((o >> 16) & 3);
}

// Records a change made inside a block (called as the layer's action).
class PendingAction : public NSObject, public CAAction {
  NS_CLASS(PendingAction, NSObject)
 public:
  id from;
  void runActionForKey_object_arguments(const Ref<NSString>& key, const id& object,
                                        const Ref<NSDictionary>&) override {
    auto layer = as<CALayer>(object);
    if (!layer || Contexts().empty()) return;
    auto& ctx = Contexts().back();
    const auto* info = uikit::FindKey(key->utf8());
    if (!info) return;
    const id to = uikit::ToObject(info->get(layer->model()));
    for (auto& c : ctx.changes)
      if (c.layer.lock() == layer && c.key->isEqual(key)) {
        c.to = to;
        return;
      }
    ctx.changes.push_back(Change{layer, key, from, to});
  }
};

// Adds the animations of a finished context to their layers.
void Flush(Context& ctx) {
  for (auto& c : ctx.changes) {
    auto layer = c.layer.lock();
    if (!layer) continue;
    auto a = CABasicAnimation::animationWithKeyPath(c.key);
    a->setFromValue(c.from);
    a->setToValue(c.to);
    a->setDuration(ctx.duration);
    a->setTimingFunction(CurveFunction(ctx.curve));
    if (ctx.repeatCount > 0) a->setRepeatCount(ctx.repeatCount);
    a->setAutoreverses(ctx.autoreverses);
    a->blocksInteraction = !(ctx.options & UIViewAnimationOptionAllowUserInteraction);
    if (ctx.delay > 0) {
      a->setBeginTime(layer->localTime() + ctx.delay);
      // The old value shows while the animation waits.
      a->setFillMode(kCAFillModeBackwards);
    }
    uikit::Transactions().push_back(uikit::TransactionFrame{});
    auto& frame = uikit::Transactions().back();
    frame.group = ctx.group;
    layer->addAnimation_forKey(a, c.key);
    uikit::Transactions().pop_back();
  }
  ctx.changes.clear();
}

void Begin(Context ctx) {
  if (!ctx.group) ctx.group = std::make_shared<uikit::CompletionGroup>();
  Contexts().push_back(std::move(ctx));
}

void End() {
  if (Contexts().empty()) return;
  if (Contexts().back().options & UIViewAnimationOptionLayoutSubviews) {
    // Laid out inside the block, so the subviews' new frames animate too.
    std::vector<Ref<UIView>> views;
    for (auto& c : Contexts().back().changes)
      if (auto l = c.layer.lock())
        if (auto v = std::dynamic_pointer_cast<UIView>(l->delegate().lock());
            v && std::find(views.begin(), views.end(), v) == views.end())
          views.push_back(v);
    for (auto& v : views) v->layoutIfNeeded();
  }
  Context ctx = std::move(Contexts().back());
  Contexts().pop_back();
  if (ctx.duration > 0 && gAnimationsEnabled) Flush(ctx);
  ctx.group->seal();
}

void AddTransition(const Ref<UIView>& view, UIViewAnimationOptions transitionBits, double duration,
                   UIViewAnimationCurve curve, const std::shared_ptr<uikit::CompletionGroup>& group) {
  if (!view || duration <= 0 || !gAnimationsEnabled) return;
  const NSUInteger kind = (transitionBits >> 20) & 7;
  if (kind == 0) return;
  auto t = CATransition::new_();
  switch (kind) {
    case 1:
      t->setType(kUIKitTransitionFlipFromLeft);
      break;
    case 2:
      t->setType(kUIKitTransitionFlipFromRight);
      break;
    case 3:
      t->setType(kUIKitTransitionCurlUp);
      break;
    case 4:
      t->setType(kUIKitTransitionCurlDown);
      break;
    case 6:
      t->setType(kUIKitTransitionFlipFromTop);
      break;
    case 7:
      t->setType(kUIKitTransitionFlipFromBottom);
      break;
    default:
      t->setType(kCATransitionFade);
      break;
  }
  t->setDuration(duration);
  t->setTimingFunction(CurveFunction(curve));
  uikit::Transactions().push_back(uikit::TransactionFrame{});
  uikit::Transactions().back().group = group;
  view->layer()->addAnimation_forKey(t, kCATransition);
  uikit::Transactions().pop_back();
}

}  // namespace

namespace uikit {
void ResetViewAnimations() {
  Contexts().clear();
  gAnimationsEnabled = true;
  gWithoutAnimation = 0;
}
}  // namespace uikit

id UIView::actionForLayer_forKey(const Ref<CALayer>& layer, const Ref<NSString>& key) {
  auto& ctxs = Contexts();
  if (ctxs.empty() || !gAnimationsEnabled || gWithoutAnimation > 0 || !key) return NSNull::null();
  const Context& ctx = ctxs.back();
  if (!ctx.animatesContent || ctx.duration <= 0) return NSNull::null();
  const std::string k = key->utf8();
  if (!ViewAnimates(k)) return NSNull::null();
  const auto* info = uikit::FindKey(k);
  if (!info) return NSNull::null();
  auto action = PendingAction::new_();
  // The old value: the shown one when starting from the current state.
  action->from = uikit::ToObject(info->get(ctx.fromCurrentState ? layer->presentation() : layer->model()));
  return action;
}

void UIView::animateWithDuration_animations(NSTimeInterval duration, std::function<void()> animations) {
  animateWithDuration_delay_options_animations_completion(duration, 0, 0, std::move(animations), nullptr);
}

void UIView::animateWithDuration_animations_completion(NSTimeInterval duration, std::function<void()> animations,
                                                       std::function<void(bool)> completion) {
  animateWithDuration_delay_options_animations_completion(duration, 0, 0, std::move(animations),
                                                          std::move(completion));
}

void UIView::animateWithDuration_delay_options_animations_completion(NSTimeInterval duration, NSTimeInterval delay,
                                                                     UIViewAnimationOptions options,
                                                                     std::function<void()> animations,
                                                                     std::function<void(bool)> completion) {
  UIKIT_MAIN_THREAD("UIView::animateWithDuration");
  Context ctx;
  ctx.duration = duration;
  ctx.delay = delay;
  ctx.options = options;
  ctx.curve = CurveOfOptions(options);
  ctx.fromCurrentState = options & UIViewAnimationOptionBeginFromCurrentState;
  if (options & UIViewAnimationOptionRepeat) ctx.repeatCount = HUGE_VALF;
  ctx.autoreverses = options & UIViewAnimationOptionAutoreverse;
  ctx.group = std::make_shared<uikit::CompletionGroup>();
  if (completion) ctx.group->done = std::move(completion);
  Begin(std::move(ctx));
  if (animations) animations();
  End();
}

void UIView::
    animateWithDuration_delay_usingSpringWithDamping_initialSpringVelocity_options_animations_completion(
        NSTimeInterval duration, NSTimeInterval delay, CGFloat, CGFloat, UIViewAnimationOptions options,
        std::function<void()> animations, std::function<void(bool)> completion) {
  options = (options & ~(UIViewAnimationOptions(3) << 16)) | UIViewAnimationOptionCurveEaseOut;
  animateWithDuration_delay_options_animations_completion(duration, delay, options, std::move(animations),
                                                          std::move(completion));
}

void UIView::transitionWithView_duration_options_animations_completion(const Ref<UIView>& view,
                                                                        NSTimeInterval duration,
                                                                        UIViewAnimationOptions options,
                                                                        std::function<void()> animations,
                                                                        std::function<void(bool)> completion) {
  UIKIT_MAIN_THREAD("UIView::transitionWithView");
  Context ctx;
  ctx.duration = duration;
  ctx.options = options;
  ctx.curve = CurveOfOptions(options);
  ctx.animatesContent = options & UIViewAnimationOptionAllowAnimatedContent;
  ctx.group = std::make_shared<uikit::CompletionGroup>();
  if (completion) ctx.group->done = std::move(completion);
  // The picture is taken before the block changes anything.
  AddTransition(view, options, duration, ctx.curve, ctx.group);
  Begin(std::move(ctx));
  if (animations) animations();
  End();
}

void UIView::transitionFromView_toView_duration_options_completion(const Ref<UIView>& fromView,
                                                                  const Ref<UIView>& toView,
                                                                  NSTimeInterval duration,
                                                                  UIViewAnimationOptions options,
                                                                  std::function<void(bool)> completion) {
  auto container = fromView ? fromView->superview() : nullptr;
  const bool showHide = options & UIViewAnimationOptionShowHideTransitionViews;
  transitionWithView_duration_options_animations_completion(
      container, duration, options,
      [fromView, toView, container, showHide] {
        if (!fromView || !toView) return;
        if (showHide) {
          fromView->setHidden(true);
          toView->setHidden(false);
          return;
        }
        if (container && toView->superview() != container) {
          container->insertSubview_aboveSubview(toView, fromView);
        }
        fromView->removeFromSuperview();
      },
      std::move(completion));
}

void UIView::performWithoutAnimation(const std::function<void()>& actions) {
  ++gWithoutAnimation;
  if (actions) actions();
  --gWithoutAnimation;
}

void UIView::setAnimationsEnabled(bool enabled) { gAnimationsEnabled = enabled; }
bool UIView::areAnimationsEnabled() { return gAnimationsEnabled; }

// ------------------------------------------------------ begin / commit

void UIView::beginAnimations_context(const Ref<NSString>& animationID, void* context) {
  UIKIT_MAIN_THREAD("UIView::beginAnimations");
  Context ctx;
  ctx.legacy = true;
  ctx.animationID = animationID;
  ctx.context = context;
  ctx.group = std::make_shared<uikit::CompletionGroup>();
  Begin(std::move(ctx));
}

namespace {
Context* Legacy(const char* what) {
  auto& c = Contexts();
  if (c.empty() || !c.back().legacy) {
    ProgrammingFaults::report("uikit", std::string(what) + " outside beginAnimations");
    return nullptr;
  }
  return &c.back();
}

// Calls a selector of the animation delegate with as many of (animationID,
// finished, context) as it takes.
void CallDelegate(const id& delegate, SEL sel, const Ref<NSString>& animationID, bool finished, void* context,
                  bool withFinished) {
  if (!delegate || !sel) return;
  bool found = false;
  std::vector<std::any> args;
  const int arity = sel.arity();
  if (arity >= 1) args.emplace_back(id(animationID));
  if (withFinished) {
    if (arity >= 2) args.emplace_back(id(box(finished)));
    if (arity >= 3) args.emplace_back(context);
  } else if (arity >= 2) {
    args.emplace_back(context);
  }
  delegate->invokeSelector(sel, args, &found);
}
}  // namespace

void UIView::commitAnimations() {
  Context* ctx = Legacy("commitAnimations");
  if (!ctx) return;
  const id delegate = ctx->delegate;
  const SEL didStop = ctx->didStop, willStart = ctx->willStart;
  const Ref<NSString> animationID = ctx->animationID;
  void* context = ctx->context;
  if (delegate && didStop) {
    ctx->group->done = [delegate, didStop, animationID, context](bool finished) {
      CallDelegate(delegate, didStop, animationID, finished, context, true);
    };
  }
  if (delegate && willStart) {
    RunLoop::main().schedule(ctx->delay, [delegate, willStart, animationID, context] {
      CallDelegate(delegate, willStart, animationID, false, context, false);
    });
  }
  End();
}

void UIView::setAnimationDuration(NSTimeInterval d) {
  if (auto* c = Legacy("setAnimationDuration")) c->duration = d;
}
void UIView::setAnimationDelay(NSTimeInterval d) {
  if (auto* c = Legacy("setAnimationDelay")) c->delay = d;
}
void UIView::setAnimationCurve(UIViewAnimationCurve curve) {
  if (auto* c = Legacy("setAnimationCurve")) c->curve = curve;
}
void UIView::setAnimationRepeatCount(float count) {
  if (auto* c = Legacy("setAnimationRepeatCount")) c->repeatCount = count;
}
void UIView::setAnimationRepeatAutoreverses(bool a) {
  if (auto* c = Legacy("setAnimationRepeatAutoreverses")) c->autoreverses = a;
}
void UIView::setAnimationBeginsFromCurrentState(bool f) {
  if (auto* c = Legacy("setAnimationBeginsFromCurrentState")) c->fromCurrentState = f;
}
void UIView::setAnimationDelegate(const id& delegate) {
  if (auto* c = Legacy("setAnimationDelegate")) c->delegate = delegate;
}
void UIView::setAnimationWillStartSelector(SEL s) {
  if (auto* c = Legacy("setAnimationWillStartSelector")) c->willStart = s;
}
void UIView::setAnimationDidStopSelector(SEL s) {
  if (auto* c = Legacy("setAnimationDidStopSelector")) c->didStop = s;
}
void UIView::setAnimationTransition_forView_cache(UIViewAnimationTransition transition, const Ref<UIView>& view,
                                                  bool) {
  auto* c = Legacy("setAnimationTransition");
  if (!c) return;
  UIViewAnimationOptions bits = 0;
  switch (transition) {
    case UIViewAnimationTransitionFlipFromLeft:
      bits = UIViewAnimationOptionTransitionFlipFromLeft;
      break;
    case UIViewAnimationTransitionFlipFromRight:
      bits = UIViewAnimationOptionTransitionFlipFromRight;
      break;
    case UIViewAnimationTransitionCurlUp:
      bits = UIViewAnimationOptionTransitionCurlUp;
      break;
    case UIViewAnimationTransitionCurlDown:
      bits = UIViewAnimationOptionTransitionCurlDown;
      break;
    default:
      return;
  }
  AddTransition(view, bits, c->duration, c->curve, c->group);
}
