#include "Classes/Reader/Panels/Header/SearchTextViewController.h"

#include <algorithm>
#include <cmath>

#include "Classes/BaseModule/Categories/Header/QVUtility.h"
#include "Classes/BaseModule/Categories/Header/UIButton_QVExtend.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/EngineBridge/Header/DocUtil.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/UIKit/Header/UIScreen.h"

namespace {
Ref<NSString> L(const char* key) { return NSLocalizedString(nsstr(key), ""_ns); }
Ref<UIColor> Grey(int n) { return UIColor::colorWithRed_green_blue_alpha(n / 255.0, n / 255.0, n / 255.0, 1); }
Ref<UIFont> UiFont(double size) { return QVResourceObjects::createFontNamedFzlthWithSize(size); }
double TopInset() { return QVLayoutBase::getValuebyIPhone_iPad(30, 10); }
constexpr double kResultRowHeight = 110;
constexpr double kStateRowHeight = 50;
const Ref<NSString>& CellId() {
  static auto& s = *new Ref<NSString>("CellIndentifier"_ns);
  return s;
}
Ref<NSString> Formatted(const char* key, int64_t n) {
  return NSString::stringWithFormat(L(key), static_cast<int>(n));
}
}  // namespace

// ------------------------------------------------------------ result cell

Ref<SearchTextResult> SearchTextResult::initWithFrame(CGRect frame) {
  if (!UITableViewCell::initWithStyle_reuseIdentifier(UITableViewCellStyleDefault, CellId())) return nullptr;
  UIView::setFrame(frame);
  setBackgroundColor(UIColor::clearColor());
  const double w = frame.size.width;
  // Tall enough for the font's line, which is more than 16 points here.
  const double labelHeight = std::max(16.0, std::ceil(UiFont(14)->lineHeight()));
  if (!lblChapterName_) {
    lblChapterName_ = UILabel::alloc()->initWithFrame(CGRectMake(12, 15, w - 24, labelHeight));
    lblChapterName_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    lblChapterName_->setBackgroundColor(UIColor::clearColor());
    lblChapterName_->setTextAlignment(NSTextAlignmentLeft);
    lblChapterName_->setFont(UiFont(14));
    lblChapterName_->setTextColor(Grey(153));
    contentView()->addSubview(lblChapterName_);
  }
  if (!lblPageNumber_) {
    lblPageNumber_ = UILabel::alloc()->initWithFrame(CGRectMake(12, 15, w - 24, labelHeight));
    lblPageNumber_->setBackgroundColor(UIColor::clearColor());
    lblPageNumber_->setTextAlignment(NSTextAlignmentRight);
    lblPageNumber_->setFont(QVResourceObjects::createFontNamedHelveticaNeueLightWithSize(14));
    lblPageNumber_->setTextColor(Grey(153));
    contentView()->addSubview(lblPageNumber_);
  }
  if (!lblContent_) {
    lblContent_ = QVLable::alloc();
    lblContent_->initWithFrame(CGRectMake(12, 44, w - 24, frame.size.height - 41));
    lblContent_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    lblContent_->setTextFont(UiFont(14));
    lblContent_->setBackgroundColor(UIColor::clearColor());
    contentView()->addSubview(lblContent_);
  }
  return std::static_pointer_cast<SearchTextResult>(self());
}

void SearchTextResult::setFrame(CGRect frame) {
  UITableViewCell::setFrame(frame);
  if (!lblPageNumber_ || !lblChapterName_) return;
  CGSize fit = lblPageNumber_->sizeThatFits(CGSizeMake(frame.size.width, 16));
  CGRect p = lblPageNumber_->frame();
  p.size.width = std::ceil(fit.width);
  p.origin.x = frame.size.width - 12 - p.size.width;
  lblPageNumber_->setFrame(p);
  CGRect c = lblChapterName_->frame();
  c.size.width = std::max(0.0, p.origin.x - 12 - c.origin.x);
  lblChapterName_->setFrame(c);
  if (lblContent_)
    lblContent_->setFrame(CGRectMake(12, 44, std::max(0.0, frame.size.width - 24), std::max(0.0, frame.size.height - 41)));
  setNeedsDisplay();
}

