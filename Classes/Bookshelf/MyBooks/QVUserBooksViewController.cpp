#include "Classes/Bookshelf/MyBooks/Header/QVUserBooksViewController.h"

#include <algorithm>
#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Graphics/Header/NSAttributedString.h"
#include "Platform/UIKit/Header/UIDevice.h"
#include "Platform/UIKit/Header/UIScreen.h"
#include "Platform/UIKit/Header/UIViewController.h"

namespace {

Ref<NSString> L(const char* key) { return NSLocalizedString(NSString::fromUTF8(key), nullptr); }
Ref<UIColor> Grey(int level) { return UIColor::colorWithRed_green_blue_alpha(level / 255.0, level / 255.0, level / 255.0, 1); }
CGFloat V(CGFloat iPhone, CGFloat iPad) { return QVLayoutBase::getValuebyIPhone_iPad(iPhone, iPad); }
CGFloat Bar() { return QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(44, 56, 58); }

// The width a button's title needs on one line, to the nearest point.
CGFloat TitleWidth(const Ref<UIButton>& button) {
  auto title = button->titleForState(UIControlStateNormal);
  if (!title) return 0;
  return std::round(
      NSString_NSStringDrawing::sizeWithAttributes(title, NSDictionary::of({{NSFontAttributeName, button->titleLabel()->font()}}))
          .width);
}

Ref<UIButton> BarButton(const Ref<NSObject>& target, const char* key, CGRect frame, bool right, const char* action) {
  auto b = UIButton::buttonWithType(UIButtonTypeCustom);
  b->setFrame(frame);
  if (key) b->setTitle_forState(L(key), UIControlStateNormal);
  b->titleLabel()->setFont(QVResourceObjects::createFontNamedFzlthWithSize(V(14, 16)));
  b->setContentHorizontalAlignment(right ? UIControlContentHorizontalAlignmentRight : UIControlContentHorizontalAlignmentLeft);
  b->setContentEdgeInsets(right ? UIEdgeInsets{0, 0, 0, 15} : UIEdgeInsets{0, 15, 0, 0});
  b->setTitleColor_forState(Grey(51), UIControlStateNormal);
  b->setTitleColor_forState(Grey(102), UIControlStateHighlighted);
  b->setAutoresizingMask(right ? UIViewAutoresizingFlexibleLeftMargin : UIViewAutoresizingFlexibleRightMargin);
  b->addTarget_action_forControlEvents(target, SEL(action), UIControlEventTouchUpInside);
  return b;
}

}  // namespace

void QVUserBooksViewController::registerMethods(NSMethodTable& t) {
  t.add("onBackButtonClick:", &QVUserBooksViewController::onBackButtonClick);
  t.add("onEditButtonClicked:", &QVUserBooksViewController::onEditButtonClicked);
  t.add("onCancelEditButtonClicked:", &QVUserBooksViewController::onCancelEditButtonClicked);
  t.add("onSelectAllButtonClicked:", &QVUserBooksViewController::onSelectAllButtonClicked);
  t.add("onPurchasedButtonClick:", &QVUserBooksViewController::onPurchasedButtonClick);
  t.add("onUploadButtonClick:", &QVUserBooksViewController::onUploadButtonClick);
  t.add("deviceRotate:", &QVUserBooksViewController::deviceRotate);
}

Ref<QVUserBooksViewController> QVUserBooksViewController::init() {
  QVViewController::init();
  implements(&UIScrollViewDelegate::scrollViewDidScroll, &UIScrollViewDelegate::scrollViewDidEndDecelerating,
             &UIGestureRecognizerDelegate::gestureRecognizer_shouldBeRequiredToFailByGestureRecognizer,
             &UIGestureRecognizerDelegate::gestureRecognizerShouldBegin);
  return self();
}

QVUserBooksViewController::~QVUserBooksViewController() {
  id me(id(), static_cast<NSObject*>(this));
  NSNotificationCenter::defaultCenter()->removeObserver(me);
  if (purchasedController_) purchasedController_->setDelegate(Weak<UserOwnedBooksViewControllerDelegate>());
  if (uploadController_) uploadController_->setDelegate(Weak<CloudSpaceViewControllerDelegate>());
}

