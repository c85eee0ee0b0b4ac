// Outside text the app's utilities read: Base64 from the service, web
// templates, URL queries, typed URLs, stored colour texts and note text
// made XML-safe. Each input is read as UTF-8 and, for lone surrogates, as
// UTF-16LE units; each reader checks what it promises, not only that
// nothing crashes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Classes/BaseModule/Categories/Header/NSData_QvExtend.h"
#include "Classes/BaseModule/Categories/Header/NSString_QvExtend.h"
#include "Classes/BaseModule/Categories/Header/NSURL_Additions.h"
#include "Classes/BaseModule/Categories/Header/UIColor_QvExtend.h"

namespace {

// Inputs beyond this size add nothing but time.
constexpr size_t kMaxInput = 64 * 1024;

void check(bool ok) {
  if (!ok) std::abort();
}

bool Same(const Ref<NSData>& a, const Ref<NSData>& b) {
  return a && b && a->length() == b->length() && std::equal(a->span().begin(), a->span().end(), b->span().begin());
}

void Base64(const Ref<NSString>& text) {
  auto bytes = NSData_QvExtend::qvDataWithBase64String(text);
  check(bytes != nullptr);
  // What was read encodes to a text that reads back the same.
  auto again = NSData_QvExtend::qvBase64String(bytes);
  check(again && again->length() == (bytes->length() + 2) / 3 * 4 + 2 * ((bytes->length() + 2) / 3 * 4 / 72));
  check(Same(NSData_QvExtend::qvDataWithBase64String(again), bytes));
}

void Templates(const Ref<NSString>& text) {
  auto out = NSString_QvExtend::stringByLocalizingTemplates(text);
  check(out != nullptr);
  if (text->rangeOfString("{{"_ns).location == static_cast<NSUInteger>(NSNotFound)) check(out->isEqualToString(text));
  auto data = text->dataUsingEncoding(NSUTF8StringEncoding);
  if (data) check(NSData_QvExtend::utf8DataByLocalizingTemplates(data) != nullptr);
}

void Query(const Ref<NSString>& text) {
  auto q = NSURL_Additions::parseURLQueryString(text);
  check(q != nullptr);
  NSUInteger pieces = 1;
  for (char16_t u : text->utf16()) pieces += u == u'&';
  check(q->count() <= pieces);
  for (const auto& [key, value] : *q) check(as<NSString>(key) && as<NSString>(value));
}

void SmartUrl(const Ref<NSString>& text) {
  auto url = NSURL_Additions::smartURLForString(text);
  if (!url) return;
  auto scheme = url->scheme();
  check(scheme && (scheme->caseInsensitiveCompare("http"_ns) == NSOrderedSame ||
                   scheme->caseInsensitiveCompare("https"_ns) == NSOrderedSame));
}

void Colours(const Ref<NSString>& text) {
  for (auto color : {UIColor_QvExtend::qvColorWithRGBString(text), UIColor_QvExtend::qvColorWithHTMLRGBString(text)}) {
    if (!color) continue;
    check(UIColor_QvExtend::qvRGBString(color) != nullptr);
    check(UIColor_QvExtend::qvHTMLRGBString(color) != nullptr);
  }
}

bool XmlUnit(const std::u16string& s, size_t i) {
  const char16_t u = s[i];
  if (u >= 0xD800 && u <= 0xDBFF) return i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF;
  if (u >= 0xDC00 && u <= 0xDFFF) return i > 0 && s[i - 1] >= 0xD800 && s[i - 1] <= 0xDBFF;
  return u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u != 0xFFFE && u != 0xFFFF);
}

void XmlSafe(const Ref<NSString>& text) {
  auto safe = NSString_QvExtend::qvXmlSafeString(text);
  check(safe && safe->length() == text->length());
  const std::u16string& s = safe->utf16();
  for (size_t i = 0; i < s.size(); ++i) check(XmlUnit(s, i));
  auto html = NSString_QvExtend::qvPlainText2HTML(text);
  check(html != nullptr);
  // ASCII only, its line breaks written as tags.
  for (char16_t u : html->utf16()) check(u < 128 && u != u'\r' && u != u'\n');
}

void All(const Ref<NSString>& text) {
  Base64(text);
  Templates(text);
  Query(text);
  SmartUrl(text);
  Colours(text);
  XmlSafe(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  if (auto text = NSString::fromUTF8(std::string_view(reinterpret_cast<const char*>(data), size))) All(text);
  std::u16string units(size / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  All(NSString::fromUTF16(std::move(units)));
  return 0;
}
