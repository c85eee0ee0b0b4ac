// The bar over the top of the shelf while it is edited: cancel, done and
// select-all buttons and a title. Its owner shows and hides the buttons.
#pragma once

#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/UIKit/Header/UIView.h"

class BookShelfEditTopBar;

class BookShelfEditTopBarDelegate : public virtual NSProtocol {
 public:
  virtual void bookShelfEditTopBarDidClickCancelButton(const Ref<BookShelfEditTopBar>& bar) = 0;
  virtual void bookShelfEditTopBarDidClickDoneButton(const Ref<BookShelfEditTopBar>& bar) = 0;
  virtual void bookShelfEditTopBarDidClickSelectAllButton(const Ref<BookShelfEditTopBar>& bar) = 0;
};

class BookShelfEditTopBar : public UIView {
  NS_CLASS(BookShelfEditTopBar, UIView)
 public:
  // Builds the content within the current bounds; once, after the frame is set.
  void initialize();

  const Ref<UIButton>& cancelButton() const { return cancelButton_; }
  const Ref<UIButton>& doneButton() const { return doneButton_; }
  const Ref<UIButton>& selectAllButton() const { return selectAllButton_; }
  const Ref<UILabel>& titleLabel() const { return titleLabel_; }
  Weak<BookShelfEditTopBarDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<BookShelfEditTopBarDelegate>& d) { delegate_ = d; }

  void onCancelButtonClick(const id& sender);
  void onDoneButtonClick(const id& sender);
  void onSelectAllButtonClick(const id& sender);

  static void registerMethods(NSMethodTable& t);

 private:
  Ref<UIButton> cancelButton_, doneButton_, selectAllButton_;
  Ref<UILabel> titleLabel_;
  Weak<BookShelfEditTopBarDelegate> delegate_;
};
