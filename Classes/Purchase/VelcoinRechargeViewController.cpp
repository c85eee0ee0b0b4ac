#include "Classes/Purchase/Header/VelcoinRechargeViewController.h"

#include <cmath>

#include "Classes/BaseModule/Categories/Header/NSDictionary_QvAnswer.h"
#include "Classes/BaseModule/Views/Header/QVBackgroundView.h"
#include "Classes/Purchase/PurchaseScreens.h"

using namespace purchase_screens;

namespace {

using NSDictionary_QvAnswer::realOr;

constexpr CGFloat kPadWidth = 360;

}  // namespace

void VelcoinRechargeViewController::registerMethods(NSMethodTable& t) {
  t.add("tierButtonClick:", &VelcoinRechargeViewController::tierButtonClick);
  t.add("onCancelButtonClick:", &VelcoinRechargeViewController::onCancelButtonClick);
}

Ref<VelcoinRechargeViewController> VelcoinRechargeViewController::init() {
  QVViewController::init();
  availableButtons_ = NSMutableArray::array();
  return std::static_pointer_cast<VelcoinRechargeViewController>(self());
}

// The interface file "VelcoinRechargeViewController".
void VelcoinRechargeViewController::loadView() {
  const CGFloat w = pad() ? kPadWidth : QVLayoutBase::getViewWidthOfIPhone();
  auto root = UIView::alloc()->initWithFrame(CGRectMake(0, 0, w, baseHeight()));
  root->setBackgroundColor(UIColor::whiteColor());
  auto res = QVResourceObjects::shareObject();
  const UIViewAutoresizing across = UIViewAutoresizingFlexibleWidth;
  titleLabel_ = label(CGRectMake(15, 15, w - 30, 24), 17, res->generalColorA());
  subTitleLabel_ = label(CGRectMake(15, 42, w - 30, 20), 14, res->generalColorC());
  rechargeLabel_ = label(CGRectMake(15, 15, w - 30, 47), 17, res->generalColorA());
  rechargeLabel_->setText(L("STRING_VELCOIN_RECHARGE_CHOOSE"));
  for (const auto& l : {titleLabel_, subTitleLabel_, rechargeLabel_}) {
    l->setTextAlignment(NSTextAlignmentCenter);
    l->setAutoresizingMask(across);
  }
  hintLabel_ = label(CGRectMake(15, 72, w - 30, 20), 12, res->generalColorC());
  hintLabel_->setTextAlignment(NSTextAlignmentCenter);
  hintLabel_->setAdjustsFontSizeToFitWidth(true);
  hintLabel_->setAutoresizingMask(across);
  cancelButton_ = button(CGRectMake(15, 102, w - 30, 40), self(), "onCancelButtonClick:");
  cancelButton_->setAutoresizingMask(across);
  for (const Ref<UIView>& v : std::initializer_list<Ref<UIView>>{titleLabel_, subTitleLabel_, rechargeLabel_, hintLabel_,
                                                                 cancelButton_})
    root->addSubview(v);
  setView(root);
}

// The interface file "VelcoinRechargeSubViews": one tier's row, owned by
// the panel; the button is tag 100, the amount 101, the price 102.
Ref<UIView> VelcoinRechargeViewController::loadRow() {
  const CGFloat w = view()->bounds().size.width;
  auto row = UIView::alloc()->initWithFrame(CGRectMake(0, 0, w, 44));
  row->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  auto b = button(CGRectMake(15, 0, w - 30, 44), self(), "tierButtonClick:");
  b->setTag(100);
  b->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  auto amount = label(CGRectMake(15, 0, (w - 60) / 2, 44), 14, UIColor::whiteColor());
  amount->setTag(101);
  auto price = label(CGRectMake(15 + (w - 60) / 2, 0, (w - 60) / 2, 44), 14, UIColor::whiteColor());
  price->setTag(102);
  price->setTextAlignment(NSTextAlignmentRight);
  price->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
  b->addSubview(amount);
  b->addSubview(price);
  row->addSubview(b);
  return row;
}

void VelcoinRechargeViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  if (!availableButtons_) availableButtons_ = NSMutableArray::array();
  CGFloat y;
  if (needShowBalance_) {
    titleLabel_->setText(L("STRING_VELCOIN_RECHANGE_PAGE_TITLE"));
    subTitleLabel_->setText(NSString::stringWithFormat(L("STRING_MINI_RECHAGNE_PAGE_SUBTITLE"), static_cast<double>(balance_) / 100.0));
    titleLabel_->setHidden(false);
    subTitleLabel_->setHidden(false);
    rechargeLabel_->setHidden(true);
    y = CGRectGetMaxY(subTitleLabel_->frame());
  } else {
    titleLabel_->setHidden(true);
    subTitleLabel_->setHidden(true);
    rechargeLabel_->setHidden(false);
    y = CGRectGetMaxY(rechargeLabel_->frame());
  }
  const size_t most = needShowBalance_ ? 3 : 5;
  const size_t rows = std::min(most, purchaseItemList_ ? static_cast<size_t>(purchaseItemList_->count()) : size_t{0});
  CGRect frame = view()->frame();
  frame.size.height += kRowStep * static_cast<CGFloat>(rows);
  view()->setFrame(frame);
  const CGFloat fontSize = QVLayoutBase::getValuebyIPhone6plus_other(16, 14);
  const CGFloat hairline = 1.0 / std::max<CGFloat>(1, UIScreen::mainScreen()->scale());
  for (size_t i = 0; i < rows; ++i) {
    auto tier = as<NSDictionary>(purchaseItemList_->objectAtIndex(static_cast<NSUInteger>(i)));
    auto row = loadRow();
    CGRect r = row->frame();
    r.origin.y = y + 10;
    row->setFrame(r);
    view()->addSubview(row);
    y = CGRectGetMaxY(r);
    auto b = as<UIButton>(row->viewWithTag(100));
    b->layer()->setBorderWidth(hairline);
    b->layer()->setBorderColor(UIColor::colorWithWhite_alpha(0.8667, 1)->CGColor());
    b->setClipsToBounds(true);
    UIButton_QVExtend::setStretchableBackgroundImage_pressedImage_leftCapWidth_topCapWidth(
        b, "v3_recharge_button_normal"_ns, "v3_recharge_button_pressed"_ns, 10, 10);
    availableButtons_->addObject(b);
    auto amount = as<UILabel>(b->viewWithTag(101)), price = as<UILabel>(b->viewWithTag(102));
    amount->setText(NSString::stringWithFormat("%.2f%@", realOr(tier, "velcoinNum", 0) / 100.0, L("WEB_VELCOIN_UNIT_SHORT")));
    price->setText(NSString::stringWithFormat("￥%.2f", realOr(tier, "cnyNum", 0) / 100.0));
    price->setTextColor(UIColor::whiteColor());
    for (const auto& l : {amount, price}) {
      l->setBackgroundColor(UIColor::clearColor());
      l->setFont(QVResourceObjects::createFontNamedFzlthWithSize(fontSize));
    }
  }
  CGRect hint = hintLabel_->frame();
  hint.origin.y = y + 10;
  hintLabel_->setFrame(hint);
  hintLabel_->setText(L("STRING_VELCOIN_RECHARGE_HINE"));
  CGRect cancel = cancelButton_->frame();
  cancel.origin.y = CGRectGetMaxY(hint) + 10;
  cancelButton_->setFrame(cancel);
  UIButton_QVExtend::makeRoundButtonWithStyle(cancelButton_, 6);
  cancelButton_->setTitle_forState(L("STRING_CANCEL"), UIControlStateNormal);
}

void VelcoinRechargeViewController::
    showVelcoinRechargeViewcontrollerWithBalance_WithPurchaseItemList_WithNeedShowBalance_WithSuperController(
        long long balance, const Ref<NSArray>& tiers, bool needShowBalance, const Ref<UIViewController>& presenter) {
  auto host = as<QVViewController>(presenter);
  if (!host) return;
  needShowBalance_ = needShowBalance;
  purchaseItemList_ = tiers;
  balance_ = balance;
  const CGSize own = view()->frame().size;  // built from the settings above
  const CGRect bounds = host->view()->bounds();
  const bool tablet = pad();
  setQvModalPresentStyle(tablet ? 0 : 2);
  CGRect rect = tablet ? CGRectMake(std::round((bounds.size.width - own.width) / 2),
                                    std::round((bounds.size.height - own.height) / 2), own.width, own.height)
                       : CGRectMake(0, bounds.size.height - own.height, bounds.size.width, own.height);
  host->modalController_withRect_roundRect_inView_from_autoresizingMask_canTapDismissModal_customBackground_moveWhenShowKeyborad(
      std::static_pointer_cast<QVViewController>(self()), rect, tablet, host->view(), tablet ? 0 : 3, 45, false, true,
      true);
}

void VelcoinRechargeViewController::tierButtonClick(const id& sender) {
  auto index = availableButtons_->indexOfObject(sender);
  if (index == NSNotFound || !purchaseItemList_ || index >= purchaseItemList_->count()) return;
  auto tier = as<NSDictionary>(purchaseItemList_->objectAtIndex(index));
  cancelBlock_ = nullptr;
  if (conformBlock_) conformBlock_(tier);
}

void VelcoinRechargeViewController::onCancelButtonClick(const id&) {
  if (cancelBlock_) cancelBlock_();
}

void VelcoinRechargeViewController::onSetRoundRadius() {
  auto bg = backgroundView();
  if (bg && bg->roundRadius() > 0) {
    view()->layer()->setCornerRadius(bg->roundRadius());
    view()->setClipsToBounds(true);
  }
}
