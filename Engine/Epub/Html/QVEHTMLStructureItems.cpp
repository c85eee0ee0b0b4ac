#include "Engine/Epub/Html/Header/QVEHTMLStructureItems.h"

// Title lists are copied as they stand: their texts were converted when they
// were collected.
QVEHTMLImageItem::QVEHTMLImageItem() : mainTitle(false), subTitle(false) {}

QVEHTMLImageItem::QVEHTMLImageItem(const QVEHTMLImageItem& other)
    : valid(other.valid),
      sourcePath(other.sourcePath),
      dataStream(other.dataStream),
      formulaText(other.formulaText),
      altText(other.altText),
      footnoteAnchor(other.footnoteAnchor),
      mapName(other.mapName),
      mainTitle(other.mainTitle, false),
      subTitle(other.subTitle, false),
      naturalWidth(other.naturalWidth),
      naturalHeight(other.naturalHeight),
      cssWidth(other.cssWidth),
      cssHeight(other.cssHeight),
      clipLeft(other.clipLeft),
      clipTop(other.clipTop),
      clipRight(other.clipRight),
      clipBottom(other.clipBottom),
      floatSide(other.floatSide),
      verticalAlign(other.verticalAlign),
      verticalOffset(other.verticalOffset),
      kind(other.kind),
      frame(other.frame) {}

QVEHTMLImageItem& QVEHTMLImageItem::operator=(const QVEHTMLImageItem& other) {
  if (this == &other) return *this;
  valid = other.valid;
  sourcePath = other.sourcePath;
  dataStream = other.dataStream;
  formulaText = other.formulaText;
  altText = other.altText;
  footnoteAnchor = other.footnoteAnchor;
  mapName = other.mapName;
  mainTitle = other.mainTitle;
  subTitle = other.subTitle;
  naturalWidth = other.naturalWidth;
  naturalHeight = other.naturalHeight;
  cssWidth = other.cssWidth;
  cssHeight = other.cssHeight;
  clipLeft = other.clipLeft;
  clipTop = other.clipTop;
  clipRight = other.clipRight;
  clipBottom = other.clipBottom;
  floatSide = other.floatSide;
  verticalAlign = other.verticalAlign;
  verticalOffset = other.verticalOffset;
  kind = other.kind;
  frame = other.frame;
  return *this;
}

QVEHTMLLinkItem::QVEHTMLLinkItem(int32_t type, const UnicodeString& path,
                                 const UnicodeString& anchorText, const UnicodeString& type_,
                                 int32_t position)
    : linkType(type), targetPath(path), anchor(anchorText), typeText(type_), filePos(position) {
  if (targetPath.GetLength() == 0 && linkType != 2) linkType = 0;
}
