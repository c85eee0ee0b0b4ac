// The last-reading snapshot and the coordinator's book hand-offs.
#include <cmath>
#include <filesystem>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/App/Header/CoordinatingMediator.h"
#include "Classes/BaseModule/Categories/Header/QVUtility.h"
#include "Classes/BaseModule/Categories/Header/UIImage_QVExtend.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/Library/Header/BookInfo.h"
#include "Classes/Reader/Header/BookSetting.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Platform/Graphics/Header/UIImage.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/UIKit/Header/UIApplication.h"

namespace {

Ref<NSString> contextBookId(const Ref<NSDictionary>& context) {
  auto id = context ? as<NSString>(context->objectForKey("book_id"_ns)) : nullptr;
  return id && id->length() ? id : nullptr;
}

// Values of the wrong type count as missing.
Ref<NSNumber> numberIn(const Ref<NSDictionary>& d, const char* key) {
  return as<NSNumber>(d->objectForKey(NSString::fromUTF8(key)));
}
Ref<NSString> stringIn(const Ref<NSDictionary>& d, const char* key) {
  return as<NSString>(d->objectForKey(NSString::fromUTF8(key)));
}

bool sameText(const Ref<NSString>& stored, const Ref<NSString>& current) {
  return stored && current && stored->isEqualToString(current);
}

double widened(const Ref<NSNumber>& n) { return static_cast<double>(static_cast<float>(n->doubleValue())); }

// The file's write time and size; false when it is not there.
bool fileStamp(const Ref<NSString>& path, int64_t* stamp, int64_t* size) {
  std::error_code ec;
  const std::filesystem::path p(path->utf8());
  const auto time = std::filesystem::last_write_time(p, ec);
  if (ec) return false;
  const auto bytes = std::filesystem::file_size(p, ec);
  if (ec) return false;
  *stamp = static_cast<int64_t>(time.time_since_epoch().count());
  *size = static_cast<int64_t>(bytes);
  return true;
}

}  // namespace

void CoordinatingMediator::saveLastReadingConfig_modifyDate_screenshot(bool doublePage, const Ref<NSDate>& date,
                                                                       const Ref<UIImage>& screenshot) {
  auto bookId = contextBookId(openingBookContext_);
  if (!bookId) return;
  auto configPath = AccountManager::bookLastReadConfigFile(bookId);
  auto picturePath = AccountManager::bookLastScreenShotFile(bookId);
  if (!configPath || !picturePath) return;
  auto s = AccountManager::sharedManager()->userSetting();
  if (!s) return;
  auto record = NSMutableDictionary::dictionary();
  auto put = [&](const char* key, const id& value) {
    if (value) record->setObject_forKey(value, NSString::fromUTF8(key));
  };
  put("kernelVersion", DocKernelAdapter::getKernelVersion());
  put("fontSize", NSNumber::numberWithDouble(s->fontSize()));
  put("readingTheme", NSNumber::numberWithUnsignedInt(s->readingTheme()));
  put("doublePage", NSNumber::numberWithBool(doublePage));
  put("convertCHT", NSNumber::numberWithBool(s->convertCHT()));
  put("readingStyle", NSNumber::numberWithUnsignedInt(static_cast<uint32_t>(s->readingStyle())));
  auto style = s->getReadingStyleValue();
  put("readingLineGap", NSNumber::numberWithFloat(static_cast<float>(style.lineGap)));
  put("readingParaSpacing", NSNumber::numberWithFloat(static_cast<float>(style.paraSpacing)));
  put("readingFirstLineIndent", NSNumber::numberWithFloat(static_cast<float>(style.firstLineIndent)));
  put("fileLastModifyDate", date);
  put("defaultChFont", s->currentChineseFontName());
  put("defaultEnFont", s->currentEnglishFontName());
  put("BodyChFont", s->currentChineseBodyFontName());
  if (auto setting = BookSetting::alloc()->initWithBookID(bookId))
    put("readingMode", NSNumber::numberWithUnsignedInt(static_cast<uint32_t>(setting->readingMode())));
  QVUtility::createDirectoryForFile(configPath);
  record->writeToFile_atomically(configPath, true);
  keptPicture_ = {};
  if (!screenshot) return;
  auto png = UIImagePNGRepresentation(screenshot);
  if (!png) return;
  QVUtility::createDirectoryForFile(picturePath);
  if (!png->writeToFile_atomically(picturePath, true)) return;
  KeptPicture kept{screenshot, picturePath};
  if (!fileStamp(picturePath, &kept.stamp, &kept.size)) return;
  keptPicture_ = kept;
  if (!watchesMemory_) {
    watchesMemory_ = true;
    Weak<CoordinatingMediator> weak = self();
    observers_.push_back(NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
        UIApplicationDidReceiveMemoryWarningNotification, nullptr, nullptr,
        [weak](const Ref<NSNotification>&) {
          if (auto me = weak.lock()) me->keptPicture_ = {};
        }));
  }
}

