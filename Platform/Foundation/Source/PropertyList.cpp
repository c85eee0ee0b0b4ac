// XML property lists on libxml2's SAX2 parser.
//
// What the reader guarantees: the document is well-formed XML of at most
// kPropertyListMaxBytes bytes, has no DTD declarations and no entity other
// than the five predefined ones and character references, nests at most
// kPropertyListMaxDepth elements, and is exactly one property-list value
// (inside <plist> or bare). Anything else answers nil with an error; no
// partial value is handed out.
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <mutex>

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

std::string formatDate(double since1970) {
  time_t secs = static_cast<time_t>(std::floor(since1970));
  struct tm tm {};
  gmtime_r(&secs, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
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
  enum Kind { Top, Plist, Array, Dict, Value } kind;
  Leaf leaf = Leaf::None;
  std::vector<id> items;                      // Array
  std::vector<std::pair<id, id>> entries;     // Dict
  id key;                                     // Dict: a key waiting for its value
  id value;                                   // Top, Plist: the one value
};

struct Reader {
  xmlParserCtxtPtr ctxt = nullptr;
  NSPropertyListReadOptions options = 0;
  std::vector<Frame> stack;
  std::string text;  // the leaf's characters
  std::string error;
  int depth = 0;

  void fail(const std::string& why) {
    if (error.empty()) error = why;
    if (ctxt) xmlStopParser(ctxt);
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

Leaf leafOf(const char* name) {
  static const std::pair<const char*, Leaf> table[] = {
      {"key", Leaf::Key},   {"string", Leaf::String}, {"integer", Leaf::Integer},
      {"real", Leaf::Real}, {"true", Leaf::True},     {"false", Leaf::False},
      {"date", Leaf::Date}, {"data", Leaf::Data}};
  for (const auto& [n, l] : table)
    if (std::strcmp(n, name) == 0) return l;
  return Leaf::None;
}

void onStart(void* ctx, const xmlChar* localname, const xmlChar*, const xmlChar*, int, const xmlChar**,
             int, int, const xmlChar**) {
  auto* r = static_cast<Reader*>(ctx);
  if (r->failed()) return;
  if (++r->depth > kPropertyListMaxDepth) return r->fail("nesting deeper than the limit");
  const char* name = reinterpret_cast<const char*>(localname);
  Frame& top = r->stack.back();
  if (top.kind == Frame::Value) return r->fail(std::string("<") + name + "> inside a value");
  if (top.kind == Frame::Dict && !top.key && std::strcmp(name, "key") != 0)
    return r->fail(std::string("<") + name + "> where a dictionary key belongs");
  if (top.kind == Frame::Dict && top.key && std::strcmp(name, "key") == 0)
    return r->fail("two keys in a row");
  if (std::strcmp(name, "plist") == 0) {
    if (top.kind != Frame::Top || top.value) return r->fail("<plist> not at the top");
    r->stack.push_back({Frame::Plist});
    return;
  }
  if (std::strcmp(name, "array") == 0) {
    r->stack.push_back({Frame::Array});
    return;
  }
  if (std::strcmp(name, "dict") == 0) {
    r->stack.push_back({Frame::Dict});
    return;
  }
  Leaf leaf = leafOf(name);
  if (leaf == Leaf::None) return r->fail(std::string("unknown element <") + name + ">");
  if (leaf == Leaf::Key && top.kind != Frame::Dict) return r->fail("a key outside a dictionary");
  Frame f{Frame::Value};
  f.leaf = leaf;
  r->stack.push_back(std::move(f));
  r->text.clear();
}

void onEnd(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
  auto* r = static_cast<Reader*>(ctx);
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
      auto s = NSString::fromUTF8(t);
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

void onCharacters(void* ctx, const xmlChar* ch, int len) {
  auto* r = static_cast<Reader*>(ctx);
  if (r->failed()) return;
  const Frame& top = r->stack.back();
  if (top.kind == Frame::Value) {
    r->text.append(reinterpret_cast<const char*>(ch), static_cast<size_t>(len));
    return;
  }
  for (int i = 0; i < len; ++i) {
    if (ch[i] != ' ' && ch[i] != '\t' && ch[i] != '\n' && ch[i] != '\r')
      return r->fail("text outside a value");
  }
}

void onDeclaration(void* ctx) { static_cast<Reader*>(ctx)->fail("DTD declarations are not allowed"); }
void onEntityDecl(void* ctx, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
  onDeclaration(ctx);
}
void onElementDecl(void* ctx, const xmlChar*, int, xmlElementContentPtr) { onDeclaration(ctx); }
void onAttributeDecl(void* ctx, const xmlChar*, const xmlChar*, int, int, const xmlChar*,
                     xmlEnumerationPtr tree) {
  xmlFreeEnumeration(tree);
  onDeclaration(ctx);
}
void onNotationDecl(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) { onDeclaration(ctx); }
void onUnparsedEntityDecl(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*, const xmlChar*) {
  onDeclaration(ctx);
}
void onReference(void* ctx, const xmlChar*) {
  static_cast<Reader*>(ctx)->fail("entity references are not allowed");
}
xmlEntityPtr onGetEntity(void* ctx, const xmlChar* name) {
  xmlEntityPtr e = xmlGetPredefinedEntity(name);
  if (!e) static_cast<Reader*>(ctx)->fail("entity references are not allowed");
  return e;
}
void onError(void* ctx, xmlErrorPtr err) {
  if (!err || err->level < XML_ERR_ERROR) return;
  std::string msg = err->message ? err->message : "XML error";
  while (!msg.empty() && msg.back() == '\n') msg.pop_back();
  static_cast<Reader*>(ctx)->fail("XML: " + msg + " (line " + std::to_string(err->line) + ")");
}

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
  static std::once_flag init;
  std::call_once(init, [] { xmlInitParser(); });

  xmlSAXHandler sax;
  std::memset(&sax, 0, sizeof sax);
  sax.initialized = XML_SAX2_MAGIC;
  sax.startElementNs = onStart;
  sax.endElementNs = onEnd;
  sax.characters = onCharacters;
  sax.cdataBlock = onCharacters;
  sax.entityDecl = onEntityDecl;
  sax.elementDecl = onElementDecl;
  sax.attributeDecl = onAttributeDecl;
  sax.notationDecl = onNotationDecl;
  sax.unparsedEntityDecl = onUnparsedEntityDecl;
  sax.reference = onReference;
  sax.getEntity = onGetEntity;
  sax.serror = onError;

  Reader reader;
  reader.options = options;
  reader.stack.push_back({Frame::Top});
  xmlParserCtxtPtr ctxt = xmlCreateMemoryParserCtxt(bytes, static_cast<int>(length));
  if (!ctxt) {
    NSSetError(error, readError("out of memory"));
    return nullptr;
  }
  std::memcpy(ctxt->sax, &sax, sizeof sax);
  ctxt->userData = &reader;
  // HUGE lifts libxml2's own depth and text limits in favour of ours; no
  // network, no DTD loading, no entity substitution.
  xmlCtxtUseOptions(ctxt, XML_PARSE_NONET | XML_PARSE_HUGE | XML_PARSE_NOWARNING);
  ctxt->replaceEntities = 0;
  ctxt->loadsubset = 0;
  reader.ctxt = ctxt;
  int rc = xmlParseDocument(ctxt);
  bool wellFormed = ctxt->wellFormed;
  // A declaration seen before we stopped may have made a document.
  if (ctxt->myDoc) {
    xmlFreeDoc(ctxt->myDoc);
    ctxt->myDoc = nullptr;
  }
  xmlFreeParserCtxt(ctxt);
  reader.ctxt = nullptr;
  if (!reader.failed() && (rc != 0 || !wellFormed)) reader.fail("not well-formed XML");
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
    for (size_t i = 0; i < u.size();) {
      size_t n;
      char32_t c = ns_text::codePointAt(u, i, &n);
      if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || (c >= 0xD800 && c <= 0xDFFF) ||
          c == 0xFFFE || c == 0xFFFF) {
        error = "a string holds a character that XML cannot carry";
        return false;
      }
      if (c == '&')
        out += "&amp;";
      else if (c == '<')
        out += "&lt;";
      else if (c == '>')
        out += "&gt;";
      else
        out += ns_text::toUtf8(std::u16string_view(u).substr(i, n));
      i += n;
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
      out += "<date>" + formatDate(d->timeIntervalSince1970()) + "</date>\n";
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
