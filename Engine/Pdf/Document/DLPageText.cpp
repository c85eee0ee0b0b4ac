#include "Engine/Pdf/Header/DLPageText.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "Engine/Pdf/Header/ContentTextStream.h"
#include "Engine/Pdf/Header/PDFTextDistiller.h"

namespace {

void ClearSelectionOutputs(QVP_RECT** rects, int32_t* count, wchar_t** text, int32_t* length,
                           QV_FLOWPOSITION* start, QV_FLOWPOSITION* end) {
  if (rects != nullptr) *rects = nullptr;
  if (count != nullptr) *count = 0;
  if (text != nullptr) *text = nullptr;
  if (length != nullptr) *length = 0;
  if (start != nullptr) *start = QV_FLOWPOSITION{};
  if (end != nullptr) *end = QV_FLOWPOSITION{};
}

void ToTriple(const QV_FLOWPOSITION& p, uint32_t out[3]) {
  out[0] = static_cast<uint32_t>(p.chapter);
  out[1] = static_cast<uint32_t>(p.paragraph);
  out[2] = static_cast<uint32_t>(p.atom);
}

}  // namespace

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

int32_t DLPage::GetBeginPosition(QV_FLOWPOSITION* out) {
  if (out == nullptr) return 0;
  return GetPositionWith(GetOrCreateDistiller(), true, out);
}

int32_t DLPage::GetEndPosition(QV_FLOWPOSITION* out) {
  if (out == nullptr) return 0;
  return GetPositionWith(GetOrCreateDistiller(), false, out);
}

int32_t DLPage::GetText(wchar_t** text, int32_t* length, int32_t flag, int32_t kind) {
  if (text == nullptr || length == nullptr) return 0;
  *text = nullptr;
  *length = 0;
  return GetTextWith(GetOrCreateDistiller(), text, length, flag, kind);
}

int32_t DLPage::SelectTextInRect(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int32_t kind,
                                 int32_t flags, int32_t granularity, QVP_RECT** rects,
                                 int32_t* count, wchar_t** text, int32_t* length,
                                 QV_FLOWPOSITION* start, QV_FLOWPOSITION* end) {
  ClearSelectionOutputs(rects, count, text, length, start, end);
  PDFTextDistiller* distiller = GetOrCreateDistiller();
  if (distiller == nullptr) return 0;
  PDFSelTextArray* selection = distiller->GetPageText()->Select(
      kind, granularity, static_cast<double>(x0), static_cast<double>(y0),
      static_cast<double>(x1), static_cast<double>(y1));
  return BuildSelectionResult(selection, flags, rects, count, text, length, start, end);
}

int32_t DLPage::GetTextRectsBetween(const QV_FLOWPOSITION* start, const QV_FLOWPOSITION* end,
                                    int32_t mode, int32_t flags, QVP_RECT** rects,
                                    int32_t* count) {
  ClearSelectionOutputs(rects, count, nullptr, nullptr, nullptr, nullptr);
  if (start == nullptr || end == nullptr) return 0;
  PDFTextDistiller* distiller = GetOrCreateDistiller();
  if (distiller == nullptr) return 0;
  uint32_t from[3], to[3];
  ToTriple(*start, from);
  ToTriple(*end, to);
  PDFSelTextArray* selection = distiller->GetPageText()->SelectBetween(from, to, mode);
  return BuildSelectionResult(selection, flags, rects, count, nullptr, nullptr, nullptr, nullptr);
}

int32_t DLPage::HitTestTextAt(int64_t x, int64_t y, int32_t flags, QVP_RECT** rects,
                              int32_t* count, wchar_t** text, int32_t* length) {
  ClearSelectionOutputs(rects, count, text, length, nullptr, nullptr);
  PDFTextDistiller* distiller = GetOrCreateDistiller();
  if (distiller == nullptr) return 0;
  PDFSelTextArray* selection = distiller->GetPageText()->HitTest(
      1, static_cast<double>(x), static_cast<double>(y));
  return BuildSelectionResult(selection, flags, rects, count, text, length, nullptr, nullptr);
}

int32_t DLPage::HitTestText(int64_t x, int64_t y, int32_t flags, int32_t granularity,
                            QVP_RECT** rects, int32_t* count, wchar_t** text, int32_t* length,
                            QV_FLOWPOSITION* start, QV_FLOWPOSITION* end) {
  ClearSelectionOutputs(rects, count, text, length, start, end);
  PDFTextDistiller* distiller = GetOrCreateDistiller();
  if (distiller == nullptr) return 0;
  PDFSelTextArray* selection = distiller->GetPageText()->HitTest(
      granularity, static_cast<double>(x), static_cast<double>(y));
  return BuildSelectionResult(selection, flags, rects, count, text, length, start, end);
}

void DLPage::ClearContentText() {
  if (contentText_ != nullptr) contentText_->Clear();
}

int32_t DLPage::GetContentTextStream(void** head, int32_t kind) {
  if (head == nullptr) return 0;
  *head = nullptr;
  if (kind != contentTextKind_) {
    delete contentText_;
    contentText_ = nullptr;
    contentTextKind_ = kind;
  }
  if (contentText_ == nullptr) contentText_ = new ContentTextStream;
  if (contentText_->Blocks().empty()) {
    if (!LoadContent()) {
      displayListDone_ = true;
      return 0;
    }
    ++contentTextParses_;
    if (contentText_->Collect(&contentPage_) == 0) return 0;
  }
  if (!contentText_->Blocks().empty()) *head = contentText_;
  return 1;
}

int32_t DLPage::GetImageInfos(SLImageInfo** infos, int32_t* count) {
  if (count == nullptr) return 0;
  return GetDisplayList()->CollectImageInfos(infos != nullptr ? *infos : nullptr, count);
}

IQVPImageEnumerator* DLPage::CreateImageEnumerator() {
  return new (std::nothrow) ImageEnumerator(this);
}

void DLPage::ReleaseImageEnumerator(IQVPImageEnumerator* enumerator) { delete enumerator; }
