// The reading screen's purchases of serial chapters: the serial page's
// buttons and the price, batch and selection panels become one purchase
// task at a time, whose states the screen shows; bought chapters go to the
// pay-and-download manager.
#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Controls/Header/QVNavViewController.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/Fiction/Header/FictionAutoPaySetting.h"
#include "Classes/Fiction/Header/ReadingFictionModel.h"
#include "Classes/Fiction/Header/ReadingFictionPage.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Purchase/Header/FictionPurchaseTask.h"
#include "Classes/Purchase/Header/StorePurchaseRestoreTask.h"
#include "Classes/Purchase/Header/VelcoinConformViewController.h"
#include "Classes/Purchase/Header/VelcoinRechargeViewController.h"
#include "Classes/Reader/Header/ReadingViewDataSource.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Classes/Reader/View/Header/ReadingPanelPage.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Foundation/Header/RunLoop.h"
#include "Platform/UIKit/Header/UIApplication.h"

namespace {
Ref<NSString> localized(const char* key) {
  return NSBundle::mainBundle()->localizedStringForKey_value_table(nsstr(key), ""_ns, nullptr);
}
Ref<FictionAutoPaySetting> autoPaySetting() {
  auto hub = AccountManager::sharedManager();
  return hub ? hub->fictionAutoPaySetting() : nullptr;
}
Ref<BookManager> library() {
  auto hub = AccountManager::sharedManager();
  return hub ? hub->bookManager() : nullptr;
}
Ref<NSArray> oneId(const Ref<NSString>& id) { return NSArray::arrayWithObject(id); }
bool pad() { return QVLayoutBase::isPadIdiom(); }
// Hundredths reach the task in whole units; in double, as single precision
// loses hundredths above 167,772.16.
double units(int64_t hundredths) { return static_cast<double>(hundredths) / 100.0; }
}  // namespace

// --------------------------------------------------------- the serial page

void ReadingViewController::readingView_gotoBuyFullFiction(const Ref<ReadingView>&, int64_t price) {
  gotoBuyFullFictionWithPrice(price);
}

void ReadingViewController::readingView_rechargeFullWithPrice(const Ref<ReadingView>&, int64_t price) {
  gotoBuyFullFictionWithPrice(price);
}

void ReadingViewController::readingView_autoPayFictionChapter_chapterPrice(const Ref<ReadingView>&, int64_t chapter,
                                                                          int64_t price) {
  auto model = readingDataSource_ ? readingDataSource_->fictionDataModel() : nullptr;
  auto id = model ? model->fictionChapterIDByIndex(chapter) : nullptr;
  if (!id || !id->length()) return;
  autoPayFictionChapter_totalPrice(oneId(id), price);
}

void ReadingViewController::autoPayFictionChapter_totalPrice(const Ref<NSArray>& chapterIds, int64_t totalPrice) {
  autoPaying_ = true;
  autoPayNextStatus_ = 0;
  buyFictionChapter_totalPrice_autoPay_defaultUserConform(chapterIds, totalPrice, true, true);
}

void ReadingViewController::readingView_rechargeChapter_chapterPrice(const Ref<ReadingView>&, int64_t chapter,
                                                                    int64_t price) {
  auto model = readingDataSource_ ? readingDataSource_->fictionDataModel() : nullptr;
  auto id = model ? model->fictionChapterIDByIndex(chapter) : nullptr;
  if (!id || !id->length()) return;
  autoPaying_ = false;
  auto setting = autoPaySetting();
  buyFictionChapter_totalPrice_autoPay_defaultUserConform(oneId(id), price, setting && setting->fictionIsAutoPay(bookId_),
                                                          true);
}

void ReadingViewController::readingView_buyFictionChapter_chapterPrice_autoPayNextStatus_defaultUserConform(
    const Ref<ReadingView>&, int64_t chapter, int64_t price, int64_t status, bool conform) {
  auto model = readingDataSource_ ? readingDataSource_->fictionDataModel() : nullptr;
  auto id = model ? model->fictionChapterIDByIndex(chapter) : nullptr;
  if (!id || !id->length()) return;
  autoPaying_ = false;
  autoPayNextStatus_ = status;
  auto setting = autoPaySetting();
  buyFictionChapter_totalPrice_autoPay_defaultUserConform(oneId(id), price, setting && setting->fictionIsAutoPay(bookId_),
                                                          conform);
}

