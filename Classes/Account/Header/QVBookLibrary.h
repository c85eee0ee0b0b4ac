// What the account hub and the user settings ask of the book library, which
// sits above them: BookManager implements it. Book records travel as
// objects the library alone understands.
#pragma once

#include "Platform/Foundation/Header/Foundation.h"

class QVBookLibrary : public virtual NSProtocol {
 public:
  // Where a book's content file lives.
  enum class BookFileKind {
    unknown,  // no record has the id
    local,    // imported: the file of that name in Documents
    fiction,  // a serial: its chapters in its own folder
    store,    // <book data folder>/<id>.<extension>
  };
  struct BookFile {
    BookFileKind kind = BookFileKind::unknown;
    Ref<NSString> localFileName;  // local books
    Ref<NSString> extension;      // store books: "epub", "txt", "pdf"
    // The record's own id: ids match without regard to case, folders do not.
    Ref<NSString> bookID;
  };
  virtual BookFile bookFileForBookID(const Ref<NSString>& bookID) = 0;

  // The record of a library index (BookInfo's database index), or nil.
  virtual id bookRecordForLibraryIndex(NSInteger index) = 0;
  // The library index of a record, or -1 for what is no record.
  virtual NSInteger libraryIndexOfBookRecord(const id& book) = 0;
  virtual NSInteger downloadStatusOfBookRecord(const id& book) = 0;
  // The record's last reading time (seconds since 1970, 0 for none).
  virtual void setLastReadTime_ofBookRecord(double secondsSince1970, const id& book) = 0;

  // Every book id any row of the device's database names, whoever owns it.
  virtual Ref<NSSet> allBookIDs() = 0;

  // How many books and serials the user has bought (a library without
  // purchased lists answers 0).
  virtual NSInteger purchasedBookCount() { return 0; }
};
