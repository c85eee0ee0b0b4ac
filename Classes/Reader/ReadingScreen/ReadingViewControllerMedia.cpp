// The reader's in-page viewers: the comic frame view zooming out of a frame
// and back, audio elements and their panel, the code-block viewer, video
// pinches, and the image viewer's quick close. The
// viewers placed over pages are made here too.
#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Header/QVPopoverStyle.h"
#include "Classes/Reader/CatalogPanel/Header/CatalogListViewController.h"
#include "Classes/Reader/Header/ReadingViewDataSource.h"
#include "Classes/Reader/ImageBrowser/Header/QVImageBrowser.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Classes/Reader/View/Header/ReadingPageElements.h"
#include "Classes/Reader/View/Header/ReadingPageHitTargets.h"
#include "Classes/Reader/View/Header/ReadingView.h"
#include "Classes/Reader/Viewer/Media/Header/ComicFrameView.h"
#include "Classes/Reader/Viewer/Media/Header/QVAudioBrowser.h"
#include "Classes/Reader/Viewer/Media/Header/QVCodeBrowser.h"
#include "Classes/Reader/Viewer/Media/Header/QVMediaOverlayPlayer.h"
#include "Classes/Reader/Viewer/Media/Header/QVVideoBrowser.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/UIKit/Header/UIGestureRecognizer.h"

namespace {

Ref<NSString> text(const char* key) {
  return NSBundle::mainBundle()->localizedStringForKey_value_table(nsstr(key), ""_ns, nullptr);
}

// A code browser the reading view can ask for its markers and tap area.
class PageCodeBrowser : public QVCodeBrowser, public ReadingPageCodeBrowser {
  NS_CLASS(PageCodeBrowser, QVCodeBrowser)
 public:
  CGRect triggerRect() override { return QVCodeBrowser::triggerRect(); }
  void showMarker() override { QVCodeBrowser::showMarker(); }
  void hideMarker() override { QVCodeBrowser::hideMarker(); }
};

Ref<UIView> MakeCodeBrowser(const ReadingElementPlacement& p) {
  auto b = PageCodeBrowser::alloc()->initWithFrame(p.frame);
  if (!b) return nullptr;
  b->setOldView(p.page.lock());
  b->setOldFrame(p.frame);
  b->setMaxSize(p.maxSize);
  b->setPageReadingIndex(p.readingIndex);
  b->setIndexOnPage(p.elementIndex < 0 ? 0 : static_cast<NSUInteger>(p.elementIndex));
  return b;
}


// The comic view's questions go to the book's frame list; the media
// browsers tell the screen when they go.
class MediaAnswers : public NSObject, public ComicFrameViewDataSource, public QVMediaBrowserReader {
  NS_CLASS(MediaAnswers, NSObject)
 public:
  Weak<ReadingViewDataSource> source;
  Weak<ReadingViewController> reader;
  int64_t comicFrameViewTotalFrameCount() override {
    auto s = source.lock();
    return s ? s->comicFrameViewTotalFrameCount() : 0;
  }
  Ref<UIImage> comicFrameViewGetImageForFrame(int64_t i) override {
    auto s = source.lock();
    return s ? s->comicFrameViewGetImageForFrame(i) : nullptr;
  }
  CGRect comicFrameViewGetRectForFrame(int64_t i) override {
    auto s = source.lock();
    return s ? s->comicFrameViewGetRectForFrame(i) : CGRectZero;
  }
  bool comicFrameViewCompareImageForFrame_andFrame(int64_t a, int64_t b) override {
    auto s = source.lock();
    return s && s->comicFrameViewCompareImageForFrame_andFrame(a, b);
  }
  void mediaBrowserWillGo(const NSObject*) override {}
};

// The frame's box on the page grown into the view: a move to its centre
// and a scale to its width.
CGAffineTransform ZoomTransform(CGRect r, const Ref<UIView>& readingView, const Ref<ComicFrameView>& comic) {
  const CGRect b = readingView->bounds();
  const double cw = comic && comic->imgContainer() ? comic->imgContainer()->frame().size.width : 0;
  const double s = cw > 0 && std::isfinite(r.size.width) ? r.size.width / cw : 0;
  const CGAffineTransform t =
      CGAffineTransformMakeTranslation(r.origin.x + r.size.width / 2 - CGRectGetMidX(b), r.origin.y + r.size.height / 2 - CGRectGetMidY(b));
  // A zero scale cannot be undone by the animation's inverse: keep it tiny.
  const double k = s > 0 ? s : 0.001;
  return CGAffineTransformScale(t, k, k);
}

}  // namespace

