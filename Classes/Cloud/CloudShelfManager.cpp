#include "Classes/Cloud/Header/CloudShelfManager.h"

#include "Classes/Account/Header/AccountManager.h"

namespace {
std::function<NSInteger()>& ShelfState() {
  static std::function<NSInteger()> answer;
  return answer;
}
}  // namespace

void CloudShelfManager::registerWithAccountManager() {
  AccountManager::registerMaker<AccountManagerSlot::cloudShelfManager, CloudShelfManager>(
      [](const Ref<AccountManager>&) { return CloudShelfManager::new_(); });
}

void CloudShelfManager::setShelfStateAnswer(std::function<NSInteger()> answer) { ShelfState() = std::move(answer); }

bool CloudShelfManager::canSyncWithCloudNow() const {
  // Without a shelf page nothing is being edited.
  return !ShelfState() || ShelfState()() == 0;
}
