// The records a PDF page hands out for its text: selection rectangles, the
// search request and the search hits, in the layouts the engine bridge
// reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Engine/Kernel/Text/Header/QvFlowPosition.h"
#include "Engine/Pdf/Header/QVPGeometry.h"

static_assert(sizeof(wchar_t) == 4, "page text is handed out as UCS-4");

// Hits of one page search at most.
inline constexpr int32_t kQVPMaxFindHits = 1001;

// Half away from zero; beyond the int32 range the nearest end, NaN 0.
int32_t QVPRoundCoordinate(double value);

// Page units, y upwards (top >= bottom).
struct QVP_RECT {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};
static_assert(sizeof(QVP_RECT) == 16);

QVP_RECT QVPRectFromBox(double left, double bottom, double right, double top);

// Whether a selected piece starts a new line after the previous one: for
// upright text a vertical gap, for other directions a shift of the right
// edge, of more than three quarters of the piece's own extent.
bool QVPStartsNewLine(double direction, const QVPRect2D& previous, const QVPRect2D& piece);

struct QVP_FIND_OPTION {
  const wchar_t* pattern = nullptr;  // NUL-terminated
  uint8_t matchCase = 0;             // else A-Z also match a-z
  uint8_t wholeWords = 0;            // no ASCII letter or digit on either side
  uint8_t anyWord = 0;               // each space-separated word of the pattern
  uint8_t unused = 0;
  int32_t context = 0;  // characters of text kept around a hit
  int32_t reserved = 0;
};
static_assert(offsetof(QVP_FIND_OPTION, matchCase) == 8);
static_assert(offsetof(QVP_FIND_OPTION, context) == 12);
static_assert(offsetof(QVP_FIND_OPTION, reserved) == 16);

// One hit; every pointer is malloc'd and owned by the page.
struct QVP_FIND_RESULT {
  QVPRect2D* rectangles;  // x0 left, y0 bottom, x1 right, y1 top; one per piece
  int32_t count;
  wchar_t* text;   // the pieces' texts joined, NUL-terminated
  int32_t offset;  // where the match starts in text
  int32_t length;
  QV_FLOWPOSITION start;
  QV_FLOWPOSITION end;
};
static_assert(sizeof(QVP_FIND_RESULT) == 56);
static_assert(offsetof(QVP_FIND_RESULT, count) == 8);
static_assert(offsetof(QVP_FIND_RESULT, text) == 16);
static_assert(offsetof(QVP_FIND_RESULT, offset) == 24);
static_assert(offsetof(QVP_FIND_RESULT, length) == 28);
static_assert(offsetof(QVP_FIND_RESULT, start) == 32);
static_assert(offsetof(QVP_FIND_RESULT, end) == 44);

// A hit as the search loop gathers it.
struct QVPFoundHit {
  std::vector<QVPRect2D> boxes;
  std::wstring text;
  int32_t offset = 0;
  int32_t length = 0;
  QV_FLOWPOSITION start;
  QV_FLOWPOSITION end;
};

// The results of a page's last search, freed by the next one.
class QVPFindResults {
 public:
  QVPFindResults() = default;
  QVPFindResults(const QVPFindResults&) = delete;
  QVPFindResults& operator=(const QVPFindResults&) = delete;
  ~QVPFindResults() { Clear(); }

  void Clear();
  // Replaces the results by `hits` in the bridge's layout and hands them
  // out: 1 for at least one hit, 2 for none, 0 when memory ran out (the
  // outputs are then untouched).
  int32_t Store(const std::vector<QVPFoundHit>& hits, QVP_FIND_RESULT** results, int32_t* count);
  const QVP_FIND_RESULT* Data() const { return data_; }
  int32_t Count() const { return count_; }

 private:
  QVP_FIND_RESULT* data_ = nullptr;
  int32_t count_ = 0;
};

// A position of the page text (page + 1, piece, character), any indexable
// triple.
template <class Triple>
QV_FLOWPOSITION QVPFlowPosition(const Triple& p) {
  return {static_cast<int32_t>(p[0]), static_cast<int32_t>(p[1]), static_cast<int32_t>(p[2])};
}
