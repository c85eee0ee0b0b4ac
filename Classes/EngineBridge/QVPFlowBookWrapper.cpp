#include "Classes/EngineBridge/Header/QVPFlowBookWrapper.h"

#include <algorithm>
#include <cmath>

#include "Classes/EngineBridge/Header/DocUtil.h"
#include "Classes/EngineBridge/Header/QVEBridgeServices.h"
#include "Classes/EngineBridge/Header/QVPBookWrapper.h"
#include "Classes/EngineBridge/Header/QVPageBuffer.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Pdf/Header/DLOutline.h"
#include "Engine/Pdf/Header/DLPageEx.h"
#include "Engine/Pdf/Header/IQVPDoc.h"
#include "Engine/Pdf/Header/IQVPPage.h"
#include "Engine/Pdf/Header/QVPPageText.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/Graphics/Header/UIImage.h"

namespace {

double screenScale() {
  const double s = UIGraphicsGetMainScreenScale();
  return s > 0 ? s : 1;
}

QV_FLOWPOSITION toEngine(const QVFlowPosition& p) { return DocUtil::engineFlowPosition(p); }
QVFlowPosition toApp(const QV_FLOWPOSITION& p) { return DocUtil::appFlowPosition(p); }

constexpr int32_t kBeforePosition = 0;
constexpr int32_t kHoldingPosition = 1;
constexpr int32_t kStartingAtPosition = 2;

}  // namespace

// ---------------------------------------------------------------- page

QVPFlowPageWrapper::~QVPFlowPageWrapper() { onRelease(); }

Ref<QVPFlowPageWrapper> QVPFlowPageWrapper::initWithBox_andHandle_bookHandle_flowPos_dpi(
    CGRect box, IQVPPageEx* page, IQVPDoc* doc, const QVFlowPosition& position, int32_t dpi) {
  setPageBox(box);
  page_ = page;
  doc_ = doc;
  flowPosition_ = position;
  setDeviceDPI(dpi);
  return self();
}

std::unique_lock<std::recursive_mutex> QVPFlowPageWrapper::lockRender() const {
  return renderLock_ ? std::unique_lock<std::recursive_mutex>(*renderLock_)
                     : std::unique_lock<std::recursive_mutex>();
}

void QVPFlowPageWrapper::onRelease() {
  auto render = lockRender();
  if (page_ && doc_) doc_->ReleaseReflowPage(page_, 1);
  page_ = nullptr;
  doc_ = nullptr;
}

double QVPFlowPageWrapper::aspectRatio() {
  const CGRect b = pageBox();
  return b.size.height != 0 ? b.size.width / b.size.height : 0;
}

Ref<UIImage> QVPFlowPageWrapper::renderPageWithColorMode_scale_bounds(uint64_t mode, double,
                                                                      CGRect) {
  const CGRect b = pageBox();
  auto buffer = QVPageBuffer::make(static_cast<int64_t>(b.size.width),
                                   static_cast<int64_t>(b.size.height));
  if (!buffer) return nullptr;
  QV_BITMAP bitmap = buffer->bitmap(deviceDPI());
  QVP_REFLOW_RENDER_REQUEST request;
  request.paintKind = 1;
  request.bitmap = &bitmap;
  request.gamma = 1.0;
  request.glyphOption = 0;
  request.colorMode = mode == 1 ? QVP_COLOR_NIGHT : mode == 3 ? QVP_COLOR_DEEP : QVP_COLOR_NORMAL;
  const int32_t night[4] = {255, 239, 237, 237}, plain[4] = {255, 0, 0, 0};
  std::copy(mode == 1 ? night : plain, (mode == 1 ? night : plain) + 4, request.nightColor);
  request.deepOpacity = mode == 3 ? 0.5 : 1.0;
  auto render = lockRender();
  if (!page_ || page_->Render(&request) != 0) return nullptr;
  // The reading background shows through.
  return QVPageBuffer::imageFrom(std::move(buffer), true);
}

