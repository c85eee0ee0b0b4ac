#include "Classes/Account/Header/UserSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Classes/Account/DeviceValues.h"
#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/SettingsFile.h"
#include "Classes/BaseModule/Categories/Header/QVUtility.h"
#include "Platform/Graphics/Header/UIFont.h"

namespace {

// The app's default Chinese body font (a face the font map always has).
constexpr NSConstantString kDefaultChineseFont{"FZSS_GBK"};

enum class Kind { flag, integer, real, text };
struct Key {
  const char* name;
  Kind kind;
  double fallback;        // flags and numbers
  double low, high;       // the accepted range of integers
};

// The plain settings: kind, default and, for integers, the accepted range.
// Settings whose default or check depends on the device are loaded apart.
constexpr Key kKeys[] = {
    {"autoOpenLastBook", Kind::flag, 1, 0, 0},
    {"openedOneBook", Kind::flag, 0, 0, 0},
    {"showReadingProgress", Kind::flag, 1, 0, 0},
    {"convertCHT", Kind::flag, 0, 0, 0},
    {"autoDownloadFonts", Kind::flag, 0, 0, 0},
    {"promptAutoDownloadFontsOnce", Kind::flag, 0, 0, 0},
    {"showChapterName", Kind::flag, 1, 0, 0},
    {"showBatteryAndDate", Kind::flag, 0, 0, 0},
    {"isLeftPageDown", Kind::flag, 0, 0, 0},
    {"automakedigest", Kind::flag, 0, 0, 0},
    {"autoShowDict", Kind::flag, 0, 0, 0},
    {"comicSwitchAnim", Kind::flag, 1, 0, 0},
    {"helpReading", Kind::flag, 0, 0, 0},
    {"helpFingerup", Kind::flag, 0, 0, 0},
    {"helpFingerDown", Kind::flag, 0, 0, 0},
    {"helpTwoFingersRight", Kind::flag, 0, 0, 0},
    {"helpTwoFingersUpAndDown", Kind::flag, 0, 0, 0},
    {"helpComicDoubleClick", Kind::flag, 0, 0, 0},
    {"helpBookShelf5", Kind::flag, 0, 0, 0},
    {"isSyncNotes", Kind::flag, 1, 0, 0},
    {"autoSyncEvernote", Kind::flag, 0, 0, 0},
    {"evernoteWifiOnly", Kind::flag, 1, 0, 0},
    {"bindEvernote", Kind::flag, 0, 0, 0},
    {"enablePush", Kind::flag, 1, 0, 0},
    {"GlobalSettingAutoSyncCloudShelf", Kind::flag, 1, 0, 0},
    {"bookShelfViewMode", Kind::integer, 0, 0, 1},
    {"bookShelfStatusFilter", Kind::integer, 0, 0, 1},
    {"purchasedSortType", Kind::integer, 0, 0, 2},
    {"readingTheme", Kind::integer, 0, 0, UINT32_MAX},
    {"lastDayReadingTheme", Kind::integer, 0, 0, UINT32_MAX},
    {"readingStyle", Kind::integer, 1, 0, 5},
    {"GlobalSettingReadingFlip", Kind::integer, 0, 0, 2},
    {"autoPageSpeedIndex", Kind::integer, 5, INT32_MIN, INT32_MAX},
    {"digestColorIndex", Kind::integer, 0, INT32_MIN, INT32_MAX},
    {"lastLaunchTimeWithBookStore", Kind::real, 0, 0, 0},
    {"lastBookId", Kind::text, 0, 0, 0},
    {"lastAppVersion", Kind::text, 0, 0, 0},
    {"deviceID", Kind::text, 0, 0, 0},
    {"vkpushRegId", Kind::text, 0, 0, 0},
    {"bodyChFont", Kind::text, 0, 0, 0},
    {"chineseFont", Kind::text, 0, 0, 0},
    {"englishFont", Kind::text, 0, 0, 0},
    {"rechargeEnvironment", Kind::integer, 0, 0, 2},
    {"downloadWifiOnly", Kind::flag, 0, 0, 0},
    {"ttsVoice", Kind::text, 0, 0, 0},
    {"ttsSpeed", Kind::integer, 175, 80, 450},
};

const char* kInsetKeys[4] = {"topInset", "leftInset", "bottomInset", "rightInset"};
// Stored margins stay within these multiples of the device's own.
constexpr double kMinInsetFactor = 0.2, kMaxInsetFactor = 1.4;
// Spacing values beyond these are no layout anyone chose.
constexpr double kMaxSpacing = 10;

Ref<NSString> ns(const char* s) { return NSString::fromUTF8(s); }

std::mutex gFontTestMutex;
std::function<bool(const Ref<NSString>&)> gFontInstalled;

bool fontInstalled(const Ref<NSString>& name) {
  if (!name || name->length() == 0) return false;
  std::function<bool(const Ref<NSString>&)> test;
  {
    std::lock_guard<std::mutex> lock(gFontTestMutex);
    test = gFontInstalled;
  }
  return test ? test(name) : UIFont::fontWithName_size(name, 12) != nullptr;
}

// The twelve font-size levels of the reading options, per device class.
constexpr float kFontLevels[12][5] = {
    {14, 14, 14, 14, 16}, {16, 16, 16, 16, 18}, {18, 18, 18, 18, 20}, {20, 20, 20, 20, 22},
    {22, 22, 22, 22, 24}, {24, 24, 23, 23, 26}, {26, 26, 25, 24, 28}, {28, 28, 27, 26, 30},
    {30, 30, 29, 28, 32}, {32, 32, 31, 30, 34}, {34, 34, 33, 32, 36}, {36, 36, 35, 34, 38},
};
double fontLevel(int level) {
  const float* v = kFontLevels[level];
  return AccountDevice::valueWithScaleByIPhone(v[0], v[1], v[2], v[3], v[4]);
}

QVReadingStyleValue customDefaults() {
  bool pad = AccountDevice::isPad();
  return {pad ? 2.0 : 1.6, pad ? 1.0 : 0.6, 2};
}

// To `per` steps a unit: 10 for one decimal, 1 for whole numbers.
double roundTo(double v, double per) { return std::round(v * per) / per; }

}  // namespace

