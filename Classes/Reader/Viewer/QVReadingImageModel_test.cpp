#include "Classes/Reader/Viewer/Header/QVReadingImageModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "Platform/Graphics/Header/UIGraphics.h"

namespace {

Ref<UIImage> Picture(double w, double h) {
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(w, h), true, 1);
  auto image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image;
}

Ref<NSString> S(const char* s) { return s ? NSString::fromUTF8(s) : nullptr; }
std::string U(const Ref<NSString>& s) { return s ? s->utf8() : "<nil>"; }

Ref<QVEHitTestObjectInfo> Info(uint64_t type, const char* title, const char* caption, Ref<UIImage> image = nullptr,
                               CGRect box = CGRectZero, CGRect clip = CGRectZero) {
  auto info = QVEHitTestObjectInfo::new_();
  info->setObjType(type);
  auto image_info = ImageObjectInfo::new_();
  image_info->setMainTitle(S(title));
  image_info->setSubTitle(S(caption));
  image_info->setSrcImageData(image);
  info->setImageInfo(image_info);
  info->setBoundingBox(box);
  info->setClipBox(clip);
  return info;
}

// A reading view that answers a gallery's cells and records the cells it
// is told to show.
class Page : public NSObject, public QVReadingImageDataSource {
  NS_CLASS(Page, NSObject)
 public:
  std::map<int64_t, Ref<QVEHitTestObjectInfo>> cells;
  std::vector<int64_t> activeCells;
  Ref<QVEHitTestObjectInfo> readingImageModel_getImageInfoByIndex(M, int64_t i) override {
    auto it = cells.find(i);
    return it == cells.end() ? nullptr : it->second;
  }
  void readingImageModel_setCurrentCellIndex(M, int64_t i) override { activeCells.push_back(i); }
};

// A gallery of the given cells as the reading view makes it: cell 0 read
// at creation, the rest through the data source.
Ref<QVReadingImageModel> Gallery(const Ref<Page>& page, const std::vector<Ref<QVEHitTestObjectInfo>>& cells,
                                 int64_t current) {
  auto model = QVReadingImageModel::alloc()->initWithDatasource_objInfo(Weak<QVReadingImageDataSource>(page), cells[0]);
  model->setObjType(kQVImageObjTypeGallery);
  model->setChildCount(static_cast<int64_t>(cells.size()));
  model->setChildIndex(current);
  for (size_t i = 0; i < cells.size(); ++i) page->cells[static_cast<int64_t>(i)] = cells[i];
  return model;
}

TEST(ReadingImageModelTest, GalleryTitlesCarryTheCurrentCellNumber) {
  auto page = Page::new_();
  std::vector<Ref<QVEHitTestObjectInfo>> cells = {
      Info(2, "Harbour", "At dawn"), Info(2, "", "Only a caption"), Info(2, nullptr, nullptr),
      Info(2, "Only a title", ""), Info(2, "Fifth", "Last")};
  struct Case {
    int64_t current, index;
    const char *title, *caption;
  } cases[] = {
      {0, 0, "(1/5) Harbour", "At dawn"},
      {0, 1, "", "(1/5) Only a caption"},  // no title: the number goes before the caption
      {0, 2, "<nil>", "(1/5) "},             // neither: the number alone
      {0, 3, "(1/5) Only a title", ""},
      {2, 0, "(3/5) Harbour", "At dawn"},  // always the current cell's number
      {2, 4, "(3/5) Fifth", "Last"},
      {2, 5, "<nil>", "<nil>"},  // past the end
      {2, -1, "<nil>", "<nil>"},
  };
  for (const auto& c : cases) {
    auto model = Gallery(page, cells, c.current);
    EXPECT_EQ(U(model->getMainTitleByIndex(c.index)), c.title) << c.current << "/" << c.index;
    EXPECT_EQ(U(model->getSubTitleByIndex(c.index)), c.caption) << c.current << "/" << c.index;
  }
}

