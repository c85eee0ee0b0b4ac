// Builds a fragment from the input bytes, then asks every read-side query,
// text service and word expansion at positions the bytes pick, in and out
// of range. Each answer must stay inside the fragment; memory errors show
// under the sanitizers.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/Epub/Html/Header/HTMLPieceStyle.h"
#include "Engine/Epub/Html/Header/QVEHTMLPieceIterators.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureFrag.h"

namespace {

// Building operations and queries read from one input; the rest is ignored.
constexpr size_t kMaxOperations = 2048;
constexpr size_t kMaxQueries = 256;

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool More() const { return at < size; }
  uint8_t Byte() { return at < size ? data[at++] : 0; }
};

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "structure query fuzz: %s\n", what);
  std::abort();
}

const wchar_t kLetters[] = L"ab c-d\u00e9\u4e2d\u6587\u3002x_ 9";

HTMLContentPiece TextPiece(QVEHTMLStructureFrag& frag, Reader& in, uint64_t& source) {
  wchar_t buffer[32];
  const unsigned length = in.Byte() % 24;
  for (unsigned i = 0; i < length; ++i)
    buffer[i] = kLetters[in.Byte() % (sizeof kLetters / sizeof kLetters[0] - 1)];
  HTMLContentPiece p;
  p.kind = QVE_PIECE_TEXT;
  p.subKind = 3;
  p.text = frag.StoreText(buffer, length);
  p.sourceOffset = source;
  p.sourceLength = length;
  source += length + in.Byte() % 4;
  return p;
}

void Build(QVEHTMLStructureDoc& doc, Reader& in) {
  HTMLPieceStyle inlineStyle;
  inlineStyle.placement = 2;
  QVEHTMLNodeStyle block;
  block.display = 1;
  QVEHTMLNodeStyle avoid = block;
  avoid.pageBreakAfter = 1;
  uint64_t source = 0;
  for (size_t op = 0; op < kMaxOperations && in.More(); ++op) {
    const uint8_t code = in.Byte();
    HTMLContentPiece p;
    switch (code % 12) {
      case 0:
        p.kind = QVE_PIECE_BOUNDARY;
        doc.AppendPiece(p, 0);
        break;
      case 1:
      case 2:
        doc.AppendPiece(TextPiece(doc, in, source), 0);
        break;
      case 3:
        p.kind = QVE_PIECE_BREAK;
        p.subKind = 16;
        doc.AppendPiece(p, 0);
        break;
      case 4: {
        QVEHTMLImageItem item;
        if (in.Byte() & 1) item.altText = UnicodeString(L"alt");
        item.kind = in.Byte() % 3;
        doc.AddImageItem(item);
        p.kind = QVE_PIECE_OBJECT;
        p.subKind = 4;
        p.style = (code & 0x10) ? &inlineStyle : nullptr;
        p.sourceOffset = source;
        p.sourceLength = 5;
        source += 5;
        doc.AppendPiece(p, 0);
        break;
      }
      case 5:
        p.kind = QVE_PIECE_INPUT;
        doc.AppendPiece(p, 0);
        doc.AddInputItem(QVEHTMLInputItem());
        break;
      case 6: {
        doc.AppendPiece(TextPiece(doc, in, source), 1);
        doc.AppendPiece(TextPiece(doc, in, source), 2);
        const int values[2] = {-1, -1};
        doc.EndRuby(values, HTMLPieceStyle());
        break;
      }
      case 7: {
        QVEHTMLLinkItem link;
        link.linkType = in.Byte() % 3;
        doc.AddLinkItem(link);
        break;
      }
      case 8:
        doc.EndLink();
        break;
      case 9: {
        QVEHTMLStructureNode node;
        node.tag = (code & 0x20) ? 92 : 27;
        node.phase = 1;
        node.nodeType = in.Byte() % 12;
        doc.OpenNode(node, (code & 0x40) ? avoid : block);
        break;
      }
      case 10: {
        QVEHTMLStructureNode node;
        node.tag = (code & 0x20) ? 92 : 27;
        node.phase = 2;
        doc.OpenNode(node, QVEHTMLNodeStyle());
        break;
      }
      default:
        doc.AddAnchor(UnicodeString(L"id"));
        break;
    }
  }
  doc.CloseOpenNodes();
}

