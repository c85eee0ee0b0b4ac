// CALayer: the tree that is painted. Geometry (bounds, position, anchor
// point, 3-D transforms), appearance (background, corner radius, border,
// shadow, contents, mask, opacity), drawn content (display, drawInContext,
// the delegate), layout, coordinate conversion, hit testing, animations and
// the actions that start implicit ones.
//
// Ownership: a layer holds its sublayers and its mask strongly, its
// superlayer and its delegate weakly. Setting a property sets the model value
// at once; animations added to the layer change only what is shown (the
// presentation values) until they end. Layers belong to the main thread.
#pragma once

#include <vector>

#include "Platform/Graphics/Header/CGContext.h"
#include "Platform/UIKit/Header/CAMediaTiming.h"
#include "Platform/UIKit/Header/CATransform3D.h"

class CALayer;
class CAAnimation;

// What an action does when a property changes: CAAnimation runs by adding
// itself to the layer under the property's key.
class CAAction : public virtual NSProtocol {
 public:
  virtual void runActionForKey_object_arguments(const Ref<NSString>& key, const id& object,
                                                const Ref<NSDictionary>& arguments) = 0;
};

class CALayerDelegate : public virtual NSProtocol {
 public:
  // Optional: replaces drawing into a context (the delegate sets contents).
  virtual void displayLayer(const Ref<CALayer>& /*layer*/) {}
  // Optional: draws the layer's content into a context the size of its bounds.
  virtual void drawLayer_inContext(const Ref<CALayer>& /*layer*/, const CGContextRef& /*ctx*/) {}
  // Optional.
  virtual void layoutSublayersOfLayer(const Ref<CALayer>& /*layer*/) {}
  // Optional: the action for a change of key; nil asks further, NSNull
  // means none.
  virtual id actionForLayer_forKey(const Ref<CALayer>& /*layer*/, const Ref<NSString>& /*key*/) {
    return nullptr;
  }
};

inline constexpr NSConstantString kCAGravityCenter{"center"};
inline constexpr NSConstantString kCAGravityTop{"top"};
inline constexpr NSConstantString kCAGravityBottom{"bottom"};
inline constexpr NSConstantString kCAGravityLeft{"left"};
inline constexpr NSConstantString kCAGravityRight{"right"};
inline constexpr NSConstantString kCAGravityTopLeft{"topLeft"};
inline constexpr NSConstantString kCAGravityTopRight{"topRight"};
inline constexpr NSConstantString kCAGravityBottomLeft{"bottomLeft"};
inline constexpr NSConstantString kCAGravityBottomRight{"bottomRight"};
inline constexpr NSConstantString kCAGravityResize{"resize"};
inline constexpr NSConstantString kCAGravityResizeAspect{"resizeAspect"};
inline constexpr NSConstantString kCAGravityResizeAspectFill{"resizeAspectFill"};

inline constexpr NSConstantString kCAFilterNearest{"nearest"};
inline constexpr NSConstantString kCAFilterLinear{"linear"};
inline constexpr NSConstantString kCAFilterTrilinear{"trilinear"};

inline constexpr NSConstantString kCAFillRuleNonZero{"non-zero"};
inline constexpr NSConstantString kCAFillRuleEvenOdd{"even-odd"};
inline constexpr NSConstantString kCALineCapButt{"butt"};
inline constexpr NSConstantString kCALineCapRound{"round"};
inline constexpr NSConstantString kCALineCapSquare{"square"};
inline constexpr NSConstantString kCALineJoinMiter{"miter"};
inline constexpr NSConstantString kCALineJoinRound{"round"};
inline constexpr NSConstantString kCALineJoinBevel{"bevel"};
inline constexpr NSConstantString kCAGradientLayerAxial{"axial"};
inline constexpr NSConstantString kCAGradientLayerRadial{"radial"};

// The identity animation key the transitions run under.
inline constexpr NSConstantString kCATransition{"transition"};