Ref<UserSettings> UserSettings::initWithAccountManager(const Ref<AccountManager>& hub) {
  hub_ = hub;
  path_ = AccountManager::userSettingsFile();
  load();
  return self();
}

void UserSettings::setFontInstalledTest(std::function<bool(const Ref<NSString>&)> test) {
  std::lock_guard<std::mutex> lock(gFontTestMutex);
  gFontInstalled = std::move(test);
}

void UserSettings::load() {
  auto file = SettingsFile::read(path_);
  auto v = NSMutableDictionary::dictionary();
  for (const Key& k : kKeys) {
    auto key = ns(k.name);
    switch (k.kind) {
      case Kind::flag:
        v->setObject_forKey(box(SettingsFile::flag(file, key, k.fallback != 0)), key);
        break;
      case Kind::integer: {
        NSInteger n = SettingsFile::integer(file, key, static_cast<NSInteger>(k.fallback));
        if (n < k.low || n > k.high) n = static_cast<NSInteger>(k.fallback);
        v->setObject_forKey(box(n), key);
        break;
      }
      case Kind::real:
        v->setObject_forKey(box(SettingsFile::real(file, key, k.fallback)), key);
        break;
      case Kind::text:
        if (auto s = SettingsFile::text(file, key)) v->setObject_forKey(s, key);
        break;
    }
  }

  // A size that is none of the levels (or none at all) is level 2.
  double size = SettingsFile::real(file, "fontSize"_ns, -1);
  bool isLevel = false;
  for (int i = 0; i < 12; ++i) isLevel = isLevel || size == fontLevel(i);
  v->setObject_forKey(box(isLevel ? size : fontLevel(2)), "fontSize"_ns);

  double lock = SettingsFile::real(file, "screenLockTime"_ns, defaultScreenLockTime());
  bool isChoice = false;
  auto choices = allScreenLockTimes();
  for (const id& c : *choices) isChoice = isChoice || as<NSNumber>(c)->doubleValue() == lock;
  v->setObject_forKey(box(isChoice ? lock : defaultScreenLockTime()), "screenLockTime"_ns);

  QVReadingStyleValue d = customDefaults();
  auto spacing = [&](const char* key, double fallback, double per) {
    double x = SettingsFile::real(file, ns(key), fallback);
    if (!(x >= 0 && x <= kMaxSpacing)) x = fallback;
    v->setObject_forKey(box(roundTo(x, per)), ns(key));
  };
  spacing("lineGap", d.lineGap, 10);
  spacing("paraSpacing", d.paraSpacing, 10);
  spacing("firstLineIndent", d.firstLineIndent, 1);

  for (int side = 0; side < 4; ++side) {
    double base = baseInset(side);
    double x = SettingsFile::real(file, ns(kInsetKeys[side]), base);
    x = std::clamp(x, base * kMinInsetFactor, base * kMaxInsetFactor);
    v->setObject_forKey(box(x), ns(kInsetKeys[side]));
  }

  for (bool night : {false, true}) {
    const char* key = night ? "nightBrightLevel" : "dayBrightLevel";
    double x = SettingsFile::real(file, ns(key), 0);
    v->setObject_forKey(box(std::clamp(x, 0.0, AccountDevice::maxBrightLevel(night))), ns(key));
  }

  // Recent books are {"index", "time"} records; searches are texts.
  v->setObject_forKey(
      SettingsFile::array(file, "recentBooks"_ns,
                          [](const id& o) {
                            auto r = as<NSDictionary>(o);
                            auto index = r ? as<NSNumber>(r->objectForKey("index"_ns)) : nullptr;
                            auto time = r ? as<NSNumber>(r->objectForKey("time"_ns)) : nullptr;
                            return index && time && index->doubleValue() >= 0 &&
                                   index->doubleValue() < 9.0e18 && std::isfinite(time->doubleValue());
                          },
                          kMaxRecentBooks)
          ->mutableCopy(),
      "recentBooks"_ns);
  v->setObject_forKey(SettingsFile::array(file, "searchHistory"_ns,
                                          [](const id& o) {
                                            auto s = as<NSString>(o);
                                            return s && s->length() <= SettingsFile::kMaxTextLength;
                                          },
                                          kMaxSearchHistory)
                          ->mutableCopy(),
                      "searchHistory"_ns);

  std::lock_guard<std::recursive_mutex> guard(mutex_);
  values_ = v;
}

