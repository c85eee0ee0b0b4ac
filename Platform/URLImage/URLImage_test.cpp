// Image views and buttons loading URLs from a local server: the
// placeholder first, then the image; failures keep the placeholder; a
// reused cell shows only its latest cover; a cancelled load calls nothing;
// memory answers on the same turn.
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "Platform/Net/Header/ImageDownloadCache.h"
#include "Platform/Net/Header/LocalHTTPServer.h"
#include "Platform/Net/Header/NetEngine.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/URLImage/Header/URLImage.h"

namespace {

namespace IV = UIImageView_URLImage;

Ref<UIImage> Solid(CGSize size, const Ref<UIColor>& color) {
  UIGraphicsBeginImageContextWithOptions(size, true, 1);
  color->setFill();
  UIRectFill(CGRectMake(0, 0, size.width, size.height));
  return UIGraphicsEndImageContextTakingImage();
}

Ref<UIColor> CoverColor(int i) { return UIColor::colorWithHue_saturation_brightness_alpha((i % 10) / 10.0, 0.6, 0.85, 1); }

// Holds the answers of /held/ until opened.
class Gate {
 public:
  void wait() {
    std::unique_lock<std::mutex> lock(m_);
    ++held_;
    cv_.notify_all();
    cv_.wait(lock, [&] { return open_; });
  }
  void open() {
    std::lock_guard<std::mutex> lock(m_);
    open_ = true;
    cv_.notify_all();
  }
  bool waitForHeld(int n) {
    std::unique_lock<std::mutex> lock(m_);
    return cv_.wait_for(lock, std::chrono::seconds(20), [&] { return held_ >= n; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = false;
  int held_ = 0;
};

class URLImageTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    ImageDownloadCache::sharedCache()->clearMemory();
    for (int i = 0; i < 40; ++i) {
      auto png = UIImagePNGRepresentation(Solid({30, 40}, CoverColor(i)));
      covers_[i].assign(static_cast<const char*>(png->bytes()), png->length());
    }
    server_.route("GET", R"(/cover/(\d+))", [this](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
      ++requests_;
      out.body = covers_[std::stoi(r.matches[0]) % 40];
      out.contentType = "image/png";
    });
    server_.route("GET", R"(/held/(\d+))", [this](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
      ++requests_;
      gate_.wait();
      out.body = covers_[std::stoi(r.matches[0]) % 40];
      out.contentType = "image/png";
    });
    server_.route("GET", "/broken", [](const LocalHTTPRequest&, LocalHTTPResponse& out) {
      out.body = "\x89PNG but not really";
      out.contentType = "image/png";
    });
    server_.route("GET", "/missing", [](const LocalHTTPRequest&, LocalHTTPResponse& out) { out.status = 404; });
    ASSERT_GT(server_.start(), 0);
    placeholder_ = Solid({30, 40}, UIColor::lightGrayColor());
  }
  void TearDown() override {
    gate_.open();
    NetEngine::shared().waitUntilIdle();
    server_.stop();
    ImageDownloadCache::sharedCache()->clearMemory();
    UITestCase::TearDown();
  }
  Ref<NSURL> url(const std::string& path) {
    return NSURL::URLWithString(NSString::fromUTF8("http://127.0.0.1:" + std::to_string(server_.port()) + path));
  }
  // The first pixel's colour of what the view shows, as 0xRRGGBB.
  static uint32_t Pixel(const Ref<UIImage>& image) {
    if (!image) return 0;
    const TestKit::Pixel p = TestKit::pixelAt(image, 0, 0);
    return (uint32_t{p.r} << 16) | (uint32_t{p.g} << 8) | p.b;
  }
  uint32_t coverPixel(int i) { return Pixel(UIImage::imageWithData(NSData::dataWithBytes_length(covers_[i].data(), covers_[i].size()))); }

  LocalHTTPServer server_;
  Gate gate_;
  std::string covers_[40];
  std::atomic<int> requests_{0};
  Ref<UIImage> placeholder_;
};

TEST_F(URLImageTest, PlaceholderThenImageOrPlaceholderKept) {
  struct Case {
    const char* path;
    bool loads;
    NSInteger error;
  };
  const Case cases[] = {
      {"/cover/3", true, 0},
      {"/broken", false, NSURLErrorCannotDecodeContentData},
      {"/missing", false, 404},  // the status, from the connection
      {nullptr, false, NSURLErrorBadURL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path ? c.path : "nil");
    auto view = UIImageView::alloc()->initWithFrame(CGRectMake(0, 0, 30, 40));
    int calls = 0;
    Ref<NSError> error;
    Ref<UIImage> got;
    IV::setImageWithURL_placeholderImage_completed(view, c.path ? url(c.path) : nullptr, placeholder_,
                                                   [&](const Ref<UIImage>& image, const Ref<NSError>& e, bool, const Ref<NSURL>&) {
                                                     ++calls;
                                                     got = image;
                                                     error = e;
                                                   });
    EXPECT_EQ(view->image(), placeholder_);
    ASSERT_TRUE(NetEngine::shared().waitUntilIdle());
    TestKit::runUntilIdle();
    EXPECT_EQ(calls, 1);
    if (c.loads) {
      EXPECT_FALSE(error);
      EXPECT_EQ(view->image(), got);
      EXPECT_EQ(Pixel(view->image()), coverPixel(3));
    } else {
      EXPECT_EQ(view->image(), placeholder_);
      EXPECT_FALSE(got);
      ASSERT_TRUE(error);
      EXPECT_EQ(error->code(), c.error);
    }
  }
}

TEST_F(URLImageTest, MemoryAnswersOnTheSameTurnAndOneDownloadServesTwoViews) {
  auto a = UIImageView::new_(), b = UIImageView::new_();
  IV::setImageWithURL_placeholderImage(a, url("/cover/7"), placeholder_);
  IV::setImageWithURL_placeholderImage(b, url("/cover/7"), placeholder_);
  ASSERT_TRUE(NetEngine::shared().waitUntilIdle());
  EXPECT_EQ(requests_.load(), 1);
  EXPECT_EQ(a->image(), b->image());
  EXPECT_NE(a->image(), placeholder_);
  auto c = UIImageView::new_();
  bool fromCache = false;
  IV::setImageWithURL_placeholderImage_completed(c, url("/cover/7"), placeholder_,
                                                 [&](const Ref<UIImage>&, const Ref<NSError>&, bool cached, const Ref<NSURL>&) {
                                                   fromCache = cached;
                                                 });
  EXPECT_TRUE(fromCache);  // before the call returned
  EXPECT_EQ(c->image(), a->image());
  EXPECT_EQ(requests_.load(), 1);
}

// Another user of the shared cache loaded a cover before any view here set
// the decoder: the cache holds its bytes, which still show, from memory and
// from a download alike.
TEST_F(URLImageTest, BytesTheCacheHoldsWithoutTheDecoderStillShow) {
  auto cache = ImageDownloadCache::sharedCache();
  cache->setDecoder(nullptr);
  auto owner = NSObject::new_();
  id first;
  cache->loadImageWithURL_forOwner_completion(url("/cover/9"), owner.get(),
                                              [&first](const id& loaded, const Ref<NSError>&, bool) { first = loaded; });
  ASSERT_TRUE(NetEngine::shared().waitUntilIdle());
  TestKit::runUntilIdle();
  ASSERT_TRUE(as<NSData>(first)) << "the cache kept the bytes";
  auto fromMemory = UIImageView::new_(), downloaded = UIImageView::new_();
  IV::setImageWithURL_placeholderImage(fromMemory, url("/cover/9"), placeholder_);
  EXPECT_EQ(Pixel(fromMemory->image()), coverPixel(9));
  cache->clearMemory();
  cache->setDecoder(nullptr);
  IV::setImageWithURL_placeholderImage(downloaded, url("/cover/9"), placeholder_);
  ASSERT_TRUE(NetEngine::shared().waitUntilIdle());
  TestKit::runUntilIdle();
  EXPECT_EQ(Pixel(downloaded->image()), coverPixel(9));
  cache->setDecoder([](const Ref<NSData>& bytes) -> id { return UIImage::imageWithData(bytes); });
}

TEST_F(URLImageTest, CancelAndReaskCallNothingOld) {
  auto view = UIImageView::new_();
  std::vector<std::string> calls;
  auto note = [&](const char* what) {
    return [&calls, what](const Ref<UIImage>& image, const Ref<NSError>&, bool, const Ref<NSURL>&) {
      calls.push_back(std::string(what) + (image ? "+" : "-"));
    };
  };
  IV::setImageWithURL_placeholderImage_completed(view, url("/held/1"), placeholder_, note("held"));
  ASSERT_TRUE(gate_.waitForHeld(1));
  IV::cancelCurrentImageLoad(view);
  EXPECT_FALSE(IV::imageURL(view));
  EXPECT_EQ(ImageDownloadCache::sharedCache()->downloadsInFlight(), 0u);
  // Asked again, then the button's normal state beside it.
  IV::setImageWithURL_placeholderImage_completed(view, url("/cover/2"), placeholder_, note("cover"));
  auto button = UIButton::buttonWithType(UIButtonTypeCustom);
  UIButton_URLImage::setImageWithURL_forState_placeholderImage_completed(button, url("/cover/4"), UIControlStateNormal,
                                                                         placeholder_, note("button"));
  EXPECT_EQ(button->imageForState(UIControlStateNormal), placeholder_);
  gate_.open();
  ASSERT_TRUE(NetEngine::shared().waitUntilIdle());
  TestKit::runUntilIdle();
  std::sort(calls.begin(), calls.end());
  EXPECT_EQ(calls, (std::vector<std::string>{"button+", "cover+"}));
  EXPECT_EQ(Pixel(view->image()), coverPixel(2));
  EXPECT_EQ(Pixel(button->imageForState(UIControlStateNormal)), coverPixel(4));
  EXPECT_TRUE(IV::imageURL(view)->isEqual(url("/cover/2")));
}

TEST_F(URLImageTest, SixDownloadsAtOnceTheRestInTurn) {
  std::vector<Ref<UIImageView>> views;
  int loaded = 0;
  for (int i = 0; i < 10; ++i) {
    views.push_back(UIImageView::new_());
    IV::setImageWithURL_placeholderImage_completed(views.back(), url("/held/" + std::to_string(i)), placeholder_,
                                                   [&](const Ref<UIImage>& image, const Ref<NSError>&, bool, const Ref<NSURL>&) {
                                                     loaded += image ? 1 : 0;
                                                   });
  }
  auto cache = ImageDownloadCache::sharedCache();
  EXPECT_EQ(cache->downloadsInFlight(), 6u);
  ASSERT_TRUE(gate_.waitForHeld(6));
  // A cancelled one gives its turn to the next; a waiting one cancelled never starts.
  IV::cancelCurrentImageLoad(views[0]);
  IV::cancelCurrentImageLoad(views[9]);
  EXPECT_EQ(cache->downloadsInFlight(), 6u);
  views[8] = nullptr;  // a view that goes away takes its turn with it
  gate_.open();
  ASSERT_TRUE(NetEngine::shared().waitUntilIdle());
  TestKit::runUntilIdle();
  EXPECT_EQ(loaded, 7);
  EXPECT_EQ(requests_.load(), 8);  // the first cancelled had reached the server
  for (int i = 1; i < 8; ++i) EXPECT_EQ(Pixel(views[static_cast<size_t>(i)]->image()), coverPixel(i));
  EXPECT_EQ(views[9]->image(), placeholder_);
}

// A row of covers whose cells are reused while their first covers are
// still held by the server: each cell ends showing its own item's cover.
class CoverRow : public NSObject, public UICollectionViewDataSource {
  NS_CLASS(CoverRow, NSObject)
 public:
  std::function<Ref<NSURL>(NSInteger)> urlFor;
  Ref<UIImage> placeholder;
  NSInteger collectionView_numberOfItemsInSection(const Ref<UICollectionView>&, NSInteger) override { return 40; }
  Ref<UICollectionViewCell> collectionView_cellForItemAtIndexPath(const Ref<UICollectionView>& cv,
                                                                  const Ref<NSIndexPath>& p) override {
    auto cell = cv->dequeueReusableCellWithReuseIdentifier_forIndexPath("cover"_ns, p);
    auto iv = as<UIImageView>(cell->contentView()->viewWithTag(7));
    if (!iv) {
      iv = UIImageView::alloc()->initWithFrame(cell->contentView()->bounds());
      iv->setTag(7);
      iv->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
      cell->contentView()->addSubview(iv);
    }
    cell->setTag(p->item());
    IV::setImageWithURL_placeholderImage(iv, urlFor(p->item()), placeholder);
    return cell;
  }
};

TEST_F(URLImageTest, ReusedCellsShowOnlyTheirOwnCovers) {
  auto window = TestKit::makeKeyWindow();
  auto flow = UICollectionViewFlowLayout::new_();
  flow->setScrollDirection(UICollectionViewScrollDirectionHorizontal);
  flow->setItemSize({60, 80});
  flow->setSectionInset(UIEdgeInsetsMake(10, 10, 10, 10));
  auto row = UICollectionView::alloc()->initWithFrame_collectionViewLayout(CGRectMake(0, 100, 375, 100), flow);
  row->registerClass_forCellWithReuseIdentifier<UICollectionViewCell>("cover"_ns);
  row->setBackgroundColor(UIColor::whiteColor());
  auto source = CoverRow::new_();
  source->placeholder = placeholder_;
  // The covers first shown are held; later ones answer at once.
  source->urlFor = [this](NSInteger i) { return url((i < 6 ? "/held/" : "/cover/") + std::to_string(i)); };
  row->setDataSource(source);
  window->addSubview(row);
  TestKit::runUntilIdle();
  ASSERT_TRUE(gate_.waitForHeld(1));
  EXPECT_SNAPSHOT(row, "platform_url_placeholder");
  row->setContentOffset(CGPointMake(700, 0));
  TestKit::runUntilIdle();
  gate_.open();
  ASSERT_TRUE(NetEngine::shared().waitUntilIdle());
  TestKit::runUntilIdle();
  auto cells = row->visibleCells();
  ASSERT_GT(cells->count(), 3u);
  for (const id& o : *cells) {
    auto cell = std::static_pointer_cast<UICollectionViewCell>(o);
    const int item = static_cast<int>(cell->tag());
    SCOPED_TRACE(item);
    EXPECT_GE(item, 6);
    auto iv = as<UIImageView>(cell->contentView()->viewWithTag(7));
    EXPECT_EQ(Pixel(iv->image()), coverPixel(item));
  }
}

}  // namespace
