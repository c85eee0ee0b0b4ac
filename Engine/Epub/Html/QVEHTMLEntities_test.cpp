#include "Engine/Epub/Html/Header/QVEHTMLEntities.h"

#include <gtest/gtest.h>

#include <string>

#include "Engine/Kernel/QvTiXml/Header/SaxParsers.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"

namespace {

class EntitiesTest : public ::testing::Test {
 protected:
  void SetUp() override { QVEHTMLEntities::BuildTable(); }
};

TEST_F(EntitiesTest, NamesAreCaseSensitive) {
  struct Case {
    const char* name;
    uint32_t codePoint;
  } cases[] = {
      {"lambda", 0x3BB}, {"Lambda", 0x39B}, {"nu", 0x3BD}, {"Nu", 0x39D},
      {"apos", 39},      {"amp", 38},       {"AMP", 0},    {"Amp", 0},
      {"euro", 0x20AC},  {"yuml", 0xFF},    {"Yuml", 0x178}, {"nbsp", 0xA0},
      {"", 0},           {"copy ", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(QVEHTMLEntities::Find(c.name), c.codePoint) << c.name;
  EXPECT_EQ(QVEHTMLEntities::Find(nullptr), 0u);
}

TEST_F(EntitiesTest, RebuildKeepsOneEntryPerNameAndClearEmpties) {
  EXPECT_EQ(QVEHTMLEntities::Size(), QVEHTMLEntities::kEntityCount);
  QVEHTMLEntities::BuildTable();
  EXPECT_EQ(QVEHTMLEntities::Size(), 253u);
  EXPECT_TRUE(QVEHTMLEntities::IsBuilt());
  QVEHTMLEntities::ClearTable();
  EXPECT_FALSE(QVEHTMLEntities::IsBuilt());
  EXPECT_EQ(QVEHTMLEntities::Size(), 0u);
  EXPECT_EQ(QVEHTMLEntities::Find("amp"), 0u);
  QVEHTMLEntities::BuildTable();
  EXPECT_EQ(QVEHTMLEntities::Find("amp"), 38u);
}

void CollectCharacters(void* user, const unsigned char* bytes, int length) {
  static_cast<std::string*>(user)->append(reinterpret_cast<const char*>(bytes),
                                          static_cast<size_t>(length));
}

// The push parser decodes the same names to the same code points: one
// paragraph per name, read back between markers.
TEST_F(EntitiesTest, PushParserAgreesOnEveryName) {
  std::string html = "<html><body>";
  for (size_t i = 0; i < QVEHTMLEntities::kEntityCount; ++i) {
    html += "<p>[&";
    html += QVEHTMLEntities::NameAt(i, nullptr);
    html += ";]</p>";
  }
  html += "</body></html>";
  ASSERT_TRUE(InitXmlLibrary());
  std::string text;
  {
    HTMLSaxParser parser;
    ASSERT_EQ(parser.Begin(7), 0);
    parser.SetUserData(&text);
    parser.SetCharactersHandler(CollectCharacters);
    parser.Feed(html.data(), static_cast<int32_t>(html.size()), true);
  }
  CleanupXmlLibrary();
  UnicodeString decoded;
  ASSERT_TRUE(decoded.SetUtf8(text.c_str(), text.size()));
  const wchar_t* c = decoded.GetBuffer();
  size_t index = 0;
  for (; *c && index < QVEHTMLEntities::kEntityCount; ++index) {
    uint32_t expected = 0;
    const char* name = QVEHTMLEntities::NameAt(index, &expected);
    ASSERT_EQ(c[0], L'[') << name;
    EXPECT_EQ(static_cast<uint32_t>(c[1]), expected) << name;
    EXPECT_EQ(QVEHTMLEntities::Find(name), expected) << name;
    ASSERT_EQ(c[2], L']') << name;
    c += 3;
  }
  EXPECT_EQ(index, QVEHTMLEntities::kEntityCount);
  EXPECT_EQ(*c, 0);
}

}  // namespace
