#include "Classes/Reader/Bars/Header/ReadingBottomMoreToolBar.h"

#include <cmath>

#include "Classes/BaseModule/Categories/Header/QVControls_QVExtend.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Media/Header/Analytics.h"
#include "Platform/UIKit/Header/UIApplication.h"
#include "Platform/UIKit/Header/UIScreen.h"

namespace {

constexpr const char* kToolbarEvent = "V3_READING_TOOLBAR_BUTTON_CLICKED";

Ref<NSString> text(const char* key) {
  return NSBundle::mainBundle()->localizedStringForKey_value_table(nsstr(key), ""_ns, nullptr);
}
Ref<UIImage> image(const char* name) { return UIImage::imageNamed(nsstr(name)); }

double rowHeight() { return QVLayoutBase::getValueByIPhone_iphone6_iphone6plus_ipad(52, 60, 67, 60); }

double panelWidth() {
  if (QVLayoutBase::isPadIdiom()) return 300;
  auto o = UIApplication::sharedApplication()->statusBarOrientation();
  bool landscape = o == UIInterfaceOrientationLandscapeLeft || o == UIInterfaceOrientationLandscapeRight;
  return landscape ? QVLayoutBase::getViewHeightOfIPhone() : QVLayoutBase::getViewWidthOfIPhone();
}

double fontSize() { return QVLayoutBase::isIPhone6Plus() || QVLayoutBase::isPadIdiom() ? 14 : 12; }
double imageSlot() { return QVLayoutBase::isPadIdiom() ? 30 : 20; }

void record(const char* label) { Analytics::event_label(nsstr(kToolbarEvent), nsstr(label)); }

// The view keeps its origin and takes the panel's size.
void resize(const Ref<UIView>& v, double w, double h) {
  CGRect f = v->frame();
  f.size = CGSizeMake(w, h);
  v->setFrame(f);
}

}  // namespace

// ------------------------------------------------------------ more panel

void ReadingBottomMoreToolBar::registerMethods(NSMethodTable& t) {
  t.add("onAutoPaySwitchClicked:", &ReadingBottomMoreToolBar::onAutoPaySwitchClicked);
  t.add("onBookmarkClicked:", &ReadingBottomMoreToolBar::onBookmarkClicked);
  t.add("onPronounceClicked:", &ReadingBottomMoreToolBar::onPronounceClicked);
  t.add("onShareClicked:", &ReadingBottomMoreToolBar::onShareClicked);
  t.add("onSettingClicked:", &ReadingBottomMoreToolBar::onSettingClicked);
}

ReadingBottomMoreToolBar::~ReadingBottomMoreToolBar() {
  delegate_.reset();
  datasource_.reset();
}

Ref<ReadingBottomMoreToolBar> ReadingBottomMoreToolBar::me() {
  return std::static_pointer_cast<ReadingBottomMoreToolBar>(self());
}

void ReadingBottomMoreToolBar::normalizeVerticalButton(const Ref<UIButton>& b) {
  b->titleLabel()->setFont(QVResourceObjects::createFontNamedFzlthWithSize(fontSize()));
  b->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentLeft);
  b->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
  b->setTitleColor_forState(QVResourceObjects::shareObject()->generalColorD(), UIControlStateNormal);
  auto img = b->imageForState(UIControlStateNormal);
  double w = img ? img->size().width : 0;
  double d = std::max(imageSlot() - w, 0.0);
  // Images of different widths share one centre line, the titles one start.
  b->setImageEdgeInsets(UIEdgeInsetsMake(0, std::floor(d * 0.5) + 20, 0, 0));
  b->setTitleEdgeInsets(UIEdgeInsetsMake(0, d + 35, 0, 0));
}