void ReadingViewController::buyFictionChapter_totalPrice_autoPay_defaultUserConform(const Ref<NSArray>& chapterIds,
                                                                                   int64_t totalPrice, bool autoPay,
                                                                                   bool conform) {
  auto books = library();
  auto book = books ? books->getBookInfoByBookID(bookId_) : nullptr;
  if (!book || purchaseItem_) return;
  auto task = FictionPurchaseTask::alloc()->initWithFictionID_chapterIds_entire_price_title_coverURL_autoPay_defaultUserConform(
      book->bookID(), chapterIds, false, units(totalPrice), book->title(), book->coverURL(), autoPay, conform);
  if (!task) return;
  purchaseItem_ = task;
  task->setDelegate(Weak<NSObject>(self()));
  task->purchase();
}

void ReadingViewController::gotoBuyFictionWithChapters_totalPrice(const Ref<NSArray>& chapterIds, int64_t totalPrice) {
  autoPaying_ = false;
  autoPayNextStatus_ = 0;
  auto books = library();
  auto book = books ? books->getBookInfoByBookID(bookId_) : nullptr;
  if (!book || purchaseItem_) return;
  auto task = FictionPurchaseTask::alloc()->initWithFictionID_chapterIds_entire_price_title_coverURL(
      book->bookID(), chapterIds, false, units(totalPrice), book->title(), book->coverURL());
  if (!task) return;
  purchaseItem_ = task;
  task->setDelegate(Weak<NSObject>(self()));
  task->purchase();
}

void ReadingViewController::gotoBuyFullFictionWithPrice(int64_t price) {
  autoPaying_ = false;
  autoPayNextStatus_ = 0;
  auto books = library();
  auto book = books ? books->getBookInfoByBookID(bookId_) : nullptr;
  if (!book || purchaseItem_) return;
  auto task = FictionPurchaseTask::alloc()->initWithFictionID_chapterIds_entire_price_title_coverURL(
      book->bookID(), nullptr, true, units(price), book->title(), book->coverURL());
  if (!task) return;
  purchaseItem_ = task;
  task->setDelegate(Weak<NSObject>(self()));
  task->purchase();
}

void ReadingViewController::readingView_didFictionGotoBuy(const Ref<ReadingView>&, const Ref<ReadingPanelPage>& page) {
  if (page) didFictionGotoBuy(page->pageNumber().chapterIndex);
}

void ReadingViewController::readingView_didFictionGotoDownload(const Ref<ReadingView>&,
                                                              const Ref<ReadingPanelPage>& page) {
  if (!page || !fictionPayAndDownManager_) return;
  Weak<ReadingViewController> weak = std::static_pointer_cast<ReadingViewController>(self());
  fictionPayAndDownManager_->downloadChapter_withCompletion(
      page->pageNumber().chapterIndex, [weak](bool ok, const Ref<NSString>& message) {
        auto me = weak.lock();
        if (!me || ok || !message || !message->length()) return;
        UIView_QVExtend::qvShowStaticHUD_duration(me->view(), message, 1.5);
      });
}

// ------------------------------------------------------------- the panels

namespace {
// The panel shown over the screen, seen through the navigation wrapper.
template <class T>
bool showing(const Ref<QVViewController>& shown) {
  if (!shown) return false;
  if (isKind<T>(shown)) return true;
  auto nav = as<QVNavViewController>(shown);
  return nav && isKind<T>(nav->rootViewController());
}
Ref<QVNavViewController> wrapped(const Ref<QVViewController>& panel) {
  auto nav = std::static_pointer_cast<QVNavViewController>(QVNavViewController::alloc()->initWithRootController(panel));
  nav->view()->setBackgroundColor(QVResourceObjects::shareObject()->popoverBgColor());
  UIView_QVExtend::addRoundTopCorner(nav->view());
  nav->view()->setBounds(panel->view()->bounds());
  return nav;
}
}  // namespace

