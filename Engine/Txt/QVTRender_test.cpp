#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Txt/Header/IQVTRender.h"
#include "Engine/Txt/Header/QVTEngine.h"

namespace {

constexpr wchar_t kLatin[] = L"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr wchar_t kAsian[] = L"/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

QVT_TEXT_STYLE Style(double size = 16) { return QVT_TEXT_STYLE{size, 1.2, 0.3, 2.0, 0.0, 0, 0, 1}; }

// One layout answer, freed with the renderer.
struct Laid {
  int32_t rc = -1;
  uint8_t truncated = 9;
  std::vector<QVT_LAYOUT_CHAR> chars;
  std::vector<QVT_LAYOUT_LINE> lines;

  std::wstring Text() const {
    std::wstring s;
    for (const QVT_LAYOUT_CHAR& c : chars) s.push_back(static_cast<wchar_t>(c.code));
    return s;
  }
  bool EndsWithEllipsis() const {
    if (chars.size() < 3) return false;
    for (size_t i = chars.size() - 3; i < chars.size(); ++i) {
      const QVT_LAYOUT_CHAR& c = chars[i];
      if (c.code != L'.' || !c.synthetic || !c.visible || c.charset != 0) return false;
    }
    return true;
  }
};

class TxtRender : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { QVT_Initialize(L"" SORVEL_BINARY_DIR "/"); }
  static void TearDownTestSuite() { QVT_Destroy(); }
  void SetUp() override {
    if (!std::filesystem::exists(kLatin) || !std::filesystem::exists(kAsian)) {
      GTEST_SKIP() << "fonts-dejavu-core or fonts-wqy-microhei missing";
    }
    render.reset(QVT_CreateRender());
    ASSERT_NE(render, nullptr);
  }

  Laid Collect(int32_t rc, uint8_t truncated, QVT_LAYOUT_CHAR* chars, int32_t count,
               QVT_LAYOUT_LINE* lines, int32_t lineCount) {
    Laid out;
    out.rc = rc;
    out.truncated = truncated;
    if (rc == 0) {
      EXPECT_EQ(chars == nullptr, count == 0);
      EXPECT_EQ(lines == nullptr, lineCount == 0);
      if (chars != nullptr) out.chars.assign(chars, chars + count);
      if (lines != nullptr) out.lines.assign(lines, lines + lineCount);
    } else {
      EXPECT_EQ(chars, nullptr);
      EXPECT_EQ(lines, nullptr);
    }
    render->FreeLayout(chars, lines);
    return out;
  }
  Laid Box(const wchar_t* text, double width, double height, bool ellipsis,
           const QVT_TEXT_STYLE& style = Style(), const wchar_t* latin = kLatin) {
    uint8_t truncated = 9;
    QVT_LAYOUT_CHAR* chars = nullptr;
    QVT_LAYOUT_LINE* lines = nullptr;
    int32_t count = -1, lineCount = -1;
    const int32_t rc = render->LayoutText(text, &style, kAsian, latin, ellipsis, &truncated, &chars,
                                          width, height, &count, &lines, &lineCount);
    return Collect(rc, truncated, chars, count, lines, lineCount);
  }
  Laid Lines(const wchar_t* text, double width, uint32_t maxLines, bool ellipsis,
             const QVT_TEXT_STYLE& style = Style()) {
    uint8_t truncated = 9;
    QVT_LAYOUT_CHAR* chars = nullptr;
    QVT_LAYOUT_LINE* lines = nullptr;
    int32_t count = -1, lineCount = -1;
    const int32_t rc =
        render->LayoutTextLines(text, &style, kAsian, kLatin, maxLines, ellipsis, &truncated, width,
                                &chars, &count, &lines, &lineCount);
    return Collect(rc, truncated, chars, count, lines, lineCount);
  }

  std::unique_ptr<IQVTRender> render;
};

// Every line box holds the boxes of its characters; lines follow each other
// down the box.
void ExpectLinesHoldTheirChars(const Laid& l) {
  size_t line = 0;
  for (size_t i = 0; i < l.chars.size(); ++i) {
    const QVT_LAYOUT_CHAR& c = l.chars[i];
    while (line + 1 < l.lines.size() && c.sourceIndex >= l.lines[line + 1].sourceIndex &&
           c.y0 >= l.lines[line].y1 - 0.5) {
      ++line;
    }
    if (c.x0 == c.x1 && c.y0 == c.y1) continue;
    const QVT_LAYOUT_LINE& b = l.lines[line];
    EXPECT_TRUE(c.x0 >= b.x0 && c.x1 <= b.x1 && c.y0 >= b.y0 && c.y1 <= b.y1) << i;
  }
  for (size_t k = 1; k < l.lines.size(); ++k) {
    EXPECT_GT(l.lines[k].y0, l.lines[k - 1].y0);
    EXPECT_GT(l.lines[k].sourceIndex, l.lines[k - 1].sourceIndex);
  }
}

