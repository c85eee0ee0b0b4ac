#include "Classes/App/Header/WebPageViewController.h"

#include "Platform/Graphics/Header/UIColor.h"

void QVPersonalMenuViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  view()->setBackgroundColor(UIColor::colorWithWhite_alpha(0.97, 1));
}
