// The reading screen's recognisers and the one gate every touch passes:
// taps turn pages or toggle the menus by zone, and drags, long presses and
// two-finger gestures are handed to the page pan, the selection and the
// panel slides.
#include <cmath>

#include "Classes/BaseModule/Scorecard/Header/QVScorecard.h"
#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/Reader/Menus/Header/ReadingHelpViews.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/EngineBridge/Header/QVEResultRecords.h"
#include "Classes/Reader/Header/BookSetting.h"
#include "Classes/Reader/Header/ReadingViewDataSource.h"
#include "Classes/Reader/ImageBrowser/Header/QVImageBrowser.h"
#include "Platform/UIKit/Header/UIControl.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Classes/Tts/Header/TtsConfigViewController.h"
#include "Classes/Reader/Viewer/Header/QVReadingImageModel.h"
#include "Platform/Foundation/Header/NSDate.h"

namespace {

Ref<UserSettings> settings() { return AccountManager::sharedManager()->userSetting(); }

bool isReflowBook(const Ref<ReadingViewDataSource>& ds) {
  auto s = ds ? ds->bookSetting() : nullptr;
  return !s || s->isReflow();
}

// Toggling the recogniser off and on cancels what it is doing.
void cancelGesture(const Ref<UIGestureRecognizer>& g) {
  if (!g) return;
  g->setEnabled(false);
  g->setEnabled(true);
}

}  // namespace

void ReadingViewController::addGestures() {
  auto me = std::static_pointer_cast<ReadingViewController>(self());
  Weak<UIGestureRecognizerDelegate> del = std::static_pointer_cast<UIGestureRecognizerDelegate>(me);
  if (!swipeRightGestureRecognizer_) {
    auto g = UISwipeGestureRecognizer::alloc()->initWithTarget_action(me, SEL("selfOnSwipeRight:"));
    std::static_pointer_cast<UISwipeGestureRecognizer>(g)->setDirection(UISwipeGestureRecognizerDirectionRight);
    g->setDelegate(del);
    view()->addGestureRecognizer(g);
    swipeRightGestureRecognizer_ = g;
  }
  if (!doubleTapGestureRecognizer_) {
    auto g = UITapGestureRecognizer::alloc()->initWithTarget_action(me, SEL("selfOnDoubleTap:"));
    std::static_pointer_cast<UITapGestureRecognizer>(g)->setNumberOfTapsRequired(2);
    g->setDelegate(del);
    if (readingView_) readingView_->addGestureRecognizer(g);
    doubleTapGestureRecognizer_ = g;
  }
  if (!tapGestureRecognizer_) {
    auto g = UITapGestureRecognizer::alloc()->initWithTarget_action(me, SEL("selfOnTap:"));
    g->requireGestureRecognizerToFail(doubleTapGestureRecognizer_);
    g->setDelegate(del);
    if (readingView_) readingView_->addGestureRecognizer(g);
    tapGestureRecognizer_ = g;
  }
  if (!panGestureRecognize_) {
    auto g = UIPanGestureRecognizer::alloc()->initWithTarget_action(me, SEL("selfOnPan:"));
    auto pan = std::static_pointer_cast<UIPanGestureRecognizer>(g);
    pan->setMinimumNumberOfTouches(1);
    pan->setMaximumNumberOfTouches(1);
    g->setDelegate(del);
    if (readingView_) readingView_->addGestureRecognizer(g);
    panGestureRecognize_ = g;
  }
  if (!longPressGestureRecognizer_) {
    auto g = UILongPressGestureRecognizer::alloc()->initWithTarget_action(me, SEL("selfOnLongPress:"));
    g->setDelegate(del);
    if (readingView_) readingView_->addGestureRecognizer(g);
    longPressGestureRecognizer_ = g;
  }
  if (!twoFingerGestureRecognizer_) {
    SEL action = isReflowBook(readingDataSource_) ? SEL("onTwoFingerGesture:") : SEL("onFixedLayoutTwoFingerGesture:");
    auto g = UILongPressGestureRecognizer::alloc()->initWithTarget_action(me, action);
    auto press = std::static_pointer_cast<UILongPressGestureRecognizer>(g);
    press->setNumberOfTouchesRequired(2);
    press->setMinimumPressDuration(0);
    press->setAllowableMovement(10000);
    g->setDelegate(del);
    view()->addGestureRecognizer(g);
    twoFingerGestureRecognizer_ = g;
  }
  enableDoubleTapGesture(!isReflowBook(readingDataSource_));
  if (blackViewOfCatalog_) {
    blackViewOfCatalog_->addGestureRecognizer(
        UITapGestureRecognizer::alloc()->initWithTarget_action(me, SEL("catalogViewHidden")));
    auto left = UISwipeGestureRecognizer::alloc()->initWithTarget_action(me, SEL("catalogViewHidden"));
    std::static_pointer_cast<UISwipeGestureRecognizer>(left)->setDirection(UISwipeGestureRecognizerDirectionLeft);
    blackViewOfCatalog_->addGestureRecognizer(left);
  }
}

