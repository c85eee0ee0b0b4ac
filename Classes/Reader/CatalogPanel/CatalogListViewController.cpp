#include "Classes/Reader/CatalogPanel/Header/CatalogListViewController.h"

#include <map>
#include <string>
#include <utility>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/NSObject_PerformBlockAfterDelay.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Reader/CatalogPanel/CatalogTexts.h"
#include "Classes/Reader/View/Header/ReadingView.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Graphics/Header/UIGraphics.h"

const char* const kNotifyBookmarkDeleteByCatalog = "sorvel_notify_bookmark_delete_by_catalog";

namespace {
constexpr char kNotifyDidRotate[] = "sorvel_notify_did_rotate";
constexpr char kGlobalCHSCHTChange[] = "GlobalCHSCHTChange";
constexpr char kGlobalReadingThemeChange[] = "GlobalReadingThemeChange";
constexpr char kFictionModelUpdated[] = "ReadingFictionModelNotificationUpdated";
constexpr char kFictionDownloadChapterUpdated[] = "kReadingFictionDownloadChapterUpdated";

CGFloat L(float a, float b) { return QVLayoutBase::getValuebyIPhone_iPad(a, b); }

bool SameIgnoringCase(const Ref<NSString>& a, const Ref<NSString>& b) {
  return a && b && a->caseInsensitiveCompare(b) == NSOrderedSame;
}

// The tab pictures, read from the bundle once per screen scale: reading and
// decoding them anew was a fifth of each opening. Main thread.
Ref<UIImage> TabPicture(const char* name) {
  static auto* pictures = new std::map<std::pair<std::string, CGFloat>, Ref<UIImage>>();
  const auto key = std::make_pair(std::string(name), UIGraphicsGetMainScreenScale());
  if (auto it = pictures->find(key); it != pictures->end()) return it->second;
  auto image = QVResourceObjects::imageForName(nsstr(name));
  if (image) pictures->emplace(key, image);
  return image;
}
}  // namespace

void CatalogListViewController::registerMethods(NSMethodTable& t) {
  t.add("reloadDigest", &CatalogListViewController::reloadDigest);
  t.add("reloadBookmark", &CatalogListViewController::reloadBookmark);
  t.add("didRotate", &CatalogListViewController::didRotate);
  t.add("didChangeIndex:", &CatalogListViewController::didChangeIndex);
  t.add("onNotifyCatalogChange", &CatalogListViewController::onNotifyCatalogChange);
  t.add("onNotifyGlobalDisplayChange", &CatalogListViewController::onNotifyGlobalDisplayChange);
  t.add("onNotifyReadingThemeChange", &CatalogListViewController::onNotifyReadingThemeChange);
  t.add("onFictionModelUpdated:", &CatalogListViewController::onFictionModelUpdated);
  t.add("onFictionDownloadChapterUpdated:", &CatalogListViewController::onFictionDownloadChapterUpdated);
  t.add("onCreateCatalogClick:", &CatalogListViewController::onCreateCatalogClick);
}

Ref<CatalogListViewController> CatalogListViewController::initWithDataSource_andReadingData(
    const Ref<ReadingViewDataSource>& dataSource, const Ref<ReadingDataModel>& readingData) {
  init();
  implements(&UIScrollViewDelegate::scrollViewDidScroll);
  chapterModel_ = ReadingChapterModel::chapterModelWithDataSource(dataSource);
  readingDigestModel_ = ReadingDigestModel::alloc()->initWithDatasource_dataModel(dataSource, readingData);
  readingBookmarkModel_ = ReadingBookmarkModel::alloc()->initWithDatasource_dataModel(dataSource, readingData);
  catalogSelectedRow_ = -1;
  needReload_ = {true, true, true};
  dataSource_ = dataSource;
  readingDataModel_ = readingData;
  addNotify();
  return me();
}

CatalogListViewController::~CatalogListViewController() {
  if (scrollView_) scrollView_->setDelegate(Weak<UIScrollViewDelegate>());
}

