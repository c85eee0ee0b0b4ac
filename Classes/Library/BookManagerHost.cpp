#include "Classes/Library/Header/BookManagerHost.h"

#include "Platform/Foundation/Header/Foundation.h"

namespace {

Ref<NSString> applicationSupportDir() {
  return nsstr(Sandbox::libraryDirectory())->stringByAppendingPathComponent("Application Support"_ns);
}

}  // namespace

Ref<NSString> BookManagerHost::fileNameForBookID(const Ref<NSString>& bookID) {
  if (!bookID) return nullptr;
  static const std::u16string kRefused = u"/\\?%*|\"<>:";
  std::u16string out;
  for (char16_t c : bookID->utf16()) {
    if (c < 0x20 || c == 0x7f || kRefused.find(c) != std::u16string::npos) continue;
    out.push_back(c);
  }
  if (out.empty() || out == u"." || out == u"..") return nullptr;
  return NSString::fromUTF16(std::move(out));
}

Ref<NSString> BookManagerHost::userEmailOrEmpty() { return NSString::string(); }
bool BookManagerHost::isVkAccount() { return false; }
bool BookManagerHost::isCloudSpaceCacheFilled() { return false; }
bool BookManagerHost::isBundledSampleBook(const Ref<NSString>&) { return false; }
bool BookManagerHost::isPad() { return false; }

Ref<NSString> BookManagerHost::globalUserDataDir() {
  return applicationSupportDir()->stringByAppendingPathComponent("UserData"_ns);
}

Ref<NSString> BookManagerHost::userDataDir() {
  auto user = fileNameForBookID(userEmailOrEmpty());
  if (!user) return nullptr;
  return globalUserDataDir()->stringByAppendingPathComponent(user);
}

Ref<NSString> BookManagerHost::documentsDir() { return nsstr(Sandbox::documentsDirectory()); }

Ref<NSString> BookManagerHost::bookDataDir(const Ref<NSString>& bookID) {
  auto name = fileNameForBookID(bookID);
  if (!name) return nullptr;
  return applicationSupportDir()
      ->stringByAppendingPathComponent("BookData"_ns)
      ->stringByAppendingPathComponent(name);
}

Ref<NSString> BookManagerHost::bookDataFile(const Ref<NSString>& bookID, const Ref<NSString>& ext) {
  auto dir = bookDataDir(bookID);
  auto name = fileNameForBookID(bookID);
  if (!dir || !name) return nullptr;
  auto file = ext && ext->length() ? name->stringByAppendingPathExtension(ext) : name;
  return dir->stringByAppendingPathComponent(file);
}

Ref<NSString> BookManagerHost::userBookConfigDir(const Ref<NSString>& bookID) {
  auto user = userDataDir();
  auto name = fileNameForBookID(bookID);
  if (!user || !name) return nullptr;
  return user->stringByAppendingPathComponent("Books"_ns)->stringByAppendingPathComponent(name);
}

Ref<NSString> BookManagerHost::bookCoverFile(const Ref<NSString>& bookID) {
  auto dir = bookDataDir(bookID);
  return dir ? dir->stringByAppendingPathComponent("Cover.png"_ns) : nullptr;
}

Ref<NSArray> BookManagerHost::temporaryFilesForBook(const Ref<NSString>&) {
  return NSArray::array();
}

Ref<NSString> BookManagerHost::coverSequencePath() {
  return globalUserDataDir()->stringByAppendingPathComponent("CoverSequence.plist"_ns);
}

Ref<NSString> BookManagerHost::groupSequencePath() {
  return globalUserDataDir()->stringByAppendingPathComponent("GroupSequence.plist"_ns);
}

void BookManagerHost::bookRemovedFromRecentBooks(const Ref<BookInfo>&) {}
void BookManagerHost::bookRemovedFromSearchIndex(const Ref<NSString>&) {}
void BookManagerHost::bookFilesDeleted(const Ref<BookInfo>&) {}
void BookManagerHost::bookRemoved(const Ref<BookInfo>&) {}
void BookManagerHost::localBooksOperated(const Ref<NSArray>&, NSInteger) {}
void BookManagerHost::cloudShelfBookStored(const Ref<BookInfo>&) {}
bool BookManagerHost::autoSyncCloudShelf() { return true; }
NSInteger BookManagerHost::recentBookPosition(const Ref<BookInfo>&) { return -1; }