Ref<UIView> ReadingBottomMoreToolBar::autoPayViews() {
  if (autoPayViews_) return autoPayViews_;
  double h = rowHeight();
  autoPayViews_ = UIView::alloc()->initWithFrame(CGRectMake(0, 0, view()->frame().size.width, h));
  autoPayViews_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
  autoPayBtn_ = UIButton::buttonWithType(UIButtonTypeCustom);
  autoPayBtn_->setFrame(autoPayViews_->bounds());
  autoPayBtn_->setEnabled(false);
  auto img = image("reading_toolbar_autopay");
  autoPayBtn_->setImage_forState(img, UIControlStateDisabled);
  autoPayBtn_->setImage_forState(img, UIControlStateDisabled | UIControlStateSelected);
  autoPayBtn_->setTitle_forState(text("STRING_READING_TOOL_AUTOPAY"), UIControlStateDisabled);
  autoPayBtn_->setTitle_forState(text("STRING_READING_TOOL_AUTOPAY"), UIControlStateDisabled | UIControlStateSelected);
  normalizeVerticalButton(autoPayBtn_);
  autoPayBtn_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  autoPayBtn_->setTitleColor_forState(QVResourceObjects::shareObject()->generalColorD(), UIControlStateDisabled);
  autoPayBtn_->setTitleColor_forState(UIColor::colorWithRed_green_blue_alpha(1, 101 / 255.0, 24 / 255.0, 1),
                                      UIControlStateDisabled | UIControlStateSelected);
  auto ds = datasource();
  bool on = ds && ds->isAutoPay();
  autoPayBtn_->setSelected(on);
  autoPayViews_->addSubview(autoPayBtn_);
  CGSize bs = autoPayBtn_->bounds().size;
  autoPaySwitch_ = UISwitch::alloc()->initWithFrame(CGRectMake(bs.width - 15 - 51, std::round((bs.height - 31) * 0.5), 51, 31));
  autoPaySwitch_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
  UISwitch_QVCustom::makeDefaultSwitchButton(autoPaySwitch_);
  autoPaySwitch_->setOn(on);
  autoPaySwitch_->addTarget_action_forControlEvents(self(), SEL("onAutoPaySwitchClicked:"), UIControlEventTouchUpInside);
  autoPayViews_->addSubview(autoPaySwitch_);
  return autoPayViews_;
}

void ReadingBottomMoreToolBar::viewDidLoad() {
  QVViewController::viewDidLoad();
  backgroundView()->setBackgroundColor(QVResourceObjects::shareObject()->generalMenuBackGroundColor());
  auto lineColor = UIColor::colorWithRed_green_blue_alpha(102 / 255.0, 102 / 255.0, 102 / 255.0, 0.5);
  double line = QVLayoutBase::isPadIdiom() ? 1 / UIScreen::mainScreen()->scale() : 0.5;
  auto ds = datasource();
  bool autoPay = ds && ds->autoPayEnabled();
  bool pronounce = ds && ds->pronounceEnabled();
  double h = rowHeight(), w = panelWidth();
  resize(view(), w, h * (3 + (autoPay ? 1 : 0) + (pronounce ? 1 : 0)));
  rows_.clear();
  double y = 0;
  auto addRow = [&](const Ref<UIView>& row, bool separator) {
    row->setFrame(CGRectMake(0, y, w, h));
    view()->addSubview(row);
    rows_.push_back(row);
    if (separator) {
      auto sep = UIView::alloc()->initWithFrame(CGRectMake(0, y + h - line, w, line));
      sep->setBackgroundColor(lineColor);
      sep->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
      view()->addSubview(sep);
    }
    y += h;
  };
  auto rowButton = [&](const char* img, const char* title, const char* action) {
    auto b = UIButton::buttonWithType(UIButtonTypeCustom);
    b->setImage_forState(image(img), UIControlStateNormal);
    b->setTitle_forState(text(title), UIControlStateNormal);
    b->setFrame(CGRectMake(0, 0, w, h));
    normalizeVerticalButton(b);
    b->addTarget_action_forControlEvents(self(), SEL(action), UIControlEventTouchUpInside);
    return b;
  };
  if (autoPay) addRow(autoPayViews(), true);
  bookmarkButton_ = rowButton("v3_yuedu_button_bookmark", "STRING_READING_TOOL_BOOKMARK", "onBookmarkClicked:");
  bookmarkButton_->setImage_forState(image("v3_yuedu_button_bookmark"), UIControlStateHighlighted);
  bookmarkButton_->setTitle_forState(text("STRING_READING_TOOL_BOOKMARK"), UIControlStateHighlighted);
  for (auto s : {UIControlStateSelected, UIControlStateSelected | UIControlStateHighlighted}) {
    bookmarkButton_->setImage_forState(image("v3_yuedu_button_bookmark_selected"), s);
    bookmarkButton_->setTitle_forState(text("STRING_READING_TOOL_DELETE_BOOKMARK"), s);
  }
  bookmarkButton_->setSelected(ds && ds->hasBookmarkedLeftPage(false));
  addRow(bookmarkButton_, true);
  if (pronounce) {
    pronounceButton_ = rowButton("v3_yuedu_button_langdu", "STRING_READING_TOOL_PRONONUCE", "onPronounceClicked:");
    addRow(pronounceButton_, true);
  }
  shareButton_ = rowButton("v3_yuedu_button_share", "STRING_READING_TOOL_SHARE", "onShareClicked:");
  addRow(shareButton_, true);
  settingButton_ = rowButton("v3_yuedu_button_setting", "STRING_READING_TOOL_SETTING", "onSettingClicked:");
  addRow(settingButton_, false);
}

