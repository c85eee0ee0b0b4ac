// The serial chapter page: what each chapter state shows, the purchase
// offer's texts by price, balance and special price, the actions it sends,
// the notifications it follows and the preview from the service.
#include "Classes/Fiction/Header/ReadingFictionPage.h"
#include "Classes/Fiction/Header/FictionPreviewModel.h"

#include "Classes/Account/Header/UserSettings.h"
#include "Classes/Fiction/Header/FictionDownloadManager.h"
#include "Classes/Fiction/Header/ReadingFictionModel.h"
#include "Classes/TestSupport/Fiction/Header/SerialTestDevice.h"
#include "Classes/Purchase/Header/RechargeManager.h"
#include "Platform/Foundation/Header/SystemProfile.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Net/Header/Reachability.h"

namespace {

std::string S(const Ref<NSString>& s) { return s ? s->utf8() : std::string(); }
std::string L(const char* key) { return S(NSLocalizedString(NSString::fromUTF8(key), nullptr)); }
template <class... A>
std::string F(const char* key, A... a) {
  return S(NSString::stringWithFormat(NSLocalizedString(NSString::fromUTF8(key), nullptr), a...));
}

class Serial : public NSObject, public ReadingFictionPageDatasource, public ReadingFictionPageDelegate {
  NS_CLASS(Serial, NSObject)
 public:
  using P = const Ref<ReadingFictionPage>&;
  std::string fiction = "31", chapter = "31002";
  int32_t status = kReadingFictionPageNeedBuy;
  int64_t price = 120, balance = 500, special = 0;
  bool needAutoPay = true;
  int statusAsked = 0, balanceAsked = 0;
  std::vector<std::string> sent;

  Ref<NSString> fictionBookID(P) override { return NSString::fromUTF8(fiction); }
  Ref<NSString> fictionBooName(P) override { return "The Serial"_ns; }
  Ref<NSString> readingFictionPage_fictionChapterIDByIndex(P, int64_t) override { return NSString::fromUTF8(chapter); }
  Ref<NSString> readingFictionPage_fictionChapterNameByIndex(P, int64_t i) override {
    return NSString::fromUTF8("Chapter " + std::to_string(i + 1));
  }
  int64_t readingFictionPage_fictionPriceByIndex(P, int64_t) override { return price; }
  int64_t balanceInReadingFictionPage(P) override {
    ++balanceAsked;
    return balance;
  }
  int64_t specialPriceInReadingFictionPage(P) override { return special; }
  int32_t readingFictionPage_fictionStatusByIndex(P, int64_t) override {
    ++statusAsked;
    return status;
  }
  bool readingFictionPage_fictionChapterNeedAutoPay(P, int64_t) override { return needAutoPay; }

  void readingFictionPage_buyChapterWithPrice_autoPayNextStatus_defaultUserConform(P p, int64_t price, int32_t s,
                                                                                  bool conform) override {
    sent.push_back("buy " + std::to_string(p->chapterIndex()) + " " + std::to_string(price) + " " + std::to_string(s) +
                   (conform ? " conform" : ""));
  }
  void readingFictionPage_autoPayChapterWithPrice(P, int64_t price) override { sent.push_back("autoPay " + std::to_string(price)); }
  void readingFictionPage_gotoBuyFullFiction(P, int64_t price) override { sent.push_back("full " + std::to_string(price)); }
  void readingFictionPage_rechargeChapterPrice(P, int64_t price) override {
    sent.push_back("rechargeChapter " + std::to_string(price));
  }
  void readingFictionPage_rechargeFullFiction(P, int64_t price) override {
    sent.push_back("rechargeFull " + std::to_string(price));
  }
  void fictionGotoBuy(P) override { sent.push_back("batch"); }
  void fictionGotoDownload(P) override { sent.push_back("download"); }
};

class FictionPageTest : public SerialTestDevice {
 protected:
  void SetUp() override {
    SerialTestDevice::SetUp();
    Reachability::setSimulatedStatus(ReachableViaWiFi);
    serial = Serial::new_();
  }
  void TearDown() override {
    page = nullptr;
    Reachability::setSimulatedStatus(ReachableViaWiFi);
    SystemProfile::setPreferredLanguages({"en"});
    SerialTestDevice::TearDown();
  }
  Ref<ReadingFictionPage> make(CGRect frame = CGRectMake(0, 0, 414, 736)) {
    page = ReadingFictionPage::alloc()->initWithFrame_chapterIndex(frame, 1);
    page->setDatasource(std::static_pointer_cast<ReadingFictionPageDatasource>(serial));
    page->setDelegate(std::static_pointer_cast<ReadingFictionPageDelegate>(serial));
    page->updateStatus();
    return page;
  }
  // The parts shown, in a fixed order.
  std::string shown() const {
    std::string out;
    auto add = [&](const char* name, const Ref<UIView>& v) {
      if (!v->isHidden()) out += std::string(out.empty() ? "" : " ") + name;
    };
    add("preview", page->previewView());
    add("price", page->viewPriceAndBalance());
    add("other", page->labelOther());
    add("button", page->btnOther());
    add("single", page->viewAutoPay());
    add("whole", page->viewSpecial());
    add("box", page->btnAutoPay());
    add("recharge", page->btnRecharge());
    return out;
  }
  static void post(const Ref<NSString>& name, const Ref<NSDictionary>& info, const id& object = nullptr) {
    NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(name, object, info);
  }
  static std::string title(const Ref<UIButton>& b) { return S(b->titleForState(UIControlStateNormal)); }

