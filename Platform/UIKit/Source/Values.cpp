// Typed values of layer properties and the table of key paths.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/Graphics/Header/UIBezierPath.h"
#include "Platform/Graphics/Header/UIColor.h"
#include "Platform/UIKit/Source/Internal.h"

namespace uikit {
namespace {

constexpr std::string_view kPointType = "{CGPoint=dd}";
constexpr std::string_view kSizeType = "{CGSize=dd}";
constexpr std::string_view kRectType = "{CGRect={CGPoint=dd}{CGSize=dd}}";
constexpr std::string_view kAffineType = "{CGAffineTransform=dddddd}";
constexpr std::string_view kTransformType = "{CATransform3D=dddddddddddddddd}";

Value Num(double n) {
  Value v;
  v.kind = Kind::Number;
  v.n = n;
  return v;
}
Value Pt(CGPoint p) {
  Value v;
  v.kind = Kind::Point;
  v.p = p;
  return v;
}
Value Sz(CGSize s) {
  Value v;
  v.kind = Kind::Size;
  v.s = s;
  return v;
}
Value Rc(CGRect r) {
  Value v;
  v.kind = Kind::Rect;
  v.r = r;
  return v;
}
Value Tf(const CATransform3D& t) {
  Value v;
  v.kind = Kind::Transform;
  v.t = t;
  return v;
}
Value Col(const CGColorRef& c) {
  Value v;
  v.kind = Kind::Color;
  v.color = c;
  if (c && !c->getRGBA(v.rgba)) v.rgba[3] = c->alpha();
  return v;
}
Value Bl(bool b) {
  Value v;
  v.kind = Kind::Bool;
  v.n = b ? 1 : 0;
  return v;
}
Value Pth(const CGPathRef& p) {
  Value v;
  v.kind = Kind::Path;
  v.path = p;
  return v;
}
Value Obj(const id& o) {
  Value v;
  v.kind = Kind::Object;
  v.object = o;
  return v;
}
Value Arr(const Ref<NSArray>& a) {
  Value v;
  v.kind = Kind::Array;
  v.array = a;
  return v;
}

// Components of a transform that key paths such as "transform.scale.x"
// name: read from and written into a rotation-scale-translation split.
struct TransformParts {
  double tx, ty, tz, sx, sy, sz, rx, ry, rz;
};

TransformParts Split(const CATransform3D& t) {
  TransformParts p{};
  p.tx = t.m41;
  p.ty = t.m42;
  p.tz = t.m43;
  p.sx = std::sqrt(t.m11 * t.m11 + t.m12 * t.m12 + t.m13 * t.m13);
  p.sy = std::sqrt(t.m21 * t.m21 + t.m22 * t.m22 + t.m23 * t.m23);
  p.sz = std::sqrt(t.m31 * t.m31 + t.m32 * t.m32 + t.m33 * t.m33);
  // Euler angles of the normalised rows, x then y then z.
  const double r11 = p.sx ? t.m11 / p.sx : 1, r12 = p.sx ? t.m12 / p.sx : 0,
               r13 = p.sx ? t.m13 / p.sx : 0;
  const double r23 = p.sy ? t.m23 / p.sy : 0, r33 = p.sz ? t.m33 / p.sz : 1;
  p.ry = std::asin(std::clamp(-r13, -1.0, 1.0));
  p.rz = std::atan2(r12, r11);
  p.rx = std::atan2(r23, r33);
  return p;
}

CATransform3D Join(const TransformParts& p) {
  CATransform3D t = CATransform3DMakeScale(p.sx, p.sy, p.sz);
  t = CATransform3DConcat(t, CATransform3DMakeRotation(p.rx, 1, 0, 0));
  t = CATransform3DConcat(t, CATransform3DMakeRotation(p.ry, 0, 1, 0));
  t = CATransform3DConcat(t, CATransform3DMakeRotation(p.rz, 0, 0, 1));
  t.m41 = p.tx;
  t.m42 = p.ty;
  t.m43 = p.tz;
  return t;
}

// Changes parts of a transform and keeps what the split leaves out (the
// perspective of m14, m24, m34): t = Join(parts) * rest.
template <class F>
CATransform3D WithParts(const CATransform3D& t, F change) {
  auto parts = Split(t);
  const CATransform3D rest = CATransform3DConcat(CATransform3DInvert(Join(parts)), t);
  change(parts);
  return CATransform3DConcat(Join(parts), rest);
}

template <double TransformParts::*F>
Value GetPart(const LayerProperties& m) {
  return Num(Split(m.transform).*F);
}
template <double TransformParts::*F>
void SetPart(LayerProperties& m, const Value& v) {
  m.transform = WithParts(m.transform, [&v](TransformParts& p) { p.*F = v.n; });
}

// Gravity names in the order of the enum.
const char* const kGravityNames[] = {"resize", "resizeAspect", "resizeAspectFill", "center",
                                     "top", "bottom", "left", "right", "topLeft", "topRight",
                                     "bottomLeft", "bottomRight"};

#define K(name, kind, getter, setter, anim)                                                   \
  KeyInfo {                                                                                  \
    name, kind, [](const LayerProperties& m) -> Value { return getter; },                    \
        [](LayerProperties& m, const Value& v) { setter; }, anim                             \
  }

const KeyInfo kKeys[] = {
    K("bounds", Kind::Rect, Rc(m.bounds), m.bounds = v.r, true),
    K("bounds.origin", Kind::Point, Pt(m.bounds.origin), m.bounds.origin = v.p, true),
    K("bounds.size", Kind::Size, Sz(m.bounds.size), m.bounds.size = v.s, true),
    K("bounds.size.width", Kind::Number, Num(m.bounds.size.width), m.bounds.size.width = v.n, true),
    K("bounds.size.height", Kind::Number, Num(m.bounds.size.height), m.bounds.size.height = v.n, true),
    K("position", Kind::Point, Pt(m.position), m.position = v.p, true),
    K("position.x", Kind::Number, Num(m.position.x), m.position.x = v.n, true),
    K("position.y", Kind::Number, Num(m.position.y), m.position.y = v.n, true),
    K("zPosition", Kind::Number, Num(m.zPosition), m.zPosition = v.n, true),
    K("anchorPoint", Kind::Point, Pt(m.anchorPoint), m.anchorPoint = v.p, true),
    K("anchorPointZ", Kind::Number, Num(m.anchorPointZ), m.anchorPointZ = v.n, true),
    K("transform", Kind::Transform, Tf(m.transform), m.transform = v.t, true),
    K("transform.scale", Kind::Number, Num((Split(m.transform).sx + Split(m.transform).sy) / 2),
      m.transform = WithParts(m.transform, [&v](TransformParts& p) { p.sx = p.sy = p.sz = v.n; }),
      true),
    K("transform.scale.x", Kind::Number, GetPart<&TransformParts::sx>(m),
      SetPart<&TransformParts::sx>(m, v), true),
    K("transform.scale.y", Kind::Number, GetPart<&TransformParts::sy>(m),
      SetPart<&TransformParts::sy>(m, v), true),
    K("transform.scale.z", Kind::Number, GetPart<&TransformParts::sz>(m),
      SetPart<&TransformParts::sz>(m, v), true),
    K("transform.rotation", Kind::Number, GetPart<&TransformParts::rz>(m),
      SetPart<&TransformParts::rz>(m, v), true),
    K("transform.rotation.x", Kind::Number, GetPart<&TransformParts::rx>(m),
      SetPart<&TransformParts::rx>(m, v), true),
    K("transform.rotation.y", Kind::Number, GetPart<&TransformParts::ry>(m),
      SetPart<&TransformParts::ry>(m, v), true),
    K("transform.rotation.z", Kind::Number, GetPart<&TransformParts::rz>(m),
      SetPart<&TransformParts::rz>(m, v), true),
    K("transform.translation", Kind::Size, Sz(CGSizeMake(m.transform.m41, m.transform.m42)),
      m.transform.m41 = v.s.width;
      m.transform.m42 = v.s.height, true),
    K("transform.translation.x", Kind::Number, Num(m.transform.m41), m.transform.m41 = v.n, true),
    K("transform.translation.y", Kind::Number, Num(m.transform.m42), m.transform.m42 = v.n, true),
    K("transform.translation.z", Kind::Number, Num(m.transform.m43), m.transform.m43 = v.n, true),
    K("sublayerTransform", Kind::Transform, Tf(m.sublayerTransform), m.sublayerTransform = v.t, true),
    K("opacity", Kind::Number, Num(m.opacity), m.opacity = v.n, true),
    K("hidden", Kind::Bool, Bl(m.hidden), m.hidden = v.n != 0, true),
    K("masksToBounds", Kind::Bool, Bl(m.masksToBounds), m.masksToBounds = v.n != 0, true),
    K("doubleSided", Kind::Bool, Bl(m.doubleSided), m.doubleSided = v.n != 0, true),
    K("cornerRadius", Kind::Number, Num(m.cornerRadius), m.cornerRadius = v.n, true),
    K("borderWidth", Kind::Number, Num(m.borderWidth), m.borderWidth = v.n, true),
    K("borderColor", Kind::Color, Col(m.borderColor), m.borderColor = v.color, true),
    K("backgroundColor", Kind::Color, Col(m.backgroundColor), m.backgroundColor = v.color, true),
    K("shadowColor", Kind::Color, Col(m.shadowColor), m.shadowColor = v.color, true),
    K("shadowOpacity", Kind::Number, Num(m.shadowOpacity), m.shadowOpacity = v.n, true),
    K("shadowOffset", Kind::Size, Sz(m.shadowOffset), m.shadowOffset = v.s, true),
    K("shadowRadius", Kind::Number, Num(m.shadowRadius), m.shadowRadius = v.n, true),
    K("shadowPath", Kind::Path, Pth(m.shadowPath), m.shadowPath = v.path, true),
    K("contents", Kind::Object, Obj(m.contents), m.contents = v.object, true),
    K("contentsRect", Kind::Rect, Rc(m.contentsRect), m.contentsRect = v.r, true),
    K("contentsCenter", Kind::Rect, Rc(m.contentsCenter), m.contentsCenter = v.r, true),
    K("contentsScale", Kind::Number, Num(m.contentsScale), m.contentsScale = v.n, false),
    K("path", Kind::Path, Pth(m.path), m.path = v.path, true),
    K("fillColor", Kind::Color, Col(m.fillColor), m.fillColor = v.color, true),
    K("strokeColor", Kind::Color, Col(m.strokeColor), m.strokeColor = v.color, true),
    K("lineWidth", Kind::Number, Num(m.lineWidth), m.lineWidth = v.n, true),
    K("strokeStart", Kind::Number, Num(m.strokeStart), m.strokeStart = v.n, true),
    K("strokeEnd", Kind::Number, Num(m.strokeEnd), m.strokeEnd = v.n, true),
    K("miterLimit", Kind::Number, Num(m.miterLimit), m.miterLimit = v.n, true),
    K("lineDashPhase", Kind::Number, Num(m.lineDashPhase), m.lineDashPhase = v.n, true),
    K("lineDashPattern", Kind::Array, Arr(m.lineDashPattern), m.lineDashPattern = v.array, false),
    K("colors", Kind::Array, Arr(m.colors), m.colors = v.array, true),
    K("locations", Kind::Array, Arr(m.locations), m.locations = v.array, true),
    K("startPoint", Kind::Point, Pt(m.startPoint), m.startPoint = v.p, true),
    K("endPoint", Kind::Point, Pt(m.endPoint), m.endPoint = v.p, true),
    K("rasterizationScale", Kind::Number, Num(m.rasterizationScale), m.rasterizationScale = v.n, false),
    K("shouldRasterize", Kind::Bool, Bl(m.shouldRasterize), m.shouldRasterize = v.n != 0, false),
};
#undef K

bool IsArrayOfColors(const Ref<NSArray>& a) {
  if (!a || a->count() == 0) return false;
  return isKind<CGColor>(a->objectAtIndex(0)) || isKind<UIColor>(a->objectAtIndex(0));
}

CGColorRef AsColor(const id& o) {
  if (auto c = as<CGColor>(o)) return c;
  if (auto u = as<UIColor>(o)) return u->CGColor();
  return nullptr;
}

Value InterpolateArrays(const Ref<NSArray>& a, const Ref<NSArray>& b, double p) {
  if (!a || !b || a->count() != b->count()) return Arr(p >= 1 ? b : a);
  std::vector<id> out;
  out.reserve(a->count());
  const bool colors = IsArrayOfColors(a);
  for (NSUInteger i = 0; i < a->count(); ++i) {
    auto x = a->objectAtIndex(i), y = b->objectAtIndex(i);
    if (colors) {
      auto r = Interpolate(Col(AsColor(x)), Col(AsColor(y)), p);
      out.push_back(r.color);
    } else {
      auto nx = as<NSNumber>(x), ny = as<NSNumber>(y);
      if (!nx || !ny) return Arr(p >= 1 ? b : a);
      out.push_back(box(nx->doubleValue() + (ny->doubleValue() - nx->doubleValue()) * p));
    }
  }
  return Arr(NSArray::arrayWithVector(std::move(out)));
}

CGPathRef InterpolatePaths(const CGPathRef& a, const CGPathRef& b, double p, bool* ok) {
  *ok = false;
  if (!a || !b || a->elements().size() != b->elements().size()) return nullptr;
  auto out = CGPathCreateMutable();
  const auto& ea = a->elements();
  const auto& eb = b->elements();
  auto mix = [p](CGPoint x, CGPoint y) {
    return CGPointMake(x.x + (y.x - x.x) * p, x.y + (y.y - x.y) * p);
  };
  for (size_t i = 0; i < ea.size(); ++i) {
    if (ea[i].type != eb[i].type) return nullptr;
    switch (ea[i].type) {
      case kCGPathElementMoveToPoint:
        out->moveTo(mix(ea[i].p[0], eb[i].p[0]));
        break;
      case kCGPathElementAddLineToPoint:
        out->lineTo(mix(ea[i].p[0], eb[i].p[0]));
        break;
      case kCGPathElementAddQuadCurveToPoint:
        out->quadTo(mix(ea[i].p[0], eb[i].p[0]), mix(ea[i].p[1], eb[i].p[1]));
        break;
      case kCGPathElementAddCurveToPoint:
        out->curveTo(mix(ea[i].p[0], eb[i].p[0]), mix(ea[i].p[1], eb[i].p[1]),
                     mix(ea[i].p[2], eb[i].p[2]));
        break;
      case kCGPathElementCloseSubpath:
        out->close();
        break;
    }
  }
  *ok = true;
  return out;
}

}  // namespace

const KeyInfo* FindKey(std::string_view keyPath) {
  for (const auto& k : kKeys)
    if (keyPath == k.name) return &k;
  return nullptr;
}

Value MakeNumber(double n) { return Num(n); }

bool Interpolates(Kind k) {
  switch (k) {
    case Kind::Number:
    case Kind::Point:
    case Kind::Size:
    case Kind::Rect:
    case Kind::Transform:
    case Kind::Color:
    case Kind::Path:
    case Kind::Array:
      return true;
    default:
      return false;
  }
}

Value FromObject(Kind kind, const id& o) {
  Value v;
  switch (kind) {
    case Kind::Number:
    case Kind::Bool:
      if (auto n = as<NSNumber>(o)) {
        v = kind == Kind::Bool ? Bl(n->boolValue()) : Num(n->doubleValue());
      }
      return v;
    case Kind::Point:
    case Kind::Size:
    case Kind::Rect:
    case Kind::Transform: {
      auto val = as<NSValue>(o);
      if (!val || isKind<NSNumber>(o)) return v;
      const std::string_view type = val->objCType();
      if (kind == Kind::Point && type == kPointType) return Pt(val->CGPointValue());
      if (kind == Kind::Size && type == kSizeType) return Sz(val->CGSizeValue());
      if (kind == Kind::Size && type == kPointType) {
        const CGPoint p = val->CGPointValue();
        return Sz(CGSizeMake(p.x, p.y));
      }
      if (kind == Kind::Rect && type == kRectType) return Rc(val->CGRectValue());
      if (kind == Kind::Transform && type == kTransformType)
        return Tf(NSValue_CATransform3DAdditions::CATransform3DValue(val));
      if (kind == Kind::Transform && type == kAffineType)
        return Tf(CATransform3DMakeAffineTransform(val->CGAffineTransformValue()));
      return v;
    }
    case Kind::Color:
      if (!o) return Col(nullptr);
      if (auto c = AsColor(o)) return Col(c);
      return v;
    case Kind::Path:
      if (!o) return Pth(nullptr);
      if (auto p = as<CGPath>(o)) return Pth(p);
      if (auto b = as<UIBezierPath>(o)) return Pth(b->CGPath());
      return v;
    case Kind::Array:
      if (!o) return Arr(nullptr);
      if (auto a = as<NSArray>(o)) return Arr(a);
      return v;
    case Kind::Object:
      return Obj(o);
    case Kind::None:
      return v;
  }
  return v;
}

id ToObject(const Value& v) {
  switch (v.kind) {
    case Kind::Number:
      return box(v.n);
    case Kind::Bool:
      return box(v.n != 0);
    case Kind::Point:
      return NSValue::valueWithCGPoint(v.p);
    case Kind::Size:
      return NSValue::valueWithCGSize(v.s);
    case Kind::Rect:
      return NSValue::valueWithCGRect(v.r);
    case Kind::Transform:
      return NSValue_CATransform3DAdditions::valueWithCATransform3D(v.t);
    case Kind::Color:
      return v.color;
    case Kind::Path:
      return v.path;
    case Kind::Array:
      return v.array;
    case Kind::Object:
      return v.object;
    case Kind::None:
      return nullptr;
  }
  return nullptr;
}

CGColorRef ColorFromRGBA(const double rgba[4]) {
  const CGFloat c[4] = {rgba[0], rgba[1], rgba[2], rgba[3]};
  return CGColorCreate(CGColorSpaceCreateDeviceRGB(), c);
}

Value Interpolate(const Value& a, const Value& b, double p, bool midway) {
  if (a.kind != b.kind) return p >= (midway ? 0.5 : 1) ? b : a;
  auto lerp = [p](double x, double y) { return x + (y - x) * p; };
  switch (a.kind) {
    case Kind::Number:
      return Num(lerp(a.n, b.n));
    case Kind::Point:
      return Pt(CGPointMake(lerp(a.p.x, b.p.x), lerp(a.p.y, b.p.y)));
    case Kind::Size:
      return Sz(CGSizeMake(lerp(a.s.width, b.s.width), lerp(a.s.height, b.s.height)));
    case Kind::Rect:
      return Rc(CGRectMake(lerp(a.r.origin.x, b.r.origin.x), lerp(a.r.origin.y, b.r.origin.y),
                           lerp(a.r.size.width, b.r.size.width),
                           lerp(a.r.size.height, b.r.size.height)));
    case Kind::Transform:
      return Tf(InterpolateTransform(a.t, b.t, p));
    case Kind::Color: {
      const bool pa = a.color && a.color->patternImage(), pb = b.color && b.color->patternImage();
      if (pa || pb) return p >= (midway ? 0.5 : 1) ? b : a;
      // A missing colour is clear: fading to none keeps the hue.
      double x[4], y[4];
      for (int i = 0; i < 4; ++i) {
        x[i] = a.color ? a.rgba[i] : (i < 3 ? b.rgba[i] : 0);
        y[i] = b.color ? b.rgba[i] : (i < 3 ? a.rgba[i] : 0);
      }
      if (p <= 0) return a;
      if (p >= 1) return b;
      double m[4];
      for (int i = 0; i < 4; ++i) m[i] = lerp(x[i], y[i]);
      Value r = Col(ColorFromRGBA(m));
      return r;
    }
    case Kind::Path: {
      if (p <= 0) return a;
      if (p >= 1) return b;
      bool ok = false;
      auto path = InterpolatePaths(a.path, b.path, p, &ok);
      if (!ok) return p >= (midway ? 0.5 : 1) ? b : a;
      return Pth(path);
    }
    case Kind::Array:
      if (p <= 0) return a;
      if (p >= 1) return b;
      return InterpolateArrays(a.array, b.array, p);
    default:
      return p >= (midway ? 0.5 : 1) ? b : a;
  }
}

Value Add(const Value& a, const Value& b) {
  if (a.kind != b.kind) return a;
  switch (a.kind) {
    case Kind::Number:
      return Num(a.n + b.n);
    case Kind::Point:
      return Pt(CGPointMake(a.p.x + b.p.x, a.p.y + b.p.y));
    case Kind::Size:
      return Sz(CGSizeMake(a.s.width + b.s.width, a.s.height + b.s.height));
    case Kind::Rect:
      return Rc(CGRectMake(a.r.origin.x + b.r.origin.x, a.r.origin.y + b.r.origin.y,
                           a.r.size.width + b.r.size.width, a.r.size.height + b.r.size.height));
    case Kind::Transform:
      return Tf(CATransform3DConcat(b.t, a.t));
    default:
      return a;
  }
}

Value Subtract(const Value& a, const Value& b) {
  if (a.kind != b.kind) return a;
  switch (a.kind) {
    case Kind::Number:
      return Num(a.n - b.n);
    case Kind::Point:
      return Pt(CGPointMake(a.p.x - b.p.x, a.p.y - b.p.y));
    case Kind::Size:
      return Sz(CGSizeMake(a.s.width - b.s.width, a.s.height - b.s.height));
    case Kind::Rect:
      return Rc(CGRectMake(a.r.origin.x - b.r.origin.x, a.r.origin.y - b.r.origin.y,
                           a.r.size.width - b.r.size.width, a.r.size.height - b.r.size.height));
    case Kind::Transform:
      return Tf(CATransform3DConcat(CATransform3DInvert(b.t), a.t));
    default:
      return a;
  }
}

double Distance(const Value& a, const Value& b) {
  if (a.kind != b.kind) return 0;
  switch (a.kind) {
    case Kind::Number:
      return std::fabs(b.n - a.n);
    case Kind::Point:
      return std::hypot(b.p.x - a.p.x, b.p.y - a.p.y);
    case Kind::Size:
      return std::hypot(b.s.width - a.s.width, b.s.height - a.s.height);
    case Kind::Rect:
      return std::hypot(b.r.origin.x - a.r.origin.x, b.r.origin.y - a.r.origin.y) +
             std::hypot(b.r.size.width - a.r.size.width, b.r.size.height - a.r.size.height);
    default:
      return 1;
  }
}

Ref<NSString> GravityName(Gravity g) { return nsstr(kGravityNames[static_cast<int>(g)]); }
bool GravityFromName(std::string_view name, Gravity* out) {
  for (int i = 0; i < 12; ++i)
    if (name == kGravityNames[i]) {
      *out = static_cast<Gravity>(i);
      return true;
    }
  return false;
}

}  // namespace uikit
