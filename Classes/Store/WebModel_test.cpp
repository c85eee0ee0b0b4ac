// The page records as the mapper fills them from a page's JSON, and the
// pages' local storage across restarts.
#include "Classes/Store/Header/WebModel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Classes/Store/Header/QVLocalStorage.h"
#include "Classes/TestSupport/Header/TestSandbox.h"

namespace {

std::string S(const Ref<NSString>& s) { return s ? s->utf8() : "(nil)"; }
template <class T>
Ref<T> Map(const char* json) {
  return QVModelMapper::modelOfClass<T>(NSString::fromUTF8(json));
}

TEST(WebModel, KeyPathsConversionsAndDefaults) {
  // Only "params.book.bookUuid" fills UpdatePurchasedInfo; DownloadBookModel reads "params.bookUuid".
  const char* book = R"({"msgid": 12, "params": {"book": {"bookUuid": "B1", "orderUuid": 7}}})";
  auto update = Map<UpdatePurchasedInfo>(book);
  ASSERT_TRUE(update);
  EXPECT_EQ(S(update->msgid()), "12");
  EXPECT_EQ(S(update->bookUuid()), "B1");
  EXPECT_EQ(S(update->orderUuid()), "7");
  EXPECT_FALSE(update->fictionId());
  EXPECT_FALSE(Map<DownloadBookModel>(book)->bookUuid());

  struct Case {
    const char* json;
    int64_t value;
  } values[] = {
      {R"({"params": {"value": "600"}})", 600},    // numeric text
      {R"({"params": {"value": 600.9}})", 600},    // a real, cut
      {R"({"params": {"value": "6x"}})", 0},       // not a number
      {R"({"params": {"value": null}})", 0},       // null keeps the default
      {R"({"params": {"value": [1]}})", 0},        // wrong type
      {R"({"params": {"value": 1e300}})", 0},      // out of range
      {R"({"params": "value"})", 0},               // params not an object
  };
  for (const auto& c : values) EXPECT_EQ(Map<WebRechargeModel>(c.json)->value(), c.value) << c.json;

  for (const char* notObject : {"[1,2]", "\"text\"", "12", "{broken", ""}) EXPECT_FALSE(Map<WebModel>(notObject));
  EXPECT_FALSE(QVModelMapper::modelOfClass<WebModel>(nullptr));

  auto open = Map<OpenBookModel>(R"({"func": "read", "type": 1, "params": {"fictionId": "S1", "chapterIndex": "3"}})");
  EXPECT_EQ(S(open->func()), "read");
  EXPECT_EQ(S(open->type()), "1");
  EXPECT_EQ(S(open->fictionId()), "S1");
  EXPECT_EQ(open->chapterIndex(), 3);
}

TEST(WebModel, NestedRecordsAndArrays) {
  auto pages = Map<OpenMultiPagesModel>(
      R"({"data": [{"url": "a", "title": "A", "half": "1"}, 5, {"url": "c", "half": false}], "position": 9})");
  ASSERT_TRUE(pages && pages->data());
  ASSERT_EQ(pages->data()->count(), 2u);
  auto first = as<OpenWebModel>(pages->data()->objectAtIndex(0));
  auto second = as<OpenWebModel>(pages->data()->objectAtIndex(1));
  EXPECT_EQ(S(first->url()) + S(first->title()) + (first->half() ? "+" : "-"), "aA+");
  EXPECT_EQ(S(second->url()) + S(second->title()) + (second->half() ? "+" : "-"), "c(nil)-");
  EXPECT_EQ(pages->position(), 9);

  EXPECT_FALSE(Map<ShareModel>(R"({"msgid": "m"})")->params());
  auto share = Map<ShareModel>(R"({"params": {"platform": "wx", "wx_title": "T", "book_ids": 42}})");
  EXPECT_EQ(S(share->params()->platform()) + S(share->params()->wx_title()) + S(share->params()->book_ids()), "wxT42");

  auto shelf = Map<AddBookToShelfModel>(R"({
    "source": "2", "source_id": "S9", "id": 3, "word_count": 215000, "score": 4.5, "new_price": "1.5", "has_change_log": true,
    "unknown_member": {"x": 1}, "tags": ["a", 1],
    "categories": [{"sid": 1, "label": "L", "child": {"sid": 2, "label": "C", "category_id": 77}}, "skip"],
    "related": [{"score": 3.5, "new_price": 2}], "author_detail": [{"name": "Herman Melville", "role_type": "1"}]})");
  ASSERT_TRUE(shelf);
  EXPECT_EQ(shelf->source(), 2);
  EXPECT_EQ(S(shelf->source_id()), "S9");
  EXPECT_EQ(shelf->id(), 3);
  EXPECT_EQ(shelf->word_count(), 215000);
  EXPECT_EQ(shelf->score(), 4);
  EXPECT_DOUBLE_EQ(shelf->new_price(), 1.5);
  EXPECT_TRUE(shelf->has_change_log());
  EXPECT_EQ(shelf->tags()->count(), 2u);
  ASSERT_EQ(shelf->categories()->count(), 1u);
  auto category = as<Categories>(shelf->categories()->objectAtIndex(0));
  ASSERT_TRUE(category && category->child());
  EXPECT_EQ(S(category->child()->label()) + S(category->child()->category_id()), "C77");
  auto related = as<Related>(shelf->related()->objectAtIndex(0));
  EXPECT_DOUBLE_EQ(related->score(), 3.5);
  EXPECT_EQ(related->new_price(), 2);
  auto author = as<Author_Detail>(shelf->author_detail()->objectAtIndex(0));
  EXPECT_EQ(S(author->name()), "Herman Melville");
  EXPECT_EQ(author->role_type(), 1);
}

