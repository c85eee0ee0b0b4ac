// UICollectionView: items in sections placed by a layout object. The
// layout prepares (prepareLayout) when data or size change or it is
// invalidated, and answers the attributes of what lies in a rectangle; the
// view shows one reusable view per attribute there (cells and supplementary
// views, dequeued by the data source) and applies frame, alpha, transform,
// z order and hidden to it. A subclass of the layout that changes the
// attributes it answers changes what shows.
//
// UICollectionViewFlowLayout lays items in lines down the view (vertical
// scrolling): as many as fit between the section's insets with at least
// the inter-item spacing; full lines spread their items across the width,
// the last line keeps the spacing of the line above it (the minimum when
// it is the only one) from the left, and a lone item of a full line is
// centred. Lines are centred on their tallest item. A horizontal flow is
// the same with the axes swapped (columns down the view's height).
//
// Touches highlight and select as in tables (shouldHighlight,
// shouldSelect, didSelect; with multiple selection a second tap goes
// through shouldDeselect and didDeselect). Batch updates animate over
// 0.3 s and call their completion after it; counts that do not add up are
// a counted fault and the view reloads.
#pragma once

#include <functional>
#include <map>
#include <vector>

#include "Platform/Foundation/Header/NSIndexSet.h"
#include "Platform/UIKit/Header/UIScrollView.h"

class UICollectionView;
class UICollectionViewLayout;

enum UICollectionElementCategory : NSInteger {
  UICollectionElementCategoryCell = 0,
  UICollectionElementCategorySupplementaryView = 1,
  UICollectionElementCategoryDecorationView = 2,
};

inline constexpr NSConstantString UICollectionElementKindSectionHeader{"UICollectionElementKindSectionHeader"};
inline constexpr NSConstantString UICollectionElementKindSectionFooter{"UICollectionElementKindSectionFooter"};

enum UICollectionViewScrollDirection : NSInteger {
  UICollectionViewScrollDirectionVertical = 0,
  UICollectionViewScrollDirectionHorizontal = 1,
};

using UICollectionViewScrollPosition = NSUInteger;
constexpr UICollectionViewScrollPosition UICollectionViewScrollPositionNone = 0;
constexpr UICollectionViewScrollPosition UICollectionViewScrollPositionTop = 1;
constexpr UICollectionViewScrollPosition UICollectionViewScrollPositionCenteredVertically = 2;
constexpr UICollectionViewScrollPosition UICollectionViewScrollPositionBottom = 4;

class UICollectionViewLayoutAttributes : public NSObject {
  NS_CLASS(UICollectionViewLayoutAttributes, NSObject)
 public:
  static Ref<UICollectionViewLayoutAttributes> layoutAttributesForCellWithIndexPath(const Ref<NSIndexPath>& p);
  static Ref<UICollectionViewLayoutAttributes> layoutAttributesForSupplementaryViewOfKind_withIndexPath(
      const Ref<NSString>& kind, const Ref<NSIndexPath>& p);

  CGRect frame() const { return frame_; }
  void setFrame(CGRect f) { frame_ = f; }
  CGPoint center() const { return CGPointMake(CGRectGetMidX(frame_), CGRectGetMidY(frame_)); }
  void setCenter(CGPoint c);
  CGSize size() const { return frame_.size; }
  void setSize(CGSize s);
  CGAffineTransform transform() const { return transform_; }
  void setTransform(CGAffineTransform t) { transform_ = t; }
  CGFloat alpha() const { return alpha_; }
  void setAlpha(CGFloat a) { alpha_ = a; }
  NSInteger zIndex() const { return zIndex_; }
  void setZIndex(NSInteger z) { zIndex_ = z; }
  bool isHidden() const { return hidden_; }
  void setHidden(bool h) { hidden_ = h; }
  Ref<NSIndexPath> indexPath() const { return indexPath_; }
  void setIndexPath(const Ref<NSIndexPath>& p) { indexPath_ = p; }
  UICollectionElementCategory representedElementCategory() const { return category_; }
  Ref<NSString> representedElementKind() const { return kind_; }
  id copy() const override;

