#include "Classes/App/Header/CoordinatingMediator.h"

#include "Classes/Fiction/Header/QVFictionAutoPaySettingViewController.h"
#include "Classes/App/Header/StoreBridgeShell.h"

#include <mutex>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/SorvelAccount.h"
#include "Classes/Purchase/Header/DownloadManager.h"
#include "Classes/Purchase/Header/RestoreVelcoinViewController.h"
#include "Classes/BaseModule/Categories/Header/NSDictionary_QvAnswer.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Reader/Header/ReadingIndexFunctions.h"
#include "Classes/Reader/Header/ReadingViewDataSource.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Classes/Reader/SettingBase/Header/QVForSettingViewController.h"
#include "Classes/Reader/ChildScreens/Header/WiFiTransferViewController.h"
#include "Classes/Bookshelf/Header/BookShelfViewController.h"
#include "Classes/App/Header/AppAboutViewController.h"
#include "Classes/Fonts/Header/FontManager.h"
#include "Classes/Setting/Header/SettingViewController.h"
#include "Classes/BaseModule/Categories/Header/QVUtility.h"
#include "Classes/BaseModule/Controls/Header/QVTextField.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Classes/Store/Header/QVStoreAlertAnswers.h"
#include "Platform/Graphics/Header/UIColor.h"
#include "Platform/UIKit/Header/UIImageView.h"
#include "Platform/Foundation/Header/NSInvocation.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/UIKit/Header/CAAnimation.h"
#include "Platform/UIKit/Header/CAMediaTiming.h"
#include "Platform/UIKit/Header/UIApplication.h"

namespace {

std::mutex gSharedMutex;
// Never destroyed: the process's coordinator outlives the notification
// centre it stops observing.
Ref<CoordinatingMediator>& gShared = *new Ref<CoordinatingMediator>();

Ref<NSString> L(const char* key) { return NSLocalizedString(NSString::fromUTF8(key), nullptr); }

}  // namespace

BookOpeningRequest BookOpeningRequest::fromContext(const Ref<NSDictionary>& context) {
  BookOpeningRequest r;
  if (!context) return r;
  r.bookId = as<NSString>(context->objectForKey("book_id"_ns));
  if (auto note = as<NSString>(context->objectForKey("note_index"_ns)); note && note->length())
    r.noteIndex = note->integerValue();
  // Only three numbers make a start position.
  if (auto pos = as<NSArray>(context->objectForKey("flow_position"_ns)); pos && pos->count() == 3) {
    auto a = as<NSNumber>(pos->objectAtIndex(0)), b = as<NSNumber>(pos->objectAtIndex(1)),
         c = as<NSNumber>(pos->objectAtIndex(2));
    if (a && b && c) {
      r.chapter = a->integerValue();
      r.paragraph = b->integerValue();
      r.atom = c->integerValue();
    }
  }
  r.password = as<NSString>(context->objectForKey("password"_ns));
  return r;
}

Ref<CoordinatingMediator> CoordinatingMediator::sharedInstance() {
  std::lock_guard<std::mutex> lock(gSharedMutex);
  if (!gShared) gShared = CoordinatingMediator::alloc()->init();
  return gShared;
}

void CoordinatingMediator::resetSharedInstance() {
  Ref<CoordinatingMediator> old;
  {
    std::lock_guard<std::mutex> lock(gSharedMutex);
    old.swap(gShared);
  }
}

dispatch_queue_t CoordinatingMediator::appInitQueue() {
  static dispatch_queue_t queue = dispatch_queue_create("com.sorvel.initqueue", DISPATCH_QUEUE_SERIAL);
  return queue;
}

