#include <charconv>
#include <cmath>
#include <cstring>

#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/Foundation/Source/Internal.h"

// ------------------------------------------------------------ type sizes

namespace {

// Size and alignment of one type of an encoding starting at *p; advances
// *p past it. 0 when the encoding is not understood.
size_t typeSize(const char** p, size_t* align, int depth) {
  if (depth > 32) return 0;  // nesting this deep is no real struct
  const char* s = *p;
  while (*s && std::strchr("rnNoORV", *s)) ++s;  // qualifiers
  char c = *s++;
  size_t size = 0;
  switch (c) {
    case 'c': case 'C': case 'B': size = 1; break;
    case 's': case 'S': size = 2; break;
    case 'i': case 'I': case 'f': size = 4; break;
    case 'l': case 'L': case 'q': case 'Q': case 'd': case '*': case '@': case '#': case ':':
      size = 8;
      if (c == '@' && *s == '"') {  // @"ClassName"
        const char* end = std::strchr(s + 1, '"');
        if (!end) return 0;
        s = end + 1;
      }
      break;
    case '^': {
      size_t a;
      const char* inner = s;
      if (!typeSize(&inner, &a, depth + 1) && *s != '?' && *s != 'v') return 0;
      s = (*s == '?' || *s == 'v') ? s + 1 : inner;
      size = 8;
      break;
    }
    case '[': {
      size_t n = 0;
      while (*s >= '0' && *s <= '9') n = n * 10 + (*s++ - '0');
      size_t a;
      size_t elem = typeSize(&s, &a, depth + 1);
      if (!elem || *s != ']') return 0;
      ++s;
      *align = a;
      *p = s;
      return n * elem;
    }
    case '{':
    case '(': {
      char close = c == '{' ? '}' : ')';
      while (*s && *s != '=' && *s != close) ++s;
      if (*s == '=') ++s;
      size_t total = 0, maxAlign = 1;
      while (*s && *s != close) {
        size_t a = 1;
        size_t m = typeSize(&s, &a, depth + 1);
        if (!m) return 0;
        maxAlign = std::max(maxAlign, a);
        if (c == '{') {
          total = (total + a - 1) / a * a + m;
        } else {
          total = std::max(total, m);
        }
      }
      if (*s != close) return 0;
      ++s;
      total = (total + maxAlign - 1) / maxAlign * maxAlign;
      *align = maxAlign;
      *p = s;
      return total;
    }
    default:
      return 0;
  }
  *align = size;
  *p = s;
  return size;
}

const char* kRangeType = "{_NSRange=QQ}";
const char* kPointType = "{CGPoint=dd}";
const char* kSizeType = "{CGSize=dd}";
const char* kRectType = "{CGRect={CGPoint=dd}{CGSize=dd}}";
const char* kVectorType = "{CGVector=dd}";
const char* kTransformType = "{CGAffineTransform=dddddd}";

}  // namespace

size_t NSValue::sizeOfObjCType(const char* type) {
  if (!type) return 0;
  const char* p = type;
  size_t align;
  size_t n = typeSize(&p, &align, 0);
  return *p ? 0 : n;
}

// --------------------------------------------------------------- NSValue

const NSValue::Stored& NSValue::stored() const {
  static const Stored kNone;
  return stored_ ? *stored_ : kNone;
}

NSValue::Stored& NSValue::storedForWrite() {
  if (!stored_) stored_ = std::make_unique<Stored>();
  return *stored_;
}

Ref<NSValue> NSValue::valueWithBytes_objCType(const void* bytes, const char* type) {
  size_t n = sizeOfObjCType(type);
  if (!n || !bytes) {
    ProgrammingFaults::report("NSValue", std::string("cannot size the type ") + (type ? type : "(null)"));
    return nullptr;
  }
  auto v = alloc();
  Stored& st = v->storedForWrite();
  st.type = type;
  st.bytes.assign(static_cast<const unsigned char*>(bytes),
                  static_cast<const unsigned char*>(bytes) + n);
  return v;
}

