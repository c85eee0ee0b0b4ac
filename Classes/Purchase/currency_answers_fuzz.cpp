// The bytes as the currency side's answers: book and serial orders (their
// prices, results and tiers as the tasks read them), coupon lists at and
// around their expiry, and pending top-up rows. Nothing may crash or loop.
#include <cstddef>
#include <cstdint>

#include "Classes/Purchase/Header/CouponManager.h"
#include "Classes/Purchase/Header/RestoreVelcoinViewController.h"
#include "Classes/Purchase/Header/StorePurchaseTask.h"
#include "Platform/Data/Header/NSJSONSerialization.h"

namespace {

void readPrices(const Ref<NSDictionary>& answer) {
  for (const char* key : {"price", "full_price", "discount", "result"}) {
    auto v = answer->objectForKey(NSString::fromUTF8(key));
    if (auto n = as<NSNumber>(v)) VelcoinPurchaseTask::hundredths(n->doubleValue());
    if (auto s = as<NSString>(v)) VelcoinPurchaseTask::hundredths(s->doubleValue());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto body = NSData::dataWithBytes_length(data, size);
  for (double now : {0.0, 1000.0, 1000.5, 4102444800.0}) {
    NSInteger code = 0;
    if (auto list = CouponManager::couponsOfAnswer(200, body, now, &code))
      for (const id& o : *list) as<NSDictionary>(o)->objectForKey("description"_ns);
  }
  if (size > CouponManager::kAnswerMaxBytes) return 0;
  auto parsed = NSJSONSerialization::JSONObjectWithData_options_error(body, 0, nullptr);
  if (auto answer = as<NSDictionary>(parsed)) {
    readPrices(answer);
    for (const char* key : {"items", "tiers", "chapters"})
      if (auto list = as<NSArray>(answer->objectForKey(NSString::fromUTF8(key)))) {
        for (long long amount : {0LL, 1LL, 3000LL, -1LL}) VelcoinPurchaseTask::tiersCovering(list, amount);
        for (const id& o : *list)
          if (auto row = as<NSDictionary>(o)) {
            RestoreVelcoinViewController::amountText(row);
            RestoreVelcoinViewController::timeText(row);
          }
      }
    RestoreVelcoinViewController::amountText(answer);
    RestoreVelcoinViewController::timeText(answer);
  } else if (auto list = as<NSArray>(parsed)) {
    for (long long amount : {0LL, 600LL, 1LL << 40}) VelcoinPurchaseTask::tiersCovering(list, amount);
  }
  return 0;
}
