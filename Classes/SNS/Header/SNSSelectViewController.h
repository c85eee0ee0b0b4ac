// The share-target chooser: one icon button per offered target in rows of
// up to four, and a cancel button; as a bottom sheet or a raised pop-up.
#pragma once

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UILabel.h"

class SNSSelectViewController;

class SNSSelectViewControllerDelegate : public virtual NSProtocol {
 public:
  virtual void snsSelectedViewController_withSNSType(const Ref<SNSSelectViewController>& chooser, NSUInteger type) = 0;
  virtual void snsSelectViewControllerDidCancel(const Ref<SNSSelectViewController>& chooser) = 0;
};

class SNSSelectViewController : public QVViewController {
  NS_CLASS(SNSSelectViewController, QVViewController)
 public:
  Weak<SNSSelectViewControllerDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<SNSSelectViewControllerDelegate>& d) { delegate_ = d; }
  int64_t avaliableTypes() const { return avaliableTypes_; }
  void setAvaliableTypes(int64_t types) { avaliableTypes_ = types; }
  Ref<NSString> sinaTitle() const { return sinaTitle_; }
  void setSinaTitle(const Ref<NSString>& t) { sinaTitle_ = t ? NSString::stringWithString(t) : nullptr; }
  bool isPopStyle() const { return isPopStyle_; }
  void setIsPopStyle(bool b) { isPopStyle_ = b; }

  const Ref<UIButton>& sorvelFeedButton() const { return sorvelFeedButton_; }
  const Ref<UIButton>& sinaButton() const { return sinaButton_; }
  const Ref<UIButton>& facebookButton() const { return facebookButton_; }
  const Ref<UIButton>& twitterButton() const { return twitterButton_; }
  const Ref<UIButton>& weixinSessionButton() const { return weixinSessionButton_; }
  const Ref<UIButton>& weixinTimelineButton() const { return weixinTimelineButton_; }
  const Ref<UIButton>& velchatChartButton() const { return velchatChartButton_; }
  const Ref<UIButton>& velchatWallButton() const { return velchatWallButton_; }
  const Ref<UIButton>& cancelButton() const { return cancelButton_; }
  const Ref<UILabel>& titleLabel() const { return titleLabel_; }
  // The caption under a button (nil for one not shown).
  Ref<UILabel> captionForButton(const Ref<UIButton>& button) const;

  void viewDidLoad() override;
  void sorvelFeedClick();
  void sinaClick();
  void weixinSessionClick();
  void weixinTimelineClick();
  void velchatChartClick();
  void velchatWallClick();
  void facebookClick();
  void twitterClick();
  void cancelButtonClick(const id& sender);

  // The description of the device's first account of the type (the
  // Accounts framework's identifiers), nil when there is none.
  static Ref<NSString> systemAccountDescription(const Ref<NSString>& typeIdentifier);

  static void registerMethods(NSMethodTable& t);

 private:
  void picked(NSUInteger type);
  Weak<SNSSelectViewControllerDelegate> delegate_;
  int64_t avaliableTypes_ = 0;
  Ref<NSString> sinaTitle_;
  bool isPopStyle_ = false;
  Ref<UIButton> sorvelFeedButton_, sinaButton_, facebookButton_, twitterButton_, weixinSessionButton_,
      weixinTimelineButton_, velchatChartButton_, velchatWallButton_, cancelButton_;
  Ref<UILabel> titleLabel_;
  std::vector<std::pair<Ref<UIButton>, Ref<UILabel>>> captions_;
};
