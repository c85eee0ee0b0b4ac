// Strings of UTF-16 code units (a character outside the BMP counts 2), with
// conversions to and from UTF-8, UCS-4 and the legacy encodings, comparison
// by ICU, printf-style formats with %@, lenient number reading, paths,
// percent escapes and word, line and composed-character ranges.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "Platform/Foundation/Header/NSLog.h"
#include "Platform/Foundation/Header/NSObject.h"

class NSArray;
class NSCharacterSet;
class NSData;
class NSError;
class NSLocale;

struct NSRange {
  NSUInteger location = 0;
  NSUInteger length = 0;
  bool operator==(const NSRange& o) const = default;
};
inline NSRange NSMakeRange(NSUInteger location, NSUInteger length) { return {location, length}; }
inline NSUInteger NSMaxRange(NSRange r) { return r.location + r.length; }
inline bool NSLocationInRange(NSUInteger loc, NSRange r) {
  return loc >= r.location && loc - r.location < r.length;
}
inline bool NSEqualRanges(NSRange a, NSRange b) { return a == b; }
NSRange NSIntersectionRange(NSRange a, NSRange b);
NSRange NSUnionRange(NSRange a, NSRange b);
Ref<NSString> NSStringFromRange(NSRange r);
NSRange NSRangeFromString(const Ref<NSString>& s);

using NSStringEncoding = NSUInteger;
constexpr NSStringEncoding NSASCIIStringEncoding = 1;
constexpr NSStringEncoding NSJapaneseEUCStringEncoding = 3;
constexpr NSStringEncoding NSUTF8StringEncoding = 4;
constexpr NSStringEncoding NSISOLatin1StringEncoding = 5;
constexpr NSStringEncoding NSNonLossyASCIIStringEncoding = 7;
constexpr NSStringEncoding NSShiftJISStringEncoding = 8;
constexpr NSStringEncoding NSISOLatin2StringEncoding = 9;
constexpr NSStringEncoding NSUnicodeStringEncoding = 10;
constexpr NSStringEncoding NSWindowsCP1251StringEncoding = 11;
constexpr NSStringEncoding NSWindowsCP1252StringEncoding = 12;
constexpr NSStringEncoding NSUTF16StringEncoding = NSUnicodeStringEncoding;
constexpr NSStringEncoding NSUTF16BigEndianStringEncoding = 0x90000100;
constexpr NSStringEncoding NSUTF16LittleEndianStringEncoding = 0x94000100;
constexpr NSStringEncoding NSUTF32StringEncoding = 0x8c000100;
constexpr NSStringEncoding NSUTF32BigEndianStringEncoding = 0x98000100;
constexpr NSStringEncoding NSUTF32LittleEndianStringEncoding = 0x9c000100;

// The CF encodings the app names, and their Foundation values.
using CFStringEncoding = uint32_t;
constexpr CFStringEncoding kCFStringEncodingGB_2312_80 = 0x0630;
constexpr CFStringEncoding kCFStringEncodingGBK_95 = 0x0631;
constexpr CFStringEncoding kCFStringEncodingGB_18030_2000 = 0x0632;
constexpr CFStringEncoding kCFStringEncodingBig5 = 0x0A03;
constexpr CFStringEncoding kCFStringEncodingBig5_HKSCS_1999 = 0x0A06;
constexpr CFStringEncoding kCFStringEncodingEUC_CN = 0x0930;
constexpr CFStringEncoding kCFStringEncodingEUC_KR = 0x0940;
constexpr CFStringEncoding kCFStringEncodingShiftJIS = 0x0A01;
NSStringEncoding CFStringConvertEncodingToNSStringEncoding(CFStringEncoding e);
// The ICU converter name of an encoding, or "" when there is none.
const char* NSStringEncodingConverterName(NSStringEncoding e);

using NSStringCompareOptions = NSUInteger;
constexpr NSStringCompareOptions NSCaseInsensitiveSearch = 1;
constexpr NSStringCompareOptions NSLiteralSearch = 2;
constexpr NSStringCompareOptions NSBackwardsSearch = 4;
constexpr NSStringCompareOptions NSAnchoredSearch = 8;
constexpr NSStringCompareOptions NSNumericSearch = 64;
constexpr NSStringCompareOptions NSDiacriticInsensitiveSearch = 128;
constexpr NSStringCompareOptions NSWidthInsensitiveSearch = 256;
constexpr NSStringCompareOptions NSForcedOrderingSearch = 512;
constexpr NSStringCompareOptions NSRegularExpressionSearch = 1024;

