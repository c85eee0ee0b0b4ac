#include "Classes/Bookshelf/Header/QueryCompletionDataSource.h"

#include <algorithm>
#include <cmath>

#include "Classes/BaseModule/Categories/Header/NSString_QvExtend.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/Bookshelf/Header/BookShelfSearchViewController.h"
#include "Platform/Graphics/Header/UIColor.h"

namespace {
Ref<UIColor> HintGrey() { return UIColor::colorWithWhite_alpha(1.0 / 3, 1); }
}  // namespace

void QueryCompletionCell::build() {
  const CGRect b = bounds();
  if (!imageView_) {
    auto image = UIImage::imageNamed("v4_toolbar_search"_ns);
    imageView_ = UIImageView::alloc()->initWithImage(image);
    const CGSize s = image ? image->size() : CGSizeMake(20, 20);
    imageView_->setFrame(CGRectMake(15, std::round((b.size.height - s.height) / 2), s.width, s.height));
    contentView()->addSubview(imageView_);
  }
  if (!textLabel_) {
    const CGRect i = imageView_->frame();
    const CGFloat x = i.origin.x + i.origin.y + i.size.width;
    textLabel_ = UILabel::alloc()->initWithFrame(CGRectMake(x, 0, b.size.width - x - 15, b.size.height));
    textLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    textLabel_->setBackgroundColor(UIColor::clearColor());
    textLabel_->setFont(QVResourceObjects::createFontNamedFzlthWithSize(14));
    textLabel_->setTextColor(HintGrey());
    contentView()->addSubview(textLabel_);
  }
}

void QueryCompletionCell::layoutSubviews() {
  UICollectionViewCell::layoutSubviews();
  if (!imageView_ || !textLabel_) return;
  // A cell is made before it has its size: place both again at every layout.
  const CGRect b = bounds();
  const CGSize s = imageView_->image() ? imageView_->image()->size() : imageView_->frame().size;
  imageView_->setFrame(CGRectMake(15, std::round((b.size.height - s.height) / 2), s.width, s.height));
  const CGRect i = imageView_->frame();
  const CGFloat x = i.origin.x + i.origin.y + i.size.width;
  textLabel_->setFrame(CGRectMake(x, 0, std::max<CGFloat>(0, b.size.width - x - 15), b.size.height));
}

Ref<QueryCompletionDataSource> QueryCompletionDataSource::init() {
  NSObject::init();
  implements(&UICollectionViewDelegateFlowLayout::collectionView_layout_sizeForItemAtIndexPath,
             &UICollectionViewDelegate::collectionView_didSelectItemAtIndexPath,
             &UITableViewDataSource::numberOfSectionsInTableView,
             &UITableViewDelegate::tableView_heightForRowAtIndexPath,
             &UITableViewDelegate::tableView_editingStyleForRowAtIndexPath);
  return self();
}

Ref<NSString> QueryCompletionDataSource::wordAt(NSInteger i) const {
  if (!words_ || i < 0 || static_cast<NSUInteger>(i) >= words_->count()) return nullptr;
  return as<NSString>(words_->objectAtIndex(static_cast<NSUInteger>(i)));
}

NSInteger QueryCompletionDataSource::collectionView_numberOfItemsInSection(const Ref<UICollectionView>&, NSInteger) {
  return wordCount();
}

Ref<UICollectionViewCell> QueryCompletionDataSource::collectionView_cellForItemAtIndexPath(
    const Ref<UICollectionView>& cv, const Ref<NSIndexPath>& p) {
  auto cell = as<QueryCompletionCell>(cv->dequeueReusableCellWithReuseIdentifier_forIndexPath(kGridCellIdentifier, p));
  if (!cell) return nullptr;
  cell->build();
  cell->textLabel()->setText(wordAt(p->item()));
  return cell;
}

CGSize QueryCompletionDataSource::collectionView_layout_sizeForItemAtIndexPath(const Ref<UICollectionView>& cv,
                                                                             const Ref<UICollectionViewLayout>&,
                                                                             const Ref<NSIndexPath>&) {
  return CGSizeMake(cv->bounds().size.width / 2, 44);
}

void QueryCompletionDataSource::searchLabelText(const Ref<UILabel>& label) {
  auto screen = searchController_.lock();
  if (!screen) return;
  screen->searchWithWebPageForSearchText(NSString_QvExtend::stringByTrimmingWhitespaces(label ? label->text() : nullptr));
}

void QueryCompletionDataSource::collectionView_didSelectItemAtIndexPath(const Ref<UICollectionView>& cv,
                                                                       const Ref<NSIndexPath>& p) {
  auto cell = as<QueryCompletionCell>(cv->cellForItemAtIndexPath(p));
  searchLabelText(cell ? cell->textLabel() : nullptr);
}

NSInteger QueryCompletionDataSource::tableView_numberOfRowsInSection(const Ref<UITableView>&, NSInteger) {
  return wordCount();
}

Ref<UITableViewCell> QueryCompletionDataSource::tableView_cellForRowAtIndexPath(const Ref<UITableView>& tv,
                                                                              const Ref<NSIndexPath>& p) {
  auto cell = tv->dequeueReusableCellWithIdentifier(kTableCellIdentifier);
  if (!cell) {
    cell = UITableViewCell::alloc()->initWithStyle_reuseIdentifier(UITableViewCellStyleDefault, kTableCellIdentifier);
    cell->textLabel()->setBackgroundColor(UIColor::clearColor());
    cell->textLabel()->setFont(QVResourceObjects::createFontNamedFzlthWithSize(14));
    cell->textLabel()->setTextColor(HintGrey());
    cell->imageView()->setImage(UIImage::imageNamed("v4_toolbar_search"_ns));
  }
  cell->textLabel()->setText(wordAt(p->row()));
  return cell;
}

void QueryCompletionDataSource::tableView_didSelectRowAtIndexPath(const Ref<UITableView>& tv,
                                                                 const Ref<NSIndexPath>& p) {
  auto cell = tv->cellForRowAtIndexPath(p);
  searchLabelText(cell ? cell->textLabel() : nullptr);
}