Ref<UIImage> CoordinatingMediator::getLastReadingScreenShot(bool doublePage) {
  auto bookId = contextBookId(openingBookContext_);
  if (!bookId) return nullptr;
  auto configPath = AccountManager::bookLastReadConfigFile(bookId);
  auto picturePath = AccountManager::bookLastScreenShotFile(bookId);
  if (!configPath || !picturePath) return nullptr;
  auto hub = AccountManager::sharedManager();
  auto s = hub->userSetting();
  auto setting = BookSetting::alloc()->initWithBookID(bookId);
  auto record = NSDictionary::dictionaryWithContentsOfFile(configPath);
  if (!s || !record) return nullptr;

  auto kernel = stringIn(record, "kernelVersion");
  if (!sameText(kernel, DocKernelAdapter::getKernelVersion())) return nullptr;
  auto fontSize = numberIn(record, "fontSize");
  if (!fontSize || widened(fontSize) != s->fontSize()) return nullptr;
  auto theme = numberIn(record, "readingTheme");
  auto twoPages = numberIn(record, "doublePage");
  if (!twoPages || twoPages->boolValue() != doublePage) return nullptr;
  // Another theme is accepted only for pages shown as they are printed.
  if (!theme || theme->unsignedIntValue() != s->readingTheme())
    if (!setting || setting->isReflow()) return nullptr;
  auto cht = numberIn(record, "convertCHT");
  if (!cht || cht->boolValue() != s->convertCHT()) return nullptr;
  // The record keeps whole seconds, so the file's date is compared so too.
  auto stored = as<NSDate>(record->objectForKey("fileLastModifyDate"_ns));
  auto current = hub->bookFileModifyDate(bookId);
  if (!stored || !current ||
      std::floor(stored->timeIntervalSince1970()) != std::floor(current->timeIntervalSince1970()))
    return nullptr;
  // A font the settings have none of is left out of the record, so
  // missing on both sides is the same font.
  auto sameFont = [](const Ref<NSString>& stored, const Ref<NSString>& current) {
    return (!stored && !current) || sameText(stored, current);
  };
  if (!sameFont(stringIn(record, "defaultChFont"), s->currentChineseFontName()) ||
      !sameFont(stringIn(record, "defaultEnFont"), s->currentEnglishFontName()) ||
      !sameFont(stringIn(record, "BodyChFont"), s->currentChineseBodyFontName()))
    return nullptr;
  auto mode = numberIn(record, "readingMode");
  if (!mode || !setting || static_cast<int32_t>(mode->unsignedIntValue()) != setting->readingMode()) return nullptr;
  auto styleNumber = numberIn(record, "readingStyle");
  int32_t style = styleNumber ? static_cast<int32_t>(styleNumber->unsignedIntValue()) : 1;
  if (style != s->readingStyle()) return nullptr;
  if (style == 4) {
    auto now = s->getReadingStyleValue();
    auto gap = numberIn(record, "readingLineGap"), para = numberIn(record, "readingParaSpacing"),
         indent = numberIn(record, "readingFirstLineIndent");
    if (!gap || !para || !indent || widened(gap) != now.lineGap || widened(para) != now.paraSpacing ||
        widened(indent) != now.firstLineIndent)
      return nullptr;
  }
  // The picture this coordinator saved last, while the file is the same.
  int64_t stamp = 0, size = -1;
  if (keptPicture_.image && keptPicture_.path->isEqualToString(picturePath) && fileStamp(picturePath, &stamp, &size) &&
      stamp == keptPicture_.stamp && size == keptPicture_.size)
    return keptPicture_.image;
  return UIImage::imageWithContentsOfFile(picturePath);
}

