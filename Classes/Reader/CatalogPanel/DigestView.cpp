#include "Classes/Reader/CatalogPanel/Header/DigestView.h"

#include <cmath>

#include "Classes/BaseModule/Categories/Header/UIButton_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/Reader/CatalogPanel/CatalogTexts.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/EngineBridge/Header/QVPageTable.h"
#include "Classes/Reader/Catalog/Header/BookmarkView.h"
#include "Classes/SNS/Header/NSString_SNS.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/UIKit/Header/UILabel.h"

namespace {
const char* const kDigestCellReuse = "kDigestCellReueseIdentifier";
const char* const kSectionReuse = "kBasicSectionCellReueseIdentifier";
constexpr CGFloat kBottomBarHeight = 60;

CGFloat L(float a, float b) { return QVLayoutBase::getValuebyIPhone_iPad(a, b); }
CGFloat P(float a, float b) { return QVLayoutBase::getValuebyIPhone6plus_other(a, b); }
CGFloat T(float a, float b, float c) { return QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(a, b, c); }
}  // namespace

void DigestView::registerMethods(NSMethodTable& t) {
  t.add("onExportClick", &DigestView::onExportClick);
  t.add("onNotifyPageTableChange:", &DigestView::onNotifyPageTableChange);
}

Ref<DigestView> DigestView::initWithFrame_datasource_delegate(CGRect frame,
                                                             const Weak<ReadingDigestModelDatasource>& dataSource,
                                                             const Weak<DigestViewDelegate>& delegate) {
  initWithFrame(frame);
  dataSource_ = dataSource;
  delegate_ = delegate;
  const CGFloat W = frame.size.width, H = frame.size.height;
  auto res = QVResourceObjects::shareObject();

  digestHelpView_ = UIView::alloc()->initWithFrame(bounds());
  addSubview(digestHelpView_);
  const CGFloat titleSize = L(28, 32);
  auto title = UILabel::alloc()->initWithFrame(CGRectMake(0, 0, W, titleSize + 6));
  title->setTextAlignment(NSTextAlignmentCenter);
  title->setBackgroundColor(UIColor::clearColor());
  title->setTextColor(res->textColor_Button());
  title->setFont(QVResourceObjects::createFontNamedFzssWithSize(titleSize));
  title->setText(CatalogText("STRING_NO_NOTES"));
  title->setAlpha(0.5);
  title->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  digestHelpView_->addSubview(title);
  const CGFloat tipSize = L(P(16, 14), P(18, 16));
  auto tip = UILabel::alloc()->initWithFrame(CGRectMake(0, CGRectGetMaxY(title->frame()) + 5, W, 4 * tipSize));
  tip->setTextAlignment(NSTextAlignmentCenter);
  tip->setBackgroundColor(UIColor::clearColor());
  tip->setTextColor(res->textColor_Button());
  tip->setFont(QVResourceObjects::createFontNamedFzlthWithSize(tipSize));
  tip->setText(CatalogText("STRING_NO_NOTES_TIP"));
  tip->setAlpha(0.5);
  CGRect tf = tip->frame();
  tf.size.height = tip->sizeThatFits(title->bounds().size).height;
  tip->setFrame(tf);
  tip->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  digestHelpView_->addSubview(tip);
  const CGFloat hh = CGRectGetMaxY(tip->frame());
  digestHelpView_->setFrame(CGRectMake(0, std::floor((H - hh) * 0.5), W, hh));
  digestHelpView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin |
                                       UIViewAutoresizingFlexibleBottomMargin);

  digestTableView_ = UITableView::alloc()->initWithFrame_style(CGRectMake(0, 0, W, H - kBottomBarHeight),
                                                               UITableViewStyleGrouped);
  digestTableView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  digestTableView_->setShowsVerticalScrollIndicator(true);
  digestTableView_->setShowsHorizontalScrollIndicator(false);
  digestTableView_->setScrollIndicatorInsets(UIEdgeInsetsMake(0, 0, 0, -L(12, 20)));
  digestTableView_->setClipsToBounds(false);
  digestTableView_->setRowHeight(48);
  digestTableView_->setSectionHeaderHeight(0);
  digestTableView_->setSectionFooterHeight(0);
  digestTableView_->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
  digestTableView_->setBackgroundColor(UIColor::clearColor());
  digestTableView_->setEstimatedRowHeight(100);
  using DS = UITableViewDataSource;
  using D = UITableViewDelegate;
  implements(&DS::numberOfSectionsInTableView, &DS::tableView_canEditRowAtIndexPath,
             &DS::tableView_commitEditingStyle_forRowAtIndexPath, &D::tableView_heightForRowAtIndexPath,
             &D::tableView_heightForHeaderInSection, &D::tableView_viewForHeaderInSection,
             &D::tableView_editingStyleForRowAtIndexPath, &D::tableView_titleForDeleteConfirmationButtonForRowAtIndexPath,
             &D::tableView_didSelectRowAtIndexPath);
  auto me = std::static_pointer_cast<DigestView>(self());
  digestTableView_->setDataSource(me);
  digestTableView_->setDelegate(me);
  addSubview(digestTableView_);

  const CGFloat m = L(8, 8);
  bottomMask_ = UIView::alloc()->initWithFrame(CGRectMake(0, H - kBottomBarHeight - m, W, m));
  bottomMask_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
  bottomMask_->setBackgroundColor(UIColor::whiteColor());
  UIView_QVExtend::gradientVerticalMaskWithTopAlpha_bottomAlpha(bottomMask_, 0, 1);
  bottomMask_->layer()->setShouldRasterize(true);
  addSubview(bottomMask_);

  bottomView_ = UIView::alloc()->initWithFrame(CGRectMake(0, H - kBottomBarHeight, W, kBottomBarHeight));
  bottomView_->setBackgroundColor(UIColor::whiteColor());
  bottomView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
  addSubview(bottomView_);
  const CGFloat B = T(26, 32, 40);
  btnExport_ = UIButton::buttonWithType(UIButtonTypeCustom);
  btnExport_->setFrame(CGRectMake(0, std::round((kBottomBarHeight - B) * 0.5), W, B));
  btnExport_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
  btnExport_->setTitle_forState(CatalogText("STRING_READING_EXPORT_TITLE"), UIControlStateNormal);
  btnExport_->titleLabel()->setFont(QVResourceObjects::createFontNamedFzlthWithSize(P(16, 14)));
  UIButton_QVExtend::makeRoundButtonWithStyle(btnExport_, 8);
  btnExport_->setTitleColor_forState(res->generalColorA(), UIControlStateNormal);
  btnExport_->addTarget_action_forControlEvents(self(), "onExportClick", UIControlEventTouchUpInside);
  bottomView_->addSubview(btnExport_);
  bottomMask_->setHidden(true);
  bottomView_->setHidden(true);

  auto center = NSNotificationCenter::defaultCenter();
  center->addObserver_selector_name_object(self(), "onNotifyPageTableChange:", QVPageTableProgressChangeNotification(),
                                           nullptr);
  center->addObserver_selector_name_object(self(), "onNotifyPageTableChange:", QVPageTableProgressFinishNotification(),
                                           nullptr);
  return me;
}

