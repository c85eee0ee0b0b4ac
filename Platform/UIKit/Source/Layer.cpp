#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Platform/Graphics/Header/CGContextCairo.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/UIKit/Source/Internal.h"

namespace uikit {

void MainThreadCheck(const char* what) { NSCheckMainThread(what); }

bool OverridesVirtual(const void* object, const void* baseEntry, size_t slot) {
  if (slot == SIZE_MAX || !baseEntry) return false;
  return VirtualEntry(object, slot) != baseEntry;
}

namespace {

// Layout that keeps asking for more layout is cut off after this many passes
// of one commit, so a layoutSubviews that dirties its parent cannot hang.
constexpr int kMaxLayoutPasses = 50;
// The largest side a drawn backing takes, in pixels (the image caps).
constexpr double kMaxBackingSide = 16384;

std::vector<CALayer*>& Roots() {
  // Never destroyed: windows may go at exit, after statics.
  static auto* roots = new std::vector<CALayer*>();
  return *roots;
}

bool gCommitPending = false;

const void* gBaseDrawInContext = nullptr;
size_t DrawInContextSlot() {
  static const size_t slot = VirtualSlot(&CALayer::drawInContext);
  return slot;
}

// The map of a layer into the root of its tree, and the root itself.
const CALayer* MapToRoot(const CALayer* layer, double h[9]) {
  Identity(h);
  const CALayer* l = layer;
  while (true) {
    auto super = l->superlayer();
    if (!super) return l;
    double m[9];
    l->mapToSuperlayer(m, false);
    MultiplyH(h, m, h);
    l = super.get();
  }
}

CGRect BoundsOfPoints(const CGPoint* p, int n) {
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (int i = 0; i < n; ++i) {
    x0 = std::min(x0, p[i].x);
    y0 = std::min(y0, p[i].y);
    x1 = std::max(x1, p[i].x);
    y1 = std::max(y1, p[i].y);
  }
  return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

}  // namespace

void LayerHost::layoutTree(CALayer* l) {
    if (l->needsLayout_) {
      l->needsLayout_ = false;
      auto keep = l->self();
      l->layoutSublayers();
    }
    if (!l->childNeedsLayout_) return;
    l->childNeedsLayout_ = false;
    auto children = l->sublayers_;
    for (const auto& c : children)
      if (c->superlayer_ == l && (c->needsLayout_ || c->childNeedsLayout_)) layoutTree(c.get());
}

void LayerHost::displayTree(CALayer* l) {
    l->committed_ = true;
    if (l->needsDisplay_) l->displayIfNeeded();
    if (l->mask_ && (l->mask_->needsDisplay_ || l->mask_->childNeedsDisplay_)) displayTree(l->mask_.get());
    if (!l->childNeedsDisplay_) return;
    l->childNeedsDisplay_ = false;
    auto children = l->sublayers_;
    for (const auto& c : children)
      if (c->superlayer_ == l && (c->needsDisplay_ || c->childNeedsDisplay_)) displayTree(c.get());
}

void LayerHost::removeQuietly(CALayer* l, const CAAnimation* anim) {
  auto& v = l->animations_;
  v.erase(std::remove_if(v.begin(), v.end(), [anim](const auto& e) { return e.second.get() == anim; }),
          v.end());
  l->animationsChanged();
}

void AddRootLayer(CALayer* layer) {
  auto& r = Roots();
  if (std::find(r.begin(), r.end(), layer) == r.end()) r.push_back(layer);
  ScheduleCommit();
}
void RemoveRootLayer(CALayer* layer) {
  auto& r = Roots();
  r.erase(std::remove(r.begin(), r.end(), layer), r.end());
}
const std::vector<CALayer*>& RootLayers() { return Roots(); }

void ScheduleCommit() {
  if (gCommitPending) return;
  gCommitPending = true;
  RunLoop::main().post([] {
    gCommitPending = false;
    CommitNow();
  });
}

void CommitNow() {
  // Held weakly: one tree's layout may free another window.
  std::vector<Weak<CALayer>> roots;
  for (CALayer* r : Roots()) roots.push_back(std::static_pointer_cast<CALayer>(r->self()));
  for (auto& w : roots)
    if (auto r = w.lock()) r->commitTree();
  auto& frames = Transactions();
  if (!frames.empty() && frames.front().implicit) {
    auto group = frames.front().group;
    frames.erase(frames.begin());
    if (group) group->seal();
  }
}

cairo_surface_t* SurfaceForImage(const CGImageRef& image);

}  // namespace uikit

using uikit::Kind;
using uikit::Value;

// ---------------------------------------------------------------- CALayer

CALayer::CALayer() {
  m_.borderColor = CGColorGetConstantColor(kCGColorBlack);
  m_.shadowColor = m_.borderColor;
  m_.fillColor = m_.borderColor;
  if (!uikit::gBaseDrawInContext) {
    // Read while only CALayer's part is built: its own function.
    uikit::gBaseDrawInContext = uikit::VirtualEntry(this, uikit::DrawInContextSlot());
  }
}

CALayer::~CALayer() {
  for (auto& s : sublayers_)
    if (s->superlayer_ == this) s->superlayer_ = nullptr;
  if (mask_ && mask_->maskOwner_ == this) mask_->maskOwner_ = nullptr;
  uikit::RemoveRootLayer(this);
}

Ref<CALayer> CALayer::initWithLayer(const Ref<CALayer>& other) {
  if (other) {
    m_ = other->m_;
    name_ = other->name_;
  }
  return self();
}

void CALayer::registerMethods(NSMethodTable& t) {
  t.add("setNeedsDisplay", &CALayer::setNeedsDisplay);
  t.add("setNeedsLayout", &CALayer::setNeedsLayout);
  t.add("removeFromSuperlayer", &CALayer::removeFromSuperlayer);
  t.add("removeAllAnimations", &CALayer::removeAllAnimations);
}

Ref<NSString> CALayer::description() const {
  const CGRect f = frame();
  return NSString::stringWithFormat("<%s frame = (%g %g; %g %g)>", className()->UTF8String(),
                                    f.origin.x, f.origin.y, f.size.width, f.size.height);
}

void CALayer::invalidate() {
  ++generation_;
  for (CALayer* p = superlayer_ ? superlayer_ : maskOwner_; p;
       p = p->superlayer_ ? p->superlayer_ : p->maskOwner_)
    ++p->generation_;
}

void CALayer::change(const Ref<NSString>& key, const std::function<void()>& apply, bool visible) {
  if (isPresentationCopy()) {
    apply();
    return;
  }
  id action;
  const uikit::KeyInfo* info = nullptr;
  Value old;
  if (superlayer_ || delegate_.lock() || committed_) {
    action = actionForKey(key);
    if (action && isKind<NSNull>(action)) action = nullptr;
    if (action) {
      info = uikit::FindKey(key->utf8());
      if (info) old = info->get(m_);
    }
  }
  apply();
  if (visible) invalidate();
  if (!action) return;
  auto basic = as<CABasicAnimation>(action);
  if (basic && info && !basic->fromValue() && !basic->toValue() && !basic->byValue()) {
    auto copy = as<CABasicAnimation>(basic->copy());
    copy->setFromValue(uikit::ToObject(old));
    copy->setToValue(uikit::ToObject(info->get(m_)));
    if (!copy->keyPath()) copy->setKeyPath(key);
    copy->runActionForKey_object_arguments(key, self(), nullptr);
    return;
  }
  if (basic && info && basic->fromValue() && !basic->toValue() && !basic->byValue()) {
    auto copy = as<CABasicAnimation>(basic->copy());
    copy->setToValue(uikit::ToObject(info->get(m_)));
    if (!copy->keyPath()) copy->setKeyPath(key);
    copy->runActionForKey_object_arguments(key, self(), nullptr);
    return;
  }
  if (auto a = std::dynamic_pointer_cast<CAAction>(action))
    a->runActionForKey_object_arguments(key, self(), nullptr);
}

void CALayer::setBounds(CGRect r) {
  UIKIT_MAIN_THREAD("CALayer::setBounds");
  if (r == m_.bounds) return;
  const bool sized = r.size != m_.bounds.size;
  change("bounds"_ns, [&] { m_.bounds = r; });
  if (sized) {
    if (displayOnBoundsChange_) setNeedsDisplay();
    setNeedsLayout();
  }
}

void CALayer::setPosition(CGPoint p) {
  if (p == m_.position) return;
  change("position"_ns, [&] { m_.position = p; });
}

void CALayer::setZPosition(CGFloat z) {
  if (z == m_.zPosition) return;
  change("zPosition"_ns, [&] { m_.zPosition = z; });
}

void CALayer::setAnchorPoint(CGPoint p) {
  if (p == m_.anchorPoint) return;
  change("anchorPoint"_ns, [&] { m_.anchorPoint = p; });
}

void CALayer::setAnchorPointZ(CGFloat z) {
  if (z == m_.anchorPointZ) return;
  change("anchorPointZ"_ns, [&] { m_.anchorPointZ = z; });
}

void CALayer::setTransform(const CATransform3D& t) {
  change("transform"_ns, [&] { m_.transform = t; });
}

CGAffineTransform CALayer::affineTransform() const {
  return CATransform3DGetAffineTransform(m_.transform);
}

void CALayer::setAffineTransform(CGAffineTransform t) {
  setTransform(CATransform3DMakeAffineTransform(t));
}

void CALayer::setSublayerTransform(const CATransform3D& t) {
  change("sublayerTransform"_ns, [&] { m_.sublayerTransform = t; });
}

CGRect CALayer::frame() const {
  const CGRect b = m_.bounds;
  const CGAffineTransform t = CATransform3DGetAffineTransform(m_.transform);
  // The bounds around the anchor, transformed, then placed at position.
  const CGRect local = CGRectMake(-m_.anchorPoint.x * b.size.width, -m_.anchorPoint.y * b.size.height,
                                  b.size.width, b.size.height);
  CGRect r = CGAffineTransformIsIdentity(CGAffineTransformMake(t.a, t.b, t.c, t.d, 0, 0))
                 ? CGRectOffset(local, t.tx, t.ty)
                 : CGRectApplyAffineTransform(local, t);
  return CGRectOffset(r, m_.position.x, m_.position.y);
}

void CALayer::setFrame(CGRect r) {
  r = CGRectStandardize(r);
  const CGAffineTransform t = CATransform3DGetAffineTransform(m_.transform);
  const bool plain = t.a == 1 && t.b == 0 && t.c == 0 && t.d == 1;
  if (plain) {
    setPosition(CGPointMake(r.origin.x + m_.anchorPoint.x * r.size.width - t.tx,
                            r.origin.y + m_.anchorPoint.y * r.size.height - t.ty));
    CGRect b = m_.bounds;
    b.size = r.size;
    setBounds(b);
    return;
  }
  // With a transform the frame's size is not the bounds': only the centre
  // moves, as on the phone.
  const CGRect cur = frame();
  setPosition(CGPointMake(m_.position.x + CGRectGetMidX(r) - CGRectGetMidX(cur),
                          m_.position.y + CGRectGetMidY(r) - CGRectGetMidY(cur)));
}

// ----------------------------------------------------------------- tree

Ref<CALayer> CALayer::superlayer() const { return superlayer_ ? superlayer_->self() : nullptr; }

Ref<NSArray> CALayer::sublayers() const {
  if (sublayers_.empty()) return nullptr;
  std::vector<id> v(sublayers_.begin(), sublayers_.end());
  return NSArray::arrayWithVector(std::move(v));
}

void CALayer::setSublayers(const Ref<NSArray>& layers) {
  UIKIT_MAIN_THREAD("CALayer::setSublayers");
  auto old = sublayers_;
  for (auto& l : old) l->removeFromSuperlayer();
  if (!layers) return;
  for (const id& o : *layers)
    if (auto l = as<CALayer>(o)) addSublayer(l);
}

void CALayer::attach(const Ref<CALayer>& layer, size_t index) {
  UIKIT_MAIN_THREAD("CALayer::addSublayer");
  if (!layer || layer.get() == this) return;
  for (CALayer* p = superlayer_; p; p = p->superlayer_)
    if (p == layer.get()) {
      ProgrammingFaults::report("uikit", "a layer added below itself");
      return;
    }
  auto keep = layer;
  if (layer->superlayer_ == this) {
    // Already here: the index counts in the list without it.
    sublayers_.erase(std::find(sublayers_.begin(), sublayers_.end(), layer));
  } else if (layer->superlayer_) {
    layer->removeFromSuperlayer();
  }
  index = std::min(index, sublayers_.size());
  sublayers_.insert(sublayers_.begin() + static_cast<ptrdiff_t>(index), layer);
  layer->superlayer_ = this;
  if (layer->needsDisplay_ || layer->childNeedsDisplay_) layer->markAncestors(false);
  if (layer->needsLayout_ || layer->childNeedsLayout_) layer->markAncestors(true);
  setNeedsLayout();
  invalidate();
  uikit::AnimationCenter::shared().reschedule();
}

void CALayer::addSublayer(const Ref<CALayer>& layer) { attach(layer, sublayers_.size()); }

void CALayer::insertSublayer_atIndex(const Ref<CALayer>& layer, unsigned index) {
  attach(layer, index);
}

void CALayer::insertSublayer_below(const Ref<CALayer>& layer, const Ref<CALayer>& sibling) {
  if (layer && layer != sibling && layer->superlayer_ == this) {
    sublayers_.erase(std::find(sublayers_.begin(), sublayers_.end(), layer));
    layer->superlayer_ = nullptr;
  }
  auto it = std::find(sublayers_.begin(), sublayers_.end(), sibling);
  attach(layer, it == sublayers_.end() ? 0 : static_cast<size_t>(it - sublayers_.begin()));
}

void CALayer::insertSublayer_above(const Ref<CALayer>& layer, const Ref<CALayer>& sibling) {
  if (layer && layer != sibling && layer->superlayer_ == this) {
    sublayers_.erase(std::find(sublayers_.begin(), sublayers_.end(), layer));
    layer->superlayer_ = nullptr;
  }
  auto it = std::find(sublayers_.begin(), sublayers_.end(), sibling);
  attach(layer, it == sublayers_.end() ? sublayers_.size()
                                       : static_cast<size_t>(it - sublayers_.begin()) + 1);
}

void CALayer::replaceSublayer_with(const Ref<CALayer>& old, const Ref<CALayer>& replacement) {
  auto it = std::find(sublayers_.begin(), sublayers_.end(), old);
  if (it == sublayers_.end()) return;
  const size_t at = static_cast<size_t>(it - sublayers_.begin());
  old->removeFromSuperlayer();
  if (replacement) attach(replacement, at);
}

void CALayer::removeFromSuperlayer() {
  UIKIT_MAIN_THREAD("CALayer::removeFromSuperlayer");
  CALayer* p = superlayer_;
  if (!p) return;
  auto keep = self();
  auto& v = p->sublayers_;
  v.erase(std::remove(v.begin(), v.end(), keep), v.end());
  superlayer_ = nullptr;
  p->setNeedsLayout();
  p->invalidate();
  uikit::AnimationCenter::shared().reschedule();
}

void CALayer::setMask(const Ref<CALayer>& mask) {
  if (mask_ == mask) return;
  if (mask_ && mask_->maskOwner_ == this) mask_->maskOwner_ = nullptr;
  if (mask) {
    mask->removeFromSuperlayer();
    mask->maskOwner_ = this;
    if (mask->needsDisplay_ || mask->childNeedsDisplay_) mask->markAncestors(false);
  }
  mask_ = mask;
  invalidate();
}

void CALayer::setMasksToBounds(bool m) {
  if (m == m_.masksToBounds) return;
  change("masksToBounds"_ns, [&] { m_.masksToBounds = m; });
}

void CALayer::markAncestors(bool layout) {
  for (CALayer* p = superlayer_ ? superlayer_ : maskOwner_; p;
       p = p->superlayer_ ? p->superlayer_ : p->maskOwner_) {
    bool& flag = layout ? p->childNeedsLayout_ : p->childNeedsDisplay_;
    if (flag) break;
    flag = true;
  }
  uikit::ScheduleCommit();
}

// ----------------------------------------------------------- appearance

void CALayer::setContents(const id& contents) {
  change("contents"_ns, [&] { m_.contents = contents; });
}

void CALayer::setContentsRect(CGRect r) { change("contentsRect"_ns, [&] { m_.contentsRect = r; }); }
void CALayer::setContentsCenter(CGRect r) {
  change("contentsCenter"_ns, [&] { m_.contentsCenter = r; });
}

Ref<NSString> CALayer::contentsGravity() const { return uikit::GravityName(m_.contentsGravity); }

void CALayer::setContentsGravity(const Ref<NSString>& gravity) {
  uikit::Gravity g;
  if (!gravity || !uikit::GravityFromName(gravity->utf8(), &g)) return;
  if (g == m_.contentsGravity) return;
  change("contentsGravity"_ns, [&] { m_.contentsGravity = g; });
}

void CALayer::setContentsScale(CGFloat s) {
  if (!(s > 0) || s == m_.contentsScale) return;
  m_.contentsScale = s;
  invalidate();
  if (drawsContent_ && backing_) setNeedsDisplay();
}

Ref<NSString> CALayer::magnificationFilter() const {
  return m_.nearestFilter ? Ref<NSString>(kCAFilterNearest) : Ref<NSString>(kCAFilterLinear);
}

void CALayer::setMagnificationFilter(const Ref<NSString>& f) {
  m_.nearestFilter = f && f->utf8() == "nearest";
  invalidate();
}

void CALayer::setOpacity(float o) { change("opacity"_ns, [&] { m_.opacity = o; }); }

void CALayer::setHidden(bool h) {
  if (h == m_.hidden) return;
  change("hidden"_ns, [&] { m_.hidden = h; });
}

void CALayer::setDoubleSided(bool d) {
  if (d == m_.doubleSided) return;
  change("doubleSided"_ns, [&] { m_.doubleSided = d; });
}

void CALayer::setOpaque(bool o) {
  m_.opaque = o;
  invalidate();
}

void CALayer::setCornerRadius(CGFloat r) { change("cornerRadius"_ns, [&] { m_.cornerRadius = r; }); }
void CALayer::setBorderWidth(CGFloat w) { change("borderWidth"_ns, [&] { m_.borderWidth = w; }); }
void CALayer::setBorderColor(const CGColorRef& c) {
  change("borderColor"_ns, [&] { m_.borderColor = c; });
}
void CALayer::setBackgroundColor(const CGColorRef& c) {
  change("backgroundColor"_ns, [&] { m_.backgroundColor = c; });
}
void CALayer::setShadowColor(const CGColorRef& c) {
  change("shadowColor"_ns, [&] { m_.shadowColor = c; });
}
void CALayer::setShadowOpacity(float o) { change("shadowOpacity"_ns, [&] { m_.shadowOpacity = o; }); }
void CALayer::setShadowOffset(CGSize s) { change("shadowOffset"_ns, [&] { m_.shadowOffset = s; }); }
void CALayer::setShadowRadius(CGFloat r) { change("shadowRadius"_ns, [&] { m_.shadowRadius = r; }); }
void CALayer::setShadowPath(const CGPathRef& p) {
  change("shadowPath"_ns, [&] { m_.shadowPath = p ? CGPathCreateCopy(p) : nullptr; });
}
void CALayer::setShouldRasterize(bool r) {
  m_.shouldRasterize = r;
  invalidate();
}
void CALayer::setRasterizationScale(CGFloat s) {
  m_.rasterizationScale = s;
  invalidate();
}
void CALayer::setAllowsGroupOpacity(bool g) {
  m_.allowsGroupOpacity = g;
  invalidate();
}

// -------------------------------------------------------------- display

void CALayer::setNeedsDisplay() {
  UIKIT_MAIN_THREAD("CALayer::setNeedsDisplay");
  if (isPresentationCopy()) return;
  drawsContent_ = true;
  if (needsDisplay_) return;
  needsDisplay_ = true;
  markAncestors(false);
}

void CALayer::setNeedsDisplayInRect(CGRect) { setNeedsDisplay(); }

void CALayer::displayIfNeeded() {
  if (!needsDisplay_) return;
  needsDisplay_ = false;
  auto keep = self();
  display();
}

void CALayer::display() {
  needsDisplay_ = false;
  auto d = delegate_.lock();
  if (d && d->respondsTo(&CALayerDelegate::displayLayer)) {
    d->displayLayer(self());
    return;
  }
  const bool draws = uikit::OverridesVirtual(this, uikit::gBaseDrawInContext, uikit::DrawInContextSlot()) ||
                     (d && d->respondsTo(&CALayerDelegate::drawLayer_inContext));
  if (!draws) {
    if (backing_) invalidate();
    backing_ = nullptr;
    drawsContent_ = false;
    return;
  }
  const double s = m_.contentsScale;
  const double w = std::ceil(m_.bounds.size.width * s - 1e-6);
  const double h = std::ceil(m_.bounds.size.height * s - 1e-6);
  if (!(w >= 1 && h >= 1) || w > uikit::kMaxBackingSide || h > uikit::kMaxBackingSide) {
    if (backing_) invalidate();
    backing_ = nullptr;
    return;
  }
  const int iw = static_cast<int>(w), ih = static_cast<int>(h);
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, iw);
  auto* pixels = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(stride) * ih, 1));
  if (!pixels) return;
  cairo_surface_t* surface =
      cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, iw, ih, stride);
  {
    const CGAffineTransform base =
        CGAffineTransformMake(s, 0, 0, s, -m_.bounds.origin.x * s, -m_.bounds.origin.y * s);
    CGContextRef ctx = CGContextCreateWithCairoSurface(surface, base);
    if (ctx) drawInContext(ctx);
  }
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
  backing_ = uikit::ImageFromPixels(pixels, iw, ih, stride);
  drawsContent_ = true;
  invalidate();
}

