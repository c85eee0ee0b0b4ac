// Declarations of the text, emphasis, box, positioning, page-break, ruby,
// visual, table and transform groups in the sample books' style sheets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Epub/Css/CssTestUtil.h"
#include "Engine/Epub/Css/Header/QVECSSDeclaration.h"
#include "Engine/Epub/Css/Header/QVECSSLexer.h"
#include "Engine/Epub/Css/Header/QVECSSTextDecl.h"
#include "Engine/Epub/Css/Header/QVECSSVisualDecl.h"
#include "Engine/Kernel/TestSupport/EpubCorpus.h"

namespace {

using Sheet = sorvel_corpus::Entry;

bool OurGroup(int32_t group) {
  switch (group) {
    case QVE_CSS_GROUP_TEXT:
    case QVE_CSS_GROUP_TEXT_EMPHASIS:
    case QVE_CSS_GROUP_RECT_SIZE:
    case QVE_CSS_GROUP_PADDING:
    case QVE_CSS_GROUP_POSITIONING:
    case QVE_CSS_GROUP_TABLE:
    case QVE_CSS_GROUP_VISUAL:
    case QVE_CSS_GROUP_RUBY:
    case QVE_CSS_GROUP_TRANSFORM:
    case QVE_CSS_GROUP_PAGE_BREAK:
      return true;
    default:
      return false;
  }
}

// One declaration read as a rule set reads it: the parsed object when the
// value is followed by "!important", ';' or '}', else null.
struct Read {
  QVECSSImportantList list;
  std::unique_ptr<IQVECSSDeclaration> decl;
  int32_t id = -1;
  bool named = false;
  bool accepted = false;
};

std::unique_ptr<Read> ReadDeclaration(const char* text, const char* sheetEnd) {
  auto r = std::make_unique<Read>();
  const char* value = QVECSSDeclarationBase::ReadPropertyName(text, &r->id);
  r->named = value != nullptr && r->id >= 0;
  if (!r->named) return r;
  r->decl.reset(QVECSSCreateDeclaration(QVECSSDeclarationBase::GetPropertyGroup(r->id), &r->list));
  if (!r->decl) return r;
  const char* end = r->decl->Parse(value, r->id);
  if (end) {
    EXPECT_GE(end, value);
    EXPECT_LE(end, sheetEnd);
    end = QVECSSLexer::SkipBlanksAndComments(end);
    r->accepted = *end == '!' || *end == ';' || *end == '}';
  }
  return r;
}

// The declaration that starts with prefix in the sheet.
std::unique_ptr<Read> ReadAt(const Sheet& sheet, const std::string& prefix) {
  const size_t at = sheet.text.find(prefix);
  EXPECT_NE(at, std::string::npos) << prefix;
  if (at == std::string::npos) return std::make_unique<Read>();
  return ReadDeclaration(sheet.text.c_str() + at, sheet.text.c_str() + sheet.text.size());
}

bool CommaOutsideParentheses(const std::string& text) {
  int depth = 0;
  for (char c : text) {
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (c == ',' && depth == 0) return true;
  }
  return false;
}

const Sheet* Find(const std::vector<Sheet>& sheets, const char* book, const char* entry) {
  for (const Sheet& s : sheets) {
    if (s.book == book && s.name == entry) return &s;
  }
  return nullptr;
}

class DeclCorpus : public ::testing::Test {
 protected:
  void SetUp() override {
    qve_css_test::EnsureTables();
    sheets_ = sorvel_corpus::EpubEntries({".css"});
    if (sheets_.empty()) GTEST_SKIP() << "no EPUB corpus at " << SORVEL_CORPUS;
  }
  std::vector<Sheet> sheets_;
};

}  // namespace

