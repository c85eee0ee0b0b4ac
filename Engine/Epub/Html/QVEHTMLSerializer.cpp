#include "Engine/Epub/Html/Header/QVEHTMLSerializer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <new>
#include <utility>

#include "Engine/Codecs/Base/Header/CodecBase.h"
#include "Engine/Codecs/Encoders/Header/ImageEncoders.h"
#include "Engine/Codecs/Factory/Header/Codec.h"
#include "Engine/Epub/Base/Header/QVEUtil.h"
#include "Engine/Epub/Html/Header/QVEHTMLPieceIterators.h"
#include "Engine/Epub/Html/Header/QVEHTMLSaxParser.h"
#include "Engine/Epub/Html/Header/QVEHTMLTags.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/Output/Header/QvOutputImageIO.h"
#include "Engine/Output/Header/QvOutputTypes.h"
#include "Engine/OutputImage/Header/ImageSniff.h"

const uint64_t QVEHTMLSerializer::kMaxRenderBytes = kMaxDecodedBytes;

namespace {

// Nodes nest no deeper than the parser keeps elements open; deeper input
// (a hand-built document) is written flat.
constexpr int kMaxNodeDepth = static_cast<int>(QVEHTMLSaxParser::kMaxElementDepth) + 2;
// The one codec of the embedded images' text.
constexpr int32_t kBase64Codec = 12;
constexpr int32_t kJpegQuality = 75;
// Pixels per em the embedded copy keeps of the shown size.
constexpr double kPixelsPerEm = 32;

struct StreamDeleter {
  void operator()(IQvStream* s) const { delete s; }
};
typedef std::unique_ptr<IQvStream, StreamDeleter> StreamPtr;

QV_FLOWPOSITION Later(const QV_FLOWPOSITION& a, const QV_FLOWPOSITION& b) { return a < b ? b : a; }
QV_FLOWPOSITION Earlier(const QV_FLOWPOSITION& a, const QV_FLOWPOSITION& b) {
  return b < a ? b : a;
}

QV_FLOWPOSITION At(int32_t chapter, int64_t paragraph, int64_t atom) {
  QV_FLOWPOSITION p;
  p.chapter = chapter;
  p.paragraph = static_cast<int32_t>(paragraph);
  p.atom = static_cast<int32_t>(atom);
  return p;
}

// Open for reading at the first byte.
bool ReadFromStart(IQvStream* stream) {
  if (stream->GetState() == QV_STATE_READY && stream->Open(QV_STATE_READ) != 0) return false;
  return stream->Rewind() == 0;
}

bool IsListTag(int32_t tag) { return tag == QVE_TAG_DL || tag == QVE_TAG_OL || tag == QVE_TAG_UL; }
bool IsItemTag(int32_t tag) { return tag == QVE_TAG_DD || tag == QVE_TAG_DT || tag == QVE_TAG_LI; }

const char* ItemName(int32_t tag) {
  return tag == QVE_TAG_DD ? "dd" : tag == QVE_TAG_DT ? "dt" : "li";
}

// One term of the shrink factor: the shown size in em over the image's
// size, when every part of it is set and positive.
double FactorTerm(const QVECSSLength& shown, double box, double fontSize) {
  if (shown.unit == QVE_CSS_UNIT_UNSET || !(fontSize > 0) || !(box > 0)) return -1;
  double px = shown.value;
  if (shown.unit == 2) px = box;
  else if (shown.unit == 6) px = shown.value * fontSize;
  if (!(px > 0) || !std::isfinite(px)) return -1;
  return px / fontSize * kPixelsPerEm / box;
}

std::string FormatLength(const QVECSSLength& length) {
  if (length.unit != 10 && length.unit != 2) return std::string();
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), "%f", length.value);
  std::string s(buffer);
  if (length.unit == 2) s += "%";
  return s;
}

}  // namespace

QVEHTMLSerializer::QVEHTMLSerializer(const QVEHTMLStructureDoc* document,
                                     OpenResource openResource)
    : document(document), openResource(std::move(openResource)) {}

QVEHTMLSerializer::~QVEHTMLSerializer() = default;

