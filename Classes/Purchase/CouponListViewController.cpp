#include "Classes/Purchase/Header/CouponListViewController.h"

#include <cmath>
#include <map>
#include <mutex>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/Purchase/Header/CouponManager.h"
#include "Classes/Purchase/Header/PurchaseWebPages.h"
#include "Classes/Purchase/PurchaseScreens.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Foundation/Header/NSCalendar.h"
#include "Platform/Foundation/Header/NSDate.h"
#include "Platform/Graphics/Header/NSAttributedString.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/UIKit/Header/UIApplication.h"
#include "Platform/UIKit/Header/UIImageView.h"

using namespace purchase_screens;

namespace {

constexpr NSInteger kCheckBoxTag = 4201;

double valueOf(const Ref<NSDictionary>& coupon) {
  auto v = coupon ? coupon->objectForKey("value"_ns) : nullptr;
  if (auto n = as<NSNumber>(v)) return n->floatValue();
  if (auto s = as<NSString>(v)) return s->floatValue();
  return 0;
}

CGFloat textSize() { return QVLayoutBase::getValuebyIPhone6plus_other(16, 14); }

std::mutex gCardsLock;
std::map<std::string, Ref<UIImage>>& Cards() {
  static auto* m = new std::map<std::string, Ref<UIImage>>;
  return *m;
}
int gCardsMade = 0;

// Sizes round up: a text box a fraction shorter than its line draws nothing.
CGRect pixelRect(CGFloat x, CGFloat y, CGSize s) {
  return CGRectMake(std::round(x), std::round(y), std::ceil(s.width), std::ceil(s.height));
}

}  // namespace

void CouponListViewController::registerMethods(NSMethodTable& t) {
  t.add("onHowToUserButtonClick:", &CouponListViewController::onHowToUserButtonClick);
  t.add("onOkButtonClick:", &CouponListViewController::onOkButtonClick);
}

// ------------------------------------------------------------------- cell

void CouponCardCell::layoutSubviews() {
  UITableViewCell::layoutSubviews();
  auto image = imageView();
  CGRect f = image->frame();
  f.origin.x = state_ != 0 ? 34 : 8;
  image->setFrame(f);
  const CGFloat x = CGRectGetMaxX(f) + 8;
  for (const Ref<UILabel>& l : {textLabel(), detailTextLabel()}) {
    if (!l) continue;
    CGRect lf = l->frame();
    const CGFloat right = CGRectGetMaxX(lf);
    lf.origin.x = x;
    lf.size.width = std::max<CGFloat>(0, std::max(right, contentView()->bounds().size.width - 8) - x);
    l->setFrame(lf);
  }
}

// ------------------------------------------------------------------ cards

int CouponListViewController::couponImagesMade() {
  std::lock_guard<std::mutex> hold(gCardsLock);
  return gCardsMade;
}

void CouponListViewController::clearCouponImages() {
  std::lock_guard<std::mutex> hold(gCardsLock);
  Cards().clear();
}

Ref<UIImage> CouponListViewController::getCouponImageByValue(const Ref<NSString>& value) {
  // By the text and the screen's scale (fixed on a device; test profiles
  // change it).
  const std::string key = (value ? value->utf8() : std::string()) + "@" + std::to_string(UIGraphicsGetMainScreenScale());
  {
    std::lock_guard<std::mutex> hold(gCardsLock);
    if (auto it = Cards().find(key); it != Cards().end()) return it->second;
  }
  auto card = UIImage::imageNamed("v3_store_coupon_card"_ns);
  if (!card) return nullptr;
  // The screen's scale, which the named card has on a device.
  const CGFloat scale = UIGraphicsGetMainScreenScale() > 0 ? UIGraphicsGetMainScreenScale() : 1;
  const CGSize pixels = CGSizeMake(card->size().width * scale, card->size().height * scale);
  UIGraphicsBeginImageContextWithOptions(pixels, false, 1);
  card->drawInRect(CGRectMake(0, 0, pixels.width, pixels.height));
  auto white = UIColor::whiteColor();
  auto valueAttrs = NSDictionary::of({{NSFontAttributeName, QVResourceObjects::createFontNamedFzlthWithSize(28 * scale)},
                                      {NSForegroundColorAttributeName, white}});
  auto unitAttrs = NSDictionary::of({{NSFontAttributeName, QVResourceObjects::createFontNamedFzlthWithSize(20 * scale)},
                                     {NSForegroundColorAttributeName, white}});
  auto text = value ? value : NSString::string();
  auto unit = NSString::fromUTF8("元");
  const CGSize vs = NSString_NSStringDrawing::sizeWithAttributes(text, valueAttrs);
  const CGSize us = NSString_NSStringDrawing::sizeWithAttributes(unit, unitAttrs);
  const CGFloat left = (pixels.width - vs.width - us.width) / 2;
  const CGRect v = pixelRect(left, (pixels.height - vs.height) / 2, vs);
  const CGRect u = pixelRect(CGRectGetMaxX(v), CGRectGetMaxY(v) - 4 - us.height, us);
  NSString_NSStringDrawing::drawInRect_withAttributes(text, v, valueAttrs);
  NSString_NSStringDrawing::drawInRect_withAttributes(unit, u, unitAttrs);
  auto drawn = UIGraphicsEndImageContextTakingImage();
  auto image = drawn ? UIImage::imageWithCGImage_scale_orientation(drawn->CGImage(), scale, UIImageOrientationUp) : nullptr;
  std::lock_guard<std::mutex> hold(gCardsLock);
  if (image) {
    Cards()[key] = image;
    ++gCardsMade;
  }
  return image;
}

