// XML property lists, read by a strict parser of the part of XML they use.
//
// What the reader guarantees: the document is well-formed XML (elements,
// attributes, comments, processing instructions, CDATA sections, the five
// predefined entities and character references) in UTF-8 (or UTF-16 with a
// byte-order mark, converted first), of at most kPropertyListMaxBytes bytes,
// with no DTD declarations and no other entity (a DOCTYPE line without an
// internal subset is allowed and never loaded), nesting at most
// kPropertyListMaxDepth elements, and is exactly one property-list value
// (inside <plist> or bare). Anything else answers nil with an error; no
// partial value is handed out.

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <charconv>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <unordered_map>

#include "Platform/Foundation/Header/NSDate.h"
#include "Platform/Foundation/Header/NSError.h"
#include "Platform/Foundation/Header/NSPropertyList.h"
#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/Foundation/Source/Internal.h"

namespace {

// -------------------------------------------------------------- dates

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
long long daysFromCivil(long long y, unsigned m, unsigned d) {
  y -= m <= 2;
  long long era = (y >= 0 ? y : y - 399) / 400;
  unsigned yoe = static_cast<unsigned>(y - era * 400);
  unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

bool digitsAt(std::string_view s, size_t at, size_t n, int* out) {
  if (at + n > s.size()) return false;
  int v = 0;
  for (size_t i = 0; i < n; ++i) {
    char c = s[at + i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *out = v;
  return true;
}

// "YYYY-MM-DDTHH:MM:SS[.fff]Z" as seconds since 1970.
bool parseDate(std::string_view s, double* out) {
  int y, mo, d, h, mi, se;
  if (!digitsAt(s, 0, 4, &y) || s.size() < 20 || s[4] != '-' || !digitsAt(s, 5, 2, &mo) ||
      s[7] != '-' || !digitsAt(s, 8, 2, &d) || s[10] != 'T' || !digitsAt(s, 11, 2, &h) ||
      s[13] != ':' || !digitsAt(s, 14, 2, &mi) || s[16] != ':' || !digitsAt(s, 17, 2, &se))
    return false;
  size_t i = 19;
  double frac = 0;
  if (i < s.size() && s[i] == '.') {
    double scale = 0.1;
    ++i;
    size_t start = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      frac += (s[i] - '0') * scale;
      scale /= 10;
      ++i;
    }
    if (i == start) return false;
  }
  if (i + 1 != s.size() || s[i] != 'Z') return false;
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || se > 60) return false;
  *out = static_cast<double>(daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 +
                             h * 3600 + mi * 60 + se) + frac;
  return true;
}

// The civil date of a day count from 1970-01-01 (proleptic Gregorian).
void civilFromDays(long long z, long long* y, unsigned* m, unsigned* d) {
  z += 719468;
  long long era = (z >= 0 ? z : z - 146096) / 146097;
  unsigned doe = static_cast<unsigned>(z - era * 146097);
  unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<long long>(yoe) + era * 400 + (*m <= 2);
}

// "YYYY-MM-DDTHH:MM:SSZ"; false for a year outside 0-9999, which the
// format cannot hold.
bool formatDate(double since1970, std::string* out) {
  if (!std::isfinite(since1970)) return false;
  double secs = std::floor(since1970);
  if (secs < -62167219200.0 || secs > 253402300799.0) return false;
  long long t = static_cast<long long>(secs);
  long long days = t >= 0 ? t / 86400 : -((-t + 86399) / 86400);
  long long rest = t - days * 86400;
  long long y;
  unsigned m, d;
  civilFromDays(days, &y, &m, &d);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ", y, m, d, rest / 3600,
                rest / 60 % 60, rest % 60);
  *out = buf;
  return true;
}

std::string_view trimmed(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

bool parseInteger(std::string_view s, id* out) {
  s = trimmed(s);
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty()) return false;
  unsigned long long v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v, base);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
  if (negative) {
    if (v > 9223372036854775808ULL) return false;
    *out = NSNumber::numberWithInteger(v == 9223372036854775808ULL
                                           ? LLONG_MIN
                                           : -static_cast<long long>(v));
  } else {
    *out = NSNumber::numberWithUnsignedInteger(v);
  }
  return true;
}

