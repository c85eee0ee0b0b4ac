// Image elements: one item record and one inline-object piece per img,
// image or svg:image; formulas stored as images and footnote-mark images
// take the same path. Callout attributes of multi-callout blocks.
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "Engine/Epub/Base/Header/QVESettings.h"
#include "Engine/Epub/Base/Header/QVEUtil.h"
#include "Engine/Epub/Html/Header/QVEHTMLInlineSvg.h"
#include "Engine/Epub/Html/Header/QVEHTMLSaxParser.h"
#include "Engine/Epub/Html/Header/QVEHTMLTags.h"
#include "Engine/Epub/Html/Header/QVEHTMLValues.h"
#include "Engine/Epub/Html/QVEHTMLSaxParserLengths.h"
#include "Engine/Kernel/Stream/Header/IQvStream.h"
#include "Engine/OutputImage/Header/ImageSniff.h"


namespace {

constexpr int32_t kOpenRead = QV_STATE_READ;

// Markup that names an svg element near its start; the drawing's decoder
// sniffs it properly later.
bool LooksLikeSvgText(std::string_view head) {
  size_t i = head.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (i < head.size() && (head[i] == ' ' || head[i] == '\t' || head[i] == '\r' || head[i] == '\n')) ++i;
  if (i >= head.size() || head[i] != '<') return false;
  return head.find("<svg", i) != std::string_view::npos || head.find(":svg", i) != std::string_view::npos;
}
constexpr int32_t kOpenCreate = QV_STATE_WRITE;

// Vertical-align keyword codes of the computed style.
constexpr int32_t kAlignTop = 3;
constexpr int32_t kAlignMiddle = 5;
constexpr int32_t kAlignBottom = 6;
constexpr int32_t kAlignMiddleLine = 8;
constexpr int32_t kAlignLength = 9;

constexpr int32_t kPositionImageRelative = 5;

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

using qve_sax::AbsoluteToPx;

// The element's font size in px, absolute units only, else 0.
double FontSizePx(const QVEHTMLElementStyle* e) {
  double px = 0;
  return e && AbsoluteToPx(e->font.fontSize, &px) ? px : 0;
}

double ToPx(const QVECSSLength& l, double fontSizePx) {
  return qve_sax::ObjectLengthToPx(l, fontSizePx);
}

std::string Trimmed(const char* text) {
  if (!text) return std::string();
  while (IsBlank(*text)) ++text;
  size_t n = std::strlen(text);
  while (n > 0 && IsBlank(text[n - 1])) --n;
  return std::string(text, n);
}

const char* SkipBlanksAndComments(const char* p) {
  for (;;) {
    while (IsBlank(*p)) ++p;
    if (p[0] == '/' && p[1] == '*') {
      const char* end = std::strstr(p + 2, "*/");
      if (!end) return p + std::strlen(p);
      p = end + 2;
      continue;
    }
    return p;
  }
}

// "point(x, y)"; false for anything else.
bool ReadPoint(const char* value, double* x, double* y) {
  const std::string t = Trimmed(value);
  if (t.size() < 6 || strncasecmp(t.c_str(), "point(", 6) != 0) return false;
  const char* p = SkipBlanksAndComments(t.c_str() + 6);
  char* end = nullptr;
  const double vx = std::strtod(p, &end);
  if (end == p) return false;
  p = SkipBlanksAndComments(end);
  if (*p != ',') return false;
  p = SkipBlanksAndComments(p + 1);
  const double vy = std::strtod(p, &end);
  if (end == p) return false;
  p = SkipBlanksAndComments(end);
  if (*p != ')') return false;
  if (!std::isfinite(vx) || !std::isfinite(vy)) return false;
  *x = vx;
  *y = vy;
  return true;
}

// Box of the piece: the clip when it has a horizontal or vertical extent,
// else the natural size.
void BoxSize(const QVEHTMLImageItem& item, double* width, double* height) {
  if (item.clipLeft != item.clipRight) {
    *width = std::fabs(item.clipRight - item.clipLeft);
    *height = std::fabs(item.clipBottom - item.clipTop);
  } else if (item.clipTop != item.clipBottom) {
    *width = 0;
    *height = std::fabs(item.clipBottom - item.clipTop);
  } else {
    *width = item.naturalWidth;
    *height = item.naturalHeight;
  }
}

// One line of the alternative text at the element's font size, within
// bounds; a small square when there is no text.
void AltBoxSize(const UnicodeString& alt, double fontSize, uint32_t* width, uint32_t* height) {
  if (!(fontSize >= 4 && fontSize <= 200)) fontSize = 16;
  const double chars = static_cast<double>(alt.GetLength());
  const double w = chars > 0 ? chars * fontSize * 0.6 + fontSize : 2 * fontSize;
  *width = static_cast<uint32_t>(std::clamp(w, 2 * fontSize, 20 * fontSize));
  *height = static_cast<uint32_t>(chars > 0 ? fontSize * 2 : 2 * fontSize);
}

// The picture's padding, border and background, for pages laid out by their
// own CSS only: the reader's own look of a book keeps pictures bare.
void ReadImageFrame(const QVEHTMLElementStyle& e, double fontSize, QVEHTMLImageFrame* frame) {
  *frame = QVEHTMLImageFrame();
  if (!QVE_GetUseBookStyle()) return;
  // No percentages: the picture's box is not known here.
  const auto px = [fontSize](const QVECSSLength& l) {
    if (l.unit == QVE_CSS_UNIT_PERCENT) return 0.0;
    const double v = ToPx(l, fontSize);
    return std::isfinite(v) ? std::clamp(v, 0.0, 1000.0) : 0.0;
  };
  const QVECSSLengthValue* paddings[4] = {&e.paddingLeft, &e.paddingRight, &e.paddingTop, &e.paddingBottom};
  const QVECSSBorderSide* borders[4] = {&e.borderLeft, &e.borderRight, &e.borderTop, &e.borderBottom};
  for (int i = 0; i < 4; ++i) {
    if (paddings[i]->kind == 1) frame->paddings[i] = px(paddings[i]->length);
    if (QVEHTMLIsBorderSideVisible(*borders[i])) {
      frame->borderWidths[i] = px(borders[i]->width.length);
      frame->borderColors[i] = borders[i]->color.color;
    }
  }
  if (e.backgroundColor.kind == 0) frame->background = e.backgroundColor.color;
}

}  // namespace

