#include "Engine/Epub/Html/Header/QVEHTMLStructureFrag.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <new>

#include "Engine/Epub/Base/Header/QVEUtil.h"
#include "Engine/Epub/Html/Header/QVEHTMLPieceIterators.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"

namespace {

// Room for n more elements without giving up the vector's geometric growth
// (reserving size + 1 every time would copy the whole vector on each add).
template <typename V>
void ReserveMore(V& v, size_t n) {
  if (v.capacity() - v.size() >= n) return;
  v.reserve(std::max(v.size() + n, v.size() * 2));
}

constexpr int32_t kTagBody = 14;
constexpr int32_t kTagCaption = 17;
constexpr int32_t kTagDiv = 27;
constexpr int32_t kTagForm = 33;
constexpr int32_t kTagTable = 92;
constexpr int32_t kTagTd = 94;
constexpr int32_t kTagTh = 97;
constexpr int32_t kTagTr = 100;

constexpr int32_t kNodeGallery = 5;
constexpr int32_t kNodeExerciseComment = 24;
constexpr int32_t kNodeExerciseForm = 26;

const wchar_t kEmptyText[] = L"";

// Pieces a new paragraph has room for before it first grows.
constexpr size_t kParagraphStart = 8;

bool IsSpace(wchar_t c) { return c == 9 || c == 10 || c == 11 || c == 12 || c == 13 || c == 32; }

}  // namespace

QVEHTMLStructureFrag::QVEHTMLStructureFrag() = default;

// Members free themselves; the arena, streams and table records are owned.
QVEHTMLStructureFrag::~QVEHTMLStructureFrag() = default;

