// For the library's tests: a fresh sandbox per test, a host that records
// what the library tells it, and a file probe that answers from the bytes.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Classes/Library/Header/BookManager.h"
#include "Classes/Library/Header/BookManagerDB.h"
#include "Platform/Foundation/Header/Foundation.h"

namespace library_test {

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

inline bool exists(const Ref<NSString>& path) {
  return path && std::filesystem::exists(path->utf8());
}

class RecordingHost : public BookManagerHost {
  NS_CLASS(RecordingHost, BookManagerHost)
 public:
  Ref<NSString> user = NSString::string();
  bool pad = false;
  bool vk = false;
  bool cacheFilled = false;
  std::vector<std::string> recentRemoved, searchRemoved, filesDeleted, removed;
  std::vector<std::pair<std::vector<std::string>, NSInteger>> operated;

  Ref<NSString> userEmailOrEmpty() override { return user; }
  bool isPad() override { return pad; }
  bool isVkAccount() override { return vk; }
  bool isCloudSpaceCacheFilled() override { return cacheFilled; }
  bool isBundledSampleBook(const Ref<NSString>& name) override {
    return name && name->isEqualToString("sample.epub"_ns);
  }
  void bookRemovedFromRecentBooks(const Ref<BookInfo>& b) override {
    recentRemoved.push_back(s(b->bookID()));
  }
  void bookRemovedFromSearchIndex(const Ref<NSString>& b) override { searchRemoved.push_back(s(b)); }
  void bookFilesDeleted(const Ref<BookInfo>& b) override { filesDeleted.push_back(s(b->bookID())); }
  void bookRemoved(const Ref<BookInfo>& b) override { removed.push_back(s(b->bookID())); }
  void localBooksOperated(const Ref<NSArray>& books, NSInteger op) override {
    std::vector<std::string> ids;
    for (const id& o : *books) ids.push_back(s(as<BookInfo>(o)->bookID()));
    operated.emplace_back(ids, op);
  }

 private:
  static std::string s(const Ref<NSString>& v) { return v ? v->utf8() : std::string("(nil)"); }
};

// Ids from the bytes (a stable hash written in the letters local ids use);
// a text file's first line "Title: x" and second "Author: y" are its
// metadata. Files whose bytes start with "noid" get no id.
class ByteProbe : public NSObject, public BookFileProbe {
  NS_CLASS(ByteProbe, NSObject)
 public:
  bool answerIDs = true;
  int idCalls = 0;
  Ref<NSString> localBookIDForFile(const Ref<NSString>& path) override {
    ++idCalls;
    std::string bytes = readFile(path->utf8());
    if (!answerIDs || bytes.rfind("noid", 0) == 0) return nullptr;
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    std::string out = "z";
    for (int i = 0; i < 31; ++i) {
      out.push_back("ghijklmnopqrstuv"[h & 15]);
      h = (h >> 4) | (h << 60);
      h *= 0x9E3779B97F4A7C15ull;
    }
    return nsstr(out);
  }
  Ref<NSDictionary> metadataForFile(const Ref<NSString>& path, NSInteger format) override {
    if (format != kBookFormatTXT) return nullptr;
    auto text = nsstr(readFile(path->utf8()));
    if (!text) return nullptr;
    auto lines = text->componentsSeparatedByString("\n"_ns);
    auto out = NSMutableDictionary::dictionary();
    for (const id& o : *lines) {
      auto line = as<NSString>(o);
      if (line->hasPrefix("Title: "_ns)) out->setObject_forKey(line->substringFromIndex(7), kBookFileProbeTitleKey);
      if (line->hasPrefix("Author: "_ns)) out->setObject_forKey(line->substringFromIndex(8), kBookFileProbeAuthorKey);
    }
    return out;
  }
  Ref<UIImage> coverImageForFile(const Ref<NSString>&, NSInteger) override { return cover; }
  Ref<UIImage> cover;
};

// A fresh device folder for every test, the database closed around it.
class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    faults_ = ProgrammingFaults::count();
    root_ = std::filesystem::temp_directory_path() /
            ("library-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    BookManagerDB::closeDatabase();
    Sandbox::setRoot(root_.string());
    host = RecordingHost::new_();
    probe = ByteProbe::new_();
    BookManager::setHost(host);
    BookManager::setBookFileProbe(probe);
  }
  void TearDown() override {
    RunLoop::main().runUntilIdle();
    BookManagerDB::closeDatabase();
    BookManager::setHost(nullptr);
    BookManager::setBookFileProbe(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
    EXPECT_EQ(ProgrammingFaults::count(), faults_) << "last fault: " << ProgrammingFaults::last();
  }
  // A new library on the same files, as after a restart.
  Ref<BookManager> relaunch() {
    BookManagerDB::closeDatabase();
    return BookManager::new_();
  }
  std::string documents() const { return Sandbox::documentsDirectory(); }
  std::string dbPath() const { return BookManagerDB::databasePath()->utf8(); }

  Ref<RecordingHost> host;
  Ref<ByteProbe> probe;
  std::filesystem::path root_;

 private:
  static int& counter() {
    static int n = 0;
    return n;
  }
  uint64_t faults_ = 0;
};

// Counts the notifications of a name while it lives.
class NoteCounter : public NSObject {
  NS_CLASS(NoteCounter, NSObject)
 public:
  static Ref<NoteCounter> observing(const Ref<NSString>& name) {
    auto c = NoteCounter::new_();
    NSNotificationCenter::defaultCenter()->addObserver_selector_name_object(c, "note:", name, nullptr);
    return c;
  }
  ~NoteCounter() override = default;
  void note(const Ref<NSNotification>& n) {
    std::lock_guard<std::mutex> lock(m);
    notes.push_back(n);
  }
  size_t count() {
    std::lock_guard<std::mutex> lock(m);
    return notes.size();
  }
  Ref<NSNotification> last() {
    std::lock_guard<std::mutex> lock(m);
    return notes.empty() ? nullptr : notes.back();
  }
  static void registerMethods(NSMethodTable& t) { t.add("note:", &NoteCounter::note); }
  std::mutex m;
  std::vector<Ref<NSNotification>> notes;
};

}  // namespace library_test
