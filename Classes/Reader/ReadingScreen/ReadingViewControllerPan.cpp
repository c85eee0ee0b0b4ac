// One-finger pans of the page: the axis is decided from the first few
// points, the page follows with a rubber band at the ends of the book, and
// the release turns, scrolls on or springs back (a flick counts as a turn).
// The vertical drag of flowing text is the pull that closes the book.
#include <algorithm>
#include <cmath>
#include <deque>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/EngineBridge/Header/QVEResultRecords.h"
#include "Classes/Reader/CatalogPanel/Header/CatalogListViewController.h"
#include "Classes/Reader/Header/BookSetting.h"
#include "Classes/Reader/Header/ReadingViewDataSource.h"
#include "Classes/Reader/ImageBrowser/Header/QVImageBrowser.h"
#include "Classes/Reader/Menus/Header/ReadingHelpViews.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Classes/Reader/View/Header/ReaderWidgets.h"
#include "Classes/Reader/Viewer/Header/QVReadingImageModel.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSDate.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Foundation/Header/NSRunLoop.h"

namespace {

Ref<UserSettings> settings() { return AccountManager::sharedManager()->userSetting(); }

Ref<NSString> text(const char* key) {
  return NSBundle::mainBundle()->localizedStringForKey_value_table(NSString::stringWithUTF8String(key), ""_ns, nullptr);
}

// Follows d at first and never exceeds L / 4.
double rubber(double d, double L) { return (L / 2 * d * 0.5) / (L / 2 + std::fabs(d)); }

struct Sample {
  double time;
  CGPoint point;
};

// One pan at a time in the whole app.
struct PanState {
  double beginTime = 0;
  CGPoint begin{}, last{};
  std::deque<Sample> samples;
  bool ignore = false;
  bool comicTurned = false;
  int axis = 0;
  bool galleryFollows = true;
};
PanState& pan() {
  static PanState* s = new PanState;
  return *s;
}

struct TwoFingerState {
  CGPoint start{}, last{};
  double startTime = 0;
  int mode = 0;
};
TwoFingerState& two() {
  static TwoFingerState* s = new TwoFingerState;
  return *s;
}

void cancelGesture(const Ref<UIGestureRecognizer>& g) {
  g->setEnabled(false);
  g->setEnabled(true);
}

}  // namespace

