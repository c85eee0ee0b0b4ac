#include "Classes/Reader/Header/BookSetting.h"

#include <algorithm>
#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/BaseModule/Categories/Header/QVUtility.h"
#include "Classes/Library/Header/BookInfo.h"
#include "Classes/Library/Header/BookManager.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Foundation/Header/NSPropertyList.h"
#include "Platform/Foundation/Header/NSValue.h"

const char* const kBookSettingChangedNotification = "BookSettingChangedNotification";

namespace {

using Lock = std::lock_guard<std::mutex>;

// Numbers and strings both answer the usual conversions.
bool readInteger(const id& v, long long* out) {
  if (auto n = as<NSNumber>(v)) return *out = n->longLongValue(), true;
  if (auto s = as<NSString>(v)) return *out = s->longLongValue(), true;
  return false;
}
bool readReal(const id& v, double* out) {
  if (auto n = as<NSNumber>(v)) return *out = n->doubleValue(), true;
  if (auto s = as<NSString>(v)) return *out = s->doubleValue(), true;
  return false;
}
bool readBool(const id& v, bool* out) {
  if (auto n = as<NSNumber>(v)) return *out = n->boolValue(), true;
  if (auto s = as<NSString>(v)) return *out = s->boolValue(), true;
  return false;
}
Ref<NSString> readString(const id& v) {
  if (auto s = as<NSString>(v)) return s;
  return nullptr;
}

// The file is outside data: a crop that does not read as four finite
// numbers with a kept width and height above 0 keeps the whole page,
// where zeros would blank every page.
CGRect readCrop(const Ref<NSString>& text) {
  const CGRect whole = CGRectMake(0, 0, 1, 1);
  if (!text) return whole;
  CGRect r = CGRectFromString(text);
  if (!std::isfinite(r.origin.x) || !std::isfinite(r.origin.y) || !std::isfinite(r.size.width) ||
      !std::isfinite(r.size.height) || !(r.size.width > 0) || !(r.size.height > 0))
    return whole;
  r.origin.x = std::min(r.origin.x, 0.0);
  r.origin.y = std::min(r.origin.y, 0.0);
  r.size.width = std::min(r.size.width, 1.0);
  r.size.height = std::min(r.size.height, 1.0);
  return r;
}

CGPoint readPoint(const Ref<NSString>& text) {
  CGPoint p = text ? CGPointFromString(text) : CGPointZero;
  if (!std::isfinite(p.x)) p.x = 0;
  if (!std::isfinite(p.y)) p.y = 0;
  return p;
}

}  // namespace

bool BookSetting::userPageLayoutIsHorzFlip(int32_t layout) {
  return layout == 0 || layout == 2 || layout == 3;
}

CGRect BookSetting::cropForPage(CGRect stored, bool mirror, int64_t pageIndex) {
  if (!mirror || pageIndex % 2 == 0) return stored;
  CGRect r = stored;
  r.origin.x = std::min(stored.size.width - 1 - stored.origin.x, 0.0);
  return r;
}

Ref<BookSetting> BookSetting::initWithBookID(const Ref<NSString>& bookID) {
  auto hub = AccountManager::sharedManager();
  auto library = hub ? hub->bookManager() : nullptr;
  auto info = library && bookID ? library->getBookInfoByBookID(bookID) : nullptr;
  if (!info) return nullptr;
  return initWithBookID_format(bookID, static_cast<int32_t>(info->format()));
}

Ref<BookSetting> BookSetting::initWithBookID_format(const Ref<NSString>& bookID, int32_t format) {
  {
    Lock lock(mutex_);
    bookID_ = bookID;
    format_ = format;
    readingMode_ = format == 2 ? 2 : 1;
  }
  loadConfig();
  BookSettingCache::shareCache()->cacheBookSetting_forBookID(self(), bookID);
  return self();
}

void BookSetting::loadConfig() {
  auto id_ = bookID();
  auto hub = AccountManager::sharedManager();
  auto path = hub && id_ ? hub->userBookSettingFileForBook(id_) : nullptr;
  if (!path) return;
  auto plist = NSPropertyListSerialization::propertyListWithContentsOfFile(path, nullptr);
  loadConfigFromDictionary(as<NSDictionary>(plist));
}

