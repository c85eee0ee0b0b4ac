#include "Classes/Reader/Options/Header/ReadingOptionsViewController.h"

#include <algorithm>
#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/UIButton_QVExtend.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/BaseModule/Views/Header/UIView_QVNightMode.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/UIKit/Header/UILabel.h"

namespace {

// Font sizes in points per level: iPhone, iPhone 6, iPhone 6 Plus, iPad, iPad mini.
constexpr float kLevels[12][5] = {{14, 14, 14, 14, 16}, {16, 16, 16, 16, 18}, {18, 18, 18, 18, 20},
                                  {20, 20, 20, 20, 22}, {22, 22, 22, 22, 24}, {24, 24, 23, 23, 26},
                                  {26, 26, 25, 24, 28}, {28, 28, 27, 26, 30}, {30, 30, 29, 28, 32},
                                  {32, 32, 31, 30, 34}, {34, 34, 33, 32, 36}, {36, 36, 35, 34, 38}};
constexpr int32_t kTopLevel = 11;
constexpr int32_t kStyles[4] = {2, 1, 3, 0};
constexpr int32_t kCustomStyle = 4;
constexpr int32_t kThemes[4] = {0, 14, 11, 18};

Ref<UserSettings> userSettings() {
  auto hub = AccountManager::sharedManager();
  return hub ? hub->userSetting() : nullptr;
}
Ref<NSString> text(const char* key) {
  return NSBundle::mainBundle()->localizedStringForKey_value_table(nsstr(key), ""_ns, nullptr);
}
double titleSize() { return QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(12, 14, 16); }

Ref<UIButton> roundButton(const char* key) {
  auto b = UIButton::buttonWithType(UIButtonTypeCustom);
  UIButton_QVExtend::makeRoundButtonWithStyle(b, 11);
  if (key) b->setTitle_forState(text(key), UIControlStateNormal);
  b->setTitleColor_forState(UIColor::whiteColor(), UIControlStateNormal);
  b->setTitleColor_forState(QVResourceObjects::shareObject()->generalColorC(), UIControlStateSelected);
  b->titleLabel()->setFont(QVResourceObjects::createFontNamedFzlthWithSize(titleSize()));
  return b;
}

}  // namespace

void ReadingOptionsViewController::registerMethods(NSMethodTable& t) {
  t.add("onDecreaseFontSizeButtonClicked:", &ReadingOptionsViewController::onDecreaseFontSizeButtonClicked);
  t.add("onIncreaseFontSizeButtonClicked:", &ReadingOptionsViewController::onIncreaseFontSizeButtonClicked);
  t.add("onFontSettingClicked:", &ReadingOptionsViewController::onFontSettingClicked);
  t.add("onSwitchCHTChanged:", &ReadingOptionsViewController::onSwitchCHTChanged);
  t.add("didStyleCustomClick:", &ReadingOptionsViewController::didStyleCustomClick);
  t.add("didClickMoreTheme:", &ReadingOptionsViewController::didClickMoreTheme);
  t.add("onSwitchComicAnimationChanged:", &ReadingOptionsViewController::onSwitchComicAnimationChanged);
  t.add("onSwitchNightModeClicked:", &ReadingOptionsViewController::onSwitchNightModeClicked);
}

// Observers are held weakly: a freed panel is never called.
ReadingOptionsViewController::~ReadingOptionsViewController() = default;

double ReadingOptionsViewController::fontSizeForLevel(int32_t level) {
  level = std::clamp(level, 0, kTopLevel);
  const float* v = kLevels[level];
  return QVLayoutBase::getValueWithScaleByIPhone_iphone6_iphone6plus_ipad_ipadMini(v[0], v[1], v[2], v[3], v[4]);
}

int32_t ReadingOptionsViewController::levelOfFontSize(double size) {
  for (int32_t level = 0; level <= kTopLevel; ++level)
    if (fontSizeForLevel(level) + 0.1 >= size) return level;
  return kTopLevel;
}

int32_t ReadingOptionsViewController::styleAtSegment(int64_t index) const {
  int64_t count = enableOriginStyle_ ? 4 : 3;
  return index >= 0 && index < count ? kStyles[index] : -1;
}

int32_t ReadingOptionsViewController::themeAtSegment(int64_t index) {
  return index >= 0 && index < 4 ? kThemes[index] : kThemes[0];
}

void ReadingOptionsViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  auto user = userSettings();
  auto res = QVResourceObjects::shareObject();
  const bool pad = QVLayoutBase::isPadIdiom();
  const double width = pad ? 415 : view()->frame().size.width;
  const double left = QVLayoutBase::getValueByIPhone_iphone6_iphone6plus_ipad(10, 15, 20, 20);
  const double right = QVLayoutBase::getValueByIPhone_iphone6_iphone6plus_ipad(10, 15, 20, 15);
  const double top = 20;
  const double rowH = QVResourceObjects::readingViewRoundButtonSize().height;
  auto font = QVResourceObjects::createFontNamedFzlthWithSize(titleSize());

  outerContainer_ = UIView::alloc()->initWithFrame(CGRectMake(left, top, width - left - right, 0));
  outerContainer_->setBackgroundColor(UIColor::clearColor());
  outerContainer_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  view()->addSubview(outerContainer_);

  std::vector<const char*> titles;
  if (isReflowMode_) {
    titles = {"STRING_READING_SETTING_FONTSIZE", "STRING_READING_SETTING_FONT", "STRING_READING_SETTING_STYLE",
              "STRING_READING_SETTING_BACKGROUND"};
  }
  double titleW = 0;
  for (const char* key : titles) {
    auto l = UILabel::alloc()->initWithFrame(CGRectZero);
    l->setFont(font);
    l->setText(text(key));
    titleW = std::max(titleW, std::ceil(l->sizeThatFits(CGSizeMake(width, rowH)).width));
  }
  if (enableSwitchComicAnim_) titleW = std::max(titleW, 45.0);
  const double gap = 8;
  const double innerW = outerContainer_->frame().size.width;
  const double controlX = titleW + gap;
  const double controlW = std::max(0.0, innerW - controlX);
  double y = 0;
  auto addTitle = [&](const char* key) {
    auto l = UILabel::alloc()->initWithFrame(CGRectMake(0, y, titleW, rowH));
    l->setFont(font);
    l->setTextColor(UIColor::whiteColor());
    l->setBackgroundColor(UIColor::clearColor());
    l->setText(text(key));
    outerContainer_->addSubview(l);
  };
  auto target = me();
  const double sideButtonW = std::max(static_cast<double>(QVResourceObjects::readingViewRoundButtonSize().width),
                                      std::round(controlW / 5));

  if (isReflowMode_) {
    // Font size.
    addTitle("STRING_READING_SETTING_FONTSIZE");
    const double half = std::floor((controlW - gap) / 2);
    zoomOut_ = roundButton("STRING_READING_SETTING_FONT_SMALLER");
    zoomOut_->setFrame(CGRectMake(controlX, y, half, rowH));
    zoomOut_->addTarget_action_forControlEvents(target, SEL("onDecreaseFontSizeButtonClicked:"),
                                                UIControlEventTouchUpInside);
    zoomIn_ = roundButton("STRING_READING_SETTING_FONT_BIGGER");
    zoomIn_->setFrame(CGRectMake(controlX + controlW - half, y, half, rowH));
    zoomIn_->addTarget_action_forControlEvents(target, SEL("onIncreaseFontSizeButtonClicked:"),
                                               UIControlEventTouchUpInside);
    int32_t level = levelOfFontSize(user ? user->fontSize() : fontSizeForLevel(5));
    zoomOut_->setEnabled(level > 0);
    zoomIn_->setEnabled(level < kTopLevel);
    outerContainer_->addSubview(zoomOut_);
    outerContainer_->addSubview(zoomIn_);
    y += rowH;

    // Font chooser and the Chinese switch.
    addTitle("STRING_READING_SETTING_FONT");
    fontButton_ = roundButton("STRING_READING_SETTING_FONT_MORE");
    fontButton_->setFrame(CGRectMake(controlX, y, half, rowH));
    fontButton_->addTarget_action_forControlEvents(target, SEL("onFontSettingClicked:"), UIControlEventTouchUpInside);
    chtButton_ = roundButton("STRING_READING_SETTING_FONT_CHT");
    chtButton_->setFrame(CGRectMake(controlX + controlW - half, y, half, rowH));
    chtButton_->addTarget_action_forControlEvents(target, SEL("onSwitchCHTChanged:"), UIControlEventTouchUpInside);
    chtButton_->setSelected(user && user->convertCHT());
    outerContainer_->addSubview(fontButton_);
    outerContainer_->addSubview(chtButton_);
    y += rowH;

    // Reading style.
    addTitle("STRING_READING_SETTING_STYLE");
    auto items = NSMutableArray::array();
    for (const char* picture : {"v3_yuedu_paiban1", "v3_yuedu_paiban2", "v3_yuedu_paiban3"}) {
      auto image = UIImage::imageNamed(nsstr(picture));
      items->addObject(image ? id(image) : id(NSString::fromUTF8(picture)));
    }
    if (enableOriginStyle_) items->addObject(text("STRING_READING_SETTING_STYLE_NO"));
    const int32_t style = user ? user->readingStyle() : 0;
    int64_t selected = -1;
    for (int64_t i = 0; i < static_cast<int64_t>(items->count()); ++i)
      if (styleAtSegment(i) == style) selected = i;
    const double segW = std::max(0.0, controlW - sideButtonW - gap);
    segStyle_ = QVSegmentedControl::alloc()->initWithFrame_andTitles_andSelectdIndex_andR_style_autoFitWidth_masked(
        CGRectMake(controlX, y, segW, rowH), items, selected, 5, 0, false, false);
    auto ring = UIImage::imageNamed("v3_circle_with_margin"_ns);
    auto ringOn = UIImage::imageNamed("v3_circle_with_margin_selected"_ns);
    if (ring) segStyle_->setAllBackgroundImage_forState(ring, UIControlStateNormal);
    if (ringOn) segStyle_->setAllBackgroundImage_forState(ringOn, UIControlStateSelected);
    segStyle_->setAllTitleColor_forState(UIColor::whiteColor(), UIControlStateNormal);
    segStyle_->setAllTitleColor_forState(res->generalColorC(), UIControlStateSelected);
    segStyle_->setAllTitleFont(font);
    if (ring) segStyle_->setAllButtonSize(CGSizeMake(std::min<double>(ring->size().width, segW / items->count()), rowH));
    outerContainer_->addSubview(segStyle_);
    segStyle_->setAllButtonDispersed();
    segStyle_->setDelegate(std::static_pointer_cast<QVSegmentedControlDelegate>(target));
    btnCustomStyle_ = roundButton("STRING_READING_SETTING_CUSTOM");
    btnCustomStyle_->setFrame(CGRectMake(controlX + controlW - sideButtonW, y, sideButtonW, rowH));
    btnCustomStyle_->setSelected(style == kCustomStyle);
    btnCustomStyle_->addTarget_action_forControlEvents(target, SEL("didStyleCustomClick:"), UIControlEventTouchUpInside);
    outerContainer_->addSubview(btnCustomStyle_);
    y += rowH;

    // Background.
    addTitle("STRING_READING_SETTING_BACKGROUND");
    auto swatches = NSMutableArray::array();
    for (int32_t theme : kThemes) swatches->addObject(res->buttonImageForReadingTheme_andState(theme, 0));
    segTheme_ = QVSegmentedControl::alloc()->initWithFrame_andTitles_andSelectdIndex_andR_style_autoFitWidth_masked(
        CGRectMake(controlX, y, segW, rowH), swatches, -1, 5, 0, false, false);
    auto buttons = segTheme_->buttons();
    for (NSUInteger i = 0; buttons && i < buttons->count() && i < 4; ++i) {
      auto b = buttons->objectAtIndexAs<UIButton>(i);
      b->setImage_forState(res->buttonImageForReadingTheme_andState(kThemes[i], 0), UIControlStateNormal);
      b->setImage_forState(res->buttonImageForReadingTheme_andState(kThemes[i], 1), UIControlStateHighlighted);
      b->setImage_forState(res->buttonImageForReadingTheme_andState(kThemes[i], 4), UIControlStateSelected);
    }
    if (ringOn) {
      segTheme_->setAllBackgroundImage_forState(ringOn, UIControlStateSelected);
      segTheme_->setAllButtonSize(ringOn->size());
    }
    outerContainer_->addSubview(segTheme_);
    segTheme_->setAllButtonDispersed();
    segTheme_->setDelegate(std::static_pointer_cast<QVSegmentedControlDelegate>(target));
    btnMoreTheme_ = roundButton("STRING_READING_TOOL_MORE");
    btnMoreTheme_->setFrame(CGRectMake(controlX + controlW - sideButtonW, y, sideButtonW, rowH));
    btnMoreTheme_->addTarget_action_forControlEvents(target, SEL("didClickMoreTheme:"), UIControlEventTouchUpInside);
    outerContainer_->addSubview(btnMoreTheme_);
    selectCurrentTheme(user && user->isNightTheme());
    y += rowH;
  }

  if (enableSwitchComicAnim_) {
    addTitle("STRING_READING_SETTING_COMIC_ANIM_SWITCH");
    switchComicAnim_ = UISwitch::alloc()->initWithFrame(CGRectMake(innerW - 51, y + (rowH - 31) / 2, 51, 31));
    switchComicAnim_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    switchComicAnim_->setOnTintColor(UIColor::colorWithRed_green_blue_alpha(255 / 255.0, 101 / 255.0, 24 / 255.0, 1));
    switchComicAnim_->setTintColor(UIColor::colorWithWhite_alpha(1, 0.33));
    switchComicAnim_->setOn(user && user->comicSwitchAnim());
    switchComicAnim_->addTarget_action_forControlEvents(target, SEL("onSwitchComicAnimationChanged:"),
                                                        UIControlEventValueChanged);
    outerContainer_->addSubview(switchComicAnim_);
    y += rowH;
  }

  CGRect c = outerContainer_->frame();
  c.size.height = y;
  outerContainer_->setFrame(c);
  CGRect f = view()->frame();
  f.size = CGSizeMake(width, top + y + 40);
  view()->setFrame(f);
  view()->setBackgroundColor(res->generalMenuBackGroundColor());
  NSNotificationCenter::defaultCenter()->addObserver_selector_name_object(target, "onSwitchNightModeClicked:",
                                                                         kSwitchNightModeClicked, nullptr);
  observing_ = true;
}

