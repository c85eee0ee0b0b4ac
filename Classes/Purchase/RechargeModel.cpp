#include "Classes/Purchase/Header/RechargeModel.h"

#include <climits>

#include "Classes/BaseModule/Categories/Header/NSDictionary_QvAnswer.h"

namespace {

namespace Answer = NSDictionary_QvAnswer;

// Balances are summed over entries the service sends: a sum past 64 bits
// stays at the largest (or smallest) amount instead of wrapping.
long long Plus(long long a, long long b) {
  long long sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? LLONG_MAX : LLONG_MIN;
}

long long Minus(long long a, long long b) {
  long long difference = 0;
  if (!__builtin_sub_overflow(a, b, &difference)) return difference;
  return b < 0 ? LLONG_MAX : LLONG_MIN;
}

long long Remaining(const BalanceValue& v) {
  return v.expire_time > 0 ? Minus(v.total, v.used) : v.total;
}

}  // namespace

Ref<RechargeModel> RechargeModel::modelWithDictionary(const Ref<NSDictionary>& answer) {
  if (!answer) return nullptr;
  auto m = RechargeModel::new_();
  // Numbers of the wrong kind read as 0, as the header says.
  bool refused = Answer::wholeNumberOf(answer, "result", &m->result) == Answer::Field::Refused;
  m->msg = answer->objectForKeyAs<NSString>("msg"_ns);
  if (auto list = answer->objectForKeyAs<NSArray>("data"_ns))
    for (const id& o : *list) {
      auto d = as<NSDictionary>(o);
      if (!d) continue;
      auto v = BalanceValue::new_();
      for (auto [key, field] :
           {std::pair{"total", &v->total}, std::pair{"expire_time", &v->expire_time},
            std::pair{"type", &v->type}, std::pair{"used", &v->used}})
        if (Answer::wholeNumberOf(d, key, field) == Answer::Field::Refused) refused = true;
      v->user_id = d->objectForKeyAs<NSString>("user_id"_ns);
      m->data.push_back(v);
    }
  // An amount past 64 bits makes the whole answer a failure: no balance is
  // better than a wrong one.
  if (refused) {
    m->result = Answer::kNoResult;
    m->data.clear();
  }
  return m;
}

long long RechargeModel::allBalance() const {
  long long sum = 0;
  for (const auto& v : data) sum = Plus(sum, Remaining(*v));
  return sum;
}

long long RechargeModel::masterBalance() const {
  long long sum = 0;
  for (const auto& v : data)
    if (v->expire_time == 0) sum = Plus(sum, v->total);
  return sum;
}

long long RechargeModel::attachBalance() const {
  long long sum = 0;
  for (const auto& v : data)
    if (v->expire_time > 0) sum = Plus(sum, Minus(v->total, v->used));
  return sum;
}
