// The review composer: a rating, an optional title and the review text for
// a store page's "publishComment". The caller gives the page's "params"
// (setParamDict: a copy is kept), a completion and a delegate, and shows
// it; cancel and send (once a star is chosen, and a text typed when there
// is a title row) hand the parameters back with "score", "title",
// "content" and "operation" (YES for send) through the completion, then
// tell the delegate, which closes the composer. Members of the wrong type
// count as missing; a "score" outside 0 to 5 starts at 0. Main thread.
#pragma once

#include <functional>

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Classes/BaseModule/PlaceHolder/Header/UIPlaceHolderTextView.h"
#include "Classes/BaseModule/Scorecard/Header/QVScorecard.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/UIKit/Header/UITextField.h"

class WriteCommentViewController;

class WriteCommentViewControllerDelegate : public virtual NSProtocol {
 public:
  virtual void writeCommentViewControllerDidCancel(const Ref<WriteCommentViewController>& composer) = 0;
  virtual void writeCommentViewControllerDidSend(const Ref<WriteCommentViewController>& composer) = 0;
};

class WriteCommentViewController : public QVViewController, public UITextViewDelegate {
  NS_CLASS(WriteCommentViewController, QVViewController)
 public:
  using CompletionBlock = std::function<void(const Ref<NSMutableDictionary>& params)>;
  static void registerMethods(NSMethodTable& t);

  Ref<WriteCommentViewController> init() { return initWithNibName_bundle(nullptr, nullptr); }
  Ref<WriteCommentViewController> initWithNibName_bundle(const Ref<NSString>& nibName, const id& bundle);
  ~WriteCommentViewController() override;

  Ref<WriteCommentViewControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const Weak<WriteCommentViewControllerDelegate>& d) { delegate_ = d; }
  const Ref<NSMutableDictionary>& paramDict() const { return paramDict_; }
  void setParamDict(const Ref<NSDictionary>& params);
  const CompletionBlock& complectionBlock() const { return complectionBlock_; }
  void setComplectionBlock(CompletionBlock b) { complectionBlock_ = std::move(b); }

  void viewDidLoad() override;
  void onCancelButtonClick(const id& sender);
  void onSendButtonClick(const id& sender);
  void callback(bool sent);
  void onScoreValueChanged(const Ref<NSNotification>& n);
  void onKeyboardWillChangeFrame(const Ref<NSNotification>& n);

  const Ref<UIView>& toolbarView() const { return toolbarView_; }
  const Ref<UIButton>& cancelButton() const { return cancelButton_; }
  const Ref<UIButton>& sendButton() const { return sendButton_; }
  const Ref<UILabel>& titleLabel() const { return titleLabel_; }
  const Ref<UIView>& scorecardView() const { return scorecardView_; }
  const Ref<QVScorecard>& scorecard() const { return scorecard_; }
  const Ref<UIView>& titleView() const { return titleView_; }
  const Ref<UITextField>& titleField() const { return titleField_; }
  const Ref<UIPlaceHolderTextView>& contentTextView() const { return contentTextView_; }

 private:
  Weak<WriteCommentViewControllerDelegate> delegate_;
  Ref<NSMutableDictionary> paramDict_;
  CompletionBlock complectionBlock_;
  Ref<UIView> toolbarView_, scorecardView_, titleView_;
  Ref<UIButton> cancelButton_, sendButton_;
  Ref<UILabel> titleLabel_;
  Ref<QVScorecard> scorecard_;
  Ref<UITextField> titleField_;
  Ref<UIPlaceHolderTextView> contentTextView_;
};
