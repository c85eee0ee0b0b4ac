#include "Classes/SNS/Header/SNSShareViewManager.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/BaseModule/Categories/Header/NSObject_PerformBlockAfterDelay.h"
#include "Classes/BaseModule/Categories/Header/QVUtility.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Classes/SNS/Share/SharePayload.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Net/Header/Reachability.h"

using namespace SharePayload;
namespace UV = UIView_QVExtend;

namespace {

// How long an outcome stays on screen.
constexpr NSTimeInterval kOutcomeSeconds = 1.2;
constexpr float kCoverFailedSeconds = 1.5;

Ref<BookManager> Library() {
  auto hub = AccountManager::sharedManager();
  return hub ? hub->bookManager() : nullptr;
}

// The indicators of a host held weakly: handlers may outlive the screen,
// and a view is let go on the main thread only.
using WeakView = Weak<UIView>;
// Takes down the busy indicator and the text one alike.
void Hide(const WeakView& host) {
  auto v = host.lock();
  UIView_QVExtend::qvHideHUD(v);
  UIView_QVExtend::qvHideStaticHUD(v);
}
void ShowBusy(const WeakView& host, const Ref<NSString>& text) {
  UIView_QVExtend::qvShowHUD_stopAnimating_graceTime(host.lock(), text, false, 0);
}
void ShowText(const WeakView& host, const Ref<NSString>& text) {
  UIView_QVExtend::qvShowHUD_stopAnimating_graceTime(host.lock(), text, true, 0);
}
void ShowStatic(const WeakView& host, const Ref<NSString>& text, float seconds) {
  UIView_QVExtend::qvShowStaticHUD_duration(host.lock(), text, seconds);
}

Ref<NSString> FailureText(const id& failure) {
  auto text = as<NSString>(failure);
  return text ? text : Localized("SOCIAL_SERVER_ERROR");
}

}  // namespace

SNSShareViewHooks& SNSShareViewHooks::shared() {
  static SNSShareViewHooks hooks;
  return hooks;
}

Ref<SNSShareViewManager> SNSShareViewManager::init() {
  auto me = std::static_pointer_cast<SNSShareViewManager>(self());
  // Placed for the host known now (none before a data source is set); it
  // keeps its size and stays centred as the host resizes.
  auto host = view();
  const CGSize size = host ? host->bounds().size : CGSizeZero;
  indicatorView_ = IndicatorView::alloc()->initWithFrame(
      CGRectMake(std::floor((size.width - 180) / 2), std::floor((size.height - 50) / 2), 180, 40));
  indicatorView_->setAlpha(0);
  indicatorView_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                      UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
  if (host) host->addSubview(indicatorView_);
  return me;
}

SNSShareViewManager::~SNSShareViewManager() {
  datasource_.reset();
  delegate_.reset();
  if (indicatorView_) indicatorView_->removeFromSuperview();
}

Ref<QVViewController> SNSShareViewManager::viewController() const {
  auto source = datasource_.lock();
  return source ? std::dynamic_pointer_cast<QVViewController>(source->currentViewControllerForSNSShare()) : nullptr;
}

Ref<UIView> SNSShareViewManager::view() const {
  auto source = datasource_.lock();
  return source ? source->currentViewForSNSShare() : nullptr;
}

Ref<NSString> SNSShareViewManager::storeSiteBase() {
  auto site = QVServerURL::sharedInstance()->publicSite();
  if (site && site->hasSuffix("/"_ns)) site = site->substringToIndex(site->length() - 1);
  return site ? site : ""_ns;
}

void SNSShareViewManager::cancelShare() {
  if (auto d = delegate_.lock()) d->cancelShare();
}

// ------------------------------------------------------------ presenting

