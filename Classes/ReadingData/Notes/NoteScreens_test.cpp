// The notes screens on a signed-in device against the local service: the
// grid, a book's notes, deleting, sharing, opening and exporting, and their
// pictures on iPhone 6 Plus and iPad.
#include <gtest/gtest.h>

#include "Classes/BaseModule/Categories/Header/UIScrollView_FetchDataViews.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/Personal/Notes/Header/UserNoteSummary.h"
#include "Classes/TestSupport/ReadingData/Header/SyncTestSupport.h"
#include "Classes/ReadingData/Notes/Header/NoteScreens.h"
#include "Classes/SNS/Header/EvernoteSDK.h"

namespace {

using sync_test::S;
namespace Fetch = UIScrollView_FetchDataViews;

constexpr char kBook[] = "local-moby";  // a local book: its title travels with the upload

TEST(NoteGrid, Metrics) {
  struct Case {
    CGFloat width;
    bool pad;
    NSInteger columns;
    CGFloat spacing;
  } cases[] = {
      {320, false, 3, 10},  // floor(44 / 4) - 1
      {414, false, 4, 8},
      {280, false, 2, 31},  // 3 columns would leave 0: one fewer
      {60, false, 1, 0},    // narrower than an item: still one column
      {0, false, 1, 0},
      {768, true, 4, 38},  // 5 columns leave 7, under the pad's 15
  };
  for (const auto& c : cases) {
    auto m = UserNoteSummaryViewFlowLayout::metricsForWidth(c.width, c.pad);
    EXPECT_EQ(m.columns, c.columns) << c.width;
    EXPECT_EQ(m.spacing, c.spacing) << c.width;
    EXPECT_EQ(m.inset.top, c.spacing + 2) << c.width;
    EXPECT_EQ(m.inset.left, c.spacing) << c.width;
  }
  auto phone = UserNoteSummaryViewFlowLayout::metricsForWidth(320, false);
  EXPECT_EQ(phone.item.width, 92);
  EXPECT_EQ(phone.item.height, 176);
  EXPECT_EQ(phone.lineSpacing, 20);
  EXPECT_EQ(UserNoteSummaryViewFlowLayout::metricsForWidth(768, true).item.height, 253);
}

TEST(NoteCell, HeightsAndButtons) {
  TestKit::useProfile("iphone6");
  auto none = NSDictionary::of({{"content"_ns, ""_ns}, {"notes"_ns, ""_ns}});
  EXPECT_EQ(UserNoteDetailViewCell::minHeightOfNote_maxWidth(none, 320), 46);
  auto both = NSDictionary::of({{"content"_ns, "quoted"_ns}, {"notes"_ns, "mine"_ns}});
  EXPECT_GT(UserNoteDetailViewCell::minHeightOfNote_maxWidth(both, 320), 46 + 12 + 12);

  auto cell = UserNoteDetailViewCell::alloc()->initWithFrame(CGRectMake(0, 0, 320, 100));
  const CGFloat right = cell->btnShare()->frame().origin.x;
  cell->setOpenButtonHidden(false);
  EXPECT_LT(cell->btnShare()->frame().origin.x, right);
  cell->setOpenButtonHidden(false);
  cell->setOpenButtonHidden(true);
  EXPECT_EQ(cell->btnShare()->frame().origin.x, right) << "back at the bar's right edge";
  // A note without quoted text sits at the top.
  cell->setNoteDetailInfo(NSDictionary::of({{"content"_ns, ""_ns}, {"notes"_ns, "only a note"_ns},
                                            {"create_time"_ns, ""_ns}, {"line_color"_ns, "rgb(116,184,9)"_ns}}));
  EXPECT_TRUE(cell->labelContent()->isHidden());
  EXPECT_FALSE(cell->labelNote()->isHidden());
  EXPECT_EQ(cell->labelNote()->frame().origin.y, 12);
  EXPECT_FALSE(S(cell->labelTime()->text()).empty()) << "an empty time shows now";
}

Ref<DigestModel> Digest(const char* id, int64_t para, const char* text, const char* note) {
  auto d = DigestModel::alloc()->initWithBookWrapper_startPosition_endPosition_content_notes(
      nullptr, {2, para, 3}, {2, para, 20}, nsstr(text), note ? nsstr(note) : nullptr);
  d->setDataId(nsstr(id));
  d->setLineColor(DigestModel::digestLineColorForIndex(para % 4));
  return d;
}

class TitledSource : public SyncReadingSource {
 public:
  QVFlowPosition getSavedFlowPosition() const override { return {}; }
  Ref<QVBookWrapper> syncBookWrapper() const override { return nullptr; }
  Ref<NSString> getBookTitle() override { return "Moby-Dick"_ns; }
  double getPercentForFlowPosition(const QVFlowPosition&) override { return 0; }
};

class NoteScreensTest : public sync_test::SyncTestCase {
 protected:
  void SetUp() override {
    SyncTestCase::SetUp();
    bundle_ = NSBundle::mainBundle()->bundlePath();
    NSDictionary_UserNoteDetail::setTimeTextMaker([](const Ref<NSDate>&) { return "3 minutes ago"_ns; });
    auto& hooks = NoteScreenHooks::shared();
    saved_ = hooks;
    hooks.requestViewChange = [this](int32_t tag, const Ref<NSDictionary>& p) { opened_.push_back({tag, p}); };
    hooks.navigation = [] { return Ref<UINavigationController>(); };
    SNSShareManager::defaultManager()->reset();
    MailRecorder::reset();
    QVAlertViewController::installQueue(
        {[this](const Ref<QVAlertViewController>& a) { alerts_.push_back(a); }, [] { return Ref<QVAlertViewController>(); }});
  }
  void TearDown() override {
    NoteScreenHooks::shared() = saved_;
    SNSShareManager::defaultManager()->reset();
    MailRecorder::reset();
    NSDictionary_UserNoteDetail::setTimeTextMaker(nullptr);
    QVAlertViewController::installQueue({});
    nav_ = nullptr;
    window_ = nullptr;
    SyncTestCase::TearDown();
  }
  // A signed-in device with the app's texts and pictures, one book with
  // three notes uploaded.
  void prepare(const char* profile, const char* name = "A") {
    device(name, profile);
    NSBundle::setMainBundlePath(nsstr(SORVEL_APP_BUNDLE));
    signIn();
    auto m = ReadingDataModel::alloc()->initWithPath(hub()->readingDataFileForBook(nsstr(kBook)));
    m->setBookID(nsstr(kBook));
    m->addDigest(Digest("n1", 1, "Call me Ishmael. Some years ago, never mind how long precisely.", "The opening."));
    m->addDigest(Digest("n2", 2, "Whenever I find myself growing grim about the mouth.", nullptr));
    m->addDigest(Digest("n3", 3, "It is a way I have of driving off the spleen.", "A note of my own, long enough "
                                                                                    "to take two lines on a phone."));
    m->saveDocument();
    TitledSource source;
    hub()->syncManager()->commitReadingData_dataSource_digestItems(m, &source, nullptr);
    settle();
  }
  Ref<UserNoteSummaryViewController> showGrid() {
    window_ = TestKit::makeKeyWindow();
    auto grid = UserNoteSummaryViewController::alloc()->init();
    nav_ = UINavigationController::alloc()->initWithRootViewController(grid);
    nav_->setNavigationBarHidden(true);
    window_->setRootViewController(nav_);
    // The pull-to-refresh header loads once its opening animation ends.
    for (int i = 0; i < 2; ++i) {
      settle();
      TestKit::advance(1);
    }
    settle();
    return grid;
  }
  Ref<UserNoteDetailViewController> topDetail() {
    return nav_ ? as<UserNoteDetailViewController>(nav_->topViewController()) : nullptr;
  }
  Ref<UserNoteDetailViewController> openDetail(const Ref<UserNoteSummaryViewController>& grid) {
    grid->collectionView_didSelectItemAtIndexPath(grid->collectionView(), NSIndexPath::indexPathForItem_inSection(0, 0));
    // The push, the header's opening, the load and the header's closing.
    for (int i = 0; i < 3; ++i) {
      settle();
      TestKit::advance(1);
    }
    settle();
    return topDetail();
  }
  Ref<UserNoteDetailViewCell> noteCell(const Ref<UserNoteDetailViewController>& d, NSInteger row) {
    return as<UserNoteDetailViewCell>(d->collectionView_cellForItemAtIndexPath(
        d->collectionView(), NSIndexPath::indexPathForItem_inSection(row, 2)));
  }

