// A book whose pages hold a grid of words, and a page that keeps viewers
// and digest lines, for the tests of selection, hit tests and marks.
#pragma once

#include <cmath>
#include <string>

#include "Classes/Reader/View/Header/ReadingPageHitTargets.h"
#include "Classes/Reader/View/ReadingViewTestUtil.h"
#include "Platform/Foundation/Header/NSValue.h"

// Each page: 15 lines at y = 40 + 30 l (20 high), 5 words at x = 20 + 60 w
// (50 wide), in page coordinates. Word text "p<page>l<line>w<word>".
// With `continued`, a page's first line goes on with the paragraph of the
// previous page's last line.
class TextBook : public FakeBook {
  NS_CLASS(TextBook, FakeBook)
 public:
  static constexpr int kLines = 15, kWords = 5;
  bool continued = false;
  int bookmarkEdits = 0;
  bool lastMarked = false;
  bool customLastPage = false;
  // What the engine answers under a page point (footnote at a box).
  CGRect footnoteBox = CGRectZero;

  static CGRect wordRect(int l, int w) { return CGRectMake(20 + 60 * w, 40 + 30 * l, 50, 20); }
  int64_t para(int64_t n, int l) const { return n * kLines + l - (continued && l == 0 && n > 0 ? 1 : 0); }
  int64_t atom(int64_t n, int l, int w) const { return w + (continued && l == 0 && n > 0 ? kWords : 0); }
  static int clampLine(double y) { return std::clamp(int(std::floor((y - 40) / 30)), 0, kLines - 1); }
  static int clampWord(double x) { return std::clamp(int(std::floor((x - 20) / 60)), 0, kWords - 1); }

  Ref<QVETextContentData> range(int64_t n, int from, int to) const {
    auto d = QVETextContentData::new_();
    if (from > to) std::swap(from, to);
    std::string text;
    auto rects = NSMutableArray::array();
    for (int l = from / kWords; l <= to / kWords; ++l) {
      int w0 = l == from / kWords ? from % kWords : 0, w1 = l == to / kWords ? to % kWords : kWords - 1;
      CGRect r = CGRectUnion(wordRect(l, w0), wordRect(l, w1));
      rects->addObject(NSValue::valueWithCGRect(r));
      for (int w = w0; w <= w1; ++w)
        text += (text.empty() ? "" : " ") + std::string("p") + std::to_string(n) + "l" + std::to_string(l) + "w" +
                std::to_string(w);
    }
    d->setTextRects(rects);
    d->setContent(NSString::fromUTF8(text));
    d->setStartPos(QVFlowPositionMake(0, para(n, from / kWords), atom(n, from / kWords, from % kWords)));
    d->setEndPos(QVFlowPositionMake(0, para(n, to / kWords), atom(n, to / kWords, to % kWords) + 1));
    return d;
  }
  static int linear(CGPoint p) {
    if (p.y < 40) return 0;
    if (p.y > 40 + 30 * (kLines - 1) + 20) return kLines * kWords - 1;
    return clampLine(p.y) * kWords + clampWord(p.x);
  }
  bool textPage(I i) const { return i.type == kReadingIndexPage || i.type == kReadingIndexFirstPage; }

  id readingView_getSelectRectByIndex_point(V, I i, CGPoint p) override {
    if (!textPage(i)) return QVETextContentData::new_();
    int l = clampLine(p.y), w = clampWord(p.x);
    if (!CGRectContainsPoint(wordRect(l, w), p)) return QVETextContentData::new_();
    return range(number(i), l * kWords + w, l * kWords + w);
  }
  id readingView_getSelectRectByIndex_beginPoint_endPoint_strictMode(V, I i, CGPoint b, CGPoint e, bool) override {
    if (!textPage(i)) return QVETextContentData::new_();
    return range(number(i), linear(b), linear(e));
  }
  id readingView_atPageIndex_hitTestPoint(V, I, CGPoint p) override {
    auto r = QVEHitTestObjectInfo::new_();
    if (CGRectContainsPoint(footnoteBox, p)) {
      r->setObjType(8);
      r->setBoundingBox(footnoteBox);
    }
    return r;
  }
  std::vector<CGRect> rangeRects;  // what a range answers on page `rangePage`
  int64_t rangePage = -1;
  std::vector<CGRect> readingView_getRectsByIndex_beginPos_endPos_isEnd(V, I i, const QVFlowPosition&,
                                                                       const QVFlowPosition&, bool* isEnd) override {
    if (isEnd) *isEnd = false;
    return number(i) == rangePage ? rangeRects : std::vector<CGRect>{};
  }
  Ref<NSMutableArray> digests = NSMutableArray::array();
  int64_t digestPage = -1;
  Ref<NSArray> readingView_getDigestByPageIndex(V, I i) override { return number(i) == digestPage ? digests : nullptr; }
  Ref<UIImage> rangeImage;
  CGPoint rangeImageAt{};
  Ref<UIImage> readingView_textRangeImageForIndex_fromPositionStart_toPositionEnd_withColor_locationOnPage(
      V, I i, const QVFlowPosition&, const QVFlowPosition&, const Ref<UIColor>&, CGPoint* at) override {
    if (number(i) != rangePage) return nullptr;
    if (at) *at = rangeImageAt;
    return rangeImage;
  }
  bool readingViewCustomLastPage() override { return customLastPage; }
  void readingViewDidEndBookmarkEdit_isFirstPage(bool marked, bool) override {
    ++bookmarkEdits;
    lastMarked = marked;
  }
};

// A page that keeps the viewer lists and digest lines as the reader's does.
class MarksPage : public ReadingPanelPage {
  NS_CLASS(MarksPage, ReadingPanelPage)
 public:
  Ref<NSMutableArray> digestViews() override { return digests_; }
  void addDigestViewByDigestModel_andRect_andIsLastRect(const Ref<DigestModel>& digest, CGRect rect, bool last) override;
  void removeDigestViewByDigestModel(const Ref<DigestModel>& digest) override;
  void removeAllDigestViews() override {
    for (NSUInteger i = 0; i < digests_->count(); ++i) digests_->objectAtIndexAs<UIView>(i)->removeFromSuperview();
    digests_->removeAllObjects();
  }

 private:
  Ref<NSMutableArray> digests_ = NSMutableArray::array();
};

class MarkLine : public UIView, public ReadingDigestMark {
  NS_CLASS(MarkLine, UIView)
 public:
  Ref<DigestModel> digest;
  bool last = false;
  const Ref<DigestModel>& digestModel() const override { return digest; }
  bool isLastLine() const override { return last; }
};

inline void MarksPage::addDigestViewByDigestModel_andRect_andIsLastRect(const Ref<DigestModel>& digest, CGRect rect,
                                                                        bool last) {
  auto v = MarkLine::alloc()->initWithFrame(rect);
  auto line = std::static_pointer_cast<MarkLine>(v);
  line->digest = digest;
  line->last = last;
  line->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(0.2, 0.5, 0.9, 0.5));
  addSubview(line);
  digests_->addObject(line);
}

inline void MarksPage::removeDigestViewByDigestModel(const Ref<DigestModel>& digest) {
  for (NSUInteger i = digests_->count(); i-- > 0;) {
    auto v = digests_->objectAtIndexAs<MarkLine>(i);
    if (v && v->digest == digest) {
      v->removeFromSuperview();
      digests_->removeObjectAtIndex(i);
    }
  }
}
