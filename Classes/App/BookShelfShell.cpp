#include "Classes/App/Header/BookShelfShell.h"

#include "Classes/App/Header/CoordinatingMediator.h"
#include "Classes/App/Header/WebPageViewController.h"
#include "Classes/Bookshelf/Header/BookShelfViewController.h"
#include "Classes/Fiction/Header/ReadingFictionChapterViewController.h"
#include "Classes/Personal/OwnedBooks/Header/QVViewController_UserOwnedBookViewCellDelegate.h"
#include "Classes/Purchase/Header/StorePurchaseTask.h"

namespace {
Ref<QvReaderMainViewController> Main() { return CoordinatingMediator::sharedInstance()->mainViewController(); }
}  // namespace

void BookShelfShell::install() {
  ReadingFictionChapterViewController::setViewChanger([](int32_t tag, const Ref<NSDictionary>& parameters) {
    CoordinatingMediator::sharedInstance()->requestViewChangeByTag_parameters(tag, parameters);
  });
  QVViewController_UserOwnedBookViewCellDelegate::setViewChanger([](int32_t tag, const Ref<NSDictionary>& parameters) {
    CoordinatingMediator::sharedInstance()->requestViewChangeByTag_parameters(tag, parameters);
  });
  // The store's sign-in prompt opens the login or the sign-up panel.
  StorePurchaseTask::setViewChanger(
      [](int32_t tag) { CoordinatingMediator::sharedInstance()->requestViewChangeByTag(tag); });
  BookShelfShellAnswers a;
  a.requestViewChange = [](int32_t tag, const Ref<NSDictionary>& parameters) {
    CoordinatingMediator::sharedInstance()->requestViewChangeByTag_parameters(tag, parameters);
  };
  a.activeControllerType = [] { return CoordinatingMediator::sharedInstance()->activeControllerType(); };
  a.mainViewController = []() -> Ref<UIViewController> { return Main(); };
  a.mainToolbarView = []() -> Ref<UIView> {
    auto main = Main();
    return main ? main->toolbarView() : nullptr;
  };
  a.mainSelectedIndex = []() -> NSInteger {
    auto main = Main();
    return main ? main->selectedIndex() : -1;
  };
  a.enableMainScroll = [](bool enabled) {
    if (auto main = Main()) main->enableScroll(enabled);
  };
  a.setMainStatusBarStyle = [](int32_t style) {
    auto main = Main();
    if (!main) return;
    if (style < 0) main->resetStatusBarStyle();
    else main->setStatusBarStyle(static_cast<UIStatusBarStyle>(style));
  };
  a.defaultNavView = []() -> Ref<UIView> {
    auto nav = CoordinatingMediator::sharedInstance()->defaultNavViewController();
    return nav ? nav->view() : nullptr;
  };
  a.hideAllPopControllers = [](bool animated) { CoordinatingMediator::sharedInstance()->hideAllPopControllerWithAnimated(animated); };
  a.pushOnMainNavigation = [](const Ref<UIViewController>& controller) {
    auto main = Main();
    auto nav = main ? main->navigationController() : nullptr;
    if (nav) nav->pushViewController_animated(controller, true);
  };
  a.makeStoreSearchPage = [](const Weak<NSObject>& delegate) -> Ref<UIViewController> {
    auto page = WebPageViewController::new_();
    page->setIsChannelRootPage(true);
    page->setDelegate(delegate);
    return page;
  };
  a.loadStorePage = [](const Ref<UIViewController>& controller, const Ref<NSString>& url) {
    if (auto page = as<WebPageViewController>(controller)) {
      page->setUrl(url);
      page->forceRefresh();
    }
  };
  a.notifyStorePageSearch = [](const Ref<UIViewController>& controller, const Ref<NSString>& text) {
    if (auto page = as<WebPageViewController>(controller)) page->jsApi()->notifySearch(text);
  };
  a.reloadMainShelf = [] {
    auto main = Main();
    auto shelf = main ? as<BookShelfViewController>(main->bookShelfViewController()) : nullptr;
    if (shelf && shelf->shelfDataSource()) shelf->shelfDataSource()->loadBooks();
  };
  BookShelfViewController::installShell(std::move(a));
}
