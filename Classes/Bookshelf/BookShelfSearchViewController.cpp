#include "Classes/Bookshelf/Header/BookShelfSearchViewController.h"

#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/SearchWords.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/NSObject_PerformBlockAfterDelay.h"
#include "Classes/BaseModule/Categories/Header/NSString_QvExtend.h"
#include "Classes/BaseModule/Categories/Header/QVControls_QVExtend.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVToolbar.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/BaseModule/Utilities/Header/QVStringUtilities.h"
#include "Classes/Server/Header/HTTPRequest_QVExtend.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Graphics/Header/UIColor.h"

namespace {
Ref<NSString> Text(const char* key) { return NSLocalizedString(NSString::fromUTF8(key), nullptr); }
Ref<UIColor> Grey(double w) { return UIColor::colorWithWhite_alpha(w, 1); }
bool Empty(const Ref<NSString>& s) { return !s || s->length() == 0; }
Ref<UserSettings> Settings() {
  auto hub = AccountManager::sharedManager();
  return hub ? hub->userSetting() : nullptr;
}
}  // namespace

// ------------------------------------------------------------ the grid

void ShelfSearchCollectionView::layoutSubviews() {
  ShelfCollectionView::layoutSubviews();
  if (!extraInfoView_) return;
  const CGFloat h = extraInfoView_->frame().size.height;
  const bool books = numberOfSections() > 0 && numberOfItemsInSection(0) > 0;
  const CGFloat y = books ? contentSize().height - h : 0;
  extraInfoView_->setFrame(CGRectMake(0, y, contentSize().width > 0 ? contentSize().width : bounds().size.width, h));
}

// ------------------------------------------------------------ the screen

void BookShelfSearchViewController::registerMethods(NSMethodTable& t) {
  t.add("onCancelButtonClick:", &BookShelfSearchViewController::onCancelButtonClick);
  t.add("onMoreResultButtonClick:", &BookShelfSearchViewController::onMoreResultButtonClick);
}

Ref<BookShelfSearchViewController> BookShelfSearchViewController::init() {
  // Not the shelf's init: the cloud shelf's state answer stays the shelf's.
  QVViewController::init();
  implements(&UICollectionViewDelegate::collectionView_shouldSelectItemAtIndexPath,
             &UICollectionViewDelegate::collectionView_shouldDeselectItemAtIndexPath,
             &UICollectionViewDelegate::collectionView_didSelectItemAtIndexPath,
             &UICollectionViewDelegate::collectionView_didDeselectItemAtIndexPath,
             &UITableViewDataSource::numberOfSectionsInTableView,
             &UITableViewDataSource::tableView_titleForHeaderInSection,
             &UITableViewDataSource::tableView_commitEditingStyle_forRowAtIndexPath,
             &UITableViewDelegate::tableView_viewForHeaderInSection,
             &UITableViewDelegate::tableView_heightForHeaderInSection,
             &UITableViewDelegate::tableView_heightForRowAtIndexPath,
             &UITableViewDelegate::tableView_editingStyleForRowAtIndexPath,
             &UIScrollViewDelegate::scrollViewDidScroll, &UISearchBarDelegate::searchBar_textDidChange,
             &UISearchBarDelegate::searchBarSearchButtonClicked);
  lazyLoadOption_ |= 4;
  isShelfPage_ = false;
  registNotify();
  return self();
}

BookShelfSearchViewController::~BookShelfSearchViewController() {
  if (timer_) timer_->invalidate();
  if (hotRequest_) hotRequest_->clearDelegatesAndCancel();
  if (hintRequest_) hintRequest_->clearDelegatesAndCancel();
}

Ref<BookShelfSearchDataSource> BookShelfSearchViewController::searchDataSource() const {
  return as<BookShelfSearchDataSource>(shelfDataSource_);
}

UIEdgeInsets BookShelfSearchViewController::baseEdgeIntsets() {
  return UIEdgeInsetsMake(0, 0, extraInfoView_ ? extraInfoView_->frame().size.height : 0, 0);
}

Ref<UIView> BookShelfSearchViewController::hintList() const {
  if (queryCompletionCollectionView_) return queryCompletionCollectionView_;
  return queryCompletionTableView_;
}

