#include "Classes/App/Header/QvReaderMainViewController.h"

#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/SorvelAccount.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/App/Header/CoordinatingMediator.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVToolbar.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/App/Header/BookShelfShell.h"
#include "Classes/Bookshelf/Header/BookShelfSearchViewController.h"
#include "Classes/Bookshelf/Header/BookShelfViewController.h"
#include "Classes/Bookshelf/Header/ShelfResource.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Foundation/Header/NSDate.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Graphics/Header/NSAttributedString.h"
#include "Platform/Graphics/Header/UIColor.h"
#include "Platform/Graphics/Header/UIImage.h"
#include "Platform/UIKit/Header/UIApplication.h"
#include "Platform/UIKit/Header/UIDevice.h"
#include "Platform/UIKit/Header/UIScreen.h"

namespace {

constexpr int32_t kPageTypes[3] = {13, 2, 1};
const char* const kChannelKeys[3] = {"STRING_MAINVIEW_DISCOVERY_TITLE", "STRING_MAINVIEW_BOOKSTORE_TITLE",
                                     "STRING_MAINVIEW_BOOKSHELF_TITLE"};

std::function<NSInteger()>& unreadProvider() {
  static std::function<NSInteger()> p;
  return p;
}

bool isPad() { return UI_USER_INTERFACE_IDIOM() == UIUserInterfaceIdiomPad; }
double toolbarBase() { return QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(44, 56, 58); }
double iconSize() { return isPad() ? 58 : 38; }

// The menu drag's own state, kept once: one drag runs at a time.
struct MenuDrag {
  double beginX = 0;
  Ref<NSMutableArray> samples;
};
MenuDrag& menuDrag() {
  static MenuDrag d;
  return d;
}

double textWidth(const Ref<UIButton>& b) {
  auto title = b->titleForState(UIControlStateNormal);
  auto font = b->titleLabel()->font();
  if (!title || !font) return 0;
  return NSString_NSStringDrawing::sizeWithAttributes(title, NSDictionary::of({{NSFontAttributeName, font}})).width;
}

Ref<NSString> L(const char* key) { return NSLocalizedString(NSString::fromUTF8(key), nullptr); }

}  // namespace

void QvReaderMainViewController::registerMethods(NSMethodTable& t) {
  t.add("onMenuButtonClick:", &QvReaderMainViewController::onMenuButtonClick);
  t.add("onMenuPanGesture:", &QvReaderMainViewController::onMenuPanGesture);
  t.add("onChannelClick:", &QvReaderMainViewController::onChannelClick);
  t.add("onSearchButtonClick:", &QvReaderMainViewController::onSearchButtonClick);
  t.add("onLongPress:", &QvReaderMainViewController::onLongPress);
  t.add("onDimmingTap:", &QvReaderMainViewController::onDimmingTap);
  t.add("onStatusBarTapped:", &QvReaderMainViewController::onStatusBarTapped);
}

void QvReaderMainViewController::setUnreadCountProvider(std::function<NSInteger()> provider) {
  unreadProvider() = std::move(provider);
}

double QvReaderMainViewController::menuWidth() {
  if (isPad()) return 450;
  CGSize s = UIScreen::mainScreen()->bounds().size;
  return std::round(std::min(s.width, s.height) * 0.85);
}

