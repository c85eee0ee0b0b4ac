#include "Classes/Store/Search/Header/WebStoreSearchViewController.h"

#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/SearchWords.h"
#include "Classes/BaseModule/Categories/Header/NSBundle_QvLocalized.h"
#include "Classes/BaseModule/Categories/Header/NSObject_PerformBlockAfterDelay.h"
#include "Classes/BaseModule/Categories/Header/QVControls_QVExtend.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/BaseModule/Utilities/Header/QVStringUtilities.h"
#include "Classes/Server/Header/HTTPRequest_QVExtend.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Graphics/Header/UIColor.h"

namespace {

using NSBundle_QvLocalized::Localized;

constexpr NSConstantString kNoHistoryCellIdentifier{"NoSearchHistoryCellIdentifier"};

Ref<UIColor> Grey(double v) { return UIColor::colorWithWhite_alpha(v / 255.0, 1); }
bool Empty(const Ref<NSString>& s) { return !s || s->length() == 0; }
Ref<NSString> Normalized(const Ref<NSString>& s) {
  auto n = NSString_QVExtend::normalizedSearchText(s);
  return n ? n : NSString::string();
}

}  // namespace

Ref<WebStoreSearchViewController> WebStoreSearchViewController::initWithNibName_bundle(const Ref<NSString>&,
                                                                                    const id&) {
  if (!WebPageViewController::init()) return nullptr;
  implements(&QVSearchBarDelegate::searchBarTextDidBeginEditing, &QVSearchBarDelegate::searchBar_textDidChange,
             &QVSearchBarDelegate::searchBarSearchButtonClicked, &UITableViewDataSource::numberOfSectionsInTableView,
             &UITableViewDataSource::tableView_titleForHeaderInSection,
             &UITableViewDataSource::tableView_commitEditingStyle_forRowAtIndexPath,
             &UITableViewDelegate::tableView_viewForHeaderInSection,
             &UITableViewDelegate::tableView_heightForHeaderInSection,
             &UITableViewDelegate::tableView_heightForRowAtIndexPath,
             &UITableViewDelegate::tableView_editingStyleForRowAtIndexPath,
             &UITableViewDelegate::tableView_didSelectRowAtIndexPath);
  setTitle(Localized(""));
  if (auto hub = AccountManager::sharedManager()) userSetting_ = hub->userSetting();
  return self();
}

WebStoreSearchViewController::~WebStoreSearchViewController() {
  if (timer_) timer_->invalidate();
  if (hotRequest_) hotRequest_->clearDelegatesAndCancel();
  if (hintRequest_) hintRequest_->clearDelegatesAndCancel();
}

// ------------------------------------------------------------ the page

void WebStoreSearchViewController::webView_didFailLoadWithError(const Ref<UIWebView>& webView,
                                                               const Ref<NSError>& error) {
  WebPageViewController::webView_didFailLoadWithError(webView, error);
  // Any failure, a cancelled load too: the next search loads the page again.
  hasContent_ = false;
}

// ------------------------------------------------------------ building

void WebStoreSearchViewController::viewDidLoad() {
  // The store page's toolbar, back button, web view and tap recogniser.
  WebPageViewController::viewDidLoad();
  auto v = view();
  const CGFloat W = v->bounds().size.width;
  const bool pad = QVLayoutBase::isPadIdiom();
  auto bar = toolbarView();
  auto container = webViewContainer();
  // The search bar in place of a title.
  titleLabel()->setHidden(true);
  if (!searchBar_) {
    const CGRect back = backButton()->frame();
    const CGFloat width = pad ? 200 : W - back.size.width - 2 * back.origin.x - 15;
    const CGFloat y = std::trunc((QVLayoutBase::getValuebyIPhone_iPad(45, 45) - 30) * 0.5) + 20;
    searchBar_ = QVSearchBar::alloc()->initWithFrame(CGRectMake(W - width - 15, y, width, 30));
    searchBar_->setSearchBarStyle(1);
    searchBar_->setDelegate(Weak<QVSearchBarDelegate>(self()));
    searchBar_->setPlaceholder(Localized("STRING_BOOK_STORE_SEARCHBAR_PLACEHOLDER"));
    searchBar_->setAutoresizingMask(pad ? (UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleTopMargin)
                                        : (UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin));
    bar->addSubview(searchBar_);
  }

  // Hot words and history over the page until a search.
  if (!emptySearchView_) {
    emptySearchView_ = UIView::alloc()->initWithFrame(container->bounds());
    emptySearchView_->setBackgroundColor(UIColor::whiteColor());
    emptySearchView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    container->addSubview(emptySearchView_);
    const CGRect pb = emptySearchView_->bounds();
    auto table = [this](CGRect frame, UIViewAutoresizing mask, bool lines) {
      auto tv = UITableView::alloc()->initWithFrame(frame);
      tv->setAutoresizingMask(mask);
      if (!lines) tv->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
      tv->setDataSource(Weak<UITableViewDataSource>(self()));
      tv->setDelegate(Weak<UIScrollViewDelegate>(std::static_pointer_cast<UITableViewDelegate>(self())));
      emptySearchView_->addSubview(tv);
      return tv;
    };
    if (pad) {
      const CGFloat half = pb.size.width / 2;
      const UIViewAutoresizing m = UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleWidth |
                                   UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleHeight;
      hotTableView_ = table(CGRectMake(0, 0, half, pb.size.height), m, false);
      historyTableView_ = table(CGRectMake(half, 0, half, pb.size.height), m, false);
    } else {
      hotAndHistoryTableView_ = table(pb, UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight, true);
    }
  }

  if (!hotWords_) fetchHotWords();
}

