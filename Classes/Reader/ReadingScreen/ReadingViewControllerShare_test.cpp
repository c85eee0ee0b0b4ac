// A highlight of moby-dick with a note, shared from the selection menu to
// each target the chooser offers, against the local service: Moments gets
// the long image, the microblog takes 140 units with the picture and
// refuses 141, the own feed posts the note where a friend reads it; each
// time the payload is empty 1.2 s after the post.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "Classes/Account/Header/SorvelAccount.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Reader/Panels/Header/ReadingSelectionViewController.h"
#include "Classes/Reader/ReadingScreen/Header/ReadingViewController.h"
#include "Classes/Reader/ReadingScreen/Tests/ReaderScreenTestCase.h"
#include "Classes/ReadingData/Header/DigestModel.h"
#include "Classes/ReadingData/Header/ReadingDataModel.h"
#include "Classes/BaseModule/Categories/Header/NSString_QvWeiboExtend.h"
#include "Classes/BaseModule/Categories/Header/UIView_QVExtend.h"
#include "Classes/BaseModule/Controls/Header/QVProgressHUD.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Classes/SNS/Header/SNSShareFlow.h"
#include "Classes/SNS/Header/SinaWeibo.h"
#include "Classes/SNS/Header/SocialManager.h"
#include "Classes/SNS/Header/SorvelFeedHelper.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Foundation/Header/NSPropertyList.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"
#include "Platform/Media/Header/WXApi.h"
#include "Platform/Net/Header/HTTPRequest.h"
#include "Platform/Net/Header/NetEngine.h"
#include "Platform/Net/Header/Reachability.h"
#include "Service/Core/Header/AccountRoutes.h"
#include "Service/Core/Header/MicroblogRoutes.h"
#include "Service/Core/Header/ServiceFixture.h"

