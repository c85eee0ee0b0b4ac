#include "Engine/Epub/Layout/Header/QVEHTMLListLayout.h"

#include <cmath>

#include "Engine/Epub/Html/Header/HTMLPieceStyle.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureItems.h"
#include "Engine/Epub/Html/Header/QVEHTMLTags.h"
#include "Engine/Epub/Layout/Header/QVEHTMLBlockLayout.h"
#include "Engine/Epub/Layout/Header/QVEHTMLLayoutContext.h"
#include "Engine/Epub/Layout/Header/QVEHTMLParaContext.h"
#include "Engine/Epub/Layout/Header/QVEHTMLSectionLayout.h"
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"

namespace {

void Spaces(char32_t out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = U' ';
}

// n in [lo, hi]: two spaces, first + n - 1, full stop.
void Letter(char32_t first, int64_t n, int64_t hi, char32_t out[4]) {
  if (n < 1 || n > hi) return;
  out[2] = static_cast<char32_t>(first + (n - 1));
  out[3] = U'.';
}

QVEBlockEle* NewChildBlock(const QVEHTMLLayout& l) {
  auto* target = static_cast<QVEBlockEle*>(l.targetElement);
  if (!target) return nullptr;
  if (!(l.elementFlags & 1) || (l.node && l.node->tag == QVE_TAG_BODY)) return target;
  QVEBlockEle* child = target->AddChildBlock(QVE_ELE_BLOCK, l.startPosition);
  if (child) child->SetNodeCode(0);
  return child;
}

}  // namespace

bool QVEBuildListMarkerText(int32_t type, int64_t n, int32_t markerChar, char32_t out[4]) {
  Spaces(out);
  switch (type) {
    case 1:
      out[3] = U'\u2022';
      return true;
    case 2:
      out[3] = U'\u25E6';
      return true;
    case 3:
      out[3] = U'\u25AA';
      return true;
    case 4:
    case 5:
      if (n >= 0 && n <= 999) {
        const int v = static_cast<int>(n);
        if (v >= 100) out[0] = U'0' + v / 100;
        if (v >= 10)
          out[1] = U'0' + (v / 10) % 10;
        else if (type == 5)
          out[1] = U'0';
        out[2] = U'0' + v % 10;
        out[3] = U'.';
      }
      return true;
    case 6:
      Letter(U'\u2170', n, 10, out);
      return true;
    case 7:
      Letter(U'\u2160', n, 12, out);
      return true;
    case 8:
      Letter(U'\u03B1', n, 26, out);
      return true;
    case 9:
    case 13:
      Letter(U'a', n, 26, out);
      return true;
    case 10:
    case 14:
      Letter(U'A', n, 26, out);
      return true;
    case 15:
      if (markerChar > 0) out[3] = static_cast<char32_t>(markerChar);
      return true;
    default:
      return false;  // armenian, georgian and unknown codes
  }
}

void QVEListImageMarkerSize(double iw, double ih, double gw, double gh, double* w, double* h) {
  if (gw <= 0 && gh <= 0) {
    *w = iw;
    *h = ih;
  } else if (gw <= 0) {
    *h = gh;
    *w = ih > 0 ? gh * iw / ih : 0;
  } else if (gh <= 0) {
    *w = gw;
    *h = iw > 0 ? gw * ih / iw : 0;
  } else {
    *w = gw;
    *h = gh;
  }
}

QVEHTMLListLayout::QVEHTMLListLayout(const QVEHTMLLayoutOptions* o, const QVEHTMLStructureDoc* doc,
                                     IHTMLBlockProcessor* processor, void* target, int32_t base)
    : QVEHTMLLayout(o, doc, processor, target),
      itemNumberBase(base),
      markerStyle_(std::make_unique<HTMLPieceStyle>()) {}

QVEHTMLListLayout::~QVEHTMLListLayout() {
  delete layoutContext;
  delete paraContext;
}

void QVEHTMLListLayout::RemoveElement(QVEBlockEle** e) {
  auto* target = static_cast<QVEBlockEle*>(targetElement);
  if (*e && target && *e != target) target->RemoveChild(*e);
  *e = nullptr;
}

bool QVEHTMLListLayout::BuildMarkerText() {
  const QVECSSListValues& l = node->style->list;
  const int64_t start = l.start >= 1 ? l.start : 1;
  // 64 bits: a start near the int32 limit must not wrap into range.
  const int64_t n = static_cast<int64_t>(itemNumberBase) + start - 1;
  return QVEBuildListMarkerText(l.type, n, l.markerChar, markerText);
}

