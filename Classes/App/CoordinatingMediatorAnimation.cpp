// Books open out of their shelf cover and close back into it: flowed books
// turn like a hard cover, fixed-page books zoom. Every animation runs on
// temporary views over the navigation view; the reading screen is pushed
// or popped plainly underneath them.
#include <algorithm>
#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/App/Header/CoordinatingMediator.h"
#include "Classes/BaseModule/Categories/Header/UIImage_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIView_Flip3D.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/BaseModule/Views/Header/UIView_QVNightMode.h"
#include "Classes/Bookshelf/Header/BookShelfViewController.h"
#include "Classes/Library/Header/BookInfo.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Reader/Header/BookSetting.h"
#include "Classes/Reader/View/Header/ReadingView.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Platform/Foundation/Header/NSInvocation.h"
#include "Platform/Graphics/Header/UIColor.h"
#include "Platform/UIKit/Header/CALayer.h"
#include "Platform/UIKit/Header/UIActivityIndicatorView.h"
#include "Platform/UIKit/Header/UIApplication.h"
#include "Platform/UIKit/Header/UIDevice.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UILabel.h"

namespace {

Ref<NSString> L(const char* key) { return NSLocalizedString(NSString::fromUTF8(key), nullptr); }

bool isTablet() { return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad; }

bool flagIn(const Ref<NSDictionary>& d, const char* key) {
  auto n = d ? as<NSNumber>(d->objectForKey(NSString::fromUTF8(key))) : nullptr;
  return n && n->boolValue();
}

// A stored call of the shelf, given the first real argument.
id invokeWith(const Ref<NSDictionary>& context, const char* key, const id& argument) {
  auto call = context ? as<NSInvocation>(context->objectForKey(NSString::fromUTF8(key))) : nullptr;
  if (!call) return nullptr;
  call->setArgument_atIndex(argument, 2);
  call->invoke();
  // The call lives in the context it was given: holding it would keep both.
  call->setArgument_atIndex(id(), 2);
  return call->returnValueAs<id>();
}

Ref<UIView> plainView(CGRect frame) { return UIView::alloc()->initWithFrame(frame); }

Ref<UIImageView> imageView(CGRect frame, const Ref<UIImage>& image, UIViewContentMode mode) {
  auto v = std::static_pointer_cast<UIImageView>(UIImageView::alloc()->initWithFrame(frame));
  v->setImage(image);
  v->setContentMode(mode);
  return v;
}

Ref<UIView> brightnessMask(CGRect frame) {
  auto mask = plainView(frame);
  auto s = AccountManager::sharedManager()->userSetting();
  mask->setBackgroundColor(UIColor::colorWithWhite_alpha(0, s ? s->getCurBrightLevel() : 0));
  mask->setUserInteractionEnabled(false);
  return mask;
}

Ref<UIColor> fixedBackground() { return QVResourceObjects::shareObject()->fixedLayoutReadingBgColor(); }

void after(double seconds, std::function<void()> fn) {
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(seconds * NSEC_PER_SEC)),
                 dispatch_get_main_queue(), std::move(fn));
}

void postHideCell(const Ref<BookInfo>& book) {
  auto info = NSMutableDictionary::dictionary();
  if (book) info->setObject_forKey(book, "bookInfo"_ns);
  info->setObject_forKey(NSNumber::numberWithBool(false), "hidden"_ns);
  NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(kSorvelCCTRequestHideCell, nullptr,
                                                                              info);
}

}  // namespace

CoordinatingMediator::BookAnimationTimings CoordinatingMediator::bookAnimationTimings(bool landscape, bool tablet) {
  BookAnimationTimings t;
  t.flowOpenHalf = landscape ? 0.5 : 0.7;
  t.flowOpenFade = landscape ? 0.5 : 0.35;
  t.fixedOpenZoom = tablet ? 0.6 : 0.5;
  t.flowCloseHalf = landscape ? 0.35 : 0.5;
  t.flowCloseFade = landscape ? 0.35 : 0.25;
  t.fixedCloseZoom = tablet ? 0.5 : 0.4;
  return t;
}

Ref<UIView> CoordinatingMediator::navView() const { return root_ ? root_->view() : nullptr; }

bool CoordinatingMediator::isLandscape() const {
  auto v = navView();
  if (!v) return false;
  auto b = v->bounds();
  return b.size.width > b.size.height;
}

