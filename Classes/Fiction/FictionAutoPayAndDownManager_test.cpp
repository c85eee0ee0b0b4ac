#include "Classes/Fiction/Header/FictionAutoPayAndDownManager.h"

#include <gtest/gtest.h>

#include "Classes/TestSupport/Fiction/Header/SerialTestDevice.h"
#include "Classes/Account/Header/SorvelAccount.h"
#include "Platform/Net/Header/HTTPRequest.h"

namespace {

Ref<NSString> ns(const std::string& s) { return NSString::fromUTF8(s); }

std::string chapterFile(int n) { return "QVZA" + std::string(100, static_cast<char>('a' + n)); }

// The reader's side, as the delegate hears the manager.
class Reader : public NSObject, public FictionAutoPayAndDownManagerDelegate {
  NS_CLASS(Reader, NSObject)
 public:
  void fictionAutoPayAndDownManager_reloadChapterIds_chapterIndexes(const Ref<FictionAutoPayAndDownManager>&,
                                                                  const Ref<NSArray>& ids, const Ref<NSArray>& indexes) override {
    std::string line;
    for (NSUInteger i = 0; i < ids->count(); ++i)
      line += (i ? "," : "") + as<NSString>(ids->objectAtIndex(i))->utf8() + "@" +
              std::to_string(as<NSNumber>(indexes->objectAtIndex(i))->longLongValue());
    std::lock_guard lock(mutex);
    reloads.push_back(line);
  }
  void fictionAutoPayAndDownManager_autoPayFictionChapter_totalPrice(const Ref<FictionAutoPayAndDownManager>&,
                                                                   const Ref<NSArray>& ids, int64_t price) override {
    std::lock_guard lock(mutex);
    pays.push_back(as<NSString>(ids->objectAtIndex(0))->utf8() + ":" + std::to_string(price));
  }
  void downloadStartInFictionAutoPayAndDownManager(const Ref<FictionAutoPayAndDownManager>&) override { ++starts; }
  void downloadFinishedInFictionAutoPayAndDownManager(const Ref<FictionAutoPayAndDownManager>&) override { ++finishes; }
  std::mutex mutex;
  std::vector<std::string> reloads, pays;
  std::atomic<int> starts{0}, finishes{0};
};

// Ten chapters "1" to "10": 1 to 6 on the device, the rest 15 each but "8"
// free; the service holds every file.
class AutoPayAndDown : public SerialTestDevice {
 protected:
  void SetUp() override {
    SerialTestDevice::SetUp();
    std::string toc;
    for (int i = 1; i <= 10; ++i) {
      toc += std::string(i > 1 ? "," : "") + "{\"chapter_id\": \"" + std::to_string(i) + "\", \"price\": " +
             (i == 8 ? "0" : "15") + "}";
      SerialRoutes::setChapterFile(service->service(), "A7", std::to_string(i), chapterFile(i));
      if (i <= 6) write(folder("A7") + "/" + std::to_string(i), chapterFile(i));
    }
    write(folder("A7") + "/detail.json", "{\"item\": {\"price\": 100, \"toc\": [" + toc + "]}}");
    queue = FictionDownloadManager::alloc()->init();
    hub->bookManager()->setFictionDownloadManager(queue);
    model = ReadingFictionModel::alloc()->initWithBookID_fromWeb(ns("A7"), false);
    manager = FictionAutoPayAndDownManager::alloc()->initWithFictionModel(model);
    reader = Reader::new_();
    manager->setDelegate(reader);
  }
  void TearDown() override {
    settle();
    manager = nullptr;
    model = nullptr;
    queue = nullptr;
    SerialTestDevice::TearDown();
  }
  void drain() {
    for (int i = 0; i < 6; ++i) {
      manager->downloadChapterStates();  // waits for the manager's queue
      settle();
    }
  }
  // The chapters the model hands out after the files arrived.
  void arrived(const Ref<NSArray>& indexes) { model->resetTocInfoWithChapterIndexes(indexes); }
  Ref<FictionDownloadManager> queue;
  Ref<ReadingFictionModel> model;
  Ref<FictionAutoPayAndDownManager> manager;
  Ref<Reader> reader;
};

TEST_F(AutoPayAndDown, ReachingAnUnpaidChapterAsksOnceThenFetches) {
  hub->fictionAutoPaySetting()->addFiction_fictionTitle(ns("A7"), ns("Serial"));
  manager->setCurChapterIndex(6);  // "7" itself, unpaid
  manager->setCurChapterIndex(6);  // told again after a refused order
  drain();
  EXPECT_EQ(reader->pays, (std::vector<std::string>{"7:15"}));
  EXPECT_EQ(requests("/store/v0/fiction/link"), 0);

  // Bought: the library records it, the reader asks the manager to fetch it.
  hub->bookManager()->addPurchasedChapters_withBookId(NSArray::of({ns("7")}), ns("A7"));
  EXPECT_TRUE(hub->bookManager()->isPurchasedChapter_withBookId(ns("7"), ns("A7")));
  manager->checkNeedDownloadChapters(model->fictionNeedDownloadChapterIDsFromChapterIndex_count(6, 5));
  drain();
  ASSERT_EQ(reader->reloads.size(), 1u);
  EXPECT_EQ(reader->reloads[0], "7@6,8@7");
  EXPECT_EQ(read(folder("A7") + "/7"), chapterFile(7));
  EXPECT_EQ(requests("/store/v0/fiction/file/A7/7"), 1);
  // Once "7" is in, the next priced chapter after the current one is asked.
  arrived(NSArray::of({box(6), box(7)}));
  manager->setCurChapterIndex(7);  // "8", free: "9" is bought next
  drain();
  EXPECT_EQ(reader->pays, (std::vector<std::string>{"7:15", "9:15"}));
  EXPECT_GE(reader->starts.load(), 1);
}

TEST_F(AutoPayAndDown, WithoutAutoPayOnlyFetchesAhead) {
  // "7", "9" and "10" bought; reading "5": the five from there are looked at.
  hub->bookManager()->addPurchasedChapters_withBookId(NSArray::of({ns("7"), ns("9"), ns("10")}), ns("A7"));
  manager->setCurChapterIndex(4);
  manager->setCurChapterIndex(4);  // again, on the device: nothing new
  drain();
  EXPECT_TRUE(reader->pays.empty());
  ASSERT_EQ(reader->reloads.size(), 1u);
  EXPECT_EQ(reader->reloads[0], "7@6,8@7,9@8");
  for (const char* c : {"7", "8", "9"}) EXPECT_EQ(requests(std::string("/store/v0/fiction/file/A7/") + c), 1) << c;
  EXPECT_EQ(requests("/store/v0/fiction/file/A7/10"), 0);
  EXPECT_EQ(requests("/store/v0/fiction/link"), 3);
}

TEST_F(AutoPayAndDown, ABatchWaitsForItsLastChapter) {
  hub->bookManager()->addPurchasedChapters_withBookId(NSArray::of({ns("7"), ns("9")}), ns("A7"));
  service->injectFailure("/store/v0/fiction/file/A7/9", 503);
  // "7" arrives, "x" has no link, "9" fails its first transfer.
  manager->checkNeedDownloadChapters(NSArray::of({ns("7"), ns("x"), ns("9"), ns("7")}));
  drain();
  EXPECT_TRUE(reader->reloads.empty());
  EXPECT_EQ(manager->downloadChapterStates().size(), 2u);
  service->service().clearInjections();
  TestKit::advance(3.0);
  drain();
  ASSERT_EQ(reader->reloads.size(), 1u);
  EXPECT_EQ(reader->reloads[0], "7@6,9@8");
  EXPECT_TRUE(manager->downloadChapterStates().empty());
  EXPECT_EQ(requests("/store/v0/fiction/file/A7/7"), 1);
}

// A link refused as 90001 means the store's chapter states differ from the
// device's: the serial's detail and the bought serials are read again; other
// refusals read nothing.
TEST_F(AutoPayAndDown, ALinkRefusedAsStatesChangedRereadsTheDetailAndTheBoughtSerials) {
  // Signed in: the bought serials are listed only for an account.
  auto r = HTTPFormRequest::requestWithURL(NSURL::URLWithString(NSString::fromUTF8(service->url("/account/v0/register"))));
  r->setRequestMethod("POST"_ns);
  r->addPostValue_forKey("reader@example.com"_ns, "email"_ns);
  r->addPostValue_forKey("secret-words"_ns, "password"_ns);
  r->startSynchronous();
  bool in = false;
  hub->account()->loginWithEmail_password_block_failBlock("reader@example.com"_ns, "secret-words"_ns, [&] { in = true; },
                                                          [](const Ref<NSString>&) {});
  settle();
  ASSERT_TRUE(in);
  hub->bookManager()->setFictionDownloadManager(queue);
  addSerial("A7", read(folder("A7") + "/detail.json"));
  SerialRoutes::setDetail(service->service(), "A7", read(folder("A7") + "/detail.json"), 1);
  const struct {
    const char* answer;
    int rereads;
  } cases[] = {
      {R"({"result": 90001, "msg": "chapter states changed"})", 1},
      {R"({"result": "90001", "msg": "chapter states changed"})", 1},
      {R"({"result": 90002, "msg": "refused"})", 0},
      {R"({"result": 1, "msg": "refused"})", 0},
  };
  for (const auto& c : cases) {
    SerialRoutes::setChapterLinkAnswer(service->service(), "A7", "9", c.answer);
    const int details = requests("/store/v0/fiction/detail/A7");
    const int lists = requests("/store/v0/payment/fiction/list");
    std::string message;
    manager->downloadChapter_withCompletion(8, [&](bool ok, const Ref<NSString>& msg) {
      EXPECT_FALSE(ok);
      message = msg ? msg->utf8() : "";
    });
    drain();
    EXPECT_EQ(message, c.rereads ? "chapter states changed" : "refused") << c.answer;
    EXPECT_EQ(requests("/store/v0/fiction/detail/A7") - details, c.rereads) << c.answer;
    EXPECT_EQ(requests("/store/v0/payment/fiction/list") - lists >= 1, c.rereads == 1) << c.answer;
    EXPECT_TRUE(manager->downloadChapterStates().empty()) << c.answer;
  }
}

TEST_F(AutoPayAndDown, TheReadersOwnDownload) {
  write(folder("B1") + "/detail.json", R"({"item": {"toc": [{"chapter_id": "z"}]}})");
  auto other = FictionAutoPayAndDownManager::alloc()->initWithFictionModel(
      ReadingFictionModel::alloc()->initWithBookID_fromWeb(ns("B1"), false));
  int calls = 0;
  std::string message;
  other->downloadChapter_withCompletion(5, [&](bool, const Ref<NSString>&) { ++calls; });
  other->downloadChapter_withCompletion(0, [&](bool ok, const Ref<NSString>& msg) {
    ++calls;
    EXPECT_FALSE(ok);
    message = msg ? msg->utf8() : "";
  });
  for (int i = 0; i < 4; ++i) {
    other->downloadChapterStates();
    settle();
  }
  EXPECT_EQ(calls, 1) << "a chapter without id gets no answer";
  EXPECT_EQ(message, "no such chapter");
  EXPECT_TRUE(other->downloadChapterStates().empty());
}

}  // namespace
