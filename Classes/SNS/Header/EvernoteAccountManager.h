// The note service's account as the share dispatcher offers it: binding
// (the SDK's sign-in over the data source's screen), unbinding and the
// text that names the account. The dispatcher routes account kind 256
// here.
#pragma once

#include <functional>

#include "Classes/SNS/Header/SNSShareManager.h"

class EvernoteAccountManager : public NSObject {
  NS_CLASS(EvernoteAccountManager, NSObject)
 public:
  void setDatasource(const Weak<SNSShareDatasource>& d) { datasource_ = d; }
  Ref<SNSShareDatasource> datasource() const { return datasource_.lock(); }
  // Signs in over the data source's screen. The completion gets a text to
  // show (bound, or the sign-in failed), or nil when the user closed it.
  void bindWithComplete(std::function<void(const id&)> complete);
  // Signs the SDK out and forgets the bound account's name.
  void unbind();
  bool isBinded() const;
  // The bound account's user name, else the text asking to bind.
  Ref<NSString> accountDescription() const;

 private:
  Weak<SNSShareDatasource> datasource_;
};
