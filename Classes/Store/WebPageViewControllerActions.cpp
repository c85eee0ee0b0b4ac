// What the store page screen does for each call of its page's bridge, and
// its part in the currency purchase.
#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/AccountSettings.h"
#include "Classes/BaseModule/Categories/Header/NSDictionary_QvAnswer.h"
#include "Classes/BaseModule/Categories/Header/NSObject_PerformBlockAfterDelay.h"
#include "Classes/BaseModule/Categories/Header/QVUtility.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Purchase/Header/DownloadManager.h"
#include "Classes/Purchase/Header/RechargeManager.h"
#include "Classes/Purchase/Header/RechargeModel.h"
#include "Classes/Purchase/Header/StoreBookPrice.h"
#include "Classes/Purchase/Header/StorePurchaseRestoreTask.h"
#include "Classes/Purchase/Header/VelcoinConformViewController.h"
#include "Classes/Purchase/Header/VelcoinRechargeViewController.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Classes/Store/Header/WebPageViewController.h"
#include "Classes/SNS/Header/SNSShareFlow.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Graphics/Header/UIColor.h"
#include "Platform/UIKit/Header/UIApplication.h"

namespace {

using NSDictionary_QvAnswer::textOf;

Ref<NSString> L(const char* key) { return NSLocalizedString(NSString::fromUTF8(key), nullptr); }
bool Pad() { return QVLayoutBase::isPadIdiom(); }

Ref<BookManager> Library() {
  auto hub = AccountManager::sharedManager();
  return hub ? hub->bookManager() : nullptr;
}

id ParseJSON(const Ref<NSString>& json) {
  if (!json || !json->length() || json->length() > (1u << 20)) return nullptr;
  auto data = json->dataUsingEncoding(NSUTF8StringEncoding);
  return data ? NSJSONSerialization::JSONObjectWithData_options_error(data, NSJSONReadingAllowFragments, nullptr)
              : nullptr;
}

// The completion, callable any number of times, running only the first.
std::function<void(bool)> Once(std::function<void(bool)> completion) {
  auto left = std::make_shared<std::function<void(bool)>>(std::move(completion));
  return [left](bool yes) {
    if (!*left) return;
    auto run = std::move(*left);
    *left = nullptr;
    run(yes);
  };
}

// The main screen's navigation's top screen, or what it presents.
Ref<UIViewController> TopScreen() {
  auto main = QVViewController::shellMainViewController();
  if (!main) return nullptr;
  auto nav = as<UINavigationController>(main);
  if (!nav) nav = main->navigationController();
  Ref<UIViewController> top = nav ? nav->topViewController() : main;
  if (!top) top = main;
  if (auto presented = top->presentedViewController()) return presented;
  if (auto q = as<QVViewController>(top))
    if (auto modal = q->modalController()) return modal;
  return top;
}

long long RestoredCount(const Ref<StorePurchaseTask>& task) {
  auto restore = as<StorePurchaseRestoreTask>(task);
  return restore ? restore->restoredCount() : 0;
}

}  // namespace

// ---------------------------------------------------------------- host

UIInterfaceOrientation WebPageViewController::interfaceOrientation() {
  return UIViewController::interfaceOrientation();
}

void WebPageViewController::javaScriptApiGoBack(const Api&) {
  if (auto nav = navigationController() ? navigationController() : currentNavationController())
    nav->popViewControllerAnimated(true);
}

Ref<UIView> WebPageViewController::toastView() {
  auto top = TopScreen();
  return top ? top->view() : view();
}

void WebPageViewController::javaScriptApi_showToast(const Api&, const Ref<NSString>& text) {
  if (auto host = toastView()) UIView_QVExtend::qvShowStaticHUD_duration(host, text ? text : ""_ns, 1.2f);
}

void WebPageViewController::javaScriptApi_requestFinish(const Api&, const Ref<NSString>& json) {
  if (json && json->length()) {
    auto parsed = ParseJSON(json);
    auto info = NSMutableDictionary::dictionary();
    info->setObject_forKey("wakeUp"_ns, "event"_ns);
    if (parsed) info->setObject_forKey(parsed, "data"_ns);
    NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(NeedNotifyDataForAllWebPages, nullptr,
                                                                                info);
  }
  if (auto nav = navigator()) nav->webPage_onBackButtonClick(self(), backButton_);
}