void CatalogListViewController::addNotify() {
  auto c = NSNotificationCenter::defaultCenter();
  auto s = self();
  for (const NSConstantString* name : {&kNotifyDigestUpdate, &kNotifyDigestAdd, &kNotifyDigestRemove})
    c->addObserver_selector_name_object(s, "reloadDigest", *name, nullptr);
  c->addObserver_selector_name_object(s, "reloadBookmark", kNotifyBookmarkChange, nullptr);
  c->addObserver_selector_name_object(s, "didRotate", nsstr(kNotifyDidRotate), nullptr);
  c->addObserver_selector_name_object(s, "didChangeIndex:", nsstr(kReadingViewChangeIndexNotification), nullptr);
  c->addObserver_selector_name_object(s, "onNotifyCatalogChange", nsstr(kNotifyCatalogChange), nullptr);
  c->addObserver_selector_name_object(s, "onNotifyGlobalDisplayChange", nsstr(kGlobalCHSCHTChange), nullptr);
  c->addObserver_selector_name_object(s, "onNotifyReadingThemeChange", nsstr(kGlobalReadingThemeChange), nullptr);
  c->addObserver_selector_name_object(s, "onFictionModelUpdated:", nsstr(kFictionModelUpdated), nullptr);
  c->addObserver_selector_name_object(s, "onFictionDownloadChapterUpdated:", nsstr(kFictionDownloadChapterUpdated),
                                      nullptr);
  observing_ = true;
}

void CatalogListViewController::removeNotify() {
  if (!observing_) return;
  NSNotificationCenter::defaultCenter()->removeObserver(self());
  observing_ = false;
}

void CatalogListViewController::onClose() { removeNotify(); }

bool CatalogListViewController::isReflow() const {
  auto setting = dataSource_ ? dataSource_->bookSetting() : nullptr;
  return setting && setting->isReflow();
}

bool CatalogListViewController::supportCreateCatalog() const {
  return dataSource_ && dataSource_->supportCreateCatalog();
}

CGPoint CatalogListViewController::pageOrigin(int64_t tab) const {
  // Pages follow the scroll view's width once the panel has its frame.
  const CGFloat w = scrollView_ ? scrollView_->bounds().size.width : pageWidth_;
  return CGPointMake(static_cast<CGFloat>(TabSlot(tab)) * w, 0);
}

void CatalogListViewController::viewDidLayoutSubviews() {
  QVViewController::viewDidLayoutSubviews();
  if (!scrollView_ || !chapterView_ || !bookmarkView_ || !digestView_) return;
  // The pages were placed at the width the view loaded with; the panel gets
  // its own width afterwards, and each page must start where its tab scrolls.
  const CGSize s = scrollView_->bounds().size;
  if (!(s.width > 0)) return;
  const CGFloat G = L(12, 20);
  const Ref<UIView> pages[] = {chapterView_, bookmarkView_, digestView_};
  bool moved = false;
  for (size_t i = 0; i < 3; ++i) {
    const CGRect f = pages[i]->frame();
    const CGRect want = CGRectMake(static_cast<CGFloat>(i) * s.width, 0, s.width - G, f.size.height);
    if (f.origin.x == want.origin.x && f.size.width == want.size.width) continue;
    pages[i]->setFrame(want);
    moved = true;
  }
  if (!moved) return;
  scrollView_->setContentSize(CGSizeMake(3 * s.width, scrollView_->contentSize().height));
  const CGPoint origin = pageOrigin(segTables_ ? segTables_->selectIndex() : 0);
  const CGPoint now = scrollView_->contentOffset();
  if (now.x != origin.x || now.y != origin.y) {
    switchingTabs_ = true;
    scrollView_->setContentOffset(origin);
    switchingTabs_ = false;
  }
}

void CatalogListViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  auto v = view();
  const CGFloat W = v->bounds().size.width, H = v->bounds().size.height;
  const CGFloat T = L(30, 35), C = L(30, 40), A = T + C + L(12, 16), X = L(18, 50), G = L(12, 20);
  const CGFloat S = W - 2 * X + G, Lh = H - A;
  pageWidth_ = S;
  v->setBackgroundColor(UIColor::whiteColor());
  v->setAutoresizingMask(UIViewAutoresizingFlexibleHeight);

  bgView_ = UIView::alloc()->initWithFrame(CGRectMake(-400, 0, W + 400, H));
  bgView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  v->addSubview(bgView_);

  auto header = UIView::alloc()->initWithFrame(CGRectMake(0, 0, W, A));
  header->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(245 / 255.0, 245 / 255.0, 245 / 255.0, 1));
  header->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleBottomMargin);
  UIView_QVExtend::makeDefaultUnderLine(header, 0);
  v->addSubview(header);
  static const char* const kNormal[] = {"v3_yuedu_catalog_normal", "v3_yuedu_bookmark_normal", "v3_yuedu_note_normal"};
  static const char* const kSelected[] = {"v3_yuedu_catalog_selected", "v3_yuedu_bookmark_selected",
                                          "v3_yuedu_note_selected"};
  auto titles = NSMutableArray::array();
  for (auto name : kNormal) {
    auto image = TabPicture(name);
    titles->addObject(image ? id(image) : id(""_ns));
  }
  segTables_ = QVSegmentedControl::alloc()->initWithFrame_andTitles_andSelectdIndex_andR_style_autoFitWidth_masked(
      CGRectMake(45, T, W - 90, C), titles, 0, 5, 0, false, false);
  segTables_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleWidth |
                                  UIViewAutoresizingFlexibleRightMargin);
  segTables_->setDelegate(Weak<QVSegmentedControlDelegate>(me()));
  for (NSUInteger i = 0; i < segTables_->buttons()->count() && i < 3; ++i) {
    auto button = segTables_->buttons()->objectAtIndexAs<UIButton>(i);
    auto normal = TabPicture(kNormal[i]);
    auto selected = TabPicture(kSelected[i]);
    button->setImage_forState(normal, UIControlStateNormal);
    button->setImage_forState(normal, UIControlStateHighlighted);
    button->setImage_forState(selected, UIControlStateSelected);
    button->setImage_forState(selected, UIControlStateSelected | UIControlStateHighlighted);
  }
  header->addSubview(segTables_);
  const CGFloat lx = L(22, 58);
  labelBookTitle_ = UILabel::alloc()->initWithFrame(CGRectMake(lx, L(30, 50), W - 2 * lx, C));
  labelBookTitle_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleBottomMargin);
  labelBookTitle_->setFont(QVResourceObjects::createFontNamedFzssWithSize(L(26, 30)));
  labelBookTitle_->setLineBreakMode(NSLineBreakByTruncatingTail);
  labelBookTitle_->setBackgroundColor(UIColor::clearColor());
  labelBookTitle_->setHidden(true);
  labelBookTitle_->setText(dataSource_ ? dataSource_->getBookTitle() : nullptr);
  header->addSubview(labelBookTitle_);

  scrollView_ = UIScrollView::alloc()->initWithFrame(CGRectMake(X, A, S, Lh));
  scrollView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  scrollView_->setScrollEnabled(false);
  scrollView_->setPagingEnabled(true);
  scrollView_->setShowsVerticalScrollIndicator(false);
  scrollView_->setShowsHorizontalScrollIndicator(false);
  scrollView_->setBackgroundColor(UIColor::clearColor());
  scrollView_->setContentSize(CGSizeMake(3 * S, Lh));
  scrollView_->setDelegate(Weak<UIScrollViewDelegate>(me()));
  v->addSubview(scrollView_);
  const UIViewAutoresizing flexible = UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight;
  chapterView_ = ChapterBaseView::chapterViewFrame_chapterModel_delegate(CGRectMake(0, 0, S - G, Lh), chapterModel_,
                                                                         Weak<ChapterViewDelegate>(me()));
  chapterView_->setAutoresizingMask(flexible);
  scrollView_->addSubview(chapterView_);
  bookmarkView_ = BookmarkView::alloc()->initWithFrame_datasource_delegate(
      CGRectMake(S, 0, S - G, Lh), readingBookmarkModel_, Weak<BookmarkViewDelegate>(me()));
  bookmarkView_->setAutoresizingMask(flexible);
  scrollView_->addSubview(bookmarkView_);
  digestView_ = DigestView::alloc()->initWithFrame_datasource_delegate(
      CGRectMake(2 * S, 0, S - G, Lh), Weak<ReadingDigestModelDatasource>(readingDigestModel_),
      Weak<DigestViewDelegate>(me()));
  digestView_->setAutoresizingMask(flexible);
  scrollView_->addSubview(digestView_);

  topMask_ = UIView::alloc()->initWithFrame(CGRectMake(X, A, S, 8));
  topMask_->setBackgroundColor(UIColor::whiteColor());
  topMask_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleBottomMargin);
  UIView_QVExtend::gradientVerticalMaskWithTopAlpha_bottomAlpha(topMask_, 1, 0);
  topMask_->layer()->setShouldRasterize(true);
  v->addSubview(topMask_);
  bottomMask_ = UIView::alloc()->initWithFrame(CGRectMake(X, H - 8, S, 8));
  bottomMask_->setBackgroundColor(UIColor::whiteColor());
  bottomMask_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
  UIView_QVExtend::gradientVerticalMaskWithTopAlpha_bottomAlpha(bottomMask_, 0, 1);
  bottomMask_->layer()->setShouldRasterize(true);
  v->addSubview(bottomMask_);
  maskBgView_ = UIView::alloc()->initWithFrame(v->bounds());
  maskBgView_->setAutoresizingMask(flexible);
  maskBgView_->setBackgroundColor(UIColor::colorWithWhite_alpha(0, 0.2));
  maskBgView_->setUserInteractionEnabled(false);
  v->addSubview(maskBgView_);
  reloadCatalogTheme();
}