void CoordinatingMediator::pushReader(bool animated) {
  if (reading_ && root_->topViewController() != reading_) root_->pushViewController_animated(reading_, animated);
}

// The reading screen is laid out at the navigation view's size, and its
// first page drawn, while the opening animation runs over the shelf: the
// page is there when the animation ends and the screen is pushed. It waits
// a frame, so that the animation's first frame is not held back by it.
void CoordinatingMediator::loadReaderUnderAnimation() {
  if (!reading_ || reading_->isViewLoaded()) return;
  Weak<CoordinatingMediator> weak = self();
  Weak<UIViewController> screen = reading_;
  after(1.0 / 60, [weak, screen] {
    auto me = weak.lock();
    auto reader = screen.lock();
    if (!me || !reader || me->reading_ != reader || reader->isViewLoaded()) return;
    auto v = reader->view();
    if (auto nav = me->navView()) v->setFrame(nav->bounds());
  });
}

void CoordinatingMediator::openBook_withAnimation(const Ref<NSDictionary>& context, bool animated) {
  if (!reading_) return;
  bool onlyId = context && context->count() == 1 && context->objectForKey("book_id"_ns);
  auto bookId = context ? as<NSString>(context->objectForKey("book_id"_ns)) : nullptr;
  auto setting = bookId && !onlyId && !flagIn(context, "opened_from_no_cover")
                     ? BookSetting::alloc()->initWithBookID(bookId)
                     : nullptr;
  if (!setting) {
    pushReader(animated);
    return;
  }
  invokeWith(context, "invoke_for_pre_opening", context);
  if (setting->isReflow())
    openFlowedBook_bookSetting(context, setting);
  else
    openFixedBook_bookSetting(context, setting);
  invokeWith(context, "invoke_for_post_opening", context);
}

