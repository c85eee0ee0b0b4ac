// The owned-book rows and their screen's handling against the local
// service: the button of every download state, the action of every state
// per row kind, getting the product (and the unsupported-format
// question), adding a serial, hiding a purchase, the download notices.
#include "Classes/Personal/OwnedBooks/Header/UserOwnedBookViewCell.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Classes/BaseModule/Categories/Header/QVUtility.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Controls/Header/QVProgressHUD.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/BaseModule/Resources/Header/QVLayoutBase.h"
#include "Classes/Cloud/Header/RecordingCloudQueues.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Personal/OwnedBooks/Header/QVViewController_UserOwnedBookViewCellDelegate.h"
#include "Classes/Purchase/Header/RecordingDownloadManager.h"
#include "Classes/Purchase/Header/StorePurchaseTask.h"
#include "Classes/Store/Header/WebPageViewController.h"
#include "Classes/TestSupport/Header/TestAlertQueue.h"
#include "Classes/TestSupport/Personal/Header/PersonalServiceTestCase.h"
#include "Platform/UIKit/Header/UIApplication.h"
#include "Service/Core/Header/PurchaseRoutes.h"
#include "Service/Core/Header/SerialRoutes.h"
#include "Service/Core/Header/StoreBookRoutes.h"

namespace {

using namespace personal_test;

std::string L(const char* key) { return S(NSLocalizedString(NSString::fromUTF8(key), nullptr)); }
Ref<NSString> N(const std::string& s) { return NSString::fromUTF8(s); }

std::string Hex(const Ref<UIColor>& c) {
  CGFloat r = 0, g = 0, b = 0, a = 0;
  if (!c || !c->getRed_green_blue_alpha(&r, &g, &b, &a)) return "?";
  char out[16];
  std::snprintf(out, sizeof out, "%d,%d,%d", int(std::lround(r * 255)), int(std::lround(g * 255)), int(std::lround(b * 255)));
  return out;
}

// A screen of rows: the rows it shows are the visible ones.
class RowsScreen : public QVViewController, public QVViewController_UserOwnedBookViewCellDelegate {
  NS_CLASS(RowsScreen, QVViewController)
 public:
  Ref<RowsScreen> init() {
    QVViewController::init();
    return self();
  }
  Ref<UserOwnedBookViewCell> cellForNotification(const Ref<NSNotification>& note) override {
    auto book = note && note->userInfo() ? as<BookInfo>(note->userInfo()->objectForKey(kDownloadBookInfoKey)) : nullptr;
    for (auto& c : visible)
      if (book && c->bookInfo() == book) return c;
    return nullptr;
  }
  void hideBookFinish(const Ref<NSDictionary>& counts) override { hidden.push_back(counts); }
  std::vector<Ref<UserOwnedBookViewCell>> visible;
  std::vector<Ref<NSDictionary>> hidden;
};

using AlertQueue = test_support::TestAlertQueue;

// The cloud-space queue, recording what it is handed.
class CloudQueue : public RecordingLocalBookDownloadManager {
  NS_CLASS(CloudQueue, RecordingLocalBookDownloadManager)
 public:
  bool addTransferWithBookInfo(const Ref<BookInfo>& book) override {
    added.push_back(book ? S(book->bookID()) : "");
    return true;
  }
  std::vector<std::string> added;
};

class OwnedRowsTest : public PersonalServiceTestCase {
 protected:
  void SetUp() override {
    PersonalServiceTestCase::SetUp();
    BookManager::registerWithAccountManager();
    alerts = AlertQueue::install();
    VelcoinPurchaseTask::setRecordOnly(true);
    VelcoinPurchaseTask::clearStartedTasks();
    QVViewController_UserOwnedBookViewCellDelegate::setViewChanger(
        [this](int32_t tag, const Ref<NSDictionary>& p) {
          opened.push_back(std::to_string(tag) + ":" + S(as<NSString>(p ? p->objectForKey("book_id"_ns) : nullptr)));
        });
  }
  void TearDown() override {
    settle();
    if (screen) screen->removeDownloadNotification();
    screen = nullptr;
    nav = nullptr;
    window = nullptr;
    QVViewController_UserOwnedBookViewCellDelegate::setViewChanger(nullptr);
    QVAlertViewController::installQueue({});
    VelcoinPurchaseTask::clearStartedTasks();
    VelcoinPurchaseTask::setRecordOnly(false);
    queue = nullptr;
    cloudQueue = nullptr;
    PersonalServiceTestCase::TearDown();
  }
  // Signs in (or not), installs the recording queues and shows the screen.
  void start(bool signedIn = true, const char* profile = "iphone6plus") {
    TestKit::useProfile(profile);
    if (signedIn) user = signIn();
    lib = hub()->bookManager();
    ASSERT_TRUE(lib);
    queue = RecordingDownloadManager::new_();
    cloudQueue = CloudQueue::new_();
    lib->setDownloadManager(queue);
    lib->setLocalDownloadManager(cloudQueue);
    window = TestKit::makeKeyWindow();
    screen = RowsScreen::new_();
    nav = UINavigationController::alloc()->initWithRootViewController(screen);
    // The rows' screens draw their own bar; the rows start at the top.
    nav->setNavigationBarHidden(true);
    window->setRootViewController(nav);
    window->layoutIfNeeded();
    screen->view()->setBackgroundColor(UIColor::colorWithWhite_alpha(0.94, 1));
    screen->addDownloadNotification();
    settle();
  }
  Ref<BookInfo> addBook(const std::string& id, NSInteger state, const char* contentType = "full", bool fiction = false) {
    auto book = BookInfo::alloc()->init();
    book->setBookID(N(id));
    book->setTitle(N("Book " + id));
    book->setAuthor(""_ns);
    book->setEditor(""_ns);
    book->setBookURL(""_ns);
    book->setOwner(""_ns);
    book->setContentType(N(contentType));
    book->setFormat(kBookFormatEPUB);
    book->setBookType(fiction ? kBookTypeFiction : kBookTypeNormal);
    EXPECT_TRUE(lib->addStoreBookInfo(book));
    auto held = lib->getBookInfoByBookID(N(id));
    held->setDownloadStatus(state);
    return held;
  }
  Ref<BookInfo> addCloudBook(const std::string& cloudId, NSInteger state) {
    auto book = BookInfo::alloc()->init();
    book->setBookID(N("[Blox]s-" + cloudId));
    book->setTitle(N("Cloud " + cloudId));
    book->setBookURL(N("cloud-" + cloudId + ".epub"));
    book->setContentType(""_ns);
    book->setFormat(kBookFormatEPUB);
    book->setCloudId(N(cloudId));
    book->setCloudSpaceId(N("s-" + cloudId));
    EXPECT_TRUE(lib->insertBooks(NSArray::of({book})));
    auto held = lib->getBookInfoByCloudID(N(cloudId));
    EXPECT_TRUE(held);
    if (held) held->setDownloadStatus(state);
    return held;
  }
  template <class Row = PurchasedBookViewCell>
  Ref<Row> row(const Ref<NSDictionary>& record, CGFloat y = 0, bool visible = true) {
    const CGFloat width = screen->view()->bounds().size.width;
    auto r = Row::alloc()->initWithFrame(CGRectMake(0, y, width, QVLayoutBase::getValuebyIPhone_iPad(95, 110)));
    r->setCellBorder(4);
    r->setDelegate(Weak<UserOwnedBookViewCellDelegate>(std::static_pointer_cast<UserOwnedBookViewCellDelegate>(screen)));
    r->buildCell(record);
    screen->view()->addSubview(r);
    if (visible) screen->visible.push_back(r);
    return r;
  }
  static Ref<NSDictionary> Record(std::initializer_list<NSDictionary::Entry> extra) {
    auto r = NSMutableDictionary::of({{"title"_ns, "Moby-Dick"_ns},
                                      {"authors"_ns, "Herman Melville"_ns},
                                      {"time"_ns, NSNumber::numberWithDouble(kStart - 7200)}});
    for (const auto& [k, v] : extra) r->setObject_forKey(v, k);
    return r;
  }
  std::string title(const Ref<UserOwnedBookViewCell>& r) { return S(r->actionButton()->titleForState(UIControlStateNormal)); }
  std::string hud() {
    auto view = screen->view();
    auto h = QVProgressHUD::HUDForView(view);
    if (!h || !UIView_QVExtend::qvIsShowingHUD(view)) return "";
    return h->labelText() && h->labelText()->length() ? S(h->labelText()) : "busy";
  }
  void tapAction(const Ref<UserOwnedBookViewCell>& r) { screen->userOwnedBookViewCellOnActionButtonClick(r); }

