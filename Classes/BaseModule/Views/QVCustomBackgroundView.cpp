#include "Classes/BaseModule/Views/Header/QVCustomBackgroundView.h"

void QVCustomBackgroundView::setDrawingBlock(DrawingBlock block) {
  drawingBlock_ = std::move(block);
  setNeedsDisplay();
}

void QVCustomBackgroundView::drawRect(CGRect rect) {
  // A copy, so a block that replaces itself while drawing stays alive.
  if (DrawingBlock block = drawingBlock_) block(bounds(), rect);
}
