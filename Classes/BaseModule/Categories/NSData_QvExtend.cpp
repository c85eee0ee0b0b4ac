#include "Classes/BaseModule/Categories/Header/NSData_QvExtend.h"

#include <cstdlib>
#include <new>

#include "Classes/BaseModule/Categories/Digest.h"
#include "Classes/BaseModule/Categories/Header/NSString_QvExtend.h"

namespace NSData_QvExtend {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kLineLength = 72;

int Sextet(char16_t c) {
  if (c >= u'A' && c <= u'Z') return c - u'A';
  if (c >= u'a' && c <= u'z') return c - u'a' + 26;
  if (c >= u'0' && c <= u'9') return c - u'0' + 52;
  if (c == u'+') return 62;
  if (c == u'/') return 63;
  return -1;
}

}  // namespace

Ref<NSData> qvDataWithBase64String(const Ref<NSString>& text) {
  if (!text || text->length() > kMaxBase64Characters) return nullptr;
  const std::u16string& s = text->utf16();
  // Every four characters give at most three bytes.
  const size_t most = s.size() / 4 * 3 + 3;
  auto* out = static_cast<uint8_t*>(std::malloc(most ? most : 1));
  if (!out) return nullptr;
  size_t n = 0;
  uint32_t bits = 0;
  int held = 0;
  for (char16_t c : s) {
    if (c == u'=') break;
    const int v = Sextet(c);
    if (v < 0) continue;
    bits = (bits << 6) | static_cast<uint32_t>(v);
    held += 6;
    if (held >= 8) {
      held -= 8;
      out[n++] = static_cast<uint8_t>(bits >> held);
    }
  }
  return NSData::dataWithBytesNoCopy_length_freeWhenDone(out, n, true);
}

Ref<NSString> qvBase64String(const Ref<NSData>& data) {
  if (!data) return nullptr;
  const auto bytes = data->span();
  const size_t chars = (bytes.size() + 2) / 3 * 4;
  std::u16string out;
  out.reserve(chars + 2 * (chars / kLineLength));
  size_t column = 0;
  auto put = [&](char c) {
    out += static_cast<char16_t>(c);
    if (++column == kLineLength) {
      out += u"\r\n";
      column = 0;
    }
  };
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t left = bytes.size() - i;
    const uint32_t v = (uint32_t{bytes[i]} << 16) | (left > 1 ? uint32_t{bytes[i + 1]} << 8 : 0) |
                       (left > 2 ? uint32_t{bytes[i + 2]} : 0);
    put(kAlphabet[(v >> 18) & 63]);
    put(kAlphabet[(v >> 12) & 63]);
    put(left > 1 ? kAlphabet[(v >> 6) & 63] : '=');
    put(left > 2 ? kAlphabet[v & 63] : '=');
  }
  return NSString::fromUTF16(std::move(out));
}

Ref<NSString> qvBase64URLSafeString(const Ref<NSData>& data) { return qvBase64String(data); }

Ref<NSString> qvHexString(const Ref<NSData>& data) { return data ? qv_detail::Hex(data->span()) : nullptr; }

Ref<NSData> qvMD5Data(const Ref<NSData>& data) { return data ? qv_detail::MD5(data->span()) : nullptr; }

Ref<NSString> qvMD5String(const Ref<NSData>& data) {
  auto d = qvMD5Data(data);
  return d ? qv_detail::Hex(d->span()) : nullptr;
}

Ref<NSData> utf8DataByLocalizingTemplates(const Ref<NSData>& data) {
  if (!data || data->length() > kMaxTemplateBytes) return nullptr;
  auto text = NSString::alloc()->initWithData_encoding(data, NSUTF8StringEncoding);
  if (!text) return nullptr;
  auto expanded = NSString_QvExtend::stringByLocalizingTemplates(text);
  return expanded ? expanded->dataUsingEncoding(NSUTF8StringEncoding) : nullptr;
}

}  // namespace NSData_QvExtend
