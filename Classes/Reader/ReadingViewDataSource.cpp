#include "Classes/Reader/Header/ReadingViewDataSource.h"

#include "Classes/EngineBridge/Header/QVPPageTables.h"
#include "Classes/EngineBridge/Header/QVTPageTable.h"

#include <algorithm>
#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/DocUtil.h"
#include "Classes/EngineBridge/Header/QVEBridgeServices.h"
#include "Classes/Library/Header/BookInfo.h"
#include "Classes/Reader/Header/QVEFictionPageTable.h"
#include "Classes/Library/Header/BookManager.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSFileManager.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Graphics/Header/UIGraphics.h"

const char* const kNotifyWillRelayoutText = "sorvel_notify_will_relayout_text";
const char* const kNotifyDidRelayoutText = "sorvel_notify_did_relayout_text";

namespace {

Ref<NSString> localized(const char* key) {
  return NSBundle::mainBundle()->localizedStringForKey_value_table(nsstr(key), ""_ns, nullptr);
}

Ref<UserSettings> userSettings() {
  auto hub = AccountManager::sharedManager();
  return hub ? hub->userSetting() : nullptr;
}

Ref<BookInfo> bookInfoFor(const Ref<NSString>& bookID) {
  auto hub = AccountManager::sharedManager();
  auto library = hub ? hub->bookManager() : nullptr;
  return library && bookID ? library->getBookInfoByBookID(bookID) : nullptr;
}

}  // namespace

Ref<ReadingViewDataSource> ReadingViewDataSource::init() {
  bookFormat_ = 3;
  renderLock_ = NSObject::new_();
  return self();
}

ReadingViewDataSource::~ReadingViewDataSource() { closeBook(); }

Ref<NSArray> ReadingViewDataSource::defaultBookFilenames() {
  static const Ref<NSArray> names = NSArray::arrayWithVector(
      {nsstr("小时代3.0：刺金时代（节选）.epub"), nsstr("极简欧洲史（节选）.epub"),
       nsstr("正能量（节选）.epub")});
  return names;
}

void ReadingViewDataSource::closeBook() {
  ++layoutGeneration_;
  if (dataModel_) dataModel_->setBookWrapper(nullptr);
  if (pageBreaker_) {
    pageBreaker_->stopAndClear();
    pageBreaker_->waitUntilIdle();
    pageBreaker_->releaseBookWrapper();
  }
  if (bookWrapper_) {
    NSSynchronized lock(renderLock_);
    DocKernelAdapter::closeBook(bookWrapper_);
  }
}

// ------------------------------------------------------------- opening

bool ReadingViewDataSource::loadBookWithID_path_error(const Ref<NSString>& bookID,
                                                      const Ref<NSString>& path,
                                                      Ref<NSString>* error) {
  return loadBookWithID_path_password_error(bookID, path, nullptr, error);
}

bool ReadingViewDataSource::loadBookWithID_path_password_error(const Ref<NSString>& bookID,
                                                               const Ref<NSString>& path,
                                                               const Ref<NSString>& password,
                                                               Ref<NSString>* error) {
  return loadBookWithID_path_password_position_error(bookID, path, password, QVFlowPositionNone(),
                                                     error);
}

