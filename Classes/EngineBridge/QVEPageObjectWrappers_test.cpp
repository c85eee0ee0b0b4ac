#include "Classes/EngineBridge/Header/QVEPageObjectWrappers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Classes/BaseModule/Resources/Header/QVReadingSettingsHooks.h"
#include "Engine/Epub/Book/Header/QVEFlexPage.h"
#include "Engine/Epub/Header/QVEPageEleImpls.h"
#include "Engine/Epub/Header/QVEPageIterators.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureItems.h"
#include "Engine/Epub/PageElements/Header/QVEGalleryEle.h"
#include "Engine/Epub/PageElements/Header/QVEImgBlockEle.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/UIKit/Header/UIImageView.h"

namespace {

// What the fakes were asked, in order.
std::vector<std::string> gCalls;

// A free page answering fixed sizes; it records what it is given. (The
// engine hands callout and code-block pages out as its own page class.)
class FakeFlexPage : public QVEFlexPage {
 public:
  FakeFlexPage() : QVEFlexPage(0, nullptr, {}, {}, nullptr) {}
  double layoutWidth = 300, layoutHeight = 101.5;
  double fontSize = 0, originX = 0, originY = 0;
  std::vector<double> widths;
  double linkX = -1, linkY = -1;
  int32_t renderColorMode = -1;
  int renders = 0;

  void SetBodyFontSize(double size) override { fontSize = size; }
  int32_t SetBodyFontFamily(const wchar_t*, const wchar_t*, int32_t) override { return 0; }
  void SetLineGap(double) override {}
  void SetParaSpacing(double) override {}
  void SetTabStop(double) override {}
  void SetFirstLineIndent(double) override {}
  void SetTextColor(const QVARGB*) override {}
  void UseBookTextColor() override {}
  void SetTypesetOption(const QVE_TYPESET_OPTION*) override {}
  void SetOrigin(double x, double y) override { originX = x, originY = y; }
  void SetPageWidth(double width) override { widths.push_back(width); }
  void SetPageHeight(double) override {}
  void LayoutWithFlag() override {}
  void FreeElements() override {}
  void Layout() override {}
  double GetLayoutWidth() override { return layoutWidth; }
  double GetLayoutHeight() override { return layoutHeight; }
  int32_t Render(const QVE_RENDER_OPTION* option) override {
    ++renders;
    renderColorMode = option->colorMode;
    return 1;  // a failed render still gives an image
  }
  int32_t RenderArea(const QVE_RENDER_OPTION*, const QV_BOX*) override { return 1; }
  wchar_t* GetTextContent() override {
    auto* t = new wchar_t[4];
    std::wcscpy(t, L"abc");
    return t;
  }
  void FreeString(wchar_t* text) override { delete[] text; }
  int32_t GetTextRects(const QV_FLOWPOSITION*, const QV_FLOWPOSITION*, QV_BOX** rects,
                       int32_t* count) override {
    *rects = new QV_BOX[1]{QV_BOX(2, 4, 22, 14)};
    *count = 1;
    return 0;
  }
  int32_t GetTextRectsExtended(const QV_FLOWPOSITION*, const QV_FLOWPOSITION*, QV_BOX**,
                               int32_t*) override {
    return 1;
  }
  void FreeRects(QV_BOX* rects) override { delete[] rects; }
  int32_t HitTestTextDefault(double, double, QV_FLOWPOSITION*, QV_FLOWPOSITION*) override {
    return 1;
  }
  int32_t HitTestText(double, double, int32_t, QV_FLOWPOSITION*, QV_FLOWPOSITION*) override {
    return 1;
  }
  int32_t GetSelectionByPointsStrict(double, double, double, double, QV_FLOWPOSITION*,
                                     QV_FLOWPOSITION*) override {
    return 1;
  }
  int32_t GetSelectionByPoints(double, double, double, double, int32_t, QV_FLOWPOSITION*,
                               QV_FLOWPOSITION*) override {
    return 1;
  }
  int32_t HitTestObject(double, double, QVE_HITTEST_OBJECT_INFO*) override { return 1; }
  void FreeHitTestObjectInfo(QVE_HITTEST_OBJECT_INFO*) override {}
  int32_t HitTestLink(double x, double y, QVE_LINK_INFO* info) override {
    linkX = x, linkY = y;
    info->linkKind = 1;
    info->href = new wchar_t[8];
    std::wcscpy(info->href, L"b.html");
    return 0;
  }
  void FreeLinkInfo(QVE_LINK_INFO* info) override {
    delete[] info->href;
    info->href = nullptr;
  }
  int32_t GetTextContentInfo(const QV_FLOWPOSITION*, const QV_FLOWPOSITION*,
                             QVETextContentInfo*) override {
    return 1;
  }
  void FreeTextContentInfo(QVETextContentInfo*) override {}
  IQVEImageIterator* CreateImageIterator() override { return nullptr; }
  void ReleaseImageIterator(IQVEImageIterator*) override {}
};

// 300 + 2 x (20 + 20) wide, ceil(101.5 + 2 x (10 + 10)) high.
TEST(QVEFlexPageWrapper, SizesAtScaleAndLinkPoints) {
  UIGraphicsSetMainScreenScale(1);
  FakeFlexPage fake;
  auto page = QVEFlexPageWrapper::alloc()->initWithFlexPageHandle(&fake);
  EXPECT_EQ(page->fontSize(), 16.0);
  EXPECT_EQ(page->lineGap(), 1.0);
  page->setMargins(UIEdgeInsetsMake(10, 20, 10, 20));
  page->setPageWidth(320);
  page->setIsNightTheme(true);
  auto image = page->renderPageWithScale(2);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->CGImage()->width(), 380u);
  EXPECT_EQ(image->CGImage()->height(), 142u);
  EXPECT_EQ(fake.fontSize, 32);
  EXPECT_EQ(fake.originX, 40);
  EXPECT_EQ(fake.originY, 20);
  // First the width less the margins, then the laid-out width.
  EXPECT_EQ(fake.widths, (std::vector<double>{560, 300}));
  EXPECT_EQ(fake.renderColorMode, 1);