void ReadingViewController::panPageAtState_point_fromSelf(int64_t state, CGPoint P, bool) {
  if (!readingView_ || !readingDataSource_) return;
  auto& ps = pan();
  auto setting = readingDataSource_->bookSetting();
  const bool reflow = !setting || setting->isReflow();
  const bool hflip = !setting || setting->horizontalFlip();
  const bool continuous = setting && setting->continousPage();
  // Right-to-left pages turn forward with a drag to the right.
  const bool vertical = readingDataSource_->isRightToLeftPageProgression();
  const NSUInteger flip = settings()->flipOverType();
  const double W = readingView_->bounds().size.width, H = readingView_->bounds().size.height;
  const double now = CFAbsoluteTimeGetCurrent();
  auto gallery = curGallery_;

  if (state == UIGestureRecognizerStateBegan) {
    pauseGifAnimating();
    ps.samples.clear();
    ps.beginTime = now;
    ps.begin = P;
    ps.ignore = P.y <= 40 || P.y + 40 >= view()->bounds().size.height;
    ps.axis = 0;
    ps.comicTurned = false;
    setShowMenus_animated(false, true);
    if (showCatalogList_) setShowCatalogList(false);
    hideAllPopControllerWithAnimated(true);
    if (continuous) readingView_->makePanelAtPointAsCurrent(P);
    if (curImageBrowser_ && curImageBrowser_->imageModel()) {
      auto type = curImageBrowser_->imageModel()->objType();
      CGRect r = curImageBrowser_->convertRect_toView(curImageBrowser_->bounds(), view());
      if (type == 7 && curImageBrowser_->getChildCount() > 1 && CGRectContainsPoint(r, P)) {
        curGallery_ = curImageBrowser_;
        ps.galleryFollows = true;
        curGallery_->panAtState_beginPoint_currentPoint(UIGestureRecognizerStateBegan, P, P);
      } else if (type == 20) {
        curImageBrowser_->panAtState_beginPoint_currentPoint(UIGestureRecognizerStateBegan, P, P);
      }
    } else if (!curImageBrowser_) {
      // A gallery on the page takes the pan that starts on its pictures.
      auto hit = readingView_->hitTestObject(readingView_->convertPoint_fromView(P, view()));
      auto g = hit && hit->objType() == 7 ? as<QVImageBrowser>(hit->otherPoint()) : nullptr;
      if (g && CGRectContainsPoint(g->convertRect_toView(g->bounds(), view()), P)) {
        curGallery_ = g;
        ps.galleryFollows = true;
        g->panAtState_beginPoint_currentPoint(UIGestureRecognizerStateBegan, P, P);
      }
    }
    return;
  }

  if (state == UIGestureRecognizerStateChanged) {
    if (ps.ignore || ps.comicTurned) return;
    if (ps.samples.size() >= 5) ps.samples.pop_front();
    ps.samples.push_back({now, P});
    ps.last = P;
    const CGSize all = readingView_->allPanelSize();
    if (ps.axis == 0) {
      const bool horizontalAllowed = !(continuous && !hflip && all.width <= W);
      const bool verticalAllowed = !(continuous && hflip && all.height <= H);
      if (horizontalAllowed && std::fabs(P.x - ps.begin.x) > 5) {
        ps.galleryFollows = gallery && !gallery->isRotated90Deg() && ps.galleryFollows
                                ? gallery->panAtState_beginPoint_currentPoint(UIGestureRecognizerStateChanged,
                                                                              ps.begin, P)
                                : false;
        ps.axis = 1;
        return;
      }
      if (verticalAllowed && std::fabs(P.y - ps.begin.y) > 5) {
        ps.galleryFollows = gallery && gallery->isRotated90Deg() && ps.galleryFollows
                                ? gallery->panAtState_beginPoint_currentPoint(UIGestureRecognizerStateChanged,
                                                                              ps.begin, P)
                                : false;
        ps.axis = 2;
        ps.begin = P;
        if (!curImageBrowser_ && !curComicView_ && reflow) {
          readingView_->reLayoutWithAnimated(true);
          pageDragBegin();
        }
        return;
      }
      ps.beginTime = now;
      return;
    }
    if (ps.axis == 1) {
      const double dx = P.x - ps.begin.x;
      if (ps.galleryFollows && gallery) {
        gallery->panAtState_beginPoint_currentPoint(UIGestureRecognizerStateChanged, ps.begin, P);
      } else if (curImageBrowser_) {
        if (curImageBrowser_->isRotated90Deg()) {
          curImageBrowser_->hideTitleNoAnimation();
          auto t = curImageBrowser_->transform();
          t.tx = dx;
          curImageBrowser_->setTransform(t);
          if (imageBackground_) imageBackground_->setAlpha(1 - std::min(0.7, std::fabs(dx) / 50 * 0.3));
        }
      } else if (curComicView_) {
        // Comic frames turn with the comic view's own paging.
      } else if (!hflip) {
        if (continuous && all.width > W) {
          const double x0 = readingView_->continousPageOffset().x;
          const double e = dx + x0;
          double disp;
          if (e > 0) {
            disp = rubber(e, W) - x0;
          } else if (e + all.width < W) {
            const double g = W - (all.width + x0) - dx;
            disp = W - rubber(g, W) - (all.width + x0);
          } else {
            disp = dx;
          }
          readingView_->reLayoutWithAnimateTime_withOffset(0, CGPointMake(disp, 0));
        }
      } else {
        const bool towardsNext = vertical ? dx > 0 : dx < 0;
        double d = dx;
        if ((readingView_->isFirstPageNow() && !towardsNext) || (readingView_->isLastPageNow() && towardsNext))
          d = rubber(dx, W);
        readingView_->reLayoutWithAnimateTime_withLength(0, flip == 2 ? 0 : d);
      }
      return;
    }
    // Vertical.
    const double dy = P.y - ps.begin.y;
    if (ps.galleryFollows && gallery) {
      gallery->panAtState_beginPoint_currentPoint(UIGestureRecognizerStateChanged, ps.begin, P);
    } else if (curImageBrowser_) {
      if (!curImageBrowser_->isRotated90Deg()) {
        curImageBrowser_->hideTitleNoAnimation();
        auto t = curImageBrowser_->transform();
        t.ty = dy;
        curImageBrowser_->setTransform(t);
        if (imageBackground_) imageBackground_->setAlpha(1 - std::min(0.7, std::fabs(dy) / 50 * 0.3));
      }
    } else if (reflow && !curComicView_) {
      pageDragMove(dy);
    } else if (hflip) {
      // Pages follow left and right: a vertical drag moves nothing.
    } else if (!continuous) {
      double d = dy;
      if ((readingView_->isFirstPageNow() && dy > 0) || (readingView_->isLastPageNow() && dy < 0)) d = rubber(dy, H);
      readingView_->reLayoutWithAnimateTime_withLength(0, d);
    } else {
      readingView_->reLayoutWithAnimateTime_withLength(0, dy);
      if (auto c = readingView_->curPanel()) {
        const double y0 = c->frame().origin.y;
        if (readingView_->isFirstPageNow() && dy > 0 && y0 > 0)
          readingView_->reLayoutWithAnimateTime_withLength(0, dy - (y0 - rubber(y0, H)));
        if (readingView_->isLastPageNow() && dy < 0) {
          const double o = y0 + c->actualLayoutSize().height - H;
          if (o < 0) readingView_->reLayoutWithAnimateTime_withLength(0, dy - (o - rubber(o, H)));
        }
      }
    }
    return;
  }

  // Ended, cancelled or failed.
  auto finish = [&] {
    if (curGallery_ && !ps.ignore) curGallery_ = nullptr;
    resumeGifAnimating();
  };
  if (ps.ignore || ps.comicTurned) return finish();
  if (ps.galleryFollows && gallery) {
    gallery->panAtState_beginPoint_currentPoint(static_cast<UIGestureRecognizerState>(state), ps.begin, P);
    return finish();
  }
  if (curImageBrowser_) {
    auto b = curImageBrowser_;
    if (b->imageModel() && b->imageModel()->objType() == 20)
      b->panAtState_beginPoint_currentPoint(static_cast<UIGestureRecognizerState>(state), ps.begin, P);
    auto t = b->transform();
    if (t.tx != 0 || t.ty != 0) {
      const double d = ps.axis == 2 ? P.y - ps.begin.y : P.x - ps.begin.x;
      if (std::fabs(d) < 50) {
        isAnimation_ = true;
        Weak<ReadingViewController> weak = std::static_pointer_cast<ReadingViewController>(self());
        auto bg = imageBackground_;
        UIView::animateWithDuration_delay_options_animations_completion(
            0.3, 0, UIViewAnimationOptionAllowUserInteraction,
            [b, bg] {
              auto back = b->transform();
              back.tx = back.ty = 0;
              b->setTransform(back);
              if (bg) bg->setAlpha(1);
            },
            [weak, b](bool) {
              b->startFullScreen();
              if (auto me = weak.lock()) me->setIsAnimation(false);
            });
      } else if (auto d = b->delegate().lock()) {
        d->imageBrowserShouldClose();
      }
    }
    return finish();
  }
  if (curComicView_ && ps.axis == 1) return finish();

  const bool turning = (ps.axis == 1 && hflip) || (ps.axis == 2 && !hflip);
  if (turning) {
    const double t = now - ps.beginTime;
    const bool horizontal = ps.axis == 1;
    const double S = horizontal ? view()->bounds().size.width : view()->bounds().size.height;
    double d = horizontal ? ps.last.x - ps.begin.x : ps.last.y - ps.begin.y;
    const double k = QVLayoutBase::isPadIdiom() ? 0.4 : 0.25;
    double threshold;
    bool flick = false;
    if (t < 0.3) {
      threshold = 7;
      flick = true;
    } else {
      threshold = S * 0.25;
      if (std::fabs(d) < threshold && ps.samples.size() >= 4 && now - ps.samples.front().time < 0.3) {
        const auto& a = ps.samples.front().point;
        const auto& z = ps.samples.back().point;
        d = horizontal ? z.x - a.x : z.y - a.y;
        threshold = 7;
        flick = true;
      }
    }
    const double T = std::fabs(d) > S ? 0 : k * std::sqrt((S - std::fabs(d)) / S);
    if (!continuous) {
      const bool prev = vertical ? d < -threshold : d > threshold;
      const bool next = vertical ? d > threshold : d < -threshold;
      if (prev || next) {
        if (readingView_->shouldPageViewController() && flip != 2) return finish();
        if (next)
          readingView_->pageDown_andTime_locked(0, flip == 2 ? 0 : T, false);
        else
          readingView_->pageUp_andTime_locked(0, flip == 2 ? 0 : T, false);
        savePlaceAfterTurn();
      } else {
        readingView_->reLayoutWithAnimated(true);
      }
      return finish();
    }
    const double u = horizontal ? ps.last.x - ps.begin.x : ps.last.y - ps.begin.y;
    double f;
    if (flick)
      f = (t < 0.2 && std::fabs(u) < S / 2) ? 20 : 1.1;
    else
      f = t > 0.5 ? 1.0 : 1.1;
    const double m = QVLayoutBase::getValuebyIPhone_iPad(15, 20);
    double len = std::clamp(f * u, -(S - m), S - m);
    if (!hflip) {
      CGRect c = readingView_->currentPanelBoundsWithOffset(CGPointZero);
      if (readingView_->isFirstPageNow() && c.origin.y > 0) len -= c.origin.y;
      if (readingView_->isLastPageNow() && c.origin.y + c.size.height < H) len += H - (c.origin.y + c.size.height);
    }
    Weak<ReadingView> weak = readingView_;
    CGPoint centre = CGPointMake(view()->bounds().size.width / 2, view()->bounds().size.height / 2);
    readingView_->reLayoutWithAnimateTime_withLength_withCompletion(flip == 2 ? 0 : T, len, [weak, centre] {
      if (auto v = weak.lock()) v->makePanelAtPointAsCurrent(centre);
    });
    savePlaceAfterTurn();
    return finish();
  }
  if (!continuous) {
    if (ps.axis == 2 && reflow)
      pageDragEnd(ps.last.y - ps.begin.y);
    else
      readingView_->reLayoutWithAnimated(true);
    return finish();
  }
  // Across the scrolling direction: the content is brought back inside.
  const CGSize all = readingView_->allPanelSize();
  const bool acrossX = !hflip;
  const double e = acrossX ? P.x - ps.begin.x : P.y - ps.begin.y;
  const double o = acrossX ? readingView_->continousPageOffset().x : readingView_->continousPageOffset().y;
  const double viewSize = acrossX ? W : H, content = acrossX ? all.width : all.height;
  double target = e;
  if (e + o > 0)
    target = -o;
  else if (e + content + o < viewSize)
    target = viewSize - (content + o);
  readingView_->reLayoutWithAnimateTime_withOffset(flip == 2 ? 0 : 0.3,
                                                   acrossX ? CGPointMake(target, 0) : CGPointMake(0, target));
  finish();
}

