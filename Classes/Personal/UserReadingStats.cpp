#include "Classes/Personal/Header/UserReadingStats.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/AccountSettings.h"
#include "Classes/BaseModule/Categories/Header/QVUtility.h"
#include "Classes/Library/Header/BookInfo.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Server/Header/HTTPRequest_QVExtend.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Classes/Server/Header/QvAppURLProtocol.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Foundation/Header/NSCalendar.h"
#include "Platform/Foundation/Header/NSPropertyList.h"
#include "Platform/Net/Header/HTTPRequest.h"

namespace {

// Hours far outside any clock (and whose key x 36 would overflow) are no hours.
constexpr long long kMaxHour = 1000000000000LL;

double Now() { return NSDate::date()->timeIntervalSince1970(); }

// A JSON or property-list number (a Boolean is none).
std::optional<double> NumberOf(const id& o) {
  auto n = as<NSNumber>(o);
  if (!n || n->isBool()) return std::nullopt;
  const double v = n->doubleValue();
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

long long IntegerOf(const id& o) {
  auto n = as<NSNumber>(o);
  if (!n || n->isBool()) return 0;
  if (!n->isReal()) return n->longLongValue();
  const double v = n->doubleValue();
  if (!std::isfinite(v)) return 0;
  if (v >= 9.2e18) return std::numeric_limits<long long>::max();
  if (v <= -9.2e18) return std::numeric_limits<long long>::min();
  return static_cast<long long>(v);
}

// Seconds as stored: a finite number of at least 0, else 0.
double SecondsOf(const id& o) {
  auto v = NumberOf(o);
  return v && *v > 0 ? *v : 0;
}

// A decimal hour number ("-" allowed), as text or number.
std::optional<long long> HourOf(const id& key) {
  std::string text;
  if (auto s = as<NSString>(key)) {
    text = s->utf8();
  } else if (auto v = NumberOf(key); v && std::trunc(*v) == *v) {
    if (std::fabs(*v) > static_cast<double>(kMaxHour)) return std::nullopt;
    return static_cast<long long>(*v);
  } else {
    return std::nullopt;
  }
  if (text.empty() || text.size() > 14) return std::nullopt;
  size_t i = text[0] == '-' ? 1 : 0;
  if (i == text.size()) return std::nullopt;
  long long v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    v = v * 10 + (text[i] - '0');
  }
  if (v > kMaxHour) return std::nullopt;
  return text[0] == '-' ? -v : v;
}

Ref<NSString> TextOf(double seconds) {
  if (std::trunc(seconds) == seconds && std::fabs(seconds) < 1e15)
    return NSString::stringWithFormat("%lld", static_cast<long long>(seconds));
  return NSString::stringWithFormat("%.15g", seconds);
}

// The book entries of a stored dictionary: id -> {"title", "type"} texts.
Ref<NSMutableDictionary> BooksOf(const id& o) {
  auto out = NSMutableDictionary::dictionary();
  auto d = as<NSDictionary>(o);
  if (!d) return out;
  auto keys = d->allKeys();
  for (const id& k : *keys) {
    auto key = as<NSString>(k);
    auto entry = as<NSDictionary>(d->objectForKey(k));
    if (!key || key->length() == 0 || !entry) continue;
    auto title = as<NSString>(entry->objectForKey("title"_ns));
    auto type = as<NSString>(entry->objectForKey("type"_ns));
    out->setObject_forKey(NSDictionary::of({{"title"_ns, title ? title : NSString::string()},
                                            {"type"_ns, type ? type : NSString::string()}}),
                          key);
  }
  return out;
}

struct Local {
  Ref<NSMutableDictionary> books = NSMutableDictionary::dictionary();
  Ref<NSMutableDictionary> completed = NSMutableDictionary::dictionary();
  long long pages = 0;
  double seconds = 0;
  std::map<long long, double> distribution;
  std::optional<long long> uploadHour;
};

Local LocalOf(const Ref<NSDictionary>& d) {
  Local l;
  if (!d) return l;
  l.books = BooksOf(d->objectForKey("new_books"_ns));
  l.completed = BooksOf(d->objectForKey("new_completed_books"_ns));
  if (auto p = NumberOf(d->objectForKey("new_read_pages"_ns)); p && *p > 0 && *p < 9e18) l.pages = static_cast<long long>(*p);
  l.seconds = SecondsOf(d->objectForKey("new_read_seconds"_ns));
  if (auto dist = as<NSDictionary>(d->objectForKey("distribution"_ns))) {
    auto keys = dist->allKeys();
    for (const id& k : *keys) {
      auto hour = HourOf(k);
      if (!hour || *hour < 0) continue;
      l.distribution[*hour] = SecondsOf(dist->objectForKey(k));
    }
  }
  if (auto h = HourOf(d->objectForKey("new_upload_hour"_ns))) l.uploadHour = *h;
  return l;
}

Ref<NSMutableDictionary> DictionaryOf(const Local& l) {
  auto dist = NSMutableDictionary::dictionary();
  for (const auto& [hour, seconds] : l.distribution)
    dist->setObject_forKey(NSNumber::numberWithDouble(seconds), NSString::stringWithFormat("%lld", hour));
  auto d = NSMutableDictionary::of({{"new_books"_ns, NSMutableDictionary::dictionaryWithDictionary(l.books)},
                                    {"new_read_pages"_ns, NSNumber::numberWithLongLong(l.pages)},
                                    {"new_read_seconds"_ns, NSNumber::numberWithDouble(l.seconds)},
                                    {"new_completed_books"_ns, NSMutableDictionary::dictionaryWithDictionary(l.completed)},
                                    {"distribution"_ns, dist}});
  if (l.uploadHour) d->setObject_forKey(NSNumber::numberWithLongLong(*l.uploadHour), "new_upload_hour"_ns);
  return d;
}

// Fresh counters from the stored ones, with the current hours not yet sent.
Local Convert(const Local& stored, const Local* current) {
  Local l;
  l.books = NSMutableDictionary::dictionaryWithDictionary(stored.books);
  l.completed = NSMutableDictionary::dictionaryWithDictionary(stored.completed);
  l.pages = stored.pages;
  l.seconds = stored.seconds;
  l.distribution = stored.distribution;
  if (current)
    for (const auto& [hour, seconds] : current->distribution)
      if (!current->uploadHour || hour >= *current->uploadHour) l.distribution[hour] = seconds;
  return l;
}

void AddBookInfo(const Ref<BookInfo>& book, const Ref<NSMutableDictionary>& to) {
  if (!book || !book->bookID() || book->bookID()->length() == 0) return;
  if (to->objectForKey(book->bookID())) return;
  auto ext = book->filenameExt();
  to->setObject_forKey(NSDictionary::of({{"title"_ns, book->title() ? book->title() : NSString::string()},
                                         {"type"_ns, ext ? ext : NSString::string()}}),
                       book->bookID());
}

}  // namespace

