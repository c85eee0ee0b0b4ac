// Page steps, page numbers and progress; layout and page images.
#include <algorithm>
#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/Fonts/Header/FontManager.h"
#include "Classes/Library/Header/BookInfo.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/EngineBridge/Header/QVEBridgeServices.h"
#include "Classes/EngineBridge/Header/QVPBookWrapper.h"
#include "Classes/EngineBridge/Header/QVPPageWrapper.h"
#include "Classes/Reader/Header/ReadingViewDataSource.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Graphics/Header/NSAttributedString.h"
#include "Platform/Graphics/Header/UIColor.h"
#include "Platform/Graphics/Header/UIFont.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/Graphics/Header/UIImage.h"

namespace {
Ref<UserSettings> userSettings() {
  auto hub = AccountManager::sharedManager();
  return hub ? hub->userSetting() : nullptr;
}
}  // namespace

// ------------------------------------------------------------ page steps

ReadingIndex ReadingViewDataSource::getNextIndexByIndex(const ReadingIndex& index) {
  ReadingIndex copy = index;
  if (index.type == 0 || index.type == 3) {
    copy.type = 0;
    return copy;
  }
  auto table = pageTable();
  if (table && table->getNextPageNumber_ofBook(&copy, bookWrapper_)) return getIndexType(copy);
  if (customLastPage()) return getBookEndIndex();
  copy.type = 0;
  return copy;
}

ReadingIndex ReadingViewDataSource::getPrveIndexByIndex(const ReadingIndex& index) {
  if (index.type == 0) return index;
  ReadingIndex copy = index;
  auto table = pageTable();
  if (table && table->getPreviousPageNumber_ofBook(&copy, bookWrapper_)) return getIndexType(copy);
  copy.type = 0;
  return copy;
}

bool ReadingViewDataSource::isTotalPageReady() { return tableParsed(); }

bool ReadingViewDataSource::allTextPagedBefore(const ReadingIndex& index) {
  auto table = pageTable();
  return table && table->didParsedBeforeReadingIndex(index);
}

bool ReadingViewDataSource::allTextPagedBeforeChapter(int64_t chapter) {
  auto table = pageTable();
  return table && table->didParsedBeforeChapter(chapter);
}

uint64_t ReadingViewDataSource::getPageCount() {
  auto table = pageTable();
  if (!table || !table->parsed()) return 0;
  int64_t n = table->totalPageCount();
  return n > 0 ? static_cast<uint64_t>(n) : 0;
}

uint64_t ReadingViewDataSource::getPageCountForDisplay() {
  uint64_t n = getPageCount();
  if (n == 0) return 0;
  if (firstPageIsCover() && n > 0) --n;
  if (customLastPage() && n > 0) --n;
  return n;
}

int64_t ReadingViewDataSource::getChapterRawIndexByPosition(const QVFlowPosition& pos) {
  if (isPDFFixed()) return pos.chapterIndex - 1;
  if (isEPUB()) return pos.chapterIndex;
  if (isPageTableZoneFormat()) {
    auto table = pageTable();
    if (!table) return 0;
    if (!table->parsed()) return -1;
    return table->getReadingIndexByPosition_bookWrapper(pos, bookWrapper_).chapterIndex;
  }
  return -1;
}

int64_t ReadingViewDataSource::getChapterPageNumberByPosition(const QVFlowPosition& pos) {
  if (isEPUB() || isPDFFixed()) return bookWrapper_ ? bookWrapper_->getPageNumberByPosition(pos) : -1;
  if (isPageTableZoneFormat()) {
    auto table = pageTable();
    if (!table || !table->parsed()) return -1;
    return table->getReadingIndexByPosition_bookWrapper(pos, bookWrapper_).pageNum;
  }
  return -1;
}

