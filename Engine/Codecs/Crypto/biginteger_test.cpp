// BigInteger: construction and byte forms, the sign rules, and randomized
// agreement with OpenSSL's BN on add, subtract, multiply, divide, remainder
// and modular powers, exact multiples included.
#include "Engine/Codecs/Crypto/Header/BigInteger.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <memory>
#include <random>

#include "Engine/Codecs/Crypto/CryptoTestSupport.h"

namespace {

BigInteger Num(long long v) {
  bool negative = v < 0;
  unsigned long long m = negative ? 0ull - static_cast<unsigned long long>(v) : v;
  unsigned char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[7 - i] = static_cast<unsigned char>(m >> (8 * i));
  return BigInteger(negative, bytes, 8);
}

// Value as text: "-" for negatives, then hex digits ("0" for zero).
std::string Str(const BigInteger& v) {
  unsigned length = v.ByteLength();
  if (length == 0) return "0";
  Bytes b(length);
  v.ToBytes(b.data(), length);
  std::string hex = ToHex(b);
  if (hex[0] == '0') hex.erase(0, 1);
  return (v.IsNegative() ? "-" : "") + hex;
}

using BnPtr = std::unique_ptr<BIGNUM, decltype(&BN_free)>;
BnPtr NewBn() { return BnPtr(BN_new(), BN_free); }

std::string Str(const BIGNUM* v) {
  if (BN_is_zero(v)) return "0";
  char* hex = BN_bn2hex(v);
  std::string s(hex);
  OPENSSL_free(hex);
  for (char& c : s) c = static_cast<char>(std::tolower(c));
  bool negative = s[0] == '-';
  std::string digits = s.substr(negative ? 1 : 0);
  size_t nz = digits.find_first_not_of('0');
  return (negative ? "-" : "") + digits.substr(nz);
}

// A random value of up to maxBits bits, as both kinds.
struct Pair {
  BigInteger ours;
  BnPtr theirs = NewBn();
};

Pair Random(std::mt19937& rng, int maxBits, bool allowNegative, bool nonZero) {
  for (;;) {
    int bits = std::uniform_int_distribution<int>(1, maxBits)(rng);
    Bytes b((bits + 7) / 8);
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    if (bits % 8) b[0] &= static_cast<uint8_t>((1u << (bits % 8)) - 1);
    // Now and then runs of 0x00 / 0xFF limbs, which stress carries.
    if (rng() % 4 == 0 && b.size() > 8) {
      size_t at = rng() % (b.size() - 4);
      std::memset(b.data() + at, (rng() & 1) ? 0xff : 0x00, 4);
    }
    bool negative = allowNegative && (rng() & 1);
    Pair p{BigInteger(negative, b.data(), static_cast<unsigned>(b.size())), NewBn()};
    BN_bin2bn(b.data(), static_cast<int>(b.size()), p.theirs.get());
    BN_set_negative(p.theirs.get(), negative && !BN_is_zero(p.theirs.get()));
    if (nonZero && p.ours.IsZero()) continue;
    return p;
  }
}

TEST(BigInteger, ConstructionAndByteForms) {
  const unsigned char oneWithZeros[] = {0, 0, 1};
  BigInteger one(false, oneWithZeros, 3);
  EXPECT_EQ(one.LimbCount(), 1u);
  EXPECT_EQ(one.Limb(0), 1u);

  const unsigned char zeros[] = {0, 0};
  BigInteger zero(true, zeros, 2);
  EXPECT_TRUE(zero.IsZero());
  EXPECT_FALSE(zero.IsNegative());
  EXPECT_FALSE(zero.IsAbsent());
  BigInteger absent(false, nullptr, 4);
  EXPECT_TRUE(absent.IsZero());
  EXPECT_TRUE(absent.IsAbsent());
  EXPECT_TRUE(BigInteger(false, zeros, 0).IsAbsent());

  const unsigned char five[] = {1, 2, 3, 4, 5};
  BigInteger v(false, five, 5);
  ASSERT_EQ(v.LimbCount(), 2u);
  EXPECT_EQ(v.Limb(0), 0x02030405u);
  EXPECT_EQ(v.Limb(1), 0x01u);
  EXPECT_EQ(v.ByteLength(), 5u);
  unsigned char out[5] = {};
  EXPECT_EQ(v.ToBytes(out, 5), 5u);
  EXPECT_EQ(0, std::memcmp(out, five, 5));
  unsigned char small[4] = {9, 9, 9, 9};
  EXPECT_EQ(v.ToBytes(small, 4), 0u);
  EXPECT_EQ(small[0], 9);
  EXPECT_EQ(zero.ToBytes(out, 5), 0u);
  EXPECT_EQ(v.ToBytes(nullptr, 5), 0u);

  // Assignment carries the absent flag.
  BigInteger x = Num(42);
  x = absent;
  EXPECT_TRUE(x.IsZero());
  EXPECT_TRUE(x.IsAbsent());
  x = Num(42);
  EXPECT_EQ(Str(x), "2a");
  EXPECT_FALSE(x.IsAbsent());
}

TEST(BigInteger, SignRulesAndSmallCases) {
  struct Case {
    const char* what;
    BigInteger got;
    const char* expect;
  };
  const Case cases[] = {
      {"7 % 3", Num(7) % Num(3), "1"},
      {"6 % 3 (exact multiple)", Num(6) % Num(3), "0"},
      {"2 % 3", Num(2) % Num(3), "2"},
      {"-7 % 3", Num(-7) % Num(3), "-1"},
      {"-6 % 3", Num(-6) % Num(3), "0"},
      {"0 % 3", Num(0) % Num(3), "0"},
      {"4^13 mod 497", BigInteger::ModPow(Num(4), Num(13), Num(497)), "1bd"},  // 445
      {"5^0 mod 7", BigInteger::ModPow(Num(5), Num(0), Num(7)), "1"},
      {"14^1 mod 7 (exact multiple)", BigInteger::ModPow(Num(14), Num(1), Num(7)), "0"},
      {"5^0 mod 1", BigInteger::ModPow(Num(5), Num(0), Num(1)), "0"},
      {"(-2)^3 mod 5", BigInteger::ModPow(Num(-2), Num(3), Num(5)), "-3"},
      {"(-2)^2 mod 5", BigInteger::ModPow(Num(-2), Num(2), Num(5)), "4"},
      {"5 + -5", Num(5) + Num(-5), "0"},
      {"-5 * 0", Num(-5) * Num(0), "0"},
      {"-5 * 3", Num(-5) * Num(3), "-f"},
      {"3 - 5", Num(3) - Num(5), "-2"},
      {"-3 - -5", Num(-3) - Num(-5), "2"},
      {"square(-9)", BigInteger::Square(Num(-9)), "51"},
      {"6 / 3", BigInteger::DivMod(Num(6), Num(3), nullptr), "2"},
  };
  for (const Case& c : cases) EXPECT_EQ(Str(c.got), c.expect) << c.what;
  EXPECT_FALSE((Num(5) + Num(-5)).IsNegative());
  EXPECT_FALSE((Num(-5) * Num(0)).IsNegative());
  EXPECT_TRUE(Num(-5) < Num(-3));
  EXPECT_TRUE(Num(-1) < Num(0));
  EXPECT_FALSE(Num(0) < Num(-1));
  EXPECT_TRUE(Num(3) >= Num(3));
  BigInteger r;
  BigInteger q = BigInteger::DivMod(Num(-7), Num(2), &r);
  EXPECT_EQ(Str(q), "3");  // magnitudes
  EXPECT_EQ(Str(r), "1");
  BigInteger acc = BigInteger(false, nullptr, 0);
  acc += Num(9);
  EXPECT_FALSE(acc.IsAbsent());
  EXPECT_EQ(Str(acc), "9");
  // The one-byte remainder the PDF password hash takes: a 16-byte number mod 3.
  Bytes sixteen = Hex("ffffffffffffffffffffffffffffffff");  // 2^128 - 1, a multiple of 3
  BigInteger big(false, sixteen.data(), 16);
  unsigned char digit = 0xee;
  EXPECT_EQ((big % Num(3)).ToBytes(&digit, 1), 0u);  // zero writes nothing
  EXPECT_EQ(digit, 0xee);
}

// The PDF password hash picks its next digest by a 16-byte big-endian number
// mod 3; since 256 = 1 (mod 3) that equals the byte sum mod 3.
TEST(BigInteger, SixteenByteNumbersModThree) {
  std::mt19937 rng(3);
  const unsigned char three = 3;
  BigInteger divisor(false, &three, 1);
  int zeros = 0;
  for (int i = 0; i < 300; ++i) {
    unsigned char bytes[16];
    unsigned sum = 0;
    for (auto& b : bytes) sum += b = static_cast<unsigned char>(rng());
    BigInteger value(false, bytes, 16);
    unsigned char digit = 0;
    unsigned written = (value % divisor).ToBytes(&digit, 1);
    unsigned got = written ? digit : 0;  // a zero remainder writes nothing
    EXPECT_EQ(got, sum % 3) << i;
    zeros += sum % 3 == 0;
  }
  EXPECT_GT(zeros, 50);
}

TEST(BigInteger, ArithmeticAgreesWithOpenSsl) {
  std::mt19937 rng(2024);
  auto ctx = std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)>(BN_CTX_new(), BN_CTX_free);
  for (int i = 0; i < 300; ++i) {
    int maxBits = (i % 3 == 0) ? 4096 : (i % 3 == 1 ? 256 : 64);
    Pair a = Random(rng, maxBits, true, false);
    Pair b = Random(rng, maxBits, true, true);
    SCOPED_TRACE(Str(a.ours) + " , " + Str(b.ours));
    BnPtr r = NewBn(), rem = NewBn(), quo = NewBn();

    BN_add(r.get(), a.theirs.get(), b.theirs.get());
    EXPECT_EQ(Str(a.ours + b.ours), Str(r.get()));
    BN_sub(r.get(), a.theirs.get(), b.theirs.get());
    EXPECT_EQ(Str(a.ours - b.ours), Str(r.get()));
    BN_mul(r.get(), a.theirs.get(), b.theirs.get(), ctx.get());
    EXPECT_EQ(Str(a.ours * b.ours), Str(r.get()));
    BN_sqr(r.get(), a.theirs.get(), ctx.get());
    EXPECT_EQ(Str(BigInteger::Square(a.ours)), Str(r.get()));

    // Truncating division: the remainder takes the dividend's sign.
    BN_div(quo.get(), rem.get(), a.theirs.get(), b.theirs.get(), ctx.get());
    EXPECT_EQ(Str(a.ours % b.ours), Str(rem.get()));
    BigInteger magRem;
    BigInteger q = BigInteger::DivMod(a.ours, b.ours, &magRem);
    BN_set_negative(quo.get(), 0);
    BN_set_negative(rem.get(), 0);
    EXPECT_EQ(Str(q), Str(quo.get()));
    EXPECT_EQ(Str(magRem), Str(rem.get()));

    // An exact multiple leaves no remainder and the whole quotient.
    BigInteger product = a.ours * b.ours;
    BigInteger exactRem;
    BigInteger exactQ = BigInteger::DivMod(product, b.ours, &exactRem);
    EXPECT_TRUE(exactRem.IsZero());
    BigInteger absA = a.ours.IsNegative() ? Num(0) - a.ours : a.ours;
    EXPECT_EQ(Str(exactQ), Str(absA));
    EXPECT_TRUE((product % b.ours).IsZero());
  }
}

