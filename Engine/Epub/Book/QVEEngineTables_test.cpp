// The CSS and HTML tables, the resource directory and the word segmenter's
// slot that engine start sets up and the last stop takes down again, over
// two start and stop rounds.
#include <gtest/gtest.h>

#include "Engine/Epub/Base/Header/QVEResourceDirectory.h"
#include "Engine/Epub/Book/Header/QVEEngine.h"
#include "Engine/Epub/Book/QVEEngineState.h"
#include "Engine/Epub/Css/Header/QVECSSColors.h"
#include "Engine/Epub/Css/Header/QVECSSKeywords.h"
#include "Engine/Epub/Css/Header/QVECSSNameTables.h"
#include "Engine/Epub/Html/Header/QVEHTMLEntities.h"
#include "Engine/Epub/Html/Header/QVEHTMLTags.h"
#include "Engine/Epub/Html/Header/QVEHTMLTextContent.h"

namespace {

void ExpectBuilt() {
  EXPECT_TRUE(QVECSSColors::IsBuilt());
  EXPECT_EQ(QVECSSColors::GetCount(), 143);
  EXPECT_EQ(QVECSSPropertyNames::Find("color"), 0);
  EXPECT_EQ(QVECSSPropertyNames::Find("sorvel-hanging-style"), 128);
  EXPECT_EQ(QVECSSAtRules::Find("font-face"), QVE_CSS_AT_FONT_FACE);
  EXPECT_EQ(QVECSSMediaFeatures::Find("max-resolution"), 30);
  EXPECT_EQ(QVECSSKeywords::GetEntryCount(), 202);
  EXPECT_EQ(QVECSSKeywords::Find(QVE_KW_FONT_WEIGHT, "bold"), 700);
  EXPECT_EQ(QVEHTMLEntities::Size(), QVEHTMLEntities::kEntityCount);
  EXPECT_EQ(QVEHTMLEntities::Find("hellip"), 0x2026u);
  EXPECT_EQ(QVEHTMLTags::GetTagId("IMG"), QVE_TAG_IMG);
  EXPECT_EQ(QVEHTMLAttributes::GetCount(), static_cast<size_t>(QVE_ATTR_COUNT));
  EXPECT_EQ(QVEHTMLInputTypes::GetType("submit"), QVE_INPUT_SUBMIT);
  EXPECT_EQ(QVEHTMLTags::LookupBlockClass("div", "sorvel-hanging"), 15);
  EXPECT_EQ(QVEHTMLTags::LookupObjectClass("select", "sorvel-exercise-input-cloze"), 12);
  EXPECT_EQ(QVEEngineState::GetResourceDirectory(), UnicodeString(L"/res/dir"));
  EXPECT_NE(QVEHTMLGetWordSegmenter(), nullptr);
}

void ExpectEmpty() {
  EXPECT_FALSE(QVECSSColors::IsBuilt());
  EXPECT_EQ(QVECSSColors::GetCount(), 0);
  EXPECT_EQ(QVECSSPropertyNames::Find("color"), -1);
  EXPECT_EQ(QVECSSAtRules::Find("font-face"), -1);
  EXPECT_EQ(QVECSSKeywords::GetEntryCount(), 0);
  EXPECT_EQ(QVECSSKeywords::Find(QVE_KW_FONT_WEIGHT, "bold"), -1);
  EXPECT_FALSE(QVEHTMLEntities::IsBuilt());
  EXPECT_EQ(QVEHTMLEntities::Find("hellip"), 0u);
  EXPECT_EQ(QVEHTMLTags::GetTagCount(), 0u);
  EXPECT_EQ(QVEHTMLAttributes::GetCount(), 0u);
  EXPECT_EQ(QVEHTMLAttributes::GetKey(QVE_ATTR_CLASS), 0u);
  EXPECT_EQ(QVEHTMLInputTypes::GetCount(), 0u);
  EXPECT_EQ(QVEHTMLTags::GetBlockClassCount() + QVEHTMLTags::GetObjectClassCount(), 0u);
  EXPECT_EQ(QVEEngineState::GetResourceDirectory().GetLength(), 0u);
  EXPECT_EQ(QVEHTMLGetWordSegmenter(), nullptr);
}

}  // namespace

TEST(QVEEngineTables, BuiltAtStartEmptiedAtLastStop) {
  ASSERT_EQ(qve_engine::StartCount(), 0);
  ExpectEmpty();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(QVE_Initialize(L"/res/dir"), 1);
    ExpectBuilt();
    // A nested start changes nothing; its stop leaves the tables in place.
    ASSERT_EQ(QVE_Initialize(L"/other"), 1);
    ASSERT_EQ(QVE_Destroy(), 1);
    ExpectBuilt();
    ASSERT_EQ(QVE_Destroy(), 1);
    ExpectEmpty();
  }
}
