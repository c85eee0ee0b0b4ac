// Inside the social client: what its SocialManager*.cpp files share (the
// request fields, the clock, ids and seconds read from answers, the error
// of a refused answer, and the background run of a request).
#pragma once

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Classes/BaseModule/Categories/Header/NSDictionary_QvAnswer.h"
#include "Classes/SNS/Header/SocialManager.h"
#include "Classes/SNS/SNSValues.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Foundation/Header/NSDate.h"

namespace social_manager {

using namespace SNSValues;
// An id is a text or a whole number: a boolean or a fraction is none.
using NSDictionary_QvAnswer::idTextOf;
using Fields = std::vector<std::pair<std::string, std::string>>;

inline double NowSeconds() { return NSDate::date()->timeIntervalSince1970(); }

inline std::string Utf8(const Ref<NSString>& s) { return s ? s->utf8() : std::string(); }

// Seconds as a whole number; 0 past what 64 bits hold.
inline int64_t WholeSeconds(const id& v) {
  double d = doubleOr(v, 0);
  return d >= 9.2e18 || d <= -9.2e18 ? 0 : static_cast<int64_t>(std::floor(d));
}

inline Ref<NSError> SocialError(int64_t code) {
  return NSError::errorWithDomain_code_userInfo(Ref<NSString>(kSocialErrorDomain), static_cast<NSInteger>(code), nullptr);
}

}  // namespace social_manager

// The work on a background queue, its outcome on the main queue.
template <class R>
void SocialManager::async(std::function<R(SocialManager&, Ref<NSError>*)> work, std::function<void(const R&)> complete,
                          ErrorBlock failed) {
  auto me = std::static_pointer_cast<SocialManager>(self());
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [me, work, complete, failed] {
    Ref<NSError> error;
    R result = work(*me, &error);
    dispatch_async(dispatch_get_main_queue(), [result, error, complete, failed] {
      if (result) {
        if (complete) complete(result);
      } else if (failed) {
        failed(error);
      }
    });
  });
}
