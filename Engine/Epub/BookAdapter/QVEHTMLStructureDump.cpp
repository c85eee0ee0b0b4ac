#include "Engine/Epub/BookAdapter/Header/QVEHTMLStructureDump.h"

#include <cinttypes>
#include <cstdio>

#include "Engine/Epub/Html/Header/HTMLPieceStyle.h"
#include "Engine/Epub/Html/Header/QVEHTMLTableInfo.h"
#include "Engine/Epub/Html/Header/QVEHTMLTags.h"

namespace {

void AppendUtf8(std::string* out, wchar_t c) {
  const uint32_t u = static_cast<uint32_t>(c);
  if (u < 0x80) {
    out->push_back(static_cast<char>(u));
  } else if (u < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (u >> 6)));
    out->push_back(static_cast<char>(0x80 | (u & 0x3F)));
  } else if (u < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (u >> 12)));
    out->push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (u & 0x3F)));
  } else if (u < 0x110000) {
    out->push_back(static_cast<char>(0xF0 | (u >> 18)));
    out->push_back(static_cast<char>(0x80 | ((u >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (u & 0x3F)));
  } else {
    out->append("\xEF\xBF\xBD");
  }
}

// A field: runs of white space become one blank.
void AppendField(std::string* out, const wchar_t* text) {
  bool blank = false;
  for (const wchar_t* p = text; p && *p; ++p) {
    const wchar_t c = *p;
    if (c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\f' || c == L'\v') {
      blank = true;
      continue;
    }
    if (blank) out->push_back(' ');
    blank = false;
    AppendUtf8(out, c);
  }
  if (blank) out->push_back(' ');
}

void AppendPieces(std::string* out, const std::vector<HTMLContentPiece>& pieces) {
  for (const HTMLContentPiece& p : pieces) AppendField(out, p.text);
}

std::string Style(const HTMLPieceStyle* s) {
  if (!s) return "-";
  char buffer[256];
  std::snprintf(buffer, sizeof buffer,
                "size=%g weight=%d italic=%d align=%d indent=%g line=%g color=#%02X%02X%02X "
                "link=%d heading=%d place=%d",
                s->fontSize, static_cast<int>(s->fontWeight), static_cast<int>(s->fontStyle),
                static_cast<int>(s->textAlign), s->textIndent, s->lineHeight,
                static_cast<unsigned>(s->color.red & 0xFF),
                static_cast<unsigned>(s->color.green & 0xFF),
                static_cast<unsigned>(s->color.blue & 0xFF), static_cast<int>(s->inLink),
                static_cast<int>(s->headingLevel), static_cast<int>(s->placement));
  return buffer;
}

void AppendNode(std::string* out, const QVEHTMLStructureNode& n) {
  const char* tag = QVEHTMLTags::GetTagName(n.tag);
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, "node\t%s\t%s\t%d:%d\ttype=%d\theading=%d\n",
                n.phase == 1 ? "start" : "end", tag && *tag ? tag : "?",
                static_cast<int>(n.position.paragraph), static_cast<int>(n.position.atom),
                static_cast<int>(n.nodeType), static_cast<int>(n.headingLevel));
  out->append(buffer);
}

std::string Position(const QV_FLOWPOSITION& p) {
  return std::to_string(p.paragraph) + ":" + std::to_string(p.atom);
}

void AppendText(std::string* out, const UnicodeString& text) {
  if (text.GetLength() == 0) {
    out->push_back('-');
    return;
  }
  AppendField(out, text.GetBuffer());
}