void CALayer::drawInContext(const CGContextRef& ctx) {
  auto d = delegate_.lock();
  if (d && d->respondsTo(&CALayerDelegate::drawLayer_inContext)) d->drawLayer_inContext(self(), ctx);
}

bool CALayer::needsDisplayForKey(const Ref<NSString>&) { return false; }

void CALayer::renderInContext(const CGContextRef& ctx) {
  cairo_t* cr = CGContextGetCairo(ctx);
  if (!cr) return;
  commitTree();
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  const double scale = std::max(1.0, std::sqrt(std::fabs(m.xx * m.yy - m.xy * m.yx)));
  cairo_save(cr);
  // The layer's own space at the context's origin: undo its own geometry.
  double h[9];
  mapToSuperlayer(h, false);
  double inv[9];
  if (uikit::InvertH(h, inv) && std::fabs(h[2]) < 1e-12 && std::fabs(h[5]) < 1e-12) {
    const double w = h[8];
    cairo_matrix_t own;
    cairo_matrix_init(&own, h[0] / w, h[1] / w, h[3] / w, h[4] / w, h[6] / w, h[7] / w);
    cairo_matrix_invert(&own);
    cairo_transform(cr, &own);
  }
  uikit::DrawLayerTree(cr, *this, false, scale);
  cairo_restore(cr);
  CGContextCairoDidDraw(ctx);
}

