// Links, footnote links, the page-text answers the
// selection asks for, search results and memory warnings.
#include <cmath>

#include "Classes/BaseModule/Categories/Header/NSObject_PerformBlockAfterDelay.h"
#include "Classes/EngineBridge/Header/QVEResultRecords.h"
#include "Classes/EngineBridge/Header/QVPageWrapper.h"
#include "Classes/Reader/Header/BookSetting.h"
#include "Classes/Reader/Header/ReadingViewDataSource.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Classes/Server/Header/QvAppURLProtocol.h"
#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/UIKit/Header/UIApplication.h"

Ref<QVPageWrapper> ReadingViewController::reflowPageForIndex(const ReadingIndex& index) {
  if (!readingDataSource_ || index.type == 0) return nullptr;
  auto setting = readingDataSource_->bookSetting();
  if (!setting || !setting->isReflow()) return nullptr;
  return readingDataSource_->getPage(index);
}

id ReadingViewController::readingView_getSelectRectByIndex_point(V, I index, CGPoint p) {
  // Pages take and answer points.
  auto page = reflowPageForIndex(index);
  return page ? page->hitTestTextByPoint_mode(p, 2) : nullptr;
}

id ReadingViewController::readingView_getSelectRectByIndex_beginPoint_endPoint_strictMode(V, I index, CGPoint b,
                                                                                         CGPoint e, bool strict) {
  auto page = reflowPageForIndex(index);
  return page ? page->getTextContentDataFromFixedStart_toEnd_strictMode(b, e, strict) : nullptr;
}

id ReadingViewController::readingView_atPageIndex_hitLinkPoint(V, I index, CGPoint p) {
  auto page = reflowPageForIndex(index);
  return page ? page->hitTestLinkByPoint(p) : nullptr;
}

void ReadingViewController::highlightThenOpenLinkURL(const Ref<QVELinkInfo>& link) {
  if (!link) return;
  if (!link->rects() || !readingView_) {
    openLinkURL(link);
    return;
  }
  auto overlay = UIView::alloc()->initWithFrame(readingView_->bounds());
  overlay->setUserInteractionEnabled(false);
  for (NSUInteger k = 0; k < link->rects()->count(); ++k) {
    auto v = link->rects()->objectAtIndexAs<NSValue>(k);
    if (!v) continue;
    auto flash = UIView::alloc()->initWithFrame(CGRectIntegral(v->CGRectValue()));
    flash->setBackgroundColor(UIColor::colorWithWhite_alpha(0, 0.3));
    flash->layer()->setCornerRadius(2);
    overlay->addSubview(flash);
  }
  readingView_->addSubview(overlay);
  Weak<ReadingViewController> weak = std::static_pointer_cast<ReadingViewController>(self());
  NSObject_PerformBlockAfterDelay::performBlock_afterDelay(
      self(),
      [weak, overlay, link] {
        overlay->removeFromSuperview();
        if (auto me = weak.lock()) me->openLinkURL(link);
      },
      0.2);
}

void ReadingViewController::presentWebPage(const Ref<NSURL>& url) {
  if (!url) return;
  presentedWebURL_ = url;
  // Off screen, or under another presented screen, there is nothing to show it from.
  if (presentedViewController() || !isViewLoaded() || !view()->window()) return;
  auto web = std::static_pointer_cast<QVWebViewController>(QVWebViewController::alloc()->initWithUrl(url->absoluteString()));
  web->setDelegate(Weak<QVWebViewControllerDelegate>(std::static_pointer_cast<ReadingViewController>(self())));
  presentViewController_animated_completion(web, true, nullptr);
  setShowMenus_animated(false, false);
}

void ReadingViewController::openLinkURL(const Ref<QVELinkInfo>& link) {
  if (!link || !readingDataSource_) return;
  if (link->linkType() == 1) {
    Ref<NSString> target = link->linkTarget() ? link->linkTarget() : ""_ns;
    if (link->linkAnchor() && link->linkAnchor()->length() > 0)
      target = target->stringByAppendingFormat("#%@", link->linkAnchor());
    ReadingIndex index = readingDataSource_->getIndexByLink(link);
    if (index.type != 0) {
      jumpToPage(index);
      return;
    }
    auto url = NSURL::URLWithString(target);
    if (link->fileType() == 1 || link->fileType() == 2) {
      // A file of the book: it is not extracted, the browser gets its address.
      presentWebPage(url);
      return;
    }
    auto app = UIApplication::sharedApplication();
    if (url && QvAppURLProtocol::isApplicationHandledURL(url) && app->canOpenURL(url)) {
      app->openURL(url);
      return;
    }
    presentWebPage(url);
    return;
  }
  if (link->linkType() == 2) jumpToPage(readingDataSource_->getReadingIndexWithFlowPos(link->flowPos()));
}

void ReadingViewController::footNoteViewController_linkDidClickWithLinkInfo(const Ref<FootNoteViewController>&,
                                                                            const Ref<QVELinkInfo>& link) {
  hideAllPopController();
  if (readingView_) readingView_->selectNothing();
  Weak<ReadingViewController> weak = std::static_pointer_cast<ReadingViewController>(self());
  NSObject_PerformBlockAfterDelay::performBlock_afterDelay(
      self(),
      [weak, link] {
        if (auto me = weak.lock()) me->openLinkURL(link);
      },
      0.3);
}

void ReadingViewController::footNoteViewController_linkDidClickWithUrl(const Ref<FootNoteViewController>&,
                                                                       const Ref<NSString>& url) {
  hideAllPopController();
  if (readingView_) readingView_->selectNothing();
  if (url && url->length() > 0) presentWebPage(NSURL::URLWithString(url));
}

void ReadingViewController::didReceiveMemoryWarning() {
  if (readingDataSource_) readingDataSource_->clearCache();
  QVForSettingViewController::didReceiveMemoryWarning();
}