void WebPageViewController::javaScriptApi_setTitle(const Api&, const Ref<NSString>& title) {
  if (!isViewLoaded()) view();
  setTitle(title);
  titleLabel_->setText(title ? title : ""_ns);
  if (auto o = optionalNavigator(); o && o->respondsTo(&WebPageViewControllerDelegate::webPage_titleChanged))
    o->webPage_titleChanged(self(), title);
}

void WebPageViewController::javaScriptApi_open(const Api&, const Ref<NSString>& json) {
  auto model = QVModelMapper::modelOfClass<OpenWebModel>(json);
  if (!model || !model->url()) return;
  if (matchUserInfoUrl(model->url())) return;
  if (matchFictionDetailUrl(model->url())) return;
  navigateNewPage_withTitle_half(model->url(), model->title(), model->half());
}

void WebPageViewController::javaScriptApi_openMultiPages(const Api&, const Ref<NSString>& json) {
  navigateNewPage_animated(QVModelMapper::modelOfClass<OpenMultiPagesModel>(json), true);
}

void WebPageViewController::javaScriptApi_showProgress(const Api&, bool show) {
  if (show)
    UIView_QVExtend::qvShowHUD(view(), ""_ns);
  else
    UIView_QVExtend::qvHideHUD(view());
}

void WebPageViewController::javaScriptApi_pageLoading(const Api&, bool loading) {
  if (!mainWebView_) return;
  if (loading)
    UIView_QVExtend::qvShowHUD(mainWebView_, L("STRING_LOADING"));
  else
    UIView_QVExtend::qvHideHUD(mainWebView_);
}

void WebPageViewController::javaScriptApi_button(const Api&, const Ref<NSString>& json) {
  if (!isViewLoaded()) view();
  auto params = as<NSDictionary>(ParseJSON(json));
  rightButtonParams_ = params ? params : NSDictionary::dictionary();
  auto add = as<NSNumber>(rightButtonParams_->objectForKey("add"_ns));
  if (!add || !add->boolValue()) {
    rightButton_->setHidden(true);
  } else {
    auto text = as<NSString>(rightButtonParams_->objectForKey("text"_ns));
    auto image = [this](const char* name) {
      rightButton_->setImage_forState(UIImage::imageNamed(NSString::fromUTF8(name)), UIControlStateNormal);
      rightButton_->setTitle_forState(""_ns, UIControlStateNormal);
    };
    auto is = [&text](const char* word) {
      return text->caseInsensitiveCompare(NSString::fromUTF8(word)) == NSOrderedSame;
    };
    if (!text) {
    } else if (is("CART_ADD")) {
      image("v4_store_cart_add");
    } else if (is("CART_REMOVE")) {
      image("v4_store_cart_remove");
    } else if (is("PUBLISH_FEED")) {
      image("v4_store_publish_feed");
    } else if (is("SEARCH")) {
      image("v4_toolbar_search");
    } else if (text->isEqualToString("答疑"_ns)) {
      rightButton_->setTitleColor_forState(UIColor::colorWithRed_green_blue_alpha(49 / 255.0, 94 / 255.0, 158 / 255.0, 1),
                                           UIControlStateNormal);
      rightButton_->setImage_forState(nullptr, UIControlStateNormal);
      rightButton_->setTitle_forState(text, UIControlStateNormal);
    } else {
      rightButton_->setImage_forState(nullptr, UIControlStateNormal);
      rightButton_->setTitle_forState(text, UIControlStateNormal);
    }
    rightButton_->setHidden(false);
  }
  if (auto o = optionalNavigator(); o && o->respondsTo(&WebPageViewControllerDelegate::webPage_rightButtonChanged))
    o->webPage_rightButtonChanged(self(), rightButtonParams_);
}

void WebPageViewController::javaScriptApi_dropdownButton(const Api&, const Ref<NSString>& json) {
  if (!isViewLoaded()) view();
  auto params = as<NSDictionary>(ParseJSON(json));
  auto items = params ? as<NSArray>(params->objectForKey("items"_ns)) : nullptr;
  dropdownItems_ = NSMutableArray::array();
  if (items)
    for (const id& o : *items)
      if (auto s = as<NSString>(o)) dropdownItems_->addObject(s);
  if (dropdownItems_->count()) dropDownButton_->setHidden(false);
}

