#include "Classes/EngineBridge/Header/QVEPageWrapper.h"

#include <cmath>
#include <cstring>

#include "Classes/EngineBridge/Header/DocUtil.h"
#include "Classes/EngineBridge/Header/QVEBookWrapper.h"
#include "Classes/EngineBridge/Header/QVEBridgeServices.h"
#include "Classes/EngineBridge/Header/QVPageBuffer.h"
#include "Classes/EngineBridge/QVEBookGuard.h"
#include "Engine/Epub/Book/Header/IQVEBook.h"
#include "Engine/Epub/Book/Header/IQVEPage.h"
#include "Engine/Kernel/Lang/Header/TextPieceList.h"
#include "Platform/Graphics/Header/UIColor.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/Graphics/Header/UIImage.h"

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Engine element kinds the wrapper reads.
constexpr int32_t kTextKind = 1;
constexpr int32_t kImageKind = 2;
constexpr int32_t kTitledImageKind = 3;
constexpr int32_t kFootnoteKind = 4;
constexpr int32_t kExtendedImageKind = 5;
constexpr int32_t kInvisibleKind = 10;

// App object type -> engine element kind.
constexpr int32_t kEngineKindOfType[] = {0, 1, 2, 3, 5, 13, 14, 7, 4, 0, 0, 0,
                                         6, 8, 9, 15, 11, 10, 12, 16, 17, 2, 20};

// Spread pages (left and right halves of a two-page picture).
bool isSpreadPage(int64_t kind) { return kind == 5 || kind == 6; }

double screenScale() {
  const double s = UIGraphicsGetMainScreenScale();
  return s > 0 ? s : 1;
}

QV_FLOWPOSITION toEngine(const QVFlowPosition& p) { return DocUtil::engineFlowPosition(p); }
QVFlowPosition toApp(const QV_FLOWPOSITION& p) { return DocUtil::appFlowPosition(p); }

QVARGB argb(const std::array<int32_t, 4>& c) { return QVARGB{c[0], c[1], c[2], c[3]}; }

Ref<NSString> string(const wchar_t* chars) { return DocUtil::convertWideCharArrayToNSString(chars); }

// The picture of a resource record; nil without bytes.
Ref<UIImage> imageOf(const QVEResourceData* data) {
  if (!data || !data->data || data->length <= 0) return nullptr;
  return UIImage::imageWithData(
      NSData::dataWithBytes_length(data->data, static_cast<NSUInteger>(data->length)));
}

Ref<NSString> textOf(TextPieceList* list) {
  if (!list) return nullptr;
  return string(list->GetText());
}

Ref<NSMutableArray> rectsInPoints(const QV_BOX* boxes, int32_t count) {
  auto rects = NSMutableArray::arrayWithCapacity(static_cast<NSUInteger>(count));
  for (int32_t i = 0; i < count; ++i)
    rects->addObject(NSValue::valueWithCGRect(QVEPageWrapper::cgRectWithQVBox(boxes[i])));
  return rects;
}

}  // namespace

QVEPageWrapper::QVEPageWrapper() = default;
QVEPageWrapper::~QVEPageWrapper() = default;

Ref<QVEPageWrapper> QVEPageWrapper::initWithBox_andHandle_bookHandle_dpi_chapterType(
    CGRect box, IQVEPage* page, IQVEBook* book, int32_t dpi, int64_t chapterType) {
  setPageBox(box);
  setDeviceDPI(dpi);
  page_ = page;
  book_ = book;
  chapterType_ = chapterType;
  isFullScreen_ = chapterType == kFullScreenPage;
  // A page made on its own guards itself; the book wrapper shares its lock.
  guard_ = std::make_shared<QVEBookGuard>();
  guard_->book = book;
  return self();
}

Ref<QVEPageWrapper> QVEPageWrapper::init() {
  return initWithBox_andHandle_bookHandle_dpi_chapterType(CGRectZero, nullptr, nullptr, 96, 0);
}

void QVEPageWrapper::setBookGuard(std::shared_ptr<QVEBookGuard> guard) {
  if (guard) guard_ = std::move(guard);
}

