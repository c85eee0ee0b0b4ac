#include "Classes/Reader/Menus/Header/ReadingMoreThemeViewController.h"

#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Graphics/Header/NSAttributedString.h"
#include "Platform/UIKit/Header/CAAnimation.h"
#include "Platform/UIKit/Header/CALayer.h"
#include "Platform/UIKit/Header/UIApplication.h"
#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/UIKit/Header/UIViewController.h"

namespace {

constexpr int32_t kThemes[3][6] = {{0, 7, 8, 3, 9, 19}, {4, 11, 2, 12, 5, 6}, {17, 13, 16, 14, 15, 18}};

double rowHeight() { return QVLayoutBase::getValueByIPhone_iphone6_iphone6plus_ipad(52, 52, 52, 56); }
double labelSize() { return QVLayoutBase::getValueByIPhone_iphone6_iphone6plus_ipad(12, 12, 14, 16); }
double labelGap() { return QVLayoutBase::getValueByIPhone_iphone6_iphone6plus_ipad(10, 15, 20, 20); }
double pageWidth() {
  if (QVLayoutBase::isPadIdiom()) return 400;
  auto o = UIApplication::sharedApplication()->statusBarOrientation();
  bool landscape = o == UIInterfaceOrientationLandscapeLeft || o == UIInterfaceOrientationLandscapeRight;
  return landscape ? QVLayoutBase::getViewHeightOfIPhone() : QVLayoutBase::getViewWidthOfIPhone();
}
Ref<NSString> text(const char* key) {
  return NSBundle::mainBundle()->localizedStringForKey_value_table(nsstr(key), ""_ns, nullptr);
}
int32_t userTheme() {
  auto hub = AccountManager::sharedManager();
  auto s = hub ? hub->userSetting() : nullptr;
  return s ? static_cast<int32_t>(s->readingTheme()) : 0;
}

}  // namespace

int32_t ReadingMoreThemeViewController::themeAt(int64_t row, int64_t position) {
  if (row < 1 || row > 3 || position < 0 || position > 5) return -1;
  return kThemes[row - 1][position];
}

double ReadingMoreThemeViewController::getMaxLabelWidth() {
  auto font = QVResourceObjects::createFontNamedFzlthWithSize(labelSize());
  double w = 0;
  for (const char* key : {"STRING_READING_SETTING_SOLID", "STRING_READING_SETTING_TEXTURE"}) {
    auto label = UILabel::alloc()->initWithFrame(CGRectZero);
    label->setFont(font);
    label->setText(text(key));
    w = std::max(w, label->sizeThatFits(CGSizeMake(pageWidth(), rowHeight())).width);
  }
  return w;
}

void ReadingMoreThemeViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  double R = rowHeight();
  CGRect f = view()->frame();
  f.size = CGSizeMake(pageWidth(), 3 * R + 30);
  view()->setFrame(f);
  backgroundView()->setBackgroundColor(QVResourceObjects::shareObject()->generalMenuBackGroundColor());
  double L = getMaxLabelWidth() + labelGap();
  double W = f.size.width;
  auto label = [&](const char* key, double y) {
    auto l = UILabel::alloc()->initWithFrame(CGRectMake(15, y, L, R));
    l->setTextAlignment(NSTextAlignmentLeft);
    l->setTextColor(UIColor::whiteColor());
    l->setAutoresizingMask(UIViewAutoresizingFlexibleRightMargin);
    l->setFont(QVResourceObjects::createFontNamedFzlthWithSize(labelSize()));
    l->setText(text(key));
    view()->addSubview(l);
  };
  auto res = QVResourceObjects::shareObject();
  auto selectedBg = UIImage::imageNamed("v3_circle_with_margin_selected"_ns);
  auto row = [&](int r, double y) {
    auto images = NSMutableArray::array();
    for (int i = 0; i < 6; ++i) images->addObject(res->buttonImageForReadingTheme_andState(kThemes[r][i], 0));
    auto seg = QVSegmentedControl::alloc()->initWithFrame_andTitles_andSelectdIndex_andR_style_autoFitWidth_masked(
        CGRectMake(L + 15, y, W - 30 - L, R), images, -1, 5, 0, false, false);
    auto buttons = seg->buttons();
    for (NSUInteger i = 0; i < buttons->count() && i < 6; ++i) {
      auto b = buttons->objectAtIndexAs<UIButton>(i);
      int32_t t = kThemes[r][i];
      auto on = res->buttonImageForReadingTheme_andState(t, 4), off = res->buttonImageForReadingTheme_andState(t, 0);
      b->setImage_forState(on, UIControlStateSelected);
      b->setImage_forState(on, UIControlStateSelected | UIControlStateHighlighted);
      b->setImage_forState(off, UIControlStateNormal);
      b->setImage_forState(off, UIControlStateHighlighted);
    }
    seg->setAllBackgroundImage_forState(selectedBg, UIControlStateSelected);
    if (selectedBg) seg->setAllButtonSize(selectedBg->size());
    view()->addSubview(seg);
    seg->setAllButtonDispersed();
    seg->setDelegate(std::static_pointer_cast<QVSegmentedControlDelegate>(
        std::static_pointer_cast<ReadingMoreThemeViewController>(self())));
    seg->setTag(r + 1);
    seg_[r] = seg;
  };
  label("STRING_READING_SETTING_SOLID", 15);
  row(0, 15);
  row(1, std::trunc(R + 15));
  label("STRING_READING_SETTING_TEXTURE", std::trunc(2 * R + 15));
  row(2, std::trunc(2 * R + 15));
  setSelectedTheme();
}

void ReadingMoreThemeViewController::setSelectedTheme() {
  int32_t theme = userTheme();
  for (int r = 0; r < 3; ++r) {
    if (!seg_[r]) continue;
    seg_[r]->setSelectIndex_animated_notNotify(-1, false, true);
    for (int i = 0; i < 6; ++i)
      if (kThemes[r][i] == theme) seg_[r]->setSelectIndex_animated_notNotify(i, false, true);
  }
}

void ReadingMoreThemeViewController::qvSegmentedControl_didSelectedIndex_fromIndex(
    const Ref<QVSegmentedControl>& control, int64_t index, int64_t) {
  int32_t theme = control ? themeAt(control->tag(), index) : -1;
  if (theme < 0) return;
  if (auto d = delegate())
    d->readingMoreThemeViewController_didChangeReadingTheme_fromTheme(
        std::static_pointer_cast<ReadingMoreThemeViewController>(self()), theme, userTheme());
  setSelectedTheme();
}

void ReadingMoreThemeViewController::onBackButtonClick() {
  auto nav = navigationController();
  if (!nav) return;
  auto fade = CATransition::new_();
  fade->setDuration(0.3);
  fade->setType(kCATransitionFade);
  fade->setTimingFunction(CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseInEaseOut));
  nav->view()->layer()->addAnimation_forKey(fade, nullptr);
  nav->popViewControllerAnimated(false);
}