  Ref<UIWindow> window_;
  Ref<UINavigationController> nav_;
  Ref<NSString> bundle_;
  NoteScreenHooks saved_;
  std::vector<std::pair<int32_t, Ref<NSDictionary>>> opened_;
  std::vector<Ref<QVAlertViewController>> alerts_;
};

TEST_F(NoteScreensTest, GridEmptyAndNetworkStates) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    Reachability::setSimulatedStatus(ReachableViaWiFi);
    device(profile, profile);
    NSBundle::setMainBundlePath(nsstr(SORVEL_APP_BUNDLE));
    signIn();
    auto grid = showGrid();
    EXPECT_EQ(grid->notes()->count(), 0u);
    auto title = as<UILabel>(grid->collectionView()->viewWithTag(Fetch::kResultTitleTag));
    ASSERT_TRUE(title) << profile;
    EXPECT_FALSE(title->isHidden());
    EXPECT_EQ(S(title->text()), S(NSLocalizedString("WEB_NOTELIST_EMPTY_TIP1"_ns, nullptr)));
    EXPECT_NE(S(title->text()), "WEB_NOTELIST_EMPTY_TIP1") << "the table has the text";
    EXPECT_SNAPSHOT(window_, "notes_grid_empty");
    Reachability::setSimulatedStatus(NotReachable);
    grid->refreshNotes();
    settle();
    EXPECT_NE(S(title->text()), S(NSLocalizedString("WEB_NOTELIST_EMPTY_TIP1"_ns, nullptr))) << "network texts";
    nav_ = nullptr;
    window_ = nullptr;
  }
}

