// What the reader does on a page turned into reading data and reports:
// bookmarks, notes, the errata report and mail, the saved position and the
// finished-book count.
#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/AccountSettings.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/QVUtility.h"
#include "Classes/EngineBridge/Header/QVBookWrapper.h"
#include "Classes/Personal/Header/UserReadingStats.h"
#include "Classes/Reader/Correction/Header/BookBug.h"
#include "Classes/Reader/Correction/Header/ReportBugViewController.h"
#include "Classes/Reader/Header/ReadingViewDataSource.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Classes/SNS/Header/SNSShareManager.h"
#include "Classes/Reader/SettingBase/Header/QVMailComposeViewController.h"
#include "Classes/ReadingData/Header/BookmarkModel.h"
#include "Classes/ReadingData/Header/DigestModel.h"
#include "Classes/ReadingData/Header/ReadingDataModel.h"
#include "Classes/ReadingData/Header/RefContent.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Media/Header/Analytics.h"
#include "Platform/UIKit/Header/UIDevice.h"

namespace {

Ref<NSString> localized(const char* key) {
  return NSBundle::mainBundle()->localizedStringForKey_value_table(NSString::stringWithUTF8String(key), ""_ns,
                                                                   nullptr);
}

Ref<NSString> orEmpty(const Ref<NSString>& s) { return s ? s : ""_ns; }

bool isPad() { return UI_USER_INTERFACE_IDIOM() == UIUserInterfaceIdiomPad; }

}  // namespace

Ref<NSString> ReadingViewController::errataMailbox() {
  auto address = as<NSString>(NSBundle::mainBundle()->objectForInfoDictionaryKey("SorvelErrataMailbox"_ns));
  return address ? address : ""_ns;
}

void ReadingViewController::addBookMarkClick() {
  hideAllPopController();
  if (!readingDataSource_ || !readingDataModel_) return;
  ReadingIndex saved = readingDataSource_->getSaveReadingIndex();
  QVFlowPosition pos = readingDataSource_->getPositionByPageNumber(saved);
  auto text = readingDataSource_->getWholeTextByPageIndex(saved);
  auto mark = BookmarkModel::alloc()->initWithBookWrapper_content_refPos(readingDataSource_->bookWrapper(),
                                                                        orEmpty(text), pos);
  if (!mark) return;
  readingDataModel_->addBookMark(mark);
  readingDataModel_->sortBookMarkByIndex();
  readingDataModel_->saveDocument();
}

void ReadingViewController::storeNote_forDigest(const Ref<NSString>& note, const Ref<DigestModel>& digest) {
  if (!readingDataModel_) return;
  if (digest) {
    digest->setNotes(note);
    readingDataModel_->updateDigest(digest);
  } else if (readingView_ && readingView_->isSelectString()) {
    auto selected = readingView_->selectString();
    auto made = DigestModel::alloc()->initWithBookWrapper_startPosition_endPosition_content_notes(
        readingDataSource_ ? readingDataSource_->bookWrapper() : nullptr, readingView_->selectBeginPos(),
        readingView_->selectEndPos(), selected, note);
    if (made) {
      made->setLineColor(AccountManager::sharedManager()->userSetting()->defaultDigestLineColor());
      readingDataModel_->addDigest(made);
    }
  }
  readingDataModel_->saveDocument();
  clearAll();
}

void ReadingViewController::didCancelNotes() { clearAll(); }

void ReadingViewController::menuBarShareImageClick() {
  dismissQVPopoverControllerWithAnimated(false);
  auto sns = SNSShareManager::defaultManager();
  sns->setDatasource(Weak<SNSShareDatasource>(std::static_pointer_cast<ReadingViewController>(self())));
  sns->snsShareImageInBook_withBookId_withBookTitle_withContent(
      imageToShare_, bookId_, readingDataSource_ ? readingDataSource_->getBookTitle() : nullptr, nullptr);
  imageToShare_ = nullptr;
  Analytics::event_label("V3_READING_POPMENU_BUTTON_CLICKED"_ns, "ShareImage"_ns);
}

namespace {

struct ErrataPlace {
  QVFlowPosition pos{};
  Ref<NSString> quote;
};

}  // namespace

static ErrataPlace errataPlace(const Ref<DigestModel>& digest, const Ref<ReadingView>& view) {
  ErrataPlace p;
  if (digest) {
    if (digest->start()) p.pos = digest->start()->flowPos();
    p.quote = digest->content();
  } else if (view) {
    p.pos = view->selectBeginPos();
    p.quote = view->selectString();
  }
  return p;
}

void ReadingViewController::composeCorrectionWithDigest(const Ref<DigestModel>& digest) {
  if (!readingDataSource_) return;
  ErrataPlace place = errataPlace(digest, readingView_);
  auto bug = BookBug::alloc()->init();
  bug->setBookId(bookId_);
  bug->setBookName(readingDataSource_->getBookTitle());
  auto wrapper = readingDataSource_->bookWrapper();
  bug->setRevision(wrapper ? wrapper->getBookRevision() : nullptr);
  bug->setPosition(NSString::stringWithFormat("(%ld,%ld,%ld)", static_cast<long>(place.pos.chapterIndex),
                                              static_cast<long>(place.pos.paraIndex),
                                              static_cast<long>(place.pos.atomIndex)));
  bool hidden = false;
  bug->setRefChapter(readingDataSource_->getChapterNameByPageNumber_hideOnChapterStart_isHidden(
      readingDataSource_->getReadingIndexWithFlowPos(place.pos), false, &hidden));
  bug->setReference(place.quote);
  bug->setConvertcht(AccountManager::sharedManager()->userSetting()->convertCHT());
  auto panel = ReportBugViewController::alloc()->initWithBug(bug);
  if (!panel) return;
  panel->setDelegate(reportBugDelegate());
  if (isPad()) {
    CGSize size = panel->view()->bounds().size;
    CGSize host = view()->bounds().size;
    CGRect rect = CGRectMake(std::trunc((host.width - size.width) / 2), std::trunc(host.height / 2 - size.height - 35),
                             size.width, size.height);
    modalController_withRect_roundRect_inView_canTapDismissModal_customBackground_moveWhenShowKeyborad(
        panel, rect, true, view(), false, true, true);
  } else {
    hideAllPopController();
    presentViewController_animated_completion(panel, true, nullptr);
  }
  if (panel->suggestionTextView()) panel->suggestionTextView()->becomeFirstResponder();
}

