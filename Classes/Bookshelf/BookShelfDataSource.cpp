#include "Classes/Bookshelf/Header/BookShelfDataSource.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/NSBundle_QvLocalized.h"
#include "Classes/BaseModule/Categories/Header/NSObject_PerformBlockAfterDelay.h"
#include "Classes/BaseModule/Categories/Header/QVUtility.h"
#include "Classes/BaseModule/Utilities/Header/QVStringUtilities.h"
#include "Classes/Cloud/Header/LocalBookDownloadManager.h"
#include "Classes/Purchase/Header/DownloadManager.h"
#include "Platform/Foundation/Header/NSRegularExpression.h"

namespace {

using NSBundle_QvLocalized::Localized;

constexpr NSInteger kCloudLocalCopy = 0x01;
constexpr NSInteger kCloudShelfRecord = 0x10;

Ref<NSIndexPath> Path(NSInteger item) { return NSIndexPath::indexPathForItem_inSection(item, 0); }

Ref<NSString> OrderKey(long long v) { return NSString::stringWithFormat("%ld", static_cast<long>(v)); }

bool IsDownloaded(const Ref<BookInfo>& b) {
  return b->downloadStatus() == kDownloadFinished || b->downloadStatus() == kDownloadUpdatable;
}

NSInteger StatusFilter() {
  auto hub = AccountManager::sharedManager();
  auto settings = hub ? hub->userSetting() : nullptr;
  return settings ? settings->bookShelfStatusFilter() : 0;
}

}  // namespace

void BookShelfDataSource::registerMethods(NSMethodTable& t) {
  t.add("onRecentBookAdded:", &BookShelfDataSource::onRecentBookAdded);
}

Ref<BookShelfDataSource> BookShelfDataSource::init() {
  lists_.clear();
  NSNotificationCenter::defaultCenter()->addObserver_selector_name_object(self(), "onRecentBookAdded:",
                                                                          kSorvelRecentBookAdded, nullptr);
  return self();
}

Ref<BookManager> BookShelfDataSource::library() const {
  if (library_) return library_;
  auto hub = AccountManager::sharedManager();
  return hub ? hub->bookManager() : nullptr;
}

NSInteger BookShelfDataSource::shelfState() const {
  auto o = owner();
  return o ? o->shelfState() : kShelfStateNormal;
}

long long BookShelfDataSource::currentGroupIdOf(const Ref<UICollectionView>& cv) {
  if (!cv) return 0;
  auto shown = std::dynamic_pointer_cast<BookShelfGroupShowing>(cv->collectionDelegate().lock());
  return shown ? shown->currentGroupId() : 0;
}

// ------------------------------------------------------------------ loading

void BookShelfDataSource::loadBooksWithAnimation(bool animated) {
  auto o = owner();
  // Rebuilding the lists under a drag or a group choice would move items
  // under the finger and drop the temporary entries: wait for the end.
  if (o && (o->shelfState() == kShelfStateChoosingGroup || o->isDraggingItem())) {
    pendingLoad_ = true;
    pendingAnimated_ = pendingAnimated_ || animated;
    return;
  }
  pendingLoad_ = false;
  pendingAnimated_ = false;
  const NSInteger filter = StatusFilter();
  lists_.clear();
  didAppendTempGroup_ = false;
  lists_[0] = NSMutableArray::array();
  if (auto lib = library()) {
    for (auto all = lib->allBookInfos(); const id& item : *all) {
      auto book = as<BookInfo>(item);
      if (book && book->satisfy(filter)) cellsArrayWithGroupId(book->bookGroupId())->addObject(book);
    }
    for (auto all = lib->bookGroups(); const id& item : *all) {
      auto group = as<BookGroup>(item);
      if (group && group->bookGroupID() > 0 && lists_.count(group->bookGroupID())) lists_[0]->addObject(group);
    }
  }
  for (auto& [gid, list] : lists_) {
    auto sorted = list->sortedArrayWithOptions_usingComparator(NSSortStable, [](const id& a, const id& b) {
      auto sa = as<BookInfo>(a) ? as<BookInfo>(a)->sortedIndex() : as<BookGroup>(a)->sortedIndex();
      auto sb = as<BookInfo>(b) ? as<BookInfo>(b)->sortedIndex() : as<BookGroup>(b)->sortedIndex();
      return sa > sb ? NSOrderedAscending : sa < sb ? NSOrderedDescending : NSOrderedSame;
    });
    list->setArray(sorted);
  }
  saveAllCellSortedIndex();
  if (!o) return;
  auto hub = AccountManager::sharedManager();
  if (auto bar = o->loginBarView()) bar->setHidden(hub && hub->isLoggedIn());
  auto shelf = o->collectionView();
  auto group = o->openedGroupCollectionView();
  for (const auto& cv : {shelf, group}) {
    if (!cv) continue;
    if (animated) {
      auto weak = Weak<UICollectionView>(cv);
      cv->performBatchUpdates_completion(
          [weak] {
            if (auto v = weak.lock()) v->reloadSections(NSIndexSet::indexSetWithIndex(0));
          },
          nullptr);
    } else {
      cv->reloadData();
    }
  }
}