namespace {

uint64_t Bits(double d) {
  uint64_t u;
  std::memcpy(&u, &d, sizeof u);
  return u;
}

// FNV-style mixing of one member into the hash.
struct StyleHasher {
  uint64_t h = 1469598103934665603ull;
  void Add(uint64_t v) {
    h ^= v;
    h *= 1099511628211ull;
    h ^= h >> 29;
  }
  void Add(double d) { Add(Bits(d)); }
  void Add(int32_t v) { Add(static_cast<uint64_t>(static_cast<uint32_t>(v))); }
  void Add(const QVECSSLength& l) {
    Add(l.value);
    Add(l.unit);
  }
  void Add(const QVARGB& c) {
    Add((static_cast<uint64_t>(static_cast<uint32_t>(c.alpha)) << 48) ^
        (static_cast<uint64_t>(static_cast<uint32_t>(c.red)) << 32) ^
        (static_cast<uint64_t>(static_cast<uint32_t>(c.green)) << 16) ^
        static_cast<uint32_t>(c.blue));
  }
};

bool Same(const QVECSSLength& a, const QVECSSLength& b) {
  return a.value == b.value && a.unit == b.unit;
}
bool Same(const QVARGB& a, const QVARGB& b) {
  return a.alpha == b.alpha && a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// Every member equal: then the style set's order finds the two equal too
// (the converse can fail only for NaN members, which then take the set's
// word). A member added to the record must be added here: the size check
// stops the build until it is.
static_assert(sizeof(HTMLPieceStyle) == 384, "HTMLPieceStyle changed: update SameStyle");
bool SameStyle(const HTMLPieceStyle& a, const HTMLPieceStyle& b) {
  return a.fontSize == b.fontSize && Same(a.color, b.color) && a.fontWeight == b.fontWeight &&
         a.fontStyle == b.fontStyle && Same(a.marginLeft, b.marginLeft) &&
         Same(a.marginRight, b.marginRight) && Same(a.marginTop, b.marginTop) &&
         Same(a.marginBottom, b.marginBottom) && a.textAlign == b.textAlign &&
         a.textIndent == b.textIndent && a.sorvelTextIndent == b.sorvelTextIndent &&
         a.lineHeightGiven == b.lineHeightGiven && a.lineHeight == b.lineHeight &&
         a.letterSpacing == b.letterSpacing && a.reserved1 == b.reserved1 &&
         a.headingLevel == b.headingLevel && Same(a.shadowColor, b.shadowColor) &&
         a.textDecoration == b.textDecoration && a.decorationWidth == b.decorationWidth &&
         Same(a.decorationColor, b.decorationColor) && a.shadowOffsetX == b.shadowOffsetX &&
         a.shadowOffsetY == b.shadowOffsetY && a.shadowBlur == b.shadowBlur &&
         a.emphasisStyle.kind == b.emphasisStyle.kind &&
         a.emphasisStyle.fill == b.emphasisStyle.fill &&
         a.emphasisStyle.shape == b.emphasisStyle.shape &&
         a.emphasisStyle.character == b.emphasisStyle.character &&
         Same(a.emphasisColor, b.emphasisColor) && a.fonts == b.fonts &&
         a.scriptFontSize == b.scriptFontSize && a.charset == b.charset &&
         a.direction == b.direction && Same(a.objectWidth, b.objectWidth) &&
         Same(a.objectHeight, b.objectHeight) && a.boxWidth == b.boxWidth &&
         a.boxHeight == b.boxHeight && a.placement == b.placement &&
         a.verticalAlign == b.verticalAlign && a.reserved2 == b.reserved2 &&
         Same(a.verticalOffset, b.verticalOffset) && a.inLink == b.inLink;
}

// Over every member SameStyle compares, so equal styles hash alike.
uint64_t HashStyle(const HTMLPieceStyle& s) {
  StyleHasher h;
  h.Add(s.fontSize);
  h.Add(s.color);
  h.Add(s.fontWeight);
  h.Add(s.fontStyle);
  h.Add(s.marginLeft);
  h.Add(s.marginRight);
  h.Add(s.marginTop);
  h.Add(s.marginBottom);
  h.Add(s.textAlign);
  h.Add(s.textIndent);
  h.Add(s.sorvelTextIndent);
  h.Add(s.lineHeightGiven);
  h.Add(s.lineHeight);
  h.Add(s.letterSpacing);
  h.Add(s.reserved1);
  h.Add(s.headingLevel);
  h.Add(s.shadowColor);
  h.Add(s.textDecoration);
  h.Add(s.decorationWidth);
  h.Add(s.decorationColor);
  h.Add(s.shadowOffsetX);
  h.Add(s.shadowOffsetY);
  h.Add(s.shadowBlur);
  h.Add(s.emphasisStyle.kind);
  h.Add(s.emphasisStyle.fill);
  h.Add(s.emphasisStyle.shape);
  h.Add(s.emphasisStyle.character);
  h.Add(s.emphasisColor);
  h.Add(static_cast<uint64_t>(s.fonts.size()));
  for (const QVEHTMLResolvedFont& f : s.fonts) {
    h.Add(f.kind);
    h.Add(f.value);
  }
  h.Add(s.scriptFontSize);
  h.Add(s.charset);
  h.Add(s.direction);
  h.Add(s.objectWidth);
  h.Add(s.objectHeight);
  h.Add(s.boxWidth);
  h.Add(s.boxHeight);
  h.Add(s.placement);
  h.Add(s.verticalAlign);
  h.Add(s.reserved2);
  h.Add(s.verticalOffset);
  h.Add(static_cast<uint64_t>(s.inLink));
  return h.h;
}

}  // namespace

const HTMLPieceStyle* QVEHTMLStructureFrag::Intern(const HTMLPieceStyle& style) {
  // A hash index over the style set: a piece's style is found in constant
  // time, and the set is walked only for a style not seen before.
  // Neighbouring pieces mostly share a style.
  if (lastStyle_ && SameStyle(style, *lastStyle_)) return lastStyle_;
  const uint64_t hash = HashStyle(style);
  size_t mask = styleIndexSize_ - 1;
  if (styleIndexSize_) {
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      const IndexedStyle& slot = styleIndex_[i];
      if (!slot.style) break;
      if (slot.hash == hash && SameStyle(style, *slot.style)) return lastStyle_ = slot.style;
    }
  }
  const HTMLPieceStyle* interned = styles_.Intern(style);
  if (!interned) return nullptr;
  lastStyle_ = interned;
  // A style the set finds equal though its members are not (a NaN member)
  // is entered once only.
  if (styleIndexSize_) {
    for (size_t i = hash & mask; styleIndex_[i].style; i = (i + 1) & mask) {
      if (styleIndex_[i].style == interned && styleIndex_[i].hash == hash) return interned;
    }
  }
  if ((styleIndexCount_ + 1) * 2 > styleIndexSize_) {
    const size_t size = styleIndexSize_ ? styleIndexSize_ * 2 : 64;
    IndexedStyle* table = new (std::nothrow) IndexedStyle[size]();
    if (!table) return interned;  // found through the set alone
    for (size_t k = 0; k < styleIndexSize_; ++k) {
      const IndexedStyle& old = styleIndex_[k];
      if (!old.style) continue;
      size_t j = old.hash & (size - 1);
      while (table[j].style) j = (j + 1) & (size - 1);
      table[j] = old;
    }
    styleIndex_.reset(table);
    styleIndexSize_ = size;
    mask = size - 1;
  }
  size_t j = hash & mask;
  while (styleIndex_[j].style) j = (j + 1) & mask;
  styleIndex_[j] = {hash, interned};
  ++styleIndexCount_;
  return interned;
}

QV_FLOWPOSITION QVEHTMLStructureFrag::GetCurrentPosition() const {
  QV_FLOWPOSITION p;
  p.chapter = chapterIndex_;
  if (!paragraphs_.empty()) {
    p.paragraph = static_cast<int32_t>(paragraphs_.size() - 1);
    p.atom = static_cast<int32_t>(atomCounts_.back());
  }
  return p;
}

QV_FLOWPOSITION QVEHTMLStructureFrag::LastPiecePosition() const {
  QV_FLOWPOSITION p = GetCurrentPosition();
  if (p.atom > 0) --p.atom;
  return p;
}

// ---------------------------------------------------------------------------
// Pieces and paragraphs

