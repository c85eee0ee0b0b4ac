#include "Engine/Kernel/QvTiXml/Header/SaxParsers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/Kernel/QvTiXml/Source/XmlTestUtil.h"

namespace {

// Records events as text lines; character data is merged between element
// events, since how libxml2 slices a text run is not part of the contract.
struct Recorder {
  HTMLSaxParser* html = nullptr;
  std::vector<std::string> events;
  std::string text;

  // Sends every event of a begun parser here.
  template <class Parser>
  void Attach(Parser& parser) {
    parser.SetStartElementHandler(&OnStart);
    parser.SetEndElementHandler(&OnEnd);
    parser.SetCharactersHandler(&OnText);
    parser.SetUserData(this);
  }
  void FlushText() {
    if (!text.empty()) events.push_back("T " + text);
    text.clear();
  }
  static void OnStart(void* user, const unsigned char* name, const unsigned char** attrs) {
    auto* r = static_cast<Recorder*>(user);
    r->FlushText();
    std::string line = "S " + std::string(reinterpret_cast<const char*>(name));
    for (int i = 0; attrs && attrs[i]; i += 2) {
      line += " " + std::string(reinterpret_cast<const char*>(attrs[i])) + "=";
      if (attrs[i + 1]) line += reinterpret_cast<const char*>(attrs[i + 1]);
    }
    if (r->html)
      line += " @" + std::to_string(r->html->GetElementStartOffset(0)) + "," +
              std::to_string(r->html->GetElementStartOffset(1));
    r->events.push_back(line);
  }
  static void OnEnd(void* user, const unsigned char* name) {
    auto* r = static_cast<Recorder*>(user);
    r->FlushText();
    std::string line = "E " + std::string(reinterpret_cast<const char*>(name));
    if (r->html)
      line += " @" + std::to_string(r->html->GetElementEndOffset(0)) + "," +
              std::to_string(r->html->GetElementEndOffset(1));
    r->events.push_back(line);
  }
  static void OnText(void* user, const unsigned char* bytes, int length) {
    static_cast<Recorder*>(user)->text.append(reinterpret_cast<const char*>(bytes),
                                              static_cast<size_t>(length));
  }
};

std::vector<std::string> ParseHtml(const std::string& input, size_t chunk, int32_t encoding = 7) {
  HTMLSaxParser parser;
  Recorder recorder;
  recorder.html = &parser;
  EXPECT_EQ(parser.Begin(encoding), 0);
  recorder.Attach(parser);
  for (size_t at = 0; at < input.size(); at += chunk) {
    size_t n = std::min(chunk, input.size() - at);
    EXPECT_EQ(parser.Feed(input.data() + at, static_cast<int32_t>(n), at + n == input.size()), 0);
  }
  if (input.empty()) parser.Feed(nullptr, 0, true);
  recorder.FlushText();
  return recorder.events;
}

// The input in two chunks, cut at `cut`.
std::vector<std::string> ParseHtmlSplit(const std::string& input, size_t cut) {
  HTMLSaxParser parser;
  Recorder recorder;
  recorder.html = &parser;
  EXPECT_EQ(parser.Begin(7), 0);
  recorder.Attach(parser);
  parser.Feed(input.data(), static_cast<int32_t>(cut), false);
  parser.Feed(input.data() + cut, static_cast<int32_t>(input.size() - cut), true);
  recorder.FlushText();
  return recorder.events;
}

std::vector<std::string> ParseXml(const std::string& input, size_t chunk) {
  XMLSaxParser parser;
  Recorder recorder;
  EXPECT_EQ(parser.Begin(7), 0);
  recorder.Attach(parser);
  for (size_t at = 0; at < input.size(); at += chunk) {
    size_t n = std::min(chunk, input.size() - at);
    parser.Feed(input.data() + at, static_cast<int32_t>(n), at + n == input.size());
  }
  recorder.FlushText();
  return recorder.events;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

using xml_test::Unzip;

std::string Join(const std::vector<std::string>& events) {
  std::string out;
  for (const std::string& e : events) out += e + "\n";
  return out;
}

TEST(SaxParserTest, BeginAndFeedOrder) {
  XMLSaxParser xml;
  EXPECT_EQ(xml.Feed("<a/>", 4, true), SAX_XML_NOT_BEGUN);
  EXPECT_EQ(xml.Begin(1), SAX_UNSUPPORTED_ENCODING);
  EXPECT_EQ(xml.Begin(7), SAX_OK);
  EXPECT_EQ(xml.Begin(7), SAX_XML_BEGUN_TWICE);
  HTMLSaxParser html;
  EXPECT_EQ(html.Feed("<p>", 3, true), SAX_HTML_NOT_BEGUN);
  EXPECT_EQ(html.GetElementStartOffset(0), -1);
  EXPECT_EQ(html.Begin(7), SAX_OK);
  EXPECT_EQ(html.Begin(7), SAX_HTML_BEGUN_TWICE);
}

TEST(SaxParserTest, HandlersSetBeforeBeginAreNeverCalled) {
  Recorder recorder;
  XMLSaxParser parser;
  parser.SetStartElementHandler(&Recorder::OnStart);
  parser.SetUserData(&recorder);
  ASSERT_EQ(parser.Begin(7), 0);
  parser.Feed("<a><b/></a>", 11, true);
  EXPECT_TRUE(recorder.events.empty());

  EXPECT_EQ(Join(ParseXml("<a x='1'>t<b/></a>", 3)), "S a x=1\nT t\nS b\nE b\nE a\n");
}

TEST(SaxParserTest, XmlStopsAfterFatalError) {
  EXPECT_EQ(Join(ParseXml("<a><b></a><c/>", 100)), "S a\nS b\n");
}

TEST(SaxParserTest, HtmlOffsetsPointAtTheTags) {
  const std::string input = "<html><body><p id=\"x\">Hi<br/></p></body></html>";
  std::vector<std::string> events = ParseHtml(input, input.size());
  // Start events give the offset of '<', end events the offset past '>'.
  EXPECT_EQ(Join(events),
            "S html @0,0\nS body @6,6\nS p id=x @12,12\nT Hi\nS br @24,24\nE br @29,29\n"
            "E p @33,33\nE body @40,40\nE html @47,47\n");
}

TEST(SaxParserTest, HtmlLatin1Input) {
  std::vector<std::string> events = ParseHtml("<p>caf\xE9</p>", 100, 8);
  ASSERT_GE(events.size(), 3u);
  EXPECT_NE(Join(events).find("T caf\xC3\xA9\n"), std::string::npos);
}

// Offsets of ISO-8859-1 input count its own bytes (one a character, two in
// the parser's UTF-8), however it comes in chunks.
TEST(SaxParserTest, HtmlLatin1OffsetsCountInputBytes) {
  const std::string input =
      "<html><body><p>caf\xE9 \xE0 la cr\xE8me</p><p id=\xE9t\xE9>\xFF\xA0<br/>"
      "\xC3\xA9</p></body></html>";
  for (size_t chunk : {size_t{1}, size_t{5}, input.size()}) {
    std::string events = Join(ParseHtml(input, chunk, 8));
    for (size_t at; (at = events.find("T ")) != std::string::npos;)
      events.erase(at, events.find('\n', at) - at + 1);
    // The start of a tag whose attribute holds such characters is found
    // walking back over the parser's bytes, so it comes one early for each.
    EXPECT_EQ(events,
              "S html @0,0\nS body @6,6\nS p @12,12\nE p @34,34\nS p id=\xC3\xA9t\xC3\xA9 @32,32\n"
              "S br @46,46\nE br @51,51\nE p @57,57\nE body @64,64\nE html @71,71\n")
        << "chunk " << chunk;
  }
  // More than 32,000 characters held past an element (libxml2 2.9 itself
  // stops counting them there).
  const std::string longer =
      "<html><body><p>" + std::string(40000, '\xE9') + "</p><p>b</p></body></html>";
  std::string events = Join(ParseHtml(longer, longer.size(), 8));
  for (size_t at; (at = events.find("T ")) != std::string::npos;)
    events.erase(at, events.find('\n', at) - at + 1);
  EXPECT_EQ(events,
            "S html @0,0\nS body @6,6\nS p @12,12\nE p @40019,40019\nS p @40019,40019\n"
            "E p @40027,40027\nE body @40034,40034\nE html @40041,40041\n");
}

// A chapter that opens with an end tag closing nothing (files split by
// converters do), or goes on after its "</html>", keeps everything after it,
// whatever the chunks. Offsets of the implied elements are not at stake here.
TEST(SaxParserTest, HtmlStrayEndTagBeforeTheFirstElement) {
  const struct {
    const char* input;
    const char* events;
  } cases[] = {
      {"</div>\n<p>One</p><p>Two</p>",
       "T \n\nS html\nS body\nS p\nT One\nE p\nS p\nT Two\nE p\nE body\nE html\n"},
      {"<!-- c --></span></b>x", "S html\nS body\nS p\nT x\nE p\nE body\nE html\n"},
      // Content after "</html>" comes as a second implied document, as the
      // pull parser gives it; white space and comments after it stay out.
      {"<html><body><p>a</p></body></HTML >\n<p>b</p>\n",
       "S html\nS body\nS p\nT a\nE p\nE body\nE html\nT \n\nS html\nS p\nT b\nE p\nT \n\nE html\n"},
      {"<html><body><p>a</p></body></html><!-- end -->",
       "S html\nS body\nS p\nT a\nE p\nE body\nE html\n"},
  };
  for (const auto& c : cases) {
    const std::string input = c.input;
    for (size_t chunk : {size_t{1}, size_t{3}, input.size()}) {
      std::string events = Join(ParseHtml(input, chunk));
      for (size_t at; (at = events.find(" @")) != std::string::npos;)
        events.erase(at, events.find('\n', at) - at);
      EXPECT_EQ(events, c.events) << input << " chunk " << chunk;
    }
  }
}

// Chunk sizes must change neither the events nor their offsets, also when a
// "</style>" or "</script>" is split between chunks.
TEST(SaxParserTest, HtmlChunkingDoesNotChangeEvents) {
  std::vector<std::pair<std::string, std::string>> inputs;
  inputs.emplace_back("split_style_script.html",
                      ReadFile(std::string(SORVEL_TESTDATA) + "/xml/split_style_script.html"));
  const std::string book = std::string(SORVEL_CORPUS) + "/epub/moby-dick.epub";
  if (std::filesystem::exists(book))
    inputs.emplace_back("chapter_001", Unzip(book, "OPS/chapter_001.xhtml"));
  // A navigation document with a style sheet and a script.
  const std::string nav = std::string(SORVEL_CORPUS) + "/epub/childrens-literature.epub";
  if (std::filesystem::exists(nav)) inputs.emplace_back("nav", Unzip(nav, "EPUB/nav.xhtml"));
  for (const auto& [name, input] : inputs) {
    ASSERT_FALSE(input.empty()) << name;
    const std::string whole = Join(ParseHtml(input, input.size()));
    for (size_t chunk : {size_t{1}, size_t{7}, size_t{4096}})
      EXPECT_TRUE(Join(ParseHtml(input, chunk)) == whole) << name << " chunk " << chunk;
  }
}

// The XML push parser likewise gives one event stream whatever the chunks.
TEST(SaxParserTest, XmlChunkingDoesNotChangeEvents) {
  const std::string book = std::string(SORVEL_CORPUS) + "/epub/moby-dick.epub";
  if (!std::filesystem::exists(book)) GTEST_SKIP() << "no corpus book " << book;
  const std::string input = Unzip(book, "OPS/chapter_001.xhtml");
  ASSERT_FALSE(input.empty());
  const std::string whole = Join(ParseXml(input, input.size()));
  ASSERT_NE(whole.find("E html\n"), std::string::npos);  // read to its end
  for (size_t chunk : {size_t{1}, size_t{7}, size_t{4096}})
    EXPECT_TRUE(Join(ParseXml(input, chunk)) == whole) << "chunk " << chunk;
}

// libxml2 2.9 on its own turns the rest of the document into text when the
// cut falls inside "</style>" or "</script>".
TEST(SaxParserTest, HtmlAnyCutOfTheFixtureGivesTheSameEvents) {
  const std::string input = ReadFile(std::string(SORVEL_TESTDATA) + "/xml/split_style_script.html");
  ASSERT_FALSE(input.empty());
  const std::string whole = Join(ParseHtml(input, input.size()));
  ASSERT_NE(whole.find("E style"), std::string::npos);
  ASSERT_NE(whole.find("S p title=a>b"), std::string::npos);
  for (size_t cut = 1; cut < input.size(); ++cut)
    ASSERT_TRUE(Join(ParseHtmlSplit(input, cut)) == whole) << "cut at " << cut;
}

TEST(SaxParserTest, LibraryReferenceCount) {
  EXPECT_FALSE(CleanupXmlLibrary());
  EXPECT_TRUE(InitXmlLibrary());  // back to 0
  EXPECT_TRUE(InitXmlLibrary());
  EXPECT_TRUE(InitXmlLibrary());
  EXPECT_TRUE(CleanupXmlLibrary());
  EXPECT_TRUE(CleanupXmlLibrary());
}

}  // namespace
