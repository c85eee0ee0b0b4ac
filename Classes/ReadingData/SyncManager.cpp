#include "Classes/ReadingData/Header/SyncManager.h"

#include <cmath>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/SorvelAccount.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/NSObject_PerformBlockAfterDelay.h"
#include "Classes/BaseModule/Categories/Header/NSString_QvExtend.h"
#include "Classes/BaseModule/Categories/Header/QVUtility.h"
#include "Classes/Library/Header/BookInfo.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Personal/Header/UserReadingStats.h"
#include "Classes/SNS/Header/QVEvernoteHelper.h"
#include "Classes/Server/Header/HTTPRequest_QVExtend.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Data/Header/XMLDocument.h"
#include "Platform/Net/Header/HTTPRequest.h"

namespace {

// The members, held by the loop (a range over *temporary would dangle).
std::vector<id> Each(const Ref<NSArray>& a) {
  std::vector<id> out;
  if (a)
    for (NSUInteger i = 0; i < a->count(); ++i) out.push_back(a->objectAtIndex(i));
  return out;
}

bool NonEmpty(const Ref<NSString>& s) { return s && s->length() > 0; }

// A JSON value as text: numbers and texts alike, "(null)" for none.
Ref<NSString> TextForm(const id& v) {
  if (!v) return "(null)"_ns;
  if (auto s = as<NSString>(v)) return s;
  return v->description();
}

Ref<NSDictionary> Dict(const id& v) { return as<NSDictionary>(v); }

// The answer's body, or nil when there is none or it is over the cap.
Ref<NSData> Body(const Ref<HTTPRequest>& r, size_t cap) {
  auto data = r->responseData();
  if (!data || data->length() == 0 || data->length() > cap) return nullptr;
  return data;
}

Ref<XMLElement> ParseRoot(const Ref<HTTPRequest>& r) {
  auto data = Body(r, SyncManager::kMaxReadingDataAnswerBytes);
  if (!data) return nullptr;
  auto doc = XMLDocument::alloc()->initWithData_error(data, nullptr);
  return doc ? doc->rootElement() : nullptr;
}

Ref<XMLElement> FirstChild(const Ref<XMLElement>& e, const char* name) {
  if (!e) return nullptr;
  auto list = e->elementsForName(NSString::fromUTF8(name));
  return list && list->count() > 0 ? as<XMLElement>(list->objectAtIndex(0)) : nullptr;
}

Ref<NSString> ChildText(const Ref<XMLElement>& e, const char* name) {
  auto c = FirstChild(e, name);
  return c ? c->stringValue() : nullptr;
}

int64_t Int64(const Ref<NSString>& s) { return s ? s->longLongValue() : 0; }

Ref<NSURL> URL(const Ref<NSString>& s) { return s ? NSURL::URLWithString(s) : nullptr; }

Ref<NSString> Encoded(const Ref<NSString>& s) {
  return NSString::fromUTF8(HTTPFormRequest::encodeField(s ? s->utf8() : std::string()));
}

}  // namespace

void SyncManager::registerWithAccountManager() {
  AccountManager::registerMaker<AccountManagerSlot::syncManager, SyncManager>(
      [](const Ref<AccountManager>& hub) { return SyncManager::alloc()->initWithAccountManager(hub); });
}

Ref<SyncManager> SyncManager::init() { return self(); }

Ref<SyncManager> SyncManager::initWithAccountManager(const Ref<AccountManager>& hub) {
  hub_ = hub;
  return self();
}

SyncManager::~SyncManager() {
  auto pending = std::move(requests_);
  for (auto& e : pending) e.request->clearDelegatesAndCancel();
}

bool SyncManager::hasPending(NSInteger kind, const Ref<NSString>& bookID) const {
  const std::string book = bookID ? bookID->utf8() : std::string();
  for (const auto& e : requests_)
    if (e.kind == kind && e.bookID == book) return true;
  return false;
}

void SyncManager::enter(const Ref<HTTPRequest>& r, const Ref<ReadingDataModel>& m, NSInteger kind) {
  r->setTag(kind);
  requests_.push_back({r, m, kind, m->bookID() ? m->bookID()->utf8() : std::string()});
}

