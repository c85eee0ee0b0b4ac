#include "tools/sorvel-cli/PageOptions.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "Engine/Kernel/Text/Header/UnicodeString.h"

namespace sorvel_cli {

bool ParseLong(const char* text, long low, long high, long* value, char stop,
               const char** rest) {
  char* end = nullptr;
  errno = 0;
  *value = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *value < low || *value > high) return false;
  if (rest != nullptr) *rest = end;
  return *end == stop;
}

bool ParseOptions(int argc, char** argv, int from, bool allowPages, PageOptions* o) {
  for (int i = from; i < argc; ++i) {
    const char* a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    const char* rest = nullptr;
    bool ok = v != nullptr;
    if (std::strcmp(a, "--size") == 0) {
      ok = ok && ParseLong(v, 1, kMaxSide, &o->width, 'x', &rest) &&
           ParseLong(rest + 1, 1, kMaxSide, &o->height);
    } else if (std::strcmp(a, "--font-size") == 0) {
      ok = ok && ParseLong(v, 1, kMaxFontSize, &o->fontSize);
    } else if (std::strcmp(a, "--dpi") == 0) {
      ok = ok && ParseLong(v, 1, kMaxDpi, &o->dpi);
    } else if (std::strcmp(a, "--margin") == 0) {
      ok = ok && ParseLong(v, 0, kMaxSide / 2, &o->margin);
    } else if (allowPages && std::strcmp(a, "--pages") == 0) {
      ok = ok && ParseLong(v, 1, 1L << 30, &o->first, '-', &rest) &&
           ParseLong(rest + 1, o->first, 1L << 30, &o->last);
    } else {
      std::fprintf(stderr, "sorvel-cli: unknown option '%s'\n", a);
      return false;
    }
    if (!ok) {
      std::fprintf(stderr, "sorvel-cli: bad value for %s\n", a);
      return false;
    }
    ++i;
  }
  return true;
}

std::wstring Wide(const char* utf8) {
  UnicodeString w;
  w.SetUtf8(utf8);
  return std::wstring(w.GetBuffer(), static_cast<size_t>(w.GetLength()));
}

std::wstring ResourceDirectory() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::wstring();
  const std::filesystem::path root = exe.parent_path().parent_path();
  if (!std::filesystem::is_directory(root / "Resource", ec)) return std::wstring();
  return Wide((root.string() + "/").c_str());
}

}  // namespace sorvel_cli