int32_t ReadingViewController::getCurState() {
  int32_t s = 0;
  if (showCatalogList_ || showSNSView()) s |= 0x2;
  if (showCatalogList_) s |= 0x4;
  if (showSNSView()) s |= 0x8;
  if (curImageBrowser_) s |= 0x10;
  if (readingView_ && readingView_->isSelectString()) s |= 0x20;
  if (popController()) s |= 0x40;
  if (modalController()) s |= 0x80;
  if (isAnimation_) s |= 0x100;
  if (showMenus_) s |= 0x200;
  if (curComicView_) s |= 0x400;
  if (showBottomToolbar_) s |= 0x800;
  if (curCodeBrowser_) s |= 0x1000;
  return s ? s : 1;
}

bool ReadingViewController::gestureRecognizer_shouldReceiveTouch(const Ref<UIGestureRecognizer>& g,
                                                                const Ref<UITouch>& t) {
  lastTouchTime_ = CFAbsoluteTimeGetCurrent();
  const int32_t s = getCurState();
  if (s & 0x100) return false;
  if ((s & 0x1000) && g != tapGestureRecognizer_) return false;
  if ((s & 0x400) && g != swipeRightGestureRecognizer_) return false;
  if (s & 0x800)
    return g->view() == std::static_pointer_cast<UIView>(readingView_) &&
           (g == tapGestureRecognizer_ || g == panGestureRecognize_);
  if (s & 0x40) {
    auto pop = popController();
    if (pop && UIView_QVExtend::qvContainsTouch(pop->view(), t)) return false;
    // A tap beside the speech panel closes it and speech goes on.
    if (ttsController_ && as<TtsConfigViewController>(pop)) {
      clearAll();
      ttsController_->resumeSpeaking();
      return false;
    }
  }
  if (s & 0x80) {
    auto modal = modalController();
    if (canTapDismissModal() && modal && !UIView_QVExtend::qvContainsGesture(modal->view(), g) &&
        g == tapGestureRecognizer_) {
      isSearching_ = false;
      dismissQVModalController();
      if (ttsController_ && as<TtsConfigViewController>(modal)) ttsController_->resumeSpeaking();
    }
    return false;
  }
  // The end page's stars rate with their own tap and drag: none of the
  // reader's recognisers takes a touch on them.
  for (auto v = t ? t->view() : nullptr; v && v != std::static_pointer_cast<UIView>(readingView_); v = v->superview())
    if (auto stars = as<QVScorecard>(v); stars && stars->enable() && stars->isUserInteractionEnabled()) return false;
  if (g == tapGestureRecognizer_) {
    // A tap on a control on the page (a serial chapter's buy button, its
    // automatic-payment box) is the control's, not a page tap.
    for (auto v = t ? t->view() : nullptr; v && v != std::static_pointer_cast<UIView>(readingView_); v = v->superview())
      if (auto control = as<UIControl>(v); control && control->isEnabled()) return false;
    auto pop = popController();
    auto inner = pop ? pop->popController() : nullptr;
    if (inner && readingView_) {
      CGRect r = inner->view()->convertRect_toView(inner->view()->bounds(), readingView_);
      if (CGRectContainsPoint(r, t->locationInView(readingView_))) return false;
    }
    return true;
  }
  if (g == doubleTapGestureRecognizer_ || g == twoFingerGestureRecognizer_) return true;
  if (g == swipeRightGestureRecognizer_) return (s & 0x2) != 0;
  if (g == longPressGestureRecognizer_) {
    if (readingView_ && readingView_->isSelectString() && (selectPaning_ || isShowSelectionView()) && t) {
      CGPoint p = t->locationInView(readingView_);
      if (readingView_->selectTextContainsPoint(p)) {
        if (readingView_->pointIsInBeginSelectView(p) || readingView_->pointIsInEndSelectView(p)) zoomToPoint(p);
        return false;
      }
    }
    return !(s & 0x2) && !(s & 0x10);
  }
  if (g == panGestureRecognize_) {
    if (s & 0x2) return false;
    return !curImageBrowser_ || !curImageBrowser_->canScroll();
  }
  return false;
}