void ReadingViewController::didFictionGotoBuy(int64_t chapter) {
  // Both forms are modal panels here; a popover may hold it too.
  if (showing<ReadingFictionPriceViewController>(popController()) ||
      showing<ReadingFictionPriceViewController>(modalController())) {
    hideAllPopController();
    return;
  }
  if (readingView_ && readingDataSource_) readingDataSource_->saveReadingIndex(readingView_->curReadingIndex());
  clearAll();
  auto model = readingDataSource_ ? readingDataSource_->fictionDataModel() : nullptr;
  auto me = std::static_pointer_cast<ReadingViewController>(self());
  auto panel = ReadingFictionPriceViewController::alloc()->initWithCurrentChapterID_fictionDelegate_fictionDatasource(
      model ? model->fictionChapterIDByIndex(chapter) : nullptr, Weak<ReadingFictionPriceDelegate>(me),
      Weak<ReadingFictionDatasource>(model));
  if (!panel) return;
  const CGRect host = view()->bounds();
  const CGRect size = panel->view()->bounds();
  if (pad()) {
    auto nav = wrapped(panel);
    modalController_withRect_roundRect_inView_from_autoresizingMask_canTapDismissModal_customBackground_moveWhenShowKeyborad_showBlackPanel(
        nav,
        CGRectMake(std::trunc((host.size.width - size.size.width) / 2), std::trunc((host.size.height - size.size.height) / 2),
                   size.size.width, size.size.height),
        true, view(), 3, static_cast<UIViewAutoresizing>(45), true, false, false, true);
  } else {
    panel->setQvModalPresentStyle(2);
    modalController_withRect_roundRect_inView_from_autoresizingMask_canTapDismissModal_customBackground_moveWhenShowKeyborad_showBlackPanel(
        panel, CGRectMake(0, host.size.height - size.size.height, host.size.width, size.size.height), false, view(), 3,
        static_cast<UIViewAutoresizing>(10), true, false, false, true);
  }
}

void ReadingViewController::showBatchViewControllerWithChapterIDs(const Ref<NSArray>& chapterIds) {
  auto model = readingDataSource_ ? readingDataSource_->fictionDataModel() : nullptr;
  auto me = std::static_pointer_cast<ReadingViewController>(self());
  auto panel = ReadingFictionBatchViewController::alloc()->initWithChapterIDs_fictionDelegate_fictionDatasource(
      chapterIds, Weak<ReadingFictionBatchDelegate>(me), Weak<ReadingFictionDatasource>(model));
  if (!panel) return;
  const CGRect host = view()->bounds();
  if (pad()) {
    auto nav = wrapped(panel);
    const CGSize size = panel->view()->frame().size;
    modalController_withRect_roundRect_inView_from_autoresizingMask_canTapDismissModal_customBackground_moveWhenShowKeyborad_showBlackPanel(
        nav,
        CGRectMake(std::trunc((host.size.width - size.width) / 2), std::trunc((host.size.height - size.height) / 2),
                   size.width, size.height),
        true, view(), 3, static_cast<UIViewAutoresizing>(45), true, false, false, true);
  } else {
    panel->setQvModalPresentStyle(2);
    const double h = panel->view()->bounds().size.height;
    modalController_withRect_roundRect_inView_from_autoresizingMask_canTapDismissModal_customBackground_moveWhenShowKeyborad_showBlackPanel(
        panel, CGRectMake(0, host.size.height - h, host.size.width, h), false, view(), 3,
        static_cast<UIViewAutoresizing>(10), true, false, false, true);
  }
}

void ReadingViewController::readingFictionPriceViewController_wantToBuyChapters(
    const Ref<ReadingFictionPriceViewController>&, const Ref<NSArray>& chapterIds) {
  Weak<ReadingViewController> weak = std::static_pointer_cast<ReadingViewController>(self());
  dismissOnlyQVModalControllerAnimated_withCompletion(true, [weak, chapterIds] {
    auto me = weak.lock();
    if (!me) return;
    me->clearAll();
    me->showBatchViewControllerWithChapterIDs(chapterIds);
  });
}