int32_t QVEHTMLStructureFrag::AppendPiece(const HTMLContentPiece& piece, int target) {
  // Kind 0 is no piece; no other kind exists.
  if (piece.kind < QVE_PIECE_BOUNDARY || piece.kind > QVE_PIECE_INPUT) return 0;
  // A boundary opens a paragraph: it is never ruby content.
  if ((target != 1 && target != 2) || piece.kind == QVE_PIECE_BOUNDARY) target = 0;
  try {
    HTMLContentPiece p = piece;
    p.style = piece.style ? Intern(*piece.style) : Intern(HTMLPieceStyle());
    if (!p.style) return 0;
    if (!p.text && p.kind != QVE_PIECE_TEXT && p.kind != QVE_PIECE_RUBY) p.text = kEmptyText;
    // Box lists belong to the fragment; OpenInlineBox makes them.
    p.inlineBoxes = nullptr;

    // Pieces held for a ruby group were counted in this paragraph already:
    // anything else that arrives before the group is made puts them in place
    // first, so offsets keep rising and no count is lost.
    if (target == 0) FlushPendingRuby();

    if (p.kind == QVE_PIECE_BOUNDARY && !paragraphs_.empty() && !paragraphs_.back().empty() &&
        paragraphs_.back().back().kind == QVE_PIECE_BOUNDARY) {
      p.atomOffset = paragraphs_.back().back().atomOffset;
      paragraphs_.back().back() = p;
      return 0;
    }

    bool open = paragraphs_.empty() || p.kind == QVE_PIECE_BOUNDARY;
    // A paragraph left without pieces takes the boundary itself.
    if (p.kind == QVE_PIECE_BOUNDARY && !paragraphs_.empty() && paragraphs_.back().empty())
      open = false;
    if (open) {
      ReserveMore(atomCounts_, 1);
      ReserveMore(paragraphs_, 1);
      QVEHTMLParagraph fresh;
      fresh.reserve(kParagraphStart);
      paragraphs_.push_back(std::move(fresh));
      atomCounts_.push_back(0);
    }
    const size_t t = paragraphs_.size() - 1;
    p.atomOffset = static_cast<int64_t>(atomCounts_[t]);
    const int64_t atoms = GetPieceAtomCount(p);
    if (target == 1) {
      rubyBase_.push_back(p);
    } else if (target == 2) {
      rubyAnnotation_.push_back(p);
    } else {
      KeepSourceOrder(p);
      paragraphs_[t].push_back(p);
    }
    atomCounts_[t] += static_cast<uint64_t>(atoms);
    // Only the boundary that opened this paragraph closes the one before.
    if (open && p.kind == QVE_PIECE_BOUNDARY && t > 0) CloseParagraph(t - 1);
  } catch (const std::bad_alloc&) {
  }
  return 0;
}

void QVEHTMLStructureFrag::FlushPendingRuby() {
  if (rubyBase_.empty() && rubyAnnotation_.empty()) return;
  if (!paragraphs_.empty()) {
    QVEHTMLParagraph& para = paragraphs_.back();
    ReserveMore(para, rubyBase_.size() + rubyAnnotation_.size());
    const size_t from = para.size();
    std::merge(rubyBase_.begin(), rubyBase_.end(), rubyAnnotation_.begin(), rubyAnnotation_.end(),
               std::back_inserter(para), [](const HTMLContentPiece& a, const HTMLContentPiece& b) {
                 // Pieces without atoms share an offset: the source decides.
                 if (a.atomOffset != b.atomOffset) return a.atomOffset < b.atomOffset;
                 return a.sourceOffset < b.sourceOffset;
               });
    for (size_t k = from; k < para.size(); ++k) KeepSourceOrder(para[k]);
  }
  rubyBase_.clear();
  rubyAnnotation_.clear();
}

void QVEHTMLStructureFrag::KeepSourceOrder(HTMLContentPiece& piece) {
  if (piece.kind < QVE_PIECE_TEXT || piece.sourceLength == 0) return;
  if (placedSource_ && piece.sourceOffset < lastPlacedSource_) {
    piece.sourceOffset = 0;
    piece.sourceLength = 0;
    return;
  }
  placedSource_ = true;
  lastPlacedSource_ = piece.sourceOffset;
}

void QVEHTMLStructureFrag::CloseParagraph(size_t index) {
  if (index >= paragraphs_.size() || paragraphs_[index].empty()) return;
  QVEHTMLParagraph& para = paragraphs_[index];
  uint64_t& count = atomCounts_[index];
  HTMLContentPiece& last = para.back();

  const bool alone = para.size() == 1 || (para.size() == 2 && para[0].kind == QVE_PIECE_BOUNDARY);
  if (alone && last.kind == QVE_PIECE_OBJECT) {
    HTMLPieceStyle placed = *last.style;
    placed.placement = 1;
    if (const HTMLPieceStyle* s = Intern(placed)) last.style = s;
  } else if (last.kind == QVE_PIECE_TEXT && last.text && last.text[0]) {
    const size_t length = std::wcslen(last.text);
    if (IsSpace(last.text[length - 1])) {
      if (length >= 2) {
        // The run's text may not be the arena's own; cut a copy.
        if (const wchar_t* cut = arena_.Store(last.text, length - 1)) {
          last.text = cut;
          if (last.sourceLength > 0) --last.sourceLength;
          --count;
        }
      } else if (para.size() > 1) {
        // A lone white-space run stays: the paragraph would be left empty.
        para.pop_back();
        --count;
      }
    }
  }

  // Nodes that stand at or past the paragraph's end belong to the next one.
  for (QVEHTMLStructureNode* node = currentNode_;
       node && node != &nodeHead_ && node != nodeHead_.next; node = node->prev) {
    if (static_cast<uint32_t>(node->position.paragraph) != index) break;
    if (static_cast<uint32_t>(node->position.atom) >= count) {
      node->position.chapter = chapterIndex_;
      node->position.paragraph = static_cast<int32_t>(index + 1);
      node->position.atom = 0;
    }
  }

  // A closed paragraph takes no more pieces: give back what growth left over.
  if (para.capacity() - para.size() > para.size() / 4) para.shrink_to_fit();
  if (para[0].kind == QVE_PIECE_BOUNDARY && para[0].inlineBoxes) {
    QVEHTMLInlineBoxList* boxes = para[0].inlineBoxes;
    const int64_t n = static_cast<int64_t>(count);
    for (auto it = boxes->begin(); it != boxes->end();) {
      if (it->startAtom < 0 || it->endAtom < 0 || it->startAtom >= it->endAtom ||
          it->startAtom >= n) {
        it = boxes->erase(it);
      } else {
        if (it->endAtom >= n) it->endAtom = n;
        ++it;
      }
    }
    if (boxes->empty()) para[0].inlineBoxes = nullptr;
    // No box of a closed paragraph can be closed any more.
    openBoxes_.erase(std::remove_if(openBoxes_.begin(), openBoxes_.end(),
                                    [boxes](const OpenBox& b) { return b.list == boxes; }),
                     openBoxes_.end());
  }
}

