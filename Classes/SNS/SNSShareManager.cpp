#include "Classes/SNS/Header/SNSShareManager.h"

#include "Classes/SNS/Header/SinaWeibo.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Graphics/Header/UIImage.h"

#include "Platform/Foundation/Header/NSValue.h"

Ref<SNSShareManager> SNSShareManager::defaultManager() {
  // Never destroyed: screens may still hold it while the process ends.
  static auto* manager = new Ref<SNSShareManager>(SNSShareManager::new_());
  return *manager;
}

void SNSShareManager::snsShareDigest_forBook_bookId_author_withNotes_imageUrl(
    const Ref<NSString>& digest, const Ref<NSString>& bookTitle, const Ref<NSString>& bookId,
    const Ref<NSString>& author, const Ref<NSString>& notes, const Ref<NSString>& imageUrl) {
  auto orEmpty = [](const Ref<NSString>& s) { return s ? s : NSString::string(); };
  auto item = NSDictionary::of(
      {{kSNSShareKeyDigestText, orEmpty(digest)}, {kSNSShareKeyDigestNotes, orEmpty(notes)}});
  payload_ = NSDictionary::of({{kSNSShareKeyType, box(static_cast<long long>(kSNSShareTypeDigest))},
                               {kSNSShareKeyDigest, item},
                               {kSNSShareKeyBookTitle, orEmpty(bookTitle)},
                               {kSNSShareKeyBookId, orEmpty(bookId)},
                               {kSNSShareKeyAuthor, orEmpty(author)},
                               {kSNSShareKeyImageUrl, orEmpty(imageUrl)}});
  auto source = datasource_.lock();
  requests_.push_back({payload_, source ? source->currentViewControllerForSNSShare() : nullptr});
}

void SNSShareManager::snsShareActivityWith(const Ref<NSDictionary>& params) {
  auto payload = NSMutableDictionary::dictionary();
  payload->setObject_forKey(box(static_cast<long long>(kSNSShareTypeActivity)), kSNSShareKeyType);
  if (params) payload->setObject_forKey(params, "params"_ns);
  payload_ = payload;
  auto source = datasource_.lock();
  requests_.push_back({payload_, source ? source->currentViewControllerForSNSShare() : nullptr});
}

void SNSShareManager::snsShareBookWithBookId_imageUrl_title_author_publisher_text_content_summary_bookUrl(
    const Ref<NSString>& bookId, const Ref<NSString>& imageUrl, const Ref<NSString>& title,
    const Ref<NSString>& author, const Ref<NSString>& publisher, const Ref<NSString>& text,
    const Ref<NSString>& content, const Ref<NSString>& summary, const Ref<NSString>& bookUrl) {
  auto payload = NSMutableDictionary::dictionary();
  payload->setObject_forKey(box(static_cast<long long>(kSNSShareTypeStoreBook)), kSNSShareKeyType);
  auto put = [&payload](const Ref<NSString>& value, const Ref<NSString>& key) {
    if (value) payload->setObject_forKey(value, key);
  };
  put(bookId, kSNSShareKeyBookId);
  put(imageUrl, kSNSShareKeyImageUrl);
  put(title, kSNSShareKeyBookTitle);
  put(author, kSNSShareKeyAuthor);
  put(publisher, "publisher"_ns);
  put(text, "text"_ns);
  put(content, "content"_ns);
  put(summary, "summary"_ns);
  put(bookUrl, "book_url"_ns);
  payload_ = payload;
  auto source = datasource_.lock();
  requests_.push_back({payload_, source ? source->currentViewControllerForSNSShare() : nullptr});
}

void SNSShareManager::snsShareReadingStat_andImage(const Ref<NSString>& text, const Ref<UIImage>& image) {
  auto payload = NSMutableDictionary::of({{kSNSShareKeyType, box(static_cast<long long>(kSNSShareTypeReadingStat))},
                                          {kSNSShareKeyText, text ? text : NSString::string()}});
  if (image) payload->setObject_forKey(image, kSNSShareKeyImage);
  payload_ = payload;
  auto source = datasource_.lock();
  requests_.push_back({payload_, source ? source->currentViewControllerForSNSShare() : nullptr});
}

void SNSShareManager::cancelShare() { payload_ = NSDictionary::dictionary(); }

void SNSShareManager::reset() {
  datasource_.reset();
  cancelShare();
  requests_.clear();
  sinaWeibo_.reset();
  sinaBinded_ = false;
}

Ref<SinaWeibo> SNSShareManager::sinaWeibo() {
  if (!sinaWeibo_) sinaWeibo_ = SinaWeibo::alloc()->init();
  return sinaWeibo_;
}

void SNSShareManager::setSinaWeiboDelegate(const Weak<SinaWeiboDelegate>& delegate) { sinaWeibo()->setDelegate(delegate); }

void SNSShareManager::bindShareAccount_withComplete(NSUInteger kind, std::function<void(const id&)>) {
  if (kind != SNSTypeSinaWeibo) return;
  auto client = sinaWeibo();
  // The login page is built off the main thread; the client hands it back
  // there.
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [client] { client->requestRequestToken(); });
}

void SNSShareManager::unbindShareAccount(NSUInteger kind) {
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
  return sinaBinded_ ? SNSTypeSinaWeibo : 0;
}

Ref<NSString> SNSShareManager::sinaAccountDescription() {
  sinaAuthorizeUpdate();
  auto name = sinaBinded_ ? SinaWeibo::boundScreenNameForUsername(""_ns) : nullptr;
  if (name && name->length() > 0) return name;
  return NSBundle::mainBundle()->localizedStringForKey_value_table("STRING_READING_SETTING_BIND_SINA_WEIBO"_ns, ""_ns,
                                                                    nullptr);
}

Ref<NSString> SNSShareManager::evernoteAccountDescription() {
  return NSBundle::mainBundle()->localizedStringForKey_value_table("STRING_READING_SETTING_BIND_EVERNOTE"_ns, ""_ns,
                                                                    nullptr);
}

void SNSShareManager::sinaAuthorizeUpdate() { sinaBinded_ = sinaWeibo()->isAuthorized(); }

void SNSShareManager::sinaGetUser() {
  sinaAuthorizeUpdate();
  sinaWeibo()->getCurrentUser();
}

void SNSShareManager::sinaReceiveAuthorizeCode(const Ref<NSString>& code) {
  sinaWeibo()->requestAccessTokenWithAuthorizeCode(code);
}

void SNSShareManager::sinaUserUpdate() {
  auto type = as<NSNumber>(payload_->objectForKey(kSNSShareKeyType));
  if (!type || type->longLongValue() == 0) return;
  auto source = datasource_.lock();
  requests_.push_back({payload_, source ? source->currentViewControllerForSNSShare() : nullptr, SNSTypeSinaWeibo});
}

bool SNSShareManager::handleOpenURL_withSNSType(const Ref<NSURL>& url, int32_t snsType) {
  if (snsType != static_cast<int32_t>(SNSTypeSinaWeibo)) return false;
  return sinaWeibo()->handleOpenURL(url);
}