void WebPageViewController::javaScriptApi_shareSNS(const Api&, const Ref<NSString>& bookID) {
  auto lib = Library();
  if (!lib || !BookManager::isPlainStoreID(bookID)) return;
  Weak<WebPageViewController> weak = std::static_pointer_cast<WebPageViewController>(self());
  lib->getBookByBookId_completionBlock_failedBlock(
      bookID,
      [weak, bookID](const Ref<NSDictionary>& answer) {
        auto me = weak.lock();
        auto book = answer ? as<NSDictionary>(answer->objectForKey("book"_ns)) : nullptr;
        if (!me || !book) return;
        SNSShareFlow::install();
        auto share = SNSShareManager::defaultManager();
        share->setDatasource(Weak<SNSShareDatasource>(std::static_pointer_cast<SNSShareDatasource>(me)));
        auto site = QVServerURL::sharedInstance()->publicSite();
        auto sid = textOf(book, "sid");
        auto bookURL = site && sid ? site->stringByAppendingString(NSString::stringWithFormat("book/%@", sid)) : nullptr;
        share->snsShareBookWithBookId_imageUrl_title_author_publisher_text_content_summary_bookUrl(
            bookID, textOf(book, "cover"), textOf(book, "title"), textOf(book, "authors"), textOf(book, "rights"), nullptr,
            textOf(book, "content"), textOf(book, "summary"), bookURL);
      },
      [] {});
}

void WebPageViewController::javaScriptApi_share(const Api&, const Ref<NSString>& json) {
  auto model = QVModelMapper::modelOfClass<ShareModel>(json);
  SNSShareFlow::install();
  auto share = SNSShareManager::defaultManager();
  share->setDatasource(Weak<SNSShareDatasource>(std::static_pointer_cast<WebPageViewController>(self())));
  auto params = NSMutableDictionary::dictionary();
  if (auto p = model ? model->params() : nullptr) {
    auto put = [&params](const Ref<NSString>& v, const char* key) {
      if (v) params->setObject_forKey(v, NSString::fromUTF8(key));
    };
    put(p->platform(), "platform");
    put(p->url(), "url");
    put(p->title(), "title");
    put(p->summary(), "summary");
    put(p->wx_title(), "wx_title");
    put(p->wx_pic_url(), "wx_pic_url");
    put(p->wx_summary(), "wx_summary");
    put(p->wx_friends_title(), "wx_friends_title");
    put(p->wx_friends_pic_url(), "wx_friends_pic_url");
    put(p->wx_friends_summary(), "wx_friends_summary");
    put(p->weibo_title(), "weibo_title");
    put(p->weibo_pic_url(), "weibo_pic_url");
    put(p->weibo_summary(), "weibo_summary");
    put(p->book_ids(), "book_ids");
    put(p->trace_ids(), "trace_ids");
  }
  share->snsShareActivityWith(params);
}

void WebPageViewController::javaScriptApi_readBook(const Api&, const Ref<NSString>& json) { readBook(json, false); }

// A serial added for reading is retried once: a record that never reaches
// the device is not added again and again.
void WebPageViewController::readBook(const Ref<NSString>& json, bool retried) {
  auto model = QVModelMapper::modelOfClass<OpenBookModel>(json);
  if (!model) return;
  auto& answers = shellAnswers();
  if (model->bookUuid() && model->bookUuid()->length()) {
    if (answers.requestViewChange) answers.requestViewChange(4, NSDictionary::of({{"book_id"_ns, model->bookUuid()}}));
    return;
  }
  auto serial = model->fictionId();
  auto lib = Library();
  if (!serial || !serial->length() || !lib) return;
  auto record = lib->getBookInfoByBookID(serial);
  if (record && record->downloadStatus() == kDownloadFinished) {
    if (answers.requestViewChange)
      answers.requestViewChange(4, NSDictionary::of({{"book_id"_ns, serial},
                                                     {"chapter_id"_ns, NSNumber::numberWithLongLong(model->chapterIndex())}}));
    return;
  }
  if (retried) return;
  UIView_QVExtend::qvShowHUD(view(), L("STRING_OPENING"));
  Weak<WebPageViewController> weak = std::static_pointer_cast<WebPageViewController>(self());
  lib->addFiction_withCompletion(serial, [weak, json](bool ok) {
    auto me = weak.lock();
    if (!me) return;
    UIView_QVExtend::qvHideHUD(me->view());
    if (ok) me->readBook(json, true);
  });
}

