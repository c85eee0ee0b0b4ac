#include "Classes/Bookshelf/Header/BookShelfPreferenceViewController.h"

#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/NSBundle_QvLocalized.h"
#include "Classes/BaseModule/Categories/Header/QVControls_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVToolbar.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/BaseModule/Views/Header/QVCustomBackgroundView.h"
#include "Classes/Bookshelf/Header/BookShelfViewController.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Graphics/Header/UIBezierPath.h"
#include "Platform/Graphics/Header/UIColor.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/UIKit/Header/UIGestureRecognizer.h"

namespace {

using NSBundle_QvLocalized::Localized;
Ref<UIColor> RGB(double r, double g, double b) { return UIColor::colorWithRed_green_blue_alpha(r / 255, g / 255, b / 255, 1); }
Ref<UIColor> Blue() { return RGB(114, 173, 216); }
Ref<UserSettings> Settings() {
  auto hub = AccountManager::sharedManager();
  return hub ? hub->userSetting() : nullptr;
}
void Post(const Ref<NSString>& name) {
  NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(name, nullptr, nullptr);
}
// Stores a mode that differs from the stored one and says so.
void StoreMode(int32_t mode) {
  auto settings = Settings();
  if (!settings || settings->bookShelfViewMode() == mode) return;
  settings->setBookShelfViewMode(mode);
  settings->save();
  Post(kBookShelfModeChanged);
}
constexpr UIViewAutoresizing kCentred = UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin;
}  // namespace

// ------------------------------------------------------------ the panel

void BookShelfPreferenceViewController::registerMethods(NSMethodTable& t) {
  t.add("onCompactButtonClick:", &BookShelfPreferenceViewController::onCompactButtonClick);
  t.add("onClassicButtonClick:", &BookShelfPreferenceViewController::onClassicButtonClick);
  t.add("onSwitchShowReadingProgressChanged:", &BookShelfPreferenceViewController::onSwitchShowReadingProgressChanged);
}

void BookShelfPreferenceViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  view()->setBackgroundColor(UIColor::whiteColor());
  const bool pad = QVLayoutBase::isPadIdiom();
  const CGFloat P = pad ? 500 : view()->bounds().size.width;
  const CGFloat g = std::round((P - 282) / 3);
  const CGFloat font = QVLayoutBase::getValuebyIPhone_iPad(14, 16);
  titleLabel_ = UILabel::alloc()->initWithFrame(CGRectMake(0, 15, P, 1.5 * font));
  titleLabel_->setText(Localized("STRING_BOOKSHELF_ADD_BOOK_SETTING"));
  titleLabel_->setFont(QVResourceObjects::createFontNamedFzlthWithSize(font));
  titleLabel_->setTextColor(UIColor::colorWithWhite_alpha(0.2, 1));
  titleLabel_->setTextAlignment(NSTextAlignmentCenter);
  titleLabel_->setAutoresizingMask(kCentred);
  view()->addSubview(titleLabel_);

  auto modes = createShelfModeView();
  modes->setFrame(CGRectMake(0, pad ? 1.5 * 18 + 30 : 1.5 * 16 + 30, P, 188));
  view()->addSubview(modes);
  // Lay the two buttons out over the span the panel has.
  compactButton_->setFrame(CGRectMake(g, 0, 141, 188));
  classicButton_->setFrame(CGRectMake(2 * g + 141, 0, 141, 188));

  const CGSize rowSize = CGSizeMake(P - 2 * g, 50);
  auto row = createSwitchViewsWithSize(rowSize);
  row->setFrame(CGRectMake(std::round((P - rowSize.width) / 2), CGRectGetMaxY(modes->frame()) + 7.5, rowSize.width,
                           rowSize.height));
  view()->addSubview(row);
  CGRect f = view()->frame();
  f.size.height = CGRectGetMaxY(row->frame()) + 7.5;
  view()->setFrame(f);
}

