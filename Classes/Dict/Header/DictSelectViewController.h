// The dictionary chooser: every dictionary of the user's and the system's
// folders with a switch (a check row); a damaged one is shown and cannot be
// switched on. Pushed on phones (back button), a panel on tablets (close
// button). Main thread.
#pragma once

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Classes/Dict/Header/CBDictManager.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UIScrollView.h"

class DictSelectViewControllerDelegate : public virtual NSProtocol {
 public:
  virtual void backButtonClicked(const id& sender) = 0;
  virtual void closeButtonClicked(const id& sender) = 0;
};

class DictSelectViewController : public QVViewController {
  NS_CLASS(DictSelectViewController, QVViewController)
 public:
  static void registerMethods(NSMethodTable& t);
  Ref<DictSelectViewControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const Weak<DictSelectViewControllerDelegate>& d) { delegate_ = d; }
  void viewDidLoad() override;
  void onBack(const id& sender);
  void onClose(const id& sender);
  void onDictClick(const id& sender);
  const std::vector<CBDictInfo>& shownDictionaries() const { return dicts_; }
  const Ref<UIScrollView>& rows() const { return rows_; }

 private:
  Weak<DictSelectViewControllerDelegate> delegate_;
  std::vector<CBDictInfo> dicts_;
  Ref<UIScrollView> rows_;
};