TEST_F(TxtRender, TextThatFits) {
  const wchar_t* text = L"Hello world\n第二行的文字";
  const Laid l = Box(text, 400, 300, true);
  ASSERT_EQ(l.rc, 0);
  EXPECT_EQ(l.truncated, 0);
  EXPECT_EQ(l.Text(), text);
  ASSERT_EQ(l.lines.size(), 2u);
  EXPECT_EQ(l.lines[0].sourceIndex, 0);
  EXPECT_EQ(l.lines[1].sourceIndex, 12);
  for (size_t i = 0; i < l.chars.size(); ++i) {
    EXPECT_EQ(l.chars[i].sourceIndex, static_cast<int32_t>(i));
    EXPECT_EQ(l.chars[i].synthetic, 0);
  }
  EXPECT_EQ(l.chars[0].charset, 0);     // H, Western font
  EXPECT_EQ(l.chars[13].charset, 134);  // 二, East-Asian font
  EXPECT_EQ(l.chars[5].visible, 0);     // the space
  EXPECT_EQ(l.chars[4].visible, 1);
  ExpectLinesHoldTheirChars(l);
  // Without the ellipsis flag the same.
  const Laid plain = Box(text, 400, 300, false);
  EXPECT_EQ(plain.Text(), text);
  EXPECT_EQ(plain.truncated, 0);
  EXPECT_EQ(plain.lines.size(), 2u);
}

TEST_F(TxtRender, EllipsisInAOneLineBox) {
  struct Case {
    const wchar_t* text;
    double width;
  };
  // A line broken at a space, and one filled to the edge.
  const Case cases[] = {
      {L"The quick brown fox jumps over the lazy dog again and again", 200},
      {L"一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十", 200},
  };
  for (const Case& c : cases) {
    const std::wstring text = c.text;
    const Laid full = Box(c.text, c.width, 1000, false);
    ASSERT_EQ(full.rc, 0);
    ASSERT_GT(full.lines.size(), 1u);
    const double height = full.lines[0].y1 + 1;
    const Laid l = Box(c.text, c.width, height, true);
    ASSERT_EQ(l.rc, 0);
    EXPECT_EQ(l.truncated, 1);
    ASSERT_TRUE(l.EndsWithEllipsis());
    ASSERT_EQ(l.lines.size(), 1u);
    const size_t n = l.chars.size(), kept = n - 3;
    // The text's first characters, then dots one advance apart from where
    // the next character stood, on the line and inside the box.
    EXPECT_EQ(text.substr(0, kept), l.Text().substr(0, kept));
    const QVT_LAYOUT_CHAR& last = l.chars[kept - 1];
    EXPECT_TRUE(last.visible && !last.synthetic);
    const double d = l.chars[kept].x1 - l.chars[kept].x0;
    EXPECT_GT(d, 0);
    EXPECT_DOUBLE_EQ(l.chars[kept].x0, full.chars[kept].x0);
    for (size_t k = kept; k < n; ++k) {
      EXPECT_EQ(l.chars[k].sourceIndex, last.sourceIndex);
      EXPECT_DOUBLE_EQ(l.chars[k].baselineY, last.baselineY);
      EXPECT_NEAR(l.chars[k].x0, l.chars[kept].x0 + d * static_cast<double>(k - kept), 1e-9);
    }
    EXPECT_LE(l.chars[n - 1].x1, c.width + 1e-9);
    EXPECT_NEAR(l.lines[0].x1, l.chars[n - 1].x1, 1e-9);
    // No later visible character on the line leaves room for the dots.
    for (size_t i = kept; i + 1 < full.chars.size(); ++i) {
      if (!full.chars[i].visible || full.chars[i + 1].y1 > height) continue;
      EXPECT_GT(full.chars[i + 1].x0, c.width - 3 * d) << i;
    }
  }
  // No character leaves room: 1.
  EXPECT_EQ(Box(L"WW", 8, 30, true).rc, 1);
}

TEST_F(TxtRender, FiveLinesIntoThree) {
  const wchar_t* text = L"line one\nline two\nline three\nline four\nline five";
  const Laid full = Box(text, 400, 1000, false);
  ASSERT_EQ(full.rc, 0);
  ASSERT_EQ(full.lines.size(), 5u);
  const double height = (full.lines[2].y1 + full.lines[3].y1) / 2;
  const Laid l = Box(text, 400, height, false);
  ASSERT_EQ(l.rc, 0);
  EXPECT_EQ(l.truncated, 1);
  ASSERT_EQ(l.lines.size(), 3u);
  EXPECT_EQ(l.Text(), L"line one\nline two\nline three\n");
  for (const QVT_LAYOUT_CHAR& c : l.chars) EXPECT_LE(c.y1, height);
  ExpectLinesHoldTheirChars(l);
}

