#include "Classes/Personal/OwnedBooks/Header/BookCategoryViewCell.h"

#include <algorithm>
#include <cmath>

#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"

namespace {
Ref<UIColor> Grey(CGFloat white) { return UIColor::colorWithWhite_alpha(white, 1); }
Ref<UIFont> AppFont(CGFloat size) { return QVResourceObjects::createFontNamedFzlthWithSize(size); }
Ref<NSString> TextOf(const id& o) {
  if (!o) return NSString::string();
  if (auto s = as<NSString>(o)) return s;
  return o->description();
}
}  // namespace

Ref<BookCategoryViewCell> BookCategoryViewCell::initWithFrame(CGRect frame) {
  if (!QvBorderCollectionViewCell::initWithFrame(frame)) return nullptr;
  return self();
}

void BookCategoryViewCell::setupIfNeeded() {
  if (initialised_) return;
  initialised_ = true;
  const CGFloat height = QVLayoutBase::getValuebyIPhone_iPad(65, 80);
  const CGFloat width = std::round(height * 1.4);
  const CGFloat cellWidth = bounds().size.width;
  rectView_ = UIView::alloc()->initWithFrame(CGRectMake(15, 15, width, height));
  rectView_->setBackgroundColor(UIColor::lightGrayColor());
  rectView_->layer()->setCornerRadius(4);
  rectView_->setClipsToBounds(true);
  contentView()->addSubview(rectView_);

  countLabel_ = UILabel::alloc()->initWithFrame(rectView_->bounds());
  countLabel_->setTextAlignment(NSTextAlignmentCenter);
  countLabel_->setTextColor(UIColor::whiteColor());
  countLabel_->setBackgroundColor(UIColor::clearColor());
  countLabel_->setFont(AppFont(QVLayoutBase::isIPhone6Plus() ? 24 : 22));
  countLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  rectView_->addSubview(countLabel_);

  const CGFloat x = width + 30, textWidth = std::max<CGFloat>(0, cellWidth - 60 - width);
  categoryNameLabel_ = UILabel::alloc()->initWithFrame(CGRectMake(x, 15, textWidth, 20));
  categoryNameLabel_->setFont(AppFont(14));
  categoryNameLabel_->setTextColor(Grey(0.2));
  categoryNameLabel_->setBackgroundColor(UIColor::clearColor());
  categoryNameLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  contentView()->addSubview(categoryNameLabel_);

  categoryDescriptLabel_ = UILabel::alloc()->initWithFrame(CGRectMake(x, 35, textWidth, 40));
  categoryDescriptLabel_->setNumberOfLines(2);
  categoryDescriptLabel_->setFont(AppFont(12));
  categoryDescriptLabel_->setTextColor(Grey(0.6));
  categoryDescriptLabel_->setBackgroundColor(UIColor::clearColor());
  categoryDescriptLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  contentView()->addSubview(categoryDescriptLabel_);

  setBackgroundColor(UIColor::whiteColor());
  contentView()->setBackgroundColor(UIColor::whiteColor());
}

void BookCategoryViewCell::fitDescription() {
  CGRect frame = categoryDescriptLabel_->frame();
  const CGSize fitted = categoryDescriptLabel_->sizeThatFits(CGSizeMake(frame.size.width, 100000));
  frame.size.height = std::ceil(fitted.height);
  categoryDescriptLabel_->setFrame(frame);
}

void BookCategoryViewCell::buildCell(const Ref<NSDictionary>& record) {
  setupIfNeeded();
  countLabel_->setText(TextOf(record ? record->objectForKey("book_count"_ns) : nullptr));
  categoryNameLabel_->setText(TextOf(record ? record->objectForKey("label"_ns) : nullptr));
  categoryDescriptLabel_->setText(TextOf(record ? record->objectForKey("sub_labels"_ns) : nullptr));
  // The description's height follows its text, from the laid-out width.
  CGRect frame = categoryDescriptLabel_->frame();
  frame.size.height = 40;
  categoryDescriptLabel_->setFrame(frame);
  fitDescription();
  data_ = record;
}

void BookCategoryViewCell::buildCell_forCategory(const Ref<NSArray>& titles, const Ref<NSString>& categoryName) {
  setupIfNeeded();
  const bool shown = titles || categoryName;
  rectView_->setHidden(!shown);
  categoryNameLabel_->setHidden(!shown);
  categoryDescriptLabel_->setHidden(!shown);
  if (!shown) return;
  std::u16string joined;
  NSUInteger count = 0;
  if (titles)
    for (const id& o : *titles) {
      if (count++) joined += u"、";
      joined += TextOf(o)->utf16();
    }
  countLabel_->setText(NSString::stringWithFormat("%d", static_cast<int>(titles ? titles->count() : 0)));
  categoryNameLabel_->setText(categoryName ? categoryName : NSString::string());
  categoryDescriptLabel_->setText(NSString::fromUTF16(std::move(joined)));
  CGRect frame = categoryDescriptLabel_->frame();
  frame.size.height = 40;
  categoryDescriptLabel_->setFrame(frame);
  fitDescription();
}

Ref<UIColor> BookCategoryViewCell::itemColor() {
  setupIfNeeded();
  return rectView_->backgroundColor();
}

void BookCategoryViewCell::setItemColor(const Ref<UIColor>& color) {
  setupIfNeeded();
  rectView_->setBackgroundColor(color);
}

Ref<BookCategoryHeader> BookCategoryHeader::initWithFrame(CGRect frame) {
  if (!UICollectionReusableView::initWithFrame(frame)) return nullptr;
  setBackgroundColor(UIColor::colorWithWhite_alpha(240 / 255.0, 1));
  titleLabel_ = UILabel::alloc()->initWithFrame(
      CGRectMake(15, 0, std::max<CGFloat>(0, frame.size.width - 30), frame.size.height));
  titleLabel_->setFont(AppFont(12));
  titleLabel_->setTextColor(Grey(0.6));
  titleLabel_->setBackgroundColor(UIColor::clearColor());
  titleLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  addSubview(titleLabel_);
  return self();
}
