#include "Classes/Purchase/Header/RechargeModel.h"

namespace {

long long number(const Ref<NSDictionary>& d, const char* key) {
  auto v = d->objectForKey(NSString::fromUTF8(key));
  if (auto n = as<NSNumber>(v)) return n->longLongValue();
  if (auto s = as<NSString>(v)) return s->longLongValue();
  return 0;
}

}  // namespace

Ref<RechargeModel> RechargeModel::modelWithDictionary(const Ref<NSDictionary>& answer) {
  if (!answer) return nullptr;
  auto m = RechargeModel::new_();
  m->result = number(answer, "result");
  m->msg = answer->objectForKeyAs<NSString>("msg"_ns);
  if (auto list = answer->objectForKeyAs<NSArray>("data"_ns))
    for (const id& o : *list) {
      auto d = as<NSDictionary>(o);
      if (!d) continue;
      auto v = BalanceValue::new_();
      v->total = number(d, "total");
      v->expire_time = number(d, "expire_time");
      v->type = number(d, "type");
      v->used = number(d, "used");
      v->user_id = d->objectForKeyAs<NSString>("user_id"_ns);
      m->data.push_back(v);
    }
  return m;
}

long long RechargeModel::allBalance() const {
  long long sum = 0;
  for (const auto& v : data) sum += v->expire_time > 0 ? v->total - v->used : v->total;
  return sum;
}

long long RechargeModel::masterBalance() const {
  long long sum = 0;
  for (const auto& v : data)
    if (v->expire_time == 0) sum += v->total;
  return sum;
}

long long RechargeModel::attachBalance() const {
  long long sum = 0;
  for (const auto& v : data)
    if (v->expire_time > 0) sum += v->total - v->used;
  return sum;
}
