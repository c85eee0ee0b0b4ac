// Every position where our break actions differ from libunibreak's must be
// explained by a known difference between the two: a neighbouring character
// whose class the two tables disagree on (assigned after Unicode 5.2, class
// changed since 6.2, small kana). The pair tables themselves agree on every
// pair these texts reach, so no pair needs a row of its own.
#include <gtest/gtest.h>
#include <linebreak.h>
#include <linebreakdef.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/Kernel/Archive/Header/IQvArchive.h"
#include "Engine/Kernel/QvTiXml/Header/XMLDom.h"
#include "Engine/Kernel/Text/Header/UnicodeString.h"
#include "Engine/LayoutForge/Unicode/Header/LineBreak.h"

namespace {

// libunibreak's own class of a code point: its table is sorted by start
// and ends with an undefined entry.
int32_t PeerRawClass(uint32_t c) {
  static const size_t count = [] {
    size_t n = 0;
    while (lb_prop_default[n].prop != LBP_Undefined) ++n;
    return n;
  }();
  size_t lo = 0, hi = count;
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (c < lb_prop_default[mid].start) {
      hi = mid;
    } else if (c > lb_prop_default[mid].end) {
      lo = mid + 1;
    } else {
      return lb_prop_default[mid].prop;
    }
  }
  return LBP_XX;
}

// The same in our numbering, the classes we lack folded as our table does.
int32_t PeerClass(uint32_t c) {
  static const int32_t kMap[] = {
      LGLB_UNDEFINED, LGLB_OP, LGLB_CL, LGLB_CP, LGLB_QU, LGLB_GL, LGLB_NS, LGLB_EX,
      LGLB_SY,        LGLB_IS, LGLB_PR, LGLB_PO, LGLB_NU, LGLB_AL,
      LGLB_AL,  // HL
      LGLB_ID,        LGLB_IN, LGLB_HY, LGLB_BA, LGLB_BB, LGLB_B2, LGLB_ZW, LGLB_CM, LGLB_WJ,
      LGLB_H2,        LGLB_H3, LGLB_JL, LGLB_JV, LGLB_JT,
      LGLB_AL,  // RI
      LGLB_AI,        LGLB_BK, LGLB_CB,
      LGLB_NS,  // CJ
      LGLB_CR,        LGLB_LF, LGLB_NL, LGLB_SA, LGLB_SG, LGLB_SP, LGLB_XX,
  };
  static_assert(std::size(kMap) == LBP_XX + 1);
  return kMap[PeerRawClass(c)];
}

int32_t OurClass(uint32_t c, const char* language) {
  int32_t count = 0;
  const LG_LB_RANGE* table = get_lb_tailoring(language, &count);
  return get_char_lb_class_default(c, table, count);
}

struct Context {
  const std::u32string& text;
  size_t pos;  // the differing action is the one after text[pos]
  const char* language;
  // The characters that decide the action: the one after the position, the
  // one before it, and back over spaces and marks to the class that the
  // pair table was read with.
  std::vector<uint32_t> Neighbours() const {
    std::vector<uint32_t> out;
    if (pos + 1 < text.size()) out.push_back(text[pos + 1]);
    for (size_t i = pos + 1; i-- > 0;) {
      out.push_back(text[i]);
      const int32_t cls = OurClass(text[i], language);
      if (cls != LGLB_SP && cls != LGLB_CM) break;
    }
    return out;
  }
};

struct Category {
  const char* reason;
  std::function<bool(const Context&)> matches;
};

bool AnyNeighbour(const Context& ctx, const std::function<bool(uint32_t)>& test) {
  for (uint32_t c : ctx.Neighbours())
    if (test(c)) return true;
  return false;
}

