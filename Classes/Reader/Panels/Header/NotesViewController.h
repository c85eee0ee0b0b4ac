// The note editor of a digest: title, cancel and finish, a few lines of the
// digest's text drawn as book text, and the note's text view, which has the
// keyboard from the start. Cancel and finish go to the delegate, which reads
// the text view and stores the note. Main thread.
#pragma once

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Classes/ReadingData/Header/DigestModel.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/UIKit/Header/UITextView.h"

class NotesViewController;

class NotesDelegate : public virtual NSProtocol {
 public:
  virtual void didCancelNotes() = 0;
  virtual void notesViewControllerDidFinishNotes(const Ref<NotesViewController>& editor) = 0;
};

class NotesViewController : public QVViewController {
  NS_CLASS(NotesViewController, QVViewController)
 public:
  static void registerMethods(NSMethodTable& t);
  ~NotesViewController() override;
  Ref<NotesViewController> initWithDigestModel(const Ref<DigestModel>& digest);
  void loadView() override;
  void viewDidLoad() override;

  Ref<UIImage> renderDigestContent(CGSize size);
  // The preview's line limit on the running device.
  static uint64_t previewLineCount();
  void keyboardFrameWillChange(const Ref<NSNotification>& notification);
  void cancelNotes(const id& sender);
  void finishNotes(const id& sender);

  bool shouldAutorotate() override { return true; }
  UIInterfaceOrientationMask supportedInterfaceOrientations() override;
  UIStatusBarStyle preferredStatusBarStyle() override { return UIStatusBarStyleDefault; }

  Weak<NotesDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<NotesDelegate>& d) { delegate_ = d; }
  const Ref<DigestModel>& digestModel() const { return digestModel_; }
  bool isLocalBook() const { return isLocalBook_; }
  void setIsLocalBook(bool b) { isLocalBook_ = b; }
  bool isFictionBook() const { return isFictionBook_; }
  void setIsFictionBook(bool b) { isFictionBook_ = b; }
  const Ref<UILabel>& titleLabel() const { return titleLabel_; }
  const Ref<UIButton>& cancelButton() const { return cancelButton_; }
  const Ref<UIButton>& finishButton() const { return finishButton_; }
  const Ref<UIView>& digestContainerView() const { return digestContainerView_; }
  const Ref<UIView>& digestView() const { return digestView_; }
  const Ref<UITextView>& textView() const { return textView_; }

 private:
  Weak<NotesDelegate> delegate_;
  Ref<DigestModel> digestModel_;
  bool isLocalBook_ = true;
  bool isFictionBook_ = false;
  Ref<UILabel> titleLabel_;
  Ref<UIButton> cancelButton_;
  Ref<UIButton> finishButton_;
  Ref<UIView> digestContainerView_;
  Ref<UIView> digestView_;
  Ref<UITextView> textView_;
};
