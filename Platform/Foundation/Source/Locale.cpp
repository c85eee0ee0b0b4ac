#include <unicode/locid.h>
#include <unicode/uloc.h>

#include <mutex>

#include "Platform/Foundation/Header/NSLocale.h"
#include "Platform/Foundation/Header/SystemProfile.h"

namespace {
struct Profile {
  std::mutex mutex;
  std::string locale = "en_US";
  std::string zone = "UTC";
  std::vector<std::string> languages{"en"};
};
Profile& profile() {
  static auto* p = new Profile;
  return *p;
}
}  // namespace

std::string SystemProfile::localeIdentifier() {
  std::lock_guard<std::mutex> lock(profile().mutex);
  return profile().locale;
}
void SystemProfile::setLocaleIdentifier(std::string identifier) {
  std::lock_guard<std::mutex> lock(profile().mutex);
  profile().locale = std::move(identifier);
}
std::string SystemProfile::timeZoneName() {
  std::lock_guard<std::mutex> lock(profile().mutex);
  return profile().zone;
}
void SystemProfile::setTimeZoneName(std::string name) {
  std::lock_guard<std::mutex> lock(profile().mutex);
  profile().zone = std::move(name);
}
std::vector<std::string> SystemProfile::preferredLanguages() {
  std::lock_guard<std::mutex> lock(profile().mutex);
  return profile().languages;
}
void SystemProfile::setPreferredLanguages(std::vector<std::string> languages) {
  std::lock_guard<std::mutex> lock(profile().mutex);
  profile().languages = std::move(languages);
}

Ref<NSLocale> NSLocale::currentLocale() {
  return localeWithLocaleIdentifier(NSString::fromUTF8(SystemProfile::localeIdentifier()));
}

Ref<NSLocale> NSLocale::systemLocale() { return localeWithLocaleIdentifier(""_ns); }

Ref<NSLocale> NSLocale::localeWithLocaleIdentifier(const Ref<NSString>& identifier) {
  return alloc()->initWithLocaleIdentifier(identifier);
}

Ref<NSLocale> NSLocale::initWithLocaleIdentifier(const Ref<NSString>& identifier) {
  identifier_ = identifier ? identifier : NSString::string();
  return self();
}

Ref<NSArray> NSLocale::preferredLanguages() {
  auto out = NSMutableArray::array();
  for (const auto& l : SystemProfile::preferredLanguages()) {
    if (auto s = NSString::fromUTF8(l)) out->addObject(s);
  }
  return out;
}

Ref<NSString> NSLocale::canonicalLanguageIdentifierFromString(const Ref<NSString>& s) {
  if (!s) return nullptr;
  char buf[ULOC_FULLNAME_CAPACITY];
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = uloc_toLanguageTag(s->UTF8String(), buf, sizeof buf, false, &status);
  if (U_FAILURE(status) || n <= 0) return s;
  return NSString::fromUTF8(std::string_view(buf, static_cast<size_t>(n)));
}

static icu::Locale icuLocale(const Ref<NSString>& id) {
  return icu::Locale::createCanonical(id ? id->UTF8String() : "");
}

Ref<NSString> NSLocale::languageCode() const {
  icu::Locale l = icuLocale(identifier_);
  return NSString::fromUTF8(l.getLanguage());
}
Ref<NSString> NSLocale::countryCode() const {
  icu::Locale l = icuLocale(identifier_);
  return *l.getCountry() ? NSString::fromUTF8(l.getCountry()) : nullptr;
}
Ref<NSString> NSLocale::scriptCode() const {
  icu::Locale l = icuLocale(identifier_);
  return *l.getScript() ? NSString::fromUTF8(l.getScript()) : nullptr;
}

id NSLocale::objectForKey(const id& key) const {
  auto k = std::dynamic_pointer_cast<NSString>(key);
  if (!k) return nullptr;
  if (k->isEqualToString(NSLocaleIdentifier)) return identifier_;
  if (k->isEqualToString(NSLocaleLanguageCode)) return languageCode();
  if (k->isEqualToString(NSLocaleCountryCode)) return countryCode();
  if (k->isEqualToString(NSLocaleScriptCode)) return scriptCode();
  return nullptr;
}

Ref<NSString> NSLocale::displayNameForKey_value(const id& key, const id& value) const {
  auto k = std::dynamic_pointer_cast<NSString>(key);
  auto v = std::dynamic_pointer_cast<NSString>(value);
  if (!k || !v) return nullptr;
  icu::UnicodeString name;
  icu::Locale self = icuLocale(identifier_);
  if (k->isEqualToString(NSLocaleIdentifier))
    icuLocale(v).getDisplayName(self, name);
  else if (k->isEqualToString(NSLocaleLanguageCode))
    icu::Locale(v->UTF8String()).getDisplayLanguage(self, name);
  else if (k->isEqualToString(NSLocaleCountryCode))
    icu::Locale("", v->UTF8String()).getDisplayCountry(self, name);
  else
    return nullptr;
  return NSString::fromUTF16(std::u16string(name.getBuffer(), static_cast<size_t>(name.length())));
}

bool NSLocale::isEqual(const id& other) const {
  auto* l = dynamic_cast<const NSLocale*>(other.get());
  return l && l->identifier_->isEqualToString(identifier_);
}
