#include "Engine/Codecs/Crypto/Header/BigInteger.h"

#include <bit>
#include <utility>

namespace {

using Limbs = std::vector<uint32_t>;

void Trim(Limbs& a) {
  while (!a.empty() && a.back() == 0) a.pop_back();
}

int Compare(const Limbs& a, const Limbs& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = a.size(); i-- > 0;) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

Limbs Add(const Limbs& a, const Limbs& b) {
  const Limbs& big = a.size() >= b.size() ? a : b;
  const Limbs& small = a.size() >= b.size() ? b : a;
  Limbs r(big.size() + 1);
  uint64_t carry = 0;
  for (size_t i = 0; i < big.size(); ++i) {
    uint64_t t = uint64_t{big[i]} + (i < small.size() ? small[i] : 0) + carry;
    r[i] = static_cast<uint32_t>(t);
    carry = t >> 32;
  }
  r[big.size()] = static_cast<uint32_t>(carry);
  Trim(r);
  return r;
}

// a - b for a >= b.
Limbs Subtract(const Limbs& a, const Limbs& b) {
  Limbs r(a.size());
  int64_t borrow = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    int64_t t = int64_t{a[i]} - (i < b.size() ? b[i] : 0) - borrow;
    borrow = t < 0 ? 1 : 0;
    r[i] = static_cast<uint32_t>(t);
  }
  Trim(r);
  return r;
}

Limbs Multiply(const Limbs& a, const Limbs& b) {
  if (a.empty() || b.empty()) return {};
  Limbs r(a.size() + b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == 0) continue;
    uint64_t carry = 0;
    uint64_t ai = a[i];
    for (size_t j = 0; j < b.size(); ++j) {
      uint64_t t = ai * b[j] + r[i + j] + carry;
      r[i + j] = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
    r[i + b.size()] = static_cast<uint32_t>(carry);
  }
  Trim(r);
  return r;
}

Limbs SquareLimbs(const Limbs& a) {
  size_t n = a.size();
  if (n == 0) return {};
  Limbs r(2 * n);
  // Cross products once, doubled, then the squares on the diagonal.
  for (size_t i = 0; i < n; ++i) {
    uint64_t carry = 0;
    uint64_t ai = a[i];
    if (ai == 0) continue;
    for (size_t j = i + 1; j < n; ++j) {
      uint64_t t = ai * a[j] + r[i + j] + carry;
      r[i + j] = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
    r[i + n] = static_cast<uint32_t>(carry);
  }
  uint32_t top = 0;
  for (size_t i = 0; i < 2 * n; ++i) {
    uint32_t next = r[i] >> 31;
    r[i] = (r[i] << 1) | top;
    top = next;
  }
  uint64_t carry = 0;
  for (size_t i = 0; i < n; ++i) {
    uint64_t t = uint64_t{a[i]} * a[i] + r[2 * i] + carry;
    r[2 * i] = static_cast<uint32_t>(t);
    t = uint64_t{r[2 * i + 1]} + (t >> 32);
    r[2 * i + 1] = static_cast<uint32_t>(t);
    carry = t >> 32;
  }
  Trim(r);
  return r;
}

// Shifts a left by s bits (0-31) into a.size() + 1 limbs.
Limbs ShiftLeftBits(const Limbs& a, int s) {
  Limbs r(a.size() + 1);
  uint32_t carry = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    uint64_t t = uint64_t{a[i]} << s;
    r[i] = static_cast<uint32_t>(t) | carry;
    carry = static_cast<uint32_t>(t >> 32);
  }
  r[a.size()] = carry;
  return r;
}