QV_FLOWPOSITION PickPosition(const QVEHTMLStructureDoc& doc, Reader& in) {
  QV_FLOWPOSITION p;
  const uint8_t how = in.Byte();
  p.chapter = (how & 0x80) ? (how & 1 ? 0 : 2) : doc.GetChapterIndex().chapter;
  const int32_t count = static_cast<int32_t>(doc.GetParagraphCount());
  p.paragraph = (how & 0x40) ? -1 : static_cast<int32_t>(in.Byte() % (count + 2));
  p.atom = (how & 0x20) ? -1 : static_cast<int32_t>(in.Byte() % 40);
  return p;
}

void CheckInside(const QVEHTMLStructureDoc& doc, const QV_FLOWPOSITION& p, const char* what) {
  Check(p.chapter == doc.GetChapterIndex().chapter, what);
  Check(p.paragraph >= 0 && static_cast<size_t>(p.paragraph) <= doc.GetParagraphCount(), what);
  Check(p.atom >= 0, what);
}

void Query(const QVEHTMLStructureDoc& doc, Reader& in) {
  for (size_t q = 0; q < kMaxQueries && in.More(); ++q) {
    const QV_FLOWPOSITION a = PickPosition(doc, in);
    const QV_FLOWPOSITION b = PickPosition(doc, in);
    const bool forward = in.Byte() & 1;
    doc.FindImageItem(a);
    doc.FindLinkAt(a);
    std::vector<const QVEHTMLLinkItem*> links;
    doc.GetLinksInRange(a, b, &links);
    doc.IsParagraphEnd(a);
    doc.IsObjectOnlyParagraph(a.paragraph);
    doc.ParagraphHasObject(a.paragraph);
    HTMLContentPiece last;
    doc.GetLastPiece(a.paragraph, &last);
    doc.GetOpeningPiece(a.paragraph);

    QV_FLOWPOSITION step;
    if (doc.StepPosition(a, forward, &step) == 0) CheckInside(doc, step, "step outside");
    int64_t snapped = 0;
    const int64_t offset = in.Byte();
    if (doc.SnapTextOffset(offset, forward, &snapped) == 0) {
      QV_FLOWPOSITION at;
      if (doc.GetPositionByTextOffset(snapped, &at) == 0) CheckInside(doc, at, "offset outside");
    }

    const UnicodeString text = doc.GetText(a, b);
    QVETextContentInfo info;
    std::memset(&info, 0, sizeof info);
    if (doc.GetTextData(a, b, &info) == 0) {
      Check(info.text != nullptr, "text data without text");
      Check(static_cast<uint64_t>(std::wcslen(info.text)) == text.GetLength(), "text differs");
      for (uint32_t i = 0; i < info.entryCount; ++i)
        Check(info.entries[i].textIndex >= 0 &&
                  static_cast<uint64_t>(info.entries[i].textIndex) <= text.GetLength(),
              "entry outside text");
    }
    QVEHTMLStructureFrag::FreeTextResult(&info);

    QV_FLOWPOSITION ws, we;
    if (doc.ExpandToWord(a, 1 + (in.Byte() & 1), &ws, &we) == 0) {
      if (we < ws) {
        std::fprintf(stderr, "word at (%d, %d, %d): [%d, %d)\n", a.chapter, a.paragraph, a.atom,
                     ws.atom, we.atom);
        for (const HTMLContentPiece& p : doc.GetParagraphs()[static_cast<size_t>(a.paragraph)])
          std::fprintf(stderr, "  kind %d offset %lld atoms %lld\n", p.kind,
                       static_cast<long long>(p.atomOffset),
                       static_cast<long long>(GetPieceAtomCount(p)));
      }
      Check(!(we < ws), "word ends before it starts");
      Check(ws.paragraph == a.paragraph && we.paragraph == a.paragraph, "word left paragraph");
    }

    const QVEHTMLStructureNode* node = doc.GetCurrentNode();
    if (node) doc.FindPageBreakPosition(a, node, b);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first byte splits the input into building and query parts.
  const size_t split = 1 + (static_cast<size_t>(data[0]) * (size - 1)) / 255;
  Reader build{data + 1, split - 1};
  Reader query{data + split, size - split};
  QVEHTMLStructureDoc doc(1);
  Build(doc, build);
  Query(doc, query);
  return 0;
}