void SNSShareViewManager::presentSNSSelectView() {
  if (!QVUtility::isConnectToNetwork()) return showNetworkAlert();
  auto controller = viewController();
  auto host = view();
  if (!controller || !host) return;
  auto chooser = SNSSelectViewController::new_();
  chooser->setDelegate(Weak<SNSSelectViewControllerDelegate>(std::static_pointer_cast<SNSShareViewManager>(self())));
  auto d = delegate_.lock();
  chooser->setAvaliableTypes(d ? static_cast<int64_t>(d->availableTypes()) : 0);
  chooser->setTitle(Localized("STRING_SHARE_WITH_WEIBO"));
  chooser->setSinaTitle(Localized("STRING_SINA_WEIBO"));
  const bool pad = QVLayoutBase::isPadIdiom();
  chooser->setQvModalPresentStyle(pad ? kQVModalPresentAlert : kQVModalPresentSlide);
  const CGSize hostSize = host->bounds().size;
  const bool pop = pad || hostSize.width > hostSize.height;
  chooser->setIsPopStyle(pop);
  const CGSize panel = chooser->view()->bounds().size;
  const CGFloat factor = pop ? 0.4 : 1.0;
  const CGRect rect = CGRectMake(std::floor((hostSize.width - panel.width) / 2),
                                 std::floor(factor * (hostSize.height - panel.height)), panel.width, panel.height);
  controller->modalController_withRect_roundRect_inView_canTapDismissModal_customBackground(chooser, rect, false, host,
                                                                                            false, true);
}

void SNSShareViewManager::presentSNSShareViewWithShareInfo(const Ref<NSMutableDictionary>& payload) {
  checkOrUpdateStringToShare(payload);
  auto controller = viewController();
  if (!controller) return;
  auto screen = SNSShareViewController::new_();
  screen->setDictShareInfo(payload);
  screen->setDelegate(Weak<PostDelegate>(std::static_pointer_cast<SNSShareViewManager>(self())));
  if (QVLayoutBase::isPadIdiom()) {
    auto host = view();
    if (!host) return;
    screen->setQvModalPresentStyle(kQVModalPresentAlert);
    const CGSize hostSize = host->bounds().size;
    const CGFloat w = std::min<CGFloat>(450, hostSize.width), h = std::min<CGFloat>(580, hostSize.height);
    auto place = [](CGFloat v) {
      const CGFloat whole = std::floor(v);
      return whole < 1 ? 0 : whole;
    };
    const CGRect rect = CGRectMake(place((hostSize.width - 450) / 2), place(0.4 * (hostSize.height - 580)), w, h);
    controller->modalController_withRect_roundRect_inView_canTapDismissModal_customBackground(screen, rect, true, host,
                                                                                              false, true);
  } else {
    controller->presentViewController_animated_completion(screen, true, nullptr);
  }
}

void SNSShareViewManager::presentSNSShareBookViewWithShareInfo(const Ref<NSMutableDictionary>& payload) {
  auto controller = viewController();
  auto host = view();
  if (!controller || !host) return;
  auto sheet = ShareBookViewController::new_();
  sheet->setDelegate(Weak<ShareBookViewDelegate>(std::static_pointer_cast<SNSShareViewManager>(self())));
  sheet->setBookCover(image(payload));
  sheet->setBookTitle(text(payload, "book_title"));
  auto author = text(payload, "book_author");
  sheet->setBookAuthor(empty(author) ? text(payload, "book_editor") : author);
  const bool pad = QVLayoutBase::isPadIdiom();
  sheet->setQvModalPresentStyle(pad ? kQVModalPresentAlert : kQVModalPresentSlide);
  const CGSize hostSize = host->bounds().size;
  const CGSize size = sheet->view()->bounds().size;
  const CGRect rect = CGRectMake(std::floor((hostSize.width - size.width) / 2),
                                 pad ? std::floor(hostSize.height * 0.5) - size.height - 35 : 0, size.width, size.height);
  controller->modalController_withRect_roundRect_inView_canTapDismissModal_customBackground(sheet, rect, false, host,
                                                                                            false, true);
}

