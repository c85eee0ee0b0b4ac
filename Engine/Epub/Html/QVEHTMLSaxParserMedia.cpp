// Audio, video and 3D-model elements of the product's object classes: one
// inline-object piece and one item record each, completed by their source,
// track and param children.
#include <cstdint>
#include <cstring>

#include "Engine/Epub/Base/Header/QVEUtil.h"
#include "Engine/Epub/Html/Header/QVEHTMLSaxParser.h"
#include "Engine/Epub/Html/Header/QVEHTMLTags.h"
#include "Engine/Epub/Html/Header/QVEHTMLValues.h"
#include "Engine/Epub/Html/HtmlText.h"
#include "Engine/Epub/Html/QVEHTMLSaxParserMediaSteps.h"
#include "Engine/Kernel/Text/Header/KernelUtil.h"

using qve_media::MediaFontSizePx;

namespace {

constexpr int32_t kSubKindVideo = 12;
constexpr int32_t kSubKindAudio = 13;
constexpr int32_t kSubKind3dModel = 14;

bool IsAttribute(const QVEHTMLAttributeEntry& a, int32_t id) {
  return a.value && QVEHTMLAttributes::GetKey(id) != 0 && a.nameKey == QVEHTMLAttributes::GetKey(id);
}

uint64_t ValueKey(const char* value) { return qve_html::KeyOf(value, std::strlen(value)); }

bool IsMediaObject(const QVEHTMLElementStyle* e) {
  return e && (e->objectCode == 4 || e->objectCode == 5);
}

// The param's name as an attribute id (0 when absent or unknown) and its
// value (empty when absent).
int32_t ParamName(const QVEHTMLElementStyle* e, const char** value) {
  const char* name = nullptr;
  *value = "";
  for (const QVEHTMLAttributeEntry& a : e->matchContext.attributes) {
    if (IsAttribute(a, QVE_ATTR_NAME)) {
      name = a.value;
    } else if (IsAttribute(a, QVE_ATTR_VALUE)) {
      *value = a.value;
    }
  }
  if (!name) return 0;
  return QVEHTMLAttributes::Find(name, std::strlen(name), ValueKey(name));
}

}  // namespace

UnicodeString QVEHTMLSaxParser::ResolveMediaPath(const char* value) {
  UnicodeString link;
  if (!value || !link.SetUtf8(value)) return UnicodeString();
  if (!resolveHref) return link;
  // The answer does not matter: a refused path leaves the result empty.
  UnicodeString resolved;
  resolveHref(chapterPath, link, &resolved);
  return resolved;
}

bool QVEHTMLSaxParser::MediaRecording() const {
  return emitContent && document && footnoteContentDepth == 0 && headDepth == 0;
}

void QVEHTMLSaxParser::OnMediaElement() {
  if (elements.empty() || footnoteContentDepth > 0) return;
  if (videoDepth != 1 && audioDepth != 1) return;
  const QVEHTMLElementStyle* e = elements.back().get();
  const int32_t tag = e->tagId;
  const bool playerTag = mediaTag == QVE_TAG_VIDEO || mediaTag == QVE_TAG_AUDIO;
  if (tag == QVE_TAG_SOURCE || tag == QVE_TAG_TRACK) {
    if (!IsMediaObject(e->parent) || !playerTag || !MediaRecording()) return;
    if (tag == QVE_TAG_SOURCE) {
      QVEHTMLMediaSource source;
      if (ReadMediaSource(source)) document->AddMediaSource(source);
    } else {
      QVEHTMLMediaTrack track;
      if (ReadMediaTrack(track)) document->AddMediaTrack(track);
    }
    return;
  }
  if (tag == QVE_TAG_PARAM) {
    if (IsMediaObject(e->parent) && mediaTag == QVE_TAG_OBJECT) {
      OnMediaParam(e->parent->width.length, e->parent->height.length, MediaFontSizePx(e->parent));
    }
    return;
  }
  if (tag != QVE_TAG_OBJECT && tag != QVE_TAG_VIDEO && tag != QVE_TAG_AUDIO) return;
  if (e->matchContext.attributes.empty()) return;

  QVEHTMLMediaItem item;
  item.mediaType = videoDepth == 1 ? 1 : 2;
  ReadMediaAttributes(item);
  ReadMediaStyle(item);
  if (playerTag) {
    if (item.posterPath.GetLength() > 0 && getImageSize) {
      unsigned w = 0;
      unsigned h = 0;
      if (getImageSize(item.posterPath, &w, &h)) {
        item.posterWidth = w;
        item.posterHeight = h;
      }
    }
    if (item.posterWidth == 0 || item.posterHeight == 0) item.valid = 0;
    ResolveMediaSize(item);
  }
  if (pendingPiece) return;
  const int32_t subKind = item.mediaType == 1 ? kSubKindVideo : kSubKindAudio;
  BeginPiece(QVE_PIECE_OBJECT, subKind);
  ApplyPieceStyle(e);
  // The style step marks preformatted text; a media piece keeps its own.
  piece.subKind = subKind;
  if (playerTag) {
    SetPieceBoxSize(item.cssWidth, item.cssHeight, item.posterWidth, item.posterHeight);
  }
  PlaceMediaPiece(item.floatSide, item.verticalAlign, item.verticalOffset);
  if (FlushMediaPiece()) document->AddMediaItem(item);
}