int32_t QVEHTMLSerializer::Serialize(const QV_FLOWPOSITION& start, const QV_FLOWPOSITION& end,
                                     UnicodeString* output) {
  if (!document) return 4;
  if (!output) return 6;
  const QV_FLOWPOSITION s = Later(start, document->GetChapterIndex());
  const QV_FLOWPOSITION e = Earlier(end, document->GetEndPosition());
  if (!(s < e) || s.chapter != e.chapter) return 5;
  try {
    out.clear();
    StartTag("body");
    rangeStart = s;
    rangeEnd = e;
    if (const QVEHTMLStructureNode* first = document->GetFirstNode())
      WriteNodes(first, first->partner, 0);
    EndTag("body");
  } catch (const std::bad_alloc&) {
    return 8;
  }
  *output = UnicodeString(out.data(), out.size());
  out.clear();
  return 0;
}

void QVEHTMLSerializer::Append(const char* ascii) {
  while (*ascii) out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*ascii++)));
}

void QVEHTMLSerializer::StartTag(const char* name) {
  out.push_back(L'<');
  Append(name);
  out.push_back(L'>');
}

void QVEHTMLSerializer::EndTag(const char* name) {
  Append("</");
  Append(name);
  out.push_back(L'>');
}

QVEHTMLSerializer::Clip QVEHTMLSerializer::Clipped(const QVEHTMLStructureNode* a,
                                                   const QVEHTMLStructureNode* b) const {
  Clip c;
  c.from = a ? Later(a->position, rangeStart) : rangeStart;
  c.to = b ? Earlier(b->position, rangeEnd) : rangeEnd;
  return c;
}

void QVEHTMLSerializer::WriteNodes(const QVEHTMLStructureNode* first,
                                   const QVEHTMLStructureNode* last, int depth) {
  if (!first || Clipped(first, last).Empty()) return;
  if (depth > kMaxNodeDepth) {
    WriteBetweenNodes(first, last);
    return;
  }
  const char* listName = nullptr;
  if (first->phase == 1 && IsListTag(first->tag)) WriteListStart(first, &listName);
  const QVEHTMLStructureNode* m = first;
  while (m && m != last) {
    const QVEHTMLStructureNode* t = m->next;
    const QVEHTMLStructureNode* u = m->partner;
    const bool emptyAtStart = u && u->position == m->position && m->position == rangeStart;
    if (!emptyAtStart) {
      if (m->phase == 2 && t && !(rangeStart < t->position)) {
        m = t;
        continue;
      }
      if (m->phase == 1 && u && u->phase == 2 && !(rangeStart < u->position)) {
        m = u;
        continue;
      }
    }
    const QVEHTMLStructureNode* next = t;
    if (t == u) {
      if (m == first) {
        WriteBetweenNodes(m, t);
      } else if (m->tag == QVE_TAG_PRE) {
        WritePre(m, u, depth);
      } else if (IsItemTag(m->tag)) {
        WriteListItem(m, u, depth);
      } else {
        WriteLeafBlock(m, u);
      }
    } else if (m == first || m->phase == 2 || !u) {
      WriteBetweenNodes(m, t);
    } else {
      if (m->tag == QVE_TAG_PRE) {
        WritePre(m, u, depth);
      } else if (IsItemTag(m->tag)) {
        WriteListItem(m, u, depth);
      } else {
        WriteNodes(m, u, depth + 1);
      }
      next = u;
    }
    m = next;
    if (!m || m == last || rangeEnd < m->position) break;
  }
  if (listName) EndTag(listName);
}

void QVEHTMLSerializer::WriteListStart(const QVEHTMLStructureNode* node, const char** name) {
  const char* type = nullptr;
  if (node->tag == QVE_TAG_DL) {
    *name = "dl";
  } else {
    switch (node->style ? node->style->list.type : -1) {
      case 0: *name = "ul"; type = "none"; break;
      case 1: *name = "ul"; break;
      case 2: *name = "ul"; type = "circle"; break;
      case 3: *name = "ul"; type = "square"; break;
      case 6: *name = "ol"; type = "i"; break;
      case 7: *name = "ol"; type = "I"; break;
      case 9: case 13: *name = "ol"; type = "a"; break;
      case 10: case 14: *name = "ol"; type = "A"; break;
      default: *name = "ol"; break;
    }
  }
  out.push_back(L'<');
  Append(*name);
  if (type) {
    Append(" type=\"");
    Append(type);
    out.push_back(L'"');
  }
  out.push_back(L'>');
}

void QVEHTMLSerializer::WritePre(const QVEHTMLStructureNode* m, const QVEHTMLStructureNode* u,
                                 int depth) {
  if (Clipped(m, u).Empty()) return;
  StartTag("pre");
  WriteNodes(m, u, depth + 1);
  EndTag("pre");
}