void WebPageViewController::javaScriptApi_recharge_withCompletion(const Api&, NSInteger amount, AnswerBlock completion) {
  if (purchaseItem_) {
    if (completion) completion(nullptr);
    return;
  }
  auto task = VelcoinPurchaseTask::alloc()->initWithRechargeValue(amount);
  if (!task) {
    if (completion) completion(nullptr);
    return;
  }
  purchaseItem_ = task;
  task->setDelegate(Weak<NSObject>(self()));
  Weak<VelcoinPurchaseTask> weakTask = task;
  task->setCancelBlock([completion] {
    if (completion) completion(nullptr);
  });
  task->setCompletionBlock([completion, weakTask] {
    auto t = weakTask.lock();
    if (completion)
      completion(NSDictionary::of({{"result"_ns, NSNumber::numberWithInt(0)},
                                   {"balance"_ns, NSNumber::numberWithLongLong(t ? t->balance() : 0)}}));
  });
  task->purchase();
}

void WebPageViewController::javaScriptApi_getBook_withCompletion(const Api&, const Ref<NSString>& bookID,
                                                                 std::function<void(bool)> completion) {
  auto done = Once(std::move(completion));
  auto lib = Library();
  if (!lib || !BookManager::isPlainStoreID(bookID)) return done(false);
  auto record = lib->getBookInfoByBookID(bookID);
  if (record && record->contentType() && record->contentType()->isEqualToString("full"_ns)) {
    const NSInteger s = record->downloadStatus();
    if (s == kDownloadNotStarted || s == kDownloadPaused || s == kDownloadFailed || s == kDownloadUpdatable) {
      if (auto queue = as<DownloadManager>(lib->downloadManager())) {
        queue->addDownloadTaskByBookInfo(record);
        return done(true);
      }
    }
    return done(false);
  }
  UIView_QVExtend::qvShowHUD(view(), L("STRING_PURCHASE_STATE_GET_PRODUCT"));
  Weak<WebPageViewController> weak = std::static_pointer_cast<WebPageViewController>(self());
  auto purchase = [bookID, done](const Ref<NSDictionary>& book, double price, bool bought) {
    const bool full = price == 0 || bought;
    auto contentType = full ? "full"_ns : "trial"_ns;
    auto task = VelcoinPurchaseTask::alloc()->initWithBookID_revision_contentType_title_coverURL_bookURL(
        bookID, textOf(book, "revision"), contentType, textOf(book, "title"), textOf(book, "cover"),
        textOf(book, full ? "epub" : "trial"));
    task->setPrice(price);
    task->setCurrency("CNY"_ns);
    task->setChannel("review_timeline"_ns);
    task->setSupportedDistricts(book ? book->objectForKey("district"_ns) : nullptr);
    task->setCancelBlock([done] { done(false); });
    task->setCompletionBlock([done] { done(true); });
    as<VelcoinPurchaseTask>(task)->purchase();
  };
  lib->getBookByBookId_completionBlock_failedBlock(
      bookID,
      [weak, bookID, done, purchase](const Ref<NSDictionary>& answer) {
        auto me = weak.lock();
        auto book = answer ? as<NSDictionary>(answer->objectForKey("book"_ns)) : nullptr;
        if (!me) return done(false);
        if (!book) {
          UIView_QVExtend::qvShowStaticHUD_duration(me->view(), L("FEEDS_GENERAL_ERR"), 1);
          return done(false);
        }
        UIView_QVExtend::qvHideHUD(me->view());
        const double price = StoreBookPrice::of(book);
        auto l = Library();
        const bool bought = l && l->isPurchasedBook(bookID);
        if (DocKernelAdapter::supportFileFormatVersion(textOf(book, "kernel"))) return purchase(book, price, bought);
        QVAlertViewController::alertViewWithTitle_message_cancelButtonTitle_otherButtonTitles_onDismiss_onCancel(
            L("STRING_BOOK_STORE_UNSUPPORTED_FORMAT_TITLE"), L("STRING_BOOK_STORE_UNSUPPORTED_FORMAT_MSG"),
            L("STRING_CANCEL"),
            NSArray::of({L("STRING_BOOK_STORE_UPGRADE_APP"), L("STRING_BOOK_STORE_CONTINUE_DOWNLOAD")}),
            [book, price, bought, done, purchase](int32_t index) {
              if (index == 1) return purchase(book, price, bought);
              if (index == 0)
                if (auto url = NSURL::URLWithString(QVUtility::appITunesUrl()))
                  UIApplication::sharedApplication()->openURL(url);
              done(false);
            },
            [done] { done(false); });
      },
      [weak, done] {
        if (auto me = weak.lock()) {
          auto host = me->view();
          UIView_QVExtend::qvShowStaticHUD_duration(host, L("FEEDS_GENERAL_ERR"), 1);
          NSObject_PerformBlockAfterDelay::performBlock_afterDelay(
              host, [w = Weak<UIView>(host)] {
                if (auto v = w.lock()) UIView_QVExtend::qvHideHUD(v);
              },
              1);
        }
        done(false);
      });
}

