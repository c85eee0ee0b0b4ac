#include "Engine/Epub/Layout/Header/QVEHTMLBlockLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <vector>

#include "Engine/Epub/Base/Header/QVESettings.h"
#include "Engine/Epub/Html/Header/QVEHTMLTags.h"
#include "Engine/Epub/Layout/Header/QVEHTMLPaginator.h"
#include "Engine/Epub/Layout/Header/QVERunMeasureCache.h"
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"
#include "Engine/Epub/PageElements/Header/QVEInlineObjectEle.h"
#include "Engine/LayoutForge/LigareAdapter/Header/LigareIterator.h"
#include "Engine/LayoutForge/Complex/Header/FoldLineBoundary.h"

namespace {

bool EmptyRect(const QV_BOX& b) { return b.x1 <= b.x0 || b.y1 <= b.y0; }

std::vector<LG_POINT> ToPoints(const std::vector<QVEBoundaryPoint>& line) {
  std::vector<LG_POINT> out;
  out.reserve(line.size());
  for (const QVEBoundaryPoint& p : line) out.push_back(LG_POINT{p.x, p.y});
  return out;
}

}  // namespace

QVEHTMLBlockLayout::QVEHTMLBlockLayout(const QVEHTMLLayoutOptions* o,
                                       const QVEHTMLStructureDoc* doc,
                                       IHTMLBlockProcessor* processor, void* target)
    : QVEHTMLLayout(o, doc, processor, target) {}

QVEHTMLBlockLayout::~QVEHTMLBlockLayout() {
  if (enumerator) enumerator->Clear();
}

void QVEHTMLBlockLayout::ComputeCutFlags() {
  cutFlags[0] = 0;
  cutFlags[1] = startPosition.atom == 0 ? 1 : 0;
  cutFlags[2] = 0;
  if (!structureDoc) return;
  const QVEHTMLParagraphList& paras = structureDoc->GetParagraphs();
  if (startPosition.atom != 0 && !paras.empty()) {
    uint32_t para = static_cast<uint32_t>(startPosition.paragraph);
    uint32_t atom = static_cast<uint32_t>(startPosition.atom - 1);
    if (para >= paras.size()) {
      para = static_cast<uint32_t>(paras.size() - 1);
      atom = 0;
    }
    const auto cur = structureDoc->GetAtomIterator(para, atom).GetCurrent();
    const HTMLContentPiece* p = cur.first;
    if (p) {
      if (p->kind == 2) {
        cutFlags[0] = 1;
      } else if (p->kind == 3 && p->text && cur.second >= 0) {
        const wchar_t c = p->text[cur.second];
        if (c == 13 || c == 10) cutFlags[0] = 1;
      }
    }
  }
  if (endPosition == structureDoc->GetEndPosition()) {
    cutFlags[2] = 1;
    return;
  }
  HTMLContentPieceIterator end = structureDoc->GetPieceIterator(endPosition);
  const HTMLContentPiece* p = end.AtEnd() ? nullptr : end.LoadCurrent();
  if (!p || (node && node->nodeType == 37) || p->kind == 1 || p->kind == 2) cutFlags[2] = 1;
}

int32_t QVEHTMLBlockLayout::RunCore(int32_t mode, bool measure, double* widest,
                                    double* endExtent) {
  LigarePieceDecoParam param = decoParam;
  param.parkedRuby = &parkedRuby;
  param.parkedInlineBoxes = &parkedInlineBoxes;
  param.fontSizeScale *= scale;
  param.mode = mode;
  if (measure) param.box = QV_BOX();
  HTMLContentPieceIterator start = structureDoc->GetPieceIterator(startPosition);
  HTMLContentPieceIterator end = structureDoc->GetPieceIterator(endPosition);
  const HTMLContentPiece* opening = nullptr;
  if (!start.AtEnd()) {
    const HTMLContentPiece* first = start.LoadCurrent();
    if (first && first->kind != 1) opening = structureDoc->GetOpeningPiece(startPosition.paragraph);
  }
  QVEHTMLPieceProvider provider(start, end, opening, QVEBindPieceDecoration(param));
  blockProcessor->SetContentProvider(&provider, &QVEHTMLPieceProvider::ReadPiece);
  int32_t code;
  if (measure) {
    code = blockProcessor->MeasureBlock(cutFlags, 1, widest, endExtent);
  } else {
    // Without a target no element is made: the lines and the count are all
    // that is read, so the text's items are not kept.
    code = blockProcessor->LayoutBlock(cutFlags, targetElement ? 0 : LG_BLOCK_LINES_ONLY);
  }
  // The provider dies here: the processor must not read from it later.
  blockProcessor->SetContentProvider(nullptr, &QVEHTMLPieceProvider::ReadPiece);
  return code;
}