void CoordinatingMediator::openFlowedBook_bookSetting(const Ref<NSDictionary>& context, Ref<BookSetting> setting) {
  auto bookId = as<NSString>(context->objectForKey("book_id"_ns));
  if (!setting) setting = BookSetting::alloc()->initWithBookID(bookId);
  auto cover = as<UIImage>(context->objectForKey("imgCover"_ns));
  if (!cover) cover = UIImage::imageNamed("bookcover_default"_ns);
  auto books = AccountManager::sharedManager()->bookManager();
  auto book = books ? books->getBookInfoByBookID(bookId) : nullptr;
  bool vertical = book && book->isVerticalWritingMode();
  auto nav = navView();
  const CGRect B = nav->bounds();
  const bool landscape = isLandscape();
  const auto t = bookAnimationTimings(landscape, isTablet());
  auto host = nav->superview() ? nav->superview() : nav;

  auto container = plainView(B);
  host->addSubview(container);
  UIView_QVNightMode::bringNightModeViewsToFront(host);
  container->setTransform(nav->transform());
  container->setFrame(nav->frame());
  const CGRect bounds = container->bounds();
  CGRect P = bounds;
  if (landscape) {
    P.size.width /= 2;
    if (!vertical) P.origin.x = bounds.size.width / 2;
  }

  auto background = plainView(bounds);
  background->setBackgroundColor(setting && setting->isReflow() ? UIColor::colorWithWhite_alpha(0, 0.5)
                                                                : fixedBackground());
  container->addSubview(background);

  auto picture = getLastReadingScreenShot(landscape);
  const bool snapshot = picture != nullptr;
  if (!picture) picture = QVResourceObjects::imageForName("logo"_ns);
  Ref<UIImage> leftImage, rightImage = picture;
  if (landscape && picture) {
    leftImage = UIImage_QVExtend::qvLeftHalfImage(picture);
    rightImage = UIImage_QVExtend::qvRightHalfImage(picture);
  }
  auto pageView = [&](const Ref<UIImage>& image, UIViewContentMode plainMode) {
    auto page = plainView(P);
    page->setHidden(true);
    if (!snapshot) page->setBackgroundColor(QVResourceObjects::shareObject()->currentReadingBgColor());
    CGRect inner = page->bounds();
    if (!snapshot) inner.origin.y -= 20;
    page->addSubview(imageView(inner, image, snapshot ? UIViewContentModeScaleAspectFill : plainMode));
    page->setClipsToBounds(true);
    return page;
  };
  auto right = pageView(rightImage, landscape ? UIViewContentModeLeft : UIViewContentModeCenter);
  Ref<UIView> left = landscape ? pageView(leftImage, UIViewContentModeRight) : nullptr;
  auto coverView = imageView(P, cover, UIViewContentModeScaleToFill);
  coverView->setHidden(true);
  if (vertical) {
    if (left) container->addSubview(left);
    container->addSubview(right);
  } else {
    container->addSubview(right);
    if (left) container->addSubview(left);
  }
  container->addSubview(coverView);
  Ref<UIView> leftRole, rightRole;
  if (landscape) {
    leftRole = left;
    rightRole = right;
  } else if (vertical) {
    leftRole = right;
  } else {
    rightRole = right;
  }

  auto mask = brightnessMask(bounds);
  mask->setAlpha(0);
  mask->layer()->setZPosition(2000);
  container->addSubview(mask);
  Ref<UIActivityIndicatorView> spinner;
  if (!snapshot) {
    auto s = AccountManager::sharedManager()->userSetting();
    spinner = UIActivityIndicatorView::alloc()->initWithActivityIndicatorStyle(
        s && s->readingTheme() == 1 ? UIActivityIndicatorViewStyleWhite : UIActivityIndicatorViewStyleGray);
    auto c = background->center();
    spinner->setCenter(CGPointMake(c.x, c.y + 70));
    spinner->setAlpha(0);
    spinner->layer()->setZPosition(1000);
    spinner->startAnimating();
    container->addSubview(spinner);
  }
  UIApplication::sharedApplication()->setStatusBarHidden_withAnimation(true, UIStatusBarAnimationFade);
  UIView::animateWithDuration_animations(t.flowOpenFade, [mask, spinner] {
    mask->setAlpha(1);
    if (spinner) spinner->setAlpha(1);
  });

  auto coverRectText = as<NSString>(context->objectForKey("coverRect"_ns));
  Weak<CoordinatingMediator> weak = self();
  auto finish = [weak, container, background, snapshot, book, hasRect = coverRectText != nullptr](bool) {
    auto me = weak.lock();
    if (!me) return;
    me->pushReader(!hasRect);
    background->setHidden(true);
    UIView::animateWithDuration_animations_completion(
        snapshot ? 0 : 0.5, [container] { container->setAlpha(0); },
        [container, book](bool) {
          container->removeFromSuperview();
          postHideCell(book);
          NSNotificationCenter::defaultCenter()->postNotificationName_object(kSorvelBookOpenAnimationComplete,
                                                                             nullptr);
        });
  };
  if (coverRectText) {
    UIView_Flip3D::openFlipWithLeftView(coverView, leftRole, rightRole, background, t.flowOpenHalf, landscape,
                                        vertical, CGRectFromString(coverRectText), P, finish);
    loadReaderUnderAnimation();
  } else {
    finish(true);
  }
}

