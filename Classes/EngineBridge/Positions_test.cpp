#include <gtest/gtest.h>

#include "Classes/EngineBridge/BridgeTestUtil.h"
#include "Classes/EngineBridge/Header/QVFlowPosWrapper.h"
#include "Classes/EngineBridge/Header/ReadingIndex.h"

using bridge_test::ns;

TEST(QVFlowPosWrapper, FromText) {
  const struct {
    const char* text;
    bool ok;
    QVFlowPosition pos;
  } rows[] = {
      {"12 3 0", true, {12, 3, 0}},
      {"  12\n\t3   0 and more", true, {12, 3, 0}},  // blanks skipped, the rest ignored
      {"-1 0 0", true, {-1, 0, 0}},
      {"12 3", false, {}},                           // two integers
      {"", false, {}},
      {"a b c", false, {}},
      {"1 x 2 3", false, {}},
  };
  for (const auto& r : rows) {
    auto w = QVFlowPosWrapper::alloc()->initWithString(ns(r.text));
    EXPECT_EQ(w != nullptr, r.ok) << r.text;
    if (w && r.ok) {
      EXPECT_TRUE(w->pos() == r.pos) << r.text;
    }
  }
  EXPECT_EQ(QVFlowPosWrapper::alloc()->initWithString(nullptr), nullptr);
}

TEST(QVFlowPosWrapper, StringFormFollowsThePosition) {
  auto w = QVFlowPosWrapper::alloc()->initWithPos(QVFlowPositionMake(12, 3, 0));
  EXPECT_EQ(w->stringRepresentation()->utf8(), "12 3 0");
  // A position changed after the string was made is not shown with the
  // old string.
  w->setPos(QVFlowPositionMake(-1, 0, 0));
  EXPECT_EQ(w->stringRepresentation()->utf8(), "-1 0 0");
  // The string form reads back as the same position.
  auto again = QVFlowPosWrapper::alloc()->initWithString(w->stringRepresentation());
  EXPECT_TRUE(again->pos() == w->pos());
}

TEST(NSValueFlowPosition, Boxes) {
  using namespace NSValue_QVFlowPosition;
  const QVFlowPosition p = QVFlowPositionMake(7, -1, 4000000000LL);
  auto v = valueWithFlowPosition(p);
  ASSERT_TRUE(v);
  EXPECT_STREQ(v->objCType(), "{QVFlowPosition=qqq}");
  EXPECT_TRUE(flowPostionValue(v) == p);
  EXPECT_TRUE(flowPostionValue(nullptr) == QVFlowPositionNone());
  // A shorter value fills only its bytes; the rest stays (-1, 0, 0).
  const int64_t chapter = 9;
  auto shortValue = NSValue::valueWithBytes_objCType(&chapter, "q");
  EXPECT_TRUE(flowPostionValue(shortValue) == QVFlowPositionMake(9, 0, 0));
}

TEST(ReadingIndex, PageNumberSharesTheChapterOfThePosition) {
  ReadingIndex index;
  EXPECT_EQ(index.type, 0);
  EXPECT_EQ(index.pageNum, 0);
  EXPECT_EQ(index.flowPos.atomIndex, 0);
  index.flowPos = QVFlowPositionMake(5, 6, 7);
  EXPECT_EQ(index.pageNum, 5);
}
