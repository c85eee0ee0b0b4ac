#include "Classes/Reader/ImageBrowser/Header/QVImageView.h"

#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/TestKit/Header/TestKit.h"

namespace {

Ref<UIImage> Checker() {
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(8, 8), true, 1);
  auto c = UIGraphicsGetCurrentContext();
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      CGContextSetFillColorWithColor(c, ((x + y) % 2 ? UIColor::blackColor() : UIColor::whiteColor())->CGColor());
      CGContextFillRect(c, CGRectMake(x, y, 1, 1));
    }
  auto image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image;
}

using QVImageViewTest = TestKit::UITestCase;

TEST_F(QVImageViewTest, BlursOnlyWithARadiusAndAnnouncesEveryImage) {
  auto view = QVImageView::alloc()->initWithFrame(CGRectMake(0, 0, 8, 8));
  int heard = 0;
  auto token = NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
      nsstr(kQVImageViewDidSetImageNotification), view, nullptr, [&](const Ref<NSNotification>&) { ++heard; });
  auto image = Checker();
  view->setImage(image);
  EXPECT_EQ(view->image(), image) << "radius 0 shows the image unchanged";
  view->setImage(nullptr);
  EXPECT_FALSE(view->image());
  view->setBlurRaius(2);
  view->setImage(image);
  ASSERT_TRUE(view->image());
  EXPECT_NE(view->image(), image);
  // A blurred checker has no pure black or white pixel left in the middle.
  auto px = TestKit::pixelAt(view->image(), 4, 4);
  EXPECT_FALSE(px.near(0, 0, 0) || px.near(255, 255, 255));
  EXPECT_EQ(heard, 3) << "nil included";
  NSNotificationCenter::defaultCenter()->removeObserver(token);
}

}  // namespace