bool WebPageViewController::javaScriptApi_addBookToShelf(const Api&, const Ref<NSString>& json) {
  auto model = QVModelMapper::modelOfClass<AddBookToShelfModel>(json);
  auto lib = Library();
  if (!model || !lib || !BookManager::isPlainStoreID(model->source_id())) return false;
  auto onShelf = [&lib](const Ref<BookInfo>& record) {
    record->setNotOnShelf(false);
    lib->updateBookInfo(record);
    NSNotificationCenter::defaultCenter()->postNotificationName_object(BookCountChangeNotification, nullptr);
    return true;
  };
  if (model->source() == 2) {
    // The page waits for the answer: the serial's details are fetched here.
    if (!lib->syncAddFictionBookID(model->source_id())) return false;
    auto record = lib->getBookInfoByBookID(model->source_id());
    return record ? onShelf(record) : false;
  }
  if (model->source() != 1) return false;
  auto record = lib->getBookInfoByBookID(model->source_id());
  if (!record) {
    record = BookInfo::new_();
    record->setSortedIndex(lib->maxSortedIndex());
  }
  record->setBookID(model->source_id());
  record->setTitle(model->title());
  record->setAuthor(model->authors());
  record->setCoverURL(model->cover());
  auto hub = AccountManager::sharedManager();
  auto settings = hub ? hub->accountSetting() : nullptr;
  record->setOwner(settings ? settings->userEmailOrEmpty() : ""_ns);
  record->setRevision(model->revision());
  record->setDownloadStatus(kDownloadNotStarted);
  record->setBookURL(model->trial());
  // The store's books are EPUB files: the format names the downloaded file.
  if (record->format() == kBookFormatUnknown) record->setFormat(kBookFormatEPUB);
  if (!record->editor()) record->setEditor(NSString::string());
  const bool full = lib->isPurchasedBook(model->source_id()) || model->price() == 0;
  record->setContentType(full ? "full"_ns : "trial"_ns);
  if (!lib->insertBooks(NSArray::of({record}))) return false;
  auto stored = lib->getBookInfoByBookID(model->source_id());
  return onShelf(stored ? stored : record);
}

void WebPageViewController::javaScriptApi_openInputView_withCompletion(const Api&, const Ref<NSString>& json,
                                                                     AnswerBlock completion) {
  auto parsed = as<NSDictionary>(ParseJSON(json));
  auto params = parsed ? as<NSDictionary>(parsed->objectForKey("params"_ns)) : nullptr;
  // An input still open answers its dismissal first: every block runs once.
  if (quickReplyCallback_) {
    auto previous = std::move(quickReplyCallback_);
    quickReplyCallback_ = nullptr;
    previous(NSDictionary::of({{"operation"_ns, NSNumber::numberWithInt(0)}}));
  }
  quickReplyCallback_ = std::move(completion);
  requestInputVisibleParams_ = nullptr;
  beginQuickReplyWithTip_prefix_sendButtonTitle(textOf(params, "hint"), textOf(params, "inputted"), textOf(params, "confirm"));
}

namespace {
// A screen can present only while on screen and presenting nothing else.
bool CanPresent(const Ref<UIViewController>& c) {
  return c && c->isViewLoaded() && c->view()->window() && !c->presentedViewController();
}
}  // namespace

// Over the main screen, which holds the feed; a page pushed over the main
// screen presents it itself.
void WebPageViewController::javaScriptApi_beginEditFeed(const Api&, const Ref<NSString>& json) {
  auto main = shellMainViewController();
  auto presenter = CanPresent(main) ? main : CanPresent(self()) ? self() : nullptr;
  if (!presenter) return;
  auto composer = RecommendBooksViewController::alloc()->initWithContent(as<NSDictionary>(ParseJSON(json)));
  composer->setDelegate(std::dynamic_pointer_cast<RecommendBooksViewControllerDelegate>(self()));
  presenter->presentViewController_animated_completion(composer, true, nullptr);
}

