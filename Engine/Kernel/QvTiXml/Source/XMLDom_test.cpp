#include "Engine/Kernel/QvTiXml/Header/XMLDom.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Engine/Kernel/QvTiXml/Header/QvTiXml.h"
#include "Engine/Kernel/QvTiXml/Source/XmlTestUtil.h"

namespace {

TEST(XMLDomTest, ReparseKeepsOrReplacesTheRoot) {
  XMLDomDocument doc;
  EXPECT_EQ(doc.GetRootElement(), nullptr);
  EXPECT_FALSE(doc.Parse(nullptr, true));
  ASSERT_TRUE(doc.Parse("<first><c/></first>", true));
  XMLDomNode* root = doc.GetRootElement();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(doc.GetRootElement(), root);  // cached

  EXPECT_FALSE(doc.Parse("<broken>", true));
  EXPECT_EQ(doc.GetRootElement(), root);  // the first tree is still there
  EXPECT_STREQ(root->GetName(), "first");

  ASSERT_TRUE(doc.Parse("<second/>", true));
  XMLDomNode* next = doc.GetRootElement();
  ASSERT_NE(next, nullptr);
  EXPECT_STREQ(next->GetName(), "second");
}

TEST(XMLDomTest, NavigationResultCodes) {
  XMLDomDocument doc;
  ASSERT_TRUE(doc.Parse("<?xml version='1.0'?><r>t<!--c--><a/><b/><a k='v'/></r>", true));
  XMLDomNode* root = doc.GetRootElement();
  XMLDomNode empty, dest;

  // Source first, then name, then destination.
  EXPECT_EQ(empty.GetChildElement(nullptr, &dest), XMLDOM_NO_NODE);
  EXPECT_EQ(root->GetChildElement(nullptr, &dest), XMLDOM_NO_NAME);
  EXPECT_EQ(root->GetChildElement("a", nullptr), XMLDOM_NO_DESTINATION);
  EXPECT_EQ(root->GetChildElement("zz", &dest), XMLDOM_NOT_FOUND);
  EXPECT_EQ(dest.GetNodeType(), XMLDOM_NODE_NONE);  // unchanged

  XMLDomNode first, comment, a, a2, sibling;
  ASSERT_EQ(root->GetFirstChild(&first), XMLDOM_FOUND);
  EXPECT_EQ(first.GetNodeType(), XMLDOM_NODE_TEXT);
  EXPECT_STREQ(first.GetName(), "t");
  ASSERT_EQ(first.GetNextSibling(&comment), XMLDOM_FOUND);
  EXPECT_EQ(comment.GetNodeType(), XMLDOM_NODE_COMMENT);
  ASSERT_EQ(root->GetFirstChildElement(&a), XMLDOM_FOUND);
  EXPECT_EQ(a.GetNodeType(), XMLDOM_NODE_ELEMENT);
  EXPECT_STREQ(a.GetName(), "a");
  ASSERT_EQ(a.GetNextSiblingElement("a", &a2), XMLDOM_FOUND);
  EXPECT_STREQ(a2.GetAttribute("k"), "v");
  EXPECT_EQ(a.GetNextSiblingByName("b", &sibling), XMLDOM_FOUND);
  EXPECT_EQ(a2.GetNextSibling(&sibling), XMLDOM_NOT_FOUND);
  EXPECT_STREQ(sibling.GetName(), "b");  // unchanged by the miss

  // A declaration after the root is the only one a handle can reach.
  XMLDomDocument trailing;
  ASSERT_TRUE(trailing.Parse("<r/><?xml version='1.0'?>", true));
  XMLDomNode declaration;
  ASSERT_EQ(trailing.GetRootElement()->GetNextSibling(&declaration), XMLDOM_FOUND);
  EXPECT_EQ(declaration.GetNodeType(), XMLDOM_NODE_DECLARATION);
}

TEST(XMLDomTest, Attributes) {
  XMLDomDocument doc;
  ASSERT_TRUE(
      doc.Parse("<opf:package xmlns:opf='u' width='12px' bad='abc' big='99999999999' "
                "opf:role='aut'>x</opf:package>",
                true));
  XMLDomNode* root = doc.GetRootElement();
  EXPECT_STREQ(root->GetName(), "package");
  int32_t value = -1;
  EXPECT_EQ(root->GetIntAttribute("width", &value), 0);
  EXPECT_EQ(value, 12);
  EXPECT_EQ(root->GetIntAttribute("bad", &value), 0);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(root->GetIntAttribute("big", &value), 0);
  EXPECT_EQ(value, INT32_MAX);  // saturates
  EXPECT_EQ(root->GetIntAttribute("none", &value), 1);
  EXPECT_EQ(root->GetIntAttribute(nullptr, &value), 1);
  EXPECT_EQ(root->GetIntAttribute("width", nullptr), 6);
  EXPECT_STREQ(root->GetAttribute("role", "opf"), "aut");
  EXPECT_EQ(root->GetAttribute("role", ""), nullptr);
  EXPECT_EQ(root->GetAttribute(nullptr), nullptr);

  EXPECT_STREQ(root->GetAttributeNS(L"role", L"opf"), "aut");
  EXPECT_STREQ(root->GetAttributeNS(L"role", nullptr), "aut");
  EXPECT_EQ(root->GetAttributeNS(L"role", L""), nullptr);
  EXPECT_EQ(root->GetAttributeNS(nullptr, L"opf"), nullptr);

  XMLDomNode text;
  ASSERT_EQ(root->GetFirstChild(&text), 0);
  EXPECT_EQ(text.GetAttribute("width"), nullptr);  // not an element
  EXPECT_EQ(text.GetIntAttribute("width", &value), 1);
}

// --- Package files of the sample books ---

using xml_test::Unzip;

TEST(XMLDomCorpusTest, ContainerAndPackageOfEveryBook) {
  const std::filesystem::path folder = std::filesystem::path(SORVEL_CORPUS) / "epub";
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no corpus at " << folder;
  int books = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".epub") continue;
    const std::string book = entry.path().string();
    SCOPED_TRACE(book);
    ++books;