QVFlowPosition QVPFlowPageWrapper::getBeginPosition() {
  auto render = lockRender();
  QV_FLOWPOSITION p{};
  if (!page_ || !page_->GetBeginPosition(&p)) return QVFlowPositionNone();
  return toApp(p);
}

QVFlowPosition QVPFlowPageWrapper::getEndPosition() {
  auto render = lockRender();
  QV_FLOWPOSITION p{};
  if (!page_ || !page_->GetEndPosition(&p)) return QVFlowPositionNone();
  return toApp(p);
}

Ref<NSString> QVPFlowPageWrapper::getTextContent() {
  auto render = lockRender();
  if (!page_) return nullptr;
  wchar_t* text = page_->GetText();
  auto out = DocUtil::convertWideCharArrayToNSString(text);
  if (text) page_->FreeText(text);
  return out;
}

Ref<QVETextContentData> QVPFlowPageWrapper::getTextContentDataFromFlowStart_toEnd(
    const QVFlowPosition& start, const QVFlowPosition& end) {
  auto data = QVETextContentData::new_();
  data->setStartPos(start);
  data->setEndPos(end);
  auto render = lockRender();
  if (!page_) return data;
  const QV_FLOWPOSITION a = toEngine(start), b = toEngine(end);
  QV_BOX* rects = nullptr;
  int32_t count = 0;
  if (page_->GetTextRects(&a, &b, &rects, &count) != 0) return data;
  if (count > 0 && rects) {
    wchar_t* text = page_->GetTextBetween(&a, &b);
    data->setContent(DocUtil::convertWideCharArrayToNSString(text));
    if (text) page_->FreeText(text);
    const double s = screenScale();
    auto list = NSMutableArray::arrayWithCapacity(static_cast<NSUInteger>(count));
    for (int32_t i = 0; i < count; ++i) {
      const QV_BOX& r = rects[i];
      list->addObject(box(CGRectMake(std::trunc(r.x0 / s + 0.5), std::trunc(r.y0 / s + 0.5),
                                     std::trunc(std::fabs(r.x1 - r.x0) / s + 0.5),
                                     std::trunc(std::fabs(r.y1 - r.y0) / s + 0.5))));
    }
    data->setTextRects(list);
  }
  if (rects) page_->FreeTextRects(rects);
  return data;
}

QV_POS QVPFlowPageWrapper::convertPoint(CGPoint point) const {
  const double s = screenScale();
  const UIEdgeInsets m = QVEBridgeServices::current().readingEdgeInsets();
  const CGRect b = pageBox();
  double x = point.x * s, y = point.y * s;
  if (x < m.left) x = m.left + 1;
  if (y < m.top) y = m.top + 1;
  x = std::min(x, b.origin.x + b.size.width - m.right);
  y = std::min(y, b.origin.y + b.size.height - m.bottom);
  return QV_POS{x, y};
}

Ref<QVETextContentData> QVPFlowPageWrapper::getTextContentDataFromFixedStart_toEnd_strictMode(
    CGPoint start, CGPoint end, bool strict) {
  auto render = lockRender();
  if (!page_) return nullptr;
  const QV_POS a = convertPoint(start), b = convertPoint(end);
  QV_FLOWPOSITION s{}, e{};
  if (page_->GetRangeBetweenPoints(&a, &b, strict ? 1 : 3, &s, &e) != 0) return nullptr;
  return getTextContentDataFromFlowStart_toEnd(toApp(s), toApp(e));
}

Ref<QVETextContentData> QVPFlowPageWrapper::hitTestTextByPoint_mode(CGPoint point, int32_t) {
  auto render = lockRender();
  if (!page_) return nullptr;
  const QV_POS a = convertPoint(point);
  QV_FLOWPOSITION s{}, e{};
  if (page_->HitTestText(&a, &s, &e) != 0) return nullptr;
  return getTextContentDataFromFlowStart_toEnd(toApp(s), toApp(e));
}

