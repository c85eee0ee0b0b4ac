#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>
#include <string>

#include "Platform/Data/Header/XMLDocument.h"
#include "Platform/Data/Header/LibZipArchive.h"

namespace fs = std::filesystem;

namespace {

Ref<XMLDocument> parse(const std::string& text, Ref<NSError>* error = nullptr) {
  return XMLDocument::alloc()->initWithData_error(
      NSData::dataWithBytes_length(text.data(), text.size()), error);
}

TEST(XMLDocument, ReadsElementsAttributesAndText) {
  auto doc = parse(R"(<?xml version="1.0"?><ReadingData Version="2.0"><Bookmark ID="b1">)"
                   R"(<Content>a &amp; b &lt;c&gt;</Content></Bookmark><Bookmark ID="b2"/>)"
                   R"(<dc:title xmlns:dc="http://purl.org/dc/elements/1.1/">T</dc:title></ReadingData>)");
  ASSERT_TRUE(doc);
  auto root = doc->rootElement();
  EXPECT_EQ(root->name()->utf8(), "ReadingData");
  EXPECT_EQ(root->attributeForName("Version"_ns)->stringValue()->utf8(), "2.0");
  EXPECT_EQ(root->attributeForName("Missing"_ns), nullptr);
  auto marks = root->elementsForName("Bookmark"_ns);
  ASSERT_EQ(marks->count(), 2u);
  auto first = marks->objectAtIndexAs<XMLElement>(0);
  EXPECT_EQ(first->elementsForName("Content"_ns)->objectAtIndexAs<XMLElement>(0)->stringValue()->utf8(),
            "a & b <c>");
  auto title = root->elementsForName("dc:title"_ns);
  ASSERT_EQ(title->count(), 1u);
  EXPECT_EQ(title->objectAtIndexAs<XMLElement>(0)->localName()->utf8(), "title");
  EXPECT_EQ(root->elementsForLocalName_URI("title"_ns, "http://purl.org/dc/elements/1.1/"_ns)->count(),
            1u);
  Ref<NSError> error;
  auto ids = doc->nodesForXPath_error("//Bookmark/@ID"_ns, &error);
  ASSERT_EQ(ids->count(), 2u);
  EXPECT_EQ(ids->objectAtIndexAs<XMLNode>(1)->stringValue()->utf8(), "b2");
}

TEST(XMLDocument, BuildsAndEscapesWhatItWrites) {
  auto root = XMLNode::elementWithName("BookInfo"_ns);
  auto item = XMLNode::elementWithName("ReadingDataItem"_ns);
  item->addAttribute(XMLNode::attributeWithName_stringValue("Type"_ns, "a\"<&>"_ns));
  root->addChild(item);
  // The same object is the one in the tree: later changes show.
  item->addChild(XMLNode::elementWithName_stringValue("Text"_ns, "x < y & \"z\""_ns));
  item->addChild(XMLNode::elementWithName("Empty"_ns));
  auto doc = XMLDocument::alloc()->initWithRootElement(root);
  std::string text = doc->XMLString()->utf8();
  EXPECT_EQ(text,
            "<?xml version=\"1.0\"?>\n<BookInfo><ReadingDataItem Type=\"a&quot;&lt;&amp;&gt;\">"
            "<Text>x &lt; y &amp; \"z\"</Text><Empty/></ReadingDataItem></BookInfo>\n");
  auto back = parse(text);
  ASSERT_TRUE(back);
  auto t = back->rootElement()->elementsForName("ReadingDataItem"_ns)->objectAtIndexAs<XMLElement>(0);
  EXPECT_EQ(t->attributeForName("Type"_ns)->stringValue()->utf8(), "a\"<&>");
  EXPECT_EQ(t->elementsForName("Text"_ns)->objectAtIndexAs<XMLElement>(0)->stringValue()->utf8(),
            "x < y & \"z\"");
  // A node already in a tree is copied, not moved.
  auto other = XMLNode::elementWithName("Other"_ns);
  other->addChild(t);
  EXPECT_EQ(back->rootElement()->childCount(), 1u);
  EXPECT_EQ(other->childCount(), 1u);
  root->removeChild(item);
  EXPECT_EQ(root->childCount(), 0u);
  EXPECT_EQ(item->childCount(), 2u);  // still usable on its own
}

TEST(XMLDocument, RefusesEntitiesDeepNestingAndBrokenInput) {
  std::string deep;
  for (int i = 0; i < kXMLMaxDepth + 1; ++i) deep += "<a>";
  for (int i = 0; i < kXMLMaxDepth + 1; ++i) deep += "</a>";
  std::string okDeep;
  for (int i = 0; i < kXMLMaxDepth - 1; ++i) okDeep += "<a>";
  for (int i = 0; i < kXMLMaxDepth - 1; ++i) okDeep += "</a>";
  struct Case {
    const char* what;
    std::string text;
    bool parses;
  };
  const Case cases[] = {
      {"billion laughs", "<!DOCTYPE a [<!ENTITY x \"xxxxxxxxxx\"><!ENTITY y \"&x;&x;&x;&x;&x;\">"
                         "<!ENTITY z \"&y;&y;&y;&y;&y;\">]><a>&z;&z;</a>", false},
      {"external entity", "<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a>&e;</a>", false},
      {"parameter entity", "<!DOCTYPE a [<!ENTITY % p SYSTEM \"http://127.0.0.1:1/x.dtd\"> %p;]><a/>",
       false},
      {"undeclared entity", "<a>&nbsp;</a>", false},
      {"external DTD is not fetched",
       "<!DOCTYPE ncx PUBLIC \"-//NISO//DTD ncx 2005-1//EN\" "
       "\"http://www.daisy.org/z3986/2005/ncx-2005-1.dtd\"><ncx/>", true},
      {"too deep", deep, false},
      {"deep but within the cap", okDeep, true},
      {"not well-formed", "<a><b></a>", false},
      {"no root", "<?xml version=\"1.0\"?>", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    Ref<NSError> error;
    auto doc = parse(c.text, &error);
    EXPECT_EQ(doc != nullptr, c.parses) << c.what;
    if (!c.parses) {
      EXPECT_TRUE(error) << c.what;
    }
  }
}

std::string c14n(const fs::path& file) {
  std::string cmd = "xmllint --c14n '" + file.string() + "' 2>&1";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return "<no xmllint>";
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// Package files of the real books come back the same, as canonical XML.
TEST(XMLDocument, CorpusPackageFilesRoundTrip) {
  fs::path corpus = fs::path(SORVEL_CORPUS) / "epub";
  if (!fs::exists(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  if (std::system("xmllint --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xmllint";
  fs::path tmp = fs::temp_directory_path() / ("xml_c14n_" + std::to_string(getpid()));
  fs::create_directories(tmp);
  int compared = 0;
  std::set<std::string> kinds;
  for (const auto& book : fs::directory_iterator(corpus)) {
    if (book.path().extension() != ".epub") continue;
    auto zip = LibZipArchive::new_();
    ASSERT_TRUE(zip->UnzipOpenFile(NSString::fromUTF8(book.path().string())));
    for (const auto& info : zip->entryInfos()) {
      std::string ext = fs::path(info.name).extension().string();
      bool wanted = info.name == "META-INF/container.xml" || ext == ".opf" || ext == ".ncx" ||
                    ext == ".smil";
      if (!wanted) continue;
      ASSERT_TRUE(zip->locateFileInZip(NSString::fromUTF8(info.name)));
      auto bytes = zip->readCurrentFileData(nullptr);
      ASSERT_TRUE(bytes) << info.name;
      Ref<NSError> error;
      auto doc = XMLDocument::alloc()->initWithData_error(bytes, &error);
      ASSERT_TRUE(doc) << book.path().filename() << " " << info.name << ": "
                       << error->localizedDescription()->utf8();
      auto ours = doc->XMLData();
      fs::path a = tmp / "original.xml", b = tmp / "ours.xml";
      std::ofstream(a, std::ios::binary).write(static_cast<const char*>(bytes->bytes()), bytes->length());
      std::ofstream(b, std::ios::binary).write(static_cast<const char*>(ours->bytes()), ours->length());
      EXPECT_EQ(c14n(a), c14n(b)) << book.path().filename() << " " << info.name;
      kinds.insert(info.name == "META-INF/container.xml" ? "container" : ext);
      ++compared;
    }
  }
  fs::remove_all(tmp);
  EXPECT_GT(compared, 10);
  EXPECT_EQ(kinds.size(), 4u) << "container, OPF, NCX and SMIL all met";
}

}  // namespace