void NSValue::sizeFault(size_t expected) const {
  const Stored& st = stored();
  ProgrammingFaults::report("NSValue", "the type " + st.type + " is " + std::to_string(st.bytes.size()) +
                                           " bytes, the value " + std::to_string(expected));
}

Ref<NSValue> NSValue::valueWithNonretainedObject(const id& object) {
  auto v = alloc();
  Stored& st = v->storedForWrite();
  st.type.assign(1, '@');
  const void* p = object.get();
  st.bytes.assign(reinterpret_cast<const unsigned char*>(&p),
                  reinterpret_cast<const unsigned char*>(&p) + sizeof p);
  st.nonretained = object;
  return v;
}

Ref<NSValue> NSValue::valueWithPointer(const void* pointer) {
  return valueWithBytes_objCType(&pointer, "^v");
}
Ref<NSValue> NSValue::valueWithRange(NSRange r) { return valueWithBytes_objCType(&r, kRangeType); }
Ref<NSValue> NSValue::valueWithCGPoint(CGPoint p) { return valueWithBytes_objCType(&p, kPointType); }
Ref<NSValue> NSValue::valueWithCGSize(CGSize s) { return valueWithBytes_objCType(&s, kSizeType); }
Ref<NSValue> NSValue::valueWithCGRect(CGRect r) { return valueWithBytes_objCType(&r, kRectType); }
Ref<NSValue> NSValue::valueWithCGVector(CGVector v) { return valueWithBytes_objCType(&v, kVectorType); }
Ref<NSValue> NSValue::valueWithCGAffineTransform(CGAffineTransform t) {
  return valueWithBytes_objCType(&t, kTransformType);
}