// ------------------------------------------------------ pull-up close

namespace {
// The first-use gesture pictures are for flowing text, from the second book on.
bool gestureHelpApplies(ReadingViewController& screen) {
  auto setting = screen.readingViewBookSetting();
  return setting && setting->isReflow() && screen.openedOneBook();
}
}  // namespace

void ReadingViewController::ensurePullUpArea() { setupReadingViewBottomView(); }

void ReadingViewController::pageDragBegin() {
  if (readingView_) readingView_->dragPanelBegin();
  canCloseBookTimer_ = nullptr;
}

void ReadingViewController::pageDragMove(double d) {
  if (!readingView_) return;
  ensurePullUpArea();
  const double height = view()->bounds().size.height;
  if (d > 0) {
    UIView_QVExtend::qvSetLocation(readingView_, CGPointZero);
    if (!curComicView_) readingView_->dragPanelMove(d * 2500 * 0.5 / (std::fabs(d) + 2500));
    UIView_QVExtend::qvSetLocation(readingBottomPullUpView_, CGPointMake(0, height));
    return;
  }
  const double k = QVLayoutBase::getValuebyIPhone_iPad(350, 400);
  const double y = k * d * 0.8 / (std::fabs(d) + k);
  readingView_->dragPanelMove(0);
  UIView_QVExtend::qvSetLocation(readingView_, CGPointMake(0, y));
  UIView_QVExtend::qvSetLocation(readingBottomPullUpView_, CGPointMake(0, y + height));
  showBottomToolbar_ = true;
  const double T = QVLayoutBase::getValuebyIPhone_iPad(70, 90);
  if (std::fabs(y) > T) {
    if (!canCloseBook_ && !canCloseBookTimer_) {
      canCloseBookTimer_ =
          NSTimer::scheduledTimerWithTimeInterval_target_selector_userInfo_repeats(0.2, self(), "onCanCloseBookFire:",
                                                                                  nullptr, false);
    }
  } else {
    canCloseBook_ = false;
    if (canCloseBookTimer_) canCloseBookTimer_->invalidate();
    canCloseBookTimer_ = nullptr;
    readingBottomPullUpLabel_->setText(text("STRING_PULL_UP_TO_CLOSE_BOOK"));
    if (bookAnimationView_) bookAnimationView_->setAlpha(0.6);
  }
  // The closing book turns its pages as the pull nears the threshold.
  if (bookAnimationView_)
    bookAnimationView_->setProgress(static_cast<int64_t>(std::min(100.0, (std::fabs(y) - 0.7 * T) / (0.3 * T) * 100)));
}

