// Plain text between two positions, the inline images in it, and the word
// around a position.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "Engine/Epub/Base/Header/QVEUtil.h"
#include "Engine/Epub/Html/Header/QVEHTMLPieceIterators.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureFrag.h"
#include "Engine/Epub/Html/QVEHTMLTextTesting.h"
#include "Engine/Kernel/Lang/Header/CharClass.h"
#include "Engine/Kernel/Lang/Header/WordSegment.h"

namespace {

WordSegCell** g_segmenter = nullptr;
void* (*g_entryAlloc)(size_t, size_t) = std::calloc;

constexpr uint32_t kLineFeed = 0x0A;
// Characters reserved up front at most; longer texts grow as they go.
constexpr uint64_t kReserveCap = uint64_t{1} << 26;

bool SameChapter(const QV_FLOWPOSITION& p, int32_t chapter) { return p.chapter == chapter; }

QV_FLOWPOSITION At(int32_t chapter, size_t paragraph, int64_t atom) {
  QV_FLOWPOSITION p;
  p.chapter = chapter;
  p.paragraph = static_cast<int32_t>(paragraph);
  p.atom = static_cast<int32_t>(atom);
  return p;
}

void Append(std::vector<uint32_t>& text, const wchar_t* chars, size_t count) {
  if (count == 0) return;
  const size_t at = text.size();
  text.resize(at + count);
  static_assert(sizeof(wchar_t) == sizeof(uint32_t), "UCS-4 wide characters");
  std::memcpy(text.data() + at, chars, count * sizeof(uint32_t));
}

void ReportRun(QVEHTMLTextCollector* c, const QV_FLOWPOSITION& at) {
  if (!c->runPositions || !c->runOffsets) return;
  c->runPositions->push_back(at);
  c->runOffsets->push_back(static_cast<int32_t>(c->text.size()));
}

bool ReportsImages(const QVEHTMLTextCollector* c) { return c->images && c->imageOffsets; }

void ReportImage(QVEHTMLTextCollector* c, const QVEHTMLImageItem* image) {
  c->images->push_back(image);
  c->imageOffsets->push_back(static_cast<int32_t>(c->text.size()));
}

// The atom just past a paragraph's last piece; 0 without pieces.
int64_t ParagraphEnd(const QVEHTMLParagraph& para) {
  if (para.empty()) return 0;
  return para.back().atomOffset + GetPieceAtomCount(para.back());
}

// p's paragraph exists or is the count, and p's atom lies inside it.
bool Reachable(const QVEHTMLParagraphList& paragraphs, const QV_FLOWPOSITION& p) {
  const uint32_t index = static_cast<uint32_t>(p.paragraph);
  if (index > paragraphs.size()) return false;
  if (index == paragraphs.size()) return true;
  return static_cast<int64_t>(static_cast<uint32_t>(p.atom)) <= ParagraphEnd(paragraphs[index]);
}

bool IsSymbol(uint32_t c) {
  if (c < 0x80) return IsAsciiSymbol(static_cast<wchar_t>(c));
  if (c >= 0xA0 && c <= 0xBF) return true;
  return IsCJKSymbol(static_cast<wchar_t>(c));
}

bool IsWordChar(uint32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == 0x5F ||
         (c >= 0xC0 && c <= 0x24F) || (c >= 0x400 && c <= 0x481) || (c >= 0x48A && c <= 0x527) ||
         (c >= 0xFB00 && c <= 0xFB06);
}

bool StopsScan(uint32_t c, bool wordClass) {
  if (wordClass) return !IsWordChar(c);
  return c < 0x80 || IsWordChar(c) || IsSymbol(c);
}

}  // namespace

void QVEHTMLSetWordSegmenter(WordSegCell** slot) { g_segmenter = slot; }
WordSegCell** QVEHTMLGetWordSegmenter() { return g_segmenter; }

void QVEHTMLSetEntryAllocatorForTesting(void* (*alloc)(size_t, size_t)) {
  g_entryAlloc = alloc ? alloc : std::calloc;
}

void QVEHTMLStructureFrag::ReportInlineImage(QVEHTMLTextCollector* collector,
                                             const HTMLContentPiece& piece,
                                             const QV_FLOWPOSITION& at) const {
  if (!ReportsImages(collector) || !piece.style || piece.style->placement != 2) return;
  if (const QVEHTMLImageItem* image = FindImageItem(at)) ReportImage(collector, image);
}

