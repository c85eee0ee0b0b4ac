#include "Classes/Reader/Catalog/Header/BookmarkView.h"

#include <cmath>

#include "Classes/BaseModule/Categories/Header/QVUtility.h"
#include "Classes/BaseModule/Categories/Header/UIImage_QVExtend.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/EngineBridge/Header/QVPageTable.h"
#include "Classes/ReadingData/Header/RefContent.h"
#include "Classes/SNS/Header/NSString_SNS.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"

namespace {

Ref<NSString> text(const char* key) {
  return NSBundle::mainBundle()->localizedStringForKey_value_table(nsstr(key), ""_ns, nullptr);
}
double listTextSize() {
  return QVLayoutBase::getValuebyIPhone_iPad(QVLayoutBase::getValuebyIPhone6plus_other(16, 14), 16);
}
double smallTextSize() { return listTextSize() - 2; }
double sectionHeaderHeight() { return QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(38, 40, 38); }
double helpTitleSize() { return QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(28, 28, 32); }
double helpTipSize() { return QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(14, 14, 18); }
double indicatorInset() { return QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(12, 12, 20); }

Ref<UILabel> stripLabel(CGRect frame) {
  auto l = UILabel::alloc()->initWithFrame(frame);
  l->setFont(QVResourceObjects::createFontNamedHelveticaNeueLightWithSize(smallTextSize()));
  l->setTextColor(QVResourceObjects::shareObject()->textColor());
  l->setBackgroundColor(UIColor::clearColor());
  return l;
}

bool empty(const Ref<NSString>& s) { return !s || s->length() == 0; }

}  // namespace

// ------------------------------------------------------------ bookmark row

Ref<BookmarkCell> BookmarkCell::initWithStyle_reuseIdentifier(UITableViewCellStyle style,
                                                              const Ref<NSString>& identifier) {
  if (!BasicCatalogCell::initWithStyle_reuseIdentifier(style, identifier)) return nullptr;
  CGSize s = bounds().size;
  auto strip = UIView::alloc()->initWithFrame(CGRectMake(0, 5, s.width, 18));
  strip->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  addSubview(strip);
  auto mark = UIImage::imageNamed("v3_yuedu_bookmark_mark"_ns);
  CGSize ms = mark ? mark->size() : CGSizeZero;
  double mw = std::ceil(ms.width), mh = std::ceil(ms.height);
  colorView_ = UIImageView::alloc()->initWithImage(mark);
  colorView_->setContentMode(UIViewContentModeCenter);
  colorView_->setFrame(CGRectMake(0, std::floor((18 - mh) / 2), mw, mh));
  strip->addSubview(colorView_);
  double x = mw + 8, M = std::floor((s.width - x) / 2);
  lblPageNumber_ = stripLabel(CGRectMake(x, 0, M, 16));
  lblPageNumber_->setAutoresizingMask(UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleHeight);
  strip->addSubview(lblPageNumber_);
  lblTime_ = stripLabel(CGRectMake(s.width - M, 0, M, 16));
  lblTime_->setTextAlignment(NSTextAlignmentRight);
  lblTime_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleHeight);
  strip->addSubview(lblTime_);
  lblContent_ = QVMultiFontLabel::alloc()->initWithFrame(CGRectMake(0, 28, s.width, s.height - 38));
  lblContent_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  initQVMultiFontLabel_fontSize_lineCount(lblContent_, listTextSize(), 3);
  lblContent_->setTextColor(QVResourceObjects::shareObject()->catalogMainColor());
  lblContent_->setBackgroundColor(UIColor::clearColor());
  addSubview(lblContent_);
  return std::static_pointer_cast<BookmarkCell>(self());
}

void BookmarkCell::setLastCell(bool last) {
  if (underLineView()) underLineView()->setHidden(!last);
}

void BookmarkCell::updatePageNumber_forceUpdate(const Ref<NSString>& t, bool force) {
  if (!force && !empty(lblPageNumber_->text())) return;
  lblPageNumber_->setText(t);
}

CGFloat BookmarkCell::minHeightForWidth(CGFloat width) {
  auto r = lblContent_->textRenderer();
  r->setPageWidth(width);
  CGSize m = r->measureText(lblContent_->text() ? lblContent_->text() : ""_ns);
  return std::ceil(m.height + 28 + 10);
}

// -------------------------------------------------------------- digest row

