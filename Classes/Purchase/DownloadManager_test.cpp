// The store download queue against the local service: files land in the
// library and open, failures retry on the clock, cancel, suspend, resume,
// the large-download question and the download report.
#include "Classes/Purchase/Header/DownloadManager.h"

#include <gtest/gtest.h>

#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/NSString_QvExtend.h"
#include "Classes/Purchase/Tests/PurchaseTestSupport.h"
#include "Platform/Data/Header/NSJSONSerialization.h"

namespace {

using namespace purchase_test;

class DownloadTest : public PurchaseTest {
 protected:
  Ref<BookInfo> added(const std::string& bookID, const std::string& path) {
    auto book = storeBook(bookID, path);
    EXPECT_TRUE(lib->addStoreBookInfo(book));
    return book;
  }
  std::string badFile() {
    auto p = (root_ / "not-a-book.epub").string();
    std::ofstream(p) << "these bytes are no book";
    return p;
  }
  std::vector<Ref<NSDictionary>> reports() {
    std::vector<Ref<NSDictionary>> out;
    for (const auto& body : PurchaseRoutes::collectedEvents(service->service()))
      out.push_back(as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(
          NSData::dataWithBytes_length(body.data(), body.size()), 0, nullptr)));
    return out;
  }
};

TEST_F(DownloadTest, ABookLandsInTheLibraryAndOpens) {
  const std::string source = corpusBook("moby-dick.epub");
  auto notes = Notes::observing({DownloadManagerWillAddDownloadToQueueNotification,
                                 DownloadManagerDidStartDownloadNotification,
                                 DownloadManagerDidFinishDownloadNotification,
                                 DownloadManagerDidFailedDownloadNotification});
  auto book = added("MOBY1", source);
  book->setChannelName("review_timeline"_ns);
  book->setIsPaidBook(true);
  downloads->addDownloadTaskByBookInfo(book);
  EXPECT_EQ(book->downloadStatus(), kDownloadDownloading) << "started at once";
  settle();

  EXPECT_EQ(notes->names(), (std::vector<std::string>{"DownloadManagerWillAddDownloadToQueueNotification",
                                                      "DownloadManagerDidStartDownloadNotification",
                                                      "DownloadManagerDidFinishDownloadNotification"}));
  EXPECT_EQ(book->downloadStatus(), kDownloadFinished);
  EXPECT_EQ(book->loadedBytes(), book->totalBytes());
  auto final = BookManager::host()->bookDataFile(book->bookID(), "epub"_ns);
  ASSERT_TRUE(final);
  EXPECT_EQ(readFile(final->utf8()), readFile(source)) << "moved into the library whole";
  EXPECT_TRUE(QVBookFileProbe::new_()->metadataForFile(final, kBookFormatEPUB)) << "the file opens";
  EXPECT_FALSE(std::filesystem::exists(downloads->generateBookPathByBookInfo(book)->utf8()));
  EXPECT_EQ(downloads->bookInfos()->count(), 1u);

  // Start and finish are reported, signed; a second start would not be.
  auto sent = reports();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(as<NSNumber>(sent[0]->objectForKey("s"_ns))->integerValue(), 0);
  EXPECT_EQ(as<NSNumber>(sent[1]->objectForKey("s"_ns))->integerValue(), 1);
  EXPECT_EQ(as<NSNumber>(sent[0]->objectForKey("c"_ns))->integerValue(), 1001);
  EXPECT_EQ(as<NSNumber>(sent[0]->objectForKey("o"_ns))->integerValue(), 2);
  EXPECT_EQ(S(as<NSString>(sent[0]->objectForKey("b"_ns))), "Title of MOBY1");
  EXPECT_EQ(S(as<NSString>(sent[0]->objectForKey("bi"_ns))), "MOBY1");
  // Milliseconds of the clock, past what 32 bits hold.
  const long long x = as<NSNumber>(sent[0]->objectForKey("x"_ns))->longLongValue();
  EXPECT_EQ(x % 1000, 0);
  EXPECT_GT(x, 2147483647LL);
  EXPECT_LE(x / 1000, static_cast<long long>(NSDate::date()->timeIntervalSince1970()));
}