void BookShelfSearchViewController::initializeBookShelf() {
  const CGRect b = view()->bounds();
  const CGFloat W = b.size.width;
  view()->setBackgroundColor(UIColor::whiteColor());
  const bool pad = QVLayoutBase::isPadIdiom();

  auto source = BookShelfSearchDataSource::new_();
  source->setDelegate(Weak<BookShelfDataSourceDelegate>(std::static_pointer_cast<BookShelfViewController>(self())));
  source->setBookShlefController(Weak<BookShelfDataSourceOwner>(std::static_pointer_cast<BookShelfViewController>(self())));
  shelfDataSource_ = source;
  auto layout = BookShelfSearchLayout::new_();
  layout->setDelegate(Weak<BookShelfLayoutDelegate>(std::static_pointer_cast<BookShelfViewController>(self())));
  shelfLayout_ = layout;

  // The top bar, its Cancel and the search field.
  const CGFloat B = QVLayoutBase::getValuebyIPhone_iphone6plus_iPad(44, 56, 58);
  toolbarView_ = UIView::alloc()->initWithFrame(CGRectMake(0, 0, W, B + 20));
  UIView_QVExtend::makeGeneralToolbar_title_backButton(toolbarView_, 0, nullptr, nullptr);
  toolbarView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  view()->addSubview(toolbarView_);
  const CGFloat Wc = QVLayoutBase::getValuebyIPhone_iPad(60, 76), C = QVLayoutBase::getValuebyIPhone_iPad(38, 58);
  const CGFloat y = std::trunc((B - C) * 0.5) + 20;
  cancelButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
  cancelButton_->setFrame(CGRectMake(W - Wc, y, Wc, C));
  cancelButton_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
  cancelButton_->setTitle_forState(Text("STRING_CANCEL"), UIControlStateNormal);
  UILabel_QVExtend::changeFontFzlth(cancelButton_->titleLabel());
  UILabel_QVExtend::changeFontSize(cancelButton_->titleLabel(), QVLayoutBase::getValuebyIPhone_iPad(14, 16));
  cancelButton_->setTitleColor_forState(Grey(0.6), UIControlStateNormal);
  cancelButton_->addTarget_action_forControlEvents(self(), "onCancelButtonClick:", UIControlEventTouchUpInside);
  view()->addSubview(cancelButton_);
  searchBar_ = UISearchBar::alloc()->initWithFrame(CGRectMake(0, y, W - Wc, C));
  searchBar_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  // The minimal look: no bar of its own, the field on the toolbar's white.
  searchBar_->setBarTintColor(UIColor::whiteColor());
  if (auto f = searchBar_->searchField()) {
    f->setAutocorrectionType(UITextAutocorrectionTypeNo);
    f->setBackgroundColor(UIColor::colorWithWhite_alpha(238 / 255.0, 1));
  }
  searchBar_->setPlaceholder(Text("STRING_BOOK_STORE_SEARCHBAR_PLACEHOLDER"));
  searchBar_->setDelegate(Weak<UISearchBarDelegate>(self()));
  toolbarView_->addSubview(searchBar_);

  // The results.
  const CGRect results = CGRectMake(b.origin.x, b.origin.y + B + 20, b.size.width, b.size.height - B - 20);
  auto grid = ShelfSearchCollectionView::alloc();
  grid->initWithFrame_collectionViewLayout(results, layout);
  grid->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  grid->setDataSource(Weak<UICollectionViewDataSource>(source));
  grid->setDelegate(Weak<UIScrollViewDelegate>(std::static_pointer_cast<BookShelfViewController>(self())));
  grid->setBackgroundColor(UIColor::clearColor());
  grid->setContentInset(UIEdgeInsetsMake(0, 0, 0, 0));
  grid->registerClass_forCellWithReuseIdentifier<BookShelfCollectionViewCell>(BookShelfDataSource::kCellIdentifier);
  grid->setAlwaysBounceVertical(true);
  grid->setAllowsMultipleSelection(true);
  collectionView_ = grid;
  view()->addSubview(grid);

  // The hint area after the results.
  if (!extraInfoView_) {
    const CGFloat gw = grid->bounds().size.width;
    extraInfoView_ = UIView::alloc()->initWithFrame(CGRectMake(0, 0, gw, 30));
    extraInfoView_->setBackgroundColor(UIColor::clearColor());
    extraInfoView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    grid->addSubview(extraInfoView_);
    grid->setExtraInfoView(extraInfoView_);
    moreResultButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
    moreResultButton_->setFrame(CGRectMake(0, 0, gw, 30));
    moreResultButton_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    moreResultButton_->setImage_forState(UIImage::imageNamed("account_arrow_down"_ns), UIControlStateNormal);
    moreResultButton_->addTarget_action_forControlEvents(self(), "onMoreResultButtonClick:", UIControlEventTouchUpInside);
    extraInfoView_->addSubview(moreResultButton_);
    queryCompletionDataSource_ = QueryCompletionDataSource::new_();
    queryCompletionDataSource_->setSearchController(Weak<BookShelfSearchViewController>(self()));
    const CGRect listFrame = CGRectMake(0, 30, gw, 0);
    if (pad) {
      auto flow = UICollectionViewFlowLayout::new_();
      flow->setHeaderReferenceSize(CGSizeZero);
      flow->setFooterReferenceSize(CGSizeZero);
      flow->setMinimumLineSpacing(0);
      flow->setMinimumInteritemSpacing(0);
      flow->setSectionInset(UIEdgeInsetsMake(0, 0, 0, 0));
      auto hints = UICollectionView::alloc()->initWithFrame_collectionViewLayout(listFrame, flow);
      hints->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
      hints->setBackgroundColor(UIColor::whiteColor());
      hints->setDataSource(Weak<UICollectionViewDataSource>(queryCompletionDataSource_));
      hints->setDelegate(Weak<UIScrollViewDelegate>(queryCompletionDataSource_));
      hints->registerClass_forCellWithReuseIdentifier<QueryCompletionCell>(QueryCompletionDataSource::kGridCellIdentifier);
      queryCompletionCollectionView_ = hints;
    } else {
      auto hints = UITableView::alloc()->initWithFrame(listFrame);
      hints->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
      hints->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
      hints->setDataSource(Weak<UITableViewDataSource>(queryCompletionDataSource_));
      hints->setDelegate(Weak<UIScrollViewDelegate>(queryCompletionDataSource_));
      queryCompletionTableView_ = hints;
    }
    hintList()->setHidden(true);
    extraInfoView_->addSubview(hintList());
  }

  // Hot words and history over the empty results.
  if (!emptySearchView_) {
    emptySearchView_ = UIView::alloc()->initWithFrame(results);
    emptySearchView_->setBackgroundColor(UIColor::whiteColor());
    emptySearchView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    view()->addSubview(emptySearchView_);
    const CGRect pb = emptySearchView_->bounds();
    auto table = [this](CGRect frame, UIViewAutoresizing mask, bool lines) {
      auto tv = UITableView::alloc()->initWithFrame(frame);
      tv->setAutoresizingMask(mask);
      if (!lines) tv->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
      tv->setDataSource(Weak<UITableViewDataSource>(self()));
      tv->setDelegate(Weak<UIScrollViewDelegate>(std::static_pointer_cast<BookShelfViewController>(self())));
      emptySearchView_->addSubview(tv);
      return tv;
    };
    if (pad) {
      const CGFloat H = std::round(pb.size.width / 2);
      const UIViewAutoresizing m = UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleWidth |
                                   UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleHeight;
      hotTableView_ = table(CGRectMake(0, 0, H, pb.size.height), m, false);
      historyTableView_ = table(CGRectMake(H, 0, H, pb.size.height), m, false);
    } else {
      hotAndHistoryTableView_ =
          table(pb, UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight, true);
    }
  }

  source->setOneLineOnlyBooks(true);
  if (!hotWords_) fetchHotWords();
}

