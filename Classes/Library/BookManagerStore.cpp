// The store's book records, fetched for the screens that buy or download.
#include "Classes/Library/Header/BookManager.h"

#include "Classes/BaseModule/Categories/Header/NSString_QvExtend.h"
#include "Classes/Server/Header/HTTPRequest_QVExtend.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Graphics/Header/UIImage.h"
#include "Platform/Net/Header/ImageDownloadCache.h"

#include <cctype>

bool BookManager::isPlainStoreID(const Ref<NSString>& s) {
  if (!s || s->length() == 0 || s->length() > 128) return false;
  for (char c : s->utf8())
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')) return false;
  return true;
}

Ref<NSDictionary> BookManager::storeBookAnswer(const Ref<NSData>& body) {
  if (!body || body->length() == 0 || body->length() > kStoreAnswerMaxBytes) return nullptr;
  auto answer = as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(body, 0, nullptr));
  if (!answer) return nullptr;
  auto result = as<NSNumber>(answer->objectForKey("result"_ns));
  if (!result || result->doubleValue() != 0) return nullptr;
  return answer;
}

void BookManager::getBookByBookId_completionBlock_failedBlock(const Ref<NSString>& bookID,
                                                              StoreAnswerBlock completion,
                                                              std::function<void()> failed) const {
  auto fail = [failed] {
    if (failed) failed();
  };
  auto root = QVServerURL::sharedInstance()->storeServer();
  auto url = root && isPlainStoreID(bookID)
                 ? NSURL::URLWithString(NSString::stringWithFormat("%@ios/book/%@?toc=0", root, bookID))
                 : nullptr;
  if (!url) {
    // Never within the caller's own call: callers count on the answer coming later.
    dispatch_async(dispatch_get_main_queue(), fail);
    return;
  }
  auto request = HTTPRequest::requestWithURL(url);
  HTTPRequest_QVExtend::appendUserInfo(request);
  Weak<HTTPRequest> weak = request;
  auto done = std::make_shared<bool>(false);
  request->setCompletionBlock([weak, completion, fail, done] {
    if (*done) return;
    *done = true;
    auto r = weak.lock();
    auto answer = r && r->responseStatusCode() == 200 ? storeBookAnswer(r->responseData()) : nullptr;
    if (!answer) return fail();
    if (completion) completion(answer);
  });
  request->setFailedBlock([fail, done] {
    if (*done) return;
    *done = true;
    fail();
  });
  request->startAsynchronous();
}


Ref<NSString> BookManager::getIdByBookId(const Ref<NSString>& bookID) const { return exchangedId(bookID, true); }

void BookManager::exchangedBookId_withCompletion(const Ref<NSString>& bookID,
                                                 std::function<void(const Ref<NSString>&)> completion) const {
  if (auto id = exchangedId(bookID, false); id && completion) completion(id);
}

Ref<NSString> BookManager::exchangedId(const Ref<NSString>& bookID, bool withSource) const {
  auto root = QVServerURL::sharedInstance()->exchangeBookId();
  if (!root || !bookID || bookID->length() == 0) return nullptr;
  auto url = NSURL::URLWithString(NSString::stringWithFormat(withSource ? "%@?source_id=%@&source=1" : "%@?source_id=%@",
                                                             root, NSString::fromUTF8(NSString_QvExtend::qvUnreservedEscaped(bookID))));
  if (!url) return nullptr;
  auto request = HTTPRequest::requestWithURL(url);
  HTTPRequest_QVExtend::appendUserInfo(request);
  request->startSynchronous();
  auto body = request->responseData();
  if (request->responseStatusCode() >= 400 || !body || body->length() > kStoreAnswerMaxBytes) return nullptr;
  auto answer = as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(body, 0, nullptr));
  auto result = answer ? as<NSNumber>(answer->objectForKey("result"_ns)) : nullptr;
  if (!result || result->isBool() || result->doubleValue() != 0) return nullptr;
  auto id = answer->objectForKey("id"_ns);
  if (auto text = as<NSString>(id)) return text->length() ? text : nullptr;
  if (auto n = as<NSNumber>(id); n && !n->isBool() && !n->isReal()) return NSString::stringWithFormat("%lld", n->longLongValue());
  return nullptr;
}

void BookManager::getRelatedBooksByBookId_completionBlock_failedBlock(
    const Ref<NSString>& bookID, std::function<void(const Ref<NSArray>&)> completion,
    std::function<void()> failed) const {
  getBookByBookId_completionBlock_failedBlock(
      bookID,
      [completion](const Ref<NSDictionary>& answer) {
        auto related = as<NSArray>(answer->objectForKey("related"_ns));
        if (completion) completion(related ? related : NSArray::array());
      },
      std::move(failed));
}

// ------------------------------------------------------------ sharing

void BookManager::downloadBookContentWithBookId_withCompletion_failedBlock(const Ref<NSString>& bookID,
                                                                          BookContentBlock completion,
                                                                          std::function<void()> failed) {
  auto fail = [failed] {
    if (failed) failed();
  };
  auto book = bookID ? getBookInfoByBookID(bookID) : nullptr;
  if (!book || book->isLocalBook()) {
    dispatch_async(dispatch_get_main_queue(), fail);
    return;
  }
  if (book->isFictionBook()) {
    Ref<NSString> fictionID = book->bookID();
    Ref<BookManager> me = std::static_pointer_cast<BookManager>(self());
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [me, fictionID, completion, fail] {
      auto answer = me->getFictionInfo_start_end_count_freeOnly(fictionID, nullptr, nullptr, nullptr, false);
      auto result = answer ? as<NSNumber>(answer->objectForKey("result"_ns)) : nullptr;
      auto item = result && result->doubleValue() == 0 ? answer->objectForKeyAs<NSDictionary>("item"_ns) : nullptr;
      Ref<NSMutableDictionary> record = item ? NSMutableDictionary::dictionaryWithDictionary(item) : nullptr;
      // The record says it is a serial, whatever the answer carried.
      if (record && !record->objectForKey("fiction_id"_ns)) record->setObject_forKey(fictionID, "fiction_id"_ns);
      dispatch_async(dispatch_get_main_queue(), [record, completion, fail] {
        if (!record) return fail();
        if (completion) completion(record, as<NSString>(record->objectForKey("summary"_ns)));
      });
    });
    return;
  }
  getBookByBookId_completionBlock_failedBlock(
      bookID,
      [completion](const Ref<NSDictionary>& answer) {
        auto record = answer ? answer->objectForKeyAs<NSDictionary>("book"_ns) : nullptr;
        if (completion) completion(record, record ? as<NSString>(record->objectForKey("content"_ns)) : nullptr);
      },
      fail);
}

void BookManager::downloadBookCover_withComplete_withFail(const Ref<NSString>& url,
                                                          std::function<void(const Ref<UIImage>&)> complete,
                                                          std::function<void()> failed) {
  auto address = url ? NSURL::URLWithString(url) : nullptr;
  if (!address) {
    dispatch_async(dispatch_get_main_queue(), [failed] {
      if (failed) failed();
    });
    return;
  }
  // Each download has its own owner, kept until the answer comes.
  auto owner = NSObject::new_();
  ImageDownloadCache::sharedCache()->loadImageWithURL_forOwner_completion(
      address, owner.get(), [owner, complete, failed](const id& picture, const Ref<NSError>& error, bool) {
        Ref<UIImage> image = as<UIImage>(picture);
        if (!image)
          if (auto bytes = as<NSData>(picture)) image = UIImage::imageWithData(bytes);
        if (error || !image) {
          if (failed) failed();
          return;
        }
        if (complete) complete(image);
      });
}
