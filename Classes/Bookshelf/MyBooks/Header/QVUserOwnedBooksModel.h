// The purchased-books page's data: the library's purchased publications
// and serials without the hidden ones, new gifts and books with an update
// marked, filed by main and sub category, sorted by time or by name, and
// filtered by a search text, answered as four sections:
//   0  publication main categories (category mode, no search)
//   1  serial main categories      (category mode, no search)
//   2  every record, sorted         (no search, not category mode)
//   3  the search's records         (search)
//
// Records are read with wrong types taken as absent ("title", "type" and
// "authors"... that are no text, "labels" that are no array, "time" that is
// no number); ids are the text of a text or a number. A record without a
// title is filed under its categories with no entry in their title lists.
// Records equal in every sort key keep their list order.
//
// The build reads the library on a background queue; everything else is
// main-thread only, completions included.
#pragma once

#include <functional>

#include "Platform/Foundation/Header/NSDictionary.h"
#include "Platform/Foundation/Header/NSIndexSet.h"
#include "Platform/Foundation/Header/NSString.h"

class QVUserOwnedBooksModel : public NSObject {
  NS_CLASS(QVUserOwnedBooksModel, NSObject)
 public:
  static constexpr NSInteger kSortByTime = 0;
  static constexpr NSInteger kSortByName = 1;
  static constexpr NSInteger kSortByCategory = 2;

  // The stored sort order; the lists stay nil until the first install.
  Ref<QVUserOwnedBooksModel> init();

  // New category information from the library's current lists
  // ({"book_info", "publish", "fiction"}); installs nothing. Any thread.
  Ref<NSMutableDictionary> createCategoryInfo() const;
  // Builds on a background queue, installs on main, then calls done there.
  void asyncPurchasedBooks(std::function<void()> done);
  // Publications then serials from the server, rebuilt: YES; NO when a
  // refresh fails. May report more than once (once per stored batch).
  void refreshPurchasedBook(std::function<void(bool)> done);
  void refreshPurchasedFictionBook(std::function<void(bool)> done);

  Ref<NSArray> filterArrayWithSearchText() const;
  void updateSearchKey(const Ref<NSString>& key);

  NSInteger sortType() const { return sortType_; }
  void setSortType(NSInteger type);
  Ref<NSString> searchKey() const { return searchKey_; }
  void setSearchKey(const Ref<NSString>& key);
  Ref<NSArray> books() const { return books_; }
  void setBooks(const Ref<NSArray>& books) { books_ = books; }
  Ref<NSArray> searchBooks() const { return searchBooks_; }
  void setSearchBooks(const Ref<NSArray>& books) { searchBooks_ = books; }
  Ref<NSMutableDictionary> dictBooks() const { return dictBooks_; }
  void setDictBooks(const Ref<NSMutableDictionary>& dict) { dictBooks_ = dict; }

  // The stored setting, not sortType: the page writes both together.
  bool isCategoryMode() const;
  bool searchMode() const;
  NSInteger bookCount() const;
  NSInteger sectionCount() const { return 4; }
  NSInteger itemCountInSection(NSInteger section) const;
  // Sections 0, 1: a new {"category", "booknames"} (empty past the end);
  // 2, 3: the record or nil.
  id itemInfoForIndexPath(const Ref<NSIndexPath>& indexPath) const;
  Ref<NSString> headerTitleForIndexPath(const Ref<NSIndexPath>& indexPath) const;
  Ref<NSArray> subCategoriesForMainCategory_isFiction(const Ref<NSString>& main, bool fiction) const;
  Ref<NSArray> bookIdsForMainCategory_subCategory_isFiction(const Ref<NSString>& main, const Ref<NSString>& sub,
                                                            bool fiction) const;
  Ref<NSDictionary> bookInfoForBookId(const Ref<NSString>& bookID) const;

  // The text of an id that is a text or a number; nil otherwise.
  static Ref<NSString> idText(const id& value);

 private:
  Ref<NSArray> mainCategories(bool fiction) const;
  void install(const Ref<NSMutableDictionary>& info);
  void resort();

  NSInteger sortType_ = 0;
  Ref<NSString> searchKey_;
  Ref<NSArray> books_;
  Ref<NSArray> searchBooks_;
  Ref<NSMutableDictionary> dictBooks_;
};