 private:
  CGRect frame_{};
  CGAffineTransform transform_ = CGAffineTransformIdentity;
  CGFloat alpha_ = 1;
  NSInteger zIndex_ = 0;
  bool hidden_ = false;
  Ref<NSIndexPath> indexPath_;
  UICollectionElementCategory category_ = UICollectionElementCategoryCell;
  Ref<NSString> kind_;
};

class UICollectionReusableView : public UIView {
  NS_CLASS(UICollectionReusableView, UIView)
 public:
  Ref<NSString> reuseIdentifier() const { return reuseIdentifier_; }
  virtual void prepareForReuse() {}
  virtual void applyLayoutAttributes(const Ref<UICollectionViewLayoutAttributes>&) {}
  // Kit-internal.
  void setReuseIdentifier(const Ref<NSString>& r) { reuseIdentifier_ = r; }
  Weak<UICollectionView> owner;
  Ref<NSString> elementKind;

 private:
  Ref<NSString> reuseIdentifier_;
};

class UICollectionViewCell : public UICollectionReusableView {
  NS_CLASS(UICollectionViewCell, UICollectionReusableView)
 public:
  Ref<UICollectionViewCell> init() { return initWithFrame(CGRectZero); }
  Ref<UICollectionViewCell> initWithFrame(CGRect frame);
  Ref<UIView> contentView() const { return contentView_; }
  Ref<UIView> backgroundView() const { return backgroundView_; }
  void setBackgroundView(const Ref<UIView>& v);
  Ref<UIView> selectedBackgroundView() const { return selectedBackgroundView_; }
  void setSelectedBackgroundView(const Ref<UIView>& v);
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool s);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool h);
  void prepareForReuse() override;
  void layoutSubviews() override;

 private:
  void updateLook();
  Ref<UIView> contentView_, backgroundView_, selectedBackgroundView_;
  bool selected_ = false, highlighted_ = false;
};

class UICollectionViewLayout : public NSObject {
  NS_CLASS(UICollectionViewLayout, NSObject)
 public:
  Ref<UICollectionViewLayout> init() { return self(); }
  Ref<UICollectionView> collectionView() const { return collectionView_.lock(); }
  // Asks the view to prepare this layout again before its next layout.
  virtual void invalidateLayout();
  virtual void prepareLayout() {}
  virtual CGSize collectionViewContentSize() { return CGSizeZero; }
  virtual Ref<NSArray> layoutAttributesForElementsInRect(CGRect) { return NSArray::array(); }
  virtual Ref<UICollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(const Ref<NSIndexPath>&) { return nullptr; }
  virtual Ref<UICollectionViewLayoutAttributes> layoutAttributesForSupplementaryViewOfKind_atIndexPath(const Ref<NSString>&,
                                                                                                       const Ref<NSIndexPath>&) {
    return nullptr;
  }
  // A new size re-prepares by default; a scroll does not.
  virtual bool shouldInvalidateLayoutForBoundsChange(CGRect newBounds);
  // Kit-internal: the view tells its layout when it takes it (nullptr when
  // it lets it go), so a layout can hook itself up to its view.
  virtual void attach(const Ref<UICollectionView>& view) { collectionView_ = view; }

 private:
  Weak<UICollectionView> collectionView_;
};

class UICollectionViewDataSource : public virtual NSProtocol {
 public:
  virtual NSInteger collectionView_numberOfItemsInSection(const Ref<UICollectionView>&, NSInteger section) = 0;
  virtual Ref<UICollectionViewCell> collectionView_cellForItemAtIndexPath(const Ref<UICollectionView>&,
                                                                          const Ref<NSIndexPath>&) = 0;
  virtual NSInteger numberOfSectionsInCollectionView(const Ref<UICollectionView>&) { return 1; }
  virtual Ref<UICollectionReusableView> collectionView_viewForSupplementaryElementOfKind_atIndexPath(
      const Ref<UICollectionView>&, const Ref<NSString>&, const Ref<NSIndexPath>&) {
    return nullptr;
  }
};

