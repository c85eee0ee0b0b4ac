// The one reading of a store book's price that the store's web answers, its
// pages and the owned books' rows share.
#include "Classes/Purchase/Header/StoreBookPrice.h"

#include <gtest/gtest.h>

#include "Platform/Data/Header/NSJSONSerialization.h"

namespace {

Ref<NSDictionary> Book(const char* json) {
  auto data = NSString::fromUTF8(json)->dataUsingEncoding(NSUTF8StringEncoding);
  return as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(data, 0, nullptr));
}

TEST(StoreBookPrice, ReadsTheAnswersPriceFields) {
  const struct {
    const char* json;
    double price;
  } cases[] = {
      {R"({"new_price": 12.5, "price": 20})", 12.5},
      {R"({"new_price": null, "price": 20})", 20},
      {R"({"price": "8.8"})", 8.8},
      {R"({"new_price": 0, "price": 20})", 0},
      {R"({})", 0},
      {R"({"new_price": [1]})", 0},
      {R"({"new_price": "abc"})", 0},
      {R"({"new_price": "1e999"})", 0},
      // The store's two copies read true as 1 and the owned books' as no
      // amount: a boolean is no price, so nothing is charged on it.
      {R"({"new_price": true, "price": 20})", 0},
      {R"({"price": true})", 0},
      {R"({"price": false})", 0},
  };
  for (const auto& c : cases) {
    auto book = Book(c.json);
    ASSERT_TRUE(book) << c.json;
    EXPECT_DOUBLE_EQ(StoreBookPrice::of(book), c.price) << c.json;
  }
  EXPECT_EQ(StoreBookPrice::of(nullptr), 0);
}

}  // namespace
