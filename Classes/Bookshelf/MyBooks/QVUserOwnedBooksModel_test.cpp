// The owned-books model over the library's purchased lists, as the local
// service fills them: orders, categories, search, hidden purchases, odd
// records and the refresh's waiting.
#include "Classes/Bookshelf/MyBooks/Header/QVUserOwnedBooksModel.h"

#include "Classes/Account/Header/UserSettings.h"
#include "Classes/Bookshelf/MyBooks/Tests/MyBooksTestCase.h"

namespace mybooks_test {
namespace {

std::vector<std::string> Titles(const Ref<NSArray>& records, size_t n = 100) {
  std::vector<std::string> out;
  if (records)
    for (const id& o : *records) {
      if (out.size() == n) break;
      auto t = as<NSString>(as<NSDictionary>(o)->objectForKey("title"_ns));
      out.push_back(t ? t->utf8() : "(none)");
    }
  return out;
}

std::vector<std::string> Texts(const Ref<NSArray>& list) {
  std::vector<std::string> out;
  if (list)
    for (const id& o : *list) out.push_back(S(as<NSString>(o)));
  return out;
}

class OwnedBooksModelTest : public MyBooksTestCase {
 protected:
  Ref<QVUserOwnedBooksModel> build(NSInteger sort) {
    hub()->userSetting()->setSortTypePurchased(sort);
    auto model = QVUserOwnedBooksModel::alloc()->init();
    bool done = false;
    model->asyncPurchasedBooks([&] { done = true; });
    settle();
    EXPECT_TRUE(done);
    return model;
  }
  NSInteger items(const Ref<QVUserOwnedBooksModel>& m, NSInteger section) { return m->itemCountInSection(section); }
  void sellRaw(Kind kind, const std::string& json) {
    ASSERT_TRUE(PurchaseRoutes::addPurchase(service->service(), kReader, kind, json)) << json;
  }
};

TEST_F(OwnedBooksModelTest, EmptyUntilBuiltAndWithNoPurchases) {
  auto model = QVUserOwnedBooksModel::alloc()->init();
  EXPECT_FALSE(model->books());
  EXPECT_EQ(model->bookCount(), 0);
  model = build(0);
  EXPECT_EQ(model->sectionCount(), 4);
  for (NSInteger s = -1; s <= 4; ++s) EXPECT_EQ(items(model, s), 0) << s;
  EXPECT_FALSE(model->itemInfoForIndexPath(NSIndexPath::indexPathForItem_inSection(0, 2)));
}

TEST_F(OwnedBooksModelTest, ByTimeGiftsThenUpdateThenNewest) {
  sellFixture();
  auto model = build(0);
  EXPECT_EQ(model->bookCount(), 42);
  EXPECT_EQ(items(model, 2), 42);
  EXPECT_EQ(items(model, 0), 0) << "no categories outside category mode";
  EXPECT_EQ(Titles(model->books(), 5),
            (std::vector<std::string>{"Redeemed Essays", "A Gift of Stories", "Revised Atlas", "Made Book 24",
                                      "Made Book 23"}));
  auto gift = as<NSDictionary>(model->books()->objectAtIndex(1));
  EXPECT_TRUE(as<NSNumber>(gift->objectForKey("real_gift"_ns))->boolValue()) << "\"Gift\" in any case";
  auto update = model->bookInfoForBookId("update"_ns);
  EXPECT_TRUE(as<NSNumber>(update->objectForKey("has_update"_ns))->boolValue());
  EXPECT_FALSE(as<NSNumber>(update->objectForKey("real_gift"_ns))->boolValue());
  auto serial = model->bookInfoForBookId("f1"_ns);
  EXPECT_FALSE(as<NSNumber>(serial->objectForKey("has_update"_ns))->boolValue());

  // A gift whose download has started sorts by time like the rest.
  holdBook("gift1", "A Gift of Stories", 2);
  model = build(0);
  EXPECT_EQ(Titles(model->books(), 3), (std::vector<std::string>{"Redeemed Essays", "Revised Atlas", "Made Book 24"}));
}

TEST_F(OwnedBooksModelTest, ByNameDescendingWithNumbersAsNumbers) {
  sellFixture();
  auto model = build(1);
  EXPECT_EQ(Titles(model->books(), 6),
            (std::vector<std::string>{"Redeemed Essays", "A Gift of Stories", "Revised Atlas", "Vol 10", "Vol 9",
                                      "The Waste Land"}));
  // Switching to category keeps the order; back to time re-sorts.
  model->setSortType(2);
  EXPECT_EQ(Titles(model->books(), 4)[3], "Vol 10");
  model->setSortType(0);
  EXPECT_EQ(Titles(model->books(), 4)[3], "Made Book 24");
  // Category mode follows the stored setting, not sortType.
  EXPECT_FALSE(model->isCategoryMode());
  model->setSortType(2);
  EXPECT_FALSE(model->isCategoryMode());
  hub()->userSetting()->setSortTypePurchased(2);
  EXPECT_TRUE(model->isCategoryMode());
}

TEST_F(OwnedBooksModelTest, CategoriesFileEachBookOncePerMainCategory) {
  sellFixture();
  auto model = build(2);
  EXPECT_TRUE(model->isCategoryMode());
  EXPECT_EQ(items(model, 2), 0);
  const auto other = S(NSLocalizedString("STRING_BOOKSHELF_OTHER_CATEGORY"_ns, nullptr));
  // Publications: in the order first filed.
  std::vector<std::string> mains;
  for (NSInteger i = 0; i < items(model, 0); ++i) {
    auto item = as<NSDictionary>(model->itemInfoForIndexPath(NSIndexPath::indexPathForItem_inSection(i, 0)));
    mains.push_back(S(as<NSString>(item->objectForKey("category"_ns))));
  }
  EXPECT_EQ(mains, (std::vector<std::string>{"Fiction", "Classics", "Poetry", "Comics", "History", "Reference",
                                             "Health", other, "Essays", "Science"}));
  EXPECT_EQ(items(model, 1), 2);
  EXPECT_EQ(S(model->headerTitleForIndexPath(NSIndexPath::indexPathForItem_inSection(0, 0))),
            S(NSLocalizedString("STRING_PERSONAL_BOOKS_TITLE"_ns, nullptr)));
  EXPECT_FALSE(model->headerTitleForIndexPath(NSIndexPath::indexPathForItem_inSection(0, 2)));
  // Past the end: an empty item.
  EXPECT_EQ(as<NSDictionary>(model->itemInfoForIndexPath(NSIndexPath::indexPathForItem_inSection(99, 0)))->count(), 0u);

  EXPECT_EQ(Texts(model->subCategoriesForMainCategory_isFiction("Fiction"_ns, false)),
            (std::vector<std::string>{"Sea stories", "Japanese", "Sagas", "Short stories", "Early", "Late", "Middle"}));
  EXPECT_EQ(Texts(model->bookIdsForMainCategory_subCategory_isFiction("Fiction"_ns, "Sagas"_ns, false)),
            (std::vector<std::string>{"vol9", "vol10"}));
  EXPECT_EQ(Texts(model->bookIdsForMainCategory_subCategory_isFiction("Classics"_ns, "American"_ns, false)),
            (std::vector<std::string>{"moby"}));
  // "Health" has no sub category; no labels at all is "other" twice.
  EXPECT_EQ(Texts(model->subCategoriesForMainCategory_isFiction("Health"_ns, false)), (std::vector<std::string>{other}));
  EXPECT_EQ(Texts(model->bookIdsForMainCategory_subCategory_isFiction(NSString::fromUTF8(other), NSString::fromUTF8(other), false)),
            (std::vector<std::string>{"links"}));
  EXPECT_EQ(Texts(model->subCategoriesForMainCategory_isFiction("Wuxia"_ns, true)), (std::vector<std::string>{"Classic"}));
  EXPECT_TRUE(Texts(model->subCategoriesForMainCategory_isFiction("Wuxia"_ns, false)).empty());
}

TEST_F(OwnedBooksModelTest, SearchFindsTitlesAndAuthorsIgnoringCase) {
  sellFixture();
  auto model = build(0);
  struct Case {
    const char* key;
    std::vector<std::string> titles;
  } cases[] = {
      {"moby", {"Moby-Dick"}},
      {"ELIOT", {"The Waste Land"}},         // an author
      {"serial writer", {"Sword of the North", "Vol 10", "Vol 9"}},  // authors, in list order
      {"nothing like it", {}},
  };
  for (const auto& c : cases) {
    model->updateSearchKey(NSString::fromUTF8(c.key));
    EXPECT_TRUE(model->searchMode());
    EXPECT_EQ(Titles(model->searchBooks()), c.titles) << c.key;
    EXPECT_EQ(items(model, 3), static_cast<NSInteger>(c.titles.size()));
    EXPECT_EQ(items(model, 2), 0);
    EXPECT_EQ(model->bookCount(), static_cast<NSInteger>(c.titles.size()));
  }
  // The key survives a rebuild; an empty key ends the search.
  model->updateSearchKey("moby"_ns);
  bool done = false;
  model->asyncPurchasedBooks([&] { done = true; });
  settle();
  ASSERT_TRUE(done);
  EXPECT_EQ(Titles(model->searchBooks()), (std::vector<std::string>{"Moby-Dick"}));
  model->updateSearchKey(NSString::string());
  EXPECT_FALSE(model->searchMode());
  EXPECT_FALSE(model->searchBooks());
  EXPECT_EQ(items(model, 2), 42);
  EXPECT_EQ(items(model, 3), 0);
}

TEST_F(OwnedBooksModelTest, HiddenPurchasesAreNowhere) {
  sellFixture();
  bool ok = false;
  library()->asyncHidePurchaseBooks_isFiction_withCompletion(NSArray::of({"moby"_ns}), false, [&](bool b) { ok = b; });
  settle();
  ASSERT_TRUE(ok);
  library()->asyncHidePurchaseBooks_isFiction_withCompletion(NSArray::of({"f2"_ns}), true, [&](bool b) { ok = b; });
  settle();
  ASSERT_TRUE(ok);
  auto model = build(2);
  EXPECT_FALSE(model->bookInfoForBookId("moby"_ns));
  EXPECT_FALSE(model->bookInfoForBookId("f2"_ns));
  EXPECT_TRUE(Texts(model->subCategoriesForMainCategory_isFiction("Classics"_ns, false)) ==
              (std::vector<std::string>{"Anthologies"}));
  EXPECT_EQ(items(model, 1), 1) << "the hidden serial's category is gone";
  model->setSortType(0);
  hub()->userSetting()->setSortTypePurchased(0);
  EXPECT_EQ(model->bookCount(), 40);
}

TEST_F(OwnedBooksModelTest, OddRecordsReadWrongTypesAsAbsent) {
  struct Case {
    Kind kind;
    const char* json;
  } sales[] = {
      // A number id is its text; a title that is a number is none.
      {Kind::book, R"({"book_id":"n1","title":7,"time":10,"labels":["Fiction-->Wuxia","Fiction-->History"]})"},
      // No title: filed by id, no entry in the title list.
      {Kind::book, R"({"book_id":"n2","time":20,"labels":"Fiction-->Wuxia"})"},
      // Labels of the wrong kind are skipped; "time" as text is absent.
      {Kind::book, R"({"book_id":"n3","title":"Third","time":30,"labels":[5,"-->Loose",null],"type":{"a":1}})"},
      {Kind::book, R"({"book_id":"n4","title":"Fourth","time":40,"type":"GIFT","authors":["x"]})"},
      {Kind::fiction, R"({"fiction_id":"s1","title":"Serial","time":50,"type":"gift","labels":["A-->B-->C"]})"},
  };
  for (const auto& s : sales) sellRaw(s.kind, s.json);
  refreshLists();
  auto model = build(2);
  const auto other = S(NSLocalizedString("STRING_BOOKSHELF_OTHER_CATEGORY"_ns, nullptr));
  // Both labels of one main category: the later sub category only.
  EXPECT_EQ(Texts(model->bookIdsForMainCategory_subCategory_isFiction("Fiction"_ns, "History"_ns, false)),
            (std::vector<std::string>{"n1"}));
  EXPECT_TRUE(Texts(model->bookIdsForMainCategory_subCategory_isFiction("Fiction"_ns, "Wuxia"_ns, false)).empty());
  // n1's numeric title and n2's missing one add no title.
  auto fiction = as<NSDictionary>(model->itemInfoForIndexPath(NSIndexPath::indexPathForItem_inSection(0, 0)));
  EXPECT_EQ(S(as<NSString>(fiction->objectForKey("category"_ns))), "Fiction");
  EXPECT_FALSE(fiction->objectForKey("booknames"_ns));
  // A label text without labels array: the other category twice.
  EXPECT_EQ(Texts(model->bookIdsForMainCategory_subCategory_isFiction(NSString::fromUTF8(other), NSString::fromUTF8(other), false)),
            (std::vector<std::string>{"n2", "n4"}));
  EXPECT_EQ(Texts(model->bookIdsForMainCategory_subCategory_isFiction(NSString::fromUTF8(other), "Loose"_ns, false)),
            (std::vector<std::string>{"n3"}));
  EXPECT_EQ(Texts(model->bookIdsForMainCategory_subCategory_isFiction("A"_ns, "B"_ns, true)),
            (std::vector<std::string>{"s1"}));
  auto n3 = model->bookInfoForBookId("n3"_ns);
  EXPECT_FALSE(n3->objectForKey("type"_ns));
  EXPECT_FALSE(as<NSNumber>(n3->objectForKey("real_gift"_ns))->boolValue());
  EXPECT_TRUE(as<NSNumber>(model->bookInfoForBookId("n4"_ns)->objectForKey("real_gift"_ns))->boolValue());
  EXPECT_FALSE(as<NSNumber>(model->bookInfoForBookId("s1"_ns)->objectForKey("real_gift"_ns))->boolValue())
      << "serials are never gifts here";
  // By name: the gift first, titles descending, the untitled ones last in
  // list order.
  model->setSortType(1);
  EXPECT_EQ(Titles(model->books()), (std::vector<std::string>{"Fourth", "Third", "Serial", "(none)", "(none)"}));
  EXPECT_EQ(S(as<NSString>(as<NSDictionary>(model->books()->objectAtIndex(3))->objectForKey("book_id"_ns))), "n1");
  // A record without author is found by the unknown-author text.
  model->updateSearchKey(NSLocalizedString("WEB_UNKNOWN"_ns, nullptr));
  EXPECT_EQ(model->bookCount(), 5) << "none has an author text";
}

TEST_F(OwnedBooksModelTest, RefreshBringsNewPurchasesAndWaitsForARunningOne) {
  sellFixture();
  auto model = build(0);
  sell(Kind::book, {"late", "Late Arrival", "Someone", "buy", {"Fiction-->Late"}, 9000});
  std::vector<bool> got;
  model->refreshPurchasedBook([&](bool ok) { got.push_back(ok); });
  settle();
  ASSERT_FALSE(got.empty());
  EXPECT_TRUE(got.back());
  EXPECT_EQ(Titles(model->books(), 4)[3], "Late Arrival");

  // A refresh of the library already running: the model waits in 1 s steps.
  got.clear();
  library()->asynUpdatePurchaseList([](bool) {});
  model->refreshPurchasedBook([&](bool ok) { got.push_back(ok); });
  for (int i = 0; i < 4; ++i) {
    settle();
    advance(1.0);
  }
  settle();
  ASSERT_FALSE(got.empty());
  EXPECT_TRUE(got.back());

  // The service failing: NO, the lists kept.
  got.clear();
  service->injectFailure("/store/v0/payment/book/list", 500);
  model->refreshPurchasedBook([&](bool ok) { got.push_back(ok); });
  settle();
  EXPECT_EQ(got, (std::vector<bool>{false}));
  EXPECT_EQ(model->bookCount(), 43);
}

}  // namespace
}  // namespace mybooks_test
