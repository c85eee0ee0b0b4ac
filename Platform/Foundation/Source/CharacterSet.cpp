#include <unicode/uchar.h>
#include <unicode/uniset.h>

#include "Platform/Foundation/Source/Internal.h"

namespace {

Ref<NSCharacterSet> fromPattern(const char16_t* pattern) {
  UErrorCode status = U_ZERO_ERROR;
  auto data = std::make_shared<NSCharacterSetData>();
  data->set.applyPattern(icu::UnicodeString(pattern), status);
  if (U_FAILURE(status)) {
    ProgrammingFaults::report("NSCharacterSet", "a pattern ICU does not read");
    return nullptr;
  }
  data->set.freeze();
  auto s = NSCharacterSet::alloc();
  s->adopt(std::move(data));
  return s;
}

// The sets are made once and shared: frozen ICU sets may be read from any
// thread.
#define SHARED_SET(name, pattern)                              \
  Ref<NSCharacterSet> NSCharacterSet::name() {                 \
    static const Ref<NSCharacterSet> set = fromPattern(pattern); \
    return set;                                                \
  }

}  // namespace

SHARED_SET(whitespaceCharacterSet, u"[[:Zs:]\\u0009]")
SHARED_SET(whitespaceAndNewlineCharacterSet, u"[[:Z:]\\u0009-\\u000D\\u0085]")
SHARED_SET(newlineCharacterSet, u"[\\u000A-\\u000D\\u0085\\u2028\\u2029]")
SHARED_SET(decimalDigitCharacterSet, u"[[:Nd:]]")
SHARED_SET(letterCharacterSet, u"[[:L:][:M:]]")
SHARED_SET(lowercaseLetterCharacterSet, u"[[:Ll:]]")
SHARED_SET(uppercaseLetterCharacterSet, u"[[:Lu:][:Lt:]]")
SHARED_SET(alphanumericCharacterSet, u"[[:L:][:M:][:N:]]")
SHARED_SET(punctuationCharacterSet, u"[[:P:]]")
SHARED_SET(symbolCharacterSet, u"[[:S:]]")
SHARED_SET(controlCharacterSet, u"[[:Cc:][:Cf:]]")
SHARED_SET(nonBaseCharacterSet, u"[[:M:]]")
SHARED_SET(illegalCharacterSet, u"[[:Cn:]]")
SHARED_SET(capitalizedLetterCharacterSet, u"[[:Lt:]]")
// RFC 3986's characters of each URL part.
SHARED_SET(URLQueryAllowedCharacterSet, u"[a-zA-Z0-9\\-._~!\\$\\&\\'()*+,;=:@/?]")
SHARED_SET(URLFragmentAllowedCharacterSet, u"[a-zA-Z0-9\\-._~!\\$\\&\\'()*+,;=:@/?]")
SHARED_SET(URLPathAllowedCharacterSet, u"[a-zA-Z0-9\\-._~!\\$\\&\\'()*+,;=:@/]")
SHARED_SET(URLHostAllowedCharacterSet, u"[a-zA-Z0-9\\-._~!\\$\\&\\'()*+,;=:\\[\\]]")
SHARED_SET(URLUserAllowedCharacterSet, u"[a-zA-Z0-9\\-._~!\\$\\&\\'()*+,;=]")
SHARED_SET(URLPasswordAllowedCharacterSet, u"[a-zA-Z0-9\\-._~!\\$\\&\\'()*+,;=]")

NSCharacterSet::~NSCharacterSet() = default;

Ref<NSCharacterSet> NSCharacterSet::characterSetWithCharactersInString(const Ref<NSString>& s) {
  auto data = std::make_shared<NSCharacterSetData>();
  if (s) {
    const auto& u = s->utf16();
    for (size_t i = 0; i < u.size();) {
      size_t n;
      data->set.add(static_cast<UChar32>(ns_text::codePointAt(u, i, &n)));
      i += n;
    }
  }
  data->set.freeze();
  auto set = alloc();
  set->adopt(std::move(data));
  return set;
}

