// Sets of Unicode code points (ICU sets), as the string operations take
// them: blanks, digits, letters, URL parts and sets made from strings.
#pragma once

#include <memory>

#include "Platform/Foundation/Header/NSString.h"

// The kit's ICU set behind a character set.
struct NSCharacterSetData;

class NSCharacterSet : public NSObject {
  NS_CLASS(NSCharacterSet, NSObject)
 public:
  // Zs and tab.
  static Ref<NSCharacterSet> whitespaceCharacterSet();
  // Z*, U+000A-U+000D and U+0085.
  static Ref<NSCharacterSet> whitespaceAndNewlineCharacterSet();
  // U+000A-U+000D, U+0085, U+2028, U+2029.
  static Ref<NSCharacterSet> newlineCharacterSet();
  static Ref<NSCharacterSet> decimalDigitCharacterSet();  // Nd
  static Ref<NSCharacterSet> letterCharacterSet();        // L*, M*
  static Ref<NSCharacterSet> lowercaseLetterCharacterSet();
  static Ref<NSCharacterSet> uppercaseLetterCharacterSet();  // Lu, Lt
  static Ref<NSCharacterSet> alphanumericCharacterSet();     // L*, M*, N*
  static Ref<NSCharacterSet> punctuationCharacterSet();      // P*
  static Ref<NSCharacterSet> symbolCharacterSet();           // S*
  static Ref<NSCharacterSet> controlCharacterSet();          // Cc, Cf
  static Ref<NSCharacterSet> nonBaseCharacterSet();          // M*
  static Ref<NSCharacterSet> illegalCharacterSet();          // unassigned
  static Ref<NSCharacterSet> capitalizedLetterCharacterSet();  // Lt
  // What may stand unescaped in each part of a URL.
  static Ref<NSCharacterSet> URLQueryAllowedCharacterSet();
  static Ref<NSCharacterSet> URLPathAllowedCharacterSet();
  static Ref<NSCharacterSet> URLHostAllowedCharacterSet();
  static Ref<NSCharacterSet> URLFragmentAllowedCharacterSet();
  static Ref<NSCharacterSet> URLUserAllowedCharacterSet();
  static Ref<NSCharacterSet> URLPasswordAllowedCharacterSet();
  static Ref<NSCharacterSet> characterSetWithCharactersInString(const Ref<NSString>& s);
  static Ref<NSCharacterSet> characterSetWithRange(NSRange range);
  // An ICU set pattern, such as "[[:Han:][:P:]]"; nil when invalid.
  static Ref<NSCharacterSet> characterSetWithPattern(const Ref<NSString>& pattern);

  bool characterIsMember(unichar c) const;
  bool longCharacterIsMember(char32_t c) const;
  bool isSupersetOfSet(const Ref<NSCharacterSet>& other) const;
  Ref<NSCharacterSet> invertedSet() const;
  id copy() const override;
  id mutableCopy() const override;
  bool isEqual(const id& other) const override;
  NSUInteger hash() const override;
  ~NSCharacterSet() override;

  // Internal to the kit.
  const NSCharacterSetData& data() const { return *data_; }
  void adopt(std::shared_ptr<NSCharacterSetData> data) { data_ = std::move(data); }

 protected:
  std::shared_ptr<NSCharacterSetData> data_;  // shared until a mutable set changes
};

class NSMutableCharacterSet : public NSCharacterSet {
  NS_CLASS(NSMutableCharacterSet, NSCharacterSet)
 public:
  static Ref<NSMutableCharacterSet> characterSet();
  void addCharactersInString(const Ref<NSString>& s);
  void addCharactersInRange(NSRange range);
  void removeCharactersInString(const Ref<NSString>& s);
  void removeCharactersInRange(NSRange range);
  void formUnionWithCharacterSet(const Ref<NSCharacterSet>& other);
  void formIntersectionWithCharacterSet(const Ref<NSCharacterSet>& other);
  void invert();
  id copy() const override;
};
