// The book-share view of the own feed: a bar with close and send, the
// book's cover, title and author, and a comment field.
#pragma once

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Classes/BaseModule/PlaceHolder/Header/UIPlaceHolderTextView.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UILabel.h"

class ShareBookViewController;

class ShareBookViewDelegate : public virtual NSProtocol {
 public:
  virtual void shareBookViewController_shareBookWithComment(const Ref<ShareBookViewController>& view,
                                                            const Ref<NSString>& comment) = 0;
  virtual void cancelShareBook(const Ref<ShareBookViewController>& view) = 0;
};

class ShareBookViewController : public QVViewController {
  NS_CLASS(ShareBookViewController, QVViewController)
 public:
  Weak<ShareBookViewDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<ShareBookViewDelegate>& d) { delegate_ = d; }
  Ref<UIImage> bookCover() const { return bookCover_; }
  void setBookCover(const Ref<UIImage>& image);
  Ref<NSString> bookTitle() const { return bookTitle_; }
  void setBookTitle(const Ref<NSString>& title);
  Ref<NSString> bookAuthor() const { return bookAuthor_; }
  void setBookAuthor(const Ref<NSString>& author);

  const Ref<UIImageView>& coverView() const { return coverView_; }
  const Ref<UILabel>& titleLabel() const { return titleLabel_; }
  const Ref<UILabel>& authorLabel() const { return authorLabel_; }
  const Ref<UIPlaceHolderTextView>& commentView() const { return commentView_; }
  const Ref<UIButton>& closeButton() const { return close_; }
  const Ref<UIButton>& sendButton() const { return send_; }

  void viewDidLoad() override;
  void onOnSend();
  void onClose();
  bool prefersStatusBarHidden() override;

  static void registerMethods(NSMethodTable& t);

 private:
  Weak<ShareBookViewDelegate> delegate_;
  Ref<UIImage> bookCover_;
  Ref<NSString> bookTitle_, bookAuthor_;
  Ref<UIImageView> coverView_;
  Ref<UILabel> titleLabel_, authorLabel_, barTitle_;
  Ref<UIPlaceHolderTextView> commentView_;
  Ref<UIButton> close_, send_;
};
