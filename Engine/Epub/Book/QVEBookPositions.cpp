// Positions and chapter offsets, chapter lookups, stored excerpts, overlay
// records and the remaining layout setters of the book.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "Engine/Epub/Base/Header/QVEResourceOpener.h"
#include "Engine/Epub/Base/Header/QVEResult.h"
#include "Engine/Epub/Base/Header/QVEUtil.h"
#include "Engine/Epub/Book/Header/QVEBook.h"
#include "Engine/Epub/Book/Header/QVEChapter.h"
#include "Engine/Epub/Html/Header/QVEHTMLOffsetConverter.h"
#include "Engine/Epub/Html/Header/QVEHTMLPieceIterators.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureFrag.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"

namespace {

constexpr int32_t kUtf8 = 7;
// Runs whose text holds the source characters one for one.
constexpr int32_t kPreformattedSubKind = 7;

const QVEHTMLStructureDoc* DocOf(QVEChapter* chapter) {
  QVEHTMLParseDriver* s = chapter ? chapter->GetStructure() : nullptr;
  return s ? s->structureDoc.get() : nullptr;
}

// The text or object piece that holds the atom; the iterator may stand on
// a boundary or break piece in front of it.
const HTMLContentPiece* PieceAt(const QVEHTMLStructureFrag& doc, const QV_FLOWPOSITION& p) {
  HTMLContentPieceIterator it = doc.GetPieceIterator(p);
  while (it.piece && it.piece->kind != QVE_PIECE_TEXT && it.piece->kind != QVE_PIECE_OBJECT) {
    const size_t paragraph = it.paragraph;
    if (!it.MoveNext() || it.AtEnd() || it.paragraph != paragraph || !it.piece ||
        it.piece->atomOffset > p.atom)
      return nullptr;
  }
  return it.piece;
}

}  // namespace

// --- Chapter side ---

int32_t QVEChapter::OpenContentStream(IQvStream** out) {
  *out = nullptr;
  if (!package_) return QVE_NOT_READY;
  IQvStream* raw = nullptr;
  package_->OpenChapterStream(index_, &raw);
  if (!raw) return QVE_ERR_CHAPTER_FILE;
  std::unique_ptr<IQvStream> stream(raw);
  if (!stream->CanSeek()) {
    // The converter moves back and forth in the file.
    if (stream->Open(0) != 0) return QVE_ERR_CHAPTER_FILE;
    uint8_t* data = nullptr;
    int64_t length = 0;
    if (stream->ReadAll(&data, &length) != 0 || !data) return QVE_ERR_CHAPTER_FILE;
    stream.reset(CreateMemoryStream(data, length, length));
    std::free(data);
    if (!stream) return QVE_ERR_CHAPTER_FILE;
  }
  IQvStream* past = QVEUtil::SkipStreamBom(stream.release());
  if (!past) return QVE_FAIL;
  *out = past;
  return QVE_OK;
}

