// The share tests' screen to share from and a dispatcher that records what
// the share sheet manager asks of it.
#pragma once

#include <string>
#include <vector>

#include "Classes/SNS/Header/SNSShareViewManager.h"

namespace share_test {

class Host : public QVViewController, public SNSShareDatasource {
  NS_CLASS(Host, QVViewController)
 public:
  std::shared_ptr<UIViewController> currentViewControllerForSNSShare() override { return self(); }
  std::shared_ptr<UIView> currentViewForSNSShare() override { return view(); }
};

// The dispatcher as the manager sees it: what it was asked, and handlers
// the test answers.
class Dispatcher : public NSObject, public SNSShareViewDelegate {
  NS_CLASS(Dispatcher, NSObject)
 public:
  NSUInteger types = SNSTypeSinaWeibo | SNSTypeWeixinSession | SNSTypeWeixinTimeline;
  std::vector<NSUInteger> targets;
  std::vector<std::string> comments;
  std::vector<int> localBooks;  // 1 file, 0 name
  int cancels = 0;
  Handler complete, failed;
  NSUInteger availableTypes() override { return types; }
  void shareTo(NSUInteger type) override { targets.push_back(type); }
  void shareWithComment_withComplete_withFailed(const Ref<NSString>& comment, Handler c, Handler f) override {
    comments.push_back(comment ? comment->utf8() : "(nil)");
    complete = std::move(c);
    failed = std::move(f);
  }
  void shareLocalBook_withComplete_withFailed(bool sendFile, Handler c, Handler f) override {
    localBooks.push_back(sendFile ? 1 : 0);
    complete = std::move(c);
    failed = std::move(f);
  }
  void cancelShare() override { ++cancels; }
};

}  // namespace share_test
