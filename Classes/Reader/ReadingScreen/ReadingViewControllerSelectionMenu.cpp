// What the reading screen does with the selection menu's buttons:
// highlights and their colours, notes, deleting, copying, error reports,
// the definition area, sharing, searching the book, the dictionaries and
// the online encyclopedia.
#include <cctype>
#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/NSString_QvExtend.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Controls/Header/QVNavViewController.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/BaseModule/Resources/Header/QVResourceObjects.h"
#include "Classes/EngineBridge/Header/DocUtil.h"
#include "Classes/Library/Header/BookInfo.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Reader/ChildScreens/Header/ChildScreens.h"
#include "Classes/Dict/Header/DictSelectViewController.h"
#include "Classes/Dict/Header/QVReferenceLibraryViewController.h"
#include "Classes/Reader/Header/ReadingViewDataSource.h"
#include "Classes/Reader/Panels/Header/ReadingSelectionViewController.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Classes/SNS/Header/SNSShareManager.h"
#include "Classes/ReadingData/Header/DigestModel.h"
#include "Classes/ReadingData/Header/ReadingDataModel.h"
#include "Classes/ReadingData/Header/RefContent.h"
#include "Platform/Net/Header/HTTPRequest.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Media/Header/Analytics.h"
#include "Platform/UIKit/Header/UIApplication.h"
#include "Platform/UIKit/Header/UIPasteboard.h"

namespace {

Ref<NSString> localized(const char* key) {
  return NSBundle::mainBundle()->localizedStringForKey_value_table(nsstr(key), ""_ns, nullptr);
}

Ref<UserSettings> userSettings() {
  auto hub = AccountManager::sharedManager();
  return hub ? hub->userSetting() : nullptr;
}

void record(const char* label) { Analytics::event_label("V3_READING_POPMENU_BUTTON_CLICKED"_ns, nsstr(label)); }

// The menu's answers; the menu holds them weakly, so the screen keeps them.
class SelectionAnswers : public NSObject,
                         public ReadingSelectionViewControllerDelegate,
                         public ReadingSelectionViewControllerDatasource,
                         public QVReferenceLibraryViewControllerDelegate,
                         public DictSelectViewControllerDelegate {
  NS_CLASS(SelectionAnswers, NSObject)
 public:
  Weak<ReadingViewController> screen;
  void selectionDigestColorChanged_digestModel(int64_t index, const Ref<DigestModel>& digest) override {
    if (auto s = screen.lock()) s->selectionDigestColorChanged_digestModel(index, digest);
  }
  void readingSelectionViewController_addDigest_animations(const Ref<ReadingSelectionViewController>& menu,
                                                           const Ref<DigestModel>& digest,
                                                           Animations animations) override {
    if (auto s = screen.lock()) s->readingSelectionViewController_addDigest_animations(menu, digest, animations);
  }
  void selectionNote_digestModel(bool hasNote, const Ref<DigestModel>& digest) override {
    if (auto s = screen.lock()) s->selectionNote_digestModel(hasNote, digest);
  }
  void selectionRemoveDigestOrNote(const Ref<DigestModel>& digest) override {
    if (auto s = screen.lock()) s->selectionRemoveDigestOrNote(digest);
  }
  void selectionCopy(const Ref<DigestModel>& digest) override {
    if (auto s = screen.lock()) s->selectionCopy(digest);
  }
  void selectionCorrection(const Ref<DigestModel>& digest) override {
    if (auto s = screen.lock()) s->selectionCorrection(digest);
  }
  void selectionShare(const Ref<DigestModel>& digest) override {
    if (auto s = screen.lock()) s->selectionShare(digest);
  }
  void readingSelectionViewController_selectionDictAction_expandDict_animations(
      const Ref<ReadingSelectionViewController>& menu, const Ref<DigestModel>&, bool expand,
      Animations animations) override {
    if (auto s = screen.lock()) s->selectionDictExpanded(menu, expand, animations);
  }
  void readingSelectionViewController_defHeightChangedWithAnimations(const Ref<ReadingSelectionViewController>& menu,
                                                                     Animations animations) override {
    if (auto s = screen.lock()) s->resizeSelectionMenu(menu, animations);
  }
  void selectionSearchInEmbededDict(const Ref<DigestModel>& digest) override {
    if (auto s = screen.lock()) s->selectionSearchInEmbededDict(digest);
  }
  void selectionSearchInOnlineWiki(const Ref<DigestModel>& digest) override {
    if (auto s = screen.lock()) s->selectionSearchInOnlineWiki(digest);
  }
  void selectionSearch(const Ref<DigestModel>& digest) override {
    if (auto s = screen.lock()) s->selectionSearch(digest);
  }
  void gotoDictSetting(const Ref<ReadingSelectionViewController>& menu) override {
    if (auto s = screen.lock()) s->gotoDictSetting(menu);
  }
  bool existDigest(const Ref<DigestModel>& digest) override {
    auto s = screen.lock();
    return s && s->readingDataModel() && s->readingDataModel()->existDigest(digest);
  }
  bool enableCorrection() override {
    auto s = screen.lock();
    return s && s->enableCorrection();
  }
  bool autoShowDict() override {
    auto user = userSettings();
    return user && user->autoShowDict();
  }
  int64_t digestColorIndex(const Ref<DigestModel>& digest) override {
    auto s = screen.lock();
    return s ? s->digestColorIndex(digest) : -1;
  }
  void disimissQVReferenceLibraryViewController_animated_completion(const id& page, bool animated,
                                                                   std::function<void()> completion) override {
    if (auto s = screen.lock()) s->disimissQVReferenceLibraryViewController_animated_completion(page, animated, completion);
  }
  // The chooser's back button (phones) and close button (tablets).
  void backButtonClicked(const id& sender) override {
    if (auto s = screen.lock()) s->backButtonClicked(sender);
  }
  void closeButtonClicked(const id& sender) override {
    if (auto s = screen.lock()) s->closeButtonClicked(sender);
  }
};

Ref<SelectionAnswers> answersOf(const Ref<NSObject>& o) { return std::dynamic_pointer_cast<SelectionAnswers>(o); }

// Every byte but the unreserved ones is escaped, so the term stays one
// query value whatever it holds.
std::string percentEncoded(const std::string& text) { return HTTPFormRequest::encodeField(text); }

bool plainHost(const std::string& host) {
  if (host.empty() || host.size() > 253) return false;
  for (unsigned char c : host)
    if (!std::isalnum(c) && c != '.' && c != '-') return false;
  return true;
}

}  // namespace