class UICollectionViewDelegate : public virtual UIScrollViewDelegate {
 public:
  virtual bool collectionView_shouldHighlightItemAtIndexPath(const Ref<UICollectionView>&, const Ref<NSIndexPath>&) { return true; }
  virtual bool collectionView_shouldSelectItemAtIndexPath(const Ref<UICollectionView>&, const Ref<NSIndexPath>&) { return true; }
  virtual void collectionView_didSelectItemAtIndexPath(const Ref<UICollectionView>&, const Ref<NSIndexPath>&) {}
  virtual bool collectionView_shouldDeselectItemAtIndexPath(const Ref<UICollectionView>&, const Ref<NSIndexPath>&) { return true; }
  virtual void collectionView_didDeselectItemAtIndexPath(const Ref<UICollectionView>&, const Ref<NSIndexPath>&) {}
  virtual void collectionView_willDisplayCell_forItemAtIndexPath(const Ref<UICollectionView>&, const Ref<UICollectionViewCell>&,
                                                                 const Ref<NSIndexPath>&) {}
};

class UICollectionViewDelegateFlowLayout : public virtual UICollectionViewDelegate {
 public:
  virtual CGSize collectionView_layout_sizeForItemAtIndexPath(const Ref<UICollectionView>&, const Ref<UICollectionViewLayout>&,
                                                              const Ref<NSIndexPath>&) {
    return CGSizeMake(50, 50);
  }
  virtual UIEdgeInsets collectionView_layout_insetForSectionAtIndex(const Ref<UICollectionView>&,
                                                                    const Ref<UICollectionViewLayout>&, NSInteger) {
    return UIEdgeInsets{};
  }
  virtual CGFloat collectionView_layout_minimumLineSpacingForSectionAtIndex(const Ref<UICollectionView>&,
                                                                            const Ref<UICollectionViewLayout>&, NSInteger) {
    return 10;
  }
  virtual CGFloat collectionView_layout_minimumInteritemSpacingForSectionAtIndex(const Ref<UICollectionView>&,
                                                                                 const Ref<UICollectionViewLayout>&, NSInteger) {
    return 10;
  }
  virtual CGSize collectionView_layout_referenceSizeForHeaderInSection(const Ref<UICollectionView>&,
                                                                       const Ref<UICollectionViewLayout>&, NSInteger) {
    return CGSizeZero;
  }
  virtual CGSize collectionView_layout_referenceSizeForFooterInSection(const Ref<UICollectionView>&,
                                                                       const Ref<UICollectionViewLayout>&, NSInteger) {
    return CGSizeZero;
  }
};

class UICollectionViewFlowLayout : public UICollectionViewLayout {
  NS_CLASS(UICollectionViewFlowLayout, UICollectionViewLayout)
 public:
  Ref<UICollectionViewFlowLayout> init() { return self(); }
  CGSize itemSize() const { return itemSize_; }
  void setItemSize(CGSize s);
  CGFloat minimumLineSpacing() const { return lineSpacing_; }
  void setMinimumLineSpacing(CGFloat s);
  CGFloat minimumInteritemSpacing() const { return interitemSpacing_; }
  void setMinimumInteritemSpacing(CGFloat s);
  UIEdgeInsets sectionInset() const { return sectionInset_; }
  void setSectionInset(UIEdgeInsets i);
  CGSize headerReferenceSize() const { return headerSize_; }
  void setHeaderReferenceSize(CGSize s);
  CGSize footerReferenceSize() const { return footerSize_; }
  void setFooterReferenceSize(CGSize s);
  // Horizontal: items fill columns top to bottom, columns follow to the
  // right; line spacing is between columns, headers stand at a section's left.
  UICollectionViewScrollDirection scrollDirection() const { return direction_; }
  void setScrollDirection(UICollectionViewScrollDirection d);

  void prepareLayout() override;
  CGSize collectionViewContentSize() override {
    compute();
    return contentSize_;
  }
  Ref<NSArray> layoutAttributesForElementsInRect(CGRect rect) override;
  Ref<UICollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(const Ref<NSIndexPath>& p) override;
  Ref<UICollectionViewLayoutAttributes> layoutAttributesForSupplementaryViewOfKind_atIndexPath(
      const Ref<NSString>& kind, const Ref<NSIndexPath>& p) override;

