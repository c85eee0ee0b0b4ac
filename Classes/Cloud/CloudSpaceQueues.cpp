#include "Classes/Cloud/Header/CloudSpaceQueues.h"

#include "Classes/Account/Header/AccountManager.h"

namespace CloudSpaceQueues {

void registerWithAccountManager() {
  auto make = AccountManager::makerFor(AccountManagerSlot::bookManager);
  if (!make) return;
  AccountManager::setMaker(AccountManagerSlot::bookManager, [make](const Ref<AccountManager>& hub) {
    auto made = make(hub);
    if (auto library = as<BookManager>(made.object)) {
      library->setLocalDownloadManager(LocalBookDownloadManager::alloc()->init());
      library->setLocalUploadManager(LocalBookUploadManager::alloc()->initWithAccountManager_bookManager(hub, library));
    }
    return made;
  });
}

Ref<LocalBookDownloadManager> downloads() {
  auto hub = AccountManager::sharedManager();
  auto lib = hub ? hub->bookManager() : nullptr;
  return lib ? as<LocalBookDownloadManager>(lib->localDownloadManager()) : nullptr;
}

Ref<LocalBookUploadManager> uploads() {
  auto hub = AccountManager::sharedManager();
  auto lib = hub ? hub->bookManager() : nullptr;
  return lib ? as<LocalBookUploadManager>(lib->localUploadManager()) : nullptr;
}

void requeueInterruptedDownloads() {
  auto hub = AccountManager::sharedManager();
  auto lib = hub ? hub->bookManager() : nullptr;
  auto queue = downloads();
  if (!lib || !queue) return;
  auto books = lib->allBookInfos();
  for (const id& o : *books) {
    auto b = as<BookInfo>(o);
    if (!b || !b->isLocalBook() || b->downloadStatus() != kDownloadDownloading) continue;
    // A book without the prefix has no store id and stays as it is.
    if (auto storeID = LocalBookDownloadManager::storeIDFromTempBookID(b->bookID()))
      queue->addBookToDownloadQueueWithBookID_storeID(b->bookID(), storeID);
  }
}

void suspendAll() {
  if (auto q = downloads()) q->suspendAllTasks();
  if (auto q = uploads()) q->suspendAllTasks();
}

void resumeAll() {
  if (auto q = downloads()) q->resumeAllSuspendedTasks();
  if (auto q = uploads()) q->resumeAllSuspendedTasks();
}

}  // namespace CloudSpaceQueues
