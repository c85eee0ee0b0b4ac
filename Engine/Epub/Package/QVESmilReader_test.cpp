#include "Engine/Epub/Package/Header/QVESmilReader.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Engine/Epub/Base/Header/QVEArchiveUtil.h"
#include "Engine/Epub/Base/Header/QVEResult.h"
#include "Engine/Kernel/QvTiXml/Header/SaxParsers.h"

namespace {

std::string Utf8(const UnicodeString& s) {
  UnicodeString copy(s);
  const char* t = copy.GetUtf8();
  return t ? t : "";
}

// The book holds these files; srcs resolve with the engine's resolver.
class QVESmilReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { InitXmlLibrary(); }
  void TearDown() override { CleanupXmlLibrary(); }

  void Begin(QVESmilReader* reader, std::vector<QVEMediaOverlayEntry>* list) {
    reader->SetPathResolver(&QVEPathUtil::ResolveHref);
    reader->SetExistsCheck([this](const UnicodeString& p) { return files_.count(Utf8(p)) != 0; });
    ASSERT_EQ(reader->Parse(list, UnicodeString(L"OPS/smil/c1.smil")), 0);
  }

  // The pars of a SMIL text fed in chunks of `chunk` bytes (0: one chunk).
  int32_t Read(const std::string& text, std::vector<QVEMediaOverlayEntry>* list, size_t chunk = 0) {
    QVESmilReader reader;
    Begin(&reader, list);
    if (chunk == 0) return reader.Feed(text.data(), static_cast<int64_t>(text.size()), true);
    int32_t rc = 0;
    for (size_t at = 0; at < text.size(); at += chunk) {
      const size_t n = std::min(chunk, text.size() - at);
      rc = reader.Feed(text.data() + at, static_cast<int64_t>(n), at + n == text.size());
      if (at + n < text.size()) {
        EXPECT_EQ(rc, 0) << "chunk at " << at;
      }
    }
    return rc;
  }

  std::set<std::string> files_ = {"OPS/smil/chapter1.xhtml", "OPS/audio/c1.mp3"};
};

std::string Smil(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><smil xmlns=\"http://www.w3.org/ns/SMIL\" "
         "version=\"3.0\"><head><meta name=\"x\"/></head><body>" + body + "</body></smil>";
}

std::string Par(const std::string& id, const std::string& text, const std::string& audio,
                const std::string& clips = " clipBegin=\"0:00:01.500\" clipEnd=\"0:00:04.250\"") {
  std::string s = "<par id=\"" + id + "\">";
  if (!text.empty()) s += "<text src=\"" + text + "\"/>";
  s += "<audio" + (audio.empty() ? std::string() : " src=\"" + audio + "\"") + clips + "/>";
  return s + "</par>";
}

}  // namespace

