// Drives the structure building operations in the order the input bytes
// give, ends the fragment the way the parser does, then checks the result
// and walks it with both iterators. Any broken invariant aborts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Engine/Epub/Html/Header/HTMLPieceStyle.h"
#include "Engine/Epub/Html/Header/QVEHTMLPieceIterators.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureCheck.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureFrag.h"

namespace {

// Operations read from one input; the rest is ignored.
constexpr size_t kMaxOperations = 4096;

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool More() const { return at < size; }
  uint8_t Byte() { return at < size ? data[at++] : 0; }
};

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "structure fuzz: %s\n", what);
  std::abort();
}

// The paragraph a check failed in, for whoever reads the crash.
void Dump(const QVEHTMLParagraph& para) {
  for (const HTMLContentPiece& p : para)
    std::fprintf(stderr, "  kind %d offset %lld atoms %lld source %llu+%llu\n", p.kind,
                 static_cast<long long>(p.atomOffset), static_cast<long long>(GetPieceAtomCount(p)),
                 static_cast<unsigned long long>(p.sourceOffset),
                 static_cast<unsigned long long>(p.sourceLength));
}

void Walk(const QVEHTMLStructureFrag& frag) {
  const QVEHTMLParagraphList& paragraphs = frag.GetParagraphs();
  const uint32_t count = static_cast<uint32_t>(paragraphs.size());
  size_t pieces = 0;
  HTMLContentPieceIterator it(0, 0, &paragraphs, GetPieceAtomCount);
  while (!it.AtEnd()) {
    ++pieces;
    it.LoadCurrent();
    it.MoveNext();
  }
  size_t stored = 0;
  for (const QVEHTMLParagraph& p : paragraphs) stored += p.size();
  Check(pieces == stored, "the piece iterator skipped or repeated a piece");

  for (uint32_t p = 0; p < count && p < 64; ++p) {
    const uint32_t atoms = static_cast<uint32_t>(frag.GetAtomCounts()[p]);
    for (uint32_t a = 0; a < atoms && a < 64; ++a) {
      QVEHTMLPieceAtomIterator at(&paragraphs, p, a, GetPieceAtomCount);
      if (at.atomIndex != static_cast<int32_t>(a)) Dump(paragraphs[p]);
      Check(at.atomIndex == static_cast<int32_t>(a), "atom iterator placed elsewhere");
      at.GetCurrent();
      for (int32_t step : {1, 3, 17}) {
        QVEHTMLPieceAtomIterator moved = at;
        moved.Move(step);
        if (moved.AtEnd()) continue;
        moved.GetCurrent();
        moved.Move(-step);
        if (moved.GetParagraphIndex() != p || moved.atomIndex != static_cast<int32_t>(a)) {
          std::fprintf(stderr, "from (%u, %u) by %d\n", p, a, step);
          Dump(paragraphs[p]);
        }
        Check(moved.GetParagraphIndex() == p && moved.atomIndex == static_cast<int32_t>(a),
              "moving there and back did not return");
      }
      HTMLContentPieceIterator piece(p, a, &paragraphs, GetPieceAtomCount);
      piece.LoadCurrent();
      piece.MovePrev();
      piece.MoveNext();
    }
  }
}

