#include "Classes/ReadingData/Header/NoteManager.h"

#include <algorithm>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/SorvelAccount.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/BaseModule/Categories/Header/NSDictionary_QvAnswer.h"
#include "Classes/BaseModule/Categories/Header/NSString_QvExtend.h"
#include "Classes/BaseModule/Categories/Header/QVUtility.h"
#include "Classes/EngineBridge/Header/DocUtil.h"
#include "Classes/Library/Header/BookInfo.h"
#include "Classes/Library/Header/BookManager.h"
#include "Classes/Server/Header/HTTPRequest_QVExtend.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Classes/Server/Header/QvAppURLProtocol.h"
#include "Classes/SNS/Header/QVEvernoteHelper.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Data/Header/XMLDocument.h"
#include "Platform/Foundation/Header/NSThread.h"
#include "Platform/Net/Header/HTTPRequest.h"

namespace {

using NSDictionary_QvAnswer::textOf;

// The members, held by the loop (a range over *temporary would dangle).
std::vector<id> Each(const Ref<NSArray>& a) {
  std::vector<id> out;
  if (a)
    for (NSUInteger i = 0; i < a->count(); ++i) out.push_back(a->objectAtIndex(i));
  return out;
}

bool NonEmpty(const Ref<NSString>& s) { return s && s->length() > 0; }
Ref<NSString> OrEmpty(const Ref<NSString>& s) { return s ? s : NSString::string(); }

int64_t Int(const id& v) {
  if (auto n = as<NSNumber>(v)) return n->longLongValue();
  if (auto s = as<NSString>(v)) return s->longLongValue();
  return 0;
}

Ref<BookManager> Books(const Ref<AccountManager>& hub) { return hub ? hub->bookManager() : nullptr; }

Ref<XMLElement> FirstChild(const Ref<XMLElement>& e, const char* name) {
  if (!e) return nullptr;
  auto list = e->elementsForName(NSString::fromUTF8(name));
  return list && list->count() > 0 ? as<XMLElement>(list->objectAtIndex(0)) : nullptr;
}

Ref<NSString> ChildText(const Ref<XMLElement>& e, const char* name) {
  auto c = FirstChild(e, name);
  return c ? c->stringValue() : nullptr;
}

Ref<NSMutableDictionary> MutableCopy(const Ref<NSDictionary>& d) { return as<NSMutableDictionary>(d->mutableCopy()); }

Ref<XMLElement> AnswerRoot(const HTTPRequest* r, size_t cap) {
  auto data = r->responseData();
  if (!data || data->length() == 0 || data->length() > cap) return nullptr;
  auto doc = XMLDocument::alloc()->initWithData_error(data, nullptr);
  return doc ? doc->rootElement() : nullptr;
}

Ref<NSString> ShortDate(const Ref<NSDate>& d) { return BookInfo::shortStringFromDate(d ? d : NSDate::date()); }

}  // namespace

void NoteManager::registerWithAccountManager() {
  AccountManager::registerMaker<AccountManagerSlot::noteManager, NoteManager>(
      [](const Ref<AccountManager>& hub) { return NoteManager::alloc()->initWithAccountManager(hub); });
  QvAppURLProtocol::setNoteProviders([] { return allNoteSummaries(); },
                                     [](const Ref<NSString>& bookID) { return readingNotesForBook(bookID); });
}

Ref<NoteManager> NoteManager::init() { return initWithAccountManager(nullptr); }

Ref<NoteManager> NoteManager::initWithAccountManager(const Ref<AccountManager>& hub) {
  hub_ = hub;
  Weak<NoteManager> weak = self();
  observer_ = NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
      kNotifyReadingDataSave, nullptr, nullptr, [weak](const Ref<NSNotification>& note) {
        if (auto me = weak.lock()) me->onNotifyReadingDataSave(note);
      });
  return self();
}

NoteManager::~NoteManager() {
  if (observer_) NSNotificationCenter::defaultCenter()->removeObserver(observer_);
}

