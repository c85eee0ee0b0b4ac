#include "Classes/EngineBridge/Header/QVStreamWrapper.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Classes/EngineBridge/BridgeTestUtil.h"
#include "Engine/Kernel/Archive/Header/IQvArchive.h"

using bridge_test::MemoryStream;
using bridge_test::ns;
using bridge_test::readFile;
using bridge_test::TempDir;

namespace {

std::string bytesOf(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + 3);
  return s;
}

// What an asynchronous save reported, once the main queue ran its blocks.
struct AsyncSave {
  std::vector<int> progress;
  int completes = 0;
  int failures = 0;
};

AsyncSave saveAsync(const Ref<QVStreamWrapper>& w, const std::string& path) {
  auto out = std::make_shared<AsyncSave>();
  w->asyncSaveToFile_progressBlock_completeBlock_failedBlock(
      ns(path), [out](int p) { out->progress.push_back(p); }, [out] { ++out->completes; },
      [out] { ++out->failures; });
  RunLoop::main().runUntilIdle();
  return *out;
}

std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  return names;
}

}  // namespace

TEST(QVStreamWrapper, ReadsOwnClone) {
  MemoryStream source(bytesOf(130));
  auto w = QVStreamWrapper::alloc()->initWithStream_andMimeType(&source, ns("audio/mpeg"));
  ASSERT_TRUE(w);
  EXPECT_EQ(w->mimeType()->utf8(), "audio/mpeg");
  EXPECT_EQ(w->readDataOfLength(10), nullptr);  // not open yet: the read fails
  ASSERT_TRUE(w->open());
  EXPECT_EQ(w->contentLength(), 130u);
  ASSERT_TRUE(w->seek(100));
  EXPECT_FALSE(w->seek(131));
  // 100 asked 30 bytes before the end: 30, then nothing.
  auto tail = w->readDataOfLength(100);
  ASSERT_TRUE(tail);
  EXPECT_EQ(tail->length(), 30u);
  EXPECT_EQ(std::string(static_cast<const char*>(tail->bytes()), 30), bytesOf(130).substr(100));
  EXPECT_EQ(w->readDataOfLength(100), nullptr);
  ASSERT_TRUE(w->seek(0));
  auto all = w->readAll();
  ASSERT_TRUE(all);
  EXPECT_EQ(all->length(), 130u);
  // The stream it was given was never opened or moved.
  EXPECT_EQ(source.GetState(), QV_STATE_READY);
  EXPECT_EQ(source.Tell(), 0);
  EXPECT_EQ(QVStreamWrapper::alloc()->initWithStream_andMimeType(nullptr, nullptr), nullptr);
}

TEST(QVStreamWrapper, SavesInPiecesWithProgress) {
  TempDir dir;
  MemoryStream source(bytesOf(2560));
  auto w = QVStreamWrapper::alloc()->initWithStream_andMimeType(&source, nullptr);
  const std::string target = dir.file("media/clip.mp3");  // the folder is made
  const AsyncSave r = saveAsync(w, target);
  EXPECT_EQ(r.progress, (std::vector<int>{40, 80, 100}));
  EXPECT_EQ(r.completes, 1);
  EXPECT_EQ(r.failures, 0);
  EXPECT_EQ(*source.reads, (std::vector<int64_t>{1024, 1024, 512}));
  EXPECT_EQ(readFile(target), bytesOf(2560));
  EXPECT_EQ(filesIn(dir.file("media")), std::vector<std::string>{"clip.mp3"});

  // A file already there is kept and counts as saved.
  MemoryStream other(bytesOf(10));
  auto w2 = QVStreamWrapper::alloc()->initWithStream_andMimeType(&other, nullptr);
  const AsyncSave again = saveAsync(w2, target);
  EXPECT_EQ(again.completes, 1);
  EXPECT_TRUE(again.progress.empty());
  EXPECT_TRUE(w2->saveToFile(ns(target)));
  EXPECT_EQ(readFile(target), bytesOf(2560));
}

TEST(QVStreamWrapper, FailedReadLeavesNoFile) {
  TempDir dir;
  // The resource breaks after 1,500 of its 2,560 bytes.
  MemoryStream broken(bytesOf(2560), 1500);
  auto w = QVStreamWrapper::alloc()->initWithStream_andMimeType(&broken, nullptr);
  const AsyncSave r = saveAsync(w, dir.file("clip.mp3"));
  EXPECT_EQ(r.failures, 1);
  EXPECT_EQ(r.completes, 0);
  EXPECT_EQ(r.progress, (std::vector<int>{40, 59}));  // what was copied before the break
  EXPECT_TRUE(filesIn(dir.path()).empty());
  EXPECT_FALSE(w->saveToFile(ns(dir.file("clip.mp3"))));
  EXPECT_TRUE(filesIn(dir.path()).empty());
  // So the next save copies the whole resource.
  MemoryStream good(bytesOf(2560));
  EXPECT_TRUE(QVStreamWrapper::alloc()->initWithStream_andMimeType(&good, nullptr)->saveToFile(
      ns(dir.file("clip.mp3"))));
  EXPECT_EQ(readFile(dir.file("clip.mp3")), bytesOf(2560));
}

TEST(QVStreamWrapper, UnwritableTargetFails) {
  TempDir dir;
  dir.write("file", "x");
  MemoryStream source(bytesOf(100));
  auto w = QVStreamWrapper::alloc()->initWithStream_andMimeType(&source, nullptr);
  // The parent is a file: nothing can be written under it.
  EXPECT_FALSE(w->saveToFile(ns(dir.file("file/clip.mp3"))));
  const AsyncSave r = saveAsync(w, dir.file("file/clip.mp3"));
  EXPECT_EQ(r.failures, 1);
  EXPECT_EQ(r.completes, 0);
}

TEST(QVStreamWrapper, BookEntryMatchesTheCommandLine) {
  const std::string book = std::string(SORVEL_CORPUS) + "/epub/moby-dick.epub";
  const std::string cli = std::string(SORVEL_BINARY_DIR) + "/tools/sorvel-cli";
  if (!std::filesystem::exists(book) || !std::filesystem::exists(cli)) GTEST_SKIP();
  std::unique_ptr<IQvArchive> archive(CreateArchiveFromPath(QV_ARCHIVE_ZIP, book.c_str()));
  ASSERT_TRUE(archive);
  // The largest entry.
  int32_t entry = -1;
  for (int32_t i = 0; i < archive->GetEntryCount(); ++i)
    if (entry < 0 || archive->GetEntrySize(i) > archive->GetEntrySize(entry)) entry = i;
  ASSERT_GE(entry, 0);
  char* rawName = archive->GetEntryName(entry);
  const std::string name = rawName;
  std::free(rawName);
  std::unique_ptr<IQvStream> stream(archive->OpenEntry(entry));
  ASSERT_TRUE(stream);
  auto w = QVStreamWrapper::alloc()->initWithStream_andMimeType(stream.get(), nullptr);
  ASSERT_TRUE(w);
  TempDir dir;
  ASSERT_TRUE(w->saveToFile(ns(dir.file("entry"))));

  const std::string command = "'" + cli + "' extract '" + book + "' '" + name + "' > '" +
                              dir.file("cli") + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::string ours = readFile(dir.file("entry"));
  EXPECT_GT(ours.size(), 1024u);
  EXPECT_TRUE(ours == readFile(dir.file("cli"))) << name;
}
