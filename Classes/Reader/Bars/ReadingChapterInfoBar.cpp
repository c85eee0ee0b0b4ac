#include "Classes/Reader/Bars/Header/ReadingChapterInfoBar.h"

#include <algorithm>
#include <cmath>

#include "Classes/BaseModule/Categories/Header/QVControls_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIImage_QVExtend.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/UIKit/Header/UIImageView.h"

void ReadingChapterInfoBar::registerMethods(NSMethodTable& t) {
  t.add("didSwitchClicked:", &ReadingChapterInfoBar::didSwitchClicked);
}

Ref<ReadingChapterInfoBar> ReadingChapterInfoBar::initWithFrame_datasource_delegate(
    CGRect frame, const Weak<ReadingChapterInfoBarDatasource>& datasource,
    const Weak<ReadingChapterInfoBarDelegate>& delegate) {
  initWithFrame(frame);
  datasource_ = datasource;
  delegate_ = delegate;
  toPrev_ = true;
  const CGFloat W = frame.size.width, H = frame.size.height;
  auto res = QVResourceObjects::shareObject();
  auto ground = UIImageView::alloc()->initWithFrame(bounds());
  ground->setImage(UIImage_QVExtend::imageWithColor_size_radius(res->generalMenuBackGroundColor(), bounds().size, 8));
  ground->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  addSubview(ground);

  const CGFloat f = QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(14, 16, 16);
  auto titleFont = QVResourceObjects::createFontNamedFzlthWithSize(f);
  // The title's box is two points taller than its font, or the font's whole
  // line where that is taller still (the bundled Chinese face's is), so the
  // title is never cut.
  const CGFloat ht = std::max(f + 2, std::ceil(titleFont->lineHeight())), hp = f;
  const CGFloat m = std::floor((H - (ht + hp + 3)) / 2);
  const CGFloat lw = std::floor(W - H - 1 - 2 * m);
  labelTitle_ = UILabel::alloc()->initWithFrame(CGRectMake(m, m, lw, ht));
  labelTitle_->setBackgroundColor(UIColor::clearColor());
  labelTitle_->setTextColor(UIColor::whiteColor());
  labelTitle_->setFont(titleFont);
  labelTitle_->setLineBreakMode(NSLineBreakByTruncatingTail);
  addSubview(labelTitle_);
  labelPageNumber_ = UILabel::alloc()->initWithFrame(CGRectMake(m, H - m - hp, lw, hp));
  labelPageNumber_->setBackgroundColor(UIColor::clearColor());
  labelPageNumber_->setTextColor(res->generalColorC());
  labelPageNumber_->setFont(QVResourceObjects::createFontNamedHelveticaNeueWithSize(f - 2));
  addSubview(labelPageNumber_);
  lineView_ = UIView::alloc()->initWithFrame(CGRectMake(W - H - 1, 0, 1, H));
  lineView_->setBackgroundColor(res->generalColorB());
  addSubview(lineView_);
  btnSwitch_ = UIButton::buttonWithType(UIButtonTypeCustom);
  btnSwitch_->setFrame(CGRectMake(W - H, 0, H, H));
  btnSwitch_->addTarget_action_forControlEvents(self(), "didSwitchClicked:", UIControlEventTouchUpInside);
  addSubview(btnSwitch_);
  updateSwitchButton();
  return self();
}

void ReadingChapterInfoBar::updateChapterInfoByIndex(const ReadingIndex& index) {
  auto ds = datasource_.lock();
  if (!ds) return;
  labelTitle_->setText(ds->getChapterNameByIndex(index));
  bool isNumber = false;
  labelPageNumber_->setText(ds->getPageNumberStringByIndex_isNumber(index, &isNumber));
  if (isNumber) {
    UILabel_QVExtend::changeFontHelveticaNeueLight(labelPageNumber_);
  } else {
    UILabel_QVExtend::changeFontFzlth(labelPageNumber_);
  }
}

void ReadingChapterInfoBar::setSwitchHidden(bool hidden) {
  lineView_->setHidden(hidden);
  btnSwitch_->setHidden(hidden);
}

void ReadingChapterInfoBar::updateSwitchButton() {
  auto image = QVResourceObjects::imageForName(toPrev_ ? "v3_yuedu_tiaozhuanleft"_ns : "v3_yuedu_tiaozhuanright"_ns);
  btnSwitch_->setImage_forState(image, UIControlStateNormal);
  btnSwitch_->setImage_forState(image, UIControlStateHighlighted);
}

void ReadingChapterInfoBar::didSwitchClicked(const id&) {
  if (auto d = delegate_.lock()) d->readingChapterInfoBar_didSwitch(self(), toPrev_);
  toPrev_ = !toPrev_;
  updateSwitchButton();
}