namespace uikit {

enum class Gravity : uint8_t {
  Resize, ResizeAspect, ResizeAspectFill, Center, Top, Bottom, Left, Right,
  TopLeft, TopRight, BottomLeft, BottomRight,
};

// Every value a layer shows, model or presentation (kit-internal: the
// renderer and the animations work on it). Shape and gradient values live
// here too, unused by other layers.
struct LayerProperties {
  CGRect bounds{};
  CGPoint position{};
  double zPosition = 0;
  CGPoint anchorPoint{0.5, 0.5};
  double anchorPointZ = 0;
  CATransform3D transform{};
  CATransform3D sublayerTransform{};
  double opacity = 1;
  bool hidden = false;
  bool masksToBounds = false;
  bool doubleSided = true;
  bool opaque = false;
  bool shouldRasterize = false;
  bool allowsGroupOpacity = true;
  double rasterizationScale = 1;
  double cornerRadius = 0;
  double borderWidth = 0;
  CGColorRef borderColor;      // black unless set
  CGColorRef backgroundColor;  // none
  CGColorRef shadowColor;      // black unless set
  double shadowOpacity = 0;
  CGSize shadowOffset{0, -3};
  double shadowRadius = 3;
  CGPathRef shadowPath;
  id contents;
  CGRect contentsRect{{0, 0}, {1, 1}};
  CGRect contentsCenter{{0, 0}, {1, 1}};
  double contentsScale = 1;
  Gravity contentsGravity = Gravity::Resize;
  bool nearestFilter = false;
  // CAShapeLayer
  CGPathRef path;
  CGColorRef fillColor;  // black unless set
  CGColorRef strokeColor;
  double lineWidth = 1;
  double strokeStart = 0;
  double strokeEnd = 1;
  double miterLimit = 10;
  double lineDashPhase = 0;
  Ref<NSArray> lineDashPattern;
  bool evenOddFill = false;
  CGLineCap lineCap = kCGLineCapButt;
  CGLineJoin lineJoin = kCGLineJoinMiter;
  // CAGradientLayer
  Ref<NSArray> colors;
  Ref<NSArray> locations;
  CGPoint startPoint{0.5, 0};
  CGPoint endPoint{0.5, 1};
  bool radialGradient = false;
};

class LayerHost;
struct AnimationRecord;
}  // namespace uikit

class CALayer : public NSObject, public CAMediaTiming {
  NS_CLASS(CALayer, NSObject)
 public:
  CALayer();
  ~CALayer() override;
  static Ref<CALayer> layer() { return new_(); }
  // A copy of another layer's values (what presentation layers are made of).
  Ref<CALayer> initWithLayer(const Ref<CALayer>& other);

  // The values shown now, with running animations applied: a new layer of
  // the same kind, not in any tree. The layer itself when nothing animates.
  Ref<CALayer> presentationLayer() const;
  // The layer a presentation layer was made from; the layer itself otherwise.
  Ref<CALayer> modelLayer() const;

  // Geometry.
  CGRect bounds() const { return m_.bounds; }
  void setBounds(CGRect r);
  CGPoint position() const { return m_.position; }
  void setPosition(CGPoint p);
  CGFloat zPosition() const { return m_.zPosition; }
  void setZPosition(CGFloat z);
  CGPoint anchorPoint() const { return m_.anchorPoint; }
  void setAnchorPoint(CGPoint p);
  CGFloat anchorPointZ() const { return m_.anchorPointZ; }
  void setAnchorPointZ(CGFloat z);
  CATransform3D transform() const { return m_.transform; }
  void setTransform(const CATransform3D& t);
  CGAffineTransform affineTransform() const;
  void setAffineTransform(CGAffineTransform t);
  CATransform3D sublayerTransform() const { return m_.sublayerTransform; }
  void setSublayerTransform(const CATransform3D& t);
  // The bounding box of the transformed bounds in the superlayer (affine
  // part of the transform); setting it sets position and bounds size.
  CGRect frame() const;
  void setFrame(CGRect r);

