#include "Classes/Server/Header/VelkanPassport.h"

Ref<VelkanPassport> VelkanPassport::defaultPassport() {
  static const Ref<VelkanPassport> passport = VelkanPassport::new_();
  return passport;
}

Ref<NSString> VelkanPassport::cloudRootId() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return cloudRootId_;
}

void VelkanPassport::setCloudRootId(const Ref<NSString>& folderID) {
  std::lock_guard<std::mutex> lock(mutex_);
  cloudRootId_ = folderID;
}

void VelkanPassport::clearCloudRootId() { setCloudRootId(nullptr); }
