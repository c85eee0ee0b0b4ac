#include "Engine/Epub/Base/Header/QVEFontEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Engine/Fonts/TextGlyph/Header/IQVFontEngineLite.h"
#include "Engine/LayoutForge/FontEngines/Header/ILigareFontEngine.h"

namespace {

const std::wstring kMetrics =
    std::filesystem::path(std::string(SORVEL_TESTDATA) + "/ligare/lg_metrics.ttf").wstring();

class QVEFontEngineTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(QVEFontEngine::Create()); }
  void TearDown() override { QVEFontEngine::Destroy(); }
};

TEST_F(QVEFontEngineTest, CreateTwiceMakesOneEngine) {
  IQVFontEngineLite* engine = QVEFontEngine::Get();
  ASSERT_NE(engine, nullptr);
  EXPECT_TRUE(QVEFontEngine::Create());
  EXPECT_EQ(QVEFontEngine::Get(), engine);
  QVEFontEngine::Destroy();
  EXPECT_EQ(QVEFontEngine::Get(), nullptr);
  EXPECT_EQ(QVEFontEngine::GetBackupFontName(), nullptr);
  EXPECT_EQ(QVEFontEngine::FindFont(L"LgMetrics"), nullptr);
  QVEFontEngine::Destroy();  // a second Destroy does nothing
  ASSERT_TRUE(QVEFontEngine::Create());
}

TEST_F(QVEFontEngineTest, FontNamesComeFromTheGlobalEngine) {
  IQVFontEngineLite* engine = QVEFontEngine::Get();
  EXPECT_EQ(QVEFontEngine::GetSymbolFontName(), nullptr);
  EXPECT_EQ(QVEFontEngine::GetDefaultFontName(134), nullptr);
  EXPECT_EQ(QVEFontEngine::GetBackupFontName(), nullptr);
  EXPECT_EQ(QVEFontEngine::FindFont(L"Body"), nullptr);
  EXPECT_EQ(QVEFontEngine::FindFont(nullptr), nullptr);
  {
    std::lock_guard<std::mutex> lock(QVEFontEngine::FontEngineMutex());
    ASSERT_TRUE(engine->RegisterFontFile(L"Body", kMetrics.c_str()));
    ASSERT_TRUE(engine->SetCharsetFont(L"Body", 134));
    ASSERT_TRUE(engine->SetDefaultFont(L"Body"));
  }
  EXPECT_EQ(std::wstring(QVEFontEngine::FindFont(L"Body")), kMetrics);
  EXPECT_EQ(std::wstring(QVEFontEngine::GetDefaultFontName(134)), L"Body");
  EXPECT_EQ(std::wstring(QVEFontEngine::GetBackupFontName()), L"Body");
  EXPECT_EQ(QVEFontEngine::GetSymbolFontName(), nullptr);
  ASSERT_TRUE(engine->RegisterFontFile(L"QV-SYMBOL", kMetrics.c_str()));
  ASSERT_NE(QVEFontEngine::GetSymbolFontName(), nullptr);
  EXPECT_EQ(std::wstring(QVEFontEngine::GetSymbolFontName()), L"QV-SYMBOL");
}

TEST_F(QVEFontEngineTest, FivePooledEnginesThenPrivateOnes) {
  std::vector<ILigareFontEngine*> pooled;
  for (int i = 0; i < QVEFontEngine::kPoolSize; ++i) {
    pooled.push_back(QVEFontEngine::AcquireTypographyEngine(0, 96));
    ASSERT_NE(pooled.back(), nullptr);
  }
  EXPECT_EQ(std::set<ILigareFontEngine*>(pooled.begin(), pooled.end()).size(), 5u);
  ILigareFontEngine* sixth = QVEFontEngine::AcquireTypographyEngine(0, 96);
  ASSERT_NE(sixth, nullptr);
  EXPECT_EQ(std::set<ILigareFontEngine*>(pooled.begin(), pooled.end()).count(sixth), 0u);
  // The sixth is deleted (the leak checker would see it otherwise); the
  // pooled one only becomes free, and is the next handed out.
  EXPECT_EQ(QVEFontEngine::ReleaseTypographyEngine(sixth), 1);
  EXPECT_EQ(QVEFontEngine::ReleaseTypographyEngine(pooled[2]), 1);
  EXPECT_EQ(QVEFontEngine::AcquireTypographyEngine(0, 96), pooled[2]);
  // Destroy deletes pooled engines, in use or not.
  EXPECT_EQ(QVEFontEngine::ReleaseTypographyEngine(pooled[0]), 1);
}

