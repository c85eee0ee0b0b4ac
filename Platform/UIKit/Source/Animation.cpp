#include <algorithm>
#include <cmath>

#include "Platform/UIKit/Source/Internal.h"

CFTimeInterval CACurrentMediaTime() { return RunLoop::main().now(); }

// ---------------------------------------------------- timing functions

Ref<CAMediaTimingFunction> CAMediaTimingFunction::functionWithName(const Ref<NSString>& name) {
  if (!name) return nullptr;
  const std::string n = name->utf8();
  if (n == "linear") return functionWithControlPoints(0, 0, 1, 1);
  if (n == "easeIn") return functionWithControlPoints(0.42f, 0, 1, 1);
  if (n == "easeOut") return functionWithControlPoints(0, 0, 0.58f, 1);
  if (n == "easeInEaseOut") return functionWithControlPoints(0.42f, 0, 0.58f, 1);
  if (n == "default") return functionWithControlPoints(0.25f, 0.1f, 0.25f, 1);
  return nullptr;
}

Ref<CAMediaTimingFunction> CAMediaTimingFunction::functionWithControlPoints(float c1x, float c1y,
                                                                            float c2x, float c2y) {
  return alloc()->initWithControlPoints(c1x, c1y, c2x, c2y);
}

Ref<CAMediaTimingFunction> CAMediaTimingFunction::initWithControlPoints(float c1x, float c1y,
                                                                        float c2x, float c2y) {
  c1x_ = std::clamp<double>(c1x, 0, 1);
  c1y_ = c1y;
  c2x_ = std::clamp<double>(c2x, 0, 1);
  c2y_ = c2y;
  return self();
}

void CAMediaTimingFunction::getControlPointAtIndex_values(size_t index, float values[2]) const {
  const double pts[4][2] = {{0, 0}, {c1x_, c1y_}, {c2x_, c2y_}, {1, 1}};
  if (index > 3) return;
  values[0] = static_cast<float>(pts[index][0]);
  values[1] = static_cast<float>(pts[index][1]);
}

double CAMediaTimingFunction::evaluate(double x) const {
  if (x <= 0) return 0;
  if (x >= 1) return 1;
  auto bez = [](double a, double b, double t) {
    const double u = 1 - t;
    return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
  };
  // Solve bx(t) = x: Newton from a good guess, bisection when it strays.
  double t = x;
  for (int i = 0; i < 8; ++i) {
    const double f = bez(c1x_, c2x_, t) - x;
    if (std::fabs(f) < 1e-9) return bez(c1y_, c2y_, t);
    const double u = 1 - t;
    const double d = 3 * u * u * c1x_ + 6 * u * t * (c2x_ - c1x_) + 3 * t * t * (1 - c2x_);
    if (std::fabs(d) < 1e-9) break;
    t -= f / d;
    if (t < 0 || t > 1) break;
  }
  double lo = 0, hi = 1;
  t = x;
  for (int i = 0; i < 60; ++i) {
    const double v = bez(c1x_, c2x_, t);
    if (std::fabs(v - x) < 1e-12) break;
    if (v < x)
      lo = t;
    else
      hi = t;
    t = (lo + hi) / 2;
  }
  return bez(c1y_, c2y_, t);
}

Ref<NSString> CAMediaTimingFunction::description() const {
  return NSString::stringWithFormat("<CAMediaTimingFunction (%g %g) (%g %g)>", c1x_, c1y_, c2x_, c2y_);
}

// ----------------------------------------------------------- CAAnimation

id CAAnimation::copy() const {
  Ref<CAAnimation> c;
  // The most derived kind decides what is made.
  if (isKind<CABasicAnimation>(ref()))
    c = CABasicAnimation::new_();
  else if (isKind<CAKeyframeAnimation>(ref()))
    c = CAKeyframeAnimation::new_();
  else if (isKind<CATransition>(ref()))
    c = CATransition::new_();
  else if (isKind<CAAnimationGroup>(ref()))
    c = CAAnimationGroup::new_();
  else if (isKind<CAPropertyAnimation>(ref()))
    c = CAPropertyAnimation::new_();
  else
    c = CAAnimation::new_();
  cloneInto(*c);
  return c;
}