void QVEHTMLSerializer::WriteListItem(const QVEHTMLStructureNode* m,
                                      const QVEHTMLStructureNode* u, int depth) {
  if (Clipped(m, u).Empty()) return;
  const char* name = ItemName(m->tag);
  StartTag(name);
  WriteNodes(m, u, depth + 1);
  EndTag(name);
}

void QVEHTMLSerializer::WriteLeafBlock(const QVEHTMLStructureNode* m,
                                       const QVEHTMLStructureNode* u) {
  const Clip c = Clipped(m, u);
  if (c.Empty()) return;
  StartTag("p");
  WriteRange(c.from, c.to);
  EndTag("p");
}

void QVEHTMLSerializer::WriteBetweenNodes(const QVEHTMLStructureNode* m,
                                          const QVEHTMLStructureNode* t) {
  const Clip c = Clipped(m, t);
  WriteRange(c.from, c.to);
}

void QVEHTMLSerializer::WriteRange(const QV_FLOWPOSITION& from, const QV_FLOWPOSITION& to) {
  if (!(from < to)) return;
  HTMLContentPieceIterator s = document->GetPieceIterator(from);
  HTMLContentPieceIterator e = document->GetPieceIterator(to);
  while (!s.SamePiece(e) && !s.AtEnd()) {
    const HTMLContentPiece* piece = s.LoadCurrent();
    switch (piece->kind) {
      case QVE_PIECE_BREAK:
        WriteBreak(*piece);
        break;
      case QVE_PIECE_TEXT:
        if (piece->text) WriteTextRun(*piece, piece->text, std::wcslen(piece->text));
        break;
      case QVE_PIECE_OBJECT:
        WriteImage(*piece, At(from.chapter, s.paragraph, piece->atomOffset));
        break;
      case QVE_PIECE_RUBY:
        WriteRubyBase(s, from, to);
        break;
      default:
        break;
    }
    if (!s.MoveNext()) break;
  }
  if (s.AtEnd() || e.AtEnd() || !s.SamePiece(e)) return;
  const HTMLContentPiece* piece = s.LoadCurrent();
  switch (piece->kind) {
    case QVE_PIECE_RUBY:
      WriteRubyBase(s, from, to);
      break;
    case QVE_PIECE_OBJECT:
      WriteImage(*piece, At(from.chapter, s.paragraph, piece->atomOffset));
      break;
    case QVE_PIECE_TEXT:
      if (piece->text && e.innerOffset > s.innerOffset)
        WriteTextRun(*piece, piece->text, static_cast<size_t>(e.innerOffset - s.innerOffset));
      break;
    default:
      break;
  }
}

void QVEHTMLSerializer::WriteTextRun(const HTMLContentPiece& piece, const wchar_t* text,
                                     size_t count) {
  if (count == 0 || !text || !*text) return;
  const HTMLPieceStyle* style = piece.style;
  const bool bold = style && style->fontWeight > 400;
  const bool italic = style && (style->fontStyle == 1 || style->fontStyle == 2);
  const char* script = piece.subKind == 8 ? "sup" : piece.subKind == 9 ? "sub" : nullptr;
  if (bold) StartTag("b");
  if (italic) StartTag("i");
  if (script) StartTag(script);
  EscapeText(text, count);
  if (script) EndTag(script);
  if (italic) EndTag("i");
  if (bold) EndTag("b");
}

void QVEHTMLSerializer::EscapeText(const wchar_t* text, size_t count) {
  for (size_t i = 0; i < count && text[i]; ++i) {
    switch (text[i]) {
      case L'"': Append("&quot;"); break;
      case L'&': Append("&amp;"); break;
      case L'\'': Append("&apos;"); break;
      case L'<': Append("&lt;"); break;
      case L'>': Append("&gt;"); break;
      default: out.push_back(text[i]); break;
    }
  }
}

void QVEHTMLSerializer::WriteBreak(const HTMLContentPiece& piece) {
  if (piece.subKind == 16) Append("<br />");
}

