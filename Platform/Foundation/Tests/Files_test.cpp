#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "Platform/Foundation/Source/Internal.h"
#include "Platform/Foundation/Tests/FaultWatch.h"

namespace fs = std::filesystem;

namespace {

// Each test gets a device folder of its own, removed afterwards.
class FilesTest : public FoundationTest {
 protected:
  void SetUp() override {
    FoundationTest::SetUp();
    root_ = fs::temp_directory_path() / ("sorvel-files-test-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    Sandbox::setRoot(root_.string());
  }
  void TearDown() override {
    ns_files::setWriteFailureInjector(nullptr);
    Sandbox::relaunch();
    fs::remove_all(root_);
    FoundationTest::TearDown();
  }
  Ref<NSString> path(const std::string& rel) const { return NSString::fromUTF8((root_ / rel).string()); }
  static std::string slurp(const Ref<NSString>& p) {
    std::ifstream in(p->utf8(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static mode_t modeOf(const std::string& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
  }
  fs::path root_;
};

TEST_F(FilesTest, AnInjectedWriteFailureKeepsTheOldBytes) {
  auto file = path("book.dat");
  ASSERT_TRUE("old bytes"_ns->dataUsingEncoding(NSUTF8StringEncoding)->writeToFile_atomically(file, false));
  for (auto stage : {ns_files::WriteStage::Open, ns_files::WriteStage::Write, ns_files::WriteStage::Sync,
                     ns_files::WriteStage::Rename}) {
    ns_files::setWriteFailureInjector([stage](ns_files::WriteStage s, const std::string&) { return s == stage; });
    Ref<NSError> error;
    EXPECT_FALSE("new bytes"_ns->writeToFile_atomically_encoding_error(file, false, NSUTF8StringEncoding, &error));
    EXPECT_TRUE(error);
    EXPECT_EQ(slurp(file), "old bytes");
    EXPECT_FALSE(NSDictionary::of({{"k"_ns, box(1)}})->writeToFile_atomically(file, true));
    EXPECT_EQ(slurp(file), "old bytes");
  }
  ns_files::setWriteFailureInjector(nullptr);
  EXPECT_TRUE("new bytes"_ns->writeToFile_atomically_encoding_error(file, false, NSUTF8StringEncoding, nullptr));
  EXPECT_EQ(slurp(file), "new bytes");
  // No temporary file is left behind.
  for (const auto& e : fs::directory_iterator(root_))
    EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
}

TEST_F(FilesTest, SandboxFoldersAreMadeAgainWhenRemoved) {
  std::string docs = Sandbox::documentsDirectory();
  ASSERT_TRUE(fs::is_directory(docs));
  fs::remove_all(Sandbox::homeDirectory());
  EXPECT_EQ(Sandbox::documentsDirectory(), docs);
  EXPECT_TRUE(fs::is_directory(docs));
  fs::remove_all(Sandbox::libraryDirectory());
  EXPECT_TRUE(fs::is_directory(Sandbox::cachesDirectory()));
  // A file where the folder should be stays a file.
  fs::remove_all(Sandbox::temporaryDirectory());
  std::ofstream(Sandbox::homeDirectory() + "/tmp") << "x";
  EXPECT_FALSE(fs::is_directory(Sandbox::temporaryDirectory()));
  fs::remove(Sandbox::homeDirectory() + "/tmp");
  EXPECT_TRUE(fs::is_directory(Sandbox::temporaryDirectory()));
}

TEST_F(FilesTest, ConfinedPathsStayInTheirFolder) {
  auto folder = path("Books");
  fs::create_directories(root_ / "Books" / "inside");
  fs::create_directories(root_ / "Elsewhere");
  fs::create_symlink(root_ / "Elsewhere", root_ / "Books" / "out");
  fs::create_symlink(root_ / "Books" / "inside", root_ / "Books" / "in");
  struct Case {
    std::u16string name;
    bool allowed;
  } cases[] = {
      {u"a.epub", true},
      {u"inside/a.epub", true},
      {u"./a.epub", true},
      {u"in/a.epub", true},  // a link that stays inside
      {u"../a", false},
      {u"a/../../b", false},
      {u"a/..", false},
      {u"/etc/x", false},
      {std::u16string(u"a\0b", 3), false},
      {u"a\\b", false},
      {u"out/x", false},  // a link that leads out
      {u"out", false},
      {u"", false},
  };
  for (const auto& c : cases) {
    auto p = Sandbox::confinedPath(folder, NSString::fromUTF16(c.name));
    EXPECT_EQ(p != nullptr, c.allowed) << ns_text::toUtf8(c.name);
    if (p) {
      EXPECT_TRUE(p->hasPrefix(folder));
    }
  }
}

TEST_F(FilesTest, KeychainItemsArePrivateAndSurviveARelaunch) {
  auto secret = "s3cret-token"_ns->dataUsingEncoding(NSUTF8StringEncoding);
  LogCapture log;
  auto item = NSDictionary::of({{kSecClass, kSecClassGenericPassword},
                                {kSecAttrService, "com.sorvel.reader"_ns},
                                {kSecAttrAccount, "deviceID"_ns},
                                {kSecValueData, secret}});
  EXPECT_EQ(SecItemAdd(item, nullptr), errSecSuccess);
  EXPECT_EQ(SecItemAdd(item, nullptr), errSecDuplicateItem);
  std::string file = SecKeychainItemFilePath();
  EXPECT_EQ(modeOf(file), 0600u);
  EXPECT_EQ(modeOf(Sandbox::keychainDirectory()), 0700u);

  Sandbox::relaunch();
  auto query = NSDictionary::of({{kSecClass, kSecClassGenericPassword},
                                 {kSecAttrService, "com.sorvel.reader"_ns},
                                 {kSecAttrAccount, "deviceID"_ns},
                                 {kSecReturnData, box(true)}});
  id result;
  ASSERT_EQ(SecItemCopyMatching(query, &result), errSecSuccess);
  EXPECT_TRUE(as<NSData>(result)->isEqualToData(secret));
  auto update = NSDictionary::of({{kSecValueData, "other"_ns->dataUsingEncoding(NSUTF8StringEncoding)}});
  EXPECT_EQ(SecItemUpdate(item, update), errSecSuccess);
  auto attrsQuery = NSDictionary::of({{kSecClass, kSecClassGenericPassword},
                                      {kSecAttrAccount, "deviceID"_ns},
                                      {kSecReturnAttributes, box(true)},
                                      {kSecMatchLimit, kSecMatchLimitAll}});
  ASSERT_EQ(SecItemCopyMatching(attrsQuery, &result), errSecSuccess);
  auto all = as<NSArray>(result);
  ASSERT_EQ(all->count(), 1u);
  EXPECT_FALSE(all->objectAtIndexAs<NSDictionary>(0)->objectForKey(kSecValueData));  // not asked for
  EXPECT_EQ(SecItemDelete(query), errSecSuccess);
  EXPECT_EQ(SecItemCopyMatching(query, &result), errSecItemNotFound);
  EXPECT_EQ(SecItemAdd(NSDictionary::of({{kSecAttrAccount, "x"_ns}}), nullptr), errSecParam);
  for (const auto& line : log.lines()) {
    EXPECT_EQ(line.find("s3cret"), std::string::npos);
    EXPECT_EQ(line.find("deviceID"), std::string::npos);
  }
}

TEST_F(FilesTest, ADamagedKeychainStartsEmptyWithAnError) {
  auto item = NSDictionary::of({{kSecClass, kSecClassGenericPassword},
                                {kSecAttrAccount, "a"_ns},
                                {kSecValueData, NSData::data()}});
  ASSERT_EQ(SecItemAdd(item, nullptr), errSecSuccess);
  Sandbox::relaunch();
  {
    std::ofstream out(SecKeychainItemFilePath(), std::ios::trunc);
    out << "<plist><array><dict><key>v_Data</key>";  // cut short
  }
  LogCapture log;
  auto query = NSDictionary::of({{kSecClass, kSecClassGenericPassword}, {kSecAttrAccount, "a"_ns}});
  EXPECT_EQ(SecItemCopyMatching(query, nullptr), errSecDecode);
  EXPECT_EQ(SecItemCopyMatching(query, nullptr), errSecItemNotFound);
  EXPECT_TRUE(log.contains("keychain: the item file is damaged"));
  EXPECT_TRUE(fs::exists(SecKeychainItemFilePath() + ".damaged"));
  EXPECT_EQ(SecItemAdd(item, nullptr), errSecSuccess);  // works again
}

TEST_F(FilesTest, UserDefaultsSurviveARelaunchAndKeepKinds) {
  auto defaults = NSUserDefaults::standardUserDefaults();
  defaults->registerDefaults(NSDictionary::of({{"fontSize"_ns, box(18)}}));
  EXPECT_EQ(defaults->integerForKey("fontSize"_ns), 18);
  defaults->setBool_forKey(true, "nightMode"_ns);
  defaults->setInteger_forKey(42, "lastBook"_ns);
  defaults->setDouble_forKey(0.75, "brightness"_ns);
  defaults->setObject_forKey(NSArray::of({"a"_ns, "b"_ns}), "recent"_ns);
  defaults->setObject_forKey("9"_ns, "asText"_ns);
  expectFaults(1, [&] { defaults->setObject_forKey(NSNull::null(), "bad"_ns); });
  Sandbox::relaunch();
  auto again = NSUserDefaults::standardUserDefaults();
  EXPECT_NE(again.get(), defaults.get());
  EXPECT_TRUE(again->boolForKey("nightMode"_ns));
  EXPECT_EQ(again->integerForKey("lastBook"_ns), 42);
  EXPECT_EQ(again->doubleForKey("brightness"_ns), 0.75);
  EXPECT_EQ(as<NSNumber>(again->objectForKey("nightMode"_ns))->kind(), NSNumber::Kind::Bool);
  EXPECT_EQ(again->stringArrayForKey("recent"_ns)->count(), 2u);
  EXPECT_EQ(again->integerForKey("asText"_ns), 9);
  EXPECT_EQ(again->stringForKey("lastBook"_ns)->utf8(), "42");
  EXPECT_EQ(again->integerForKey("fontSize"_ns), 0);  // registered defaults are not stored
  again->removeObjectForKey("nightMode"_ns);
  EXPECT_FALSE(again->objectForKey("nightMode"_ns));
  EXPECT_TRUE(again->synchronize());
}

TEST_F(FilesTest, FileManagerAndHandles) {
  auto fm = NSFileManager::defaultManager();
  auto dir = path("a/b/c");
  EXPECT_TRUE(fm->createDirectoryAtPath_withIntermediateDirectories_attributes_error(dir, true, nullptr, nullptr));
  bool isDir = false;
  EXPECT_TRUE(fm->fileExistsAtPath_isDirectory(dir, &isDir));
  EXPECT_TRUE(isDir);
  EXPECT_TRUE(fm->createFileAtPath_contents_attributes(path("a/b/one.txt"), "1"_ns->dataUsingEncoding(4), nullptr));
  EXPECT_TRUE(fm->createFileAtPath_contents_attributes(path("a/two.txt"), "22"_ns->dataUsingEncoding(4), nullptr));
  EXPECT_EQ(fm->contentsOfDirectoryAtPath_error(path("a"), nullptr)->componentsJoinedByString(","_ns)->utf8(),
            "b,two.txt");
  EXPECT_EQ(fm->subpathsAtPath(path("a"))->componentsJoinedByString(","_ns)->utf8(), "b,b/c,b/one.txt,two.txt");
  auto attrs = fm->attributesOfItemAtPath_error(path("a/two.txt"), nullptr);
  EXPECT_EQ(attrs->objectForKeyAs<NSNumber>(NSFileSize)->integerValue(), 2);
  Ref<NSError> error;
  EXPECT_TRUE(fm->copyItemAtPath_toPath_error(path("a"), path("copy"), &error));
  EXPECT_FALSE(fm->copyItemAtPath_toPath_error(path("a"), path("copy"), &error));  // exists
  EXPECT_TRUE(fm->moveItemAtPath_toPath_error(path("copy"), path("moved"), nullptr));
  EXPECT_TRUE(fm->contentsEqualAtPath_andPath(path("a/b/one.txt"), path("moved/b/one.txt")));
  // Removing a folder does not follow a link out of it.
  fs::create_symlink(root_ / "a", root_ / "moved" / "link");
  EXPECT_TRUE(fm->removeItemAtPath_error(path("moved"), nullptr));
  EXPECT_TRUE(fs::exists(root_ / "a" / "two.txt"));
  EXPECT_FALSE(fm->removeItemAtPath_error(path("moved"), &error));
  EXPECT_EQ(error->code(), ENOENT);

  auto h = NSFileHandle::fileHandleForUpdatingAtPath(path("a/two.txt"));
  ASSERT_TRUE(h);
  h->seekToEndOfFile();
  h->writeData("333"_ns->dataUsingEncoding(4));
  h->seekToFileOffset(1);
  EXPECT_EQ(NSString::alloc()->initWithData_encoding(h->readDataToEndOfFile(), 4)->utf8(), "2333");
  h->truncateFileAtOffset(1);
  h->closeFile();
  EXPECT_EQ(slurp(path("a/two.txt")), "2");
  EXPECT_FALSE(NSFileHandle::fileHandleForReadingAtPath(path("missing")));
  EXPECT_EQ(as<NSString>(NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true)->firstObject())
                ->utf8(),
            (root_ / "Home" / "Documents").string());
}

TEST_F(FilesTest, BackupExclusionIsAFileAttribute) {
  auto file = path("Home/Documents/book.epub");
  fs::create_directories(root_ / "Home" / "Documents");
  ASSERT_TRUE(NSData::data()->writeToFile_atomically(file, true));
  auto url = NSURL::fileURLWithPath(file);
  id value;
  ASSERT_TRUE(url->getResourceValue_forKey_error(&value, NSURLIsExcludedFromBackupKey, nullptr));
  EXPECT_FALSE(as<NSNumber>(value)->boolValue());
  Ref<NSError> error;
  ASSERT_TRUE(url->setResourceValue_forKey_error(box(true), NSURLIsExcludedFromBackupKey, &error))
      << error->description()->utf8();
  ASSERT_TRUE(url->getResourceValue_forKey_error(&value, NSURLIsExcludedFromBackupKey, nullptr));
  EXPECT_TRUE(as<NSNumber>(value)->boolValue());
  EXPECT_TRUE(url->setResourceValue_forKey_error(box(false), NSURLIsExcludedFromBackupKey, nullptr));
  ASSERT_TRUE(url->getResourceValue_forKey_error(&value, NSURLIsExcludedFromBackupKey, nullptr));
  EXPECT_FALSE(as<NSNumber>(value)->boolValue());
}

TEST_F(FilesTest, BundleVersionsAndLocalizedStrings) {
  auto bundleDir = root_ / "Reader.app";
  fs::create_directories(bundleDir / "zh-Hans.lproj");
  fs::create_directories(bundleDir / "en.lproj");
  NSDictionary::of({{"CFBundleShortVersionString"_ns, "5.3.1"_ns},
                    {"CFBundleVersion"_ns, "531"_ns},
                    {"CFBundleIdentifier"_ns, "com.sorvel.reader"_ns}})
      ->writeToFile_atomically(NSString::fromUTF8((bundleDir / "Info.plist").string()), true);
  {
    std::ofstream zh(bundleDir / "zh-Hans.lproj" / "Localizable.strings");
    zh << "/* the close button */\n\"STRING_CLOSE\" = \"关闭\";\n// a line comment\n"
          "\"STRING_QUOTE\" = \"say \\\"hi\\\"\\n\";\n";
    std::ofstream en(bundleDir / "en.lproj" / "Localizable.strings");
    en << "\"STRING_CLOSE\" = \"Close\";\n\"STRING_ONLY_EN\" = \"English only\";\n";
  }
  NSBundle::setMainBundlePath(NSString::fromUTF8(bundleDir.string()));
  auto b = NSBundle::mainBundle();
  EXPECT_EQ(as<NSString>(b->objectForInfoDictionaryKey("CFBundleShortVersionString"_ns))->utf8(), "5.3.1");
  EXPECT_EQ(b->bundleIdentifier()->utf8(), "com.sorvel.reader");
  SystemProfile::setPreferredLanguages({"zh-Hans-CN", "en-CN"});
  b->flushLocalizedStrings();
  EXPECT_EQ(NSLocalizedString("STRING_CLOSE"_ns, nullptr)->utf8(), "关闭");
  EXPECT_EQ(NSLocalizedString("STRING_QUOTE"_ns, nullptr)->utf8(), "say \"hi\"\n");
  EXPECT_EQ(NSLocalizedString("STRING_ONLY_EN"_ns, nullptr)->utf8(), "English only");
  EXPECT_EQ(NSLocalizedString("STRING_MISSING"_ns, nullptr)->utf8(), "STRING_MISSING");
  SystemProfile::setPreferredLanguages({"en"});
  b->flushLocalizedStrings();
  EXPECT_EQ(NSLocalizedString("STRING_CLOSE"_ns, nullptr)->utf8(), "Close");
  EXPECT_TRUE(b->pathForResource_ofType("Localizable"_ns, "strings"_ns));
  EXPECT_FALSE(b->pathForResource_ofType("../Info"_ns, "plist"_ns));
  EXPECT_FALSE(NSBundle::dictionaryFromStringsFileData("\"a\" = ;"_ns->dataUsingEncoding(4)));
  NSBundle::setMainBundlePath(nullptr);
}

TEST_F(FilesTest, URLs) {
  struct Case {
    const char* text;
    const char* scheme;
    const char* host;
    const char* path;
    const char* query;
  } cases[] = {
      {"http://user:pw@example.com:8080/a/b.html?x=1#top", "http", "example.com", "/a/b.html", "x=1"},
      {"https://example.com", "https", "example.com", "", nullptr},
      {"file:///tmp/a%20b.txt", "file", "", "/tmp/a b.txt", nullptr},
      {"sorvel://open?book_id=42", "sorvel", "open", "", "book_id=42"},
      {"http://[::1]:80/", "http", "::1", "/", nullptr},
  };
  for (const auto& c : cases) {
    auto u = NSURL::URLWithString(nsstr(c.text));
    ASSERT_TRUE(u) << c.text;
    EXPECT_EQ(u->scheme()->utf8(), c.scheme);
    EXPECT_EQ(u->host() ? u->host()->utf8() : "", c.host) << c.text;
    EXPECT_EQ(u->path()->utf8(), c.path) << c.text;
    EXPECT_EQ(u->query() ? u->query()->utf8() : "(none)", c.query ? c.query : "(none)") << c.text;
    EXPECT_EQ(u->absoluteString()->utf8(), c.text);
  }
  for (const char* bad : {"has space", "http://a.com/中", "bad%zz", ""})
    EXPECT_FALSE(NSURL::URLWithString(nsstr(bad))) << bad;
  auto base = NSURL::URLWithString("http://a/b/c/d;p?q"_ns);
  struct Rel {
    const char* rel;
    const char* want;
  } rels[] = {{"g", "http://a/b/c/g"}, {"../g", "http://a/b/g"}, {"/g", "http://a/g"},
              {"?y", "http://a/b/c/d;p?y"}, {"../../../g", "http://a/g"}, {"//h/x", "http://h/x"}};
  for (const auto& r : rels)
    EXPECT_EQ(NSURL::URLWithString_relativeToURL(nsstr(r.rel), base)->absoluteString()->utf8(), r.want) << r.rel;
  auto f = NSURL::fileURLWithPath_isDirectory("/tmp/my books"_ns, true);
  EXPECT_EQ(f->absoluteString()->utf8(), "file:///tmp/my%20books/");
  EXPECT_EQ(f->URLByAppendingPathComponent("a#1.epub"_ns)->path()->utf8(), "/tmp/my books/a#1.epub");
  auto comps = NSURLComponents::componentsWithString("http://x.com/s?q=a%20b&empty&k=v"_ns);
  auto items = comps->queryItems();
  ASSERT_EQ(items->count(), 3u);
  EXPECT_EQ(items->objectAtIndexAs<NSURLQueryItem>(0)->value()->utf8(), "a b");
  EXPECT_FALSE(items->objectAtIndexAs<NSURLQueryItem>(1)->value());
  comps->setQueryItems(NSArray::of({NSURLQueryItem::queryItemWithName_value("q"_ns, "1&2=3"_ns)}));
  EXPECT_EQ(comps->string()->utf8(), "http://x.com/s?q=1%262%3D3");
}

}  // namespace