  auto link = page->hitTestLink_withScale(CGPointMake(10, 20), 2);
  EXPECT_EQ(fake.linkX, 20);
  EXPECT_EQ(fake.linkY, 40);
  EXPECT_EQ(link->linkType(), 1u);
  EXPECT_EQ(std::string(link->linkTarget()->UTF8String()), "b.html");
  ASSERT_TRUE(link->rects());
  EXPECT_EQ(link->rects()->count(), 1u);
  EXPECT_EQ(std::string(page->textContent()->UTF8String()), "abc");
  EXPECT_FALSE(page->renderArea(CGRectMake(0, 0, 10, 10)));

  // Margins that take the whole width leave nothing to draw.
  page->setMargins(UIEdgeInsetsMake(0, 200, 0, 200));
  const int renders = fake.renders;
  EXPECT_FALSE(page->renderPageWithScale(1));
  EXPECT_EQ(fake.renders, renders);
  // A page that would pass the pixel cap is nil, not a failed allocation.
  page->setMargins(UIEdgeInsetsZero);
  fake.layoutWidth = 60000, fake.layoutHeight = 60000;
  EXPECT_FALSE(page->renderPageWithScale(1));

  auto empty = QVEFlexPageWrapper::alloc()->initWithFlexPageHandle(nullptr);
  EXPECT_FALSE(empty->renderPageWithScale(1));
  EXPECT_FALSE(empty->textContent());
  EXPECT_EQ(empty->hitTestLink_withScale(CGPointMake(1, 1), 1)->linkType(), 0u);
}

class FakeImageIterator : public IQVEImageIterator {
 public:
  int left = 2;
  bool MoveToNext() override { return left-- > 0; }
  int32_t GetCurrentType() override { return 2; }
  int32_t GetCurrentImageInfo(QVE_HITTEST_OBJECT_INFO* info) override {
    info->kind = 2;
    return 0;
  }
  void FreeImageInfo(QVE_HITTEST_OBJECT_INFO*) override {}
  QV_BOX GetCurrentBoundary() override { return {}; }
  int32_t GetCurrentImageBox(double*, double*, double*, double*) override { return 1; }
  int32_t GetCurrentImageSize(int32_t*, int32_t*) override { return 1; }
  wchar_t* GetCurrentImagePath() override { return nullptr; }
  void FreeString(wchar_t*) override {}
  int32_t GetCurrentImageTitles(TextPieceList**, TextPieceList**) override { return 1; }
  void FreeImageTitles(TextPieceList*, TextPieceList*) override {}
  QV_FLOWPOSITION GetCurrentPosition() override { return {}; }
  int32_t GetCurrentImageFormat() override { return 0; }
};