bool QVEHTMLListLayout::BuildMarker(QVEHTMLStructureDoc* fragment, bool* textMarker) {
  const QVEHTMLNodeStyle& ns = *node->style;
  const double f = GetNodeFontSize();
  HTMLPieceStyle& ps = *markerStyle_;
  ps = HTMLPieceStyle();
  ps.fontSize = f;
  ps.fonts = ns.resolvedFonts;
  // The marker's padding blanks are trimmed at the line start: the marker
  // ends at its box's right side, next to the item's text.
  ps.textAlign = 1;
  // The item's own text colour, as its first text run carries it.
  const QVEHTMLParagraphList& paras = structureDoc->GetParagraphs();
  const size_t lastPara = node->partner ? static_cast<size_t>(node->partner->position.paragraph)
                                        : static_cast<size_t>(node->position.paragraph);
  bool found = false;
  for (size_t i = static_cast<size_t>(node->position.paragraph);
       !found && i < paras.size() && i <= lastPara; ++i) {
    for (const HTMLContentPiece& p : paras[i]) {
      if (p.kind == QVE_PIECE_TEXT && p.style) {
        ps.color = p.style->color;
        rightToLeft_ = p.style->direction == 1;
        if (ps.fonts.empty()) ps.fonts = p.style->fonts;
        found = true;
        break;
      }
    }
  }
  HTMLContentPiece piece;
  if (ns.list.image.kind == -1) {
    if (!BuildMarkerText()) return false;
    wchar_t text[4];
    for (int i = 0; i < 4; ++i) text[i] = static_cast<wchar_t>(markerText[i]);
    piece.kind = QVE_PIECE_TEXT;
    piece.subKind = 3;
    piece.text = fragment->StoreText(text, 4);
    piece.sourceLength = 4;
    *textMarker = true;
  } else if (ns.list.image.kind == 0) {
    uint32_t iw = 0, ih = 0;
    if (!options || !options->imageSizeQuery ||
        options->imageSizeQuery(ns.list.image.url, &iw, &ih) != 1 || iw == 0 || ih == 0)
      return false;
    const auto given = [&](const QVECSSLength& len) {
      return len.unit >= 1 && len.unit <= 11 ? QVEResolveLength(len, f, f, 1.0) : 0.0;
    };
    double w = 0, h = 0;
    QVEListImageMarkerSize(iw, ih, given(ns.list.imageWidth), given(ns.list.imageHeight), &w, &h);
    if (!(w > 0) || !(h > 0)) return false;
    ps.objectWidth.value = w;
    ps.objectWidth.unit = QVE_CSS_UNIT_PX;
    ps.objectHeight.value = h;
    ps.objectHeight.unit = QVE_CSS_UNIT_PX;
    ps.boxWidth = iw;
    ps.boxHeight = ih;
    ps.placement = 2;
    piece.kind = QVE_PIECE_OBJECT;
    piece.subKind = 4;
    piece.text = fragment->StoreText(L"", 0);
    *textMarker = false;
  } else {
    return false;
  }
  // Right to left the marker's end is its left side, next to the text.
  if (rightToLeft_) ps.direction = 1;
  piece.style = &ps;  // outlives the fragment's layout; elements copy it
  QVEHTMLStructureNode start = *node;
  start.partner = start.parent = start.next = start.prev = nullptr;
  start.position = fragment->GetChapterIndex();
  fragment->OpenNode(start, ns);
  HTMLContentPiece boundary;
  boundary.kind = QVE_PIECE_BOUNDARY;
  boundary.style = piece.style;
  fragment->AppendPiece(boundary, 0);
  if (!*textMarker) {
    // The picture's entry stands where its object atom goes, as a parsed
    // image's does; the page element opens the picture from its path.
    QVEHTMLImageItem entry;
    entry.sourcePath = ns.list.image.url;
    entry.naturalWidth = static_cast<uint32_t>(ps.boxWidth);
    entry.naturalHeight = static_cast<uint32_t>(ps.boxHeight);
    if (!fragment->AddImageItem(entry)) return false;
  }
  fragment->AppendPiece(piece, 0);
  fragment->CloseOpenNodes();
  return true;
}