bool QVUserBooksViewController::editDisable() const {
  auto hub = AccountManager::sharedManager();
  if (!hub || !hub->isLoggedIn()) return true;
  if (purchasedCurrent()) return !purchasedController_ || !purchasedController_->canEdit();
  return false;
}

void QVUserBooksViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  auto root = view();
  root->setBackgroundColor(UIColor::whiteColor());
  const CGFloat W = root->bounds().size.width, H = root->bounds().size.height, bar = Bar();

  viewNavBar_ = UIView::alloc()->initWithFrame(CGRectMake(0, 0, W, bar + 20));
  viewNavBar_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  viewNavBar_->setBackgroundColor(UIColor::whiteColor());
  UIView_QVExtend::setBorderWithColor_style(viewNavBar_, Grey(194), 4);

  const CGFloat B = V(38, 58), E = V(60, 76);
  const CGFloat y = std::trunc((bar - B) / 2 + 20);
  auto me = std::static_pointer_cast<NSObject>(self());
  btnBack_ = UIButton::buttonWithType(UIButtonTypeCustom);
  btnBack_->setFrame(CGRectMake(0, y, B, B));
  btnBack_->setImage_forState(UIImage::imageNamed("v4_toolbar_back"_ns), UIControlStateNormal);
  btnBack_->setImage_forState(UIImage::imageNamed("v4_toolbar_back_pressed"_ns), UIControlStateHighlighted);
  btnBack_->setAutoresizingMask(UIViewAutoresizingFlexibleRightMargin);
  btnBack_->addTarget_action_forControlEvents(me, "onBackButtonClick:", UIControlEventTouchUpInside);
  btnEdit_ = BarButton(me, "STRING_BOOKSHELF_EDIT", CGRectMake(W - E, y, E, B), true, "onEditButtonClicked:");
  btnCancel_ = BarButton(me, "STRING_BOOKSHELF_DELETE_NO", CGRectMake(W - E, y, E, B), true, "onCancelEditButtonClicked:");
  btnAll_ = BarButton(me, nullptr, CGRectMake(0, y, E, B), false, "onSelectAllButtonClicked:");
  // "Deselect all" is longer than the side button is wide in some languages.
  btnAll_->titleLabel()->setAdjustsFontSizeToFitWidth(true);
  btnAll_->titleLabel()->setMinimumScaleFactor(0.6);
  for (const auto& b : {btnBack_, btnCancel_, btnEdit_, btnAll_}) viewNavBar_->addSubview(b);
  btnCancel_->setHidden(true);
  btnAll_->setHidden(true);

  const CGFloat S = V(160, 200);
  const CGFloat Hs = viewNavBar_->bounds().size.height - 20;
  viewSegment_ = UIView::alloc()->initWithFrame(CGRectMake(std::round((W - S) / 2), 20, S, Hs));
  viewSegment_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
  const CGFloat Wb = std::round(S / 2);
  auto font = QVResourceObjects::createFontNamedFzlthWithSize(V(16, 18));
  auto makeSegment = [&](const char* key, CGFloat x, const char* action) {
    auto b = UIButton::buttonWithType(UIButtonTypeCustom);
    b->setFrame(CGRectMake(x, 0, Wb, Hs));
    b->setTitle_forState(L(key), UIControlStateNormal);
    b->titleLabel()->setFont(font);
    // Selection shows in the indicator alone.
    for (auto state : {UIControlStateNormal, UIControlStateHighlighted, UIControlStateSelected})
      b->setTitleColor_forState(Grey(102), state);
    b->addTarget_action_forControlEvents(me, SEL(action), UIControlEventTouchUpInside);
    viewSegment_->addSubview(b);
    return b;
  };
  btnPurchased_ = makeSegment("STRING_PERSONAL_OWNER_PURCHASED_BOOKS", 0, "onPurchasedButtonClick:");
  btnUpload_ = makeSegment("STRING_PERSONAL_OWNER_UPLOAD_BOOKS", S - Wb, "onUploadButtonClick:");
  btnPurchased_->setSelected(true);
  updateBtnAllStatus();
  const CGFloat Wi = std::max(TitleWidth(btnPurchased_), TitleWidth(btnUpload_)) + 10;
  viewIndicator_ = UIView::alloc()->initWithFrame(CGRectMake(std::round((Wb - Wi) / 2), Hs - 2, Wi, 2));
  viewIndicator_->setBackgroundColor(Grey(102));
  viewSegment_->addSubview(viewIndicator_);
  viewNavBar_->addSubview(viewSegment_);
  root->addSubview(viewNavBar_);

  const CGFloat top = CGRectGetMaxY(viewNavBar_->frame());
  scrollView_ = UIScrollView::alloc()->initWithFrame(CGRectMake(0, top, W, H - top));
  scrollView_->setDelegate(Weak<UIScrollViewDelegate>(std::static_pointer_cast<QVUserBooksViewController>(self())));
  scrollView_->setPagingEnabled(true);
  scrollView_->setAlwaysBounceHorizontal(true);
  scrollView_->setBounces(false);
  scrollView_->setShowsHorizontalScrollIndicator(false);
  scrollView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  scrollView_->setContentSize(CGSizeMake(2 * W, 0));
  root->addSubview(scrollView_);

  auto container = std::static_pointer_cast<QVUserBooksViewController>(self());
  purchasedController_ = UserOwnedBooksViewController::alloc()->init();
  purchasedController_->setDelegate(Weak<UserOwnedBooksViewControllerDelegate>(container));
  uploadController_ = CloudSpaceViewController::alloc()->init();
  uploadController_->setDelegate(Weak<CloudSpaceViewControllerDelegate>(container));
  const CGSize page = scrollView_->bounds().size;
  purchasedController_->view()->setFrame(scrollView_->bounds());
  uploadController_->view()->setFrame(CGRectMake(page.width, 0, page.width, page.height));
  scrollView_->addSubview(purchasedController_->view());
  scrollView_->addSubview(uploadController_->view());
  addChildViewController(purchasedController_);
  addChildViewController(uploadController_);

  btnEdit_->setHidden(editDisable());
  NSNotificationCenter::defaultCenter()->addObserver_selector_name_object(self(), "deviceRotate:",
                                                                          UIDeviceOrientationDidChangeNotification, nullptr);
}