TEST_F(DownloadTest, ReportKindsAndChannels) {
  struct Case {
    const char* contentType;
    bool upgrade, free, paid;
    const char* channel;
    int kind, code;
  } cases[] = {
      {"", false, false, true, "search", 100, 1},          {"Trial", false, false, true, "rank", 3, 301},
      {"recommended", true, true, true, "feeds", 3, 1004}, {"full", true, true, true, "favorite", 99, 1002},
      {"full", false, true, true, "nowhere", 1, 0},        {"full", false, false, true, nullptr, 2, 0},
      {"full", false, false, false, "personal", 0, 1003},
  };
  for (const auto& c : cases) {
    auto b = BookInfo::alloc()->init();
    b->setBookID("R1"_ns);
    b->setContentType(NSString::fromUTF8(c.contentType));
    b->setIsUpgradeDownload(c.upgrade);
    b->setIsFreeBook(c.free);
    b->setIsPaidBook(c.paid);
    if (c.channel) b->setChannelName(NSString::fromUTF8(c.channel));
    auto r = downloads->downloadReport(b, true);
    EXPECT_EQ(as<NSNumber>(r->objectForKey("o"_ns))->integerValue(), c.kind) << c.contentType;
    EXPECT_EQ(as<NSNumber>(r->objectForKey("c"_ns))->integerValue(), c.code) << (c.channel ? c.channel : "");
    EXPECT_EQ(r->count(), 12u);
  }
}

TEST_F(DownloadTest, FailuresRetryOnTheClockThenGiveUp) {
  auto book = added("GONE1", (root_ / "missing.epub").string());
  auto notes = Notes::observing({DownloadManagerDidFailedDownloadNotification,
                                 DownloadManagerWillAddDownloadToQueueNotification});
  // The missing fonts are offered when a book is first queued, not on its
  // automatic retries.
  int offers = 0;
  DownloadManager::setFontPromoter([&] { ++offers; });
  downloads->addDownloadTaskByBookInfo(book);
  settle();
  EXPECT_EQ(book->numberOfFailed(), 1);
  for (int i = 0; i < 6; ++i) {
    TestKit::advance(DownloadManager::kRetryDelay);
    settle();
  }
  DownloadManager::setFontPromoter(nullptr);
  EXPECT_EQ(offers, 1);
  EXPECT_EQ(requestsTo("/store/v0/file/GONE1"), 6) << "the first attempt and five retries";
  EXPECT_EQ(book->downloadStatus(), kDownloadFailed);
  ASSERT_EQ(notes->count(DownloadManagerDidFailedDownloadNotification), 1u);
  EXPECT_TRUE(notes->seen.back()->userInfo()->objectForKey(kDownloadErrorKey)) << "status 404 fails the request";

  // A file that is no book is refused: failed, no error, no finish report.
  auto bad = added("BAD1", badFile());
  downloads->addDownloadTaskByBookInfo(bad);
  settle();
  EXPECT_EQ(bad->downloadStatus(), kDownloadFailed);
  EXPECT_FALSE(notes->seen.back()->userInfo()->objectForKey(kDownloadErrorKey));
  for (const auto& r : reports()) EXPECT_EQ(as<NSNumber>(r->objectForKey("s"_ns))->integerValue(), 0);
}

TEST_F(DownloadTest, AddsThatCannotBeFetched) {
  struct Case {
    const char* bookID;
    const char* url;
  } cases[] = {
      {"../escape", "http://127.0.0.1/x.epub"},
      {"ok1", "file:///etc/passwd"},
      {"ok2", "javascript:alert(1)"},
      {"ok3", ""},
  };
  for (const auto& c : cases) {
    auto b = BookInfo::alloc()->init();
    b->setBookID(NSString::fromUTF8(c.bookID));
    b->setFormat(kBookFormatEPUB);
    b->setBookURL(NSString::fromUTF8(c.url));
    EXPECT_FALSE(downloads->addTransferWithBookInfo(b)) << c.bookID << " " << c.url;
  }
  EXPECT_FALSE(downloads->generateBookPathByBookInfo(nullptr));
  settle();
  EXPECT_TRUE(service->log().empty());
}