void SearchTextResult::drawRect(CGRect) {
  auto c = UIGraphicsGetCurrentContext();
  if (!c) return;
  const CGSize s = bounds().size;
  CGContextSetStrokeColorWithColor(c, Grey(102)->CGColor());
  CGContextSetLineWidth(c, 1);
  CGContextMoveToPoint(c, 2, s.height - 1);
  CGContextAddLineToPoint(c, s.width - 2, s.height - 1);
  CGContextStrokePath(c);
}

// ------------------------------------------------------------ panel

void SearchTextViewController::registerMethods(NSMethodTable& t) {
  t.add("clearClick:", &SearchTextViewController::clearClick);
  t.add("searchBarCancelButtonClicked:", &SearchTextViewController::searchBarCancelButtonClicked);
  t.add("reLoadPageNumber:", &SearchTextViewController::reLoadPageNumber);
  t.add("onCHTChange:", &SearchTextViewController::onCHTChange);
}

Ref<SearchTextViewController> SearchTextViewController::init() {
  NSLog("SearchTextViewController: init without the book's data source; use initWithDataSource"_ns);
  return nullptr;
}

Ref<SearchTextViewController> SearchTextViewController::initWithDataSource(const Ref<ReadingViewDataSource>& ds) {
  if (!QVViewController::init()) return nullptr;
  searchModel_ = BookSearchModel::alloc()->initWithDataSource(ds);
  if (!searchModel_) return nullptr;
  searchModel_->setDelegate(std::static_pointer_cast<BookSearchModelDelegate>(me()));
  searchModel_->setMaxResultCount(kStep);
  implements(&UITextFieldDelegate::textFieldShouldReturn, &UITextFieldDelegate::textFieldDidBeginEditing,
             &UITextFieldDelegate::textField_shouldChangeCharactersInRange_replacementString,
             &UITextFieldDelegate::textFieldShouldClear, &UITableViewDataSource::numberOfSectionsInTableView,
             &UITableViewDelegate::tableView_heightForRowAtIndexPath,
             &UITableViewDelegate::tableView_didSelectRowAtIndexPath);
  auto center = NSNotificationCenter::defaultCenter();
  center->addObserver_selector_name_object(self(), SEL("reLoadPageNumber:"), kSorvelNotifyDidRelayoutText, nullptr);
  center->addObserver_selector_name_object(self(), SEL("onCHTChange:"), kGlobalCHSCHTChange, nullptr);
  return me();
}

SearchTextViewController::~SearchTextViewController() {
  id token(id(), static_cast<NSObject*>(this));
  NSNotificationCenter::defaultCenter()->removeObserver_name_object(token, kSorvelNotifyDidRelayoutText, nullptr);
  NSNotificationCenter::defaultCenter()->removeObserver_name_object(token, kGlobalCHSCHTChange, nullptr);
  if (searchModel_) {
    searchModel_->resetSearch();
    searchModel_->setDelegate(Weak<BookSearchModelDelegate>());
  }
}

double SearchTextViewController::headerHeight() const { return QVLayoutBase::getValuebyIPhone_iPad(78, 58); }

void SearchTextViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  const double H = headerHeight();
  const double T = TopInset();
  const bool phone = QVLayoutBase::isPhoneIdiom();
  view()->setBounds(CGRectMake(0, 0, 300, 300));
  showResultCount_ = 0;
  backgroundView()->setBackgroundColor(Grey(68));
  const double w = view()->bounds().size.width;

  tablePanel_ = QVRoundView::alloc()->initWithFrame(CGRectMake(10, H, w - 20, 300 - 10 - H));
  tablePanel_->setRoundRadius(5);
  tablePanel_->setBackgroundColor(UIColor::clearColor());
  tablePanel_->setBorderMainColor(UIColor::clearColor());
  tablePanel_->setBorderMainWidth(1);
  tablePanel_->setBorderType(1);
  tablePanel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  view()->addSubview(tablePanel_);
  tableView_ = UITableView::alloc()->initWithFrame_style(tablePanel_->bounds(), UITableViewStylePlain);
  tableView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  tableView_->setBackgroundColor(UIColor::clearColor());
  tableView_->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
  tableView_->setDataSource(std::static_pointer_cast<UITableViewDataSource>(me()));
  tableView_->setDelegate(std::static_pointer_cast<UITableViewDelegate>(me()));
  tablePanel_->addSubview(tableView_);

  const double boxHeight = H - 10 - T;
  if (phone) {
    auto cancelBox = QVRoundView::alloc()->initWithFrame(CGRectMake(w - 70, T + (H - 10 - T - 38) / 2, 60, 38));
    cancelBox->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    cancelBox->setRoundRadius(5);
    cancelBox->setBackgroundColor(UIColor::clearColor());
    auto cancel = UIButton::buttonWithType(UIButtonTypeCustom);
    cancel->setFrame(cancelBox->bounds());
    cancel->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    cancel->setTitle_forState(L("STRING_CANCEL"), UIControlStateNormal);
    cancel->titleLabel()->setFont(UiFont(QVLayoutBase::getValuebyIPhone6plus_other(16, 14)));
    UIButton_QVExtend::makeFlatButtonWithStyle(cancel, 6);
    cancel->addTarget_action_forControlEvents(self(), SEL("searchBarCancelButtonClicked:"),
                                              UIControlEventTouchUpInside);
    cancelBox->addSubview(cancel);
    view()->addSubview(cancelBox);
  }
  auto box = QVRoundView::alloc()->initWithFrame(CGRectMake(10, T, w - 20 - (phone ? 70 : 0), boxHeight));
  box->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  box->setRoundRadius(5);
  box->setBorderMainColor(UIColor::clearColor());
  box->setBorderMainWidth(1);
  box->setBackgroundColor(Grey(211));
  view()->addSubview(box);
  auto icon = UIImageView::alloc()->initWithImage(QVResourceObjects::imageForName("v3_yuedu_sousuo"_ns));
  const CGSize iconSize = icon->frame().size;
  const double i = (boxHeight - iconSize.height) / 2;
  icon->setFrame(CGRectMake(i, i, iconSize.width, iconSize.height));
  box->addSubview(icon);
  btnClear_ = UIButton::buttonWithType(UIButtonTypeCustom);
  auto clearImage = QVResourceObjects::imageForName("v3_yuedu_quxiaosousuo"_ns);
  btnClear_->setImage_forState(clearImage, UIControlStateNormal);
  const CGSize cs = clearImage ? clearImage->size() : CGSizeMake(18, 18);
  const double j = (boxHeight - cs.height) / 2;
  btnClear_->setFrame(CGRectMake(box->bounds().size.width - j - cs.width, j, cs.width, cs.height));
  btnClear_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
  btnClear_->addTarget_action_forControlEvents(self(), SEL("clearClick:"), UIControlEventTouchUpInside);
  btnClear_->setHidden(true);
  box->addSubview(btnClear_);
  const double fieldX = iconSize.width + i + 5;
  const double fieldY = QVUtility::currentLocaleIsWesternLanguage() ? i : i + 2;
  textField_ = UITextField::alloc()->initWithFrame(
      CGRectMake(fieldX, fieldY, std::max(0.0, btnClear_->frame().origin.x - i - fieldX), iconSize.height));
  textField_->setFont(UiFont(QVLayoutBase::getValuebyIPhone6plus_other(16, 14)));
  textField_->setPlaceholder(L("STRING_SEARCH_PLACE_HOLDER"));
  textField_->setText(curKeyWord_ ? DocUtil::autoCHTString(curKeyWord_) : nullptr);
  textField_->setDelegate(std::static_pointer_cast<UITextFieldDelegate>(me()));
  textField_->setReturnKeyType(UIReturnKeySearch);
  textField_->setAutocapitalizationType(UITextAutocapitalizationTypeNone);
  textField_->setBackgroundColor(UIColor::clearColor());
  textField_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  box->addSubview(textField_);

  if (phone) {
    const CGRect screen = UIScreen::mainScreen()->bounds();
    view()->setBounds(CGRectMake(0, 0, screen.size.width, screen.size.height));
    view()->setFrame(CGRectMake(0, 0, screen.size.width, screen.size.height));
  } else {
    view()->setBounds(CGRectMake(0, 0, 300, H));
  }
  relayoutViews();
}

void SearchTextViewController::relayoutViews() {
  if (!isViewLoaded()) return;
  const CGSize s = view()->bounds().size;
  const double H = headerHeight();
  if (s.height <= H) {
    tablePanel_->setHidden(true);
    return;
  }
  tablePanel_->setHidden(false);
  tablePanel_->setFrame(CGRectMake(10, H, s.width - 20, s.height - 10 - H));
}

double SearchTextViewController::maxHeight() {
  const double H = headerHeight();
  if (!tableView_) return H;
  const double content = tableView_->contentSize().height;
  return content <= 1 ? H : H + content + 11;
}