// ---------------------------------------------------------------- the bar

void QVUserBooksViewController::animateBrowseBar() {
  btnEdit_->setHidden(editDisable());
  btnBack_->setHidden(false);
  btnAll_->setHidden(true);
  btnCancel_->setHidden(true);
}

void QVUserBooksViewController::updateBtnAllStatus() {
  if (!btnAll_) return;
  const bool all = purchasedCurrent() ? purchasedController_ && purchasedController_->selectAll()
                                      : uploadController_ && uploadController_->selectAll();
  btnAll_->setTitle_forState(L(all ? "STRING_BOOKSHELF_DESELECT_ALL" : "STRING_BOOKSHELF_SELECT_ALL"),
                             UIControlStateNormal);
}

void QVUserBooksViewController::onEditButtonClicked(const id&) {
  updateBtnAllStatus();
  auto me = std::static_pointer_cast<QVUserBooksViewController>(self());
  UIView::animateWithDuration_animations(0.2, [me] {
    me->btnEdit_->setHidden(true);
    me->btnBack_->setHidden(true);
    me->btnAll_->setHidden(false);
    me->btnCancel_->setHidden(false);
  });
  if (purchasedCurrent())
    purchasedController_->setIsEditMode(!purchasedController_->isEditMode());
  else
    uploadController_->setIsEditMode(!uploadController_->isEditMode());
}

void QVUserBooksViewController::onCancelEditButtonClicked(const id&) {
  if (purchasedCurrent()) {
    purchasedController_->setIsEditMode(false);
    purchasedController_->setSelectAll(false);
  } else {
    uploadController_->setIsEditMode(false);
    uploadController_->setSelectAll(false);
  }
  auto me = std::static_pointer_cast<QVUserBooksViewController>(self());
  UIView::animateWithDuration_animations(0.2, [me] { me->animateBrowseBar(); });
}

