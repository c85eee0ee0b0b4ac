#include <gtest/gtest.h>

#include "Classes/ReadingData/ReadingDataTestUtil.h"

namespace {

class DigestExport : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { NSBundle::setMainBundlePath(nsstr(SORVEL_APP_BUNDLE)); }
};

std::string S(const Ref<NSString>& s) { return s ? s->utf8() : "(nil)"; }

size_t Count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

Ref<DigestModel> Digest(const char* text, const char* note, int64_t colour = 1) {
  auto d = DigestModel::alloc()->initWithBookWrapper_startPosition_endPosition_content_notes(
      nullptr, {}, {}, nsstr(text), note ? nsstr(note) : nullptr);
  if (colour >= 0) d->setLineColor(DigestModel::digestLineColorForIndex(colour));
  return d;
}

TEST_F(DigestExport, Subject) {
  struct Case {
    Ref<NSString> title, author, editor;
    const char* subject;
  } cases[] = {
      {"Moby"_ns, "Melville"_ns, "Ed"_ns, "Digests of Moby by Melville"},
      {"Moby"_ns, ""_ns, "Ed"_ns, "Digests of Moby edited by Ed"},
      {"Moby"_ns, nullptr, nullptr, "Digests of Moby"},
      {nullptr, nullptr, nullptr, "Digests of "},
      {"100%@ %d"_ns, nullptr, nullptr, "Digests of 100%@ %d"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(S(ReadingDataModel::digestExportMailSubjectWithTitle_author_editor(c.title, c.author, c.editor)),
              c.subject);
  }
}

TEST_F(DigestExport, Bodies) {
  const std::string dotted = "border-bottom:1px dotted lightgray;";
  struct Case {
    const char* what;
    std::vector<id> items;
    size_t separators, titles, notes;
  } cases[] = {
      {"two digests in a row, then a title and a last digest",
       {Digest("one", "n1"), Digest("two", nullptr), "Chapter 2"_ns, Digest("three", "")}, 1, 1, 1},
      {"only titles", {"A"_ns, "B"_ns}, 0, 2, 0},
      {"empty", {}, 0, 0, 0},
      {"other objects are skipped", {NSDate::date(), Digest("x", nullptr)}, 0, 0, 0},
  };
  for (const auto& c : cases) {
    auto items = NSArray::arrayWithVector(c.items);
    auto mail = S(ReadingDataModel::digestExportMailBody_title_author(items, "T"_ns, "A"_ns));
    auto service = S(ReadingDataModel::digestExportEvernoteBody_title_author(items, "T"_ns, "A"_ns));
    EXPECT_EQ(Count(mail, dotted), c.separators) << c.what;
    EXPECT_EQ(Count(mail, "color: #48b4c1"), c.titles) << c.what;
    EXPECT_EQ(Count(mail, "Note: </span>"), c.notes) << c.what;
    EXPECT_EQ(Count(service, "width:2px;\">Note</td>"), c.notes) << c.what;
    EXPECT_NE(mail.find("width:90%; max-width:600px;"), std::string::npos) << c.what;
    EXPECT_EQ(service.find("max-width"), std::string::npos) << c.what;
    EXPECT_NE(mail.find("Exported from Sorvel Reader"), std::string::npos) << c.what;
  }
}

TEST_F(DigestExport, TextsAreEscapedAndColoured) {
  auto d = Digest("a <b> & c \xe4\xb8\xad", "line one\nline <two>");
  d->setCreateTime(NSDate::dateWithTimeIntervalSince1970(0));
  auto uncoloured = Digest("plain", nullptr, -1);
  auto items = NSArray::arrayWithVector({d, uncoloured});
  auto mail = S(ReadingDataModel::digestExportMailBody_title_author(items, "T & <U>"_ns, nullptr));
  EXPECT_NE(mail.find("<span>a &lt;b&gt; &amp; c &#20013;</span>"), std::string::npos) << mail;
  EXPECT_NE(mail.find("line one<br />line &lt;two&gt;"), std::string::npos) << mail;
  EXPECT_NE(mail.find("T &amp; &lt;U&gt;</h2>"), std::string::npos);
  EXPECT_NE(mail.find("5px solid rgb(116,184,9);"), std::string::npos);
  EXPECT_NE(mail.find("5px solid rgb(237,108,0);"), std::string::npos) << "no colour draws colour 0";
  EXPECT_EQ(mail.find("<b>"), std::string::npos);
}

}  // namespace
