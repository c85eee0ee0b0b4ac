// The share dispatcher: one payload, filled for each share by the screen
// that starts it (its data source), and the target adapters that post it:
// WeChat, Facebook, Twitter, the own feed and the microblog through the
// dispatcher's own client. What each screen asked for is kept in order
// (requests) until the chooser takes over from it.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "Classes/SNS/Header/NSDictionary_SNSExtend.h"
#include "Platform/Foundation/Header/NSDictionary.h"
#include "Platform/Foundation/Header/NSObject.h"
#include "Platform/Foundation/Header/NSString.h"
#include "Platform/Foundation/Header/NSURL.h"

class EvernoteAccountManager;
class FacebookShareManager;
class SinaWeibo;
class SinaWeiboDelegate;
class SorvelFeedShareManager;
class TwitterShareManager;
class WeixinShareManager;

class UIImage;
class UIView;
class UIViewController;

class SNSShareDatasource : public virtual NSProtocol {
 public:
  virtual std::shared_ptr<UIViewController> currentViewControllerForSNSShare() = 0;
  virtual std::shared_ptr<UIView> currentViewForSNSShare() = 0;
};

// What the dispatcher asks of the share sheet manager, the screen half of
// sharing: present the share screens over the data source's screen and
// prepare what a share still lacks before it is posted.
class SNSShareSheetOperations : public virtual NSProtocol {
 public:
  using Handler = std::function<void(const id&)>;
  virtual void setDatasource(const Weak<SNSShareDatasource>& datasource) = 0;
  virtual void presentSNSSelectView() = 0;
  virtual void presentWeiboConnectView() = 0;
  virtual void presentSNSShareViewWithShareInfo(const Ref<NSMutableDictionary>& payload) = 0;
  virtual void presentSNSShareBookViewWithShareInfo(const Ref<NSMutableDictionary>& payload) = 0;
  virtual void prepareBookCover_withComplete(const Ref<NSMutableDictionary>& payload, std::function<void()> complete) = 0;
  virtual void prepareBookContent_withComplete(const Ref<NSMutableDictionary>& payload,
                                               std::function<void()> complete) = 0;
  virtual void prepareShareLocalBookWithShareInfo_withComplete_withFailed(const Ref<NSMutableDictionary>& payload,
                                                                          Handler complete, Handler failed) = 0;
  virtual void preparePushShareWithShareInfo(const Ref<NSMutableDictionary>& payload) = 0;
};

class SNSShareManager : public NSObject {
  NS_CLASS(SNSShareManager, NSObject)
 public:
  // The one dispatcher, made on first use and kept for the process.
  static Ref<SNSShareManager> defaultManager();
  Ref<SNSShareManager> init();

  // Also the share sheet manager's.
  void setDatasource(const Weak<SNSShareDatasource>& d);
  Ref<SNSShareDatasource> datasource() const { return datasource_.lock(); }

  // A payload of type 1 whose digest answers the text and the note by
  // name ("content", "notes"), then the chooser over the data source's
  // screen (recorded).
  void snsShareDigest_forBook_bookId_author_withNotes_imageUrl(
      const Ref<NSString>& digest, const Ref<NSString>& bookTitle, const Ref<NSString>& bookId,
      const Ref<NSString>& author, const Ref<NSString>& notes, const Ref<NSString>& imageUrl);
  // A store page's share (its parameters: "platform", "url", "title",
  // "summary" and the per-target texts, kept as the share model) and a
  // store book's, over the data source's screen, recorded like the others
  // under share types 6 and 3.
  void snsShareActivityWith(const Ref<NSDictionary>& params);
  void snsShareBookWithBookId_imageUrl_title_author_publisher_text_content_summary_bookUrl(
      const Ref<NSString>& bookId, const Ref<NSString>& imageUrl, const Ref<NSString>& title,
      const Ref<NSString>& author, const Ref<NSString>& publisher, const Ref<NSString>& text,
      const Ref<NSString>& content, const Ref<NSString>& summary, const Ref<NSString>& bookUrl);
  // A payload of type 5 with the statistics text and the page's picture,
  // then the chooser (recorded).
  void snsShareReadingStat_andImage(const Ref<NSString>& text, const Ref<UIImage>& image);
  // Empties the payload (the same dictionary: holders see it empty).
  void cancelShare();
  const Ref<NSMutableDictionary>& sharePayload() const { return payload_; }
  const Ref<NSMutableDictionary>& dictShareInfo() const { return payload_; }

  // The share sheet manager; without one a share is only recorded.
  void setShareViewManager(const Ref<SNSShareSheetOperations>& manager);
  const Ref<SNSShareSheetOperations>& shareViewManager() const { return sheet_; }
  // Stores the target and carries the share on through the share sheet
  // manager's steps for that target: sign-in, content, text, cover, then
  // the compose screen, the book-share view or the post.
  void shareTo(NSUInteger type);

