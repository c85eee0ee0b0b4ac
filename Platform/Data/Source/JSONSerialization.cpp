#include "Platform/Data/Header/NSJSONSerialization.h"

#include <simdjson.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

namespace dom = simdjson::dom;

Ref<NSError> jsonError(const std::string& why) {
  return NSError::errorWithDomain_code_description(NSCocoaErrorDomain,
                                                   NSPropertyListReadCorruptError,
                                                   NSString::fromUTF8(why));
}

// ------------------------------------------------------------------ reading

// A short text as whole words and its length, read with overlapping loads
// that cover every byte: equal texts give equal words, so a lookup compares
// a few words held in the table rather than bytes elsewhere in memory.
template <size_t W>
struct ShortText {
  static constexpr size_t kMax = 8 * W;
  uint64_t words[W] = {};
  uint64_t size = 0;

  static ShortText of(std::string_view t) {  // t.size() <= kMax
    ShortText k;
    const char* p = t.data();
    size_t n = t.size();
    k.size = n;
    if (n > 16) {
      if constexpr (W >= 4) {
        k.words[0] = load<uint64_t>(p);
        k.words[1] = load<uint64_t>(p + 8);
        k.words[2] = load<uint64_t>(p + n - 16);
        k.words[3] = load<uint64_t>(p + n - 8);
      }
    } else if (n >= 8) {
      k.words[0] = load<uint64_t>(p);
      k.words[1] = load<uint64_t>(p + n - 8);
    } else if (n >= 4) {
      k.words[0] = load<uint32_t>(p);
      k.words[1] = load<uint32_t>(p + n - 4);
    } else if (n > 0) {
      k.words[0] = uint64_t{static_cast<unsigned char>(p[0])} |
                   uint64_t{static_cast<unsigned char>(p[n / 2])} << 8 |
                   uint64_t{static_cast<unsigned char>(p[n - 1])} << 16;
    }
    return k;
  }
  size_t hash() const {
    uint64_t h = size * 0x9E3779B97F4A7C15ull;
    for (uint64_t w : words) {
      h = (h ^ w) * 0xFF51AFD7ED558CCDull;
      h ^= h >> 32;
    }
    return static_cast<size_t>(h);
  }
  bool operator==(const ShortText&) const = default;

 private:
  template <class T>
  static T load(const char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
};

// Strings met again are shared rather than decoded again (they are
// immutable): a direct-mapped table of the last text per slot, so nothing
// grows. Keys are kept at once; a value only once it came a second time, so
// a run of unique values (ids, titles) costs neither a string held nor one
// let go per value.
template <size_t W, bool kKeepAtOnce>
class StringShare {
 public:
  using Text = ShortText<W>;
  // slots: a power of two.
  explicit StringShare(size_t slots) : slots_(new Slot[slots]), mask_(slots - 1) {}
  Ref<NSString> get(const Text& key, std::string_view utf8) {
    auto& slot = slots_[key.hash() & mask_];
    if (slot.text == key && slot.string) return slot.string;
    auto s = NSString::fromUTF8(utf8);
    if (kKeepAtOnce || slot.text == key)
      slot.string = s;
    else
      slot.string.reset();
    slot.text = key;
    return s;
  }

 private:
  struct Slot {
    Text text;
    Ref<NSString> string;
  };
  std::unique_ptr<Slot[]> slots_;
  size_t mask_;
};

// Tables sized to the text, so a small answer does not pay to set up and
// clear room for a large one.
size_t shareSlots(size_t textBytes, size_t bytesPerSlot, size_t most) {
  return std::clamp<size_t>(std::bit_ceil(textBytes / bytesPerSlot + 1), 16, most);
}

struct Builder {
  Builder(NSJSONReadingOptions o, size_t textBytes)
      : options(o), keys(shareSlots(textBytes, 16, 4096)), values(shareSlots(textBytes, 64, 1024)) {}
  NSJSONReadingOptions options;
  std::string problem;
  using Keys = StringShare<4, true>;
  using Values = StringShare<2, false>;
  Keys keys;
  Values values;
  // The objects of a list mostly repeat their keys in the same order: the
  // key last met at each place is tried first.
  static constexpr size_t kPlaces = 32;
  std::pair<Keys::Text, Ref<NSString>> lastAt[kPlaces];

