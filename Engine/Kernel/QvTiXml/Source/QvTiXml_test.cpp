#include "Engine/Kernel/QvTiXml/Header/QvTiXml.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace QvTiXml;

namespace {

struct Parsed {
  QvTiXmlDocument doc;
  bool ok;
  Parsed(const std::string& text, bool condense = true, int32_t encoding = 1) {
    doc.SetCondenseWhiteSpace(condense);
    ok = doc.LoadBuffer(text.c_str(), encoding);
  }
  QvTiXmlElement* root() { return doc.RootElement(); }
};

std::string Printed(const QvTiXmlNode& node) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&buffer, &size);
  node.Print(f, 0);
  std::fclose(f);
  std::string out(buffer, size);
  std::free(buffer);
  return out;
}

TEST(QvTiXmlStringTest, GrowthAndReuse) {
  QvTiXmlString s;
  EXPECT_EQ(s.c_str(), nullptr);
  s = "";
  ASSERT_NE(s.c_str(), nullptr);
  EXPECT_EQ(s.capacity(), 1u);
  s = std::string(100, 'x').c_str();
  EXPECT_EQ(s.capacity(), 101u);
  s = "abc";  // 3 * 3 + 24 < 101: a short text gets its own small buffer
  EXPECT_EQ(s.capacity(), 4u);
  s = "ab";  // fits and is not much smaller: reused
  EXPECT_EQ(s.capacity(), 4u);
  s.append("cdef", 4);  // 2 + 4 >= 4: grows to 4 + 2 + 4 + 1
  EXPECT_EQ(s.capacity(), 11u);
  EXPECT_STREQ(s.c_str(), "abcdef");
  s += s;
  EXPECT_STREQ(s.c_str(), "abcdefabcdef");
  s = static_cast<const char*>(nullptr);
  EXPECT_EQ(s.c_str(), nullptr);
  EXPECT_EQ(s.capacity(), 0u);
}

// Whole-document outcomes: success, or the first error's id.
TEST(QvTiXmlParseTest, Outcomes) {
  struct Case {
    const char* text;
    bool condense;
    int32_t error;  // 0: parses
  } cases[] = {
      {"<a><b>x</b></A>", true, 0},                  // end tags ignore ASCII case
      {"<a>&#12a;</a>", true, 5},                    // malformed reference ends the text
      {"<a x=1 y='2'/>", true, 0},                   // unquoted and quoted values
      {"<a x='1' x='2'/>", true, 3},                 // duplicate attribute
      {"<a xml:lang='en' lang='en'/>", true, 0},     // same name, other prefix
      {"<a x='1/>", true, 3},                        // value runs to the end
      {"<a/>junk", true, 12},                        // junk after the last node
      {"<a/> \n\t ", true, 0},                       // only white space after it
      {"<1a/>", true, 0},                            // an unknown node, no root
      {"<a>", true, 5},                              // content never ends
      {"<!-- open", true, 0},                        // unterminated comment on top
      {"", true, 12},                                // empty
      {"   ", true, 12},                             // only white space
      {"<a></b>", true, 8},                          // wrong end tag
      {"<a/ >", true, 7},                            // '/' not followed by '>'
      {"<a x>", true, 6},                            // attribute without '='
      {"<a:>", true, 4},                             // prefix without local name
      {"<a><![CDATA[x<y]]></a>", true, 0},           // CDATA keeps markup bytes
      {"<?xml version='1.0'", true, 11},             // declaration cut off
      {"<!DOCTYPE html", true, 9},                   // unknown cut off
      {"<a x='&#0;'/>", true, 18},                   // NUL reference
      {"<a>&#xD800;</a>", true, 18},                 // surrogate reference
      {"<a>&#x110000;</a>", true, 18},               // past U+10FFFF
      {"<a>&#99999999999999999999;</a>", true, 18},  // huge value saturates
      {"<a>&#x10FFFF;&#xE000;</a>", true, 0},        // the edges that are allowed
  };
  for (const Case& c : cases) {
    Parsed p(c.text, c.condense);
    EXPECT_EQ(p.ok, c.error == 0) << c.text;
    EXPECT_EQ(p.doc.ErrorId(), c.error) << c.text;
  }
}

