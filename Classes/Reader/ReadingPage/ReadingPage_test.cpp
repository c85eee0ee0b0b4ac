#include "Classes/Reader/ReadingPage/Header/ReadingPage.h"

#include <gtest/gtest.h>

#include "Classes/ReadingData/Header/DigestModel.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/TestKit/Header/TestKit.h"

namespace {

class PageOwner : public NSObject, public ReadingPageDelegate {
  NS_CLASS(PageOwner, NSObject)
 public:
  bool reflow = true;
  bool vertical = false;
  double lineGap = 1.5;
  bool spread = false;
  int fails = 0;
  bool readingPageIsReflow() override { return reflow; }
  bool readingPageIsVerticalWritingMode() override { return vertical; }
  double readingPageCurrentLineGap() override { return lineGap; }
  void readingPageLoadFail(const Ref<ReadingPage>&) override { ++fails; }
  bool isFullscreenSpread(const Ref<ReadingPanelPage>&) override { return spread; }
};

Ref<UIImage> imageOfSize(CGSize s) {
  UIGraphicsBeginImageContextWithOptions(s, true, 1);
  auto image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image;
}

Ref<DigestModel> digestWithNote(const char* note) {
  auto d = DigestModel::new_();
  d->setNotes(note ? nsstr(note) : nullptr);
  return d;
}

class ReadingPageTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(SORVEL_APP_BUNDLE ""_ns);
    owner = PageOwner::new_();
    page = ReadingPage::alloc()->initWithDelegate(owner);
    page->setFrame(CGRectMake(0, 0, 300, 400));
  }
  // An image covering the whole page at the needed scale.
  void showWholePage() {
    double s = page->fitScale() * page->userScale();
    page->setPageImage_scale_offset(imageOfSize(CGSizeMake(300 * s, 400 * s)), s, CGPointMake(0, 0));
  }
  Ref<PageOwner> owner;
  Ref<ReadingPage> page;
};

