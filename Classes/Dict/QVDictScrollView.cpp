#include "Classes/Dict/Header/QVDictScrollView.h"

#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/Tts/Header/TtsController.h"
#include "Platform/UIKit/Header/UIScreen.h"

namespace {
constexpr double kInset = 15;
constexpr double kSettingSize = 30;
}  // namespace

void QVDictScrollView::registerMethods(NSMethodTable& t) {
  t.add("onSettingClicked:", &QVDictScrollView::onSettingClicked);
  t.add("onPronounceClicked:", &QVDictScrollView::onPronounceClicked);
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
  pronounceButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
  pronounceButton_->setImage_forState(QVResourceObjects::imageForName("v3_dict_pronounce"_ns), UIControlStateNormal);
  pronounceButton_->addTarget_action_forControlEvents(self(), SEL("onPronounceClicked:"), UIControlEventTouchUpInside);
  addSubview(pronounceButton_);
  refreshContent();
  return std::static_pointer_cast<QVDictScrollView>(self());
}

void QVDictScrollView::refreshContent() {
  Ref<NSString> word = datasource_ ? datasource_->currentWord() : nullptr;
  Ref<NSString> meanings = datasource_ ? datasource_->meanings() : nullptr;
  wordLabel_->setText(word ? word : ""_ns);
  pronounceButton_->setHidden(!word || word->length() == 0);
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
  // The pronunciation button sits right after the word.
  const double wordWidth =
      std::min(std::ceil(wordLabel_->sizeThatFits(CGSizeMake(100000, wordHeight)).width), std::max(0.0, textWidth - kSettingSize));
  wordLabel_->setFrame(CGRectMake(kInset, 8, wordWidth, wordHeight));
  pronounceButton_->setFrame(
      CGRectMake(kInset + wordWidth + 4, 8 + (wordHeight - kSettingSize) / 2, kSettingSize, kSettingSize));
  settingButton_->setFrame(CGRectMake(width - kInset - kSettingSize + 8, 8 + (wordHeight - kSettingSize) / 2,
                                      kSettingSize, kSettingSize));
  CGSize fit = meaningLabel_->sizeThatFits(CGSizeMake(textWidth + kSettingSize, 100000));
  meaningLabel_->setFrame(CGRectMake(kInset, 8 + wordHeight + 6, textWidth + kSettingSize, std::ceil(fit.height)));
  minHeight_ = std::ceil(CGRectGetMaxY(meaningLabel_->frame()) + 10);
}

void QVDictScrollView::onSettingClicked(const id&) {
  if (auto d = dictDelegate_.lock()) d->dictSetting(std::static_pointer_cast<QVDictScrollView>(self()));
}

void QVDictScrollView::onPronounceClicked(const id&) {
  Ref<NSString> word = datasource_ ? datasource_->currentWord() : nullptr;
  if (word) TtsWordSpeaker::speak(word, languageOfWord(word));
}

std::string QVDictScrollView::languageOfWord(const Ref<NSString>& word) {
  if (!word) return "en";
  for (char32_t c : word->ucs4())
    if ((c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x20000 && c <= 0x2A6DF)) return "zh";
  return "en";
}