void NSValue::getValue(void* out) const {
  const auto& bytes = stored().bytes;
  if (out && !bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
}

void NSValue::getValue_size(void* out, NSUInteger size) const {
  if (!out) return;
  const Stored& st = stored();
  if (size != st.bytes.size())
    ProgrammingFaults::report("NSValue getValue", "asked " + std::to_string(size) + " bytes of a " +
                                                      std::to_string(st.bytes.size()) + "-byte " + st.type);
  std::memcpy(out, st.bytes.data(), std::min<size_t>(size, st.bytes.size()));
}

id NSValue::nonretainedObjectValue() const { return stored().nonretained.lock(); }

void* NSValue::pointerValue() const {
  void* p = nullptr;
  const auto& bytes = stored().bytes;
  if (bytes.size() == sizeof p) std::memcpy(&p, bytes.data(), sizeof p);
  return p;
}

template <class T>
static T typed(const std::string& type, const std::vector<unsigned char>& bytes, const char* want) {
  T v{};
  if (type != want || bytes.size() != sizeof(T)) {
    ProgrammingFaults::report("NSValue", "a " + type + " read as " + want);
    return v;
  }
  std::memcpy(&v, bytes.data(), sizeof v);
  return v;
}

NSRange NSValue::rangeValue() const { return typed<NSRange>(stored().type, stored().bytes, kRangeType); }
CGPoint NSValue::CGPointValue() const { return typed<CGPoint>(stored().type, stored().bytes, kPointType); }
CGSize NSValue::CGSizeValue() const { return typed<CGSize>(stored().type, stored().bytes, kSizeType); }
CGRect NSValue::CGRectValue() const { return typed<CGRect>(stored().type, stored().bytes, kRectType); }
CGVector NSValue::CGVectorValue() const { return typed<CGVector>(stored().type, stored().bytes, kVectorType); }
CGAffineTransform NSValue::CGAffineTransformValue() const {
  return typed<CGAffineTransform>(stored().type, stored().bytes, kTransformType);
}

bool NSValue::isEqualToValue(const Ref<NSValue>& other) const { return isEqual(other); }

bool NSValue::isEqual(const id& other) const {
  auto* v = dynamic_cast<const NSValue*>(other.get());
  if (!v || dynamic_cast<const NSNumber*>(v)) return false;
  return v->stored().type == stored().type && v->stored().bytes == stored().bytes;
}

NSUInteger NSValue::hash() const {
  uint64_t h = 1469598103934665603ULL;
  for (unsigned char b : stored().bytes) {
    h ^= b;
    h *= 1099511628211ULL;
  }
  return h;
}

id NSValue::copy() const { return ref(); }

Ref<NSString> NSValue::description() const {
  const Stored& st = stored();
  if (st.type == kRectType) return NSStringFromCGRect(CGRectValue());
  if (st.type == kPointType) return NSStringFromCGPoint(CGPointValue());
  if (st.type == kSizeType) return NSStringFromCGSize(CGSizeValue());
  if (st.type == kRangeType) return NSStringFromRange(rangeValue());
  std::string hex = "<";
  static const char digits[] = "0123456789abcdef";
  for (size_t i = 0; i < st.bytes.size(); ++i) {
    if (i && i % 4 == 0) hex.push_back(' ');
    hex.push_back(digits[st.bytes[i] >> 4]);
    hex.push_back(digits[st.bytes[i] & 15]);
  }
  hex.push_back('>');
  return NSString::fromUTF8(hex);
}

// -------------------------------------------------------------- NSNumber

Ref<NSNumber> NSNumber::numberWithBool(bool v) {
  static const Ref<NSNumber> yes = alloc()->initWithBool(true);
  static const Ref<NSNumber> no = alloc()->initWithBool(false);
  return v ? yes : no;
}
Ref<NSNumber> NSNumber::numberWithInteger(NSInteger v) {
  // Small integers are shared: numbers are immutable.
  constexpr NSInteger kLow = -128, kHigh = 1024;
  static const std::vector<Ref<NSNumber>> cache = [] {
    std::vector<Ref<NSNumber>> c;
    for (NSInteger i = kLow; i < kHigh; ++i) c.push_back(alloc()->initWithInteger(i));
    return c;
  }();
  if (v >= kLow && v < kHigh) return cache[static_cast<size_t>(v - kLow)];
  // Filled in place: init's answer (self) would take and drop a reference.
  auto n = alloc();
  n->kind_ = Kind::Integer;
  n->i_ = v;
  return n;
}
Ref<NSNumber> NSNumber::numberWithUnsignedInteger(NSUInteger v) {
  if (v <= static_cast<NSUInteger>(LLONG_MAX)) return numberWithInteger(static_cast<NSInteger>(v));
  auto n = alloc();
  n->kind_ = Kind::Unsigned;
  n->u_ = v;
  return n;
}
Ref<NSNumber> NSNumber::numberWithDouble(double v) {
  auto n = alloc();
  n->kind_ = Kind::Real;
  n->d_ = v;
  return n;
}

Ref<NSNumber> NSNumber::initWithBool(bool v) {
  kind_ = Kind::Bool;
  i_ = v;
  return self();
}
Ref<NSNumber> NSNumber::initWithInteger(NSInteger v) {
  kind_ = Kind::Integer;
  i_ = v;
  return self();
}
Ref<NSNumber> NSNumber::initWithUnsignedInteger(NSUInteger v) {
  if (v <= static_cast<NSUInteger>(LLONG_MAX)) return initWithInteger(static_cast<NSInteger>(v));
  kind_ = Kind::Unsigned;
  u_ = v;
  return self();
}
Ref<NSNumber> NSNumber::initWithDouble(double v) {
  kind_ = Kind::Real;
  d_ = v;
  return self();
}

bool NSNumber::boolValue() const {
  switch (kind_) {
    case Kind::Real:
      return d_ != 0;
    case Kind::Unsigned:
      return u_ != 0;
    default:
      return i_ != 0;
  }
}

long long NSNumber::longLongValue() const {
  switch (kind_) {
    case Kind::Real:
      if (std::isnan(d_)) return 0;
      if (d_ >= 9.2233720368547758e18) return LLONG_MAX;
      if (d_ <= -9.2233720368547758e18) return LLONG_MIN;
      return static_cast<long long>(d_);
    case Kind::Unsigned:
      return static_cast<long long>(u_);
    default:
      return i_;
  }
}

unsigned long long NSNumber::unsignedLongLongValue() const {
  switch (kind_) {
    case Kind::Real:
      if (std::isnan(d_) || d_ <= 0) return d_ < 0 ? static_cast<unsigned long long>(static_cast<long long>(d_)) : 0;
      if (d_ >= 1.8446744073709552e19) return ULLONG_MAX;
      return static_cast<unsigned long long>(d_);
    case Kind::Unsigned:
      return u_;
    default:
      return static_cast<unsigned long long>(i_);
  }
}

double NSNumber::doubleValue() const {
  switch (kind_) {
    case Kind::Real:
      return d_;
    case Kind::Unsigned:
      return static_cast<double>(u_);
    default:
      return static_cast<double>(i_);
  }
}

// The shortest text that reads back as the same double.
static std::string realText(double d) {
  if (std::isnan(d)) return "nan";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, r.ptr);
}