void CoordinatingMediator::openFixedBook_bookSetting(const Ref<NSDictionary>& context, Ref<BookSetting> setting) {
  auto bookId = as<NSString>(context->objectForKey("book_id"_ns));
  if (!setting) setting = BookSetting::alloc()->initWithBookID(bookId);
  auto cover = as<UIImage>(context->objectForKey("imgCover"_ns));
  if (!cover) cover = UIImage::imageNamed("bookcover_default"_ns);
  const bool sideways = setting && BookSetting::userPageLayoutIsHorzFlip(setting->userPageLayout());
  auto nav = navView();
  const CGRect B = nav->bounds();
  const double W = B.size.width, H = B.size.height;
  const auto t = bookAnimationTimings(isLandscape(), isTablet());
  auto host = nav->superview() ? nav->superview() : nav;
  auto container = plainView(B);
  host->addSubview(container);
  UIView_QVNightMode::bringNightModeViewsToFront(host);
  container->setTransform(nav->transform());
  container->setFrame(nav->frame());
  const CGRect bounds = container->bounds();
  auto picture = getLastReadingScreenShot(isLandscape());
  const bool snapshot = picture != nullptr;

  auto background = plainView(bounds);
  background->setBackgroundColor(fixedBackground());
  auto zoom = plainView(bounds);
  zoom->setClipsToBounds(true);
  container->addSubview(background);
  container->addSubview(zoom);
  const double g = QVLayoutBase::getValuebyIPhone_iPad(20, 40);
  CGRect pageFrame = zoom->bounds();
  if (sideways)
    pageFrame.origin.x += W + g;
  else
    pageFrame.origin.y += H + g;
  auto page = imageView(pageFrame, picture, UIViewContentModeScaleAspectFill);
  zoom->addSubview(page);
  auto mask = brightnessMask(zoom->bounds());
  container->addSubview(mask);
  auto coverView = imageView(bounds, cover, UIViewContentModeScaleAspectFit);
  zoom->addSubview(coverView);
  if (!snapshot) {
    auto box = plainView(CGRectMake(0, 0, 70, 70));
    box->setBackgroundColor(UIColor::colorWithWhite_alpha(0, 0.5));
    box->layer()->setCornerRadius(5);
    box->setCenter(page->center());
    auto spinner = UIActivityIndicatorView::alloc()->initWithActivityIndicatorStyle(UIActivityIndicatorViewStyleWhite);
    spinner->setCenter(CGPointMake(35, 35));
    spinner->startAnimating();
    box->addSubview(spinner);
    zoom->addSubview(box);
  }
  auto rectText = as<NSString>(context->objectForKey("coverRect"_ns));
  const CGRect R = rectText ? CGRectFromString(rectText) : CGRectZero;
  const double s = std::max(R.size.width / W, R.size.height / H);
  zoom->layer()->setAnchorPoint(CGPointMake(0, 0));
  zoom->layer()->setPosition(CGPointMake(R.origin.x + (R.size.width - W * s) / 2, R.origin.y + (R.size.height - H * s) / 2));
  zoom->setTransform(CGAffineTransformMakeScale(s, s));
  coverView->setAlpha(1);
  background->setAlpha(0);
  mask->setAlpha(0);
  UIApplication::sharedApplication()->setStatusBarHidden_withAnimation(true, UIStatusBarAnimationFade);
  auto books = AccountManager::sharedManager()->bookManager();
  auto book = books ? books->getBookInfoByBookID(bookId) : nullptr;
  Weak<CoordinatingMediator> weak = self();
  const CGPoint offset = pageFrame.origin;
  UIView::animateWithDuration_animations_completion(
      t.fixedOpenZoom,
      [background, mask, zoom, bounds] {
        background->setAlpha(1);
        mask->setAlpha(1);
        zoom->layer()->setPosition(bounds.origin);
        zoom->setTransform(CGAffineTransformIdentity);
      },
      [weak, zoom, container, offset, snapshot, book](bool) {
        zoom->setClipsToBounds(false);
        UIView::animateWithDuration_delay_options_animations_completion(
            0.5, 0.1, 0,
            [zoom, offset] {
              auto f = zoom->frame();
              f.origin.x -= offset.x;
              f.origin.y -= offset.y;
              zoom->setFrame(f);
            },
            [weak, container, snapshot, book](bool) {
              auto me = weak.lock();
              if (!me) return;
              me->pushReader(false);
              UIView::animateWithDuration_animations_completion(
                  snapshot ? 0 : 0.5, [container] { container->setAlpha(0); },
                  [container, book](bool) {
                    container->removeFromSuperview();
                    postHideCell(book);
                  });
            });
      });
  loadReaderUnderAnimation();
}

void CoordinatingMediator::plainClose(bool animated, std::function<void()> completion) {
  if (reading_ && root_->viewControllers()->containsObject(reading_)) {
    if (root_->topViewController() == reading_)
      root_->popViewControllerAnimated(animated);
    else
      bringMainToTop();
  }
  if (auto reader = readingScreen()) reader->onClose();
  reading_ = nullptr;
  setActiveControllerType(1);
  Weak<CoordinatingMediator> weak = self();
  after(0.3, [weak, completion] {
    auto me = weak.lock();
    if (!me || !completion) return;
    completion();
    me->openingBookContext_ = nullptr;
  });
}

void CoordinatingMediator::animatedCloseBookWithCompletion(std::function<void()> completion) {
  auto reader = readingScreen();
  if (!reading_) {
    // Nothing open: the caller's step still runs.
    setActiveControllerType(1);
    openingBookContext_ = nullptr;
    if (completion) completion();
    return;
  }
  if (reader && reader->bookId()) reader->prepareCloseBook();
  auto context = openingBookContext_;
  if (!reader || !context || context->count() == 2 || flagIn(context, "opened_from_no_cover")) {
    plainClose(true, completion);
    return;
  }
  auto setting = reader->bookId() ? BookSetting::alloc()->initWithBookID(reader->bookId()) : nullptr;
  if (!setting) {
    plainClose(false, completion);
    NSNotificationCenter::defaultCenter()->postNotificationName_object(kSorvelCCTNoticeNonExistBook, nullptr);
    return;
  }
  if (setting->isReflow())
    closeFlowBook_bookSetting(completion, setting);
  else
    closeFixedBook_bookSetting(completion, setting);
}