void BookShelfDataSource::runPendingLoad() {
  if (!pendingLoad_) return;
  const bool animated = pendingAnimated_;
  loadBooksWithAnimation(animated);
}

void BookShelfDataSource::dragDidEnd() { runPendingLoad(); }

Ref<NSMutableArray> BookShelfDataSource::cellsArrayWithGroupId(long long groupID) {
  auto& list = lists_[groupID];
  if (!list) list = NSMutableArray::array();
  return list;
}

// ------------------------------------------------------------------ reading

id BookShelfDataSource::cellDataForIndex_andGroupId(NSInteger index, long long groupID) {
  if (index < 0) return nullptr;
  if (shelfState() == kShelfStateChoosingGroup) {
    auto it = lists_.find(0);
    if (it == lists_.end()) return nullptr;
    NSInteger n = 0;
    for (const id& item : *it->second)
      if (as<BookGroup>(item) && n++ == index) return item;
    return nullptr;
  }
  auto it = lists_.find(groupID);
  if (it == lists_.end() || static_cast<NSUInteger>(index) >= it->second->count()) return nullptr;
  return it->second->objectAtIndex(index);
}

NSInteger BookShelfDataSource::indexOfBookInfo(const Ref<BookInfo>& book) {
  if (!book) return -1;
  auto it = lists_.find(book->bookGroupId());
  if (it == lists_.end()) return -1;
  const NSUInteger i = it->second->indexOfObjectIdenticalTo(book);
  return i == static_cast<NSUInteger>(NSNotFound) ? NSNotFound : static_cast<NSInteger>(i);
}

NSInteger BookShelfDataSource::indexOfBookGroup(const Ref<BookGroup>& group) {
  auto it = lists_.find(0);
  if (it == lists_.end()) return -1;
  const NSUInteger i = it->second->indexOfObjectIdenticalTo(group);
  return i == static_cast<NSUInteger>(NSNotFound) ? NSNotFound : static_cast<NSInteger>(i);
}

Ref<NSArray> BookShelfDataSource::indexPathsForRootBook() {
  auto out = NSMutableArray::array();
  auto it = lists_.find(0);
  if (it == lists_.end()) return out;
  NSInteger i = 0;
  for (const id& item : *it->second) {
    if (as<BookInfo>(item)) out->addObject(Path(i));
    ++i;
  }
  return out;
}

Ref<NSArray> BookShelfDataSource::indexPathsForRootSelectedBook() {
  auto out = NSMutableArray::array();
  auto it = lists_.find(0);
  if (it == lists_.end()) return out;
  NSInteger i = 0;
  for (const id& item : *it->second) {
    if (auto b = as<BookInfo>(item); b && isSelected(b)) out->addObject(Path(i));
    ++i;
  }
  return out;
}

NSInteger BookShelfDataSource::currentFetchStatus() {
  auto o = owner();
  const long long g = o ? currentGroupIdOf(o->collectionView()) : 0;
  auto it = lists_.find(g);
  return it != lists_.end() && it->second->count() == 0 ? 2 : 0;
}

// ---------------------------------------------------------------- selection

void BookShelfDataSource::selectBookInfo(const Ref<BookInfo>& book) {
  if (book && !isSelected(book)) selectedBookInfo_.push_back(book);
}

void BookShelfDataSource::selectBookInfos(const Ref<NSArray>& books) {
  if (!books) return;
  for (const id& b : *books) selectBookInfo(as<BookInfo>(b));
}

void BookShelfDataSource::deselectBookInfo(const Ref<BookInfo>& book) {
  std::erase(selectedBookInfo_, book);
}

void BookShelfDataSource::clearSelectedBookInfo() { selectedBookInfo_.clear(); }

bool BookShelfDataSource::isSelected(const Ref<BookInfo>& book) const {
  return book && std::find(selectedBookInfo_.begin(), selectedBookInfo_.end(), book) != selectedBookInfo_.end();
}

Ref<NSArray> BookShelfDataSource::getAllSelectedBookInfo() const {
  return NSArray::arrayWithVector(std::vector<id>(selectedBookInfo_.begin(), selectedBookInfo_.end()));
}

Ref<NSArray> BookShelfDataSource::getSelelctedBookInfoWithBookGroupId(long long groupID) const {
  auto out = NSMutableArray::array();
  for (auto all = getAllSelectedBookInfo(); const id& b : *all)
    if (as<BookInfo>(b)->bookGroupId() == groupID) out->addObject(b);
  return out;
}

bool BookShelfDataSource::hasSeletedAnyBookWithGroupId(long long groupID) {
  auto it = lists_.find(groupID);
  if (it == lists_.end()) return false;
  for (const id& item : *it->second)
    if (isSelected(as<BookInfo>(item))) return true;
  return false;
}

bool BookShelfDataSource::hasSeletedAllBooksWithGroupId(long long groupID) {
  auto it = lists_.find(groupID);
  if (it == lists_.end()) return false;
  bool any = false;
  for (const id& item : *it->second) {
    auto book = as<BookInfo>(item);
    if (groupID == 0 && !book) continue;
    any = true;
    if (!isSelected(book)) return false;
  }
  return any;
}