Ref<NSMutableDictionary> NoteManager::noteSummaryDict() const {
  std::lock_guard lock(mutex_);
  return noteSummaryDict_;
}
Ref<NSMutableDictionary> NoteManager::localNoteSummaryDict() const {
  std::lock_guard lock(mutex_);
  return localNoteSummaryDict_;
}
void NoteManager::setNoteSummaryDict(const Ref<NSMutableDictionary>& d) {
  std::lock_guard lock(mutex_);
  noteSummaryDict_ = d;
}
void NoteManager::setLocalNoteSummaryDict(const Ref<NSMutableDictionary>& d) {
  std::lock_guard lock(mutex_);
  localNoteSummaryDict_ = d;
}

// -------------------------------------------------------------------- tables

void NoteManager::initNoteSummaryList() {
  auto hub = hub_.lock();
  auto load = [](const Ref<NSString>& path) -> Ref<NSMutableDictionary> {
    auto d = path ? NSDictionary::dictionaryWithContentsOfFile(path) : nullptr;
    return d ? MutableCopy(d) : nullptr;
  };
  setNoteSummaryDict(hub ? load(hub->userNoteSummaryFile()) : nullptr);
  setLocalNoteSummaryDict(hub ? load(hub->userLocalNoteSummaryFile()) : nullptr);
  onNoteSummaryChange();
}

void NoteManager::clearNoteSummaryList() {
  setNoteSummaryDict(nullptr);
  setLocalNoteSummaryDict(nullptr);
  onNoteSummaryChange();
  saveNoteSummaryDict();
  saveLocalNoteSummaryDict();
}

void NoteManager::saveNoteSummaryDict() {
  auto hub = hub_.lock();
  auto path = hub ? hub->userNoteSummaryFile() : nullptr;
  if (!path) return;
  auto table = noteSummaryDict();
  if (!table) table = NSMutableDictionary::dictionary();
  QVUtility::createDirectoryForFile(path);
  table->writeToFile_atomically(path, true);
}

void NoteManager::saveLocalNoteSummaryDict() {
  auto hub = hub_.lock();
  auto path = hub ? hub->userLocalNoteSummaryFile() : nullptr;
  if (!path) return;
  auto table = localNoteSummaryDict();
  if (!table) table = NSMutableDictionary::dictionary();
  QVUtility::createDirectoryForFile(path);
  table->writeToFile_atomically(path, true);
}

void NoteManager::onNoteSummaryChange() { onNoteSummaryChangeWithNotification(true); }

void NoteManager::onNoteSummaryChangeWithNotification(bool notify) {
  if (!notify) return;
  if (auto books = Books(hub_.lock())) books->notifyPurchasedBookListChangeWithCount(false);
}

void NoteManager::onNoteSummaryChangeWithBookID_withNoteCount(const Ref<NSString>& bookID, NSInteger count) {
  auto info = NSMutableDictionary::of({{"count"_ns, box(static_cast<long long>(count))}});
  if (NonEmpty(bookID)) info->setObject_forKey(bookID, "bookid"_ns);
  NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(kBookNoteListChangeNotification,
                                                                             self(), info);
}

// ------------------------------------------------------------------- refresh

void NoteManager::updateNoteSummaryWithCompletion(Block block) {
  Weak<NoteManager> weak = self();
  internalUpdateNoteSummaryWithCompletion([weak, block] {
    auto me = weak.lock();
    if (!me) {
      if (block) block();
      return;
    }
    me->internalUpdateLocalNoteSummaryWithCompletion(block);
  });
}

void NoteManager::internalUpdateNoteSummaryWithCompletion(Block block) {
  setNoteSummaryDict(NSMutableDictionary::dictionary());
  auto url = QVServerURL::sharedInstance()->readingNoteSummaryServerSorvel();
  Weak<NoteManager> weak = self();
  internalUpdateNoteSummaryWithURLString_withCompletion(url, [weak, url, block] {
    auto me = weak.lock();
    if (!me || !url) {
      if (block) block();
      return;
    }
    me->internalUpdateNoteSummaryWithURLString_withCompletion(url->stringByAppendingString("?category=serial"_ns),
                                                             block);
  });
}

void NoteManager::internalUpdateNoteSummaryWithURLString_withCompletion(const Ref<NSString>& url, Block block) {
  summaryFetch(url, false, std::move(block));
}

void NoteManager::internalUpdateLocalNoteSummaryWithCompletion(Block block) {
  summaryFetch(QVServerURL::sharedInstance()->readingNoteSummaryServerLocal(), true, std::move(block));
}