void WebStoreSearchViewController::viewDidAppear(bool animated) {
  WebPageViewController::viewDidAppear(animated);
  if (!timer_) startTimer();
}

void WebStoreSearchViewController::viewDidDisappear(bool animated) {
  WebPageViewController::viewDidDisappear(animated);
  stopTimer();
  needsHideHotSearch();
}

void WebStoreSearchViewController::willRotateToInterfaceOrientation_duration(UIInterfaceOrientation to,
                                                                           NSTimeInterval duration) {
  WebPageViewController::willRotateToInterfaceOrientation_duration(to, duration);
  needsHideHotSearch();
}

void WebStoreSearchViewController::didRotateFromInterfaceOrientation(UIInterfaceOrientation from) {
  WebPageViewController::didRotateFromInterfaceOrientation(from);
  if (Empty(searchBar_->text())) showHotSearch();
}

// ------------------------------------------------------------ answers

Ref<NSArray> WebStoreSearchViewController::wordsFromAnswer(int status, const Ref<NSData>& body) {
  return SearchWords::fromAnswer(status, body);
}

Ref<NSString> WebStoreSearchViewController::percentEncoded(const Ref<NSString>& text) {
  return SearchWords::percentEncoded(text);
}

Ref<NSString> WebStoreSearchViewController::resultPageURL(const Ref<NSString>& keyword) {
  auto root = QVServerURL::sharedInstance()->apiRoot();
  if (!root) return nullptr;
  return NSString::stringWithFormat(QVLayoutBase::isPadIdiom() ? "%@hd/store/search/%@" : "%@hs/store/search/%@", root,
                                    percentEncoded(keyword));
}

void WebStoreSearchViewController::fetchHotWords() {
  Weak<WebStoreSearchViewController> weak = self();
  auto request = SearchWords::hotWordsRequest([weak](const Ref<NSArray>& words) {
    auto me = weak.lock();
    if (!me) return;
    me->hotRequest_ = nullptr;
    if (words) {
      me->hotWords_ = words;
      if (me->hotTableView_) me->hotTableView_->reloadData();
      if (me->hotAndHistoryTableView_) me->hotAndHistoryTableView_->reloadData();
    }
  });
  if (!request) return;
  hotRequest_ = request;
  request->startAsynchronous();
}

// ------------------------------------------------------------ hints

void WebStoreSearchViewController::startTimer() {
  Weak<WebStoreSearchViewController> weak = self();
  timer_ = NSTimer::scheduledTimerWithTimeInterval_repeats_block(kHintInterval, true, [weak](const Ref<NSTimer>& t) {
    if (auto me = weak.lock()) me->onTimer(t);
    else t->invalidate();
  });
}

void WebStoreSearchViewController::stopTimer() {
  if (timer_) timer_->invalidate();
  timer_ = nullptr;
}

void WebStoreSearchViewController::onTimer(const Ref<NSTimer>&) {
  auto keyword = Normalized(searchBar_->text());
  if (NSStringsEqual(keyword, queryKeyword_)) return;
  queryKeyword_ = keyword;
  if (Empty(keyword)) {
    queryCompletionWords_ = nullptr;
    needsHideHotSearch();
    return;
  }
  Weak<WebStoreSearchViewController> weak = self();
  auto request = SearchWords::hintsRequest(keyword, [weak, keyword](const Ref<NSArray>& words) {
    auto me = weak.lock();
    if (!me) return;
    // An answer for an older text never replaces the hints of a newer one.
    if (!NSStringsEqual(keyword, Normalized(me->searchBar_->text()))) return;
    if (words) {
      me->queryCompletionWords_ = words;
      me->showHotSearch();
    }
  });
  if (!request) return;
  if (hintRequest_) hintRequest_->clearDelegatesAndCancel();
  hintRequest_ = request;
  request->startAsynchronous();
}

