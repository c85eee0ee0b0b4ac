// The declaration framework: property names and groups, the "!important"
// lists and their shorthand expansion, the reading of one declaration and
// the merge rule every group shares.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Engine/Epub/Css/DeclTestUtil.h"
#include "Engine/Epub/Css/Header/QVECSSBackgroundDecl.h"
#include "Engine/Epub/Css/Header/QVECSSBorderDecl.h"
#include "Engine/Epub/Css/Header/QVECSSListDecl.h"
#include "Engine/Epub/Css/Header/QVECSSMarginDecl.h"
#include "Engine/Epub/Css/Header/QVECSSNameTables.h"

using qve_css_test::TestRule;

namespace {

class DeclarationTest : public ::testing::Test {
 protected:
  void SetUp() override { qve_css_test::EnsureTables(); }
};

std::vector<int32_t> Expand(int32_t id) {
  QVECSSImportantList l;
  l.Add(id);
  return l.Ids();
}

}  // namespace

TEST_F(DeclarationTest, ImportantListExpandsShorthands) {
  const struct {
    int32_t id;
    std::vector<int32_t> ids;
  } cases[] = {
      {QVE_CSS_PROP_FONT,
       {QVE_CSS_PROP_FONT_FAMILY, QVE_CSS_PROP_FONT_SIZE, QVE_CSS_PROP_FONT_STYLE,
        QVE_CSS_PROP_FONT_VARIANT, QVE_CSS_PROP_FONT_WEIGHT, QVE_CSS_PROP_LINE_HEIGHT}},
      {QVE_CSS_PROP_MARGIN,
       {QVE_CSS_PROP_MARGIN_TOP, QVE_CSS_PROP_MARGIN_BOTTOM, QVE_CSS_PROP_MARGIN_LEFT,
        QVE_CSS_PROP_MARGIN_RIGHT}},
      {QVE_CSS_PROP_BACKGROUND,
       {QVE_CSS_PROP_BACKGROUND_ATTACHMENT, QVE_CSS_PROP_BACKGROUND_COLOR,
        QVE_CSS_PROP_BACKGROUND_IMAGE, QVE_CSS_PROP_BACKGROUND_POSITION,
        QVE_CSS_PROP_BACKGROUND_REPEAT}},
      {QVE_CSS_PROP_BORDER_LEFT,
       {QVE_CSS_PROP_BORDER_LEFT, QVE_CSS_PROP_BORDER_LEFT_COLOR, QVE_CSS_PROP_BORDER_LEFT_STYLE,
        QVE_CSS_PROP_BORDER_LEFT_WIDTH}},
      {QVE_CSS_PROP_BORDER_RADIUS,
       {QVE_CSS_PROP_BORDER_TOP_LEFT_RADIUS, QVE_CSS_PROP_BORDER_TOP_RIGHT_RADIUS,
        QVE_CSS_PROP_BORDER_BOTTOM_RIGHT_RADIUS, QVE_CSS_PROP_BORDER_BOTTOM_LEFT_RADIUS}},
      {QVE_CSS_PROP_LIST_STYLE,
       {QVE_CSS_PROP_LIST_STYLE_IMAGE, QVE_CSS_PROP_LIST_STYLE_TYPE,
        QVE_CSS_PROP_LIST_STYLE_POSITION}},
      {QVE_CSS_PROP_TEXT_EMPHASIS,
       {QVE_CSS_PROP_TEXT_EMPHASIS_COLOR, QVE_CSS_PROP_TEXT_EMPHASIS_STYLE}},
      {QVE_CSS_PROP_BORDER_IMAGE, {QVE_CSS_PROP_BORDER_IMAGE}},
      {QVE_CSS_PROP_BOX_SHADOW, {QVE_CSS_PROP_BOX_SHADOW}},
      {QVE_CSS_PROP_COLOR, {QVE_CSS_PROP_COLOR}},
      {-1, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Expand(c.id), c.ids) << c.id;

  // border: all sixteen side ids, the four side shorthands among them, but
  // not border itself.
  const std::vector<int32_t> border = Expand(QVE_CSS_PROP_BORDER);
  ASSERT_EQ(border.size(), 16u);
  for (int32_t id = QVE_CSS_PROP_BORDER_BOTTOM; id <= QVE_CSS_PROP_BORDER_TOP_WIDTH; ++id) {
    EXPECT_NE(std::find(border.begin(), border.end(), id), border.end()) << id;
  }
  EXPECT_EQ(border.front(), QVE_CSS_PROP_BORDER_TOP);
  QVECSSImportantList l;
  l.Add(QVE_CSS_PROP_BORDER);
  EXPECT_FALSE(l.Contains(QVE_CSS_PROP_BORDER));
  EXPECT_TRUE(l.Contains(QVE_CSS_PROP_BORDER_TOP));
}

TEST_F(DeclarationTest, ImportantListKeepsOneOfEachAndUnitesInOrder) {
  QVECSSImportantList a, b;
  a.Add(QVE_CSS_PROP_MARGIN_LEFT);
  a.Add(QVE_CSS_PROP_MARGIN);  // margin-left is not added twice
  EXPECT_EQ(a.Ids(), (std::vector<int32_t>{QVE_CSS_PROP_MARGIN_LEFT, QVE_CSS_PROP_MARGIN_TOP,
                                           QVE_CSS_PROP_MARGIN_BOTTOM, QVE_CSS_PROP_MARGIN_RIGHT}));
  b.Add(QVE_CSS_PROP_COLOR);
  b.Add(QVE_CSS_PROP_MARGIN_TOP);
  a.AddAll(&b);
  a.AddAll(nullptr);
  a.AddAll(&a);
  EXPECT_EQ(a.Ids().size(), 5u);
  EXPECT_EQ(a.Ids().back(), QVE_CSS_PROP_COLOR);
  EXPECT_FALSE(a.Contains(-1));
}

TEST_F(DeclarationTest, PropertyNamesAndGroups) {
  const struct {
    const char* text;
    int32_t id;  // -2: the read fails
    char next;
  } cases[] = {
      {"COLOR: red;}", QVE_CSS_PROP_COLOR, 'r'},
      {"Margin-Top /* c */ : /* c */ 1px;}", QVE_CSS_PROP_MARGIN_TOP, '1'},
      {"unknown-thing: 1;}", -1, '1'},  // read on, with id -1
      {"src: url(a);}", QVE_CSS_PROP_SRC, 'u'},
      {"color red;}", -2, 0},
      {"color", -2, 0},  // the text ends right after the name
      {"", -2, 0},
      {":red;}", -2, 0},
  };
  for (const auto& c : cases) {
    int32_t id = 99;
    const char* p = QVECSSDeclarationBase::ReadPropertyName(c.text, &id);
    if (c.id == -2) {
      EXPECT_EQ(p, nullptr) << c.text;
    } else {
      ASSERT_NE(p, nullptr) << c.text;
      EXPECT_EQ(id, c.id) << c.text;
      EXPECT_EQ(*p, c.next) << c.text;
    }
  }
  const struct {
    int32_t id;
    int32_t group;
  } groups[] = {
      {QVE_CSS_PROP_LINE_HEIGHT, 3},
      {QVE_CSS_PROP_FONT_WEIGHT, 3},
      {QVE_CSS_PROP_BACKGROUND_SIZE, 4},
      {QVE_CSS_PROP_BORDER, 5},
      {QVE_CSS_PROP_BORDER_LEFT_WIDTH, 5},
      {QVE_CSS_PROP_BORDER_RADIUS, 6},
      {QVE_CSS_PROP_BORDER_IMAGE, 7},
      {QVE_CSS_PROP_SORVEL_BORDER_LENGTH_LEFTBOTTOM, 8},
      {QVE_CSS_PROP_BOX_SHADOW, 9},
      {QVE_CSS_PROP_SORVEL_LIST_START, 10},
      {QVE_CSS_PROP_MARGIN_LEFT, 12},
      {QVE_CSS_PROP_SORVEL_DIVIDE_RATIO, 20},
      {QVE_CSS_PROP_SRC, 0},
      {QVE_CSS_PROP_WRITING_MODE, 1},
      {-1, 0},
      {130, 0},
  };
  for (const auto& g : groups)
    EXPECT_EQ(QVECSSDeclarationBase::GetPropertyGroup(g.id), g.group) << g.id;
}

TEST_F(DeclarationTest, MediaFeatureNamesAndIds) {
  int32_t id = 0;
  const char* p = QVECSSMediaFeatures::ReadFeatureName("Min-Device-Aspect-Ratio: 4/3)", &id);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(id, 17);
  EXPECT_EQ(*p, ':');  // no ':' is read
  EXPECT_EQ(QVECSSMediaFeatures::GetFeatureId(id), 6);
  EXPECT_NE(QVECSSMediaFeatures::ReadFeatureName("hover: none)", &id), nullptr);
  EXPECT_EQ(id, -1);
  EXPECT_EQ(QVECSSMediaFeatures::ReadFeatureName("width", &id), nullptr);
  const int32_t ids[] = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4,  5,  5, 5,
                         6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10, 10};
  for (int32_t i = 0; i < 31; ++i) EXPECT_EQ(QVECSSMediaFeatures::GetFeatureId(i), ids[i]) << i;
  EXPECT_EQ(QVECSSMediaFeatures::GetFeatureId(-1), -1);
  EXPECT_EQ(QVECSSMediaFeatures::GetFeatureId(31), -1);
}

