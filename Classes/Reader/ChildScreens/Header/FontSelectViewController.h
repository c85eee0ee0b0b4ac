// The font chooser: the built-in fonts, those downloaded or sent over
// Wi-Fi, the service's fonts still to download, and the system's. A tap
// on a font on the device makes it the Chinese or the Latin reading font
// (by whether it has Chinese letters); a tap on a listed one downloads it.
#pragma once

#include <vector>

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Classes/Fonts/Header/FontManager.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UIScrollView.h"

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

class FontSelectViewController : public QVViewController {
  NS_CLASS(FontSelectViewController, QVViewController)
 public:
  Ref<FontSelectViewController> initWithDelegate_datasource(const Weak<FontSelectViewControllerDelegate>& delegate,
                                                           const Weak<FontSelectViewControllerDatasource>& datasource);
  Ref<FontSelectViewControllerDelegate> delegate() const { return delegate_.lock(); }
  Ref<FontSelectViewControllerDatasource> datasource() const { return datasource_.lock(); }
  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;
  void onClose(const id& sender);
  void onUpload(const id& sender);
  void onFontClick(const id& sender);
  // Lists the fonts again (fonts arrived, a download ended).
  void reloadFonts();
  void onFontsChanged(const Ref<NSNotification>&) { reloadFonts(); }
  const std::vector<app_fonts::FontItem>& fonts() const { return fonts_; }
  const std::vector<Ref<UIButton>>& rows() const { return rows_; }
  // The row of a font name, nil when not listed.
  Ref<UIButton> rowForFont(const std::string& fontName) const;
  // Tests and pictures: the machine's own fonts left out, so the list is
  // the same on every machine.
  static void setShowsSystemFonts(bool b);
  static void registerMethods(NSMethodTable& t);

 private:
  Weak<FontSelectViewControllerDelegate> delegate_;
  Weak<FontSelectViewControllerDatasource> datasource_;
  std::vector<app_fonts::FontItem> fonts_;
  std::vector<Ref<UIButton>> rows_;
  Ref<UIScrollView> list_;
  Ref<UIView> title_;
  bool observing_ = false;
};