void ReadingViewController::readingFictionPriceViewController_wantToBuyChapters_totalPrice(
    const Ref<ReadingFictionPriceViewController>&, const Ref<NSArray>& chapterIds, int64_t totalPrice) {
  Weak<ReadingViewController> weak = std::static_pointer_cast<ReadingViewController>(self());
  dismissOnlyQVModalControllerAnimated_withCompletion(true, [weak, chapterIds, totalPrice] {
    auto me = weak.lock();
    if (!me) return;
    me->clearAll();
    me->autoPaying_ = false;
    me->autoPayNextStatus_ = 0;
    me->buyFictionChapter_totalPrice_autoPay_defaultUserConform(chapterIds, totalPrice, false, true);
  });
}

void ReadingViewController::readingFictionPriceViewController_wantToBuyFullFictionWithPrice(
    const Ref<ReadingFictionPriceViewController>&, int64_t price) {
  Weak<ReadingViewController> weak = std::static_pointer_cast<ReadingViewController>(self());
  dismissOnlyQVModalControllerAnimated_withCompletion(true, [weak, price] {
    auto me = weak.lock();
    if (!me) return;
    me->clearAll();
    me->gotoBuyFullFictionWithPrice(price);
  });
}

void ReadingViewController::didBuyMore(const Ref<NSString>& chapterId) {
  Weak<ReadingViewController> weak = std::static_pointer_cast<ReadingViewController>(self());
  dismissOnlyQVModalControllerAnimated_withCompletion(true, [weak, chapterId] {
    auto me = weak.lock();
    if (!me) return;
    me->clearAll();
    auto model = me->readingDataSource_ ? me->readingDataSource_->fictionDataModel() : nullptr;
    auto panel = ReadingFictionSelectViewController::alloc()->init();
    if (!panel) return;
    panel->setCurrentChapterID(chapterId);
    panel->setDelegate(Weak<ReadingFictionSelectViewControllerDelegate>(me));
    panel->setDatasource(Weak<ReadingFictionDatasource>(model));
    CGSize size;
    if (pad()) {
      size = CGSizeMake(400, 500);
    } else {
      auto o = UIApplication::sharedApplication()->statusBarOrientation();
      const bool landscape = o == UIInterfaceOrientationLandscapeLeft || o == UIInterfaceOrientationLandscapeRight;
      const double w = QVLayoutBase::getViewWidthOfIPhone(), h = QVLayoutBase::getViewHeightOfIPhone();
      size = landscape ? CGSizeMake(h, w) : CGSizeMake(w, h);
    }
    panel->view()->setFrame(CGRectMake(0, 0, size.width, size.height));
    if (pad()) {
      auto nav = wrapped(panel);
      const CGSize host = me->view()->bounds().size;
      me->modalController_withRect_roundRect_inView_canTapDismissModal(
          nav,
          CGRectMake(std::trunc((host.width - size.width) / 2), std::trunc((host.height - size.height) / 2), size.width,
                     size.height),
          true, me->view(), false);
    } else {
      me->presentViewController_animated_completion(panel, true, nullptr);
    }
  });
}

void ReadingViewController::ReadingFictionBatchViewController_wantToBuyChapters_totalPrice(
    const Ref<ReadingFictionBatchViewController>&, const Ref<NSArray>& chapterIds, int64_t totalPrice) {
  Weak<ReadingViewController> weak = std::static_pointer_cast<ReadingViewController>(self());
  dismissOnlyQVModalControllerAnimated_withCompletion(true, [weak, chapterIds, totalPrice] {
    auto me = weak.lock();
    if (!me) return;
    me->clearAll();
    me->gotoBuyFictionWithChapters_totalPrice(chapterIds, totalPrice);
  });
}

