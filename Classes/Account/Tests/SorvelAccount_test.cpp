#include <gtest/gtest.h>

#include <mutex>

#include "Classes/Account/Tests/AccountTestSupport.h"
#include "Classes/Server/Header/HTTPRequest_QVExtend.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Foundation/Header/NSLog.h"
#include "Platform/Foundation/Header/Security.h"
#include "Platform/Net/Header/HTTPRequest.h"
#include "Platform/UIKit/Header/UIDevice.h"
#include "Service/Core/Header/AccountRoutes.h"
#include "Service/Core/Header/ServiceFixture.h"

namespace {

using account_test::AccountTestCase;

std::string text(const Ref<NSString>& s) { return s ? s->utf8() : "(nil)"; }

// A route of the test's service that answers the cookies it was sent.
void addEchoRoute() {
  static std::once_flag once;
  std::call_once(once, [] {
    ServiceCore::addArea([](ServiceCore& s) {
      s.route("GET", "/test/echo", [](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
        out.contentType = "text/plain";
        out.body = r.header("cookie");
      });
    });
  });
}

// The cookies a request decorated now carries to the service, by name.
std::map<std::string, std::string> seenByService(ServiceFixture& service) {
  auto r = HTTPRequest::requestWithURL(NSURL::URLWithString(NSString::fromUTF8(service.url("/test/echo"))));
  r->setUseCookiePersistence(false);
  HTTPRequest_QVExtend::appendUserInfo(r);
  r->startSynchronous();
  std::map<std::string, std::string> out;
  std::string line = r->responseString() ? r->responseString()->utf8() : "";
  size_t pos = 0;
  while (pos < line.size()) {
    size_t end = line.find("; ", pos);
    if (end == std::string::npos) end = line.size();
    std::string pair = line.substr(pos, end - pos);
    size_t eq = pair.find('=');
    if (eq != std::string::npos) out[pair.substr(0, eq)] = pair.substr(eq + 1);
    pos = end + 2;
  }
  return out;
}

std::vector<std::string> names(const std::map<std::string, std::string>& m) {
  std::vector<std::string> out;
  for (const auto& [k, v] : m) out.push_back(k);
  return out;
}

class SorvelAccountTest : public AccountTestCase {
 protected:
  void SetUp() override {
    AccountTestCase::SetUp();
    addEchoRoute();
    service_ = std::make_unique<ServiceFixture>();
    service_->service().setSetting(AccountRoutes::kIterationsSetting, "1000");
    service_->service().setSetting(AccountRoutes::kDeviceKeySetting, account_test::kDeviceKey);
    service_->service().setLogLines([this](const std::string& line) {
      std::lock_guard<std::mutex> lock(logMutex_);
      logs_ += line + "\n";
    });
    previousSink_ = NSLogSink::set([this](std::string_view line) {
      std::lock_guard<std::mutex> lock(logMutex_);
      logs_ += std::string(line) + "\n";
    });
    useService();
    auto center = NSNotificationCenter::defaultCenter();
    observers_.push_back(center->addObserverForName_object_queue_usingBlock(
        kSorvelAccountLoginFinishNotification, nullptr, nullptr, [this](const Ref<NSNotification>&) { ++logins_; }));
    observers_.push_back(center->addObserverForName_object_queue_usingBlock(
        kSorvelAccountLogoutFinishNotification, nullptr, nullptr, [this](const Ref<NSNotification>&) { ++logouts_; }));
    SorvelAccount::setSignInPrompter([this](const Ref<NSString>& key) { prompts_.push_back(key->utf8()); });
  }
  void TearDown() override {
    for (const id& o : observers_) NSNotificationCenter::defaultCenter()->removeObserver(o);
    NSLogSink::set(previousSink_);
    NetEngine::shared().waitUntilIdle();
    service_.reset();
    AccountTestCase::TearDown();
  }
  // Environment 3 on the test's service, as a developer would set it.
  void useService() {
    NSUserDefaults::standardUserDefaults()->setObject_forKey(NSString::fromUTF8(service_->baseURL()),
                                                             kServerCustomURLKey);
    QVServerURL::sharedInstance()->setActiveConfig(QVServerURL::kCustom);
  }
  Ref<AccountManager> hub() {
    auto h = AccountManager::sharedManager();
    h->postInit();
    return h;
  }
  // Runs a sign-in call to its end; answers the failure's key or "".
  std::string run(const std::function<void(SorvelAccount::Block, SorvelAccount::FailBlock)>& call) {
    int ok = 0, failed = 0;
    std::string key;
    call([&ok] { ++ok; }, [&failed, &key](const Ref<NSString>& k) {
      ++failed;
      key = k->utf8();
    });
    NetEngine::shared().waitUntilIdle();
    TestKit::runUntilIdle();
    EXPECT_EQ(ok + failed, 1);
    return key;
  }
  std::string signUp(const char* email, const char* password) {
    return run([&](auto ok, auto fail) {
      hub()->account()->registerWithEmail_password_block_failBlock(NSString::fromUTF8(email),
                                                                   NSString::fromUTF8(password), ok, fail);
    });
  }
  std::string signIn(const char* email, const char* password) {
    return run([&](auto ok, auto fail) {
      hub()->account()->loginWithEmail_password_block_failBlock(NSString::fromUTF8(email),
                                                                NSString::fromUTF8(password), ok, fail);
    });
  }
  std::string signInAnonymously() {
    return run([&](auto ok, auto fail) { hub()->account()->loginAnonymousWithBlock_failBlock(ok, fail); });
  }
  void signOut() {
    int done = 0;
    hub()->account()->logoutWithBlock([&done] { ++done; });
    NetEngine::shared().waitUntilIdle();
    TestKit::runUntilIdle();
    EXPECT_EQ(done, 1);
  }
  // Where a secret may not be: any file of the device but the keychain's,
  // and the logs.
  void expectNowhere(const std::string& secret, const char* what) {
    ASSERT_FALSE(secret.empty());
    auto keychain = Sandbox::keychainDirectory();
    for (const auto& [path, bytes] : account_test::filesUnder(sandbox_)) {
      if (path.rfind(keychain, 0) == 0) continue;
      EXPECT_EQ(bytes.find(secret), std::string::npos) << what << " in " << path;
    }
    std::lock_guard<std::mutex> lock(logMutex_);
    EXPECT_EQ(logs_.find(secret), std::string::npos) << what << " in the logs";
  }