bool UserSettings::save() {
  Ref<NSMutableDictionary> out;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (auto version = QVUtility::shortVersion(); version && version->length())
      values_->setObject_forKey(version, "lastAppVersion"_ns);
    out = as<NSMutableDictionary>(values_->mutableCopy());
  }
  // The size goes out whole, as the levels are.
  if (auto size = as<NSNumber>(out->objectForKey("fontSize"_ns)))
    out->setObject_forKey(box(static_cast<long long>(std::llround(size->doubleValue()))), "fontSize"_ns);
  return SettingsFile::write(path_, out);
}

// ------------------------------------------------------------------ access

id UserSettings::value(const char* key) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return values_->objectForKey(ns(key));
}

void UserSettings::put(const char* key, const id& v) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  values_->setObject_forKeyedSubscript(v, ns(key));
}

bool UserSettings::boolFor(const char* key) const {
  auto n = as<NSNumber>(value(key));
  return n && n->boolValue();
}

void UserSettings::setBool(const char* key, bool v) { put(key, box(v)); }

namespace {
NSInteger integerOf(const id& o) {
  auto n = as<NSNumber>(o);
  return n ? n->integerValue() : 0;
}
double realOf(const id& o) {
  auto n = as<NSNumber>(o);
  return n ? n->doubleValue() : 0;
}
}  // namespace