void WebPageViewController::javaScriptApi_endEditFeed(const Api&, const Ref<NSString>&) {
  auto main = shellMainViewController();
  if (auto q = as<QVViewController>(main)) q->dismissQVModalControllerAnimated(true);
  if (main && main->presentedViewController())
    main->dismissViewControllerAnimated_completion(true, nullptr);
  else if (as<RecommendBooksViewController>(presentedViewController()))
    dismissViewControllerAnimated_completion(true, nullptr);
}

void WebPageViewController::javaScriptApi_retryEditFeed(const Api&, const Ref<NSString>&) {}

void WebPageViewController::javaScriptApi_publishComment_withCompletion(const Api&, const Ref<NSString>& json,
                                                                      AnswerBlock completion) {
  auto parsed = as<NSDictionary>(ParseJSON(json));
  auto params = parsed ? as<NSDictionary>(parsed->objectForKey("params"_ns)) : nullptr;
  // A composer that cannot show would leave the page without an answer.
  if (!CanPresent(self())) {
    if (completion) completion(nullptr);
    return;
  }
  auto composer = WriteCommentViewController::alloc()->init();
  composer->setParamDict(params);
  composer->setComplectionBlock([completion = std::move(completion)](const Ref<NSMutableDictionary>& answer) {
    if (completion) completion(answer);
  });
  composer->setDelegate(std::dynamic_pointer_cast<WriteCommentViewControllerDelegate>(self()));
  presentViewController_animated_completion(composer, true, nullptr);
}

void WebPageViewController::javaScriptApi_enableScroll(const Api&, bool enabled) {
  auto& a = shellAnswers();
  if (a.enableMainScroll) a.enableMainScroll(enabled);
  if (mainWebView_) mainWebView_->scrollView()->setScrollEnabled(enabled);
}

void WebPageViewController::javaScriptApi_enableDownPull(const Api&, bool enabled) {
  if (!isViewLoaded()) view();
  enableDownPull_ = enabled;
  auto scroll = mainWebView_->scrollView();
  if (enabled) {
    if (refreshHeaderView_ && refreshHeaderView_->superview() != scroll) scroll->addSubview(refreshHeaderView_);
  } else if (refreshHeaderView_) {
    refreshHeaderView_->rynRefreshScrollViewDataSourceDidFinishedLoading(scroll);
    refreshHeaderView_->removeFromSuperview();
  }
  scroll->setBounces(enabled);
}

Ref<UIWebView> WebPageViewController::javaScriptApiGetWebView(const Api&) {
  if (!isViewLoaded()) view();
  return mainWebView_;
}

// ------------------------------------------------------------ purchase

void WebPageViewController::cleanUpPurchase(const Ref<StorePurchaseTask>& task) {
  if (task) task->setDelegate(Weak<NSObject>());
  purchaseItem_ = nullptr;
  if (auto host = toastView()) UIView_QVExtend::qvHideHUD(host);
}

