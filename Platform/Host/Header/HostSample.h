// The sample root the host's own tests run: a root controller whose view
// holds a label, a button that counts its taps into the label, a zoomable
// scroll view over a drawn grid, and a table of rows. It notes its
// life-cycle calls, taps, zooms and row selections ("app: NAME" lines).
#pragma once

#include <string>
#include <vector>

#include "Platform/UIKit/Header/UIKit.h"

class HostSampleDelegate : public UIResponder,
                           public UIApplicationDelegate,
                           public UITableViewDataSource,
                           public UITableViewDelegate {
  NS_CLASS(HostSampleDelegate, UIResponder)
 public:
  HostSampleDelegate();
  Ref<UIWindow> window() override { return window_; }
  bool application_didFinishLaunchingWithOptions(const Ref<UIApplication>& app,
                                                 const Ref<NSDictionary>& options) override;
  void applicationWillResignActive(const Ref<UIApplication>&) override { note("willResignActive"); }
  void applicationDidEnterBackground(const Ref<UIApplication>&) override { note("didEnterBackground"); }
  void applicationWillEnterForeground(const Ref<UIApplication>&) override { note("willEnterForeground"); }
  void applicationDidBecomeActive(const Ref<UIApplication>&) override { note("didBecomeActive"); }
  void applicationWillTerminate(const Ref<UIApplication>&) override { note("willTerminate"); }
  void applicationDidReceiveMemoryWarning(const Ref<UIApplication>&) override { note("memoryWarning"); }
  bool application_openURL_options(const Ref<UIApplication>&, const Ref<NSURL>& url,
                                   const Ref<NSDictionary>&) override;
  Ref<UIView> viewForZoomingInScrollView(const Ref<UIScrollView>& s) override { return s == zoomer_ ? grid_ : nullptr; }
  NSInteger tableView_numberOfRowsInSection(const Ref<UITableView>&, NSInteger) override;
  Ref<UITableViewCell> tableView_cellForRowAtIndexPath(const Ref<UITableView>& table,
                                                       const Ref<NSIndexPath>& indexPath) override;
  void tableView_didSelectRowAtIndexPath(const Ref<UITableView>& table, const Ref<NSIndexPath>& indexPath) override;
  void scrollViewDidEndZooming_withView_atScale(const Ref<UIScrollView>&, const Ref<UIView>&, CGFloat scale) override;

  void buttonTapped();
  static void registerMethods(NSMethodTable& t);

  // Built at launch.
  Ref<UILabel> label() const { return label_; }
  Ref<UIButton> button() const { return button_; }
  Ref<UIScrollView> zoomer() const { return zoomer_; }
  Ref<UITableView> table() const { return table_; }
  Ref<UIViewController> controller() const { return controller_; }
  int taps() const { return taps_; }
  // Every call noted so far ("didBecomeActive", "openURL sorvel://x", ...).
  const std::vector<std::string>& notes() const { return notes_; }
  // Print the notes on stdout as they come (the program does).
  bool echo = false;

 private:
  void note(const std::string& s);
  Ref<UIWindow> window_;
  Ref<UILabel> label_;
  Ref<UIButton> button_;
  Ref<UIScrollView> zoomer_;
  Ref<UIView> grid_;
  Ref<UITableView> table_;
  Ref<UIViewController> controller_;
  int taps_ = 0;
  std::vector<std::string> notes_;
};
