#include "Classes/App/Header/AppAboutViewController.h"

#include <algorithm>
#include <cmath>

#include "Classes/BaseModule/Categories/Header/UIView_QVToolbar.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/Graphics/Header/NSAttributedString.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UILabel.h"

namespace {

Ref<NSString> L(const char* key) { return NSLocalizedString(NSString::fromUTF8(key), nullptr); }

// Rounded at single precision, halves away from zero.
CGFloat N(double x) { return std::round(static_cast<float>(x)); }

// A label at least one line of its font tall: at the layout's 14 and 16
// points the line's lower half was cut off.
CGFloat lineTall(double height, const Ref<UIFont>& font) {
  return std::max(height, std::ceil(font ? font->lineHeight() : 0));
}

Ref<UILabel> centredLabel(CGRect frame) {
  auto label = std::static_pointer_cast<UILabel>(UILabel::alloc()->initWithFrame(frame));
  label->setTextAlignment(NSTextAlignmentCenter);
  label->setBackgroundColor(UIColor::clearColor());
  return label;
}

}  // namespace

void AppAboutViewController::registerMethods(NSMethodTable& t) {
  t.add("onCancelClicked:", &AppAboutViewController::onCancelClicked);
}

void AppAboutViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  auto root = view();
  const CGRect frame = root->frame();
  const double W = frame.size.width, H = frame.size.height;
  root->setBackgroundColor(UIColor::whiteColor());
  const double t = QVLayoutBase::getValuebyIPhone_iPad(20, 0);
  const double b = QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(44, 56, 58);

  auto bar = UIView::alloc()->initWithFrame(CGRectMake(0, 0, W, t + b));
  root->addSubview(bar);
  auto back = UIButton::buttonWithType(UIButtonTypeCustom);
  const double y = QVLayoutBase::getValuebyIPhone_iPad(static_cast<float>(N((b - 32) / 2) + 20),
                                                       static_cast<float>(N((b - 32) / 2)));
  back->setFrame(CGRectMake(0, y, 70, 32));
  back->addTarget_action_forControlEvents(self(), SEL("onCancelClicked:"), UIControlEventTouchUpInside);
  bar->addSubview(back);
  auto title = std::static_pointer_cast<UILabel>(UILabel::alloc()->initWithFrame(CGRectMake(70, t, W - 140, b)));
  title->setText(L("STRING_READING_SETTING_ABOUT_TITLE"));
  bar->addSubview(title);
  UIView_QVExtend::makeSeperateToolbarWithTitle_leftBackButton(bar, title, back);

  auto res = QVResourceObjects::shareObject();
  auto footer = UIView::alloc()->initWithFrame(CGRectMake(0, H - 17 - 28, W, 28));
  footer->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
  root->addSubview(footer);
  auto addressFont = QVResourceObjects::createFontNamedHelveticaNeueLightWithSize(12);
  auto address = centredLabel(CGRectMake(0, 14, W, lineTall(14, addressFont)));
  address->setText(L("STRING_READING_SETTING_ABOUT_COMPANY_URLSTRING"));
  address->setFont(addressFont);
  address->setTextColor(res->generalColorC());
  address->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
  footer->addSubview(address);
  auto makerFont = QVResourceObjects::createFontNamedFzlthWithSize(12);
  auto maker = centredLabel(CGRectMake(0, 0, W, lineTall(14, makerFont)));
  maker->setText(L("STRING_READING_SETTING_ABOUT_COMPANY_NAME"));
  maker->setFont(makerFont);
  maker->setTextColor(res->generalColorB());
  maker->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleBottomMargin);
  footer->addSubview(maker);

  auto logo = QVResourceObjects::imageForName("about_logo"_ns);
  const CGSize ls = logo ? logo->size() : CGSizeZero;
  const double R = ls.height + 40 + 16;
  auto block = UIView::alloc()->initWithFrame(CGRectMake(0, N((H - R) / 2), W, R));
  block->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin |
                             UIViewAutoresizingFlexibleBottomMargin);
  root->addSubview(block);
  auto logoView = std::static_pointer_cast<UIImageView>(
      UIImageView::alloc()->initWithFrame(CGRectMake(N((W - ls.width) / 2), 0, ls.width, ls.height)));
  logoView->setImage(logo);
  logoView->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                UIViewAutoresizingFlexibleBottomMargin);
  block->addSubview(logoView);
  auto versionFont = QVResourceObjects::createFontNamedFzlthWithSize(14);
  auto versionNumberFont = QVResourceObjects::createFontNamedHelveticaNeueLightWithSize(14);
  auto versionLine = centredLabel(CGRectMake(0, R - 16, W, 16));
  versionLine->setTextColor(res->generalColorB());
  versionLine->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleBottomMargin);
  auto version = as<NSString>(NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleShortVersionString"_ns));
  if (!version) version = ""_ns;
  auto text = NSString::stringWithFormat(L("STRING_READING_SETTING_ABOUT_VERSION_LATEST"), version);
  auto styled = NSMutableAttributedString::alloc()->initWithString(text);
  auto at = version->length() ? text->rangeOfString(version) : NSMakeRange(NSNotFound, 0);
  if (at.location != NSNotFound) {
    styled->addAttribute_value_range(NSFontAttributeName, versionNumberFont, at);
    if (at.location > 0) styled->addAttribute_value_range(NSFontAttributeName, versionFont, NSMakeRange(0, at.location));
  }
  versionLine->setAttributedText(styled);
  // As tall as the tallest font on the line (text past the version, or all of
  // it when the version is not found, keeps the label's own).
  double lineHeight = lineTall(lineTall(16, versionFont), versionNumberFont);
  if (at.location == NSNotFound || at.location + at.length < text->length())
    lineHeight = lineTall(lineHeight, versionLine->font());
  versionLine->setFrame(CGRectMake(0, R - 16, W, lineHeight));
  block->addSubview(versionLine);

  topBar_ = bar;
  backButton_ = back;
  titleLabel_ = title;
  center_ = block;
  footer_ = footer;
  version_ = versionLine;
}

void AppAboutViewController::onCancelClicked(const id&) {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}
