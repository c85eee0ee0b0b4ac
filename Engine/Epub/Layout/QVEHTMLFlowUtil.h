// Small flow-position and structure helpers the block layouts share.
#pragma once

#include "Engine/Epub/Layout/Header/QVEHTMLLayout.h"
#include "Engine/Epub/PageElements/Header/QVEBlockEle.h"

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

// Takes an element that placed nothing out of parent (when there is one);
// a kept element is stamped with its node and where the flow goes on.
template <typename E>
void DropEmptyOrStamp(QVEBlockEle* parent, E** element, const QVEHTMLStructureNode* node,
                      const QV_FLOWPOSITION& end) {
  if (*element && parent && (*element)->IsEmpty()) {
    parent->RemoveChild(*element);
    *element = nullptr;
  }
  if (*element) {
    (*element)->SetNode(node);
    (*element)->SetEnd(end);
    (*element)->SetLayoutEnd(end);
  }
}

}  // namespace QVEFlowUtil
