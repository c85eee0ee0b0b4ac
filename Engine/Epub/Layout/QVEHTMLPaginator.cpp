#include "Engine/Epub/Layout/Header/QVEHTMLPaginator.h"

#include "Engine/Epub/PageElements/Header/QVEBGImageEle.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "Engine/Epub/Base/Header/QVEFontEngine.h"
#include "Engine/Epub/Base/Header/QVESettings.h"
#include "Engine/Epub/Html/Header/QVEHTMLPieceIterators.h"
#include "Engine/Epub/Html/Header/QVEHTMLTags.h"
#include "Engine/Epub/Layout/Header/QVEHTMLBlockLayout.h"
#include "Engine/Epub/Layout/Header/QVEHTMLFloatLayout.h"
#include "Engine/Epub/Layout/Header/QVEHTMLGalleryLayout.h"
#include "Engine/Epub/Layout/Header/QVEHTMLImgSectionLayout.h"
#include "Engine/Epub/Layout/Header/QVEHTMLMultiCalloutLayout.h"
#include "Engine/Epub/Layout/Header/QVEHTMLSectionLayout.h"
#include "Engine/Epub/Layout/Header/QVERunMeasureCache.h"
#include "Engine/Epub/Layout/Header/QVETableWidthCache.h"
#include "Engine/Epub/PageElements/Header/QVEBGImageEle.h"
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"
#include "Engine/Epub/PageElements/Header/QVEImgBlockEle.h"
#include "Engine/LayoutForge/Complex/Header/HTMLBlockProcessor.h"