int32_t QVEHTMLBlockLayout::Layout() {
  stopNode = node;
  if (!IsReady()) return 3;
  nextPosition = startPosition;
  if (EmptyRect(contentArea.box)) return 2;
  ComputeCutFlags();

  const bool outerUsable =
      outerArea.box.x0 != outerArea.box.x1 || outerArea.box.y0 != outerArea.box.y1;
  const QVEBoundary& chosen = outerUsable ? outerArea : contentArea;
  if (chosen.left.empty() || chosen.right.empty()) {
    blockProcessor->SetBoundaryRect(LG_BOX(chosen.box.x0, chosen.box.y0, chosen.box.x1, chosen.box.y1));
  } else {
    const std::vector<QVEBoundaryPoint>& left = contentArea.left.empty() ? chosen.left : contentArea.left;
    const std::vector<QVEBoundaryPoint>& right = contentArea.right.empty() ? chosen.right : contentArea.right;
    std::unique_ptr<ILayoutBoundary> fold(LG_CreateFoldLineBoundary(
        ToPoints(left), ToPoints(right), left.front().y, left.back().y));
    if (fold) blockProcessor->SetBoundary(fold.get());
    else blockProcessor->SetBoundaryRect(LG_BOX(chosen.box.x0, chosen.box.y0, chosen.box.x1, chosen.box.y1));
  }
  blockProcessor->SetForceFirstItem(firstPageTop);

  const int32_t code = RunCore(0, false, nullptr, nullptr);
  if (code != 1 && code != 2 && code != 6) {
    nextPosition = startPosition;
    return 2;
  }
  enumerator = blockProcessor->GetEnumerator();
  CollectLineMetrics();
  ComputeSpacing(code);
  if (endPosition < nextPosition) return 1;
  return ClampResult(code);
}

void QVEHTMLBlockLayout::CollectLineMetrics() {
  if (!enumerator) return;
  enumerator->Reset();
  laidOutAtoms = static_cast<uint32_t>(std::max(enumerator->GetCount(), 0));
  lineCount = static_cast<uint32_t>(std::max(enumerator->GetLineCount(), 0));
  if (options) options->linesLaid += lineCount;
  QVEHTMLPieceAtomIterator it = structureDoc->GetAtomIterator(
      static_cast<uint32_t>(startPosition.paragraph), static_cast<uint32_t>(startPosition.atom));
  it.Move(static_cast<int32_t>(laidOutAtoms));
  nextPosition.chapter = startPosition.chapter;
  nextPosition.paragraph = static_cast<int32_t>(it.GetParagraphIndex());
  nextPosition.atom = it.atomIndex;
  laidOutEnd = nextPosition;
  if (laidOutAtoms == 0) return;
  double ext[4] = {0, 0, 0, 0};
  enumerator->GetExtent(ext);
  contentOrigin[0] = ext[0];
  contentOrigin[1] = ext[1];
  contentWidth = std::min(enumerator->GetMaxLineWidth(), std::fabs(contentArea.box.x1 - contentArea.box.x0));
  contentHeight = enumerator->GetContentHeight();
  enumerator->Reset();
  LG_HTMLLINE line;
  bool first = true;
  while (enumerator->MoveNextLine()) {
    enumerator->GetCurrentLine(&line);
    if (first) firstBaseline = line.baseline;
    first = false;
    lastBaseline = line.baseline;
    lastLineBox = QV_BOX(line.left, line.top, line.right, line.bottom);
  }
  enumerator->Reset();
}