// --------------------------------------------------------------- layout

void CALayer::setNeedsLayout() {
  UIKIT_MAIN_THREAD("CALayer::setNeedsLayout");
  if (isPresentationCopy() || needsLayout_) return;
  needsLayout_ = true;
  markAncestors(true);
}

void CALayer::layoutIfNeeded() {
  UIKIT_MAIN_THREAD("CALayer::layoutIfNeeded");
  // Layout runs from the top of the tree down, so a parent's layout comes
  // first when both need it.
  CALayer* top = this;
  while (top->superlayer_ && (top->superlayer_->needsLayout_)) top = top->superlayer_;
  auto keep = top->self();
  for (int i = 0; i < uikit::kMaxLayoutPasses && (top->needsLayout_ || top->childNeedsLayout_); ++i)
    uikit::LayerHost::layoutTree(top);
}

void CALayer::layoutSublayers() {
  auto d = delegate_.lock();
  if (d && d->respondsTo(&CALayerDelegate::layoutSublayersOfLayer)) d->layoutSublayersOfLayer(self());
}

CGSize CALayer::preferredFrameSize() { return m_.bounds.size; }

void CALayer::commitTree() {
  auto keep = self();
  int passes = 0;
  while (needsLayout_ || childNeedsLayout_) {
    if (++passes > uikit::kMaxLayoutPasses) {
      ProgrammingFaults::report("uikit", "layout keeps asking for layout; cut off");
      needsLayout_ = childNeedsLayout_ = false;
      break;
    }
    uikit::LayerHost::layoutTree(this);
  }
  uikit::LayerHost::displayTree(this);
}