void NoteManager::summaryFetch(const Ref<NSString>& urlText, bool local, Block block) {
  bool& flag = local ? updatingLocalNoteSummary_ : updatingNoteSummary_;
  auto hub = hub_.lock();
  auto url = urlText ? NSURL::URLWithString(urlText) : nullptr;
  if (flag || !hub || !hub->isLoggedIn() || !url) {
    if (block) block();
    return;
  }
  flag = true;
  auto r = HTTPRequest::requestWithURL(url);
  r->setRequestMethod("GET"_ns);
  r->addRequestHeader_value("accept"_ns, "application/json"_ns);
  r->setPersistentConnectionTimeoutSeconds(30);
  r->setNumberOfTimesToRetryOnTimeout(2);
  r->setDefaultResponseEncoding(NSUTF8StringEncoding);
  HTTPRequest_QVExtend::appendUserInfo(r);
  Weak<NoteManager> weak = self();
  HTTPRequest* raw = r.get();
  auto done = [weak, raw, local, block](bool transferred) {
    auto me = weak.lock();
    if (me) {
      (local ? me->updatingLocalNoteSummary_ : me->updatingNoteSummary_) = false;
      auto data = transferred ? raw->responseData() : nullptr;
      if (data && data->length() <= kMaxSummaryAnswerBytes && raw->responseStatusCode() < 400) {
        auto json = as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(data, 0, nullptr));
        auto list = json ? as<NSDictionary>(json->objectForKey("book_list"_ns)) : nullptr;
        if (json && Int(json->objectForKey("code"_ns)) == 0 && list) {
          if (local) {
            me->setLocalNoteSummaryDict(MutableCopy(list));
          } else {
            auto table = me->noteSummaryDict();
            if (!table) {
              table = NSMutableDictionary::dictionary();
              me->setNoteSummaryDict(table);
            }
            for (const id& key : Each(list->allKeys())) table->setObject_forKey(list->objectForKey(key), key);
          }
          me->onNoteSummaryChange();
          local ? me->saveLocalNoteSummaryDict() : me->saveNoteSummaryDict();
        }
      }
    }
    if (block) block();
  };
  r->setCompletionBlock([done] { done(true); });
  r->setFailedBlock([done] { done(false); });
  r->startAsynchronous();
}

// ------------------------------------------------------------------- lookups

Ref<NSDictionary> NoteManager::getNoteSummaryDictWithBookID(const Ref<NSString>& bookID) {
  if (!bookID) return nullptr;
  auto table = noteSummaryDict();
  auto stored = table ? as<NSDictionary>(table->objectForKey(bookID)) : nullptr;
  auto copy = stored ? MutableCopy(stored) : NSMutableDictionary::dictionary();
  copy->setObject_forKey(bookID, "book_id"_ns);
  if (copy->objectForKey("book_title"_ns)) return copy;
  auto books = Books(hub_.lock());
  auto bought = books ? books->getPurchasedInfoForBookID(bookID) : nullptr;
  if (!bought && books) bought = books->getPurchasedFictionInfoForFictionID(bookID);
  if (!bought) return nullptr;
  auto author = textOf(bought, "author");
  if (!author) author = textOf(bought, "authors");
  copy->setObject_forKey(OrEmpty(textOf(bought, "title")), "book_title"_ns);
  copy->setObject_forKey(OrEmpty(author), "author"_ns);
  copy->setObject_forKey(OrEmpty(textOf(bought, "editor")), "editor"_ns);
  copy->setObject_forKey(OrEmpty(textOf(bought, "cover")), "cover_url"_ns);
  return copy;
}

Ref<NSArray> NoteManager::getNoteSummaryList() {
  auto out = NSMutableArray::array();
  auto table = noteSummaryDict();
  if (!table) return out;
  for (const id& key : Each(table->allKeys())) {
    auto id = as<NSString>(key) ? as<NSString>(key) : key->description();
    if (auto r = getNoteSummaryDictWithBookID(id)) out->addObject(r);
  }
  return out;
}

