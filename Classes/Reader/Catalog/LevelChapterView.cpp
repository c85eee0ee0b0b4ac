#include "Classes/Reader/Catalog/Header/LevelChapterView.h"

#include <cmath>
#include <string>
#include <unordered_map>

#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/Graphics/Header/NSAttributedString.h"

namespace {
bool samePath(const Ref<NSIndexPath>& a, const Ref<NSIndexPath>& b) {
  if (!a || !b) return a == b;
  return a->section() == b->section() && a->item() == b->item();
}
}  // namespace

// ------------------------------------------------------- multi-level view

Ref<LevelChapterView> LevelChapterView::initWithFrame_chapterModel_delegate(CGRect frame,
                                                                            const Ref<ReadingChapterModel>& model,
                                                                            const Weak<ChapterViewDelegate>& delegate) {
  if (!ChapterBaseView::initWithFrame_chapterModel_delegate(frame, model, delegate)) return nullptr;
  using DS = UICollectionViewDataSource;
  using D = UICollectionViewDelegateFlowLayout;
  implements(&DS::numberOfSectionsInCollectionView, &DS::collectionView_viewForSupplementaryElementOfKind_atIndexPath,
             &D::collectionView_layout_sizeForItemAtIndexPath, &D::collectionView_layout_referenceSizeForHeaderInSection,
             &D::collectionView_layout_minimumLineSpacingForSectionAtIndex,
             &D::collectionView_layout_minimumInteritemSpacingForSectionAtIndex,
             &D::collectionView_didSelectItemAtIndexPath, &D::collectionView_willDisplayCell_forItemAtIndexPath);
  auto layout = UICollectionViewFlowLayout::new_();
  layout->setMinimumLineSpacing(0);
  layout->setMinimumInteritemSpacing(0);
  layout->setHeaderReferenceSize(CGSizeZero);
  layout->setFooterReferenceSize(CGSizeZero);
  layout->setSectionInset(UIEdgeInsets{});
  collectionView_ = UICollectionView::alloc()->initWithFrame_collectionViewLayout(bounds(), layout);
  collectionView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  collectionView_->setScrollIndicatorInsets(UIEdgeInsetsMake(0, 0, 0, -QVLayoutBase::getValuebyIPhone_iPad(12, 20)));
  collectionView_->setBackgroundColor(UIColor::clearColor());
  collectionView_->setDataSource(std::static_pointer_cast<UICollectionViewDataSource>(me()));
  collectionView_->setDelegate(std::static_pointer_cast<UICollectionViewDelegateFlowLayout>(me()));
  collectionView_->registerClass_forCellWithReuseIdentifier<LevelChapterCell>(nsstr(kLevelChapterCellReusedIdentifier));
  collectionView_->registerClass_forCellWithReuseIdentifier<LevelChapterEmptyCell>(
      nsstr(kLevelChapterEmptyCellReusedIdentifier));
  collectionView_->registerClass_forSupplementaryViewOfKind_withReuseIdentifier<LevelChapterHeader>(
      UICollectionElementKindSectionHeader, nsstr(kLevelChapterHeaderReusedIdentifier));
  addSubview(collectionView_);
  topLevelExpaned_.assign(model ? model->sectionCount() : 0, false);
  return me();
}

void LevelChapterView::reloadData() { collectionView_->reloadData(); }

void LevelChapterView::refreshPageNumber() {
  auto cells = collectionView_->visibleCells();
  for (NSUInteger i = 0; cells && i < cells->count(); ++i)
    if (auto c = cells->objectAtIndexAs<LevelChapterCell>(i))
      c->updatePageNumber(chapterModel()->pageNumberStringByChapterIndex(c->tag()));
}

Ref<NSIndexPath> LevelChapterView::selectedIndexPath() const {
  if (!preSelectIndexPath_) return nullptr;
  if (sectionIsExpand(preSelectIndexPath_->section())) return preSelectIndexPath_;
  return NSIndexPath::indexPathForItem_inSection(0, preSelectIndexPath_->section());
}