// ----------------------------------------------------------------- screen

void CouponListViewController::setState(long long s) {
  if (s == state_) return;
  state_ = s;
  if (couponTableView_) couponTableView_->reloadData();
}

UIInterfaceOrientationMask CouponListViewController::supportedInterfaceOrientations() {
  return pad() ? UIInterfaceOrientationMaskAll : UIInterfaceOrientationMaskPortrait;
}

// The interface file "CouponListViewController".
void CouponListViewController::loadView() {
  QVAdapterViewController::loadView();
  const CGSize size = view()->bounds().size;
  containerView_ = UIView::alloc()->initWithFrame(CGRectMake(0, 0, size.width, size.height));
  containerView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  containerView_->setBackgroundColor(UIColor::whiteColor());
  const CGFloat bar = 64;
  couponTableView_ = UITableView::alloc()->initWithFrame_style(CGRectMake(0, 0, size.width, size.height - bar),
                                                               UITableViewStylePlain);
  couponTableView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  couponTableView_->setRowHeight(kRowHeight);
  okButtonContainerView_ = UIView::alloc()->initWithFrame(CGRectMake(0, size.height - bar, size.width, bar));
  okButtonContainerView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
  okButton_ = button(CGRectMake(15, 12, size.width - 30, bar - 24), self(), "onOkButtonClick:");
  okButton_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  okButtonContainerView_->addSubview(okButton_);
  emptyView_ = UIView::alloc()->initWithFrame(containerView_->bounds());
  emptyView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  emptyView_->setBackgroundColor(UIColor::whiteColor());
  nothingLabel_ = label(CGRectMake(0, 120, size.width, 30), 14, UIColor::colorWithWhite_alpha(0.4, 1));
  nothingLabel_->setTextAlignment(NSTextAlignmentCenter);
  nothingLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  emptyView_->addSubview(nothingLabel_);
  emptyView_->setHidden(true);
  for (const Ref<UIView>& v : std::initializer_list<Ref<UIView>>{couponTableView_, okButtonContainerView_, emptyView_})
    containerView_->addSubview(v);
  view()->addSubview(containerView_);
}