Ref<NSCharacterSet> NSCharacterSet::characterSetWithRange(NSRange range) {
  auto data = std::make_shared<NSCharacterSetData>();
  if (range.length)
    data->set.add(static_cast<UChar32>(range.location),
                  static_cast<UChar32>(std::min<NSUInteger>(NSMaxRange(range) - 1, 0x10FFFF)));
  data->set.freeze();
  auto set = alloc();
  set->adopt(std::move(data));
  return set;
}

Ref<NSCharacterSet> NSCharacterSet::characterSetWithPattern(const Ref<NSString>& pattern) {
  if (!pattern) return nullptr;
  return fromPattern(pattern->utf16().c_str());
}

bool NSCharacterSet::characterIsMember(unichar c) const { return data_->set.contains(c); }

bool NSCharacterSet::longCharacterIsMember(char32_t c) const {
  return data_->set.contains(static_cast<UChar32>(c));
}

bool NSCharacterSet::isSupersetOfSet(const Ref<NSCharacterSet>& other) const {
  return other && data_->set.containsAll(other->data_->set);
}

// A copy that can change: copies of a frozen ICU set stay frozen.
static void thawedCopy(const icu::UnicodeSet& from, icu::UnicodeSet* to) {
  std::unique_ptr<icu::UnicodeSet> t(from.cloneAsThawed());
  *to = *t;
}

Ref<NSCharacterSet> NSCharacterSet::invertedSet() const {
  auto data = std::make_shared<NSCharacterSetData>();
  thawedCopy(data_->set, &data->set);
  data->set.complement();
  data->set.freeze();
  auto set = alloc();
  set->adopt(std::move(data));
  return set;
}

id NSCharacterSet::copy() const { return ref(); }

id NSCharacterSet::mutableCopy() const {
  auto m = NSMutableCharacterSet::alloc();
  auto data = std::make_shared<NSCharacterSetData>();
  thawedCopy(data_->set, &data->set);
  m->adopt(std::move(data));
  return m;
}

bool NSCharacterSet::isEqual(const id& other) const {
  auto* o = dynamic_cast<const NSCharacterSet*>(other.get());
  return o && o->data_->set == data_->set;
}

NSUInteger NSCharacterSet::hash() const { return static_cast<NSUInteger>(data_->set.hashCode()); }

Ref<NSMutableCharacterSet> NSMutableCharacterSet::characterSet() {
  auto m = alloc();
  m->adopt(std::make_shared<NSCharacterSetData>());
  return m;
}

void NSMutableCharacterSet::addCharactersInString(const Ref<NSString>& s) {
  if (!s) return;
  const auto& u = s->utf16();
  for (size_t i = 0; i < u.size();) {
    size_t n;
    data_->set.add(static_cast<UChar32>(ns_text::codePointAt(u, i, &n)));
    i += n;
  }
}

void NSMutableCharacterSet::addCharactersInRange(NSRange range) {
  if (range.length)
    data_->set.add(static_cast<UChar32>(range.location),
                   static_cast<UChar32>(std::min<NSUInteger>(NSMaxRange(range) - 1, 0x10FFFF)));
}

void NSMutableCharacterSet::removeCharactersInString(const Ref<NSString>& s) {
  if (!s) return;
  const auto& u = s->utf16();
  for (size_t i = 0; i < u.size();) {
    size_t n;
    data_->set.remove(static_cast<UChar32>(ns_text::codePointAt(u, i, &n)));
    i += n;
  }
}

void NSMutableCharacterSet::removeCharactersInRange(NSRange range) {
  if (range.length)
    data_->set.remove(static_cast<UChar32>(range.location),
                      static_cast<UChar32>(std::min<NSUInteger>(NSMaxRange(range) - 1, 0x10FFFF)));
}

void NSMutableCharacterSet::formUnionWithCharacterSet(const Ref<NSCharacterSet>& other) {
  if (other) data_->set.addAll(other->data().set);
}

void NSMutableCharacterSet::formIntersectionWithCharacterSet(const Ref<NSCharacterSet>& other) {
  if (other) data_->set.retainAll(other->data().set);
}

void NSMutableCharacterSet::invert() { data_->set.complement(); }

id NSMutableCharacterSet::copy() const {
  auto data = std::make_shared<NSCharacterSetData>();
  thawedCopy(data_->set, &data->set);
  data->set.freeze();
  auto set = NSCharacterSet::alloc();
  set->adopt(std::move(data));
  return set;
}
