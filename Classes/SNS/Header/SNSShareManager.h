// The share dispatcher as far as the reader's screens ask: it keeps the
// data source (the screen to present over) and each share asked for with
// its payload; the share-target chooser and the other targets' clients are
// not here, so nothing else is sent. Its own microblog client binds and
// unbinds the microblog account (kind 1) and answers the sign-in screen.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "Classes/SNS/Header/NSDictionary_SNSExtend.h"
#include "Platform/Foundation/Header/NSDictionary.h"
#include "Platform/Foundation/Header/NSObject.h"
#include "Platform/Foundation/Header/NSString.h"
#include "Platform/Foundation/Header/NSURL.h"

class SinaWeibo;
class SinaWeiboDelegate;

class UIImage;
class UIView;
class UIViewController;

class SNSShareDatasource : public virtual NSProtocol {
 public:
  virtual std::shared_ptr<UIViewController> currentViewControllerForSNSShare() = 0;
  virtual std::shared_ptr<UIView> currentViewForSNSShare() = 0;
};

// Share types of the payload.
inline constexpr NSInteger kSNSShareTypeDigest = 1;
inline constexpr NSInteger kSNSShareTypeActivity = 2;
inline constexpr NSInteger kSNSShareTypeStoreBook = 3;
inline constexpr NSInteger kSNSShareTypeReadingStat = 5;

// Payload keys.
inline constexpr NSConstantString kSNSShareKeyType{"share_type"};
inline constexpr NSConstantString kSNSShareKeyDigest{"digest"};
inline constexpr NSConstantString kSNSShareKeyAuthor{"author"};
inline constexpr NSConstantString kSNSShareKeyText{"text"};
inline constexpr NSConstantString kSNSShareKeyImage{"image"};
// Inside the digest.
inline constexpr NSConstantString kSNSShareKeyDigestText{"text"};
inline constexpr NSConstantString kSNSShareKeyDigestNotes{"notes"};

class SNSShareManager : public NSObject {
  NS_CLASS(SNSShareManager, NSObject)
 public:
  // The one dispatcher, made on first use and kept for the process.
  static Ref<SNSShareManager> defaultManager();

  void setDatasource(const Weak<SNSShareDatasource>& d) { datasource_ = d; }
  Ref<SNSShareDatasource> datasource() const { return datasource_.lock(); }

  // A new payload of type 1 whose digest carries the text and the note,
  // then the chooser over the data source's screen (recorded).
  void snsShareDigest_forBook_bookId_author_withNotes_imageUrl(
      const Ref<NSString>& digest, const Ref<NSString>& bookTitle, const Ref<NSString>& bookId,
      const Ref<NSString>& author, const Ref<NSString>& notes, const Ref<NSString>& imageUrl);
  // A store page's share (its parameters: "platform", "url", "title",
  // "summary" and the per-target texts) and a store book's, over the data
  // source's screen, recorded like the others under share types 2 and 3.
  void snsShareActivityWith(const Ref<NSDictionary>& params);
  void snsShareBookWithBookId_imageUrl_title_author_publisher_text_content_summary_bookUrl(
      const Ref<NSString>& bookId, const Ref<NSString>& imageUrl, const Ref<NSString>& title,
      const Ref<NSString>& author, const Ref<NSString>& publisher, const Ref<NSString>& text,
      const Ref<NSString>& content, const Ref<NSString>& summary, const Ref<NSString>& bookUrl);
  // A new payload of type 5 with the statistics text and the page's
  // picture, then the chooser (recorded).
  void snsShareReadingStat_andImage(const Ref<NSString>& text, const Ref<UIImage>& image);
  // Empties the payload.
  void cancelShare();
  const Ref<NSDictionary>& sharePayload() const { return payload_; }

  // The microblog half. The client is made on first use.
  Ref<SinaWeibo> sinaWeibo();
  void setSinaWeiboDelegate(const Weak<SinaWeiboDelegate>& delegate);
  // Kind 1: asks the client for its login page (the sign-in screen shows
  // it); the completion is never called. Other kinds: nothing here.
  void bindShareAccount_withComplete(NSUInteger kind, std::function<void(const id&)> complete);
  // Kind 1: forgets the bound name and the token of the account.
  void unbindShareAccount(NSUInteger kind);
  void rebindShareAccount_withComplete(NSUInteger kind, std::function<void(const id&)> complete);
  // Bits of the bound kinds (1 while the microblog token holds).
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

  // What was asked, oldest first: the payload and the screen the chooser
  // would be shown over (none without a data source).
  struct Request {
    Ref<NSDictionary> payload;
    std::weak_ptr<UIViewController> over;
    NSUInteger target = 0;  // 0: the chooser
  };
  const std::vector<Request>& requests() const { return requests_; }
  // Forgets the data source, the payload and the requests.
  void reset();

 private:
  Weak<SNSShareDatasource> datasource_;
  Ref<NSDictionary> payload_ = NSDictionary::dictionary();
  std::vector<Request> requests_;
  Ref<SinaWeibo> sinaWeibo_;
  bool sinaBinded_ = false;
};
