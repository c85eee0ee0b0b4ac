// The first-run guide: two cards (publications, serial fiction) listing a
// few recommended titles from "RecommendBooks.plist"; the chosen kind is
// stored as the reading preference and its recommended books go on the
// shelf. Start-up never shows it (the preference answers that a
// configuration exists); it is presented by whoever wants it.
#pragma once

#include "Classes/Bookshelf/UserGuide/Header/UserGuide.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/UIKit/Header/UIViewController.h"

class StorePurchaseTask;
class UserGuideCell;

class UserGuideCellDelegate : public virtual NSProtocol {
 public:
  virtual void userGuideCellDidClicked(const Ref<UserGuideCell>& cell) = 0;
};

class UserGuideCell : public UIView {
  NS_CLASS(UserGuideCell, UIView)
 public:
  static constexpr NSUInteger kMaxTitles = 5;
  // entries: the "publish" or "fiction" dictionary of the cache; type 0
  // publications, any other serial fiction.
  Ref<UserGuideCell> initWithFrame_bookInfo_type(CGRect frame, const Ref<NSDictionary>& entries, int32_t type);
  ~UserGuideCell() override;
  bool selected() const { return selected_; }
  void setSelected(bool s);
  Weak<UserGuideCellDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<UserGuideCellDelegate>& d) { delegate_ = d; }
  const Ref<UILabel>& labelTitle() const { return labelTitle_; }
  const Ref<UIImageView>& imageView() const { return imageView_; }
  const Ref<UIImageView>& bgView() const { return bgView_; }
  // The titles the card lists, top to bottom.
  const std::vector<Ref<UILabel>>& titleLabels() const { return titles_; }
  void onTapGesture(const id& sender);
  static void registerMethods(NSMethodTable& t);

 private:
  bool selected_ = false;
  Weak<UserGuideCellDelegate> delegate_;
  Ref<UILabel> labelTitle_;
  Ref<UIImageView> imageView_, bgView_;
  std::vector<Ref<UILabel>> titles_;
};

class UserGuideBooksViewController : public UIViewController, public UserGuideCellDelegate {
  NS_CLASS(UserGuideBooksViewController, UIViewController)
 public:
  // The cache is small; a bigger file is not read.
  static constexpr NSUInteger kMaxCacheBytes = 1024 * 1024;

  Ref<UserGuideBooksViewController> init();
  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;
  bool prefersStatusBarHidden() override { return true; }
  void userGuideCellDidClicked(const Ref<UserGuideCell>& cell) override;
  void onBtnOKClicked(const id& sender);
  void startDownloading();

  int32_t selectedType() const { return selectedType_; }
  void setSelectedType(int32_t t) { selectedType_ = t; }
  const Ref<NSMutableArray>& arrCells() const { return arrCells_; }
  const Ref<NSMutableDictionary>& categorys() const { return categorys_; }
  const Ref<StorePurchaseTask>& purchaseItem() const { return purchaseItem_; }
  const Ref<UIButton>& btnOK() const { return btnOK_; }
  const Ref<UIView>& contentView() const { return content_; }

  // The cache a file's bytes hold: a dictionary, or nil.
  static Ref<NSMutableDictionary> categoriesFromData(const Ref<NSData>& data);
  static void registerMethods(NSMethodTable& t);

 private:
  int32_t selectedType_ = 0;
  Ref<NSMutableArray> arrCells_ = NSMutableArray::array();
  Ref<NSMutableDictionary> categorys_;
  Ref<StorePurchaseTask> purchaseItem_;
  Ref<UIButton> btnOK_;
  Ref<UIView> content_;
};
