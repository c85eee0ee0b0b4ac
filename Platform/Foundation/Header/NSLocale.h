// Locales, time zones, calendars and date formatting, on ICU. The current
// locale, zone and languages come from the device profile (SystemProfile).
#pragma once

#include "Platform/Foundation/Header/NSDate.h"
#include "Platform/Foundation/Header/NSDictionary.h"

inline constexpr NSConstantString NSLocaleIdentifier{"locale:id"};
inline constexpr NSConstantString NSLocaleLanguageCode{"kCFLocaleLanguageCodeKey"};
inline constexpr NSConstantString NSLocaleCountryCode{"kCFLocaleCountryCodeKey"};
inline constexpr NSConstantString NSLocaleScriptCode{"kCFLocaleScriptCodeKey"};
inline constexpr NSConstantString NSLocaleDecimalSeparator{"kCFLocaleDecimalSeparatorKey"};
inline constexpr NSConstantString NSLocaleCurrencyCode{"kCFLocaleCurrencyCodeKey"};

class NSLocale : public NSObject {
  NS_CLASS(NSLocale, NSObject)
 public:
  static Ref<NSLocale> currentLocale();
  static Ref<NSLocale> autoupdatingCurrentLocale() { return currentLocale(); }
  static Ref<NSLocale> systemLocale();  // the root locale
  static Ref<NSLocale> localeWithLocaleIdentifier(const Ref<NSString>& identifier);
  // The profile's languages, best first ("zh-Hans-CN", "en-CN").
  static Ref<NSArray> preferredLanguages();
  static Ref<NSString> canonicalLanguageIdentifierFromString(const Ref<NSString>& s);
  Ref<NSLocale> initWithLocaleIdentifier(const Ref<NSString>& identifier);

  Ref<NSString> localeIdentifier() const { return identifier_; }
  Ref<NSString> languageCode() const;
  Ref<NSString> countryCode() const;
  Ref<NSString> scriptCode() const;
  id objectForKey(const id& key) const;
  Ref<NSString> displayNameForKey_value(const id& key, const id& value) const;
  Ref<NSString> description() const override { return identifier_; }
  bool isEqual(const id& other) const override;
  NSUInteger hash() const override { return identifier_->hash(); }
  id copy() const override { return std::const_pointer_cast<NSLocale>(self()); }

 private:
  Ref<NSString> identifier_;
};
