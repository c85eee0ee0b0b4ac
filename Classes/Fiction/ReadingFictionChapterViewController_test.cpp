// The serial chapter list over the local book service: loading, failing
// and retrying, sections of 100, each row's state, and a tapped chapter
// opening the reader (adding the serial first when the library lacks it).
#include "Classes/Fiction/Header/ReadingFictionChapterViewController.h"

#include <gtest/gtest.h>

#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/Fiction/Header/ReadingFictionModel.h"
#include "Classes/TestSupport/Fiction/Header/SerialTestDevice.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Foundation/Header/SystemProfile.h"
#include "Platform/Net/Header/Reachability.h"

namespace {

std::string S(const Ref<NSString>& s) { return s ? s->utf8() : std::string(); }
std::string L(const char* key) { return S(NSLocalizedString(NSString::fromUTF8(key), nullptr)); }

class Closer : public NSObject, public ReadingFictionChapterViewControllerDelegate {
  NS_CLASS(Closer, NSObject)
 public:
  int closes = 0;
  void readingFictionChapterViewControllerBackButtonClick(const Ref<UIViewController>&) override { ++closes; }
};

class ChapterListTest : public SerialTestDevice {
 protected:
  void SetUp() override {
    SerialTestDevice::SetUp();
    Reachability::setSimulatedStatus(ReachableViaWiFi);
    ReadingFictionChapterViewController::setViewChanger([this](int32_t tag, const Ref<NSDictionary>& p) {
      opened.push_back({tag, p});
    });
  }
  void TearDown() override {
    ReadingFictionChapterViewController::setViewChanger(nullptr);
    QVAlertViewController::installQueue({});
    Reachability::setSimulatedStatus(ReachableViaWiFi);
    list = nullptr;
    SerialTestDevice::TearDown();
  }
  Ref<ReadingFictionChapterViewController> open(const char* fiction, CGRect frame = CGRectMake(0, 0, 414, 736)) {
    list = ReadingFictionChapterViewController::alloc()->initWithBookId(NSString::fromUTF8(fiction));
    list->view()->setFrame(frame);
    list->view()->layoutIfNeeded();
    settle();
    TestKit::advance(1);  // past the progress message's fading
    return list;
  }
  Ref<ReadingFictionSelectChapterSectionCell> header(NSInteger k) {
    return std::dynamic_pointer_cast<ReadingFictionSelectChapterSectionCell>(
        list->tableView_viewForHeaderInSection(list->tableView(), k));
  }
  Ref<ReadingFictionChapterCell> row(NSInteger section, NSInteger r) {
    return std::dynamic_pointer_cast<ReadingFictionChapterCell>(
        list->tableView_cellForRowAtIndexPath(list->tableView(), NSIndexPath::indexPathForRow_inSection(r, section)));
  }
  bool loading() const { return UIView_QVExtend::qvIsShowingHUD(list->view()); }
  struct Opened {
    int32_t tag;
    Ref<NSDictionary> parameters;
  };
  std::vector<Opened> opened;
  Ref<ReadingFictionChapterViewController> list;
};

TEST_F(ChapterListTest, SectionsOfAHundredTheFirstOpen) {
  SerialRoutes::makeGeneratedSerial(service->service(), 31, 250);
  open("31");
  ASSERT_FALSE(list->tableView()->isHidden());
  EXPECT_TRUE(list->retryButton()->isHidden());
  EXPECT_FALSE(loading());
  auto t = [](long long a, long long b) {
    return S(NSString::stringWithFormat(NSLocalizedString("READING_FICTION_SELECT_CHAPTER_SECTION_TITLE"_ns, nullptr), a, b));
  };
  const std::vector<std::string> titles = {t(1, 100), t(101, 200), t(201, 250)};
  ASSERT_EQ(list->numberOfSectionsInTableView(list->tableView()), 3);
  for (NSInteger k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    auto h = header(k);
    ASSERT_TRUE(h);
    EXPECT_EQ(S(h->labelTitle()->text()), titles[k]);
    EXPECT_TRUE(h->checkBox()->isHidden());
    EXPECT_EQ(h->imageArrow()->isHighlighted(), k == 0);
    EXPECT_EQ(list->tableView_numberOfRowsInSection(list->tableView(), k), k == 0 ? 100 : 0);
  }
  // Section titles toggle their sections; the last holds what is left.
  header(2)->onTitleClicked(nullptr);
  EXPECT_EQ(list->tableView_numberOfRowsInSection(list->tableView(), 2), 50);
  header(0)->onTitleClicked(nullptr);
  EXPECT_EQ(list->tableView_numberOfRowsInSection(list->tableView(), 0), 0);
  EXPECT_EQ(S(row(2, 49)->labelTitle()->attributedText()->string()), "Chapter 250");
  // Back asks the delegate to close the list.
  auto closer = Closer::new_();
  list->setDelegate(Weak<ReadingFictionChapterViewControllerDelegate>(closer));
  list->onBackClicked(nullptr);
  EXPECT_EQ(closer->closes, 1);
}

TEST_F(ChapterListTest, EachRowShowsItsChaptersState) {
  SerialRoutes::makeGeneratedSerial(service->service(), 32, 6);
  open("32");
  auto m = list->fictionModel();
  ASSERT_EQ(m->fictionChapterCount(), 6);
  // Chapter 1 is free; 2 and 3 bought; 3 and 4 on the device.
  hub->bookManager()->addPurchasedChapters_withBookId(NSArray::of({m->fictionChapterIDByIndex(1), m->fictionChapterIDByIndex(2)}),
                                                      "32"_ns);
  m->setChapterOnLocal(0, true);
  m->setChapterOnLocal(2, true);
  m->setChapterOnLocal(3, true);
  struct Case {
    NSInteger chapter;
    int32_t status;
    const char* text;  // nullptr: the lock
  };
  const Case cases[] = {
      {0, ReadingFictionChapterCell::kStatusFree, "READING_FICTION_CHAPTERS_FREE"},
      {1, ReadingFictionChapterCell::kStatusPaid, "READING_FICTION_CHAPTERS_PAID"},
      {2, ReadingFictionChapterCell::kStatusPaid, "READING_FICTION_CHAPTERS_PAID"},
      {3, ReadingFictionChapterCell::kStatusDownloaded, "READING_FICTION_CHAPTERS_DOWNLOADED"},
      {4, ReadingFictionChapterCell::kStatusLocked, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chapter);
    auto cell = row(0, c.chapter);
    ASSERT_TRUE(cell);
    cell->setFrame(CGRectMake(0, 0, 414, 56));
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->showStatus(), c.status);
    EXPECT_EQ(cell->imageLock()->isHidden(), c.text != nullptr);
    EXPECT_EQ(cell->labelPaid()->isHidden(), c.text == nullptr);
    if (c.text) EXPECT_EQ(S(cell->labelPaid()->text()), L(c.text));
    // The title ends before the state, whichever shows.
    const CGRect end = c.text ? cell->labelPaid()->frame() : cell->imageLock()->frame();
    EXPECT_LE(CGRectGetMaxX(cell->labelTitle()->frame()) + 15, end.origin.x + 0.5);
  }
  // Values out of the table change nothing; 0 shows neither.
  auto cell = row(0, 4);
  cell->setShowStatus(9);
  EXPECT_EQ(cell->showStatus(), ReadingFictionChapterCell::kStatusLocked);
  cell->setShowStatus(ReadingFictionChapterCell::kStatusNone);
  EXPECT_TRUE(cell->imageLock()->isHidden());
  EXPECT_TRUE(cell->labelPaid()->isHidden());
}

