// The reflow builders: the reflowed page that starts at, holds or ends at a
// PDF text position, the document's reflow mode, and the position searches.
#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

#include "Engine/Fonts/GlyphEngine/Header/IQVFontManager.h"
#include "Engine/Kernel/Lang/Header/CharsetDetect.h"
#include "Engine/LayoutForge/Complex/Header/HTMLBlockProcessor.h"
#include "Engine/LayoutForge/FontEngines/Header/ILigareFontEngine.h"
#include "Engine/LayoutForge/LigareAdapter/Header/LigareIterator.h"
#include "Engine/Pdf/Header/DLDoc.h"
#include "Engine/Pdf/Header/DLPage.h"
#include "Engine/Pdf/Header/DLPageEx.h"
#include "Engine/Pdf/Header/QVPReflow.h"
#include "Engine/Pdf/Header/ReflowLineBuilder.h"
#include "Engine/Pdf/Header/SLDib.h"
#include "Engine/Pdf/Header/SLFont.h"

namespace QVPReflow {

namespace {

QV_FLOWPOSITION Pos(int32_t page, int32_t piece, int32_t character) {
  QV_FLOWPOSITION p;
  p.chapter = page;
  p.paragraph = piece;
  p.atom = character;
  return p;
}

std::wstring DefaultFamily(int32_t charset) {
  IQVFontManager* manager = QVP_GetFontManager();
  const wchar_t* f = manager != nullptr ? manager->GetDefaultFamily(charset) : nullptr;
  return f != nullptr ? std::wstring(f) : std::wstring();
}

struct ProcessorDeleter {
  void operator()(IHTMLBlockProcessor* p) const { LG_DestroyHTMLBlockProcessor(p); }
};
using Processor = std::unique_ptr<IHTMLBlockProcessor, ProcessorDeleter>;

// One prepared layout attempt: the working list, its content pieces and the
// processor reading them.
struct Attempt {
  WorkList list;
  ContentPieces content;
  LgContentPieceIter reader;
  Processor processor;
};

// Joins, makes content pieces and a processor for a box of the layout
// width and `height`; false when there is nothing to lay out.
bool Prepare(DLDoc* doc, const QVP_REARRANGE_PARSER_OPTION& option, bool startsParagraph,
             double height, Attempt* a) {
  JoinLines(doc, &a->list);
  const uint8_t start[3] = {0, static_cast<uint8_t>(startsParagraph ? 1 : 0), 1};
  if (!MakeContentPieces(doc, option, a->list, start, &a->content)) return false;
  a->reader.current = a->content.pieces.data();
  a->reader.end = a->content.pieces.data() + a->content.pieces.size();
  const LG_BOX box(0, 0, std::fabs(option.pageBox.x1 - option.pageBox.x0), height);
  a->processor.reset(LG_CreateHTMLBlockProcessor(&box, option.fontMode,
                                                 static_cast<int32_t>(option.dpi), &a->reader,
                                                 &ReadContentPiece, doc->GetReflowFontEngine()));
  if (a->processor == nullptr) return false;
  const QVE_TYPESET_OPTION& t = doc->GetTypesetOption();
  a->processor->SetHyphenationMode(t.layoutSwitch != 0 && doc->GetReflowMode() == 1 ? 2 : 0);
  a->processor->SetCompressionRatio(t.ratio);
  a->processor->SetJustificationLimit(t.length);
  a->processor->SetTypesetFlags(t.flag1 == 0 ? 57 : (t.flag2 != 0 ? 125 : 61));
  return true;
}

// Where a laid-out item comes from; false for items of no working piece.
bool SourceOf(const Attempt& a, const LG_HTMLITEM& item, size_t* piece, int32_t* character) {
  if (!a.content.Source(item.position, piece, character) || *piece >= a.list.size()) return false;
  const WorkPiece& w = a.list[*piece];
  if (w.kind == REFLOW_TEXT) return *character >= 0 && *character < std::max(1, w.TextLength());
  *character = 0;
  return true;
}

QV_FLOWPOSITION PositionOf(const WorkPiece& w, int32_t character) {
  return Pos(w.pageNumber, w.pieceIndex, w.synthetic != 0 ? w.charIndex : character);
}

// The source position right after character `character` of piece k.
QV_FLOWPOSITION After(const WorkList& list, size_t k, int32_t character) {
  const WorkPiece& w = list[k];
  if (w.kind == REFLOW_TEXT && w.synthetic == 0 && character + 1 < w.TextLength()) {
    return Pos(w.pageNumber, w.pieceIndex, character + 1);
  }
  if (k + 1 < list.size()) {
    const WorkPiece& n = list[k + 1];
    return Pos(n.pageNumber, n.pieceIndex, n.synthetic != 0 ? n.charIndex : 0);
  }
  return w.kind == REFLOW_TEXT ? Pos(w.pageNumber, w.pieceIndex, std::max(1, w.TextLength()))
                               : Pos(w.pageNumber, w.pieceIndex, 1);
}

// The element of one laid-out item, moved by (dx, dy).
void AddElement(DLPageEx* page, const WorkPiece& w, const LG_HTMLITEM& item,
                const QV_FLOWPOSITION& position, int32_t character, double dx, double dy,
                const QVP_REARRANGE_PARSER_OPTION& option) {
  const QV_BOX box(item.box[0] + dx, item.box[1] + dy, item.box[2] + dx, item.box[3] + dy);
  if (w.kind == REFLOW_TEXT && w.text != nullptr) {
    const ReflowText& t = *w.text;
    const bool record = character >= 0 && character < static_cast<int32_t>(t.run.pieces.size());
    if (!record || !(t.embedded || !t.family.empty())) return;
    QVPTextElement e;
    e.drawable = item.visible;
    e.inserted = item.inserted;
    e.position = position;
    e.box = box;
    e.originX = item.originX + dx;
    e.originY = item.baselineY + dy;
    e.character = item.character;
    e.charset = 134;
    e.embedded = t.embedded ? 1 : 0;
    e.font = t.font;
    e.fontHandle = t.faceHandle;
    e.fontKey = t.faceKey;
    if (t.embedded) {
      e.fontName = t.font != nullptr ? t.font->wideBaseName : std::wstring();
    } else {
      e.fontName.assign(t.family.begin(), t.family.end());
    }
    const double s = std::fabs(t.run.sizeY) > 0 ? std::fabs(t.run.sizeY) : std::fabs(t.fontSize);
    e.fontSize = option.fontScale * static_cast<double>(option.dpi) / 72 * s;
    e.style = t.run.style;
    QVPSetTextColor(&e, t.run.fillRed, t.run.fillGreen, t.run.fillBlue);
    if (t.embedded && item.inserted != 0) {
      e.fontName = DefaultFamily(0);
      e.charset = 0;
      e.embedded = 0;
    } else if (t.embedded) {
      const PDFTextPiece& g = t.run.pieces[character];
      e.glyph.code = g.code;
      e.glyph.glyphId = g.glyphId;
      e.glyph.glyphName.assign(g.glyphName.begin(), g.glyphName.end());
      e.glyph.w0 = g.w0;
      e.glyph.w1 = g.w1;
    }
    page->TextElements().push_back(std::move(e));
    return;
  }
  if (w.kind == REFLOW_IMAGE && w.image.header != nullptr && w.image.pixels != nullptr) {
    auto e = std::make_unique<QVPImageElement>();
    e->subKind = w.subKind;
    e->position = position;
    e->box = box;
    const bool flipped = w.image.transform[3] < 0;
    if (!QVPCopyImageBitmap(e.get(), w.image.header, w.image.pixels, flipped)) return;
    // Block images are drawn from their first row down; cut-out page images
    // hold their rows bottom-up, so they are turned.
    DIBInfo info;
    if (w.cutOut != 0 && w.subKind == REFLOW_IMAGE_BLOCK && DIBReadInfo(w.image.header, &info)) {
      const size_t stride = static_cast<size_t>(DIBStride(info.width, info.bitCount));
      std::vector<uint8_t>& rows = e->pixels;
      std::vector<uint8_t> row(stride);
      for (int32_t y = 0; y < info.height / 2; ++y) {
        uint8_t* a = rows.data() + static_cast<size_t>(y) * stride;
        uint8_t* b = rows.data() + static_cast<size_t>(info.height - 1 - y) * stride;
        std::memcpy(row.data(), a, stride);
        std::memcpy(a, b, stride);
        std::memcpy(b, row.data(), stride);
      }
    }
    page->ImageElements().push_back(std::move(e));
  }
}

// Line breaks take a zero-width box after the element before them; a copy
// of the last element marks the end.
void FinishElements(DLPageEx* page, const QV_FLOWPOSITION& end) {
  std::vector<QVPTextElement>& text = page->TextElements();
  for (size_t i = 1; i < text.size(); ++i) {
    if (text[i].character == 13 || text[i].character == 10) {
      const double x = text[i - 1].box.x1;
      text[i].box.x0 = text[i].box.x1 = x;
    }
  }
  if (text.empty()) return;
  QVPTextElement marker = text.back();
  marker.drawable = 0;
  marker.inserted = 0;
  marker.character = 0;
  marker.glyph = QVPGlyphRecord();
  marker.fontName = DefaultFamily(134);
  marker.position = end;
  marker.box.x0 = text.back().box.x1;
  marker.box.x1 = marker.box.x0 + 1;
  text.push_back(std::move(marker));
}

// Lays the attempt out and fills the page; false when the layout fails.
bool FillPage(Attempt& a, const QVP_REARRANGE_PARSER_OPTION& option,
              bool startsParagraph, const QV_FLOWPOSITION* givenEnd, DLPageEx* page) {
  const uint8_t start[3] = {0, static_cast<uint8_t>(startsParagraph ? 1 : 0), 1};
  const int32_t r = a.processor->LayoutBlock(start, 0);
  if (!(r == LG_BLOCK_FULL || r == LG_BLOCK_UNPLACEABLE || (r == LG_BLOCK_DONE && givenEnd))) {
    return false;
  }
  const double dx = option.pageBox.x0, dy = option.pageBox.y1;
  QV_FLOWPOSITION cursor = a.list.empty() ? Pos(1, 0, 0) : a.list.front().Position();
  for (LigareIterator it(a.processor.get()); it.IsValid(); ++it) {
    size_t k = 0;
    int32_t ch = 0;
    if (!SourceOf(a, *it, &k, &ch)) continue;
    const QV_FLOWPOSITION here = it->inserted != 0 ? cursor : PositionOf(a.list[k], ch);
    if (!option.positionsOnly) AddElement(page, a.list[k], *it, here, ch, dx, dy, option);
    if (it->inserted == 0) cursor = After(a.list, k, ch);
  }
  const QV_FLOWPOSITION begin = a.list.front().Position();
  const QV_FLOWPOSITION end = r == LG_BLOCK_DONE && givenEnd != nullptr ? *givenEnd : cursor;
  page->SetBeginPosition(&begin);
  page->SetEndPosition(&end);
  FinishElements(page, end);
  return true;
}

// Lays the attempt out on one page of unlimited height; the source start of
// every line, with whether the line starts a paragraph and its top and
// bottom.
struct LineStart {
  QV_FLOWPOSITION start;
  bool paragraph = false;
  double top = 0, bottom = 0;
  int32_t firstItem = 0;
};

bool TallLayout(Attempt& a, bool startsParagraph, std::vector<LineStart>* lines) {
  const uint8_t start[3] = {0, static_cast<uint8_t>(startsParagraph ? 1 : 0), 1};
  const int32_t laid = a.processor->LayoutBlock(start, 0);
  if (laid != LG_BLOCK_DONE) return false;
  IHTMLBlockLayoutEnumerator* e = a.processor->GetEnumerator();
  if (e == nullptr) return false;
  lines->clear();
  // The items in order, with their line.
  std::vector<LG_HTMLITEM> items;
  e->Reset();
  while (e->MoveNext()) {
    LG_HTMLITEM item;
    e->GetCurrent(&item);
    items.push_back(item);
  }
  e->Reset();
  int32_t itemIndex = 0;
  QV_FLOWPOSITION cursor = a.list.empty() ? Pos(1, 0, 0) : a.list.front().Position();
  bool afterBreak = true;
  size_t index = 0;
  // Lines hold consecutive items; their records give the counts.
  auto* html = dynamic_cast<CHTMLBlockLayoutEnumerator*>(e);
  if (html == nullptr) return false;
  for (const LG_HTMLLINE& line : html->GetLines()) {
    LineStart ls;
    ls.top = line.top;
    ls.bottom = line.bottom;
    ls.firstItem = itemIndex;
    // The first source item of the line.
    QV_FLOWPOSITION first = cursor;
    for (int32_t i = itemIndex; i < itemIndex + line.itemCount && i < static_cast<int32_t>(items.size());
         ++i) {
      size_t k = 0;
      int32_t ch = 0;
      if (items[i].inserted == 0 && SourceOf(a, items[i], &k, &ch)) {
        first = PositionOf(a.list[k], ch);
        break;
      }
    }
    ls.start = first;
    ls.paragraph = afterBreak || index == 0;
    afterBreak = false;
    for (int32_t i = itemIndex; i < itemIndex + line.itemCount && i < static_cast<int32_t>(items.size());
         ++i) {
      size_t k = 0;
      int32_t ch = 0;
      if (items[i].inserted != 0 || !SourceOf(a, items[i], &k, &ch)) continue;
      cursor = After(a.list, k, ch);
      const WorkPiece& w = a.list[k];
      afterBreak = w.kind == REFLOW_IMAGE ||
                   (w.synthetic != 0 && w.text != nullptr && w.TextLength() > 0 &&
                    w.text->run.text[0] == '\n');
    }
    itemIndex += line.itemCount;
    lines->push_back(ls);
    ++index;
  }
  return !lines->empty();
}

}  // namespace

int32_t DetectReflowMode(DLDoc* doc) {
  const int32_t count = doc != nullptr ? doc->GetPageCount() : 0;
  if (count < 1) return 0;
  const uint32_t n = static_cast<uint32_t>(std::min(count, 100));
  const uint32_t low = static_cast<uint32_t>(0.1 * n), high = static_cast<uint32_t>(0.9 * n);
  const uint32_t step = std::max<uint32_t>(1, (high - low) / 4);
  std::vector<std::wstring> texts;
  std::vector<bool> present;
  for (uint32_t p = low; p <= high && texts.size() < 4; p += step) {
    IQVPPage* page = doc->GetPage(static_cast<int32_t>(p) + 1);
    if (page == nullptr) continue;
    // A page loaded before keeps its content and the reflow pieces built
    // from it; only what the sampling loaded is let go.
    const bool held = static_cast<DLPage*>(page)->HoldsContent();
    wchar_t* text = nullptr;
    int32_t length = 0;
    page->GetText(&text, &length, 0, 1);
    texts.emplace_back(text != nullptr && length > 0 ? std::wstring(text, length) : L"");
    if (!held) doc->ReleasePage(page, 0);
  }
  bool anyText = false;
  for (const std::wstring& t : texts) anyText = anyText || !t.empty();
  if (!anyText) return 2;
  for (size_t i = 1; i < texts.size(); ++i) {
    if (!texts[i].empty() && texts[i] == texts[i - 1]) return 2;
  }
  return 1;
}

int32_t BuildForward(DLDoc* doc, const QV_FLOWPOSITION& start,
                     const QVP_REARRANGE_PARSER_OPTION& option, bool startsParagraph,
                     DLPageEx** out) {
  const int32_t count = doc->GetPageCount();
  if (start.chapter < 1 || start.chapter > count) return 1;
  if (out == nullptr) return 5;
  *out = nullptr;
  int32_t b = start.chapter;
  while (true) {
    Attempt a;
    const QV_FLOWPOSITION to = Pos(b + 1, start.paragraph, start.atom);
    if (GatherPieces(doc, option, start, to, true, &a.list) != 1) return 1;
    if (a.list.empty()) {
      if (b + 1 - start.chapter + 1 <= kLookAhead && b + 1 <= count) {
        ++b;
        continue;
      }
      return 1;
    }
    if (!Prepare(doc, option, startsParagraph, std::fabs(option.pageBox.y1 - option.pageBox.y0),
                 &a)) {
      return 1;
    }
    auto page = std::make_unique<DLPageEx>(doc->GetFontEngineCell(), doc->GetReflowMode());
    QV_FLOWPOSITION end;
    const QV_FLOWPOSITION* givenEnd = nullptr;
    if (b + 1 > count) {
      end = Pos(count + 1, 0, 0);
      givenEnd = &end;
    } else if (b - start.chapter + 2 > kLookAhead) {
      end = to;
      givenEnd = &end;
    }
    if (FillPage(a, option, startsParagraph, givenEnd, page.get())) {
      *out = page.release();
      return 0;
    }
    if (b + 1 > count) return 1;
    ++b;
  }
}

int32_t FindParagraphStart(DLDoc* doc, const QVP_REARRANGE_PARSER_OPTION& option,
                           const QV_FLOWPOSITION& position, QV_FLOWPOSITION* start) {
  if (start == nullptr || doc == nullptr) return 0;
  const int32_t count = doc->GetPageCount();
  if (position.chapter < 1 || position.chapter > count) return 0;
  const int32_t mode = doc->GetReflowMode();
  int32_t i = position.chapter;
  if (position.paragraph == 0) {
    if (i == 1) {
      *start = Pos(1, 0, 0);
      return 1;
    }
    --i;
  }
  static const uint32_t kDot[2] = {'.', 0};
  // Each step back reads the range again from the page before; the pages
  // read once are kept for the steps after, and nothing is copied.
  HeldPages held;
  std::vector<PieceView> list;
  while (true) {
    list.clear();
    ViewPieces(doc, option, Pos(i, 0, 0), position, false, &held, &list);
    ReflowLineBuilder builder(mode, false);
    const WorkPiece* lastBoxed = nullptr;
    for (const PieceView& v : list) {
      const WorkPiece& w = *v.piece;
      if (v.Box() != nullptr) lastBoxed = &w;
      ReflowItem item;
      item.position = static_cast<uint32_t>(w.pageNumber) |
                      (static_cast<uint64_t>(static_cast<uint32_t>(w.pieceIndex)) << 32);
      item.charIndex = v.charIndex;
      if (w.kind == REFLOW_TEXT && w.text != nullptr) {
        item.box = v.box;
        item.size = std::fabs(w.text->run.sizeY);
        item.text = w.text->run.text.data();
        item.marked = w.text->run.first;
      } else if (mode == 2 && w.kind == REFLOW_IMAGE && w.subKind == REFLOW_IMAGE_LINE) {
        item.box = v.box;
        item.size = v.box.y0 - v.box.y1;
        item.text = kDot;
        item.marked = 1;
      } else {
        continue;
      }
      builder.Items().push_back(item);
    }
    if (mode != 2 && lastBoxed != nullptr && lastBoxed->kind != REFLOW_TEXT) {
      *start = position;
      return 1;
    }
    std::vector<ReflowParagraph> paragraphs;
    builder.TakeLines(&paragraphs);
    if (paragraphs.size() >= 2 || i <= 1) {
      if (paragraphs.empty()) {
        *start = Pos(1, 0, 0);
        return 1;
      }
      const ReflowParagraph& p = paragraphs.size() >= 2 ? paragraphs.back() : paragraphs.front();
      uint64_t packed = 0;
      int32_t ch = 0;
      if (!builder.GetItem(static_cast<uint32_t>(p.range & 0xffffffff), &packed, &ch)) {
        *start = Pos(1, 0, 0);
        return 1;
      }
      *start = Pos(static_cast<int32_t>(packed & 0xffffffff), static_cast<int32_t>(packed >> 32),
                   ch);
      return 1;
    }
    --i;
  }
}

int32_t FindLineStart(DLDoc* doc, const QVP_REARRANGE_PARSER_OPTION& option,
                      const QV_FLOWPOSITION& position, QV_FLOWPOSITION* lineStart,
                      bool* startsParagraph) {
  if (lineStart == nullptr || startsParagraph == nullptr) return 1;
  *lineStart = position;
  *startsParagraph = true;
  const QV_FLOWPOSITION from =
      Pos(position.chapter > 1 ? position.chapter - 1 : position.chapter, position.paragraph,
          position.atom);
  Attempt a;
  GatherPieces(doc, option, from, Pos(position.chapter + 1, 0, 0), true, &a.list);
  if (a.list.empty()) return 1;
  if (!Prepare(doc, option, true, static_cast<double>(INT_MAX), &a)) return 1;
  // The first real piece at or after the position.
  QV_FLOWPOSITION target = position;
  for (const WorkPiece& w : a.list) {
    if (w.Position() < position || w.synthetic != 0) continue;
    bool blank = true;
    if (w.kind == REFLOW_TEXT) {
      for (int32_t i = 0; i < w.TextLength() && blank; ++i) {
        const uint32_t c = w.text->run.text[i];
        blank = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0x3000 || c == 0xA0;
      }
    }
    if (w.kind == REFLOW_IMAGE || !blank) {
      target = w.Position();
      break;
    }
  }
  // A position inside a piece: the line holding that character.
  for (const WorkPiece& w : a.list) {
    if (w.synthetic == 0 && w.kind == REFLOW_TEXT && w.pageNumber == position.chapter &&
        w.pieceIndex == position.paragraph && position.atom > 0 &&
        position.atom < w.charIndex + w.TextLength()) {
      target = position;
    }
  }
  std::vector<LineStart> lines;
  if (!TallLayout(a, true, &lines)) return 1;
  const LineStart* best = nullptr;
  for (const LineStart& l : lines) {
    if (target < l.start) break;
    best = &l;
    if (l.start == target) break;
  }
  if (best == nullptr) return 1;
  *lineStart = best->start;
  *startsParagraph = best->paragraph;
  return 0;
}

int32_t BuildBackward(DLDoc* doc, const QV_FLOWPOSITION& position,
                      const QVP_REARRANGE_PARSER_OPTION& option, DLPageEx** out) {
  if (out == nullptr) return 6;
  *out = nullptr;
  const double layoutH = std::fabs(option.pageBox.y1 - option.pageBox.y0);
  QV_FLOWPOSITION from = Pos(std::max(position.chapter - 1, 1), 0, 0);
  const QV_FLOWPOSITION to = Pos(position.chapter + 1, 0, 0);
  while (true) {
    QV_FLOWPOSITION paragraph;
    const bool startsParagraph =
        FindParagraphStart(doc, option, from, &paragraph) == 1 && paragraph == from;
    Attempt a;
    if (GatherPieces(doc, option, from, to, true, &a.list) != 1) return 1;
    if (a.list.empty()) {
      if (from.chapter == 1) return 1011;
      from = Pos(from.chapter - 1, 0, 0);
      continue;
    }
    if (!Prepare(doc, option, startsParagraph, static_cast<double>(INT_MAX), &a)) return 1;
    std::vector<LineStart> lines;
    if (!TallLayout(a, startsParagraph, &lines)) return 1;
    QV_FLOWPOSITION end = position;
    size_t endLine = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
      if (!(lines[i].start < position)) {
        end = lines[i].start;
        endLine = i;
        break;
      }
    }
    if (endLine == 0) {
      if (from.chapter == 1) return 1011;
      from = Pos(from.chapter - 1, 0, 0);
      continue;
    }
    const double bottom = lines[endLine - 1].bottom;
    const double k = bottom - layoutH;
    if (k < 0) {
      if (from.chapter == 1) return 1011;
      from = Pos(from.chapter - 1, 0, 0);
      continue;
    }
    size_t first = 0;
    while (first < endLine && lines[first].top < k - 1e-4) ++first;
    if (first >= endLine) first = endLine - 1;
    const double offset = lines[first].top;
    auto page = std::make_unique<DLPageEx>(doc->GetFontEngineCell(), doc->GetReflowMode());
    page->SetBeginPosition(&lines[first].start);
    page->SetEndPosition(&end);
    const double dx = option.pageBox.x0, dy = option.pageBox.y1 - offset;
    int32_t index = 0;
    QV_FLOWPOSITION cursor = lines[first].start;
    for (LigareIterator it(a.processor.get()); it.IsValid(); ++it, ++index) {
      if (index < lines[first].firstItem) continue;
      size_t k2 = 0;
      int32_t ch = 0;
      if (!SourceOf(a, *it, &k2, &ch)) continue;
      const QV_FLOWPOSITION here = it->inserted != 0 ? cursor : PositionOf(a.list[k2], ch);
      if (!(here < end)) break;
      AddElement(page.get(), a.list[k2], *it, here, ch, dx, dy, option);
      if (it->inserted == 0) cursor = After(a.list, k2, ch);
    }
    FinishElements(page.get(), end);
    *out = page.release();
    return 0;
  }
}

}  // namespace QVPReflow

