#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Classes/Reader/Panels/Header/FixedLayoutIndicatorView.h"
#include "Classes/Reader/Viewer/Media/Header/MediaCache.h"
#include "Classes/Reader/ReadingPage/Header/ReadingPageFactory.h"
#include "Classes/Reader/View/Header/ReadingPageElements.h"

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/NSObject_PerformBlockAfterDelay.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/QVBookWrapper.h"
#include "Classes/Fiction/Header/FictionAutoPayAndDownManager.h"
#include "Classes/Fiction/Header/FictionAutoPaySetting.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Personal/Header/UserReadingStats.h"
#include "Classes/Reader/Header/BookSetting.h"
#include "Classes/Reader/Header/ReadingViewDataSource.h"
#include "Classes/ReadingData/Header/ReadingDataModel.h"
#include "Classes/Tts/Header/TtsController.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Foundation/Header/NSFileManager.h"
#include "Platform/Foundation/Header/NSLog.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include "Platform/Media/Header/Analytics.h"
#include "Platform/UIKit/Header/UIApplication.h"
#include "Platform/UIKit/Header/UIDevice.h"

namespace {

ReadingViewController::ReaderRegistrar& registrar() {
  static ReadingViewController::ReaderRegistrar r;
  return r;
}
ReadingViewController::ShelfQuestion& shelfQuestion() {
  static ReadingViewController::ShelfQuestion q;
  return q;
}
ReadingViewController::ClosingStep& closingStep() {
  static ReadingViewController::ClosingStep s;
  return s;
}

Ref<NSString> text(const Ref<NSString>& key) {
  return NSBundle::mainBundle()->localizedStringForKey_value_table(key, ""_ns, nullptr);
}

Ref<AccountManager> hub() { return AccountManager::sharedManager(); }
Ref<UserSettings> settings() { return hub()->userSetting(); }

Ref<NSString> formatName(const Ref<BookInfo>& book) {
  if (book && book->isLocalBook()) {
    switch (book->format()) {
      case 0: return "Unknown"_ns;
      case 1: return "LocalTXT"_ns;
      case 2: return "LocalPDF"_ns;
      case 3: return "LocalePub"_ns;
      default: break;
    }
  }
  return "SorvelBook"_ns;
}

Ref<NSString> themeName(uint32_t theme) {
  switch (theme) {
    case 1: return "Night"_ns;
    case 2: return "Green"_ns;
    case 3: return "Sepia"_ns;
    case 4: return "Ice"_ns;
    case 5: return "Steel"_ns;
    case 6: return "Mocha"_ns;
    default: return "Normal"_ns;
  }
}

Ref<NSString> typographyName(int32_t style) {
  switch (style) {
    case 0: return "Origin"_ns;
    case 2: return "Compact"_ns;
    case 3: return "Morden"_ns;
    default: return "Normal"_ns;
  }
}

}  // namespace

void ReadingViewController::setReaderRegistrar(ReaderRegistrar r) { registrar() = std::move(r); }
void ReadingViewController::setShelfQuestion(ShelfQuestion q) { shelfQuestion() = std::move(q); }
void ReadingViewController::setClosingStep(ClosingStep step) { closingStep() = std::move(step); }