TEST(BigInteger, ModPowAgreesWithOpenSsl) {
  std::mt19937 rng(77);
  auto ctx = std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)>(BN_CTX_new(), BN_CTX_free);
  // Mostly small and medium operands; a few full-size ones (slow under ASan).
  const int sizes[][3] = {{64, 64, 64},       {300, 300, 300},   {1024, 64, 1024},
                          {2048, 2048, 2048}, {4096, 17, 4096},  {4096, 4096, 4096},
                          {64, 4096, 64},     {4096, 512, 2048}, {8, 8, 8}};
  for (int i = 0; i < 60; ++i) {
    const int* s = sizes[i % 9];
    if (s[1] == 4096 && s[2] == 4096 && i >= 9) continue;  // once is enough
    Pair base = Random(rng, s[0], false, false);
    Pair exp = Random(rng, s[1], false, false);
    Pair mod = Random(rng, s[2], false, true);
    SCOPED_TRACE(i);
    BnPtr r = NewBn();
    ASSERT_EQ(BN_mod_exp(r.get(), base.theirs.get(), exp.theirs.get(), mod.theirs.get(), ctx.get()),
              1);
    EXPECT_EQ(Str(BigInteger::ModPow(base.ours, exp.ours, mod.ours)), Str(r.get()));
  }
  // A power that is an exact multiple of the modulus reduces to zero.
  Pair m = Random(rng, 512, false, true);
  BigInteger multiple = m.ours * Num(12345);
  EXPECT_TRUE(BigInteger::ModPow(multiple, Num(3), m.ours).IsZero());
}

}  // namespace
