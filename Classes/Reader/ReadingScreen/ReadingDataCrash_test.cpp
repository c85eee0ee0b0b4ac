// The app killed while it saves a book's reading data: between writing the
// temporary file and renaming it over ReadingData.xml. Each launch is a
// process of its own (this test program run again on one stage), so the
// crash is a real end of the process with nothing cleaned up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Library/Header/BookManagerDB.h"
#include "Classes/Reader/Header/ReadingViewDataSource.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Classes/TestSupport/ReadingScreen/Header/ReadingScreenTestDevice.h"
#include "Classes/ReadingData/Header/ReadingDataModel.h"
#include "Platform/TestKit/Header/TestKit.h"

namespace fs = std::filesystem;

namespace {

constexpr int kCrashed = 86;
bool crashOnRename = false;

}  // namespace

// Every rename of the program passes here; armed, the one onto a reading-data
// file ends the process first, as a kill at that moment would.
extern "C" int rename(const char* from, const char* to) {
  const size_t n = std::strlen(to);
  constexpr char kName[] = "/ReadingData.xml";
  if (crashOnRename && n >= sizeof kName - 1 && std::strcmp(to + n - (sizeof kName - 1), kName) == 0)
    ::_exit(kCrashed);
  return ::renameat(AT_FDCWD, from, AT_FDCWD, to);
}

namespace {

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string book() { return std::string(SORVEL_SOURCE_DIR) + "/../shared/corpus/epub/moby-dick.epub"; }

class ReadingDataCrashTest : public TestKit::UITestCase {
 protected:
  // One launch on the device in `root`: the app's start, what `stage` does,
  // and the end of the process. Answers its exit status.
  static int launch(const fs::path& root, const std::string& stage) {
    // Everything the child needs is made before the fork: it only execs.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::vector<std::string> env = {"SORVEL_CRASH_ROOT=" + root.string(), "SORVEL_CRASH_STAGE=" + stage};
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "SORVEL_CRASH_", 13) != 0) env.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string filter = "--gtest_filter=ReadingDataCrashTest.OneLaunch";
    char* argv[] = {const_cast<char*>(self.c_str()), filter.data(), nullptr};
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::execve(self.c_str(), argv, envp.data());
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  static fs::path readingDataFile(const fs::path& root) {
    for (auto& e : fs::recursive_directory_iterator(root))
      if (e.path().filename() == "ReadingData.xml") return e.path();
    return {};
  }
};

// A launch as the parent test runs it; skipped when run alone.
TEST_F(ReadingDataCrashTest, OneLaunch) {
  const char* root = std::getenv("SORVEL_CRASH_ROOT");
  const char* stage = std::getenv("SORVEL_CRASH_STAGE");
  if (!root || !stage) GTEST_SKIP() << "a stage of ReadingDataCrashTest.KilledBeforeTheRename";
  Ref<AccountManager> hub;
  ASSERT_TRUE(reading_screen_test::startReadingDeviceAt(root, SORVEL_APP_BUNDLE, SORVEL_BINARY_DIR, &hub));
  const fs::path idFile = fs::path(root) / "book-id";
  Ref<NSString> bookID;
  if (std::string(stage) == "read") {
    auto info = hub->bookManager()->importExternalFile_excludeFromBackup(NSURL::fileURLWithPath(nsstr(book())), false);
    ASSERT_TRUE(info);
    bookID = info->bookID();
    std::ofstream(idFile) << bookID->utf8();
  } else {
    bookID = nsstr(readAll(idFile));
  }
  // "read" leaves the book in chapter 10, "crash" dies saving chapter 20.
  const int chapter = std::string(stage) == "read" ? 10 : 20;
  auto screen = ReadingViewController::alloc()->initWithBookPath_orBookID_position_withPassword_error(
      nullptr, bookID, QVFlowPositionMake(chapter, 0, 0), nullptr, nullptr);
  ASSERT_TRUE(screen);
  ASSERT_EQ(screen->currentFlowPosition().chapterIndex, chapter);
  // The place the reading view records for the page it shows.
  screen->readingDataSource()->dataModel()->setCurPos(QVFlowPositionMake(chapter, 0, 0));
  crashOnRename = std::string(stage) == "crash";
  screen->prepareCloseBook();
  crashOnRename = false;
  screen->onClose();
  TestKit::runUntilIdle();
  EXPECT_TRUE(DocKernelAdapter::destroy());
  hub = nullptr;
  AccountManager::resetSharedManager();
  AccountManager::clearMakers();
  BookManagerDB::closeDatabase();
}

TEST_F(ReadingDataCrashTest, KilledBeforeTheRenameKeepsThePreviousFileAndPlace) {
  if (!fs::exists(book())) GTEST_SKIP() << "no corpus";
  if (!fs::exists(reading_screen_test::kSerif)) GTEST_SKIP() << "fonts-dejavu-core is needed";
  const fs::path root = fs::temp_directory_path() / ("reading-crash-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root);

  ASSERT_EQ(launch(root, "read"), 0);
  const fs::path file = readingDataFile(root);
  ASSERT_FALSE(file.empty());
  const std::string saved = readAll(file);
  ASSERT_NE(saved.find("</"), std::string::npos);

  ASSERT_EQ(launch(root, "crash"), kCrashed);
  EXPECT_EQ(readAll(file), saved) << "the previous file was touched";
  // The temporary copy was written whole and left behind by the crash.
  bool leftover = false;
  for (auto& e : fs::directory_iterator(file.parent_path()))
    leftover = leftover || e.path().filename().string().rfind(".ReadingData.xml.tmp-", 0) == 0;
  EXPECT_TRUE(leftover) << "the crash did not come after the temporary write";

  // The next launch: the file reads, and the book opens where it was left.
  Ref<AccountManager> hub;
  ASSERT_TRUE(reading_screen_test::startReadingDeviceAt(root, SORVEL_APP_BUNDLE, SORVEL_BINARY_DIR, &hub));
  auto screen = ReadingViewController::alloc()->initWithBookPath_orBookID_withPassword_error(
      nullptr, nsstr(readAll(root / "book-id")), nullptr, nullptr);
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->currentFlowPosition().chapterIndex, 10);
  screen->onClose();
  TestKit::runUntilIdle();
  EXPECT_TRUE(DocKernelAdapter::destroy());
  hub = nullptr;
  AccountManager::resetSharedManager();
  AccountManager::clearMakers();
  BookManagerDB::closeDatabase();
  std::error_code ec;
  fs::remove_all(root, ec);
}

}  // namespace
