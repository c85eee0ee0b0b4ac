#include "Classes/SNS/Header/SNSShareManager.h"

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
}