TEST(QvTiXmlParseTest, AttributeValues) {
  Parsed p("<a x=1 y='2' z=\"&lt;&#65;\" xml:lang='en' lang='de'/>");
  ASSERT_TRUE(p.ok);
  EXPECT_STREQ(p.root()->Attribute("x"), "1");
  EXPECT_STREQ(p.root()->Attribute("y"), "2");
  EXPECT_STREQ(p.root()->Attribute("z"), "<A");
  EXPECT_STREQ(p.root()->Attribute("lang", "xml"), "en");
  EXPECT_STREQ(p.root()->Attribute("lang", ""), "de");
}

TEST(QvTiXmlParseTest, FirstErrorWinsAndKeepsItsText) {
  Parsed p("<a>\n  <b x='1' x='2'></b>");  // error 3, then the content fails (5)
  EXPECT_FALSE(p.ok);
  EXPECT_EQ(p.doc.ErrorId(), 3);
  EXPECT_STREQ(p.doc.ErrorDesc(), "Error parsing Element.");
  EXPECT_EQ(p.doc.ErrorRow(), 1);
  EXPECT_EQ(p.doc.ErrorCol(), 11);  // at the duplicate
  // The partial tree stays.
  ASSERT_NE(p.root(), nullptr);
  EXPECT_NE(p.root()->FirstChildElement("b"), nullptr);
}

TEST(QvTiXmlParseTest, DeepNestingIsRefused) {
  std::string ok, deep;
  for (int i = 0; i < kMaxElementDepth; ++i) ok += "<a>";
  for (int i = 0; i < kMaxElementDepth; ++i) ok += "</a>";
  EXPECT_TRUE(Parsed(ok).ok);
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  Parsed p(deep);
  EXPECT_FALSE(p.ok);
  EXPECT_EQ(p.doc.ErrorId(), QVTIXML_ERROR_TOO_DEEP);
}

TEST(QvTiXmlParseTest, WhiteSpaceCondensing) {
  {
    Parsed p("<a>  </a>");
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.root()->FirstChild(), nullptr);
  }
  {
    Parsed p("<a>x  y\n z</a>");
    ASSERT_TRUE(p.ok);
    EXPECT_STREQ(p.root()->FirstChild()->Value(), "x y z");
  }
  {
    Parsed p("<a>  </a>", false);
    ASSERT_TRUE(p.ok);
    ASSERT_NE(p.root()->FirstChild(), nullptr);
    EXPECT_STREQ(p.root()->FirstChild()->Value(), "  ");
  }
}

TEST(QvTiXmlParseTest, CharacterReferences) {
  struct Case {
    const char* text;
    int32_t encoding;
    const char* value;
  } cases[] = {
      {"<a>&#x4E2D;</a>", 1, "\xE4\xB8\xAD"},  // UTF-8 form
      {"<a>&#x4E2D;</a>", 2, "\x2D"},          // legacy: the low byte
      {"<a>&#65;&lt;&gt;&amp;&quot;&apos;</a>", 1, "A<>&\"'"},
      {"<a>&nbsp;</a>", 1, "&nbsp;"},               // unknown entity kept
      {"<a>&#x1F600;</a>", 1, "\xF0\x9F\x98\x80"},  // four bytes
      {"<a>\xE4\xB8\xAD</a>", 1, "\xE4\xB8\xAD"},   // raw sequence copied whole
  };
  for (const Case& c : cases) {
    Parsed p(c.text, true, c.encoding);
    ASSERT_TRUE(p.ok) << c.text;
    EXPECT_STREQ(p.root()->FirstChild()->Value(), c.value) << c.text;
  }
}

