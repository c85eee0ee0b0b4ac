// A stand-in of the microblog's open API, under "/microblog/", for the
// app's microblog client: its OAuth 2 sign-in and the API paths the
// sharing features use.
//
//   GET  /microblog/oauth2/authorize   ?client_id=&redirect_uri=&state=
//        (response_type=code): a login form; a wrong client or redirect
//        answers 400
//   POST /microblog/oauth2/authorize   the form ("userId", "passwd" and the
//        hidden fields): 302 to redirect_uri?code=C&state=S, or the form
//        again with a message
//   POST /microblog/oauth2/access_token  "client_id", "client_secret",
//        "grant_type" = "authorization_code", "code", "redirect_uri":
//        {"access_token", "uid", "expires_in", "remind_in"}; a code serves
//        once, within kCodeLifetime, for the redirect it was made for
//   GET  /microblog/2/users/show.json           ?access_token=&uid=
//   POST /microblog/2/statuses/update.json      "access_token", "status"
//   POST /microblog/2/statuses/upload.json      multipart, "pic" a JPEG
//   POST /microblog/2/statuses/repost.json, /2/comments/create.json,
//        /2/comments/reply.json, /2/statuses/destroy.json,
//        /2/comments/destroy.json, /2/friendships/create.json,
//        /2/friendships/destroy.json
//   GET  /microblog/2/search/topics.json        ?q=&count=&page= and
//        access_token, or source (the app key) without a token
//   GET  /microblog/2/statuses/user_timeline.json, /2/statuses/count.json,
//        /2/comments/show.json, /2/friendships/show.json
//
// Errors are {"error", "error_code", "request"} with status 400 (401 for
// token errors): 21301 no token, 21327 expired, 21332 revoked, 21325 a bad
// code, 21323 a bad client or secret, 10008 bad parameters. Tokens and
// codes are random and kept only as their SHA-256.
#pragma once

#include <string>
#include <vector>

class ServiceCore;

namespace MicroblogRoutes {

// Settings of the area: the app's registration.
inline constexpr char kAppKeySetting[] = "microblog.app_key";
inline constexpr char kAppSecretSetting[] = "microblog.app_secret";
inline constexpr char kRedirectSetting[] = "microblog.redirect_uri";
inline constexpr char kTokenLifetimeSetting[] = "microblog.token_lifetime";  // seconds
constexpr double kCodeLifetime = 600;
constexpr size_t kMaxStatusBytes = 8u << 10;
constexpr size_t kMaxPictureBytes = 5u << 20;

void install(ServiceCore& service);

// Seeds an account of the microblog (login name, password, user id,
// screen name).
void addUser(ServiceCore& service, const std::string& login, const std::string& password,
             long long uid, const std::string& screenName);
// Revokes every token of the user: later calls answer 21332.
void revokeTokens(ServiceCore& service, long long uid);
// Statuses posted so far, with the picture's size (0 for none).
struct Posted {
  long long id = 0, uid = 0;
  std::string text;
  size_t pictureBytes = 0;
  bool pictureIsJPEG = false;
};
std::vector<Posted> posted(ServiceCore& service);
// Seeds a status of the topic search and the user's timeline.
void addStatus(ServiceCore& service, long long id, long long uid, const std::string& text,
               int reposts, int comments);

}  // namespace MicroblogRoutes