void ReadingViewController::readingFictionSelectViewController_wantToBuyChapters_totalPrice(
    const Ref<ReadingFictionSelectViewController>&, const Ref<NSArray>& chapterIds, int64_t totalPrice) {
  Weak<ReadingViewController> weak = std::static_pointer_cast<ReadingViewController>(self());
  if (!pad()) {
    // Nothing else closes the full-screen chooser; the purchase's screens
    // then come over the reader.
    dismissViewControllerAnimated_completion(true, [weak, chapterIds, totalPrice] {
      if (auto me = weak.lock()) me->gotoBuyFictionWithChapters_totalPrice(chapterIds, totalPrice);
    });
    return;
  }
  dismissOnlyQVModalControllerAnimated_withCompletion(true, [weak, chapterIds, totalPrice] {
    auto me = weak.lock();
    if (!me) return;
    me->clearAll();
    me->gotoBuyFictionWithChapters_totalPrice(chapterIds, totalPrice);
  });
}

void ReadingViewController::onCancleButtonClickedWithReadingFictionSelectViewController(
    const Ref<ReadingFictionSelectViewController>&) {
  if (pad())
    clearAll();
  else
    dismissViewControllerAnimated_completion(true, nullptr);
}

// ------------------------------------------------- the current chapter

void ReadingViewController::updateFictionPayAndDownChapterIndex(const Ref<ReadingView>& view) {
  if (!isFictionBook_ || !view || !fictionPayAndDownManager_) return;
  auto model = readingDataSource_ ? readingDataSource_->fictionDataModel() : nullptr;
  if (!model) return;
  const int64_t left = view->curLeftReadingIndex().chapterIndex;
  const int64_t right = view->curRightReadingIndex().chapterIndex;
  // A free chapter at hand on the left leaves the right-hand one to pay.
  const bool rightOne = model->fictionChapterPriceByIndex(left) == 0 && model->fictionChapterPriceByIndex(right) > 0 &&
                        model->fictionChapterOnLocal(left);
  fictionPayAndDownManager_->setCurChapterIndex(rightOne ? right : left);
}

// ------------------------------------------------------ the task's states

