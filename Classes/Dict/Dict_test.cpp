#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Dict/Header/CBDictManager.h"
#include "Classes/Dict/Header/CBPowerWord.h"
#include "Classes/Dict/Header/DictdFile.h"
#include "Classes/Dict/Header/DictSelectViewController.h"
#include "Classes/Dict/Header/QVDictScrollView.h"
#include "Classes/Dict/Header/QVReferenceLibraryViewController.h"
#include "Classes/Dict/Tests/DictFixtures.h"
#include "Classes/TestSupport/Header/TestSandbox.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Media/Header/AudioOutput.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace fs = std::filesystem;
using DictFixtures::make;

namespace {

const std::vector<std::pair<std::string, std::string>> kWhales = {
    {"00-database-short", "Test Whales"},
    {"Whale", "Proper name: the ship's whale."},
    {"whale", "a very large marine mammal"},
    {"鲸", "海洋中最大的哺乳动物"},
};

std::unique_ptr<Dictd::File> OpenMade(const DictFixtures::Made& m, bool dz, Dictd::Error* error, uint16_t chunk = 16) {
  const std::string dict = dz ? DictFixtures::dictzip(m.dict, chunk) : m.dict;
  return Dictd::File::open(m.index, Dictd::memorySource(std::vector<uint8_t>(dict.begin(), dict.end())), dz, error);
}

bool Has(const std::vector<std::string>& entries, const std::string& part) {
  for (const auto& e : entries)
    if (e.find(part) != std::string::npos) return true;
  return false;
}

TEST(DictdFile, ExactThenFoldedInPlainAndDictzip) {
  for (bool dz : {false, true}) {
    SCOPED_TRACE(dz ? "dict.dz" : "dict");
    Dictd::Error error;
    auto f = OpenMade(make(kWhales), dz, &error);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->shortName(), "Test Whales");
    struct Case {
      const char* word;
      std::vector<const char*> has;
      size_t count;
    } cases[] = {
        {"whale", {"marine mammal"}, 1},          // exact wins over the capitalised entry
        {"Whale", {"ship's whale"}, 1},
        {"WHALE", {"marine mammal", "ship's whale"}, 2},  // no exact match: both folded ones
        {"鲸", {"哺乳动物"}, 1},
        {"narwhal", {}, 0},
        {"", {}, 0},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.word);
      const auto found = f->lookup(c.word);
      EXPECT_EQ(found.size(), c.count);
      for (const char* part : c.has) EXPECT_TRUE(Has(found, part)) << part;
    }
  }
}

TEST(DictdFile, DamagedFilesAreRefused) {
  const auto good = make(kWhales);
  // Past the entries' end: a plain file is refused at once; a compressed
  // one states only its chunks, so the entry is found unreadable.
  for (const std::string& index : {"whale\t" + DictFixtures::number(good.dict.size()) + "\tB\n",
                                   "whale\tA\t" + DictFixtures::number(good.dict.size() + 1) + "\n"}) {
    SCOPED_TRACE(index);
    Dictd::Error error = Dictd::Error::none;
    EXPECT_FALSE(OpenMade({index, good.dict}, false, &error));
    EXPECT_EQ(error, Dictd::Error::badIndex);
    auto dz = OpenMade({index, good.dict}, true, &error);
    ASSERT_TRUE(dz);
    EXPECT_TRUE(dz->lookup("whale").empty());
  }
  struct Case {
    const char* what;
    std::string index;
    Dictd::Error error;
  } cases[] = {
      {"not a digit", "whale\tA*\tB\n", Dictd::Error::badIndex},
      {"one field", "whale\n", Dictd::Error::badIndex},
      {"too many digits", "whale\tAAAAAAAAB\tB\n", Dictd::Error::badIndex},
      {"empty word", "\tA\tB\n", Dictd::Error::badIndex},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool dz : {false, true}) {
      Dictd::Error error = Dictd::Error::none;
      DictFixtures::Made m{c.index, good.dict};
      EXPECT_FALSE(OpenMade(m, dz, &error));
      EXPECT_EQ(error, c.error);
    }
  }
  // A dictzip file without its chunk table, cut short, or with a chunk
  // that lies past its end.
  const std::string dz = DictFixtures::dictzip(good.dict, 16);
  std::string noTable = dz;
  noTable[3] = 0;
  std::string pastEnd = dz;
  pastEnd[12 + 4 + 6] = static_cast<char>(0xff);  // first chunk's size
  pastEnd[12 + 4 + 7] = 0x7f;
  for (const std::string& bad : {noTable, dz.substr(0, 20), pastEnd, std::string("plain text, not gzip")}) {
    Dictd::Error error = Dictd::Error::none;
    EXPECT_FALSE(Dictd::File::open(good.index, Dictd::memorySource(std::vector<uint8_t>(bad.begin(), bad.end())), true,
                                   &error));
    EXPECT_EQ(error, Dictd::Error::badDict);
  }
  // A chunk that inflates to less than the index counts on: that entry is
  // left out, the others still read.
  std::string garbled = dz;
  garbled[garbled.size() - 3] ^= 0x55;
  Dictd::Error error;
  auto f = Dictd::File::open(good.index, Dictd::memorySource(std::vector<uint8_t>(garbled.begin(), garbled.end())),
                             true, &error);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->lookup("Whale").size(), 1u);
}

class DictTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    NSBundle::setMainBundlePath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
    root = folder_.emplace("dict_test").path();
    fs::create_directories(root / "user");
    fs::create_directories(root / "system");
    manager = CBDictManager::defaultDictManager();
    manager->setUserFolder((root / "user").string());
    manager->setSystemFolder((root / "system").string());
    // Switches are kept in the user defaults, from test to test too.
    NSUserDefaults::standardUserDefaults()->removeObjectForKey("kDisabledDictionaries"_ns);
  }
  void TearDown() override {
    TestKit::runUntilIdle();
    window = nullptr;
    manager->setUserFolder((root / "none").string());
    manager->setSystemFolder((root / "none").string());
    folder_.reset();
    UITestCase::TearDown();
  }
  void show(const char* profile, const Ref<UIViewController>& screen, CGRect frame) {
    TestKit::useProfile(profile);
    window = TestKit::makeKeyWindow();
    window->setBackgroundColor(UIColor::colorWithWhite_alpha(0.6, 1));
    screen->view()->setFrame(frame);
    window->addSubview(screen->view());
    TestKit::runUntilIdle();
  }
  fs::path root;
  std::optional<test_support::TestFolder> folder_;
  Ref<CBDictManager> manager;
  Ref<UIWindow> window;
};

TEST_F(DictTest, ManagerListsBothFoldersAndSkipsWhatIsSwitchedOff) {
  DictFixtures::writeDictionary((root / "user").string(), "whales", kWhales, true);
  DictFixtures::writeDictionary((root / "system").string(), "gcide", {{"whale", "Any of the larger cetaceans."}});
  DictFixtures::write((root / "system" / "broken.index").string(), "whale\tA\tZZZZ\n");
  DictFixtures::write((root / "system" / "broken.dict").string(), "short");
  manager->reload();
  const auto list = manager->dictionaries();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].name, "Test Whales");
  EXPECT_FALSE(list[0].system);
  EXPECT_EQ(list[1].name, "broken");
  EXPECT_TRUE(list[1].broken);
  EXPECT_EQ(list[2].name, "gcide");
  EXPECT_TRUE(list[2].system);
  auto results = manager->lookupWord("whale");
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].dictionary, "Test Whales");
  EXPECT_EQ(results[1].dictionary, "gcide");
  EXPECT_EQ(manager->lookupWord("whale", true).size(), 1u) << "the system page asks the system folder only";
  manager->setDictionary_enabled(list[0].key, false);
  results = manager->lookupWord("whale");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].dictionary, "gcide");
  // The switch outlives a new scan.
  manager->reload();
  EXPECT_FALSE(manager->dictionaries()[0].enabled);
  // Suspending has no download to hold, and changes no lookup.
  manager->suspendAllTasks();
  EXPECT_TRUE(manager->isSuspended());
  EXPECT_EQ(manager->lookupWord("whale").size(), 1u);
  manager->resumeAllsuspendedTasks();
  EXPECT_FALSE(manager->isSuspended());
}

