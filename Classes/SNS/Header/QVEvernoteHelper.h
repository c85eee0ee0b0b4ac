// The export of a book's digests to the note service, as far as the reader
// asks: the book, its digests and each export request are kept; the note
// service's own screens and client are not here.
#pragma once

#include "Platform/Foundation/Header/NSArray.h"
#include "Platform/Foundation/Header/NSObject.h"
#include "Platform/Foundation/Header/NSString.h"

class UIViewController;

class QVEvernoteHelper : public NSObject {
  NS_CLASS(QVEvernoteHelper, NSObject)
 public:
  void setBookId(const Ref<NSString>& v) { bookId_ = v; }
  void setBookTitle(const Ref<NSString>& v) { bookTitle_ = v; }
  void setBookAuthor(const Ref<NSString>& v) { bookAuthor_ = v; }
  void setBookEditor(const Ref<NSString>& v) { bookEditor_ = v; }
  void setDigests(const Ref<NSArray>& v) { digests_ = v; }
  // Records the request with the screen it would present from.
  void exprotByEverNoteWithViewController(const std::shared_ptr<UIViewController>& controller);

  const Ref<NSString>& bookId() const { return bookId_; }
  const Ref<NSString>& bookTitle() const { return bookTitle_; }
  const Ref<NSString>& bookAuthor() const { return bookAuthor_; }
  const Ref<NSString>& bookEditor() const { return bookEditor_; }
  const Ref<NSArray>& digests() const { return digests_; }
  int exportCount() const { return exports_; }
  std::shared_ptr<UIViewController> lastController() const { return lastController_.lock(); }

 private:
  Ref<NSString> bookId_, bookTitle_, bookAuthor_, bookEditor_;
  Ref<NSArray> digests_;
  int exports_ = 0;
  std::weak_ptr<UIViewController> lastController_;
};