int32_t QVEChapter::PositionToOffset(const QV_FLOWPOSITION& position, bool end, int64_t* offset) {
  if (!offset) return QVE_NULL_OUTPUT;
  const QVEHTMLStructureDoc* doc = DocOf(this);
  if (!doc) return QVE_ERR_NO_STRUCTURE;
  if (position.chapter != index_) return QVE_BAD_ARGUMENT;
  // An end stands after its last character: convert that character. Inside
  // its paragraph that character is found directly; the backward step would
  // pass over a boundary piece at the paragraph's start into the paragraph
  // before, and the range would end before it began.
  QV_FLOWPOSITION at = position;
  QV_FLOWPOSITION probe = position;
  const HTMLContentPiece* piece = nullptr;
  if (end && position.atom > 0) {
    --probe.atom;
    piece = PieceAt(*doc, probe);
  }
  if (!piece) {
    int32_t rc = doc->StepPosition(position, !end, &at);
    if (rc != QVE_OK) return rc;
    if (end) {
      if (at.paragraph == position.paragraph) {
        at = position;
      } else if (at.paragraph < position.paragraph) {
        ++at.atom;
      }
    }
    if (at.chapter != index_) return QVE_BAD_ARGUMENT;
    probe = at;
    if (end && probe.atom > 0) --probe.atom;
    piece = PieceAt(*doc, probe);
  }
  if (!piece) return QVE_ERR_NO_PIECE_AT;
  if (piece->kind == QVE_PIECE_OBJECT) {
    *offset = static_cast<int64_t>(piece->sourceOffset + (end ? piece->sourceLength : 0));
    return QVE_OK;
  }
  if (piece->kind != QVE_PIECE_TEXT || !piece->text) return QVE_FAIL;
  IQvStream* raw = nullptr;
  int32_t rc = OpenContentStream(&raw);
  if (rc != QVE_OK) return rc;
  std::unique_ptr<IQvStream> stream(raw);
  QVEHTMLOffsetConverter converter(stream.get(), kUtf8,
                                   static_cast<int64_t>(piece->sourceOffset),
                                   static_cast<int64_t>(piece->sourceLength), piece->text,
                                   piece->subKind == kPreformattedSubKind ? 1 : 0);
  const int64_t index = static_cast<int64_t>(at.atom) - piece->atomOffset;
  if (index < 0) return QVE_ERR_NO_PIECE_AT;
  return converter.CharIndexToByteOffset(static_cast<uint32_t>(index), offset);
}

int32_t QVEChapter::OffsetToPosition(int64_t offset, bool end, QV_FLOWPOSITION* position) {
  if (!position) return QVE_NULL_OUTPUT;
  const QVEHTMLStructureDoc* doc = DocOf(this);
  if (!doc) return QVE_ERR_NO_STRUCTURE;
  // An end offset stands after its last byte: locate that byte.
  int64_t snapped = 0;
  int32_t rc = doc->SnapTextOffset(end ? offset - 1 : offset, !end, &snapped);
  if (rc != QVE_OK) return rc == QVE_FAIL ? QVE_FAIL : QVE_BAD_ARGUMENT;
  QV_FLOWPOSITION at;
  if (doc->GetPositionByTextOffset(snapped, &at) != QVE_OK) return QVE_BAD_ARGUMENT;
  const HTMLContentPiece* piece = PieceAt(*doc, at);
  if (!piece) return QVE_ERR_NO_PIECE_AT;
  if (piece->kind == QVE_PIECE_OBJECT) {
    *position = at;
    position->atom = static_cast<int32_t>(piece->atomOffset + (end ? 1 : 0));
    return QVE_OK;
  }
  if (piece->kind != QVE_PIECE_TEXT || !piece->text) return QVE_FAIL;
  IQvStream* raw = nullptr;
  rc = OpenContentStream(&raw);
  if (rc != QVE_OK) return rc;
  std::unique_ptr<IQvStream> stream(raw);
  QVEHTMLOffsetConverter converter(stream.get(), kUtf8,
                                   static_cast<int64_t>(piece->sourceOffset),
                                   static_cast<int64_t>(piece->sourceLength), piece->text,
                                   piece->subKind == kPreformattedSubKind ? 1 : 0);
  // An end converts the byte after the one located, so it lands after the
  // character that byte belongs to.
  int32_t index = 0;
  rc = converter.ByteOffsetToCharIndex(end ? snapped + 1 : snapped, &index);
  if (rc != QVE_OK) return rc;
  *position = at;
  position->atom = static_cast<int32_t>(piece->atomOffset + index);
  return QVE_OK;
}

// --- Book side ---

int32_t QVEBook::GetChapterTextRange(int32_t chapter, int64_t* first, int64_t* last) {
  if (!first || !last) return QVE_NULL_OUTPUT;
  QVEChapter* c = GetChapter(chapter);
  if (!c) return QVE_ERR_NO_CHAPTER;
  const QVEHTMLStructureDoc* doc = DocOf(c);
  if (!doc) return QVE_ERR_NO_STRUCTURE;
  uint64_t f = 0, e = 0;
  const int32_t rc = doc->GetTextOffsetRange(&f, &e);
  if (rc != QVE_OK) return rc;
  *first = static_cast<int64_t>(f);
  *last = static_cast<int64_t>(e);
  return QVE_OK;
}

