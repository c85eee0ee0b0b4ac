#include "Engine/Kernel/Text/Header/KernelUtil.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

const uint8_t g_qvPageColorKey[8] = {255, 255, 255, 0, 0, 0, 0, 0};

namespace {

// Bytes of zeros that ReadWholeFile puts after the data, so that parsers may
// read a little past the end without checks.
constexpr size_t kReadPadding = 16;

// Longest executable path we ask the system for.
constexpr size_t kMaxExePath = 4096;

// 2^64 as a double: scaled values from here on do not fit a uint64_t.
constexpr double kTwoPow64 = 18446744073709551616.0;

constexpr double kPow10[7] = {1.0, 10.0, 100.0, 1000.0, 10000.0, 100000.0, 1000000.0};

// tolower() of the C library, kept inside its defined domain.
int32_t FoldCase(wchar_t ch) {
  if (ch >= 0 && ch <= UCHAR_MAX) return std::tolower(static_cast<int>(ch));
  return static_cast<int32_t>(ch);
}

int32_t ClampDiff(int64_t diff) {
  if (diff > INT32_MAX) return INT32_MAX;
  if (diff < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(diff);
}

char AsciiLower(char ch) { return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + 32) : ch; }

bool AsciiCaseEqual(const char* lhs, const char* rhs) {
  for (;; ++lhs, ++rhs) {
    if (AsciiLower(*lhs) != AsciiLower(*rhs)) return false;
    if (*lhs == '\0') return true;
  }
}

}  // namespace

bool FileExists(const char* path) {
  if (path == nullptr || path[0] == '\0') return false;
  struct stat st;
  return stat(path, &st) == 0;
}