double QVEHTMLBlockLayout::ParagraphSpacing() const {
  const double size = GetScaledFontSize();
  // A book laid out by its own CSS is spaced by its margins alone.
  if (QVE_GetUseBookStyle()) return 0;
  double factor = decoParam.paragraphSpacing;
  double gap = decoParam.lineGap;
  if (node && node->headingLevel >= 1 && node->headingLevel <= 6)
    factor = factor * (8 - node->headingLevel) * 0.5;
  double spacing;
  if (options && options->productBook) {
    spacing = size * std::max({factor, gap - 1.0, 0.0});
    if (options->formatVersion == 0x10000 && laidOutAtoms == 1) {
      HTMLContentPieceIterator it = structureDoc->GetPieceIterator(startPosition);
      const HTMLContentPiece* p = it.AtEnd() ? nullptr : it.LoadCurrent();
      if (p && p->kind == 1 && it.MoveNext() && !it.AtEnd()) {
        const HTMLContentPiece* q = it.LoadCurrent();
        if (q && (q->kind == 2 || (q->kind == 3 && q->text && q->text[0] == 0x00A0))) spacing = 0;
      }
    }
  } else {
    spacing = size * std::max(factor, 0.0);
  }
  if (decoParam.fixedLayout) spacing = 0;
  return std::isfinite(spacing) ? spacing : 0;
}

void QVEHTMLBlockLayout::ComputeSpacing(int32_t code) {
  if (code == 6) {
    const bool emptyNode = node && node->partner && node->position == node->partner->position;
    const bool spaced = node && (node->tag == QVE_TAG_P || node->tag == QVE_TAG_HR);
    if (!emptyNode || !spaced) return;
  }
  paragraphSpacing = ParagraphSpacing();
  double size = blockProcessor->GetLastFontSize();
  if (size <= 0) size = GetScaledFontSize();
  double factor = blockProcessor->GetLastLineHeightRatio();
  if (factor <= 0) factor = options ? options->lineGap : 1.0;
  trailingLineGap = decoParam.fixedLayout ? 0 : size * std::max(factor - 1.0, 0.0);
}

