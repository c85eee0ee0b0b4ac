// Table elements: structure nodes for tables, rows, cells and captions, and
// the rows, cells, spans and columns of the fragment's table records.
#include "Engine/Epub/Css/Header/QVECSSLexer.h"
#include "Engine/Epub/Html/Header/QVEHTMLSaxParser.h"
#include "Engine/Epub/Html/Header/QVEHTMLTags.h"

namespace {

int32_t Clamp(int32_t v, int32_t low, int32_t high) { return v < low ? low : v > high ? high : v; }

// The last occurrence of an attribute read as an integer; fallback when it
// is absent or does not start like a number.
int32_t IntegerAttribute(const QVEHTMLElementStyle* e, int32_t id, int32_t fallback) {
  const uint64_t key = QVEHTMLAttributes::GetKey(id);
  int32_t out = fallback;
  for (const QVEHTMLAttributeEntry& a : e->matchContext.attributes) {
    if (!a.value || a.nameKey != key) continue;
    int32_t v = 0;
    if (QVECSSLexer::ReadInteger(a.value, &v)) out = v;
  }
  return out;
}

}  // namespace

bool QVEHTMLSaxParser::HandleTableElement(int32_t phase, int32_t tagId, uint64_t idKey,
                                          QVEHTMLNodeStyle* nodeStyle) {
  if (!QVEHTMLIsTableTag(tagId) || elements.empty()) return false;
  const QVEHTMLElementStyle* e = elements.back().get();
  QVEHTMLStructureFrag* frag = GetTargetFragment();
  // Records only where nodes are made, so that every table record gets its
  // closing node: nothing inside the document head.
  const bool emit = emitContent && frag && headDepth == 0;
  bool makesNode = false;
  switch (tagId) {
    case QVE_TAG_TABLE:
      if (phase == 1 && emit) frag->CreateTable();
      makesNode = true;
      break;
    case QVE_TAG_TR:
      if (phase == 1 && emit) frag->AddTableRow(rowGroup);
      makesNode = true;
      break;
    case QVE_TAG_TD:
    case QVE_TAG_TH:
      if (phase == 1) {
        if (emit) frag->AddTableCell(tagId == QVE_TAG_TH ? 1 : 0);
        ReadCellSpans();
      }
      makesNode = true;
      break;
    case QVE_TAG_CAPTION:
      makesNode = true;
      break;
    case QVE_TAG_COL:
      if (phase == 1 && tableDepth > 0) {
        if (colgroupDepth > 0) colgroupHasCols = 1;
        int32_t span = Clamp(IntegerAttribute(e, QVE_ATTR_SPAN, 1), 1, kMaxColumnSpan);
        double value = 0;
        int32_t unit = QVE_CSS_UNIT_PX;
        if (e->width.kind == 1 && e->width.length.unit != QVE_CSS_UNIT_UNSET) {
          value = e->width.length.value;
          unit = e->width.length.unit;
        }
        AddColumns(span, value, unit);
      }
      break;
    case QVE_TAG_COLGROUP:
      if (phase == 1) {
        if (tableDepth > 0) {
          colgroupHasCols = 0;
          colgroupSpan = Clamp(IntegerAttribute(e, QVE_ATTR_SPAN, 1), 1, kMaxColumnSpan);
          colgroupWidthValue = 0;
          colgroupWidthUnit = QVE_CSS_UNIT_PX;
          if (e->width.kind == 1 && e->width.length.unit != QVE_CSS_UNIT_UNSET) {
            colgroupWidthValue = e->width.length.value;
            colgroupWidthUnit = e->width.length.unit;
          }
        }
      } else {
        if (!colgroupHasCols || tableDepth <= 0 || colgroupDepth <= 0)
          AddColumns(colgroupSpan, colgroupWidthValue, colgroupWidthUnit);
        colgroupSpan = 0;
        colgroupWidthValue = 0;
        colgroupWidthUnit = QVE_CSS_UNIT_PX;
        colgroupHasCols = 0;
      }
      break;
    default:  // tbody, thead, tfoot only set the row group
      break;
  }
  if (!makesNode) return true;

  pendingNode = QVEHTMLStructureNode();
  pendingNode.tag = tagId;
  pendingNode.phase = phase;
  pendingNode.idHash = idKey;
  if (tagId == QVE_TAG_TABLE || tagId == QVE_TAG_TD)
    pendingNode.nodeType = nodeTypeStack.empty() ? 0 : nodeTypeStack.back();
  // Only an element that opened a start node may end one, so that nodes
  // stay paired when content starts or stops inside the table.
  uint32_t* flags = !raised.empty() && elements.back().get() == e ? &raised.back() : nullptr;
  bool opened = false;
  if (frag && nodeStyle) {
    if (phase == 1 && headDepth == 0 && emitContent) {
      frag->OpenNode(pendingNode, *nodeStyle);
      if (flags) *flags |= kOpenedNode;
      opened = true;
    } else if (phase == 2 && flags && (*flags & kOpenedNode)) {
      frag->OpenNode(pendingNode, *nodeStyle);
      opened = true;
    }
  }
  pendingNode = QVEHTMLStructureNode();
  // A table whose start was recorded is closed with its end node even when
  // content stopped inside it, or the next table's rows would join it.
  if (opened) {
    switch (tagId) {
      case QVE_TAG_TABLE:
        frag->OnTableNode();
        break;
      case QVE_TAG_TR:
        frag->OnRowNode();
        break;
      case QVE_TAG_CAPTION:
        frag->OnCaptionNode();
        break;
      default:
        frag->OnCellNode();
        break;
    }
  }
  return true;
}

void QVEHTMLSaxParser::ReadCellSpans() {
  const QVEHTMLElementStyle* e = elements.back().get();
  const int32_t colspan = Clamp(IntegerAttribute(e, QVE_ATTR_COLSPAN, 1), 1, kMaxColumnSpan);
  const int32_t rowspan = Clamp(IntegerAttribute(e, QVE_ATTR_ROWSPAN, 1), 1, kMaxRowSpan);
  QVEHTMLStructureFrag* frag = GetTargetFragment();
  if (emitContent && frag && headDepth == 0) frag->SetLastCellSpans(colspan, rowspan);
}

void QVEHTMLSaxParser::AddColumns(int32_t span, double value, int32_t unit) {
  if (span <= 0 || value == 0) return;
  QVEHTMLStructureFrag* frag = GetTargetFragment();
  if (!emitContent || !frag || headDepth > 0) return;
  if (unit == QVE_CSS_UNIT_PERCENT || unit == QVE_CSS_UNIT_EX || unit == QVE_CSS_UNIT_EM ||
      unit == QVE_CSS_UNIT_NUMBER || unit == QVE_CSS_UNIT_REM) {
    double px = 0;
    const QVECSSLength& f = elements.back()->font.fontSize;
    switch (f.unit) {
      case QVE_CSS_UNIT_IN: px = f.value * 96.0; break;
      case QVE_CSS_UNIT_CM: px = f.value * 96.0 * 10 / 25.4; break;
      case QVE_CSS_UNIT_MM: px = f.value * 96.0 / 25.4; break;
      case QVE_CSS_UNIT_PT: px = f.value * 96.0 / 72.0; break;
      case QVE_CSS_UNIT_PC: px = f.value * 96.0 / 6.0; break;
      case QVE_CSS_UNIT_PX: px = f.value; break;
      default: break;
    }
    if (!(px > 0)) return;
  }
  for (int32_t i = 0; i < span; ++i) frag->AddTableColumn(value, unit);
}
