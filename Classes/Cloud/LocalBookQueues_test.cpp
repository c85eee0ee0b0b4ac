// The cloud-space queues on the clock against the local service: imported
// books go up from one device and come back on another.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/SorvelAccount.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/Cloud/CloudShelfSupport_test.h"
#include "Classes/Cloud/Header/BloxWrapper.h"
#include "Classes/Cloud/Header/CloudSpaceQueues.h"
#include "Classes/EngineBridge/Header/QVBookFileProbe.h"
#include "Classes/Library/Header/BookFileProbe.h"
#include "Classes/Server/Header/QvAppURLProtocol.h"
#include "Platform/CommonCrypto/Header/CommonDigest.h"
#include "Platform/Data/Header/LibZipArchive.h"
#include "Platform/Net/Header/Reachability.h"
#include "Service/Core/Header/BlockNode.h"

using namespace cloud_test;
namespace fs = std::filesystem;

namespace {

std::string Sha1OfFile(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::string s((std::istreambuf_iterator<char>(in)), {});
  unsigned char d[20];
  CC_SHA1(s.data(), static_cast<CC_LONG>(s.size()), d);
  static const char* x = "0123456789abcdef";
  std::string out;
  for (unsigned char c : d) out += {x[c >> 4], x[c & 15]};
  return out;
}

struct Notice {
  std::string name;
  Ref<NSDictionary> info;
};

class LocalBookQueuesTest : public CloudShelfTestCase {
 protected:
  void SetUp() override {
    CloudShelfTestCase::SetUp();
    CloudSpaceQueues::registerWithAccountManager();
    BookManager::setBookFileProbe(QVBookFileProbe::new_());
    auto center = NSNotificationCenter::defaultCenter();
    for (auto name : {kCloudShelfUploadChange, kCloudShelfUploadedFile, kCloudShelfUploadingProgress,
                      DownloadManagerWillAddDownloadToQueueNotification, DownloadManagerDidStartDownloadNotification,
                      DownloadManagerDidReceiveBytesNotification, DownloadManagerDidFinishDownloadNotification,
                      DownloadManagerDidFailedDownloadNotification})
      queueObservers_.push_back(center->addObserverForName_object_queue_usingBlock(
          Ref<NSString>(name), nullptr, nullptr,
          [this](const Ref<NSNotification>& n) { notices_.push_back({S(n->name()), n->userInfo()}); }));
  }
  void TearDown() override {
    drain();
    QVAlertViewController::installQueue({});
    alerts_.clear();
    Reachability::setSimulatedStatus(ReachableViaWiFi);
    for (const id& o : queueObservers_) NSNotificationCenter::defaultCenter()->removeObserver(o);
    BookManager::setBookFileProbe(nullptr);
    CloudShelfTestCase::TearDown();
  }
  Ref<LocalBookUploadManager> uploads() { return CloudSpaceQueues::uploads(); }
  Ref<LocalBookDownloadManager> downloads() { return CloudSpaceQueues::downloads(); }
  // Runs the clock until both queues are idle and what they posted is in.
  // Small steps: a transfer waiting on a slow node stays within its limits
  // while the node takes its (real) time; the bound is of the test run.
  void drain() {
    auto stop = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < stop) {
      settle();
      auto u = uploads();
      auto d = downloads();
      if ((!u || u->operationCount() == 0) && (!d || d->operationCount() == 0)) break;
      TestKit::advance(0.01);
      std::this_thread::yield();
    }
    settle();
  }
  Ref<BookInfo> import(const std::string& path) {
    auto b = library()->importExternalFile_excludeFromBackup(NSURL::fileURLWithPath(NSString::fromUTF8(path)), false);
    EXPECT_TRUE(b) << path;
    return b;
  }
  // An EPUB of the corpus, or a plain text book written here.
  std::string corpus(const char* name) {
    std::string p = std::string(SORVEL_CORPUS) + "/epub/" + name;
    return fs::exists(p) ? p : "";
  }
  std::string textBook(const char* name, size_t size) {
    std::string p = (dir_ / name).string();
    std::string s;
    while (s.size() < size) s += "Call me Ishmael. Some years ago, never mind how long precisely. ";
    s.resize(size);
    std::ofstream(p, std::ios::binary) << s;
    return p;
  }
  // moby-dick.epub with a stored entry of random bytes, to `size` bytes.
  std::string paddedEpub(const std::string& source, size_t size) {
    auto unpacked = (dir_ / "moby").string();
    auto zip = LibZipArchive::new_();
    if (!zip->UnzipOpenFile(NSString::fromUTF8(source)) || !zip->UnzipFileTo_overWrite(NSString::fromUTF8(unpacked), true))
      return "";
    zip->UnzipCloseFile();
    std::string out = (dir_ / "moby-dick.epub").string();
    auto w = LibZipArchive::new_();
    if (!w->CreateZipFile(NSString::fromUTF8(out))) return "";
    w->addFileToZip_newname(NSString::fromUTF8(unpacked + "/mimetype"), "mimetype"_ns);
    for (const auto& e : fs::recursive_directory_iterator(unpacked)) {
      auto rel = fs::relative(e.path(), unpacked).string();
      if (e.is_regular_file() && rel != "mimetype")
        w->addFileToZip_newname(NSString::fromUTF8(e.path().string()), NSString::fromUTF8(rel));
    }
    std::string pad(size - fs::file_size(source), '\0');
    uint32_t x = 7;
    for (auto& c : pad) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    w->addDataToZip_newname_password_encryption(NSData::dataWithBytes_length(pad.data(), pad.size()),
                                                "OEBPS/padding.bin"_ns, nullptr, ZipEncryption::None);
    w->CloseZipFile();
    return out;
  }
  std::vector<long long> uploadStatuses(const std::string& bookID) {
    std::vector<long long> out;
    for (const auto& n : notices_)
      if (n.name == "CloudShelfUploadedFile" && S(as<NSString>(n.info->objectForKey("book_id"_ns))) == bookID)
        out.push_back(Num(n.info, "status"));
    return out;
  }
  int count(const char* name) {
    int c = 0;
    for (const auto& n : notices_) c += n.name == name;
    return c;
  }
  int posts() { return requests("POST", "/blox/upload_block_chunk"); }
  // The store id the finished upload of a book reported.
  std::string storeIDOf(const std::string& bookID) {
    for (const auto& n : notices_)
      if (n.name == "CloudShelfUploadedFile" && S(as<NSString>(n.info->objectForKey("book_id"_ns))) == bookID &&
          Num(n.info, "status") == kUploadFinished)
        return S(as<NSString>(n.info->objectForKey("id"_ns)));
    return "";
  }
  // Serves the main queue, the clock standing still, until p holds: a
  // transfer waiting on the clock stays where it is meanwhile.
  template <class P>
  bool spinUntil(P p) {
    for (int i = 0; i < 2000000 && !p(); ++i) {
      TestKit::runUntilIdle();
      std::this_thread::yield();
    }
    return p();
  }
  // Alerts the queues ask for, kept here; a test presses their buttons.
  void collectAlerts() {
    alerts_.clear();
    QVAlertViewController::installQueue({[this](const Ref<QVAlertViewController>& a) { alerts_.push_back(a); },
                                         []() -> Ref<QVAlertViewController> { return nullptr; }});
  }
  std::vector<Ref<QVAlertViewController>> alerts_;