bool BookShelfDataSource::hasSeletedAllBooksCanClearWithGroupId(long long groupID) {
  auto it = lists_.find(groupID);
  if (it == lists_.end() || it->second->count() == 0) return false;
  for (const id& item : *it->second) {
    auto book = as<BookInfo>(item);
    if (groupID == 0 && !book) continue;
    if (!book || !(book->cloudStatus() & kCloudShelfRecord) || !IsDownloaded(book) || !isSelected(book))
      return false;
  }
  return true;
}

bool BookShelfDataSource::hasSelctedBooksCanDownload() const {
  for (auto all = getAllSelectedBookInfo(); const id& b : *all) {
    const auto s = as<BookInfo>(b)->downloadStatus();
    if (s != kDownloadFinished && s != kDownloadDownloading) return true;
  }
  return false;
}

bool BookShelfDataSource::hasSelectdBooksCanUpload() const {
  for (auto all = getAllSelectedBookInfo(); const id& b : *all)
    if (as<BookInfo>(b)->canUpload()) return true;
  return false;
}

bool BookShelfDataSource::hasSelectdBooksCanClear() const {
  for (auto all = getAllSelectedBookInfo(); const id& b : *all) {
    auto book = as<BookInfo>(b);
    if ((book->cloudStatus() & kCloudShelfRecord) && IsDownloaded(book)) return true;
  }
  return false;
}

double BookShelfDataSource::folderSizeAtPath(const Ref<NSString>& path) {
  if (!path || path->length() == 0) return 0;
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path root(path->utf8());
  if (!fs::is_directory(fs::symlink_status(root, ec))) return 0;
  double total = 0;
  // The default walk does not enter linked folders; linked files are not counted.
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e;
    if (it->is_regular_file(e) && !it->is_symlink(e)) {
      const auto size = it->file_size(e);
      if (!e) total += static_cast<double>(size);
    }
  }
  return total;
}

Ref<NSString> BookShelfDataSource::allSelectedBooksSize() const {
  long long total = 0;
  auto hub = AccountManager::sharedManager();
  for (auto all = getAllSelectedBookInfo(); const id& b : *all) {
    auto bookID = as<BookInfo>(b)->bookID();
    total = static_cast<long long>(total + folderSizeAtPath(AccountManager::bookDataDir(bookID)));
    if (hub) total = static_cast<long long>(total + folderSizeAtPath(hub->userBookConfigDir(bookID)));
  }
  return QVUtility::getSizeText(static_cast<float>(total));
}

// -------------------------------------------------------------- group names

Ref<NSString> BookShelfDataSource::generateDefaultGroupName() {
  auto name = Localized("STRING_BOOKSHELF_DEFAULT_FOLDER_NAME");
  static Ref<NSRegularExpression> pattern = NSRegularExpression::regularExpressionWithPattern_options_error(
      name->stringByAppendingString(" (\\d+)"_ns), NSRegularExpressionCaseInsensitive, nullptr);
  auto lib = library();
  auto groups = lib ? lib->bookGroups() : NSArray::array();
  if (groups->count() == 0) return name;
  bool exact = false;
  std::vector<long long> numbers;
  for (const id& item : *groups) {
    auto groupName = as<BookGroup>(item)->groupName();
    if (!groupName) continue;
    if (groupName->isEqualToString(name)) exact = true;
    if (!pattern) continue;
    auto match = pattern->firstMatchInString_options_range(groupName, 0, NSMakeRange(0, groupName->length()));
    if (match && match->numberOfRanges() > 1) {
      const NSRange r = match->rangeAtIndex(1);
      if (r.location != static_cast<NSUInteger>(NSNotFound))
        numbers.push_back(groupName->substringWithRange(r)->longLongValue());
    }
  }
  if (numbers.empty()) return exact ? NSString::stringWithFormat("%@ %d", name, 1) : name;
  std::sort(numbers.begin(), numbers.end());
  long long prev = 0;
  for (long long k : numbers) {
    if (prev + 1 < k) return NSString::stringWithFormat("%@ %d", name, static_cast<int>(prev + 1));
    prev = k;
  }
  return NSString::stringWithFormat("%@ %d", name, static_cast<int>(numbers.back() + 1));
}

Ref<NSString> BookShelfDataSource::suggestedNewGroupName(const Ref<NSArray>& books) {
  if (selectedBookInfoCount() < 2 || !books) return generateDefaultGroupName();
  auto first = books->count() ? as<BookInfo>(books->firstObject()) : nullptr;
  Ref<NSString> prefix = first && first->title() ? first->title() : NSString::string();
  for (const id& b : *books) {
    if (prefix->length() == 0) break;
    auto title = as<BookInfo>(b)->title();
    prefix = NSString_QVExtend::longestCommonPrefixWithString(prefix, title ? title : NSString::string());
    if (!prefix) prefix = NSString::string();
  }
  auto spaces = NSCharacterSet::whitespaceAndNewlineCharacterSet();
  auto punctuation = NSCharacterSet::punctuationCharacterSet();
  prefix = prefix->stringByTrimmingCharactersInSet(spaces)->stringByTrimmingCharactersInSet(punctuation);
  if (prefix->length() > 1) {
    const NSRange cut = prefix->rangeOfCharacterFromSet(punctuation);
    if (cut.location != static_cast<NSUInteger>(NSNotFound)) prefix = prefix->substringToIndex(cut.location);
    return prefix->stringByTrimmingCharactersInSet(spaces);
  }
  return generateDefaultGroupName();
}

