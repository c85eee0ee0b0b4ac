// Everything that crosses between the app's objects and the engines:
// strings to and from NUL-terminated UCS-4 arrays, colours, Chinese script
// conversion, local book ids and reading positions.
//
// Strings: an NSString holds UTF-16 units, the engines UCS-4 characters. A
// surrogate pair crosses as one character and a lone surrogate as U+FFFD;
// an engine character above U+FFFF comes back as a pair, and an engine
// value that is no character (a surrogate, above U+10FFFF) as U+FFFD.
// Offsets into a text therefore differ on the two sides as soon as it holds
// a character above U+FFFF: convert them with the offset helpers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Classes/EngineBridge/Header/QVFlowPosition.h"
#include "Engine/Kernel/Text/Header/QvFlowPosition.h"
#include "Platform/Foundation/Header/Foundation.h"

struct QVARGB;
class UIColor;

// Owns one engine string (array new, freed with array delete). A converted
// string lives as long as its holder, so a holder made inside a call's
// argument list lives until that call returns.
class WCharTArrayHolder : public NSObject {
  NS_CLASS(WCharTArrayHolder, NSObject)
 public:
  WCharTArrayHolder() = default;
  ~WCharTArrayHolder() override;
  // The held string; null when there is none.
  wchar_t* str() const { return str_; }
  // Frees the held string and takes the new one.
  void setString(wchar_t* buffer);
  // A holder that owns buffer.
  static Ref<WCharTArrayHolder> holdString(wchar_t* buffer);

 private:
  wchar_t* str_ = nullptr;
};

class DocUtil : public NSObject {
  NS_CLASS(DocUtil, NSObject)
 public:
  // Never null; its str() is null for a nil or empty string.
  static Ref<WCharTArrayHolder> convertNSStringToWideCharArray(const Ref<NSString>& string);
  // A copy of the engine string; nil for a null one. The engine's buffer
  // stays the engine's.
  static Ref<NSString> convertWideCharArrayToNSString(const wchar_t* chars);
  // The same for a string of a given length (no NUL needed).
  static Ref<NSString> convertWideChars_length(const wchar_t* chars, size_t length);

  // Simplified to traditional characters (and back) through the engine's
  // table; the flag, when given, says whether anything changed. A string
  // with nothing to convert is answered as it was passed.
  static Ref<NSString> convertCHStoCHT(const Ref<NSString>& string);
  static Ref<NSString> convertCHStoCHT_converted(const Ref<NSString>& string, bool* converted);
  static Ref<NSString> convertCHTtoCHS(const Ref<NSString>& string);
  static Ref<NSString> convertCHTtoCHS_converted(const Ref<NSString>& string, bool* converted);
  // Traditional while the engines show traditional characters.
  static Ref<NSString> autoCHTString(const Ref<NSString>& string);

  // The 32-character local id of a book file (links resolved); nil when the
  // file cannot be read.
  static Ref<NSString> calcLocalBookID(const Ref<NSString>& path);
  // Local ids start with "g" to "z" (store ids are hexadecimal); an empty
  // id counts as local.
  static bool isLocalBookID(const Ref<NSString>& bookID);
  static bool isTempBookID(const Ref<NSString>& bookID);

  // Components times 255, truncated. A pattern colour has none and gives
  // opaque white. Nothing for a null record.
  static void convertUIColor_toQVARGB(const Ref<UIColor>& color, QVARGB* argb);
  static Ref<UIColor> qvUIColorFromQVARGB(const QVARGB* argb);

  // Positions: the app's 64-bit fields are cut to 32 bits on the way in and
  // sign-extended on the way out, so an engine -1 stays -1.
  static QV_FLOWPOSITION engineFlowPosition(const QVFlowPosition& position);
  static QVFlowPosition appFlowPosition(const QV_FLOWPOSITION& position);

  // A character offset into an engine string as a UTF-16 offset into its
  // converted NSString, and back. Offsets past the end clamp to the end; a
  // negative one is 0. A UTF-16 offset inside a pair counts the pair.
  static NSUInteger utf16OffsetOfCharacterOffset(const wchar_t* chars, int64_t offset);
  static int64_t characterOffsetOfUTF16Offset(const Ref<NSString>& string, NSUInteger offset);
};