void CAAnimation::cloneInto(CAAnimation& c) const {
  c.setBeginTime(beginTime());
  c.setDuration(duration());
  c.setSpeed(speed());
  c.setTimeOffset(timeOffset());
  c.setRepeatCount(repeatCount());
  c.setRepeatDuration(repeatDuration());
  c.setAutoreverses(autoreverses());
  c.setFillMode(fillMode());
  c.delegate_ = delegate_;
  c.timing_ = timing_;
  c.removedOnCompletion_ = removedOnCompletion_;
  c.blocksInteraction = blocksInteraction;
  if (values_) c.values_ = NSMutableDictionary::dictionaryWithDictionary(values_);
}

void CAPropertyAnimation::cloneInto(CAAnimation& c) const {
  CAAnimation::cloneInto(c);
  auto& p = static_cast<CAPropertyAnimation&>(c);
  p.keyPath_ = keyPath_;
  p.additive_ = additive_;
  p.cumulative_ = cumulative_;
}

void CABasicAnimation::cloneInto(CAAnimation& c) const {
  CAPropertyAnimation::cloneInto(c);
  auto& b = static_cast<CABasicAnimation&>(c);
  b.from_ = from_;
  b.to_ = to_;
  b.by_ = by_;
}

void CAKeyframeAnimation::cloneInto(CAAnimation& c) const {
  CAPropertyAnimation::cloneInto(c);
  auto& k = static_cast<CAKeyframeAnimation&>(c);
  k.values_list_ = values_list_;
  k.path_ = path_;
  k.keyTimes_ = keyTimes_;
  k.timingFunctions_ = timingFunctions_;
  k.calculationMode_ = calculationMode_;
  k.rotationMode_ = rotationMode_;
}

void CAAnimationGroup::cloneInto(CAAnimation& c) const {
  CAAnimation::cloneInto(c);
  auto& g = static_cast<CAAnimationGroup&>(c);
  if (animations_) {
    std::vector<id> copies;
    for (const id& a : *animations_)
      if (auto anim = as<CAAnimation>(a)) copies.push_back(anim->copy());
    g.animations_ = NSArray::arrayWithVector(std::move(copies));
  }
}

void CATransition::cloneInto(CAAnimation& c) const {
  CAAnimation::cloneInto(c);
  auto& t = static_cast<CATransition&>(c);
  t.type_ = type_;
  t.subtype_ = subtype_;
  t.startProgress_ = startProgress_;
  t.endProgress_ = endProgress_;
}

Ref<CAPropertyAnimation> CAPropertyAnimation::animationWithKeyPath(const Ref<NSString>& path) {
  auto a = new_();
  a->setKeyPath(path);
  return a;
}

Ref<CABasicAnimation> CABasicAnimation::animationWithKeyPath(const Ref<NSString>& path) {
  auto a = new_();
  a->setKeyPath(path);
  return a;
}

Ref<CAKeyframeAnimation> CAKeyframeAnimation::animationWithKeyPath(const Ref<NSString>& path) {
  auto a = new_();
  a->setKeyPath(path);
  return a;
}

void CAAnimation::runActionForKey_object_arguments(const Ref<NSString>& key, const id& object,
                                                   const Ref<NSDictionary>&) {
  if (auto layer = as<CALayer>(object)) layer->addAnimation_forKey(self(), key);
}

id CAAnimation::valueForKey(const Ref<NSString>& key) {
  return values_ ? values_->objectForKey(key) : nullptr;
}

void CAAnimation::setValue_forKey(const id& value, const Ref<NSString>& key) {
  if (!key) return;
  if (!values_) values_ = NSMutableDictionary::dictionary();
  values_->setObject_forKeyedSubscript(value, key);
}

CFTimeInterval CAAnimation::effectiveDuration() const { return duration() > 0 ? duration() : 0.25; }

CFTimeInterval CAAnimation::activeDuration() const {
  if (repeatDuration() > 0) return repeatDuration();
  const double passes = repeatCount() > 0 ? repeatCount() : 1;
  if (std::isinf(passes) || passes >= 1e30) return INFINITY;
  return effectiveDuration() * passes * (autoreverses() ? 2 : 1);
}

double CAAnimation::progressAt(CFTimeInterval t) const {
  const double d = effectiveDuration();
  const double cycle = d * (autoreverses() ? 2 : 1);
  const double end = activeDuration();
  double local;
  if (t >= end) {
    // The end of the last (maybe partial) pass.
    local = std::fmod(end, cycle);
    if (local < 1e-9 * cycle) local = cycle;
  } else {
    local = std::fmod(std::max(t, 0.0), cycle);
  }
  if (autoreverses() && local > d) local = cycle - local;
  double f = std::clamp(local / d, 0.0, 1.0);
  if (timing_) f = timing_->evaluate(f);
  return f;
}

