#include "Classes/SNS/Header/SNSShareFlow.h"

#include <cstring>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/AccountSettings.h"
#include "Classes/BaseModule/Categories/Header/NSString_QvWeiboExtend.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/SNS/Header/LongWeiboNotesTemplateView.h"
#include "Classes/SNS/Header/NSDictionary_SNSExtend.h"
#include "Classes/SNS/Header/SNSLongImageRendering.h"
#include "Classes/SNS/Share/SharePayload.h"

using namespace NSDictionary_SNSExtend;
using namespace NSMutableDictionary_SNSExtend;

namespace {

Ref<NSMutableDictionary> Payload() { return SNSShareManager::defaultManager()->sharePayload(); }

Ref<NSString> WithoutBookExtension(const Ref<NSString>& title) {
  if (!title) return nullptr;
  for (const char* ext : {".epub", ".txt", ".pdf", ".mobi"})
    if (title->lowercaseString()->hasSuffix(nsstr(ext))) return title->substringToIndex(title->length() - std::strlen(ext));
  return title;
}

}  // namespace

Ref<SNSShareFlow> SNSShareFlow::shared() {
  // Never destroyed: screens may still hold it while the process ends.
  static auto* flow = new Ref<SNSShareFlow>(SNSShareFlow::alloc()->init());
  return *flow;
}

Ref<SNSShareFlow> SNSShareFlow::init() {
  auto me = std::static_pointer_cast<SNSShareFlow>(self());
  viewManager_ = SNSShareViewManager::alloc()->init();
  viewManager_->setDelegate(Weak<SNSShareViewDelegate>(me));
  SNSShareManager::defaultManager()->setShareViewManager(viewManager_);
  // The adapters' tall pictures of a share come from the long-image view.
  if (!SNSLongImageRendering::hasRenderer())
    SNSLongImageRendering::setRenderer([](const Ref<NSString>& content, const Ref<NSMutableDictionary>& info,
                                          SNSLongImageRendering::Completion done) {
      LongWeiboNotesTemplateView::imageWithContent_withShareInfo_withCompletion(content, info, std::move(done));
    });
  return me;
}

void SNSShareFlow::install() {
  auto dispatcher = SNSShareManager::defaultManager();
  auto views = shared()->viewManager();
  if (dispatcher->shareViewManager() != views) dispatcher->setShareViewManager(views);
}

void SNSShareFlow::start(const Weak<SNSShareDatasource>& from) {
  install();
  SNSShareManager::defaultManager()->setDatasource(from);
}

void SNSShareFlow::addCommonInfo(const Ref<NSString>& bookId) {
  auto payload = Payload();
  auto hub = AccountManager::sharedManager();
  if (auto settings = hub ? hub->accountSetting() : nullptr) {
    auto card = NSMutableDictionary::dictionary();
    if (auto nick = settings->userNickname()) card->setObject_forKey(nick, "nick"_ns);
    if (auto icon = settings->userIconUrl()) card->setObject_forKey(icon, "icon"_ns);
    if (card->count() > 0) setUserInfoToShare(payload, card);
  }
  auto library = hub ? hub->bookManager() : nullptr;
  auto book = library && bookId ? library->getBookInfoByBookID(bookId) : nullptr;
  if (!book) {
    if (auto title = bookTitleToShare(payload)) setBookTitleToShare(payload, WithoutBookExtension(title));
    return;
  }
  if (SharePayload::empty(bookTitleToShare(payload))) setBookTitleToShare(payload, WithoutBookExtension(book->title()));
  else setBookTitleToShare(payload, WithoutBookExtension(bookTitleToShare(payload)));
  if (SharePayload::empty(bookAuthorToShare(payload))) setBookAuthorToShare(payload, book->author());
  if (auto file = AccountManager::bookCoverFile(bookId)) setBookCoverToShare(payload, UIImage::imageWithContentsOfFile(file));
}

void SNSShareFlow::snsShareDigest_withBookId_withBookTitle(const Weak<SNSShareDatasource>& from, const id& digest,
                                                           const Ref<NSString>& bookId, const Ref<NSString>& bookTitle) {
  start(from);
  auto payload = Payload();
  payload->removeAllObjects();
  setShareType(payload, SNSShareTypeDigest);
  setDigestModelToShare(payload, digest);
  setBookIdToShare(payload, bookId);
  setBookTitleToShare(payload, bookTitle);
  addCommonInfo(bookId);
  auto title = bookTitleToShare(payload);
  setQuotedTextBeginTag(payload, NSString_QvWeiboExtend::generateSNSTopicString(SharePayload::Localized("STRING_WEIBO_SORVEL_DIGEST")));
  setQuotedTextEndTag(payload, NSString::stringWithFormat("《%@》", title ? title : ""_ns));
  viewManager_->presentSNSSelectView();
}

void SNSShareFlow::snsShareBookWithBookId(const Weak<SNSShareDatasource>& from, const Ref<NSString>& bookId) {
  start(from);
  auto payload = Payload();
  payload->removeAllObjects();
  setShareType(payload, SNSShareTypeBook);
  setBookIdToShare(payload, bookId);
  addCommonInfo(bookId);
  if (auto file = bookId ? AccountManager::bookCoverFile(bookId) : nullptr)
    setImageToShare(payload, UIImage::imageWithContentsOfFile(file));
  viewManager_->presentSNSSelectView();
}

void SNSShareFlow::snsShareImageInBook_withBookId_withBookTitle_withContent(const Weak<SNSShareDatasource>& from,
                                                                           const Ref<UIImage>& image,
                                                                           const Ref<NSString>& bookId,
                                                                           const Ref<NSString>& bookTitle,
                                                                           const Ref<NSString>& content) {
  start(from);
  auto payload = Payload();
  payload->removeAllObjects();
  setShareType(payload, SNSShareTypeImageInBook);
  setImageToShare(payload, image);
  setBookIdToShare(payload, bookId);
  setBookTitleToShare(payload, bookTitle);
  setDescriptionToShare(payload, content);
  addCommonInfo(bookId);
  auto title = bookTitleToShare(payload);
  setQuotedTextBeginTag(payload, NSString_QvWeiboExtend::generateSNSTopicString(SharePayload::Localized("STRING_WEIBO_SORVEL_DIGEST")));
  setQuotedTextEndTag(payload, NSString::stringWithFormat("《%@》", title ? title : ""_ns));
  viewManager_->presentSNSSelectView();
}

NSUInteger SNSShareFlow::availableTypes() { return SNSShareManager::defaultManager()->availableTypes(); }

void SNSShareFlow::shareTo(NSUInteger type) { SNSShareManager::defaultManager()->shareTo(type); }

void SNSShareFlow::shareWithComment_withComplete_withFailed(const Ref<NSString>& comment, Handler complete,
                                                            Handler failed) {
  SNSShareManager::defaultManager()->shareWithComment_withComplete_withFailed(comment, std::move(complete), std::move(failed));
}

void SNSShareFlow::shareLocalBook_withComplete_withFailed(bool sendFile, Handler complete, Handler failed) {
  SNSShareManager::defaultManager()->shareLocalBook_withComplete_withFailed(sendFile, std::move(complete), std::move(failed));
}

void SNSShareFlow::cancelShare() { SNSShareManager::defaultManager()->cancelShare(); }
