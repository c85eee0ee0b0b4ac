#include "Classes/Purchase/Header/StoreBookPrice.h"

#include <cmath>

namespace StoreBookPrice {

double of(const Ref<NSDictionary>& book) {
  if (!book) return 0;
  id v = book->objectForKey("new_price"_ns);
  if (!v || isKind<NSNull>(v)) v = book->objectForKey("price"_ns);
  double p = 0;
  if (auto n = as<NSNumber>(v); n && !n->isBool()) p = n->doubleValue();
  else if (auto s = as<NSString>(v)) p = s->doubleValue();
  return std::isfinite(p) ? p : 0;
}

}  // namespace StoreBookPrice