QVEBoundary QVEHTMLListLayout::ComputeMarkerBox(bool textMarker) const {
  const double f = GetScaledFontSize();
  const QVEBoundary& a = savedContentArea;
  const double outL = boxEdges.padding[3] + boxEdges.border[3];
  const double borderLeft = a.box.x0 - outL;
  QVEBoundary m;
  if (rightToLeft_) {
    const double borderRight = a.box.x1 + boxEdges.padding[1] + boxEdges.border[1];
    m.box = QV_BOX(borderRight + 0.5 * f, a.box.y0, borderRight + (textMarker ? 4.5 : 2.5) * f,
                   a.box.y1);
    return m;
  }
  m.box =
      QV_BOX(borderLeft - (textMarker ? 4.5 : 2.5) * f, a.box.y0, borderLeft - 0.5 * f, a.box.y1);
  if (!a.left.empty() && !a.right.empty()) {
    // The marker follows the item's left side where floats bend it.
    const double shift = m.box.x0 - a.box.x0;
    for (const QVEBoundaryPoint& p : a.left) {
      m.left.push_back({p.x + shift, p.y});
      m.right.push_back({p.x - outL - 0.5 * f, p.y});
    }
  }
  return m;
}

int32_t QVEHTMLListLayout::LayoutMarker() {
  // Chapter 0: a marker's text stands outside every chapter's positions.
  QVEHTMLStructureDoc fragment(0);
  bool textMarker = true;
  if (!BuildMarker(&fragment, &textMarker)) return 1;
  const QVEHTMLStructureNode* first = fragment.GetNodeHead()->next;
  if (!first || !first->partner) return 1;
  const QVEBoundary box = ComputeMarkerBox(textMarker);
  markerElement = NewChildBlock(*this);
  if (markerElement && markerElement != targetElement)
    markerElement->SetNodeCode(QVEBlockEle::kQVEListMarkerCode);

  QVEHTMLBlockLayout w(options, &fragment, blockProcessor, markerElement);
  w.node = first;
  w.endNode = first->partner;
  w.startPosition = fragment.GetChapterIndex();
  w.endPosition = fragment.GetEndPosition();
  w.referenceStart = w.startPosition;
  w.pageBox = pageBox;
  w.contentBox = contentBox;
  w.contentArea = box;
  w.contentOriginBox = box.box;
  w.decoParam = decoParam;
  w.decoParam.box = box.box;
  w.decoParam.firstLineIndent = 0;
  w.firstPageTop = firstPageTop;
  w.writingMode[0] = writingMode[0];
  w.writingMode[1] = writingMode[1];
  w.scale = scale;
  w.elementFlags = elementFlags;
  w.layoutMode = layoutMode;
  w.contentOrigin[0] = box.box.x0;
  w.contentOrigin[1] = box.box.y0;
  const int32_t r = w.Layout();
  markerFirstLine = w.firstBaseline;
  const QV_BOX rect(w.contentOrigin[0], w.contentOrigin[1], box.box.x1,
                    w.contentOrigin[1] + w.contentHeight);
  const bool visible = rect.x1 >= contentBox.x0 && rect.x0 <= contentBox.x1 &&
                       rect.y1 >= contentBox.y0 && rect.y0 <= contentBox.y1;
  if (!visible) {
    RemoveElement(&markerElement);
  } else if (r == 1 && markerElement && markerElement != targetElement) {
    w.CreateElements();
    // A marker never takes part in text positions.
    QV_FLOWPOSITION none, one;
    one.paragraph = 1;
    markerElement->SetBegin(none);
    markerElement->SetEnd(one);
    markerElement->SetLayoutEnd(one);
    QVEBoundary b;
    b.box = ToElementBox(rect);
    markerElement->SetBoundary(b);
    markerElement->SetContentBoundary(b);
    markerElement->SetOuterBox(b.box);
  }
  if (markerElement && markerElement != targetElement && markerElement->IsEmpty())
    RemoveElement(&markerElement);
  return r;
}

