#include "Classes/App/Header/CoordinatingMediator.h"

Ref<CoordinatingMediator> CoordinatingMediator::sharedInstance() {
  static Ref<CoordinatingMediator> shared = CoordinatingMediator::new_();
  return shared;
}

Ref<QvReaderAppRootController> CoordinatingMediator::appRootViewController() const {
  static Ref<QvReaderAppRootController> root = [] {
    auto made = std::static_pointer_cast<QvReaderAppRootController>(QvReaderAppRootController::alloc()->init());
    made->installAsAlertQueue();
    return made;
  }();
  return root;
}
