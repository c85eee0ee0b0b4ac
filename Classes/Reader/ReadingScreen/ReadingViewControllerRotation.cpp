// The reading screen turns its content itself: which orientations it
// takes, the relayout for a new page size (two pages side by side on a
// tablet held sideways) and the way back to the same place.
#include <cmath>

#include "Classes/Tts/Header/TtsController.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/Reader/Header/BookSetting.h"
#include "Classes/Reader/ImageBrowser/Header/QVImageBrowser.h"
#include "Classes/Reader/Viewer/Media/Header/ComicFrameView.h"
#include "Classes/Reader/Viewer/Media/Header/QVCodeBrowser.h"
#include "Classes/Fiction/Header/ReadingFictionModel.h"
#include "Classes/Reader/Header/ReadingViewDataSource.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Classes/Reader/Menus/Header/ReadingHelpViews.h"
#include "Classes/ReadingData/Header/DigestModel.h"
#include "Classes/ReadingData/Header/ReadingDataModel.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/UIKit/Header/UIApplication.h"
#include "Platform/UIKit/Header/UIScreen.h"

namespace {
// The turn from one orientation's angle to another's, within 0 to 2 pi.
double browserTurn(double from, double to) {
  double turn = to - from;
  if (turn < 0) turn += 2 * M_PI;
  if (turn >= 2 * M_PI) turn -= 2 * M_PI;
  return turn;
}
bool upright(int64_t o) { return o == 1 || o == 2; }
bool sideways(int64_t o) { return o == 3 || o == 4; }
}  // namespace

void ReadingViewController::setupReadingViewIfNeeded() {
  if (readingView_) return;
  auto v = view();
  readingViewPanel_ = UIView::alloc()->initWithFrame(v->bounds());
  readingViewPanel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  v->addSubview(readingViewPanel_);
  auto me = std::static_pointer_cast<ReadingViewController>(self());
  readingView_ = ReadingView::alloc()->initWithFrame_delegate_dataSourceDelegate_fictionDatasource(
      readingViewPanel_->bounds(), std::static_pointer_cast<ReadingViewDelegate>(me),
      std::static_pointer_cast<ReadingViewDataSourceDelegate>(me),
      Weak<ReadingFictionDatasource>(readingDataSource_ ? readingDataSource_->fictionDataModel() : nullptr));
  readingView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  readingViewPanel_->addSubview(readingView_);
}

double ReadingViewController::getAngelByOrientation(int64_t o) {
  switch (o) {
    case 2: return M_PI;
    case 3: return M_PI / 2;
    case 4: return 3 * M_PI / 2;
    default: return 0;
  }
}

void ReadingViewController::myRotate(int64_t o) {
  if (o == 0 || o == 5 || o == 6) return;
  // An alert holds turns back; the first layout is no turn, and the page
  // would stay blank (the screen may load while a password prompt goes).
  if (curDeviceOrientation_ != 0 && QVViewController::alertShown()) return;
  if (myRotateImageBrowser(o) || myRotateCodeBrowser(o)) return;
  auto setting = readingViewBookSetting();
  const bool reflow = setting && setting->isReflow();
  if (!QVLayoutBase::isPadIdiom() && sideways(o) && reflow && !curComicView_) return;
  if (myRotateReadingView(o)) curDeviceOrientation_ = o;
}

bool ReadingViewController::myRotateImageBrowser(int64_t o) {
  auto browser = curImageBrowser_;
  if (!browser) return false;
  if (browser->isThumb()) {
    // The picture still sits on the page: the page itself turns.
    setImageBrowserBlockExpand(-1);
    return false;
  }
  UIView::beginAnimations_context(nullptr, nullptr);
  UIView::setAnimationDuration(0.3);
  UIView::setAnimationCurve(UIViewAnimationCurveEaseInOut);
  if (o >= 1 && o <= 4) {
    if (isPinchingImage_) {
      needRotateImage_ = true;
    } else {
      const double turn = browserTurn(getAngelByOrientation(curDeviceOrientation_),
                                                            getAngelByOrientation(o));
      if (imageBackground_) imageBackground_->setAlpha(1);
      browser->prepareToRotation();
      browser->setTransform(CGAffineTransformMakeRotation(turn));
      const double change = std::fabs(turn - curImageBrowserAngle_);
      // A quarter turn changes the shape; a half turn does not.
      if (change > 0.001 && std::fabs(change - M_PI) > 0.001) browser->setFrame_forThumb(view()->bounds(), false);
      curImageBrowserAngle_ = turn;
    }
  }
  UIView::commitAnimations();
  return true;
}