Ref<QvReaderMainViewController> QvReaderMainViewController::init() {
  auto api = QVServerURL::sharedInstance()->apiRoot();
  auto page = [&](const char* pad, const char* phone) {
    auto url = api ? api->stringByAppendingString(NSString::fromUTF8(isPad() ? pad : phone)) : nullptr;
    auto p = std::static_pointer_cast<WebPageViewController>(WebPageViewController::alloc()->initWithURL(url));
    p->setIsChannelRootPage(true);
    return p;
  };
  auto discovery = page("hd/feed", "hs/feed");
  auto store = page("hd/market", "hs/market");
  BookShelfShell::install();
  auto shelf = BookShelfViewController::new_();
  rootPages_ = NSArray::of({discovery, store, shelf});
  // The one long press drags on the open group's grid, else the shelf's.
  Weak<BookShelfViewController> weakShelf = shelf;
  setShelfLongPressHandler([weakShelf](const Ref<UIGestureRecognizer>& r) {
    auto s = weakShelf.lock();
    if (auto layout = s ? s->currentShelfLayout() : nullptr) layout->handleLongPressGesture(r);
  });
  if (!initWithPages_pageSize_containerInsets(rootPages_, CGSizeMake(320, 840),
                                             UIEdgeInsets{toolbarBase() + 20, 0, 0, 0}))
    return nullptr;
  discovery->setDelegate(self());
  store->setDelegate(self());
  for (NSUInteger i = 0; i < rootPages_->count(); ++i) addChildViewController(rootPages_->objectAtIndexAs<UIViewController>(i));

  Weak<QvReaderMainViewController> weak = self();
  auto center = NSNotificationCenter::defaultCenter();
  observers_.push_back(center->addObserverForName_object_queue_usingBlock(
      kMessageBoxUnreadCountChange, nullptr, nullptr, [weak](const Ref<NSNotification>&) {
        dispatch_async(dispatch_get_main_queue(), [weak] {
          if (auto me = weak.lock()) me->updateMessageCount();
        });
      }));
  observers_.push_back(center->addObserverForName_object_queue_usingBlock(
      kStatusBarTappedNotification, nullptr, nullptr, [weak](const Ref<NSNotification>& n) {
        if (auto me = weak.lock()) me->onStatusBarTapped(n);
      }));
  observers_.push_back(center->addObserverForName_object_queue_usingBlock(
      kSorvelAccountLogoutFinishNotification, nullptr, nullptr, [weak](const Ref<NSNotification>&) {
        auto me = weak.lock();
        if (!me) return;
        for (NSUInteger i = 0; i < me->rootPages_->count(); ++i)
          if (auto nav = as<UINavigationController>(me->rootPages_->objectAtIndex(i)))
            nav->popToRootViewControllerAnimated(false);
        me->updateMessageCount();
      }));
  return self();
}

QvReaderMainViewController::~QvReaderMainViewController() {
  auto center = NSNotificationCenter::defaultCenter();
  for (const auto& o : observers_) center->removeObserver(o);
}

Ref<CoordinatingMediator> QvReaderMainViewController::coordinator() const {
  auto c = coordinator_.lock();
  return c ? c : CoordinatingMediator::sharedInstance();
}

Ref<UIViewController> QvReaderMainViewController::pageAtIndex(NSInteger index) const {
  if (!rootPages_ || index < 0 || index >= static_cast<NSInteger>(rootPages_->count())) return nullptr;
  return rootPages_->objectAtIndexAs<UIViewController>(static_cast<NSUInteger>(index));
}
Ref<WebPageViewController> QvReaderMainViewController::discoveryPageViewController() const {
  return as<WebPageViewController>(pageAtIndex(0));
}
Ref<WebPageViewController> QvReaderMainViewController::bookStorePageViewController() const {
  return as<WebPageViewController>(pageAtIndex(1));
}
Ref<UIViewController> QvReaderMainViewController::bookShelfViewController() const { return pageAtIndex(2); }

// ------------------------------------------------------------ switching

void QvReaderMainViewController::switchToDiscoveryWithCompletion(std::function<void()> completion) {
  backToMainViewController();
  setSelectedIndex_withCompletion(0, std::move(completion));
}
void QvReaderMainViewController::switchToBookStoreWithCompletion(std::function<void()> completion) {
  backToMainViewController();
  setSelectedIndex_withCompletion(1, std::move(completion));
}
void QvReaderMainViewController::switchToBookShelf() {
  backToMainViewController();
  setSelectedIndex_withCompletion(2, nullptr);
}
void QvReaderMainViewController::switchToBookShelfWithCompletion(std::function<void()> completion) {
  setSelectedIndex_withCompletion(2, std::move(completion));
}

void QvReaderMainViewController::backToMainViewController() {
  if (auto nav = navigationController(); nav && nav->topViewController() != self() &&
                                         nav->viewControllers()->containsObject(self()))
    nav->popToViewController_animated(self(), true);
  if (presentedViewController()) dismissViewControllerAnimated_completion(true, nullptr);
  clearAll();
  if (isViewLoaded() && !mainMenuHidden()) setMainMenuHidden(true);
}

