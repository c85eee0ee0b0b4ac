// The end-of-book page of a store book: the book's score stars, its
// comments and related books. This is its least form: the star row and the
// related-books strip laid out for the page's frame.
#pragma once

#include <vector>

#include "Classes/Fiction/Header/ReadingFictionDatasource.h"
#include "Platform/UIKit/Header/UIView.h"

class ReadingCommentPage : public UIView {
  NS_CLASS(ReadingCommentPage, UIView)
 public:
  // The page as its interface file lays it out, before setup.
  static Ref<ReadingCommentPage> commentPageFromInterfaceFile();
  Ref<ReadingCommentPage> initWithFrame(CGRect frame);
  Ref<ReadingFictionDatasource> fictionDatasource() const { return fiction_.lock(); }
  void setFictionDatasource(const Weak<ReadingFictionDatasource>& f) { fiction_ = f; }
  bool singlePageInIPad() const { return singlePage_; }
  void setSinglePageInIPad(bool single) { singlePage_ = single; }
  // Builds the stars and the strip for the current frame.
  void setup();
  void resetRelatedBooksView();
  const std::vector<Ref<UIView>>& stars() const { return stars_; }
  const Ref<UIView>& relatedBooksView() const { return related_; }
  int setupCount() const { return setups_; }
  int resetCount() const { return resets_; }

 private:
  Weak<ReadingFictionDatasource> fiction_;
  bool singlePage_ = false;
  std::vector<Ref<UIView>> stars_;
  Ref<UIView> related_;
  int setups_ = 0, resets_ = 0;
};
