// A view whose content is drawn by a block its owner sets; without a block
// it draws nothing of its own. Main thread.
#pragma once

#include <functional>

#include "Platform/UIKit/Header/UIView.h"

class QVCustomBackgroundView : public UIView {
  NS_CLASS(QVCustomBackgroundView, UIView)
 public:
  // The view's bounds and the rectangle to redraw.
  using DrawingBlock = std::function<void(CGRect bounds, CGRect rect)>;

  const DrawingBlock& drawingBlock() const { return drawingBlock_; }
  // Keeps a copy and asks for a redraw.
  void setDrawingBlock(DrawingBlock block);
  void drawRect(CGRect rect) override;

 private:
  DrawingBlock drawingBlock_;
};
