// Small flow-position and structure helpers the block layouts share.
#pragma once

#include "Engine/Epub/Layout/Header/QVEHTMLLayout.h"

namespace QVEFlowUtil {

inline QV_FLOWPOSITION Later(const QV_FLOWPOSITION& a, const QV_FLOWPOSITION& b) {
  return a < b ? b : a;
}
inline QV_FLOWPOSITION Earlier(const QV_FLOWPOSITION& a, const QV_FLOWPOSITION& b) {
  return a < b ? a : b;
}

// The opening node of an element (its closing node is the partner).
inline bool IsElementStart(const QVEHTMLStructureNode* n) {
  return n && n->phase == 1 && n->partner;
}

// Moves the area's top down to y, its polylines cut with it.
inline void MoveTop(QVEBoundary* area, double y) {
  area->box.y0 = y;
  QVECutAreaEdges(area);
}

}  // namespace QVEFlowUtil
