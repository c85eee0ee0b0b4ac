// The paginator's page-info file: the page tables of the screen's content
// sizes are made when the book opens and filled from the file, and the file
// is written as pagination goes on.
#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/QVBookWrapper.h"
#include "Classes/Reader/Header/BookSetting.h"
#include "Classes/Reader/Header/ReadingViewDataSource.h"
#include "Platform/Foundation/Header/NSFileManager.h"

namespace {

std::string textOf(const Ref<NSString>& s) { return s ? s->utf8() : std::string(); }

QVDeviceClass deviceClass() {
  if (QVLayoutBase::isPadIdiom()) return QVLayoutBase::isIPadMini() ? QVDeviceClass::kIPadMini : QVDeviceClass::kIPad;
  if (QVLayoutBase::isIPhone6Plus()) return QVDeviceClass::kIPhone6Plus;
  if (QVLayoutBase::isIPhone6()) return QVDeviceClass::kIPhone6;
  return QVDeviceClass::kIPhone;
}

}  // namespace

bool ReadingViewDataSource::needSavePageTable() const {
  if (bookFormat_ == 1 || bookFormat_ == 3 || isFictionBook_) return true;
  return bookFormat_ == 2 && isReflow() && !(bookWrapper_ && bookWrapper_->isImageSegmentReflow());
}

QVPageInfoSettings ReadingViewDataSource::pageInfoSettings(const Ref<QVBookWrapper>& book,
                                                           const Ref<NSString>& bookID) {
  QVPageInfoSettings s;
  auto revision = book ? book->getBookRevision() : nullptr;
  s.revision = revision && revision->length() ? revision->utf8() : "0";
  s.kernelVersion = textOf(DocKernelAdapter::getKernelVersion());
  auto hub = AccountManager::sharedManager();
  if (auto date = hub->bookFileModifyDate(bookID)) s.fileDate = date->timeIntervalSince1970();
  if (auto user = hub->userSetting()) {
    s.bodyChFont = textOf(user->currentChineseBodyFontName());
    s.defaultChFont = textOf(user->currentChineseFontName());
    s.defaultEnFont = textOf(user->currentEnglishFontName());
    s.readingStyle = user->readingStyle();
    const QVReadingStyleValue v = user->getReadingStyleValue();
    s.lineGap = static_cast<float>(v.lineGap);
    s.paraSpacing = static_cast<float>(v.paraSpacing);
    s.firstLineIndent = static_cast<float>(v.firstLineIndent);
  }
  const BookPageCrop crop = BookSettingCache::shareCache()->pageCropForBookID(bookID);
  s.pageCrop = crop.rect;
  s.pageCropMirror = crop.mirror;
  return s;
}

void ReadingViewDataSource::addSupportedPageTables() {
  if (!pageBreaker_ || !bookWrapper_) return;
  const int64_t chapters = bookWrapper_->getChapterCount();
  const float scale = QVLayoutBase::getValueWithScale(1);
  const CGSize size = QVLayoutBase::getPortraitScreenBoundsSize();
  const UIEdgeInsets m = QVResourceObjects::shareObject()->currentReadingEdgeInsets();
  const double w = std::round(scale * static_cast<float>(size.width));
  const double h = std::round(scale * static_cast<float>(size.height));
  auto add = [&](double width, double height) {
    if (width <= 0 || height <= 0) return;
    pageBreaker_->addPageTableForWidth_height_chapterCount(static_cast<uint64_t>(width), static_cast<uint64_t>(height),
                                                           chapters, deviceClass(), scale);
  };
  add(std::trunc(w - m.left - m.right), std::trunc(h - m.top - m.bottom));
  // The half-width page of the two-page landscape layout.
  if (QVLayoutBase::isPadIdiom())
    add(std::trunc(std::floor(h / 2) - m.left - m.right), std::trunc(w - m.top - m.bottom));
}

void ReadingViewDataSource::loadPageInfo() {
  if (!pageBreaker_ || !bookID_ || !needSavePageTable()) return;
  Weak<PageBreaker> weak = pageBreaker_;
  QVPageInfoFile::load(AccountManager::bookPageInfoFile(bookID_), AccountManager::bookPageInfoFileOld(bookID_),
                       pageInfoSettings(bookWrapper_, bookID_), [weak](const std::string& key, const Ref<NSArray>& numbers) {
                         auto breaker = weak.lock();
                         auto env = QVPageBreakEnv::alloc()->initWithString(NSString::fromUTF8(key));
                         auto table = breaker && env ? breaker->tableForEnv(env) : nullptr;
                         if (table) table->setNumbers(numbers);
                       });
}

void ReadingViewDataSource::savePageInfo(const Weak<PageBreaker>& weak, const Ref<NSString>& bookID) {
  auto breaker = weak.lock();
  if (!breaker || !bookID) return;
  // Without the book's folder nothing is written: a shelf book read in
  // place gets its folder now; a book read from elsewhere, or removed, goes
  // on paginating for the open book without a file.
  auto files = NSFileManager::defaultManager();
  auto dir = AccountManager::bookDataDir(bookID);
  if (!dir) return;
  if (!files->fileExistsAtPath(dir)) {
    auto book = AccountManager::sharedManager()->bookDataFile(bookID);
    if (!book || !files->fileExistsAtPath(book) ||
        !files->createDirectoryAtPath_withIntermediateDirectories_attributes_error(dir, true, nullptr, nullptr))
      return;
  }
  auto pageBreaks = NSMutableDictionary::dictionary();
  for (const auto& key : breaker->tableKeys()) {
    auto env = QVPageBreakEnv::alloc()->initWithString(NSString::fromUTF8(key));
    auto table = env ? breaker->tableForEnv(env) : nullptr;
    auto numbers = table ? table->getNumbers() : nullptr;
    if (numbers) pageBreaks->setObject_forKey(numbers, NSString::fromUTF8(key));
  }
  QVPageInfoFile::save(AccountManager::bookPageInfoFile(bookID), pageInfoSettings(breaker->bookWrapper(), bookID), pageBreaks);
}
