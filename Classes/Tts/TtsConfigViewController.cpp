#include "Classes/Tts/Header/TtsConfigViewController.h"

#include <algorithm>
#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/UIButton_QVExtend.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/UIKit/Header/UIApplication.h"

namespace {

constexpr int32_t kRoundButtonStyle = 11;

Ref<NSString> text(const char* key) {
  return NSBundle::mainBundle()->localizedStringForKey_value_table(NSString::stringWithUTF8String(key), ""_ns, nullptr);
}

Ref<UserSettings> userSettings() {
  auto hub = AccountManager::sharedManager();
  return hub ? hub->userSetting() : nullptr;
}

CGFloat margin() { return QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(15, 20, 15); }
CGFloat fontSize() { return QVLayoutBase::isIPhone6Plus() ? 16 : 14; }

// A phone's panel spans the screen in the current orientation; a tablet's
// is 400 points wide.
CGFloat panelWidth() {
  if (QVLayoutBase::isPadIdiom()) return 400;
  bool landscape = UIInterfaceOrientationIsLandscape(UIApplication::sharedApplication()->statusBarOrientation());
  return landscape ? QVLayoutBase::getViewHeightOfIPhone() : QVLayoutBase::getViewWidthOfIPhone();
}

Ref<UIButton> roundButton(const id& target, const Ref<NSString>& title, SEL action, CGRect frame) {
  auto b = UIButton::buttonWithType(UIButtonTypeCustom);
  b->setFrame(frame);
  UIButton_QVExtend::makeRoundButtonWithStyle(b, kRoundButtonStyle);
  b->setTitle_forState(title, UIControlStateNormal);
  b->titleLabel()->setFont(QVResourceObjects::createFontNamedFzlthWithSize(fontSize()));
  b->addTarget_action_forControlEvents(target, action, UIControlEventTouchUpInside);
  return b;
}

Ref<UILabel> panelLabel(CGRect frame, NSTextAlignment alignment) {
  auto label = UILabel::alloc()->initWithFrame(frame);
  label->setBackgroundColor(UIColor::clearColor());
  label->setFont(QVResourceObjects::createFontNamedFzlthWithSize(fontSize()));
  label->setTextColor(QVResourceObjects::shareObject()->generalColorD());
  label->setTextAlignment(alignment);
  return label;
}

// Voice names come with underscores for spaces.
Ref<NSString> voiceTitle(const TtsVoice& v) {
  std::string name = v.name;
  std::replace(name.begin(), name.end(), '_', ' ');
  return nsstr(name);
}

}  // namespace

// ------------------------------------------------------------- voice list

void TtsVoiceListViewController::registerMethods(NSMethodTable& t) {
  t.add("onVoiceClick:", &TtsVoiceListViewController::onVoiceClick);
  t.add("onBackClick:", &TtsVoiceListViewController::onBackClick);
}

Ref<TtsVoiceListViewController> TtsVoiceListViewController::initWithVoices_selected(const std::vector<TtsVoice>& voices,
                                                                                   const std::string& selected) {
  if (!init()) return nullptr;
  voices_ = voices;
  selected_ = selected;
  return self();
}

void TtsVoiceListViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  // Opaque: it lies over the panel's own rows.
  view()->setBackgroundColor(UIColor::colorWithWhite_alpha(0.06, 1));
  const CGFloat m = margin(), f = fontSize(), lh = f + 4;
  const CGSize bs = QVResourceObjects::readingViewRoundButtonSize();
  const CGFloat W = view()->bounds().size.width, H = view()->bounds().size.height;
  auto back = roundButton(self(), text("STRING_BACK"), SEL("onBackClick:"), CGRectMake(m, m, 70, bs.height));
  view()->addSubview(back);
  auto title = panelLabel(CGRectMake(m + 70, m + (bs.height - lh) / 2, std::max(0.0, W - 2 * m - 140), lh),
                          NSTextAlignmentCenter);
  title->setText(text("STRING_TTS_VOICE"));
  title->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  view()->addSubview(title);
  const CGFloat top = 2 * m + bs.height, rowH = 40;
  rows_ = UIScrollView::alloc()->initWithFrame(CGRectMake(0, top, W, std::max(0.0, H - top)));
  rows_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  rows_->setBackgroundColor(UIColor::clearColor());
  view()->addSubview(rows_);
  auto box = UIImage::imageNamed("v3_check_box"_ns), checked = UIImage::imageNamed("v3_check_box_pressed"_ns);
  for (size_t i = 0; i < voices_.size(); ++i) {
    auto row = UIButton::buttonWithType(UIButtonTypeCustom);
    row->setFrame(CGRectMake(0, rowH * static_cast<double>(i), W, rowH));
    row->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    row->setTag(static_cast<NSInteger>(i));
    row->setTitle_forState(voiceTitle(voices_[i]), UIControlStateNormal);
    row->titleLabel()->setFont(QVResourceObjects::createFontNamedFzlthWithSize(f));
    row->setTitleColor_forState(QVResourceObjects::shareObject()->generalColorD(), UIControlStateNormal);
    row->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentLeft);
    row->setImage_forState(box, UIControlStateNormal);
    row->setImage_forState(checked, UIControlStateSelected);
    row->setContentEdgeInsets(UIEdgeInsetsMake(0, m, 0, 0));
    row->setTitleEdgeInsets(UIEdgeInsetsMake(0, 9, 0, 0));
    row->setSelected(voices_[i].identifier == selected_);
    row->addTarget_action_forControlEvents(self(), SEL("onVoiceClick:"), UIControlEventTouchUpInside);
    rows_->addSubview(row);
  }
  rows_->setContentSize(CGSizeMake(W, rowH * static_cast<double>(voices_.size())));
}

void TtsVoiceListViewController::onVoiceClick(const id& sender) {
  auto tapped = std::dynamic_pointer_cast<UIButton>(sender);
  if (!tapped || tapped->tag() < 0 || static_cast<size_t>(tapped->tag()) >= voices_.size()) return;
  auto rows = rows_->subviews();
  for (NSUInteger i = 0; i < rows->count(); ++i)
    if (auto b = rows->objectAtIndexAs<UIButton>(i)) b->setSelected(b == tapped);
  selected_ = voices_[static_cast<size_t>(tapped->tag())].identifier;
  if (onChoose) onChoose(voices_[static_cast<size_t>(tapped->tag())]);
}

void TtsVoiceListViewController::onBackClick(const id&) {
  if (onBack) onBack();
}

// ------------------------------------------------------------- the panel

void TtsConfigViewController::registerMethods(NSMethodTable& t) {
  t.add("onClose:", &TtsConfigViewController::onClose);
  t.add("onExit:", &TtsConfigViewController::onExit);
  t.add("onVoice:", &TtsConfigViewController::onVoice);
  t.add("onSlower:", &TtsConfigViewController::onSlower);
  t.add("onFaster:", &TtsConfigViewController::onFaster);
}

void TtsConfigViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  backgroundView()->setBackgroundColor(QVResourceObjects::shareObject()->generalMenuBackGroundColor());
  const CGFloat m = margin(), f = fontSize(), lh = f + 4;
  const CGFloat bh = QVResourceObjects::readingViewRoundButtonSize().height;
  CGRect frame = view()->frame();
  frame.size = CGSizeMake(panelWidth(), 5 * m + 5 + lh + 3 * bh);
  view()->setFrame(frame);
  const CGFloat W = frame.size.width;
  const CGFloat labelW = std::round(W * 0.3);

  titleLabel_ = panelLabel(CGRectMake(m, m + 5, W - 2 * m, lh), NSTextAlignmentCenter);
  titleLabel_->setText(text("STRING_TTS_TITLE"));
  titleLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  view()->addSubview(titleLabel_);

  // Voice: a button with the voice's name opens the list.
  CGFloat y = 2 * m + 5 + lh;
  voiceTitle_ = panelLabel(CGRectMake(m, y, labelW, bh), NSTextAlignmentLeft);
  voiceTitle_->setText(text("STRING_TTS_VOICE"));
  view()->addSubview(voiceTitle_);
  voiceButton_ = roundButton(self(), nullptr, SEL("onVoice:"), CGRectMake(m + labelW, y, W - 2 * m - labelW, bh));
  voiceButton_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  view()->addSubview(voiceButton_);

  // Rate: slower, the words a minute, faster.
  y += bh + m;
  rateTitle_ = panelLabel(CGRectMake(m, y, labelW, bh), NSTextAlignmentLeft);
  rateTitle_->setText(text("STRING_TTS_SPEED"));
  view()->addSubview(rateTitle_);
  const CGFloat stepW = std::round((W - 2 * m - labelW) / 3);
  slowerButton_ = roundButton(self(), "-"_ns, SEL("onSlower:"), CGRectMake(m + labelW, y, stepW, bh));
  view()->addSubview(slowerButton_);
  rateLabel_ = panelLabel(CGRectMake(m + labelW + stepW, y, stepW, bh), NSTextAlignmentCenter);
  view()->addSubview(rateLabel_);
  fasterButton_ = roundButton(self(), "+"_ns, SEL("onFaster:"), CGRectMake(W - m - stepW, y, stepW, bh));
  fasterButton_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
  view()->addSubview(fasterButton_);

  // Leave read-aloud, or close the panel and go on listening.
  y += bh + m;
  const CGFloat half = std::round((W - 3 * m) / 2);
  exitButton_ = roundButton(self(), text("STRING_TTS_EXIT"), SEL("onExit:"), CGRectMake(m, y, half, bh));
  view()->addSubview(exitButton_);
  closeButton_ = roundButton(self(), text("STRING_CLOSE"), SEL("onClose:"), CGRectMake(W - m - half, y, half, bh));
  closeButton_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
  view()->addSubview(closeButton_);
  refresh();
}

void TtsConfigViewController::refresh() {
  if (!voiceButton_) return;
  TtsVoice voice;
  const bool has = tts_ && tts_->currentVoice(&voice);
  voiceButton_->setTitle_forState(has ? voiceTitle(voice) : text("STRING_TTS_NO_VOICE"), UIControlStateNormal);
  voiceButton_->setEnabled(has);
  auto settings = userSettings();
  const int rate = settings ? static_cast<int>(settings->ttsSpeed()) : TtsEngine::kDefaultRate;
  rateLabel_->setText(NSString::stringWithFormat("%d"_ns, rate));
  slowerButton_->setEnabled(rate > TtsEngine::kMinRate);
  fasterButton_->setEnabled(rate < TtsEngine::kMaxRate);
}

void TtsConfigViewController::changeRate(int delta) {
  auto settings = userSettings();
  if (!settings) return;
  settings->setTtsSpeed(settings->ttsSpeed() + delta);
  settings->save();
  if (tts_) tts_->settingsChanged();
  refresh();
}

void TtsConfigViewController::onSlower(const id&) { changeRate(-kRateStep); }
void TtsConfigViewController::onFaster(const id&) { changeRate(kRateStep); }

void TtsConfigViewController::onVoice(const id&) {
  if (!tts_ || voiceList_) return;
  TtsVoice current;
  tts_->currentVoice(&current);
  voiceList_ = TtsVoiceListViewController::alloc()->initWithVoices_selected(tts_->availableVoices(), current.identifier);
  voiceList_->view()->setFrame(view()->bounds());
  voiceList_->view()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  Weak<TtsConfigViewController> weak = self();
  voiceList_->onChoose = [weak](const TtsVoice& v) {
    auto me = weak.lock();
    if (!me) return;
    if (auto settings = userSettings()) {
      settings->setTtsVoice(nsstr(v.identifier));
      settings->save();
    }
    if (me->tts_) me->tts_->settingsChanged();
    me->closeVoiceList();
  };
  voiceList_->onBack = [weak] {
    if (auto me = weak.lock()) me->closeVoiceList();
  };
  view()->addSubview(voiceList_->view());
}

void TtsConfigViewController::closeVoiceList() {
  if (!voiceList_) return;
  voiceList_->view()->removeFromSuperview();
  voiceList_ = nullptr;
  refresh();
}

void TtsConfigViewController::onClose(const id&) {
  if (auto d = delegate()) d->ttsConfigViewControllerDidClose(self());
}

void TtsConfigViewController::onExit(const id&) {
  if (tts_) tts_->stopSpeaking();
  if (auto d = delegate()) d->ttsConfigViewControllerDidExit(self());
}