TEST(ReadingImageModelTest, ImagesAndBoxesPerChild) {
  auto page = Page::new_();
  auto base = Picture(80, 60), second = Picture(40, 30);
  const CGRect box0 = CGRectMake(10, 20, 80, 60), box1 = CGRectMake(100, 20, 40, 30);
  auto gallery = Gallery(page, {Info(2, "a", "b", base, box0, CGRectMake(0, 0, 80, 60)),
                                Info(2, "c", "d", second, box1, CGRectZero)},
                         0);
  EXPECT_EQ(gallery->getImageByIndex(0), base);
  EXPECT_EQ(gallery->getImageByIndex(1), second);
  EXPECT_EQ(gallery->getImageByIndex(2), nullptr);
  EXPECT_TRUE(CGRectEqualToRect(gallery->getBoundingBoxByIndex(1), box1));
  EXPECT_TRUE(CGRectEqualToRect(gallery->getClipBoxByIndex(1), CGRectMake(0, 0, 40, 30)));  // empty: whole
  EXPECT_TRUE(CGRectEqualToRect(gallery->getBoundingBoxByIndex(7), CGRectZero));

  // Every callout of an image block shows the block's base image.
  auto block = QVReadingImageModel::alloc()->initWithDatasource_objInfo(Weak<QVReadingImageDataSource>(page),
                                                                       Info(2, "t", "c", base, box0));
  block->setObjType(kQVImageObjTypeImageBlock);
  block->setChildCount(4);
  EXPECT_EQ(block->getCellCount(), 4);
  for (int64_t i = 0; i < 4; ++i) EXPECT_EQ(block->getImageByIndex(i), base) << i;
  EXPECT_EQ(block->getImageByIndex(4), nullptr);

  // A single image: an empty or unreadable clip box is the whole image.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (CGRect clip : {CGRectZero, CGRectMake(5, 5, 0, 10), CGRectMake(0, 0, -3, 10)}) {
    auto single = QVReadingImageModel::alloc()->initWithDatasource_objInfo(
        Weak<QVReadingImageDataSource>(page), Info(2, "t", "c", base, box0, clip));
    EXPECT_TRUE(CGRectEqualToRect(single->getClipBoxByIndex(0), CGRectMake(0, 0, 80, 60)));
  }
  auto single = QVReadingImageModel::alloc()->initWithDatasource_objInfo(Weak<QVReadingImageDataSource>(page),
                                                                        Info(2, "t", "c", base, box0));
  single->setClipBox(CGRectMake(0, 0, nan, 10));
  EXPECT_TRUE(CGRectEqualToRect(single->getClipBoxByIndex(0), CGRectMake(0, 0, 80, 60)));
  single->setClipBox(CGRectMake(40, 0, 40, 60));
  EXPECT_TRUE(CGRectEqualToRect(single->getClipBoxByIndex(0), CGRectMake(40, 0, 40, 60)));
  // An enlarged form wins over the stored picture.
  auto info = Info(2, "t", "c", base);
  auto big = Picture(160, 120);
  info->imageInfo()->setExtImageData(big);
  EXPECT_EQ(QVReadingImageModel::imageOfInfo(info), big);
}

TEST(ReadingImageModelTest, QuestionsForTheDataSource) {
  auto page = Page::new_();
  auto model = Gallery(page, {Info(2, "a", ""), Info(2, "b", ""), Info(2, "c", "")}, 0);
  model->setCellIndex(0);  // the same cell: nothing sent
  EXPECT_TRUE(page->activeCells.empty());
  model->setCellIndex(2);
  model->setCellIndex(2);
  EXPECT_EQ(page->activeCells, std::vector<int64_t>{2});
  EXPECT_TRUE(model->indexInRange(1));
  EXPECT_FALSE(model->indexInRange(0));
  EXPECT_FALSE(model->indexInRange(3));

  auto single = QVReadingImageModel::alloc()->initWithDatasource_objInfo(Weak<QVReadingImageDataSource>(page),
                                                                        Info(2, "t", "c"));
  EXPECT_EQ(single->hitTestFootnoteWithPoint(CGPointMake(1, 1)), nullptr);
  auto link = single->hitTestLinkWithPoint(CGPointMake(1, 1));
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->linkType(), 0u);

  // The reading view is gone: callouts come back all zero, the cell still moves.
  Ref<QVReadingImageModel> orphan;
  {
    auto gone = Page::new_();
    orphan = Gallery(gone, {Info(2, "a", ""), Info(2, "b", "")}, 0);
  }
  auto callout = orphan->getCalloutBasicInfo(0);
  ASSERT_NE(callout, nullptr);
  EXPECT_EQ(callout->imageScale(), 0);
  EXPECT_EQ(callout->width(), 0);
  EXPECT_EQ(orphan->getImageByIndex(1), nullptr);
  EXPECT_EQ(orphan->getCalloutTitle(0), nullptr);
  orphan->setCellIndex(1);
  EXPECT_EQ(orphan->getCellIndex(), 1);
}

}  // namespace