void ReadingOptionsViewController::viewDidDisappear(bool animated) {
  QVViewController::viewDidDisappear(animated);
  if (observing_) NSNotificationCenter::defaultCenter()->removeObserver(self());
  observing_ = false;
  if (auto user = userSettings()) user->save();
}

void ReadingOptionsViewController::selectCurrentTheme(bool night) {
  if (!segTheme_) return;
  auto user = userSettings();
  const int32_t theme = user ? static_cast<int32_t>(user->readingTheme()) : 0;
  int64_t index = -1;
  for (int64_t i = 0; i < 4; ++i)
    if (kThemes[i] == theme) index = i;
  segTheme_->setSelectIndex_animated_notNotify(night ? -1 : index, false, true);
  if (btnMoreTheme_) btnMoreTheme_->setSelected(!night && index < 0);
}

void ReadingOptionsViewController::qvSegmentedControl_didSelectedIndex_fromIndex(
    const Ref<QVSegmentedControl>& control, int64_t index, int64_t fromIndex) {
  if (!control) return;
  if (control == segStyle_) {
    if (btnCustomStyle_) btnCustomStyle_->setSelected(false);
    int32_t style = styleAtSegment(index);
    if (style >= 0) didChangeReadingStyle(style);
  } else if (control == segTheme_) {
    if (btnMoreTheme_) btnMoreTheme_->setSelected(false);
    if (auto d = delegate()) d->didChangeReadingTheme_fromTheme(themeAtSegment(index), themeAtSegment(fromIndex));
  }
}