// ---- for the reading screen

void CatalogListViewController::reloadTab(int64_t tab) {
  switch (TabSlot(tab)) {
    case 0:
      reloadCatalogData();
      break;
    case 1:
      reloadBookmarkData();
      break;
    default:
      reloadDigestData();
  }
}

void CatalogListViewController::reloadCurrentData() { reloadTab(segTables_ ? segTables_->selectIndex() : 0); }

void CatalogListViewController::reloadData() {
  reloadCatalogData();
  reloadBookmarkData();
  reloadDigestData();
}

void CatalogListViewController::prepareCatalogPageNumber() {
  if (chapterView_) chapterView_->resetPageNumber();
}

void CatalogListViewController::showCatalogOnly(bool only) {
  view();
  if (only) segTables_->setSelectIndex(kTabCatalog);
  segTables_->setHidden(only);
  labelBookTitle_->setHidden(!only);
}

Ref<NSArray> CatalogListViewController::getDigestItemsForExport() {
  readingDigestModel_->reloadDigestCache();
  return readingDigestModel_->digestItemsForExport();
}

void CatalogListViewController::exportByEmail() {
  if (MFMailComposeViewController::canSendMail()) {
    composeNotesExportMail();
    return;
  }
  QVAlertViewController::alertViewWithTitle_message_cancelButtonTitle(
      CatalogText("STRING_READING_EXPORT_DIGEST_TO_MAIL"), CatalogText("STRING_READING_SET_EMAIL_BEFORE_EXPORT_DIGEST"),
      CatalogText("STRING_OK"));
}

void CatalogListViewController::composeNotesExportMail() {
  auto d = delegate_.lock();
  if (!d) return;
  readingDigestModel_->reloadDigestCache();
  d->catalogListViewController_sendMailWithSubject_mailBody(me(), readingDigestModel_->digestMailSubject(),
                                                            readingDigestModel_->digestMailBody());
}

void CatalogListViewController::exprotByEverNote() {
  if (!everNoteHelper_) everNoteHelper_ = QVEvernoteHelper::new_();
  auto model = dataSource_ ? dataSource_->dataModel() : nullptr;
  auto bookID = model ? model->bookID() : nullptr;
  auto hub = AccountManager::sharedManager();
  auto books = hub ? hub->bookManager() : nullptr;
  auto info = books && bookID ? books->getBookInfoByBookID(bookID) : nullptr;
  everNoteHelper_->setBookId(bookID);
  everNoteHelper_->setBookTitle(info ? info->title() : nullptr);
  everNoteHelper_->setBookAuthor(info ? info->author() : nullptr);
  everNoteHelper_->setBookEditor(info ? info->editor() : nullptr);
  everNoteHelper_->setDigests(getDigestItemsForExport());
  auto d = delegate_.lock();
  everNoteHelper_->exprotByEverNoteWithViewController(d ? d->viewControllerForEvernoteExport() : nullptr);
}

// ---- lazy reloads

bool CatalogListViewController::visibleInSuperView() {
  auto v = view();
  auto parent = v->superview();
  if (!parent) return false;
  const CGRect r = v->convertRect_toView(v->bounds(), parent);
  return r.origin.x + r.size.width > 0;
}

void CatalogListViewController::reloadCatalog() {
  needReload_[0] = true;
  catalogChanged_ = true;
  if (isViewLoaded() && visibleInSuperView()) reloadCatalogData();
}

void CatalogListViewController::reloadBookmark() {
  needReload_[1] = true;
  if (isViewLoaded() && visibleInSuperView()) reloadBookmarkData();
}

void CatalogListViewController::reloadDigest() {
  needReload_[2] = true;
  if (isViewLoaded() && visibleInSuperView()) reloadDigestData();
}

void CatalogListViewController::setNeedReloadAllTables() {
  needReload_ = {true, true, true};
  catalogChanged_ = true;
}

void CatalogListViewController::didRotate() {
  setNeedReloadAllTables();
  if (isViewLoaded() && visibleInSuperView()) reloadCurrentData();
}