  Ref<UIWindow> window;
  Ref<UINavigationController> nav;
  Ref<RowsScreen> screen;
  Ref<AlertQueue> alerts;
  Ref<BookManager> lib;
  Ref<RecordingDownloadManager> queue;
  Ref<CloudQueue> cloudQueue;
  std::vector<std::string> opened;
  std::string user;
};

constexpr const char* kOrange = "255,101,24";
constexpr const char* kGreen = "123,195,95";
constexpr const char* kBlue = "49,138,238";
constexpr const char* kGrey153 = "153,153,153";
constexpr const char* kGrey170 = "170,170,170";

TEST_F(OwnedRowsTest, TheButtonOfEveryState) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    start(std::string(profile) == "iphone6plus", profile);
    struct Case {
      const char* name;
      NSInteger state;  // -1: no library record
      bool gift, serial;
      std::string title;
      const char* text;
      bool image;
    } cases[] = {
        {"gift not in the library", -1, true, false, L("WEB_PRICE_DOWNLOAD_GIFT"), kOrange, false},
        {"serial", 0, false, true, L("STRING_BOOKSHELF_DOWNLOAD_FINISHE"), kGrey153, false},
        {"0 not downloaded", 0, false, false, L("STRING_BOOKSHELF_TO_DOWNLOAD"), kGreen, true},
        {"1 waiting", 1, false, false, L("STRING_BOOKSHELF_WAITING_DOWNLOAD"), kGrey170, false},
        {"2 downloading", 2, false, false, "12.35%", kGrey170, false},
        {"3 paused", 3, false, false, L("STRING_BOOKSHELF_PAUSED"), kGreen, false},
        {"4 failed", 4, false, false, L("STRING_BOOKSHELF_DOWNLOAD_FAILED"), kGrey170, false},
        {"5 downloaded", 5, false, false, L("STRING_BOOKSHELF_DOWNLOAD_FINISHE"), kGrey153, false},
        {"6 update", 6, false, false, L("STRING_BOOKSHELF_HAS_UPDATE"), kBlue, false},
        {"7 updating", 7, false, false, "0.00%", kGrey170, false},
    };
    const CGFloat h = QVLayoutBase::getValuebyIPhone_iPad(95, 110);
    int i = 0;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      const std::string id = std::string(profile) + "-" + std::to_string(i);
      if (c.state >= 0) {
        auto book = addBook(id, c.state, "full", c.serial);
        if (c.state == 2) {
          book->setLoadedBytes(1234567);
          book->setTotalBytes(10000000);
        }
      }
      auto record = c.serial ? Record({{"fiction_id"_ns, N(id)}, {"title"_ns, N(std::string("Serial ") + c.name)}})
                             : Record({{"book_id"_ns, N(id)}, {"title"_ns, N(c.name)}, {"real_gift"_ns, NSNumber::numberWithBool(c.gift)}});
      auto r = row(record, i * h);
      EXPECT_EQ(title(r), c.title);
      EXPECT_EQ(Hex(r->actionButton()->titleColorForState(UIControlStateNormal)), c.text);
      EXPECT_EQ(r->actionButton()->imageForState(UIControlStateNormal) != nullptr, c.image);
      EXPECT_TRUE(r->actionButton()->isEnabled());
      EXPECT_FALSE(r->actionButton()->isHidden());
      EXPECT_EQ(S(r->subTitleLabel()->text()), "Herman Melville");
      EXPECT_EQ(S(r->dateLabelLabel()->text()), S(QVUtility::readableUtcTime(kStart - 7200)));
      ++i;
    }
    // Layout: cover, texts beside it, the button at the right edge.
    auto first = screen->visible.front();
    const CGFloat width = first->bounds().size.width;
    const bool pad = std::string(profile) == "ipad";
    EXPECT_EQ(first->coverButton()->frame(), CGRectMake(15, 15, pad ? 60 : 49, pad ? 80 : 65));
    EXPECT_EQ(first->actionButton()->frame().origin.x + 70, width - 15);
    EXPECT_EQ(first->titleLabel()->frame(), CGRectMake((pad ? 60 : 49) + 30, 15, width - 60 - (pad ? 60 : 49) - 70, 20));
    window->layoutIfNeeded();
    EXPECT_SNAPSHOT(window, "personal_rows_states");
    // The last rows, scrolled up.
    const CGRect b = screen->view()->bounds();
    screen->view()->setBounds(CGRectMake(0, 10 * h - b.size.height, b.size.width, b.size.height));
    EXPECT_SNAPSHOT(window, "personal_rows_states_end");
    screen->view()->setBounds(b);

    // The waiting look asks nothing of the record and disables the button.
    auto r = screen->visible[2];
    r->updateStatus(1);
    EXPECT_EQ(title(r), L("STRING_BOOKSHELF_WAITING_DOWNLOAD"));
    EXPECT_FALSE(r->actionButton()->isEnabled());
    EXPECT_FALSE(r->actionButton()->imageForState(UIControlStateNormal));
    r->updateStatus(0);
    EXPECT_EQ(title(r), L("STRING_BOOKSHELF_TO_DOWNLOAD"));
    EXPECT_TRUE(r->actionButton()->isEnabled());
    // A state above 7 leaves the button as it was.
    r->bookInfo()->setDownloadStatus(9);
    r->updateStatus();
    EXPECT_EQ(title(r), L("STRING_BOOKSHELF_TO_DOWNLOAD"));
    TearDown();
    SetUp();
  }
}