void Run(Reader& in) {
  QVEHTMLStructureDoc doc(1);
  QVEHTMLStructureFrag* target = &doc;
  HTMLPieceStyle style;
  QVEHTMLNodeStyle nodeStyle;
  uint64_t source = 1;
  static const int32_t kTags[] = {14, 17, 27, 33, 69, 92, 94, 97, 100};
  auto piece = [&](int kind, int subKind) {
    HTMLContentPiece p;
    p.kind = kind;
    p.subKind = subKind;
    p.style = &style;
    p.sourceOffset = source;
    p.sourceLength = kind >= QVE_PIECE_TEXT ? 3 : 0;
    source += 4;
    return p;
  };
  for (size_t n = 0; n < kMaxOperations && in.More(); ++n) {
    const uint8_t op = in.Byte();
    switch (op % 26) {
      case 0:
        target->AppendPiece(piece(QVE_PIECE_BOUNDARY, 0), 0);
        break;
      case 1:
      case 5:
      case 6: {
        wchar_t text[16];
        const size_t length = in.Byte() % 16;
        for (size_t i = 0; i < length; ++i) {
          const uint8_t b = in.Byte();
          text[i] = b < 64 ? L' ' : static_cast<wchar_t>(L'a' + b % 26);
        }
        HTMLContentPiece p = piece(QVE_PIECE_TEXT, 3);
        p.text = target->StoreText(text, static_cast<unsigned>(length));
        target->AppendPiece(p, op % 26 == 1 ? 0 : (op % 26 == 5 ? 1 : 2));
        break;
      }
      case 2:
        target->AppendPiece(piece(QVE_PIECE_BREAK, 16), 0);
        break;
      case 3:
        target->AddImageItem(QVEHTMLImageItem());
        target->AppendPiece(piece(QVE_PIECE_OBJECT, 4), 0);
        break;
      case 4: {
        target->AppendPiece(piece(QVE_PIECE_INPUT, 0), 0);
        QVEHTMLInputItem item;
        item.exerciseKind = in.Byte() % 5;
        item.inputType = in.Byte() % 6;
        target->AddInputItem(item);
        target->AddInputOption(UnicodeString(L"o"), 1);
        break;
      }
      case 7: {
        const int values[2] = {static_cast<int8_t>(in.Byte()), in.Byte() % 4};
        target->EndRuby(values, style);
        break;
      }
      case 8:
      case 9: {
        QVEHTMLStructureNode node;
        node.tag = kTags[in.Byte() % (sizeof kTags / sizeof kTags[0])];
        node.phase = op % 26 == 8 ? 1 : 2;
        node.nodeType = in.Byte() % 28;
        node.idHash = in.Byte() % 4;
        target->OpenNode(node, nodeStyle);
        target->OnTableNode();
        target->OnRowNode();
        target->OnCellNode();
        target->OnCaptionNode();
        break;
      }
      case 10:
        target->OpenInlineBox(QVEHTMLInlineBox());
        break;
      case 11:
        target->CloseInlineBox();
        break;
      case 12:
        target->CreateTable();
        break;
      case 13:
        target->AddTableRow(in.Byte() % 3);
        break;
      case 14:
        target->AddTableCell(in.Byte() % 2);
        target->SetLastCellSpans(in.Byte() % 4, in.Byte() % 4);
        break;
      case 15:
        target->AddTableColumn(in.Byte(), in.Byte() % 12);
        break;
      case 16:
        target->AddLinkItem(QVEHTMLLinkItem(in.Byte() % 3, UnicodeString(L"t.html"),
                                            UnicodeString(), UnicodeString(), 0));
        break;
      case 17:
        target->EndLink();
        break;
      case 18:
        target->AddAnchor(UnicodeString(in.Byte() % 2 ? L"a" : L"b"));
        break;
      case 19:
        target->EndAnchor(UnicodeString(in.Byte() % 2 ? L"a" : L"b"));
        break;
      case 20:
        target->AppendPiece(piece(QVE_PIECE_OBJECT, 12), 0);
        target->AddMediaItem(QVEHTMLMediaItem());
        target->AddMediaSource(QVEHTMLMediaSource());
        target->SetLastMediaPoster(UnicodeString(L"p"), in.Byte(), in.Byte());
        break;
      case 21: {
        QVECSSLength w{static_cast<double>(in.Byte()), 10}, h{1, 10};
        target->ResizeLastPiece(w, h, 1, 1);
        break;
      }
      case 22:
        target->ExtendLastPieceSource(static_cast<int64_t>(source) - in.Byte());
        break;
      case 23:
        target->TrimTrailingBreak();
        break;
      case 24:
        style.fontSize = 8 + in.Byte() % 8;
        style.placement = in.Byte() % 3;
        break;
      case 25: {
        // Footnote content goes to a fragment of its own while it lasts.
        if (target == &doc) {
          const wchar_t id[2] = {static_cast<wchar_t>(L'a' + in.Byte() % 4), 0};
          if (QVEHTMLStructureFrag* note = doc.CreateFootnoteFragment(UnicodeString(id)))
            target = note;
        } else {
          target->CloseOpenNodes();
          target->TrimTrailingBreak();
          target = &doc;
        }
        break;
      }
    }
  }
  if (target != &doc) {
    target->CloseOpenNodes();
    target->TrimTrailingBreak();
  }
  doc.TrimTrailingBreak();
  doc.CloseOpenNodes();

  std::string problem;
  if (!ValidateStructure(doc, &problem)) {
    for (size_t i = 0; i < doc.GetParagraphCount(); ++i) {
      std::fprintf(stderr, "paragraph %zu\n", i);
      Dump(doc.GetParagraphs()[i]);
    }
    Check(false, problem.c_str());
  }
  for (const auto& note : doc.GetFootnoteFragments()) {
    if (!ValidateStructure(*note.second, &problem)) Check(false, problem.c_str());
    Walk(*note.second);
  }
  Walk(doc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  Run(in);
  return 0;
}