void ReadingViewController::storePurchaseTask_stateChange(const Ref<StorePurchaseTask>& task, int32_t state) {
  auto setting = autoPaySetting();
  const bool onAutoPay = setting && setting->fictionIsAutoPay(bookId_);
  auto host = view();
  auto message = [&](const char* key) {
    if (!onAutoPay) UIView_QVExtend::qvShowHUD(host, localized(key));
  };
  auto end = [this, host] {
    if (purchaseItem_) purchaseItem_->setDelegate(Weak<NSObject>());
    purchaseItem_ = nullptr;
    UIView_QVExtend::qvHideHUD(host);
  };
  // Only restores keep a count; the screen's own purchases restore none.
  auto restored = [this]() -> long long {
    auto restore = as<StorePurchaseRestoreTask>(purchaseItem_);
    return restore ? restore->restoredCount() : 0;
  };
  auto velcoin = as<VelcoinPurchaseTask>(task);
  Weak<ReadingViewController> weak = std::static_pointer_cast<ReadingViewController>(self());
  switch (state) {
    case StorePurchaseStateGetProduct: message("STRING_PURCHASE_STATE_GET_PRODUCT"); break;
    case StorePurchaseStateGetIAPProduct: message("STRING_PURCHASE_STATE_GET_IAP_PRODUCT"); break;
    case StorePurchaseStatePaying: message("STRING_PURCHASE_STATE_PAYING"); break;
    case StorePurchaseStateUpdateProduct: message("STRING_PURCHASE_STATE_UPDATE_PRODUCT"); break;
    case StorePurchaseStateFinished: {
      auto fiction = as<FictionPurchaseTask>(purchaseItem_);
      Ref<NSArray> ids = fiction ? fiction->chapterIds() : nullptr;
      end();
      if (!isFictionBook_) break;
      if (setting) {
        if (autoPayNextStatus_ == 2) {
          setting->removeFiction(bookId_);
        } else if (autoPayNextStatus_ == 1) {
          auto title = readingDataSource_ ? readingDataSource_->getBookTitle() : nullptr;
          setting->addFiction_fictionTitle(bookId_, title);
        }
      }
      if (bookId_)
        NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
            NSString::fromUTF8(kReadingPayChangedNotification), self(), NSDictionary::of({{"fiction_id"_ns, bookId_}}));
      const NSUInteger n = ids ? ids->count() : 0;
      if (n >= 1 && n <= 5 && fictionPayAndDownManager_) {
        fictionPayAndDownManager_->checkNeedDownloadChapters(ids);
        fictionPayAndDownManager_->checkNextChapter();
      }
      break;
    }
    case StorePurchaseStateFailed:
      end();
      if (isFictionBook_) {
        NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
            NSString::fromUTF8(kReadingPayChangedNotification), self(), nullptr);
        updateFictionPayAndDownChapterIndex(readingView_);
      }
      break;
    case StorePurchaseStateRestoring:
      if (!onAutoPay) {
        auto text = localized("STRING_PURCHASE_STATE_RESTORE_PRODUCT");
        if (const long long n = restored(); n >= 1) text = text->stringByAppendingFormat(" (%ld)", static_cast<long>(n));
        UIView_QVExtend::qvShowHUD(host, text);
      }
      break;
    case StorePurchaseStateRestoreFinished: {
      const long long n = restored();
      end();
      if (n >= 1) {
        QVAlertViewController::alertViewWithTitle_message_cancelButtonTitle_otherButtonTitles_onDismiss_onCancel(
            nullptr, NSString::stringWithFormat(localized("STRING_PURCHASE_STATE_RESTORE_FINISH"), n),
            localized("STRING_OK"), nullptr, nullptr, [] {
              if (auto books = library()) books->notifyPurchasedBookListChangeWithCount(true);
            });
      } else {
        QVAlertViewController::alertViewWithTitle_message_cancelButtonTitle(
            nullptr, localized("STRING_PURCHASE_STATE_RESTORE_NOMORE"), localized("STRING_OK"));
      }
      break;
    }
    case StorePurchaseStateRestoreFailed:
      end();
      if (!onAutoPay)
        QVAlertViewController::alertViewWithTitle_message_cancelButtonTitle(
            nullptr, localized("STRING_PURCHASE_STATE_RESTORE_FAIL"), localized("STRING_OK"));
      break;
    case StorePurchaseStateConfirmPay:
      if (onAutoPay) {
        if (velcoin) RunLoop::main().schedule(0, [velcoin] { velcoin->onUserConformPay(); });
      } else {
        UIView_QVExtend::qvHideHUD(host);
        if (velcoin) showVelcoinConformController(velcoin);
      }
      break;
    case StorePurchaseStateValidating:
      UIView_QVExtend::qvShowHUD(host, localized("STRING_PURCHASE_STATE_VALIDATING_PASSWD"));
      break;
    case StorePurchaseStateWrongPassword: {
      UIView_QVExtend::qvHideHUD(host);
      const NSInteger width = pad() ? 320 : static_cast<NSInteger>(QVLayoutBase::getViewWidthOfIPhone());
      QVAlertViewController::alertViewWithMessage_alertViewWidth_iconType_cancelButtonTitle_otherButtonTitles_subViews_onDismiss_onCancel(
          localized("ACCOUNT_ERROR_MSG_WRONG_PWD"), width, 0, localized("STRING_OK"), nullptr, nullptr, nullptr,
          [weak, velcoin] {
            auto me = weak.lock();
            if (me && velcoin) me->showVelcoinConformController(velcoin);
          });
      break;
    }
    case StorePurchaseStateBalanceTooLow:
      UIView_QVExtend::qvHideHUD(host);
      if (autoPaying_) {
        if (purchaseItem_) purchaseItem_->setDelegate(Weak<NSObject>());
        purchaseItem_ = nullptr;
        if (ttsController_ && ttsAsyncLoadPageCompletionBlock_) {
          auto block = std::move(ttsAsyncLoadPageCompletionBlock_);
          ttsAsyncLoadPageCompletionBlock_ = nullptr;
          block();
        }
      } else if (velcoin) {
        showRechargeController(velcoin);
      }
      break;
    case StorePurchaseStatePaymentNotConfirmed:
      end();
      QVAlertViewController::alertViewWithTitle_message_cancelButtonTitle(
          NSString::fromUTF8("验证购买失败"), NSString::fromUTF8("无法验证购买凭据，请到阅豆中心尝试找回。"),
          localized("STRING_OK"));
      break;
    default: break;
  }
}