bool ReadingViewDataSource::loadBookWithID_path_password_position_error(
    const Ref<NSString>& bookID, const Ref<NSString>& path, const Ref<NSString>& password,
    QVFlowPosition position, Ref<NSString>* error) {
  auto info = bookInfoFor(bookID);
  isTrialBook_ = info && info->isTrialBook();
  isRecommendedBook_ = info && info->isRecommendedBook();
  isFictionBook_ = info && info->isFictionBook();
  if (!isFictionBook_ && !(path && NSFileManager::defaultManager()->fileExistsAtPath(path))) {
    if (error) *error = localized("STRING_READING_FILE_DELETED");
    return false;
  }
  bookID_ = bookID;
  // A serial is read through the EPUB engine, whatever its record says.
  bookFormat_ = isFictionBook_ ? 3 : info ? static_cast<int32_t>(info->format()) : 0;
  bookSetting_ = BookSetting::alloc()->initWithBookID_format(bookID, bookFormat_);
  bookWrapper_ = nullptr;
  {
    NSSynchronized lock(renderLock_);
    chapterList_ = nullptr;
  }

  Ref<QVBookWrapper> book;
  if (isFictionBook_) {
    if (!fictionDataModel_) fictionDataModel_ = ReadingFictionModel::alloc()->initWithBookID_fromWeb(bookID, false);
    book = DocKernelAdapter::openFictionBook_bookId_tocInfo_andWorkingDir(
        path, bookID, fictionDataModel_->fictionTocInfo(), nullptr);
  } else {
    book = DocKernelAdapter::openBook_withPassword_andWorkingDir_reflow(path, password, nullptr,
                                                                        bookSetting_->isReflow());
  }
  if (!book) return false;
  book->setLocalBookID(bookID);
  bookWrapper_ = book;

  auto settings = userSettings();
  DocKernelAdapter::setGBToBig5(settings && settings->convertCHT());
  if (settings) curFontSize_ = settings->fontSize();
  book->setBodyFontSize(curFontSize_);
  QVBookWrapper_ReadingStyle::setReadingStyle(book);
  bool storeFont = (info && !info->isLocalBook() && book->isSorvelBook()) || isFictionBook_;
  QVBookWrapper_ReadingStyle::resetBodyFontFamily(book, storeFont);

  if (!book->prepareParseContent()) {
    DocKernelAdapter::closeBook(book);
    bookWrapper_ = nullptr;
    return false;
  }
  resetToc();
  // The caller asks for the password and opens again.
  if (book->needPassword()) return false;
  if (!DocKernelAdapter::supportFileFormatVersion(book->getFormatVersion())) {
    DocKernelAdapter::closeBook(book);
    bookWrapper_ = nullptr;
    if (error) *error = localized("STRING_BOOK_STORE_UNSUPPORTED_FORMAT_MSG");
    return false;
  }
  verticalWritingMode_ = book->getWritingMode() == 1;
  rightToLeftPages_ = verticalWritingMode_ || book->getPageProgressionDirection() == 1;
  makePageBreaker();
  if (dataModel_)
    dataModel_->loadDataWithDocument_bookID_isSorvelBook(book, bookID, book->isSorvelBook() || isFictionBook_);
  saveReadingIndex_ = dataModel_ ? dataModel_->curPos() : QVFlowPosition{0, 0, 0};
  if (position.chapterIndex >= 0) saveReadingIndex_ = position;
  return true;
}

void ReadingViewDataSource::adoptBook_bookID_format(const Ref<QVBookWrapper>& book,
                                                    const Ref<NSString>& bookID, int32_t format) {
  bookID_ = bookID;
  bookFormat_ = format;
  if (!bookSetting_ || !bookSetting_->bookID() || !bookSetting_->bookID()->isEqualToString(bookID))
    bookSetting_ = BookSetting::alloc()->initWithBookID_format(bookID, format);
  bookWrapper_ = book;
  verticalWritingMode_ = book && book->getWritingMode() == 1;
  rightToLeftPages_ = verticalWritingMode_ || (book && book->getPageProgressionDirection() == 1);
  if (book) makePageBreaker();
  saveReadingIndex_ = QVFlowPosition{0, 0, 0};
}