void ReadingViewController::onCanCloseBookFire(const Ref<NSTimer>&) {
  canCloseBook_ = true;
  canCloseBookTimer_ = nullptr;
  ensurePullUpArea();
  readingBottomPullUpLabel_->setText(text("STRING_RELEASE_TO_CLOSE_BOOK"));
  if (bookAnimationView_) bookAnimationView_->setAlpha(1);
}

void ReadingViewController::pageDragEnd(double d) {
  if (!readingView_) return;
  ensurePullUpArea();
  if (d > 0) {
    UIView_QVExtend::qvSetLocation(readingView_, CGPointZero);
    if (!curComicView_) {
      readingView_->dragPanelEnd(d * 2500 * 0.5 / (std::fabs(d) + 2500));
      if (gestureHelpApplies(*this)) HelpManager::completeReadingGestureHelpWithType_forView(2, view());
    }
    UIView_QVExtend::qvSetLocation(readingBottomPullUpView_, CGPointMake(0, view()->bounds().size.height));
    return;
  }
  readingView_->dragPanelMove(0);
  if (canCloseBookTimer_) canCloseBookTimer_->invalidate();
  canCloseBookTimer_ = nullptr;
  if (canCloseBook_) {
    canCloseBook_ = false;
    onBackToShelfButtonClick(nullptr);
  } else {
    closeBottomToolbar();
  }
}

