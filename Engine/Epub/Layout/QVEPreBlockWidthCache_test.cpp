#include "Engine/Epub/Layout/Header/QVEPreBlockWidthCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

QV_FLOWPOSITION Pos(int32_t c, int32_t p, int32_t a = 0) {
  QV_FLOWPOSITION q;
  q.chapter = c;
  q.paragraph = p;
  q.atom = a;
  return q;
}

TEST(PreBlockWidthCache, StoresOverwritesAndForgetsByChapter) {
  QVEPreBlockWidthCache cache;
  EXPECT_EQ(cache.GetWidth(Pos(1, 2)), -1);
  cache.SetWidth(Pos(1, 2), 310.5);
  cache.SetWidth(Pos(1, 2, 1), 12);
  cache.SetWidth(Pos(2, 2), 40);
  EXPECT_EQ(cache.GetWidth(Pos(1, 2)), 310.5);
  cache.SetWidth(Pos(1, 2), 200);
  EXPECT_EQ(cache.GetWidth(Pos(1, 2)), 200);
  EXPECT_EQ(cache.GetWidth(Pos(1, 2, 1)), 12);

  cache.RemoveChapter(1);
  EXPECT_EQ(cache.GetWidth(Pos(1, 2)), -1);
  EXPECT_EQ(cache.GetWidth(Pos(1, 2, 1)), -1);
  EXPECT_EQ(cache.GetWidth(Pos(2, 2)), 40);
}

TEST(PreBlockWidthCache, NegativeWidthIsNotStored) {
  QVEPreBlockWidthCache cache;
  cache.SetWidth(Pos(0, 5), -3);
  EXPECT_EQ(cache.GetWidth(Pos(0, 5)), -1);
  cache.SetWidth(Pos(0, 5), 0);  // zero is a real measurement
  EXPECT_EQ(cache.GetWidth(Pos(0, 5)), 0);
  cache.SetWidth(Pos(0, 5), -1);
  EXPECT_EQ(cache.GetWidth(Pos(0, 5)), 0);
}

// Every stored width is a function of its position, so any value a reader
// sees is either -1 or exactly that function.
TEST(PreBlockWidthCache, FourThreadsSeeConsistentWidths) {
  QVEPreBlockWidthCache cache;
  std::atomic<int> bad{0};
  auto width = [](int32_t c, int32_t p) { return c * 1000.0 + p; };
  auto worker = [&](int32_t chapter) {
    for (int i = 0; i < 100000; ++i) {
      const int32_t p = i % 97;
      switch (i % 3) {
        case 0:
          cache.SetWidth(Pos(chapter, p), width(chapter, p));
          if (cache.GetWidth(Pos(chapter, p)) != width(chapter, p)) ++bad;  // only we remove it
          break;
        case 1: {
          const int32_t other = (chapter + 1 + i % 3) % 4;
          const double w = cache.GetWidth(Pos(other, p));
          if (w != -1 && w != width(other, p)) ++bad;
          break;
        }
        default:
          if (i % 1000 == 2) {
            cache.RemoveChapter(chapter);
            if (cache.GetWidth(Pos(chapter, p)) != -1) ++bad;
          }
          break;
      }
    }
  };
  std::vector<std::thread> threads;
  for (int32_t t = 0; t < 4; ++t) threads.emplace_back(worker, t);
  for (auto& t : threads) t.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
