#include "Classes/EngineBridge/Header/QVTPageWrapper.h"

#include <cmath>
#include <cstdlib>

#include "Classes/EngineBridge/Header/DocUtil.h"
#include "Classes/EngineBridge/Header/QVEBridgeServices.h"
#include "Classes/EngineBridge/Header/QVEPageWrapper.h"
#include "Classes/EngineBridge/Header/QVFlowPosWrapper.h"
#include "Classes/EngineBridge/Header/QVPageBuffer.h"
#include "Engine/Txt/Header/IQVTBook.h"
#include "Engine/Txt/Header/IQVTPage.h"
#include "Platform/Graphics/Header/UIGraphics.h"

namespace {

double screenScale() {
  const double s = UIGraphicsGetMainScreenScale();
  return s > 0 ? s : 1;
}

uint32_t offsetOf(const QVFlowPosition& p) { return static_cast<uint32_t>(p.atomIndex); }

QVFlowPosition textPosition(uint32_t offset) { return QVFlowPositionMake(1, 0, offset); }

// The theme's colour as whole bytes; opaque black when it cannot be split.
QVARGB themeColor() {
  const Ref<UIColor> color = QVEBridgeServices::current().readingTextColor();
  CGFloat r = 0, g = 0, b = 0, a = 1;
  if (!color || !color->getRed_green_blue_alpha(&r, &g, &b, &a)) {
    r = g = b = 0;
    a = 1;
  }
  const auto byte = [](CGFloat v) {
    const double x = std::trunc(v * 255);
    return static_cast<int32_t>(x < 0 ? 0 : x > 255 ? 255 : x);
  };
  return QVARGB{byte(a), byte(r), byte(g), byte(b)};
}

}  // namespace

QVTPageWrapper::~QVTPageWrapper() { releaseEnginePage(); }

Ref<QVTPageWrapper> QVTPageWrapper::initWithBox_andHandle_bookHandle_dpi(CGRect box,
                                                                         IQVTPage* page,
                                                                         IQVTBook* book,
                                                                         int32_t dpi) {
  setPageBox(box);
  setDeviceDPI(dpi);
  std::lock_guard<std::recursive_mutex> hold(lock_);
  page_ = page;
  book_ = book;
  return self();
}

IQVTPage* QVTPageWrapper::pageHandle() const {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return page_;
}

IQVTBook* QVTPageWrapper::bookHandle() const {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return book_;
}

void QVTPageWrapper::releaseEnginePage() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (page_ && book_) book_->DestroyPage(page_);
  page_ = nullptr;
  book_ = nullptr;
}

double QVTPageWrapper::aspectRatio() {
  const CGRect box = pageBox();
  return box.size.height != 0 ? box.size.width / box.size.height : 0;
}

Ref<UIImage> QVTPageWrapper::renderPageWithColorMode_scale_bounds(uint64_t, double, CGRect) {
  const CGRect box = pageBox();
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (!page_ || !book_) return nullptr;
  std::unique_ptr<QVPageBuffer> buffer = QVPageBuffer::make(
      static_cast<int64_t>(std::trunc(box.size.width)), static_cast<int64_t>(std::trunc(box.size.height)));
  if (!buffer) return nullptr;
  QV_BITMAP bitmap = buffer->bitmap(deviceDPI());
  const QV_RENDER_INFO info{1, &bitmap, nullptr, 0, 1.0, 0};
  // The colour is the book's, so each render sets it for the whole book.
  const QVARGB color = themeColor();
  book_->SetTextColor(&color);
  if (page_->Render(&info, nullptr) != 0) return nullptr;
  return QVPageBuffer::imageFrom(std::move(buffer), true);
}

QVFlowPosition QVTPageWrapper::getBeginPosition() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (!page_) return QVFlowPositionMake(0, 0, 0);
  return textPosition(page_->GetBeginOffset());
}

QVFlowPosition QVTPageWrapper::getEndPosition() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (!page_) return QVFlowPositionMake(0, 0, 0);
  return QVFlowPositionMake(1, 0,
                            int64_t(page_->GetBeginOffset()) + int64_t(page_->GetByteLength()));
}

