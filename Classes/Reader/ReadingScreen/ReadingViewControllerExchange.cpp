// The reading-data exchange with the service, the comment count of a store
// book and the book's cover and title.
#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/EngineBridge/Header/QVBookWrapper.h"
#include "Classes/Reader/Bars/Header/ReadingViewTopView.h"
#include "Classes/Reader/CatalogPanel/Header/CatalogListViewController.h"
#include "Classes/Reader/Header/ReadingViewDataSource.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Classes/ReadingData/Header/ReadingDataModel.h"
#include "Classes/ReadingData/Header/SyncManager.h"
#include "Classes/Server/Header/HTTPRequest_QVExtend.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Foundation/Header/NSCharacterSet.h"
#include "Platform/Foundation/Header/NSValue.h"

namespace {

// Both answers are a few bytes; anything larger is not the service's.
constexpr size_t kMaxAnswerBytes = 64 * 1024;

// The book id goes into a query value and a path segment: only the
// unreserved characters stay as they are.
Ref<NSString> escaped(const Ref<NSString>& s) {
  static const auto unreserved = NSCharacterSet::characterSetWithCharactersInString(
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~"_ns);
  auto out = s ? s->stringByAddingPercentEncodingWithAllowedCharacters(unreserved) : nullptr;
  return out ? out : ""_ns;
}

Ref<NSDictionary> answerObject(const std::string& body) {
  if (body.empty() || body.size() > kMaxAnswerBytes) return nullptr;
  auto data = NSData::dataWithBytes_length(body.data(), body.size());
  return as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(data, 0, nullptr));
}

std::string bodyOf(const Ref<HTTPRequest>& r) {
  auto data = r ? r->responseData() : nullptr;
  if (!data || data->length() == 0 || data->length() > kMaxAnswerBytes) return {};
  return std::string(static_cast<const char*>(data->bytes()), data->length());
}

bool plainToken(const std::string& s) {
  if (s.empty() || s.size() > 128) return false;
  for (unsigned char c : s)
    if (!(std::isalnum(c) || c == '-' || c == '_')) return false;
  return true;
}

}  // namespace

Ref<NSString> ReadingViewController::exchangeIdFromAnswer(const std::string& body) {
  auto answer = answerObject(body);
  if (!answer) return nullptr;
  id value = answer->objectForKey("id"_ns);
  Ref<NSString> text = as<NSString>(value);
  if (!text) {
    auto number = as<NSNumber>(value);
    if (!number) return nullptr;
    text = number->stringValue();
  }
  return text && plainToken(text->utf8()) ? text : nullptr;
}

Ref<NSString> ReadingViewController::commentTotalFromAnswer(const std::string& body) {
  auto answer = answerObject(body);
  if (!answer) return nullptr;
  id value = answer->objectForKey("total"_ns);
  if (auto number = as<NSNumber>(value)) return number->stringValue();
  if (auto text = as<NSString>(value)) return text;
  return nullptr;
}

void ReadingViewController::updateReadingData() {
  auto hub = AccountManager::sharedManager();
  if (hub->isLoggedIn()) {
    if (auto sync = hub->syncManager(); sync && readingDataModel_) {
      sync->updateProgress_currentPositon_ignoreDeviceID(readingDataModel_, currentFlowPosition(),
                                                         readingDataModel_->firstOpen());
      sync->updateReadingData(readingDataModel_);
    }
  } else {
    delayPromoteDownloadFontIfNeed();
  }
  updateBookCommentCount();
}

void ReadingViewController::commitReadingData() {
  auto hub = AccountManager::sharedManager();
  if (!hub->isLoggedIn() || !readingDataModel_ || !readingDataSource_) return;
  auto sync = hub->syncManager();
  if (!sync) return;
  sync->commitProgressWithJson_dataSource(readingDataModel_, readingDataSource_.get());
  Ref<NSArray> digests;
  if (hub->userSetting()->shouldAutoSyncEvernote() && catalogController_)
    digests = catalogController_->getDigestItemsForExport();
  sync->commitReadingData_dataSource_digestItems(readingDataModel_, readingDataSource_.get(), digests);
}

void ReadingViewController::settingViewControllerAccountLoginFinish(const Ref<UIViewController>& sheet) {
  updateReadingData();
  QVForSettingViewController::settingViewControllerAccountLoginFinish(sheet);
}

void ReadingViewController::settingViewControllerAccountSignupFinish(const Ref<UIViewController>& sheet) {
  commitReadingData();
  QVForSettingViewController::settingViewControllerAccountSignupFinish(sheet);
}

void ReadingViewController::getNewBookId(std::function<void(const Ref<NSString>&)> completion) {
  if (!completion || !commentEnabled()) return;
  auto root = QVServerURL::sharedInstance()->storeServer();
  if (!root) return;
  auto url = NSURL::URLWithString(root->stringByAppendingFormat("lib/exchange_id?source_id=%@", escaped(bookId_)));
  if (!url) return;
  auto request = HTTPRequest::requestWithURL(url);
  HTTPRequest_QVExtend::appendUserInfo(request);
  Weak<HTTPRequest> weak = request;
  request->setCompletionBlock([weak, completion] {
    auto r = weak.lock();
    auto id = r && r->responseStatusCode() == 200 ? exchangeIdFromAnswer(bodyOf(r)) : nullptr;
    completion(id ? id : ""_ns);
  });
  request->startAsynchronous();
}

void ReadingViewController::updateBookCommentCount() {
  if (!commentEnabled()) return;
  Weak<ReadingViewController> weakSelf = std::static_pointer_cast<ReadingViewController>(self());
  getNewBookId([weakSelf](const Ref<NSString>& newId) {
    if (!newId || newId->length() == 0) return;
    auto root = QVServerURL::sharedInstance()->storeServer();
    if (!root) return;
    auto url = NSURL::URLWithString(root->stringByAppendingFormat("comment/book/%@?count=0", escaped(newId)));
    if (!url) return;
    auto request = HTTPRequest::requestWithURL(url);
    HTTPRequest_QVExtend::appendUserInfo(request);
    Weak<HTTPRequest> weak = request;
    request->setCompletionBlock([weak, weakSelf] {
      auto r = weak.lock();
      auto me = weakSelf.lock();
      if (!r || !me || r->responseStatusCode() != 200) return;
      auto total = commentTotalFromAnswer(bodyOf(r));
      if (!total) return;
      me->commentCount_ = total;
      if (me->topReadingToolBar_) me->topReadingToolBar_->commentNum(total);
    });
    request->startAsynchronous();
  });
}

Ref<UIImage> ReadingViewController::coverImage() {
  auto wrapper = readingDataSource_ ? readingDataSource_->bookWrapper() : nullptr;
  return wrapper ? wrapper->getBookCover() : nullptr;
}

Ref<NSString> ReadingViewController::bookTitle() {
  return readingDataSource_ ? readingDataSource_->getBookTitle() : nullptr;
}
