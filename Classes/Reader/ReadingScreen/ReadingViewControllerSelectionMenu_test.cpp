// The selection menu's buttons as the reading screen carries them out, on
// moby-dick: highlights, colours, deleting, copying, lookups, sharing and
// searching.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/EngineBridge/Header/QVEResultRecords.h"
#include "Classes/EngineBridge/Header/QVFlowPosWrapper.h"
#include "Classes/EngineBridge/Header/QVPageWrapper.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Library/Header/BookManagerDB.h"
#include "Classes/Personal/Header/UserReadingStats.h"
#include "Classes/Reader/Header/ReadingViewDataSource.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Classes/Reader/ReadingScreen/Tests/ReaderScreenTestCase.h"
#include "Classes/TestSupport/ReadingScreen/Header/ReadingScreenTestDevice.h"
#include "Classes/Reader/View/Header/ReadingPanel.h"
#include "Classes/Reader/View/Header/ReadingPanelPage.h"
#include "Classes/Reader/ImageBrowser/Header/QVImageBrowser.h"
#include "Classes/Reader/Panels/Header/FootNoteViewController.h"
#include "Classes/Reader/Panels/Header/NotesViewController.h"
#include "Classes/Reader/Panels/Header/SearchTextViewController.h"
#include "Platform/UIKit/Header/UITextView.h"
#include "Classes/ReadingData/Header/BookmarkModel.h"
#include "Classes/ReadingData/Header/DigestModel.h"
#include "Classes/ReadingData/Header/ReadingDataModel.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/UIKit/Header/UILabel.h"
#include "Platform/Media/Header/MessageUI.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Classes/SNS/Header/SNSShareFlow.h"
#include "Platform/UIKit/Header/UIApplication.h"
#include "Platform/UIKit/Header/UIScreen.h"

#include "Classes/BaseModule/Controls/Header/QVNavViewController.h"
#include "Classes/Reader/CatalogPanel/Header/CatalogListViewController.h"
#include "Classes/Reader/ChildScreens/Header/ChildScreens.h"
#include "Classes/Dict/Header/DictSelectViewController.h"
#include "Classes/Dict/Header/QVReferenceLibraryViewController.h"
#include "Classes/Reader/Panels/Header/ReadingSelectionViewController.h"
#include "Platform/UIKit/Header/UIPasteboard.h"

namespace fs = std::filesystem;