TEST(QVESmilReader, ClockValues) {
  const struct {
    const char* text;
    float start;
    float expected;
  } cases[] = {
      {"0:00:01.500", 0, 1.5f},   {"1:02:03.5", 0, 3723.5f}, {"02:03", 0, 123},
      {"7.25", 0, 7.25f},         {"12.5s", 0, 12.5f},      {"1500ms", 0, 1.5f},
      {"2min", 0, 120},           {"1.5h", 0, 5400},        {"5x", 0, 5},
      {"npt=10", 0, 0},           {"12:", 0, 12},           {"  \t0:00:24.500 ", 0, 24.5f},
      {"", 3, 3},                 {"::", 3, 3},             {"1:2:3:4:5", 0, 223384},
      {"-5", 0, 5},               {"1e1s", 0, 10},          {"inf", 0, 0},
      {"1e999", 0, 0},            {"2", 1, 62},             {"12345678901234567", 0, 1234567890123456.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    float out = c.start;
    EXPECT_EQ(QVESmilReader::ParseClockValue(c.text, &out), 1);
    EXPECT_FLOAT_EQ(out, c.expected);
  }
  EXPECT_EQ(QVESmilReader::ParseClockValue(nullptr, nullptr), 1);
}

TEST_F(QVESmilReaderTest, ParCases) {
  const struct {
    const char* name;
    std::string body;
    size_t count;
  } cases[] = {
      {"a par", Par("p1", "../smil/chapter1.xhtml#p001", "../audio/c1.mp3"), 1},
      {"inside seq", "<seq><seq>" + Par("p1", "chapter1.xhtml#p001", "../audio/c1.mp3") + "</seq></seq>", 1},
      {"audio without src", Par("p1", "chapter1.xhtml#p001", ""), 0},
      {"text src only a fragment", Par("p1", "#p001", "../audio/c1.mp3"), 0},
      {"text src blank", Par("p1", " \n ", "../audio/c1.mp3"), 0},
      {"audio outside a par", "<audio src=\"../audio/c1.mp3\" clipBegin=\"9\"/>" +
                                  Par("p1", "chapter1.xhtml#p001", "", ""),
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<QVEMediaOverlayEntry> list;
    const std::string text = Smil(c.body);
    EXPECT_EQ(Read(text, &list), 0);
    EXPECT_EQ(list.size(), c.count);
  }

  std::vector<QVEMediaOverlayEntry> list;
  ASSERT_EQ(Read(Smil(Par("p1", " chapter1.xhtml#p001 ", "../audio/c1.mp3") +
                      Par("p2", "other.xhtml#x", "../audio/gone.mp3", " clipBegin=\"12.5s\" clipEnd=\"1500ms\"")),
                 &list),
            0);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(Utf8(list[0].parId), "p1");
  EXPECT_EQ(Utf8(list[0].textPath), "OPS/smil/chapter1.xhtml");
  EXPECT_EQ(Utf8(list[0].textFragment), "p001");
  EXPECT_EQ(Utf8(list[0].audioPath), "OPS/audio/c1.mp3");
  EXPECT_FLOAT_EQ(list[0].clipBegin, 1.5f);
  EXPECT_FLOAT_EQ(list[0].clipEnd, 4.25f);
  // Files the book does not hold keep their srcs as written.
  EXPECT_EQ(Utf8(list[1].textPath), "other.xhtml");
  EXPECT_EQ(Utf8(list[1].audioPath), "../audio/gone.mp3");
  EXPECT_FLOAT_EQ(list[1].clipBegin, 12.5f);
  EXPECT_FLOAT_EQ(list[1].clipEnd, 1.5f);
}

TEST_F(QVESmilReaderTest, StrayEndTags) {
  // The XML parser stops at an end tag that closes nothing: the pars before
  // it stay and the overlay is refused.
  std::vector<QVEMediaOverlayEntry> list;
  EXPECT_EQ(Read(Smil(Par("a", "chapter1.xhtml#f", "../audio/c1.mp3") + "</text></par>" +
                      Par("b", "chapter1.xhtml#g", "../audio/c1.mp3")),
                 &list),
            1);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(Utf8(list[0].parId), "a");
}

TEST_F(QVESmilReaderTest, ChunksAndErrors) {
  std::string body;
  for (int i = 0; i < 40; ++i)
    body += Par("p" + std::to_string(i), "chapter1.xhtml#f" + std::to_string(i), "../audio/c1.mp3",
                " clipBegin=\"" + std::to_string(i) + "s\" clipEnd=\"0:00:" + std::to_string(i + 1) + "\"");
  const std::string text = Smil(body);
  std::vector<QVEMediaOverlayEntry> whole;
  ASSERT_EQ(Read(text, &whole), 0);
  ASSERT_EQ(whole.size(), 40u);
  for (size_t chunk : {1u, 7u, 1000u}) {
    SCOPED_TRACE(chunk);
    std::vector<QVEMediaOverlayEntry> pieces;
    ASSERT_EQ(Read(text, &pieces, chunk), 0);
    ASSERT_EQ(pieces.size(), whole.size());
    for (size_t i = 0; i < pieces.size(); ++i) {
      EXPECT_EQ(Utf8(pieces[i].textFragment), Utf8(whole[i].textFragment));
      EXPECT_EQ(pieces[i].clipEnd, whole[i].clipEnd);
    }
  }
  EXPECT_FLOAT_EQ(whole[39].clipBegin, 39);
  EXPECT_FLOAT_EQ(whole[39].clipEnd, 40);

  // Cut short: the pars before the cut stay, the reading fails.
  std::vector<QVEMediaOverlayEntry> cut;
  EXPECT_EQ(Read(text.substr(0, text.size() / 2), &cut), 1);
  EXPECT_GT(cut.size(), 0u);
  EXPECT_LT(cut.size(), 40u);
  std::vector<QVEMediaOverlayEntry> broken;
  EXPECT_EQ(Read(Smil(Par("a", "chapter1.xhtml", "../audio/c1.mp3") + "<par><text src=\"x\"></par>"), &broken), 1);
  EXPECT_EQ(broken.size(), 1u);

  // Nesting beyond the cap is refused.
  std::string deep;
  for (int i = 0; i < QVESmilReader::kMaxDepth; ++i) deep += "<seq>";
  std::vector<QVEMediaOverlayEntry> nested;
  EXPECT_EQ(Read(Smil(deep), &nested), 1);

  QVESmilReader reader;
  EXPECT_EQ(reader.Feed("<smil/>", 7, true), QVE_NOT_READY);
  EXPECT_EQ(reader.Parse(nullptr, UnicodeString()), QVE_NULL_OUTPUT);
  EXPECT_EQ(reader.Feed("<smil/>", 7, true), QVE_NOT_READY);
  std::vector<QVEMediaOverlayEntry> list;
  ASSERT_EQ(reader.Parse(&list, UnicodeString(L"a.smil")), 0);
  EXPECT_EQ(reader.Feed(nullptr, 1, true), QVE_BAD_ARGUMENT);
  EXPECT_EQ(reader.Feed("<smil/>", -1, true), QVE_BAD_ARGUMENT);
  // Without resolver and exists check the srcs stay as written.
  const std::string plain = Smil(Par("a", "c.xhtml#f", "a.mp3"));
  EXPECT_EQ(reader.Feed(plain.data(), static_cast<int64_t>(plain.size()), true), 0);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(Utf8(list[0].textPath), "c.xhtml");
  EXPECT_EQ(Utf8(list[0].audioPath), "a.mp3");
}
