// Error reports against the local service: order, answers that are no
// JSON, failures, start-up draining, a relaunch while a report is out; and
// the report panel.

#include <filesystem>
#include <optional>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/Reader/Correction/Header/BookBug.h"
#include "Classes/Reader/Correction/Header/ReportBugViewController.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Classes/TestSupport/Header/TestSandbox.h"
#include "Platform/Foundation/Header/NSPropertyList.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"
#include "Platform/Net/Header/NetEngine.h"
#include "Platform/TestKit/Header/TestKit.h"
#include "Service/Core/Header/ReportBugRoutes.h"
#include "Service/Core/Header/ServiceFixture.h"

namespace {

class CorrectionTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    TestKit::UITestCase::SetUp();
    root_ = sandbox_.emplace("correction-test").path();
    std::filesystem::create_directories(root_ / "Bundle");
    auto info = NSDictionary::of({{"CFBundleIdentifier"_ns, "com.sorvel.reader"_ns},
                                  {"CFBundleShortVersionString"_ns, "2.4"_ns},
                                  {"SorvelDeviceKey"_ns, "correction-test-key"_ns}});
    NSPropertyListSerialization::writePropertyList_toFile(info, nsstr((root_ / "Bundle" / "Info.plist").string()),
                                                          nullptr);
    NSBundle::setMainBundlePath(nsstr((root_ / "Bundle").string()));
    AccountManager::resetSharedManager();
    AccountManager::sharedManager()->postInit();
    service_ = std::make_unique<ServiceFixture>();
    NSUserDefaults::standardUserDefaults()->setObject_forKey(nsstr(service_->baseURL()), kServerCustomURLKey);
    QVServerURL::resetSharedInstance();
    QVServerURL::sharedInstance()->setActiveConfig(QVServerURL::kCustom);
    CorrectionManager::resetSharedManager();
  }
  void TearDown() override {
    settle();
    CorrectionManager::resetSharedManager();
    service_.reset();
    QVServerURL::resetSharedInstance();
    AccountManager::resetSharedManager();
    AccountManager::clearMakers();
    TestKit::UITestCase::TearDown();
    sandbox_.reset();
  }
  // Every request out and answered, and what their answers queued.
  void settle() {
    for (int i = 0; i < 10; ++i) {
      NetEngine::shared().waitUntilIdle();
      TestKit::runUntilIdle();
    }
  }
  static Ref<BookBug> bug(const std::string& reference) {
    auto b = BookBug::new_();
    b->setBookId("B7"_ns);
    b->setBookName("Moby-Dick"_ns);
    b->setRevision("3"_ns);
    b->setPosition(BookBug::positionString(4, 12, 7));
    b->setRefChapter("Loomings"_ns);
    b->setReference(nsstr(reference));
    b->setSuggestion("#typo#\nwhale"_ns);
    b->setConvertcht(true);
    return b;
  }
  std::vector<std::string> sent() {
    std::vector<std::string> out;
    for (const auto& r : ReportBugRoutes::reports(service_->service())) out.push_back(r.reference);
    return out;
  }
  // The references in "Bugs.plist", in order.
  std::vector<std::string> onDisk() {
    std::vector<std::string> out;
    auto data = NSData::dataWithContentsOfFile(AccountManager::bugsFile());
    auto list = CorrectionManager::bugsFromData(data);
    for (NSUInteger i = 0; i < list->count(); ++i)
      out.push_back(list->objectAtIndexAs<BookBug>(i)->reference()->utf8());
    return out;
  }
  void answer(const std::string& mode) { service_->service().setSetting(ReportBugRoutes::kAnswerSetting, mode); }

  std::filesystem::path root_;
  std::optional<test_support::TestSandbox> sandbox_;
  std::unique_ptr<ServiceFixture> service_;
};

