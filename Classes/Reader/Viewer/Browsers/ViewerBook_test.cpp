// The viewers over a book made by the test, its pictures from corpus books
// (skipped when those are absent).
#include <gtest/gtest.h>

#include <string>

#include "Classes/Reader/Viewer/Header/QVReadingImageModel.h"
#include "Classes/Reader/Viewer/Browsers/ViewerBook_test.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/TestKit/Header/TestKit.h"

namespace {

using viewer_test::PageElements;
using viewer_test::ViewerBook;

std::string U(const Ref<NSString>& s) { return s ? s->utf8() : "<nil>"; }

class ViewerBookTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    TestKit::useProfile("iphone6plus");
    book = std::make_unique<ViewerBook>();
    if (!book->open(414, 736, 3, false)) GTEST_SKIP() << "corpus books or fonts missing";
    elements = PageElements::new_();
    page = book->page(0, 0);
    ASSERT_TRUE(page);
  }
  void TearDown() override {
    elements = nullptr;
    page = nullptr;
    book.reset();
    UITestCase::TearDown();
  }
  Ref<QVReadingImageModel> GalleryModel() {
    auto galleries = page->getGalleryIteratorWrapper();
    if (!galleries || !galleries->moveToNext()) return nullptr;
    auto info = galleries->getCurrentGalleryInfo();
    elements->gallery = as<QVEGalleryWrapper>(info->otherPoint());
    keep.push_back(galleries);
    return QVReadingImageModel::alloc()->initWithDatasource_objInfo(Weak<QVReadingImageDataSource>(elements), info);
  }
  Ref<QVReadingImageModel> BlockModel() {
    auto blocks = page->getImgBlockIteratorWrapper();
    while (blocks && blocks->moveToNext()) {
      auto info = blocks->getCurImgBlockInfo();
      if (info && info->objType() == kQVImageObjTypeImageBlock) {
        keep.push_back(blocks);
        elements->callouts = as<QVEImageBlockInfo>(info->otherPoint())->multiCalloutWrapper();
        return QVReadingImageModel::alloc()->initWithDatasource_objInfo(Weak<QVReadingImageDataSource>(elements),
                                                                       info);
      }
    }
    return nullptr;
  }
  std::unique_ptr<ViewerBook> book;
  Ref<PageElements> elements;
  Ref<QVEPageWrapper> page;
  std::vector<id> keep;
};

TEST_F(ViewerBookTest, ModelsOverTheBooksGalleryAndImageBlock) {
  auto gallery = GalleryModel();
  ASSERT_TRUE(gallery);
  EXPECT_EQ(gallery->getCellCount(), 3);
  EXPECT_EQ(U(gallery->getMainTitleByIndex(0)), "(1/3) Haruko at the gate");
  EXPECT_EQ(U(gallery->getSubTitleByIndex(1)), "The second cell");
  EXPECT_EQ(U(gallery->getSubTitleByIndex(2)), "(1/3) A cell with a caption only");
  auto second = gallery->getImageByIndex(1);
  ASSERT_TRUE(second);
  EXPECT_NE(second, gallery->getImageByIndex(0));
  gallery->setCellIndex(2);
  EXPECT_EQ(elements->gallery->curActiveCell(), 2);
  EXPECT_EQ(U(gallery->getMainTitleByIndex(0)), "(3/3) Haruko at the gate");

  auto block = BlockModel();
  ASSERT_TRUE(block);
  EXPECT_EQ(block->getCellCount(), 4);
  EXPECT_EQ(block->getImageByIndex(3), block->getImageByIndex(0));
  EXPECT_EQ(U(block->getMainTitleByIndex(0)), "Upper left");
  EXPECT_EQ(U(block->getMainTitleByIndex(3)), "Lower right");
  EXPECT_EQ(U(block->getSubTitleByIndex(3)), "What the Lower right corner shows.");
  EXPECT_EQ(block->getCalloutBasicInfo(1)->imageScale(), 2);
  EXPECT_EQ(block->getCalloutBasicInfo(1)->target().x, 520);
}

}  // namespace
