#include "Classes/SNS/Header/SNSShareManager.h"

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/BaseModule/Categories/Header/NSString_QvWeiboExtend.h"
#include "Classes/Library/Header/BookInfo.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/SNS/Header/EvernoteAccountManager.h"
#include "Classes/SNS/Header/FacebookShareManager.h"
#include "Classes/SNS/Header/SNSLongImageRendering.h"
#include "Classes/SNS/Header/SNSShareFlow.h"
#include "Classes/SNS/Header/SinaWeibo.h"
#include "Classes/SNS/Header/SorvelFeedShareManager.h"
#include "Classes/SNS/Header/WeixinShareManager.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/Graphics/Header/UIImage.h"

using namespace NSDictionary_SNSExtend;
using namespace NSMutableDictionary_SNSExtend;

namespace {

Ref<NSString> Localized(const char* key) {
  return NSBundle::mainBundle()->localizedStringForKey_value_table(NSString::fromUTF8(key), ""_ns, nullptr);
}

// A digest given as texts: it answers them by name, as a digest record does.
class SNSShareDigestText : public NSObject {
  NS_CLASS(SNSShareDigestText, NSObject)
 public:
  static void registerMethods(NSMethodTable& t) {
    t.add("content", &SNSShareDigestText::content);
    t.add("notes", &SNSShareDigestText::notes);
    t.add("setNotes:", &SNSShareDigestText::setNotes);
  }
  Ref<NSString> content() const { return content_; }
  Ref<NSString> notes() const { return notes_; }
  void setNotes(const Ref<NSString>& v) { notes_ = v; }
  Ref<NSString> content_, notes_;
};

// Waits for one microblog post on the dispatcher's client, then gives the
// client back to the delegate it had (which hears the outcome too).
class WeiboPostWaiter : public NSObject, public SinaWeiboDelegate {
  NS_CLASS(WeiboPostWaiter, NSObject)
 public:
  WeiboPostWaiter() {
    implements(&SinaWeiboDelegate::didPostSinaWeibo, &SinaWeiboDelegate::failToPostSinaWeibo,
               &SinaWeiboDelegate::SinaTokenRejcted);
  }
  Ref<SinaWeibo> client;
  Weak<SinaWeiboDelegate> previous;
  std::function<void(bool)> done;
  void finish(bool ok) {
    if (client) client->setDelegate(previous);
    auto d = std::move(done);
    done = nullptr;
    if (d) d(ok);
  }
  void failToConnectSina() override {
    if (auto p = previous.lock()) p->failToConnectSina();
    finish(false);
  }
  void didPostSinaWeibo(const Ref<WeiboStatus>& status) override {
    if (auto p = previous.lock()) p->didPostSinaWeibo(status);
    finish(true);
  }
  void failToPostSinaWeibo() override {
    if (auto p = previous.lock()) p->failToPostSinaWeibo();
    finish(false);
  }
  void SinaTokenRejcted() override {
    if (auto p = previous.lock()) p->SinaTokenRejcted();
    finish(false);
  }
};

// A book of the device's own library (imported, not from the store).
bool isLibraryBook(const Ref<NSString>& bookId) {
  if (!bookId || bookId->length() == 0) return false;
  auto books = AccountManager::sharedManager()->bookManager();
  auto record = books ? books->getBookInfoByBookID(bookId) : nullptr;
  return record && record->isLocalBook();
}

// Handlers always answer on a later turn of the main run loop.
void Later(const std::function<void(const id&)>& handler, const id& object) {
  if (!handler) return;
  dispatch_async(dispatch_get_main_queue(), [handler, object] { handler(object); });
}

}  // namespace

Ref<SNSShareManager> SNSShareManager::defaultManager() {
  // Never destroyed: screens may still hold it while the process ends.
  static auto* manager = new Ref<SNSShareManager>(SNSShareManager::new_());
  return *manager;
}

Ref<SNSShareManager> SNSShareManager::init() {
  weixin_ = WeixinShareManager::new_();
  facebook_ = FacebookShareManager::new_();
  twitter_ = TwitterShareManager::new_();
  evernote_ = EvernoteAccountManager::new_();
  sorvelFeed_ = SorvelFeedShareManager::new_();
  weixin_->setDictShareInfo(payload_);
  facebook_->setDictShareInfo(payload_);
  twitter_->setDictShareInfo(payload_);
  sorvelFeed_->setDictShareInfo(payload_);
  return self();
}

