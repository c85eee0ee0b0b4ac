// The model behind the shelf: which books and groups it shows and in which
// order, the books selected while editing, every change of membership and
// order the shelf offers, and the two order files. It serves the shelf's
// collection view and that of a group opened over it. Main thread.
#pragma once

#include <map>
#include <set>
#include <vector>

#include "Classes/Bookshelf/Header/BookShelfCollectionViewCell.h"
#include "Classes/Bookshelf/Header/ShelfCollectionViewDataSource.h"
#include "Classes/Library/Header/BookManager.h"

// Shelf states of the screen.
enum : NSInteger {
  kShelfStateNormal = 0,
  kShelfStateEditing = 1,
  kShelfStateChoosingGroup = 2,
};

// Book operations recorded for the cloud shelf.
enum : NSInteger {
  kShelfOperationChanged = 2,
  kShelfOperationRemoved = 3,
};

// What the data source needs of the shelf screen that owns it.
class BookShelfDataSourceOwner : public virtual BookShelfCollectionViewCellDelegate {
 public:
  virtual NSInteger shelfState() = 0;
  virtual void setShelfState(NSInteger state) = 0;
  virtual Ref<UICollectionView> collectionView() = 0;
  // The group opened over the shelf and its collection view, nil when none.
  virtual Ref<BookGroup> openedGroup() = 0;
  virtual Ref<UICollectionView> openedGroupCollectionView() = 0;
  virtual Ref<UIView> loginBarView() = 0;
  // The recent-books strip reloads its books (nothing without a strip).
  virtual void reloadRecentBooks() {}
  virtual void openGroupWithNewGroup(const Ref<BookGroup>& group) = 0;
  virtual int32_t shelfMode() = 0;
  // A drag of the shelf's layout is under way.
  virtual bool isDraggingItem() { return false; }
};

class BookShelfDataSourceDelegate : public virtual NSProtocol {};

class BookShelfDataSource : public NSObject, public ShelfCollectionViewDataSource {
  NS_CLASS(BookShelfDataSource, NSObject)
 public:
  static constexpr NSConstantString kCellIdentifier{"BookShelfCellIdentifier"};

  Ref<BookShelfDataSource> init();

