#include "Classes/EngineBridge/Header/QVPBookWrapper.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/DocUtil.h"
#include "Classes/EngineBridge/Header/QVEResultRecords.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Pdf/Header/DLOutline.h"
#include "Engine/Pdf/Header/IQVPDoc.h"
#include "Engine/Pdf/Header/IQVPPage.h"
#include "Engine/Pdf/Header/QVPPageText.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/Graphics/Header/UIImage.h"

// ---------------------------------------------------------------- pages

namespace {
std::mutex& docTablesLock() {
  static std::mutex m;
  return m;
}
std::map<IQVPDoc*, Weak<QVPDocPages>>& docTables() {
  static std::map<IQVPDoc*, Weak<QVPDocPages>> tables;
  return tables;
}
}  // namespace

std::shared_ptr<QVPDocPages> QVPDocPages::of(IQVPDoc* doc) {
  std::lock_guard<std::mutex> lock(docTablesLock());
  auto& weak = docTables()[doc];
  auto table = weak.lock();
  if (!table) {
    table = std::make_shared<QVPDocPages>();
    weak = table;
  }
  return table;
}

void QVPDocPages::forget(IQVPDoc* doc) {
  std::lock_guard<std::mutex> lock(docTablesLock());
  docTables().erase(doc);
}

void QVPDocPages::Entry::giveBack() const {
  if (!doc || !page) return;
  std::unique_lock<std::recursive_mutex> render;
  if (renderLock) render = std::unique_lock<std::recursive_mutex>(*renderLock);
  doc->ReleasePage(page, 1);
}

void QVPDocPages::releaseAll(bool closing) {
  std::lock_guard<std::recursive_mutex> guard(lock);
  if (closing) closed = true;
  std::vector<Ref<QVPPageWrapper>> alive;
  std::vector<Entry> dying;
  for (auto& [number, entry] : live) {
    if (auto page = entry.wrapper.lock())
      alive.push_back(page);
    else
      dying.push_back(entry);
  }
  live.clear();
  for (auto& page : alive) page->onRelease();
  for (const auto& entry : dying) entry.giveBack();
}

// ---------------------------------------------------------------- opening

bool QVPOpenDocument(IQVPDoc* doc, const Ref<NSString>& path, const Ref<NSString>& password,
                     std::recursive_mutex& renderLock, IQvStream** streamOut, int64_t* pageCount,
                     bool* needPassword) {
  IQvStream* stream =
      path ? CreateFileStreamW(DocUtil::convertNSStringToWideCharArray(path)->str()) : nullptr;
  std::lock_guard<std::recursive_mutex> render(renderLock);
  if (!stream || !doc) {
    delete stream;
    return false;
  }
  int32_t rc = doc->Open(stream);
  if (rc == QVP_NEED_PASSWORD) {
    // The document keeps the stream it was given: the wrapper frees it
    // at close, opened or not.
    *streamOut = stream;
    if (!password || password->length() == 0) {
      *needPassword = true;
      return true;
    }
    // UTF-8, as AES-256 files and the command-line driver take passwords.
    const char* bytes = password->UTF8String();
    const auto length = static_cast<int32_t>(std::strlen(bytes));
    rc = doc->OpenWithPassword(stream, reinterpret_cast<const uint8_t*>(bytes), length);
    if (rc != 0) {
      *needPassword = true;
      return true;
    }
  } else if (rc != 0) {
    delete stream;
    return false;
  }
  *pageCount = doc->GetPageCount();
  if (*pageCount < 1) {
    doc->Close();
    delete stream;
    *streamOut = nullptr;
    return false;
  }
  *needPassword = false;
  *streamOut = stream;
  return true;
}

// ---------------------------------------------------------------- book

QVPBookWrapper::~QVPBookWrapper() = default;

Ref<QVPBookWrapper> QVPBookWrapper::initWithHandle(IQVPDoc* doc) {
  return initWithHandle_andPassword(doc, nullptr);
}

