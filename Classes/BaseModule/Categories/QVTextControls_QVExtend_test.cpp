#include "Classes/BaseModule/Categories/Header/QVTextControls_QVExtend.h"

#include <gtest/gtest.h>

#include "Classes/BaseModule/Categories/TestSupport.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/UIKit/Header/UIScreen.h"

namespace {

class TextControlsTest : public qv_test::BaseModuleTest {};

TEST_F(TextControlsTest, LabelSoftShadow) {
  auto label = UILabel::alloc()->initWithFrame(CGRectMake(0, 0, 100, 20));
  UILabel_QVExtend::dropSoftShadowWithOpacity_radius_offset(label, 0.5f, 2.0f, CGSizeMake(0, 1));
  const auto& layer = label->layer();
  EXPECT_FLOAT_EQ(layer->shadowOpacity(), 0.5f);
  EXPECT_EQ(layer->shadowRadius(), 2);
  EXPECT_TRUE(CGSizeEqualToSize(layer->shadowOffset(), CGSizeMake(0, 1)));
  EXPECT_TRUE(layer->shouldRasterize());
  EXPECT_EQ(layer->rasterizationScale(), UIScreen::mainScreen()->scale());
  UILabel_QVExtend::dropSoftShadowWithOpacity_radius_offset(nullptr, 1, 1, CGSizeZero);
}

// The framed field: the picture sits below it at its old frame, the field
// 8 points in on each side, in the app's face.
TEST_F(TextControlsTest, FramedTextField) {
  auto form = UIView::alloc()->initWithFrame(CGRectMake(0, 0, 320, 200));
  auto other = UIView::alloc()->initWithFrame(CGRectMake(0, 0, 10, 10));
  auto field = UITextField::alloc()->initWithFrame(CGRectMake(20, 40, 200, 36));
  field->setBorderStyle(UITextBorderStyleRoundedRect);
  field->setFont(UIFont::systemFontOfSize(15));
  field->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  form->addSubview(other);
  form->addSubview(field);
  UITextField_QVExtend::qvCustomStyle(field);
  EXPECT_EQ(field->borderStyle(), UITextBorderStyleNone);
  EXPECT_TRUE(CGRectEqualToRect(field->frame(), CGRectMake(28, 40, 184, 36)));
  ASSERT_EQ(form->subviewList().size(), 3u);
  auto frame = as<UIImageView>(form->subviewList()[1]);
  ASSERT_TRUE(frame) << "directly below the field";
  EXPECT_TRUE(CGRectEqualToRect(frame->frame(), CGRectMake(20, 40, 200, 36)));
  EXPECT_EQ(frame->autoresizingMask(), UIViewAutoresizingFlexibleWidth);
  EXPECT_EQ(frame->image(), QVResourceObjects::shareObject()->textFieldBgImage());
  EXPECT_TRUE(field->font()->isEqual(QVResourceObjects::createFontNamedFzlthWithSize(15)));
  UITextField_QVExtend::qvSetCustomStyleHidden(field, true);
  EXPECT_TRUE(frame->isHidden());
  UITextField_QVExtend::qvSetCustomStyleHidden(field, false);
  EXPECT_FALSE(frame->isHidden());
  UITextField_QVExtend::changeFontSize(field, 18);
  EXPECT_EQ(field->font()->pointSize(), 18);
  // A plain field has no picture to hide.
  UITextField_QVExtend::qvSetCustomStyleHidden(UITextField::alloc()->initWithFrame(CGRectZero), true);

  auto text = UITextView::alloc()->initWithFrame(CGRectMake(0, 0, 100, 100));
  text->setFont(UIFont::systemFontOfSize(13));
  UITextView_QVExtend::changeFontFzlth(text);
  EXPECT_TRUE(text->font()->isEqual(QVResourceObjects::createFontNamedFzlthWithSize(13)));
}

TEST_F(TextControlsTest, SearchBarParts) {
  struct Case {
    bool backgroundFirst;
    bool hasField;
  };
  for (auto k : {Case{true, true}, Case{false, true}, Case{true, false}}) {
    auto bar = UISearchBar::alloc()->initWithFrame(CGRectMake(0, 0, 320, 44));
    for (const auto& v : std::vector<Ref<UIView>>(bar->subviewList())) v->removeFromSuperview();
    Ref<UIView> background = UIView::alloc()->initWithFrame(bar->bounds());
    Ref<UITextField> field = UITextField::alloc()->initWithFrame(CGRectMake(8, 8, 304, 28));
    if (k.backgroundFirst) bar->addSubview(background);
    if (k.hasField) bar->addSubview(field);
    if (!k.backgroundFirst) bar->addSubview(background);
    EXPECT_EQ(UISearchBar_QVExtend::qvGetBackgroundView(bar), k.backgroundFirst ? background : nullptr);
    EXPECT_EQ(UISearchBar_QVExtend::qvGetTextField(bar), k.hasField ? field : nullptr);
    UISearchBar_QVExtend::qvHideBackgroundView(bar);
    EXPECT_EQ(background->isHidden(), k.backgroundFirst);
    EXPECT_TRUE(bar->backgroundColor()->isEqual(UIColor::clearColor()));
  }
}

}  // namespace