// ---------------------------------------------------------------- changing

void BookShelfDataSource::forgetBook(const Ref<BookInfo>& book) { removedBooks_.insert(book->index()); }
void BookShelfDataSource::forgetGroup(long long groupID) { removedGroups_.insert(groupID); }

void BookShelfDataSource::removeGroupFromLibraryIfEmpty(const Ref<BookGroup>& group) {
  auto lib = library();
  if (!lib || !group) return;
  auto books = lib->bookInfosByBookGroupId(group->bookGroupID());
  if (books && books->count() > 0) return;
  lib->removeBookGroup(group);
  forgetGroup(group->bookGroupID());
}

void BookShelfDataSource::deleteSelected() {
  auto o = owner();
  auto lib = library();
  auto openGroup = o ? o->openedGroup() : nullptr;
  const long long gOpen = openGroup ? openGroup->bookGroupID() : -1;
  auto root = cellsArrayWithGroupId(0);
  auto shelfPaths = NSMutableArray::array(), groupPaths = NSMutableArray::array();
  auto rootGone = NSMutableArray::array(), openGone = NSMutableArray::array();
  for (auto all = getAllSelectedBookInfo(); const id& item : *all) {
    auto book = as<BookInfo>(item);
    deselectBookInfo(book);
    const long long g = book->bookGroupId();
    auto it = lists_.find(g);
    if (g == 0) {
      const NSUInteger i = root->indexOfObjectIdenticalTo(book);
      if (i != static_cast<NSUInteger>(NSNotFound)) {
        shelfPaths->addObject(Path(i));
        rootGone->addObject(book);
      }
    } else if (g == gOpen && it != lists_.end()) {
      const NSUInteger i = it->second->indexOfObjectIdenticalTo(book);
      if (i != static_cast<NSUInteger>(NSNotFound)) {
        groupPaths->addObject(Path(i));
        openGone->addObject(book);
      }
    } else if (it != lists_.end()) {
      it->second->removeObjectIdenticalTo(book);
    }
    book->recordOperation(kShelfOperationRemoved);
    if (lib) lib->removeBook(book);
    forgetBook(book);
  }
  std::vector<Ref<BookGroup>> emptied;
  NSInteger i = 0;
  for (const id& item : *root) {
    auto group = as<BookGroup>(item);
    if (group && group->bookGroupID() > 0) {
      auto it = lists_.find(group->bookGroupID());
      if (it != lists_.end() && it->second->count() == 0) {
        emptied.push_back(group);
        shelfPaths->addObject(Path(i));
      }
    }
    ++i;
  }
  for (const id& b : *rootGone) root->removeObjectIdenticalTo(b);
  if (gOpen > 0)
    if (auto it = lists_.find(gOpen); it != lists_.end())
      for (const id& b : *openGone) it->second->removeObjectIdenticalTo(b);
  for (const auto& group : emptied) {
    root->removeObjectIdenticalTo(group);
    lists_.erase(group->bookGroupID());
    removeGroupFromLibraryIfEmpty(group);
  }
  if (o) {
    auto shelf = o->collectionView();
    auto groupView = o->openedGroupCollectionView();
    if (shelf && shelfPaths->count()) shelf->deleteItemsAtIndexPaths(shelfPaths);
    if (groupView && groupPaths->count()) groupView->deleteItemsAtIndexPaths(groupPaths);
    if (shelf) {
      auto reload = NSMutableArray::array();
      NSInteger k = 0;
      for (const id& item : *root) {
        if (as<BookGroup>(item)) reload->addObject(Path(k));
        ++k;
      }
      if (reload->count()) shelf->reloadItemsAtIndexPaths(reload);
    }
  }
  saveAllCellSortedIndex();
}