// ------------------------------------------------------------ answers

const Ref<NSObject>& ReadingViewController::selectionMenuAnswers() {
  if (!selectionAnswers_) {
    auto answers = SelectionAnswers::new_();
    answers->screen = std::static_pointer_cast<ReadingViewController>(self());
    selectionAnswers_ = answers;
  }
  return selectionAnswers_;
}

void ReadingViewController::answerSelectionMenu(const Ref<ReadingSelectionViewController>& menu) {
  auto answers = answersOf(selectionMenuAnswers());
  menu->setDelegate(std::static_pointer_cast<ReadingSelectionViewControllerDelegate>(answers));
  menu->setDatasource(std::static_pointer_cast<ReadingSelectionViewControllerDatasource>(answers));
}

int64_t ReadingViewController::digestColorIndex(const Ref<DigestModel>& digest) {
  if (!digest || !readingDataModel_ || !digest->start() || !digest->end()) return -1;
  return readingDataModel_->digestColorIndexWithBeginPositon_endPosition(digest->start()->flowPos(),
                                                                         digest->end()->flowPos());
}

bool ReadingViewController::enableCorrection() {
  auto info = bookInfo();
  return info && !info->isLocalBook() && !info->isFictionBook();
}

// ------------------------------------------------------------ digests and notes