void SyncManager::leave(const HTTPRequest* r) {
  for (auto it = requests_.begin(); it != requests_.end(); ++it) {
    if (it->request.get() == r) {
      requests_.erase(it);
      return;
    }
  }
}

void SyncManager::post(const Ref<NSString>& name, const Ref<ReadingDataModel>& model, bool withBook) {
  Ref<NSDictionary> info;
  if (withBook && model && model->bookID()) info = NSDictionary::of({{"BookID"_ns, model->bookID()}});
  NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(name, nullptr, info);
}

void SyncManager::recordState(const Ref<NSString>& name) {
  auto hub = hub_.lock();
  if (auto account = hub ? hub->account() : nullptr) account->onSyncStatusChanged(name);
}

// ------------------------------------------------------------------ progress

void SyncManager::updateProgress_currentPositon_ignoreDeviceID(const Ref<ReadingDataModel>& model,
                                                               const QVFlowPosition&, bool ignoreDeviceID) {
  auto hub = hub_.lock();
  if (!model || !model->shouldSyncProgress() || !hub || !hub->account()) return;
  if (hasPending(kProgressUpload, model->bookID())) return;
  auto urls = QVServerURL::sharedInstance();
  auto base = model->isSorvelStoreBook() ? urls->progressServerSorvel() : urls->progressServerLocal();
  if (!base) return;
  auto url = URL(NSString::stringWithFormat("%@?book_id=%@", base, Encoded(model->bookID())));
  if (!url) return;
  auto r = HTTPRequest::requestWithURL(url);
  r->setRequestMethod("GET"_ns);
  r->setPersistentConnectionTimeoutSeconds(30);
  r->setDefaultResponseEncoding(NSUTF8StringEncoding);
  HTTPRequest_QVExtend::appendUserInfo(r);
  enter(r, model, 0);
  Weak<SyncManager> weak = self();
  HTTPRequest* raw = r.get();
  r->setCompletionBlock([weak, raw, model, ignoreDeviceID] {
    auto me = weak.lock();
    if (!me) return;
    Ref<HTTPRequest> req;
    for (auto& e : me->requests_)
      if (e.request.get() == raw) req = e.request;
    me->leave(raw);
    if (!req) return;
    auto fail = [&] { me->post(kProgressSyncFailNotification, model, true); };
    auto data = Body(req, kMaxProgressAnswerBytes);
    auto json = data ? Dict(NSJSONSerialization::JSONObjectWithData_options_error(data, 0, nullptr)) : nullptr;
    if (!json || !TextForm(json->objectForKey("code"_ns))->isEqualToString("0"_ns)) return fail();
    auto d = Dict(json->objectForKey("data"_ns));
    if (!d) return fail();
    auto book = TextForm(d->objectForKey("BookID"_ns));
    if (!model->bookID() || book->caseInsensitiveCompare(model->bookID()) != NSOrderedSame) return fail();
    auto device = as<NSString>(d->objectForKey("DeviceID"_ns));
    auto mine = SorvelAccount::deviceID();
    if (NonEmpty(device) && !ignoreDeviceID && NonEmpty(mine) && device->isEqualToString(mine)) {
      me->post(kProgressSyncFinishNotification, model, false);
      return;
    }
    // Revisions of digits compare as numbers: as text "10" came before "9".
    auto revision = d->objectForKey("Revision"_ns);
    auto revisionText = revision && !as<NSNull>(revision) ? TextForm(revision) : nullptr;
    if (NonEmpty(revisionText) && NonEmpty(model->bookRevision()) &&
        ReadingDataModel::compareBookRevision_with(model->bookRevision(), revisionText) == NSOrderedAscending)
      return fail();
    auto item = Dict(d->objectForKey("Item"_ns));
    if (!item || TextForm(item->objectForKey("Type"_ns))->caseInsensitiveCompare("PROGRESS"_ns) != NSOrderedSame)
      return fail();
    auto pos = as<NSArray>(item->objectForKey("RefPos"_ns));
    if (!pos || pos->count() != 5) return fail();
    auto info = NSDictionary::of({{"BookID"_ns, model->bookID()},
                                  {"ChapterIndex"_ns, TextForm(pos->objectAtIndex(2))},
                                  {"ParaIndex"_ns, TextForm(pos->objectAtIndex(3))},
                                  {"AtomIndex"_ns, TextForm(pos->objectAtIndex(4))}});
    NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(kProgressSyncFinishNotification,
                                                                               nullptr, info);
  });
  r->setFailedBlock([weak, raw, model] {
    auto me = weak.lock();
    if (!me) return;
    me->leave(raw);
    me->post(kProgressSyncFailNotification, model, true);
  });
  post(kProgressSyncBeginNotification, model, false);
  r->startAsynchronous();
}