bool QvReaderMainViewController::showPageWithFictionId(const id& fictionId) {
  auto store = bookStorePageViewController();
  if (!store || !fictionId) return false;
  lastStorePage_ = NSString::stringWithFormat("fiction:%@", fictionId);
  store->showBookDetailWithBookInfos(NSArray::of(
      {NSDictionary::of({{"book_id"_ns, fictionId}, {"is_fiction"_ns, NSNumber::numberWithBool(true)}})}));
  return true;
}

bool QvReaderMainViewController::showPageWithBookId(const id& bookId) {
  auto store = bookStorePageViewController();
  if (!store || !bookId) return false;
  lastStorePage_ = NSString::stringWithFormat("book:%@", bookId);
  store->showBookDetailWithBookInfos(NSArray::of(
      {NSDictionary::of({{"book_id"_ns, bookId}, {"is_fiction"_ns, NSNumber::numberWithBool(false)}})}));
  return true;
}

bool QvReaderMainViewController::showPageWithUrl(const Ref<NSString>& url) {
  auto store = bookStorePageViewController();
  if (!store || !url || !url->length()) return false;
  lastStorePage_ = NSString::stringWithFormat("url:%@", url);
  store->navigateNewPage_withTitle(url, nullptr);
  return true;
}

Ref<NSString> QvReaderMainViewController::lastStorePage() const { return lastStorePage_; }

// ------------------------------------------------------------ status bar

void QvReaderMainViewController::setStatusBarStyle(UIStatusBarStyle style) {
  if (style == statusBarStyle_) return;
  statusBarStyle_ = style;
  setNeedsStatusBarAppearanceUpdate();
}

void QvReaderMainViewController::resetStatusBarStyle() {
  if (statusBarStyle_ != UIStatusBarStyleDefault) setStatusBarStyle(UIStatusBarStyleDefault);
}

void QvReaderMainViewController::setStatusBarHidden(bool hidden) {
  if (UIDevice::currentDevice()->systemVersion()->doubleValue() < 7.0) return;
  statusBarHidden_ = hidden;
  setNeedsStatusBarAppearanceUpdate();
}

// ------------------------------------------------------------ the view