Ref<NSDictionary> CoordinatingMediator::coverAnswer(const Ref<BookInfo>& book) {
  auto request = NSMutableDictionary::dictionary();
  request->setObject_forKey(NSNumber::numberWithBool(flagIn(openingBookContext_, "opened_from_recent_books")),
                            "opened_from_recent_books"_ns);
  if (book) request->setObject_forKey(book, "book_info"_ns);
  return as<NSDictionary>(invokeWith(openingBookContext_, "invoke_for_cover", request));
}

void CoordinatingMediator::closeFinish(const Ref<UIView>& container, bool landscape, const Ref<NSDate>& date,
                                       const Ref<UIImage>& picture, std::function<void()> completion) {
  Weak<CoordinatingMediator> weak = self();
  after(0.2, [weak, container, landscape, date, picture, completion] {
    container->setAlpha(0);
    container->removeFromSuperview();
    auto me = weak.lock();
    if (!me) return;
    me->saveLastReadingConfig_modifyDate_screenshot(landscape, date, picture);
    if (completion) completion();
    if (auto block = std::move(me->animationCloseComleteBlock_)) {
      me->animationCloseComleteBlock_ = nullptr;
      block();
    }
    me->openingBookContext_ = nullptr;
  });
}

void CoordinatingMediator::closeFlowBook_bookSetting(std::function<void()> completion, const Ref<BookSetting>&) {
  auto reader = readingScreen();
  auto bookId = reader->bookId();
  auto books = AccountManager::sharedManager()->bookManager();
  auto book = books ? books->getBookInfoByBookID(bookId) : nullptr;
  bool vertical = book && book->isVerticalWritingMode();
  auto date = AccountManager::sharedManager()->bookFileModifyDate(bookId);
  auto savePicture = reader->readingView() ? UIView_QVExtend::qvScreenShot(reader->readingView()) : nullptr;
  auto viewPicture = UIView_QVExtend::qvScreenShot(reader->view());
  auto nav = navView();
  const CGRect B = nav->bounds();
  const bool landscape = isLandscape();
  const auto t = bookAnimationTimings(landscape, isTablet());
  auto container = plainView(B);
  nav->addSubview(container);
  const CGRect bounds = container->bounds();
  auto mask = brightnessMask(bounds);
  mask->layer()->setZPosition(2000);
  CGRect P = bounds;
  Ref<UIView> leftRole, rightRole;
  if (landscape) {
    const double half = bounds.size.width / 2;
    auto rightView = imageView(CGRectMake(half, bounds.origin.y, half, bounds.size.height),
                               UIImage_QVExtend::qvRightHalfImage(viewPicture), UIViewContentModeScaleToFill);
    auto leftView = imageView(CGRectMake(vertical ? bounds.origin.x : 0, bounds.origin.y, half, bounds.size.height),
                              UIImage_QVExtend::qvLeftHalfImage(viewPicture), UIViewContentModeScaleToFill);
    container->addSubview(leftView);
    container->addSubview(rightView);
    if (vertical) container->bringSubviewToFront(rightView);
    P = rightView->frame();
    leftRole = leftView;
    rightRole = rightView;
  } else {
    auto page = imageView(P, viewPicture, UIViewContentModeScaleToFill);
    container->addSubview(page);
    (vertical ? leftRole : rightRole) = page;
  }
  reader->onClose();
  reading_ = nullptr;
  Weak<CoordinatingMediator> weak = self();
  after(0.2, [weak, container, mask, leftRole, rightRole, P, landscape, vertical, t, book, date, savePicture,
              completion] {
    auto me = weak.lock();
    if (!me) return;
    auto answer = me->coverAnswer(book);
    auto image = answer ? as<UIImage>(answer->objectForKey("imgCover"_ns)) : nullptr;
    auto rectText = answer ? as<NSString>(answer->objectForKey("coverRect"_ns)) : nullptr;
    const CGRect rect = rectText ? CGRectFromString(rectText) : CGRectZero;
    auto coverView = imageView(P, image, UIViewContentModeScaleToFill);
    coverView->setHidden(true);
    container->addSubview(coverView);
    // The reader's dimming stays over the pages and lifts as the book shuts.
    container->addSubview(mask);
    UIView::animateWithDuration_delay_options_animations_completion(
        t.flowCloseFade, t.flowCloseFade, 0, [mask] { mask->setAlpha(0); }, nullptr);
    const bool empty = CGRectIsEmpty(rect);
    me->root_->popViewControllerAnimated(empty);
    me->setActiveControllerType(1);
    NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(kSorvelCCTHasClosedBook, nullptr,
                                                                                me->openingBookContext_);
    auto finish = [weak, container, landscape, date, savePicture, completion](bool) {
      if (auto m = weak.lock()) m->closeFinish(container, landscape, date, savePicture, completion);
    };
    if (empty)
      finish(true);
    else
      UIView_Flip3D::closeFlipWithLeftView(coverView, leftRole, rightRole, mask, t.flowCloseHalf, landscape, vertical,
                                           P, rect, finish);
  });
}

