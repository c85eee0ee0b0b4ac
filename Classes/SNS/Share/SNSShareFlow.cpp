#include "Classes/SNS/Header/SNSShareFlow.h"

#include <cstring>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/AccountSettings.h"
#include "Classes/BaseModule/Categories/Header/NSString_QvWeiboExtend.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/SNS/Header/LongWeiboNotesTemplateView.h"
#include "Classes/SNS/Header/NSDictionary_SNSExtend.h"
#include "Classes/SNS/Header/SNSLongImageRendering.h"
#include "Classes/SNS/Header/SinaWeibo.h"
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

// A store activity's texts and picture for the chosen platform ("weibo",
// "wx" or "wx_friends"), as its page gave them.
void TakeActivity(const Ref<NSMutableDictionary>& payload, const char* prefix) {
  auto model = as<NSDictionary>(shareModelObject(payload));
  if (!model) return;
  auto field = [&](const char* name) {
    return as<NSString>(model->objectForKey(NSString::fromUTF8(std::string(prefix) + "_" + name)));
  };
  if (auto title = field("title")) setTextToShare(payload, title);
  if (auto summary = field("summary")) setDescriptionToShare(payload, summary);
  if (auto picture = field("pic_url")) setImageUrlStringToShare(payload, picture);
}

bool DigestHasNote(const Ref<NSDictionary>& payload) {
  auto note = SharePayload::digestNotes(payload);
  return note && note->length() > 0;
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
  // The adapters' tall pictures of a share come from the long-image view.
  if (!SNSLongImageRendering::hasRenderer())
    SNSLongImageRendering::setRenderer([](const Ref<NSString>& content, const Ref<NSMutableDictionary>& info,
                                          SNSLongImageRendering::Completion done) {
      LongWeiboNotesTemplateView::imageWithContent_withShareInfo_withCompletion(content, info, std::move(done));
    });
  return me;
}

void SNSShareFlow::setDatasource(const Weak<SNSShareDatasource>& d) {
  SNSShareManager::defaultManager()->setDatasource(d);
  viewManager_->setDatasource(d);
}