bool WebStoreSearchViewController::isShowingHotWords() const { return as<HotSearchViewController>(popController()) != nullptr; }

void WebStoreSearchViewController::needsHideHotSearch() { dismissQVPopoverControllerWithAnimated(true); }

void WebStoreSearchViewController::showHotSearch() {
  if (!queryCompletionWords_ || queryCompletionWords_->count() == 0) {
    if (isShowingHotWords()) dismissQVPopoverControllerWithAnimated(true);
    return;
  }
  const CGSize size = view()->bounds().size;
  NSUInteger rows;
  if (QVLayoutBase::isPadIdiom()) rows = size.width > size.height ? 5 : 13;
  else rows = size.height > 500 ? 5 : 3;
  if (popController()) dismissQVPopoverControllerWithAnimated(false);
  auto list = HotSearchViewController::alloc()->initWithHotWords(queryCompletionWords_);
  list->setDelegate(Weak<HotSearchViewControllerDelegate>(self()));
  auto style = QVPopoverStyle::new_();
  style->radius = 0;
  style->mainColor = nullptr;
  style->secondColor = nullptr;
  style->splitPointer = true;
  style->useImagePointer = false;
  style->atPopverController = false;
  CGRect target = searchBar_->frame();
  target.origin.y -= 4;
  const CGFloat height = static_cast<CGFloat>(std::min(rows, queryCompletionWords_->count())) * 44;
  popoverController_withSize_toRect_inView_andStyle_borderType(list, CGSizeMake(searchBar_->frame().size.width, height),
                                                               target, view(), style, 0);
}

// ------------------------------------------------------------ searching

void WebStoreSearchViewController::searchText(const Ref<NSString>& keyword) {
  if (Empty(keyword)) return;
  emptySearchView_->setHidden(true);
  if (!NSStringsEqual(searchBar_->text(), keyword)) {
    Weak<QVSearchBar> bar = searchBar_;
    NSObject_PerformBlockAfterDelay::performBlock_afterDelay(
        self(),
        [bar, keyword] {
          if (auto b = bar.lock()) b->setText(keyword);
        },
        0.5);
  }
  if (userSetting_) userSetting_->addSearchKeyword(keyword);
  if (hasContent_) {
    jsApi()->notifySearch(keyword);
    return;
  }
  setUrl(resultPageURL(keyword));
  forceRefresh();
  hasContent_ = true;
}

void WebStoreSearchViewController::searchBarTextDidBeginEditing(const Ref<QVSearchBar>&) {
  if (Empty(searchBar_->text())) queryKeyword_ = NSString::string();
  if (!timer_) {
    startTimer();
    queryKeyword_ = NSString::string();
    timer_->fire();
  }
}

void WebStoreSearchViewController::searchBar_textDidChange(const Ref<QVSearchBar>&, const Ref<NSString>&) {
  needsHideHotSearch();
  if (!timer_) {
    startTimer();
    queryKeyword_ = NSString::string();
  }
}

void WebStoreSearchViewController::searchBarSearchButtonClicked(const Ref<QVSearchBar>&) {
  needsHideHotSearch();
  if (!Empty(searchBar_->text())) {
    searchBar_->resignFirstResponder();
    searchText(Normalized(searchBar_->text()));
    return;
  }
  emptySearchView_->setHidden(false);
  reloadPanelTables();
}

void WebStoreSearchViewController::hotSearchViewController_didSelectHotWord(const Ref<HotSearchViewController>&,
                                                                          const Ref<NSString>& word) {
  stopTimer();
  needsHideHotSearch();
  searchText(word);
}

bool WebStoreSearchViewController::gestureRecognizer_shouldReceiveTouch(const Ref<UIGestureRecognizer>& g,
                                                                       const Ref<UITouch>& t) {
  if (g != tapGesture()) return true;
  // A touch on the hints themselves chooses one; any other hides them.
  auto panel = popControllerPanel();
  auto touched = t ? t->view() : nullptr;
  if (!(panel && touched && touched->isDescendantOfView(panel))) needsHideHotSearch();
  return false;
}

// ------------------------------------------------------------ tables

Ref<NSArray> WebStoreSearchViewController::history() const { return SearchWords::history(userSetting_); }

SearchWords::WordTables WebStoreSearchViewController::wordTables(const Ref<UITableView>& tv) const {
  return SearchWords::WordTables::of(tv, historyTableView_, hotAndHistoryTableView_, history(), hotWords_);
}

bool WebStoreSearchViewController::isHistoryTable(const Ref<UITableView>& tv, NSInteger section) const {
  return wordTables(tv).isHistory(section);
}

void WebStoreSearchViewController::reloadPanelTables() {
  if (historyTableView_) historyTableView_->reloadData();
  if (hotAndHistoryTableView_) hotAndHistoryTableView_->reloadData();
}