Ref<NSDictionary> NoteManager::getLocalNoteSummaryDictWithBookID(const Ref<NSString>& bookID) {
  if (!bookID) return nullptr;
  auto table = localNoteSummaryDict();
  auto stored = table ? as<NSDictionary>(table->objectForKey(bookID)) : nullptr;
  auto copy = stored ? MutableCopy(stored) : NSMutableDictionary::dictionary();
  copy->setObject_forKey(bookID, "book_id"_ns);
  copy->setObject_forKey(box(1), "local_book"_ns);
  auto books = Books(hub_.lock());
  if (books && books->getBookInfoByBookID(bookID)) copy->setObject_forKey("downloaded"_ns, "status"_ns);
  return copy;
}

Ref<NSArray> NoteManager::getLocalNoteSummaryList() {
  auto out = NSMutableArray::array();
  auto table = localNoteSummaryDict();
  if (!table) return out;
  for (const id& key : Each(table->allKeys())) {
    auto id = as<NSString>(key) ? as<NSString>(key) : key->description();
    out->addObject(getLocalNoteSummaryDictWithBookID(id));
  }
  return out;
}

int64_t NoteManager::getLastSyncRevisionForBook(const Ref<NSString>& bookID) {
  if (!bookID) return 0;
  auto store = noteSummaryDict();
  auto local = localNoteSummaryDict();
  auto r = store ? as<NSDictionary>(store->objectForKey(bookID)) : nullptr;
  if (!r && local) r = as<NSDictionary>(local->objectForKey(bookID));
  return r ? Int(r->objectForKey("version"_ns)) : 0;
}

NSInteger NoteManager::getNotesCount() {
  NSInteger n = 0;
  auto books = Books(hub_.lock());
  if (auto store = noteSummaryDict()) {
    for (const id& key : Each(store->allKeys())) {
      auto r = as<NSDictionary>(store->objectForKey(key));
      if (!r) continue;
      if (!r->objectForKey("book_title"_ns) && !(books && books->isPurchasedBook(key))) continue;
      n += Int(r->objectForKey("comment_count"_ns));
    }
  }
  if (auto local = localNoteSummaryDict()) {
    for (const id& key : Each(local->allKeys())) {
      if (auto r = as<NSDictionary>(local->objectForKey(key))) n += Int(r->objectForKey("comment_count"_ns));
    }
  }
  return n;
}

// -------------------------------------------------------------------- saves

void NoteManager::onNotifyReadingDataSave(const Ref<NSNotification>& note) {
  auto model = note ? as<ReadingDataModel>(note->object()) : nullptr;
  if (!model || !NonEmpty(model->bookID())) return;
  // Taken now: the model may change before the main thread gets to it.
  Saved s{model->bookID()->utf8(), model->digests().size(), model->bookMarks().size(), model->syncRevision()};
  if (NSThread::isMainThread()) return applySave(s);
  Weak<NoteManager> weak = self();
  RunLoop::main().post([weak, s] {
    if (auto me = weak.lock()) me->applySave(s);
  });
}

void NoteManager::applySave(const Saved& s) {
  auto bookID = NSString::fromUTF8(s.bookID);
  auto books = Books(hub_.lock());
  auto info = books ? books->getBookInfoByBookID(bookID) : nullptr;
  auto counts = [&](const Ref<NSMutableDictionary>& r) {
    r->setObject_forKey(box(static_cast<long long>(s.bookmarks)), "bookmark_count"_ns);
    r->setObject_forKey(box(static_cast<long long>(s.digests)), "comment_count"_ns);
    r->setObject_forKey(ShortDate(nullptr), "lastupdatetime"_ns);
    r->setObject_forKey(box(static_cast<long long>(s.revision)), "version"_ns);
  };
  if (DocUtil::isLocalBookID(bookID)) {
    auto table = localNoteSummaryDict();
    if (s.digests > 0) {
      auto old = table ? as<NSDictionary>(table->objectForKey(bookID)) : nullptr;
      auto title = info && info->title() ? info->title() : textOf(old, "book_title");
      title = OrEmpty(title);
      if (info && NonEmpty(info->filenameExt())) title = title->stringByAppendingPathExtension(info->filenameExt());
      auto r = NSMutableDictionary::dictionary();
      counts(r);
      r->setObject_forKey(title, "book_title"_ns);
      if (!table) {
        table = NSMutableDictionary::dictionary();
        setLocalNoteSummaryDict(table);
      }
      table->setObject_forKey(r, bookID);
    } else if (table) {
      table->removeObjectForKey(bookID);
    }
    saveLocalNoteSummaryDict();
    return;
  }
  auto table = noteSummaryDict();
  if (s.digests > 0) {
    auto old = table ? as<NSDictionary>(table->objectForKey(bookID)) : nullptr;
    auto r = old ? MutableCopy(old) : NSMutableDictionary::dictionary();
    if (!old && info) {
      auto author = info->author() ? info->author() : info->editor();
      r->setObject_forKey(OrEmpty(info->title()), "book_title"_ns);
      r->setObject_forKey(OrEmpty(info->coverURL()), "cover_url"_ns);
      r->setObject_forKey(OrEmpty(author), "author"_ns);
    }
    counts(r);
    if (!table) {
      table = NSMutableDictionary::dictionary();
      setNoteSummaryDict(table);
    }
    table->setObject_forKey(r, bookID);
  } else if (table) {
    table->removeObjectForKey(bookID);
  }
  saveNoteSummaryDict();
}

