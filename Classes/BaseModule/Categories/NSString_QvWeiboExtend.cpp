#include "Classes/BaseModule/Categories/Header/NSString_QvWeiboExtend.h"

namespace NSString_QvWeiboExtend {

Ref<NSString> weiboSubstringToLength(const Ref<NSString>& s, int64_t length) {
  if (!s) return nullptr;
  if (length <= 0) return NSString::string();
  if (weiboContentLength(s) <= length) return s;
  const std::u16string& u = s->utf16();
  // Counted in halves so that the rounding stays exact.
  const int64_t limit = length * 2;
  int64_t halves = 0;
  size_t i = 0;
  while (i < u.size()) {
    // Counted by units as weiboContentLength counts them (a pair is two),
    // but a pair is kept or cut whole.
    size_t step = (u[i] >= 0xD800 && u[i] < 0xDC00 && i + 1 < u.size() && u[i + 1] >= 0xDC00 &&
                   u[i + 1] < 0xE000) ? 2 : 1;
    int64_t add = u[i] <= 128 ? 1 : 2 * static_cast<int64_t>(step);
    int64_t next = halves + add;
    if ((next + 1) / 2 * 2 > limit) break;
    halves = next;
    i += step;
  }
  return s->substringToIndex(i);
}

}  // namespace NSString_QvWeiboExtend

namespace NSString_QvWeiboExtend {

int64_t weiboContentLength(const Ref<NSString>& s) {
  if (!s) return 0;
  int64_t ascii = 0, other = 0;
  for (char16_t u : s->utf16()) (u < 129 ? ascii : other) += 1;
  return (2 * (other + ascii) - ascii + 1) / 2;
}

int64_t twitterContentLength(const Ref<NSString>& s) { return s ? static_cast<int64_t>(s->utf16().size()) : 0; }

Ref<NSString> twitterSubStringToLength(const Ref<NSString>& s, int64_t n) {
  if (!s) return nullptr;
  const std::u16string& u = s->utf16();
  if (n <= 0) return NSString::string();
  if (static_cast<uint64_t>(n) >= u.size()) return s;
  size_t end = static_cast<size_t>(n);
  // Half a pair is no character: stop before the pair.
  if (u[end - 1] >= 0xD800 && u[end - 1] < 0xDC00 && u[end] >= 0xDC00 && u[end] < 0xE000) --end;
  return s->substringToIndex(end);
}

Ref<NSString> generateSNSTopicString(const Ref<NSString>& s) {
  return NSString::stringWithFormat("{[{%@]}]", s ? s : NSString::string());
}

Ref<NSMutableString> replaceSNSTopicString(const Ref<NSString>& s, NSUInteger snsType) {
  auto out = NSMutableString::string();
  if (!s) return out;
  std::u16string open = u"{[{", close = u"]}]", before, after;
  switch (snsType) {
    case 1: case 2: case 8: case 16: case 32: case 64: before = u"#"; after = u"#"; break;
    case 4: before = u"#"; after = u" "; break;
    case 128: break;
    default: out->appendString(s); return out;
  }
  const bool drop = snsType == 128;
  const std::u16string& u = s->utf16();
  auto blank = [](char16_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == 0xA0 || c == 0x3000 ||
           c == 0x2028 || c == 0x2029 || (c >= 0x2000 && c <= 0x200A);
  };
  std::u16string result;
  size_t i = 0;
  while (i < u.size()) {
    if (u.compare(i, 3, open) == 0) {
      // The shortest run of non-blank units followed by the closing marker.
      size_t k = i + 3, found = std::u16string::npos;
      while (k < u.size() && !blank(u[k])) {
        ++k;
        if (u.compare(k, 3, close) == 0) {
          found = k;
          break;
        }
      }
      if (found != std::u16string::npos) {
        if (!drop) result += before + u.substr(i + 3, found - i - 3) + after;
        i = found + 3;
        continue;
      }
    }
    result += u[i++];
  }
  out->appendString(NSString::fromUTF16(result));
  return out;
}

}  // namespace NSString_QvWeiboExtend