void SyncManager::commitProgressWithJson_dataSource(const Ref<ReadingDataModel>& model, SyncReadingSource* source) {
  auto hub = hub_.lock();
  if (!model || !model->shouldSyncProgress() || !hub || !hub->account()) return;
  // One upload per book at a time; the newer position follows it.
  if (hasPending(kProgressUpload, model->bookID())) return;
  QVFlowPosition pos = source ? source->getSavedFlowPosition() : QVFlowPosition{};
  auto ref = RefContent::refContentWithBookWrapper_flowPos(source ? source->syncBookWrapper() : nullptr, pos);
  auto root = QVServerURL::sharedInstance()->apiRoot();
  auto url = root ? URL(root->stringByAppendingString("sync/progress/upload"_ns)) : nullptr;
  if (!url) return;
  auto r = HTTPFormRequest::requestWithURL(url);
  r->addRequestHeader_value("accept"_ns, "application/json"_ns);
  r->setDefaultResponseEncoding(NSUTF8StringEncoding);
  enter(r, model, kProgressUpload);
  r->addPostValue_forKey(model->bookID(), "book_id"_ns);
  auto title = source ? source->getBookTitle() : nullptr;
  r->addPostValue_forKey(title ? title : NSString::string(), "book_name"_ns);
  r->addPostValue_forKey(NSString::fromUTF8(model->isSorvelStoreBook() ? "1" : "0"), "sorvel"_ns);
  double fraction = source ? source->getPercentForFlowPosition(pos) : 0;
  if (!std::isfinite(fraction)) fraction = 0;
  float hundredths = std::round(static_cast<float>(fraction) * 10000.0f);
  hundredths = std::fmin(10000.0f, std::fmax(0.0f, hundredths));
  r->addPostValue_forKey(NSString::stringWithFormat("%d", static_cast<int>(hundredths)), "percent"_ns);
  auto stats = hub->readingStats();
  const double unreported = stats ? stats->newReadTime() : 0;
  r->addPostValue_forKey(NSString::stringWithFormat("%lld", static_cast<long long>(unreported)), "time"_ns);
  auto csrf = QVUtility::genCsrfCode();
  for (const id& key : Each(csrf->allKeys())) r->addPostValue_forKey(TextForm(csrf->objectForKey(key)), as<NSString>(key));
  auto envelope = NSMutableDictionary::of({{"Item"_ns, model->dictionaryForSyncProgress(ref)}});
  if (NonEmpty(model->bookRevision())) envelope->setObject_forKey(model->bookRevision(), "BookRevision"_ns);
  envelope->setObject_forKey(model->bookID(), "BookID"_ns);
  envelope->setObject_forKey(model->kernelVersion() ? model->kernelVersion() : NSString::string(), "KernelVersion"_ns);
  envelope->setObject_forKey("2.0"_ns, "SpecVersion"_ns);
  envelope->setObject_forKey(SorvelAccount::deviceID() ? SorvelAccount::deviceID() : NSString::string(),
                             "DeviceID"_ns);
  auto json = NSJSONSerialization::dataWithJSONObject_options_error(envelope, 0, nullptr);
  r->addPostValue_forKey(json ? NSString::alloc()->initWithData_encoding(json, NSUTF8StringEncoding) : "{}"_ns,
                         "data"_ns);
  HTTPRequest_QVExtend::appendUserInfo(r);
  Weak<SyncManager> weak = self();
  HTTPRequest* raw = r.get();
  r->setCompletionBlock([weak, raw, model, unreported] {
    auto me = weak.lock();
    if (!me) return;
    Ref<HTTPRequest> req;
    for (auto& e : me->requests_)
      if (e.request.get() == raw) req = e.request;
    me->leave(raw);
    if (!req) return;
    auto data = Body(req, kMaxProgressAnswerBytes);
    auto json = data ? Dict(NSJSONSerialization::JSONObjectWithData_options_error(data, 0, nullptr)) : nullptr;
    if (json && TextForm(json->objectForKey("result"_ns))->isEqualToString("0"_ns)) {
      me->post(kProgressSyncFinishNotification, model, true);
      auto hub = me->hub_.lock();
      // Only what was reported goes; time read meanwhile stays for the next.
      if (auto stats = hub ? hub->readingStats() : nullptr) stats->resetReadTime(unreported);
    } else {
      me->post(kProgressSyncFailNotification, model, true);
    }
  });
  r->setFailedBlock([weak, raw, model] {
    auto me = weak.lock();
    if (!me) return;
    me->leave(raw);
    me->post(kProgressSyncFailNotification, model, true);
  });
  post(kProgressSyncBeginNotification, model, false);
  r->startAsynchronous();
}