IQVEPage* QVEPageWrapper::pageHandle() const {
  Lock lock(guard_->mutex);
  return page_;
}

IQVEBook* QVEPageWrapper::bookHandle() const {
  Lock lock(guard_->mutex);
  return page_ ? book_ : nullptr;
}

IQVEPage* QVEPageWrapper::lockedPage() const { return guard_->book ? page_ : nullptr; }

void QVEPageWrapper::addObjectHolder(const Weak<QVEPageObjectHolder>& holder) {
  Lock lock(guard_->mutex);
  std::erase_if(holders_, [](const Weak<QVEPageObjectHolder>& h) { return h.expired(); });
  holders_.push_back(holder);
}

void QVEPageWrapper::tellHolders(bool pageGoes) {
  auto holders = std::move(holders_);
  holders_.clear();
  for (auto it = holders.rbegin(); it != holders.rend(); ++it) {
    auto h = it->lock();
    if (!h) continue;
    if (!pageGoes && h->outlivesElements()) {
      holders_.insert(holders_.begin(), *it);
      continue;
    }
    h->pageObjectsWillGo();
  }
}

void QVEPageWrapper::freeEngineElements() {
  Lock lock(guard_->mutex);
  IQVEPage* page = lockedPage();
  if (!page) return;
  tellHolders(false);
  page->FreeElements();
  // Freeing the elements clears the hidden kinds; the reading view still
  // draws those objects itself, so the page must not draw them next time.
  for (int32_t kind : hiddenKinds_) page->AddInvisibleObjectType(kind);
}

void QVEPageWrapper::detachEngineObjects() {
  Lock lock(guard_->mutex);
  tellHolders(true);
  page_ = nullptr;
}

// ------------------------------------------------------- types, coordinates

int32_t QVEPageWrapper::internalObjectTypeFromQVEType(uint64_t type) {
  constexpr uint64_t n = sizeof(kEngineKindOfType) / sizeof(kEngineKindOfType[0]);
  return type < n ? kEngineKindOfType[type] : 0;
}

uint64_t QVEPageWrapper::qveObjectTypeFromInternalType(int32_t kind) const {
  switch (kind) {
    case 1: return 1;
    case 2: return isSpreadPage(chapterType_) ? 21 : 2;
    case 3: return 3;
    case 4: return 8;
    case 5: return 4;
    case 6: return 12;
    case 7: return 7;
    case 8: return 13;
    case 9: return 14;
    case 10: return 17;
    case 11: return 16;
    case 12: return 18;
    case 13: return 5;
    case 14: return 6;
    case 15: return 15;
    case 16: return 19;
    case 17: return 20;
    case 20: return 22;
    default: return 0;
  }
}

