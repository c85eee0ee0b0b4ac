// The library's host on the account hub: the signed-in account, the hub's
// folders and the device's recent books. BookManager::registerWithAccountManager
// installs it with the library's maker.
#pragma once

#include "Classes/Library/Header/BookManagerHost.h"

class AccountManager;

class AccountBookManagerHost : public BookManagerHost {
  NS_CLASS(AccountBookManagerHost, BookManagerHost)
 public:
  Ref<AccountBookManagerHost> initWithAccountManager(const Ref<AccountManager>& hub);

  Ref<NSString> userEmailOrEmpty() override;
  bool isVkAccount() override;
  bool isPad() override;
  Ref<NSString> globalUserDataDir() override;
  Ref<NSString> userDataDir() override;
  Ref<NSString> bookDataDir(const Ref<NSString>& bookID) override;
  Ref<NSString> bookDataFile(const Ref<NSString>& bookID, const Ref<NSString>& ext) override;
  Ref<NSString> userBookConfigDir(const Ref<NSString>& bookID) override;
  Ref<NSString> bookCoverFile(const Ref<NSString>& bookID) override;
  Ref<NSArray> temporaryFilesForBook(const Ref<NSString>& bookID) override;
  Ref<NSString> coverSequencePath() override;
  Ref<NSString> groupSequencePath() override;
  void bookRemovedFromRecentBooks(const Ref<BookInfo>& book) override;
  // The cloud shelf answers these through the hub's slot.
  bool isCloudSpaceCacheFilled() override;
  void localBooksOperated(const Ref<NSArray>& books, NSInteger operation) override;
  void cloudShelfBookStored(const Ref<BookInfo>& book) override;
  bool autoSyncCloudShelf() override;
  NSInteger recentBookPosition(const Ref<BookInfo>& book) override;

 private:
  Weak<AccountManager> hub_;
};
