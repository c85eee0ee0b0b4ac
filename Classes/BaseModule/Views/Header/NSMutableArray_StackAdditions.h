// Stack and queue operations on a mutable array. Reading and removing from
// an empty array answer nil and change nothing.
#pragma once

#include "Platform/Foundation/Header/NSArray.h"

namespace NSMutableArray_StackAdditions {
inline void push(const Ref<NSMutableArray>& a, const id& object) { a->addObject(object); }
inline id top(const Ref<NSMutableArray>& a) { return a->lastObject(); }
inline id pop(const Ref<NSMutableArray>& a) {
  id last = a->lastObject();
  if (last) a->removeLastObject();
  return last;
}
}  // namespace NSMutableArray_StackAdditions

namespace NSMutableArray_QueueAdditions {
inline void enqueue(const Ref<NSMutableArray>& a, const id& object) { a->addObject(object); }
inline id peek(const Ref<NSMutableArray>& a) { return a->firstObject(); }
inline id dequeue(const Ref<NSMutableArray>& a) {
  id first = a->firstObject();
  if (first) a->removeObjectAtIndex(0);
  return first;
}
}  // namespace NSMutableArray_QueueAdditions