void QVEHTMLStructureFrag::CollectText(const QV_FLOWPOSITION& start, const QV_FLOWPOSITION& end,
                                       QVEHTMLTextCollector* collector) const {
  if (!collector) return;
  collector->text.clear();
  if (!SameChapter(start, chapterIndex_) || !Reachable(paragraphs_, start) || end < start) return;
  const size_t count = paragraphs_.size();
  const uint32_t startParagraph = static_cast<uint32_t>(start.paragraph);
  const uint32_t endParagraph = static_cast<uint32_t>(end.paragraph);
  HTMLContentPieceIterator s = GetPieceIterator(startParagraph, static_cast<uint32_t>(start.atom));
  const bool endPastChapter =
      static_cast<uint32_t>(end.chapter) > static_cast<uint32_t>(chapterIndex_);
  const HTMLContentPieceIterator e =
      (endParagraph >= count || endPastChapter)
          ? GetPieceIterator(static_cast<uint32_t>(count), 0)
          : GetPieceIterator(endParagraph, static_cast<uint32_t>(end.atom));

  int64_t counter = static_cast<uint32_t>(start.atom);
  bool afterText = false;
  std::vector<uint32_t>& text = collector->text;
  try {
    // At most the atoms of the paragraphs in the range and a line feed for
    // each: one allocation instead of a chain of regrowths.
    const size_t last = std::min<size_t>(endParagraph, count == 0 ? 0 : count - 1);
    uint64_t bound = 0;
    for (size_t i = startParagraph; i <= last && i < count; ++i) bound += atomCounts_[i] + 1;
    text.reserve(static_cast<size_t>(std::min<uint64_t>(bound, kReserveCap)));
    while (!s.SamePiece(e) && !s.AtEnd()) {
      const HTMLContentPiece* piece = s.LoadCurrent();
      switch (piece->kind) {
        case QVE_PIECE_BOUNDARY:
          if (afterText) text.push_back(kLineFeed);
          afterText = false;
          counter = 0;
          break;
        case QVE_PIECE_BREAK:
          ReportRun(collector, At(chapterIndex_, s.paragraph, counter));
          text.push_back(kLineFeed);
          afterText = false;
          ++counter;
          break;
        case QVE_PIECE_TEXT:
          if (piece->text) {
            ReportRun(collector, At(chapterIndex_, s.paragraph, counter));
            // The iterator counted the run's characters already.
            const size_t n = static_cast<size_t>(std::max(s.pieceAtoms - s.innerOffset, 0));
            Append(text, piece->text, n);
            counter += static_cast<int64_t>(n);
            afterText = true;
          }
          break;
        case QVE_PIECE_OBJECT:
          ReportInlineImage(collector, *piece, At(chapterIndex_, s.paragraph, counter));
          ++counter;
          break;
        case QVE_PIECE_RUBY:
          if (piece->rubyGroup) counter += CollectRubyText(start, end, s, collector);
          break;
        case QVE_PIECE_INPUT:
          ++counter;
          break;
        default:
          break;
      }
      s.MoveNext();
    }

    // The piece the range ends in gives only its first part.
    const int64_t endAtom = static_cast<uint32_t>(end.atom);
    if (s.SamePiece(e) && !s.AtEnd() && s.piece && endAtom > counter) {
      const HTMLContentPiece* piece = s.LoadCurrent();
      if (piece->kind == QVE_PIECE_RUBY && piece->rubyGroup) {
        CollectRubyText(start, end, s, collector);
      } else if (piece->kind == QVE_PIECE_TEXT && piece->text) {
        ReportRun(collector, At(chapterIndex_, s.paragraph, counter));
        const size_t want = static_cast<size_t>(endAtom - counter);
        Append(text, piece->text, std::min(want, std::wcslen(piece->text)));
      } else if (piece->kind == QVE_PIECE_OBJECT) {
        // An image that ends the range is inside it too.
        ReportInlineImage(collector, *piece, At(chapterIndex_, s.paragraph, counter));
      }
    }
  } catch (const std::bad_alloc&) {
    // What was collected so far stands.
  }
}

