// Paths, percent escapes, text ranges (composed characters, words, lines)
// and file writes of strings.
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/rbbi.h>
#include <unicode/uchar.h>

#include "Platform/Foundation/Header/NSArray.h"
#include "Platform/Foundation/Header/NSCharacterSet.h"
#include "Platform/Foundation/Header/NSData.h"
#include "Platform/Foundation/Header/NSError.h"
#include "Platform/Foundation/Header/SystemProfile.h"
#include "Platform/Foundation/Source/Internal.h"

using namespace ns_text;

// ------------------------------------------------------------------ paths

namespace {

std::vector<std::u16string> splitPath(const std::u16string& s) {
  std::vector<std::u16string> parts;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == u'/') ++i;
    size_t j = i;
    while (j < s.size() && s[j] != u'/') ++j;
    if (j > i) parts.push_back(s.substr(i, j - i));
    i = j;
  }
  return parts;
}

// The path without repeated or trailing slashes ("/" stays).
std::u16string tidy(const std::u16string& s) {
  std::u16string out;
  for (char16_t c : s) {
    if (c == u'/' && !out.empty() && out.back() == u'/') continue;
    out.push_back(c);
  }
  while (out.size() > 1 && out.back() == u'/') out.pop_back();
  return out;
}

// Where the extension's dot is in the last component, or npos.
size_t extensionDot(const std::u16string& path) {
  size_t slash = path.rfind(u'/');
  size_t begin = slash == std::u16string::npos ? 0 : slash + 1;
  size_t dot = path.rfind(u'.');
  if (dot == std::u16string::npos || dot <= begin || dot + 1 == path.size()) return std::u16string::npos;
  return dot;
}

}  // namespace

Ref<NSArray> NSString::pathComponents() const {
  auto out = NSMutableArray::array();
  if (s_.empty()) return out;
  if (s_[0] == u'/') out->addObject("/"_ns);
  for (auto& p : splitPath(s_)) out->addObject(fromUTF16(p));
  if (s_.size() > 1 && s_.back() == u'/') out->addObject("/"_ns);
  return out;
}

Ref<NSString> NSString::pathWithComponents(const Ref<NSArray>& components) {
  std::u16string out;
  if (!components) return string();
  for (const id& c : *components) {
    auto s = std::dynamic_pointer_cast<NSString>(c);
    if (!s) continue;
    if (!out.empty() && out.back() != u'/') out.push_back(u'/');
    out += s->utf16();
  }
  return fromUTF16(tidy(out));
}

Ref<NSString> NSString::lastPathComponent() const {
  std::u16string t = tidy(s_);
  if (t == u"/") return fromUTF16(t);
  size_t slash = t.rfind(u'/');
  return fromUTF16(slash == std::u16string::npos ? t : t.substr(slash + 1));
}

Ref<NSString> NSString::pathExtension() const {
  std::u16string t = tidy(s_);
  size_t dot = extensionDot(t);
  return fromUTF16(dot == std::u16string::npos ? std::u16string() : t.substr(dot + 1));
}

Ref<NSString> NSString::stringByAppendingPathComponent(const Ref<NSString>& component) const {
  if (!component) {
    ProgrammingFaults::report("stringByAppendingPathComponent", "nil component");
    return fromUTF16(s_);
  }
  if (s_.empty()) return fromUTF16(tidy(component->s_));
  if (component->s_.empty()) return fromUTF16(tidy(s_));
  return fromUTF16(tidy(s_ + u"/" + component->s_));
}

Ref<NSString> NSString::stringByAppendingPathExtension(const Ref<NSString>& extension) const {
  if (!extension) return nullptr;
  std::u16string t = tidy(s_);
  if (t.empty() || t == u"/") return nullptr;
  return fromUTF16(t + u"." + extension->s_);
}

Ref<NSString> NSString::stringByDeletingLastPathComponent() const {
  std::u16string t = tidy(s_);
  if (t == u"/") return fromUTF16(t);
  size_t slash = t.rfind(u'/');
  if (slash == std::u16string::npos) return string();
  if (slash == 0) return "/"_ns;
  return fromUTF16(t.substr(0, slash));
}