  Ref<Serial> serial;
  Ref<ReadingFictionPage> page;
};

TEST_F(FictionPageTest, EachStateShowsItsParts) {
  struct Case {
    const char* name;
    int32_t status;
    bool online;
    const char* parts;
    const char* info;  // labelOther's key
  };
  const Case cases[] = {
      {"not used", 0, true, "", nullptr},
      {"on the device", 1, true, "", nullptr},
      {"on its way", 2, true, "other", "READING_FICTION_DOWNLOADING_INFO"},
      {"for sale", 3, true, "preview price single box", nullptr},
      {"unavailable", 4, true, "other", "READING_FICTION_CHAPTER_DIRTY_INFO"},
      {"offline comes before the state", 1, false, "other button", "READING_FICTION_CHECK_NETWORK_INFO"},
      {"offline, for sale", 3, false, "other button", "READING_FICTION_CHECK_NETWORK_INFO"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    serial->status = c.status;
    Reachability::setSimulatedStatus(c.online ? ReachableViaWiFi : NotReachable);
    make();
    EXPECT_EQ(shown(), c.parts);
    if (c.info) EXPECT_EQ(S(page->labelOther()->text()), L(c.info));
    EXPECT_EQ(S(page->chapterTitle()->text()), "Chapter 2");
    EXPECT_EQ(S(page->bookTitle()->text()), "The Serial");
  }
  // A state it does not know changes nothing.
  Reachability::setSimulatedStatus(ReachableViaWiFi);
  serial->status = 2;
  make();
  serial->status = 7;
  page->updateStatus();
  EXPECT_EQ(shown(), "other");
  EXPECT_EQ(S(page->labelOther()->text()), L("READING_FICTION_DOWNLOADING_INFO"));
}

TEST_F(FictionPageTest, TheOfferFollowsPriceBalanceAndSpecialPrice) {
  struct Case {
    const char* name;
    int64_t balance, special;
    bool autoPay, needAutoPay;
    const char* parts;
    const char* headline;
    std::string button;  // the paying button's title
    std::string line;    // the price line
  };
  const std::string buy = L("READING_FICTION_NEED_BUY_BUTTON_TITLE"), topUp = L("READING_FICTION_NEED_RECHARGE_BUTTON_TITLE");
  const Case cases[] = {
      {"enough for one chapter", 500, 0, false, false, "preview price single box", "READING_FICTION_NEED_BUY_CHAPTER_INFO",
       buy, F("READING_FICTION_NEED_BUY_PRICE", 1.2, 5.0)},
      {"short for one chapter", 100, 0, false, false, "preview price single box", "READING_FICTION_NEED_BUY_CHAPTER_INFO",
       topUp, F("READING_FICTION_NEED_BUY_PRICE", 1.2, 1.0)},
      {"unknown balance reads as 0 and short", -1, 0, false, false, "preview price single box",
       "READING_FICTION_NEED_BUY_CHAPTER_INFO", topUp, F("READING_FICTION_NEED_BUY_PRICE", 1.2, 0.0)},
      {"enough for the whole serial", 2000, 1234, false, false, "preview price whole box", "READING_FICTION_NEED_BUY_FULL_INFO",
       S(NSString::stringWithFormat("%.2f 阅豆%@"_ns, 12.34, NSLocalizedString("READING_FICTION_NEED_BUY_FULL_BUTTON_TITLE"_ns, nullptr))),
       F("READING_FICTION_NEED_BUY_PRICE_SPECIAL", 12.34)},
      {"short for the whole serial", 1000, 1234, false, false, "preview price whole box", "READING_FICTION_NEED_BUY_FULL_INFO",
       topUp, F("READING_FICTION_NEED_BUY_PRICE_SPECIAL", 12.34)},
      {"automatic, this chapter now", 500, 0, true, true, "preview price", "READING_FICTION_AUTO_PAY_INFO", "",
       F("READING_FICTION_NEED_BUY_PRICE", 1.2, 5.0)},
      {"automatic, a later chapter", 500, 1234, true, false, "preview price", "READING_FICTION_NEED_AUTO_PAY_INFO", "",
       F("READING_FICTION_NEED_BUY_PRICE", 1.2, 5.0)},
      {"automatic, short", 100, 0, true, true, "preview price recharge", "READING_FICTION_AUTO_PAY_NOMONEY_INFO", "",
       F("READING_FICTION_NEED_BUY_PRICE", 1.2, 1.0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    serial->balance = c.balance;
    serial->special = c.special;
    serial->needAutoPay = c.needAutoPay;
    if (c.autoPay)
      hub->fictionAutoPaySetting()->addFiction_fictionTitle("31"_ns, "The Serial"_ns);
    else
      hub->fictionAutoPaySetting()->removeFiction("31"_ns);
    make();
    EXPECT_EQ(shown(), c.parts);
    EXPECT_EQ(S(page->labelNeedBuy()->text()), L(c.headline));
    EXPECT_EQ(S(page->labelPrice()->text()), c.line);
    if (!c.button.empty()) EXPECT_EQ(title(c.special > 0 ? page->btnPayFull() : page->btnPayChapter()), c.button);
    if (c.special > 0 && !c.autoPay)
      EXPECT_EQ(title(page->btnPayOne()), F("READING_FICTION_NEED_BUY_PAY_ONE_CHAPTER", 1.2));
  }
}

TEST_F(FictionPageTest, ActionsSendTheirRequests) {
  struct Case {
    const char* name;
    int64_t balance, special;
    bool ticked, online;
    std::function<void(ReadingFictionPage&)> act;
    std::vector<std::string> sent;
  };
  const Case cases[] = {
      {"buy, box ticked", 500, 0, true, true, [](ReadingFictionPage& p) { p.onBuyClicked(nullptr); }, {"buy 1 120 1 conform"}},
      {"buy, box not ticked", 500, 0, false, true, [](ReadingFictionPage& p) { p.onBuyClicked(nullptr); }, {"buy 1 120 2 conform"}},
      {"buy when short still asks", 100, 0, false, true, [](ReadingFictionPage& p) { p.onBuyClicked(nullptr); },
       {"buy 1 120 2 conform"}},
      {"only this chapter", 2000, 1234, false, true, [](ReadingFictionPage& p) { p.onPayOneClicked(nullptr); },
       {"buy 1 120 2 conform"}},
      {"the batch link", 500, 0, false, true, [](ReadingFictionPage& p) { p.onPayBatchClicked(nullptr); }, {"batch"}},
      {"the whole serial, also when short", 100, 1234, false, true, [](ReadingFictionPage& p) { p.onBuyFullClicked(nullptr); },
       {"full 1234"}},
      {"top up for a chapter", 100, 0, false, true, [](ReadingFictionPage& p) { p.onRechargeClicked(nullptr); },
       {"rechargeChapter 120"}},
      {"top up for the whole serial", 100, 1234, false, true, [](ReadingFictionPage& p) { p.onRechargeClicked(nullptr); },
       {"rechargeFull 1234"}},
      {"retry with enough buys", 500, 0, false, true, [](ReadingFictionPage& p) { p.onBtnActionClicked(nullptr); },
       {"buy 1 120 2 conform"}},
      {"retry when short tops up", 100, 0, false, true, [](ReadingFictionPage& p) { p.onBtnActionClicked(nullptr); },
       {"rechargeChapter 120"}},
      {"retry with an unknown balance only refreshes", -1, 0, false, true,
       [](ReadingFictionPage& p) { p.onBtnActionClicked(nullptr); }, {}},
      {"offline sends nothing", 500, 0, true, false,
       [](ReadingFictionPage& p) {
         p.onBuyClicked(nullptr);
         p.onPayBatchClicked(nullptr);
         p.onBuyFullClicked(nullptr);
         p.onRechargeClicked(nullptr);
         p.onBtnActionClicked(nullptr);
       },
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    serial->balance = c.balance;
    serial->special = c.special;
    serial->sent.clear();
    hub->fictionAutoPaySetting()->setDefaultAutoPay(c.ticked);
    make();
    Reachability::setSimulatedStatus(c.online ? ReachableViaWiFi : NotReachable);
    c.act(*page);
    EXPECT_EQ(serial->sent, c.sent);
    if (!c.online) EXPECT_EQ(S(page->labelOther()->text()), L("READING_FICTION_CHECK_NETWORK_INFO"));
    Reachability::setSimulatedStatus(ReachableViaWiFi);
  }
  // Retry: automatic payment pays; a chapter to download is fetched.
  hub->fictionAutoPaySetting()->addFiction_fictionTitle("31"_ns, "The Serial"_ns);
  serial->balance = 500;
  serial->sent.clear();
  make()->onBtnActionClicked(nullptr);
  serial->status = 2;
  page->onBtnActionClicked(nullptr);
  EXPECT_EQ(serial->sent, (std::vector<std::string>{"autoPay 120", "download"}));
  EXPECT_EQ(S(page->labelOther()->text()), L("READING_FICTION_DOWNLOADING_INFO"));
}

TEST_F(FictionPageTest, TheCheckBoxAndTheDefault) {
  hub->fictionAutoPaySetting()->setDefaultAutoPay(false);
  make();
  EXPECT_FALSE(page->btnAutoPay()->isSelected());
  TestKit::runUntilIdle();
  page->onAutoPayClicked(nullptr);
  EXPECT_TRUE(page->btnAutoPay()->isSelected());
  EXPECT_TRUE(hub->fictionAutoPaySetting()->defaultAutoPay());
  // A new page starts from the default the box set.
  auto other = ReadingFictionPage::alloc()->initWithFrame_chapterIndex(CGRectMake(0, 0, 414, 736), 2);
  EXPECT_TRUE(other->btnAutoPay()->isSelected());
  // The reader's setting switch moves the box.
  NSNotificationCenter::defaultCenter()->postNotificationName_object(kReadingAutoPayDownloadChapterSettingChanged,
                                                                     NSNumber::numberWithBool(false));
  EXPECT_FALSE(page->btnAutoPay()->isSelected());
}

TEST_F(FictionPageTest, NotificationsForThisChapterOnly) {
  make();
  auto info = [](const char* fiction, const char* chapter) {
    return NSDictionary::of({{"DownloadInfo"_ns, FictionChapterDownloadInfo::fictionChapterDownloadInfoWithFictionId_chapterId_url(
                                                     NSString::fromUTF8(fiction), NSString::fromUTF8(chapter), nullptr)}});
  };
  serial->fiction = "AbC";
  serial->chapter = "Ch2";
  post(FictionChapterDidStartDownloadNotification, info("abc", "CH3"));
  EXPECT_EQ(shown(), "preview price single box") << "another chapter";
  post(FictionChapterDidStartDownloadNotification, info("ABC", "ch2"));
  EXPECT_EQ(shown(), "other") << "ids match whatever their case";
  post(FictionChapterDidFailedDownloadNotification, info("abc", "CH2"));
  EXPECT_EQ(shown(), "other button");
  EXPECT_EQ(S(page->labelOther()->text()), L("READING_FICTION_CHECK_DOWNLOAD_FAILED_INFO"));
  EXPECT_EQ(title(page->btnOther()), L("READING_FICTION_CHECK_DOWNLOAD_FAILED_BUTTON_TITLE"));
  post(ReadingFictionModelNotificationUpdated, NSDictionary::of({{"fictionId"_ns, "abc"_ns}}));
  EXPECT_EQ(shown(), "preview price single box");
  post(FictionChapterGetUrlFailedNotification,
       NSDictionary::of({{"fiction_id"_ns, "ABC"_ns}, {"chapter_id"_ns, "CH2"_ns}}));
  EXPECT_EQ(shown(), "other button");
  post(ReadingFictionModelNotificationUpdated, NSDictionary::of({{"fictionId"_ns, "other"_ns}}));
  EXPECT_EQ(shown(), "other button") << "another serial";

  // The balance: the same value does not refresh, another does.
  post(nsstr(kReadingPayChangedNotification), nullptr);
  EXPECT_EQ(page->balance(), 500);
  const int before = serial->statusAsked;
  post(kReadingUserBalanceChangedNotification, NSDictionary::of({{"balance"_ns, NSNumber::numberWithInteger(500)}}));
  EXPECT_EQ(serial->statusAsked, before);
  post(kReadingUserBalanceChangedNotification, NSDictionary::of({{"balance"_ns, NSNumber::numberWithInteger(50)}}));
  EXPECT_EQ(serial->statusAsked, before + 1);
  EXPECT_EQ(title(page->btnPayChapter()), L("READING_FICTION_NEED_RECHARGE_BUTTON_TITLE"));
}

TEST_F(FictionPageTest, AFinishedPurchaseListsTheSerialAndForgetsTheBalance) {
  addSerial("31", "{}");
  for (bool ticked : {false, true}) {
    SCOPED_TRACE(ticked);
    hub->fictionAutoPaySetting()->removeFiction("31"_ns);
    hub->fictionAutoPaySetting()->setDefaultAutoPay(ticked);
    make();
    settle();  // the preview's answer lets the last page go
    EXPECT_EQ(page->balance(), 500);
    const int asked = serial->balanceAsked;
    int heard = 0;
    int64_t said = 0;
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
        kReadingUserBalanceChangedNotification, nullptr, nullptr, [&](const Ref<NSNotification>& n) {
          ++heard;
          said = as<NSNumber>(n->userInfo()->objectForKey("balance"_ns))->longLongValue();
        });
    post(FictionPurchasedFinishNotification, nullptr);
    NSNotificationCenter::defaultCenter()->removeObserver(token);
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(said, -1);
    // The page hears its own notice and asks for the balance again.
    EXPECT_EQ(serial->balanceAsked, asked + 1);
    EXPECT_EQ(hub->fictionAutoPaySetting()->fictionIsAutoPay("31"_ns), ticked);
    if (ticked) EXPECT_EQ(S(hub->fictionAutoPaySetting()->fictionTitleByFictionId("31"_ns)), "Serial 31");
  }
}

TEST_F(FictionPageTest, ThePreviewComesFromTheService) {
  SerialRoutes::makeSerial(service->service(), 31, "The Serial",
                           {{"One", "<html><body><p>Free.</p></body></html>"},
                            {"Two", "<html><body><p>It began at dawn.</p><p>Then rain.</p></body></html>"}});
  make();
  settle();
  EXPECT_EQ(S(page->contentLable()->text()), "It began at dawn.\nThen rain.");
  EXPECT_EQ(requests("/store/v0/fiction/preview"), 1);
  page->updateStatus();
  settle();
  EXPECT_EQ(requests("/store/v0/fiction/preview"), 1) << "fetched once and kept";

  // No preview: the content stays empty and is asked again at the next refresh.
  serial->chapter = "31009";
  make();
  settle();
  EXPECT_EQ(S(page->contentLable()->text()), "");
  page->updateStatus();
  settle();
  EXPECT_EQ(requests("/store/v0/fiction/preview"), 3);
  // Ids are query values: an "&" in one adds no field.
  serial->fiction = "31&chapter_id=31002";
  make();
  settle();
  EXPECT_EQ(S(page->contentLable()->text()), "");
}

// The answer's records: object entries in order, members of other types nil.
TEST(FictionPreviewModelTest, RecordsOfTheAnswer) {
  const std::string body = R"({"data":[{"preview":"A","chapter_id":"1"},7,{"preview":3,"chapter_id":"2"}]})";
  auto m = FictionPreviewModel::modelWithDictionary(
      NSJSONSerialization::JSONObjectWithData_options_error(NSData::dataWithBytes_length(body.data(), body.size()), 0, nullptr));
  ASSERT_TRUE(m);
  ASSERT_EQ(m->data()->count(), 2u);
  auto a = as<PreviewInfoModel>(m->data()->objectAtIndex(0)), b = as<PreviewInfoModel>(m->data()->objectAtIndex(1));
  EXPECT_EQ(S(a->preview()), "A");
  EXPECT_EQ(S(a->chapter_id()), "1");
  EXPECT_FALSE(b->preview());
  EXPECT_EQ(S(b->chapter_id()), "2");
  EXPECT_FALSE(FictionPreviewModel::modelWithDictionary(NSArray::array()));
}

TEST_F(FictionPageTest, PreviewAnswers) {
  struct Case {
    const char* name;
    std::string body;
    const char* preview;  // nullptr: none
  };
  const Case cases[] = {
      {"the first entry's", R"({"data":[{"preview":"A","chapter_id":"1"},{"preview":"B"}]})", "A"},
      {"empty list", R"({"data":[]})", nullptr},
      {"no list", R"({"result":0})", nullptr},
      {"not a list", R"({"data":{"preview":"A"}})", nullptr},
      {"not text", R"({"data":[{"preview":7}]})", nullptr},
      {"not JSON", "<html>", nullptr},
      {"too large", R"({"data":[{"preview":")" + std::string(ReadingFictionPage::kPreviewAnswerMaxBytes, 'x') + "\"}]}",
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = ReadingFictionPage::previewFromAnswer(NSData::dataWithBytes_length(c.body.data(), c.body.size()));
    if (c.preview)
      EXPECT_EQ(S(p), c.preview);
    else
      EXPECT_FALSE(p);
  }
  // A long preview is cut at a character boundary.
  std::string longText;
  while (longText.size() < ReadingFictionPage::kPreviewMaxBytes + 10) longText += "阅";
  const std::string body = R"({"data":[{"preview":")" + longText + "\"}]}";
  auto p = ReadingFictionPage::previewFromAnswer(NSData::dataWithBytes_length(body.data(), body.size()));
  ASSERT_TRUE(p);
  EXPECT_LE(p->utf8().size(), ReadingFictionPage::kPreviewMaxBytes);
  EXPECT_GT(p->utf8().size(), ReadingFictionPage::kPreviewMaxBytes - 3);
}

TEST_F(FictionPageTest, HighlightsStayInsideTheText) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<std::pair<NSUInteger, NSUInteger>> ranges;
  };
  const Case cases[] = {
      {"two amounts", "价格：1.20阅豆 余额：5.00阅豆", {{3, 6}, {13, 6}}},
      {"no currency word", "Price: 1.20 coins", {}},
      {"a currency word before its colon", "阅豆：1.20", {}},
      {"a colon without a currency word after", "价格：1.20阅豆 余额：", {{3, 6}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto ranges = ReadingFictionPage::priceRanges(NSString::fromUTF8(c.text));
    std::vector<std::pair<NSUInteger, NSUInteger>> got;
    for (auto r : ranges) got.push_back({r.location, r.length});
    EXPECT_EQ(got, c.ranges);
  }
  struct Special {
    const char* text;
    NSUInteger location, length;
  };
  const Special specials[] = {
      {"本书全本限时特价，现仅需：12.34阅豆", 13, 7},  // the amount and the currency word
      {"Whole serial: 12.34 coins", NSNotFound, 0},    // no currency word
      {"短：1阅豆", NSNotFound, 0},                     // shorter than the fixed start
      {"阅豆在前，后面还有很多很多的文字", NSNotFound, 0},  // the currency word before the start
  };
  for (const auto& s : specials) {
    SCOPED_TRACE(s.text);
    const NSRange r = ReadingFictionPage::specialPriceRange(NSString::fromUTF8(s.text));
    EXPECT_EQ(r.location, s.location);
    EXPECT_EQ(r.length, s.length);
  }
  // Our Chinese table puts the special price's amount where the fixed range starts.
  SystemProfile::setPreferredLanguages({"zh-Hans"});
  auto text = NSString::stringWithFormat(NSLocalizedString("READING_FICTION_NEED_BUY_PRICE_SPECIAL"_ns, nullptr), 12.34);
  const NSRange r = ReadingFictionPage::specialPriceRange(text);
  ASSERT_NE(r.location, NSNotFound);
  EXPECT_EQ(S(text->substringWithRange(r)), "12.34阅豆");
  auto line = NSString::stringWithFormat(NSLocalizedString("READING_FICTION_NEED_BUY_PRICE"_ns, nullptr), 1.2, 5.0);
  auto ranges = ReadingFictionPage::priceRanges(line);
  ASSERT_EQ(ranges.size(), 2u);
  EXPECT_EQ(S(line->substringWithRange(ranges[0])), "1.20阅豆");
  EXPECT_EQ(S(line->substringWithRange(ranges[1])), "5.00阅豆");
}

TEST_F(FictionPageTest, Snapshots) {
  SerialRoutes::makeSerial(service->service(), 31, "The Serial",
                           {{"One", "<html><body><p>Free.</p></body></html>"},
                            {"Two", "<html><body><p>The rain had not stopped for three days, and the river under the old "
                                    "bridge was higher than anyone in the village could remember.</p><p>At dawn the "
                                    "ferryman came to the door.</p></body></html>"}});
  SystemProfile::setPreferredLanguages({"zh-Hans"});
  struct State {
    const char* name;
    int32_t status;
    int64_t balance, special;
    bool autoPay, online;
  };
  const State states[] = {
      {"fiction_page_buy", 3, 500, 0, false, true},       {"fiction_page_short", 3, 100, 0, false, true},
      {"fiction_page_whole", 3, 2000, 1234, false, true}, {"fiction_page_autopay_short", 3, 100, 0, true, true},
      {"fiction_page_downloading", 2, 500, 0, false, true}, {"fiction_page_dirty", 4, 500, 0, false, true},
      {"fiction_page_offline", 3, 500, 0, false, false},
  };
  for (const char* profile : {"iphone6plus", "ipad"}) {
    SCOPED_TRACE(profile);
    TestKit::useProfile(profile);
    auto window = TestKit::makeKeyWindow();
    const CGRect frame = window->bounds();
    for (bool dark : {false, true}) {
      hub->userSetting()->setReadingTheme(dark ? 1 : 0);
      for (const auto& s : states) {
        if (dark && std::string(s.name) != "fiction_page_buy" && std::string(s.name) != "fiction_page_whole") continue;
        SCOPED_TRACE(s.name);
        serial->status = s.status;
        serial->balance = s.balance;
        serial->special = s.special;
        if (s.autoPay)
          hub->fictionAutoPaySetting()->addFiction_fictionTitle("31"_ns, "The Serial"_ns);
        else
          hub->fictionAutoPaySetting()->removeFiction("31"_ns);
        Reachability::setSimulatedStatus(s.online ? ReachableViaWiFi : NotReachable);
        auto host = UIView::alloc()->initWithFrame(frame);
        host->setBackgroundColor(dark ? UIColor::colorWithWhite_alpha(0.12, 1) : UIColor::colorWithWhite_alpha(0.97, 1));
        make(frame);
        host->addSubview(page);
        window->addSubview(host);
        settle();
        host->layoutIfNeeded();
        page->layoutIfNeeded();
        EXPECT_SNAPSHOT(host, std::string(s.name) + (dark ? "_dark" : ""));
        host->removeFromSuperview();
      }
    }
    hub->userSetting()->setReadingTheme(0);
    Reachability::setSimulatedStatus(ReachableViaWiFi);
  }
}

}  // namespace