int64_t QVEHTMLStructureFrag::CollectRubyText(const QV_FLOWPOSITION& start,
                                              const QV_FLOWPOSITION& end,
                                              const HTMLContentPieceIterator& at,
                                              QVEHTMLTextCollector* collector) const {
  const QVEHTMLRubyGroup* group = at.piece ? at.piece->rubyGroup : nullptr;
  if (!group || group->basePieces.empty() || group->annotationPieces.empty()) return 0;
  const int64_t b0 = group->basePieces.front().atomOffset;
  const int64_t a0 = group->annotationPieces.front().atomOffset;
  const HTMLContentPiece& lastNote = group->annotationPieces.back();
  const int64_t a1 = lastNote.atomOffset + GetPieceAtomCount(lastNote);
  const QV_FLOWPOSITION pb0 = At(chapterIndex_, at.paragraph, b0);
  const QV_FLOWPOSITION pa0 = At(chapterIndex_, at.paragraph, a0);
  const QV_FLOWPOSITION pa1 = At(chapterIndex_, at.paragraph, a1);
  const QV_FLOWPOSITION s = pb0 < start ? start : pb0;
  const QV_FLOWPOSITION e = end < pa1 ? end : pa1;
  if (!(s < pa0)) return static_cast<int64_t>(e.atom) - s.atom;

  int64_t consumed = 0;
  const int64_t from = s.atom;
  const int64_t until = (end < pa0 ? end : pa0).atom;
  for (const HTMLContentPiece& piece : group->basePieces) {
    const int64_t o = piece.atomOffset;
    const int64_t n = GetPieceAtomCount(piece);
    const int64_t lo = std::max(o, from);
    const int64_t hi = std::min(o + n, until);
    if (lo >= hi) continue;
    if (piece.kind == QVE_PIECE_TEXT && piece.text) {
      ReportRun(collector, At(chapterIndex_, at.paragraph, lo));
      Append(collector->text, piece.text + (lo - o), static_cast<size_t>(hi - lo));
      consumed += hi - lo;
    } else if (piece.kind == QVE_PIECE_OBJECT) {
      if (ReportsImages(collector)) {
        if (const QVEHTMLImageItem* image = FindImageItem(At(chapterIndex_, at.paragraph, o)))
          ReportImage(collector, image);
      }
      consumed += hi - lo;
    }
  }
  if (!(e < pa0)) consumed += static_cast<int64_t>(e.atom) - a0;
  return consumed;
}

UnicodeString QVEHTMLStructureFrag::GetText(const QV_FLOWPOSITION& start,
                                            const QV_FLOWPOSITION& end) const {
  QVEHTMLTextCollector collector;
  CollectText(start, end, &collector);
  if (collector.text.empty()) return UnicodeString();
  return UnicodeString(reinterpret_cast<const wchar_t*>(collector.text.data()),
                       collector.text.size());
}

int32_t QVEHTMLStructureFrag::GetTextData(const QV_FLOWPOSITION& start, const QV_FLOWPOSITION& end,
                                          QVETextContentInfo* info) const {
  if (!info) return 6;
  QVEHTMLTextCollector collector;
  std::vector<const QVEHTMLImageItem*> images;
  std::vector<int32_t> offsets;
  collector.images = &images;
  collector.imageOffsets = &offsets;
  CollectText(start, end, &collector);
  if (collector.text.empty()) return 1;
  BuildTextContentEntries(images, offsets, info);
  const UnicodeString text(reinterpret_cast<const wchar_t*>(collector.text.data()),
                           collector.text.size());
  info->text = QVEUtil::ToWideCString(text);
  return info->text ? 0 : 1;
}

void QVEHTMLStructureFrag::BuildTextContentEntries(
    const std::vector<const QVEHTMLImageItem*>& images, const std::vector<int32_t>& offsets,
    QVETextContentInfo* info) const {
  if (images.empty() || images.size() != offsets.size()) return;
  info->entries = nullptr;
  info->entryCount = 0;
  auto* entries =
      static_cast<QVETextContentEntry*>(g_entryAlloc(images.size(), sizeof(QVETextContentEntry)));
  if (!entries) return;
  for (size_t i = 0; i < images.size(); ++i) {
    entries[i].kind = images[i]->kind == 2 ? 2 : 1;
    entries[i].textIndex = offsets[i];
    entries[i].altText =
        images[i]->altText.GetLength() ? QVEUtil::ToWideCString(images[i]->altText) : nullptr;
  }
  info->entries = entries;
  info->entryCount = static_cast<uint32_t>(images.size());
}

void QVEHTMLStructureFrag::FreeTextResult(QVETextContentInfo* info) {
  if (!info) return;
  if (info->entries) {
    for (uint32_t i = 0; i < info->entryCount; ++i) std::free(info->entries[i].altText);
    std::free(info->entries);
    info->entries = nullptr;
  }
  std::free(info->text);
  info->text = nullptr;
  info->entryCount = 0;
}

// ---------------------------------------------------------------------------
// Word expansion