wchar_t* QVEHTMLStructureFrag::StoreText(const wchar_t* text, unsigned length) {
  return arena_.Store(text, length);
}

void QVEHTMLStructureFrag::ResizeLastPiece(const QVECSSLength& width, const QVECSSLength& height,
                                           double boxWidth, double boxHeight) {
  if (paragraphs_.empty() || paragraphs_.back().empty()) return;
  HTMLContentPiece& last = paragraphs_.back().back();
  HTMLPieceStyle resized = *last.style;
  resized.objectWidth = width;
  resized.objectHeight = height;
  resized.boxWidth = boxWidth;
  resized.boxHeight = boxHeight;
  if (const HTMLPieceStyle* s = Intern(resized)) last.style = s;
}

void QVEHTMLStructureFrag::ExtendLastPieceSource(int64_t endOffset) {
  if (endOffset < 0 || paragraphs_.empty() || paragraphs_.back().empty()) return;
  HTMLContentPiece& last = paragraphs_.back().back();
  // An end before the piece's start would wrap the length.
  if (static_cast<uint64_t>(endOffset) < last.sourceOffset) return;
  last.sourceLength = static_cast<uint64_t>(endOffset) - last.sourceOffset;
}

int32_t QVEHTMLStructureFrag::GetLastCharacter() const {
  if (paragraphs_.empty() || paragraphs_.back().empty()) return 0;
  const HTMLContentPiece* last = &paragraphs_.back().back();
  if (last->kind == QVE_PIECE_BOUNDARY) return 0;
  if (last->kind == QVE_PIECE_RUBY) {
    if (!last->rubyGroup || last->rubyGroup->basePieces.empty()) return 0;
    last = &last->rubyGroup->basePieces.back();
  }
  if (last->kind == QVE_PIECE_OBJECT || last->kind == QVE_PIECE_INPUT) return 35;
  if (last->kind == QVE_PIECE_TEXT && last->text && last->text[0])
    return static_cast<int32_t>(last->text[std::wcslen(last->text) - 1]);
  return 0;
}

bool QVEHTMLStructureFrag::LastParagraphIsBoundaryOnly() const {
  return !paragraphs_.empty() && !paragraphs_.back().empty() &&
         paragraphs_.back().back().kind == QVE_PIECE_BOUNDARY;
}

void QVEHTMLStructureFrag::TrimTrailingBreak() {
  try {
    FlushPendingRuby();
  } catch (const std::bad_alloc&) {
  }
  if (paragraphs_.empty()) return;
  QVEHTMLParagraph& para = paragraphs_.back();
  if (!para.empty() &&
      (para.back().kind == QVE_PIECE_BOUNDARY || para.back().kind == QVE_PIECE_BREAK)) {
    // The counts follow, so the end position stays a real one.
    atomCounts_.back() -= static_cast<uint64_t>(GetPieceAtomCount(para.back()));
    para.pop_back();
  }
  if (para.empty()) {
    paragraphs_.pop_back();
    atomCounts_.pop_back();
  }
  ClampTrailingNodes();
}

void QVEHTMLStructureFrag::ClampTrailingNodes() {
  const QV_FLOWPOSITION end = GetCurrentPosition();
  for (QVEHTMLStructureNode* node = currentNode_; node && node != &nodeHead_; node = node->prev) {
    if (!(end < node->position)) break;
    node->position = end;
  }
}

// ---------------------------------------------------------------------------
// Ruby