void WebPageViewController::storePurchaseTask_stateChange(const Ref<StorePurchaseTask>& task, int32_t state) {
  auto host = toastView();
  auto indicator = [&host](const Ref<NSString>& text) {
    if (host) UIView_QVExtend::qvShowHUD(host, text);
  };
  auto velcoin = as<VelcoinPurchaseTask>(task);
  switch (state) {
    case StorePurchaseStateGetProduct: return indicator(L("STRING_PURCHASE_STATE_GET_PRODUCT"));
    case StorePurchaseStateGetIAPProduct: return indicator(L("STRING_PURCHASE_STATE_GET_IAP_PRODUCT"));
    case StorePurchaseStatePaying: return indicator(L("STRING_PURCHASE_STATE_PAYING"));
    case StorePurchaseStateUpdateProduct: return indicator(L("STRING_PURCHASE_STATE_UPDATE_PRODUCT"));
    case StorePurchaseStateFinished:
    case StorePurchaseStateFailed: return cleanUpPurchase(task);
    case StorePurchaseStateRestoring: {
      auto text = L("STRING_PURCHASE_STATE_RESTORE_PRODUCT");
      const long long restored = RestoredCount(task);
      if (restored >= 1) text = text->stringByAppendingString(NSString::stringWithFormat(" (%ld)", static_cast<long>(restored)));
      return indicator(text);
    }
    case StorePurchaseStateRestoreFinished: {
      cleanUpPurchase(task);
      const long long restored = RestoredCount(task);
      if (restored >= 1) {
        auto message = NSString::stringWithFormat(L("STRING_PURCHASE_STATE_RESTORE_FINISH")->utf8().c_str(),
                                                  static_cast<long>(restored));
        QVAlertViewController::alertViewWithMessage_iconType_cancelButtonTitle_otherButtonTitles_onDismiss_onCancel(
            message, 0, L("STRING_OK"), nullptr, nullptr, [] {
              if (auto lib = Library()) lib->notifyPurchasedBookListChangeWithCount(true);
            });
      } else {
        QVAlertViewController::alertViewWithMessage_iconType_cancelButtonTitle(
            L("STRING_PURCHASE_STATE_RESTORE_NOMORE"), 0, L("STRING_OK"));
      }
      return;
    }
    case StorePurchaseStateRestoreFailed:
      cleanUpPurchase(task);
      return QVAlertViewController::alertViewWithMessage_iconType_cancelButtonTitle(
          L("STRING_PURCHASE_STATE_RESTORE_FAIL"), 0, L("STRING_OK"));
    case StorePurchaseStateConfirmPay:
      if (host) UIView_QVExtend::qvHideHUD(host);
      if (velcoin) showVelcoinConformController(velcoin);
      return;
    case StorePurchaseStateValidating: return indicator(L("STRING_PURCHASE_STATE_VALIDATING_PASSWD"));
    case StorePurchaseStateWrongPassword: {
      if (host) UIView_QVExtend::qvHideHUD(host);
      Weak<WebPageViewController> weak = std::static_pointer_cast<WebPageViewController>(self());
      Weak<VelcoinPurchaseTask> weakTask = velcoin;
      auto again = [weak, weakTask] {
        auto me = weak.lock();
        if (auto t = weakTask.lock(); me && t) me->showVelcoinConformController(t);
      };
      QVAlertViewController::alertViewWithMessage_alertViewWidth_iconType_cancelButtonTitle_otherButtonTitles_subViews_onDismiss_onCancel(
          L("ACCOUNT_ERROR_MSG_WRONG_PWD"), QVAlertViewController::defaultAlertWidth(), 0, L("STRING_OK"), nullptr,
          nullptr, [again](int32_t) { again(); }, again);
      return;
    }
    case StorePurchaseStateBalanceTooLow: {
      auto hub = AccountManager::sharedManager();
      auto recharge = hub ? hub->rechargeManager() : nullptr;
      if (!recharge || !velcoin) return;
      Weak<WebPageViewController> weak = std::static_pointer_cast<WebPageViewController>(self());
      recharge->asyncBalanceWithCompletion([weak, velcoin](const Ref<RechargeModel>& answer) {
        auto me = weak.lock();
        if (!me) return;
        if (auto h = me->toastView()) UIView_QVExtend::qvHideHUD(h);
        velcoin->setBalance(answer ? answer->allBalance() : 0);
        me->showRechargeController(velcoin);
      });
      return;
    }
    case StorePurchaseStatePaymentNotConfirmed:
      cleanUpPurchase(task);
      return QVAlertViewController::alertViewWithTitle_message_cancelButtonTitle(
          "验证购买失败"_ns, "无法验证购买凭据，请到阅豆中心尝试找回。"_ns, L("STRING_OK"));
    default: return;
  }
}

void WebPageViewController::showVelcoinConformController(const Ref<VelcoinPurchaseTask>& task) {
  auto& a = shellAnswers();
  if (!task) return;
  auto me = std::static_pointer_cast<WebPageViewController>(self());
  if (a.showVelcoinConform) return a.showVelcoinConform(task, me);
  auto panel = VelcoinConformViewController::alloc()->init();
  const bool tablet = Pad();
  panel->setQvModalPresentStyle(tablet ? 0 : 2);
  panel->setVelcoinPurchaseTask(task);
  Weak<WebPageViewController> weak = me;
  Weak<VelcoinPurchaseTask> weakTask = task;
  panel->setCancelBlock([weak, weakTask] {
    if (auto page = weak.lock()) page->velcoinConformCancelled(weakTask.lock());
  });
  panel->setConformBlock([weak, weakTask](const id&) {
    if (auto page = weak.lock()) page->velcoinConformConfirmed(weakTask.lock());
  });
  const CGSize own = VelcoinConformViewController::panelSize();
  const CGRect bounds = view()->bounds();
  const CGRect rect = tablet ? CGRectMake(std::round((bounds.size.width - own.width) / 2),
                                          std::round((bounds.size.height - own.height) / 2), own.width, own.height)
                             : CGRectMake(0, bounds.size.height - own.height, bounds.size.width, own.height);
  modalController_withRect_roundRect_inView_from_autoresizingMask_canTapDismissModal_customBackground_moveWhenShowKeyborad(
      panel, rect, tablet, view(), tablet ? 0 : 3,
      UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
          UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin,
      false, true, true);
}

