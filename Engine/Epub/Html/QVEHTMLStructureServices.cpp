// Chapter-wide services: end position, anchors and tables, source offsets
// to positions and back, stepping onto text and page-break placement.
#include <algorithm>

#include "Engine/Epub/Html/Header/QVEHTMLPieceIterators.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureFrag.h"

namespace {

constexpr int32_t kTagTable = 92;

bool IsTextBearing(const HTMLContentPiece& piece) {
  return piece.kind == QVE_PIECE_TEXT || piece.kind == QVE_PIECE_OBJECT ||
         piece.kind == QVE_PIECE_RUBY;
}

int64_t SourceStart(const HTMLContentPiece& piece) {
  return static_cast<int64_t>(piece.sourceOffset);
}

int64_t SourceEnd(const HTMLContentPiece& piece) {
  return static_cast<int64_t>(piece.sourceOffset + piece.sourceLength);
}

// Calls visit(paragraph index, piece) for every text-bearing piece in
// document order until it answers true.
template <typename Visit>
void ForEachTextBearing(const QVEHTMLParagraphList& paragraphs, Visit visit) {
  for (size_t i = 0; i < paragraphs.size(); ++i) {
    for (const HTMLContentPiece& piece : paragraphs[i]) {
      if (IsTextBearing(piece) && visit(i, piece)) return;
    }
  }
}

// Snaps an offset inside a run of inner pieces: gaps go to the next start
// forward, the previous end - 1 backward.
bool SnapInPieces(const std::vector<HTMLContentPiece>& pieces, int64_t offset, bool forward,
                  int64_t* snapped) {
  if (pieces.empty()) return false;
  int64_t previousEnd = SourceStart(pieces.front());
  for (const HTMLContentPiece& piece : pieces) {
    if (offset >= previousEnd && offset < SourceStart(piece)) {
      *snapped = forward ? SourceStart(piece) : previousEnd - 1;
      return true;
    }
    if (offset >= SourceStart(piece) && offset < SourceEnd(piece)) {
      *snapped = offset;
      return true;
    }
    previousEnd = SourceEnd(piece);
  }
  return false;
}

bool InRange(const std::vector<HTMLContentPiece>& pieces, int64_t offset) {
  return !pieces.empty() && offset >= SourceStart(pieces.front()) &&
         offset < SourceEnd(pieces.back());
}

}  // namespace

QV_FLOWPOSITION QVEHTMLStructureDoc::GetEndPosition() const { return GetCurrentPosition(); }

const QVEHTMLStructureFrag* QVEHTMLStructureDoc::FindFootnoteFragment(
    const UnicodeString& id) const {
  if (id.GetLength() == 0) return nullptr;
  auto it = footnotes_.find(id);
  return it == footnotes_.end() ? nullptr : it->second.get();
}

const QV_FLOWPOSITION* QVEHTMLStructureFrag::FindAnchor(const UnicodeString& id) const {
  if (id.GetLength() == 0) return nullptr;
  auto it = anchors_.find(id);
  return it == anchors_.end() ? nullptr : &it->second.start;
}

QVEHTMLTableInfo* QVEHTMLStructureFrag::FindTable(const QV_FLOWPOSITION& position) const {
  auto it = tables_.find(position);
  return it == tables_.end() ? nullptr : it->second;
}

bool QVEHTMLStructureFrag::IsObjectOnlyParagraph(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= paragraphs_.size()) return false;
  const QVEHTMLParagraph& para = paragraphs_[static_cast<size_t>(index)];
  const bool shape =
      para.size() == 1 || (para.size() == 2 && para.front().kind == QVE_PIECE_BOUNDARY);
  return shape && para.back().kind == QVE_PIECE_OBJECT;
}

bool QVEHTMLStructureFrag::ParagraphHasObject(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= paragraphs_.size()) return false;
  const QVEHTMLParagraph& para = paragraphs_[static_cast<size_t>(index)];
  return std::any_of(para.begin(), para.end(),
                     [](const HTMLContentPiece& p) { return p.kind == QVE_PIECE_OBJECT; });
}