TEST_F(ChapterListTest, FailingRetryingAndLoading) {
  open("404");
  EXPECT_FALSE(list->retryButton()->isHidden()) << "no such serial";
  EXPECT_TRUE(list->tableView()->isHidden());
  EXPECT_FALSE(loading());
  EXPECT_EQ(S(list->retryButton()->titleForState(UIControlStateNormal)), L("STRING_RETRY"));
  // The retry starts a new fetch: the progress text, then the list.
  SerialRoutes::makeGeneratedSerial(service->service(), 404, 3);
  auto before = list->fictionModel();
  list->onRetryClicked(nullptr);
  EXPECT_NE(list->fictionModel(), before);
  settle();
  EXPECT_TRUE(list->retryButton()->isHidden());
  EXPECT_FALSE(list->tableView()->isHidden());
  EXPECT_EQ(list->tableView_numberOfRowsInSection(list->tableView(), 0), 3);
  // A start notice shows the progress text and hides the rest.
  list->didGetFictionInfoStart(nullptr);
  TestKit::runUntilIdle();
  EXPECT_TRUE(loading());
  EXPECT_TRUE(list->tableView()->isHidden());
  EXPECT_TRUE(list->retryButton()->isHidden());
}

TEST_F(ChapterListTest, AServiceWithoutChaptersGivesAnEmptyTable) {
  SerialRoutes::makeGeneratedSerial(service->service(), 33, 0);
  open("33");
  EXPECT_EQ(list->numberOfSectionsInTableView(list->tableView()), 0);
  EXPECT_TRUE(list->retryButton()->isHidden());
}