using NSStringEnumerationOptions = NSUInteger;
constexpr NSStringEnumerationOptions NSStringEnumerationByLines = 0;
constexpr NSStringEnumerationOptions NSStringEnumerationByParagraphs = 1;
constexpr NSStringEnumerationOptions NSStringEnumerationByComposedCharacterSequences = 2;
constexpr NSStringEnumerationOptions NSStringEnumerationByWords = 3;
constexpr NSStringEnumerationOptions NSStringEnumerationBySentences = 4;
constexpr NSStringEnumerationOptions NSStringEnumerationReverse = 1UL << 8;
constexpr NSStringEnumerationOptions NSStringEnumerationSubstringNotRequired = 1UL << 9;
constexpr NSStringEnumerationOptions NSStringEnumerationLocalized = 1UL << 10;

// One argument of a format: an object (%@), an integer, a real, a C string
// (%s), a UTF-16 character (%C) or a pointer (%p).
struct NSFormatArg {
  enum class Kind { Object, Signed, Unsigned, Real, CString, UniChar, Pointer };
  Kind kind = Kind::Object;
  long long i = 0;
  unsigned long long u = 0;
  double d = 0;
  const char* s = nullptr;
  const void* p = nullptr;
  id object;
  std::string owned;

  NSFormatArg(std::nullptr_t) {}
  NSFormatArg(const char* v) : kind(Kind::CString), s(v) {}
  NSFormatArg(char* v) : kind(Kind::CString), s(v) {}
  NSFormatArg(const std::string& v) : kind(Kind::CString), owned(v) { s = owned.c_str(); }
  NSFormatArg(std::string_view v) : kind(Kind::CString), owned(v) { s = owned.c_str(); }
  NSFormatArg(char16_t v) : kind(Kind::UniChar), u(v) {}
  NSFormatArg(const NSFormatArg& o) : kind(o.kind), i(o.i), u(o.u), d(o.d), s(o.s), p(o.p),
                                      object(o.object), owned(o.owned) {
    if (kind == Kind::CString && !o.owned.empty()) s = owned.c_str();
  }
  template <class T>
  NSFormatArg(const Ref<T>& v) : kind(Kind::Object) {
    if constexpr (std::is_base_of_v<NSObject, T>)
      object = v;
    else
      object = std::dynamic_pointer_cast<NSObject>(v);
  }
  template <class T>
    requires(std::is_arithmetic_v<T> || std::is_enum_v<T>)
  NSFormatArg(T v) {
    if constexpr (std::is_floating_point_v<T>) {
      kind = Kind::Real;
      d = v;
    } else if constexpr (std::is_enum_v<T>) {
      kind = Kind::Signed;
      i = static_cast<long long>(v);
    } else if constexpr (std::is_signed_v<T> || std::is_same_v<T, bool>) {
      kind = Kind::Signed;
      i = static_cast<long long>(v);
    } else {
      kind = Kind::Unsigned;
      u = static_cast<unsigned long long>(v);
    }
  }
  template <class T>
    requires(!std::is_same_v<std::remove_cv_t<T>, char>)
  NSFormatArg(T* v) : kind(Kind::Pointer), p(v) {}
};

// A format given as a literal, a std::string or an NSString (a localized
// format from a strings table).
struct NSFormatText {
  NSFormatText(const char* utf8) : utf8(utf8) {}
  NSFormatText(const std::string& s) : utf8(s.c_str()) {}
  NSFormatText(const Ref<NSString>& s) : string(s.get()) {}
  NSFormatText(const NSString* s) : string(s) {}
  const char* utf8 = nullptr;
  const NSString* string = nullptr;
};