void ReadingViewController::registerMethods(NSMethodTable& t) {
  t.add("onAppDidWillResignActive:", &ReadingViewController::onAppDidWillResignActive);
  t.add("onAppDidBecomeActive:", &ReadingViewController::onAppDidBecomeActive);
  t.add("onScreenLockTimer:", &ReadingViewController::onScreenLockTimer);
  t.add("onReadingStatsTimer:", &ReadingViewController::onReadingStatsTimer);
  t.add("onBackToShelfButtonClick:", &ReadingViewController::onBackToShelfButtonClick);
  t.add("selfOnTap:", &ReadingViewController::selfOnTap);
  t.add("selfOnDoubleTap:", &ReadingViewController::selfOnDoubleTap);
  t.add("selfOnSwipeRight:", &ReadingViewController::selfOnSwipeRight);
  t.add("catalogViewHidden", &ReadingViewController::catalogViewHidden);
  t.add("selfOnPan:", &ReadingViewController::selfOnPan);
  t.add("selfOnLongPress:", &ReadingViewController::selfOnLongPress);
  t.add("onTwoFingerGesture:", &ReadingViewController::onTwoFingerGesture);
  t.add("onFixedLayoutTwoFingerGesture:", &ReadingViewController::onFixedLayoutTwoFingerGesture);
  t.add("onCanCloseBookFire:", &ReadingViewController::onCanCloseBookFire);
  t.add("keyPressSpace:", &ReadingViewController::keyPressSpace);
  t.add("keyPressRight:", &ReadingViewController::keyPressRight);
  t.add("keyPressleft:", &ReadingViewController::keyPressleft);
  t.add("keyPressESC:", &ReadingViewController::keyPressESC);
  t.add("deviceRotate:", &ReadingViewController::deviceRotate);
  t.add("onAppWillTerminate:", &ReadingViewController::onAppWillTerminate);
  t.add("onNotifyFontSizeChange:", &ReadingViewController::onNotifyFontSizeChange);
  t.add("onNotifyReadingStyleChange:", &ReadingViewController::onNotifyReadingStyleChange);
  t.add("onNotifyCatalogChange:", &ReadingViewController::onNotifyCatalogChange);
  t.add("onNotifyDefaultCustomFontChange:", &ReadingViewController::onNotifyDefaultCustomFontChange);
  t.add("onNotifyBrightChange:", &ReadingViewController::onNotifyBrightChange);
  t.add("onNotifyReadingViewFadeIn:", &ReadingViewController::onNotifyReadingViewFadeIn);
  t.add("onBookmarkDeleteByCatalog:", &ReadingViewController::onBookmarkDeleteByCatalog);
  t.add("didReadingIndexChange:", &ReadingViewController::didReadingIndexChange);
  t.add("onNotifyProgressUpdateBegin:", &ReadingViewController::onNotifyProgressUpdateBegin);
  t.add("onNotifyProgressUpdateFail:", &ReadingViewController::onNotifyProgressUpdateFail);
  t.add("onNotifyProgressUpdated:", &ReadingViewController::onNotifyProgressUpdated);
  t.add("onNotifyPageTableProgressChange:", &ReadingViewController::onNotifyPageTableProgressChange);
  t.add("onNotifyMediaPlayerRemoteControl:", &ReadingViewController::onNotifyMediaPlayerRemoteControl);
  t.add("audioRouteChangeListenerCallback:", &ReadingViewController::audioRouteChangeListenerCallback);
  t.add("onNotifyAnyMediaBeginToPlay:", &ReadingViewController::onNotifyAnyMediaBeginToPlay);
  t.add("onCloseNightModeClicked:", &ReadingViewController::onCloseNightModeClicked);
  t.add("onSwitchNightModeClicked:", &ReadingViewController::onSwitchNightModeClicked);
  t.add("onFictionModelUpdated:", &ReadingViewController::onFictionModelUpdated);
  t.add("onDownloadFictionChaptersFinished:", &ReadingViewController::onDownloadFictionChaptersFinished);
  t.add("ReadingFlipTypeChanged:", &ReadingViewController::ReadingFlipTypeChanged);
  t.add("menuBarShareImageClick", &ReadingViewController::menuBarShareImageClick);
  t.add("imageOnPinch:", &ReadingViewController::imageOnPinch);
  t.add("selectPan:", &ReadingViewController::selectPan);
}

ReadingViewController::ReadingViewController() {
  implements(&SearchTextViewControllerDelegate::searchTextViewControllerRowCountChangeWithAnimated);
}

ReadingViewController::~ReadingViewController() {
  // Timers hold the controller weakly; invalidating them here keeps
  // nothing scheduled for a freed screen.
  if (screenLockTimer_) screenLockTimer_->invalidate();
  if (readingStatsTimer_) readingStatsTimer_->invalidate();
  if (canCloseBookTimer_) canCloseBookTimer_->invalidate();
  if (fictionPayAndDownManager_) {
    fictionPayAndDownManager_->setDelegate(nullptr);
    fictionPayAndDownManager_->setDataSource(nullptr);
  }
  if (ttsController_) {
    ttsController_->stopSpeaking();
    ttsController_->setDelegate({});
    ttsController_->setDatasource({});
  }
}

Ref<NSObject> ReadingViewController::init() {
  NSLog("please do not use ReadingViewController init"_ns);
  return nullptr;
}