Ref<NSString> NSString::stringByDeletingPathExtension() const {
  std::u16string t = tidy(s_);
  size_t dot = extensionDot(t);
  return fromUTF16(dot == std::u16string::npos ? t : t.substr(0, dot));
}

bool NSString::isAbsolutePath() const {
  return !s_.empty() && (s_[0] == u'/' || s_[0] == u'~');
}

Ref<NSString> NSString::stringByExpandingTildeInPath() const {
  if (s_.empty() || s_[0] != u'~') return fromUTF16(s_);
  if (s_.size() > 1 && s_[1] != u'/') return fromUTF16(s_);  // another user: left as it is
  auto home = NSString::fromUTF8(ns_env::homeDirectory());
  if (!home) return fromUTF16(s_);
  return fromUTF16(tidy(home->s_ + s_.substr(1)));
}

Ref<NSString> NSString::stringByStandardizingPath() const {
  std::u16string path = stringByExpandingTildeInPath()->s_;
  bool absolute = !path.empty() && path[0] == u'/';
  std::vector<std::u16string> kept;
  for (auto& part : splitPath(path)) {
    if (part == u".") continue;
    if (part == u"..") {
      if (!kept.empty() && kept.back() != u"..")
        kept.pop_back();
      else if (!absolute)
        kept.push_back(part);
      continue;
    }
    kept.push_back(part);
  }
  std::u16string out = absolute ? u"/" : u"";
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i) out.push_back(u'/');
    out += kept[i];
  }
  return fromUTF16(out);
}

// -------------------------------------------------------- percent escapes

namespace {

const char kHex[] = "0123456789ABCDEF";

void appendEscaped(std::u16string* out, const std::string& bytes) {
  for (unsigned char b : bytes) {
    out->push_back(u'%');
    out->push_back(static_cast<char16_t>(kHex[b >> 4]));
    out->push_back(static_cast<char16_t>(kHex[b & 15]));
  }
}

int hexValue(char16_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes the escaped text stands for: escapes decoded, other characters
// in UTF-8. False for a malformed escape.
bool unescape(const std::u16string& s, std::string* bytes) {
  for (size_t i = 0; i < s.size();) {
    if (s[i] == u'%') {
      if (i + 2 >= s.size()) return false;
      int hi = hexValue(s[i + 1]);
      int lo = hexValue(s[i + 2]);
      if (hi < 0 || lo < 0) return false;
      bytes->push_back(static_cast<char>(hi * 16 + lo));
      i += 3;
      continue;
    }
    size_t n;
    char32_t c = codePointAt(s, i, &n);
    std::u16string one;
    appendCodePoint(&one, c);
    bytes->append(toUtf8(one));
    i += n;
  }
  return true;
}

bool legalInUrl(char16_t c) {
  // RFC 2396's unreserved and reserved characters stand as they are.
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '-': case '_': case '.': case '!': case '~': case '*': case '\'': case '(': case ')':
    case ';': case '/': case '?': case ':': case '@': case '&': case '=': case '+': case '$':
    case ',':
      return true;
    default:
      return false;
  }
}

}  // namespace

Ref<NSString> NSString::stringByAddingPercentEncodingWithAllowedCharacters(
    const Ref<NSCharacterSet>& allowed) const {
  std::u16string out;
  for (size_t i = 0; i < s_.size();) {
    size_t n;
    char32_t c = codePointAt(s_, i, &n);
    bool lone = c >= 0xD800 && c <= 0xDFFF;
    if (lone) return nullptr;  // no UTF-8 for a lone surrogate
    if (allowed && allowed->longCharacterIsMember(c)) {
      out.append(s_, i, n);
    } else {
      appendEscaped(&out, toUtf8(std::u16string_view(s_).substr(i, n)));
    }
    i += n;
  }
  return fromUTF16(std::move(out));
}

Ref<NSString> NSString::stringByRemovingPercentEncoding() const {
  std::string bytes;
  if (!unescape(s_, &bytes)) return nullptr;
  return fromUTF8(bytes);
}

Ref<NSString> NSString::stringByAddingPercentEscapesUsingEncoding(NSStringEncoding e) const {
  std::u16string out;
  for (size_t i = 0; i < s_.size();) {
    size_t n;
    codePointAt(s_, i, &n);
    if (n == 1 && legalInUrl(s_[i])) {
      out.push_back(s_[i]);
    } else {
      auto part = fromUTF16(s_.substr(i, n))->dataUsingEncoding(e);
      if (!part) return nullptr;
      appendEscaped(&out, std::string(static_cast<const char*>(part->bytes()), part->length()));
    }
    i += n;
  }
  return fromUTF16(std::move(out));
}