class NSString : public NSObject {
  NS_CLASS(NSString, NSObject)
 public:
  // Factories. A text that is not valid in its encoding answers nil.
  static Ref<NSString> string();
  static Ref<NSString> stringWithString(const Ref<NSString>& s);
  static Ref<NSString> stringWithUTF8String(const char* s);
  static Ref<NSString> stringWithCharacters_length(const unichar* chars, NSUInteger length);
  static Ref<NSString> stringWithCString_encoding(const char* s, NSStringEncoding e);
  static Ref<NSString> stringWithContentsOfFile_encoding_error(const Ref<NSString>& path,
                                                               NSStringEncoding e,
                                                               Ref<NSError>* error);
  template <class... A>
  static Ref<NSString> stringWithFormat(NSFormatText format, A&&... args) {
    const NSFormatArg list[] = {NSFormatArg(std::forward<A>(args))..., NSFormatArg(nullptr)};
    return formatted(format, std::span<const NSFormatArg>(list, sizeof...(A)));
  }
  static Ref<NSString> formatted(NSFormatText format, std::span<const NSFormatArg> args);
  // Convenience for C++ callers.
  static Ref<NSString> fromUTF8(std::string_view utf8);  // invalid bytes: nil
  static Ref<NSString> fromUTF16(std::u16string units);
  static Ref<NSString> fromUCS4(std::u32string_view chars);  // invalid scalars: nil

  Ref<NSString> init();
  Ref<NSString> initWithString(const Ref<NSString>& s);
  Ref<NSString> initWithUTF8String(const char* s);
  Ref<NSString> initWithCharacters_length(const unichar* chars, NSUInteger length);
  Ref<NSString> initWithData_encoding(const Ref<NSData>& data, NSStringEncoding e);
  Ref<NSString> initWithBytes_length_encoding(const void* bytes, NSUInteger length,
                                              NSStringEncoding e);
  Ref<NSString> initWithContentsOfFile_encoding_error(const Ref<NSString>& path,
                                                      NSStringEncoding e, Ref<NSError>* error);

  // Reading.
  NSUInteger length() const { return s_.size(); }
  // A character past the end is a counted fault and reads as 0.
  unichar characterAtIndex(NSUInteger index) const;
  void getCharacters_range(unichar* buffer, NSRange range) const;
  // UTF-8, kept alive by the string (until a mutable string changes).
  const char* UTF8String() const;
  const char* cStringUsingEncoding(NSStringEncoding e) const;
  const std::u16string& utf16() const { return s_; }
  std::string utf8() const;
  std::u32string ucs4() const;
  Ref<NSData> dataUsingEncoding(NSStringEncoding e) const;
  Ref<NSData> dataUsingEncoding_allowLossyConversion(NSStringEncoding e, bool lossy) const;
  NSUInteger lengthOfBytesUsingEncoding(NSStringEncoding e) const;
  bool canBeConvertedToEncoding(NSStringEncoding e) const;

  // Comparing. Without NSLiteralSearch canonically equivalent texts are
  // equal; the localized forms collate with ICU for the current locale.
  bool isEqualToString(const Ref<NSString>& other) const;
  NSComparisonResult compare(const Ref<NSString>& other) const;
  NSComparisonResult compare_options(const Ref<NSString>& other, NSStringCompareOptions o) const;
  NSComparisonResult compare_options_range(const Ref<NSString>& other, NSStringCompareOptions o,
                                           NSRange range) const;
  NSComparisonResult caseInsensitiveCompare(const Ref<NSString>& other) const;
  NSComparisonResult localizedCompare(const Ref<NSString>& other) const;
  NSComparisonResult localizedCaseInsensitiveCompare(const Ref<NSString>& other) const;
  NSComparisonResult localizedStandardCompare(const Ref<NSString>& other) const;
  bool hasPrefix(const Ref<NSString>& prefix) const;
  bool hasSuffix(const Ref<NSString>& suffix) const;
  bool containsString(const Ref<NSString>& other) const;
  bool localizedCaseInsensitiveContainsString(const Ref<NSString>& other) const;

  // Searching. Not found: {NSNotFound, 0}.
  NSRange rangeOfString(const Ref<NSString>& s) const;
  NSRange rangeOfString_options(const Ref<NSString>& s, NSStringCompareOptions o) const;
  NSRange rangeOfString_options_range(const Ref<NSString>& s, NSStringCompareOptions o,
                                      NSRange range) const;
  NSRange rangeOfCharacterFromSet(const Ref<NSCharacterSet>& set) const;
  NSRange rangeOfCharacterFromSet_options(const Ref<NSCharacterSet>& set,
                                          NSStringCompareOptions o) const;
  NSRange rangeOfCharacterFromSet_options_range(const Ref<NSCharacterSet>& set,
                                                NSStringCompareOptions o, NSRange range) const;
  NSRange rangeOfComposedCharacterSequenceAtIndex(NSUInteger index) const;
  NSRange rangeOfComposedCharacterSequencesForRange(NSRange range) const;
  NSRange lineRangeForRange(NSRange range) const;
  NSRange paragraphRangeForRange(NSRange range) const;