// ---------------------------------------------------------- coordinates

void CALayer::mapToSuperlayer(double h[9], bool presented) const {
  const uikit::LayerProperties& p = presented ? presentation() : m_;
  const CGRect b = p.bounds;
  const double ax = b.origin.x + p.anchorPoint.x * b.size.width;
  const double ay = b.origin.y + p.anchorPoint.y * b.size.height;
  // Anchor to the origin, transform, then to position (and zPosition).
  CATransform3D m = CATransform3DMakeTranslation(-ax, -ay, -p.anchorPointZ);
  if (!CATransform3DIsIdentity(p.transform)) m = CATransform3DConcat(m, p.transform);
  m = CATransform3DConcat(m, CATransform3DMakeTranslation(p.position.x, p.position.y, p.zPosition));
  if (superlayer_) {
    const uikit::LayerProperties& sp = presented ? superlayer_->presentation() : superlayer_->m_;
    if (!CATransform3DIsIdentity(sp.sublayerTransform)) {
      const double cx = sp.bounds.origin.x + sp.anchorPoint.x * sp.bounds.size.width;
      const double cy = sp.bounds.origin.y + sp.anchorPoint.y * sp.bounds.size.height;
      CATransform3D s = CATransform3DMakeTranslation(-cx, -cy, 0);
      s = CATransform3DConcat(s, sp.sublayerTransform);
      s = CATransform3DConcat(s, CATransform3DMakeTranslation(cx, cy, 0));
      m = CATransform3DConcat(m, s);
    }
  }
  h[0] = m.m11;
  h[1] = m.m12;
  h[2] = m.m14;
  h[3] = m.m21;
  h[4] = m.m22;
  h[5] = m.m24;
  h[6] = m.m41;
  h[7] = m.m42;
  h[8] = m.m44;
}