TEST_F(DictTest, LookupFromTheSelectionMenuShowsMeaningsAndSpeaksTheWord) {
  DictFixtures::writeDictionary((root / "user").string(), "whales", kWhales);
  manager->reload();
  auto word = CBPowerWord::defaultPowerWord();
  word->setWordTable({});
  std::vector<std::string> finished;
  auto observer = NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
      kPowerWordQuerywordFinished, nullptr, nullptr, [&](const Ref<NSNotification>& n) {
        finished.push_back(as<NSString>(n->userInfo()->objectForKey(kPowerWordWordNameKey))->utf8());
      });
  struct Case {
    const char* word;
    const char* meaning;  // nullptr: none found
  } cases[] = {{"Whale", "ship's whale"}, {"WHALE", "marine mammal"}, {"鲸", "哺乳动物"}, {"narwhal", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    word->queryWord(nsstr(c.word));
    TestKit::runUntilIdle();
    ASSERT_TRUE(word->finished());
    EXPECT_EQ(finished.back(), c.word);
    if (c.meaning) {
      ASSERT_TRUE(word->meanings());
      EXPECT_NE(word->meanings()->utf8().find(c.meaning), std::string::npos);
      EXPECT_EQ(word->meanings()->utf8().find(c.word), std::string::npos) << "the repeated headword is dropped";
    } else {
      EXPECT_FALSE(word->meanings());
    }
  }
  NSNotificationCenter::defaultCenter()->removeObserver(observer);
  // The result view: the word, its meaning, and the word spoken aloud.
  word->queryWord("鲸"_ns);
  TestKit::runUntilIdle();
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    TestKit::useProfile(profile);
    window = TestKit::makeKeyWindow();
    window->setBackgroundColor(UIColor::colorWithWhite_alpha(0.2, 1));
    auto view = QVDictScrollView::alloc()->initWithFrame_datasource_delegate(CGRectMake(0, 100, 360, 200), word, {});
    window->addSubview(view);
    TestKit::runUntilIdle();
    EXPECT_EQ(view->wordLabel()->text()->utf8(), "鲸");
    EXPECT_NE(view->meaningLabel()->text()->utf8().find("哺乳动物"), std::string::npos);
    EXPECT_SNAPSHOT(window, "settings_dict_lookup");
    const uint64_t before = AudioOutput::framesWritten();
    TestKit::tap(view->pronounceButton());
    for (int i = 0; i < 20; ++i) {
      TestKit::runUntilIdle();
      TestKit::advance(0.05);
    }
    EXPECT_GT(AudioOutput::framesWritten(), before + AudioOutput::kRate / 10) << "the word is heard";
    view->removeFromSuperview();
  }
  EXPECT_EQ(QVDictScrollView::languageOfWord("鲸"_ns), "zh");
  EXPECT_EQ(QVDictScrollView::languageOfWord("whale"_ns), "en");
}

// The opener of the dictionary screens: what it was asked.
class Opener : public NSObject, public DictSelectViewControllerDelegate, public QVReferenceLibraryViewControllerDelegate {
  NS_CLASS(Opener, NSObject)
 public:
  std::vector<std::string> calls;
  id lastSender;
  void backButtonClicked(const id& sender) override {
    calls.push_back("back");
    lastSender = sender;
  }
  void closeButtonClicked(const id& sender) override {
    calls.push_back("close");
    lastSender = sender;
  }
  void disimissQVReferenceLibraryViewController_animated_completion(const id& page, bool animated,
                                                                   std::function<void()>) override {
    calls.push_back(animated ? "dismiss animated" : "dismiss");
    lastSender = page;
  }
};

Ref<UIButton> ButtonTitled(const Ref<UIView>& root, const std::string& title) {
  if (auto b = as<UIButton>(root); b && b->currentTitle() && b->currentTitle()->utf8() == title) return b;
  for (const auto& sub : root->subviewList())
    if (auto found = ButtonTitled(sub, title)) return found;
  return nullptr;
}

bool HasLabel(const Ref<UIView>& root, const std::string& text) {
  if (auto l = as<UILabel>(root); l && l->text() && l->text()->utf8().find(text) != std::string::npos) return true;
  for (const auto& sub : root->subviewList())
    if (HasLabel(sub, text)) return true;
  return false;
}

std::string L(const char* key) { return NSLocalizedString(NSString::fromUTF8(key), nullptr)->utf8(); }