bool ReadingViewController::gestureRecognizerShouldBegin(const Ref<UIGestureRecognizer>&) { return true; }

bool ReadingViewController::gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(
    const Ref<UIGestureRecognizer>& a, const Ref<UIGestureRecognizer>& b) {
  return isReflowBook(readingDataSource_) && std::dynamic_pointer_cast<UIPanGestureRecognizer>(a) &&
         std::dynamic_pointer_cast<UIPanGestureRecognizer>(b);
}

// ------------------------------------------------------------------ taps

int32_t ReadingViewController::tapZoneAtPoint(CGPoint p) {
  CGRect b = readingViewPanel_ ? readingViewPanel_->bounds() : view()->bounds();
  const double w = b.size.width, h = b.size.height;
  const bool vertical = isRightToLeftPageProgression();
  const bool leftDown = settings()->isLeftPageDown();
  auto setting = readingDataSource_ ? readingDataSource_->bookSetting() : nullptr;
  const bool strips = setting && setting->continousPage() && !setting->horizontalFlip();
  if (p.x < 0.3 * w) return (vertical || leftDown) ? 1 : -1;
  if (p.x > 0.7 * w) return (!vertical || leftDown) ? 1 : -1;
  if (strips && p.y < 0.2 * h) return -1;
  if (strips && p.y > 0.8 * h) return 1;
  return 0;
}

void ReadingViewController::savePlaceAfterTurn() { saveReadingIndexOnPageUpAndDown(); }

void ReadingViewController::turnFromTapZone(bool forward) {
  if (!readingView_) return;
  readingView_->gifStopAnimating();
  hideAllPopController();
  setShowMenus_animated(false, true);
  if (curComicView_) return;  // comic frames page with their own view
  auto setting = readingDataSource_ ? readingDataSource_->bookSetting() : nullptr;
  if (setting && setting->continousPage()) {
    const double o = QVLayoutBase::getValuebyIPhone_iPad(15, 20);
    CGSize size = view()->bounds().size;
    double len;
    if (setting->horizontalFlip())
      len = isRightToLeftPageProgression() ? size.width - o : o - size.width;
    else
      len = o - size.height;
    if (!forward) len = -len;
    CGPoint centre = CGPointMake(size.width / 2, size.height / 2);
    readingView_->makePanelAtPointAsCurrent(centre);
    if (auto c = readingView_->curPanel()) {
      CGRect f = c->frame();
      const double H = readingView_->bounds().size.height;
      if ((!forward && readingView_->isFirstPageNow() && f.origin.y == 0) ||
          (forward && readingView_->isLastPageNow() && f.origin.y + c->actualLayoutSize().height == H))
        readingView_->shakeMainPanel();
    }
    Weak<ReadingView> weak = readingView_;
    readingView_->reLayoutWithAnimateTime_withLength_withCompletion(
        QVLayoutBase::isPadIdiom() ? 0.5 : 0.35, len, [weak, centre] {
          if (auto v = weak.lock()) v->makePanelAtPointAsCurrent(centre);
        });
    savePlaceAfterTurn();
    return;
  }
  if (forward)
    readingView_->pageDown_locked(1, true);
  else
    readingView_->pageUp_locked(1, true);
  savePlaceAfterTurn();
}

