// Kit-internal machinery: typed property values, the key table, the
// animation scheduler, completion groups, transactions and the commit pass.
#pragma once

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "Platform/Foundation/Header/Foundation.h"
#include "Platform/UIKit/Header/CAAnimation.h"
#include "Platform/UIKit/Header/CALayer.h"

namespace uikit {

// Faults of UIKit used off the main thread, or given what it cannot take.
void MainThreadCheck(const char* what);
#define UIKIT_MAIN_THREAD(what) ::uikit::MainThreadCheck(what)

// ------------------------------------------------------------ values

enum class Kind : uint8_t { None, Number, Bool, Point, Size, Rect, Transform, Color, Path, Object, Array };

struct Value {
  Kind kind = Kind::None;
  double n = 0;
  CGPoint p{};
  CGSize s{};
  CGRect r{};
  CATransform3D t{};
  double rgba[4]{0, 0, 0, 0};
  CGColorRef color;  // the colour itself (pattern colours do not interpolate)
  CGPathRef path;
  id object;
  Ref<NSArray> array;
};

// One animatable (or settable) key path of a layer.
struct KeyInfo {
  const char* name;
  Kind kind;
  Value (*get)(const LayerProperties&);
  void (*set)(LayerProperties&, const Value&);
  bool animatable;
};
const KeyInfo* FindKey(std::string_view keyPath);

Value FromObject(Kind kind, const id& object);
id ToObject(const Value& v);
Value MakeNumber(double n);
// a + (b - a) * p; values that do not interpolate switch at p >= 1 (or at
// 0.5 when `midway`).
Value Interpolate(const Value& a, const Value& b, double p, bool midway = false);
// a + b (additive animations and byValue); a for kinds that do not add.
Value Add(const Value& a, const Value& b);
Value Subtract(const Value& a, const Value& b);
// The distance between two values (paced key frames).
double Distance(const Value& a, const Value& b);
bool Interpolates(Kind k);
Ref<NSString> GravityName(Gravity g);
bool GravityFromName(std::string_view name, Gravity* out);

CGColorRef ColorFromRGBA(const double rgba[4]);

// ------------------------------------------------- completion groups

// Waits for the animations of a transaction or an animation block; runs
// `done` (on the next turn) once sealed and every member has stopped.
struct CompletionGroup : std::enable_shared_from_this<CompletionGroup> {
  int pending = 0;
  bool allFinished = true;
  bool sealed = false;
  bool fired = false;
  std::function<void(bool finished)> done;
  void join(CAAnimation& anim);
  void memberStopped(bool finished);
  void seal();
  void fireIfDone();
};

// Reaches into layers for the commit pass and the scheduler.
class LayerHost {
 public:
  static void layoutTree(CALayer* l);
  static void displayTree(CALayer* l);
  // Takes an ended animation off its layer without telling anyone.
  static void removeQuietly(CALayer* l, const CAAnimation* anim);
};

// --------------------------------------------------------- animations

// Keeps the next start or end of any running animation on the run loop.
class AnimationCenter {
 public:
  static AnimationCenter& shared();
  void track(CALayer* layer);
  void untrack(CALayer* layer);
  // Recomputes the next event (after animations or layer timing change).
  void reschedule();
  // Tells a removed animation's delegate and groups, on the next turn.
  void removed(const Ref<CAAnimation>& anim);
  // Runs starts and ends that are due.
  void process();
  size_t trackedCount() const { return layers_.size(); }