  Ref<NSString> key(std::string_view utf8, size_t place) {
    if (utf8.size() > Keys::Text::kMax) return NSString::fromUTF8(utf8);
    auto k = Keys::Text::of(utf8);
    if (place < kPlaces && lastAt[place].second && lastAt[place].first == k)
      return lastAt[place].second;
    auto s = keys.get(k, utf8);
    if (place < kPlaces && s) lastAt[place] = {k, s};
    return s;
  }

  Ref<NSString> text(std::string_view utf8) {
    // The parser checked the UTF-8; this still refuses what NSString cannot
    // hold rather than trusting it.
    if (options & NSJSONReadingMutableLeaves) {
      auto s = NSString::fromUTF8(utf8);
      if (!s) problem = "a string is not valid UTF-8";
      return s ? NSMutableString::stringWithString(s) : nullptr;
    }
    auto s = utf8.size() <= Values::Text::kMax ? values.get(Values::Text::of(utf8), utf8)
                                               : NSString::fromUTF8(utf8);
    if (!s) problem = "a string is not valid UTF-8";
    return s;
  }

  id convert(dom::element v) {
    switch (v.type()) {
      case dom::element_type::NULL_VALUE: return NSNull::null();
      case dom::element_type::BOOL: return box(v.get_bool().value_unsafe());
      case dom::element_type::INT64:
        return box(static_cast<long long>(v.get_int64().value_unsafe()));
      case dom::element_type::UINT64:
        return box(static_cast<unsigned long long>(v.get_uint64().value_unsafe()));
      case dom::element_type::DOUBLE: return box(v.get_double().value_unsafe());
      case dom::element_type::STRING: return text(v.get_string().value_unsafe());
      case dom::element_type::ARRAY: {
        dom::array a = v.get_array().value_unsafe();
        std::vector<id> items;
        items.reserve(a.size());
        for (dom::element item : a) {
          id o = convert(item);
          if (!o) return nullptr;
          items.push_back(std::move(o));
        }
        if (options & NSJSONReadingMutableContainers)
          return NSMutableArray::arrayWithVector(std::move(items));
        return NSArray::arrayWithVector(std::move(items));
      }
      case dom::element_type::OBJECT: {
        dom::object obj = v.get_object().value_unsafe();
        std::vector<NSDictionary::Entry> entries;
        entries.reserve(obj.size());
        size_t place = 0;
        for (dom::key_value_pair field : obj) {
          auto name = key(field.key, place++);
          if (!name) {
            problem = "a key is not valid UTF-8";
            return nullptr;
          }
          id o = convert(field.value);
          if (!o) return nullptr;
          entries.push_back({std::move(name), std::move(o)});  // a repeated key: the last wins
        }
        return NSDictionary::dictionaryWithEntries(std::move(entries),
                                                   options & NSJSONReadingMutableContainers);
      }
    }
    return nullptr;
  }
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whether the digits of an integer token (sign apart) pass 64 bits: past
// UINT64_MAX for a positive one, past -INT64_MIN for a negative one.
bool overflows(std::string_view digits, bool negative) {
  std::string_view limit = negative ? "9223372036854775808" : "18446744073709551615";
  if (digits.size() != limit.size()) return digits.size() > limit.size();
  return digits > limit;
}

// simdjson refuses integers past 64 bits; JSON allows them, and they are
// read as doubles. Copies text with ".0" after each such integer (outside
// strings), or answers false when there is none.
bool widenLargeIntegers(std::string_view text, std::string* out) {
  bool changed = false;
  out->clear();
  out->reserve(text.size() + 64);
  size_t i = 0, n = text.size();
  while (i < n) {
    char c = text[i];
    if (c == '"') {
      size_t j = i + 1;
      while (j < n && text[j] != '"') j += text[j] == '\\' ? 2 : 1;
      j = std::min(j + 1, n);
      out->append(text.substr(i, j - i));
      i = j;
      continue;
    }
    if (c == '-' || isDigit(c)) {
      size_t j = i + (c == '-' ? 1 : 0);
      size_t d = j;
      while (j < n && isDigit(text[j])) ++j;
      std::string_view digits = text.substr(d, j - d);
      bool integer = j >= n || (text[j] != '.' && text[j] != 'e' && text[j] != 'E');
      out->append(text.substr(i, j - i));
      if (integer && !digits.empty() && digits[0] != '0' && overflows(digits, c == '-')) {
        out->append(".0");
        changed = true;
      }
      // The rest of a number (fraction, exponent) is copied as it is.
      i = j;
      continue;
    }
    out->push_back(c);
    ++i;
  }
  return changed;
}

// Parsers keep their buffers between texts: fresh ones cost more in page
// faults than the parse itself. Each thread keeps one for small texts; large
// ones share a parser that is let go once no large text came for a while,
// so one big answer does not hold its memory for good.
constexpr size_t kSmallText = size_t{1} << 20;
constexpr double kLargeParserKeepSeconds = 2;

std::unique_ptr<dom::parser> makeParser(size_t capacity) {
  auto p = std::make_unique<dom::parser>(kJSONMaxBytes + 64);
  if (p->allocate(std::max<size_t>(capacity, 4096), kJSONMaxDepth) != simdjson::SUCCESS)
    return nullptr;
  return p;
}

struct LargeParser {
  std::mutex mutex;
  std::unique_ptr<dom::parser> parser;
  double lastUse = 0;  // on the main loop's clock
  bool releaseScheduled = false;
};

LargeParser& largeParser() {
  static auto* shared = new LargeParser;  // lives to the end: the release may still be queued
  return *shared;
}

void scheduleLargeRelease(double at) {
  RunLoop::main().scheduleAt(at, [] {
    LargeParser& l = largeParser();
    std::unique_lock<std::mutex> lock(l.mutex, std::try_to_lock);
    double now = RunLoop::main().now();
    if (!lock.owns_lock()) {  // in use now
      scheduleLargeRelease(now + kLargeParserKeepSeconds);
      return;
    }
    if (now - l.lastUse < kLargeParserKeepSeconds) {
      scheduleLargeRelease(l.lastUse + kLargeParserKeepSeconds);
      return;
    }
    l.parser.reset();
    l.releaseScheduled = false;
  });
}

// --------------------------------------------------------------- writing

void writeString(std::string& out, std::string_view s) {
  static const char kHex[] = "0123456789abcdef";
  out.push_back('"');
  size_t run = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
    }
  }
  out.append(s.data() + run, s.size() - run);
  out.push_back('"');
}

