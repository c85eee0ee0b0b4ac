#include "Classes/Library/LibraryTestUtil.h"
#include "Platform/Net/Header/Reachability.h"

using namespace library_test;

namespace {

Ref<BookInfo> book(const char* contentType, NSInteger download, NSInteger cloud) {
  auto b = BookInfo::alloc()->init();
  b->setContentType(nsstr(contentType));
  b->setDownloadStatus(download);
  b->setCloudStatus(cloud);
  return b;
}

}  // namespace

TEST(BookInfoTest, FormatFromFileName) {
  struct Case {
    const char* name;
    NSInteger format;
  } cases[] = {
      {"a.epub", 3}, {"A.EPUB", 3}, {"dir/b.Txt", 1}, {"/x/y/c.pdf", 2}, {"c.PdF", 2},
      {"book.mobi", 0}, {"noextension", 0}, {"epub", 0}, {"a.epub.zip", 0}, {"fr_utf-16.be", 0},
      {".txt", 0}, {"", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(BookInfo::fileFormatFromFilename(nsstr(c.name)), c.format) << c.name;
  EXPECT_EQ(BookInfo::fileFormatFromFilename(nullptr), 0);
}

TEST(BookInfoTest, KindsOfBook) {
  struct Case {
    const char* contentType;
    NSInteger download, cloud;
    bool local, localOnly, trial, recommended, cloudOnly;
  } cases[] = {
      // An imported book on this device only.
      {"", 5, 0x01, true, true, false, false, false},
      // Imported and in the cloud space too.
      {"", 5, 0x03, true, false, false, false, false},
      // A cloud-space book not yet downloaded, on the cloud shelf.
      {"", 0, 0x12, true, false, false, false, true},
      // A store book without any cloud status at all.
      {"full", 0, 0, false, false, false, false, true},
      {"TRIAL", 5, 0x05, false, false, true, false, false},
      {"Recommended", 6, 0x11, false, false, false, true, false},
      {"full", 2, 0x14, false, false, false, false, true},
  };
  for (const auto& c : cases) {
    auto b = book(c.contentType, c.download, c.cloud);
    b->setCloudStatus(c.cloud);  // as the case says, whatever the download status set
    SCOPED_TRACE(testing::Message() << c.contentType << " " << c.download << " " << c.cloud);
    EXPECT_EQ(b->isLocalBook(), c.local);
    EXPECT_EQ(b->isLocalBookOnly(), c.localOnly);
    EXPECT_EQ(b->isTrialBook(), c.trial);
    EXPECT_EQ(b->isRecommendedBook(), c.recommended);
    EXPECT_EQ(b->isCloudOnly(), c.cloudOnly);
  }
  auto nilType = BookInfo::alloc()->init();
  EXPECT_TRUE(nilType->isLocalBook());
}

TEST(BookInfoTest, DownloadedStatusMarksTheLocalCopy) {
  for (NSInteger status = 0; status <= 7; ++status) {
    auto b = BookInfo::alloc()->init();
    b->setCloudStatus(0x04);
    b->setDownloadStatus(status);
    bool marked = status == 5 || status == 6;
    EXPECT_EQ(b->cloudStatus(), marked ? 0x05 : 0x04) << status;
  }
}

TEST(BookInfoTest, DefaultCoverAndFilters) {
  auto b = book("", 0, 0x02);
  EXPECT_TRUE(b->usingDefaultCover());
  b->setCoverURL("http://x/c.jpg"_ns);
  EXPECT_FALSE(b->usingDefaultCover());
  b->setCoverURL(""_ns);
  b->setDownloadStatus(5);
  EXPECT_FALSE(b->usingDefaultCover()) << "a downloaded book draws its own";
  EXPECT_FALSE(book("full", 0, 0)->usingDefaultCover());

  for (NSInteger status = 0; status <= 7; ++status) {
    auto s = book("", status, 0);
    EXPECT_EQ(s->satisfy(1), status >= 1 && status <= 6) << status;
    EXPECT_TRUE(s->satisfy(0));
    EXPECT_TRUE(s->satisfy(2));
  }
}

TEST(BookInfoTest, TextHelpers) {
  auto b = BookInfo::alloc()->init();
  b->setTitle("Moby-Dick"_ns);
  b->setAuthor(""_ns);
  b->setEditor("Hendricks House"_ns);
  EXPECT_TRUE(b->authorForSort()->isEqualToString("Hendricks House"_ns));
  b->setAuthor("Herman Melville"_ns);
  EXPECT_TRUE(b->authorForSort()->isEqualToString("Herman Melville"_ns));
  b->setAuthor(nullptr);
  b->setEditor(nullptr);
  EXPECT_TRUE(b->authorForSort()->isEqualToString(""_ns));

  b->setAuthor("Herman Melville"_ns);
  b->setEditor("Hendricks House"_ns);
  for (const char* hit : {"moby", "DICK", "melVILLE", "house", "-"})
    EXPECT_TRUE(b->matchKeyword(nsstr(hit))) << hit;
  for (const char* miss : {"", "whale", "Ahab"}) EXPECT_FALSE(b->matchKeyword(nsstr(miss))) << miss;
  EXPECT_FALSE(b->matchKeyword(nullptr));

  const char* ext[] = {"", "txt", "pdf", "epub", ""};
  for (NSInteger f = 0; f <= 4; ++f) {
    b->setFormat(f);
    EXPECT_TRUE(b->filenameExt()->isEqualToString(nsstr(ext[f]))) << f;
  }

  EXPECT_TRUE(b->supportDistrict("TW"_ns)) << "no list: sold everywhere";
  b->setSupportDistrictByString("TW\r\n HK \n\n"_ns);
  EXPECT_TRUE(b->supportDistrict("TW"_ns));
  EXPECT_TRUE(b->supportDistrict("hk"_ns));
  EXPECT_FALSE(b->supportDistrict("CN"_ns));
  EXPECT_TRUE(b->supportDistrictString()->isEqualToString("TW\nHK"_ns));
}

TEST(BookInfoTest, ShortDatesInTheDeviceTimeZone) {
  auto zone = SystemProfile::timeZoneName();
  SystemProfile::setTimeZoneName("Asia/Shanghai");
  auto date = NSDate::dateWithTimeIntervalSince1970(1700000000);  // 2023-11-14 22:13:20 UTC
  auto text = BookInfo::shortStringFromDate(date);
  EXPECT_TRUE(text->isEqualToString("2023-11-15 06:13:20"_ns)) << text->utf8();
  auto back = BookInfo::dateFromString(text);
  ASSERT_TRUE(back);
  EXPECT_DOUBLE_EQ(back->timeIntervalSince1970(), 1700000000);
  EXPECT_FALSE(BookInfo::dateFromString("15/11/2023"_ns));
  EXPECT_NEAR(BookInfo::dateFromString(""_ns)->timeIntervalSinceNow(), 0, 1);
  EXPECT_NEAR(BookInfo::dateFromString(nullptr)->timeIntervalSinceNow(), 0, 1);
  EXPECT_FALSE(BookInfo::shortStringFromDate(nullptr));
  // Whatever the device's language and calendar, the stored form stays.
  auto locale = SystemProfile::localeIdentifier();
  for (const char* l : {"th_TH", "ar_EG", "ja_JP@calendar=japanese", "fa_IR"}) {
    SystemProfile::setLocaleIdentifier(l);
    EXPECT_EQ(BookInfo::shortStringFromDate(date)->utf8(), "2023-11-15 06:13:20") << l;
    EXPECT_DOUBLE_EQ(BookInfo::dateFromString(text)->timeIntervalSince1970(), 1700000000) << l;
  }
  SystemProfile::setLocaleIdentifier(locale);
  SystemProfile::setTimeZoneName(zone);
}

class BookInfoHostTest : public LibraryTest {};

TEST_F(BookInfoHostTest, CanUploadOnlyOwnBooksOfPassportAccounts) {
  auto b = book("", 5, 0x01);
  b->setBookURL("own.epub"_ns);
  EXPECT_FALSE(b->canUpload()) << "cloud-space listing not read yet";
  host->cacheFilled = true;
  EXPECT_FALSE(b->canUpload()) << "not a passport account";
  host->vk = true;
  EXPECT_TRUE(b->canUpload());

  struct Case {
    const char* contentType;
    const char* file;
    NSInteger cloud;
  } refused[] = {
      {"", "sample.epub", 0x01},  // comes with the app
      {"", "own.epub", 0x03},     // already in the cloud space
      {"", "own.epub", 0x05},     // bought
      {"trial", "own.epub", 0x01},
      {"recommended", "own.epub", 0x01},
      {"full", "own.epub", 0x01},
  };
  for (const auto& c : refused) {
    auto r = book(c.contentType, 5, 0);
    r->setCloudStatus(c.cloud);
    r->setBookURL(nsstr(c.file));
    EXPECT_FALSE(r->canUpload()) << c.contentType << " " << c.file << " " << c.cloud;
  }
}

TEST_F(BookInfoHostTest, CoverSpecByDeviceAndNetwork) {
  auto plain = book("full", 5, 0);
  auto recommended = book("recommended", 5, 0);
  Reachability::setSimulatedStatus(ReachableViaWiFi);
  EXPECT_TRUE(plain->getCoverSpec()->isEqualToString("t"_ns));
  EXPECT_TRUE(recommended->getCoverSpec()->isEqualToString("t"_ns));
  Reachability::setSimulatedStatus(NotReachable);
  EXPECT_TRUE(plain->getCoverSpec()->isEqualToString("t"_ns));
  EXPECT_TRUE(recommended->getCoverSpec()->isEqualToString("m"_ns));
  host->pad = true;
  Reachability::setSimulatedStatus(ReachableViaWiFi);
  EXPECT_TRUE(plain->getCoverSpec()->isEqualToString("m"_ns));
  Reachability::setSimulatedStatus(-1);
}

TEST_F(BookInfoHostTest, RecordOperationOnlyForCloudShelfBooks) {
  auto counter = NoteCounter::observing(kSorvelBookOperationNotification);
  auto b = book("", 5, 0x01);
  b->recordOperation(2);
  RunLoop::main().runUntilIdle();
  EXPECT_EQ(counter->count(), 0u) << "no cloud-shelf record";

  b->setCloudData(NSDictionary::of({{"Index"_ns, box(3)}}));
  b->recordOperation(3);
  EXPECT_EQ(counter->count(), 0u) << "posted later, on the main queue";
  RunLoop::main().runUntilIdle();
  ASSERT_EQ(counter->count(), 1u);
  auto info = counter->last()->userInfo();
  EXPECT_EQ(info->objectForKey(kBookOperationInfoKeyBookInfo), b);
  EXPECT_EQ(as<NSNumber>(info->objectForKey(kBookOperationInfoKeyOperation))->integerValue(), 3);
}