Ref<UIView> BookShelfPreferenceViewController::createShelfModeView() {
  auto modes = UIView::alloc()->initWithFrame(CGRectMake(0, 0, 282, 188));
  modes->setBackgroundColor(UIColor::clearColor());
  modes->setAutoresizingMask(kCentred);
  const CGFloat font = QVLayoutBase::getValuebyIPhone_iPad(14, 16);
  const int32_t stored = Settings() ? Settings()->bookShelfViewMode() : 0;
  auto make = [&](const char* mode, const char* title, SEL action) {
    auto b = UIButton::buttonWithType(UIButtonTypeCustom);
    b->setAutoresizingMask(kCentred);
    const std::string base = std::string("v4_bookshelf_menu_") + mode;
    auto normal = UIImage::imageNamed(NSString::fromUTF8(base + "_normal"));
    auto selected = UIImage::imageNamed(NSString::fromUTF8(base + "_selected"));
    b->setBackgroundImage_forState(normal, UIControlStateNormal);
    b->setBackgroundImage_forState(selected, UIControlStateSelected);
    b->setBackgroundImage_forState(selected, UIControlStateHighlighted);
    b->setBackgroundImage_forState(normal, UIControlStateSelected | UIControlStateHighlighted);
    b->setTitle_forState(Localized(title), UIControlStateNormal);
    b->setTitleColor_forState(UIColor::colorWithWhite_alpha(0.2, 1), UIControlStateNormal);
    b->titleLabel()->setFont(QVResourceObjects::createFontNamedFzlthWithSize(font));
    b->setTitleEdgeInsets(UIEdgeInsetsMake(-69, 0, 69, 0));
    b->addTarget_action_forControlEvents(self(), action, UIControlEventTouchUpInside);
    modes->addSubview(b);
    return b;
  };
  compactButton_ = make("compact", "STRING_BOOKSHELF_ADD_BOOK_SHELF_MODE_COMPACT", "onCompactButtonClick:");
  classicButton_ = make("classic", "STRING_BOOKSHELF_ADD_BOOK_SHELF_MODE_CLASSIC", "onClassicButtonClick:");
  compactButton_->setSelected(stored == 0);
  classicButton_->setSelected(stored == 1);
  return modes;
}

Ref<UIView> BookShelfPreferenceViewController::createSwitchViewsWithSize(CGSize size) {
  auto row = UIView::alloc()->initWithFrame(CGRectMake(0, 0, size.width, size.height));
  row->setAutoresizingMask(kCentred);
  auto label = UILabel::alloc()->initWithFrame(row->bounds());
  label->setText(Localized("STRING_SETTINGVIEW_SHOW_READING_PROGRESS"));
  label->setFont(QVResourceObjects::createFontNamedFzlthWithSize(QVLayoutBase::getValuebyIPhone6plus_other(16, 14)));
  label->setTextColor(UIColor::colorWithWhite_alpha(0.2, 1));
  label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  row->addSubview(label);
  switch_ = std::static_pointer_cast<UISwitch>(
      UISwitch::alloc()->initWithFrame(CGRectMake(size.width - 51, std::round((size.height - 31) / 2), 51, 31)));
  UISwitch_QVCustom::makeDefaultSwitchButton(switch_);
  switch_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
  switch_->setOn(Settings() && Settings()->showReadingProgress());
  switch_->addTarget_action_forControlEvents(self(), "onSwitchShowReadingProgressChanged:", UIControlEventValueChanged);
  row->addSubview(switch_);
  return row;
}

void BookShelfPreferenceViewController::chooseMode(int32_t mode) {
  auto chosen = mode == 0 ? compactButton_ : classicButton_;
  if (chosen->isSelected()) return;
  compactButton_->setSelected(mode == 0);
  classicButton_->setSelected(mode == 1);
  StoreMode(mode);
}

void BookShelfPreferenceViewController::onCompactButtonClick(const id&) { chooseMode(0); }
void BookShelfPreferenceViewController::onClassicButtonClick(const id&) { chooseMode(1); }

void BookShelfPreferenceViewController::onSwitchShowReadingProgressChanged(const id&) {
  auto settings = Settings();
  if (!settings || settings->showReadingProgress() == switch_->isOn()) return;
  settings->setShowReadingProgress(switch_->isOn());
  settings->save();
  Post(kBookShelfShowReadingProgressChanged);
}

