// The screen half of sharing: presents the share screens over the data
// source's screen (the target chooser, the compose screen, the book-share
// view, the microblog sign-in), prepares what a share still lacks (a cover,
// a store book's content text and page link), asks before a local book file
// goes to a WeChat chat, starts the post through its delegate (the share
// dispatcher) and shows the outcome. It keeps no share state: the payload is
// passed in and changed in place. Main thread only.
#pragma once

#include <functional>

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Classes/BaseModule/Views/Header/QVSearchBar.h"
#include "Classes/SNS/Header/SNSSelectViewController.h"
#include "Classes/SNS/Header/SNSShareManager.h"
#include "Classes/SNS/Header/SNSShareViewController.h"
#include "Classes/SNS/Header/ShareBookViewController.h"
#include "Classes/SNS/Header/SinaWeibo.h"
#include "Classes/SNS/Header/WeiboScreens.h"
#include "Platform/Foundation/Header/NSDictionary.h"

// What the manager asks of the share dispatcher.
class SNSShareViewDelegate : public virtual NSProtocol {
 public:
  using Handler = std::function<void(const id&)>;
  // SNSType bits to offer in the chooser.
  virtual NSUInteger availableTypes() = 0;
  // The dispatcher records the target and carries the share on.
  virtual void shareTo(NSUInteger type) = 0;
  // Exactly one handler runs later on the main thread: the completion with
  // a system share sheet to present, or anything else for a finished post;
  // the failure with a message text, or anything else for a server error.
  virtual void shareWithComment_withComplete_withFailed(const Ref<NSString>& comment, Handler complete,
                                                        Handler failed) = 0;
  // YES sends the book file, NO shares the book as a link.
  virtual void shareLocalBook_withComplete_withFailed(bool sendFile, Handler complete, Handler failed) = 0;
  // Empties the payload.
  virtual void cancelShare() = 0;
};

// What the manager asks of the screens above this module (the reader); the
// shell installs the answers at start. Unset members answer NO / nothing.
struct SNSShareViewHooks {
  // A book is open in the reader, and whether it is a store book.
  std::function<bool()> isReading;
  std::function<bool()> readingIsSorvelBook;
  // The digest of a payload: both ends set (any index above 0).
  std::function<bool(const id& digest)> digestHasRange;
  // The digest's note, and giving it one.
  std::function<Ref<NSString>(const id& digest)> digestNotes;
  std::function<void(const id& digest, const Ref<NSString>& note)> setDigestNotes;
  // When the controller is the reader, its reading data stores the digest.
  std::function<void(const Ref<UIViewController>& controller, const id& digest)> saveDigestInReader;
  static SNSShareViewHooks& shared();
};

class SNSShareViewManager : public NSObject,
                            public SNSShareSheetOperations,
                            public SNSSelectViewControllerDelegate,
                            public ShareBookViewDelegate,
                            public PostDelegate,
                            public connectDelegate,
                            public SinaWeiboDelegate {
  NS_CLASS(SNSShareViewManager, NSObject)
 public:
  using Handler = SNSShareViewDelegate::Handler;
  // The files at or above this size are not sent to a chat.
  static constexpr long long kWeixinFileLimit = 10485760;

  Ref<SNSShareViewManager> init();
  ~SNSShareViewManager() override;

  Weak<SNSShareDatasource> datasource() const { return datasource_; }
  void setDatasource(const Weak<SNSShareDatasource>& d) override { datasource_ = d; }
  Weak<SNSShareViewDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<SNSShareViewDelegate>& d) { delegate_ = d; }
  const Ref<IndicatorView>& indicatorView() const { return indicatorView_; }
  void setIndicatorView(const Ref<IndicatorView>& v) { indicatorView_ = v; }
  // The data source's screen and its view.
  Ref<QVViewController> viewController() const;
  Ref<UIView> view() const;

  // The store site's address the book page "/book/%@" is appended to: the
  // bundle's "SorvelStoreSiteURL", else the active service root.
  static Ref<NSString> storeSiteBase();

  // Presenting.
  void presentSNSSelectView() override;
  void presentSNSShareViewWithShareInfo(const Ref<NSMutableDictionary>& payload) override;
  void presentSNSShareBookViewWithShareInfo(const Ref<NSMutableDictionary>& payload) override;
  void presentWeiboConnectView() override;
  void showNetworkAlert();
  void showIndicatorWithString(const Ref<NSString>& text);

  // Preparing; each ends in the completion unless told otherwise.
  void prepareBookCover_withComplete(const Ref<NSMutableDictionary>& payload, std::function<void()> complete) override;
  void prepareBookContent_withComplete(const Ref<NSMutableDictionary>& payload, std::function<void()> complete) override;
  void downloadBookContent_withComplete(const Ref<NSMutableDictionary>& payload, std::function<void()> complete);
  void prepareShareLocalBookWithShareInfo_withComplete_withFailed(const Ref<NSMutableDictionary>& payload,
                                                                  Handler complete, Handler failed) override;
  void preparePushShareWithShareInfo(const Ref<NSMutableDictionary>& payload) override;

  // The chooser.
  void snsSelectedViewController_withSNSType(const Ref<SNSSelectViewController>& chooser, NSUInteger type) override;
  void snsSelectViewControllerDidCancel(const Ref<SNSSelectViewController>& chooser) override;
  // The compose screen.
  void snsShareViewController_didShareWithInfo(const Ref<SNSShareViewController>& screen,
                                               const Ref<NSMutableDictionary>& payload) override;
  void snsShareViewController_didCancelShare(const Ref<SNSShareViewController>& screen,
                                             const Ref<NSMutableDictionary>& payload) override;
  void snsShareViewController_saveDigest(const Ref<SNSShareViewController>& screen,
                                         const Ref<NSMutableDictionary>& payload) override;
  // The book-share view.
  void shareBookViewController_shareBookWithComment(const Ref<ShareBookViewController>& view,
                                                    const Ref<NSString>& comment) override;
  void cancelShareBook(const Ref<ShareBookViewController>& view) override;
  // The sign-in screen.
  void weiboConnectViewController_cancelConnectWithComplete_withMessage(const Ref<WeiboConnectViewController>& screen,
                                                                        std::function<void()> complete,
                                                                        const Ref<NSString>& message) override;
  // The microblog client's delegate: nothing is answered here.
  void failToConnectSina() override {}

 private:
  void cancelShare();
  Weak<SNSShareDatasource> datasource_;
  Weak<SNSShareViewDelegate> delegate_;
  Ref<IndicatorView> indicatorView_;
};
