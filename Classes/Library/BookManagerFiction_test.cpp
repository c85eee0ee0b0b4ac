// Serials added to the library from the local service: in the caller's
// thread or in the background, with the same record and detail file.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Library/Tests/LibraryServiceTestUtil.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"
#include "Platform/Foundation/Header/RunLoop.h"
#include "Platform/Net/Header/NetEngine.h"
#include "Service/Core/Header/SerialRoutes.h"
#include "Service/Core/Header/ServiceFixture.h"

namespace {

using namespace library_test;

std::string S(const Ref<NSString>& s) { return s ? s->utf8() : "(nil)"; }

class FictionAddTest : public ServiceLibraryTest {
 protected:
  void SetUp() override {
    ServiceLibraryTest::SetUp();
    if (HasFatalFailure()) return;
    library = BookManager::new_();
  }
  void TearDown() override {
    service->clearInjections();
    settle();
    library = nullptr;
    ServiceLibraryTest::TearDown();
  }
  void settle() {
    for (int i = 0; i < 8; ++i) {
      NetEngine::shared().waitUntilIdle();
      RunLoop::main().runUntilIdle();
    }
  }
  static bool hasDetailFile(const char* fictionID) {
    auto folder = AccountManager::fictionDataPath(NSString::fromUTF8(fictionID));
    return folder && std::filesystem::exists(folder->utf8() + "/detail.json");
  }
  size_t countOf(const char* bookID) {
    size_t n = 0;
    auto all = library->allBookInfos();
    for (const id& o : *all)
      n += as<BookInfo>(o)->bookID()->caseInsensitiveCompare(NSString::fromUTF8(bookID)) == NSOrderedSame;
    return n;
  }

  Ref<BookManager> library;
};

TEST_F(FictionAddTest, AddedInTheCallersThreadOrRefused) {
  auto& core = service->service();
  SerialRoutes::makeGeneratedSerial(core, 7100, 3);
  SerialRoutes::makeGeneratedSerial(core, 7101, 3);
  SerialRoutes::setDetail(core, "7102", "{\"result\": 1, \"msg\": \"withdrawn\"}", 1);
  SerialRoutes::setDetail(core, "7103", "{\"result\": 0}", 1);  // no item
  service->injectFailure("/store/v0/fiction/detail/7101", 500);
  auto counts = NoteCounter::observing(BookCountChangeNotification);
  struct Case {
    const char* fictionID;
    bool added;
  } cases[] = {
      {"7100", true},
      {"7100", true},   // again: the one record is refreshed
      {"7101", false},  // the service fails
      {"7102", false},  // the service refuses
      {"7103", false},
      {"7199", false},  // unknown
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(library->syncAddFictionBookID(NSString::fromUTF8(c.fictionID)), c.added) << c.fictionID;
    if (!*c.fictionID) continue;
    EXPECT_EQ(countOf(c.fictionID), c.added ? 1u : 0u) << c.fictionID;
    EXPECT_EQ(hasDetailFile(c.fictionID), c.added) << c.fictionID;
  }
  EXPECT_FALSE(library->syncAddFictionBookID(nullptr));
  EXPECT_EQ(counts->count(), 1u) << "one new record";
  auto serial = library->getBookInfoByBookID("7100"_ns);
  ASSERT_TRUE(serial);
  EXPECT_EQ(S(serial->title()), "Serial 7100");
  EXPECT_EQ(S(serial->contentType()), "fiction");
  EXPECT_TRUE(serial->isFictionBook());
  EXPECT_EQ(serial->downloadStatus(), 5);
  EXPECT_EQ(serial->readingProgress(), -1);
  // Stored, not only in memory.
  auto again = relaunch();
  ASSERT_TRUE(again->getBookInfoByBookID("7100"_ns));
  EXPECT_EQ(S(again->getBookInfoByBookID("7100"_ns)->title()), "Serial 7100");

  // The background add gives the same record.
  SerialRoutes::makeGeneratedSerial(core, 7104, 2);
  int answers = 0;
  bool ok = false;
  library->addFiction_withCompletion("7104"_ns, [&](bool r) {
    ++answers;
    ok = r;
  });
  settle();
  EXPECT_EQ(answers, 1);
  EXPECT_TRUE(ok);
  auto later = library->getBookInfoByBookID("7104"_ns);
  ASSERT_TRUE(later);
  EXPECT_EQ(S(later->title()), "Serial 7104");
  EXPECT_EQ(S(later->contentType()), S(serial->contentType()));
  EXPECT_EQ(later->bookType(), serial->bookType());
  EXPECT_EQ(later->downloadStatus(), serial->downloadStatus());
  EXPECT_TRUE(hasDetailFile("7104"));
}

TEST_F(FictionAddTest, AStalledServiceEndsTheCallAtItsTimeOut) {
  SerialRoutes::makeGeneratedSerial(service->service(), 7110, 2);
  service->service().injectHold("/store/v0/fiction/detail/7110");
  // From a worker the time-out counts the loop's clock: one try, no retries.
  auto answer = std::make_shared<std::atomic<int>>(-1);
  Ref<BookManager> lib = library;
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                 [lib, answer] { *answer = lib->syncAddFictionBookID("7110"_ns) ? 1 : 0; });
  RunLoop::main().advance(BookManager::kSyncAddFictionTimeout - 1);
  EXPECT_EQ(answer->load(), -1);
  RunLoop::main().advance(2);
  settle();
  EXPECT_EQ(answer->load(), 0);
  EXPECT_FALSE(library->getBookInfoByBookID("7110"_ns));
  service->clearInjections();
}

}  // namespace
