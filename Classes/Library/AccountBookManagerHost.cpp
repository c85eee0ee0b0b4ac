#include "Classes/Library/Header/AccountBookManagerHost.h"

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/AccountSettings.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/Library/Header/BookInfo.h"
#include "Classes/Server/Header/QvAppURLProtocol.h"
#include "Platform/UIKit/Header/UIDevice.h"

Ref<AccountBookManagerHost> AccountBookManagerHost::initWithAccountManager(
    const Ref<AccountManager>& hub) {
  hub_ = hub;
  return self();
}

Ref<NSString> AccountBookManagerHost::userEmailOrEmpty() {
  auto hub = hub_.lock();
  auto settings = hub ? hub->accountSetting() : nullptr;
  auto user = settings ? settings->userEmailOrEmpty() : nullptr;
  return user ? user : NSString::string();
}

bool AccountBookManagerHost::isVkAccount() {
  auto hub = hub_.lock();
  auto settings = hub ? hub->accountSetting() : nullptr;
  return settings && settings->isVkAccount();
}

bool AccountBookManagerHost::isPad() {
  return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad;
}

Ref<NSString> AccountBookManagerHost::globalUserDataDir() { return AccountManager::globalUserDataDir(); }

Ref<NSString> AccountBookManagerHost::userDataDir() {
  auto hub = hub_.lock();
  return hub ? hub->userDataDir() : nullptr;
}

Ref<NSString> AccountBookManagerHost::bookDataDir(const Ref<NSString>& bookID) {
  return AccountManager::bookDataDir(bookID);
}

Ref<NSString> AccountBookManagerHost::bookDataFile(const Ref<NSString>& bookID, const Ref<NSString>& ext) {
  auto hub = hub_.lock();
  auto file = hub ? hub->bookDataFile(bookID) : nullptr;
  return file ? file : BookManagerHost::bookDataFile(bookID, ext);
}

Ref<NSString> AccountBookManagerHost::userBookConfigDir(const Ref<NSString>& bookID) {
  auto hub = hub_.lock();
  return hub ? hub->userBookConfigDir(bookID) : nullptr;
}

Ref<NSString> AccountBookManagerHost::bookCoverFile(const Ref<NSString>& bookID) {
  return AccountManager::bookCoverFile(bookID);
}

Ref<NSArray> AccountBookManagerHost::temporaryFilesForBook(const Ref<NSString>& bookID) {
  auto file = AccountManager::tempReadingDataFileForBook(bookID);
  return file ? NSArray::of({file->stringByDeletingLastPathComponent()}) : NSArray::array();
}

Ref<NSString> AccountBookManagerHost::coverSequencePath() { return AccountManager::coverSequencePath(); }
Ref<NSString> AccountBookManagerHost::groupSequencePath() { return AccountManager::groupSequencePath(); }

void AccountBookManagerHost::bookRemovedFromRecentBooks(const Ref<BookInfo>& book) {
  auto hub = hub_.lock();
  if (auto settings = hub ? hub->userSetting() : nullptr) settings->removeRecentBook(book);
}

bool AccountBookManagerHost::isCloudSpaceCacheFilled() { return !QvAppURLProtocol::cloudBooksCacheIsStale(); }

void AccountBookManagerHost::localBooksOperated(const Ref<NSArray>& books, NSInteger operation) {
  auto hub = hub_.lock();
  id shelf = hub ? hub->managerInSlot(AccountManagerSlot::cloudShelfManager) : nullptr;
  if (shelf && shelf->respondsToSelector("onLocalBooksOperated:withOperation:"))
    shelf->performSelector_withObject_withObject("onLocalBooksOperated:withOperation:", books, box(operation));
}

void AccountBookManagerHost::cloudShelfBookStored(const Ref<BookInfo>& book) {
  auto hub = hub_.lock();
  id shelf = hub ? hub->managerInSlot(AccountManagerSlot::cloudShelfManager) : nullptr;
  if (shelf && shelf->respondsToSelector("saveLocalBookId:")) shelf->performSelector_withObject("saveLocalBookId:", book);
}

bool AccountBookManagerHost::autoSyncCloudShelf() {
  auto hub = hub_.lock();
  auto settings = hub ? hub->userSetting() : nullptr;
  return !settings || settings->autoSyncCloudShelf();
}

NSInteger AccountBookManagerHost::recentBookPosition(const Ref<BookInfo>& book) {
  auto hub = hub_.lock();
  auto settings = hub ? hub->userSetting() : nullptr;
  auto recent = settings ? settings->recentBooks() : nullptr;
  if (!recent) return -1;
  NSUInteger i = recent->indexOfObjectIdenticalTo(book);
  return i == NSNotFound ? -1 : static_cast<NSInteger>(i);
}
