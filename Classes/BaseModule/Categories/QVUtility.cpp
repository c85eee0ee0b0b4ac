#include "Classes/BaseModule/Categories/Header/QVUtility.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "Classes/BaseModule/Categories/Header/QVAccountHooks.h"
#include "Classes/BaseModule/Categories/Localized.h"
#include "Platform/CommonCrypto/Header/CommonDigest.h"
#include "Platform/Foundation/Header/NSCalendar.h"
#include "Platform/Foundation/Header/NSFileManager.h"
#include "Platform/Foundation/Header/NSThread.h"
#include "Platform/Foundation/Header/NSUUID.h"
#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/Foundation/Header/Security.h"
#include "Platform/Net/Header/Reachability.h"

using qv_detail::Localized;

namespace {

// Files are hashed a slice at a time so a large book never sits in memory.
constexpr size_t kDigestChunkBytes = 4 * 1048576;

// Where the install's device id is kept.
inline constexpr NSConstantString kDeviceIdService{"com.sorvel.reader.device"};
inline constexpr NSConstantString kDeviceIdAccount{"analytics-id"};

std::mutex g_localeMutex;
bool g_localeKnown = false;
bool g_localeWestern = false;

Ref<NSDateFormatter> Formatter(const char* pattern) {
  auto f = NSDateFormatter::alloc()->init();
  f->setDateFormat(NSString::fromUTF8(pattern));
  return f;
}

// The three formatters live for the process; a formatter without a zone or
// locale of its own follows the device's.
const Ref<NSDateFormatter>& DayFormatter() {
  static const Ref<NSDateFormatter> f = Formatter("MM-dd");
  return f;
}
const Ref<NSDateFormatter>& FullDateFormatter() {
  static const Ref<NSDateFormatter> f = Formatter("yyyy-MM-dd");
  return f;
}
const Ref<NSDateFormatter>& MonthFormatter() {
  static const Ref<NSDateFormatter> f = Formatter("yyyy-MM");
  return f;
}

Ref<NSString> InfoText(const char* key) {
  auto v = NSBundle::mainBundle()->objectForInfoDictionaryKey(NSString::fromUTF8(key));
  if (auto s = as<NSString>(v)) return s;
  if (auto n = as<NSNumber>(v)) return n->stringValue();
  return nullptr;
}

bool IsMacForm(const Ref<NSString>& s) {
  if (!s || s->length() != 17) return false;
  for (NSUInteger i = 0; i < 17; ++i) {
    unichar c = s->characterAtIndex(i);
    bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    if (i % 3 == 2 ? c != ':' : !hex) return false;
  }
  return true;
}

Ref<NSDictionary> DeviceIdQuery() {
  return NSDictionary::of({{kSecClass, kSecClassGenericPassword},
                           {kSecAttrService, kDeviceIdService},
                           {kSecAttrAccount, kDeviceIdAccount}});
}

Ref<NSString> KeptDeviceId() {
  auto query = NSMutableDictionary::dictionaryWithDictionary(DeviceIdQuery());
  query->setObject_forKey(box(true), kSecReturnData);
  id result;
  if (SecItemCopyMatching(query, &result) != errSecSuccess) return nullptr;
  auto data = as<NSData>(result);
  auto text = data ? NSString::alloc()->initWithData_encoding(data, NSUTF8StringEncoding) : nullptr;
  return IsMacForm(text) ? text : nullptr;
}

}  // namespace

namespace qv_detail {
void ResetWesternLanguageAnswer() {
  std::lock_guard<std::mutex> lock(g_localeMutex);
  g_localeKnown = false;
}
}  // namespace qv_detail

Ref<NSString> QVUtility::createUUIDString() { return NSUUID::UUID()->UUIDString(); }

void QVUtility::createDirectoryForFile(const Ref<NSString>& path) {
  if (!path || !path->length()) return;
  checkCreateDirectory(path->stringByDeletingLastPathComponent());
}