 private:
  struct Section {
    CGRect header{}, footer{};
    std::vector<CGRect> items;
    CGFloat top = 0, bottom = 0;
  };
  void compute();
  std::vector<Section> sections_;
  bool dirty_ = true;
  CGSize contentSize_{};
  CGSize itemSize_{50, 50}, headerSize_{}, footerSize_{};
  CGFloat lineSpacing_ = 10, interitemSpacing_ = 10;
  UIEdgeInsets sectionInset_{};
  UICollectionViewScrollDirection direction_ = UICollectionViewScrollDirectionVertical;
};

class UICollectionView : public UIScrollView {
  NS_CLASS(UICollectionView, UIScrollView)
 public:
  Ref<UICollectionView> initWithFrame_collectionViewLayout(CGRect frame, const Ref<UICollectionViewLayout>& layout);
  Ref<UICollectionViewLayout> collectionViewLayout() const { return layout_; }
  void setCollectionViewLayout(const Ref<UICollectionViewLayout>& layout) { setCollectionViewLayout_animated(layout, false); }
  void setCollectionViewLayout_animated(const Ref<UICollectionViewLayout>& layout, bool animated);
  Weak<UICollectionViewDataSource> dataSource() const { return dataSource_; }
  void setDataSource(const Weak<UICollectionViewDataSource>& d);
  void setDelegate(const Weak<UIScrollViewDelegate>& d) override;
  Weak<UICollectionViewDelegate> collectionDelegate() const { return collectionDelegate_; }
  Ref<UIView> backgroundView() const { return backgroundView_; }
  void setBackgroundView(const Ref<UIView>& v);
  bool allowsSelection() const { return allowsSelection_; }
  void setAllowsSelection(bool a) { allowsSelection_ = a; }
  bool allowsMultipleSelection() const { return allowsMultiple_; }
  void setAllowsMultipleSelection(bool a) { allowsMultiple_ = a; }

  void registerCellFactory(const Ref<NSString>& identifier, std::function<Ref<UICollectionViewCell>()> make);
  template <class Cell>
  void registerClass_forCellWithReuseIdentifier(const Ref<NSString>& identifier) {
    registerCellFactory(identifier, [] { return Ref<UICollectionViewCell>(Cell::alloc()->initWithFrame(CGRectZero)); });
  }
  void registerSupplementaryFactory(const Ref<NSString>& kind, const Ref<NSString>& identifier,
                                    std::function<Ref<UICollectionReusableView>()> make);
  template <class View>
  void registerClass_forSupplementaryViewOfKind_withReuseIdentifier(const Ref<NSString>& kind, const Ref<NSString>& identifier) {
    registerSupplementaryFactory(kind, identifier, [] {
      auto v = View::alloc();
      v->initWithFrame(CGRectZero);
      return Ref<UICollectionReusableView>(v);
    });
  }
  // An unregistered identifier is a fault and answers a plain cell.
  Ref<UICollectionViewCell> dequeueReusableCellWithReuseIdentifier_forIndexPath(const Ref<NSString>& identifier,
                                                                               const Ref<NSIndexPath>& indexPath);
  Ref<UICollectionReusableView> dequeueReusableSupplementaryViewOfKind_withReuseIdentifier_forIndexPath(
      const Ref<NSString>& kind, const Ref<NSString>& identifier, const Ref<NSIndexPath>& indexPath);

  virtual void reloadData();
  // Changes made inside updates animate together; completion(finished)
  // runs once the animation has ended.
  void performBatchUpdates_completion(const std::function<void()>& updates, std::function<void(bool)> completion);
  void insertItemsAtIndexPaths(const Ref<NSArray>& paths);
  virtual void deleteItemsAtIndexPaths(const Ref<NSArray>& paths);
  virtual void reloadItemsAtIndexPaths(const Ref<NSArray>& paths);
  void moveItemAtIndexPath_toIndexPath(const Ref<NSIndexPath>& from, const Ref<NSIndexPath>& to);
  void insertSections(const Ref<NSIndexSet>& sections);
  virtual void deleteSections(const Ref<NSIndexSet>& sections);
  virtual void reloadSections(const Ref<NSIndexSet>& sections);