void CoordinatingMediator::closeFixedBook_bookSetting(std::function<void()> completion,
                                                      const Ref<BookSetting>& setting) {
  auto reader = readingScreen();
  root_->popViewControllerAnimated(false);
  setActiveControllerType(1);
  auto bookId = reader->bookId();
  auto books = AccountManager::sharedManager()->bookManager();
  auto book = books ? books->getBookInfoByBookID(bookId) : nullptr;
  auto date = AccountManager::sharedManager()->bookFileModifyDate(bookId);
  auto picture = reader->readingView() ? UIView_QVExtend::qvScreenShot(reader->readingView()) : nullptr;
  const bool sideways = setting && BookSetting::userPageLayoutIsHorzFlip(setting->userPageLayout());
  auto nav = navView();
  const CGRect B = nav->bounds();
  const double W = B.size.width, H = B.size.height;
  const bool landscape = isLandscape();
  const auto t = bookAnimationTimings(landscape, isTablet());
  auto container = plainView(B);
  nav->addSubview(container);
  const CGRect bounds = container->bounds();
  auto background = plainView(bounds);
  background->setBackgroundColor(fixedBackground());
  auto zoom = plainView(bounds);
  container->addSubview(background);
  container->addSubview(zoom);
  const double g = QVLayoutBase::getValuebyIPhone_iPad(20, 40);
  CGRect pageFrame = zoom->bounds();
  if (sideways)
    pageFrame.origin.x += W + g;
  else
    pageFrame.origin.y += H + g;
  zoom->addSubview(imageView(pageFrame, picture, UIViewContentModeScaleAspectFill));
  auto mask = brightnessMask(CGRectMake(0, 0, pageFrame.size.width, pageFrame.size.height));
  container->addSubview(mask);
  reader->onClose();
  reading_ = nullptr;
  Weak<CoordinatingMediator> weak = self();
  const CGPoint offset = pageFrame.origin;
  after(0.2, [weak, container, background, zoom, mask, offset, bounds, W, H, t, book, date, picture, landscape,
              completion] {
    auto me = weak.lock();
    if (!me) return;
    auto answer = me->coverAnswer(book);
    auto image = answer ? as<UIImage>(answer->objectForKey("imgCover"_ns)) : nullptr;
    auto rectText = answer ? as<NSString>(answer->objectForKey("coverRect"_ns)) : nullptr;
    const CGRect R = rectText ? CGRectFromString(rectText) : CGRectZero;
    zoom->addSubview(imageView(bounds, image, UIViewContentModeScaleAspectFit));
    auto f = zoom->frame();
    f.origin.x -= offset.x;
    f.origin.y -= offset.y;
    zoom->setFrame(f);
    UIView::animateWithDuration_animations_completion(
        0.5,
        [zoom] {
          auto fr = zoom->frame();
          fr.origin = CGPointMake(0, 0);
          zoom->setFrame(fr);
        },
        [weak, container, background, zoom, mask, bounds, R, W, H, t, date, picture, landscape, completion](bool) {
          zoom->setClipsToBounds(true);
          zoom->layer()->setAnchorPoint(CGPointMake(0, 0));
          zoom->layer()->setPosition(bounds.origin);
          zoom->setTransform(CGAffineTransformIdentity);
          const double s = std::max(R.size.width / W, R.size.height / H);
          UIView::animateWithDuration_delay_options_animations_completion(
              t.fixedCloseZoom, 0.1, 0,
              [zoom, background, mask, R, W, H, s] {
                zoom->layer()->setPosition(
                    CGPointMake(R.origin.x + (R.size.width - W * s) / 2, R.origin.y + (R.size.height - H * s) / 2));
                zoom->setTransform(CGAffineTransformMakeScale(s, s));
                background->setAlpha(0);
                mask->setAlpha(0);
              },
              [weak, container, background, date, picture, landscape, completion](bool) {
                auto me = weak.lock();
                if (!me) return;
                NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
                    kSorvelCCTHasClosedBook, nullptr, me->openingBookContext_);
                background->setHidden(true);
                me->closeFinish(container, landscape, date, picture, completion);
              });
        });
  });
}