void SNSShareViewManager::presentWeiboConnectView() {
  if (!QVUtility::isConnectToNetwork()) return showNetworkAlert();
  auto controller = viewController();
  if (!controller) return;
  auto screen = WeiboConnectViewController::alloc()->init();
  screen->setDelegate(Weak<connectDelegate>(std::static_pointer_cast<SNSShareViewManager>(self())));
  if (QVLayoutBase::isPadIdiom()) {
    auto host = view();
    if (!host) return;
    screen->setQvModalPresentStyle(kQVModalPresentPop);
    const CGSize hostSize = host->bounds().size;
    CGRect rect = host->bounds();
    if (!controller->presentingViewController()) {
      const CGSize own = screen->view()->bounds().size;
      const CGFloat w = std::min(hostSize.width, own.width), h = std::min(hostSize.height, own.height);
      rect = CGRectMake(std::max<CGFloat>(0, std::floor((hostSize.width - w) / 2)),
                        std::max<CGFloat>(0, std::floor(0.4 * (hostSize.height - h))), w, h);
    }
    controller->modalController_withRect_roundRect_inView_canTapDismissModal_customBackground(screen, rect, true, host,
                                                                                              false, true);
  } else {
    controller->presentViewController_animated_completion(screen, true, nullptr);
  }
  // The sign-in page comes from the dispatcher's client.
  SNSShareManager::defaultManager()->bindShareAccount_withComplete(SNSTypeSinaWeibo, nullptr);
}

void SNSShareViewManager::showNetworkAlert() {
  QVAlertViewController::alertViewWithTitle_message_cancelButtonTitle(nullptr, Localized("STRING_NETWORK_ALERT_MESSAGE"),
                                                                       Localized("STRING_OK"));
}

void SNSShareViewManager::showIndicatorWithString(const Ref<NSString>& message) {
  // Shown in the host of the moment.
  if (auto host = view(); host && indicatorView_->superview() != host) {
    const CGSize size = host->bounds().size;
    indicatorView_->setFrame(CGRectMake(std::floor((size.width - 180) / 2), std::floor((size.height - 50) / 2), 180, 40));
    host->addSubview(indicatorView_);
  }
  if (auto parent = indicatorView_->superview()) parent->bringSubviewToFront(indicatorView_);
  indicatorView_->setAlpha(0);
  indicatorView_->setTipString(message);
  Ref<IndicatorView> tip = indicatorView_;
  UIView::animateWithDuration_animations_completion(
      0.5, [tip] { tip->setAlpha(1); },
      [tip](bool) {
        UIView::animateWithDuration_delay_options_animations_completion(0.5, 1.5, 0, [tip] { tip->setAlpha(0); }, nullptr);
      });
}

// ------------------------------------------------------------- preparing

void SNSShareViewManager::prepareBookCover_withComplete(const Ref<NSMutableDictionary>& payload,
                                                        std::function<void()> complete) {
  auto done = [complete] {
    if (complete) complete();
  };
  if (image(payload)) return done();
  auto url = text(payload, "image_url");
  if (!empty(url)) {
    WeakView host = view();
    ShowBusy(host, Localized("STRING_READY_TO_SHARE"));
    auto library = Library();
    auto failed = [host] {
      Hide(host);
      ShowStatic(host, Localized("STRING_READY_TO_SHARE_FAILED"), kCoverFailedSeconds);
    };
    if (!library) return failed();
    Weak<SNSShareViewManager> weak = std::static_pointer_cast<SNSShareViewManager>(self());
    library->downloadBookCover_withComplete_withFail(
        url,
        [weak, host, payload, done](const Ref<UIImage>& picture) {
          Hide(host);
          put(payload, "image_to_share", picture);
          if (auto me = weak.lock()) NSObject_PerformBlockAfterDelay::performBlock_afterDelay(me, done, 0);
        },
        failed);
    return;
  }
  auto bookID = text(payload, "book_id");
  if (!empty(bookID)) {
    auto file = AccountManager::bookCoverFile(bookID);
    put(payload, "image_to_share", file ? UIImage::imageWithContentsOfFile(file) : nullptr);
    return done();
  }
  put(payload, "image_to_share", QVResourceObjects::imageForName("bookcover_default"_ns));
  done();
}

