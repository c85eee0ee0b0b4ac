#include "Engine/Epub/PageElements/Header/QVEPageEleFactory.h"

#include <cmath>
#include <cwchar>
#include <utility>

#include "Engine/Epub/Html/Header/HTMLPieceStyle.h"
#include "Engine/Epub/Html/Header/QVEHTMLStructureFrag.h"
#include "Engine/Epub/Html/Header/QVEHTMLValues.h"
#include "Engine/Epub/PageElements/Header/QVETextEle.h"
#include "Engine/Fonts/TextGlyph/Header/IQVFontEngineLite.h"
#include "Engine/Fonts/TextGlyph/Header/QVInstalledFaces.h"
#include "Engine/LayoutForge/Complex/Header/ComplexLayoutTypes.h"

namespace {
constexpr float kQuarterTurn = 1.5707964f;
constexpr int32_t kLineFeed = 10;
}  // namespace

QVEInvisibleEle::QVEInvisibleEle(const QV_BOX& box, const QVEPlacement& placement,
                                 const QV_FLOWPOSITION& position, int32_t character)
    : QVEPageAtomElement(QVE_ELE_INVISIBLE, placement, position, character, 0, box) {
  visible_ = 0;
}

namespace QVEPageEleFactory {

QV_BOX ItemBox(const LG_LAYOUTITEM& item, double ox, double oy) {
  return QV_BOX(item.box[0] + ox, item.box[1] + oy, item.box[2] + ox, item.box[3] + oy);
}

float PlacementScale(double side, uint32_t extent) {
  // A structure without a pixel size would divide by zero.
  if (extent == 0) return 1.0f;
  return static_cast<float>(std::fabs(side) / extent);
}

// Characters a font may give no width that are still text: combining marks
// with no letter before them, ties and the like. Blanks, controls and
// format characters are not.
bool IsZeroWidthText(uint32_t c) {
  if (c <= 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0xAD) return false;
  if ((c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E)) return false;
  if ((c >= 0x2060 && c <= 0x206F) || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF) return false;
  if (c >= 0xE0000) return false;  // tags and variation selectors
  return true;
}

QVETextEle* CreateText(const LG_LAYOUTITEM& item, const HTMLContentPiece* piece,
                       const QV_FLOWPOSITION& position, double ox, double oy,
                       IQVFontEngineLite* fontEngine, double scale, QVEFamilyMemo* memo) {
  // A supplementary character travels in its own item kind with its code.
  const bool glyph = item.kind == LG_PIECE_TEXT || item.kind == LG_PIECE_SUPPLEMENTARY;
  if (!glyph || item.character == kLineFeed) return nullptr;
  const QV_BOX box = ItemBox(item, ox, oy);
  // Text that takes no room is kept so that it is drawn, selected and copied.
  if ((box.x1 - box.x0 == 0 && !IsZeroWidthText(static_cast<uint32_t>(item.character))) ||
      box.y1 - box.y0 == 0)
    return nullptr;

  QVEFamilyName family;
  IQVFontEngineLite* own = nullptr;  // the engine that draws it, when not the book's
  switch (item.fontKind) {
    case LG_FONTREF_FAMILY:
    case LG_FONTREF_DATA:
      if (item.fontFamily && *item.fontFamily) {
        if (memo && memo->namedFamily &&
            (memo->namedSeen == item.fontFamily || memo->named == item.fontFamily)) {
          memo->namedSeen = item.fontFamily;
          family = memo->namedFamily;
          break;
        }
        family = std::make_shared<const UnicodeString>(item.fontFamily);
        if (memo) {
          memo->named = item.fontFamily;
          memo->namedFamily = family;
          memo->namedSeen = item.fontFamily;
        }
      }
      break;
    case LG_FONTREF_PATH:
      if (item.fontFamily && fontEngine) {
        const bool glyphs = item.glyphStart >= 0;
        if (memo && memo->engine == fontEngine && memo->glyphs == glyphs &&
            (memo->pathSeen == item.fontFamily || memo->path == item.fontFamily)) {
          memo->pathSeen = item.fontFamily;
          family = memo->family;
          own = memo->drawing;
          break;
        }
        // Glyph ids belong to the very file the layout shaped with, so those
        // draw from a name that holds that file alone; so does a face the
        // book's fonts do not name (an installed face of a script). Such
        // names live in an engine of their own: the faces' family names
        // must not stand in front of the book's and host's registrations.
        const wchar_t* name = glyphs ? nullptr : fontEngine->FindFamilyByAlias(item.fontFamily);
        IQVFontEngineLite* drawing = nullptr;
        if (!name) {
          drawing = QVInstalledFaces::Engine();
          name = QVInstalledFaces::FamilyOf(item.fontFamily);
        }
        if (name && *name) family = std::make_shared<const UnicodeString>(name);
        own = name ? drawing : nullptr;
        if (memo) {
          memo->engine = fontEngine;
          memo->path = item.fontFamily;
          memo->family = family;
          memo->glyphs = glyphs;
          memo->drawing = own;
          memo->pathSeen = item.fontFamily;
        }
      }
      break;
    default:
      break;
  }

  static const HTMLPieceStyle kDefaultStyle;
  const HTMLPieceStyle& style = piece && piece->style ? *piece->style : kDefaultStyle;
  const int32_t subKind = piece ? piece->subKind : 0;
  const double size =
      (subKind == 8 || subKind == 9 ? style.scriptFontSize : style.fontSize) * scale;
  const int32_t flags = subKind == 11
                            ? CalcFontStyleFlags(item.italic ? 1 : 0, item.bold ? 700 : 400)
                            : CalcFontStyleFlags(style.fontStyle, style.fontWeight);
  QVEPlacement placement;
  placement.x = static_cast<float>(ox + item.originX);
  placement.y = static_cast<float>(oy + item.baselineY);
  if (item.rotated[0] == 1) placement.b = kQuarterTurn;
  const int32_t code =
      item.kind == LG_PIECE_SUPPLEMENTARY && item.codePoint != 0 ? item.codePoint : item.character;
  // Moved: each copy of the shared name is an atomic count, once per glyph.
  auto* text = new QVETextEle(box, placement, position, code, item.verticalForm, std::move(family),
                              flags, size, style.color, style.inLink);
  if (item.glyphStart >= 0 && (item.glyphs || item.glyphCount == 0)) {
    text->SetGlyphRun(item.glyphs, item.glyphCount);
  }
  text->SetLevel(item.level);
  if (own) text->SetFontEngine(own);
  return text;
}


}  // namespace QVEPageEleFactory