Ref<ReadingViewController> ReadingViewController::initWithCoder(const id&) {
  NSLog("please do not use ReadingViewController init"_ns);
  return nullptr;
}

Ref<ReadingViewController> ReadingViewController::initWithBookPath_orBookID_error(
    const Ref<NSString>& path, const Ref<NSString>& bookID, Ref<NSString>* error) {
  return initWithBookPath_orBookID_withPassword_error(path, bookID, nullptr, error);
}

Ref<ReadingViewController> ReadingViewController::initWithBookPath_orBookID_withPassword_error(
    const Ref<NSString>& path, const Ref<NSString>& bookID, const Ref<NSString>& password,
    Ref<NSString>* error) {
  return initWithBookPath_orBookID_digestIndex_withPassword_error(path, bookID, -1, password, error);
}

Ref<ReadingViewController> ReadingViewController::initWithBookPath_orBookID_digestIndex_withPassword_error(
    const Ref<NSString>& path, const Ref<NSString>& bookID, int64_t digestIndex,
    const Ref<NSString>& password, Ref<NSString>* error) {
  return initWithBookPath_orBookID_digestIndex_position_withPassword_error(
      path, bookID, digestIndex, QVFlowPositionMake(-1, 0, 0), password, error);
}

Ref<ReadingViewController> ReadingViewController::initWithBookPath_orBookID_position_withPassword_error(
    const Ref<NSString>& path, const Ref<NSString>& bookID, QVFlowPosition position,
    const Ref<NSString>& password, Ref<NSString>* error) {
  return initWithBookPath_orBookID_digestIndex_position_withPassword_error(path, bookID, -1, position,
                                                                          password, error);
}

Ref<ReadingViewController>
ReadingViewController::initWithBookPath_orBookID_digestIndex_position_withPassword_error(
    const Ref<NSString>& /*bookPath*/, const Ref<NSString>& bookID, int64_t digestIndex,
    QVFlowPosition position, const Ref<NSString>& password, Ref<NSString>* error) {
  if (!NSObject::init()) return nullptr;
  // The reading view's panels show this screen's own pages, whichever
  // initialiser made it (the shell opens books at a position).
  ReadingPageFactory::install();
  ReadingElementViewers::installImageViewers();
  installMediaViewers();
  showMenus_ = firstDisplay_ = firstUpdate_ = true;
  // GIFs start only once the screen has resumed them after opening.
  canAnimation_ = false;
  showCatalogList_ = movingCatalogList_ = isPinchingImage_ = needRotateImage_ = false;
  isAnimation_ = isSearching_ = false;
  curDeviceOrientation_ = 0;
  degiestIndexForOpeningBook_ = digestIndex;
  canCloseBookTimer_ = nullptr;
  autoPageDuration_ = 0;

  auto account = hub();
  readingDataModel_ = ReadingDataModel::alloc()->initWithPath(account->readingDataFileForBook(bookID));
  readingDataSource_ = ReadingViewDataSource::alloc()->init();
  readingDataSource_->setDataModel(readingDataModel_);

  bookId_ = bookID;
  auto books = account->bookManager();
  Ref<BookInfo> book = books ? books->getBookInfoByBookID(bookID) : nullptr;
  Ref<NSString> file = account->bookDataFile(bookID);

  Ref<NSString> written;
  bool opened = readingDataSource_->loadBookWithID_path_password_position_error(
      bookID, file, password, position, error ? &written : nullptr);
  if (!opened) {
    auto wrapper = readingDataSource_->bookWrapper();
    bool needPassword = wrapper && wrapper->needPassword();
    bookId_ = nullptr;
    if (error) {
      if (written && written->length() > 0) {
        *error = written;
      } else if (needPassword) {
        *error = text("STRING_READING_NEED_READ_PASSWORD"_ns);
      } else if (book && book->isLocalBook()) {
        *error = text("STRING_READING_OPEN_LOCAL_BOOK_FAIL"_ns);
      } else {
        *error = text("STRING_READING_OPEN_BOOK_FAIL"_ns);
      }
    }
    return nullptr;
  }

  isStoreSorvelBook_ = !(book && book->isLocalBook()) && readingDataSource_->isSorvelBook();
  isTrialBook_ = book && book->isTrialBook();
  isRecommendedBook_ = book && book->isRecommendedBook();
  isFictionBook_ = book && book->isFictionBook();

  Ref<ReadingViewController> me = self();
  if (registrar()) registrar()(me);
  setNightSwitchHidden(true);

  auto user = settings();
  auto setting = readingDataSource_->bookSetting();
  user->setAllowThemeForCurrentFile(setting ? setting->isReflow() : true);
  user->setAllowCHTForCurrentFile(readingDataSource_->supportSwitchCHT());
  DocKernelAdapter::setGBToBig5(user->convertCHT());

  if (isFictionBook_ && readingDataSource_->fictionDataModel()) {
    fictionPayAndDownManager_ =
        FictionAutoPayAndDownManager::alloc()->initWithFictionModel(readingDataSource_->fictionDataModel());
    fictionPayAndDownManager_->setDelegate(me);
  }
  if (auto autoPay = account->fictionAutoPaySetting()) {
    autoPay->setDefaultAutoPay(true);
    autoPaying_ = autoPay->fictionIsAutoPay(bookID);
  }
  autoPayNextStatus_ = 0;

  NSNotificationCenter::defaultCenter()->postNotificationName_object("GlobalReadingThemeChange"_ns, me);

  readingDataSource_->clearReadingIndexArray();
  readingDataSource_->addSaveReadingIndexToArray();

  Analytics::event_attributes("V3_COMMON_OPEN_BOOK_ENV"_ns,
                              NSDictionary::of({{"Format"_ns, formatName(book)},
                                                {"Theme"_ns, themeName(user->readingTheme())},
                                                {"Typography"_ns, typographyName(user->readingStyle())}}));
  return me;
}

