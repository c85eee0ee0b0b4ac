#include "Classes/EngineBridge/Header/QVPPageWrapper.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/EngineBridge/Header/DocUtil.h"
#include "Classes/EngineBridge/Header/QVPBookWrapper.h"
#include "Classes/EngineBridge/Header/QVPageBuffer.h"
#include "Engine/Pdf/Header/DLAction.h"
#include "Engine/Pdf/Header/IQVPDoc.h"
#include "Engine/Pdf/Header/IQVPPage.h"
#include "Engine/Pdf/Header/PDFTextDistiller.h"
#include "Engine/Pdf/Header/QVPPageText.h"
#include "Engine/Pdf/Header/QVPRender.h"
#include "Platform/Foundation/Header/NSURL.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/Graphics/Header/UIImage.h"

namespace {

double screenScale() {
  const double s = UIGraphicsGetMainScreenScale();
  return s > 0 ? s : 1;
}

int64_t trunc64(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int64_t>(v);
}

// The record HitTestLink fills: rectangle, 1, the annotation kind, the
// action kind.
struct LinkRecord {
  double left = 0, top = 0, right = 0, bottom = 0;
  int32_t one = 0;
  int32_t annotKind = 3;
  int32_t actionKind = 1;
};

constexpr size_t kUriBufferBytes = 16384;
constexpr int32_t kActionGoTo = 1;
constexpr int32_t kActionUri = 4;

}  // namespace

int32_t QVPPageWrapper::screenDPI() {
  const float other = QVLayoutBase::getValueWithScaleByIPhone_iPad(163, 132);
  return static_cast<int32_t>(QVLayoutBase::getValuebyIPhone6plus_other(401, other));
}

QVPPageWrapper::~QVPPageWrapper() {
  if (!docPages_) {
    onRelease();
    return;
  }
  // Held so that no new wrapper takes this page while it is being freed.
  std::lock_guard<std::recursive_mutex> pages(docPages_->lock);
  auto it = docPages_->live.find(pageNum_);
  if (it != docPages_->live.end() && it->second.owner == this) {
    docPages_->live.erase(it);
    onRelease();
    return;
  }
  // The table gave the page back for this wrapper already (a new wrapper
  // of the page was asked for, or every page was given back).
  auto render = lockRender();
  std::lock_guard<std::recursive_mutex> handle(handleLock_);
  page_ = nullptr;
  doc_ = nullptr;
}

Ref<QVPPageWrapper> QVPPageWrapper::initWithBox_andHandle_bookHandle_pageNumber_dpi(
    CGRect box, IQVPPage* page, IQVPDoc* doc, uint64_t number, int32_t dpi) {
  return initWithBox_andHandle_bookHandle_pageNumber_dpi_pageCropRect(box, page, doc, number, dpi,
                                                                      CGRectMake(0, 0, 1, 1));
}

Ref<QVPPageWrapper> QVPPageWrapper::initWithBox_andHandle_bookHandle_pageNumber_dpi_pageCropRect(
    CGRect box, IQVPPage* page, IQVPDoc* doc, uint64_t number, int32_t, CGRect crop) {
  setDeviceDPI(screenDPI());
  setPageBox(box);
  pageNum_ = number;
  pageCropRect_ = crop;
  page_ = page;
  doc_ = doc;
  if (!renderLock_) renderLock_ = std::make_shared<std::recursive_mutex>();
  calcPageScale();
  return self();
}

std::unique_lock<std::recursive_mutex> QVPPageWrapper::lockRender() const {
  return renderLock_ ? std::unique_lock<std::recursive_mutex>(*renderLock_)
                     : std::unique_lock<std::recursive_mutex>();
}

bool QVPPageWrapper::readBoxes(QV_BOX* media, QV_BOX* size) {
  std::lock_guard<std::recursive_mutex> handle(handleLock_);
  if (!page_) return false;
  return page_->GetPageBox(QVP_BOX_MEDIA, media) && page_->GetPageBox(QVP_BOX_SIZE, size);
}

void QVPPageWrapper::calcPageScale() {
  auto render = lockRender();
  QV_BOX a, b;
  if (!readBoxes(&a, &b)) return;
  const double w = std::fabs(b.x1 - b.x0), h = std::fabs(b.y1 - b.y0);
  const CGRect c = pageCropRect_;
  pageWidth_ = w * c.size.width;
  pageHeight_ = h * c.size.height;
  pageOffsetX_ = -(w * c.origin.x);
  pageOffsetY_ = -(h * c.origin.y);
  if (pageWidth_ <= 0 || pageHeight_ <= 0) return;
  const CGRect box = pageBox();
  pageScale_ = std::min(box.size.width / pageWidth_, box.size.height / pageHeight_);
  mediaOffsetX_ = a.x0 - b.x0;
  mediaOffsetY_ = a.y1 - b.y1;
}