bool QVEHTMLSaxParser::FlushMediaPiece() {
  const bool record = MediaRecording();
  const QV_FLOWPOSITION before = record ? document->GetCurrentPosition() : QV_FLOWPOSITION();
  FlushPiece();
  // Items are keyed by their piece: one whose piece went to a ruby group or
  // was dropped would take the key of the piece before it.
  return record && document->GetCurrentPosition() != before;
}

void QVEHTMLSaxParser::PlaceMediaPiece(int32_t floatSide, int32_t verticalAlign,
                                       const QVECSSLength& verticalOffset) {
  if (floatSide == 0) {
    pieceTemplate.placement = 2;
    pieceTemplate.verticalAlign = verticalAlign;
    pieceTemplate.verticalOffset = verticalOffset;
  } else {
    pieceTemplate.placement = 0;
    pieceTemplate.textAlign = floatSide == 1 ? 0 : 1;
  }
  // Offsets guessed for repaired markup may lie before what is placed
  // already; such a piece keeps no range.
  if (tagStart < tagEnd && tagStart >= lastSourceOffset) {
    piece.sourceOffset = static_cast<uint64_t>(tagStart);
    piece.sourceLength = static_cast<uint64_t>(tagEnd - tagStart);
    lastSourceOffset = tagStart;
  }
}

void QVEHTMLSaxParser::ReadMediaAttributes(QVEHTMLMediaItem& item) {
  const QVEHTMLElementStyle* e = elements.back().get();
  const bool video = mediaTag == QVE_TAG_VIDEO;
  const bool audio = mediaTag == QVE_TAG_AUDIO;
  const bool object = mediaTag == QVE_TAG_OBJECT;
  UnicodeString sourcePath;
  int32_t sourceType = 0;
  for (const QVEHTMLAttributeEntry& a : e->matchContext.attributes) {
    if (!a.value) continue;
    if ((video && IsAttribute(a, QVE_ATTR_POSTER)) ||
        (audio && IsAttribute(a, QVE_ATTR_PLACEHOLDER))) {
      item.posterPath = ResolveMediaPath(a.value);
    } else if (audio && IsAttribute(a, QVE_ATTR_ACTIVESTATE)) {
      item.activeStatePath = ResolveMediaPath(a.value);
    } else if (audio && IsAttribute(a, QVE_ATTR_SMIL)) {
      item.smilPath = ResolveMediaPath(a.value);
    } else if (audio && IsAttribute(a, QVE_ATTR_TITLE)) {
      item.title.SetUtf8(a.value);
      item.hasTitle = 1;
    } else if (IsAttribute(a, QVE_ATTR_AUTOPLAY)) {
      item.autoplay = 1;
    } else if (IsAttribute(a, QVE_ATTR_CONTROLS)) {
      item.controls = 1;
    } else if (IsAttribute(a, QVE_ATTR_LOOP)) {
      item.loop = 1;
    } else if (IsAttribute(a, QVE_ATTR_MUTED)) {
      item.muted = 1;
    } else if (((video || audio) && IsAttribute(a, QVE_ATTR_SRC)) ||
               (object && IsAttribute(a, QVE_ATTR_DATA))) {
      sourcePath = ResolveMediaPath(a.value);
    } else if (object && IsAttribute(a, QVE_ATTR_TYPE)) {
      sourceType = QVEUtil::MediaTypeCode(a.value);
    } else if (IsAttribute(a, QVE_ATTR_PRELOAD)) {
      item.preload = QVEHTMLPreloadCode(a.value, ValueKey(a.value));
    } else if (IsAttribute(a, QVE_ATTR_MEDIAGROUP)) {
      item.mediaGroup.SetUtf8(a.value);
      item.hasMediaGroup = 1;
    }
  }
  if (sourcePath.GetLength() > 0) {
    QVEHTMLMediaSource source;
    source.path = sourcePath;
    source.mediaType = sourceType;
    item.sources.push_back(source);
  }
}