TEST_F(OwnedRowsTest, SelectionModeCloudRowsAndEmptyRows) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    start(true, profile);
    const CGFloat h = QVLayoutBase::getValuebyIPhone_iPad(95, 110);
    addBook("p1", 5);
    auto selected = PurchasedBookViewCell::alloc()->initWithFrame(CGRectMake(0, 0, screen->view()->bounds().size.width, h));
    selected->setCellBorder(4);
    selected->setCanEdit(true);
    selected->buildCell(Record({{"book_id"_ns, "p1"_ns}, {"title"_ns, "Selected in edit mode"_ns}}));
    selected->setSelected(true);
    screen->view()->addSubview(selected);
    EXPECT_TRUE(selected->actionButton()->isHidden());
    ASSERT_TRUE(selected->imageViewEdit());
    EXPECT_FALSE(selected->imageViewEdit()->isHidden());
    EXPECT_TRUE(selected->imageViewEdit()->isHighlighted());
    EXPECT_EQ(selected->imageViewEdit()->frame().size, CGSizeMake(20, 20));
    EXPECT_EQ(selected->imageViewEdit()->frame().origin.x + 20, selected->bounds().size.width - 15);
    auto unselected = row(Record({{"book_id"_ns, "p1"_ns}, {"title"_ns, "Not selected"_ns}}), h);
    unselected->setCanEdit(true);
    unselected->updateStatus();
    EXPECT_FALSE(unselected->imageViewEdit()->isHighlighted());
    // Leaving selection mode brings the button back.
    auto back = row(Record({{"book_id"_ns, "p1"_ns}, {"title"_ns, "Out of edit mode"_ns}}), 2 * h);
    back->setCanEdit(true);
    back->updateStatus();
    back->setCanEdit(false);
    back->updateStatus();
    EXPECT_FALSE(back->actionButton()->isHidden());
    EXPECT_TRUE(back->imageViewEdit()->isHidden());

    // Cloud rows: the file's kind and size, its time in milliseconds.
    addCloudBook("c1", 2)->setTotalBytes(0);
    auto cloud = row<CloudBookViewCell>(NSDictionary::of({{"cloud_id"_ns, "c1"_ns}, {"id"_ns, "s-c1"_ns}, {"name"_ns, "whale.epub"_ns},
                                                          {"size"_ns, NSNumber::numberWithInt(1258291)},
                                                          {"modify_time"_ns, NSNumber::numberWithDouble((kStart - 90000) * 1000)}}),
                                        3 * h);
    EXPECT_EQ(S(cloud->titleLabel()->text()), "whale.epub");
    EXPECT_EQ(S(cloud->subTitleLabel()->text()), "EPUB | " + S(QVUtility::getSizeText(1258291)));
    EXPECT_EQ(S(cloud->dateLabelLabel()->text()), S(QVUtility::readableUtcTime(kStart - 90000)));
    EXPECT_EQ(title(cloud), "0.00%") << "no total yet: 0";
    EXPECT_EQ(cloud->coverButton()->imageForState(UIControlStateNormal), UIImage::imageNamed("v3_format_epub_cover"_ns));
    auto notYet = row<CloudBookViewCell>(NSDictionary::of({{"cloud_id"_ns, "c-none"_ns}, {"name"_ns, "notes.txt"_ns},
                                                           {"size"_ns, NSNumber::numberWithInt(2048)},
                                                           {"modify_time"_ns, NSNumber::numberWithDouble(kStart * 1000)}}),
                                         4 * h);
    EXPECT_FALSE(notYet->bookInfo());
    EXPECT_EQ(title(notYet), L("STRING_BOOKSHELF_TO_DOWNLOAD"));
    window->layoutIfNeeded();
    EXPECT_SNAPSHOT(window, "personal_rows_edit_and_cloud");

    // No record: every view goes; a record without an id: only the button.
    auto empty = row(nullptr, 5 * h);
    for (const Ref<UIView>& v : std::initializer_list<Ref<UIView>>{empty->coverButton(), empty->titleLabel(), empty->subTitleLabel(),
                                                                   empty->dateLabelLabel(), empty->actionButton()})
      EXPECT_TRUE(v->isHidden());
    auto noId = row(Record({}), 5 * h);
    EXPECT_TRUE(noId->actionButton()->isHidden());
    EXPECT_FALSE(noId->titleLabel()->isHidden());
    auto noCloudId = row<CloudBookViewCell>(NSDictionary::of({{"name"_ns, "a.pdf"_ns}}), 5 * h);
    EXPECT_TRUE(noCloudId->actionButton()->isHidden());
    EXPECT_FALSE(noCloudId->bookInfo());
    TearDown();
    SetUp();
  }
}

