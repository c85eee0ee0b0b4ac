#include "Classes/EngineBridge/Header/QVTBookWrapper.h"

#include <algorithm>
#include <vector>

#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/DocUtil.h"
#include "Classes/EngineBridge/Header/QVEBridgeServices.h"
#include "Classes/EngineBridge/Header/QVEResultRecords.h"
#include "Classes/EngineBridge/Header/QVTPageWrapper.h"
#include "Classes/EngineBridge/Header/QVTTocPointWrapper.h"
#include "Engine/Txt/Header/IQVTBook.h"

namespace {

uint32_t offsetOf(const QVFlowPosition& p) { return static_cast<uint32_t>(p.atomIndex); }

// The end of the book is found by laying pages out from this far before it.
constexpr uint64_t kLastPageSearch = 1000;

}  // namespace

Ref<QVTBookWrapper> QVTBookWrapper::initWithHandle(IQVTBook* book) {
  if (book) adoptEngineHandle(QVBookEngine::kText, book);
  cachedPages_ = NSMutableArray::array();
  setDeviceDPI(DocKernelAdapter::screenDPI());
  {
    std::lock_guard<std::mutex> hold(optionLock_);
    option_.dpi = static_cast<int64_t>(deviceDPI());
  }
  if (book) {
    book->SetLayoutMode(2);
    book->SetTabStop(2.0);
    // Spacing until a reading style sets its own: the engine's unset values
    // give paragraphs a negative gap, so their lines were drawn over each
    // other. These are sorvel-cli's.
    book->SetLineGap(1.2);
    rememberLineGap(1.2);
    book->SetParaSpacing(0.3);
    book->SetFirstLineIndent(2.0);
  }
  return self();
}

IQVTBook* QVTBookWrapper::bookHandle() const { return static_cast<IQVTBook*>(getHandle()); }

QVT_PARSER_OPTION QVTBookWrapper::currentOption() const {
  std::lock_guard<std::mutex> hold(optionLock_);
  return option_;
}

CGRect QVTBookWrapper::pageBox() const {
  std::lock_guard<std::mutex> hold(optionLock_);
  return pageBox_;
}

void QVTBookWrapper::onClose() {
  std::vector<std::weak_ptr<QVTPageWrapper>> handed;
  {
    std::lock_guard<std::mutex> hold(cacheLock_);
    cachedPages_ = nullptr;
    handed.swap(handedPages_);
  }
  // A page someone still holds must not reach the book after it is deleted.
  for (auto& weak : handed)
    if (auto page = weak.lock()) page->releaseEnginePage();
}

void QVTBookWrapper::setBodyFontSize(double size) {
  if (IQVTBook* b = bookHandle()) b->SetBodyFontSize(size);
}

void QVTBookWrapper::setLineGap(double gap) {
  IQVTBook* b = bookHandle();
  if (!b) return;
  b->SetLineGap(gap);
  rememberLineGap(gap);
}

void QVTBookWrapper::setParaSpacing(double spacing) {
  if (IQVTBook* b = bookHandle()) b->SetParaSpacing(spacing);
}

void QVTBookWrapper::setTabStop(double stop) {
  if (IQVTBook* b = bookHandle()) b->SetTabStop(stop);
}

void QVTBookWrapper::setFirstLineIndent(double indent) {
  if (IQVTBook* b = bookHandle()) b->SetFirstLineIndent(indent);
}

bool QVTBookWrapper::prepareParseContent() {
  IQVTBook* b = bookHandle();
  return b && b->PrepareContent(kBlockCharacters) == 0;
}

void QVTBookWrapper::setParseOption(const Ref<QVParseOption>& option) {
  if (!option) return;
  const CGRect box = option->pageBox();
  const UIEdgeInsets m = QVEBridgeServices::current().readingEdgeInsets();
  {
    std::lock_guard<std::mutex> hold(optionLock_);
    pageBox_ = box;
    option_.pageBox = QV_BOX(m.left, m.top, box.size.width - m.right, box.size.height - m.bottom);
    option_.msType = 0;
    option_.dpi = static_cast<int64_t>(deviceDPI());
    option_.bleed = false;
  }
  // Every cached page was laid out for the old request.
  std::lock_guard<std::mutex> hold(cacheLock_);
  if (cachedPages_) cachedPages_->removeAllObjects();
}

void QVTBookWrapper::cachePage(const Ref<QVTPageWrapper>& page) {
  if (!page) return;
  std::lock_guard<std::mutex> hold(cacheLock_);
  if (!cachedPages_) return;
  cachedPages_->insertObject_atIndex(page, 0);
  while (cachedPages_->count() > kCachedPages) cachedPages_->removeLastObject();
}

