// The account area of the local book service: e-mail accounts (register,
// log in, log out), the anonymous device account and the token check.
//
//   POST /account/v0/register   fields "email", "password"
//   POST /account/v0/login      fields "email", "password"
//   POST /account/v0/passport/login  fields "username", "password": a
//                               passport account (a name without "@")
//   POST /account/v0/anonymous  cookies "device_id", "en_ts", "en_device_id"
//   POST /account/v0/logout     cookies "user_id", "token" (or the anonymous
//                               device pair with the anonymous token)
//   GET  /account/v0/token      cookies as for logout
//   GET  /account/v0/passport/profile  cookies "user_id", "token" of a
//                               passport account: data {"userName", "icon"}
//                               (each "" until seeded); an e-mail account
//                               is refused (kBadRequest)
//
// Every answer is JSON {"status": {"code": n, "msg": text}, "data": {...}}.
// Passwords are kept as salted PBKDF2-HMAC-SHA-256; tokens are random and
// kept only as their SHA-256, so the store gives neither away.
#pragma once

#include <map>
#include <set>
#include <string>

class ServiceCore;
struct LocalHTTPRequest;

namespace AccountRoutes {

// Answer codes beside 0 (success).
constexpr int kBadRequest = 1;
constexpr int kAccountExists = 1001;
constexpr int kWrongPassword = 1002;  // also for an unknown e-mail
constexpr int kTokenExpired = 1003;   // expired or revoked
constexpr int kDeviceRefused = 1004;  // the anonymous device pair does not check

// Settings of the area (ServiceCore::setSetting).
inline constexpr const char* kDeviceKeySetting = "account.device_key";          // the app's key
inline constexpr const char* kTokenLifetimeSetting = "account.token_lifetime";  // seconds
inline constexpr const char* kIterationsSetting = "account.pbkdf2_iterations";

void install(ServiceCore& service);

// The user whose "user_id" and "token" cookies hold a live session, or ""
// (other areas authenticate by this).
std::string signedInUser(ServiceCore& service, const LocalHTTPRequest& request);
// The account's public number (lists name users by it, never by their
// e-mail), 0 when no account has that id. Other areas reach accounts
// through these, never through the area's tables.
long long publicNumber(ServiceCore& service, const std::string& userID);
// The public numbers of a set of user ids in one look-up, keyed by the ids
// as given; an id without an account is left out.
std::map<std::string, long long> publicNumbers(ServiceCore& service,
                                               const std::set<std::string>& userIDs);
// Makes a passport account (the passport itself lies outside the service;
// its users are seeded). NO for a name with "@" or a bad password.
bool addPassportUser(ServiceCore& service, const std::string& userName,
                     const std::string& password);
// Seeds a passport user's profile (the passport's own record of the user).
void setPassportProfile(ServiceCore& service, const std::string& userName, const std::string& name,
                        const std::string& icon);

// The operator's side (tests): every session's token expires now, or is
// revoked (as a log-out leaves it); and how many are revoked.
void expireSessions(ServiceCore& service);
void revokeSessions(ServiceCore& service);
int revokedSessionCount(ServiceCore& service);

// A cookie of the request, percent-decoded; the first of its name; "" when
// absent or over 1 KiB (dropped whole, never cut to another value). Every
// route reads cookies through it.
std::string requestCookie(const LocalHTTPRequest& request, const std::string& name);

// Hex HMAC-SHA-256 of "<device id>&<timestamp>" under key: the anonymous
// device pair's check, the same as the app's.
std::string deviceSignature(const std::string& key, const std::string& deviceID,
                            const std::string& timestamp);

}  // namespace AccountRoutes