void ReadingViewDataSource::makePageBreaker() {
  PageBreakerHooks hooks = hooks_;
  auto path = bookWrapper_->bookFilePath();
  auto password = bookWrapper_->password();
  bool reflow = bookSetting_->isReflow();
  bool fiction = isFictionBook_;
  auto bookID = bookID_;
  auto model = fictionDataModel_;
  if (!hooks.openCopy) {
    // A serial's copy reads the chapter list as it is when it opens.
    hooks.openCopy = [=]() -> Ref<QVBookWrapper> {
      auto copy = fiction ? DocKernelAdapter::openFictionBook_bookId_tocInfo_andWorkingDir(
                                path, bookID, model ? model->fictionTocInfo() : nullptr, nullptr)
                          : DocKernelAdapter::openBook_withPassword_andWorkingDir_reflow(
                                path, password, nullptr, reflow);
      if (copy && !copy->prepareParseContent()) {
        DocKernelAdapter::closeBook(copy);
        return nullptr;
      }
      if (copy) QVBookWrapper_ReadingStyle::setReadingStyle(copy);
      return copy;
    };
  }
  if (fiction && !hooks.makeTable) {
    hooks.makeTable = [](int64_t chapters) -> Ref<QVPageTable> {
      return QVEFictionPageTable::alloc()->initWithDelegate_chapterCount(nullptr, chapters);
    };
  }
  // Text and PDF books count their pages in tables of their own kind.
  if (!hooks.makeTable && bookFormat_ == 1) {
    hooks.makeTable = [](int64_t) -> Ref<QVPageTable> { return QVTPageTable::alloc()->init(); };
  }
  if (!hooks.makeTable && bookFormat_ == 2) {
    hooks.makeTable = [reflow](int64_t chapters) -> Ref<QVPageTable> {
      return QVPMakePageTable(reflow ? 1 : 2, false, chapters);
    };
  }
  if (!hooks.closeCopy) hooks.closeCopy = [](const Ref<QVBookWrapper>& b) { DocKernelAdapter::closeBook(b); };
  if (!hooks.prepareStep) {
    // The copy lays out into the environment's box; the paginator reads the
    // open book's crop from the shared settings.
    hooks.prepareStep = [bookID](const Ref<QVBookWrapper>& copy, const Ref<QVPageBreakEnv>& env) {
      copy->setBodyFontSize(env->bodyFontSize());
      auto option = QVParseOption::new_();
      // The environment holds the text area; the copy takes the whole page
      // and lays its margins inside it as the open book does, so both break
      // at the same places.
      auto services = QVEBridgeServices::current();
      const UIEdgeInsets m = services.readingEdgeInsets ? services.readingEdgeInsets() : UIEdgeInsets{};
      option->setPageBox(CGRectMake(0, 0, static_cast<double>(env->pageWidth()) + m.left + m.right,
                                    static_cast<double>(env->pageHeight()) + m.top + m.bottom));
      option->setDpi(copy->deviceDPI());
      option->setPtMode(1);
      auto crop = BookSettingCache::shareCache()->pageCropForBookID(bookID);
      copy->setParseOption_pageCrop_pageCropMirror(option, crop.rect, crop.mirror);
    };
  }
  if (!hooks.prepareTocCopy) {
    // Contents pages are counted on the page the reader lays out, margins
    // included, in the font of the table they are numbers of.
    hooks.prepareTocCopy = [bookID](const Ref<QVBookWrapper>& copy, CGRect rect, double fontSize) {
      copy->setLocalBookID(bookID);
      copy->resetToc();
      if (fontSize > 0) copy->setBodyFontSize(fontSize);
      auto option = QVParseOption::new_();
      option->setChapter(0);
      option->setPageBox(rect);
      option->setDpi(copy->deviceDPI());
      option->setPtMode(1);
      auto crop = BookSettingCache::shareCache()->pageCropForBookID(bookID);
      copy->setParseOption_pageCrop_pageCropMirror(option, crop.rect, crop.mirror);
    };
  }
  hooks.bookFormat = isFictionBook_ ? 3 : bookFormat_;
  hooks.reflow = reflow;
  // The paginator is made after its hooks, so the writer finds it through
  // a holder filled below.
  auto holder = std::make_shared<Weak<PageBreaker>>();
  if (!hooks.save && needSavePageTable()) {
    hooks.save = [holder, bookID] { savePageInfo(*holder, bookID); };
  }
  pageBreaker_ = PageBreaker::alloc()->initWithHooks(std::move(hooks));
  *holder = pageBreaker_;
  addSupportedPageTables();
  loadPageInfo();
}

