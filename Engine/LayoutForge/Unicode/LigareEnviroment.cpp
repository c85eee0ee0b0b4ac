#include "Engine/LayoutForge/Unicode/Header/LigareEnviroment.h"

namespace {

constexpr wchar_t kLineStartForbidden[] =
    L"\u0021\u0025\u0029\u002C\u002E\u003A\u003B\u003E\u003F\u005D\u007D\u00A2\u00A8\u00B0"
    L"\u00B7\u02C7\u00AF\u2014\u2016\u2019\u201D\u2026\u2030\u2032\u2033\u203A\u2103\u2236"
    L"\u3001\u3002\u3003\u3009\u300B\u300D\u300F\u3011\u3015\u3017\u301E\uFE36\uFE3A\uFE3E"
    L"\uFE40\uFE44\uFE5A\uFE5C\uFE5E\uFF01\uFF02\uFF05\uFF07\uFF09\uFF0C\uFF0E\uFF1A\uFF1B"
    L"\uFF1F\uFF3D\uFF40\uFF5C\uFF5D\uFF5E\uFFE0";

constexpr wchar_t kLineEndForbidden[] =
    L"\u0024\u0028\u005B\u007B\u00A3\u00A5\u00B7\u2018\u201C\u3008\u300A\u300C\u300E\u3010"
    L"\u3014\u3016\u301D\uFE59\uFE5B\uFE5D\uFE69\uFF08\uFF0E\uFF3B\uFF5B\uFFE1\uFFE5";

// The zero-width no-break space first, then the marks.
constexpr wchar_t kCompressible[] =
    L"\uFEFF\u3002\uFF1F\uFF01\uFF0C\u3001\uFF1B\u201C\u201D\u2018\u2019\uFF1A\uFF08\uFF09"
    L"\u3010\u3011\u300A\u300B";

}  // namespace

CLigareEnviroment::CLigareEnviroment()
    : lineStartForbidden_(kLineStartForbidden),
      lineEndForbidden_(kLineEndForbidden),
      compressible_(kCompressible) {}

CLigareEnviroment::~CLigareEnviroment() = default;

bool CLigareEnviroment::IsCompressiblePunctuation(uint32_t character) const {
  const wchar_t* set = compressible_.GetBuffer();
  const uint64_t n = compressible_.GetLength();
  for (uint64_t i = 0; i < n; ++i)
    if (static_cast<uint32_t>(set[i]) == character) return true;
  return false;
}
