#include "Classes/Fiction/Header/FictionDownloadManager.h"

#include <gtest/gtest.h>

#include "Classes/TestSupport/Fiction/Header/SerialTestDevice.h"

namespace {

Ref<NSString> ns(const std::string& s) { return NSString::fromUTF8(s); }

std::string chapterFile(int n) { return "QVZA" + std::string(4000, static_cast<char>('a' + n)); }

class ChapterQueue : public SerialTestDevice {
 protected:
  void SetUp() override {
    SerialTestDevice::SetUp();
    for (int i = 1; i <= 5; ++i)
      SerialRoutes::setChapterFile(service->service(), "S5", "c" + std::to_string(i), chapterFile(i));
    SerialRoutes::setChapterFile(service->service(), "S5", "page", "<html>not a chapter</html>");
    queue = FictionDownloadManager::alloc()->init();
    auto centre = NSNotificationCenter::defaultCenter();
    for (auto name : {FictionChapterDidFinishDownloadNotification, FictionChapterDidFailedDownloadNotification,
                      FictionChapterGetUrlFailedNotification, FictionChapterWillAddDownloadToQueueNotification})
      tokens.push_back(centre->addObserverForName_object_queue_usingBlock(
          name.string(), nullptr, nullptr, [this, name](const Ref<NSNotification>& n) {
            heard.push_back(std::string(name.utf8) + (n->userInfo() ? ":" + n->userInfo()->allKeys()->componentsJoinedByString(","_ns)->utf8() : ""));
          }));
  }
  void TearDown() override {
    for (auto& t : tokens) NSNotificationCenter::defaultCenter()->removeObserver(t);
    queue = nullptr;
    SerialTestDevice::TearDown();
  }
  Ref<FictionChapterDownloadInfo> queueChapter(const std::string& chapter) {
    auto answer = queue->syncGetChapterUrlWithFictionId_chapterId(ns("S5"), ns(chapter));
    auto url = answer ? answer->objectForKeyAs<NSString>("url"_ns) : nullptr;
    auto info = FictionChapterDownloadInfo::fictionChapterDownloadInfoWithFictionId_chapterId_url(
        ns("S5"), ns(chapter), url ? NSURL::URLWithString(url) : nullptr);
    queue->addDownloadTaskWithDownloadInfo(info);
    return info;
  }
  int count(const std::string& prefix) const {
    int n = 0;
    for (const auto& h : heard) n += h.rfind(prefix, 0) == 0;
    return n;
  }
  Ref<FictionDownloadManager> queue;
  std::vector<id> tokens;
  std::vector<std::string> heard;
};

// Three of five chapters are in and the fourth stopped half way: the
// fourth goes on from where it stopped, nothing is fetched twice.
TEST_F(ChapterQueue, RestartResumesThePartialChapter) {
  for (int i = 1; i <= 3; ++i) write(folder("S5") + "/c" + std::to_string(i), chapterFile(i));
  // The partial file's bytes differ from the service's: only a ranged
  // answer keeps them.
  const std::string partial = "QVZA" + std::string(1996, 'X');
  write(Sandbox::temporaryDirectory() + "/_S5_c4.download", partial);
  for (const char* c : {"c4", "c5"}) queueChapter(c);
  settle();
  EXPECT_EQ(read(folder("S5") + "/c4"), partial + chapterFile(4).substr(2000));
  EXPECT_EQ(read(folder("S5") + "/c5"), chapterFile(5));
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(read(folder("S5") + "/c" + std::to_string(i)), chapterFile(i));
  for (int i = 1; i <= 5; ++i)
    EXPECT_EQ(requests("/store/v0/fiction/file/S5/c" + std::to_string(i)), i >= 4 ? 1 : 0) << i;
  EXPECT_EQ(count("FictionChapterDidFinishDownloadNotification"), 2);
  EXPECT_FALSE(std::filesystem::exists(Sandbox::temporaryDirectory() + "/_S5_c4"));
  EXPECT_EQ(queue->downloadInfos()->count(), 0u);
}

TEST_F(ChapterQueue, OneTransferPerChapter) {
  queue->setSuspended(true);
  auto first = queueChapter("c1");
  auto again = FictionChapterDownloadInfo::fictionChapterDownloadInfoWithFictionId_chapterId_url(ns("S5"), ns("c1"), first->url());
  queue->addDownloadTaskWithDownloadInfo(again);
  EXPECT_EQ(count("FictionChapterWillAddDownloadToQueueNotification"), 1);
  queue->go();
  settle();
  EXPECT_EQ(requests("/store/v0/fiction/file/S5/c1"), 1);
  EXPECT_EQ(read(folder("S5") + "/c1"), chapterFile(1));
}

TEST_F(ChapterQueue, FailuresAndRefusals) {
  // A refused link: the failure carries the ids it has.
  EXPECT_EQ(as<NSNumber>(queue->syncGetChapterUrlWithFictionId_chapterId(ns("S5"), ns("nope"))->objectForKey("result"_ns))->intValue(), 1);
  queue->syncGetChapterUrlWithFictionId_chapterId(ns("S5"), ns(""));
  queue->syncGetChapterUrlWithFictionId_chapterId(ns(""), ns("c1"));
  settle();
  EXPECT_EQ(std::vector<std::string>(heard.begin(), heard.end()),
            (std::vector<std::string>{"FictionChapterGetUrlFailedNotification:fiction_id,chapter_id",
                                      "FictionChapterGetUrlFailedNotification:fiction_id",
                                      "FictionChapterGetUrlFailedNotification:"}));
  heard.clear();

  // A page that is no chapter file never lands in the serial's folder.
  queueChapter("page");
  settle();
  EXPECT_FALSE(std::filesystem::exists(folder("S5") + "/page"));

  // An error status fails the transfer: five retries 3 s apart, then one
  // failure, files gone.
  service->injectFailure("/store/v0/fiction/file/S5/c2", 500);
  queueChapter("c2");
  for (int i = 0; i < 7; ++i) {
    settle();
    TestKit::advance(3.0);
  }
  settle();
  EXPECT_EQ(requests("/store/v0/fiction/file/S5/c2"), 6);
  EXPECT_EQ(count("FictionChapterDidFailedDownloadNotification"), 1);
  EXPECT_FALSE(std::filesystem::exists(folder("S5") + "/c2"));
  EXPECT_FALSE(std::filesystem::exists(Sandbox::temporaryDirectory() + "/_S5_c2.download"));

  // Ids that would name files elsewhere, and links that are no web address.
  heard.clear();
  for (const auto& [fiction, url] : std::vector<std::pair<std::string, std::string>>{
           {"../..", service->url("/store/v0/fiction/file/S5/c3")}, {"S5", "file:///etc/passwd"}}) {
    queue->addDownloadTaskWithDownloadInfo(FictionChapterDownloadInfo::fictionChapterDownloadInfoWithFictionId_chapterId_url(
        ns(fiction), ns(fiction == "S5" ? "c3" : "/x"), NSURL::URLWithString(ns(url))));
  }
  settle();
  EXPECT_EQ(count("FictionChapterDidFailedDownloadNotification"), 2);
  EXPECT_EQ(count("FictionChapterGetUrlFailedNotification:fiction_id,chapter_id"), 1);
  EXPECT_EQ(requests("/store/v0/fiction/file/S5/c3"), 0);

  // Cancelling: an unknown chapter is marked given up; everything goes.
  auto unknown = FictionChapterDownloadInfo::fictionChapterDownloadInfoWithFictionId_chapterId_url(ns("S5"), ns("zz"), nullptr);
  queue->cancelDownloadTaskWithDownloadInfo(unknown);
  EXPECT_EQ(unknown->numberOfFailed(), 5);
  queue->cancelAllTasks();
  EXPECT_EQ(queue->downloadInfos()->count(), 0u);
}

}  // namespace
