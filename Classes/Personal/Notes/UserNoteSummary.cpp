#include "Classes/Personal/Notes/Header/UserNoteSummary.h"

#include <algorithm>

#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"

namespace {

Ref<NSString> Text(const Ref<NSDictionary>& d, const char* key) {
  if (!d) return nullptr;
  auto v = d->objectForKey(NSString::fromUTF8(key));
  if (auto s = as<NSString>(v)) return s;
  return v && !as<NSNull>(v) ? v->description() : nullptr;
}

Ref<UILabel> Label(CGFloat size, CGFloat grey) {
  auto l = UILabel::alloc()->initWithFrame(CGRectZero);
  if (auto f = QVResourceObjects::createFontNamedFzlthWithSize(size)) l->setFont(f);
  l->setTextColor(UIColor::colorWithWhite_alpha(grey, 1));
  l->setBackgroundColor(UIColor::clearColor());
  return l;
}

}  // namespace

namespace NSDictionary_UserNoteSummary {
Ref<NSString> bookID(const Ref<NSDictionary>& d) { return Text(d, "book_id"); }
Ref<NSString> bookTitle(const Ref<NSDictionary>& d) { return Text(d, "book_title"); }
Ref<NSString> bookAuthor(const Ref<NSDictionary>& d) { return Text(d, "author"); }
Ref<NSString> bookEditor(const Ref<NSDictionary>& d) { return Text(d, "editor"); }
Ref<NSString> coverURLString(const Ref<NSDictionary>& d) { return Text(d, "cover_url"); }
NSInteger noteCount(const Ref<NSDictionary>& d) {
  auto t = Text(d, "comment_count");
  return t ? static_cast<NSInteger>(t->longLongValue()) : 0;
}
}  // namespace NSDictionary_UserNoteSummary

Ref<UserNoteSummaryViewCell> UserNoteSummaryViewCell::initWithFrame(CGRect frame) {
  UICollectionViewCell::initWithFrame(frame);
  const CGFloat w = QVLayoutBase::getValuebyIPhone_iPad(84, 135), h = QVLayoutBase::getValuebyIPhone_iPad(112, 180);
  const CGFloat f = QVLayoutBase::getValuebyIPhone_iPad(11, 14);
  cover_ = UIImageView::alloc()->initWithFrame(CGRectMake(4, 4, w, h));
  cover_->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(0.85, 0.83, 0.8, 1));
  cover_->setImage(UIImage::imageNamed("common_cover_default"_ns));
  title_ = Label(f, 0.2);
  title_->setFrame(CGRectMake(0, h + 8 + 5, w + 8, 2 * f + 10));
  title_->setNumberOfLines(2);
  title_->setTextAlignment(NSTextAlignmentCenter);
  count_ = Label(f, 0.6);
  count_->setFrame(CGRectMake(0, h + 8 + 5 + 2 * f + 10 + 5, w + 8, f + 3));
  count_->setTextAlignment(NSTextAlignmentCenter);
  contentView()->addSubview(cover_);
  contentView()->addSubview(title_);
  contentView()->addSubview(count_);
  return self();
}

void UserNoteSummaryViewCell::setNoteSummaryInfo(const Ref<NSDictionary>& info) {
  auto title = NSDictionary_UserNoteSummary::bookTitle(info);
  title_->setText(title ? title : NSString::string());
  count_->setText(NSString::stringWithFormat("%ld", static_cast<long>(NSDictionary_UserNoteSummary::noteCount(info))));
}

Ref<UserNoteDetailHeadCell> UserNoteDetailHeadCell::initWithFrame(CGRect frame) {
  UICollectionViewCell::initWithFrame(frame);
  const CGFloat m = 15;
  cover_ = UIImageView::alloc()->initWithFrame(CGRectMake(m, m, 60, 80));
  cover_->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(0.85, 0.83, 0.8, 1));
  title_ = Label(QVLayoutBase::getValuebyIPhone_iPad(15, 17), 0.2);
  author_ = Label(QVLayoutBase::getValuebyIPhone_iPad(12, 14), 0.5);
  count_ = Label(QVLayoutBase::getValuebyIPhone_iPad(12, 14), 0.6);
  for (const auto& l : {title_, author_, count_}) contentView()->addSubview(l);
  contentView()->addSubview(cover_);
  return self();
}

// Cells are made at no size and sized later.
void UserNoteDetailHeadCell::layoutSubviews() {
  UICollectionViewCell::layoutSubviews();
  const CGFloat m = 15, x = m + 60 + 12, w = std::max<CGFloat>(0, bounds().size.width - x - m);
  title_->setFrame(CGRectMake(x, m, w, 24));
  author_->setFrame(CGRectMake(x, m + 30, w, 20));
  count_->setFrame(CGRectMake(x, m + 56, w, 20));
}

void UserNoteDetailHeadCell::setNoteSummaryInfo_noteCount(const Ref<NSDictionary>& info, NSInteger count) {
  auto title = NSDictionary_UserNoteSummary::bookTitle(info);
  auto author = NSDictionary_UserNoteSummary::bookAuthor(info);
  if (!author || author->length() == 0) author = NSDictionary_UserNoteSummary::bookEditor(info);
  title_->setText(title ? title : NSString::string());
  author_->setText(author ? author : NSString::string());
  count_->setText(NSString::stringWithFormat("%ld", static_cast<long>(count)));
}