  std::vector<Notice> notices_;
  std::vector<id> queueObservers_;
};

TEST_F(LocalBookQueuesTest, TemporaryIdsCarryTheStoreId) {
  struct Case {
    const char* bookID;
    const char* storeID;  // nullptr: none
  } cases[] = {{"[Blox]42", "42"}, {"[Blox]", ""}, {"[blox]42", nullptr}, {"42", nullptr}, {" [Blox]42", nullptr}};
  for (const auto& c : cases) {
    auto s = LocalBookDownloadManager::storeIDFromTempBookID(NSString::fromUTF8(c.bookID));
    if (c.storeID) {
      ASSERT_TRUE(s) << c.bookID;
      EXPECT_EQ(S(s), c.storeID);
    } else {
      EXPECT_FALSE(s) << c.bookID;
    }
  }
  EXPECT_EQ(S(LocalBookDownloadManager::storeIDFromTempBookID(LocalBookDownloadManager::tempBookIDFromStoreID("9"_ns))),
            "9");
  EXPECT_FALSE(LocalBookDownloadManager::tempBookIDFromStoreID(nullptr));
}

TEST_F(LocalBookQueuesTest, TheUploadQueueKeepsItsStateAcrossRestarts) {
  use("A");
  passportSignIn();
  auto a = import(textBook("a.txt", 5000));
  auto b = import(textBook("b.txt", 6000));
  auto c = import(textBook("c.txt", 7000));
  ASSERT_TRUE(a && b && c);
  auto q = uploads();
  ASSERT_TRUE(q);
  notices_.clear();
  q->addBookToUploadQueue_paused(a->bookID(), true);
  q->addBookToUploadQueue_paused(a->bookID(), false);  // queued already: nothing
  settle();
  EXPECT_EQ(count("CloudShelfUploadChange"), 1);
  EXPECT_EQ(q->uploadInfoForBook(a->bookID())->status(), kUploadPaused);
  EXPECT_EQ(q->operationCount(), 0u) << "paused: no transfer";
  // What the file holds after a restart mid-way: b running, c failed.
  auto saved = NSDictionary::of({{a->bookID(), NSDictionary::of({{"status"_ns, box(2)}})},
                                 {b->bookID(), NSDictionary::of({{"status"_ns, box(1)}})},
                                 {c->bookID(), NSDictionary::of({{"status"_ns, box(3)}})},
                                 {"gone"_ns, NSDictionary::of({{"status"_ns, box(0)}})},
                                 {"done"_ns, NSDictionary::of({{"status"_ns, box(4)}})}});
  q->cancelAllFiles();
  drain();
  ASSERT_TRUE(saved->writeToFile_atomically(AccountManager::uploadListFile(), true));
  markLog();
  use("A");  // the app starts again: the queue comes back from the file
  drain();
  q = uploads();
  EXPECT_EQ(q->uploadTaskCount(), 2u) << "b uploaded and left; a and c wait for the user";
  EXPECT_EQ(q->uploadInfoForBook(a->bookID())->status(), kUploadPaused);
  EXPECT_EQ(q->uploadInfoForBook(c->bookID())->status(), kUploadFailed);
  EXPECT_FALSE(q->hasBook(b->bookID()));
  EXPECT_EQ(posts(), 1);
  EXPECT_EQ(uploadStatuses(S(b->bookID())), (std::vector<long long>{1, 4}));
  // The file now names the two waiting books only.
  auto list = NSDictionary::dictionaryWithContentsOfFile(AccountManager::uploadListFile());
  ASSERT_TRUE(list);
  EXPECT_EQ(list->count(), 2u);
  // Resumed, c goes up; cancelled, a leaves the file.
  q->resumeUploadForBook(c->bookID());
  q->cancelUploadForBook(a->bookID());
  drain();
  EXPECT_EQ(q->uploadTaskCount(), 0u);
  EXPECT_EQ(NSDictionary::dictionaryWithContentsOfFile(AccountManager::uploadListFile())->count(), 0u);
  EXPECT_EQ(uploadStatuses(S(a->bookID())).back(), 2);
}

