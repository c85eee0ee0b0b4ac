// The microblog client against the service's stand-in: the sign-in screen's
// OAuth 2 round trip and its safe forms, the token's life, the answers'
// dispatch, the models and the screens' pictures.
#include <gtest/gtest.h>

#include "Classes/BaseModule/Categories/Header/NSString_QvWeiboExtend.h"
#include "Classes/BaseModule/Header/QVAlertViewController.h"
#include "Classes/SNS/Header/SNSShareManager.h"
#include "Classes/SNS/Header/SinaWeibo.h"
#include "Classes/SNS/Header/WeiboScreens.h"
#include "Classes/SNS/Header/WeiboStatus.h"
#include "Classes/SNS/Tests/SNSTestSupport.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Foundation/Header/Security.h"
#include "Platform/Graphics/Header/UIGraphics.h"
#include "Platform/UIKit/Header/UIDevice.h"
#include "Platform/UIKit/Header/UIWindow.h"

namespace {

using namespace sns_test;
constexpr long long kUID = 1904178193;

// A token of the guest account straight into the keychain.
void CacheToken(const char* json) {
  SecItemDelete(NSDictionary::of({{Ref<NSString>(kSecClass), Ref<NSString>(kSecClassGenericPassword)},
                                  {Ref<NSString>(kSecAttrService), "com.sorvel.reader.microblog.oauth"_ns}}));
  auto q = NSDictionary::of({{Ref<NSString>(kSecClass), Ref<NSString>(kSecClassGenericPassword)},
                             {Ref<NSString>(kSecAttrService), "com.sorvel.reader.microblog.oauth"_ns},
                             {Ref<NSString>(kSecAttrAccount), "guest"_ns},
                             {Ref<NSString>(kSecValueData), nsstr(json)->dataUsingEncoding(NSUTF8StringEncoding)}});
  ASSERT_EQ(SecItemAdd(q, nullptr), errSecSuccess);
}

std::string Localized(const char* key) {
  return S(NSBundle::mainBundle()->localizedStringForKey_value_table(nsstr(key), ""_ns, nullptr));
}

// The presenter of the sign-in screen, and a plain delegate of a client.
class Presenter : public NSObject, public connectDelegate {
  NS_CLASS(Presenter, NSObject)
 public:
  int closed = 0;
  std::string message;
  std::function<void()> completion;
  void weiboConnectViewController_cancelConnectWithComplete_withMessage(const Ref<WeiboConnectViewController>&,
                                                                         std::function<void()> complete,
                                                                         const Ref<NSString>& m) override {
    ++closed;
    message = m ? m->utf8() : "";
    completion = std::move(complete);
  }
};

class Listener : public NSObject, public SinaWeiboDelegate {
  NS_CLASS(Listener, NSObject)
 public:
  Listener() {
    implements(&SinaWeiboDelegate::LoadURLSina, &SinaWeiboDelegate::SinaOAuthDidFinish, &SinaWeiboDelegate::SinaTokenRejcted,
               &SinaWeiboDelegate::didPostSinaWeibo, &SinaWeiboDelegate::failToPostSinaWeibo,
               &SinaWeiboDelegate::sinaWeibo_didGetWeibos, &SinaWeiboDelegate::sinaWeiboFailToGetWeibos,
               &SinaWeiboDelegate::sinaWeibo_didGetCounts, &SinaWeiboDelegate::sinaWeiboFailToGetCounts,
               &SinaWeiboDelegate::didGetSinaUser, &SinaWeiboDelegate::failToGetSinaUser);
  }
  std::vector<std::string> heard;
  std::string url;
  Ref<NSArray> statuses;
  void LoadURLSina(const Ref<NSString>& u) override { url = S(u), heard.push_back("url"); }
  void SinaOAuthDidFinish(const Ref<OAToken>&) override { heard.push_back("finish"); }
  void SinaTokenRejcted() override { heard.push_back("rejected"); }
  void failToConnectSina() override { heard.push_back("failToConnect"); }
  void didPostSinaWeibo(const Ref<WeiboStatus>&) override { heard.push_back("posted"); }
  void failToPostSinaWeibo() override { heard.push_back("postFailed"); }
  void sinaWeibo_didGetWeibos(const Ref<SinaWeibo>&, const Ref<NSArray>& s) override { statuses = s, heard.push_back("weibos"); }
  void sinaWeiboFailToGetWeibos(const Ref<SinaWeibo>&) override { heard.push_back("weibosFailed"); }
  void sinaWeibo_didGetCounts(const Ref<SinaWeibo>&, const Ref<NSArray>& s) override { statuses = s, heard.push_back("counts"); }
  void sinaWeiboFailToGetCounts(const Ref<SinaWeibo>&) override { heard.push_back("countsFailed"); }
  void didGetSinaUser(const Ref<WeiboUser>&) override { heard.push_back("user"); }
  void failToGetSinaUser() override { heard.push_back("userFailed"); }
};

class MicroblogTest : public SNSTestCase {
 protected:
  void SetUp() override {
    SNSTestCase::SetUp();
    SNSShareManager::defaultManager()->reset();
    MicroblogRoutes::addUser(service->service(), "reader@mail.example", "weibo pass", kUID, "Quiet Reader");
  }
  void TearDown() override {
    screen_.reset();
    window_.reset();
    SNSShareManager::defaultManager()->reset();
    SNSTestCase::TearDown();
  }
  // The sign-in screen at the root of a window, its login page loaded.
  Ref<WeiboConnectViewController> showSignIn() {
    screen_ = WeiboConnectViewController::alloc()->init();
    screen_->setDelegate(presenter_);
    window_ = TestKit::makeKeyWindow();
    // On a tablet the page is a sheet of its own size over the screen.
    if (UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad)
      window_->addSubview(screen_->view());
    else
      window_->setRootViewController(screen_);
    TestKit::runUntilIdle();
    SNSShareManager::defaultManager()->bindShareAccount_withComplete(SNSTypeSinaWeibo, nullptr);
    EXPECT_TRUE(settleUntil([&] { return screen_->webUrl() != nullptr; }));
    settle();
    return screen_;
  }
  std::string eval(const std::string& script) {
    return S(screen_->webView()->stringByEvaluatingJavaScriptFromString(NSString::fromUTF8(script)));
  }
  void signInOnPage(const std::string& login, const std::string& password) {
    eval("document.getElementById('userId').value = '" + login + "'; document.getElementById('passwd').value = '" +
         password + "'; document.getElementById('login').submit();");
    settle();
  }
  bool bound() { return SinaWeibo::alloc()->init()->isAuthorized(); }
  std::string eval2(const Ref<WeiboConnectViewController>& screen, const std::string& script) {
    return S(screen->webView()->stringByEvaluatingJavaScriptFromString(NSString::fromUTF8(script)));
  }