void CoordinatingMediator::removeLastReadingConfig() {
  auto bookId = contextBookId(openingBookContext_);
  if (!bookId) return;
  keptPicture_ = {};
  auto fm = NSFileManager::defaultManager();
  if (auto p = AccountManager::bookLastReadConfigFile(bookId)) fm->removeItemAtPath_error(p, nullptr);
  if (auto p = AccountManager::bookLastScreenShotFile(bookId)) fm->removeItemAtPath_error(p, nullptr);
}

void CoordinatingMediator::directCloseBook() {
  if (activeControllerType_ != 4) return;
  UIApplication::sharedApplication()->setStatusBarHidden(false);
  Weak<CoordinatingMediator> weak = self();
  animatedCloseBookWithCompletion([weak] {
    auto me = weak.lock();
    if (!me || !me->main_) return;
    if (me->main_->isShowingBookShelf())
      me->setActiveControllerType(1);
    else if (me->main_->isShowingBookStore())
      me->setActionControllerType(2);
    else if (me->main_->isShowingDiscovery())
      me->setActionControllerType(13);
  });
}

void CoordinatingMediator::showBookFromExternalApp(const Ref<BookInfo>& book) {
  if (!book) return;
  if (auto s = AccountManager::sharedManager()->userSetting()) {
    s->setLastBookId(nullptr);
    s->save();
  }
  auto bookId = book->bookID();
  Weak<CoordinatingMediator> weak = self();
  auto open = [weak, bookId] {
    if (auto me = weak.lock(); me && bookId)
      me->requestViewChangeByTag_parameters(4, NSDictionary::of({{"book_id"_ns, bookId}}));
  };
  if (activeControllerType_ == 4) {
    UIApplication::sharedApplication()->setStatusBarHidden(false);
    animatedCloseBookWithCompletion([weak, open] {
      auto me = weak.lock();
      if (!me) return;
      if (me->main_ && me->main_->isShowingBookShelf())
        me->setActiveControllerType(1);
      else if (me->main_ && me->main_->isShowingBookStore())
        me->setActionControllerType(2);
      else if (me->main_ && me->main_->isShowingDiscovery())
        me->setActionControllerType(13);
      open();
    });
  } else {
    open();
  }
}

void CoordinatingMediator::showBuyBookViewByBookId_withNavIndex_bookIsFiction(const Ref<NSString>& bookId, NSInteger,
                                                                             bool fiction) {
  if (!bookId) return;
  Weak<CoordinatingMediator> weak = self();
  auto info = NSDictionary::of({{"book_id"_ns, bookId}, {"is_fiction"_ns, NSNumber::numberWithBool(fiction)}});
  auto page = [weak, info] {
    auto me = weak.lock();
    if (!me || !me->main_) return;
    if (auto store = me->main_->bookStorePageViewController()) store->showBookDetailWithBookInfos(info);
  };
  if (activeControllerType_ == 4) {
    UIApplication::sharedApplication()->setStatusBarHidden(false);
    auto last = openingBookContext_ ? as<NSNumber>(openingBookContext_->objectForKey("last_controller_type"_ns))
                                    : nullptr;
    int32_t type = last ? last->intValue() : 1;
    animatedCloseBookWithCompletion([weak, page, type] {
      if (auto me = weak.lock()) me->setActiveControllerType(type);
      page();
    });
  } else {
    requestViewChangeByTag(2);
    page();
  }
}

void CoordinatingMediator::showBuyBookViewFromBookId_toBookId_fromIsFiction_toIsFiction(const Ref<NSString>&,
                                                                                         const Ref<NSString>& toBookId,
                                                                                         bool, bool toIsFiction) {
  showBuyBookViewByBookId_withNavIndex_bookIsFiction(toBookId, 0, toIsFiction);
}