uint64_t SearchTextViewController::resultCount() const {
  return searchModel_ ? static_cast<uint64_t>(std::max<int64_t>(0, searchModel_->resultCount())) : 0;
}
bool SearchTextViewController::searchingFinished() const {
  return searchModel_ && searchModel_->searchState() == kBookSearchDone;
}
bool SearchTextViewController::isLast(uint64_t index) const { return searchingFinished() && index + 1 >= resultCount(); }

int32_t SearchTextViewController::showState() const {
  if (resultCount() == 0) return 1;
  if (searchModel_->hasMoreData() || showResultCount_ < resultCount()) return 2;
  return 3;
}

// ------------------------------------------------------------ keyword

void SearchTextViewController::setCurKeyWord(const Ref<NSString>& keyword) {
  if (curKeyWord_ && keyword && curKeyWord_->isEqualToString(keyword)) return;
  if (!curKeyWord_ && !keyword) return;
  curKeyWord_ = keyword ? NSString::stringWithString(keyword) : nullptr;
  if (textField_) textField_->setText(curKeyWord_ ? DocUtil::autoCHTString(curKeyWord_) : nullptr);
  clearAll();
}

void SearchTextViewController::viewDidAppear(bool animated) {
  QVViewController::viewDidAppear(animated);
  if (resultCount() > 0) return;
  auto text = textField_ ? textField_->text() : nullptr;
  if (!text || text->length() == 0) {
    if (textField_) textField_->becomeFirstResponder();
    return;
  }
  textField_->resignFirstResponder();
  searchModel_->setKeyWords(curKeyWord_);
}

void SearchTextViewController::viewDidDisappear(bool animated) {
  if (searchModel_) searchModel_->stopSearching();
  QVViewController::viewDidDisappear(animated);
}

bool SearchTextViewController::textFieldShouldReturn(const Ref<UITextField>& field) {
  setCurKeyWord(field->text());
  field->resignFirstResponder();
  searchModel_->setKeyWords(curKeyWord_);
  return true;
}

void SearchTextViewController::textFieldDidBeginEditing(const Ref<UITextField>& field) {
  searchModel_->stopSearching();
  auto text = field->text();
  btnClear_->setHidden(!text || text->length() == 0);
}

bool SearchTextViewController::textField_shouldChangeCharactersInRange_replacementString(
    const Ref<UITextField>& field, NSRange range, const Ref<NSString>& text) {
  auto now = field->text() ? field->text() : ""_ns;
  const NSUInteger removed = std::min<NSUInteger>(range.length, now->length());
  const NSUInteger after = now->length() - removed + (text ? text->length() : 0);
  btnClear_->setHidden(after == 0);
  return true;
}

bool SearchTextViewController::textFieldShouldClear(const Ref<UITextField>&) {
  btnClear_->setHidden(true);
  return true;
}

// ------------------------------------------------------------ clearing

void SearchTextViewController::clearAll() {
  searchModel_->resetSearch();
  if (btnClear_) btnClear_->setHidden(true);
  showResultCount_ = 0;
  countChanged();
  if (auto d = delegate_.lock()) d->searchTextViewControllerClearResults();
}

void SearchTextViewController::clearClick(const id&) {
  clearAll();
  textField_->setText(""_ns);
  textField_->becomeFirstResponder();
}

void SearchTextViewController::searchBarCancelButtonClicked(const id&) {
  searchModel_->setKeyWords(""_ns);
  if (auto d = delegate_.lock()) d->searchTextViewControllerCanceled();
}

void SearchTextViewController::onCHTChange(const Ref<NSNotification>&) { clearAll(); }

// ------------------------------------------------------------ the model

void SearchTextViewController::searchFinish() { appendCell(); }

void SearchTextViewController::appendCell() {
  showResultCount_ = std::min<uint64_t>(resultCount(), showResultCount_ + kStep);
  countChanged();
}

void SearchTextViewController::countChanged() {
  if (tableView_) tableView_->reloadData();
  if (auto d = delegate_.lock()) d->searchTextViewControllerRowCountChange();
}

void SearchTextViewController::reLoadPageNumber(const Ref<NSNotification>&) {
  if (!isViewLoaded() || !view()->superview() || !tableView_) return;
  auto visible = tableView_->indexPathsForVisibleRows();
  if (!visible || visible->count() == 0) return;
  auto first = as<NSIndexPath>(visible->objectAtIndex(0));
  tableView_->reloadData();
  if (first) tableView_->scrollToRowAtIndexPath_atScrollPosition_animated(first, UITableViewScrollPositionTop, false);
}

