// What the cloud-shelf tests share: devices signed in to one passport
// account against the local service, whose store holds the account's
// purchases (p1-p3, serial s1) and its cloud file f1, and the cloud shelf's
// status notices, counted.
#pragma once

#include "Classes/Cloud/Header/CloudShelfManager.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Library/Header/BookManagerDB.h"
#include "Classes/TestSupport/ReadingData/Header/SyncTestSupport.h"
#include "Classes/Server/Header/VelkanPassport.h"
#include "Service/Core/Header/DrvRoutes.h"
#include "Service/Core/Header/PurchaseRoutes.h"

namespace cloud_test {

using sync_test::Each;
using sync_test::S;

inline constexpr const char* kPassportUser = "reader";
inline constexpr const char* kPassportPassword = "a long password";
inline constexpr const char* kF1Name = "f1.epub";
inline constexpr const char* kF1Sha1 = "0123456789abcdef0123456789abcdef01234567";

inline long long Num(const Ref<NSDictionary>& d, const char* key) {
  auto n = d ? as<NSNumber>(d->objectForKey(NSString::fromUTF8(key))) : nullptr;
  if (n) return n->longLongValue();
  auto s = d ? as<NSString>(d->objectForKey(NSString::fromUTF8(key))) : nullptr;
  return s ? std::strtoll(s->utf8().c_str(), nullptr, 10) : -1;
}

class CloudShelfTestCase : public sync_test::SyncTestCase {
 protected:
  void SetUp() override {
    SyncTestCase::SetUp();
    BookManager::registerWithAccountManager();
    CloudShelfManager::registerWithAccountManager();
    auto& core = service_->service();
    ASSERT_TRUE(AccountRoutes::addPassportUser(core, kPassportUser, kPassportPassword));
    for (int i = 1; i <= 3; ++i)
      ASSERT_TRUE(PurchaseRoutes::addPurchase(core, kPassportUser, PurchaseRoutes::Kind::book,
                                              "{\"book_id\":\"p" + std::to_string(i) + "\",\"time\":" +
                                                  std::to_string(1000 + i) + ",\"title\":\"Book " + std::to_string(i) +
                                                  "\",\"cover\":\"" + coverURL("p" + std::to_string(i)) + "\"}"));
    ASSERT_TRUE(PurchaseRoutes::addPurchase(core, kPassportUser, PurchaseRoutes::Kind::fiction,
                                            R"({"fiction_id":"s1","time":1010,"title":"Serial 1","authors":"Ann",
                                                "cover":")" + coverURL("s1") + "\"}"));
    f1Store_ = DrvRoutes::addBookFile(core, kPassportUser, kF1Name, kF1Sha1, 4096);
    ASSERT_FALSE(f1Store_.empty());
    auto center = NSNotificationCenter::defaultCenter();
    cloudObservers_.push_back(center->addObserverForName_object_queue_usingBlock(
        kSorvelCloudShelfSyncStatusUpdated, nullptr, nullptr, [this](const Ref<NSNotification>& n) {
          statuses_.push_back(static_cast<int>(Num(n->userInfo(), "current_status")));
        }));
  }
  void TearDown() override {
    for (const id& o : cloudObservers_) NSNotificationCenter::defaultCenter()->removeObserver(o);
    CloudShelfManager::setShelfStateAnswer(nullptr);
    QvAppURLProtocol::setCloudSpaceProviders(nullptr, nullptr);
    QvAppURLProtocol::forgetCloudBooks();
    VelkanPassport::defaultPassport()->clearCloudRootId();
    SyncTestCase::TearDown();
  }

  // Switches devices, starting the app there as the shell does (the
  // records attached to the library's books); the passport's cached folder
  // and the cloud-space list belong to the process, so they go with it.
  void use(const std::string& name, const char* profile = "iphone6plus") {
    // A second passes between devices: two changes never share a time.
    TestKit::advance(1);
    VelkanPassport::defaultPassport()->clearCloudRootId();
    QvAppURLProtocol::forgetCloudBooks();
    device(name, profile);
    if (auto s = shelf()) s->attachWithLocalBooks();
  }
  void passportSignIn() {
    int done = 0;
    hub()->account()->loginWithPassport_password_block_failBlock(
        NSString::fromUTF8(kPassportUser), NSString::fromUTF8(kPassportPassword), [&done] { ++done; },
        [&done](const Ref<NSString>&) { done += 100; });
    settle();
    ASSERT_EQ(done, 1);
    ASSERT_TRUE(hub()->accountSetting()->isVkAccount());
  }
  // Covers on the local service (which has none: the shelf draws its own).
  std::string coverURL(const std::string& id) { return service_->url("/covers/" + id + ".jpg"); }
  Ref<CloudShelfManager> shelf() { return hub()->cloudShelfManager(); }
  Ref<BookManager> library() { return hub()->bookManager(); }
  Ref<BookInfo> book(const char* bookID) { return library()->getBookInfoByBookID(NSString::fromUTF8(bookID)); }
  Ref<NSMutableDictionary> record(const Ref<NSString>& cloudID) { return shelf()->getCloudBookById(cloudID); }
  Ref<NSMutableDictionary> record(const char* cloudID) { return record(NSString::fromUTF8(cloudID)); }

  // A full sync now, whatever the interval; the statuses it posted.
  std::vector<int> fullSync() {
    statuses_.clear();
    shelf()->setLastSyncTime(0);
    shelf()->syncCloudShelf();
    settle();
    return statuses_;
  }
  std::vector<int> pushOnly() {
    statuses_.clear();
    shelf()->pushToCloudAndSyncIfFailed();
    settle();
    return statuses_;
  }
  // A bought store book (or serial) put on this device's shelf.
  Ref<BookInfo> addPurchased(const char* bookID, bool serial = false) {
    auto b = BookInfo::alloc()->init();
    b->setBookID(NSString::fromUTF8(bookID));
    b->setTitle(NSString::fromUTF8(bookID));
    b->setAuthor(""_ns);
    b->setEditor(""_ns);
    b->setBookURL(""_ns);
    b->setOwner(hub()->accountSetting()->userEmail());
    b->setContentType(serial ? "fiction"_ns : "full"_ns);
    if (serial) b->setBookType(kBookTypeFiction);
    b->setCloudStatus(kCloudStatusPurchased);
    EXPECT_TRUE(library()->addStoreBookInfo(b));
    return b;
  }
  Ref<NSString> f1CloudID() {
    return VelkanPassport::constructCloudId_withSHA1(NSString::fromUTF8(kF1Name), NSString::fromUTF8(kF1Sha1));
  }
  std::string groupOf(const Ref<BookInfo>& b) {
    auto g = b ? library()->bookGroupById(b->bookGroupId()) : nullptr;
    return g ? S(g->groupName()) : "";
  }
  // Requests to the service whose path starts so, since the log's mark.
  int requests(const std::string& method, const std::string& path) {
    int n = 0;
    auto log = service_->log();
    for (size_t i = logMark_; i < log.size(); ++i)
      if (log[i].method == method && log[i].path.rfind(path, 0) == 0) ++n;
    return n;
  }
  void markLog() { logMark_ = service_->log().size(); }

  std::vector<int> statuses_;
  std::vector<id> cloudObservers_;
  std::string f1Store_;
  size_t logMark_ = 0;
};

}  // namespace cloud_test