void QVEHTMLStructureFrag::EndRuby(const int rubyValues[2], const HTMLPieceStyle& style) {
  if (paragraphs_.empty()) return;
  if (rubyBase_.empty() && rubyAnnotation_.empty()) return;
  try {
    QVEHTMLParagraph& para = paragraphs_.back();
    if (rubyBase_.empty() || rubyAnnotation_.empty()) {
      std::vector<HTMLContentPiece>& pending = rubyBase_.empty() ? rubyAnnotation_ : rubyBase_;
      para.insert(para.end(), pending.begin(), pending.end());
      pending.clear();
      return;
    }
    // A group reads its base atoms first, then its annotation's; pieces
    // collected in another order go in as they are.
    const HTMLContentPiece& lastBase = rubyBase_.back();
    if (rubyAnnotation_.front().atomOffset < lastBase.atomOffset + GetPieceAtomCount(lastBase)) {
      FlushPendingRuby();
      return;
    }
    static const int32_t kAlign[6] = {4, 0, 2, 1, 3, 4};
    const int align = rubyValues ? rubyValues[0] : -1;
    const HTMLPieceStyle* interned = Intern(style);
    if (!interned) return;
    ReserveMore(para, 1);
    QVEHTMLRubyGroup& group = rubyGroups_.emplace_back();
    group.alignCode = (align >= 0 && align <= 5) ? kAlign[align] : 4;
    group.afterFlag = (rubyValues && rubyValues[1] == 2) ? 1 : 0;
    group.basePieces.swap(rubyBase_);
    group.annotationPieces.swap(rubyAnnotation_);

    const HTMLContentPiece& first = group.basePieces.front();
    const HTMLContentPiece& lastNote = group.annotationPieces.back();
    HTMLContentPiece piece;
    piece.kind = QVE_PIECE_RUBY;
    piece.subKind = 5;
    piece.atomOffset = first.atomOffset;
    piece.sourceOffset = first.sourceOffset;
    const uint64_t end = lastNote.sourceOffset + lastNote.sourceLength;
    piece.sourceLength = end > first.sourceOffset ? end - first.sourceOffset : 0;
    piece.text = nullptr;
    piece.style = interned;
    piece.rubyGroup = &group;
    KeepSourceOrder(piece);
    para.push_back(piece);
  } catch (const std::bad_alloc&) {
  }
}

// ---------------------------------------------------------------------------
// Inline boxes

void QVEHTMLStructureFrag::OpenInlineBox(const QVEHTMLInlineBox& box) {
  if (paragraphs_.empty() || paragraphs_.back().empty() ||
      paragraphs_.back()[0].kind != QVE_PIECE_BOUNDARY)
    return;
  try {
    HTMLContentPiece& boundary = paragraphs_.back()[0];
    if (!boundary.inlineBoxes) {
      openBoxes_.clear();
      boundary.inlineBoxes = &boxLists_.emplace_back();
    }
    ReserveMore(openBoxes_, 1);
    QVEHTMLInlineBox copy = box;
    copy.startAtom = static_cast<int64_t>(atomCounts_.back());
    auto it = boundary.inlineBoxes->insert(boundary.inlineBoxes->end(), copy);
    openBoxes_.push_back({boundary.inlineBoxes, it});
  } catch (const std::bad_alloc&) {
  }
}

void QVEHTMLStructureFrag::CloseInlineBox() {
  if (openBoxes_.empty() || paragraphs_.empty() || paragraphs_.back().empty()) return;
  const HTMLContentPiece& boundary = paragraphs_.back()[0];
  if (boundary.kind != QVE_PIECE_BOUNDARY || !boundary.inlineBoxes || boundary.inlineBoxes->empty())
    return;
  const OpenBox top = openBoxes_.back();
  openBoxes_.pop_back();
  // A box of a list this paragraph no longer shows is gone with it.
  if (top.list != boundary.inlineBoxes) return;
  const int64_t count = static_cast<int64_t>(atomCounts_.back());
  if (top.box->startAtom < count) {
    top.box->endAtom = count;
  } else {
    top.list->erase(top.box);
  }
}

// ---------------------------------------------------------------------------
// Structure nodes

QVEHTMLStructureNode* QVEHTMLStructureFrag::AppendNode(const QVEHTMLStructureNode& node) {
  QVEHTMLStructureNode* tail = nodes_.empty() ? &nodeHead_ : &nodes_.back();
  QVEHTMLStructureNode& added = nodes_.emplace_back(node);
  added.position = GetCurrentPosition();
  added.style = nullptr;
  added.partner = nullptr;
  added.parent = nullptr;
  added.next = nullptr;
  added.prev = tail;
  tail->next = &added;
  currentNode_ = &added;
  ++nodeCount_;
  return &added;
}

int64_t QVEHTMLStructureFrag::OpenNode(const QVEHTMLStructureNode& node,
                                       const QVEHTMLNodeStyle& style) {
  if (node.phase != 1 && node.phase != 2) return 0;
  try {
    if (node.phase == 1) {
      ReserveMore(openNodes_, 1);
      const QVEHTMLNodeStyle* kept = nullptr;
      if (node.tag == kTagBody) {
        // The root of a chapter or of a footnote fragment is a block.
        QVEHTMLNodeStyle& body = nodeStyles_.emplace_back(style);
        body.display = 1;
        kept = &body;
      } else {
        // Most recently used first, so that a common style stays found.
        size_t at = 0;
        while (at < kRecentStyles && recentStyles_[at] && !(*recentStyles_[at] == style)) ++at;
        if (at < kRecentStyles && recentStyles_[at]) {
          kept = recentStyles_[at];
        } else {
          kept = &nodeStyles_.emplace_back(style);
          at = kRecentStyles - 1;
        }
        for (; at > 0; --at) recentStyles_[at] = recentStyles_[at - 1];
        recentStyles_[0] = kept;
      }
      QVEHTMLStructureNode* added = AppendNode(node);
      added->style = kept;
      added->parent = openNodes_.empty() ? &nodeHead_ : openNodes_.back();
      openNodes_.push_back(added);
      NodeBookkeeping(added);
    } else {
      QVEHTMLStructureNode* added = AppendNode(node);
      if (!openNodes_.empty()) {
        QVEHTMLStructureNode* top = openNodes_.back();
        added->parent = top->parent;
        added->style = top->style;
        added->partner = top;
        top->partner = added;
        openNodes_.pop_back();
      }
      NodeBookkeeping(added);
    }
  } catch (const std::bad_alloc&) {
  }
  return nodeCount_;
}