// Code points whose class here (from the newer data, folded to the classes
// of the pair table) is not the one libunibreak's 6.2 table gives.
struct Changed {
  uint32_t first;
  uint32_t last;
  const char* reason;
};
constexpr Changed kChanged[] = {
    {0x1885, 0x1886, "Mongolian ali gali marks: CM since Unicode 9, AL in 6.2"},
    {0x1CF2, 0x1CF2, "Vedic ardhavisarga: AL in the newer data, CM in 6.2"},
    {0x1DCD, 0x1DCD, "combining double circumflex: GL in the newer data, CM in 6.2"},
    {0x2057, 0x2057, "quadruple prime: PO in the newer data, AL in 6.2"},
    {0x22EF, 0x22EF, "midline horizontal ellipsis: IN in the newer data, AL in 6.2"},
    {0x2308, 0x230B, "ceiling and floor brackets: OP and CL in the newer data, AL in 6.2"},
    {0x2764, 0x2764, "heavy black heart: ID since Unicode 9, AL in 6.2"},
    {0x3000, 0x3000, "ideographic space: BA in the data, ID in libunibreak's table"},
    {0x3035, 0x3035, "vertical kana repeat mark: CM in the newer data, ID in 6.2"},
    {0xFD3E, 0xFD3F, "ornate parentheses: OP and CL swapped by Unicode 14"},
    {0xFF66, 0xFFDC, "half-width katakana and hangul: ID since Unicode 9, AL in 6.2"},
};

const std::vector<Category>& Categories() {
  static const std::vector<Category> table = [] {
    std::vector<Category> rows = {
        {"assigned after Unicode 5.2: XX here, a class in 6.2",
         [](const Context& ctx) {
           return AnyNeighbour(ctx, [](uint32_t c) {
             return get_char_lb_class_default(c, nullptr, 0) == LGLB_XX &&
                    PeerClass(c) != LGLB_XX;
           });
         }},
        {"small kana and the prolonged sound mark: NS here, CJ (taken as ID) in 6.2",
         [](const Context& ctx) {
           return AnyNeighbour(ctx, [](uint32_t c) { return PeerRawClass(c) == LBP_CJ; });
         }},
    };
    for (const Changed& c : kChanged) {
      rows.push_back({c.reason, [c](const Context& ctx) {
                        return AnyNeighbour(
                            ctx, [c](uint32_t ch) { return ch >= c.first && ch <= c.last; });
                      }});
    }
    return rows;
  }();
  return table;
}

// The table above names every class difference there is.
TEST(LineBreakOracleTest, ClassDifferencesAreListed) {
  for (uint32_t c = 0; c < 0x110000; ++c) {
    const int32_t ours = get_char_lb_class_default(c, nullptr, 0);
    const int32_t peer = PeerClass(c);
    if (ours == LGLB_XX || ours == peer) continue;
    bool listed = false;
    for (const Changed& row : kChanged) listed |= c >= row.first && c <= row.last;
    EXPECT_TRUE(listed) << std::hex << "U+" << c << " class " << std::dec << ours
                        << ", libunibreak " << peer;
  }
}

struct Stats {
  size_t texts = 0;
  size_t positions = 0;
  size_t differences = 0;
  size_t skipped = 0;  // texts with regional indicators
  std::map<std::string, size_t> byReason;
  std::vector<std::string> unexplained;
};

std::string Describe(const Context& ctx, int ours, int peer) {
  std::ostringstream out;
  out << "lang " << (ctx.language ? ctx.language : "none") << " pos " << ctx.pos << " ours "
      << ours << " peer " << peer << ":";
  const size_t from = ctx.pos >= 4 ? ctx.pos - 4 : 0;
  for (size_t i = from; i < ctx.text.size() && i <= ctx.pos + 2; ++i) {
    char buf[48];
    std::snprintf(buf, sizeof buf, " %s%04X/%d", i == ctx.pos ? "*" : "",
                  static_cast<unsigned>(ctx.text[i]), OurClass(ctx.text[i], ctx.language));
    out << buf;
  }
  return out.str();
}

void Compare(const std::u32string& text, Stats* stats) {
  if (text.empty()) return;
  // libunibreak 1.1 has RI but no pair table row for it and aborts on an
  // assertion; such texts are not compared.
  for (char32_t c : text) {
    if (PeerRawClass(c) == LBP_RI) {
      ++stats->skipped;
      return;
    }
  }
  static const char* const kLanguages[] = {"en", "ja", "zh", nullptr};
  ++stats->texts;
  std::vector<char> ours(text.size()), peer(text.size());
  for (const char* language : kLanguages) {
    set_linebreaks(reinterpret_cast<const uint32_t*>(text.data()), text.size(), language,
                   ours.data());
    set_linebreaks_utf32(reinterpret_cast<const utf32_t*>(text.data()), text.size(), language,
                         peer.data());
    stats->positions += text.size();
    for (size_t i = 0; i < text.size(); ++i) {
      if (ours[i] == peer[i]) continue;
      ++stats->differences;
      const Context ctx{text, i, language};
      const Category* found = nullptr;
      for (const Category& c : Categories()) {
        if (c.matches(ctx)) {
          found = &c;
          break;
        }
      }
      if (found) {
        ++stats->byReason[found->reason];
      } else if (stats->unexplained.size() < 40) {
        stats->unexplained.push_back(Describe(ctx, ours[i], peer[i]));
      } else {
        stats->unexplained.back() = "... and more";
      }
    }
  }
}