Ref<DigestCell> DigestCell::initWithStyle_reuseIdentifier(UITableViewCellStyle style, const Ref<NSString>& identifier) {
  if (!BookmarkCell::initWithStyle_reuseIdentifier(style, identifier)) return nullptr;
  CGRect F = lblContent_->frame();
  double W = F.size.width, h = F.size.height;
  container_ = UIView::alloc()->initWithFrame(F);
  container_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  addSubview(container_);
  lblContent_->removeFromSuperview();
  lblContent_->setFrame(CGRectMake(0, 0, W, std::floor(h / 2)));
  lblContent_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleBottomMargin);
  lblContent_->textRenderer()->setMaxLineCount(5);
  container_->addSubview(lblContent_);
  noteViews_ = UIView::alloc()->initWithFrame(CGRectMake(0, 0, W, h));
  noteViews_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
  container_->addSubview(noteViews_);
  auto res = QVResourceObjects::shareObject();
  lblNote_ = QVMultiFontLabel::alloc()->initWithFrame(noteViews_->bounds());
  lblNote_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  initQVMultiFontLabel_fontSize_lineCount(lblNote_, listTextSize(), 3);
  lblNote_->setTextColor(res->textColor());
  lblNote_->setBackgroundColor(UIColor::clearColor());
  UIEdgeInsets m = lblNote_->textRenderer()->margins();
  m.left = 33;
  lblNote_->textRenderer()->setMargins(m);
  noteViews_->addSubview(lblNote_);
  double G = QVUtility::currentLocaleIsWesternLanguage() ? 30 : 28;
  auto tag = QVMultiFontLabel::alloc()->initWithFrame(CGRectMake(0, 0, G, h));
  initQVMultiFontLabel_fontSize_lineCount(tag, listTextSize(), 1);
  tag->setTextColor(res->textColor());
  tag->setBackgroundColor(UIColor::clearColor());
  tag->setText(text("STRING_READING_CATALOG_NOTE"));
  tag->textRenderer()->setPageWidth(G);
  CGSize ts = tag->textRenderer()->measureText(tag->text());
  tag->setFrame(CGRectMake(0, 0, ts.width, ts.height));
  noteViews_->addSubview(tag);
  auto line = UIView::alloc()->initWithFrame(CGRectMake(G, 0, 1, h));
  line->setBackgroundColor(res->catalogNotesColor());
  line->setAutoresizingMask(UIViewAutoresizingFlexibleHeight);
  noteViews_->addSubview(line);
  return std::static_pointer_cast<DigestCell>(self());
}

void DigestCell::setDigestColor(const Ref<UIColor>& color) {
  CGSize s = colorView_->frame().size;
  double side = std::min({s.width, s.height, 10.0});
  colorView_->setImage(UIImage_QVExtend::imageWithColor_size_radius(color, CGSizeMake(side, side), std::floor(side / 2)));
}

void DigestCell::setContent_note(const Ref<NSString>& content, const Ref<NSString>& note) {
  lblContent_->setText(content);
  lblNote_->setText(note);
  noteViews_->setHidden(empty(note));
  setNeedsLayout();
}

CGFloat DigestCell::minHeightForWidth(CGFloat width) {
  double base = BookmarkCell::minHeightForWidth(width);
  double noteH = 0;
  if (!empty(lblNote_->text())) {
    auto r = lblNote_->textRenderer();
    r->setPageWidth(width);
    noteH = r->measureText(lblNote_->text()).height;
  }
  return std::ceil(base + noteH + 5);
}

void DigestCell::layoutSubviews() {
  BookmarkCell::layoutSubviews();
  CGFloat W = container_->bounds().size.width;
  if (!empty(lblContent_->text())) {
    auto r = lblContent_->textRenderer();
    r->setPageWidth(W);
    CGRect f = lblContent_->frame();
    f.size.height = r->measureText(lblContent_->text()).height;
    lblContent_->setFrame(f);
  }
  if (!empty(lblNote_->text())) {
    auto r = lblNote_->textRenderer();
    r->setPageWidth(W);
    double h = r->measureText(lblNote_->text()).height;
    noteViews_->setFrame(CGRectMake(0, container_->bounds().size.height - h, W, h));
  }
}

// ------------------------------------------------------------ section head