void QVEHTMLSerializer::WriteRubyBase(const HTMLContentPieceIterator& at,
                                      const QV_FLOWPOSITION& from, const QV_FLOWPOSITION& to) {
  const QVEHTMLRubyGroup* group = at.piece ? at.piece->rubyGroup : nullptr;
  if (!group || group->basePieces.empty()) return;
  const int64_t baseStart = group->basePieces.front().atomOffset;
  const HTMLContentPiece& lastBase = group->basePieces.back();
  const int64_t noteStart = group->annotationPieces.empty()
                                ? lastBase.atomOffset + GetPieceAtomCount(lastBase)
                                : group->annotationPieces.front().atomOffset;
  const QV_FLOWPOSITION groupStart = At(from.chapter, at.paragraph, baseStart);
  const QV_FLOWPOSITION annotationStart = At(from.chapter, at.paragraph, noteStart);
  if (!(from < annotationStart) || !(groupStart < to)) return;
  const QV_FLOWPOSITION lo = Later(from, groupStart);
  const QV_FLOWPOSITION hi = Earlier(to, annotationStart);
  // lo and hi lie in this paragraph unless the range starts or ends in
  // another; clamp their atoms to the group's.
  const int64_t loAtom = lo.paragraph == annotationStart.paragraph ? lo.atom : baseStart;
  const int64_t hiAtom = hi.paragraph == annotationStart.paragraph ? hi.atom : noteStart;
  for (const HTMLContentPiece& base : group->basePieces) {
    const int64_t s = base.atomOffset;
    const int64_t n = GetPieceAtomCount(base);
    const int64_t a = std::max(loAtom, s);
    const int64_t b = std::min(hiAtom, s + n);
    if (a >= b) continue;
    if (base.kind == QVE_PIECE_OBJECT) {
      WriteImage(base, At(from.chapter, at.paragraph, s));
    } else if (base.kind == QVE_PIECE_TEXT && base.text) {
      const size_t length = std::wcslen(base.text);
      if (static_cast<size_t>(a - s) >= length) continue;
      WriteTextRun(base, base.text + (a - s), static_cast<size_t>(b - a));
    }
  }
}

double QVEHTMLSerializer::ShrinkFactor(const HTMLPieceStyle& style) {
  const double w = FactorTerm(style.objectWidth, style.boxWidth, style.fontSize);
  const double h = FactorTerm(style.objectHeight, style.boxHeight, style.fontSize);
  const double f = std::max(w, h);
  return f > 0 ? f : 1.0;
}

IQvStream* QVEHTMLSerializer::RenderImage(IQvStream* stream, const QV_BOX& source, double tw,
                                          double th, int32_t type) {
  if (!stream || !std::isfinite(tw) || !std::isfinite(th) || tw < 0 || th < 0) return nullptr;
  // Checked before any allocation: the sides, then the bytes.
  const double wd = tw + 0.5;
  const double hd = th + 0.5;
  if (wd >= 2147483647.0 || hd >= 2147483647.0) return nullptr;
  const uint64_t width = static_cast<uint64_t>(wd);
  const uint64_t height = static_cast<uint64_t>(hd);
  if (width == 0 || height == 0) return nullptr;
  const uint64_t rowBytes = 4 * width;
  if (height > kMaxRenderBytes / rowBytes) return nullptr;
  if (!ReadFromStart(stream)) return nullptr;
  void* pixels = std::calloc(static_cast<size_t>(height), static_cast<size_t>(rowBytes));
  if (!pixels) return nullptr;
  QV_BITMAP bitmap;
  bitmap.width = static_cast<int64_t>(width);
  bitmap.height = static_cast<int64_t>(height);
  bitmap.format = QV_PIXEL_ARGB32;
  bitmap.rowBytes = static_cast<int64_t>(rowBytes);
  bitmap.dpi = 96;
  bitmap.pixels = pixels;
  QV_PAINT_TARGET target;
  target.kind = QV_TARGET_BITMAP;
  target.bitmap = &bitmap;
  const QV_BOX dest(0, 0, tw, th);
  IQvStream* result = nullptr;
  if (DrawImageStream(&target, &dest, &source, stream, 1.0) == 0) {
    StreamPtr encoded(CreateAutoMemStream());
    if (encoded && encoded->Open(QV_STATE_READWRITE) == 0) {
      const int32_t rc = type == QV_IMAGE_PNG ? EncodePngToStream(&bitmap, encoded.get())
                                              : EncodeJpegToStream(&bitmap, kJpegQuality,
                                                                   encoded.get());
      if (rc == 0) result = encoded.release();
    }
  }
  std::free(pixels);
  return result;
}