int32_t QVEBook::FlowPositionToChapterOffset(const QV_FLOWPOSITION* position, int32_t* chapter,
                                             int64_t* offset) {
  if (!position) return QVE_BAD_ARGUMENT;
  if (!chapter || !offset) return QVE_NULL_OUTPUT;
  QVEChapter* c = GetChapter(position->chapter);
  if (!c) return QVE_ERR_NO_CHAPTER;
  *chapter = position->chapter;
  return c->PositionToOffset(*position, false, offset);
}

int32_t QVEBook::ChapterOffsetToFlowPosition(int32_t chapter, int64_t offset,
                                             QV_FLOWPOSITION* position) {
  if (!position) return QVE_NULL_OUTPUT;
  QVEChapter* c = GetChapter(chapter);
  if (!c) return QVE_ERR_NO_CHAPTER;
  return c->OffsetToPosition(offset, false, position);
}

int32_t QVEBook::FlowRangeToChapterOffsets(const QV_FLOWPOSITION* start,
                                           const QV_FLOWPOSITION* end, int32_t* startChapter,
                                           int64_t* startOffset, int32_t* endChapter,
                                           int64_t* endOffset) {
  if (!start || !end || !(*start < *end)) return QVE_BAD_ARGUMENT;
  if (!startChapter || !startOffset || !endChapter || !endOffset) return QVE_NULL_OUTPUT;
  QVEChapter* first = GetChapter(start->chapter);
  QVEChapter* last = GetChapter(end->chapter);
  if (!first || !last) return QVE_ERR_NO_CHAPTER;
  *startChapter = start->chapter;
  int32_t rc = first->PositionToOffset(*start, false, startOffset);
  if (rc != QVE_OK) return rc;
  *endChapter = end->chapter;
  rc = last->PositionToOffset(*end, true, endOffset);
  if (rc != QVE_OK || *startChapter != *endChapter) return rc;
  // Both ends inside the chapter's text and in order, whatever the markup
  // between them made of the conversions.
  uint64_t textFirst = 0, textEnd = 0;
  if (const QVEHTMLStructureDoc* doc = DocOf(first);
      doc && doc->GetTextOffsetRange(&textFirst, &textEnd) == QVE_OK) {
    const auto lo = static_cast<int64_t>(textFirst), hi = static_cast<int64_t>(textEnd);
    *startOffset = std::clamp(*startOffset, lo, hi);
    *endOffset = std::clamp(*endOffset, lo, hi);
  }
  if (*endOffset < *startOffset) std::swap(*startOffset, *endOffset);
  return QVE_OK;
}

int32_t QVEBook::ChapterOffsetsToFlowRange(int32_t startChapter, int64_t startOffset,
                                           int32_t endChapter, int64_t endOffset,
                                           QV_FLOWPOSITION* start, QV_FLOWPOSITION* end) {
  if (startChapter > endChapter || (startChapter == endChapter && startOffset >= endOffset))
    return QVE_BAD_ARGUMENT;
  if (!start || !end) return QVE_NULL_OUTPUT;
  QVEChapter* first = GetChapter(startChapter);
  QVEChapter* last = GetChapter(endChapter);
  if (!first || !last) return QVE_ERR_NO_CHAPTER;
  int32_t rc = first->OffsetToPosition(startOffset, false, start);
  if (rc != QVE_OK) return rc;
  return last->OffsetToPosition(endOffset, true, end);
}