TEST_F(DeclarationTest, ReadingSkipsWhatCannotBeRead) {
  // A src outside @font-face, an unknown name, a name without ':', a '!'
  // that is not "important" in lower case directly after it: each skips
  // only its own declaration.
  TestRule rule;
  rule.Read(
      "src: url(a.ttf); margin-left: 1px !IMPORTANT; margin-left: 2px ! important; frobnicate: 3;"
      " margin-right 4px; margin-top: 5px; margin-top: bogus; margin-bottom: 6px !importantly; }");
  EXPECT_EQ(rule.skipped, 7);
  IQVECSSDeclaration* margin = rule.Find(QVE_CSS_GROUP_MARGIN);
  ASSERT_NE(margin, nullptr);
  const QVECSSMarginValues& m = *margin->GetMarginValues();
  EXPECT_EQ(m.left.kind, -1);
  EXPECT_EQ(m.right.kind, -1);
  EXPECT_EQ(m.top.length.value, 5.0);
  EXPECT_EQ(m.bottom.kind, -1);
  EXPECT_TRUE(rule.important.Empty());
}

TEST_F(DeclarationTest, ImportantFieldsGiveWayOnlyToImportantOnes) {
  TestRule rule;
  rule.Read("margin: 1px !important; margin-top: 2px; margin-left: 3px !important; }");
  const QVECSSMarginValues& m = *rule.Find(QVE_CSS_GROUP_MARGIN)->GetMarginValues();
  EXPECT_EQ(m.top.length.value, 1.0);
  EXPECT_EQ(m.left.length.value, 3.0);
  EXPECT_EQ(rule.important.Ids().size(), 4u);

  TestRule later;
  later.Read("margin: 1px !important; margin-top: 2px !important; }");
  EXPECT_EQ(later.Find(QVE_CSS_GROUP_MARGIN)->GetMarginValues()->top.length.value, 2.0);

  // The shorthand marks background's five, not background-size.
  TestRule bg;
  bg.Read("background: red !important; background-color: blue; background-size: cover; }");
  const QVECSSBackgroundValues& b = *bg.Find(QVE_CSS_GROUP_BACKGROUND)->GetBackgroundValues();
  EXPECT_EQ(b.color.color.red, 255);
  EXPECT_EQ(b.color.color.blue, 0);
  EXPECT_EQ(b.sizeMode, 2);
  EXPECT_FALSE(bg.important.Contains(QVE_CSS_PROP_BACKGROUND_SIZE));

  // A later shorthand replaces an earlier longhand of the group.
  TestRule list;
  list.Read("list-style-type: square; list-style: none; }");
  EXPECT_EQ(list.Find(QVE_CSS_GROUP_LIST)->GetListValues()->type, 0);
}