void ReadingViewController::installMediaViewers() {
  ReadingElementViewers::setMaker(kReadingElementVideo, [](const ReadingElementPlacement& p) -> Ref<UIView> {
    return QVVideoBrowser::alloc()->initWithFrame_andQVEObjectInfo(p.frame, p.record);
  });
  ReadingElementViewers::setMaker(kReadingElementAudio, [](const ReadingElementPlacement& p) -> Ref<UIView> {
    return QVAudioBrowser::alloc()->initWithFrame_andQVEObjectInfo(p.frame, p.record);
  });
  ReadingElementViewers::setMaker(kReadingElementCodeBlock, MakeCodeBrowser);
}

// ------------------------------------------------------------------- comics

void ReadingViewController::openComicViewForFrameIndex_boundaryOnPage(int64_t frame, CGRect boundary) {
  if (curComicView_ || !readingView_ || !readingViewPanel_) return;
  auto answers = as<MediaAnswers>(mediaAnswers_);
  if (!answers) {
    answers = MediaAnswers::new_();
    mediaAnswers_ = answers;
  }
  answers->source = readingDataSource_;
  answers->reader = std::static_pointer_cast<ReadingViewController>(self());
  auto comic = ComicFrameView::alloc()->initWithFrame(readingView_->bounds());
  curComicView_ = comic;
  comic->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  comic->setDataSource(Weak<ComicFrameViewDataSource>(answers));
  comic->setDelegate(comicFrameDelegate());
  comic->setCurrentFrameIndex(frame);
  raiseImageBackground();
  readingViewPanel_->insertSubview_aboveSubview(comic, readingView_);
  comic->setTransform(ZoomTransform(boundary, readingView_, comic));
  const auto ground = comic->backgroundColor();
  comic->setBackgroundColor(UIColor::clearColor());
  isAnimation_ = true;
  Weak<ReadingViewController> weak = std::static_pointer_cast<ReadingViewController>(self());
  auto back = imageBackground_;
  UIView::animateWithDuration_animations_completion(
      0.6,
      [back, comic] {
        back->setAlpha(1);
        comic->setTransform(CGAffineTransformIdentity);
      },
      [weak, back, comic, ground](bool) {
        back->setAlpha(0);
        comic->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        comic->setBackgroundColor(back->backgroundColor() ? back->backgroundColor() : ground);
        auto me = weak.lock();
        if (!me) return;
        if (me->toggleComicButton_)
          me->toggleComicButton_->setImage_forState(UIImage::imageNamed("v3_yuedu_button_tuichumanhua"_ns),
                                                    UIControlStateNormal);
        if (me->catalogController_) me->catalogController_->showCatalogOnly(true);
        me->isAnimation_ = false;
      });
}

void ReadingViewController::closeComicViewAnimated_withCompletion(bool animated, std::function<void()> completion) {
  if (!curComicView_) return;
  if (QVLayoutBase::isPhoneIdiom()) resetDeviceOrientation();
  Weak<ReadingViewController> weak = std::static_pointer_cast<ReadingViewController>(self());
  auto comic = curComicView_;
  auto finish = [weak, comic, completion] {
    comic->removeFromSuperview();
    auto me = weak.lock();
    if (me) {
      if (me->curComicView_ == comic) me->curComicView_ = nullptr;
      if (me->toggleComicButton_)
        me->toggleComicButton_->setImage_forState(UIImage::imageNamed("v3_yuedu_button_manhua"_ns), UIControlStateNormal);
      if (me->catalogController_) me->catalogController_->showCatalogOnly(false);
    }
    if (completion) completion();
  };
  if (!animated || !readingView_) {
    finish();
    return;
  }
  CGRect r{};
  if (!readingView_->hasComicFrame_boundaryOnPage(comic->currentFrameIndex(), &r)) {
    // The frame's page is gone: shrink to the middle of the screen.
    const CGRect b = readingView_->bounds();
    r = CGRectMake(CGRectGetMidX(b), CGRectGetMidY(b), 0, 0);
  }
  raiseImageBackground();
  if (auto parent = comic->superview()) parent->bringSubviewToFront(comic);
  imageBackground_->setAlpha(1);
  comic->setBackgroundColor(UIColor::clearColor());
  isAnimation_ = true;
  auto back = imageBackground_;
  const CGAffineTransform to = ZoomTransform(r, readingView_, comic);
  UIView::animateWithDuration_animations_completion(
      0.6,
      [back, comic, to] {
        back->setAlpha(0);
        comic->setTransform(to);
      },
      [weak, finish](bool) {
        finish();
        if (auto me = weak.lock()) me->isAnimation_ = false;
      });
}

