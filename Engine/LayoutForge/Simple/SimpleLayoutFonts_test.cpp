// The plain-text processors on real fonts: Noto CJK through the FreeType
// font engine, and the corpus's text samples laid box after box.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/Kernel/Text/Header/UnicodeString.h"
#include "Engine/LayoutForge/FontEngines/Header/ILigareFontEngine.h"
#include "Engine/LayoutForge/Simple/Header/LigareKit.h"
#include "Engine/LayoutForge/Simple/Header/SimpleBlockProcessor.h"

namespace {

namespace fs = std::filesystem;

const char kNotoCjk[] = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
const char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::wstring Wide(const std::string& s) {
  UnicodeString u;
  u.SetUtf8(s.data(), s.size());
  return std::wstring(u.GetBuffer(), static_cast<size_t>(u.GetLength()));
}

class RealFontLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kNotoCjk) || !fs::exists(kDejaVu)) GTEST_SKIP() << "fonts missing";
    while (LG_Uninitialize() != 0) {
    }
    LG_Initialize(Wide(SORVEL_BINARY_DIR).c_str());
    engine_ = LG_CreateFontEngineLite(0, 96);
    ASSERT_NE(engine_, nullptr);
    processor_ = LG_CreateSimpleBlockProcessor(engine_);
    ASSERT_NE(processor_, nullptr);
    ASSERT_EQ(processor_->SetFont(1, Wide(kNotoCjk).c_str(), kSize), 1);
    ASSERT_EQ(processor_->SetFont(0, Wide(kDejaVu).c_str(), kSize), 1);
    processor_->SetLineGap(1.2);
    processor_->SetParaSpacing(0.5);
    processor_->SetAlignment(LG_ALIGN_JUSTIFY);
    processor_->SetTypesetFlags(125);
    processor_->SetHyphenationMode(1);
    processor_->SetFirstLineIndent(2.0);
  }
  void TearDown() override {
    if (processor_) LG_DestroySimpleBlockProcessor(processor_);
    if (engine_) LG_DestroyFontEngineLite(engine_);
    while (LG_Uninitialize() != 0) {
    }
  }

  std::vector<LG_SIMPLE_CHAR> Records() {
    std::vector<LG_SIMPLE_CHAR> out;
    ISimpleBlockLayoutEnumerator* e = processor_->GetEnumerator();
    e->Reset();
    while (e->MoveNext()) {
      LG_SIMPLE_CHAR c{};
      e->GetCurrent(&c);
      out.push_back(c);
    }
    return out;
  }

  // Lays the text into boxes of the size until all of it is used, checking
  // that each box makes progress and holds its lines; the number of boxes.
  int LayBoxAfterBox(const std::wstring& text, double width, double height, const char* what) {
    const LG_BOX box(0, 0, width, height);
    processor_->SetBoundaryRect(&box);
    size_t used = 0;
    int boxes = 0;
    while (used < text.size()) {
      const int32_t result = processor_->LayoutTextDefault(text.c_str() + used, 0);
      EXPECT_TRUE(result == LG_LAYOUT_DONE || result == LG_LAYOUT_BOX_FULL)
          << what << " result " << result;
      ISimpleBlockLayoutEnumerator* e = processor_->GetEnumerator();
      const int32_t count = e->GetCount();
      EXPECT_GT(count, 0) << what;
      if (count <= 0) break;
      // In layout coordinates the box is turned in vertical writing.
      double m[6];
      e->GetTransform(m);
      const bool turned = m[0] == 0;
      const double along = turned ? height : width, across = turned ? width : height;
      e->Reset();
      while (e->MoveToNextLine()) {
        LG_SIMPLE_LINE line{};
        e->FindByPosition(&line);
        EXPECT_GE(line.baseline - line.ascent, -1) << what;
        EXPECT_LE(line.baseline - line.descent, across + 1) << what;
        EXPECT_GE(line.inkLeft, 0) << what;
        EXPECT_LE(line.inkRight, along + 1) << what;
      }
      size_t records = 0;
      e->Reset();
      while (e->MoveNext()) {
        LG_SIMPLE_CHAR c{};
        e->GetCurrent(&c);
        ++records;
        if (!c.visible) continue;
        EXPECT_GE(c.boxX0, 0) << what;
        EXPECT_LE(c.boxX1, along + 1) << what << " char " << c.code;
      }
      EXPECT_GE(records, static_cast<size_t>(count)) << what;
      used += static_cast<size_t>(count);
      ++boxes;
      if (result == LG_LAYOUT_DONE) break;
    }
    EXPECT_EQ(used, text.size()) << what;
    return boxes;
  }

  static constexpr double kSize = 16;
  ILigareFontEngine* engine_ = nullptr;
  ISimpleBlockProcessor* processor_ = nullptr;
};

TEST_F(RealFontLayoutTest, CorpusSamplesAreConsumedWhole) {
  const fs::path dir = fs::path(SORVEL_CORPUS) / "txt";
  if (!fs::is_directory(dir)) GTEST_SKIP() << dir << " missing";
  int samples = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.find("utf-8") == std::string::npos) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::string body = bytes.str();
    if (body.rfind("\xEF\xBB\xBF", 0) == 0) body.erase(0, 3);
    const std::wstring text = Wide(body);
    ASSERT_FALSE(text.empty()) << name;
    for (int32_t mode : {0, 1}) {
      processor_->SetWritingMode(mode);
      const std::string what = name + (mode ? " vertical" : " horizontal");
      const int boxes = LayBoxAfterBox(text, 160, 100, what.c_str());
      if (text.size() > 300) {
        EXPECT_GE(boxes, 2) << what;  // longer than one box
      }
    }
    ++samples;
  }
  EXPECT_GT(samples, 0);
}

