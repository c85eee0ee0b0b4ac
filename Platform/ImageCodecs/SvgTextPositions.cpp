// Text whose x or y gives a position per character (x="0 9.05 23.6 ...")
// is handed to librsvg with each such character in a tspan of its own:
// librsvg takes only the first value of a list and runs the rest of the
// text on from there, so titles set letter by letter overlapped the words
// after them. A character's position is the value at its index in the
// nearest enclosing element whose list reaches it, the index counting the
// addressable characters of the whole text element (white space collapsed
// as a browser does, UTF-16 units, marks with their base).
#include <unicode/uchar.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/ImageCodecs/Header/ImageCodecs.h"

namespace imagecodecs {

namespace {

// A list longer than this is no typesetter's: left to librsvg as it is.
constexpr size_t kMaxListValues = 65536;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view LocalName(std::string_view name) {
  const size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string_view Prefix(std::string_view name) {
  const size_t colon = name.find(':');
  return colon == std::string_view::npos ? std::string_view() : name.substr(0, colon + 1);
}

// One value of a coordinate list: a number with an optional unit.
bool IsCoordinate(std::string_view v) {
  if (v.empty() || v.size() > 64) return false;
  std::string s(v);
  char* end = nullptr;
  const double d = std::strtod(s.c_str(), &end);
  if (end == s.c_str() || !std::isfinite(d)) return false;
  for (const char* p = end; *p; ++p)
    if (!((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || *p == '%')) return false;
  return true;
}

// The values of a list separated by white space and/or commas; empty when
// any value is not a coordinate (librsvg would refuse the attribute).
std::vector<std::string> ReadList(std::string_view v) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < v.size()) {
    while (i < v.size() && (IsSpace(v[i]) || v[i] == ',')) ++i;
    size_t j = i;
    while (j < v.size() && !IsSpace(v[j]) && v[j] != ',') ++j;
    if (j > i) {
      if (!IsCoordinate(v.substr(i, j - i)) || out.size() >= kMaxListValues) return {};
      out.emplace_back(v.substr(i, j - i));
    }
    i = j;
  }
  return out;
}

struct Tag {
  std::string_view name;
  bool end = false;
  bool selfClosing = false;
  std::vector<std::pair<std::string_view, std::string_view>> attributes;
};

// The tag at p[i] == '<' up to its '>', minding quoted values; false when
// it never ends.
bool ReadTag(const char* p, size_t n, size_t i, size_t* after, Tag* tag) {
  size_t j = i + 1;
  if (j < n && p[j] == '/') {
    tag->end = true;
    ++j;
  }
  const size_t nameStart = j;
  while (j < n && !IsSpace(p[j]) && p[j] != '>' && p[j] != '/') ++j;
  tag->name = std::string_view(p + nameStart, j - nameStart);
  for (;;) {
    while (j < n && IsSpace(p[j])) ++j;
    if (j >= n) return false;
    if (p[j] == '>') break;
    if (p[j] == '/') {
      tag->selfClosing = true;
      ++j;
      continue;
    }
    const size_t a = j;
    while (j < n && !IsSpace(p[j]) && p[j] != '=' && p[j] != '>' && p[j] != '/') ++j;
    const std::string_view name(p + a, j - a);
    while (j < n && IsSpace(p[j])) ++j;
    if (j < n && p[j] == '=') {
      ++j;
      while (j < n && IsSpace(p[j])) ++j;
      if (j >= n) return false;
      if (p[j] == '"' || p[j] == '\'') {
        const char q = p[j++];
        const size_t v = j;
        while (j < n && p[j] != q) ++j;
        if (j >= n) return false;
        tag->attributes.emplace_back(name, std::string_view(p + v, j - v));
        ++j;
      } else {
        const size_t v = j;
        while (j < n && !IsSpace(p[j]) && p[j] != '>') ++j;
        tag->attributes.emplace_back(name, std::string_view(p + v, j - v));
      }
    } else if (name.empty()) {
      ++j;  // a stray character
    }
  }
  *after = j + 1;
  return true;
}

// An element open inside the text element.
struct Frame {
  std::vector<std::string> x, y;
  size_t start = 0;      // the index of its first addressable character
  bool preserve = false;  // xml:space="preserve"
  bool onPath = false;   // inside a textPath: positions mean something else
};

// The code point of UTF-8 at s (advancing *len), U+FFFD when malformed.
uint32_t DecodeUtf8(const char* s, size_t n, size_t* len) {
  const auto b = static_cast<unsigned char>(s[0]);
  int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
  if (extra < 0 || static_cast<size_t>(extra) + 1 > n) {
    *len = 1;
    return 0xFFFD;
  }
  uint32_t c = extra == 0 ? b : b & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    const auto t = static_cast<unsigned char>(s[k]);
    if ((t >> 6) != 2) {
      *len = static_cast<size_t>(k);
      return 0xFFFD;
    }
    c = (c << 6) | (t & 0x3F);
  }
  *len = static_cast<size_t>(extra) + 1;
  return c;
}

// The character an entity reference names (its text kept to copy out).
uint32_t EntityValue(std::string_view e) {
  if (e.size() > 2 && e[1] == '#') {
    const bool hex = e[2] == 'x' || e[2] == 'X';
    const std::string digits(e.substr(hex ? 3 : 2, e.size() - (hex ? 4 : 3)));
    char* end = nullptr;
    const unsigned long v = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
    return end && *end == 0 && !digits.empty() && v <= 0x10FFFF ? static_cast<uint32_t>(v) : 0xFFFD;
  }
  return 'a';  // a named entity: a letter as far as placing goes
}

void AppendEscaped(std::string* out, std::string_view raw) {
  for (char c : raw) {
    if (c == '&') *out += "&amp;";
    else if (c == '<') *out += "&lt;";
    else if (c == '>') *out += "&gt;";
    else *out += c;
  }
}

class Spreader {
 public:
  Spreader(const char* p, size_t n) : p_(p), n_(n) {}

