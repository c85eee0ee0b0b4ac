#include "Classes/App/Header/StoreBridgeShell.h"

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/App/Header/CoordinatingMediator.h"
#include "Classes/App/Header/QVRedirectorHelper.h"
#include "Classes/App/StoreBridgeSerials.h"
#include "Classes/App/Header/QvReaderMainViewController.h"
#include "Classes/BaseModule/Views/Header/EasyJSWebView.h"
#include "Classes/Bookshelf/UserGuide/Header/UserGuide.h"
#include "Classes/Bookshelf/Header/BookShelfSearchViewController.h"
#include "Classes/Store/Header/QVJavaScriptApi.h"
#include "Classes/Store/Header/WebPageViewController.h"
#include "Platform/UIKit/Header/UIApplication.h"

NSInteger StoreBridgeShell::pageUserType(int32_t classifyType, int32_t fictionType) {
  if (classifyType == 0) return 0;
  if (classifyType != 2) return 1;
  return fictionType == 0 ? 2 : fictionType == 1 ? 3 : 4;
}

void StoreBridgeShell::install(const Weak<CoordinatingMediator>& coordinator) {
  QVJavaScriptApiAnswers answers;
  answers.userType = [] {
    auto hub = AccountManager::sharedManager();
    auto guide = hub ? hub->userGuide() : nullptr;
    return guide ? pageUserType(guide->classifyType(), guide->fictionType()) : NSInteger{0};
  };
  answers.setUserType = [](int32_t classifyType, int32_t fictionType) {
    auto hub = AccountManager::sharedManager();
    auto guide = hub ? hub->userGuide() : nullptr;
    if (!guide) return;
    guide->setClassifyType(static_cast<uint32_t>(classifyType));
    guide->setFictionType(static_cast<uint32_t>(fictionType));
    guide->saveUserGuideConfig();
  };
  answers.showLogin = [coordinator](std::function<void(bool)> done) {
    auto c = coordinator.lock();
    if (!c) return done(false);
    c->showVkAccountLoginViewControllerWithCompletion(std::move(done));
  };
  answers.openURL = [](const Ref<NSURL>& url) { UIApplication::sharedApplication()->openURL(url); };
  answers.routeAppURL = [](const Ref<NSURL>& url) {
    QVRedirectorHelper::sharedManager()->applicationAnalisisUrlWithURl(url);
  };
  StoreBridgeSerials::addTo(answers);
  QVJavaScriptApi::installAnswers(std::move(answers));
  WebPageShellAnswers pages;
  pages.requestViewChange = [coordinator](int32_t tag, const Ref<NSDictionary>& parameters) {
    if (auto c = coordinator.lock()) c->requestViewChangeByTag_parameters(tag, parameters);
  };
  pages.enableMainScroll = [coordinator](bool enabled) {
    auto c = coordinator.lock();
    if (auto main = c ? c->mainViewController() : nullptr) main->enableScroll(enabled);
  };
  pages.makeSearchScreen = []() -> Ref<UIViewController> { return BookShelfSearchViewController::alloc()->init(); };
  WebPageViewController::installShellAnswers(std::move(pages));
  EasyJSAppLinks::installTabChange([coordinator](NSInteger tag) {
    if (auto c = coordinator.lock()) c->requestViewChangeByTag(static_cast<int32_t>(tag));
  });
}