class FakeCallout : public IQVEMultiCallout {
 public:
  FakeImageIterator images;
  FakeFlexPage title, caption;
  QV_FLOWPOSITION GetBeginPosition() override { return {}; }
  QV_FLOWPOSITION GetEndPosition() override { return {}; }
  int32_t GetBaseImageInfo(QVE_HITTEST_OBJECT_INFO* info) override {
    info->kind = 5;
    info->box = QV_BOX(0, 0, 30, 15);
    return 0;
  }
  void FreeBaseImageInfo(QVE_HITTEST_OBJECT_INFO*) override { gCalls.push_back("free base"); }
  IQVEImageIterator* CreateImageIterator() override { return &images; }
  void DestroyImageIterator(IQVEImageIterator*) override { gCalls.push_back("destroy images"); }
  uint32_t GetCalloutCount() override { return 2; }
  QV_BOX GetNavigationRect() override { return QV_BOX(1.4, 2.6, 11.4, 12.6); }
  int32_t GetCalloutBasicInfo(int32_t index, QVE_CALLOUT_INFO* info) override {
    if (index < 0 || index >= 2) return 1;
    info->imageScale = 2.5;
    info->positionX = 10, info->positionY = 20;
    info->targetX = 5, info->targetY = 6.5;
    info->width = 120;
    info->maxHeight = 99;
    return 0;
  }
  void GetCalloutTitle(int32_t index, QVEFlexPage** page) override {
    *page = index == 0 ? &title : nullptr;
  }
  void GetCalloutCaption(int32_t index, QVEFlexPage** page) override {
    *page = index == 0 ? &caption
                       : nullptr;
  }
  void ReleaseCalloutBlock(QVEFlexPage*) override { gCalls.push_back("release block"); }
};

class FakeImgBlocks : public IQVEImgBlockIterator {
 public:
  std::vector<int32_t> types;
  int at = -1;
  FakeCallout callout;
  bool MoveToNext() override { return ++at < static_cast<int>(types.size()); }
  int32_t GetCurImgBlockType() override { return types[at]; }
  int32_t GetCurImgBlockInfo(QVE_IMAGEBLOCK_INFO* info) override {
    info->imgBlockType = types[at];
    if (types[at] == 5) info->pMultiCallout = &callout;
    return 0;
  }
  void FreeImgBlockInfo(QVE_IMAGEBLOCK_INFO*) override { gCalls.push_back("free record"); }
};

TEST(QVEImgBlockIteratorWrapper, TypesAndTheEnd) {
  FakeImgBlocks fake;
  fake.types = {1, 5, 6, 0, 7, 3};
  auto walk = QVEImgBlockIteratorWrapper::alloc()->initWithHandle_pageHandle(&fake, nullptr);
  const struct {
    int32_t type;
    uint64_t objType;
  } want[] = {{1, QVEHitTestObjectInfo::kNoObject}, {5, 20}, {0, QVEHitTestObjectInfo::kNoObject},
              {0, QVEHitTestObjectInfo::kNoObject}, {0, QVEHitTestObjectInfo::kNoObject},
              {3, QVEHitTestObjectInfo::kNoObject}};
  for (const auto& w : want) {
    ASSERT_TRUE(walk->moveToNext());
    EXPECT_EQ(walk->getCurImgBlockType(), w.type);
    auto info = walk->getCurImgBlockInfo();
    EXPECT_EQ(info->objType(), w.objType);
    EXPECT_EQ(info->otherPoint() != nullptr, w.objType == 20);
  }
  EXPECT_FALSE(walk->moveToNext());
  EXPECT_FALSE(walk->moveToNext());
  // Records read through it are freed through it: the walk keeps its iterator.
  EXPECT_EQ(walk->imgBlockIteratorHandle(), &fake);
  EXPECT_EQ(QVEImageBlockInfo::toKernalImgBlockType(6), 0);
  EXPECT_EQ(QVEImageBlockInfo::toKernalImgBlockType(4), 4);
}