CGPoint CALayer::convertPoint_fromLayer(CGPoint p, const Ref<CALayer>& layer) const {
  double mine[9];
  const CALayer* root = uikit::MapToRoot(this, mine);
  double theirs[9];
  if (layer) {
    const CALayer* other = uikit::MapToRoot(layer.get(), theirs);
    if (other != root) return p;
  } else {
    uikit::Identity(theirs);
  }
  double inv[9];
  if (!uikit::InvertH(mine, inv)) return p;
  return uikit::ApplyH(inv, uikit::ApplyH(theirs, p));
}

CGPoint CALayer::convertPoint_toLayer(CGPoint p, const Ref<CALayer>& layer) const {
  double mine[9];
  const CALayer* root = uikit::MapToRoot(this, mine);
  const CGPoint atRoot = uikit::ApplyH(mine, p);
  if (!layer) return atRoot;
  double theirs[9];
  if (uikit::MapToRoot(layer.get(), theirs) != root) return p;
  double inv[9];
  if (!uikit::InvertH(theirs, inv)) return p;
  return uikit::ApplyH(inv, atRoot);
}

CGRect CALayer::convertRect_fromLayer(CGRect r, const Ref<CALayer>& layer) const {
  const CGPoint c[4] = {
      convertPoint_fromLayer(r.origin, layer),
      convertPoint_fromLayer(CGPointMake(CGRectGetMaxX(r), r.origin.y), layer),
      convertPoint_fromLayer(CGPointMake(r.origin.x, CGRectGetMaxY(r)), layer),
      convertPoint_fromLayer(CGPointMake(CGRectGetMaxX(r), CGRectGetMaxY(r)), layer),
  };
  return uikit::BoundsOfPoints(c, 4);
}

CGRect CALayer::convertRect_toLayer(CGRect r, const Ref<CALayer>& layer) const {
  const CGPoint c[4] = {
      convertPoint_toLayer(r.origin, layer),
      convertPoint_toLayer(CGPointMake(CGRectGetMaxX(r), r.origin.y), layer),
      convertPoint_toLayer(CGPointMake(r.origin.x, CGRectGetMaxY(r)), layer),
      convertPoint_toLayer(CGPointMake(CGRectGetMaxX(r), CGRectGetMaxY(r)), layer),
  };
  return uikit::BoundsOfPoints(c, 4);
}

