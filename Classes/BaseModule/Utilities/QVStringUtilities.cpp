#include "Classes/BaseModule/Utilities/Header/QVStringUtilities.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace NSString_QVExtend {

namespace {

const std::u16string& Units(const Ref<NSString>& s) {
  static const std::u16string empty;
  return s ? s->utf16() : empty;
}

// Chapter numbers stay at or below this, so a range's last chapter + 1
// never wraps when ranges are merged.
constexpr uint64_t kMaxChapter = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());

// A run of ASCII digits, whole, as a chapter number.
std::optional<uint64_t> Number(std::u16string_view t) {
  if (t.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char16_t c : t) {
    if (c < u'0' || c > u'9') return std::nullopt;
    const uint64_t d = static_cast<uint64_t>(c - u'0');
    if (v > (kMaxChapter - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

struct Chapters {
  uint64_t first, last;
};

}  // namespace

bool stringContainsChinese(const Ref<NSString>& s) {
  for (char16_t c : Units(s)) {
    if ((c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FBF)) return true;
  }
  return false;
}

Ref<NSString> normalizedSearchText(const Ref<NSString>& s) {
  if (!s) return nullptr;
  auto parts = s->componentsSeparatedByCharactersInSet(NSCharacterSet::whitespaceAndNewlineCharacterSet());
  return parts->componentsJoinedByString(""_ns);
}

Ref<NSString> longestCommonPrefixWithString(const Ref<NSString>& s, const Ref<NSString>& other) {
  const std::u16string& a = Units(s);
  const std::u16string& b = Units(other);
  size_t n = 0;
  while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
  return NSString::fromUTF16(a.substr(0, n));
}

Ref<NSMutableArray> parsePaidChapterString(const Ref<NSString>& s) {
  std::vector<Chapters> ranges;
  const std::u16string& text = Units(s);
  size_t start = 0;
  while (start <= text.size() && !text.empty()) {
    size_t end = text.find(u',', start);
    if (end == std::u16string::npos) end = text.size();
    const std::u16string_view item(text.data() + start, end - start);
    if (auto n = Number(item)) {
      ranges.push_back({*n, *n});
    } else if (size_t dash = item.find(u'-'); dash != std::u16string_view::npos) {
      auto a = Number(item.substr(0, dash));
      auto b = Number(item.substr(dash + 1));
      if (a && b && *b >= *a) ranges.push_back({*a, *b});
    }
    start = end + 1;
  }
  std::stable_sort(ranges.begin(), ranges.end(),
                   [](const Chapters& x, const Chapters& y) { return x.first < y.first; });
  std::vector<Chapters> merged;
  for (const Chapters& r : ranges) {
    if (!merged.empty() && merged.back().last + 1 >= r.first) {
      merged.back().last = std::max(merged.back().last, r.last);
    } else {
      merged.push_back(r);
    }
  }
  auto out = NSMutableArray::array();
  for (const Chapters& r : merged)
    out->addObject(NSValue::valueWithRange(NSMakeRange(r.first, r.last - r.first)));
  return out;
}

Ref<NSString> stringWithRangeListOfPaidChapters(const Ref<NSArray>& ranges) {
  std::string text;
  if (ranges) {
    for (const id& o : *ranges) {
      auto v = as<NSValue>(o);
      if (!v) continue;
      const NSRange r = v->rangeValue();
      if (!text.empty()) text += ',';
      text += std::to_string(static_cast<unsigned long>(r.location));
      if (r.length != 0) {
        text += '-';
        text += std::to_string(static_cast<unsigned long>(r.location + r.length));
      }
    }
  }
  return NSString::fromUTF8(text);
}

}  // namespace NSString_QVExtend