void ReadingViewController::closeBottomToolbarWithComplete(std::function<void()> complete) {
  isAnimation_ = true;
  auto rv = readingView_;
  auto area = readingBottomPullUpView_;
  const double height = view()->bounds().size.height;
  Weak<ReadingViewController> weak = std::static_pointer_cast<ReadingViewController>(self());
  UIView::animateWithDuration_delay_options_animations_completion(
      0.3, 0, UIViewAnimationOptionCurveEaseOut,
      [rv, area, height] {
        if (rv) UIView_QVExtend::qvSetLocation(rv, CGPointZero);
        if (area) UIView_QVExtend::qvSetLocation(area, CGPointMake(0, height));
      },
      [weak, complete](bool) {
        auto me = weak.lock();
        if (!me) return;
        me->showBottomToolbar_ = false;
        if (complete) complete();
        me->isAnimation_ = false;
      });
}

// --------------------------------------------------- brightness, catalog

void ReadingViewController::brightTouchMove(double d) {
  auto user = settings();
  user->setCurBrightLevel(user->getCurBrightLevel() + d * 0.002);
  NSNotificationCenter::defaultCenter()->postNotificationName_object("sorvel_notify_did_change_brightness"_ns, self());
}

void ReadingViewController::brightTouchEnd() { settings()->save(); }