void BookShelfDataSource::deleteSelectedLocalOnly() {
  auto o = owner();
  const NSInteger filter = StatusFilter();
  auto openGroup = o ? o->openedGroup() : nullptr;
  const long long gOpen = openGroup ? openGroup->bookGroupID() : -1;
  auto root = cellsArrayWithGroupId(0);
  auto shelfPaths = NSMutableArray::array(), groupPaths = NSMutableArray::array();
  auto rootGone = NSMutableArray::array(), openGone = NSMutableArray::array();
  for (auto all = getAllSelectedBookInfo(); const id& item : *all) {
    auto book = as<BookInfo>(item);
    deselectBookInfo(book);
    if (book->isTrialBook() || book->isRecommendedBook() || book->isLocalBookOnly() ||
        !(book->cloudStatus() & kCloudLocalCopy))
      continue;
    removeBookOnlyLocal(book);
    const bool stays = book->satisfy(filter);
    const long long g = book->bookGroupId();
    auto it = lists_.find(g);
    if (it == lists_.end()) continue;
    if (g == 0 || g == gOpen) {
      const NSUInteger i = it->second->indexOfObjectIdenticalTo(book);
      if (i == static_cast<NSUInteger>(NSNotFound)) continue;
      (g == 0 ? shelfPaths : groupPaths)->addObject(Path(i));
      if (!stays) (g == 0 ? rootGone : openGone)->addObject(book);
    } else if (!stays) {
      it->second->removeObjectIdenticalTo(book);
    }
  }
  std::vector<Ref<BookGroup>> emptied;
  NSInteger i = 0;
  for (const id& item : *root) {
    auto group = as<BookGroup>(item);
    if (group && group->bookGroupID() > 0) {
      auto it = lists_.find(group->bookGroupID());
      if (it != lists_.end() && it->second->count() == 0 && group->bookGroupID() != gOpen) {
        emptied.push_back(group);
        shelfPaths->addObject(Path(i));
      }
    }
    ++i;
  }
  for (const id& b : *rootGone) root->removeObjectIdenticalTo(b);
  if (gOpen > 0)
    if (auto it = lists_.find(gOpen); it != lists_.end())
      for (const id& b : *openGone) it->second->removeObjectIdenticalTo(b);
  // The group stays in the library: it holds books the filter hides.
  for (const auto& group : emptied) {
    root->removeObjectIdenticalTo(group);
    lists_.erase(group->bookGroupID());
  }
  if (!o) return;
  auto shelf = o->collectionView();
  auto groupView = o->openedGroupCollectionView();
  if (filter != 0) {
    if (shelf && shelfPaths->count()) shelf->deleteItemsAtIndexPaths(shelfPaths);
    if (groupView && groupPaths->count()) groupView->deleteItemsAtIndexPaths(groupPaths);
    if (shelf) {
      auto reload = NSMutableArray::array();
      NSInteger k = 0;
      for (const id& item : *root) {
        if (as<BookGroup>(item)) reload->addObject(Path(k));
        ++k;
      }
      if (reload->count()) shelf->reloadItemsAtIndexPaths(reload);
    }
  } else {
    if (groupView && groupPaths->count()) groupView->reloadItemsAtIndexPaths(groupPaths);
    if (shelf && shelfPaths->count()) shelf->reloadItemsAtIndexPaths(shelfPaths);
  }
}

void BookShelfDataSource::removeBookOnlyLocal(const Ref<BookInfo>& book) {
  if (!book) return;
  if (book->downloadStatus() == kDownloadDownloading) {
    cancelDownloadingWithBookInfo(book);
    book->setNeedsCancel(true);
  }
  if (auto lib = library()) lib->deleteLocalFileWithBookInfo(book);
  book->setCloudStatus(book->cloudStatus() & ~kCloudLocalCopy);
}

void BookShelfDataSource::cancelDownloadingWithBookInfo(const Ref<BookInfo>& book) {
  auto lib = library();
  if (!lib || !book) return;
  if (book->isLocalBook()) {
    if (auto q = as<LocalBookDownloadManager>(lib->localDownloadManager())) q->cancelDownloadForBook(book->bookID());
  } else if (auto q = as<DownloadManager>(lib->downloadManager())) {
    q->cancelDownloadTaskByBookInfo(book);
  }
}

void BookShelfDataSource::moveSelectedToGroup_atIndex(long long groupID, NSInteger index) {
  auto lib = library();
  auto target = cellsArrayWithGroupId(groupID);
  auto moved = NSMutableArray::array();
  for (auto all = getAllSelectedBookInfo(); const id& item : *all) {
    auto book = as<BookInfo>(item);
    if (book->bookGroupId() == groupID) continue;
    if (auto it = lists_.find(book->bookGroupId()); it != lists_.end()) it->second->removeObjectIdenticalTo(book);
    book->setBookGroupId(groupID);
    book->recordOperation(kShelfOperationChanged);
    target->insertObject_atIndex(book, std::clamp<NSInteger>(index, 0, target->count()));
    moved->addObject(book);
  }
  if (lib && moved->count()) lib->updateBookGroup_withDatabase(moved, nullptr);
  auto root = cellsArrayWithGroupId(0);
  auto deleted = NSMutableArray::array();
  std::vector<Ref<BookGroup>> emptied;
  NSInteger row = 0;
  for (const id& item : *root) {
    auto group = as<BookGroup>(item);
    if (!group || group->bookGroupID() <= 0) continue;
    auto it = lists_.find(group->bookGroupID());
    if (it != lists_.end() && it->second->count() == 0) {
      emptied.push_back(group);
      deleted->addObject(Path(row));
    }
    ++row;
  }
  for (const auto& group : emptied) {
    root->removeObjectIdenticalTo(group);
    lists_.erase(group->bookGroupID());
    removeGroupFromLibraryIfEmpty(group);
  }
  clearSelectedBookInfo();
  if (auto o = owner(); o && o->collectionView()) {
    auto shelf = o->collectionView();
    if (deleted->count()) shelf->deleteItemsAtIndexPaths(deleted);
    auto reload = NSMutableArray::array();
    NSInteger rank = 0;
    for (const id& item : *root)
      if (as<BookGroup>(item)) reload->addObject(Path(rank++));
    if (reload->count()) shelf->reloadItemsAtIndexPaths(reload);
  }
  saveAllCellSortedIndex();
}