namespace {

namespace fs = std::filesystem;
using namespace NSDictionary_SNSExtend;

constexpr char kAppKey[] = "123456789";
constexpr char kAppSecret[] = "0123456789abcdef0123456789abcdef";
constexpr char kRedirect[] = "http://www.sorvel.example/";
constexpr char kPassword[] = "a long password";

std::string S(const Ref<NSString>& s) { return s ? s->utf8() : "(nil)"; }
Ref<NSString> L(const char* key) { return NSBundle::mainBundle()->localizedStringForKey_value_table(nsstr(key), ""_ns, nullptr); }

class ShareFromTheMenuTest : public reading_screen_test::ReaderScreenTestCase {
 protected:
  ShareFromTheMenuTest() : ReaderScreenTestCase("reader-share") {}
  void SetUp() override {
    ReaderScreenTestCase::SetUp();
    if (IsSkipped()) return;
    service = std::make_unique<ServiceFixture>();
    auto& core = service->service();
    core.setSetting(AccountRoutes::kIterationsSetting, "1000");
    core.setSetting(MicroblogRoutes::kAppKeySetting, kAppKey);
    core.setSetting(MicroblogRoutes::kAppSecretSetting, kAppSecret);
    core.setSetting(MicroblogRoutes::kRedirectSetting, kRedirect);
    MicroblogRoutes::addUser(core, "reader@mail.example", "weibo pass", 42, "Quiet Reader");
    // The app's bundle with the microblog pointed at the stand-in.
    const fs::path bundle = root_ / "Bundle";
    fs::copy(SORVEL_APP_BUNDLE, bundle, fs::copy_options::recursive);
    const std::string base = service->baseURL();
    auto info = NSMutableDictionary::dictionaryWithDictionary(as<NSDictionary>(NSPropertyListSerialization::propertyListWithContentsOfFile(
        NSString::fromUTF8((bundle / "Info.plist").string()), nullptr)));
    info->setObject_forKey(
        NSDictionary::of({{"AppKey"_ns, nsstr(kAppKey)},
                          {"AppSecret"_ns, nsstr(kAppSecret)},
                          {"RedirectURL"_ns, nsstr(kRedirect)},
                          {"AuthorizeURL"_ns, NSString::fromUTF8(base + "/microblog/oauth2/authorize")},
                          {"AccessTokenURL"_ns, NSString::fromUTF8(base + "/microblog/oauth2/access_token")},
                          {"APIBase"_ns, NSString::fromUTF8(base + "/microblog/2")},
                          {"UploadBase"_ns, NSString::fromUTF8(base + "/microblog/2")}}),
        "SorvelMicroblog"_ns);
    NSPropertyListSerialization::writePropertyList_toFile(info, NSString::fromUTF8((bundle / "Info.plist").string()), nullptr);
    NSBundle::setMainBundlePath(NSString::fromUTF8(bundle.string()));
    NSUserDefaults::standardUserDefaults()->setObject_forKey(NSString::fromUTF8(base), kServerCustomURLKey);
    QVServerURL::resetSharedInstance();
    QVServerURL::sharedInstance()->setActiveConfig(QVServerURL::kCustom);
    SorvelFeedHelper::registerWithAccountManager();
    SocialManager::registerWithAccountManager();
    SocialManager::setCardFetcher([](const Ref<NSArray>&) { return NSMutableArray::array(); });
    Reachability::setSimulatedStatus(ReachableViaWiFi);
    WeChatRecorder::reset();
    SNSShareManager::defaultManager()->reset();
    ReadingViewController::installShareHooks([this]() -> Ref<UIViewController> { return screen; });
    QVAlertViewController::installQueue(
        {[this](const Ref<QVAlertViewController>& a) { alerts.push_back(a); }, [] { return Ref<QVAlertViewController>(); }});
  }
  void TearDown() override {
    QVAlertViewController::installQueue({});
    SNSShareViewHooks::shared() = {};
    SNSShareManager::defaultManager()->reset();
    WeChatRecorder::reset();
    SocialManager::setCardFetcher(nullptr);
    Reachability::setSimulatedStatus(-1);
    close();
    service.reset();
    QVServerURL::resetSharedInstance();
    NSUserDefaults::standardUserDefaults()->removeObjectForKey(kServerCustomURLKey);
    ReaderScreenTestCase::TearDown();
  }
  void settle() {
    for (int i = 0; i < 8; ++i) {
      NetEngine::shared().waitUntilIdle();
      TestKit::runUntilIdle();
    }
  }
  template <class F>
  bool settleUntil(F done) {
    for (int i = 0; i < 3000 && !done(); ++i) {
      std::this_thread::yield();
      NetEngine::shared().waitUntilIdle();
      TestKit::runUntilIdle();
    }
    return done();
  }
  void signInPassport(const std::string& name) {
    AccountRoutes::addPassportUser(service->service(), name, kPassword);
    bool done = false;
    hub->account()->loginWithPassport_password_block_failBlock(NSString::fromUTF8(name), nsstr(kPassword),
                                                               [&] { done = true; }, [](const Ref<NSString>&) {});
    settle();
    ASSERT_TRUE(done) << name;
  }
  // The microblog account bound through the stand-in's own sign-in: the
  // form's code, exchanged by the dispatcher's client.
  void bindMicroblog() {
    const std::string base = service->baseURL();
    auto r = HTTPFormRequest::requestWithURL(NSURL::URLWithString(NSString::fromUTF8(base + "/microblog/oauth2/authorize")));
    r->setRequestMethod("POST"_ns);
    for (auto [k, v] : {std::pair{"client_id", kAppKey}, {"redirect_uri", kRedirect}, {"state", "s1"},
                        {"response_type", "code"}, {"userId", "reader@mail.example"}, {"passwd", "weibo pass"}})
      r->addPostValue_forKey(nsstr(v), nsstr(k));
    Ref<NSURL> redirect;
    r->setRedirectRequestPolicyBlock([&](const Ref<NSURLRequest>& next, NSInteger) {
      redirect = next ? next->URL() : nullptr;
      return false;
    });
    r->startSynchronous();
    ASSERT_TRUE(redirect);
    auto code = SinaWeibo::getParamValueFromUrl_paramName(redirect->absoluteString(), "code"_ns);
    ASSERT_TRUE(code);
    auto sns = SNSShareManager::defaultManager();
    sns->sinaReceiveAuthorizeCode(code);
    ASSERT_TRUE(settleUntil([&] { return sns->sinaWeibo()->isAuthorized(); }));
  }
  // The highlight of the opening words, with a note, saved.
  Ref<DigestModel> highlightWithNote() {
    screen->jumpToPage(pageWith("Call me Ishmael"));
    TestKit::runUntilIdle();
    selectWords("Call me Ishmael", 15);
    TestKit::runUntilIdle();
    auto menu = as<ReadingSelectionViewController>(screen->popController());
    if (!menu) return nullptr;
    menuDelegate()->readingSelectionViewController_addDigest_animations(menu, menu->digestModel(), nullptr);
    TestKit::runUntilIdle();
    if (screen->readingDataModel()->digests().empty()) return nullptr;
    auto digest = screen->readingDataModel()->digests().front();
    digest->setNotes("The opening."_ns);
    screen->readingDataModel()->updateDigest(digest);
    screen->dismissQVPopoverControllerWithAnimated(false);
    TestKit::runUntilIdle();
    return digest;
  }
  Ref<ReadingSelectionViewControllerDelegate> menuDelegate() {
    return std::dynamic_pointer_cast<ReadingSelectionViewControllerDelegate>(screen->selectionMenuAnswers());
  }
  // The menu's share, then the target in the chooser: the compose screen
  // that opens, if any.
  Ref<SNSShareViewController> shareTo(const Ref<DigestModel>& digest, NSUInteger target) {
    menuDelegate()->selectionShare(digest);
    TestKit::advance(1);
    auto chooser = as<SNSSelectViewController>(screen->modalController());
    if (!chooser) return nullptr;
    const std::pair<NSUInteger, Ref<UIButton>> buttons[] = {{SNSTypeSinaWeibo, chooser->sinaButton()},
                                                            {SNSTypeWeixinSession, chooser->weixinSessionButton()},
                                                            {SNSTypeWeixinTimeline, chooser->weixinTimelineButton()},
                                                            {SNSTypeSorvelFeed, chooser->sorvelFeedButton()}};
    for (const auto& [type, button] : buttons)
      if (type == target && button) TestKit::tap(button);
    TestKit::advance(1);
    settle();
    return as<SNSShareViewController>(screen->presentedViewController());
  }
  void type(const Ref<SNSShareViewController>& compose, const Ref<NSString>& text) {
    compose->shareContentTextView()->setText(text);
    compose->textViewDidChange(compose->shareContentTextView());
  }
  // Sends and waits for the outcome; 1.2 s later the payload is empty.
  void sendAndExpectEmptied(const Ref<SNSShareViewController>& compose) {
    auto sns = SNSShareManager::defaultManager();
    compose->donePost();
    ASSERT_TRUE(settleUntil([&] { return !UIView_QVExtend::qvIsShowingHUD(compose->view()) || hudIs(compose, "STRING_SUCCESSED_TO_POST_WEIBO"); }));
    ASSERT_TRUE(hudIs(compose, "STRING_SUCCESSED_TO_POST_WEIBO"));
    EXPECT_GT(sns->sharePayload()->count(), 0u);
    TestKit::advance(1.25);
    EXPECT_EQ(sns->sharePayload()->count(), 0u) << "emptied 1.2 s after the post";
    TestKit::advance(1);
    EXPECT_FALSE(screen->presentedViewController());
  }
  bool hudIs(const Ref<SNSShareViewController>& compose, const char* key) {
    auto hud = QVProgressHUD::HUDForView(compose->view());
    return hud && S(hud->labelText()) == S(L(key));
  }

