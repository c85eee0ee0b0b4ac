#include "Classes/Reader/ChildScreens/Header/FontSelectViewController.h"

#include <atomic>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/UIKit/Header/UILabel.h"

namespace {

Ref<NSString> text(const char* key) { return NSLocalizedString(NSString::fromUTF8(key), nullptr); }
Ref<NSString> ns(const std::string& s) { return NSString::fromUTF8(s); }
std::atomic<bool> gShowsSystemFonts{true};

Ref<UIButton> barButton(const Ref<UIViewController>& screen, const char* key, SEL action, CGRect frame) {
  auto button = UIButton::buttonWithType(UIButtonTypeCustom);
  button->setFrame(frame);
  button->setTitle_forState(text(key), UIControlStateNormal);
  button->setTitleColor_forState(UIColor::colorWithWhite_alpha(0.25, 1), UIControlStateNormal);
  button->addTarget_action_forControlEvents(screen, action, UIControlEventTouchUpInside);
  return button;
}

}  // namespace

void FontSelectViewController::setShowsSystemFonts(bool b) { gShowsSystemFonts = b; }

Ref<FontSelectViewController> FontSelectViewController::initWithDelegate_datasource(
    const Weak<FontSelectViewControllerDelegate>& delegate, const Weak<FontSelectViewControllerDatasource>& datasource) {
  init();
  delegate_ = delegate;
  datasource_ = datasource;
  return self();
}

void FontSelectViewController::registerMethods(NSMethodTable& t) {
  t.add("onClose:", &FontSelectViewController::onClose);
  t.add("onUpload:", &FontSelectViewController::onUpload);
  t.add("onFontClick:", &FontSelectViewController::onFontClick);
  t.add("onFontsChanged:", &FontSelectViewController::onFontsChanged);
}

void FontSelectViewController::viewDidLoad() {
  super::viewDidLoad();
  auto v = view();
  v->setBackgroundColor(UIColor::whiteColor());
  const CGSize s = v->bounds().size;
  auto title = UILabel::alloc()->initWithFrame(CGRectMake(70, 0, std::max(0.0, s.width - 140), 44));
  title->setTextAlignment(NSTextAlignmentCenter);
  title->setFont(QVResourceObjects::createFontNamedFzlthWithSize(17));
  title->setText(text("STRING_FONT_SELECT_TITLE"));
  title->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  setTitle(title->text());
  v->addSubview(title);
  title_ = title;
  v->addSubview(barButton(self(), "STRING_CLOSE", "onClose:", CGRectMake(0, 0, 70, 44)));
  auto upload = barButton(self(), "STRING_FONT_SELECT_UPLOAD", "onUpload:", CGRectMake(std::max(0.0, s.width - 90), 0, 90, 44));
  upload->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
  v->addSubview(upload);
  auto line = UIView::alloc()->initWithFrame(CGRectMake(0, 44, s.width, 1));
  line->setBackgroundColor(UIColor::colorWithWhite_alpha(0.85, 1));
  line->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  v->addSubview(line);
  list_ = UIScrollView::alloc()->initWithFrame(CGRectMake(0, 45, s.width, std::max(0.0, s.height - 45)));
  list_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  v->addSubview(list_);
  if (!observing_) {
    NSNotificationCenter::defaultCenter()->addObserver_selector_name_object(
        self(), "onFontsChanged:", app_fonts::FontManagerFontsChangedNotification, nullptr);
    observing_ = true;
  }
  reloadFonts();
}

void FontSelectViewController::viewDidLayoutSubviews() {
  super::viewDidLayoutSubviews();
  // Pushed under a navigation bar: the bar names the page; the buttons and
  // the list start below it.
  auto nav = navigationController();
  if (!nav || nav->isNavigationBarHidden() || !list_) return;
  CGRect bar = nav->navigationBar()->frame();
  const CGFloat top = bar.origin.y + bar.size.height;
  title_->setHidden(true);
  for (const auto& sub : view()->subviewList())
    if (sub != list_ && sub->frame().origin.y < top) {
      CGRect f = sub->frame();
      f.origin.y = top + (f.origin.y >= 44 ? 44 : 0);
      sub->setFrame(f);
    }
  const CGSize s = view()->bounds().size;
  list_->setFrame(CGRectMake(0, top + 45, s.width, std::max(0.0, s.height - top - 45)));
}