void QVEHTMLSaxParser::ReadMediaStyle(QVEHTMLMediaItem& item) {
  const QVEHTMLElementStyle* e = elements.back().get();
  const double fontSize = MediaFontSizePx(e);
  item.floatSide = QVEHTMLFloatSide(e->floatValue);
  item.verticalAlign = ConvertVerticalAlign(e->verticalAlign, &item.verticalOffset, fontSize);
  if (mediaTag == QVE_TAG_VIDEO || mediaTag == QVE_TAG_AUDIO) {
    item.cssWidth = e->width.length;
    item.cssHeight = e->height.length;
  }
}

void QVEHTMLSaxParser::ResolveMediaSize(QVEHTMLMediaItem& item) {
  if (!item.valid) return;
  KeepAspectRatio(item.cssWidth, item.cssHeight, item.posterWidth, item.posterHeight,
                       MediaFontSizePx(elements.back().get()));
}

bool QVEHTMLSaxParser::ReadMediaSource(QVEHTMLMediaSource& source) {
  const QVEHTMLElementStyle* e = elements.back().get();
  for (const QVEHTMLAttributeEntry& a : e->matchContext.attributes) {
    if (IsAttribute(a, QVE_ATTR_SRC)) {
      source.path = ResolveMediaPath(a.value);
    } else if (IsAttribute(a, QVE_ATTR_TYPE)) {
      source.mediaType = QVEUtil::MediaTypeCode(a.value);
    }
  }
  return !e->matchContext.attributes.empty();
}

bool QVEHTMLSaxParser::ReadMediaTrack(QVEHTMLMediaTrack& track) {
  const QVEHTMLElementStyle* e = elements.back().get();
  for (const QVEHTMLAttributeEntry& a : e->matchContext.attributes) {
    if (IsAttribute(a, QVE_ATTR_SRC)) {
      track.path = ResolveMediaPath(a.value);
    } else if (IsAttribute(a, QVE_ATTR_KIND)) {
      track.kind = QVEHTMLTrackKind(a.value, ValueKey(a.value));
    } else if (IsAttribute(a, QVE_ATTR_SRCLANG)) {
      track.language = LanguageTagToId(a.value);
    } else if (IsAttribute(a, QVE_ATTR_LABEL)) {
      track.label.SetUtf8(a.value);
    } else if (IsAttribute(a, QVE_ATTR_DEFAULT)) {
      track.isDefault = 1;
    }
  }
  return !e->matchContext.attributes.empty();
}

bool QVEHTMLSaxParser::ApplyMediaPoster(const char* value, const QVECSSLength& objectWidth,
                                        const QVECSSLength& objectHeight, double fontSizePx,
                                        UnicodeString* path, unsigned* width, unsigned* height) {
  *path = ResolveMediaPath(value);
  *width = 0;
  *height = 0;
  if (path->GetLength() > 0 && getImageSize) {
    if (!getImageSize(*path, width, height)) *width = *height = 0;
  }
  // The template is shared with the pending piece; a param never meets one,
  // since the object's piece is flushed at its start tag.
  if (pendingPiece) return false;
  QVECSSLength w = objectWidth;
  QVECSSLength h = objectHeight;
  if (*width != 0 && *height != 0) KeepAspectRatio(w, h, *width, *height, fontSizePx);
  SetPieceBoxSize(w, h, *width, *height);
  return true;
}

void QVEHTMLSaxParser::ResetTemplateObjectBox() {
  const HTMLPieceStyle fresh;
  pieceTemplate.objectWidth = fresh.objectWidth;
  pieceTemplate.objectHeight = fresh.objectHeight;
  pieceTemplate.boxWidth = fresh.boxWidth;
  pieceTemplate.boxHeight = fresh.boxHeight;
  pieceTemplate.placement = fresh.placement;
  pieceTemplate.verticalAlign = fresh.verticalAlign;
  pieceTemplate.reserved2 = fresh.reserved2;
  pieceTemplate.verticalOffset = fresh.verticalOffset;
}