int32_t QVEBook::UpdateRefContent(const wchar_t* chapterId, const wchar_t* text,
                                  const QV_FLOWPOSITION* searchStart, QV_FLOWPOSITION* start,
                                  QV_FLOWPOSITION* end, int64_t* startOffset, int64_t* endOffset,
                                  bool* deleted, bool* found) {
  if (!deleted || !found) return QVE_NULL_OUTPUT;
  *deleted = true;
  *found = false;
  const int32_t index = GetChapterIndexByID(chapterId);
  if (index < 0) return QVE_OK;
  if (!text || !*text || !start || !end) return QVE_BAD_ARGUMENT;
  QV_FLOWPOSITION from;
  if (searchStart) from = *searchStart;
  from.chapter = index;
  QVEChapter* c = GetChapter(index);
  if (!c) return QVE_ERR_NO_CHAPTER;
  const QVEHTMLStructureDoc* doc = DocOf(c);
  if (!doc) return QVE_ERR_NO_STRUCTURE;
  int flag = 0, hit = 0;
  if (doc->RelocateText(text, from, start, end, &flag, &hit)) return QVE_FAIL;
  *found = hit != 0;
  *deleted = !*found;
  if (!*found) return QVE_OK;
  int32_t ignoredStart = 0, ignoredEnd = 0;
  int64_t so = 0, eo = 0;
  const int32_t rc = FlowRangeToChapterOffsets(start, end, &ignoredStart, &so, &ignoredEnd, &eo);
  if (startOffset) *startOffset = so;
  if (endOffset) *endOffset = eo;
  return rc;
}

int32_t QVEBook::GetChapterIndexByID(const wchar_t* id) {
  if (!id || !baseBook_) return -1;
  return baseBook_->GetChapterIndexByID(UnicodeString(id));
}

int32_t QVEBook::GetChapterIndexByHref(const wchar_t* href) {
  if (!href || !baseBook_) return -1;
  return baseBook_->GetChapterIndexByHref(UnicodeString(href));
}

int32_t QVEBook::RedirectChapter(const wchar_t* id, const wchar_t* path, int32_t) {
  if (!baseBook_) return QVE_NOT_READY;
  if (!id || !path) return QVE_BAD_ARGUMENT;
  return baseBook_->RedirectItem(id, path);
}

int32_t QVEBook::GetFirstShowChapterIndex() {
  return baseBook_ ? baseBook_->GetFirstShowChapterIndex() : -1;
}

bool QVEBook::IsParagraphEnd(const QV_FLOWPOSITION* position) {
  if (!position) return false;
  const QVEHTMLStructureDoc* doc = DocOf(GetChapter(position->chapter));
  return doc && doc->IsParagraphEnd(*position);
}

int32_t QVEBook::ParseChapterStructure(int32_t chapter) {
  QVEChapter* c = GetChapter(chapter);
  if (!c) return QVE_ERR_NO_CHAPTER;
  return c->GetStructure() ? QVE_OK : QVE_ERR_PAGINATE_STRUCTURE;
}

void QVEBook::ClearChapterData(int32_t chapter) {
  QVEChapter* c = GetChapter(chapter);
  if (!c) return;
  FreeChapterComicFrames(chapter);
  c->ClearData();
}

int32_t QVEBook::GetMediaOverlayPars(int32_t chapter, QVE_MEDIAOVERLAY_PAR** pars) {
  if (!pars) return 0;
  QVEChapter* c = GetChapter(chapter);
  const std::vector<QVEMediaOverlayEntry>* list = c ? c->GetMediaOverlayList() : nullptr;
  return list ? CopyMediaOverlayPars(*list, pars) : 0;
}

bool QVEBook::OpenMediaResource(int32_t chapter, const wchar_t* path, QVEMediaResource** media) {
  if (!path || !media || !baseBook_) return false;
  QVEChapter* c = GetChapter(chapter);
  const std::vector<QVEMediaOverlayEntry>* list = c ? c->GetMediaOverlayList() : nullptr;
  if (!list) return false;
  const UnicodeString wanted(path);
  for (const QVEMediaOverlayEntry& e : *list) {
    if (e.audioPath == wanted)
      return QVEResourceOpener::OpenMedia(baseBook_->GetResourceOpenFunction(), wanted, media) ==
             QVE_OK;
  }
  return false;
}

void QVEBook::SetTextColor(const QVARGB* color) {
  if (!color) return;
  layout_.textColor = *color;
  layout_.useBookTextColor = false;
}

void QVEBook::SetTypesetOption(const QVE_TYPESET_OPTION* option) {
  if (option) layout_.typesetOption = *option;
}
