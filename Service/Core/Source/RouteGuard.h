// What every route of the service shares around its handler
// (ServiceCore::route wraps each one): the refusal of cookie-carrying POSTs
// from another origin, JSON answers written safe for a page, and a range
// past a file's end answered 416; and the small readers and writers the
// routes share (the JSON writer and string quoting, HTML escaping, whole
// numbers, plain fields and file names, hex, a row's text, a stored file's
// answer). One place, so no route has its own copy.
#pragma once

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Data/Header/SQLiteDatabase.h"
#include "Platform/Net/Header/LocalHTTPServer.h"

namespace route_guard {

// A JSON text of the object, its keys sorted (the same bytes for the same
// answer). One that cannot be written is {"result": 1}, a failure, never
// an empty object a client could take for success.
inline std::string JsonText(const id& object) {
  auto data = NSJSONSerialization::dataWithJSONObject_options_error(object, NSJSONWritingSortedKeys,
                                                                    nullptr);
  return data ? std::string(static_cast<const char*>(data->bytes()), data->length())
              : "{\"result\":1}";
}

inline void Json(LocalHTTPResponse& out, const id& object, int status = 200) {
  out.status = status;
  out.contentType = "application/json; charset=utf-8";
  out.body = JsonText(object);
}

// Text for an HTML page, in its markup or in a quoted attribute of either
// kind: & < > " and ' written as references.
inline std::string HtmlEscaped(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Plain decimal digits, at most 18 of them: never overflows, and leaves
// room to add or multiply two of them. Anything else (a sign, a space, a
// longer number) is refused.
inline bool WholeNumber(const std::string& s, long long* out) {
  if (s.empty() || s.size() > 18) return false;
  long long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *out = v;
  return true;
}

// A field from the outside that names or titles something: UTF-8, no
// control characters, at most cap bytes, and not empty unless allowed.
inline bool Plain(const std::string& s, size_t cap, bool allowEmpty = false) {
  if ((s.empty() && !allowEmpty) || s.size() > cap) return false;
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f) return false;
  return s.empty() || NSString::fromUTF8(s) != nullptr;
}

// The text as a quoted JSON string: quotes, backslashes and control
// characters escaped.
inline std::string JsonString(const std::string& s) {
  static const char* digits = "0123456789abcdef";
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      out += "\\u00";
      out += digits[c >> 4];
      out += digits[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// A text column of a row, "" when it is NULL.
inline std::string ColumnText(const Ref<SQLiteResultSet>& rs, int column) {
  auto t = rs->stringForColumnIndex(column);
  return t ? t->utf8() : std::string();
}

// A stored file's name as a path gives it: letters, digits, "-", "_" and
// ".", at most 128 bytes, and no leading "." (no way out of its folder).
inline bool PlainFileName(const std::string& name) {
  if (name.empty() || name.size() > 128 || name[0] == '.') return false;
  for (char c : name)
    if (!(isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.')) return false;
  return true;
}

// The stored bytes the query (one "?" for the key) finds, as the answer's
// body with the content type; else 404 with the text of what is missing.
inline void StoredBytesAnswer(const Ref<SQLiteDatabaseQueue>& store, const Ref<NSString>& query,
                              const std::string& key, const std::string& contentType,
                              const std::string& missing, LocalHTTPResponse& out) {
  bool found = false;
  if (PlainFileName(key))
    store->inDatabase([&](const Ref<SQLiteDatabase>& db) {
      auto rs = db->executeQuery(query, NSString::fromUTF8(key));
      if (rs && rs->next())
        if (auto d = rs->dataForColumnIndex(0)) {
          out.body.assign(static_cast<const char*>(d->bytes()), d->length());
          found = true;
        }
    });
  if (!found) {
    out.status = 404;
    out.body = missing;
    return;
  }
  out.contentType = contentType;
}

// Bytes as lower-case hex.
inline std::string Hex(const unsigned char* d, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(2 * n);
  for (size_t i = 0; i < n; ++i) {
    out += digits[d[i] >> 4];
    out += digits[d[i] & 15];
  }
  return out;
}

// The service's refusal: {"msg": TEXT, "result": CODE} with the status.
inline void Refuse(LocalHTTPResponse& out, int status, int code, const std::string& message) {
  auto object =
      NSDictionary::of({{"result"_ns, box(code)}, {"msg"_ns, NSString::fromUTF8(message)}});
  auto data = NSJSONSerialization::dataWithJSONObject_options_error(object, NSJSONWritingSortedKeys,
                                                                    nullptr);
  out.status = status;
  out.contentType = "application/json; charset=utf-8";
  out.filePath.clear();
  out.body = data ? std::string(static_cast<const char*>(data->bytes()), data->length())
                  : "{\"result\":1}";
}

// A JSON text with "<", ">" and "&" inside its strings written as \u003c,
// \u003e and \u0026: the same value to a JSON reader, but nothing a page
// that takes it into a script or its markup can read as a tag. Bytes
// outside strings stay (a body that is no JSON stays what it was).
// With quotes too, "'" is written \u0027 (for data a page's script holds).
inline std::string EscapedJSON(std::string_view json, bool quotes = false) {
  std::string out;
  out.reserve(json.size());
  bool inString = false, escaped = false;
  for (char c : json) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      } else if (c == '<') {
        out += "\\u003c";
        continue;
      } else if (c == '>') {
        out += "\\u003e";
        continue;
      } else if (c == '&') {
        out += "\\u0026";
        continue;
      } else if (c == '\'' && quotes) {
        out += "\\u0027";
        continue;
      }
    } else if (c == '"') {
      inString = true;
    }
    out += c;
  }
  return out;
}

inline bool IsJSONAnswer(const LocalHTTPResponse& out) {
  return out.filePath.empty() && out.contentType.rfind("application/json", 0) == 0;
}

// "scheme://host[:port]" of an absolute URL, lower case; "" for none.
inline std::string OriginOf(const std::string& url) {
  const auto colon = url.find("://");
  if (colon == std::string::npos || colon == 0) return {};
  auto end = url.find_first_of("/?#", colon + 3);
  std::string origin = url.substr(0, end);
  for (auto& c : origin) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return origin;
}

// True when the request's Origin, or else its Referer, names an origin not
// among own ("null", a sandboxed or local page, is another origin). A
// request that sends neither (the app's own) is not foreign.
inline bool ForeignOrigin(const LocalHTTPRequest& r, const std::vector<std::string>& own) {
  auto known = [&](const std::string& origin) {
    for (const auto& o : own)
      if (origin == o) return true;
    return false;
  };
  const auto origin = r.headers.find("origin");
  if (origin != r.headers.end()) return !known(OriginOf(origin->second));
  const auto referer = r.headers.find("referer");
  if (referer != r.headers.end()) return !known(OriginOf(referer->second));
  return false;
}

inline bool ChangesState(const std::string& method) {
  return method != "GET" && method != "HEAD" && method != "OPTIONS";
}

// A "bytes=FIRST-[LAST]" range (each of a list) whose first byte lies at
// or past the end of size bytes: nothing of it can be served.
inline bool RangePastEnd(const std::string& range, uint64_t size) {
  if (range.rfind("bytes=", 0) != 0) return false;
  std::string_view rest(range);
  rest.remove_prefix(6);
  bool any = false;
  while (!rest.empty()) {
    auto comma = rest.find(',');
    std::string_view one = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    while (!one.empty() && one.front() == ' ') one.remove_prefix(1);
    const auto dash = one.find('-');
    if (dash == std::string_view::npos || dash == 0) return false;  // a suffix, or no range
    uint64_t first = 0;
    for (char c : one.substr(0, dash)) {
      if (c < '0' || c > '9' || first > (UINT64_MAX - 9) / 10) return false;
      first = first * 10 + static_cast<uint64_t>(c - '0');
    }
    if (first < size) return false;
    any = true;
  }
  return any;
}

// After the handler: an unsatisfiable range of a GET's whole answer gets
// 416 with the size, and a JSON answer's strings are made safe.
inline void FinishAnswer(const LocalHTTPRequest& r, LocalHTTPResponse& out) {
  if (r.method == "GET" && out.status == 200 && out.allowRanges) {
    const std::string range = r.header("range");
    if (!range.empty()) {
      std::error_code ec;
      const uint64_t size =
          out.filePath.empty() ? out.body.size() : std::filesystem::file_size(out.filePath, ec);
      if (!ec && RangePastEnd(range, size)) {
        out.status = 416;
        out.filePath.clear();
        out.body.clear();
        out.setHeader("Content-Range", "bytes */" + std::to_string(size));
        return;
      }
    }
  }
  if (IsJSONAnswer(out)) out.body = EscapedJSON(out.body);
}

}  // namespace route_guard
