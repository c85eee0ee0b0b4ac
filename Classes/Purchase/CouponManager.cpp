#include "Classes/Purchase/Header/CouponManager.h"

#include <algorithm>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/BaseModule/Categories/Header/NSDictionary_QvAnswer.h"
#include "Classes/Server/Header/HTTPRequest_QVExtend.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Foundation/Header/NSDate.h"
#include "Platform/Net/Header/HTTPRequest.h"

namespace {

namespace Answer = NSDictionary_QvAnswer;

// A number of a coupon; 0 when absent or unreadable.
double numberOf(const Ref<NSDictionary>& d, const char* key, bool* present = nullptr) {
  double x = 0;
  const bool read = Answer::realOf(d, key, &x) == Answer::Field::Read;
  if (present) *present = read;
  return read ? x : 0;
}

}  // namespace

void CouponManager::registerWithAccountManager() {
  AccountManager::registerMaker<AccountManagerSlot::couponManager, CouponManager>(
      [](const Ref<AccountManager>& hub) { return CouponManager::alloc()->initWithAccountManager(hub); });
}

Ref<CouponManager> CouponManager::initWithAccountManager(const Ref<AccountManager>& hub) {
  NSObject::init();
  hub_ = hub;
  return std::static_pointer_cast<CouponManager>(self());
}

Ref<NSArray> CouponManager::couponsOfAnswer(NSInteger status, const Ref<NSData>& body, double now, NSInteger* code) {
  NSInteger ignored = 0;
  if (!code) code = &ignored;
  *code = kNoResult;
  if (status >= 400 || status == 0 || !body || body->length() == 0 || body->length() > kAnswerMaxBytes) return nullptr;
  auto answer = as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(body, 0, nullptr));
  if (!answer) return nullptr;
  // No result counts as success; one that is no code fails the answer.
  long long result = 0;
  switch (Answer::wholeNumberOf(answer, "result", &result)) {
    case Answer::Field::Refused: return nullptr;
    case Answer::Field::Read:
      if (result != 0) {
        *code = static_cast<NSInteger>(result);
        return nullptr;
      }
      break;
    case Answer::Field::Absent: break;
  }
  std::vector<std::pair<double, Ref<NSDictionary>>> kept;
  if (auto items = as<NSArray>(answer->objectForKey("items"_ns)))
    for (const id& o : *items) {
      auto coupon = as<NSDictionary>(o);
      if (!coupon) continue;
      bool hasExpiry = false;
      const double expiry = numberOf(coupon, "expire_time", &hasExpiry);
      if (!hasExpiry || now > expiry) continue;
      kept.emplace_back(numberOf(coupon, "value"), coupon);
    }
  std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  auto list = NSMutableArray::array();
  for (const auto& k : kept) list->addObject(k.second);
  *code = 0;
  return list;
}

void CouponManager::getCouponListWithCompleteBlock_failed(std::function<void(const Ref<NSArray>&)> complete,
                                                          std::function<void(NSInteger)> failed) {
  auto fail = [failed](NSInteger code) {
    if (failed) failed(code);
  };
  auto hub = hub_.lock();
  auto url = QVServerURL::sharedInstance()->storeCouponList();
  auto link = url ? NSURL::URLWithString(url) : nullptr;
  if (!hub || !hub->isLoggedIn() || !link) return fail(kNoResult);
  auto r = HTTPFormRequest::requestWithURL(link);
  r->setRequestMethod("POST"_ns);
  r->addRequestHeader_value("accept"_ns, "application/json"_ns);
  r->setDefaultResponseEncoding(NSUTF8StringEncoding);
  r->addPostValue_forKey("0"_ns, "status"_ns);
  r->addPostValue_forKey("0"_ns, "coupon_type"_ns);
  HTTPRequest_QVExtend::appendUserInfo(r);
  Weak<HTTPRequest> weak = r;
  r->setCompletionBlock([weak, complete, fail] {
    auto req = weak.lock();
    NSInteger code = kNoResult;
    auto list = req ? couponsOfAnswer(req->responseStatusCode(), req->responseData(),
                                      NSDate::date()->timeIntervalSince1970(), &code)
                    : nullptr;
    if (!list) return fail(code);
    if (complete) complete(list);
  });
  r->setFailedBlock([fail] { fail(kNoResult); });
  r->startAsynchronous();
}