bool UserSettings::openLastBook() const { return boolFor("autoOpenLastBook"); }
void UserSettings::setOpenLastBook(bool on) { setBool("autoOpenLastBook", on); }
Ref<NSString> UserSettings::lastBookId() const { return as<NSString>(value("lastBookId")); }
void UserSettings::setLastBookId(const Ref<NSString>& bookID) { put("lastBookId", bookID); }
double UserSettings::lastLaunchTimeWithBookStore() const { return realOf(value("lastLaunchTimeWithBookStore")); }
void UserSettings::setLastLaunchTimeWithBookStore(double t) { put("lastLaunchTimeWithBookStore", box(t)); }
Ref<NSString> UserSettings::lastAppVersion() const { return as<NSString>(value("lastAppVersion")); }
bool UserSettings::autoSyncCloudShelf() const { return boolFor("GlobalSettingAutoSyncCloudShelf"); }
void UserSettings::setAutoSyncCloudShelf(bool b) { setBool("GlobalSettingAutoSyncCloudShelf", b); }
bool UserSettings::openedOneBook() const { return boolFor("openedOneBook"); }
void UserSettings::setOpenedOneBook(bool b) { setBool("openedOneBook", b); }
Ref<NSString> UserSettings::deviceID() const { return as<NSString>(value("deviceID")); }
void UserSettings::setDeviceID(const Ref<NSString>& d) { put("deviceID", d); }

// ------------------------------------------------------------ recent books

Ref<NSArray> UserSettings::recentBooks() const {
  auto out = NSMutableArray::array();
  auto hub = hub_.lock();
  auto library = hub ? hub->bookLibrary() : nullptr;
  if (!library) return out;
  auto list = as<NSArray>(value("recentBooks"));
  bool onDevice = bookShelfStatusFilter() == 1;
  for (const id& o : *list) {
    auto book = library->bookRecordForLibraryIndex(integerOf(as<NSDictionary>(o)->objectForKey("index"_ns)));
    if (!book) continue;
    NSInteger status = library->downloadStatusOfBookRecord(book);
    if (onDevice && (status < 1 || status > 6)) continue;
    out->addObject(book);
  }
  return out;
}

void UserSettings::addRecentBook(const id& book) {
  auto hub = hub_.lock();
  auto library = hub ? hub->bookLibrary() : nullptr;
  NSInteger index = library && book ? library->libraryIndexOfBookRecord(book) : -1;
  if (index < 0) return;
  auto now = NSDate::date();
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto list = as<NSMutableArray>(values_->objectForKey("recentBooks"_ns));
    for (NSUInteger i = list->count(); i-- > 0;)
      if (integerOf(as<NSDictionary>(list->objectAtIndex(i))->objectForKey("index"_ns)) == index)
        list->removeObjectAtIndex(i);
    list->insertObject_atIndex(
        NSDictionary::of({{"index"_ns, box(index)}, {"time"_ns, box(now->timeIntervalSince1970())}}), 0);
    while (list->count() > kMaxRecentBooks) list->removeLastObject();
  }
  library->setLastReadTime_ofBookRecord(now->timeIntervalSince1970(), book);
  save();
  NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
      kSorvelRecentBookAdded, self(), NSDictionary::of({{"book"_ns, book}, {"time"_ns, now}}));
}

void UserSettings::removeRecentBook(const id& book) {
  auto hub = hub_.lock();
  auto library = hub ? hub->bookLibrary() : nullptr;
  NSInteger index = library && book ? library->libraryIndexOfBookRecord(book) : -1;
  if (index < 0) return;
  bool removed = false;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto list = as<NSMutableArray>(values_->objectForKey("recentBooks"_ns));
    for (NSUInteger i = list->count(); i-- > 0;)
      if (integerOf(as<NSDictionary>(list->objectAtIndex(i))->objectForKey("index"_ns)) == index) {
        list->removeObjectAtIndex(i);
        removed = true;
      }
  }
  library->setLastReadTime_ofBookRecord(0, book);
  // Every forgotten book comes through here (a Documents rescan may forget
  // hundreds at launch): the file is written only when the list changed.
  if (removed) save();
  NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
      kSorvelRecentBookRemoved, self(), NSDictionary::of({{"book"_ns, book}, {"time"_ns, NSDate::date()}}));
}

// ------------------------------------------------------------------ search

