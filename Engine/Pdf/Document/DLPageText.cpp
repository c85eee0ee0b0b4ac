#include "Engine/Pdf/Header/DLPageText.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "Engine/Pdf/Header/PDFTextDistiller.h"

int32_t QVPRoundCoordinate(double value) {
  // Hostile content can place text anywhere; a double beyond int32 would
  // make the conversion undefined.
  if (std::isnan(value)) return 0;
  const double rounded = value >= 0 ? value + 0.5 : value - 0.5;
  if (rounded >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (rounded <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(rounded);
}

QVP_RECT QVPRectFromBox(double left, double bottom, double right, double top) {
  return {QVPRoundCoordinate(left), QVPRoundCoordinate(top), QVPRoundCoordinate(right),
          QVPRoundCoordinate(bottom)};
}

bool QVPStartsNewLine(double direction, const QVPRect2D& previous, const QVPRect2D& piece) {
  // Boxes are x0 left, y0 bottom, x1 right, y1 top.
  if (direction == 0) return std::fabs(previous.y0 - piece.y1) > 0.75 * (piece.y1 - piece.y0);
  return std::fabs(previous.x1 - piece.x1) > 0.75 * (piece.x1 - piece.x0);
}

void QVPFindResults::Clear() {
  for (int32_t i = 0; i < count_; ++i) {
    std::free(data_[i].rectangles);
    std::free(data_[i].text);
  }
  std::free(data_);
  data_ = nullptr;
  count_ = 0;
}

int32_t QVPFindResults::Store(const std::vector<QVPFoundHit>& hits, QVP_FIND_RESULT** results,
                              int32_t* count) {
  Clear();
  if (hits.empty()) {
    *results = nullptr;
    *count = 0;
    return 2;
  }
  auto* data = static_cast<QVP_FIND_RESULT*>(std::calloc(hits.size(), sizeof(QVP_FIND_RESULT)));
  if (data == nullptr) return 0;
  int32_t filled = 0;
  bool failed = false;
  for (const QVPFoundHit& hit : hits) {
    QVP_FIND_RESULT& r = data[filled++];
    r.count = static_cast<int32_t>(hit.boxes.size());
    r.rectangles = static_cast<QVPRect2D*>(std::malloc(sizeof(QVPRect2D) * (hit.boxes.size() + 1)));
    r.text = static_cast<wchar_t*>(std::malloc(sizeof(wchar_t) * (hit.text.size() + 1)));
    if (r.rectangles == nullptr || r.text == nullptr) {
      failed = true;
      break;
    }
    if (!hit.boxes.empty()) {
      std::memcpy(r.rectangles, hit.boxes.data(), sizeof(QVPRect2D) * hit.boxes.size());
    }
    std::wmemcpy(r.text, hit.text.c_str(), hit.text.size() + 1);
    r.offset = hit.offset;
    r.length = hit.length;
    r.start = hit.start;
    r.end = hit.end;
  }
  if (failed) {
    for (int32_t i = 0; i < filled; ++i) {
      std::free(data[i].rectangles);
      std::free(data[i].text);
    }
    std::free(data);
    return 0;
  }
  data_ = data;
  count_ = filled;
  *results = data_;
  *count = count_;
  return 1;
}

int32_t DLPage::FindText(const void* request, QVP_FIND_RESULT** results, int32_t* count) {
  return FindTextWith(GetOrCreateDistiller(), request, results, count);
}