namespace uikit {
namespace {
// Root first: the chain of layers from the top of the tree down to l.
std::vector<const CALayer*> Chain(const CALayer* l) {
  std::vector<const CALayer*> v;
  for (; l; l = l->superlayer().get()) v.push_back(l);
  std::reverse(v.begin(), v.end());
  return v;
}
double ToLocal(const std::vector<const CALayer*>& chain, double t) {
  for (const CALayer* l : chain) t = (t - l->beginTime()) * l->speed() + l->timeOffset();
  return t;
}
double ToGlobal(const std::vector<const CALayer*>& chain, double t) {
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const CALayer* l = *it;
    if (l->speed() == 0) return INFINITY;
    t = (t - l->timeOffset()) / l->speed() + l->beginTime();
  }
  return t;
}
}  // namespace
}  // namespace uikit

CFTimeInterval CALayer::convertTime_fromLayer(CFTimeInterval t, const Ref<CALayer>& layer) const {
  const double global = layer ? uikit::ToGlobal(uikit::Chain(layer.get()), t) : t;
  return uikit::ToLocal(uikit::Chain(this), global);
}

CFTimeInterval CALayer::convertTime_toLayer(CFTimeInterval t, const Ref<CALayer>& layer) const {
  const double global = uikit::ToGlobal(uikit::Chain(this), t);
  return layer ? uikit::ToLocal(uikit::Chain(layer.get()), global) : global;
}

namespace uikit {
double GlobalTimeForLayerTime(const CALayer& layer, double t) { return ToGlobal(Chain(&layer), t); }
}  // namespace uikit

Ref<CALayer> CALayer::hitTest(CGPoint p) {
  if (m_.hidden) return nullptr;
  double h[9], inv[9];
  mapToSuperlayer(h, false);
  if (!uikit::InvertH(h, inv)) return nullptr;
  const CGPoint local = uikit::ApplyH(inv, p);
  const bool inside = containsPoint(local);
  if (m_.masksToBounds && !inside) return nullptr;
  for (auto it = sublayers_.rbegin(); it != sublayers_.rend(); ++it)
    if (auto hit = (*it)->hitTest(local)) return hit;
  return inside ? self() : nullptr;
}

bool CALayer::containsPoint(CGPoint p) { return CGRectContainsPoint(m_.bounds, p); }

// ----------------------------------------------------------- animations

void CALayer::addAnimation_forKey(const Ref<CAAnimation>& animation, const Ref<NSString>& keyIn) {
  UIKIT_MAIN_THREAD("CALayer::addAnimation_forKey");
  if (!animation || isPresentationCopy()) return;
  auto copy = as<CAAnimation>(animation->copy());
  if (!copy) return;
  Ref<NSString> key = keyIn;
  if (auto t = as<CATransition>(copy)) {
    key = kCATransition;
    const double scale = std::max(1.0, m_.contentsScale > 1 ? m_.contentsScale : UIGraphicsGetMainScreenScale());
    // The picture of the layer as it is now, before the changes the
    // transition shows.
    commitTree();
    const double w = std::ceil(m_.bounds.size.width * scale), h = std::ceil(m_.bounds.size.height * scale);
    if (w >= 1 && h >= 1 && w <= uikit::kMaxBackingSide && h <= uikit::kMaxBackingSide) {
      const int iw = static_cast<int>(w), ih = static_cast<int>(h);
      const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, iw);
      auto* pixels = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(stride) * ih, 1));
      if (pixels) {
        cairo_surface_t* s = cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, iw, ih, stride);
        cairo_t* cr = cairo_create(s);
        cairo_scale(cr, scale, scale);
        cairo_translate(cr, -m_.bounds.origin.x, -m_.bounds.origin.y);
        // Drawn in its own space: without the transition in progress.
        double hm[9];
        mapToSuperlayer(hm, true);
        cairo_matrix_t own;
        if (std::fabs(hm[2]) < 1e-12 && std::fabs(hm[5]) < 1e-12 && hm[8] != 0) {
          cairo_matrix_init(&own, hm[0] / hm[8], hm[1] / hm[8], hm[3] / hm[8], hm[4] / hm[8],
                            hm[6] / hm[8], hm[7] / hm[8]);
          if (cairo_matrix_invert(&own) == CAIRO_STATUS_SUCCESS) cairo_transform(cr, &own);
        }
        uikit::DrawLayerTree(cr, *this, true, scale);
        cairo_destroy(cr);
        cairo_surface_flush(s);
        cairo_surface_destroy(s);
        copy->snapshot = uikit::ImageFromPixels(pixels, iw, ih, stride);
        copy->snapshotRect = m_.bounds;
      }
    }
  } else if (auto prop = as<CAPropertyAnimation>(copy)) {
    if (!prop->keyPath() || !uikit::FindKey(prop->keyPath()->utf8()))
      ProgrammingFaults::report("uikit", "an animation of a key path layers do not animate: " +
                                             (prop->keyPath() ? prop->keyPath()->utf8() : "nil"));
  }
  if (copy->beginTime() == 0) copy->setBeginTime(localTime());
  uikit::JoinOpenGroups(*copy);
  if (key) {
    for (auto it = animations_.begin(); it != animations_.end(); ++it)
      if (it->first && it->first->isEqual(key)) {
        auto old = it->second;
        animations_.erase(it);
        uikit::AnimationCenter::shared().removed(old);
        break;
      }
  }
  animations_.emplace_back(key, copy);
  animationsChanged();
  uikit::AnimationCenter::shared().track(this);
  uikit::AnimationCenter::shared().reschedule();
}

Ref<CAAnimation> CALayer::animationForKey(const Ref<NSString>& key) const {
  if (!key) return nullptr;
  for (const auto& e : animations_)
    if (e.first && e.first->isEqual(key)) return e.second;
  return nullptr;
}

void CALayer::removeAnimationForKey(const Ref<NSString>& key) {
  if (!key) return;
  for (auto it = animations_.begin(); it != animations_.end(); ++it)
    if (it->first && it->first->isEqual(key)) {
      auto old = it->second;
      animations_.erase(it);
      animationsChanged();
      uikit::AnimationCenter::shared().removed(old);
      uikit::AnimationCenter::shared().reschedule();
      return;
    }
}

