// The text answers of a PDF page over its distiller: selection records,
// the repeated page search, the page text and its first and last
// positions.
//
// A distiller offers GetPageText() and
//   FindText(pattern, length, matchCase, wholeWords, anyWord, startPiece,
//            startChar, context) -> const vector of pieces*
// answering null when it cannot search, an empty vector for no further hit,
// else one hit's pieces. Each piece has a box (x0, bottom, x1, top), a text,
// start and end positions (indexable triples), the resume point
// (resumeLine, resumeChar) and the match's span in the hit's joined text,
// from the first piece's snippetStart to the last piece's snippetEnd.
// The page text offers GetAllText(breaks, wstring*),
// GetTextInRect(wstring*, left, bottom, right, top) and
// GetFirstPosition / GetLastPosition(uint32_t[3]) -> 1 or 0.
#pragma once

#include <cwchar>
#include <vector>

#include "Engine/Pdf/Header/DLPage.h"

template <class Selection>
int32_t DLPage::BuildSelectionResult(const Selection* selection, int32_t flags, QVP_RECT** rects,
                                     int32_t* count, wchar_t** text, int32_t* length,
                                     QV_FLOWPOSITION* start, QV_FLOWPOSITION* end) {
  if (selection == nullptr || selection->empty()) return 0;
  rectsOut_.clear();
  rectsOut_.reserve(selection->size());
  for (const auto& piece : *selection) {
    rectsOut_.push_back(QVPRectFromBox(piece.x0, piece.bottom, piece.x1, piece.top));
  }
  if (rects != nullptr) *rects = rectsOut_.data();
  if (count != nullptr) *count = static_cast<int32_t>(rectsOut_.size());

  if (text != nullptr && length != nullptr) {
    textOut_.clear();
    QVPRect2D previous;
    bool first = true;
    for (const auto& piece : *selection) {
      const QVPRect2D box{piece.x0, piece.bottom, piece.x1, piece.top};
      if ((flags & 1) != 0 && !first && QVPStartsNewLine(piece.direction, previous, box)) {
        textOut_.push_back(L'\n');
      }
      textOut_ += piece.text;
      previous = box;
      first = false;
    }
    *text = textOut_.data();
    *length = static_cast<int32_t>(textOut_.size());
  }

  if (start != nullptr) {
    *start = QVPFlowPosition(selection->front().start);
    start->chapter = index_ + 1;
  }
  if (end != nullptr) {
    *end = QVPFlowPosition(selection->back().end);
    end->chapter = index_ + 1;
  }
  return 1;
}

template <class Distiller>
int32_t DLPage::FindTextWith(Distiller* distiller, const void* request, QVP_FIND_RESULT** results,
                             int32_t* count) {
  findResults_.Clear();
  if (distiller == nullptr) return 2;
  const auto* option = static_cast<const QVP_FIND_OPTION*>(request);
  if (option == nullptr || option->pattern == nullptr || results == nullptr || count == nullptr) {
    return 0;
  }
  const size_t patternLength = std::wcslen(option->pattern);
  std::vector<uint32_t> pattern(option->pattern, option->pattern + patternLength);
  pattern.push_back(0);

  std::vector<QVPFoundHit> hits;
  int32_t piece = 0;
  int32_t character = 0;
  while (static_cast<int32_t>(hits.size()) < kQVPMaxFindHits) {
    const auto* answer = distiller->FindText(
        pattern.data(), static_cast<int32_t>(patternLength), option->matchCase != 0,
        option->wholeWords != 0, option->anyWord != 0, piece, character, option->context);
    if (answer == nullptr) return 0;
    if (answer->empty()) break;
    QVPFoundHit hit;
    hit.boxes.reserve(answer->size());
    for (const auto& p : *answer) {
      hit.boxes.push_back({p.x0, p.bottom, p.x1, p.top});
      hit.text += p.text;
    }
    const auto& last = answer->back();
    piece = last.resumeLine;
    character = last.resumeChar;
    hit.offset = answer->front().snippetStart;
    hit.length = last.snippetEnd - answer->front().snippetStart;
    hit.start = QVPFlowPosition(last.start);
    hit.end = QVPFlowPosition(last.end);
    hits.push_back(std::move(hit));
  }
  return findResults_.Store(hits, results, count);
}

template <class Distiller>
int32_t DLPage::GetTextWith(Distiller* distiller, wchar_t** text, int32_t* length, int32_t flag,
                            int32_t kind) {
  if (distiller == nullptr || text == nullptr || length == nullptr) return 0;
  textOut_.clear();
  if (kind == 1) {
    distiller->GetPageText()->GetAllText(flag != 0, &textOut_);
  } else if (kind == 2) {
    QV_BOX size;
    GetPageBox(QVP_BOX_SIZE, &size);
    distiller->GetPageText()->GetTextInRect(&textOut_, size.x0, size.y1, size.x1, size.y0);
  }
  *text = textOut_.data();
  *length = static_cast<int32_t>(textOut_.size());
  return 1;
}

template <class Distiller>
int32_t DLPage::GetPositionWith(Distiller* distiller, bool first, QV_FLOWPOSITION* out) {
  if (out == nullptr || distiller == nullptr) return 0;
  uint32_t position[3] = {};
  auto* text = distiller->GetPageText();
  if ((first ? text->GetFirstPosition(position) : text->GetLastPosition(position)) == 0) return 0;
  *out = QVPFlowPosition(position);
  out->chapter = index_ + 1;
  return 1;
}

// The image enumerator of one page; it must not outlive the page.
class ImageEnumerator : public IQVPImageEnumerator {
 public:
  explicit ImageEnumerator(DLPage* page) : page_(page) {}
  int32_t MoveFirst() override { return page_->GetDisplayList()->FirstImage() ? 1 : 0; }
  int32_t MoveNext() override { return page_->GetDisplayList()->NextImage() ? 1 : 0; }
  int32_t GetCurrent(SLImageInfo* out) override {
    return page_->GetDisplayList()->GetCurrentImage(out) ? 1 : 0;
  }

 private:
  DLPage* page_;
};