Ref<NSArray> UserSettings::searchHistory() const {
  auto list = as<NSArray>(value("searchHistory"));
  return list ? as<NSArray>(list->copy()) : NSArray::array();
}

void UserSettings::addSearchKeyword(const Ref<NSString>& text) {
  if (!text || text->length() == 0 || text->length() > SettingsFile::kMaxTextLength) return;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto list = as<NSMutableArray>(values_->objectForKey("searchHistory"_ns));
    list->removeObject(text);
    list->insertObject_atIndex(text, 0);
    while (list->count() > kMaxSearchHistory) list->removeLastObject();
  }
  save();
}

void UserSettings::removeSearchKeyword(const Ref<NSString>& text) {
  if (!text) return;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    as<NSMutableArray>(values_->objectForKey("searchHistory"_ns))->removeObject(text);
  }
  save();
}

// ------------------------------------------------------------------- shelf

int32_t UserSettings::bookShelfViewMode() const { return static_cast<int32_t>(integerOf(value("bookShelfViewMode"))); }
void UserSettings::setBookShelfViewMode(int32_t mode) { put("bookShelfViewMode", box(mode)); }
NSInteger UserSettings::bookShelfStatusFilter() const { return integerOf(value("bookShelfStatusFilter")); }
void UserSettings::setBookShelfStatusFilter(NSInteger f) { put("bookShelfStatusFilter", box(f)); }
bool UserSettings::showReadingProgress() const { return boolFor("showReadingProgress"); }
void UserSettings::setShowReadingProgress(bool b) { setBool("showReadingProgress", b); }
NSInteger UserSettings::sortTypePurchased() const { return integerOf(value("purchasedSortType")); }
void UserSettings::setSortTypePurchased(NSInteger t) { put("purchasedSortType", box(t)); }

// ------------------------------------------------------ themes, brightness

uint32_t UserSettings::readingTheme() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return allowTheme_ ? static_cast<uint32_t>(integerOf(values_->objectForKey("readingTheme"_ns))) : 0;
}

void UserSettings::setReadingTheme(uint32_t theme) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  put("readingTheme", box(theme));
  if (theme != 1) put("lastDayReadingTheme", box(theme));
}

uint32_t UserSettings::lastDayReadingTheme() const {
  return static_cast<uint32_t>(integerOf(value("lastDayReadingTheme")));
}
void UserSettings::setLastDayReadingTheme(uint32_t theme) { put("lastDayReadingTheme", box(theme)); }
bool UserSettings::isNightTheme() const { return readingTheme() == 1; }
bool UserSettings::isNightThemeInConfigFile() const { return integerOf(value("readingTheme")) == 1; }

bool UserSettings::isDeepColorTheme() const {
  switch (readingTheme()) {
    case 1: case 2: case 5: case 6: case 12: case 18: case 19:
      return true;
    default:
      return false;
  }
}

void UserSettings::setAllowThemeForCurrentFile(bool allow) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  allowTheme_ = allow;
}

void UserSettings::setAllowCHTForCurrentFile(bool allow) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  allowCHT_ = allow;
}

double UserSettings::getCurBrightLevel() const {
  return realOf(value(isNightThemeInConfigFile() ? "nightBrightLevel" : "dayBrightLevel"));
}

void UserSettings::setCurBrightLevel(double level) {
  bool night = isNightThemeInConfigFile();
  double ceiling = AccountDevice::maxBrightLevel(night);
  if (!std::isfinite(level)) return;
  put(night ? "nightBrightLevel" : "dayBrightLevel", box(std::clamp(level, 0.0, ceiling)));
}

// ---------------------------------------------------- fonts and spacing

double UserSettings::fontSize() const { return realOf(value("fontSize")); }
void UserSettings::setFontSize(double size) {
  if (std::isfinite(size) && size > 0) put("fontSize", box(size));
}

bool UserSettings::convertCHT() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return allowCHT_ && boolFor("convertCHT");
}
void UserSettings::setConvertCHT(bool b) { setBool("convertCHT", b); }