// ------------------------------------------------------ temporary reading data

Ref<ReadingDataModel> NoteManager::loadTempReadingData(const Ref<NSString>& bookID) {
  auto path = NonEmpty(bookID) ? AccountManager::tempReadingDataFileForBook(bookID) : nullptr;
  if (!path) return nullptr;
  auto m = ReadingDataModel::alloc()->initWithPath(path);
  m->loadDataWithoutDocument();
  m->setBookID(bookID);
  return m;
}

void NoteManager::checkCommitBookNoteForBookID(const Ref<NSDictionary>& summary) {
  checkCommitBookNoteForBookID_withCompletion(summary, nullptr);
}

void NoteManager::checkCommitBookNoteForBookID_withCompletion(const Ref<NSDictionary>& summary, CommitBlock block) {
  auto finish = [&block](bool ok) {
    if (block) block(ok);
  };
  auto bookID = textOf(summary, "book_id");
  if (!NonEmpty(bookID)) return finish(false);
  auto name = textOf(summary, "book_title");
  if (!name) name = "-"_ns;
  const bool local = DocUtil::isLocalBookID(bookID);
  if (local) name = name->stringByDeletingPathExtension();
  auto path = AccountManager::tempReadingDataFileForBook(bookID);
  // No path is no file: nothing can be committed.
  if (!path || !NSFileManager::defaultManager()->fileExistsAtPath(path)) return finish(false);
  auto model = loadTempReadingData(bookID);
  if (!model) return finish(false);
  if (!model->modified()) return finish(true);
  commitPass(model, bookID, name, std::move(block), 1);
}

void NoteManager::commitPass(const Ref<ReadingDataModel>& model, const Ref<NSString>& bookID,
                             const Ref<NSString>& bookName, CommitBlock block, int pass) {
  auto urls = QVServerURL::sharedInstance();
  auto urlText = DocUtil::isLocalBookID(bookID) ? urls->readingDataServerLocal() : urls->readingDataServerSorvel();
  auto url = urlText ? NSURL::URLWithString(urlText) : nullptr;
  auto document = model->xmlStringForSyncReadingData();
  if (!url || !document) {
    if (block) block(false);
    return;
  }
  auto r = HTTPFormRequest::requestWithURL(url);
  r->setDefaultResponseEncoding(NSUTF8StringEncoding);
  r->addPostValue_forKey(SorvelAccount::deviceName(), "devicename"_ns);
  r->addPostValue_forKey(NSString::stringWithFormat("%lld", static_cast<long long>(model->syncRevision())),
                         "version"_ns);
  r->addPostValue_forKey(bookID, "bookid"_ns);
  r->addPostValue_forKey(bookName, "bookname"_ns);
  r->addPostValue_forKey(NSString::stringWithFormat("%zu", model->digests().size()), "comments"_ns);
  r->addPostValue_forKey(NSString::stringWithFormat("%zu", model->bookMarks().size()), "bookmarks"_ns);
  r->addPostValue_forKey(document, "data"_ns);
  HTTPRequest_QVExtend::appendUserInfo(r);
  const uint64_t count = model->changeCount();
  Weak<NoteManager> weak = self();
  HTTPRequest* raw = r.get();
  r->setCompletionBlock([weak, raw, model, bookID, bookName, block, pass, count] {
    auto root = AnswerRoot(raw, kMaxCommitAnswerBytes);
    auto name = root ? root->name() : nullptr;
    if (name && name->isEqualToString("result"_ns)) {
      auto code = ChildText(root, "code");
      if (code && (code->isEqualToString("0"_ns) || code->isEqualToString("12"_ns))) {
        auto latest = ChildText(root, "latestversion");
        if (NonEmpty(latest)) model->setSyncRevision(latest->longLongValue());
        model->clearModifiedIfUnchangedSince(count);
        model->saveDocument();
        if (block) block(true);
        return;
      }
    }
    // The service holds newer data: merge it and send the result.
    if (name && name->isEqualToString("Reading"_ns) && pass < kMaxCommitPasses) {
      auto info = FirstChild(root, "BookInfo");
      auto result = FirstChild(info, "result");
      auto code = ChildText(result, "code");
      auto me = weak.lock();
      if (me && code && code->isEqualToString("7"_ns)) {
        auto latest = ChildText(result, "latestversion");
        model->mergeConflictReadingData_withRevision_srcBookRevision_dstBookRevision(
            FirstChild(info, "ReadingData"), latest ? latest->longLongValue() : 0, nullptr, nullptr);
        if (!model->modified()) {
          if (block) block(true);
          return;
        }
        me->commitPass(model, bookID, bookName, block, pass + 1);
        return;
      }
    }
    if (block) block(false);
  });
  r->setFailedBlock([block] {
    if (block) block(false);
  });
  r->startAsynchronous();
  // Once per commit: a merged pass sends the same notes again.
  if (pass == 1) autoExportToNoteService(model, bookID, bookName);
}