TEST_F(ReadingPageTest, DirtyRules) {
  struct Case {
    const char* name;
    int32_t start;
    std::function<void(ReadingPage&)> change;
    int32_t expected;
  };
  const Case cases[] = {
      {"same fit scale", kReadingPageReady, [](ReadingPage& p) { p.setFitScale(1.0); }, kReadingPageReady},
      {"same user scale", kReadingPageReady, [](ReadingPage& p) { p.setUserScale(1.0); }, kReadingPageReady},
      {"same visible frame", kReadingPageReady,
       [](ReadingPage& p) { p.setVisibleFrame(CGRectMake(0, 0, 300, 400)); }, kReadingPageReady},
      {"new fit scale", kReadingPageReady, [](ReadingPage& p) { p.setFitScale(0.5); }, kReadingPageDirty},
      {"visible frame the image covers", kReadingPageReady,
       [](ReadingPage& p) { p.setVisibleFrame(CGRectMake(0, 0, 300, 100)); }, kReadingPageReady},
      {"failed page keeps failing on scale", kReadingPageLoadFailed,
       [](ReadingPage& p) { p.setUserScale(2.0); }, kReadingPageLoadFailed},
      {"failed page keeps failing on frame", kReadingPageLoadFailed,
       [](ReadingPage& p) { p.setVisibleFrame(CGRectMake(0, 50, 300, 100)); }, kReadingPageLoadFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    page = ReadingPage::alloc()->initWithDelegate(owner);
    page->setFrame(CGRectMake(0, 0, 300, 400));
    showWholePage();
    ASSERT_EQ(page->state(), kReadingPageReady);
    page->setState(c.start);
    c.change(*page);
    EXPECT_EQ(page->state(), c.expected);
  }
}

TEST_F(ReadingPageTest, VisibleFrameNotCoveredByTheImageMakesThePageDirty) {
  // An image of the top half only.
  page->setVisibleFrame(CGRectMake(0, 0, 300, 200));
  page->setPageImage_scale_offset(imageOfSize(CGSizeMake(300, 200)), 1.0, CGPointMake(0, 0));
  ASSERT_EQ(page->state(), kReadingPageReady);
  page->setVisibleFrame(CGRectMake(0, 100, 300, 200));
  EXPECT_EQ(page->state(), kReadingPageDirty);
}

TEST_F(ReadingPageTest, NeededRegionWidensTheVisibleFrame) {
  page->setFitScale(0.75);
  page->setUserScale(2.0);
  page->setVisibleFrame(CGRectMake(0, 100, 300, 200));
  double scale = 0;
  CGRect region{};
  ASSERT_TRUE(page->getNeededPageScale_bounds(&scale, &region));
  EXPECT_DOUBLE_EQ(scale, 1.5);
  EXPECT_TRUE(CGRectEqualToRect(region, CGRectMake(0, 70, 300, 330)));

  // Nothing of the page is visible: nothing to render.
  page->setVisibleFrame(CGRectMake(600, 900, 50, 50));
  EXPECT_FALSE(page->getNeededPageScale_bounds(&scale, &region));
}

TEST_F(ReadingPageTest, LateImageOfAnOldScaleIsDropped) {
  page->setUserScale(1.5);
  auto late = imageOfSize(CGSizeMake(600, 800));
  page->setPageImage_scale_offset(late, 2.0, CGPointMake(0, 0));
  EXPECT_NE(page->pageContentView()->image(), late);
  EXPECT_EQ(page->state(), kReadingPageDirty);
}

TEST_F(ReadingPageTest, ZoomStretchesTheOldImageUntilTheNewOneArrives) {
  auto old = imageOfSize(CGSizeMake(300, 400));
  page->setPageImage_scale_offset(old, 1.0, CGPointMake(0, 0));
  page->setUserScale(2.0);
  EXPECT_EQ(page->pageContentView()->image(), old);
  EXPECT_TRUE(CGRectEqualToRect(page->pageContentView()->frame(), CGRectMake(0, 0, 600, 800)));
  EXPECT_EQ(page->state(), kReadingPageDirty);
}

TEST_F(ReadingPageTest, SpreadPageIgnoresImagesAndFailureIsReported) {
  owner->spread = true;
  page->setPageImage_scale_offset(imageOfSize(CGSizeMake(300, 400)), 1.0, CGPointMake(0, 0));
  EXPECT_EQ(page->pageContentView()->image(), nullptr);
  EXPECT_EQ(page->state(), kReadingPageDirty);

  page->clearPageImage(true);
  EXPECT_EQ(page->state(), kReadingPageLoadFailed);
  EXPECT_EQ(owner->fails, 1);
  // A shown image ends the failure.
  owner->spread = false;
  showWholePage();
  EXPECT_EQ(page->state(), kReadingPageReady);
}

TEST_F(ReadingPageTest, DigestViewsGoByIdentityAndFollowTheZoom) {
  auto a = digestWithNote("note");
  auto twin = digestWithNote("note");
  page->addDigestViewByDigestModel_andRect_andIsLastRect(a, CGRectMake(10, 20, 100, 18), false);
  page->addDigestViewByDigestModel_andRect_andIsLastRect(a, CGRectMake(10, 40, 100, 18), true);
  page->addDigestViewByDigestModel_andRect_andIsLastRect(twin, CGRectMake(10, 60, 100, 18), true);
  ASSERT_EQ(page->digestViews()->count(), 3u);

  auto last = page->digestViews()->objectAtIndexAs<ReadingDigestView>(2);
  CGRect before = last->frame();
  page->setUserScale(2.0);
  EXPECT_DOUBLE_EQ(last->frame().origin.y, 120);
  EXPECT_DOUBLE_EQ(last->frame().size.width, 200);
  EXPECT_GT(last->frame().size.height, before.size.height);

  page->removeDigestViewByDigestModel(a);
  ASSERT_EQ(page->digestViews()->count(), 1u);
  EXPECT_EQ(page->digestViews()->objectAtIndexAs<ReadingDigestView>(0)->digestModel(), twin);
}

TEST_F(ReadingPageTest, NoteIconOnlyOnTheLastLineOfADigestWithANote) {
  struct Case {
    const char* note;
    bool last;
    bool icon;
  };
  for (const auto& c : {Case{"a note", true, true}, Case{"", true, false}, Case{nullptr, true, false},
                        Case{"a note", false, false}}) {
    SCOPED_TRACE(c.note ? c.note : "(nil)");
    auto view = ReadingDigestView::alloc()->initWithFrame_scale_digestModel_isLastLine_isVertical_currentLineGap(
        CGRectMake(0, 0, 200, 20), 1.0, digestWithNote(c.note), c.last, false, 1.5);
    auto layout = view->layoutForBounds(CGRectMake(0, 0, 200, 36));
    EXPECT_EQ(!CGRectIsEmpty(layout.icon), c.icon);
    if (!c.icon) EXPECT_DOUBLE_EQ(CGRectGetMaxX(layout.band), 200);
    else EXPECT_LT(CGRectGetMaxX(layout.band), 200);
  }
}

TEST_F(ReadingPageTest, UnderlinePhaseRepeats) {
  auto a = ReadingDigestView::alloc()->initWithFrame_scale_digestModel_isLastLine_isVertical_currentLineGap(
      CGRectMake(12, 48, 100, 18), 1.0, nullptr, false, false, 1.5);
  auto b = ReadingDigestView::alloc()->initWithFrame_scale_digestModel_isLastLine_isVertical_currentLineGap(
      CGRectMake(12, 48, 100, 18), 1.0, nullptr, false, false, 1.5);
  EXPECT_DOUBLE_EQ(a->texturePhase(), b->texturePhase());
}

}  // namespace
