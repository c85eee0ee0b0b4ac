// Every entry of every corpus EPUB, read through the engine, must equal what
// the system's unzip extracts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Kernel/Archive/ArchiveTestUtil.h"
#include "Engine/Kernel/Archive/Header/IQvArchive.h"
#include "Engine/Kernel/TestSupport/EpubCorpus.h"

using namespace qv_archive_test;

namespace {

TEST(ZipCorpus, EveryEntryMatchesUnzip) {
  const std::vector<std::string> books = sorvel_corpus::EpubBooks();
  if (books.empty()) GTEST_SKIP() << "no EPUB corpus at " << SORVEL_CORPUS;
  if (!HaveCommand("unzip")) GTEST_SKIP() << "unzip is not installed";
  for (const std::string& book : books) {
    SCOPED_TRACE(book);
    // unzip -p writes the files in directory order, which is archive order.
    std::string expected;
    int status = -1;
    ASSERT_TRUE(RunCommand("unzip -p " + ShellQuote(book), &expected, &status));
    ASSERT_EQ(status, 0);
    ArchivePtr archive(CreateArchive(
        QV_ARCHIVE_ZIP, UnicodeString(std::wstring(book.begin(), book.end()).c_str())));
    ASSERT_NE(archive, nullptr);
    size_t at = 0;
    for (int32_t i = 0; i < archive->GetEntryCount(); ++i) {
      if (!archive->IsFileEntry(i)) continue;
      const std::string name = EntryName(archive.get(), i);
      SCOPED_TRACE(name);
      const size_t size = static_cast<size_t>(archive->GetEntrySize(i));
      ASSERT_LE(at + size, expected.size());
      const std::string want = expected.substr(at, size);
      at += size;
      std::string whole;
      ASSERT_TRUE(ReadWhole(archive.get(), i, &whole));
      EXPECT_TRUE(whole == want);
      bool ok = false;
      EXPECT_TRUE(ReadThroughStream(archive.get(), i, &ok) == want);
      EXPECT_TRUE(ok);
      EXPECT_EQ(archive->FindEntry(name.c_str(), 0), i);
    }
    EXPECT_EQ(at, expected.size());
  }
}

}  // namespace
