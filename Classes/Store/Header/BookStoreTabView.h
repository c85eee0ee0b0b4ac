// A view of the store with nothing of its own: made with a frame it is a
// plain view.
#pragma once

#include "Platform/UIKit/Header/UIView.h"

class BookStoreTabView : public UIView {
  NS_CLASS(BookStoreTabView, UIView)
 public:
  Ref<BookStoreTabView> initWithFrame(CGRect frame) {
    UIView::initWithFrame(frame);
    return std::static_pointer_cast<BookStoreTabView>(self());
  }
};