bool parseReal(std::string_view s, double* out) {
  s = trimmed(s);
  if (!s.empty() && ((s[0] >= '0' && s[0] <= '9') || s[0] == '.' ||
                     (s[0] == '-' && s.size() > 1 && s[1] >= '0' && s[1] <= '9'))) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), *out);
    if (r.ec == std::errc() && r.ptr == s.data() + s.size()) return true;
  }
  std::string lower(s);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "nan") {
    *out = NAN;
    return true;
  }
  if (lower == "inf" || lower == "+inf" || lower == "infinity" || lower == "+infinity") {
    *out = INFINITY;
    return true;
  }
  if (lower == "-inf" || lower == "-infinity") {
    *out = -INFINITY;
    return true;
  }
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  auto r = std::from_chars(s.data(), s.data() + s.size(), *out);
  if (r.ec == std::errc::result_out_of_range) {
    *out = s[0] == '-' ? -HUGE_VAL : HUGE_VAL;
    return r.ptr == s.data() + s.size();
  }
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// ------------------------------------------------------------- reading

enum class Leaf { None, Key, String, Integer, Real, True, False, Date, Data };

struct Frame {
  enum Kind { Top, Plist, Array, Dict, Value };
  explicit Frame(Kind k) : kind(k) {}
  Kind kind;
  Leaf leaf = Leaf::None;
  std::vector<id> items;                      // Array
  std::vector<std::pair<id, id>> entries;     // Dict
  id key;                                     // Dict: a key waiting for its value
  id value;                                   // Top, Plist: the one value
};

struct Reader {
  NSPropertyListReadOptions options = 0;
  std::vector<Frame> stack;
  std::string text;  // the leaf's characters
  std::string error;
  int depth = 0;
  // Keys repeat across a document; the immutable key strings are shared
  // rather than made again.
  std::unordered_map<std::string, Ref<NSString>> interned;

  Ref<NSString> string(const std::string& utf8, bool shareable) {
    constexpr size_t kMaxShared = 32, kMaxEntries = 8192;
    if (!shareable || utf8.size() > kMaxShared) return NSString::fromUTF8(utf8);
    auto it = interned.find(utf8);
    if (it != interned.end()) return it->second;
    auto s = NSString::fromUTF8(utf8);
    if (s && interned.size() < kMaxEntries) interned.emplace(utf8, s);
    return s;
  }

  void fail(const std::string& why) {
    if (error.empty()) error = why;
  }
  bool failed() const { return !error.empty(); }
  bool mutableContainers() const { return options != NSPropertyListImmutable; }

  void deliver(id v) {
    Frame& top = stack.back();
    switch (top.kind) {
      case Frame::Top:
      case Frame::Plist:
        if (top.value) return fail("more than one value at the top");
        top.value = std::move(v);
        return;
      case Frame::Array:
        top.items.push_back(std::move(v));
        return;
      case Frame::Dict:
        if (!top.key) return fail("a dictionary value without its key");
        top.entries.emplace_back(std::move(top.key), std::move(v));
        top.key = nullptr;
        return;
      case Frame::Value:
        return fail("a value inside a value");
    }
  }
};

Leaf leafOf(std::string_view name) {
  if (name.empty()) return Leaf::None;
  switch (name[0]) {
    case 'k': return name == "key" ? Leaf::Key : Leaf::None;
    case 's': return name == "string" ? Leaf::String : Leaf::None;
    case 'i': return name == "integer" ? Leaf::Integer : Leaf::None;
    case 'r': return name == "real" ? Leaf::Real : Leaf::None;
    case 't': return name == "true" ? Leaf::True : Leaf::None;
    case 'f': return name == "false" ? Leaf::False : Leaf::None;
    case 'd': return name == "date" ? Leaf::Date : name == "data" ? Leaf::Data : Leaf::None;
    default: return Leaf::None;
  }
}