bool ReadingViewDataSource::isReflow() const { return bookSetting_ ? bookSetting_->isReflow() : true; }

Ref<QVPageTable> ReadingViewDataSource::pageTable() const {
  NSSynchronized lock(renderLock_);
  return pageTable_;
}

Ref<QVPageBreakEnv> ReadingViewDataSource::currentPageBreakEnv() const {
  NSSynchronized lock(renderLock_);
  return currentPageBreakEnv_;
}

bool ReadingViewDataSource::tableParsed() {
  auto table = pageTable();
  return table && table->parsed();
}

// ---------------------------------------------------------- index rules

ReadingIndex ReadingViewDataSource::getBookEndIndex() {
  auto table = pageTable();
  int64_t chapters = table ? table->chapterCount() : (bookWrapper_ ? bookWrapper_->getChapterCount() : 0);
  if (isPDFFixed()) return ReadingIndexMake(3, chapters - 1, 0);
  if (isPDFReflow() && bookWrapper_ && bookWrapper_->isImageSegmentReflow())
    return ReadingIndexMake(3, -1, chapters + 1);
  return ReadingIndexMake(3, chapters, 0);
}

// The last two numbers of a paginated plain-text or reflowed book lead to
// its end (its total counts the first and the last page).
ReadingIndex ReadingViewDataSource::bookEndUnlessTxtRule4(ReadingIndex index) {
  auto table = pageTable();
  if (table && table->parsed() &&
      index.pageNum + 2 >= table->totalPageCount())
    return getBookEndIndex();
  index.type = 2;
  return index;
}

ReadingIndex ReadingViewDataSource::getIndexType(ReadingIndex index) {
  auto book = bookWrapper_;
  if (isTXT()) {
    if (index.chapterIndex == 0 && index.pageNum == 0) {
      index.type = 1;
      return index;
    }
    if (index.chapterIndex < 0) {
      uint64_t size = book ? book->bookFileSize() : 0;
      if (static_cast<uint64_t>(index.pageNum) >= size) return getBookEndIndex();
      index.type = 2;
      return index;
    }
    if (index.chapterIndex >= 2) return getBookEndIndex();
    return bookEndUnlessTxtRule4(index);
  }
  if (isPDFFixed()) {
    uint64_t count = book ? static_cast<uint64_t>(book->getChapterCount()) : 0;
    if (index.chapterIndex < 0) index.type = 0;
    else if (index.chapterIndex == 0) index.type = 1;
    else if (static_cast<uint64_t>(index.chapterIndex) + 1 >= count) return getBookEndIndex();
    else index.type = 2;
    return index;
  }
  if (isPDFReflow()) {
    uint64_t count = book ? static_cast<uint64_t>(book->getChapterCount()) : 0;
    if (index.chapterIndex == 0) {
      if (index.pageNum == 0) {
        index.type = 1;
        return index;
      }
      return bookEndUnlessTxtRule4(index);
    }
    if (index.chapterIndex < 0) {
      if (static_cast<uint64_t>(index.pageNum) > count) return getBookEndIndex();
      index.type = index.pageNum == 0 ? 1 : 2;
      return index;
    }
    if (index.chapterIndex >= 2) return getBookEndIndex();
    return bookEndUnlessTxtRule4(index);
  }
  if (isEPUB()) {
    uint64_t count = book ? static_cast<uint64_t>(book->getChapterCount()) : 0;
    if (index.chapterIndex < 0) {
      index.type = 0;
      return index;
    }
    if (static_cast<uint64_t>(index.chapterIndex) >= count) {
      if (index.pageNum == 0) return getBookEndIndex();
      index.type = 0;
      return index;
    }
    auto table = pageTable();
    // -1 (not yet counted) accepts every page as unsigned.
    int64_t pages = table ? table->pageCountOfChapter_ofBook(index.chapterIndex, book) : -1;
    if (index.pageNum < 0 || static_cast<uint64_t>(index.pageNum) >= static_cast<uint64_t>(pages)) {
      index.type = 0;
      return index;
    }
    bool first = index.chapterIndex == 0 && index.pageNum == 0;
    index.type = isFictionBook_ ? readingIndexTypeOfFiction(index) : (first ? 1 : 2);
    if (index.type == 3) return getBookEndIndex();
    return index;
  }
  if (index.type == 3) return getBookEndIndex();
  return index;
}