struct UserReadingStats::Counters : Local {};

namespace {
// Uploads per statistics file, for every instance of the process: a new
// instance of the same account (each login change, a relaunch of the hub)
// loads hours another one is sending or has sent; they go up once.
struct SentHours {
  bool inFlight = false;
  std::optional<long long> mark;  // every hour before it was sent
};
std::mutex gSentMutex;
std::map<std::string, SentHours> gSent;

std::optional<long long> SentMark(const std::string& file) {
  std::lock_guard lock(gSentMutex);
  auto it = gSent.find(file);
  return it == gSent.end() ? std::nullopt : it->second.mark;
}
}  // namespace

UserReadingStats::UserReadingStats() : local_(std::make_unique<Counters>()) {}
UserReadingStats::~UserReadingStats() = default;

void UserReadingStats::registerWithAccountManager() {
  AccountManager::registerMaker<AccountManagerSlot::readingStats, UserReadingStats>(
      [](const Ref<AccountManager>& hub) { return UserReadingStats::alloc()->initWithAccountManager(hub); });
  BookManager::setBookInsertedHook([](const Ref<BookInfo>& book) {
    auto hub = AccountManager::sharedManager();
    if (auto stats = hub ? hub->readingStats() : nullptr) {
      stats->addBookInfo_toNewBooks(book);
      stats->save();
    }
  });
  QvAppURLProtocol::setReadingStatsProvider([]() -> Ref<NSDictionary> {
    auto hub = AccountManager::sharedManager();
    auto stats = hub ? hub->readingStats() : nullptr;
    auto nick = hub && hub->accountSetting() ? hub->accountSetting()->userNickname() : nullptr;
    auto out = NSMutableDictionary::dictionary();
    out->setObject_forKey(nick ? nick : NSString::string(), "userAlias"_ns);
    auto number = [&](const char* key, long long v) {
      out->setObject_forKey(NSNumber::numberWithLongLong(v), NSString::fromUTF8(key));
    };
    number("totalReadingBooks", stats ? stats->totalReadingBooks() : 0);
    number("totalCompletedBooks", stats ? stats->totalCompletedBooks() : 0);
    number("totalDays", stats ? stats->totalDays() : 0);
    number("totalReadingSeconds", stats ? stats->totalReadingSeconds() : 0);
    number("rankingRatio", stats ? stats->rankingRatio() : 0);
    out->setObject_forKey(stats ? stats->rankingRatioString() : UserReadingStats::rankingRatioStringFor(0),
                          "rankingRatioString"_ns);
    // Indexed by the local hour of the day.
    auto hours = stats ? stats->timeDistribution() : nullptr;
    const long zone = NSTimeZone::localTimeZone()->secondsFromGMTForDate(NSDate::date()) / 3600;
    std::vector<id> local(24, NSNumber::numberWithInt(0));
    for (long i = 0; hours && i < 24; ++i) local[static_cast<size_t>(((i + zone) % 24 + 24) % 24)] = hours->objectAtIndex(i);
    auto list = NSMutableArray::array();
    for (const id& v : local) list->addObject(v);
    out->setObject_forKey(list, "timeDistribution"_ns);
    return out;
  });
}

