// The whole numbers and hex the routes share.
#include <gtest/gtest.h>

#include <string>

#include "Service/Core/Source/RouteGuard.h"

namespace {

TEST(RouteNumbers, WholeNumbersAreDigitsOnlyAndNeverOverflow) {
  // The sync routes' copy took 19 digits unchecked, so a large "_t" or
  // version overflowed; the microblog's took 19 with a check. All now take
  // at most 18, as the comment, purchase and shared answer copies did.
  const struct {
    const char* text;
    bool ok;
    long long value;
  } cases[] = {
      {"0", true, 0},
      {"42", true, 42},
      {"007", true, 7},
      {"999999999999999999", true, 999999999999999999LL},
      {"1000000000000000000", false, 0},
      {"9223372036854775807", false, 0},
      {"9999999999999999999", false, 0},
      {"", false, 0},
      {"-1", false, 0},
      {"+1", false, 0},
      {" 1", false, 0},
      {"1 ", false, 0},
      {"1e3", false, 0},
      {"0x10", false, 0},
  };
  for (const auto& c : cases) {
    long long v = -5;
    EXPECT_EQ(route_guard::WholeNumber(c.text, &v), c.ok) << c.text;
    EXPECT_EQ(v, c.ok ? c.value : -5) << c.text;
  }
}

TEST(RouteNumbers, HexIsLowerCase) {
  const unsigned char bytes[] = {0x00, 0x0f, 0xa5, 0xff};
  EXPECT_EQ(route_guard::Hex(bytes, sizeof bytes), "000fa5ff");
  EXPECT_EQ(route_guard::Hex(bytes, 0), "");
}

}  // namespace
