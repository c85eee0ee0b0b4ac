// The shelf search's content model: one flat list of the user's books whose
// title, author or editor hold the search text, in shelf order, cut to one
// row of the grid when asked. Selection and deletion are the shelf's.
#pragma once

#include "Classes/Bookshelf/Header/BookShelfDataSource.h"

class BookShelfSearchDataSource : public BookShelfDataSource {
  NS_CLASS(BookShelfSearchDataSource, BookShelfDataSource)
 public:
  // Loads again only for a text other than the last one.
  void search(const Ref<NSString>& text);
  const Ref<NSString>& searchText() const { return searchText_; }
  void setSearchText(const Ref<NSString>& t) { searchText_ = t; }
  bool oneLineOnlyBooks() const { return oneLineOnlyBooks_; }
  void setOneLineOnlyBooks(bool one);
  bool hasMoreBooks() const { return hasMoreBooks_; }

  void loadBooks() override { loadBooksWithAnimation(false); }
  // The list never animates.
  void loadBooksWithAnimation(bool animated) override;
  void deleteSelected() override;
  // Into a group for the search's chooser; the index is not used.
  void moveBookInfo_toGroup_atIndex(const Ref<BookInfo>& book, long long groupID, NSInteger index) override;
  // The results keep their order when a book becomes recent.
  void onRecentBookAdded(const Ref<NSNotification>&) override {}

 private:
  Ref<NSString> searchText_;
  bool searched_ = false;
  bool oneLineOnlyBooks_ = false;
  bool hasMoreBooks_ = false;
};