void ReadingViewController::selectionDigestColorChanged_digestModel(int64_t index, const Ref<DigestModel>& digest) {
  if (digest && readingDataModel_) {
    digest->setLineColor(DigestModel::digestLineColorForIndex(index));
    readingDataModel_->updateDigest(digest);
    readingDataModel_->saveDocument();
  }
  if (readingView_) readingView_->selectNothing();
  if (auto user = userSettings()) {
    user->setDigestColorIndex(index);
    user->save();
  }
  hideMenuBarAndResumeAnimating();
  record("Color");
}

void ReadingViewController::readingSelectionViewController_addDigest_animations(
    const Ref<ReadingSelectionViewController>& menu, const Ref<DigestModel>& digest,
    std::function<void()> animations) {
  if (!digest || !readingDataModel_ || !readingView_ || !readingView_->isSelectString()) return;
  if (!isKind<ReadingSelectionViewController>(popController())) return;
  if (!readingDataModel_->existDigest(digest)) {
    digest->setLineColor(userSettings()->defaultDigestLineColor());
    readingDataModel_->addDigest(digest);
    readingDataModel_->saveDocument();
  }
  readingView_->selectNothing();
  if (menu)
    changePopControllerSize_maxSize_animations(menu->needSize(), menu->maxSize(), std::move(animations));
  else if (animations)
    animations();
}

void ReadingViewController::selectionNote_digestModel(bool hasNote, const Ref<DigestModel>& digest) {
  if (hasNote && digest && readingView_) {
    popNotesWithDigestModel_andRect(digest, readingView_->getRectByDigestModel(digest));
    return;
  }
  hideAllPopController();
  setShowMenus(false);
  Ref<DigestModel> target = digest;
  if (!target && readingView_ && readingView_->isSelectString() && readingDataSource_) {
    target = DigestModel::alloc()->initWithBookWrapper_startPosition_endPosition_content_notes(
        readingDataSource_->bookWrapper(), readingView_->selectBeginPos(), readingView_->selectEndPos(),
        readingView_->selectString(), nullptr);
    if (target) target->setLineColor(userSettings()->defaultDigestLineColor());
  }
  if (!target) return;
  presentNotesEditor(target);
  if (notesViewController_ && !digest) notesViewController_->setTitle(localized("STRING_NOTES_ADD"));
}

void ReadingViewController::selectionRemoveDigestOrNote(const Ref<DigestModel>& digest) {
  if (readingDataModel_) {
    const auto& list = readingDataModel_->digests();
    int64_t at = -1;
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i] == digest) at = static_cast<int64_t>(i);
    readingDataModel_->deleteDigestByIndex(at);
    readingDataModel_->saveDocument();
  }
  clearAll();
  resumeGifAnimating();
  record("Delete");
}

// ------------------------------------------------------------ copy, errata, share, search

void ReadingViewController::selectionCopy(const Ref<DigestModel>& digest) {
  if (readingView_ && readingView_->isSelectString()) {
    UIPasteboard::generalPasteboard()->setString(DocUtil::autoCHTString(readingView_->selectString()));
    readingView_->selectNothing();
  } else if (digest) {
    UIPasteboard::generalPasteboard()->setString(DocUtil::autoCHTString(digest->content()));
  }
  dismissQVPopoverController();
  resumeGifAnimating();
  record("Copy");
}

void ReadingViewController::selectionCorrection(const Ref<DigestModel>& digest) {
  dismissQVPopoverController();
  composeCorrectionWithDigest(digest);
  if (readingView_) readingView_->selectNothing();
  record("Errata");
}

void ReadingViewController::selectionDictExpanded(const Ref<ReadingSelectionViewController>& menu, bool expand,
                                                  std::function<void()> animations) {
  auto user = userSettings();
  if (user && user->autoShowDict() != expand) {
    user->setAutoShowDict(expand);
    user->save();
  }
  resizeSelectionMenu(menu, std::move(animations));
}

void ReadingViewController::resizeSelectionMenu(const Ref<ReadingSelectionViewController>& menu,
                                                std::function<void()> animations) {
  if (menu && popController() == menu)
    changePopControllerSize_maxSize_animations(menu->needSize(), menu->maxSize(), std::move(animations));
  else if (animations)
    animations();
}

