#include "Classes/BaseModule/Categories/Header/NSString_QvExtend.h"

#include <algorithm>
#include <string>

#include "Classes/BaseModule/Categories/Device.h"
#include "Classes/BaseModule/Categories/Digest.h"
#include "Classes/BaseModule/Categories/Header/QVAccountHooks.h"
#include "Classes/BaseModule/Categories/Header/QVUtility.h"
#include "Classes/BaseModule/Categories/HtmlEntities.h"
#include "Classes/BaseModule/Categories/Localized.h"
#include "Platform/Foundation/Header/NSCharacterSet.h"
#include "Platform/Foundation/Header/NSLocale.h"
#include "Platform/Foundation/Header/NSRegularExpression.h"

using qv_detail::Localized;

namespace NSString_QvExtend {

namespace {

bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

bool XmlAllowed(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// Calls fn(code point, units) for each character; a lone surrogate comes
// as itself, one unit long.
template <class F>
void ForEachCharacter(const std::u16string& s, F&& fn) {
  for (size_t i = 0; i < s.size();) {
    const char16_t u = s[i];
    if (IsHigh(u) && i + 1 < s.size() && IsLow(s[i + 1])) {
      fn(0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (s[i + 1] - 0xDC00), std::u16string_view(&s[i], 2));
      i += 2;
    } else {
      fn(static_cast<char32_t>(u), std::u16string_view(&s[i], 1));
      i += 1;
    }
  }
}

bool Affix(const Ref<NSString>& s, const Ref<NSString>& affix, bool ignoreCase, bool atEnd) {
  if (!s || !affix || affix->length() == 0 || affix->length() > s->length()) return false;
  const NSUInteger at = atEnd ? s->length() - affix->length() : 0;
  NSStringCompareOptions o = NSLiteralSearch | (ignoreCase ? NSCaseInsensitiveSearch : 0);
  return s->compare_options_range(affix, o, NSMakeRange(at, affix->length())) == NSOrderedSame;
}

}  // namespace

bool startsWith(const Ref<NSString>& s, const Ref<NSString>& prefix) { return Affix(s, prefix, false, false); }
bool startsWith_ignoreCase(const Ref<NSString>& s, const Ref<NSString>& prefix, bool ignoreCase) {
  return Affix(s, prefix, ignoreCase, false);
}
bool endsWith(const Ref<NSString>& s, const Ref<NSString>& suffix) { return Affix(s, suffix, false, true); }
bool endsWith_ignoreCase(const Ref<NSString>& s, const Ref<NSString>& suffix, bool ignoreCase) {
  return Affix(s, suffix, ignoreCase, true);
}

bool isEqualToStringNoCase(const Ref<NSString>& s, const Ref<NSString>& other) {
  return s && other && s->caseInsensitiveCompare(other) == NSOrderedSame;
}

bool containsText(const Ref<NSString>& s, const Ref<NSString>& text) { return containsText_ignoreCase(s, text, false); }
bool containsText_ignoreCase(const Ref<NSString>& s, const Ref<NSString>& text, bool ignoreCase) {
  if (!s || !text || text->length() == 0) return false;
  return s->rangeOfString_options(text, ignoreCase ? NSCaseInsensitiveSearch : 0).location != NSNotFound;
}

bool containsLowercaseCharacter(const Ref<NSString>& s) {
  if (!s) return false;
  const auto& u = s->utf16();
  return std::any_of(u.begin(), u.end(), [](char16_t c) { return c >= u'a' && c <= u'z'; });
}

Ref<NSString> qvNormalizeUUID(const Ref<NSString>& s) {
  if (!s) return nullptr;
  Ref<NSString> rest = startsWith_ignoreCase(s, "urn:uuid:"_ns, true) ? s->substringFromIndex(9) : s;
  return rest->stringByReplacingOccurrencesOfString_withString("-"_ns, ""_ns)->lowercaseString();
}

Ref<NSString> qvSanitizeFileName(const Ref<NSString>& s) {
  if (!s) return nullptr;
  static const std::u16string kBad = u"/\\?%*|\"<>:";
  std::u16string out;
  out.reserve(s->length());
  for (char16_t c : s->utf16())
    if (kBad.find(c) == std::u16string::npos) out += c;
  return NSString::fromUTF16(std::move(out));
}

Ref<NSString> qvFileNameWithoutExtension(const Ref<NSString>& s) {
  return s ? s->stringByDeletingPathExtension() : nullptr;
}

Ref<NSData> qvMD5Data(const Ref<NSString>& s) {
  if (!s) return nullptr;
  const std::string u = s->utf8();
  return qv_detail::MD5({reinterpret_cast<const uint8_t*>(u.data()), u.size()});
}

Ref<NSString> qvMD5String(const Ref<NSString>& s) {
  auto d = qvMD5Data(s);
  return d ? qv_detail::Hex(d->span()) : nullptr;
}

Ref<NSData> qvSHA1Data(const Ref<NSString>& s) {
  if (!s) return nullptr;
  const std::string u = s->utf8();
  return qv_detail::SHA1({reinterpret_cast<const uint8_t*>(u.data()), u.size()});
}

std::string qvUnreservedEscaped(const Ref<NSString>& s) {
  static const char* digits = "0123456789ABCDEF";
  const std::string whole = s ? s->utf8() : std::string();
  // A lone "." or ".." would be read as a dot segment, naming the folder
  // above; escaped, it stays the one segment it is.
  const bool dotSegment = whole == "." || whole == "..";
  std::string out;
  for (unsigned char c : whole) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        (c == '.' && !dotSegment) || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

Ref<NSString> stringByReplacingNewLinesWith(const Ref<NSString>& s, const Ref<NSString>& with) {
  if (!s) return nullptr;
  const Ref<NSString> w = with ? with : NSString::string();
  return s->stringByReplacingOccurrencesOfString_withString("\r\n"_ns, w)
      ->stringByReplacingOccurrencesOfString_withString("\r"_ns, w)
      ->stringByReplacingOccurrencesOfString_withString("\n"_ns, w);
}

Ref<NSString> stringByRemovingNewLines(const Ref<NSString>& s) {
  return stringByReplacingNewLinesWith(stringByTrimmingWhitespaces(s), " "_ns);
}

Ref<NSString> stringByMergingNewLines(const Ref<NSString>& s) {
  if (!s) return nullptr;
  static const Ref<NSRegularExpression> kRuns =
      NSRegularExpression::regularExpressionWithPattern_options_error("\n{2,}"_ns, 0, nullptr);
  auto unified = s->stringByReplacingOccurrencesOfString_withString("\r\n"_ns, "\n"_ns)
                     ->stringByReplacingOccurrencesOfString_withString("\r"_ns, "\n"_ns);
  return kRuns->stringByReplacingMatchesInString_options_range_withTemplate(unified, 0, NSMakeRange(0, unified->length()),
                                                                           "\n"_ns);
}

Ref<NSString> stringByTrimmingWhitespaces(const Ref<NSString>& s) {
  return s ? s->stringByTrimmingCharactersInSet(NSCharacterSet::whitespaceAndNewlineCharacterSet()) : nullptr;
}

Ref<NSString> qvXmlSafeString(const Ref<NSString>& s) {
  if (!s) return nullptr;
  std::u16string out;
  out.reserve(s->length());
  ForEachCharacter(s->utf16(), [&](char32_t c, std::u16string_view units) {
    if (XmlAllowed(c))
      out += units;
    else
      out += u' ';
  });
  return NSString::fromUTF16(std::move(out));
}

Ref<NSString> qvPlainText2HTML(const Ref<NSString>& s) {
  auto safe = qvXmlSafeString(s);
  if (!safe) return nullptr;
  std::string html;
  html.reserve(safe->length());
  // After qvXmlSafeString every surrogate is half of a pair, so a pair is
  // written as the one character it stands for.
  ForEachCharacter(safe->utf16(), [&](char32_t c, std::u16string_view) {
    if (c <= 0xFFFF) {
      auto it = std::lower_bound(qv_detail::kHtmlEntities.begin(), qv_detail::kHtmlEntities.end(), c,
                                 [](const qv_detail::HtmlEntity& e, char32_t v) { return e.unit < v; });
      if (it != qv_detail::kHtmlEntities.end() && it->unit == c) {
        html += '&';
        html += it->name;
        html += ';';
        return;
      }
    }
    if (c > 127)
      html += "&#" + std::to_string(static_cast<uint32_t>(c)) + ";";
    else
      html += static_cast<char>(c);
  });
  return stringByReplacingNewLinesWith(NSString::fromUTF8(html), "<br />"_ns);
}

Ref<NSString> stringByCallingTemplateFunction(const Ref<NSString>& name) {
  if (!name) return nullptr;
  auto is = [&](const char* fn) { return isEqualToStringNoCase(name, NSString::fromUTF8(fn)); };
  if (is("WEB_DEVICE_TYPE()")) return qv_detail::DeviceIsPad() ? "iPad"_ns : "iPhone"_ns;
  if (is("WEB_DEVICE_TYPE_LOWER()")) return qv_detail::DeviceIsPad() ? "ipad"_ns : "iphone"_ns;
  if (is("WEB_APP_ID()")) return QVAccountHooks::appID();
  if (is("WEB_APP_LANGUAGE_CODE()")) {
    auto languages = NSLocale::preferredLanguages();
    auto first = languages ? as<NSString>(languages->firstObject()) : nullptr;
    return first ? first : "en"_ns;
  }
  if (is("WEB_USER_ICON_URL()")) return QVAccountHooks::userIconUrl();
  if (is("WEB_STORE_URL_ROOT()")) return QVAccountHooks::apiRoot();
  if (is("WEB_SNS_URL_ROOT()")) return QVAccountHooks::socialPrefix();
  if (is("WEB_IS_LITE_EDITION()")) return "false"_ns;
  if (is("WEB_IS_VKACCOUNT()"))
    return QVAccountHooks::isLoggedIn() && QVAccountHooks::isVkAccount() ? "true"_ns : "false"_ns;
  if (is("WEB_MIGRATE_STAGE()")) return "close"_ns;
  return name;
}

Ref<NSString> stringByLocalizingTemplates(const Ref<NSString>& s) {
  if (!s) return nullptr;
  const std::u16string& text = s->utf16();
  static const std::u16string kOpen = u"{{", kClose = u"}}";
  size_t open = text.find(kOpen);
  if (open == std::u16string::npos) return s;
  std::u16string out;
  out.reserve(text.size());
  size_t at = 0;
  while (open != std::u16string::npos) {
    out.append(text, at, open - at);
    const size_t nameStart = open + 2;
    const size_t close = text.find(kClose, nameStart);
    if (close == std::u16string::npos) {
      at = nameStart;  // the "{{" alone is dropped
    } else {
      auto name = NSString::fromUTF16(text.substr(nameStart, close - nameStart));
      auto value = endsWith(name, "()"_ns) ? stringByCallingTemplateFunction(name) : Localized(name);
      if (value) out += value->utf16();
      at = close + 2;
    }
    open = text.find(kOpen, at);
  }
  out.append(text, at, std::u16string::npos);
  return NSString::fromUTF16(std::move(out));
}

Ref<NSString> stringWithReadbleFileSize(double x) {
  if (x > 943718400.0) return NSString::stringWithFormat("%.1f GB", x / 1073741824.0);
  if (x > 921600.0) return NSString::stringWithFormat("%.1f MB", x / 1048576.0);
  if (x >= 1024.0) return NSString::stringWithFormat("%.0f KB", x / 1024.0);
  return "0"_ns;
}

Ref<NSString> stringWithLimitedLength(int32_t n) {
  if (n <= 9999) return NSString::stringWithFormat("%d", n);
  auto first = qv_detail::FirstLocalization();
  const int64_t unit = first->isEqualToString("zh-Hans"_ns) || first->isEqualToString("zh-Hant"_ns) ? 10000 : 1000;
  auto shortened = [](double v) {
    auto t = NSString::stringWithFormat("%.1f", v);
    return endsWith(t, ".0"_ns) ? t->substringToIndex(t->length() - 2) : t;
  };
  if (n < unit * 1000)
    return shortened(static_cast<double>(n) / unit)->stringByAppendingString(Localized("STRING_SNS_COUNT_UNIT"_ns));
  if (QVUtility::currentLocaleIsWesternLanguage())
    return shortened(static_cast<double>(n) / (unit * 1000))
        ->stringByAppendingString(Localized("STRING_SNS_COUNT_UNIT2"_ns));
  return NSString::stringWithFormat("%lld%@", static_cast<long long>(n / unit), Localized("STRING_SNS_COUNT_UNIT"_ns));
}

}  // namespace NSString_QvExtend

namespace NSString_QvStoreExtend {

Ref<NSString> qvStoreCoverURLWithSpec(const Ref<NSString>& url, const Ref<NSString>& size) {
  if (!url || !url->length() || !size || !size->length()) return url;
  const NSRange bang = url->rangeOfString("!"_ns);
  if (bang.location == static_cast<NSUInteger>(NSNotFound)) return url;
  return url->substringToIndex(bang.location + 1)->stringByAppendingString(size);
}

Ref<NSString> qvVkAccountIconURLWithSpec(const Ref<NSString>& url, int size) {
  static const char* const kSuffixes[] = {"_50", "_90", "_120", "_150", "_320", "_Orig"};
  if (!url || !url->length() || size < 0 || size > 5) return url;
  const NSRange dot = url->rangeOfString_options("."_ns, NSBackwardsSearch);
  if (dot.location == static_cast<NSUInteger>(NSNotFound)) return url;
  return url->stringByReplacingCharactersInRange_withString(NSMakeRange(dot.location, 0),
                                                            NSString::fromUTF8(kSuffixes[size]));
}

}  // namespace NSString_QvStoreExtend