int64_t ReadingViewDataSource::getTotalPageNumberByIndex(const ReadingIndex& index) {
  auto table = pageTable();
  if (!table) return -1;
  ReadingIndex i = index;
  if (isPageTableZoneFormat() && i.chapterIndex == -1 && table->parsed()) {
    auto pos = table->getPositionByReadingIndex_bookWrapper(i, bookWrapper_);
    i = table->getReadingIndexByPosition_bookWrapper(pos, bookWrapper_);
    if (i.chapterIndex == -1) i.pageNum -= 1;
  }
  int64_t before = table->totalPageBeforeChapter(i.chapterIndex);
  return before < 0 ? -1 : before + i.pageNum;
}

int64_t ReadingViewDataSource::getTotalPageNumberByPosition(const QVFlowPosition& pos) {
  auto table = pageTable();
  if (!table) return -1;
  int64_t c = getChapterRawIndexByPosition(pos);
  if (table->totalPageBeforeChapter(c + 1) < 0) return -1;
  return getTotalPageNumberByIndex(getReadingIndexWithFlowPos(pos));
}

Ref<NSString> ReadingViewDataSource::getPageNumberStringByIndex(const ReadingIndex& index) {
  if (indexHasNoPage(index)) return ""_ns;
  int64_t n = getTotalPageNumberByIndex(index) + (firstPageIsCover() ? 0 : 1);
  return n > 0 ? NSString::stringWithFormat("%ld", static_cast<long>(n)) : ""_ns;
}

Ref<NSString> ReadingViewDataSource::getTotalPageNumberStringByPosition(const QVFlowPosition& pos) {
  int64_t n = isPDFReflow() ? getTotalPageNumberByIndex(getReadingIndexWithFlowPos(pos))
                            : getTotalPageNumberByPosition(pos);
  n += firstPageIsCover() ? 0 : 1;
  return n >= 1 ? NSString::stringWithFormat("%ld", static_cast<long>(n)) : ""_ns;
}

Ref<NSString> ReadingViewDataSource::getPageNumberAndTotalPageStringByIndex(const ReadingIndex& index) {
  auto page = getPageNumberStringByIndex(index);
  if (page->length() == 0 || !tableParsed()) return page;
  return NSString::stringWithFormat("%@ / %lu", page,
                                    static_cast<unsigned long>(getPageCountForDisplay()));
}

Ref<NSString> ReadingViewDataSource::getParseProgressString() {
  auto table = pageTable();
  if (table && table->parsed()) return ""_ns;
  float p = table ? table->parsedProgressWithBookWrapper(bookWrapper_) : 0;
  return NSString::stringWithFormat("%d", static_cast<int>(p * 100));
}

bool ReadingViewDataSource::isOddPageNumber(const ReadingIndex& index) {
  if (allTextPagedBefore(index)) return getTotalPageNumberByIndex(index) % 2 != 0;
  return index.pageNum % 2 != 0;
}

ReadingIndex ReadingViewDataSource::getIndexByPercent(double p) {
  uint64_t count = getPageCount();
  // Before pagination there is no page to go to (count - 1 would wrap).
  if (count == 0) return ReadingIndexNone();
  int64_t last = static_cast<int64_t>(count - 1);
  int64_t n = p >= 0.99999 ? last : p <= 0.00001 ? 0 : static_cast<int64_t>(last * p + 0.5);
  auto table = pageTable();
  ReadingIndex index = table ? table->getReadingIndexFromTotalPageNumber(n) : ReadingIndexMake(0, 0, 0);
  return getIndexType(index);
}