  NSInteger numberOfSections() const { return static_cast<NSInteger>(counts_.size()); }
  NSInteger numberOfItemsInSection(NSInteger section) const;
  // In content coordinates.
  Ref<NSIndexPath> indexPathForItemAtPoint(CGPoint point);
  Ref<NSIndexPath> indexPathForCell(const Ref<UICollectionViewCell>& cell) const;
  Ref<UICollectionViewCell> cellForItemAtIndexPath(const Ref<NSIndexPath>& p);
  Ref<NSArray> visibleCells();
  Ref<NSArray> indexPathsForVisibleItems();
  Ref<UICollectionReusableView> supplementaryViewForElementKind_atIndexPath(const Ref<NSString>& kind,
                                                                          const Ref<NSIndexPath>& p);
  Ref<UICollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(const Ref<NSIndexPath>& p);
  Ref<NSArray> indexPathsForSelectedItems() const;
  void selectItemAtIndexPath_animated_scrollPosition(const Ref<NSIndexPath>& p, bool animated,
                                                     UICollectionViewScrollPosition position);
  void deselectItemAtIndexPath_animated(const Ref<NSIndexPath>& p, bool animated);
  void scrollToItemAtIndexPath_atScrollPosition_animated(const Ref<NSIndexPath>& p, UICollectionViewScrollPosition position,
                                                         bool animated);
  size_t cellsMade() const { return cellsMade_; }

  void layoutSubviews() override;
  void setFrame(CGRect frame) override;
  void setBounds(CGRect bounds) override;
  void touchesBegan_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>& event) override;
  void touchesMoved_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>& event) override;
  void touchesEnded_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>& event) override;
  void touchesCancelled_withEvent(const Ref<NSSet>& touches, const Ref<UIEvent>& event) override;

  // Kit-internal: the layout asked to be prepared again.
  void layoutInvalidated();

 protected:
  void contentOffsetDidChange() override;

 private:
  struct Shown {
    Ref<UICollectionViewLayoutAttributes> attrs;
    Ref<UICollectionReusableView> view;
  };
  static std::string keyOf(const Ref<UICollectionViewLayoutAttributes>& a);
  void loadCounts();
  void prepareIfNeeded();
  void layoutVisible();
  void apply(const Ref<UICollectionReusableView>& v, const Ref<UICollectionViewLayoutAttributes>& a);
  Ref<UICollectionReusableView> make(const Ref<UICollectionViewLayoutAttributes>& a);
  void enqueue(const Ref<UICollectionReusableView>& v);
  bool isSelected(const Ref<NSIndexPath>& p) const;
  bool validPath(const Ref<NSIndexPath>& p) const;
  void applyUpdates(std::function<void(bool)> completion);
  void tapped(const Ref<NSIndexPath>& p);

  struct Update {
    enum Kind { Insert, Delete, Reload, Move, InsertSection, DeleteSection, ReloadSection } kind;
    Ref<NSIndexPath> path, to;
    NSInteger section = 0;
  };
  Ref<UICollectionViewLayout> layout_;
  Weak<UICollectionViewDataSource> dataSource_;
  Weak<UICollectionViewDelegate> collectionDelegate_;
  Ref<UIView> backgroundView_;
  std::vector<NSInteger> counts_;
  std::map<std::string, Shown> shown_;
  std::map<std::string, std::vector<Ref<UICollectionReusableView>>> queue_;
  std::map<std::string, std::function<Ref<UICollectionViewCell>()>> cellFactories_;
  std::map<std::string, std::function<Ref<UICollectionReusableView>()>> supplementaryFactories_;
  std::vector<Ref<NSIndexPath>> selected_;
  Ref<NSIndexPath> highlighted_;
  Weak<UITouch> touch_;
  std::vector<Update> updates_;
  int updateDepth_ = 0;
  size_t cellsMade_ = 0;
  bool loaded_ = false, needsPrepare_ = true, inLayout_ = false, preparing_ = false;
  bool allowsSelection_ = true, allowsMultiple_ = false;
};
