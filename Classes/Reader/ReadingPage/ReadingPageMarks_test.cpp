// Pictures of the marks on real reader pages: a selection, both temporary
// highlight styles and digests with a note icon, on the iPhone 6 Plus and
// the iPad.
#include <gtest/gtest.h>

#include "Classes/ReadingData/Header/DigestModel.h"
#include "Classes/Reader/ReadingPage/Header/ReadingPage.h"
#include "Classes/Reader/View/Header/ReadingView.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/Graphics/Header/CGContext.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/TestKit/Header/TestKit.h"

namespace {

// Lines of grey word bars, as text would stand on a page.
constexpr int kLines = 14, kWords = 5;
CGRect wordRect(int l, int w) { return CGRectMake(24 + 64 * w, 60 + 34 * l, 54, 20); }

Ref<UIImage> pageImage(CGSize size, double scale, const Ref<UIColor>& ink) {
  UIGraphicsBeginImageContextWithOptions(size, false, scale);
  auto c = UIGraphicsGetCurrentContext();
  CGContextSetFillColorWithColor(c, UIColor::colorWithWhite_alpha(1, 1)->CGColor());
  CGContextFillRect(c, CGRectMake(0, 0, size.width, size.height));
  CGContextSetFillColorWithColor(c, ink->CGColor());
  for (int l = 0; l < kLines; ++l)
    for (int w = 0; w < kWords; ++w) {
      CGRect r = wordRect(l, w);
      CGContextFillRect(c, CGRectMake(r.origin.x, r.origin.y + 6, r.size.width, 9));
    }
  auto image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image;
}

class Book : public NSObject,
             public ReadingViewDataSourceDelegate,
             public ReadingViewDelegate,
             public ReadingPageDelegate {
  NS_CLASS(Book, NSObject)
 public:
  Ref<BookSetting> setting;
  double aspect = 1;
  Ref<NSMutableArray> digests = NSMutableArray::array();
  std::map<const DigestModel*, std::vector<CGRect>> digestRects;
  std::vector<CGRect> highlightRects;
  Ref<UIImage> rangeImage;

  Ref<BookSetting> readingViewBookSetting() override { return setting; }
  double readingView_pageAspectRatioForIndex(V, I) override { return aspect; }
  static int linear(CGPoint p) {
    int l = std::clamp(int(std::floor((p.y - 60) / 34)), 0, kLines - 1);
    int w = std::clamp(int(std::floor((p.x - 24) / 64)), 0, kWords - 1);
    return l * kWords + w;
  }
  id readingView_getSelectRectByIndex_beginPoint_endPoint_strictMode(V, I, CGPoint b, CGPoint e, bool) override {
    int from = linear(b), to = linear(e);
    if (from > to) std::swap(from, to);
    auto d = QVETextContentData::new_();
    auto rects = NSMutableArray::array();
    for (int l = from / kWords; l <= to / kWords; ++l) {
      int w0 = l == from / kWords ? from % kWords : 0, w1 = l == to / kWords ? to % kWords : kWords - 1;
      rects->addObject(NSValue::valueWithCGRect(CGRectUnion(wordRect(l, w0), wordRect(l, w1))));
    }
    d->setTextRects(rects);
    d->setContent("text"_ns);
    return d;
  }
  id readingView_getSelectRectByIndex_point(V v, I i, CGPoint p) override {
    return readingView_getSelectRectByIndex_beginPoint_endPoint_strictMode(v, i, p, p, true);
  }
  Ref<NSArray> readingView_getDigestByPageIndex(V, I) override { return digests; }
  std::vector<CGRect> readingView_getRectsByIndex_beginPos_endPos_isEnd(V, I, const QVFlowPosition& b,
                                                                       const QVFlowPosition&, bool* isEnd) override {
    if (isEnd) *isEnd = false;
    for (NSUInteger i = 0; i < digests->count(); ++i) {
      auto d = digests->objectAtIndexAs<DigestModel>(i);
      if (d->startPos() == b) return digestRects[d.get()];
    }
    return highlightRects;
  }
  Ref<UIImage> readingView_textRangeImageForIndex_fromPositionStart_toPositionEnd_withColor_locationOnPage(
      V, I, const QVFlowPosition&, const QVFlowPosition&, const Ref<UIColor>&, CGPoint* at) override {
    if (at) *at = wordRect(3, 0).origin;
    return rangeImage;
  }
  Ref<UIColor> readingViewGetOverlayHighlightColor() override {
    return UIColor::colorWithRed_green_blue_alpha(218 / 255.0, 125 / 255.0, 28 / 255.0, 1);
  }
  bool readingPageIsReflow() override { return true; }
  bool readingPageIsVerticalWritingMode() override { return false; }
  double readingPageCurrentLineGap() override { return 1.5; }
  void readingPageLoadFail(const Ref<ReadingPage>&) override {}
  bool isFullscreenSpread(const Ref<ReadingPanelPage>&) override { return false; }
};

class PageMarksTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(SORVEL_APP_BUNDLE ""_ns);
    book = Book::new_();
    book->setting = BookSetting::alloc()->initWithBookID_format("b"_ns, 3);
    book->setting->setReadingMode(1);
    Weak<Book> weak = book;
    ReadingPanel::setPageFactory([weak](const Ref<ReadingPanel>&) -> Ref<ReadingPanelPage> {
      return ReadingPage::alloc()->initWithDelegate(weak.lock());
    });
  }
  void TearDown() override {
    ReadingPanel::setPageFactory(nullptr);
    if (view) view->removeFromSuperview();
    view = nullptr;
    UITestCase::TearDown();
  }
  // The view with one reflowed page on screen, its text drawn.
  void open(const char* profile) {
    TestKit::useProfile(profile);
    const CGSize s = TestKit::currentProfile().screen;
    book->aspect = s.width / s.height;
    window = TestKit::makeKeyWindow();
    view = ReadingView::alloc()->initWithFrame_delegate_dataSourceDelegate_fictionDatasource(
        CGRectMake(0, 0, s.width, s.height), std::static_pointer_cast<ReadingViewDelegate>(book),
        std::static_pointer_cast<ReadingViewDataSourceDelegate>(book), {});
    window->addSubview(view);
    for (int i = 0; i < 3; ++i) {
      auto p = ReadingPanel::alloc()->initWithFrame_bookSetting(CGRectMake(0, 0, s.width, s.height), book->setting);
      view->mutablePanels().push_back(p);
      view->addReadingPanel_byReadingIndex_prve(p, ReadingIndexMake(kReadingIndexPage, 0, i + 1), false);
    }
    view->addSubview(view->curPanel());
    TestKit::runUntilIdle();
    page = std::static_pointer_cast<ReadingPage>(view->curPanel()->firstPage());
    const double scale = page->fitScale() * page->userScale();
    const CGSize size = page->bounds().size;
    page->setPageImage_scale_offset(pageImage(size, scale * TestKit::currentProfile().scale,
                                              UIColor::colorWithWhite_alpha(0.55, 1)),
                                    scale, CGPointZero);
    TestKit::runUntilIdle();
  }
  Ref<DigestModel> digest(int64_t para, const char* note, std::vector<CGRect> rects) {
    auto d = DigestModel::new_();
    d->setStart(RefContent::refContentWithBookWrapper_flowPos(nullptr, QVFlowPositionMake(0, para, 0)));
    d->setEnd(RefContent::refContentWithBookWrapper_flowPos(nullptr, QVFlowPositionMake(0, para, 9)));
    if (note) d->setNotes(nsstr(note));
    book->digests->addObject(d);
    book->digestRects[d.get()] = std::move(rects);
    return d;
  }
  Ref<Book> book;
  Ref<ReadingView> view;
  Ref<ReadingPage> page;
  Ref<UIWindow> window;
};

