#include "Engine/Epub/Package/Header/QVEExtensionFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "Engine/Epub/Base/Header/QVEResult.h"
#include "Engine/Epub/Package/Header/QVEBaseBook.h"
#include "Engine/Epub/Package/PackageTestUtil.h"

using namespace qve_package_test;

namespace {

// Archive entries kept in memory, with a count of the reads asked for.
struct MemoryFiles {
  std::map<std::string, std::string> files;
  int reads = 0;

  QVEEntryReader Reader() {
    return [this](const UnicodeString& path, uint8_t** data, int64_t* length) -> int32_t {
      ++reads;
      UnicodeString copy(path);
      auto it = files.find(copy.GetUtf8());
      if (it == files.end()) return QVE_FAIL;
      *data = static_cast<uint8_t*>(std::calloc(it->second.size() + 1, 1));
      std::memcpy(*data, it->second.data(), it->second.size());
      *length = static_cast<int64_t>(it->second.size());
      return QVE_OK;
    };
  }
};

std::string Extension(const std::string& body, const std::string& attrs = "") {
  return "<?xml version=\"1.0\"?><sorvel-extension" + attrs + ">" + body + "</sorvel-extension>";
}

std::string Option(const std::string& name, const std::string& value) {
  return "<option name=\"" + name + "\">" + value + "</option>";
}

std::string Patch(const std::string& ops, const std::string& src = "A", const std::string& dest = "B") {
  return "<QVE_Patch BookID=\"b1\" SrcRevision=\"" + src + "\" DestRevision=\"" + dest +
         "\" Version=\"1\">" + ops + "</QVE_Patch>";
}

std::string PatchElement(const std::string& file, const std::string& src, const std::string& dest) {
  return "<patch file=\"" + file + "\" sorvel-book-id=\"b1\" src-revision=\"" + src +
         "\" dest-revision=\"" + dest + "\"/>";
}

// Deletes 10..14 and inserts 3 at 40 in chapter C.
const std::string kDataOps =
    "<DataOp Type=\"DELETE\" Offset=\"10\" Count=\"5\" ChapterID=\"C\"/>"
    "<DataOp Type=\"INSERT\" Offset=\"40\" Count=\"3\" ChapterID=\"C\"/>";

}  // namespace

TEST(QVEExtensionFile, ReadsOptions) {
  struct Case {
    const char* name;
    std::string text;
    uint32_t version;
    int32_t writingMode, direction;
    QVE_DISPLAY_OPTIONS display;
  };
  const QVE_DISPLAY_OPTIONS d{};
  auto with = [](auto edit) {
    QVE_DISPLAY_OPTIONS o{};
    edit(o);
    return o;
  };
  const Case cases[] = {
      {"empty", Extension(""), 0, 0, 0, d},
      {"version 2.3.0", Extension("", " version=\"2.3.0\""), 0x20300, 0, 0, d},
      {"version 1.0.0", Extension("", " version=\"1.0.0\""), 0x10000, 0, 0, d},
      {"version 3.0.0", Extension("", " version=\"3.0.0\""), 0x30000, 0, 0, d},
      {"version 2.7.0", Extension("", " version=\"2.7.0\""), 0xFFFFFF, 0, 0, d},
      {"version 3.0", Extension("", " version=\"3.0\""), 0xFFFFFF, 0, 0, d},
      {"writing options",
       Extension("<writing-options>" + Option("writing-mode", "vertical-rl") + Option("direction", "rtl") +
                 "</writing-options>"),
       0, 1, 1, d},
      {"later option wins, unknown value keeps",
       Extension("<writing-options>" + Option("writing-mode", "vertical-lr") +
                 Option("writing-mode", "sideways") + Option("direction", "RTL") + "</writing-options>"),
       0, 2, 0, d},
      {"fitst-on-right false",
       Extension("<display-options>" + Option("fitst-on-right", "false") + "</display-options>"), 0, 0, 0,
       with([](QVE_DISPLAY_OPTIONS& o) { o.firstOnRight = 0; })},
      {"first-on-right is not the option's name",
       Extension("<display-options>" + Option("first-on-right", "false") + "</display-options>"), 0, 0, 0, d},
      {"orientation both keeps none",
       Extension("<display-options>" + Option("orientation-lock", "both") + "</display-options>"), 0, 0, 0, d},
      {"layout, spread, lock and page size",
       Extension("<display-options layout=\"comics-frame\">" + Option("open-to-spread", "true") +
                 Option("orientation-lock", "portrait-only") + Option("page-width", "1200px") +
                 Option("page-height", "x") + "</display-options>"),
       0, 0, 0, with([](QVE_DISPLAY_OPTIONS& o) {
         o.layout = 2;
         o.openToSpread = 1;
         o.orientationLock = 2;
         o.pageWidth = 1200;
       })},
      {"option without text or name",
       Extension("<display-options><option name=\"open-to-spread\"/><option>true</option>"
                 "<option name=\"open-to-spread\"><b>true</b></option></display-options>"),
       0, 0, 0, d},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QVEExtensionFile ext(QVEEntryReader{});
    ASSERT_EQ(ext.Parse(c.text.c_str()), 0);
    EXPECT_EQ(ext.GetFormatVersion(), c.version);
    EXPECT_EQ(ext.GetWritingMode(), c.writingMode);
    EXPECT_EQ(ext.GetDirection(), c.direction);
    const QVE_DISPLAY_OPTIONS& o = ext.GetDisplayOptions();
    EXPECT_EQ(o.layout, c.display.layout);
    EXPECT_EQ(o.orientationLock, c.display.orientationLock);
    EXPECT_EQ(o.openToSpread, c.display.openToSpread);
    EXPECT_EQ(o.firstOnRight, c.display.firstOnRight);
    EXPECT_EQ(o.pageWidth, c.display.pageWidth);
    EXPECT_EQ(o.pageHeight, c.display.pageHeight);
    EXPECT_TRUE(ext.GetPatchEntries().empty());
  }
}

