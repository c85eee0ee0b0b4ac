// Stand-in of the store's web page screen for the main screen's discovery
// and store pages: it keeps its address and what it was asked to show, and
// draws a white page. The web store replaces it.
#pragma once

#include <string>
#include <vector>

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Classes/Store/Header/QVJavaScriptApi.h"

class WebPageViewController : public QVViewController {
  NS_CLASS(WebPageViewController, QVViewController)
 public:
  Ref<WebPageViewController> initWithURL(const Ref<NSString>& url);
  Ref<NSString> url() const { return url_; }
  void setUrl(const Ref<NSString>& url) { url_ = url; }
  // Marks the page not loaded and loads it again.
  void forceRefresh() { ++refreshes_; }
  int refreshes() const { return refreshes_; }
  Ref<QVJavaScriptApi> jsApi();
  bool isChannelRootPage() const { return isChannelRootPage_; }
  void setIsChannelRootPage(bool b) { isChannelRootPage_ = b; }
  void setDelegate(const Weak<NSObject>& d) { delegate_ = d; }
  Ref<NSObject> delegate() const { return delegate_.lock(); }
  // A book's detail page: {"book_id", "is_fiction"}; answers whether one
  // was shown.
  bool showBookDetailWithBookInfos(const Ref<NSDictionary>& info);
  void navigateNewPage_withTitle(const Ref<NSString>& url, const Ref<NSString>& title);
  void unload() { ++unloads_; }
  bool loaded() const { return false; }
  // What it was last asked to show: "book:ID", "fiction:ID" or "url:U".
  Ref<NSString> lastRequest() const { return lastRequest_; }
  int unloads() const { return unloads_; }
  void viewDidLoad() override;

 private:
  Ref<NSString> url_, lastRequest_;
  bool isChannelRootPage_ = false;
  Weak<NSObject> delegate_;
  int unloads_ = 0;
  int refreshes_ = 0;
  Ref<QVJavaScriptApi> jsApi_;
};

// Stand-in of the personal menu that slides in from the left: an empty
// white panel. The personal centre replaces it.
class QVPersonalMenuViewController : public QVViewController {
  NS_CLASS(QVPersonalMenuViewController, QVViewController)
 public:
  void updateAccountInfo() { ++accountUpdates_; }
  int accountUpdates() const { return accountUpdates_; }
  void viewDidLoad() override;

 private:
  int accountUpdates_ = 0;
};
