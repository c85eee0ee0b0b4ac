// Arbitrary-precision signed integer for RSA and the PDF security handler.
// A plain value class: deep copies, results returned by value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class BigInteger {
 public:
  // Zero, non-negative, not absent.
  BigInteger();
  // The big-endian unsigned number in bytes[0..count), negated when the flag
  // is set (zero stays non-negative). No bytes at all (null or count 0) make
  // an absent zero: a key component that was not given.
  BigInteger(bool negative, const unsigned char* bytes, unsigned count);
  BigInteger(const BigInteger& other);
  BigInteger(BigInteger&& other) noexcept;
  ~BigInteger();

  // An absent source makes the target an absent zero; any other source is
  // copied and clears the target's absent flag.
  BigInteger& operator=(const BigInteger& other);
  BigInteger& operator=(BigInteger&& other) noexcept;

  // Minimal big-endian magnitude (sign ignored) into buffer; its length, or 0
  // with nothing written for a null buffer, a zero value or too small a buffer.
  unsigned ToBytes(unsigned char* buffer, unsigned capacity) const;
  unsigned ByteLength() const;

  bool operator<(const BigInteger& other) const;
  bool operator>=(const BigInteger& other) const;

  BigInteger operator+(const BigInteger& other) const;
  BigInteger operator-(const BigInteger& other) const;
  BigInteger operator*(const BigInteger& other) const;
  BigInteger& operator+=(const BigInteger& other);
  // Remainder with the sign of the dividend (truncating division).
  BigInteger operator%(const BigInteger& modulus) const;
  BigInteger& operator%=(const BigInteger& modulus);

  // Quotient of the magnitudes; *remainder (optional) gets the remainder of
  // the magnitudes, 0 <= remainder < |divisor|. A zero divisor gives a zero
  // quotient and the dividend's magnitude as remainder.
  static BigInteger DivMod(const BigInteger& dividend, const BigInteger& divisor,
                           BigInteger* remainder);
  // base^exponent reduced by the modulus, with the sign rule of operator%:
  // a negative base with an odd exponent gives a result <= 0. The exponent's
  // sign is ignored; a zero modulus gives zero.
  static BigInteger ModPow(const BigInteger& base, const BigInteger& exponent,
                           const BigInteger& modulus);
  static BigInteger Square(const BigInteger& x);

  bool IsZero() const { return limbs_.empty(); }
  bool IsNegative() const { return !nonNegative_; }
  bool IsAbsent() const { return absent_; }
  size_t LimbCount() const { return limbs_.size(); }
  // Least significant limb first.
  uint32_t Limb(size_t index) const { return index < limbs_.size() ? limbs_[index] : 0; }

 private:
  using Limbs = std::vector<uint32_t>;
  BigInteger(Limbs magnitude, bool negative);

  Limbs limbs_;  // magnitude, least significant first, no zero limb on top
  bool nonNegative_ = true;
  bool absent_ = false;
};