TEST_F(RealFontLayoutTest, PunctuationSqueezeOnNoto) {
  const double em = kSize;
  struct Case {
    const char* what;
    std::wstring text;
    uint32_t flags;
    size_t index;
    double minWidth, maxWidth;
  };
  const Case cases[] = {
      // Each mark starts at its squeezed advance and is stretched back to at
      // most 0.75 em.
      {"comma before an opening mark", L"\u4E2D\uFF0C\u300A\u4E2D", LG_TYPESET_PUNCT_SQUEEZE, 1,
       0.6 * em - 1, 0.75 * em},
      {"the opening mark", L"\u4E2D\uFF0C\u300A\u4E2D", LG_TYPESET_PUNCT_SQUEEZE, 2,
       0.6 * em - 1, 0.75 * em},
      {"full stop squeezed at the line end", L"\u4E2D\u3002", 0x45, 1, 0.6 * em - 1, 0.6 * em},
      {"full stop kept whole without the flag", L"\u4E2D\u3002", LG_TYPESET_PUNCT_SQUEEZE, 1,
       em - 1, em},
  };
  const LG_BOX box(0, 0, 400, 100);
  processor_->SetBoundaryRect(&box);
  for (const Case& c : cases) {
    processor_->SetTypesetFlags(c.flags);
    ASSERT_EQ(processor_->LayoutTextDefault(c.text.c_str(), 0), LG_LAYOUT_DONE) << c.what;
    const std::vector<LG_SIMPLE_CHAR> r = Records();
    ASSERT_GT(r.size(), c.index);
    const double w = r[c.index].boxX1 - r[c.index].boxX0;
    EXPECT_GE(w, c.minWidth) << c.what;
    EXPECT_LE(w, c.maxWidth) << c.what;
  }
}

TEST_F(RealFontLayoutTest, LinesOnNoto) {
  struct Case {
    const char* what;
    std::wstring text;
    double width;
    size_t lines;
  };
  const Case cases[] = {
      {"one ideograph wider than the box", L"\u4E2D\u6587", 10, 2},
      {"ten ideographs in five ems", L"\u4E00\u4E8C\u4E09\u56DB\u4E94\u516D\u4E03\u516B\u4E5D\u5341",
       5 * kSize, 2},
      {"closing marks do not begin a line",
       L"\u4E00\u4E8C\u4E09\u56DB\u3002\u516D\u4E03\u516B", 4 * kSize, 3},
  };
  processor_->SetFirstLineIndent(-1);
  processor_->SetAlignment(LG_ALIGN_LEFT);
  for (const Case& c : cases) {
    const LG_BOX box(0, 0, c.width, 1000);
    processor_->SetBoundaryRect(&box);
    ASSERT_EQ(processor_->LayoutTextDefault(c.text.c_str(), 0), LG_LAYOUT_DONE) << c.what;
    ISimpleBlockLayoutEnumerator* e = processor_->GetEnumerator();
    size_t lines = 0;
    e->Reset();
    while (e->MoveToNextLine()) {
      LG_SIMPLE_LINE line{};
      e->FindByPosition(&line);
      if (lines > 0 && c.text.find(L'\u3002') != std::wstring::npos) {
        LG_SIMPLE_CHAR first{};
        e->GetCurrent(&first);
        EXPECT_NE(first.code, 0x3002) << c.what;
      }
      ++lines;
    }
    EXPECT_EQ(lines, c.lines) << c.what;
  }
}

TEST_F(RealFontLayoutTest, RenderCurrentDrawsGlyphs) {
  const LG_BOX box(0, 0, 200, 200);
  processor_->SetBoundaryRect(&box);
  for (int32_t mode : {0, 1}) {
    processor_->SetWritingMode(mode);
    ASSERT_EQ(processor_->LayoutTextDefault(L"\u4E2D\u6587 all", 0), LG_LAYOUT_DONE);
    ISimpleBlockLayoutEnumerator* e = processor_->GetEnumerator();
    e->Reset();
    int drawn = 0;
    while (e->MoveNext()) {
      LG_SIMPLE_CHAR c{};
      e->GetCurrent(&c);
      if (!c.visible) continue;
      LG_GLYPH_BITMAP bitmap{};
      int32_t left = 0, top = 0;
      ASSERT_EQ(e->RenderCurrent(&bitmap, &left, &top), 1) << c.code;
      EXPECT_GT(bitmap.width, 0);
      EXPECT_GT(bitmap.rows, 0);
      // Upright ink lies above the pen (y down); a turned 'l' lies flat.
      if (!c.rotated) {
        EXPECT_LT(top, 0) << c.code;
      }
      if (c.code == 'l') {
        EXPECT_EQ(bitmap.width > bitmap.rows, c.rotated == 1);
      }
      ++drawn;
    }
    EXPECT_EQ(drawn, 5);
  }
}

}  // namespace