  Ref<Presenter> presenter_ = Presenter::new_();
  Ref<WeiboConnectViewController> screen_;
  Ref<UIWindow> window_;
};

TEST_F(MicroblogTest, SignInRoundTripBindsTheAccountOfTheAppUser) {
  signIn("ann@example.com");
  auto screen = showSignIn();
  // The login page asks with the app's key, the redirect and a fresh state.
  const std::string url = S(screen->webUrl());
  EXPECT_NE(url.find("client_id=123456789"), std::string::npos) << url;
  EXPECT_NE(url.find("&state="), std::string::npos) << url;
  EXPECT_EQ(url.find(kAppSecret), std::string::npos);
  EXPECT_EQ(eval("document.getElementById('passwd') ? 'form' : 'none'"), "form");

  // A wrong password: the page again, nothing bound.
  signInOnPage("reader@mail.example", "wrong");
  EXPECT_EQ(eval("document.getElementById('message').textContent"), "Wrong account or password.");
  EXPECT_EQ(presenter_->closed, 0);

  signInOnPage("reader@mail.example", "weibo pass");
  EXPECT_EQ(presenter_->closed, 1);
  EXPECT_EQ(presenter_->message, Localized("STRING_SUCCESSED_TO_BIND_WEIBO"));
  EXPECT_TRUE(bound());
  EXPECT_EQ(S(SinaWeibo::boundScreenNameForUsername(""_ns)), "Quiet Reader");
  EXPECT_EQ(S(SNSShareManager::defaultManager()->sinaAccountDescription()), "Quiet Reader");
  EXPECT_EQ(SNSShareManager::defaultManager()->bindedTypes(), SNSTypeSinaWeibo);
  // The redirect page itself was never asked for, and nothing logged shows
  // the token or the code: the service's log holds paths only, and the
  // token sits in the keychain's item file, not in the user defaults.
  for (const auto& e : service->log()) EXPECT_EQ(e.path.find("sorvel.example"), std::string::npos);
  EXPECT_EQ(NSUserDefaults::standardUserDefaults()->objectForKey("QvReaderOauthData"_ns), nullptr);
  EXPECT_EQ(NSUserDefaults::standardUserDefaults()->objectForKey("SinaUserName"_ns), nullptr);

  // After a restart the same account is still bound; another is not.
  SNSShareManager::defaultManager()->reset();
  EXPECT_TRUE(bound());
  signIn("bob@example.com");
  EXPECT_FALSE(bound());
  EXPECT_EQ(S(SNSShareManager::defaultManager()->sinaAccountDescription()), Localized("STRING_READING_SETTING_BIND_SINA_WEIBO"));
  signIn("ann@example.com");
  EXPECT_TRUE(bound());

  // Unbinding forgets name and token.
  SNSShareManager::defaultManager()->unbindShareAccount(SNSTypeSinaWeibo);
  EXPECT_FALSE(bound());
  EXPECT_EQ(SinaWeibo::boundScreenNameForUsername(""_ns), nullptr);
}

TEST_F(MicroblogTest, OnlyTheRedirectWithItsOwnStateGivesACodeOnce) {
  auto client = SinaWeibo::alloc()->init();
  auto listener = Listener::new_();
  client->setDelegate(listener);
  client->requestRequestToken();
  ASSERT_EQ(listener->heard, std::vector<std::string>{"url"});
  const std::string state = S(SinaWeibo::getParamValueFromUrl_paramName(NSString::fromUTF8(listener->url), "state"_ns));
  ASSERT_EQ(state.size(), 32u);
  auto code = [&](const std::string& u) { return S(client->authorizeCodeFromRedirectURL(NSURL::URLWithString(NSString::fromUTF8(u)))); };
  struct Case {
    std::string url, code;
  } cases[] = {
      {"http://www.sorvel.example/?code=abc&state=wrong", "(nil)"},
      {"http://www.sorvel.example/?code=abc", "(nil)"},
      {"http://evil.example/?code=abc&state=" + state, "(nil)"},
      {"http://www.sorvel.example/other?code=abc&state=" + state, "(nil)"},
      {"https://www.sorvel.example/?code=abc&state=" + state, "(nil)"},
      {"http://www.sorvel.example/?xcode=abc&state=" + state, "(nil)"},
      // Only its "code" parameter, not all after "code=".
      {"http://www.sorvel.example/?code=abc&state=" + state + "&more=1", "abc"},
      // The state serves once.
      {"http://www.sorvel.example/?code=abc&state=" + state, "(nil)"},
  };
  for (const auto& c : cases) EXPECT_EQ(code(c.url), c.code) << c.url;
  // Another sign-in, another state.
  client->requestRequestToken();
  EXPECT_NE(S(SinaWeibo::getParamValueFromUrl_paramName(NSString::fromUTF8(listener->url), "state"_ns)), state);
}

TEST_F(MicroblogTest, AReplayedCodeAndAWrongSecretGiveNoToken) {
  // The stand-in's side of the exchange: one use per code, the secret and
  // the redirect checked.
  auto form = [&](const std::string& path, std::vector<std::pair<std::string, std::string>> fields) {
    auto r = HTTPFormRequest::requestWithURL(NSURL::URLWithString(NSString::fromUTF8(service->url(path))));
    for (auto& [k, v] : fields) r->addPostValue_forKey(NSString::fromUTF8(v), NSString::fromUTF8(k));
    r->setUseCookiePersistence(false);
    std::string location;
    r->setRedirectPolicyBlock([](const Ref<NSString>&, const Ref<NSString>&, long) { return true; });
    r->setRedirectRequestPolicyBlock([&](const Ref<NSURLRequest>& next, long) {
      location = S(next->URL()->absoluteString());
      return false;
    });
    r->startSynchronous();
    return std::make_pair(r->responseStatusCode(), location.empty() ? S(r->responseString()) : location);
  };
  auto login = form("/microblog/oauth2/authorize", {{"client_id", kAppKey}, {"redirect_uri", kRedirect}, {"state", "s1"},
                                                    {"userId", "reader@mail.example"}, {"passwd", "weibo pass"}});
  const std::string code = S(SinaWeibo::getParamValueFromUrl_paramName(NSString::fromUTF8(login.second), "code"_ns));
  ASSERT_FALSE(code.empty()) << login.second;
  EXPECT_NE(login.second.find("state=s1"), std::string::npos) << login.second;
  auto exchange = [&](const std::string& secret, const std::string& redirect) {
    return form("/microblog/oauth2/access_token", {{"client_id", kAppKey}, {"client_secret", secret},
                                                   {"grant_type", "authorization_code"}, {"code", code},
                                                   {"redirect_uri", redirect}});
  };
  // A wrong secret is refused before the code is looked at; the right one
  // gets a token once.
  EXPECT_EQ(exchange("0000", kRedirect).first, 400);
  auto first = exchange(kAppSecret, kRedirect);
  EXPECT_EQ(first.first, 200);
  EXPECT_NE(first.second.find("access_token"), std::string::npos);
  EXPECT_EQ(exchange(kAppSecret, kRedirect).first, 400);

  // The client: a replayed or bad code ends in failToConnectSina, and
  // nothing is cached.
  auto client = SinaWeibo::alloc()->init();
  auto listener = Listener::new_();
  client->setDelegate(listener);
  client->requestAccessTokenWithAuthorizeCode(NSString::fromUTF8(code));
  settle();
  EXPECT_EQ(listener->heard, std::vector<std::string>{"failToConnect"});
  EXPECT_FALSE(client->isAuthorized());
}

TEST_F(MicroblogTest, TheTokenExpiresOnTheClockAndA21332Unbinds) {
  service->service().setSetting(MicroblogRoutes::kTokenLifetimeSetting, "3600");
  signIn("ann@example.com");
  showSignIn();
  signInOnPage("reader@mail.example", "weibo pass");
  ASSERT_TRUE(bound());

  auto client = SinaWeibo::alloc()->init();
  auto listener = Listener::new_();
  client->setDelegate(listener);
  EXPECT_EQ(S(client->userID()), std::to_string(kUID));
  EXPECT_TRUE(client->isCurrentUserID(kUID));

  // A picture goes up as a JPEG "pic"; no picture or no text sends nothing.
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(8, 8), true, 1);
  auto image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  client->post_withImage("page 12"_ns, nullptr);
  client->post_withImage(""_ns, image);
  settle();
  EXPECT_TRUE(listener->heard.empty());
  client->post_withImage("page 12"_ns, image);
  settle();
  EXPECT_EQ(listener->heard, std::vector<std::string>{"posted"});
  auto posted = MicroblogRoutes::posted(service->service());
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_TRUE(posted[0].pictureIsJPEG);
  EXPECT_GT(posted[0].pictureBytes, 0u);
  EXPECT_EQ(posted[0].text, "page 12");