void QVEHTMLSaxParser::OnMediaParam(const QVECSSLength& objectWidth,
                                    const QVECSSLength& objectHeight, double objectFontSizePx) {
  if (!MediaRecording()) return;
  const char* value = "";
  const int32_t name = ParamName(elements.back().get(), &value);
  switch (name) {
    case QVE_ATTR_PLACEHOLDER:
    case QVE_ATTR_POSTER: {
      UnicodeString path;
      unsigned w = 0;
      unsigned h = 0;
      const bool resized =
          ApplyMediaPoster(value, objectWidth, objectHeight, objectFontSizePx, &path, &w, &h);
      document->SetLastMediaPoster(path, w, h);
      if (resized) {
        document->ResizeLastPiece(pieceTemplate.objectWidth, pieceTemplate.objectHeight,
                                  pieceTemplate.boxWidth, pieceTemplate.boxHeight);
        ResetTemplateObjectBox();
      }
      break;
    }
    case QVE_ATTR_ACTIVESTATE:
      document->SetLastMediaActiveState(ResolveMediaPath(value));
      break;
    case QVE_ATTR_SMIL:
      document->SetLastMediaSmil(ResolveMediaPath(value));
      break;
    case QVE_ATTR_CONTROLS:
      document->SetLastMediaControls(QVEUtil::IsYes(value));
      break;
    case QVE_ATTR_TITLE: {
      UnicodeString title;
      title.SetUtf8(value);
      document->SetLastMediaTitle(title);
      break;
    }
    default:
      break;
  }
}

void QVEHTMLSaxParser::On3dModelElement() {
  if (elements.empty() || footnoteContentDepth > 0 || modelDepth == 0) return;
  const QVEHTMLElementStyle* e = elements.back().get();
  if (e->tagId == QVE_TAG_PARAM) {
    if (e->parent && e->parent->objectCode == 6) {
      On3dModelParam(e->parent->width.length, e->parent->height.length,
                     MediaFontSizePx(e->parent));
    }
    return;
  }
  if (e->tagId != QVE_TAG_OBJECT || e->matchContext.attributes.empty()) return;
  QVEHTML3dModelItem item;
  Read3dModelAttributes(item);
  if (pendingPiece) return;
  BeginPiece(QVE_PIECE_OBJECT, kSubKind3dModel);
  ApplyPieceStyle(e);
  piece.subKind = kSubKind3dModel;
  PlaceMediaPiece(item.floatSide, 3, QVECSSLength{0.0, QVE_CSS_UNIT_PX});
  if (FlushMediaPiece()) document->Add3dModelItem(item);
}

void QVEHTMLSaxParser::Read3dModelAttributes(QVEHTML3dModelItem& item) {
  const QVEHTMLElementStyle* e = elements.back().get();
  item.floatSide = QVEHTMLFloatSide(e->floatValue);
  for (const QVEHTMLAttributeEntry& a : e->matchContext.attributes) {
    if (IsAttribute(a, QVE_ATTR_DATA)) {
      item.modelPath = ResolveMediaPath(a.value);
    } else if (IsAttribute(a, QVE_ATTR_TYPE)) {
      item.mediaType = QVEUtil::MediaTypeCode(a.value);
    }
  }
}

void QVEHTMLSaxParser::On3dModelParam(const QVECSSLength& objectWidth,
                                      const QVECSSLength& objectHeight, double objectFontSizePx) {
  if (!MediaRecording()) return;
  const char* value = "";
  const int32_t name = ParamName(elements.back().get(), &value);
  if (name == QVE_ATTR_POSTER) {
    UnicodeString path;
    unsigned w = 0;
    unsigned h = 0;
    const bool resized =
        ApplyMediaPoster(value, objectWidth, objectHeight, objectFontSizePx, &path, &w, &h);
    document->SetLast3dModelPoster(path, w, h);
    if (resized) {
      document->ResizeLastPiece(pieceTemplate.objectWidth, pieceTemplate.objectHeight,
                                pieceTemplate.boxWidth, pieceTemplate.boxHeight);
      ResetTemplateObjectBox();
    }
  } else if (name == QVE_ATTR_TEXTURE) {
    document->AddLast3dModelTexture(ResolveMediaPath(value));
  }
}