double ReadingViewDataSource::getPercentForReadingIndex(const ReadingIndex& index) {
  if (index.chapterIndex == 0 && index.pageNum == 0) return 0;
  if (index.type == 3) return 1;
  auto book = bookWrapper_;
  int64_t chapters = book ? book->getChapterCount() : 0;
  if (isEPUB() || isPDFFixed()) {
    auto table = pageTable();
    if (table && index.chapterIndex == chapters - 1 &&
        index.pageNum == table->pageCountOfChapter_ofBook(index.chapterIndex, book) - 1)
      return 1;
    int64_t t = getTotalPageNumberByIndex(index);
    if (t < 0) return chapters > 0 ? static_cast<double>(index.chapterIndex) / chapters : 0;
    uint64_t count = getPageCount();
    return count > 1 ? static_cast<double>(t) / static_cast<double>(count - 1) : 0;
  }
  if (isPDFReflow()) {
    auto table = pageTable();
    int64_t c = table ? table->getPositionByReadingIndex_bookWrapper(index, book).chapterIndex : 0;
    if (book && book->isImageSegmentReflow())
      return c < 2 || chapters < 2 ? 0 : std::min(static_cast<double>(c) / (chapters - 1), 1.0);
    return c == 0 || chapters == 0 ? 0 : std::min(static_cast<double>(c) / chapters, 1.0);
  }
  if (isTXT()) {
    uint64_t size = book ? book->bookFileSize() : 0;
    if (size == 0) return 0;
    auto table = pageTable();
    int64_t at = table ? table->getPositionByReadingIndex_bookWrapper(index, book).atomIndex : 0;
    return static_cast<double>(at) / static_cast<double>(size);
  }
  return 0;
}

double ReadingViewDataSource::getPercentForFlowPosition(const QVFlowPosition& pos) {
  if (pos.chapterIndex == 0 && pos.paraIndex == 0 && pos.atomIndex == 0) return 0;
  auto book = bookWrapper_;
  int64_t chapters = book ? book->getChapterCount() : 0;
  if (isEPUB() || isPDFFixed()) return getPercentForReadingIndex(getReadingIndexWithFlowPos(pos));
  if (isPDFReflow()) {
    int64_t c = pos.chapterIndex;
    if (book && book->isImageSegmentReflow())
      return c < 2 || chapters < 2 ? 0 : std::min(static_cast<double>(c) / (chapters - 1), 1.0);
    return c == 0 || chapters == 0 ? 0 : std::min(static_cast<double>(c) / chapters, 1.0);
  }
  if (isTXT()) {
    uint64_t size = book ? book->bookFileSize() : 0;
    if (size == 0) return 0;
    if (pos.chapterIndex > 1) return 1;
    return std::clamp(static_cast<double>(pos.atomIndex) / static_cast<double>(size), 0.0, 1.0);
  }
  return 0;
}

bool ReadingViewDataSource::isReadingIndexNearBookEnd(const ReadingIndex& index) {
  if (!tableParsed()) return false;
  int64_t left = static_cast<int64_t>(getPageCountForDisplay()) - getTotalPageNumberByIndex(index);
  return left < 26 || getPercentForReadingIndex(index) >= 0.95;
}

// ---------------------------------------------------------------- layout

void ReadingViewDataSource::layoutWithFontSize_andRect(double fontSize, CGRect rect) {
  NSSynchronized lock(renderLock_);
  ++layoutGeneration_;
  auto center = NSNotificationCenter::defaultCenter();
  center->postNotificationName_object(nsstr(kNotifyWillRelayoutText), nullptr);
  auto book = bookWrapper_;
  if (fontSize != 0) {
    curFontSize_ = fontSize;
    if (book) book->setBodyFontSize(fontSize);
  }
  curLayoutRect_ = rect;
  if (book) {
    auto option = QVParseOption::new_();
    option->setChapter(0);
    option->setPageBox(rect);
    option->setDpi(book->deviceDPI());
    option->setPtMode(1);
    QVBookWrapper_ReadingStyle::setReadingStyle(book);
    auto crop = bookSetting_ ? bookSetting_->pageCrop() : BookPageCrop{};
    book->setParseOption_pageCrop_pageCropMirror(option, crop.rect, crop.mirror);
  }
  auto services = QVEBridgeServices::current();
  UIEdgeInsets insets = services.readingEdgeInsets ? services.readingEdgeInsets() : UIEdgeInsets{};
  double w = std::max(0.0, rect.size.width - insets.left - insets.right);
  double h = std::max(0.0, rect.size.height - insets.top - insets.bottom);
  currentPageBreakEnv_ = QVPageBreakEnv::alloc()->initWithWidth_andHeight_andFontSize(
      static_cast<uint64_t>(w), static_cast<uint64_t>(h), curFontSize_);
  if (pageBreaker_) {
    pageBreaker_->start();
    pageBreaker_->startInBackground(currentPageBreakEnv_);
    pageTable_ = pageBreaker_->tableForEnv(currentPageBreakEnv_);
  }
  center->postNotificationName_object(nsstr(kNotifyDidRelayoutText), nullptr);
}

