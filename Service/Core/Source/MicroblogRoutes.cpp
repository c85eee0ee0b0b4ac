#include "Service/Core/Header/MicroblogRoutes.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Service/Core/Header/ServiceCore.h"
#include "Service/Core/Source/RouteGuard.h"

namespace MicroblogRoutes {
namespace {

using route_guard::HtmlEscaped;

using route_guard::Json;

using route_guard::Hex;
using route_guard::WholeNumber;

constexpr double kDefaultTokenLifetime =
    157679999;  // what the real service grants: about five years
constexpr size_t kMaxFieldBytes = 1024;
constexpr int kMaxCount = 200;

struct User {
  std::string password, screenName;
  long long uid = 0;
};
struct Code {
  long long uid = 0;
  std::string redirect;
  double made = 0;
};
struct Token {
  long long uid = 0;
  double expires = 0;
  bool revoked = false;
};
struct Status {
  long long id = 0, uid = 0;
  std::string text;
  int reposts = 0, comments = 0;
  double created = 0;
};
struct State {
  std::mutex mutex;
  std::map<std::string, User> users;  // by login
  std::map<std::string, Code> codes;  // by SHA-256
  std::map<std::string, Token> tokens;
  std::vector<Status> statuses;
  std::vector<Posted> posted;
  std::set<std::pair<long long, long long>> follows;
  long long nextID = 4000000000000000000LL;
};

std::mutex& RegistryMutex() {
  static std::mutex m;
  return m;
}
std::map<ServiceCore*, std::shared_ptr<State>>& Registry() {
  static std::map<ServiceCore*, std::shared_ptr<State>> r;
  return r;
}
std::shared_ptr<State> StateOf(ServiceCore& s) {
  std::lock_guard lock(RegistryMutex());
  auto& slot = Registry()[&s];
  if (!slot) slot = std::make_shared<State>();
  return slot;
}

double WallNow() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

std::string Sha(const std::string& s) {
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(s.data()), s.size(), d);
  return Hex(d, sizeof d);
}
std::string RandomText() {
  unsigned char b[24];
  if (RAND_bytes(b, sizeof b) != 1) return {};
  return Hex(b, sizeof b);
}
bool Same(const std::string& a, const std::string& b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string Encoded(const std::string& s) {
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

void Error(LocalHTTPResponse& out, const LocalHTTPRequest& r, int code, const char* text,
           int status = 400) {
  Json(out,
       NSDictionary::of(
           {{"error"_ns, NSString::fromUTF8(text)},
            {"error_code"_ns, box(code)},
            {"request"_ns, NSString::fromUTF8("/" + r.path.substr(r.path.find("/2/") + 1))}}),
       status);
}

std::string CreatedAt(double t) {
  time_t whole = static_cast<time_t>(t);
  struct tm tm {};
  gmtime_r(&whole, &tm);
  char buf[64];
  strftime(buf, sizeof buf, "%a %b %d %H:%M:%S +0000 %Y", &tm);
  return buf;
}

Ref<NSDictionary> UserJSON(const User& u) {
  const std::string picture = "http://tp1.example.org/" + std::to_string(u.uid) + "/50/1/1";
  return NSDictionary::of({{"id"_ns, box(u.uid)},
                           {"idstr"_ns, NSString::fromUTF8(std::to_string(u.uid))},
                           {"screen_name"_ns, NSString::fromUTF8(u.screenName)},
                           {"name"_ns, NSString::fromUTF8(u.screenName)},
                           {"profile_image_url"_ns, NSString::fromUTF8(picture)},
                           {"followers_count"_ns, box(0)},
                           {"friends_count"_ns, box(0)},
                           {"statuses_count"_ns, box(0)},
                           {"verified"_ns, box(false)}});
}
const User* UserByID(State& st, long long uid) {
  for (auto& [login, u] : st.users)
    if (u.uid == uid) return &u;
  return nullptr;
}
Ref<NSDictionary> StatusJSON(State& st, const Status& s) {
  auto out = NSMutableDictionary::of({{"id"_ns, box(s.id)},
                                      {"created_at"_ns, NSString::fromUTF8(CreatedAt(s.created))},
                                      {"text"_ns, NSString::fromUTF8(s.text)},
                                      {"source"_ns, "Sorvel Reader"_ns},
                                      {"reposts_count"_ns, box(s.reposts)},
                                      {"comments_count"_ns, box(s.comments)},
                                      {"favorited"_ns, box(false)},
                                      {"truncated"_ns, box(false)}});
  if (auto* u = UserByID(st, s.uid)) out->setObject_forKey(UserJSON(*u), "user"_ns);
  return out;
}

// The user of the request's "access_token", or 0 with the error answered.
long long TokenUser(State& st, const LocalHTTPRequest& r, LocalHTTPResponse& out) {
  const std::string token = r.param("access_token");
  if (token.empty() || token.size() > kMaxFieldBytes) {
    Error(out, r, 21301, "auth faild!", 401);
    return 0;
  }
  auto it = st.tokens.find(Sha(token));
  if (it == st.tokens.end() || it->second.revoked) {
    Error(out, r, 21332, "invalid_access_token", 401);
    return 0;
  }
  if (WallNow() > it->second.expires) {
    Error(out, r, 21327, "expired_token", 401);
    return 0;
  }
  return it->second.uid;
}

std::string LoginForm(const LocalHTTPRequest& r, const std::string& message) {
  std::string hidden;
  for (const char* name : {"client_id", "redirect_uri", "state", "response_type", "display"})
    hidden += "<input type='hidden' name='" + std::string(name) + "' value='" +
              HtmlEscaped(r.param(name)) + "'>";
  return "<html><head><meta name='viewport' content='width=device-width'><title>Sign "
         "in</title></head>"
         "<body style='margin:16px;font-family:sans-serif;font-size:15px;background:#fff'>"
         "<h3 style='color:#e6162d'>Microblog</h3>"
         "<p>Sorvel Reader would like to share to your account.</p>" +
         (message.empty() ? std::string()
                          : "<p id='message' style='color:#c00'>" + HtmlEscaped(message) + "</p>") +
         "<form id='login' action='/microblog/oauth2/authorize' method='post'>" + hidden +
         "<p>Account <input id='userId' name='userId' placeholder='e-mail or phone'></p>"
         "<p>Password <input id='passwd' type='password' name='passwd'></p>"
         "<p><input id='submit' type='submit' value='Sign in and allow'></p>"
         "</form></body></html>";
}

bool ClientChecks(ServiceCore& s, const LocalHTTPRequest& r) {
  const std::string key = s.setting(kAppKeySetting), redirect = s.setting(kRedirectSetting);
  return !key.empty() && !redirect.empty() && r.param("client_id") == key &&
         r.param("redirect_uri") == redirect;
}

// A handler gets the signed-in uid, 0 on the open routes.
using Handler = void (*)(ServiceCore* service, State* st, long long uid, const LocalHTTPRequest& r,
                         LocalHTTPResponse& out);

void OnAuthorizeForm(ServiceCore* service, State*, long long, const LocalHTTPRequest& r,
                     LocalHTTPResponse& out) {
  if (!ClientChecks(*service, r) || r.param("response_type") != "code")
    return Error(out, r, 21323, "invalid_client");
  out.contentType = "text/html; charset=utf-8";
  out.body = LoginForm(r, "");
}

void OnAuthorize(ServiceCore* service, State* st, long long, const LocalHTTPRequest& r,
                 LocalHTTPResponse& out) {
  if (!ClientChecks(*service, r)) return Error(out, r, 21323, "invalid_client");
  const std::string login = r.param("userId"), password = r.param("passwd");
  long long uid = 0;
  {
    std::lock_guard lock(st->mutex);
    auto it = st->users.find(login);
    if (it != st->users.end() && login.size() <= kMaxFieldBytes &&
        Same(it->second.password, password))
      uid = it->second.uid;
  }
  if (!uid) {
    out.contentType = "text/html; charset=utf-8";
    out.body = LoginForm(r, "Wrong account or password.");
    return;
  }
  const std::string code = RandomText();
  {
    std::lock_guard lock(st->mutex);
    st->codes[Sha(code)] = Code{uid, r.param("redirect_uri"), WallNow()};
  }
  std::string location = r.param("redirect_uri");
  location += location.find('?') == std::string::npos ? "?" : "&";
  location += "code=" + code;
  if (!r.param("state").empty()) location += "&state=" + Encoded(r.param("state"));
  out.status = 302;
  out.setHeader("Location", location);
  out.body = "";
}

void OnAccessToken(ServiceCore* service, State* st, long long, const LocalHTTPRequest& r,
                   LocalHTTPResponse& out) {
  const std::string key = service->setting(kAppKeySetting),
                    secret = service->setting(kAppSecretSetting);
  if (key.empty() || secret.empty() || r.param("client_id") != key ||
      !Same(r.param("client_secret"), secret))
    return Error(out, r, 21323, "invalid_client");
  if (r.param("grant_type") != "authorization_code")
    return Error(out, r, 21328, "unsupported_grant_type");
  const std::string code = r.param("code");
  Code found;
  {
    std::lock_guard lock(st->mutex);
    auto it = code.size() <= kMaxFieldBytes ? st->codes.find(Sha(code)) : st->codes.end();
    if (it != st->codes.end()) {
      found = it->second;
      // One use, whatever comes of it.
      st->codes.erase(it);
    }
  }
  if (!found.uid || WallNow() - found.made > kCodeLifetime ||
      r.param("redirect_uri") != found.redirect)
    return Error(out, r, 21325, "invalid_grant");
  double lifetime = kDefaultTokenLifetime;
  long long set = 0;
  if (WholeNumber(service->setting(kTokenLifetimeSetting), &set) && set > 0)
    lifetime = static_cast<double>(set);
  const std::string token = RandomText();
  {
    std::lock_guard lock(st->mutex);
    st->tokens[Sha(token)] = Token{found.uid, WallNow() + lifetime, false};
  }
  Json(out,
       NSDictionary::of({{"access_token"_ns, NSString::fromUTF8(token)},
                         {"uid"_ns, NSString::fromUTF8(std::to_string(found.uid))},
                         {"expires_in"_ns, box(static_cast<long long>(lifetime))},
                         {"remind_in"_ns,
                          NSString::fromUTF8(std::to_string(static_cast<long long>(lifetime)))}}));
}

void OnUserShow(ServiceCore*, State* st, long long, const LocalHTTPRequest& r,
                LocalHTTPResponse& out) {
  long long uid = 0;
  const User* u = WholeNumber(r.param("uid"), &uid) ? UserByID(*st, uid) : nullptr;
  if (!u) return Error(out, r, 20003, "User does not exists!");
  Json(out, UserJSON(*u));
}

void Post(State* st, long long uid, const LocalHTTPRequest& r, LocalHTTPResponse& out,
          bool upload) {
  const std::string text = r.param("status");
  if (text.empty() || text.size() > kMaxStatusBytes || !NSString::fromUTF8(text))
    return Error(out, r, 10008, "param error, see doc for more info.");
  Posted p{++st->nextID, uid, text, 0, false};
  if (upload) {
    const LocalHTTPRequest::File* pic = nullptr;
    for (const auto& f : r.files)
      if (f.name == "pic") pic = &f;
    if (!pic || pic->content.empty() || pic->content.size() > kMaxPictureBytes)
      return Error(out, r, 20006, "image size too large.");
    p.pictureBytes = pic->content.size();
    p.pictureIsJPEG = pic->content.size() > 3 &&
                      static_cast<unsigned char>(pic->content[0]) == 0xFF &&
                      static_cast<unsigned char>(pic->content[1]) == 0xD8;
    if (!p.pictureIsJPEG) return Error(out, r, 20005, "unsupported image type");
  }
  st->posted.push_back(p);
  Status s{p.id, uid, text, 0, 0, WallNow()};
  st->statuses.push_back(s);
  Json(out, StatusJSON(*st, s));
}

void OnUpdate(ServiceCore*, State* st, long long uid, const LocalHTTPRequest& r,
              LocalHTTPResponse& out) {
  Post(st, uid, r, out, false);
}

void OnUpload(ServiceCore*, State* st, long long uid, const LocalHTTPRequest& r,
              LocalHTTPResponse& out) {
  Post(st, uid, r, out, true);
}

// Comments, replies and reposts become statuses of their own.
void Reaction(State* st, long long uid, const LocalHTTPRequest& r, LocalHTTPResponse& out,
              const char* textField) {
  long long target = 0;
  const std::string text = r.param(textField);
  if (!WholeNumber(r.param("id"), &target) || text.size() > kMaxStatusBytes ||
      !NSString::fromUTF8(text))
    return Error(out, r, 10008, "param error, see doc for more info.");
  Status* original = nullptr;
  for (auto& s : st->statuses)
    if (s.id == target) original = &s;
  if (!original) return Error(out, r, 20101, "target weibo does not exist!");
  (std::string(textField) == "comment" ? original->comments : original->reposts) += 1;
  Status s{++st->nextID, uid, text, 0, 0, WallNow()};
  auto originalJSON = StatusJSON(*st, *original);
  st->statuses.push_back(s);
  auto answer = as<NSMutableDictionary>(StatusJSON(*st, s)->mutableCopy());
  answer->setObject_forKey(
      originalJSON, std::string(textField) == "comment" ? "status"_ns : "retweeted_status"_ns);
  Json(out, answer);
}

void OnComment(ServiceCore*, State* st, long long uid, const LocalHTTPRequest& r,
               LocalHTTPResponse& out) {
  Reaction(st, uid, r, out, "comment");
}

void OnRepost(ServiceCore*, State* st, long long uid, const LocalHTTPRequest& r,
              LocalHTTPResponse& out) {
  Reaction(st, uid, r, out, "status");
}

void OnDestroy(ServiceCore*, State* st, long long uid, const LocalHTTPRequest& r,
               LocalHTTPResponse& out) {
  long long target = 0;
  if (!WholeNumber(r.param(!r.matches.empty() && r.matches[0] == "comments" ? "cid" : "id"),
                   &target))
    return Error(out, r, 10008, "param error, see doc for more info.");
  for (auto it = st->statuses.begin(); it != st->statuses.end(); ++it)
    if (it->id == target && it->uid == uid) {
      auto answer = StatusJSON(*st, *it);
      st->statuses.erase(it);
      return Json(out, answer);
    }
  Error(out, r, 20101, "target weibo does not exist!");
}

void StatusList(State* st, const LocalHTTPRequest& r, LocalHTTPResponse& out, bool byUser) {
  std::lock_guard lock(st->mutex);
  long long uid = 0, count = 20, page = 1;
  if (r.param("access_token").empty() && !byUser) {
    // The anonymous search names the app instead.
  } else if (!(uid = TokenUser(*st, r, out))) {
    return;
  }
  if (!r.param("count").empty() && (!WholeNumber(r.param("count"), &count) || count < 1))
    count = 20;
  if (!r.param("page").empty() && (!WholeNumber(r.param("page"), &page) || page < 1)) page = 1;
  count = std::min<long long>(count, kMaxCount);
  long long who = 0, since = 0, max = 0;
  if (byUser) WholeNumber(r.param("uid"), &who);
  WholeNumber(r.param("since_id"), &since);
  WholeNumber(r.param("max_id"), &max);
  const std::string q = r.param("q");
  auto list = NSMutableArray::array();
  long long skip = (page - 1) * count;
  for (auto it = st->statuses.rbegin();
       it != st->statuses.rend() && static_cast<long long>(list->count()) < count; ++it) {
    if (byUser ? it->uid != who : it->text.find(q) == std::string::npos) continue;
    if (since && it->id <= since) continue;
    if (max && it->id > max) continue;
    if (skip > 0) {
      --skip;
      continue;
    }
    list->addObject(StatusJSON(*st, *it));
  }
  Json(out, NSDictionary::of({{"statuses"_ns, list},
                              {"total_number"_ns, box(static_cast<long long>(list->count()))}}));
}

void OnSearchTopics(ServiceCore* service, State* st, long long, const LocalHTTPRequest& r,
                    LocalHTTPResponse& out) {
  if (r.param("access_token").empty() && r.param("source") != service->setting(kAppKeySetting))
    return Error(out, r, 10006, "source paramter(appkey) is missing");
  StatusList(st, r, out, false);
}

void OnUserTimeline(ServiceCore*, State* st, long long, const LocalHTTPRequest& r,
                    LocalHTTPResponse& out) {
  StatusList(st, r, out, true);
}

void OnCount(ServiceCore*, State* st, long long, const LocalHTTPRequest& r,
             LocalHTTPResponse& out) {
  auto list = NSMutableArray::array();
  const std::string ids = r.param("ids");
  size_t pos = 0;
  while (pos <= ids.size() && list->count() < 100) {
    size_t end = ids.find(',', pos);
    if (end == std::string::npos) end = ids.size();
    long long one = 0;
    if (WholeNumber(ids.substr(pos, end - pos), &one))
      for (const auto& s : st->statuses)
        if (s.id == one)
          list->addObject(NSDictionary::of({{"id"_ns, box(s.id)},
                                            {"reposts"_ns, box(s.reposts)},
                                            {"comments"_ns, box(s.comments)}}));
    pos = end + 1;
  }
  Json(out, list);
}

void OnCommentsShow(ServiceCore*, State*, long long, const LocalHTTPRequest&,
                    LocalHTTPResponse& out) {
  Json(out, NSDictionary::of({{"comments"_ns, NSArray::array()}, {"total_number"_ns, box(0)}}));
}

void OnFriendship(ServiceCore*, State* st, long long uid, const LocalHTTPRequest& r,
                  LocalHTTPResponse& out) {
  long long target = 0;
  const User* u = WholeNumber(r.param("uid"), &target) ? UserByID(*st, target) : nullptr;
  if (!u) return Error(out, r, 20003, "User does not exists!");
  if (!r.matches.empty() && r.matches[0] == "create")
    st->follows.insert({uid, target});
  else
    st->follows.erase({uid, target});
  Json(out, UserJSON(*u));
}

void OnFriendshipShow(ServiceCore*, State* st, long long uid, const LocalHTTPRequest& r,
                      LocalHTTPResponse& out) {
  long long target = 0;
  if (!WholeNumber(r.param("target_id"), &target))
    return Error(out, r, 10008, "param error, see doc for more info.");
  Json(out,
       NSDictionary::of(
           {{"target"_ns,
             NSDictionary::of({{"id"_ns, box(target)},
                               {"followed_by"_ns, box(st->follows.count({uid, target}) > 0)},
                               {"following"_ns, box(st->follows.count({target, uid}) > 0)}})}}));
}

void Install(ServiceCore& s) {
  auto st = StateOf(s);
  ServiceCore* service = &s;
  // Open routes check their own client; the others run under the lock
  // after the access token names a user.
  enum Guard { open, token };
  const std::string M = "/microblog/";
  const struct {
    const char* method;
    std::string path;
    Guard guard;
    Handler handler;
  } routes[] = {
      {"GET", M + "oauth2/authorize", open, OnAuthorizeForm},
      {"POST", M + "oauth2/authorize", open, OnAuthorize},
      {"POST", M + "oauth2/access_token", open, OnAccessToken},
      {"GET", M + "2/users/show\\.json", token, OnUserShow},
      {"POST", M + "2/statuses/update\\.json", token, OnUpdate},
      {"POST", M + "2/statuses/upload\\.json", token, OnUpload},
      {"POST", M + "2/comments/(create|reply)\\.json", token, OnComment},
      {"POST", M + "2/statuses/repost\\.json", token, OnRepost},
      {"POST", M + "2/(statuses|comments)/destroy\\.json", token, OnDestroy},
      {"GET", M + "2/search/topics\\.json", open, OnSearchTopics},
      {"GET", M + "2/statuses/user_timeline\\.json", open, OnUserTimeline},
      {"GET", M + "2/statuses/count\\.json", token, OnCount},
      {"GET", M + "2/comments/show\\.json", token, OnCommentsShow},
      {"POST", M + "2/friendships/(create|destroy)\\.json", token, OnFriendship},
      {"GET", M + "2/friendships/show\\.json", token, OnFriendshipShow},
  };
  for (const auto& route : routes) {
    const Handler h = route.handler;
    if (route.guard == open) {
      s.route(route.method, route.path,
              [service, st, h](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
                h(service, st.get(), 0, r, out);
              });
      continue;
    }
    s.route(route.method, route.path,
            [service, st, h](const LocalHTTPRequest& r, LocalHTTPResponse& out) {
              std::lock_guard lock(st->mutex);
              const long long uid = TokenUser(*st, r, out);
              if (!uid) return;
              h(service, st.get(), uid, r, out);
            });
  }
}

}  // namespace

void install(ServiceCore& service) {
  {
    std::lock_guard lock(RegistryMutex());
    Registry()[&service] = std::make_shared<State>();
  }
  Install(service);
}

void addUser(ServiceCore& service, const std::string& login, const std::string& password,
             long long uid, const std::string& screenName) {
  auto st = StateOf(service);
  std::lock_guard lock(st->mutex);
  st->users[login] = User{password, screenName, uid};
}

void revokeTokens(ServiceCore& service, long long uid) {
  auto st = StateOf(service);
  std::lock_guard lock(st->mutex);
  for (auto& [hash, t] : st->tokens)
    if (t.uid == uid) t.revoked = true;
}

std::vector<Posted> posted(ServiceCore& service) {
  auto st = StateOf(service);
  std::lock_guard lock(st->mutex);
  return st->posted;
}

void addStatus(ServiceCore& service, long long id, long long uid, const std::string& text,
               int reposts, int comments) {
  auto st = StateOf(service);
  std::lock_guard lock(st->mutex);
  st->statuses.push_back(Status{id, uid, text, reposts, comments, WallNow()});
}

}  // namespace MicroblogRoutes
