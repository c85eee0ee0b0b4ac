#include <gtest/gtest.h>

#include "Classes/Bookshelf/Header/BookCoverCellView.h"
#include "Classes/Bookshelf/Header/ShelfCoverImageView.h"
#include "Classes/Bookshelf/ShelfSupport_test.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/Net/Header/ImageDownloadCache.h"
#include "Platform/Net/Header/LocalHTTPServer.h"
#include "Platform/Net/Header/NetEngine.h"
#include "Platform/UIKit/Header/UIRender.h"

using namespace shelf_test;

namespace {

Ref<BookCoverCellView> Build(const Ref<BookInfo>& book, bool selected = false) {
  auto view = BookCoverCellView::alloc();
  const CGSize box = BookCoverCellView::coverBoxSize();
  view->initWithFrame(CGRectMake(0, 0, box.width + 8, box.height + 60));
  view->setSelected(selected);
  view->buildWithBookInfo(book);
  return view;
}

TEST_F(ShelfTest, CoverBoxAndFrames) {
  hub->userSetting()->setShowReadingProgress(false);
  struct Case {
    const char* profile;
    CGFloat w, h, t;
  };
  for (const Case& c : {Case{"iphone4", 84, 112, 30}, Case{"iphone6", 90, 120, 30}, Case{"iphone6plus", 96, 128, 36},
                        Case{"ipad", 135, 180, 46}}) {
    SCOPED_TRACE(c.profile);
    TestKit::useProfile(c.profile);
    EXPECT_EQ(BookCoverCellView::coverBoxSize(), CGSizeMake(c.w, c.h));
    auto view = Build(addBook("Frames"));
    // Before the first fit the cover fills the box; the fit puts it 4 in and 2 down.
    EXPECT_EQ(view->coverView()->frame(), CGRectMake(0, 0, c.w, c.h));
    view->resizeCover();
    EXPECT_EQ(view->coverView()->frame(), CGRectMake(4, 2, c.w, c.h));
    EXPECT_EQ(view->maskView()->frame(), CGRectMake(0, 0, c.w + 8, c.h + 8));
    EXPECT_EQ(view->titleView()->frame(), CGRectMake(4, c.h + 12, c.w, c.t));
    // A wide picture stands centred on the bottom of the box.
    view->coverView()->setFrame(CGRectMake(0, 0, 2 * c.w, c.h));
    view->resizeCover();
    const CGFloat h2 = std::round(c.h / 2);
    EXPECT_EQ(view->coverView()->frame(), CGRectMake(4, c.h - h2 + 2, c.w, h2));
    EXPECT_EQ(view->maskView()->frame(), CGRectMake(0, c.h - h2, c.w + 8, h2 + 8));
  }
}

TEST_F(ShelfTest, CoverDownloadStates) {
  auto downloads = RecordingDownloadManager::new_();
  struct Case {
    NSInteger status;
    bool indicator, animating;
    float progress;
    const char* name;
  };
  const Case cases[] = {
      {0, true, false, 0, "not-started"}, {1, true, false, 0.45f, "waiting"},  {2, true, true, 0.45f, "downloading"},
      {3, true, false, 0, "paused"},      {4, true, false, 0, "failed"},       {5, false, false, 0, "downloaded"},
      {6, false, false, 0, "updatable"},  {7, true, false, 0, "suspended"},
  };
  for (const char* profile : {"iphone6plus", "ipad"}) {
    TestKit::useProfile(profile);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(profile) + " " + c.name);
      auto book = addBook(std::string("State ") + c.name, 0, c.status, "full", 0x11);
      book->setLoadedBytes(45);
      book->setTotalBytes(100);
      auto view = Build(book);
      view->resizeCover();
      auto d = view->downloadIndicator();
      ASSERT_EQ(d != nullptr, c.indicator);
      EXPECT_FALSE(view->uploadIndicator());
      if (d) {
        EXPECT_EQ(d->animating(), c.animating);
        EXPECT_FLOAT_EQ(d->progress(), c.progress);
        EXPECT_EQ(d->superview(), view->coverView());
        EXPECT_EQ(d->frame(), view->coverView()->bounds());
      }
      TestKit::advance(0.3);
      Keep(view, std::string("cover-") + c.name);
      // Finished later: the badge goes and its animation stops.
      book->setDownloadStatus(5);
      view->setStatusIndicator();
      EXPECT_FALSE(view->downloadIndicator());
      if (d) {
        EXPECT_FALSE(d->animating());
      }
    }
  }
  // A book with no bytes yet shows no progress.
  auto empty = addBook("No bytes", 0, 2, "full", 0x11);
  auto view = Build(empty);
  EXPECT_FLOAT_EQ(view->downloadIndicator()->progress(), 0);
}