  // The tree.
  Ref<CALayer> superlayer() const;
  Ref<NSArray> sublayers() const;
  const std::vector<Ref<CALayer>>& sublayerList() const { return sublayers_; }
  void setSublayers(const Ref<NSArray>& layers);
  void addSublayer(const Ref<CALayer>& layer);
  void insertSublayer_atIndex(const Ref<CALayer>& layer, unsigned index);
  void insertSublayer_below(const Ref<CALayer>& layer, const Ref<CALayer>& sibling);
  void insertSublayer_above(const Ref<CALayer>& layer, const Ref<CALayer>& sibling);
  void replaceSublayer_with(const Ref<CALayer>& old, const Ref<CALayer>& replacement);
  void removeFromSuperlayer();
  // Only the alpha of what the mask shows is kept; its geometry is in this
  // layer's coordinates.
  Ref<CALayer> mask() const { return mask_; }
  void setMask(const Ref<CALayer>& mask);
  bool masksToBounds() const { return m_.masksToBounds; }
  void setMasksToBounds(bool m);

  // Appearance.
  // A CGImage; anything else shows nothing.
  id contents() const { return m_.contents; }
  void setContents(const id& contents);
  CGRect contentsRect() const { return m_.contentsRect; }
  void setContentsRect(CGRect r);
  CGRect contentsCenter() const { return m_.contentsCenter; }
  void setContentsCenter(CGRect r);
  Ref<NSString> contentsGravity() const;
  void setContentsGravity(const Ref<NSString>& gravity);
  CGFloat contentsScale() const { return m_.contentsScale; }
  void setContentsScale(CGFloat s);
  Ref<NSString> magnificationFilter() const;
  void setMagnificationFilter(const Ref<NSString>& f);
  Ref<NSString> minificationFilter() const { return magnificationFilter(); }
  void setMinificationFilter(const Ref<NSString>& f) { setMagnificationFilter(f); }
  float opacity() const { return static_cast<float>(m_.opacity); }
  void setOpacity(float o);
  bool isHidden() const { return m_.hidden; }
  void setHidden(bool h);
  bool isDoubleSided() const { return m_.doubleSided; }
  void setDoubleSided(bool d);
  bool isOpaque() const { return m_.opaque; }
  void setOpaque(bool o);
  CGFloat cornerRadius() const { return m_.cornerRadius; }
  void setCornerRadius(CGFloat r);
  CGFloat borderWidth() const { return m_.borderWidth; }
  void setBorderWidth(CGFloat w);
  CGColorRef borderColor() const { return m_.borderColor; }
  void setBorderColor(const CGColorRef& c);
  CGColorRef backgroundColor() const { return m_.backgroundColor; }
  void setBackgroundColor(const CGColorRef& c);
  CGColorRef shadowColor() const { return m_.shadowColor; }
  void setShadowColor(const CGColorRef& c);
  float shadowOpacity() const { return static_cast<float>(m_.shadowOpacity); }
  void setShadowOpacity(float o);
  CGSize shadowOffset() const { return m_.shadowOffset; }
  void setShadowOffset(CGSize s);
  CGFloat shadowRadius() const { return m_.shadowRadius; }
  void setShadowRadius(CGFloat r);
  CGPathRef shadowPath() const { return m_.shadowPath; }
  void setShadowPath(const CGPathRef& p);
  // Rasterizing caches what is drawn; it never changes how the layer looks.
  bool shouldRasterize() const { return m_.shouldRasterize; }
  void setShouldRasterize(bool r);
  CGFloat rasterizationScale() const { return m_.rasterizationScale; }
  void setRasterizationScale(CGFloat s);
  bool allowsGroupOpacity() const { return m_.allowsGroupOpacity; }
  void setAllowsGroupOpacity(bool g);
  bool allowsEdgeAntialiasing() const { return edgeAntialiasing_; }
  void setAllowsEdgeAntialiasing(bool a) { edgeAntialiasing_ = a; }
  // What is drawn beneath the layer shows through it blurred by this
  // Gaussian radius in points (0 none); a visual-effect view's blur.
  double backdropBlurRadius() const { return backdropBlur_; }
  void setBackdropBlurRadius(double r) { backdropBlur_ = r > 0 ? r : 0; }
  Ref<NSString> name() const { return name_; }
  void setName(const Ref<NSString>& n) { name_ = n; }