Ref<BookInfo> ReadingViewController::bookInfo() const {
  auto books = hub()->bookManager();
  return books && bookId_ ? books->getBookInfoByBookID(bookId_) : nullptr;
}

void ReadingViewController::viewDidLoad() {
  super::viewDidLoad();
  auto user = settings();
  user->setLastBookId(""_ns);
  user->save();
  // The recent-books strip reloads on this: not while the shelf still shows
  // the cover flying out of it.
  Weak<ReadingViewController> weak = std::static_pointer_cast<ReadingViewController>(self());
  runWhenShown([weak] {
    auto me = weak.lock();
    auto book = me ? me->bookInfo() : nullptr;
    if (book) settings()->addRecentBook(book);
  });

  view()->setClipsToBounds(true);

  lastTouchTime_ = CFAbsoluteTimeGetCurrent();
  startScreenLockTimer(5);
  startReadingStatsTimer();
  setupSubViews();
  if (fixedLayoutIndicator_ && readingViewPanel_) readingViewPanel_->bringSubviewToFront(fixedLayoutIndicator_);
  // The page opens uncovered; a tap in the middle brings the menus.
  setShowMenus_animated(false, false);
  // Only the chosen layout is kept with the book: the flags it implies
  // (sideways, continuous, fit, two pages) are set again before the first layout.
  if (auto setting = readingViewBookSetting(); setting && !setting->isReflow())
    setUserPageLayout(setting->userPageLayout());
  myRotate(UIApplication::sharedApplication()->statusBarOrientation());
  addGestures();
  addObserver();

  if (isFictionBook_) {
    auto books = hub()->bookManager();
    auto book = bookInfo();
    if (books && book && book->numberOfNewChapters() > 0) {
      book->setNumberOfNewChapters(0);
      books->updateBookInfo(book);
    }
  }
}

void ReadingViewController::viewWillAppear(bool animated) {
  super::viewWillAppear(animated);
  noteShown();
}

void ReadingViewController::runWhenShown(std::function<void()> step) {
  if (shown_)
    step();
  else
    whenShown_.push_back(std::move(step));
}

void ReadingViewController::noteShown() {
  if (shown_) return;
  shown_ = true;
  auto steps = std::move(whenShown_);
  whenShown_.clear();
  for (auto& step : steps) step();
}

