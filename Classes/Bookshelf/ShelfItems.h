// A list's items as a vector owned by the loop, so a range-for over a list
// a call answers keeps the list alive.
#pragma once

#include <vector>

#include "Platform/Foundation/Header/NSArray.h"

inline std::vector<id> ShelfItems(const Ref<NSArray>& list) {
  return list ? std::vector<id>(list->begin(), list->end()) : std::vector<id>{};
}
