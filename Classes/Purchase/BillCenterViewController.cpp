#include "Classes/Purchase/Header/BillCenterViewController.h"

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVToolbar.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/Purchase/Header/PurchaseWebPages.h"
#include "Classes/Purchase/Header/RechargeManager.h"
#include "Classes/Purchase/Header/RestoreVelcoinViewController.h"
#include "Classes/Purchase/Header/StorePurchaseTask.h"
#include "Classes/Purchase/Header/VelcoinRechargeViewController.h"
#include "Classes/Purchase/PurchaseScreens.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Foundation/Header/NSUUID.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"
#include "Platform/UIKit/Header/UIApplication.h"
#include "Platform/UIKit/Header/UIDevice.h"

using namespace purchase_screens;

namespace {

Ref<UIColor> orange() { return UIColor::colorWithRed_green_blue_alpha(1.0, 0.396, 0.094, 1); }

Ref<RechargeManager> manager() {
  auto hub = AccountManager::sharedManager();
  return hub ? hub->rechargeManager() : nullptr;
}

}  // namespace

void BillCenterViewController::registerMethods(NSMethodTable& t) {
  t.add("onCancelClicked:", &BillCenterViewController::onCancelClicked);
  t.add("toolBarRightBtnPress:", &BillCenterViewController::toolBarRightBtnPress);
  t.add("rechargeDetailClick:", &BillCenterViewController::rechargeDetailClick);
  t.add("onRechargeClick:", &BillCenterViewController::onRechargeClick);
  t.add("retrieveYueDouClick:", &BillCenterViewController::retrieveYueDouClick);
  t.add("onCleanReceiptClick:", &BillCenterViewController::onCleanReceiptClick);
  t.add("guideViewHidden:", &BillCenterViewController::guideViewHidden);
}

Ref<NSString> BillCenterViewController::interfaceFileName() {
  return pad() ? "BillCenterViewControllerForiPad"_ns : "BillCenterViewController"_ns;
}

BillCenterViewController::~BillCenterViewController() {
  if (orientationObserver_) NSNotificationCenter::defaultCenter()->removeObserver(orientationObserver_);
  // Whoever set it last: no callback may reach a screen that is gone.
  QVPurchaseManager::sharedInstance()->setDelegate({});
}

Ref<UIButton> BillCenterViewController::rowButton(CGRect frame, const char* key, SEL action) {
  auto b = button(frame, self(), action);
  b->setTitle_forState(L(key), UIControlStateNormal);
  b->setTitleColor_forState(QVResourceObjects::shareObject()->generalColorA(), UIControlStateNormal);
  b->titleLabel()->setFont(QVResourceObjects::createFontNamedFzlthWithSize(pad() ? 16 : 15));
  b->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentLeft);
  b->setContentEdgeInsets(UIEdgeInsetsMake(0, 15, 0, 15));
  b->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  return b;
}

