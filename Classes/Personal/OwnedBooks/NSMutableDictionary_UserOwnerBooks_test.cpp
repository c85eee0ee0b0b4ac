// Filing owned books by category, sorting them, and the category cells.
#include "Classes/Personal/OwnedBooks/Header/NSMutableDictionary_UserOwnerBooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/BaseModule/Readable/Header/NSDictionary_Readable.h"
#include "Classes/Personal/OwnedBooks/Header/BookCategoryViewCell.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/TestKit/Header/TestKit.h"

namespace {

namespace Owner = NSMutableDictionary_UserOwnerBooks;

std::string S(const Ref<NSString>& s) { return s ? s->utf8() : std::string("<nil>"); }
Ref<NSString> N(const std::string& s) { return NSString::fromUTF8(s); }

std::vector<std::string> Strings(const Ref<NSArray>& a) {
  std::vector<std::string> out;
  if (a)
    for (const id& o : *a) out.push_back(S(as<NSString>(o)));
  return out;
}

Ref<NSArray> Labels(std::vector<std::string> labels) {
  auto a = NSMutableArray::array();
  for (auto& l : labels) a->addObject(N(l));
  return a;
}

class OwnedBooksTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    TestKit::UITestCase::SetUp();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
  }
  std::string other() const { return S(NSLocalizedString("STRING_BOOKSHELF_OTHER_CATEGORY"_ns, nullptr)); }
};