int32_t UserSettings::readingStyle() const { return static_cast<int32_t>(integerOf(value("readingStyle"))); }
void UserSettings::setReadingStyle(int32_t style) { put("readingStyle", box(style)); }

QVReadingStyleValue UserSettings::getReadingStyleValue() const {
  bool pad = AccountDevice::isPad();
  switch (readingStyle()) {
    case 0: return {1.2, pad ? 1.0 : 0.6, 2};
    case 1: return {pad ? 2.0 : 1.6, pad ? 1.0 : 0.6, 2};
    case 2: return {pad ? 1.6 : 1.2, pad ? 0.8 : 0.4, 2};
    case 3: return {pad ? 2.0 : 1.6, pad ? 2.0 : 1.2, 2};
    default:
      return {realOf(value("lineGap")), realOf(value("paraSpacing")), realOf(value("firstLineIndent"))};
  }
}

void UserSettings::setLineGap(double v) {
  if (std::isfinite(v)) put("lineGap", box(v));
}
void UserSettings::setParaSpacing(double v) {
  if (std::isfinite(v)) put("paraSpacing", box(v));
}
void UserSettings::setFirstLineIndent(double v) {
  if (std::isfinite(v)) put("firstLineIndent", box(v));
}

double UserSettings::baseInset(int side) const {
  switch (side) {
    case 0: return AccountDevice::valueByIPhone(50, 40, 64, 66, 90, 94);
    case 2: return AccountDevice::valueByIPhone(32, 30, 40, 40, 62, 64);
    default: return AccountDevice::valueByIPhone(20, 24, 30, 44, 44);
  }
}

UIEdgeInsets UserSettings::getReadingEdgeInsets() const {
  double v[4];
  bool custom = readingStyle() == 4;
  for (int side = 0; side < 4; ++side)
    v[side] = custom ? std::round(realOf(value(kInsetKeys[side]))) : baseInset(side);
  return UIEdgeInsetsMake(v[0], v[1], v[2], v[3]);
}

void UserSettings::setVerticalInsetsWithTopInset_bottomInset(double top, double bottom) {
  if (!std::isfinite(top) || !std::isfinite(bottom)) return;
  put("topInset", box(top));
  put("bottomInset", box(bottom));
}

void UserSettings::setHorizontalInsetsWithLeftInset_rightInset(double left, double right) {
  if (!std::isfinite(left) || !std::isfinite(right)) return;
  put("leftInset", box(left));
  put("rightInset", box(right));
}

Ref<NSString> UserSettings::defaultChFont() const { return kDefaultChineseFont; }
Ref<NSString> UserSettings::bodyChFont() const { return as<NSString>(value("bodyChFont")); }
void UserSettings::setBodyChFont(const Ref<NSString>& name) { put("bodyChFont", name); }
void UserSettings::setChineseFontName(const Ref<NSString>& name) { put("chineseFont", name); }
void UserSettings::setEnglishFontName(const Ref<NSString>& name) { put("englishFont", name); }

Ref<NSString> UserSettings::currentChineseFontName() const {
  auto chosen = as<NSString>(value("chineseFont"));
  return fontInstalled(chosen) ? chosen : defaultChFont();
}

Ref<NSString> UserSettings::currentEnglishFontName() const {
  auto chosen = as<NSString>(value("englishFont"));
  return fontInstalled(chosen) ? chosen : currentChineseFontName();
}

Ref<NSString> UserSettings::currentChineseBodyFontName() const {
  auto chosen = bodyChFont();
  return fontInstalled(chosen) ? chosen : nullptr;
}

bool UserSettings::autoDownloadFonts() const { return boolFor("autoDownloadFonts"); }
void UserSettings::setAutoDownloadFonts(bool b) { setBool("autoDownloadFonts", b); }
bool UserSettings::promptAutoDownloadFontsOnce() const { return boolFor("promptAutoDownloadFontsOnce"); }
void UserSettings::setPromptAutoDownloadFontsOnce(bool b) { setBool("promptAutoDownloadFontsOnce", b); }

// ----------------------------------------------------------------- reading