TEST_F(ShelfTest, CoverMarkersBadgesAndTick) {
  struct Case {
    const char* contentType;
    NSInteger format, bookType;
    const char* top;
    const char* bottom;
  };
  const Case cases[] = {
      {"full", 3, 1, nullptr, nullptr},
      {"trial", 3, 1, "v3_shelf_trial", nullptr},
      {"recommended", 3, 1, "v3_shelf_recommended", nullptr},
      {"full", 2, 1, nullptr, "bookcover_pdf"},
      {"full", 2, 3, nullptr, "bookcover_comic"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.contentType) + " " + std::to_string(c.format) + " " + std::to_string(c.bookType));
    auto book = addBook("Marked", 0, 5, c.contentType, 0x11);
    book->setFormat(c.format);
    book->setBookType(c.bookType);
    auto view = Build(book);
    EXPECT_EQ(view->rightTopMarker() != nullptr, c.top != nullptr);
    if (c.top) {
      EXPECT_EQ(S(view->rightTopMarkerName()), c.top);
      EXPECT_EQ(CGRectGetMaxX(view->rightTopMarker()->frame()), view->coverView()->bounds().size.width);
    }
    EXPECT_EQ(view->rightBottomMarker() != nullptr, c.bottom != nullptr);
    if (c.bottom) {
      EXPECT_EQ(S(view->rightBottomMarkerName()), c.bottom);
      const CGRect f = view->rightBottomMarker()->frame();
      EXPECT_EQ(f, CGRectMake(90 - 36 + 3, std::round(120 * 0.9 - 20), 36, 20));
      Keep(view, "marker-" + std::string(c.bottom));
    }
  }
  // New chapters of a serial.
  struct Badge {
    NSInteger n;
    const char* text;
  };
  for (const Badge& b : {Badge{0, ""}, Badge{-3, ""}, Badge{1, "1"}, Badge{99, "99"}, Badge{100, "N"}, Badge{512, "N"}}) {
    SCOPED_TRACE(b.n);
    auto serial = addBook("Serial", 0, 5, "full", 0x11);
    serial->setBookType(kBookTypeFiction);
    serial->setNumberOfNewChapters(b.n);
    auto view = Build(serial);
    auto badge = view->numberOfChaptersView();
    EXPECT_EQ(S(badge->badgeValue()), b.text);
    EXPECT_EQ(badge->container()->isHidden(), std::string(b.text).empty());
    if (!std::string(b.text).empty()) {
      EXPECT_EQ(badge->frame().origin, CGPointMake(2, 2));
    }
  }
  // The tick sits on the cover's top right corner, above all else.
  auto book = addBook("Selected");
  auto view = Build(book, true);
  view->resizeCover();
  view->setStatusIndicator();
  ASSERT_TRUE(view->selectIcon());
  EXPECT_FALSE(view->selectIcon()->isHidden());
  EXPECT_EQ(view->subviews()->lastObject(), view->selectIcon());
  EXPECT_EQ(view->selectIcon()->center(), CGPointMake(view->coverView()->frame().size.width + 4, 4));
  Keep(view, "cover-selected");
  auto floating = view->getBookCoverCellView();
  EXPECT_TRUE(floating->isSelected());
  EXPECT_TRUE(floating->selectIcon() && !floating->selectIcon()->isHidden());
  view->setSelected(false);
  view->setStatusIndicator();
  EXPECT_TRUE(view->selectIcon()->isHidden());
}

TEST_F(ShelfTest, CoverCaptionAndReadingProgress) {
  auto unread = addBook("Unread book");
  unread->setReadingProgress(-1);
  auto read = addBook("Read book");
  read->setReadingProgress(45);
  hub->userSetting()->setShowReadingProgress(false);
  auto view = Build(unread);
  EXPECT_FALSE(view->titleView()->subTitleAttrString());
  EXPECT_EQ(view->titleView()->frame().size.height, 30);
  EXPECT_EQ(S(view->titleView()->titleAttrString()->string()), "Unread book");
  hub->userSetting()->setShowReadingProgress(true);
  view = Build(unread);
  EXPECT_EQ(view->titleView()->frame().size.height, 45);
  EXPECT_EQ(S(view->titleView()->subTitleAttrString()->string()),
            S(NSLocalizedString("STRING_BOOKSHELF_UNREAD"_ns, nullptr)));
  view = Build(read);
  EXPECT_NE(S(view->titleView()->subTitleAttrString()->string()).find("45"), std::string::npos);
  Keep(view, "cover-progress");
}

