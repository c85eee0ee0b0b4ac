// Every element and attribute name of every spine file of the sample books,
// read with the HTML push parser: a name gets the id of the table entry of
// the same text, or 0 when the table has none. Each element also gets its
// style record under its parent, as the parser makes them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Epub/Base/Header/QVEUtil.h"
#include "Engine/Epub/Html/Header/QVEHTMLElementStyle.h"
#include "Engine/Epub/Html/Header/QVEHTMLTags.h"
#include "Engine/Epub/Html/HtmlTestUtil.h"
#include "Engine/Epub/Package/Header/QVEBaseBook.h"
#include "Engine/Kernel/QvTiXml/Header/SaxParsers.h"

namespace {

std::string Lower(const char* s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

// The id a name has by its text alone.
int32_t TagIdByText(const std::string& name) {
  for (int32_t id = 1; id <= QVE_TAG_COUNT; ++id) {
    if (name == QVEHTMLTags::GetTagName(id)) return id;
  }
  return 0;
}

int32_t AttributeIdByText(const std::string& name) {
  for (int32_t id = 1; id < QVE_ATTR_COUNT; ++id) {
    if (name == QVEHTMLAttributes::GetName(id)) return id;
  }
  return 0;
}

struct Walk {
  QVEHTMLStringPool pool;
  QVECSSFontValues font;
  QVECSSTextValues text;
  QVECSSListValues list;
  QVECSSTableValues table;
  QVECSSTextEmphasisValues emphasis;
  QVECSSRubyValues ruby;
  std::vector<std::unique_ptr<QVEHTMLElementStyle>> open;
  std::map<std::string, int> unknownTags;
  std::map<std::string, int> knownTags;
  int64_t elements = 0;
  int64_t attributes = 0;
  int64_t mismatches = 0;
  std::string firstMismatch;

  void Mismatch(const std::string& what) {
    if (mismatches++ == 0) firstMismatch = what;
  }
};

void OnStart(void* user, const unsigned char* name, const unsigned char** attrs) {
  auto* w = static_cast<Walk*>(user);
  const char* tag = reinterpret_cast<const char*>(name);
  ++w->elements;
  const int32_t id = QVEHTMLTags::GetTagId(tag);
  if (id != TagIdByText(Lower(tag))) w->Mismatch(std::string("tag ") + tag);
  (id ? w->knownTags : w->unknownTags)[Lower(tag)]++;
  const char* const* pairs = reinterpret_cast<const char* const*>(attrs);
  for (size_t i = 0; pairs && pairs[i]; i += 2) {
    ++w->attributes;
    const int32_t a = QVEHTMLAttributes::Find(pairs[i], QVEUtil::HashName(pairs[i], true));
    if (a != AttributeIdByText(Lower(pairs[i]))) w->Mismatch(std::string("attribute ") + pairs[i]);
  }
  std::unique_ptr<QVEHTMLElementStyle> e;
  if (w->open.empty()) {
    e = std::make_unique<QVEHTMLElementStyle>(&w->pool, tag, pairs, w->font, w->text, w->list,
                                              w->table, w->emphasis, w->ruby, 0, 0);
  } else {
    e = std::make_unique<QVEHTMLElementStyle>(&w->pool, tag, pairs, w->open.back().get(), 0, 0);
  }
  e->LinkMatchContext();
  if (e->tagId != id) w->Mismatch(std::string("record ") + tag);
  w->open.push_back(std::move(e));
}

void OnEnd(void* user, const unsigned char*) {
  auto* w = static_cast<Walk*>(user);
  if (!w->open.empty()) w->open.pop_back();
}

TEST(QVEHTMLCorpusTest, EverySpineNameGetsItsTableId) {
  const std::filesystem::path dir = std::filesystem::path(SORVEL_CORPUS) / "epub";
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no corpus at " << dir;
  InitXmlLibrary();
  int books = 0;
  int64_t chapters = 0;
  Walk total;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".epub") continue;
    SCOPED_TRACE(entry.path().filename().string());
    UnicodeString path;
    path.SetUtf8(entry.path().string().c_str());
    QVEBaseBook book;
    ASSERT_EQ(book.Open(path.GetBuffer(), QVE_ARCHIVE_KIND_ZIP, 0), 0);
    ASSERT_EQ(book.Prepare(), 0);
    ++books;
    for (int32_t i = 0; i < book.GetChapterCount(); ++i) {
      uint8_t* data = nullptr;
      int64_t length = 0;
      UnicodeString href(book.GetChapterHref(i));
      if (book.ReadResource(href, &data, &length) != 0 || !data) continue;
      Walk walk;
      walk.font.size = {16, 10};
      {
        HTMLSaxParser parser;
        ASSERT_EQ(parser.Begin(7), 0);
        parser.SetUserData(&walk);
        parser.SetStartElementHandler(OnStart);
        parser.SetEndElementHandler(OnEnd);
        parser.Feed(reinterpret_cast<const char*>(data), static_cast<int32_t>(length), true);
      }
      std::free(data);
      ++chapters;
      EXPECT_EQ(walk.mismatches, 0) << href.GetUtf8() << ": " << walk.firstMismatch;
      while (!walk.open.empty()) walk.open.pop_back();
      total.elements += walk.elements;
      total.attributes += walk.attributes;
      for (const auto& [name, n] : walk.unknownTags) total.unknownTags[name] += n;
      for (const auto& [name, n] : walk.knownTags) total.knownTags[name] += n;
    }
  }
  CleanupXmlLibrary();
  if (books == 0) GTEST_SKIP() << "no sample books in " << dir;
  EXPECT_GT(chapters, 0);
  EXPECT_GT(total.elements, 1000);
  // Names the tables know and names they leave at 0 both occur.
  EXPECT_GT(total.knownTags["p"], 0);
  EXPECT_GT(total.unknownTags.size(), 0u);
  std::string unknown;
  for (const auto& [name, n] : total.unknownTags) unknown += name + " ";
  std::cout << books << " books, " << chapters << " chapters, " << total.elements << " elements, "
            << total.attributes << " attributes; id 0: " << unknown << "\n";
}

}  // namespace