TEST_F(LocalBookQueuesTest, PausingAndSuspendingRunningUploads) {
  use("A");
  passportSignIn();
  auto a = import(textBook("big.txt", 9 * 1000 * 1000));
  auto q = uploads();
  auto running = [&] {
    auto info = q->uploadInfoForBook(a->bookID());
    return info && info->status() == kUploadUploading;
  };
  // The node holds the posts until the test lets them go.
  service_->service().injectHold("/blox/upload_block_chunk");
  notices_.clear();
  q->addBookToUploadQueue(a->bookID());
  for (int i = 0; i < 200 && !running(); ++i) TestKit::advance(0.05);
  ASSERT_TRUE(running());
  q->pauseUploadForBook(a->bookID());
  service_->service().clearInjections();
  drain();
  EXPECT_EQ(q->uploadInfoForBook(a->bookID())->status(), kUploadPaused);
  EXPECT_EQ(uploadStatuses(S(a->bookID())), (std::vector<long long>{1, 2}));
  // Resumed, then suspended while it runs: it goes on to the end.
  service_->service().injectHold("/blox/upload_block_chunk");
  q->resumeUploadForBook(a->bookID());
  for (int i = 0; i < 200 && !running(); ++i) TestKit::advance(0.05);
  ASSERT_TRUE(running());
  q->suspendAllTasks();
  service_->service().clearInjections();
  drain();
  EXPECT_FALSE(q->hasBook(a->bookID()));
  EXPECT_EQ(uploadStatuses(S(a->bookID())).back(), 4);
}

