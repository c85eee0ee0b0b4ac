// Screens the reading screen opens and closes: the Wi-Fi transfer panel
// and the font chooser (their own headers), the system dictionary page,
// the dictionary chooser, the speech panel and the notes export choice,
// with the protocols their openers answer.
#pragma once

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Classes/Reader/ChildScreens/Header/FontSelectViewController.h"
#include "Classes/Reader/ChildScreens/Header/WiFiTransferViewController.h"
#include "Classes/Reader/SettingBase/Header/SettingViewDelegate.h"

class QVReferenceLibraryViewController;
class DictSelectViewController;

class QVReferenceLibraryViewControllerDelegate : public virtual NSProtocol {
 public:
  virtual void disimissQVReferenceLibraryViewController_animated_completion(const id& dictionary, bool animated,
                                                                           std::function<void()> completion) = 0;
};

// The system dictionary's page for one term (no dictionary data here: it
// names the term and closes).
class QVReferenceLibraryViewController : public QVViewController {
  NS_CLASS(QVReferenceLibraryViewController, QVViewController)
 public:
  Ref<QVReferenceLibraryViewController> initWithTerm(const Ref<NSString>& term);
  const Ref<NSString>& term() const { return term_; }
  Ref<QVReferenceLibraryViewControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const Weak<QVReferenceLibraryViewControllerDelegate>& d) { delegate_ = d; }
  void viewDidLoad() override;
  void onClose(const id& sender);
  static void registerMethods(NSMethodTable& t);

 private:
  Ref<NSString> term_;
  Weak<QVReferenceLibraryViewControllerDelegate> delegate_;
};

// The chooser's back button (phones, where it is pushed) and close button
// (tablets, where it is a panel) come back to its opener.
class DictSelectViewControllerDelegate : public virtual NSProtocol {
 public:
  virtual void backButtonClicked(const id& sender) = 0;
  virtual void closeButtonClicked(const id& sender) = 0;
};

// The dictionary chooser (no dictionaries are installed here: it only
// goes back or closes).
class DictSelectViewController : public QVViewController {
  NS_CLASS(DictSelectViewController, QVViewController)
 public:
  Ref<DictSelectViewControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const Weak<DictSelectViewControllerDelegate>& d) { delegate_ = d; }
  void viewDidLoad() override;
  void onBack(const id& sender);
  void onClose(const id& sender);
  static void registerMethods(NSMethodTable& t);

 private:
  Weak<DictSelectViewControllerDelegate> delegate_;
};

class TtsConfigViewController;

class TtsConfigViewControllerDelegate : public virtual NSProtocol {
 public:
  virtual void ttsConfigViewControllerDidClose(const Ref<TtsConfigViewController>& panel) = 0;
};

// The speech settings panel (no speech engine here: no voices to choose;
// it closes).
class TtsConfigViewController : public QVViewController {
  NS_CLASS(TtsConfigViewController, QVViewController)
 public:
  Ref<TtsConfigViewControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const Weak<TtsConfigViewControllerDelegate>& d) { delegate_ = d; }
  void viewDidLoad() override;
  void onClose(const id& sender);
  static void registerMethods(NSMethodTable& t);

 private:
  Weak<TtsConfigViewControllerDelegate> delegate_;
};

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