namespace {

struct BoxMap {
  double m[6] = {1, 0, 0, 1, 0, 0};
  double shift = 0;
  void Point(double x, double y, double* ox, double* oy) const {
    *ox = m[0] * x + m[2] * y + m[4] + shift;
    *oy = m[1] * x + m[3] * y + m[5];
  }
  QV_BOX Box(const double b[4]) const {
    double x0, y0, x1, y1;
    Point(b[0], b[1], &x0, &y0);
    Point(b[2], b[3], &x1, &y1);
    return QV_BOX(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
  }
};

// Every field the item gives is set, so one record serves a whole walk:
// making a fresh one per glyph costs a string store of its whole size.
void ToLayoutItem(const LG_HTMLITEM& h, const IHTMLBlockLayoutEnumerator* glyphs,
                  LG_LAYOUTITEM* out) {
  LG_LAYOUTITEM& l = *out;
  // Only an inline box's items carry a background, borders and corners.
  const auto boxed = [](int32_t kind) {
    return kind == LG_ITEM_BOX_BORDER || kind == LG_ITEM_BOX_BACKGROUND;
  };
  if (boxed(h.kind)) {
    l.background = h.background;
    for (int i = 0; i < 4; ++i) l.borders[i] = h.borders[i];
    for (int i = 0; i < 8; ++i) l.radii[i] = h.radii[i];
  } else if (boxed(l.kind)) {
    l.background = LG_COLOR{};
    for (LG_BORDER& b : l.borders) b = LG_BORDER{};
    for (double& r : l.radii) r = 0;
  }
  l.character = h.character;
  l.fontKind = h.fontKind;
  l.fontFamily = h.fontFamily;
  l.fontHasCJK = h.fontHasCJK;
  l.fontSize = h.fontSize;
  l.visible = h.visible;
  l.inserted = h.inserted;
  l.originX = h.originX;
  l.baselineY = h.baselineY;
  l.verticalForm = h.value;
  l.scaleX = h.scaleX;
  for (int i = 0; i < 3; ++i) l.partFlags[i] = h.partFlags[i];
  l.scale = h.scale;
  l.shift = h.shift;
  l.flag = h.flag;
  l.italic = h.italic;
  l.bold = h.bold;
  l.kind = h.kind;
  for (int i = 0; i < 4; ++i) l.box[i] = h.box[i];
  l.rotated[0] = h.rotated[0];
  l.rotated[1] = h.rotated[1];
  l.codePoint = h.codePoint;
  l.level = h.level;
  // Glyphs the item draws instead of its character; without the list they
  // came from the character is drawn.
  l.glyphs = nullptr;
  l.glyphStart = -1;
  l.glyphCount = 0;
  if (h.glyphStart >= 0 && glyphs) {
    l.glyphs = glyphs->GetGlyphs(h.glyphStart, h.glyphCount);
    if (l.glyphs || h.glyphCount == 0) {
      l.glyphStart = h.glyphStart;
      l.glyphCount = h.glyphCount;
    }
  }
}

// The item's box (and a glyph's origin) in the block's space.
void MapItem(const BoxMap& map, const LG_HTMLITEM& item, LG_LAYOUTITEM* li) {
  const QV_BOX b = map.Box(item.box);
  li->box[0] = b.x0;
  li->box[1] = b.y0;
  li->box[2] = b.x1;
  li->box[3] = b.y1;
  if (item.kind == 0) map.Point(item.originX, item.baselineY, &li->originX, &li->baselineY);
}

// One text-decoration line over a run of atoms in the same style.
struct DecorationRun {
  int32_t type = 0;
  QV_FLOWPOSITION begin, end;
  QVARGB color;
  double thickness = 1;
};

void NoteDecoration(std::vector<DecorationRun>* runs, const HTMLPieceStyle& style,
                    const QV_FLOWPOSITION& at, double scale) {
  const int32_t type = style.textDecoration;
  if (type < 1 || type > 5) return;
  QV_FLOWPOSITION next = at;
  ++next.atom;
  const double thickness = std::max(1.0, std::round(style.decorationWidth * scale));
  if (!runs->empty()) {
    DecorationRun& last = runs->back();
    if (last.type == type && last.end == at && last.color.alpha == style.decorationColor.alpha &&
        last.color.red == style.decorationColor.red &&
        last.color.green == style.decorationColor.green &&
        last.color.blue == style.decorationColor.blue && last.thickness == thickness) {
      last.end = next;
      return;
    }
  }
  runs->push_back(DecorationRun{type, at, next, style.decorationColor, thickness});
}

QVARGB ToArgb(const LG_COLOR& c) {
  auto channel = [](int32_t v) { return std::clamp(v, 0, 255); };
  return QVARGB{channel(c.alpha), channel(c.red), channel(c.green), channel(c.blue)};
}

// An inline box's background or border item, from the core's line.
void AddInlineBox(QVEBlockEle* block, const BoxMap& map, const LG_HTMLITEM& item) {
  const QV_BOX box = map.Box(item.box);
  QVECornerRadii radii;
  for (int i = 0; i < 8; ++i) radii.r[i] = item.radii[i];
  if (item.kind == 17) {
    block->AddInlineBackground(box, ToArgb(item.background), radii);
    return;
  }
  // The core's sides run left, right, top, bottom; the element's top,
  // bottom, left, right.
  static const int kFrom[4] = {2, 3, 0, 1};
  QVEStrokeRecord sides[4];
  for (int i = 0; i < 4; ++i) {
    const LG_BORDER& b = item.borders[kFrom[i]];
    sides[i].style = static_cast<int32_t>(std::clamp<int64_t>(b.style, -1, 9));
    sides[i].width = b.width;
    sides[i].color = ToArgb(b.color);
  }
  block->AddInlineBorder(box, sides, radii);
}

}  // namespace

void QVEHTMLBlockLayout::CreateElements() {
  auto* block = static_cast<QVEBlockEle*>(targetElement);
  if (!block || !enumerator || !structureDoc) return;
  BoxMap map;
  enumerator->GetTransform(map.m);
  if (writingMode[0] == 1) map.shift = pageBox.y1 - contentArea.box.y1;
  const double sc = GetLengthScale();
  block->ForgetSeenFonts();
  if (elementFlags & 4) {
    QV_FLOWPOSITION cursor = startPosition;
    bool first = true;
    QVEFormulaEle* formula = nullptr;  // the one the following parts belong to
    const HTMLContentPiece* lastPiece = nullptr;
    int32_t lastParagraph = -1;
    int64_t lastFrom = 0, lastTo = 0;
    std::vector<DecorationRun> decorations;
    LG_LAYOUTITEM li;
    // The reader's text colour replaces the book's on a copy, made only
    // when needed: styles are large.
    std::optional<HTMLContentPiece> pieceCopy;
    std::optional<HTMLPieceStyle> styleCopy;
    for (LigareIterator it(blockProcessor); it.IsValid(); ++it) {
      const LG_HTMLITEM& item = *it;
      if (item.kind == 16 || item.kind == 17) {
        AddInlineBox(block, map, item);
        continue;
      }
      const bool sameAtom = item.partFlags[2] != 0;
      if (item.position == 0 && !first && !sameAtom) {
        ++cursor.paragraph;
        block->AddPlaceholder(10, QV_BOX());
      }
      first = false;
      cursor.atom = static_cast<int32_t>(item.position);
      if (cursor == endPosition && !item.inserted && !sameAtom) break;
      // Items run through a piece in order: its atoms are looked up only
      // when the cursor leaves it (the look-up counts the piece's text).
      if (!(lastPiece && cursor.paragraph == lastParagraph && cursor.atom >= lastFrom &&
            cursor.atom < lastTo)) {
        lastPiece = structureDoc
                        ->GetAtomIterator(static_cast<uint32_t>(cursor.paragraph),
                                          static_cast<uint32_t>(cursor.atom))
                        .GetCurrent()
                        .first;
        lastParagraph = cursor.paragraph;
        lastFrom = lastTo = 0;
        // Only a text piece of the paragraph itself: the parts of a ruby
        // group are found through the group.
        const QVEHTMLParagraph* para =
            lastPiece ? &structureDoc->GetParagraphs()[static_cast<size_t>(cursor.paragraph)]
                      : nullptr;
        if (para && lastPiece->kind == 3 && lastPiece >= para->data() &&
            lastPiece < para->data() + para->size()) {
          const HTMLContentPiece* next = lastPiece + 1;
          lastFrom = static_cast<int64_t>(lastPiece->atomOffset);
          lastTo = next < para->data() + para->size() ? static_cast<int64_t>(next->atomOffset)
                                                      : std::numeric_limits<int64_t>::max();
          if (!(lastFrom <= cursor.atom && cursor.atom < lastTo)) lastFrom = lastTo = 0;
        }
      }
      const HTMLContentPiece* piece = lastPiece;
      ToLayoutItem(item, enumerator, &li);
      MapItem(map, item, &li);
      if (piece && piece->style && options && !options->useBookTextColor) {
        pieceCopy.emplace(*piece);
        styleCopy.emplace(*piece->style);
        styleCopy->color = options->textColor;
        pieceCopy->style = &*styleCopy;
        piece = &*pieceCopy;
      }
      const QVEPagePoint shift{};  // the map has added it already
      const int32_t pk = piece ? piece->kind : 0;
      const int32_t sub = piece ? piece->subKind : 0;
      if (pk == 3 && item.character == 0x00AD && !item.inserted) {
        block->AddPlaceholder(10, QV_BOX());  // a soft hyphen inside a line draws nothing
      } else if (pk == 3) {
        double s = sc;
        if (decoParam.fixedFontSize && piece->style && piece->style->fontSize > 0)
          s *= decoParam.fontSize / piece->style->fontSize;
        block->AddText(li, piece, cursor, shift, s);
        if (piece->style && !item.inserted) NoteDecoration(&decorations, *piece->style, cursor, s);
      } else if (pk == 4 && (sub == 4 || sub == 10)) {
        // The entry is looked up in the layout's own document: a marker's
        // fragment is not the block's.
        block->AddImageEntry(li, piece, cursor, shift, structureDoc->FindImageItem(cursor));
      } else if (pk == 4 && sub == 11) {
        // The formula's own glyphs and strokes share its atom and item kind
        // 11 opens it.
        if (item.kind == LG_PIECE_FORMULA) {
          formula = static_cast<QVEFormulaEle*>(block->AddFormula(li, piece, cursor, shift));
        } else if (sameAtom && formula && item.kind == LG_PIECE_TEXT) {
          formula->AddGlyphPart(li, piece, cursor, 0, 0, sc * li.scale);
        } else if (sameAtom && formula && (item.kind == 14 || item.kind == 15)) {
          // Fraction bars, radicals, fences: the formula's pen strokes.
          QVEFormulaDrawItem stroke;
          stroke.kind = item.kind;
          stroke.x = li.originX;
          stroke.y = li.baselineY;
          stroke.strokeWidth = li.shift > 0 ? li.shift : 1;
          if (piece && piece->style) stroke.color = piece->style->color;
          stroke.continues = li.partFlags[0] != 0;
          formula->AddPathPart(stroke, 0, 0);
        }
      } else if (pk == 4 && (sub == 12 || sub == 13)) {
        block->AddMedia(li, piece, cursor, shift);
      } else if (pk == 4 && sub == 14) {
        block->Add3dModel(li, piece, cursor, shift);
      } else if (pk == 6) {
        block->AddInput(li, piece, cursor, shift, options ? options->answerSource : nullptr, sc);
      } else {
        block->AddPlaceholder(10, QV_BOX());
      }
    }
    block->AddPlaceholder(10, QV_BOX());
    // The lines go over the text elements just made.
    for (const DecorationRun& d : decorations)
      block->AddTextDecoration(d.type, d.begin, d.end, d.color, d.thickness, 0);
  }
  if (elementFlags != 0) {
    enumerator->Reset();
    LG_HTMLLINE line;
    int32_t paragraph = startPosition.paragraph;
    bool firstLine = true;
    while (enumerator->MoveNextLine()) {
      enumerator->GetCurrentLine(&line);
      if (line.position == 0 && !firstLine) ++paragraph;
      firstLine = false;
      QV_FLOWPOSITION begin{startPosition.chapter, paragraph, static_cast<int32_t>(line.position)};
      if (!(begin < laidOutEnd)) break;
      if (line.atomCount == 0 || !(line.left < line.right) || !(line.top < line.bottom)) continue;
      QV_FLOWPOSITION end{startPosition.chapter, paragraph,
                          static_cast<int32_t>(line.position + line.atomCount)};
      if (laidOutEnd < end) end = laidOutEnd;
      const double raw[4] = {line.left, line.top, line.right, line.bottom};
      block->AddLineRecord(begin, end, map.Box(raw));
    }
    enumerator->Reset();
  }
}

void QVEHTMLBlockLayout::EmitContentPass() {
  auto* block = static_cast<QVEBlockEle*>(targetElement);
  if (!block || !enumerator || !structureDoc || !(elementFlags & 8)) return;
  block->ForgetSeenFonts();
  BoxMap map;
  enumerator->GetTransform(map.m);
  if (writingMode[0] == 1) map.shift = pageBox.y1 - contentArea.box.y1;
  const double sc = GetLengthScale();
  LG_LAYOUTITEM li;
  for (LigareIterator it(blockProcessor); it.IsValid(); ++it) {
    const LG_HTMLITEM& item = *it;
    const QV_FLOWPOSITION pos{startPosition.chapter, startPosition.paragraph,
                              static_cast<int32_t>(item.position)};
    if (!(pos < endPosition)) break;
    const HTMLContentPiece* piece =
        structureDoc
            ->GetAtomIterator(static_cast<uint32_t>(pos.paragraph), static_cast<uint32_t>(pos.atom))
            .GetCurrent()
            .first;
    if (!piece || (piece->kind != 3 && piece->kind != 4)) continue;
    ToLayoutItem(item, enumerator, &li);
    MapItem(map, item, &li);
    if (piece->kind == 3) {
      block->AddContentPassText(li, piece, pos, QVEPagePoint{}, sc);
    } else if (const QVEHTMLImageItem* image = structureDoc->FindImageItem(pos)) {
      block->AddContentPassImage(li, piece, pos, QVEPagePoint{}, image);
    }
  }
}

int32_t QVEHTMLBlockLayout::LayoutSinglePiece(const HTMLContentPiece& piece) {
  auto* block = static_cast<QVEBlockEle*>(targetElement);
  if (piece.kind != 3 || !block || !blockProcessor) return 0;
  block->ForgetSeenFonts();
  LigarePieceDecoParam param = decoParam;
  param.parkedRuby = &parkedRuby;
  param.parkedInlineBoxes = &parkedInlineBoxes;
  param.fontSizeScale *= scale;
  param.mode = 0;
  LG_CONTENTPIECE lp;
  QVEBindPieceDecoration(param)(lp, piece);
  const QV_BOX& a = contentArea.box;
  double baseline = 0;
  int32_t count = 0;
  LG_HTMLITEM* items = nullptr;
  const int32_t ok = blockProcessor->LayoutRepeated(LG_BOX(a.x0, a.y0, a.x1, a.y1), lp, &baseline,
                                                    &count, &items);
  if (ok == 1 && items && (elementFlags & 8)) {
    BoxMap map;
    if (writingMode[0] == 1) map.shift = pageBox.y1 - contentArea.box.y1;
    const double sc = GetLengthScale();
    for (int32_t i = 0; i < count; ++i) {
      LG_LAYOUTITEM li;
      ToLayoutItem(items[i], nullptr, &li);
      MapItem(map, items[i], &li);
      const QV_FLOWPOSITION pos{startPosition.chapter, startPosition.paragraph,
                                static_cast<int32_t>(items[i].position)};
      block->AddContentPassText(li, &piece, pos, QVEPagePoint{}, sc);
    }
  }
  std::free(items);
  singlePieceBaseline = baseline;
  return ok == 1 ? 1 : 0;
}

int32_t QVEHTMLBlockLayout::Measure(double* maxWidth, double* minWidth) {
  if (!maxWidth && !minWidth) return 3;
  if (maxWidth) *maxWidth = 0;
  if (minWidth) *minWidth = 0;
  if (!structureDoc || !blockProcessor) return 3;
  if (!(startPosition < endPosition) || !(startPosition < structureDoc->GetEndPosition()))
    return 1;
  ComputeCutFlags();
  blockProcessor->SetBoundaryRect(LG_BOX(0, 0, 4294967295.0, 4294967295.0));
  blockProcessor->SetForceFirstItem(1);
  QVERunMeasureCache* cache =
      measureCacheable && options ? options->runMeasureCache : nullptr;
  QVERunMeasureKey key;
  if (cache) {
    key.document = structureDoc;
    key.processor = blockProcessor;
    key.options = options;
    key.node = node;
    key.start = startPosition;
    key.end = endPosition;
    key.deco = decoParam;
    key.scale = scale;
    key.pageBox = pageBox;
    key.contentBox = contentBox;
    key.wantMax = maxWidth != nullptr;
    key.wantMin = minWidth != nullptr;
    if (const QVERunMeasure* m = cache->Find(key)) {
      if (maxWidth) *maxWidth = m->maxWidth;
      if (minWidth) *minWidth = m->minWidth;
      return m->result;
    }
  }
  const int32_t result = MeasurePasses(maxWidth, minWidth);
  if (cache)
    cache->Store(key, {result, maxWidth ? *maxWidth : 0, minWidth ? *minWidth : 0});
  return result;
}

int32_t QVEHTMLBlockLayout::MeasurePasses(double* maxWidth, double* minWidth) {
  if (minWidth) {
    double widest = 0, endExtent = 0;
    const int32_t code = RunCore(1, true, &widest, &endExtent);
    if (code != 1 && code != 6) return ClampResult(code);
    *minWidth = widest;
  }
  if (maxWidth) {
    double widest = 0, endExtent = 0;
    const int32_t code = RunCore(2, true, &widest, &endExtent);
    if (code != 1 && code != 6) return ClampResult(code);
    *maxWidth = endExtent;
  }
  return 1;
}
