#include "Classes/EngineBridge/Header/DocUtil.h"

#include <climits>
#include <cstdlib>
#include <memory>
#include <string>

#include "Engine/Codecs/Crypto/Header/LocalBookId.h"
#include "Engine/Epub/Base/Header/QVESettings.h"
#include "Engine/Kernel/Lang/Header/CharClass.h"
#include "Engine/Output/Header/QvOutputTypes.h"
#include "Platform/Graphics/Header/UIColor.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The character an engine value stands for: surrogates and values beyond
// U+10FFFF are no characters.
char32_t scalarOf(wchar_t c) {
  const auto u = static_cast<uint32_t>(c);
  if (u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) return kReplacement;
  return u;
}

// UTF-16 units of one engine character.
size_t unitsOf(wchar_t c) { return scalarOf(c) > 0xFFFF ? 2 : 1; }

// The engine string of a UTF-16 text; the caller owns the buffer.
wchar_t* wideCopy(const std::u16string& s) {
  auto* out = new wchar_t[s.size() + 1];
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const char16_t u = s[i];
    if (isHigh(u) && i + 1 < s.size() && isLow(s[i + 1])) {
      out[n++] = static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (s[i + 1] - 0xDC00));
      ++i;
    } else if (isHigh(u) || isLow(u)) {
      out[n++] = static_cast<wchar_t>(kReplacement);
    } else {
      out[n++] = static_cast<wchar_t>(u);
    }
  }
  out[n] = 0;
  return out;
}

using CharMap = bool (*)(wchar_t, wchar_t*);

// Converts character by character with the engine's table; `ideographsOnly`
// limits the lookup to the CJK ideographs.
Ref<NSString> convertScript(const Ref<NSString>& string, bool* converted, CharMap map,
                            bool ideographsOnly) {
  if (!string || string->length() == 0) return string;
  std::unique_ptr<wchar_t[]> chars(wideCopy(string->utf16()));
  bool changed = false;
  size_t length = 0;
  for (wchar_t* p = chars.get(); *p != 0; ++p, ++length) {
    if (ideographsOnly && !IsCJKIdeograph(*p)) continue;
    wchar_t out = *p;
    if (map(*p, &out) && out != *p) {
      *p = out;
      changed = true;
    }
  }
  if (converted) *converted = changed;
  return changed ? DocUtil::convertWideChars_length(chars.get(), length) : string;
}

int32_t componentToByte(CGFloat c) {
  if (!(c > 0)) return 0;  // NaN too
  if (c >= 1) return 255;
  return static_cast<int32_t>(c * 255);
}

}  // namespace

WCharTArrayHolder::~WCharTArrayHolder() { delete[] str_; }

void WCharTArrayHolder::setString(wchar_t* buffer) {
  if (buffer == str_) return;
  delete[] str_;
  str_ = buffer;
}

Ref<WCharTArrayHolder> WCharTArrayHolder::holdString(wchar_t* buffer) {
  auto holder = WCharTArrayHolder::new_();
  holder->str_ = buffer;
  return holder;
}

Ref<WCharTArrayHolder> DocUtil::convertNSStringToWideCharArray(const Ref<NSString>& string) {
  if (!string || string->length() == 0) return WCharTArrayHolder::holdString(nullptr);
  return WCharTArrayHolder::holdString(wideCopy(string->utf16()));
}

Ref<NSString> DocUtil::convertWideCharArrayToNSString(const wchar_t* chars) {
  if (!chars) return nullptr;
  return convertWideChars_length(chars, std::char_traits<wchar_t>::length(chars));
}

Ref<NSString> DocUtil::convertWideChars_length(const wchar_t* chars, size_t length) {
  if (!chars) return nullptr;
  size_t units = 0;
  for (size_t i = 0; i < length; ++i) units += unitsOf(chars[i]);
  std::u16string out(units, u'\0');
  size_t n = 0;
  for (size_t i = 0; i < length; ++i) {
    const char32_t c = scalarOf(chars[i]);
    if (c > 0xFFFF) {
      out[n++] = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out[n++] = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out[n++] = static_cast<char16_t>(c);
    }
  }
  return NSString::fromUTF16(std::move(out));
}

