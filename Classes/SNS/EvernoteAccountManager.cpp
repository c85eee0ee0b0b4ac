#include "Classes/SNS/Header/EvernoteAccountManager.h"

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/NSBundle_QvLocalized.h"
#include "Classes/SNS/Header/EvernoteSDK.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"

namespace {

using NSBundle_QvLocalized::Localized;

constexpr NSConstantString kEvernoteUserNameKey{"EvernoteUserName"};

Ref<UserSettings> Settings() {
  auto hub = AccountManager::sharedManager();
  return hub ? hub->userSetting() : nullptr;
}

}  // namespace

void EvernoteAccountManager::bindWithComplete(std::function<void(const id&)> complete) {
  auto source = datasource();
  auto screen = source ? source->currentViewControllerForSNSShare() : nullptr;
  EvernoteSession::sharedSession()->authenticateWithViewController_completionHandler(
      screen, [complete](const Ref<NSError>& error) {
        auto session = EvernoteSession::sharedSession();
        auto settings = Settings();
        const bool bound = !error && session->isAuthenticated();
        Ref<NSString> message;
        if (bound) {
          Ref<NSError> userError;
          auto user = session->userStore()->getUser_error(session->authenticationToken(), &userError);
          auto defaults = NSUserDefaults::standardUserDefaults();
          if (user && user->username()) defaults->setObject_forKey(user->username(), kEvernoteUserNameKey);
          defaults->synchronize();
          message = Localized("STRING_EVERNOTE_BIND_SUCCEED");
        } else if (error && error->code() != EvernoteSDKErrorCode_CANCELLED) {
          message = Localized("STRING_EVERNOTE_BIND_FAILED");
        }
        if (settings) {
          settings->setBindEvernote(bound);
          settings->save();
        }
        if (complete) complete(message);
      });
}

void EvernoteAccountManager::unbind() {
  EvernoteSession::sharedSession()->logout();
  auto defaults = NSUserDefaults::standardUserDefaults();
  defaults->removeObjectForKey(kEvernoteUserNameKey);
  defaults->synchronize();
  if (auto settings = Settings()) {
    settings->setBindEvernote(false);
    settings->save();
  }
}

bool EvernoteAccountManager::isBinded() const { return EvernoteSession::sharedSession()->isAuthenticated(); }

Ref<NSString> EvernoteAccountManager::accountDescription() const {
  auto name = isBinded() ? as<NSString>(NSUserDefaults::standardUserDefaults()->objectForKey(kEvernoteUserNameKey)) : nullptr;
  if (name && name->length() > 0) return name;
  return Localized("STRING_READING_SETTING_BIND_EVERNOTE");
}
