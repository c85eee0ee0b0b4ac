#include "Classes/EngineBridge/Header/QVPageInfoFile.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "Classes/EngineBridge/Header/QVFlowPosWrapper.h"
#include "Platform/Data/Header/NSJSONSerialization.h"

namespace {

// localtime and mktime share process state; one lock for both directions.
std::mutex& dateLock() {
  static std::mutex lock;
  return lock;
}

std::string stringOf(const Ref<NSDictionary>& d, const char* key, const char* absent = nullptr) {
  auto s = d->objectForKeyAs<NSString>(nsstr(key));
  if (s) return s->utf8();
  return absent ? absent : std::string("\x01missing");
}

// Reflowed PDF tables store page starts as position strings.
bool positionStrings(const Ref<NSArray>& numbers) {
  if (numbers->count() == 0 || !numbers->objectAtIndexAs<NSString>(0)) return false;
  for (NSUInteger i = 0; i < numbers->count(); ++i) {
    auto s = numbers->objectAtIndexAs<NSString>(i);
    if (!s || !QVFlowPosWrapper::alloc()->initWithString(s)) return false;
  }
  return true;
}

bool validNumbers(const Ref<NSArray>& numbers) {
  if (!numbers || numbers->count() > kPageInfoMaxEntries) return false;
  if (positionStrings(numbers)) return true;
  for (NSUInteger i = 0; i < numbers->count(); ++i) {
    auto n = numbers->objectAtIndexAs<NSNumber>(i);
    if (!n || n->isBool() || n->isReal()) return false;
    long long v = n->longLongValue();
    if (v < -1 || v > kPageInfoMaxCount) return false;
  }
  return true;
}

}  // namespace

std::string QVPageInfoFile::formatDate(double seconds) {
  std::time_t t = static_cast<std::time_t>(std::floor(seconds));
  std::tm tm{};
  {
    std::lock_guard<std::mutex> hold(dateLock());
    localtime_r(&t, &tm);
  }
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  return buf;
}

double QVPageInfoFile::parseDate(const std::string& text) {
  std::tm tm{};
  int consumed = 0;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                  &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &consumed) != 6 ||
      consumed != static_cast<int>(text.size())) {
    return -1;
  }
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  tm.tm_isdst = -1;
  std::lock_guard<std::mutex> hold(dateLock());
  std::time_t t = std::mktime(&tm);
  return t == static_cast<std::time_t>(-1) ? -1 : static_cast<double>(t);
}

QVPageInfoVerdict QVPageInfoFile::check(const Ref<NSData>& data, bool plist,
                                        const QVPageInfoSettings& now, const Apply& apply) {
  if (!data) return QVPageInfoVerdict::kDeleted;
  id root = plist ? NSPropertyListSerialization::propertyListWithData_options_format_error(
                        data, 0, nullptr, nullptr)
                  : NSJSONSerialization::JSONObjectWithData_options_error(data, 0, nullptr);
  auto d = std::dynamic_pointer_cast<NSDictionary>(root);
  if (!d) return QVPageInfoVerdict::kDeleted;
  if (stringOf(d, "revision") != now.revision) return QVPageInfoVerdict::kDeleted;
  if (stringOf(d, "kernelVersion") != now.kernelVersion) return QVPageInfoVerdict::kDeleted;

  if (stringOf(d, "defaultChFont") != now.defaultChFont ||
      stringOf(d, "defaultEnFont") != now.defaultEnFont ||
      stringOf(d, "BodyChFont") != now.bodyChFont) {
    return QVPageInfoVerdict::kNotUsed;
  }
  auto style = d->objectForKeyAs<NSNumber>("readingStyle"_ns);
  if ((style ? style->longLongValue() : 1) != now.readingStyle) return QVPageInfoVerdict::kNotUsed;
  auto crop = d->objectForKeyAs<NSString>("pageCropRect"_ns);
  if (!CGRectEqualToRect(crop ? CGRectFromString(crop) : CGRectMake(0, 0, 1, 1), now.pageCrop)) {
    return QVPageInfoVerdict::kNotUsed;
  }
  auto mirror = d->objectForKeyAs<NSNumber>("pageCropMirror"_ns);
  if ((mirror && mirror->boolValue()) != now.pageCropMirror) return QVPageInfoVerdict::kNotUsed;
  if (now.readingStyle == 4) {
    const std::pair<const char*, float> values[] = {{"readingLineGap", now.lineGap},
                                                    {"readingParaSpacing", now.paraSpacing},
                                                    {"readingFirstLineIndent", now.firstLineIndent}};
    for (const auto& [key, want] : values) {
      auto n = d->objectForKeyAs<NSNumber>(nsstr(key));
      if (!n || std::fabs(n->floatValue() - want) >= 1e-4f) return QVPageInfoVerdict::kNotUsed;
    }
  }

  // Both sides at whole seconds: a file date has fractions the text drops.
  auto date = d->objectForKeyAs<NSString>("fileLastModifyDate"_ns);
  if (!date || parseDate(date->utf8()) != std::floor(now.fileDate)) {
    return QVPageInfoVerdict::kDeleted;
  }

  auto breaks = d->objectForKeyAs<NSDictionary>("pageBreaks"_ns);
  if (breaks && apply) {
    auto keys = breaks->allKeys();
    for (NSUInteger i = 0; keys && i < keys->count(); ++i) {
      auto key = keys->objectAtIndexAs<NSString>(i);
      auto numbers = key ? breaks->objectForKeyAs<NSArray>(key) : nullptr;
      if (key && validNumbers(numbers)) apply(key->utf8(), numbers);
    }
  }
  return QVPageInfoVerdict::kUsed;
}