Ref<UserReadingStats> UserReadingStats::init() { return initWithAccountManager(nullptr); }

Ref<UserReadingStats> UserReadingStats::initWithAccountManager(const Ref<AccountManager>& hub) {
  {
    std::lock_guard lock(mutex_);
    accountManager_ = hub;
    historyData_ = NSDictionary::dictionary();
    loadFromConfig();
  }
  checkCommitData();
  return self();
}

Ref<AccountManager> UserReadingStats::accountManager() const {
  std::lock_guard lock(mutex_);
  return accountManager_.lock();
}

long long UserReadingStats::hourNumber(double t) {
  if (!std::isfinite(t)) return 0;
  return static_cast<long long>(std::round(t / 3600));
}

Ref<NSString> UserReadingStats::statsFile() const {
  auto hub = accountManager_.lock();
  return hub ? hub->userReadingStatsFile() : nullptr;
}

// -------------------------------------------------------------------- file

void UserReadingStats::loadFromConfig() {
  auto hub = accountManager_.lock();
  if (!hub) return;
  auto path = statsFile();
  auto file = path ? as<NSDictionary>(NSPropertyListSerialization::propertyListWithContentsOfFile(path, nullptr)) : nullptr;
  auto history = file ? as<NSDictionary>(file->objectForKey("historyData"_ns)) : nullptr;
  historyData_ = history ? history : NSDictionary::dictionary();
  Local stored = LocalOf(file ? as<NSDictionary>(file->objectForKey("localData"_ns)) : nullptr);
  // Hours before a stored upload mark went up before the app ended; sent
  // again they would count twice.
  // A mark after the current hour (a clock set back) proves nothing.
  if (stored.uploadHour && *stored.uploadHour <= hourNumber(Now()))
    std::erase_if(stored.distribution, [&](const auto& e) { return e.first < *stored.uploadHour; });
  static_cast<Local&>(*local_) = Convert(stored, nullptr);
  // A first start counts every book already in the library.
  if (auto books = file ? nullptr : hub->bookManager()) {
    auto all = books->allBookInfos();
    for (const id& o : *all) AddBookInfo(as<BookInfo>(o), local_->books);
  }
  auto delta = file ? NumberOf(file->objectForKey("historyTimeDelta"_ns)) : std::nullopt;
  historyTimeDelta_ = delta ? *delta : 0;
  auto last = file ? NumberOf(file->objectForKey("lastUpdateTime"_ns)) : std::nullopt;
  lastUpdateTime_ = last ? *last : 0;
}