void ReadingViewController::viewDidAppear(bool animated) {
  super::viewDidAppear(animated);
  // The arrows, space and Escape of a keyboard reach the key commands.
  becomeFirstResponder();
  if (!firstUpdate_) return;
  firstUpdate_ = false;
  // The service's place and marks once the page is up.
  Weak<ReadingViewController> weak = std::static_pointer_cast<ReadingViewController>(self());
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 100000000LL), dispatch_get_main_queue(), [weak] {
    if (auto me = weak.lock()) me->updateReadingData();
  });
}

void ReadingViewController::startScreenLockTimer(NSTimeInterval period) {
  // A second load must not leave the first timer running unowned.
  if (screenLockTimer_) screenLockTimer_->invalidate();
  screenLockTimer_ = NSTimer::timerWithTimeInterval_target_selector_userInfo_repeats(
      period, self(), "onScreenLockTimer:", nullptr, true);
  NSRunLoop::currentRunLoop()->addTimer_forMode(screenLockTimer_, NSDefaultRunLoopMode);
}

void ReadingViewController::startReadingStatsTimer() {
  if (readingStatsTimer_) readingStatsTimer_->invalidate();
  readingStatsTimer_ = NSTimer::timerWithTimeInterval_target_selector_userInfo_repeats(
      60, self(), "onReadingStatsTimer:", nullptr, true);
  NSRunLoop::currentRunLoop()->addTimer_forMode(readingStatsTimer_, NSDefaultRunLoopMode);
}

void ReadingViewController::stopTimers() {
  if (screenLockTimer_) screenLockTimer_->invalidate();
  screenLockTimer_ = nullptr;
  if (readingStatsTimer_) readingStatsTimer_->invalidate();
  readingStatsTimer_ = nullptr;
}

QVFlowPosition ReadingViewController::currentFlowPosition() const {
  return readingDataSource_ ? readingDataSource_->getSavedFlowPosition() : QVFlowPositionMake(0, 0, 0);
}

bool ReadingViewController::readingViewMediaPlaying() { return false; }

bool ReadingViewController::openedOneBook() const { return settings()->openedOneBook(); }

namespace {
std::function<void()>& fontPromoter() {
  static auto* p = new std::function<void()>;
  return *p;
}
}  // namespace

void ReadingViewController::setFontPromoter(std::function<void()> promoter) { fontPromoter() = std::move(promoter); }

void ReadingViewController::delayPromoteDownloadFontIfNeed() {
  NSObject_PerformBlockAfterDelay::performBlock_afterDelay(
      self(),
      [] {
        if (auto& promote = fontPromoter()) promote();
      },
      1.0);
}

void ReadingViewController::onScreenLockTimer(const Ref<NSTimer>&) {
  double lockTime = settings()->screenLockTime();
  bool keepAwake =
      lockTime < 0 || CFAbsoluteTimeGetCurrent() - lastTouchTime_ < lockTime || isAutoPage_;
  auto app = UIApplication::sharedApplication();
  if (keepAwake != app->isIdleTimerDisabled()) app->setIdleTimerDisabled(keepAwake);
}

void ReadingViewController::onReadingStatsTimer(const Ref<NSTimer>&) {
  if (auto stats = hub()->readingStats()) {
    stats->addReadTime(60);
    stats->save();
  }
}

void ReadingViewController::onAppDidWillResignActive(const id&) {
  stopTimers();
  pauseAutoPage();
}

void ReadingViewController::onAppDidBecomeActive(const id&) {
  if (!screenLockTimer_) {
    UIApplication::sharedApplication()->setIdleTimerDisabled(false);
    lastTouchTime_ = CFAbsoluteTimeGetCurrent();
    startScreenLockTimer(31);
  }
  if (!readingStatsTimer_) startReadingStatsTimer();
  canAnimation_ = true;
  resumeAutoPage();
}

void ReadingViewController::removeObserver() {
  NSNotificationCenter::defaultCenter()->removeObserver(self());
}

void ReadingViewController::saveBookSetting() {
  if (!readingDataSource_) return;
  auto setting = readingDataSource_->bookSetting();
  if (!setting) return;
  // Without a read-along player nothing is playing.
  setting->setPlayingChapterIndex(-1);
  setting->save();
}

void ReadingViewController::prepareEnterBackground() {
  saveBookSetting();
  if (readingDataModel_) readingDataModel_->saveDocument();
}

