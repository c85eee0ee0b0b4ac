#include "Classes/Purchase/Header/VelcoinConformViewController.h"

#include "Classes/BaseModule/Views/Header/QVBackgroundView.h"
#include "Classes/Purchase/PurchaseScreens.h"
#include "Platform/URLImage/Header/URLImage.h"

using namespace purchase_screens;

void VelcoinConformViewController::registerMethods(NSMethodTable& t) {
  t.add("onConformButtonClick:", &VelcoinConformViewController::onConformButtonClick);
  t.add("onCancelButton:", &VelcoinConformViewController::onCancelButton);
}

CGSize VelcoinConformViewController::panelSize() {
  return pad() ? CGSizeMake(400, 200) : CGSizeMake(QVLayoutBase::getViewWidthOfIPhone(), 196);
}

// The interface file "VelcoinConformViewController".
void VelcoinConformViewController::loadView() {
  const CGSize size = panelSize();
  auto root = UIView::alloc()->initWithFrame(CGRectMake(0, 0, size.width, size.height));
  root->setBackgroundColor(UIColor::whiteColor());
  const CGFloat inset = 20;
  bookCoverShadowView_ = UIImageView::alloc()->initWithFrame(CGRectMake(inset - 4, inset - 3, 68, 90));
  bookCoverImageView_ = UIImageView::alloc()->initWithFrame(CGRectMake(inset, inset, 60, 80));
  bookCoverImageView_->setContentMode(UIViewContentModeScaleAspectFill);
  bookCoverImageView_->setClipsToBounds(true);
  const CGFloat textX = inset + 60 + 16;
  bookTitleLabel_ = label(CGRectMake(textX, inset, size.width - textX - inset, 40), 16,
                          QVResourceObjects::shareObject()->generalColorA());
  bookTitleLabel_->setNumberOfLines(2);
  bookTitleLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  priceViews_ = ReadingFictionPriceView::alloc()->initWithCoder(CGRectMake(textX, inset + 44, size.width - textX - inset, 40));
  const CGFloat buttonY = size.height - inset - 40;
  const CGFloat w = std::floor((size.width - inset * 3) / 2);
  cancelButton_ = button(CGRectMake(inset, buttonY, w, 40), self(), "onCancelButton:");
  conformButton_ = button(CGRectMake(inset * 2 + w, buttonY, w, 40), self(), "onConformButtonClick:");
  for (const Ref<UIView>& v : std::initializer_list<Ref<UIView>>{bookCoverShadowView_, bookCoverImageView_, bookTitleLabel_,
                                                                 priceViews_, cancelButton_, conformButton_})
    root->addSubview(v);
  setView(root);
}

void VelcoinConformViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  auto task = velcoinPurchaseTask();
  if (!task) return;
  const CGFloat titleSize = QVLayoutBase::getValuebyIPhone6plus_other(16, 14) + 2;
  const CGFloat buttonSize = QVLayoutBase::getValuebyIPhone6plus_other(16, 14);
  auto res = QVResourceObjects::shareObject();
  bookTitleLabel_->setFont(QVResourceObjects::createFontNamedFzlthWithSize(titleSize));
  UILabel_QVExtend::changeFontFzlth(bookTitleLabel_);
  bookTitleLabel_->setTextColor(res->generalColorA());
  bookTitleLabel_->setText(task->title());
  auto url = task->coverURL() && task->coverURL()->length() ? NSURL::URLWithString(task->coverURL()) : nullptr;
  UIImageView_URLImage::setImageWithURL_placeholderImage(bookCoverImageView_, url, UIImage::imageNamed("bookcover_default"_ns));
  UIButton_QVExtend::makeRoundButtonWithStyle(conformButton_, 3);
  conformButton_->titleLabel()->setFont(QVResourceObjects::createFontNamedFzlthWithSize(buttonSize));
  conformButton_->setTitle_forState(L(task->isEnough() ? "STRING_VELCOIN_PURCHASE_CONFORM_OURCHASE"
                                                       : "STRING_VELCOIN_PURCHASE_NOT_ENOUGH"),
                                    UIControlStateNormal);
  UIButton_QVExtend::makeRoundButtonWithStyle(cancelButton_, 6);
  cancelButton_->titleLabel()->setFont(QVResourceObjects::createFontNamedFzlthWithSize(buttonSize));
  cancelButton_->setTitle_forState(L("STRING_CANCEL"), UIControlStateNormal);
  if (auto frame = UIImage::imageNamed("bookcover_normal"_ns))
    bookCoverShadowView_->setImage(frame->stretchableImageWithLeftCapWidth_topCapHeight(17, 21));
  priceViews_->setUserBalance(task->balance());
  const long long price = VelcoinPurchaseTask::hundredths(task->price());
  priceViews_->setTotalPrice_discountPrice(price, price);
}

void VelcoinConformViewController::onSetRoundRadius() {
  auto bg = backgroundView();
  if (bg && bg->roundRadius() > 0) {
    view()->layer()->setCornerRadius(bg->roundRadius());
    view()->setClipsToBounds(true);
  }
}

void VelcoinConformViewController::onConformButtonClick(const id&) {
  if (conformBlock_) conformBlock_(nullptr);
}

void VelcoinConformViewController::onCancelButton(const id&) {
  if (cancelBlock_) cancelBlock_();
}
