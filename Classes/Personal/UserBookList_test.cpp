// The favourites and the cart against the local service: reloads, edits
// on the device, through the service and through the store pages' web
// API, the anonymous cart merged at login, and the answers and files that
// must not be trusted.
#include "Classes/Personal/Header/UserBookList.h"

#include <thread>

#include "Classes/Library/Header/BookManager.h"
#include "Classes/Server/Header/QvAppURLProtocol.h"
#include "Classes/TestSupport/Personal/Header/PersonalServiceTestCase.h"
#include "Platform/Foundation/Header/NSFileManager.h"
#include "Platform/Net/Header/NSURLConnection.h"
#include "Service/Core/Header/UserListRoutes.h"

namespace personal_test {
namespace {

class UserBookListTest : public PersonalServiceTestCase {
 protected:
  void SetUp() override {
    PersonalServiceTestCase::SetUp();
    BookManager::registerWithAccountManager();
    UserBookList::registerWithBookManager();
    for (auto name : {PurchasedBooksListChangeNotification, FavoriteBooksListChangeNotification,
                      CartBooksListChangeNotification}) {
      const std::string key = Ref<NSString>(name)->utf8();
      observers_.push_back(NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
          Ref<NSString>(name), nullptr, nullptr, [this, key](const Ref<NSNotification>&) { ++notices[key]; }));
    }
  }
  void TearDown() override {
    for (const auto& o : observers_) NSNotificationCenter::defaultCenter()->removeObserver(o);
    BookManager::setUserBookListMakers({});
    PersonalServiceTestCase::TearDown();
  }
  Ref<UserFavouriteList> favourites() {
    return std::dynamic_pointer_cast<UserFavouriteList>(hub()->bookManager()->favouriteList());
  }
  Ref<UserShoppingCart> cart() { return std::dynamic_pointer_cast<UserShoppingCart>(hub()->bookManager()->shoppingCart()); }
  static std::vector<std::string> Ids(const Ref<NSArray>& records) {
    std::vector<std::string> out;
    for (const id& o : *records) out.push_back(S(UserBookList::bookIdOf(as<NSDictionary>(o))));
    return out;
  }
  std::string web(const std::string& route) {
    auto req = NSMutableURLRequest::requestWithURL(
        NSURL::URLWithString(NSString::fromUTF8(service->url("/__sorvel_appapi/" + route))));
    std::string body;
    bool done = false;
    NSURLConnection::load(req, [&](const Ref<NSURLResponse>&, const Ref<NSData>& d, const Ref<NSError>&) {
      if (d) body.assign(static_cast<const char*>(d->bytes()), d->length());
      done = true;
    });
    for (int i = 0; i < 50 && !done; ++i) settle();
    EXPECT_TRUE(done);
    settle();
    return body;
  }
  void writeList(const Ref<NSString>& path, const Ref<NSArray>& records) {
    fs::create_directories(fs::path(path->utf8()).parent_path());
    ASSERT_TRUE(NSPropertyListSerialization::writePropertyList_toFile(records, path, nullptr));
  }
  void answer(const std::string& route, const std::string& statusAndBody) {
    service->service().setSetting(std::string(UserListRoutes::kAnswerSettingPrefix) + route, statusAndBody);
  }

  std::map<std::string, int> notices;

 private:
  std::vector<id> observers_;
};

Ref<NSDictionary> Record(const char* bookID, const char* platforms = nullptr) {
  auto r = NSMutableDictionary::of({{"book_id"_ns, NSString::fromUTF8(bookID)}, {"title"_ns, "T"_ns}});
  if (platforms) r->setObject_forKey(NSString::fromUTF8(platforms), "platforms"_ns);
  return r;
}

TEST_F(UserBookListTest, ReloadsWhenDueAndKeepsTheAnswerOnTheDevice) {
  const auto uid = signIn();
  UserListRoutes::setItems(service->service(), uid, "favourite", {"sorvel-t2", "sorvel-t1"});
  auto list = favourites();
  ASSERT_TRUE(list);
  list->updateListIfNeeded();
  settle();
  EXPECT_EQ(Ids(list->getFavouriteBooks()), (std::vector<std::string>{"sorvel-t2", "sorvel-t1"}));
  EXPECT_TRUE(list->isFavourteBook("sorvel-t1"_ns));
  EXPECT_FALSE(list->isFavourteBook(nullptr));
  // Saved as a property list in the user's folder.
  auto saved = UserBookList::recordsOfPropertyList(
      NSPropertyListSerialization::propertyListWithContentsOfFile(hub()->userFavouriteBookFile(), nullptr));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->count(), 2u);
  const int reloads = requests("/store/v0/user/favourite");
  advance(UserBookList::kUpdateInterval);
  list->updateListIfNeeded();
  settle();
  EXPECT_EQ(requests("/store/v0/user/favourite"), reloads);
  advance(1);
  list->updateListIfNeeded();
  settle();
  EXPECT_EQ(requests("/store/v0/user/favourite"), reloads + 1);
}

