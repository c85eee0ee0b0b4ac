#include "Classes/Dict/Header/QVDictScrollView.h"

#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/UIKit/Header/UIScreen.h"

namespace {
constexpr double kInset = 15;
constexpr double kSettingSize = 30;
}  // namespace

void QVDictScrollView::registerMethods(NSMethodTable& t) {
  t.add("onSettingClicked:", &QVDictScrollView::onSettingClicked);
}

double QVDictScrollView::dictFontSize() {
  double points = 16;
  auto hub = AccountManager::sharedManager();
  auto settings = hub ? hub->userSetting() : nullptr;
  const double scale = UIScreen::mainScreen()->scale();
  if (settings && settings->fontSize() > 0 && scale > 0) points = settings->fontSize() / scale;
  return std::round(points * 0.8);
}

Ref<QVDictScrollView> QVDictScrollView::initWithFrame_datasource_delegate(
    CGRect frame, const Ref<CBPowerWord>& datasource, const Weak<QVDictScrollViewDelegate>& delegate) {
  if (!UIScrollView::initWithFrame(frame)) return nullptr;
  datasource_ = datasource;
  dictDelegate_ = delegate;
  setBackgroundColor(UIColor::clearColor());
  setShowsHorizontalScrollIndicator(false);
  const double size = dictFontSize();
  wordLabel_ = UILabel::alloc()->initWithFrame(CGRectZero);
  wordLabel_->setFont(QVResourceObjects::createFontNamedFzlthWithSize(size + 2));
  wordLabel_->setTextColor(QVResourceObjects::shareObject()->dictWordColor());
  wordLabel_->setBackgroundColor(UIColor::clearColor());
  addSubview(wordLabel_);
  meaningLabel_ = UILabel::alloc()->initWithFrame(CGRectZero);
  meaningLabel_->setFont(QVResourceObjects::createFontNamedFzlthWithSize(size));
  meaningLabel_->setTextColor(UIColor::whiteColor());
  meaningLabel_->setBackgroundColor(UIColor::clearColor());
  meaningLabel_->setNumberOfLines(0);
  addSubview(meaningLabel_);
  settingButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
  settingButton_->setImage_forState(QVResourceObjects::imageForName("v3_dict_setting"_ns), UIControlStateNormal);
  settingButton_->addTarget_action_forControlEvents(self(), SEL("onSettingClicked:"), UIControlEventTouchUpInside);
  addSubview(settingButton_);
  refreshContent();
  return std::static_pointer_cast<QVDictScrollView>(self());
}

void QVDictScrollView::refreshContent() {
  Ref<NSString> word = datasource_ ? datasource_->currentWord() : nullptr;
  Ref<NSString> meanings = datasource_ ? datasource_->meanings() : nullptr;
  wordLabel_->setText(word ? word : ""_ns);
  if (meanings) {
    meaningLabel_->setText(meanings);
  } else if (datasource_ && datasource_->finished()) {
    meaningLabel_->setText(NSLocalizedString("STRING_DICT_NO_RESULT"_ns, ""_ns));
  } else {
    meaningLabel_->setText(NSLocalizedString("STRING_DICT_SEARCHING"_ns, ""_ns));
  }
  layoutContent(bounds().size.width);
}

void QVDictScrollView::refreshContentByWidth(double width) { layoutContent(width); }

void QVDictScrollView::layoutContent(double width) {
  const double textWidth = std::max(0.0, width - 2 * kInset - kSettingSize);
  const double wordHeight = std::ceil(wordLabel_->font()->lineHeight());
  wordLabel_->setFrame(CGRectMake(kInset, 8, textWidth, wordHeight));
  settingButton_->setFrame(CGRectMake(width - kInset - kSettingSize + 8, 8 + (wordHeight - kSettingSize) / 2,
                                      kSettingSize, kSettingSize));
  CGSize fit = meaningLabel_->sizeThatFits(CGSizeMake(textWidth + kSettingSize, 100000));
  meaningLabel_->setFrame(CGRectMake(kInset, 8 + wordHeight + 6, textWidth + kSettingSize, std::ceil(fit.height)));
  minHeight_ = std::ceil(CGRectGetMaxY(meaningLabel_->frame()) + 10);
}

void QVDictScrollView::onSettingClicked(const id&) {
  if (auto d = dictDelegate_.lock()) d->dictSetting(std::static_pointer_cast<QVDictScrollView>(self()));
}