void QVPPageWrapper::resetPageCropRect_andBox(CGRect crop, CGRect box) {
  auto render = lockRender();
  if (CGRectEqualToRect(crop, pageCropRect_) && CGRectEqualToRect(box, pageBox())) return;
  pageCropRect_ = crop;
  setPageBox(box);
  calcPageScale();
}

double QVPPageWrapper::aspectRatio() {
  auto render = lockRender();
  return pageHeight_ != 0 ? pageWidth_ / pageHeight_ : 0;
}

Ref<UIImage> QVPPageWrapper::renderPageWithColorMode_scale_bounds(uint64_t mode, double k,
                                                                  CGRect r) {
  if (!(k > 0)) return nullptr;
  auto render = lockRender();
  if (!(pageWidth_ > 0 && pageHeight_ > 0)) return nullptr;
  const CGRect box = pageBox();
  pageScale_ = std::min(box.size.width / pageWidth_, box.size.height / pageHeight_) * k;
  const double rw = pageWidth_ * pageScale_, rh = pageHeight_ * pageScale_;
  if (CGRectIsNull(r)) {
    r = CGRectMake(0, 0, rw, rh);
  } else if (r.origin.x >= rw || r.origin.y >= rh) {
    return nullptr;
  }
  r = CGRectIntegral(r);
  return renderPage_forSize_clip_scale_rect(
      mode, r.size,
      CGRectMake(r.origin.x / rw, r.origin.y / rh, r.size.width / rw, r.size.height / rh),
      pageScale_, CGRectMake(pageOffsetX_, pageOffsetY_, pageWidth_, pageHeight_));
}

Ref<UIImage> QVPPageWrapper::renderTotalPageWithColorMode_size(uint64_t mode, CGSize size) {
  auto render = lockRender();
  QV_BOX a, b;
  if (!readBoxes(&a, &b)) return nullptr;
  const double w = std::fabs(b.x1 - b.x0), h = std::fabs(b.y1 - b.y0);
  if (w == 0 || h == 0) return nullptr;
  const double s = screenScale();
  const double k = std::min(size.width * s / w, size.height * s / h);
  const CGRect r = CGRectIntegral(CGRectMake(0, 0, w * k, h * k));
  const double fw = w * k, fh = h * k;
  return renderPage_forSize_clip_scale_rect(
      mode, r.size,
      CGRectMake(r.origin.x / fw, r.origin.y / fh, r.size.width / fw, r.size.height / fh), k,
      CGRectMake(0, 0, w, h));
}

Ref<UIImage> QVPPageWrapper::renderPage_forSize_clip_scale_rect(uint64_t, CGSize size, CGRect clip,
                                                                double k, CGRect rect) {
  if (!(rect.size.width > 0) || !(rect.size.height > 0)) return nullptr;
  // Opaque white: a page shows its own colours in every mode.
  auto buffer = QVPageBuffer::make(trunc64(size.width), trunc64(size.height), 0xFF);
  if (!buffer) return nullptr;
  QV_BITMAP bitmap = buffer->bitmap(deviceDPI());
  auto render = lockRender();
  std::lock_guard<std::recursive_mutex> handle(handleLock_);
  if (!doc_ || !page_) return nullptr;
  const double zoom = k / (page_->GetResolutionScale() * deviceDPI());
  QVP_RENDER_OPTION option;
  option.pageNumber = static_cast<int32_t>(pageNum_);
  option.paintKind = 1;
  option.target = &bitmap;
  option.x0 = rect.origin.x + clip.origin.x * rect.size.width;
  option.y0 = rect.origin.y + clip.origin.y * rect.size.height;
  option.x1 = option.x0 + clip.size.width * rect.size.width;
  option.y1 = option.y0 + clip.size.height * rect.size.height;
  option.scaleX = option.scaleY = zoom;
  option.rotation = 0;
  option.flags = 14;
  option.gamma = 1.0;
  option.parameter = 0;
  option.releaseImages = 0;
  if (doc_->RenderPage(&option) != 1) return nullptr;
  return QVPageBuffer::imageFrom(std::move(buffer), false);
}