void ReadingViewController::selfOnTap(const Ref<UIGestureRecognizer>& g) {
  if (showBottomToolbar_) {
    Weak<ReadingViewController> weak = std::static_pointer_cast<ReadingViewController>(self());
    closeBottomToolbarWithComplete([weak] {
      if (auto me = weak.lock()) me->resumeGifAnimating();
    });
    return;
  }
  if (showMenus_) {
    hideAllPopController();
    setShowMenus(false);
    resumeGifAnimating();
    return;
  }
  if (readingView_ && readingView_->isSelectString()) {
    clearAll();
    curGallery_ = nullptr;
    resumeGifAnimating();
    return;
  }
  if (showSNSView()) {
    setShowSNSView(false);
    return;
  }
  if (!readingView_) return;
  CGPoint p = g->locationInView(readingView_);
  if (ttsController_ && ttsController_->isSpeaking()) {
    ttsSpeakAtTap(p);
    return;
  }
  if (curImageBrowser_) {
    tapOnImageBrowser(g);
    return;
  }
  if (curCodeBrowser_) {
    closeCurrentCodeBrowser();
    return;
  }
  const bool hadPopup = popController() != nullptr;
  Ref<QVEHitTestObjectInfo> hit = curComicView_ ? nullptr : readingView_->hitTestObject(p);
  if (hadPopup) clearAll();
  const int64_t type =
      hit && hit->objType() != QVEHitTestObjectInfo::kNoObject ? static_cast<int64_t>(hit->objType()) : -1;
  if (tapOnMediaViewer(type, hit)) return;
  if (type == 0) {
    // A plain element: only its link counts.
    auto link = readingView_->hitTestLink(p);
    if (link && link->linkType() != 0) highlightThenOpenLinkURL(link);
    return;
  }
  if (tapOnHitObject(hit, p)) return;
  if (!curComicView_) {
    auto link = readingView_->hitTestLink(p);
    if (link && link->linkType() != 0) {
      highlightThenOpenLinkURL(link);
      return;
    }
  }
  if (hadPopup) {
    resumeGifAnimating();
    return;
  }
  CGPoint inPanel = g->locationInView(readingViewPanel_ ? readingViewPanel_ : view());
  const int32_t zone = tapZoneAtPoint(inPanel);
  if (zone == 0) {
    const bool show = !showMenus_;
    setShowMenus_animated(show, true);
    if (show)
      pauseGifAnimating();
    else
      resumeGifAnimating();
    return;
  }
  turnFromTapZone(zone > 0);
}

bool ReadingViewController::tapOnImageBrowser(const Ref<UIGestureRecognizer>& g) {
  auto b = curImageBrowser_;
  if (!b) return false;
  CGPoint q = g->locationInView(b);
  const int64_t expanded = b->getExpandIndex();
  if (expanded >= 0 || b->pointOnImageBlockActiveArea(q)) {
    isAnimation_ = true;
    const int64_t part = b->getImageBlockIndexByPoint(q);
    if (part == expanded || part < 0) {
      b->setImageBlockNotExpand();
      isAnimation_ = false;
      return true;
    }
    Weak<ReadingViewController> weak = std::static_pointer_cast<ReadingViewController>(self());
    b->hideImageBlockTitleView([weak, b, part] {
      auto me = weak.lock();
      if (!me) return;
      me->moveView_withIndex_completion(b, part, [weak, part] {
        auto again = weak.lock();
        if (!again) return;
        again->setImageBrowserBlockExpand(part);
        again->isAnimation_ = false;
      });
    });
    return true;
  }
  if (g == doubleTapGestureRecognizer_) {
    b->toggleZoom(q);
  } else if (b->pointOnCloseButton(q)) {
    if (auto d = b->delegate().lock()) d->imageBrowserShouldClose();
  } else {
    b->toggleTitle(q);
  }
  return true;
}