TEST(QvTiXmlParseTest, NodeKinds) {
  Parsed p("<?xml version='1.0' encoding='utf-8'?>\n<!DOCTYPE html><!--c--><html/>");
  ASSERT_TRUE(p.ok);
  QvTiXmlNode* n = p.doc.FirstChild();
  ASSERT_NE(n->ToDeclaration(), nullptr);
  EXPECT_STREQ(n->ToDeclaration()->Version(), "1.0");
  EXPECT_STREQ(n->ToDeclaration()->Encoding(), "utf-8");
  n = n->NextSibling();
  ASSERT_NE(n->ToUnknown(), nullptr);
  EXPECT_STREQ(n->Value(), "!DOCTYPE html");
  n = n->NextSibling();
  ASSERT_NE(n->ToComment(), nullptr);
  EXPECT_STREQ(n->Value(), "c");
  EXPECT_STREQ(p.root()->Value(), "html");
  EXPECT_STREQ(p.doc.Value(), "buffer.xml");

  Parsed unknownOnly("<1a/>");
  EXPECT_TRUE(unknownOnly.ok);
  EXPECT_EQ(unknownOnly.root(), nullptr);
  EXPECT_STREQ(unknownOnly.doc.FirstChild()->Value(), "1a/");
}

TEST(QvTiXmlParseTest, ByteOrderMarkAndLocations) {
  Parsed p("\xEF\xBB\xBF<a>\n\t<b/></a>", true, 0);
  ASSERT_TRUE(p.ok);
  EXPECT_TRUE(p.doc.HasByteOrderMark());
  EXPECT_EQ(p.root()->Row(), 0);
  EXPECT_EQ(p.root()->Column(), 0);  // the mark takes no column
  QvTiXmlElement* b = p.root()->FirstChildElement("b");
  EXPECT_EQ(b->Row(), 1);
  EXPECT_EQ(b->Column(), 4);  // a tab moves to the next multiple of 4
}

TEST(QvTiXmlLookupTest, ByNameAndPrefix) {
  Parsed p("<m>item<item/><x:item xmlns:x='u'/><item/></m>");
  ASSERT_TRUE(p.ok);
  QvTiXmlElement* first = p.root()->FirstChildElement("item");
  ASSERT_NE(first, nullptr);  // the text "item" is skipped
  EXPECT_EQ(first->ToElement(), first);
  EXPECT_EQ(p.root()->FirstChildElement("item", "x")->PrefixStr(), "x");
  QvTiXmlElement* unprefixed = first->NextSiblingElement("item", "");
  ASSERT_NE(unprefixed, nullptr);
  EXPECT_TRUE(unprefixed->PrefixStr().empty());
  EXPECT_EQ(unprefixed->NextSiblingElement("item"), nullptr);
  EXPECT_EQ(p.root()->FirstChild()->NextSibling("item"), first);
}

TEST(QvTiXmlLookupTest, LinkEndChildRefusesDocuments) {
  QvTiXmlDocument doc;
  QvTiXmlDocument other;
  EXPECT_EQ(doc.LinkEndChild(&other), nullptr);
  EXPECT_EQ(doc.FirstChild(), nullptr);
  auto* element = new QvTiXmlElement("e");
  EXPECT_EQ(doc.LinkEndChild(element), element);
  EXPECT_EQ(element->GetDocument(), &doc);
  EXPECT_EQ(doc.RootElement(), element);
}

// --- Namespaces ---

TEST(QvTiXmlNamespaceTest, Outcomes) {
  struct Case {
    const char* text;
    int32_t error;
  } cases[] = {
      {"<a xmlns:x='1' xmlns:x='2'/>", 3},  // prefix declared twice
      {"<a xmlns='1' xmlns='2'/>", 3},      // two defaults
      {"<a xmlns='1' xmlns:x='2'/>", 0},
      {"<x:a/>", 17},             // undeclared element prefix
      {"<x:a xmlns:x='u'/>", 0},  // declared on the tag itself
      {"<a y:b='1'/>", 17},       // undeclared attribute prefix
      {"<a xml:lang='en'/>", 0},  // xml needs no declaration
      {"<x:a x:b='1' xmlns:x='u'/>", 0},
      {"<a xmlns:x='u'><b><x:c/></b></a>", 0},  // inherited from an ancestor
      {"<a xmlnsfoo='1'/>", 16},
      {"<a xmlns=u/>", 16},                      // unquoted URI
      {"<a xmlns:dc='u'><dcterms:x/></a>", 17},  // tokens match whole
      {"<a xmlns:x='u'/><x:b/>", 17},            // a sibling's scope is not ours
  };
  for (const Case& c : cases) {
    Parsed p(c.text);
    EXPECT_EQ(p.doc.ErrorId(), c.error) << c.text;
  }
}

