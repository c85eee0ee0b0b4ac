#include "Classes/Store/Header/MultiWebPageViewController.h"

#include <algorithm>
#include <cmath>

#include "Classes/BaseModule/Categories/Header/QVControls_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVToolbar.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Classes/Store/Header/WebModel.h"
#include "Classes/Store/Header/WebPageViewController.h"
#include "Platform/Graphics/Header/NSAttributedString.h"
#include "Platform/Graphics/Header/UIColor.h"
#include "Platform/UIKit/Header/UIScreen.h"

namespace {

bool Pad() { return QVLayoutBase::isPadIdiom(); }
CGFloat Bar() { return QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(44, 56, 58); }

// An element's address: absolute as it stands, relative under the site root.
Ref<NSString> Resolved(const Ref<NSString>& url) {
  if (!url || !url->length()) return nullptr;
  auto parsed = NSURL::URLWithString(url);
  if (parsed && parsed->scheme()) return url;
  auto root = QVServerURL::sharedInstance()->apiRoot();
  if (!root) return nullptr;
  std::string path = url->utf8();
  while (!path.empty() && path[0] == '/') path.erase(0, 1);
  return root->stringByAppendingString(NSString::fromUTF8(path));
}

CGFloat TitleWidth(const Ref<UIButton>& button) {
  auto title = button->titleForState(UIControlStateNormal);
  if (!title) return 0;
  return NSString_NSStringDrawing::sizeWithAttributes(
             title, NSDictionary::of({{NSFontAttributeName, button->titleLabel()->font()}}))
      .width;
}

}  // namespace

void MultiWebPageViewController::registerMethods(NSMethodTable& t) {
  t.add("onChannelClick:", &MultiWebPageViewController::onChannelClick);
  t.add("onBackButtonClick:", &MultiWebPageViewController::onBackButtonClick);
}

Ref<MultiWebPageViewController> MultiWebPageViewController::initWithPages(const Ref<NSArray>& pages) {
  if (!pages || pages->count() == 0) return nullptr;
  auto list = NSMutableArray::array();
  auto titles = NSMutableArray::array();
  for (const id& o : *pages) {
    auto model = as<OpenWebModel>(o);
    auto page = std::static_pointer_cast<WebPageViewController>(WebPageViewController::alloc()->init());
    page->setIsChannelRootPage(true);
    page->setDelegate(Weak<NSObject>(page));
    page->setUrl(Resolved(model ? model->url() : nullptr));
    titles->addObject(model && model->title() ? model->title() : ""_ns);
    list->addObject(page);
  }
  if (!initWithPages_pageSize_containerInsets(list, CGSizeMake(320, 840), UIEdgeInsets{20 + Bar(), 0, 0, 0}))
    return nullptr;
  // The pages are not child screens: each appears only when it becomes
  // current, so a channel loads when it is first shown.
  webPageViews_ = list;
  titles_ = titles;
  setBSupportPanBack(true);
  return self();
}

void MultiWebPageViewController::viewDidLoad() {
  QVMultiPageScrollViewController::viewDidLoad();
  const auto count = static_cast<NSInteger>(webPageViews_->count());
  // A start page outside the list shows the first page.
  currentPage_ = nStartPage_ >= 0 && nStartPage_ < count ? nStartPage_ : 0;
  relayout();
  auto root = view();
  root->setBackgroundColor(UIColor::whiteColor());
  root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  const CGFloat W = root->bounds().size.width, bar = Bar();

  toolbarView_ = UIView::alloc()->initWithFrame(CGRectMake(0, 0, W, 20 + bar));
  toolbarView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  const CGFloat S = Pad() ? 58 : 38;
  backButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
  backButton_->setFrame(CGRectMake(0, std::floor((bar - S) / 2 + 20), S, S));
  backButton_->addTarget_action_forControlEvents(self(), "onBackButtonClick:", UIControlEventTouchUpInside);
  UIView_QVExtend::makeGeneralToolbar_title_backButton(toolbarView_, 0, nullptr, backButton_);
  toolbarView_->addSubview(backButton_);
  auto line = UIView::alloc()->initWithFrame(
      CGRectMake(0, 20 + bar - 1 / UIScreen::mainScreen()->scale(), W, 1 / UIScreen::mainScreen()->scale()));
  line->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(0.8, 0.8, 0.8, 1));
  line->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
  toolbarView_->addSubview(line);
  root->addSubview(toolbarView_);

  const auto n = static_cast<CGFloat>(titles_->count());
  const CGFloat B = Pad() ? 85 : std::min<CGFloat>(68, (W - 40 - 38) / n);
  const CGFloat y = (bar - 20) / 2 + 20;
  strip_ = UIView::alloc()->initWithFrame(CGRectMake(std::round((W - n * B) / 2), y, n * B, (20 + bar) - y));
  strip_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
  toolbarView_->addSubview(strip_);
  channelButtons_ = NSMutableArray::array();
  for (NSUInteger i = 0; i < titles_->count(); ++i) {
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame(CGRectMake(static_cast<CGFloat>(i) * B, 0, B, 20));
    button->setTitle_forState(titles_->objectAtIndexAs<NSString>(i), UIControlStateNormal);
    UILabel_QVExtend::changeFontFzlth(button->titleLabel());
    button->titleLabel()->setFont(button->titleLabel()->font()->fontWithSize(Pad() ? 16 : 14));
    button->setTag(static_cast<NSInteger>(i));
    button->addTarget_action_forControlEvents(self(), "onChannelClick:", UIControlEventTouchUpInside);
    button->setTitleColor_forState(UIColor::colorWithWhite_alpha(0, 0.3), UIControlStateNormal);
    button->setTitleColor_forState(UIColor::colorWithWhite_alpha(0, 0.6), UIControlStateHighlighted);
    button->setTitleColor_forState(UIColor::colorWithWhite_alpha(0, 0.6), UIControlStateSelected);
    strip_->addSubview(button);
    channelButtons_->addObject(button);
  }
  // Compared as unsigned: a negative start counts as outside.
  if (static_cast<NSUInteger>(nStartPage_) < channelButtons_->count()) {
    auto selected = channelButtons_->objectAtIndexAs<UIButton>(static_cast<NSUInteger>(nStartPage_));
    selected->setSelected(true);
    channelIndicator_ = UIView::alloc()->initWithFrame(indicatorFrameForButton(selected));
    channelIndicator_->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(0.4, 0.4, 0.4, 1));
    strip_->addSubview(channelIndicator_);
  }
}