Ref<QVPBookWrapper> QVPBookWrapper::initWithHandle_andPassword(IQVPDoc* doc,
                                                               const Ref<NSString>& password) {
  createPageQueue_ = dispatch_queue_create("PDFCreatePage", nullptr);
  setPassword(password ? NSString::stringWithString(password) : nullptr);
  doc_ = doc;
  adoptEngineHandle(QVBookEngine::kPdf, doc);
  setDeviceDPI(96);
  curParseOption_ = QVParseOption::new_();
  docPages_ = QVPDocPages::of(doc);
  return self();
}

bool QVPBookWrapper::prepareParseContent() {
  bool need = false;
  IQvStream* stream = nullptr;
  int64_t count = 0;
  const bool ok =
      QVPOpenDocument(doc_, bookFilePath(), password(), *renderLock_, &stream, &count, &need);
  if (ok && !need) pageCount_ = count;
  if (stream) stream_ = stream;
  if (ok) setNeedPassword(need);
  return ok;
}

void QVPBookWrapper::onClose() {
  IQVPDoc* doc = nullptr;
  {
    std::lock_guard<std::recursive_mutex> cache(cacheLock_);
    if (closed_) return;
    closed_ = true;
    // Every wrapper of the document, cached or still held elsewhere, gives
    // its page back before the document goes.
    docPages_->releaseAll(true);
    cachedPages_.clear();
    // The page queue reads the document under these locks.
    std::lock_guard<std::recursive_mutex> pages(docPages_->lock);
    doc = doc_;
    doc_ = nullptr;
  }
  if (doc) {
    std::lock_guard<std::recursive_mutex> render(*renderLock_);
    if (stream_) doc->Close();
  }
  delete stream_;
  stream_ = nullptr;
  QVPDocPages::forget(doc);
}

void QVPBookWrapper::detachFromDocument() {
  std::lock_guard<std::recursive_mutex> cache(cacheLock_);
  closed_ = true;
  {
    std::lock_guard<std::recursive_mutex> pages(docPages_->lock);
    docPages_->releaseAll();
    doc_ = nullptr;
  }
  cachedPages_.clear();
  adoptEngineHandle(QVBookEngine::kNone, nullptr);
}

void* QVPBookWrapper::getHandle() const { return QVBookWrapper::getHandle(); }

int64_t QVPBookWrapper::getChapterCount() {
  return doc_ ? static_cast<int64_t>(doc_->GetPageCount()) : 0;
}

int64_t QVPBookWrapper::getPageCountOfChapter(int64_t chapter) {
  return chapter >= 0 && chapter < getChapterCount() ? 1 : 0;
}

bool QVPBookWrapper::parseChapter(int64_t chapter) {
  return chapter >= 0 && chapter < getChapterCount();
}

Ref<QVPageWrapper> QVPBookWrapper::getPage_ofChapter(int64_t page, int64_t chapter) {
  return getPage_ofChapter_pageCropRect(page, chapter, CGRectMake(0, 0, 1, 1));
}

Ref<QVPPageWrapper> QVPBookWrapper::getPage_ofChapter_pageCropRect(int64_t page, int64_t chapter,
                                                                   CGRect crop) {
  if (page != 0 || static_cast<uint64_t>(chapter) >= static_cast<uint64_t>(getChapterCount()))
    return nullptr;
  std::lock_guard<std::recursive_mutex> cache(cacheLock_);
  if (closed_) return nullptr;
  const uint64_t n = static_cast<uint64_t>(chapter) + 1;
  Ref<QVPPageWrapper> result = getCachedPageWithNumber(n);
  if (!result && chapter == cachedPageIndex().chapterIndex) {
    result = getPageFromKernal(n);
    cachePage(result);
    if (n + 1 <= static_cast<uint64_t>(getChapterCount()) && !isCached(n + 1))
      cachePage(getPageFromKernal(n + 1));
  }
  refreshCachedPage();
  if (result) {
    result->resetPageCropRect_andBox(crop, curParseOption()->pageBox());
    defaultAspectRatio_ = result->aspectRatio();
  }
  return result;
}