// Tags with many attributes and declarations: duplicates and undeclared
// prefixes are still found wherever they stand.
TEST(QvTiXmlNamespaceTest, LongStartTags) {
  auto tag = [](const std::string& head, const std::string& tail) {
    std::string text = "<a xmlns:x='u' xmlns:y='v'";
    for (int i = 0; i < 20; ++i) text += " " + head + std::to_string(i) + "='1'";
    return text + " " + tail + "/>";
  };
  struct Case {
    std::string text;
    int32_t error;
  } cases[] = {
      {tag("k", "k3='2'"), 3},       // duplicate attribute at the end
      {tag("k", "x:k3='2'"), 0},     // same name, other prefix
      {tag("x:k", "x:k3='2'"), 3},   // duplicate prefixed attribute
      {tag("x:k", "y:k3='2'"), 0},   // prefixes declared on the tag
      {tag("x:k", "z:k3='2'"), 17},  // an undeclared prefix past the first few
      {tag("y:k", "xml:lang='en'"), 0},
      {tag("xmlns:p", "xmlns:p7='2'"), 3},  // a prefix declared twice
      {tag("xmlns:p", "xmlns='d'"), 0},
      {tag("xmlns:p", "xmlns='d' xmlns='e'"), 3},
  };
  for (const Case& c : cases) {
    Parsed p(c.text);
    EXPECT_EQ(p.doc.ErrorId(), c.error) << c.text;
  }
}

// Each element copies its parent's scope: many declarations above many
// elements must not cost their product in memory.
TEST(QvTiXmlNamespaceTest, InheritedScopesAreBounded) {
  std::string declarations;
  for (int i = 0; i < 256; ++i)
    declarations += " xmlns:p" + std::string(250, 'a' + i % 26) + std::to_string(i) + "='u'";
  std::string children;
  for (int i = 0; i < 2000; ++i) children += "<b/>";
  Parsed wide("<a" + declarations + ">" + children + "</a>");  // 128 MB of copies
  EXPECT_FALSE(wide.ok);
  EXPECT_EQ(wide.doc.ErrorId(), QVTIXML_ERROR_SCOPE_TOO_LARGE);

  // A package-sized scope over many elements is fine.
  std::string many;
  for (int i = 0; i < 20000; ++i) many += "<dc:b/>";
  Parsed narrow("<a xmlns:dc='u' xmlns:opf='v'>" + many + "</a>");
  EXPECT_TRUE(narrow.ok);
  EXPECT_EQ(narrow.root()->LastChild()->ToElement()->Scope(), "dc opf ");
}

TEST(QvTiXmlNamespaceTest, DeclarationsAndScope) {
  Parsed p("<package xmlns='u1' xmlns:dc='u2'><dc:title>T</dc:title></package>");
  ASSERT_TRUE(p.ok);
  const QvTiXmlNamespace* d = p.root()->FirstNamespace();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->IsDefault());
  EXPECT_STREQ(d->URI(), "u1");
  ASSERT_NE(d->Next(), nullptr);
  EXPECT_STREQ(d->Next()->Prefix(), "dc");
  EXPECT_EQ(d->Next()->Next(), nullptr);
  EXPECT_EQ(p.root()->FirstAttribute(), nullptr);  // declarations are kept apart
  QvTiXmlElement* title = p.root()->FirstChildElement("title");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->PrefixStr(), "dc");
  EXPECT_EQ(title->Scope(), "dc ");
  EXPECT_TRUE(title->IsPrefixValid());
}