bool QVEHTMLStructureFrag::FindWordBoundaryInPiece(const HTMLContentPiece& piece, bool wordClass,
                                                   bool forward, int64_t t, int64_t* r) {
  if (t < 0) {
    *r = 0;
    return true;
  }
  switch (piece.kind) {
    case QVE_PIECE_BOUNDARY:
      *r = t;
      return true;
    case QVE_PIECE_BREAK:
    case QVE_PIECE_OBJECT:
      // An object is never part of a word.
      *r = forward ? t : t + 1;
      return true;
    case QVE_PIECE_RUBY:
      if (piece.rubyGroup)
        return FindWordBoundaryInRuby(*piece.rubyGroup, wordClass, forward, t, r);
      break;
    default:
      break;
  }
  static const wchar_t kNone[1] = {0};
  const wchar_t* text = piece.text ? piece.text : kNone;
  const int64_t length = static_cast<int64_t>(std::wcslen(text));
  int64_t i = t - piece.atomOffset;
  if (forward) {
    for (int64_t k = std::max<int64_t>(i, 0); k < length; ++k) {
      if (StopsScan(static_cast<uint32_t>(text[k]), wordClass)) {
        *r = piece.atomOffset + k;
        return true;
      }
    }
    return false;
  }
  if (i < 0) return false;
  // At the length the terminator is read, which stops the scan: a form
  // input ends a word scanned back onto it.
  for (int64_t k = std::min(i, length); k >= 0; --k) {
    if (StopsScan(static_cast<uint32_t>(text[k]), wordClass)) {
      *r = piece.atomOffset + k + 1;
      return true;
    }
  }
  return false;
}

bool QVEHTMLStructureFrag::FindWordBoundaryInRuby(const QVEHTMLRubyGroup& group, bool wordClass,
                                                  bool forward, int64_t t, int64_t* r) {
  const std::vector<HTMLContentPiece>& base = group.basePieces;
  if (base.empty() || t < base.front().atomOffset) return false;
  size_t index = base.size() - 1;
  if (!group.annotationPieces.empty() && t >= group.annotationPieces.front().atomOffset) {
    t = group.annotationPieces.front().atomOffset - 1;
  } else {
    while (index > 0 && base[index].atomOffset > t) --index;
  }
  if (forward) {
    for (size_t i = index; i < base.size(); ++i) {
      if (FindWordBoundaryInPiece(base[i], wordClass, true, t, r)) return true;
      t = base[i].atomOffset + GetPieceAtomCount(base[i]);
    }
    return false;
  }
  for (size_t i = index + 1; i-- > 0;) {
    if (FindWordBoundaryInPiece(base[i], wordClass, false, t, r)) return true;
    t = base[i].atomOffset - 1;
  }
  return false;
}

int32_t QVEHTMLStructureFrag::ExpandToWord(const QV_FLOWPOSITION& p, int32_t mode,
                                           QV_FLOWPOSITION* wordStart,
                                           QV_FLOWPOSITION* wordEnd) const {
  if (!SameChapter(p, chapterIndex_) || !Reachable(paragraphs_, p)) return 5;
  if (!wordStart || !wordEnd) return 6;
  *wordStart = p;
  *wordEnd = p;
  const size_t count = paragraphs_.size();
  const uint32_t paragraph = static_cast<uint32_t>(p.paragraph);
  const int64_t atom = static_cast<uint32_t>(p.atom);
  const QVEHTMLPieceAtomIterator atomAt = GetAtomIterator(paragraph, static_cast<uint32_t>(p.atom));
  const auto current = atomAt.GetCurrent();
  if (!current.first || current.first->kind != QVE_PIECE_TEXT || !current.first->text) return 5;
  // Ruby annotations are no part of the text words are made of; the base
  // scans would give a word that ends before it starts.
  if (atomAt.piece && atomAt.piece->kind == QVE_PIECE_RUBY && atomAt.piece->rubyGroup) {
    const std::vector<HTMLContentPiece>& notes = atomAt.piece->rubyGroup->annotationPieces;
    if (current.first >= notes.data() && current.first < notes.data() + notes.size()) return 5;
  }
  // At the very end of a run the terminator is read: it is no character of
  // any class but "other".
  const uint32_t c = static_cast<uint32_t>(current.first->text[current.second]);
  if (paragraph >= count) return 5;

  HTMLContentPieceIterator s = GetPieceIterator(paragraph, static_cast<uint32_t>(p.atom));
  s.MoveNext();
  s.MovePrev();
  if (s.piece && s.piece->kind == QVE_PIECE_BOUNDARY) s.MoveNext();

  if (IsSymbol(c)) {
    wordEnd->atom = static_cast<int32_t>(atom + 1);
    return 0;
  }
  const bool wordClass = IsWordChar(c);

  int64_t b = atom;
  if (atom > 0) {
    int64_t t = atom - 1;
    const HTMLContentPieceIterator head = GetPieceIterator(0, 0);
    HTMLContentPieceIterator back = s;
    for (;;) {
      // The word never leaves its paragraph.
      if (back.AtEnd() || !back.piece || back.paragraph != paragraph) {
        b = t;
        break;
      }
      const HTMLContentPiece& piece = *back.piece;
      if (t >= piece.atomOffset) {
        int64_t r = 0;
        if (FindWordBoundaryInPiece(piece, wordClass, false, t, &r)) {
          b = r;
          break;
        }
        t = std::max<int64_t>(piece.atomOffset - 1, 0);
      }
      if (back.SamePiece(head)) {
        b = t;
        break;
      }
      back.MovePrev();
    }
  }

  int64_t e = atom + 1;
  if (e < static_cast<int64_t>(atomCounts_[paragraph])) {
    HTMLContentPieceIterator fwd = s;
    while (!fwd.AtEnd() && fwd.piece && fwd.paragraph == paragraph) {
      const HTMLContentPiece& piece = *fwd.piece;
      const int64_t after = piece.atomOffset + GetPieceAtomCount(piece);
      if (after <= 0 || e < after) {
        int64_t r = 0;
        if (FindWordBoundaryInPiece(piece, wordClass, true, e, &r)) {
          e = r;
          break;
        }
        e = after;
      }
      fwd.MoveNext();
    }
  }

  wordStart->atom = static_cast<int32_t>(b);
  wordEnd->atom = static_cast<int32_t>(e);
  if (mode == 2 && !wordClass) RefineWordBySegmenter(p, wordStart, wordEnd);
  return 0;
}

