// The first screen of every launch: the launch image or a startup picture
// from the service's schedule, kept up for the welcome delay, then the
// coordinator's completion block. It also keeps the picture cache: the
// schedule file, the picture files, the daily check and the downloads. Lives
// for the whole process. Main thread, except checkUpdateStartupImage, which
// the launch runs on the init queue (its answers arrive on main).
#pragma once

#include <functional>

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UIGestureRecognizer.h"
#include "Platform/UIKit/Header/UIImageView.h"

class SplashViewController : public QVViewController {
  NS_CLASS(SplashViewController, QVViewController)
 public:
  using CompletionBlock = std::function<void()>;
  using ResponderBlock = std::function<void(const Ref<NSDictionary>&)>;

  // Reads the schedule file (an empty schedule when it is missing or
  // unreadable).
  Ref<SplashViewController> init();

  CompletionBlock complateBlock() const { return complateBlock_; }
  // A later block replaces an earlier one.
  void setComplateBlock(CompletionBlock block) { complateBlock_ = std::move(block); }
  ResponderBlock responderCallBackBlock() const { return responderCallBackBlock_; }
  void setResponderCallBackBlock(ResponderBlock block) { responderCallBackBlock_ = std::move(block); }

  Ref<UIImageView> splashView() const { return splashView_; }
  // Nothing drops the launch image view (the hand-off does this).
  void setSplashView(const Ref<UIImageView>& view);
  Ref<UIImageView> startupImageView() const { return startupImageView_; }
  Ref<UIView> responderView() const { return responderView_; }
  Ref<UIButton> slipBtn() const { return slipBtn_; }

  // The schedule as held (atomic: the check may run off main).
  Ref<NSDictionary> config() const;
  Ref<NSArray> allImageInfo() const;
  Ref<NSDictionary> welcomeImageInfo() const;
  Ref<NSArray> sortedUnexpiredImageInfo() const;
  Ref<NSDictionary> localImageDict() const;

  // Loads the view when needed; whether a startup picture shows.
  bool hasStartupImage();
  // The picture to show now, or nil.
  Ref<UIImage> startupImage() const;
  // Seconds the splash stays; the first show of a kind sets its key.
  double welcomeDelay();

  // Asks the service for the schedule at most once a day per process, then
  // downloads its new pictures.
  void checkUpdateStartupImage();
  void saveConfig();
  void clearExpiredData();
  void checkDownloadNewImages();
  void addLocalImageFile_forURL(const Ref<NSString>& fileName, const Ref<NSString>& url);
  // Tests: the once-a-day check starts over.
  static void resetLastCheck();

  void setupResponderView();
  void setupSlipBtn();
  CGRect getResponderViewRect() const;
  void gestureResponder(const Ref<UIGestureRecognizer>& recognizer);
  void slipBtnPress(const id& sender);

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  UIInterfaceOrientationMask supportedInterfaceOrientations() override;
  void didRotateFromInterfaceOrientation(UIInterfaceOrientation from) override;

 protected:
  static void registerMethods(NSMethodTable& t);

 private:
  void setConfig(const Ref<NSMutableDictionary>& config);
  void takeAnswer(const Ref<NSData>& body);
  CompletionBlock complateBlock_;
  ResponderBlock responderCallBackBlock_;
  Ref<UIImageView> splashView_;
  Ref<UIImageView> startupImageView_;
  Ref<UIView> responderView_;
  Ref<UIButton> slipBtn_;
  mutable std::mutex configMutex_;
  Ref<NSMutableDictionary> config_;
  bool scheduled_ = false;
};