void LevelChapterView::setSectionExpand_withIndex(bool expand, int64_t section) {
  if (section >= 0 && static_cast<size_t>(section) < topLevelExpaned_.size()) topLevelExpaned_[section] = expand;
}

bool LevelChapterView::sectionIsExpand(int64_t section) const {
  return section >= 0 && static_cast<size_t>(section) < topLevelExpaned_.size() && topLevelExpaned_[section];
}

void LevelChapterView::reverseExpandStatus(int64_t section) { setSectionExpand_withIndex(!sectionIsExpand(section), section); }

int64_t LevelChapterView::chapterTypeByChapterIndex(int64_t chapter) const {
  auto m = chapterModel();
  if (!m) return 0;
  int64_t type = 0;
  if (!m->chapterEnableByChapterIndex(chapter)) type |= kChapterTypeDisabled;
  if (!m->chapterOnLocalByChapterIndex(chapter)) type |= kChapterTypeNotLocal;
  if (m->chapterNeedBuyByChapterIndex(chapter)) type |= kChapterTypeNeedBuy;
  if (chapter == selectedChapterIndex()) type |= kChapterTypeSelected;
  return type;
}

void LevelChapterView::selectQuietly(const Ref<NSIndexPath>& path, UICollectionViewScrollPosition position) {
  if (path) {
    collectionView_->selectItemAtIndexPath_animated_scrollPosition(path, false, position);
    return;
  }
  auto selected = collectionView_->indexPathsForSelectedItems();
  for (NSUInteger i = 0; selected && i < selected->count(); ++i)
    collectionView_->deselectItemAtIndexPath_animated(selected->objectAtIndexAs<NSIndexPath>(i), false);
}

void LevelChapterView::updateSelectedStatus() {
  auto m = chapterModel();
  int64_t chapter = selectedChapterIndex();
  preSelectIndexPath_ = m && chapter != NSNotFound ? m->indexPathByChapterIndex(static_cast<uint64_t>(chapter)) : nullptr;
  auto path = selectedIndexPath();
  selectQuietly(path, UICollectionViewScrollPositionNone);
  int64_t section = path ? path->section() : -1;
  bool expand = path && m && m->chapterCountBySection(section) >= 2 && sectionIsExpand(section);
  auto info = NSDictionary::of({{id("chapterIndex"_ns), id(NSNumber::numberWithLongLong(chapter))},
                                {id("section"_ns), id(NSNumber::numberWithLongLong(section))},
                                {id("expand"_ns), id(NSNumber::numberWithBool(expand))}});
  NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
      nsstr(kCatalogListSelectedIndexPathChanged), self(), info);
}

void LevelChapterView::checkExpandSelectedSection() {
  auto m = chapterModel();
  if (!m || m->totalChapterCount() == 0) return;
  auto path = selectedIndexPath();
  if (path && !sectionIsExpand(path->section()) && m->chapterCountBySection(path->section()) >= 2) {
    setSectionExpand_withIndex(true, path->section());
    collectionView_->reloadData();
    // The new rows must be laid out before one is selected and centred.
    collectionView_->layoutIfNeeded();
    selectQuietly(selectedIndexPath(), UICollectionViewScrollPositionCenteredVertically);
  }
  scrollToSelectIndexPath();
}

void LevelChapterView::scrollToSelectIndexPath() {
  auto m = chapterModel();
  auto path = selectedIndexPath();
  if (!m || m->totalChapterCount() == 0 || !path) return;
  collectionView_->layoutIfNeeded();
  collectionView_->scrollToItemAtIndexPath_atScrollPosition_animated(path, UICollectionViewScrollPositionCenteredVertically,
                                                                      false);
}

