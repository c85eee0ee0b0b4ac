#include "Classes/Reader/Header/BookSetting.h"

#include <atomic>
#include <set>
#include <thread>

#include "Classes/Reader/ReaderTestUtil.h"

using namespace reader_test;

namespace {

class BookSettingTest : public ReaderTest {
 protected:
  std::set<std::string> keysOf(const std::string& path) {
    std::set<std::string> keys;
    auto d = as<NSDictionary>(
        NSPropertyListSerialization::propertyListWithContentsOfFile(nsstr(path), nullptr));
    if (!d) return keys;
    auto all = d->allKeys();
    for (const id& k : *all) keys.insert(as<NSString>(k)->utf8());
    return keys;
  }
  void writeSetting(const std::string& bookID, const std::string& dictBody) {
    writeFile(settingFile(bookID),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" +
                  dictBody + "</dict></plist>\n");
  }
};

TEST_F(BookSettingTest, NewBooksStartFromTheirFormatsDefaults) {
  struct Case {
    int format;
    int32_t readingMode;
  } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 1}};
  for (auto c : cases) {
    auto s = BookSetting::alloc()->initWithBookID_format("b1"_ns, c.format);
    SCOPED_TRACE(c.format);
    EXPECT_EQ(s->readingMode(), c.readingMode);
    EXPECT_EQ(s->isReflow(), c.readingMode == 1);
    EXPECT_EQ(s->pageCropRect(), CGRectMake(0, 0, 1, 1));
    EXPECT_FALSE(s->pageCropMirror());
    EXPECT_EQ(s->lastZoomFactor(), 1.0);
    EXPECT_EQ(s->userPageLayout(), 0);
    EXPECT_EQ(s->comicFrameIndex(), -1);
    EXPECT_TRUE(s->syncPlayAndPage());
    EXPECT_EQ(s->playingChapterIndex(), -1);
    EXPECT_EQ(s->playingOverlayIndex(), -1);
    EXPECT_EQ(s->playingOverlayTime(), -1.0f);
    EXPECT_TRUE(s->horizontalFlip());
    EXPECT_FALSE(s->continousPage());
    EXPECT_EQ(BookSettingCache::shareCache()->bookSetting(), s);
  }
}

TEST_F(BookSettingTest, SaveWritesTheKeysOfTheFormatAndReadsThemBack) {
  int posted = 0;
  auto token = NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
      nsstr(kBookSettingChangedNotification), nullptr, nullptr,
      [&](const Ref<NSNotification>&) { ++posted; });

  auto pdf = BookSetting::alloc()->initWithBookID_format("pdf1"_ns, 2);
  pdf->setReadingMode(1);  // reflowed: still the PDF keys
  pdf->setPageCropRect(CGRectMake(-0.1, -0.05, 0.85, 0.9));
  pdf->setPageCropMirror(true);
  pdf->setLastZoomFactor(1.75);
  pdf->setLastPageOffset(CGPointMake(0.5, 0));
  pdf->setLastContinousOffset(CGPointMake(0, 1234.5));
  pdf->setUserPageLayout(2);
  pdf->setComicFrameIndex(9);  // not a PDF key
  pdf->save();
  EXPECT_EQ(keysOf(settingFile("pdf1")),
            (std::set<std::string>{"readingMode", "pageCropRect", "pageCropMirror", "lastZoomFactor",
                                   "lastPageOffset", "lastContinousOffset", "userPageLayout"}));
  EXPECT_NE(readFile(settingFile("pdf1")).find("{0.5, 0}"), std::string::npos);
  auto back = BookSetting::alloc()->initWithBookID_format("pdf1"_ns, 2);
  EXPECT_EQ(back->readingMode(), 1);
  EXPECT_EQ(back->pageCropRect(), CGRectMake(-0.1, -0.05, 0.85, 0.9));
  EXPECT_TRUE(back->pageCropMirror());
  EXPECT_EQ(back->lastZoomFactor(), 1.75);
  EXPECT_EQ(back->lastPageOffset(), CGPointMake(0.5, 0));
  EXPECT_EQ(back->lastContinousOffset(), CGPointMake(0, 1234.5));
  EXPECT_EQ(back->userPageLayout(), 2);
  EXPECT_EQ(back->comicFrameIndex(), -1);

  auto epub = BookSetting::alloc()->initWithBookID_format("ep1"_ns, 3);
  epub->setComicFrameIndex(4);
  epub->setSyncPlayAndPage(false);
  epub->setPlayingChapterIndex(3);
  epub->setPlayingOverlayIndex(7);
  epub->setPlayingOverlayTime(2.25f);
  epub->setUserPageLayout(1);  // not an EPUB key
  epub->save();
  EXPECT_EQ(keysOf(settingFile("ep1")),
            (std::set<std::string>{"comicFrameIndex", "syncPlayAndPage", "playingChapterIndex",
                                   "playingOverlayIndex", "playingOverlayTime"}));
  auto eback = BookSetting::alloc()->initWithBookID_format("ep1"_ns, 3);
  EXPECT_EQ(eback->comicFrameIndex(), 4);
  EXPECT_FALSE(eback->syncPlayAndPage());
  EXPECT_EQ(eback->playingChapterIndex(), 3);
  EXPECT_EQ(eback->playingOverlayIndex(), 7);
  EXPECT_EQ(eback->playingOverlayTime(), 2.25f);
  EXPECT_EQ(eback->userPageLayout(), 0);

  // Plain text: the folder, the notice, no file.
  auto txt = BookSetting::alloc()->initWithBookID_format("tx1"_ns, 1);
  txt->save();
  EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(settingFile("tx1")).parent_path()));
  EXPECT_FALSE(std::filesystem::exists(settingFile("tx1")));

  // An id that names no folder inside "Books" writes nothing anywhere.
  auto outside = BookSetting::alloc()->initWithBookID_format(".."_ns, 2);
  outside->save();
  EXPECT_FALSE(hub->userBookSettingFileForBook(".."_ns));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(hub->userDataDir()->utf8()) / "BookSetting.plist"));
  EXPECT_EQ(posted, 4);
  NSNotificationCenter::defaultCenter()->removeObserver(token);
}