void BookSetting::loadConfigFromData(const Ref<NSData>& data) {
  if (!data) return;
  auto plist = NSPropertyListSerialization::propertyListWithData_options_format_error(
      data, NSPropertyListImmutable, nullptr, nullptr);
  loadConfigFromDictionary(as<NSDictionary>(plist));
}

void BookSetting::loadConfigFromDictionary(const Ref<NSDictionary>& d) {
  if (!d) return;
  auto key = [&](const char* k) { return d->objectForKey(nsstr(k)); };
  Lock lock(mutex_);
  long long i = 0;
  double r = 0;
  bool b = false;
  if (readInteger(key("readingMode"), &i)) readingMode_ = static_cast<int32_t>(i);
  if (readInteger(key("comicFrameIndex"), &i)) comicFrameIndex_ = i;
  pageCropRect_ = readCrop(readString(key("pageCropRect")));
  pageCropMirror_ = readBool(key("pageCropMirror"), &b) && b;
  if (readReal(key("lastZoomFactor"), &r)) {
    float f = static_cast<float>(r);
    lastZoomFactor_ = std::isnan(f) ? 0.0 : std::max(0.0, static_cast<double>(f));
  }
  if (auto v = key("lastPageOffset")) lastPageOffset_ = readPoint(readString(v));
  if (auto v = key("lastContinousOffset")) lastContinousOffset_ = readPoint(readString(v));
  if (readInteger(key("userPageLayout"), &i)) userPageLayout_ = static_cast<int32_t>(i);
  if (readBool(key("syncPlayAndPage"), &b)) syncPlayAndPage_ = b;
  if (readInteger(key("playingChapterIndex"), &i)) playingChapterIndex_ = i;
  if (readInteger(key("playingOverlayIndex"), &i)) playingOverlayIndex_ = i;
  if (readReal(key("playingOverlayTime"), &r)) playingOverlayTime_ = static_cast<float>(r);
}

Ref<NSDictionary> BookSetting::configDictionary() const {
  Lock lock(mutex_);
  if (format_ == 2) {
    return NSDictionary::of({
        {"readingMode"_ns, NSNumber::numberWithInteger(readingMode_)},
        {"pageCropRect"_ns, NSStringFromCGRect(pageCropRect_)},
        {"pageCropMirror"_ns, NSNumber::numberWithBool(pageCropMirror_)},
        {"lastZoomFactor"_ns, NSNumber::numberWithDouble(lastZoomFactor_)},
        {"lastPageOffset"_ns, NSStringFromCGPoint(lastPageOffset_)},
        {"lastContinousOffset"_ns, NSStringFromCGPoint(lastContinousOffset_)},
        {"userPageLayout"_ns, NSNumber::numberWithInteger(userPageLayout_)},
    });
  }
  if (format_ == 3) {
    return NSDictionary::of({
        {"comicFrameIndex"_ns, NSNumber::numberWithInteger(comicFrameIndex_)},
        {"syncPlayAndPage"_ns, NSNumber::numberWithBool(syncPlayAndPage_)},
        {"playingChapterIndex"_ns, NSNumber::numberWithInteger(playingChapterIndex_)},
        {"playingOverlayIndex"_ns, NSNumber::numberWithInteger(playingOverlayIndex_)},
        {"playingOverlayTime"_ns, NSNumber::numberWithFloat(playingOverlayTime_)},
    });
  }
  return nullptr;
}

void BookSetting::save() {
  auto dict = configDictionary();
  auto hub = AccountManager::sharedManager();
  auto id_ = bookID();
  // Nil for an id that names no folder inside "Books" ("", ".", ".."):
  // nothing is written then.
  auto path = hub && id_ ? hub->userBookSettingFileForBook(id_) : nullptr;
  if (path) {
    QVUtility::createDirectoryForFile(path);
    if (dict) NSPropertyListSerialization::writePropertyList_toFile(dict, path, nullptr);
  }
  NSNotificationCenter::defaultCenter()->postNotificationName_object(
      nsstr(kBookSettingChangedNotification), self());
}

bool BookSetting::isReflow() const { return readingMode() == 1; }

void BookSetting::resetPageZoomAndOffset() {
  Lock lock(mutex_);
  lastZoomFactor_ = 1.0;
  lastPageOffset_ = CGPointZero;
  lastContinousOffset_ = CGPointZero;
}

