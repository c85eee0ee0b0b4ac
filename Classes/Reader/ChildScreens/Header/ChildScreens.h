// Screens the reading screen opens and closes: the Wi-Fi transfer panel
// and the font chooser (their own headers) and the notes export choice,
// with the protocols their openers answer.
#pragma once

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Classes/Reader/ChildScreens/Header/FontSelectViewController.h"
#include "Classes/Reader/ChildScreens/Header/WiFiTransferViewController.h"
#include "Classes/Reader/SettingBase/Header/SettingViewDelegate.h"

class ExportNotesViewControllerDelegate : public virtual NSProtocol {
 public:
  virtual void exportNotesViewControllerDidSelectEmail() = 0;
  virtual void exportNotesViewControllerDidSelectEvernote() = 0;
  virtual void exportNotesViewControllerDidCancel() = 0;
};

// The notes export choice: mail, note service or cancel, as a plain panel
// of three buttons. The reading screen and the note detail screen show it.
class ExportNotesViewController : public QVViewController {
  NS_CLASS(ExportNotesViewController, QVViewController)
 public:
  Ref<ExportNotesViewController> init();
  void viewDidLoad() override;
  Ref<ExportNotesViewControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const Weak<ExportNotesViewControllerDelegate>& d) { delegate_ = d; }
  bool isPopStyle() const { return isPopStyle_; }
  void setIsPopStyle(bool v) { isPopStyle_ = v; }
  void onEmail(const id& sender);
  void onEvernote(const id& sender);
  void onCancel(const id& sender);
  static void registerMethods(NSMethodTable& t);

 private:
  Weak<ExportNotesViewControllerDelegate> delegate_;
  bool isPopStyle_ = false;
};