Ref<CoordinatingMediator> CoordinatingMediator::init() {
  NSObject::init();
  splash_ = std::static_pointer_cast<SplashViewController>(SplashViewController::alloc()->init());
  Weak<CoordinatingMediator> weak = self();
  splash_->setResponderCallBackBlock([weak](const Ref<NSDictionary>& record) {
    auto me = weak.lock();
    if (!me) return;
    me->doWelcomeAndPerformAction_animationDuring(
        [weak, record] {
          auto m = weak.lock();
          if (!m) return;
          if (m->main_) m->main_->switchToBookShelf();
          m->setActiveControllerType(1);
          auto action = record ? as<NSString>(record->objectForKey("action"_ns)) : nullptr;
          if (action && action->length())
            m->requestViewChangeByTag_parameters(2, NSDictionary::of({{"pageurl"_ns, action}}));
        },
        0);
  });
  root_ = std::static_pointer_cast<QvReaderAppRootController>(
      QvReaderAppRootController::alloc()->initWithRootViewController(splash_));
  root_->setCoordinatingMediator(weak);
  root_->installAsAlertQueue();
  QVStoreAlertAnswers::install();
  StoreBridgeShell::install(weak);
  // A session the service no longer takes asks the user to sign in again;
  // a prompt already up is not shown twice.
  SorvelAccount::setSignInPrompter([weak](const Ref<NSString>& messageKey) {
    dispatch_async(dispatch_get_main_queue(), [weak, messageKey] {
      if (auto me = weak.lock()) me->presentLogin(nullptr, messageKey);
    });
  });
  // The coordinator made last is the app's (tests make their own).
  QVForSettingViewController::setHideAllPopControllers([weak](bool animated) {
    if (auto me = weak.lock()) me->hideAllPopControllerWithAnimated(animated);
  });
  // A pending top-ups screen shown as a root page closes from here.
  RestoreVelcoinViewController::setRootPagePresenter([weak]() -> Ref<UIViewController> {
    auto me = weak.lock();
    return me ? me->currentQVForSettingViewController() : nullptr;
  });
  // The font service's answers for the download prompt.
  setFontDownloadHooks([] { return app_fonts::FontManager::sharedManager()->hasUndownloadedFonts(); },
                       [] { app_fonts::FontManager::sharedManager()->autoDownloadAllFonts(); });
  // The reader and the download queue offer the fonts through here.
  ReadingViewController::setFontPromoter([weak] {
    if (auto me = weak.lock()) me->promoteDownloadFontIfNeed();
  });
  DownloadManager::setFontPromoter([weak] {
    dispatch_async(dispatch_get_main_queue(), [weak] {
      if (auto me = weak.lock()) me->promoteDownloadFontIfNeed();
    });
  });
  // The shelf's Wi-Fi panel; its quit button closes the panel over the shelf.
  BookShelfViewController::setWiFiTransferMaker([weak]() -> Ref<QVViewController> {
    auto panel = WiFiTransferViewController::alloc()->initWithWifiTransferType(0);
    Weak<WiFiTransferViewController> weakPanel = panel;
    panel->setCloseBlock([weak, weakPanel] {
      auto me = weak.lock();
      auto p = weakPanel.lock();
      if (!me || !p) return;
      for (auto host : {as<QVViewController>(me->main_), as<QVViewController>(me->activeViewController())})
        if (host && host->modalController() == p) {
          host->dismissOnlyQVModalControllerAnimated_withCompletion(true, nullptr);
          return;
        }
    });
    return panel;
  });
  SettingViewController::setScreenMaker(SettingViewController::kAboutScreen,
                                        [](const Ref<SettingViewController>&) -> Ref<UIViewController> {
                                          return AppAboutViewController::new_();
                                        });
  SettingViewController::setScreenMaker(SettingViewController::kAutoPayScreen,
                                        [](const Ref<SettingViewController>&) -> Ref<UIViewController> {
                                          return QVFictionAutoPaySettingViewController::alloc()->init();
                                        });
  // The reader's reflow button reopens the book in the other mode here.
  ReadingViewController::setReflowToggle([weak](const Ref<BookInfo>& book, const Ref<NSString>& password) {
    if (auto me = weak.lock()) me->animatedToggleReflowMode_password(book, password);
  });
  auto center = NSNotificationCenter::defaultCenter();
  observers_.push_back(center->addObserverForName_object_queue_usingBlock(
      "UserGuideCompleteNotification"_ns, nullptr, nullptr, [weak](const Ref<NSNotification>&) {
        if (auto me = weak.lock()) me->onUserGuideComplete();
      }));
  observers_.push_back(center->addObserverForName_object_queue_usingBlock(
      "UserGuideHasRecommendedBooksNotification"_ns, nullptr, nullptr, [weak](const Ref<NSNotification>&) {
        auto me = weak.lock();
        auto active = me ? me->activeViewController() : nullptr;
        if (active && active->isViewLoaded())
          UIView_QVExtend::qvShowStaticHUD_duration(
              active->view(), NSLocalizedString("USER_GUIDE_BOOKSHELF_INFO"_ns, nullptr), 2.5);
      }));
  observers_.push_back(center->addObserverForName_object_queue_usingBlock(
      "GlobalReadingThemeChange"_ns, nullptr, nullptr, [weak](const Ref<NSNotification>& n) {
        if (auto me = weak.lock()) me->onNightModeChange(n);
      }));
  observers_.push_back(center->addObserverForName_object_queue_usingBlock(
      "kCloseNightModeClicked"_ns, nullptr, nullptr, [weak](const Ref<NSNotification>& n) {
        if (auto me = weak.lock()) me->onCloseNightModeClicked(n);
      }));
  observers_.push_back(center->addObserverForName_object_queue_usingBlock(
      "kSwitchNightModeClicked"_ns, nullptr, nullptr, [weak](const Ref<NSNotification>& n) {
        if (auto me = weak.lock()) me->onSwitchNightModeClicked(n);
      }));
  return self();
}

