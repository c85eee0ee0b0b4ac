// What the library asks of the account side and the device: the signed-in
// account, the folders of books and users, and the few per-user services a
// removal tells. The app installs its own (BookManager::setHost); this base
// answers the sandbox layout with nobody signed in, and tests override it.
#pragma once

#include "Platform/Foundation/Header/Foundation.h"

class BookInfo;

class BookManagerHost : public NSObject {
  NS_CLASS(BookManagerHost, NSObject)
 public:
  // The signed-in account's id, "" when nobody is signed in.
  virtual Ref<NSString> userEmailOrEmpty();
  // The account is the parent company's passport account.
  virtual bool isVkAccount();
  // The cloud-space listing has been read since the app started.
  virtual bool isCloudSpaceCacheFilled();
  // The file is one of the sample books that come with the app.
  virtual bool isBundledSampleBook(const Ref<NSString>& fileName);
  virtual bool isPad();

  // Application Support/UserData: the book database, the shelf orders.
  virtual Ref<NSString> globalUserDataDir();
  // UserData/<account>; nil when nobody is signed in.
  virtual Ref<NSString> userDataDir();
  virtual Ref<NSString> documentsDir();
  // Application Support/BookData/<id>; nil for an id that is no file name.
  virtual Ref<NSString> bookDataDir(const Ref<NSString>& bookID);
  // The content file of a store book: BookData/<id>/<id>.<ext>.
  virtual Ref<NSString> bookDataFile(const Ref<NSString>& bookID, const Ref<NSString>& ext);
  // <user>/Books/<id>; nil without a user or for a bad id.
  virtual Ref<NSString> userBookConfigDir(const Ref<NSString>& bookID);
  // BookData/<id>/Cover.png.
  virtual Ref<NSString> bookCoverFile(const Ref<NSString>& bookID);
  // Partial downloads and other temporary files of the book.
  virtual Ref<NSArray> temporaryFilesForBook(const Ref<NSString>& bookID);
  virtual Ref<NSString> coverSequencePath();
  virtual Ref<NSString> groupSequencePath();

  // A book left the library (or its files did): recent books, the system
  // search index, serial update times and automatic payment forget it.
  virtual void bookRemovedFromRecentBooks(const Ref<BookInfo>& book);
  virtual void bookRemovedFromSearchIndex(const Ref<NSString>& bookID);
  virtual void bookFilesDeleted(const Ref<BookInfo>& book);
  virtual void bookRemoved(const Ref<BookInfo>& book);
  // Books of the cloud shelf that changed locally (operation 4: their cloud
  // copy went).
  virtual void localBooksOperated(const Ref<NSArray>& books, NSInteger operation);
  // A book was stored: the cloud shelf records its local id.
  virtual void cloudShelfBookStored(const Ref<BookInfo>& book);
  // The automatic cloud-shelf sync setting.
  virtual bool autoSyncCloudShelf();
  // The book's place among the recent books, -1 when it is not there.
  virtual NSInteger recentBookPosition(const Ref<BookInfo>& book);

  // The id made safe as one file name: path separators and the characters
  // file systems refuse removed; nil when nothing usable is left.
  static Ref<NSString> fileNameForBookID(const Ref<NSString>& bookID);
};
