#pragma once
// Vector outlines of boxes with rounded corners as segment lists, and the
// dash intervals of dotted and dashed borders.
#include <cstdint>
#include <vector>

#include "Engine/Kernel/Text/Header/QvBox.h"
#include "Engine/Output/Header/QvOutputTypes.h"

class IQVOutputPath;
class IQVOutputSystem;

enum QVEPathSegmentType : int32_t {
  QVE_SEG_MOVE = 0,
  QVE_SEG_LINE = 1,
  QVE_SEG_QUAD = 2,
  QVE_SEG_CUBIC = 3,
};

struct QVEPathSegment {
  int32_t type = QVE_SEG_MOVE;
  QV_POS point{0, 0};
  QV_POS control1{0, 0};  // quadratic control, or first cubic control
  QV_POS control2{0, 0};  // second cubic control
};

// (horizontal, vertical) radius pairs: top-left, top-right, bottom-right,
// bottom-left.
struct QVECornerRadii {
  double r[8] = {0, 0, 0, 0, 0, 0, 0, 0};
};

namespace QVEPath {

void Translate(std::vector<QVEPathSegment>* segments, double dx, double dy);
// A new path (owned by the caller) replaying the segments; null for a null
// system or an empty list.
IQVOutputPath* ToOutputPath(IQVOutputSystem* system, const std::vector<QVEPathSegment>& segments);
// On and off intervals of a dotted (style 2: 1 x width) or dashed (style 3:
// 3 x width) border; 0 for any other style.
void ArcControlFactor(int32_t borderStyle, double out[2], double borderWidth);
// Scales corners whose radii overflow an edge so that they keep their shape.
void ClampCornerRadii(const QV_BOX& box, QVECornerRadii* radii);
// The plain rectangle outline; nothing for a single-point box.
void AddRoundedBox(const QV_BOX& box, std::vector<QVEPathSegment>* segments);
// Nine segments, corners as quadratic curves with the box corner as control.
void AddRoundedBoxWithRadii(const QV_BOX& box, const QVECornerRadii& radii,
                            std::vector<QVEPathSegment>* segments);

}  // namespace QVEPath