 private:
  std::vector<Weak<CALayer>> layers_;
  std::vector<CALayer*> raw_;
  RunLoop::Token token_ = 0;
  double due_ = 0;
  bool processing_ = false;
};

// The global time at which a layer's local time is t; infinite when a
// layer on the way is paused (speed 0).
double GlobalTimeForLayerTime(const CALayer& layer, double t);
// The active time of an animation in its layer at the layer's local time.
double AnimationTime(const CAAnimation& anim, double layerTime);

// Applies an animation at its active time to the properties it changes.
// `base` is the model (for nil ends and additive animations).
void ApplyAnimation(const CAAnimation& anim, double activeTime, const LayerProperties& base,
                    LayerProperties* out);

// The running transition of a layer (nullptr when none), its progress and
// whether it has begun.
const CATransition* ActiveTransition(const CALayer& layer, double* progress);

// ------------------------------------------------------- transactions

struct TransactionFrame {
  double duration = 0.25;
  Ref<CAMediaTimingFunction> timing;
  bool disableActions = false;
  std::shared_ptr<CompletionGroup> group;
  bool implicit = false;
};
std::vector<TransactionFrame>& Transactions();
// The frame that new changes belong to (the implicit one made when none is
// open).
TransactionFrame& CurrentTransaction();
// Animations added now join every open frame's group.
void JoinOpenGroups(CAAnimation& anim);

// ------------------------------------------------------------- commit

// Windows' layers: the trees the commit pass lays out and displays.
void AddRootLayer(CALayer* layer);
void RemoveRootLayer(CALayer* layer);
const std::vector<CALayer*>& RootLayers();
// Asks for the commit pass on the next turn of the main run loop.
void ScheduleCommit();
// Runs it now: layout, display, the implicit transaction's end.
void CommitNow();

// --------------------------------------------------------- homographies

// 3 x 3 projective maps of row vectors (x, y, 1): p' = p * H, then divided
// by w. A layer's map into its superlayer's plane is one (mapToSuperlayer).
inline void MultiplyH(const double a[9], const double b[9], double out[9]) {
  double r[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      r[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
  std::copy(r, r + 9, out);
}

inline bool InvertH(const double m[9], double out[9]) {
  const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                     m[2] * (m[3] * m[7] - m[4] * m[6]);
  if (std::fabs(det) < 1e-300) return false;
  const double r[9] = {
      (m[4] * m[8] - m[5] * m[7]) / det, (m[2] * m[7] - m[1] * m[8]) / det,
      (m[1] * m[5] - m[2] * m[4]) / det, (m[5] * m[6] - m[3] * m[8]) / det,
      (m[0] * m[8] - m[2] * m[6]) / det, (m[2] * m[3] - m[0] * m[5]) / det,
      (m[3] * m[7] - m[4] * m[6]) / det, (m[1] * m[6] - m[0] * m[7]) / det,
      (m[0] * m[4] - m[1] * m[3]) / det,
  };
  std::copy(r, r + 9, out);
  return true;
}

inline CGPoint ApplyH(const double h[9], CGPoint p) {
  const double x = p.x * h[0] + p.y * h[3] + h[6];
  const double y = p.x * h[1] + p.y * h[4] + h[7];
  const double w = p.x * h[2] + p.y * h[5] + h[8];
  if (w == 0) return CGPointMake(INFINITY, INFINITY);
  return CGPointMake(x / w, y / w);
}

inline void Identity(double h[9]) {
  for (int i = 0; i < 9; ++i) h[i] = (i % 4 == 0) ? 1 : 0;
}


// Kit state back to a fresh start (UIKitResetForTesting).
void ResetViewAnimations();
void ResetGestures();
void ResetTouches();

// ------------------------------------------------------------ drawing

// Whether an object's class overrides a virtual member: the entry of its
// table at `slot` differs from the base class's own function (read in the
// base's constructor). The Itanium ABI of the platform's compilers lays
// tables out this way; the object pointer is the class's primary part.
bool OverridesVirtual(const void* object, const void* baseEntry, size_t slot);
inline const void* VirtualEntry(const void* object, size_t slot) {
  return (*static_cast<void* const* const*>(object))[slot];
}
template <class F>
size_t VirtualSlot(F pmf) {
  static_assert(sizeof(pmf) == 2 * sizeof(ptrdiff_t), "Itanium member pointers");
  ptrdiff_t word[2];
  std::memcpy(word, &pmf, sizeof word);
  // A virtual member's pointer holds 1 + its byte offset in the table.
  return (word[0] & 1) ? static_cast<size_t>(word[0] - 1) / sizeof(void*) : SIZE_MAX;
}

// A Cairo surface over a CGImage's pixels (no copy for BGRA images),
// cached with the image; nullptr for nil.
cairo_surface_t* SurfaceForImage(const CGImageRef& image);
// A BGRA premultiplied image over malloc'd pixels the image takes.
CGImageRef ImageFromPixels(uint8_t* pixels, int width, int height, int stride);

// Draws a layer tree into a Cairo context whose current matrix maps the
// layer's superlayer space to the device (pixels). `presented` takes the
// presentation values, else the model. `deviceScale` is the pixels per
// point used to size offscreen work (3-D layers, shadows).
void DrawLayerTree(cairo_t* cr, const CALayer& layer, bool presented, double deviceScale);

}  // namespace uikit
