// Marks over the rendered pages: the one temporary highlight (read aloud,
// media overlay, a chosen search hit) and the stored digests.
#include <cmath>

#include "Classes/ReadingData/Header/DigestModel.h"
#include "Classes/Reader/View/Header/ReadingView.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/UIKit/Header/UIImageView.h"

Ref<ReadingPanel> ReadingView::partnerPanel() const {
  return pageViewDoubleColumn_ && shouldPageViewController() ? slot(3) : nullptr;
}

std::vector<Ref<ReadingPanel>> ReadingView::highlightPanels() const {
  std::vector<Ref<ReadingPanel>> out;
  if (auto c = curPanel()) out.push_back(c);
  if (auto p = partnerPanel()) out.push_back(p);
  return out;
}

void ReadingView::highLightWithBeginPos_endPos_makeVisible_style(const QVFlowPosition& begin, const QVFlowPosition& end,
                                                                 bool makeVisible, int32_t style) {
  highLightNothing();
  isHighLightString_ = true;
  highLightBeginPos_ = begin;
  highLightEndPos_ = end;
  highLightStyle_ = style;
  auto d = dataSourceDelegate();
  auto me = std::static_pointer_cast<ReadingView>(self());
  auto panels = highlightPanels();
  Ref<ReadingPanelPage> shownPage;
  CGRect shownRect = CGRectZero;
  bool drawn = false;
  if (d) {
    Ref<UIColor> overlay = style == 1 ? d->readingViewGetOverlayHighlightColor() : nullptr;
    for (auto& panel : panels) {
      for (auto& page : panel->readingPages()) {
        if (!page) continue;
        if (style == 1) {
          CGPoint at = CGPointZero;
          auto image = d->readingView_textRangeImageForIndex_fromPositionStart_toPositionEnd_withColor_locationOnPage(
              me, page->pageNumber(), begin, end, overlay, &at);
          if (!image) continue;
          auto iv = UIImageView::alloc()->initWithImage(image);
          iv->setTag(kHighLightViewTag);
          CGRect f = iv->frame();
          f.origin = at;
          iv->setFrame(f);
          page->addSubview(iv);
          drawn = true;
          if (!shownPage) {
            shownPage = page;
            shownRect = CGRectMake(at.x, at.y, image->size().width, image->size().height);
          }
        } else {
          auto rects = d->readingView_getRectsByIndex_beginPos_endPos_isEnd(me, page->pageNumber(), begin, end, nullptr);
          for (const CGRect& r : rects) {
            const CGRect grown = CGRectMake(std::trunc(r.origin.x) - 1, std::trunc(r.origin.y) - 1,
                                            std::trunc(r.size.width) + 2, std::trunc(r.size.height) + 2);
            auto v = UIView::alloc()->initWithFrame(grown);
            v->setTag(kHighLightViewTag);
            v->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(237 / 255.0, 108 / 255.0, 0, 0.2));
            page->addSubview(v);
            drawn = true;
            if (!shownPage) {
              shownPage = page;
              shownRect = grown;
            }
          }
        }
      }
    }
  }
  if (!drawn) isHighLightString_ = false;
  if (!makeVisible || !shownPage) return;
  if (continuous()) {
    makePageVisible_rect(shownPage, shownRect);
  } else {
    for (auto& panel : panels) panel->makePageVisible_rect(shownPage, shownRect);
  }
}

void ReadingView::reHighLightString() {
  if (!isHighLightString_) return;
  highLightWithBeginPos_endPos_makeVisible_style(highLightBeginPos_, highLightEndPos_, false, highLightStyle_);
}

void ReadingView::highLightNothing() {
  isHighLightString_ = false;
  for (auto& panel : panels_)
    for (auto& page : panel->readingPages()) {
      if (!page) continue;
      while (auto v = page->viewWithTag(kHighLightViewTag)) {
        if (v == page) break;
        v->removeFromSuperview();
      }
    }
}

bool ReadingView::isHighLightStringOnCurrentPage() const {
  if (!isHighLightString_) return false;
  auto cur = curPanel();
  if (!cur) return false;
  for (auto& page : cur->readingPages()) {
    if (!page) continue;
    for (auto& v : page->subviewList())
      if (v->tag() == kHighLightViewTag) return true;
  }
  return false;
}

// ----------------------------------------------------------------- digests

void ReadingView::loadDigestAndNotes(const Ref<ReadingPanelPage>& page) {
  if (!page) return;
  page->removeAllDigestViews();
  if (page->pageNumber().type == kReadingIndexNone) return;
  auto d = dataSourceDelegate();
  if (!d) return;
  auto digests = d->readingView_getDigestByPageIndex(std::static_pointer_cast<ReadingView>(self()), page->pageNumber());
  if (!digests) return;
  for (NSUInteger i = 0; i < digests->count(); ++i)
    if (auto digest = digests->objectAtIndexAs<DigestModel>(i)) readingPage_addDigest(page, digest);
}