void QVEHTMLSaxParser::OnImageElement() {
  if (elements.empty()) return;
  const QVEHTMLElementStyle* e = elements.back().get();
  if (!e || e->matchContext.attributes.empty()) return;
  QVEHTMLImageItem item;
  FillImageItem(item);
  EmitPicturePiece(item);
}

void QVEHTMLSaxParser::EmitPicturePiece(QVEHTMLImageItem& item) {
  if (elements.empty()) return;
  const QVEHTMLElementStyle* e = elements.back().get();
  if (pendingPiece) return;
  const int32_t subKind = item.kind == 2 ? 10 : item.kind == 8 ? 11 : 4;
  BeginPiece(QVE_PIECE_OBJECT, subKind);
  ApplyPieceStyle(e);
  // The style step may mark text pieces as preformatted or scripts; an
  // image's sub-kind is its own.
  piece.subKind = subKind;
  double boxWidth = 0;
  double boxHeight = 0;
  BoxSize(item, &boxWidth, &boxHeight);
  SetPieceBoxSize(item.cssWidth, item.cssHeight, boxWidth, boxHeight);
  // The line holds the picture's whole box, padding and border included;
  // a picture sized by a percentage is drawn without its frame.
  HTMLPieceStyle& t = pieceTemplate;
  if (!item.frame.Empty() && t.objectWidth.unit == QVE_CSS_UNIT_PX && t.objectHeight.unit == QVE_CSS_UNIT_PX) {
    item.frame.width = t.objectWidth.value;
    item.frame.height = t.objectHeight.value;
    t.objectWidth.value += item.frame.Horizontal();
    t.objectHeight.value += item.frame.Vertical();
  } else {
    item.frame = QVEHTMLImageFrame();
  }
  if (item.floatSide == 0) {
    pieceTemplate.placement = 2;
    pieceTemplate.verticalAlign = item.verticalAlign;
    pieceTemplate.verticalOffset = item.verticalOffset;
  } else {
    pieceTemplate.placement = 0;
    pieceTemplate.textAlign = item.floatSide == 1 ? 0 : 1;
  }
  // As for text runs: offsets guessed for repaired markup may lie before
  // what is placed already, and such a piece keeps no range.
  if (tagStart < tagEnd && tagStart >= lastSourceOffset) {
    piece.sourceOffset = static_cast<uint64_t>(tagStart);
    piece.sourceLength = static_cast<uint64_t>(tagEnd - tagStart);
    lastSourceOffset = tagStart;
  }
  QVEHTMLStructureFrag* frag = GetTargetFragment();
  bool recorded = false;
  QV_FLOWPOSITION at;
  // The head's pieces are dropped, and so would be the piece of a record.
  if (emitContent && frag && headDepth == 0) {
    at = frag->GetCurrentPosition();
    if (QVEHTMLImageItem* stored = frag->AddImageItem(item)) {
      recorded = true;
      if (item.kind == 8 && stored->formulaText.GetLength() > 0) {
        // The arena keeps the text for as long as the piece lives.
        const wchar_t* text =
            frag->StoreText(stored->formulaText.GetBuffer(),
                            static_cast<unsigned>(stored->formulaText.GetLength()));
        if (text) piece.text = text;
      }
    }
  }
  FlushPiece();
  if (recorded && (imageBlockDepth > 0 || multiCalloutOpen) && mainTitleDepth == 0 &&
      subTitleDepth == 0) {
    imagePosition = at;
  }
}

