// The long image's and the digest card's tests: the social device with the
// app bundle's pictures, the engines for the text pictures, a library, and
// pictures the local service serves.
#pragma once

#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/Fonts/Header/FontManager.h"
#include "Classes/Library/Header/BookInfo.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/SNS/Tests/SNSTestSupport.h"
#include "Platform/Graphics/Header/CGImage.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/Graphics/Header/UIImage.h"
#include "Platform/Net/Header/ImageDownloadCache.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UIScreen.h"
#include "Service/Core/Header/StartImageRoutes.h"

namespace long_image_test {

// A digest record that answers its passage and note by name, as the
// library's digest does for the modules below it.
class NamedDigest : public NSObject {
  NS_CLASS(NamedDigest, NSObject)
 public:
  Ref<NSString> content() { return content_; }
  Ref<NSString> notes() { return notes_; }
  static void registerMethods(NSMethodTable& t) {
    t.add("content", &NamedDigest::content);
    t.add("notes", &NamedDigest::notes);
  }
  Ref<NSString> content_, notes_;
};

inline Ref<NamedDigest> Digest(const char* content, const char* notes) {
  auto d = NamedDigest::new_();
  if (content) d->content_ = NSString::fromUTF8(content);
  if (notes) d->notes_ = NSString::fromUTF8(notes);
  return d;
}

// 2026-12-31 16:00 in Shanghai, the profiles' time zone.
inline constexpr double kRenderDay = 1798704000;

class LongImageTestCase : public sns_test::SNSTestCase {
 protected:
  void SetUp() override {
    SNSTestCase::SetUp();
    if (!app_fonts::FontManager::fontFilePathPalatino() || !app_fonts::FontManager::fontFilePathFzlth())
      GTEST_SKIP() << "fonts-urw-base35 or fonts-wqy-microhei missing";
    UIImageSetNamedImageFolders({std::string(SORVEL_APP_BUNDLE) + "/Images"});
    DocKernelAdapter::setScreenProvider(nullptr);
    ASSERT_TRUE(DocKernelAdapter::initialize(NSString::fromUTF8(SORVEL_BINARY_DIR)));
    engines_ = true;
    ImageDownloadCache::sharedCache()->clearMemory();
    RunLoop::main().setVirtualWallTime(kRenderDay);
    BookManager::registerWithAccountManager();
  }
  void TearDown() override {
    if (engines_) {
      settle();
      ImageDownloadCache::sharedCache()->clearMemory();
      UIImageSetNamedImageFolders({});
      EXPECT_TRUE(DocKernelAdapter::destroy());
    }
    SNSTestCase::TearDown();
  }

  // A picture of one colour with a darker band, w x h points at scale 1.
  static Ref<UIImage> Drawn(double w, double h, int r, int g, int b) {
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(w, h), true, 1);
    CGContextRef c = UIGraphicsGetCurrentContext();
    CGContextSetRGBFillColor(c, r / 255.0, g / 255.0, b / 255.0, 1);
    CGContextFillRect(c, CGRectMake(0, 0, w, h));
    CGContextSetRGBFillColor(c, r / 510.0, g / 510.0, b / 510.0, 1);
    CGContextFillRect(c, CGRectMake(0, h * 0.7, w, h * 0.1));
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
  }
  // Served by the service's picture route; the address answered.
  Ref<NSString> serve(const std::string& name, const Ref<UIImage>& image) {
    auto png = UIImagePNGRepresentation(image);
    EXPECT_TRUE(StartImageRoutes::addPicture(service->service(), name,
                                             std::string(static_cast<const char*>(png->bytes()), png->length())));
    return NSString::fromUTF8(pic(name));
  }
  std::string pic(const std::string& name) const { return service->url(std::string(kPicPath) + name); }
  static constexpr const char* kPicPath = "/hs/v0/startimage/pic/";
  // A library record of the signed-out library.
  void addBook(const char* bookID, const char* title, const char* author, const Ref<NSString>& coverURL) {
    auto book = BookInfo::alloc()->init();
    book->setBookID(NSString::fromUTF8(bookID));
    book->setTitle(NSString::fromUTF8(title));
    book->setAuthor(NSString::fromUTF8(author));
    book->setBookURL(NSString::fromUTF8(std::string(bookID) + ".epub"));
    book->setFormat(3);
    book->setCoverURL(coverURL);
    ASSERT_TRUE(hub()->bookManager());
    ASSERT_TRUE(hub()->bookManager()->insertBooks(NSArray::of({book})));
  }
  // The picture shown one pixel to a pixel at the profile's scale.
  static Ref<UIView> Shown(const Ref<UIImage>& image) {
    const double s = UIScreen::mainScreen()->scale();
    const double w = static_cast<double>(CGImageGetWidth(image->CGImage())), h = static_cast<double>(CGImageGetHeight(image->CGImage()));
    auto v = UIImageView::alloc()->initWithFrame(CGRectMake(0, 0, w / s, h / s));
    v->setImage(image);
    return v;
  }

 private:
  bool engines_ = false;
};

}  // namespace long_image_test