void ReadingView::readingPage_addDigest(const Ref<ReadingPanelPage>& page, const Ref<DigestModel>& digest) {
  auto d = dataSourceDelegate();
  if (!page || !digest || !d) return;
  auto rects = d->readingView_getRectsByIndex_beginPos_endPos_isEnd(std::static_pointer_cast<ReadingView>(self()),
                                                                   page->pageNumber(), digest->startPos(),
                                                                   digest->endPos(), nullptr);
  for (size_t i = 0; i < rects.size(); ++i)
    page->addDigestViewByDigestModel_andRect_andIsLastRect(digest, rects[i], i + 1 == rects.size());
}

void ReadingView::addDigestModel(const Ref<DigestModel>& digest) {
  if (!digest) return;
  for (auto& panel : panels_)
    for (auto& page : panel->readingPages()) {
      auto views = page ? page->digestViews() : nullptr;
      if (!views) continue;
      for (NSUInteger i = 0; i < views->count(); ++i) {
        auto mark = std::dynamic_pointer_cast<ReadingDigestMark>(views->objectAtIndex(i));
        if (mark && mark->digestModel() == digest) return;
      }
    }
  auto d = dataSourceDelegate();
  if (!d) return;
  auto me = std::static_pointer_cast<ReadingView>(self());
  for (auto& panel : panels_)
    for (auto& page : panel->readingPages()) {
      if (!page) continue;
      auto digests = d->readingView_getDigestByPageIndex(me, page->pageNumber());
      if (!digests) continue;
      for (NSUInteger i = 0; i < digests->count(); ++i)
        if (digests->objectAtIndex(i) == digest) {
          readingPage_addDigest(page, digest);
          break;
        }
    }
}

void ReadingView::removeDigestModel(const Ref<DigestModel>& digest) {
  for (auto& panel : panels_)
    for (auto& page : panel->readingPages())
      if (page) page->removeDigestViewByDigestModel(digest);
}

CGRect ReadingView::getRectByDigestModel(const Ref<DigestModel>& digest) const {
  double minX = bounds().size.width, minY = bounds().size.height, maxX = 0, maxY = 0;
  if (auto cur = curPanel())
    for (auto& page : cur->readingPages()) {
      auto views = page ? page->digestViews() : nullptr;
      if (!views) continue;
      for (NSUInteger i = 0; i < views->count(); ++i) {
        auto view = views->objectAtIndexAs<UIView>(i);
        auto mark = std::dynamic_pointer_cast<ReadingDigestMark>(view);
        if (!view || !mark || mark->digestModel() != digest) continue;
        const CGRect r = convertRect_fromView(view->frame(), page);
        minX = std::min(minX, r.origin.x);
        minY = std::min(minY, r.origin.y);
        maxX = std::max(maxX, r.origin.x + r.size.width);
        maxY = std::max(maxY, r.origin.y + r.size.height);
      }
    }
  return CGRectMake(minX, minY, maxX - minX, maxY - minY);
}

void ReadingView::refreshDigests() {
  for (auto& panel : panels_)
    for (auto& page : panel->readingPages()) loadDigestAndNotes(page);
}

void ReadingView::observeDigestNotifications() {
  auto c = NSNotificationCenter::defaultCenter();
  Weak<ReadingView> weak = std::static_pointer_cast<ReadingView>(self());
  auto on = [&](const char* name, std::function<void(const Ref<ReadingView>&, const Ref<DigestModel>&)> f) {
    notifyTokens_.push_back(c->addObserverForName_object_queue_usingBlock(
        NSString::stringWithUTF8String(name), nullptr, nullptr, [weak, f](const Ref<NSNotification>& n) {
          auto v = weak.lock();
          auto digest = std::dynamic_pointer_cast<DigestModel>(n->object());
          if (v && digest) f(v, digest);
        }));
  };
  on("sorvel_notify_digest_add", [](const Ref<ReadingView>& v, const Ref<DigestModel>& d) { v->addDigestModel(d); });
  on("sorvel_notify_digest_remove", [](const Ref<ReadingView>& v, const Ref<DigestModel>& d) { v->removeDigestModel(d); });
  // A changed digest is drawn again from its new range.
  on("sorvel_notify_digest_update", [](const Ref<ReadingView>& v, const Ref<DigestModel>& d) {
    v->removeDigestModel(d);
    v->addDigestModel(d);
  });
}

// ------------------------------------------------------------ fading panel

void ReadingView::fadeOutTempView() {
  if (!tempPanel_) return;
  NSNotificationCenter::defaultCenter()->postNotificationName_object("ReadingViewFadeInNotification"_ns, self());
  auto panel = tempPanel_;
  tempPanel_ = nullptr;
  UIView::animateWithDuration_animations_completion(
      panel->fadeStyle() == 2 ? 0.5 : 0.2, [panel] { panel->setAlpha(0); },
      [panel](bool) { panel->removeFromSuperview(); });
}