void LevelChapterView::didCellClicked(const Ref<LevelChapterHeader>& header) {
  if (!header) return;
  selectQuietly(NSIndexPath::indexPathForItem_inSection(0, header->section()), UICollectionViewScrollPositionNone);
  if (auto d = delegate().lock()) d->chapterView_didSelectChapterIndex(me(), header->tag());
}

void LevelChapterView::didExpandClicked(const Ref<LevelChapterHeader>& header) {
  auto m = chapterModel();
  if (!header || !m) return;
  auto path = m->indexPathByChapterIndex(static_cast<uint64_t>(header->tag()));
  if (!path) return;
  reverseExpandStatus(path->section());
  collectionView_->reloadSections(NSIndexSet::indexSetWithIndex(static_cast<NSUInteger>(path->section())));
  selectQuietly(selectedIndexPath(), UICollectionViewScrollPositionNone);
}

NSInteger LevelChapterView::numberOfSectionsInCollectionView(const Ref<UICollectionView>&) {
  auto m = chapterModel();
  return m ? static_cast<NSInteger>(m->sectionCount()) : 0;
}

NSInteger LevelChapterView::collectionView_numberOfItemsInSection(const Ref<UICollectionView>&, NSInteger section) {
  auto m = chapterModel();
  if (!m) return 0;
  return sectionIsExpand(section) ? static_cast<NSInteger>(m->chapterCountBySection(section)) : 1;
}

Ref<UICollectionViewCell> LevelChapterView::collectionView_cellForItemAtIndexPath(const Ref<UICollectionView>& cv,
                                                                                  const Ref<NSIndexPath>& path) {
  auto m = chapterModel();
  if (path->item() == 0 || !m) {
    auto cell = cv->dequeueReusableCellWithReuseIdentifier_forIndexPath(nsstr(kLevelChapterEmptyCellReusedIdentifier), path);
    cell->setHidden(true);
    return cell;
  }
  auto cell = std::dynamic_pointer_cast<LevelChapterCell>(
      cv->dequeueReusableCellWithReuseIdentifier_forIndexPath(nsstr(kLevelChapterCellReusedIdentifier), path));
  if (!cell) return nullptr;
  int64_t i = static_cast<int64_t>(m->chapterIndexByIndexPath(path));
  cell->setChapterDepth(m->chapterDepthByChapterIndex(i));
  cell->setChapterType(chapterTypeByChapterIndex(i));
  cell->setTag(static_cast<NSInteger>(i));
  cell->setChapterName(m->chapterNameByChapterIndex(i));
  cell->updatePageNumber(m->pageNumberStringByChapterIndex(i));
  return cell;
}

Ref<UICollectionReusableView> LevelChapterView::collectionView_viewForSupplementaryElementOfKind_atIndexPath(
    const Ref<UICollectionView>& cv, const Ref<NSString>& kind, const Ref<NSIndexPath>& path) {
  auto header = std::dynamic_pointer_cast<LevelChapterHeader>(
      cv->dequeueReusableSupplementaryViewOfKind_withReuseIdentifier_forIndexPath(
          kind, nsstr(kLevelChapterHeaderReusedIdentifier), path));
  auto m = chapterModel();
  if (!header || !m) return header;
  int64_t s = path->section();
  uint64_t e = m->chapterIndexBySection(s);
  if (e == static_cast<uint64_t>(NSNotFound)) return header;
  int64_t entry = static_cast<int64_t>(e);
  header->setDelegate(std::static_pointer_cast<LevelChapterHeaderDelegate>(me()));
  header->setTag(static_cast<NSInteger>(entry));
  uint64_t count = m->chapterCountBySection(s);
  header->setCellStatus(count == 1 ? LevelChapterHeader::kNoChildren
                                   : sectionIsExpand(s) ? LevelChapterHeader::kExpanded : LevelChapterHeader::kCollapsed);
  int32_t text = !m->chapterEnableByChapterIndex(entry) ? LevelChapterHeader::kTextDisabled
                 : samePath(selectedIndexPath(), NSIndexPath::indexPathForItem_inSection(0, s))
                     ? LevelChapterHeader::kTextSelected
                     : LevelChapterHeader::kTextNormal;
  header->setTextStatus(text);
  header->setSection(s);
  header->setChapterName(m->chapterNameByChapterIndex(entry));
  header->updatePageNumber(m->pageNumberStringByChapterIndex(entry));
  return header;
}