void SNSShareManager::record(NSUInteger target) {
  auto source = datasource_.lock();
  requests_.push_back({as<NSDictionary>(payload_->copy()), source ? source->currentViewControllerForSNSShare() : nullptr,
                       target});
  if (!sheet_) return;
  if (target == 0) {
    sheet_->presentSNSSelectView();
  } else {
    shareTo(target);
  }
}

void SNSShareManager::setDatasource(const Weak<SNSShareDatasource>& d) {
  datasource_ = d;
  evernote_->setDatasource(d);
  if (sheet_) sheet_->setDatasource(d);
}

void SNSShareManager::snsShareDigest_withBookId_withBookTitle(const id& digest, const Ref<NSString>& bookId,
                                                              const Ref<NSString>& bookTitle) {
  SNSShareFlow::shared()->snsShareDigest_withBookId_withBookTitle(datasource_, digest, bookId, bookTitle);
}

void SNSShareManager::snsShareBookWithBookId(const Ref<NSString>& bookId) {
  SNSShareFlow::shared()->snsShareBookWithBookId(datasource_, bookId);
}

void SNSShareManager::snsShareImageInBook_withBookId_withBookTitle_withContent(const Ref<UIImage>& image,
                                                                               const Ref<NSString>& bookId,
                                                                               const Ref<NSString>& bookTitle,
                                                                               const Ref<NSString>& content) {
  SNSShareFlow::shared()->snsShareImageInBook_withBookId_withBookTitle_withContent(datasource_, image, bookId,
                                                                                  bookTitle, content);
}

void SNSShareManager::setShareViewManager(const Ref<SNSShareSheetOperations>& manager) {
  sheet_ = manager;
  if (sheet_) sheet_->setDatasource(datasource_);
}

namespace {
// The store page's title, summary and picture for one target, as the
// text, the description and the picture to fetch.
void TakeFromShareModel(const Ref<NSMutableDictionary>& payload, const char* title, const char* summary,
                        const char* picture) {
  auto params = as<NSDictionary>(shareModelObject(payload));
  if (!params) return;
  auto text = [&](const char* key) { return as<NSString>(params->objectForKey(NSString::fromUTF8(key))); };
  setTextToShare(payload, text(title));
  setDescriptionToShare(payload, text(summary));
  setImageUrlStringToShare(payload, text(picture));
}
}  // namespace

void SNSShareManager::shareTo(NSUInteger type) {
  auto sheet = sheet_;
  auto payload = payload_;
  setSNSType(payload, type);
  if (!sheet) return;
  const SNSShareType share = shareType(payload);
  auto note = digestNotesToShare(payload);
  const bool withNote = share == SNSShareTypeDigest && note && note->length() > 0;
  // Each step runs when the one before has finished.
  auto push = [sheet, payload] {
    checkOrUpdateStringToShare(payload);
    sheet->preparePushShareWithShareInfo(payload);
  };
  switch (type) {
    case SNSTypeSinaWeibo:
      if (share == SNSShareTypeActivity) TakeFromShareModel(payload, "weibo_title", "weibo_summary", "weibo_pic_url");
      if (!sinaWeibo()->isAuthorized()) {
        sheet->presentWeiboConnectView();
        return;
      }
      sheet->prepareBookContent_withComplete(payload, [sheet, payload] {
        checkOrUpdateStringToShare(payload);
        sheet->prepareBookCover_withComplete(payload, [sheet, payload] { sheet->presentSNSShareViewWithShareInfo(payload); });
      });
      return;
    case SNSTypeFacebook:
    case SNSTypeTwitter:
      if (share == SNSShareTypeBook) {
        sheet->prepareBookCover_withComplete(payload, push);
      } else {
        push();
      }
      return;
    case SNSTypeWeixinSession:
    case SNSTypeWeixinTimeline:
      if (share == SNSShareTypeActivity) {
        if (type == SNSTypeWeixinSession) {
          TakeFromShareModel(payload, "wx_title", "wx_summary", "wx_pic_url");
        } else {
          TakeFromShareModel(payload, "wx_friends_title", "wx_friends_summary", "wx_friends_pic_url");
        }
      }
      sheet->prepareBookCover_withComplete(payload, [sheet, payload, share, withNote, push] {
        switch (share) {
          case SNSShareTypeImageInBook:
          case SNSShareTypeReadingStat:
          case SNSShareTypeActivity:
            sheet->preparePushShareWithShareInfo(payload);
            return;
          case SNSShareTypeBook:
            sheet->prepareBookContent_withComplete(payload, push);
            return;
          case SNSShareTypeDigest:
            if (withNote) {
              sheet->presentSNSShareViewWithShareInfo(payload);
            } else {
              push();
            }
            return;
          default:
            return;
        }
      });
      return;
    case SNSTypeVelchatChart:
    case SNSTypeVelchatWall:
      sheet->prepareBookCover_withComplete(payload, [sheet, payload, share, push] {
        if (share == SNSShareTypeBook) {
          sheet->prepareBookContent_withComplete(payload, push);
        } else if (share == SNSShareTypeDigest || share == SNSShareTypeImageInBook || share == SNSShareTypeReadingStat) {
          push();
        }
      });
      return;
    case SNSTypeSorvelFeed:
      if (share == SNSShareTypeBook) {
        sheet->prepareBookCover_withComplete(payload,
                                             [sheet, payload] { sheet->presentSNSShareBookViewWithShareInfo(payload); });
      } else if (withNote) {
        sheet->presentSNSShareViewWithShareInfo(payload);
      } else if (share == SNSShareTypeDigest) {
        sheet->preparePushShareWithShareInfo(payload);
      }
      return;
    default:
      return;
  }
}

