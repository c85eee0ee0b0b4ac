#include "Classes/Reader/Correction/Header/BookBug.h"

#include <filesystem>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/AccountSettings.h"
#include "Classes/Account/Header/SorvelAccount.h"
#include "Classes/Server/Header/HTTPRequest_QVExtend.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Foundation/Header/NSBundle.h"
#include "Platform/Foundation/Header/NSPropertyList.h"
#include "Platform/Foundation/Header/NSThread.h"
#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/Net/Header/HTTPRequest.h"

namespace {

Ref<NSString> stringOf(const Ref<NSDictionary>& d, const char* key) {
  return std::dynamic_pointer_cast<NSString>(d->objectForKey(nsstr(key)));
}

Ref<NSString> orEmpty(const Ref<NSString>& s) { return s ? s : ""_ns; }

// The request's handlers run on the main run loop; waiting for the main
// thread from there would never end.
void onMainWaiting(const std::function<void()>& f) {
  if (NSThread::isMainThread())
    f();
  else
    ns_dispatch::syncToMain(f);
}

Ref<CorrectionManager>& sharedSlot() {
  static Ref<CorrectionManager> shared;
  return shared;
}

}  // namespace

Ref<BookBug> BookBug::init() {
  auto version = std::dynamic_pointer_cast<NSString>(
      NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleShortVersionString"_ns));
  setApp(NSString::stringWithFormat("索维阅读 for iOS %@", orEmpty(version)));
  setDeviceId(orEmpty(SorvelAccount::deviceID()));
  auto hub = AccountManager::sharedManager();
  auto settings = hub ? hub->accountSetting() : nullptr;
  setUserId(settings ? orEmpty(settings->userEmailOrEmpty()) : ""_ns);
  return self();
}

Ref<NSString> BookBug::positionString(int64_t chapter, int64_t paragraph, int64_t atom) {
  return NSString::stringWithFormat("(%ld,%ld,%ld)", static_cast<long>(chapter), static_cast<long>(paragraph),
                                    static_cast<long>(atom));
}

Ref<BookBug> BookBug::bugWithArchive(const id& entry) {
  auto d = std::dynamic_pointer_cast<NSDictionary>(entry);
  if (!d) return nullptr;
  auto bug = BookBug::new_();
  bug->setApp(stringOf(d, "app"));
  bug->setDeviceId(stringOf(d, "deviceId"));
  bug->setBookId(stringOf(d, "bookId"));
  bug->setBookName(stringOf(d, "bookName"));
  bug->setRevision(stringOf(d, "revision"));
  bug->setPosition(stringOf(d, "position"));
  bug->setRefChapter(stringOf(d, "refChapter"));
  bug->setReference(stringOf(d, "reference"));
  bug->setSuggestion(stringOf(d, "suggestion"));
  if (auto n = std::dynamic_pointer_cast<NSNumber>(d->objectForKey("convertcht"_ns))) bug->setConvertcht(n->boolValue());
  bug->setUserId(stringOf(d, "userId"));
  return bug;
}

Ref<NSDictionary> BookBug::archive() const {
  auto d = NSMutableDictionary::dictionary();
  auto put = [&](const char* key, const Ref<NSString>& v) {
    if (v) d->setObject_forKey(v, nsstr(key));
  };
  put("app", app());
  put("deviceId", deviceId());
  put("bookId", bookId());
  put("bookName", bookName());
  put("revision", revision());
  put("position", position());
  put("refChapter", refChapter());
  put("reference", reference());
  put("suggestion", suggestion());
  d->setObject_forKey(NSNumber::numberWithBool(convertcht()), "convertcht"_ns);
  put("userId", userId());
  return d;
}

// ---------------------------------------------------------------- sender

Ref<CorrectionManager> CorrectionManager::sharedManager() {
  auto& shared = sharedSlot();
  if (!shared) {
    shared = CorrectionManager::new_();
    shared->load();
  }
  return shared;
}

void CorrectionManager::resetSharedManager() { sharedSlot() = nullptr; }

Ref<NSMutableArray> CorrectionManager::bugsFromData(const Ref<NSData>& data) {
  auto out = NSMutableArray::array();
  if (!data || data->length() > kMaxFileBytes) return out;
  auto list = std::dynamic_pointer_cast<NSArray>(
      NSPropertyListSerialization::propertyListWithData_options_format_error(data, 0, nullptr, nullptr));
  if (!list) return out;
  for (NSUInteger i = 0; i < list->count(); ++i)
    if (auto bug = BookBug::bugWithArchive(list->objectAtIndex(i))) out->addObject(bug);
  return out;
}

void CorrectionManager::load() {
  auto path = AccountManager::bugsFile();
  if (!path) return;
  std::error_code ec;
  if (!std::filesystem::exists(path->utf8(), ec)) return;
  if (std::filesystem::file_size(path->utf8(), ec) > kMaxFileBytes) return;
  bugs_ = bugsFromData(NSData::dataWithContentsOfFile(path));
}

void CorrectionManager::save() {
  auto path = AccountManager::bugsFile();
  if (!path) return;
  auto list = NSMutableArray::array();
  // The report being sent stays in the file until it is answered, so a
  // quit meanwhile does not lose it.
  if (inFlight_) list->addObject(inFlight_->archive());
  for (NSUInteger i = 0; i < bugs_->count(); ++i)
    if (auto bug = bugs_->objectAtIndexAs<BookBug>(i)) list->addObject(bug->archive());
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path->utf8()).parent_path(), ec);
  NSPropertyListSerialization::writePropertyList_toFile(list, path, nullptr);
}

