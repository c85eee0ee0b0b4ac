// The owned books filed by the store's main and sub categories, as the
// owned-books screens read them. The category dictionary holds
// "book_info" (book id to purchased-book record), "publish" and "fiction"
// (main category name to its info: "book_names", the titles filed under
// it, and "sub_category", sub name to the ids filed under it). It is built
// off the main thread and then only read on the main thread.
//
// The accessors that create a missing member store it in their receiver;
// a member of the wrong type is read as missing (and replaced by the
// creating accessors).
#pragma once

#include "Platform/Foundation/Header/NSArray.h"
#include "Platform/Foundation/Header/NSDictionary.h"

inline constexpr NSConstantString kOwnedBooksBookInfoKey{"book_info"};
inline constexpr NSConstantString kOwnedBooksPublishKey{"publish"};
inline constexpr NSConstantString kOwnedBooksFictionKey{"fiction"};
inline constexpr NSConstantString kOwnedBooksBookNamesKey{"book_names"};
inline constexpr NSConstantString kOwnedBooksSubCategoryKey{"sub_category"};

namespace NSMutableDictionary_UserOwnerBooks {

// Sort kinds of allBooksSortedBy.
inline constexpr NSInteger kSortByTime = 0;
inline constexpr NSInteger kSortByName = 1;
inline constexpr NSInteger kSortByCategory = 2;

// --- on a purchased-book record
// Main category name to sub name, one sub per main, from "labels"
// ("main-->sub"); a book without labels is filed under the other category
// ("STRING_BOOKSHELF_OTHER_CATEGORY") as both.
Ref<NSMutableDictionary> category(const Ref<NSDictionary>& record);

// --- on a "publish" or "fiction" map
Ref<NSMutableDictionary> mainCategoryInfo(const Ref<NSMutableDictionary>& map, const Ref<NSString>& mainName);
// The title to the main category's names, the id to the sub category's.
void addMainCategory_subCategory_withBookTitle_withBookId(const Ref<NSMutableDictionary>& map,
                                                         const Ref<NSString>& mainName, const Ref<NSString>& subName,
                                                         const Ref<NSString>& title, const Ref<NSString>& bookId);

// --- on a main-category info
Ref<NSMutableArray> subBookNames(const Ref<NSMutableDictionary>& info);
Ref<NSMutableDictionary> subCategories(const Ref<NSMutableDictionary>& info);

// --- on a "sub_category" map
Ref<NSMutableArray> subCategoryBooks(const Ref<NSMutableDictionary>& subMap, const Ref<NSString>& subName);

// --- on the category dictionary
// The records of "book_info": gifts first, then books with an update,
// then newest first (kSortByTime) or by title from the end of the zh_CN
// collation, numbers compared as numbers (kSortByName); any other kind in
// map order.
Ref<NSArray> allBooksSortedBy(const Ref<NSMutableDictionary>& dict, NSInteger kind);
Ref<NSDictionary> bookInfoForBookId(const Ref<NSMutableDictionary>& dict, const Ref<NSString>& bookId);
// The maps, created when missing.
Ref<NSMutableDictionary> dictMainPublish(const Ref<NSMutableDictionary>& dict);
Ref<NSMutableDictionary> dictMainFiction(const Ref<NSMutableDictionary>& dict);
Ref<NSMutableDictionary> dictMainInfo(const Ref<NSMutableDictionary>& dict, bool isFiction);
// The queries below create nothing; an unknown category answers nil
// (mainCategories and subCategoriesForMainCategory an empty list).
Ref<NSArray> mainCategories(const Ref<NSMutableDictionary>& dict, bool isFiction);
Ref<NSString> mainCategoryForIndex_isFiction(const Ref<NSMutableDictionary>& dict, NSInteger index, bool isFiction);
Ref<NSArray> bookNamesForMainCategory_isFiction(const Ref<NSMutableDictionary>& dict, const Ref<NSString>& mainName,
                                                bool isFiction);
Ref<NSDictionary> subCategoryInfoForMainCategory_isFiction(const Ref<NSMutableDictionary>& dict,
                                                           const Ref<NSString>& mainName, bool isFiction);
Ref<NSArray> subCategoriesForMainCategory_isFiction(const Ref<NSMutableDictionary>& dict,
                                                    const Ref<NSString>& mainName, bool isFiction);
Ref<NSArray> bookIdsForMainCategory_subCategory_isFiction(const Ref<NSMutableDictionary>& dict,
                                                          const Ref<NSString>& mainName, const Ref<NSString>& subName,
                                                          bool isFiction);

}  // namespace NSMutableDictionary_UserOwnerBooks