bool UserReadingStats::saveLocked() {
  if (!accountManager_.lock()) return false;
  auto path = statsFile();
  if (!path) return false;
  ++saves_;
  QVUtility::createDirectoryForFile(path);
  auto file = NSDictionary::of({{"historyData"_ns, historyData_},
                                {"localData"_ns, DictionaryOf(*local_)},
                                {"historyTimeDelta"_ns, NSNumber::numberWithDouble(historyTimeDelta_)},
                                {"lastUpdateTime"_ns, NSNumber::numberWithDouble(lastUpdateTime_)}});
  return NSPropertyListSerialization::writePropertyList_toFile(file, path, nullptr);
}

bool UserReadingStats::save() {
  std::lock_guard lock(mutex_);
  return saveLocked();
}

// ---------------------------------------------------------------- counters

void UserReadingStats::addNewBook(const Ref<NSString>& bookID) {
  if (!bookID || bookID->length() == 0) return;
  auto hub = accountManager();
  auto books = hub ? hub->bookManager() : nullptr;
  auto book = books ? books->getBookInfoByBookID(bookID) : nullptr;
  std::lock_guard lock(mutex_);
  AddBookInfo(book, local_->books);
}

void UserReadingStats::addBookInfo_toNewBooks(const id& bookInfo) {
  std::lock_guard lock(mutex_);
  AddBookInfo(as<BookInfo>(bookInfo), local_->books);
}

void UserReadingStats::completeReadBook(const Ref<NSString>& bookID) {
  if (!bookID || bookID->length() == 0) return;
  auto hub = accountManager();
  auto books = hub ? hub->bookManager() : nullptr;
  auto book = books ? books->getBookInfoByBookID(bookID) : nullptr;
  std::lock_guard lock(mutex_);
  AddBookInfo(book, local_->completed);
}

void UserReadingStats::addReadTime(double seconds) {
  if (!std::isfinite(seconds) || seconds <= 0) return;
  std::lock_guard lock(mutex_);
  readTime_ += seconds;
  local_->seconds += seconds;
  const long long h = hourNumber(Now());
  // Written at least once per new hour, before its seconds count.
  if (!local_->distribution.count(h)) saveLocked();
  local_->distribution[h] += seconds;
}

void UserReadingStats::addReadPage() {
  std::lock_guard lock(mutex_);
  ++local_->pages;
}

double UserReadingStats::newReadTime() const {
  std::lock_guard lock(mutex_);
  return local_->seconds;
}

void UserReadingStats::resetReadTime(double reported) {
  if (!std::isfinite(reported) || reported <= 0) return;
  std::lock_guard lock(mutex_);
  local_->seconds = local_->seconds > reported ? local_->seconds - reported : 0;
}

void UserReadingStats::resetReadTime() {
  std::lock_guard lock(mutex_);
  local_->seconds = 0;
}

// ---------------------------------------------------------------- triggers

void UserReadingStats::checkCommitDataIfNeeded() {
  double last;
  {
    std::lock_guard lock(mutex_);
    ++commitChecks_;
    last = lastUpdateTime_;
  }
  if (Now() - last > kCommitInterval)
    checkCommitData();
  else
    notifyAsyncHistoryDataFinish();
}

void UserReadingStats::asyncReadingStat() {
  if (Now() - lastUpdateTime() > kCommitInterval)
    checkCommitData();
  else
    asyncHistoryData();
}

void UserReadingStats::checkCommitData() {
  Weak<UserReadingStats> weak = self();
  commitLocalDataWithCompletion([weak](bool ok) {
    auto me = weak.lock();
    if (!me) return;
    if (ok)
      me->asyncHistoryData();
    else
      me->notifyAsyncHistoryDataFinish();
  });
}