  // Drawn content. display() runs when needed (at the end of the run-loop
  // turn, or before a render): the delegate's displayLayer, else a context
  // the size of the bounds at contentsScale in which drawInContext draws
  // (by default through the delegate's drawLayer_inContext).
  void setNeedsDisplay();
  void setNeedsDisplayInRect(CGRect r);
  bool needsDisplay() const { return needsDisplay_; }
  void displayIfNeeded();
  virtual void display();
  virtual void drawInContext(const CGContextRef& ctx);
  bool needsDisplayOnBoundsChange() const { return displayOnBoundsChange_; }
  void setNeedsDisplayOnBoundsChange(bool n) { displayOnBoundsChange_ = n; }
  bool drawsAsynchronously() const { return false; }
  void setDrawsAsynchronously(bool) {}
  // Paints the layer and its sublayers (model values) into the context, in
  // the layer's coordinates.
  void renderInContext(const CGContextRef& ctx);

  // Layout: layoutSublayers runs once a turn for a layer that needs it.
  void setNeedsLayout();
  bool needsLayout() const { return needsLayout_; }
  void layoutIfNeeded();
  virtual void layoutSublayers();
  virtual CGSize preferredFrameSize();

  // Coordinates between layers of one tree, through every transform
  // (3-D transforms are flattened into each superlayer's plane). A nil
  // layer stands for the root of this layer's tree.
  CGPoint convertPoint_fromLayer(CGPoint p, const Ref<CALayer>& layer) const;
  CGPoint convertPoint_toLayer(CGPoint p, const Ref<CALayer>& layer) const;
  CGRect convertRect_fromLayer(CGRect r, const Ref<CALayer>& layer) const;
  CGRect convertRect_toLayer(CGRect r, const Ref<CALayer>& layer) const;
  CFTimeInterval convertTime_fromLayer(CFTimeInterval t, const Ref<CALayer>& layer) const;
  CFTimeInterval convertTime_toLayer(CFTimeInterval t, const Ref<CALayer>& layer) const;
  // The deepest visible layer under a point of the superlayer's coordinates.
  Ref<CALayer> hitTest(CGPoint p);
  // Whether a point of this layer's coordinates is inside its bounds.
  virtual bool containsPoint(CGPoint p);

  // Animations: added as copies; a new animation under a key ends the one
  // there (its delegate hears finished NO). A zero beginTime becomes the
  // layer's time when added.
  void addAnimation_forKey(const Ref<CAAnimation>& animation, const Ref<NSString>& key);
  Ref<CAAnimation> animationForKey(const Ref<NSString>& key) const;
  void removeAnimationForKey(const Ref<NSString>& key);
  void removeAllAnimations();
  Ref<NSArray> animationKeys() const;
  bool hasAnimations() const { return !animations_.empty(); }

  // Actions: asked for every property change. The delegate first, then the
  // actions dictionary, then defaultActionForKey; NSNull or nil means none.
  // A layer that is not a view's gets an animation of 0.25 s (or the
  // transaction's duration) for its animatable properties once it has been
  // shown, unless the transaction disables actions.
  virtual id actionForKey(const Ref<NSString>& key);
  static id defaultActionForKey(const Ref<NSString>& key);
  Ref<NSDictionary> actions() const { return actions_; }
  void setActions(const Ref<NSDictionary>& a) { actions_ = a; }