Ref<BasicSectionCell> BasicSectionCell::initWithReuseIdentifier_withFrame(const Ref<NSString>& identifier,
                                                                         CGRect frame) {
  if (!UITableViewHeaderFooterView::initWithReuseIdentifier(identifier)) return nullptr;
  setFrame(frame);
  setBackgroundColor(UIColor::clearColor());
  contentView()->setBackgroundColor(UIColor::clearColor());
  labelChapter_ = UILabel::alloc()->initWithFrame(CGRectMake(0, 15, frame.size.width, frame.size.height - 20));
  labelChapter_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  labelChapter_->setBackgroundColor(UIColor::clearColor());
  labelChapter_->setFont(QVResourceObjects::createFontNamedFzlthWithSize(listTextSize() + 2));
  labelChapter_->setNumberOfLines(0);
  addSubview(labelChapter_);
  return std::static_pointer_cast<BasicSectionCell>(self());
}

CGFloat BasicSectionCell::minHeight() {
  if (empty(labelChapter_->text())) return 5;
  CGRect r = labelChapter_->textRectForBounds_limitedToNumberOfLines(
      CGRectMake(0, 0, labelChapter_->bounds().size.width, 1000), 0);
  return std::ceil(r.size.height + 15 + 5);
}

// ------------------------------------------------------------------ list

Ref<BookmarkView> BookmarkView::initWithFrame_datasource_delegate(
    CGRect frame, const std::shared_ptr<ReadingBookmarkModelDatasource>& datasource,
    const Weak<BookmarkViewDelegate>& delegate) {
  if (!UIView::initWithFrame(frame)) return nullptr;
  dataSource_ = datasource;
  delegate_ = delegate;
  using DS = UITableViewDataSource;
  using D = UITableViewDelegate;
  implements(&DS::numberOfSectionsInTableView, &DS::tableView_commitEditingStyle_forRowAtIndexPath,
             &D::tableView_heightForRowAtIndexPath, &D::tableView_viewForHeaderInSection,
             &D::tableView_heightForHeaderInSection, &D::tableView_editingStyleForRowAtIndexPath,
             &D::tableView_titleForDeleteConfirmationButtonForRowAtIndexPath, &D::tableView_didSelectRowAtIndexPath);
  double W = frame.size.width, H = frame.size.height;
  auto res = QVResourceObjects::shareObject();
  bookmarkHelpView_ = UIView::alloc()->initWithFrame(bounds());
  addSubview(bookmarkHelpView_);
  bool reflow = datasource && datasource->isReflow();
  double top = 0;
  if (reflow) {
    auto image = QVResourceObjects::imageForName("bookmark_none"_ns);
    CGSize is = image ? image->size() : CGSizeZero;
    auto iv = UIImageView::alloc()->initWithImage(image);
    iv->setFrame(CGRectMake(std::round((W - is.width) / 2), 0, is.width, is.height));
    iv->setContentMode(UIViewContentModeCenter);
    iv->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    bookmarkHelpView_->addSubview(iv);
    top = is.height + 20;
  }
  auto title = UILabel::alloc()->initWithFrame(CGRectMake(0, top, W, helpTitleSize() + 6));
  title->setTextAlignment(NSTextAlignmentCenter);
  title->setBackgroundColor(UIColor::clearColor());
  title->setTextColor(res->textColor_Button());
  title->setFont(QVResourceObjects::createFontNamedFzssWithSize(helpTitleSize()));
  title->setText(text("STRING_NO_BOOKMARK"));
  title->setAlpha(0.5);
  title->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  bookmarkHelpView_->addSubview(title);
  double tipTop = top + title->frame().size.height + 5;
  auto tip = UILabel::alloc()->initWithFrame(CGRectMake(0, tipTop, W, 4 * helpTipSize()));
  tip->setTextAlignment(NSTextAlignmentCenter);
  tip->setBackgroundColor(UIColor::clearColor());
  tip->setTextColor(res->textColor_Button());
  tip->setFont(QVResourceObjects::createFontNamedFzlthWithSize(helpTipSize()));
  tip->setNumberOfLines(0);
  tip->setText(text(reflow ? "STRING_NO_BOOKMARK_TIP_REFLOW" : "STRING_NO_BOOKMARK_TIP_FIXED"));
  tip->setAlpha(0.5);
  tip->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  CGSize fit = tip->sizeThatFits(title->frame().size);
  tip->setFrame(CGRectMake(0, tipTop, W, fit.height));
  bookmarkHelpView_->addSubview(tip);
  double C = tipTop + fit.height;
  bookmarkHelpView_->setFrame(CGRectMake(0, std::trunc((H - C) / 2), W, C));
  bookmarkHelpView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin |
                                         UIViewAutoresizingFlexibleBottomMargin);

  bookmarkTableView_ = UITableView::alloc()->initWithFrame_style(CGRectMake(0, 0, W, H - 60), UITableViewStyleGrouped);
  bookmarkTableView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  bookmarkTableView_->setShowsVerticalScrollIndicator(true);
  bookmarkTableView_->setShowsHorizontalScrollIndicator(false);
  bookmarkTableView_->setScrollIndicatorInsets(UIEdgeInsetsMake(0, 0, 0, -indicatorInset()));
  bookmarkTableView_->setClipsToBounds(false);
  bookmarkTableView_->setRowHeight(48);
  bookmarkTableView_->setSectionHeaderHeight(0);
  bookmarkTableView_->setSectionFooterHeight(0);
  bookmarkTableView_->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
  bookmarkTableView_->setBackgroundColor(UIColor::clearColor());
  bookmarkTableView_->setEstimatedRowHeight(80);
  bookmarkTableView_->setDataSource(std::static_pointer_cast<UITableViewDataSource>(me()));
  bookmarkTableView_->setDelegate(std::static_pointer_cast<UITableViewDelegate>(me()));
  addSubview(bookmarkTableView_);

  auto centre = NSNotificationCenter::defaultCenter();
  Weak<BookmarkView> weak = me();
  for (auto name : {QVPageTableProgressChangeNotification(), QVPageTableProgressFinishNotification()})
    observers_.push_back(centre->addObserverForName_object_queue_usingBlock(name, nullptr, nullptr,
                                                                           [weak](const Ref<NSNotification>& n) {
                                                                             if (auto v = weak.lock())
                                                                               v->onNotifyPageTableChange(n);
                                                                           }));
  return me();
}