Ref<NSString> NSNumber::stringValue() const {
  switch (kind_) {
    case Kind::Real:
      return NSString::fromUTF8(realText(d_));
    case Kind::Unsigned:
      return NSString::fromUTF8(std::to_string(u_));
    default:
      return NSString::fromUTF8(std::to_string(i_));
  }
}

NSComparisonResult NSNumber::compare(const Ref<NSNumber>& other) const {
  if (!other) {
    ProgrammingFaults::report("NSNumber compare:", "nil number");
    return NSOrderedDescending;
  }
  auto order = [](auto a, auto b) {
    return a < b ? NSOrderedAscending : a > b ? NSOrderedDescending : NSOrderedSame;
  };
  bool realA = kind_ == Kind::Real, realB = other->kind_ == Kind::Real;
  if (!realA && !realB) {
    bool ua = kind_ == Kind::Unsigned, ub = other->kind_ == Kind::Unsigned;
    if (ua || ub) {
      if (ua && ub) return order(u_, other->u_);
      // One side is beyond LLONG_MAX, the other fits a long long.
      return ua ? NSOrderedDescending : NSOrderedAscending;
    }
    return order(i_, other->i_);
  }
  return order(doubleValue(), other->doubleValue());
}

bool NSNumber::isEqualToNumber(const Ref<NSNumber>& other) const {
  return other && compare(other) == NSOrderedSame;
}

const char* NSNumber::objCType() const {
  switch (kind_) {
    case Kind::Bool:
      return "B";
    case Kind::Real:
      return "d";
    case Kind::Unsigned:
      return "Q";
    default:
      return "q";
  }
}

Ref<NSString> NSNumber::description() const { return stringValue(); }

bool NSNumber::isEqual(const id& other) const {
  auto* n = dynamic_cast<const NSNumber*>(other.get());
  if (!n) return false;
  return compare(n->ref()) ==
         NSOrderedSame;
}

NSUInteger NSNumber::hash() const {
  // Equal numbers hash alike whatever their kind: integral values hash as
  // integers.
  double d = doubleValue();
  if (kind_ != Kind::Real || (std::floor(d) == d && std::fabs(d) < 9.2e18))
    return std::hash<long long>()(kind_ == Kind::Unsigned ? static_cast<long long>(u_) : longLongValue());
  return std::hash<double>()(d);
}

void NSNumber::registerMethods(NSMethodTable& t) {
  t.add("compare:", &NSNumber::compare);
  t.add("boolValue", &NSNumber::boolValue);
  t.add("integerValue", &NSNumber::integerValue);
  t.add("intValue", &NSNumber::intValue);
  t.add("doubleValue", &NSNumber::doubleValue);
  t.add("stringValue", &NSNumber::stringValue);
}

Ref<NSNull> NSNull::null() {
  static const Ref<NSNull> n = alloc();
  return n;
}