// -------------------------------------------------------------- reading data

void SyncManager::readingDataFailed(const HTTPRequest* r, const Ref<ReadingDataModel>& m) {
  leave(r);
  recordState(kReadingDataSyncFailNotification);
  post(kReadingDataSyncFailNotification, m, true);
}

void SyncManager::updateReadingData(const Ref<ReadingDataModel>& model) {
  if (!model || !model->shouldSyncNotes()) return;
  if (hasPending(kReadingDataUpload, model->bookID())) return;
  auto urls = QVServerURL::sharedInstance();
  auto base = model->isSorvelStoreBook() ? urls->readingDataServerSorvel() : urls->readingDataServerLocal();
  if (!base) return;
  auto url = URL(NSString::stringWithFormat("%@?bookids=%@&currentversions=%lld", base, Encoded(model->bookID()),
                                            static_cast<long long>(model->syncRevision())));
  if (!url) return;
  auto r = HTTPRequest::requestWithURL(url);
  r->setRequestMethod("GET"_ns);
  r->setTimeOutSeconds(20);
  r->setPersistentConnectionTimeoutSeconds(30);
  r->setDefaultResponseEncoding(NSUTF8StringEncoding);
  HTTPRequest_QVExtend::appendUserInfo(r);
  enter(r, model, 0);
  Weak<SyncManager> weak = self();
  HTTPRequest* raw = r.get();
  r->setCompletionBlock([weak, raw, model] {
    auto me = weak.lock();
    if (!me) return;
    Ref<HTTPRequest> req;
    for (auto& e : me->requests_)
      if (e.request.get() == raw) req = e.request;
    if (!req) return;
    auto root = ParseRoot(req);
    auto name = root ? root->name() : nullptr;
    if (name && name->isEqualToString("Reading"_ns)) {
      auto info = FirstChild(root, "BookInfo");
      auto result = FirstChild(info, "result");
      auto code = ChildText(result, "code");
      if (code && code->isEqualToString("7"_ns)) {
        auto theirs = ChildText(info, "BookRevision");
        if (NonEmpty(theirs) && ReadingDataModel::compareBookRevision_with(model->bookRevision(), theirs) ==
                                    NSOrderedAscending)
          return me->readingDataFailed(raw, model);
        me->leave(raw);
        model->mergeConflictReadingData_withRevision_srcBookRevision_dstBookRevision(
            FirstChild(info, "ReadingData"), Int64(ChildText(result, "latestversion")), theirs, model->bookRevision());
        me->recordState(kReadingDataSyncFinishNotification);
        me->post(kReadingDataSyncFinishNotification, model, true);
        return;
      }
      if (code && code->isEqualToString("8"_ns)) {
        me->leave(raw);
        me->recordState(kReadingDataSyncFinishNotification);
        me->post(kReadingDataSyncFinishNotification, model, true);
        return;
      }
      return me->readingDataFailed(raw, model);
    }
    if (name && name->isEqualToString("result"_ns)) {
      auto code = ChildText(root, "code");
      if (code && code->isEqualToString("3"_ns)) {
        me->leave(raw);
        auto hub = me->hub_.lock();
        auto account = hub ? hub->account() : nullptr;
        Weak<SyncManager> again = me;
        auto retry = [again, model] {
          if (auto m = again.lock()) m->updateReadingData(model);
        };
        auto cancel = [again, model] {
          auto m = again.lock();
          if (!m) return;
          m->recordState(kReadingDataSyncFailNotification);
          m->post(kReadingDataSyncFailNotification, model, true);
        };
        if (account) {
          account->onTokenExpiredWithRetryBlock_andCancelBlock(retry, cancel);
        } else {
          cancel();
        }
        return;
      }
    }
    me->readingDataFailed(raw, model);
  });
  r->setFailedBlock([weak, raw, model] {
    if (auto me = weak.lock()) me->readingDataFailed(raw, model);
  });
  recordState(kReadingDataSyncBeginNotification);
  post(kReadingDataSyncBeginNotification, model, false);
  r->startAsynchronous();
}

