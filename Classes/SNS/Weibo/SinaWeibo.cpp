#include "Classes/SNS/Header/SinaWeibo.h"

#include <openssl/rand.h>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/AccountSettings.h"
#include "Classes/SNS/SNSValues.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"
#include "Platform/Foundation/Header/NSUUID.h"
#include "Platform/Foundation/Header/NSUserDefaults.h"
#include "Platform/Foundation/Header/NSThread.h"
#include "Platform/Foundation/Header/Security.h"
#include "Platform/Graphics/Header/UIImage.h"
#include "Platform/Net/Header/HTTPRequest.h"
#include "Platform/UIKit/Header/UIApplication.h"

namespace {

using namespace SNSValues;

constexpr const char* kTokenService = "com.sorvel.reader.microblog.oauth";
constexpr const char* kNameService = "com.sorvel.reader.microblog.name";

Ref<NSString> Setting(const char* key) {
  auto d = as<NSDictionary>(NSBundle::mainBundle()->objectForInfoDictionaryKey(Ref<NSString>(kSinaWeiboSettingsInfoKey)));
  return d ? as<NSString>(d->objectForKey(nsstr(key))) : nullptr;
}
std::string SettingText(const char* key) {
  auto s = Setting(key);
  return s ? s->utf8() : std::string();
}

// The keychain account of a cache call: the name given, else the app's
// signed-in account.
Ref<NSString> AccountName(const Ref<NSString>& userName) {
  if (userName && userName->length() > 0) return userName;
  auto hub = AccountManager::sharedManager();
  auto settings = hub ? hub->accountSetting() : nullptr;
  auto name = settings ? settings->userEmail() : nullptr;
  return name && name->length() > 0 ? name : "guest"_ns;
}

Ref<NSDictionary> ItemQuery(const char* service, const Ref<NSString>& account) {
  return NSDictionary::of({{Ref<NSString>(kSecClass), Ref<NSString>(kSecClassGenericPassword)},
                           {Ref<NSString>(kSecAttrService), nsstr(service)},
                           {Ref<NSString>(kSecAttrAccount), account}});
}
Ref<NSString> ReadItem(const char* service, const Ref<NSString>& account) {
  auto q = as<NSMutableDictionary>(ItemQuery(service, account)->mutableCopy());
  q->setObject_forKey(box(true), Ref<NSString>(kSecReturnData));
  id result;
  if (SecItemCopyMatching(q, &result) != errSecSuccess) return nullptr;
  auto data = as<NSData>(result);
  return data ? NSString::alloc()->initWithData_encoding(data, NSUTF8StringEncoding) : nullptr;
}
void WriteItem(const char* service, const Ref<NSString>& account, const Ref<NSString>& value) {
  SecItemDelete(ItemQuery(service, account));
  if (!value || value->length() == 0) return;
  auto q = as<NSMutableDictionary>(ItemQuery(service, account)->mutableCopy());
  q->setObject_forKey(value->dataUsingEncoding(NSUTF8StringEncoding), Ref<NSString>(kSecValueData));
  q->setObject_forKey(Ref<NSString>(kSecAttrAccessibleAfterFirstUnlockThisDeviceOnly), Ref<NSString>(kSecAttrAccessible));
  SecItemAdd(q, nullptr);
}

std::string RandomState() {
  unsigned char b[16];
  if (RAND_bytes(b, sizeof b) != 1) return {};
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : b) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

// Percent-encoding of the login and sign-on URLs: everything but the
// unreserved characters.
std::string Escaped(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

int FromHex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
// nil when the bytes are no UTF-8.
Ref<NSString> PercentDecoded(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && FromHex(s[i + 1]) >= 0 && FromHex(s[i + 2]) >= 0) {
      out += static_cast<char>(FromHex(s[i + 1]) * 16 + FromHex(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return NSString::fromUTF8(out);
}

bool TokenError(int64_t code) { return (code >= 21314 && code <= 21317) || code == 21332; }

double Now() { return NSDate::date()->timeIntervalSince1970(); }

}  // namespace

// ------------------------------------------------------------------ records

Ref<SinaWeiboResponse> SinaWeiboResponse::init() {
  data_ = NSMutableData::data();
  return std::static_pointer_cast<SinaWeiboResponse>(self());
}
Ref<SinaWeiboResponse> SinaWeiboResponse::initWithConnection_andType(const id& connection, int32_t type) {
  init();
  connection_ = connection;
  type_ = type;
  return std::static_pointer_cast<SinaWeiboResponse>(self());
}

Ref<NSString> Weibo::generateTimestamp() const {
  return NSString::stringWithFormat("%ld", static_cast<long>(Now()));
}
Ref<NSString> Weibo::generateNonce() const { return NSUUID::UUID()->UUIDString(); }

Ref<NSString> Weibo::encodeAsURIComponent(const Ref<NSString>& s) {
  if (!s) return NSString::string();
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s->utf8()) {
    if (isalnum(c) || c == '_' || c == '-') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return NSString::fromUTF8(out);
}

// ------------------------------------------------------------------ client

Ref<SinaWeibo> SinaWeibo::init() {
  // An older install kept one token for every user in the clear: it is
  // nobody's in particular, so it goes rather than moving to an account.
  auto defaults = NSUserDefaults::standardUserDefaults();
  if (defaults->objectForKey("QvReaderOauthData"_ns) || defaults->objectForKey("SinaUserName"_ns)) {
    defaults->removeObjectForKey("QvReaderOauthData"_ns);
    defaults->removeObjectForKey("SinaUserName"_ns);
    defaults->synchronize();
  }
  isAuthorized();
  return std::static_pointer_cast<SinaWeibo>(self());
}

Ref<SinaWeibo> SinaWeibo::sharedInstance() {
  static Ref<SinaWeibo> shared = SinaWeibo::alloc()->init();
  return shared;
}

SinaWeibo::~SinaWeibo() = default;

Ref<NSDictionary> SinaWeibo::settings() {
  auto d = as<NSDictionary>(NSBundle::mainBundle()->objectForInfoDictionaryKey(Ref<NSString>(kSinaWeiboSettingsInfoKey)));
  return d ? d : NSDictionary::dictionary();
}

void SinaWeibo::requestRequestToken() {
  // Built here, handed over on the main thread: the share manager asks
  // from a background queue and the screen loads a web view with it.
  state_ = RandomState();
  const std::string authorize = SettingText("AuthorizeURL");
  std::string url;
  if (!authorize.empty() && !state_.empty()) {
    url = authorize + (authorize.find('?') == std::string::npos ? "?" : "&");
    url += "client_id=" + Escaped(SettingText("AppKey")) + "&response_type=code&redirect_uri=" +
           Escaped(SettingText("RedirectURL")) + "&display=mobile&state=" + state_;
  }
  Weak<SinaWeibo> weak = std::static_pointer_cast<SinaWeibo>(self());
  auto text = NSString::fromUTF8(url);
  auto hand = [weak, text] {
    auto me = weak.lock();
    if (!me || !text || text->length() == 0) return;
    sendOptional(me->delegate_.lock(), &SinaWeiboDelegate::LoadURLSina, text);
  };
  if (NSThread::isMainThread())
    hand();
  else
    dispatch_async(dispatch_get_main_queue(), hand);
}

bool SinaWeibo::isRedirectURL(const Ref<NSURL>& url) const {
  auto redirect = NSURL::URLWithString(Setting("RedirectURL"));
  if (!url || !redirect) return false;
  auto lower = [](const Ref<NSString>& s) { return s ? s->lowercaseString()->utf8() : std::string(); };
  auto path = [](const Ref<NSURL>& u) {
    auto p = u->path();
    std::string t = p ? p->utf8() : std::string();
    return t.empty() ? std::string("/") : t;
  };
  auto port = [](const Ref<NSURL>& u) { return u->port() ? u->port()->longLongValue() : -1; };
  return lower(url->scheme()) == lower(redirect->scheme()) && lower(url->host()) == lower(redirect->host()) &&
         port(url) == port(redirect) && path(url) == path(redirect);
}

Ref<NSString> SinaWeibo::authorizeCodeFromRedirectURL(const Ref<NSURL>& url) {
  if (state_.empty() || !isRedirectURL(url)) return nullptr;
  auto query = url->query();
  if (!query) return nullptr;
  auto text = NSString::stringWithFormat("?%@", query);
  auto state = getParamValueFromUrl_paramName(text, "state"_ns);
  auto code = getParamValueFromUrl_paramName(text, "code"_ns);
  if (!state || state->utf8() != state_ || !code || code->length() == 0) return nullptr;
  state_.clear();
  return code;
}

void SinaWeibo::writeCache(const Ref<NSDictionary>& data) {
  auto json = NSJSONSerialization::dataWithJSONObject_options_error(data, NSJSONWritingSortedKeys, nullptr);
  if (!json) return;
  WriteItem(kTokenService, AccountName(nullptr), NSString::alloc()->initWithData_encoding(json, NSUTF8StringEncoding));
}

void SinaWeibo::requestAccessTokenWithAuthorizeCode(const Ref<NSString>& code) {
  auto url = NSURL::URLWithString(Setting("AccessTokenURL"));
  Weak<SinaWeibo> weak = std::static_pointer_cast<SinaWeibo>(self());
  auto fail = [weak] {
    auto me = weak.lock();
    if (auto d = me ? me->delegate_.lock() : nullptr) d->failToConnectSina();
  };
  if (!url || !code || code->length() == 0) {
    dispatch_async(dispatch_get_main_queue(), fail);
    return;
  }
  auto r = HTTPFormRequest::requestWithURL(url);
  r->setRequestMethod("POST"_ns);
  r->addPostValue_forKey(Setting("AppKey") ? Setting("AppKey") : ""_ns, "client_id"_ns);
  r->addPostValue_forKey(Setting("AppSecret") ? Setting("AppSecret") : ""_ns, "client_secret"_ns);
  r->addPostValue_forKey("authorization_code"_ns, "grant_type"_ns);
  r->addPostValue_forKey(code, "code"_ns);
  r->addPostValue_forKey(Setting("RedirectURL") ? Setting("RedirectURL") : ""_ns, "redirect_uri"_ns);
  r->setUseCookiePersistence(false);
  Ref<SinaWeibo> strong = std::static_pointer_cast<SinaWeibo>(self());
  Weak<HTTPRequest> weakRequest = r;
  r->setCompletionBlock([strong, weakRequest] {
    auto req = weakRequest.lock();
    auto body = req ? req->responseData() : nullptr;
    auto answer = body && body->length() <= kMaxAnswerBytes
                      ? as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(body, 0, nullptr))
                      : nullptr;
    auto token = answer ? as<NSString>(answer->objectForKey("access_token"_ns)) : nullptr;
    auto uid = answer ? textOf(answer->objectForKey("uid"_ns)) : nullptr;
    strong->userID_ = uid;
    if (!token || token->length() == 0 || !uid || uid->length() == 0) {
      if (auto d = strong->delegate_.lock()) d->failToConnectSina();
      return;
    }
    auto cache = as<NSMutableDictionary>(answer->mutableCopy());
    cache->setObject_forKey(box(Now()), "date"_ns);
    strong->writeCache(cache);
    auto record = OAToken::alloc();
    record->setSecret(token);
    strong->accessToken_ = record;
    sendOptional(strong->delegate_.lock(), &SinaWeiboDelegate::SinaOAuthDidFinish, record);
  });
  r->setFailedBlock([strong] {
    if (auto d = strong->delegate_.lock()) d->failToConnectSina();
  });
  r->startAsynchronous();
}

bool SinaWeibo::loginInWithSSO() {
  // No microblog app is installed beside this one to sign on through.
  return false;
}

bool SinaWeibo::handleOpenURL(const Ref<NSURL>& url) {
  // Only the answer to a sign-on request of this client carries a token.
  if (!ssoPending_ || !url) return false;
  ssoPending_ = false;
  auto text = url->absoluteString();
  auto token = getParamValueFromUrl_paramName(text, "access_token"_ns);
  if (token && token->length() > 0) {
    auto cache = NSMutableDictionary::of({{"access_token"_ns, token}});
    for (const char* key : {"expires_in", "remind_in", "uid", "refresh_token"})
      if (auto v = getParamValueFromUrl_paramName(text, nsstr(key))) cache->setObject_forKey(v, nsstr(key));
    cache->setObject_forKey(box(Now()), "date"_ns);
    writeCache(cache);
    auto record = OAToken::alloc();
    record->setSecret(token);
    accessToken_ = record;
    sendOptional(delegate_.lock(), &SinaWeiboDelegate::SinaOAuthDidFinish, record);
    return true;
  }
  auto cancelled = getParamValueFromUrl_paramName(text, "user_cancelled"_ns);
  if (cancelled && cancelled->utf8() == "t")
    sendOptional(delegate_.lock(), &SinaWeiboDelegate::SinaOAuthDidCancelled);
  else
    sendOptional(delegate_.lock(), &SinaWeiboDelegate::SinaOAuthDidFailed);
  return true;
}

Ref<NSString> SinaWeibo::getParamValueFromUrl_paramName(const Ref<NSString>& url, const Ref<NSString>& name) {
  if (!url || !name || name->length() == 0) return nullptr;
  const std::string text = url->utf8();
  std::string key = name->utf8();
  if (key.back() != '=') key += '=';
  size_t at = text.find(key);
  if (at == std::string::npos) return nullptr;
  if (at > 0 && text[at - 1] != '?' && text[at - 1] != '&' && text[at - 1] != '#') return nullptr;
  size_t start = at + key.size();
  size_t end = text.find('&', start);
  return PercentDecoded(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
}

bool SinaWeibo::isAuthorized() {
  auto cached = cachedOAuthDataForUsername(nullptr);
  if (!cached || cached->length() == 0) {
    accessToken_ = OAToken::alloc();
    return false;
  }
  auto data = as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(
      cached->dataUsingEncoding(NSUTF8StringEncoding), 0, nullptr));
  if (!data) {
    removeOauthDataForUsername(nullptr);
    return false;
  }
  userID_ = textOf(data->objectForKey("uid"_ns));
  if (id date = data->objectForKey("date"_ns)) {
    double written = doubleOr(date, 0);
    double lifetime = doubleOr(data->objectForKey("expires_in"_ns), 0);
    if (Now() > written + lifetime) return false;
  }
  auto token = as<NSString>(data->objectForKey("access_token"_ns));
  auto record = OAToken::alloc();
  record->setSecret(token);
  accessToken_ = record;
  return token && token->length() > 0;
}

Ref<NSString> SinaWeibo::cachedOAuthDataForUsername(const Ref<NSString>& userName) {
  return ReadItem(kTokenService, AccountName(userName));
}

void SinaWeibo::removeOauthDataForUsername(const Ref<NSString>& userName) {
  WriteItem(kTokenService, AccountName(userName), nullptr);
  NSNotificationCenter::defaultCenter()->postNotificationName_object(Ref<NSString>(kSinaWeiboBindStatusChanged), self());
}

Ref<NSString> SinaWeibo::boundScreenNameForUsername(const Ref<NSString>& userName) {
  return ReadItem(kNameService, AccountName(userName));
}
void SinaWeibo::setBoundScreenName_forUsername(const Ref<NSString>& screenName, const Ref<NSString>& userName) {
  WriteItem(kNameService, AccountName(userName), screenName);
}

void SinaWeibo::getCurrentUser() {
  if (isAuthorized()) getUserByIDString(userID_);
}

void SinaWeibo::getUserByID(int64_t uid) {
  getUserByIDString(NSString::stringWithFormat("%lld", static_cast<long long>(uid)));
}

void SinaWeibo::getUserByIDString(const Ref<NSString>& uid) {
  send("GET"_ns, apiURL("/users/show.json"), {{"access_token", text(accessToken_->secret())}, {"uid", text(uid)}},
       kSinaResponseUser, false);
}

bool SinaWeibo::isCurrentUserID(int64_t uid) const {
  return userID_ && userID_->utf8() == std::to_string(static_cast<long long>(uid));
}

void SinaWeibo::reportErrorWithType(int32_t type) {
  auto d = delegate_.lock();
  if (!d) return;
  Ref<SinaWeibo> me = std::static_pointer_cast<SinaWeibo>(self());
  switch (type) {
    case kSinaResponseUser: sendOptional(d, &SinaWeiboDelegate::failToGetSinaUser); break;
    case kSinaResponsePost: sendOptional(d, &SinaWeiboDelegate::failToPostSinaWeibo); break;
    case kSinaResponseDestroy: sendOptional(d, &SinaWeiboDelegate::sinaWeiboFailToDeleteWeibo, me); break;
    case kSinaResponseStatuses: sendOptional(d, &SinaWeiboDelegate::sinaWeiboFailToGetWeibos, me); break;
    case kSinaResponseCounts: sendOptional(d, &SinaWeiboDelegate::sinaWeiboFailToGetCounts, me); break;
    case kSinaResponseComments: sendOptional(d, &SinaWeiboDelegate::sinaWeiboFailToGetComments); break;
    case kSinaResponseFollow: sendOptional(d, &SinaWeiboDelegate::sinaWeiboFailToFollowUser); break;
    case kSinaResponseUnfollow: sendOptional(d, &SinaWeiboDelegate::sinaWeiboFailToUnfollowUser); break;
    case kSinaResponseFriendship: sendOptional(d, &SinaWeiboDelegate::sinaWeiboFailToGetFriendship); break;
    default: break;
  }
}

void SinaWeibo::connectionDidFinishLoading_responseString(int32_t type, const Ref<NSString>& text) {
  Ref<SinaWeibo> me = std::static_pointer_cast<SinaWeibo>(self());
  id json = text && text->lengthOfBytesUsingEncoding(NSUTF8StringEncoding) <= kMaxAnswerBytes
                ? NSJSONSerialization::JSONObjectWithData_options_error(text->dataUsingEncoding(NSUTF8StringEncoding),
                                                                        0, nullptr)
                : nullptr;
  auto d = delegate_.lock();
  if (auto object = as<NSDictionary>(json)) {
    if (id error = object->objectForKey("error_code"_ns)) {
      if (TokenError(int64Or(error, 0))) {
        removeOauthDataForUsername(nullptr);
        accessToken_ = OAToken::alloc();
        sendOptional(d, &SinaWeiboDelegate::SinaTokenRejcted);
      } else {
        reportErrorWithType(type);
      }
      return;
    }
    switch (type) {
      case kSinaResponseUser: {
        auto user = WeiboUser::userFromJsonObject(object);
        if (!user) return reportErrorWithType(type);
        if (isCurrentUserID(user->userID())) userName_ = user->screenName();
        if (d && d->respondsTo(&SinaWeiboDelegate::didGetSinaUser)) {
          d->didGetSinaUser(user);
          NSNotificationCenter::defaultCenter()->postNotificationName_object(Ref<NSString>(kSinaWeiboBindStatusChanged), me);
        }
        return;
      }
      case kSinaResponsePost:
      case kSinaResponseDestroy: {
        auto status = object->objectForKey("created_at"_ns) ? WeiboStatus::statusFromJsonObject(object) : nullptr;
        if (!status) return reportErrorWithType(type);
        if (type == kSinaResponsePost)
          sendOptional(d, &SinaWeiboDelegate::didPostSinaWeibo, status);
        else
          sendOptional(d, &SinaWeiboDelegate::sinaWeibo_didDeleteWeibo, me, status);
        return;
      }
      case kSinaResponseStatuses:
        sendOptional(d, &SinaWeiboDelegate::sinaWeibo_didGetWeibos, me,
                     Ref<NSArray>(WeiboStatus::statusListFromJsonObject(object->objectForKey("statuses"_ns))));
        return;
      case kSinaResponseComments:
        sendOptional(d, &SinaWeiboDelegate::sinaWeiboDidGetComments,
                     Ref<NSArray>(WeiboStatus::statusListFromJsonObject(object->objectForKey("comments"_ns))));
        return;
      case kSinaResponseFollow:
      case kSinaResponseUnfollow: {
        int64_t uid = 0;
        if (!int64Of(object->objectForKey("id"_ns), &uid)) return reportErrorWithType(type);
        if (type == kSinaResponseFollow)
          sendOptional(d, &SinaWeiboDelegate::sinaWeiboDidFollowUser, uid);
        else
          sendOptional(d, &SinaWeiboDelegate::sinaWeiboDidUnfollowUser, uid);
        return;
      }
      case kSinaResponseFriendship: {
        auto target = as<NSDictionary>(object->objectForKey("target"_ns));
        int64_t uid = 0;
        if (!target || !int64Of(target->objectForKey("id"_ns), &uid)) return reportErrorWithType(type);
        sendOptional(d, &SinaWeiboDelegate::sinaWeiboDidGetFriendship_following_followed, uid,
                     boolOr(target->objectForKey("followed_by"_ns)), boolOr(target->objectForKey("following"_ns)));
        return;
      }
      default:
        return reportErrorWithType(type);
    }
  }
  if (type == kSinaResponseCounts && as<NSArray>(json)) {
    sendOptional(d, &SinaWeiboDelegate::sinaWeibo_didGetCounts, me,
                 Ref<NSArray>(WeiboStatus::statusCountsListFromJsonObject(json)));
    return;
  }
  // No JSON, or an array where none belongs: the request failed.
  reportErrorWithType(type);
}

Ref<NSString> SinaWeibo::apiURL(const char* path, bool upload) const {
  auto base = Setting(upload ? "UploadBase" : "APIBase");
  return base ? base->stringByAppendingString(nsstr(path)) : nullptr;
}

void SinaWeibo::deliver(int32_t type, int status, const Ref<NSData>& body, bool transportFailed) {
  if (--busy_ <= 0) {
    busy_ = 0;
    UIApplication::sharedApplication()->setNetworkActivityIndicatorVisible(false);
  }
  if (transportFailed && (!body || body->length() == 0)) return reportErrorWithType(type);
  auto text = body && body->length() <= kMaxAnswerBytes ? NSString::alloc()->initWithData_encoding(body, NSUTF8StringEncoding)
                                                        : nullptr;
  if (!text) return reportErrorWithType(type);
  if (status >= 400) {
    // The service's error answer says whether the token is gone; anything
    // else is the request's failure.
    auto object = as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(body, 0, nullptr));
    if (!object || !object->objectForKey("error_code"_ns)) return reportErrorWithType(type);
  }
  if (type == kSinaResponseUser) {
    // The user request reads its own answer: a user or its failure.
    auto object = as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(body, 0, nullptr));
    if (object && object->objectForKey("error_code"_ns) && TokenError(int64Or(object->objectForKey("error_code"_ns)))) {
      return connectionDidFinishLoading_responseString(type, text);
    }
    if (!object || !WeiboUser::userFromJsonObject(object)) return reportErrorWithType(type);
  }
  connectionDidFinishLoading_responseString(type, text);
}