// What each tap did, as one word.
struct Effects {
  size_t added = 0, cancelled = 0, localCancelled = 0, localResumed = 0, cloudAdded = 0, opened = 0, tasks = 0;
  int storeRequests = 0, serialRequests = 0;
};

TEST_F(OwnedRowsTest, TheActionOfEveryStatePerRowKind) {
  start();
  StoreBookRoutes::setBookAnswer(service->service(), "sb", R"({"result":0,"book":{"book_id":"sb","title":"T","price":0,
      "epub":"http://x/e.epub","trial":"http://x/t.epub","revision":"3","kernel":"2.0"}})");
  StoreBookRoutes::setBookAnswer(service->service(), "fb", R"({"result":0,"book":{"book_id":"fb","title":"S","price":0,
      "epub":"http://x/f.epub","kernel":"1.0"}})");
  SerialRoutes::setDetail(service->service(), "fb", R"({"result":0,"item":{"fiction_id":"fb","title":"S"}})", 100);
  auto effects = [&] {
    Effects e;
    e.added = queue->added.size();
    e.cancelled = queue->cancelled.size();
    e.localCancelled = cloudQueue->cancelled.size();
    e.localResumed = cloudQueue->resumed.size();
    e.cloudAdded = cloudQueue->added.size();
    e.opened = opened.size();
    e.tasks = VelcoinPurchaseTask::startedTasks().size();
    e.storeRequests = requests("/store/v0/ios/book/sb") + requests("/store/v0/ios/book/fb");
    e.serialRequests = requests("/store/v0/fiction/detail/fb");
    return e;
  };
  enum Kind { kCloud, kSerial, kStore, kStoreTrial };
  struct Case {
    Kind kind;
    NSInteger state;
    const char* want;  // add, cancel, local-cancel, local-resume, cloud-add, open, product, serial, nothing
  } cases[] = {
      {kCloud, 1, "local-cancel"},  {kCloud, 2, "local-cancel"}, {kCloud, 3, "local-resume"}, {kCloud, 5, "open"},
      {kCloud, 6, "cloud-add"},     {kCloud, 0, "cloud-add"},    {kCloud, 4, "cloud-add"},    {kCloud, 7, "nothing"},
      {kSerial, 1, "cancel"},       {kSerial, 2, "cancel"},      {kSerial, 3, "add"},         {kSerial, 5, "open"},
      {kSerial, 6, "product"},      {kSerial, 0, "serial"},      {kSerial, 4, "serial"},      {kSerial, 7, "serial"},
      {kStore, 1, "cancel"},        {kStore, 2, "cancel"},       {kStore, 3, "add"},          {kStore, 5, "open"},
      {kStore, 6, "product"},       {kStore, 0, "add"},          {kStore, 4, "add"},          {kStore, 7, "add"},
      {kStoreTrial, 0, "product"},  {kStoreTrial, 4, "product"}, {kStoreTrial, 7, "product"},
  };
  for (const auto& c : cases) {
    const char* kinds[] = {"cloud", "serial", "store", "store trial"};
    SCOPED_TRACE(std::string(kinds[c.kind]) + " in state " + std::to_string(c.state));
    Ref<UserOwnedBookViewCell> r;
    if (c.kind == kCloud) {
      auto book = addCloudBook("cl", c.state);
      // The row's file is named like its book, so no replace question comes.
      r = row<CloudBookViewCell>(NSDictionary::of({{"cloud_id"_ns, "cl"_ns}, {"id"_ns, "s-cl"_ns}, {"name"_ns, book->bookURL()}}));
    } else if (c.kind == kSerial) {
      addBook("fb", c.state, "full", true);
      r = row(Record({{"fiction_id"_ns, "fb"_ns}}));
    } else {
      addBook("sb", c.state, c.kind == kStoreTrial ? "trial" : "full");
      r = row(Record({{"book_id"_ns, "sb"_ns}}));
    }
    const Effects before = effects();
    tapAction(r);
    settle();
    if (!alerts->alerts.empty()) QVAlertViewController::dismissWithClickedButtonIndex(0);
    const Effects after = effects();
    std::string got;
    if (after.added > before.added) got += "add ";
    if (after.cancelled > before.cancelled) got += "cancel ";
    if (after.localCancelled > before.localCancelled) got += "local-cancel ";
    if (after.localResumed > before.localResumed) got += "local-resume ";
    if (after.cloudAdded > before.cloudAdded) got += "cloud-add ";
    if (after.opened > before.opened && after.serialRequests == before.serialRequests) got += "open ";
    if (after.storeRequests > before.storeRequests && after.tasks > before.tasks) got += "product ";
    if (after.serialRequests > before.serialRequests && after.opened > before.opened) got += "serial ";
    if (got.empty()) got = "nothing ";
    got.pop_back();
    EXPECT_EQ(got, c.want);
    if (c.kind == kCloud) {
      lib->removeBook(lib->getBookInfoByCloudID("cl"_ns));
    } else {
      lib->removeBook(lib->getBookInfoByBookID(c.kind == kSerial ? "fb"_ns : "sb"_ns));
    }
    r->removeFromSuperview();
    screen->visible.clear();
    VelcoinPurchaseTask::clearStartedTasks();
    advance(1.1);
    EXPECT_EQ(hud(), "") << "no indicator left";
  }
  // The open action names the book to the reading screen.
  EXPECT_EQ(opened.front(), "4:[Blox]s-cl");
}

