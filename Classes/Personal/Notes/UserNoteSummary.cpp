#include "Classes/Personal/Notes/Header/UserNoteSummary.h"

#include <algorithm>
#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/BaseModule/Categories/Header/NSDictionary_QvAnswer.h"
#include "Classes/BaseModule/Categories/Header/NSString_QvExtend.h"
#include "Classes/BaseModule/Categories/Header/QVUtility.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/Library/Header/BookInfo.h"
#include "Platform/Graphics/Header/NSAttributedString.h"
#include "Platform/URLImage/Header/URLImage.h"

namespace {

using NSDictionary_QvAnswer::textOf;

Ref<UILabel> Label(CGFloat size, CGFloat grey) {
  auto l = UILabel::alloc()->initWithFrame(CGRectZero);
  if (auto f = QVResourceObjects::createFontNamedFzlthWithSize(size)) l->setFont(f);
  l->setTextColor(UIColor::colorWithWhite_alpha(grey, 1));
  l->setBackgroundColor(UIColor::clearColor());
  return l;
}

CGSize CoverBox() { return CGSizeMake(QVLayoutBase::getValuebyIPhone_iPad(84, 135), QVLayoutBase::getValuebyIPhone_iPad(112, 180)); }
CGFloat TitleWidth() { return QVLayoutBase::getValueByIPhone_iphone6_iphone6plus_ipad_ipadMini(84, 90, 96, 135, 135); }
CGFloat TextSize() { return QVLayoutBase::getValuebyIPhone_iPad(11, 14); }

// The book's own cover file, else the store cover in its size over the
// default picture, kept in memory only.
void ShowCover(const Ref<UIImageView>& view, const Ref<NSDictionary>& info) {
  auto file = AccountManager::bookCoverFile(NSDictionary_UserNoteSummary::bookID(info));
  if (auto image = file ? UIImage::imageWithContentsOfFile(file) : nullptr) {
    view->setImage(image);
    return;
  }
  auto placeholder = NSDictionary_UserNoteSummary::defaultBookCover(info);
  auto url = NSDictionary_UserNoteSummary::coverURLStringWithSpec(info);
  auto link = url ? NSURL::URLWithString(url) : nullptr;
  if (link)
    UIImageView_URLImage::setImageWithURL_placeholderImage(view, link, placeholder);
  else
    view->setImage(placeholder);
}

}  // namespace

namespace NSDictionary_UserNoteSummary {
Ref<NSString> bookID(const Ref<NSDictionary>& d) { return textOf(d, "book_id"); }
Ref<NSString> bookTitle(const Ref<NSDictionary>& d) { return textOf(d, "book_title"); }
Ref<NSString> bookAuthor(const Ref<NSDictionary>& d) { return textOf(d, "author"); }
Ref<NSString> bookEditor(const Ref<NSDictionary>& d) { return textOf(d, "editor"); }
Ref<NSString> coverURLString(const Ref<NSDictionary>& d) { return textOf(d, "cover_url"); }
NSInteger noteCount(const Ref<NSDictionary>& d) {
  auto t = textOf(d, "comment_count");
  return t ? static_cast<NSInteger>(t->longLongValue()) : 0;
}
Ref<NSString> noteCountString(const Ref<NSDictionary>& d) {
  return NSString::stringWithFormat("%ld条", static_cast<long>(noteCount(d)));
}
Ref<NSString> defaultBookCoverName(const Ref<NSDictionary>& d) {
  switch (BookInfo::fileFormatFromFilename(bookTitle(d))) {
    case kBookFormatTXT: return "v3_format_txt_cover"_ns;
    case kBookFormatPDF: return "v3_format_pdf_cover"_ns;
    case kBookFormatEPUB: return "v3_format_epub_cover"_ns;
    default: return "bookcover_default"_ns;
  }
}
Ref<UIImage> defaultBookCover(const Ref<NSDictionary>& d) { return UIImage::imageNamed(defaultBookCoverName(d)); }
Ref<NSString> coverSpec(const Ref<NSDictionary>&) {
  return QVLayoutBase::isPadIdiom() || !QVUtility::isConnectToNetwork() ? "m"_ns : "s"_ns;
}
Ref<NSString> coverURLStringWithSpec(const Ref<NSDictionary>& d) {
  auto url = coverURLString(d);
  if (!url || url->length() == 0) return nullptr;
  return NSString_QvStoreExtend::qvStoreCoverURLWithSpec(url, coverSpec(d));
}
}  // namespace NSDictionary_UserNoteSummary

Ref<UserNoteSummaryViewCell> UserNoteSummaryViewCell::initWithFrame(CGRect frame) {
  UICollectionViewCell::initWithFrame(frame);
  const CGSize box = CoverBox();
  const CGFloat ts = TextSize();
  mask_ = UIImageView::alloc()->initWithFrame(CGRectMake(0, 0, box.width + 8, box.height + 8));
  mask_->setContentMode(UIViewContentModeScaleToFill);
  cover_ = UIImageView::alloc()->initWithFrame(CGRectMake(0, 0, box.width, box.height));
  cover_->setContentMode(UIViewContentModeScaleAspectFill);
  cover_->setClipsToBounds(true);
  cover_->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(0.85, 0.83, 0.8, 1));
  title_ = Label(ts, 34 / 255.0);
  title_->setFrame(CGRectMake(4, box.height + 13, TitleWidth(), 2 * ts + 10));
  title_->setNumberOfLines(2);
  auto dot = UIImageView::alloc()->initWithFrame(CGRectMake(4, frame.size.height - (ts + 3) + 2, ts - 2, ts - 2));
  dot->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(119 / 255.0, 210 / 255.0, 162 / 255.0, 1));
  dot->layer()->setCornerRadius(std::ceil((ts - 2) / 2));
  dot->setAutoresizingMask(UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleTopMargin);
  count_ = Label(ts, 0.6);
  count_->setFrame(CGRectMake(ts + 10, frame.size.height - (ts + 3), box.width - (ts + 10), ts + 3));
  count_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
  contentView()->addSubview(mask_);
  contentView()->addSubview(cover_);
  contentView()->addSubview(title_);
  contentView()->addSubview(dot);
  contentView()->addSubview(count_);
  return self();
}