void QVEHTMLStructureFrag::NodeBookkeeping(QVEHTMLStructureNode* node) {
  if (node->nodeType == 0) return;
  const bool start = node->phase == 1;
  const QV_FLOWPOSITION& at = node->position;
  if (node->tag == kTagForm && node->nodeType == kNodeExerciseForm) {
    if (start) {
      QVEHTMLExerciseForm form;
      form.start = at;
      forms_.push_back(std::move(form));
    } else if (!forms_.empty()) {
      forms_.back().end = at;
    }
    return;
  }
  if (node->tag != kTagDiv) return;
  if (node->nodeType == kNodeExerciseComment) {
    if (start) commentNodes_.emplace(node->idHash, node);
  } else if (node->nodeType == kNodeGallery) {
    if (start) {
      galleries_.push_back({at, QV_FLOWPOSITION()});
    } else if (!galleries_.empty()) {
      galleries_.back().end = at;
    }
  } else if (node->nodeType >= 18 && node->nodeType <= 21 && !forms_.empty()) {
    std::vector<QVEHTMLExerciseQuestion>& questions = forms_.back().questions;
    if (start) {
      QVEHTMLExerciseQuestion question;
      question.kind = QVEUtil::ExerciseKindFromCode(node->nodeType);
      question.start = at;
      questions.push_back(std::move(question));
    } else if (!questions.empty()) {
      questions.back().end = at;
    }
  }
}

void QVEHTMLStructureFrag::CloseOpenNodes() {
  try {
    while (!openNodes_.empty()) {
      QVEHTMLStructureNode* start = openNodes_.back();
      QVEHTMLStructureNode end;
      end.tag = start->tag;
      end.phase = 2;
      end.idHash = start->idHash;
      end.nodeType = start->nodeType;
      end.headingLevel = start->headingLevel;
      end.tocMarker = start->tocMarker;
      QVEHTMLStructureNode* added = AppendNode(end);
      added->style = start->style;
      added->partner = start;
      added->parent = start->parent;
      start->partner = added;
      switch (added->tag) {
        case kTagTable:
          OnTableNode();
          break;
        case kTagTr:
          OnRowNode();
          break;
        case kTagTd:
        case kTagTh:
          OnCellNode();
          break;
        case kTagCaption:
          OnCaptionNode();
          break;
        default:
          break;
      }
      openNodes_.pop_back();
    }
  } catch (const std::bad_alloc&) {
  }
}

// ---------------------------------------------------------------------------
// Tables

QVEHTMLTableInfo* QVEHTMLStructureFrag::InnermostTable() const {
  return openTables_.empty() ? nullptr : openTables_.back();
}

