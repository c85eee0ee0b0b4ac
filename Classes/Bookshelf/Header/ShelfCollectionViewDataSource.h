// What the shelf's drag layout asks its data source about a drag: whether
// an item may move or be dropped onto another, and the changes a move or
// a drop makes.
#pragma once

#include "Platform/UIKit/Header/UICollectionView.h"

class ShelfCollectionViewDataSource : public virtual UICollectionViewDataSource {
 public:
  virtual bool collectionView_canMoveItemAtIndexPath(const Ref<UICollectionView>& cv,
                                                     const Ref<NSIndexPath>& path) = 0;
  virtual bool collectionView_canScrollItemAtIndexPath(const Ref<UICollectionView>& cv,
                                                       const Ref<NSIndexPath>& path) = 0;
  virtual bool collectionView_itemAtIndexPath_canMoveToIndexPath(const Ref<UICollectionView>& cv,
                                                                 const Ref<NSIndexPath>& from,
                                                                 const Ref<NSIndexPath>& to) = 0;
  virtual bool collectionView_itemAtIndexPath_canDragToIndexPath(const Ref<UICollectionView>& cv,
                                                                 const Ref<NSIndexPath>& from,
                                                                 const Ref<NSIndexPath>& to) = 0;
  virtual void collectionView_itemAtIndexPath_willMoveToIndexPath(const Ref<UICollectionView>& cv,
                                                                  const Ref<NSIndexPath>& from,
                                                                  const Ref<NSIndexPath>& to) = 0;
  virtual void collectionView_itemAtIndexPath_didMoveToIndexPath(const Ref<UICollectionView>& cv,
                                                                 const Ref<NSIndexPath>& from,
                                                                 const Ref<NSIndexPath>& to) = 0;
  virtual void collectionView_itemAtIndexPath_willDragToIndexPath(const Ref<UICollectionView>& cv,
                                                                  const Ref<NSIndexPath>& from,
                                                                  const Ref<NSIndexPath>& to) = 0;
  // The drop's batch update has run.
  virtual void collectionView_itemAtIndexPath_didGragToIndexPath(const Ref<UICollectionView>&, const Ref<NSIndexPath>&,
                                                                 const Ref<NSIndexPath>&) {}
  // A drop into a recycle area; no layout offers one.
  virtual void collectionView_itemDragInRecycle(const Ref<UICollectionView>&, const Ref<NSIndexPath>&) {}
};

// The screen whose collection view shows one list of the shelf: 0 for the
// shelf itself, a group's id for an opened group. The collection view's
// delegate answers it.
class BookShelfGroupShowing : public virtual NSProtocol {
 public:
  virtual long long currentGroupId() = 0;
};