  // One second short of the lifetime it holds; past it, not (the entry
  // stays).
  auto cache = as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(
      client->cachedOAuthDataForUsername(""_ns)->dataUsingEncoding(NSUTF8StringEncoding), 0, nullptr));
  ASSERT_NE(cache, nullptr);
  const double written = as<NSNumber>(cache->objectForKey("date"_ns))->doubleValue();
  EXPECT_EQ(as<NSNumber>(cache->objectForKey("expires_in"_ns))->longLongValue(), 3600);
  RunLoop::main().setVirtualWallTime(written + 3599);
  EXPECT_TRUE(client->isAuthorized());
  RunLoop::main().setVirtualWallTime(written + 3601);
  EXPECT_FALSE(client->isAuthorized());
  EXPECT_NE(client->cachedOAuthDataForUsername(""_ns), nullptr);
  EXPECT_EQ(S(client->userID()), std::to_string(kUID));
  RunLoop::main().setVirtualWallTime(written + 10);
  EXPECT_TRUE(client->isAuthorized());

  // The service revokes the token: the next answer unbinds.
  MicroblogRoutes::revokeTokens(service->service(), kUID);
  listener->heard.clear();
  client->post("again"_ns);
  settle();
  EXPECT_EQ(listener->heard, std::vector<std::string>{"rejected"});
  EXPECT_EQ(client->cachedOAuthDataForUsername(""_ns), nullptr);
  EXPECT_FALSE(bound());
}

