// Regular expressions in ICU's syntax (the phone's), with matches as
// text-checking results whose ranges count UTF-16 units.
#pragma once

#include "Platform/Foundation/Header/NSArray.h"
#include "Platform/Foundation/Header/NSError.h"

using NSRegularExpressionOptions = NSUInteger;
constexpr NSRegularExpressionOptions NSRegularExpressionCaseInsensitive = 1 << 0;
constexpr NSRegularExpressionOptions NSRegularExpressionAllowCommentsAndWhitespace = 1 << 1;
constexpr NSRegularExpressionOptions NSRegularExpressionIgnoreMetacharacters = 1 << 2;
constexpr NSRegularExpressionOptions NSRegularExpressionDotMatchesLineSeparators = 1 << 3;
constexpr NSRegularExpressionOptions NSRegularExpressionAnchorsMatchLines = 1 << 4;
constexpr NSRegularExpressionOptions NSRegularExpressionUseUnixLineSeparators = 1 << 5;
constexpr NSRegularExpressionOptions NSRegularExpressionUseUnicodeWordBoundaries = 1 << 6;
using NSMatchingOptions = NSUInteger;
constexpr NSMatchingOptions NSMatchingAnchored = 1 << 2;
constexpr NSMatchingOptions NSMatchingWithTransparentBounds = 1 << 3;
constexpr NSMatchingOptions NSMatchingWithoutAnchoringBounds = 1 << 4;

class NSTextCheckingResult : public NSObject {
  NS_CLASS(NSTextCheckingResult, NSObject)
 public:
  static Ref<NSTextCheckingResult> resultWithRanges(std::vector<NSRange> ranges);
  NSRange range() const { return ranges_.empty() ? NSRange{} : ranges_[0]; }
  NSUInteger numberOfRanges() const { return ranges_.size(); }
  // {NSNotFound, 0} for a group that took no part in the match.
  NSRange rangeAtIndex(NSUInteger index) const;

 private:
  std::vector<NSRange> ranges_;
};

struct NSRegularExpressionData;

class NSRegularExpression : public NSObject {
  NS_CLASS(NSRegularExpression, NSObject)
 public:
  // nil and an error for a pattern ICU rejects.
  static Ref<NSRegularExpression> regularExpressionWithPattern_options_error(
      const Ref<NSString>& pattern, NSRegularExpressionOptions options, Ref<NSError>* error);
  Ref<NSRegularExpression> initWithPattern_options_error(const Ref<NSString>& pattern,
                                                         NSRegularExpressionOptions options,
                                                         Ref<NSError>* error);
  static Ref<NSString> escapedPatternForString(const Ref<NSString>& s);
  static Ref<NSString> escapedTemplateForString(const Ref<NSString>& s);

  Ref<NSString> pattern() const { return pattern_; }
  NSRegularExpressionOptions options() const { return options_; }
  NSUInteger numberOfCaptureGroups() const;

  Ref<NSArray> matchesInString_options_range(const Ref<NSString>& s, NSMatchingOptions o,
                                             NSRange range) const;
  Ref<NSTextCheckingResult> firstMatchInString_options_range(const Ref<NSString>& s,
                                                             NSMatchingOptions o,
                                                             NSRange range) const;
  NSUInteger numberOfMatchesInString_options_range(const Ref<NSString>& s, NSMatchingOptions o,
                                                   NSRange range) const;
  NSRange rangeOfFirstMatchInString_options_range(const Ref<NSString>& s, NSMatchingOptions o,
                                                  NSRange range) const;
  void enumerateMatchesInString_options_range_usingBlock(
      const Ref<NSString>& s, NSMatchingOptions o, NSRange range,
      const std::function<void(const Ref<NSTextCheckingResult>& result, NSMatchingOptions flags,
                               bool* stop)>& block) const;
  // Templates use $0-$9 and \ to escape.
  Ref<NSString> stringByReplacingMatchesInString_options_range_withTemplate(
      const Ref<NSString>& s, NSMatchingOptions o, NSRange range, const Ref<NSString>& tmpl) const;
  NSUInteger replaceMatchesInString_options_range_withTemplate(const Ref<NSMutableString>& s,
                                                               NSMatchingOptions o, NSRange range,
                                                               const Ref<NSString>& tmpl) const;
  ~NSRegularExpression() override;

 private:
  Ref<NSString> pattern_;
  NSRegularExpressionOptions options_ = 0;
  std::shared_ptr<NSRegularExpressionData> data_;
};
