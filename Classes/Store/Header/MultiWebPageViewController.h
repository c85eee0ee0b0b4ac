// Several store pages ("channels") in one screen: a toolbar with a back
// button and a centred strip of channel buttons over an underline, and the
// pages side by side under it, one shown at a time; a tap or a swipe
// changes channel, a rightward swipe on the first leaves the screen. A
// start page outside the list shows page 0 with no channel selected and no
// indicator. Main thread.
#pragma once

#include "Classes/MultiPage/Header/QVMultiPageScrollViewController.h"
#include "Platform/UIKit/Header/UIButton.h"

class WebPageViewController;

class MultiWebPageViewController : public QVMultiPageScrollViewController {
  NS_CLASS(MultiWebPageViewController, QVMultiPageScrollViewController)
 public:
  // OpenWebModel elements; nil for a missing or empty list.
  Ref<MultiWebPageViewController> initWithPages(const Ref<NSArray>& pages);
  static void registerMethods(NSMethodTable& t);

  NSInteger nStartPage() const { return nStartPage_; }
  void setNStartPage(NSInteger n) { nStartPage_ = n; }
  const Ref<UIButton>& backButton() const { return backButton_; }
  const Ref<UIView>& toolbarView() const { return toolbarView_; }
  const Ref<NSMutableArray>& channelButtons() const { return channelButtons_; }
  const Ref<UIView>& channelIndicator() const { return channelIndicator_; }
  const Ref<NSArray>& titles() const { return titles_; }
  const Ref<NSArray>& webPageViews() const { return webPageViews_; }

  void onChannelClick(const id& button);
  void onSelectIndexChange() override;
  void onBackButtonClick(const id& button);
  bool shouldHandlePanGestrueWithBeginPoint_currentPoint(CGPoint, CGPoint) override { return false; }
  bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void willRotateToInterfaceOrientation_duration(UIInterfaceOrientation orientation,
                                                 NSTimeInterval duration) override;
  void didRotateFromInterfaceOrientation(UIInterfaceOrientation from) override;
  void didReceiveMemoryWarning() override;

  // The underline's frame under a channel button.
  CGRect indicatorFrameForButton(const Ref<UIButton>& button) const;

 private:
  NSInteger nStartPage_ = 0;
  Ref<UIButton> backButton_;
  Ref<UIView> toolbarView_, strip_;
  Ref<NSMutableArray> channelButtons_;
  Ref<UIView> channelIndicator_;
  Ref<NSArray> titles_, webPageViews_;
};
