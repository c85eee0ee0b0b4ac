// @font-face rules: the descriptors, the source list, and registration on a
// real font engine by every route: book data, local(), file:// and res://
// inside the engine's resource directory.
#include "Engine/Epub/Css/Header/QVECSSFontFaceRule.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Epub/Base/Header/QVEArchiveUtil.h"
#include "Engine/Epub/Base/Header/QVEResourceDirectory.h"
#include "Engine/Epub/Css/CssTestUtil.h"
#include "Engine/Fonts/TextGlyph/Header/IQVFontEngineLite.h"

namespace {

using qve_css_test::Engine;
using qve_css_test::NewEngine;

const char kSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char kSerif[] = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Utf8(const UnicodeString& s) {
  UnicodeString copy = s;
  return copy.GetUtf8();
}

std::wstring Wide(const std::string& s) {
  UnicodeString u;
  u.SetUtf8(s.c_str(), s.size());
  return u.GetBuffer();
}

// A book's resources in memory, with a log of what was opened.
struct Book {
  std::map<std::string, std::string> files;
  std::vector<std::string> opened;

  QVECSSOpenResourceFunction Opener() {
    return [this](const UnicodeString& path, IQvStream** out) -> int32_t {
      const std::string name = Utf8(path);
      opened.push_back(name);
      auto it = files.find(name);
      if (it == files.end()) return 1;
      *out = CreateMemoryStream(it->second.data(), static_cast<int64_t>(it->second.size()),
                                static_cast<int64_t>(it->second.size()));
      return *out ? 0 : 1;
    };
  }
};

QVECSSResolveHrefFunction Resolver() {
  return [](const UnicodeString& base, const UnicodeString& href, UnicodeString* out) {
    return QVEPathUtil::ResolveHref(base, href, out);
  };
}

std::unique_ptr<QVECSSFontFaceRule> ParseRule(const std::string& text, Book* book = nullptr,
                                              const char* base = "OPS/css/style.css") {
  qve_css_test::EnsureTables();
  auto rule =
      std::make_unique<QVECSSFontFaceRule>(UnicodeString(Wide(base).c_str()), Resolver(),
                                           book ? book->Opener() : QVECSSOpenResourceFunction());
  const char* end = rule->Parse(text.c_str());
  if (!end) return nullptr;
  EXPECT_EQ(*end, 'X') << text;  // every text below ends "}X"
  return rule;
}

class ScratchDir {
 public:
  ScratchDir() {
    char pattern[] = "/tmp/qvecss-XXXXXX";
    if (mkdtemp(pattern)) path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

TEST(QVECSSFontFaceRule, Descriptors) {
  const struct {
    const char* text;
    bool ok;
    int32_t weight, style, type;
  } cases[] = {
      {"{font-family: 'Stix'; font-weight: bold; font-style: italic; src: url(a.otf);}X", true, 700,
       1, 3},
      {"{ FONT-FAMILY : \"A\" ; Src : url(a.otf) }X", true, 400, 0, 0},
      {"{font-family: A; font-weight: 300; src: url(a.otf)}X", true, 300, 0, 0},
      {"{font-family: A; font-weight: 800; src: url(a.otf)}X", true, 800, 0, 1},
      {"{font-family: A; font-style: oblique; src: url(a.otf)}X", true, 400, 2, 0},
      {"{font-family: A; font-weight: lighter; src: url(a.otf)}X", false, 0, 0, 0},
      {"{font-family: A; font-weight: bolder; src: url(a.otf)}X", false, 0, 0, 0},
      {"{font-family: A; font-weight: 350; src: url(a.otf)}X", false, 0, 0, 0},
      {"{font-family: A; font-style: sideways; src: url(a.otf)}X", false, 0, 0, 0},
      {"{font-family: A; src: url(a.otf); unicode-range: U+2013-2016;}X", false, 0, 0, 0},
      {"{font-family: A; src: url(a.otf); font-display: swap;}X", false, 0, 0, 0},
      {"{font-family: A; src: url(a.otf); -x-thing: 1;}X", false, 0, 0, 0},
      {"{font-family: A;}X", false, 0, 0, 0},
      {"{src: url(a.otf);}X", false, 0, 0, 0},
      {"{font-family: A; src: url();}X", false, 0, 0, 0},
      {"{font-family: A; src: url(a.otf);", false, 0, 0, 0},
      {"{font-family: A B; src: url(a.otf);}X", false, 0, 0, 0},
      {"{font-family: A;; src: url(a.otf);}X", false, 0, 0, 0},
      {"font-family: A; src: url(a.otf);}X", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto rule = ParseRule(c.text);
    ASSERT_EQ(rule != nullptr, c.ok);
    if (!rule) continue;
    EXPECT_EQ(rule->GetWeight(), c.weight);
    EXPECT_EQ(rule->GetStyle(), c.style);
    EXPECT_EQ(rule->GetFontType(), c.type);
  }
}

TEST(QVECSSFontFaceRule, SourceList) {
  const struct {
    const char* text;
    std::vector<std::pair<int32_t, std::string>> sources;  // empty: the rule fails
  } cases[] = {
      {"{font-family:A; src: url(a.woff) format('woff'), url('../fonts/b.ttf');}X",
       {{1, "OPS/css/a.woff"}, {1, "OPS/fonts/b.ttf"}}},
      {"{font-family:A; src: local('Foo Bar'), local(), URL(x.otf);}X",
       {{2, "Foo Bar"}, {2, ""}, {1, "OPS/css/x.otf"}}},
      {"{font-family:A; src: weird(x), url(res:///f.ttf);}X", {{1, "res:///f.ttf"}}},
      // The resolver refuses a climb above the root: the url stays as written.
      {"{font-family:A; src: url(../../../x.ttf)}X", {{1, "../../../x.ttf"}}},
      {"{font-family:A; src: local(x) junk;}X", {}},
      {"{font-family:A; src: url(a.ttf;}X", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto rule = ParseRule(c.text);
    ASSERT_EQ(rule != nullptr, !c.sources.empty());
    if (!rule) continue;
    std::vector<std::pair<int32_t, std::string>> got;
    for (const auto& s : rule->GetSources()) got.emplace_back(s.kind, Utf8(s.path));
    EXPECT_EQ(got, c.sources);
  }
  std::string many = "{font-family:A; src: ";
  for (size_t i = 0; i <= QVECSSFontFaceRule::kMaxSources; ++i) many += "local(x), ";
  EXPECT_EQ(ParseRule(many + "local(y)}X"), nullptr);
}

TEST(QVECSSFontFaceRule, BookFontsByMode) {
  const std::string sans = ReadFile(kSans);
  ASSERT_FALSE(sans.empty());
  for (int32_t mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    Book book;
    book.files["OPS/fonts/f.ttf"] = sans;
    auto rule =
        ParseRule("{font-family: Book; font-weight: bold; src: url(../fonts/f.ttf);}X", &book);
    ASSERT_NE(rule, nullptr);
    Engine engine = NewEngine();
    rule->RegisterFonts(engine.get(), mode);
    const QV_FONT_DATA_ENTRY* entry = engine->FindFontData(L"Book", QV_FONT_BOLD);
    if (mode == 0) {
      // Book fonts are not registered, and not even opened.
      EXPECT_EQ(entry, nullptr);
      EXPECT_TRUE(book.opened.empty());
      continue;
    }
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->length, sans.size());
    EXPECT_NE(engine->FindFontRecord(L"OPS/fonts/f.ttf"), nullptr);
    EXPECT_EQ(book.opened, std::vector<std::string>{"OPS/fonts/f.ttf"});
    // A second family of the same file takes the bytes the engine holds.
    auto again = ParseRule("{font-family: Again; src: url(../fonts/f.ttf);}X", &book);
    again->RegisterFonts(engine.get(), mode);
    EXPECT_NE(engine->FindFontData(L"Again", 0), nullptr);
    EXPECT_EQ(book.opened.size(), 1u);
  }
  // Without an engine nothing happens.
  auto rule = ParseRule("{font-family: Book; src: url(f.ttf);}X");
  rule->RegisterFonts(nullptr, 2);
}

// Every chapter that links a sheet registers its rules again.
TEST(QVECSSFontFaceRule, RegisteringAgain) {
  const std::string sans = ReadFile(kSans), serif = ReadFile(kSerif);
  ASSERT_FALSE(sans.empty());
  ASSERT_FALSE(serif.empty());
  Book book;
  book.files["OPS/fonts/a.ttf"] = sans;
  book.files["OPS/fonts/b.ttf"] = serif;
  auto a = ParseRule("{font-family: F; font-weight: bold; src: url(../fonts/a.ttf);}X", &book);
  auto b = ParseRule("{font-family: F; font-weight: bold; src: url(../fonts/b.ttf);}X", &book);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);

  // An engine that is not started cannot register: the font is not read.
  Engine idle(CreateFontEngineLite(nullptr));
  a->RegisterFonts(idle.get(), 2);
  a->RegisterFonts(idle.get(), 2);
  EXPECT_EQ(idle->FindFontData(L"F", QV_FONT_BOLD), nullptr);
  EXPECT_TRUE(book.opened.empty());

  Engine engine = NewEngine();
  a->RegisterFonts(engine.get(), 2);
  const QV_FONT_DATA_ENTRY* first = engine->FindFontData(L"F", QV_FONT_BOLD);
  ASSERT_NE(first, nullptr);
  a->RegisterFonts(engine.get(), 2);
  // Read once, and the registration stands as it was.
  EXPECT_EQ(book.opened, std::vector<std::string>{"OPS/fonts/a.ttf"});
  EXPECT_EQ(engine->FindFontData(L"F", QV_FONT_BOLD), first);
  // Another sheet took the family's style meanwhile: registering again
  // brings the first font back.
  b->RegisterFonts(engine.get(), 2);
  ASSERT_NE(engine->FindFontData(L"F", QV_FONT_BOLD), nullptr);
  EXPECT_EQ(engine->FindFontData(L"F", QV_FONT_BOLD)->length, serif.size());
  a->RegisterFonts(engine.get(), 2);
  ASSERT_NE(engine->FindFontData(L"F", QV_FONT_BOLD), nullptr);
  EXPECT_EQ(engine->FindFontData(L"F", QV_FONT_BOLD)->length, sans.size());
}

TEST(QVECSSFontFaceRule, SourcesAreTriedInOrder) {
  Book book;
  book.files["OPS/css/bad.ttf"] = "not a font at all";
  book.files["OPS/css/good.ttf"] = ReadFile(kSans);
  Engine engine = NewEngine();
  auto rule = ParseRule(
      "{font-family: F; src: url(missing.ttf), url(bad.ttf), url(good.ttf), url(never.ttf)}X",
      &book);
  rule->RegisterFonts(engine.get(), 2);
  EXPECT_EQ(book.opened, (std::vector<std::string>{"OPS/css/missing.ttf", "OPS/css/bad.ttf",
                                                   "OPS/css/good.ttf"}));
  EXPECT_NE(engine->FindFontRecord(L"OPS/css/good.ttf"), nullptr);
  EXPECT_EQ(engine->FindFontRecord(L"OPS/css/bad.ttf"), nullptr);

  // Nothing usable: the family stays absent.
  Engine other = NewEngine();
  auto none =
      ParseRule("{font-family: G; src: url(bad.ttf), url(http://example.com/g.ttf)}X", &book);
  none->RegisterFonts(other.get(), 2);
  EXPECT_EQ(other->FindFontData(L"G", 0), nullptr);
  EXPECT_EQ(other->FindFontFile(L"G", 0), nullptr);
}

TEST(QVECSSFontFaceRule, LocalNamesInEveryMode) {
  for (int32_t mode : {0, 1, 2}) {
    Engine engine = NewEngine();
    ASSERT_TRUE(engine->RegisterFontFile(L"Known", Wide(kSans).c_str()));
    auto rule = ParseRule("{font-family: Alias; src: local(Unknown), local(Known), url(x.ttf)}X");
    rule->RegisterFonts(engine.get(), mode);
    const wchar_t* file = engine->FindFontFile(L"Alias", 0);
    ASSERT_NE(file, nullptr) << mode;
    EXPECT_EQ(std::wstring(file), Wide(kSans));
  }
}

TEST(QVECSSFontFaceRule, ResourceUrlsStayInTheResourceDirectory) {
  ScratchDir root, outside;
  ASSERT_FALSE(root.path().empty());
  ASSERT_FALSE(outside.path().empty());
  const std::string sans = ReadFile(kSans);
  std::filesystem::create_directories(root.path() + "/fonts");
  std::ofstream(root.path() + "/fonts/in.ttf", std::ios::binary) << sans;
  std::ofstream(outside.path() + "/out.ttf", std::ios::binary) << sans;
  std::filesystem::create_symlink(outside.path() + "/out.ttf", root.path() + "/link.ttf");
  std::filesystem::create_directory_symlink(outside.path(), root.path() + "/away");
  const std::string outName = std::filesystem::path(outside.path()).filename().string();

  const struct {
    std::string url;
    bool registers;
  } cases[] = {
      {"file://" + root.path() + "/fonts/in.ttf", true},  // absolute, inside
      {"res:///fonts/in.ttf", true},                      // relative to the directory
      {"file:///fonts/./x/../in.ttf", true},
      {"file://" + outside.path() + "/out.ttf", false},  // absolute, outside
      {"res:///../" + outName + "/out.ttf", false},      // climbs out
      {"res:///link.ttf", false},                        // a symlink out
      {"res:///away/out.ttf", false},                    // through a linked folder
      {"res:///fonts", false},                           // not a regular file
      {"res:///fonts/none.ttf", false},
      {"file://fonts/in.ttf", false},  // no '/' after the scheme
      {"ftp:///fonts/in.ttf", false},
  };
  QVEEngineState::SetResourceDirectory(Wide(root.path()).c_str());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    Engine engine = NewEngine();
    auto rule = ParseRule("{font-family: R; src: url(" + c.url + ")}X");
    ASSERT_NE(rule, nullptr);
    rule->RegisterFonts(engine.get(), 0);
    const wchar_t* file = engine->FindFontFile(L"R", 0);
    EXPECT_EQ(file != nullptr, c.registers);
    if (file) {
      const std::string real = std::filesystem::canonical(root.path() + "/fonts/in.ttf").string();
      EXPECT_EQ(std::wstring(file), Wide(real));
    }
  }
  // Without a resource directory no such url registers.
  QVEEngineState::ClearResourceDirectory();
  Engine engine = NewEngine();
  auto rule = ParseRule("{font-family: R; src: url(res:///fonts/in.ttf)}X");
  rule->RegisterFonts(engine.get(), 2);
  EXPECT_EQ(engine->FindFontFile(L"R", 0), nullptr);
}
