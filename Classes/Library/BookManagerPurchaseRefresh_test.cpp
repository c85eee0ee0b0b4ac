// The purchased lists refreshed from the local service and hidden there.
#include <gtest/gtest.h>

#include "Classes/BaseModule/Categories/Header/QVAccountHooks.h"
#include "Classes/Library/Tests/LibraryServiceTestUtil.h"
#include "Classes/Server/Header/QVServerSession.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"
#include "Platform/Foundation/Header/RunLoop.h"
#include "Platform/Net/Header/HTTPRequest.h"
#include "Platform/Net/Header/NetEngine.h"
#include "Service/Core/Header/PurchaseRoutes.h"
#include "Service/Core/Header/ServiceFixture.h"

namespace {

using namespace library_test;
using PurchaseRoutes::Kind;

constexpr const char* kUser = "buyer@example.com";

class PurchaseRefreshTest : public ServiceLibraryTest {
 protected:
  void SetUp() override {
    ServiceLibraryTest::SetUp();
    if (HasFatalFailure()) return;
    // A real session of the service, as a login leaves it.
    auto r = HTTPFormRequest::requestWithURL(NSURL::URLWithString(NSString::fromUTF8(service->url("/account/v0/register"))));
    r->setRequestMethod("POST"_ns);
    r->addPostValue_forKey(NSString::fromUTF8(kUser), "email"_ns);
    r->addPostValue_forKey("secret-words"_ns, "password"_ns);
    r->startSynchronous();
    auto answer = as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(r->responseData(), 0, nullptr));
    auto data = answer ? answer->objectForKeyAs<NSDictionary>("data"_ns) : nullptr;
    ASSERT_TRUE(data) << (r->responseString() ? r->responseString()->utf8() : "");
    userID = data->objectForKeyAs<NSString>("user_id"_ns);
    token = data->objectForKeyAs<NSString>("token"_ns);
    QVAccountHooks::install({.isLoggedIn = [] { return true; }});
    useSession(token);
    host->user = NSString::fromUTF8(kUser);
    library = BookManager::new_();
  }
  void TearDown() override {
    settle();
    library = nullptr;
    QVAccountHooks::reset();
    QVServerSession::reset();
    BookManager::setFictionUpdateCheckStarter(nullptr);
    ServiceLibraryTest::TearDown();
  }
  void useSession(Ref<NSString> t) {
    QVServerSession::install({.userID = [u = userID] { return u; }, .token = [t] { return t; }});
  }
  void settle() {
    for (int i = 0; i < 8; ++i) {
      NetEngine::shared().waitUntilIdle();
      RunLoop::main().runUntilIdle();
    }
  }
  void buy(Kind kind, const std::string& itemID, long long time, const std::string& title = "A book") {
    const char* key = kind == Kind::book ? "book_id" : "fiction_id";
    ASSERT_TRUE(PurchaseRoutes::addPurchase(service->service(), kUser, kind,
                                            "{\"" + std::string(key) + "\":\"" + itemID + "\",\"time\":" +
                                                std::to_string(time) + ",\"title\":\"" + title + "\",\"cover\":null}"));
  }
  // Every answer a refresh gives its block.
  std::vector<bool> refresh(bool fiction) {
    auto got = std::make_shared<std::vector<bool>>();
    auto block = [got](bool ok) { got->push_back(ok); };
    fiction ? library->asynUpdatePurchaseFictionList(block) : library->asynUpdatePurchaseList(block);
    settle();
    return *got;
  }
  int listRequests(const char* kind) {
    int n = 0;
    for (const auto& e : service->log()) n += e.path == std::string("/store/v0/payment/") + kind + "/list";
    return n;
  }

  Ref<BookManager> library;
  Ref<NSString> userID, token;
};

std::string S(const Ref<NSString>& s) { return s ? s->utf8() : "(nil)"; }