void UserReadingStats::post(const Ref<NSString>& path, std::function<void(int, Ref<NSData>, bool)> done,
                            const Ref<NSDictionary>& fields) {
  auto root = QVServerURL::sharedInstance()->apiRoot();
  auto url = root ? NSURL::URLWithString(root->stringByAppendingString(path)) : nullptr;
  if (!url) {
    dispatch_async(dispatch_get_main_queue(), [done] { done(0, nullptr, false); });
    return;
  }
  auto r = HTTPFormRequest::requestWithURL(url);
  r->setRequestMethod("POST"_ns);
  r->addRequestHeader_value("accept"_ns, "application/json"_ns);
  r->setDefaultResponseEncoding(NSUTF8StringEncoding);
  if (fields) {
    auto keys = fields->allKeys();
    for (const id& key : *keys) r->addPostValue_forKey(fields->objectForKey(key), as<NSString>(key));
  }
  auto csrf = QVUtility::genCsrfCode();
  auto pair = csrf->allKeys();
  for (const id& key : *pair) {
    auto v = csrf->objectForKey(key);
    auto n = as<NSNumber>(v);
    r->addPostValue_forKey(n ? id(n->stringValue()) : v, as<NSString>(key));
  }
  HTTPRequest_QVExtend::appendUserInfo(r);
  Weak<HTTPRequest> weakRequest = r;
  r->setCompletionBlock([weakRequest, done] {
    auto req = weakRequest.lock();
    done(req ? req->responseStatusCode() : 0, req ? req->responseData() : nullptr, req != nullptr);
  });
  // A status of 400 or more comes here too: an answer, not a lost request.
  r->setFailedBlock([weakRequest, done] {
    auto req = weakRequest.lock();
    const int status = req ? req->responseStatusCode() : 0;
    done(status, status > 0 ? req->responseData() : nullptr, status > 0);
  });
  r->startAsynchronous();
}

namespace {
// A JSON object of the allowed size whose "result" is 0 or missing.
Ref<NSDictionary> SuccessOf(int status, const Ref<NSData>& body) {
  if (status >= 400 || !body || body->length() > UserReadingStats::kMaxAnswerBytes) return nullptr;
  auto answer = as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(body, 0, nullptr));
  if (!answer) return nullptr;
  auto result = answer->objectForKey("result"_ns);
  if (!result) return answer;
  auto v = NumberOf(result);
  return v && std::trunc(*v) == 0 ? answer : nullptr;
}
}  // namespace

Ref<NSDictionary> UserReadingStats::uploadDistributionBefore(long long hour) const {
  auto path = statsFile();
  auto sent = path ? SentMark(path->utf8()) : std::nullopt;
  std::lock_guard lock(mutex_);
  auto out = NSMutableDictionary::dictionary();
  for (const auto& [h, seconds] : local_->distribution) {
    if (h >= hour || h < 0 || std::trunc(seconds) < 1 || (sent && h < *sent)) continue;
    out->setObject_forKey(TextOf(seconds), NSString::stringWithFormat("%lld", h * 36));
  }
  return out;
}