TEST_F(UserBookListTest, StorePagesEditTheListsThroughTheWebAPI) {
  const auto uid = signIn();
  QvAppURLProtocol::registerGlobal();
  settle();
  notices.clear();
  EXPECT_EQ(web("store/favourite/add?book_id=sorvel-t3"), "{\"result\":0}");
  EXPECT_EQ(web("store/favourite/contains?book_id=sorvel-t3"), "{\"result\":0,\"value\":true}");
  EXPECT_EQ(notices["FavoriteBooksListChangeNotification"], 1);
  EXPECT_EQ(web("store/cart/add?book_id=sorvel-t3"), "{\"result\":0}");
  EXPECT_EQ(web("store/cart/add?book_id=sorvel-t1"), "{\"result\":0}");
  EXPECT_EQ(notices["CartBooksListChangeNotification"], 2);
  EXPECT_EQ(notices["PurchasedBooksListChangeNotification"], 3);
  // The cart's copies mark favourites; the cart itself is left as it was.
  const auto fav = web("store/cart/fav");
  EXPECT_NE(fav.find("\"favourted\":true"), std::string::npos) << fav;
  EXPECT_EQ(web("store/cart").find("favourted"), std::string::npos);
  EXPECT_FALSE(cart()->getBookInfoForBookId("sorvel-t3"_ns)->objectForKey("favourted"_ns));
  EXPECT_NE(S(as<NSString>(cart()->getBookInfoForBookId("sorvel-t1"_ns)->objectForKey("title"_ns))), "(nil)");
  EXPECT_EQ(web("store/cart/remove?book_id=sorvel-t3"), "{\"result\":0}");
  EXPECT_EQ(web("store/cart/contains?book_id=sorvel-t3"), "{\"result\":0,\"value\":false}");
  EXPECT_EQ(web("store/favourite/remove?book_id=sorvel-t3"), "{\"result\":0}");
  EXPECT_EQ(web("store/favourite"), "{\"items\":[],\"result\":0}");
  EXPECT_EQ(web("store/cart/add"), "{\"result\":1}");
  EXPECT_EQ(Ids(cart()->getBooks()), (std::vector<std::string>{"sorvel-t1"}));
  // Device edits do not reach the service's lists.
  EXPECT_TRUE(UserListRoutes::items(service->service(), uid, "cart").empty());
  QvAppURLProtocol::unregisterGlobal();
}

TEST_F(UserBookListTest, AnonymousCartMergesAtLoginOnceTheServiceTakesIt) {
  auto anonymousFile = AccountManager::anonymousUserShoppingCartFile();
  writeList(anonymousFile, NSArray::of({Record("sorvel-t2"), Record("sorvel-t1"),
                                        NSDictionary::of({{"title"_ns, "no id"_ns}}), "not a record"_ns}));
  auto userCart = AccountManager::userDataDirForUser("reader@example.com"_ns, false)->stringByAppendingPathComponent(
      "Config/Cart.plist"_ns);
  writeList(userCart, NSArray::of({Record("sorvel-t1", "ios")}));
  hub();
  settle();
  notices.clear();
  const auto uid = signIn();
  ASSERT_TRUE(hub()->userShoppingCartFile()->isEqualToString(userCart));
  settle();
  // The earlier record, then the anonymous ones it lacked.
  EXPECT_EQ(Ids(cart()->getBooks()), (std::vector<std::string>{"sorvel-t1", "sorvel-t2"}));
  EXPECT_EQ(cart()->countOfItemsCanBuy(), 1);
  EXPECT_FALSE(NSFileManager::defaultManager()->fileExistsAtPath(anonymousFile));
  EXPECT_EQ(UserListRoutes::items(service->service(), uid, "cart"), (std::vector<std::string>{"sorvel-t2", "sorvel-t1"}));
  // The load's notice and the merge's.
  EXPECT_EQ(notices["CartBooksListChangeNotification"], 2);
  notices.clear();
  settle();
  EXPECT_EQ(notices["CartBooksListChangeNotification"], 0);
}