void QVUserBooksViewController::onSelectAllButtonClicked(const id&) {
  if (purchasedCurrent())
    purchasedController_->setSelectAll(!purchasedController_->selectAll());
  else
    uploadController_->setSelectAll(!uploadController_->selectAll());
  updateBtnAllStatus();
}

void QVUserBooksViewController::onBackButtonClick(const id&) {
  auto nav = navigationController();
  if (nav && nav->topViewController() == self()) nav->popViewControllerAnimated(true);
}

// ------------------------------------------------------------------ pages

void QVUserBooksViewController::onPurchasedButtonClick(const id& sender) {
  if (as<UIButton>(sender) && as<UIButton>(sender)->isSelected()) return;
  uploadController_->viewWillDisappear(true);
  purchasedController_->viewWillAppear(true);
  btnUpload_->setSelected(false);
  btnPurchased_->setSelected(true);
  auto me = std::static_pointer_cast<QVUserBooksViewController>(self());
  UIView::animateWithDuration_animations(0.2, [me] {
    me->animateBrowseBar();
    me->scrollView_->setContentOffset(CGPointZero);
  });
}

void QVUserBooksViewController::onUploadButtonClick(const id& sender) {
  if (as<UIButton>(sender) && as<UIButton>(sender)->isSelected()) return;
  uploadController_->viewWillAppear(true);
  purchasedController_->viewWillDisappear(true);
  btnUpload_->setSelected(true);
  btnPurchased_->setSelected(false);
  auto me = std::static_pointer_cast<QVUserBooksViewController>(self());
  UIView::animateWithDuration_animations(0.2, [me] {
    me->animateBrowseBar();
    me->scrollView_->setContentOffset(CGPointMake(me->uploadController_->view()->frame().origin.x, 0));
  });
}

void QVUserBooksViewController::scrollViewDidScroll(const Ref<UIScrollView>& sv) {
  if (sv != scrollView_ || !viewIndicator_) return;
  const CGFloat contentW = sv->contentSize().width;
  if (contentW <= 0) return;
  const CGFloat segW = viewSegment_->bounds().size.width;
  CGRect f = viewIndicator_->frame();
  f.origin.x = std::round(sv->contentOffset().x / contentW * segW + (btnPurchased_->frame().size.width - f.size.width) / 2);
  viewIndicator_->setFrame(f);
}

void QVUserBooksViewController::scrollViewDidEndDecelerating(const Ref<UIScrollView>& sv) {
  if (sv != scrollView_) return;
  const CGPoint o = sv->contentOffset();
  const bool first = o.x == 0 && o.y == 0;
  if (first == btnPurchased_->isSelected()) return;
  btnPurchased_->setSelected(first);
  btnUpload_->setSelected(!first);
  if (first) {
    purchasedController_->viewWillAppear(true);
    uploadController_->viewWillDisappear(true);
  } else {
    purchasedController_->viewWillDisappear(true);
    uploadController_->viewWillAppear(true);
  }
  auto me = std::static_pointer_cast<QVUserBooksViewController>(self());
  UIView::animateWithDuration_animations(0.2, [me] { me->animateBrowseBar(); });
}

// -------------------------------------------------------- the pop gesture

void QVUserBooksViewController::viewWillAppear(bool animated) {
  QVViewController::viewWillAppear(animated);
  auto nav = navigationController();
  auto pop = nav ? nav->interactivePopGestureRecognizer() : nullptr;
  if (!pop) return;
  auto current = pop->delegate().lock();
  if (current.get() != static_cast<UIGestureRecognizerDelegate*>(this)) popGestureDelegate_ = pop->delegate();
  pop->setDelegate(Weak<UIGestureRecognizerDelegate>(std::static_pointer_cast<QVUserBooksViewController>(self())));
  if (scrollView_) scrollView_->panGestureRecognizer()->requireGestureRecognizerToFail(pop);
}