TEST_F(DeclCorpus, EveryDeclarationOfTheGroupsReads) {
  EXPECT_EQ(sheets_.size(), 33u);
  size_t accepted = 0, refused = 0;
  for (const Sheet& sheet : sheets_) {
    SCOPED_TRACE(sheet.book + ": " + sheet.name);
    const char* end = sheet.text.c_str() + sheet.text.size();
    // Every place a declaration may start: after '{' or ';'.
    for (size_t i = 0; i < sheet.text.size(); ++i) {
      if (sheet.text[i] != '{' && sheet.text[i] != ';') continue;
      const char* p = QVECSSLexer::SkipBlanksAndComments(sheet.text.c_str() + i + 1);
      int32_t id = -1;
      if (!QVECSSLexer::ReadPropertyName(p, &id) ||
          !OurGroup(QVECSSDeclarationBase::GetPropertyGroup(id)))
        continue;
      auto r = ReadDeclaration(p, end);
      ASSERT_NE(r->decl, nullptr);
      ++(r->accepted ? accepted : refused);
      if (!r->accepted) continue;
      // What was read survives a clone and a merge.
      QVECSSImportantList other;
      std::unique_ptr<IQVECSSDeclaration> copy(r->decl->Clone(&other));
      ASSERT_NE(copy, nullptr);
      copy->Merge(r->decl.get());
    }
  }
  EXPECT_GT(accepted, 500u);
  EXPECT_GT(refused, 0u);
  std::printf("corpus declarations of the ten groups: %zu accepted, %zu refused\n", accepted,
              refused);
}

TEST_F(DeclCorpus, InternallinksTextShadows) {
  const Sheet* opening =
      Find(sheets_, "internallinks.epub", "OEBPS/themes/normal-serif/opening.css");
  ASSERT_NE(opening, nullptr);
  auto one = ReadAt(*opening, "text-shadow: 1px 1px 0 rgb(192,192,192)");
  ASSERT_TRUE(one->accepted);
  const QVECSSTextShadowValue& s = one->decl->GetTextValues()->textShadow;
  EXPECT_EQ(s.offsetX.unit, QVE_CSS_UNIT_PX);
  EXPECT_DOUBLE_EQ(s.offsetX.value, 1);
  EXPECT_DOUBLE_EQ(s.offsetY.value, 1);
  EXPECT_EQ(s.blur.unit, QVE_CSS_UNIT_PX);
  EXPECT_DOUBLE_EQ(s.blur.value, 0);
  EXPECT_EQ(s.color.kind, 0);
  EXPECT_EQ(s.color.color.alpha, 255);
  EXPECT_EQ(s.color.color.red, 192);
  EXPECT_EQ(s.color.color.green, 192);
  EXPECT_EQ(s.color.color.blue, 192);
  // The comma-separated lists are refused whole.
  size_t lists = 0;
  for (size_t at = opening->text.find("text-shadow"); at != std::string::npos;
       at = opening->text.find("text-shadow", at + 1)) {
    const size_t semi = opening->text.find(';', at);
    if (!CommaOutsideParentheses(opening->text.substr(at, semi - at))) continue;
    ++lists;
    auto r =
        ReadDeclaration(opening->text.c_str() + at, opening->text.c_str() + opening->text.size());
    EXPECT_FALSE(r->accepted) << opening->text.substr(at, semi - at);
  }
  EXPECT_EQ(lists, 5u);
}

TEST_F(DeclCorpus, KusamakuraEmphasisAndDisplay) {
  for (const char* entry : {"OPS/css/vertical.css", "OPS/css/horizontal.css"}) {
    SCOPED_TRACE(entry);
    const Sheet* sheet = Find(sheets_, "kusamakura-japanese-vertical-writing.epub", entry);
    ASSERT_NE(sheet, nullptr);
    // A name that starts with '-' is no property name.
    for (const char* name : {"-epub-text-emphasis-style", "-epub-text-emphasis-color"}) {
      auto r = ReadAt(*sheet, name);
      EXPECT_FALSE(r->named) << name;
    }
    auto inlineBlock = ReadAt(*sheet, "display: inline-block");
    EXPECT_TRUE(inlineBlock->named);
    EXPECT_FALSE(inlineBlock->accepted);
    auto none = ReadAt(*sheet, "display: none");
    ASSERT_TRUE(none->accepted);
    EXPECT_EQ(none->decl->GetVisualValues()->display, 0);
  }
}

TEST_F(DeclCorpus, Sim2rubyWhiteSpaceAfterTabs) {
  const Sheet* sheet = Find(sheets_, "internallinks.epub", "OEBPS/themes/sim2ruby.css");
  ASSERT_NE(sheet, nullptr);
  auto nowrap = ReadAt(*sheet, "white-space\t\t: nowrap");
  ASSERT_TRUE(nowrap->accepted);
  EXPECT_EQ(nowrap->id, QVE_CSS_PROP_WHITE_SPACE);
  EXPECT_EQ(nowrap->decl->GetTextValues()->whiteSpace, 2);
  auto normal = ReadAt(*sheet, "white-space\t\t: normal");
  ASSERT_TRUE(normal->accepted);
  EXPECT_EQ(normal->decl->GetTextValues()->whiteSpace, 0);
}
