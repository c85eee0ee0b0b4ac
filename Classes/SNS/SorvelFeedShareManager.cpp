#include "Classes/SNS/Header/SorvelFeedShareManager.h"

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/AccountSettings.h"
#include "Classes/EngineBridge/Header/DocUtil.h"
#include "Classes/Library/Header/BookInfo.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/SNS/Header/NSDictionary_SNSExtend.h"
#include "Classes/SNS/Header/SorvelFeedHelper.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Foundation/Header/Dispatch.h"

using namespace NSDictionary_SNSExtend;

namespace {
constexpr NSInteger kFeedTypeNote = 1;
constexpr NSInteger kFeedTypeBook = 2;

Ref<NSString> OrEmpty(const Ref<NSString>& s) { return s ? s : NSString::string(); }
}  // namespace

bool SorvelFeedShareManager::sorvelFeedAvailable() const {
  auto info = dictShareInfo_;
  const SNSShareType share = shareType(info);
  if (share == SNSShareTypeImageInBook || share == SNSShareTypeReadingStat) return false;
  auto hub = AccountManager::sharedManager();
  if (!hub->isLoggedIn()) return false;
  auto settings = hub->accountSetting();
  if (!settings || !settings->isVkAccount()) return false;
  auto bookId = bookIdToShare(info);
  if (!bookId || bookId->length() == 0) return false;
  if (share != SNSShareTypeDigest && share != SNSShareTypeBook) return false;
  auto books = hub->bookManager();
  auto record = books ? books->getBookInfoByBookID(bookId) : nullptr;
  // Books of the device's own library and serials have no place in the feed.
  if (record) return !record->isLocalBook() && !record->isFictionBook();
  return share == SNSShareTypeBook || (books && books->isPurchasedBook(bookId));
}

void SorvelFeedShareManager::pushShareToSorvelWithComplete_withFailed(Complete complete,
                                                                      Failed failed) {
  auto info = dictShareInfo_;
  if (!sorvelFeedAvailable()) {
    dispatch_async(dispatch_get_main_queue(), [failed] {
      if (failed) failed(nullptr);
    });
    return;
  }
  if (shareType(info) == SNSShareTypeBook) {
    shareContent_withType_complete_failed(newTextToShare(info), kFeedTypeBook, complete, failed);
    return;
  }
  auto post = NSMutableDictionary::dictionary();
  if (digestModelObject(info)) {
    post->setObject_forKey(OrEmpty(DocUtil::autoCHTString(digestContentToShare(info))),
                           "reftext"_ns);
    post->setObject_forKey(OrEmpty(DocUtil::autoCHTString(digestNotesToShare(info))), "notes"_ns);
  } else {
    post->setObject_forKey(OrEmpty(textToShare(info)), "reftext"_ns);
  }
  auto json = NSJSONSerialization::dataWithJSONObject_options_error(post, 0, nullptr);
  auto text = json ? NSString::alloc()->initWithData_encoding(json, NSUTF8StringEncoding) : nullptr;
  shareContent_withType_complete_failed(text, kFeedTypeNote, complete, failed);
}

void SorvelFeedShareManager::shareContent_withType_complete_failed(const Ref<NSString>& content,
                                                                   NSInteger type,
                                                                   Complete complete,
                                                                   Failed failed) {
  auto helper = AccountManager::sharedManager()->sorvelFeedHelper();
  if (!helper) {
    dispatch_async(dispatch_get_main_queue(), [failed] {
      if (failed) failed(nullptr);
    });
    return;
  }
  auto data = NSMutableDictionary::dictionary();
  data->setObject_forKey(OrEmpty(bookIdToShare(dictShareInfo_)), "book_id"_ns);
  data->setObject_forKey(OrEmpty(content), "data"_ns);
  helper->addFeedWithType_data_complete_failed(
      type, data,
      [complete] {
        if (complete) complete(nullptr);
      },
      // The feed's code is not passed on: the caller shows its server error.
      [failed](NSInteger) {
        if (failed) failed(nullptr);
      });
}