bool BookShelfDataSource::moveSelectedToGroupWithNewGroupName(const Ref<NSString>& name) {
  auto lib = library();
  auto group = lib ? lib->createBookGroup(name) : nullptr;
  // Without a group the books would land in the root list: leave them.
  if (!group) return false;
  cellsArrayWithGroupId(0)->insertObject_atIndex(group, 0);
  cellsArrayWithGroupId(group->bookGroupID());
  if (auto o = owner(); o && o->collectionView()) o->collectionView()->insertItemsAtIndexPaths(NSArray::of({Path(0)}));
  moveSelectedToGroup(group->bookGroupID());
  return true;
}

void BookShelfDataSource::moveBookInfo_toGroup_atIndex(const Ref<BookInfo>& book, long long groupID, NSInteger index) {
  if (!book || book->bookGroupId() == groupID) return;
  auto lib = library();
  if (auto it = lists_.find(book->bookGroupId()); it != lists_.end()) it->second->removeObjectIdenticalTo(book);
  book->setBookGroupId(groupID);
  book->recordOperation(kShelfOperationChanged);
  if (lib) lib->updateBookGroupID_sortedIndex_byBookIndex_withDatabase(groupID, book->sortedIndex(), book->index(), nullptr);
  auto target = cellsArrayWithGroupId(groupID);
  const NSInteger at = std::clamp<NSInteger>(index, 0, target->count());
  target->insertObject_atIndex(book, at);
  auto o = owner();
  auto shelf = o ? o->collectionView() : nullptr;
  if (shelf) shelf->insertItemsAtIndexPaths(NSArray::of({Path(at)}));
  auto root = cellsArrayWithGroupId(0);
  auto deleted = NSMutableArray::array();
  std::vector<Ref<BookGroup>> emptied;
  NSInteger i = 0;
  for (const id& item : *root) {
    auto group = as<BookGroup>(item);
    if (group && group->bookGroupID() > 0) {
      auto it = lists_.find(group->bookGroupID());
      if (it != lists_.end() && it->second->count() == 0) {
        emptied.push_back(group);
        deleted->addObject(Path(i));
      }
    }
    ++i;
  }
  for (const auto& group : emptied) {
    root->removeObjectIdenticalTo(group);
    lists_.erase(group->bookGroupID());
    removeGroupFromLibraryIfEmpty(group);
  }
  if (shelf) {
    if (deleted->count()) shelf->deleteItemsAtIndexPaths(deleted);
    auto reload = NSMutableArray::array();
    NSInteger k = 0;
    for (const id& item : *root) {
      if (as<BookGroup>(item)) reload->addObject(Path(k));
      ++k;
    }
    if (reload->count()) shelf->reloadItemsAtIndexPaths(reload);
  }
  saveAllCellSortedIndex();
}

void BookShelfDataSource::updateGroupName_forGroup(const Ref<NSString>& name, const Ref<BookGroup>& group) {
  if (!group) return;
  group->setGroupName(name);
  auto o = owner();
  const NSInteger at = indexOfBookGroup(group);
  if (o && o->collectionView() && at >= 0 && at != NSNotFound)
    o->collectionView()->reloadItemsAtIndexPaths(NSArray::of({Path(at)}));
  if (auto lib = library()) lib->updateBookGroup(group);
  if (auto it = lists_.find(group->bookGroupID()); it != lists_.end())
    for (const id& item : *it->second)
      if (auto book = as<BookInfo>(item)) book->recordOperation(kShelfOperationChanged);
}

// -------------------------------------------------------------- select mode

void BookShelfDataSource::beginSelecteMode() {
  auto o = owner();
  auto shelf = o ? o->collectionView() : nullptr;
  auto books = indexPathsForRootBook();
  if (shelf) {
    shelf->numberOfItemsInSection(0);
    if (books->count()) shelf->deleteItemsAtIndexPaths(books);
  }
  const NSInteger c = shelf ? collectionView_numberOfItemsInSection(shelf, 0) : 0;
  appendTempGroup();
  if (shelf) shelf->insertItemsAtIndexPaths(NSArray::of({Path(c), Path(c + 1)}));
}

void BookShelfDataSource::endSelectMode() {
  auto o = owner();
  auto shelf = o ? o->collectionView() : nullptr;
  removeTempGroup();
  if (shelf) {
    const NSInteger c = collectionView_numberOfItemsInSection(shelf, 0);
    shelf->deleteItemsAtIndexPaths(NSArray::of({Path(c), Path(c + 1)}));
  }
  if (o) o->setShelfState(kShelfStateEditing);
  if (shelf) {
    auto books = indexPathsForRootBook();
    if (books->count()) shelf->insertItemsAtIndexPaths(books);
    for (auto all = indexPathsForRootSelectedBook(); const id& p : *all)
      shelf->selectItemAtIndexPath_animated_scrollPosition(as<NSIndexPath>(p), false, UICollectionViewScrollPositionNone);
  }
  runPendingLoad();
}

void BookShelfDataSource::appendTempGroup() {
  if (didAppendTempGroup_) return;
  auto root = cellsArrayWithGroupId(0);
  auto out = BookGroup::new_();
  out->setBookGroupID(0);
  out->setGroupName(Localized("STRING_BOOKSEHLF_LIST_UNGROUPED"));
  auto fresh = BookGroup::new_();
  fresh->setBookGroupID(-1);
  fresh->setGroupName(Localized("STRING_BOOKSHELF_NEW_GROUP_TITLE"));
  root->addObject(out);
  root->addObject(fresh);
  cellsArrayWithGroupId(-1);
  didAppendTempGroup_ = true;
}