bool ReadingViewController::myRotateCodeBrowser(int64_t o) {
  auto browser = curCodeBrowser_;
  if (!browser) return false;
  UIView::beginAnimations_context(nullptr, nullptr);
  UIView::setAnimationDuration(0.3);
  UIView::setAnimationCurve(UIViewAnimationCurveEaseInOut);
  if (o >= 1 && o <= 4) {
    const double turn = browserTurn(getAngelByOrientation(curDeviceOrientation_),
                                                          getAngelByOrientation(o));
    const CGAffineTransform t = CGAffineTransformMakeRotation(turn);
    browser->setTransform(t);
    const CGRect bounds = view()->bounds();
    const CGRect turned = CGRectApplyAffineTransform(CGRect{{0, 0}, bounds.size}, t);
    browser->setBounds(CGRect{{0, 0}, {std::round(turned.size.width), std::round(turned.size.height)}});
    browser->setCenter(CGPointMake(CGRectGetMidX(bounds), CGRectGetMidY(bounds)));
    browser->onViewSizeChanged();
  }
  UIView::commitAnimations();
  return true;
}

bool ReadingViewController::myRotateReadingView(int64_t o) {
  const int64_t cur = curDeviceOrientation_;
  if (cur != 0) {
    if ((upright(o) && upright(cur)) || (sideways(o) && sideways(cur))) return false;
    if (!QVLayoutBase::isPadIdiom()) {
      auto setting = readingViewBookSetting();
      const bool fixed = setting && !setting->isReflow();
      if (!curComicView_ && !(o != 2 && fixed)) return false;
    }
  }
  if (!readingView_) return false;
  rotationSetParamsWithOrientation(o);
  return true;
}

void ReadingViewController::rotationSetParamsWithOrientation(int64_t o) {
  std::vector<int64_t> params{curDeviceOrientation_, o};
  auto nav = navigationController();
  const bool onTop = !nav || nav->topViewController().get() == this;
  Weak<ReadingViewController> weak = std::static_pointer_cast<ReadingViewController>(self());
  if (onTop) {
    auto setting = readingViewBookSetting();
    const bool fixed = setting && !setting->isReflow();
    if (!QVLayoutBase::isPadIdiom() && fixed && modalController()) {
      dismissOnlyQVModalControllerAnimated_withCompletion(false, [weak, params] {
        if (auto me = weak.lock()) me->doRotate(params);
      });
      return;
    }
    doRotate(params);
    return;
  }
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(0.5 * NSEC_PER_SEC)), dispatch_get_main_queue(),
                 [weak, params] {
                   if (auto me = weak.lock()) me->doRotate(params);
                 });
}

