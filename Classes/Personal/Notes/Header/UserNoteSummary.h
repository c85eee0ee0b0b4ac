// A book's note-summary record as the notes screens read it, and the two
// cells that show one: the grid cell (cover, title, count) and the head of
// a book's notes.
#pragma once

#include "Platform/UIKit/Header/UIKit.h"

namespace NSDictionary_UserNoteSummary {
Ref<NSString> bookID(const Ref<NSDictionary>& d);      // "book_id"
Ref<NSString> bookTitle(const Ref<NSDictionary>& d);   // "book_title"
Ref<NSString> bookAuthor(const Ref<NSDictionary>& d);  // "author"
Ref<NSString> bookEditor(const Ref<NSDictionary>& d);  // "editor"
Ref<NSString> coverURLString(const Ref<NSDictionary>& d);  // "cover_url"
NSInteger noteCount(const Ref<NSDictionary>& d);       // "comment_count"
}  // namespace NSDictionary_UserNoteSummary

inline constexpr NSConstantString kUserNoteSummaryViewCellIdentifier{"UserNoteSummaryViewCellIndentifier"};
inline constexpr NSConstantString kUserNoteDetailHeadCellIdentifier{"UserNoteDetailHeadCellIndentifier"};

class UserNoteSummaryViewCell : public UICollectionViewCell {
  NS_CLASS(UserNoteSummaryViewCell, UICollectionViewCell)
 public:
  Ref<UserNoteSummaryViewCell> initWithFrame(CGRect frame);
  void setNoteSummaryInfo(const Ref<NSDictionary>& info);
  const Ref<UIImageView>& imageViewCover() const { return cover_; }
  const Ref<UILabel>& labelTitle() const { return title_; }
  const Ref<UILabel>& labelCount() const { return count_; }

 private:
  Ref<UIImageView> cover_;
  Ref<UILabel> title_, count_;
};

class UserNoteDetailHeadCell : public UICollectionViewCell {
  NS_CLASS(UserNoteDetailHeadCell, UICollectionViewCell)
 public:
  Ref<UserNoteDetailHeadCell> initWithFrame(CGRect frame);
  void setNoteSummaryInfo_noteCount(const Ref<NSDictionary>& info, NSInteger count);
  void layoutSubviews() override;
  const Ref<UILabel>& labelTitle() const { return title_; }
  const Ref<UILabel>& labelCount() const { return count_; }

 private:
  Ref<UIImageView> cover_;
  Ref<UILabel> title_, author_, count_;
};