void BookShelfDataSource::removeTempGroup() {
  // Only the entries themselves go: never two real items.
  if (!didAppendTempGroup_) return;
  auto root = cellsArrayWithGroupId(0);
  for (int k = 0; k < 2 && root->count(); ++k) {
    auto last = as<BookGroup>(root->lastObject());
    if (!last || last->bookGroupID() > 0) break;
    root->removeLastObject();
  }
  lists_.erase(-1);
  forgetGroup(0);
  forgetGroup(-1);
  didAppendTempGroup_ = false;
}

// -------------------------------------------------------------------- order

void BookShelfDataSource::saveAllCellSortedIndex() {
  auto coverPath = AccountManager::coverSequencePath();
  auto groupPath = AccountManager::groupSequencePath();
  if (!coverPath || !groupPath) return;
  QVUtility::createDirectoryForFile(coverPath);
  QVUtility::createDirectoryForFile(groupPath);
  // Entries of items the shelf does not list now (hidden by the filter, of
  // another account) keep their values.
  const auto booksOnFile = NSDictionary::dictionaryWithContentsOfFile(coverPath);
  const auto groupsOnFile = NSDictionary::dictionaryWithContentsOfFile(groupPath);
  auto books = NSMutableDictionary::dictionaryWithDictionary(booksOnFile);
  auto groups = NSMutableDictionary::dictionaryWithDictionary(groupsOnFile);
  for (long long k : removedBooks_) books->removeObjectForKey(OrderKey(k));
  for (long long k : removedGroups_) groups->removeObjectForKey(OrderKey(k));
  removedBooks_.clear();
  removedGroups_.clear();
  for (auto& [gid, list] : lists_) {
    const NSInteger n = list->count();
    NSInteger i = 0;
    for (const id& item : *list) {
      const long long value = n - i++;
      if (auto book = as<BookInfo>(item)) {
        book->setSortedIndex(value);
        books->setObject_forKey(NSNumber::numberWithLongLong(value), OrderKey(book->index()));
      } else if (auto group = as<BookGroup>(item)) {
        group->setSortedIndex(value);
        groups->setObject_forKey(NSNumber::numberWithLongLong(value), OrderKey(group->bookGroupID()));
      }
    }
  }
  // Every shelf load saves the order; a file that would not change is left
  // alone (each atomic write syncs the disk, twice per launch).
  if (!booksOnFile || !books->isEqualToDictionary(booksOnFile)) books->writeToFile_atomically(coverPath, true);
  if (!groupsOnFile || !groups->isEqualToDictionary(groupsOnFile)) groups->writeToFile_atomically(groupPath, true);
}

void BookShelfDataSource::onRecentBookAdded(const Ref<NSNotification>& note) {
  auto o = owner();
  if (!o || o->shelfMode() != 0 || !note) return;
  auto info = note->userInfo();
  auto book = info ? info->objectForKeyAs<BookInfo>("book"_ns) : nullptr;
  if (!book) return;
  auto it = lists_.find(book->bookGroupId());
  if (it == lists_.end()) return;
  it->second->removeObjectIdenticalTo(book);
  it->second->insertObject_atIndex(book, 0);
  auto lib = library();
  if (auto group = lib ? lib->bookGroupById(book->bookGroupId()) : nullptr) {
    auto root = cellsArrayWithGroupId(0);
    // The root list holds its own copy of the group's record.
    for (NSUInteger k = 0; k < root->count(); ++k) {
      auto g = as<BookGroup>(root->objectAtIndex(k));
      if (g && g->bookGroupID() == group->bookGroupID()) {
        root->removeObjectAtIndex(k);
        root->insertObject_atIndex(g, 0);
        break;
      }
    }
  }
  saveAllCellSortedIndex();
}

// --------------------------------------------------- collection-view source

NSInteger BookShelfDataSource::collectionView_numberOfItemsInSection(const Ref<UICollectionView>& cv, NSInteger) {
  if (shelfState() == kShelfStateChoosingGroup) {
    auto it = lists_.find(0);
    if (it == lists_.end()) return 0;
    NSInteger n = 0;
    for (const id& item : *it->second)
      if (as<BookGroup>(item)) ++n;
    return n;
  }
  auto it = lists_.find(currentGroupIdOf(cv));
  return it == lists_.end() ? 0 : static_cast<NSInteger>(it->second->count());
}

bool BookShelfDataSource::needsSelectedForCollectionView_IndexPath(const Ref<UICollectionView>& cv,
                                                                   const Ref<NSIndexPath>& path) {
  if (shelfState() != kShelfStateEditing || !path) return false;
  id item = cellDataForIndex_andGroupId(path->item(), currentGroupIdOf(cv));
  if (auto book = as<BookInfo>(item)) return isSelected(book);
  if (auto group = as<BookGroup>(item)) return hasSeletedAnyBookWithGroupId(group->bookGroupID());
  return false;
}