TEST_F(PurchaseRefreshTest, PagesAreStoredSavedAndAnnouncedOneByOne) {
  // Three pages: 50, then 50 records of one time that stay together, then one.
  for (int i = 0; i < 50; ++i) buy(Kind::book, "b" + std::to_string(i), 1000 + i);
  for (int i = 0; i < 60; ++i) buy(Kind::book, "t" + std::to_string(i), 5000);
  buy(Kind::book, "last", 6000);
  auto notes = NoteCounter::observing(PurchasedBooksListChangeNotification);
  EXPECT_EQ(refresh(false), (std::vector<bool>{true, true, true}));
  EXPECT_EQ(listRequests("book"), 4);
  EXPECT_EQ(notes->count(), 3u);
  EXPECT_EQ(library->getPurchasedBooks()->count(), 111u);
  EXPECT_FALSE(library->isUpdatingPurchasedBooks());
  EXPECT_TRUE(library->isPurchasedBook("T59"_ns));

  // The file keeps what came (a JSON null has no place in it) across a restart.
  auto again = relaunch();
  ASSERT_EQ(again->getPurchasedBooks()->count(), 111u);
  EXPECT_EQ(S(again->getPurchasedInfoForBookID("last"_ns)->objectForKeyAs<NSString>("title"_ns)), "A book");
  EXPECT_FALSE(again->getPurchasedInfoForBookID("last"_ns)->objectForKey("cover"_ns));

  // Within a day only newer purchases are asked for.
  service->service().clearLog();
  buy(Kind::book, "newer", 7000);
  EXPECT_EQ(refresh(false), (std::vector<bool>{true}));
  EXPECT_EQ(library->getPurchasedBooks()->count(), 112u);
  ASSERT_EQ(service->log().size(), 2u);
  // Nothing new: one answer, reported once.
  EXPECT_EQ(refresh(false), (std::vector<bool>{true}));
}

TEST_F(PurchaseRefreshTest, AWholeRefreshADayLaterForgetsWhatWent) {
  buy(Kind::book, "keep", 100);
  buy(Kind::book, "gone", 200);
  EXPECT_EQ(refresh(false), (std::vector<bool>{true}));
  EXPECT_EQ(library->getPurchasedBooks()->count(), 2u);
  // The store no longer lists one (refunded); a day on, the whole list comes again.
  ASSERT_TRUE(PurchaseRoutes::removePurchase(service->service(), kUser, Kind::book, "gone"));
  EXPECT_EQ(refresh(false), (std::vector<bool>{true}));
  EXPECT_EQ(library->getPurchasedBooks()->count(), 2u) << "within the day only newer ones";
  RunLoop::main().setVirtualWallTime(RunLoop::main().wallTime() + 24 * 3600 + 1);
  EXPECT_EQ(refresh(false), (std::vector<bool>{true}));
  EXPECT_EQ(library->getPurchasedBooks()->count(), 1u);
  EXPECT_FALSE(library->isPurchasedBook("gone"_ns));
}

TEST_F(PurchaseRefreshTest, RefusalsReportNo) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
  } cases[] = {
      {"nobody signed in", [this] { host->user = NSString::string(); }},
      {"server error", [this] { service->injectFailure("/store/v0/payment/book/list", 500); }},
      {"session refused", [this] { useSession(NSString::fromUTF8("not-a-token")); }},
  };
  for (auto& c : cases) {
    c.arrange();
    EXPECT_EQ(refresh(false), (std::vector<bool>{false})) << c.name;
    EXPECT_FALSE(library->isUpdatingPurchasedBooks()) << c.name;
    service->service().clearInjections();
    host->user = NSString::fromUTF8(kUser);
    useSession(token);
  }
}

TEST_F(PurchaseRefreshTest, ASecondRefreshWhileOneRunsGetsNoAtOnce) {
  buy(Kind::fiction, "f1", 10);
  std::vector<bool> first, second;
  library->asynUpdatePurchaseFictionList([&](bool ok) { first.push_back(ok); });
  EXPECT_TRUE(library->isUpdatingPurchasedFictionBooks());
  library->asynUpdatePurchaseFictionList([&](bool ok) { second.push_back(ok); });
  settle();
  EXPECT_EQ(first, (std::vector<bool>{true}));
  EXPECT_EQ(second, (std::vector<bool>{false}));
  EXPECT_TRUE(library->getPurchasedFictionInfoForFictionID("F1"_ns));
  EXPECT_EQ(listRequests("fiction"), 2) << "the page, then the ask for newer ones";

  // The serials list refreshed starts the chapter check once.
  int starts = 0;
  BookManager::setFictionUpdateCheckStarter([&](const Ref<BookManager>& lib) { starts += lib == library; });
  library->updatePurchasedFictionBooksList();
  settle();
  EXPECT_EQ(starts, 1);
}

