#include "Classes/EngineBridge/Header/QVEResultRecords.h"

#include <gtest/gtest.h>

#include "Classes/EngineBridge/BridgeTestUtil.h"

TEST(QVEHitTestObjectInfo, BoxesAreRounded) {
  auto info = QVEHitTestObjectInfo::new_();
  EXPECT_EQ(info->objType(), ~0ULL);  // no object yet
  const struct {
    CGRect in, bounding, clip;
  } rows[] = {
      {CGRectMake(10.2, 3.0, 99.01, 0.5), CGRectMake(11, 3, 100, 1), CGRectMake(10, 3, 99, 1)},
      {CGRectMake(10.5, 3.49, -2.5, 0.5), CGRectMake(11, 4, -2, 1), CGRectMake(11, 3, -3, 1)},
      {CGRectMake(-0.4, -7.6, 0, 1e9), CGRectMake(0, -7, 0, 1e9), CGRectMake(0, -8, 0, 1e9)},
  };
  for (const auto& r : rows) {
    info->setBoundingBox(r.in);
    info->setClipBox(r.in);
    EXPECT_TRUE(CGRectEqualToRect(info->boundingBox(), r.bounding));
    EXPECT_TRUE(CGRectEqualToRect(info->clipBox(), r.clip));
  }
}

TEST(QVEResultRecords, NewRecordsAndCopiedStrings) {
  EXPECT_EQ(DocPageData::new_()->pageNumber(), 0u);
  auto link = QVELinkInfo::new_();
  EXPECT_EQ(link->linkType(), 0u);
  auto target = NSMutableString::stringWithString("chapter1.xhtml"_ns);
  link->setLinkTarget(target);
  target->appendString("#changed"_ns);
  EXPECT_EQ(link->linkTarget()->utf8(), "chapter1.xhtml");

  auto snippet = QVETextSnippet::textSnippetWithText_startPos_endPos("…the whale…"_ns, 4, 9);
  EXPECT_EQ(snippet->keywordStartPos(), 4u);
  EXPECT_EQ(snippet->keywordEndPos(), 9u);
  auto hit = QVEFindTextResult::findTextResultWithFlowPos_withEndPos(QVFlowPositionMake(1, 2, 3),
                                                                     QVFlowPositionMake(1, 2, 8));
  EXPECT_TRUE(hit->endPos() == QVFlowPositionMake(1, 2, 8));
  EXPECT_EQ(hit->snippet(), nullptr);
}