void onStart(Reader* r, std::string_view name) {
  if (r->failed()) return;
  if (++r->depth > kPropertyListMaxDepth) return r->fail("nesting deeper than the limit");
  Frame& top = r->stack.back();
  if (top.kind == Frame::Value) return r->fail("<" + std::string(name) + "> inside a value");
  if (top.kind == Frame::Dict && !top.key && name != "key")
    return r->fail("<" + std::string(name) + "> where a dictionary key belongs");
  if (top.kind == Frame::Dict && top.key && name == "key") return r->fail("two keys in a row");
  if (name == "plist") {
    if (top.kind != Frame::Top || top.value) return r->fail("<plist> not at the top");
    r->stack.emplace_back(Frame::Plist);
    return;
  }
  if (name == "array") {
    r->stack.emplace_back(Frame::Array);
    return;
  }
  if (name == "dict") {
    r->stack.emplace_back(Frame::Dict);
    r->stack.back().entries.reserve(8);
    return;
  }
  Leaf leaf = leafOf(name);
  if (leaf == Leaf::None) return r->fail("unknown element <" + std::string(name) + ">");
  if (leaf == Leaf::Key && top.kind != Frame::Dict) return r->fail("a key outside a dictionary");
  r->stack.emplace_back(Frame::Value);
  r->stack.back().leaf = leaf;
  r->text.clear();
}

void onEnd(Reader* r) {
  if (r->failed()) return;
  --r->depth;
  Frame f = std::move(r->stack.back());
  r->stack.pop_back();
  switch (f.kind) {
    case Frame::Plist:
      r->deliver(std::move(f.value));
      return;
    case Frame::Array:
      if (r->mutableContainers())
        r->deliver(NSMutableArray::arrayWithVector(std::move(f.items)));
      else
        r->deliver(NSArray::arrayWithVector(std::move(f.items)));
      return;
    case Frame::Dict:
      if (f.key) return r->fail("a dictionary key without its value");
      r->deliver(NSDictionary::dictionaryWithEntries(std::move(f.entries), r->mutableContainers()));
      return;
    case Frame::Value:
      break;
    case Frame::Top:
      return r->fail("unbalanced document");
  }
  const std::string& t = r->text;
  switch (f.leaf) {
    case Leaf::Key:
    case Leaf::String: {
      auto s = r->string(t, f.leaf == Leaf::Key);
      if (!s) return r->fail("a string that is not UTF-8");
      if (f.leaf == Leaf::Key) {
        r->stack.back().key = std::move(s);
        return;
      }
      if (r->options == NSPropertyListMutableContainersAndLeaves)
        r->deliver(NSMutableString::stringWithString(s));
      else
        r->deliver(std::move(s));
      return;
    }
    case Leaf::Integer: {
      id v;
      if (!parseInteger(t, &v)) return r->fail("a bad <integer>: " + t.substr(0, 40));
      r->deliver(std::move(v));
      return;
    }
    case Leaf::Real: {
      double d;
      if (!parseReal(t, &d)) return r->fail("a bad <real>: " + t.substr(0, 40));
      r->deliver(NSNumber::numberWithDouble(d));
      return;
    }
    case Leaf::True:
    case Leaf::False:
      if (!trimmed(t).empty()) return r->fail("text inside <true/> or <false/>");
      r->deliver(NSNumber::numberWithBool(f.leaf == Leaf::True));
      return;
    case Leaf::Date: {
      double secs;
      if (!parseDate(trimmed(t), &secs)) return r->fail("a bad <date>: " + t.substr(0, 40));
      r->deliver(NSDate::dateWithTimeIntervalSince1970(secs));
      return;
    }
    case Leaf::Data: {
      std::vector<uint8_t> bytes;
      if (!ns_base64::decode(t, false, &bytes)) return r->fail("a bad <data>");
      if (r->options == NSPropertyListMutableContainersAndLeaves)
        r->deliver(NSMutableData::dataWithBytes_length(bytes.data(), bytes.size()));
      else
        r->deliver(NSData::dataWithVector(std::move(bytes)));
      return;
    }
    case Leaf::None:
      return;
  }
}