int32_t ReadingViewDataSource::readingIndexTypeOfFiction(const ReadingIndex& index) {
  if (!isFictionBook_ || !fictionDataModel_) return 0;
  if (fictionDataModel_->fictionChapterOnLocal(index.chapterIndex)) return 2;
  if (fictionDataModel_->fictionChapterIsDirty(index.chapterIndex)) return 6;
  if (fictionDataModel_->fictionChapterNeedBuy(index.chapterIndex)) return 5;
  return 4;
}

ReadingIndex ReadingViewDataSource::getReadingIndexWithFlowPos(const QVFlowPosition& pos) {
  if (isEPUB()) {
    auto index = ReadingIndexForPage(pos.chapterIndex);
    index.pageNum = bookWrapper_ ? bookWrapper_->getPageNumberByPosition(pos) : 0;
    return getIndexType(index);
  }
  if (isPDFFixed()) return getIndexType(ReadingIndexForPage(std::max<int64_t>(pos.chapterIndex - 1, 0)));
  if (isPageTableZoneFormat()) {
    auto table = pageTable();
    ReadingIndex index = table ? table->getReadingIndexByPosition_bookWrapper(pos, bookWrapper_)
                               : ReadingIndexMake(0, 0, 0);
    return getIndexType(index);
  }
  return ReadingIndexNone();
}

QVFlowPosition ReadingViewDataSource::getPositionByPageNumber(const ReadingIndex& index) {
  if (isEPUB() || isPDFFixed())
    return bookWrapper_ ? bookWrapper_->getPositionByPageNumber_ofChapter(index.pageNum, index.chapterIndex)
                        : QVFlowPosition{};
  if (isPageTableZoneFormat()) {
    auto table = pageTable();
    return table ? table->getPositionByReadingIndex_bookWrapper(index, bookWrapper_) : QVFlowPosition{};
  }
  return QVFlowPositionNone();
}

ReadingIndex ReadingViewDataSource::getIndexByLink(const Ref<QVELinkInfo>& link) {
  if (!bookWrapper_) return ReadingIndexNone();
  auto pos = bookWrapper_->getFlowPositionByLink(link);
  if (pos.chapterIndex < 0) return ReadingIndexNone();
  return getReadingIndexWithFlowPos(pos);
}

bool ReadingViewDataSource::customFirstPage() { return isTXT() || isPDFReflow(); }

bool ReadingViewDataSource::customLastPage() {
  return isReflow() && !(bookWrapper_ && bookWrapper_->isImageSegmentReflow());
}

bool ReadingViewDataSource::firstPageIsCover() {
  if (isTXT()) return true;
  if (isPDFReflow()) return !(bookWrapper_ && bookWrapper_->isImageSegmentReflow());
  return isEPUB() && !isFictionBook_;
}

bool ReadingViewDataSource::sourcePageHasTitleAndPageNumber() { return isPDFFixed(); }

bool ReadingViewDataSource::indexHasNoPage(const ReadingIndex& index) {
  return index.type == 0 || (index.type == 3 && customLastPage());
}