void SinaWeibo::send(const Ref<NSString>& method, const Ref<NSString>& urlText,
                     const std::vector<std::pair<std::string, std::string>>& fields, int32_t type, bool indicator,
                     const Ref<NSData>& jpeg) {
  Ref<SinaWeibo> strong = std::static_pointer_cast<SinaWeibo>(self());
  if (!urlText) {
    dispatch_async(dispatch_get_main_queue(), [strong, type] { strong->reportErrorWithType(type); });
    return;
  }
  Ref<HTTPRequest> r;
  if (method->utf8() == "GET") {
    std::string query;
    for (const auto& [k, v] : fields) {
      query += query.empty() ? "?" : "&";
      query += k + "=" + (k == "q" ? v : encodeAsURIComponent(NSString::fromUTF8(v))->utf8());
    }
    auto url = NSURL::URLWithString(urlText->stringByAppendingString(NSString::fromUTF8(query)));
    if (!url) {
      dispatch_async(dispatch_get_main_queue(), [strong, type] { strong->reportErrorWithType(type); });
      return;
    }
    r = HTTPRequest::requestWithURL(url);
  } else {
    auto form = HTTPFormRequest::requestWithURL(NSURL::URLWithString(urlText));
    for (const auto& [k, v] : fields) form->addPostValue_forKey(NSString::fromUTF8(v), NSString::fromUTF8(k));
    if (jpeg) form->addData_withFileName_andContentType_forKey(jpeg, "pic.jpg"_ns, "image/jpeg"_ns, "pic"_ns);
    r = form;
  }
  r->setRequestMethod(method);
  r->setUseCookiePersistence(false);
  ++strong->busy_;
  if (indicator) UIApplication::sharedApplication()->setNetworkActivityIndicatorVisible(true);
  // The blocks hold the client, the request only weakly: the client lives
  // until its requests end.
  Weak<HTTPRequest> weak = r;
  r->setCompletionBlock([strong, weak, type] {
    auto req = weak.lock();
    strong->deliver(type, req ? req->responseStatusCode() : 0, req ? req->responseData() : nullptr, !req);
  });
  r->setFailedBlock([strong, weak, type] {
    auto req = weak.lock();
    // A status of 400 or more fails the request with its body kept.
    strong->deliver(type, req ? req->responseStatusCode() : 0, req ? req->responseData() : nullptr, true);
  });
  r->startAsynchronous();
}