TEST_F(OwnedRowsTest, AGiftGetsTheProductAndAFailureRestoresTheRow) {
  start();
  StoreBookRoutes::setBookAnswer(service->service(), "gift-1", R"({"result":0,"book":{"book_id":"gift-1","title":"Gift",
      "new_price":0,"price":12,"epub":"http://x/e.epub","trial":"http://x/t.epub","revision":"7","cover":"http://x/c!s",
      "district":["CN"],"kernel":""}})");
  StoreBookRoutes::setBookAnswer(service->service(), "paid", R"({"result":0,"book":{"book_id":"paid","title":"Paid",
      "price":"3.5","epub":"http://x/e.epub","trial":"http://x/t.epub","revision":"1"}})");
  struct Case {
    const char* id;
    bool gift;
    std::string contentType, bookURL;
    double price;
  } cases[] = {
      {"gift-1", true, "full", "http://x/e.epub", 0},
      {"paid", false, "trial", "http://x/t.epub", 3.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    auto r = row(Record({{"book_id"_ns, N(c.id)}, {"real_gift"_ns, NSNumber::numberWithBool(c.gift)}}));
    if (c.gift) {
      EXPECT_EQ(title(r), L("WEB_PRICE_DOWNLOAD_GIFT"));
    }
    tapAction(r);
    // The product request runs asynchronously: the row waits meanwhile.
    EXPECT_EQ(title(r), L("STRING_BOOKSHELF_WAITING_DOWNLOAD"));
    EXPECT_FALSE(r->actionButton()->isEnabled());
    EXPECT_EQ(hud(), "busy");
    settle();
    auto tasks = VelcoinPurchaseTask::startedTasks();
    ASSERT_EQ(tasks.size(), 1u);
    auto task = tasks.front();
    EXPECT_EQ(S(task->bookID()), c.id);
    EXPECT_EQ(S(task->contentType()), c.contentType);
    EXPECT_EQ(S(task->bookURL()), c.bookURL);
    EXPECT_FLOAT_EQ(task->price(), c.price);
    EXPECT_EQ(S(task->currency()), "CNY");
    EXPECT_EQ(S(task->channel()), "review_timeline");
    advance(1);
    EXPECT_EQ(hud(), "");
    task->completePurchase();
    settle();
    EXPECT_TRUE(r->actionButton()->isEnabled()) << "the task's end restores the row";
    VelcoinPurchaseTask::clearStartedTasks();
  }
  // The store knows no such book: a short message, the row as it was.
  auto r = row(Record({{"book_id"_ns, "missing"_ns}}));
  tapAction(r);
  settle();
  EXPECT_TRUE(VelcoinPurchaseTask::startedTasks().empty());
  EXPECT_EQ(hud(), L("FEEDS_GENERAL_ERR"));
  EXPECT_EQ(title(r), L("STRING_BOOKSHELF_TO_DOWNLOAD"));
  EXPECT_TRUE(r->actionButton()->isEnabled());
  advance(1.5);
  EXPECT_EQ(hud(), "");
}