bool ReadingViewDataSource::isFullScreenPage(const ReadingIndex& index) {
  if (indexHasNoPage(index) || !bookWrapper_) return false;
  int64_t t = bookWrapper_->getChapterTypeByIndex(index.chapterIndex);
  return t == 2 || t == 3;
}

bool ReadingViewDataSource::isFullScreenSpreadPage(const ReadingIndex& index) {
  if (indexHasNoPage(index) || !bookWrapper_) return false;
  int64_t t = bookWrapper_->getChapterTypeByIndex(index.chapterIndex);
  return t == 5 || t == 6;
}

// ------------------------------------------------------- saved position

void ReadingViewDataSource::saveReadingIndex(const ReadingIndex& index) {
  if (index.type == 0) return;
  QVFlowPosition pos;
  // A serial chapter's page that stands in for its text (downloading, to
  // buy, outdated) has no text position: the place is the chapter's start.
  if (index.type == 4 || (isFictionBook_ && (index.type == 5 || index.type == 6))) {
    pos = QVFlowPosition{index.chapterIndex, 0, 0};
  } else if (index.type == 3) {
    int64_t n = bookWrapper_ ? bookWrapper_->getChapterCount() : 0;
    pos = QVFlowPosition{n + (isPDFReflow() ? 1 : 0), 0, 0};
  } else {
    pos = getPositionByPageNumber(index);
  }
  saveReadingIndex_ = pos;
  if (dataModel_) dataModel_->setCurPos(pos);
}

void ReadingViewDataSource::addSaveReadingIndexToArray() {
  auto last = arrayReadingIndex_ && arrayReadingIndex_->count()
                  ? as<RefContent>(arrayReadingIndex_->lastObject())
                  : nullptr;
  if (last && QVFlowPositionCompare(last->flowPos(), saveReadingIndex_) == 0) return;
  auto entry = RefContent::refContentWithBookWrapper_flowPos(bookWrapper_, saveReadingIndex_);
  if (!arrayReadingIndex_ || arrayReadingIndex_->count() == 0) {
    arrayReadingIndex_ = NSMutableArray::array();
    arrayReadingIndex_->addObject(entry);
    curIndexInArray_ = 0;
    return;
  }
  curIndexInArray_ = (curIndexInArray_ + 1) % 2;
  if (arrayReadingIndex_->count() >= 2)
    arrayReadingIndex_->replaceObjectAtIndex_withObject(static_cast<NSUInteger>(curIndexInArray_), entry);
  else
    arrayReadingIndex_->addObject(entry);
}

bool ReadingViewDataSource::copyTempReadingIndexToSaveAt(int64_t n) {
  if (!arrayReadingIndex_ || n < 0 || n >= static_cast<int64_t>(arrayReadingIndex_->count())) return false;
  auto entry = as<RefContent>(arrayReadingIndex_->objectAtIndex(static_cast<NSUInteger>(n)));
  saveReadingIndex(getReadingIndexWithFlowPos(entry->flowPos()));
  curIndexInArray_ = n;
  return true;
}

void ReadingViewDataSource::clearReadingIndexArray() { arrayReadingIndex_ = nullptr; }

ReadingIndex ReadingViewDataSource::getSaveReadingIndex() {
  auto index = getReadingIndexWithFlowPos(saveReadingIndex_);
  if (index.type == 0) {
    auto table = pageTable();
    if (table && table->getNextPageNumber_ofBook(&index, bookWrapper_)) index = getIndexType(index);
  }
  return index;
}

// ------------------------------------------------------ metadata, flags

Ref<NSString> ReadingViewDataSource::convertedText(const Ref<NSString>& text) {
  Ref<NSString> t = text ? text : ""_ns;
  auto settings = userSettings();
  if (settings && settings->convertCHT()) {
    auto c = DocUtil::convertCHStoCHT(t);
    if (c) t = c;
  }
  return t;
}