  bool Run(std::string* out) {
    out->clear();
    out->reserve(n_ + n_ / 4);
    size_t copied = 0;  // bytes of the source already in out
    size_t i = 0;
    while (i < n_) {
      if (p_[i] != '<') {
        const char* lt = static_cast<const char*>(std::memchr(p_ + i, '<', n_ - i));
        const size_t end = lt ? static_cast<size_t>(lt - p_) : n_;
        if (!frames_.empty()) {
          out->append(p_ + copied, i - copied);
          if (!Text(std::string_view(p_ + i, end - i), false, out)) return false;
          copied = end;
        }
        i = end;
        continue;
      }
      if (n_ - i >= 4 && std::memcmp(p_ + i, "<!--", 4) == 0) {
        i = SkipPast(i, "-->");
        continue;
      }
      if (n_ - i >= 9 && std::memcmp(p_ + i, "<![CDATA[", 9) == 0) {
        const size_t end = SkipPast(i, "]]>");
        if (!frames_.empty() && end <= n_ && end >= i + 12) {
          out->append(p_ + copied, i - copied);
          if (!Text(std::string_view(p_ + i + 9, end - i - 12), true, out)) return false;
          copied = end;
        }
        i = end;
        continue;
      }
      if (i + 1 < n_ && (p_[i + 1] == '?' || p_[i + 1] == '!')) {
        i = SkipPast(i, ">");
        continue;
      }
      Tag tag;
      size_t after = 0;
      if (!ReadTag(p_, n_, i, &after, &tag)) break;
      const std::string_view local = LocalName(tag.name);
      if (tag.end) {
        if (!frames_.empty()) frames_.pop_back();
      } else if (!frames_.empty() || local == "text") {
        if (frames_.empty()) {
          prefix_ = std::string(Prefix(tag.name));
          index_ = 0;
          afterSpace_ = true;
        }
        if (frames_.size() >= kMaxSvgDepth) return false;
        Frame f;
        f.start = index_;
        if (!frames_.empty()) {
          f.preserve = frames_.back().preserve;
          f.onPath = frames_.back().onPath;
        }
        if (local == "textPath") f.onPath = true;
        for (const auto& [name, value] : tag.attributes) {
          if (name == "xml:space") f.preserve = value == "preserve";
          const bool positions = local == "text" || local == "tspan";
          if (positions && name == "x") f.x = ReadList(value);
          if (positions && name == "y") f.y = ReadList(value);
        }
        if (f.x.size() > 1 || f.y.size() > 1) any_ = true;
        if (!tag.selfClosing) frames_.push_back(std::move(f));
      }
      i = after;
    }
    if (!any_ || spread_ == 0) return false;
    out->append(p_ + copied, n_ - copied);
    return out->size() <= kMaxSvgBytes;
  }

