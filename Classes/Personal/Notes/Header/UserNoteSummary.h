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
// "%ld条" of noteCount.
Ref<NSString> noteCountString(const Ref<NSDictionary>& d);
// The picture for a book without a cover, by the format its title would
// have as a file name ("v3_format_txt_cover", "..._pdf_", "..._epub_",
// else "bookcover_default").
Ref<NSString> defaultBookCoverName(const Ref<NSDictionary>& d);
Ref<UIImage> defaultBookCover(const Ref<NSDictionary>& d);
// The store cover size: "m" on the iPad and while offline, else "s".
Ref<NSString> coverSpec(const Ref<NSDictionary>& d);
// The store cover URL in that size, or nil without one.
Ref<NSString> coverURLStringWithSpec(const Ref<NSDictionary>& d);
}  // namespace NSDictionary_UserNoteSummary

inline constexpr NSConstantString kUserNoteSummaryViewCellIdentifier{"UserNoteSummaryViewCellIndentifier"};
inline constexpr NSConstantString kUserNoteDetailHeadCellIdentifier{"UserNoteDetailHeadCellIndentifier"};

class UserNoteSummaryViewCell : public UICollectionViewCell {
  NS_CLASS(UserNoteSummaryViewCell, UICollectionViewCell)
 public:
  Ref<UserNoteSummaryViewCell> initWithFrame(CGRect frame);
  void setNoteSummaryInfo(const Ref<NSDictionary>& info);
  // Fits the cover's picture into the cover box: the whole picture, centred
  // across and standing on the box's bottom, the frame picture around it.
  void resizeCover();
  const Ref<UIImageView>& imageViewCover() const { return cover_; }
  const Ref<UIImageView>& maskView() const { return mask_; }
  const Ref<UILabel>& labelTitle() const { return title_; }
  const Ref<UILabel>& labelCount() const { return count_; }

 private:
  Ref<UIImageView> cover_, mask_;
  Ref<UILabel> title_, count_;
};

class UserNoteDetailHeadCell : public UICollectionViewCell {
  NS_CLASS(UserNoteDetailHeadCell, UICollectionViewCell)
 public:
  Ref<UserNoteDetailHeadCell> initWithFrame(CGRect frame);
  void setNoteSummaryInfo_noteCount(const Ref<NSDictionary>& info, NSInteger count);
  void layoutSubviews() override;
  void updateTitleAndAuthorViews();
  const Ref<UILabel>& labelTitle() const { return title_; }
  const Ref<UILabel>& labelAuthor() const { return author_; }
  const Ref<UILabel>& labelCount() const { return count_; }
  const Ref<UIImageView>& imageViewCover() const { return cover_; }

 private:
  Ref<UIImageView> cover_;
  Ref<UIView> text_;
  Ref<UILabel> title_, author_, count_;
  Ref<NSDictionary> info_;
};