TEST_F(OwnedBooksTest, CategoriesOfARecord) {
  const std::string o = other();
  struct Case {
    const char* name;
    id labels;
    std::vector<std::pair<std::string, std::string>> want;
  } cases[] = {
      {"no labels", nullptr, {{o, o}}},
      {"labels not a list", N("Fiction-->SF"), {{o, o}}},
      {"empty list", Labels({}), {{o, o}}},
      {"three levels", Labels({"Fiction-->SF-->Space"}), {{"Fiction", "SF"}}},
      {"same main twice: the later sub", Labels({"Fiction-->SF", "Fiction-->Crime"}), {{"Fiction", "Crime"}}},
      {"starts with the separator", Labels({"-->Poems"}), {{o, "Poems"}}},
      {"no separator", Labels({"History"}), {{"History", o}}},
      {"empty sub", Labels({"History-->"}), {{"History", o}}},
      {"two mains", Labels({"History-->Rome", "Art"}), {{"History", "Rome"}, {"Art", o}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto record = NSMutableDictionary::of({{"title"_ns, "T"_ns}});
    if (c.labels) record->setObject_forKey(c.labels, "labels"_ns);
    auto map = Owner::category(record);
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& [k, v] : *map) got.emplace_back(S(as<NSString>(k)), S(as<NSString>(v)));
    EXPECT_EQ(got, c.want);
  }
  // A label list with a non-text entry skips it.
  auto mixed = NSDictionary::of({{"labels"_ns, NSArray::of({NSNumber::numberWithInt(3), "Art-->Oil"_ns})}});
  EXPECT_EQ(S(as<NSString>(Owner::category(mixed)->objectForKey("Art"_ns))), "Oil");
}

// Files records the way the owned-books model does.
Ref<NSMutableDictionary> FileBooks(const std::vector<Ref<NSDictionary>>& records, bool fiction) {
  auto dict = NSMutableDictionary::of({{kOwnedBooksBookInfoKey, NSMutableDictionary::dictionary()},
                                       {kOwnedBooksPublishKey, NSMutableDictionary::dictionary()},
                                       {kOwnedBooksFictionKey, NSMutableDictionary::dictionary()}});
  for (const auto& r : records) {
    auto bookId = NSDictionary_Readable::bookId(r);
    as<NSMutableDictionary>(dict->objectForKey(kOwnedBooksBookInfoKey))->setObject_forKey(r, bookId);
    auto categories = Owner::category(r);
    for (const auto& [m, s] : *categories)
      Owner::addMainCategory_subCategory_withBookTitle_withBookId(
          Owner::dictMainInfo(dict, fiction), as<NSString>(m), as<NSString>(s), as<NSString>(r->objectForKey("title"_ns)),
          bookId);
  }
  return dict;
}

TEST_F(OwnedBooksTest, FilingAndQueries) {
  const std::string o = other();
  auto dict = FileBooks({NSDictionary::of({{"book_id"_ns, "b1"_ns}, {"title"_ns, "Rome"_ns},
                                           {"labels"_ns, Labels({"History-->Ancient", "Art-->Sculpture"})}}),
                         NSDictionary::of({{"book_id"_ns, "b2"_ns}, {"title"_ns, "Athens"_ns},
                                           {"labels"_ns, Labels({"History-->Ancient"})}}),
                         NSDictionary::of({{"book_id"_ns, NSNumber::numberWithInt(77)}, {"title"_ns, "Loose"_ns}})},
                        false);
  EXPECT_EQ(Strings(Owner::mainCategories(dict, false)), (std::vector<std::string>{"History", "Art", o}));
  EXPECT_TRUE(Owner::mainCategories(dict, true)->count() == 0);
  EXPECT_EQ(Strings(Owner::bookNamesForMainCategory_isFiction(dict, "History"_ns, false)),
            (std::vector<std::string>{"Rome", "Athens"}));
  EXPECT_EQ(Strings(Owner::bookIdsForMainCategory_subCategory_isFiction(dict, "History"_ns, "Ancient"_ns, false)),
            (std::vector<std::string>{"b1", "b2"}));
  EXPECT_EQ(Strings(Owner::bookIdsForMainCategory_subCategory_isFiction(dict, N(o), N(o), false)),
            (std::vector<std::string>{"77"}));
  EXPECT_EQ(Strings(Owner::subCategoriesForMainCategory_isFiction(dict, "Art"_ns, false)),
            (std::vector<std::string>{"Sculpture"}));
  EXPECT_EQ(S(as<NSString>(Owner::bookInfoForBookId(dict, "b2"_ns)->objectForKey("title"_ns))), "Athens");
  EXPECT_FALSE(Owner::bookInfoForBookId(dict, "zz"_ns));
  // Indexes outside the list, unknown categories: nothing, and nothing made.
  EXPECT_EQ(S(Owner::mainCategoryForIndex_isFiction(dict, 1, false)), "Art");
  EXPECT_FALSE(Owner::mainCategoryForIndex_isFiction(dict, -1, false));
  EXPECT_FALSE(Owner::mainCategoryForIndex_isFiction(dict, 3, false));
  EXPECT_FALSE(Owner::bookNamesForMainCategory_isFiction(dict, "Poems"_ns, false));
  EXPECT_FALSE(Owner::bookIdsForMainCategory_subCategory_isFiction(dict, "History"_ns, "Modern"_ns, false));
  EXPECT_EQ(Owner::mainCategories(dict, false)->count(), 3u);
  // The creating accessors make what is missing and mend a wrong type.
  auto info = Owner::mainCategoryInfo(Owner::dictMainFiction(dict), "Serials"_ns);
  info->setObject_forKey("not a list"_ns, kOwnedBooksBookNamesKey);
  Owner::addMainCategory_subCategory_withBookTitle_withBookId(Owner::dictMainFiction(dict), "Serials"_ns, "Wuxia"_ns,
                                                             "Sword"_ns, "f1"_ns);
  EXPECT_EQ(Strings(Owner::bookNamesForMainCategory_isFiction(dict, "Serials"_ns, true)),
            (std::vector<std::string>{"Sword"}));
  // A dictionary read back from a file holds immutable members; filing still works.
  auto frozen = NSMutableDictionary::of(
      {{kOwnedBooksPublishKey, NSDictionary::of({{"Art"_ns, NSDictionary::of({{kOwnedBooksBookNamesKey, NSArray::of({"A"_ns})}})}})}});
  Owner::addMainCategory_subCategory_withBookTitle_withBookId(Owner::dictMainPublish(frozen), "Art"_ns, "Oil"_ns, "B"_ns,
                                                             "b"_ns);
  EXPECT_EQ(Strings(Owner::bookNamesForMainCategory_isFiction(frozen, "Art"_ns, false)),
            (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(Owner::allBooksSortedBy(frozen, 0)->count() == 0);
}

Ref<NSDictionary> Rec(const char* id, const char* title, double time, bool gift = false, bool update = false) {
  return NSDictionary::of({{"book_id"_ns, N(id)},
                           {"title"_ns, N(title)},
                           {"time"_ns, NSNumber::numberWithDouble(time)},
                           {"real_gift"_ns, NSNumber::numberWithBool(gift)},
                           {"has_update"_ns, NSNumber::numberWithBool(update)}});
}

TEST_F(OwnedBooksTest, SortingByTimeAndByName) {
  auto dict = FileBooks({Rec("a", "Chapter 9", 300), Rec("b", "Chapter 10", 100), Rec("c", "阿Q正传", 500),
                         Rec("d", "Zebra", 200, false, true), Rec("e", "Moby", 50, true),
                         Rec("f", "Chapter 2", 400)},
                        false);
  auto ids = [&](NSInteger kind) {
    std::vector<std::string> out;
    auto sorted = Owner::allBooksSortedBy(dict, kind);
    for (const id& r : *sorted)
      out.push_back(S(as<NSString>(as<NSDictionary>(r)->objectForKey("book_id"_ns))));
    return out;
  };
  struct Case {
    NSInteger kind;
    std::vector<std::string> want;
  } cases[] = {
      // Gift, then update, then newest first.
      {0, {"e", "d", "c", "f", "a", "b"}},
      // Gift, update, then from the end of the collation: Han titles by
      // their pinyin among the Latin ones (阿, "a", before "C"), and
      // "Chapter 10" after "Chapter 9" after "Chapter 2".
      {1, {"e", "d", "b", "a", "f", "c"}},
      // Map order, unsorted.
      {2, {"a", "b", "c", "d", "e", "f"}},
      {-5, {"a", "b", "c", "d", "e", "f"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(ids(c.kind), c.want);
  }
  // Wrong kinds of values read as absent: no gift, no time, no title.
  auto odd = FileBooks({NSDictionary::of({{"book_id"_ns, "x"_ns}, {"real_gift"_ns, "yes"_ns}, {"time"_ns, "999"_ns}}),
                        Rec("y", "B", 1)},
                       false);
  std::vector<std::string> got;
  auto sorted = Owner::allBooksSortedBy(odd, 0);
  for (const id& r : *sorted)
    got.push_back(S(as<NSString>(as<NSDictionary>(r)->objectForKey("book_id"_ns))));
  EXPECT_EQ(got, (std::vector<std::string>{"y", "x"}));
  EXPECT_EQ(Owner::allBooksSortedBy(nullptr, 1)->count(), 0u);
}

TEST_F(OwnedBooksTest, AuthorsAndIdsOfRecords) {
  const std::string unknown = S(NSLocalizedString("WEB_UNKNOWN"_ns, nullptr));
  struct Case {
    const char* name;
    Ref<NSDictionary> record;
    std::string author, bookId;
  } cases[] = {
      {"authors first", NSDictionary::of({{"authors"_ns, " Herman\nMelville "_ns}, {"author"_ns, "H."_ns}, {"book_id"_ns, "9"_ns}}),
       "Herman Melville", "9"},
      {"empty authors fall to editors", NSDictionary::of({{"authors"_ns, "  "_ns}, {"editors"_ns, "Ed"_ns},
                                                           {"fiction_id"_ns, NSNumber::numberWithInt(12)}}),
       "Ed", "12"},
      {"editor last", NSDictionary::of({{"editor"_ns, "E"_ns}, {"local_book_id"_ns, "L1"_ns}}), "E", "L1"},
      {"a wrong-typed id falls to the next", NSDictionary::of({{"book_id"_ns, NSArray::array()}, {"fiction_id"_ns, "f"_ns}}),
       unknown, "f"},
      {"nothing", NSDictionary::dictionary(), unknown, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(S(NSDictionary_Readable::getBookAuthorOrEditor(c.record)), c.author);
    EXPECT_EQ(S(NSDictionary_Readable::bookId(c.record)), c.bookId);
  }
}

TEST_F(OwnedBooksTest, CategoryCellsAndHeader) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    TestKit::useProfile(profile);
    const bool pad = std::string(profile) == "ipad";
    const CGFloat width = TestKit::currentProfile().screen.width;
    auto window = UIWindow::alloc()->initWithFrame(CGRectMake(0, 0, width, 30 + 3 * (pad ? 110 : 95)));
    window->setBackgroundColor(UIColor::colorWithWhite_alpha(0.94, 1));
    auto header = BookCategoryHeader::alloc()->initWithFrame(CGRectMake(0, 0, width, 30));
    header->titleLabel()->setText("Publications"_ns);
    window->addSubview(header);
    auto filled = BookCategoryViewCell::alloc()->initWithFrame(CGRectMake(0, 30, width, pad ? 110 : 95));
    filled->buildCell_forCategory(NSArray::of({"Moby-Dick"_ns, "白鲸"_ns, "Typee"_ns, "Omoo"_ns, "Mardi"_ns,
                                               "Redburn"_ns, "White-Jacket"_ns, "Pierre"_ns, "Israel Potter"_ns}),
                                  "Novels"_ns);
    filled->setItemColor(UIColor::colorWithRed_green_blue_alpha(123 / 255.0, 195 / 255.0, 95 / 255.0, 1));
    window->addSubview(filled);
    auto record = BookCategoryViewCell::alloc()->initWithFrame(CGRectMake(0, 30 + (pad ? 110 : 95), width, pad ? 110 : 95));
    auto data = NSDictionary::of({{"book_count"_ns, NSNumber::numberWithInt(3)}, {"label"_ns, "历史"_ns}, {"sub_labels"_ns, "古代、近代"_ns}});
    record->buildCell(data);
    window->addSubview(record);
    auto empty = BookCategoryViewCell::alloc()->initWithFrame(CGRectMake(0, 30 + 2 * (pad ? 110 : 95), width, pad ? 110 : 95));
    empty->buildCell_forCategory(NSArray::array(), "Empty"_ns);
    window->addSubview(empty);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();

    const CGFloat h = pad ? 80 : 65;
    EXPECT_EQ(filled->rectView()->frame(), CGRectMake(15, 15, pad ? 112 : 91, h));
    EXPECT_EQ(S(filled->countLabel()->text()), "9");
    EXPECT_EQ(filled->countLabel()->font()->pointSize(), pad ? 22 : 24);
    EXPECT_EQ(filled->categoryNameLabel()->frame().origin.x, (pad ? 112 : 91) + 30);
    EXPECT_EQ(filled->categoryNameLabel()->frame().size.width, width - 60 - (pad ? 112 : 91));
    EXPECT_EQ(S(filled->categoryDescriptLabel()->text()).rfind("Moby-Dick、白鲸、Typee", 0), 0u);
    EXPECT_LE(filled->categoryDescriptLabel()->frame().size.height, 40);
    if (!pad) {
      EXPECT_GT(filled->categoryDescriptLabel()->frame().size.height, 20) << "two lines of titles";
    }
    EXPECT_EQ(S(record->countLabel()->text()), "3");
    EXPECT_EQ(S(record->categoryNameLabel()->text()), "历史");
    EXPECT_EQ(record->data(), data);
    EXPECT_EQ(S(empty->countLabel()->text()), "0");
    EXPECT_EQ(S(empty->categoryDescriptLabel()->text()), "");
    EXPECT_FALSE(empty->rectView()->isHidden());
    EXPECT_SNAPSHOT(window, "personal_category_cells");

    // Neither titles nor name: the block and the texts go.
    empty->buildCell_forCategory(nullptr, nullptr);
    EXPECT_TRUE(empty->rectView()->isHidden());
    EXPECT_TRUE(empty->categoryNameLabel()->isHidden());
    EXPECT_TRUE(empty->categoryDescriptLabel()->isHidden());
    // The texts widen with the cell.
    filled->setFrame(CGRectMake(0, 30, width + 100, 95));
    filled->layoutIfNeeded();
    EXPECT_EQ(filled->categoryNameLabel()->frame().size.width, width + 100 - 60 - (pad ? 112 : 91));
  }
}

}  // namespace
