// The ZIP archive: directory search, the local-header walk, entry streams,
// hostile headers and SaveAs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Engine/Codecs/Base/Header/CodecBase.h"
#include "Engine/Kernel/Archive/ArchiveTestUtil.h"
#include "Engine/Kernel/Archive/Header/IQvArchive.h"

using namespace qv_archive_test;

namespace {

std::string Repeat(const std::string& unit, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += unit;
  return out;
}

const std::vector<TestEntry>& SampleEntries() {
  static const std::vector<TestEntry> entries = {
      {"mimetype", "application/epub+zip"},
      {"OEBPS/", ""},
      {"OEBPS/chapter.xhtml", Repeat("<p>Hello, reader.</p>\n", 400), true},
      {"OEBPS/empty.txt", ""},
      {"OEBPS/Deflated-Empty", "", true},
  };
  return entries;
}

// A book's archive opens its file once: every entry reads through that one
// open file, so entries still read after the path is gone.
TEST(ZipArchive, EntriesOfAFileReadThroughTheOneOpening) {
  const BuiltZip zip = BuildZip(SampleEntries());
  char pattern[] = "/tmp/qvzip-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string path = std::string(pattern) + "/book.zip";
  std::ofstream(path, std::ios::binary) << zip.bytes;
  ArchivePtr archive(CreateArchive(QV_ARCHIVE_ZIP, UnicodeString(std::wstring(path.begin(), path.end()).c_str())));
  ASSERT_NE(archive, nullptr);
  ASSERT_EQ(std::remove(path.c_str()), 0);
  ASSERT_EQ(std::remove(pattern), 0);
  for (int32_t i : {0, 2}) {
    SCOPED_TRACE(i);
    bool ok = false;
    EXPECT_EQ(ReadThroughStream(archive.get(), i, &ok), SampleEntries()[static_cast<size_t>(i)].data);
    EXPECT_TRUE(ok);
    std::string whole;
    EXPECT_TRUE(ReadWhole(archive.get(), i, &whole));
    EXPECT_EQ(whole, SampleEntries()[static_cast<size_t>(i)].data);
  }
}

TEST(ZipArchive, ReadsEntriesOfADirectory) {
  const BuiltZip zip = BuildZip(SampleEntries());
  ArchivePtr archive(OpenZipBytes(zip.bytes));
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(archive->GetArchiveType(), QV_ARCHIVE_ZIP);
  EXPECT_EQ(archive->Refresh(), 0);
  EXPECT_EQ(archive->Reserved4(), 0);
  ASSERT_EQ(archive->GetEntryCount(), 5);
  for (int32_t i = 0; i < 5; ++i) {
    const TestEntry& want = SampleEntries()[i];
    SCOPED_TRACE(want.name);
    EXPECT_EQ(EntryName(archive.get(), i), want.name);
    const bool folder = want.name.back() == '/';
    EXPECT_EQ(archive->IsFileEntry(i), !folder);
    if (folder) {
      EXPECT_EQ(archive->GetEntrySize(i), -1);
      EXPECT_EQ(archive->OpenEntry(i), nullptr);
      EXPECT_EQ(archive->ReadEntry(i), nullptr);
      continue;
    }
    EXPECT_EQ(archive->GetEntrySize(i), static_cast<int64_t>(want.data.size()));
    std::string whole;
    ASSERT_TRUE(ReadWhole(archive.get(), i, &whole));
    EXPECT_EQ(whole, want.data);
    bool ok = false;
    EXPECT_EQ(ReadThroughStream(archive.get(), i, &ok), want.data);
    EXPECT_TRUE(ok);
  }
}

TEST(ZipArchive, EntryStreamKinds) {
  const BuiltZip zip = BuildZip(SampleEntries());
  ArchivePtr archive(OpenZipBytes(zip.bytes));
  ASSERT_NE(archive, nullptr);
  StreamPtr stored(archive->OpenEntry(0));
  StreamPtr deflated(archive->OpenEntry(2));
  ASSERT_NE(stored, nullptr);
  ASSERT_NE(deflated, nullptr);
  EXPECT_EQ(stored->GetKind(), QV_STREAM_WINDOW);
  EXPECT_EQ(deflated->GetKind(), QV_STREAM_ZIPENTRY);
  EXPECT_EQ(stored->GetState(), QV_STATE_READY);
  // Entry streams hold their own clone and outlive the archive.
  archive.reset();
  ASSERT_EQ(deflated->Open(QV_STATE_READ), 0);
  std::string text(static_cast<size_t>(deflated->GetSize()), '\0');
  ASSERT_EQ(deflated->Read(text.data(), static_cast<int64_t>(text.size()), nullptr), 0);
  EXPECT_EQ(text, SampleEntries()[2].data);
}

TEST(ZipArchive, IndexChecks) {
  const BuiltZip zip = BuildZip(SampleEntries());
  ArchivePtr archive(OpenZipBytes(zip.bytes));
  ASSERT_NE(archive, nullptr);
  for (int32_t bad : {-1, 5, 1000}) {
    EXPECT_EQ(archive->GetEntryName(bad), nullptr);
    EXPECT_EQ(archive->GetEntrySize(bad), -1);
    EXPECT_FALSE(archive->IsFileEntry(bad));
    EXPECT_EQ(archive->OpenEntry(bad), nullptr);
    EXPECT_EQ(archive->ReadEntry(bad), nullptr);
    EXPECT_EQ(archive->SetEntryData("x", 1, bad), QV_ARCHIVE_BADARG);
  }
}

TEST(ZipArchive, FindEntry) {
  const BuiltZip zip = BuildZip(SampleEntries());
  ArchivePtr archive(OpenZipBytes(zip.bytes));
  ASSERT_NE(archive, nullptr);
  struct Case {
    const char* name;
    int32_t ignoreCase;
    int32_t want;
  } cases[] = {
      {"OEBPS/chapter.xhtml", 0, 2},
      {"oebps/CHAPTER.xhtml", 0, -1},  // case matters without the flag
      {"oebps/CHAPTER.xhtml", 1, 2},
      {"oebps/CHAPTER.xhtml", 7, 2},  // any non-zero flag folds
      {"OEBPS", 0, -1},               // a folder needs its '/'
      {"OEBPS/", 0, 1},
      {"OEBPS/chapter", 0, -1},  // a prefix never matches
      {"OEBPS/chapter.xhtml2", 0, -1},
      {"", 0, -1},
      {nullptr, 0, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(archive->FindEntry(c.name, c.ignoreCase), c.want) << (c.name ? c.name : "null");
  }
}

TEST(ZipArchive, NameWithZeroByteIsNotHandedOut) {
  const BuiltZip zip = BuildZip({{std::string("a\0b", 3), "x"}});
  ArchivePtr archive(OpenZipBytes(zip.bytes));
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(archive->GetEntryName(0), nullptr);
  EXPECT_TRUE(archive->IsFileEntry(0));
}

TEST(ZipArchive, LongestCommentOpens) {
  const BuiltZip zip = BuildZip({{"a.txt", "alpha"}}, std::string(65535, 'c'));
  ArchivePtr archive(OpenZipBytes(zip.bytes));
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(archive->GetEntryCount(), 1);
  std::string text;
  ASSERT_TRUE(ReadWhole(archive.get(), 0, &text));
  EXPECT_EQ(text, "alpha");
}

// End-record signatures that occur before the real record must be passed
// over; the comment holds each fake so it sits inside the searched tail.
TEST(ZipArchive, FalseEndRecordsAreSkipped) {
  auto fake = [](uint32_t disk, uint32_t count, uint32_t size, uint32_t offset) {
    std::string r;
    Put32(&r, 0x06054b50);
    Put16(&r, disk);
    Put16(&r, 0);
    Put16(&r, count);
    Put16(&r, count);
    Put32(&r, size);
    Put32(&r, offset);
    Put16(&r, 0);
    return r;
  };
  const struct {
    const char* why;
    std::string record;
  } cases[] = {
      {"disk byte not zero", fake(1, 1, 0, 0)},
      {"zero entries", fake(0, 0, 0, 0)},
      {"directory does not fit before it", fake(0, 1, 0x1000, 0x7FFFFFF0)},
      {"offset that wraps in 32 bits", fake(0, 1, 0x10, 0xFFFFFFF0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // The fake goes into the data of the last entry, before the directory.
    const BuiltZip zip = BuildZip({{"a.txt", "alpha"}, {"b.bin", c.record + "tail"}});
    ArchivePtr archive(OpenZipBytes(zip.bytes));
    ASSERT_NE(archive, nullptr);
    ASSERT_EQ(archive->GetEntryCount(), 2);
    EXPECT_EQ(EntryName(archive.get(), 1), "b.bin");
  }
}

TEST(ZipArchive, CountLargerThanDirectoryKeepsWhatIsThere) {
  std::vector<TestEntry> entries;
  for (int i = 0; i < 5; ++i) entries.push_back({"f" + std::to_string(i), "data"});
  const BuiltZip zip = BuildZip(entries, "", 10);
  ArchivePtr archive(OpenZipBytes(zip.bytes));
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(archive->GetEntryCount(), 5);
}

TEST(ZipArchive, WrappedEntryCountReadsWholeDirectory) {
  std::vector<TestEntry> entries;
  entries.reserve(70000);
  for (int i = 0; i < 70000; ++i) entries.push_back({std::to_string(i), ""});
  const BuiltZip zip = BuildZip(entries);  // count fields hold 70000 & 0xFFFF = 4464
  ArchivePtr archive(OpenZipBytes(zip.bytes));
  ASSERT_NE(archive, nullptr);
  ASSERT_EQ(archive->GetEntryCount(), 70000);
  EXPECT_EQ(EntryName(archive.get(), 69999), "69999");
}

TEST(ZipArchive, DamagedDirectoryKeepsEntriesBeforeTheDamage) {
  BuiltZip zip = BuildZip({{"a", "1"}, {"b", "2"}, {"c", "3"}});
  zip.bytes[zip.centralOffsets[2]] = 'X';
  ArchivePtr archive(OpenZipBytes(zip.bytes));
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(archive->GetEntryCount(), 2);
}

TEST(ZipArchive, CutTailOpensThroughLocalHeaders) {
  const std::vector<TestEntry> entries = {
      {"mimetype", "application/epub+zip"},
      {"text.xhtml", Repeat("words ", 300), true},
      {"more.txt", "more"},
  };
  const BuiltZip zip = BuildZip(entries);
  const struct {
    const char* why;
    size_t cut;
    int32_t count;
  } cases[] = {
      {"inside the central directory", zip.centralStart + 20, 3},
      {"right after the data", zip.centralStart, 3},
      {"inside the last entry's data", zip.localOffsets[2] + 32, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string cut = zip.bytes.substr(0, c.cut);
    ArchivePtr archive(OpenZipBytes(cut));
    ASSERT_NE(archive, nullptr);
    ASSERT_EQ(archive->GetEntryCount(), c.count);
    for (int32_t i = 0; i < c.count; ++i) {
      EXPECT_EQ(EntryName(archive.get(), i), entries[i].name);
      std::string text;
      ASSERT_TRUE(ReadWhole(archive.get(), i, &text));
      EXPECT_EQ(text, entries[i].data);
    }
  }
}

TEST(ZipArchive, LocalWalkStopsAfterDataDescriptorEntry) {
  const BuiltZip zip = BuildZip({{"a.txt", "alpha", true, true}, {"b.txt", "beta"}});
  const std::string cut = zip.bytes.substr(0, zip.centralStart);
  ArchivePtr archive(OpenZipBytes(cut));
  ASSERT_NE(archive, nullptr);
  // Its local header has no sizes, so the walk cannot find the next one.
  EXPECT_EQ(archive->GetEntryCount(), 1);
}

TEST(ZipArchive, DataDescriptorEntryReadsThroughDirectory) {
  const BuiltZip zip = BuildZip({{"a.txt", Repeat("alpha ", 50), true, true}, {"b.txt", "beta"}});
  ArchivePtr archive(OpenZipBytes(zip.bytes));
  ASSERT_NE(archive, nullptr);
  std::string text;
  ASSERT_TRUE(ReadWhole(archive.get(), 0, &text));
  EXPECT_EQ(text, Repeat("alpha ", 50));
}

TEST(ZipArchive, UnopenableInputs) {
  const BuiltZip good = BuildZip({{"a", "1"}});
  BuiltZip noLocal = good;
  noLocal.bytes[0] = 'X';
  const struct {
    const char* why;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"text", "just some text, not a zip"},
      {"end record only", good.bytes.substr(good.endRecord)},
      {"no end record, no local header", noLocal.bytes.substr(0, noLocal.centralStart)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(OpenZipBytes(c.bytes), nullptr);
  }
  // A stream that is already open is refused.
  IQvStream* open = CreateMemoryStream(good.bytes.data(), static_cast<int64_t>(good.bytes.size()),
                                       static_cast<int64_t>(good.bytes.size()));
  ASSERT_EQ(open->Open(QV_STATE_READ), 0);
  EXPECT_EQ(CreateArchiveOnStream(QV_ARCHIVE_ZIP, open), nullptr);
  EXPECT_EQ(CreateArchiveOnStream(QV_ARCHIVE_ZIP, nullptr), nullptr);
}

// Headers that lie about sizes get a failure, never a huge allocation.
TEST(ZipArchive, HostileHeaders) {
  const std::string text = Repeat("hostile ", 64);
  const BuiltZip base = BuildZip({{"s.txt", text}, {"d.txt", text, true}});
  // Sets a size field in both headers of an entry (local offset 18
  // compressed, 22 uncompressed; central 20 and 24).
  auto patch = [&](size_t entry, bool compressed, bool uncompressed, uint32_t value) {
    BuiltZip z = base;
    if (compressed) {
      Set32(&z.bytes, z.localOffsets[entry] + 18, value);
      Set32(&z.bytes, z.centralOffsets[entry] + 20, value);
    }
    if (uncompressed) {
      Set32(&z.bytes, z.localOffsets[entry] + 22, value);
      Set32(&z.bytes, z.centralOffsets[entry] + 24, value);
    }
    return z.bytes;
  };
  const struct {
    const char* why;
    std::string bytes;
    int32_t index;
  } cases[] = {
      {"deflated entry claiming 4 GB", patch(1, false, true, 0xFFFFFFF0), 1},
      {"deflated entry beyond deflate's ratio", patch(1, false, true, 64u << 20), 1},
      {"deflated entry claiming more than it inflates to", patch(1, false, true, 2000), 1},
      {"stored entry whose sizes differ", patch(0, false, true, 100000), 0},
      {"stored entry running past the file", patch(0, true, true, 1u << 30), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    ArchivePtr archive(OpenZipBytes(c.bytes));
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(archive->ReadEntry(c.index), nullptr);
    StreamPtr stream(archive->OpenEntry(c.index));
    if (stream != nullptr) {
      std::vector<char> buffer(4096);
      int64_t got = 0;
      stream->Open(QV_STATE_READ);
      stream->Read(buffer.data(), static_cast<int64_t>(buffer.size()), &got);
    }
  }
}

// An entry that inflates past the decoded-output cap is never handed out
// cut short: ReadEntry answers null and its stream answers 8 (out of
// memory), whichever way it is read; under the cap it reads whole.
TEST(ZipArchive, EntryPastTheDecodedCapIsRefused) {
  const std::string text = Repeat("<p>Call me Ishmael.</p>\n", 40000);  // about 1 MiB
  const BuiltZip zip = BuildZip({{"big.xhtml", text, true}});
  for (uint64_t limit : {uint64_t{65536}, uint64_t{4} << 20}) {
    SCOPED_TRACE(limit);
    SetDecodedLimitForTesting(limit);
    ArchivePtr archive(OpenZipBytes(zip.bytes));
    ASSERT_NE(archive, nullptr);
    const bool fits = limit >= text.size();
    std::string whole;
    EXPECT_EQ(ReadWhole(archive.get(), 0, &whole), fits);
    if (fits) {
      EXPECT_EQ(whole, text);
    }
    StreamPtr stream(archive->OpenEntry(0));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->Open(QV_STATE_READ), fits ? QV_STREAM_OK : QV_STREAM_NOMEM);
    StreamPtr again(archive->OpenEntry(0));
    uint8_t* data = nullptr;
    int64_t length = -1;
    EXPECT_EQ(again->ReadAll(&data, &length), fits ? QV_STREAM_OK : QV_STREAM_NOMEM);
    EXPECT_EQ(length, fits ? static_cast<int64_t>(text.size()) : 0);
    EXPECT_EQ(data == nullptr, !fits);
    std::free(data);
  }
  SetDecodedLimitForTesting(0);
}

TEST(ZipArchive, LocalHeaderMustAgreeWithDirectory) {
  const BuiltZip base = BuildZip({{"a.txt", "alpha"}, {"b.txt", "beta"}});
  const struct {
    const char* why;
    size_t field;
    std::string bytes;
  } patches[] = {
      {"method", 8, std::string("\x08\x00", 2)},
      {"name", 30, "X"},
      {"crc", 14, "\x01\x02\x03\x04"},
  };
  ScratchDir dir;
  for (const auto& p : patches) {
    SCOPED_TRACE(p.why);
    BuiltZip z = base;
    z.bytes.replace(z.localOffsets[0] + p.field, p.bytes.size(), p.bytes);
    ArchivePtr archive(OpenZipBytes(z.bytes));
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(archive->OpenEntry(0), nullptr);
    EXPECT_EQ(archive->ReadEntry(0), nullptr);
    std::string text;
    EXPECT_TRUE(ReadWhole(archive.get(), 1, &text));
    EXPECT_EQ(archive->SaveAs(dir.File("out.zip").c_str()), QV_ARCHIVE_FAIL);
  }
}

class ZipSaveAs : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveCommand("unzip")) GTEST_SKIP() << "unzip is not installed";
  }
  bool UnzipAccepts(const std::string& path) {
    std::string out;
    int status = -1;
    const bool ok =
        RunCommand("unzip -t " + ShellQuote(path) + " 2>&1", &out, &status) && status == 0;
    if (!ok) ADD_FAILURE() << out;
    return ok;
  }
  ScratchDir dir_;
};

// Both chapters defer their sizes to data descriptors, which the new file
// must carry too (unzip rejects a flagged entry without one).
TEST_F(ZipSaveAs, ReplacedEntryIsWrittenStored) {
  const std::string chapter = Repeat("<p>old text</p>", 100);
  const std::string path =
      dir_.Write("in.zip", BuildZip({{"mimetype", "application/epub+zip"},
                                     {"OEBPS/", ""},
                                     {"OEBPS/c.xhtml", chapter, true, true},
                                     {"OEBPS/d.xhtml", Repeat("keep ", 80), true, true}},
                                    "book comment")
                               .bytes);
  ArchivePtr archive(CreateArchiveFromPath(QV_ARCHIVE_ZIP, path.c_str()));
  ASSERT_NE(archive, nullptr);
  const std::string replacement = "<p>new text</p>";
  EXPECT_EQ(archive->SetEntryData(replacement.data(), 0, 2), QV_ARCHIVE_OK);  // ignored
  EXPECT_EQ(archive->SetEntryData(replacement.data(), -1, 2), QV_ARCHIVE_BADARG);
  EXPECT_EQ(archive->SetEntryData(replacement.data(), 1, 1), QV_ARCHIVE_BADARG);  // a folder
  ASSERT_EQ(archive->SetEntryData(replacement.data(), static_cast<int32_t>(replacement.size()), 2),
            QV_ARCHIVE_OK);
  // The archive itself still reads the old content.
  std::string text;
  ASSERT_TRUE(ReadWhole(archive.get(), 2, &text));
  EXPECT_EQ(text, chapter);

  const std::string out = dir_.File("out.zip");
  ASSERT_EQ(archive->SaveAs(out.c_str()), QV_ARCHIVE_OK);
  EXPECT_TRUE(UnzipAccepts(out));
  std::string unzipped;
  ASSERT_TRUE(RunCommand("unzip -p " + ShellQuote(out) + " OEBPS/c.xhtml", &unzipped));
  EXPECT_EQ(unzipped, replacement);

  ArchivePtr saved(CreateArchiveFromPath(QV_ARCHIVE_ZIP, out.c_str()));
  ASSERT_NE(saved, nullptr);
  ASSERT_EQ(saved->GetEntryCount(), 4);
  StreamPtr replaced(saved->OpenEntry(2));
  ASSERT_NE(replaced, nullptr);
  EXPECT_EQ(replaced->GetKind(), QV_STREAM_WINDOW);  // now stored
  ASSERT_TRUE(ReadWhole(saved.get(), 2, &text));
  EXPECT_EQ(text, replacement);
  ASSERT_TRUE(ReadWhole(saved.get(), 3, &text));
  EXPECT_EQ(text, Repeat("keep ", 80));
  // The comment went along.
  const std::string bytes = ReadFileBytes(out);
  EXPECT_EQ(bytes.substr(bytes.size() - 12), "book comment");
}

TEST_F(ZipSaveAs, LocalWalkArchiveGetsADirectory) {
  const BuiltZip zip = BuildZip({{"a.txt", "alpha"}, {"b.txt", Repeat("beta ", 40), true}});
  const std::string path = dir_.Write("cut.zip", zip.bytes.substr(0, zip.centralStart + 10));
  ArchivePtr archive(CreateArchiveFromPath(QV_ARCHIVE_ZIP, path.c_str()));
  ASSERT_NE(archive, nullptr);
  ASSERT_EQ(archive->GetEntryCount(), 2);
  const std::string out = dir_.File("whole.zip");
  ASSERT_EQ(archive->SaveAs(out.c_str()), QV_ARCHIVE_OK);
  EXPECT_TRUE(UnzipAccepts(out));
  std::string listing;
  ASSERT_TRUE(RunCommand("unzip -p " + ShellQuote(out) + " b.txt", &listing));
  EXPECT_EQ(listing, Repeat("beta ", 40));
}

TEST_F(ZipSaveAs, ZipToolArchiveRoundTrips) {
  if (!HaveCommand("zip")) GTEST_SKIP() << "zip is not installed";
  dir_.Write("src/mimetype", "application/epub+zip");
  dir_.Write("src/OEBPS/a.xhtml", Repeat("<p>zip tool</p>\n", 200));
  dir_.Write("src/OEBPS/b.css", "p { margin: 0 }");
  std::string out;
  int status = -1;
  ASSERT_TRUE(RunCommand(
      "cd " + ShellQuote(dir_.File("src")) + " && zip -X -q -r ../tool.zip mimetype OEBPS 2>&1",
      &out, &status));
  ASSERT_EQ(status, 0) << out;
  ArchivePtr archive(CreateArchiveFromPath(QV_ARCHIVE_ZIP, dir_.File("tool.zip").c_str()));
  ASSERT_NE(archive, nullptr);
  const int32_t css = archive->FindEntry("OEBPS/b.css", 0);
  ASSERT_GE(css, 0);
  const std::string css2 = "p { margin: 1em }";
  ASSERT_EQ(archive->SetEntryData(css2.data(), static_cast<int32_t>(css2.size()), css), 0);
  const std::string saved = dir_.File("saved.zip");
  ASSERT_EQ(archive->SaveAs(saved.c_str()), QV_ARCHIVE_OK);
  EXPECT_TRUE(UnzipAccepts(saved));
  ASSERT_TRUE(RunCommand("unzip -p " + ShellQuote(saved) + " OEBPS/b.css", &out));
  EXPECT_EQ(out, css2);
  ASSERT_TRUE(RunCommand("unzip -p " + ShellQuote(saved) + " OEBPS/a.xhtml", &out));
  EXPECT_EQ(out, Repeat("<p>zip tool</p>\n", 200));
}

TEST_F(ZipSaveAs, BadTargets) {
  const BuiltZip zip = BuildZip({{"a", "1"}});
  ArchivePtr archive(OpenZipBytes(zip.bytes));
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(archive->SaveAs(nullptr), QV_ARCHIVE_BADARG);
  EXPECT_EQ(archive->SaveAs(""), QV_ARCHIVE_BADARG);
  EXPECT_EQ(archive->SaveAs(dir_.File("missing/folder/out.zip").c_str()), QV_ARCHIVE_FAIL);
}

}  // namespace

// Saving onto the file the archive reads from must not truncate it first.
TEST_F(ZipSaveAs, OntoItsOwnSource) {
  const std::string keep = Repeat("keep ", 300);
  const std::string path =
      dir_.Write("book.zip", BuildZip({{"a.txt", "alpha"}, {"b.txt", keep, true}}).bytes);
  ArchivePtr archive(CreateArchiveFromPath(QV_ARCHIVE_ZIP, path.c_str()));
  ASSERT_NE(archive, nullptr);
  const std::string replacement = "omega";
  ASSERT_EQ(archive->SetEntryData(replacement.data(), 5, 0), QV_ARCHIVE_OK);
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ASSERT_EQ(archive->SaveAs(path.c_str()), QV_ARCHIVE_OK);
  archive.reset();
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // the replaced file keeps its permissions
  EXPECT_TRUE(UnzipAccepts(path));
  ArchivePtr saved(CreateArchiveFromPath(QV_ARCHIVE_ZIP, path.c_str()));
  ASSERT_NE(saved, nullptr);
  std::string text;
  ASSERT_TRUE(ReadWhole(saved.get(), 0, &text));
  EXPECT_EQ(text, replacement);
  ASSERT_TRUE(ReadWhole(saved.get(), 1, &text));
  EXPECT_EQ(text, keep);
}

// A save that fails leaves the file it would have replaced as it was, and
// no half-written file beside it.
TEST_F(ZipSaveAs, FailureLeavesTheTargetWhole) {
  BuiltZip zip = BuildZip({{"a.txt", "alpha"}, {"b.txt", "beta"}});
  zip.bytes.replace(zip.localOffsets[1] + 30, 1, "X");  // b's local name disagrees
  ArchivePtr archive(OpenZipBytes(zip.bytes));
  ASSERT_NE(archive, nullptr);
  const std::string out = dir_.Write("out.zip", "precious");
  EXPECT_EQ(archive->SaveAs(out.c_str()), QV_ARCHIVE_FAIL);
  EXPECT_EQ(ReadFileBytes(out), "precious");
  int files = 0;
  for (const auto& e :
       std::filesystem::directory_iterator(std::filesystem::path(out).parent_path())) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1);
  EXPECT_EQ(archive->SaveAs(dir_.File("missing/out.zip").c_str()), QV_ARCHIVE_FAIL);
}
