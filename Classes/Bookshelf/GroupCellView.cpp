#include "Classes/Bookshelf/Header/GroupCellView.h"

#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/NSString_QvExtend.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/Bookshelf/Header/BookCoverCellView.h"
#include "Classes/Bookshelf/Header/ShelfCoverImageView.h"
#include "Classes/Bookshelf/Header/ShelfResource.h"
#include "Classes/Library/Header/BookManager.h"

namespace {

bool ShowsProgress() {
  auto hub = AccountManager::sharedManager();
  auto settings = hub ? hub->userSetting() : nullptr;
  return settings && settings->showReadingProgress();
}

Ref<UIImage> CoverOf(const Ref<BookInfo>& book, const Ref<ShelfCoverImageView>& view) {
  if (book->usingDefaultCover()) return book->defaultCover();
  auto url = book->coverURL();
  if (book->isCloudOnly() && url && url->length() > 0) {
    auto address = NSString_QvStoreExtend::qvStoreCoverURLWithSpec(url, book->getCoverSpec());
    view->setImageWithURL_placeholderImage(address ? NSURL::URLWithString(address) : nullptr, book->defaultCover());
    return view->image();
  }
  auto file = AccountManager::bookCoverFile(book->bookID());
  auto image = file ? UIImage::imageWithContentsOfFile(file) : nullptr;
  if (!image && file) {
    auto hub = AccountManager::sharedManager();
    if (auto lib = hub ? hub->bookManager() : nullptr; lib && lib->generateBookCoverWithBookInfo(book))
      image = UIImage::imageWithContentsOfFile(file);
  }
  return image;
}

}  // namespace

void GroupCellView::initialize() {
  const CGSize box = BookCoverCellView::coverBoxSize();
  groupBackgroundView_ = UIImageView::alloc()->initWithFrame(CGRectMake(0, 0, box.width + 8, box.height + 8));
  groupBackgroundView_->setImage(ShelfResource::shareInstance()->groupBackgroundImage());
  groupBackgroundView_->setContentMode(UIViewContentModeScaleToFill);
  addSubview(groupBackgroundView_);
  coverView_ = UIView::alloc()->initWithFrame(CGRectMake(4, 2, box.width, box.height));
  addSubview(coverView_);
  const CGFloat t = QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(30, 36, 46);
  titleView_ = BookShelfCellTitleView::alloc();
  titleView_->initWithFrame(CGRectMake(4, box.height + 12, box.width, t * (ShowsProgress() ? 1.5 : 1)));
  titleView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  titleView_->setBackgroundColor(UIColor::clearColor());
  addSubview(titleView_);
  numberOfChaptersView_ = QVBadgeView::alloc()->initWithFrame(CGRectMake(10, 2, 16, 16));
  coverView_->addSubview(numberOfChaptersView_);
  initialized_ = true;
}

void GroupCellView::buildWithBookGroupInfo_andChildren(const Ref<BookGroup>& group, const Ref<NSArray>& children) {
  if (!initialized_) initialize();
  group_ = group;
  const long long gid = group ? group->bookGroupID() : -1;
  if (gid >= 0) {
    books_ = children;
    generateGroupCover();
    if (gid > 0) updateNumberOfNewChapterCount();
  }
  setTitle();
  setStatusIndicator();
}

void GroupCellView::generateGroupCover() {
  if (!initialized_) return;
  const CGSize box = BookCoverCellView::coverBoxSize();
  const CGFloat w = QVLayoutBase::getValueByIPhone_iphone6_iphone6plus_ipad(34, 36, 40, 54);
  const CGFloat h = QVLayoutBase::getValueByIPhone_iphone6_iphone6plus_ipad(45, 48, 53, 73);
  const CGFloat gx = QVLayoutBase::getValuebyIPhone_iPad(4, 8), gy = QVLayoutBase::getValuebyIPhone_iPad(8, 12);
  const CGFloat side = QVLayoutBase::getValuebyIPhone_iPad(17, 24);
  const CGFloat mw = QVLayoutBase::getValuebyIPhone_iPad(18, 24), mh = QVLayoutBase::getValuebyIPhone_iPad(10, 14);
  const CGFloat cw = 2 * w + gx, ch = 2 * h + gy;
  auto container = UIView::alloc()->initWithFrame(CGRectMake((box.width - cw) / 2, (box.height - ch) / 2, cw, ch));
  smallCovers_.clear();
  if (books_) {
    for (const id& item : *books_) {
      auto book = as<BookInfo>(item);
      if (!book) continue;
      const size_t place = smallCovers_.size();
      auto cover = ShelfCoverImageView::alloc()->initWithFrame(
          CGRectMake(place % 2 ? w + gx : 0, place / 2 ? h + gy : 0, w, h));
      cover->setContentMode(UIViewContentModeScaleToFill);
      if (auto image = CoverOf(book, cover)) cover->setImage(image);
      const char* top = book->isTrialBook() ? "v3_shelf_trial" : book->isRecommendedBook() ? "v3_shelf_recommended" : nullptr;
      if (top) {
        auto marker = UIImageView::alloc()->initWithFrame(CGRectMake(w - side, 0, side, side));
        marker->setImage(UIImage::imageNamed(NSString::fromUTF8(top)));
        marker->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleBottomMargin);
        cover->addSubview(marker);
      }
      const char* bottom = nullptr;
      if (book->format() == 2) bottom = book->usingDefaultCover() ? nullptr : "bookcover_pdf";
      else if (book->bookType() == 3) bottom = "bookcover_comic";
      if (bottom) {
        auto marker = UIImageView::alloc()->initWithFrame(CGRectMake(w - mw + 2, std::round(h * 0.9 - mh), mw, mh));
        marker->setImage(UIImage::imageNamed(NSString::fromUTF8(bottom)));
        marker->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleTopMargin);
        cover->addSubview(marker);
      }
      container->addSubview(cover);
      smallCovers_.push_back(cover);
      if (smallCovers_.size() == 4) break;
    }
  }
  for (auto all = coverView_->subviews(); const id& v : *all) {
    auto view = as<UIView>(v);
    if (view != numberOfChaptersView_ && view != selectIcon_) view->removeFromSuperview();
  }
  coverView_->addSubview(container);
  coverView_->bringSubviewToFront(numberOfChaptersView_);
  if (selectIcon_) coverView_->bringSubviewToFront(selectIcon_);
}

