#include "Classes/Bookshelf/Header/BookShelfSearchDataSource.h"

#include <algorithm>
#include <string>

#include <unicode/unistr.h>
#include <vector>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/Bookshelf/Header/BookShelfViewController.h"
#include "Classes/Bookshelf/ShelfItems.h"
#include "Classes/Library/Header/BookManager.h"

namespace {
// The row of a one-row result grid.
NSInteger RowLength(const Ref<BookShelfDataSourceOwner>& owner) {
  if (!QVLayoutBase::isPadIdiom()) return 3;
  auto screen = std::dynamic_pointer_cast<UIViewController>(owner);
  const UIInterfaceOrientation o =
      screen ? screen->interfaceOrientation() : UIApplication::sharedApplication()->statusBarOrientation();
  return o == UIInterfaceOrientationPortrait || o == UIInterfaceOrientationPortraitUpsideDown ? 4 : 6;
}

bool IsAscii(const std::u16string& s) {
  for (char16_t c : s)
    if (c >= 0x80) return false;
  return true;
}

// Whether the ASCII text holds the lower-case ASCII needle, ignoring case.
bool AsciiContains(const std::u16string& hay, const std::u16string& needle) {
  if (needle.size() > hay.size()) return false;
  const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
  for (size_t i = 0; i + needle.size() <= hay.size(); ++i) {
    size_t k = 0;
    while (k < needle.size() && lower(hay[i + k]) == needle[k]) ++k;
    if (k == needle.size()) return true;
  }
  return false;
}

// Title, author or editor holding the keyword under full case folding. The
// common case, an ASCII field and keyword, is compared without folding.
class KeywordMatcher {
 public:
  explicit KeywordMatcher(const Ref<NSString>& keyword) {
    const std::u16string& k = keyword->utf16();
    folded_ = icu::UnicodeString(k.data(), static_cast<int32_t>(k.size())).foldCase();
    asciiNeedle_ = std::u16string(folded_.getBuffer(), static_cast<size_t>(folded_.length()));
    if (!IsAscii(asciiNeedle_)) asciiNeedle_.clear();
  }
  bool matches(const Ref<BookInfo>& book) const {
    for (const auto& field : {book->title(), book->author(), book->editor()})
      if (field && contains(field->utf16())) return true;
    return false;
  }

 private:
  bool contains(const std::u16string& hay) const {
    if (folded_.isEmpty() || hay.empty()) return false;
    if (IsAscii(hay)) return !asciiNeedle_.empty() && AsciiContains(hay, asciiNeedle_);
    icu::UnicodeString text(hay.data(), static_cast<int32_t>(hay.size()));
    return text.foldCase().indexOf(folded_) >= 0;
  }
  icu::UnicodeString folded_;
  std::u16string asciiNeedle_;
};
}  // namespace

void BookShelfSearchDataSource::search(const Ref<NSString>& text) {
  if (searched_ && NSStringsEqual(text, searchText_)) return;
  searched_ = true;
  searchText_ = text;
  loadBooks();
}

void BookShelfSearchDataSource::setOneLineOnlyBooks(bool one) {
  if (one == oneLineOnlyBooks_) return;
  oneLineOnlyBooks_ = one;
  loadBooks();
}

void BookShelfSearchDataSource::loadBooksWithAnimation(bool) {
  auto hub = AccountManager::sharedManager();
  auto settings = hub ? hub->userSetting() : nullptr;
  const NSInteger filter = settings ? settings->bookShelfStatusFilter() : 0;
  auto lib = library();
  lists_.clear();
  hasMoreBooks_ = false;
  auto list = cellsArrayWithGroupId(0);
  const auto& shell = BookShelfViewController::shell();
  // Opened from another page (the store), the search lists nothing.
  const bool onShelf = shell.mainSelectedIndex && shell.mainSelectedIndex() == 2;
  if (onShelf && lib && searchText_ && searchText_->length()) {
    std::vector<Ref<BookInfo>> found;
    const KeywordMatcher matcher(searchText_);
    auto all = lib->allBookInfos();
    // The library's list holds its records only.
    for (const id& item : *all)
      if (auto book = std::static_pointer_cast<BookInfo>(item); book && book->satisfy(filter) && matcher.matches(book))
        found.push_back(book);
    std::stable_sort(found.begin(), found.end(),
                     [](const Ref<BookInfo>& a, const Ref<BookInfo>& b) { return a->sortedIndex() > b->sortedIndex(); });
    if (oneLineOnlyBooks_) {
      const size_t L = static_cast<size_t>(RowLength(owner()));
      if (found.size() > L) {
        found.resize(L);
        hasMoreBooks_ = true;
      }
    }
    for (const auto& b : found) list->addObject(b);
  }
  auto o = owner();
  if (auto cv = o ? o->collectionView() : nullptr) cv->reloadData();
}

void BookShelfSearchDataSource::deleteSelected() {
  std::vector<long long> groups;
  if (auto selected = getAllSelectedBookInfo())
    for (const id& item : *selected)
      if (auto b = as<BookInfo>(item); b && b->bookGroupId() != 0) groups.push_back(b->bookGroupId());
  BookShelfDataSource::deleteSelected();
  // A group the deletion left empty goes too: the shelf never shows it, and
  // its name would be refused as taken.
  if (auto lib = library())
    for (long long g : groups)
      if (auto group = lib->bookGroupById(g)) {
        auto left = lib->bookInfosByBookGroupId(g);
        if (!left || left->count() == 0) lib->removeBookGroup(group);
      }
  loadBooks();
}

void BookShelfSearchDataSource::moveBookInfo_toGroup_atIndex(const Ref<BookInfo>& book, long long groupID, NSInteger) {
  auto lib = library();
  if (!book || !lib || book->bookGroupId() == groupID) return;
  auto old = lib->bookGroupById(book->bookGroupId());
  book->setBookGroupId(groupID);
  book->recordOperation(kShelfOperationChanged);
  lib->updateBookGroupID_sortedIndex_byBookIndex_withDatabase(groupID, book->sortedIndex(), book->index(), nullptr);
  if (old) {
    auto left = lib->bookInfosByBookGroupId(old->bookGroupID());
    if (!left || left->count() == 0) lib->removeBookGroup(old);
  }
}
