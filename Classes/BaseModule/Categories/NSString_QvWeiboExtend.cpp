#include "Classes/BaseModule/Categories/Header/NSString_QvWeiboExtend.h"

namespace NSString_QvWeiboExtend {

Ref<NSString> weiboSubstringToLength(const Ref<NSString>& s, int64_t length) {
  if (!s) return nullptr;
  if (length <= 0) return NSString::string();
  const std::u16string& u = s->utf16();
  // Counted in halves so that the rounding stays exact.
  const int64_t limit = length * 2;
  int64_t halves = 0;
  size_t i = 0;
  while (i < u.size()) {
    // A surrogate pair is one character.
    size_t step = (u[i] >= 0xD800 && u[i] < 0xDC00 && i + 1 < u.size() && u[i + 1] >= 0xDC00 &&
                   u[i + 1] < 0xE000) ? 2 : 1;
    int64_t add = u[i] <= 128 ? 1 : 2;
    int64_t next = halves + add;
    if ((next + 1) / 2 * 2 > limit) break;
    halves = next;
    i += step;
  }
  if (i == u.size()) return s;
  return s->substringToIndex(i);
}

}  // namespace NSString_QvWeiboExtend
