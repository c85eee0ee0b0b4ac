#include "Service/Core/Header/AccountRoutes.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Service/Core/Header/ServiceCore.h"
#include "Service/Core/Source/RouteGuard.h"

namespace AccountRoutes {
namespace {

// Caps on what a client may send: an e-mail address is at most 254 bytes
// (RFC 5321), and a password beyond 1 KB is no password anyone types.
constexpr size_t kMaxEmailBytes = 254;
constexpr size_t kMinPasswordBytes = 6;
constexpr size_t kMaxPasswordBytes = 1024;
constexpr size_t kMaxCookieValueBytes = 1024;
constexpr size_t kSaltBytes = 16;
constexpr size_t kTokenBytes = 32;
constexpr int kDefaultIterations = 100000;
constexpr double kDefaultTokenLifetime = 30 * 86400.0;
// An anonymous device pair is accepted for this long around its time stamp.
constexpr double kDevicePairWindow = 3600;

double wallNow() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

using route_guard::Hex;

std::string sha256Hex(const std::string& s) {
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(s.data()), s.size(), d);
  return Hex(d, sizeof d);
}

bool randomBytes(unsigned char* p, size_t n) { return RAND_bytes(p, static_cast<int>(n)) == 1; }

std::string passwordHash(const std::string& password, const std::string& salt, int iterations) {
  unsigned char out[32];
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()),
                        static_cast<int>(salt.size()), iterations, EVP_sha256(), sizeof out,
                        out) != 1)
    return {};
  return std::string(reinterpret_cast<char*>(out), sizeof out);
}