void BookShelfPreferenceViewController::onSetRoundRadius() {
  auto bg = backgroundView();
  if (!bg || bg->layer()->cornerRadius() <= 0) return;
  view()->setClipsToBounds(true);
  view()->layer()->setCornerRadius(bg->layer()->cornerRadius());
}

// ------------------------------------------------------------ a mode card

void BookshelfModeCell::registerMethods(NSMethodTable& t) { t.add("onTapGesture:", &BookshelfModeCell::onTapGesture); }

Ref<BookshelfModeCell> BookshelfModeCell::initWithFrame_type(CGRect frame, int32_t type) {
  initWithFrame(frame);
  const CGFloat W = frame.size.width, H = frame.size.height, C = W - 4;
  const UIViewAutoresizing fill = UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight;
  bgView_ = UIImageView::alloc()->initWithImage(QVResourceObjects::shareObject()->makeCommonButtonBackgroundWithFillColor(Blue()));
  bgView_->setFrame(bounds());
  bgView_->setContentMode(UIViewContentModeScaleToFill);
  bgView_->setAutoresizingMask(fill);
  bgView_->setHidden(true);
  addSubview(bgView_);
  auto card = QVCustomBackgroundView::alloc();
  card->initWithFrame(CGRectMake(2, 2, C, H - 4));
  card->setBackgroundColor(UIColor::clearColor());
  card->setAutoresizingMask(fill);
  Weak<BookshelfModeCell> weak = self();
  card->setDrawingBlock([weak](CGRect b, CGRect) {
    auto me = weak.lock();
    auto c = UIGraphicsGetCurrentContext();
    if (!c) return;
    auto band = me && me->selected_ ? Blue() : UIColor::colorWithWhite_alpha(191 / 255.0, 1);
    CGContextSetFillColorWithColor(c, UIColor::whiteColor()->CGColor());
    CGContextAddPath(c, UIBezierPath::bezierPathWithRoundedRect_cornerRadius(b, 3)->CGPath());
    CGContextFillPath(c);
    CGContextSetFillColorWithColor(c, band->CGColor());
    CGContextAddPath(c, UIBezierPath::bezierPathWithRoundedRect_cornerRadius(CGRectMake(0, 0, b.size.width, 43), 3)->CGPath());
    CGContextFillPath(c);
    CGContextSetFillColorWithColor(c, UIColor::whiteColor()->CGColor());
    CGContextFillRect(c, CGRectMake(0, 40, b.size.width, 3));
  });
  card_ = card;
  addSubview(card_);
  labelTitle_ = UILabel::alloc()->initWithFrame(CGRectMake(0, 0, C, 40));
  labelTitle_->setBackgroundColor(UIColor::clearColor());
  labelTitle_->setTextColor(UIColor::whiteColor());
  labelTitle_->setTextAlignment(NSTextAlignmentCenter);
  labelTitle_->setFont(QVResourceObjects::createFontNamedFzlthWithSize(QVLayoutBase::getValuebyIPhone_iPad(14, 16)));
  labelTitle_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  labelTitle_->setText(Localized(type == 1 ? "STRING_SETTINGVIEW_BASIC_BOOKSHELF_CLASSIC" : "STRING_SETTINGVIEW_BASIC_BOOKSHELF_SIMPLE"));
  card_->addSubview(labelTitle_);
  imageView_ = UIImageView::alloc()->initWithFrame(
      CGRectMake(std::round((C - 134) / 2), std::round((H - 40 - 193) / 2 + 40), 134, 193));
  imageView_->setContentMode(UIViewContentModeScaleToFill);
  imageView_->setAutoresizingMask(kCentred | UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
  card_->addSubview(imageView_);
  addGestureRecognizer(UITapGestureRecognizer::alloc()->initWithTarget_action(self(), "onTapGesture:"));
  return self();
}

BookshelfModeCell::~BookshelfModeCell() { delegate_.reset(); }

void BookshelfModeCell::setSelected(bool s) {
  if (s == selected_) return;
  selected_ = s;
  bgView_->setHidden(!s);
  card_->setNeedsDisplay();
}

void BookshelfModeCell::onTapGesture(const id&) {
  if (auto d = delegate_.lock()) d->bookshelfModeCellDidClicked(self());
}

// ------------------------------------------------------------ the chooser

void BookshelfModeViewController::registerMethods(NSMethodTable& t) {
  t.add("onBtnOKClicked:", &BookshelfModeViewController::onBtnOKClicked);
  t.add("onCancelClicked:", &BookshelfModeViewController::onCancelClicked);
}

BookshelfModeViewController::~BookshelfModeViewController() { delegate_.reset(); }

void BookshelfModeViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  view()->setBackgroundColor(UIColor::whiteColor());
  const CGFloat w = view()->bounds().size.width, h = view()->bounds().size.height;
  const bool pad = QVLayoutBase::isPadIdiom();
  const CGFloat T = QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(44, 56, 58), s = pad ? 0 : 20;
  auto bar = UIView::alloc()->initWithFrame(CGRectMake(0, 0, w, s + T));
  bar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  auto back = UIButton::buttonWithType(UIButtonTypeCustom);
  back->setFrame(CGRectMake(0, std::round((T - 32) / 2) + (pad ? 0 : 20), 70, 32));
  back->addTarget_action_forControlEvents(self(), "onCancelClicked:", UIControlEventTouchUpInside);
  auto title = UILabel::alloc()->initWithFrame(CGRectMake(70, s, w - 140, T));
  title->setText(Localized("STRING_SETTINGVIEW_BASIC_BOOKSHELF"));
  UIView_QVExtend::makeSeperateToolbarWithTitle_leftBackButton(bar, title, back);
  view()->addSubview(bar);
  const CGFloat top = s + T, u = h - top;
  auto content = UIView::alloc()->initWithFrame(CGRectMake(0, top, w, u));
  content->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  view()->addSubview(content);
  okButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
  okButton_->setFrame(CGRectMake(0, u - 50, w, 50));
  okButton_->setBackgroundColor(Blue());
  okButton_->setTitle_forState(Localized("STRING_OK"), UIControlStateNormal);
  okButton_->titleLabel()->setFont(QVResourceObjects::createFontNamedFzlthWithSize(QVLayoutBase::getValuebyIPhone_iPad(12, 14)));
  okButton_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
  okButton_->addTarget_action_forControlEvents(self(), "onBtnOKClicked:", UIControlEventTouchUpInside);
  content->addSubview(okButton_);
  viewMode_ = Settings() ? Settings()->bookShelfViewMode() : 0;
  const CGFloat E = std::ceil((w - 45) / 2);
  const CGFloat y = pad ? 15 : std::round((u - 260 - 50) / 2);
  arrCells_ = NSMutableArray::array();
  for (int32_t type = 0; type < 2; ++type) {
    auto cell = BookshelfModeCell::alloc()->initWithFrame_type(CGRectMake(type == 0 ? 15 : w - 15 - E, y, E, 260), type);
    cell->setTag(type);
    cell->imageView()->setImage(UIImage::imageNamed(type == 0 ? "v4_bookshelf_compact"_ns : "v4_bookshelf_classic"_ns));
    cell->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                              (type == 0 ? UIViewAutoresizingFlexibleRightMargin : UIViewAutoresizingFlexibleLeftMargin));
    cell->setSelected(type == viewMode_);
    cell->setDelegate(Weak<BookshelfModeCellDelegate>(self()));
    content->addSubview(cell);
    arrCells_->addObject(cell);
  }
}

void BookshelfModeViewController::bookshelfModeCellDidClicked(const Ref<BookshelfModeCell>& tapped) {
  for (const id& c : *arrCells_)
    if (auto cell = as<BookshelfModeCell>(c)) cell->setSelected(cell == tapped);
  viewMode_ = static_cast<int32_t>(tapped->tag());
}

void BookshelfModeViewController::onBtnOKClicked(const id&) {
  StoreMode(viewMode_);
  if (auto d = delegate_.lock()) d->bookshelfModeViewControllerDidOKClicked(self());
}

void BookshelfModeViewController::onCancelClicked(const id&) {
  if (auto d = delegate_.lock()) d->bookshelfModeViewControllerDidBackClicked(self());
}