class LocalStorageTest : public ::testing::Test {
 protected:
  void SetUp() override { path_ = NSString::fromUTF8(dir_.file("LocalStorage.plist")); }
  Ref<QVLocalStorage> restart() { return QVLocalStorage::alloc()->initWithPath(path_); }
  test_support::TestFolder dir_{"local-storage"};
  Ref<NSString> path_;
};

TEST_F(LocalStorageTest, OnlyWritingSetsReachTheFile) {
  auto store = restart();
  EXPECT_FALSE(store->valueForKey("k"_ns));
  EXPECT_TRUE(store->setValue_forKey("one"_ns, "a"_ns));
  EXPECT_TRUE(store->setValue_forKey_andWriteFileNow("two"_ns, "b"_ns, false));
  EXPECT_EQ(S(store->valueForKey("b"_ns)), "two");
  auto again = restart();
  EXPECT_EQ(S(again->valueForKey("a"_ns)), "one");
  EXPECT_FALSE(again->valueForKey("b"_ns));
  // A removal waits for the next writing set.
  again->removeValueForKey("a"_ns);
  EXPECT_EQ(S(restart()->valueForKey("a"_ns)), "one");
  again->setValue_forKey("x"_ns, "c"_ns);
  auto third = restart();
  EXPECT_FALSE(third->valueForKey("a"_ns));
  EXPECT_EQ(S(third->valueForKey("c"_ns)), "x");
  third->setValue_forKey(nullptr, "c"_ns);
  EXPECT_FALSE(restart()->valueForKey("c"_ns));
}

TEST_F(LocalStorageTest, CapsRefuseAndChangeNothing) {
  auto store = restart();
  const std::string longKey(QVLocalStorage::kMaxKeyCharacters + 1, 'k');
  const std::string bigValue(QVLocalStorage::kMaxValueBytes + 1, 'v');
  EXPECT_FALSE(store->setValue_forKey("v"_ns, NSString::fromUTF8(longKey)));
  EXPECT_TRUE(store->setValue_forKey("old"_ns, "k"_ns));
  EXPECT_FALSE(store->setValue_forKey(NSString::fromUTF8(bigValue), "k"_ns));
  EXPECT_EQ(S(store->valueForKey("k"_ns)), "old");
  // Filling the store up to its cap, then one more.
  const std::string chunk(QVLocalStorage::kMaxValueBytes, 'c');
  int stored = 0;
  for (int i = 0; i < 32; ++i)
    stored += store->setValue_forKey_andWriteFileNow(NSString::fromUTF8(chunk), NSString::fromUTF8("c" + std::to_string(i)), false);
  EXPECT_EQ(stored, 15);
  // Replacing a value counts it once.
  EXPECT_TRUE(store->setValue_forKey_andWriteFileNow(NSString::fromUTF8(chunk), "c0"_ns, false));
}

TEST_F(LocalStorageTest, AFileThatIsNoDictionaryStartsEmpty) {
  for (const char* text : {"not a plist", "<?xml version=\"1.0\"?><plist><array><string>a</string></array></plist>"}) {
    std::ofstream(dir_.path() / "LocalStorage.plist") << text;
    auto store = restart();
    EXPECT_EQ(store->data()->count(), 0u) << text;
    store->setValue_forKey("v"_ns, "k"_ns);
    EXPECT_EQ(S(restart()->valueForKey("k"_ns)), "v");
  }
}

}  // namespace
