#include "Engine/Epub/Package/Header/QVEXmlTree.h"

#include <gtest/gtest.h>

#include <string>

TEST(QVEXmlTree, WellFormedness) {
  std::string deep;
  for (int i = 0; i <= QVEXmlTree::kMaxDepth; ++i) deep = "<d>" + deep + "</d>";
  const struct {
    const char* name;
    std::string text;
    int32_t code;
  } cases[] = {
      {"one element", "<a/>", 0},
      {"declaration and BOM", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><a><b/></a>", 0},
      {"cut short", "<a><b>", 1},
      {"mismatched end", "<a><b></a>", 1},
      {"no root", "   ", 1},
      // The parser stops at what follows a complete root; the root stands.
      {"content after the root", "<a/><b/>", 0},
      {"too deep", deep, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QVEXmlTree tree;
    EXPECT_EQ(tree.Parse(c.text.data(), c.text.size()), c.code);
    EXPECT_EQ(tree.GetRoot() != nullptr, c.code == 0);
  }
  QVEXmlTree tree;
  EXPECT_EQ(tree.Parse(nullptr, 0), 1);
}

TEST(QVEXmlTree, NodesTextAndAttributes) {
  const std::string text =
      "<p:root xmlns:p=\"urn:x\" p:id=\"r\" plain=\"v\">\n  <p:item>  lead &amp; <![CDATA[<raw>]]> tail </p:item>\n"
      "  <item><b>x</b> after</item>\n  <empty>   </empty></p:root>";
  QVEXmlTree tree;
  ASSERT_EQ(tree.Parse(text.data(), text.size()), 0);
  const QVEXmlNode* root = tree.GetRoot();
  EXPECT_EQ(root->GetName(), "root");
  EXPECT_STREQ(root->GetAttribute("id"), "r");
  EXPECT_STREQ(root->GetAttribute("plain"), "v");
  EXPECT_EQ(root->GetAttribute("missing"), nullptr);
  // White space between elements is not kept.
  ASSERT_EQ(root->GetChildren().size(), 3u);
  const QVEXmlNode* item = root->GetChildElement("item");
  ASSERT_NE(item, nullptr);
  ASSERT_EQ(item->GetChildren().size(), 1u);
  EXPECT_TRUE(item->GetFirstChild()->IsText());
  EXPECT_EQ(item->GetFirstChild()->GetText(), "  lead & <raw> tail ");
  const QVEXmlNode* second = root->GetChildren()[1];
  ASSERT_EQ(second->GetChildren().size(), 2u);
  EXPECT_FALSE(second->GetFirstChild()->IsText());
  EXPECT_EQ(second->GetChildren()[1]->GetText(), " after");
  EXPECT_EQ(root->GetChildElement("empty")->GetFirstChild(), nullptr);
}