void UserReadingStats::commitLocalDataWithCompletion(std::function<void(bool)> completion) {
  auto hub = accountManager();
  if (!hub || !hub->isLoggedIn()) {
    if (completion) completion(false);
    return;
  }
  const double now = Now();
  const long long H = hourNumber(now);
  auto upload = uploadDistributionBefore(H);
  if (upload->count() == 0) {
    if (completion) completion(true);
    return;
  }
  auto path = statsFile();
  const std::string file = path ? path->utf8() : std::string();
  {
    std::lock_guard lock(gSentMutex);
    // Another instance is sending this account's hours: its upload counts.
    if (gSent[file].inFlight) {
      if (completion) completion(true);
      return;
    }
    gSent[file].inFlight = true;
  }
  auto json = NSJSONSerialization::dataWithJSONObject_options_error(upload, NSJSONWritingSortedKeys, nullptr);
  auto text = json ? NSString::alloc()->initWithData_encoding(json, NSUTF8StringEncoding) : "{}"_ns;
  auto fields = NSDictionary::of({{"ts"_ns, NSString::stringWithFormat("%lld", static_cast<long long>(std::floor(now)))},
                                  {"distribution"_ns, text}});
  Weak<UserReadingStats> weak = self();
  post("sync/readstat/upload"_ns,
       [weak, H, file, completion](int status, Ref<NSData> body, bool answered) {
         const bool ok = answered && SuccessOf(status, body) != nullptr;
         {
           std::lock_guard lock(gSentMutex);
           auto& sent = gSent[file];
           sent.inFlight = false;
           if (ok && (!sent.mark || *sent.mark < H)) sent.mark = H;
         }
         auto me = weak.lock();
         if (!me) return;
         if (!answered) {
           // Nothing changes: the next trigger tries again.
           if (completion) completion(false);
           return;
         }
         {
           std::lock_guard lock(me->mutex_);
           me->lastUpdateTime_ = Now();
           // The mark goes to the file at once: a relaunch before the merge
           // must not send these hours again.
           if (ok) {
             me->local_->uploadHour = H;
             me->saveLocked();
           }
         }
         if (completion) completion(ok);
       },
       fields);
}

void UserReadingStats::asyncHistoryData() {
  auto hub = accountManager();
  if (!hub || !hub->isLoggedIn()) {
    notifyAsyncHistoryDataFinish();
    return;
  }
  Weak<UserReadingStats> weak = self();
  post("sync/readstat/get"_ns,
       [weak](int status, Ref<NSData> body, bool answered) {
         auto me = weak.lock();
         if (!me) return;
         auto answer = answered ? SuccessOf(status, body) : nullptr;
         if (answer) {
           if (auto data = as<NSDictionary>(answer->objectForKey("data"_ns))) {
             me->parseHistoryData(data);
             me->notifyStatsChange();
           }
           std::lock_guard lock(me->mutex_);
           me->lastUpdateTime_ = Now();
         }
         me->notifyAsyncHistoryDataFinish();
       },
       nullptr);
}

void UserReadingStats::parseHistoryData(const Ref<NSDictionary>& history) {
  if (!history) return;
  std::lock_guard lock(mutex_);
  historyData_ = NSDictionary::dictionaryWithDictionary(history);
  auto stamp = NumberOf(history->objectForKey("server_utc_timestamp"_ns));
  historyTimeDelta_ = stamp ? *stamp / 1000 - Now() : 0;
  if (!std::isfinite(historyTimeDelta_)) historyTimeDelta_ = 0;
  Local current = *local_;
  auto path = statsFile();
  if (auto sent = path ? SentMark(path->utf8()) : std::nullopt; sent && (!current.uploadHour || *current.uploadHour < *sent))
    current.uploadHour = sent;
  static_cast<Local&>(*local_) = Convert(Local(), &current);
  saveLocked();
}

Ref<NSMutableDictionary> UserReadingStats::convertLocalData(const Ref<NSDictionary>& stored) const {
  std::lock_guard lock(mutex_);
  Local current = *local_;
  return DictionaryOf(Convert(LocalOf(stored), &current));
}

// ----------------------------------------------------------------- derived

long long UserReadingStats::integerOfHistory(const char* key) const {
  std::lock_guard lock(mutex_);
  return IntegerOf(historyData_->objectForKey(NSString::fromUTF8(key)));
}

long long UserReadingStats::totalReadingBooks() const { return integerOfHistory("read_books"); }
long long UserReadingStats::totalCompletedBooks() const { return integerOfHistory("finished_books"); }
long long UserReadingStats::totalReadingSeconds() const { return integerOfHistory("total_time"); }
long long UserReadingStats::rankingRatio() const { return integerOfHistory("total_rate"); }

long long UserReadingStats::totalDays() const {
  std::optional<double> created;
  {
    std::lock_guard lock(mutex_);
    created = NumberOf(historyData_->objectForKey("create_time"_ns));
  }
  if (!created) return 0;
  const float days = static_cast<float>((Now() - *created) / 86400);
  // A start in the future (a clock set back) is no negative count.
  return days > 0 && std::isfinite(days) ? static_cast<long long>(std::floor(days)) : 0;
}

