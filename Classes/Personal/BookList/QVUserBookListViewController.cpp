#include "Classes/Personal/BookList/Header/QVUserBookListViewController.h"

#include <algorithm>
#include <cmath>

#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Graphics/Header/NSAttributedString.h"
#include "Platform/Graphics/Header/UIColor.h"
#include "Platform/UIKit/Header/UIDevice.h"
#include "Platform/Graphics/Header/UIImage.h"
#include "Platform/UIKit/Header/UIScreen.h"

namespace {

bool Pad() { return QVLayoutBase::isPadIdiom(); }
CGFloat V(float phone, float plus, float pad) { return QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(phone, plus, pad); }
CGFloat Bar() { return V(44, 56, 58); }

Ref<NSString> Page(const char* path) {
  auto root = QVServerURL::sharedInstance()->apiRoot();
  if (!root) return nullptr;
  return root->stringByAppendingString(NSString::fromUTF8(std::string(Pad() ? "hd/" : "hs/") + path));
}

CGFloat TitleWidth(const Ref<UIButton>& button) {
  auto title = button->titleForState(UIControlStateNormal);
  if (!title) return 0;
  return NSString_NSStringDrawing::sizeWithAttributes(title,
                                                      NSDictionary::of({{NSFontAttributeName, button->titleLabel()->font()}}))
      .width;
}

}  // namespace

void QVUserBookListViewController::registerMethods(NSMethodTable& t) {
  t.add("onFavoriteClick:", &QVUserBookListViewController::onFavoriteClick);
  t.add("onRecommendClick:", &QVUserBookListViewController::onRecommendClick);
  t.add("onBackClick:", &QVUserBookListViewController::onBackClick);
  t.add("onOrientationChange:", &QVUserBookListViewController::onOrientationChange);
}

Ref<QVUserBookListViewController> QVUserBookListViewController::init() {
  QVViewController::init();
  implements(&WebPageViewControllerDelegate::webPage_titleChanged, &WebPageViewControllerDelegate::webPage_rightButtonChanged,
             &UIScrollViewDelegate::scrollViewDidScroll, &UIScrollViewDelegate::scrollViewDidEndDecelerating,
             &UIGestureRecognizerDelegate::gestureRecognizer_shouldBeRequiredToFailByGestureRecognizer);
  return self();
}

QVUserBookListViewController::~QVUserBookListViewController() {
  id me(id(), static_cast<NSObject*>(this));
  NSNotificationCenter::defaultCenter()->removeObserver(me);
  if (favoriteController_) favoriteController_->setDelegate(Weak<NSObject>());
  if (recommendController_) recommendController_->setDelegate(Weak<NSObject>());
}

Ref<NSString> QVUserBookListViewController::favoritePageURL() { return Page("user/feed_collect"); }
Ref<NSString> QVUserBookListViewController::recommendPageURL() { return Page("user/feed"); }

void QVUserBookListViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  auto root = view();
  root->setBackgroundColor(UIColor::whiteColor());
  const CGFloat W = root->bounds().size.width, H = root->bounds().size.height, bar = Bar();
  auto grey = UIColor::colorWithWhite_alpha(0.4, 1);

  viewNavBar_ = UIView::alloc()->initWithFrame(CGRectMake(0, 0, W, 20 + bar));
  viewNavBar_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  viewNavBar_->setBackgroundColor(UIColor::whiteColor());
  UIView_QVExtend::setBorderWithColor_style(viewNavBar_, UIColor::colorWithRed_green_blue_alpha(194 / 255.0, 194 / 255.0, 194 / 255.0, 1), 4);

  const CGFloat side = V(38, 38, 58);
  btnBack_ = UIButton::buttonWithType(UIButtonTypeCustom);
  btnBack_->setFrame(CGRectMake(0, 20 + std::floor((bar - side) / 2), side, side));
  btnBack_->setImage_forState(UIImage::imageNamed("v4_toolbar_back"_ns), UIControlStateNormal);
  btnBack_->setImage_forState(UIImage::imageNamed("v4_toolbar_back_pressed"_ns), UIControlStateHighlighted);
  btnBack_->addTarget_action_forControlEvents(self(), "onBackClick:", UIControlEventTouchUpInside);
  viewNavBar_->addSubview(btnBack_);

  // Both pages first: the recommend page's right button joins the bar.
  Weak<NSObject> me = std::static_pointer_cast<NSObject>(self());
  auto makePage = [&](const Ref<NSString>& url) {
    auto page = std::static_pointer_cast<WebPageViewController>(WebPageViewController::alloc()->init());
    page->setIsChannelRootPage(true);
    page->setDelegate(me);
    page->setUrl(url);
    return page;
  };
  favoriteController_ = makePage(favoritePageURL());
  recommendController_ = makePage(recommendPageURL());
  recommendController_->view();
  if (auto right = recommendController_->rightButton()) {
    const CGFloat rw = V(60, 60, 76), rh = V(38, 38, 58);
    right->removeFromSuperview();
    right->setFrame(CGRectMake(W - rw, 20 + std::floor((bar - rh) / 2), rw, rh));
    right->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    right->setHidden(true);
    viewNavBar_->addSubview(right);
  }

  const CGFloat segW = V(160, 160, 200);
  viewSegment_ = UIView::alloc()->initWithFrame(CGRectMake(std::round((W - segW) / 2), 20, segW, bar));
  viewSegment_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
  auto font = QVResourceObjects::createFontNamedFzlthWithSize(V(16, 16, 18));
  auto makeTab = [&](const char* key, CGFloat x, const char* action) {
    auto b = UIButton::buttonWithType(UIButtonTypeCustom);
    b->setFrame(CGRectMake(x, 0, segW / 2, bar));
    b->setTitle_forState(NSLocalizedString(NSString::fromUTF8(key), nullptr), UIControlStateNormal);
    b->titleLabel()->setFont(font);
    b->setTitleColor_forState(grey, UIControlStateNormal);
    b->addTarget_action_forControlEvents(self(), SEL(action), UIControlEventTouchUpInside);
    viewSegment_->addSubview(b);
    return b;
  };
  btnFavorite_ = makeTab("STRING_PERSONAL_BOOKLIST_FAVORITE_BOOKS", 0, "onFavoriteClick:");
  btnRecommend_ = makeTab("STRING_PERSONAL_BOOKLIST_RECOMMEND_BOOKS", segW / 2, "onRecommendClick:");
  btnFavorite_->setSelected(true);
  const CGFloat indicatorW = std::max(TitleWidth(btnFavorite_), TitleWidth(btnRecommend_)) + 10;
  viewIndicator_ = UIView::alloc()->initWithFrame(CGRectMake(std::round((segW / 2 - indicatorW) / 2), bar - 2, indicatorW, 2));
  viewIndicator_->setBackgroundColor(grey);
  viewSegment_->addSubview(viewIndicator_);
  viewNavBar_->addSubview(viewSegment_);

  scrollView_ = UIScrollView::alloc()->initWithFrame(CGRectMake(0, 20 + bar, W, H - 20 - bar));
  scrollView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  scrollView_->setPagingEnabled(true);
  scrollView_->setBounces(false);
  scrollView_->setAlwaysBounceHorizontal(true);
  scrollView_->setShowsHorizontalScrollIndicator(false);
  scrollView_->setShowsVerticalScrollIndicator(false);
  scrollView_->setDelegate(Weak<UIScrollViewDelegate>(std::static_pointer_cast<QVUserBookListViewController>(self())));
  root->addSubview(scrollView_);
  root->addSubview(viewNavBar_);
  for (const auto& page : {favoriteController_, recommendController_}) {
    addChildViewController(page);
    scrollView_->addSubview(page->view());
  }
  layoutPages(W);

  NSNotificationCenter::defaultCenter()->addObserver_selector_name_object(self(), "onOrientationChange:",
                                                                          UIDeviceOrientationDidChangeNotification, nullptr);
}

void QVUserBookListViewController::layoutPages(CGFloat width) {
  const CGFloat h = scrollView_->bounds().size.height;
  scrollView_->setContentSize(CGSizeMake(2 * width, h));
  favoriteController_->view()->setFrame(CGRectMake(0, 0, width, h));
  recommendController_->view()->setFrame(CGRectMake(width, 0, width, h));
  scrollView_->setContentOffset(CGPointMake(btnFavorite_->isSelected() ? 0 : width, 0));
}

void QVUserBookListViewController::viewWillAppear(bool animated) {
  QVViewController::viewWillAppear(animated);
  auto nav = navigationController();
  auto pop = nav ? nav->interactivePopGestureRecognizer() : nullptr;
  if (!pop) return;
  popGestureDelegate_ = pop->delegate();
  pop->setDelegate(Weak<UIGestureRecognizerDelegate>(std::static_pointer_cast<QVUserBookListViewController>(self())));
  if (scrollView_) scrollView_->panGestureRecognizer()->requireGestureRecognizerToFail(pop);
}