bool CorrectionManager::parseAnswer(const Ref<NSData>& body, id* status) {
  if (!body || body->length() == 0 || body->length() > kMaxFileBytes) return false;
  auto object = std::dynamic_pointer_cast<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(body, 0, nullptr));
  if (!object) return false;
  if (status) *status = object->objectForKey("status"_ns);
  return true;
}

void CorrectionManager::keep(const Ref<BookBug>& bug) {
  onMainWaiting([this, bug] { bugs_->addObject(bug); });
}

void CorrectionManager::reportBug_completion_failed(const Ref<BookBug>& bug, Completion completion, Failed failed) {
  if (!bug) return;
  if (isSendingBookBug_) {
    bugs_->addObject(bug);
    save();
    if (failed) failed();
    return;
  }
  isSendingBookBug_ = true;
  inFlight_ = bug;
  Ref<CorrectionManager> me = self();
  auto giveUp = [me, bug, failed] {
    me->isSendingBookBug_ = false;
    me->inFlight_ = nullptr;
    if (failed) failed();
    me->keep(bug);
    dispatch_async(dispatch_get_main_queue(), [me] { me->save(); });
  };
  auto root = QVServerURL::sharedInstance()->reportBug();
  auto url = root ? NSURL::URLWithString(root) : nullptr;
  if (!url) {
    giveUp();
    return;
  }
  auto request = HTTPFormRequest::requestWithURL(url);
  request->setRequestMethod("POST"_ns);
  request->addPostValue_forKey(orEmpty(bug->app()), "app"_ns);
  request->addPostValue_forKey(orEmpty(bug->bookId()), "bookid"_ns);
  request->addPostValue_forKey(orEmpty(bug->bookName()), "bookname"_ns);
  request->addPostValue_forKey(orEmpty(bug->revision()), "revision"_ns);
  request->addPostValue_forKey(orEmpty(bug->position()), "position"_ns);
  request->addPostValue_forKey(orEmpty(bug->refChapter()), "ref_chapter"_ns);
  request->addPostValue_forKey(orEmpty(bug->reference()), "reference"_ns);
  request->addPostValue_forKey(orEmpty(bug->suggestion()), "suggestion"_ns);
  request->addPostValue_forKey(bug->convertcht() ? "1"_ns : "0"_ns, "convertcht"_ns);
  HTTPRequest_QVExtend::appendUserInfo(request);
  Weak<HTTPRequest> weakRequest = request;
  request->setCompletionBlock([me, weakRequest, completion, giveUp] {
    auto r = weakRequest.lock();
    id status;
    if (!r || !parseAnswer(r->responseData(), &status)) {
      giveUp();
      return;
    }
    me->isSendingBookBug_ = false;
    me->inFlight_ = nullptr;
    if (completion) completion(status);
    dispatch_async(dispatch_get_main_queue(), [me] {
      me->save();
      if (me->bugs_->count() > 0) me->reportBugs();
    });
  });
  request->setFailedBlock(giveUp);
  request->startAsynchronous();
}

void CorrectionManager::reportBugs() {
  if (bugs_->count() == 0 || isSendingBookBug_) return;
  auto bug = bugs_->objectAtIndexAs<BookBug>(0);
  bugs_->removeObjectAtIndex(0);
  if (bug) reportBug_completion_failed(bug, nullptr, nullptr);
}