namespace {

std::string S(const Ref<NSString>& s) { return s ? s->utf8() : std::string(); }

class SelectionMenuTest : public reading_screen_test::ReaderScreenTestCase {
 protected:
  SelectionMenuTest() : ReaderScreenTestCase("reader-selection-menu") {}
};


constexpr char kIshmael[] = "Call me Ishmael";

fs::path readingDataFile(const fs::path& root) {
  for (auto& e : fs::recursive_directory_iterator(root))
    if (e.path().filename() == "ReadingData.xml") return e.path();
  return {};
}

std::string readFile(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class SelectionMenuFixture : public SelectionMenuTest {
 protected:
  // Opens moby-dick at its first line and selects "Call me Ishmael"; the
  // selection menu is then up.
  Ref<ReadingSelectionViewController> selectIshmael(const char* profile = "iphone6plus") {
    TestKit::useProfile(profile);
    if (!show("epub/moby-dick.epub")) return nullptr;
    screen->jumpToPage(pageWith(kIshmael));
    TestKit::runUntilIdle();
    selectWords(kIshmael, 15);
    TestKit::runUntilIdle();
    return as<ReadingSelectionViewController>(screen->popController());
  }
  Ref<ReadingSelectionViewControllerDelegate> menuDelegate() {
    return std::dynamic_pointer_cast<ReadingSelectionViewControllerDelegate>(screen->selectionMenuAnswers());
  }
};

TEST_F(SelectionMenuFixture, HighlightSavesADigestAndKeepsTheMenuOpenResized) {
  auto menu = selectIshmael();
  if (!screen) GTEST_SKIP() << "corpus absent";
  ASSERT_TRUE(menu);
  auto d = menuDelegate();
  d->readingSelectionViewController_addDigest_animations(menu, menu->digestModel(), nullptr);
  TestKit::runUntilIdle();
  ASSERT_EQ(screen->readingDataModel()->digests().size(), 1u);
  EXPECT_NE(readFile(readingDataFile(root_)).find(kIshmael), std::string::npos) << "saved to ReadingData.xml";
  EXPECT_FALSE(screen->readingView()->isSelectString());
  EXPECT_EQ(screen->popController(), menu) << "the menu stays, now the digest's";
  EXPECT_EQ(screen->popControllerPanel()->frame().size.width, menu->needSize().width) << "sized for the digest's menu";

  // With the selection gone a second highlight does nothing.
  d->readingSelectionViewController_addDigest_animations(menu, menu->digestModel(), nullptr);
  EXPECT_EQ(screen->readingDataModel()->digests().size(), 1u);

  // Recolouring the digest stores it; the index becomes the default colour.
  auto digest = screen->readingDataModel()->digests().front();
  d->selectionDigestColorChanged_digestModel(2, digest);
  TestKit::runUntilIdle();
  EXPECT_TRUE(digest->lineColor()->isEqual(DigestModel::digestLineColorForIndex(2)));
  EXPECT_EQ(hub->userSetting()->digestColorIndex(), 2);
  EXPECT_EQ(std::dynamic_pointer_cast<ReadingSelectionViewControllerDatasource>(screen->selectionMenuAnswers())
                ->digestColorIndex(digest),
            2);
  EXPECT_FALSE(screen->popController()) << "the menu closes";

  // Deleting it saves; deleting one that is not there still saves and clears.
  d->selectionRemoveDigestOrNote(digest);
  EXPECT_TRUE(screen->readingDataModel()->digests().empty());
  EXPECT_EQ(readFile(readingDataFile(root_)).find(kIshmael), std::string::npos);
  auto stray = DigestModel::alloc()->init();
  fs::remove(readingDataFile(root_));
  d->selectionRemoveDigestOrNote(stray);
  EXPECT_FALSE(readingDataFile(root_).empty()) << "saved all the same";
}

TEST_F(SelectionMenuFixture, TheDigestMenuAsShown) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    TestKit::useProfile(profile);
    if (!show("epub/moby-dick.epub")) GTEST_SKIP() << "corpus absent";
    screen->jumpToPage(pageWith(kIshmael));
    TestKit::runUntilIdle();
    // Words in the middle of the page, so the menu has room above them.
    const char* words = "Whenever I find myself growing grim";
    selectWords(words, 35);
    TestKit::runUntilIdle();
    auto menu = as<ReadingSelectionViewController>(screen->popController());
    ASSERT_TRUE(menu);
    // The menu's own highlight button, which then shows the digest's buttons.
    menu->didAddDigest(nullptr);
    TestKit::advance(1);
    ASSERT_EQ(screen->readingDataModel()->digests().size(), 1u);
    EXPECT_EQ(screen->popController(), menu);
    EXPECT_SNAPSHOT(window, "reader_selection_menu_digest");
    close();
  }
}

TEST_F(SelectionMenuFixture, RecolouringWithoutADigestStoresTheIndexOnly) {
  auto menu = selectIshmael();
  if (!screen) GTEST_SKIP() << "corpus absent";
  ASSERT_TRUE(menu);
  menuDelegate()->selectionDigestColorChanged_digestModel(3, nullptr);
  TestKit::runUntilIdle();
  EXPECT_EQ(hub->userSetting()->digestColorIndex(), 3);
  EXPECT_TRUE(screen->readingDataModel()->digests().empty());
  EXPECT_FALSE(screen->readingView()->isSelectString());
  EXPECT_FALSE(screen->popController());
}

