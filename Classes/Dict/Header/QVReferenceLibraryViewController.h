// The system dictionary's page for one term: the entries of the system's
// dictd folder (Debian's dict-* packages), looked up off the main thread,
// or a note that none was found. Its close button asks the delegate to
// close it. Main thread.
#pragma once

#include <functional>

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/UIKit/Header/UIScrollView.h"

class QVReferenceLibraryViewControllerDelegate : public virtual NSProtocol {
 public:
  virtual void disimissQVReferenceLibraryViewController_animated_completion(const id& dictionary, bool animated,
                                                                           std::function<void()> completion) = 0;
};

class QVReferenceLibraryViewController : public QVViewController {
  NS_CLASS(QVReferenceLibraryViewController, QVViewController)
 public:
  static void registerMethods(NSMethodTable& t);
  Ref<QVReferenceLibraryViewController> initWithTerm(const Ref<NSString>& term);
  const Ref<NSString>& term() const { return term_; }
  Ref<QVReferenceLibraryViewControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const Weak<QVReferenceLibraryViewControllerDelegate>& d) { delegate_ = d; }
  void viewDidLoad() override;
  void viewWillLayoutSubviews() override;
  void onClose(const id& sender);
  // What the page shows under the bar; nil while the lookup runs.
  Ref<NSString> definitionText() const { return definition_; }
  bool isLookingUp() const { return looking_; }

 private:
  void show(const Ref<NSString>& text, bool found);
  Ref<NSString> term_;
  Ref<NSString> definition_;
  bool looking_ = false;
  Weak<QVReferenceLibraryViewControllerDelegate> delegate_;
  Ref<UIScrollView> scroll_;
  Ref<UILabel> body_;
};
