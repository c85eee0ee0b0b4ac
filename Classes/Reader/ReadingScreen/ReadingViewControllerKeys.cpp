// Hardware keys and the one-step page turn behind them, page layouts of
// fixed pages, and the top bar's buy, chapter and comment buttons.
#include <cctype>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/Library/Header/BookInfo.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Reader/Header/BookSetting.h"
#include "Classes/Reader/Header/ReadingViewDataSource.h"
#include "Classes/Reader/ImageBrowser/Header/QVImageBrowser.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Classes/Server/Header/HTTPRequest_QVExtend.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSCharacterSet.h"
#include "Platform/Media/Header/Analytics.h"
#include "Platform/Net/Header/HTTPRequest.h"

namespace {

Ref<NSString> text(const char* key) {
  return NSBundle::mainBundle()->localizedStringForKey_value_table(NSString::stringWithUTF8String(key), ""_ns, nullptr);
}

ReadingViewController::ShellPages& shellPages() {
  static auto* p = new ReadingViewController::ShellPages;
  return *p;
}

// Only RFC 3986's unreserved characters stay as they are.
Ref<NSString> encoded(const Ref<NSString>& s) {
  static auto* unreserved = new Ref<NSCharacterSet>(NSCharacterSet::characterSetWithCharactersInString(
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~"_ns));
  return s ? s->stringByAddingPercentEncodingWithAllowedCharacters(*unreserved) : ""_ns;
}

// Bigger answers are not a book id.
constexpr NSUInteger kMaxCommentIdAnswerBytes = 64 * 1024;

}  // namespace

void ReadingViewController::setShellPages(ShellPages pages) { shellPages() = std::move(pages); }

void ReadingViewController::openWebPage(const Ref<NSString>& url) {
  if (shellPages().openWebPage)
    shellPages().openWebPage(url, nullptr);
  else
    presentWebPage(NSURL::URLWithString(url));
}

Ref<NSArray> ReadingViewController::keyCommands() {
  if (modalController() || popController() || presentedViewController()) return NSArray::array();
  return NSArray::of({UIKeyCommand::keyCommandWithInput_modifierFlags_action(" "_ns, 0, "keyPressSpace:"),
                      UIKeyCommand::keyCommandWithInput_modifierFlags_action(UIKeyInputLeftArrow, 0, "keyPressleft:"),
                      UIKeyCommand::keyCommandWithInput_modifierFlags_action(UIKeyInputRightArrow, 0, "keyPressRight:"),
                      UIKeyCommand::keyCommandWithInput_modifierFlags_action(UIKeyInputEscape, 0, "keyPressESC:")});
}

void ReadingViewController::keyPressSpace(const id&) { tunePage(true); }
void ReadingViewController::keyPressRight(const id&) { tunePage(!isRightToLeftPageProgression()); }
void ReadingViewController::keyPressleft(const id&) { tunePage(isRightToLeftPageProgression()); }
void ReadingViewController::keyPressESC(const id&) { onBackToShelfButtonClick(nullptr); }

void ReadingViewController::tunePage(bool forward) {
  if (curImageBrowser_ || curGallery_ || curVideoBrowser_.lock() || curAudioBrowser_.lock()) return;
  if (readingView_ && readingView_->isSelectString()) {
    clearAll();
    readingView_->selectNothing();
    curGallery_ = nullptr;
    resumeGifAnimating();
    return;
  }
  if (showMenus_) {
    setShowMenus_animated(false, true);
    return;
  }
  if (showCatalogList_) {
    setShowCatalogList(false);
    resumeGifAnimating();
    return;
  }
  if (curCodeBrowser_) {
    closeCurrentCodeBrowser();
    return;
  }
  if (curComicView_ || !readingView_) return;
  // Automatic paging starts its sweep again from the new page.
  const bool autoPaging = isAutoPage();
  if (autoPaging) stopAutoPage();
  if (forward)
    readingView_->pageDown_locked(0, true);
  else
    readingView_->pageUp_locked(0, true);
  savePlaceAfterTurn();
  if (autoPaging) startAutoPage();
}

bool ReadingViewController::setUserPageLayout(int32_t layout) {
  auto setting = readingDataSource_ ? readingDataSource_->bookSetting() : nullptr;
  if (!setting || setting->isReflow()) return false;
  if (layout < 0 || layout > 2) return false;
  setting->setHorizontalFlip(layout != 1);
  setting->setContinousPage(layout == 1);
  setting->setPageScale(layout == 1 ? 1 : 0);
  setting->setPageLayout(layout == 2 ? 1 : 0);
  if (layout != setting->userPageLayout()) {
    setting->setUserPageLayout(layout);
    setting->save();
  }
  if (readingView_) readingView_->onUpdateUserPageLayout();
  return true;
}

void ReadingViewController::onBuyButtonClick(const id&) {
  if (shellPages().showBuyBook) shellPages().showBuyBook(bookId_, 0);
  Analytics::event_label("V3_READING_TOOLBAR_BUTTON_CLICKED"_ns, "Buy"_ns);
}

void ReadingViewController::onDownloadChaptersButtonClick(const id&) {
  auto books = AccountManager::sharedManager()->bookManager();
  auto book = books && bookId_ ? books->getBookInfoByBookID(bookId_) : nullptr;
  if (!book) return;
  auto url = NSString::fromUTF8(QVServerURL::sharedInstance()->apiRoot()->utf8() + "hs/book/catalog/fiction/" +
                                encoded(book->bookID())->utf8());
  openWebPage(url);
}

void ReadingViewController::openCommentPage(const Ref<NSString>& serviceId) {
  auto books = AccountManager::sharedManager()->bookManager();
  auto book = books && bookId_ ? books->getBookInfoByBookID(bookId_) : nullptr;
  const bool fiction = book && book->isFictionBook();
  const char* side = QVLayoutBase::isPadIdiom() ? "hd" : "hs";
  auto url = NSString::fromUTF8(QVServerURL::sharedInstance()->apiRoot()->utf8() + side + "/comment/book/" +
                                serviceId->utf8() + "?fiction=" + (fiction ? "1" : "0"));
  openWebPage(url);
}

void ReadingViewController::onCommentButtonClick(const id&) {
  clearAll();
  auto url = NSURL::URLWithString(
      NSString::fromUTF8(QVServerURL::sharedInstance()->exchangeBookId()->utf8() + "?source_id=" + encoded(bookId_)->utf8()));
  auto host = view();
  auto fail = [host] {
    UIView_QVExtend::qvHideHUD(host);
    UIView_QVExtend::qvShowStaticHUD_detail_duration_completion(host, text("SOCIAL_SERVER_ERROR"), nullptr, 1.5,
                                                                nullptr);
  };
  if (!url) return fail();
  auto r = HTTPRequest::requestWithURL(url);
  r->setRequestMethod("GET"_ns);
  r->addRequestHeader_value("accept"_ns, "application/json"_ns);
  HTTPRequest_QVExtend::appendUserInfo(r);
  Weak<ReadingViewController> weak = std::static_pointer_cast<ReadingViewController>(self());
  HTTPRequest* raw = r.get();
  r->setCompletionBlock([weak, raw, fail] {
    auto me = weak.lock();
    if (!me) return;
    auto data = raw->responseData();
    Ref<NSString> serviceId;
    if (data && data->length() <= kMaxCommentIdAnswerBytes && raw->responseStatusCode() == 200) {
      auto body = raw->responseString();
      serviceId = exchangeIdFromAnswer(body ? body->utf8() : std::string());
    }
    if (!serviceId) return fail();
    UIView_QVExtend::qvHideHUD(me->view());
    me->openCommentPage(serviceId);
  });
  r->setFailedBlock(fail);
  UIView_QVExtend::qvShowHUD(host, nullptr);
  r->startAsynchronous();
}