CoordinatingMediator::~CoordinatingMediator() {
  auto center = NSNotificationCenter::defaultCenter();
  for (const auto& o : observers_) center->removeObserver(o);
  if (auto reader = readingScreen()) reader->onClose();
}

Ref<ReadingViewController> CoordinatingMediator::readingScreen() const { return as<ReadingViewController>(reading_); }

void CoordinatingMediator::setActionControllerType(int32_t type) {
  lastActiveContrllerType_ = activeControllerType_;
  activeControllerType_ = type;
}

Ref<UIViewController> CoordinatingMediator::activeViewController() const {
  switch (activeControllerType_) {
    case 4:
      return reading_;
    case 11:
      return splash_;
    case 12:
      return nullptr;  // no first-run guide screen
    default:
      return main_ ? main_->selectedViewController() : nullptr;
  }
}

void CoordinatingMediator::ensureMain() {
  if (main_) return;
  main_ = std::static_pointer_cast<QvReaderMainViewController>(QvReaderMainViewController::alloc()->init());
  main_->setCoordinator(self());
}

void CoordinatingMediator::doWelcomeAndPerformAction_animationDuring(std::function<void()> action, double duration) {
  // The launch work must be done before the first real screen.
  dispatch_sync(appInitQueue(), [] {});
  if (activeControllerType_ == 4 || finishedStart_) return;
  // With no first-run guide screen, the main screen is always the target.
  ensureMain();
  auto fade = CATransition::new_();
  fade->setDuration(duration);
  fade->setType(kCATransitionFade);
  fade->setTimingFunction(CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseIn));
  root_->view()->layer()->addAnimation_forKey(fade, nullptr);
  if (auto top = root_->topViewController()) main_->view()->setBounds(top->view()->bounds());
  root_->setViewControllers(NSArray::of({main_}));
  if (action) action();
  splash_->setSplashView(nullptr);
  Weak<CoordinatingMediator> weak = self();
  auto done = [weak] {
    if (auto me = weak.lock()) me->finishedStart_ = true;
  };
  if (duration <= 0)
    done();
  else
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(duration * NSEC_PER_SEC)),
                   dispatch_get_main_queue(), done);
}

void CoordinatingMediator::onUserGuideComplete() {
  ensureMain();
  if (auto top = root_->topViewController()) main_->view()->setBounds(top->view()->bounds());
  root_->popToRootViewControllerAnimated(false);
  if (root_->topViewController() != main_) root_->pushViewController_animated(main_, false);
  setActiveControllerType(2);
  main_->switchToBookStore();
}

