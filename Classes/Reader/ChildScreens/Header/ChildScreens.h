// Plain screens the reading screen opens and closes: the Wi-Fi transfer
// panel (no server here: start and stop only record the state), the font
// chooser and the notes export choice, with the protocols their openers
// answer.
#pragma once

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Classes/Reader/SettingBase/Header/SettingViewDelegate.h"

class FontSelectViewController;

class FontSelectViewControllerDelegate : public virtual NSProtocol {
 public:
  virtual void onCloseButtonClicked(const id& sender) = 0;
  virtual void showWifiTransferViewController(const Ref<UIViewController>& fontChooser) = 0;
};

class FontSelectViewControllerDatasource : public virtual NSProtocol {
 public:
  virtual bool isSorvelBook(const id& unused) = 0;
};

// Transfer type 1 moves fonts; other types move books.
class WiFiTransferViewController : public QVViewController {
  NS_CLASS(WiFiTransferViewController, QVViewController)
 public:
  Ref<WiFiTransferViewController> initWithTransferType_delegate(int32_t type, const Weak<SettingViewDelegate>& delegate);
  void viewDidLoad() override;
  int32_t transferType() const { return transferType_; }
  Ref<SettingViewDelegate> delegate() const { return delegate_.lock(); }
  void start() { running_ = true; }
  void stop() { running_ = false; }
  bool isRunning() const { return running_; }
  // The quit button: the delegate closes the panel.
  void onQuit(const id& sender);
  static void registerMethods(NSMethodTable& t);

 private:
  int32_t transferType_ = 0;
  Weak<SettingViewDelegate> delegate_;
  bool running_ = false;
};

class FontSelectViewController : public QVViewController {
  NS_CLASS(FontSelectViewController, QVViewController)
 public:
  Ref<FontSelectViewController> initWithDelegate_datasource(const Weak<FontSelectViewControllerDelegate>& delegate,
                                                           const Weak<FontSelectViewControllerDatasource>& datasource);
  Ref<FontSelectViewControllerDelegate> delegate() const { return delegate_.lock(); }
  Ref<FontSelectViewControllerDatasource> datasource() const { return datasource_.lock(); }
  void viewDidLoad() override;
  void onClose(const id& sender);
  void onUpload(const id& sender);
  static void registerMethods(NSMethodTable& t);

 private:
  Weak<FontSelectViewControllerDelegate> delegate_;
  Weak<FontSelectViewControllerDatasource> datasource_;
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