// The callout belongs to the block's record, and the record goes back
// through the walk: whichever is dropped first, the callout's own objects go
// first, then the record, and the walk stays until then.
TEST(QVEMultiCalloutWrapper, OutlivesWhatMadeIt) {
  gCalls.clear();
  UIGraphicsSetMainScreenScale(2);
  FakeImgBlocks fake;
  fake.types = {5};
  Ref<QVEMultiCalloutWrapper> callouts;
  Ref<QVEFlexPageWrapper> title;
  {
    auto walk = QVEImgBlockIteratorWrapper::alloc()->initWithHandle_pageHandle(&fake, nullptr);
    ASSERT_TRUE(walk->moveToNext());
    auto block = as<QVEImageBlockInfo>(walk->getCurImgBlockInfo()->otherPoint());
    ASSERT_TRUE(block);
    EXPECT_EQ(block->getImageBlockType(), 5);
    callouts = block->multiCalloutWrapper();
    ASSERT_TRUE(callouts);
    title = callouts->getCalloutTitle(0);
  }
  EXPECT_TRUE(gCalls.empty());
  EXPECT_EQ(callouts->getCalloutCount(), 2);
  EXPECT_EQ(callouts->getNavigationRect(), CGRectMake(1, 1, 5, 5));
  const struct {
    int64_t index;
    double scale, x, target;
    int64_t width;
  } rows[] = {{0, 2.5, 10, 6.5, 120}, {2, 1.0, 0, 0, 0}, {-1, 1.0, 0, 0, 0}};
  for (const auto& r : rows) {
    auto info = callouts->getCalloutBasicInfo(r.index);
    EXPECT_EQ(info->imageScale(), r.scale) << r.index;
    EXPECT_EQ(info->position().x, r.x) << r.index;
    EXPECT_EQ(info->target().y, r.target) << r.index;
    EXPECT_EQ(info->width(), r.width) << r.index;
  }
  auto base = callouts->getBaseImageInfo();
  EXPECT_EQ(base->objType(), 2u);
  // Hit-test boxes are rounded outwards.
  EXPECT_EQ(base->boundingBox(), CGRectMake(0, 0, 15, 8));
  EXPECT_TRUE(base->imageInfo());
  ASSERT_TRUE(title);
  EXPECT_TRUE(title->flexPageHandle());
  EXPECT_FALSE(callouts->getCalloutCaption(1)->flexPageHandle());
  // No page: no walk over the callout's pictures.
  EXPECT_FALSE(callouts->getBaseImageIteratorWrapper());
  gCalls.clear();
  callouts = nullptr;
  // The title's block goes back through the callout, which it keeps.
  EXPECT_TRUE(gCalls.empty());
  title = nullptr;
  EXPECT_EQ(gCalls,
            (std::vector<std::string>{"release block", "destroy images", "free record"}));

  // A walk over the pictures keeps the callout that owns its iterator.
  FakeCallout alone;
  int pageStandIn = 0;  // never called through
  auto owner = QVEMultiCalloutWrapper::alloc()->initWithHandle_pageHandle(
      &alone, reinterpret_cast<IQVEPage*>(&pageStandIn));
  auto walk = owner->getBaseImageIteratorWrapper();
  ASSERT_TRUE(walk);
  gCalls.clear();
  owner = nullptr;
  EXPECT_TRUE(walk->moveToNext());
  EXPECT_EQ(walk->getCurrentImageInfo()->objType(), 2u);
  EXPECT_TRUE(gCalls.empty());
  walk = nullptr;
  EXPECT_EQ(gCalls, std::vector<std::string>{"destroy images"});
  UIGraphicsSetMainScreenScale(1);
}

class FakeGif : public IQVEGIFEleImpl {
 public:
  uint32_t width = 101, height = 51, frames = 3;
  int drawnWidth = 0, drawnHeight = 0;
  uint32_t firstPixel = 0;
  double drawnScale = 0;
  int32_t GetElementType() override { return 20; }
  uint32_t GetWidth() override { return width; }
  uint32_t GetHeight() override { return height; }
  uint32_t GetFrameCount() override { return frames; }
  QV_BOX GetBoundary() override { return {}; }
  const wchar_t* GetMainTitle() override { return nullptr; }
  const wchar_t* GetSubtitle() override { return nullptr; }
  bool GetImageByIndex(uint32_t index, const QVE_RENDER_TARGET* target) override {
    if (index >= frames) return false;
    drawnWidth = target->bitmap->width;
    drawnHeight = target->bitmap->height;
    drawnScale = target->scale;
    std::memcpy(&firstPixel, target->bitmap->pixels, 4);
    return true;
  }
  bool GetFrameInfoByIndex(uint32_t index, int32_t* delay) override {
    if (index >= frames) return false;
    *delay = 40 * static_cast<int32_t>(index + 1);
    return true;
  }
};