HTMLContentPieceIterator QVEHTMLStructureFrag::GetPieceIterator(
    const QV_FLOWPOSITION& position) const {
  if (static_cast<uint32_t>(position.chapter) > static_cast<uint32_t>(chapterIndex_)) {
    return HTMLContentPieceIterator(static_cast<uint32_t>(paragraphs_.size()), 0, &paragraphs_,
                                    GetPieceAtomCount);
  }
  return GetPieceIterator(static_cast<uint32_t>(position.paragraph),
                          static_cast<uint32_t>(position.atom));
}

HTMLContentPieceIterator QVEHTMLStructureFrag::GetPieceIterator(uint32_t paragraph,
                                                                uint32_t atom) const {
  if (paragraph >= paragraphs_.size()) {
    paragraph = static_cast<uint32_t>(paragraphs_.size());
    atom = 0;
  }
  return HTMLContentPieceIterator(paragraph, atom, &paragraphs_, GetPieceAtomCount);
}

QVEHTMLPieceAtomIterator QVEHTMLStructureFrag::GetAtomIterator(uint32_t paragraph,
                                                               uint32_t atom) const {
  if (paragraph >= paragraphs_.size()) {
    paragraph = static_cast<uint32_t>(paragraphs_.size());
    atom = 0;
  }
  return QVEHTMLPieceAtomIterator(&paragraphs_, paragraph, atom, GetPieceAtomCount);
}

int32_t QVEHTMLStructureFrag::GetTextOffsetRange(uint64_t* first, uint64_t* end) const {
  if (!first || !end) return 6;
  *first = 0;
  *end = 0;
  bool any = false;
  ForEachTextBearing(paragraphs_, [&](size_t, const HTMLContentPiece& piece) {
    if (!any) *first = piece.sourceOffset;
    *end = piece.sourceOffset + piece.sourceLength;
    any = true;
    return false;
  });
  return any ? 0 : 1;
}

int32_t QVEHTMLStructureFrag::SnapTextOffset(int64_t offset, bool forward, int64_t* snapped) const {
  if (!snapped) return 6;
  uint64_t firstStart = 0, lastEnd = 0;
  if (GetTextOffsetRange(&firstStart, &lastEnd) != 0) return 1;
  const int64_t f = static_cast<int64_t>(firstStart);
  const int64_t e = static_cast<int64_t>(lastEnd);
  if (forward) {
    if (offset >= e) return 5;
    if (offset < f) {
      *snapped = f;
      return 0;
    }
  } else {
    if (offset < f) return 5;
    if (offset >= e) {
      *snapped = e - 1;
      return 0;
    }
  }
  int32_t code = 1;
  int64_t previousEnd = f;
  ForEachTextBearing(paragraphs_, [&](size_t, const HTMLContentPiece& piece) {
    const int64_t s = SourceStart(piece);
    if (offset >= previousEnd && offset < s) {
      *snapped = forward ? s : previousEnd - 1;
      code = 0;
      return true;
    }
    if (offset >= s && offset < SourceEnd(piece)) {
      code = 0;
      *snapped = offset;
      const QVEHTMLRubyGroup* group = piece.rubyGroup;
      if (piece.kind != QVE_PIECE_RUBY || !group) return true;
      const auto& base = group->basePieces;
      const auto& notes = group->annotationPieces;
      if (InRange(base, offset)) {
        SnapInPieces(base, offset, forward, snapped);
      } else if (InRange(notes, offset)) {
        SnapInPieces(notes, offset, forward, snapped);
      } else if (forward && !notes.empty()) {
        *snapped = SourceStart(notes.front());
      } else if (!forward && !base.empty()) {
        *snapped = SourceEnd(base.back()) - 1;
      }
      return true;
    }
    previousEnd = SourceEnd(piece);
    return false;
  });
  return code;
}

