// A serial's native chapter list, opened by the store for a serial's table
// of contents. For now it holds the serial's id and its back button, which
// asks the delegate to close it; the list itself comes with the serial
// screens. Main thread.
#pragma once

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Platform/UIKit/Header/UIButton.h"

class ReadingFictionChapterViewControllerDelegate : public virtual NSProtocol {
 public:
  virtual void readingFictionChapterViewControllerBackButtonClick(const Ref<UIViewController>& list) = 0;
};

class ReadingFictionChapterViewController : public QVViewController {
  NS_CLASS(ReadingFictionChapterViewController, QVViewController)
 public:
  Ref<ReadingFictionChapterViewController> initWithBookId(const Ref<NSString>& bookID);
  static void registerMethods(NSMethodTable& t);
  const Ref<NSString>& bookId() const { return bookId_; }
  void setDelegate(const Weak<ReadingFictionChapterViewControllerDelegate>& d) { delegate_ = d; }
  Ref<ReadingFictionChapterViewControllerDelegate> delegate() const { return delegate_.lock(); }
  const Ref<UIButton>& backButton() const { return backButton_; }
  void onBackButtonClick(const id& sender);
  void viewDidLoad() override;

 private:
  Ref<NSString> bookId_;
  Weak<ReadingFictionChapterViewControllerDelegate> delegate_;
  Ref<UIButton> backButton_;
};