TEST_F(MicroblogTest, AnswersAreDispatchedByType) {
  auto client = SinaWeibo::alloc()->init();
  auto listener = Listener::new_();
  client->setDelegate(listener);
  struct Case {
    int32_t type;
    const char* answer;
    const char* heard;
  } cases[] = {
      {kSinaResponseStatuses, "{}", "weibos"},
      {kSinaResponseStatuses, "{\"statuses\": [{\"id\": 5, \"text\": \"a\"}, {\"text\": \"no id\"}, 7]}", "weibos"},
      {kSinaResponseStatuses, "{\"error_code\": 21318}", "weibosFailed"},
      {kSinaResponseStatuses, "not json", "weibosFailed"},
      {kSinaResponseStatuses, "[1, 2]", "weibosFailed"},
      {kSinaResponseCounts, "{\"x\": 1}", "countsFailed"},
      {kSinaResponseCounts, "[{\"id\": 5, \"reposts\": 3, \"comments\": \"4\"}]", "counts"},
      {kSinaResponsePost, "{\"id\": 9}", "postFailed"},
      {kSinaResponsePost, "{\"id\": 9, \"created_at\": \"Tue May 31 17:46:55 +0800 2011\"}", "posted"},
  };
  for (const auto& c : cases) {
    listener->heard.clear();
    client->connectionDidFinishLoading_responseString(c.type, NSString::fromUTF8(c.answer));
    EXPECT_EQ(listener->heard, std::vector<std::string>{c.heard}) << c.answer;
  }
  // The list skipped what has no id; the counts reached the kept status.
  auto five = WeiboStatus::statusFromJsonObject(NSDictionary::of({{"id"_ns, box(5)}, {"text"_ns, "changed"_ns}}));
  EXPECT_EQ(S(five->text()), "a");
  EXPECT_EQ(five->repostCount(), 3);
  EXPECT_EQ(five->commentsCount(), 4);
  // Token errors remove the cache, others keep it.
  for (int code : {21314, 21315, 21316, 21317, 21332}) {
    CacheToken("{\"access_token\": \"t\", \"uid\": \"1\"}");
    ASSERT_TRUE(client->isAuthorized());
    listener->heard.clear();
    client->connectionDidFinishLoading_responseString(kSinaResponsePost,
                                                      NSString::stringWithFormat("{\"error_code\": %d}", code));
    EXPECT_EQ(listener->heard, std::vector<std::string>{"rejected"}) << code;
    EXPECT_FALSE(client->isAuthorized()) << code;
  }
}

