#include "Classes/Purchase/Header/RestoreVelcoinViewController.h"

#include "Classes/BaseModule/Categories/Header/NSDictionary_QvAnswer.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/BaseModule/Views/Header/QVBackgroundView.h"
#include "Classes/Purchase/PurchaseScreens.h"
#include "Platform/Foundation/Header/NSCalendar.h"
#include "Platform/Foundation/Header/NSDate.h"

using namespace purchase_screens;

namespace {

using NSDictionary_QvAnswer::realOr;

std::function<Ref<UIViewController>()>& RootPagePresenter() {
  static auto* p = new std::function<Ref<UIViewController>()>;
  return *p;
}

}  // namespace

void RestoreVelcoinViewController::setRootPagePresenter(std::function<Ref<UIViewController>()> presenter) {
  RootPagePresenter() = std::move(presenter);
}

void RestoreVelcoinViewController::registerMethods(NSMethodTable& t) {
  t.add("onRechargeClick:", &RestoreVelcoinViewController::onRechargeClick);
}

RestoreVelcoinViewController::~RestoreVelcoinViewController() {
  if (rechagePackageTask_) rechagePackageTask_->setDelegate({});
  receipts_ = nullptr;
  rechagePackageTask_ = nullptr;
}

Ref<NSString> RestoreVelcoinViewController::amountText(const Ref<NSDictionary>& entry) {
  auto tier = entry ? entry->objectForKeyAs<NSDictionary>("iapItem"_ns) : nullptr;
  return NSString::stringWithFormat("%.2f%@ (￥%.2f)", realOr(tier, "velcoinNum", 0) / 100.0, L("WEB_VELCOIN_UNIT_SHORT"),
                                    realOr(tier, "cnyNum", 0) / 100.0);
}

Ref<NSString> RestoreVelcoinViewController::timeText(const Ref<NSDictionary>& entry) {
  auto receipt = entry ? entry->objectForKeyAs<NSDictionary>("receipt"_ns) : nullptr;
  Ref<NSDate> date;
  if (receipt && receipt->objectForKey("original-purchase-date-ms"_ns)) {
    date = NSDate::dateWithTimeIntervalSince1970(realOr(receipt, "original-purchase-date-ms", 0) / 1000.0);
  } else if (auto text = receipt ? receipt->objectForKeyAs<NSString>("OriginalPurchaseDate"_ns) : nullptr) {
    auto f = NSDateFormatter::alloc()->init();
    f->setDateFormat("y-MM-d'T'H:m:s'Z'"_ns);
    f->setTimeZone(NSTimeZone::timeZoneForSecondsFromGMT(0));
    date = f->dateFromString(text);
  }
  if (!date) return NSString::string();
  return NSDateFormatter::localizedStringFromDate_dateStyle_timeStyle(date, NSDateFormatterLongStyle,
                                                                      NSDateFormatterShortStyle);
}

// The interface file "RestoreVelcoinViewController".
void RestoreVelcoinViewController::loadView() {
  QVAdapterViewController::loadView();
  const CGSize size = view()->bounds().size;
  containerView_ = UIView::alloc()->initWithFrame(CGRectMake(0, 0, size.width, size.height));
  containerView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  tableReceipts_ = UITableView::alloc()->initWithFrame_style(CGRectMake(0, 0, size.width, size.height - 100),
                                                             UITableViewStylePlain);
  tableReceipts_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  btnRechange_ = button(CGRectMake((size.width - 240) / 2, size.height - 60, 240, 40), self(), "onRechargeClick:");
  btnRechange_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
  containerView_->addSubview(tableReceipts_);
  containerView_->addSubview(btnRechange_);
  view()->addSubview(containerView_);
}

void RestoreVelcoinViewController::viewDidLoad() {
  QVAdapterViewController::viewDidLoad();
  if (isRootPage_) {
    if (pad()) setToolBarStyle(18);
    else setToolBarStyle_withStatusBarAffect(20, true);
  } else {
    if (pad()) setToolBarStyle_withStatusBarAffect(16, true);
    else {
      setToolBarStyle_withStatusBarAffect_withColorStyle(23, true, 0);
      // Style 23 paints no ground of its own: its white title needs one.
      toolBar()->setBackgroundColor(QVResourceObjects::shareObject()->grayToolBarBGColor());
    }
  }
  toolBar()->setTitle(L("STRING_VELCOIN_FAILED_RECHARGE_ORDERS"));
  auto content = allViews();
  containerView_->removeFromSuperview();
  containerView_->setFrame(content->bounds());
  content->addSubview(containerView_);
  btnRechange_->setTitle_forState(L("STRING_VELCOIN_RETRIEVE_RECHANGE"), UIControlStateNormal);
  UIButton_QVExtend::makeRoundButtonWithStyle(btnRechange_, 3);
  tableReceipts_->setBackgroundColor(QVResourceObjects::shareObject()->settingBGGrayColor());
  tableReceipts_->setRowHeight(kRowHeight);
  tableReceipts_->setDataSource(Weak<UITableViewDataSource>(std::static_pointer_cast<RestoreVelcoinViewController>(self())));
  tableReceipts_->reloadData();
  layoutTableView();
}

void RestoreVelcoinViewController::viewWillAppear(bool animated) {
  QVAdapterViewController::viewWillAppear(animated);
  layoutTableView();
}

