#include <unicode/regex.h>

#include "Platform/Foundation/Header/NSRegularExpression.h"

struct NSRegularExpressionData {
  std::unique_ptr<icu::RegexPattern> pattern;
};

namespace {
icu::UnicodeString alias(const Ref<NSString>& s) {
  return icu::UnicodeString(false, s->utf16().data(), static_cast<int32_t>(s->utf16().size()));
}
}  // namespace

Ref<NSTextCheckingResult> NSTextCheckingResult::resultWithRanges(std::vector<NSRange> ranges) {
  auto r = alloc();
  r->ranges_ = std::move(ranges);
  return r;
}

NSRange NSTextCheckingResult::rangeAtIndex(NSUInteger index) const {
  if (index >= ranges_.size()) {
    ProgrammingFaults::report("rangeAtIndex", "no such group");
    return {static_cast<NSUInteger>(NSNotFound), 0};
  }
  return ranges_[index];
}

NSRegularExpression::~NSRegularExpression() = default;

Ref<NSRegularExpression> NSRegularExpression::regularExpressionWithPattern_options_error(
    const Ref<NSString>& pattern, NSRegularExpressionOptions options, Ref<NSError>* error) {
  return alloc()->initWithPattern_options_error(pattern, options, error);
}

Ref<NSRegularExpression> NSRegularExpression::initWithPattern_options_error(
    const Ref<NSString>& pattern, NSRegularExpressionOptions options, Ref<NSError>* error) {
  if (!pattern) return nullptr;
  uint32_t flags = 0;
  if (options & NSRegularExpressionCaseInsensitive) flags |= UREGEX_CASE_INSENSITIVE;
  if (options & NSRegularExpressionAllowCommentsAndWhitespace) flags |= UREGEX_COMMENTS;
  if (options & NSRegularExpressionIgnoreMetacharacters) flags |= UREGEX_LITERAL;
  if (options & NSRegularExpressionDotMatchesLineSeparators) flags |= UREGEX_DOTALL;
  if (options & NSRegularExpressionAnchorsMatchLines) flags |= UREGEX_MULTILINE;
  if (options & NSRegularExpressionUseUnixLineSeparators) flags |= UREGEX_UNIX_LINES;
  if (options & NSRegularExpressionUseUnicodeWordBoundaries) flags |= UREGEX_UWORD;
  UErrorCode status = U_ZERO_ERROR;
  UParseError pe;
  icu::UnicodeString p(pattern->utf16().data(), static_cast<int32_t>(pattern->utf16().size()));
  std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(p, flags, pe, status));
  if (U_FAILURE(status)) {
    NSSetError(error, NSError::errorWithDomain_code_description(
                          NSCocoaErrorDomain, 2048,
                          NSString::stringWithFormat("the pattern is invalid at offset %d (%s)",
                                                     pe.offset, u_errorName(status))));
    return nullptr;
  }
  pattern_ = pattern;
  options_ = options;
  data_ = std::make_shared<NSRegularExpressionData>();
  data_->pattern = std::move(compiled);
  return self();
}

Ref<NSString> NSRegularExpression::escapedPatternForString(const Ref<NSString>& s) {
  if (!s) return nullptr;
  std::u16string out;
  for (char16_t c : s->utf16()) {
    if (std::u16string_view(u"\\^$.|?*+()[]{}-/").find(c) != std::u16string_view::npos) out.push_back(u'\\');
    out.push_back(c);
  }
  return NSString::fromUTF16(std::move(out));
}

Ref<NSString> NSRegularExpression::escapedTemplateForString(const Ref<NSString>& s) {
  if (!s) return nullptr;
  std::u16string out;
  for (char16_t c : s->utf16()) {
    if (c == u'\\' || c == u'$') out.push_back(u'\\');
    out.push_back(c);
  }
  return NSString::fromUTF16(std::move(out));
}

NSUInteger NSRegularExpression::numberOfCaptureGroups() const {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> m(data_->pattern->matcher(status));
  return U_FAILURE(status) ? 0 : static_cast<NSUInteger>(m->groupCount());
}

void NSRegularExpression::enumerateMatchesInString_options_range_usingBlock(
    const Ref<NSString>& s, NSMatchingOptions o, NSRange range,
    const std::function<void(const Ref<NSTextCheckingResult>&, NSMatchingOptions, bool*)>& block) const {
  if (!s) return;
  if (range.location > s->length() || range.length > s->length() - range.location) {
    ProgrammingFaults::report("regular expression", "range past the end");
    return;
  }
  icu::UnicodeString text = alias(s);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> m(data_->pattern->matcher(text, status));
  if (U_FAILURE(status)) return;
  m->region(static_cast<int64_t>(range.location), static_cast<int64_t>(NSMaxRange(range)), status);
  m->useTransparentBounds(o & NSMatchingWithTransparentBounds);
  m->useAnchoringBounds(!(o & NSMatchingWithoutAnchoringBounds));
  bool stop = false;
  int64_t anchor = static_cast<int64_t>(range.location);
  while (!stop && m->find(status) && U_SUCCESS(status)) {
    if ((o & NSMatchingAnchored) && m->start(status) != anchor) break;
    std::vector<NSRange> ranges;
    for (int32_t g = 0; g <= m->groupCount(); ++g) {
      int32_t a = m->start(g, status), b = m->end(g, status);
      if (a < 0)
        ranges.push_back({static_cast<NSUInteger>(NSNotFound), 0});
      else
        ranges.push_back(NSMakeRange(static_cast<NSUInteger>(a), static_cast<NSUInteger>(b - a)));
    }
    anchor = m->end(status);
    block(NSTextCheckingResult::resultWithRanges(std::move(ranges)), 0, &stop);
  }
}