TEST_F(MicroblogTest, AnOldSharedTokenInTheClearIsDropped) {
  auto defaults = NSUserDefaults::standardUserDefaults();
  defaults->setObject_forKey("{\"access_token\": \"old\", \"uid\": \"1\"}"_ns, "QvReaderOauthData"_ns);
  defaults->setObject_forKey("Someone"_ns, "SinaUserName"_ns);
  auto client = SinaWeibo::alloc()->init();
  EXPECT_FALSE(client->isAuthorized());
  EXPECT_EQ(defaults->objectForKey("QvReaderOauthData"_ns), nullptr);
  EXPECT_EQ(defaults->objectForKey("SinaUserName"_ns), nullptr);
}

TEST_F(MicroblogTest, ParametersAndTheSignOnAnswer) {
  struct Case {
    const char *url, *name, *value;
  } cases[] = {
      {"uid=7&a=1", "uid", "7"},
      {"x://h/?uid=7", "uid", "7"},
      {"x://h/#uid=7&b=2", "uid", "7"},
      {"x://h/?a=1&uid=%E4%B8%AD", "uid", "中"},
      {"x://h/?myuid=3&uid=7", "uid", "(nil)"},
      {"x://h/?a=1", "uid", "(nil)"},
      {"x://h/?uid=", "uid=", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(S(SinaWeibo::getParamValueFromUrl_paramName(nsstr(c.url), nsstr(c.name))), c.value) << c.url;
  EXPECT_EQ(S(Weibo::encodeAsURIComponent("a b-_.中"_ns)), "a%20b-_%2E%E4%B8%AD");
  // No microblog app here: no sign-on, and a link claiming to answer one
  // gives no token.
  EXPECT_FALSE(SinaWeibo::loginInWithSSO());
  auto client = SinaWeibo::alloc()->init();
  auto listener = Listener::new_();
  client->setDelegate(listener);
  EXPECT_FALSE(client->handleOpenURL(NSURL::URLWithString("SorvelReaderSinaCallBack://x?access_token=stolen&uid=1"_ns)));
  EXPECT_TRUE(listener->heard.empty());
  EXPECT_FALSE(client->isAuthorized());
  EXPECT_FALSE(SNSShareManager::defaultManager()->handleOpenURL_withSNSType(
      NSURL::URLWithString("SorvelReaderSinaCallBack://x?access_token=stolen"_ns), 1));
}

TEST_F(MicroblogTest, TopicSearchAndCountsReachTheStandIn) {
  signIn("ann@example.com");
  showSignIn();
  signInOnPage("reader@mail.example", "weibo pass");
  MicroblogRoutes::addStatus(service->service(), 101, kUID, "#Walden# a good book", 2, 5);
  MicroblogRoutes::addStatus(service->service(), 102, kUID, "nothing here", 0, 0);
  auto client = SinaWeibo::alloc()->init();
  auto listener = Listener::new_();
  client->setDelegate(listener);
  client->search_count_page("#Walden#"_ns, 20, 1);
  settle();
  ASSERT_EQ(listener->heard, std::vector<std::string>{"weibos"});
  ASSERT_EQ(listener->statuses->count(), 1u);
  auto found = as<WeiboStatus>(listener->statuses->objectAtIndex(0));
  EXPECT_EQ(found->statusID(), 101);
  EXPECT_EQ(S(found->user()->screenName()), "Quiet Reader");
  EXPECT_EQ(S(found->user()->avatarLarge()), S(found->user()->profileImageURL()->stringByReplacingOccurrencesOfString_withString("/50/"_ns, "/180/"_ns)));
  // The anonymous search names the app.
  listener->heard.clear();
  client->getTrendTimeline("Walden"_ns);
  settle();
  EXPECT_EQ(listener->heard, std::vector<std::string>{"weibos"});
  listener->heard.clear();
  client->getCommentsAndRepostsCount(listener->statuses);
  settle();
  ASSERT_EQ(listener->heard, std::vector<std::string>{"counts"});
  EXPECT_EQ(found->commentsCount(), 5);
  // A user request that finds nobody reports its failure; the own user
  // arrives.
  listener->heard.clear();
  client->getUserByID(999);
  settle();
  client->getCurrentUser();
  settle();
  EXPECT_EQ(listener->heard, (std::vector<std::string>{"userFailed", "user"}));
  EXPECT_EQ(S(client->userName()), "Quiet Reader");
}

TEST_F(MicroblogTest, TheSignInPageLoadsWhenBothAreThereAndForgetsItsCookies) {
  const std::string page = service->url("/microblog/oauth2/authorize?client_id=123456789&response_type=code&redirect_uri=" +
                                        std::string("http%3A%2F%2Fwww.sorvel.example%2F"));
  {
    // The page before the view: loaded once the view is.
    auto screen = WeiboConnectViewController::alloc()->init();
    screen->setDelegate(presenter_);
    screen->LoadURLSina(NSString::fromUTF8(page));
    EXPECT_EQ(screen->webView(), nullptr);
    auto w = TestKit::makeKeyWindow();
    w->addSubview(screen->view());
    settle();
    ASSERT_NE(screen->webView()->request(), nullptr);
    EXPECT_EQ(S(screen->webView()->request()->URL()->absoluteString()), page);
    EXPECT_EQ(eval2(screen, "document.getElementById('login') ? 'form' : 'none'"), "form");
    // A cookie of the login page's site goes when the screen goes.
    auto cookie = NSHTTPCookie::cookieWithProperties(NSDictionary::of({{Ref<NSString>(NSHTTPCookieName), "SUB"_ns},
                                                                        {Ref<NSString>(NSHTTPCookieValue), "s"_ns},
                                                                        {Ref<NSString>(NSHTTPCookieDomain), "127.0.0.1"_ns},
                                                                        {Ref<NSString>(NSHTTPCookiePath), "/"_ns}}));
    ASSERT_NE(cookie, nullptr);
    NSHTTPCookieStorage::sharedHTTPCookieStorage()->setCookie(cookie);
    ASSERT_EQ(NSHTTPCookieStorage::sharedHTTPCookieStorage()->cookiesForURL(NSURL::URLWithString(NSString::fromUTF8(page)))->count(), 1u);
    // Back: the pending share goes and the presenter closes the screen.
    SNSShareManager::defaultManager()->snsShareDigest_forBook_bookId_author_withNotes_imageUrl("d"_ns, "b"_ns, "1"_ns, "a"_ns,
                                                                                             "n"_ns, ""_ns);
    screen->onBackClick(nullptr);
    EXPECT_EQ(presenter_->closed, 1);
    EXPECT_EQ(presenter_->message, "");
    EXPECT_EQ(SNSShareManager::defaultManager()->sharePayload()->count(), 0u);
    screen->view()->removeFromSuperview();
  }
  settle();
  EXPECT_EQ(NSHTTPCookieStorage::sharedHTTPCookieStorage()->cookiesForURL(NSURL::URLWithString(NSString::fromUTF8(page)))->count(), 0u);
}

class SheetListener : public NSObject, public WeiboSettingDelegate {
  NS_CLASS(SheetListener, NSObject)
 public:
  SheetListener() {
    implements(&WeiboSettingDelegate::weiboSettingUnboundClick, &WeiboSettingDelegate::weiboSettingChangeAccountClick,
               &WeiboSettingDelegate::weiboSettingCancelClick);
  }
  std::vector<std::string> heard;
  void weiboSettingUnboundClick(const Ref<WeiboSettingController>&) override { heard.push_back("unbind"); }
  void weiboSettingChangeAccountClick(const Ref<WeiboSettingController>&) override { heard.push_back("change"); }
  void weiboSettingCancelClick(const Ref<WeiboSettingController>&) override { heard.push_back("cancel"); }
};

TEST_F(MicroblogTest, TheAccountSheetOnlyReportsAndTheReviewStateHoldsItsEnds) {
  auto sheet = WeiboSettingController::new_();
  auto listener = SheetListener::new_();
  sheet->setDelegate(listener);
  auto w = TestKit::makeKeyWindow();
  w->addSubview(sheet->view());
  TestKit::runUntilIdle();
  for (auto b : {sheet->unboundButton(), sheet->changeAccountButton(), sheet->cancelButton()}) TestKit::tap(b);
  TestKit::runUntilIdle();
  EXPECT_EQ(listener->heard, (std::vector<std::string>{"unbind", "change", "cancel"}));

  auto info = BookReviewInfoSinaWeibo::alloc()->init();
  EXPECT_EQ(info->latestReview(), nullptr);
  EXPECT_EQ(info->oldestReview(), nullptr);
  auto only = WeiboStatus::alloc();
  info->reviews()->addObject(only);
  EXPECT_EQ(info->latestReview(), only);
  EXPECT_EQ(info->oldestReview(), only);
  info->beginRefreshing();
  EXPECT_TRUE(info->isRefreshing());
  RunLoop::main().setVirtualWallTime(info->lastUpdateTime()->timeIntervalSince1970() + 5);
  info->finishRefreshing();
  EXPECT_FALSE(info->isRefreshing());
  EXPECT_EQ(info->sinaWeibo(), info->sinaWeibo());
}

TEST(WeiboModels, MergeKeepsOrderAndTheReceiversObjects) {
  auto make = [](std::vector<long long> ids, const char* text) {
    auto list = NSMutableArray::array();
    for (long long i : ids) {
      auto s = WeiboStatus::alloc();
      s->setStatusID(i);
      s->setText(nsstr(text));
      list->addObject(s);
    }
    return list;
  };
  auto ids = [](const Ref<NSArray>& list) {
    std::vector<long long> out;
    for (const id& e : *list) out.push_back(as<WeiboStatus>(e)->statusID());
    return out;
  };
  auto r = make({9, 7, 5}, "kept");
  auto seven = r->objectAtIndex(1);
  auto added = NSMutableArray_WeiboStatus::mergeWithWeiboStatuses(r, make({10, 7, 6, 3}, "new"));
  EXPECT_EQ(ids(r), (std::vector<long long>{10, 9, 7, 6, 5, 3}));
  EXPECT_EQ(ids(added), (std::vector<long long>{10, 6, 3}));
  EXPECT_EQ(r->objectAtIndex(2), seven);
  auto empty = NSMutableArray::array();
  EXPECT_EQ(ids(NSMutableArray_WeiboStatus::mergeWithWeiboStatuses(empty, make({4, 2}, "x"))), (std::vector<long long>{4, 2}));
  EXPECT_EQ(NSMutableArray_WeiboStatus::mergeWithWeiboStatuses(r, NSArray::array())->count(), 0u);
  EXPECT_EQ(r->count(), 6u);
}

TEST(WeiboModels, StatusesUsersAndDates) {
  auto comment = WeiboStatus::statusFromJsonObject(NSJSONSerialization::JSONObjectWithData_options_error(
      "{\"id\": \"9223372036854775807\", \"status\": {\"id\": 77, \"text\": \"t\"}, \"user\": {\"id\": 3, "
      "\"avatar_large\": \"big\", \"profile_image_url\": \"a/50/b\"}, \"created_at\": \"Tue May 31 17:46:55 +0800 2011\"}"_ns
          ->dataUsingEncoding(NSUTF8StringEncoding),
      0, nullptr));
  ASSERT_NE(comment, nullptr);
  EXPECT_EQ(comment->statusID(), INT64_MAX);
  ASSERT_NE(comment->commentedStatus(), nullptr);
  EXPECT_EQ(comment->commentedStatus()->statusID(), 77);
  EXPECT_EQ(S(comment->user()->avatarLarge()), "big");
  EXPECT_DOUBLE_EQ(comment->createdAt()->timeIntervalSince1970(), 1306835215);
  // A user read again takes the new fields.
  auto again = WeiboUser::userFromJsonObject(NSDictionary::of({{"id"_ns, "3"_ns}, {"screen_name"_ns, "New"_ns}}));
  EXPECT_EQ(again, WeiboUser::cachedUserByID(3));
  EXPECT_EQ(S(again->screenName()), "New");
  EXPECT_EQ(WeiboUser::userFromJsonObject(NSDictionary::of({{"id"_ns, box(true)}})), nullptr);
  EXPECT_EQ(WeiboUser::userFromJsonObject("text"_ns), nullptr);
  for (const char* bad : {"Tue May 31 17:46:55 2011", "Xyz May 31 17:46:55 +0800 2011", "Tue May 31 25:46:55 +0800 2011", ""})
    EXPECT_EQ(WeiboStatus::dateFromCreatedAt(nsstr(bad)), nullptr) << bad;
}

TEST(WeiboText, LengthsCutsAndTopics) {
  using namespace NSString_QvWeiboExtend;
  struct Len {
    std::u16string text;
    int64_t weibo;
  } lens[] = {{u"", 0}, {u"abc", 2}, {u"中文", 2}, {u"a中", 2}, {u"\u0080", 1}, {u"\u0081", 1}, {u"\u0080\u0080", 1}};
  for (const auto& c : lens) EXPECT_EQ(weiboContentLength(NSString::fromUTF16(c.text)), c.weibo);
  // Twitter cuts stop before a pair rather than split it.
  auto pair = NSString::fromUTF16(u"ab\U0001F600c");
  EXPECT_EQ(twitterContentLength(pair), 5);
  EXPECT_EQ(twitterSubStringToLength(pair, 3)->utf16(), u"ab");
  EXPECT_EQ(twitterSubStringToLength(pair, 4)->utf16(), u"ab\U0001F600");
  EXPECT_EQ(twitterSubStringToLength(pair, 9)->utf16(), pair->utf16());
  EXPECT_EQ(S(generateSNSTopicString("Walden"_ns)), "{[{Walden]}]");
  struct Topic {
    NSUInteger target;
    const char* out;
  } topics[] = {{1, "read #Walden# now"}, {16, "read #Walden# now"}, {4, "read #Walden  now"},
                {128, "read  now"},      {256, "read {[{Walden]}] now"}};
  for (const auto& t : topics) EXPECT_EQ(S(replaceSNSTopicString("read {[{Walden]}] now"_ns, t.target)), t.out) << t.target;
  EXPECT_EQ(S(replaceSNSTopicString("{[{two words]}] {[{]}]"_ns, 1)), "{[{two words]}] {[{]}]");
}

TEST_F(MicroblogTest, ScreensLookRight) {
  for (const char* profile : {"iphone6plus", "ipad"}) {
    TestKit::reset();
    TestKit::useProfile(profile);
    SNSShareManager::defaultManager()->reset();
    auto screen = showSignIn();
    EXPECT_SNAPSHOT(screen->view(), "social_weibo_sign_in") << profile;

    CacheToken("{\"access_token\": \"t\", \"uid\": \"1\"}");
    SinaWeibo::setBoundScreenName_forUsername("Quiet Reader"_ns, ""_ns);
    for (NSUInteger kind : {SNSTypeSinaWeibo, SNSTypeEvernote}) {
      auto sheet = WeiboSettingController::new_();
      sheet->setSnsType(kind);
      auto w = TestKit::makeKeyWindow();
      w->addSubview(sheet->view());
      TestKit::runUntilIdle();
      EXPECT_EQ(sheet->view()->frame().size.height, 216);
      EXPECT_SNAPSHOT(sheet->view(), kind == SNSTypeSinaWeibo ? "social_weibo_account_sheet" : "social_evernote_account_sheet")
          << profile;
    }

    auto status = WeiboStatus::alloc();
    status->setStatusID(1);
    auto user = WeiboUser::alloc();
    user->setScreenName("Quiet Reader"_ns);
    status->setUser(user);
    status->setText("Reposting a passage of Walden: I went to the woods because I wished to live deliberately."_ns);
    auto reposted = WeiboRepostedView::repostedView();
    const CGFloat width = reposted->frame().size.width;
    CGRect f = reposted->frame();
    f.size.height = reposted->calcHeight_forWidth(status, width - 16);
    reposted->loadWeiboStatus_forWidth(status, width - 16);
    reposted->setFrame(f);
    // The prototype is made once, in the first profile's layout.
    if (std::string(profile) == "iphone6plus") {
      EXPECT_EQ(WeiboRepostedView::classCalcHeight_forWidth(status, width - 16), f.size.height);
    }
    EXPECT_SNAPSHOT(reposted, "social_weibo_reposted") << profile;
  }
  EXPECT_EQ(WeiboRepostedView::classCalcHeight_forWidth(nullptr, 100), 0);
  EXPECT_EQ(WeiboRepostedView::prototypeLoads(), 1);
}

}  // namespace

namespace {

TEST_F(MicroblogTest, TheDispatcherPostsUpTo140UnitsWithThePicture) {
  signIn("ann@example.com");
  showSignIn();
  signInOnPage("reader@mail.example", "weibo pass");
  ASSERT_TRUE(bound());
  auto sns = SNSShareManager::defaultManager();
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(60, 80), true, 1);
  auto page = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  auto topic = S(NSString_QvWeiboExtend::generateSNSTopicString("Moby"_ns));
  struct Case {
    std::string comment;
    bool sent;
  } cases[] = {
      // "#Moby#" is 6 halves, 3 units: 137 more units make 140.
      {topic + std::string(137, 'x') + std::string(137, 'y'), true},
      {topic + std::string(137, 'x') + std::string(139, 'y'), false},
      {"", false},
  };
  size_t before = MicroblogRoutes::posted(service->service()).size();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment.size());
    sns->snsShareReadingStat_andImage("stats"_ns, page);
    NSMutableDictionary_SNSExtend::setTextToShare(sns->sharePayload(), ""_ns);
    NSMutableDictionary_SNSExtend::setSNSType(sns->sharePayload(), SNSTypeSinaWeibo);
    int completes = 0, failures = 0;
    std::string message;
    sns->shareWithComment_withComplete_withFailed(
        NSString::fromUTF8(c.comment), [&](const id&) { ++completes; },
        [&](const id& m) {
          ++failures;
          message = S(as<NSString>(m));
        });
    ASSERT_TRUE(settleUntil([&] { return completes + failures > 0; }));
    EXPECT_EQ(completes, c.sent ? 1 : 0);
    auto posted = MicroblogRoutes::posted(service->service());
    EXPECT_EQ(posted.size(), before + (c.sent ? 1 : 0));
    if (c.sent) {
      EXPECT_EQ(posted.back().text.substr(0, 6), "#Moby#") << "the topic in the microblog's form";
      EXPECT_TRUE(posted.back().pictureIsJPEG);
      EXPECT_GT(posted.back().pictureBytes, 0u);
      before = posted.size();
    } else {
      EXPECT_EQ(message, Localized(c.comment.empty() ? "STRING_SEND_TOO_SHORT" : "STRING_SEND_TOO_LONG"));
    }
  }
}

}  // namespace