void QvReaderMainViewController::viewDidLoad() {
  QVMultiPageScrollViewController::viewDidLoad();
  auto v = view();
  v->setBackgroundColor(UIColor::whiteColor());
  v->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  double W = v->bounds().size.width, H = v->bounds().size.height;
  double tb = toolbarBase(), s = iconSize();

  toolbarView_ = UIView::alloc()->initWithFrame(CGRectMake(0, 0, W, tb + 20));
  toolbarView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  UIView_QVExtend::makeGeneralToolbar(toolbarView_, 0);
  double scale = UIScreen::mainScreen()->scale();
  auto hairline = UIView::alloc()->initWithFrame(CGRectMake(0, tb + 20, W, 1 / (scale > 0 ? scale : 1)));
  hairline->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(0.8, 0.8, 0.8, 1));
  hairline->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  toolbarView_->addSubview(hairline);
  v->addSubview(toolbarView_);

  double iconY = std::trunc((tb - s) / 2 + 20);
  menuButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
  menuButton_->setFrame(CGRectMake(12, iconY, s, s));
  auto personal = UIImage::imageNamed("v4_toolbar_personal"_ns);
  menuButton_->setImage_forState(personal, UIControlStateNormal);
  menuButton_->setImage_forState(UIImage::imageNamed("v4_toolbar_personal_pressed"_ns), UIControlStateHighlighted);
  menuButton_->setAutoresizingMask(UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleTopMargin);
  menuButton_->addTarget_action_forControlEvents(self(), SEL("onMenuButtonClick:"), UIControlEventTouchUpInside);
  toolbarView_->addSubview(menuButton_);

  auto badge = ShelfResource::shareInstance()->reaSmallBageImage();
  badgeMessage_ = std::static_pointer_cast<UIImageView>(UIImageView::alloc()->initWithImage(badge));
  double personalW = personal ? personal->size().width : 0;
  double badgeH = badge ? badge->size().height : 0;
  UIView_QVExtend::qvAlignedSetCenter(
      badgeMessage_, CGPointMake(std::round((personalW + s) / 2), std::round((s - badgeH) / 2)));
  badgeMessage_->setHidden(true);
  menuButton_->addSubview(badgeMessage_);

  if (isPad()) {
    searbarBar_ = std::static_pointer_cast<UISearchBar>(UISearchBar::alloc()->initWithFrame(CGRectMake(W - 168 - 12, 20, 168, 58)));
    searbarBar_->setDelegate(std::static_pointer_cast<UISearchBarDelegate>(self()));
    // The minimal style: the field alone on the toolbar, no bar behind it.
    searbarBar_->setBarTintColor(UIColor::clearColor());
    searbarBar_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleTopMargin);
    toolbarView_->addSubview(searbarBar_);
  } else {
    searchButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
    searchButton_->setFrame(CGRectMake(W - s - 12, iconY, s, s));
    searchButton_->setImage_forState(UIImage::imageNamed("v4_toolbar_search"_ns), UIControlStateNormal);
    searchButton_->setImage_forState(UIImage::imageNamed("v4_toolbar_search_pressed"_ns), UIControlStateHighlighted);
    searchButton_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleTopMargin);
    searchButton_->addTarget_action_forControlEvents(self(), SEL("onSearchButtonClick:"), UIControlEventTouchUpInside);
    toolbarView_->addSubview(searchButton_);
  }

  double w = isPad() ? 85 : std::min(68.0, (W - s - s) / 3);
  double stripY = (tb - 20) / 2 + 20;
  channelStrip_ = UIView::alloc()->initWithFrame(
      CGRectMake(std::round((W - 3 * w) / 2), stripY, 3 * w, tb + 20 - stripY));
  channelStrip_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
  auto buttons = NSMutableArray::array();
  auto font = QVResourceObjects::createFontNamedFzlthWithSize(isPad() ? 16 : 14);
  for (NSInteger i = 0; i < 3; ++i) {
    auto b = UIButton::buttonWithType(UIButtonTypeCustom);
    b->setFrame(CGRectMake(i * w, 0, w, 20));
    b->setTitle_forState(L(kChannelKeys[i]), UIControlStateNormal);
    b->titleLabel()->setFont(font);
    b->setTitleColor_forState(UIColor::colorWithWhite_alpha(0, 0.3), UIControlStateNormal);
    b->setTitleColor_forState(UIColor::colorWithWhite_alpha(0, 0.6), UIControlStateHighlighted);
    b->setTitleColor_forState(UIColor::colorWithWhite_alpha(0, 0.6), UIControlStateSelected);
    b->setTag(i);
    b->addTarget_action_forControlEvents(self(), SEL("onChannelClick:"), UIControlEventTouchUpInside);
    channelStrip_->addSubview(b);
    buttons->addObject(b);
  }
  channelButtons_ = buttons;
  channelIndicator_ = UIView::alloc()->initWithFrame(CGRectMake(0, channelStrip_->bounds().size.height - 2, 0, 2));
  channelIndicator_->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(0.4, 0.4, 0.4, 1));
  channelStrip_->addSubview(channelIndicator_);
  toolbarView_->addSubview(channelStrip_);
  moveIndicator(false);

  shadowView_ = UIView::alloc()->initWithFrame(v->bounds());
  shadowView_->setBackgroundColor(UIColor::colorWithWhite_alpha(0, 0.7));
  shadowView_->setHidden(true);
  shadowView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  tapGesture_ = UITapGestureRecognizer::alloc()->initWithTarget_action(self(), SEL("onDimmingTap:"));
  tapGesture_->setDelegate(std::static_pointer_cast<UIGestureRecognizerDelegate>(self()));
  shadowView_->addGestureRecognizer(tapGesture_);
  v->addSubview(shadowView_);

  menuViewController_ = std::static_pointer_cast<QVPersonalMenuViewController>(QVPersonalMenuViewController::alloc()->init());
  addChildViewController(menuViewController_);
  double M = menuWidth();
  auto menu = menuViewController_->view();
  menu->setFrame(CGRectMake(-M, 0, M, H));
  menu->setAutoresizingMask(UIViewAutoresizingFlexibleHeight);
  auto pan = std::static_pointer_cast<UIPanGestureRecognizer>(
      UIPanGestureRecognizer::alloc()->initWithTarget_action(self(), SEL("onMenuPanGesture:")));
  pan->setMinimumNumberOfTouches(1);
  pan->setMaximumNumberOfTouches(1);
  pan->setDelegate(std::static_pointer_cast<UIGestureRecognizerDelegate>(self()));
  menuPanGesture_ = pan;
  menu->addGestureRecognizer(menuPanGesture_);
  v->addSubview(menu);

  longPressGesture_ = UILongPressGestureRecognizer::alloc()->initWithTarget_action(self(), SEL("onLongPress:"));
  longPressGesture_->setDelegate(std::static_pointer_cast<UIGestureRecognizerDelegate>(self()));
  v->addGestureRecognizer(longPressGesture_);

  checkUserSetting();
}