QV_POINT QVPPageWrapper::pagePointWithUIPoint(CGPoint p) const {
  const double s = screenScale();
  const double h = pageHeight_, ch = pageCropRect_.size.height;
  const double yb = ch != 0 ? h / ch - h - pageOffsetY_ : 0;
  QV_POINT out;
  out.x = trunc64(static_cast<double>(trunc64(p.x * s / pageScale_)) + pageOffsetX_);
  out.y = trunc64((h - 1 - static_cast<double>(trunc64(p.y * s / pageScale_))) + yb);
  return out;
}

CGPoint QVPPageWrapper::uiPointWithPagePoint(QV_POINT p) const {
  const double s = screenScale();
  const double h = pageHeight_, ch = pageCropRect_.size.height;
  const double yb = ch != 0 ? h / ch - h - pageOffsetY_ : 0;
  return CGPointMake(static_cast<double>(trunc64(p.x - pageOffsetX_)) * pageScale_ / s,
                     pageScale_ * (h - 1 - static_cast<double>(trunc64(p.y - yb))) / s);
}

CGRect QVPPageWrapper::uiRectWithPageRect(const QVP_RECT& r) const {
  const CGPoint p = uiPointWithPagePoint(QV_POINT{r.left, r.top});
  const CGPoint q = uiPointWithPagePoint(QV_POINT{r.right, r.bottom});
  return CGRectMake(p.x, p.y, q.x - p.x, q.y - p.y);
}

QVFlowPosition QVPPageWrapper::getBeginPosition() {
  // A page's positions come from its text, read from the document.
  auto render = lockRender();
  std::lock_guard<std::recursive_mutex> handle(handleLock_);
  QV_FLOWPOSITION p{};
  if (!page_ || !page_->GetBeginPosition(&p)) return QVFlowPositionMake(0, 0, 0);
  return DocUtil::appFlowPosition(p);
}

QVFlowPosition QVPPageWrapper::getEndPosition() {
  auto render = lockRender();
  std::lock_guard<std::recursive_mutex> handle(handleLock_);
  QV_FLOWPOSITION p{};
  if (!page_ || !page_->GetEndPosition(&p)) return QVFlowPositionMake(0, 0, 0);
  return DocUtil::appFlowPosition(p);
}

Ref<NSString> QVPPageWrapper::getTextContent() {
  auto render = lockRender();
  std::lock_guard<std::recursive_mutex> handle(handleLock_);
  if (!page_) return nullptr;
  wchar_t* text = nullptr;
  int32_t length = 0;
  if (!page_->GetText(&text, &length, 1, 1) || !text || length <= 0) return nullptr;
  return DocUtil::convertWideChars_length(text, static_cast<size_t>(length));
}

namespace {
Ref<NSMutableArray> viewRects(const QVPPageWrapper& page, const QVP_RECT* rects, int32_t count) {
  auto list = NSMutableArray::arrayWithCapacity(static_cast<NSUInteger>(count));
  for (int32_t i = 0; i < count; ++i) list->addObject(box(page.uiRectWithPageRect(rects[i])));
  return list;
}
}  // namespace

Ref<QVETextContentData> QVPPageWrapper::getTextContentDataFromFlowStart_toEnd(
    const QVFlowPosition& start, const QVFlowPosition& end) {
  auto data = QVETextContentData::new_();
  data->setStartPos(start);
  data->setEndPos(end);
  auto render = lockRender();
  std::lock_guard<std::recursive_mutex> handle(handleLock_);
  if (!page_) return data;
  const QV_FLOWPOSITION a = DocUtil::engineFlowPosition(start);
  const QV_FLOWPOSITION b = DocUtil::engineFlowPosition(end);
  QVP_RECT* rects = nullptr;
  int32_t count = 0;
  if (page_->GetTextRectsBetween(&a, &b, 1, 1, &rects, &count) && rects && count > 0)
    data->setTextRects(viewRects(*this, rects, count));
  return data;
}