void CoordinatingMediator::requestViewChangeByTag_parameters(int32_t tag, const Ref<NSDictionary>& parameters) {
  switch (tag) {
    case 1:
      if (activeControllerType_ != 1) showBookShelfWithBookInfo_andCompletion(nullptr, nullptr);
      break;
    case 2:
      storeChange(parameters);
      break;
    case 3:
      // The store reads no channel: its main page shows.
      storeChange(NSDictionary::of({{"channel"_ns, "review_timeline"_ns}}));
      break;
    case 4:
      if (activeControllerType_ != 4) startReading(parameters);
      break;
    case 5:
      showSettingViewController();
      break;
    case 6:
    case 7:
      showVkAccountLoginViewController();
      break;
    case 8:
      showSignupViewController();
      break;
    case 9:
      showAccountMigrateViewController();
      break;
    case 10:
      showAccountEditViewController(!parameters || parameters->objectForKey("is_rootpage"_ns) != nullptr);
      break;
    case 13:
      discoveryChange();
      break;
    default:
      break;
  }
}

bool CoordinatingMediator::openOutsideURL(const Ref<NSURL>& url) {
  return UIApplication::sharedApplication()->openURL(url);
}

bool CoordinatingMediator::storePageStep(const Ref<NSDictionary>& parameters) {
  ensureMain();
  if (!parameters) return false;
  if (auto fiction = parameters->objectForKey("fictionid"_ns)) return main_->showPageWithFictionId(fiction);
  if (auto book = parameters->objectForKey("bookid"_ns)) return main_->showPageWithBookId(book);
  if (auto url = as<NSString>(parameters->objectForKey("pageurl"_ns))) {
    auto decoded = url->stringByRemovingPercentEncoding();
    if (!decoded) return false;
    // The store's web view carries the app's web API: only the service's
    // own pages load there.
    auto link = NSURL::URLWithString(url);
    if (!link) link = NSURL::URLWithString(decoded);
    if (!link || !QVServerURL::sharedInstance()->isServerURL(link)) {
      if (link) openOutsideURL(link);
      return false;
    }
    return main_->showPageWithUrl(decoded);
  }
  return false;
}

void CoordinatingMediator::storeSwitchStep(const Ref<NSDictionary>& parameters) {
  ensureMain();
  main_->switchToBookStore();
  if (storePageStep(parameters)) setActiveControllerType(2);
}

void CoordinatingMediator::bringMainToTop() {
  ensureMain();
  if (root_->topViewController() == main_) return;
  if (root_->viewControllers()->containsObject(main_)) {
    root_->popToViewController_animated(main_, false);
  } else {
    root_->popToRootViewControllerAnimated(false);
    root_->pushViewController_animated(main_, false);
  }
}

void CoordinatingMediator::storeChange(const Ref<NSDictionary>& parameters) {
  beforeShowStore();
  Weak<CoordinatingMediator> weak = self();
  auto step = [weak, parameters] {
    if (auto me = weak.lock()) me->storeSwitchStep(parameters);
  };
  switch (activeControllerType_) {
    case 1:
      bringMainToTop();
      step();
      break;
    case 11:
      splash_->setComplateBlock([weak, step] {
        if (auto me = weak.lock()) me->doWelcomeAndPerformAction_animationDuring(step, 0.5);
      });
      break;
    case 2:
      ensureMain();
      main_->backToMainViewController();
      storePageStep(parameters);
      break;
    case 4:
      UIApplication::sharedApplication()->setStatusBarHidden(false);
      if (reading_ && reading_->presentedViewController()) {
        reading_->dismissViewControllerAnimated_completion(true, [weak, step] {
          if (auto me = weak.lock()) me->animatedCloseBookWithCompletion(step);
        });
      } else {
        animatedCloseBookWithCompletion(step);
      }
      break;
    default:
      bringMainToTop();
      step();
      break;
  }
}