TEST(QVEGifElementWrapper, FramesOnWhiteAtScale) {
  FakeGif fake;
  auto gif = QVEGifElementWrapper::alloc()->initWithHandle(&fake);
  EXPECT_EQ(gif->getWidth(), 101u);
  EXPECT_EQ(gif->getFrameCount(), 3u);
  auto frame = gif->getImageByIndex_withScale(1, 2);
  ASSERT_TRUE(frame);
  EXPECT_EQ(fake.drawnWidth, 202);
  EXPECT_EQ(fake.drawnHeight, 102);
  EXPECT_EQ(fake.drawnScale, 2);
  EXPECT_EQ(fake.firstPixel, 0xFFFFFFFFu);
  EXPECT_EQ(frame->CGImage()->width(), 202u);
  EXPECT_FALSE(gif->getImageByIndex_withScale(3, 2));
  ASSERT_TRUE(gif->getFrameInfoByIndex(2));
  EXPECT_EQ(gif->getFrameInfoByIndex(2)->duration(), 120u);
  EXPECT_FALSE(gif->getFrameInfoByIndex(3));
  // Halves round away from zero: 1.5 x 3 is 4.5, drawn 5 wide.
  fake.width = 3, fake.height = 3;
  ASSERT_TRUE(gif->getImageByIndex_withScale(0, 1.5));
  EXPECT_EQ(fake.drawnWidth, 5);
  // A size the file claims but no buffer should have.
  fake.width = 65535, fake.height = 65535;
  EXPECT_FALSE(gif->getImageByIndex_withScale(0, 3));

  auto empty = QVEGifElementWrapper::alloc()->initWithHandle(nullptr);
  EXPECT_EQ(empty->getWidth(), 0u);
  EXPECT_FALSE(empty->getImageByIndex_withScale(0, 1));
  EXPECT_FALSE(empty->getFrameInfoByIndex(0));
}

TEST(QVEComicFrameWrapper, NilWithoutAFrame) {
  EXPECT_FALSE(QVEComicFrameWrapper::alloc()->init());
  EXPECT_FALSE(QVEComicFrameWrapper::alloc()->initWithHandle(nullptr));
  EXPECT_FALSE(QVEComicFrameWrapper::alloc()->initWithBook_index(nullptr, 0));
}

class FakePreBlocks : public IQVEPreBlockIterator {
 public:
  int left = 1;
  FakeFlexPage content;
  bool MoveToNext() override { return left-- > 0; }
  int32_t GetCurrentPreBlockInfo(QVE_PREBLOCK_INFO* info) override {
    info->box = QV_BOX(0, 10, 301, 40);
    info->contentWidth = 640;
    info->renderer = &content;
    return 0;
  }
  void FreePreBlockInfo(QVE_PREBLOCK_INFO* info) override { info->renderer = nullptr; }
  int32_t GetCurrentRange(QV_FLOWPOSITION*, QV_FLOWPOSITION*) override { return 1; }
};

TEST(QVEPreBlockIteratorWrapper, BlockBoxAndItsFullWidthImage) {
  UIGraphicsSetMainScreenScale(2);
  QVReadingSettingsAnswers settings;
  settings.fontSize = [] { return 21.0; };
  QVReadingSettingsHooks::install(settings);
  FakePreBlocks fake;
  fake.content.layoutWidth = 640, fake.content.layoutHeight = 80;
  auto walk = QVEPreBlockIteratorWrapper::alloc()->initWithHandle_pageHandle(&fake, nullptr);
  ASSERT_TRUE(walk->moveToNext());
  auto info = walk->getCurrentPreBlockInfo();
  EXPECT_EQ(info->objType(), 19u);
  EXPECT_EQ(info->boundingBox(), CGRectMake(0, 5, 151, 15));
  auto image = walk->renderAsImageForNight(false);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->CGImage()->width(), 640u);
  EXPECT_EQ(fake.content.fontSize, 21);
  EXPECT_EQ(fake.content.widths.front(), 640);
  EXPECT_EQ(fake.content.renderColorMode, 0);
  EXPECT_FALSE(walk->moveToNext());
  EXPECT_FALSE(walk->moveToNext());
  EXPECT_FALSE(walk->renderAsImageForNight(true));
  EXPECT_EQ(walk->getCurrentPreBlockInfo()->objType(), QVEHitTestObjectInfo::kNoObject);
  QVReadingSettingsHooks::reset();
  UIGraphicsSetMainScreenScale(1);
}