// ------------------------------------------------------------ hot words

Ref<NSArray> BookShelfSearchViewController::wordsFromAnswer(const Ref<NSData>& body) {
  return SearchWords::fromAnswer(body);
}

Ref<NSString> BookShelfSearchViewController::percentEncoded(const Ref<NSString>& text) {
  return SearchWords::percentEncoded(text);
}

void BookShelfSearchViewController::fetchHotWords() {
  Weak<BookShelfSearchViewController> weak = self();
  auto request = SearchWords::hotWordsRequest([weak](const Ref<NSArray>& words) {
    auto me = weak.lock();
    if (!me) return;
    me->hotRequest_ = nullptr;
    if (words) {
      me->hotWords_ = words;
      me->reloadHotWordTables();
    }
  });
  if (!request) return;
  hotRequest_ = request;
  request->startAsynchronous();
}

void BookShelfSearchViewController::reloadHotWordTables() {
  if (hotAndHistoryTableView_) hotAndHistoryTableView_->reloadData();
  if (hotTableView_) hotTableView_->reloadData();
}

// ------------------------------------------------------------ typing

void BookShelfSearchViewController::searchBar_textDidChange(const Ref<UISearchBar>&, const Ref<NSString>& text) {
  auto q = NSString_QVExtend::normalizedSearchText(text);
  emptySearchView_->setHidden(!Empty(q));
  if (searchPageViewController_ && searchPageViewController_->isViewLoaded())
    searchPageViewController_->view()->removeFromSuperview();
  auto source = searchDataSource();
  if (Empty(q)) {
    source->setOneLineOnlyBooks(true);
    moreResultButton_->setHidden(false);
    refreshQueryCompletion();
  }
  source->search(q);
  moreResultButton_->setHidden(!source->hasMoreBooks());
  if (!timer_) {
    Weak<BookShelfSearchViewController> weak = self();
    timer_ = NSTimer::scheduledTimerWithTimeInterval_repeats_block(kHintInterval, true, [weak](const Ref<NSTimer>& t) {
      if (auto me = weak.lock()) me->onTimer(t);
      else t->invalidate();
    });
  }
}