void QvReaderMainViewController::moveIndicator(bool animated) {
  if (!channelButtons_ || !channelIndicator_) return;
  NSInteger index = selectedIndex();
  for (NSUInteger i = 0; i < channelButtons_->count(); ++i)
    channelButtons_->objectAtIndexAs<UIButton>(i)->setSelected(static_cast<NSInteger>(i) == index);
  if (index < 0 || index >= static_cast<NSInteger>(channelButtons_->count())) return;
  auto b = channelButtons_->objectAtIndexAs<UIButton>(static_cast<NSUInteger>(index));
  double width = textWidth(b) + 8;
  CGRect f = channelIndicator_->frame();
  f.size.width = width;
  f.origin.x = b->frame().origin.x + std::floor((b->frame().size.width - width) / 2);
  auto indicator = channelIndicator_;
  if (animated)
    UIView::animateWithDuration_animations(0.3, [indicator, f] { indicator->setFrame(f); });
  else
    indicator->setFrame(f);
}

void QvReaderMainViewController::onSelectIndexChange() {
  NSInteger index = selectedIndex();
  coordinator()->setActiveControllerType(index >= 0 && index < 3 ? kPageTypes[index] : 1);
  moveIndicator(true);
  // The purchased-books refresh joins with the purchase services.
}

void QvReaderMainViewController::onChannelClick(const id& sender) {
  if (auto b = as<UIView>(sender)) setSelectedIndex(b->tag());
}

void QvReaderMainViewController::onSearchButtonClick(const id&) {
  if (auto nav = navigationController()) nav->pushViewController_animated(BookShelfSearchViewController::new_(), true);
}

bool QvReaderMainViewController::searchBarShouldBeginEditing(const Ref<UISearchBar>&) {
  onSearchButtonClick(nullptr);
  return false;
}

void QvReaderMainViewController::onLongPress(const Ref<UIGestureRecognizer>& recognizer) {
  if (shelfLongPress_) shelfLongPress_(recognizer);
}

void QvReaderMainViewController::onDimmingTap(const Ref<UIGestureRecognizer>&) { setMainMenuHidden(true); }

// ------------------------------------------------------------ menu

bool QvReaderMainViewController::mainMenuHidden() const {
  return !menuViewController_ || !menuViewController_->isViewLoaded() ||
         menuViewController_->view()->frame().origin.x < 0;
}

void QvReaderMainViewController::setMainMenuHidden(bool hidden) {
  if (!menuViewController_) return;
  auto menu = menuViewController_->view();
  double x = menu->frame().origin.x, M = menu->frame().size.width;
  double f = M > 0 ? std::fabs(x) / M : 1;
  double remaining = hidden ? 1 - f : f;
  shadowView_->setHidden(false);
  if (!hidden) menuViewController_->updateAccountInfo();
  double target = hidden ? -menuWidth() : 0;
  auto shadow = shadowView_;
  UIView::animateWithDuration_delay_options_animations_completion(
      0.3 * remaining, 0, UIViewAnimationOptionCurveEaseOut,
      [menu, shadow, target, hidden] {
        CGRect fr = menu->frame();
        fr.origin.x = target;
        menu->setFrame(fr);
        shadow->setAlpha(hidden ? 0 : 1);
      },
      [shadow, hidden](bool) { shadow->setHidden(hidden); });
}