void ReadingOptionsViewController::onDecreaseFontSizeButtonClicked(const id&) { increaseFontSize(false); }
void ReadingOptionsViewController::onIncreaseFontSizeButtonClicked(const id&) { increaseFontSize(true); }

void ReadingOptionsViewController::increaseFontSize(bool bigger) {
  auto user = userSettings();
  if (!user) return;
  int32_t level = levelOfFontSize(user->fontSize()) + (bigger ? 1 : -1);
  if (zoomOut_) zoomOut_->setEnabled(level > 0);
  if (zoomIn_) zoomIn_->setEnabled(level < kTopLevel);
  if (level < 0 || level > kTopLevel) return;
  user->setFontSize(fontSizeForLevel(level));
  user->save();
  NSNotificationCenter::defaultCenter()->postNotificationName_object(kFontSizeChangeNotification, nullptr);
}

void ReadingOptionsViewController::didChangeReadingStyle(int32_t style) {
  auto user = userSettings();
  if (!user) return;
  user->setReadingStyle(style);
  user->save();
  if (style != kCustomStyle)
    NSNotificationCenter::defaultCenter()->postNotificationName_object(kReadingStyleChangeNotification, nullptr);
}

void ReadingOptionsViewController::onFontSettingClicked(const id&) {
  if (auto d = delegate()) d->didClickedCustomFont(enableCustomFont_);
}

void ReadingOptionsViewController::onSwitchCHTChanged(const id& sender) {
  auto d = delegate();
  if (!enableSwitchCHT_) {
    if (d) d->didChangeCHTSetting(false);
    return;
  }
  auto user = userSettings();
  if (!user) return;
  user->setConvertCHT(!user->convertCHT());
  if (auto button = as<UIButton>(sender)) button->setSelected(user->convertCHT());
  if (d) d->didChangeCHTSetting(true);
  user->save();
}

void ReadingOptionsViewController::didStyleCustomClick(const id&) {
  if (auto d = delegate()) d->didClickedCustomStyle();
}

void ReadingOptionsViewController::didClickMoreTheme(const id&) {
  if (auto d = delegate()) d->didClickMoreTheme();
}

void ReadingOptionsViewController::onSwitchComicAnimationChanged(const id&) {
  auto user = userSettings();
  if (!user || !switchComicAnim_) return;
  user->setComicSwitchAnim(switchComicAnim_->isOn());
  user->save();
}

void ReadingOptionsViewController::onSwitchNightModeClicked(const id& notification) {
  auto n = as<NSNotification>(notification);
  auto info = n ? n->userInfo() : nullptr;
  auto value = info ? info->objectForKey("nightmode"_ns) : nullptr;
  bool night = false;
  if (auto number = as<NSNumber>(value)) night = number->boolValue();
  selectCurrentTheme(night);
}