void ReadingViewController::onTwoFingerPan(const Ref<UIGestureRecognizer>& g) {
  auto& st = two();
  CGPoint L = g->locationInView(view());
  const auto state = g->state();
  if (state == UIGestureRecognizerStateBegan) {
    if (g->numberOfTouches() != 2) return cancelGesture(g);
    pauseGifAnimating();
    st.mode = 0;
    st.start = st.last = L;
    st.startTime = CFAbsoluteTimeGetCurrent();
    return;
  }
  if (state == UIGestureRecognizerStateChanged) {
    if (g->numberOfTouches() != 2) return cancelGesture(g);
    if (st.mode == 0) {
      if (L.x - st.start.x > 10 || st.start.x - L.x > 10) {
        // The catalog keeps the pan's own start: measured from the decision
        // point it would jump back under the finger and lose those points.
        st.mode = 1;
        moveCatalogAndReadingView(L.x - st.start.x);
      } else if (std::fabs(L.y - st.start.y) > 10) {
        st.mode = 2;
        brightTouchMove(L.y - st.start.y);
        st.start = L;
      }
    } else if (st.mode == 1) {
      if (movingCatalogList_ || L.x - st.start.x > 0) moveCatalogAndReadingView(L.x - st.start.x);
    } else {
      brightTouchMove(L.y - st.last.y);
    }
    st.last = L;
    return;
  }
  if (st.mode == 1) {
    const double threshold = CFAbsoluteTimeGetCurrent() - st.startTime < 0.4 ? 20 : 200;
    const double dx = st.last.x - st.start.x;
    if (dx < -threshold && movingCatalogList_) {
      setShowCatalogList(false);
    } else if (dx > threshold && !showCatalogList_) {
      setShowCatalogList(true);
    } else if (movingCatalogList_) {
      Weak<ReadingViewController> weak = std::static_pointer_cast<ReadingViewController>(self());
      auto black = blackViewOfCatalog_;
      const bool shown = showCatalogList_;
      UIView::animateWithDuration_delay_options_animations_completion(
          0.25, 0, UIViewAnimationOptionAllowUserInteraction | UIViewAnimationOptionCurveEaseOut,
          [weak, black, shown] {
            if (auto me = weak.lock()) me->moveCatalogAndReadingView(0);
            if (!shown && black) black->setAlpha(0);
          },
          [black, shown](bool) {
            if (shown || !black) return;
            black->setHidden(true);
            black->setAlpha(0.6);
          });
      resumeGifAnimating();
    }
    if (gestureHelpApplies(*this)) HelpManager::completeReadingGestureHelpWithType_forView(0, view());
  } else if (st.mode == 2) {
    brightTouchEnd();
    if (gestureHelpApplies(*this)) HelpManager::completeReadingGestureHelpWithType_forView(1, view());
    resumeGifAnimating();
  } else {
    resumeGifAnimating();
  }
}