TEST_F(TxtRender, LineLimit) {
  const wchar_t* text = L"第一行\n第二行\n第三行\n第四行";
  const Laid both = Lines(text, 300, 2, true);
  ASSERT_EQ(both.rc, 0);
  EXPECT_EQ(both.truncated, 1);
  ASSERT_EQ(both.lines.size(), 2u);
  EXPECT_EQ(both.Text(), L"第一行\n第二行...");
  EXPECT_TRUE(both.EndsWithEllipsis());
  ExpectLinesHoldTheirChars(both);

  const Laid cut = Lines(text, 300, 2, false);
  ASSERT_EQ(cut.rc, 0);
  EXPECT_EQ(cut.truncated, 1);
  EXPECT_EQ(cut.Text(), L"第一行\n第二行\n");
  EXPECT_EQ(cut.lines.size(), 2u);

  // Within the limit, nothing changes either way.
  for (bool ellipsis : {false, true}) {
    const Laid all = Lines(text, 300, 4, ellipsis);
    ASSERT_EQ(all.rc, 0);
    EXPECT_EQ(all.truncated, 0);
    EXPECT_EQ(all.Text(), text);
    EXPECT_EQ(all.lines.size(), 4u);
  }
}

TEST_F(TxtRender, BadArguments) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    QVT_TEXT_STYLE style;
  };
  const Case cases[] = {
      {"size 0", {0, 1.2, 0, 0, 0, 0, 0, 1}},        {"size NaN", {nan, 1.2, 0, 0, 0, 0, 0, 1}},
      {"size inf", {inf, 1.2, 0, 0, 0, 0, 0, 1}},    {"gap 0.9", {16, 0.9, 0, 0, 0, 0, 0, 1}},
      {"gap NaN", {16, nan, 0, 0, 0, 0, 0, 1}},      {"spacing -1", {16, 1, -1, 0, 0, 0, 0, 1}},
      {"spacing NaN", {16, 1, nan, 0, 0, 0, 0, 1}},  {"tab -1", {16, 1, 0, -1, 0, 0, 0, 1}},
      {"tab NaN", {16, 1, 0, nan, 0, 0, 0, 1}},      {"indent NaN", {16, 1, 0, 0, nan, 0, 0, 1}},
      {"indent -inf", {16, 1, 0, 0, -inf, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Box(L"abc", 100, 100, false, c.style).rc, 5) << c.what;
    EXPECT_EQ(Lines(L"abc", 100, 2, true, c.style).rc, 5) << c.what;
  }
  EXPECT_EQ(Box(L"abc", 100, 100, false, Style(), nullptr).rc, 5);
  const QVT_TEXT_STYLE style = Style();
  uint8_t t = 0;
  QVT_LAYOUT_CHAR* chars = nullptr;
  QVT_LAYOUT_LINE* lines = nullptr;
  int32_t n = 0, ln = 0;
  EXPECT_EQ(render->LayoutText(nullptr, &style, kAsian, kLatin, false, &t, &chars, 100, 100, &n,
                               &lines, &ln),
            5);
  EXPECT_EQ(render->LayoutText(L"abc", nullptr, kAsian, kLatin, false, &t, &chars, 100, 100, &n,
                               &lines, &ln),
            5);
  EXPECT_EQ(render->LayoutText(L"abc", &style, nullptr, kLatin, false, &t, &chars, 100, 100, &n,
                               &lines, &ln),
            5);
  EXPECT_EQ(render->LayoutText(L"abc", &style, kAsian, kLatin, false, nullptr, &chars, 100, 100, &n,
                               &lines, &ln),
            5);
  EXPECT_EQ(render->LayoutTextLines(L"abc", &style, kAsian, kLatin, 2, false, &t, 100, &chars, &n,
                                    nullptr, &ln),
            5);
  // A font file that cannot be opened fails the layout.
  EXPECT_EQ(Box(L"abc", 100, 100, false, Style(), L"/nonexistent/font.ttf").rc, 1);
  // The renderer still lays out afterwards, and out-of-range alignments
  // and modes are taken as justified and 0.
  QVT_TEXT_STYLE odd = Style();
  odd.alignment = 9;
  odd.paragraphMode = -4;
  QVT_TEXT_STYLE justified = Style();
  justified.alignment = 3;
  const Laid a = Box(L"some words to set in a narrow box", 90, 500, false, odd);
  const Laid b = Box(L"some words to set in a narrow box", 90, 500, false, justified);
  ASSERT_EQ(a.rc, 0);
  ASSERT_EQ(a.chars.size(), b.chars.size());
  for (size_t i = 0; i < a.chars.size(); ++i) EXPECT_DOUBLE_EQ(a.chars[i].x0, b.chars[i].x0);
}