void UserNoteSummaryViewCell::setNoteSummaryInfo(const Ref<NSDictionary>& info) {
  count_->setText(NSDictionary_UserNoteSummary::noteCountString(info));
  auto title = NSDictionary_UserNoteSummary::bookTitle(info);
  const CGFloat ts = TextSize();
  auto style = NSMutableParagraphStyle::alloc()->init();
  style->setLineSpacing(0.1 * ts);
  auto attributes = NSMutableDictionary::of({{NSParagraphStyleAttributeName, style},
                                             {NSForegroundColorAttributeName, UIColor::colorWithWhite_alpha(34 / 255.0, 1)}});
  if (auto font = QVResourceObjects::createFontNamedFzlthWithSize(ts)) attributes->setObject_forKey(font, NSFontAttributeName);
  title_->setAttributedText(
      NSAttributedString::alloc()->initWithString_attributes(title ? title : NSString::string(), attributes));
  ShowCover(cover_, info);
  resizeCover();
}

void UserNoteSummaryViewCell::resizeCover() {
  auto image = cover_->image();
  if (!image) return;
  const CGSize s = image->size(), box = CoverBox();
  if (s.width <= 0 || s.height <= 0) return;
  const CGFloat scale = std::min(box.width / s.width, box.height / s.height);
  const CGFloat w = std::round(s.width * scale), h = std::round(s.height * scale);
  const CGFloat x = std::round((box.width - w) / 2), y = std::round(box.height - h);
  cover_->setFrame(CGRectMake(x + 4, y + 2, w, h));
  mask_->setFrame(CGRectMake(x, y, w + 8, h + 8));
}

Ref<UserNoteDetailHeadCell> UserNoteDetailHeadCell::initWithFrame(CGRect frame) {
  UICollectionViewCell::initWithFrame(frame);
  const CGFloat fs = QVLayoutBase::getValuebyIPhone_iPad(14, 16);
  cover_ = UIImageView::alloc()->initWithFrame(CGRectMake(15, 15, 60, 80));
  cover_->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(0.85, 0.83, 0.8, 1));
  text_ = UIView::alloc()->initWithFrame(CGRectZero);
  title_ = Label(fs, 0.4);
  title_->setNumberOfLines(2);
  author_ = Label(fs - 2, 0.6);
  count_ = Label(fs - 2, 0.4);
  for (const auto& l : {title_, author_, count_}) text_->addSubview(l);
  contentView()->addSubview(cover_);
  contentView()->addSubview(text_);
  return self();
}

// Cells are made at no size and sized later.
void UserNoteDetailHeadCell::layoutSubviews() {
  UICollectionViewCell::layoutSubviews();
  const CGSize size = bounds().size;
  const CGFloat fs = QVLayoutBase::getValuebyIPhone_iPad(14, 16);
  // 60 x 80 in the cell of 110 it is made for, following the cell's height.
  cover_->setFrame(CGRectMake(15, 15, 60, std::max<CGFloat>(0, size.height - 30)));
  text_->setFrame(CGRectMake(90, 20, std::max<CGFloat>(0, size.width - 105), std::max<CGFloat>(0, size.height - 40)));
  const CGFloat w = text_->bounds().size.width, h = text_->bounds().size.height;
  count_->setFrame(CGRectMake(0, h - (fs + 2), w, fs + 2));
  updateTitleAndAuthorViews();
  UIView_QVExtend::setBorderWithColor_style(self(), UIColor::colorWithWhite_alpha(194 / 255.0, 1), 4);
}

void UserNoteDetailHeadCell::updateTitleAndAuthorViews() {
  auto title = NSDictionary_UserNoteSummary::bookTitle(info_);
  auto author = NSDictionary_UserNoteSummary::bookAuthor(info_);
  title_->setText(title ? title : NSString::string());
  author_->setText(author ? author : NSString::string());
  const CGFloat fs = QVLayoutBase::getValuebyIPhone_iPad(14, 16), w = text_->bounds().size.width;
  const CGFloat th = std::ceil(title_->textRectForBounds_limitedToNumberOfLines(CGRectMake(0, 0, w, 1000), 2).size.height);
  title_->setFrame(CGRectMake(0, 0, w, th));
  author_->setFrame(CGRectMake(0, th + 5, w, fs + 2));
}

void UserNoteDetailHeadCell::setNoteSummaryInfo_noteCount(const Ref<NSDictionary>& info, NSInteger count) {
  info_ = info;
  count_->setText(NSString::stringWithFormat("%@条笔记", NSNumber::numberWithLong(count)));
  ShowCover(cover_, info);
  updateTitleAndAuthorViews();
}
