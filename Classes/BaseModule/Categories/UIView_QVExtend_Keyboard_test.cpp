#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UITextField.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace {

namespace ext = UIView_QVExtend;

Ref<UIView> View(CGFloat x, CGFloat y, CGFloat w, CGFloat h) { return UIView::new_()->initWithFrame(CGRectMake(x, y, w, h)); }

void PostKeyboardEnd(CGRect end) {
  NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
      UIKeyboardWillChangeFrameNotification, nullptr,
      NSDictionary::of({{UIKeyboardFrameEndUserInfoKey, NSValue::valueWithCGRect(end)}}));
}

class KeyboardFormTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    window = TestKit::makeKeyWindow();
    const CGRect b = window->bounds();
    height = b.size.height;
    form = View(0, 0, b.size.width, b.size.height);
    window->addSubview(form);
  }
  Ref<UIWindow> window;
  Ref<UIView> form;
  CGFloat height = 0;
};

TEST_F(KeyboardFormTest, SubviewsBelowTheHeaderMove) {
  auto header = View(0, 0, 375, 64);
  auto above = View(10, 20, 100, 30);           // bottom 50: stays
  auto straddling = View(0, 50, 375, 40);       // bottom 90: moves to y -14
  straddling->setBackgroundColor(UIColor::redColor());
  auto hidden = View(0, 300, 10, 900);          // moves, counts for nothing
  hidden->setHidden(true);
  hidden->setBackgroundColor(UIColor::blueColor());
  auto field = View(0, 100, 300, 40);           // bottom 140
  for (const auto& v : {header, hidden, above, straddling, field}) form->addSubview(v);

  ext::makeContentScrollableBelowView_bottomMargin(form, header, 10);
  auto scroll = ext::qvExtendGetAutoScrollView(form);
  ASSERT_TRUE(scroll);
  EXPECT_TRUE(CGRectEqualToRect(scroll->frame(), CGRectMake(0, 64, 375, height - 64)));
  EXPECT_EQ(scroll->autoresizingMask(), 18u);
  EXPECT_EQ(above->superview().get(), form.get());
  EXPECT_EQ(straddling->superview().get(), scroll.get());
  EXPECT_EQ(straddling->frame().origin.y, -14);
  EXPECT_EQ(hidden->superview().get(), scroll.get());
  EXPECT_EQ(hidden->frame().origin.y, 236);
  EXPECT_EQ(scroll->backgroundColor().get(), straddling->backgroundColor().get()) << "the first visible one's";
  EXPECT_EQ(scroll->contentSize().height, 140 + 10 - 64) << "the hidden view adds nothing";
  EXPECT_EQ(scroll->contentSize().width, 375);
  // Directly below the header.
  const auto& subs = form->subviewList();
  auto at = [&](const Ref<UIView>& v) { return std::find(subs.begin(), subs.end(), v) - subs.begin(); };
  EXPECT_EQ(at(scroll) + 1, at(header));
  EXPECT_EQ(scroll->panGestureRecognizer()->delaysTouchesBegan(), scroll->delaysContentTouches());

  // A second set-up changes nothing.
  ext::makeContentScrollableBelowView_bottomMargin(form, nullptr, 0);
  int containers = 0;
  for (const auto& v : form->subviewList()) containers += v->tag() == ext::kAutoScrollViewTag;
  EXPECT_EQ(containers, 1);
  EXPECT_EQ(above->superview().get(), form.get());

  ext::updateScrollableSizeToSubView_bottomMargin(form, field, 20);
  EXPECT_EQ(scroll->contentSize().height, 76 + 20);
  ext::updateScrollableSizeToSubView_bottomMargin(form, above, 500);
  EXPECT_EQ(scroll->contentSize().height, 96) << "not the container's subview: nothing";
}

TEST_F(KeyboardFormTest, NoHeaderFillsTheView) {
  auto a = View(0, 0, 100, 10), b = View(0, 400, 100, 50);
  form->addSubview(a);
  form->addSubview(b);
  ext::makeContentScrollableBelowView_bottomMargin(form, nullptr, 0);
  auto scroll = ext::qvExtendGetAutoScrollView(form);
  ASSERT_TRUE(scroll);
  EXPECT_TRUE(CGRectEqualToRect(scroll->frame(), form->bounds()));
  EXPECT_EQ(a->superview().get(), scroll.get());
  EXPECT_EQ(b->superview().get(), scroll.get());
  EXPECT_EQ(form->subviewList().back().get(), scroll.get());
  EXPECT_EQ(scroll->contentSize().height, 450);
}