void QVUtility::checkCreateDirectory(const Ref<NSString>& path) {
  if (!path || !path->length()) return;
  auto fm = NSFileManager::defaultManager();
  if (fm->fileExistsAtPath(path)) return;
  fm->createDirectoryAtPath_withIntermediateDirectories_attributes_error(path, true, nullptr, nullptr);
}

bool QVUtility::isConnectToNetwork() {
  auto r = Reachability::reachabilityForInternetConnection();
  return r && r->isReachable() && !r->connectionRequired();
}

bool QVUtility::isConnectToWiFiNetwork() {
  auto r = Reachability::reachabilityForInternetConnection();
  return r && r->currentReachabilityStatus() == ReachableViaWiFi;
}

Ref<NSString> QVUtility::productName() { return Localized("STRING_SORVEL_GENERAL_EDITION"_ns); }

// The store identifier is the deployment's, so it lives in Info.plist.
Ref<NSString> QVUtility::appITunesUrl() {
  auto storeId = InfoText("SorvelAppStoreID");
  return NSString::stringWithFormat("https://itunes.apple.com/app/id%@", storeId ? storeId : ""_ns);
}

Ref<NSString> QVUtility::appITunesReviewUrl() {
  auto storeId = InfoText("SorvelAppStoreID");
  return NSString::stringWithFormat(
      "itms-apps://itunes.apple.com/app/id%@?action=write-review",
      storeId ? storeId : ""_ns);
}

Ref<NSString> QVUtility::buildNumber() { return InfoText("CFBundleVersion"); }
Ref<NSString> QVUtility::shortVersion() { return InfoText("CFBundleShortVersionString"); }

Ref<NSString> QVUtility::deviceMacString() {
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  if (auto kept = KeptDeviceId()) return kept;
  uint8_t b[6];
  arc4random_buf(b, sizeof b);
  b[0] = static_cast<uint8_t>((b[0] & 0xFC) | 0x02);  // locally administered, unicast
  auto text = NSString::stringWithFormat("%02X:%02X:%02X:%02X:%02X:%02X", b[0], b[1], b[2], b[3], b[4], b[5]);
  SecItemDelete(DeviceIdQuery());  // a damaged value goes
  auto item = NSMutableDictionary::dictionaryWithDictionary(DeviceIdQuery());
  item->setObject_forKey(text->dataUsingEncoding(NSUTF8StringEncoding), kSecValueData);
  item->setObject_forKey(kSecAttrAccessibleAfterFirstUnlockThisDeviceOnly, kSecAttrAccessible);
  if (SecItemAdd(item, nullptr) != errSecSuccess) return nullptr;
  return text;
}

void QVUtility::setBackupPolicyForPath_exclude(const Ref<NSString>& path, bool exclude) {
  if (!path || !path->length() || !NSFileManager::defaultManager()->fileExistsAtPath(path)) return;
  NSURL::fileURLWithPath(path)->setResourceValue_forKey_error(box(exclude), NSURLIsExcludedFromBackupKey, nullptr);
}

bool QVUtility::currentLocaleIsWesternLanguage() {
  std::lock_guard<std::mutex> lock(g_localeMutex);
  if (!g_localeKnown) {
    g_localeWestern = qv_detail::FirstLocalization()->isEqualToString("en"_ns);
    g_localeKnown = true;
  }
  return g_localeWestern;
}

Ref<NSData> QVUtility::qvSHA1OfFile(const Ref<NSString>& path) {
  if (!path || !path->length()) return nullptr;
  int fd = ::open(path->fileSystemRepresentation(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min<uint64_t>(std::max<uint64_t>(size, 1), kDigestChunkBytes)));
  CC_SHA1_CTX ctx;
  CC_SHA1_Init(&ctx);
  uint64_t done = 0;
  while (done < size) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(size - done, buffer.size()));
    ssize_t n = ::read(fd, buffer.data(), want);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // end of file or a read error: what was read counts
    CC_SHA1_Update(&ctx, buffer.data(), static_cast<CC_LONG>(n));
    done += static_cast<uint64_t>(n);
  }
  ::close(fd);
  uint8_t md[CC_SHA1_DIGEST_LENGTH];
  CC_SHA1_Final(md, &ctx);
  return NSData::dataWithBytes_length(md, sizeof md);
}