int32_t DLDoc::GetReflowMode() {
  int32_t mode = reflowMode_.load(std::memory_order_seq_cst);
  if (mode != 0) return mode;
  mode = QVPReflow::DetectReflowMode(this);
  if (mode != 0) reflowMode_.store(mode, std::memory_order_seq_cst);
  return mode;
}

int32_t DLDoc::ReleaseReflowPage(IQVPPageEx* page, int32_t /*flag*/) {
  delete page;
  return 0;
}

int32_t DLDoc::CreateReflowPage(const QV_FLOWPOSITION* position,
                                const QVP_REARRANGE_PARSER_OPTION* option, int32_t request,
                                IQVPPageEx** out) {
  if (option == nullptr || out == nullptr || position == nullptr) return 5;
  *out = nullptr;
  const QV_BOX& box = option->pageBox;
  const auto point = [](const QV_BOX& b) { return b.x0 == b.x1 && b.y0 == b.y1; };
  if (box.y0 < box.y1 || point(box) || option->mode == 0 || point(option->crop) ||
      point(option->mirroredCrop) || option->crop.y0 < option->crop.y1 ||
      option->mirroredCrop.y0 < option->mirroredCrop.y1) {
    return 5;
  }
  const int32_t fontMode = ToLigareFontMode(option->fontMode);
  const auto dpi = static_cast<int32_t>(option->dpi);
  if (reflowEngine_ == nullptr || reflowEngineMode_ != fontMode || reflowEngineDpi_ != dpi) {
    LG_DestroyFontEngine(reflowEngine_);
    reflowEngine_ = LG_CreateFontEngine(fontMode, dpi, 1);
    reflowEngineMode_ = fontMode;
    reflowEngineDpi_ = dpi;
    if (reflowEngine_ == nullptr) return 1;
  }
  const int32_t mode = GetReflowMode();
  DLPageEx* page = nullptr;
  int32_t rc = 1;
  if (request == 2) {
    bool starts = false;
    if (position->atom == 0) {
      QV_FLOWPOSITION p;
      starts = QVPReflow::FindParagraphStart(this, *option, *position, &p) != 1 || p == *position;
    }
    rc = QVPReflow::BuildForward(this, *position, *option, starts, &page);
  } else if (request == 1) {
    QV_FLOWPOSITION start = *position;
    bool starts = true;
    if (mode == 1) QVPReflow::FindLineStart(this, *option, *position, &start, &starts);
    rc = QVPReflow::BuildForward(this, start, *option, starts, &page);
  } else if (request == 0) {
    if (position->chapter == 1 && position->paragraph == 0 && position->atom == 0) return 1;
    rc = QVPReflow::BuildBackward(this, *position, *option, &page);
    if (rc == 1011) {
      QV_FLOWPOSITION first;
      first.chapter = 1;
      rc = QVPReflow::BuildForward(this, first, *option, true, &page);
      if (rc != 0) return rc;
      QV_FLOWPOSITION begin;
      page->GetBeginPosition(&begin);
      if (begin == *position) {
        delete page;
        return 1;
      }
    }
  } else {
    return 1;
  }
  if (rc == 0) *out = page;
  return rc;
}