void ReadingViewDataSource::setPageBreakStopFlag(bool stop) {
  NSSynchronized lock(renderLock_);
  if (!pageBreaker_) return;
  if (stop)
    pageBreaker_->stop();
  else
    pageBreaker_->start();
}

void ReadingViewDataSource::clearAndRestartPageBreaker() {
  NSSynchronized lock(renderLock_);
  if (!pageBreaker_) return;
  ++layoutGeneration_;
  pageBreaker_->stopAndClear();
  pageBreaker_->startInBackground(currentPageBreakEnv_);
}

bool ReadingViewDataSource::resetFontFamilyAndRestartPageBreak() {
  {
    NSSynchronized lock(renderLock_);
    ++layoutGeneration_;
    if (pageBreaker_) pageBreaker_->stopAndClear();
  }
  if (!bookWrapper_) return false;
  bookWrapper_->releaseAllPages();
  app_fonts::FontManager::sharedManager()->reloadDefaultFont();
  auto hub = AccountManager::sharedManager();
  auto library = hub ? hub->bookManager() : nullptr;
  auto info = library && bookID_ ? library->getBookInfoByBookID(bookID_) : nullptr;
  // A book without a record counts as not a local import.
  bool storeFont = (!(info && info->isLocalBook()) && isSorvelBook()) || isFictionBook_;
  bool done = QVBookWrapper_ReadingStyle::resetBodyFontFamily(bookWrapper_, storeFont);
  NSSynchronized lock(renderLock_);
  if (pageBreaker_ && currentPageBreakEnv_) {
    pageBreaker_->start();
    pageBreaker_->startInBackground(currentPageBreakEnv_);
  }
  return done;
}

void ReadingViewDataSource::clearCache() {
  if (bookWrapper_) bookWrapper_->freeCaches();
}

void ReadingViewDataSource::setCachedPageIndex(const ReadingIndex& index) {
  if (bookWrapper_) bookWrapper_->setCachedPageIndex(index);
}

void ReadingViewDataSource::cacheAdjacentPage(const ReadingIndex& index) {
  for (const auto& i : {getNextIndexByIndex(index), getPrveIndexByIndex(index)})
    if (i.type == 2) (void)getPage(i);
}

CGRect ReadingViewDataSource::pageCropForPageIndex(int64_t pageIndex) {
  auto crop = bookSetting_ ? bookSetting_->pageCrop() : BookPageCrop{};
  return BookSetting::cropForPage(crop.rect, crop.mirror, pageIndex);
}

Ref<QVPageWrapper> ReadingViewDataSource::getPage(const ReadingIndex& index) {
  auto book = bookWrapper_;
  if (!book) return nullptr;
  // A fixed page is cut by the book's crop, odd pages with the margins
  // mirrored when asked.
  if (isPDFFixed()) {
    if (auto pdf = std::dynamic_pointer_cast<QVPBookWrapper>(book))
      return pdf->getPage_ofChapter_pageCropRect(index.pageNum, index.chapterIndex,
                                                 pageCropForPageIndex(index.chapterIndex));
  }
  if (isEPUB() || isPDFFixed()) return book->getPage_ofChapter(index.pageNum, index.chapterIndex);
  if (isPageTableZoneFormat()) {
    auto table = pageTable();
    auto pos = table ? table->getPositionByReadingIndex_bookWrapper(index, book) : QVFlowPosition{};
    return book->getPageFromPosition(pos);
  }
  return nullptr;
}