NSUInteger UserSettings::flipOverType() const {
  return static_cast<NSUInteger>(integerOf(value("GlobalSettingReadingFlip")));
}

void UserSettings::setFlipOverType(NSUInteger type) {
  if (type == flipOverType()) return;
  put("GlobalSettingReadingFlip", box(type));
  NSNotificationCenter::defaultCenter()->postNotificationName_object(kReadingFlipTypeChanged, box(type));
}

bool UserSettings::showChapterName() const { return boolFor("showChapterName"); }

void UserSettings::setShowChapterName(bool b) {
  if (b == showChapterName()) return;
  setBool("showChapterName", b);
  NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
      kReadingShowChapterName, nullptr, NSDictionary::of({{"showChapterName"_ns, box(b)}}));
}

bool UserSettings::showBatteryAndDate() const { return boolFor("showBatteryAndDate"); }

void UserSettings::setShowBatteryAndDate(bool b) {
  if (b == showBatteryAndDate()) return;
  setBool("showBatteryAndDate", b);
  NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
      kReadingShowBatteryAndDate, nullptr, NSDictionary::of({{"showBatteryAndDate"_ns, box(b)}}));
}

double UserSettings::screenLockTime() const { return realOf(value("screenLockTime")); }
void UserSettings::setScreenLockTime(double seconds) {
  if (std::isfinite(seconds)) put("screenLockTime", box(seconds));
}

Ref<NSArray> UserSettings::allScreenLockTimes() {
  if (AccountDevice::isPad())
    return NSArray::of({box(120.0), box(300.0), box(600.0), box(900.0), box(-1.0)});
  return NSArray::of({box(120.0), box(240.0), box(360.0), box(480.0), box(-1.0)});
}

double UserSettings::defaultScreenLockTime() { return AccountDevice::isPad() ? 300 : 240; }

NSInteger UserSettings::autoPageSpeedIndex() const { return integerOf(value("autoPageSpeedIndex")); }
void UserSettings::setAutoPageSpeedIndex(NSInteger index) { put("autoPageSpeedIndex", box(index)); }
Ref<NSString> UserSettings::ttsVoice() const { return as<NSString>(value("ttsVoice")); }
void UserSettings::setTtsVoice(const Ref<NSString>& voice) { put("ttsVoice", voice); }
NSInteger UserSettings::ttsSpeed() const { return integerOf(value("ttsSpeed")); }
void UserSettings::setTtsSpeed(NSInteger wordsPerMinute) {
  put("ttsSpeed", box(std::clamp<NSInteger>(wordsPerMinute, 80, 450)));
}
bool UserSettings::isLeftPageDown() const { return boolFor("isLeftPageDown"); }
void UserSettings::setIsLeftPageDown(bool b) { setBool("isLeftPageDown", b); }
bool UserSettings::autoMakeDigest() const { return boolFor("automakedigest"); }
void UserSettings::setAutoMakeDigest(bool b) { setBool("automakedigest", b); }
int64_t UserSettings::digestColorIndex() const { return integerOf(value("digestColorIndex")); }
void UserSettings::setDigestColorIndex(int64_t index) { put("digestColorIndex", box(static_cast<long long>(index))); }
namespace {
std::mutex& DigestColorMutex() {
  static std::mutex m;
  return m;
}
std::function<Ref<UIColor>(int64_t)>& DigestColorLookup() {
  static std::function<Ref<UIColor>(int64_t)> f;
  return f;
}
}  // namespace

void UserSettings::setDigestLineColorForIndex(std::function<Ref<UIColor>(int64_t)> lookup) {
  std::lock_guard<std::mutex> lock(DigestColorMutex());
  DigestColorLookup() = std::move(lookup);
}

Ref<UIColor> UserSettings::defaultDigestLineColor() const {
  std::function<Ref<UIColor>(int64_t)> lookup;
  {
    std::lock_guard<std::mutex> lock(DigestColorMutex());
    lookup = DigestColorLookup();
  }
  return lookup ? lookup(digestColorIndex()) : nullptr;
}
bool UserSettings::autoShowDict() const { return boolFor("autoShowDict"); }
void UserSettings::setAutoShowDict(bool b) { setBool("autoShowDict", b); }
bool UserSettings::comicSwitchAnim() const { return boolFor("comicSwitchAnim"); }
void UserSettings::setComicSwitchAnim(bool b) { setBool("comicSwitchAnim", b); }