Ref<QVPPageWrapper> QVPBookWrapper::getCachedPageWithNumber(uint64_t number) {
  std::lock_guard<std::recursive_mutex> cache(cacheLock_);
  auto it = cachedPages_.find(number);
  return it != cachedPages_.end() ? it->second : nullptr;
}

bool QVPBookWrapper::isCached(uint64_t number) {
  std::lock_guard<std::recursive_mutex> cache(cacheLock_);
  return cachedPages_.count(number) != 0;
}

void QVPBookWrapper::cachePage(const Ref<QVPPageWrapper>& page) {
  if (!page) return;
  std::lock_guard<std::recursive_mutex> cache(cacheLock_);
  if (closed_) return;
  cachedPages_[page->pageNumber()] = page;
}

std::vector<uint64_t> QVPBookWrapper::cachedPageNumbers() {
  std::lock_guard<std::recursive_mutex> cache(cacheLock_);
  std::vector<uint64_t> numbers;
  for (const auto& [n, page] : cachedPages_) numbers.push_back(n);
  return numbers;
}

Ref<QVPPageWrapper> QVPBookWrapper::getPageFromKernal(uint64_t number) {
  std::lock_guard<std::recursive_mutex> cache(cacheLock_);
  return makePageWrapper(number);
}

Ref<QVPPageWrapper> QVPBookWrapper::makePageWrapper(uint64_t number) {
  // Read first: the cache lock is never taken inside the table's.
  auto option = curParseOption();
  // The document's table guards the document too: once the book closes,
  // no page is made. The render lock comes after it, as when a wrapper is
  // freed.
  std::lock_guard<std::recursive_mutex> pages(docPages_->lock);
  std::lock_guard<std::recursive_mutex> render(*renderLock_);
  if (docPages_->closed || !doc_ || number == 0 || number > static_cast<uint64_t>(INT32_MAX))
    return nullptr;
  auto it = docPages_->live.find(number);
  if (it != docPages_->live.end()) {
    if (auto live = it->second.wrapper.lock()) return live;
    // Its wrapper is being freed on another thread and still holds the
    // page: it is given back here, and the new wrapper gets a fresh one.
    it->second.giveBack();
    docPages_->live.erase(it);
  }
  IQVPPage* page = doc_->GetPage(static_cast<int32_t>(number));
  if (!page) return nullptr;
  auto wrapper = QVPPageWrapper::alloc();
  wrapper->setRenderLock(renderLock_);
  wrapper->setDocPages(docPages_);
  wrapper->initWithBox_andHandle_bookHandle_pageNumber_dpi_pageCropRect(
      option->pageBox(), page, doc_, number, static_cast<int32_t>(option->dpi()),
      CGRectMake(0, 0, 1, 1));
  docPages_->live[number] = QVPDocPages::Entry{wrapper, wrapper.get(), doc_, page, renderLock_};
  return wrapper;
}

bool QVPBookWrapper::withEnginePage(int64_t number, const std::function<void(IQVPPage*)>& use) {
  if (number < 1 || number > INT32_MAX) return false;
  // The table first, as when a wrapper is made: no wrapper takes the page
  // meanwhile, and none is freed under the reader.
  std::lock_guard<std::recursive_mutex> pages(docPages_->lock);
  std::lock_guard<std::recursive_mutex> render(*renderLock_);
  if (docPages_->closed || !doc_) return false;
  IQVPPage* page = doc_->GetPage(static_cast<int32_t>(number));
  if (!page) return false;
  use(page);
  // A page no wrapper holds gives back what it loaded; a held one keeps it.
  auto it = docPages_->live.find(static_cast<uint64_t>(number));
  if (it == docPages_->live.end() || it->second.wrapper.expired()) doc_->ReleasePage(page, 0);
  return true;
}

void QVPBookWrapper::refreshCachedPage() {
  auto me = self();
  dispatch_async(createPageQueue_, [me] {
    if (QVEngineWork work; work) me->windowStep();
  });
}

