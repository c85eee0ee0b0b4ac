#include "Classes/Purchase/Header/ReadingFictionPriceView.h"

#include <algorithm>
#include <cmath>

#include "Classes/BaseModule/Categories/Header/QVControls_QVExtend.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/Foundation/Header/NSBundle.h"

namespace {

Ref<NSString> L(const char* key) { return NSLocalizedString(NSString::fromUTF8(key), nullptr); }

Ref<UILabel> makeLabel(CGRect frame, double size, const Ref<UIColor>& color, UIViewAutoresizing mask) {
  auto l = UILabel::alloc()->initWithFrame(frame);
  l->setFont(QVResourceObjects::createFontNamedFzlthWithSize(size));
  l->setTextColor(color);
  l->setBackgroundColor(UIColor::clearColor());
  l->setAutoresizingMask(mask);
  return l;
}

}  // namespace

Ref<ReadingFictionPriceView> ReadingFictionPriceView::initWithFrame_andFontSize_datasource(
    CGRect frame, double fontSize, const Weak<ReadingFictionPriceViewDatasource>& datasource) {
  if (!UIView::initWithFrame(frame)) return nullptr;
  datasource_ = datasource;
  userBalance_ = -1;
  setUserInteractionEnabled(false);
  initChildren(fontSize);
  return std::static_pointer_cast<ReadingFictionPriceView>(self());
}

Ref<ReadingFictionPriceView> ReadingFictionPriceView::initWithCoder(CGRect frame) {
  return initWithFrame_andFontSize_datasource(frame, QVLayoutBase::getValuebyIPhone6plus_other(16, 14), {});
}

ReadingFictionPriceView::~ReadingFictionPriceView() { datasource_.reset(); }

void ReadingFictionPriceView::initChildren(double f) {
  const CGFloat W = bounds().size.width, H = bounds().size.height;
  const CGFloat h = std::floor(H / 2);
  auto res = QVResourceObjects::shareObject();
  auto priceTitle = makeLabel(CGRectMake(0, 0, W, h), f, res->generalColorA(),
                              UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleBottomMargin);
  priceTitle->setText(L("READING_FICTION_SELECT_PRICE_TITLE"));
  auto balanceTitle = makeLabel(CGRectMake(0, h, W, h), f, res->generalColorA(),
                                UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleTopMargin);
  balanceTitle->setText(L("READING_FICTION_SELECT_ACCOUNT_BALANCE_TITLE"));
  const CGFloat tw = std::max(UILabel_QVExtend::getTextWidth(priceTitle), UILabel_QVExtend::getTextWidth(balanceTitle));
  priceTitle->setFrame(CGRectMake(0, 0, tw, h));
  balanceTitle->setFrame(CGRectMake(0, h, tw, h));
  addSubview(priceTitle);
  addSubview(balanceTitle);

  curPriceLabel_ = makeLabel(CGRectMake(tw, 0, W - tw, h), f, res->generalColorA(),
                             UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleBottomMargin);
  curPriceLabel_->setTextAlignment(NSTextAlignmentRight);
  addSubview(curPriceLabel_);
  oldPriceLabel_ = makeLabel(CGRectMake(0, 0, W, h), f, res->generalColorC(),
                             UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleBottomMargin);
  oldPriceLabel_->setAdjustsFontSizeToFitWidth(true);
  UILabel_QVExtend::makeDeleteLine(oldPriceLabel_, res->generalColorC());
  addSubview(oldPriceLabel_);
  balanceLabel_ = makeLabel(CGRectMake(tw, h, W - tw, h), f, res->generalColorA(),
                            UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleTopMargin);
  balanceLabel_->setTextAlignment(NSTextAlignmentRight);
  addSubview(balanceLabel_);

  if (auto ds = datasource_.lock()) {
    Weak<ReadingFictionPriceView> weak = std::static_pointer_cast<ReadingFictionPriceView>(self());
    ds->readingFictionPriceView_asyncUserBalance(std::static_pointer_cast<ReadingFictionPriceView>(self()),
                                                 [weak](int64_t balance) {
                                                   if (auto me = weak.lock()) me->setUserBalance(balance);
                                                 });
  }
}

void ReadingFictionPriceView::setTotalPrice_discountPrice(int64_t total, int64_t discounted) {
  totalPrice_ = total;
  discountPrice_ = discounted;
  updatePriceFrame();
}

void ReadingFictionPriceView::setUserBalance(int64_t balance) {
  if (balance == userBalance_) return;
  userBalance_ = balance;
  updatePriceFrame();
}

void ReadingFictionPriceView::updatePriceFrame() {
  ++layouts_;
  const CGFloat W = bounds().size.width;
  oldPriceLabel_->setHidden(totalPrice_ == discountPrice_);
  auto format = L("READING_FICTION_SELECT_PRICE_COUNT");
  curPriceLabel_->setText(NSString::stringWithFormat(format, static_cast<double>(discountPrice_) / 100.0));
  oldPriceLabel_->setText(NSString::stringWithFormat(format, static_cast<double>(totalPrice_) / 100.0));
  // Measured at the labels' own font, before any shrinking to fit.
  const CGFloat oldW = UILabel_QVExtend::getTextWidth(oldPriceLabel_);
  const CGFloat curW = UILabel_QVExtend::getTextWidth(curPriceLabel_);
  CGFloat balW = curW;
  if (userBalance_ >= 0) {
    balanceLabel_->setText(NSString::stringWithFormat(L("READING_FICTION_SELECT_ACCOUNT_BALANCE"),
                                                      static_cast<double>(userBalance_) / 100.0));
    balW = UILabel_QVExtend::getTextWidth(balanceLabel_);
  }
  const CGFloat w = std::max(curW, balW);
  CGRect cur = curPriceLabel_->frame();
  cur.size.width = w;
  curPriceLabel_->setFrame(cur);
  const CGFloat x = cur.origin.x + cur.size.width + 10;
  oldPriceLabel_->setFrame(CGRectMake(x, 0, std::max<CGFloat>(0, std::min(oldW, W - x)), cur.size.height));
  balanceLabel_->setHidden(userBalance_ < 0);
  if (userBalance_ >= 0) {
    CGRect bal = balanceLabel_->frame();
    bal.size.width = w;
    balanceLabel_->setFrame(bal);
  }
}