  Weak<CALayerDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<CALayerDelegate>& d);

  // Key-value coding of the layer's properties and their key paths
  // ("transform.rotation.z", "position.x", "bounds.size"...).
  id valueForKey(const Ref<NSString>& key) override;
  void setValue_forKey(const id& value, const Ref<NSString>& key) override;
  id valueForKeyPath_(const Ref<NSString>& keyPath) { return valueForKey(keyPath); }
  void setValue_forKeyPath(const id& value, const Ref<NSString>& keyPath) {
    setValue_forKey(value, keyPath);
  }
  static bool needsDisplayForKey(const Ref<NSString>& key);

  Ref<NSString> description() const override;
  static void registerMethods(NSMethodTable& t);

  // Kit-internal.
  const uikit::LayerProperties& model() const { return m_; }
  // The presentation values at the main clock's now (the model when
  // nothing animates).
  const uikit::LayerProperties& presentation() const;
  // A backing image drawn by display(), and its scale.
  const CGImageRef& backing() const { return backing_; }
  const std::vector<std::pair<Ref<NSString>, Ref<CAAnimation>>>& animationList() const {
    return animations_;
  }
  // The layer's local time at the main clock's now.
  CFTimeInterval localTime() const { return convertTime_fromLayer(CACurrentMediaTime(), nullptr); }
  // The layer's map into its superlayer's plane as a 3 x 3 projective
  // matrix of row vectors (x, y, 1): [a b c; d e f; g h i], presentation
  // values when `presented`.
  void mapToSuperlayer(double h[9], bool presented) const;
  // True once a commit has seen the layer in a window's tree.
  bool wasCommitted() const { return committed_; }
  // A subtree below needs layout or display (the commit walks only there).
  bool descendantNeedsLayout() const { return childNeedsLayout_; }
  bool descendantNeedsDisplay() const { return childNeedsDisplay_; }
  // The commit of a window's tree: layout, then display, top down.
  void commitTree();
  // The layer's generation counter: bumped by every visible change of it
  // or below it (rasterized caches compare it).
  uint64_t generation() const { return generation_; }
  // Whether drawing through drawInContext produced anything last time.
  bool drawsContent() const { return drawsContent_; }
  // Changes from the animation machinery (no action is asked).
  void setPropertyQuietly(const Ref<NSString>& key, const id& value);
  void animationsChanged();
  // A layer whose values are frozen at a moment (presentationLayer's).
  bool isPresentationCopy() const { return !model_.expired() || presentationCopy_; }

 protected:
  void timingDidChange() override;
  // A change of one property: asks for an action (old values still in
  // place), applies `apply`, runs the action.
  void change(const Ref<NSString>& key, const std::function<void()>& apply, bool visible = true);
  void invalidate();
  uikit::LayerProperties m_;

 private:
  friend class uikit::LayerHost;
  void attach(const Ref<CALayer>& layer, size_t index);
  void markAncestors(bool layout);
  void computePresentation(uikit::LayerProperties* out) const;

  CALayer* superlayer_ = nullptr;
  CALayer* maskOwner_ = nullptr;
  std::vector<Ref<CALayer>> sublayers_;
  Ref<CALayer> mask_;
  Weak<CALayerDelegate> delegate_;
  Ref<NSDictionary> actions_;
  Ref<NSString> name_;
  std::vector<std::pair<Ref<NSString>, Ref<CAAnimation>>> animations_;
  CGImageRef backing_;
  Weak<CALayer> model_;
  mutable uikit::LayerProperties presented_;
  mutable double presentedAt_ = -1;
  mutable uint64_t presentedGeneration_ = 0;
  uint64_t generation_ = 1;
  bool needsDisplay_ = true;
  bool needsLayout_ = false;
  bool childNeedsLayout_ = false;
  bool childNeedsDisplay_ = false;
  bool displayOnBoundsChange_ = false;
  bool drawsContent_ = true;
  bool committed_ = false;
  bool edgeAntialiasing_ = false;
  double backdropBlur_ = 0;
  bool presentationCopy_ = false;
};