// ------------------------------------------------------------------- helps

bool UserSettings::helpReading() const { return boolFor("helpReading"); }
void UserSettings::setHelpReading(bool b) { setBool("helpReading", b); }
bool UserSettings::helpReadingFingerUp() const { return boolFor("helpFingerup"); }
void UserSettings::setHelpReadingFingerUp(bool b) { setBool("helpFingerup", b); }
bool UserSettings::helpReadingFingerDown() const { return boolFor("helpFingerDown"); }
void UserSettings::setHelpReadingFingerDown(bool b) { setBool("helpFingerDown", b); }
bool UserSettings::helpReadingTwoFingersRight() const { return boolFor("helpTwoFingersRight"); }
void UserSettings::setHelpReadingTwoFingersRight(bool b) { setBool("helpTwoFingersRight", b); }
bool UserSettings::helpReadingTwoFingersUpAndDown() const { return boolFor("helpTwoFingersUpAndDown"); }
void UserSettings::setHelpReadingTwoFingersUpAndDown(bool b) { setBool("helpTwoFingersUpAndDown", b); }
bool UserSettings::helpComicDoubleClick() const { return boolFor("helpComicDoubleClick"); }
void UserSettings::setHelpComicDoubleClick(bool b) { setBool("helpComicDoubleClick", b); }
bool UserSettings::helpBookShelf() const { return boolFor("helpBookShelf5"); }
void UserSettings::setHelpBookShelf(bool b) { setBool("helpBookShelf5", b); }

// -------------------------------------------------------------- sync, push

bool UserSettings::isSyncNotes() const { return boolFor("isSyncNotes"); }
void UserSettings::setIsSyncNotes(bool b) { setBool("isSyncNotes", b); }
bool UserSettings::autoSyncEvernote() const { return boolFor("autoSyncEvernote"); }
void UserSettings::setAutoSyncEvernote(bool b) { setBool("autoSyncEvernote", b); }
bool UserSettings::evernoteWifiOnly() const { return boolFor("evernoteWifiOnly"); }
void UserSettings::setEvernoteWifiOnly(bool b) { setBool("evernoteWifiOnly", b); }
bool UserSettings::bindEvernote() const { return boolFor("bindEvernote"); }
void UserSettings::setBindEvernote(bool b) {
  if (b == bindEvernote()) return;
  setBool("bindEvernote", b);
  NSNotificationCenter::defaultCenter()->postNotificationName_object(kEvernoteBindStatusChanged, nullptr);
}

bool UserSettings::shouldAutoSyncEvernote() const {
  return autoSyncEvernote() && (!evernoteWifiOnly() || QVUtility::isConnectToWiFiNetwork());
}

bool UserSettings::enablePush() const { return boolFor("enablePush"); }
void UserSettings::setEnablePush(bool b) { setBool("enablePush", b); }
Ref<NSString> UserSettings::vkpushRegId() const { return as<NSString>(value("vkpushRegId")); }
void UserSettings::setVkpushRegId(const Ref<NSString>& regID) { put("vkpushRegId", regID); }

// ------------------------------------------------------ top-ups, downloads

NSInteger UserSettings::rechargeEnvironment() const { return integerOf(value("rechargeEnvironment")); }
void UserSettings::setRechargeEnvironment(NSInteger environment) {
  if (environment < 0 || environment > 2) return;
  put("rechargeEnvironment", box(static_cast<long long>(environment)));
}
bool UserSettings::downloadWifiOnly() const { return boolFor("downloadWifiOnly"); }
void UserSettings::setDownloadWifiOnly(bool b) { setBool("downloadWifiOnly", b); }

bool UserSettings::shouldWarnDownloadLargeData(bool large) const {
  return (downloadWifiOnly() || large) && !QVUtility::isConnectToWiFiNetwork();
}