// The interface files "BillCenterViewController" and
// "BillCenterViewControllerForiPad" (the tablet's wider margins).
void BillCenterViewController::loadView() {
  const CGRect screen = UIScreen::mainScreen()->bounds();
  auto root = UIView::alloc()->initWithFrame(CGRectMake(0, 0, screen.size.width, screen.size.height));
  root->setBackgroundColor(QVResourceObjects::shareObject()->settingBGGrayColor());
  const CGFloat w = screen.size.width;
  containerView_ = UIView::alloc()->initWithFrame(root->bounds());
  containerView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  const CGFloat margin = pad() ? 40 : 0;
  viewVelcoin_ = UIView::alloc()->initWithFrame(CGRectMake(margin, 0, w - 2 * margin, 170));
  viewVelcoin_->setBackgroundColor(UIColor::whiteColor());
  viewVelcoin_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  labelVelcoinTitle_ = label(CGRectMake(0, 24, w - 2 * margin, 20), 14, QVResourceObjects::shareObject()->generalColorC());
  labelVelcoinBalance_ = label(CGRectMake(0, 48, w - 2 * margin, 44), 34, orange());
  for (const auto& l : {labelVelcoinTitle_, labelVelcoinBalance_}) {
    l->setTextAlignment(NSTextAlignmentCenter);
    l->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  }
  const CGFloat bh = pad() ? 45 : 35;
  rechargeButton_ = button(CGRectMake((w - 2 * margin - 200) / 2, 110, 200, bh), self(), "onRechargeClick:");
  rechargeButton_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
  rechargeButton_->setBackgroundColor(orange());
  rechargeButton_->setTitle_forState(L("STRING_VELCOIN_RECHANGE_PAGE_TITLE"), UIControlStateNormal);
  rechargeButton_->setTitleColor_forState(UIColor::whiteColor(), UIControlStateNormal);
  for (const Ref<UIView>& v : std::initializer_list<Ref<UIView>>{labelVelcoinTitle_, labelVelcoinBalance_, rechargeButton_})
    viewVelcoin_->addSubview(v);
  const CGFloat rowH = pad() ? 54 : 48;
  viewRechange_ = UIView::alloc()->initWithFrame(CGRectMake(margin, 190, w - 2 * margin, rowH));
  viewBalanceDetail_ = UIView::alloc()->initWithFrame(CGRectMake(margin, 190 + rowH, w - 2 * margin, rowH));
  btnRechageAgain_ = rowButton(viewRechange_->bounds(), "STRING_VELCOIN_RECHARGE_AGAIN", "retrieveYueDouClick:");
  btnBalanceDetail_ = rowButton(viewBalanceDetail_->bounds(), "STRING_VELCOIN_BALANCE_DETAIL", "rechargeDetailClick:");
  for (const auto& [row, b] : {std::pair{viewRechange_, btnRechageAgain_}, std::pair{viewBalanceDetail_, btnBalanceDetail_}}) {
    row->setBackgroundColor(UIColor::whiteColor());
    row->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    row->addSubview(b);
  }
  cleanReceiptButton_ = button(CGRectMake(margin + 15, 190 + 2 * rowH + 24, w - 2 * margin - 30, 40), self(), "onCleanReceiptClick:");
  cleanReceiptButton_->setTitle_forState(L("STRING_VELCOIN_CLEAN_RECEIPT"), UIControlStateNormal);
  cleanReceiptButton_->setTitleColor_forState(QVResourceObjects::shareObject()->generalColorC(), UIControlStateNormal);
  cleanReceiptButton_->titleLabel()->setFont(QVResourceObjects::createFontNamedFzlthWithSize(13));
  cleanReceiptButton_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  for (const Ref<UIView>& v : std::initializer_list<Ref<UIView>>{viewVelcoin_, viewRechange_, viewBalanceDetail_, cleanReceiptButton_})
    containerView_->addSubview(v);
  root->addSubview(containerView_);
  guideView_ = UIView::alloc()->initWithFrame(root->bounds());
  guideView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  guideView_->setBackgroundColor(UIColor::colorWithWhite_alpha(0, 0.6));
  // The picture's ring lies over the balance-detail row (placeGuide).
  guideImageView_ = UIImageView::alloc()->initWithFrame(CGRectZero);
  guideImageView_->setContentMode(UIViewContentModeScaleToFill);
  guideHiddenBtn_ = button(CGRectMake((w - 120) / 2, 0, 120, 40), self(), "guideViewHidden:");
  guideHiddenBtn_->setTitle_forState(L("STRING_OK"), UIControlStateNormal);
  guideHiddenBtn_->setTitleColor_forState(UIColor::whiteColor(), UIControlStateNormal);
  guideHiddenBtn_->layer()->setBorderWidth(1);
  guideHiddenBtn_->layer()->setBorderColor(UIColor::whiteColor()->CGColor());
  guideView_->addSubview(guideImageView_);
  guideView_->addSubview(guideHiddenBtn_);
  guideView_->setHidden(true);
  root->addSubview(guideView_);
  setView(root);
}

void BillCenterViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  Weak<BillCenterViewController> weak = std::static_pointer_cast<BillCenterViewController>(self());
  orientationObserver_ = NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
      UIDeviceOrientationDidChangeNotification, nullptr, nullptr, [weak](const Ref<NSNotification>&) {
        if (auto me = weak.lock()) me->updateBarFrame();
      });
  const CGFloat w = view()->bounds().size.width;
  const CGFloat barH = QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(44, 56, 58) + 20;
  topBar_ = UIView::alloc()->initWithFrame(CGRectMake(0, 0, w, barH));
  topBar_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  titleLabel_ = label(CGRectMake(0, 20, w, barH - 20), 18, QVResourceObjects::shareObject()->generalColorA());
  titleLabel_->setTextAlignment(NSTextAlignmentCenter);
  titleLabel_->setText(L("STRING_READING_SETTING_VELCOIN_TITLE"));
  backButton_ = button(CGRectMake(0, 20, 60, barH - 20), self(), "onCancelClicked:");
  UIView_QVExtend::makeSeperateToolbarWithTitle_leftBackButton(topBar_, titleLabel_, backButton_);
  topBar_->addSubview(titleLabel_);
  topBar_->addSubview(backButton_);
  rightButton_ = button(CGRectMake(w - 70, 20, 60, barH - 20), self(), "toolBarRightBtnPress:");
  rightButton_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
  rightButton_->setTitle_forState(L("STRING_VELCOIN_BUTTON_BILL"), UIControlStateNormal);
  rightButton_->setTitleColor_forState(orange(), UIControlStateNormal);
  rightButton_->titleLabel()->setFont(QVResourceObjects::createFontNamedFzlthWithSize(15));
  topBar_->addSubview(rightButton_);
  // The title keeps the wider button's width free on both sides.
  const CGFloat side = std::max(backButton_->frame().size.width, rightButton_->frame().size.width);
  titleLabel_->setFrame(CGRectMake(side, 20, std::max<CGFloat>(0, w - 2 * side), barH - 20));
  titleLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  view()->addSubview(topBar_);
  containerView_->setFrame(CGRectMake(0, barH, w, view()->bounds().size.height - barH));

  labelVelcoinTitle_->setText(L("STRING_VELCOIN_BALANCE_LONG_TITLE"));
  labelVelcoinBalance_->setText(L("STRING_VELCOIN_BALANCE_VALUE"));
  labelVelcoinBalance_->setTextColor(orange());
  rechargeButton_->layer()->setCornerRadius(pad() ? 22.5 : 17.5);
  rechargeButton_->setClipsToBounds(true);
  UIView_QVExtend::makeDefaultUpLine(viewRechange_, 0);
  UIView_QVExtend::makeDefaultUpLine(viewBalanceDetail_, 0);
  UIView_QVExtend::makeDefaultUnderLine(viewBalanceDetail_, 0);
  UIButton_QVCustom::makeRightArrowImage(btnRechageAgain_);
  UIButton_QVCustom::makeRightArrowImage(btnBalanceDetail_);

  if (NSUserDefaults::standardUserDefaults()->boolForKey(kGuideViewHasAppearKey)) {
    guideView_->setHidden(true);
    viewBalanceDetail_->setHidden(false);
  } else {
    guideView_->setFrame(view()->bounds());
    view()->bringSubviewToFront(guideView_);
    guideView_->setHidden(false);
    updateBarFrame();
    placeGuide();
    viewBalanceDetail_->setHidden(true);
    guideHiddenBtn_->layer()->setCornerRadius(4);
  }
}

void BillCenterViewController::viewDidAppear(bool animated) {
  QVViewController::viewDidAppear(animated);
  refreshBalance();
}

void BillCenterViewController::updateBarFrame() {
  if (!pad()) {
    guideImageName_ = "guid_rechargeDetailBtn.png"_ns;
  } else {
    const auto o = UIApplication::sharedApplication()->statusBarOrientation();
    if (o == 1) guideImageName_ = "guid_rechargeDetailBtn~pad1"_ns;
    else if (o == 3 || o == 4) guideImageName_ = "guid_rechargeDetailBtn~pad2"_ns;
    else return;  // upside down keeps its picture
  }
  guideImageView_->setImage(UIImage::imageNamed(guideImageName_));
  placeGuide();
}

void BillCenterViewController::placeGuide() {
  if (!guideView_ || !viewBalanceDetail_->superview()) return;
  const CGRect row = guideView_->convertRect_fromView(viewBalanceDetail_->bounds(), viewBalanceDetail_);
  const CGSize picture = guideImageView_->image() ? guideImageView_->image()->size() : CGSizeMake(row.size.width, 148);
  guideImageView_->setFrame(CGRectMake(row.origin.x, row.origin.y, row.size.width, picture.height));
  CGRect b = guideHiddenBtn_->frame();
  b.origin.x = std::floor(CGRectGetMidX(row) - b.size.width / 2);
  b.origin.y = CGRectGetMaxY(guideImageView_->frame()) + 16;
  guideHiddenBtn_->setFrame(b);
}

void BillCenterViewController::guideViewHidden(const id&) {
  Weak<BillCenterViewController> weak = std::static_pointer_cast<BillCenterViewController>(self());
  UIView::animateWithDuration_animations_completion(
      0.4,
      [weak] {
        if (auto me = weak.lock()) {
          me->guideView_->setAlpha(0);
          me->viewBalanceDetail_->setHidden(false);
        }
      },
      [weak](bool) {
        if (auto me = weak.lock()) me->guideView_->setHidden(true);
        NSUserDefaults::standardUserDefaults()->setObject_forKey(box(1), kGuideViewHasAppearKey);
      });
}