TEST_F(UserBookListTest, RefusedMergeKeepsTheAnonymousCartForTheNextLoad) {
  auto anonymousFile = AccountManager::anonymousUserShoppingCartFile();
  writeList(anonymousFile, NSArray::of({Record("sorvel-t2")}));
  answer("cart/add", "200|{\"result\":4,\"msg\":\"full\"}");
  hub();
  settle();
  notices.clear();
  signIn();
  settle();
  EXPECT_EQ(cart()->countOfItems(), 0);
  EXPECT_TRUE(NSFileManager::defaultManager()->fileExistsAtPath(anonymousFile));
  EXPECT_EQ(notices["CartBooksListChangeNotification"], 1);
  answer("cart/add", "");
  cart()->load();
  settle();
  EXPECT_EQ(Ids(cart()->getBooks()), (std::vector<std::string>{"sorvel-t2"}));
  EXPECT_FALSE(NSFileManager::defaultManager()->fileExistsAtPath(anonymousFile));
}

TEST_F(UserBookListTest, ServiceFavouriteEditsReportEachFailure) {
  signIn();
  struct Case {
    const char* answer;  // "" serves the route
    long long code;      // -1: success
  } cases[] = {
      {"", -1},
      {"500|{\"result\":0}", 500},
      {"200|not json", 200},
      {"200|{\"result\":7}", 7},
      {"200|{\"result\":\"0\"}", 200},  // a text is no result
      {"200|{\"result\":true}", 200},
      {"200|[0]", 200},
  };
  for (const auto& c : cases) {
    answer("favourite/add", c.answer);
    long long code = -2;
    bool completed = false;
    favourites()->addFavouriteBook_complete_failed(
        "sorvel-t2"_ns, [&](const Ref<NSDictionary>&) { completed = true; },
        [&](const Ref<NSError>& e) {
          code = e->code();
          EXPECT_EQ(S(e->domain()), "ErrorDomain");
        });
    settle();
    EXPECT_EQ(completed, c.code == -1) << c.answer;
    if (c.code != -1) EXPECT_EQ(code, c.code) << c.answer;
    favourites()->removeFavouriteBook_sendNotification("sorvel-t2"_ns, true);
    settle();
  }
  // Without a completion the list follows the service too.
  answer("favourite/add", "");
  favourites()->addFavouriteBook_complete_failed("sorvel-t3"_ns, nullptr, nullptr);
  settle();
  EXPECT_TRUE(favourites()->isFavourteBook("sorvel-t3"_ns));
  // No answer at all: code 0.
  long long code = -2;
  service.reset();
  favourites()->removeFavouriteBook_complete_failed("sorvel-t3"_ns, nullptr, [&](const Ref<NSError>& e) { code = e->code(); });
  settle();
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(favourites()->isFavourteBook("sorvel-t3"_ns));
}

