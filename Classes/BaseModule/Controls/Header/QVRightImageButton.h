// A button whose image sits right of its title, same gap and extent as the
// platform's image-then-title layout. Main thread.
#pragma once

#include "Platform/UIKit/Header/UIButton.h"

class QVRightImageButton : public UIButton {
  NS_CLASS(QVRightImageButton, UIButton)
 public:
  void layoutSubviews() override;
};