void BillCenterViewController::onCancelClicked(const id&) {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void BillCenterViewController::toolBarRightBtnPress(const id&) {
  auto root = QVServerURL::sharedInstance()->apiRoot();
  if (!root) return;
  PurchaseWebPages::open(self(), NSString::stringWithFormat("%@hs/user/bill", root), nullptr);
}

void BillCenterViewController::rechargeDetailClick(const id&) {
  PurchaseWebPages::open(self(), QVServerURL::sharedInstance()->velcoinDetail(), nullptr);
}

void BillCenterViewController::onRechargeClick(const id&) { showVelcoinRechargeViewController(); }

// ---------------------------------------------------------------- balance

void BillCenterViewController::refreshBalance() {
  auto rm = manager();
  if (!rm) return;
  UIView_QVExtend::qvShowHUD(view(), L("STRING_LOADING"));
  Weak<BillCenterViewController> weak = std::static_pointer_cast<BillCenterViewController>(self());
  rm->asyncBalanceWithCompletion([weak](const Ref<RechargeModel>& model) {
    auto me = weak.lock();
    if (!me) return;
    if (model && !model->data.empty()) {
      me->labelVelcoinBalance_->setText(NSString::stringWithFormat("%.2f", static_cast<double>(model->allBalance()) / 100.0));
      UIView_QVExtend::qvHideHUD(me->view());
    } else {
      UIView_QVExtend::qvHideHUD(me->view());
      UIView_QVExtend::qvShowStaticHUD_duration(me->view(), NSString::fromUTF8("获取余额失败，请稍后重试"), 1.5);
    }
  });
}

// ----------------------------------------------------------------- top-up

void BillCenterViewController::showVelcoinRechargeViewController() {
  auto me = std::static_pointer_cast<BillCenterViewController>(self());
  auto rm = manager();
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [me, rm] {
    auto tiers = rm ? rm->syncRechargeTiers() : nullptr;
    dispatch_async(dispatch_get_main_queue(), [me, tiers] {
      Ref<QVViewController> presenter = as<QVViewController>(me->presentedViewController());
      if (!presenter) presenter = me;
      Weak<QVViewController> weakPresenter = presenter;
      auto panel = VelcoinRechargeViewController::alloc()->init();
      panel->setCancelBlock([weakPresenter] {
        if (auto p = weakPresenter.lock())
          p->dismissOnlyQVModalControllerAnimated_withCompletion_to(true, nullptr, p->modelViewSlideOrientation());
      });
      panel->setConformBlock([weakPresenter, me](const Ref<NSDictionary>& tier) {
        if (auto p = weakPresenter.lock())
          p->dismissOnlyQVModalControllerAnimated_withCompletion_to(
              true, [me, tier] { me->purchaseChargeWithInfo(tier); }, p->modelViewSlideOrientation());
      });
      panel->showVelcoinRechargeViewcontrollerWithBalance_WithPurchaseItemList_WithNeedShowBalance_WithSuperController(
          0, tiers ? tiers : NSArray::array(), false, presenter);
    });
  });
}

void BillCenterViewController::purchaseChargeWithInfo(const Ref<NSDictionary>& tier) {
  auto product = tier ? tier->objectForKeyAs<NSString>("productId"_ns) : nullptr;
  iapProductID_ = product;
  if (!product || product->length() == 0) return;
  tempRechargeId_ = NSUUID::UUID()->UUIDString();
  auto store = QVPurchaseManager::sharedInstance();
  store->setDelegate(Weak<QVRechargeDelegate>(std::static_pointer_cast<BillCenterViewController>(self())));
  store->requestProducts(NSArray::of({product}));
  UIView_QVExtend::qvShowHUD(view(), L("STRING_LOADING"));
}