QV_POS QVEPageWrapper::convertPoint(CGPoint point) const {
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

CGRect QVEPageWrapper::cgRectWithQVBox(const QV_BOX& box) {
  const double s = screenScale();
  return CGRectMake(std::trunc(box.x0 / s + 0.5), std::trunc(box.y0 / s + 0.5),
                    std::trunc(std::fabs(box.x1 - box.x0) / s + 0.5),
                    std::trunc(std::fabs(box.y1 - box.y0) / s + 0.5));
}

// ---------------------------------------------------------------- drawing

double QVEPageWrapper::aspectRatio() {
  const CGRect box = pageBox();
  return box.size.height != 0 ? box.size.width / box.size.height : 0;
}

QVEPageRenderStyle QVEPageWrapper::renderStyleForColorMode(uint64_t colorMode) const {
  QVEPageRenderStyle style;
  style.colorMode = isFullScreen_ ? 0 : colorMode == 1 ? 1 : colorMode == 3 ? 3 : 0;
  if (colorMode == 1) style.nightColor = {255, 239, 237, 237};
  if (colorMode == 3) style.deepOpacity = 0.5;
  style.opacity = 0.75;
  style.gamma = 1.0;
  return style;
}

Ref<UIImage> QVEPageWrapper::renderPageIntoBuffer_style(std::unique_ptr<QVPageBuffer> buffer,
                                                        const QVEPageRenderStyle& style) {
  if (!buffer) return nullptr;
  {
    Lock lock(guard_->mutex);
    IQVEPage* page = lockedPage();
    if (!page) return nullptr;
    QV_BITMAP bitmap = buffer->bitmap(deviceDPI());
    QVE_RENDER_OPTION option;
    option.paintKind = 1;
    option.bitmap = &bitmap;
    option.gamma = style.gamma;
    option.glyphMode = 0;
    option.colorMode = style.colorMode;
    option.nightColor = argb(style.nightColor);
    option.firstOpacity = style.deepOpacity;
    option.secondOpacity = style.opacity;
    option.fixedColor = argb(style.oneColor);
    // The render builds the page's elements anew.
    tellHolders(false);
    if (page->Render(&option, nullptr) != 0) return nullptr;
  }
  return QVPageBuffer::imageFrom(std::move(buffer), true);
}

Ref<UIImage> QVEPageWrapper::renderPageWithColorMode_scale_bounds(uint64_t colorMode, double,
                                                                  CGRect) {
  // The whole page box at its pixel size, whatever scale and part are asked.
  Lock lock(guard_->mutex);
  if (!lockedPage()) return nullptr;
  const CGRect box = pageBox();
  auto buffer = QVPageBuffer::make(static_cast<int64_t>(std::trunc(box.size.width)),
                                   static_cast<int64_t>(std::trunc(box.size.height)));
  if (!buffer) return nullptr;
  // Full-screen pages are pictures on opaque white; others go over the theme.
  if (isFullScreen_)
    std::memset(buffer->bytes(), 0xFF,
                static_cast<size_t>(buffer->rowBytes()) * static_cast<size_t>(buffer->height()));
  return renderPageIntoBuffer_style(std::move(buffer), renderStyleForColorMode(colorMode));
}

Ref<UIImage> QVEPageWrapper::renderTextRangeFromFlowStart_toEnd_withColor_locationOnPage(
    const QVFlowPosition& start, const QVFlowPosition& end, const Ref<UIColor>& color,
    CGPoint* location) {
  std::unique_ptr<QVPageBuffer> buffer;
  {
    Lock lock(guard_->mutex);
    IQVEPage* page = lockedPage();
    if (!page) return nullptr;
    const QV_FLOWPOSITION s0 = toEngine(start), e0 = toEngine(end);
    const QV_BOX b = page->GetTextRangeBounds(&s0, &e0);
    if (!(b.x1 - b.x0 > 0) || !(b.y1 - b.y0 > 0)) return nullptr;
    // Outwards to whole points, so the image lands on point boundaries.
    const double s = screenScale();
    const double x0 = s * std::floor(b.x0 / s);
    const double y0 = s * std::floor(b.y0 / s);
    const double x1 = x0 + s * std::ceil(std::fabs(b.x1 - b.x0) / s);
    const double y1 = y0 + s * std::ceil(std::fabs(b.y1 - b.y0) / s);
    if (location) *location = CGPointMake(x0 / s, y0 / s);
    buffer = QVPageBuffer::make(static_cast<int64_t>(std::trunc(std::fabs(x1 - x0))),
                                static_cast<int64_t>(std::trunc(std::fabs(y1 - y0))));
    if (!buffer) return nullptr;
    QVARGB one{255, 0, 0, 0};
    DocUtil::convertUIColor_toQVARGB(color, &one);
    QV_BITMAP bitmap = buffer->bitmap(deviceDPI());
    QVE_RENDER_OPTION option;
    option.paintKind = 1;
    option.bitmap = &bitmap;
    option.gamma = 1.25;
    option.colorMode = 2;
    option.nightColor = QVARGB{255, 0, 0, 0};
    option.firstOpacity = 1.0;
    option.secondOpacity = 1.0;
    option.fixedColor = one;
    const QV_BOX area(x0, y0, x1, y1);
    if (page->RenderTextRange(&option, &s0, &e0, &area) != 0) return nullptr;
  }
  return QVPageBuffer::imageFrom(std::move(buffer), true);
}

void QVEPageWrapper::setInvisibleObjectType(uint64_t type) {
  Lock lock(guard_->mutex);
  const int32_t kind = internalObjectTypeFromQVEType(type);
  hiddenKinds_.push_back(kind);
  if (IQVEPage* page = lockedPage()) page->AddInvisibleObjectType(kind);
}

// ------------------------------------------------------- positions, text

QVFlowPosition QVEPageWrapper::getBeginPosition() {
  Lock lock(guard_->mutex);
  IQVEPage* page = lockedPage();
  return page ? toApp(page->GetBeginPosition()) : QVFlowPositionNone();
}

QVFlowPosition QVEPageWrapper::getEndPosition() {
  Lock lock(guard_->mutex);
  IQVEPage* page = lockedPage();
  return page ? toApp(page->GetEndPosition()) : QVFlowPositionNone();
}

void QVEPageWrapper::getTextContent_andPossiton(Ref<NSString>* text, Ref<NSArray>* positions) {
  Lock lock(guard_->mutex);
  IQVEPage* page = lockedPage();
  IQVEHitableObjIterator* it = page ? page->CreateHitableObjIterator() : nullptr;
  if (!it) {
    if (text) *text = nullptr;
    if (positions) *positions = nullptr;
    return;
  }
  std::u32string chars;
  std::vector<QVFlowPosition> at;
  while (it->MoveToNext()) {
    const int32_t kind = it->GetCurrentType();
    if (kind != kTextKind && kind != kInvisibleKind) continue;
    QVE_BOX_INFO info;
    it->GetCurrentBoxInfo(&info);
    chars.push_back(static_cast<char32_t>(info.value));
    at.push_back(toApp(info.position));
  }
  // A trailing invisible atom belongs to the page only where it ends its
  // paragraph.
  if (!at.empty() && it->MoveToLast() && it->GetCurrentType() == kInvisibleKind) {
    const QV_FLOWPOSITION last = it->GetCurrentPosition();
    if (!book_ || !book_->IsParagraphEnd(&last)) {
      at.pop_back();
      chars.pop_back();
    }
  }
  page->ReleaseHitableObjIterator(it);
  at.push_back(toApp(page->GetEndPosition()));
  if (positions) {
    auto list = NSMutableArray::arrayWithCapacity(at.size());
    for (const auto& p : at) list->addObject(NSValue_QVFlowPosition::valueWithFlowPosition(p));
    *positions = list;
  }
  if (text) {
    Ref<NSString> s;
    if (!chars.empty())
      s = DocUtil::convertWideChars_length(reinterpret_cast<const wchar_t*>(chars.data()),
                                           chars.size());
    *text = s && s->length() > 0 ? s : nullptr;
  }
}

Ref<NSString> QVEPageWrapper::getTextContent() {
  Lock lock(guard_->mutex);
  IQVEPage* page = lockedPage();
  if (!page) return nullptr;
  wchar_t* chars = page->GetTextContent();
  auto text = string(chars);
  if (chars) page->FreeString(chars);
  return text;
}

Ref<QVETextContentData> QVEPageWrapper::textDataLocked(IQVEPage* page, const QVFlowPosition& start,
                                                       const QVFlowPosition& end) {
  auto data = QVETextContentData::new_();
  data->setStartPos(start);
  data->setEndPos(end);
  if (!page) return data;
  const QV_FLOWPOSITION s0 = toEngine(start), e0 = toEngine(end);
  QV_BOX* boxes = nullptr;
  int32_t count = 0;
  if (page->GetTextRectsExtended(&s0, &e0, &boxes, &count) != 0) return data;
  if (count > 0 && boxes) {
    QVETextContentInfo info{};
    if (page->GetTextContentInfo(&s0, &e0, &info) == 0) {
      data->setContent(QVEBookWrapper::mergeTextWithQVETextContentInfo(&info));
      page->FreeTextContentInfo(&info);
    }
    data->setTextRects(rectsInPoints(boxes, count));
  }
  page->FreeRects(boxes);
  return data;
}

Ref<QVETextContentData> QVEPageWrapper::getTextContentDataFromFlowStart_toEnd(
    const QVFlowPosition& start, const QVFlowPosition& end) {
  Lock lock(guard_->mutex);
  return textDataLocked(lockedPage(), start, end);
}

Ref<QVETextContentData> QVEPageWrapper::getTextContentDataFromFixedStart_toEnd_strictMode(
    CGPoint start, CGPoint end, bool strict) {
  Lock lock(guard_->mutex);
  IQVEPage* page = lockedPage();
  if (!page) return nullptr;
  const QV_POS a = convertPoint(start), b = convertPoint(end);
  QV_FLOWPOSITION s0, e0;
  if (page->GetSelectionByPoints(a.x, a.y, b.x, b.y, strict ? 1 : 3, &s0, &e0) != 0) return nullptr;
  // Kept to the page.
  const QV_FLOWPOSITION begin = page->GetBeginPosition(), finish = page->GetEndPosition();
  if (s0 < begin) s0 = begin;
  if (finish < e0) e0 = finish;
  return textDataLocked(page, toApp(s0), toApp(e0));
}

Ref<QVETextContentData> QVEPageWrapper::hitTestTextByPoint_mode(CGPoint point, int32_t mode) {
  Lock lock(guard_->mutex);
  IQVEPage* page = lockedPage();
  if (!page) return nullptr;
  const QV_POS p = convertPoint(point);
  QV_FLOWPOSITION s0, e0;
  if (page->HitTestText(p.x, p.y, mode == 2 ? 2 : mode == 1 ? 1 : 0, &s0, &e0) != 0) return nullptr;
  return textDataLocked(page, toApp(s0), toApp(e0));
}

// -------------------------------------------------------------- hit tests

Ref<QVEHitTestObjectInfo> QVEPageWrapper::hitTestObjectByPoint(CGPoint point) {
  auto result = QVEHitTestObjectInfo::new_();
  Lock lock(guard_->mutex);
  IQVEPage* page = lockedPage();
  if (!page) return result;
  const QV_POS p = convertPoint(point);
  QVE_HITTEST_OBJECT_INFO info;
  info.placement = QVEPlacement{1, 0, 0, 1, 0, 0};
  if (page->HitTestObject(p.x, p.y, &info) == 0) {
    result->setObjType(qveObjectTypeFromInternalType(info.kind));
    result->setBoundingBox(cgRectWithQVBox(info.box));
    result->setClipBox(CGRectMake(info.shownPart[0], info.shownPart[1],
                                  std::fabs(info.shownPart[2] - info.shownPart[0]),
                                  std::fabs(info.shownPart[3] - info.shownPart[1])));
    switch (info.kind) {
      case kTextKind:
        break;
      case kImageKind:
        if (auto image = imageOf(static_cast<const QVEResourceData*>(info.data))) {
          auto imageInfo = ImageObjectInfo::new_();
          imageInfo->setSrcImageData(image);
          result->setImageInfo(imageInfo);
        }
        break;
      case kTitledImageKind:
      case kExtendedImageKind: {
        auto imageInfo = ImageObjectInfo::new_();
        imageInfo->setSrcImageData(imageOf(static_cast<const QVEResourceData*>(info.data)));
        imageInfo->setMainTitle(textOf(info.mainTitle));
        imageInfo->setSubTitle(textOf(info.subtitle));
        if (info.kind == kExtendedImageKind) imageInfo->setExtImageData(imageOf(info.secondData));
        result->setImageInfo(imageInfo);
        break;
      }
      case kFootnoteKind:
        result->setAltText(string(static_cast<const wchar_t*>(info.data)));
        break;
      default:
        result->setObjType(QVEHitTestObjectInfo::kNoObject);
        break;
    }
  }
  page->FreeHitTestObjectInfo(&info);
  return result;
}

Ref<QVELinkInfo> QVEPageWrapper::hitTestLinkByPoint(CGPoint point) {
  auto link = QVELinkInfo::new_();
  Lock lock(guard_->mutex);
  IQVEPage* page = lockedPage();
  if (!page) return link;
  const QV_POS p = convertPoint(point);
  QVE_LINK_INFO info;
  if (page->HitTestLink(p.x, p.y, &info) == 0 && info.linkKind == 1) {
    link->setLinkType(1);
    link->setLinkTarget(string(info.href));
    link->setLinkAnchor(string(info.anchor));
    link->setFileType(info.targetKind == 1 || info.targetKind == 2
                          ? static_cast<uint64_t>(info.targetKind)
                          : 0);
  }
  if (link->linkType() != 0) {
    QV_BOX* boxes = nullptr;
    int32_t count = 0;
    if (page->GetTextRectsExtended(&info.start, &info.end, &boxes, &count) == 0) {
      if (count > 0 && boxes) link->setRects(rectsInPoints(boxes, count));
      page->FreeRects(boxes);
    }
  }
  page->FreeLinkInfo(&info);
  return link;
}

// --------------------------------------------------------- comics frames

bool QVEPageWrapper::frameBoxLocked(IQVEPage* page, int64_t index, CGRect* box) {
  IQVEComicsFrameIterator* it = page->CreateFrameIterator();
  if (!it) return false;
  bool found = false;
  while (!found && it->MoveToNext()) {
    if (it->GetCurrentFrameIndex() != index) continue;
    *box = cgRectWithQVBox(it->GetCurrentFrameBoxOnPage());
    found = true;
  }
  page->ReleaseFrameIterator(it);
  return found;
}

int64_t QVEPageWrapper::hitTestComicFrameByPoint_boundaryOnPage(CGPoint point, CGRect* boundary) {
  Lock lock(guard_->mutex);
  IQVEPage* page = lockedPage();
  if (!page) return -1;
  tellHolders(false);
  page->BuildElements();
  const QV_POS p = convertPoint(point);
  int64_t index = -1;
  if (page->HitTestFrame(p.x, p.y, &index) != 0 || index < 0) {
    index = -1;
    IQVEComicsFrameIterator* it = page->CreateFrameIterator();
    if (!it) return -1;
    // Outside every frame: the frame whose centre is nearest; the first of
    // equally near ones.
    double best = 1e9;
    while (it->MoveToNext()) {
      const QV_BOX b = it->GetCurrentFrameBoxOnPage();
      const double cx = std::trunc((b.x0 + b.x1) * 0.5) - p.x;
      const double cy = std::trunc((b.y0 + b.y1) * 0.5) - p.y;
      const double d = cx * cx + cy * cy;
      if (d < best) {
        best = d;
        index = it->GetCurrentFrameIndex();
      }
    }
    page->ReleaseFrameIterator(it);
  }
  if (boundary) {
    CGRect box;
    if (index >= 0 && frameBoxLocked(page, index, &box)) {
      *boundary = box;
    } else {
      const CGRect area = pageBox();
      const double s = screenScale();
      *boundary = CGRectMake((area.origin.x + area.size.width / 2) / s,
                             (area.origin.y + area.size.height / 2) / s, 0, 0);
    }
  }
  return index;
}

CGRect QVEPageWrapper::getComicFrameBoundaryOnPage(int64_t index) {
  Lock lock(guard_->mutex);
  IQVEPage* page = lockedPage();
  if (!page) return CGRectZero;
  tellHolders(false);
  page->BuildElements();
  CGRect box = CGRectZero;
  return frameBoxLocked(page, index, &box) ? box : CGRectZero;
}

int64_t QVEPageWrapper::getFrameCount() {
  Lock lock(guard_->mutex);
  IQVEPage* page = lockedPage();
  return page ? page->GetFrameCount() : 0;
}

int64_t QVEPageWrapper::getGlobalFrameIndexForPageFrame(int64_t index) {
  Lock lock(guard_->mutex);
  IQVEPage* page = lockedPage();
  if (!page || index < 0 || index >= page->GetFrameCount()) return -1;
  return page->GetGlobalFrameIndex(index);
}

int64_t QVEPageWrapper::getGlobalComicFrameIndex(int64_t index) {
  return getGlobalFrameIndexForPageFrame(index);
}
