// The sync manager against the local service: progress and reading data
// between devices, the answer codes and the guards.
#include <gtest/gtest.h>

#include "Classes/TestSupport/ReadingData/Header/SyncTestSupport.h"
#include "Platform/Net/Header/LocalHTTPServer.h"
#include "Service/Core/Header/AccountRoutes.h"
#include "Service/Core/Header/SyncRoutes.h"

namespace {

using sync_test::S;
using sync_test::SyncTestCase;

class FixedSource : public SyncReadingSource {
 public:
  QVFlowPosition pos{3, 4, 5};
  double percent = 0.5;
  QVFlowPosition getSavedFlowPosition() const override { return pos; }
  Ref<QVBookWrapper> syncBookWrapper() const override { return nullptr; }
  Ref<NSString> getBookTitle() override { return "Moby Dick"_ns; }
  double getPercentForFlowPosition(const QVFlowPosition&) override { return percent; }
};

Ref<DigestModel> Digest(const char* id, int64_t para, const char* note = nullptr) {
  auto d = DigestModel::alloc()->initWithBookWrapper_startPosition_endPosition_content_notes(
      nullptr, {1, para, 0}, {1, para, 9}, nsstr(std::string("text ") + id), note ? nsstr(note) : nullptr);
  d->setDataId(nsstr(id));
  return d;
}

class SyncManagerTest : public SyncTestCase {
 protected:
  // The book's model on the current device, from its file.
  Ref<ReadingDataModel> model(const char* book = "s1", bool store = true) {
    auto m = ReadingDataModel::alloc()->initWithPath(hub()->readingDataFileForBook(nsstr(book)));
    m->loadDataWithoutDocument();
    m->setBookID(nsstr(book));
    m->setIsSorvelBook(store);
    return m;
  }
  Ref<SyncManager> sync() { return hub()->syncManager(); }
  void putProgress(const std::string& book, const std::string& device, const char* revision, int refPos) {
    std::string pos = "[";
    for (int i = 0; i < refPos; ++i) pos += std::string(i ? "," : "") + "\"" + std::to_string(i + 1) + "\"";
    pos += "]";
    SyncRoutes::StoredProgress stored;
    stored.item = "{\"Type\":\"PROGRESS\",\"RefPos\":" + pos + "}";
    stored.device = device;
    if (revision) stored.revision = revision;
    SyncRoutes::putProgress(service_->service(), sync_test::kEmail, book, stored);
  }
  void revokeTokens() {
    AccountRoutes::revokeSessions(service_->service());
  }
  size_t posts(const std::string& path) {
    size_t n = 0;
    for (const auto& e : service_->log()) n += e.method == "POST" && e.path == path;
    return n;
  }
};

TEST_F(SyncManagerTest, ProgressReachesTheOtherDevice) {
  device("A", "iphone6plus");
  signIn();
  auto stats = hub()->readingStats();
  stats->addReadTime(90);
  FixedSource source;
  sync()->commitProgressWithJson_dataSource(model(), &source);
  EXPECT_TRUE(sync()->hasPending(SyncManager::kProgressUpload, "s1"_ns));
  settle();
  ASSERT_EQ(names(), (std::vector<std::string>{"kProgressSyncBeginNotification", "kProgressSyncFinishNotification"}));
  EXPECT_EQ(seen_[1].info["BookID"], "s1");
  EXPECT_EQ(stats->newReadTime(), 0) << "reported time is taken off";
  EXPECT_EQ(SyncRoutes::progressPercent(service_->service(), sync_test::kEmail, "s1"), "5000");

  // This device's own position: no user info unless asked for.
  seen_.clear();
  sync()->updateProgress_currentPositon_ignoreDeviceID(model(), {}, false);
  settle();
  ASSERT_EQ(seen_.size(), 2u);
  EXPECT_TRUE(seen_[1].info.empty());
  seen_.clear();
  sync()->updateProgress_currentPositon_ignoreDeviceID(model(), {}, true);
  settle();
  ASSERT_EQ(seen_.size(), 2u);
  EXPECT_EQ(seen_[1].info["ChapterIndex"], "3");

  device("B", "ipad");
  signIn();
  seen_.clear();
  sync()->updateProgress_currentPositon_ignoreDeviceID(model(), {}, false);
  settle();
  ASSERT_EQ(seen_.size(), 2u);
  EXPECT_EQ(seen_[1].name, "kProgressSyncFinishNotification");
  EXPECT_EQ(seen_[1].info, (std::map<std::string, std::string>{
                               {"BookID", "s1"}, {"ChapterIndex", "3"}, {"ParaIndex", "4"}, {"AtomIndex", "5"}}));
}

TEST_F(SyncManagerTest, ProgressAnswersThatDoNotApply) {
  device("A");
  signIn();
  struct Case {
    const char* what;
    const char* revision;  // the service's book revision
    int refPos;
    bool stored;
    const char* ending;
  } cases[] = {
      {"a null revision skips the test", nullptr, 5, true, "kProgressSyncFinishNotification"},
      {"9 is older than 10 as numbers", "9", 5, true, "kProgressSyncFinishNotification"},
      {"11 is newer than the book", "11", 5, true, "kProgressSyncFailNotification"},
      {"four positions", nullptr, 4, true, "kProgressSyncFailNotification"},
      {"six positions", nullptr, 6, true, "kProgressSyncFailNotification"},
      {"nothing stored (code 1)", nullptr, 5, false, "kProgressSyncFailNotification"},
  };
  for (const auto& c : cases) {
    SyncRoutes::clearProgress(service_->service());
    if (c.stored) putProgress("s1", "another-device", c.revision, c.refPos);
    auto m = model();
    m->setBookRevision("10"_ns);
    seen_.clear();
    sync()->updateProgress_currentPositon_ignoreDeviceID(m, {}, false);
    settle();
    ASSERT_EQ(seen_.size(), 2u) << c.what;
    EXPECT_EQ(seen_[1].name, c.ending) << c.what;
  }
}

TEST_F(SyncManagerTest, ReadingDataCodes) {
  device("A");
  signIn();
  // Not modified: begin and finish, nothing sent.
  auto m = model();
  sync()->commitReadingData_dataSource_digestItems(m, nullptr, nullptr);
  EXPECT_EQ(names(), (std::vector<std::string>{"kReadingDataSyncBeginNotification", "kReadingDataSyncFinishNotification"}));
  EXPECT_EQ(seen_[0].info["BookID"], "s1");
  EXPECT_EQ(posts("/sync/sorvel/note"), 0u);

  // Accepted (0): the new revision, not modified, saved.
  m->addDigest(Digest("d1", 1, "one"));
  m->addBookMark(BookmarkModel::alloc()->initWithBookWrapper_content_refPos(nullptr, "mark"_ns, {0, 1, 0}));
  seen_.clear();
  sync()->commitReadingData_dataSource_digestItems(m, nullptr, nullptr);
  settle();
  EXPECT_EQ(names(), (std::vector<std::string>{"kReadingDataSyncBeginNotification", "kReadingDataSyncFinishNotification"}));
  EXPECT_EQ(m->syncRevision(), 1);
  EXPECT_FALSE(m->modified());
  EXPECT_EQ(model()->syncRevision(), 1) << "saved";
  EXPECT_EQ(hub()->accountSetting()->lastSyncStatus(), 2);

  // Unchanged (12): not modified, nothing posted, the guard freed.
  m->setModified(true);
  seen_.clear();
  sync()->commitReadingData_dataSource_digestItems(m, nullptr, nullptr);
  settle();
  EXPECT_EQ(names(), (std::vector<std::string>{"kReadingDataSyncBeginNotification"}));
  EXPECT_FALSE(m->modified());
  EXPECT_FALSE(sync()->hasPending(SyncManager::kReadingDataUpload, "s1"_ns));
  EXPECT_EQ(serviceRevision("sorvel", "s1"), 1);

  // Up to date (8): untouched.
  seen_.clear();
  sync()->updateReadingData(m);
  settle();
  EXPECT_EQ(names(), (std::vector<std::string>{"kReadingDataSyncBeginNotification", "kReadingDataSyncFinishNotification"}));
  EXPECT_EQ(m->digests().size(), 1u);

  // Newer on the service (7): merged into an older model, saved.
  auto old = model();
  old->setDigests({});
  old->setBookMarks({});
  old->setSyncRevision(0);
  old->setModified(false);
  sync()->updateReadingData(old);
  settle();
  EXPECT_EQ(old->digests().size(), 1u);
  EXPECT_EQ(old->bookMarks().size(), 1u);
  EXPECT_EQ(old->syncRevision(), 1);

  // Expired token (3): handed to the account, whose cancel fails the sync.
  revokeTokens();
  m->addDigest(Digest("d2", 2));
  seen_.clear();
  sync()->commitReadingData_dataSource_digestItems(m, nullptr, nullptr);
  settle();
  EXPECT_EQ(names(), (std::vector<std::string>{"kReadingDataSyncBeginNotification", "kReadingDataSyncFailNotification"}));
  EXPECT_EQ(prompts_, (std::vector<std::string>{"TOKEN_EXPIRED_VKACCOUNT_ALERT"}));
  EXPECT_EQ(hub()->accountSetting()->lastSyncStatus(), 1);
  EXPECT_TRUE(m->modified());
  EXPECT_EQ(sync()->pendingRequests(), 0u);
  seen_.clear();
  sync()->updateReadingData(m);
  settle();
  EXPECT_EQ(names(), (std::vector<std::string>{"kReadingDataSyncBeginNotification", "kReadingDataSyncFailNotification"}));
}

TEST_F(SyncManagerTest, GuardsArePerBookAndEditsMidUploadStay) {
  device("A");
  signIn();
  auto a = model("s1");
  auto b = model("s2");
  a->addDigest(Digest("a1", 1));
  b->addDigest(Digest("b1", 1));
  sync()->commitReadingData_dataSource_digestItems(a, nullptr, nullptr);
  // Book B is not held back by A's upload; A's second upload is.
  sync()->updateReadingData(b);
  sync()->commitReadingData_dataSource_digestItems(a, nullptr, nullptr);
  EXPECT_EQ(sync()->pendingRequests(), 2u);
  // An edit while A's upload is under way.
  a->addDigest(Digest("a2", 2));
  settle();
  EXPECT_EQ(a->syncRevision(), 1);
  EXPECT_TRUE(a->modified()) << "the edit made meanwhile still has to go up";
  EXPECT_EQ(serviceRevision("sorvel", "s1"), 1);
  sync()->commitReadingData_dataSource_digestItems(a, nullptr, nullptr);
  settle();
  EXPECT_EQ(a->syncRevision(), 2);
  EXPECT_FALSE(a->modified());
}

TEST_F(SyncManagerTest, ConflictMergesAndUploadsAgain) {
  device("A", "iphone6plus");
  signIn();
  auto a = model();
  a->addDigest(Digest("d1", 1, "from A"));
  sync()->commitReadingData_dataSource_digestItems(a, nullptr, nullptr);
  settle();
  ASSERT_EQ(serviceRevision("sorvel", "s1"), 1);

  device("B", "ipad");
  signIn();
  auto b = model();
  b->addDigest(Digest("d9", 9, "from B"));
  seen_.clear();
  sync()->commitReadingData_dataSource_digestItems(b, nullptr, nullptr);
  settle();
  // The conflict pass posts nothing of its own; the repeated upload does.
  EXPECT_EQ(names(), (std::vector<std::string>{"kReadingDataSyncBeginNotification", "kReadingDataSyncBeginNotification",
                                               "kReadingDataSyncFinishNotification"}));
  EXPECT_EQ(b->digests().size(), 2u);
  EXPECT_EQ(b->syncRevision(), 2);
  EXPECT_FALSE(b->modified());
  EXPECT_EQ(serviceRevision("sorvel", "s1"), 2);
  EXPECT_EQ(posts("/sync/sorvel/note"), 3u);
}

// A service that always holds a newer copy: the commit stops after three
// uploads with a failure instead of looping.
TEST_F(SyncManagerTest, ConflictsStopAfterThreeUploads) {
  LocalHTTPServer racing;
  std::atomic<int> uploads{0};
  racing.route("POST", "/sync/sorvel/note", [&uploads](const LocalHTTPRequest&, LocalHTTPResponse& out) {
    const int n = ++uploads;
    out.body = "<Reading><BookInfo><result><code>7</code><latestversion>" + std::to_string(10 + n) +
               "</latestversion></result><ReadingData><ReadingDataItem><Type>COMMENT</Type><DataID>x" +
               std::to_string(n) + "</DataID></ReadingDataItem></ReadingData></BookInfo></Reading>";
  });
  const int port = racing.start("127.0.0.1", 0);
  ASSERT_GT(port, 0);
  device("A");
  NSUserDefaults::standardUserDefaults()->setObject_forKey(
      NSString::fromUTF8("http://127.0.0.1:" + std::to_string(port) + "/"), kServerCustomURLKey);
  QVServerURL::resetSharedInstance();
  QVServerURL::sharedInstance()->setActiveConfig(QVServerURL::kCustom);
  auto m = model();
  m->addDigest(Digest("mine", 1));
  seen_.clear();
  sync()->commitReadingData_dataSource_digestItems(m, nullptr, nullptr);
  settle();
  EXPECT_EQ(uploads.load(), SyncManager::kMaxConflictPasses);
  ASSERT_FALSE(seen_.empty());
  EXPECT_EQ(seen_.back().name, "kReadingDataSyncFailNotification");
  EXPECT_EQ(sync()->pendingRequests(), 0u);
  EXPECT_TRUE(m->modified()) << "nothing was accepted";
  EXPECT_EQ(m->digests().size(), 3u) << "mine and the two merged copies' records";
  racing.stop();
}

}  // namespace