TEST_F(PurchaseRefreshTest, HidingMarksTheStoreAndTheList) {
  buy(Kind::book, "b1", 10);
  buy(Kind::book, "b2", 20);
  buy(Kind::fiction, "f1", 30);
  std::vector<bool> got;
  library->asyncHidePurchaseBooks_isFiction_withCompletion(NSArray::of({"b1"_ns, box(7), ""_ns}), false,
                                                           [&](bool ok) { got.push_back(ok); });
  library->asyncHidePurchaseBooks_isFiction_withCompletion(NSArray::of({"f1"_ns}), true,
                                                           [&](bool ok) { got.push_back(ok); });
  settle();
  EXPECT_EQ(got, (std::vector<bool>{true, true}));
  EXPECT_TRUE(PurchaseRoutes::isHidden(service->service(), kUser, Kind::book, "b1"));
  EXPECT_FALSE(PurchaseRoutes::isHidden(service->service(), kUser, Kind::book, "b2"));
  EXPECT_TRUE(PurchaseRoutes::isHidden(service->service(), kUser, Kind::fiction, "f1"));
  EXPECT_TRUE(library->isHiddenPurchasedBook("B1"_ns));
  EXPECT_TRUE(library->isHiddenPurchasedBook(box(7)));
  EXPECT_TRUE(relaunch()->isHiddenPurchasedFictionBook("f1"_ns)) << "saved";

  // The account hub's call goes the same way; a whole refresh brings the marks back.
  library->performSelector_withObject("hidePurchasedBooks:", NSArray::of({"b2"_ns}));
  settle();
  EXPECT_TRUE(PurchaseRoutes::isHidden(service->service(), kUser, Kind::book, "b2"));
  auto fresh = relaunch();
  library = fresh;
  library->clearPurchasedBooksList();
  EXPECT_EQ(refresh(false), (std::vector<bool>{true}));
  EXPECT_TRUE(library->isHiddenPurchasedBook("b2"_ns));

  // Refused answers and empty id lists report NO and mark nothing.
  service->injectFailure("/store/v0/payment/book/hide", 403);
  got.clear();
  library->asyncHidePurchaseBooks_isFiction_withCompletion(NSArray::of({"zz"_ns}), false, [&](bool ok) { got.push_back(ok); });
  library->asyncHidePurchaseBooks_isFiction_withCompletion(NSArray::array(), false, [&](bool ok) { got.push_back(ok); });
  settle();
  EXPECT_EQ(got, (std::vector<bool>{false, false}));
  EXPECT_FALSE(library->isHiddenPurchasedBook("zz"_ns));
}

}  // namespace

namespace {

TEST(RevisionTest, NumbersWhenBothAreElseTextIgnoringCase) {
  struct Case {
    const char* a;
    const char* b;
    NSComparisonResult want;
  } cases[] = {
      {"10", "9", NSOrderedDescending}, {"9", "10", NSOrderedAscending}, {"007", "7", NSOrderedSame},
      {"1.10", "1.9", NSOrderedAscending}, {"Rev-A", "rev-a", NSOrderedSame}, {"", "0", NSOrderedAscending},
      {"99999999999999999999", "1", NSOrderedDescending},
  };
  for (const auto& c : cases)
    EXPECT_EQ(BookManager::compareRevision(NSString::fromUTF8(c.a), NSString::fromUTF8(c.b)), c.want) << c.a << " " << c.b;
  EXPECT_EQ(BookManager::compareRevision(nullptr, ""_ns), NSOrderedSame);
}

}  // namespace