TEST(QVEExtensionFile, ReadCodesAndPatchList) {
  MemoryFiles files;
  QVEExtensionFile missing(files.Reader());
  EXPECT_EQ(missing.Read(), QVE_FAIL);  // the reader's own code
  files.files[QVEExtensionFile::kPath] = "<sorvel-extension>";
  EXPECT_EQ(QVEExtensionFile(files.Reader()).Read(), QVE_ERR_BAD_XML);
  files.files[QVEExtensionFile::kPath] = "<extension/>";
  EXPECT_EQ(QVEExtensionFile(files.Reader()).Read(), QVE_ERR_XML_ROOT);

  files.files[QVEExtensionFile::kPath] = Extension(
      "<patches>" + PatchElement("p1.xml", "1", "2") +
      "<patch sorvel-book-id=\"b1\" src-revision=\"2\" dest-revision=\"3\"/>" +
      PatchElement("sub/p3.xml", "3", "4") + "</patches>");
  QVEExtensionFile ext(files.Reader());
  ASSERT_EQ(ext.Read(), 0);
  ASSERT_EQ(ext.GetPatchEntries().size(), 2u);
  EXPECT_TRUE(ext.GetPatchEntries()[0].path == L"META-INF/p1.xml");
  EXPECT_TRUE(ext.GetPatchEntries()[1].path == L"META-INF/sub/p3.xml");
  EXPECT_TRUE(ext.GetPatchEntries()[1].srcRevision == L"3");
  EXPECT_FALSE(ext.IsPatchLoaded(0));
  EXPECT_EQ(ext.GetPatch(2), nullptr);
  // The entry without "file" is gone, so 2 -> 3 has no patch.
  int64_t moved = -1;
  bool deleted = true;
  EXPECT_EQ(ext.UpdateOffset(L"2", L"3", L"C", 5, &moved, &deleted), QVE_ERR_NO_PATCH_CHAIN);
  EXPECT_EQ(moved, 5);
  EXPECT_FALSE(deleted);
}