void CoordinatingMediator::discoveryChange() {
  Weak<CoordinatingMediator> weak = self();
  auto step = [weak] {
    auto me = weak.lock();
    if (!me) return;
    me->ensureMain();
    me->main_->switchToDiscovery();
    me->setActiveControllerType(13);
  };
  switch (activeControllerType_) {
    case 4:
      UIApplication::sharedApplication()->setStatusBarHidden(false);
      animatedCloseBookWithCompletion(step);
      break;
    case 11:
      splash_->setComplateBlock([weak, step] {
        if (auto me = weak.lock()) me->doWelcomeAndPerformAction_animationDuring(step, 0.5);
      });
      break;
    default:
      ensureMain();
      if (root_->topViewController() != main_) bringMainToTop();
      step();
      break;
  }
}

void CoordinatingMediator::showBookShelfWithBookInfo_andCompletion(const id&, std::function<void()> completion) {
  Weak<CoordinatingMediator> weak = self();
  auto shelf = [weak, completion] {
    auto me = weak.lock();
    if (!me) return;
    me->bringMainToTop();
    me->main_->switchToBookShelf();
    me->setActiveControllerType(1);
    if (completion) completion();
  };
  switch (activeControllerType_) {
    case 11:
      splash_->setComplateBlock([weak, shelf] {
        if (auto me = weak.lock()) me->doWelcomeAndPerformAction_animationDuring(shelf, 0.5);
      });
      break;
    case 4:
      animatedCloseBookWithCompletion(shelf);
      break;
    default:
      shelf();
      break;
  }
}

Ref<UIViewController> CoordinatingMediator::makeReadingScreen(const BookOpeningRequest& request, Ref<NSString>* error) {
  return ReadingViewController::alloc()->initWithBookPath_orBookID_digestIndex_position_withPassword_error(
      nullptr, request.bookId, request.noteIndex,
      QVFlowPositionMake(request.chapter, request.paragraph, request.atom), request.password, error);
}

void CoordinatingMediator::startReading(const Ref<NSDictionary>& context) {
  openingBookContext_ = context;
  auto request = BookOpeningRequest::fromContext(context);
  if (!request.bookId) return;
  Ref<NSString> error;
  if (!reading_) reading_ = makeReadingScreen(request, &error);
  if (!reading_) {
    failedOpening(error, context);
    return;
  }
  if (root_->topViewController() == splash_) {
    Weak<CoordinatingMediator> weak = self();
    doWelcomeAndPerformAction_animationDuring(
        [weak] {
          auto me = weak.lock();
          if (!me) return;
          me->setActiveControllerType(1);
          me->main_->switchToBookShelf();
        },
        0.5);
  }
  auto recorded = as<NSMutableDictionary>(context->mutableCopy());
  recorded->setObject_forKey(NSNumber::numberWithUnsignedInteger(static_cast<NSUInteger>(activeControllerType_)),
                             "last_controller_type"_ns);
  openingBookContext_ = recorded;
  bool serial = context->objectForKey("chapter_id"_ns) != nullptr;
  if (serial) {
    // A chapter past 64 bits opens at the first.
    long long chapter = 0;
    NSDictionary_QvAnswer::hasWholeNumber(context, "chapter_id", &chapter);
    // The serial opens at that chapter's placeholder until it is fetched.
    auto index = ReadingIndexForPage(chapter);
    index.type = 4;
    if (auto reader = readingScreen(); reader && reader->readingDataSource())
      reader->readingDataSource()->saveReadingIndex(index);
  }
  openBook_withAnimation(context, !serial);
  setActionControllerType(4);
}