TEST_F(LocalBookQueuesTest, DownloadQueueRulesAndLogout) {
  use("A");
  passportSignIn();
  auto q = downloads();
  ASSERT_TRUE(q);
  // Nothing queued for an empty store id, a book the library lacks, or a
  // cloud name that would leave the download folder.
  auto book = import(textBook("sea.txt", 3000));
  q->addBookToDownloadQueueWithBookID_storeID(book->bookID(), ""_ns);
  q->addBookToDownloadQueueWithBookID_storeID("nobody"_ns, "1"_ns);
  book->setBookURL("../x.txt"_ns);
  q->addBookToDownloadQueueWithBookID_storeID(book->bookID(), "1"_ns);
  EXPECT_EQ(q->downloadTaskCount(), 0u);
  book->setBookURL("sea.txt"_ns);
  // An id the service does not hold: the download fails and stays.
  notices_.clear();
  q->addBookToDownloadQueueWithBookID_storeID(book->bookID(), "999"_ns);
  q->addBookToDownloadQueueWithBookID_storeID(book->bookID(), "999"_ns);
  drain();
  EXPECT_EQ(count("DownloadManagerWillAddDownloadToQueueNotification"), 1);
  EXPECT_EQ(book->downloadStatus(), kDownloadFailed);
  EXPECT_EQ(q->downloadTaskCount(), 1u);
  EXPECT_EQ(count("DownloadManagerDidFailedDownloadNotification"), 1);
  notices_.clear();
  q->pauseDownloadForBook(book->bookID());
  q->resumeDownloadByStoreID("999"_ns);
  drain();
  q->cancelDownloadByStoreID("999"_ns);
  settle();
  EXPECT_EQ(q->downloadTaskCount(), 0u);
  EXPECT_GE(count("DownloadManagerDidFailedDownloadNotification"), 3) << "pause, resume, failure, cancel";

  // Logout ends a running download and deletes what it wrote.
  notices_.clear();
  uploads()->addBookToUploadQueue(book->bookID());
  drain();
  std::string storeID = storeIDOf(S(book->bookID()));
  ASSERT_FALSE(storeID.empty());
  service_->service().injectDelay("/blox/download_block", 1.5);
  q->addBookToDownloadQueueWithBookID_storeID(book->bookID(), NSString::fromUTF8(storeID));
  ASSERT_TRUE(spinUntil([&] { return book->downloadStatus() == kDownloadDownloading; }));
  notices_.clear();
  hub()->account()->logoutWithBlock([] {});
  settle();
  drain();
  settle();
  service_->service().clearInjections();
  EXPECT_EQ(q->downloadTaskCount(), 0u);
  EXPECT_EQ(count("DownloadManagerDidFinishDownloadNotification"), 0);
  EXPECT_FALSE(fs::exists(S(AccountManager::localBookDownloadTempFileForName("sea.txt"_ns))));
}