  Weak<BookShelfDataSourceOwner> bookShlefController() const { return owner_; }
  void setBookShlefController(const Weak<BookShelfDataSourceOwner>& o) { owner_ = o; }
  Weak<BookShelfDataSourceDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<BookShelfDataSourceDelegate>& d) { delegate_ = d; }
  bool didAppendTempGroup() const { return didAppendTempGroup_; }

  // The library the shelf shows: the signed-in account's unless set.
  Ref<BookManager> library() const;
  void setLibrary(const Ref<BookManager>& library) { library_ = library; }

  // ------------------------------------------------------------ loading
  virtual void loadBooks() { loadBooksWithAnimation(false); }
  // Asked while an item is dragged or a target group is chosen, the load
  // waits for the drag or the choice to end.
  virtual void loadBooksWithAnimation(bool animated);
  bool hasPendingLoad() const { return pendingLoad_; }
  // The drag layout's drag ended (dropped or cancelled).
  void dragDidEnd();
  Ref<NSMutableArray> cellsArrayWithGroupId(long long groupID);
  // The lists by group id: 0 the root list, -1 the empty list of the
  // temporary entries.
  const std::map<long long, Ref<NSMutableArray>>& allCellData() const { return lists_; }

  // ---------------------------------------------------------- reading
  id cellDataForIndex(NSInteger index) { return cellDataForIndex_andGroupId(index, 0); }
  id cellDataForIndex_andGroupId(NSInteger index, long long groupID);
  NSInteger indexOfBookInfo(const Ref<BookInfo>& book);
  NSInteger indexOfBookGroup(const Ref<BookGroup>& group);
  Ref<NSArray> indexPathsForRootBook();
  Ref<NSArray> indexPathsForRootSelectedBook();
  NSInteger currentFetchStatus();

  // -------------------------------------------------------- selection
  void selectBookInfo(const Ref<BookInfo>& book);
  void selectBookInfos(const Ref<NSArray>& books);
  void deselectBookInfo(const Ref<BookInfo>& book);
  void clearSelectedBookInfo();
  NSUInteger selectedBookInfoCount() const { return selectedBookInfo_.size(); }
  Ref<NSArray> getAllSelectedBookInfo() const;
  Ref<NSArray> getSelelctedBookInfoWithBookGroupId(long long groupID) const;
  bool isSelected(const Ref<BookInfo>& book) const;
  bool hasSeletedAnyBookWithGroupId(long long groupID);
  bool hasSeletedAllBooksWithGroupId(long long groupID);
  bool hasSeletedAllBooksCanClearWithGroupId(long long groupID);
  bool hasSelctedBooksCanDownload() const;
  bool hasSelectdBooksCanUpload() const;
  bool hasSelectdBooksCanClear() const;
  Ref<NSString> allSelectedBooksSize() const;
  // Bytes of the regular files below the folder; links are not followed
  // and a nil path counts nothing.
  static double folderSizeAtPath(const Ref<NSString>& path);

  // ------------------------------------------------------ group names
  Ref<NSString> generateDefaultGroupName();
  Ref<NSString> suggestedNewGroupName() { return suggestedNewGroupName(getAllSelectedBookInfo()); }
  Ref<NSString> suggestedNewGroupName(const Ref<NSArray>& books);

  // -------------------------------------------------------- changing
  virtual void deleteSelected();
  void deleteSelectedLocalOnly();
  void removeBookOnlyLocal(const Ref<BookInfo>& book);
  void cancelDownloadingWithBookInfo(const Ref<BookInfo>& book);
  void moveSelectedToGroup(long long groupID) { moveSelectedToGroup_atIndex(groupID, 0); }
  void moveSelectedToGroup_atIndex(long long groupID, NSInteger index);
  // NO when the library could not make the group; then nothing moves.
  bool moveSelectedToGroupWithNewGroupName(const Ref<NSString>& name);
  virtual void moveBookInfo_toGroup_atIndex(const Ref<BookInfo>& book, long long groupID, NSInteger index);
  void updateGroupName_forGroup(const Ref<NSString>& name, const Ref<BookGroup>& group);

  // ------------------------------------------------------ select mode
  void beginSelecteMode();
  void endSelectMode();
  void appendTempGroup();
  void removeTempGroup();

  // ------------------------------------------------------------ order
  void saveAllCellSortedIndex();
  virtual void onRecentBookAdded(const Ref<NSNotification>& note);

  // ------------------------------------------ collection-view source
  NSInteger collectionView_numberOfItemsInSection(const Ref<UICollectionView>& cv, NSInteger section) override;
  Ref<UICollectionViewCell> collectionView_cellForItemAtIndexPath(const Ref<UICollectionView>& cv,
                                                                  const Ref<NSIndexPath>& path) override;
  bool needsSelectedForCollectionView_IndexPath(const Ref<UICollectionView>& cv, const Ref<NSIndexPath>& path);

  bool collectionView_canMoveItemAtIndexPath(const Ref<UICollectionView>&, const Ref<NSIndexPath>&) override {
    return true;
  }
  bool collectionView_canScrollItemAtIndexPath(const Ref<UICollectionView>&, const Ref<NSIndexPath>&) override {
    return true;
  }
  bool collectionView_itemAtIndexPath_canMoveToIndexPath(const Ref<UICollectionView>&, const Ref<NSIndexPath>&,
                                                         const Ref<NSIndexPath>&) override {
    return true;
  }
  bool collectionView_itemAtIndexPath_canDragToIndexPath(const Ref<UICollectionView>& cv,
                                                         const Ref<NSIndexPath>& from,
                                                         const Ref<NSIndexPath>& to) override;
  void collectionView_itemAtIndexPath_willMoveToIndexPath(const Ref<UICollectionView>& cv,
                                                          const Ref<NSIndexPath>& from,
                                                          const Ref<NSIndexPath>& to) override;
  void collectionView_itemAtIndexPath_didMoveToIndexPath(const Ref<UICollectionView>& cv,
                                                         const Ref<NSIndexPath>& from,
                                                         const Ref<NSIndexPath>& to) override;
  void collectionView_itemAtIndexPath_willDragToIndexPath(const Ref<UICollectionView>& cv,
                                                          const Ref<NSIndexPath>& from,
                                                          const Ref<NSIndexPath>& to) override;

  static void registerMethods(NSMethodTable& t);

 protected:
  Ref<BookShelfDataSourceOwner> owner() const { return owner_.lock(); }
  NSInteger shelfState() const;
  static long long currentGroupIdOf(const Ref<UICollectionView>& cv);
  // The group goes from the library only when none of its books is left
  // there; books the filter hides keep it.
  void removeGroupFromLibraryIfEmpty(const Ref<BookGroup>& group);
  void forgetBook(const Ref<BookInfo>& book);
  void forgetGroup(long long groupID);
  void runPendingLoad();

  std::map<long long, Ref<NSMutableArray>> lists_;
  // The selection by identity, in the order the books were selected.
  std::vector<Ref<BookInfo>> selectedBookInfo_;
  bool didAppendTempGroup_ = false;

 private:
  Weak<BookShelfDataSourceOwner> owner_;
  Weak<BookShelfDataSourceDelegate> delegate_;
  Ref<BookManager> library_;
  bool pendingLoad_ = false;
  bool pendingAnimated_ = false;
  // Entries to drop from the order files at the next save: what the shelf
  // removed since. Items of no list keep their entries.
  std::set<long long> removedBooks_, removedGroups_;
};