TEST_F(ChapterListTest, ATappedChapterOpensTheReader) {
  SerialRoutes::makeGeneratedSerial(service->service(), 34, 150);
  std::vector<Ref<QVAlertViewController>> alerts;
  QVAlertViewController::installQueue({[&](const Ref<QVAlertViewController>& a) { alerts.push_back(a); },
                                       [&]() -> Ref<QVAlertViewController> { return nullptr; }});
  open("34");
  auto expectOpenedAt = [&](long long chapter) {
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].tag, 4);
    auto p = opened[0].parameters;
    EXPECT_EQ(S(p->objectForKeyAs<NSString>("book_id"_ns)), "34");
    auto at = p->objectForKeyAs<NSArray>("flow_position"_ns);
    ASSERT_TRUE(at && at->count() == 3);
    EXPECT_EQ(as<NSNumber>(at->objectAtIndex(0))->longLongValue(), chapter);
    EXPECT_EQ(as<NSNumber>(at->objectAtIndex(1))->longLongValue(), 0);
    EXPECT_EQ(as<NSNumber>(at->objectAtIndex(2))->longLongValue(), 0);
    EXPECT_TRUE(as<NSNumber>(p->objectForKey("opened_from_no_cover"_ns))->boolValue());
    opened.clear();
  };
  // Not in the library and offline: the network alert, nothing added.
  Reachability::setSimulatedStatus(NotReachable);
  list->tableView_didSelectRowAtIndexPath(list->tableView(), NSIndexPath::indexPathForRow_inSection(11, 0));
  settle();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(S(alerts[0]->message()), L("STRING_NETWORK_ALERT_MESSAGE"));
  EXPECT_EQ(S(alerts[0]->cancelButtonTitle()), L("STRING_OK"));
  EXPECT_TRUE(opened.empty());
  EXPECT_FALSE(hub->bookManager()->getBookInfoByBookID("34"_ns));
  // Online: added to the library, then the reader opens at chapter 12.
  Reachability::setSimulatedStatus(ReachableViaWiFi);
  list->didFreeChapterSelected(11);
  EXPECT_TRUE(loading()) << "opening";
  settle();
  TestKit::advance(1);
  EXPECT_FALSE(loading());
  auto book = hub->bookManager()->getBookInfoByBookID("34"_ns);
  ASSERT_TRUE(book);
  EXPECT_EQ(book->downloadStatus(), 5);
  expectOpenedAt(11);
  // In the library now: chapter 121 opens at once, even offline.
  Reachability::setSimulatedStatus(NotReachable);
  header(1)->onTitleClicked(nullptr);
  list->tableView_didSelectRowAtIndexPath(list->tableView(), NSIndexPath::indexPathForRow_inSection(20, 1));
  expectOpenedAt(120);
  // Outside the contents: nothing.
  list->didFreeChapterSelected(150);
  list->didFreeChapterSelected(-1);
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(alerts.size(), 1u);
}

TEST_F(ChapterListTest, ADownloadedBookThatIsNoSerialOpensNothing) {
  SerialRoutes::makeGeneratedSerial(service->service(), 35, 3);
  auto book = BookInfo::alloc()->init();
  book->setBookID("35"_ns);
  book->setTitle("A book"_ns);
  book->setDownloadStatus(5);
  ASSERT_TRUE(hub->bookManager()->addStoreBookInfo(book));
  open("35");
  list->didFreeChapterSelected(1);
  settle();
  EXPECT_TRUE(opened.empty());
}

TEST_F(ChapterListTest, Snapshots) {
  SystemProfile::setPreferredLanguages({"zh-Hans"});
  NSBundle::mainBundle()->flushLocalizedStrings();
  SerialRoutes::makeGeneratedSerial(service->service(), 36, 130);
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    TestKit::useProfile(profile);
    auto window = TestKit::makeKeyWindow();
    const CGRect frame = std::string(profile) == "ipad" ? CGRectMake(0, 0, 540, 620) : window->bounds();
    // Failed, then loading, then shown with states.
    open("missing", frame);
    window->addSubview(list->view());
    list->view()->layoutIfNeeded();
    EXPECT_SNAPSHOT(list->view(), "fiction_chapters_failed");
    list->view()->removeFromSuperview();
    open("36", frame);
    hub->bookManager()->addPurchasedChapters_withBookId(
        NSArray::of({list->fictionModel()->fictionChapterIDByIndex(1), list->fictionModel()->fictionChapterIDByIndex(2)}),
        "36"_ns);
    list->fictionModel()->setChapterOnLocal(3, true);
    list->tableView()->reloadData();
    window->addSubview(list->view());
    list->view()->layoutIfNeeded();
    list->tableView()->layoutIfNeeded();
    EXPECT_SNAPSHOT(list->view(), "fiction_chapters");
    list->didGetFictionInfoStart(nullptr);
    TestKit::runUntilIdle();
    TestKit::advance(0.6);  // the progress message shows after its grace time
    list->view()->layoutIfNeeded();
    EXPECT_SNAPSHOT(list->view(), "fiction_chapters_loading");
    list->view()->removeFromSuperview();
  }
  SystemProfile::setPreferredLanguages({"en"});
  NSBundle::mainBundle()->flushLocalizedStrings();
}

}  // namespace