class FakeFootnoteIterator : public IQVEFootnoteIterator {
 public:
  std::vector<QV_BOX> boxes;
  int at = -1;
  bool MoveToNext() override { return ++at < static_cast<int>(boxes.size()); }
  int32_t GetCurrentFootnoteInfo(QVE_FOOTNOTE_INFO* info) override {
    info->box = boxes[at];
    info->noteType = 0;
    info->note = new wchar_t[6];
    std::wcscpy(info->note, at == 0 ? L"first" : L"other");
    return 0;
  }
  void FreeFootnoteInfo(QVE_FOOTNOTE_INFO* info) override {
    delete[] info->note;
    info->note = nullptr;
  }
  QV_FLOWPOSITION GetCurrentPosition() override { return {}; }
};

class FakeGallery : public IQVEGallery {
 public:
  uint32_t titles = 2;
  FakeFootnoteIterator notes;
  int titleRenders = 0;
  QV_FLOWPOSITION GetBeginPosition() override { return {}; }
  QV_FLOWPOSITION GetEndPosition() override { return {}; }
  QV_BOX GetBoundary() override { return QV_BOX(0, 0, 100, 100); }
  QV_BOX GetImageBoundary() override { return QV_BOX(10.4, 10, 90, 60.6); }
  QV_BOX GetImageBoundaryInGallery() override { return {}; }
  QV_BOX GetFirstTitleBoundary() override { return {}; }
  QV_BOX GetFirstTitleBoundaryInGallery() override { return QV_BOX(0, 60, 80, 75); }
  QV_BOX GetSecondTitleBoundary() override { return {}; }
  QV_BOX GetSecondTitleBoundaryInGallery() override { return QV_BOX(0, 75, 80, 90); }
  uint32_t GetCellCount() override { return 3; }
  uint32_t GetTitleCount() override { return titles; }
  void SetCurActiveCell(int32_t) override {}
  int32_t GetCurActiveCell() override { return 1; }
  int32_t RenderCellByIndex(int32_t, const QVE_RENDER_OPTION*) override { return 1; }
  int32_t RenderCellImageByIndex(int32_t, const QVE_RENDER_OPTION*) override { return 1; }
  int32_t RenderFirstTitleByCellIndex(int32_t, const QVE_RENDER_OPTION* o) override {
    ++titleRenders;
    return o->bitmap && o->bitmap->width == 80 ? 0 : 1;
  }
  int32_t RenderSecondTitleByCellIndex(int32_t, const QVE_RENDER_OPTION*) override {
    ++titleRenders;
    return 1;  // fails: an empty view at the title's place
  }
  int32_t GetImageInfoByCellIndex(int32_t, QVE_HITTEST_OBJECT_INFO* info) override {
    info->kind = 5;
    return 0;
  }
  void FreeImageInfo(QVE_HITTEST_OBJECT_INFO*) override {}
  int32_t GetTextRects(const QV_FLOWPOSITION&, const QV_FLOWPOSITION&, QV_BOX**, int32_t*) override {
    return 1;
  }
  void FreeTextRects(QV_BOX*) override {}
  int32_t GetTextRangeByPoints(const QV_POS&, const QV_POS&, int32_t, QV_FLOWPOSITION*,
                               QV_FLOWPOSITION*) override {
    return 1;
  }
  int32_t HitTestText(const QV_POS&, int32_t, QV_FLOWPOSITION*, QV_FLOWPOSITION*) override {
    return 1;
  }
  int32_t HitTestFootnote(const QV_POS&, QVE_FOOTNOTE_INFO*) override { return 1; }
  void FreeFootnoteInfo(QVE_FOOTNOTE_INFO*) override {}
  IQVEFootnoteIterator* CreateFootnoteIterator() override {
    notes.at = -1;
    return &notes;
  }
  void DestroyFootnoteIterator(IQVEFootnoteIterator*) override { gCalls.push_back("destroy notes"); }
  int32_t HitTestLink(const QV_POS&, QVE_LINK_INFO*) override { return 1; }
  void FreeLinkInfo(QVE_LINK_INFO*) override {}
  IQVEHitableObjIterator* CreateHitableObjIterator() override { return nullptr; }
  void DestroyHitableObjIterator(IQVEHitableObjIterator*) override {}
  IQVEImageIterator* CreateImageIterator() override { return nullptr; }
  void DestroyImageIterator(IQVEImageIterator*) override {}
};