namespace {

constexpr double kTolerance = 0.0001;
constexpr int32_t kImageNoteNodeType = 14;

// The picture of a full-screen interactive block and its image notes, the
// frames the reader shows one by one.
void AttachImageNotes(const QVEHTMLStructureDoc* doc, const QVEHTMLStructureNode* block,
                      const QV_BOX& page, const QV_BOX& picture, QVEIFSImageBlockEle* frames,
                      QVEBlockEle* group, const QV_FLOWPOSITION& end) {
  QVEBoundary b;
  b.box = picture;
  if (group != nullptr && static_cast<QVEPageXElement*>(group) != frames) {
    group->SetBoundary(b);
    group->SetContentBoundary(b);
    group->SetOuterBox(picture);
    group->SetEnd(end);
  }
  b.box = page;
  frames->SetBoundary(b);
  frames->SetContentBoundary(b);
  frames->SetOuterBox(page);
  frames->SetNode(block);
  frames->SetEnd(end);
  frames->SetLayoutEnd(end);
  for (const QVEHTMLStructureNode* n = doc->GetFirstNode(); n;) {
    if (n->phase == 1 && n->partner && n->nodeType == kImageNoteNodeType) {
      frames->AddFrame(n);
      n = n->partner->next;  // a note's own subtree holds no further notes
    } else {
      n = n->next;
    }
  }
}
constexpr double kUnboundedBottom = 4294967295.0;

QV_BOX SwapAxes(const QV_BOX& b) { return QV_BOX(b.y0, b.x0, b.y1, b.x1); }

// A body padding as the page inset: absolute units only.
double BodyInset(const QVECSSLengthValue& v, double fontSize, double pageWidth) {
  if (v.kind != 1) return 0;
  switch (v.length.unit) {
    case QVE_CSS_UNIT_IN:
    case QVE_CSS_UNIT_CM:
    case QVE_CSS_UNIT_MM:
    case QVE_CSS_UNIT_PT:
    case QVE_CSS_UNIT_PC:
    case QVE_CSS_UNIT_PX:
      return QVEResolveLength(v.length, fontSize, pageWidth, 1.0);
    default:
      return 0;
  }
}

uint32_t TruncU32(double v) {
  if (!(v > 0)) return 0;
  if (v >= 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(v);
}

bool FirstRuleType(int32_t t) {
  switch (t) {
    case 1:
    case 2:
    case 3:
    case 6:
    case 7:
    case 9:
    case 10:
    case 27:
    case 28:
    case 29:
    case 30:
    case 37:
      return true;
    default:
      return false;
  }
}

bool SpacingRuleType(int32_t t) {
  switch (t) {
    case 1:
    case 2:
    case 3:
    case 5:
    case 7:
    case 10:
    case 15:
    case 37:
      return true;
    default:
      return false;
  }
}

// The nodes open at a node, innermost first, the body left out.
QVEResumePath ChainFrom(const QVEHTMLStructureNode* n) {
  QVEResumePath path;
  for (; n && n->phase != 0 && n->tag != QVE_TAG_BODY; n = n->parent) {
    path.push_back(n);
    if (n->parent == n) break;
  }
  return path;
}

}  // namespace

bool QVEPlaceFixedPageImage(int32_t kind, double w, double h, const QV_BOX& page,
                            QVEFixedPagePlacement* out) {
  *out = QVEFixedPagePlacement{};
  const double t = std::fabs(page.x1 - page.x0), u = std::fabs(page.y1 - page.y0);
  if (!(w > 0) || !(h > 0) || t < kTolerance || u < kTolerance) return false;
  const double sx = t / w, sy = u / h;
  const double left = page.x0, top = page.y0;
  switch (kind) {
    case 3:
      out->scale = std::min(sx, sy);
      if (sx < sy) {
        out->x = left;
        out->y = top + (u - h * out->scale) / 2;
      } else {
        out->x = left + (t - w * out->scale) / 2;
        out->y = top;
      }
      return true;
    case 5:
    case 6:
      out->scale = std::max(sx, sy);
      out->y = top;
      if (sx < sy)
        out->x = kind == 5 ? left : left + t - w * out->scale;
      else
        out->x = left + (t - w * out->scale) / 2;
      return true;
    case 7:
      out->scale = sx;
      out->x = left;
      out->y = top;
      return true;
    default: {
      const double ratio = QVE_GetNarrowScreenRatio();
      if (t / u < ratio && w / h > ratio) {
        // A wide image on a narrow screen is shown whole at 1.5 page widths
        // high, between black bands.
        out->scale = t / (2 * h / 3);
        out->x = left - (w * out->scale - t) / 2;
        out->y = top + (u - h * out->scale) / 2;
        out->banded = 1;
        out->bands[0] = QV_BOX(page.x0, page.y0, page.x1, out->y + 1);
        out->bands[1] = QV_BOX(page.x0, out->y + h * out->scale - 1, page.x1, page.y1);
        return true;
      }
      out->scale = std::max(sx, sy);
      if (sx < sy) {
        out->x = left - (w * out->scale - t) / 2;
        out->y = top;
      } else {
        out->x = left;
        out->y = top - (h * out->scale - u) / 2;
      }
      return true;
    }
  }
}

QVEHTMLPaginator::QVEHTMLPaginator()
    : lineGap(QVE_GetDefaultLineGap()),
      paraSpacing(QVE_GetDefaultParaSpacing()),
      bodyFontSize(QVE_GetDefaultFontSize()),
      tabStop(QVE_GetDefaultTabStop()),
      firstLineIndent(QVE_GetDefaultFirstLineIndent()) {}

QVEHTMLPaginator::~QVEHTMLPaginator() {
  imageSizeQuery = nullptr;
  resourceOpener = nullptr;
}

IHTMLBlockProcessor* QVEHTMLPaginator::CreateBlockProcessor(ILigareFontEngine* engine) const {
  if (!engine) return nullptr;
  const LG_BOX box(pageBox.x0, pageBox.y0, pageBox.x1, pageBox.y1);
  IHTMLBlockProcessor* p = LG_CreateHTMLBlockProcessor(
      &box, 0, static_cast<int32_t>(QVE_GetCssPixelDpi()), nullptr, nullptr, engine);
  if (!p) return nullptr;
  const QVE_TYPESET_OPTION& o = typesetOption;
  p->SetHyphenationMode(o.layoutSwitch * 2);
  p->SetTypesetFlags(o.flag1 == 0 ? 57 : (o.flag2 == 0 ? 61 : 125));
  p->SetPunctuationStyle(o.value < 3 ? o.value : 0);
  double ratio = o.ratio;
  if (std::isnan(ratio)) ratio = 1.0;
  p->SetCompressionRatio(std::min(std::max(ratio, 0.5), 1.0));
  p->SetJustificationLimit(o.length);
  if (writingMode[0] == 1) p->SetWritingMode(1);
  return p;
}

void QVEHTMLPaginator::DestroyBlockProcessor(IHTMLBlockProcessor* processor) {
  if (processor) LG_DestroyHTMLBlockProcessor(processor);
}

void QVEHTMLPaginator::ComputeContentBox(const QVEHTMLStructureNode* first, QV_BOX* page,
                                         QV_BOX* pad) const {
  if (!page || !pad) return;
  QV_BOX p = *pad;
  const QV_BOX& g = *page;
  if (QVEBoxIsPoint(p) || !(p.x0 >= g.x0 && p.x1 <= g.x1 && p.y0 >= g.y0 && p.y1 <= g.y1)) p = g;
  double inset[4] = {0, 0, 0, 0};  // top, right, bottom, left
  // A product book's body paddings stand in for the page margins; in a book
  // laid out by its own CSS they lie inside them, placed by the body's layout.
  if (first && first->style && (productBook || !QVE_GetUseBookStyle())) {
    const QVEHTMLNodeStyle& s = *first->style;
    const double f = QVEAbsoluteFontSize(&s), w = std::fabs(g.x1 - g.x0);
    inset[0] = BodyInset(s.paddingTop, f, w);
    inset[1] = BodyInset(s.paddingRight, f, w);
    inset[2] = BodyInset(s.paddingBottom, f, w);
    inset[3] = BodyInset(s.paddingLeft, f, w);
  }
  QV_BOX c;
  c.x0 = g.x0 + std::max(p.x0 - g.x0, inset[3]);
  c.y0 = g.y0 + std::max(p.y0 - g.y0, inset[0]);
  c.x1 = g.x1 - std::max(g.x1 - p.x1, inset[1]);
  if (layoutMode == 0) {
    c.y1 = g.y1 - std::max(g.y1 - p.y1, inset[2]);
  } else if (layoutMode == 1) {
    // The flow has no bottom: neither the reader's margin nor the page's.
    page->y1 = kUnboundedBottom;
    c.y1 = kUnboundedBottom - inset[2];
  } else {
    c.y1 = p.y1;
  }
  *pad = c;
}

QV_FLOWPOSITION QVEHTMLPaginator::PageLayoutLimit(const QVEHTMLStructureDoc* doc,
                                                  const QV_FLOWPOSITION& begin,
                                                  const QV_FLOWPOSITION& end,
                                                  const QV_BOX& box) const {
  if (end.atom == 0) return end;
  const QV_FLOWPOSITION nextParagraph{end.chapter, end.paragraph + 1, 0};
  auto advance = [&](const QV_FLOWPOSITION& from, uint32_t n) {
    QVEHTMLPieceAtomIterator it = doc->GetAtomIterator(static_cast<uint32_t>(from.paragraph),
                                                       static_cast<uint32_t>(from.atom));
    it.Move(n);
    return QV_FLOWPOSITION{from.chapter, static_cast<int32_t>(it.GetParagraphIndex()),
                           it.atomIndex};
  };
  QV_FLOWPOSITION ahead = advance(begin, EstimateCharCapacity(box));
  if (ahead.paragraph > end.paragraph) return nextParagraph;
  if (end < ahead) return ahead;
  ahead = advance(end, static_cast<uint32_t>(QVE_GetAtomBatchSize()));
  return ahead.paragraph > end.paragraph ? nextParagraph : ahead;
}

uint32_t QVEHTMLPaginator::EstimateCharCapacity(const QV_BOX& box) const {
  const double s = bodyFontSize;
  if (s == 0 || QVEBoxIsPoint(box) || !std::isfinite(s)) return 0;
  const double g = s * (std::max(lineGap, 1.0) - 1);
  const uint64_t across = TruncU32(std::floor(std::fabs(box.x1 - box.x0) / s));
  const uint64_t down = TruncU32(std::floor((std::fabs(box.y1 - box.y0) + g) / (s + g)));
  const uint64_t n = across * down;
  return n > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(n);
}

LigarePieceDecoParam QVEHTMLPaginator::MakeDecoParam(const QVEHTMLStructureNode* n,
                                                     const QV_BOX& box) const {
  LigarePieceDecoParam p;
  pieceFonts = QVEPieceFontDefaults{};
  p.fontDefaults = &pieceFonts;
  p.fontSizeScale = bodyFontSize / QVE_GetDefaultFontSize();
  if (bodyFontFamilies) {
    auto it = bodyFontFamilies->find(0);
    if (it != bodyFontFamilies->end()) p.bodyFontFamily = it->second.c_str();
  }
  p.tabStop = tabStop;
  p.lineGap = lineGap;
  p.paragraphSpacing = paraSpacing;
  p.firstLineIndent = firstLineIndent;
  p.box = box;
  p.mode = 0;
  p.productBook = productBook;
  p.fixedLayout = displayOptions.layout == 1 ? 1 : 0;
  p.fixedFontSize = 0;
  p.fontSize = 0;
  p.fontEngine = fontEngine;
  p.bodyFontName = bodyFontName;
  p.parkedRuby = nullptr;
  p.parkedInlineBoxes = nullptr;
  if (!n || n->phase != 1 || n->tag == QVE_TAG_BODY) return p;
  bool indentDone = false, spacingDone = false;
  for (const QVEHTMLStructureNode* a = n; a && a->phase != 0 && a->tag != QVE_TAG_BODY;
       a = a->parent) {
    if (!indentDone && (FirstRuleType(a->nodeType) || a->tag == QVE_TAG_DD ||
                        a->tag == QVE_TAG_DT || a->tag == QVE_TAG_LI || a->tag == QVE_TAG_TABLE)) {
      p.firstLineIndent = 0;
      indentDone = true;
    }
    if (!spacingDone && SpacingRuleType(a->nodeType)) {
      p.paragraphSpacing = lineGap >= 1 ? lineGap - 1 : 0;
      spacingDone = true;
    }
    if ((indentDone && spacingDone) || a->parent == a) break;
  }
  return p;
}

int32_t QVEHTMLPaginator::PaginateChapter(int32_t pageType, const QVEHTMLStructureDoc* doc,
                                          const StopCallback& stop,
                                          std::vector<QV_FLOWPOSITION>* pageStarts,
                                          std::vector<QVEResumePath>* resumePaths,
                                          QVEPaginationProgress* progress) {
  if (!pageStarts || !resumePaths) return 6;
  if (!doc || !doc->GetFirstNode()) return 0;
  if (pageType >= 2 && pageType <= 7) {
    if (LayoutFixedPage(pageType, doc) != 0) return 1;
    pageStarts->push_back(doc->GetChapterIndex());
    resumePaths->clear();
    if (progress) {
      progress->done = 1;
      progress->stepCount = 1;
      progress->resumeParagraph = 0;
      progress->resumeAtom = 1;
    }
    return 0;
  }
  ILigareFontEngine* engine =
      QVEFontEngine::AcquireTypographyEngine(0, static_cast<int32_t>(QVE_GetCssPixelDpi()));
  IHTMLBlockProcessor* processor = CreateBlockProcessor(engine);
  if (!processor) {
    QVEFontEngine::ReleaseTypographyEngine(engine);
    return 8;
  }
  stop_ = stop;
  QVETableWidthCache runTables;
  const bool ownTables = tableWidthCache == nullptr;
  if (ownTables) tableWidthCache = &runTables;
  RunPageLoop(doc, processor, pageStarts, resumePaths, progress);
  if (ownTables) tableWidthCache = nullptr;
  stop_ = nullptr;
  DestroyBlockProcessor(processor);
  QVEFontEngine::ReleaseTypographyEngine(engine);
  return 0;
}

void QVEHTMLPaginator::RunPageLoop(const QVEHTMLStructureDoc* doc, IHTMLBlockProcessor* processor,
                                   std::vector<QV_FLOWPOSITION>* pageStarts,
                                   std::vector<QVEResumePath>* resumePaths,
                                   QVEPaginationProgress* progress) {
  if (!doc || !doc->GetFirstNode() || !pageStarts || !resumePaths) return;
  const QV_FLOWPOSITION end = doc->GetEndPosition();
  QV_BOX page = pageBox, content = paddingBox;
  ComputeContentBox(doc->GetFirstNode(), &page, &content);
  const uint32_t n = EstimateCharCapacity(content);
  if (writingMode[0] == 1) {
    page = SwapAxes(page);
    content = SwapAxes(content);
  }
  if (bodyFontSize == 0 || QVEBoxIsPoint(content) || n == 0) return;

  QV_FLOWPOSITION current = doc->GetChapterIndex();
  QV_FLOWPOSITION next = current;
  QVEResumePath carried, working;
  if (progress) {
    progress->done = 0;
    current.paragraph = progress->resumeParagraph;
    current.atom = progress->resumeAtom;
    carried = progress->resumePath;
  }
  const uint32_t paragraphs = static_cast<uint32_t>(doc->GetParagraphCount());
  int32_t result = 2;
  // The estimate is low for most scripts: a page starts at the step of the
  // retry series the page before it ended on, which saves laying most pages
  // out twice; a limit past the page's end gives the same page.
  int64_t reachMoved = n, reachAdvance = n;
  if (progress && progress->reachMoved > 0 && progress->reachAdvance > 0) {
    reachMoved = progress->reachMoved;
    reachAdvance = progress->reachAdvance;
  } else if (reachHint && reachHint->capacity.load(std::memory_order_relaxed) == n) {
    const int64_t m = reachHint->moved.load(std::memory_order_relaxed);
    const int64_t a = reachHint->advance.load(std::memory_order_relaxed);
    if (m > reachMoved && a > 0) {
      reachMoved = m;
      reachAdvance = a;
    }
  }
  // The elements of the last layout run, and where it ended.
  std::unique_ptr<QVEBlockEle> kept;
  QV_FLOWPOSITION laidEnd;
  chainWithTarget_ = pageKeeper != nullptr;
  while (result == 2) {
    if (!(current < end)) break;
    uint32_t para = static_cast<uint32_t>(current.paragraph);
    uint32_t atom = static_cast<uint32_t>(current.atom);
    if (para >= paragraphs) {
      para = paragraphs;
      atom = 0;
    }
    QVEHTMLPieceAtomIterator it = doc->GetAtomIterator(para, atom);
    int64_t advance = reachAdvance, moved = reachMoved, step = reachMoved;
    for (;;) {
      it.Move(static_cast<int32_t>(std::min<int64_t>(step, std::numeric_limits<int32_t>::max())));
      const QV_FLOWPOSITION limit{current.chapter, static_cast<int32_t>(it.GetParagraphIndex()),
                                  it.atomIndex};
      working = carried;
      next = limit;
      if (pageKeeper) kept.reset(pageKeeper->makeRoot(current));
      result = LayoutPage(processor, doc, kept.get(), kept ? 255 : 0, current, &next, &working,
                          page, content);
      laidEnd = next;
      // Elements laid past the page's end would be read as this page's.
      if (endMovedBack_) kept.reset();
      // The content ran out before the page was full: more of it, unless
      // the chapter has no more.
      if (result == 1 && !it.AtEnd() && limit < end) {
        advance = advance > std::numeric_limits<int64_t>::max() / 2
                      ? std::numeric_limits<int64_t>::max()
                      : advance * 2;
        step = advance;
        moved = moved > std::numeric_limits<int64_t>::max() - advance
                    ? std::numeric_limits<int64_t>::max()
                    : moved + advance;
        continue;
      }
      // The last page runs to the chapter's end.
      if (result == 1) next = end;
      reachMoved = moved;
      reachAdvance = advance;
      break;
    }
    if (result == 1 || result == 2) {
      if (!(current < next)) {
        // A page that makes no progress loses its stuck node, never the
        // rest of the chapter.
        const QVEHTMLStructureNode* s = lastStopNode_;
        const QVEHTMLStructureNode* stopEnd = s && s->phase == 1 ? s->partner : nullptr;
        const bool root = !s || s == doc->GetFirstNode() || s->tag == QVE_TAG_BODY;
        if (!root && stopEnd && current < stopEnd->position) {
          next = stopEnd->position;
          working = ChainFrom(s->parent);
        } else {
          QVEHTMLPieceAtomIterator one = doc->GetAtomIterator(para, atom);
          one.Move(1);
          next = QV_FLOWPOSITION{current.chapter, static_cast<int32_t>(one.GetParagraphIndex()),
                                 one.atomIndex};
          if (one.AtEnd() || end < next) next = end;
        }
        if (!(current < next)) break;
        result = 2;
        // The page no longer ends where its layout did.
        kept.reset();
      }
      pageStarts->push_back(current);
      resumePaths->push_back(carried);
      if (kept) pageKeeper->keep(pageStarts->size() - 1, std::move(kept), laidEnd);
    }
    kept.reset();
    if (stop_ && stop_()) break;
    carried = working;
    current.paragraph = next.paragraph;
    current.atom = next.atom;
    if (progress && --progress->stepCount < 1) break;
  }
  chainWithTarget_ = false;
  if (reachHint) {
    reachHint->capacity.store(n, std::memory_order_relaxed);
    reachHint->moved.store(reachMoved, std::memory_order_relaxed);
    reachHint->advance.store(reachAdvance, std::memory_order_relaxed);
  }
  if (progress) {
    progress->done = 1;
    progress->stepCount = 0;
    progress->resumeParagraph = next.paragraph;
    progress->resumeAtom = next.atom;
    progress->resumePath = working;
    progress->reachMoved = reachMoved;
    progress->reachAdvance = reachAdvance;
  }
}

int32_t QVEHTMLPaginator::LayoutPage(IHTMLBlockProcessor* processor, const QVEHTMLStructureDoc* doc,
                                     QVEBlockEle* target, uint8_t elementFlags,
                                     const QV_FLOWPOSITION& start, QV_FLOWPOSITION* next,
                                     QVEResumePath* resumePath, const QV_BOX& page,
                                     const QV_BOX& contentBox) {
  lastStopNode_ = nullptr;
  endMovedBack_ = false;
  if (!processor || !doc || !next) return 3;
  QVERunMeasureCache pageRuns;
  const bool ownRuns = runMeasureCache == nullptr;
  if (ownRuns) runMeasureCache = &pageRuns;
  struct Release {
    QVERunMeasureCache*& slot;
    bool own;
    ~Release() {
      if (own) slot = nullptr;
    }
  } release{runMeasureCache, ownRuns};
  const QVEHTMLStructureNode* root = doc->GetFirstNode();
  if (!root || !root->partner) return 3;
  QV_BOX content = contentBox;
  if (QVEBoxIsPoint(content) && root->tag == QVE_TAG_BODY) {
    QV_BOX g = page, p = paddingBox;
    ComputeContentBox(root, &g, &p);
    content = writingMode[0] == 1 ? SwapAxes(p) : p;
  }
  const QV_BOX band(content.x0, content.y0, content.x1, content.y0);
  const QV_FLOWPOSITION first = doc->GetChapterIndex();

  // The body's background fills the page, as a browser's canvas takes it.
  if (target && (elementFlags & 1) && root->tag == QVE_TAG_BODY && root->style &&
      root->style->backgroundColor.kind == 0 && root->style->backgroundColor.color.alpha > 0) {
    target->AddBackground(page, root->style, nullptr, nullptr, QVEAbsoluteFontSize(root->style),
                          bodyFontSize / QVE_GetDefaultFontSize());
  }
  QVEHTMLSectionLayout section(this, doc, processor, target);
  section.startPosition = start;
  section.endPosition = *next;
  section.node = root;
  section.endNode = root->partner;
  section.pageBox = page;
  section.contentBox = content;
  section.contentArea = QVEBoundary{};
  section.contentArea.box = content;
  section.contentOriginBox = band;
  section.layoutMode = layoutMode;
  section.referenceStart = layoutMode == 1 ? first : start;
  section.firstPageTop = 1;
  section.startsAtPageTop = layoutMode == 1 ? (start == first ? 1 : 0) : 1;
  section.decoParam = MakeDecoParam(root, band);
  section.writingMode[0] = writingMode[0];
  section.writingMode[1] = writingMode[1];
  section.elementFlags = elementFlags;
  if (resumePath) section.resumePath = *resumePath;

  const int32_t result = section.Layout();
  lastStopNode_ = section.stopNode;
  if ((!target || chainWithTarget_) && resumePath) *resumePath = ChainFrom(section.stopNode);
  *next = section.nextPosition;
  // Past the last atom is the chapter's end.
  if (doc->GetEndPosition() < *next) *next = doc->GetEndPosition();

  double bottom = section.contentArea.box.y1;
  for (const QVEFloatRecord& f : section.leftFloats) bottom = std::max(bottom, f.bottom);
  for (const QVEFloatRecord& f : section.rightFloats) bottom = std::max(bottom, f.bottom);
  contentWidth = section.contentWidth;
  contentHeight = bottom - content.y0;
  trailingLineGap = section.trailingLineGap;
  trailingParaSpacing = section.paragraphSpacing;

  const QVEHTMLStructureNode* keep = section.keepNode;
  if (section.hasKeepPoint && start < section.keepPosition && *next < doc->GetEndPosition() &&
      *next == section.keepPosition && keep && keep->phase == 2 &&
      keep->position == section.keepPosition) {
    *next = doc->FindPageBreakPosition(section.keepPosition, keep, start);
    endMovedBack_ = *next < section.keepPosition;
    if (resumePath) resumePath->clear();
  }
  return result;
}

int32_t QVEHTMLPaginator::LayoutSinglePage(int32_t pageType, const QVEHTMLStructureDoc* doc,
                                           QVEBlockEle* root) {
  if (!root || writingMode[0] == 1) return 1;
  if (!doc || !doc->GetFirstNode()) return 0;
  QV_FLOWPOSITION end;
  const QV_FLOWPOSITION first = doc->GetChapterIndex();
  int32_t r;
  switch (pageType) {
    case 2:
    case 4:
      r = LayoutFullScreenPage(doc, first, nullptr, &end, pageBox);
      break;
    case 3:
      r = LayoutFitWindowPage(doc, first, nullptr, &end, pageBox);
      break;
    case 5:
    case 6:
      r = LayoutSpreadPage(pageType, doc, first, nullptr, &end, pageBox);
      break;
    case 7:
      r = LayoutVerticalFlowPage(doc, first, nullptr, &end, pageBox);
      break;
    default: {
      ILigareFontEngine* engine =
          QVEFontEngine::AcquireTypographyEngine(0, static_cast<int32_t>(QVE_GetCssPixelDpi()));
      IHTMLBlockProcessor* processor = CreateBlockProcessor(engine);
      if (!processor) {
        QVEFontEngine::ReleaseTypographyEngine(engine);
        return 1;
      }
      QV_BOX page = pageBox, content = paddingBox;
      ComputeContentBox(doc->GetFirstNode(), &page, &content);
      QV_FLOWPOSITION next = doc->GetEndPosition();
      r = LayoutPage(processor, doc, root, 9, first, &next, nullptr, page, content);
      DestroyBlockProcessor(processor);
      QVEFontEngine::ReleaseTypographyEngine(engine);
    }
  }
  return r == 1 ? 0 : 1;
}

int32_t QVEHTMLPaginator::LayoutFixedPage(int32_t pageType, const QVEHTMLStructureDoc* doc) {
  QV_FLOWPOSITION end;
  const QV_FLOWPOSITION first = doc ? doc->GetChapterIndex() : QV_FLOWPOSITION{};
  int32_t r = 3;
  switch (pageType) {
    case 2:
    case 4:
    case 7:
      r = LayoutFullScreenPage(doc, first, nullptr, &end, pageBox);
      break;
    case 3:
      r = LayoutFitWindowPage(doc, first, nullptr, &end, pageBox);
      break;
    case 5:
    case 6:
      r = LayoutSpreadPage(pageType, doc, first, nullptr, &end, pageBox);
      break;
    default:
      break;
  }
  return r == 1 ? 0 : 1;
}

int32_t QVEHTMLPaginator::LayoutFixedKind(int32_t kind, const QVEHTMLStructureDoc* doc,
                                          const QV_FLOWPOSITION& start, QVEBlockEle* target,
                                          QV_FLOWPOSITION* end, const QV_BOX& page) {
  if (!doc || !end) return 3;
  const QVEHTMLPieceAtomIterator it = doc->GetAtomIterator(static_cast<uint32_t>(start.paragraph),
                                                           static_cast<uint32_t>(start.atom));
  const HTMLContentPiece* piece = it.GetCurrent().first;
  if (!piece || piece->kind != QVE_PIECE_OBJECT) return 3;
  const QVEHTMLImageItem* image = doc->FindImageItem(start);
  if (!image || !image->valid) return 3;
  *end = start;
  end->atom += 1;
  QVEFixedPagePlacement at;
  if (!QVEPlaceFixedPageImage(kind, image->naturalWidth, image->naturalHeight, page, &at)) return 3;
  const double t = std::fabs(page.x1 - page.x0), u = std::fabs(page.y1 - page.y0);
  if (target) {
    QVEBlockEle* into = target;
    const QVEHTMLStructureNode* body = doc->GetFirstNode();
    const QVEHTMLStructureNode* inner = body ? body->next : nullptr;
    QVEIFSImageBlockEle* frames = nullptr;
    if (kind != 3 && kind != 7 && inner && inner->phase == 1 && inner->nodeType == 13) {
      frames = static_cast<QVEIFSImageBlockEle*>(target->AddIFSImageBlock(start));
      if (frames) {
        frames->SetArrangement(0);
        if (QVEBlockEle* group = frames->CreateImageGroup(inner->nodeType)) into = group;
      }
    }
    LG_LAYOUTITEM item{};
    item.kind = 5;
    item.box[0] = at.x;
    item.box[1] = at.y;
    item.box[2] = at.x + image->naturalWidth * at.scale;
    item.box[3] = at.y + image->naturalHeight * at.scale;
    item.originX = at.x;
    item.baselineY = item.box[3];
    // The item's box is already on the page.
    into->AddImageOrFootnote(item, piece, start, QVEPagePoint{0, 0});
    if (frames) AttachImageNotes(doc, inner, page, QV_BOX(item.box[0], item.box[1], item.box[2], item.box[3]), frames, into, *end);
    if (at.banded) {
      QVEBackgroundValues black;
      black.colorFlag = 0;
      black.color = {255, 0, 0, 0};
      const QVEStrokeRecord none[4];
      for (const QV_BOX& band : at.bands) {
        target->AddBackground(band, black, none, QVECornerRadii(), 16, 1);
      }
    }
  }
  contentWidth = t;
  contentHeight = kind == 7 ? image->naturalHeight * at.scale : u;
  trailingLineGap = 0;
  trailingParaSpacing = 0;
  return 1;
}

int32_t QVEHTMLPaginator::LayoutFullScreenPage(const QVEHTMLStructureDoc* doc,
                                               const QV_FLOWPOSITION& start, QVEBlockEle* target,
                                               QV_FLOWPOSITION* end, const QV_BOX& page) {
  return LayoutFixedKind(2, doc, start, target, end, page);
}

int32_t QVEHTMLPaginator::LayoutFitWindowPage(const QVEHTMLStructureDoc* doc,
                                              const QV_FLOWPOSITION& start, QVEBlockEle* target,
                                              QV_FLOWPOSITION* end, const QV_BOX& page) {
  return LayoutFixedKind(3, doc, start, target, end, page);
}

int32_t QVEHTMLPaginator::LayoutSpreadPage(int32_t pageType, const QVEHTMLStructureDoc* doc,
                                           const QV_FLOWPOSITION& start, QVEBlockEle* target,
                                           QV_FLOWPOSITION* end, const QV_BOX& page) {
  return LayoutFixedKind(pageType == 5 ? 5 : 6, doc, start, target, end, page);
}

int32_t QVEHTMLPaginator::LayoutVerticalFlowPage(const QVEHTMLStructureDoc* doc,
                                                 const QV_FLOWPOSITION& start, QVEBlockEle* target,
                                                 QV_FLOWPOSITION* end, const QV_BOX& page) {
  return LayoutFixedKind(7, doc, start, target, end, page);
}

int32_t QVEHTMLPaginator::LayoutFlexPage(IHTMLBlockProcessor* processor,
                                         const QVEHTMLStructureDoc* doc, QVEBlockEle* target,
                                         const QVEHTMLStructureNode* n,
                                         const QV_FLOWPOSITION& start, QV_FLOWPOSITION* end,
                                         const QV_BOX& page) {
  if (!processor || !doc || !n || !n->partner || !end) return 3;
  QV_BOX content = page;
  if (n->tag == QVE_TAG_BODY) {
    QV_BOX g = page, p = paddingBox;
    ComputeContentBox(n, &g, &p);
    content = p;
  }
  // Tables are laid out as plain blocks until the table layout exists.
  QVEHTMLSectionLayout section(this, doc, processor, target);
  section.createElement = false;
  section.decoParam = MakeDecoParam(n, content);
  section.startPosition = start;
  section.endPosition = *end;
  section.node = n;
  section.endNode = n->partner;
  section.pageBox = page;
  section.contentBox = content;
  section.contentOriginBox = content;
  section.contentArea = QVEBoundary{};
  section.contentArea.box = content;
  section.layoutMode = layoutMode;
  section.referenceStart = start;
  section.firstPageTop = 1;
  section.startsAtPageTop = 1;
  section.elementFlags = 255;
  section.writingMode[0] = writingMode[0];
  section.writingMode[1] = writingMode[1];
  section.inheritedFlags[0] = 0;
  section.inheritedFlags[2] = 0;
  const double top = section.contentArea.box.y0;
  const int32_t result = section.Layout();
  *end = section.nextPosition;
  double bottom = section.contentArea.box.y1;
  for (const QVEFloatRecord& f : section.leftFloats) bottom = std::max(bottom, f.bottom);
  for (const QVEFloatRecord& f : section.rightFloats) bottom = std::max(bottom, f.bottom);
  contentWidth = section.contentWidth;
  contentHeight = bottom - std::min(top, section.contentArea.box.y0);
  trailingLineGap = 0;
  trailingParaSpacing = 0;
  return result;
}

int32_t QVEHTMLPaginator::LayoutSection(IHTMLBlockProcessor* processor,
                                        const QVEHTMLStructureDoc* doc, const QV_BOX& page,
                                        const QV_BOX& contentBox, const QV_FLOWPOSITION& start,
                                        const QV_FLOWPOSITION& end, QVEBlockEle* target,
                                        QVEPageXElement* block) {
  if (!target || !processor || !doc || !block) return 3;
  const QVEHTMLStructureNode* n = block->GetNode();
  // The float layout marks the floats it entered in a float list.
  const bool floating = block->GetOwnContent() != 0;
  if (n && (block->GetKind() == QVE_ELE_GALLERY || block->GetKind() == QVE_ELE_IMGBLOCK))
    return LayoutImageUnit(processor, doc, page, contentBox, start, end, target, block);
  // Tables and code blocks cannot be laid out again here yet.
  if (block->GetKind() != QVE_ELE_BLOCK || !n) return 3;
  std::unique_ptr<QVEHTMLLayout> layout;
  if (floating)
    layout = std::make_unique<QVEHTMLFloatLayout>(this, doc, processor, target);
  else
    layout = std::make_unique<QVEHTMLBlockLayout>(this, doc, processor, target);
  const int32_t result = RelayoutBlock(layout.get(), doc, page, contentBox, start, end, block,
                                       floating, floating ? 7 : 4, floating ? 1 : 0);
  if (layout->GetLayoutType() == 0 && (result == 1 || result == 2))
    static_cast<QVEHTMLBlockLayout*>(layout.get())->CreateElements();
  return result;
}

int32_t QVEHTMLPaginator::LayoutImageUnit(IHTMLBlockProcessor* processor,
                                          const QVEHTMLStructureDoc* doc, const QV_BOX& page,
                                          const QV_BOX& contentBox, const QV_FLOWPOSITION& start,
                                          const QV_FLOWPOSITION& end, QVEBlockEle* target,
                                          QVEPageXElement* block) {
  if (!block->GetNode()->partner) return 3;
  std::unique_ptr<QVEHTMLLayout> layout;
  if (block->GetKind() == QVE_ELE_GALLERY)
    layout = std::make_unique<QVEHTMLGalleryLayout>(this, doc, processor, target);
  else if (block->GetBlockType() == QVE_IMGBLOCK_MULTICALLOUT)
    layout = std::make_unique<QVEHTMLMultiCalloutLayout>(this, doc, processor, target);
  else
    layout = std::make_unique<QVEHTMLImgSectionLayout>(this, doc, processor, target);
  return RelayoutBlock(layout.get(), doc, page, contentBox, start, end, block, true, 7, 0);
}

int32_t QVEHTMLPaginator::RelayoutBlock(QVEHTMLLayout* layout, const QVEHTMLStructureDoc* doc,
                                        const QV_BOX& page, const QV_BOX& contentBox,
                                        const QV_FLOWPOSITION& start,
                                        const QV_FLOWPOSITION& end, QVEPageXElement* block,
                                        bool wholeBox, uint8_t elementFlags,
                                        uint8_t inheritedFlag) {
  const QVEHTMLStructureNode* n = block->GetNode();
  QVEBoundary area;
  if (wholeBox) {
    area = block->GetBoundary();
    area.box.y1 = std::max(area.box.y1, block->GetContentBoundary().box.y1);
  } else {
    area = block->GetContentBoundary();
  }
  area.box.y0 = std::max(area.box.y0, contentBox.y0);
  area.box.y1 = std::min(area.box.y1, contentBox.y1);
  QV_BOX origin = area.box;
  const QV_BOX parentOuter = block->GetParentOuterBox();
  if (!QVEBoxIsPoint(parentOuter)) origin = parentOuter;
  if (block->GetBoundary().box.x1 - block->GetBoundary().box.x0 > area.box.x1 - area.box.x0) {
    area.box.x1 += 1;
    if (!area.left.empty())
      for (QVEBoundaryPoint& p : area.right) p.x += 1;
    area.box.y1 += 1;
  }
  area.box.y1 += 1;
  QVECutAreaEdges(&area);

  const QV_FLOWPOSITION s = std::max(block->GetBegin(), start);
  QV_FLOWPOSITION e = std::min(block->GetEnd(), end);
  if (e < block->GetEnd()) {
    QVEHTMLPieceAtomIterator it =
        doc->GetAtomIterator(static_cast<uint32_t>(e.paragraph), static_cast<uint32_t>(e.atom));
    it.Move(QVE_GetAtomBatchSize());
    const QV_FLOWPOSITION pushed{e.chapter, static_cast<int32_t>(it.GetParagraphIndex()),
                                 it.atomIndex};
    e = std::min(pushed, block->GetEnd());
  }
  const QV_FLOWPOSITION first = doc->GetChapterIndex();
  layout->node = n;
  layout->endNode = n->partner;
  layout->startPosition = s;
  layout->endPosition = e;
  layout->pageBox = page;
  layout->contentBox = contentBox;
  layout->contentArea = area;
  layout->contentOriginBox = origin;
  layout->decoParam = MakeDecoParam(n, origin);
  layout->layoutMode = layoutMode;
  layout->referenceStart = first;
  layout->firstPageTop = 1;
  layout->startsAtPageTop = s == first ? 1 : 0;
  layout->elementFlags = elementFlags;
  layout->writingMode[0] = writingMode[0];
  layout->writingMode[1] = writingMode[1];
  layout->inheritedFlags[0] = 0;
  layout->inheritedFlags[2] = inheritedFlag;
  return layout->Layout();
}
