#include "Engine/LayoutForge/FontEngines/Header/InnerFontEngineDecorator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// An engine with fixed answers: every character's glyph is its code, every
// glyph has the same box, and the advance is 0 for the codes it lacks.
class FakeEngine : public ILigareFontEngine {
 public:
  explicit FakeEngine(bool* deleted = nullptr) : deleted_(deleted) {}
  ~FakeEngine() override {
    if (deleted_) *deleted_ = true;
  }

  double ascent = 0.9, descent = -0.3, lineHeight = 1.2, maxAdvance = 1.0, width = 0.6;
  double boxWidth = 0.9, boxHeight = 1.1;
  bool verticalMetrics = false, kerning = true;
  uint32_t missing = 0x4E01;  // a code without a glyph
  int starts = 0, stops = 0;
  double lastSize = -1;

  int32_t Start() override { return ++starts, 1; }
  void Stop() override { ++stops; }
  int32_t SelectFontFamily(const wchar_t*, int32_t, int32_t, double s) override {
    return lastSize = s, 0;
  }
  int32_t SelectFont(const wchar_t*, int32_t, int32_t, double s) override { return lastSize = s, 1; }
  int32_t SelectFontData(const LG_FONT_DATA*, int32_t, int32_t, double s) override {
    return lastSize = s, 1;
  }
  int32_t ReservedOptionA(int32_t) override { return 0; }
  int32_t ReservedOptionB(int32_t) override { return 0; }
  int32_t SetScriptHint(int32_t) override { return 1; }
  int32_t SetFontSize(double s) override { return lastSize = s, 1; }
  int32_t ReservedOptionC(int32_t) override { return 1; }
  int32_t ReservedOptionD(int32_t) override { return 1; }
  double GetAdvance(uint32_t) override { return 0.7; }
  double GetVerticalAdvance(uint32_t) override { return 0.2; }
  double GetAscent() override { return ascent; }
  double GetDescent() override { return descent; }
  double GetLineHeight() override { return lineHeight; }
  double GetMaxAdvance() override { return maxAdvance; }
  double GetCharWidth(uint32_t c) override { return c == missing ? 0 : width; }
  int32_t HasKerning() override { return kerning; }
  int32_t GetKerning(uint32_t, uint32_t, double* dx, double* dy) override {
    *dx = -0.1;
    *dy = 0;
    return 1;
  }
  int32_t HasVerticalMetrics() override { return verticalMetrics; }
  int32_t GetGlyphMetrics(uint32_t c, LG_GLYPH_METRICS* m) override { return GetGlyphBox(c, m); }
  int32_t GetGlyphBox(uint32_t, LG_GLYPH_METRICS* m) override {
    *m = LG_GLYPH_METRICS{boxWidth, boxHeight, 0, 0, width, 0, 0, 0};
    return 1;
  }
  uint32_t GetVerticalForm(uint32_t c, int32_t* found) override {
    if (found) *found = 0;
    return c;
  }
  int32_t SetFontFile(const wchar_t*) override { return 1; }
  int32_t RenderGlyph(uint32_t, const double*, LG_GLYPH_BITMAP*, int32_t*, int32_t*) override {
    return 1;
  }

 private:
  bool* deleted_;
};

constexpr uint32_t kUpright = 0x4E2D;  // 中
constexpr uint32_t kTurned = 'A';

