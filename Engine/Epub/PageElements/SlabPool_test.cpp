#include "Engine/Epub/PageElements/SlabPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace {

TEST(SlabPool, BlocksAreDistinctAlignedAndSlabsGoBackWithTheirLastBlock) {
  QVESlabPool pool(40, 8);
  std::vector<void*> blocks(20);
  size_t got = 0;
  while (got < blocks.size()) got += pool.Take(blocks.data() + got, blocks.size() - got);
  EXPECT_EQ(pool.SlabCount(), 3u);  // 8 + 8 + 4
  std::set<uintptr_t> seen;
  for (void* b : blocks) {
    const auto at = reinterpret_cast<uintptr_t>(b);
    EXPECT_EQ(at % alignof(std::max_align_t), 0u);
    for (uintptr_t other : seen) EXPECT_TRUE(at + 40 <= other || other + 40 <= at);
    seen.insert(at);
    std::memset(b, 0xAB, 40);  // the whole block is the caller's
  }
  // All but one block of the first slab back: it stays; its last one frees it.
  std::vector<void*> firstSlab(blocks.begin(), blocks.begin() + 8);
  pool.Give(firstSlab.data() + 1, 7);
  EXPECT_EQ(pool.SlabCount(), 3u);
  pool.Give(firstSlab.data(), 1);
  EXPECT_EQ(pool.SlabCount(), 2u);
  // Blocks given back are taken again before a slab is made.
  pool.Give(blocks.data() + 8, 3);
  void* again[3];
  ASSERT_EQ(pool.Take(again, 3), 3u);
  EXPECT_EQ(pool.SlabCount(), 2u);
  std::copy(again, again + 3, blocks.begin() + 8);
  pool.Give(blocks.data() + 8, blocks.size() - 8);
  EXPECT_EQ(pool.SlabCount(), 0u);
}

TEST(SlabPool, BlocksTakenOnOneThreadGoBackOnOthers) {
  QVESlabPool pool(24, 16);
  constexpr size_t kPerThread = 1000;
  std::vector<std::vector<void*>> taken(4);
  std::vector<std::thread> takers;
  for (auto& list : taken) {
    takers.emplace_back([&pool, &list] {
      void* batch[7];
      while (list.size() < kPerThread) {
        const size_t n = pool.Take(batch, std::min<size_t>(7, kPerThread - list.size()));
        for (size_t i = 0; i < n; ++i) {
          std::memset(batch[i], static_cast<int>(list.size() & 0xFF), 24);
          list.push_back(batch[i]);
        }
      }
    });
  }
  for (auto& t : takers) t.join();
  std::set<void*> all;
  for (const auto& list : taken) all.insert(list.begin(), list.end());
  EXPECT_EQ(all.size(), 4 * kPerThread);
  // Each thread gives back another thread's blocks, one at a time.
  std::vector<std::thread> givers;
  for (size_t k = 0; k < taken.size(); ++k) {
    givers.emplace_back([&pool, &taken, k] {
      for (void* b : taken[(k + 1) % taken.size()]) pool.Give(&b, 1);
    });
  }
  for (auto& t : givers) t.join();
  EXPECT_EQ(pool.SlabCount(), 0u);
}

}  // namespace