TEST_F(CorrectionTest, NewRecordNamesTheAppAndFieldsGoOutInOrder) {
  auto b = BookBug::new_();
  EXPECT_EQ(b->app()->utf8(), "索维阅读 for iOS 2.4");
  EXPECT_TRUE(b->deviceId() && b->deviceId()->length() > 0);
  EXPECT_TRUE(b->userId());

  int completions = 0;
  id status;
  CorrectionManager::sharedManager()->reportBug_completion_failed(
      bug("first"), [&](const id& s) { ++completions, status = s; }, [] { ADD_FAILURE() << "failed"; });
  settle();
  EXPECT_EQ(completions, 1);
  auto n = std::dynamic_pointer_cast<NSNumber>(status);
  ASSERT_TRUE(n);
  EXPECT_EQ(n->intValue(), 0);
  auto reports = ReportBugRoutes::reports(service_->service());
  ASSERT_EQ(reports.size(), 1u);
  const auto& r = reports[0];
  EXPECT_EQ(r.fieldOrder, "app,bookid,bookname,revision,position,ref_chapter,reference,suggestion,convertcht");
  EXPECT_EQ(r.position, "(4,12,7)");
  EXPECT_EQ(r.refChapter, "Loomings");
  EXPECT_EQ(r.suggestion, "#typo#\nwhale");
  EXPECT_EQ(r.convertcht, "1");
  EXPECT_FALSE(r.deviceId.empty());  // the session cookies went along
  EXPECT_TRUE(onDisk().empty());
}