void QVPBookWrapper::windowStep() {
  // What to make is chosen under the cache lock; the pages are made
  // outside it, so that the reader's page requests never wait for a page
  // being loaded ahead.
  std::vector<uint64_t> wanted;
  uint64_t lo = 0, hi = 0;
  {
    std::lock_guard<std::recursive_mutex> cache(cacheLock_);
    if (closed_) return;
    const uint64_t count = static_cast<uint64_t>(std::max<int64_t>(getChapterCount(), 0));
    const uint64_t cur =
        static_cast<uint64_t>(std::max<int64_t>(cachedPageIndex().chapterIndex, 0));
    lo = cur > 4 ? cur - 3 : 1;
    hi = std::min(count + 1, cur + 7);
    for (auto it = cachedPages_.begin(); it != cachedPages_.end();) {
      if (it->first < lo || it->first >= hi)
        it = cachedPages_.erase(it);
      else
        ++it;
    }
    if (cachedPages_.empty() && cur + 1 <= count) wanted.push_back(cur + 1);
    for (uint64_t n = cur + 2; n < hi; ++n) {
      if (!isCached(n)) {
        wanted.push_back(n);
        break;
      }
    }
    for (uint64_t n = cur; n >= lo && n >= 1; --n) {
      if (!isCached(n)) {
        wanted.push_back(n);
        break;
      }
    }
  }
  for (uint64_t n : wanted) {
    auto page = makePageWrapper(n);
    std::lock_guard<std::recursive_mutex> cache(cacheLock_);
    // The book may have closed meanwhile, and its document gone with it.
    if (closed_) return;
    // The reader may have moved on meanwhile: only pages still in its
    // window are kept.
    const uint64_t cur =
        static_cast<uint64_t>(std::max<int64_t>(cachedPageIndex().chapterIndex, 0));
    const uint64_t nowLo = cur > 4 ? cur - 3 : 1;
    const uint64_t nowHi =
        std::min(static_cast<uint64_t>(std::max<int64_t>(getChapterCount(), 0)) + 1, cur + 7);
    if (page && n >= nowLo && n < nowHi) cachePage(page);
  }
}

void QVPBookWrapper::releaseAllPages() {
  std::lock_guard<std::recursive_mutex> cache(cacheLock_);
  if (!doc_) return;
  // The document frees its pages whoever holds them: the wrappers give
  // theirs back first, and the cache lets go of them. The table stays
  // locked until the document is done, or the page queue could wrap a
  // page in between that is then freed under it.
  std::lock_guard<std::recursive_mutex> pages(docPages_->lock);
  docPages_->releaseAll();
  cachedPages_.clear();
  std::lock_guard<std::recursive_mutex> render(*renderLock_);
  doc_->ReleaseAllPages();
}

void QVPBookWrapper::setParseOption(const Ref<QVParseOption>& option) {
  std::lock_guard<std::recursive_mutex> cache(cacheLock_);
  curParseOption_ = option ? option : QVParseOption::new_();
}

Ref<QVParseOption> QVPBookWrapper::curParseOption() const {
  std::lock_guard<std::recursive_mutex> cache(cacheLock_);
  return curParseOption_;
}

void QVPBookWrapper::setLineGap(double) {
  rememberLineGap(QVLayoutBase::getValuebyIPhone_iPad(1.6f, 2.0f));
}

Ref<QVEBookMetaData> QVPBookWrapper::getBookInfo() {
  auto info = QVEBookMetaData::new_();
  info->setTitle(normalizedBookTitle(nullptr));
  return info;
}