void CoordinatingMediator::failedOpening(const Ref<NSString>& error, const Ref<NSDictionary>& context) {
  Ref<NSString> message = error && error->length() ? error : L("STRING_READING_OPEN_BOOK_FAIL");
  Weak<CoordinatingMediator> weak = self();
  if (message->isEqualToString(L("STRING_READING_NEED_READ_PASSWORD"))) {
    askPassword(message, context);
  } else if (message->isEqualToString(L("STRING_READING_FILE_DELETED"))) {
    QVAlertViewController::alertViewWithMessage_iconType_cancelButtonTitle_otherButtonTitles_onDismiss_onCancel(
        message, 0, L("STRING_OK"), nullptr, nullptr, [context] {
          auto books = AccountManager::sharedManager()->bookManager();
          auto id = context ? context->objectForKey("book_id"_ns) : nullptr;
          if (auto book = books && id ? books->getBookInfoByBookID(id) : nullptr) books->removeBook(book);
          NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(kSorvelCCTRequestRemoveBook,
                                                                                      nullptr, context);
        });
  } else if (message->isEqualToString(L("STRING_BOOK_STORE_UNSUPPORTED_FORMAT_MSG"))) {
    QVAlertViewController::alertViewWithTitle_message_cancelButtonTitle_otherButtonTitles_onDismiss_onCancel(
        L("STRING_BOOK_STORE_UNSUPPORTED_FORMAT_TITLE"), message, L("STRING_CANCEL"),
        NSArray::of({L("STRING_BOOK_STORE_UPGRADE_APP")}),
        [weak](int32_t) {
          auto me = weak.lock();
          auto store = QVUtility::appITunesUrl();
          if (auto url = me && store ? NSURL::URLWithString(store) : nullptr) me->openOutsideURL(url);
        },
        nullptr);
  } else {
    QVAlertViewController::alertViewWithMessage_iconType_cancelButtonTitle(message, 0, L("STRING_OK"));
  }
}

void CoordinatingMediator::askPassword(const Ref<NSString>& message, const Ref<NSDictionary>& context) {
  auto field = std::static_pointer_cast<QVTextField>(QVTextField::alloc()->initWithFrame(CGRectMake(0, 0, 236, 31)));
  field->setTextInsets(UIEdgeInsets{6, 6, 6, 6});
  field->setBackgroundColor(UIColor::whiteColor());
  field->setPlaceholder(L("TOKEN_EXPIRED_ALERT_PASSWORD_HINT"));
  field->setText(""_ns);
  field->setSecureTextEntry(true);
  auto frame = std::static_pointer_cast<UIImageView>(UIImageView::alloc()->initWithFrame(field->bounds()));
  frame->setImage(
      QVResourceObjects::shareObject()->makeRectBackgroundWithStrokeColor(UIColor::colorWithWhite_alpha(0.8, 1)));
  frame->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  field->insertSubview_atIndex(frame, 0);
  auto copy = context ? as<NSMutableDictionary>(context->mutableCopy()) : NSMutableDictionary::dictionary();
  Weak<CoordinatingMediator> weak = self();
  Weak<QVTextField> weakField = field;
  QVAlertViewController::alertViewWithMessage_alertViewWidth_iconType_cancelButtonTitle_otherButtonTitles_subViews_onDismiss_onCancel(
      message, 260, 0, L("STRING_CANCEL"), NSArray::of({L("STRING_OK")}), NSArray::of({field}),
      [weak, weakField, copy](int32_t) {
        auto f = weakField.lock();
        if (f) f->resignFirstResponder();
        auto me = weak.lock();
        if (!me) return;
        auto text = f ? f->text() : nullptr;
        copy->setObject_forKey(text ? text : ""_ns, "password"_ns);
        me->requestViewChangeByTag_parameters(4, copy);
      },
      [weakField] {
        if (auto f = weakField.lock()) f->resignFirstResponder();
      });
  field->becomeFirstResponder();
}

Ref<WiFiTransferViewController> CoordinatingMediator::wifiTransferViewController() const {
  auto shelf = as<BookShelfViewController>(activeViewController());
  if (!shelf) return nullptr;
  if (auto panel = as<WiFiTransferViewController>(shelf->modalController())) return panel;
  // The shelf shows its menu's panels over the main screen.
  auto main = as<QVViewController>(main_);
  return main ? as<WiFiTransferViewController>(main->modalController()) : nullptr;
}
