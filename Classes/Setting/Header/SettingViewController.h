// The settings screen, as far as the shelf's choices reach it: a shelf-mode
// row that pushes the mode chooser and shows the chosen mode, and the
// reading-preference row.
#pragma once

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Classes/Bookshelf/Header/BookShelfPreferenceViewController.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UILabel.h"

class SettingViewController : public QVViewController, public BookshelfModeViewControllerDelegate {
  NS_CLASS(SettingViewController, QVViewController)
 public:
  void viewDidLoad() override;
  void onShelfModeRowClick(const id& sender);
  void bookshelfModeViewControllerDidBackClicked(const Ref<BookshelfModeViewController>& chooser) override;
  void bookshelfModeViewControllerDidOKClicked(const Ref<BookshelfModeViewController>& chooser) override;
  // The reading-preference row's text; empty when no preference is known.
  Ref<NSString> getReadingPreferenceString();
  // The shelf-mode row's text for the stored mode.
  static Ref<NSString> shelfModeText();
  const Ref<UIButton>& shelfModeRow() const { return shelfModeRow_; }
  const Ref<UILabel>& shelfModeLabel() const { return shelfModeLabel_; }
  const Ref<UILabel>& readingPreferenceLabel() const { return readingPreferenceLabel_; }
  static void registerMethods(NSMethodTable& t);

 private:
  Ref<UIButton> shelfModeRow_;
  Ref<UILabel> shelfModeLabel_, readingPreferenceLabel_;
};
