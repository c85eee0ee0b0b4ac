#include "Classes/Setting/Header/SettingViewController.h"

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/Bookshelf/UserGuide/Header/UserGuide.h"
#include "Platform/Graphics/Header/UIColor.h"

namespace {
Ref<NSString> Text(const char* key) { return NSLocalizedString(NSString::fromUTF8(key), nullptr); }
}  // namespace

void SettingViewController::registerMethods(NSMethodTable& t) {
  t.add("onShelfModeRowClick:", &SettingViewController::onShelfModeRowClick);
}

Ref<NSString> SettingViewController::shelfModeText() {
  auto settings = AccountManager::sharedManager()->userSetting();
  const bool classic = settings && settings->bookShelfViewMode() == 1;
  return Text(classic ? "STRING_SETTINGVIEW_BASIC_BOOKSHELF_CLASSIC" : "STRING_SETTINGVIEW_BASIC_BOOKSHELF_SIMPLE");
}

void SettingViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  view()->setBackgroundColor(UIColor::colorWithWhite_alpha(242 / 255.0, 1));
  const CGFloat W = view()->bounds().size.width;
  const CGFloat top = QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(64, 76, 58);
  auto font = QVResourceObjects::createFontNamedFzlthWithSize(QVLayoutBase::getValuebyIPhone_iPad(14, 16));
  auto makeRow = [&](CGFloat y, const char* title, Ref<UILabel>* value) {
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
    view()->addSubview(row);
    return row;
  };
  shelfModeRow_ = makeRow(top + 20, "STRING_SETTINGVIEW_BASIC_BOOKSHELF", &shelfModeLabel_);
  shelfModeRow_->addTarget_action_forControlEvents(self(), "onShelfModeRowClick:", UIControlEventTouchUpInside);
  shelfModeLabel_->setText(shelfModeText());
  makeRow(top + 20 + 45, "STRING_SETTINGVIEW_BASIC_READING_PREFERENCES", &readingPreferenceLabel_);
  readingPreferenceLabel_->setText(getReadingPreferenceString());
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