void onCharacters(Reader* r, const char* ch, size_t len) {
  if (r->failed()) return;
  const Frame& top = r->stack.back();
  if (top.kind == Frame::Value) {
    r->text.append(ch, len);
    return;
  }
  for (size_t i = 0; i < len; ++i) {
    if (ch[i] != ' ' && ch[i] != '\t' && ch[i] != '\n' && ch[i] != '\r')
      return r->fail("text outside a value");
  }
}

// ------------------------------------------------------------- the XML

bool isNameStart(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}
bool isNameChar(unsigned char c) {
  return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}
bool isBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Whether the bytes are valid UTF-8 holding only characters XML allows.
bool validXmlText(const char* p, size_t n) {
  const auto* s = reinterpret_cast<const unsigned char*>(p);
  const auto* end = s + n;
  while (s < end) {
    unsigned c = *s;
    if (c < 0x80) {
      if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
      ++s;
      continue;
    }
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 ? 1 : -1;
    if (extra < 0 || c > 0xF4 || end - s <= extra) return false;
    char32_t cp = c & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) {
      if ((s[i] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (s[i] & 0x3F);
    }
    if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF)
      return false;
    s += extra + 1;
  }
  return true;
}

void appendUtf8(std::string* out, char32_t c) {
  std::u16string u;
  ns_text::appendCodePoint(&u, c);
  out->append(ns_text::toUtf8(u));
}

class XmlReader {
 public:
  XmlReader(const char* p, size_t n, Reader* r) : p_(p), end_(p + n), r_(r) {}

  void run() {
    if (end_ - p_ >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0) p_ += 3;
    bool sawRoot = false;
    prolog();
    while (!r_->failed()) {
      skipBlanks();
      if (p_ >= end_) break;
      if (*p_ != '<') return fail("text outside the root element");
      if (startsWith("<!--")) {
        comment();
      } else if (startsWith("<?")) {
        instruction();
      } else if (startsWith("<!")) {
        return fail("a declaration after the root element");
      } else {
        if (sawRoot) return fail("more than one root element");
        sawRoot = true;
        element();
      }
    }
    if (!r_->failed() && !sawRoot) fail("no root element");
  }

 private:
  void fail(const std::string& why) { r_->fail(why); }
  bool startsWith(const char* s) const {
    size_t n = std::strlen(s);
    return static_cast<size_t>(end_ - p_) >= n && std::memcmp(p_, s, n) == 0;
  }
  void skipBlanks() {
    while (p_ < end_ && isBlank(static_cast<unsigned char>(*p_))) ++p_;
  }
  bool name(std::string_view* out) {
    const char* start = p_;
    if (p_ >= end_ || !isNameStart(static_cast<unsigned char>(*p_))) return false;
    while (p_ < end_ && isNameChar(static_cast<unsigned char>(*p_))) ++p_;
    *out = std::string_view(start, static_cast<size_t>(p_ - start));
    return true;
  }

  // The XML declaration, comments, instructions and a DOCTYPE without an
  // internal subset, before the root element.
  void prolog() {
    if (startsWith("<?xml") && p_ + 5 < end_ && isBlank(static_cast<unsigned char>(p_[5]))) {
      const char* close = find("?>");
      if (!close) return fail("an unterminated XML declaration");
      std::string decl(p_, close);
      size_t enc = decl.find("encoding");
      if (enc != std::string::npos) {
        size_t q = decl.find_first_of("\"'", enc);
        size_t q2 = q == std::string::npos ? q : decl.find(decl[q], q + 1);
        if (q2 == std::string::npos) return fail("a malformed XML declaration");
        std::string e = decl.substr(q + 1, q2 - q - 1);
        for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (e != "utf-8" && e != "utf8" && e != "us-ascii" && e != "ascii")
          return fail("the encoding " + e + " is not read");
      }
      p_ = close + 2;
    }
    for (;;) {
      skipBlanks();
      if (startsWith("<!--")) {
        comment();
      } else if (startsWith("<?")) {
        instruction();
      } else if (startsWith("<!DOCTYPE")) {
        doctype();
      } else {
        return;
      }
      if (r_->failed()) return;
    }
  }