TEST_F(NoteScreensTest, DeletedOnTheDetailScreenIsGoneFromTheOtherDevice) {
  prepare("iphone6plus");
  auto grid = showGrid();
  ASSERT_EQ(grid->notes()->count(), 1u);
  // Loaded: the pull-to-refresh header has gone back above the grid.
  auto cv = grid->collectionView();
  EXPECT_EQ(grid->refreshing(), 0);
  EXPECT_EQ(cv->contentOffset().y, -cv->contentInset().top);
  EXPECT_SNAPSHOT(window_, "notes_grid");
  auto detail = openDetail(grid);
  ASSERT_TRUE(detail);
  ASSERT_EQ(detail->notes()->count(), 3u);
  EXPECT_EQ(detail->numberOfSectionsInCollectionView(detail->collectionView()), 3);
  EXPECT_SNAPSHOT(window_, "notes_detail");

  // Share, open in book.
  auto cell = noteCell(detail, 0);
  cell->didShareClicked(nullptr);
  auto sns = SNSShareManager::defaultManager();
  ASSERT_EQ(sns->requests().size(), 1u);
  EXPECT_EQ(sns->requests()[0].over.lock(), detail) << "the chooser is shown over the screen";
  EXPECT_EQ(sns->datasource()->currentViewForSNSShare(), detail->view());
  auto share = sns->sharePayload();
  EXPECT_EQ(NSDictionary_SNSExtend::shareType(share), SNSShareTypeDigest);
  EXPECT_EQ(S(as<NSString>(share->objectForKey("book_author"_ns))), "") << "no author, no editor";
  EXPECT_EQ(S(NSDictionary_SNSExtend::bookTitleToShare(share)), "Moby-Dick");
  EXPECT_EQ(S(NSDictionary_SNSExtend::bookIdToShare(share)), kBook);
  ASSERT_TRUE(share->objectForKey("digest_model"_ns));
  EXPECT_EQ(S(NSDictionary_SNSExtend::digestNotesToShare(share)), "The opening.");
  EXPECT_EQ(S(NSDictionary_SNSExtend::digestContentToShare(share)).rfind("Call me Ishmael.", 0), 0u);
  detail->openBookWithBookId_withFlowPos(nsstr(kBook), {2, 1, 3});
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0].first, 4);
  auto pos = as<NSArray>(opened_[0].second->objectForKey("flow_position"_ns));
  EXPECT_EQ(as<NSNumber>(pos->objectAtIndex(1))->longLongValue(), 1);

  // Delete one note: the alert's further button removes it at once.
  cell->didDeleteClicked(nullptr);
  ASSERT_EQ(alerts_.size(), 1u);
  alerts_[0]->dismissBlock()(0);
  EXPECT_EQ(detail->notes()->count(), 2u);
  // Going back commits; the grid is rebuilt with the new count.
  detail->onBackButtonClick(nullptr);
  settle();
  TestKit::advance(1);
  settle();
  EXPECT_EQ(serviceRevision("local", kBook), 2);
  ASSERT_EQ(grid->notes()->count(), 1u);
  EXPECT_EQ(NSDictionary_UserNoteSummary::noteCount(as<NSDictionary>(grid->notes()->objectAtIndex(0))), 2);

  device("B", "ipad");
  signIn();
  auto b = ReadingDataModel::alloc()->initWithPath(hub()->readingDataFileForBook(nsstr(kBook)));
  b->setBookID(nsstr(kBook));
  hub()->syncManager()->updateReadingData(b);
  settle();
  ASSERT_EQ(b->digests().size(), 2u);
  for (const auto& d : b->digests()) EXPECT_NE(S(d->dataId()), "n1");
}

