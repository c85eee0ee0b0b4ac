// The reflow line builder: repeated runs, lines, paragraphs and the breaks
// between joined runs.
#include "Engine/Pdf/Header/ReflowLineBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Runs {
  std::vector<std::vector<uint32_t>> texts;
  ReflowLineBuilder builder{1, false};

  Runs() { texts.reserve(64); }
  // A run of `text` with its baseline at y, from x0 to x1, size 10.
  void Add(const std::string& text, double x0, double x1, double y, int32_t marked = 1) {
    texts.emplace_back();
    // UTF-8 in, code points out.
    for (size_t i = 0; i < text.size();) {
      const auto b = static_cast<unsigned char>(text[i]);
      const size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      uint32_t c = n == 1 ? b : b & (0x7F >> n);
      for (size_t k = 1; k < n && i + k < text.size(); ++k)
        c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
      texts.back().push_back(c);
      i += n;
    }
    texts.back().push_back(0);
    ReflowItem item;
    item.position = 1 | (static_cast<uint64_t>(builder.Items().size()) << 32);
    item.box = QV_BOX(x0, y + 10, x1, y);
    item.size = 10;
    item.text = texts.back().data();
    item.marked = marked;
    builder.Items().push_back(item);
  }
  std::vector<ReflowRange> Paragraphs() {
    std::vector<ReflowParagraph> out;
    builder.TakeParagraphs(&out);
    std::vector<ReflowRange> ranges;
    for (const auto& p : out) {
      ranges.push_back({static_cast<uint32_t>(p.range), static_cast<uint32_t>(p.range >> 32)});
    }
    return ranges;
  }
};

TEST(ReflowLineBuilderTest, RepeatedRuns) {
  struct Case {
    double shift;
    bool repeat;
  } cases[] = {{0.5, true}, {0, true}, {30, false}};
  for (const Case& c : cases) {
    Runs r;
    r.Add("Bold", 10, 40, 700);
    r.Add("Bold", 10 + c.shift, 40 + c.shift, 700);
    std::vector<ReflowRange> repeats, preceding;
    EXPECT_EQ(r.builder.TakeGroupRanges(&repeats), c.repeat) << c.shift;
    EXPECT_EQ(r.builder.TakePrecedingRanges(&preceding), c.repeat) << c.shift;
    if (c.repeat) {
      EXPECT_EQ(repeats, (std::vector<ReflowRange>{{1, 2}}));
      EXPECT_EQ(preceding, (std::vector<ReflowRange>{{0, 1}}));
    }
  }
}

TEST(ReflowLineBuilderTest, LinesCoverEveryRunOnceInOrder) {
  Runs r;
  r.Add("one", 0, 30, 700);
  r.Add("two", 35, 60, 700, 0);
  r.Add("", 0, 0, 0, 0);  // an empty box between lines
  r.Add("three", 0, 50, 686);
  r.Add("up", 55, 70, 690, 0);  // a raised run stays on its line
  std::vector<ReflowParagraph> paragraphs;
  ASSERT_TRUE(r.builder.TakeParagraphs(&paragraphs));
  const auto& lines = r.builder.Lines();
  uint32_t next = 0;
  for (const ReflowLine& line : lines) {
    EXPECT_EQ(line.first, next);
    next = line.end;
  }
  EXPECT_EQ(next, 5u);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_FALSE(lines[1].hasItems);
  EXPECT_DOUBLE_EQ(lines[1].size, -1);
  uint64_t position = 0;
  EXPECT_TRUE(r.builder.GetItem(3, &position, nullptr));
  EXPECT_EQ(position >> 32, 3u);
  EXPECT_FALSE(r.builder.GetItem(5, &position, nullptr));
}

TEST(ReflowLineBuilderTest, ParagraphsEndAtShortLines) {
  Runs r;
  r.Add("a full line", 0, 100, 700);
  r.Add("another full", 0, 100, 686);
  r.Add("short", 0, 50, 672);
  r.Add("new paragraph", 0, 100, 658);
  r.Add("far below", 0, 100, 500);
  EXPECT_EQ(r.Paragraphs(), (std::vector<ReflowRange>{{0, 3}, {3, 4}, {4, 5}}));
}