void ReadingViewController::doRotate(const std::vector<int64_t>& params) {
  if (!readingView_ || !readingDataSource_ || params.size() < 2) return;
  auto keep = self();
  const int64_t o = params[1];
  const bool reuseZoom = params.size() > 2 && params[2] != 0;
  auto setting = readingViewBookSetting();
  const bool reflow = setting && setting->isReflow();

  const bool wasAutoPage = isAutoPage();
  const bool autoPagePaused = wasAutoPage && autoPageView_->isPaused();
  stopAutoPage();
  dismissQVPopoverController();
  if (showBottomToolbar_) closeBottomToolbar();
  readingView_->selectNothing();
  readingView_->gifStopAnimating();
  readingView_->setAutoresizingMask(UIViewAutoresizingNone);

  bool two = false;
  if (reflow) {
    setting->setHorizontalFlip(true);
    setting->setPageScale(0);
    setting->setPageLayout(0);
    two = sideways(o) && QVLayoutBase::isPadIdiom();
    readingView_->setPageViewDoubleColumn(two);
  } else {
    two = setting && setting->pageLayout() == 1;
    readingView_->setDoubleColumn(two);
  }

  CGSize screen = UIScreen::mainScreen()->bounds().size;
  CGFloat shorter = std::min(screen.width, screen.height), longer = std::max(screen.width, screen.height);
  CGSize size = sideways(o) ? CGSize{longer, shorter} : CGSize{shorter, longer};
  readingView_->setFrame(CGRect{{0, 0}, size});
  CGSize page = size;
  if (two) page.width = std::floor(page.width / 2);
  if (imageBackground_) imageBackground_->setFrame(view()->bounds());
  Weak<ReadingViewController> weak = std::static_pointer_cast<ReadingViewController>(self());
  dispatch_async(dispatch_get_main_queue(), [weak] {
    if (auto me = weak.lock()) me->adjustModalViewOnRotate();
  });

  readingDataSource_->setCurOrientation(o);
  readingDataSource_->autoCreateCatalog();
  const CGFloat scale = UIScreen::mainScreen()->scale();
  readingDataSource_->layoutWithRect(CGRect{{0, 0}, {page.width * scale, page.height * scale}});
  ReadingIndex saved = readingDataSource_->getSaveReadingIndex();

  if (firstDisplay_) {
    int64_t digest = degiestIndexForOpeningBook_;
    if (digest >= 0 && readingDataModel_ && digest < static_cast<int64_t>(readingDataModel_->digests().size())) {
      ReadingIndex at = readingDataSource_->getReadingIndexWithFlowPos(readingDataModel_->digests()[digest]->startPos());
      if (!ReadingIndexEqual(at, saved))
        dispatch_async(dispatch_get_main_queue(), [weak, at] {
          if (auto me = weak.lock()) me->jumpToPage(at);
        });
    }
    if (readingDataModel_ && readingDataModel_->firstOpen() && saved.type == kReadingIndexFirstPage && !two &&
        readingDataSource_->skipCoverOnOpen()) {
      auto me = std::static_pointer_cast<ReadingView>(readingView_);
      ReadingIndex next = readingView_getNextPageNumber(me, saved);
      if (next.type != kReadingIndexNone) {
        saved = next;
        readingDataSource_->saveReadingIndex(saved);
      }
    }
    if (reflow)
      readingView_->reloadDataAtPageNumber_isAsync(saved, false);
    else
      readingView_->reloadDataAtPageNumber_isAsync_scale_offset(saved, false, setting->lastZoomFactor(),
                                                                setting->lastPageOffset());
  } else if (reuseZoom && setting) {
    readingView_->reloadDataAtPageNumber_isAsync_scale_offset(saved, true, setting->lastZoomFactor(),
                                                              setting->lastPageOffset());
  } else {
    readingView_->reloadDataAtPageNumber_isAsync_fadeStyle(saved, true, 0);
  }
  // The end marker is no place to come back to.
  if (saved.type == kReadingIndexBookEnd) saveShownRealPage();
  if (!firstDisplay_)
    NSNotificationCenter::defaultCenter()->postNotificationName_object(
        NSString::stringWithUTF8String("sorvel_notify_did_rotate"), nullptr);
  firstDisplay_ = false;
  if (ttsController_ && ttsController_->isSpeaking()) {
    // Queued, so the spoken sentence is lit on the reloaded pages.
    Weak<TtsController> weak = ttsController_;
    dispatch_async(dispatch_get_main_queue(), [weak] {
      if (auto t = weak.lock()) t->doRotate();
    });
  }
  if (wasAutoPage) {
    // The page size changed: the sweep time is computed again.
    autoPageDuration_ = 0;
    startAutoPage();
    if (autoPagePaused && autoPageView_) {
      autoPageView_->pauseAnimations();
      autoPageView_->moveToPercent(0.01);
    }
  }
}