void SNSShareManager::snsShareDigest_forBook_bookId_author_withNotes_imageUrl(
    const Ref<NSString>& digest, const Ref<NSString>& bookTitle, const Ref<NSString>& bookId,
    const Ref<NSString>& author, const Ref<NSString>& notes, const Ref<NSString>& imageUrl) {
  auto orEmpty = [](const Ref<NSString>& s) { return s ? s : NSString::string(); };
  auto item = SNSShareDigestText::new_();
  item->content_ = orEmpty(digest);
  item->notes_ = orEmpty(notes);
  payload_->removeAllObjects();
  setShareType(payload_, SNSShareTypeDigest);
  setDigestModelToShare(payload_, item);
  setBookTitleToShare(payload_, orEmpty(bookTitle));
  setBookIdToShare(payload_, orEmpty(bookId));
  setBookAuthorToShare(payload_, orEmpty(author));
  setImageUrlStringToShare(payload_, orEmpty(imageUrl));
  setQuotedTextBeginTag(payload_, NSString_QvWeiboExtend::generateSNSTopicString(Localized("STRING_WEIBO_SORVEL_DIGEST")));
  setQuotedTextEndTag(payload_, NSString::stringWithFormat("《%@》", orEmpty(bookTitle)));
  record();
}

void SNSShareManager::snsShareActivityWith(const Ref<NSDictionary>& params) {
  payload_->removeAllObjects();
  setShareType(payload_, SNSShareTypeActivity);
  setShareModel(payload_, params);
  if (params) setPageUrlStringToShare(payload_, as<NSString>(params->objectForKey("url"_ns)));
  record();
}

void SNSShareManager::snsShareBookWithBookId_imageUrl_title_author_publisher_text_content_summary_bookUrl(
    const Ref<NSString>& bookId, const Ref<NSString>& imageUrl, const Ref<NSString>& title,
    const Ref<NSString>& author, const Ref<NSString>&, const Ref<NSString>& text,
    const Ref<NSString>& content, const Ref<NSString>& summary, const Ref<NSString>& bookUrl) {
  payload_->removeAllObjects();
  setShareType(payload_, SNSShareTypeBook);
  setBookIdToShare(payload_, bookId);
  setImageUrlStringToShare(payload_, imageUrl);
  setBookTitleToShare(payload_, title);
  setBookAuthorToShare(payload_, author);
  setTextToShare(payload_, text);
  setBookContentToShare(payload_, content);
  setDescriptionToShare(payload_, summary);
  setBookUrlStringToShare(payload_, bookUrl);
  record();
}

void SNSShareManager::snsShareReadingStat_andImage(const Ref<NSString>& text, const Ref<UIImage>& image) {
  payload_->removeAllObjects();
  setShareType(payload_, SNSShareTypeReadingStat);
  setTextToShare(payload_, text ? text : NSString::string());
  setImageToShare(payload_, image);
  record();
}

