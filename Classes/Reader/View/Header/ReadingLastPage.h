// The page after the end of a book: the app's logo on a complete book, the
// prompt to get the whole book on a sample or a recommended one.
#pragma once

#include "Classes/Reader/View/Header/ReaderWidgets.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UIView.h"

class ReadingLastPage : public UIView {
  NS_CLASS(ReadingLastPage, UIView)
 public:
  Ref<ReadingLastPage> initWithFrame_isFullVersion(CGRect frame, bool full);
  bool isFullVersion() const { return full_; }
  const Ref<LastPageUpgradeView>& upgradeView() const { return upgradeView_; }
  const Ref<UIImageView>& logoView() const { return logoView_; }
  // The buy-the-full-book button; nil on a complete book.
  Ref<UIButton> upgradeButton() const { return upgradeView_ ? upgradeView_->btnUpgrade() : nullptr; }
  void addUpgradeFullTarget_action(const id& target, SEL action);
  void layoutSubviews() override;

 private:
  bool full_ = false;
  Ref<UIImageView> logoView_;
  Ref<LastPageUpgradeView> upgradeView_;
};
