#include "Classes/Reader/CatalogPanel/Header/FlatChapterView.h"

#include <cmath>

#include "Classes/BaseModule/Categories/Header/UIButton_QVExtend.h"
#include "Classes/Reader/CatalogPanel/CatalogTexts.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/Reader/Catalog/Header/LevelChapterView.h"

namespace {
const char* const kFlatChapterCellReueseIdentifier = "kFlatChapterCellReueseIdentifier";
}

Ref<ChapterBaseView> ChapterBaseView::chapterViewFrame_chapterModel_delegate(CGRect frame,
                                                                             const Ref<ReadingChapterModel>& model,
                                                                             const Weak<ChapterViewDelegate>& delegate) {
  if (model && model->supportCreateCatalog())
    return TxtChapterView::alloc()->initWithFrame_chapterModel_delegate(frame, model, delegate);
  if (!model || model->flatLevelCatalog())
    return FlatChapterView::alloc()->initWithFrame_chapterModel_delegate(frame, model, delegate);
  return LevelChapterView::alloc()->initWithFrame_chapterModel_delegate(frame, model, delegate);
}

// ---- FlatChapterView

Ref<FlatChapterView> FlatChapterView::initWithFrame_chapterModel_delegate(CGRect frame,
                                                                         const Ref<ReadingChapterModel>& model,
                                                                         const Weak<ChapterViewDelegate>& delegate) {
  ChapterBaseView::initWithFrame_chapterModel_delegate(frame, model, delegate);
  tableView_ = UITableView::alloc()->initWithFrame_style(bounds(), UITableViewStyleGrouped);
  tableView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  tableView_->setShowsVerticalScrollIndicator(true);
  tableView_->setShowsHorizontalScrollIndicator(false);
  // The indicator sits in the gap the panel leaves between its pages.
  tableView_->setScrollIndicatorInsets(UIEdgeInsetsMake(0, 0, 0, -QVLayoutBase::getValuebyIPhone_iPad(12, 20)));
  tableView_->setClipsToBounds(false);
  tableView_->setRowHeight(48);
  tableView_->setSectionHeaderHeight(0);
  tableView_->setSectionFooterHeight(0);
  tableView_->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
  tableView_->setBackgroundColor(UIColor::clearColor());
  using DS = UITableViewDataSource;
  using D = UITableViewDelegate;
  implements(&DS::tableView_canEditRowAtIndexPath, &DS::tableView_commitEditingStyle_forRowAtIndexPath,
             &D::tableView_heightForRowAtIndexPath, &D::tableView_heightForHeaderInSection,
             &D::tableView_didSelectRowAtIndexPath, &D::tableView_editingStyleForRowAtIndexPath,
             &D::tableView_titleForDeleteConfirmationButtonForRowAtIndexPath);
  auto me = std::static_pointer_cast<FlatChapterView>(self());
  tableView_->setDataSource(me);
  tableView_->setDelegate(me);
  tableView_->setEstimatedRowHeight(48);
  addSubview(tableView_);
  return me;
}

FlatChapterView::~FlatChapterView() = default;

Ref<NSIndexPath> FlatChapterView::selectedRow() const {
  auto model = chapterModel();
  const int64_t c = selectedChapterIndex();
  if (!model || c < 0 || c == NSNotFound) return nullptr;
  auto path = model->indexPathByChapterIndex(static_cast<uint64_t>(c));
  if (!path || path->section() >= tableView_->numberOfSections() ||
      path->row() >= tableView_->numberOfRowsInSection(path->section()))
    return nullptr;
  return path;
}

void FlatChapterView::selectRowWithoutScrolling() {
  if (auto path = selectedRow()) {
    tableView_->selectRowAtIndexPath_animated_scrollPosition(path, false, UITableViewScrollPositionNone);
  } else if (auto old = tableView_->indexPathForSelectedRow()) {
    tableView_->deselectRowAtIndexPath_animated(old, false);
  }
}

void FlatChapterView::reloadData() {
  ++reloads_;
  reloading_ = true;
  tableView_->reloadData();
  reloading_ = false;
  selectRowWithoutScrolling();
}

void FlatChapterView::updateSelectedStatus() { selectRowWithoutScrolling(); }

void FlatChapterView::scrollToSelectIndexPath() {
  if (!chapterModel() || chapterModel()->totalChapterCount() <= 0) return;
  if (auto path = tableView_->indexPathForSelectedRow())
    tableView_->scrollToRowAtIndexPath_atScrollPosition_animated(path, UITableViewScrollPositionMiddle, false);
}

void FlatChapterView::refreshPageNumber() {
  auto cells = tableView_->visibleCells();
  for (NSUInteger i = 0; cells && i < cells->count(); ++i) {
    auto cell = cells->objectAtIndexAs<BasicCatalogCell>(i);
    if (cell) cell->updatePageNumber_forceUpdate(chapterModel()->pageNumberStringByChapterIndex(cell->tag()), true);
  }
}