  std::unique_ptr<ServiceFixture> service_;
  std::vector<id> observers_;
  int logins_ = 0, logouts_ = 0;
  std::vector<std::string> prompts_;
  std::mutex logMutex_;
  std::string logs_;
  NSLogSink::Sink previousSink_;
};

TEST_F(SorvelAccountTest, SignUpOutInAndAnonymously) {
  const char* email = "reader@example.com";
  const char* password = "correct horse battery";
  auto h = hub();
  EXPECT_FALSE(h->isLoggedIn());
  auto anonymousCookies = std::vector<std::string>{"app_id", "build", "device_id", "en_device_id", "en_ts",
                                                   "short_version"};
  EXPECT_EQ(names(seenByService(*service_)), anonymousCookies);

  // Sign up: signed in at once.
  ASSERT_EQ(signUp(email, password), "");
  EXPECT_EQ(logins_, 1);
  EXPECT_TRUE(h->isLoggedIn());
  EXPECT_FALSE(h->accountSetting()->isVkAccount());
  EXPECT_FALSE(h->accountSetting()->isAnonymous());
  EXPECT_EQ(text(h->accountSetting()->userEmail()), email);
  std::string token1 = text(h->accountSetting()->token());
  auto seen = seenByService(*service_);
  EXPECT_EQ(names(seen), (std::vector<std::string>{"app_id", "build", "device_id", "short_version", "token",
                                                    "user_id"}));
  EXPECT_EQ(seen["user_id"], email);
  EXPECT_EQ(seen["token"], token1);
  EXPECT_EQ(seen["device_id"], text(SorvelAccount::deviceID()));
  EXPECT_EQ(seen["app_id"], "QvReader.iPhone");
  EXPECT_EQ(seen["build"], "456");
  EXPECT_EQ(seen["short_version"], "1.2.3");

  // Out: the service ends the session too.
  signOut();
  EXPECT_EQ(logouts_, 1);
  EXPECT_FALSE(h->isLoggedIn());
  EXPECT_FALSE(h->accountSetting()->userEmail());
  EXPECT_EQ(names(seenByService(*service_)), anonymousCookies);
  EXPECT_EQ(AccountRoutes::revokedSessionCount(service_->service()), 1);

  // In again, and a new start on the same device stays in.
  ASSERT_EQ(signIn(email, password), "");
  EXPECT_EQ(logins_, 2);
  std::string token2 = text(h->accountSetting()->token());
  EXPECT_NE(token1, token2);
  relaunch();
  useService();
  EXPECT_TRUE(hub()->isLoggedIn());
  EXPECT_EQ(text(hub()->accountSetting()->token()), token2);
  EXPECT_EQ(seenByService(*service_)["token"], token2);
  int valid = 0;
  hub()->account()->checkTokenWithBlock_failBlock([&valid] { ++valid; }, nullptr);
  NetEngine::shared().waitUntilIdle();
  TestKit::runUntilIdle();
  EXPECT_EQ(valid, 1);

  // Anonymously: a session of the device, but nobody signed in.
  signOut();
  ASSERT_EQ(signInAnonymously(), "");
  EXPECT_EQ(logins_, 3);
  EXPECT_EQ(logouts_, 2);
  auto settings = hub()->accountSetting();
  EXPECT_TRUE(settings->isAnonymous());
  EXPECT_TRUE(settings->isAnonymousLoggedIn());
  EXPECT_FALSE(settings->isVkAccount());
  EXPECT_FALSE(hub()->isLoggedIn());
  EXPECT_EQ(text(settings->userEmailOrEmpty()), "");
  EXPECT_EQ(names(seenByService(*service_)), anonymousCookies);
  std::string anonymousToken = text(settings->token());

  // The secrets are in the keychain and nowhere else.
  for (const auto& t : {token1, token2, anonymousToken}) expectNowhere(t, "a token");
  expectNowhere(password, "the password");
  EXPECT_TRUE(std::filesystem::exists(SecKeychainItemFilePath()));
}

TEST_F(SorvelAccountTest, FailedSignInsKeepNothing) {
  ASSERT_EQ(signUp("reader@example.com", "correct horse"), "");
  signOut();
  auto before = account_test::filesUnder(sandbox_);
  struct Case {
    const char* what;
    const char* email;
    const char* password;
    const char* key;
  } cases[] = {
      {"wrong password", "reader@example.com", "wrong horse", "ACCOUNT_ERROR_MSG_WRONG_PWD"},
      {"unknown address", "nobody@example.com", "correct horse", "ACCOUNT_ERROR_MSG_WRONG_PWD"},
      {"no password", "reader@example.com", "", "ACCOUNT_ERROR_MSG_INVALID_INPUT"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(signIn(c.email, c.password), c.key) << c.what;
    EXPECT_FALSE(hub()->isLoggedIn()) << c.what;
    EXPECT_FALSE(hub()->accountSetting()->userEmail()) << c.what;
  }
  EXPECT_EQ(signUp("reader@example.com", "another one"), "ACCOUNT_ERROR_MSG_USER_EXISTS");
  EXPECT_EQ(signUp("no-at-sign", "another one"), "ACCOUNT_ERROR_MSG_INVALID_INPUT");
  EXPECT_EQ(logins_, 1);
  EXPECT_EQ(account_test::filesUnder(sandbox_), before);  // not a byte written
  expectNowhere("wrong horse", "a tried password");

  // An answer the app cannot use is no sign-in either.
  service_->injectFailure("/account/v0/login", 500);
  EXPECT_EQ(signIn("reader@example.com", "correct horse"), "ACCOUNT_ERROR_MSG_NETWORK");
  EXPECT_FALSE(hub()->isLoggedIn());
}

TEST_F(SorvelAccountTest, ExpiredTokenPromptsAndCancels) {
  ASSERT_EQ(signUp("reader@example.com", "correct horse"), "");
  AccountRoutes::expireSessions(service_->service());
  int valid = 0, cancelled = 0;
  hub()->account()->checkTokenWithBlock_failBlock([&valid] { ++valid; }, [&cancelled] { ++cancelled; });
  NetEngine::shared().waitUntilIdle();
  TestKit::runUntilIdle();
  EXPECT_EQ(valid, 0);
  EXPECT_EQ(cancelled, 1);
  EXPECT_EQ(prompts_, std::vector<std::string>{"TOKEN_EXPIRED_VKACCOUNT_ALERT"});

  // Called directly: cancel runs at once, retry never.
  struct Case {
    const char* what;
    bool anonymous, knownEmail, prompt;
  } cases[] = {
      {"a user", false, false, true},
      {"anonymous, an e-mail known", true, true, true},
      {"anonymous, no e-mail known", true, false, false},
  };
  for (const auto& c : cases) {
    NSUserDefaults::standardUserDefaults()->setObject_forKey(
        NSDictionary::of({{"anonymous"_ns, box(c.anonymous)}, {"user"_ns, "reader@example.com"_ns}}),
        kLastAccountDefaultsKey);
    if (c.knownEmail)
      NSUserDefaults::standardUserDefaults()->setObject_forKey("reader@example.com"_ns, kLastLoginEmailDefaultsKey);
    else
      NSUserDefaults::standardUserDefaults()->removeObjectForKey(kLastLoginEmailDefaultsKey);
    relaunch();
    prompts_.clear();
    int retried = 0, cancel = 0;
    hub()->account()->onTokenExpiredWithRetryBlock_andCancelBlock([&retried] { ++retried; },
                                                                  [&cancel] { ++cancel; });
    EXPECT_EQ(cancel, 1) << c.what;
    EXPECT_EQ(retried, 0) << c.what;
    EXPECT_EQ(prompts_.size(), c.prompt ? 1u : 0u) << c.what;
    TestKit::runUntilIdle();
    EXPECT_EQ(retried, 0) << c.what;
  }
}

TEST_F(SorvelAccountTest, SyncStatesAreKept) {
  ASSERT_EQ(signUp("reader@example.com", "correct horse"), "");
  auto settings = hub()->accountSetting();
  auto center = NSNotificationCenter::defaultCenter();
  RunLoop::main().setVirtualWallTime(1.7e9);
  struct Case {
    Ref<NSString> name;
    NSInteger status;
    double time;
  } cases[] = {
      {kReadingDataSyncBeginNotification, 3, 0},
      {kReadingDataSyncFinishNotification, 2, 1.7e9},
      {kReadingDataSyncFailNotification, 1, 1.7e9},
      {"SomethingElse"_ns, 1, 1.7e9},
  };
  for (const auto& c : cases) {
    if (c.name->isEqualToString("SomethingElse"_ns))
      hub()->account()->onSyncStatusChanged(c.name);
    else
      center->postNotificationName_object(c.name, nullptr);
    EXPECT_EQ(settings->lastSyncStatus(), c.status) << c.name->utf8();
    EXPECT_DOUBLE_EQ(settings->lastSyncTime(), c.time) << c.name->utf8();
  }
  relaunch();
  EXPECT_EQ(hub()->accountSetting()->lastSyncStatus(), 1);  // saved each time
}

// ----------------------------------------------------------- no service

class DeviceIDTest : public AccountTestCase {};

TEST_F(DeviceIDTest, KeptMadeAndCached) {
  auto keychain = [](const Ref<NSString>& value) {
    auto q = NSDictionary::of({{kSecClass, kSecClassGenericPassword},
                               {kSecAttrService, "com.sorvel.reader.deviceid"_ns},
                               {kSecAttrAccount, "deviceID"_ns}});
    SecItemDelete(q);
    if (value) {
      auto add = NSMutableDictionary::dictionaryWithDictionary(q);
      add->setObject_forKey(value->dataUsingEncoding(NSUTF8StringEncoding), kSecValueData);
      SecItemAdd(add, nullptr);
    }
  };
  struct Case {
    const char* what;
    const char* profile;
    const char* inSettings;
    const char* inKeychain;
    const char* expect;  // nullptr: a new id
  } cases[] = {
      {"none kept", "iphone6", nullptr, nullptr, nullptr},
      {"kept in the settings", "iphone6", "D003-SETTINGS", "D003-KEYCHAIN", "D003-SETTINGS"},
      {"kept in the keychain", "iphone6", nullptr, "D003-KEYCHAIN", "D003-KEYCHAIN"},
      {"wrong prefix everywhere", "iphone6", "D002-PAD", "D002-PAD", nullptr},
      {"wrong prefix, right one in the keychain", "iphone6", "D002-PAD", "D003-KEYCHAIN", "D003-KEYCHAIN"},
      {"a pad's prefix on a pad", "ipad", "D002-PAD", nullptr, "D002-PAD"},
      {"a phone's prefix on a pad", "ipad", "D003-PHONE", nullptr, nullptr},
      {"the prefix alone", "iphone6", "D003-", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    TestKit::useProfile(c.profile);
    newDevice();
    std::string prefix = std::string(c.profile) == "ipad" ? "D002-" : "D003-";
    auto settings = AccountManager::sharedManager()->userSetting();
    settings->setDeviceID(c.inSettings ? NSString::fromUTF8(c.inSettings) : nullptr);
    keychain(c.inKeychain ? NSString::fromUTF8(c.inKeychain) : nullptr);
    auto d = SorvelAccount::deviceID();
    ASSERT_TRUE(d) << c.what;
    if (c.expect) {
      EXPECT_EQ(d->utf8(), c.expect) << c.what;
    } else {
      EXPECT_EQ(d->utf8().rfind(prefix, 0), 0u) << c.what << ": " << d->utf8();
      EXPECT_EQ(d->length(), prefix.size() + 36) << c.what;  // a UUID
    }
    // Kept in both places, and cached for the process.
    EXPECT_EQ(text(settings->deviceID()), d->utf8()) << c.what;
    keychain("D003-CHANGED"_ns);
    settings->setDeviceID("D003-CHANGED"_ns);
    EXPECT_EQ(SorvelAccount::deviceID()->utf8(), d->utf8()) << c.what;
    // The next start reads the keychain's again.
    SorvelAccount::forgetCachedDeviceID();
    keychain(d);
    settings->setDeviceID(nullptr);
    EXPECT_EQ(SorvelAccount::deviceID()->utf8(), d->utf8()) << c.what;
  }
  TestKit::useProfile("ipad");
  EXPECT_EQ(SorvelAccount::appID()->utf8(), "QvReader.iPad");
  TestKit::useProfile("iphone6");
  EXPECT_EQ(SorvelAccount::appID()->utf8(), "QvReader.iPhone");
  struct utsname u;
  UIDeviceUname(&u);
  EXPECT_EQ(SorvelAccount::deviceName()->utf8(),
            std::string(u.machine) + "(iPhone OS " + UIDevice::currentDevice()->systemVersion()->utf8() + ")");
}

TEST_F(DeviceIDTest, DevicePairMatchesTheService) {
  auto ts = "1700000000"_ns;
  auto pair = SorvelAccount::encryptDeivceIDWithTimestamp(ts);
  ASSERT_TRUE(pair);
  EXPECT_EQ(pair->utf8(), AccountRoutes::deviceSignature(account_test::kDeviceKey, SorvelAccount::deviceID()->utf8(),
                                                         "1700000000"));
  writeInfo({{"SorvelDeviceKey", nullptr}});
  EXPECT_FALSE(SorvelAccount::encryptDeivceIDWithTimestamp(ts));  // no key, no pair
}

TEST(AppBundle, AccountSettingsAndTexts) {
  auto bundle = NSBundle::bundleWithPath(NSString::fromUTF8(SORVEL_APP_BUNDLE));
  auto roots = as<NSArray>(bundle->objectForInfoDictionaryKey(kServerRootsInfoKey));
  ASSERT_TRUE(roots);
  EXPECT_EQ(roots->count(), 3u);
  for (const id& r : *roots) EXPECT_TRUE(NSURL::URLWithString(as<NSString>(r))->host());
  EXPECT_GT(as<NSString>(bundle->objectForInfoDictionaryKey(kDeviceKeyInfoKey))->length(), 0u);
  // Every message key a sign-in hands to its caller has a text in each table.
  for (const char* lang : {"en", "zh-Hans"}) {
    auto data = NSData::dataWithContentsOfFile(
        NSString::stringWithFormat("%s/%s.lproj/Localizable.strings", SORVEL_APP_BUNDLE, lang));
    auto table = NSBundle::dictionaryFromStringsFileData(data);
    ASSERT_TRUE(table) << lang;
    for (NSInteger code : {1, 1001, 1002, 1003, -1, -2})
      EXPECT_TRUE(table->objectForKey(SorvelAccount::messageKeyForCode(code))) << lang << " " << code;
  }
}

TEST(AccountAnswer, ReadWithCaps) {
  struct Case {
    const char* what;
    std::string json;
    NSInteger code;
    bool user, token;
  } cases[] = {
      {"a session", R"({"status":{"code":0},"data":{"user_id":"a@b.c","token":"0af9"}})", 0, true, true},
      {"an error", R"({"status":{"code":1002,"msg":"no"}})", 1002, false, false},
      {"no status", R"({"data":{"token":"x"}})", -1, false, false},
      {"code of the wrong kind", R"({"status":{"code":"0"}})", -1, false, false},
      {"fractional code", R"({"status":{"code":0.5}})", -1, false, false},
      {"token with a space", R"({"status":{"code":0},"data":{"user_id":"a@b.c","token":"a b"}})", 0, true, false},
      {"token with a semicolon is kept escaped", R"({"status":{"code":0},"data":{"token":"a;b"}})", 0, false, true},
      {"user with a newline", R"({"status":{"code":0},"data":{"user_id":"a\nb","token":"t"}})", 0, false, true},
      {"token too long", R"({"status":{"code":0},"data":{"token":")" + std::string(2000, 'a') + R"("}})", 0, false,
       false},
      {"not JSON", "status=0", -1, false, false},
      {"an array", "[0]", -1, false, false},
      {"too large", std::string(SorvelAccount::kMaxAnswerBytes + 1, ' '), -1, false, false},
  };
  for (const auto& c : cases) {
    auto a = SorvelAccount::parseAccountAnswer(NSData::dataWithBytes_length(c.json.data(), c.json.size()));
    EXPECT_EQ(a.code, c.code) << c.what;
    EXPECT_EQ(a.userID != nullptr, c.user) << c.what;
    EXPECT_EQ(a.token != nullptr, c.token) << c.what;
  }
}

}  // namespace