DigestView::~DigestView() {
  if (digestTableView_) {
    digestTableView_->setDataSource(Weak<UITableViewDataSource>());
    digestTableView_->setDelegate(Weak<UIScrollViewDelegate>());
  }
}

void DigestView::reloadData() { digestTableView_->reloadData(); }

void DigestView::refreshUI() {
  auto ds = dataSource_.lock();
  const NSUInteger D = ds ? ds->digestCount() : 0;
  digestTableView_->setScrollEnabled(D > 0);
  digestHelpView_->setHidden(D > 0);
  bottomView_->setHidden(D == 0);
  bottomMask_->setHidden(D == 0);
}

void DigestView::stopScroll() {
  digestTableView_->setEditing_animated(false, false);
  digestTableView_->setContentOffset_animated(digestTableView_->contentOffset(), false);
}

void DigestView::onExportClick() {
  auto ds = dataSource_.lock();
  if (!ds || ds->digestCount() == 0) return;
  if (auto d = delegate_.lock()) d->digestViewDidClickExport(std::static_pointer_cast<DigestView>(self()));
}

void DigestView::onNotifyPageTableChange(const Ref<NSNotification>& note) {
  auto ds = dataSource_.lock();
  auto table = note ? as<QVPageTable>(note->object()) : nullptr;
  if (!ds || !table || !ds->isCurPageTable(table)) return;
  auto cells = digestTableView_->visibleCells();
  for (NSUInteger i = 0; cells && i < cells->count(); ++i) {
    auto cell = cells->objectAtIndexAs<DigestCell>(i);
    if (cell) cell->updatePageNumber_forceUpdate(ds->totalPageNumberByFlowPosition(cell->flowPos()), true);
  }
}

NSInteger DigestView::numberOfSectionsInTableView(const Ref<UITableView>&) {
  auto ds = dataSource_.lock();
  return ds ? static_cast<NSInteger>(ds->sectionCount()) : 0;
}

NSInteger DigestView::tableView_numberOfRowsInSection(const Ref<UITableView>&, NSInteger section) {
  auto ds = dataSource_.lock();
  return ds ? static_cast<NSInteger>(ds->numberOfRowsInSection(section)) : 0;
}