  // Deriving. A range past the end is a counted fault and is clipped.
  Ref<NSString> substringFromIndex(NSUInteger from) const;
  Ref<NSString> substringToIndex(NSUInteger to) const;
  Ref<NSString> substringWithRange(NSRange range) const;
  Ref<NSString> stringByAppendingString(const Ref<NSString>& s) const;
  template <class... A>
  Ref<NSString> stringByAppendingFormat(NSFormatText format, A&&... args) const {
    return stringByAppendingString(stringWithFormat(format, std::forward<A>(args)...));
  }
  Ref<NSString> stringByPaddingToLength_withString_startingAtIndex(NSUInteger length,
                                                                   const Ref<NSString>& pad,
                                                                   NSUInteger start) const;
  Ref<NSString> stringByReplacingOccurrencesOfString_withString(const Ref<NSString>& target,
                                                                const Ref<NSString>& with) const;
  Ref<NSString> stringByReplacingOccurrencesOfString_withString_options_range(
      const Ref<NSString>& target, const Ref<NSString>& with, NSStringCompareOptions o,
      NSRange range) const;
  Ref<NSString> stringByReplacingCharactersInRange_withString(NSRange range,
                                                              const Ref<NSString>& with) const;
  Ref<NSString> stringByTrimmingCharactersInSet(const Ref<NSCharacterSet>& set) const;
  Ref<NSArray> componentsSeparatedByString(const Ref<NSString>& separator) const;
  Ref<NSArray> componentsSeparatedByCharactersInSet(const Ref<NSCharacterSet>& set) const;
  Ref<NSString> lowercaseString() const;
  Ref<NSString> uppercaseString() const;
  Ref<NSString> capitalizedString() const;
  Ref<NSString> lowercaseStringWithLocale(const Ref<NSLocale>& locale) const;
  Ref<NSString> uppercaseStringWithLocale(const Ref<NSLocale>& locale) const;
  Ref<NSString> decomposedStringWithCanonicalMapping() const;
  Ref<NSString> precomposedStringWithCanonicalMapping() const;
  Ref<NSString> decomposedStringWithCompatibilityMapping() const;
  Ref<NSString> precomposedStringWithCompatibilityMapping() const;
  Ref<NSString> stringByFoldingWithOptions_locale(NSStringCompareOptions o,
                                                  const Ref<NSLocale>& locale) const;
  Ref<NSString> stringByApplyingTransform_reverse(const Ref<NSString>& transform,
                                                  bool reverse) const;

  // Numbers, read leniently: leading blanks are skipped and reading stops at
  // the first character that does not fit ("12abc" is 12, "abc" is 0).
  // Out-of-range integers saturate.
  int intValue() const;
  NSInteger integerValue() const;
  long long longLongValue() const;
  float floatValue() const;
  double doubleValue() const;
  // YES when the first character after blanks, a sign and zeros is one of
  // "YyTt1-9".
  bool boolValue() const;

  // Paths ("/" separated; no tilde user names).
  Ref<NSArray> pathComponents() const;
  static Ref<NSString> pathWithComponents(const Ref<NSArray>& components);
  Ref<NSString> lastPathComponent() const;
  Ref<NSString> pathExtension() const;
  Ref<NSString> stringByAppendingPathComponent(const Ref<NSString>& component) const;
  Ref<NSString> stringByAppendingPathExtension(const Ref<NSString>& extension) const;
  Ref<NSString> stringByDeletingLastPathComponent() const;
  Ref<NSString> stringByDeletingPathExtension() const;
  Ref<NSString> stringByStandardizingPath() const;
  Ref<NSString> stringByExpandingTildeInPath() const;
  bool isAbsolutePath() const;
  const char* fileSystemRepresentation() const { return UTF8String(); }

  // Percent escapes. Encoding goes through UTF-8; decoding answers nil for
  // an escape that is malformed or does not make valid UTF-8.
  Ref<NSString> stringByAddingPercentEncodingWithAllowedCharacters(
      const Ref<NSCharacterSet>& allowed) const;
  Ref<NSString> stringByRemovingPercentEncoding() const;
  // The older forms: escape what is not legal in a URL (keeping the
  // reserved characters), and decode in a given encoding.
  Ref<NSString> stringByAddingPercentEscapesUsingEncoding(NSStringEncoding e) const;
  Ref<NSString> stringByReplacingPercentEscapesUsingEncoding(NSStringEncoding e) const;