void BillCenterViewController::handleProductSuccessed_withInvalid(const Ref<NSArray>& products, const Ref<NSArray>& invalid) {
  if (products)
    for (const id& o : *products)
      if (auto p = as<SKProduct>(o); p && p->productIdentifier() && p->productIdentifier()->isEqualToString(iapProductID_)) {
        auto store = QVPurchaseManager::sharedInstance();
        store->setDelegate(Weak<QVRechargeDelegate>(std::static_pointer_cast<BillCenterViewController>(self())));
        if (!store->buyProduct(p, RechargeManager::buyerToken())) UIView_QVExtend::qvHideHUD(view());
        return;
      }
  UIView_QVExtend::qvHideHUD(view());
  if (invalid && invalid->containsObject(iapProductID_))
    QVAlertViewController::alertViewWithTitle_message_cancelButtonTitle(nullptr, L("STRING_PURCHASE_FAIL_TO_GET_IAP_PRODUCT"),
                                                                         L("STRING_OK"));
}

void BillCenterViewController::requestProductFail_invalideProducts(const Ref<NSError>&, const Ref<NSArray>&) {
  UIView_QVExtend::qvHideHUD(view());
}
void BillCenterViewController::payProductFailWithError(const Ref<NSError>&) { UIView_QVExtend::qvHideHUD(view()); }
void BillCenterViewController::payProductCancelWith(const Ref<SKPaymentTransaction>&) { UIView_QVExtend::qvHideHUD(view()); }

void BillCenterViewController::payProductSuccessedWith_Receipt(const Ref<SKPaymentTransaction>&, const Ref<NSString>& receipt) {
  receiptBase64_ = receipt;
  UIView_QVExtend::qvHideHUD(view());
  onIAPPurchaseFinish();
}

void BillCenterViewController::onIAPPurchaseFinish() {
  StorePurchaseTask::recordAnalyticsLabel("IAP_PAY_FINISH");
  // One kept item per transaction: the keeper's, under a new recharge id.
  if (receiptBase64_)
    if (auto kept = RechargeManager::keepReceipt(RechargeManager::buyerToken(), receiptBase64_)) tempRechargeId_ = kept;
  verifyIAP();
}

void BillCenterViewController::verifyIAP() {
  auto rm = manager();
  if (!rm) return;
  UIView_QVExtend::qvShowHUD(view(), NSString::fromUTF8("正在同步豆币信息"));
  auto me = std::static_pointer_cast<BillCenterViewController>(self());
  rm->rechargeWithIOS6Receipt_completion(receiptBase64_, [me, rm](const Ref<NSDictionary>& answer) {
    UIView_QVExtend::qvHideHUD(me->view());
    if (!answer) return;  // stays pending for the recharge-again row
    rm->removeIapReceiptByChargeOrderId(me->tempRechargeId_);
    me->refreshBalance();
  });
}

// ------------------------------------------------------- pending top-ups

void BillCenterViewController::retrieveYueDouClick(const id&) {
  auto rm = manager();
  if (!rm) return;
  UIView_QVExtend::qvShowHUD(view(), L("STRING_VELCOIN_GET_RECHANGE_ORDER"));
  auto me = std::static_pointer_cast<BillCenterViewController>(self());
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [me, rm] {
    auto list = rm->getFailedRechargeReceipts();
    dispatch_async(dispatch_get_main_queue(), [me, list] {
      UIView_QVExtend::qvHideHUD(me->view());
      if (list && list->count()) {
        auto screen = RestoreVelcoinViewController::alloc()->init();
        screen->setReceipts(list);
        screen->setIsRootPage(false);
        if (auto nav = me->navigationController()) nav->pushViewController_animated(screen, true);
        return;
      }
      QVAlertViewController::
          alertViewWithMessage_alertViewWidth_iconType_cancelButtonTitle_otherButtonTitles_subViews_onDismiss_onCancel(
              L(list ? "STRING_VELCOIN_GET_RECHANGE_ORDER_NOMORE" : "STRING_VELCOIN_GET_RECHANGE_ORDER_FAIL"),
              alertWidth(), 2, L("STRING_OK"), nullptr, nullptr, nullptr, nullptr);
    });
  });
}

void BillCenterViewController::onCleanReceiptClick(const id&) {
  QVAlertViewController::alertViewWithMessage_iconType_cancelButtonTitle_otherButtonTitles_onDismiss_onCancel(
      NSString::fromUTF8("确定清除所有未完成凭据？清除后不可恢复"), 1, NSString::fromUTF8("保留"),
      NSArray::of({NSString::fromUTF8("全部清除")}),
      [](int32_t) {
        auto rm = manager();
        if (!rm) return;
        auto ids = rm->uncompletedChargeOrderId();
        for (const id& o : *ids) rm->removeIapReceiptByChargeOrderId(as<NSString>(o));
      },
      nullptr);
}
