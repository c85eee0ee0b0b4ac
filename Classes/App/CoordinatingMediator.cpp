#include "Classes/App/Header/CoordinatingMediator.h"

Ref<CoordinatingMediator> CoordinatingMediator::sharedInstance() {
  static Ref<CoordinatingMediator> shared = CoordinatingMediator::new_();
  return shared;
}
