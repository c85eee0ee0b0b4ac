// The compose screen of a share: a preview of what is shared, the user's
// comment (counted against the microblog's 140), and for a digest without a
// note a toggle that saves the comment as its note.
#pragma once

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Classes/BaseModule/PlaceHolder/Header/UIPlaceHolderTextView.h"
#include "Platform/Foundation/Header/NSDictionary.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/UIKit/Header/UIScrollView.h"

class SNSShareViewController;

class PostDelegate : public virtual NSProtocol {
 public:
  virtual void snsShareViewController_didShareWithInfo(const Ref<SNSShareViewController>& screen,
                                                       const Ref<NSMutableDictionary>& payload) = 0;
  virtual void snsShareViewController_didCancelShare(const Ref<SNSShareViewController>& screen,
                                                     const Ref<NSMutableDictionary>& payload) = 0;
  virtual void snsShareViewController_saveDigest(const Ref<SNSShareViewController>& screen,
                                                 const Ref<NSMutableDictionary>& payload) = 0;
};

class SNSShareViewController : public QVViewController, public UITextViewDelegate {
  NS_CLASS(SNSShareViewController, QVViewController)
 public:
  static constexpr int64_t kWeiboLimit = 140;

  Ref<SNSShareViewController> init();
  ~SNSShareViewController() override;

  Weak<PostDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<PostDelegate>& d) { delegate_ = d; }
  const Ref<NSMutableDictionary>& dictShareInfo() const { return dictShareInfo_; }
  void setDictShareInfo(const Ref<NSMutableDictionary>& d) { dictShareInfo_ = d; }
  bool userChoosedUpdateDigest() const { return userChoosedUpdateDigest_; }

  const Ref<UIView>& bottomBar() const { return bottomBar_; }
  const Ref<UIButton>& saveDigestButton() const { return saveDigestButton_; }
  const Ref<UIPlaceHolderTextView>& shareContentTextView() const { return shareContentTextView_; }
  const Ref<UILabel>& leftWordsNumLabel() const { return leftWordsNumLabel_; }
  const Ref<UIScrollView>& scrollView() const { return scrollView_; }
  const Ref<UIView>& previewView() const { return preview_; }
  const Ref<UIButton>& closeButton() const { return close_; }
  const Ref<UIButton>& sendButton() const { return send_; }
  const Ref<UILabel>& titleLabel() const { return titleLabel_; }

  void viewDidLoad() override;
  void cancelPost();
  void donePost();
  void onUpdateDigestOnSharing(const id& sender);
  void textViewDidChange(const Ref<UITextView>& textView) override;
  void onKeyboardWillChangeFrame(const Ref<NSNotification>& note);
  bool prefersStatusBarHidden() override;
  UIStatusBarStyle preferredStatusBarStyle() override { return UIStatusBarStyleDefault; }

  // The payload's digest shows the toggle: a digest share with both ends
  // set and no note.
  static bool showsSaveDigestToggle(const Ref<NSDictionary>& payload);

  static void registerMethods(NSMethodTable& t);

 private:
  void updateCounter();
  Weak<PostDelegate> delegate_;
  Ref<NSMutableDictionary> dictShareInfo_;
  bool userChoosedUpdateDigest_ = false;
  Ref<UIView> bottomBar_;
  Ref<UIButton> saveDigestButton_;
  Ref<UIPlaceHolderTextView> shareContentTextView_;
  Ref<UILabel> leftWordsNumLabel_;
  Ref<UIScrollView> scrollView_;
  Ref<UIView> preview_;
  Ref<UIButton> close_, send_;
  Ref<UILabel> titleLabel_;
  id keyboardObserver_;
};
