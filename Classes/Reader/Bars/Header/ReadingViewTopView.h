// The bar across the top of the reading screen while its menus are shown:
// back on the left; search, buy, download and comments from the right.
// Taps run the blocks the reading screen sets. Main thread.
#pragma once

#include <functional>

#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/UIKit/Header/UIView.h"

class ReadingViewTopView : public UIView {
  NS_CLASS(ReadingViewTopView, UIView)
 public:
  static void registerMethods(NSMethodTable& t);
  static Ref<ReadingViewTopView> createReadingViewTopView();
  Ref<ReadingViewTopView> initWithFrame(CGRect frame);
  void setupSubViews();
  void commentNum(const Ref<NSString>& num);

  bool needBuyBtn = false, needCommentBtn = false, needDownLoadBtn = false;
  const Ref<UIButton>& backToShelfButton() const { return backToShelfButton_; }
  const Ref<UIButton>& searchButton() const { return searchButton_; }
  const Ref<UIButton>& buyButton() const { return buyButton_; }
  const Ref<UIButton>& commentButton() const { return commentButton_; }
  const Ref<UILabel>& commentNumLabel() const { return commentNumLabel_; }
  std::function<void()> topViewBackBtnBlock, topViewSearchBtnBlock, topViewBuyBtnBlock, topViewCommentBtnBlock,
      topViewDownLoadBtnBlock;

  void onBackToShelfButtonClick(const id& sender);
  void onSearchButtonClick(const id& sender);
  void onBuyButtonClick(const id& sender);
  void onDownloadChaptersButtonClick(const id& sender);
  void onCommentButtonClick(const id& sender);

 private:
  Ref<UIButton> backToShelfButton_, searchButton_, buyButton_, commentButton_;
  Ref<UILabel> commentNumLabel_;
};