void QVTPageWrapper::getTextContent_andPossiton(Ref<NSString>* text, Ref<NSArray>* positions) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (text) *text = nullptr;
  if (positions) *positions = nullptr;
  IQVTTextIterator* it = page_ ? page_->CreateTextIterator() : nullptr;
  if (!it) return;
  std::u32string chars;
  auto list = NSMutableArray::array();
  while (it->MoveNext()) {
    QVT_CHAR_INFO c{};
    if (it->GetCurrentChar(&c) != 0 || c.code == 0) continue;
    chars.push_back(static_cast<char32_t>(c.code));
    list->addObject(NSValue_QVFlowPosition::valueWithFlowPosition(textPosition(c.offset)));
  }
  page_->DestroyTextIterator(it);
  list->addObject(NSValue_QVFlowPosition::valueWithFlowPosition(getEndPosition()));
  std::wstring w(chars.begin(), chars.end());
  if (text && !w.empty()) *text = DocUtil::convertWideCharArrayToNSString(w.c_str());
  if (positions) *positions = list;
}

Ref<NSString> QVTPageWrapper::getTextContent() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (!page_) return nullptr;
  return DocUtil::convertWideCharArrayToNSString(page_->GetText());
}

Ref<QVETextContentData> QVTPageWrapper::textDataLocked(const QVFlowPosition& start,
                                                       const QVFlowPosition& end) {
  auto data = QVETextContentData::new_();
  data->setStartPos(start);
  data->setEndPos(end);
  if (!page_) return data;
  QV_BOX* rects = nullptr;
  int32_t count = 0;
  if (page_->GetTextRects(offsetOf(start), offsetOf(end), &rects, &count) != 0) return data;
  if (count > 0 && rects) {
    wchar_t* content = page_->GetTextInRange(offsetOf(start), offsetOf(end));
    data->setContent(DocUtil::convertWideCharArrayToNSString(content));
    page_->FreeText(content);
    auto boxes = NSMutableArray::array();
    for (int32_t i = 0; i < count; ++i)
      boxes->addObject(NSValue::valueWithCGRect(QVEPageWrapper::cgRectWithQVBox(rects[i])));
    data->setTextRects(boxes);
  }
  std::free(rects);
  return data;
}

Ref<QVETextContentData> QVTPageWrapper::getTextContentDataFromFlowStart_toEnd(
    const QVFlowPosition& start, const QVFlowPosition& end) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return textDataLocked(start, end);
}

Ref<QVETextContentData> QVTPageWrapper::getTextContentDataFromFixedStart_toEnd_strictMode(
    CGPoint start, CGPoint end, bool strict) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (!page_) return nullptr;
  const QV_POS a = convertPoint(start), b = convertPoint(end);
  uint32_t first = 0, last = 0;
  if (page_->GetRangeBetweenPointsEx(&a, &b, strict ? 1 : 3, &first, &last) != 0) return nullptr;
  return textDataLocked(textPosition(first), textPosition(last));
}

Ref<QVETextContentData> QVTPageWrapper::hitTestTextByPoint_mode(CGPoint point, int32_t mode) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (!page_) return nullptr;
  const QV_POS p = convertPoint(point);
  uint32_t first = 0, last = 0;
  const int32_t engineMode = mode == 2 ? 2 : mode == 1 ? 1 : 0;
  if (page_->HitTestText(&p, engineMode, &first, &last) != 0) return nullptr;
  return textDataLocked(textPosition(first), textPosition(last));
}

Ref<QVELinkInfo> QVTPageWrapper::hitTestLinkByPoint(CGPoint) {
  auto link = QVELinkInfo::new_();
  link->setLinkType(0);
  return link;
}

QV_POS QVTPageWrapper::convertPoint(CGPoint point) const {
  const double s = screenScale();
  const UIEdgeInsets m = QVEBridgeServices::current().readingEdgeInsets();
  const CGRect box = pageBox();
  double x = point.x * s;
  double y = point.y * s;
  if (x < m.left) x = m.left + 1;
  if (y < m.top) y = m.top + 1;
  const double maxX = box.origin.x + box.size.width - m.right;
  const double maxY = box.origin.y + box.size.height - m.bottom;
  if (x > maxX) x = maxX;
  if (y > maxY) y = maxY;
  return QV_POS{x, y};
}