CGSize LevelChapterView::collectionView_layout_sizeForItemAtIndexPath(const Ref<UICollectionView>& cv,
                                                                     const Ref<UICollectionViewLayout>&,
                                                                     const Ref<NSIndexPath>& path) {
  CGFloat w = cv->bounds().size.width;
  if (path->item() == 0) return CGSizeMake(w, 1);
  auto m = chapterModel();
  if (!m || !sectionIsExpand(path->section())) return CGSizeZero;
  int64_t i = static_cast<int64_t>(m->chapterIndexByIndexPath(path));
  return CGSizeMake(w, LevelChapterCell::minHeightForWidth_withText_chapterDepth_chapterType(
                           w, m->chapterNameByChapterIndex(i), m->chapterDepthByChapterIndex(i),
                           chapterTypeByChapterIndex(i)));
}

CGSize LevelChapterView::collectionView_layout_referenceSizeForHeaderInSection(const Ref<UICollectionView>& cv,
                                                                              const Ref<UICollectionViewLayout>&,
                                                                              NSInteger section) {
  auto m = chapterModel();
  CGFloat w = cv->bounds().size.width;
  if (!m) return CGSizeZero;
  uint64_t e = m->chapterIndexBySection(section);
  auto name = e == static_cast<uint64_t>(NSNotFound) ? nullptr : m->chapterNameByChapterIndex(static_cast<int64_t>(e));
  return CGSizeMake(w, std::trunc(LevelChapterHeader::minHeightForWidth_withText(w, name)));
}

void LevelChapterView::collectionView_didSelectItemAtIndexPath(const Ref<UICollectionView>&, const Ref<NSIndexPath>& path) {
  auto m = chapterModel();
  if (!m) return;
  if (auto d = delegate().lock()) d->chapterView_didSelectChapterIndex(me(), static_cast<int64_t>(m->chapterIndexByIndexPath(path)));
}

// A new cell is configured before it has its frame; its title is placed
// again once the frame is set.
void LevelChapterView::collectionView_willDisplayCell_forItemAtIndexPath(const Ref<UICollectionView>&,
                                                                         const Ref<UICollectionViewCell>& cell,
                                                                         const Ref<NSIndexPath>&) {
  if (auto c = std::dynamic_pointer_cast<LevelChapterCell>(cell)) c->updateChapterFrame();
}

// -------------------------------------------------------------- flat row

namespace {
CGFloat titleSize() { return QVLayoutBase::getValuebyIPhone_iPad(14, 18); }
}  // namespace

Ref<FlatChapterCell> FlatChapterCell::initWithStyle_reuseIdentifier(UITableViewCellStyle style,
                                                                    const Ref<NSString>& identifier) {
  if (!BasicCatalogCell::initWithStyle_reuseIdentifier(style, identifier)) return nullptr;
  setSelectionStyle(UITableViewCellSelectionStyleNone);
  chapterType_ = 0;
  CGSize s = bounds().size;
  auto res = QVResourceObjects::shareObject();
  lblPageNumber_ = UILabel::alloc()->initWithFrame(CGRectMake(s.width - 40, 0, 40, s.height));
  lblPageNumber_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleHeight);
  lblPageNumber_->setFont(
      QVResourceObjects::createFontNamedHelveticaNeueLightWithSize(QVLayoutBase::getValuebyIPhone_iPad(12, 16)));
  lblPageNumber_->setTextColor(res->textColor());
  lblPageNumber_->setAdjustsFontSizeToFitWidth(true);
  lblPageNumber_->setTextAlignment(NSTextAlignmentRight);
  addSubview(lblPageNumber_);
  labelTitle_ = UILabel::alloc()->initWithFrame(CGRectMake(0, 0, s.width - 40, s.height));
  labelTitle_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  labelTitle_->setBackgroundColor(UIColor::clearColor());
  labelTitle_->setNumberOfLines(2);
  addSubview(labelTitle_);
  titleColor_ = res->catalogMainColor();
  auto lock = UIImage::imageNamed("v3_yuedu_lock"_ns);
  CGSize ls = lock ? lock->size() : CGSizeZero;
  lockView_ = UIImageView::alloc()->initWithImage(lock);
  lockView_->setFrame(CGRectMake(s.width - ls.width, std::round((s.height - ls.height) / 2), ls.width, ls.height));
  lockView_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleTopMargin |
                                 UIViewAutoresizingFlexibleBottomMargin);
  lockView_->setHidden(true);
  addSubview(lockView_);
  return std::static_pointer_cast<FlatChapterCell>(self());
}