UIInterfaceOrientationMask ReadingViewController::supportedInterfaceOrientations() {
  if (QVLayoutBase::isPadIdiom()) return 30;
  auto setting = readingViewBookSetting();
  return setting && setting->isReflow() ? 2 : 30;
}

bool ReadingViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation o) {
  if (curImageBrowser_ || curCodeBrowser_) return false;
  if (QVLayoutBase::isPadIdiom()) return true;
  if (o == 2) return false;
  auto setting = readingViewBookSetting();
  if (setting && setting->isReflow() && !curComicView_) return o == 1;
  // A help overlay over the screen holds the screen upright.
  return o == 1 || !HelpManager::isHelpViewInView(view());
}

bool ReadingViewController::shouldAutorotate() { return curAudioBrowser_.lock() != nullptr; }

void ReadingViewController::willRotateToInterfaceOrientation_duration(UIInterfaceOrientation o, NSTimeInterval d) {
  super::willRotateToInterfaceOrientation_duration(o, d);
  myRotate(o);
}

// ------------------------------------------------------------------ jumps

// The end page shows no text of the book: the place kept is the last page
// that does.
void ReadingViewController::saveShownRealPage() {
  ReadingIndex shown = readingView_->curReadingIndex();
  if (shown.type == kReadingIndexBookEnd)
    shown = readingView_getPrevPageNumber(std::static_pointer_cast<ReadingView>(readingView_), shown);
  if (shown.type != kReadingIndexNone) readingDataSource_->saveReadingIndex(shown);
}

void ReadingViewController::jumpToPage_withComicJump(const ReadingIndex& index, bool comicJump) {
  if (!readingView_ || !readingDataSource_) return;
  if (index.type == kReadingIndexNone) {
    readingView_->gifResumeAnimating();
    return;
  }
  if (index.type == kReadingIndexBookEnd) {
    readingView_->reloadDataAtPageNumber(index);
    saveShownRealPage();
  } else {
    readingDataSource_->saveReadingIndex(index);
    readingView_->reloadDataAtPageNumber(index);
  }
  readingDataSource_->addSaveReadingIndexToArray();
  if (comicJump) syncComicFrameWithReadingView();
}

void ReadingViewController::comicPageDown() {
  auto comic = curComicView_;
  if (!comic || !readingDataSource_) return;
  const int64_t next = comic->currentFrameIndex() + 1;
  if (next >= readingDataSource_->comicFrameViewTotalFrameCount()) comic->shakeImageFrame();
  comic->setCurrentFrameIndex(next);
  if (auto setting = readingViewBookSetting()) setting->setComicFrameIndex(comic->currentFrameIndex());
  syncReadingViewWithComicFrame();
}

void ReadingViewController::comicPageUp() {
  auto comic = curComicView_;
  if (!comic || !readingDataSource_) return;
  const int64_t previous = comic->currentFrameIndex() - 1;
  if (previous < 0) comic->shakeImageFrame();
  comic->setCurrentFrameIndex(previous);
  if (auto setting = readingViewBookSetting()) setting->setComicFrameIndex(comic->currentFrameIndex());
  syncReadingViewWithComicFrame();
}

void ReadingViewController::syncReadingViewWithComicFrame() {
  auto comic = curComicView_;
  if (!comic || !readingDataSource_ || !readingView_) return;
  QVFlowPosition p = readingDataSource_->getFlowPositionByComicFrame(comic->currentFrameIndex());
  if (p.chapterIndex < 0) return;
  p.paraIndex = 0;
  const ReadingIndex index = readingDataSource_->getReadingIndexWithFlowPos(p);
  if (readingView_->currentPageContainsReadingIndex(index)) return;
  jumpToPage_withComicJump(index, false);
}

void ReadingViewController::syncComicFrameWithReadingView() {
  auto comic = curComicView_;
  if (!comic || !readingDataSource_) return;
  const int64_t frame = readingDataSource_->getNearestComicFrameFromChapter(currentFlowPosition().chapterIndex);
  comic->setCurrentFrameIndex(frame);
  if (auto setting = readingViewBookSetting()) setting->setComicFrameIndex(frame);
}