Ref<NSString> UserReadingStats::rankingRatioStringFor(long long r) {
  if (r < 9901) return NSString::stringWithFormat("%ld%%", static_cast<long>(std::lround(static_cast<float>(r) / 100.0f)));
  return NSString::stringWithFormat("%.02f%%", static_cast<double>(r) / 100.0);
}

Ref<NSString> UserReadingStats::rankingRatioString() const { return rankingRatioStringFor(rankingRatio()); }

Ref<NSArray> UserReadingStats::timeDistribution() const {
  Ref<NSDictionary> hours;
  double delta;
  {
    std::lock_guard lock(mutex_);
    hours = as<NSDictionary>(historyData_->objectForKey("total_distribution"_ns));
    delta = historyTimeDelta_;
  }
  const long long d = std::isfinite(delta) && std::fabs(delta) < 1e15 ? static_cast<long long>(delta / 3600) : 0;
  auto out = NSMutableArray::array();
  for (long long k = 0; k < 24; ++k) {
    const long long key = (((k - d) % 24) + 24) % 24;
    auto v = hours ? NumberOf(hours->objectForKey(NSString::stringWithFormat("%lld", key))) : std::nullopt;
    out->addObject(NSNumber::numberWithDouble(v ? *v : 0));
  }
  return out;
}

void UserReadingStats::notifyStatsChange() {
  NSNotificationCenter::defaultCenter()->postNotificationName_object(kReadingStatsChangeNotification, self());
}

void UserReadingStats::notifyAsyncHistoryDataFinish() {
  NSNotificationCenter::defaultCenter()->postNotificationName_object(kAsyncReadingStatsHistoryDataFinishNotification,
                                                                     self());
}

// ------------------------------------------------------------------ copies

Ref<NSDictionary> UserReadingStats::historyData() const {
  std::lock_guard lock(mutex_);
  return NSDictionary::dictionaryWithDictionary(historyData_);
}
Ref<NSDictionary> UserReadingStats::localData() const {
  std::lock_guard lock(mutex_);
  return DictionaryOf(*local_);
}
double UserReadingStats::historyTimeDelta() const {
  std::lock_guard lock(mutex_);
  return historyTimeDelta_;
}
double UserReadingStats::lastUpdateTime() const {
  std::lock_guard lock(mutex_);
  return lastUpdateTime_;
}
std::map<long long, double> UserReadingStats::distribution() const {
  std::lock_guard lock(mutex_);
  return local_->distribution;
}
namespace {
std::vector<std::string> Keys(const Ref<NSDictionary>& d) {
  std::vector<std::string> out;
  auto keys = d->allKeys();
  for (const id& k : *keys)
    if (auto s = as<NSString>(k)) out.push_back(s->utf8());
  std::sort(out.begin(), out.end());
  return out;
}
}  // namespace
std::vector<std::string> UserReadingStats::completedBooks() const {
  std::lock_guard lock(mutex_);
  return Keys(local_->completed);
}
std::vector<std::string> UserReadingStats::newBooks() const {
  std::lock_guard lock(mutex_);
  return Keys(local_->books);
}
long long UserReadingStats::newReadPages() const {
  std::lock_guard lock(mutex_);
  return local_->pages;
}
double UserReadingStats::readTime() const {
  std::lock_guard lock(mutex_);
  return readTime_;
}
int UserReadingStats::saveCount() const {
  std::lock_guard lock(mutex_);
  return saves_;
}
int UserReadingStats::commitChecks() const {
  std::lock_guard lock(mutex_);
  return commitChecks_;
}
void UserReadingStats::setTotalReadingBooks(long long books) {
  std::lock_guard lock(mutex_);
  auto h = NSMutableDictionary::dictionaryWithDictionary(historyData_);
  h->setObject_forKey(NSNumber::numberWithLongLong(books), "read_books"_ns);
  historyData_ = h;
}