void Report(const Stats& stats) {
  std::printf("%zu texts (%zu with regional indicators not compared), %zu positions, "
              "%zu differences\n",
              stats.texts, stats.skipped, stats.positions, stats.differences);
  for (const auto& [reason, n] : stats.byReason) std::printf("  %6zu  %s\n", n, reason.c_str());
  for (const std::string& s : stats.unexplained) ADD_FAILURE() << "unexplained: " << s;
}

std::u32string FromUtf8(const std::string& bytes) {
  UnicodeString s;
  if (!s.SetUtf8(bytes.c_str(), bytes.size())) return {};
  const wchar_t* w = s.GetBuffer();
  return std::u32string(w, w + s.GetLength());
}

TEST(LineBreakOracleTest, UnicodeTestData) {
  std::ifstream in("/usr/share/unicode/auxiliary/LineBreakTest.txt");
  if (!in) GTEST_SKIP() << "unicode-data's LineBreakTest.txt is not installed";
  init_linebreak();
  Stats stats;
  std::string line;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    std::u32string text;
    std::istringstream fields(line);
    std::string field;
    while (fields >> field) {
      if (field == "\xC3\x97" || field == "\xC3\xB7") continue;  // the expected marks
      text.push_back(static_cast<char32_t>(std::strtoul(field.c_str(), nullptr, 16)));
    }
    Compare(text, &stats);
  }
  EXPECT_GT(stats.texts, 1000u);
  Report(stats);
}

// The text of an XHTML document, one paragraph per line.
void CollectText(const XMLDomNode& node, std::string* out) {
  XMLDomNode child;
  for (int32_t r = node.GetFirstChild(&child); r == XMLDOM_FOUND; r = child.GetNextSibling(&child)) {
    if (child.GetNodeType() == XMLDOM_NODE_TEXT) {
      *out += child.GetName();
    } else if (child.GetNodeType() == XMLDOM_NODE_ELEMENT) {
      const std::string name = child.GetName();
      if (name == "head" || name == "script" || name == "style") continue;
      CollectText(child, out);
      if (name == "p" || name == "div" || name == "br" || name == "li" || name[0] == 'h')
        *out += '\n';
    }
  }
}

TEST(LineBreakOracleTest, Books) {
  const std::string dir = SORVEL_CORPUS "/epub/";
  const char* const kBooks[] = {"moby-dick.epub", "jlreq-in-japanese.epub",
                                "kusamakura-japanese-vertical-writing.epub",
                                "regime-anticancer-arabic.epub"};
  init_linebreak();
  Stats stats;
  size_t books = 0;
  for (const char* name : kBooks) {
    const std::string path = dir + name;
    if (!std::filesystem::exists(path)) continue;
    std::unique_ptr<IQvArchive> archive(CreateArchiveFromPath(QV_ARCHIVE_ZIP, path.c_str()));
    ASSERT_NE(nullptr, archive) << path;
    ++books;
    size_t chapters = 0;
    for (int32_t i = 0; i < archive->GetEntryCount(); ++i) {
      std::unique_ptr<char, decltype(&std::free)> entry(archive->GetEntryName(i), &std::free);
      if (!entry) continue;
      const std::string entryName = entry.get();
      const size_t dot = entryName.rfind('.');
      const std::string ext = dot == std::string::npos ? "" : entryName.substr(dot);
      if (ext != ".xhtml" && ext != ".html" && ext != ".htm") continue;
      std::unique_ptr<uint8_t, decltype(&std::free)> bytes(archive->ReadEntry(i), &std::free);
      ASSERT_NE(nullptr, bytes) << entryName;
      XMLDomDocument doc;
      if (!doc.Parse(reinterpret_cast<const char*>(bytes.get()), false)) continue;
      std::string text;
      CollectText(*doc.GetRootElement(), &text);
      ++chapters;
      Compare(FromUtf8(text), &stats);
    }
    EXPECT_GT(chapters, 0u) << path;
  }
  if (books == 0) GTEST_SKIP() << "the sample books are not present";
  Report(stats);
}

}  // namespace