Ref<UICollectionViewCell> BookShelfDataSource::collectionView_cellForItemAtIndexPath(const Ref<UICollectionView>& cv,
                                                                                     const Ref<NSIndexPath>& path) {
  auto cell = as<BookShelfCollectionViewCell>(
      cv->dequeueReusableCellWithReuseIdentifier_forIndexPath(kCellIdentifier, path));
  if (!cell) return cv->dequeueReusableCellWithReuseIdentifier_forIndexPath(kCellIdentifier, path);
  cell->setDelegate(Weak<BookShelfCollectionViewCellDelegate>(owner()));
  cell->setCellData(cellDataForIndex_andGroupId(path->item(), currentGroupIdOf(cv)));
  const bool selected = needsSelectedForCollectionView_IndexPath(cv, path);
  if (cell->cellType() != kShelfCellTypeGroup) {
    cell->setSelected(selected);
  } else if (selected) {
    auto self_ = self();
    auto view = Weak<UICollectionView>(cv);
    NSObject_PerformBlockAfterDelay::performBlock_afterDelay(self_, [self_, view, path] {
      auto v = view.lock();
      if (v && self_->needsSelectedForCollectionView_IndexPath(v, path))
        v->selectItemAtIndexPath_animated_scrollPosition(path, false, UICollectionViewScrollPositionNone);
    }, 0);
  }
  return cell;
}

// ------------------------------------------------------------------ dragging

bool BookShelfDataSource::collectionView_itemAtIndexPath_canDragToIndexPath(const Ref<UICollectionView>& cv,
                                                                            const Ref<NSIndexPath>& from,
                                                                            const Ref<NSIndexPath>&) {
  if (currentGroupIdOf(cv) != 0 || !from) return false;
  return as<BookInfo>(cellDataForIndex_andGroupId(from->item(), 0)) != nullptr;
}

void BookShelfDataSource::collectionView_itemAtIndexPath_willMoveToIndexPath(const Ref<UICollectionView>& cv,
                                                                             const Ref<NSIndexPath>& from,
                                                                             const Ref<NSIndexPath>& to) {
  auto it = lists_.find(currentGroupIdOf(cv));
  if (it == lists_.end() || !from || !to) return;
  auto list = it->second;
  const NSInteger n = list->count();
  if (from->item() < 0 || from->item() >= n || to->item() < 0 || to->item() >= n) return;
  id item = list->objectAtIndex(from->item());
  list->removeObjectAtIndex(from->item());
  list->insertObject_atIndex(item, to->item());
}

void BookShelfDataSource::collectionView_itemAtIndexPath_didMoveToIndexPath(const Ref<UICollectionView>&,
                                                                            const Ref<NSIndexPath>&,
                                                                            const Ref<NSIndexPath>&) {
  saveAllCellSortedIndex();
}

void BookShelfDataSource::collectionView_itemAtIndexPath_willDragToIndexPath(const Ref<UICollectionView>& cv,
                                                                             const Ref<NSIndexPath>& from,
                                                                             const Ref<NSIndexPath>& to) {
  if (currentGroupIdOf(cv) != 0 || !from || !to || from->item() == to->item()) return;
  auto root = cellsArrayWithGroupId(0);
  auto book = as<BookInfo>(cellDataForIndex_andGroupId(from->item(), 0));
  id target = cellDataForIndex_andGroupId(to->item(), 0);
  auto lib = library();
  if (!book || !target || !lib) return;
  if (auto group = as<BookGroup>(target)) {
    if (group->bookGroupID() <= 0) return;
    book->setBookGroupId(group->bookGroupID());
    book->recordOperation(kShelfOperationChanged);
    lib->updateBookGroupID_sortedIndex_byBookIndex_withDatabase(group->bookGroupID(), book->sortedIndex(),
                                                                book->index(), nullptr);
    cellsArrayWithGroupId(group->bookGroupID())->insertObject_atIndex(book, 0);
    root->removeObjectIdenticalTo(book);
    saveAllCellSortedIndex();
    return;
  }
  auto other = as<BookInfo>(target);
  if (!other) return;
  auto group = lib->createBookGroup(suggestedNewGroupName(NSArray::of({book, other})));
  // Without a group both books stay where they are.
  if (!group) return;
  const NSUInteger at = root->indexOfObjectIdenticalTo(other);
  root->insertObject_atIndex(group, at == static_cast<NSUInteger>(NSNotFound) ? 0 : at);
  auto list = cellsArrayWithGroupId(group->bookGroupID());
  for (const auto& b : {book, other}) {
    b->setBookGroupId(group->bookGroupID());
    b->recordOperation(kShelfOperationChanged);
    lib->updateBookGroupID_sortedIndex_byBookIndex_withDatabase(group->bookGroupID(), b->sortedIndex(), b->index(),
                                                                nullptr);
    list->addObject(b);
    root->removeObjectIdenticalTo(b);
  }
  saveAllCellSortedIndex();
  auto weakOwner = owner_;
  NSObject_PerformBlockAfterDelay::performBlock_afterDelay(self(), [weakOwner, group] {
    if (auto o = weakOwner.lock()) o->openGroupWithNewGroup(group);
  }, 0.6);
}