  const char* find(const char* s) const {
    size_t n = std::strlen(s);
    for (const char* q = p_; q + n <= end_; ++q) {
      q = static_cast<const char*>(std::memchr(q, s[0], static_cast<size_t>(end_ - q)));
      if (!q || q + n > end_) return nullptr;
      if (std::memcmp(q, s, n) == 0) return q;
    }
    return nullptr;
  }

  void comment() {
    const char* close = find("-->");
    if (!close || close < p_ + 4) return fail("an unterminated comment");
    if (!validXmlText(p_ + 4, static_cast<size_t>(close - p_ - 4))) return fail("a comment that is not UTF-8 text");
    p_ = close + 3;
  }

  void instruction() {
    const char* close = find("?>");
    if (!close) return fail("an unterminated processing instruction");
    std::string_view target;
    p_ += 2;
    if (!name(&target)) return fail("a processing instruction without a target");
    if (target.size() == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' && (target[2] | 0x20) == 'l')
      return fail("an XML declaration out of place");
    p_ = close + 2;
  }

  void doctype() {
    // <!DOCTYPE name [PUBLIC "id" "uri" | SYSTEM "uri"]>: read, never loaded.
    // An internal subset is declarations, which are refused.
    p_ += 9;
    while (p_ < end_ && *p_ != '>') {
      if (*p_ == '[') return fail("DTD declarations are not allowed");
      if (*p_ == '"' || *p_ == '\'') {
        const char* close = static_cast<const char*>(std::memchr(p_ + 1, *p_, static_cast<size_t>(end_ - p_ - 1)));
        if (!close) return fail("an unterminated DOCTYPE");
        p_ = close;
      }
      ++p_;
    }
    if (p_ >= end_) return fail("an unterminated DOCTYPE");
    ++p_;
  }

  // An attribute value: its references must be well-formed; the value
  // itself is not kept (only <plist version> has one).
  bool attributes(bool* empty) {
    std::string_view attr;
    for (;;) {
      bool blank = p_ < end_ && isBlank(static_cast<unsigned char>(*p_));
      skipBlanks();
      if (p_ >= end_) return false;
      if (*p_ == '>') {
        ++p_;
        *empty = false;
        return true;
      }
      if (*p_ == '/') {
        if (p_ + 1 >= end_ || p_[1] != '>') return false;
        p_ += 2;
        *empty = true;
        return true;
      }
      if (!blank || !name(&attr)) return false;
      skipBlanks();
      if (p_ >= end_ || *p_ != '=') return false;
      ++p_;
      skipBlanks();
      if (p_ >= end_ || (*p_ != '"' && *p_ != '\'')) return false;
      char quote = *p_++;
      const char* close = static_cast<const char*>(std::memchr(p_, quote, static_cast<size_t>(end_ - p_)));
      if (!close) return false;
      std::string ignored;
      if (std::memchr(p_, '<', static_cast<size_t>(close - p_)) || !decode(p_, close, &ignored)) return false;
      p_ = close + 1;
    }
  }

  // Appends the text [from, to) with its references decoded.
  bool decode(const char* from, const char* to, std::string* out) {
    if (!validXmlText(from, static_cast<size_t>(to - from))) return false;
    while (from < to) {
      const char* amp = static_cast<const char*>(std::memchr(from, '&', static_cast<size_t>(to - from)));
      if (!amp) {
        out->append(from, to);
        return true;
      }
      out->append(from, amp);
      const char* semi = static_cast<const char*>(std::memchr(amp, ';', static_cast<size_t>(to - amp)));
      if (!semi || semi - amp > 12) return false;
      std::string_view ref(amp + 1, static_cast<size_t>(semi - amp - 1));
      if (ref == "lt") out->push_back('<');
      else if (ref == "gt") out->push_back('>');
      else if (ref == "amp") out->push_back('&');
      else if (ref == "quot") out->push_back('"');
      else if (ref == "apos") out->push_back('\'');
      else if (ref.size() > 1 && ref[0] == '#') {
        unsigned long v = 0;
        bool hex = ref[1] == 'x';
        std::string_view digits = ref.substr(hex ? 2 : 1);
        if (digits.empty()) return false;
        auto res = std::from_chars(digits.data(), digits.data() + digits.size(), v, hex ? 16 : 10);
        if (res.ec != std::errc() || res.ptr != digits.data() + digits.size()) return false;
        bool allowed = v == 0x9 || v == 0xA || v == 0xD || (v >= 0x20 && v <= 0xD7FF) ||
                       (v >= 0xE000 && v <= 0xFFFD) || (v >= 0x10000 && v <= 0x10FFFF);
        if (!allowed) return false;
        appendUtf8(out, static_cast<char32_t>(v));
      } else {
        return false;  // entities are not defined here
      }
      from = semi + 1;
    }
    return true;
  }

  void element() {
    // Elements nest by a loop with a stack of names: depth never runs the
    // C++ stack.
    std::vector<std::string_view> open;
    std::string_view tag;
    while (!r_->failed()) {
      if (p_ >= end_)
        return fail("the document ends inside <" + (open.empty() ? std::string() : std::string(open.back())) + ">");
      if (*p_ != '<') {
        const char* lt = static_cast<const char*>(std::memchr(p_, '<', static_cast<size_t>(end_ - p_)));
        if (!lt) lt = end_;
        if (r_->stack.back().kind == Frame::Value) {
          if (!decode(p_, lt, &r_->text)) return fail("text with a bad character or reference");
        } else {
          for (const char* q = p_; q < lt; ++q)
            if (!isBlank(static_cast<unsigned char>(*q))) return fail("text outside a value");
        }
        p_ = lt;
        continue;
      }
      if (startsWith("</")) {
        p_ += 2;
        if (!name(&tag)) return fail("a malformed end tag");
        skipBlanks();
        if (p_ >= end_ || *p_ != '>') return fail("a malformed end tag");
        ++p_;
        if (open.empty() || open.back() != tag)
          return fail("</" + std::string(tag) + "> does not close the open element");
        open.pop_back();
        onEnd(r_);
        if (open.empty()) return;
        continue;
      }
      if (startsWith("<!--")) {
        comment();
        continue;
      }
      if (startsWith("<![CDATA[")) {
        const char* close = find("]]>");
        if (!close) return fail("an unterminated CDATA section");
        const char* body = p_ + 9;
        if (!validXmlText(body, static_cast<size_t>(close - body))) return fail("a CDATA section that is not UTF-8 text");
        onCharacters(r_, body, static_cast<size_t>(close - body));
        p_ = close + 3;
        continue;
      }
      if (startsWith("<?")) {
        instruction();
        continue;
      }
      if (startsWith("<!")) return fail("DTD declarations are not allowed");
      ++p_;
      if (!name(&tag)) return fail("a malformed start tag");
      bool empty = false;
      if (!attributes(&empty)) return fail("a malformed tag <" + std::string(tag) + ">");
      onStart(r_, tag);
      if (empty) {
        onEnd(r_);
        if (open.empty()) return;
      } else {
        open.push_back(tag);
      }
    }
  }

  const char* p_;
  const char* end_;
  Reader* r_;
};

Ref<NSError> readError(const std::string& why) {
  return NSError::errorWithDomain_code_description(
      NSCocoaErrorDomain, NSPropertyListReadCorruptError,
      NSString::fromUTF8("The property list cannot be read: " + why));
}

id readPlist(const char* bytes, size_t length, NSPropertyListReadOptions options,
             Ref<NSError>* error) {
  if (length > kPropertyListMaxBytes) {
    NSSetError(error, readError("larger than the limit of " +
                                std::to_string(kPropertyListMaxBytes) + " bytes"));
    return nullptr;
  }
  if (length >= 6 && std::memcmp(bytes, "bplist", 6) == 0) {
    NSSetError(error, readError("binary property lists are not read"));
    return nullptr;
  }
  // UTF-16 with a byte-order mark is turned into UTF-8 first.
  std::string converted;
  const auto* u = reinterpret_cast<const unsigned char*>(bytes);
  if (length >= 2 && ((u[0] == 0xFF && u[1] == 0xFE) || (u[0] == 0xFE && u[1] == 0xFF))) {
    auto text = NSString::alloc()->initWithBytes_length_encoding(bytes, length, NSUTF16StringEncoding);
    if (!text) {
      NSSetError(error, readError("UTF-16 text that does not decode"));
      return nullptr;
    }
    converted = text->utf8();
    bytes = converted.data();
    length = converted.size();
  }

  Reader reader;
  reader.options = options;
  reader.stack.emplace_back(Frame::Top);
  XmlReader xml(bytes, length, &reader);
  xml.run();
  if (!reader.failed() && (reader.stack.size() != 1 || !reader.stack[0].value))
    reader.fail("no value");
  if (reader.failed()) {
    NSSetError(error, readError(reader.error));
    return nullptr;
  }
  return std::move(reader.stack[0].value);
}

// ------------------------------------------------------------- writing

struct Writer {
  std::string out;
  std::string error;