void CALayer::removeAllAnimations() {
  if (animations_.empty()) return;
  auto old = std::move(animations_);
  animations_.clear();
  animationsChanged();
  for (auto& e : old) uikit::AnimationCenter::shared().removed(e.second);
  uikit::AnimationCenter::shared().reschedule();
}

Ref<NSArray> CALayer::animationKeys() const {
  std::vector<id> keys;
  for (const auto& e : animations_)
    if (e.first) keys.push_back(e.first);
  if (keys.empty()) return nullptr;
  return NSArray::arrayWithVector(std::move(keys));
}

void CALayer::animationsChanged() {
  presentedAt_ = -1;
  invalidate();
}

void CALayer::timingDidChange() {
  presentedAt_ = -1;
  invalidate();
  uikit::AnimationCenter::shared().reschedule();
}

const uikit::LayerProperties& CALayer::presentation() const {
  if (animations_.empty()) {
    // Ancestors' timing does not matter without animations of our own.
    return m_;
  }
  const double now = CACurrentMediaTime();
  if (presentedAt_ == now && presentedGeneration_ == generation_) return presented_;
  presented_ = m_;
  computePresentation(&presented_);
  presentedAt_ = now;
  presentedGeneration_ = generation_;
  return presented_;
}

void CALayer::computePresentation(uikit::LayerProperties* out) const {
  const double t = localTime();
  for (const auto& e : animations_) {
    const CAAnimation& a = *e.second;
    const double at = uikit::AnimationTime(a, t);
    uikit::ApplyAnimation(a, at, m_, out);
  }
}

Ref<CALayer> CALayer::presentationLayer() const {
  if (animations_.empty()) return ref();
  Ref<CALayer> copy;
  if (isKind<CAShapeLayer>(ref()))
    copy = CAShapeLayer::new_();
  else if (isKind<CAGradientLayer>(ref()))
    copy = CAGradientLayer::new_();
  else
    copy = CALayer::new_();
  copy->m_ = presentation();
  copy->name_ = name_;
  copy->model_ = std::const_pointer_cast<CALayer>(self());
  copy->presentationCopy_ = true;
  return copy;
}

Ref<CALayer> CALayer::modelLayer() const {
  if (auto m = model_.lock()) return m;
  return ref();
}

void CALayer::setPropertyQuietly(const Ref<NSString>& key, const id& value) {
  const auto* info = key ? uikit::FindKey(key->utf8()) : nullptr;
  if (!info) return;
  auto v = uikit::FromObject(info->kind, value);
  if (v.kind == Kind::None) return;
  info->set(m_, v);
  invalidate();
}

// -------------------------------------------------------------- actions

id CALayer::actionForKey(const Ref<NSString>& key) {
  if (auto d = delegate_.lock(); d && d->respondsTo(&CALayerDelegate::actionForLayer_forKey)) {
    id a = d->actionForLayer_forKey(self(), key);
    if (a) return a;
  }
  if (actions_) {
    if (id a = actions_->objectForKey(key)) return a;
  }
  if (!committed_ || uikit::CurrentTransaction().disableActions) return nullptr;
  if (!delegate_.expired()) return nullptr;
  return defaultActionForKey(key);
}

id CALayer::defaultActionForKey(const Ref<NSString>& key) {
  if (!key) return nullptr;
  const auto* info = uikit::FindKey(key->utf8());
  if (!info || !info->animatable) return nullptr;
  const auto& frame = uikit::CurrentTransaction();
  auto a = CABasicAnimation::animationWithKeyPath(key);
  a->setDuration(frame.duration);
  if (frame.timing) a->setTimingFunction(frame.timing);
  return a;
}

void CALayer::setDelegate(const Weak<CALayerDelegate>& d) { delegate_ = d; }

// ------------------------------------------------------------------ KVC

id CALayer::valueForKey(const Ref<NSString>& key) {
  if (!key) return nullptr;
  const std::string k = key->utf8();
  if (const auto* info = uikit::FindKey(k)) return uikit::ToObject(info->get(m_));
  if (k == "frame") return NSValue::valueWithCGRect(frame());
  if (k == "name") return name_;
  if (k == "contentsGravity") return contentsGravity();
  if (k == "contentsScale") return box(m_.contentsScale);
  return NSObject::valueForKey(key);
}

void CALayer::setValue_forKey(const id& value, const Ref<NSString>& key) {
  if (!key) return;
  const std::string k = key->utf8();
  if (const auto* info = uikit::FindKey(k)) {
    auto v = uikit::FromObject(info->kind, value);
    if (v.kind == Kind::None) {
      ProgrammingFaults::report("uikit", "a value of the wrong type for layer key " + k);
      return;
    }
    if (k == "bounds") return setBounds(v.r);
    if (k == "contentsScale") return setContentsScale(v.n);
    change(key, [&] { info->set(m_, v); });
    return;
  }
  if (k == "frame") {
    if (auto val = as<NSValue>(value)) setFrame(val->CGRectValue());
    return;
  }
  if (k == "name") {
    name_ = as<NSString>(value);
    return;
  }
  if (k == "contentsGravity") return setContentsGravity(as<NSString>(value));
  NSObject::setValue_forKey(value, key);
}

// ------------------------------------------------------ CAShapeLayer

CAShapeLayer::CAShapeLayer() = default;