TEST_F(UserBookListTest, CartEditsThroughTheServiceAndTheirMessages) {
  const auto uid = signIn();
  std::string message = "-";
  bool done = false;
  auto failed = [&](const Ref<NSString>& m) { message = S(m); };
  cart()->addShoppingCartBook_complete_failed("sorvel-t1"_ns, [&] { done = true; }, failed);
  settle();
  EXPECT_TRUE(done);
  EXPECT_TRUE(cart()->isInShoppingCart("sorvel-t1"_ns));
  EXPECT_EQ(UserListRoutes::items(service->service(), uid, "cart"), (std::vector<std::string>{"sorvel-t1"}));
  // Refusals hand on the service's message, the removal's too.
  answer("cart/add", "200|{\"result\":4,\"msg\":\"full\"}");
  cart()->addShoppingCartBook_complete_failed("sorvel-t2"_ns, nullptr, failed);
  settle();
  EXPECT_EQ(message, "full");
  EXPECT_FALSE(cart()->isInShoppingCart("sorvel-t2"_ns));
  answer("cart/remove", "200|{\"result\":5,\"msg\":\"locked\"}");
  cart()->removeShoppingCartBook_complete_failed("sorvel-t1"_ns, nullptr, failed);
  settle();
  EXPECT_EQ(message, "locked");
  EXPECT_TRUE(cart()->isInShoppingCart("sorvel-t1"_ns));
  // An answer that is no JSON: its status and status text.
  answer("cart/remove", "502|<html>");
  auto sync = cart()->removeFromShoppingCartSync(NSArray::of({"sorvel-t1"_ns}));
  ASSERT_TRUE(sync);
  EXPECT_EQ(as<NSNumber>(sync->objectForKey("result"_ns))->intValue(), 502);
  EXPECT_TRUE(as<NSString>(sync->objectForKey("msg"_ns)));
  // No answer at all: no message, nothing changes.
  service.reset();
  message = "-";
  cart()->removeShoppingCartBook_complete_failed("sorvel-t1"_ns, nullptr, failed);
  settle();
  EXPECT_EQ(message, "(nil)");
  EXPECT_TRUE(cart()->isInShoppingCart("sorvel-t1"_ns));
}

TEST_F(UserBookListTest, SignedOutTheCartStaysLocalAndTheFavouritesEmpty) {
  hub();
  auto c = cart();
  ASSERT_TRUE(c);
  writeList(c->localPath(), NSArray::of({Record("b1"), Record("b1", "android"), Record("b2", "iOS, Android"),
                                         Record("b3", "ios"), Record("b4")}));
  writeList(hub()->userFavouriteBookFile(), NSArray::of({Record("f1")}));
  c->load();
  favourites()->load();
  settle();
  EXPECT_EQ(favourites()->countOfItems(), 0);
  favourites()->forceUpdateListWithAsync(true);
  EXPECT_FALSE(favourites()->updating());
  // Buyable: no platforms, or Android named in any case.
  EXPECT_EQ(c->countOfItemsCanBuy(), 4);
  // The later of two records of one id answers and goes; the earlier stays.
  EXPECT_TRUE(as<NSString>(c->getBookInfoForBookId("b1"_ns)->objectForKey("platforms"_ns)));
  c->removeBook_sendNotification("b1"_ns, false);
  settle();
  EXPECT_EQ(Ids(c->getBooks()), (std::vector<std::string>{"b1", "b2", "b3", "b4"}));
  EXPECT_FALSE(c->getBookInfoForBookId("b1"_ns)->objectForKey("platforms"_ns));
  notices.clear();
  // Adding an indexed id or removing an unknown one posts nothing.
  c->addBook_sendNotification("b2"_ns, true);
  c->removeBook_sendNotification("zz"_ns, true);
  settle();
  EXPECT_EQ(notices["CartBooksListChangeNotification"], 0);
  EXPECT_EQ(requests("/store/v0/ios/book/b2"), 0);
  // Signed out the service is not asked; the failure has no message.
  bool failedNoMessage = false;
  c->removeShoppingCartBook_complete_failed("zz"_ns, nullptr, [&](const Ref<NSString>& m) { failedNoMessage = !m; });
  c->addShoppingCartBook_complete_failed("sorvel-t1"_ns, nullptr, nullptr);
  settle();
  EXPECT_TRUE(failedNoMessage);
  EXPECT_TRUE(c->isInShoppingCart("sorvel-t1"_ns));
  EXPECT_EQ(requests("/store/v0/user/cart/add"), 0);
  EXPECT_EQ(notices["CartBooksListChangeNotification"], 1);
}