void ReadingViewController::prepareCloseBook() {
  // Closed before it was shown, the book still counts as opened.
  if (isViewLoaded()) noteShown();
  stopAutoPage();
  isAutoPage_ = false;
  auto user = settings();
  user->setLastBookId(""_ns);
  user->setOpenedOneBook(true);
  user->save();
  saveBookSetting();

  if (readingDataSource_ && readingDataModel_) {
    double percent = readingDataSource_->getPercentForFlowPosition(currentFlowPosition());
    auto progress = static_cast<int32_t>(percent * 100);
    readingDataModel_->setReadingProgress(progress);
    readingDataModel_->saveDocument();
    auto books = hub()->bookManager();
    if (auto book = bookInfo(); books && book) {
      book->setReadingProgress(progress);
      books->updateBookByIndex(books->getBookIndexByBookInfo(book));
    }
  }
  removeObserver();

  auto files = NSFileManager::defaultManager();
  auto tmp = NSTemporaryDirectory();
  files->removeItemAtPath_error(tmp->stringByAppendingPathComponent("VideoCache"_ns), nullptr);
  files->removeItemAtPath_error(tmp->stringByAppendingPathComponent("AudioCache"_ns), nullptr);

  if (ttsController_ && ttsController_->isSpeaking()) ttsController_->stopSpeaking();
  if (toggleTtsButton_) toggleTtsButton_->setHidden(true);
  // The close takes pictures of the screen next: the neighbours' pages,
  // never shown again, need not be held beside them.
  if (readingView_) readingView_->releaseUnshownPageImages();
}

void ReadingViewController::onClose() {
  if (isViewLoaded()) noteShown();
  removeObserver();
  // Media taken out of the book for playback go with it.
  MediaCache::removeAll();
  commitReadingData();
  if (auto stats = hub()->readingStats()) stats->checkCommitDataIfNeeded();
  if (registrar()) registrar()(nullptr);
  bookId_ = nullptr;
  if (fictionPayAndDownManager_) fictionPayAndDownManager_->setDelegate(nullptr);
  fictionPayAndDownManager_ = nullptr;
  if (screenLockTimer_) screenLockTimer_->invalidate();
  screenLockTimer_ = nullptr;
  UIApplication::sharedApplication()->setIdleTimerDisabled(false);
  if (readingStatsTimer_) readingStatsTimer_->invalidate();
  readingStatsTimer_ = nullptr;
}

void ReadingViewController::runClosingStep() {
  bool toShelfTab = false;
  if (auto nav = navigationController()) {
    auto stack = nav->viewControllers();
    // The main screen under the reader says whether the shelf is showing;
    // until it lands, a reader pushed over anything closes directly.
    toShelfTab = false;
    (void)stack;
  }
  if (closingStep()) closingStep()(toShelfTab);
}

void ReadingViewController::onBackToShelfButtonClick(const id&) {
  clearAll();
  auto book = bookInfo();
  auto books = hub()->bookManager();
  if (book && books && book->notOnShelf()) {
    bool bought = book->isFictionBook() ? books->isPurchasedChapter_withBookId(nullptr, book->bookID())
                                        : books->isPurchasedBook(book->bookID());
    if (bought) book->setNotOnShelf(false);
    if (book->notOnShelf()) {
      Weak<ReadingViewController> weak = self();
      auto answer = [weak, book, books](bool keep) {
        if (keep) {
          book->setNotOnShelf(false);
          books->updateBookInfo(book);
        } else {
          books->removeBook(book);
        }
        if (auto me = weak.lock()) me->runClosingStep();
      };
      if (shelfQuestion()) {
        shelfQuestion()("STRING_BOOKSHELF_ADD_TO_BOOKSHELF_IF_LIKE"_ns,
                        "STRING_BOOKSHELF_DO_NOT_ADD_TO_BOOKSHELF"_ns, "STRING_BOOKSHELF_ADD_TO_BOOKSHELF"_ns,
                        answer);
      } else {
        // Without a way to ask, the book stays: nothing is removed unasked.
        answer(true);
      }
    } else {
      books->updateBookInfo(book);
      runClosingStep();
    }
  } else {
    runClosingStep();
  }
  Analytics::event_label("V3_READING_TOOLBAR_BUTTON_CLICKED"_ns, "Back"_ns);
}

void ReadingViewController::adjustModalViewOnRotate() {}