BookmarkView::~BookmarkView() {
  for (auto& o : observers_) NSNotificationCenter::defaultCenter()->removeObserver(o);
  dataSource_.reset();
  delegate_.reset();
  if (bookmarkTableView_) {
    bookmarkTableView_->setDataSource(Weak<UITableViewDataSource>());
    bookmarkTableView_->setDelegate(Weak<UIScrollViewDelegate>());
  }
}

void BookmarkView::reloadData() { bookmarkTableView_->reloadData(); }

void BookmarkView::refreshUI() {
  auto ds = dataSource_.lock();
  NSUInteger n = ds ? ds->bookmarkCount() : 0;
  bookmarkTableView_->setScrollEnabled(n > 0);
  bookmarkHelpView_->setHidden(n > 0);
}

void BookmarkView::stopScroll() {
  bookmarkTableView_->setEditing_animated(false, false);
  bookmarkTableView_->setContentOffset_animated(bookmarkTableView_->contentOffset(), false);
}

void BookmarkView::onNotifyPageTableChange(const Ref<NSNotification>& note) {
  auto ds = dataSource_.lock();
  auto table = note ? std::dynamic_pointer_cast<QVPageTable>(note->object()) : nullptr;
  if (!ds || !ds->isCurPageTable(table)) return;
  auto cells = bookmarkTableView_->visibleCells();
  for (NSUInteger i = 0; cells && i < cells->count(); ++i)
    if (auto c = cells->objectAtIndexAs<BookmarkCell>(i))
      c->updatePageNumber_forceUpdate(ds->totalPageNumberByFlowPosition(c->flowPos()), true);
}

NSInteger BookmarkView::numberOfSectionsInTableView(const Ref<UITableView>&) {
  auto ds = dataSource_.lock();
  return ds ? static_cast<NSInteger>(ds->sectionCount()) : 0;
}

NSInteger BookmarkView::tableView_numberOfRowsInSection(const Ref<UITableView>&, NSInteger section) {
  auto ds = dataSource_.lock();
  return ds ? static_cast<NSInteger>(ds->numberOfRowsInSection(section)) : 0;
}

