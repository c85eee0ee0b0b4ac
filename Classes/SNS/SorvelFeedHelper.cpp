#include "Classes/SNS/Header/SorvelFeedHelper.h"

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/SNS/SNSValues.h"
#include "Classes/Server/Header/HTTPRequest_QVExtend.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Net/Header/HTTPRequest.h"

void SorvelFeedHelper::registerWithAccountManager() {
  AccountManager::registerMaker<AccountManagerSlot::sorvelFeedHelper, SorvelFeedHelper>(
      [](const Ref<AccountManager>& hub) { return SorvelFeedHelper::alloc()->initWithAccountManager(hub); });
}

Ref<SorvelFeedHelper> SorvelFeedHelper::initWithAccountManager(const Ref<AccountManager>& hub) {
  hub_ = hub;
  return std::static_pointer_cast<SorvelFeedHelper>(self());
}

void SorvelFeedHelper::addFeedWithType_data_complete_failed(NSInteger type, const Ref<NSDictionary>& data,
                                                            std::function<void()> complete,
                                                            std::function<void(NSInteger)> failed) {
  auto server = QVServerURL::sharedInstance();
  auto urlText = type == 1 ? server->feedAdd() : type == 2 ? server->feedAddBook() : nullptr;
  auto url = urlText ? NSURL::URLWithString(urlText) : nullptr;
  if (!url) {
    dispatch_async(dispatch_get_main_queue(), [failed] {
      if (failed) failed(-1);
    });
    return;
  }
  auto r = HTTPFormRequest::requestWithURL(url);
  r->setRequestMethod("POST"_ns);
  if (data)
    // Held here: a range over *temporary would dangle.
    for (auto keys = data->allKeys(); const id& key : *keys) {
      auto name = as<NSString>(key);
      auto value = SNSValues::textOf(data->objectForKey(key));
      // Only texts and numbers make form fields.
      if (name && value) r->addPostValue_forKey(value, name);
    }
  r->addRequestHeader_value("accept"_ns, "application/json"_ns);
  HTTPRequest_QVExtend::appendUserInfo(r);
  Weak<HTTPRequest> weak = r;
  r->setCompletionBlock([weak, complete, failed] {
    auto req = weak.lock();
    auto body = req ? req->responseData() : nullptr;
    auto answer = body && body->length() <= kMaxAnswerBytes
                      ? as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(body, 0, nullptr))
                      : nullptr;
    if (!req || req->responseStatusCode() >= 400 || !answer) {
      if (failed) failed(-1);
      return;
    }
    const int64_t result = SNSValues::int64Or(answer->objectForKey("result"_ns), 0);
    if (result == 0) {
      if (complete) complete();
    } else if (failed) {
      failed(static_cast<NSInteger>(result));
    }
  });
  r->setFailedBlock([failed] {
    if (failed) failed(-1);
  });
  r->startAsynchronous();
}
