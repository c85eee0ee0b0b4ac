// The end-of-book page of a bought store book or serial: the title and
// whether the book is finished, five stars to rate it (posted 2 s after the
// last change, the outcome shown 1.5 s), a button to the book's comments on
// its store page, and a strip of related books that open their own pages.
//
// The page reaches the navigation and the open book through the hooks the
// app installs (setNavigator). The earlier score and the related books are
// fetched off the main thread; the service-id exchange of a post runs on a
// worker and the post itself on the main thread. Views: main thread.
#pragma once

#include <functional>
#include <vector>

#include "Classes/BaseModule/Scorecard/Header/QVScorecard.h"
#include "Classes/Fiction/Header/ReadingFictionDatasource.h"
#include "Platform/Foundation/Header/NSRunLoop.h"
#include "Platform/UIKit/Header/UIKit.h"

class ReadingCommentPage : public UIView {
  NS_CLASS(ReadingCommentPage, UIView)
 public:
  // What the page asks of the app (Classes/App installs it).
  struct Navigator {
    std::function<Ref<NSString>()> currentBookId;
    std::function<void(const Ref<NSString>& bookID, NSInteger navIndex, bool isFiction)> showBuyBookView;
    std::function<void(const Ref<NSString>& from, const Ref<NSString>& to, bool fromFiction, bool toFiction)>
        showBuyBookViewFromBookToBook;
    std::function<void(NSInteger tag)> requestViewChangeByTag;
  };
  static void setNavigator(Navigator navigator);
  static constexpr NSInteger kSignInTag = 6;
  static constexpr double kPostDelay = 2.0;
  static constexpr float kResultSeconds = 1.5f;

  static void registerMethods(NSMethodTable& t);
  // The page as its interface file lays it out, before setup.
  static Ref<ReadingCommentPage> commentPageFromInterfaceFile();
  Ref<ReadingCommentPage> initWithFrame(CGRect frame);
  ~ReadingCommentPage() override;

  Ref<ReadingFictionDatasource> fictionDatasource() const { return fiction_.lock(); }
  void setFictionDatasource(const Weak<ReadingFictionDatasource>& f) { fiction_ = f; }
  bool singlePageInIPad() const { return singlePage_; }
  void setSinglePageInIPad(bool single) { singlePage_ = single; }

  void setup();
  void resetRelatedBooksView();
  void adjustColorSchemeByTheme();
  Ref<NSString> getCurrentBookId() const;
  void getLastScore();
  void getRecommnetBooks();
  void showRelatedBooks(const Ref<NSArray>& books);
  static Ref<NSString> getHintByScore(NSInteger index);
  bool checkUserState(const Ref<NSString>& bookID);
  void onScoreValueChanged(const Ref<NSNotification>& note);
  void onTimer(const Ref<NSTimer>& timer);
  void addBookScore(const Ref<NSString>& bookID);
  void onPostTap(const id& sender);
  void onTap(const Ref<UIGestureRecognizer>& tap);
  void popCommentResultInfo_onCancel(const Ref<NSDictionary>& answer, std::function<void()> onCancel);
  void layoutSubviews() override;

  // The strip's layout for the page's form.
  struct StripLayout {
    double height, itemWidth, itemHeight, coverWidth, coverHeight, frameWidth, frameHeight, left, gap, top, allowance,
        titleSize;
  };
  StripLayout stripLayout() const;

  const Ref<UILabel>& labelBookName() const { return labelBookName_; }
  const Ref<UILabel>& labelBookStatus() const { return labelBookStatus_; }
  const Ref<UILabel>& labelTitle() const { return labelTitle_; }
  const Ref<QVScorecard>& qvScore() const { return qvScore_; }
  const Ref<UILabel>& labelHint() const { return labelHint_; }
  const Ref<UIButton>& btnPost() const { return btnPost_; }
  const Ref<UIView>& relatedBooksView() const { return relatedBooksView_; }
  const Ref<UILabel>& relatedBooksLabel() const { return relatedBooksLabel_; }
  const Ref<UIScrollView>& relatedBooksContainer() const { return relatedBooksContainer_; }
  const Ref<UIView>& tempView() const { return tempView_; }
  const Ref<UITapGestureRecognizer>& tapGestureRecognizer() const { return tapGestureRecognizer_; }
  Ref<NSArray> relatedBooks() const { return relatedBooks_; }
  bool isFictionBook() const { return isFictionBook_; }
  const Ref<NSTimer>& timer() const { return timer_; }
  int setupCount() const { return setups_; }
  int resetCount() const { return resets_; }

 private:
  Weak<ReadingFictionDatasource> fiction_;
  bool singlePage_ = false;
  bool isFictionBook_ = false;
  Ref<UILabel> labelBookName_, labelBookStatus_, labelTitle_, labelHint_, relatedBooksLabel_;
  Ref<QVScorecard> qvScore_;
  Ref<UIButton> btnPost_;
  Ref<UIView> viewContainer_, relatedBooksView_, tempView_;
  Ref<UIImageView> backgroundImageView_;
  Ref<UIScrollView> relatedBooksContainer_;
  Ref<UITapGestureRecognizer> tapGestureRecognizer_;
  Ref<NSArray> relatedBooks_;
  Ref<NSTimer> timer_;
  int setups_ = 0, resets_ = 0;
};