void SyncManager::commitReadingData_dataSource_digestItems(const Ref<ReadingDataModel>& model,
                                                           SyncReadingSource* source, const Ref<NSArray>& items) {
  if (!model) return;
  Ref<NSString> bookName;
  if (!model->isSorvelStoreBook() && source) {
    auto title = source->getBookTitle();
    auto w = source->syncBookWrapper();
    auto ext = w && w->bookFilePath() ? w->bookFilePath()->pathExtension() : nullptr;
    bookName = NonEmpty(ext) ? NSString::stringWithFormat("%@.%@", title ? title : NSString::string(), ext) : title;
  }
  commitReadingDataPass(model, bookName, items, 1);
}

void SyncManager::commitReadingDataPass(const Ref<ReadingDataModel>& model, const Ref<NSString>& bookName,
                                        const Ref<NSArray>& items, int pass) {
  if (!model || !model->shouldSyncNotes()) return;
  if (hasPending(kReadingDataUpload, model->bookID())) return;
  auto document = model->modified() ? model->xmlStringForSyncReadingData() : nullptr;
  if (!document) {
    recordState(kReadingDataSyncBeginNotification);
    post(kReadingDataSyncBeginNotification, model, true);
    recordState(kReadingDataSyncFinishNotification);
    post(kReadingDataSyncFinishNotification, model, true);
    return;
  }
  auto urls = QVServerURL::sharedInstance();
  auto url = URL(model->isSorvelStoreBook() ? urls->readingDataServerSorvel() : urls->readingDataServerLocal());
  if (!url) return;
  auto r = HTTPFormRequest::requestWithURL(url);
  r->setDefaultResponseEncoding(NSUTF8StringEncoding);
  enter(r, model, kReadingDataUpload);
  r->addPostValue_forKey(SorvelAccount::deviceName(), "devicename"_ns);
  r->addPostValue_forKey(NSString::stringWithFormat("%lld", static_cast<long long>(model->syncRevision())),
                         "version"_ns);
  r->addPostValue_forKey(model->bookID(), "bookid"_ns);
  if (!model->isSorvelStoreBook()) r->addPostValue_forKey(bookName ? bookName : NSString::string(), "bookname"_ns);
  r->addPostValue_forKey(NSString::stringWithFormat("%zu", model->digests().size()), "comments"_ns);
  r->addPostValue_forKey(NSString::stringWithFormat("%zu", model->bookMarks().size()), "bookmarks"_ns);
  r->addPostValue_forKey(document, "data"_ns);
  HTTPRequest_QVExtend::appendUserInfo(r);
  // An edit made while the upload is under way keeps the model modified.
  const uint64_t count = model->changeCount();
  Weak<SyncManager> weak = self();
  HTTPRequest* raw = r.get();
  r->setCompletionBlock([weak, raw, model, bookName, items, pass, count] {
    auto me = weak.lock();
    if (!me) return;
    Ref<HTTPRequest> req;
    for (auto& e : me->requests_)
      if (e.request.get() == raw) req = e.request;
    if (req) me->onUploadAnswer(req, model, bookName, items, pass, count);
  });
  r->setFailedBlock([weak, raw, model] {
    if (auto me = weak.lock()) me->readingDataFailed(raw, model);
  });
  recordState(kReadingDataSyncBeginNotification);
  post(kReadingDataSyncBeginNotification, model, false);
  r->startAsynchronous();
  // Once per commit: a merged pass sends the same notes again.
  if (pass == 1) autoExportToNoteService(model, items);
}