  // Targets to offer: the microblog always, Facebook and Twitter when the
  // system sheet serves them, both WeChat targets when WeChat can take a
  // message, the own feed when it takes this payload.
  NSUInteger availableTypes();
  // Stores the comment as "new_text_to_share" and posts to the payload's
  // target. Exactly one handler is called, on the main thread; the
  // failure's object is a message or nil (a server error).
  using ShareComplete = std::function<void(const id&)>;
  using ShareFailed = std::function<void(const id&)>;
  void shareWithComment_withComplete_withFailed(const Ref<NSString>& comment, ShareComplete complete,
                                               ShareFailed failed);
  // The WeChat targets: the book file (sendFile) or its link; the failure
  // for any other target.
  void shareLocalBook_withComplete_withFailed(bool sendFile, ShareComplete complete, ShareFailed failed);
  // The reader's starters, over the data source set last: a digest of the
  // open book, a book of the library, a picture from a page.
  void snsShareDigest_withBookId_withBookTitle(const id& digest, const Ref<NSString>& bookId,
                                               const Ref<NSString>& bookTitle);
  void snsShareBookWithBookId(const Ref<NSString>& bookId);
  void snsShareImageInBook_withBookId_withBookTitle_withContent(const Ref<UIImage>& image, const Ref<NSString>& bookId,
                                                                const Ref<NSString>& bookTitle,
                                                                const Ref<NSString>& content);
  Ref<WeixinShareManager> weixinShareManager() const { return weixin_; }
  Ref<FacebookShareManager> facebookShareManager() const { return facebook_; }
  Ref<TwitterShareManager> twitterShareManager() const { return twitter_; }
  Ref<SorvelFeedShareManager> sorvelFeedShareManager() const { return sorvelFeed_; }
  Ref<EvernoteAccountManager> evernoteAccountManager() const { return evernote_; }
  Ref<NSString> facebookAccountDescription();
  Ref<NSString> twitterAccountDescription();

  // The microblog half. The client is made on first use.
  Ref<SinaWeibo> sinaWeibo();
  void setSinaWeiboDelegate(const Weak<SinaWeiboDelegate>& delegate);
  // Kind 1: asks the client for its login page (the sign-in screen shows
  // it); the completion is never called. Other kinds: nothing here.
  void bindShareAccount_withComplete(NSUInteger kind, std::function<void(const id&)> complete);
  // Kind 1: forgets the bound name and the token of the account.
  void unbindShareAccount(NSUInteger kind);
  void rebindShareAccount_withComplete(NSUInteger kind, std::function<void(const id&)> complete);
  // Bits of the bound kinds (1 while the microblog token holds; 2 and 4
  // while their adapters know an account).
  NSUInteger bindedTypes();
  // The bound screen name, else the text asking to bind.
  Ref<NSString> sinaAccountDescription();
  Ref<NSString> evernoteAccountDescription();
  void sinaAuthorizeUpdate();
  void sinaGetUser();
  void sinaReceiveAuthorizeCode(const Ref<NSString>& code);
  // A pending share continues to the microblog (recorded).
  void sinaUserUpdate();
  bool isSinaBinded() const { return sinaBinded_; }
  // A callback of the microblog's app (sns type 1): handed to the client.
  bool handleOpenURL_withSNSType(const Ref<NSURL>& url, int32_t snsType);

  // What was asked, oldest first: a copy of the payload then and the
  // screen the chooser would be shown over (none without a data source).
  struct Request {
    Ref<NSDictionary> payload;
    std::weak_ptr<UIViewController> over;
    NSUInteger target = 0;  // 0: the chooser
  };
  const std::vector<Request>& requests() const { return requests_; }
  // Forgets the data source, the payload and the requests.
  void reset();

 private:
  void record(NSUInteger target = 0);
  void postToWeibo(ShareComplete complete, ShareFailed failed);
  Weak<SNSShareDatasource> datasource_;
  Ref<NSMutableDictionary> payload_ = NSMutableDictionary::dictionary();
  Ref<WeixinShareManager> weixin_;
  Ref<FacebookShareManager> facebook_;
  Ref<TwitterShareManager> twitter_;
  Ref<SorvelFeedShareManager> sorvelFeed_;
  Ref<EvernoteAccountManager> evernote_;
  Ref<NSObject> weiboPost_;
  Ref<SNSShareSheetOperations> sheet_;
  std::vector<Request> requests_;
  Ref<SinaWeibo> sinaWeibo_;
  bool sinaBinded_ = false;
};