void ReadingViewController::toggleComicModeByClickingPoint(CGPoint point) {
  if (!readingView_ || !readingDataSource_) return;
  auto setting = readingDataSource_->bookSetting();
  if (curComicView_) {
    clearAll();
    closeComicView();
    if (setting) setting->setComicFrameIndex(-1);
    return;
  }
  CGRect boundary{};
  const int64_t frame = readingView_->hitTestComicFrame_boundaryOnPage(point, &boundary);
  if (frame < 0) return;
  clearAll();
  openComicViewForFrameIndex_boundaryOnPage(frame, boundary);
  if (setting) setting->setComicFrameIndex(frame);
}

// -------------------------------------------------------------------- audio

void ReadingViewController::showAudioPlayer(const Ref<QVAudioBrowser>& browser) {
  if (!browser) return;
  hideAllPopController();
  auto answers = as<MediaAnswers>(mediaAnswers_);
  if (!answers) {
    answers = MediaAnswers::new_();
    mediaAnswers_ = answers;
  }
  auto previous = curAudioBrowser_.lock();
  if (previous && previous != browser) {
    previous->pause();
    previous->setReadingViewController(Weak<QVMediaBrowserReader>());
  }
  curAudioBrowser_ = browser;
  browser->setReadingViewController(Weak<QVMediaBrowserReader>(answers));
  if (browser->controls() && readingViewPanel_) {
    const CGRect anchor = readingViewPanel_->convertRect_fromView(browser->bounds(), browser);
    auto panel = AudioPlayerViewController::alloc()->initWithNibName_bundle_andAudioBrowser("AudioPlayerView"_ns,
                                                                                        NSBundle::mainBundle(), browser);
    auto style = QVPopoverStyle::new_();
    style->radius = 6;
    style->mainColor = UIColor::clearColor();
    style->secondColor = UIColor::clearColor();
    style->splitPointer = false;
    style->useImagePointer = false;
    style->atPopverController = false;
    popoverController_withSize_toRect_inView_andStyle_borderType(panel, CGSizeMake(300, 90), anchor, readingViewPanel_,
                                                                 style, 0);
    return;
  }
  if (previous == browser && browser->audioPlayer()) browser->audioPlayer()->setCurrentTime(0);
  browser->play();
}

// --------------------------------------------------------------- code blocks

void ReadingViewController::openCodeBrowser(const Ref<QVCodeBrowser>& b) {
  if (curCodeBrowser_ || !b || !readingView_) return;
  clearAll();
  curCodeBrowser_ = b;
  b->setCodeImage(readingDataSource_ ? readingDataSource_->getPreBlockImageForPage_index(
                                           b->pageReadingIndex(), static_cast<int64_t>(b->indexOnPage()))
                                     : nullptr);
  moveViewToReadingView(b);
  isAnimation_ = true;
  if (!codeBackground_) {
    codeBackground_ = UIView::alloc()->initWithFrame(readingView_->bounds());
    codeBackground_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    codeBackground_->setAlpha(0);
    auto settings = AccountManager::sharedManager() ? AccountManager::sharedManager()->userSetting() : nullptr;
    const bool night = settings && settings->isNightTheme();
    codeBackground_->setBackgroundColor(UIColor::colorWithWhite_alpha((night ? 41 : 235) / 255.0, 0.9));
  }
  codeBackground_->setFrame(readingView_->bounds());
  readingView_->insertSubview_belowSubview(codeBackground_, b);
  auto view = readingView_;
  auto ground = codeBackground_;
  Weak<ReadingViewController> weak = std::static_pointer_cast<ReadingViewController>(self());
  UIView::animateWithDuration_animations_completion(
      0.4,
      [b, view, ground] {
        b->setFrame(view->bounds());
        b->showCode();
        ground->setAlpha(1);
        view->setShowCurrentCodeMarkers(false);
      },
      [weak, b](bool) {
        if (auto me = weak.lock()) me->isAnimation_ = false;
        b->flashScrollIndicators();
      });
}