Ref<QVTPageWrapper> QVTBookWrapper::getCachedPageFromOffset(uint32_t offset) {
  std::lock_guard<std::mutex> hold(cacheLock_);
  for (NSUInteger i = 0; cachedPages_ && i < cachedPages_->count(); ++i) {
    auto page = cachedPages_->objectAtIndexAs<QVTPageWrapper>(i);
    const QVFlowPosition begin = page ? page->getBeginPosition() : QVFlowPositionNone();
    if (begin.chapterIndex == 1 && begin.atomIndex == offset) return page;
  }
  return nullptr;
}

size_t QVTBookWrapper::cachedPageCount() const {
  std::lock_guard<std::mutex> hold(cacheLock_);
  return cachedPages_ ? cachedPages_->count() : 0;
}

Ref<QVPageWrapper> QVTBookWrapper::getPageFromPosition(const QVFlowPosition& position) {
  IQVTBook* b = bookHandle();
  if (!b || position.chapterIndex != 1) return nullptr;
  if (auto cached = getCachedPageFromOffset(offsetOf(position))) return cached;
  const QVT_PARSER_OPTION option = currentOption();
  IQVTPage* page = nullptr;
  if (b->CreatePage(&option, offsetOf(position), QVT_FORWARD, &page) != 0 || !page) return nullptr;
  auto wrapper = QVTPageWrapper::alloc()->initWithBox_andHandle_bookHandle_dpi(
      pageBox(), page, b, static_cast<int32_t>(deviceDPI()));
  {
    std::lock_guard<std::mutex> hold(cacheLock_);
    if (!cachedPages_) {
      // Closed meanwhile: nothing may keep the page.
      wrapper->releaseEnginePage();
      return nullptr;
    }
    std::erase_if(handedPages_, [](const std::weak_ptr<QVTPageWrapper>& w) { return w.expired(); });
    handedPages_.push_back(wrapper);
  }
  cachePage(wrapper);
  return wrapper;
}

QVFlowPosition QVTBookWrapper::getNextPagePosition(const QVFlowPosition& p) {
  IQVTBook* b = bookHandle();
  if (!b) return QVFlowPositionNone();
  if (p.chapterIndex == 0) return QVFlowPositionMake(1, p.paraIndex, 0);
  const QVT_PARSER_OPTION option = currentOption();
  uint32_t next = 0;
  if (b->GetNextPageOffset(&option, offsetOf(p), &next) != 0) return QVFlowPositionNone();
  QVFlowPosition out = p;
  out.atomIndex = next;
  return out;
}

QVFlowPosition QVTBookWrapper::getPrevPagePosition(const QVFlowPosition& p) {
  IQVTBook* b = bookHandle();
  if (!b) return QVFlowPositionNone();
  const QVT_PARSER_OPTION option = currentOption();
  if (p.chapterIndex == 1 && p.atomIndex == 0) return QVFlowPositionMake(0, p.paraIndex, 0);
  if (p.chapterIndex > 1) {
    const uint64_t size = bookFileSize();
    uint32_t o = static_cast<uint32_t>(size > kLastPageSearch ? size - kLastPageSearch : 0);
    for (;;) {
      uint32_t next = 0;
      if (b->GetNextPageOffset(&option, o, &next) != 0) break;
      if (next == size) break;
      // A page that does not move on would loop for ever.
      if (next <= o) break;
      o = next;
    }
    return QVFlowPositionMake(1, p.paraIndex, o);
  }
  IQVTPage* page = nullptr;
  if (b->CreatePage(&option, offsetOf(p), QVT_BACKWARD, &page) != 0 || !page)
    return QVFlowPositionNone();
  QVFlowPosition out = p;
  out.atomIndex = page->GetBeginOffset();
  b->DestroyPage(page);
  return out;
}

Ref<NSString> QVTBookWrapper::getTextFromPosition_toPosition(const QVFlowPosition& start,
                                                             const QVFlowPosition& end) {
  IQVTBook* b = bookHandle();
  if (!b) return nullptr;
  wchar_t* text = b->GetText(offsetOf(start), offsetOf(end));
  if (!text) return nullptr;
  auto s = DocUtil::convertWideCharArrayToNSString(text);
  b->FreeText(text);
  return s;
}