namespace uikit {

double AnimationTime(const CAAnimation& anim, double layerTime) {
  return (layerTime - anim.beginTime()) * anim.speed() + anim.timeOffset();
}

namespace {

bool FillsBackwards(const CAAnimation& a) {
  const std::string m = a.fillMode() ? a.fillMode()->utf8() : "removed";
  return m == "backwards" || m == "both";
}
bool FillsForwards(const CAAnimation& a) {
  const std::string m = a.fillMode() ? a.fillMode()->utf8() : "removed";
  return m == "forwards" || m == "both";
}

// Whether an animation shows at active time t, and its fraction then.
bool Fraction(const CAAnimation& a, double t, double* f) {
  constexpr double kEps = 1e-9;
  if (t < -kEps) {
    if (!FillsBackwards(a)) return false;
    *f = a.progressAt(0);
    return true;
  }
  if (t >= a.activeDuration() - kEps) {
    if (!FillsForwards(a) || (a.stopped && a.isRemovedOnCompletion())) return false;
    *f = a.progressAt(INFINITY);
    return true;
  }
  *f = a.progressAt(t);
  return true;
}

// Points along a path, segment by segment (each element that draws is one
// key frame interval), as flattened polylines.
struct PathFrames {
  std::vector<std::vector<CGPoint>> segments;
  std::vector<double> lengths;
  CGPoint start{};
};

PathFrames FramesOfPath(const CGPath& path) {
  PathFrames out;
  CGPoint cur{}, subStart{};
  bool have = false;
  auto add = [&](std::vector<CGPoint> pts) {
    double len = 0;
    for (size_t i = 1; i < pts.size(); ++i) len += std::hypot(pts[i].x - pts[i - 1].x, pts[i].y - pts[i - 1].y);
    out.segments.push_back(std::move(pts));
    out.lengths.push_back(len);
  };
  for (const auto& e : path.elements()) {
    switch (e.type) {
      case kCGPathElementMoveToPoint:
        cur = subStart = e.p[0];
        if (!have) out.start = cur;
        have = true;
        break;
      case kCGPathElementAddLineToPoint:
        add({cur, e.p[0]});
        cur = e.p[0];
        break;
      case kCGPathElementAddQuadCurveToPoint: {
        std::vector<CGPoint> pts{cur};
        for (int i = 1; i <= 16; ++i) {
          const double t = i / 16.0, u = 1 - t;
          pts.push_back(CGPointMake(u * u * cur.x + 2 * u * t * e.p[0].x + t * t * e.p[1].x,
                                    u * u * cur.y + 2 * u * t * e.p[0].y + t * t * e.p[1].y));
        }
        add(std::move(pts));
        cur = e.p[1];
        break;
      }
      case kCGPathElementAddCurveToPoint: {
        std::vector<CGPoint> pts{cur};
        for (int i = 1; i <= 24; ++i) {
          const double t = i / 24.0, u = 1 - t;
          pts.push_back(CGPointMake(
              u * u * u * cur.x + 3 * u * u * t * e.p[0].x + 3 * u * t * t * e.p[1].x + t * t * t * e.p[2].x,
              u * u * u * cur.y + 3 * u * u * t * e.p[0].y + 3 * u * t * t * e.p[1].y + t * t * t * e.p[2].y));
        }
        add(std::move(pts));
        cur = e.p[2];
        break;
      }
      case kCGPathElementCloseSubpath:
        if (cur != subStart) add({cur, subStart});
        cur = subStart;
        break;
    }
    if (!have && e.type != kCGPathElementMoveToPoint) {
      have = true;
    }
  }
  return out;
}

CGPoint AlongPolyline(const std::vector<CGPoint>& pts, double length, double f) {
  if (pts.empty()) return CGPointZero;
  if (pts.size() == 1 || length <= 0) return pts.back();
  double want = std::clamp(f, 0.0, 1.0) * length;
  for (size_t i = 1; i < pts.size(); ++i) {
    const double seg = std::hypot(pts[i].x - pts[i - 1].x, pts[i].y - pts[i - 1].y);
    if (want <= seg || i + 1 == pts.size()) {
      const double t = seg > 0 ? std::min(want / seg, 1.0) : 1;
      return CGPointMake(pts[i - 1].x + (pts[i].x - pts[i - 1].x) * t,
                         pts[i - 1].y + (pts[i].y - pts[i - 1].y) * t);
    }
    want -= seg;
  }
  return pts.back();
}

// The key times of n frames: given ones when they fit, else even ones.
std::vector<double> KeyTimes(const CAKeyframeAnimation& k, size_t n, bool discrete) {
  std::vector<double> times;
  auto given = k.keyTimes();
  const size_t want = discrete ? n + 1 : n;
  if (given && (given->count() == want || given->count() == n)) {
    for (const id& o : *given) {
      auto num = as<NSNumber>(o);
      times.push_back(num ? num->doubleValue() : 0);
    }
    return times;
  }
  const size_t steps = discrete ? n : (n > 1 ? n - 1 : 1);
  for (size_t i = 0; i < n; ++i) times.push_back(static_cast<double>(i) / static_cast<double>(steps));
  return times;
}

// The segment holding fraction f, and the fraction within it.
size_t Segment(const std::vector<double>& times, double f, double* local) {
  const size_t n = times.size();
  if (n == 0) {
    *local = 0;
    return 0;
  }
  if (f <= times[0]) {
    *local = 0;
    return 0;
  }
  for (size_t i = 0; i + 1 < n; ++i) {
    if (f < times[i + 1]) {
      const double span = times[i + 1] - times[i];
      *local = span > 0 ? (f - times[i]) / span : 1;
      return i;
    }
  }
  *local = 1;
  return n - 1;
}

Value KeyframeValue(const CAKeyframeAnimation& k, const KeyInfo& info, double f, const Value& base) {
  const std::string mode = k.calculationMode() ? k.calculationMode()->utf8() : "linear";
  const bool paced = mode == "paced" || mode == "cubicPaced";
  if (k.path() && info.kind == Kind::Point) {
    auto frames = FramesOfPath(*k.path());
    if (frames.segments.empty()) {
      Value v;
      v.kind = Kind::Point;
      v.p = frames.start;
      return v;
    }
    std::vector<double> times;
    if (paced) {
      double total = 0;
      for (double l : frames.lengths) total += l;
      double acc = 0;
      times.push_back(0);
      for (double l : frames.lengths) {
        acc += l;
        times.push_back(total > 0 ? acc / total : 1);
      }
    } else {
      auto given = k.keyTimes();
      if (given && given->count() == frames.segments.size() + 1) {
        for (const id& o : *given) times.push_back(as<NSNumber>(o) ? as<NSNumber>(o)->doubleValue() : 0);
      } else {
        const size_t n = frames.segments.size();
        for (size_t i = 0; i <= n; ++i) times.push_back(static_cast<double>(i) / static_cast<double>(n));
      }
    }
    double local = 0;
    size_t seg = Segment(times, f, &local);
    if (seg >= frames.segments.size()) {
      seg = frames.segments.size() - 1;
      local = 1;
    }
    if (auto fns = k.timingFunctions(); fns && seg < fns->count())
      if (auto fn = as<CAMediaTimingFunction>(fns->objectAtIndex(seg))) local = fn->evaluate(local);
    Value v;
    v.kind = Kind::Point;
    v.p = AlongPolyline(frames.segments[seg], frames.lengths[seg], local);
    return v;
  }
  auto values = k.values();
  if (!values || values->count() == 0) return base;
  std::vector<Value> vs;
  vs.reserve(values->count());
  for (const id& o : *values) {
    Value v = FromObject(info.kind, o);
    if (v.kind == Kind::None) v = base;
    vs.push_back(std::move(v));
  }
  const bool discrete = mode == "discrete" || !Interpolates(info.kind);
  std::vector<double> times;
  if (paced && !discrete && vs.size() > 1) {
    double total = 0;
    std::vector<double> acc{0};
    for (size_t i = 1; i < vs.size(); ++i) {
      total += Distance(vs[i - 1], vs[i]);
      acc.push_back(total);
    }
    for (double a : acc) times.push_back(total > 0 ? a / total : 0);
  } else {
    times = KeyTimes(k, vs.size(), mode == "discrete");
  }
  if (discrete) {
    size_t at = 0;
    for (size_t i = 0; i < vs.size() && i < times.size(); ++i)
      if (f >= times[i] - 1e-12) at = i;
    return vs[at];
  }
  double local = 0;
  const size_t seg = Segment(times, f, &local);
  if (seg + 1 >= vs.size()) return vs.back();
  if (auto fns = k.timingFunctions(); fns && seg < fns->count())
    if (auto fn = as<CAMediaTimingFunction>(fns->objectAtIndex(seg))) local = fn->evaluate(local);
  return Interpolate(vs[seg], vs[seg + 1], local);
}

Value BasicValue(const CABasicAnimation& b, const KeyInfo& info, double f, const Value& base) {
  const Value from = b.fromValue() ? FromObject(info.kind, b.fromValue()) : Value{};
  const Value to = b.toValue() ? FromObject(info.kind, b.toValue()) : Value{};
  const Value by = b.byValue() ? FromObject(info.kind, b.byValue()) : Value{};
  const bool hf = from.kind != Kind::None, ht = to.kind != Kind::None, hb = by.kind != Kind::None;
  Value a = base, z = base;
  if (hf && ht) {
    a = from;
    z = to;
  } else if (hf && hb) {
    a = from;
    z = Add(from, by);
  } else if (hb && ht) {
    a = Subtract(to, by);
    z = to;
  } else if (hf) {
    a = from;
  } else if (ht) {
    z = to;
  } else if (hb) {
    z = Add(base, by);
  }
  return Interpolate(a, z, f);
}

void ApplyProperty(const CAPropertyAnimation& p, double f, LayerProperties* out) {
  if (!p.keyPath()) return;
  const KeyInfo* info = FindKey(p.keyPath()->utf8());
  if (!info) return;
  const Value base = info->get(*out);
  Value v;
  if (auto b = dynamic_cast<const CABasicAnimation*>(&p))
    v = BasicValue(*b, *info, f, base);
  else if (auto k = dynamic_cast<const CAKeyframeAnimation*>(&p))
    v = KeyframeValue(*k, *info, f, base);
  else
    return;
  if (v.kind == Kind::None) return;
  if (p.isAdditive()) v = Add(base, v);
  info->set(*out, v);
}

}  // namespace

void ApplyAnimation(const CAAnimation& anim, double t, const LayerProperties& base, LayerProperties* out) {
  double f = 0;
  if (!Fraction(anim, t, &f)) return;
  if (auto g = dynamic_cast<const CAAnimationGroup*>(&anim)) {
    auto children = g->animations();
    if (!children) return;
    // The children run on the group's timeline, cut off at its end.
    const double local = std::min(std::max(t, 0.0), g->activeDuration());
    for (const id& o : *children) {
      auto child = as<CAAnimation>(o);
      if (!child) continue;
      ApplyAnimation(*child, AnimationTime(*child, local), base, out);
    }
    return;
  }
  if (auto p = dynamic_cast<const CAPropertyAnimation*>(&anim)) ApplyProperty(*p, f, out);
}

const CATransition* ActiveTransition(const CALayer& layer, double* progress) {
  if (!layer.hasAnimations()) return nullptr;
  const double t = layer.localTime();
  for (const auto& e : layer.animationList()) {
    auto tr = dynamic_cast<const CATransition*>(e.second.get());
    if (!tr || !tr->snapshot) continue;
    double f = 0;
    const double at = AnimationTime(*tr, t);
    if (at < 0) {
      // Before it begins the old picture stays.
      *progress = tr->startProgress();
      return tr;
    }
    if (at >= tr->activeDuration()) continue;
    if (!Fraction(*tr, at, &f)) continue;
    *progress = tr->startProgress() + (tr->endProgress() - tr->startProgress()) * f;
    return tr;
  }
  return nullptr;
}

// ----------------------------------------------------- completion groups

void CompletionGroup::join(CAAnimation& anim) {
  if (fired) return;
  ++pending;
  anim.groups.push_back(shared_from_this());
}

void CompletionGroup::memberStopped(bool finished) {
  if (!finished) allFinished = false;
  if (pending > 0) --pending;
  fireIfDone();
}

void CompletionGroup::seal() {
  if (sealed) return;
  sealed = true;
  if (pending == 0 && !fired) {
    // Nothing animated: the completion still comes after the call returns.
    auto me = shared_from_this();
    RunLoop::main().post([me] { me->fireIfDone(); });
    return;
  }
  fireIfDone();
}

void CompletionGroup::fireIfDone() {
  if (!sealed || pending > 0 || fired) return;
  fired = true;
  if (done) {
    auto fn = std::move(done);
    done = nullptr;
    fn(allFinished);
  }
}

// ------------------------------------------------------ the scheduler

namespace {

constexpr double kEps = 1e-9;

// Tells the delegate and the groups that an animation stopped.
void NotifyStopped(const Ref<CAAnimation>& anim, bool finished) {
  auto groups = std::move(anim->groups);
  anim->groups.clear();
  auto d = anim->delegate();
  if (d && d->respondsTo(&CAAnimationDelegate::animationDidStop_finished))
    d->animationDidStop_finished(anim, finished);
  // Told once: the strong hold on the delegate ends here.
  anim->setDelegate(nullptr);
  for (auto& g : groups) g->memberStopped(finished);
}

}  // namespace

AnimationCenter& AnimationCenter::shared() {
  static AnimationCenter* center = new AnimationCenter();
  return *center;
}

void AnimationCenter::track(CALayer* layer) {
  for (CALayer* l : raw_)
    if (l == layer) return;
  raw_.push_back(layer);
  layers_.push_back(std::static_pointer_cast<CALayer>(layer->self()));
}

void AnimationCenter::untrack(CALayer* layer) {
  for (size_t i = 0; i < raw_.size(); ++i)
    if (raw_[i] == layer) {
      raw_.erase(raw_.begin() + static_cast<ptrdiff_t>(i));
      layers_.erase(layers_.begin() + static_cast<ptrdiff_t>(i));
      return;
    }
}

void AnimationCenter::removed(const Ref<CAAnimation>& anim) {
  if (!anim || anim->stopped) return;
  anim->stopped = true;
  anim->finishedFlag = false;
  RunLoop::main().post([anim] { NotifyStopped(anim, false); });
}

void AnimationCenter::reschedule() {
  if (processing_) return;
  double next = INFINITY;
  for (size_t i = 0; i < layers_.size();) {
    auto l = layers_[i].lock();
    if (!l || !l->hasAnimations()) {
      layers_.erase(layers_.begin() + static_cast<ptrdiff_t>(i));
      raw_.erase(raw_.begin() + static_cast<ptrdiff_t>(i));
      continue;
    }
    ++i;
    for (const auto& e : l->animationList()) {
      const CAAnimation& a = *e.second;
      if (a.stopped) continue;
      if (a.speed() == 0) continue;
      // The active time runs from 0 (start) to the active duration (end).
      auto layerTimeAt = [&a](double active) { return (active - a.timeOffset()) / a.speed() + a.beginTime(); };
      if (!a.started) next = std::min(next, GlobalTimeForLayerTime(*l, layerTimeAt(0)));
      const double end = a.activeDuration();
      if (std::isfinite(end)) next = std::min(next, GlobalTimeForLayerTime(*l, layerTimeAt(end)));
    }
  }
  if (token_ && (!std::isfinite(next) || std::fabs(next - due_) > kEps)) {
    RunLoop::main().cancel(token_);
    token_ = 0;
  }
  if (!std::isfinite(next) || token_) return;
  due_ = next;
  token_ = RunLoop::main().scheduleAt(next, [this] {
    token_ = 0;
    process();
  });
}

void AnimationCenter::process() {
  processing_ = true;
  std::vector<std::function<void()>> calls;
  auto layers = layers_;
  for (auto& w : layers) {
    auto l = w.lock();
    if (!l) continue;
    const double t = l->localTime();
    auto list = l->animationList();
    for (auto& e : list) {
      const Ref<CAAnimation>& a = e.second;
      if (a->stopped) continue;
      const double at = AnimationTime(*a, t);
      if (!a->started && at >= -kEps && a->speed() != 0) {
        a->started = true;
        calls.push_back([a] {
          auto d = a->delegate();
          if (d && d->respondsTo(&CAAnimationDelegate::animationDidStart)) d->animationDidStart(a);
        });
      }
      if (at >= a->activeDuration() - kEps && a->speed() != 0) {
        a->stopped = true;
        a->finishedFlag = true;
        if (a->isRemovedOnCompletion()) LayerHost::removeQuietly(l.get(), a.get());
        calls.push_back([a] { NotifyStopped(a, true); });
      }
    }
  }
  processing_ = false;
  for (auto& c : calls) c();
  reschedule();
}

}  // namespace uikit