TEST_F(SelectionMenuFixture, CopyConvertsWithTheChineseSwitchAndChangesNothingWithoutText) {
  auto menu = selectIshmael();
  if (!screen) GTEST_SKIP() << "corpus absent";
  auto board = UIPasteboard::generalPasteboard();
  menuDelegate()->selectionCopy(nullptr);
  EXPECT_EQ(S(board->string()), kIshmael);
  EXPECT_FALSE(screen->readingView()->isSelectString());
  EXPECT_FALSE(screen->popController());

  // Neither selection nor digest: the board keeps what it had.
  const NSInteger count = board->changeCount();
  menuDelegate()->selectionCopy(nullptr);
  EXPECT_EQ(board->changeCount(), count);
  EXPECT_EQ(S(board->string()), kIshmael);

  // A digest's text, converted while the book is shown in traditional characters.
  auto digest = DigestModel::alloc()->init();
  digest->setContent(nsstr("简体中文"));
  DocKernelAdapter::setGBToBig5(true);
  menuDelegate()->selectionCopy(digest);
  DocKernelAdapter::setGBToBig5(false);
  EXPECT_EQ(S(board->string()), "簡體中文");
}

TEST_F(SelectionMenuFixture, LookupsTakeTheTermAsGivenAndTheEncyclopediaOverHttps) {
  auto menu = selectIshmael();
  if (!screen) GTEST_SKIP() << "corpus absent";
  auto d = menuDelegate();
  // A term of white space only still opens the dictionary, empty.
  auto blank = DigestModel::alloc()->init();
  blank->setContent(nsstr(" \n\t "));
  d->selectionSearchInEmbededDict(blank);
  TestKit::advance(1);
  auto page = as<QVReferenceLibraryViewController>(screen->presentedViewController());
  ASSERT_TRUE(page);
  EXPECT_EQ(S(page->term()), "");
  page->onClose(nullptr);
  TestKit::advance(1);
  EXPECT_FALSE(screen->presentedViewController()) << "its close button closes it";

  // The encyclopedia page escapes every reserved character of the term.
  auto term = DigestModel::alloc()->init();
  term->setContent(nsstr("  a b&c/ü\n"));
  d->selectionSearchInOnlineWiki(term);
  ASSERT_TRUE(screen->presentedWebURL());
  EXPECT_EQ(S(screen->presentedWebURL()->absoluteString()),
            "https://baike.sorvel.example/search/word?word=a%20b%26c%2F%C3%BC&pic=1&enc=utf8");
  EXPECT_EQ(S(ReadingViewController::encyclopediaURLForTerm(nsstr(""))->absoluteString()),
            "https://baike.sorvel.example/search/word?word=&pic=1&enc=utf8");
  // With neither a digest nor a selection nothing opens.
  EXPECT_FALSE(screen->readingView()->isSelectString());
  auto shown = screen->presentedWebURL();
  d->selectionSearchInOnlineWiki(nullptr);
  EXPECT_EQ(screen->presentedWebURL(), shown);
}

TEST_F(SelectionMenuFixture, ShareSearchAndTheDictionaryPart) {
  auto menu = selectIshmael();
  if (!screen) GTEST_SKIP() << "corpus absent";
  auto d = menuDelegate();
  const bool before = hub->userSetting()->autoShowDict();
  d->readingSelectionViewController_selectionDictAction_expandDict_animations(menu, nullptr, !before, nullptr);
  EXPECT_EQ(hub->userSetting()->autoShowDict(), !before) << "the next menu opens the same way";
  d->selectionShare(menu->digestModel());
  auto payload = SNSShareManager::defaultManager()->sharePayload();
  EXPECT_EQ(NSDictionary_SNSExtend::shareType(payload), SNSShareTypeDigest);
  EXPECT_EQ(NSDictionary_SNSExtend::digestModelToShare(payload), menu->digestModel());
  EXPECT_FALSE(screen->popController());
  SNSShareManager::defaultManager()->reset();

  selectWords(kIshmael, 15);
  TestKit::runUntilIdle();
  d->selectionSearch(nullptr);
  TestKit::runUntilIdle();
  ASSERT_TRUE(screen->searchController());
  EXPECT_EQ(S(screen->searchController()->curKeyWord()), kIshmael);
}