  // Enumeration of words, sentences, lines, paragraphs or composed
  // characters (ICU break iterators for the current locale).
  void enumerateSubstringsInRange_options_usingBlock(
      NSRange range, NSStringEnumerationOptions o,
      const std::function<void(const Ref<NSString>& substring, NSRange substringRange,
                               NSRange enclosingRange, bool* stop)>& block) const;
  void enumerateLinesUsingBlock(
      const std::function<void(const Ref<NSString>& line, bool* stop)>& block) const;

  // Files. The write is atomic whatever atomically says.
  bool writeToFile_atomically_encoding_error(const Ref<NSString>& path, bool atomically,
                                             NSStringEncoding e, Ref<NSError>* error) const;

  Ref<NSString> description() const override;
  bool isEqual(const id& other) const override;
  NSUInteger hash() const override;
  id copy() const override;
  id mutableCopy() const override;
  ~NSString() override;
  static void registerMethods(NSMethodTable& t);

 protected:
  void changed();  // drops what was derived from the text
  std::u16string s_;

 private:
  mutable std::atomic<std::string*> utf8_{nullptr};
  mutable std::atomic<NSUInteger> hash_{0};  // 0: not worked out yet
};

class NSMutableString : public NSString {
  NS_CLASS(NSMutableString, NSString)
 public:
  static Ref<NSMutableString> string();
  static Ref<NSMutableString> stringWithCapacity(NSUInteger capacity);
  static Ref<NSMutableString> stringWithString(const Ref<NSString>& s);
  static Ref<NSMutableString> stringWithUTF8String(const char* s);
  template <class... A>
  static Ref<NSMutableString> stringWithFormat(NSFormatText format, A&&... args) {
    return stringWithString(NSString::stringWithFormat(format, std::forward<A>(args)...));
  }
  Ref<NSMutableString> init();
  Ref<NSMutableString> initWithCapacity(NSUInteger capacity);
  Ref<NSMutableString> initWithString(const Ref<NSString>& s);

  void appendString(const Ref<NSString>& s);
  template <class... A>
  void appendFormat(NSFormatText format, A&&... args) {
    appendString(NSString::stringWithFormat(format, std::forward<A>(args)...));
  }
  void insertString_atIndex(const Ref<NSString>& s, NSUInteger index);
  void deleteCharactersInRange(NSRange range);
  void replaceCharactersInRange_withString(NSRange range, const Ref<NSString>& s);
  void setString(const Ref<NSString>& s);
  NSUInteger replaceOccurrencesOfString_withString_options_range(const Ref<NSString>& target,
                                                                 const Ref<NSString>& with,
                                                                 NSStringCompareOptions o,
                                                                 NSRange range);
  // C++ convenience.
  void appendUTF8(std::string_view utf8);
  void appendCharacters(std::u16string_view units);

  id copy() const override;
};

// @"text" reads as "text"_ns.
Ref<NSString> operator""_ns(const char* utf8, size_t length);
Ref<NSString> operator""_ns(const char16_t* units, size_t length);

// A constant string (notification names, keys): constexpr, and turned into
// an NSString where one is wanted.
struct NSConstantString {
  const char* utf8;
  constexpr explicit NSConstantString(const char* s) : utf8(s) {}
  operator Ref<NSString>() const;  // NOLINT: reads as the NSString it names
  operator id() const;             // NOLINT
  Ref<NSString> string() const;
};

// An NSString from UTF-8 the program holds (nil when invalid).
inline Ref<NSString> nsstr(std::string_view utf8) { return NSString::fromUTF8(utf8); }

// Writes the formatted line to the log.
template <class... A>
void NSLog(NSFormatText format, A&&... args) {
  auto s = NSString::stringWithFormat(format, std::forward<A>(args)...);
  NSLogSink::write(s ? std::string_view(s->UTF8String()) : std::string_view("(null)"));
}

// Whether two possibly nil strings hold the same text (nil equals nil).
bool NSStringsEqual(const Ref<NSString>& a, const Ref<NSString>& b);