std::string QVEHTMLSaxParser::CarryPicture(const UnicodeString& base, const std::string& href) {
  // Only pictures of the book, read whole within the drawing's cap, and
  // only kinds the drawing library reads through libpng and libjpeg.
  if (!resolveHref || !openResource) return {};
  // A reference with a scheme (http:, file:) names nothing in the book.
  const size_t colon = href.find(':');
  if (colon != std::string::npos && href.find_first_of("/?#") > colon) return {};
  UnicodeString link, resolved;
  if (!link.SetUtf8(href.c_str()) || resolveHref(base, link, &resolved) != 0) return {};
  IQvStream* raw = nullptr;
  if (openResource(resolved, &raw) != 0 || !raw) return {};
  std::unique_ptr<IQvStream> stream(raw);
  if (stream->GetState() == QV_STATE_READY && stream->Open(kOpenRead) != 0) return {};
  const int64_t size = stream->GetSize();
  if (size <= 0 || size > static_cast<int64_t>(kQvMaxSvgBytes / 2)) return {};
  int32_t w = 0, h = 0;
  const int32_t type = GetImageTypeAndSize(stream.get(), &w, &h);
  if ((type != QV_IMAGE_JPEG && type != QV_IMAGE_PNG) || stream->Rewind() != 0) return {};
  std::string bytes(static_cast<size_t>(size), '\0');
  int64_t got = 0, n = 0;
  while (got < size && stream->Read(bytes.data() + got, size - got, &n) == 0 && n > 0) got += n;
  if (got != size) return {};
  return std::string(type == QV_IMAGE_JPEG ? "data:image/jpeg;base64," : "data:image/png;base64,") +
         QVEHTMLInlineSvg::Base64(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void QVEHTMLSaxParser::CarrySvgFilePictures(QVEHTMLImageItem& item) {
  if (item.sourcePath.GetLength() == 0 || item.dataStream || !openResource) return;
  IQvStream* raw = nullptr;
  if (openResource(item.sourcePath, &raw) != 0 || !raw) return;
  std::unique_ptr<IQvStream> stream(raw);
  if (stream->GetState() == QV_STATE_READY && stream->Open(kOpenRead) != 0) return;
  const int64_t size = stream->GetSize();
  if (size <= 0 || size > static_cast<int64_t>(kQvMaxSvgBytes)) return;
  // Only drawings are read whole; other pictures are left at their head.
  uint8_t head[4096];
  int64_t got = 0, n = 0;
  while (got < static_cast<int64_t>(sizeof head) &&
         stream->Read(head + got, static_cast<int64_t>(sizeof head) - got, &n) == 0 && n > 0)
    got += n;
  if (!LooksLikeSvgText(std::string_view(reinterpret_cast<const char*>(head), static_cast<size_t>(got))))
    return;
  std::string bytes(static_cast<size_t>(size), '\0');
  std::memcpy(bytes.data(), head, static_cast<size_t>(got));
  while (got < size && stream->Read(bytes.data() + got, size - got, &n) == 0 && n > 0) got += n;
  if (got != size || bytes.find("image") == std::string::npos) return;
  const UnicodeString base = item.sourcePath;
  const std::string doc = QVEHTMLInlineSvg::CarryPictures(
      bytes, [this, &base](const std::string& href) { return CarryPicture(base, href); });
  if (doc.empty()) return;
  IQvStream* carried = CreateAutoMemStream();
  bool ok = carried && carried->Open(kOpenCreate) == 0;
  ok = ok && carried->Write(doc.data(), static_cast<int64_t>(doc.size())) == 0;
  ok = carried && carried->Close() == 0 && ok;
  QVEHTMLStructureFrag* owner = document;
  if (!ok || !owner) {
    delete carried;
    return;
  }
  const size_t before = owner->GetDataStreamCount();
  owner->AddDataStream(carried);
  if (owner->GetDataStreamCount() == before) return;
  item.dataStream = carried;
  item.sourcePath.Clear();
}

void QVEHTMLSaxParser::FinishInlineSvg() {
  std::unique_ptr<QVEHTMLInlineSvg> svg = std::move(inlineSvg);
  if (!svg || elements.empty()) return;
  textBuffer.clear();
  const std::string doc = svg->Document();
  QVEHTMLImageItem item;
  QVECSSClipValue clip;
  clip.ResetEdges();
  if (!doc.empty()) {
    IQvStream* stream = CreateAutoMemStream();
    bool ok = stream && stream->Open(kOpenCreate) == 0;
    ok = ok && stream->Write(doc.data(), static_cast<int64_t>(doc.size())) == 0;
    ok = stream && stream->Close() == 0 && ok;
    QVEHTMLStructureFrag* owner = document;
    if (ok && owner) {
      const size_t before = owner->GetDataStreamCount();
      owner->AddDataStream(stream);
      if (owner->GetDataStreamCount() > before) item.dataStream = stream;
    } else {
      delete stream;
    }
    if (!item.dataStream) return;
    int32_t w = 0, h = 0;
    if (item.dataStream->Open(kOpenRead) == 0) GetImageTypeAndSize(item.dataStream, &w, &h);
    item.dataStream->Close();
    // A drawing with no size of its own is not drawn.
    if (w <= 0 || h <= 0) return;
    item.naturalWidth = static_cast<uint32_t>(w);
    item.naturalHeight = static_cast<uint32_t>(h);
  } else if (!svg->FallbackHref().empty()) {
    // A picture the drawing places but cannot carry is shown by itself.
    ResolveImagePath(item, svg->FallbackHref().c_str());
    unsigned w = 0, h = 0;
    if (item.sourcePath.GetLength() == 0 || !getImageSize || !getImageSize(item.sourcePath, &w, &h) ||
        w == 0 || h == 0)
      return;
    item.naturalWidth = w;
    item.naturalHeight = h;
  } else {
    return;
  }
  ReadImageStyle(item, clip);
  if (svg->SpansTheLine() && item.cssWidth.unit == QVE_CSS_UNIT_UNSET &&
      item.cssHeight.unit == QVE_CSS_UNIT_UNSET) {
    item.cssWidth.value = 100;
    item.cssWidth.unit = QVE_CSS_UNIT_PERCENT;
  }
  ResolveImageClip(clip, item);
  ResolveImageSize(item);
  EmitPicturePiece(item);
}

void QVEHTMLSaxParser::FinishFormula() {
  std::unique_ptr<QVEHTMLMathML> math = std::move(mathml);
  if (!math || elements.empty()) return;
  const std::string tex = math->ToTex();
  const QVEHTMLElementStyle* e = elements.back().get();
  UnicodeString source;
  if (tex.empty() || !source.SetUtf8(tex.c_str(), tex.size()) || pendingPiece || !e) {
    // What the formula engine cannot draw is read as its tokens.
    textBuffer = math->ToText();
    return;
  }
  textBuffer.clear();
  QVEHTMLImageItem item;
  item.kind = 8;
  item.formulaText = source;
  BeginPiece(QVE_PIECE_OBJECT, 11);
  ApplyPieceStyle(e);
  piece.subKind = 11;
  double boxWidth = 0;
  double boxHeight = 0;
  BoxSize(item, &boxWidth, &boxHeight);
  SetPieceBoxSize(item.cssWidth, item.cssHeight, boxWidth, boxHeight);
  pieceTemplate.placement = 2;
  pieceTemplate.verticalAlign = item.verticalAlign;
  pieceTemplate.verticalOffset = item.verticalOffset;
  QVEHTMLStructureFrag* frag = GetTargetFragment();
  if (emitContent && frag && headDepth == 0) {
    if (QVEHTMLImageItem* stored = frag->AddImageItem(item)) {
      const wchar_t* text = frag->StoreText(stored->formulaText.GetBuffer(),
                                            static_cast<unsigned>(stored->formulaText.GetLength()));
      if (text) piece.text = text;
    }
  }
  FlushPiece();
}

void QVEHTMLSaxParser::FillImageItem(QVEHTMLImageItem& item) {
  if (footnoteMarkDepth > 0) {
    item.kind = 2;
    if (anchorDepth > 0) item.footnoteAnchor = footnoteAnchor;
  }
  QVECSSClipValue clip;
  clip.ResetEdges();
  ReadImageAttributes(item);
  CarrySvgFilePictures(item);
  ReadImageStyle(item, clip);
  if (item.kind != 8) {
    if (item.sourcePath.GetLength() == 0 && item.dataStream) {
      if (item.dataStream->Open(kOpenRead) == 0) {
        int32_t w = 0;
        int32_t h = 0;
        GetImageTypeAndSize(item.dataStream, &w, &h);
        item.naturalWidth = w > 0 ? static_cast<uint32_t>(w) : 0;
        item.naturalHeight = h > 0 ? static_cast<uint32_t>(h) : 0;
      }
      item.dataStream->Close();
    } else if (item.sourcePath.GetLength() > 0 && getImageSize) {
      unsigned w = 0;
      unsigned h = 0;
      if (getImageSize(item.sourcePath, &w, &h)) {
        item.naturalWidth = w;
        item.naturalHeight = h;
      }
    }
    if (item.naturalWidth == 0 || item.naturalHeight == 0) {
      if (item.sourcePath.GetLength() > 0 || item.dataStream) {
        // A picture that cannot be read still takes room: its element
        // shows the alternative text in a box there.
        AltBoxSize(item.altText, FontSizePx(elements.back().get()), &item.naturalWidth,
                   &item.naturalHeight);
      } else {
        item.valid = 0;
      }
    }
  }
  ResolveImageClip(clip, item);
  ResolveImageSize(item);
}

void QVEHTMLSaxParser::ReadImageAttributes(QVEHTMLImageItem& item) {
  const QVEHTMLElementStyle* e = elements.back().get();
  if (imageBlockDepth > 0 && mainTitleDepth == 0 && subTitleDepth == 0) item.kind = imageKind;
  const uint64_t srcKey = QVEHTMLAttributes::GetKey(QVE_ATTR_SRC);
  const uint64_t xlinkKey = QVEHTMLAttributes::GetKey(QVE_ATTR_XLINK_HREF);
  const uint64_t altKey = QVEHTMLAttributes::GetKey(QVE_ATTR_ALT);
  const uint64_t recindexKey = QVEHTMLAttributes::GetKey(QVE_ATTR_RECINDEX);
  const uint64_t usemapKey = QVEHTMLAttributes::GetKey(QVE_ATTR_USEMAP);
  for (const QVEHTMLAttributeEntry& a : e->matchContext.attributes) {
    if (!a.value) continue;
    if (a.nameKey == srcKey || a.nameKey == xlinkKey) {
      if (!resolveHref) continue;
      if (std::strncmp(a.value, "data:", 5) == 0) {
        LoadDataUriImage(item, a.value);
      } else {
        ResolveImagePath(item, a.value);
      }
    } else if (a.nameKey == altKey) {
      item.altText.SetUtf8(a.value);
    } else if (a.nameKey == recindexKey) {
      item.sourcePath.SetUtf8(a.value);
    } else if (a.nameKey == usemapKey) {
      if (a.value[0] == '#') item.mapName.SetUtf8(a.value + 1);
    }
  }
}

void QVEHTMLSaxParser::ResolveImagePath(QVEHTMLImageItem& item, const char* href) {
  UnicodeString link;
  UnicodeString resolved;
  if (link.SetUtf8(href) && resolveHref(chapterPath, link, &resolved) != 0) resolved.Clear();
  item.sourcePath = resolved;
  item.dataStream = nullptr;
  const int32_t page = options.pageKind;
  if ((page == 2 || page == 3 || page == 4) && resolved.GetLength() > 0 && hasResource &&
      QVE_IsNarrowScreen()) {
    const wchar_t* text = resolved.GetBuffer();
    const size_t n = static_cast<size_t>(resolved.GetLength());
    size_t dot = 0;
    while (dot < n && text[dot] != L'.') ++dot;
    if (dot < n) {
      UnicodeString slim(text, dot);
      slim += L"~slim";
      slim += text + dot;
      if (hasResource(slim)) item.sourcePath = slim;
    }
  }
}

void QVEHTMLSaxParser::LoadDataUriImage(QVEHTMLImageItem& item, const char* uri) {
  item.dataStream = nullptr;
  int32_t code = 0;
  uint64_t length = 0;
  uint8_t* bytes = QVEUtil::DecodeDataUri(uri, &code, &length);
  if (!bytes) return;
  if (length == 0) {
    std::free(bytes);
    return;
  }
  if (code == 23) {
    item.formulaText.SetUtf8(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
  } else if (IQvStream* stream = CreateAutoMemStream()) {
    bool ok = stream->Open(kOpenCreate) == 0;
    ok = ok && stream->Write(bytes, static_cast<int64_t>(length)) == 0;
    ok = stream->Close() == 0 && ok;
    QVEHTMLStructureFrag* owner = document;
    if (ok && owner) {
      const size_t before = owner->GetDataStreamCount();
      owner->AddDataStream(stream);
      // The fragment frees a stream it could not keep.
      if (owner->GetDataStreamCount() > before) item.dataStream = stream;
    } else {
      delete stream;
    }
  }
  std::free(bytes);
  item.sourcePath.Clear();
}

int32_t QVEHTMLSaxParser::ConvertVerticalAlign(const QVECSSLengthValue& va, QVECSSLength* offset,
                                               double fontSizePx) {
  switch (va.kind) {
    case kAlignTop:
      return 0;
    case kAlignMiddle:
    case kAlignMiddleLine:
      return 1;
    case kAlignBottom:
      return 2;
    case kAlignLength:
      if (offset) {
        if (va.length.unit == QVE_CSS_UNIT_PERCENT) {
          *offset = va.length;
        } else {
          offset->value = ToPx(va.length, fontSizePx);
          offset->unit = QVE_CSS_UNIT_PX;
        }
      }
      return 3;
    default:
      if (offset) {
        offset->value = 0;
        offset->unit = QVE_CSS_UNIT_PX;
      }
      return 3;
  }
}

void QVEHTMLSaxParser::ReadImageStyle(QVEHTMLImageItem& item, QVECSSClipValue& clip) {
  const QVEHTMLElementStyle* e = elements.back().get();
  if (e->objectCode == 8) {
    item.kind = 8;
  } else if (e->objectCode == 7) {
    item.kind = 3;
  } else if (e->objectCode == 1) {
    item.kind = 2;
  }
  const double fontSize = FontSizePx(e);
  item.floatSide = e->floatValue == 1 ? 1 : e->floatValue == 2 ? 2 : 0;
  item.verticalAlign = ConvertVerticalAlign(e->verticalAlign, &item.verticalOffset, fontSize);
  if (e->width.kind == 1) item.cssWidth = e->width.length;
  if (e->height.kind == 1) item.cssHeight = e->height.length;
  if (e->position == kPositionImageRelative && e->clip.kind == 1) clip = e->clip;
  ReadImageFrame(*e, fontSize, &item.frame);
}

void QVEHTMLSaxParser::ResolveImageClip(const QVECSSClipValue& clip, QVEHTMLImageItem& item) {
  if (clip.kind != 1) return;
  const double fontSize = pieceTemplate.fontSize;
  auto edge = [fontSize](const QVECSSLengthValue& v, double extent, double autoValue) {
    if (v.kind != 1) return autoValue;
    if (v.length.unit == QVE_CSS_UNIT_PERCENT) return extent * v.length.value / 100.0;
    return ToPx(v.length, fontSize);
  };
  const double w = item.naturalWidth;
  const double h = item.naturalHeight;
  const double left = edge(clip.left, w, 0);
  const double right = edge(clip.right, w, w);
  const double top = edge(clip.top, h, 0);
  const double bottom = edge(clip.bottom, h, h);
  if (left < right) {
    item.clipLeft = left;
    item.clipRight = right;
  }
  if (top < bottom) {
    item.clipTop = top;
    item.clipBottom = bottom;
  }
}

void QVEHTMLSaxParser::ResolveImageSize(QVEHTMLImageItem& item) {
  if (!item.valid || item.kind == 8) return;
  double boxWidth = 0;
  double boxHeight = 0;
  BoxSize(item, &boxWidth, &boxHeight);
  KeepAspectRatio(item.cssWidth, item.cssHeight, boxWidth, boxHeight,
                  FontSizePx(elements.back().get()));
}

void QVEHTMLSaxParser::KeepAspectRatio(QVECSSLength& width, QVECSSLength& height,
                                       double boxWidth, double boxHeight, double fontSizePx) {
  const bool widthSet = width.unit != QVE_CSS_UNIT_UNSET;
  const bool heightSet = height.unit != QVE_CSS_UNIT_UNSET;
  if (widthSet && !heightSet && width.unit != QVE_CSS_UNIT_PERCENT) {
    width.value = ToPx(width, fontSizePx);
    width.unit = QVE_CSS_UNIT_PX;
    // A clip without a horizontal extent has no ratio to keep.
    height.value = boxWidth != 0 ? width.value * boxHeight / boxWidth : 0;
    height.unit = QVE_CSS_UNIT_PX;
  } else if (!widthSet && heightSet && height.unit != QVE_CSS_UNIT_PERCENT) {
    height.value = ToPx(height, fontSizePx);
    height.unit = QVE_CSS_UNIT_PX;
    width.value = boxHeight != 0 ? height.value * boxWidth / boxHeight : 0;
    width.unit = QVE_CSS_UNIT_PX;
  } else if (!widthSet && !heightSet) {
    width.value = boxWidth;
    width.unit = QVE_CSS_UNIT_PX;
    height.value = boxHeight;
    height.unit = QVE_CSS_UNIT_PX;
  }
}

void QVEHTMLSaxParser::ReadCalloutAttributes(const QVEHTMLElementStyle* e,
                                             QVE_CALLOUT_INFO& callout) {
  callout = QVE_CALLOUT_INFO();
  if (!e) return;
  const uint64_t scaleKey = QVEHTMLAttributes::GetKey(QVE_ATTR_CALLOUT_IMAGE_SCALE);
  const uint64_t positionKey = QVEHTMLAttributes::GetKey(QVE_ATTR_CALLOUT_POSITION);
  const uint64_t targetKey = QVEHTMLAttributes::GetKey(QVE_ATTR_CALLOUT_TARGET);
  const uint64_t widthKey = QVEHTMLAttributes::GetKey(QVE_ATTR_CALLOUT_WIDTH);
  const uint64_t maxHeightKey = QVEHTMLAttributes::GetKey(QVE_ATTR_CALLOUT_MAXHEIGHT);
  for (const QVEHTMLAttributeEntry& a : e->matchContext.attributes) {
    if (!a.value) continue;
    if (a.nameKey == scaleKey) {
      const double v = std::atof(Trimmed(a.value).c_str());
      callout.imageScale = std::isfinite(v) ? v : 0;
    } else if (a.nameKey == positionKey || a.nameKey == targetKey) {
      double x = 0;
      double y = 0;
      if (!ReadPoint(a.value, &x, &y)) x = y = 0;
      if (a.nameKey == positionKey) {
        callout.positionX = x;
        callout.positionY = y;
      } else {
        callout.targetX = x;
        callout.targetY = y;
      }
    } else if (a.nameKey == widthKey || a.nameKey == maxHeightKey) {
      // Saturated rather than atoi's undefined overflow.
      const long long v = std::strtoll(Trimmed(a.value).c_str(), nullptr, 10);
      const int32_t n = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
      (a.nameKey == widthKey ? callout.width : callout.maxHeight) = n;
    }
  }
}