NSInteger FlatChapterView::tableView_numberOfRowsInSection(const Ref<UITableView>&, NSInteger section) {
  if (!reloading_ && reloads_ == 0) readAtFirstLayout_ = true;
  return chapterModel() ? static_cast<NSInteger>(chapterModel()->chapterCountBySection(section)) : 0;
}

Ref<UITableViewCell> FlatChapterView::tableView_cellForRowAtIndexPath(const Ref<UITableView>& tableView,
                                                                     const Ref<NSIndexPath>& indexPath) {
  auto reuse = nsstr(kFlatChapterCellReueseIdentifier);
  auto cell = as<FlatChapterCell>(tableView->dequeueReusableCellWithIdentifier(reuse));
  if (!cell) cell = FlatChapterCell::alloc()->initWithStyle_reuseIdentifier(UITableViewCellStyleDefault, reuse);
  auto model = chapterModel();
  const int64_t c = static_cast<int64_t>(model->chapterIndexByIndexPath(indexPath));
  cell->setTag(c);
  int64_t type = 0;
  if (!model->chapterEnableByChapterIndex(c)) type |= kChapterTypeDisabled;
  if (!model->chapterOnLocalByChapterIndex(c)) type |= kChapterTypeNotLocal;
  if (model->chapterNeedBuyByChapterIndex(c)) type |= kChapterTypeNeedBuy;
  cell->setChapterType(type);
  cell->updatePageNumber_forceUpdate(model->pageNumberStringByChapterIndex(c), true);
  cell->setFlowPos(model->startFlowPositionByChapterIndex(c));
  cell->setChapterName(model->chapterNameByChapterIndex(c));
  return cell;
}

CGFloat FlatChapterView::tableView_heightForRowAtIndexPath(const Ref<UITableView>& tableView,
                                                          const Ref<NSIndexPath>& indexPath) {
  auto model = chapterModel();
  const int64_t c = static_cast<int64_t>(model->chapterIndexByIndexPath(indexPath));
  const CGFloat width = tableView->bounds().size.width;
  // The cell keeps the heights it measured.
  return FlatChapterCell::minHeightForWidth_withText(width, model->chapterNameByChapterIndex(c));
}

void FlatChapterView::tableView_didSelectRowAtIndexPath(const Ref<UITableView>&, const Ref<NSIndexPath>& indexPath) {
  auto d = delegate().lock();
  if (!d || !chapterModel()) return;
  d->chapterView_didSelectChapterIndex(std::static_pointer_cast<ChapterBaseView>(self()),
                                       static_cast<int64_t>(chapterModel()->chapterIndexByIndexPath(indexPath)));
}

// ---- TxtChapterView

void TxtChapterView::registerMethods(NSMethodTable& t) {
  t.add("onCreateCatalogClick:", &TxtChapterView::onCreateCatalogClick);
}

Ref<UIView> TxtChapterView::createEmptyHelpView() {
  auto help = ChapterBaseView::createEmptyHelpView();
  const CGFloat W = help->bounds().size.width, H0 = help->bounds().size.height;
  // The block grows first, so the button's flexible margins do not move it.
  CGRect f = help->frame();
  f.size.height += 40;
  f.origin.y -= 20;
  help->setFrame(f);
  createButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
  createButton_->setFrame(CGRectMake(std::round((W - 130) / 2), H0, 130, 40));
  createButton_->setTitle_forState(CatalogText("STRING_CREATE_CATALOG"), UIControlStateNormal);
  createButton_->titleLabel()->setFont(
      QVResourceObjects::createFontNamedFzlthWithSize(QVLayoutBase::getValuebyIPhone_iPad(14, 16)));
  UIButton_QVExtend::makeFlatButtonWithStyle(createButton_, 5);
  createButton_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                     UIViewAutoresizingFlexibleTopMargin);
  createButton_->addTarget_action_forControlEvents(self(), "onCreateCatalogClick:", UIControlEventTouchUpInside);
  help->addSubview(createButton_);
  return help;
}

void TxtChapterView::onCreateCatalogClick(const id& sender) {
  if (auto d = delegate().lock()) d->chapterView_didAutoCreateCatalog(std::static_pointer_cast<ChapterBaseView>(self()), sender);
}

Ref<NSString> TxtChapterView::tableView_titleForDeleteConfirmationButtonForRowAtIndexPath(const Ref<UITableView>&,
                                                                                         const Ref<NSIndexPath>&) {
  return CatalogText("STRING_READING_CATALOG_DELETE");
}

void TxtChapterView::tableView_commitEditingStyle_forRowAtIndexPath(const Ref<UITableView>&,
                                                                    UITableViewCellEditingStyle style,
                                                                    const Ref<NSIndexPath>& indexPath) {
  if (style != UITableViewCellEditingStyleDelete || !chapterModel()) return;
  // The data source removes the entry and announces the new catalog; the
  // panel reloads on that.
  if (auto d = delegate().lock())
    d->chapterView_didDeleteCatalogByIndex(std::static_pointer_cast<ChapterBaseView>(self()),
                                           static_cast<int64_t>(chapterModel()->chapterIndexByIndexPath(indexPath)));
}