void FontSelectViewController::reloadFonts() {
  if (!list_) return;
  for (auto& r : rows_) r->removeFromSuperview();
  rows_.clear();
  fonts_ = app_fonts::FontManager::sharedManager()->availableFonts(gShowsSystemFonts);
  auto settings = AccountManager::sharedManager()->userSetting();
  const std::string chinese = settings && settings->currentChineseFontName() ? settings->currentChineseFontName()->utf8() : "";
  const std::string latin = settings && settings->currentEnglishFontName() ? settings->currentEnglishFontName()->utf8() : "";
  const CGFloat W = list_->bounds().size.width;
  const CGFloat rowHeight = 50;
  auto small = QVResourceObjects::createFontNamedFzlthWithSize(13);
  for (size_t i = 0; i < fonts_.size(); ++i) {
    const auto& f = fonts_[i];
    auto row = UIButton::buttonWithType(UIButtonTypeCustom);
    row->setFrame(CGRectMake(0, rowHeight * static_cast<CGFloat>(i), W, rowHeight));
    row->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    row->setTag(static_cast<NSInteger>(i));
    row->addTarget_action_forControlEvents(self(), "onFontClick:", UIControlEventTouchUpInside);
    auto name = UILabel::alloc()->initWithFrame(CGRectMake(16, 0, W * 0.62, rowHeight));
    // A font on the device shows in its own face; a listed one in the
    // app's sans until it arrives.
    auto own = f.kind == app_fonts::FontItem::kRemote ? nullptr : UIFont::fontWithName_size(ns(f.fontName), 17);
    name->setFont(own ? own : QVResourceObjects::createFontNamedFzlthWithSize(17));
    name->setText(ns(f.displayName));
    row->addSubview(name);
    auto state = UILabel::alloc()->initWithFrame(CGRectMake(W * 0.62, 0, W * 0.38 - 16, rowHeight));
    state->setFont(small);
    state->setTextAlignment(NSTextAlignmentRight);
    state->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    const bool current = f.kind != app_fonts::FontItem::kRemote && (f.fontName == (f.cjk ? chinese : latin));
    if (f.kind == app_fonts::FontItem::kRemote) {
      state->setText(text(f.downloading ? "STRING_FONT_SELECT_DOWNLOADING" : "STRING_FONT_SELECT_DOWNLOAD"));
      state->setTextColor(UIColor::colorWithRed_green_blue_alpha(0.2, 0.5, 0.8, 1));
    } else if (current) {
      state->setText(text("STRING_FONT_SELECT_IN_USE"));
      state->setTextColor(UIColor::colorWithRed_green_blue_alpha(0.2, 0.55, 0.3, 1));
    } else {
      state->setText(text(f.cjk ? "STRING_FONT_SELECT_CHINESE" : "STRING_FONT_SELECT_LATIN"));
      state->setTextColor(UIColor::colorWithWhite_alpha(0.6, 1));
    }
    row->addSubview(state);
    auto line = UIView::alloc()->initWithFrame(CGRectMake(16, rowHeight - 1, W - 16, 1));
    line->setBackgroundColor(UIColor::colorWithWhite_alpha(0.9, 1));
    line->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    row->addSubview(line);
    list_->addSubview(row);
    rows_.push_back(row);
  }
  list_->setContentSize(CGSizeMake(W, rowHeight * static_cast<CGFloat>(fonts_.size())));
}

Ref<UIButton> FontSelectViewController::rowForFont(const std::string& fontName) const {
  for (size_t i = 0; i < fonts_.size() && i < rows_.size(); ++i)
    if (fonts_[i].fontName == fontName) return rows_[i];
  return nullptr;
}

void FontSelectViewController::onFontClick(const id& sender) {
  auto row = as<UIView>(sender);
  if (!row || row->tag() < 0 || static_cast<size_t>(row->tag()) >= fonts_.size()) return;
  const auto f = fonts_[static_cast<size_t>(row->tag())];
  if (f.kind == app_fonts::FontItem::kRemote) {
    app_fonts::FontManager::sharedManager()->downloadFont(f.file);
    reloadFonts();
    return;
  }
  auto settings = AccountManager::sharedManager()->userSetting();
  if (!settings) return;
  if (f.cjk)
    settings->setChineseFontName(ns(f.fontName));
  else
    settings->setEnglishFontName(ns(f.fontName));
  settings->save();
  app_fonts::FontManager::reloadDefaultFont();
  NSNotificationCenter::defaultCenter()->postNotificationName_object("GlobalDefaultCustomFontChange"_ns, nullptr);
  reloadFonts();
}

void FontSelectViewController::onClose(const id& sender) {
  if (auto d = delegate()) d->onCloseButtonClicked(sender);
}

void FontSelectViewController::onUpload(const id&) {
  if (auto d = delegate()) d->showWifiTransferViewController(self());
}