// ------------------------------------------------------------ list

NSInteger SearchTextViewController::numberOfSectionsInTableView(const Ref<UITableView>&) { return 2; }

NSInteger SearchTextViewController::tableView_numberOfRowsInSection(const Ref<UITableView>&, NSInteger section) {
  if (section == 0) return static_cast<NSInteger>(showResultCount_);
  return searchModel_->searchState() == kBookSearchIdle ? 0 : 1;
}

CGFloat SearchTextViewController::tableView_heightForRowAtIndexPath(const Ref<UITableView>&,
                                                                   const Ref<NSIndexPath>& indexPath) {
  return indexPath->section() == 0 ? kResultRowHeight : kStateRowHeight;
}

Ref<UITableViewCell> SearchTextViewController::tableView_cellForRowAtIndexPath(const Ref<UITableView>& tableView,
                                                                              const Ref<NSIndexPath>& indexPath) {
  if (indexPath->section() == 0) {
    auto cell = as<SearchTextResult>(tableView->dequeueReusableCellWithIdentifier(CellId()));
    if (!cell) cell = SearchTextResult::alloc()->initWithFrame(CGRectMake(0, 0, 100, 100));
    cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
    if (auto hit = searchModel_->searchResultAtIndex(indexPath->row())) {
      cell->lblContent()->setText(hit->contentText());
      cell->lblContent()->setHighlightRange(hit->highlightRange());
      cell->lblChapterName()->setText(hit->chapterName());
      cell->lblPageNumber()->setText(hit->pageNumber());
      cell->setFrame(cell->frame());
      cell->lblContent()->setNeedsDisplay();
    }
    return cell;
  }
  auto cell = UITableViewCell::alloc()->initWithStyle_reuseIdentifier(UITableViewCellStyleDefault, nullptr);
  cell->setBackgroundColor(UIColor::clearColor());
  cell->textLabel()->setTextAlignment(NSTextAlignmentCenter);
  cell->textLabel()->setTextColor(Grey(153));
  cell->textLabel()->setFont(UiFont(14));
  cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
  const int32_t state = searchModel_->searchState();
  Ref<NSString> text;
  switch (showState()) {
    case 1:
      text = L(state == kBookSearchDone ? "STRING_SEARCH_NO_RESULT" : "STRING_SEARCH_SEARCHIING");
      break;
    case 3:
      text = state == kBookSearchSearching ? L("STRING_SEARCH_SEARCHIING")
                                           : Formatted("STRING_SEARCH_ALL_RESULT", static_cast<int64_t>(resultCount()));
      break;
    default:
      if (showResultCount_ == 0 || state == kBookSearchSearching) {
        text = L("STRING_SEARCH_SEARCHIING");
      } else {
        text = Formatted("STRING_SEARCH_LOAD_MORE", static_cast<int64_t>(kStep));
        cell->textLabel()->setTextColor(Grey(204));
        auto selected = UIView::alloc()->initWithFrame(cell->bounds());
        selected->setBackgroundColor(Grey(136));
        cell->setSelectedBackgroundView(selected);
        cell->setSelectionStyle(UITableViewCellSelectionStyleDefault);
      }
  }
  cell->textLabel()->setText(text);
  return cell;
}

void SearchTextViewController::tableView_didSelectRowAtIndexPath(const Ref<UITableView>& tableView,
                                                                 const Ref<NSIndexPath>& indexPath) {
  if (indexPath->section() == 0) {
    setSelectedIndex(static_cast<uint64_t>(indexPath->row()));
    return;
  }
  if (showState() != 2) return;
  tableView->reloadData();
  searchModel_->searchMore();
}

void SearchTextViewController::setSelectedIndex(uint64_t index) {
  if (index >= resultCount()) return;
  if (index + 1 >= showResultCount_) searchModel_->searchMore();
  selectedIndex_ = index;
  const BookSearchSelectInfo info = searchModel_->searchSelectInfoAtIndex(static_cast<int64_t>(index));
  if (auto d = delegate_.lock())
    d->searchTextViewControllerDidSelectPage_beginPos_endPos(info.readingIndex, info.beginPos, info.endPos);
  if (tableView_ && index < showResultCount_)
    tableView_->scrollToRowAtIndexPath_atScrollPosition_animated(
        NSIndexPath::indexPathForRow_inSection(static_cast<NSInteger>(index), 0), UITableViewScrollPositionTop, false);
}

