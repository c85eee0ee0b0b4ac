// The first screen of every launch: the launch image, kept up for the
// welcome delay, then the coordinator's completion block. Startup images
// from the service are not shown yet, so the delay is always 1 s.
#pragma once

#include <functional>

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Platform/UIKit/Header/UIImageView.h"

class SplashViewController : public QVViewController {
  NS_CLASS(SplashViewController, QVViewController)
 public:
  using CompletionBlock = std::function<void()>;
  using ResponderBlock = std::function<void(const Ref<NSDictionary>&)>;

  CompletionBlock complateBlock() const { return complateBlock_; }
  // A later block replaces an earlier one.
  void setComplateBlock(CompletionBlock block) { complateBlock_ = std::move(block); }
  ResponderBlock responderCallBackBlock() const { return responderCallBackBlock_; }
  void setResponderCallBackBlock(ResponderBlock block) { responderCallBackBlock_ = std::move(block); }

  Ref<UIImageView> splashView() const { return splashView_; }
  // Nothing drops the launch image view (the hand-off does this).
  void setSplashView(const Ref<UIImageView>& view);

  bool hasStartupImage() const { return false; }
  double welcomeDelay() const { return 1.0; }
  // The schedule check for startup images: nothing yet.
  void checkUpdateStartupImage() {}

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

 private:
  CompletionBlock complateBlock_;
  ResponderBlock responderCallBackBlock_;
  Ref<UIImageView> splashView_;
  bool scheduled_ = false;
};