TEST_F(UserBookListTest, DetailsComeFromAWorkerInOrderWithIdsEncoded) {
  signIn();
  auto c = cart();
  settle();
  c->addBook_sendNotification("sorvel-t3"_ns, true);
  c->addBook_sendNotification("a/b?c=1"_ns, true);
  c->addBook_sendNotification("sorvel-t1"_ns, true);
  c->addBook_sendNotification("sorvel-t3"_ns, true);  // already on its way
  // Nothing lands before the main loop runs again.
  EXPECT_EQ(c->countOfItems(), 0);
  settle();
  EXPECT_EQ(Ids(c->getBooks()), (std::vector<std::string>{"sorvel-t3", "a/b?c=1", "sorvel-t1"}));
  EXPECT_EQ(requests("/store/v0/ios/book/sorvel-t3"), 1);
  // The odd id went whole into the path (the service logs it decoded: a
  // "?" sent as it stands would have begun a query) and named no book.
  int whole = 0;
  for (const auto& e : service->log()) whole += e.path == "/store/v0/ios/book/a/b?c=1" && e.status == 404;
  EXPECT_EQ(whole, 1);
  EXPECT_EQ(as<NSDictionary>(c->getBooks()->objectAtIndex(1))->count(), 1u);
  // Store records keep only the kept keys.
  auto kept = as<NSDictionary>(c->getBooks()->objectAtIndex(0));
  EXPECT_FALSE(kept->objectForKey("epub_size"_ns));
  EXPECT_TRUE(kept->objectForKey("title"_ns));
}

TEST_F(UserBookListTest, ReloadOffTheMainThreadLandsOnMain) {
  const auto uid = signIn();
  UserListRoutes::setItems(service->service(), uid, "cart", {"sorvel-t1", "unknown-9"});
  auto c = cart();
  settle();
  std::atomic<bool> done{false};
  std::thread worker([&] {
    c->forceUpdateListWithAsync(false);
    done = true;
  });
  while (!done) TestKit::runUntilIdle();
  worker.join();
  EXPECT_EQ(Ids(c->getBooks()), (std::vector<std::string>{"sorvel-t1", "unknown-9"}));
  EXPECT_FALSE(c->updating());
  EXPECT_TRUE(c->lastUpdateTime());
  // The library reloads a list holding a placeholder before handing it out.
  UserListRoutes::setItems(service->service(), uid, "cart", {"sorvel-t2"});
  EXPECT_EQ(Ids(hub()->bookManager()->getShoppingCartBooks()), (std::vector<std::string>{"sorvel-t2"}));
}

TEST_F(UserBookListTest, AnswersAndFilesOfTheWrongShapeReadAsAbsent) {
  auto data = [](const char* s) { return NSData::dataWithBytes_length(s, strlen(s)); };
  struct Case {
    const char* body;
    int items;  // -1: no list
  } cases[] = {
      {"{\"result\":0,\"items\":[{\"book_id\":\"a\"},3,\"x\",[1],{}]}", 2},
      {"{\"result\":0,\"items\":{\"book_id\":\"a\"}}", 0},
      {"{\"result\":0}", 0},
      {"{\"result\":1,\"items\":[]}", -1},
      {"{\"result\":\"0\",\"items\":[]}", -1},
      {"{\"result\":false,\"items\":[]}", -1},
      {"{\"items\":[]}", -1},
      {"[]", -1},
      {"", -1},
  };
  for (const auto& c : cases) {
    auto items = UserBookList::itemsOfListAnswer(data(c.body));
    EXPECT_EQ(items ? static_cast<int>(items->count()) : -1, c.items) << c.body;
  }
  EXPECT_FALSE(UserBookList::bookOfDetailsAnswer(data("{\"result\":0,\"book\":[1]}")));
  EXPECT_TRUE(UserBookList::bookOfDetailsAnswer(data("{\"result\":0,\"book\":{\"title\":\"x\"}}")));
  EXPECT_FALSE(UserBookList::bookIdOf(NSDictionary::of({{"book_id"_ns, NSNumber::numberWithInt(5)}})));
  EXPECT_FALSE(UserBookList::recordsOfPropertyList(NSDictionary::dictionary()));
  EXPECT_FALSE(UserBookList::validBookInfo(nullptr));
  std::string big(UserBookList::kMaxAnswerBytes + 1, ' ');
  EXPECT_FALSE(UserBookList::answerObject(NSData::dataWithBytes_length(big.data(), big.size())));
}

}  // namespace
}  // namespace personal_test