NSInteger WebStoreSearchViewController::numberOfSectionsInTableView(const Ref<UITableView>& tv) {
  return wordTables(tv).sections();
}

NSInteger WebStoreSearchViewController::tableView_numberOfRowsInSection(const Ref<UITableView>& tv, NSInteger section) {
  // An empty history table shows one row saying so.
  if (tv == historyTableView_) return std::max<NSInteger>(1, static_cast<NSInteger>(history()->count()));
  return wordTables(tv).rows(section);
}

Ref<UITableViewCell> WebStoreSearchViewController::tableView_cellForRowAtIndexPath(const Ref<UITableView>& tv,
                                                                                  const Ref<NSIndexPath>& p) {
  if (tv == historyTableView_ && history()->count() == 0) {
    auto cell = UITableViewCell::alloc()->initWithStyle_reuseIdentifier(UITableViewCellStyleDefault,
                                                                        kNoHistoryCellIdentifier);
    cell->textLabel()->setText(Localized("STRING_NO_SEARCH_HISTORY"));
    cell->textLabel()->setBackgroundColor(UIColor::clearColor());
    cell->textLabel()->setFont(QVResourceObjects::createFontNamedFzlthWithSize(14));
    cell->textLabel()->setTextColor(Grey(153));
    return cell;
  }
  auto cell = tv->dequeueReusableCellWithIdentifier(HotSearchViewController::kCellIdentifier);
  if (!cell) {
    if (QVLayoutBase::isPadIdiom()) {
      cell = HotSearchViewController::makeLinedCell(HotSearchViewController::kCellIdentifier);
    } else {
      cell = UITableViewCell::alloc()->initWithStyle_reuseIdentifier(UITableViewCellStyleDefault,
                                                                     HotSearchViewController::kCellIdentifier);
      cell->textLabel()->setBackgroundColor(UIColor::clearColor());
      cell->textLabel()->setFont(QVResourceObjects::createFontNamedFzlthWithSize(14));
      cell->textLabel()->setTextColor(Grey(85));
    }
  }
  cell->textLabel()->setText(wordTables(tv).word(p));
  return cell;
}

Ref<NSString> WebStoreSearchViewController::tableView_titleForHeaderInSection(const Ref<UITableView>& tv,
                                                                             NSInteger section) {
  return Localized(isHistoryTable(tv, section) ? "STRING_SEARCH_HISTORY" : "STRING_SEARCH_HOT_SEARCH_HINTS");
}

Ref<UIView> WebStoreSearchViewController::tableView_viewForHeaderInSection(const Ref<UITableView>& tv,
                                                                          NSInteger section) {
  auto header = UIView::alloc()->initWithFrame(CGRectMake(0, 0, 320, 50));
  header->setBackgroundColor(tv == hotAndHistoryTableView_ ? Grey(238) : UIColor::whiteColor());
  auto label = UILabel::alloc()->initWithFrame(CGRectMake(16, 0, 300, 50));
  label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  label->setBackgroundColor(UIColor::clearColor());
  UILabel_QVExtend::changeFontFzlth(label);
  UILabel_QVExtend::changeFontSize(label, QVLayoutBase::getValuebyIPhone6plus_other(14, 12));
  label->setTextColor(Grey(153));
  label->setText(tableView_titleForHeaderInSection(tv, section));
  header->addSubview(label);
  return header;
}

UITableViewCellEditingStyle WebStoreSearchViewController::tableView_editingStyleForRowAtIndexPath(
    const Ref<UITableView>& tv, const Ref<NSIndexPath>& p) {
  // The placeholder of an empty history is not an entry.
  if (isHistoryTable(tv, p->section()) && history()->count() > 0) return UITableViewCellEditingStyleDelete;
  return UITableViewCellEditingStyleNone;
}

void WebStoreSearchViewController::tableView_commitEditingStyle_forRowAtIndexPath(const Ref<UITableView>& tv,
                                                                                 UITableViewCellEditingStyle style,
                                                                                 const Ref<NSIndexPath>& p) {
  if (style != UITableViewCellEditingStyleDelete || tableView_editingStyleForRowAtIndexPath(tv, p) != style) return;
  auto text = wordTables(tv).shown(tv, p);
  if (userSetting_ && text) userSetting_->removeSearchKeyword(text);
  tv->reloadData();
}

void WebStoreSearchViewController::tableView_didSelectRowAtIndexPath(const Ref<UITableView>& tv,
                                                                    const Ref<NSIndexPath>& p) {
  if (tv == historyTableView_ && history()->count() == 0) {
    tv->deselectRowAtIndexPath_animated(p, true);
    return;
  }
  // Trimmed, as the shelf search does: a blank hot word searches and keeps
  // nothing.
  searchText(wordTables(tv).chosen(tv, p));
}
