#include <gtest/gtest.h>

#include <string>

#include "Classes/ReadingData/ReadingDataFileRead.h"
#include "Platform/Data/Header/XMLDocument.h"

namespace {

using reading_file::FileData;
using reading_file::ReadStatus;

ReadStatus Stream(const std::string& text, FileData* out, size_t maxRecords = 200000) {
  return reading_file::ReadBytes(text.data(), text.size(), maxRecords, out);
}

// The document read through the XML kit's tree, as the sync's documents are.
bool Tree(const std::string& text, FileData* out) {
  auto doc = XMLDocument::alloc()->initWithData_error(NSData::dataWithBytes_length(text.data(), text.size()), nullptr);
  if (!doc || !doc->rootElement()) return false;
  reading_file::ReadTree(static_cast<xmlNodePtr>(doc->rootElement()->rawNode()), out);
  return true;
}

std::string V(const FileData& f, const reading_file::Span& s) { return s.present ? std::string(f.view(s)) : "(none)"; }

// The stream and the tree must read every document alike: the file is
// read by the one, the sync's documents by the other.
TEST(ReadingDataFileRead, StreamAndTreeReadAlike) {
  const char* cases[] = {
      // each version's layout
      R"(<ReadingData Version="1.0"><Bookmark ID="a" Author="me" CreateTime="2020-01-02T03:04:05">)"
      R"(<Content>quote</Content><RefPos ChapterIndex="1" ParaIndex="2" AtomIndex="3"/></Bookmark>)"
      R"(<Digest ID="d"><RefContent><SegmentReference><Start ChapterIndex="4"/><End AtomIndex="9"/>)"
      R"(</SegmentReference></RefContent><Content>text</Content></Digest>)"
      R"(<Comment ID="c"><Content>note</Content></Comment></ReadingData>)",
      R"(<ReadingData Version="2.0" BookRevision="9" KernelVersion="k" SyncRevision="5000000000" LocalModified="1")"
      R"( ReadingProgress="42"><ReadingPosition ChapterID="x" Offset="3" ChapterIndex="1"/>)"
      R"(<ReadingPosition ChapterID="last" Offset="7"/>)"
      R"(<Comment ID="c" Color="#ff0000" LastModeTime="2020-01-02T03:04:05"><RefContent><Range><SegmentReference>)"
      R"(<Start ChapterID="s" Offset="1" ChapterIndex="2"/><End ChapterID="e" Offset="8"/></SegmentReference>)"
      R"(</Range><RefText>quoted</RefText></RefContent><Content>the note</Content></Comment>)"
      R"(<Deleted ID="gone" Time="2021-01-01T00:00:00"/></ReadingData>)",
      // escapes, character references, CDATA, comments and child elements in texts
      R"(<ReadingData Version="2.0" BookRevision="a&amp;b&#38;c&lt;&#60;&quot;&#x26;#38;">)"
      R"(<Bookmark ID="i&amp;d" Tag="t&#9;a&#10;b"><Content>a&amp;b<!-- no -->&#38;<![CDATA[<c>&amp;]]>)"
      R"(<i>inner</i>&#x1F600;<?pi x?></Content></Bookmark></ReadingData>)",
      // the first child of each name counts; first attribute of a name too
      R"(<ReadingData Version="2.0" xmlns:a="urn:a" xmlns:b="urn:b"><Bookmark a:ID="one" b:ID="two">)"
      R"(<Content>first</Content><Content>second</Content><RefPos ChapterIndex="1"/><RefPos ChapterIndex="2"/>)"
      R"(</Bookmark><Comment><RefContent><Range><SegmentReference><Start ChapterIndex="1"/></SegmentReference>)"
      R"(<SegmentReference><Start ChapterIndex="7"/></SegmentReference></Range></RefContent>)"
      R"(<RefContent><RefText>not read</RefText></RefContent></Comment></ReadingData>)",
      // prefixes bound and unbound, names the rules do not know
      R"(<r:ReadingData xmlns:r="urn:r" Version="2.0"><r:Bookmark ID="bound"><r:Content>x</r:Content></r:Bookmark>)"
      R"(<q:Bookmark ID="unbound"/><Bookmark q:ID="p"><q:Content>y</q:Content></Bookmark><Other><Bookmark/></Other>)"
      R"(</r:ReadingData>)",
      // values a DTD defaults are not the file's
      R"(<!DOCTYPE ReadingData [<!ATTLIST Bookmark ID CDATA "defaulted" Tag CDATA #FIXED "t">]>)"
      R"(<ReadingData Version="2.0"><Bookmark/><Bookmark ID="own"/></ReadingData>)",
      // blanks, an empty text, numbers past 64 bits
      "<ReadingData Version=\"2.0\">\n  <Bookmark ID=\"\">\n    <Content></Content>\n    <RefPos ChapterIndex=\""
      "99999999999999999999\" ParaIndex=\"-5\" AtomIndex=\" 7x\"/>\n  </Bookmark>\n  <Bookmark><Content>  a\n b "
      "</Content></Bookmark>\n</ReadingData>\n",
      // an encoding other than UTF-8
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><ReadingData Version=\"2.0\"><Bookmark Author=\"\xe9t\xe9\">"
      "<Content>caf\xe9</Content></Bookmark></ReadingData>",
  };
  for (const char* text : cases) {
    FileData stream, tree;
    ASSERT_EQ(Stream(text, &stream), ReadStatus::Read) << text;
    ASSERT_TRUE(Tree(text, &tree)) << text;
    EXPECT_TRUE(reading_file::SameData(stream, tree)) << text;
  }
}

TEST(ReadingDataFileRead, WhatEachCaseReads) {
  FileData f;
  ASSERT_EQ(Stream(R"(<ReadingData Version="2.0" BookRevision="a&amp;b&#38;c"><Bookmark a:ID="x" xmlns:a="u">)"
                   R"(<Content>1<b>2</b><![CDATA[&3]]></Content><Content>no</Content></Bookmark>)"
                   R"(<q:Bookmark ID="unbound"/></ReadingData>)",
                   &f),
            ReadStatus::Read);
  EXPECT_EQ(V(f, f.bookRevision), "a&b&c");
  ASSERT_EQ(f.records.size(), 1u) << "q:Bookmark is not a bookmark";
  EXPECT_EQ(V(f, f.records[0].id), "x");
  EXPECT_EQ(V(f, f.records[0].content), "12&3");
  EXPECT_FALSE(f.records[0].refText.present);

  ASSERT_EQ(Stream(R"(<!DOCTYPE R [<!ATTLIST Bookmark ID CDATA "d">]><R Version="1.1"><Bookmark/></R>)", &f),
            ReadStatus::Read);
  EXPECT_FALSE(f.records[0].id.present) << "a DTD's default is not read";
}

TEST(ReadingDataFileRead, RefusedFiles) {
  std::string deep = "<ReadingData Version=\"2.0\">";
  for (int i = 0; i < 300; ++i) deep += "<a>";
  for (int i = 0; i < 300; ++i) deep += "</a>";
  deep += "</ReadingData>";
  struct Case {
    const char* what;
    std::string text;
    ReadStatus status;
  } cases[] = {
      {"cut short", R"(<ReadingData Version="2.0"><Bookmark>)", ReadStatus::NotXml},
      {"bad end tag", R"(<ReadingData Version="2.0"></Other>)", ReadStatus::NotXml},
      {"entity", R"(<!DOCTYPE r [<!ENTITY a "aa">]><ReadingData Version="2.0">&a;</ReadingData>)",
       ReadStatus::NotXml},
      {"parameter entity", R"(<!DOCTYPE r [<!ENTITY % p "x">]><ReadingData Version="2.0"/>)", ReadStatus::NotXml},
      {"external entity",
       R"(<!DOCTYPE r [<!ENTITY x SYSTEM "file:///etc/passwd">]><ReadingData Version="2.0">&x;</ReadingData>)",
       ReadStatus::NotXml},
      {"undeclared entity", R"(<ReadingData Version="2.0">&nope;</ReadingData>)", ReadStatus::NotXml},
      {"nested too deep", deep, ReadStatus::NotXml},
      {"no Version", R"(<ReadingData><Bookmark/></ReadingData>)", ReadStatus::NoVersion},
      {"empty", "", ReadStatus::NotXml},
      {"too many records", R"(<R Version="2.0"><Bookmark/><Digest/><Comment/></R>)", ReadStatus::TooManyRecords},
  };
  for (const auto& c : cases) {
    FileData f;
    EXPECT_EQ(Stream(c.text, &f, 2), c.status) << c.what;
  }
  FileData f;
  EXPECT_EQ(Stream(R"(<R Version="2.0"><Bookmark/><Digest/><Other/></R>)", &f, 2), ReadStatus::Read)
      << "at the cap is still read";
}

}  // namespace