void writeDouble(std::string& out, double d) {
  char buf[40];
  int len = std::snprintf(buf, sizeof buf, "%.17g", d);
  std::string_view t(buf, len > 0 ? static_cast<size_t>(len) : 0);
  out.append(t);
  // A double stays a double when read back.
  if (t.find_first_of(".e") == std::string_view::npos) out += ".0";
}

struct Writer {
  bool pretty = false;
  std::string out;
  std::string why;

  void newline(int depth) {
    if (!pretty) return;
    out.push_back('\n');
    out.append(static_cast<size_t>(depth) * 2, ' ');
  }

  bool write(const id& o, int depth) {
    if (depth > kJSONMaxDepth) {
      why = "nested too deep";
      return false;
    }
    if (!o || isKind<NSNull>(o)) {
      out += "null";
    } else if (auto n = as<NSNumber>(o)) {
      if (n->isBool()) {
        out += n->boolValue() ? "true" : "false";
      } else if (n->isReal()) {
        double d = n->doubleValue();
        if (!std::isfinite(d)) {
          why = "a number is not finite";
          return false;
        }
        writeDouble(out, d);
      } else if (n->kind() == NSNumber::Kind::Unsigned) {
        out += std::to_string(n->unsignedLongLongValue());
      } else {
        out += std::to_string(n->longLongValue());
      }
    } else if (auto s = as<NSString>(o)) {
      writeString(out, s->utf8());
    } else if (auto a = as<NSArray>(o)) {
      if (a->count() == 0) {
        out += "[]";
        return true;
      }
      out.push_back('[');
      bool first = true;
      for (const auto& item : *a) {
        if (!first) out.push_back(',');
        first = false;
        newline(depth);
        if (!write(item, depth + 1)) return false;
      }
      newline(depth - 1);
      out.push_back(']');
    } else if (auto d = as<NSDictionary>(o)) {
      // Keys are always written sorted (by their UTF-8 bytes), so the same
      // object always gives the same text; SortedKeys asks no more.
      std::vector<std::pair<std::string, id>> fields;
      fields.reserve(d->count());
      bool ok = true;
      d->enumerateKeysAndObjectsUsingBlock([&](const id& k, const id& v, bool* stop) {
        auto key = as<NSString>(k);
        if (!key) {
          why = "a key is not a string";
          ok = false;
          *stop = true;
          return;
        }
        fields.emplace_back(key->utf8(), v);
      });
      if (!ok) return false;
      if (fields.empty()) {
        out += "{}";
        return true;
      }
      std::sort(fields.begin(), fields.end(),
                [](const auto& x, const auto& y) { return x.first < y.first; });
      out.push_back('{');
      bool first = true;
      for (const auto& [k, v] : fields) {
        if (!first) out.push_back(',');
        first = false;
        newline(depth);
        writeString(out, k);
        out += pretty ? " : " : ":";
        if (!write(v, depth + 1)) return false;
      }
      newline(depth - 1);
      out.push_back('}');
    } else {
      why = std::string("a ") + o->className()->utf8() + " has no JSON form";
      return false;
    }
    return true;
  }
};

}  // namespace