void NoteManager::autoExportToNoteService(const Ref<ReadingDataModel>& model, const Ref<NSString>& bookID,
                                          const Ref<NSString>& bookName) {
  auto hub = hub_.lock();
  auto settings = hub ? hub->userSetting() : nullptr;
  if (!settings || !settings->shouldAutoSyncEvernote()) return;
  auto books = Books(hub);
  auto info = books ? books->getBookInfoByBookID(bookID) : nullptr;
  auto helper = QVEvernoteHelper::new_();
  helper->setBookId(bookID);
  helper->setBookTitle(bookName);
  helper->setBookAuthor(info ? info->author() : nullptr);
  helper->setBookEditor(info ? info->editor() : nullptr);
  auto digests = NSMutableArray::array();
  for (const auto& d : model->digests()) digests->addObject(d);
  helper->setDigests(digests);
  helper->exprotByEverNoteWithViewController(nullptr);
  lastAutoExport_ = helper;
}

bool NoteManager::removeBookNotesForBookID_noteID(const Ref<NSString>& bookID, const Ref<NSString>& noteID) {
  auto model = loadTempReadingData(bookID);
  if (!model) return false;
  const auto& digests = model->digests();
  for (size_t i = 0; i < digests.size(); ++i) {
    if (NSString_QvExtend::isEqualToStringNoCase(digests[i]->dataId(), noteID)) {
      model->deleteDigestByIndex(static_cast<int64_t>(i));
      break;
    }
  }
  model->saveDocument();
  return model->modified();
}

bool NoteManager::clearBookNotesForBookID(const Ref<NSString>& bookID) {
  auto model = loadTempReadingData(bookID);
  if (!model) return true;
  while (!model->digests().empty()) model->deleteDigestByIndex(static_cast<int64_t>(model->digests().size()) - 1);
  model->setModified(true);
  model->saveDocument();
  return true;
}

// --------------------------------------------------------- the web API lists

Ref<NSArray> NoteManager::allNoteSummaries() {
  auto hub = AccountManager::sharedManager();
  auto notes = hub ? hub->noteManager() : nullptr;
  auto out = NSMutableArray::array();
  if (!notes) return out;
  out->addObjectsFromArray(notes->getNoteSummaryList());
  out->addObjectsFromArray(notes->getLocalNoteSummaryList());
  std::vector<Ref<NSDictionary>> rows;
  for (const id& o : *out) rows.push_back(as<NSDictionary>(o));
  std::stable_sort(rows.begin(), rows.end(), [](const Ref<NSDictionary>& a, const Ref<NSDictionary>& b) {
    return OrEmpty(textOf(a, "lastupdatetime"))->compare(OrEmpty(textOf(b, "lastupdatetime"))) == NSOrderedDescending;
  });
  auto sorted = NSMutableArray::array();
  for (const auto& r : rows) sorted->addObject(r);
  return sorted;
}

