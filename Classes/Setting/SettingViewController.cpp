#include "Classes/Setting/Header/SettingViewController.h"

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/Bookshelf/UserGuide/Header/UserGuide.h"
#include "Classes/Fonts/Header/FontManager.h"
#include "Classes/Reader/ChildScreens/Header/WiFiTransferViewController.h"
#include "Platform/Graphics/Header/UIColor.h"

namespace {
Ref<NSString> Text(const char* key) { return NSLocalizedString(NSString::fromUTF8(key), nullptr); }

std::mutex gMakersMutex;
SettingViewController::ScreenMaker gMakers[2];

SettingViewController::ScreenMaker MakerOf(SettingViewController::PushedScreen screen) {
  std::lock_guard<std::mutex> lock(gMakersMutex);
  return gMakers[screen];
}
}  // namespace

void SettingViewController::setScreenMaker(PushedScreen screen, ScreenMaker maker) {
  std::lock_guard<std::mutex> lock(gMakersMutex);
  gMakers[screen] = std::move(maker);
}

void SettingViewController::registerMethods(NSMethodTable& t) {
  t.add("onShelfModeRowClick:", &SettingViewController::onShelfModeRowClick);
  t.add("onClassicBookshelfChanged:", &SettingViewController::onClassicBookshelfChanged);
  t.add("onFontClick:", &SettingViewController::onFontClick);
  t.add("onWifiTransferClick:", &SettingViewController::onWifiTransferClick);
  t.add("onShareSettingClick:", &SettingViewController::onShareSettingClick);
  t.add("onAutoPayClick:", &SettingViewController::onAutoPayClick);
  t.add("onAboutClick:", &SettingViewController::onAboutClick);
}

Ref<NSString> SettingViewController::shelfModeText() {
  auto settings = AccountManager::sharedManager()->userSetting();
  const bool classic = settings && settings->bookShelfViewMode() == 1;
  return Text(classic ? "STRING_SETTINGVIEW_BASIC_BOOKSHELF_CLASSIC" : "STRING_SETTINGVIEW_BASIC_BOOKSHELF_SIMPLE");
}

void SettingViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  setTitle(Text("STRING_SETTINGVIEW_TITLE"));
  view()->setBackgroundColor(UIColor::colorWithWhite_alpha(242 / 255.0, 1));
  const CGFloat W = view()->bounds().size.width;
  const CGFloat top = QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(64, 76, 58);
  auto font = QVResourceObjects::createFontNamedFzlthWithSize(QVLayoutBase::getValuebyIPhone_iPad(14, 16));
  auto makeRow = [&](CGFloat y, const char* title, Ref<UILabel>* value, SEL action = nullptr) {
    auto row = UIButton::buttonWithType(UIButtonTypeCustom);
    row->setFrame(CGRectMake(0, y, W, 44));
    row->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    row->setBackgroundColor(UIColor::whiteColor());
    auto label = UILabel::alloc()->initWithFrame(CGRectMake(16, 0, W / 2, 44));
    label->setFont(font);
    label->setText(Text(title));
    row->addSubview(label);
    *value = UILabel::alloc()->initWithFrame(CGRectMake(W / 2, 0, W / 2 - 16, 44));
    (*value)->setFont(font);
    (*value)->setTextAlignment(NSTextAlignmentRight);
    (*value)->setTextColor(UIColor::colorWithWhite_alpha(0.6, 1));
    (*value)->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    row->addSubview(*value);
    if (action) {
      row->addTarget_action_forControlEvents(self(), action, UIControlEventTouchUpInside);
      auto arrow = UILabel::alloc()->initWithFrame(CGRectMake(W - 24, 0, 12, 44));
      arrow->setFont(font);
      arrow->setText("›"_ns);
      arrow->setTextColor(UIColor::colorWithWhite_alpha(0.7, 1));
      arrow->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
      row->addSubview(arrow);
      (*value)->setFrame(CGRectMake(W / 2, 0, W / 2 - 30, 44));
    }
    view()->addSubview(row);
    return row;
  };
  Ref<UILabel> unused;
  CGFloat y = top + 20;
  shelfModeRow_ = makeRow(y, "STRING_SETTINGVIEW_BASIC_BOOKSHELF", &shelfModeLabel_, "onShelfModeRowClick:");
  shelfModeLabel_->setText(shelfModeText());
  makeRow(y += 45, "STRING_SETTINGVIEW_BASIC_READING_PREFERENCES", &readingPreferenceLabel_);
  readingPreferenceLabel_->setText(getReadingPreferenceString());
  fontRow_ = makeRow(y += 64, "STRING_SETTINGVIEW_FONTS", &fontLabel_, "onFontClick:");
  if (auto settings = AccountManager::sharedManager()->userSetting())
    if (auto chinese = settings->currentChineseFontName())
      fontLabel_->setText(app_fonts::FontManager::displayNameOf(chinese));
  wifiRow_ = makeRow(y += 45, "STRING_SETTINGVIEW_WIFI_TRANSFER", &unused, "onWifiTransferClick:");
  shareRow_ = makeRow(y += 64, "STRING_SETTINGVIEW_SHARE_ACCOUNTS", &unused, "onShareSettingClick:");
  autoPayRow_ = makeRow(y += 45, "STRING_SETTINGVIEW_AUTO_PAY", &unused, "onAutoPayClick:");
  aboutRow_ = makeRow(y += 64, "STRING_SETTINGVIEW_ABOUT", &unused, "onAboutClick:");
}