Ref<NSString> ReadingViewController::correctMailSubject() {
  auto title = readingDataSource_ ? readingDataSource_->getBookTitle() : nullptr;
  return NSString::stringWithFormat(localized("STRING_READING_CORRECT_MAIL_TITLE")->utf8().c_str(),
                                    orEmpty(title));
}

Ref<NSString> ReadingViewController::correctMailBodyWithDigest(const Ref<DigestModel>& digest) {
  ErrataPlace place = errataPlace(digest, readingView_);
  Ref<NSString> chapter;
  Ref<NSString> revision;
  if (readingDataSource_) {
    bool hidden = false;
    chapter = readingDataSource_->getChapterNameByPageNumber_hideOnChapterStart_isHidden(
        readingDataSource_->getReadingIndexWithFlowPos(place.pos), false, &hidden);
    auto wrapper = readingDataSource_->bookWrapper();
    revision = wrapper ? wrapper->getBookRevision() : nullptr;
  }
  auto version = as<NSString>(NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleShortVersionString"_ns));
  auto account = AccountManager::sharedManager()->accountSetting();
  Ref<NSString> accountLine = ""_ns;
  if (account && !account->isAnonymous() && account->userEmail())
    accountLine = NSString::stringWithFormat("sorvelid: %@\n", account->userEmail());
  auto quote = orEmpty(place.quote)->stringByTrimmingCharactersInSet(NSCharacterSet::whitespaceAndNewlineCharacterSet());
  const bool cht = AccountManager::sharedManager()->userSetting()->convertCHT();
  return NSString::stringWithFormat(
      "---- %@ ----\n\n\n\n---- %@ ----\n%@\n\u201c%@\u201d\n\n\n\n%@\n---- begin ----\napp: %@ for iOS %@\nbookid: "
      "%@\nrevision: %@\nposition: (%d,%d,%d)\nconvertcht: %@\n%@---- end ----",
      localized("STRING_READING_CORRECT_MAIL_WRITE_HERE"), localized("STRING_READING_CORRECT_MAIL_ORIGINAL"),
      orEmpty(chapter), quote, localized("STRING_READING_CORRECT_MAIL_DO_NOT_MODIFY"),
      orEmpty(QVUtility::productName()), orEmpty(version), orEmpty(bookId_), orEmpty(revision),
      static_cast<int>(place.pos.chapterIndex), static_cast<int>(place.pos.paraIndex),
      static_cast<int>(place.pos.atomIndex), cht ? "yes"_ns : "no"_ns, accountLine);
}

void ReadingViewController::composeCorrectMailWithDigest(const Ref<DigestModel>& digest) {
  auto composer = std::static_pointer_cast<MFMailComposeViewController>(QVMailComposeViewController::alloc()->init());
  if (!composer) return;
  composer->setMailComposeDelegate(Weak<MFMailComposeViewControllerDelegate>(self()));
  composer->setToRecipients(NSArray::arrayWithObject(errataMailbox()));
  composer->setSubject(correctMailSubject());
  composer->setMessageBody_isHTML(correctMailBodyWithDigest(digest), false);
  // The composer shows itself over the app; it is held until it finishes.
  correctMailComposer_ = composer;
}

void ReadingViewController::mailComposeController_didFinishWithResult_error(
    const Ref<MFMailComposeViewController>& composer, MFMailComposeResult result, const Ref<NSError>& error) {
  if (composer && composer == correctMailComposer_) {
    composer->setMailComposeDelegate(Weak<MFMailComposeViewControllerDelegate>());
    correctMailComposer_ = nullptr;
    if (result == 2) showIndicatorWithString(localized("STRING_READING_CORRECT_MAIL_SENT"));
    return;
  }
  QVForSettingViewController::mailComposeController_didFinishWithResult_error(composer, result, error);
}

void ReadingViewController::saveReadingIndexOnPageUpAndDown() {
  if (!readingDataSource_ || !readingView_) return;
  readingDataSource_->saveReadingIndex(readingView_->curReadingIndex());
  if (auto stats = AccountManager::sharedManager()->readingStats()) stats->addReadPage();
  checkCompleteReadingAndAddStats();
  readingDataSource_->addSaveReadingIndexToArray();
}

void ReadingViewController::checkCompleteReadingAndAddStats() {
  if (readNearBookEnd_) return;
  if (isStoreSorvelBook_ && (isTrialBook_ || isRecommendedBook_)) return;
  if (!readingDataSource_ || !readingView_) return;
  if (!readingDataSource_->isReadingIndexNearBookEnd(readingView_->curReadingIndex())) return;
  readNearBookEnd_ = true;
  if (auto stats = AccountManager::sharedManager()->readingStats()) {
    stats->completeReadBook(bookId_ ? bookId_->utf8() : std::string());
    stats->save();
  }
}