TEST(InnerFontEngineDecoratorTest, HorizontalAscentAndDescentAreClamped) {
  struct Case {
    const char* what;
    double ascent, descent, size;
    double wantAscent, wantDescent;
  } cases[] = {
      {"1.2 em is more than 1.16: scaled down", 0.9, -0.3, 1, 0.87, -0.29},
      {"1.0 em fits", 0.8, -0.2, 1, 0.8, -0.2},
      {"the limit grows with the size", 9, -3, 20, 9, -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeEngine fake;
    fake.ascent = c.ascent;
    fake.descent = c.descent;
    CInnerFontEngineDecorator decorator(&fake);
    decorator.SetFontSize(c.size);
    EXPECT_NEAR(decorator.GetAscent(), c.wantAscent, 1e-12);
    EXPECT_NEAR(decorator.GetDescent(), c.wantDescent, 1e-12);
    // The inner values bypass the clamp.
    EXPECT_EQ(decorator.GetInnerAscentValue(), c.ascent);
    EXPECT_EQ(decorator.GetInnerDescentValue(), c.descent);
  }
}

TEST(InnerFontEngineDecoratorTest, SelectionsRememberTheSize) {
  FakeEngine fake;
  CInnerFontEngineDecorator decorator(&fake);
  decorator.SelectFont(L"/f.ttf", 1, 1, 12);
  EXPECT_EQ(decorator.GetFontSize(), 12);
  decorator.SelectFontData(nullptr, 1, 1, 13);
  EXPECT_EQ(decorator.GetFontSize(), 13);
  decorator.SelectFontFamily(L"Serif", 1, 1, 14);
  EXPECT_EQ(decorator.GetFontSize(), 14);
  decorator.SetFontSize(15);
  EXPECT_EQ(decorator.GetFontSize(), 15);
  EXPECT_EQ(fake.lastSize, 15);
}

TEST(InnerFontEngineDecoratorTest, VerticalGlyphsAreCentredOnTheLine) {
  FakeEngine fake;
  CInnerFontEngineDecorator decorator(&fake);
  decorator.SetVertical(true);
  // Upright: half the box width; turned sideways: half its height.
  EXPECT_NEAR(decorator.GetAdvance(kUpright), 0.45, 1e-12);
  EXPECT_NEAR(decorator.GetVerticalAdvance(kUpright), -0.45, 1e-12);
  EXPECT_NEAR(decorator.GetAdvance(kTurned), 0.55, 1e-12);
  EXPECT_NEAR(decorator.GetVerticalAdvance(kTurned), -0.55, 1e-12);
  // The cache makes an upright character count as turned.
  decorator.SetUprightCache(kUpright, false);
  EXPECT_FALSE(decorator.IsUpright(kUpright));
  EXPECT_NEAR(decorator.GetAdvance(kUpright), 0.55, 1e-12);
  EXPECT_TRUE(decorator.IsUpright(0x4E03));  // another character is asked anew
  EXPECT_TRUE(decorator.IsUpright(kUpright));

  decorator.SetVertical(false);
  EXPECT_EQ(decorator.GetAdvance(kUpright), 0.7);  // forwarded
  EXPECT_EQ(decorator.GetVerticalAdvance(kUpright), 0.2);
}

TEST(InnerFontEngineDecoratorTest, VerticalAdvancesAndLineMetrics) {
  FakeEngine fake;
  CInnerFontEngineDecorator decorator(&fake);
  decorator.SetVertical(true);
  EXPECT_EQ(decorator.GetCharWidth(kUpright), 1.0);     // the em box, not its 0.6
  EXPECT_EQ(decorator.GetCharWidth(fake.missing), 0);   // an upright character missing
  EXPECT_EQ(decorator.GetCharWidth(kTurned), 0.6);      // forwarded
  EXPECT_EQ(decorator.GetInnerAdvance(kUpright), 614);  // 0.6 x 1024, truncated

  EXPECT_NEAR(decorator.GetLineHeight(), 1.2, 1e-12);  // no vertical metrics
  EXPECT_NEAR(decorator.GetAscent(), 0.6, 1e-12);
  EXPECT_NEAR(decorator.GetDescent(), -0.6, 1e-12);
  EXPECT_EQ(decorator.HasKerning(), 1);
  fake.verticalMetrics = true;
  fake.maxAdvance = 1.5;
  EXPECT_NEAR(decorator.GetLineHeight(), 1.5, 1e-12);  // the larger of the two
  EXPECT_NEAR(decorator.GetAscent(), 0.75, 1e-12);
  EXPECT_EQ(decorator.HasKerning(), 0);
  decorator.SetVertical(false);
  EXPECT_EQ(decorator.HasKerning(), 1);
  EXPECT_NEAR(decorator.GetLineHeight(), 1.2, 1e-12);
}

TEST(InnerFontEngineDecoratorTest, FixedPointShortcuts) {
  FakeEngine fake;
  CInnerFontEngineDecorator decorator(&fake);
  decorator.SetFontSize(1);
  EXPECT_EQ(decorator.GetAscentFixed(), 890);    // 0.87 x 1024 = 890.88
  EXPECT_EQ(decorator.GetDescentFixed(), -296);  // -0.29 x 1024 = -296.96
  EXPECT_EQ(decorator.GetLineHeightFixed(), 1228);
  EXPECT_EQ(decorator.GetCharAdvanceFixed('A'), 614);
  EXPECT_EQ(decorator.GetInnerAscent(), 921);  // unclamped 0.9
  EXPECT_EQ(decorator.GetInnerDescent(), -307);
  EXPECT_EQ(CInnerFontEngineDecorator::ToFixed(std::nan("")), 0);
  EXPECT_EQ(CInnerFontEngineDecorator::ToFixed(1e12), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(CInnerFontEngineDecorator::ToFixed(-1e12), std::numeric_limits<int32_t>::min());
}

TEST(InnerFontEngineDecoratorTest, ForwardsWhatItDoesNotChange) {
  FakeEngine fake;
  CInnerFontEngineDecorator decorator(&fake);
  double dx = 0, dy = 0;
  EXPECT_EQ(decorator.GetKerning('A', 'V', &dx, &dy), 1);
  EXPECT_EQ(dx, -0.1);
  EXPECT_EQ(decorator.GetMaxAdvance(), 1.0);
  EXPECT_EQ(decorator.ReservedOptionA(0), 0);
  EXPECT_EQ(decorator.ReservedOptionB(0), 0);
  EXPECT_EQ(decorator.SetScriptHint(3), 1);
  EXPECT_EQ(decorator.ReservedOptionC(0), 1);
  EXPECT_EQ(decorator.ReservedOptionD(0), 1);
  EXPECT_EQ(decorator.SetFontFile(L"/f.ttf"), 1);
  EXPECT_EQ(decorator.RenderGlyph('A', nullptr, nullptr, nullptr, nullptr), 1);

  // Without an engine everything answers 0.
  CInnerFontEngineDecorator empty;
  EXPECT_EQ(empty.GetCharWidth('A'), 0);
  EXPECT_EQ(empty.SetFontFile(L"/f.ttf"), 0);
  EXPECT_EQ(empty.RenderGlyph('A', nullptr, nullptr, nullptr, nullptr), 0);
  int32_t found = 1;
  EXPECT_EQ(empty.GetVerticalForm('A', &found), 0u);
  EXPECT_EQ(found, 0);
}

TEST(InnerFontEngineDecoratorTest, BorrowedEngineIsNeitherStoppedNorDeleted) {
  bool deleted = false;
  auto* fake = new FakeEngine(&deleted);
  {
    CInnerFontEngineDecorator decorator;
    decorator.SetEngine(fake);
    EXPECT_EQ(decorator.Start(), 1);
    EXPECT_EQ(fake->starts, 1);  // Start is forwarded
    EXPECT_FALSE(decorator.OwnsEngine());
    decorator.Stop();
    EXPECT_EQ(fake->stops, 0);
    EXPECT_EQ(decorator.GetEngine(), fake);
  }
  EXPECT_FALSE(deleted);
  delete fake;
  EXPECT_TRUE(deleted);
}

TEST(InnerFontEngineDecoratorTest, StartWithoutEngineCreatesAndOwnsOne) {
  CInnerFontEngineDecorator decorator;
  EXPECT_EQ(decorator.GetEngine(), nullptr);
  ASSERT_EQ(decorator.Start(), 1);
  ASSERT_NE(decorator.GetEngine(), nullptr);
  EXPECT_TRUE(decorator.OwnsEngine());
  ILigareFontEngine* own = decorator.GetEngine();
  EXPECT_EQ(decorator.Start(), 1);  // a second Start keeps it
  EXPECT_EQ(decorator.GetEngine(), own);
  decorator.Stop();  // an owned engine is deleted
  EXPECT_EQ(decorator.GetEngine(), nullptr);
  EXPECT_FALSE(decorator.OwnsEngine());
  ASSERT_EQ(decorator.Start(), 1);  // and made again; the destructor deletes it
  EXPECT_TRUE(decorator.OwnsEngine());
  // Binding a borrowed engine deletes the owned one.
  FakeEngine fake;
  decorator.SetEngine(&fake);
  EXPECT_FALSE(decorator.OwnsEngine());
  EXPECT_EQ(decorator.GetCharWidth('A'), 0.6);
}

}  // namespace