// ---------------------------------------------------------------- book

Ref<QVPFlowBookWrapper> QVPFlowBookWrapper::initWithHandle(IQVPDoc* doc) {
  return initWithHandle_andPassword(doc, nullptr);
}

Ref<QVPFlowBookWrapper> QVPFlowBookWrapper::initWithHandle_andPassword(
    IQVPDoc* doc, const Ref<NSString>& password) {
  setPassword(password ? NSString::stringWithString(password) : nullptr);
  doc_ = doc;
  adoptEngineHandle(QVBookEngine::kPdf, doc);
  setDeviceDPI(96);
  option_ = QVP_REARRANGE_PARSER_OPTION{};
  option_.mode = 1;
  option_.dpi = 96;
  option_.fontMode = 0;
  option_.pieceFlags = 3;
  return self();
}

bool QVPFlowBookWrapper::prepareParseContent() {
  bool need = false;
  IQvStream* stream = nullptr;
  int64_t count = 0;
  const bool ok =
      QVPOpenDocument(doc_, bookFilePath(), password(), *renderLock_, &stream, &count, &need);
  if (ok && !need) chapterCount_ = count;
  if (stream) stream_ = stream;
  if (ok) setNeedPassword(need);
  return ok;
}

void QVPFlowBookWrapper::dropCachedPages() {
  std::lock_guard<std::recursive_mutex> cache(cacheLock_);
  for (auto& page : cachedPages_) page->onRelease();
  cachedPages_.clear();
}

void QVPFlowBookWrapper::forgetSteps() {
  std::lock_guard<std::recursive_mutex> cache(cacheLock_);
  steps_.clear();
  ++optionChanges_;
}

void QVPFlowBookWrapper::onClose() {
  {
    std::lock_guard<std::recursive_mutex> cache(cacheLock_);
    if (closed_) return;
    closed_ = true;
    steps_.clear();
  }
  dropCachedPages();
  if (doc_ && stream_) {
    std::lock_guard<std::recursive_mutex> render(*renderLock_);
    doc_->Close();
  }
  delete stream_;
  stream_ = nullptr;
  doc_ = nullptr;
}

QVP_REARRANGE_PARSER_OPTION QVPFlowBookWrapper::curParseOption() const {
  std::lock_guard<std::recursive_mutex> cache(cacheLock_);
  return option_;
}

CGRect QVPFlowBookWrapper::pageBox() const {
  std::lock_guard<std::recursive_mutex> cache(cacheLock_);
  return pageBox_;
}

void QVPFlowBookWrapper::setBodyFontSize(double size) {
  std::lock_guard<std::recursive_mutex> cache(cacheLock_);
  option_.fontScale = size * 0.0625;
  forgetSteps();
}

void QVPFlowBookWrapper::setLineGap(double gap) {
  {
    std::lock_guard<std::recursive_mutex> cache(cacheLock_);
    option_.lineGap = gap;
    forgetSteps();
  }
  rememberLineGap(gap);
}

void QVPFlowBookWrapper::setParaSpacing(double spacing) {
  std::lock_guard<std::recursive_mutex> cache(cacheLock_);
  option_.paraSpacing = spacing;
  forgetSteps();
}

void QVPFlowBookWrapper::setParseOption(const Ref<QVParseOption>& option) {
  setParseOption_pageCrop_pageCropMirror(option, CGRectMake(0, 0, 1, 1), false);
}