int32_t QVTBookWrapper::find(const Ref<NSString>& keyword, const QVFlowPosition& start,
                             int64_t maxCount, Ref<NSArray>* results) {
  *results = nullptr;
  IQVTBook* b = bookHandle();
  auto pattern = DocUtil::convertNSStringToWideCharArray(keyword);
  uint32_t* hits = nullptr;
  int32_t count = 0;
  const auto maximum = static_cast<int32_t>(std::clamp<int64_t>(maxCount, 0, INT32_MAX));
  const int32_t rc =
      b->FindText(offsetOf(start), pattern ? pattern->str() : nullptr, maximum, &hits, &count);
  if (rc == 0 && hits && count > 0) {
    auto list = NSMutableArray::array();
    for (int32_t i = 0; i < count; ++i) {
      list->addObject(QVEFindTextResult::findTextResultWithFlowPos_withEndPos(
          QVFlowPositionMake(1, 0, hits[2 * i]), QVFlowPositionMake(1, 0, hits[2 * i + 1])));
    }
    *results = list;
  }
  b->FreeFindResults(hits);
  return rc;
}

Ref<NSArray> QVTBookWrapper::findTextInBook_fromPosition_withMaxResultCount_maxChapter_nextPosition(
    const Ref<NSString>& keyword, const QVFlowPosition& start, int64_t maxCount, int64_t,
    QVFlowPosition* next) {
  if (!bookHandle()) return nullptr;
  Ref<NSArray> results;
  find(keyword, start, maxCount, &results);
  if (results && next)
    *next = results->objectAtIndexAs<QVEFindTextResult>(results->count() - 1)->endPos();
  return results;
}

int64_t
QVTBookWrapper::findTextInChapter_fromPosition_withMaxResultCount_nextPosition_successBlock_errorBlock(
    const Ref<NSString>& keyword, const QVFlowPosition& start, int64_t maxCount,
    QVFlowPosition* next, const FoundBlock& success, const ErrorBlock& error) {
  if (!bookHandle()) return -1;
  Ref<NSArray> results;
  const int32_t rc = find(keyword, start, maxCount, &results);
  if (rc != 0) {
    if (error) error(rc);
    return -1;
  }
  if (results && next)
    *next = results->objectAtIndexAs<QVEFindTextResult>(results->count() - 1)->endPos();
  if (success) success(results);
  return results ? static_cast<int64_t>(results->count()) : 0;
}

Ref<QVETextSnippet> QVTBookWrapper::getFoundTextSnippetAt_withText_andEllipsis_andSnippetLength(
    const QVFlowPosition& hit, const Ref<NSString>& keyword, const Ref<NSString>& ellipsis,
    int64_t length) {
  IQVTBook* b = bookHandle();
  if (!b || length < 0 || length > INT32_MAX) return nullptr;
  auto found = DocUtil::convertNSStringToWideCharArray(keyword);
  auto dots = DocUtil::convertNSStringToWideCharArray(ellipsis);
  const wchar_t* dotText = dots ? dots->str() : nullptr;
  const size_t dotLength = dotText ? std::wcslen(dotText) : 0;
  std::vector<wchar_t> buffer(static_cast<size_t>(length) + 2 * dotLength + 1, 0);
  int32_t first = 0, last = 0;
  if (b->GetFoundTextSnippet(offsetOf(hit), found ? found->str() : nullptr, dotText,
                             static_cast<uint32_t>(length), buffer.data(), &first, &last) != 0)
    return nullptr;
  return QVETextSnippet::textSnippetWithText_startPos_endPos(
      DocUtil::convertWideCharArrayToNSString(buffer.data()), static_cast<uint64_t>(first),
      static_cast<uint64_t>(last));
}

Ref<NSString> QVTBookWrapper::tocFilePath() {
  auto id = getLocalBookID();
  if (!id || id->length() == 0) return nullptr;
  return QVEBridgeServices::current().bookTOCFile(id);
}

Ref<QVTTocPointWrapper> QVTBookWrapper::ensureTocRoot() {
  std::lock_guard<std::mutex> hold(tocLock_);
  if (!tocRoot_) {
    const uint64_t size = bookFileSize();
    tocRoot_ = QVTTocPointWrapper::alloc()->initWithFile(
        tocFilePath(), size > 0 ? size : QVTTocPointWrapper::kNoLimit);
  }
  return tocRoot_;
}

Ref<QVTocPointWrapper> QVTBookWrapper::getTocRoot() { return ensureTocRoot(); }

bool QVTBookWrapper::rebuildTocRoot() {
  IQVTBook* b = bookHandle();
  auto path = tocFilePath();
  if (!b || !path) return false;
  return ensureTocRoot()->buildAndSaveTocWithBookHandle_filePath(b, path);
}

bool QVTBookWrapper::resetToc() {
  IQVTBook* b = bookHandle();
  if (!b || !tocFilePath()) return false;
  return ensureTocRoot()->resetTocWithBookHandle(b);
}

Ref<QVEBookMetaData> QVTBookWrapper::getBookInfo() {
  auto info = QVEBookMetaData::new_();
  info->setTitle(normalizedBookTitle(nullptr));
  return info;
}
