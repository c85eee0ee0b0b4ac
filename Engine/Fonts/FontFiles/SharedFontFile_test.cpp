#include "Engine/Fonts/FontFiles/Header/SharedFontFile.h"

#include <gtest/gtest.h>
#include FT_MODULE_H
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kMetrics = std::string(SORVEL_TESTDATA) + "/ligare/lg_metrics.ttf";
const std::string kFamily = std::string(SORVEL_TESTDATA) + "/ligare/lg_family.ttc";

// A folder of the test's own, removed after.
class SharedFontFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("shared_font_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    files_ = SharedFontFileCount();
    faces_ = SharedFontFaceCount();
  }
  void TearDown() override {
    fs::remove_all(dir_);
    EXPECT_EQ(SharedFontFileCount(), files_);
    EXPECT_EQ(SharedFontFaceCount(), faces_);
  }
  std::string Copy(const std::string& source, const char* name) {
    const fs::path to = dir_ / name;
    fs::copy_file(source, to, fs::copy_options::overwrite_existing);
    return to.string();
  }

  fs::path dir_;
  size_t files_ = 0;
  size_t faces_ = 0;
};

// One library per thread, as each engine has: the file is mapped once, each
// face reads it on its own.
TEST_F(SharedFontFileTest, FacesOfTwoThreadsShareOneMapping) {
  const std::string path = Copy(kMetrics, "metrics.ttf");
  FT_Library libraries[2] = {};
  FT_Face faces[2] = {};
  FT_Error errors[2] = {1, 1};
  FT_Pos advances[2] = {};
  auto work = [&](int i) {
    if (FT_Init_FreeType(&libraries[i]) != 0) return;
    errors[i] = OpenSharedFontFace(libraries[i], path.c_str(), 0, &faces[i]);
    if (errors[i] == 0 && FT_Load_Char(faces[i], 'A', FT_LOAD_NO_SCALE) == 0) {
      advances[i] = faces[i]->glyph->metrics.horiAdvance;
    }
  };
  std::thread a(work, 0);
  std::thread b(work, 1);
  a.join();
  b.join();
  ASSERT_EQ(errors[0], 0);
  ASSERT_EQ(errors[1], 0);
  EXPECT_NE(faces[0], faces[1]);
  EXPECT_EQ(faces[0]->stream->base, faces[1]->stream->base);
  EXPECT_EQ(faces[0]->stream->size, fs::file_size(path));
  EXPECT_GT(advances[0], 0);
  EXPECT_EQ(advances[0], advances[1]);
  EXPECT_EQ(SharedFontFileCount(), files_ + 1);
  EXPECT_EQ(SharedFontFaceCount(), faces_ + 2);

  // A reference of the shaper's kind keeps the face, and so the mapping.
  FT_Reference_Face(faces[0]);
  FT_Done_Face(faces[0]);
  FT_Done_FreeType(libraries[1]);  // closes its face
  EXPECT_EQ(SharedFontFileCount(), files_ + 1);
  EXPECT_EQ(SharedFontFaceCount(), faces_ + 1);
  ASSERT_EQ(FT_Load_Char(faces[0], 'A', FT_LOAD_NO_SCALE), 0);
  EXPECT_EQ(faces[0]->glyph->metrics.horiAdvance, advances[0]);
  FT_Done_Face(faces[0]);
  EXPECT_EQ(SharedFontFileCount(), files_);
  EXPECT_EQ(SharedFontFaceCount(), faces_);
  FT_Done_FreeType(libraries[0]);
}

TEST_F(SharedFontFileTest, FacesOfOneCollectionShareItsMapping) {
  const std::string path = Copy(kFamily, "family.ttc");
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face first = nullptr;
  ASSERT_EQ(OpenSharedFontFace(library, path.c_str(), 0, &first), 0);
  ASSERT_GT(first->num_faces, 1);
  FT_Face second = nullptr;
  ASSERT_EQ(OpenSharedFontFace(library, path.c_str(), 1, &second), 0);
  EXPECT_EQ(first->stream->base, second->stream->base);
  EXPECT_EQ(SharedFontFileCount(), files_ + 1);
  // A face the collection does not have fails and gives its hold back.
  FT_Face none = reinterpret_cast<FT_Face>(1);
  EXPECT_NE(OpenSharedFontFace(library, path.c_str(), first->num_faces + 5, &none), 0);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(SharedFontFaceCount(), faces_ + 2);
  FT_Done_Face(first);
  FT_Done_Face(second);
  FT_Done_FreeType(library);
}

// FreeType's allocations, counted.
struct CountedLibrary {
  CountedLibrary() {
    memory.user = this;
    memory.alloc = [](FT_Memory m, long size) {
      ++static_cast<CountedLibrary*>(m->user)->allocations;
      return std::malloc(static_cast<size_t>(size));
    };
    memory.free = [](FT_Memory, void* block) { std::free(block); };
    memory.realloc = [](FT_Memory m, long, long size, void* block) {
      ++static_cast<CountedLibrary*>(m->user)->allocations;
      return std::realloc(block, static_cast<size_t>(size));
    };
    if (FT_New_Library(&memory, &library) == 0) FT_Add_Default_Modules(library);
  }
  ~CountedLibrary() {
    if (library) FT_Done_Library(library);
  }
  FT_MemoryRec_ memory{};
  FT_Library library = nullptr;
  size_t allocations = 0;
};