TEST_F(DownloadTest, OneRequestPerBookAndCancel) {
  auto book = added("CAN1", corpusBook("moby-dick.epub"));
  auto notes = Notes::observing({DownloadManagerWillAddDownloadToQueueNotification,
                                 DownloadManagerDidFailedDownloadNotification});
  downloads->setSuspended(true);  // requests wait
  downloads->addDownloadTaskByBookInfo(book);
  downloads->addDownloadTaskByBookInfo(book);
  EXPECT_EQ(notes->count(DownloadManagerWillAddDownloadToQueueNotification), 1u) << "two would write one file";
  // A waiting request cancelled: paused, one failure report, no retry.
  downloads->cancelDownloadTaskByBookInfo(book);
  EXPECT_EQ(book->downloadStatus(), kDownloadPaused);
  EXPECT_EQ(notes->count(DownloadManagerDidFailedDownloadNotification), 1u);
  downloads->setSuspended(false);
  TestKit::advance(DownloadManager::kRetryDelay * 2);
  settle();
  EXPECT_EQ(requestsTo("/store/v0/file/"), 0);

  // No request at all: not started, nothing posted.
  auto idle = added("CAN2", corpusBook("moby-dick.epub"));
  idle->setDownloadStatus(kDownloadFailed);
  downloads->cancelDownloadTaskByBookInfo(idle);
  EXPECT_EQ(idle->downloadStatus(), kDownloadNotStarted);
  EXPECT_TRUE(idle->isCancelled());
  EXPECT_EQ(notes->count(DownloadManagerDidFailedDownloadNotification), 1u);
}

TEST_F(DownloadTest, SuspendedBooksWaitForResumeAndContinueTheirFile) {
  const std::string source = corpusBook("moby-dick.epub");
  auto book = added("SUS1", source);
  auto cancelled = added("SUS2", source);
  // A partial file of an earlier run: half the book.
  std::string bytes = readFile(source);
  {
    std::ofstream part(downloads->generateTemporaryBookPathByBookInfo(book)->utf8(), std::ios::binary);
    part << bytes.substr(0, bytes.size() / 2);
  }
  downloads->setSuspended(true);
  downloads->addDownloadTaskByBookInfo(book);
  downloads->addDownloadTaskByBookInfo(cancelled);
  downloads->suspendAllTasks();
  EXPECT_EQ(book->downloadStatus(), kDownloadSuspended);
  downloads->cancelDownloadTaskByBookInfo(cancelled);
  EXPECT_EQ(cancelled->downloadStatus(), kDownloadNotStarted);
  downloads->setSuspended(false);
  TestKit::advance(DownloadManager::kRetryDelay * 3);
  settle();
  EXPECT_EQ(requestsTo("/store/v0/file/"), 0) << "no retry while suspended";

  auto starts = Notes::observing({DownloadManagerDidStartDownloadNotification});
  downloads->resumeAllSuspendedTasks();
  settle();
  EXPECT_EQ(book->downloadStatus(), kDownloadFinished);
  EXPECT_EQ(cancelled->downloadStatus(), kDownloadNotStarted) << "a cancelled book stays";
  EXPECT_TRUE(book->isResumeDownload());
  EXPECT_EQ(PurchaseRoutes::fileRequestRanges(service->service(), "SUS1"),
            std::vector<std::string>{"bytes=" + std::to_string(bytes.size() / 2) + "-"})
      << "the rest asked for by range";
  EXPECT_EQ(starts->count(DownloadManagerDidStartDownloadNotification), 1u);
  EXPECT_EQ(book->loadedBytes(), static_cast<long long>(bytes.size())) << "the kept half counts";
  EXPECT_EQ(readFile(BookManager::host()->bookDataFile(book->bookID(), "epub"_ns)->utf8()), bytes);
  // A resumed download sends no start report, only the finish one.
  auto sent = reports();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(as<NSNumber>(sent[0]->objectForKey("s"_ns))->integerValue(), 1);
}