void BookShelfSearchViewController::searchBarSearchButtonClicked(const Ref<UISearchBar>&) {
  searchWithWebPageForSearchText(NSString_QvExtend::stringByTrimmingWhitespaces(searchBar_->text()));
}

void BookShelfSearchViewController::onTimer(const Ref<NSTimer>&) {
  auto t = searchDataSource()->searchText();
  if (NSStringsEqual(t, queryKeyword_)) return;
  queryKeyword_ = t;
  if (Empty(t)) return;
  Weak<BookShelfSearchViewController> weak = self();
  auto request = SearchWords::hintsRequest(t, [weak, t](const Ref<NSArray>& words) {
    auto me = weak.lock();
    if (!me) return;
    // An answer for an older text never replaces the hints of a newer one.
    if (!NSStringsEqual(t, NSString_QVExtend::normalizedSearchText(me->searchBar_->text()))) return;
    if (words) {
      me->queryCompletionDataSource_->setQueryCompletionWords(words);
      me->refreshQueryCompletion();
    }
  });
  if (!request) return;
  hintRequest_ = request;
  request->startAsynchronous();
}

void BookShelfSearchViewController::refreshQueryCompletion() {
  auto list = hintList();
  const NSInteger n = queryCompletionDataSource_->wordCount();
  list->setHidden(n == 0);
  const CGFloat h = QVLayoutBase::isPadIdiom() ? 44 * ((n + 1) / 2) : 44 * n;
  const CGFloat y = moreResultButton_->isHidden() ? 0 : moreResultButton_->frame().size.height;
  CGRect f = list->frame();
  list->setFrame(CGRectMake(f.origin.x, y, f.size.width, h));
  if (queryCompletionCollectionView_) queryCompletionCollectionView_->reloadData();
  if (queryCompletionTableView_) queryCompletionTableView_->reloadData();
  CGRect e = extraInfoView_->frame();
  e.size.height = y + h;
  extraInfoView_->setFrame(e);
  extraInfoView_->setHidden(e.size.height == 0);
  collectionView_->reloadData();
  collectionView_->setNeedsLayout();
}

void BookShelfSearchViewController::onMoreResultButtonClick(const id&) {
  auto source = searchDataSource();
  source->setOneLineOnlyBooks(false);
  moreResultButton_->setHidden(!source->hasMoreBooks());
  refreshQueryCompletion();
}

