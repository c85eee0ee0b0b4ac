// The engines' reading position and range. Positions order by chapter, then
// paragraph, then atom, each compared unsigned, so a -1 sorts after every
// valid value.
#pragma once

#include <cstdint>

struct QV_FLOWPOSITION {
  int32_t chapter = 0;
  int32_t paragraph = 0;
  int32_t atom = 0;
};

struct QV_FLOWRANGE {
  QV_FLOWPOSITION start;
  QV_FLOWPOSITION end;
};

inline bool operator==(const QV_FLOWPOSITION& a, const QV_FLOWPOSITION& b) {
  return a.chapter == b.chapter && a.paragraph == b.paragraph && a.atom == b.atom;
}
inline bool operator!=(const QV_FLOWPOSITION& a, const QV_FLOWPOSITION& b) { return !(a == b); }
inline bool operator<(const QV_FLOWPOSITION& a, const QV_FLOWPOSITION& b) {
  const auto u = [](int32_t v) { return static_cast<uint32_t>(v); };
  if (a.chapter != b.chapter) return u(a.chapter) < u(b.chapter);
  if (a.paragraph != b.paragraph) return u(a.paragraph) < u(b.paragraph);
  return u(a.atom) < u(b.atom);
}