Ref<NSString> NSNull::description() const { return "<null>"_ns; }

// -------------------------------------------------------------- geometry

bool CGRectIsNull(CGRect r) { return std::isinf(r.origin.x) || std::isinf(r.origin.y); }
bool CGRectIsEmpty(CGRect r) { return CGRectIsNull(r) || r.size.width == 0 || r.size.height == 0; }
bool CGRectIsInfinite(CGRect r) { return r == CGRectInfinite; }

CGRect CGRectStandardize(CGRect r) {
  if (CGRectIsNull(r)) return r;
  if (r.size.width < 0) {
    r.origin.x += r.size.width;
    r.size.width = -r.size.width;
  }
  if (r.size.height < 0) {
    r.origin.y += r.size.height;
    r.size.height = -r.size.height;
  }
  return r;
}

double CGRectGetMinX(CGRect r) { return CGRectStandardize(r).origin.x; }
double CGRectGetMinY(CGRect r) { return CGRectStandardize(r).origin.y; }
double CGRectGetMaxX(CGRect r) { r = CGRectStandardize(r); return r.origin.x + r.size.width; }
double CGRectGetMaxY(CGRect r) { r = CGRectStandardize(r); return r.origin.y + r.size.height; }
double CGRectGetMidX(CGRect r) { r = CGRectStandardize(r); return r.origin.x + r.size.width / 2; }
double CGRectGetMidY(CGRect r) { r = CGRectStandardize(r); return r.origin.y + r.size.height / 2; }
double CGRectGetWidth(CGRect r) { return std::fabs(r.size.width); }
double CGRectGetHeight(CGRect r) { return std::fabs(r.size.height); }

bool CGRectEqualToRect(CGRect a, CGRect b) {
  if (CGRectIsNull(a) || CGRectIsNull(b)) return CGRectIsNull(a) && CGRectIsNull(b);
  return CGRectStandardize(a) == CGRectStandardize(b);
}
bool CGPointEqualToPoint(CGPoint a, CGPoint b) { return a == b; }
bool CGSizeEqualToSize(CGSize a, CGSize b) { return a == b; }

bool CGRectContainsPoint(CGRect r, CGPoint p) {
  if (CGRectIsNull(r)) return false;
  r = CGRectStandardize(r);
  return p.x >= r.origin.x && p.x < r.origin.x + r.size.width && p.y >= r.origin.y &&
         p.y < r.origin.y + r.size.height;
}

bool CGRectContainsRect(CGRect r, CGRect inner) {
  if (CGRectIsNull(r) || CGRectIsNull(inner)) return false;
  r = CGRectStandardize(r);
  inner = CGRectStandardize(inner);
  return inner.origin.x >= r.origin.x && inner.origin.y >= r.origin.y &&
         CGRectGetMaxX(inner) <= CGRectGetMaxX(r) && CGRectGetMaxY(inner) <= CGRectGetMaxY(r);
}