void QvReaderMainViewController::onMenuButtonClick(const id&) { setMainMenuHidden(!mainMenuHidden()); }

bool QvReaderMainViewController::shouldHandlePanGestrueWithBeginPoint_currentPoint(CGPoint begin, CGPoint) {
  return begin.x < 60 || !mainMenuHidden();
}

void QvReaderMainViewController::onPanGesture_outside(const Ref<UIGestureRecognizer>& recognizer, double dx) {
  if (!recognizer || recognizer->state() != UIGestureRecognizerStateChanged || dx <= 0) return;
  auto menu = menuViewController_->view();
  double M = menu->frame().size.width;
  CGRect f = menu->frame();
  f.origin.x = std::min(dx - M, 0.0);
  menu->setFrame(f);
  shadowView_->setHidden(false);
  shadowView_->setAlpha(M > 0 ? 1 - std::fabs(f.origin.x) / M : 1);
}

void QvReaderMainViewController::onMenuPanGesture(const Ref<UIGestureRecognizer>& recognizer) {
  auto& d = menuDrag();
  CGPoint p = recognizer->locationInView(view());
  double M = menuViewController_->view()->frame().size.width;
  switch (recognizer->state()) {
    case UIGestureRecognizerStateBegan:
      if (!d.samples) d.samples = NSMutableArray::array();
      d.samples->removeAllObjects();
      d.beginX = p.x;
      break;
    case UIGestureRecognizerStateChanged:
      if (!d.samples) d.samples = NSMutableArray::array();
      if (d.samples->count() >= 5) d.samples->removeObjectAtIndex(0);
      d.samples->addObject(TimePointPair::timePointWithTime_andPoint(CFAbsoluteTimeGetCurrent(), p));
      onPanGesture_outside(recognizer, M - (d.beginX - p.x));
      break;
    default:
      onPanGestureEnded_timePointQueue(recognizer, d.samples ? d.samples : NSMutableArray::array());
      break;
  }
}

void QvReaderMainViewController::onPanGestureEnded_timePointQueue(const Ref<UIGestureRecognizer>&,
                                                                  const Ref<NSMutableArray>& queue) {
  auto menu = menuViewController_->view();
  double x = menu->frame().origin.x, M = menu->frame().size.width;
  if (std::fabs(x) >= M) {
    setMainMenuHidden(true);
    return;
  }
  double value = M - std::fabs(x), limit = M / 2;
  if (value < limit && queue && queue->count() >= 4) {
    auto oldest = queue->objectAtIndexAs<TimePointPair>(0);
    auto newest = queue->objectAtIndexAs<TimePointPair>(queue->count() - 1);
    if (CFAbsoluteTimeGetCurrent() - oldest->time() < 0.3) {
      value = newest->point().x - oldest->point().x;
      limit = 7;
    }
  }
  setMainMenuHidden(value < limit);
}

bool QvReaderMainViewController::gestureRecognizer_shouldReceiveTouch(const Ref<UIGestureRecognizer>& recognizer,
                                                                     const Ref<UITouch>& touch) {
  if (!mainMenuHidden()) {
    if (recognizer == longPressGesture_) return false;
    if (recognizer == menuPanGesture_) return true;
    setMainMenuHidden(true);
    return false;
  }
  if (auto panel = modalController()) {
    if (auto box = controllerPanel()) {
      CGPoint p = touch->locationInView(box->superview());
      if (!CGRectContainsPoint(box->frame(), p)) dismissQVModalControllerWithAnimated(true);
    }
    return false;
  }
  if (recognizer == longPressGesture_) return isShowingBookShelf() && shelfLongPress_ != nullptr;
  return QVMultiPageScrollViewController::gestureRecognizer_shouldReceiveTouch(recognizer, touch);
}