void SNSShareViewManager::prepareBookContent_withComplete(const Ref<NSMutableDictionary>& payload,
                                                          std::function<void()> complete) {
  auto done = [complete] {
    if (complete) complete();
  };
  if (!empty(text(payload, "book_content"))) return done();
  auto& hooks = SNSShareViewHooks::shared();
  if (hooks.isReading && hooks.isReading()) {
    if (hooks.readingIsSorvelBook && hooks.readingIsSorvelBook()) return downloadBookContent_withComplete(payload, complete);
    return done();
  }
  auto bookID = text(payload, "book_id");
  auto library = Library();
  if (!empty(bookID) && library && !library->isLocalBook(bookID)) return downloadBookContent_withComplete(payload, complete);
  done();
}

void SNSShareViewManager::downloadBookContent_withComplete(const Ref<NSMutableDictionary>& payload,
                                                           std::function<void()> complete) {
  WeakView host = view();
  ShowBusy(host, Localized("STRING_SHARE_PREPARE_BOOK_CONTENT"));
  Weak<SNSShareViewManager> weak = std::static_pointer_cast<SNSShareViewManager>(self());
  auto later = [weak, complete] {
    auto me = weak.lock();
    if (!me) return;
    NSObject_PerformBlockAfterDelay::performBlock_afterDelay(
        me,
        [complete] {
          if (complete) complete();
        },
        0);
  };
  auto library = Library();
  auto bookID = text(payload, "book_id");
  auto failed = [host, payload, later] {
    Hide(host);
    put(payload, "book_content", nullptr);
    later();
  };
  if (!library) return failed();
  library->downloadBookContentWithBookId_withCompletion_failedBlock(
      bookID,
      [host, payload, later, library, bookID](const Ref<NSDictionary>& record, const Ref<NSString>& content) {
        put(payload, "book_content", content);
        if (empty(text(payload, "book_title")) && record) put(payload, "book_title", text(record, "title"));
        if (empty(text(payload, "book_url"))) {
          Ref<NSString> link;
          if (record && !record->objectForKey("fiction_id"_ns)) {
            auto sid = text(record, "sid");
            link = NSString::stringWithFormat("%@/book/%@", storeSiteBase(), sid ? sid : ""_ns);
          } else if (!record) {
            auto sid = library->getPurchasedInfoForBookID_fieldName(bookID, "sid"_ns);
            link = NSString::stringWithFormat("%@/book/%@", storeSiteBase(), sid ? sid : ""_ns);
          }
          if (!empty(link)) put(payload, "book_url", link);
        }
        if (record && empty(text(payload, "description"))) put(payload, "description", text(record, "summary"));
        Hide(host);
        later();
      },
      failed);
}

void SNSShareViewManager::prepareShareLocalBookWithShareInfo_withComplete_withFailed(
    const Ref<NSMutableDictionary>& payload, Handler complete, Handler failed) {
  auto host = view();
  Hide(host);
  auto bookID = text(payload, "book_id");
  if (empty(bookID)) {
    if (failed) failed(Localized("STRING_WEINXI_FAILED"));
    return;
  }
  auto library = Library();
  auto book = library ? library->getBookInfoByBookID(bookID) : nullptr;
  auto hub = AccountManager::sharedManager();
  auto file = book && hub ? hub->bookDataFile(book->bookID()) : nullptr;
  std::error_code error;
  const auto bytes = file ? std::filesystem::file_size(file->utf8(), error) : 0;
  const long long size = file && !error ? static_cast<long long>(bytes) : 0;
  const bool tooLarge = size >= kWeixinFileLimit;
  const bool wifi = Reachability::reachabilityForInternetConnection()->currentReachabilityStatus() == ReachableViaWiFi;
  const char* message = tooLarge ? "STRING_WEIXIN_FILE_LIMIT_REACHED"
                                 : (wifi ? "STRING_WEIXIN_SHARE_WITH_FRIEND" : "STRING_WEIXION_NOT_VIA_WIFI");
  Weak<SNSShareViewManager> weak = std::static_pointer_cast<SNSShareViewManager>(self());
  QVAlertViewController::alertViewWithMessage_iconType_cancelButtonTitle_otherButtonTitles_onDismiss_onCancel(
      Localized(message), 0, Localized("STRING_CANCEL"), NSArray::of({Localized("STRING_WEIXIN_SENDFILE"), Localized("STRING_WEIXIN_SHARE_BOOKNAME")}),
      [weak, tooLarge, complete, failed](NSInteger index) {
        auto me = weak.lock();
        if (!me) return;
        // A file at or above the limit is not sent.
        if (index == 0 && tooLarge) return;
        if (index != 0 && index != 1) return;
        ShowBusy(me->view(), Localized("FEEDS_SENDING_SHARE"));
        if (auto d = me->delegate_.lock()) d->shareLocalBook_withComplete_withFailed(index == 0, complete, failed);
      },
      nullptr);
}