TEST_F(BookSettingTest, StoredValuesAreCheckedAsOutsideData) {
  struct Case {
    const char* name;
    std::string body;
    CGRect crop;
    double zoom;
    int32_t readingMode;
  } cases[] = {
      {"clamped crop", "<key>pageCropRect</key><string>{{0.1, -0.05}, {1.2, 0.9}}</string>",
       CGRectMake(0, -0.05, 1, 0.9), 1.0, 2},
      {"negative zoom", "<key>lastZoomFactor</key><real>-2</real>", CGRectMake(0, 0, 1, 1), 0.0, 2},
      {"zoom as text", "<key>lastZoomFactor</key><string>2.5</string>", CGRectMake(0, 0, 1, 1), 2.5, 2},
      {"unparsable crop", "<key>pageCropRect</key><string>margins</string>", CGRectMake(0, 0, 1, 1),
       1.0, 2},
      {"zero-size crop", "<key>pageCropRect</key><string>{{0, 0}, {0, 0.5}}</string>",
       CGRectMake(0, 0, 1, 1), 1.0, 2},
      {"infinite crop", "<key>pageCropRect</key><string>{{0, 0}, {inf, 0.5}}</string>",
       CGRectMake(0, 0, 1, 1), 1.0, 2},
      {"crop of the wrong kind", "<key>pageCropRect</key><integer>3</integer>", CGRectMake(0, 0, 1, 1),
       1.0, 2},
      {"mode as text", "<key>readingMode</key><string>1</string><key>other</key><string>x</string>",
       CGRectMake(0, 0, 1, 1), 1.0, 1},
  };
  addBook("pdfx", 2);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeSetting("pdfx", c.body);
    auto s = BookSetting::alloc()->initWithBookID("pdfx"_ns);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->pageCropRect(), c.crop);
    EXPECT_EQ(s->lastZoomFactor(), c.zoom);
    EXPECT_EQ(s->readingMode(), c.readingMode);
  }
  // A file that is no dictionary leaves everything at its start.
  writeFile(settingFile("pdfx"), "<plist><array/></plist>");
  EXPECT_EQ(BookSetting::alloc()->initWithBookID("pdfx"_ns)->readingMode(), 2);
}