void CAShapeLayer::setPath(const CGPathRef& p) {
  change("path"_ns, [&] { m_.path = p ? CGPathCreateCopy(p) : nullptr; });
}
void CAShapeLayer::setFillColor(const CGColorRef& c) { change("fillColor"_ns, [&] { m_.fillColor = c; }); }
Ref<NSString> CAShapeLayer::fillRule() const {
  return m_.evenOddFill ? Ref<NSString>(kCAFillRuleEvenOdd) : Ref<NSString>(kCAFillRuleNonZero);
}
void CAShapeLayer::setFillRule(const Ref<NSString>& r) {
  m_.evenOddFill = r && r->utf8() == "even-odd";
  invalidate();
}
void CAShapeLayer::setStrokeColor(const CGColorRef& c) {
  change("strokeColor"_ns, [&] { m_.strokeColor = c; });
}
void CAShapeLayer::setStrokeStart(CGFloat s) { change("strokeStart"_ns, [&] { m_.strokeStart = s; }); }
void CAShapeLayer::setStrokeEnd(CGFloat e) { change("strokeEnd"_ns, [&] { m_.strokeEnd = e; }); }
void CAShapeLayer::setLineWidth(CGFloat w) { change("lineWidth"_ns, [&] { m_.lineWidth = w; }); }
void CAShapeLayer::setMiterLimit(CGFloat m) { change("miterLimit"_ns, [&] { m_.miterLimit = m; }); }
Ref<NSString> CAShapeLayer::lineCap() const {
  switch (m_.lineCap) {
    case kCGLineCapRound:
      return kCALineCapRound;
    case kCGLineCapSquare:
      return kCALineCapSquare;
    default:
      return kCALineCapButt;
  }
}
void CAShapeLayer::setLineCap(const Ref<NSString>& c) {
  const std::string s = c ? c->utf8() : "";
  m_.lineCap = s == "round" ? kCGLineCapRound : s == "square" ? kCGLineCapSquare : kCGLineCapButt;
  invalidate();
}
Ref<NSString> CAShapeLayer::lineJoin() const {
  switch (m_.lineJoin) {
    case kCGLineJoinRound:
      return kCALineJoinRound;
    case kCGLineJoinBevel:
      return kCALineJoinBevel;
    default:
      return kCALineJoinMiter;
  }
}
void CAShapeLayer::setLineJoin(const Ref<NSString>& j) {
  const std::string s = j ? j->utf8() : "";
  m_.lineJoin = s == "round" ? kCGLineJoinRound : s == "bevel" ? kCGLineJoinBevel : kCGLineJoinMiter;
  invalidate();
}
void CAShapeLayer::setLineDashPhase(CGFloat p) { change("lineDashPhase"_ns, [&] { m_.lineDashPhase = p; }); }
void CAShapeLayer::setLineDashPattern(const Ref<NSArray>& p) {
  m_.lineDashPattern = p;
  invalidate();
}

// --------------------------------------------------- CAGradientLayer

void CAGradientLayer::setColors(const Ref<NSArray>& c) { change("colors"_ns, [&] { m_.colors = c; }); }
void CAGradientLayer::setLocations(const Ref<NSArray>& l) {
  change("locations"_ns, [&] { m_.locations = l; });
}
void CAGradientLayer::setStartPoint(CGPoint p) { change("startPoint"_ns, [&] { m_.startPoint = p; }); }
void CAGradientLayer::setEndPoint(CGPoint p) { change("endPoint"_ns, [&] { m_.endPoint = p; }); }
Ref<NSString> CAGradientLayer::type() const {
  return m_.radialGradient ? Ref<NSString>(kCAGradientLayerRadial) : Ref<NSString>(kCAGradientLayerAxial);
}
void CAGradientLayer::setType(const Ref<NSString>& t) {
  m_.radialGradient = t && t->utf8() == "radial";
  invalidate();
}

// ------------------------------------------------------ CATransaction

namespace uikit {
std::vector<TransactionFrame>& Transactions() {
  static auto* frames = new std::vector<TransactionFrame>();
  return *frames;
}

TransactionFrame& CurrentTransaction() {
  auto& f = Transactions();
  if (f.empty()) {
    TransactionFrame implicit;
    implicit.implicit = true;
    f.push_back(std::move(implicit));
    ScheduleCommit();
  }
  return f.back();
}

void JoinOpenGroups(CAAnimation& anim) {
  for (auto& f : Transactions())
    if (f.group) f.group->join(anim);
}
}  // namespace uikit

void CATransaction::begin() {
  UIKIT_MAIN_THREAD("CATransaction::begin");
  uikit::TransactionFrame f = uikit::CurrentTransaction();
  f.group = nullptr;
  f.implicit = false;
  uikit::Transactions().push_back(std::move(f));
}

void CATransaction::commit() {
  auto& f = uikit::Transactions();
  if (f.empty() || f.back().implicit) {
    ProgrammingFaults::report("uikit", "CATransaction::commit without begin");
    return;
  }
  auto group = f.back().group;
  f.pop_back();
  if (group) group->seal();
}

void CATransaction::flush() { uikit::CommitNow(); }

CFTimeInterval CATransaction::animationDuration() { return uikit::CurrentTransaction().duration; }
void CATransaction::setAnimationDuration(CFTimeInterval d) { uikit::CurrentTransaction().duration = d; }
Ref<CAMediaTimingFunction> CATransaction::animationTimingFunction() {
  return uikit::CurrentTransaction().timing;
}
void CATransaction::setAnimationTimingFunction(const Ref<CAMediaTimingFunction>& f) {
  uikit::CurrentTransaction().timing = f;
}
bool CATransaction::disableActions() { return uikit::CurrentTransaction().disableActions; }
void CATransaction::setDisableActions(bool d) { uikit::CurrentTransaction().disableActions = d; }
std::function<void()> CATransaction::completionBlock() {
  auto& g = uikit::CurrentTransaction().group;
  if (!g || !g->done) return nullptr;
  auto done = g->done;
  return [done] { done(true); };
}
void CATransaction::setCompletionBlock(std::function<void()> block) {
  auto& frame = uikit::CurrentTransaction();
  if (!block) {
    frame.group = nullptr;
    return;
  }
  frame.group = std::make_shared<uikit::CompletionGroup>();
  frame.group->done = [block = std::move(block)](bool) { block(); };
}