// The app's background time runs out with three downloads queued, two of
// them running: the waiting one is held, the running ones end by
// themselves; back in front, the held one comes down too.
TEST_F(LocalBookQueuesTest, TheShellSuspendsAndResumesTheDownloads) {
  use("A");
  passportSignIn();
  std::vector<std::string> names = {"one.txt", "two.txt", "three.txt"}, stores, shas;
  for (size_t i = 0; i < names.size(); ++i) {
    std::string file = textBook(names[i].c_str(), 4000 + i);
    auto b = import(file);
    ASSERT_TRUE(b);
    notices_.clear();
    uploads()->addBookToUploadQueue(b->bookID());
    drain();
    stores.push_back(storeIDOf(S(b->bookID())));
    ASSERT_FALSE(stores.back().empty()) << names[i];
    shas.push_back(Sha1OfFile(file));
  }

  use("B");
  passportSignIn();
  auto q = downloads();
  // The node holds every block until the test lets it go.
  service_->service().injectHold("/blox/download_block");
  notices_.clear();
  for (size_t i = 0; i < names.size(); ++i)
    library()->addLocalBookToDownloadQueue_storeID_cloudID(NSString::fromUTF8(names[i]),
                                                           NSString::fromUTF8(stores[i]), "c"_ns);
  auto status = [&](size_t i) {
    auto b = library()->getBookInfoByBookID(LocalBookDownloadManager::tempBookIDFromStoreID(NSString::fromUTF8(stores[i])));
    return b ? b->downloadStatus() : -1;
  };
  ASSERT_TRUE(spinUntil([&] { return status(0) == kDownloadDownloading && status(1) == kDownloadDownloading; }));
  EXPECT_EQ(status(2), kDownloadWaiting) << "two at once";
  CloudSpaceQueues::suspendAll();
  EXPECT_EQ(status(2), kDownloadSuspended);
  service_->service().clearInjections();
  drain();
  EXPECT_EQ(count("DownloadManagerDidFinishDownloadNotification"), 2) << "the running ones went on";
  EXPECT_EQ(status(2), kDownloadSuspended) << "the held one did not start";
  EXPECT_EQ(q->downloadTaskCount(), 1u);

  CloudSpaceQueues::resumeAll();
  drain();
  EXPECT_EQ(count("DownloadManagerDidFinishDownloadNotification"), 3);
  EXPECT_EQ(q->downloadTaskCount(), 0u);
  for (size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(Sha1OfFile(S(AccountManager::localBookDataFileForName(NSString::fromUTF8(names[i])))), shas[i]) << names[i];
}

// Two devices, one passport account: A's imported books reach B whole.
TEST_F(LocalBookQueuesTest, ImportedBooksGoUpFromOneDeviceAndComeBackOnAnother) {
  std::string jlreq = corpus("jlreq-in-japanese.epub"), moby = corpus("moby-dick.epub");
  if (jlreq.empty() || moby.empty()) GTEST_SKIP() << "corpus absent";
  std::string moby9 = paddedEpub(moby, 9 * 1000 * 1000);
  ASSERT_FALSE(moby9.empty());
  use("A");
  passportSignIn();
  ASSERT_EQ(fullSync(), (std::vector<int>{0, 1})) << "the cloud-space list is read";
  auto j = import(jlreq);
  auto m = import(moby9);
  ASSERT_TRUE(j && m);
  ASSERT_TRUE(j->canUpload() && m->canUpload());
  std::string jTitle = S(j->title()), mTitle = S(m->title());
  std::string jSha = Sha1OfFile(jlreq), mSha = Sha1OfFile(moby9);
  markLog();
  notices_.clear();
  ASSERT_EQ(fullSync(), (std::vector<int>{0, 1}));
  drain();
  EXPECT_EQ(uploadStatuses(S(j->bookID())), (std::vector<long long>{1, 4}));
  EXPECT_EQ(uploadStatuses(S(m->bookID())), (std::vector<long long>{1, 4}));
  EXPECT_EQ(posts(), 5) << "2 + 3 blocks";
  EXPECT_EQ(BlockNode::heldBlocks(service_->service(), kPassportUser), 5);
  // The cloud space lists them now; A puts them on its cloud shelf.
  QvAppURLProtocol::forgetCloudBooks();
  ASSERT_EQ(fullSync(), (std::vector<int>{0, 1}));
  auto jCloud = VelkanPassport::constructCloudId_withSHA1(NSString::fromUTF8(fs::path(jlreq).filename().string()),
                                                          NSString::fromUTF8(jSha));
  auto mCloud = VelkanPassport::constructCloudId_withSHA1("moby-dick.epub"_ns, NSString::fromUTF8(mSha));
  shelf()->addCloudBookToShelf(jCloud);
  shelf()->addCloudBookToShelf(mCloud);
  ASSERT_EQ(pushOnly(), (std::vector<int>{0, 1}));

  use("B");
  passportSignIn();
  ASSERT_EQ(fullSync(), (std::vector<int>{0, 1}));
  std::vector<Ref<BookInfo>> cloudBooks;
  auto all = library()->allBookInfos();
  for (const id& o : *all) {
    auto b = as<BookInfo>(o);
    if (b->isLocalBook() && LocalBookDownloadManager::storeIDFromTempBookID(b->bookID()) &&
        S(b->bookURL()) != kF1Name)
      cloudBooks.push_back(b);
  }
  ASSERT_EQ(cloudBooks.size(), 2u);
  markLog();
  notices_.clear();
  for (auto& b : cloudBooks) downloads()->resumeDownloadForBook(b->bookID());  // the shelf's tap
  drain();
  EXPECT_EQ(count("DownloadManagerDidFinishDownloadNotification"), 2);
  for (const char* name : {"jlreq-in-japanese.epub", "moby-dick.epub"}) {
    auto b = library()->getBookInfoByFileName(NSString::fromUTF8(name));
    ASSERT_TRUE(b) << name;
    EXPECT_EQ(b->downloadStatus(), kDownloadFinished);
    EXPECT_FALSE(LocalBookDownloadManager::storeIDFromTempBookID(b->bookID())) << "the file's own id";
    std::string file = S(AccountManager::localBookDataFileForName(b->bookURL()));
    EXPECT_EQ(Sha1OfFile(file), std::string(name)[0] == 'j' ? jSha : mSha) << "A's bytes";
    EXPECT_EQ(S(b->title()), std::string(name)[0] == 'j' ? jTitle : mTitle) << "the probe's title";
  }
  EXPECT_EQ(requests("GET", "/blox/download_block"), 5);

  // jlreq imported again on B: the service holds it, nothing is posted.
  markLog();
  notices_.clear();
  auto again = library()->getBookInfoByFileName("jlreq-in-japanese.epub"_ns);
  uploads()->addBookToUploadQueue(again->bookID());
  drain();
  EXPECT_EQ(uploadStatuses(S(again->bookID())), (std::vector<long long>{1, 4}));
  EXPECT_EQ(posts(), 0);
  EXPECT_EQ(requests("POST", "/vkc/drv/v2/user/reader/ns/sorvel/file"), 1) << "the create answered \"info\"";
}

// A file of the cloud space comes to a second device through the library:
// fetches that fail three times leave nothing, a restart mid-way queues it
// again, and a same-named copy is replaced only when the user says so.
TEST_F(LocalBookQueuesTest, CloudSpaceFilesComeDownFailAndResumeAfterARestart) {
  use("A");
  passportSignIn();
  std::string source = textBook("sea.txt", 6 * 1000 * 1000);
  auto a = import(source);
  ASSERT_TRUE(a);
  notices_.clear();
  uploads()->addBookToUploadQueue(a->bookID());
  drain();
  std::string storeID = storeIDOf(S(a->bookID()));
  ASSERT_FALSE(storeID.empty());
  std::string sha = Sha1OfFile(source);

  use("B");
  passportSignIn();
  auto lib = library();
  // Names that would leave Documents, or are no plain file name, are not queued.
  for (const char* bad : {"../x.txt", "..", "sub/x.txt", ""}) {
    lib->addLocalBookToDownloadQueue_storeID_cloudID(NSString::fromUTF8(bad), NSString::fromUTF8(storeID), "c1"_ns);
    EXPECT_EQ(downloads()->downloadTaskCount(), 0u) << bad;
  }
  lib->addLocalBookToDownloadQueue_storeID_cloudID("sea.txt"_ns, ""_ns, "c1"_ns);
  EXPECT_EQ(downloads()->downloadTaskCount(), 0u);
  auto tempID = LocalBookDownloadManager::tempBookIDFromStoreID(NSString::fromUTF8(storeID));
  auto temp = S(AccountManager::localBookDownloadTempFileForName("sea.txt"_ns));
  // Three failed fetches of a block: status 4, the failure posted, no file.
  service_->service().injectFailures("/blox/download_block", 503, 3);
  notices_.clear();
  lib->addLocalBookToDownloadQueue_storeID_cloudID("sea.txt"_ns, NSString::fromUTF8(storeID), "c1"_ns);
  drain();
  auto b = lib->getBookInfoByBookID(tempID);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->downloadStatus(), kDownloadFailed);
  EXPECT_EQ(count("DownloadManagerDidFailedDownloadNotification"), 1);
  EXPECT_FALSE(fs::exists(temp));
  EXPECT_EQ(downloads()->downloadTaskCount(), 1u) << "kept for a resume";

  // The app ends while the book is on its way: the next launch queues it.
  b->setDownloadStatus(kDownloadDownloading);
  lib->updateBookInfo(b);
  use("B");
  notices_.clear();
  CloudSpaceQueues::requeueInterruptedDownloads();
  drain();
  EXPECT_EQ(count("DownloadManagerDidFinishDownloadNotification"), 1);
  auto done = library()->getBookInfoByFileName("sea.txt"_ns);
  ASSERT_TRUE(done);
  EXPECT_EQ(done->downloadStatus(), kDownloadFinished);
  EXPECT_EQ(Sha1OfFile(S(AccountManager::localBookDataFileForName("sea.txt"_ns))), sha);
  EXPECT_FALSE(library()->getBookInfoByBookID(tempID)) << "the record took the file's own id";

  // The same name again: the user is asked; "Cancel" keeps the copy.
  collectAlerts();
  std::string other = textBook("other.txt", 5000);
  ASSERT_TRUE(library()->importExternalFile_excludeFromBackup(NSURL::fileURLWithPath(NSString::fromUTF8(other)), false));
  auto local = library()->getBookInfoByFileName("other.txt"_ns);
  ASSERT_TRUE(local);
  std::string localSha = Sha1OfFile(S(AccountManager::localBookDataFileForName("other.txt"_ns)));
  library()->addLocalBookToDownloadQueue_storeID_cloudID("other.txt"_ns, NSString::fromUTF8(storeID), "c2"_ns);
  ASSERT_EQ(alerts_.size(), 1u);
  EXPECT_EQ(S(alerts_[0]->message()), S(NSLocalizedString("STRING_CLOUD_BOOK_REPLACE_MESSAGE"_ns, nullptr)));
  EXPECT_EQ(S(as<NSString>(alerts_[0]->otherButtons()->objectAtIndex(0))),
            S(NSLocalizedString("STRING_CLOUD_BOOK_REPLACE"_ns, nullptr)));
  if (alerts_[0]->cancelBlock()) alerts_[0]->cancelBlock()();
  drain();
  EXPECT_EQ(downloads()->downloadTaskCount(), 0u);
  EXPECT_EQ(Sha1OfFile(S(AccountManager::localBookDataFileForName("other.txt"_ns))), localSha);
  // "Replace": the cloud file lands whole, then takes the copy's place.
  library()->addLocalBookToDownloadQueue_storeID_cloudID("other.txt"_ns, NSString::fromUTF8(storeID), "c2"_ns);
  ASSERT_EQ(alerts_.size(), 2u);
  alerts_[1]->dismissBlock()(0);
  drain();
  EXPECT_EQ(Sha1OfFile(S(AccountManager::localBookDataFileForName("other.txt"_ns))), sha);
  int named = 0;
  auto books = library()->allBookInfos();
  for (const id& o : *books) named += S(as<BookInfo>(o)->bookURL()) == "other.txt";
  EXPECT_EQ(named, 1) << "one record for the name";
}