void SNSShareFlow::presentSNSSelectView() {
  // A starter that set the dispatcher's data source directly is the
  // screen to present over.
  if (auto source = SNSShareManager::defaultManager()->datasource())
    viewManager_->setDatasource(Weak<SNSShareDatasource>(source));
  viewManager_->presentSNSSelectView();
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

void SNSShareFlow::snsShareDigest_withBookId_withBookTitle(const id& digest, const Ref<NSString>& bookId,
                                                           const Ref<NSString>& bookTitle) {
  auto payload = Payload();
  payload->removeAllObjects();
  setShareType(payload, SNSShareTypeDigest);
  setDigestModelToShare(payload, digest);
  setBookIdToShare(payload, bookId);
  setBookTitleToShare(payload, bookTitle);
  addCommonInfo(bookId);
  auto title = bookTitleToShare(payload);
  setQuotedTextBeginTag(payload, NSString_QvWeiboExtend::generateSNSTopicString(SharePayload::Text("STRING_WEIBO_SORVEL_DIGEST")));
  setQuotedTextEndTag(payload, NSString::stringWithFormat("《%@》", title ? title : ""_ns));
  presentSNSSelectView();
}

void SNSShareFlow::snsShareBookWithBookId(const Ref<NSString>& bookId) {
  auto payload = Payload();
  payload->removeAllObjects();
  setShareType(payload, SNSShareTypeBook);
  setBookIdToShare(payload, bookId);
  addCommonInfo(bookId);
  if (auto file = bookId ? AccountManager::bookCoverFile(bookId) : nullptr)
    setImageToShare(payload, UIImage::imageWithContentsOfFile(file));
  presentSNSSelectView();
}

void SNSShareFlow::snsShareImageInBook_withBookId_withBookTitle_withContent(const Ref<UIImage>& image,
                                                                           const Ref<NSString>& bookId,
                                                                           const Ref<NSString>& bookTitle,
                                                                           const Ref<NSString>& content) {
  auto payload = Payload();
  payload->removeAllObjects();
  setShareType(payload, SNSShareTypeImageInBook);
  setImageToShare(payload, image);
  setBookIdToShare(payload, bookId);
  setBookTitleToShare(payload, bookTitle);
  setDescriptionToShare(payload, content);
  addCommonInfo(bookId);
  auto title = bookTitleToShare(payload);
  setQuotedTextBeginTag(payload, NSString_QvWeiboExtend::generateSNSTopicString(SharePayload::Text("STRING_WEIBO_SORVEL_DIGEST")));
  setQuotedTextEndTag(payload, NSString::stringWithFormat("《%@》", title ? title : ""_ns));
  presentSNSSelectView();
}

NSUInteger SNSShareFlow::availableTypes() { return SNSShareManager::defaultManager()->availableTypes(); }

void SNSShareFlow::shareTo(NSUInteger type) {
  auto payload = Payload();
  setSNSType(payload, type);
  const SNSShareType what = shareType(payload);
  Ref<SNSShareViewManager> views = viewManager_;
  auto push = [views, payload] {
    checkOrUpdateStringToShare(payload);
    views->preparePushShareWithShareInfo(payload);
  };
  switch (type) {
    case SNSTypeSinaWeibo:
      if (what == SNSShareTypeActivity) TakeActivity(payload, "weibo");
      if (!SNSShareManager::defaultManager()->sinaWeibo()->isAuthorized()) return views->presentWeiboConnectView();
      views->prepareBookContent_withComplete(payload, [views, payload] {
        checkOrUpdateStringToShare(payload);
        views->prepareBookCover_withComplete(payload, [views, payload] { views->presentSNSShareViewWithShareInfo(payload); });
      });
      return;
    case SNSTypeFacebook:
    case SNSTypeTwitter:
      if (what == SNSShareTypeBook) return views->prepareBookCover_withComplete(payload, push);
      return push();
    case SNSTypeWeixinSession:
    case SNSTypeWeixinTimeline:
      if (what == SNSShareTypeActivity) TakeActivity(payload, type == SNSTypeWeixinSession ? "wx" : "wx_friends");
      views->prepareBookCover_withComplete(payload, [views, payload, what, push] {
        switch (what) {
          case SNSShareTypeImageInBook:
          case SNSShareTypeReadingStat:
          case SNSShareTypeActivity: return views->preparePushShareWithShareInfo(payload);
          case SNSShareTypeBook: return views->prepareBookContent_withComplete(payload, push);
          case SNSShareTypeDigest:
            if (DigestHasNote(payload)) return views->presentSNSShareViewWithShareInfo(payload);
            return push();
          default: return;
        }
      });
      return;
    case SNSTypeVelchatChart:
    case SNSTypeVelchatWall:
      views->prepareBookCover_withComplete(payload, [views, payload, what, push] {
        if (what == SNSShareTypeBook) return views->prepareBookContent_withComplete(payload, push);
        if (what == SNSShareTypeDigest || what == SNSShareTypeImageInBook || what == SNSShareTypeReadingStat) push();
      });
      return;
    case SNSTypeSorvelFeed:
      if (what == SNSShareTypeBook)
        return views->prepareBookCover_withComplete(payload, [views, payload] { views->presentSNSShareBookViewWithShareInfo(payload); });
      if (what == SNSShareTypeDigest) {
        if (DigestHasNote(payload)) return views->presentSNSShareViewWithShareInfo(payload);
        return views->preparePushShareWithShareInfo(payload);
      }
      return;
    default:
      return;
  }
}

void SNSShareFlow::shareWithComment_withComplete_withFailed(const Ref<NSString>& comment, Handler complete,
                                                            Handler failed) {
  auto payload = Payload();
  // A book of the device's own library goes to a chat as its file or its
  // name, as the user chooses.
  if (shareType(payload) == SNSShareTypeBook && snsType(payload) == SNSTypeWeixinSession) {
    auto hub = AccountManager::sharedManager();
    auto library = hub ? hub->bookManager() : nullptr;
    auto bookId = bookIdToShare(payload);
    if (library && bookId && library->isLocalBook(bookId)) {
      setNewTextToShare(payload, comment);
      return viewManager_->prepareShareLocalBookWithShareInfo_withComplete_withFailed(payload, std::move(complete),
                                                                                      std::move(failed));
    }
  }
  SNSShareManager::defaultManager()->shareWithComment_withComplete_withFailed(comment, std::move(complete), std::move(failed));
}

void SNSShareFlow::shareLocalBook_withComplete_withFailed(bool sendFile, Handler complete, Handler failed) {
  SNSShareManager::defaultManager()->shareLocalBook_withComplete_withFailed(sendFile, std::move(complete), std::move(failed));
}

void SNSShareFlow::cancelShare() { SNSShareManager::defaultManager()->cancelShare(); }
