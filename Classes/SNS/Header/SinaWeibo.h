// The app's client of the microblog's open API (version 2, OAuth 2): the
// sign-in through the login page, the access token, and the requests of the
// sharing features. Every outcome goes to the delegate.
//
// Where it reaches: the main bundle's Info.plist dictionary
// "SorvelMicroblog" holds the app key ("AppKey"), the redirect URL
// ("RedirectURL"), the login and token endpoints ("AuthorizeURL",
// "AccessTokenURL"), the API and upload bases ("APIBase", "UploadBase",
// each ending before "/statuses/...") and the single sign-on callback
// ("SSOCallbackURL") and the app secret ("AppSecret", which the shipped
// bundle leaves empty: the installation provides it). Nothing here logs a
// token, the secret or a code.
//
// The sign-in: the login page's URL carries a random "state"; only a
// navigation to the redirect URL (scheme, host and path alike) with that
// state gives a code (authorizeCodeFromRedirectURL), once. The token
// answer is kept in the keychain, one item per signed-in account of the
// app (the user name the cache calls take; an empty one means the current
// account), with the bound account's screen name beside it.
//
// No microblog app is installed beside this one: loginInWithSSO answers NO,
// and handleOpenURL takes a token only while a sign-on request of this
// client is under way (so never here).
//
// Answers: JSON of at most kMaxAnswerBytes. An error answer ("error_code",
// also with an HTTP status of 400 or more) reports the failure of the
// request's type, except the token errors 21314-21317 and 21332, which
// remove the token and send SinaTokenRejcted; an answer that is no JSON,
// or a transport failure, reports the failure too. Main thread.
#pragma once

#include <cstdint>
#include <functional>

#include "Classes/SNS/Header/WeiboStatus.h"
#include "Platform/Foundation/Header/Foundation.h"
#include "Platform/Foundation/Header/NSURL.h"

class UIImage;
class SinaWeibo;
class NSURLConnection;
class NSMutableData;

inline constexpr NSConstantString kSinaWeiboBindStatusChanged{"kSinaWeiboBindStatusChanged"};
inline constexpr NSConstantString kSinaWeiboSettingsInfoKey{"SorvelMicroblog"};

// The token record: the OAuth 2 token sits in the secret.
class OAToken : public NSObject {
  NS_CLASS(OAToken, NSObject)
 public:
  Ref<NSString> key() const { return key_; }
  void setKey(const Ref<NSString>& k) { key_ = k; }
  Ref<NSString> secret() const { return secret_; }
  void setSecret(const Ref<NSString>& s) { secret_ = s; }
  Ref<NSString> pin() const { return pin_; }
  void setPin(const Ref<NSString>& p) { pin_ = p; }

 private:
  Ref<NSString> key_, secret_, pin_;
};

class SinaWeiboDelegate : public virtual NSProtocol {
 public:
  virtual void LoadURLSina(const Ref<NSString>&) {}
  virtual void SinaOAuthDidFinish(const Ref<OAToken>&) {}
  virtual void SinaOAuthDidCancelled() {}
  virtual void SinaOAuthDidFailed() {}
  virtual void SinaTokenRejcted() {}
  // Required.
  virtual void failToConnectSina() = 0;
  virtual void didGetSinaUser(const Ref<WeiboUser>&) {}
  virtual void failToGetSinaUser() {}
  virtual void didPostSinaWeibo(const Ref<WeiboStatus>&) {}
  virtual void failToPostSinaWeibo() {}
  virtual void sinaWeibo_didDeleteWeibo(const Ref<SinaWeibo>&, const Ref<WeiboStatus>&) {}
  virtual void sinaWeiboFailToDeleteWeibo(const Ref<SinaWeibo>&) {}
  virtual void sinaWeibo_didGetWeibos(const Ref<SinaWeibo>&, const Ref<NSArray>&) {}
  virtual void sinaWeiboFailToGetWeibos(const Ref<SinaWeibo>&) {}
  virtual void sinaWeibo_didGetCounts(const Ref<SinaWeibo>&, const Ref<NSArray>&) {}
  virtual void sinaWeiboFailToGetCounts(const Ref<SinaWeibo>&) {}
  virtual void sinaWeiboDidGetComments(const Ref<NSArray>&) {}
  virtual void sinaWeiboFailToGetComments() {}
  virtual void sinaWeiboDidFollowUser(int64_t) {}
  virtual void sinaWeiboFailToFollowUser() {}
  virtual void sinaWeiboDidUnfollowUser(int64_t) {}
  virtual void sinaWeiboFailToUnfollowUser() {}
  virtual void sinaWeiboDidGetFriendship_following_followed(int64_t, bool, bool) {}
  virtual void sinaWeiboFailToGetFriendship() {}
};

// Response types: how an answer is read and reported.
enum : int32_t {
  kSinaResponseUser = 1,
  kSinaResponsePost = 2,
  kSinaResponseDestroy = 3,
  kSinaResponseStatuses = 4,
  kSinaResponseCounts = 5,
  kSinaResponseComments = 6,
  kSinaResponseFollow = 7,
  kSinaResponseUnfollow = 8,
  kSinaResponseFriendship = 9,
};