void BookShelfSearchViewController::onCancelButtonClick(const id&) {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

// ------------------------------------------------------------ store search

void BookShelfSearchViewController::searchWithWebPageForSearchText(const Ref<NSString>& text) {
  if (Empty(text)) return;
  if (searchBar_->isFirstResponder()) searchBar_->resignFirstResponder();
  const auto& shell = BookShelfViewController::shell();
  if (!searchPageViewController_ && shell.makeStoreSearchPage) {
    searchPageViewController_ = shell.makeStoreSearchPage(Weak<NSObject>(self()));
    if (searchPageViewController_) {
      searchPageViewController_->view()->setFrame(emptySearchView_->frame());
      searchPageViewController_->view()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                                                              UIViewAutoresizingFlexibleHeight);
    }
  }
  if (searchPageViewController_) {
    auto page = searchPageViewController_->view();
    if (page->superview() == view()) view()->bringSubviewToFront(page);
    else view()->addSubview(page);
  }
  emptySearchView_->setHidden(true);
  if (!NSStringsEqual(searchBar_->text(), text)) {
    Weak<UISearchBar> bar = searchBar_;
    NSObject_PerformBlockAfterDelay::performBlock_afterDelay(
        self(),
        [bar, text] {
          if (auto b = bar.lock()) b->setText(text);
        },
        0.5);
  }
  if (auto settings = Settings()) settings->addSearchKeyword(text);
  reloadHotWordTables();
  if (historyTableView_) historyTableView_->reloadData();
  if (!searchPageViewController_) return;
  if (hasContent_) {
    if (shell.notifyStorePageSearch) shell.notifyStorePageSearch(searchPageViewController_, text);
    return;
  }
  auto root = QVServerURL::sharedInstance()->apiRoot();
  if (!root) return;
  auto url = NSString::stringWithFormat(QVLayoutBase::isPadIdiom() ? "%@hd/search/%@" : "%@hs/search/%@", root,
                                        percentEncoded(text));
  if (shell.loadStorePage) shell.loadStorePage(searchPageViewController_, url);
  hasContent_ = true;
}

void BookShelfSearchViewController::scrollViewDidScroll(const Ref<UIScrollView>&) {
  if (searchBar_ && searchBar_->isFirstResponder()) searchBar_->resignFirstResponder();
}

void BookShelfSearchViewController::webPageDidScroll(const Ref<UIViewController>&) { scrollViewDidScroll(nullptr); }

void BookShelfSearchViewController::didRotateFromInterfaceOrientation(UIInterfaceOrientation) {
  shelfDataSource_->loadBooks();
  refreshQueryCompletion();
}

Ref<NSMutableDictionary> BookShelfSearchViewController::prepareForOpeningBook_andBookInfo(
    const Ref<BookShelfCollectionViewCell>&, const Ref<BookInfo>& book) {
  auto context = NSMutableDictionary::dictionary();
  if (book && book->bookID()) context->setObject_forKey(book->bookID(), "book_id"_ns);
  return context;
}

// ------------------------------------------------------------ hot words and history

Ref<NSArray> BookShelfSearchViewController::history() const { return SearchWords::history(Settings()); }

SearchWords::WordTables BookShelfSearchViewController::wordTables(const Ref<UITableView>& tv) const {
  return SearchWords::WordTables::of(tv, historyTableView_, hotAndHistoryTableView_, history(), hotWords_);
}

bool BookShelfSearchViewController::isHistoryTable(const Ref<UITableView>& tv, NSInteger section) const {
  return wordTables(tv).isHistory(section);
}

NSInteger BookShelfSearchViewController::numberOfSectionsInTableView(const Ref<UITableView>& tv) {
  return wordTables(tv).sections();
}

NSInteger BookShelfSearchViewController::tableView_numberOfRowsInSection(const Ref<UITableView>& tv, NSInteger section) {
  return wordTables(tv).rows(section);
}

