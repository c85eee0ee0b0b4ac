#include "Classes/SNS/Header/ShareBookViewController.h"

#include <algorithm>
#include <cmath>

#include "Classes/BaseModule/Categories/Header/UIView_QVToolbar.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/SNS/Share/SharePayload.h"

using SharePayload::Localized;

void ShareBookViewController::registerMethods(NSMethodTable& t) {
  t.add("onOnSend", &ShareBookViewController::onOnSend);
  t.add("onClose", &ShareBookViewController::onClose);
}

void ShareBookViewController::setBookCover(const Ref<UIImage>& image) {
  bookCover_ = image;
  if (coverView_) coverView_->setImage(image);
}

void ShareBookViewController::setBookTitle(const Ref<NSString>& title) {
  bookTitle_ = title ? NSString::stringWithString(title) : nullptr;
  if (titleLabel_) titleLabel_->setText(bookTitle_);
}

void ShareBookViewController::setBookAuthor(const Ref<NSString>& author) {
  bookAuthor_ = author ? NSString::stringWithString(author) : nullptr;
  if (authorLabel_) authorLabel_->setText(bookAuthor_);
}

bool ShareBookViewController::prefersStatusBarHidden() { return QVLayoutBase::isPadIdiom(); }

void ShareBookViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  const bool pad = QVLayoutBase::isPadIdiom();
  const bool plus = QVLayoutBase::isIPhone6Plus();
  const CGFloat W = pad ? 450 : QVLayoutBase::getViewWidthOfIPhone();
  const CGFloat s = pad ? 0 : 20;
  const CGFloat B = pad ? 58 : (plus ? 56 : 44);
  const CGFloat T = s + B;
  auto root = view();
  root->setFrame(CGRectMake(0, 0, W, T + 225));
  root->setBackgroundColor(UIColor::whiteColor());

  auto bar = UIView::alloc()->initWithFrame(CGRectMake(0, 0, W, T));
  bar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  root->addSubview(bar);
  const CGFloat buttonY = std::round((B - 32) / 2) + s;
  close_ = UIButton::buttonWithType(UIButtonTypeCustom);
  close_->setFrame(CGRectMake(0, buttonY, 70, 32));
  close_->addTarget_action_forControlEvents(self(), "onClose", UIControlEventTouchUpInside);
  send_ = UIButton::buttonWithType(UIButtonTypeCustom);
  send_->setFrame(CGRectMake(W - 70, buttonY, 70, 32));
  send_->setTitle_forState(Localized("STRING_SEND"), UIControlStateNormal);
  send_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
  send_->addTarget_action_forControlEvents(self(), "onOnSend", UIControlEventTouchUpInside);
  barTitle_ = UILabel::alloc()->initWithFrame(CGRectMake(70, s, W - 140, B));
  barTitle_->setText(Localized("STRING_SORVEL_FEED"));
  barTitle_->setTextAlignment(NSTextAlignmentCenter);
  barTitle_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  bar->addSubview(barTitle_);
  bar->addSubview(close_);
  bar->addSubview(send_);
  UIView_QVExtend::makeSeperateToolbarWithTitle_backButton_backWithClose_rightButton(bar, barTitle_, close_, true, send_);

  coverView_ = UIImageView::alloc()->initWithFrame(CGRectMake(15, T + 15, 60, 80));
  coverView_->setContentMode(UIViewContentModeScaleAspectFill);
  coverView_->setClipsToBounds(true);
  coverView_->layer()->setBorderWidth(0.5);
  coverView_->layer()->setBorderColor(UIColor::colorWithWhite_alpha(0.8, 1)->CGColor());
  coverView_->setImage(bookCover_);
  root->addSubview(coverView_);

  titleLabel_ = UILabel::alloc()->initWithFrame(CGRectMake(90, T + 18, W - 105, 40));
  titleLabel_->setNumberOfLines(2);
  titleLabel_->setFont(QVResourceObjects::createFontNamedFzlthWithSize(16));
  titleLabel_->setTextColor(UIColor::colorWithWhite_alpha(0.2, 1));
  titleLabel_->setText(bookTitle_);
  titleLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  root->addSubview(titleLabel_);
  authorLabel_ = UILabel::alloc()->initWithFrame(CGRectMake(90, T + 62, W - 105, 18));
  authorLabel_->setFont(QVResourceObjects::createFontNamedFzlthWithSize(13));
  authorLabel_->setTextColor(UIColor::colorWithWhite_alpha(0.5, 1));
  authorLabel_->setText(bookAuthor_);
  authorLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  root->addSubview(authorLabel_);

  commentView_ = UIPlaceHolderTextView::alloc()->initWithFrame(CGRectMake(15, T + 110, W - 30, 100));
  commentView_->setFont(QVResourceObjects::createFontNamedFzlthWithSize(15));
  commentView_->setPlaceholder(Localized("STRING_SHARE_EMPTY_TIPS"));
  commentView_->setTextContainerInset(UIEdgeInsetsMake(5, 5, 5, 5));
  commentView_->layer()->setBorderWidth(0.5);
  commentView_->layer()->setBorderColor(UIColor::colorWithWhite_alpha(0.8, 1)->CGColor());
  commentView_->layer()->setCornerRadius(4);
  commentView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  root->addSubview(commentView_);
}

void ShareBookViewController::onOnSend() {
  view()->endEditing(true);
  if (auto d = delegate_.lock())
    d->shareBookViewController_shareBookWithComment(std::static_pointer_cast<ShareBookViewController>(self()),
                                                    commentView_ ? commentView_->text() : nullptr);
}

void ShareBookViewController::onClose() {
  view()->endEditing(true);
  if (auto d = delegate_.lock()) d->cancelShareBook(std::static_pointer_cast<ShareBookViewController>(self()));
}