void CatalogListViewController::reloadCatalogData() {
  if (!chapterView_) return;
  if (needReload_[0]) {
    // The list read its rows when the slide first laid it out: the panel's
    // first reload, with nothing announced since, only selects.
    if (!catalogChanged_ && chapterView_->rowsReadAtFirstLayout())
      chapterView_->updateSelectedStatus();
    else
      chapterView_->reloadData();
    needReload_[0] = false;
  }
  chapterView_->checkExpandSelectedSection();
  bottomMask_->setHidden(false);
  chapterView_->refreshUI();
}

void CatalogListViewController::reloadBookmarkData() {
  if (!bookmarkView_) return;
  if (needReload_[1]) {
    readingBookmarkModel_->reloadBookmarkCache();
    bookmarkView_->reloadData();
    needReload_[1] = false;
  }
  bottomMask_->setHidden(false);
  bookmarkView_->refreshUI();
}

void CatalogListViewController::reloadDigestData() {
  if (!digestView_) return;
  if (needReload_[2]) {
    readingDigestModel_->reloadDigestCache();
    digestView_->reloadData();
    needReload_[2] = false;
  }
  // The digest page has its own bottom bar.
  bottomMask_->setHidden(true);
  digestView_->refreshUI();
}

void CatalogListViewController::reloadCatalogTheme() {
  if (!maskBgView_) return;
  auto hub = AccountManager::sharedManager();
  auto settings = hub ? hub->userSetting() : nullptr;
  maskBgView_->setHidden(!(settings && settings->isDeepColorTheme()));
}

void CatalogListViewController::onCreateCatalogClick(const id&) {
  if (auto d = delegate_.lock()) d->catalogListViewControllerCreateCatalogClick(me());
}

// ---- notifications

void CatalogListViewController::didChangeIndex(const Ref<NSNotification>& note) {
  auto d = delegate_.lock();
  auto reading = note ? as<ReadingView>(note->object()) : nullptr;
  if (!d || !reading || !d->catalogListViewController_matchReadingView(me(), reading)) return;
  const int64_t c = dataSource_ ? dataSource_->getChapterIndexByPageNumber(reading->curReadingIndex()) : -1;
  if (c >= 0 && c != catalogSelectedRow_ && dataSource_->getChapterCount() != 0) {
    Weak<ChapterBaseView> chapters = chapterView_;
    NSObject_PerformBlockAfterDelay::performBlock_afterDelay(
        self(),
        [chapters, c] {
          if (auto v = chapters.lock()) {
            v->setSelectedChapterIndex(c);
            v->scrollToSelectIndexPath();
          }
        },
        0.3);
  }
  catalogSelectedRow_ = c;
}

void CatalogListViewController::onNotifyCatalogChange() {
  if (chapterView_ && dataSource_) {
    chapterView_->reloadData();
    const int64_t c = dataSource_->getChapterIndexByPageNumber(dataSource_->getSaveReadingIndex());
    chapterView_->setSelectedChapterIndex(c);
    chapterView_->scrollToSelectIndexPath();
    catalogSelectedRow_ = c;
  }
  // Bookmarks and digests are grouped by entry and must be regrouped.
  reloadBookmark();
  reloadDigest();
  reloadCatalog();
}

void CatalogListViewController::onNotifyGlobalDisplayChange() {
  reloadCatalog();
  reloadBookmark();
  reloadDigest();
}

void CatalogListViewController::onNotifyReadingThemeChange() { reloadCatalogTheme(); }

void CatalogListViewController::onFictionModelUpdated(const Ref<NSNotification>& note) {
  auto info = note ? note->userInfo() : nullptr;
  auto model = readingDataModel();
  if (info && model && chapterView_ && SameIgnoringCase(as<NSString>(info->objectForKey("fictionId"_ns)), model->bookID()))
    chapterView_->reloadData();
}

void CatalogListViewController::onFictionDownloadChapterUpdated(const Ref<NSNotification>& note) {
  auto info = note ? note->userInfo() : nullptr;
  auto model = readingDataModel();
  if (info && model && chapterView_ &&
      SameIgnoringCase(as<NSString>(info->objectForKey("fiction_id"_ns)), model->bookID()))
    chapterView_->reloadData();
}

// ---- the pages

void CatalogListViewController::chapterView_didSelectChapterIndex(const Ref<ChapterBaseView>&, int64_t chapter) {
  auto d = delegate_.lock();
  if (!d || !dataSource_) return;
  d->catalogListViewController_didSelectPageNumber(me(), dataSource_->getIndexByChapterIndex(chapter));
}