TEST_F(CorrectionTest, QuickSecondReportWaitsAndFollows) {
  auto m = CorrectionManager::sharedManager();
  int failed = 0;
  m->reportBug_completion_failed(bug("one"), nullptr, nullptr);
  m->reportBug_completion_failed(bug("two"), nullptr, [&] { ++failed; });
  EXPECT_EQ(failed, 1);  // told at once that it waits
  // Both are on disk while the first is out.
  EXPECT_EQ(onDisk(), (std::vector<std::string>{"one", "two"}));
  settle();
  EXPECT_EQ(sent(), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(m->bugs()->count(), 0u);
  EXPECT_TRUE(onDisk().empty());
}

// What becomes of a report by the service's answer.
TEST_F(CorrectionTest, AnswersDecideWhetherTheReportStays) {
  struct Case {
    const char* name;
    std::string mode;
    bool stopService;
    bool kept;
  };
  for (const Case& c : {Case{"no JSON", "text", false, true}, Case{"service gone", "", true, true},
                        Case{"error status", "status:3", false, false}}) {
    SCOPED_TRACE(c.name);
    CorrectionManager::resetSharedManager();
    std::filesystem::remove(AccountManager::bugsFile()->utf8());
    answer(c.mode);
    if (c.stopService) service_->service().stop();
    auto m = CorrectionManager::sharedManager();
    m->bugs()->addObject(bug("older"));
    m->save();
    int completions = 0, failures = 0;
    m->reportBug_completion_failed(bug("this"), [&](const id&) { ++completions; }, [&] { ++failures; });
    settle();
    EXPECT_EQ(failures, c.kept ? 1 : 0);
    EXPECT_EQ(completions, c.kept ? 0 : 1);
    EXPECT_FALSE(m->isSendingBookBug());
    if (c.kept) {
      // Kept at the end of the saved list; a failure stops the draining.
      EXPECT_EQ(onDisk(), (std::vector<std::string>{"older", "this"}));
    } else {
      // Delivered; the waiting one followed.
      EXPECT_TRUE(onDisk().empty());
    }
    if (c.stopService) {
      service_ = std::make_unique<ServiceFixture>();
      NSUserDefaults::standardUserDefaults()->setObject_forKey(nsstr(service_->baseURL()), kServerCustomURLKey);
      QVServerURL::resetSharedInstance();
      QVServerURL::sharedInstance()->setActiveConfig(QVServerURL::kCustom);
    }
  }
}

TEST_F(CorrectionTest, StartUpSendsTheOldestAndARelaunchMidAttemptKeepsIt) {
  {
    auto m = CorrectionManager::sharedManager();
    for (const char* r : {"a", "b", "c"}) m->bugs()->addObject(bug(r));
    m->save();
  }
  // A relaunch: the list comes from the file; the first report is out.
  CorrectionManager::resetSharedManager();
  answer("text");
  auto m = CorrectionManager::sharedManager();
  ASSERT_EQ(m->bugs()->count(), 3u);
  m->reportBugs();
  EXPECT_TRUE(m->isSendingBookBug()) << m->bugs()->count();
  // Quitting now would lose nothing: the file still holds it.
  EXPECT_EQ(onDisk(), (std::vector<std::string>{"a", "b", "c"}));
  CorrectionManager::resetSharedManager();
  EXPECT_EQ(CorrectionManager::sharedManager()->bugs()->count(), 3u);
  settle();
  // Only the oldest was tried; it failed and went to the end.
  EXPECT_EQ(ReportBugRoutes::reports(service_->service()).size(), 1u);

  // Once the service answers, each delivery sends the next.
  CorrectionManager::resetSharedManager();
  answer("");
  CorrectionManager::sharedManager()->reportBugs();
  settle();
  EXPECT_EQ(sent(), (std::vector<std::string>{"a", "b", "c", "a"}));
  EXPECT_TRUE(onDisk().empty());
}

TEST_F(CorrectionTest, DamagedListLoadsWhatIsReadable) {
  const std::string plist =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><array>"
      "<dict><key>reference</key><string>kept</string><key>convertcht</key><true/></dict>"
      "<string>stray</string>"
      "<dict><key>reference</key><integer>5</integer><key>bookId</key><string>B</string></dict>"
      "</array></plist>";
  auto list = CorrectionManager::bugsFromData(NSData::dataWithBytes_length(plist.data(), plist.size()));
  ASSERT_EQ(list->count(), 2u);
  EXPECT_EQ(list->objectAtIndexAs<BookBug>(0)->reference()->utf8(), "kept");
  EXPECT_TRUE(list->objectAtIndexAs<BookBug>(0)->convertcht());
  EXPECT_FALSE(list->objectAtIndexAs<BookBug>(1)->reference());
  EXPECT_EQ(list->objectAtIndexAs<BookBug>(1)->bookId()->utf8(), "B");
  for (const std::string bytes : {std::string("garbage"), plist.substr(0, 60), std::string()})
    EXPECT_EQ(CorrectionManager::bugsFromData(NSData::dataWithBytes_length(bytes.data(), bytes.size()))->count(), 0u);
}

// ------------------------------------------------------------------ panel

class PanelListener : public ReportBugViewControllerDelegate {
 public:
  std::vector<Ref<BookBug>> reported;
  int closes = 0;
  void reportBugViewControllerDidClickCloseButton(const Ref<ReportBugViewController>&) override { ++closes; }
  void reportBUgViewController_reportBug(const Ref<ReportBugViewController>&, const Ref<BookBug>& b) override {
    reported.push_back(b);
  }
};

class ReportPanelTest : public CorrectionTest {
 protected:
  void SetUp() override {
    CorrectionTest::SetUp();
    NSBundle::setMainBundlePath(nsstr(SORVEL_APP_BUNDLE));
    QVAlertViewController::installQueue({[this](const Ref<QVAlertViewController>& a) { alerts.push_back(a); },
                                         [this]() -> Ref<QVAlertViewController> {
                                           return alerts.empty() ? nullptr : alerts.back();
                                         }});
  }
  void TearDown() override {
    QVAlertViewController::installQueue({});
    CorrectionTest::TearDown();
  }
  Ref<ReportBugViewController> open() {
    auto b = bug("Call me Ishmael. Some years ago, never mind how long precisely, having little or no money");
    b->setSuggestion("old"_ns);
    auto panel = ReportBugViewController::alloc()->initWithBug(b);
    panel->setDelegate(listener);
    (void)panel->view();
    return panel;
  }
  std::vector<Ref<QVAlertViewController>> alerts;
  std::shared_ptr<PanelListener> listener = std::make_shared<PanelListener>();
};

TEST_F(ReportPanelTest, TickedKindsAndTextMakeTheSuggestion) {
  auto panel = open();
  panel->bugTypeButtonClicked(panel->bugTypeButton(2));
  panel->bugTypeButtonClicked(panel->bugTypeButton(4));
  panel->bugTypeButtonClicked(panel->bugTypeButton(1));
  panel->bugTypeButtonClicked(panel->bugTypeButton(1));  // ticked and unticked
  panel->suggestionTextView()->setText("  abc \n"_ns);
  panel->submitButtonClicked(nullptr);
  ASSERT_EQ(listener->reported.size(), 1u);
  const std::string k2 = panel->bugTypeButton(2)->titleForState(UIControlStateNormal)->utf8();
  const std::string k4 = panel->bugTypeButton(4)->titleForState(UIControlStateNormal)->utf8();
  EXPECT_FALSE(k2.empty());
  EXPECT_EQ(listener->reported[0]->suggestion()->utf8(), "#" + k2 + "#\n#" + k4 + "#\nabc");
  EXPECT_TRUE(alerts.empty());
}

TEST_F(ReportPanelTest, BlankTextAlertsAndSendsNothing) {
  auto panel = open();
  for (const char* text : {"", "   \n\t "}) {
    panel->suggestionTextView()->setText(nsstr(text));
    panel->submitButtonClicked(nullptr);
  }
  EXPECT_TRUE(listener->reported.empty());
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_EQ(panel->bug()->suggestion()->utf8(), "old");
  panel->closeButtonClicked(nullptr);
  EXPECT_EQ(listener->closes, 1);
}

TEST_F(ReportPanelTest, CloseReadsCancelOnPhonesAndTheLayoutHolds) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    TestKit::useProfile(profile);
    auto panel = open();
    const bool pad = std::string(profile) == "ipad";
    auto want = NSLocalizedString(pad ? "STRING_CORRECT_CLOSE"_ns : "STRING_CORRECT_CANCEL"_ns, ""_ns);
    EXPECT_EQ(panel->closeButton()->titleForState(UIControlStateNormal)->utf8(), want->utf8());
    EXPECT_EQ(panel->supportedInterfaceOrientations(),
              pad ? UIInterfaceOrientationMaskAll : UIInterfaceOrientationMaskPortrait);
    const CGFloat W = pad ? 450 : 414;
    const CGFloat column = std::round((W - 32) * 0.5);
    EXPECT_DOUBLE_EQ(panel->bugTypeButton(1)->frame().size.width, column);
    EXPECT_DOUBLE_EQ(panel->bugTypeButton(2)->frame().origin.x, column + 20);
    EXPECT_DOUBLE_EQ(panel->bugTypeButton(3)->frame().origin.x, panel->bugTypeButton(1)->frame().origin.x);
    const CGRect label = panel->originalTextLabel()->frame();
    EXPECT_DOUBLE_EQ(label.size.width, pad ? 416 : 286);
    EXPECT_GE(label.size.height, 21);
    EXPECT_LE(label.size.height, 64);
    EXPECT_DOUBLE_EQ(panel->originalTextContainerView()->frame().size.height, label.size.height + 16);
    panel->bugTypeButtonClicked(panel->bugTypeButton(2));
    auto window = TestKit::makeKeyWindow();
    panel->view()->setFrame(CGRectMake(0, 0, W, pad ? 500 : 736));
    window->addSubview(panel->view());
    TestKit::runUntilIdle();
    EXPECT_SNAPSHOT(panel->view(), "report_bug_panel");
    panel->view()->removeFromSuperview();
  }
}

}  // namespace