void FlatChapterCell::setChapterType(int64_t type) {
  if (type == chapterType_) return;
  chapterType_ = type;
  lockView_->setHidden(!(type & kChapterTypeNeedBuy));
  updateChapterColor();
}

void FlatChapterCell::updateChapterColor() {
  titleColor_ = ChapterTitleColorForType(chapterType_);
  labelTitle_->setTextColor(titleColor_);
  // The attributed title carries its colour too.
  if (name_) setChapterName(name_);
}

void FlatChapterCell::setSelected_animated(bool selected, bool animated) {
  setChapterType(selected ? (chapterType_ | kChapterTypeSelected) : (chapterType_ & ~int64_t(kChapterTypeSelected)));
  BasicCatalogCell::setSelected_animated(selected, animated);
}

void FlatChapterCell::updatePageNumber_forceUpdate(const Ref<NSString>& text, bool) {
  bool blank = chapterType_ & (kChapterTypeDisabled | kChapterTypeNeedBuy);
  lblPageNumber_->setText(blank ? ""_ns : text);
}

void FlatChapterCell::setChapterName(const Ref<NSString>& name) {
  if (!name) return;
  name_ = name;
  CGFloat size = titleSize();
  auto style = NSMutableParagraphStyle::new_();
  style->setLineSpacing(0.2 * size);
  auto attrs = NSDictionary::of({{id(NSFontAttributeName), id(QVResourceObjects::createFontNamedFzlthWithSize(size))},
                                 {id(NSParagraphStyleAttributeName), id(style)},
                                 {id(NSForegroundColorAttributeName), id(titleColor_)}});
  labelTitle_->setAttributedText(NSAttributedString::alloc()->initWithString_attributes(name, attrs));
}

CGFloat FlatChapterCell::minHeightForWidth_withText(CGFloat width, const Ref<NSString>& text) {
  static Ref<UILabel> label;
  static CGFloat size = 0;
  // Heights by title and width at this font size: a book's panel is opened
  // again and again, and measuring its titles is most of an opening.
  static std::unordered_map<std::string, CGFloat> heights;
  if (!label || size != titleSize()) {
    size = titleSize();
    heights.clear();
    label = UILabel::alloc()->initWithFrame(CGRectZero);
    label->setNumberOfLines(2);
    label->setFont(QVResourceObjects::createFontNamedFzlthWithSize(size));
  }
  std::string key = text ? text->utf8() : std::string();
  key.append(1, '\0').append(std::to_string(width));
  if (auto it = heights.find(key); it != heights.end()) return it->second;
  if (heights.size() >= 8192) heights.clear();
  label->setText(text ? text : ""_ns);
  CGRect r = label->textRectForBounds_limitedToNumberOfLines(CGRectMake(0, 0, std::max<CGFloat>(width - 40, 0), 1000), 0);
  const CGFloat h = std::ceil(r.size.height + 30);
  heights.emplace(std::move(key), h);
  return h;
}