Ref<NSString> QVUtility::readableUtcTime(double t) {
  auto nowDate = NSDate::date();
  const double now = nowDate->timeIntervalSince1970();
  const double ago = std::max(0.0, now - t);
  const double todayStart = NSCalendar::currentCalendar()->startOfDayForDate(nowDate)->timeIntervalSince1970();
  // Fractional days: a moment before midnight is yesterday however recent.
  const double days = (todayStart - t) / 86400.0;
  if (ago < 60) return Localized("WEB_1MINUTE_AGO"_ns);
  if (days <= 0) {
    if (ago < 3600) return NSString::stringWithFormat("%d%@", static_cast<int>(ago / 60), Localized("WEB_MINUTES_AGO"_ns));
    return NSString::stringWithFormat("%d%@", static_cast<int>(ago / 3600), Localized("WEB_HOURS_AGO"_ns));
  }
  if (days <= 1) return Localized("WEB_YESTERDAY"_ns);
  if (days <= 2) return Localized("WEB_DAY_BEFORE_YESTERDAY"_ns);
  auto date = NSDate::dateWithTimeIntervalSince1970(t);
  if (days <= 365) return DayFormatter()->stringFromDate(date);
  return FullDateFormatter()->stringFromDate(date);
}

Ref<NSString> QVUtility::utcTime(double t) {
  return MonthFormatter()->stringFromDate(NSDate::dateWithTimeIntervalSince1970(t));
}

Ref<NSString> QVUtility::getSizeText(float bytes) {
  const double x = bytes;
  if (x > 943718400.0) return NSString::stringWithFormat("%.1f GB", x / 1073741824.0);
  if (x > 921600.0) return NSString::stringWithFormat("%.1f MB", x / 1048576.0);
  if (x >= 1024.0) return NSString::stringWithFormat("%.1f KB", x / 1024.0);
  return NSString::stringWithFormat("%.0f B", x);
}

Ref<NSString> QVUtility::readableDeviceName(const Ref<NSString>& name) {
  if (!name || !name->length()) return Localized("WEB_CMT_SOURCE_UNKNOWN"_ns);
  if (name->caseInsensitiveCompare("web"_ns) == NSOrderedSame) return Localized("WEB_CMT_SOURCE_WEB"_ns);
  auto postfix = Localized("WEB_CMT_SOURCE_POSTFIX"_ns);
  if (name->rangeOfString_options("kindle"_ns, NSCaseInsensitiveSearch).location != NSNotFound)
    return " Kindle "_ns->stringByAppendingString(postfix);
  return NSString::stringWithFormat(" %@ %@", name, postfix);
}

Ref<NSDictionary> QVUtility::genCsrfCode() {
  const double now = std::floor(NSDate::date()->timeIntervalSince1970());
  const uint32_t t = now <= 0 ? 0u : static_cast<uint32_t>(std::min(now, 4294967295.0));
  uint32_t multiplier = 0;
  if (auto m = InfoText("CsrfChecksumMultiplier"); m && m->integerValue() > 0 && m->integerValue() < 65536) {
    multiplier = static_cast<uint32_t>(m->integerValue());
  } else {
    static std::once_flag once;
    std::call_once(once, [] { NSLog("no CsrfChecksumMultiplier in Info.plist: service checksums will not match"); });
  }
  auto text = NSString::stringWithFormat("%@&%u", QVAccountHooks::deviceID(), t);
  uint32_t c = 0;
  for (unichar u : text->utf16()) c = (c * multiplier + u) & 0xFFFF;
  return NSDictionary::of({{"_t"_ns, NSNumber::numberWithUnsignedInteger(t)},
                           {"_c"_ns, NSNumber::numberWithUnsignedInteger(c)}});
}