void CoordinatingMediator::animatedToggleReflowMode_password(const Ref<BookInfo>& book, const Ref<NSString>& password) {
  if (activeControllerType_ != 4 || !book) return;
  auto setting = BookSetting::alloc()->initWithBookID_format(book->bookID(), static_cast<int32_t>(book->format()));
  auto s = AccountManager::sharedManager()->userSetting();
  const bool night = s && s->isNightTheme();
  auto nav = navView();
  const CGRect B = nav->bounds();
  auto overlay = plainView(B);
  overlay->setAlpha(0);
  nav->addSubview(overlay);
  auto ground = plainView(overlay->bounds());
  ground->setBackgroundColor(QVResourceObjects::shareObject()->currentReadingBgColor());
  auto label = std::static_pointer_cast<UILabel>(
      UILabel::alloc()->initWithFrame(CGRectMake(0, B.size.height / 2 + 4, B.size.width, 20)));
  label->setFont(QVResourceObjects::createFontNamedFzlthWithSize(16));
  label->setTextAlignment(NSTextAlignmentCenter);
  label->setBackgroundColor(UIColor::clearColor());
  label->setTextColor(night ? QVResourceObjects::shareObject()->textColor_NightButton()
                            : QVResourceObjects::shareObject()->textColor_Button());
  label->setText(L(setting && setting->isReflow() ? "STRING_READING_EXIT_REFLOW" : "STRING_READING_ENTER_REFLOW"));
  ground->addSubview(label);
  ground->addSubview(brightnessMask(ground->bounds()));
  overlay->addSubview(ground);
  auto spinner = UIActivityIndicatorView::alloc()->initWithActivityIndicatorStyle(
      night ? UIActivityIndicatorViewStyleWhite : UIActivityIndicatorViewStyleGray);
  spinner->setCenter(CGPointMake(B.size.width / 2, B.size.height / 2 - 30));
  spinner->startAnimating();
  overlay->addSubview(spinner);
  UIApplication::sharedApplication()->setStatusBarHidden_withAnimation(true, UIStatusBarAnimationFade);
  Weak<CoordinatingMediator> weak = self();
  UIView::animateWithDuration_animations_completion(
      0.5, [overlay] { overlay->setAlpha(1); },
      [weak, overlay, setting, book, password](bool) {
        auto me = weak.lock();
        if (!me) return;
        if (auto reader = me->readingScreen()) {
          reader->prepareCloseBook();
          me->root_->popViewControllerAnimated(false);
          reader->onClose();
        }
        me->reading_ = nullptr;
        me->setActiveControllerType(1);
        me->removeLastReadingConfig();
        if (setting) {
          if (setting->readingMode() == 2) {
            setting->setReadingMode(1);
          } else {
            setting->setReadingMode(2);
            setting->resetPageZoomAndOffset();
          }
          setting->save();
        }
        BookOpeningRequest request;
        request.bookId = book->bookID();
        request.password = password;
        Ref<NSString> error;
        me->reading_ = me->makeReadingScreen(request, &error);
        if (me->reading_) {
          me->setActiveControllerType(4);
          me->root_->pushViewController_animated(me->reading_, false);
        } else {
          QVAlertViewController::alertViewWithTitle_message_cancelButtonTitle(
              nullptr, error && error->length() ? error : L("STRING_READING_OPEN_BOOK_FAIL"), L("STRING_OK"));
        }
        UIView::animateWithDuration_animations_completion(
            0.5, [overlay] { overlay->setAlpha(0); }, [overlay](bool) { overlay->removeFromSuperview(); });
      });
}
