// The export of one book's digests to the note service: one note per book
// in the app's notebook, found again by the book marker at its end, made,
// replaced or, when the book has no digests left, deleted. The work runs
// in the SDK's completions on the main thread; progress, results and the
// sign-in show on the given screen, or nowhere for an automatic export.
#pragma once

#include <functional>

#include "Platform/Foundation/Header/NSArray.h"
#include "Platform/Foundation/Header/NSError.h"
#include "Platform/Foundation/Header/NSObject.h"
#include "Platform/Foundation/Header/NSString.h"

class UIView;
class UIViewController;

// The note's subject and body come from the reading data's export texts,
// which sit in a module above this one; it installs them here.
struct QVEvernoteHelperTexts {
  std::function<Ref<NSString>(const Ref<NSString>& title, const Ref<NSString>& author, const Ref<NSString>& editor)>
      subject;
  std::function<Ref<NSString>(const Ref<NSArray>& items, const Ref<NSString>& title, const Ref<NSString>& author)> body;
  static QVEvernoteHelperTexts& shared();
};

class QVEvernoteHelper : public NSObject {
  NS_CLASS(QVEvernoteHelper, NSObject)
 public:
  // The text before the book id in the marker, and the marker's look.
  static constexpr const char* kBookMarkerFormat = "sorvelbookid:%@";
  static constexpr NSUInteger kTitleMaxLength = 255;

  Ref<QVEvernoteHelper> initWithBookId_title_author_andEditor(const Ref<NSString>& bookId, const Ref<NSString>& title,
                                                              const Ref<NSString>& author, const Ref<NSString>& editor);
  void setBookId(const Ref<NSString>& v) { bookId_ = v; }
  void setBookTitle(const Ref<NSString>& v) { bookTitle_ = v; }
  void setBookAuthor(const Ref<NSString>& v) { bookAuthor_ = v; }
  void setBookEditor(const Ref<NSString>& v) { bookEditor_ = v; }
  // Digests and chapter titles in their order; none removes the note.
  void setDigests(const Ref<NSArray>& v) { digests_ = v; }
  void setViewController(const std::shared_ptr<UIViewController>& v) { viewController_ = v; }

  const Ref<NSString>& bookId() const { return bookId_; }
  const Ref<NSString>& bookTitle() const { return bookTitle_; }
  const Ref<NSString>& bookAuthor() const { return bookAuthor_; }
  const Ref<NSString>& bookEditor() const { return bookEditor_; }
  const Ref<NSArray>& digests() const { return digests_; }
  std::shared_ptr<UIViewController> viewController() const { return viewController_.lock(); }

  // Returns at once; nil: silently (automatic export).
  void exprotByEverNoteWithViewController(const std::shared_ptr<UIViewController>& controller);
  Ref<NSString> digestSubject() const;
  Ref<NSString> digestBody() const;
  // Trimmed, controls and line or paragraph separators as blanks, at most
  // maxLength UTF-16 units (the first ones and the last character, never
  // half a surrogate pair); nil when nothing is left.
  static Ref<NSString> nomalizedString_maxLenght(const Ref<NSString>& text, NSUInteger maxLength);
  // The note's ENML: declaration, document type, body and book marker.
  Ref<NSString> enmlContent() const;
  // The marker's text and the search that finds it: the id taken as it is,
  // so no id reaches another book's note.
  static Ref<NSString> bookMarkerText(const Ref<NSString>& bookId);
  static Ref<NSString> bookMarkerSearch(const Ref<NSString>& bookId);
  void createNoteWithNoteBookId_infoInView(const Ref<NSString>& notebookGuid, const Ref<UIView>& view);
  void handleEvernoteError(const Ref<NSError>& error);
  void handleEvernoteError_retryBlock(const Ref<NSError>& error, std::function<void()> retry);

 private:
  Ref<NSString> bookId_, bookTitle_, bookAuthor_, bookEditor_;
  Ref<NSArray> digests_;
  std::weak_ptr<UIViewController> viewController_;
};
