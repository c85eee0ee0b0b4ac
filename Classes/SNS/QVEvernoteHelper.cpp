#include "Classes/SNS/Header/QVEvernoteHelper.h"

void QVEvernoteHelper::exprotByEverNoteWithViewController(const std::shared_ptr<UIViewController>& controller) {
  ++exports_;
  lastController_ = controller;
}