void ReadingViewController::closeCurrentCodeBrowser() {
  auto b = curCodeBrowser_;
  if (!b || !readingView_) return;
  isAnimation_ = true;
  auto old = b->oldView();
  const CGRect to = old ? readingView_->convertRect_fromView(b->oldFrame(), old) : b->oldFrame();
  auto ground = codeBackground_;
  auto view = readingView_;
  Weak<ReadingViewController> weak = std::static_pointer_cast<ReadingViewController>(self());
  UIView::animateWithDuration_animations_completion(
      0.3,
      [b, to, ground] {
        b->setTransform(CGAffineTransformIdentity);
        b->setFrame(to);
        b->hideCode();
        if (ground) ground->setAlpha(0);
      },
      [weak, b, old, view](bool) {
        view->setShowCurrentCodeMarkers(true);
        b->setCodeImage(nullptr);
        auto me = weak.lock();
        if (!me) return;
        if (old) me->moveReadingViewSubview_toOldView(b, old);
        if (me->curCodeBrowser_ == b) me->curCodeBrowser_ = nullptr;
        me->isAnimation_ = false;
      });
}

// The video becomes the current one: the others stop playing.
void ReadingViewController::playVideo(const Ref<QVVideoBrowser>& video, bool fullScreen) {
  auto answers = as<MediaAnswers>(mediaAnswers_);
  if (!answers) {
    answers = MediaAnswers::new_();
    mediaAnswers_ = answers;
  }
  auto previous = curVideoBrowser_.lock();
  if (previous && previous != video) {
    previous->pause();
    previous->setReadingViewController(Weak<QVMediaBrowserReader>());
  }
  curVideoBrowser_ = video;
  video->setReadingViewController(Weak<QVMediaBrowserReader>(answers));
  NSNotificationCenter::defaultCenter()->postNotificationName_object(kAnyMediaBeginToPlay, video);
  video->addToReadingPageAndPlay(fullScreen);
}

// A tap on a video plays it in place, on an audio element plays or opens
// its panel, on a code block's icon opens the block.
bool ReadingViewController::tapOnMediaViewer(int64_t type, const Ref<QVEHitTestObjectInfo>& hit) {
  const id object = hit ? hit->otherPoint() : nullptr;
  if (type == 5) {
    auto video = as<QVVideoBrowser>(object);
    if (!video) return false;
    playVideo(video, false);
    return true;
  }
  if (type == 6) {
    auto audio = as<QVAudioBrowser>(object);
    if (!audio) return false;
    if (audio == curAudioBrowser_.lock() && !audio->controls()) {
      if (auto p = audio->audioPlayer()) p->setCurrentTime(0);
      audio->play();
    } else {
      showAudioPlayer(audio);
    }
    return true;
  }
  if (type == 19) {
    auto code = as<QVCodeBrowser>(object);
    if (!code) return false;
    openCodeBrowser(code);
    return true;
  }
  return false;
}

// ------------------------------------------------------------- video pinch