// Long division of magnitudes (Knuth, TAOCP vol. 2, 4.3.1, algorithm D).
// v must not be empty.
void DivideLimbs(const Limbs& u, const Limbs& v, Limbs* quotient, Limbs* remainder) {
  if (Compare(u, v) < 0) {
    if (quotient) quotient->clear();
    if (remainder) *remainder = u;
    return;
  }
  size_t n = v.size();
  if (n == 1) {
    Limbs q(u.size());
    uint64_t rem = 0;
    for (size_t i = u.size(); i-- > 0;) {
      uint64_t cur = (rem << 32) | u[i];
      q[i] = static_cast<uint32_t>(cur / v[0]);
      rem = cur % v[0];
    }
    Trim(q);
    if (quotient) *quotient = std::move(q);
    if (remainder) {
      remainder->clear();
      if (rem) remainder->push_back(static_cast<uint32_t>(rem));
    }
    return;
  }
  size_t m = u.size() - n;
  int s = std::countl_zero(v.back());
  Limbs vn = ShiftLeftBits(v, s);
  vn.pop_back();  // the top limb of v has room for the shift
  Limbs un = ShiftLeftBits(u, s);
  Limbs q(m + 1);
  const uint64_t base = uint64_t{1} << 32;
  for (size_t j = m + 1; j-- > 0;) {
    uint64_t num = (uint64_t{un[j + n]} << 32) | un[j + n - 1];
    uint64_t qhat = num / vn[n - 1];
    uint64_t rhat = num % vn[n - 1];
    while (qhat >= base || qhat * vn[n - 2] > ((rhat << 32) | un[j + n - 2])) {
      --qhat;
      rhat += vn[n - 1];
      if (rhat >= base) break;
    }
    int64_t k = 0;
    int64_t t;
    for (size_t i = 0; i < n; ++i) {
      uint64_t p = qhat * vn[i];
      t = int64_t{un[i + j]} - k - static_cast<int64_t>(p & 0xffffffffu);
      un[i + j] = static_cast<uint32_t>(t);
      k = static_cast<int64_t>(p >> 32) - (t >> 32);
    }
    t = int64_t{un[j + n]} - k;
    un[j + n] = static_cast<uint32_t>(t);
    if (t < 0) {
      // The estimate was one too large: add the divisor back.
      --qhat;
      uint64_t carry = 0;
      for (size_t i = 0; i < n; ++i) {
        uint64_t sum = uint64_t{un[i + j]} + vn[i] + carry;
        un[i + j] = static_cast<uint32_t>(sum);
        carry = sum >> 32;
      }
      un[j + n] += static_cast<uint32_t>(carry);
    }
    q[j] = static_cast<uint32_t>(qhat);
  }
  Trim(q);
  if (quotient) *quotient = std::move(q);
  if (remainder) {
    Limbs r(n);
    for (size_t i = 0; i < n; ++i) {
      uint64_t pair = (uint64_t{un[i + 1]} << 32) | un[i];
      r[i] = static_cast<uint32_t>(pair >> s);
    }
    Trim(r);
    *remainder = std::move(r);
  }
}

Limbs Reduce(const Limbs& a, const Limbs& m) {
  if (Compare(a, m) < 0) return a;
  Limbs r;
  DivideLimbs(a, m, nullptr, &r);
  return r;
}

size_t BitLength(const Limbs& a) {
  if (a.empty()) return 0;
  return 32 * (a.size() - 1) + (32 - std::countl_zero(a.back()));
}

bool Bit(const Limbs& a, size_t i) { return (a[i / 32] >> (i % 32)) & 1; }

}  // namespace

BigInteger::BigInteger() = default;

BigInteger::BigInteger(bool negative, const unsigned char* bytes, unsigned count) {
  if (!bytes || count == 0) {
    absent_ = true;
    return;
  }
  // Four bytes per limb from the end; the 0-3 bytes left at the front make
  // the top limb.
  limbs_.reserve(count / 4 + 1);
  unsigned remaining = count;
  while (remaining >= 4) {
    const unsigned char* p = bytes + remaining - 4;
    limbs_.push_back((uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) |
                     p[3]);
    remaining -= 4;
  }
  if (remaining) {
    uint32_t top = 0;
    for (unsigned i = 0; i < remaining; ++i) top = (top << 8) | bytes[i];
    limbs_.push_back(top);
  }
  Trim(limbs_);
  nonNegative_ = !negative || limbs_.empty();
}

BigInteger::BigInteger(Limbs magnitude, bool negative) : limbs_(std::move(magnitude)) {
  Trim(limbs_);
  nonNegative_ = !negative || limbs_.empty();
}

BigInteger::BigInteger(const BigInteger& other) = default;
BigInteger::BigInteger(BigInteger&& other) noexcept = default;
BigInteger::~BigInteger() = default;

BigInteger& BigInteger::operator=(const BigInteger& other) {
  if (this == &other) return *this;
  if (other.absent_) {
    limbs_.clear();
    nonNegative_ = true;  // zero is never negative
    absent_ = true;
    return *this;
  }
  limbs_ = other.limbs_;
  nonNegative_ = other.nonNegative_;
  absent_ = false;
  return *this;
}

BigInteger& BigInteger::operator=(BigInteger&& other) noexcept {
  if (this == &other) return *this;
  if (other.absent_) {
    limbs_.clear();
    nonNegative_ = true;
    absent_ = true;
    return *this;
  }
  limbs_ = std::move(other.limbs_);
  nonNegative_ = other.nonNegative_;
  absent_ = false;
  return *this;
}

unsigned BigInteger::ByteLength() const {
  if (limbs_.empty()) return 0;
  uint32_t top = limbs_.back();
  unsigned topBytes = (32 - std::countl_zero(top) + 7) / 8;
  return static_cast<unsigned>(4 * (limbs_.size() - 1)) + topBytes;
}