namespace {
// The slide-in catalog's answers and the notes export choice's, handed to
// the screen.
class CatalogAnswers : public NSObject, public CatalogListViewControllerDelegate, public ExportNotesViewControllerDelegate {
  NS_CLASS(CatalogAnswers, NSObject)
 public:
  Weak<ReadingViewController> screen;
  CatalogAnswers() {
    implements(&CatalogListViewControllerDelegate::catalogListViewController_deleteCatalogByIndex,
               &CatalogListViewControllerDelegate::catalogListViewControllerCreateCatalogClick,
               &CatalogListViewControllerDelegate::catalogListViewControllerdidClickExportButton,
               &CatalogListViewControllerDelegate::catalogListViewController_sendMailWithSubject_mailBody,
               &CatalogListViewControllerDelegate::catalogListViewController_matchReadingView,
               &CatalogListViewControllerDelegate::viewControllerForEvernoteExport);
  }
  void catalogListViewController_didSelectPageNumber(const Ref<CatalogListViewController>& panel,
                                                     const ReadingIndex& index) override {
    if (auto s = screen.lock()) s->catalogListViewController_didSelectPageNumber(panel, index);
  }
  bool catalogListViewController_deleteCatalogByIndex(const Ref<CatalogListViewController>& panel,
                                                      uint64_t index) override {
    auto s = screen.lock();
    return s && s->catalogListViewController_deleteCatalogByIndex(panel, static_cast<int64_t>(index));
  }
  void catalogListViewControllerCreateCatalogClick(const Ref<CatalogListViewController>& panel) override {
    if (auto s = screen.lock()) s->catalogListViewControllerCreateCatalogClick(panel);
  }
  void catalogListViewControllerdidClickExportButton(const Ref<CatalogListViewController>& panel) override {
    if (auto s = screen.lock()) s->catalogListViewControllerdidClickExportButton(panel);
  }
  void catalogListViewController_sendMailWithSubject_mailBody(const Ref<CatalogListViewController>& panel,
                                                              const Ref<NSString>& subject,
                                                              const Ref<NSString>& body) override {
    if (auto s = screen.lock()) s->catalogListViewController_sendMailWithSubject_mailBody(panel, subject, body);
  }
  bool catalogListViewController_matchReadingView(const Ref<CatalogListViewController>& panel,
                                                  const Ref<ReadingView>& view) override {
    auto s = screen.lock();
    return s && s->catalogListViewController_matchReadingView(panel, view);
  }
  Ref<UIViewController> viewControllerForEvernoteExport() override {
    auto s = screen.lock();
    return s ? s->viewControllerForEvernoteExport() : nullptr;
  }
  void exportNotesViewControllerDidSelectEmail() override {
    if (auto s = screen.lock()) s->exportNotesViewControllerDidSelectEmail();
  }
  void exportNotesViewControllerDidSelectEvernote() override {
    if (auto s = screen.lock()) s->exportNotesViewControllerDidSelectEvernote();
  }
  void exportNotesViewControllerDidCancel() override {
    if (auto s = screen.lock()) s->exportNotesViewControllerDidCancel();
  }
};
}  // namespace