TEST_F(SelectionMenuFixture, DictionaryChooserIsACentredPanelOnTheTablet) {
  auto menu = selectIshmael("ipad");
  if (!screen) GTEST_SKIP() << "corpus absent";
  menuDelegate()->gotoDictSetting(menu);
  TestKit::advance(0.6);
  ASSERT_TRUE(as<QVNavViewController>(screen->modalController()));
  CGRect f = screen->controllerPanel()->frame();
  EXPECT_EQ(f.size.width, 500);
  EXPECT_EQ(f.size.height, 500);
  EXPECT_FALSE(screen->canTapDismissModal());
}

// The chooser's own buttons bring the reader back: pushed on a phone, its
// back button pops it; a panel on a tablet, its close button clears it.
TEST_F(SelectionMenuFixture, DictionaryChooserComesBackToTheReader) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    const bool pad = std::string(profile) == "ipad";
    auto menu = selectIshmael(profile);
    if (!screen) GTEST_SKIP() << "corpus absent";
    menuDelegate()->gotoDictSetting(menu);
    TestKit::advance(0.6);
    Ref<DictSelectViewController> chooser;
    if (pad) {
      auto wrapper = as<QVNavViewController>(screen->modalController());
      ASSERT_TRUE(wrapper);
      chooser = as<DictSelectViewController>(wrapper->topViewController());
    } else {
      chooser = as<DictSelectViewController>(nav->topViewController());
    }
    ASSERT_TRUE(chooser) << "opened from the selection menu";
    EXPECT_FALSE(screen->popController()) << "the menu went first";
    EXPECT_SNAPSHOT(window, "reader_dict_chooser");
    if (pad)
      chooser->onClose(nullptr);
    else
      chooser->onBack(nullptr);
    TestKit::advance(1);
    EXPECT_EQ(nav->topViewController(), screen);
    EXPECT_FALSE(screen->modalController());
    close();
  }
}

// The catalog's export button: a bottom sheet on an upright phone, a panel
// at 40 % of the free height on a tablet; mail goes to the composer with
// the book's notes, cancel only closes.
TEST_F(SelectionMenuFixture, NotesExportChoiceFromTheCatalog) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    const bool pad = std::string(profile) == "ipad";
    auto menu = selectIshmael(profile);
    if (!screen) GTEST_SKIP() << "corpus absent";
    menuDelegate()->readingSelectionViewController_addDigest_animations(menu, menu->digestModel(), nullptr);
    TestKit::runUntilIdle();
    screen->setShowCatalogList(true);
    TestKit::advance(1);
    auto catalog = screen->catalogController();
    ASSERT_TRUE(catalog);
    MailRecorder::reset();
    MailRecorder::setCanSendMail(true);
    for (const char* choice : {"cancel", "mail"}) {
      SCOPED_TRACE(choice);
      catalog->digestViewDidClickExport(nullptr);
      TestKit::advance(1);
      auto chooser = screen->exportNotesViewController();
      ASSERT_TRUE(chooser);
      EXPECT_EQ(screen->modalController(), chooser);
      EXPECT_EQ(chooser->isPopStyle(), pad);
      const CGSize v = screen->view()->bounds().size, c = chooser->view()->bounds().size;
      CGRect f = screen->controllerPanel()->frame();
      EXPECT_EQ(f.origin.x, std::trunc((v.width - c.width) / 2));
      EXPECT_EQ(f.origin.y, std::trunc((pad ? 0.4 : 1.0) * (v.height - c.height)));
      if (std::string(choice) == "cancel") {
        EXPECT_SNAPSHOT(window, "reader_notes_export");
        chooser->onCancel(nullptr);
      } else {
        chooser->onEmail(nullptr);
      }
      TestKit::advance(1);
      EXPECT_FALSE(screen->modalController());
      EXPECT_FALSE(screen->exportNotesViewController());
    }
    ASSERT_EQ(MailRecorder::composers().size(), 1u) << "cancel sends nothing";
    auto mail = MailRecorder::last();
    EXPECT_TRUE(mail->isHTML());
    EXPECT_NE(S(mail->messageBody()).find(kIshmael), std::string::npos) << "the digest is in the mail";
    MailRecorder::finishLast(MFMailComposeResultCancelled);
    MailRecorder::reset();
    close();
  }
}

}  // namespace