// On mobile data with downloads for Wi-Fi only, each transfer warns once;
// the alert's other button pauses it.
TEST_F(LocalBookQueuesTest, MobileDataWarnings) {
  use("A");
  passportSignIn();
  collectAlerts();
  hub()->userSetting()->setDownloadWifiOnly(true);
  Reachability::setSimulatedStatus(ReachableViaWWAN);
  auto a = import(textBook("w.txt", 5 * 1000 * 1000));
  // The node answers late: the transfer goes quiet, the main queue runs.
  service_->service().injectDelay("/blox/upload_block_chunk", 1.5);
  uploads()->addBookToUploadQueue(a->bookID());
  ASSERT_TRUE(spinUntil([&] { return !alerts_.empty(); }));
  ASSERT_EQ(alerts_.size(), 1u);
  auto title = S(NSLocalizedString("STRING_DOWNLOAD_HINT_NETWORK_CONDITION"_ns, nullptr));
  EXPECT_EQ(S(alerts_[0]->alertTitle()), title);
  EXPECT_EQ(S(alerts_[0]->message()), S(NSLocalizedString("STRING_UPLOAD_HINT"_ns, nullptr)));
  EXPECT_EQ(S(alerts_[0]->cancelButtonTitle()), S(NSLocalizedString("STRING_UPLOAD_CONTINUE"_ns, nullptr)));
  EXPECT_EQ(S(as<NSString>(alerts_[0]->otherButtons()->objectAtIndex(0))),
            S(NSLocalizedString("STRING_UPLOAD_CANCLE"_ns, nullptr)));
  alerts_[0]->dismissBlock()(0);
  drain();
  EXPECT_EQ(uploads()->uploadInfoForBook(a->bookID())->status(), kUploadPaused);
  EXPECT_EQ(alerts_.size(), 1u) << "once per upload";
  service_->service().clearInjections();
  uploads()->resumeUploadForBook(a->bookID());
  drain();
  ASSERT_EQ(alerts_.size(), 2u) << "a new upload warns again";
  std::string storeID = storeIDOf(S(a->bookID()));
  ASSERT_FALSE(storeID.empty());

  use("B");
  passportSignIn();
  collectAlerts();
  hub()->userSetting()->setDownloadWifiOnly(true);
  library()->addLocalBookToDownloadQueue_storeID_cloudID("w.txt"_ns, NSString::fromUTF8(storeID), "c3"_ns);
  drain();
  ASSERT_EQ(alerts_.size(), 1u);
  EXPECT_EQ(S(alerts_[0]->alertTitle()), title);
  EXPECT_EQ(S(alerts_[0]->message()), S(NSLocalizedString("STRING_DOWNLOAD_HINT"_ns, nullptr)));
  EXPECT_EQ(S(alerts_[0]->cancelButtonTitle()), S(NSLocalizedString("STRING_DOWNLOAD_CONTINUE"_ns, nullptr)));
  EXPECT_EQ(S(as<NSString>(alerts_[0]->otherButtons()->objectAtIndex(0))),
            S(NSLocalizedString("STRING_DOWNLOAD_CANCLE"_ns, nullptr)));
  // On Wi-Fi nothing is asked.
  Reachability::setSimulatedStatus(ReachableViaWiFi);
  alerts_.clear();
  auto b = import(textBook("x.txt", 3000));
  uploads()->addBookToUploadQueue(b->bookID());
  drain();
  EXPECT_TRUE(alerts_.empty());
}