void ReadingViewController::ensureCatalogPanel() {
  if (catalogController_ || !readingDataSource_) return;
  auto c = CatalogListViewController::alloc()->initWithDataSource_andReadingData(readingDataSource_,
                                                                                 readingDataModel_);
  if (!c) return;
  auto answers = CatalogAnswers::new_();
  answers->screen = std::static_pointer_cast<ReadingViewController>(self());
  catalogAnswers_ = answers;
  c->setDelegate(std::static_pointer_cast<CatalogListViewControllerDelegate>(answers));
  CGRect b = view()->bounds();
  const double w = std::floor(b.size.width * (QVLayoutBase::isPadIdiom() ? 0.5 : 0.85));
  c->view()->setFrame(CGRectMake(-w, 0, w, b.size.height));
  c->view()->setAutoresizingMask(UIViewAutoresizingFlexibleHeight);
  if (!blackViewOfCatalog_) {
    blackViewOfCatalog_ = UIView::alloc()->initWithFrame(b);
    blackViewOfCatalog_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    blackViewOfCatalog_->setBackgroundColor(UIColor::blackColor());
    blackViewOfCatalog_->setAlpha(0.6);
    blackViewOfCatalog_->setHidden(true);
    view()->addSubview(blackViewOfCatalog_);
  }
  if (!blackViewOfCatalog_->gestureRecognizers() || blackViewOfCatalog_->gestureRecognizers()->count() == 0) {
    auto me = std::static_pointer_cast<ReadingViewController>(self());
    blackViewOfCatalog_->addGestureRecognizer(
        UITapGestureRecognizer::alloc()->initWithTarget_action(me, SEL("catalogViewHidden")));
    auto left = UISwipeGestureRecognizer::alloc()->initWithTarget_action(me, SEL("catalogViewHidden"));
    std::static_pointer_cast<UISwipeGestureRecognizer>(left)->setDirection(UISwipeGestureRecognizerDirectionLeft);
    blackViewOfCatalog_->addGestureRecognizer(left);
  }
  view()->addSubview(c->view());
  catalogController_ = c;
}

void ReadingViewController::moveCatalogAndReadingView(double x) {
  ensureCatalogPanel();
  if (!catalogController_) return;
  auto cv = catalogController_->view();
  const double w = cv->bounds().size.width;
  if (showCatalogList_) x = w + x;
  movingCatalogList_ = x != 0;
  if (x > w)
    x = w + (x - w) / 3;
  else if (x < 0)
    x *= 0.25;
  if (x > 0 && movingCatalogList_ && blackViewOfCatalog_) blackViewOfCatalog_->setHidden(false);
  const double y = readingViewPanel_ ? readingViewPanel_->frame().origin.y : 0;
  cv->setFrame(CGRectMake(x - w, y, w, cv->bounds().size.height));
  auto setting = readingDataSource_ ? readingDataSource_->bookSetting() : nullptr;
  if (readingViewPanel_ && (!setting || setting->isReflow())) {
    CGRect f = readingViewPanel_->frame();
    readingViewPanel_->setFrame(CGRectMake(x, f.origin.y, readingViewPanel_->bounds().size.width,
                                           readingViewPanel_->bounds().size.height));
  }
}

void ReadingViewController::setShowCatalogList(bool show) {
  Weak<ReadingViewController> weak = std::static_pointer_cast<ReadingViewController>(self());
  if (show) {
    hideAllPopController();
    if (readingView_) readingView_->selectNothing();
    showCatalogList_ = true;
    UIView::animateWithDuration_delay_options_animations_completion(
        0.25, 0, UIViewAnimationOptionAllowUserInteraction,
        [weak] {
          if (auto me = weak.lock()) me->moveCatalogAndReadingView(0);
        },
        nullptr);
    setShowMenus(false);
    // On the next turn of the run loop, once the slide has started.
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 0), dispatch_get_main_queue(), [weak] {
      auto me = weak.lock();
      if (me && me->catalogController_) me->catalogController_->reloadCurrentData();
    });
    return;
  }
  showCatalogList_ = false;
  auto black = blackViewOfCatalog_;
  UIView::animateWithDuration_delay_options_animations_completion(
      0.25, 0, UIViewAnimationOptionAllowUserInteraction,
      [weak, black] {
        if (auto me = weak.lock()) me->moveCatalogAndReadingView(0);
        if (black) black->setAlpha(0);
      },
      [weak, black](bool) {
        if (black) {
          black->setHidden(true);
          black->setAlpha(0.6);
        }
        // The catalog's gesture is shown once the user has closed it another way.
        auto me = weak.lock();
        if (me && gestureHelpApplies(*me) && !me->curComicView())
          HelpManager::showReadingGestureHelpWithType_forView(0, me->view());
      });
}
