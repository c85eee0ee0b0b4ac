// What is on a page: its text, the part of a range on it, links and the
// digests that touch it.
#include "Classes/BaseModule/Categories/Header/NSString_QvExtend.h"
#include "Classes/BaseModule/Categories/Header/NSString_QvWeiboExtend.h"
#include "Classes/EngineBridge/Header/QVEResultRecords.h"
#include "Classes/ReadingData/Header/BookmarkModel.h"
#include "Classes/ReadingData/Header/DigestModel.h"
#include "Classes/Reader/Header/ReadingViewDataSource.h"

void ReadingViewDataSource::getTextContent_positions_byPageIndex(Ref<NSString>* text, Ref<NSArray>* positions,
                                                                 const ReadingIndex& index) {
  if (text) *text = nullptr;
  if (positions) *positions = nullptr;
  if (indexHasNoPage(index)) return;
  NSSynchronized lock(renderLock_);
  auto page = getPage(index);
  if (!page) return;
  prepareElementsOfPage(page, index);
  page->getTextContent_andPossiton(text, positions);
}

Ref<NSString> ReadingViewDataSource::getWholeTextByPageIndex(const ReadingIndex& index) {
  if (indexHasNoPage(index)) return nullptr;
  Ref<NSString> text;
  {
    NSSynchronized lock(renderLock_);
    auto page = getPage(index);
    text = page ? page->getTextContent() : nullptr;
  }
  if (!text) return nullptr;
  return NSString_QvWeiboExtend::weiboSubstringToLength(NSString_QvExtend::stringByTrimmingWhitespaces(text),
                                                       BookmarkModel::defaultLength());
}

Ref<QVETextContentData> ReadingViewDataSource::getContentDataByPageIndex_startPos_endPos_isEnd(
    const ReadingIndex& index, QVFlowPosition* start, QVFlowPosition* end, bool* isEnd) {
  if (indexHasNoPage(index) || !start || !end) return nullptr;
  NSSynchronized lock(renderLock_);
  auto page = getPage(index);
  QVFlowPosition b = page ? page->getBeginPosition() : QVFlowPosition{};
  QVFlowPosition e = page ? page->getEndPosition() : QVFlowPosition{};
  // The range began on an earlier page: this page's share starts at its top.
  if (*start < b && b < *end) *start = b;
  bool ends = true;
  if (e < *end) {
    *end = e;
    ends = false;
  }
  if (isEnd) *isEnd = ends;
  if (!(*start < b) && page) return page->getTextContentDataFromFlowStart_toEnd(*start, *end);
  auto none = QVETextContentData::new_();
  none->setTextRects(NSMutableArray::array());
  return none;
}

Ref<QVELinkInfo> ReadingViewDataSource::hitTestLinkForIndex_atPoint(const ReadingIndex& index, CGPoint point) {
  Ref<QVELinkInfo> link;
  if (!indexHasNoPage(index)) {
    NSSynchronized lock(renderLock_);
    if (auto page = getPage(index)) link = page->hitTestLinkByPoint(point);
  }
  if (!link) {
    link = QVELinkInfo::new_();
    link->setLinkType(0);
  }
  return link;
}

Ref<NSArray> ReadingViewDataSource::getDigestByPageIndex(const ReadingIndex& index) {
  if (indexHasNoPage(index) || !dataModel_) return nullptr;
  QVFlowPosition b, e;
  {
    NSSynchronized lock(renderLock_);
    auto page = getPage(index);
    if (!page) return nullptr;
    b = page->getBeginPosition();
    e = page->getEndPosition();
  }
  auto out = NSMutableArray::array();
  for (const auto& digest : dataModel_->digests()) {
    if (!digest || !digest->start() || !digest->end()) continue;
    QVFlowPosition s = digest->start()->flowPos();
    QVFlowPosition t = digest->end()->flowPos();
    // The page's end is where the next page starts: a digest that ends
    // there does not reach this page's text, nor one that ends at its top.
    if (s < e && b < t) out->addObject(digest);
  }
  return out->count() ? Ref<NSArray>(out) : nullptr;
}