 private:
  size_t SkipPast(size_t i, const char* end) const {
    const size_t len = std::strlen(end);
    for (size_t j = i + 1; j + len <= n_; ++j)
      if (std::memcmp(p_ + j, end, len) == 0) return j + len;
    return n_;
  }

  // The value for the character at index_ in the nearest list reaching
  // it, and whether it came from a list of more than one value.
  const std::string* Find(bool wantX, bool* fromList) const {
    for (auto it = frames_.rbegin(); it != frames_.rend(); ++it) {
      const std::vector<std::string>& list = wantX ? it->x : it->y;
      if (list.empty()) continue;
      const size_t k = index_ - it->start;
      if (k < list.size()) {
        *fromList = list.size() > 1;
        return &list[k];
      }
    }
    return nullptr;
  }

  // Copies the text out, each character a list places in a tspan of its
  // own; CDATA text comes out escaped.
  bool Text(std::string_view s, bool cdata, std::string* out) {
    const Frame& top = frames_.back();
    size_t i = 0;
    while (i < s.size()) {
      // One character: an entity reference, a UTF-8 sequence or a byte.
      size_t len = 1;
      uint32_t c;
      if (!cdata && s[i] == '&') {
        const size_t semi = s.find(';', i);
        if (semi == std::string_view::npos || semi - i > 12) {
          c = '&';
        } else {
          len = semi - i + 1;
          c = EntityValue(s.substr(i, len));
        }
      } else {
        c = DecodeUtf8(s.data() + i, s.size() - i, &len);
      }
      const std::string_view raw = s.substr(i, len);
      i += len;
      const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r';
      // Collapsed white space is not addressable: it keeps no index.
      if (space && !top.preserve && afterSpace_) {
        AppendRaw(out, raw, cdata);
        continue;
      }
      afterSpace_ = space && !top.preserve;
      // A mark goes with its base: it takes an index, not a place.
      const bool mark = (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK) != 0;
      bool xList = false, yList = false;
      const std::string* x = mark || top.onPath ? nullptr : Find(true, &xList);
      const std::string* y = mark || top.onPath ? nullptr : Find(false, &yList);
      index_ += c >= 0x10000 ? 2 : 1;
      if (!(x && xList) && !(y && yList)) {
        AppendRaw(out, raw, cdata);
        continue;
      }
      if (++spread_ > kMaxSvgElements) return false;
      *out += '<';
      *out += prefix_;
      *out += "tspan";
      if (x) *out += " x=\"" + *x + "\"";
      if (y) *out += " y=\"" + *y + "\"";
      *out += '>';
      AppendRaw(out, raw, cdata);
      // The marks after the character stay inside with it.
      while (i < s.size()) {
        size_t mlen = 1;
        const uint32_t m = DecodeUtf8(s.data() + i, s.size() - i, &mlen);
        if (s[i] == '&' || !(U_GET_GC_MASK(static_cast<UChar32>(m)) & U_GC_M_MASK)) break;
        AppendRaw(out, s.substr(i, mlen), cdata);
        index_ += m >= 0x10000 ? 2 : 1;
        i += mlen;
      }
      *out += "</";
      *out += prefix_;
      *out += "tspan>";
    }
    return true;
  }

  static void AppendRaw(std::string* out, std::string_view raw, bool cdata) {
    if (cdata) AppendEscaped(out, raw);
    else out->append(raw);
  }

  const char* p_;
  size_t n_;
  std::vector<Frame> frames_;
  std::string prefix_;
  size_t index_ = 0;
  bool afterSpace_ = true;
  bool any_ = false;
  size_t spread_ = 0;
};

}  // namespace

bool SpreadSvgTextPositions(std::span<const uint8_t> data, std::string* out) {
  if (out == nullptr || data.size() > kMaxSvgBytes) return false;
  Spreader s(reinterpret_cast<const char*>(data.data()), data.size());
  std::string result;
  if (!s.Run(&result)) return false;
  *out = std::move(result);
  return true;
}

}  // namespace imagecodecs