void CatalogListViewController::chapterView_didAutoCreateCatalog(const Ref<ChapterBaseView>&, const id& sender) {
  onCreateCatalogClick(sender);
}

void CatalogListViewController::chapterView_didDeleteCatalogByIndex(const Ref<ChapterBaseView>&, int64_t chapter) {
  if (chapter < 0) return;
  if (auto d = delegate_.lock()) d->catalogListViewController_deleteCatalogByIndex(me(), static_cast<uint64_t>(chapter));
}

void CatalogListViewController::bookmarkView_didSelectBookmarkIndex(const Ref<BookmarkView>&, NSUInteger index) {
  auto d = delegate_.lock();
  auto model = readingDataModel();
  if (!d || !model || index >= model->bookMarks().size()) return;
  auto ref = model->bookMarks()[index]->refPos();
  const QVFlowPosition pos = ref ? ref->flowPos() : QVFlowPosition{0, 0, 0};
  d->catalogListViewController_didSelectPageNumber(me(), dataSource_ ? dataSource_->getReadingIndexWithFlowPos(pos)
                                                                     : ReadingIndex{});
}

void CatalogListViewController::digestView_didSelectDigestIndex(const Ref<DigestView>&, NSUInteger index) {
  auto d = delegate_.lock();
  auto model = readingDataModel();
  if (!d || !model || index >= model->digests().size()) return;
  const QVFlowPosition pos = model->digests()[index]->startPos();
  d->catalogListViewController_didSelectPageNumber(me(), dataSource_ ? dataSource_->getReadingIndexWithFlowPos(pos)
                                                                     : ReadingIndex{});
}

void CatalogListViewController::bookmarkView_didDelectBookmarkIndex(const Ref<BookmarkView>&, NSUInteger index) {
  auto model = readingDataModel();
  if (!model || index >= model->bookMarks().size()) return;
  model->deleteBookMarkByIndex(static_cast<int64_t>(index));
  model->saveDocument();
  NSNotificationCenter::defaultCenter()->postNotificationName_object(nsstr(kNotifyBookmarkDeleteByCatalog), nullptr);
}

void CatalogListViewController::digestView_didDelectDigestIndex(const Ref<DigestView>&, NSUInteger index) {
  auto model = readingDataModel();
  if (!model || index >= model->digests().size()) return;
  model->deleteDigestByIndex(static_cast<int64_t>(index));
  model->saveDocument();
}

void CatalogListViewController::digestViewDidClickExport(const Ref<DigestView>&) {
  if (auto d = delegate_.lock()) d->catalogListViewControllerdidClickExportButton(me());
}

void CatalogListViewController::qvSegmentedControl_didSelectedIndex_fromIndex(const Ref<QVSegmentedControl>&,
                                                                               int64_t index, int64_t) {
  if (!scrollView_) return;
  chapterView_->stopScroll();
  bookmarkView_->stopScroll();
  digestView_->stopScroll();
  reloadTab(index);
  auto scroll = scrollView_;
  auto weak = Weak<CatalogListViewController>(me());
  const CGPoint origin = pageOrigin(index);
  scroll->setContentSize(CGSizeMake(3 * scroll->bounds().size.width, scroll->bounds().size.height));
  UIView::animateWithDuration_animations_completion(
      0.1, [scroll] { scroll->setAlpha(0); },
      [weak, scroll, origin](bool) {
        auto panel = weak.lock();
        if (!panel) return;
        panel->switchingTabs_ = true;
        scroll->setContentOffset_animated(origin, false);
        panel->switchingTabs_ = false;
        UIView::animateWithDuration_animations(0.1, [scroll] { scroll->setAlpha(1); });
      });
}

void CatalogListViewController::scrollViewDidScroll(const Ref<UIScrollView>& scroll) {
  if (switchingTabs_ || !scrollView_ || scroll.get() != scrollView_.get() || !segTables_) return;
  const int64_t tab = segTables_->selectIndex();
  if (tab < 0 || tab > 2) return;
  const CGPoint origin = pageOrigin(tab);
  const CGPoint now = scrollView_->contentOffset();
  if (now.x == origin.x && now.y == origin.y) return;
  // The scroll view never rests between pages or on another tab's page.
  switchingTabs_ = true;
  scrollView_->setContentOffset(origin);
  switchingTabs_ = false;
}