UIInterfaceOrientationMask SearchTextViewController::supportedInterfaceOrientations() {
  return searchModel_ ? searchModel_->supportedInterfaceOrientations() : UIInterfaceOrientationMaskPortrait;
}

bool SearchTextViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation o) {
  return o == UIInterfaceOrientationPortrait || o == UIInterfaceOrientationPortraitUpsideDown;
}

// ------------------------------------------------------------ toolbar

void SearchTextToolbarViewController::registerMethods(NSMethodTable& t) {
  t.add("onPreviousClicked:", &SearchTextToolbarViewController::onPreviousClicked);
  t.add("onNextClicked:", &SearchTextToolbarViewController::onNextClicked);
  t.add("onSearchClicked:", &SearchTextToolbarViewController::onSearchClicked);
}

Ref<SearchTextToolbarViewController> SearchTextToolbarViewController::initWithNibName_bundle(
    const Ref<NSString>& nibName, const id& bundle) {
  if (!QVViewController::initWithNibName_bundle(nibName, bundle)) return nullptr;
  return std::static_pointer_cast<SearchTextToolbarViewController>(self());
}

// Three round buttons on a dark bar: previous, back to the list, next.
void SearchTextToolbarViewController::loadView() {
  auto bar = UIView::alloc()->initWithFrame(CGRectMake(0, 0, 180, 44));
  bar->setBackgroundColor(UIColor::colorWithWhite_alpha(0, 0.75));
  bar->layer()->setCornerRadius(22);
  struct Item {
    Ref<UIButton>* slot;
    const char* image;
    SEL action;
  };
  const Item items[] = {{&btnPrevious_, "v3_search_toolbar_previous", SEL("onPreviousClicked:")},
                        {&btnSearch_, "v3_search_toolbar_search", SEL("onSearchClicked:")},
                        {&btnNext_, "v3_search_toolbar_next", SEL("onNextClicked:")}};
  for (size_t i = 0; i < 3; ++i) {
    auto b = UIButton::buttonWithType(UIButtonTypeCustom);
    b->setFrame(CGRectMake(10 + 56.0 * static_cast<double>(i), 0, 48, 44));
    b->setImage_forState(QVResourceObjects::imageForName(nsstr(items[i].image)), UIControlStateNormal);
    b->addTarget_action_forControlEvents(self(), items[i].action, UIControlEventTouchUpInside);
    bar->addSubview(b);
    *items[i].slot = b;
  }
  setView(bar);
}

void SearchTextToolbarViewController::viewDidLoad() {
  updateButtonState();
  QVViewController::viewDidLoad();
}

void SearchTextToolbarViewController::updateButtonState() {
  auto d = delegate_.lock();
  if (!btnPrevious_ || !btnNext_) return;
  const bool rtl = d && d->searchTextToolbarIsRTL();
  const bool hasPrevious = d && d->searchTextToolbarHasPrevious();
  const bool hasNext = d && d->searchTextToolbarHasNext();
  btnPrevious_->setEnabled(rtl ? hasNext : hasPrevious);
  btnNext_->setEnabled(rtl ? hasPrevious : hasNext);
  // A disabled arrow shows dimmed.
  btnPrevious_->setAlpha(btnPrevious_->isEnabled() ? 1 : 0.35);
  btnNext_->setAlpha(btnNext_->isEnabled() ? 1 : 0.35);
}

void SearchTextToolbarViewController::onPreviousClicked(const id&) {
  if (auto d = delegate_.lock()) {
    if (d->searchTextToolbarIsRTL())
      d->searchTextToolbarNextClicked();
    else
      d->searchTextToolbarPreviousClicked();
  }
  updateButtonState();
}

void SearchTextToolbarViewController::onNextClicked(const id&) {
  if (auto d = delegate_.lock()) {
    if (d->searchTextToolbarIsRTL())
      d->searchTextToolbarPreviousClicked();
    else
      d->searchTextToolbarNextClicked();
  }
  updateButtonState();
}

void SearchTextToolbarViewController::onSearchClicked(const id&) {
  if (auto d = delegate_.lock()) d->searchTextToolbarSearchClicked();
}