void GroupCellView::setTitle() {
  const CGFloat s = QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(12, 12, 16);
  auto attributes = [s](const Ref<UIColor>& colour) {
    auto style = NSMutableParagraphStyle::new_();
    style->setLineSpacing(0.1 * s);
    auto d = NSMutableDictionary::of({{NSParagraphStyleAttributeName, style}, {NSForegroundColorAttributeName, colour}});
    if (auto font = QVResourceObjects::createFontNamedFzlthWithSize(s)) d->setObject_forKey(font, NSFontAttributeName);
    return d;
  };
  if (ShowsProgress()) {
    auto text = NSString::stringWithFormat(
        NSLocalizedString("STRING_BOOKSHELF_LIST_GROUP_BOOKS_NUM"_ns, nullptr)->utf8().c_str(),
        static_cast<int>(books_ ? books_->count() : 0));
    titleView_->setSubTitleAttrString(NSAttributedString::alloc()->initWithString_attributes(
        text, attributes(UIColor::colorWithRed_green_blue_alpha(2.0 / 3, 2.0 / 3, 2.0 / 3, 1))));
  }
  auto name = group_ && group_->groupName() ? group_->groupName() : NSString::string();
  titleView_->setTitleAttrString(NSAttributedString::alloc()->initWithString_attributes(
      name, attributes(UIColor::colorWithRed_green_blue_alpha(34 / 255.0, 34 / 255.0, 34 / 255.0, 1))));
  titleView_->setNeedsDisplay();
}

void GroupCellView::setSelected(bool selected) {
  BookShelfCellContentView::setSelected(selected);
  setStatusIndicator();
}

void GroupCellView::setStatusIndicator() {
  if (!initialized_) return;
  setSelectIconHidden(!isSelected());
  setTitle();
}

void GroupCellView::setSelectIconHidden(bool hidden) {
  if (hidden) {
    if (selectIcon_) selectIcon_->setHidden(true);
    return;
  }
  if (!selectIcon_) {
    auto tick = UIImage::imageNamed("v4_bookshelf_selected_indicator"_ns);
    const CGSize s = tick ? tick->size() : CGSizeZero;
    selectIcon_ = UIImageView::alloc()->initWithFrame(
        CGRectMake(coverView_->frame().size.width - s.width / 2, -s.height / 2, s.width, s.height));
    selectIcon_->setImage(tick);
    coverView_->addSubview(selectIcon_);
  }
  selectIcon_->setHidden(false);
}

void GroupCellView::updateNumberOfNewChapterCount() {
  long long sum = 0;
  if (books_)
    for (const id& item : *books_)
      if (auto book = as<BookInfo>(item)) sum += book->numberOfNewChapters();
  auto text = sum >= 100 ? "N"_ns : sum >= 1 ? NSString::stringWithFormat("%d", static_cast<int>(sum)) : NSString::string();
  numberOfChaptersView_->setBadgeValue(text);
  coverView_->bringSubviewToFront(numberOfChaptersView_);
}

void GroupCellView::allowCombineCells(bool allow) {
  auto tile = groupBackgroundView_;
  if (!tile) return;
  UIView::animateWithDuration_animations(0.25, [tile, allow] {
    tile->setTransform(allow ? CGAffineTransformMakeScale(1.1, 1.1) : CGAffineTransformIdentity);
  });
}

Ref<GroupCellView> GroupCellView::getGroupCellView() {
  auto copy = GroupCellView::alloc();
  copy->initWithFrame(bounds());
  copy->buildWithBookGroupInfo_andChildren(group_, books_);
  if (isSelected()) {
    copy->setSelected(true);
    copy->setStatusIndicator();
  }
  return copy;
}