Ref<UITableViewCell> BookShelfSearchViewController::tableView_cellForRowAtIndexPath(const Ref<UITableView>& tv,
                                                                                    const Ref<NSIndexPath>& p) {
  auto cell = tv->dequeueReusableCellWithIdentifier(QueryCompletionDataSource::kTableCellIdentifier);
  if (!cell) {
    cell = UITableViewCell::alloc()->initWithStyle_reuseIdentifier(UITableViewCellStyleDefault,
                                                                   QueryCompletionDataSource::kTableCellIdentifier);
    cell->textLabel()->setBackgroundColor(UIColor::clearColor());
    cell->textLabel()->setFont(QVResourceObjects::createFontNamedFzlthWithSize(14));
    cell->textLabel()->setTextColor(Grey(1.0 / 3));
  }
  cell->textLabel()->setText(wordTables(tv).word(p));
  return cell;
}

Ref<NSString> BookShelfSearchViewController::tableView_titleForHeaderInSection(const Ref<UITableView>& tv,
                                                                              NSInteger section) {
  return Text(isHistoryTable(tv, section) ? "STRING_SEARCH_HISTORY" : "STRING_SEARCH_HOT_SEARCH_HINTS");
}

Ref<UIView> BookShelfSearchViewController::tableView_viewForHeaderInSection(const Ref<UITableView>& tv,
                                                                           NSInteger section) {
  auto header = UIView::alloc()->initWithFrame(CGRectMake(0, 0, 320, 50));
  header->setBackgroundColor(tv == hotAndHistoryTableView_ ? UIColor::colorWithWhite_alpha(238 / 255.0, 1)
                                                           : UIColor::clearColor());
  auto label = UILabel::alloc()->initWithFrame(CGRectMake(16, 0, 300, 50));
  label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  label->setBackgroundColor(UIColor::clearColor());
  label->setFont(QVResourceObjects::createFontNamedFzlthWithSize(QVLayoutBase::getValuebyIPhone_iPad(12, 14)));
  label->setTextColor(Grey(0.6));
  label->setText(tableView_titleForHeaderInSection(tv, section));
  header->addSubview(label);
  return header;
}

UITableViewCellEditingStyle BookShelfSearchViewController::tableView_editingStyleForRowAtIndexPath(
    const Ref<UITableView>& tv, const Ref<NSIndexPath>& p) {
  return isHistoryTable(tv, p->section()) ? UITableViewCellEditingStyleDelete : UITableViewCellEditingStyleNone;
}

void BookShelfSearchViewController::tableView_commitEditingStyle_forRowAtIndexPath(const Ref<UITableView>& tv,
                                                                                  UITableViewCellEditingStyle style,
                                                                                  const Ref<NSIndexPath>& p) {
  const auto tables = wordTables(tv);
  if (style != UITableViewCellEditingStyleDelete || !p || !tables.isHistory(p->section())) return;
  auto text = tables.shown(tv, p);
  if (auto settings = Settings(); settings && text) settings->removeSearchKeyword(text);
  tv->reloadData();
}

void BookShelfSearchViewController::tableView_didSelectRowAtIndexPath(const Ref<UITableView>& tv,
                                                                     const Ref<NSIndexPath>& p) {
  searchWithWebPageForSearchText(wordTables(tv).chosen(tv, p));
}

// ------------------------------------------------------------ group chooser

void BookShelfSearchViewController::bookShelfSelectGroupViewControllerDidClickCancelButton(
    const Ref<BookShelfSelectGroupViewController>&) {
  const auto& shell = BookShelfViewController::shell();
  auto main = shell.mainViewController ? shell.mainViewController() : nullptr;
  if (main) main->dismissViewControllerAnimated_completion(true);
}

void BookShelfSearchViewController::bookShelfSelectGroupViewController_didSelectGroup(
    const Ref<BookShelfSelectGroupViewController>& chooser, long long groupId) {
  auto book = chooser ? chooser->bookInfo() : nullptr;
  if (book && book->bookGroupId() != groupId) {
    searchDataSource()->moveBookInfo_toGroup_atIndex(book, groupId, 0);
    const auto& shell = BookShelfViewController::shell();
    if (shell.reloadMainShelf) shell.reloadMainShelf();
  }
  bookShelfSelectGroupViewControllerDidClickCancelButton(chooser);
}

Ref<NSString> BookShelfSearchViewController::suggestedNewGroupNameForBookShelfSelectGroupViewController(
    const Ref<BookShelfSelectGroupViewController>&) {
  return searchDataSource()->suggestedNewGroupName();
}