int32_t QVEHTMLStructureFrag::CreateTable() {
  try {
    ReserveMore(tableRecords_, 1);
    ReserveMore(openTables_, 1);
    std::unique_ptr<QVEHTMLTableInfo> record(new QVEHTMLTableInfo);
    tables_.insert_or_assign(GetCurrentPosition(), record.get());
    openTables_.push_back(record.get());
    tableRecords_.push_back(std::move(record));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

bool QVEHTMLStructureFrag::AddTableRow(int rowGroup) {
  QVEHTMLTableInfo* table = InnermostTable();
  return table && table->AddRow(rowGroup) != nullptr;
}

bool QVEHTMLStructureFrag::AddTableCell(int header) {
  QVEHTMLTableInfo* table = InnermostTable();
  return table && table->AddCell(header) != nullptr;
}

void QVEHTMLStructureFrag::SetLastCellSpans(int colspan, int rowspan) {
  QVEHTMLTableInfo* table = InnermostTable();
  QVEHTMLTableCell* cell = table ? table->GetLastCell() : nullptr;
  if (!cell) return;
  cell->columnSpan = colspan;
  cell->rowSpan = rowspan;
}

void QVEHTMLStructureFrag::AddTableColumn(double value, int unit) {
  if (QVEHTMLTableInfo* table = InnermostTable()) table->AddColumn(value, unit);
}

void QVEHTMLStructureFrag::OnTableNode() {
  QVEHTMLTableInfo* table = InnermostTable();
  if (!table || !currentNode_ || currentNode_->tag != kTagTable) return;
  if (currentNode_->phase == 1) {
    table->openingNode = currentNode_;
  } else {
    table->closingNode = currentNode_;
    openTables_.pop_back();
  }
}

void QVEHTMLStructureFrag::OnRowNode() {
  QVEHTMLTableInfo* table = InnermostTable();
  if (!table || !currentNode_ || currentNode_->tag != kTagTr) return;
  QVEHTMLTableRow* row = table->GetLastRow();
  if (!row) return;
  (currentNode_->phase == 1 ? row->openingNode : row->closingNode) = currentNode_;
}

void QVEHTMLStructureFrag::OnCellNode() {
  QVEHTMLTableInfo* table = InnermostTable();
  if (!table || !currentNode_ || (currentNode_->tag != kTagTd && currentNode_->tag != kTagTh))
    return;
  QVEHTMLTableCell* cell = table->GetLastCell();
  if (!cell) return;
  (currentNode_->phase == 1 ? cell->openingNode : cell->closingNode) = currentNode_;
}

void QVEHTMLStructureFrag::OnCaptionNode() {
  QVEHTMLTableInfo* table = InnermostTable();
  if (!table || !currentNode_ || currentNode_->tag != kTagCaption) return;
  if (currentNode_->phase == 1) {
    table->SetCaptionBegin(currentNode_);
  } else {
    table->SetCaptionEnd(currentNode_);
  }
}

// ---------------------------------------------------------------------------
// Item records

QVEHTMLImageItem* QVEHTMLStructureFrag::AddImageItem(const QVEHTMLImageItem& item) {
  try {
    const QV_FLOWPOSITION key = GetCurrentPosition();
    auto it = images_.insert_or_assign(key, item).first;
    lastImage_ = key;
    return &it->second;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void QVEHTMLStructureFrag::SetImageTitle(const QV_FLOWPOSITION& position, const TextPieceList& list,
                                         int which, int imageKind) {
  if (list.IsEmpty()) return;
  if (imageKind != 1 && (imageKind < 3 || imageKind > 7)) return;
  auto it = images_.find(position);
  if (it == images_.end()) return;
  if (which == 0) {
    it->second.mainTitle = list;
  } else if (which == 1) {
    it->second.subTitle = list;
  }
}

int32_t QVEHTMLStructureFrag::AddCalloutItem(const QVE_CALLOUT_INFO& callout) {
  try {
    const QV_FLOWPOSITION key = GetCurrentPosition();
    callouts_.try_emplace(key).first->second = callout;
    lastCallout_ = key;
  } catch (const std::bad_alloc&) {
  }
  return static_cast<int32_t>(callouts_.size());
}

int32_t QVEHTMLStructureFrag::AddInputItem(const QVEHTMLInputItem& item) {
  try {
    const QV_FLOWPOSITION key = LastPiecePosition();
    inputs_.insert_or_assign(key, item);
    lastInput_ = key;
    if (!forms_.empty()) {
      QVEHTMLExerciseForm& form = forms_.back();
      if (item.exerciseKind != 0) {
        form.answers.push_back(key);
        if (!form.questions.empty()) form.questions.back().answers.push_back(key);
      } else if (item.inputType == 3) {
        form.reset = key;
      } else if (item.inputType == 5) {
        form.submit = key;
      }
    }
  } catch (const std::bad_alloc&) {
  }
  return static_cast<int32_t>(inputs_.size());
}

void QVEHTMLStructureFrag::AddInputOption(const UnicodeString& text, double value) {
  if (text.GetLength() == 0) return;
  auto it = inputs_.find(lastInput_);
  if (it == inputs_.end()) return;
  try {
    it->second.options.push_back({text, value});
  } catch (const std::bad_alloc&) {
  }
}

int32_t QVEHTMLStructureFrag::AddDataList(uint64_t idHash, const QVEHTMLDataList& list) {
  if (list.commentRef.GetLength() != 0) {
    try {
      dataLists_.insert_or_assign(idHash, list);
    } catch (const std::bad_alloc&) {
    }
  }
  return static_cast<int32_t>(dataLists_.size());
}

void QVEHTMLStructureFrag::AddDataListOption(uint64_t idHash, const UnicodeString& text,
                                             double value) {
  if (text.GetLength() == 0) return;
  auto it = dataLists_.find(idHash);
  if (it == dataLists_.end()) return;
  try {
    it->second.options.push_back({text, value});
  } catch (const std::bad_alloc&) {
  }
}

int32_t QVEHTMLStructureFrag::AddImageMap(const QVEHTMLImageMap& map) {
  if (map.name.GetLength() != 0) {
    try {
      imageMaps_.push_back(map);
    } catch (const std::bad_alloc&) {
    }
  }
  return static_cast<int32_t>(imageMaps_.size());
}

void QVEHTMLStructureFrag::AddMapArea(const QVEHTMLImageMapArea& area) {
  if (imageMaps_.empty() || area.shape == 0) return;
  try {
    imageMaps_.back().areas.push_back(area);
  } catch (const std::bad_alloc&) {
  }
}

int32_t QVEHTMLStructureFrag::AddLinkItem(const QVEHTMLLinkItem& link) {
  try {
    ReserveMore(openLinks_, 1);
    links_.push_back(link);
    links_.back().range.start = GetCurrentPosition();
    links_.back().range.end = QV_FLOWPOSITION();
    openLinks_.push_back(links_.size() - 1);
  } catch (const std::bad_alloc&) {
  }
  return static_cast<int32_t>(links_.size());
}

void QVEHTMLStructureFrag::EndLink() {
  // The innermost link still open ends; one already ended is left alone.
  if (openLinks_.empty()) return;
  const size_t index = openLinks_.back();
  openLinks_.pop_back();
  if (index >= links_.size()) return;
  QVEHTMLLinkItem& link = links_[index];
  const QV_FLOWPOSITION now = GetCurrentPosition();
  if (link.linkType != 0 && now != link.range.start) {
    link.range.end = now;
  } else {
    links_.erase(links_.begin() + static_cast<std::ptrdiff_t>(index));
  }
}

int32_t QVEHTMLStructureFrag::AddAnchor(const UnicodeString& id) {
  if (id.GetLength() != 0) {
    try {
      anchors_[id] = {GetCurrentPosition(), QV_FLOWPOSITION()};
      lastAnchorId_ = id;
    } catch (const std::bad_alloc&) {
    }
  }
  return static_cast<int32_t>(anchors_.size());
}

void QVEHTMLStructureFrag::EndAnchor(const UnicodeString& id) {
  if (id.GetLength() == 0) return;
  auto it = anchors_.find(id);
  if (it == anchors_.end()) return;
  it->second.end = GetCurrentPosition();
  lastAnchorId_ = id;
}

int32_t QVEHTMLStructureFrag::AddMediaItem(const QVEHTMLMediaItem& item) {
  try {
    const QV_FLOWPOSITION key = LastPiecePosition();
    media_.insert_or_assign(key, item);
    lastMedia_ = key;
  } catch (const std::bad_alloc&) {
  }
  return static_cast<int32_t>(media_.size());
}

QVEHTMLMediaItem* QVEHTMLStructureFrag::LastMedia() {
  auto it = media_.find(lastMedia_);
  return it == media_.end() ? nullptr : &it->second;
}

QVEHTML3dModelItem* QVEHTMLStructureFrag::Last3dModel() {
  auto it = models_.find(lastModel_);
  return it == models_.end() ? nullptr : &it->second;
}

void QVEHTMLStructureFrag::AddMediaSource(const QVEHTMLMediaSource& source) {
  if (QVEHTMLMediaItem* m = LastMedia()) {
    try {
      m->sources.push_back(source);
    } catch (const std::bad_alloc&) {
    }
  }
}

void QVEHTMLStructureFrag::AddMediaTrack(const QVEHTMLMediaTrack& track) {
  if (QVEHTMLMediaItem* m = LastMedia()) {
    try {
      m->tracks.push_back(track);
    } catch (const std::bad_alloc&) {
    }
  }
}

void QVEHTMLStructureFrag::SetLastMediaControls(bool controls) {
  if (QVEHTMLMediaItem* m = LastMedia()) m->controls = controls ? 1 : 0;
}

void QVEHTMLStructureFrag::SetLastMediaTitle(const UnicodeString& title) {
  if (QVEHTMLMediaItem* m = LastMedia()) {
    m->title = title;
    m->hasTitle = 1;
  }
}

void QVEHTMLStructureFrag::SetLastMediaActiveState(const UnicodeString& path) {
  if (QVEHTMLMediaItem* m = LastMedia()) m->activeStatePath = path;
}

void QVEHTMLStructureFrag::SetLastMediaSmil(const UnicodeString& path) {
  if (QVEHTMLMediaItem* m = LastMedia()) m->smilPath = path;
}

void QVEHTMLStructureFrag::SetLastMediaPoster(const UnicodeString& path, unsigned width,
                                              unsigned height) {
  if (QVEHTMLMediaItem* m = LastMedia()) {
    m->posterPath = path;
    m->posterWidth = width;
    m->posterHeight = height;
    m->valid = (width != 0 && height != 0) ? 1 : 0;
  }
}

int32_t QVEHTMLStructureFrag::Add3dModelItem(const QVEHTML3dModelItem& item) {
  try {
    const QV_FLOWPOSITION key = LastPiecePosition();
    models_.insert_or_assign(key, item);
    lastModel_ = key;
  } catch (const std::bad_alloc&) {
  }
  return static_cast<int32_t>(models_.size());
}

void QVEHTMLStructureFrag::SetLast3dModelPoster(const UnicodeString& path, unsigned width,
                                                unsigned height) {
  if (QVEHTML3dModelItem* m = Last3dModel()) {
    m->posterPath = path;
    m->posterWidth = width;
    m->posterHeight = height;
    m->valid = (width != 0 && height != 0) ? 1 : 0;
  }
}

void QVEHTMLStructureFrag::AddLast3dModelTexture(const UnicodeString& path) {
  if (QVEHTML3dModelItem* m = Last3dModel()) {
    try {
      m->texturePaths.push_back(path);
    } catch (const std::bad_alloc&) {
    }
  }
}

void QVEHTMLStructureFrag::AddDataStream(IQvStream* stream) {
  if (!stream) return;
  std::unique_ptr<IQvStream> owned(stream);
  try {
    dataStreams_.push_back(std::move(owned));
  } catch (const std::bad_alloc&) {
    // owned still holds the stream and frees it.
  }
}

// ---------------------------------------------------------------------------
// Document

QVEHTMLStructureDoc::QVEHTMLStructureDoc(int32_t chapterIndex) { chapterIndex_ = chapterIndex; }

QVEHTMLStructureDoc::~QVEHTMLStructureDoc() { footnotes_.clear(); }

QVEHTMLStructureFrag* QVEHTMLStructureDoc::CreateFootnoteFragment(const UnicodeString& id) {
  if (id.GetLength() == 0 || footnotes_.count(id)) return nullptr;
  try {
    std::unique_ptr<QVEHTMLStructureFrag> frag(new QVEHTMLStructureFrag);
    QVEHTMLStructureFrag* raw = frag.get();
    footnotes_.emplace(id, std::move(frag));
    return raw;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