TEST_F(ShelfTest, CoverChoice) {
  // A side-loaded book not on the device: the format's cover with title and author.
  auto away = addBook("Far away", 0, 0, "", 0x10);
  auto view = Build(away);
  ASSERT_TRUE(view->coverView()->image());
  EXPECT_FALSE(view->coverTitleLabel()->isHidden());
  EXPECT_EQ(S(view->coverTitleLabel()->text()), "Far away");
  EXPECT_EQ(view->coverTitleLabel()->numberOfLines(), 2);
  EXPECT_FALSE(view->rightBottomMarker());
  // On the device without a cover file: one is made and shown; never blank.
  auto here = addBook("On the device");
  std::filesystem::remove(S(AccountManager::bookCoverFile(here->bookID())));
  view = Build(here);
  ASSERT_TRUE(view->coverView()->image());
  EXPECT_TRUE(std::filesystem::exists(S(AccountManager::bookCoverFile(here->bookID()))));
  EXPECT_TRUE(view->coverTitleLabel()->isHidden());
  view->resizeCover();
  auto image = renderView(view, 2);
  // The cover's middle is painted, and the shadow frame darkens below the cover.
  const CGSize box = BookCoverCellView::coverBoxSize();
  EXPECT_EQ(TestKit::pixelAt(image, int((4 + box.width / 2) * 2), int((2 + box.height / 2) * 2)).a, 255);
  EXPECT_GT(TestKit::pixelAt(image, int((4 + box.width / 2) * 2), int((box.height + 4) * 2)).a, 0);
  Keep(view, "cover-generated");
}

TEST_F(ShelfTest, CombineHighlight) {
  auto view = Build(addBook("Target"));
  view->resizeCover();
  view->allowCombineCells(true);
  auto first = view->groupBackgroundView();
  ASSERT_TRUE(first);
  view->allowCombineCells(true);
  EXPECT_EQ(view->groupBackgroundView(), first);
  EXPECT_EQ(view->subviews()->firstObject(), first);
  EXPECT_EQ(first->center(), view->coverView()->center());
  EXPECT_EQ(first->transform().a, 1.1);
  TestKit::advance(0.3);
  Keep(view, "cover-highlighted");
  view->allowCombineCells(false);
  EXPECT_TRUE(view->groupBackgroundView());
  TestKit::advance(0.3);
  EXPECT_FALSE(view->groupBackgroundView());
  EXPECT_FALSE(first->superview());
}

}  // namespace

namespace {

// The shelf loads covers through the shared image cache; before any list set
// the cache's decoder it answers the bytes, which must still show.
TEST_F(ShelfTest, ACoverLoadedBeforeTheCacheHasADecoderShows) {
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(12, 16), true, 1);
  UIColor::redColor()->setFill();
  UIRectFill(CGRectMake(0, 0, 12, 16));
  auto picture = UIGraphicsEndImageContextTakingImage();
  auto png = UIImagePNGRepresentation(picture);
  const std::string bytes(static_cast<const char*>(png->bytes()), png->length());
  LocalHTTPServer server;
  server.route("GET", "/cover.png", [&bytes](const LocalHTTPRequest&, LocalHTTPResponse& out) {
    out.body = bytes;
    out.contentType = "image/png";
  });
  ASSERT_GT(server.start(), 0);
  auto cache = ImageDownloadCache::sharedCache();
  cache->clearMemory();
  cache->setDecoder(nullptr);
  auto view = ShelfCoverImageView::alloc()->initWithFrame(CGRectMake(0, 0, 12, 16));
  auto placeholder = UIImage::imageNamed("bookcover_default"_ns);
  view->setImageWithURL_placeholderImage(
      NSURL::URLWithString(NSString::fromUTF8("http://127.0.0.1:" + std::to_string(server.port()) + "/cover.png")),
      placeholder);
  ASSERT_TRUE(NetEngine::shared().waitUntilIdle());
  TestKit::runUntilIdle();
  ASSERT_TRUE(view->image());
  EXPECT_NE(view->image(), placeholder);
  EXPECT_EQ(view->image()->size(), CGSizeMake(12, 16));
  server.stop();
  cache->clearMemory();
  cache->setDecoder([](const Ref<NSData>& data) -> id { return UIImage::imageWithData(data); });
}

}  // namespace