// The item records of a fragment, after its paragraphs and nodes.
void AppendItems(std::string* out, const QVEHTMLStructureFrag& frag) {
  char buffer[256];
  for (const auto& kv : frag.GetImageItems()) {
    const QVEHTMLImageItem& img = kv.second;
    std::snprintf(buffer, sizeof buffer,
                  "image\t%s\tkind=%d\tvalid=%d\t%ux%u\tbox=%gx%g\tclip=%g,%g,%g,%g\t",
                  Position(kv.first).c_str(), static_cast<int>(img.kind),
                  static_cast<int>(img.valid), img.naturalWidth, img.naturalHeight,
                  img.cssWidth.value, img.cssHeight.value, img.clipLeft, img.clipTop,
                  img.clipRight, img.clipBottom);
    out->append(buffer);
    if (img.dataStream) {
      out->append("data:");
    } else if (img.formulaText.GetLength() != 0) {
      out->append("formula:");
      AppendText(out, img.formulaText);
    } else {
      AppendText(out, img.sourcePath);
    }
    out->push_back('\t');
    AppendText(out, img.altText);
    if (img.footnoteAnchor.GetLength() != 0) {
      out->append("\tnote=");
      AppendText(out, img.footnoteAnchor);
    }
    out->push_back('\n');
  }
  for (const QVEHTMLLinkItem& link : frag.GetLinks()) {
    std::snprintf(buffer, sizeof buffer, "link\t%s-%s\ttype=%d\t",
                  Position(link.range.start).c_str(), Position(link.range.end).c_str(),
                  static_cast<int>(link.linkType));
    out->append(buffer);
    if (link.linkType == 2) {
      out->append("filepos=" + std::to_string(link.filePos));
    } else {
      AppendText(out, link.targetPath);
      if (link.anchor.GetLength() != 0) {
        out->push_back('#');
        AppendField(out, link.anchor.GetBuffer());
      }
    }
    out->push_back('\n');
  }
  for (const auto& kv : frag.GetAnchors()) {
    out->append("anchor\t");
    AppendText(out, kv.first);
    out->append("\t" + Position(kv.second.start) + "-" + Position(kv.second.end) + "\n");
  }
  for (const auto& kv : frag.GetTables()) {
    const QVEHTMLTableInfo* table = kv.second;
    size_t rows = 0;
    size_t cells = 0;
    for (const QVEHTMLTableRow* row : table->rows) {
      if (!row) continue;
      ++rows;
      for (const QVEHTMLTableCell* cell : row->cells) cells += cell != nullptr;
    }
    std::snprintf(buffer, sizeof buffer, "table\t%s\trows=%zu\tcells=%zu\tcolumns=%zu\n",
                  Position(kv.first).c_str(), rows, cells, table->columns.size());
    out->append(buffer);
  }
}

}  // namespace

std::string DumpStructure(const QVEHTMLStructureDoc& doc) {
  std::string out;
  const QVEHTMLStructureNode* node = doc.GetFirstNode();
  const QVEHTMLParagraphList& paragraphs = doc.GetParagraphs();
  const std::vector<uint64_t>& atoms = doc.GetAtomCounts();
  for (size_t i = 0; i < paragraphs.size(); ++i) {
    // Nodes before or at the paragraph's start come first.
    for (; node && node->position.paragraph <= static_cast<int32_t>(i) &&
           !(node->position.paragraph == static_cast<int32_t>(i) && node->position.atom > 0);
         node = node->next)
      AppendNode(&out, *node);
    char head[96];
    std::snprintf(head, sizeof head, "paragraph\t%zu\t%" PRIu64 "\n", i,
                  i < atoms.size() ? atoms[i] : 0);
    out.append(head);
    for (const HTMLContentPiece& p : paragraphs[i]) {
      char line[128];
      std::snprintf(line, sizeof line, "piece\t%d\t%d\t%" PRId64 "\t%" PRIu64 "+%" PRIu64 "\t",
                    static_cast<int>(p.kind), static_cast<int>(p.subKind), p.atomOffset,
                    p.sourceOffset, p.sourceLength);
      out.append(line);
      out.append(Style(p.style));
      if (p.kind == QVE_PIECE_TEXT && p.text) {
        out.push_back('\t');
        AppendField(&out, p.text);
      } else if (p.kind == QVE_PIECE_RUBY && p.rubyGroup) {
        out.push_back('\t');
        AppendPieces(&out, p.rubyGroup->basePieces);
        out.push_back('|');
        AppendPieces(&out, p.rubyGroup->annotationPieces);
      }
      out.push_back('\n');
    }
  }
  for (; node; node = node->next) AppendNode(&out, *node);
  AppendItems(&out, doc);
  for (const auto& kv : doc.GetFootnoteFragments()) {
    out.append("footnote\t");
    AppendText(&out, kv.first);
    out.append("\tparagraphs=" + std::to_string(kv.second->GetParagraphCount()) + "\n");
    AppendItems(&out, *kv.second);
  }
  return out;
}

std::string ChapterText(const QVEHTMLStructureDoc& doc) {
  const UnicodeString text = doc.GetText(doc.GetChapterIndex(), doc.GetEndPosition());
  std::string out;
  const wchar_t* p = text.GetBuffer();
  for (uint64_t i = 0; p && i < text.GetLength(); ++i) AppendUtf8(&out, p[i]);
  return out;
}