  void indent(int depth) { out.append(static_cast<size_t>(depth), '\t'); }

  bool text(const Ref<NSString>& s) {
    const auto& u = s->utf16();
    for (size_t i = 0; i < u.size(); ++i) {
      char16_t c = u[i];
      if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF) {
        error = "a string holds a character that XML cannot carry";
        return false;
      }
      if (c >= 0xD800 && c <= 0xDFFF) {  // only whole pairs
        bool pair = c <= 0xDBFF && i + 1 < u.size() && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF;
        if (!pair) {
          error = "a string holds a character that XML cannot carry";
          return false;
        }
        ++i;
      }
    }
    for (char c : ns_text::toUtf8(u)) {
      if (c == '&')
        out += "&amp;";
      else if (c == '<')
        out += "&lt;";
      else if (c == '>')
        out += "&gt;";
      else
        out.push_back(c);
    }
    return true;
  }

  bool value(const id& v, int depth) {
    if (depth > kPropertyListMaxDepth) {
      error = "nesting deeper than the limit (or a value that holds itself)";
      return false;
    }
    indent(depth);
    if (auto s = std::dynamic_pointer_cast<NSString>(v)) {
      out += "<string>";
      if (!text(s)) return false;
      out += "</string>\n";
      return true;
    }
    if (auto n = std::dynamic_pointer_cast<NSNumber>(v)) {
      switch (n->kind()) {
        case NSNumber::Kind::Bool:
          out += n->boolValue() ? "<true/>\n" : "<false/>\n";
          return true;
        case NSNumber::Kind::Real: {
          double d = n->doubleValue();
          out += "<real>";
          if (std::isnan(d))
            out += "nan";
          else if (std::isinf(d))
            out += d < 0 ? "-infinity" : "+infinity";
          else
            out += n->stringValue()->utf8();
          out += "</real>\n";
          return true;
        }
        default:
          out += "<integer>" + n->stringValue()->utf8() + "</integer>\n";
          return true;
      }
    }
    if (auto d = std::dynamic_pointer_cast<NSDate>(v)) {
      std::string text;
      if (!formatDate(d->timeIntervalSince1970(), &text)) {
        error = "a date outside the years 0 to 9999";
        return false;
      }
      out += "<date>" + text + "</date>\n";
      return true;
    }
    if (auto data = std::dynamic_pointer_cast<NSData>(v)) {
      out += "<data>\n";
      std::string b64 = ns_base64::encode(static_cast<const uint8_t*>(data->bytes()), data->length(), 0, "");
      for (size_t i = 0; i < b64.size(); i += 68) {
        indent(depth);
        out.append(b64, i, 68);
        out.push_back('\n');
      }
      indent(depth);
      out += "</data>\n";
      return true;
    }
    if (auto a = std::dynamic_pointer_cast<NSArray>(v)) {
      if (a->count() == 0) {
        out += "<array/>\n";
        return true;
      }
      out += "<array>\n";
      for (const id& item : *a)
        if (!value(item, depth + 1)) return false;
      indent(depth);
      out += "</array>\n";
      return true;
    }
    if (auto dict = std::dynamic_pointer_cast<NSDictionary>(v)) {
      if (dict->count() == 0) {
        out += "<dict/>\n";
        return true;
      }
      std::vector<std::pair<Ref<NSString>, id>> entries;
      for (const auto& [k, val] : *dict) {
        auto ks = std::dynamic_pointer_cast<NSString>(k);
        if (!ks) {
          error = "a dictionary key that is not a string";
          return false;
        }
        entries.emplace_back(ks, val);
      }
      std::sort(entries.begin(), entries.end(),
                [](const auto& a, const auto& b) { return a.first->utf16() < b.first->utf16(); });
      out += "<dict>\n";
      for (const auto& [k, val] : entries) {
        indent(depth + 1);
        out += "<key>";
        if (!text(k)) return false;
        out += "</key>\n";
        if (!value(val, depth + 1)) return false;
      }
      indent(depth);
      out += "</dict>\n";
      return true;
    }
    error = std::string("a ") + (v ? v->objectClass()->name() : "nil") +
            " is not a property-list value";
    return false;
  }
};

}  // namespace