void ReadingViewController::videoOnPinch(const Ref<UIGestureRecognizer>& g) {
  if (!g || !readingView_) return;
  static double baseDistance = 0;
  const auto state = g->state();
  if (state != UIGestureRecognizerStateBegan && state != UIGestureRecognizerStateChanged) return;
  auto stop = [&g] {
    g->setEnabled(false);
    g->setEnabled(true);
  };
  if (g->numberOfTouches() != 2) {
    stop();
    return;
  }
  auto window = view()->window();
  const CGPoint p0 = g->locationOfTouch_inView(0, window), p1 = g->locationOfTouch_inView(1, window);
  const double d = std::hypot(p0.x - p1.x, p0.y - p1.y);
  if (state == UIGestureRecognizerStateBegan) baseDistance = d;
  const double scale = baseDistance > 0 ? d / baseDistance : 1;
  if (scale <= 1.5 || fullScreenVideoBackgroundView_) return;
  auto a = readingView_->hitTestObject(g->locationOfTouch_inView(0, readingView_));
  auto b = readingView_->hitTestObject(g->locationOfTouch_inView(1, readingView_));
  auto video = a ? std::dynamic_pointer_cast<QVVideoBrowser>(a->otherPoint()) : nullptr;
  if (!a || !b || a->objType() != 5 || b->objType() != 5 || !video) {
    stop();
    return;
  }
  stop();  // one pinch opens one video
  auto current = curVideoBrowser_.lock();
  if (current == video && video->mediaPlayer()) {
    video->mediaPlayer()->setFullscreen_animated(true, true);
    return;
  }
  auto screen = view();
  fullScreenVideoBackgroundView_ = UIView::alloc()->initWithFrame(screen->bounds());
  fullScreenVideoBackgroundView_->setBackgroundColor(UIColor::blackColor());
  fullScreenVideoBackgroundView_->setAlpha(0);
  fullScreenVideoBackgroundView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  screen->addSubview(fullScreenVideoBackgroundView_);
  const CGRect from = screen->convertRect_fromView(video->bounds(), video);
  auto stand = UIImageView::alloc()->initWithFrame(from);
  stand->setBackgroundColor(UIColor::blackColor());
  stand->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  fullScreenVideoBackgroundView_->addSubview(stand);
  video->setHidden(true);
  UIView_QVExtend::qvShowHUD_stopAnimating_graceTime(stand, text("STRING_VIDEO_LOADING"), true, 0);
  const CGSize vs = screen->bounds().size;
  const float k = std::fmin(static_cast<float>(vs.width / from.size.width), static_cast<float>(vs.height / from.size.height));
  const double w = from.size.width * k, h = from.size.height * k;
  const CGRect to = CGRectMake(std::trunc((vs.width - w) / 2), std::trunc((vs.height - h) / 2), std::trunc(w), std::trunc(h));
  auto ground = fullScreenVideoBackgroundView_;
  Weak<ReadingViewController> weak = std::static_pointer_cast<ReadingViewController>(self());
  UIView::animateWithDuration_animations_completion(
      0.3,
      [ground, stand, to] {
        ground->setAlpha(1);
        stand->setFrame(to);
      },
      [weak, video, ground](bool) {
        video->setHidden(false);
        ground->removeFromSuperview();
        if (auto me = weak.lock())
          if (me->fullScreenVideoBackgroundView_ == ground) me->fullScreenVideoBackgroundView_ = nullptr;
        if (auto me = weak.lock()) me->playVideo(video, true);
      });
}

// ------------------------------------------------------- one medium at a time

void ReadingViewController::onNotifyAnyMediaBeginToPlay(const Ref<NSNotification>& n) {
  const id object = n ? n->object() : nullptr;
  const auto audio = as<QVAudioBrowser>(object);
  const auto video = as<QVVideoBrowser>(object);
  if (!video)
    if (auto v = curVideoBrowser_.lock()) v->pause();
  if (!audio)
    if (auto a = curAudioBrowser_.lock()) {
      // An open panel pauses through its own button, so it shows play again.
      auto panel = std::dynamic_pointer_cast<AudioPlayerViewController>(popController());
      if (panel && panel->audioBrowser() == a)
        panel->btnPauseClick(nullptr);
      else
        a->pause();
    }
  // Anything else that starts is the read-along player itself.
  if ((audio || video) && mediaOverlayPlayer_ && mediaOverlayPlayer_->state() == QVMediaOverlayPlayer::kPlaying)
    mediaOverlayPlayer_->pause();
}

// ------------------------------------------------------------ image viewer

void ReadingViewController::setImageBrowserBlockExpand(int64_t expand) {
  Ref<QVImageBrowser> b = curImageBrowser_;
  if (!b) return;
  const int64_t before = b->getExpandIndex();
  b->didExpandActionAtIndex(expand);
  // A thumbnail on the page whose part closed goes back to its place.
  if (b->isThumb() && (expand < 0 || expand == before)) {
    moveReadingViewSubview_toOldView(b, b->oldView());
    curImageBrowserAngle_ = 0;
    b->setIsThumb(true);
    b->setDelegate(Weak<QVImageBrowserDelegate>());
    curImageBrowser_ = nullptr;
  }
}

void ReadingViewController::imageBrowserShouldCloseWithNoAnimation() {
  auto v = curImageBrowser_;
  if (!v || !readingView_) return;
  const CGRect r = oldFrameInReadingView(v);
  curImageBrowser_ = nullptr;
  if (imageBackground_) readingView_->bringSubviewToFront(imageBackground_);
  readingView_->bringSubviewToFront(v);
  isAnimation_ = true;
  v->stopFullScreen();
  v->setTransform(CGAffineTransformIdentity);
  v->setFrame_forThumb(r, true);
  setImageView_andBlackBGAlpha(v, 0);
  if (v->shadowView()) v->shadowView()->setHidden(false);
  v->finishFromFullScreen();
  moveReadingViewSubview_toOldView(v, v->oldView());
  curImageBrowserAngle_ = 0;
  v->setIsThumb(true);
  v->setDelegate(Weak<QVImageBrowserDelegate>());
  isAnimation_ = false;
  resumeGifAnimating();
}
