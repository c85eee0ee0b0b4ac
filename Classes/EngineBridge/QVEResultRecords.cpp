#include "Classes/EngineBridge/Header/QVEResultRecords.h"

#include <cmath>

#include "Classes/EngineBridge/Header/QVStreamWrapper.h"
#include "Platform/Graphics/Header/UIImage.h"

namespace {

CGRect eachRounded(const CGRect& r, float (*round)(float)) {
  const auto f = [round](CGFloat v) { return static_cast<CGFloat>(round(static_cast<float>(v))); };
  return CGRectMake(f(r.origin.x), f(r.origin.y), f(r.size.width), f(r.size.height));
}

}  // namespace

void QVEHitTestObjectInfo::setBoundingBox(const CGRect& box) {
  boundingBox_ = eachRounded(box, &::ceilf);
}

void QVEHitTestObjectInfo::setClipBox(const CGRect& box) { clipBox_ = eachRounded(box, &::roundf); }

Ref<QVETextSnippet> QVETextSnippet::textSnippetWithText_startPos_endPos(const Ref<NSString>& text,
                                                                        uint64_t start,
                                                                        uint64_t end) {
  auto s = QVETextSnippet::new_();
  s->setSnippetText(text);
  s->setKeywordStartPos(start);
  s->setKeywordEndPos(end);
  return s;
}

Ref<QVEFindTextResult> QVEFindTextResult::findTextResultWithFlowPos_withEndPos(
    const QVFlowPosition& start, const QVFlowPosition& end) {
  auto r = QVEFindTextResult::new_();
  r->setStartPos(start);
  r->setEndPos(end);
  return r;
}