TEST_F(BookSettingTest, PageLayoutsAndMirroredCrops) {
  for (auto [layout, flip] : std::vector<std::pair<int32_t, bool>>{
           {0, true}, {1, false}, {2, true}, {3, true}, {4, false}, {-1, false}})
    EXPECT_EQ(BookSetting::userPageLayoutIsHorzFlip(layout), flip) << layout;

  struct Case {
    CGRect stored;
    bool mirror;
    int64_t page;
    double x;
  } cases[] = {
      {CGRectMake(-0.1, 0, 0.8, 1), true, 1, -0.1},   // same margins both sides
      {CGRectMake(-0.2, 0, 0.7, 1), true, 1, -0.1},   // right margin becomes the left
      {CGRectMake(-0.1, 0, 0.85, 1), true, 3, -0.05},
      {CGRectMake(0, 0, 1, 1), true, 1, 0},
      {CGRectMake(-0.2, 0, 0.7, 1), true, 2, -0.2},   // even pages keep the stored crop
      {CGRectMake(-0.2, 0, 0.7, 1), false, 1, -0.2},
  };
  for (const auto& c : cases) {
    CGRect r = BookSetting::cropForPage(c.stored, c.mirror, c.page);
    EXPECT_NEAR(r.origin.x, c.x, 1e-12) << c.stored.origin.x << " page " << c.page;
    EXPECT_EQ(r.size, c.stored.size);
    EXPECT_EQ(r.origin.y, c.stored.origin.y);
  }
}

TEST_F(BookSettingTest, TheCacheAnswersTheLastSettingByExactID) {
  addBook("abc", 3);
  auto cache = BookSettingCache::shareCache();
  auto first = cache->bookSettingForID("abc"_ns);
  ASSERT_TRUE(first);
  EXPECT_EQ(cache->bookSettingForID("abc"_ns), first);
  // The library finds "ABC" as well, yet the cache compares exactly.
  auto upper = cache->bookSettingForID("ABC"_ns);
  EXPECT_NE(upper, first);
  EXPECT_EQ(cache->cachedBookID()->utf8(), "ABC");

  EXPECT_FALSE(cache->bookSettingForID("missing"_ns));
  EXPECT_FALSE(cache->bookSettingForID("missing"_ns));
  EXPECT_EQ(cache->cachedBookID()->utf8(), "missing");
  auto made = BookSetting::alloc()->initWithBookID_format("other"_ns, 2);
  EXPECT_EQ(cache->bookSetting(), made);
  EXPECT_EQ(cache->bookSettingForID("other"_ns), made);

  made->setPageCropRect(CGRectMake(-0.1, 0, 0.9, 1));
  made->setPageCropMirror(true);
  auto crop = cache->pageCropForBookID("other"_ns);
  EXPECT_EQ(crop.rect, CGRectMake(-0.1, 0, 0.9, 1));
  EXPECT_TRUE(crop.mirror);
  EXPECT_EQ(cache->pageCropForBookID("missing"_ns).rect, CGRectMake(0, 0, 1, 1));
}

// A pagination queue reads the open book's setting while the main thread
// replaces the cache's entry: each answer is a whole object of its id.
TEST_F(BookSettingTest, AQueueReadsWhileTheEntryIsReplaced) {
  auto cache = BookSettingCache::shareCache();
  auto a = BookSetting::alloc()->initWithBookID_format("qa"_ns, 2);
  a->setPageCropRect(CGRectMake(-0.25, 0, 0.5, 1));
  std::atomic<bool> done{false};
  std::atomic<int> wrong{0};
  std::thread reader([&] {
    while (!done.load()) {
      // Either the entry of "qa", or nil when "qb" held the cache (the
      // library has neither); never the other entry's object.
      auto s = cache->bookSettingForID("qa"_ns);
      if (s && (s != a || !s->bookID() || s->bookID()->utf8() != "qa")) ++wrong;
      if (s && s->pageCrop().rect.size.width != 0.5) ++wrong;
    }
  });
  for (int i = 0; i < 10000; ++i) {
    if (i % 2)
      cache->cacheBookSetting_forBookID(a, "qa"_ns);
    else
      cache->cacheBookSetting_forBookID(BookSetting::new_(), "qb"_ns);
    a->setPageCropMirror(i % 2 == 0);
  }
  done = true;
  reader.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