bool sameBytes(const std::string& a, const std::string& b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

int fromHex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percentDecode(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && fromHex(s[i + 1]) >= 0 && fromHex(s[i + 2]) >= 0) {
      out += static_cast<char>(fromHex(s[i + 1]) * 16 + fromHex(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The request's cookies by name (values percent-decoded, oversized ones
// dropped); the first of a name wins.
std::map<std::string, std::string> cookies(const LocalHTTPRequest& r) {
  std::map<std::string, std::string> out;
  auto range = r.headers.equal_range("cookie");
  for (auto it = range.first; it != range.second; ++it) {
    const std::string& line = it->second;
    size_t pos = 0;
    while (pos < line.size()) {
      size_t end = line.find(';', pos);
      if (end == std::string::npos) end = line.size();
      std::string pair = line.substr(pos, end - pos);
      pos = end + 1;
      size_t b = pair.find_first_not_of(' ');
      if (b == std::string::npos) continue;
      pair = pair.substr(b);
      size_t eq = pair.find('=');
      if (eq == std::string::npos || eq == 0) continue;
      std::string name = pair.substr(0, eq), value = pair.substr(eq + 1);
      if (value.size() > kMaxCookieValueBytes) continue;
      out.emplace(name, percentDecode(value));
    }
  }
  return out;
}

std::string cookie(const std::map<std::string, std::string>& c, const std::string& name) {
  auto it = c.find(name);
  return it == c.end() ? std::string() : it->second;
}

bool plainText(const std::string& s) {
  for (unsigned char ch : s)
    if (ch < 0x21 || ch == 0x7f) return false;
  return true;
}

bool validEmail(const std::string& e) {
  size_t at = e.find('@');
  return !e.empty() && e.size() <= kMaxEmailBytes && at != std::string::npos && at > 0 &&
         at + 1 < e.size() && e.find('@', at + 1) == std::string::npos && plainText(e) &&
         NSString::fromUTF8(e) != nullptr;
}

void answer(LocalHTTPResponse& out, int code, const std::string& msg, const id& data = nullptr) {
  auto status = NSDictionary::of({{"code"_ns, box(code)}, {"msg"_ns, NSString::fromUTF8(msg)}});
  auto body = NSMutableDictionary::of({{"status"_ns, status}});
  if (data) body->setObject_forKey(data, "data"_ns);
  auto json = NSJSONSerialization::dataWithJSONObject_options_error(body, 0, nullptr);
  out.status = 200;
  out.contentType = "application/json; charset=utf-8";
  out.body = json ? std::string(reinterpret_cast<const char*>(json->bytes()), json->length())
                  : std::string("{}");
}

class Area {
 public:
  explicit Area(ServiceCore& s) : s_(s) {}

  int iterations() const {
    int n = std::atoi(s_.setting(kIterationsSetting).c_str());
    return n > 0 ? n : kDefaultIterations;
  }
  double lifetime() const {
    double t = std::atof(s_.setting(kTokenLifetimeSetting).c_str());
    return t > 0 ? t : kDefaultTokenLifetime;
  }

  // A new token for the user (or the anonymous device); only its digest is kept.
  std::string issueToken(const Ref<SQLiteDatabase>& db, const std::string& user,
                         const std::string& device, bool anonymous) {
    unsigned char raw[kTokenBytes];
    if (!randomBytes(raw, sizeof raw)) return {};
    std::string token = Hex(raw, sizeof raw);
    if (!db->executeUpdate(
            "INSERT INTO account_tokens (digest, user_id, device_id, anonymous, expires, revoked) "
            "VALUES (?, ?, ?, ?, ?, 0)"_ns,
            sha256Hex(token), user, device, anonymous ? 1 : 0, wallNow() + lifetime()))
      return {};
    return token;
  }

  id sessionData(const std::string& user, const std::string& token) {
    return NSDictionary::of({{"user_id"_ns, NSString::fromUTF8(user)},
                             {"token"_ns, NSString::fromUTF8(token)},
                             {"nickname"_ns, NSString::fromUTF8(user.substr(0, user.find('@')))},
                             {"expires_in"_ns, box(static_cast<long long>(lifetime()))}});
  }

  void registerAccount(const LocalHTTPRequest& r, LocalHTTPResponse& out) {
    std::string email = r.param("email"), password = r.param("password");
    if (!validEmail(email)) return answer(out, kBadRequest, "invalid e-mail");
    if (password.size() < kMinPasswordBytes || password.size() > kMaxPasswordBytes)
      return answer(out, kBadRequest, "invalid password");
    std::string device = cookie(cookies(r), "device_id");
    unsigned char salt[kSaltBytes];
    if (!randomBytes(salt, sizeof salt)) return answer(out, kBadRequest, "no randomness");
    std::string saltText(reinterpret_cast<char*>(salt), sizeof salt);
    int n = iterations();
    std::string hash = passwordHash(password, saltText, n);
    int code = 0;
    std::string token;
    s_.store()->inTransaction([&](const Ref<SQLiteDatabase>& db, bool* rollback) {
      auto rs = db->executeQuery("SELECT 1 FROM account_users WHERE user_id = ?"_ns, email);
      if (rs && rs->next()) {
        code = kAccountExists;
        return;
      }
      if (rs) rs->close();
      bool ok = !hash.empty() &&
                db->executeUpdate(
                    "INSERT INTO account_users (user_id, salt, hash, iterations, created) "
                    "VALUES (?, ?, ?, ?, ?)"_ns,
                    email, NSData::dataWithBytes_length(saltText.data(), saltText.size()),
                    NSData::dataWithBytes_length(hash.data(), hash.size()), n, wallNow());
      if (ok) token = issueToken(db, email, device, false);
      if (!ok || token.empty()) {
        code = kBadRequest;
        *rollback = true;
      }
    });
    if (code == kAccountExists) return answer(out, code, "account exists");
    if (code) return answer(out, code, "cannot register");
    answer(out, 0, "ok", sessionData(email, token));
  }

  void login(const LocalHTTPRequest& r, LocalHTTPResponse& out) {
    std::string email = r.param("email"), password = r.param("password");
    if (email.empty() || email.size() > kMaxEmailBytes || password.size() > kMaxPasswordBytes)
      return answer(out, kWrongPassword, "wrong e-mail or password");
    signIn(r, email, password, out);
  }

  // A passport user name has no "@", so it never names an e-mail account.
  void passportLogin(const LocalHTTPRequest& r, LocalHTTPResponse& out) {
    std::string name = r.param("username"), password = r.param("password");
    if (!validPassportName(name) || password.size() > kMaxPasswordBytes)
      return answer(out, kWrongPassword, "wrong user name or password");
    signIn(r, name, password, out);
  }

  bool addPassportUser(const std::string& name, const std::string& password) {
    if (!validPassportName(name) || password.size() < kMinPasswordBytes ||
        password.size() > kMaxPasswordBytes)
      return false;
    unsigned char salt[kSaltBytes];
    if (!randomBytes(salt, sizeof salt)) return false;
    std::string saltText(reinterpret_cast<char*>(salt), sizeof salt);
    int n = iterations();
    std::string hash = passwordHash(password, saltText, n);
    bool ok = false;
    s_.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
      ok =
          !hash.empty() &&
          db->executeUpdate(
              "INSERT INTO account_users (user_id, salt, hash, iterations, created) VALUES (?, ?, ?, ?, ?)"_ns,
              name, NSData::dataWithBytes_length(saltText.data(), saltText.size()),
              NSData::dataWithBytes_length(hash.data(), hash.size()), n, wallNow());
    });
    return ok;
  }

  static bool validPassportName(const std::string& name) {
    return !name.empty() && name.size() <= kMaxEmailBytes && name.find('@') == std::string::npos &&
           plainText(name) && NSString::fromUTF8(name) != nullptr;
  }

  void signIn(const LocalHTTPRequest& r, const std::string& email, const std::string& password,
              LocalHTTPResponse& out) {
    std::string device = cookie(cookies(r), "device_id");
    std::string user, salt, hash;
    int n = 0;
    s_.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
      auto rs = db->executeQuery(
          "SELECT user_id, salt, hash, iterations FROM account_users WHERE user_id = ?"_ns, email);
      if (rs && rs->next()) {
        user = rs->stringForColumnIndex(0)->utf8();
        auto s = rs->dataForColumnIndex(1), h = rs->dataForColumnIndex(2);
        if (s) salt.assign(reinterpret_cast<const char*>(s->bytes()), s->length());
        if (h) hash.assign(reinterpret_cast<const char*>(h->bytes()), h->length());
        n = rs->intForColumnIndex(3);
      }
    });
    // An unknown address costs the same work as a wrong password.
    std::string tried = passwordHash(password, user.empty() ? std::string(kSaltBytes, '\0') : salt,
                                     n > 0 ? n : iterations());
    if (user.empty() || hash.empty() || !sameBytes(tried, hash))
      return answer(out, kWrongPassword, "wrong e-mail or password");
    std::string token;
    s_.store()->inDatabase(
        [&](const Ref<SQLiteDatabase>& db) { token = issueToken(db, user, device, false); });
    if (token.empty()) return answer(out, kBadRequest, "cannot sign in");
    answer(out, 0, "ok", sessionData(user, token));
  }

  // The anonymous device pair: the key is shared with the app; a pair from
  // outside the window around now is refused.
  bool devicePairChecks(const std::map<std::string, std::string>& c, std::string* device) {
    std::string key = s_.setting(kDeviceKeySetting);
    std::string id = cookie(c, "device_id"), ts = cookie(c, "en_ts"),
                sig = cookie(c, "en_device_id");
    if (key.empty() || id.empty() || ts.empty() || sig.empty()) return false;
    char* end = nullptr;
    double t = std::strtod(ts.c_str(), &end);
    if (!end || *end || !(std::abs(t - wallNow()) <= kDevicePairWindow)) return false;
    if (!sameBytes(deviceSignature(key, id, ts), sig)) return false;
    *device = id;
    return true;
  }

  void anonymous(const LocalHTTPRequest& r, LocalHTTPResponse& out) {
    std::string device;
    if (!devicePairChecks(cookies(r), &device))
      return answer(out, kDeviceRefused, "device refused");
    std::string token;
    s_.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
      db->executeUpdate(
          "INSERT OR IGNORE INTO account_devices (device_id, created) VALUES (?, ?)"_ns, device,
          wallNow());
      token = issueToken(db, "", device, true);
    });
    if (token.empty()) return answer(out, kBadRequest, "cannot sign in");
    answer(out, 0, "ok",
           NSDictionary::of({{"token"_ns, NSString::fromUTF8(token)},
                             {"anonymous"_ns, box(true)},
                             {"expires_in"_ns, box(static_cast<long long>(lifetime()))}}));
  }

  // The signed-in user the cookies name, or "" when the token is unknown,
  // expired or revoked.
  std::string tokenUser(const std::map<std::string, std::string>& c, std::string* digest) {
    std::string user = cookie(c, "user_id"), token = cookie(c, "token");
    if (user.empty() || token.empty()) return {};
    std::string found;
    *digest = sha256Hex(token);
    // The store pages' web view sends the user id encoded twice (their
    // scripts read it so); the token still has to be that user's.
    const std::string twice = percentDecode(user);
    s_.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
      auto rs = db->executeQuery(
          "SELECT user_id FROM account_tokens WHERE digest = ? AND anonymous = 0 AND revoked = 0 "
          "AND expires > ? AND (user_id = ? COLLATE NOCASE OR user_id = ? COLLATE NOCASE)"_ns,
          *digest, wallNow(), user, twice);
      if (rs && rs->next()) found = rs->stringForColumnIndex(0)->utf8();
    });
    return found;
  }

  void logout(const LocalHTTPRequest& r, LocalHTTPResponse& out) {
    std::string digest;
    auto c = cookies(r);
    std::string user = tokenUser(c, &digest);
    if (user.empty()) return answer(out, kTokenExpired, "token expired");
    s_.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
      db->executeUpdate("UPDATE account_tokens SET revoked = 1 WHERE digest = ?"_ns, digest);
    });
    answer(out, 0, "ok");
  }

  void passportProfile(const LocalHTTPRequest& r, LocalHTTPResponse& out) {
    std::string digest;
    std::string user = tokenUser(cookies(r), &digest);
    if (user.empty()) return answer(out, kTokenExpired, "token expired");
    if (!validPassportName(user)) return answer(out, kBadRequest, "not a passport account");
    std::string name, icon;
    s_.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
      auto rs =
          db->executeQuery("SELECT name, icon FROM passport_profiles WHERE user_id = ?"_ns, user);
      if (rs && rs->next()) {
        if (auto n = rs->stringForColumnIndex(0)) name = n->utf8();
        if (auto i = rs->stringForColumnIndex(1)) icon = i->utf8();
      }
    });
    answer(out, 0, "ok",
           NSDictionary::of(
               {{"userName"_ns, NSString::fromUTF8(name)}, {"icon"_ns, NSString::fromUTF8(icon)}}));
  }

  void setProfile(const std::string& user, const std::string& name, const std::string& icon) {
    s_.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
      db->executeUpdate(
          "INSERT OR REPLACE INTO passport_profiles (user_id, name, icon) VALUES (?, ?, ?)"_ns,
          user, name, icon);
    });
  }

  void checkToken(const LocalHTTPRequest& r, LocalHTTPResponse& out) {
    auto c = cookies(r);
    std::string digest, device;
    if (!cookie(c, "user_id").empty()) {
      std::string user = tokenUser(c, &digest);
      if (user.empty()) return answer(out, kTokenExpired, "token expired");
      return answer(out, 0, "ok", NSDictionary::of({{"user_id"_ns, NSString::fromUTF8(user)}}));
    }
    if (!devicePairChecks(c, &device)) return answer(out, kDeviceRefused, "device refused");
    answer(out, 0, "ok", NSDictionary::of({{"anonymous"_ns, box(true)}}));
  }

 private:
  ServiceCore& s_;
};

}  // namespace

