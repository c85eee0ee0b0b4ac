// The library's maker on the account hub (apart, so that programs using the
// library without the hub do not link the hub).
#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Library/Header/AccountBookManagerHost.h"
#include "Classes/Library/Header/BookManager.h"

void BookManager::registerWithAccountManager() {
  AccountManager::registerMaker<AccountManagerSlot::bookManager, BookManager>(
      [](const Ref<AccountManager>& hub) {
        setHost(AccountBookManagerHost::alloc()->initWithAccountManager(hub));
        return BookManager::new_();
      });
}