void SNSShareManager::cancelShare() { payload_->removeAllObjects(); }

void SNSShareManager::reset() {
  datasource_.reset();
  evernote_->setDatasource({});
  sheet_.reset();
  cancelShare();
  requests_.clear();
  sinaWeibo_.reset();
  sinaBinded_ = false;
  weiboPost_.reset();
}

NSUInteger SNSShareManager::availableTypes() {
  NSUInteger types = SNSTypeSinaWeibo;
  if (facebook_->facebookAvailable()) types |= SNSTypeFacebook;
  if (twitter_->twitterAvailable()) types |= SNSTypeTwitter;
  if (weixin_->weixinAvaiable()) types |= SNSTypeWeixinSession | SNSTypeWeixinTimeline;
  if (sorvelFeed_->sorvelFeedAvailable()) types |= SNSTypeSorvelFeed;
  return types;
}

void SNSShareManager::shareWithComment_withComplete_withFailed(const Ref<NSString>& comment, ShareComplete complete,
                                                               ShareFailed failed) {
  setNewTextToShare(payload_, comment);
  switch (snsType(payload_)) {
    case SNSTypeSinaWeibo:
      postToWeibo(std::move(complete), std::move(failed));
      return;
    case SNSTypeFacebook:
      facebook_->pushShareToFaceBookWithComplete_withFailed(std::move(complete), std::move(failed));
      return;
    case SNSTypeTwitter:
      twitter_->pushShareToTwitterWithComplete_withFailed(std::move(complete), std::move(failed));
      return;
    case SNSTypeWeixinSession:
    case SNSTypeWeixinTimeline:
      if (sheet_ && snsType(payload_) == SNSTypeWeixinSession && shareType(payload_) == SNSShareTypeBook &&
          isLibraryBook(bookIdToShare(payload_))) {
        // Whether the file itself goes is the user's choice there.
        sheet_->prepareShareLocalBookWithShareInfo_withComplete_withFailed(payload_, std::move(complete),
                                                                           std::move(failed));
        return;
      }
      weixin_->pushShareToWeixin_withComplete_withFailed(false, std::move(complete), std::move(failed));
      return;
    case SNSTypeSorvelFeed:
      sorvelFeed_->pushShareToSorvelWithComplete_withFailed(std::move(complete), std::move(failed));
      return;
    default:
      // A target nobody serves still ends the caller's progress indicator.
      Later(failed, nullptr);
  }
}

void SNSShareManager::shareLocalBook_withComplete_withFailed(bool sendFile, ShareComplete complete, ShareFailed failed) {
  const NSUInteger target = snsType(payload_);
  if (target != SNSTypeWeixinSession && target != SNSTypeWeixinTimeline) {
    Later(failed, nullptr);
    return;
  }
  weixin_->pushShareToWeixin_withComplete_withFailed(sendFile, std::move(complete), std::move(failed));
}

void SNSShareManager::postToWeibo(ShareComplete complete, ShareFailed failed) {
  auto client = sinaWeibo();
  if (!client->isAuthorized()) {
    Later(failed, nullptr);
    return;
  }
  auto comment = newTextToShare(payload_);
  Ref<NSString> text = comment && comment->length() > 0 ? comment : textToShare(payload_);
  // Topics marked in the text go out in the microblog's form.
  if (text) text = NSString::stringWithString(NSString_QvWeiboExtend::replaceSNSTopicString(text, SNSTypeSinaWeibo));
  if (!text || text->length() == 0 || NSString_QvWeiboExtend::weiboContentLength(text) > 140) {
    Later(failed, Localized(text && text->length() > 0 ? "STRING_SEND_TOO_LONG" : "STRING_SEND_TOO_SHORT"));
    return;
  }
  Weak<SNSShareManager> weak = self();
  auto post = [weak, client, text, complete, failed](const Ref<UIImage>& image) {
    auto me = weak.lock();
    if (!me) return;
    auto waiter = WeiboPostWaiter::new_();
    waiter->client = client;
    waiter->previous = client->delegate();
    waiter->done = [weak, complete, failed](bool ok) {
      if (auto m = weak.lock()) m->weiboPost_.reset();
      if (ok) {
        if (complete) complete(nullptr);
      } else if (failed) {
        failed(nullptr);
      }
    };
    me->weiboPost_ = waiter;
    client->setDelegate(Weak<SinaWeiboDelegate>(std::static_pointer_cast<SinaWeiboDelegate>(waiter)));
    if (image) {
      client->post_withImage(text, image);
    } else {
      client->post(text);
    }
  };
  if (shareType(payload_) == SNSShareTypeDigest) {
    // The long image carries the note as edited.
    SNSLongImageRendering::render(comment, payload_, post);
  } else {
    post(imageToShare(payload_));
  }
}