void SNSShareViewManager::preparePushShareWithShareInfo(const Ref<NSMutableDictionary>& payload) {
  WeakView host = view();
  ShowBusy(host, Localized("FEEDS_SENDING_SHARE"));
  auto d = delegate_.lock();
  if (!d) return;
  Weak<SNSShareViewManager> weak = std::static_pointer_cast<SNSShareViewManager>(self());
  d->shareWithComment_withComplete_withFailed(
      text(payload, "text_to_share"),
      [weak, host](const id& outcome) {
        auto me = weak.lock();
        if (!me) return;
        if (auto sheet = std::dynamic_pointer_cast<UIViewController>(outcome)) {
          Hide(host);
          if (auto controller = me->viewController()) controller->presentViewController_animated_completion(sheet, true, nullptr);
          return;
        }
        Hide(host);
        ShowStatic(host, Localized("STRING_SUCCESSED_TO_POST_WEIBO"), static_cast<float>(kOutcomeSeconds));
        NSObject_PerformBlockAfterDelay::performBlock_afterDelay(
            me,
            [weak, host] {
              Hide(host);
              if (auto m = weak.lock()) m->cancelShare();
            },
            kOutcomeSeconds);
      },
      [weak, host](const id& failure) {
        auto me = weak.lock();
        if (!me) return;
        ShowText(host, FailureText(failure));
        NSObject_PerformBlockAfterDelay::performBlock_afterDelay(me, [host] { Hide(host); }, kOutcomeSeconds);
      });
}

// ------------------------------------------------------------- delegates

void SNSShareViewManager::snsSelectedViewController_withSNSType(const Ref<SNSSelectViewController>&, NSUInteger type) {
  if (!QVUtility::isConnectToNetwork()) return showNetworkAlert();
  auto controller = viewController();
  if (!controller) return;
  Weak<SNSShareViewManager> weak = std::static_pointer_cast<SNSShareViewManager>(self());
  controller->dismissOnlyQVModalControllerAnimated_withCompletion(true, [weak, type] {
    auto me = weak.lock();
    if (!me) return;
    if (auto d = me->delegate_.lock()) d->shareTo(type);
  });
}

void SNSShareViewManager::snsSelectViewControllerDidCancel(const Ref<SNSSelectViewController>&) {
  cancelShare();
  if (auto controller = viewController()) controller->dismissOnlyQVModalControllerAnimated_withCompletion(true, nullptr);
}

void SNSShareViewManager::snsShareViewController_didShareWithInfo(const Ref<SNSShareViewController>& screen,
                                                                  const Ref<NSMutableDictionary>& payload) {
  auto d = delegate_.lock();
  if (!screen || !d) return;
  WeakView host = screen->view();
  ShowBusy(host, Localized("FEEDS_SENDING_SHARE"));
  Weak<SNSShareViewManager> weak = std::static_pointer_cast<SNSShareViewManager>(self());
  Weak<SNSShareViewController> weakScreen = screen;
  d->shareWithComment_withComplete_withFailed(
      text(payload, "new_text_to_share"),
      [weak, weakScreen, host, payload](const id&) {
        auto me = weak.lock();
        if (!me) return;
        ShowText(host, Localized("STRING_SUCCESSED_TO_POST_WEIBO"));
        NSObject_PerformBlockAfterDelay::performBlock_afterDelay(
            me,
            [weak, weakScreen, host, payload] {
              Hide(host);
              auto m = weak.lock();
              if (m) m->snsShareViewController_didCancelShare(weakScreen.lock(), payload);
            },
            kOutcomeSeconds);
      },
      [weak, host](const id& failure) {
        auto me = weak.lock();
        if (!me) return;
        ShowText(host, FailureText(failure));
        NSObject_PerformBlockAfterDelay::performBlock_afterDelay(me, [host] { Hide(host); }, kOutcomeSeconds);
      });
}