TEST_F(SharedFontFileTest, StylesOfACollectionAreReadOncePerFile) {
  const std::string path = Copy(kFamily, "styles.ttc");
  CountedLibrary counted;
  ASSERT_NE(counted.library, nullptr);
  FT_Face first = nullptr;
  ASSERT_EQ(OpenSharedFontFace(counted.library, path.c_str(), 0, &first), 0);
  ASSERT_GT(first->num_faces, 1);
  std::vector<std::string> styles;
  for (FT_Long i = 0; i < first->num_faces; ++i) {
    FT_Face direct = nullptr;
    ASSERT_EQ(FT_New_Face(counted.library, path.c_str(), i, &direct), 0);
    std::string style;
    ASSERT_EQ(SharedFontFaceStyle(counted.library, first, i, &style), 0);
    EXPECT_EQ(style, direct->style_name ? direct->style_name : "");
    styles.push_back(style);
    FT_Done_Face(direct);
  }
  EXPECT_EQ(SharedFontFaceCount(), faces_ + 1);

  // Another library, another thread's: answered without opening anything.
  CountedLibrary other;
  FT_Face again = nullptr;
  ASSERT_EQ(OpenSharedFontFace(other.library, path.c_str(), 0, &again), 0);
  const size_t before = other.allocations;
  for (FT_Long i = 0; i < first->num_faces; ++i) {
    std::string style;
    ASSERT_EQ(SharedFontFaceStyle(other.library, again, i, &style), 0);
    EXPECT_EQ(style, styles[static_cast<size_t>(i)]);
  }
  EXPECT_EQ(other.allocations, before);

  std::string none = "unchanged";
  EXPECT_NE(SharedFontFaceStyle(other.library, again, first->num_faces + 3, &none), 0);
  EXPECT_EQ(none, "unchanged");
  EXPECT_EQ(SharedFontFaceStyle(other.library, again, -1, &none), FT_Err_Invalid_Argument);
  FT_Face plain = nullptr;
  ASSERT_EQ(FT_New_Face(other.library, path.c_str(), 0, &plain), 0);
  EXPECT_EQ(SharedFontFaceStyle(other.library, plain, 1, &none), FT_Err_Invalid_Argument);
  FT_Done_Face(plain);
  FT_Done_Face(again);
  FT_Done_Face(first);
}

// A file replaced under its path is mapped afresh; faces over the old one
// keep reading the old bytes.
TEST_F(SharedFontFileTest, ReplacedFileIsMappedAgain) {
  const std::string path = Copy(kMetrics, "font.ttf");
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face old = nullptr;
  ASSERT_EQ(OpenSharedFontFace(library, path.c_str(), 0, &old), 0);
  const FT_Long oldGlyphs = old->num_glyphs;

  const std::string next = Copy(kFamily, "next.ttc");
  fs::rename(next, path);
  FT_Face fresh = nullptr;
  ASSERT_EQ(OpenSharedFontFace(library, path.c_str(), 0, &fresh), 0);
  EXPECT_NE(fresh->stream->base, old->stream->base);
  EXPECT_GT(fresh->num_faces, 1);  // the collection, not the old file
  EXPECT_EQ(SharedFontFileCount(), files_ + 2);
  ASSERT_EQ(FT_Load_Char(old, 'A', FT_LOAD_NO_SCALE), 0);
  EXPECT_EQ(old->num_glyphs, oldGlyphs);
  FT_Done_Face(old);
  EXPECT_EQ(SharedFontFileCount(), files_ + 1);

  // Replaced by something that is no font: the open fails and maps nothing.
  {
    std::ofstream(dir_ / "junk", std::ios::binary) << std::string(4096, 'x');
  }
  fs::rename(dir_ / "junk", path);
  FT_Face junk = nullptr;
  EXPECT_EQ(OpenSharedFontFace(library, path.c_str(), 0, &junk), FT_Err_Unknown_File_Format);
  EXPECT_EQ(junk, nullptr);
  EXPECT_EQ(SharedFontFileCount(), files_ + 1);
  FT_Done_Face(fresh);
  FT_Done_FreeType(library);
}

TEST_F(SharedFontFileTest, FilesThatCannotBeMappedFailCleanly) {
  {
    std::ofstream(dir_ / "empty.ttf", std::ios::binary);
  }
  fs::create_directories(dir_ / "folder.ttf");
  const std::string missing = (dir_ / "missing.ttf").string();
  const std::string empty = (dir_ / "empty.ttf").string();
  const std::string folder = (dir_ / "folder.ttf").string();
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  const struct {
    const char* path;
    FT_Error error;
  } cases[] = {
      {missing.c_str(), FT_Err_Cannot_Open_Resource},
      {empty.c_str(), FT_Err_Cannot_Open_Stream},
      {folder.c_str(), FT_Err_Cannot_Open_Stream},
      {"", FT_Err_Invalid_Argument},
      {nullptr, FT_Err_Invalid_Argument},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path ? c.path : "(null)");
    FT_Face face = reinterpret_cast<FT_Face>(1);
    EXPECT_EQ(OpenSharedFontFace(library, c.path, 0, &face), c.error);
    EXPECT_EQ(face, nullptr);
  }
  FT_Face face = nullptr;
  EXPECT_EQ(OpenSharedFontFace(nullptr, kMetrics.c_str(), 0, &face), FT_Err_Invalid_Argument);
  EXPECT_EQ(OpenSharedFontFace(library, kMetrics.c_str(), 0, nullptr), FT_Err_Invalid_Argument);
  EXPECT_EQ(SharedFontFileCount(), files_);
  FT_Done_FreeType(library);
}

}  // namespace