TEST_F(DictTest, ChooserSwitchesDictionariesAndGoesBackOnPhonesClosesOnTablets) {
  auto opener = Opener::new_();
  struct Case {
    const char* profile;
    CGRect frame;
    const char* button;
    const char* absent;
    const char* answer;
  } cases[] = {
      {"iphone6plus", CGRectMake(0, 0, 414, 736), "STRING_BACK", "STRING_CLOSE", "back"},
      {"ipad", CGRectMake(134, 262, 500, 500), "STRING_CLOSE", "STRING_BACK", "close"},
  };
  // None installed: the chooser says so.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profile);
    auto chooser = std::static_pointer_cast<DictSelectViewController>(DictSelectViewController::alloc()->init());
    show(c.profile, chooser, c.frame);
    EXPECT_TRUE(HasLabel(chooser->view(), L("STRING_DICT_SELECT_NONE")));
    EXPECT_SNAPSHOT(window, "settings_dict_chooser_empty");
  }
  DictFixtures::writeDictionary((root / "user").string(), "whales", kWhales, true);
  DictFixtures::writeDictionary((root / "system").string(), "gcide", {{"whale", "Any of the larger cetaceans."}});
  DictFixtures::write((root / "system" / "broken.index").string(), "whale\tA\tZZZZ\n");
  DictFixtures::write((root / "system" / "broken.dict").string(), "short");
  manager->reload();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profile);
    opener->calls.clear();
    auto chooser = std::static_pointer_cast<DictSelectViewController>(DictSelectViewController::alloc()->init());
    chooser->setDelegate(std::static_pointer_cast<DictSelectViewControllerDelegate>(opener));
    show(c.profile, chooser, c.frame);
    EXPECT_TRUE(HasLabel(chooser->view(), L("STRING_DICT_SELECT_TITLE")));
    ASSERT_EQ(chooser->shownDictionaries().size(), 3u);
    auto whales = ButtonTitled(chooser->view(), "Test Whales");
    auto broken = ButtonTitled(chooser->view(), "broken");
    ASSERT_TRUE(whales && broken);
    EXPECT_TRUE(whales->isSelected());
    EXPECT_FALSE(broken->isEnabled()) << "a damaged dictionary cannot be switched on";
    EXPECT_TRUE(HasLabel(chooser->view(), L("STRING_DICT_DAMAGED")));
    EXPECT_FALSE(ButtonTitled(chooser->view(), L(c.absent)));
    EXPECT_SNAPSHOT(window, "settings_dict_chooser");
    TestKit::tap(whales);
    TestKit::runUntilIdle();
    EXPECT_FALSE(whales->isSelected());
    EXPECT_EQ(manager->lookupWord("Whale").size(), 1u) << "only the system's entry is left";
    TestKit::tap(whales);
    TestKit::runUntilIdle();
    EXPECT_EQ(manager->lookupWord("Whale").size(), 2u);
    TestKit::tap(ButtonTitled(chooser->view(), L(c.button)));
    TestKit::runUntilIdle();
    EXPECT_EQ(opener->calls, std::vector<std::string>{c.answer});
  }
}

TEST_F(DictTest, SystemPageShowsTheSystemEntriesOrSaysThereAreNone) {
  auto opener = Opener::new_();
  DictFixtures::writeDictionary((root / "user").string(), "whales", kWhales);
  DictFixtures::writeDictionary((root / "system").string(), "gcide",
                                {{"00-database-short", "The Collaborative International Dictionary"},
                                 {"leviathan", "A huge sea monster; anything of great size, as a whale."}},
                                true, 32);
  manager->reload();
  struct Case {
    const char* term;
    const char* shows;
    const char* golden;
  } cases[] = {
      {"Leviathan", "huge sea monster", "settings_dict_system"},
      {"鲸", "STRING_DICT_NO_RESULT", "settings_dict_system_none"},  // only in the user's dictionary
  };
  for (const char* profile : {"iphone6plus", "ipad"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(profile) + " " + c.term);
      opener->calls.clear();
      auto page = std::static_pointer_cast<QVReferenceLibraryViewController>(
          QVReferenceLibraryViewController::alloc()->initWithTerm(nsstr(c.term)));
      page->setDelegate(std::static_pointer_cast<QVReferenceLibraryViewControllerDelegate>(opener));
      TestKit::useProfile(profile);
      show(profile, page, TestKit::makeKeyWindow()->bounds());
      EXPECT_FALSE(page->isLookingUp());
      EXPECT_TRUE(HasLabel(page->view(), c.term)) << "titled with the term";
      const std::string shows = std::string(c.shows).rfind("STRING_", 0) == 0 ? L(c.shows) : c.shows;
      EXPECT_TRUE(HasLabel(page->view(), shows));
      EXPECT_SNAPSHOT(window, c.golden);
      TestKit::tap(ButtonTitled(page->view(), L("STRING_CLOSE")));
      TestKit::runUntilIdle();
      EXPECT_EQ(opener->calls, std::vector<std::string>{"dismiss animated"});
      EXPECT_EQ(opener->lastSender, page) << "the page names itself";
    }
  }
  auto blank = QVReferenceLibraryViewController::alloc()->initWithTerm(nullptr);
  ASSERT_TRUE(blank->term());
  EXPECT_EQ(blank->term()->utf8(), "");
}

}  // namespace