  std::unique_ptr<ServiceFixture> service;
  std::vector<Ref<QVAlertViewController>> alerts;
};

TEST_F(ShareFromTheMenuTest, AHighlightWithANoteReachesEachTarget) {
  // The profile only: the palette stays as the tests before left it.
  TestKit::useProfile("iphone6plus");
  signInPassport("anna");
  if (!show("epub/moby-dick.epub")) GTEST_SKIP() << "corpus absent";
  // Held as a store book is: the own feed takes no book of the device's
  // own library.
  hub->bookManager()->getBookInfoByBookID(screen->bookId())->setContentType("full"_ns);
  bindMicroblog();
  auto digest = highlightWithNote();
  ASSERT_TRUE(digest);

  // The chooser offers the microblog, both WeChat targets and the own feed.
  menuDelegate()->selectionShare(digest);
  TestKit::advance(1);
  auto chooser = as<SNSSelectViewController>(screen->modalController());
  ASSERT_TRUE(chooser);
  EXPECT_EQ(chooser->avaliableTypes(), 1 | 8 | 16 | 128);
  EXPECT_TRUE(chooser->sinaButton() && chooser->weixinSessionButton() && chooser->weixinTimelineButton() &&
              chooser->sorvelFeedButton());
  EXPECT_FALSE(chooser->facebookButton());
  auto payload = SNSShareManager::defaultManager()->sharePayload();
  EXPECT_EQ(digestModelToShare(payload), digest);
  EXPECT_EQ(S(bookIdToShare(payload)), S(screen->bookId()));
  TestKit::tap(chooser->cancelButton());
  TestKit::advance(1);
  EXPECT_EQ(payload->count(), 0u);

  // Moments: scene 1 with the long image.
  auto moments = shareTo(digest, SNSTypeWeixinTimeline);
  ASSERT_TRUE(moments);
  EXPECT_EQ(S(moments->shareContentTextView()->text()), "The opening.");
  sendAndExpectEmptied(moments);
  auto sent = WeChatRecorder::last();
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->scene, 1);
  auto picture = sent->message ? as<WXImageObject>(sent->message->mediaObject) : nullptr;
  ASSERT_TRUE(picture);
  auto longImage = UIImage::imageWithData(picture->imageData);
  ASSERT_TRUE(longImage);
  // The picture as the friends see it: the sharer, the note, the passage,
  // the book.
  auto shown = UIImageView::alloc()->initWithImage(longImage);
  shown->setFrame(CGRectMake(0, 0, longImage->size().width, longImage->size().height));
  EXPECT_SNAPSHOT(shown, "share_long_note_moments");