TEST_F(PageMarksTest, SelectionHighlightsAndDigestsPictures) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    book->digests->removeAllObjects();
    open(profile);
    view->selectByPoint(CGPointMake(wordRect(2, 1).origin.x + 5, wordRect(2, 1).origin.y + 5));
    view->selectByHoldPoint_movePoint(view->selectBeginPoint(), CGPointMake(wordRect(4, 2).origin.x + 5,
                                                                            wordRect(4, 2).origin.y + 5));
    EXPECT_TRUE(view->isSelectString());
    EXPECT_SNAPSHOT(view, "reading_marks_selection");
    view->selectNoRect();

    book->highlightRects = {CGRectUnion(wordRect(1, 1), wordRect(1, 4)), CGRectUnion(wordRect(2, 0), wordRect(2, 2))};
    view->highLightWithBeginPos_endPos_makeVisible(QVFlowPositionMake(0, 1, 0), QVFlowPositionMake(0, 2, 0), false);
    EXPECT_TRUE(view->isHighLightString());
    EXPECT_SNAPSHOT(view, "reading_marks_highlight_style0");
    const CGRect band = CGRectUnion(wordRect(3, 0), wordRect(3, 3));
    UIGraphicsBeginImageContextWithOptions(band.size, false, TestKit::currentProfile().scale);
    auto c = UIGraphicsGetCurrentContext();
    CGContextSetFillColorWithColor(c, book->readingViewGetOverlayHighlightColor()->CGColor());
    for (int w = 0; w < 4; ++w) CGContextFillRect(c, CGRectMake(64 * w, 6, 54, 9));
    book->rangeImage = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    view->highLightWithBeginPos_endPos_makeVisible_style(QVFlowPositionMake(0, 3, 0), QVFlowPositionMake(0, 3, 4),
                                                         false, 1);
    EXPECT_TRUE(view->isHighLightString());
    EXPECT_SNAPSHOT(view, "reading_marks_highlight_style1");
    view->highLightNothing();

    digest(5, nullptr, {CGRectUnion(wordRect(5, 2), wordRect(5, 4)), CGRectUnion(wordRect(6, 0), wordRect(6, 1))});
    auto noted = digest(8, "remember this", {CGRectUnion(wordRect(8, 0), wordRect(8, 4)),
                                             CGRectUnion(wordRect(9, 0), wordRect(9, 2))});
    view->loadDigestAndNotes(page);
    EXPECT_EQ(page->digestViews()->count(), 4u);
    // The note icon answers a tap near it.
    auto last = page->digestViews()->objectAtIndexAs<ReadingDigestView>(3);
    ASSERT_TRUE(last && last->isLastLine());
    const CGRect icon = last->layoutForBounds(last->bounds()).icon;
    const CGPoint tap = view->convertPoint_fromView(CGPointMake(icon.origin.x + icon.size.width / 2,
                                                                icon.origin.y + icon.size.height / 2),
                                                    last);
    auto hit = view->hitTestObject(tap);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->objType(), 11u);
    EXPECT_EQ(hit->otherPoint(), noted);
    EXPECT_SNAPSHOT(view, "reading_marks_digests");
    view->removeFromSuperview();
  }
}

}  // namespace