void QVPFlowBookWrapper::setParseOption_pageCrop_pageCropMirror(const Ref<QVParseOption>& option,
                                                                CGRect c, bool mirror) {
  const CGRect box = option ? option->pageBox() : CGRectZero;
  const UIEdgeInsets m = QVEBridgeServices::current().readingEdgeInsets();
  const double x = c.origin.x, y = c.origin.y, w = c.size.width, h = c.size.height;
  std::lock_guard<std::recursive_mutex> cache(cacheLock_);
  pageBox_ = box;
  option_.pageBox = QV_BOX(m.left, box.size.height - m.bottom, box.size.width - m.right, m.top);
  option_.mode = 2;
  option_.crop = QV_BOX(-x, y + 1, w - x, y + 1 - h);
  option_.mirroredCrop = mirror ? QV_BOX(x + 1 - w, y + 1, x + 1, y + 1 - h) : option_.crop;
  // Pages laid out with the old option are gone.
  dropCachedPages();
  forgetSteps();
}

Ref<QVPageWrapper> QVPFlowBookWrapper::getPageFromPosition(const QVFlowPosition& p) {
  if (!doc_ || p.chapterIndex < 1 || p.chapterIndex > doc_->GetPageCount()) return nullptr;
  if (auto cached = getCachedPageWithFlowPos(p)) return cached;
  const QVP_REARRANGE_PARSER_OPTION option = curParseOption();
  const QV_FLOWPOSITION at = toEngine(p);
  IQVPPageEx* engine = nullptr;
  {
    std::lock_guard<std::recursive_mutex> render(*renderLock_);
    if (doc_->CreateReflowPage(&at, &option, kStartingAtPosition, &engine) != 0 || !engine)
      return nullptr;
  }
  auto page = QVPFlowPageWrapper::alloc()->initWithBox_andHandle_bookHandle_flowPos_dpi(
      pageBox(), engine, doc_, p, static_cast<int32_t>(deviceDPI()));
  page->setRenderLock(renderLock_);
  cachePage(page);
  return page;
}

Ref<QVPFlowPageWrapper> QVPFlowBookWrapper::getCachedPageWithFlowPos(const QVFlowPosition& p) {
  std::lock_guard<std::recursive_mutex> cache(cacheLock_);
  for (const auto& page : cachedPages_)
    if (page->flowPosition() == p) return page;
  return nullptr;
}

void QVPFlowBookWrapper::cachePage(const Ref<QVPFlowPageWrapper>& page) {
  if (!page) return;
  std::lock_guard<std::recursive_mutex> cache(cacheLock_);
  cachedPages_.push_front(page);
  while (cachedPages_.size() > kCachedPages) {
    cachedPages_.back()->onRelease();
    cachedPages_.pop_back();
  }
}

size_t QVPFlowBookWrapper::cachedPageCount() const {
  std::lock_guard<std::recursive_mutex> cache(cacheLock_);
  return cachedPages_.size();
}

QVFlowPosition QVPFlowBookWrapper::stepFrom(const QVFlowPosition& p, int32_t mode) {
  if (!doc_) return QVFlowPositionNone();
  QVP_REARRANGE_PARSER_OPTION option = curParseOption();
  option.positionsOnly = true;
  const QV_FLOWPOSITION at = toEngine(p);
  std::lock_guard<std::recursive_mutex> render(*renderLock_);
  IQVPPageEx* page = nullptr;
  if (doc_->CreateReflowPage(&at, &option, mode, &page) != 0 || !page) return QVFlowPositionNone();
  QV_FLOWPOSITION out{};
  const bool ok = mode == kBeforePosition ? page->GetBeginPosition(&out) : page->GetEndPosition(&out);
  doc_->ReleaseReflowPage(page, 0);
  return ok ? toApp(out) : QVFlowPositionNone();
}

QVFlowPosition QVPFlowBookWrapper::getNextPagePosition(const QVFlowPosition& p) {
  if (p.chapterIndex <= 0) return QVFlowPositionMake(1, 0, 0);
  uint64_t changes = 0;
  {
    std::lock_guard<std::recursive_mutex> cache(cacheLock_);
    changes = optionChanges_;
  }
  const QVFlowPosition next = stepFrom(p, kStartingAtPosition);
  std::lock_guard<std::recursive_mutex> cache(cacheLock_);
  // Kept only if no setting changed while the page was laid out.
  if (p < next && changes == optionChanges_) {
    steps_.emplace_front(p, next);
    if (steps_.size() > kRememberedSteps) steps_.pop_back();
  }
  return next;
}