// ------------------------------------------------------------------ API

namespace {
std::string N(int64_t v) { return std::to_string(static_cast<long long>(v)); }
}  // namespace

void SinaWeibo::post(const Ref<NSString>& t) {
  send("POST"_ns, apiURL("/statuses/update.json"), {{"access_token", text(accessToken_->secret())}, {"status", text(t)}},
       kSinaResponsePost, true);
}

void SinaWeibo::post_withImage(const Ref<NSString>& t, const Ref<UIImage>& image) {
  if (!image || !t || t->length() == 0) return;
  auto jpeg = UIImageJPEGRepresentation(image, 0.6);
  if (!jpeg) return;
  send("POST"_ns, apiURL("/statuses/upload.json", true),
       {{"access_token", text(accessToken_->secret())}, {"status", text(t)}}, kSinaResponsePost, true, jpeg);
}

void SinaWeibo::comment_statusID_isRepost(const Ref<NSString>& t, int64_t statusID, bool repost) {
  if (repost) repostText_statusID_isComment(t, statusID, true);
  send("POST"_ns, apiURL("/comments/create.json"),
       {{"access_token", text(accessToken_->secret())}, {"id", N(statusID)}, {"comment", text(t)}}, kSinaResponsePost,
       true);
}

void SinaWeibo::reply_statusID_commentID_isRepost(const Ref<NSString>& t, int64_t statusID, int64_t commentID,
                                                  bool repost) {
  if (repost) repostText_statusID_isComment(t, statusID, true);
  send("POST"_ns, apiURL("/comments/reply.json"),
       {{"access_token", text(accessToken_->secret())}, {"id", N(statusID)}, {"cid", N(commentID)}, {"comment", text(t)}},
       kSinaResponsePost, true);
}

