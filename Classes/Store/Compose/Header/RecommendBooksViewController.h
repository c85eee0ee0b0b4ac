// The recommendation composer a store page opens with "beginEditFeed": a
// text and the books recommended, added one at a time through the book
// picker. Send (with at least one book) and cancel hand the page's content
// back with "text" (the typed text) and "books" (the chosen store records,
// each once) to the delegate, which closes the composer. Main thread.
#pragma once

#include <vector>

#include "Classes/BaseModule/Header/QVViewController.h"
#include "Classes/BaseModule/PlaceHolder/Header/UIPlaceHolderTextView.h"
#include "Classes/Store/Compose/Header/SelectBookViewController.h"
#include "Platform/UIKit/Header/UIButton.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UILabel.h"

class RecommendBooksViewController;

class RecommendBooksViewControllerDelegate : public virtual NSProtocol {
 public:
  virtual void recommendBooksViewController_sendData(const Ref<RecommendBooksViewController>& composer,
                                                     const Ref<NSDictionary>& data) = 0;
  virtual void recommendBooksViewController_cancelWithData(const Ref<RecommendBooksViewController>& composer,
                                                           const Ref<NSDictionary>& data) = 0;
};

class RecommendBooksViewController : public QVViewController,
                                     public SelectBookViewControllerDelegate,
                                     public UITextViewDelegate {
  NS_CLASS(RecommendBooksViewController, QVViewController)
 public:
  static constexpr NSUInteger kMaxBooks = 20;
  static void registerMethods(NSMethodTable& t);

  // The page's JSON object ("text", when a text, starts the text view).
  Ref<RecommendBooksViewController> initWithContent(const Ref<NSDictionary>& content);

  Ref<RecommendBooksViewControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const Weak<RecommendBooksViewControllerDelegate>& d) { delegate_ = d; }

  void viewDidLoad() override;
  void onAddBookButtonClick(const id& sender);
  void onSendButtonClick(const id& sender);
  void onCancelButtonClick(const id& sender);
  void selectBookViewController_didSelectBook(const Ref<SelectBookViewController>& picker,
                                              const Ref<NSDictionary>& book) override;
  void selectBookViewControllerCancelButtonDidClick(const Ref<SelectBookViewController>& picker) override;
  // Adds a chosen record (once per "id", at most kMaxBooks).
  void addRecommendBook(const Ref<NSDictionary>& book);
  // The content with the current "text" and "books".
  Ref<NSDictionary> currentData() const;

  const Ref<NSMutableArray>& books() const { return books_; }
  const Ref<UIButton>& cancelButton() const { return cancelButton_; }
  const Ref<UIButton>& sendButton() const { return sendButton_; }
  const Ref<UIButton>& addBookButton() const { return addBookButton_; }
  const Ref<UIPlaceHolderTextView>& contentTextView() const { return contentTextView_; }
  const std::vector<Ref<UIView>>& bookRows() const { return bookRows_; }
  const Ref<SelectBookViewController>& picker() const { return picker_; }

 private:
  void layoutBooks();
  Weak<RecommendBooksViewControllerDelegate> delegate_;
  Ref<NSDictionary> content_;
  Ref<NSMutableArray> books_;
  Ref<UIView> toolbarView_;
  Ref<UILabel> titleLabel_;
  Ref<UIButton> cancelButton_, sendButton_, addBookButton_;
  Ref<UIPlaceHolderTextView> contentTextView_;
  std::vector<Ref<UIView>> bookRows_;
  Ref<SelectBookViewController> picker_;
};