void RestoreVelcoinViewController::didRotateFromInterfaceOrientation(UIInterfaceOrientation from) {
  QVAdapterViewController::didRotateFromInterfaceOrientation(from);
  layoutTableView();
}

void RestoreVelcoinViewController::layoutTableView() {
  if (!containerView_) return;
  const CGFloat room = containerView_->bounds().size.height - btnRechange_->frame().size.height - 30;
  const CGFloat rows = receipts_ ? static_cast<CGFloat>(receipts_->count()) : 0;
  CGRect table = tableReceipts_->frame();
  table.origin.y = 0;
  table.size.height = std::max<CGFloat>(0, std::min(rows * kRowHeight, room));
  tableReceipts_->setFrame(table);
  CGRect b = btnRechange_->frame();
  b.origin.y = CGRectGetMaxY(table) + 15;
  btnRechange_->setFrame(b);
}

void RestoreVelcoinViewController::onSetRoundRadius() {
  auto bg = backgroundView();
  if (bg && bg->roundRadius() > 0) {
    view()->layer()->setCornerRadius(bg->roundRadius());
    view()->setClipsToBounds(true);
  }
}

NSInteger RestoreVelcoinViewController::tableView_numberOfRowsInSection(const Ref<UITableView>&, NSInteger) {
  return receipts_ ? static_cast<NSInteger>(receipts_->count()) : 0;
}

Ref<UITableViewCell> RestoreVelcoinViewController::tableView_cellForRowAtIndexPath(const Ref<UITableView>& table,
                                                                                    const Ref<NSIndexPath>& path) {
  static constexpr NSInteger kStateTag = 4101;
  auto cell = table->dequeueReusableCellWithIdentifier("ReceiptCellIndentifier"_ns);
  if (!cell) {
    cell = UITableViewCell::alloc()->initWithStyle_reuseIdentifier(UITableViewCellStyleSubtitle, "ReceiptCellIndentifier"_ns);
    cell->setBackgroundColor(QVResourceObjects::shareObject()->settingBGGrayColor());
    const CGSize room = cell->contentView()->bounds().size;
    auto state = label(CGRectMake(0, 0, room.width - 15, room.height), 14, UIColor::colorWithRed_green_blue_alpha(1, 0.396, 0.094, 1));
    state->setTextAlignment(NSTextAlignmentRight);
    state->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    state->setTag(kStateTag);
    cell->contentView()->addSubview(state);
  }
  auto entry = as<NSDictionary>(receipts_->objectAtIndex(static_cast<NSUInteger>(path->row())));
  cell->textLabel()->setText(amountText(entry));
  cell->detailTextLabel()->setText(timeText(entry));
  if (auto state = as<UILabel>(cell->contentView()->viewWithTag(kStateTag))) state->setText(L("STRING_VELCOIN_RECHARGE_FAILED"));
  return cell;
}

void RestoreVelcoinViewController::onRechargeClick(const id&) {
  if (!receipts_ || receipts_->count() == 0) return;
  totalRestoreVelcoin_ = 0;
  rechange();
}

void RestoreVelcoinViewController::rechange() {
  rechagePackageTask_ = VelcoinRechangePackageTask::alloc()->initReceipts(receipts_);
  rechagePackageTask_->setDelegate(
      Weak<VelcoinRechangePackageTaskDelegate>(std::static_pointer_cast<RestoreVelcoinViewController>(self())));
  rechagePackageTask_->rechage();
}

void RestoreVelcoinViewController::showOutcome(const Ref<NSString>& message) {
  UIView_QVExtend::qvHideHUD(view());
  Weak<RestoreVelcoinViewController> weak = std::static_pointer_cast<RestoreVelcoinViewController>(self());
  QVAlertViewController::
      alertViewWithMessage_alertViewWidth_iconType_cancelButtonTitle_otherButtonTitles_subViews_onDismiss_onCancel(
          message, alertWidth(), 2, L("STRING_OK"), nullptr, nullptr, nullptr, [weak] {
            if (auto me = weak.lock()) me->onBackClick();
          });
}

void RestoreVelcoinViewController::velcoinRechangePackageTask_stateChange(const Ref<VelcoinRechangePackageTask>& task,
                                                                         int32_t state) {
  if (state == 2) {
    UIView_QVExtend::qvShowHUD(view(), L("STRING_VELCOIN_RESTORE_YUEDOU"));
  } else if (state == 0) {
    totalRestoreVelcoin_ += task ? task->totalFeeCharged() : 0;
    showOutcome(NSString::stringWithFormat(L("STRING_VELCOIN_RESTORE_FINISH"), static_cast<double>(totalRestoreVelcoin_) / 100.0));
  } else if (state == 4) {
    if (rechagePackageTask_) rechagePackageTask_->setDelegate({});
    rechagePackageTask_ = nullptr;
    showOutcome(L("STRING_VELCOIN_GET_RECHANGE_ORDER_FAIL"));
  }
}

void RestoreVelcoinViewController::onBackClick() {
  if (isRootPage_) {
    Ref<QVViewController> front;
    if (RootPagePresenter()) front = as<QVViewController>(RootPagePresenter()());
    if (!front) front = as<QVViewController>(QVViewController::shellActiveViewController());
    if (!front) front = as<QVViewController>(QVViewController::shellMainViewController());
    if (front) {
      front->dismissQVPopoverControllerWithAnimated(true);
      front->dismissQVModalControllerWithAnimated(true);
    }
    return;
  }
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}