std::string signedInUser(ServiceCore& service, const LocalHTTPRequest& request) {
  std::string digest;
  return Area(service).tokenUser(cookies(request), &digest);
}

long long publicNumber(ServiceCore& service, const std::string& userID) {
  auto numbers = publicNumbers(service, {userID});
  return numbers.empty() ? 0 : numbers.begin()->second;
}

std::map<std::string, long long> publicNumbers(ServiceCore& service,
                                               const std::set<std::string>& userIDs) {
  std::map<std::string, long long> numbers;
  if (userIDs.empty()) return numbers;
  // The number is the account's row in the store.
  service.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    for (const auto& user : userIDs) {
      auto rs = db->executeQuery("SELECT rowid FROM account_users WHERE user_id = ?"_ns,
                                 NSString::fromUTF8(user));
      if (rs && rs->next()) numbers[user] = rs->longLongIntForColumnIndex(0);
    }
  });
  return numbers;
}

bool addPassportUser(ServiceCore& service, const std::string& userName,
                     const std::string& password) {
  return Area(service).addPassportUser(userName, password);
}

void setPassportProfile(ServiceCore& service, const std::string& userName, const std::string& name,
                        const std::string& icon) {
  Area(service).setProfile(userName, name, icon);
}

void expireSessions(ServiceCore& service) {
  service.store()->inDatabase([](const Ref<SQLiteDatabase>& db) {
    db->executeUpdate("UPDATE account_tokens SET expires = 0"_ns);
  });
}

