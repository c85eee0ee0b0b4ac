#include <gtest/gtest.h>

#include "Classes/Bookshelf/Header/BookShelfCellTitleView.h"
#include "Platform/Graphics/Header/UIFont.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIRender.h"

namespace {

// Remembers the rectangles and limits it is asked to draw into.
class RecordingTitleView : public BookShelfCellTitleView {
  NS_CLASS(RecordingTitleView, BookShelfCellTitleView)
 public:
  struct Call {
    CGRect rect;
    NSInteger lines;
    CGSize need;
  };
  std::vector<Call> calls;
  CGSize drawAttringString_toRect_maxLines_context(const Ref<NSAttributedString>& text, CGRect rect,
                                                   NSInteger maxLines, const CGContextRef& c) override {
    const CGSize need = BookShelfCellTitleView::drawAttringString_toRect_maxLines_context(text, rect, maxLines, c);
    calls.push_back({rect, maxLines, need});
    return need;
  }
};

Ref<NSAttributedString> Text(const std::string& s, CGFloat size = 12) {
  return NSAttributedString::alloc()->initWithString_attributes(
      NSString::fromUTF8(s), NSDictionary::of({{NSFontAttributeName, UIFont::systemFontOfSize(size)},
                                               {NSForegroundColorAttributeName, UIColor::blackColor()}}));
}

class TitleViewTest : public TestKit::UITestCase {};

TEST_F(TitleViewTest, LinesAndEllipsis) {
  auto view = BookShelfCellTitleView::alloc();
  view->initWithFrame(CGRectMake(0, 0, 90, 60));
  const CGRect box = CGRectMake(0, 0, 90, 60);
  const std::string ellipsis = "\u2026";
  auto endsWith = [](const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
  };
  // Fits in two lines: no ellipsis.
  auto lines = view->lineTextsForAttringString_toRect_maxLines(Text("Short title"), box, 2);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Short title");
  // Needs more: two lines, the second ending in the ellipsis.
  const std::string longTitle = "A very long title of a book that goes on and on over many lines";
  lines = view->lineTextsForAttringString_toRect_maxLines(Text(longTitle), box, 2);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_FALSE(endsWith(lines[0], ellipsis));
  EXPECT_TRUE(endsWith(lines[1], ellipsis)) << lines[1];
  // The blank before the cut goes.
  EXPECT_FALSE(endsWith(lines[1], " " + ellipsis)) << lines[1];
  // No limit: every line that fits the rectangle; a line limit of 1 cuts the first.
  auto all = view->lineTextsForAttringString_toRect_maxLines(Text(longTitle), box, 0);
  EXPECT_GT(all.size(), 2u);
  EXPECT_FALSE(endsWith(all.back(), ellipsis));
  lines = view->lineTextsForAttringString_toRect_maxLines(Text(longTitle), box, 1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(endsWith(lines[0], ellipsis));
  // Nothing to draw.
  EXPECT_TRUE(view->lineTextsForAttringString_toRect_maxLines(nullptr, box, 2).empty());
  EXPECT_TRUE(view->lineTextsForAttringString_toRect_maxLines(Text(""), box, 2).empty());
}

TEST_F(TitleViewTest, SubtitleSitsUnderTheTitle) {
  auto view = RecordingTitleView::alloc();
  view->initWithFrame(CGRectMake(0, 0, 90, 45));
  view->setBackgroundColor(UIColor::whiteColor());
  view->setTitleAttrString(Text("Title"));
  view->setSubTitleAttrString(Text("Unread and a subtitle that is too long for one line"));
  auto window = TestKit::makeKeyWindow();
  window->addSubview(view);
  view->setNeedsDisplay();
  renderView(view, 2);
  ASSERT_EQ(view->calls.size(), 2u);
  const CGFloat h = std::round(45 * 0.66f);
  EXPECT_EQ(view->calls[0].rect, CGRectMake(0, 0, 90, h));
  EXPECT_EQ(view->calls[0].lines, 2);
  const CGFloat top = std::min(h, view->calls[0].need.height + 2);
  EXPECT_LT(top, h);  // one short line needs less than two thirds
  EXPECT_EQ(view->calls[1].rect, CGRectMake(0, top, 90, 45 - top));
  EXPECT_EQ(view->calls[1].lines, 1);
  auto sub = view->lineTextsForAttringString_toRect_maxLines(view->subTitleAttrString(), view->calls[1].rect, 1);
  ASSERT_EQ(sub.size(), 1u);
  EXPECT_NE(sub[0].find("\u2026"), std::string::npos);

  // A long title is held to two thirds of the height.
  view->calls.clear();
  view->setTitleAttrString(Text("A very long title of a book that goes on and on over many lines"));
  view->setNeedsDisplay();
  renderView(view, 2);
  ASSERT_EQ(view->calls.size(), 2u);
  EXPECT_EQ(view->calls[1].rect.origin.y, h);

  // Ink lands in the title's place, in the top part of the view, not flipped.
  view->setSubTitleAttrString(nullptr);
  view->setTitleAttrString(Text("WWWW", 16));
  view->setNeedsDisplay();
  auto image = renderView(view, 1);
  int topInk = 0, bottomInk = 0;
  for (int y = 0; y < 45; ++y)
    for (int x = 0; x < 90; ++x)
      if (TestKit::pixelAt(image, x, y).r < 128) (y < 22 ? topInk : bottomInk)++;
  EXPECT_GT(topInk, 20);
  EXPECT_EQ(bottomInk, 0);

  // A subtitle without a title draws nothing.
  view->calls.clear();
  view->setTitleAttrString(nullptr);
  view->setSubTitleAttrString(Text("Only a subtitle"));
  view->setNeedsDisplay();
  image = renderView(view, 1);
  EXPECT_TRUE(view->calls.empty());
  for (int y = 0; y < 45; y += 3)
    for (int x = 0; x < 90; x += 3) ASSERT_TRUE(TestKit::pixelAt(image, x, y).near(255, 255, 255)) << x << "," << y;
  view->removeFromSuperview();
}

}  // namespace