int32_t QVEHTMLStructureFrag::GetPositionByTextOffset(int64_t offset,
                                                      QV_FLOWPOSITION* position) const {
  if (paragraphs_.empty()) return 4;
  if (!position) return 6;
  int32_t code = 5;
  bool first = true;
  int64_t previousEnd = 0;
  ForEachTextBearing(paragraphs_, [&](size_t paragraph, const HTMLContentPiece& piece) {
    const int64_t s = SourceStart(piece);
    if ((first && offset < s) || (!first && offset >= previousEnd && offset < s)) return true;
    first = false;
    previousEnd = SourceEnd(piece);
    if (offset < s || offset >= previousEnd) return false;
    const HTMLContentPiece* hit = &piece;
    if (piece.kind == QVE_PIECE_RUBY && piece.rubyGroup) {
      const auto& base = piece.rubyGroup->basePieces;
      const auto& inner = InRange(base, offset) ? base : piece.rubyGroup->annotationPieces;
      hit = nullptr;
      for (const HTMLContentPiece& p : inner) {
        if (offset >= SourceStart(p) && offset < SourceEnd(p)) {
          hit = &p;
          break;
        }
      }
    }
    if (!hit) {
      code = 1;
      return true;
    }
    position->chapter = chapterIndex_;
    position->paragraph = static_cast<int32_t>(paragraph);
    position->atom = static_cast<int32_t>(hit->atomOffset);
    code = 0;
    return true;
  });
  return code;
}

int32_t QVEHTMLStructureFrag::StepPosition(const QV_FLOWPOSITION& position, bool forward,
                                           QV_FLOWPOSITION* result) const {
  QV_FLOWPOSITION first;
  first.chapter = chapterIndex_;
  const QV_FLOWPOSITION end = GetCurrentPosition();
  if (!(first < end)) return 2230;
  if (!result) return 6;

  QV_FLOWPOSITION at = position;
  if (forward && !(position < end)) return 5;
  if (!forward && position < first) return 5;
  if (forward && position < first) {
    at = first;
  } else if (!forward && !(position < end)) {
    at = end;
    at.atom = std::max(end.atom - 1, 0);
  } else {
    const size_t index = static_cast<uint32_t>(at.paragraph);
    if (index >= paragraphs_.size()) return 1;
    const uint64_t count = atomCounts_[index];
    if (static_cast<uint64_t>(static_cast<uint32_t>(at.atom)) >= count) {
      if (forward) {
        if (index + 1 >= paragraphs_.size()) return 1;
        at.paragraph = static_cast<int32_t>(index + 1);
        at.atom = 0;
      } else {
        // A paragraph without atoms starts the walk on its boundary.
        at.atom = count > 0 ? static_cast<int32_t>(count - 1) : 0;
      }
    }
  }

  HTMLContentPieceIterator it = GetPieceIterator(at);
  const HTMLContentPieceIterator head = GetPieceIterator(0, 0);
  if (it.AtEnd() || !it.piece || it < head) return 1;
  if (IsTextBearing(*it.piece)) {
    *result = at;
    return 0;
  }
  for (;;) {
    if (forward) {
      if (!it.MoveNext()) return 1;
    } else {
      if (it.SamePiece(head)) return 1;
      it.MovePrev();
    }
    if (!it.piece) return 1;
    if (!IsTextBearing(*it.piece)) continue;
    result->chapter = chapterIndex_;
    result->paragraph = static_cast<int32_t>(it.paragraph);
    int64_t atom = it.piece->atomOffset;
    if (!forward) atom += std::max<int64_t>(GetPieceAtomCount(*it.piece) - 1, 0);
    result->atom = static_cast<int32_t>(atom);
    return 0;
  }
}

QV_FLOWPOSITION QVEHTMLStructureFrag::FindPageBreakPosition(
    const QV_FLOWPOSITION& pageEnd, const QVEHTMLStructureNode* endNode,
    const QV_FLOWPOSITION& pageStart) const {
  QV_FLOWPOSITION p = pageEnd;
  QV_FLOWPOSITION r = pageEnd;
  const QVEHTMLStructureNode* n = endNode;
  // Every step goes to an earlier node, so the walk ends at the list head.
  while (n) {
    // The element's node type is kept on its start node.
    const bool wholeBlock = n->phase == 2 && n->partner &&
                            (n->tag == kTagTable ||
                             QVEIsImageBlockNodeType(static_cast<unsigned>(n->partner->nodeType)));
    const QVEHTMLStructureNode* before = wholeBlock ? n->partner : n->prev;
    if (!before || before == &nodeHead_) break;
    const QVEHTMLNodeStyle* style = before->style;
    const bool avoid = style && style->pageBreakAfter == 1;
    if (before->phase == 2 && pageStart < before->position && avoid) p = before->position;
    if (style && !avoid && style->display == 1) {
      r = n->position < p ? n->position : before->position;
      if (r < p) break;
    }
    if (before->position < pageStart) break;
    n = before;
  }
  return pageStart < r ? r : p;
}