TEST_F(DownloadTest, ARestartMidDownloadContinuesByRange) {
  const std::string source = corpusBook("moby-dick.epub");
  const std::string bytes = readFile(source);
  auto book = added("RST1", source);
  // The app ended while the book was downloading: its record says so and a
  // third of the file is kept.
  book->setDownloadStatus(kDownloadDownloading);
  ASSERT_TRUE(lib->updateBookInfo(book));
  {
    std::ofstream part(downloads->generateTemporaryBookPathByBookInfo(book)->utf8(), std::ios::binary);
    part << bytes.substr(0, bytes.size() / 3);
  }
  launch();
  ASSERT_TRUE(std::filesystem::exists(downloads->generateTemporaryBookPathByBookInfo(book)->utf8())) << "kept over the restart";
  auto again = lib->getBookInfoByBookID("RST1"_ns);
  ASSERT_TRUE(again);
  auto starts = Notes::observing({DownloadManagerDidStartDownloadNotification});
  downloads->resumeDownloadsAtLaunch();
  settle();
  EXPECT_EQ(again->downloadStatus(), kDownloadFinished);
  EXPECT_EQ(starts->count(DownloadManagerDidStartDownloadNotification), 1u);
  EXPECT_EQ(readFile(BookManager::host()->bookDataFile("RST1"_ns, "epub"_ns)->utf8()), bytes);
  EXPECT_EQ(PurchaseRoutes::fileRequestRanges(service->service(), "RST1"),
            std::vector<std::string>{"bytes=" + std::to_string(bytes.size() / 3) + "-"});
  auto sent = reports();
  ASSERT_EQ(sent.size(), 1u) << "no second start report";
  EXPECT_EQ(as<NSNumber>(sent[0]->objectForKey("s"_ns))->integerValue(), 1);
}

// The connection breaks off mid-file: the bytes that came stay, and the
// retry on the clock asks for the rest by range.
TEST_F(DownloadTest, ABrokenTransferResumesByRangeOnRetry) {
  const std::string source = corpusBook("moby-dick.epub");
  const std::string bytes = readFile(source);
  auto book = added("CUT1", source);
  const size_t cut = bytes.size() / 4;
  service->service().injectCut("/store/v0/file/CUT1.*", cut, 1, false);
  downloads->addDownloadTaskByBookInfo(book);
  settle();
  EXPECT_EQ(book->numberOfFailed(), 1);
  EXPECT_NE(book->downloadStatus(), kDownloadFinished);
  TestKit::advance(DownloadManager::kRetryDelay);
  settle();
  EXPECT_EQ(book->downloadStatus(), kDownloadFinished);
  EXPECT_EQ(PurchaseRoutes::fileRequestRanges(service->service(), "CUT1"),
            (std::vector<std::string>{"", "bytes=" + std::to_string(cut) + "-"}));
  EXPECT_EQ(readFile(BookManager::host()->bookDataFile("CUT1"_ns, "epub"_ns)->utf8()), bytes);
}

TEST_F(DownloadTest, LargeDownloadsAskOffWiFi) {
  // Sparse files: the size is what counts.
  auto sized = [&](const char* name, long long size) {
    auto p = (root_ / name).string();
    std::ofstream(p).close();
    std::filesystem::resize_file(p, static_cast<uintmax_t>(size));
    return p;
  };
  auto settings = hub->userSetting();
  struct Case {
    const char* name;
    long long size;
    NetworkStatus net;
    bool wifiOnly;
    const char* title;  // nullptr: no alert
  } cases[] = {
      {"exact", DownloadManager::kLargeDownloadBytes, ReachableViaWWAN, false, nullptr},
      {"larger", DownloadManager::kLargeDownloadBytes + 1, ReachableViaWWAN, false, "STRING_DOWNLOAD_HINT_TITLE"},
      {"small-wifi-only", 1000, ReachableViaWWAN, true, "STRING_DOWNLOAD_HINT_NETWORK_CONDITION"},
      {"large-on-wifi", DownloadManager::kLargeDownloadBytes + 1, ReachableViaWiFi, true, nullptr},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reachability::setSimulatedStatus(c.net);
    settings->setDownloadWifiOnly(c.wifiOnly);
    auto book = added("BIG" + std::to_string(n++), sized(c.name, c.size));
    downloads->addDownloadTaskByBookInfo(book);
    settle();
    if (!c.title) {
      EXPECT_FALSE(alerts->front());
      continue;
    }
    ASSERT_TRUE(alerts->front());
    std::string want = L(c.title);
    if (std::string(c.title) == "STRING_DOWNLOAD_HINT_TITLE")
      want = S(NSString::stringWithFormat(NSString::fromUTF8(want), "50.0 MB"_ns));
    EXPECT_EQ(S(alerts->front()->alertTitle()), want);
    alerts->press(1);  // cancel the download
    settle();
    EXPECT_TRUE(book->isCancelled());
    EXPECT_NE(book->downloadStatus(), kDownloadFinished);
  }
}

}  // namespace