Ref<NSString> ReadingViewDataSource::getBookTitle() {
  if (isFictionBook_ && fictionDataModel_) return convertedText(fictionDataModel_->fictionTitle());
  auto meta = bookWrapper_ ? bookWrapper_->getBookInfo() : nullptr;
  return convertedText(meta ? meta->title() : nullptr);
}

Ref<NSString> ReadingViewDataSource::getBookAuthor() {
  if (isFictionBook_ && fictionDataModel_) return convertedText(fictionDataModel_->fictionAuthors());
  auto meta = bookWrapper_ ? bookWrapper_->getBookInfo() : nullptr;
  return convertedText(meta ? meta->author() : nullptr);
}

Ref<NSString> ReadingViewDataSource::getBookEditor() {
  auto meta = bookWrapper_ ? bookWrapper_->getBookInfo() : nullptr;
  return convertedText(meta ? meta->editor() : nullptr);
}

Ref<UIImage> ReadingViewDataSource::getBookCover() {
  return bookWrapper_ ? bookWrapper_->getBookCover() : nullptr;
}

Ref<NSString> ReadingViewDataSource::getChapterIDByChapterIndex(int64_t chapter) {
  return bookWrapper_ ? bookWrapper_->getChapterIDByIndex(chapter) : nullptr;
}

int64_t ReadingViewDataSource::getChapterIndexByChapterId(const Ref<NSString>& chapterID) {
  return bookWrapper_ ? bookWrapper_->getChapterIndexById(chapterID) : -1;
}

bool ReadingViewDataSource::isSorvelBook() { return bookWrapper_ && bookWrapper_->isSorvelBook(); }

bool ReadingViewDataSource::supportSwitchCHT() {
  if (bookFormat_ == 2) return false;
  auto info = bookInfoFor(bookID_);
  return info && (info->supportDistrict("TW"_ns) || info->supportDistrict("HK"_ns));
}

bool ReadingViewDataSource::supportFirstLineIndent() {
  return !(bookFormat_ == 2 || isSorvelBook() || isFictionBook_);
}

bool ReadingViewDataSource::isComicBook() { return bookWrapper_ && bookWrapper_->getDisplayMode() == 2; }
bool ReadingViewDataSource::supportMediaOverlay() { return bookWrapper_ && bookWrapper_->hasMediaOverlay(); }
double ReadingViewDataSource::currentLineGap() { return bookWrapper_ ? bookWrapper_->getLineGap() : 0; }

// ------------------------------------------------------- serial chapters

void ReadingViewDataSource::redirectChapters_withFictionId(const Ref<NSArray>& chapterIDs,
                                                           const Ref<NSString>& fictionID) {
  NSSynchronized lock(renderLock_);
  if (!bookWrapper_ || !bookID_ || !fictionID || bookID_->caseInsensitiveCompare(fictionID) != NSOrderedSame)
    return;
  if (!chapterIDs) return;
  for (const id& o : *chapterIDs) {
    auto chapter = as<NSString>(o);
    if (!chapter) continue;
    bookWrapper_->clearChapterData(chapter);
    bookWrapper_->redirectChapter_withPath(chapter, chapter);
  }
}

void ReadingViewDataSource::resetFictionTocInfo(const Ref<NSArray>& chapters) {
  if (!isFictionBook_ || !fictionDataModel_) return;
  NSSynchronized lock(renderLock_);
  fictionDataModel_->resetTocInfoWithChapterIndexes(chapters);
  if (!pageBreaker_) return;
  // The paginator's copy was opened from the old list: it is closed once no
  // step runs, and the next step opens one from the new list.
  pageBreaker_->stop();
  pageBreaker_->waitUntilIdle();
  pageBreaker_->releaseBookWrapper();
  pageBreaker_->resetChapters(chapters);
  pageBreaker_->start();
  if (currentPageBreakEnv_) pageBreaker_->startInBackground(currentPageBreakEnv_);
}