void WebPageViewController::showRechargeController(const Ref<VelcoinPurchaseTask>& task) {
  auto& a = shellAnswers();
  if (!task) return;
  auto me = std::static_pointer_cast<WebPageViewController>(self());
  if (a.showRecharge) return a.showRecharge(task, me);
  auto panel = VelcoinRechargeViewController::alloc()->init();
  Weak<WebPageViewController> weak = me;
  Weak<VelcoinPurchaseTask> weakTask = task;
  panel->setCancelBlock([weak, weakTask] {
    if (auto page = weak.lock()) page->rechargeCancelled(weakTask.lock());
  });
  panel->setConformBlock([weak, weakTask](const Ref<NSDictionary>& tier) {
    if (auto page = weak.lock()) page->rechargeChoseItem(weakTask.lock(), tier);
  });
  panel->showVelcoinRechargeViewcontrollerWithBalance_WithPurchaseItemList_WithNeedShowBalance_WithSuperController(
      task->balance(), task->purchaseItemList(), false, me);
}

void WebPageViewController::velcoinConformCancelled(const Ref<VelcoinPurchaseTask>& task) {
  dismissQVModalController();
  if (task) task->cancelOrder();
}

void WebPageViewController::velcoinConformConfirmed(const Ref<VelcoinPurchaseTask>& task) {
  Weak<VelcoinPurchaseTask> weak = task;
  dismissOnlyQVModalControllerAnimated_withCompletion_to(
      true,
      [weak] {
        dispatch_async(dispatch_get_main_queue(), [weak] {
          if (auto t = weak.lock()) t->onUserConformPay();
        });
      },
      modelViewSlideOrientation());
}

void WebPageViewController::rechargeCancelled(const Ref<VelcoinPurchaseTask>& task) {
  dismissQVModalControllerAnimated(true);
  if (task) task->cancelOrder();
}

void WebPageViewController::rechargeChoseItem(const Ref<VelcoinPurchaseTask>& task, const id& item) {
  dismissQVModalController();
  auto tier = as<NSDictionary>(item);
  if (!task) return;
  // A panel that hands back no tier leaves nothing to buy.
  if (tier) task->onUserSelecteIapItem(tier);
  else task->cancelOrder();
}

// ------------------------------------------------- presented screens

void WebPageViewController::readingFictionChapterViewControllerBackButtonClick(const Ref<UIViewController>&) {
  auto nav = navigator();
  if (!nav) return;
  if (Pad())
    nav->webPage_dismissViewControllerWithAnimated_half(self(), true, true);
  else
    nav->webPage_popViewControllerAnimated(self(), true);
}

void WebPageViewController::recommendBooksViewController_sendData(const Ref<RecommendBooksViewController>&,
                                                                  const Ref<NSDictionary>& data) {
  if (jsApi_) jsApi_->notifyFeedCommit(data);
}

void WebPageViewController::recommendBooksViewController_cancelWithData(const Ref<RecommendBooksViewController>&,
                                                                        const Ref<NSDictionary>& data) {
  if (jsApi_) jsApi_->notifyFeedCommit(data);
  javaScriptApi_endEditFeed(jsApi_, nullptr);
}

void WebPageViewController::writeCommentViewControllerDidSend(const Ref<WriteCommentViewController>&) {
  dismissViewControllerAnimated_completion(true, nullptr);
}
void WebPageViewController::writeCommentViewControllerDidCancel(const Ref<WriteCommentViewController>&) {
  dismissViewControllerAnimated_completion(true, nullptr);
}

Ref<UIViewController> WebPageViewController::currentViewControllerForSNSShare() { return self(); }
Ref<UIView> WebPageViewController::currentViewForSNSShare() { return view(); }