void SettingViewController::push(const Ref<UIViewController>& screen) {
  if (!screen) return;
  if (auto nav = navigationController()) nav->pushViewController_animated(screen, true);
}

void SettingViewController::onFontClick(const id&) {
  auto me = std::static_pointer_cast<SettingViewController>(self());
  push(FontSelectViewController::alloc()->initWithDelegate_datasource(
      std::static_pointer_cast<FontSelectViewControllerDelegate>(me), {}));
}

void SettingViewController::onCloseButtonClicked(const id&) {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
  if (auto settings = AccountManager::sharedManager()->userSetting())
    if (auto chinese = settings->currentChineseFontName(); chinese && fontLabel_)
      fontLabel_->setText(app_fonts::FontManager::displayNameOf(chinese));
}

void SettingViewController::showWifiTransferViewController(const Ref<UIViewController>&) {
  push(WiFiTransferViewController::alloc()->initWithWifiTransferType(1));
}

void SettingViewController::onWifiTransferClick(const id&) {
  push(WiFiTransferViewController::alloc()->initWithWifiTransferType(0));
}

void SettingViewController::onShareSettingClick(const id&) {
  auto accounts = ShareSettingViewController::new_();
  accounts->setDelegate(Weak<ShareSettingViewControllerDelegate>(std::static_pointer_cast<SettingViewController>(self())));
  push(accounts);
}

void SettingViewController::shareSettingViewControllerBackClicked(const Ref<ShareSettingViewController>&) {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void SettingViewController::onAutoPayClick(const id&) {
  if (auto make = MakerOf(kAutoPayScreen)) push(make(std::static_pointer_cast<SettingViewController>(self())));
}

void SettingViewController::onAboutClick(const id&) {
  if (auto make = MakerOf(kAboutScreen)) push(make(std::static_pointer_cast<SettingViewController>(self())));
}

void SettingViewController::onShelfModeRowClick(const id&) {
  auto chooser = BookshelfModeViewController::new_();
  chooser->setDelegate(Weak<BookshelfModeViewControllerDelegate>(self()));
  if (auto nav = navigationController()) nav->pushViewController_animated(chooser, true);
}

void SettingViewController::bookshelfModeViewControllerDidBackClicked(const Ref<BookshelfModeViewController>&) {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void SettingViewController::bookshelfModeViewControllerDidOKClicked(const Ref<BookshelfModeViewController>&) {
  if (shelfModeLabel_) shelfModeLabel_->setText(shelfModeText());
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

Ref<NSString> SettingViewController::getReadingPreferenceString() {
  auto guide = AccountManager::sharedManager()->userGuide();
  if (!guide) return NSString::string();
  if (guide->classifyType() == 1) return Text("STRING_SETTINGVIEW_BASIC_READING_PREFERENCES_PUBLISH");
  if (guide->classifyType() == 2 && guide->fictionType() == 1) return Text("STRING_SETTINGVIEW_BASIC_READING_PREFERENCES_MALE");
  if (guide->classifyType() == 2 && guide->fictionType() == 2) return Text("STRING_SETTINGVIEW_BASIC_READING_PREFERENCES_FEMALE");
  return NSString::string();
}