TEST_F(DeclarationTest, MergeNeedsAPartnerOfTheGroupAndBothLists) {
  QVECSSImportantList la, lb;
  QVECSSMarginDecl a(&la), b(&lb), unbound(nullptr);
  QVECSSBorderDecl other(&lb);
  ASSERT_NE(b.Parse("1px;}", QVE_CSS_PROP_MARGIN), nullptr);
  ASSERT_NE(unbound.Parse("1px;}", QVE_CSS_PROP_MARGIN), nullptr);
  a.Merge(nullptr);
  a.Merge(&other);
  a.Merge(&unbound);
  unbound.Merge(&b);
  EXPECT_EQ(a.GetMarginValues()->top.kind, -1);
  a.Merge(&b);
  EXPECT_EQ(a.GetMarginValues()->top.kind, 1);
  // A failed Parse leaves nothing a rule keeps: the reader drops the object.
  EXPECT_EQ(a.Parse("1px 2px bogus;}", QVE_CSS_PROP_MARGIN), nullptr);
}

TEST_F(DeclarationTest, TypedAccessorsAnswerOnlyTheirGroup) {
  QVECSSImportantList list;
  for (int32_t group = 0; group <= 22; ++group) {
    std::unique_ptr<IQVECSSDeclaration> d(QVECSSCreateDeclaration(group, &list));
    const bool built = group >= 1 && group <= 21 && group != 14;
    ASSERT_EQ(d != nullptr, built) << group;
    if (!d) continue;
    EXPECT_EQ(d->GetGroup(), group);
    EXPECT_EQ(d->GetImportantList(), &list);
    EXPECT_EQ(d->GetFontValues() != nullptr, group == 3);
    EXPECT_EQ(d->GetBackgroundValues() != nullptr, group == 4);
    EXPECT_EQ(d->GetBorderValues() != nullptr, group == 5);
    EXPECT_EQ(d->GetBorderRadiusValues() != nullptr, group == 6);
    EXPECT_EQ(d->GetBorderImageValues() != nullptr, group == 7);
    EXPECT_EQ(d->GetBorderLengthValues() != nullptr, group == 8);
    EXPECT_EQ(d->GetBoxShadowValues() != nullptr, group == 9);
    EXPECT_EQ(d->GetListValues() != nullptr, group == 10);
    EXPECT_EQ(d->GetMarginValues() != nullptr, group == 12);
    EXPECT_EQ(d->GetDivideValues() != nullptr, group == 20);
    EXPECT_EQ(d->GetUnusedValues(), nullptr);
    EXPECT_EQ(d->GetTextValues() != nullptr, group == 1);
    EXPECT_EQ(d->GetTextEmphasisValues() != nullptr, group == 2);
    EXPECT_EQ(d->GetRectSizeValues() != nullptr, group == 11);
    EXPECT_EQ(d->GetPaddingValues() != nullptr, group == 13);
    EXPECT_EQ(d->GetPositioningValues() != nullptr, group == 15);
    EXPECT_EQ(d->GetTableValues() != nullptr, group == 16);
    EXPECT_EQ(d->GetVisualValues() != nullptr, group == 17);
    EXPECT_EQ(d->GetRubyValues() != nullptr, group == 18);
    EXPECT_EQ(d->GetTransformValues() != nullptr, group == 19);
    EXPECT_EQ(d->GetPageBreakValues() != nullptr, group == 21);
    // A class reads no property of another group.
    EXPECT_EQ(d->Parse("1px;}", group == 12 ? QVE_CSS_PROP_PADDING : QVE_CSS_PROP_MARGIN), nullptr);
    QVECSSImportantList other;
    std::unique_ptr<IQVECSSDeclaration> copy(d->Clone(&other));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetGroup(), group);
    EXPECT_EQ(copy->GetImportantList(), &other);
  }
}