void SinaWeibo::repostText_statusID_isComment(const Ref<NSString>& t, int64_t statusID, bool comment) {
  send("POST"_ns, apiURL("/statuses/repost.json"),
       {{"access_token", text(accessToken_->secret())}, {"id", N(statusID)}, {"is_comment", comment ? "1" : "0"},
        {"status", text(t)}},
       kSinaResponsePost, true);
}

void SinaWeibo::destroyStatus_isComment(int64_t statusID, bool comment) {
  send("POST"_ns, apiURL(comment ? "/comments/destroy.json" : "/statuses/destroy.json"),
       {{"access_token", text(accessToken_->secret())}, {comment ? "cid" : "id", N(statusID)}}, kSinaResponseDestroy,
       false);
}

void SinaWeibo::search_count_page(const Ref<NSString>& t, int32_t count, int32_t page) {
  send("GET"_ns, apiURL("/search/topics.json"),
       {{"q", encodeAsURIComponent(t)->utf8()}, {"count", N(count)}, {"page", N(page)},
        {"access_token", text(accessToken_->secret())}},
       kSinaResponseStatuses, true);
}

void SinaWeibo::getTrendTimeline(const Ref<NSString>& t) {
  send("GET"_ns, apiURL("/search/topics.json"), {{"source", SettingText("AppKey")}, {"q", encodeAsURIComponent(t)->utf8()}},
       kSinaResponseStatuses, true);
}

