// Action menus. The custom menu is a queued alert whose body is a column of
// large action buttons (image, title, one-line description); choosing one
// or tapping the dimmed area around it ends it, and only a choice runs the
// block. The dropdown menu is a narrow list of 40-point text items shown in
// a popover; it reports the chosen item and leaves dismissing to its owner.
// Main thread.
#pragma once

#include <functional>

#include "Classes/BaseModule/Header/QVAlertViewController.h"

// One action of a custom menu. The strings are kept by value: lists are
// mostly built from temporaries.
class QVAction : public NSObject {
  NS_CLASS(QVAction, NSObject)
 public:
  const Ref<NSString>& imageSrc() const { return imageSrc_; }
  void setImageSrc(const Ref<NSString>& s) { imageSrc_ = QVAlertCopied(s); }
  const Ref<NSString>& title() const { return title_; }
  void setTitle(const Ref<NSString>& s) { title_ = QVAlertCopied(s); }
  const Ref<NSString>& actionDescription() const { return description_; }
  void setActionDescription(const Ref<NSString>& s) { description_ = QVAlertCopied(s); }
  static Ref<QVAction> actionWith(const Ref<NSString>& imageSrc, const Ref<NSString>& title,
                                  const Ref<NSString>& description);

 private:
  Ref<NSString> imageSrc_, title_, description_;
};

class QVCustomMenuController : public QVAlertViewController {
  NS_CLASS(QVCustomMenuController, QVAlertViewController)
 public:
  Ref<QVCustomMenuController> init();
  void viewDidLoad() override;

  // Queues a menu; the block receives the chosen action's index.
  static void customViewWithActions_customViewWidth_onAction(const Ref<NSArray>& actions, NSInteger width,
                                                             std::function<void(int32_t)> onAction);

  void buttonDidClick(const Ref<UIButton>& button) override;
  // A tap around the menu: reported as index 0, so no action runs.
  void onTappedBlackPanel(const Ref<UIGestureRecognizer>& recognizer) override;
  Ref<UIButton> createMenuButtonWithFrame(CGRect frame);
  void setTextViewForButton_customTitle_customDescription(const Ref<UIButton>& button, const Ref<NSString>& title,
                                                          const Ref<NSString>& description);

  const Ref<NSArray>& actions() const { return actions_; }
  void setActions(const Ref<NSArray>& a) { actions_ = a; }

 private:
  Ref<NSArray> actions_;
};

class QVDropdownMenuController : public QVViewController {
  NS_CLASS(QVDropdownMenuController, QVViewController)
 public:
  using ClickedAction = std::function<void(NSInteger, const Ref<NSString>&)>;
  Ref<QVDropdownMenuController> init() {
    QVViewController::init();
    return self();
  }
  void viewDidLoad() override;

  // Item dictionaries: "title", "selected", "start_of_group", "custom_icon",
  // "selected_icon", all optional. Set before the view loads.
  const Ref<NSArray>& menuItems() const { return menuItems_; }
  void setMenuItems(const Ref<NSArray>& items) { menuItems_ = items; }
  const ClickedAction& clickedAction() const { return clickedAction_; }
  void setClickedAction(ClickedAction a) { clickedAction_ = std::move(a); }
  const Ref<NSMutableArray>& menuButtons() const { return menuButtons_; }
  void onMenuItemClick(const Ref<UIButton>& button);

  static void registerMethods(NSMethodTable& t);

 private:
  Ref<NSArray> menuItems_;
  ClickedAction clickedAction_;
  Ref<NSMutableArray> menuButtons_;
};