QVPageInfoVerdict QVPageInfoFile::load(const Ref<NSString>& jsonPath, const Ref<NSString>& plistPath,
                                       const QVPageInfoSettings& now, const Apply& apply) {
  auto fm = NSFileManager::defaultManager();
  Ref<NSString> path;
  bool plist = false;
  if (jsonPath && fm->fileExistsAtPath(jsonPath)) {
    path = jsonPath;
  } else if (plistPath && fm->fileExistsAtPath(plistPath)) {
    path = plistPath;
    plist = true;
  } else {
    return QVPageInfoVerdict::kMissing;
  }
  auto verdict = check(NSData::dataWithContentsOfFile(path), plist, now, apply);
  if (verdict == QVPageInfoVerdict::kDeleted) fm->removeItemAtPath_error(path, nullptr);
  return verdict;
}

bool QVPageInfoFile::save(const Ref<NSString>& path, const QVPageInfoSettings& now,
                          const Ref<NSDictionary>& pageBreaks) {
  // No body font chosen is kept as the empty text: the default fonts laid
  // the book out, and a later choice no longer matches it.
  if (!path || now.kernelVersion.empty() || now.fileDate <= 0 || now.defaultChFont.empty() ||
      now.defaultEnFont.empty()) {
    return false;
  }
  auto d = NSMutableDictionary::dictionary();
  d->setObject_forKey(nsstr(now.revision.empty() ? "0" : now.revision), "revision"_ns);
  d->setObject_forKey(nsstr(now.kernelVersion), "kernelVersion"_ns);
  d->setObject_forKey(nsstr(formatDate(now.fileDate)), "fileLastModifyDate"_ns);
  d->setObject_forKey(nsstr(now.bodyChFont), "BodyChFont"_ns);
  d->setObject_forKey(nsstr(now.defaultChFont), "defaultChFont"_ns);
  d->setObject_forKey(nsstr(now.defaultEnFont), "defaultEnFont"_ns);
  d->setObject_forKey(NSNumber::numberWithLongLong(now.readingStyle), "readingStyle"_ns);
  d->setObject_forKey(NSNumber::numberWithFloat(now.lineGap), "readingLineGap"_ns);
  d->setObject_forKey(NSNumber::numberWithFloat(now.paraSpacing), "readingParaSpacing"_ns);
  d->setObject_forKey(NSNumber::numberWithFloat(now.firstLineIndent), "readingFirstLineIndent"_ns);
  d->setObject_forKey(NSStringFromCGRect(now.pageCrop), "pageCropRect"_ns);
  d->setObject_forKey(NSNumber::numberWithBool(now.pageCropMirror), "pageCropMirror"_ns);
  d->setObject_forKey(pageBreaks ? id(pageBreaks) : id(NSDictionary::dictionary()), "pageBreaks"_ns);
  auto data = NSJSONSerialization::dataWithJSONObject_options_error(d, 0, nullptr);
  return data && data->writeToFile_atomically(path, true);
}
