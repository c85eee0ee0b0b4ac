#include <gtest/gtest.h>

#include "Classes/Server/Header/QvAppURLProtocol.h"
#include "Classes/Server/Header/VelkanPassport.h"
#include "Platform/Foundation/Header/RunLoop.h"

namespace {

std::string IdOf(const Ref<NSDictionary>& d) {
  auto s = d ? as<NSString>(d->objectForKey("id"_ns)) : nullptr;
  return s ? s->utf8() : "(none)";
}

class CloudSpaceListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QvAppURLProtocol::forgetCloudBooks();
    QvAppURLProtocol::setCloudSpaceProviders(
        [this]() -> Ref<NSArray> {
          ++listings_;
          if (failing_) return nullptr;
          return NSArray::of({NSDictionary::of({{"id"_ns, "listed"_ns}, {"cloud_id"_ns, "c1"_ns}})});
        },
        [](const Ref<NSString>& cloudID) -> Ref<NSDictionary> {
          if (!cloudID->isEqualToString("c1"_ns)) return nullptr;
          return NSDictionary::of({{"id"_ns, "saved"_ns}, {"cloud_id"_ns, "c1"_ns}});
        });
  }
  void TearDown() override {
    QvAppURLProtocol::setCloudSpaceProviders(nullptr, nullptr);
    QvAppURLProtocol::forgetCloudBooks();
  }
  int listings_ = 0;
  bool failing_ = false;
};

TEST_F(CloudSpaceListTest, AStaleListAnswersFromTheShelfsSavedEntries) {
  struct Step {
    const char* what;
    std::function<void()> act;
    std::string c1;  // the id getCachedCloudBookInfo gives for "c1"
    bool stale;
  } steps[] = {
      {"at start", [] {}, "saved", true},
      {"listed", [] { QvAppURLProtocol::syncUpdateBooksOnCloudSpace(); }, "listed", false},
      {"marked stale", [] { QvAppURLProtocol::clearCloudBooksCache(); }, "saved", true},
      {"listed again", [] { QvAppURLProtocol::syncUpdateBooksOnCloudSpace(); }, "listed", false},
      {"a failed listing keeps what was listed",
       [this] {
         failing_ = true;
         EXPECT_FALSE(QvAppURLProtocol::syncUpdateBooksOnCloudSpace());
         failing_ = false;
       },
       "listed", false},
  };
  for (const auto& s : steps) {
    s.act();
    EXPECT_EQ(IdOf(QvAppURLProtocol::getCachedCloudBookInfo("c1"_ns)), s.c1) << s.what;
    EXPECT_EQ(QvAppURLProtocol::cloudBooksCacheIsStale(), s.stale) << s.what;
    EXPECT_FALSE(QvAppURLProtocol::getCachedCloudBookInfo("other"_ns)) << s.what;
  }
  QvAppURLProtocol::forgetCloudBooks();
  EXPECT_TRUE(QvAppURLProtocol::cloudBooksCacheIsStale());
  QvAppURLProtocol::setCloudSpaceProviders(nullptr, nullptr);
  EXPECT_FALSE(QvAppURLProtocol::getCachedCloudBookInfo("c1"_ns)) << "nothing of the last account's list";
}

TEST_F(CloudSpaceListTest, TheAsyncRefreshListsOffMainAndAnswersOnMain) {
  Ref<NSArray> got;
  bool onMain = false;
  QvAppURLProtocol::asyncUpdateBooksOnCloudSpace([&](const Ref<NSArray>& list) {
    got = list;
    onMain = NSThread::isMainThread();
  });
  EXPECT_FALSE(got) << "a stale cache lists first";
  RunLoop::main().runUntilIdle();
  ASSERT_TRUE(got);
  EXPECT_TRUE(onMain);
  EXPECT_EQ(listings_, 1);
  // Filled and nothing pending: the cached entries at once.
  got = nullptr;
  QvAppURLProtocol::asyncUpdateBooksOnCloudSpace([&](const Ref<NSArray>& list) { got = list; });
  ASSERT_TRUE(got);
  EXPECT_EQ(got->count(), 1u);
  EXPECT_EQ(listings_, 1);
}

TEST(VelkanPassportTest, CloudIdIsTheMD5OfNameAndSha1) {
  // md5sum of "a_b".
  auto id = VelkanPassport::constructCloudId_withSHA1("a"_ns, "b"_ns);
  EXPECT_EQ(id->utf8(), "dbf08e00b01fd58a4a5967753b43784f");
  EXPECT_EQ(id->length(), 32u);
}

}  // namespace