TEST_F(OwnedRowsTest, AnUnsupportedFormatAsksFirst) {
  start();
  StoreBookRoutes::setBookAnswer(service->service(), "new", R"({"result":0,"book":{"book_id":"new","title":"New",
      "price":0,"epub":"http://x/e.epub","kernel":"9.0"}})");
  auto r = row(Record({{"book_id"_ns, "new"_ns}}));
  struct Case {
    NSInteger button;  // 0 cancel, 1 upgrade, 2 continue
    size_t tasks, urls;
  } cases[] = {{0, 0, 0}, {1, 0, 1}, {2, 1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    auto openedURLs = [] {
      auto a = UIApplication::sharedApplication()->openedURLs();
      return a ? a->count() : 0;
    };
    const size_t urls = openedURLs();
    tapAction(r);
    settle();
    auto alert = alerts->front();
    ASSERT_TRUE(alert);
    EXPECT_EQ(S(alert->alertTitle()), L("STRING_BOOK_STORE_UNSUPPORTED_FORMAT_TITLE"));
    EXPECT_EQ(S(alert->message()), L("STRING_BOOK_STORE_UNSUPPORTED_FORMAT_MSG"));
    EXPECT_EQ(S(alert->cancelButtonTitle()), L("STRING_CANCEL"));
    ASSERT_EQ(alert->otherButtons()->count(), 2u);
    EXPECT_EQ(S(as<NSString>(alert->otherButtons()->objectAtIndex(0))), L("STRING_BOOK_STORE_UPGRADE_APP"));
    EXPECT_EQ(S(as<NSString>(alert->otherButtons()->objectAtIndex(1))), L("STRING_BOOK_STORE_CONTINUE_DOWNLOAD"));
    EXPECT_EQ(title(r), L("STRING_BOOKSHELF_WAITING_DOWNLOAD"));
    QVAlertViewController::dismissWithClickedButtonIndex(c.button);
    settle();
    EXPECT_EQ(VelcoinPurchaseTask::startedTasks().size(), c.tasks);
    EXPECT_EQ(openedURLs() - urls, c.urls);
    advance(1);
    if (c.button != 2) {
      EXPECT_EQ(title(r), L("STRING_BOOKSHELF_TO_DOWNLOAD")) << "the row as it was";
      EXPECT_TRUE(r->actionButton()->isEnabled());
      EXPECT_EQ(hud(), "");
    }
    VelcoinPurchaseTask::clearStartedTasks();
  }
}