void SyncManager::autoExportToNoteService(const Ref<ReadingDataModel>& model, const Ref<NSArray>& items) {
  auto hub = hub_.lock();
  auto settings = hub ? hub->userSetting() : nullptr;
  if (!settings || !settings->shouldAutoSyncEvernote()) return;
  auto books = hub->bookManager();
  auto info = books ? books->getBookInfoByBookID(model->bookID()) : nullptr;
  auto helper = QVEvernoteHelper::new_();
  helper->setBookId(model->bookID());
  helper->setBookTitle(info ? info->title() : nullptr);
  helper->setBookAuthor(info ? info->author() : nullptr);
  helper->setBookEditor(info ? info->editor() : nullptr);
  helper->setDigests(items);
  helper->exprotByEverNoteWithViewController(nullptr);
  lastAutoExport_ = helper;
}

void SyncManager::onUploadAnswer(const Ref<HTTPRequest>& r, const Ref<ReadingDataModel>& model,
                                 const Ref<NSString>& bookName, const Ref<NSArray>& items, int pass,
                                 uint64_t count) {
  HTTPRequest* raw = r.get();
  auto root = ParseRoot(r);
  auto name = root ? root->name() : nullptr;
  if (name && name->isEqualToString("Reading"_ns)) {
    auto info = FirstChild(root, "BookInfo");
    auto result = FirstChild(info, "result");
    auto code = ChildText(result, "code");
    if (!code || !code->isEqualToString("7"_ns)) return readingDataFailed(raw, model);
    auto theirs = ChildText(info, "BookRevision");
    if (NonEmpty(theirs) &&
        ReadingDataModel::compareBookRevision_with(model->bookRevision(), theirs) == NSOrderedAscending)
      return readingDataFailed(raw, model);
    // Another device keeps winning the race: give up rather than loop.
    if (pass >= kMaxConflictPasses) return readingDataFailed(raw, model);
    model->mergeConflictReadingData_withRevision_srcBookRevision_dstBookRevision(
        FirstChild(info, "ReadingData"), Int64(ChildText(result, "latestversion")), model->bookRevision(), theirs);
    leave(raw);
    Weak<SyncManager> weak = self();
    NSObject_PerformBlockAfterDelay::performBlock_afterDelay(
        self(),
        [weak, model, bookName, items, pass] {
          if (auto me = weak.lock()) me->commitReadingDataPass(model, bookName, items, pass + 1);
        },
        0);
    return;
  }
  if (name && name->isEqualToString("result"_ns)) {
    auto code = ChildText(root, "code");
    if (code && code->isEqualToString("0"_ns)) {
      leave(raw);
      model->setSyncRevision(Int64(ChildText(root, "latestversion")));
      model->clearModifiedIfUnchangedSince(count);
      model->saveDocument();
      recordState(kReadingDataSyncFinishNotification);
      post(kReadingDataSyncFinishNotification, model, true);
      return;
    }
    if (code && code->isEqualToString("3"_ns)) {
      leave(raw);
      auto hub = hub_.lock();
      auto account = hub ? hub->account() : nullptr;
      Weak<SyncManager> weak = self();
      // Only what failed goes again: the progress has its own upload, and
      // the reader's data source may be gone by the time this runs.
      auto retry = [weak, model, bookName, items] {
        if (auto m = weak.lock()) m->commitReadingDataPass(model, bookName, items, 1);
      };
      auto cancel = [weak, model] {
        auto m = weak.lock();
        if (!m) return;
        m->recordState(kReadingDataSyncFailNotification);
        m->post(kReadingDataSyncFailNotification, model, true);
      };
      if (account) {
        account->onTokenExpiredWithRetryBlock_andCancelBlock(retry, cancel);
      } else {
        cancel();
      }
      return;
    }
    if (code && code->isEqualToString("12"_ns)) {
      leave(raw);
      if (model->modified() && model->clearModifiedIfUnchangedSince(count)) model->saveDocument();
      return;
    }
  }
  readingDataFailed(raw, model);
}