IQvStream* QVEHTMLSerializer::ShrinkImage(IQvStream* stream, int32_t type, uint32_t width,
                                          uint32_t height, double factor) {
  if (!stream) return nullptr;
  const int64_t e = stream->GetSize();
  const QV_BOX full(0, 0, width, height);
  StreamPtr shrunk;
  if (factor < 1) {
    shrunk.reset(RenderImage(stream, full, width * factor, height * factor,
                             type == QV_IMAGE_PNG ? QV_IMAGE_PNG : QV_IMAGE_JPEG));
    if (!shrunk) return nullptr;
  }
  if (type != QV_IMAGE_PNG) return shrunk.release();
  StreamPtr again(RenderImage(stream, full, width, height, QV_IMAGE_PNG));
  if (shrunk && !again) return shrunk->GetSize() < e ? shrunk.release() : nullptr;
  if (!shrunk && again) return again->GetSize() <= e ? again.release() : nullptr;
  if (!shrunk) return nullptr;
  const int64_t s = shrunk->GetSize();
  const int64_t g = again->GetSize();
  if (s < e && s < g) return shrunk.release();
  if (e < s && e < g) return nullptr;
  return again.release();
}

void QVEHTMLSerializer::WriteImage(const HTMLContentPiece& piece,
                                   const QV_FLOWPOSITION& position) {
  if (piece.kind != QVE_PIECE_OBJECT || piece.subKind == 10 || piece.subKind == 12 ||
      piece.subKind == 13 || !piece.style || piece.style->placement != 2)
    return;
  const QVEHTMLImageItem* item = document->FindImageItem(position);
  if (!item) return;
  StreamPtr stream;
  if (item->sourcePath.GetLength() > 0) {
    IQvStream* opened = nullptr;
    if (!openResource || openResource(item->sourcePath, &opened) != 0) {
      delete opened;
      return;
    }
    stream.reset(opened);
  } else if (item->dataStream) {
    stream.reset(item->dataStream->Clone());
  }
  if (!stream || !ReadFromStart(stream.get())) return;
  int32_t w = 0;
  int32_t h = 0;
  int32_t type = GetImageTypeAndSize(stream.get(), &w, &h);
  if (type == QV_IMAGE_UNKNOWN) return;
  if (!ReadFromStart(stream.get())) return;
  const double factor = ShrinkFactor(*piece.style);
  StreamPtr smaller(
      ShrinkImage(stream.get(), type, item->naturalWidth, item->naturalHeight, factor));
  if (smaller) {
    stream = std::move(smaller);
    type = type == QV_IMAGE_PNG ? QV_IMAGE_PNG : QV_IMAGE_JPEG;
  }
  // The encoding stream opens its source itself.
  if (stream->GetState() != QV_STATE_READY) stream->Close();
  CodecParams params;
  std::memset(&params, 0, sizeof(params));
  StreamPtr base64(CreateEncodeStream(kBase64Codec, stream.release(), &params, 0));
  if (!base64 || base64->Open(QV_STATE_READ) != 0) return;
  uint8_t* data = nullptr;
  int64_t length = 0;
  if (base64->ReadAll(&data, &length) != 0 || !data) {
    std::free(data);
    return;
  }
  const std::string text(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
  std::free(data);
  const char* mime = QVEUtil::ImageMimeType(type);
  WriteImgTag(piece, *item, mime ? mime : "", text);
}

void QVEHTMLSerializer::WriteImgTag(const HTMLContentPiece& piece, const QVEHTMLImageItem& item,
                                    const char* mimeType, const std::string& base64) {
  Append("<img ");
  auto attribute = [&](const char* name, const std::string& value) {
    Append(name);
    Append("=\"");
    Append(value.c_str());
    Append("\" ");
  };
  if (piece.style->objectWidth.unit != QVE_CSS_UNIT_UNSET)
    attribute("width", FormatLength(piece.style->objectWidth));
  if (piece.style->objectHeight.unit != QVE_CSS_UNIT_UNSET)
    attribute("height", FormatLength(piece.style->objectHeight));
  if (item.altText.GetLength() > 0) {
    // Book text: escaped, so that it cannot add markup to the result.
    Append("alt=\"");
    EscapeText(item.altText.GetBuffer(), static_cast<size_t>(item.altText.GetLength()));
    Append("\" ");
  }
  if (item.verticalAlign != 3) {
    const int32_t v = item.verticalAlign;
    attribute("align", v == 0 ? "top" : v == 1 ? "sorvel-middle-line" : v == 2 ? "bottom" : "");
  }
  Append("src=\"data:");
  Append(mimeType);
  Append(";base64,");
  Append(base64.c_str());
  Append("\" />");
}
