#include "Classes/Reader/Bars/Header/ReadingViewTopView.h"

#include <cmath>

#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/UIKit/Header/UIScreen.h"

void ReadingViewTopView::registerMethods(NSMethodTable& t) {
  t.add("onBackToShelfButtonClick:", &ReadingViewTopView::onBackToShelfButtonClick);
  t.add("onSearchButtonClick:", &ReadingViewTopView::onSearchButtonClick);
  t.add("onBuyButtonClick:", &ReadingViewTopView::onBuyButtonClick);
  t.add("onDownloadChaptersButtonClick:", &ReadingViewTopView::onDownloadChaptersButtonClick);
  t.add("onCommentButtonClick:", &ReadingViewTopView::onCommentButtonClick);
}

Ref<ReadingViewTopView> ReadingViewTopView::createReadingViewTopView() {
  double h = QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(64, 88, 88);
  return alloc()->initWithFrame(CGRectMake(0, 0, UIScreen::mainScreen()->bounds().size.width, h));
}

Ref<ReadingViewTopView> ReadingViewTopView::initWithFrame(CGRect frame) {
  if (!UIView::initWithFrame(frame)) return nullptr;
  setBackgroundColor(QVResourceObjects::shareObject()->generalMenuBackGroundColor());
  setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleBottomMargin);
  return std::static_pointer_cast<ReadingViewTopView>(self());
}

void ReadingViewTopView::setupSubViews() {
  double b = QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(50, 64, 70);
  double inset = QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(5, 0, 15);
  double y = std::round((bounds().size.height - 20 - b) * 0.5) + 20;
  auto button = [&](double x, const char* image, UIViewAutoresizing mask, const char* action) {
    auto btn = UIButton::buttonWithType(UIButtonTypeCustom);
    btn->setFrame(CGRectMake(x, y, b, b));
    btn->setAutoresizingMask(mask);
    auto img = UIImage::imageNamed(nsstr(image));
    btn->setImage_forState(img, UIControlStateNormal);
    btn->setImage_forState(img, UIControlStateHighlighted);
    btn->addTarget_action_forControlEvents(self(), SEL(action), UIControlEventTouchUpInside);
    addSubview(btn);
    return btn;
  };
  if (!backToShelfButton_)
    backToShelfButton_ = button(inset, "v3_reading_menu_back_normal", UIViewAutoresizingFlexibleRightMargin,
                                "onBackToShelfButtonClick:");
  double right = bounds().size.width - inset;
  if (!searchButton_) {
    right -= b;
    searchButton_ = button(right, "v3_reading_menu_search_normal", UIViewAutoresizingFlexibleLeftMargin,
                           "onSearchButtonClick:");
  }
  if (needBuyBtn) {
    right -= b;
    buyButton_ = button(right, "v3_reading_menu_buy_normal", UIViewAutoresizingFlexibleLeftMargin, "onBuyButtonClick:");
  }
  if (needDownLoadBtn) {
    right -= b;
    button(right, "v3_reading_menu_download_normal", UIViewAutoresizingFlexibleLeftMargin,
           "onDownloadChaptersButtonClick:");
  }
  if (needCommentBtn) {
    right -= b;
    commentButton_ = button(right, "v3_reading_menu_evaluation", UIViewAutoresizingFlexibleLeftMargin,
                            "onCommentButtonClick:");
    double top = QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(8, 17, 17);
    double edge = QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(8, 15, 15);
    commentNumLabel_ = UILabel::alloc()->initWithFrame(CGRectMake(b - edge - 21, top, 21, 10));
    commentNumLabel_->setTextAlignment(NSTextAlignmentCenter);
    commentNumLabel_->setFont(UIFont::systemFontOfSize(7));
    commentNumLabel_->setTextColor(UIColor::whiteColor());
    commentNumLabel_->setBackgroundColor(UIColor::clearColor());
    commentNumLabel_->setText("0"_ns);
    commentButton_->addSubview(commentNumLabel_);
  }
}

void ReadingViewTopView::commentNum(const Ref<NSString>& num) {
  if (commentNumLabel_) commentNumLabel_->setText(num);
}

void ReadingViewTopView::onBackToShelfButtonClick(const id&) {
  if (topViewBackBtnBlock) topViewBackBtnBlock();
}
void ReadingViewTopView::onSearchButtonClick(const id&) {
  if (topViewSearchBtnBlock) topViewSearchBtnBlock();
}
void ReadingViewTopView::onBuyButtonClick(const id&) {
  if (topViewBuyBtnBlock) topViewBuyBtnBlock();
}
void ReadingViewTopView::onDownloadChaptersButtonClick(const id&) {
  if (topViewDownLoadBtnBlock) topViewDownLoadBtnBlock();
}
void ReadingViewTopView::onCommentButtonClick(const id&) {
  if (topViewCommentBtnBlock) topViewCommentBtnBlock();
}