// A book past 4 GiB (a sparse file, nothing transferred): the record and
// the notices carry its whole size.
TEST_F(LocalBookQueuesTest, SizesPastFourGiB) {
  use("A");
  passportSignIn();
  const long long size = 5368709121LL;
  auto file = S(AccountManager::localBookDataFileForName("huge.txt"_ns));
  fs::create_directories(fs::path(file).parent_path());
  {
    std::ofstream out(file, std::ios::binary);
    out.seekp(size - 1);
    out.put('x');
  }
  auto b = BookInfo::alloc()->init();
  b->setBookID("huge-book"_ns);
  b->setTitle("huge"_ns);
  b->setAuthor(""_ns);
  b->setEditor(""_ns);
  b->setBookURL("huge.txt"_ns);
  b->setContentType(""_ns);
  b->setOwner(""_ns);
  ASSERT_TRUE(library()->insertBooks(NSArray::of({b})));
  notices_.clear();
  uploads()->addBookToUploadQueue_paused("huge-book"_ns, true);
  ASSERT_TRUE(uploads()->hasBook("huge-book"_ns));
  EXPECT_EQ(uploads()->uploadInfoForBook("huge-book"_ns)->totalSize(), static_cast<double>(size));
  uploads()->cancelUploadForBook("huge-book"_ns);
  settle();
  ASSERT_EQ(uploadStatuses("huge-book"), (std::vector<long long>{kUploadPaused}));
  for (const auto& n : notices_)
    if (n.name == "CloudShelfUploadedFile") {
      auto v = as<NSNumber>(n.info->objectForKey("size"_ns));
      ASSERT_TRUE(v);
      EXPECT_EQ(v->doubleValue(), static_cast<double>(size));
    }
  fs::remove(file);
}

}  // namespace
