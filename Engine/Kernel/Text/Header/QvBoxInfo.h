// One character of a laid-out page as text iterators report it: its box,
// its character and its reading position.
#pragma once

#include <cstdint>

#include "Engine/Kernel/Text/Header/QvBox.h"
#include "Engine/Kernel/Text/Header/QvFlowPosition.h"

struct QVE_BOX_INFO {
  QV_BOX box;
  int32_t value = 0;
  QV_FLOWPOSITION position;
};
