// A save that fails at any step (the write, a short write, the fsync, a
// process killed before the rename) leaves the old file as it was. The
// faults are put in by this test program's own write, fsync and rename,
// which stand before the C library's for every caller in the process;
// unarmed, they pass every call through.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Classes/ReadingData/Header/ReadingDataModel.h"
#include "Classes/TestSupport/Header/TestSandbox.h"

namespace {

enum class Fault { None, WriteError, ShortWrite, FsyncError, KillBeforeRename };

std::atomic<Fault> gFault{Fault::None};
std::atomic<bool> gShortWritten{false};

constexpr const char* kTemporary = "/.ReadingData.xml.tmp-";

bool IsTemporaryFile(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[4096];
  const ssize_t n = ::readlink(link, target, sizeof target - 1);
  if (n <= 0) return false;
  target[n] = '\0';
  return std::strstr(target, kTemporary) != nullptr;
}

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

ssize_t RealWrite(int fd, const void* bytes, size_t n) {
  static const auto next = Next<ssize_t (*)(int, const void*, size_t)>("write");
  return next(fd, bytes, n);
}

}  // namespace

extern "C" {
ssize_t write(int fd, const void* bytes, size_t n) {
  const Fault f = gFault.load();
  if ((f == Fault::WriteError || f == Fault::ShortWrite) && IsTemporaryFile(fd)) {
    if (f == Fault::ShortWrite && !gShortWritten.exchange(true)) return RealWrite(fd, bytes, n / 2);
    errno = f == Fault::WriteError ? EIO : ENOSPC;
    return -1;
  }
  return RealWrite(fd, bytes, n);
}

int fsync(int fd) {
  if (gFault.load() == Fault::FsyncError && IsTemporaryFile(fd)) {
    errno = EIO;
    return -1;
  }
  static const auto next = Next<int (*)(int)>("fsync");
  return next(fd);
}

int rename(const char* from, const char* to) noexcept {
  if (gFault.load() == Fault::KillBeforeRename && std::strstr(from, kTemporary)) ::raise(SIGKILL);
  static const auto next = Next<int (*)(const char*, const char*)>("rename");
  return next(from, to);
}
}

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ReadingDataSaveFaults, EachStepLeavesTheOldFile) {
  test_support::TestFolder folder("reading_data_faults");
  const fs::path dir = folder.path();
  const fs::path file = dir / "ReadingData.xml";
  auto path = nsstr(file.string());
  int posted = 0;
  auto token = NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
      kNotifyReadingDataSave, nullptr, nullptr, [&](const Ref<NSNotification>&) { ++posted; });

  auto old = ReadingDataModel::alloc()->initWithPath(path);
  old->loadDataWithoutDocument();
  old->addBookMark(BookmarkModel::alloc()->initWithBookWrapper_content_refPos(nullptr, "kept"_ns, {1, 0, 0}));
  ASSERT_TRUE(old->saveDocument());
  const std::string before = ReadAll(file);

  struct Case {
    const char* what;
    Fault fault;
  } cases[] = {
      {"write error", Fault::WriteError},
      {"short write, then a full disk", Fault::ShortWrite},
      {"fsync error", Fault::FsyncError},
      {"killed before the rename", Fault::KillBeforeRename},
  };
  for (const auto& c : cases) {
    auto m = ReadingDataModel::alloc()->initWithPath(path);
    m->loadDataWithoutDocument();
    for (int i = 0; i < 500; ++i) {
      m->addBookMark(BookmarkModel::alloc()->initWithBookWrapper_content_refPos(nullptr, "new"_ns, {i + 2, 0, 0}));
    }
    posted = 0;
    if (c.fault == Fault::KillBeforeRename) {
      const pid_t child = fork();
      if (child == 0) {
        gFault = c.fault;
        m->saveDocument();
        _exit(0);
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << c.what << ": the save got past the rename";
    } else {
      gShortWritten = false;
      gFault = c.fault;
      const bool saved = m->saveDocument();
      gFault = Fault::None;
      EXPECT_FALSE(saved) << c.what;
      EXPECT_EQ(posted, 0) << c.what;
    }
    EXPECT_EQ(ReadAll(file), before) << c.what;
    auto again = ReadingDataModel::alloc()->initWithPath(path);
    again->loadDataWithoutDocument();
    ASSERT_EQ(again->bookMarks().size(), 1u) << c.what;
    EXPECT_EQ(again->bookMarks()[0]->content()->utf8(), "kept") << c.what;
  }
  // Unarmed, the same save goes through.
  auto m = ReadingDataModel::alloc()->initWithPath(path);
  m->loadDataWithoutDocument();
  m->addBookMark(BookmarkModel::new_());
  posted = 0;
  EXPECT_TRUE(m->saveDocument());
  EXPECT_EQ(posted, 1);
  NSNotificationCenter::defaultCenter()->removeObserver(token);
}

}  // namespace