BookPageCrop BookSetting::pageCrop() const {
  Lock lock(mutex_);
  return {pageCropRect_, pageCropMirror_};
}

#define BOOK_SETTING_FIELD(Type, getter, Setter, field) \
  Type BookSetting::getter() const {                    \
    Lock lock(mutex_);                                  \
    return field;                                       \
  }                                                     \
  void BookSetting::Setter(Type v) {                    \
    Lock lock(mutex_);                                  \
    field = v;                                          \
  }

Ref<NSString> BookSetting::bookID() const {
  Lock lock(mutex_);
  return bookID_;
}
int32_t BookSetting::format() const {
  Lock lock(mutex_);
  return format_;
}
BOOK_SETTING_FIELD(int32_t, readingMode, setReadingMode, readingMode_)
BOOK_SETTING_FIELD(int64_t, comicFrameIndex, setComicFrameIndex, comicFrameIndex_)
BOOK_SETTING_FIELD(CGRect, pageCropRect, setPageCropRect, pageCropRect_)
BOOK_SETTING_FIELD(bool, pageCropMirror, setPageCropMirror, pageCropMirror_)
BOOK_SETTING_FIELD(double, lastZoomFactor, setLastZoomFactor, lastZoomFactor_)
BOOK_SETTING_FIELD(CGPoint, lastPageOffset, setLastPageOffset, lastPageOffset_)
BOOK_SETTING_FIELD(CGPoint, lastContinousOffset, setLastContinousOffset, lastContinousOffset_)
BOOK_SETTING_FIELD(int32_t, userPageLayout, setUserPageLayout, userPageLayout_)
BOOK_SETTING_FIELD(bool, horizontalFlip, setHorizontalFlip, horizontalFlip_)
BOOK_SETTING_FIELD(bool, continousPage, setContinousPage, continousPage_)
BOOK_SETTING_FIELD(int32_t, pageScale, setPageScale, pageScale_)
BOOK_SETTING_FIELD(int32_t, pageLayout, setPageLayout, pageLayout_)
BOOK_SETTING_FIELD(bool, syncPlayAndPage, setSyncPlayAndPage, syncPlayAndPage_)
BOOK_SETTING_FIELD(int64_t, playingChapterIndex, setPlayingChapterIndex, playingChapterIndex_)
BOOK_SETTING_FIELD(int64_t, playingOverlayIndex, setPlayingOverlayIndex, playingOverlayIndex_)
BOOK_SETTING_FIELD(float, playingOverlayTime, setPlayingOverlayTime, playingOverlayTime_)
#undef BOOK_SETTING_FIELD

// ------------------------------------------------------------------ cache

Ref<BookSettingCache> BookSettingCache::shareCache() {
  static const Ref<BookSettingCache> shared = BookSettingCache::new_();
  return shared;
}

void BookSettingCache::cacheBookSetting_forBookID(const Ref<BookSetting>& setting,
                                                  const Ref<NSString>& bookID) {
  std::lock_guard<std::mutex> lock(mutex_);
  cachedBookID_ = bookID;
  bookSetting_ = setting;
}

Ref<BookSetting> BookSettingCache::bookSettingForID(const Ref<NSString>& bookID) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (cachedBookID_ && bookID && cachedBookID_->isEqualToString(bookID)) return bookSetting_;
    cachedBookID_ = bookID;
    bookSetting_ = nullptr;
  }
  // Made outside the lock: a new object puts itself in the cache.
  auto made = BookSetting::alloc()->initWithBookID(bookID);
  std::lock_guard<std::mutex> lock(mutex_);
  // Another thread may have asked for another id meanwhile; its entry stays.
  if (cachedBookID_ && bookID && cachedBookID_->isEqualToString(bookID)) bookSetting_ = made;
  return made;
}

BookPageCrop BookSettingCache::pageCropForBookID(const Ref<NSString>& bookID) {
  auto setting = bookSettingForID(bookID);
  return setting ? setting->pageCrop() : BookPageCrop{};
}

Ref<NSString> BookSettingCache::cachedBookID() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return cachedBookID_;
}

Ref<BookSetting> BookSettingCache::bookSetting() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bookSetting_;
}