TEST(QVEExtensionFile, ParseVersionAndDescription) {
  EXPECT_EQ(QVEExtensionFile::ParseVersion(nullptr), 0u);
  EXPECT_EQ(QVEExtensionFile::ParseVersion(""), 0u);
  EXPECT_EQ(QVEExtensionFile::ParseVersion("2.6.0"), 0x20600u);
  EXPECT_EQ(QVEExtensionFile::ParseVersion("2.6.0 "), 0xFFFFFFu);

  QVEExtensionFile ext(QVEEntryReader{});
  EXPECT_EQ(ext.SetFromDescription(nullptr), QVE_BAD_ARGUMENT);
  QVE_FICTION_EXTINFO info{nullptr, 1, 1, 1, 1, 1, 0, 600, 800};
  EXPECT_EQ(ext.SetFromDescription(&info), QVE_BAD_ARGUMENT);
  info.version = L"2.2.0";
  ASSERT_EQ(ext.SetFromDescription(&info), 0);
  EXPECT_EQ(ext.GetFormatVersion(), 0x20200u);
  EXPECT_EQ(ext.GetWritingMode(), 1);
  EXPECT_EQ(ext.GetDirection(), 1);
  EXPECT_EQ(ext.GetDisplayOptions().layout, 1);
  EXPECT_EQ(ext.GetDisplayOptions().firstOnRight, 0);
  EXPECT_EQ(ext.GetDisplayOptions().pageHeight, 800);
  EXPECT_TRUE(ext.GetPatchEntries().empty());
}