void QVEHTMLStructureFrag::RefineWordBySegmenter(const QV_FLOWPOSITION& p,
                                                 QV_FLOWPOSITION* wordStart,
                                                 QV_FLOWPOSITION* wordEnd) const {
  try {
    std::vector<QV_FLOWPOSITION> positions;
    std::vector<int32_t> offsets;
    QVEHTMLTextCollector collector;
    collector.runPositions = &positions;
    collector.runOffsets = &offsets;
    CollectText(*wordStart, *wordEnd, &collector);
    if (collector.text.empty() || positions.empty() || positions.size() != offsets.size()) return;
    const int64_t length = static_cast<int64_t>(collector.text.size());
    const UnicodeString text(reinterpret_cast<const wchar_t*>(collector.text.data()),
                             collector.text.size());
    std::vector<uint32_t> ends;
    if (!SegmentWords(text, ends, g_segmenter) || ends.empty()) return;

    const size_t n = positions.size();
    auto runPosition = [&](size_t j) {
      if (j < n) return positions[j];
      QV_FLOWPOSITION last = positions[n - 1];
      last.atom = static_cast<int32_t>(last.atom + length - offsets[n - 1]);
      return last;
    };
    auto runOffset = [&](size_t j) -> int64_t { return j < n ? offsets[j] : length; };

    size_t run = n;
    for (size_t j = 0; j < n; ++j) {
      if (!(p < positions[j]) && p < runPosition(j + 1) && p.paragraph == positions[j].paragraph) {
        run = j;
        break;
      }
    }
    if (run == n) return;
    const int64_t target = static_cast<int64_t>(p.atom) - positions[run].atom + offsets[run] + 1;
    size_t k = 0;
    while (k < ends.size() && static_cast<int64_t>(ends[k]) < target) ++k;
    if (k == ends.size()) return;
    const int64_t from = k ? static_cast<int64_t>(ends[k - 1]) : 0;
    const int64_t to = ends[k];

    bool haveStart = false, haveEnd = false;
    QV_FLOWPOSITION mappedStart, mappedEnd;
    for (size_t j = 0; j < n && !(haveStart && haveEnd); ++j) {
      const int64_t o = offsets[j], next = runOffset(j + 1);
      if (!haveStart && o <= from && from < next) {
        mappedStart = positions[j];
        mappedStart.atom = static_cast<int32_t>(positions[j].atom + from - o);
        haveStart = true;
      }
      if (!haveEnd && o <= to && to <= next) {
        mappedEnd = positions[j];
        mappedEnd.atom = static_cast<int32_t>(positions[j].atom + to - o);
        haveEnd = true;
      }
    }
    if (!haveStart || !haveEnd) return;
    *wordStart = mappedStart;
    *wordEnd = mappedEnd;
  } catch (const std::bad_alloc&) {
    // The character-class word stands.
  }
}
