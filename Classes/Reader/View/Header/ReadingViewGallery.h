// What the page turner asks of a gallery viewer found under a drag: a
// gallery that can still move that way takes the drag from the page.
#pragma once

#include "Platform/Foundation/Header/NSObject.h"

class ReadingViewGallerySide : public virtual NSProtocol {
 public:
  // YES once the gallery shows its last picture in the drag's direction.
  virtual bool isReachSideSwipLeft(bool left) = 0;
};
