// The about page pushed from the settings screen: a bar with a back button
// and the title, the logo with the version line in the middle, the maker's
// name and web address at the bottom.
#pragma once

#include "Classes/BaseModule/Header/QVViewController.h"

class UILabel;
class UIButton;

class AppAboutViewController : public QVViewController {
  NS_CLASS(AppAboutViewController, QVViewController)
 public:
  void viewDidLoad() override;
  void onCancelClicked(const id& sender);

  Ref<UIView> topBar() const { return topBar_.lock(); }
  Ref<UIButton> backButton() const { return backButton_.lock(); }
  Ref<UILabel> titleLabel() const { return titleLabel_.lock(); }
  Ref<UIView> centerBlock() const { return center_.lock(); }
  Ref<UIView> footer() const { return footer_.lock(); }
  Ref<UILabel> versionLabel() const { return version_.lock(); }

  static void registerMethods(NSMethodTable& t);

 private:
  Weak<UIView> topBar_, center_, footer_;
  Weak<UIButton> backButton_;
  Weak<UILabel> titleLabel_, version_;
};