void revokeSessions(ServiceCore& service) {
  service.store()->inDatabase([](const Ref<SQLiteDatabase>& db) {
    db->executeUpdate("UPDATE account_tokens SET revoked = 1"_ns);
  });
}

int revokedSessionCount(ServiceCore& service) {
  int n = 0;
  service.store()->inDatabase([&](const Ref<SQLiteDatabase>& db) {
    auto rs = db->executeQuery("SELECT count(*) FROM account_tokens WHERE revoked = 1"_ns);
    if (rs && rs->next()) n = rs->intForColumnIndex(0);
  });
  return n;
}

std::string requestCookie(const LocalHTTPRequest& request, const std::string& name) {
  return cookie(cookies(request), name);
}

std::string deviceSignature(const std::string& key, const std::string& deviceID,
                            const std::string& timestamp) {
  std::string message = deviceID + "&" + timestamp;
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
            reinterpret_cast<const unsigned char*>(message.data()), message.size(), out, &n))
    return {};
  return Hex(out, n);
}

void install(ServiceCore& service) {
  service.addMigration("account_users", [](const Ref<SQLiteDatabase>& db) {
    return db->executeStatements(
        "CREATE TABLE account_users (user_id TEXT PRIMARY KEY COLLATE NOCASE, salt BLOB NOT NULL, "
        "hash BLOB NOT NULL, iterations INTEGER NOT NULL, created REAL NOT NULL);"
        "CREATE TABLE account_tokens (digest TEXT PRIMARY KEY, user_id TEXT NOT NULL, "
        "device_id TEXT NOT NULL, anonymous INTEGER NOT NULL, expires REAL NOT NULL, "
        "revoked INTEGER NOT NULL DEFAULT 0);"
        "CREATE TABLE account_devices (device_id TEXT PRIMARY KEY, created REAL NOT NULL);"_ns);
  });
  service.addMigration("passport_profiles", [](const Ref<SQLiteDatabase>& db) {
    return db->executeStatements(
        "CREATE TABLE passport_profiles (user_id TEXT PRIMARY KEY COLLATE NOCASE, name TEXT NOT "
        "NULL, "
        "icon TEXT NOT NULL);"_ns);
  });
  auto area = std::make_shared<Area>(service);
  service.route(
      "POST", "/account/v0/register",
      [area](const LocalHTTPRequest& r, LocalHTTPResponse& o) { area->registerAccount(r, o); });
  service.route("POST", "/account/v0/login",
                [area](const LocalHTTPRequest& r, LocalHTTPResponse& o) { area->login(r, o); });
  service.route(
      "POST", "/account/v0/passport/login",
      [area](const LocalHTTPRequest& r, LocalHTTPResponse& o) { area->passportLogin(r, o); });
  service.route("POST", "/account/v0/anonymous",
                [area](const LocalHTTPRequest& r, LocalHTTPResponse& o) { area->anonymous(r, o); });
  service.route("POST", "/account/v0/logout",
                [area](const LocalHTTPRequest& r, LocalHTTPResponse& o) { area->logout(r, o); });
  service.route(
      "GET", "/account/v0/passport/profile",
      [area](const LocalHTTPRequest& r, LocalHTTPResponse& o) { area->passportProfile(r, o); });
  service.route(
      "GET", "/account/v0/token",
      [area](const LocalHTTPRequest& r, LocalHTTPResponse& o) { area->checkToken(r, o); });
}

}  // namespace AccountRoutes