class FakeGalleries : public IQVEGalleryIterator {
 public:
  FakeGallery gallery;
  int left = 1;
  bool MoveToNext() override { return left-- > 0; }
  int32_t GetCurrentGallery(IQVEGallery** out) override {
    *out = &gallery;
    return 0;
  }
  void ReleaseGallery(IQVEGallery*) override { gCalls.push_back("release gallery"); }
};

TEST(QVEGalleryWrapper, TitlesNotesAndTheRelayout) {
  UIGraphicsSetMainScreenScale(1);
  gCalls.clear();
  FakeGalleries fake;
  auto page = QVEPageWrapper::new_();
  auto walk = QVEGalleryIteratorWrapper::alloc()->initWithHandle_pageHandle(&fake, page);
  ASSERT_TRUE(walk->moveToNext());
  auto info = walk->getCurrentGalleryInfo();
  EXPECT_EQ(info->objType(), 7u);
  auto gallery = as<QVEGalleryWrapper>(info->otherPoint());
  ASSERT_TRUE(gallery);
  EXPECT_EQ(info->boundingBox(), CGRectMake(10, 10, 80, 51));
  EXPECT_EQ(gallery->cellCount(), 3);
  EXPECT_EQ(gallery->getImageInfoByCellIndex(0)->objType(), 2u);

  const struct {
    uint32_t titles;
    size_t views;
  } counts[] = {{0, 0}, {1, 1}, {2, 2}};
  for (const auto& c : counts) {
    fake.gallery.titles = c.titles;
    auto views = gallery->getTitlesByCellIndex_pageColorMode(0, 0);
    ASSERT_EQ(views->count(), c.views) << c.titles;
    if (c.views > 0) {
      auto first = as<UIImageView>(views->objectAtIndex(0));
      EXPECT_TRUE(first->image());
      EXPECT_EQ(first->frame(), CGRectMake(0, 60, 80, 15));
    }
    if (c.views > 1) {
      auto second = as<UIImageView>(views->objectAtIndex(1));
      EXPECT_FALSE(second->image());
      EXPECT_EQ(second->frame(), CGRectMake(0, 75, 80, 15));
    }
  }

  // A note at (40, 40)-(44, 48): a touch 10 points off its edge still hits.
  fake.gallery.notes.boxes = {QV_BOX(40, 40, 44, 48), QV_BOX(200, 200, 210, 210)};
  const struct {
    CGPoint point;
    uint64_t type;
  } touches[] = {{CGPointMake(42, 44), 8}, {CGPointMake(53.5, 57.5), 8},
                 {CGPointMake(55, 44), QVEHitTestObjectInfo::kNoObject}};
  for (const auto& t : touches) {
    gCalls.clear();
    auto hit = gallery->hitTestFootNoteInfoByPoint(t.point);
    EXPECT_EQ(hit->objType(), t.type) << t.point.x;
    if (t.type == 8) {
      EXPECT_EQ(std::string(hit->altText()->UTF8String()), "first");
      EXPECT_EQ(hit->boundingBox(), CGRectMake(30, 30, 24, 28));
    }
    EXPECT_EQ(gCalls, std::vector<std::string>{"destroy notes"});
  }
  EXPECT_EQ(QVEGalleryWrapper::zoomInBoundingBox(CGRectMake(5, 5, 1, 1)),
            CGRectMake(-5, -5, 21, 21));

  // The relayout gives the galleries back, then the walk ends.
  gCalls.clear();
  NSNotificationCenter::defaultCenter()->postNotificationName_object(
      NSString::stringWithUTF8String(kSorvelNotifyWillRelayoutText), nullptr);
  EXPECT_EQ(gCalls, std::vector<std::string>{"release gallery"});
  EXPECT_FALSE(walk->galleryIteratorHandle());
  EXPECT_FALSE(walk->moveToNext());
  EXPECT_EQ(gallery->cellCount(), 0);
  EXPECT_EQ(gallery->getTitlesByCellIndex_pageColorMode(0, 0)->count(), 0u);
}

}  // namespace