TEST_F(KeyboardFormTest, InsetFollowsTheKeyboard) {
  auto field = UITextField::new_()->initWithFrame(CGRectMake(10, 300, 200, 30));
  form->addSubview(field);
  ext::makeContentScrollableBelowView_bottomMargin(form, nullptr, 0);
  auto scroll = ext::qvExtendGetAutoScrollView(form);
  ASSERT_TRUE(scroll);

  PostKeyboardEnd(CGRectMake(0, height - 200, 375, 200));
  EXPECT_EQ(scroll->contentInset().bottom, 0) << "no focused field: left alone";

  ASSERT_TRUE(field->becomeFirstResponder());
  struct {
    const char* what;
    CGRect keyboard;
    CGFloat bottom;
  } const cases[] = {
      {"200 points covered", CGRectMake(0, height - 200, 375, 200), 200},
      {"below the form", CGRectMake(0, height + 10, 375, 200), 0},
      {"250 points covered", CGRectMake(0, height - 250, 375, 250), 250},
  };
  for (const auto& c : cases) {
    PostKeyboardEnd(c.keyboard);
    TestKit::advance(0.4);
    EXPECT_EQ(scroll->contentInset().bottom, c.bottom) << c.what;
    EXPECT_EQ(scroll->scrollIndicatorInsets().bottom, c.bottom) << c.what;
  }

  ext::endMakeContentScrollable(form);
  PostKeyboardEnd(CGRectMake(0, height - 100, 375, 100));
  EXPECT_EQ(scroll->contentInset().bottom, 250) << "after the end the last inset stays";
  EXPECT_EQ(ext::qvExtendGetAutoScrollView(form).get(), scroll.get());

  ext::qvExtendKeyboardWillBeHidden(form, nullptr);
  TestKit::advance(0.4);
  EXPECT_EQ(scroll->contentInset().bottom, 0);
  field->resignFirstResponder();
}

// A form released without ending is not reached (the sanitizer would see a
// use after free).
TEST_F(KeyboardFormTest, ReleasedFormIsNotReached) {
  Weak<UIView> gone;
  {
    auto other = View(0, 0, 375, 500);
    other->addSubview(UITextField::new_()->initWithFrame(CGRectMake(0, 400, 100, 30)));
    ext::makeContentScrollableBelowView_bottomMargin(other, nullptr, 0);
    gone = other;
  }
  EXPECT_TRUE(gone.expired());
  PostKeyboardEnd(CGRectMake(0, height - 200, 375, 200));
  TestKit::advance(0.5);
}

TEST_F(KeyboardFormTest, CentringIsClamped) {
  auto first = View(0, 20, 100, 40), last = View(0, 1900, 100, 40), middle = View(0, 1000, 100, 40);
  for (const auto& v : {first, middle, last}) form->addSubview(v);
  ext::makeContentScrollableBelowView_bottomMargin(form, nullptr, 0);
  auto scroll = ext::qvExtendGetAutoScrollView(form);
  ASSERT_TRUE(scroll);
  const CGFloat maxY = scroll->contentSize().height - scroll->bounds().size.height;
  ext::qvSrollSubviewToCenter_animated(form, last, false);
  EXPECT_EQ(scroll->contentOffset().y, maxY) << "stops at the last offset";
  ext::qvSrollSubviewToCenter_animated(form, middle, false);
  EXPECT_EQ(scroll->contentOffset().y, 1020 - scroll->bounds().size.height / 2) << "from a scrolled form too";
  ext::qvSrollSubviewToCenter_animated(form, first, false);
  EXPECT_EQ(scroll->contentOffset().y, 0) << "stops at 0";
  EXPECT_EQ(scroll->contentOffset().x, 0);
  ext::qvSrollSubviewToCenter_animated(form, View(0, 0, 1, 1), false);  // not in the form
  EXPECT_EQ(scroll->contentOffset().y, 0);
}

}  // namespace