Ref<NSString> DocUtil::convertCHStoCHT(const Ref<NSString>& string) {
  return convertCHStoCHT_converted(string, nullptr);
}

Ref<NSString> DocUtil::convertCHStoCHT_converted(const Ref<NSString>& string, bool* converted) {
  return convertScript(string, converted, &SimplifiedToTraditional, true);
}

Ref<NSString> DocUtil::convertCHTtoCHS(const Ref<NSString>& string) {
  return convertCHTtoCHS_converted(string, nullptr);
}

Ref<NSString> DocUtil::convertCHTtoCHS_converted(const Ref<NSString>& string, bool* converted) {
  return convertScript(string, converted, &TraditionalToSimplified, false);
}

Ref<NSString> DocUtil::autoCHTString(const Ref<NSString>& string) {
  uint8_t on = 0;
  QVE_GetGBToBig5(&on);
  return on ? convertCHStoCHT(string) : string;
}

Ref<NSString> DocUtil::calcLocalBookID(const Ref<NSString>& path) {
  if (!path || path->length() == 0) return nullptr;
  Ref<NSString> resolved = path;
  if (char* real = realpath(path->fileSystemRepresentation(), nullptr)) {
    resolved = NSString::stringWithUTF8String(real);
    std::free(real);
  }
  // 32 characters and the NUL the engine writes after them.
  char id[33] = {};
  if (CalcLocalBookIDFromPath(convertNSStringToWideCharArray(resolved)->str(), id) != 0)
    return nullptr;
  return NSString::fromUTF8(std::string_view(id, 32));
}

bool DocUtil::isLocalBookID(const Ref<NSString>& bookID) {
  if (!bookID || bookID->length() == 0) return true;
  const unichar c = bookID->characterAtIndex(0);
  return c >= u'g' && c <= u'z';
}

bool DocUtil::isTempBookID(const Ref<NSString>& bookID) {
  return bookID && bookID->length() > 0 && bookID->characterAtIndex(0) == u'[';
}

void DocUtil::convertUIColor_toQVARGB(const Ref<UIColor>& color, QVARGB* argb) {
  if (!argb) return;
  CGFloat r = 1, g = 1, b = 1, a = 1;
  if (color) color->getRed_green_blue_alpha(&r, &g, &b, &a);
  argb->alpha = componentToByte(a);
  argb->red = componentToByte(r);
  argb->green = componentToByte(g);
  argb->blue = componentToByte(b);
}

Ref<UIColor> DocUtil::qvUIColorFromQVARGB(const QVARGB* argb) {
  if (!argb) return nullptr;
  return UIColor::colorWithRed_green_blue_alpha(argb->red / 255.0, argb->green / 255.0,
                                                argb->blue / 255.0, argb->alpha / 255.0);
}

QV_FLOWPOSITION DocUtil::engineFlowPosition(const QVFlowPosition& p) {
  const auto cut = [](int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); };
  return QV_FLOWPOSITION{cut(p.chapterIndex), cut(p.paraIndex), cut(p.atomIndex)};
}

QVFlowPosition DocUtil::appFlowPosition(const QV_FLOWPOSITION& p) {
  return QVFlowPosition{p.chapter, p.paragraph, p.atom};
}

NSUInteger DocUtil::utf16OffsetOfCharacterOffset(const wchar_t* chars, int64_t offset) {
  if (!chars || offset <= 0) return 0;
  NSUInteger units = 0;
  for (int64_t i = 0; i < offset && chars[i] != 0; ++i) units += unitsOf(chars[i]);
  return units;
}

int64_t DocUtil::characterOffsetOfUTF16Offset(const Ref<NSString>& string, NSUInteger offset) {
  if (!string) return 0;
  const std::u16string& s = string->utf16();
  if (offset > s.size()) offset = s.size();
  int64_t chars = 0;
  for (size_t i = 0; i < offset; ++i, ++chars) {
    if (isHigh(s[i]) && i + 1 < s.size() && isLow(s[i + 1])) ++i;
  }
  return chars;
}