TEST(ReflowLineBuilderTest, ListItemsOpenParagraphs) {
  // Two items of a bulleted list whose wrapped lines line up with the
  // markers' lines at both edges; a bullet inside a line changes nothing.
  Runs r;
  r.Add("\u2022", 0, 4, 700);
  r.Add("first item runs on", 8, 100, 700, 0);
  r.Add("and wraps here", 8, 96, 686);
  r.Add("\u2022", 0, 4, 672);
  r.Add("second item", 8, 92, 672, 0);
  r.Add("then \u2022 plain", 8, 100, 658);
  EXPECT_EQ(r.Paragraphs(), (std::vector<ReflowRange>{{0, 3}, {3, 6}}));
}

TEST(ReflowLineBuilderTest, SuperscriptAndSpaceOnlyParagraphs) {
  Runs r;
  r.Add("base", 0, 100, 700);
  r.Add("2", 102, 106, 705);  // above, straddling the centre, right at the end
  EXPECT_EQ(r.Paragraphs(), (std::vector<ReflowRange>{{0, 2}}));
  Runs s;
  s.Add("   ", 0, 100, 700);
  s.Add("text", 0, 100, 500);
  EXPECT_EQ(s.Paragraphs(), (std::vector<ReflowRange>{{0, 2}}));
}

TEST(ReflowLineBuilderTest, BreaksBetweenRuns) {
  struct Case {
    const char* first;
    const char* second;
    double gap;
    bool sameLine;
    std::vector<uint32_t> breaks;
  } cases[] = {
      {"word", "next", 0, false, {0}},  // line end inside a paragraph
      {"12", "34", 0, false, {}},      {"word", "next", 3, true, {0}},
      {"word", "next", 0.5, true, {}}, {"a.", "b", 2, true, {0}},
      {"the", "\xef\xac\x82y", 0, false, {0}},  // a line starting with a ligature
      {"\xe4\xb8\xad", "word", 0, false, {}},
  };
  for (const Case& c : cases) {
    Runs r;
    if (c.sameLine) {
      r.Add(c.first, 0, 40, 700);
      r.Add(c.second, 40 + c.gap, 80, 700, 0);
    } else {
      r.Add(c.first, 0, 100, 700);
      r.Add(c.second, 0, 100, 686);
    }
    std::vector<uint32_t> breaks;
    r.builder.TakeBreaks(&breaks, 1);
    EXPECT_EQ(breaks, c.breaks) << c.first << "|" << c.second << " " << c.gap;
  }
}

// Glyph boxes taller than the line pitch (1.3 em at a 1.2 em pitch) overlap
// the line above a little; a run that shares most of the line stays on it.
TEST(ReflowLineBuilderTest, LinesOfTallGlyphBoxes) {
  struct Case {
    const char* what;
    double x0, drop, height;  // the second run: start, baseline drop, box height
    size_t lines;
    std::vector<uint32_t> breaks;
  } cases[] = {
      {"next line of a paragraph", 0, 12, 13, 2, {0}},
      {"next line indented", 15, 12, 13, 2, {0}},
      {"next line at a tight pitch", 0, 10, 13, 2, {0}},
      {"overprinted", 0, 0, 13, 1, {}},
      {"superscript", 102, -4, 9, 1, {0}},
      {"subscript", 102, 3, 9, 1, {0}},
      {"drop of less than half a line", 0, 5, 13, 1, {}},
  };
  for (const Case& c : cases) {
    Runs r;
    r.Add("decades", 0, 100, 700);
    r.Add("now", c.x0, c.x0 + 30, 700 - c.drop, 0);
    r.builder.Items()[0].box = QV_BOX(0, 710, 100, 697);
    r.builder.Items()[1].box = QV_BOX(c.x0, 710 - c.drop - (13 - c.height), c.x0 + 30,
                                      697 - c.drop);
    std::vector<uint32_t> breaks;
    r.builder.TakeBreaks(&breaks, 1);
    EXPECT_EQ(r.builder.Lines().size(), c.lines) << c.what;
    EXPECT_EQ(breaks, c.breaks) << c.what;
  }
}

}  // namespace