Ref<BookmarkCell> BookmarkView::fill(const Ref<UITableView>& table, const Ref<NSIndexPath>& path) {
  auto cell = std::dynamic_pointer_cast<BookmarkCell>(
      table->dequeueReusableCellWithIdentifier(nsstr(kBookmarkCellReueseIdentifier)));
  if (!cell)
    cell = BookmarkCell::alloc()->initWithStyle_reuseIdentifier(UITableViewCellStyleDefault,
                                                                nsstr(kBookmarkCellReueseIdentifier));
  auto ds = dataSource_.lock();
  auto model = ds ? ds->bookmarkModelByIndexPath(path) : nullptr;
  if (model) {
    cell->setFlowPos(model->refPos() ? model->refPos()->flowPos() : QVFlowPosition{0, 0, 0});
    cell->lblTime()->setText(NSString_SNS::weiboDateString(model->createTime()));
    cell->lblPageNumber()->setText(ds->totalPageNumberByFlowPosition(cell->flowPos()));
    NSInteger rows = tableView_numberOfRowsInSection(table, path->section());
    cell->setLastCell(path->row() + 1 == rows);
    cell->lblContent()->setText(model->content());
  }
  cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
  return cell;
}

Ref<UITableViewCell> BookmarkView::tableView_cellForRowAtIndexPath(const Ref<UITableView>& table,
                                                                   const Ref<NSIndexPath>& path) {
  return fill(table, path);
}

CGFloat BookmarkView::tableView_heightForRowAtIndexPath(const Ref<UITableView>& table, const Ref<NSIndexPath>& path) {
  auto cell = fill(table, path);
  return cell ? cell->minHeightForWidth(table->bounds().size.width) : 80;
}

Ref<UIView> BookmarkView::tableView_viewForHeaderInSection(const Ref<UITableView>& table, NSInteger section) {
  auto ds = dataSource_.lock();
  if (!ds || section < 0 || section >= static_cast<NSInteger>(ds->sectionCount())) return nullptr;
  auto head = std::dynamic_pointer_cast<BasicSectionCell>(
      table->dequeueReusableHeaderFooterViewWithIdentifier(nsstr(kBasicSectionCellReueseIdentifier)));
  if (!head) {
    head = BasicSectionCell::alloc()->initWithReuseIdentifier_withFrame(
        nsstr(kBasicSectionCellReueseIdentifier), CGRectMake(0, 0, table->bounds().size.width, sectionHeaderHeight()));
    head->labelChapter()->setTextColor(QVResourceObjects::shareObject()->catalogMainColor());
  }
  auto name = ds->chapterNameOfSection(section);
  if (!empty(name)) head->labelChapter()->setText(name);
  return head;
}

CGFloat BookmarkView::tableView_heightForHeaderInSection(const Ref<UITableView>& table, NSInteger section) {
  auto head = std::dynamic_pointer_cast<BasicSectionCell>(tableView_viewForHeaderInSection(table, section));
  return head ? head->minHeight() : 0;
}

UITableViewCellEditingStyle BookmarkView::tableView_editingStyleForRowAtIndexPath(const Ref<UITableView>&,
                                                                                  const Ref<NSIndexPath>& path) {
  auto ds = dataSource_.lock();
  return ds && ds->bookmarkModelByIndexPath(path) ? UITableViewCellEditingStyleDelete : UITableViewCellEditingStyleNone;
}

Ref<NSString> BookmarkView::tableView_titleForDeleteConfirmationButtonForRowAtIndexPath(const Ref<UITableView>&,
                                                                                       const Ref<NSIndexPath>&) {
  return text("STRING_READING_CATALOG_DELETE");
}

void BookmarkView::tableView_commitEditingStyle_forRowAtIndexPath(const Ref<UITableView>&, UITableViewCellEditingStyle,
                                                                  const Ref<NSIndexPath>& path) {
  auto ds = dataSource_.lock();
  NSUInteger i = ds ? ds->bookmarkIndexByIndexPath(path) : NSNotFound;
  if (i == NSNotFound) return;
  if (auto d = delegate_.lock()) d->bookmarkView_didDelectBookmarkIndex(me(), i);
}

void BookmarkView::tableView_didSelectRowAtIndexPath(const Ref<UITableView>&, const Ref<NSIndexPath>& path) {
  auto ds = dataSource_.lock();
  NSUInteger i = ds ? ds->bookmarkIndexByIndexPath(path) : NSNotFound;
  if (i == NSNotFound) return;
  if (auto d = delegate_.lock()) d->bookmarkView_didSelectBookmarkIndex(me(), i);
}
