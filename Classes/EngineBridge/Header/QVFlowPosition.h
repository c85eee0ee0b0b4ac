// The app's reading position: chapter, paragraph and atom. The engine keeps
// 32-bit fields and orders them unsigned, so a -1 field sorts after every
// real one: (c, -1, -1) is the end of chapter c and (-1, 0, 0), the app's
// "no position", sorts after every position of the book.
#pragma once

#include <cstdint>

struct QVFlowPosition {
  int64_t chapterIndex = 0;
  int64_t paraIndex = 0;
  int64_t atomIndex = 0;
};

inline constexpr QVFlowPosition QVFlowPositionMake(int64_t chapter, int64_t para, int64_t atom) {
  return QVFlowPosition{chapter, para, atom};
}
// What an operation answers when it finds no position.
inline constexpr QVFlowPosition QVFlowPositionNone() { return QVFlowPosition{-1, 0, 0}; }
inline constexpr bool QVFlowPositionIsNone(const QVFlowPosition& p) { return p.chapterIndex < 0; }

// -1, 0 or 1 in the engine's order (each field compared unsigned).
inline constexpr int QVFlowPositionCompare(const QVFlowPosition& a, const QVFlowPosition& b) {
  const auto u = [](int64_t v) { return static_cast<uint64_t>(v); };
  if (a.chapterIndex != b.chapterIndex) return u(a.chapterIndex) < u(b.chapterIndex) ? -1 : 1;
  if (a.paraIndex != b.paraIndex) return u(a.paraIndex) < u(b.paraIndex) ? -1 : 1;
  if (a.atomIndex != b.atomIndex) return u(a.atomIndex) < u(b.atomIndex) ? -1 : 1;
  return 0;
}
inline constexpr bool operator==(const QVFlowPosition& a, const QVFlowPosition& b) {
  return QVFlowPositionCompare(a, b) == 0;
}
inline constexpr bool operator<(const QVFlowPosition& a, const QVFlowPosition& b) {
  return QVFlowPositionCompare(a, b) < 0;
}