// Pixels of a drawing on white.
std::vector<uint32_t> Draw(IQVTRender* render, const wchar_t* text, int32_t traditional,
                           int32_t* rc) {
  const QVT_TEXT_STYLE style = Style(32);
  uint8_t t = 0;
  QVT_LAYOUT_CHAR* chars = nullptr;
  QVT_LAYOUT_LINE* lines = nullptr;
  int32_t n = 0, ln = 0;
  std::vector<uint32_t> pixels(120 * 60, 0xFFFFFFFFu);
  *rc =
      render->LayoutText(text, &style, kAsian, kLatin, false, &t, &chars, 100, 50, &n, &lines, &ln);
  if (*rc != 0) return pixels;
  QV_BITMAP bitmap{120, 60, QV_PIXEL_ARGB32, 120 * 4, 96, pixels.data()};
  QV_RENDER_INFO info{1, &bitmap, nullptr, 0, 1.0, 0};
  *rc = render->DrawText(&info, traditional, QVARGB{255, 0, 0, 0}, kAsian, kLatin, chars, chars + n,
                         10, 5, 32);
  render->FreeLayout(chars, lines);
  return pixels;
}

TEST_F(TxtRender, DrawTextInTraditionalForms) {
  int32_t rc = -1;
  const std::vector<uint32_t> simplified = Draw(render.get(), L"国语", 0, &rc);
  ASSERT_EQ(rc, 0);
  const std::vector<uint32_t> converted = Draw(render.get(), L"国语", 1, &rc);
  ASSERT_EQ(rc, 0);
  const std::vector<uint32_t> traditional = Draw(render.get(), L"國語", 0, &rc);
  ASSERT_EQ(rc, 0);
  size_t inked = 0;
  for (uint32_t p : simplified) inked += p != 0xFFFFFFFFu;
  EXPECT_GT(inked, 50u);
  EXPECT_NE(simplified, traditional);
  EXPECT_EQ(converted, traditional);
  // Latin text is left alone.
  EXPECT_EQ(Draw(render.get(), L"Ab", 1, &rc), Draw(render.get(), L"Ab", 0, &rc));
}

TEST_F(TxtRender, DrawTextChecks) {
  const QVT_TEXT_STYLE style = Style();
  uint8_t t = 0;
  QVT_LAYOUT_CHAR* chars = nullptr;
  QVT_LAYOUT_LINE* lines = nullptr;
  int32_t n = 0, ln = 0;
  ASSERT_EQ(render->LayoutText(L"ab", &style, kAsian, kLatin, false, &t, &chars, 100, 50, &n,
                               &lines, &ln),
            0);
  std::vector<uint32_t> pixels(40 * 40, 0xFFFFFFFFu);
  QV_BITMAP bitmap{40, 40, QV_PIXEL_ARGB32, 160, 96, pixels.data()};
  QV_RENDER_INFO info{1, &bitmap, nullptr, 0, 1.0, 0};
  const QVARGB black{255, 0, 0, 0};
  EXPECT_EQ(
      render->DrawText(&info, 0, black, L"/usr/share/fonts/", kLatin, chars, chars + n, 0, 0, 16),
      1);
  EXPECT_EQ(render->DrawText(&info, 0, black, kAsian, nullptr, chars, chars + n, 0, 0, 16), 1);
  EXPECT_EQ(render->DrawText(nullptr, 0, black, kAsian, kLatin, chars, chars + n, 0, 0, 16), 8);
  EXPECT_EQ(render->DrawText(&info, 0, black, kAsian, kLatin, chars + n, chars, 0, 0, 16), 5);
  EXPECT_EQ(render->DrawText(&info, 0, black, kAsian, kLatin, chars, chars + n, 0, 0,
                             std::numeric_limits<double>::quiet_NaN()),
            5);
  // Far outside the bitmap: nothing drawn, no failure.
  EXPECT_EQ(render->DrawText(&info, 0, black, kAsian, kLatin, chars, chars + n, 1e300, -1e300, 16),
            0);
  for (uint32_t p : pixels) EXPECT_EQ(p, 0xFFFFFFFFu);
  EXPECT_EQ(render->DrawText(&info, 0, black, kAsian, kLatin, chars, chars + n, 5, 5, 16), 0);
  size_t inked = 0;
  for (uint32_t p : pixels) inked += p != 0xFFFFFFFFu;
  EXPECT_GT(inked, 10u);
  render->FreeLayout(chars, lines);
  render->FreeLayout(nullptr, nullptr);
}

}  // namespace