void ReadingBottomMoreToolBar::onAutoPaySwitchClicked(const id&) {
  bool on = autoPaySwitch_ && autoPaySwitch_->isOn();
  if (autoPayBtn_) autoPayBtn_->setSelected(on);
  if (auto d = delegate()) d->readingBottomMoreToolBar_autoPayStatus(me(), on);
}

void ReadingBottomMoreToolBar::onBookmarkClicked(const id&) {
  if (auto d = delegate()) d->didBookmarkClickedIsLeft_Toolbar(false, me());
  record("Bookmark");
}

void ReadingBottomMoreToolBar::onPronounceClicked(const id&) {
  if (auto d = delegate()) d->didPronounceClicked(me());
  record("Pron");
}

void ReadingBottomMoreToolBar::onShareClicked(const id&) {
  if (auto d = delegate()) d->didShareClicked(me());
  record("Share");
}

void ReadingBottomMoreToolBar::onSettingClicked(const id&) {
  if (auto d = delegate()) d->didSettingClicked(me());
  record("Settings");
}

// ----------------------------------------------------- page-layout panel

void ReadingBottomViewModelToolBar::registerMethods(NSMethodTable& t) {
  t.add("onFitPageClicked:", &ReadingBottomViewModelToolBar::onFitPageClicked);
  t.add("onFitWidthClicked:", &ReadingBottomViewModelToolBar::onFitWidthClicked);
  t.add("onTwoPagesClicked:", &ReadingBottomViewModelToolBar::onTwoPagesClicked);
}

void ReadingBottomViewModelToolBar::normalizeVerticalButton(const Ref<UIButton>& b) {
  b->titleLabel()->setFont(QVResourceObjects::createFontNamedFzlthWithSize(fontSize()));
  b->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentLeft);
  b->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
  auto img = b->imageForState(UIControlStateNormal);
  double w = img ? img->size().width : 0;
  b->setTitleEdgeInsets(UIEdgeInsetsMake(0, std::max(imageSlot() - w, 0.0) + 6, 0, 0));
}

void ReadingBottomViewModelToolBar::viewDidLoad() {
  QVViewController::viewDidLoad();
  backgroundView()->setBackgroundColor(QVResourceObjects::shareObject()->generalMenuBackGroundColor());
  double h = rowHeight(), w = panelWidth();
  resize(view(), w, 3 * h);
  auto make = [&](int i, const char* img, const char* pressed, const char* title, const char* action) {
    auto b = UIButton::buttonWithType(UIButtonTypeCustom);
    b->setFrame(CGRectMake(20, i * h, w - 40, h));
    b->setImage_forState(image(img), UIControlStateNormal);
    b->setImage_forState(image(pressed), UIControlStateSelected);
    b->setTitle_forState(text(title), UIControlStateNormal);
    normalizeVerticalButton(b);
    b->addTarget_action_forControlEvents(self(), SEL(action), UIControlEventTouchUpInside);
    view()->addSubview(b);
    return b;
  };
  fitPageButton_ = make(0, "v3_yuedu_shiyingpingmu", "v3_yuedu_shiyingpingmu_pressed", "STRING_READING_TOOL_FITPAGE",
                        "onFitPageClicked:");
  fitWidthButton_ = make(1, "v3_yuedu_shiyingkuandu", "v3_yuedu_shiyingkuandu_pressed", "STRING_READING_TOOL_FITWIDTH",
                         "onFitWidthClicked:");
  twoPagesButton_ = make(2, "v3_yuedu_shuangye", "v3_yuedu_shuangye_pressed", "STRING_READING_TOOL_TWOPAGES",
                         "onTwoPagesClicked:");
  auto ds = datasource();
  updateLayoutButtonsStatus(ds ? ds->layoutMode() : 0);
}

void ReadingBottomViewModelToolBar::updateLayoutButtonsStatus(int64_t mode) {
  if (fitPageButton_) fitPageButton_->setSelected(mode == 0);
  if (fitWidthButton_) fitWidthButton_->setSelected(mode == 1);
  if (twoPagesButton_) twoPagesButton_->setSelected(mode == 2);
}

void ReadingBottomViewModelToolBar::choose(int64_t mode) {
  updateLayoutButtonsStatus(mode);
  if (auto d = delegate()) d->didLayoutModeClicked_newMode(std::static_pointer_cast<ReadingBottomViewModelToolBar>(self()), mode);
  static const char* labels[] = {"PDF-FitPage", "PDF-FitWidth", "PDF-TwoPage"};
  record(labels[mode]);
}

void ReadingBottomViewModelToolBar::onFitPageClicked(const id&) { choose(0); }
void ReadingBottomViewModelToolBar::onFitWidthClicked(const id&) { choose(1); }
void ReadingBottomViewModelToolBar::onTwoPagesClicked(const id&) { choose(2); }
