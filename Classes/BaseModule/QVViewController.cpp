#include "Classes/BaseModule/Header/QVViewController.h"

#include "Platform/UIKit/Header/UIWindow.h"

QVViewController::~QVViewController() { removeObserverQVViewController(); }

Ref<QVViewController> QVViewController::initWithNibName_bundle(const Ref<NSString>& nibName, const id& bundle) {
  if (!UIViewController::initWithNibName_bundle(nibName, bundle)) return nullptr;
  addObserverQVViewController();
  return self();
}

void QVViewController::viewDidLoad() { UIViewController::viewDidLoad(); }

void QVViewController::addObserverQVViewController() {
  moveHeight_ = 0;
  NSNotificationCenter::defaultCenter()->addObserver_selector_name_object(
      self(), "keyboardWillChangeFrame:", UIKeyboardWillChangeFrameNotification, nullptr);
}

void QVViewController::removeObserverQVViewController() {
  // Called from the destructor too, where no strong reference is left: the
  // centre matches observers by identity, so a non-owning handle will do.
  id me(id(), static_cast<NSObject*>(this));
  NSNotificationCenter::defaultCenter()->removeObserver_name_object(me, UIKeyboardWillChangeFrameNotification,
                                                                    nullptr);
  deattachLongPressRecognizer();
}

Ref<QVBackgroundView> QVViewController::backgroundView() {
  if (!backgroundView_) {
    auto host = view();
    backgroundView_ = as<QVBackgroundView>(QVBackgroundView::alloc()->initWithFrame(host->bounds()));
    host->insertSubview_atIndex(backgroundView_, 0);
    backgroundView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  }
  return backgroundView_;
}

void QVViewController::registerMethods(NSMethodTable& t) {
  t.add("keyboardWillChangeFrame:", &QVViewController::keyboardWillChangeFrame);
  t.add("onTappedBlackPanel:", &QVViewController::onTappedBlackPanel);
  t.add("tapOnBlackPanel:", &QVViewController::tapOnBlackPanel);
}