// ------------------------------------------------------------ status and settings

void QvReaderMainViewController::onStatusBarTapped(const id&) {
  auto nav = navigationController();
  if ((nav && nav->topViewController() != self()) || !mainMenuHidden() || modalController()) return;
  if (isShowingBookShelf()) return;  // the shelf's grid joins with the shelf screen
  if (auto page = as<WebPageViewController>(selectedViewController()); page && page->loaded()) {
    // The web view joins with the web store.
  }
}

void QvReaderMainViewController::checkUserSetting() {
  auto settings = AccountManager::sharedManager()->userSetting();
  if (!settings || !settings->openLastBook()) return;
  auto last = settings->lastBookId();
  if (!last || !last->length()) return;
  Weak<QvReaderMainViewController> weak = self();
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(0.2 * NSEC_PER_SEC)), dispatch_get_main_queue(),
                 [weak, last] {
                   auto me = weak.lock();
                   if (!me) return;
                   auto hub = AccountManager::sharedManager();
                   auto books = hub->bookManager();
                   auto book = books ? books->getBookInfoByBookID(last) : nullptr;
                   if (book) {
                     me->coordinator()->requestViewChangeByTag_parameters(
                         4, NSDictionary::of({{"book_id"_ns, book->bookID()}}));
                   } else if (auto s = hub->userSetting()) {
                     s->setLastBookId(nullptr);
                     s->save();
                   }
                 });
}

void QvReaderMainViewController::updateMessageCount() {
  if (!badgeMessage_) return;
  NSInteger n = unreadProvider() ? unreadProvider()() : 0;
  badgeMessage_->setHidden(n < 1);
}

// ------------------------------------------------------------ appearance

void QvReaderMainViewController::viewWillAppear(bool animated) {
  QVMultiPageScrollViewController::viewWillAppear(animated);
  if (auto page = selectedViewController()) page->viewWillAppear(animated);
  updateMessageCount();
}
void QvReaderMainViewController::viewDidAppear(bool animated) {
  QVMultiPageScrollViewController::viewDidAppear(animated);
  if (auto page = selectedViewController()) page->viewDidAppear(animated);
}
void QvReaderMainViewController::viewWillDisappear(bool animated) {
  QVMultiPageScrollViewController::viewWillDisappear(animated);
  if (auto page = selectedViewController()) page->viewWillDisappear(animated);
}
void QvReaderMainViewController::viewDidDisappear(bool animated) {
  QVMultiPageScrollViewController::viewDidDisappear(animated);
  if (auto page = selectedViewController()) page->viewDidDisappear(animated);
}

UIInterfaceOrientationMask QvReaderMainViewController::supportedInterfaceOrientations() { return isPad() ? 30 : 2; }

void QvReaderMainViewController::willRotateToInterfaceOrientation_duration(UIInterfaceOrientation to,
                                                                          NSTimeInterval duration) {
  QVMultiPageScrollViewController::willRotateToInterfaceOrientation_duration(to, duration);
  for (NSUInteger i = 0; i < rootPages_->count(); ++i)
    rootPages_->objectAtIndexAs<UIViewController>(i)->willRotateToInterfaceOrientation_duration(to, duration);
}

void QvReaderMainViewController::didRotateFromInterfaceOrientation(UIInterfaceOrientation from) {
  QVMultiPageScrollViewController::didRotateFromInterfaceOrientation(from);
  for (NSUInteger i = 0; i < rootPages_->count(); ++i)
    rootPages_->objectAtIndexAs<UIViewController>(i)->didRotateFromInterfaceOrientation(from);
}

void QvReaderMainViewController::didReceiveMemoryWarning() {
  QVMultiPageScrollViewController::didReceiveMemoryWarning();
  auto nav = navigationController();
  if (nav && nav->topViewController() != self()) {
    if (auto d = discoveryPageViewController()) d->unload();
    if (auto s = bookStorePageViewController()) s->unload();
  }
  if (auto shelf = bookShelfViewController()) shelf->didReceiveMemoryWarning();
}