namespace {
// The controller the screen presents when it is a base screen, else the
// screen itself.
Ref<QVViewController> presenterOf(const Ref<QVViewController>& screen) {
  if (auto shown = as<QVViewController>(screen->presentedViewController())) return shown;
  return screen;
}
}  // namespace

void ReadingViewController::showVelcoinConformController(const Ref<VelcoinPurchaseTask>& task) {
  auto confirm = VelcoinConformViewController::alloc()->init();
  if (!confirm || !task) return;
  confirm->setQvModalPresentStyle(pad() ? 0 : 2);
  auto presenter = presenterOf(std::static_pointer_cast<QVViewController>(self()));
  confirm->setVelcoinPurchaseTask(task);
  Weak<QVViewController> weakPresenter = presenter;
  confirm->setCancelBlock([weakPresenter, task] {
    auto p = weakPresenter.lock();
    if (!p) return;
    p->dismissOnlyQVModalControllerAnimated_withCompletion_to(true, [task] { task->cancelOrder(); },
                                                              p->modelViewSlideOrientation());
  });
  confirm->setConformBlock([weakPresenter, task](const id&) {
    auto p = weakPresenter.lock();
    if (!p) return;
    p->dismissOnlyQVModalControllerAnimated_withCompletion_to(
        true, [task] { RunLoop::main().schedule(0, [task] { task->onUserConformPay(); }); },
        p->modelViewSlideOrientation());
  });
  const CGRect host = view()->bounds();
  const CGSize size = confirm->view()->frame().size;
  CGRect rect;
  if (pad())
    rect = CGRectMake(std::round(static_cast<float>((host.size.width - size.width) * 0.5f)),
                      std::round(static_cast<float>((host.size.height - size.height) * 0.5f)), size.width, size.height);
  else
    rect = CGRectMake(0, host.size.height - size.height, host.size.width, size.height);
  presenter->modalController_withRect_roundRect_inView_from_autoresizingMask_canTapDismissModal_customBackground_moveWhenShowKeyborad(
      confirm, rect, pad(), presenter->view(), pad() ? 0 : 3, static_cast<UIViewAutoresizing>(45), false, true, true);
}

void ReadingViewController::showRechargeController(const Ref<VelcoinPurchaseTask>& task) {
  auto recharge = VelcoinRechargeViewController::alloc()->init();
  if (!recharge || !task) return;
  recharge->setQvModalPresentStyle(pad() ? 0 : 2);
  auto presenter = presenterOf(std::static_pointer_cast<QVViewController>(self()));
  Weak<QVViewController> weakPresenter = presenter;
  recharge->setCancelBlock([weakPresenter, task] {
    auto p = weakPresenter.lock();
    if (!p) return;
    p->dismissOnlyQVModalControllerAnimated_withCompletion_to(true, [task] { task->cancelOrder(); },
                                                              p->modelViewSlideOrientation());
  });
  recharge->setConformBlock([weakPresenter, task](const Ref<NSDictionary>& tier) {
    auto p = weakPresenter.lock();
    if (!p) return;
    p->dismissOnlyQVModalControllerAnimated_withCompletion_to(true, [task, tier] { task->onUserSelecteIapItem(tier); },
                                                              p->modelViewSlideOrientation());
  });
  recharge->showVelcoinRechargeViewcontrollerWithBalance_WithPurchaseItemList_WithNeedShowBalance_WithSuperController(
      task->balance(), task->purchaseItemList(), true, presenter);
}