Ref<UIImage> ReadingViewDataSource::getImageByIndex_scale_bounds_isError(const ReadingIndex& index,
                                                                         double scale, CGRect bounds,
                                                                         bool* isError) {
  NSSynchronized lock(renderLock_);
  if (indexHasNoPage(index)) {
    if (isError) *isError = true;
    return nullptr;
  }
  if (isError) *isError = false;
  if (customFirstPage() && index.type == 1) return coverPageImageWithTitle();
  auto page = getPage(index);
  if (!page) return nullptr;
  auto settings = userSettings();
  uint64_t mode = settings && settings->isNightTheme() ? 1 : settings && settings->isDeepColorTheme() ? 3 : 0;
  double s = UIGraphicsGetMainScreenScale();
  CGRect b = CGRectMake(bounds.origin.x * s, bounds.origin.y * s, bounds.size.width * s,
                        bounds.size.height * s);
  return page->renderPageWithColorMode_scale_bounds(mode, scale, b);
}

Ref<UIImage> ReadingViewDataSource::coverPageImageWithTitle() {
  double s = UIGraphicsGetMainScreenScale();
  if (s <= 0) s = 1;
  CGSize size = CGSizeMake(curLayoutRect_.size.width / s, curLayoutRect_.size.height / s);
  if (size.width <= 0 || size.height <= 0) return nullptr;
  UIGraphicsBeginImageContextWithOptions(size, false, s);
  auto settings = userSettings();
  bool night = settings && settings->isNightTheme();
  auto background = night ? UIColor::colorWithRed_green_blue_alpha(0.1, 0.1, 0.1, 1)
                          : UIColor::colorWithRed_green_blue_alpha(0.98, 0.96, 0.91, 1);
  auto ink = night ? UIColor::colorWithRed_green_blue_alpha(0.7, 0.7, 0.7, 1)
                   : UIColor::colorWithRed_green_blue_alpha(0.2, 0.2, 0.2, 1);
  background->setFill();
  UIRectFill(CGRectMake(0, 0, size.width, size.height));
  auto title = getBookTitle();
  if (!title || title->length() == 0)
    title = NSBundle::mainBundle()->localizedStringForKey_value_table("STRING_READING_CATALOG_NO_TITLE"_ns,
                                                                      ""_ns, nullptr);
  // Phones and tablets: a size of 768 points or more is a tablet page.
  bool pad = std::min(size.width, size.height) >= 700;
  auto font = QVResourceObjects::createFontNamedFzssWithSize(pad ? 36 : 32);
  double m = pad ? 0.2 : 0.15, t = pad ? 0.25 : 0.2, b = pad ? 0.3 : 0.25;
  CGRect box = CGRectIntegral(CGRectMake(size.width * m, size.height * t,
                                         size.width - 2 * size.width * m,
                                         size.height - size.height * t - size.height * b));
  auto attributes = NSDictionary::of({{id(NSFontAttributeName), font}, {id(NSForegroundColorAttributeName), ink}});
  NSString_NSStringDrawing::drawWithRect_options_attributes_context(
      title, box, NSStringDrawingUsesLineFragmentOrigin | NSStringDrawingTruncatesLastVisibleLine,
      attributes, nullptr);
  auto image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image;
}

double ReadingViewDataSource::getPageAspectRatioForIndex(const ReadingIndex& index) {
  auto book = bookWrapper_;
  if (!book) return 0;
  auto page = indexHasNoPage(index) ? nullptr : getPage(index);
  return page ? page->aspectRatio() : book->getDefaultAspectRatio();
}

void ReadingViewDataSource::aquireRenderLock() { NSSynchronized lock(renderLock_); }

void ReadingViewDataSource::clearPageByReadingIndex(const ReadingIndex& index) {
  if (!ReadingIndexTypeHasPageImage(index.type)) return;
  // The block keeps the data source, so it never runs on a closed book.
  auto me = self();
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [me, index] {
    QVEngineWork work;
    if (!work) return;
    NSSynchronized lock(me->renderLock_);
    if (me->bookWrapper_) me->bookWrapper_->freePageCache_ofChapter(index.pageNum, index.chapterIndex);
  });
}
