#pragma once
// Makes page elements of laid-out items; the caller adds them to a block.
#include <cstdint>

#include "Engine/Epub/PageElements/Header/QVEPageElement.h"

struct LG_LAYOUTITEM;
struct HTMLContentPiece;
class QVETextEle;

// Stands where a line feed or an object without an element was, so that hit
// tests still find a position there. Never drawn.
class QVEInvisibleEle : public QVEPageAtomElement {
 public:
  QVEInvisibleEle(const QV_BOX& box, const QVEPlacement& placement,
                  const QV_FLOWPOSITION& position, int32_t character);
  int32_t Render(IQVOutputSystem*, QvPaintContext, const QVE_RENDER_OPTION*, int32_t) override {
    return 0;
  }
  int32_t RenderInRect(IQVOutputSystem*, QvPaintContext, const QVE_RENDER_OPTION*, int32_t,
                       const QV_BOX&) override {
    return 0;
  }
  void SetVisible(uint8_t) override { visible_ = 0; }
};

namespace QVEPageEleFactory {
// The box of an item moved by the page origin.
QV_BOX ItemBox(const LG_LAYOUTITEM& item, double ox, double oy);
// A text element, or null for an item that is no glyph, a line feed or an
// empty box.
QVETextEle* CreateText(const LG_LAYOUTITEM& item, const HTMLContentPiece* piece,
                       const QV_FLOWPOSITION& position, double ox, double oy,
                       IQVFontEngineLite* fontEngine, double scale, QVEFamilyMemo* memo = nullptr);
// Scale of a placement that fits `extent` pixels into `side`; a missing
// pixel size gives 1.
float PlacementScale(double side, uint32_t extent);
}  // namespace QVEPageEleFactory