void QVUserBookListViewController::viewWillDisappear(bool animated) {
  QVViewController::viewWillDisappear(animated);
  auto nav = navigationController();
  if (auto pop = nav ? nav->interactivePopGestureRecognizer() : nullptr) pop->setDelegate(popGestureDelegate_);
  popGestureDelegate_.reset();
}

bool QVUserBookListViewController::gestureRecognizer_shouldBeRequiredToFailByGestureRecognizer(
    const Ref<UIGestureRecognizer>&, const Ref<UIGestureRecognizer>& other) {
  return scrollView_ && other == std::static_pointer_cast<UIGestureRecognizer>(scrollView_->panGestureRecognizer());
}

bool QVUserBookListViewController::rightButtonHidden() const {
  if (!btnRecommend_ || !btnRecommend_->isSelected() || !recommendController_) return true;
  auto params = recommendController_->rightButtonParams();
  auto add = params ? as<NSNumber>(params->objectForKey("add"_ns)) : nullptr;
  auto text = params ? as<NSString>(params->objectForKey("text"_ns)) : nullptr;
  return !(add && add->boolValue() && text && text->length() > 0);
}

void QVUserBookListViewController::select(bool favorite, bool scroll) {
  auto shown = favorite ? favoriteController_ : recommendController_;
  auto hidden = favorite ? recommendController_ : favoriteController_;
  if (favorite) hidden->viewWillDisappear(true);
  shown->viewWillAppear(true);
  shown->viewDidAppear(true);
  if (!favorite) hidden->viewWillDisappear(true);
  btnFavorite_->setSelected(favorite);
  btnRecommend_->setSelected(!favorite);
  auto me = self();
  UIView::animateWithDuration_animations(0.2, [me, favorite, scroll] {
    if (auto right = me->recommendController_->rightButton()) right->setHidden(favorite || me->rightButtonHidden());
    if (scroll)
      me->scrollView_->setContentOffset(
          favorite ? CGPointZero : me->recommendController_->view()->frame().origin);
  });
}

void QVUserBookListViewController::onFavoriteClick(const id&) {
  if (!btnFavorite_->isSelected()) select(true, true);
}

void QVUserBookListViewController::onRecommendClick(const id&) {
  if (!btnRecommend_->isSelected()) select(false, true);
}

void QVUserBookListViewController::onBackClick(const id&) {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void QVUserBookListViewController::webPage_rightButtonChanged(const Ref<UIViewController>&, const Ref<NSDictionary>&) {
  if (auto right = recommendController_ ? recommendController_->rightButton() : nullptr) right->setHidden(rightButtonHidden());
}

void QVUserBookListViewController::scrollViewDidScroll(const Ref<UIScrollView>& sv) {
  if (sv != scrollView_ || !viewIndicator_) return;
  const CGFloat contentW = sv->contentSize().width;
  if (contentW <= 0) return;
  const CGFloat segW = viewSegment_->bounds().size.width;
  auto f = viewIndicator_->frame();
  f.origin.x = std::round(sv->contentOffset().x / contentW * segW + (segW / 2 - f.size.width) / 2);
  viewIndicator_->setFrame(f);
}

void QVUserBookListViewController::scrollViewDidEndDecelerating(const Ref<UIScrollView>& sv) {
  if (sv != scrollView_) return;
  const bool favorite = sv->contentOffset().x == 0;
  if (favorite != btnFavorite_->isSelected()) select(favorite, false);
}

void QVUserBookListViewController::onOrientationChange(const Ref<NSNotification>&) {
  if (!Pad() || !scrollView_) return;
  const auto o = UIDevice::currentDevice()->orientation();
  if (o != UIDeviceOrientationPortrait && o != UIDeviceOrientationPortraitUpsideDown &&
      o != UIDeviceOrientationLandscapeLeft && o != UIDeviceOrientationLandscapeRight)
    return;
  // Told before the views turn: the screen's sides after the turn.
  const auto b = UIScreen::mainScreen()->bounds().size;
  const bool landscape = o == UIDeviceOrientationLandscapeLeft || o == UIDeviceOrientationLandscapeRight;
  const CGFloat w = landscape ? std::max(b.width, b.height) : std::min(b.width, b.height);
  const CGFloat h = (landscape ? std::min(b.width, b.height) : std::max(b.width, b.height)) - 20 - Bar();
  auto f = scrollView_->frame();
  scrollView_->setFrame(CGRectMake(f.origin.x, f.origin.y, w, h));
  layoutPages(w);
}
