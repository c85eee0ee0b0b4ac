// The small panel of read-along audio: play/pause, show the page being
// read, and a switch that makes the page follow playback.
#pragma once

#include <cstdint>

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UISwitch.h"

class MediaControlViewControllerDelegate : public virtual NSProtocol {
 public:
  virtual void mediaControlTogglePlay() = 0;
  virtual void mediaControlSyncPageToMedia() = 0;
  virtual void mediaControlToggleSyncPage() = 0;
  virtual bool mediaControlIsSyncPage() = 0;
  virtual bool mediaControlShouldEnablePlay() = 0;
  // 0 stopped, 1 playing, 2 paused.
  virtual int32_t mediaControlGetPlayState() = 0;
};

class MediaControlViewController : public QVViewController {
  NS_CLASS(MediaControlViewController, QVViewController)
 public:
  static void registerMethods(NSMethodTable& t);
  ~MediaControlViewController() override;

  Weak<MediaControlViewControllerDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<MediaControlViewControllerDelegate>& d) { delegate_ = d; }

  void viewDidLoad() override;
  void reloadTheme();
  bool supportsNightTheme() override { return true; }
  void onPlayStateChanged();
  void onTogglePlayClicked(const id& sender);
  void onSyncCurrentPageClicked(const id& sender);
  void onSwitchSyncPageChanged(const id& sender);

  const Ref<UIView>& container() const { return container_; }
  const Ref<UIButton>& btnTogglePlay() const { return btnTogglePlay_; }
  const Ref<UIButton>& btnSyncPage() const { return btnSyncPage_; }
  const Ref<UIButton>& btnToggleSync() const { return btnToggleSync_; }
  const Ref<UISwitch>& switchToggleSync() const { return switchToggleSync_; }

 private:
  void updateSyncPageButton();

  Weak<MediaControlViewControllerDelegate> delegate_;
  Ref<UIView> container_;
  Ref<UIButton> btnTogglePlay_, btnSyncPage_, btnToggleSync_;
  Ref<UISwitch> switchToggleSync_;
};
