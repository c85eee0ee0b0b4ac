// The cells of the catalog panel's lists: the base table cell with its
// hairline and position, and the entry cell and top-level header of the
// multi-level contents. Main thread.
#pragma once

#include <cstdint>

#include "Classes/BaseModule/Labels/Header/QVLabels.h"
#include "Classes/EngineBridge/Header/QVFlowPosition.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UICollectionView.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/UIKit/Header/UITableView.h"

// Posted by the multi-level contents view when its selection changes
// (object: the view; "chapterIndex", "section", "expand").
extern const char* const kCatalogListSelectedIndexPathChanged;  // "CatalogListSelectedIndexPathChanged"

class BasicCatalogCell : public UITableViewCell {
  NS_CLASS(BasicCatalogCell, UITableViewCell)
 public:
  // The text renderer of a bookmark or digest text label.
  static void initQVMultiFontLabel_fontSize_lineCount(const Ref<QVMultiFontLabel>& label, CGFloat fontSize,
                                                      uint64_t lineCount);

  Ref<BasicCatalogCell> initWithStyle_reuseIdentifier(UITableViewCellStyle style, const Ref<NSString>& identifier);
  void layoutSubviews() override;
  virtual void updatePageNumber_forceUpdate(const Ref<NSString>&, bool) {}
  virtual CGFloat minHeightForWidth(CGFloat) { return 48; }

  const Ref<UIView>& underLineView() const { return underLineView_; }
  void setUnderLineView(const Ref<UIView>& v) { underLineView_ = v; }
  const QVFlowPosition& flowPos() const { return flowPos_; }
  virtual void setFlowPos(const QVFlowPosition& p) { flowPos_ = p; }

 private:
  Ref<UIView> underLineView_;
  QVFlowPosition flowPos_{0, 0, 0};
};

class LevelChapterCell : public UICollectionViewCell {
  NS_CLASS(LevelChapterCell, UICollectionViewCell)
 public:
  static UIEdgeInsets chapterEdgeInsets_chapterType(int64_t depth, int64_t type);
  static CGFloat minHeightForWidth_withText_chapterDepth_chapterType(CGFloat width, const Ref<NSString>& text,
                                                                     int64_t depth, int64_t type);

  Ref<LevelChapterCell> initWithFrame(CGRect frame);
  void setChapterType(int64_t type);
  void setChapterDepth(int64_t depth);
  void updateChapterFrame();
  void updatePageNumber(const Ref<NSString>& text);
  void setChapterName(const Ref<NSString>& title);
  void setSelected(bool selected) override;
  void didSelectedIndexPathChanged(const Ref<NSNotification>& note);
  void layoutSubviews() override;

  int64_t chapterType() const { return chapterType_; }
  int64_t chapterDepth() const { return chapterDepth_; }
  const Ref<UILabel>& labelTitle() const { return labelTitle_; }
  const Ref<UILabel>& lblPageNumber() const { return lblPageNumber_; }
  const Ref<UIImageView>& lockView() const { return lockView_; }
  const Ref<UIColor>& titleColor() const { return titleColor_; }

  static void registerMethods(NSMethodTable& t);

 private:
  int64_t chapterType_ = 0;
  int64_t chapterDepth_ = 0;
  Ref<UILabel> labelTitle_, lblPageNumber_;
  Ref<UIImageView> lockView_;
  Ref<UIColor> titleColor_;
};

class LevelChapterHeader;

class LevelChapterHeaderDelegate : public virtual NSProtocol {
 public:
  virtual void didCellClicked(const Ref<LevelChapterHeader>& header) = 0;
  virtual void didExpandClicked(const Ref<LevelChapterHeader>& header) = 0;
};

class LevelChapterHeader : public UICollectionReusableView {
  NS_CLASS(LevelChapterHeader, UICollectionReusableView)
 public:
  enum CellStatus : int32_t { kNoChildren = 0, kExpanded = 1, kCollapsed = 2 };
  enum TextStatus : int32_t { kTextNormal = 0, kTextSelected = 1, kTextDisabled = 2 };

  static CGFloat minHeightForWidth_withText(CGFloat width, const Ref<NSString>& text);

  Ref<LevelChapterHeader> initWithFrame(CGRect frame);
  void layoutSubviews() override;
  void setCellStatus(int32_t status);
  void setTextStatus(int32_t status);
  void onCellClick();
  void onImageSelectedClick();
  void setChapterName(const Ref<NSString>& title);
  void updatePageNumber(const Ref<NSString>& text);
  void onNotifyCatalogPageNumberChange(const Ref<NSNotification>& note);
  void didSelectedIndexPathChanged(const Ref<NSNotification>& note);

  int32_t cellStatus() const { return cellStatus_; }
  int32_t textStatus() const { return textStatus_; }
  Weak<LevelChapterHeaderDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<LevelChapterHeaderDelegate>& d) { delegate_ = d; }
  int64_t section() const { return section_; }
  void setSection(int64_t s) { section_ = s; }
  const Ref<UIControl>& titleContainer() const { return titleContainer_; }
  const Ref<UIButton>& btnArrow() const { return btnArrow_; }
  const Ref<UILabel>& labelTitle() const { return labelTitle_; }
  const Ref<UILabel>& lblPageNumber() const { return lblPageNumber_; }
  const Ref<UIColor>& titleColor() const { return titleColor_; }

  static void registerMethods(NSMethodTable& t);

 private:
  int32_t cellStatus_ = 0;
  int32_t textStatus_ = 0;
  Weak<LevelChapterHeaderDelegate> delegate_;
  int64_t section_ = -1;
  Ref<UIControl> titleContainer_;
  Ref<UIButton> btnArrow_;
  Ref<UILabel> labelTitle_, lblPageNumber_;
  Ref<UIColor> titleColor_;
};
