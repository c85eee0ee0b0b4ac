// The multi-level table of contents (top-level entries expand and
// collapse, the current entry is marked and centred) and the row of the
// flat one. Main thread.
#pragma once

#include <vector>

#include "Classes/Reader/Chapters/Header/CatalogCells.h"
#include "Classes/Reader/Chapters/Header/ChapterBaseView.h"
#include "Platform/UIKit/Header/UICollectionView.h"

inline constexpr const char* kLevelChapterCellReusedIdentifier = "kLevelChapterCellReusedIdentifier";
inline constexpr const char* kLevelChapterEmptyCellReusedIdentifier = "kLevelChapterEmptyCellReusedIdentifier";
inline constexpr const char* kLevelChapterHeaderReusedIdentifier = "kLevelChapterHeaderReusedIdentifier";

// Item 0 of every section: stands for the section's own entry, hidden.
class LevelChapterEmptyCell : public UICollectionViewCell {
  NS_CLASS(LevelChapterEmptyCell, UICollectionViewCell)
};

class LevelChapterView : public ChapterBaseView,
                         public UICollectionViewDataSource,
                         public UICollectionViewDelegateFlowLayout,
                         public LevelChapterHeaderDelegate {
  NS_CLASS(LevelChapterView, ChapterBaseView)
 public:
  Ref<LevelChapterView> initWithFrame_chapterModel_delegate(CGRect frame, const Ref<ReadingChapterModel>& model,
                                                            const Weak<ChapterViewDelegate>& delegate);
  Ref<UIScrollView> scrollView() const override { return collectionView_; }
  void reloadData() override;
  void refreshPageNumber() override;
  Ref<NSIndexPath> selectedIndexPath() const;
  void updateSelectedStatus() override;
  void checkExpandSelectedSection() override;
  void scrollToSelectIndexPath() override;
  void setSectionExpand_withIndex(bool expand, int64_t section);
  bool sectionIsExpand(int64_t section) const;
  void reverseExpandStatus(int64_t section);
  int64_t chapterTypeByChapterIndex(int64_t chapter) const;

  void didCellClicked(const Ref<LevelChapterHeader>& header) override;
  void didExpandClicked(const Ref<LevelChapterHeader>& header) override;

  NSInteger numberOfSectionsInCollectionView(const Ref<UICollectionView>&) override;
  NSInteger collectionView_numberOfItemsInSection(const Ref<UICollectionView>&, NSInteger section) override;
  Ref<UICollectionViewCell> collectionView_cellForItemAtIndexPath(const Ref<UICollectionView>&,
                                                                  const Ref<NSIndexPath>&) override;
  Ref<UICollectionReusableView> collectionView_viewForSupplementaryElementOfKind_atIndexPath(
      const Ref<UICollectionView>&, const Ref<NSString>&, const Ref<NSIndexPath>&) override;
  CGSize collectionView_layout_sizeForItemAtIndexPath(const Ref<UICollectionView>&, const Ref<UICollectionViewLayout>&,
                                                      const Ref<NSIndexPath>&) override;
  CGSize collectionView_layout_referenceSizeForHeaderInSection(const Ref<UICollectionView>&,
                                                               const Ref<UICollectionViewLayout>&, NSInteger) override;
  CGFloat collectionView_layout_minimumLineSpacingForSectionAtIndex(const Ref<UICollectionView>&,
                                                                    const Ref<UICollectionViewLayout>&, NSInteger) override {
    return 0;
  }
  CGFloat collectionView_layout_minimumInteritemSpacingForSectionAtIndex(const Ref<UICollectionView>&,
                                                                         const Ref<UICollectionViewLayout>&,
                                                                         NSInteger) override {
    return 0;
  }
  void collectionView_didSelectItemAtIndexPath(const Ref<UICollectionView>&, const Ref<NSIndexPath>&) override;
  void collectionView_willDisplayCell_forItemAtIndexPath(const Ref<UICollectionView>&, const Ref<UICollectionViewCell>&,
                                                         const Ref<NSIndexPath>&) override;

  const Ref<UICollectionView>& collectionView() const { return collectionView_; }
  const Ref<NSIndexPath>& preSelectIndexPath() const { return preSelectIndexPath_; }

 private:
  Ref<LevelChapterView> me() { return std::static_pointer_cast<LevelChapterView>(self()); }
  void selectQuietly(const Ref<NSIndexPath>& path, UICollectionViewScrollPosition position);
  Ref<UICollectionView> collectionView_;
  std::vector<bool> topLevelExpaned_;
  Ref<NSIndexPath> preSelectIndexPath_;
};

class FlatChapterCell : public BasicCatalogCell {
  NS_CLASS(FlatChapterCell, BasicCatalogCell)
 public:
  // Kept by title and width for the process (while the font size holds).
  static CGFloat minHeightForWidth_withText(CGFloat width, const Ref<NSString>& text);
  Ref<FlatChapterCell> initWithStyle_reuseIdentifier(UITableViewCellStyle style, const Ref<NSString>& identifier);
  void setChapterType(int64_t type);
  void updateChapterColor();
  void setSelected_animated(bool selected, bool animated) override;
  void updatePageNumber_forceUpdate(const Ref<NSString>& text, bool force) override;
  void setChapterName(const Ref<NSString>& name);

  int64_t chapterType() const { return chapterType_; }
  const Ref<UILabel>& labelTitle() const { return labelTitle_; }
  const Ref<UILabel>& lblPageNumber() const { return lblPageNumber_; }
  const Ref<UIImageView>& lockView() const { return lockView_; }
  const Ref<UIColor>& titleColor() const { return titleColor_; }

 private:
  int64_t chapterType_ = 0;
  Ref<UILabel> labelTitle_, lblPageNumber_;
  Ref<UIImageView> lockView_;
  Ref<UIColor> titleColor_;
  Ref<NSString> name_;
};
