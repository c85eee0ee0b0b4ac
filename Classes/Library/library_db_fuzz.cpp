// The bytes as the book database, then as the shelf's order files beside a
// good database: the library loads, looks up, writes and removes without
// crashing, and leaves a file it rejects where it can be found.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Classes/Library/Header/BookManager.h"
#include "Classes/Library/Header/BookManagerDB.h"
#include "Platform/Foundation/Header/Sandbox.h"

namespace {

void writeBytes(const std::string& path, const uint8_t* data, size_t size) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void exercise(const Ref<BookManager>& library) {
  auto books = as<NSArray>(library->allBookInfos()->copy());
  for (const id& o : *books) {
    auto b = as<BookInfo>(o);
    library->getBookInfoByBookID(b->bookID());
    library->getBookInfoByFileName(b->bookURL());
    library->bookInfosByBookGroupId(b->bookGroupId());
    b->isCloudOnly();
    b->matchKeyword("a"_ns);
  }
  auto groups = as<NSArray>(library->bookGroups()->copy());
  for (const id& o : *groups) library->hasGroupName(as<BookGroup>(o)->groupName());
  if (books->count()) {
    auto first = as<BookInfo>(books->firstObject());
    first->setTitle("fuzz'); drop table BookInfo; --"_ns);
    library->updateBookInfo(first);
    library->updateBookGroup_withDatabase(books, nullptr);
    library->removeBook(as<BookInfo>(books->lastObject()));
  }
  if (auto g = library->createBookGroup("g"_ns)) library->removeBookGroup_andDeleteBooks(g, false);
  library->rescanDocumentsDir();
}

std::string userData() { return BookManagerDB::databasePath()->stringByDeletingLastPathComponent()->utf8(); }

// The good library's user data and documents, made once.
std::filesystem::path gGood;

void copyFolder(const std::filesystem::path& from, const std::string& to) {
  std::filesystem::remove_all(to);
  std::filesystem::create_directories(to);
  std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
}

}  // namespace

// Every input writes and syncs a database, so the device folder goes to
// memory where the system has a folder there (the default folder is the
// process's own under TMPDIR, removed at exit); and the good library the
// order files are tried beside is made here once, then copied per input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (std::filesystem::is_directory("/dev/shm")) setenv("TMPDIR", "/dev/shm", 0);
  BookManagerDB::closeDatabase();
  std::filesystem::remove_all(userData());
  std::filesystem::remove_all(Sandbox::documentsDirectory());
  {
    auto library = BookManager::new_();
    library->createBookGroup("one"_ns);
    auto bytes = NSData::dataWithBytes_length("text", 4);
    library->importExternalData_fileName(bytes, "a.txt"_ns);
  }
  BookManagerDB::closeDatabase();
  gGood = std::filesystem::path(Sandbox::temporaryDirectory()) / "library_db_fuzz_good";
  std::filesystem::remove_all(gGood);
  copyFolder(userData(), (gGood / "UserData").string());
  copyFolder(Sandbox::documentsDirectory(), (gGood / "Documents").string());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The kit's default device folder belongs to this process and goes at exit.
  // As the database file.
  BookManagerDB::closeDatabase();
  std::filesystem::remove_all(userData());
  std::filesystem::remove_all(Sandbox::documentsDirectory());
  writeBytes(BookManagerDB::databasePath()->utf8(), data, size);
  exercise(BookManager::new_());

  // As the order files beside a database the library made.
  BookManagerDB::closeDatabase();
  copyFolder(gGood / "UserData", userData());
  copyFolder(gGood / "Documents", Sandbox::documentsDirectory());
  auto host = BookManager::host();
  writeBytes(host->coverSequencePath()->utf8(), data, size);
  writeBytes(host->groupSequencePath()->utf8(), data, size);
  exercise(BookManager::new_());
  BookManagerDB::closeDatabase();
  return 0;
}
