// The main screen: three root pages side by side, discovery (0), book store
// (1) and bookshelf (2). Selecting a page sets the coordinator's active
// controller type (13, 2, 1). Until the store and shelf screens exist the
// pages are plain screens, and store pages asked for are only recorded.
#pragma once

#include "Classes/BaseModule/Header/QVViewController.h"

class CoordinatingMediator;

class QvReaderMainViewController : public QVViewController {
  NS_CLASS(QvReaderMainViewController, QVViewController)
 public:
  Ref<QvReaderMainViewController> init();
  // The coordinator told of page changes (the shared one when none is set).
  void setCoordinator(const Weak<CoordinatingMediator>& c) { coordinator_ = c; }

  NSInteger selectedIndex() const { return selectedIndex_; }
  void setSelectedIndex(NSInteger index);
  Ref<UIViewController> selectedViewController() const;
  Ref<UIViewController> pageAtIndex(NSInteger index) const;

  void switchToDiscovery() { setSelectedIndex(0); }
  void switchToBookStore() { setSelectedIndex(1); }
  void switchToBookShelf() { setSelectedIndex(2); }
  // Back to the store page's own first screen.
  void backToMainViewController();

  // Store pages; each answers whether a page controller was shown.
  bool showPageWithFictionId(const id& fictionId);
  bool showPageWithBookId(const id& bookId);
  bool showPageWithUrl(const Ref<NSString>& url);
  // What the store was last asked to show ("book:ID", "fiction:ID", "url:U").
  Ref<NSString> lastStorePage() const { return lastStorePage_; }

  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;

 private:
  NSInteger selectedIndex_ = 2;
  Ref<NSArray> pages_;
  Ref<NSString> lastStorePage_;
  Weak<CoordinatingMediator> coordinator_;
};