TEST_F(NoteScreensTest, ExportChooserInLandscapeAndOnIPad) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    prepare(profile, profile);
    auto grid = showGrid();
    if (std::string(profile) == "ipad") {
      EXPECT_SNAPSHOT(window_, "notes_grid");
    }
    auto detail = openDetail(grid);
    ASSERT_TRUE(detail) << profile;
    if (std::string(profile) == "iphone6plus") {
      TestKit::rotate(UIDeviceOrientationLandscapeLeft);
      settle();
    } else {
      EXPECT_SNAPSHOT(window_, "notes_detail");
    }
    detail->userNoteDetailActionViewCell_didExportClicked(nullptr, nullptr);
    auto chooser = detail->exportChooser();
    ASSERT_TRUE(chooser) << profile;
    EXPECT_TRUE(chooser->isPopStyle()) << profile;
    const CGSize screen = detail->view()->bounds().size, size = chooser->view()->bounds().size;
    if (std::string(profile) == "iphone6plus") {
      EXPECT_GT(screen.width, screen.height);
    }
    settle();
    TestKit::advance(1);
    settle();
    EXPECT_EQ(detail->exportChooserRect().origin.y, std::trunc(0.4 * (screen.height - size.height))) << profile;
    EXPECT_EQ(detail->exportChooserRect().origin.x, std::trunc((screen.width - size.width) / 2)) << profile;
    EXPECT_SNAPSHOT(window_, "notes_export_chooser");
    detail->exportNotesViewControllerDidCancel();
    settle();
    TestKit::rotate(UIDeviceOrientationPortrait);
    nav_ = nullptr;
    window_ = nullptr;
    settle();
  }
}

}  // namespace

namespace {

TEST_F(NoteScreensTest, ExportByMailAndToTheNoteService) {
  prepare("iphone6plus");
  auto grid = showGrid();
  auto detail = openDetail(grid);
  ASSERT_TRUE(detail);

  // Mail: the composer is filled with the book's subject and an HTML body
  // of every digest, with the screen as its delegate; finishing lets it go.
  detail->userNoteDetailActionViewCell_didExportClicked(nullptr, nullptr);
  ASSERT_TRUE(detail->exportChooser());
  detail->exportNotesViewControllerDidSelectEmail();
  EXPECT_FALSE(detail->exportChooser());
  auto composer = MailRecorder::last();
  ASSERT_TRUE(composer);
  EXPECT_EQ(detail->mailComposer(), composer);
  EXPECT_TRUE(composer->isHTML());
  EXPECT_NE(S(composer->subject()).find("Moby-Dick"), std::string::npos) << S(composer->subject());
  for (const char* text : {"Call me Ishmael.", "growing grim", "driving off the spleen", "The opening."})
    EXPECT_NE(S(composer->messageBody()).find(text), std::string::npos) << text;
  EXPECT_EQ(composer->mailComposeDelegate().lock(), std::static_pointer_cast<MFMailComposeViewControllerDelegate>(detail));
  EXPECT_TRUE(MailRecorder::finishLast(MFMailComposeResultSent));
  EXPECT_FALSE(detail->mailComposer());
  EXPECT_FALSE(composer->mailComposeDelegate().lock());
  EXPECT_TRUE(alerts_.empty());

  // No mail account: the alert asks for one, and no composer is made.
  MailRecorder::setCanSendMail(false);
  detail->userNoteDetailActionViewCell_didExportClicked(nullptr, nullptr);
  detail->exportNotesViewControllerDidSelectEmail();
  EXPECT_EQ(MailRecorder::composers().size(), 1u);
  ASSERT_EQ(alerts_.size(), 1u);
  MailRecorder::setCanSendMail(true);

  // The note service: the screen's helper has the book and every digest,
  // and the export runs from the screen: one note, then the same note.
  EvernoteSession::sharedSession()->logout();
  EvernoteLocalService::shared()->reset();
  detail->userNoteDetailActionViewCell_didExportClicked(nullptr, nullptr);
  detail->exportNotesViewControllerDidSelectEvernote();
  auto helper = detail->evernoteHelper();
  ASSERT_TRUE(helper);
  EXPECT_EQ(helper->viewController(), detail);
  EXPECT_EQ(S(helper->bookId()), kBook);
  EXPECT_EQ(S(helper->bookTitle()), "Moby-Dick");
  ASSERT_TRUE(helper->digests());
  EXPECT_EQ(helper->digests()->count(), 3u);
  TestKit::advance(3);
  detail->userNoteDetailActionViewCell_didExportClicked(nullptr, nullptr);
  detail->exportNotesViewControllerDidSelectEvernote();
  EXPECT_EQ(detail->evernoteHelper(), helper) << "made once and kept";
  TestKit::advance(3);
  EXPECT_EQ(EvernoteLocalService::shared()->calls(EvernoteLocalService::kFindNotes), 2);
  ASSERT_EQ(EvernoteLocalService::shared()->notes().size(), 1u);
  EXPECT_TRUE(EvernoteLocalService::shared()->notes()[0]->active());
  EvernoteSession::sharedSession()->logout();
}

}  // namespace
