// A downloaded book opens on the reading screen from its owned-book row,
// through the coordinator the shell installs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/App/Header/BookShelfShell.h"
#include "Classes/App/Header/CoordinatingMediator.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Library/Header/BookManagerDB.h"
#include "Classes/Personal/OwnedBooks/Header/QVViewController_UserOwnedBookViewCellDelegate.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Classes/TestSupport/ReadingScreen/Header/ReadingScreenTestDevice.h"
#include "Platform/TestKit/Header/TestKit.h"

namespace fs = std::filesystem;

namespace {

constexpr char kSerif[] = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
std::string Corpus(const std::string& name) { return std::string(SORVEL_SOURCE_DIR) + "/../shared/corpus/" + name; }

class RowScreen : public QVViewController, public QVViewController_UserOwnedBookViewCellDelegate {
  NS_CLASS(RowScreen, QVViewController)
 public:
  Ref<RowScreen> init() {
    QVViewController::init();
    return self();
  }
};

class OwnedRowReadingTest : public TestKit::UITestCase {
 protected:
  void SetUp() override {
    UITestCase::SetUp();
    if (!fs::exists(kSerif)) GTEST_SKIP() << "fonts-dejavu-core is needed";
    if (!fs::exists(Corpus("epub/moby-dick.epub"))) GTEST_SKIP() << "no corpus";
    ASSERT_TRUE(reading_screen_test::startReadingDevice("owned-row-reading", SORVEL_APP_BUNDLE, SORVEL_BINARY_DIR, &root_,
                                                        &hub));
    engine_ = true;
    TestKit::useProfile("iphone6plus");
    window = TestKit::makeKeyWindow();
    CoordinatingMediator::resetSharedInstance();
    m = CoordinatingMediator::sharedInstance();
    BookShelfShell::install();
    window->setRootViewController(m->appRootViewController());
    m->requestViewChangeByTag(1);
    TestKit::advance(1.1);
    TestKit::runUntilIdle();
  }
  void TearDown() override {
    if (m) {
      if (auto r = m->readingScreen()) {
        r->prepareCloseBook();
        r->onClose();
      }
      m->animatedCloseBookWithCompletion(nullptr);
    }
    m = nullptr;
    window = nullptr;
    TestKit::runUntilIdle();
    QVViewController_UserOwnedBookViewCellDelegate::setViewChanger(nullptr);
    CoordinatingMediator::resetSharedInstance();
    if (engine_) {
      EXPECT_TRUE(DocKernelAdapter::destroy());
    }
    hub = nullptr;
    AccountManager::resetSharedManager();
    AccountManager::clearMakers();
    BookManagerDB::closeDatabase();
    std::error_code ec;
    fs::remove_all(root_, ec);
    UITestCase::TearDown();
  }
  Ref<AccountManager> hub;
  Ref<UIWindow> window;
  Ref<CoordinatingMediator> m;
  fs::path root_;
  bool engine_ = false;
};

}  // namespace

TEST_F(OwnedRowReadingTest, MobyDickOpensFromItsRow) {
  auto book = hub->bookManager()->importExternalFile_excludeFromBackup(
      NSURL::fileURLWithPath(NSString::fromUTF8(Corpus("epub/moby-dick.epub"))), false);
  ASSERT_TRUE(book);
  book->setDownloadStatus(kDownloadFinished);
  auto screen = RowScreen::new_();
  auto row = PurchasedBookViewCell::alloc()->initWithFrame(CGRectMake(0, 0, 414, 95));
  row->setDelegate(Weak<UserOwnedBookViewCellDelegate>(std::static_pointer_cast<UserOwnedBookViewCellDelegate>(screen)));
  row->buildCell(NSDictionary::of({{"local_book_id"_ns, book->bookID()}, {"title"_ns, book->title()}}));
  EXPECT_EQ(row->bookInfo(), book);
  screen->userOwnedBookViewCellOnActionButtonClick(row);
  TestKit::advance(1);
  TestKit::runUntilIdle();
  ASSERT_TRUE(m->readingScreen());
  EXPECT_TRUE(m->readingScreen()->bookId()->isEqualToString(book->bookID()));
  EXPECT_EQ(m->activeControllerType(), QVViewController_UserOwnedBookViewCellDelegate::kViewChangeTagReading);
}