Ref<UIImage> QVPBookWrapper::getBookCover() {
  if (needPassword()) return nullptr;
  const double s = UIGraphicsGetMainScreenScale();
  auto V = [](float a, float b) { return static_cast<double>(QVLayoutBase::getValuebyIPhone_iPad(a, b)); };
  auto setBox = [&](float k) {
    auto option = QVParseOption::new_();
    auto old = curParseOption();
    option->setDpi(old->dpi());
    option->setPtMode(old->ptMode());
    option->setChapter(old->chapter());
    option->setPtFilePath(old->ptFilePath());
    option->setPageBox(CGRectMake(0, 0, std::round(k * static_cast<float>(s * V(84, 135))),
                                  std::round(k * static_cast<float>(s * V(112, 180)))));
    setParseOption(option);
  };
  if (curParseOption()->pageBox().size.width == 0) setBox(1);
  auto page = getPage_ofChapter(0, 0);
  if (!page) return nullptr;
  auto image = page->renderPageWithColorMode(0);
  if (image && 2 * image->size().width < s * V(54, 82)) {
    setBox(static_cast<float>(s * V(54, 82) / image->size().width));
    if ((page = getPage_ofChapter(0, 0))) image = page->renderPageWithColorMode(0);
  }
  if (image && 2 * image->size().height < s * V(60, 92)) {
    setBox(static_cast<float>(s * V(60, 92) / image->size().height));
    if ((page = getPage_ofChapter(0, 0))) image = page->renderPageWithColorMode(0);
  }
  return image;
}

Ref<QVTocPointWrapper> QVPBookWrapper::getTocRoot() {
  std::lock_guard<std::recursive_mutex> render(*renderLock_);
  if (!tocRoot_ && doc_) {
    if (IQVPOutline* outline = doc_->GetOutline())
      tocRoot_ = QVPTocPointWrapper::alloc()->initWithHandle(outline);
  }
  return tocRoot_;
}

// ---------------------------------------------------------------- search

namespace {
constexpr int32_t kFindContext = 20;

}  // namespace

void QVPAppendFindHits(const QVP_FIND_RESULT* hits, int32_t count, size_t limit,
                const Ref<NSMutableArray>& out) {
  for (int32_t i = 0; i < count; ++i) {
    if (limit != 0 && out->count() >= limit) return;
    const QVP_FIND_RESULT& hit = hits[i];
    auto context = DocUtil::convertWideCharArrayToNSString(hit.text);
    if (!context) continue;
    auto result = QVEFindTextResult::findTextResultWithFlowPos_withEndPos(
        DocUtil::appFlowPosition(hit.start), DocUtil::appFlowPosition(hit.end));
    const NSUInteger from = DocUtil::utf16OffsetOfCharacterOffset(hit.text, hit.offset);
    const NSUInteger to =
        DocUtil::utf16OffsetOfCharacterOffset(hit.text, int64_t{hit.offset} + hit.length);
    auto text = NSString::stringWithFormat("\u22EF%@\u22EF", context);
    result->setSnippet(QVETextSnippet::textSnippetWithText_startPos_endPos(text, from + 1, to + 1));
    out->addObject(result);
  }
}

Ref<NSArray> QVPBookWrapper::findTextInBook_fromPosition_withMaxResultCount_maxChapter_nextPosition(
    const Ref<NSString>& keyword, const QVFlowPosition& start, int64_t maxCount, int64_t,
    QVFlowPosition* next) {
  if (start.chapterIndex < 0 || !doc_ || !keyword) return nullptr;
  auto pattern = DocUtil::convertNSStringToWideCharArray(keyword);
  if (!pattern->str()) return nullptr;
  Ref<NSMutableArray> results;
  int64_t d = std::max<int64_t>(static_cast<int32_t>(start.chapterIndex), 1);
  int64_t e = d;
  const int64_t count = doc_->GetPageCount();
  for (; d <= count; ++d) {
    e = d;
    withEnginePage(d, [&](IQVPPage* page) {
      QVP_FIND_OPTION request;
      request.pattern = pattern->str();
      request.context = kFindContext;
      QVP_FIND_RESULT* hits = nullptr;
      int32_t hitCount = 0;
      const int32_t rc = page->FindText(&request, &hits, &hitCount);
      if (rc == 1 && hits && hitCount > 0) {
        if (!results) results = NSMutableArray::array();
        QVPAppendFindHits(hits, hitCount, 0, results);
      }
    });
    if (results && static_cast<int64_t>(results->count()) >= maxCount) break;
  }
  if (d > count) e = d;
  if (next && results && results->count() > 0) *next = QVFlowPositionMake(e + 1, 0, 0);
  return results && results->count() > 0 ? results : nullptr;
}