Ref<NSArray> NSRegularExpression::matchesInString_options_range(const Ref<NSString>& s,
                                                                NSMatchingOptions o,
                                                                NSRange range) const {
  auto out = NSMutableArray::array();
  enumerateMatchesInString_options_range_usingBlock(
      s, o, range, [&](const Ref<NSTextCheckingResult>& r, NSMatchingOptions, bool*) { out->addObject(r); });
  return out;
}

Ref<NSTextCheckingResult> NSRegularExpression::firstMatchInString_options_range(
    const Ref<NSString>& s, NSMatchingOptions o, NSRange range) const {
  Ref<NSTextCheckingResult> first;
  enumerateMatchesInString_options_range_usingBlock(
      s, o, range, [&](const Ref<NSTextCheckingResult>& r, NSMatchingOptions, bool* stop) {
        first = r;
        *stop = true;
      });
  return first;
}

NSUInteger NSRegularExpression::numberOfMatchesInString_options_range(const Ref<NSString>& s,
                                                                      NSMatchingOptions o,
                                                                      NSRange range) const {
  NSUInteger n = 0;
  enumerateMatchesInString_options_range_usingBlock(
      s, o, range, [&](const Ref<NSTextCheckingResult>&, NSMatchingOptions, bool*) { ++n; });
  return n;
}

NSRange NSRegularExpression::rangeOfFirstMatchInString_options_range(const Ref<NSString>& s,
                                                                     NSMatchingOptions o,
                                                                     NSRange range) const {
  auto r = firstMatchInString_options_range(s, o, range);
  return r ? r->range() : NSRange{static_cast<NSUInteger>(NSNotFound), 0};
}

static std::u16string expandTemplate(const std::u16string& t, const std::u16string& text,
                                     const Ref<NSTextCheckingResult>& r) {
  std::u16string out;
  for (size_t i = 0; i < t.size(); ++i) {
    char16_t c = t[i];
    if (c == u'\\' && i + 1 < t.size()) {
      out.push_back(t[++i]);
      continue;
    }
    if (c == u'$' && i + 1 < t.size() && t[i + 1] >= u'0' && t[i + 1] <= u'9') {
      NSUInteger g = t[++i] - u'0';
      // More digits while they still name a group.
      while (i + 1 < t.size() && t[i + 1] >= u'0' && t[i + 1] <= u'9' &&
             g * 10 + (t[i + 1] - u'0') < r->numberOfRanges())
        g = g * 10 + (t[++i] - u'0');
      if (g < r->numberOfRanges()) {
        NSRange gr = r->rangeAtIndex(g);
        if (gr.location != static_cast<NSUInteger>(NSNotFound)) out.append(text, gr.location, gr.length);
      }
      continue;
    }
    out.push_back(c);
  }
  return out;
}

Ref<NSString> NSRegularExpression::stringByReplacingMatchesInString_options_range_withTemplate(
    const Ref<NSString>& s, NSMatchingOptions o, NSRange range, const Ref<NSString>& tmpl) const {
  if (!s) return nullptr;
  auto m = NSMutableString::stringWithString(s);
  replaceMatchesInString_options_range_withTemplate(m, o, range, tmpl);
  return NSString::fromUTF16(m->utf16());
}

NSUInteger NSRegularExpression::replaceMatchesInString_options_range_withTemplate(
    const Ref<NSMutableString>& s, NSMatchingOptions o, NSRange range, const Ref<NSString>& tmpl) const {
  if (!s || !tmpl) return 0;
  auto snapshot = NSString::fromUTF16(s->utf16());
  auto matches = matchesInString_options_range(snapshot, o, range);
  const std::u16string& text = snapshot->utf16();
  std::u16string out;
  NSUInteger cursor = 0;
  for (const id& m : *matches) {
    auto r = std::static_pointer_cast<NSTextCheckingResult>(m);
    out.append(text, cursor, r->range().location - cursor);
    out += expandTemplate(tmpl->utf16(), text, r);
    cursor = NSMaxRange(r->range());
  }
  out.append(text, cursor, std::u16string::npos);
  if (matches->count()) s->setString(NSString::fromUTF16(std::move(out)));
  return matches->count();
}