// A layer that draws a path: filled, then stroked between strokeStart and
// strokeEnd (fractions of its length) with its dash pattern.
class CAShapeLayer : public CALayer {
  NS_CLASS(CAShapeLayer, CALayer)
 public:
  CAShapeLayer();
  static Ref<CAShapeLayer> layer() { return new_(); }
  CGPathRef path() const { return m_.path; }
  void setPath(const CGPathRef& p);
  CGColorRef fillColor() const { return m_.fillColor; }
  void setFillColor(const CGColorRef& c);
  Ref<NSString> fillRule() const;
  void setFillRule(const Ref<NSString>& r);
  CGColorRef strokeColor() const { return m_.strokeColor; }
  void setStrokeColor(const CGColorRef& c);
  CGFloat strokeStart() const { return m_.strokeStart; }
  void setStrokeStart(CGFloat s);
  CGFloat strokeEnd() const { return m_.strokeEnd; }
  void setStrokeEnd(CGFloat e);
  CGFloat lineWidth() const { return m_.lineWidth; }
  void setLineWidth(CGFloat w);
  CGFloat miterLimit() const { return m_.miterLimit; }
  void setMiterLimit(CGFloat m);
  Ref<NSString> lineCap() const;
  void setLineCap(const Ref<NSString>& c);
  Ref<NSString> lineJoin() const;
  void setLineJoin(const Ref<NSString>& j);
  CGFloat lineDashPhase() const { return m_.lineDashPhase; }
  void setLineDashPhase(CGFloat p);
  Ref<NSArray> lineDashPattern() const { return m_.lineDashPattern; }
  void setLineDashPattern(const Ref<NSArray>& p);
};

// A layer filled with a gradient of CGColors between startPoint and
// endPoint (unit coordinates of the bounds), at locations (0..1, evenly
// spread when nil).
class CAGradientLayer : public CALayer {
  NS_CLASS(CAGradientLayer, CALayer)
 public:
  static Ref<CAGradientLayer> layer() { return new_(); }
  Ref<NSArray> colors() const { return m_.colors; }
  void setColors(const Ref<NSArray>& c);
  Ref<NSArray> locations() const { return m_.locations; }
  void setLocations(const Ref<NSArray>& l);
  CGPoint startPoint() const { return m_.startPoint; }
  void setStartPoint(CGPoint p);
  CGPoint endPoint() const { return m_.endPoint; }
  void setEndPoint(CGPoint p);
  Ref<NSString> type() const;
  void setType(const Ref<NSString>& t);
};

// Transactions group property changes: their duration and timing function
// become those of implicit animations, disableActions turns actions off, and
// the completion block runs once every animation added inside has ended (on
// the next turn when none was). Changes outside begin/commit belong to the
// implicit transaction of the run-loop turn.
class CATransaction : public NSObject {
  NS_CLASS(CATransaction, NSObject)
 public:
  static void begin();
  static void commit();
  // Lays out and displays what needs it now.
  static void flush();
  static CFTimeInterval animationDuration();
  static void setAnimationDuration(CFTimeInterval d);
  static Ref<CAMediaTimingFunction> animationTimingFunction();
  static void setAnimationTimingFunction(const Ref<CAMediaTimingFunction>& f);
  static bool disableActions();
  static void setDisableActions(bool d);
  static std::function<void()> completionBlock();
  static void setCompletionBlock(std::function<void()> block);
  static void lock() {}
  static void unlock() {}
};

inline constexpr NSConstantString kCATransactionAnimationDuration{"animationDuration"};
inline constexpr NSConstantString kCATransactionDisableActions{"disableActions"};