void QVUserBooksViewController::viewWillDisappear(bool animated) {
  QVViewController::viewWillDisappear(animated);
  auto nav = navigationController();
  if (auto pop = nav ? nav->interactivePopGestureRecognizer() : nullptr) pop->setDelegate(popGestureDelegate_);
  popGestureDelegate_.reset();
}

bool QVUserBooksViewController::gestureRecognizer_shouldBeRequiredToFailByGestureRecognizer(
    const Ref<UIGestureRecognizer>& g, const Ref<UIGestureRecognizer>& other) {
  auto nav = navigationController();
  auto pop = nav ? nav->interactivePopGestureRecognizer() : nullptr;
  return pop && g == pop && scrollView_ &&
         other == std::static_pointer_cast<UIGestureRecognizer>(scrollView_->panGestureRecognizer());
}

bool QVUserBooksViewController::gestureRecognizerShouldBegin(const Ref<UIGestureRecognizer>& g) {
  auto own = popGestureDelegate_.lock();
  return !own || own->gestureRecognizerShouldBegin(g);
}

// --------------------------------------------------------------- rotation

void QVUserBooksViewController::deviceRotate(const Ref<NSNotification>&) {
  if (!QVLayoutBase::isPadIdiom() || !scrollView_) return;
  const auto o = UIDevice::currentDevice()->orientation();
  if (o != UIDeviceOrientationPortrait && o != UIDeviceOrientationPortraitUpsideDown &&
      o != UIDeviceOrientationLandscapeLeft && o != UIDeviceOrientationLandscapeRight)
    return;
  const CGSize b = UIScreen::mainScreen()->bounds().size;
  const CGFloat s = std::min(b.width, b.height), l = std::max(b.width, b.height);
  const bool landscape = o == UIDeviceOrientationLandscapeLeft || o == UIDeviceOrientationLandscapeRight;
  const CGFloat P = landscape ? l : s;
  const CGFloat pageH = (landscape ? s : l) - CGRectGetMaxY(viewNavBar_->frame());
  for (const auto& cv : {purchasedController_->mainCollectionView(), uploadController_->mainCollectionView()})
    if (cv) cv->collectionViewLayout()->invalidateLayout();
  scrollView_->setContentSize(CGSizeMake(2 * P, pageH));
  scrollView_->setContentOffset(purchasedCurrent() ? CGPointZero : CGPointMake(P, 0));
  UIView_QVExtend::qvSetLocation(purchasedController_->view(), CGPointZero);
  UIView_QVExtend::qvSetLocation(uploadController_->view(), CGPointMake(P, 0));
}

// ------------------------------------------------------- the pages' calls

void QVUserBooksViewController::cloudSpaceViewController_selectChanged(const Ref<CloudSpaceViewController>&, bool) {
  updateBtnAllStatus();
}

void QVUserBooksViewController::cloudSpaceViewController_editModeChanged(const Ref<CloudSpaceViewController>&,
                                                                         bool editMode) {
  if (editMode)
    onEditButtonClicked(btnEdit_);
  else
    onCancelEditButtonClicked(btnCancel_);
}

void QVUserBooksViewController::userOwnedBooksViewControllerSelectChanged(const Ref<UserOwnedBooksViewController>&) {
  updateBtnAllStatus();
}

void QVUserBooksViewController::userOwnedBooksViewController_editModeChanged(const Ref<UserOwnedBooksViewController>&,
                                                                             bool editMode) {
  if (editMode)
    onEditButtonClicked(btnEdit_);
  else
    onCancelEditButtonClicked(btnCancel_);
}

void QVUserBooksViewController::userOwnedBooksViewController_sortTypeChanged(const Ref<UserOwnedBooksViewController>&,
                                                                             NSInteger) {
  if (btnEdit_->isHidden()) onCancelEditButtonClicked(btnCancel_);
  btnEdit_->setHidden(editDisable());
}

void QVUserBooksViewController::userOwnedBooksViewControllerSearchModeChanged(const Ref<UserOwnedBooksViewController>&) {
  btnEdit_->setHidden(editDisable());
}