Ref<NSString> SNSShareManager::facebookAccountDescription() { return facebook_->facebookAccountDescription(); }
Ref<NSString> SNSShareManager::twitterAccountDescription() { return twitter_->twitterAccountDescription(); }

Ref<SinaWeibo> SNSShareManager::sinaWeibo() {
  if (!sinaWeibo_) sinaWeibo_ = SinaWeibo::alloc()->init();
  return sinaWeibo_;
}

void SNSShareManager::setSinaWeiboDelegate(const Weak<SinaWeiboDelegate>& delegate) { sinaWeibo()->setDelegate(delegate); }

void SNSShareManager::bindShareAccount_withComplete(NSUInteger kind, std::function<void(const id&)> complete) {
  if (kind == SNSTypeEvernote) {
    evernote_->bindWithComplete(std::move(complete));
    return;
  }
  if (kind != SNSTypeSinaWeibo) return;
  auto client = sinaWeibo();
  // The login page is built off the main thread; the client hands it back
  // there.
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [client] { client->requestRequestToken(); });
}

void SNSShareManager::unbindShareAccount(NSUInteger kind) {
  if (kind == SNSTypeEvernote) {
    evernote_->unbind();
    return;
  }
  if (kind != SNSTypeSinaWeibo) return;
  auto client = sinaWeibo();
  SinaWeibo::setBoundScreenName_forUsername(nullptr, ""_ns);
  if (auto token = client->accessToken()) {
    token->setKey(nullptr);
    token->setSecret(nullptr);
  }
  client->removeOauthDataForUsername(""_ns);
  sinaBinded_ = false;
}

void SNSShareManager::rebindShareAccount_withComplete(NSUInteger kind, std::function<void(const id&)> complete) {
  unbindShareAccount(kind);
  bindShareAccount_withComplete(kind, std::move(complete));
}

NSUInteger SNSShareManager::bindedTypes() {
  sinaAuthorizeUpdate();
  NSUInteger types = sinaBinded_ ? SNSTypeSinaWeibo : 0;
  if (facebook_->facebookBind()) types |= SNSTypeFacebook;
  if (twitter_->twitterBind()) types |= SNSTypeTwitter;
  if (evernote_->isBinded()) types |= SNSTypeEvernote;
  return types;
}

Ref<NSString> SNSShareManager::sinaAccountDescription() {
  sinaAuthorizeUpdate();
  auto name = sinaBinded_ ? SinaWeibo::boundScreenNameForUsername(""_ns) : nullptr;
  if (name && name->length() > 0) return name;
  return NSBundle::mainBundle()->localizedStringForKey_value_table("STRING_READING_SETTING_BIND_SINA_WEIBO"_ns, ""_ns,
                                                                    nullptr);
}

Ref<NSString> SNSShareManager::evernoteAccountDescription() { return evernote_->accountDescription(); }

void SNSShareManager::sinaAuthorizeUpdate() { sinaBinded_ = sinaWeibo()->isAuthorized(); }

void SNSShareManager::sinaGetUser() {
  sinaAuthorizeUpdate();
  sinaWeibo()->getCurrentUser();
}

void SNSShareManager::sinaReceiveAuthorizeCode(const Ref<NSString>& code) {
  sinaWeibo()->requestAccessTokenWithAuthorizeCode(code);
}

void SNSShareManager::sinaUserUpdate() {
  if (shareType(payload_) == SNSShareTypeNone) return;
  record(SNSTypeSinaWeibo);
}

bool SNSShareManager::handleOpenURL_withSNSType(const Ref<NSURL>& url, int32_t snsType) {
  if (snsType != static_cast<int32_t>(SNSTypeSinaWeibo)) return false;
  return sinaWeibo()->handleOpenURL(url);
}