void ReadingViewController::selfOnDoubleTap(const Ref<UIGestureRecognizer>& g) {
  if (showBottomToolbar_) {
    Weak<ReadingViewController> weak = std::static_pointer_cast<ReadingViewController>(self());
    closeBottomToolbarWithComplete([weak] {
      if (auto me = weak.lock()) me->resumeGifAnimating();
    });
    return;
  }
  if (popController()) clearAll();
  if (tapOnImageBrowser(g)) return;
  if (readingDataSource_ && readingDataSource_->isComicBook()) {
    toggleComicModeByClickingPoint(g->locationInView(readingView_));
    if (!settings()->helpComicDoubleClick()) HelpManager::completeReadingGestureHelpWithType_forView(3, view());
    return;
  }
  if (readingView_) readingView_->onDoubleTapGesture(g);
}

void ReadingViewController::selfOnSwipeRight(const Ref<UIGestureRecognizer>&) {
  if (!modalController() && !showCatalogList_ && showSNSView()) setShowSNSView(false);
}

void ReadingViewController::catalogViewHidden() {
  if (!modalController() && !showSNSView() && showCatalogList_) {
    setShowCatalogList(false);
    resumeGifAnimating();
  }
}

void ReadingViewController::enableDoubleTapGesture(bool enable) {
  if (doubleTapGestureRecognizer_) doubleTapGestureRecognizer_->setEnabled(enable);
}

// ------------------------------------------------------- pans and presses

void ReadingViewController::selfOnPan(const Ref<UIGestureRecognizer>& g) {
  if (isAnimation_) {
    cancelGesture(g);
    return;
  }
  if (readingView_ && readingView_->isSelectString()) {
    // A running selection drag or its menu keeps the finger; otherwise the selection goes.
    if (selectPaning_ || isShowSelectionView()) {
      selectPan(g);
      return;
    }
    readingView_->selectNothing();
  }
  panPageAtState_point_fromSelf(g->state(), g->locationInView(view()), true);
}

void ReadingViewController::readingViewPanPageAtState_point(int64_t state, CGPoint point) {
  panPageAtState_point_fromSelf(state, point, false);
}

void ReadingViewController::selfOnLongPress(const Ref<UIGestureRecognizer>& g) {
  if (isAutoPage_ || !readingView_) return;
  if (readingDataSource_ && readingDataSource_->customLastPage() &&
      readingView_->curReadingIndex().type == kReadingIndexBookEnd)
    return;
  const auto state = g->state();
  CGPoint p = g->locationInView(readingView_);
  if (state == UIGestureRecognizerStateBegan) {
    pauseGifAnimating();
    // Outside the page's text area the press drags the page.
    longPressInContent_ = gustureInPageContentView(g);
    if (!longPressInContent_) {
      selfOnPan(g);
      return;
    }
    dismissQVPopoverController();
    setShowMenus_animated(false, true);
    readingView_->selectNothing();
    longPressImageMenu_ = false;
    if (longPressOnImage(p)) {
      longPressImageMenu_ = true;
      return;
    }
    longPressHoldPoint_ = p;
    zoomToPoint(p);
    if (!settings()->autoMakeDigest()) selectLongGesture(g);
    return;
  }
  if (state == UIGestureRecognizerStateChanged) {
    if (!longPressInContent_) {
      selfOnPan(g);
      return;
    }
    if (longPressImageMenu_) return;
    zoomToPoint(p);
    const double dist = std::hypot(p.x - longPressHoldPoint_.x, p.y - longPressHoldPoint_.y);
    if (dist <= 10) return;
    if (settings()->autoMakeDigest())
      readingView_->selectByHoldPoint_movePoint_withDigestStyle(longPressHoldPoint_, p, true);
    else
      selectLongGesture(g);
    return;
  }
  if (!longPressInContent_) {
    selfOnPan(g);
    return;
  }
  if (longPressImageMenu_) {
    longPressImageMenu_ = false;
    resumeGifAnimating();
    return;
  }
  readingView_->invalidateSelectHoldPointTimer();
  stopZoom();
  selectPaning_ = false;
  if (settings()->autoMakeDigest() && readingView_->isSelectString()) {
    quickHighlightSelection();
    return;
  }
  if (!readingView_->isSelectString()) {
    if (settings()->autoMakeDigest()) {
      if (curGallery_)
        readingView_->selectByPoint_forImageBrowser(longPressHoldPoint_, curGallery_);
      else
        readingView_->selectByPoint(longPressHoldPoint_);
    }
    if (!readingView_->isSelectString()) {
      resumeGifAnimating();
      return;
    }
  }
  hideAllPopController();
  setShowMenus_animated(false, true);
  showMenuBarToRect(readingView_->selectRect());
}