Ref<NSArray> NoteManager::readingNotesForBook(const Ref<NSString>& bookID) {
  auto out = NSMutableArray::array();
  auto hub = AccountManager::sharedManager();
  auto tmpPath = NonEmpty(bookID) ? AccountManager::tempReadingDataFileForBook(bookID) : nullptr;
  if (!hub || !tmpPath) return out;
  auto fm = NSFileManager::defaultManager();
  Ref<ReadingDataModel> model;
  // Changes not yet committed stay: the service's data is merged into them.
  if (fm->fileExistsAtPath(tmpPath)) {
    model = loadTempReadingData(bookID);
    if (model && !model->modified()) model = nullptr;
  }
  if (!model) {
    model = ReadingDataModel::alloc()->initWithPath(tmpPath);
    auto own = hub->readingDataFileForBook(bookID);
    if (own && fm->fileExistsAtPath(own)) {
      auto copy = ReadingDataModel::alloc()->initWithPath(own);
      copy->loadDataWithoutDocument();
      model->setBookMarks(copy->bookMarks());
      model->setDigests(copy->digests());
      for (const auto& t : copy->deletedRecords()) model->recordDeletion(t.dataId, t.time);
      model->setSyncRevision(copy->syncRevision());
      model->setBookRevision(copy->bookRevision());
      model->setKernelVersion(copy->kernelVersion());
      model->setModified(false);
    }
    model->setBookID(bookID);
  }
  // The service's newer data, fetched synchronously: never on the main
  // thread, which would stall the screen for as long as the service takes.
  auto notes = hub->noteManager();
  const int64_t known = notes ? notes->getLastSyncRevisionForBook(bookID) : 0;
  if (known > model->syncRevision() && !NSThread::isMainThread()) {
    auto urls = QVServerURL::sharedInstance();
    auto base = DocUtil::isLocalBookID(bookID) ? urls->readingDataServerLocal() : urls->readingDataServerSorvel();
    auto url = base ? NSURL::URLWithString(NSString::stringWithFormat(
                          "%@?bookids=%@&currentversions=%lld", base,
                          NSString::fromUTF8(HTTPFormRequest::encodeField(bookID->utf8())),
                          static_cast<long long>(model->syncRevision())))
                    : nullptr;
    if (url) {
      auto r = HTTPRequest::requestWithURL(url);
      r->setTimeOutSeconds(20);
      r->setDefaultResponseEncoding(NSUTF8StringEncoding);
      HTTPRequest_QVExtend::appendUserInfo(r);
      r->startSynchronous();
      auto root = r->error() ? nullptr : AnswerRoot(r.get(), kMaxCommitAnswerBytes);
      if (root && root->name()->isEqualToString("Reading"_ns)) {
        auto info = FirstChild(root, "BookInfo");
        auto result = FirstChild(info, "result");
        auto code = ChildText(result, "code");
        if (code && code->isEqualToString("7"_ns)) {
          auto latest = ChildText(result, "latestversion");
          model->mergeConflictReadingData_withRevision_srcBookRevision_dstBookRevision_save(
              FirstChild(info, "ReadingData"), latest ? latest->longLongValue() : 0, nullptr, nullptr, false);
        }
      }
    }
  }
  model->saveDocument();
  for (const auto& d : model->digests()) {
    int r = 0, g = 0, b = 0;
    if (auto c = d->lineColor()) {
      CGFloat cr = 0, cg = 0, cb = 0, ca = 0;
      c->getRed_green_blue_alpha(&cr, &cg, &cb, &ca);
      r = static_cast<int>(std::lround(cr * 255));
      g = static_cast<int>(std::lround(cg * 255));
      b = static_cast<int>(std::lround(cb * 255));
    }
    out->addObject(NSDictionary::of({{"dataid"_ns, OrEmpty(d->dataId())},
                                     {"create_time"_ns, d->createTime() ? ShortDate(d->createTime()) : NSString::string()},
                                     {"content"_ns, OrEmpty(d->storedContent())},
                                     {"notes"_ns, OrEmpty(d->notes())},
                                     {"line_color"_ns, NSString::stringWithFormat("rgb(%d,%d,%d)", r, g, b)}}));
  }
  return out;
}