TEST_F(OwnedRowsTest, ASerialIsAddedAndOpened) {
  start();
  SerialRoutes::setDetail(service->service(), "f1", R"({"result":0,"item":{"fiction_id":"f1","title":"Serial"}})", 100);
  auto r = row(Record({{"fiction_id"_ns, "f1"_ns}}));
  EXPECT_EQ(title(r), L("STRING_BOOKSHELF_DOWNLOAD_FINISHE"));
  tapAction(r);
  EXPECT_EQ(hud(), "busy");
  settle();
  advance(1);
  EXPECT_EQ(opened, (std::vector<std::string>{"4:f1"}));
  EXPECT_EQ(hud(), "");
  EXPECT_TRUE(lib->getBookInfoByBookID("f1"_ns)) << "the serial is in the library";
  // An unknown serial: the row stays, an alert says so.
  auto bad = row(Record({{"fiction_id"_ns, "nope"_ns}}), 100);
  tapAction(bad);
  settle();
  advance(1);
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_EQ(hud(), "");
  auto alert = alerts->front();
  ASSERT_TRUE(alert);
  EXPECT_EQ(S(alert->cancelButtonTitle()), L("STRING_OK"));
  EXPECT_EQ(title(bad), L("STRING_BOOKSHELF_DOWNLOAD_FINISHE"));
}