Ref<NSString> NSString::stringByReplacingPercentEscapesUsingEncoding(NSStringEncoding e) const {
  std::string bytes;
  if (!unescape(s_, &bytes)) return nullptr;
  if (e == NSUTF8StringEncoding) return fromUTF8(bytes);
  return alloc()->initWithBytes_length_encoding(bytes.data(), bytes.size(), e);
}

// ---------------------------------------------------------------- ranges

namespace {

bool isLineEnd(char16_t c) {
  return c == u'\n' || c == u'\r' || c == 0x0085 || c == 0x2028 || c == 0x2029;
}
bool isParagraphEnd(char16_t c) { return c == u'\n' || c == u'\r' || c == 0x0085 || c == 0x2029; }

// The span [start, contentsEnd, end) of the line or paragraph holding
// index.
void unitRange(const std::u16string& s, size_t index, bool paragraph, size_t* start,
               size_t* contentsEnd, size_t* end) {
  auto isEnd = paragraph ? isParagraphEnd : isLineEnd;
  if (index > 0 && index < s.size() && s[index] == u'\n' && s[index - 1] == u'\r') --index;
  size_t a = index;
  while (a > 0 && !isEnd(s[a - 1])) --a;
  size_t b = index;
  while (b < s.size() && !isEnd(s[b])) ++b;
  size_t c = b;
  if (c < s.size()) {
    c += (s[c] == u'\r' && c + 1 < s.size() && s[c + 1] == u'\n') ? 2 : 1;
  }
  *start = a;
  *contentsEnd = b;
  *end = c;
}

std::unique_ptr<icu::BreakIterator> breaker(NSStringEnumerationOptions kind) {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale loc(SystemProfile::localeIdentifier().c_str());
  std::unique_ptr<icu::BreakIterator> it;
  switch (kind) {
    case NSStringEnumerationByWords:
      it.reset(icu::BreakIterator::createWordInstance(loc, status));
      break;
    case NSStringEnumerationBySentences:
      it.reset(icu::BreakIterator::createSentenceInstance(loc, status));
      break;
    default:
      it.reset(icu::BreakIterator::createCharacterInstance(loc, status));
  }
  if (U_FAILURE(status)) return nullptr;
  return it;
}

}  // namespace

NSRange NSString::rangeOfComposedCharacterSequenceAtIndex(NSUInteger index) const {
  if (index >= s_.size()) {
    ProgrammingFaults::report("rangeOfComposedCharacterSequenceAtIndex", "index past the end");
    return NSMakeRange(s_.size(), 0);
  }
  auto it = breaker(NSStringEnumerationByComposedCharacterSequences);
  icu::UnicodeString text(false, s_.data(), static_cast<int32_t>(s_.size()));
  it->setText(text);
  int32_t end = it->following(static_cast<int32_t>(index));
  int32_t start = it->previous();
  if (start > static_cast<int32_t>(index)) start = static_cast<int32_t>(index);
  return NSMakeRange(static_cast<NSUInteger>(start), static_cast<NSUInteger>(end - start));
}

NSRange NSString::rangeOfComposedCharacterSequencesForRange(NSRange range) const {
  if (range.location > s_.size() || range.length > s_.size() - range.location) {
    ProgrammingFaults::report("rangeOfComposedCharacterSequencesForRange", "range past the end");
    return NSMakeRange(0, 0);
  }
  if (s_.empty()) return range;
  NSRange first = range.location < s_.size() ? rangeOfComposedCharacterSequenceAtIndex(range.location)
                                             : NSMakeRange(s_.size(), 0);
  if (range.length == 0) return NSMakeRange(first.location, 0);
  NSRange last = rangeOfComposedCharacterSequenceAtIndex(NSMaxRange(range) - 1);
  return NSMakeRange(first.location, NSMaxRange(last) - first.location);
}