  // The microblog: 141 units refused, 140 sent with the picture and topics.
  auto weibo = shareTo(digest, SNSTypeSinaWeibo);
  ASSERT_TRUE(weibo);
  const std::string topic = S(NSString_QvWeiboExtend::generateSNSTopicString("Moby-Dick"_ns));
  const size_t before = MicroblogRoutes::posted(service->service()).size();
  // "#Moby-Dick#" is 11 halves: 271 more make 141 units, 269 make 140.
  type(weibo, NSString::fromUTF8(topic + std::string(271, 'x')));
  weibo->donePost();
  settleUntil([&] { return hudIs(weibo, "STRING_SEND_TOO_LONG"); });
  TestKit::advance(2);
  EXPECT_EQ(MicroblogRoutes::posted(service->service()).size(), before) << "141 units are not sent";
  EXPECT_EQ(screen->presentedViewController(), weibo) << "the screen stays for another try";
  type(weibo, NSString::fromUTF8(topic + std::string(269, 'x')));
  sendAndExpectEmptied(weibo);
  auto posted = MicroblogRoutes::posted(service->service());
  ASSERT_EQ(posted.size(), before + 1);
  EXPECT_EQ(posted.back().text.substr(0, 11), "#Moby-Dick#");
  EXPECT_TRUE(posted.back().pictureIsJPEG);
  EXPECT_GT(posted.back().pictureBytes, 0u);

  // The own feed: the note and its passage, read back by a friend.
  auto feed = shareTo(digest, SNSTypeSorvelFeed);
  ASSERT_TRUE(feed);
  sendAndExpectEmptied(feed);
  int notes = 0;
  for (const auto& e : service->log()) notes += e.path == "/sns/v0/feeds/note/add";
  EXPECT_EQ(notes, 1);
  signInPassport("boris");
  Ref<NSError> error;
  auto answer = hub->socialManager()->feedsWithFriendId_startId_count_error("anna"_ns, nullptr, 20, &error);
  ASSERT_TRUE(answer);
  auto feeds = as<NSArray>(answer->objectForKey("feeds"_ns));
  ASSERT_TRUE(feeds && feeds->count() == 1u);
  auto item = as<NSDictionary>(feeds->objectAtIndex(0));
  auto data = as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(
      as<NSString>(item->objectForKey("data"_ns))->dataUsingEncoding(NSUTF8StringEncoding), 0, nullptr));
  ASSERT_TRUE(data);
  EXPECT_EQ(S(as<NSString>(data->objectForKey("reftext"_ns))).rfind("Call me Ishmael", 0), 0u);
  EXPECT_EQ(S(as<NSString>(data->objectForKey("notes"_ns))), "The opening.");
}

}  // namespace