void SinaWeibo::getUserTimeline_sinceID_maxID_count(int64_t uid, int64_t sinceID, int64_t maxID, int32_t count) {
  send("GET"_ns, apiURL("/statuses/user_timeline.json"),
       {{"uid", N(uid)}, {"since_id", N(sinceID)}, {"max_id", N(maxID)}, {"count", N(count)},
        {"access_token", text(accessToken_->secret())}},
       kSinaResponseStatuses, true);
}

void SinaWeibo::getCommentsAndRepostsCount(const Ref<NSArray>& statuses) {
  std::string ids;
  if (statuses)
    for (const id& e : *statuses)
      if (auto s = as<WeiboStatus>(e)) ids += (ids.empty() ? "" : ",") + N(s->statusID());
  send("GET"_ns, apiURL("/statuses/count.json"), {{"ids", ids}, {"access_token", text(accessToken_->secret())}},
       kSinaResponseCounts, true);
}

void SinaWeibo::followUser(int64_t uid) {
  send("POST"_ns, apiURL("/friendships/create.json"), {{"access_token", text(accessToken_->secret())}, {"uid", N(uid)}},
       kSinaResponseFollow, true);
}

void SinaWeibo::unfollowUser(int64_t uid) {
  send("POST"_ns, apiURL("/friendships/destroy.json"), {{"access_token", text(accessToken_->secret())}, {"uid", N(uid)}},
       kSinaResponseUnfollow, true);
}

void SinaWeibo::getFriendships(int64_t uid) {
  send("GET"_ns, apiURL("/friendships/show.json"), {{"target_id", N(uid)}, {"access_token", text(accessToken_->secret())}},
       kSinaResponseFriendship, true);
}

void SinaWeibo::getStatusComments_count_page(int64_t statusID, int32_t count, int32_t page) {
  send("GET"_ns, apiURL("/comments/show.json"),
       {{"id", N(statusID)}, {"page", N(page)}, {"count", N(count)}, {"access_token", text(accessToken_->secret())}},
       kSinaResponseComments, true);
}