// ------------------------------------------------------------------- API

id NSPropertyListSerialization::propertyListWithData_options_format_error(
    const Ref<NSData>& data, NSPropertyListReadOptions options, NSPropertyListFormat* format,
    Ref<NSError>* error) {
  if (!data) {
    NSSetError(error, readError("no data"));
    return nullptr;
  }
  id v = readPlist(static_cast<const char*>(data->bytes()), data->length(), options, error);
  if (v && format) *format = NSPropertyListXMLFormat_v1_0;
  return v;
}

Ref<NSData> NSPropertyListSerialization::dataWithPropertyList_format_options_error(
    const id& plist, NSPropertyListFormat format, NSUInteger, Ref<NSError>* error) {
  if (format != NSPropertyListXMLFormat_v1_0) {
    NSSetError(error, NSError::errorWithDomain_code_description(
                          NSCocoaErrorDomain, NSPropertyListWriteInvalidError,
                          "only XML property lists are written"_ns));
    return nullptr;
  }
  Writer w;
  w.out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n";
  if (!w.value(plist, 0)) {
    NSSetError(error, NSError::errorWithDomain_code_description(
                          NSCocoaErrorDomain, NSPropertyListWriteInvalidError,
                          NSString::fromUTF8("The property list cannot be written: " + w.error)));
    return nullptr;
  }
  w.out += "</plist>\n";
  return NSData::dataWithBytes_length(w.out.data(), w.out.size());
}

bool NSPropertyListSerialization::propertyList_isValidForFormat(const id& plist,
                                                                NSPropertyListFormat format) {
  return dataWithPropertyList_format_options_error(plist, format, 0, nullptr) != nullptr;
}

id NSPropertyListSerialization::propertyListWithContentsOfFile(const Ref<NSString>& path,
                                                               Ref<NSError>* error,
                                                               NSPropertyListReadOptions options) {
  if (!path) return nullptr;
  std::string bytes;
  int err = 0;
  if (!ns_files::readFile(path->utf8(), &bytes, &err, kPropertyListMaxBytes)) {
    NSSetError(error, err == EFBIG ? readError("larger than the limit") : NSError::posixError(err, path));
    return nullptr;
  }
  return readPlist(bytes.data(), bytes.size(), options, error);
}

bool NSPropertyListSerialization::writePropertyList_toFile(const id& plist,
                                                           const Ref<NSString>& path,
                                                           Ref<NSError>* error) {
  if (!path) return false;
  auto data = dataWithPropertyList_format_options_error(plist, NSPropertyListXMLFormat_v1_0, 0, error);
  if (!data) return false;
  return data->writeToFile_options_error(path, NSDataWritingAtomic, error);
}