// The per-connection record of that vocabulary.
class SinaWeiboResponse : public NSObject {
  NS_CLASS(SinaWeiboResponse, NSObject)
 public:
  Ref<SinaWeiboResponse> init();
  Ref<SinaWeiboResponse> initWithConnection_andType(const id& connection, int32_t type);
  id connection() const { return connection_; }
  Ref<NSMutableData> receivedData() const { return data_; }
  int32_t responseType() const { return type_; }

 private:
  id connection_;
  Ref<NSMutableData> data_;
  int32_t type_ = 0;
};

// The OAuth 1 slots, which this client leaves empty, and its utilities.
class Weibo : public NSObject {
  NS_CLASS(Weibo, NSObject)
 public:
  Ref<OAToken> accessToken() const { return accessToken_; }
  Ref<NSString> consumerKey() const { return consumerKey_; }
  Ref<NSString> consumerSecret() const { return consumerSecret_; }
  Ref<NSString> pin() const { return pin_; }
  Ref<OAToken> requestToken() const { return requestToken_; }
  // Seconds since 1970, "%ld".
  Ref<NSString> generateTimestamp() const;
  Ref<NSString> generateNonce() const;
  // ASCII letters, digits, "_" and "-" stay; every other UTF-8 byte "%XX".
  static Ref<NSString> encodeAsURIComponent(const Ref<NSString>& s);

 protected:
  Ref<OAToken> accessToken_ = OAToken::alloc();
  Ref<NSString> consumerKey_, consumerSecret_, pin_;
  Ref<OAToken> requestToken_;
};

class SinaWeibo : public Weibo {
  NS_CLASS(SinaWeibo, Weibo)
 public:
  static constexpr size_t kMaxAnswerBytes = 4u << 20;

  Ref<SinaWeibo> init();
  static Ref<SinaWeibo> sharedInstance();
  ~SinaWeibo() override;

  Weak<SinaWeiboDelegate> delegate() const { return delegate_; }
  void setDelegate(const Weak<SinaWeiboDelegate>& d) { delegate_ = d; }
  Ref<NSString> userID() const { return userID_; }
  Ref<NSString> userName() const { return userName_; }

  // The login page (with a new state) to the delegate's LoadURLSina, on the
  // main thread.
  void requestRequestToken();
  // The code of a navigation to the redirect URL with this client's state;
  // nil for any other URL. The state serves once.
  Ref<NSString> authorizeCodeFromRedirectURL(const Ref<NSURL>& url);
  // Whether the URL is the redirect URL's page (scheme, host, path).
  bool isRedirectURL(const Ref<NSURL>& url) const;
  void requestAccessTokenWithAuthorizeCode(const Ref<NSString>& code);
  static bool loginInWithSSO();
  bool handleOpenURL(const Ref<NSURL>& url);
  static Ref<NSString> getParamValueFromUrl_paramName(const Ref<NSString>& url, const Ref<NSString>& name);

  bool isAuthorized();
  // The cached token answer's JSON text of the account (empty: the current
  // one), or nil.
  Ref<NSString> cachedOAuthDataForUsername(const Ref<NSString>& userName);
  void removeOauthDataForUsername(const Ref<NSString>& userName);
  // The bound account's screen name, kept beside its token.
  static Ref<NSString> boundScreenNameForUsername(const Ref<NSString>& userName);
  static void setBoundScreenName_forUsername(const Ref<NSString>& screenName, const Ref<NSString>& userName);

  void getCurrentUser();
  void getUserByIDString(const Ref<NSString>& uid);
  void getUserByID(int64_t uid);
  bool isCurrentUserID(int64_t uid) const;
  void reportErrorWithType(int32_t type);
  void connectionDidFinishLoading_responseString(int32_t type, const Ref<NSString>& text);

  void post(const Ref<NSString>& text);
  void post_withImage(const Ref<NSString>& text, const Ref<UIImage>& image);
  void comment_statusID_isRepost(const Ref<NSString>& text, int64_t statusID, bool repost);
  void reply_statusID_commentID_isRepost(const Ref<NSString>& text, int64_t statusID, int64_t commentID, bool repost);
  void repostText_statusID_isComment(const Ref<NSString>& text, int64_t statusID, bool comment);
  void destroyStatus_isComment(int64_t statusID, bool comment);
  void search_count_page(const Ref<NSString>& text, int32_t count, int32_t page);
  void getTrendTimeline(const Ref<NSString>& text);
  void getUserTimeline_sinceID_maxID_count(int64_t uid, int64_t sinceID, int64_t maxID, int32_t count);
  void getCommentsAndRepostsCount(const Ref<NSArray>& statuses);
  void followUser(int64_t uid);
  void unfollowUser(int64_t uid);
  void getFriendships(int64_t uid);
  void getStatusComments_count_page(int64_t statusID, int32_t count, int32_t page);

  // The settings in use (tests read them).
  static Ref<NSDictionary> settings();

 private:
  void writeCache(const Ref<NSDictionary>& data);
  void send(const Ref<NSString>& method, const Ref<NSString>& url, const std::vector<std::pair<std::string, std::string>>& fields,
            int32_t type, bool indicator, const Ref<NSData>& jpeg = nullptr);
  void deliver(int32_t type, int status, const Ref<NSData>& body, bool transportFailed);
  Ref<NSString> apiURL(const char* path, bool upload = false) const;
  Weak<SinaWeiboDelegate> delegate_;
  Ref<NSString> userID_, userName_;
  std::string state_;
  bool ssoPending_ = false;
  int busy_ = 0;
};