int64_t
QVPBookWrapper::findTextInChapter_fromPosition_withMaxResultCount_nextPosition_successBlock_errorBlock(
    const Ref<NSString>& keyword, const QVFlowPosition& start, int64_t maxCount,
    QVFlowPosition* next, const FoundBlock& success, const ErrorBlock& error) {
  if (start.chapterIndex < 0 || !doc_ || !keyword) return -1;
  const int64_t d = std::max<int64_t>(start.chapterIndex & 0x7FFFFFFF, 1);
  if (d > getChapterCount()) return -1;
  auto pattern = DocUtil::convertNSStringToWideCharArray(keyword);
  if (!pattern->str()) return -1;
  int32_t rc = -1;
  Ref<NSMutableArray> results;
  const bool found = withEnginePage(d, [&](IQVPPage* page) {
    QVP_FIND_OPTION request;
    request.pattern = pattern->str();
    request.context = kFindContext;
    QVP_FIND_RESULT* hits = nullptr;
    int32_t hitCount = 0;
    rc = page->FindText(&request, &hits, &hitCount);
    // A page without text is searched as one without hits.
    if (rc != 1 && rc != 2) return;
    results = NSMutableArray::arrayWithCapacity(rc == 1 ? static_cast<NSUInteger>(hitCount) : 0);
    if (rc == 1 && hits)
      QVPAppendFindHits(hits, hitCount, static_cast<size_t>(std::max<int64_t>(maxCount, 1)), results);
  });
  if (!found) return -1;
  // The blocks run without the book's locks.
  if (rc == 0) {
    if (error) error(0);
    return -1;
  }
  if (!results) return -1;
  if (next) *next = QVFlowPositionMake(d + 1, 0, 0);
  if (success) success(results);
  return static_cast<int64_t>(results->count());
}

// ---------------------------------------------------------------- text

Ref<NSString> QVPBookWrapper::getTextFromPosition_toPosition(const QVFlowPosition& from,
                                                             const QVFlowPosition& to) {
  QVFlowPosition a = from, b = to;
  if (b < a) std::swap(a, b);
  
  auto text = NSMutableString::string();
  for (int64_t i = a.chapterIndex; i <= b.chapterIndex; ++i) {
    if (i < 1 || i > INT32_MAX) break;
    const bool found = withEnginePage(i, [&](IQVPPage* page) {
      QV_FLOWPOSITION begin{}, end{};
      page->GetBeginPosition(&begin);
      page->GetEndPosition(&end);
      if (i == a.chapterIndex) begin = DocUtil::engineFlowPosition(a);
      if (i == b.chapterIndex) end = DocUtil::engineFlowPosition(b);
      QVP_RECT* rects = nullptr;
      int32_t count = 0;
      if (!page->GetTextRectsBetween(&begin, &end, 1, 1, &rects, &count) || !rects || count <= 0)
        return;
      const QVP_RECT* first = &rects[0];
      const QVP_RECT* last = &rects[0];
      for (int32_t k = 1; k < count; ++k) {
        if (rects[k].top > first->top) first = &rects[k];
        if (rects[k].top < last->top) last = &rects[k];
      }
      QVP_RECT* selRects = nullptr;
      int32_t selCount = 0, length = 0;
      wchar_t* chars = nullptr;
      QV_FLOWPOSITION s{}, e{};
      if (page->SelectTextInRect(first->left + 1, (int64_t{first->top} + first->bottom) / 2,
                                 last->right - 1, (int64_t{last->top} + last->bottom) / 2, 1, 1, 2,
                                 &selRects, &selCount, &chars, &length, &s, &e) &&
          chars && length > 0) {
        if (auto piece = DocUtil::convertWideChars_length(chars, static_cast<size_t>(length)))
          text->appendString(piece);
      }
    });
    if (!found) break;
  }
  return text;
}