void ReadingViewController::selectionShare(const Ref<DigestModel>& digest) {
  dismissQVPopoverController();
  auto sns = SNSShareManager::defaultManager();
  sns->setDatasource(Weak<SNSShareDatasource>(std::static_pointer_cast<ReadingViewController>(self())));
  sns->snsShareDigest_withBookId_withBookTitle(
      digest, bookId_,
      readingDataSource_ ? readingDataSource_->getBookTitle() : nullptr);
  if (readingView_) readingView_->selectNothing();
  record("Share");
}

void ReadingViewController::selectionSearch(const Ref<DigestModel>& digest) {
  Ref<NSString> text;
  if (readingView_ && readingView_->isSelectString()) {
    text = readingView_->selectString();
    readingView_->selectNothing();
  } else if (digest) {
    text = digest->content();
  }
  text = NSString_QvExtend::stringByRemovingNewLines(text ? text : ""_ns);
  if (QVLayoutBase::isPadIdiom()) setShowMenus_animated(true, true);
  showSearchViewController_setKeyword(text, true);
  record("Search");
}

// ------------------------------------------------------------ dictionaries and the encyclopedia

Ref<NSString> ReadingViewController::selectionLookupTerm(const Ref<DigestModel>& digest) {
  Ref<NSString> term;
  if (digest)
    term = digest->content();
  else if (readingView_ && readingView_->isSelectString())
    term = readingView_->selectString();
  if (readingView_) readingView_->selectNothing();
  if (!term) return nullptr;
  return NSString_QvExtend::stringByTrimmingWhitespaces(term);
}

void ReadingViewController::selectionSearchInEmbededDict(const Ref<DigestModel>& digest) {
  dismissQVPopoverController();
  auto term = selectionLookupTerm(digest);
  if (!term) return;
  auto page = std::static_pointer_cast<QVReferenceLibraryViewController>(
      QVReferenceLibraryViewController::alloc()->initWithTerm(term));
  page->setDelegate(Weak<QVReferenceLibraryViewControllerDelegate>(
      std::static_pointer_cast<QVReferenceLibraryViewControllerDelegate>(answersOf(selectionMenuAnswers()))));
  presentViewController_animated_completion(page, true, nullptr);
  record("Dict-System");
}

Ref<NSString> ReadingViewController::encyclopediaHost() {
  auto value = NSBundle::mainBundle()->objectForInfoDictionaryKey("SorvelEncyclopediaHost"_ns);
  auto host = as<NSString>(value);
  return host && plainHost(host->utf8()) ? host : nullptr;
}

Ref<NSURL> ReadingViewController::encyclopediaURLForTerm(const Ref<NSString>& term) {
  auto host = encyclopediaHost();
  if (!host || !term) return nullptr;
  return NSURL::URLWithString(nsstr("https://" + host->utf8() + "/search/word?word=" + percentEncoded(term->utf8()) +
                                    "&pic=1&enc=utf8"));
}

void ReadingViewController::selectionSearchInOnlineWiki(const Ref<DigestModel>& digest) {
  dismissQVPopoverController();
  auto term = selectionLookupTerm(digest);
  if (!term) return;
  auto url = encyclopediaURLForTerm(term);
  if (!url) {
    NSLog("encyclopedia lookup: no valid SorvelEncyclopediaHost in Info.plist");
    return;
  }
  presentWebPage(url);
  record("Dict-Baike");
}

void ReadingViewController::gotoDictSetting(const Ref<ReadingSelectionViewController>&) {
  clearAll();
  CGSize size = settingPanelSize();
  auto chooser = std::static_pointer_cast<DictSelectViewController>(DictSelectViewController::alloc()->init());
  chooser->setDelegate(Weak<DictSelectViewControllerDelegate>(
      std::static_pointer_cast<DictSelectViewControllerDelegate>(answersOf(selectionMenuAnswers()))));
  chooser->view()->setFrame(CGRectMake(0, 0, size.width, size.height));
  presentCentredOrPushed(chooser, size);
}