TEST_F(OwnedRowsTest, HidingAPurchaseByALongPress) {
  start();
  ASSERT_TRUE(PurchaseRoutes::addPurchase(service->service(), user, PurchaseRoutes::Kind::book,
                                          R"({"book_id":"hb","time":100,"title":"Hide me"})"));
  ASSERT_TRUE(PurchaseRoutes::addPurchase(service->service(), user, PurchaseRoutes::Kind::fiction,
                                          R"({"fiction_id":"hf","time":100,"title":"Hide me too"})"));
  struct Case {
    Ref<NSDictionary> record;
    const char* all;
    const char* count;
    PurchaseRoutes::Kind kind;
    const char* id;
  } cases[] = {
      {Record({{"book_id"_ns, "hb"_ns}, {"title"_ns, "Hide me"_ns}}), "publish_all_count", "publish_count",
       PurchaseRoutes::Kind::book, "hb"},
      {Record({{"fiction_id"_ns, "hf"_ns}, {"book_id"_ns, "x"_ns}, {"title"_ns, "Hide me too"_ns}}), "fiction_all_count",
       "fiction_count", PurchaseRoutes::Kind::fiction, "hf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    screen->hidden.clear();
    auto r = row(c.record);
    TestKit::longPress(r->convertPoint_toView(CGPointMake(200, 40), nullptr));
    settle();
    auto alert = alerts->front();
    ASSERT_TRUE(alert);
    EXPECT_EQ(S(alert->alertTitle()), L("WEB_DETAIL_HIDE_PURCHASE_CONFIRM_TITLE"));
    EXPECT_NE(S(alert->message()).find(S(as<NSString>(c.record->objectForKey("title"_ns)))), std::string::npos);
    QVAlertViewController::dismissWithClickedButtonIndex(1);
    EXPECT_EQ(hud(), "busy") << "processing";
    settle();
    advance(1);
    ASSERT_EQ(screen->hidden.size(), 1u);
    EXPECT_EQ(as<NSNumber>(screen->hidden[0]->objectForKey(N(c.all)))->integerValue(), 1);
    EXPECT_EQ(as<NSNumber>(screen->hidden[0]->objectForKey(N(c.count)))->integerValue(), 1);
    EXPECT_TRUE(PurchaseRoutes::isHidden(service->service(), user, c.kind, c.id));
    EXPECT_EQ(hud(), "");
    r->removeFromSuperview();
  }
  // Cancel hides nothing; a record with neither id offers nothing.
  auto r = row(Record({{"book_id"_ns, "kept"_ns}}));
  screen->userOwnedBookViewCellOnLongPressed(r);
  QVAlertViewController::dismissWithClickedButtonIndex(0);
  settle();
  EXPECT_EQ(requests("/store/v0/payment/book/hide"), 1);
  screen->userOwnedBookViewCellOnLongPressed(row(Record({{"local_book_id"_ns, "L"_ns}})));
  EXPECT_TRUE(alerts->alerts.empty());
}

TEST_F(OwnedRowsTest, SignedOutALongPressDoesNothing) {
  start(false);
  ASSERT_FALSE(hub()->isLoggedIn());
  auto r = row(Record({{"book_id"_ns, "hb"_ns}}));
  TestKit::longPress(r->convertPoint_toView(CGPointMake(200, 40), nullptr));
  settle();
  EXPECT_TRUE(alerts->alerts.empty());
  EXPECT_EQ(requests("/store/v0/payment/book/hide"), 0);
}

TEST_F(OwnedRowsTest, NoticesRedrawTheVisibleRowsOnly) {
  start();
  auto shown = addBook("on", 0);
  auto offscreen = addBook("off", 0);
  auto a = row(Record({{"book_id"_ns, "on"_ns}}), 0, true);
  auto b = row(Record({{"book_id"_ns, "off"_ns}}), 100, false);
  const std::string idle = L("STRING_BOOKSHELF_TO_DOWNLOAD");
  struct Case {
    const NSConstantString* name;
    NSInteger state;
    long long loaded;
    std::string want;
  } cases[] = {
      {&DownloadManagerWillAddDownloadToQueueNotification, 1, 0, L("STRING_BOOKSHELF_WAITING_DOWNLOAD")},
      {&DownloadManagerDidStartDownloadNotification, 2, 0, "0.00%"},
      {&DownloadManagerDidReceiveBytesNotification, 2, 500, "50.00%"},
      {&DownloadManagerDidFailedDownloadNotification, 4, 500, L("STRING_BOOKSHELF_DOWNLOAD_FAILED")},
      {&DownloadManagerDidFinishDownloadNotification, 5, 1000, L("STRING_BOOKSHELF_DOWNLOAD_FINISHE")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(S(Ref<NSString>(*c.name)));
    for (auto& book : {shown, offscreen}) {
      book->setDownloadStatus(c.state);
      book->setTotalBytes(1000);
      book->setLoadedBytes(c.loaded);
      NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
          *c.name, queue, NSDictionary::of({{kDownloadBookInfoKey, book}}));
    }
    EXPECT_EQ(title(a), c.want);
    EXPECT_EQ(title(b), idle) << "a row off screen is left alone";
  }
  // Once the screen stops listening nothing changes.
  screen->removeDownloadNotification();
  shown->setDownloadStatus(3);
  NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
      DownloadManagerDidStartDownloadNotification, queue, NSDictionary::of({{kDownloadBookInfoKey, shown}}));
  EXPECT_EQ(title(a), L("STRING_BOOKSHELF_DOWNLOAD_FINISHE"));
}

TEST_F(OwnedRowsTest, TheCoverOpensTheStorePage) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    start(true, profile);
    const std::string root = S(QVServerURL::sharedInstance()->apiRoot());
    const std::string site = std::string(profile) == "ipad" ? "hd" : "hs";
    struct Case {
      Ref<NSDictionary> record;
      std::string url;  // "" : nothing pushed
    } cases[] = {
        {Record({{"book_id"_ns, "a b/c?d"_ns}}), root + site + "/book/0?source=1&source_id=a%20b%2Fc%3Fd"},
        {Record({{"book_id"_ns, ""_ns}, {"fiction_id"_ns, NSNumber::numberWithInt(42)}}),
         root + site + "/book/0?source=2&source_id=42"},
        {Record({{"fiction_id"_ns, ""_ns}}), ""},
        {Record({{"cloud_id"_ns, "c"_ns}, {"book_id"_ns, "b"_ns}}), ""},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.url);
      auto r = row(c.record);
      TestKit::tap(r->coverButton());
      settle();
      advance(1);
      auto top = nav->topViewController();
      if (c.url.empty()) {
        EXPECT_EQ(top, screen);
        continue;
      }
      auto page = as<WebPageViewController>(top);
      ASSERT_TRUE(page);
      EXPECT_EQ(S(page->url()), c.url);
      nav->popViewControllerAnimated(false);
      settle();
      advance(1);
    }
    TearDown();
    SetUp();
  }
}

}  // namespace