void ReadingViewController::selectLongGesture(const Ref<UIGestureRecognizer>& g) {
  if (!readingView_) return;
  CGPoint l = g->locationInView(readingView_);
  if (g->state() == UIGestureRecognizerStateBegan) {
    selectPaning_ = true;
    selectStart_ = l;
    selectMoved_ = false;
    if (curGallery_)
      readingView_->selectByPoint_forImageBrowser(l, curGallery_);
    else
      readingView_->selectByPoint(l);
    return;
  }
  if (!selectMoved_) {
    selectMoved_ = true;
    if (readingView_->isSelectString()) {
      const bool forward = isVerticalWritingMode() ? l.y > selectStart_.y : l.x > selectStart_.x;
      selectAnchor_ = forward ? readingView_->selectBeginPoint() : readingView_->selectEndPoint();
    } else {
      selectAnchor_ = selectStart_;
    }
  }
  selectPaning_ = true;
  if (curGallery_)
    readingView_->selectByHoldPoint_movePoint_forImageBrowser(selectAnchor_, l, curGallery_);
  else
    readingView_->selectByHoldPoint_movePoint(selectAnchor_, l);
  if (selectMoved_) hideMenuBar();
  zoomToPoint(l);
}

void ReadingViewController::onTwoFingerGesture(const Ref<UIGestureRecognizer>& g) {
  if (isAutoPage_) return;
  if (g->state() == UIGestureRecognizerStateBegan) {
    // The handler is chosen once and kept for the whole gesture.
    twoFingerPinchImage_ = twoFingerPinchVideo_ = false;
    if (showCatalogList_ || showSNSView()) {
    } else if (curImageBrowser_) {
      twoFingerPinchImage_ = true;
    } else if (readingView_ && g->numberOfTouches() >= 2) {
      auto hit = readingView_->hitTestObject(g->locationOfTouch_inView(0, readingView_));
      const uint64_t t = hit ? hit->objType() : 0;
      if (t == 4 || t == 21 || t == 20 || t == 7 || t == 22) {
        auto viewer = hit ? as<UIView>(hit->otherPoint()) : nullptr;
        const CGPoint second = g->locationOfTouch_inView(1, readingView_);
        CGRect box = viewer && viewer->superview()
                         ? readingView_->convertRect_fromView(viewer->frame(), viewer->superview())
                         : hit->boundingBox();
        twoFingerPinchImage_ = CGRectContainsPoint(box, second);
      } else if (t == 5) {
        twoFingerPinchVideo_ = true;
      }
    }
  }
  if (twoFingerPinchImage_) {
    imageOnPinch(g);
    return;
  }
  if (twoFingerPinchVideo_) {
    videoOnPinch(g);
    return;
  }
  onTwoFingerPan(g);
}

void ReadingViewController::onFixedLayoutTwoFingerGesture(const Ref<UIGestureRecognizer>& g) {
  if (popController()) clearAll();
  if (readingView_) readingView_->onTwoFingerGesture(g);
}