void CouponListViewController::viewDidLoad() {
  QVAdapterViewController::viewDidLoad();
  if (pad()) {
    setToolBarStyle_withStatusBarAffect(16, true);
  } else {
    setToolBarStyle_withStatusBarAffect_withColorStyle(23, true, 0);
    // Style 23 paints no ground of its own: its white title needs one.
    toolBar()->setBackgroundColor(QVResourceObjects::shareObject()->grayToolBarBGColor());
  }
  toolBar()->setTitle(L("STRING_READING_SETTING_COUPON"));
  auto content = allViews();
  containerView_->removeFromSuperview();
  containerView_->setFrame(content->bounds());
  content->addSubview(containerView_);

  nothingLabel_->setFont(QVResourceObjects::createFontNamedFzlthWithSize(textSize()));
  nothingLabel_->setTextColor(UIColor::colorWithWhite_alpha(0.4, 1));
  nothingLabel_->setText(L("STRING_READING_SETTING_COUPON_NOTHING"));

  // The help button, right in the bar below its status-bar strip.
  auto bar = toolBar();
  const CGRect b = bar->bounds();
  const CGFloat strip = 20;
  helpButton_ = button(CGRectMake(b.size.width - 86 - (pad() ? 36 : 8), strip + (b.size.height - strip - 30) / 2, 86, 30),
                       self(), "onHowToUserButtonClick:");
  helpButton_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
  UIButton_QVExtend::makeFlatButtonWithStyle(helpButton_, 11);
  helpButton_->setImage_forState(UIImage::imageNamed("v3_store_how_to_use"_ns), UIControlStateNormal);
  helpButton_->setTitle_forState(L("STRING_READING_SETTING_COUPON_HOW_TO_USER"), UIControlStateNormal);
  bar->addSubview(helpButton_);

  couponTableView_->setDataSource(Weak<UITableViewDataSource>(std::static_pointer_cast<CouponListViewController>(self())));
  couponTableView_->setDelegate(Weak<UITableViewDelegate>(std::static_pointer_cast<CouponListViewController>(self())));

  UIView_QVExtend::qvShowHUD(view(), L("STRING_LOADING"));
  Weak<CouponListViewController> weak = std::static_pointer_cast<CouponListViewController>(self());
  auto hub = AccountManager::sharedManager();
  auto coupons = hub ? hub->couponManager() : nullptr;
  if (coupons) {
    coupons->getCouponListWithCompleteBlock_failed(
        [weak](const Ref<NSArray>& list) {
          if (auto me = weak.lock()) me->onList(list);
        },
        [weak](NSInteger) {
          if (auto me = weak.lock()) me->onList(nullptr);
        });
  } else {
    onList(nullptr);
  }

  if (state_ != 0) {
    okButtonContainerView_->setHidden(false);
    okButtonContainerView_->setBackgroundColor(UIColor::colorWithWhite_alpha(249.0 / 255, 1));
    UIButton_QVExtend::makeFlatButtonWithStyle(okButton_, 3);
    okButton_->setTitle_forState(L("STRING_READING_SETTING_CONFIRM_COUPON"), UIControlStateNormal);
    CGRect t = couponTableView_->frame();
    t.size.height = okButtonContainerView_->frame().origin.y;
    couponTableView_->setFrame(t);
  } else {
    okButtonContainerView_->setHidden(true);
    couponTableView_->setFrame(containerView_->bounds());
  }
}

void CouponListViewController::onList(const Ref<NSArray>& list) {
  UIView_QVExtend::qvHideHUD(view());
  if (!list) {
    emptyView_->setHidden(false);
    return;
  }
  auto kept = NSMutableArray::array();
  for (const id& o : *list) {
    auto coupon = as<NSDictionary>(o);
    if (!coupon) continue;
    if (bookPrice_ > 0 && valueOf(coupon) < bookPrice_) continue;
    kept->addObject(coupon);
  }
  couponList_ = kept;
  couponTableView_->reloadData();
  emptyView_->setHidden(couponList_->count() != 0);
  // The list usually comes after the screen appeared.
  if (appeared_) preselect();
}

void CouponListViewController::viewDidAppear(bool animated) {
  QVAdapterViewController::viewDidAppear(animated);
  appeared_ = true;
  preselect();
}

void CouponListViewController::preselect() {
  if (bookPrice_ > 0 && couponList_ && couponList_->count()) {
    couponTableView_->selectRowAtIndexPath_animated_scrollPosition(NSIndexPath::indexPathForRow_inSection(0, 0), true,
                                                                   UITableViewScrollPositionTop);
  } else if (auto selected = couponTableView_->indexPathForSelectedRow()) {
    couponTableView_->deselectRowAtIndexPath_animated(selected, true);
  }
}

Ref<NSDictionary> CouponListViewController::couponAt(NSInteger row) const {
  if (!couponList_ || row < 0 || static_cast<NSUInteger>(row) >= couponList_->count()) return nullptr;
  return as<NSDictionary>(couponList_->objectAtIndex(static_cast<NSUInteger>(row)));
}

NSInteger CouponListViewController::tableView_numberOfRowsInSection(const Ref<UITableView>&, NSInteger) {
  return couponList_ ? static_cast<NSInteger>(couponList_->count()) : 0;
}