unsigned BigInteger::ToBytes(unsigned char* buffer, unsigned capacity) const {
  unsigned length = ByteLength();
  if (!buffer || length == 0 || length > capacity) return 0;
  for (unsigned i = 0; i < length; ++i) {
    unsigned fromEnd = length - 1 - i;
    buffer[i] = static_cast<unsigned char>(limbs_[fromEnd / 4] >> (8 * (fromEnd % 4)));
  }
  return length;
}

bool BigInteger::operator<(const BigInteger& other) const {
  if (nonNegative_ != other.nonNegative_) return !nonNegative_;
  int c = Compare(limbs_, other.limbs_);
  return nonNegative_ ? c < 0 : c > 0;
}

bool BigInteger::operator>=(const BigInteger& other) const { return !(*this < other); }

BigInteger BigInteger::operator+(const BigInteger& other) const {
  if (nonNegative_ == other.nonNegative_) {
    return BigInteger(Add(limbs_, other.limbs_), !nonNegative_);
  }
  int c = Compare(limbs_, other.limbs_);
  if (c == 0) return BigInteger();
  if (c > 0) return BigInteger(Subtract(limbs_, other.limbs_), !nonNegative_);
  return BigInteger(Subtract(other.limbs_, limbs_), !other.nonNegative_);
}

BigInteger BigInteger::operator-(const BigInteger& other) const {
  BigInteger flipped(other.limbs_, other.nonNegative_);
  return *this + flipped;
}

BigInteger BigInteger::operator*(const BigInteger& other) const {
  return BigInteger(Multiply(limbs_, other.limbs_), nonNegative_ != other.nonNegative_);
}

BigInteger& BigInteger::operator+=(const BigInteger& other) {
  BigInteger sum = *this + other;
  limbs_ = std::move(sum.limbs_);
  nonNegative_ = sum.nonNegative_;
  absent_ = false;
  return *this;
}

BigInteger BigInteger::DivMod(const BigInteger& dividend, const BigInteger& divisor,
                              BigInteger* remainder) {
  if (divisor.limbs_.empty()) {
    if (remainder) *remainder = BigInteger(dividend.limbs_, false);
    return BigInteger();
  }
  Limbs q, r;
  DivideLimbs(dividend.limbs_, divisor.limbs_, &q, &r);
  if (remainder) *remainder = BigInteger(std::move(r), false);
  return BigInteger(std::move(q), false);
}

BigInteger BigInteger::operator%(const BigInteger& modulus) const {
  BigInteger r;
  DivMod(*this, modulus, &r);
  r.nonNegative_ = nonNegative_ || r.limbs_.empty();
  return r;
}

BigInteger& BigInteger::operator%=(const BigInteger& modulus) {
  BigInteger r = *this % modulus;
  limbs_ = std::move(r.limbs_);
  nonNegative_ = r.nonNegative_;
  return *this;
}

BigInteger BigInteger::Square(const BigInteger& x) {
  return BigInteger(SquareLimbs(x.limbs_), false);
}

BigInteger BigInteger::ModPow(const BigInteger& base, const BigInteger& exponent,
                              const BigInteger& modulus) {
  const Limbs& m = modulus.limbs_;
  if (m.empty()) return BigInteger();
  const Limbs& e = exponent.limbs_;
  Limbs one{1};
  if (e.empty()) return BigInteger(Reduce(one, m), false);

  // Fixed 4-bit windows from the top bit down.
  constexpr int kWindow = 4;
  Limbs table[1 << kWindow];
  table[0] = Reduce(one, m);
  table[1] = Reduce(base.limbs_, m);
  for (int i = 2; i < (1 << kWindow); ++i) table[i] = Reduce(Multiply(table[i - 1], table[1]), m);

  size_t bits = BitLength(e);
  size_t windows = (bits + kWindow - 1) / kWindow;
  Limbs result;
  bool started = false;
  for (size_t w = windows; w-- > 0;) {
    unsigned digit = 0;
    for (int b = kWindow - 1; b >= 0; --b) {
      size_t index = w * kWindow + static_cast<size_t>(b);
      digit = (digit << 1) | (index < bits && Bit(e, index) ? 1u : 0u);
    }
    if (!started) {
      result = table[digit];
      started = true;
      continue;
    }
    for (int b = 0; b < kWindow; ++b) result = Reduce(SquareLimbs(result), m);
    if (digit) result = Reduce(Multiply(result, table[digit]), m);
  }
  bool negative = base.IsNegative() && Bit(e, 0);
  return BigInteger(std::move(result), negative);
}