QVFlowPosition QVPFlowBookWrapper::getPrevPagePosition(const QVFlowPosition& p) {
  if (p.chapterIndex < 1) return QVFlowPositionNone();
  if (p.chapterIndex > chapterCount_) {
    // Past the end: the start of the last reflowed page.
    QVFlowPosition at = QVFlowPositionMake(chapterCount_, 0, 0), last = QVFlowPositionNone();
    while (at.chapterIndex >= 0 && at.chapterIndex <= chapterCount_) {
      last = at;
      const QVFlowPosition next = getNextPagePosition(at);
      // A page that does not end after its start would walk for ever.
      if (!(at < next)) break;
      at = next;
    }
    return last;
  }
  {
    // Laid out backwards, the page before would start a few characters
    // off the start the forward walk gave it.
    std::lock_guard<std::recursive_mutex> cache(cacheLock_);
    for (const auto& [start, end] : steps_)
      if (end == p) return start;
  }
  return stepFrom(p, kBeforePosition);
}

void QVPFlowBookWrapper::releaseAllPages() {
  if (!doc_) return;
  // Reflowed pages may read the document's pages: they go first.
  dropCachedPages();
  std::lock_guard<std::recursive_mutex> render(*renderLock_);
  doc_->ReleaseAllPages();
}

Ref<QVTocPointWrapper> QVPFlowBookWrapper::getTocRoot() {
  std::lock_guard<std::recursive_mutex> render(*renderLock_);
  if (!tocRoot_ && doc_) {
    if (IQVPOutline* outline = doc_->GetOutline())
      tocRoot_ = QVPTocPointWrapper::alloc()->initWithHandle(outline);
  }
  return tocRoot_;
}

Ref<UIImage> QVPFlowBookWrapper::getBookCover() {
  if (needPassword() || !doc_) return nullptr;
  auto fixed = QVPBookWrapper::alloc()->initWithHandle_andPassword(doc_, password());
  auto image = fixed->getBookCover();
  // The document stays this wrapper's.
  fixed->detachFromDocument();
  return image;
}

Ref<QVEBookMetaData> QVPFlowBookWrapper::getBookInfo() {
  auto info = QVEBookMetaData::new_();
  info->setTitle(normalizedBookTitle(nullptr));
  return info;
}

bool QVPFlowBookWrapper::isImageSegmentReflow() {
  std::lock_guard<std::recursive_mutex> render(*renderLock_);
  return doc_ && doc_->GetReflowMode() == 2;
}

Ref<NSArray> QVPFlowBookWrapper::findTextInBook_fromPosition_withMaxResultCount_maxChapter_nextPosition(
    const Ref<NSString>& keyword, const QVFlowPosition& start, int64_t maxCount, int64_t,
    QVFlowPosition* next) {
  if (start.chapterIndex < 0 || !doc_ || !keyword) return nullptr;
  auto pattern = DocUtil::convertNSStringToWideCharArray(keyword);
  if (!pattern->str()) return nullptr;
  Ref<NSMutableArray> results;
  int64_t d = std::max<int64_t>(static_cast<int32_t>(start.chapterIndex), 1);
  const int64_t count = doc_->GetPageCount();
  int64_t e = d;
  for (; d <= count; ++d) {
    e = d;
    std::lock_guard<std::recursive_mutex> render(*renderLock_);
    IQVPPage* page = doc_->GetPage(static_cast<int32_t>(d));
    if (!page) continue;
    QVP_FIND_OPTION request;
    request.pattern = pattern->str();
    request.context = 20;
    QVP_FIND_RESULT* hits = nullptr;
    int32_t hitCount = 0;
    if (page->FindText(&request, &hits, &hitCount) == 1 && hits && hitCount > 0) {
      if (!results) results = NSMutableArray::array();
      QVPAppendFindHits(hits, hitCount, 0, results);
    }
    doc_->ReleasePage(page, 0);
    if (results && static_cast<int64_t>(results->count()) >= maxCount) break;
  }
  if (d > count) e = d;
  if (next && results && results->count() > 0) *next = QVFlowPositionMake(e + 1, 0, 0);
  return results && results->count() > 0 ? results : nullptr;
}