id NSJSONSerialization::JSONObjectWithData_options_error(const Ref<NSData>& data,
                                                        NSJSONReadingOptions options,
                                                        Ref<NSError>* error) {
  if (!data) {
    NSSetError(error, jsonError("no data"));
    return nullptr;
  }
  if (data->length() > kJSONMaxBytes) {
    NSSetError(error, jsonError("the JSON text is larger than the cap"));
    return nullptr;
  }
  std::string_view text(static_cast<const char*>(data->bytes()), data->length());
  if (!text.data()) text = {};
  if (text.substr(0, 3) == "\xef\xbb\xbf") text.remove_prefix(3);  // a byte-order mark
  if (text.empty()) {
    NSSetError(error, jsonError("the data is not JSON: no value"));
    return nullptr;
  }

  thread_local std::unique_ptr<dom::parser> small;
  std::unique_ptr<dom::parser> own;
  std::unique_lock<std::mutex> largeLock;
  dom::parser* parser = nullptr;
  if (text.size() <= kSmallText) {
    if (!small) small = makeParser(text.size());
    parser = small.get();
  } else {
    LargeParser& l = largeParser();
    largeLock = std::unique_lock<std::mutex>(l.mutex, std::try_to_lock);
    if (largeLock.owns_lock()) {
      if (!l.parser) l.parser = makeParser(text.size());
      parser = l.parser.get();
      l.lastUse = RunLoop::main().now();
      if (parser && !l.releaseScheduled) {
        l.releaseScheduled = true;
        scheduleLargeRelease(l.lastUse + kLargeParserKeepSeconds);
      }
    } else {  // another thread reads a large text: this one gets its own
      own = makeParser(text.size());
      parser = own.get();
    }
  }
  if (!parser) {
    NSSetError(error, jsonError("no memory for the JSON parser"));
    return nullptr;
  }
  dom::element root;
  // The parser copies the text into its own padded buffer.
  auto rc = parser->parse(text.data(), text.size(), true).get(root);
  std::string widened;
  if (rc == simdjson::NUMBER_ERROR &&
      widenLargeIntegers(text, &widened))
    rc = parser->parse(widened.data(), widened.size(), true).get(root);
  if (rc != simdjson::SUCCESS) {
    NSSetError(error, jsonError(std::string("the data is not JSON: ") + simdjson::error_message(rc)));
    return nullptr;
  }
  if (!(options & NSJSONReadingAllowFragments) && !root.is_object() && !root.is_array()) {
    NSSetError(error, jsonError("the top-level value is not an object or an array"));
    return nullptr;
  }
  Builder b(options, text.size());
  id out = b.convert(root);
  if (!out) NSSetError(error, jsonError(b.problem.empty() ? "unreadable value" : b.problem));
  return out;
}

Ref<NSData> NSJSONSerialization::dataWithJSONObject_options_error(const id& object,
                                                                 NSJSONWritingOptions options,
                                                                 Ref<NSError>* error) {
  if (!(options & NSJSONWritingFragmentsAllowed) && !isKind<NSArray>(object) &&
      !isKind<NSDictionary>(object)) {
    NSSetError(error, jsonError("the top-level object is not an array or a dictionary"));
    return nullptr;
  }
  Writer w;
  w.pretty = options & NSJSONWritingPrettyPrinted;
  if (!w.write(object, 1)) {
    NSSetError(error, jsonError("invalid JSON object: " + w.why));
    return nullptr;
  }
  return NSData::dataWithBytes_length(w.out.data(), w.out.size());
}

bool NSJSONSerialization::isValidJSONObject(const id& object) {
  if (!isKind<NSArray>(object) && !isKind<NSDictionary>(object)) return false;
  Writer w;
  return w.write(object, 1);
}
