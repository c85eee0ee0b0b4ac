// The price of a store book as its answer gives it: "new_price", or "price"
// where that is missing or null; a number or a numeric string.
#pragma once

#include "Platform/Foundation/Header/Foundation.h"

namespace StoreBookPrice {

// 0 for no book, a boolean, any other kind or a value that is not finite:
// a boolean is no amount, so nothing is charged on it.
double of(const Ref<NSDictionary>& book);

}  // namespace StoreBookPrice