Ref<QVETextContentData> QVPPageWrapper::getTextContentDataFromFixedStart_toEnd_strictMode(
    CGPoint start, CGPoint end, bool strict) {
  auto data = QVETextContentData::new_();
  auto render = lockRender();
  std::lock_guard<std::recursive_mutex> handle(handleLock_);
  if (!page_) return data;
  const QV_POINT p = pagePointWithUIPoint(start), q = pagePointWithUIPoint(end);
  QVP_RECT* rects = nullptr;
  int32_t count = 0, length = 0;
  wchar_t* text = nullptr;
  QV_FLOWPOSITION a{}, b{};
  if (page_->SelectTextInRect(p.x, p.y, q.x, q.y, 1, 1, strict ? 1 : 3, &rects, &count, &text,
                              &length, &a, &b) &&
      rects && count > 0) {
    data->setContent(text && length > 0 ? DocUtil::convertWideChars_length(text, length)
                                        : NSString::string());
    data->setTextRects(viewRects(*this, rects, count));
    data->setStartPos(DocUtil::appFlowPosition(a));
    data->setEndPos(DocUtil::appFlowPosition(b));
  }
  return data;
}

Ref<QVETextContentData> QVPPageWrapper::hitTestTextByPoint_mode(CGPoint point, int32_t mode) {
  auto data = QVETextContentData::new_();
  // The page's fit changes as it is drawn, and its text is read from the
  // document: both under the render lock.
  auto render = lockRender();
  std::lock_guard<std::recursive_mutex> handle(handleLock_);
  if (!page_) return data;
  const QV_POINT p = pagePointWithUIPoint(point);
  QVP_RECT* rects = nullptr;
  int32_t count = 0, length = 0;
  wchar_t* text = nullptr;
  QV_FLOWPOSITION a{}, b{};
  const int32_t granularity = mode == 2 ? 2 : mode == 1 ? 1 : 0;
  if (page_->HitTestText(p.x, p.y, 1, granularity, &rects, &count, &text, &length, &a, &b) &&
      rects && count > 0) {
    data->setContent(text && length > 0 ? DocUtil::convertWideChars_length(text, length)
                                        : NSString::string());
    data->setTextRects(viewRects(*this, rects, count));
    data->setStartPos(DocUtil::appFlowPosition(a));
    data->setEndPos(DocUtil::appFlowPosition(b));
  }
  return data;
}

Ref<QVELinkInfo> QVPPageWrapper::hitTestLinkByPoint(CGPoint point) {
  auto info = QVELinkInfo::new_();
  auto render = lockRender();
  std::lock_guard<std::recursive_mutex> handle(handleLock_);
  if (!page_) return info;
  IQVPPageDistiller* distiller = page_->GetTextDistiller();
  if (!distiller) return info;
  const QV_POINT p = pagePointWithUIPoint(point);
  const int64_t x = trunc64(static_cast<double>(p.x) - mediaOffsetX_);
  const int64_t y = trunc64(static_cast<double>(p.y) - mediaOffsetY_);
  LinkRecord link;
  if (!distiller->HitTestLink(x, y, &link)) return info;
  if (link.actionKind == kActionUri) {
    std::vector<wchar_t> buffer(kUriBufferBytes / sizeof(wchar_t), 0);
    if (distiller->HitTestLinkEx(x, y, &link.annotKind, buffer.data())) {
      // A URI as long as the buffer would end without its terminator.
      buffer.back() = 0;
      info->setLinkType(1);
      auto target = DocUtil::convertWideCharArrayToNSString(buffer.data());
      if (target && target->length() > 0) {
        auto url = NSURL::URLWithString(target);
        if (!url || !url->scheme() || url->scheme()->length() == 0)
          target = "http://"_ns->stringByAppendingString(target);
      }
      info->setLinkTarget(target);
    }
  } else if (link.actionKind == kActionGoTo) {
    // The engine's whole destination record: it is larger than 40 bytes.
    QVP_DEST_INFO dest{};
    if (distiller->HitTestLinkEx(x, y, &link.annotKind, &dest) && dest.page != 0) {
      info->setLinkType(2);
      info->setFlowPos(QVFlowPositionMake(dest.page, 0, 0));
    }
  }
  if (info->linkType() != 0) {
    QVP_RECT r;
    r.left = static_cast<int32_t>(trunc64(link.left + mediaOffsetX_));
    r.top = static_cast<int32_t>(trunc64(link.top + mediaOffsetY_));
    r.right = static_cast<int32_t>(trunc64(link.right + mediaOffsetX_));
    r.bottom = static_cast<int32_t>(trunc64(link.bottom + mediaOffsetY_));
    info->setRects(NSArray::of({box(uiRectWithPageRect(r))}));
  }
  return info;
}

void QVPPageWrapper::onRelease() {
  auto render = lockRender();
  std::lock_guard<std::recursive_mutex> handle(handleLock_);
  if (page_ && doc_) doc_->ReleasePage(page_, 1);
  page_ = nullptr;
  doc_ = nullptr;
}