int32_t QVEHTMLListLayout::LayoutContent() {
  ownElement = NewChildBlock(*this);
  QVEHTMLSectionLayout s(options, structureDoc, blockProcessor, ownElement);
  InheritState(&s, node, endNode, startPosition, endPosition);
  s.contentArea = savedContentArea;
  s.outerArea = outerArea;
  s.contentOriginBox = contentOriginBox;
  s.pendingMargin = 0;
  s.createElement = false;
  s.useParaContext = false;
  // The path already names the nodes below the item.
  s.resumePath.swap(resumePath);
  const int32_t r = s.Layout();
  stopNode = s.stopNode;
  nextPosition = s.nextPosition;
  contentOrigin[0] = s.contentOrigin[0];
  contentOrigin[1] = s.contentOrigin[1];
  contentWidth = s.contentWidth;
  contentHeight = s.contentHeight;
  trailingLineGap = s.trailingLineGap;
  paragraphSpacing = s.paragraphSpacing;
  lineCount = s.lineCount;
  firstBaseline = s.firstBaseline;
  lastBaseline = s.lastBaseline;
  lastLineBox = s.lastLineBox;
  firstPageTop = s.firstPageTop;
  startsAtPageTop = s.startsAtPageTop;
  MergeKeepPoint(s);
  MergeEmptyFlag(s);
  leftFloats = s.leftFloats;
  rightFloats = s.rightFloats;
  floatFloor = s.floatFloor;
  deferred.insert(deferred.end(), s.deferred.begin(), s.deferred.end());
  if (ownElement && ownElement != targetElement) {
    if (ownElement->IsEmpty()) {
      RemoveElement(&ownElement);
    } else {
      ownElement->SetNode(node);
      ownElement->SetEnd(nextPosition);
      ownElement->SetLayoutEnd(nextPosition);
    }
  }
  return r;
}

void QVEHTMLListLayout::PrepareContentArea() {
  ComputeBoxEdges(node, &boxEdges);
  CreateLayoutContext(savedContentArea, outerArea, boxEdges, StartsAtNode());
  layoutContext->Open();
  savedContentArea = layoutContext->area;
  outerArea = layoutContext->outerArea;
  contentOriginBox = layoutContext->originBox;
}

void QVEHTMLListLayout::FinishContentArea(bool done) {
  CreateParaContext(savedContentArea, outerArea, boxEdges, ownElement, StartsAtNode(), done);
  paraContext->Close();
  savedContentArea = paraContext->area;
  outerArea = paraContext->outerArea;
  TakeParaContextResults();
  contentArea = savedContentArea;
  DropFloatsAbove(contentArea.box.y1);
  ApplyPositioning();
}

int32_t QVEHTMLListLayout::Layout() {
  stopNode = node;
  if (!IsReady()) return 3;
  if (ApplyClearance()) return 7;
  int32_t result = 1;
  if (CheckPageBreakBefore(&result)) return result;
  contentHeight = 0;
  contentWidth = 0;
  savedContentArea = contentArea;
  PrepareContentArea();
  contentArea = savedContentArea;
  contentOrigin[0] = contentArea.box.x0;
  contentOrigin[1] = contentArea.box.y0;
  decoParam.box = contentOriginBox;
  decoParam.firstLineIndent = 0;
  nextPosition = startPosition;

  int32_t marker = 1;
  bool markerLaid = false;
  if (node->tag == QVE_TAG_LI && startPosition == node->position) {
    marker = LayoutMarker();
    markerLaid = marker == 1;
  }
  if (marker == 1) {
    result = LayoutContent();
  } else {
    nextPosition = startPosition;
    result = 2;
  }
  if (markerLaid && startPosition < nextPosition && markerElement) {
    const double d = firstBaseline - markerFirstLine;
    if (d != 0) {
      if (options && options->writingMode[0] == 1)
        markerElement->Offset(-d, 0);
      else
        markerElement->Offset(0, d);
    }
  }
  FinishContentArea(result == 1);
  if (!CheckPageBreakInside(&result)) CheckPageBreakAfter(&result);

  const bool placed = startPosition < nextPosition;
  const bool emptyItem = node->partner && node->position == node->partner->position;
  if (markerLaid && !placed && emptyItem) {
    RemoveElement(&ownElement);
  } else if (!placed && result != 1) {
    RemoveElement(&markerElement);
    RemoveElement(&ownElement);
  }
  return result;
}

int32_t QVEHTMLListLayout::Measure(double* maxWidth, double* minWidth) {
  QVEHTMLSectionLayout s(options, structureDoc, blockProcessor, nullptr);
  InheritState(&s, node, endNode, startPosition, endPosition);
  return s.Measure(maxWidth, minWidth);
}
