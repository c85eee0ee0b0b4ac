#include "Engine/Codecs/Base/Header/CodecBase.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(BufferReadTest, Cases) {
  const uint8_t data[5] = {1, 2, 3, 4, 5};
  struct Case {
    const char* what;
    uint32_t position, length, capacity;
    int32_t rc;
    uint32_t count;
    uint32_t positionAfter;
  } cases[] = {
      {"less left than asked", 3, 5, 10, 0, 2, 5},
      {"more left than asked", 0, 5, 2, 0, 2, 2},
      {"exhausted", 5, 5, 4, 1, 0, 5},
      {"position past the length", 9, 5, 4, 1, 0, 9},
      {"capacity 0", 0, 5, 0, 1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BufferCursor cur{data, c.position, c.length};
    uint8_t out[10] = {};
    uint32_t count = 99;
    EXPECT_EQ(BufferRead(&cur, out, c.capacity, &count), c.rc);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(cur.position, c.positionAfter);
    if (c.count > 0) {
      EXPECT_EQ(out[0], data[c.position]);
    }
  }
  BufferCursor cur{data, 0, 5};
  uint8_t out[1];
  uint32_t count = 0;
  EXPECT_EQ(BufferRead(nullptr, out, 1, &count), 5);
  EXPECT_EQ(BufferRead(&cur, nullptr, 1, &count), 5);
  EXPECT_EQ(BufferRead(&cur, out, 1, nullptr), 5);
}

TEST(StreamReadTest, Cases) {
  const uint8_t data[4] = {9, 8, 7, 6};
  std::unique_ptr<IQvStream> s(CreateMemoryStream(data, 4, 4));
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->Open(3), 0);
  uint8_t out[8] = {};
  uint32_t count = 0;
  EXPECT_EQ(StreamRead(s.get(), out, 3, &count), 0);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(out[2], 7);
  EXPECT_EQ(StreamRead(s.get(), out, 8, &count), 0);  // short read passed on
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(out[0], 6);
  EXPECT_EQ(StreamRead(s.get(), out, 8, &count), 1);  // at the end
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(StreamRead(nullptr, out, 1, &count), 5);
  EXPECT_EQ(StreamRead(s.get(), nullptr, 1, &count), 5);
  EXPECT_EQ(StreamRead(s.get(), out, 1, nullptr), 5);
}

TEST(CodecParamsTest, AccessorsStayInsideTheBlock) {
  CodecParams p{};
  SetCodecParamInt(p, PARAM_COLUMNS, -42);
  EXPECT_EQ(CodecParamInt(p, PARAM_COLUMNS), -42);
  SetCodecParamInt(p, 134, 7);  // would run past the end: ignored
  EXPECT_EQ(CodecParamInt(p, 134), 0);
  SetCodecParamFlag(p, PARAM_CCITT_BLACK_IS_1, true);
  EXPECT_TRUE(CodecParamFlag(p, PARAM_CCITT_BLACK_IS_1));
  EXPECT_FALSE(CodecParamFlag(p, 200));
  int x = 0;
  SetCodecParamPointer(p, PARAM_JBIG2_GLOBALS, &x);
  EXPECT_EQ(CodecParamPointer(p, PARAM_JBIG2_GLOBALS), &x);
  SetCodecParamDouble(p, PARAM_DCT_SCALE, 0.5);
  EXPECT_EQ(CodecParamDouble(p, PARAM_DCT_SCALE), 0.5);
}

}  // namespace