int64_t GetFileSize(const char* path) {
  if (path == nullptr) return -1;
  struct stat st;
  if (stat(path, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool ReadWholeFile(const char* path, uint8_t** data, int64_t* length) {
  if (path == nullptr || data == nullptr || length == nullptr) return false;
  struct stat st;
  if (stat(path, &st) != 0 || st.st_size <= 0) return false;
  if (static_cast<uint64_t>(st.st_size) > SIZE_MAX - kReadPadding) return false;
  const size_t size = static_cast<size_t>(st.st_size);
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  auto* buffer = static_cast<uint8_t*>(std::malloc(size + kReadPadding));
  if (buffer == nullptr) {
    std::fclose(file);
    return false;
  }
  const size_t got = std::fread(buffer, 1, size, file);
  std::fclose(file);
  if (got != size) {
    std::free(buffer);
    return false;
  }
  std::memset(buffer + size, 0, kReadPadding);
  *data = buffer;
  *length = static_cast<int64_t>(size);
  return true;
}

int32_t GetFileNameFromPath(const wchar_t* path, UnicodeString* out) {
  if (path == nullptr || out == nullptr) return 6;
  const wchar_t* slash = std::wcsrchr(path, L'/');
  *out = slash != nullptr ? slash + 1 : path;
  return 0;
}

void GetFileExtUpper(const UnicodeString& path, size_t capacity, wchar_t* out) {
  if (out == nullptr || capacity == 0 || path.GetLength() == 0) return;
  const wchar_t* dot = std::wcsrchr(path.GetBuffer(), L'.');
  if (dot == nullptr) return;
  SafeWcsCopy(out, dot + 1, capacity);
  WcsToUpperAscii(out);
}

void GetExecutableDir(char* out, size_t capacity) {
  if (out == nullptr || capacity == 0) return;
  out[0] = '\0';
  char path[kMaxExePath];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) return;
  const size_t len = static_cast<size_t>(n);
  if (len + 1 > capacity) return;
  path[len] = '\0';
  char* slash = std::strrchr(path, '/');
  if (slash == nullptr) return;
  slash[1] = '\0';
  std::memcpy(out, path, static_cast<size_t>(slash - path) + 2);
}

int64_t SafeStrCopy(char* dst, const char* src, size_t size) {
  if (dst == nullptr || src == nullptr || size == 0) return -1;
  size_t i = 0;
  for (; i + 1 < size && src[i] != '\0'; ++i) dst[i] = src[i];
  dst[i] = '\0';
  return static_cast<int64_t>(i);
}

int64_t SafeWcsCopy(wchar_t* dst, const wchar_t* src, size_t size) {
  if (dst == nullptr || src == nullptr || size == 0) return 0;  // nothing fits
  size_t i = 0;
  for (; i + 1 < size && src[i] != L'\0'; ++i) dst[i] = src[i];
  dst[i] = L'\0';
  return static_cast<int64_t>(i);
}

namespace {

template <typename Ch>
size_t BoundedLength(const Ch* text, size_t max) {
  size_t n = 0;
  while (n < max && text[n] != Ch(0)) ++n;
  return n;
}

template <typename Ch>
int64_t BoundedCat(Ch* dst, size_t capacity, const Ch* src, size_t srcLength) {
  if (dst == nullptr || src == nullptr || capacity == 0) return -1;
  const size_t used = BoundedLength(dst, capacity);
  if (used >= capacity - 1) return -1;
  const size_t room = capacity - 1 - used;
  const size_t want = srcLength == 0 ? room : (srcLength < room ? srcLength : room);
  const size_t n = BoundedLength(src, want);
  for (size_t i = 0; i < n; ++i) dst[used + i] = src[i];
  dst[used + n] = Ch(0);
  return static_cast<int64_t>(n);
}

template <typename Ch>
void MapRange(Ch* text, Ch from, Ch to, int delta) {
  if (text == nullptr) return;
  for (; *text != Ch(0); ++text) {
    if (*text >= from && *text <= to) *text = static_cast<Ch>(*text + delta);
  }
}

}  // namespace

int64_t SafeStrCat(char* dst, size_t capacity, const char* src, size_t srcLength) {
  return BoundedCat(dst, capacity, src, srcLength);
}

int64_t SafeWcsCat(wchar_t* dst, size_t capacity, const wchar_t* src, size_t srcLength) {
  return BoundedCat(dst, capacity, src, srcLength);
}

void StrToLowerAscii(char* text) { MapRange(text, 'A', 'Z', 32); }
void WcsToUpperAscii(wchar_t* text) { MapRange(text, L'a', L'z', -32); }
void WcsToLowerAscii(wchar_t* text) { MapRange(text, L'A', L'Z', 32); }

int32_t WcsNCaseCompare(const wchar_t* lhs, const wchar_t* rhs, size_t n) {
  if (lhs == rhs || lhs == nullptr || rhs == nullptr) return 0;
  for (size_t i = 0; i < n; ++i) {
    const int32_t a = FoldCase(lhs[i]);
    const int32_t b = FoldCase(rhs[i]);
    if (a != b || a == 0) return ClampDiff(static_cast<int64_t>(a) - b);
  }
  return 0;
}

int32_t WcsCaseCompare(const wchar_t* lhs, const wchar_t* rhs) {
  return WcsNCaseCompare(lhs, rhs, SIZE_MAX);
}

bool IsWcsEmpty(const wchar_t* text) { return text == nullptr || text[0] == L'\0'; }

void FastF2A(double value, char* out, size_t size, uint32_t digits) {
  if (out == nullptr || size == 0) return;
  char* const start = out;
  if (value < 0) {
    if (size <= 2) {
      start[0] = '\0';
      return;
    }
    *out++ = '-';
    --size;
    value = -value;
  }
  const uint32_t d = digits > 6 ? 6 : digits;
  const double scaled = value * kPow10[d] + 0.5;
  // Also refuses NaN, whose conversion to an integer is undefined.
  if (!(scaled < kTwoPow64)) {
    start[0] = '\0';
    return;
  }
  uint64_t n = static_cast<uint64_t>(scaled);
  size_t k = 1;
  for (uint64_t rest = n / 10; rest != 0; rest /= 10) ++k;
  const size_t total = k > d + 1 ? k : d + 1;
  if (size < total + 2) {
    start[0] = '\0';
    return;
  }
  out[total + 1] = '\0';
  size_t pos = total;
  bool kept = false;
  for (uint32_t i = 0; i < d; ++i, --pos) {
    const int digit = static_cast<int>(n % 10);
    n /= 10;
    if (digit != 0) kept = true;
    out[pos] = kept ? static_cast<char>('0' + digit) : '\0';
  }
  out[pos] = kept ? '.' : '\0';
  // The integer digits fill positions pos - 1 down to 0 exactly.
  do {
    --pos;
    out[pos] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (pos > 0);
}

void MakeAffineMatrix(QV_MATRIX* out, double sx, double theta, double phi, double sy, double tx,
                      double ty) {
  if (out == nullptr) return;
  const double cs = std::cos(theta);
  const double sn = std::sin(theta);
  const double shear = std::tan(phi);
  out->a = static_cast<float>(sx * cs);
  out->b = static_cast<float>(sx * sn);
  out->c = static_cast<float>(sy * shear * cs - sy * sn);
  out->d = static_cast<float>(sy * shear * sn + sy * cs);
  out->e = static_cast<float>(tx);
  out->f = static_cast<float>(ty);
}

QV_MATRIX MultiplyAffineMatrix(const QV_MATRIX* first, const QV_MATRIX* second) {
  static constexpr QV_MATRIX kIdentity = {1, 0, 0, 1, 0, 0};
  const QV_MATRIX& A = first != nullptr ? *first : kIdentity;
  const QV_MATRIX& B = second != nullptr ? *second : kIdentity;
  QV_MATRIX r;
  r.a = A.a * B.a + A.b * B.c;
  r.b = A.a * B.b + A.b * B.d;
  r.c = A.c * B.a + A.d * B.c;
  r.d = A.c * B.b + A.d * B.d;
  r.e = A.e * B.a + A.f * B.c + B.e;
  r.f = A.e * B.b + A.f * B.d + B.f;
  return r;
}

bool InvertAffineMatrix(const QV_MATRIX* matrix, QV_MATRIX* out) {
  if (matrix == nullptr || out == nullptr) return false;
  const QV_MATRIX m = *matrix;  // out may alias matrix
  const double det = static_cast<double>(m.a) * m.d - static_cast<double>(m.b) * m.c;
  if (det > -1e-4 && det < 1e-4) return false;
  out->a = static_cast<float>(m.d / det);
  out->b = static_cast<float>(-m.b / det);
  out->c = static_cast<float>(-m.c / det);
  out->d = static_cast<float>(m.a / det);
  out->e =
      static_cast<float>((static_cast<double>(m.c) * m.f - static_cast<double>(m.d) * m.e) / det);
  out->f =
      static_cast<float>((static_cast<double>(m.b) * m.e - static_cast<double>(m.a) * m.f) / det);
  return true;
}

int32_t LanguageTagToId(const char* tag) {
  if (tag == nullptr) return QV_LANG_UNKNOWN;
  static constexpr struct {
    const char* tag;
    int32_t id;
  } kTags[] = {
      {"de", QV_LANG_DE}, {"en", QV_LANG_EN},           {"it", QV_LANG_IT},
      {"ja", QV_LANG_JA}, {"ko", QV_LANG_KO},           {"ru", QV_LANG_RU},
      {"zh", QV_LANG_ZH}, {"zh-Hans", QV_LANG_ZH_HANS}, {"zh-Hant", QV_LANG_ZH_HANT},
  };
  for (const auto& entry : kTags) {
    if (AsciiCaseEqual(tag, entry.tag)) return entry.id;
  }
  return QV_LANG_UNKNOWN;
}

const char* GetKernelVersion() { return "1.0.6.5547"; }