    XMLDomDocument container;
    ASSERT_TRUE(container.Parse(Unzip(book, "META-INF/container.xml").c_str(), true));
    XMLDomNode* root = container.GetRootElement();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->GetName(), "container");
    XMLDomNode rootfiles, rootfile;
    ASSERT_EQ(root->GetChildElement("rootfiles", &rootfiles), 0);
    ASSERT_EQ(rootfiles.GetChildElement("rootfile", &rootfile), 0);
    const char* path = rootfile.GetAttribute("full-path", "");
    ASSERT_NE(path, nullptr);

    XMLDomDocument package;
    ASSERT_TRUE(package.Parse(Unzip(book, path).c_str(), true)) << path;
    XMLDomNode* opf = package.GetRootElement();
    ASSERT_NE(opf, nullptr);
    EXPECT_STREQ(opf->GetName(), "package");
    EXPECT_NE(opf->GetAttribute("version"), nullptr);
    XMLDomNode metadata, title, manifest, item;
    ASSERT_EQ(opf->GetChildElement("metadata", &metadata), 0);
    ASSERT_EQ(metadata.GetChildElement("title", &title), 0);
    ASSERT_EQ(title.GetFirstChild(&item), 0);
    EXPECT_EQ(item.GetNodeType(), XMLDOM_NODE_TEXT);
    ASSERT_EQ(opf->GetChildElement("manifest", &manifest), 0);
    ASSERT_EQ(manifest.GetChildElement("item", &item), 0);
    EXPECT_NE(item.GetAttribute("href", ""), nullptr);

    // The same files as trees: each root's namespace (default, or bound to
    // the root's own prefix), and dc:title with its declared prefix.
    auto rootNamespace = [](const QvTiXml::QvTiXmlElement* root) -> const char* {
      for (const QvTiXml::QvTiXmlNamespace* ns = root->FirstNamespace(); ns; ns = ns->Next())
        if (ns->PrefixStr() == root->PrefixStr()) return ns->URI();
      return nullptr;
    };
    QvTiXml::QvTiXmlDocument containerTree;
    ASSERT_TRUE(containerTree.LoadBuffer(Unzip(book, "META-INF/container.xml").c_str(), 1));
    EXPECT_STREQ(rootNamespace(containerTree.RootElement()),
                 "urn:oasis:names:tc:opendocument:xmlns:container");
    QvTiXml::QvTiXmlDocument packageTree;
    ASSERT_TRUE(packageTree.LoadBuffer(Unzip(book, path).c_str(), 1));
    QvTiXml::QvTiXmlElement* packageRoot = packageTree.RootElement();
    EXPECT_STREQ(rootNamespace(packageRoot), "http://www.idpf.org/2007/opf");
    QvTiXml::QvTiXmlElement* metadataTree = packageRoot->FirstChildElement("metadata");
    ASSERT_NE(metadataTree, nullptr);
    QvTiXml::QvTiXmlElement* dcTitle = metadataTree->FirstChildElement("title", "dc");
    ASSERT_NE(dcTitle, nullptr);
    EXPECT_TRUE(dcTitle->IsPrefixValid());
    EXPECT_TRUE(dcTitle->IsPrefixDeclared("dc"));
    EXPECT_EQ(metadataTree->FirstChildElement("title", ""), nullptr);
  }
  EXPECT_GT(books, 0);
}

}  // namespace