Ref<UITableViewCell> CouponListViewController::tableView_cellForRowAtIndexPath(const Ref<UITableView>& table,
                                                                                const Ref<NSIndexPath>& path) {
  auto cell = as<CouponCardCell>(table->dequeueReusableCellWithIdentifier("CellIndentifier"_ns));
  if (!cell) {
    cell = as<CouponCardCell>(
        CouponCardCell::alloc()->initWithStyle_reuseIdentifier(UITableViewCellStyleSubtitle, "CellIndentifier"_ns));
    cell->textLabel()->setFont(QVResourceObjects::createFontNamedFzlthWithSize(textSize()));
    cell->textLabel()->setTextColor(UIColor::colorWithWhite_alpha(0.2, 1));
    // A chosen row keeps its texts as they are: its ground stays light.
    cell->textLabel()->setHighlightedTextColor(UIColor::colorWithWhite_alpha(0.2, 1));
    cell->detailTextLabel()->setFont(QVResourceObjects::createFontNamedFzlthWithSize(QVLayoutBase::getValuebyIPhone6plus_other(12, 10)));
    cell->detailTextLabel()->setTextColor(UIColor::colorWithWhite_alpha(0.6, 1));
    cell->detailTextLabel()->setHighlightedTextColor(UIColor::colorWithWhite_alpha(0.6, 1));
    const CGRect row = CGRectMake(0, 0, table->bounds().size.width, kRowHeight);
    cell->setFrame(row);
    cell->setBackgroundView(UIView::alloc()->initWithFrame(row));
    if (state_ != 0) {
      auto place = [&](const Ref<UIView>& host, const char* name) {
        auto image = UIImage::imageNamed(NSString::fromUTF8(name));
        auto box = UIImageView::alloc()->initWithImage(image);
        const CGSize s = image ? image->size() : CGSizeMake(20, 20);
        box->setFrame(CGRectMake(8, std::floor((host->bounds().size.height - s.height) / 2), s.width, s.height));
        box->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
        box->setTag(kCheckBoxTag);
        host->addSubview(box);
      };
      place(cell->backgroundView(), "v3_check_box");
      auto selected = UIView::alloc()->initWithFrame(row);
      selected->setBackgroundColor(UIColor::colorWithWhite_alpha(0.93, 1));
      place(selected, "v3_check_box_pressed");
      cell->setSelectedBackgroundView(selected);
    }
  }
  const NSInteger row = path->row();
  auto coupon = couponAt(row);
  cell->setState(state_);
  cell->imageView()->setImage(getCouponImageByValue(NSString::stringWithFormat("%.f", valueOf(coupon))));
  cell->backgroundView()->setBackgroundColor(row % 2 ? UIColor::colorWithWhite_alpha(249.0 / 255, 1) : UIColor::whiteColor());
  cell->textLabel()->setText(coupon ? coupon->objectForKeyAs<NSString>("description"_ns) : nullptr);
  Ref<NSString> expiry;
  if (auto t = coupon ? as<NSNumber>(coupon->objectForKey("expire_time"_ns)) : nullptr) {
    auto date = NSDate::dateWithTimeIntervalSince1970(t->doubleValue());
    expiry = NSString::stringWithFormat(L("STRING_READING_SETTING_COUPON_EXPIRE_TIME"),
                                        NSDateFormatter::localizedStringFromDate_dateStyle_timeStyle(
                                            date, NSDateFormatterMediumStyle, NSDateFormatterNoStyle));
  }
  cell->detailTextLabel()->setText(expiry);
  cell->setNeedsLayout();
  return cell;
}

void CouponListViewController::tableView_didSelectRowAtIndexPath(const Ref<UITableView>& table,
                                                                  const Ref<NSIndexPath>& path) {
  auto coupon = couponAt(path->row());
  if (!coupon) return;
  if (valueOf(coupon) < bookPrice_) {
    table->deselectRowAtIndexPath_animated(path, true);
    return;
  }
  if (state_ == 0)
    if (auto d = delegate())
      d->couponListViewController_didSelectCoupon(std::static_pointer_cast<CouponListViewController>(self()), coupon);
}

void CouponListViewController::onOkButtonClick(const id&) {
  auto selected = couponTableView_->indexPathForSelectedRow();
  auto coupon = selected ? couponAt(selected->row()) : nullptr;
  // Nothing chosen: nothing to hand over.
  if (!coupon || state_ != 1 || valueOf(coupon) < bookPrice_) return;
  if (auto d = delegate())
    d->couponListViewController_didSelectCoupon(std::static_pointer_cast<CouponListViewController>(self()), coupon);
}

void CouponListViewController::onHowToUserButtonClick(const id&) {
  auto root = QVServerURL::sharedInstance()->apiRoot();
  if (!root) return;
  PurchaseWebPages::open(self(), NSString::stringWithFormat("%@subtle/coupon/help", root), nullptr);
}