NSRange NSString::lineRangeForRange(NSRange range) const {
  if (range.location > s_.size()) return NSMakeRange(s_.size(), 0);
  size_t a, b, c, a2, b2, c2;
  unitRange(s_, range.location, false, &a, &b, &c);
  size_t last = range.length ? std::min<size_t>(NSMaxRange(range) - 1, s_.size()) : range.location;
  unitRange(s_, last, false, &a2, &b2, &c2);
  return NSMakeRange(a, c2 - a);
}

NSRange NSString::paragraphRangeForRange(NSRange range) const {
  if (range.location > s_.size()) return NSMakeRange(s_.size(), 0);
  size_t a, b, c, a2, b2, c2;
  unitRange(s_, range.location, true, &a, &b, &c);
  size_t last = range.length ? std::min<size_t>(NSMaxRange(range) - 1, s_.size()) : range.location;
  unitRange(s_, last, true, &a2, &b2, &c2);
  return NSMakeRange(a, c2 - a);
}

void NSString::enumerateSubstringsInRange_options_usingBlock(
    NSRange range, NSStringEnumerationOptions o,
    const std::function<void(const Ref<NSString>&, NSRange, NSRange, bool*)>& block) const {
  if (range.location > s_.size() || range.length > s_.size() - range.location) {
    ProgrammingFaults::report("enumerateSubstringsInRange", "range past the end");
    return;
  }
  NSStringEnumerationOptions kind = o & 0xFF;
  bool wantText = !(o & NSStringEnumerationSubstringNotRequired);
  struct Piece {
    NSRange range, enclosing;
  };
  std::vector<Piece> pieces;
  size_t lo = range.location, hi = NSMaxRange(range);
  if (kind == NSStringEnumerationByLines || kind == NSStringEnumerationByParagraphs) {
    size_t i = lo;
    while (i < hi) {
      size_t a, b, c;
      unitRange(s_, i, kind == NSStringEnumerationByParagraphs, &a, &b, &c);
      a = std::max(a, lo);
      b = std::min(b, hi);
      c = std::min(c, hi);
      pieces.push_back({NSMakeRange(a, b - a), NSMakeRange(a, c - a)});
      if (c <= i) break;
      i = c;
    }
  } else {
    auto it = breaker(kind);
    if (!it) return;
    icu::UnicodeString text(false, s_.data() + lo, static_cast<int32_t>(hi - lo));
    it->setText(text);
    int32_t start = it->first();
    for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next()) {
      if (kind == NSStringEnumerationByWords && it->getRuleStatus() == UBRK_WORD_NONE) {
        // Blanks and punctuation belong to the word before them.
        if (!pieces.empty()) pieces.back().enclosing.length = lo + end - pieces.back().enclosing.location;
        continue;
      }
      NSRange r = NSMakeRange(lo + start, end - start);
      pieces.push_back({r, r});
    }
  }
  if (o & NSStringEnumerationReverse) std::reverse(pieces.begin(), pieces.end());
  bool stop = false;
  for (const auto& p : pieces) {
    Ref<NSString> sub = wantText ? fromUTF16(s_.substr(p.range.location, p.range.length)) : nullptr;
    block(sub, p.range, p.enclosing, &stop);
    if (stop) break;
  }
}

void NSString::enumerateLinesUsingBlock(
    const std::function<void(const Ref<NSString>&, bool*)>& block) const {
  enumerateSubstringsInRange_options_usingBlock(
      NSMakeRange(0, s_.size()), NSStringEnumerationByLines,
      [&](const Ref<NSString>& line, NSRange, NSRange, bool* stop) { block(line, stop); });
}

// ----------------------------------------------------------------- files

bool NSString::writeToFile_atomically_encoding_error(const Ref<NSString>& path, bool,
                                                     NSStringEncoding e,
                                                     Ref<NSError>* error) const {
  if (!path) return false;
  auto data = dataUsingEncoding(e);
  if (!data) {
    NSSetError(error, NSError::errorWithDomain_code_description(
                          NSCocoaErrorDomain, NSFileWriteUnknownError,
                          "the text cannot be written in that encoding"_ns));
    return false;
  }
  int err = 0;
  if (!ns_files::writeAtomically(path->utf8(), data->bytes(), data->length(), &err)) {
    NSSetError(error, NSError::posixError(err, path));
    return false;
  }
  return true;
}