Ref<UITableViewCell> DigestView::makeCell(const Ref<UITableView>& tableView, const Ref<NSIndexPath>& indexPath) {
  auto reuse = nsstr(kDigestCellReuse);
  auto cell = as<DigestCell>(tableView->dequeueReusableCellWithIdentifier(reuse));
  if (!cell) cell = DigestCell::alloc()->initWithStyle_reuseIdentifier(UITableViewCellStyleDefault, reuse);
  cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
  auto ds = dataSource_.lock();
  auto digest = ds ? ds->digestModelByIndexPath(indexPath) : nullptr;
  if (!digest) return cell;
  cell->setFlowPos(digest->start() ? digest->start()->flowPos() : QVFlowPosition{0, 0, 0});
  cell->lblTime()->setText(NSString_SNS::weiboDateString(digest->createTime()));
  cell->lblPageNumber()->setText(ds->totalPageNumberByFlowPosition(cell->flowPos()));
  cell->setLastCell(static_cast<NSUInteger>(indexPath->row()) + 1 == ds->numberOfRowsInSection(indexPath->section()));
  cell->setDigestColor(digest->lineColor());
  cell->setContent_note(digest->content(), digest->notes());
  return cell;
}

Ref<UITableViewCell> DigestView::tableView_cellForRowAtIndexPath(const Ref<UITableView>& tableView,
                                                                const Ref<NSIndexPath>& indexPath) {
  return makeCell(tableView, indexPath);
}

CGFloat DigestView::tableView_heightForRowAtIndexPath(const Ref<UITableView>& tableView,
                                                     const Ref<NSIndexPath>& indexPath) {
  // Measured on a cell of its own so a shown row is not refilled.
  auto ds = dataSource_.lock();
  auto digest = ds ? ds->digestModelByIndexPath(indexPath) : nullptr;
  if (!digest) return 100;
  auto cell = DigestCell::alloc()->initWithStyle_reuseIdentifier(UITableViewCellStyleDefault, nullptr);
  cell->setDigestColor(digest->lineColor());
  cell->setContent_note(digest->content(), digest->notes());
  return cell->minHeightForWidth(tableView->bounds().size.width);
}

Ref<UIView> DigestView::makeHeader(const Ref<UITableView>& tableView, NSInteger section) {
  auto reuse = nsstr(kSectionReuse);
  auto header = as<BasicSectionCell>(tableView->dequeueReusableHeaderFooterViewWithIdentifier(reuse));
  if (!header) {
    header = BasicSectionCell::alloc()->initWithReuseIdentifier_withFrame(
        reuse, CGRectMake(0, 0, tableView->bounds().size.width, T(38, 40, 38)));
    header->labelChapter()->setTextColor(QVResourceObjects::shareObject()->catalogMainColor());
  }
  auto ds = dataSource_.lock();
  auto name = ds ? ds->chapterNameOfSection(section) : nullptr;
  if (name && name->length() > 0) header->labelChapter()->setText(name);
  return header;
}

Ref<UIView> DigestView::tableView_viewForHeaderInSection(const Ref<UITableView>& tableView, NSInteger section) {
  return makeHeader(tableView, section);
}

CGFloat DigestView::tableView_heightForHeaderInSection(const Ref<UITableView>& tableView, NSInteger section) {
  auto header = as<BasicSectionCell>(makeHeader(tableView, section));
  return header ? header->minHeight() : 0;
}

bool DigestView::tableView_canEditRowAtIndexPath(const Ref<UITableView>&, const Ref<NSIndexPath>& indexPath) {
  auto ds = dataSource_.lock();
  return ds && ds->digestModelByIndexPath(indexPath);
}

UITableViewCellEditingStyle DigestView::tableView_editingStyleForRowAtIndexPath(const Ref<UITableView>& tableView,
                                                                                const Ref<NSIndexPath>& indexPath) {
  return tableView_canEditRowAtIndexPath(tableView, indexPath) ? UITableViewCellEditingStyleDelete
                                                                : UITableViewCellEditingStyleNone;
}

Ref<NSString> DigestView::tableView_titleForDeleteConfirmationButtonForRowAtIndexPath(const Ref<UITableView>&,
                                                                                     const Ref<NSIndexPath>&) {
  return CatalogText("STRING_READING_CATALOG_DELETE");
}

void DigestView::tableView_commitEditingStyle_forRowAtIndexPath(const Ref<UITableView>&,
                                                                UITableViewCellEditingStyle style,
                                                                const Ref<NSIndexPath>& indexPath) {
  if (style != UITableViewCellEditingStyleDelete) return;
  auto ds = dataSource_.lock();
  if (!ds) return;
  const NSUInteger index = ds->digestIndexByIndexPath(indexPath);
  if (index == kReadingListNotFound) return;
  if (auto d = delegate_.lock()) d->digestView_didDelectDigestIndex(std::static_pointer_cast<DigestView>(self()), index);
}

void DigestView::tableView_didSelectRowAtIndexPath(const Ref<UITableView>&, const Ref<NSIndexPath>& indexPath) {
  auto ds = dataSource_.lock();
  if (!ds) return;
  const NSUInteger index = ds->digestIndexByIndexPath(indexPath);
  if (index == kReadingListNotFound) return;
  if (auto d = delegate_.lock()) d->digestView_didSelectDigestIndex(std::static_pointer_cast<DigestView>(self()), index);
}