TEST(QvTiXmlNamespaceTest, AttributeLookupByPrefix) {
  Parsed p("<r xmlns:opf='u'><item opf:role='aut'/></r>");
  ASSERT_TRUE(p.ok);
  QvTiXmlElement* item = p.root()->FirstChildElement("item");
  EXPECT_STREQ(item->Attribute("role", "opf"), "aut");
  EXPECT_EQ(item->Attribute("role", ""), nullptr);
  EXPECT_STREQ(item->Attribute("role"), "aut");
}

// --- Printing, copies, visitors ---

TEST(QvTiXmlPrintTest, Forms) {
  struct Case {
    const char* text;
    bool condense;
    const char* printed;
  } cases[] = {
      {"<a>x</a>", true, "<a>x</a>\n"},
      {"<a/>", true, "<a />\n"},
      {"<a x='say &quot;hi&quot;'/>", true, "<a x=\"say &quot;hi&quot;\" />\n"},
      {"<a>&amp;#65;</a>", true, "<a>&#65;</a>\n"},                      // kept as written
      {"<a>&amp; b</a>", true, "<a>&amp; b</a>\n"},                      // a lone & is escaped
      {"<a>&amp;#x&lt;b&gt;;</a>", true, "<a>&amp;#x&lt;b&gt;;</a>\n"},  // no markup leaks
      {"<?xml version='1.0'?><a/>", true, "<?xml version=\"1.0\" ?>\n<a />\n"},
      {"<a xmlns:x='u&amp;v'><b/></a>", true, "<a xmlns:x=\"u&amp;v\">\n    <b />\n</a>\n"},
      {"<a>\n<b/></a>", false, "<a>\n<b /></a>\n"},
  };
  for (const Case& c : cases) {
    Parsed p(c.text, c.condense);
    ASSERT_TRUE(p.ok) << c.text;
    EXPECT_EQ(Printed(p.doc), c.printed) << c.text;
  }
  QvTiXmlText newline("\n");
  EXPECT_EQ(Printed(newline), "&#x0A;");
}

TEST(QvTiXmlCloneTest, DeepCopyKeepsWhatWasParsed) {
  Parsed p("<r xmlns='d' xmlns:opf='u'><item opf:role='aut' id='1'><![CDATA[c]]></item></r>");
  ASSERT_TRUE(p.ok);
  QvTiXmlNode* copy = p.doc.Clone();
  QvTiXmlDocument* doc = copy->ToDocument();
  ASSERT_NE(doc, nullptr);
  QvTiXmlElement* item = doc->RootElement()->FirstChildElement("item");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->GetDocument(), doc);
  EXPECT_STREQ(item->Attribute("role", "opf"), "aut");
  EXPECT_STREQ(item->Attribute("id", ""), "1");
  EXPECT_TRUE(item->FirstChild()->ToText()->CDATA());
  EXPECT_STREQ(doc->RootElement()->FirstNamespace()->URI(), "d");
  EXPECT_EQ(Printed(*doc), Printed(p.doc));
  delete copy;
}

TEST(QvTiXmlVisitorTest, WalksInOrderAndStops) {
  struct Recorder : QvTiXmlVisitor {
    std::string log;
    bool VisitEnter(const QvTiXmlElement& e, const QvTiXmlNamespace*,
                    const QvTiXmlAttribute* a) override {
      log += "<" + std::string(e.Value()) + (a ? "@" : "");
      return true;
    }
    bool VisitExit(const QvTiXmlElement& e) override {
      log += ">" + std::string(e.Value());
      return true;
    }
    bool Visit(const QvTiXmlText& t) override {
      log += t.Value();
      return std::string(t.Value()) != "stop";
    }
  } recorder;
  Parsed p("<a k='v'><b>x</b><c>stop</c><d/></a>");
  ASSERT_TRUE(p.ok);
  p.doc.Accept(&recorder);
  // A false visit ends the walk of its parent only.
  EXPECT_EQ(recorder.log, "<a@<bx>b<cstop>c<d>d>a");
}

}  // namespace