TEST_F(QVEFontEngineTest, AcquireReleaseAcquireGivesTheSameEngine) {
  ILigareFontEngine* first = QVEFontEngine::AcquireTypographyEngine(0, 96);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(QVEFontEngine::ReleaseTypographyEngine(first), 1);
  EXPECT_EQ(QVEFontEngine::AcquireTypographyEngine(0, 96), first);
  EXPECT_EQ(QVEFontEngine::ReleaseTypographyEngine(first), 1);
  EXPECT_EQ(QVEFontEngine::ReleaseTypographyEngine(nullptr), 0);
}

// An engine back in the pool keeps no face over the font bytes of the run
// that used it: a book's own fonts are freed when the book closes, and the
// next run must not measure from them (a use after free under ASan).
TEST_F(QVEFontEngineTest, PooledEngineForgetsTheRunsFontData) {
  std::vector<uint8_t>* bytes = nullptr;
  {
    std::ifstream in(std::filesystem::path(kMetrics), std::ios::binary);
    bytes = new std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_FALSE(bytes->empty());
  auto* data = new LG_FONT_DATA{bytes->data(), static_cast<uint32_t>(bytes->size()), nullptr};
  ILigareFontEngine* engine = QVEFontEngine::AcquireTypographyEngine(0, 96);
  ASSERT_NE(engine, nullptr);
  ASSERT_EQ(engine->SelectFontData(data, 1, 1, 10), 1);
  EXPECT_GT(engine->GetCharWidth('A'), 0);
  QVEFontEngine::ReleaseTypographyEngine(engine);
  delete data;
  delete bytes;
  ILigareFontEngine* again = QVEFontEngine::AcquireTypographyEngine(0, 96);
  ASSERT_EQ(again, engine);
  EXPECT_EQ(again->GetCharWidth('A'), 0);  // no font selected any more
  ASSERT_EQ(again->SelectFont(kMetrics.c_str(), 1, 1, 10), 1);
  EXPECT_GT(again->GetCharWidth('A'), 0);
  QVEFontEngine::ReleaseTypographyEngine(again);
}

TEST_F(QVEFontEngineTest, EnginesMeasureInTheModeTheyWereMadeWith) {
  // An unknown mode is pixels.
  ILigareFontEngine* engine = QVEFontEngine::AcquireTypographyEngine(9, 96);
  ASSERT_NE(engine, nullptr);
  ASSERT_EQ(engine->SelectFont(kMetrics.c_str(), 1, 1, 10), 1);
  EXPECT_NEAR(engine->GetCharWidth('A'), 6, 1e-9);
  QVEFontEngine::ReleaseTypographyEngine(engine);
  // A pooled engine keeps its mode; the arguments only matter for new ones.
  ILigareFontEngine* again = QVEFontEngine::AcquireTypographyEngine(1, 72);
  EXPECT_EQ(again, engine);
  ASSERT_EQ(again->SelectFont(kMetrics.c_str(), 1, 1, 10), 1);
  EXPECT_NEAR(again->GetCharWidth('A'), 6, 1e-9);
  QVEFontEngine::ReleaseTypographyEngine(again);
}

TEST(QVEFontEngineNotCreated, EnginesAreTheCallersUntilCreate) {
  ILigareFontEngine* engine = QVEFontEngine::AcquireTypographyEngine(0, 96);
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(QVEFontEngine::ReleaseTypographyEngine(engine), 1);  // deleted
  EXPECT_EQ(QVEFontEngine::Get(), nullptr);
  EXPECT_EQ(QVEFontEngine::GetSymbolFontName(), nullptr);
}

TEST_F(QVEFontEngineTest, SixteenThreadsNeverShareAnEngine) {
  std::mutex heldMutex;
  std::set<ILigareFontEngine*> held;
  std::atomic<int> shared{0};
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 16; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        ILigareFontEngine* engine = QVEFontEngine::AcquireTypographyEngine(0, 96);
        if (!engine) {
          ++wrong;
          continue;
        }
        {
          std::lock_guard<std::mutex> lock(heldMutex);
          if (!held.insert(engine).second) ++shared;
        }
        if (engine->SelectFont(kMetrics.c_str(), 1, 1, 10) != 1 ||
            engine->GetCharWidth('A') != 6.0) {
          ++wrong;
        }
        {
          std::lock_guard<std::mutex> lock(heldMutex);
          held.erase(engine);
        }
        QVEFontEngine::ReleaseTypographyEngine(engine);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(shared.load(), 0);
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