CGRect CGRectIntersection(CGRect a, CGRect b) {
  if (CGRectIsNull(a) || CGRectIsNull(b)) return CGRectNull;
  a = CGRectStandardize(a);
  b = CGRectStandardize(b);
  double x0 = std::max(a.origin.x, b.origin.x), y0 = std::max(a.origin.y, b.origin.y);
  double x1 = std::min(CGRectGetMaxX(a), CGRectGetMaxX(b));
  double y1 = std::min(CGRectGetMaxY(a), CGRectGetMaxY(b));
  if (x1 < x0 || y1 < y0) return CGRectNull;
  return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

bool CGRectIntersectsRect(CGRect a, CGRect b) {
  CGRect i = CGRectIntersection(a, b);
  return !CGRectIsNull(i) && i.size.width > 0 && i.size.height > 0;
}

CGRect CGRectUnion(CGRect a, CGRect b) {
  if (CGRectIsNull(a)) return b;
  if (CGRectIsNull(b)) return a;
  a = CGRectStandardize(a);
  b = CGRectStandardize(b);
  double x0 = std::min(a.origin.x, b.origin.x), y0 = std::min(a.origin.y, b.origin.y);
  double x1 = std::max(CGRectGetMaxX(a), CGRectGetMaxX(b));
  double y1 = std::max(CGRectGetMaxY(a), CGRectGetMaxY(b));
  return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

CGRect CGRectInset(CGRect r, double dx, double dy) {
  if (CGRectIsNull(r)) return r;
  r = CGRectStandardize(r);
  r.origin.x += dx;
  r.origin.y += dy;
  r.size.width -= 2 * dx;
  r.size.height -= 2 * dy;
  if (r.size.width < 0 || r.size.height < 0) return CGRectNull;
  return r;
}

CGRect CGRectOffset(CGRect r, double dx, double dy) {
  if (CGRectIsNull(r)) return r;
  r.origin.x += dx;
  r.origin.y += dy;
  return r;
}

CGRect CGRectIntegral(CGRect r) {
  if (CGRectIsNull(r)) return r;
  r = CGRectStandardize(r);
  double x0 = std::floor(r.origin.x), y0 = std::floor(r.origin.y);
  double x1 = std::ceil(r.origin.x + r.size.width), y1 = std::ceil(r.origin.y + r.size.height);
  return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

void CGRectDivide(CGRect r, CGRect* slice, CGRect* remainder, double amount, CGRectEdge edge) {
  r = CGRectStandardize(r);
  CGRect s = r, rest = r;
  bool horizontal = edge == CGRectMinXEdge || edge == CGRectMaxXEdge;
  double extent = horizontal ? r.size.width : r.size.height;
  amount = std::max(0.0, std::min(amount, extent));
  if (horizontal) {
    s.size.width = amount;
    rest.size.width = extent - amount;
    if (edge == CGRectMinXEdge)
      rest.origin.x += amount;
    else
      s.origin.x = r.origin.x + extent - amount;
  } else {
    s.size.height = amount;
    rest.size.height = extent - amount;
    if (edge == CGRectMinYEdge)
      rest.origin.y += amount;
    else
      s.origin.y = r.origin.y + extent - amount;
  }
  if (slice) *slice = s;
  if (remainder) *remainder = rest;
}

CGAffineTransform CGAffineTransformMakeTranslation(double tx, double ty) { return {1, 0, 0, 1, tx, ty}; }
CGAffineTransform CGAffineTransformMakeScale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
CGAffineTransform CGAffineTransformMakeRotation(double angle) {
  double c = std::cos(angle), s = std::sin(angle);
  return {c, s, -s, c, 0, 0};
}
CGAffineTransform CGAffineTransformConcat(CGAffineTransform t1, CGAffineTransform t2) {
  return {t1.a * t2.a + t1.b * t2.c,         t1.a * t2.b + t1.b * t2.d,
          t1.c * t2.a + t1.d * t2.c,         t1.c * t2.b + t1.d * t2.d,
          t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}
CGAffineTransform CGAffineTransformTranslate(CGAffineTransform t, double tx, double ty) {
  return CGAffineTransformConcat(CGAffineTransformMakeTranslation(tx, ty), t);
}
CGAffineTransform CGAffineTransformScale(CGAffineTransform t, double sx, double sy) {
  return CGAffineTransformConcat(CGAffineTransformMakeScale(sx, sy), t);
}
CGAffineTransform CGAffineTransformRotate(CGAffineTransform t, double angle) {
  return CGAffineTransformConcat(CGAffineTransformMakeRotation(angle), t);
}
CGAffineTransform CGAffineTransformInvert(CGAffineTransform t) {
  double det = t.a * t.d - t.b * t.c;
  if (det == 0) return t;
  return {t.d / det,  -t.b / det, -t.c / det, t.a / det,
          (t.c * t.ty - t.d * t.tx) / det, (t.b * t.tx - t.a * t.ty) / det};
}
bool CGAffineTransformIsIdentity(CGAffineTransform t) { return t == CGAffineTransformIdentity; }
bool CGAffineTransformEqualToTransform(CGAffineTransform a, CGAffineTransform b) { return a == b; }
CGPoint CGPointApplyAffineTransform(CGPoint p, CGAffineTransform t) {
  return {t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty};
}
CGSize CGSizeApplyAffineTransform(CGSize s, CGAffineTransform t) {
  return {t.a * s.width + t.c * s.height, t.b * s.width + t.d * s.height};
}
CGRect CGRectApplyAffineTransform(CGRect r, CGAffineTransform t) {
  if (CGRectIsNull(r)) return r;
  r = CGRectStandardize(r);
  CGPoint corners[4] = {
      CGPointApplyAffineTransform(r.origin, t),
      CGPointApplyAffineTransform({r.origin.x + r.size.width, r.origin.y}, t),
      CGPointApplyAffineTransform({r.origin.x, r.origin.y + r.size.height}, t),
      CGPointApplyAffineTransform({r.origin.x + r.size.width, r.origin.y + r.size.height}, t)};
  double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
  for (auto& c : corners) {
    x0 = std::min(x0, c.x);
    x1 = std::max(x1, c.x);
    y0 = std::min(y0, c.y);
    y1 = std::max(y1, c.y);
  }
  return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

namespace {
std::string num(double d) { return realText(d == 0 ? 0.0 : d); }

// The numbers of a geometry text in order; missing ones read as 0.
std::vector<double> numbersIn(const Ref<NSString>& s, size_t want) {
  std::vector<double> out(want, 0.0);
  if (!s) return out;
  std::string t = s->utf8();
  size_t found = 0;
  const char* p = t.c_str();
  const char* end = p + t.size();
  while (p < end && found < want) {
    if ((*p >= '0' && *p <= '9') || *p == '-' || *p == '+' || *p == '.') {
      double v = 0;
      const char* q = *p == '+' ? p + 1 : p;
      auto r = std::from_chars(q, end, v);
      if (r.ec == std::errc()) {
        out[found++] = v;
        p = r.ptr;
        continue;
      }
    }
    ++p;
  }
  return out;
}
}  // namespace

// "open a, b, ... close".
Ref<NSString> listText(const char* open, std::initializer_list<double> values, const char* close) {
  std::string out(open);
  bool first = true;
  for (double v : values) {
    if (!first) out.append(", ");
    first = false;
    out.append(num(v));
  }
  out.append(close);
  return NSString::fromUTF8(out);
}

Ref<NSString> NSStringFromCGPoint(CGPoint p) { return listText("{", {p.x, p.y}, "}"); }
Ref<NSString> NSStringFromCGSize(CGSize s) { return listText("{", {s.width, s.height}, "}"); }
Ref<NSString> NSStringFromCGRect(CGRect r) {
  std::string out = "{";
  out.append(NSStringFromCGPoint(r.origin)->utf8());
  out.append(", ");
  out.append(NSStringFromCGSize(r.size)->utf8());
  out.append("}");
  return NSString::fromUTF8(out);
}
Ref<NSString> NSStringFromCGAffineTransform(CGAffineTransform t) {
  return listText("[", {t.a, t.b, t.c, t.d, t.tx, t.ty}, "]");
}
CGPoint CGPointFromString(const Ref<NSString>& s) {
  auto v = numbersIn(s, 2);
  return {v[0], v[1]};
}
CGSize CGSizeFromString(const Ref<NSString>& s) {
  auto v = numbersIn(s, 2);
  return {v[0], v[1]};
}
CGRect CGRectFromString(const Ref<NSString>& s) {
  auto v = numbersIn(s, 4);
  return CGRectMake(v[0], v[1], v[2], v[3]);
}
CGAffineTransform CGAffineTransformFromString(const Ref<NSString>& s) {
  auto v = numbersIn(s, 6);
  return {v[0], v[1], v[2], v[3], v[4], v[5]};
}