void SNSShareViewManager::snsShareViewController_didCancelShare(const Ref<SNSShareViewController>&,
                                                                const Ref<NSMutableDictionary>&) {
  cancelShare();
  auto controller = viewController();
  if (!controller) return;
  if (QVLayoutBase::isPadIdiom())
    controller->dismissOnlyQVModalControllerAnimated_withCompletion(true, nullptr);
  else
    controller->dismissViewControllerAnimated_completion(true, nullptr);
}

void SNSShareViewManager::snsShareViewController_saveDigest(const Ref<SNSShareViewController>&,
                                                            const Ref<NSMutableDictionary>& payload) {
  auto item = digest(payload);
  if (!item) return;
  auto& hooks = SNSShareViewHooks::shared();
  auto note = text(payload, "new_text_to_share");
  if (hooks.setDigestNotes)
    hooks.setDigestNotes(item, note);
  else if (item->respondsToSelector("setNotes:"))
    item->performSelector_withObject("setNotes:", note);
  if (hooks.saveDigestInReader) hooks.saveDigestInReader(viewController(), item);
}

void SNSShareViewManager::shareBookViewController_shareBookWithComment(const Ref<ShareBookViewController>& sheet,
                                                                       const Ref<NSString>& comment) {
  auto d = delegate_.lock();
  if (!sheet || !d) return;
  WeakView host = sheet->view();
  ShowBusy(host, Localized("FEEDS_SENDING_SHARE"));
  auto body = NSJSONSerialization::dataWithJSONObject_options_error(
      NSDictionary::of({{"desc"_ns, comment ? comment : ""_ns}}), 0, nullptr);
  auto json = body ? NSString::alloc()->initWithData_encoding(body, NSUTF8StringEncoding) : ""_ns;
  Weak<SNSShareViewManager> weak = std::static_pointer_cast<SNSShareViewManager>(self());
  Weak<ShareBookViewController> weakSheet = sheet;
  d->shareWithComment_withComplete_withFailed(
      json,
      [weak, weakSheet, host](const id&) {
        auto me = weak.lock();
        if (!me) return;
        ShowText(host, Localized("STRING_SUCCESSED_TO_POST_WEIBO"));
        NSObject_PerformBlockAfterDelay::performBlock_afterDelay(
            me,
            [weak, weakSheet, host] {
              Hide(host);
              auto m = weak.lock();
              if (m) m->cancelShareBook(weakSheet.lock());
            },
            kOutcomeSeconds);
      },
      [weak, host](const id& failure) {
        auto me = weak.lock();
        if (!me) return;
        ShowText(host, FailureText(failure));
        NSObject_PerformBlockAfterDelay::performBlock_afterDelay(me, [host] { Hide(host); }, kOutcomeSeconds);
      });
}

void SNSShareViewManager::cancelShareBook(const Ref<ShareBookViewController>& sheet) {
  cancelShare();
  auto presenter = sheet ? sheet->modalingController() : nullptr;
  if (presenter) presenter->dismissOnlyQVModalControllerAnimated_withCompletion(true, nullptr);
}

void SNSShareViewManager::weiboConnectViewController_cancelConnectWithComplete_withMessage(
    const Ref<WeiboConnectViewController>&, std::function<void()> complete, const Ref<NSString>& message) {
  auto controller = viewController();
  Weak<SNSShareViewManager> weak = std::static_pointer_cast<SNSShareViewManager>(self());
  auto after = [weak, complete, message] {
    auto me = weak.lock();
    if (me && !empty(message)) me->showIndicatorWithString(message);
    if (complete) complete();
  };
  if (!controller) return after();
  if (QVLayoutBase::isPadIdiom())
    controller->dismissOnlyQVModalControllerAnimated_withCompletion(true, after);
  else
    controller->dismissViewControllerAnimated_completion(true, after);
}