CGRect MultiWebPageViewController::indicatorFrameForButton(const Ref<UIButton>& button) const {
  const CGFloat T = TitleWidth(button) + 8;
  const CGRect f = button->frame();
  const CGFloat h = strip_ ? strip_->bounds().size.height : 22;
  return CGRectMake(f.origin.x + std::floor((f.size.width - T) / 2), h - 2, T, 2);
}

void MultiWebPageViewController::onChannelClick(const id& sender) {
  if (auto button = as<UIButton>(sender)) setSelectedIndex(button->tag());
}

void MultiWebPageViewController::onSelectIndexChange() {
  if (!channelButtons_) return;
  for (const id& b : *channelButtons_) as<UIButton>(b)->setSelected(false);
  const NSInteger i = selectedIndex();
  if (i < 0 || i >= static_cast<NSInteger>(channelButtons_->count())) return;
  auto button = channelButtons_->objectAtIndexAs<UIButton>(static_cast<NSUInteger>(i));
  button->setSelected(true);
  if (!channelIndicator_) {
    // Started outside the list: the first change brings the underline.
    channelIndicator_ = UIView::alloc()->initWithFrame(indicatorFrameForButton(button));
    channelIndicator_->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(0.4, 0.4, 0.4, 1));
    strip_->addSubview(channelIndicator_);
    return;
  }
  const CGRect f = indicatorFrameForButton(button);
  auto indicator = channelIndicator_;
  UIView::animateWithDuration_animations(0.3, [indicator, f] {
    CGRect g = indicator->frame();
    g.origin.x = f.origin.x;
    g.size.width = f.size.width;
    indicator->setFrame(g);
  });
}

void MultiWebPageViewController::onBackButtonClick(const id& button) {
  QVViewController::webPage_onBackButtonClick(selectedViewController(), button);
}

bool MultiWebPageViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) {
  return Pad() || orientation == UIInterfaceOrientationPortrait;
}

void MultiWebPageViewController::viewWillAppear(bool animated) {
  QVMultiPageScrollViewController::viewWillAppear(animated);
  if (auto page = selectedViewController()) page->viewWillAppear(animated);
}

void MultiWebPageViewController::viewDidAppear(bool animated) {
  QVMultiPageScrollViewController::viewDidAppear(animated);
  if (auto page = selectedViewController()) page->viewDidAppear(animated);
  if (auto nav = navigationController())
    if (auto pop = nav->interactivePopGestureRecognizer()) pop->setEnabled(false);
}

void MultiWebPageViewController::willRotateToInterfaceOrientation_duration(UIInterfaceOrientation orientation,
                                                                          NSTimeInterval duration) {
  QVMultiPageScrollViewController::willRotateToInterfaceOrientation_duration(orientation, duration);
  for (const id& p : *webPageViews_) as<UIViewController>(p)->willRotateToInterfaceOrientation_duration(orientation, duration);
}

void MultiWebPageViewController::didRotateFromInterfaceOrientation(UIInterfaceOrientation from) {
  QVMultiPageScrollViewController::didRotateFromInterfaceOrientation(from);
  for (const id& p : *webPageViews_) as<UIViewController>(p)->didRotateFromInterfaceOrientation(from);
}

void MultiWebPageViewController::didReceiveMemoryWarning() {
  QVMultiPageScrollViewController::didReceiveMemoryWarning();
  for (const id& p : *webPageViews_) as<WebPageViewController>(p)->unload();
}
