#include "Engine/LayoutForge/LigareAdapter/Header/LigareIterator.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Engine/LayoutForge/TestSupport/ExactMetricsFont.h"
#include "Engine/LayoutForge/Simple/Header/LigareKit.h"

namespace {

struct Provider {
  std::vector<LG_CONTENTPIECE> pieces;
  size_t next = 0;
  static bool Read(void* context, LG_CONTENTPIECE& piece) {
    auto* self = static_cast<Provider*>(context);
    if (self->next >= self->pieces.size()) return false;
    piece = self->pieces[self->next++];
    return true;
  }
};

LG_CONTENTPIECE Piece(int32_t kind, int64_t position, const wchar_t* text) {
  LG_CONTENTPIECE p;
  p.kind = kind;
  p.position = position;
  p.text = text;
  p.fontList.size = 10;
  p.fontList.count = 1;
  p.fontList.entries[0].family = L"cjk";
  return p;
}

class LigareIteratorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { LG_Initialize(SORVEL_RESOURCE_ROOT); }
  static void TearDownTestSuite() { LG_Uninitialize(); }
};

TEST_F(LigareIteratorTest, WalksEveryItemInOrder) {
  ExactMetricsFont font;
  Provider provider;
  provider.pieces = {Piece(LG_PIECE_PARAGRAPH, -1, nullptr), Piece(LG_PIECE_TEXT, 0, L"ab cd")};
  const LG_BOX box(0, 0, 200, 100);
  std::unique_ptr<IHTMLBlockProcessor> proc(
      LG_CreateHTMLBlockProcessor(&box, 0, 96, &provider, &Provider::Read, &font));
  ASSERT_NE(proc, nullptr);
  ASSERT_EQ(proc->LayoutBlockDefault(), LG_BLOCK_DONE);
  const int32_t count = proc->GetEnumerator()->GetItemCount();
  ASSERT_GT(count, 0);
  std::vector<int64_t> positions;
  LigareIterator it(proc.get());
  for (; it.IsValid(); ++it) {
    EXPECT_EQ(it.GetIndex(), static_cast<int32_t>(positions.size()));
    positions.push_back(it->position);
  }
  EXPECT_EQ(static_cast<int32_t>(positions.size()), count);
  for (size_t i = 1; i < positions.size(); ++i) EXPECT_LT(positions[i - 1], positions[i]);
  EXPECT_DEATH(*it, "m_valid.*operator\\*.*LayoutForge/LigareAdapter/Header/LigareIterator");
  EXPECT_DEATH(++it, "m_valid.*operator\\+\\+");
}

TEST_F(LigareIteratorTest, NoProcessorIsInvalid) {
  LigareIterator it(nullptr);
  EXPECT_FALSE(it.IsValid());
  EXPECT_EQ(it.GetIndex(), -1);
}

}  // namespace
