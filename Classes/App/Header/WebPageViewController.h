// The store's page screen is the web store's (Classes/Store); the personal
// menu that slides in from the left stays here until the personal centre
// replaces it.
#pragma once

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Classes/Store/Header/WebPageViewController.h"

// Stand-in of the personal menu: an empty white panel.
class QVPersonalMenuViewController : public QVViewController {
  NS_CLASS(QVPersonalMenuViewController, QVViewController)
 public:
  void updateAccountInfo() { ++accountUpdates_; }
  int accountUpdates() const { return accountUpdates_; }
  void viewDidLoad() override;

 private:
  int accountUpdates_ = 0;
};