TEST(QVERevisionPatch, ReadCodes) {
  struct Case {
    const char* name;
    std::string text;
    int32_t code;
    size_t chapterOps, dataOps;
  };
  const Case cases[] = {
      {"not XML", "<QVE_Patch", QVE_ERR_BAD_XML, 0, 0},
      {"other root", "<Patch/>", QVE_ERR_XML_ROOT, 0, 0},
      {"header attribute missing",
       "<QVE_Patch BookID=\"b\" SrcRevision=\"A\" DestRevision=\"B\"><ChapterOp Type=\"MOVE\" SrcID=\"C\" "
       "DestID=\"C\"/></QVE_Patch>",
       QVE_FAIL, 0, 0},
      {"no operations", Patch(""), QVE_FAIL, 0, 0},
      {"operations lacking attributes or in range",
       Patch("<ChapterOp SrcID=\"C\" DestID=\"C\"/><ChapterOp Type=\"DELETE\" SrcID=\"C\"/>"
             "<DataOp Type=\"INSERT\" Offset=\"-1\" Count=\"2\" ChapterID=\"C\"/>"
             "<DataOp Type=\"INSERT\" Offset=\"1\" Count=\"0\" ChapterID=\"C\"/>"
             "<DataOp Type=\"INSERT\" Offset=\"99999999999999999999\" Count=\"2\" ChapterID=\"C\"/>"
             "<DataOp Type=\"INSERT\" Offset=\"1\" Count=\"99999999999999999999\" ChapterID=\"C\"/>"
             "<DataOp Type=\"INSERT\" Offset=\"1\" Count=\"2\"/>"
             "<DataOp Offset=\"1\" Count=\"2\" ChapterID=\"C\"/>"),
       QVE_FAIL, 0, 0},
      {"interleaved lists keep their order",
       Patch("<DataOp Type=\"DELETE\" Offset=\"1\" Count=\"2\" ChapterID=\"C\"/>"
             "<ChapterOp Type=\"MOVE\" SrcID=\"C\" DestID=\"D\"/>"
             "<DataOp Type=\"SPLIT\" Offset=\"9223372036854775807\" Count=\"9223372036854775807\" "
             "ChapterID=\"C\"/><ChapterOp Type=\"RENAME\" SrcID=\"E\" DestID=\"F\"/>"),
       0, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QVERevisionPatch patch;
    EXPECT_EQ(patch.Parse(c.text.c_str()), c.code);
    EXPECT_EQ(patch.GetChapterOps().size(), c.chapterOps);
    EXPECT_EQ(patch.GetDataOps().size(), c.dataOps);
  }
  QVERevisionPatch patch;
  ASSERT_EQ(patch.Parse(cases[5].text.c_str()), 0);
  EXPECT_EQ(patch.GetChapterOps()[0].type, QVE_PATCH_OP_MOVE);
  EXPECT_EQ(patch.GetChapterOps()[1].type, QVE_PATCH_OP_OTHER);
  EXPECT_EQ(patch.GetDataOps()[1].type, QVE_PATCH_OP_OTHER);
  EXPECT_EQ(patch.GetDataOps()[1].count, INT64_MAX);
  EXPECT_TRUE(patch.GetSrcRevision() == L"A");
  EXPECT_TRUE(patch.GetVersion() == L"1");

  MemoryFiles files;
  EXPECT_EQ(patch.Read(static_cast<QVEBaseBook*>(nullptr), QVEPatchEntry{UnicodeString(L"META-INF/p")}),
            QVE_BAD_ARGUMENT);
  EXPECT_EQ(patch.Read(files.Reader(), QVEPatchEntry{}), QVE_BAD_ARGUMENT);
  EXPECT_EQ(patch.Read(files.Reader(), QVEPatchEntry{UnicodeString(L"META-INF/p")}), QVE_ERR_READ_FILE);
}

TEST(QVERevisionPatch, AppliesToOffsets) {
  struct Case {
    const char* name;
    std::string ops;
    int64_t offset;
    int32_t code;
    int64_t moved;
    bool deleted;
  };
  const std::string deleteChapter = "<ChapterOp Type=\"DELETE\" SrcID=\"C\" DestID=\"C\"/>";
  const std::string moveChapter = "<ChapterOp Type=\"MOVE\" SrcID=\"C\" DestID=\"X\"/>";
  const std::string insertChapter = "<ChapterOp Type=\"INSERT\" SrcID=\"C\" DestID=\"C\"/>";
  const Case cases[] = {
      {"before the deleted run", kDataOps, 8, 0, 8, false},
      {"inside the deleted run", kDataOps, 12, 0, 10, false},
      {"after the deleted run", kDataOps, 20, 0, 15, false},
      {"at the insertion", kDataOps, 40, 0, 38, false},
      {"after the insertion", kDataOps, 50, 0, 48, false},
      {"run ending at the offset", kDataOps, 15, 0, 10, false},
      {"other chapter untouched", "<DataOp Type=\"DELETE\" Offset=\"0\" Count=\"5\" ChapterID=\"D\"/>", 8, 0, 8,
       false},
      {"chapter deleted", deleteChapter + kDataOps, 20, 0, 20, true},
      {"chapter moved, data applies", moveChapter + kDataOps, 20, 0, 15, false},
      {"chapter inserted", insertChapter + kDataOps, 20, QVE_FAIL, 20, false},
      {"insertion past int64", "<DataOp Type=\"INSERT\" Offset=\"0\" Count=\"9223372036854775807\" ChapterID=\"C\"/>",
       5, QVE_FAIL, 5, false},
      {"overlapping deletions below 0",
       "<DataOp Type=\"DELETE\" Offset=\"0\" Count=\"5\" ChapterID=\"C\"/>"
       "<DataOp Type=\"DELETE\" Offset=\"2\" Count=\"5\" ChapterID=\"C\"/>",
       3, QVE_FAIL, 3, false},
      {"negative offset", kDataOps, -1, QVE_BAD_ARGUMENT, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QVERevisionPatch patch;
    ASSERT_EQ(patch.Parse(Patch(c.ops).c_str()), 0);
    int64_t moved = 0;
    bool deleted = false;
    EXPECT_EQ(patch.ApplyToOffset(L"C", c.offset, &moved, &deleted), c.code);
    if (c.code != QVE_BAD_ARGUMENT) {
      EXPECT_EQ(moved, c.moved);
      EXPECT_EQ(deleted, c.deleted);
    }
  }
  QVERevisionPatch patch;
  ASSERT_EQ(patch.Parse(Patch(kDataOps).c_str()), 0);
  int64_t moved = 0;
  bool deleted = false;
  EXPECT_EQ(patch.ApplyToOffset(nullptr, 1, &moved, &deleted), QVE_BAD_ARGUMENT);
  EXPECT_EQ(patch.ApplyToOffset(L"C", 1, nullptr, &deleted), QVE_BAD_ARGUMENT);
  EXPECT_EQ(patch.ApplyToOffset(L"C", 1, &moved, nullptr), QVE_BAD_ARGUMENT);
}

TEST(QVEExtensionFile, UpdatesAlongTheChain) {
  MemoryFiles files;
  files.files[QVEExtensionFile::kPath] = Extension(
      "<patches>" + PatchElement("ab.xml", "A", "B") + PatchElement("bc.xml", "B", "C") +
      PatchElement("cd.xml", "C", "D") + PatchElement("de.xml", "D", "E") +
      PatchElement("xy.xml", "X", "Y") + PatchElement("yx.xml", "Y", "X") + "</patches>");
  files.files["META-INF/ab.xml"] = Patch(kDataOps, "A", "B");
  // B -> C inserts 7 at 0 into C and deletes chapter G.
  files.files["META-INF/bc.xml"] =
      Patch("<DataOp Type=\"INSERT\" Offset=\"0\" Count=\"7\" ChapterID=\"C\"/>"
            "<ChapterOp Type=\"DELETE\" SrcID=\"G\" DestID=\"G\"/>", "B", "C");
  files.files["META-INF/cd.xml"] = Patch("", "C", "D");  // loads with 1
  QVEExtensionFile ext(files.Reader());
  ASSERT_EQ(ext.Read(), 0);
  const int readsAfterOpen = files.reads;

  struct Case {
    const char* name;
    const wchar_t *src, *dest, *chapter;
    int64_t offset;
    int32_t code;
    int64_t moved;
    bool deleted;
  };
  const Case cases[] = {
      {"same revision", L"A", L"A", L"C", 20, 0, 20, false},
      {"one patch", L"A", L"B", L"C", 20, 0, 15, false},
      {"two patches", L"A", L"C", L"C", 20, 0, 22, false},
      {"deleted in the second", L"A", L"C", L"G", 20, 0, 20, true},
      {"patch without operations", L"A", L"D", L"C", 20, QVE_ERR_PATCH_APPLY, 22, false},
      {"patch file missing", L"D", L"E", L"C", 20, QVE_ERR_PATCH_APPLY, 20, false},
      {"unknown revision", L"Q", L"A", L"C", 20, QVE_ERR_NO_PATCH_CHAIN, 20, false},
      {"no way back", L"B", L"A", L"C", 20, QVE_ERR_NO_PATCH_CHAIN, 20, false},
      {"negative offset", L"A", L"B", L"C", -1, QVE_BAD_ARGUMENT, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int64_t moved = 0;
    bool deleted = false;
    EXPECT_EQ(ext.UpdateOffset(c.src, c.dest, c.chapter, c.offset, &moved, &deleted), c.code);
    if (c.code != QVE_BAD_ARGUMENT) {
      EXPECT_EQ(moved, c.moved);
      EXPECT_EQ(deleted, c.deleted);
    }
  }
  EXPECT_TRUE(ext.IsPatchLoaded(0));
  EXPECT_TRUE(ext.IsPatchLoaded(1));
  EXPECT_FALSE(ext.IsPatchLoaded(2));  // failed loads are not kept

  // X -> Y -> X never reaches Z: nothing is loaded for it.
  const int reads = files.reads;
  int64_t moved = 0;
  bool deleted = false;
  EXPECT_EQ(ext.UpdateOffset(L"X", L"Z", L"C", 3, &moved, &deleted), QVE_ERR_NO_PATCH_CHAIN);
  EXPECT_EQ(files.reads, reads);
  EXPECT_FALSE(ext.IsPatchLoaded(4));
  EXPECT_FALSE(ext.IsPatchLoaded(5));

  // A patch that was missing loads once it is there; released ones load again.
  files.files["META-INF/de.xml"] = Patch(kDataOps, "D", "E");
  EXPECT_EQ(ext.UpdateOffset(L"D", L"E", L"C", 20, &moved, &deleted), 0);
  EXPECT_EQ(moved, 15);
  ext.ReleasePatches();
  EXPECT_FALSE(ext.IsPatchLoaded(0));
  EXPECT_EQ(ext.GetPatchEntries().size(), 6u);
  EXPECT_EQ(ext.UpdateOffset(L"A", L"B", L"C", 12, &moved, &deleted), 0);
  EXPECT_EQ(moved, 10);
  EXPECT_TRUE(ext.IsPatchLoaded(0));
  EXPECT_GT(files.reads, readsAfterOpen);

  EXPECT_EQ(ext.UpdateOffset(nullptr, L"B", L"C", 1, &moved, &deleted), QVE_BAD_ARGUMENT);
  EXPECT_EQ(ext.UpdateOffset(L"A", nullptr, L"C", 1, &moved, &deleted), QVE_BAD_ARGUMENT);
  EXPECT_EQ(ext.UpdateOffset(L"A", L"B", nullptr, 1, &moved, &deleted), QVE_BAD_ARGUMENT);
  EXPECT_EQ(ext.UpdateOffset(L"A", L"B", L"C", 1, nullptr, &deleted), QVE_BAD_ARGUMENT);
  EXPECT_EQ(ext.UpdateOffset(L"A", L"B", L"C", 1, &moved, nullptr), QVE_BAD_ARGUMENT);
}