int64_t
QVPFlowBookWrapper::findTextInChapter_fromPosition_withMaxResultCount_nextPosition_successBlock_errorBlock(
    const Ref<NSString>& keyword, const QVFlowPosition& start, int64_t maxCount,
    QVFlowPosition* next, const FoundBlock& success, const ErrorBlock& error) {
  if (start.chapterIndex < 0 || !doc_ || !keyword) return -1;
  const int64_t d = std::max<int64_t>(start.chapterIndex & 0x7FFFFFFF, 1);
  if (d > doc_->GetPageCount()) return -1;
  auto pattern = DocUtil::convertNSStringToWideCharArray(keyword);
  if (!pattern->str()) return -1;
  std::unique_lock<std::recursive_mutex> render(*renderLock_);
  IQVPPage* page = doc_->GetPage(static_cast<int32_t>(d));
  if (!page) return -1;
  QVP_FIND_OPTION request;
  request.pattern = pattern->str();
  request.context = 20;
  QVP_FIND_RESULT* hits = nullptr;
  int32_t hitCount = 0;
  const int32_t rc = page->FindText(&request, &hits, &hitCount);
  Ref<NSMutableArray> results;
  if (rc == 1 && hits && hitCount > 0) {
    results = NSMutableArray::arrayWithCapacity(static_cast<NSUInteger>(hitCount));
    QVPAppendFindHits(hits, hitCount, static_cast<size_t>(std::max<int64_t>(maxCount, 1)), results);
  }
  doc_->ReleasePage(page, 0);
  render.unlock();
  if (rc == 0) {
    if (error) error(0);
    return -1;
  }
  if (rc != 1 && rc != 2) return -1;
  if (!results || results->count() == 0) {
    if (success) success(nullptr);
    return -1;
  }
  if (next) *next = QVFlowPositionMake(d + 1, 0, 0);
  if (success) success(results);
  return static_cast<int64_t>(results->count());
}

Ref<NSString> QVPFlowBookWrapper::getTextFromPosition_toPosition(const QVFlowPosition& from,
                                                                 const QVFlowPosition& to) {
  QVFlowPosition a = from, b = to;
  if (b < a) std::swap(a, b);
  auto text = NSMutableString::string();
  if (!doc_) return text;
  const QVP_REARRANGE_PARSER_OPTION option = curParseOption();
  while (a < b) {
    std::lock_guard<std::recursive_mutex> render(*renderLock_);
    const QV_FLOWPOSITION at = toEngine(a), until = toEngine(b);
    IQVPPageEx* page = nullptr;
    if (doc_->CreateReflowPage(&at, &option, kHoldingPosition, &page) != 0 || !page) break;
    if (wchar_t* piece = page->GetTextBetween(&at, &until)) {
      if (auto s = DocUtil::convertWideCharArrayToNSString(piece)) text->appendString(s);
      page->FreeText(piece);
    }
    QV_FLOWPOSITION end{};
    const QVFlowPosition after = page->GetEndPosition(&end) ? toApp(end) : b;
    doc_->ReleaseReflowPage(page, 0);
    // A page that does not end after where it was asked would walk for ever.
    if (!(a < after)) break;
    a = after;
  }
  return text;
}
