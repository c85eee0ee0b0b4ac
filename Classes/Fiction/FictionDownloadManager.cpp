#include "Classes/Fiction/Header/FictionDownloadManager.h"

#include <algorithm>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Server/Header/HTTPRequest_QVExtend.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Foundation/Header/Dispatch.h"
#include "Platform/Foundation/Header/NSNotificationCenter.h"

namespace {
// The link answer is a few fields.
constexpr NSUInteger kLinkAnswerMaxBytes = 64 * 1024;

bool nonEmpty(const Ref<NSString>& s) { return s && s->length() > 0; }

bool webURL(const Ref<NSURL>& url) {
  auto scheme = url ? url->scheme() : nullptr;
  return scheme && (scheme->caseInsensitiveCompare("http"_ns) == NSOrderedSame ||
                    scheme->caseInsensitiveCompare("https"_ns) == NSOrderedSame);
}
}  // namespace

// ------------------------------------------------------------------ the info

Ref<FictionChapterDownloadInfo> FictionChapterDownloadInfo::fictionChapterDownloadInfoWithFictionId_chapterId_url(
    const Ref<NSString>& f, const Ref<NSString>& c, const Ref<NSURL>& u) {
  return alloc()->initWithFictionId_chapterId_url(f, c, u);
}

Ref<FictionChapterDownloadInfo> FictionChapterDownloadInfo::initWithFictionId_chapterId_url(const Ref<NSString>& f,
                                                                                            const Ref<NSString>& c,
                                                                                            const Ref<NSURL>& u) {
  fictionId_ = f;
  chapterId_ = c;
  url_ = u;
  return self();
}

Ref<NSString> FictionChapterDownloadInfo::key() const {
  return NSString::stringWithFormat("_%@_%@", fictionId_ ? fictionId_ : ""_ns, chapterId_ ? chapterId_ : ""_ns);
}

// ------------------------------------------------------------------ the queue

Ref<FictionDownloadManager> FictionDownloadManager::init() {
  queuedChapters_ = NSMutableDictionary::dictionary();
  Weak<FictionDownloadManager> weak = self();
  // The library's side: a finished chapter moves into its serial's folder.
  finishObserver_ = NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
      FictionChapterDidFinishDownloadNotification.string(), nullptr, nullptr, [weak](const Ref<NSNotification>& n) {
        auto me = weak.lock();
        if (!me || n->object() != id(me)) return;
        auto info = n->userInfo() ? n->userInfo()->objectForKeyAs<FictionChapterDownloadInfo>("DownloadInfo"_ns) : nullptr;
        moveFinishedChapter(info);
      });
  return self();
}

FictionDownloadManager::~FictionDownloadManager() {
  if (finishObserver_) NSNotificationCenter::defaultCenter()->removeObserver(finishObserver_);
  for (auto& t : running_) t.request->clearDelegatesAndCancel();
  for (auto& t : waiting_) t.request->clearDelegatesAndCancel();
  if (queuedChapters_)
    for (const auto& [k, v] : *queuedChapters_) deleteTemporaryFileByDownloadInfo(as<FictionChapterDownloadInfo>(v));
}

void FictionDownloadManager::onMain(std::function<void()> fn) {
  if (NSThread::isMainThread()) return fn();
  Ref<FictionDownloadManager> me = self();
  dispatch_async(dispatch_get_main_queue(), [me, fn] { fn(); });
}

void FictionDownloadManager::post(const NSConstantString& name, const Ref<NSDictionary>& info) {
  NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(name.string(), self(), info);
}

Ref<NSDictionary> FictionDownloadManager::chapterLinkAnswer(const Ref<NSData>& body) {
  if (!body || body->length() > kLinkAnswerMaxBytes) return nullptr;
  return as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(body, 0, nullptr));
}

Ref<NSURL> FictionDownloadManager::chapterURLOfAnswer(const Ref<NSDictionary>& answer) {
  auto result = answer ? answer->objectForKey("result"_ns) : nullptr;
  if (!answer || (as<NSNumber>(result) && as<NSNumber>(result)->longLongValue() != 0) ||
      (as<NSString>(result) && as<NSString>(result)->longLongValue() != 0))
    return nullptr;
  auto text = answer->objectForKeyAs<NSString>("url"_ns);
  auto url = text && text->length() > 0 ? NSURL::URLWithString(text) : nullptr;
  return webURL(url) ? url : nullptr;
}

Ref<NSDictionary> FictionDownloadManager::syncGetChapterUrlWithFictionId_chapterId(const Ref<NSString>& fictionId,
                                                                                 const Ref<NSString>& chapterId) {
  Ref<NSDictionary> answer;
  auto link = QVServerURL::sharedInstance()->ficationLink();
  if (auto url = link ? NSURL::URLWithString(link) : nullptr) {
    auto request = HTTPFormRequest::requestWithURL(url);
    request->setRequestMethod("POST"_ns);
    request->setPostValue_forKey(fictionId ? fictionId : ""_ns, "fiction_id"_ns);
    request->setPostValue_forKey(chapterId ? chapterId : ""_ns, "chapter_id"_ns);
    request->setNumberOfTimesToRetryOnTimeout(2);
    HTTPRequest_QVExtend::appendUserInfo(request);
    request->startSynchronous();
    if (!request->error()) answer = chapterLinkAnswer(request->responseData());
  }
  auto result = answer ? answer->objectForKey("result"_ns) : nullptr;
  const bool good = answer && ((as<NSNumber>(result) && as<NSNumber>(result)->longLongValue() == 0) ||
                               (as<NSString>(result) && as<NSString>(result)->longLongValue() == 0) || !result);
  if (!good) {
    auto info = NSMutableDictionary::dictionary();
    if (nonEmpty(fictionId)) {
      info->setObject_forKey(fictionId, "fiction_id"_ns);
      if (nonEmpty(chapterId)) info->setObject_forKey(chapterId, "chapter_id"_ns);
    }
    Ref<FictionDownloadManager> me = self();
    dispatch_async(dispatch_get_main_queue(), [me, info] { me->post(FictionChapterGetUrlFailedNotification, info); });
  }
  return answer;
}

void FictionDownloadManager::asyncGetChapterUrlWithFictionId_chapterId_completion(
    const Ref<NSString>& fictionId, const Ref<NSString>& chapterId, std::function<void(const Ref<NSDictionary>&)> completion) {
  Ref<FictionDownloadManager> me = self();
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [me, fictionId, chapterId, completion] {
    auto answer = me->syncGetChapterUrlWithFictionId_chapterId(fictionId, chapterId);
    if (completion) dispatch_async(dispatch_get_main_queue(), [completion, answer] { completion(answer); });
  });
}

Ref<NSString> FictionDownloadManager::generateChapterPathByDownloadInfo(const Ref<FictionChapterDownloadInfo>& info) {
  if (!info) return nullptr;
  // The key is one file name in the temporary folder, never a path.
  auto key = info->key();
  if (key->rangeOfString("/"_ns).location != NSNotFound || key->rangeOfString("\\"_ns).location != NSNotFound)
    return nullptr;
  return Sandbox::confinedPath(NSString::fromUTF8(Sandbox::temporaryDirectory()), info->key());
}

Ref<NSString> FictionDownloadManager::generateTemporaryChapterPathByDownloadInfo(const Ref<FictionChapterDownloadInfo>& info) {
  auto path = generateChapterPathByDownloadInfo(info);
  return path ? path->stringByAppendingPathExtension("download"_ns) : nullptr;
}

void FictionDownloadManager::deleteTemporaryFile_andTemporayFile(const Ref<NSString>& path, const Ref<NSString>& temporary) {
  auto files = NSFileManager::defaultManager();
  for (const auto& p : {path, temporary})
    if (p && files->fileExistsAtPath(p)) files->removeItemAtPath_error(p, nullptr);
}

void FictionDownloadManager::deleteTemporaryFileByDownloadInfo(const Ref<FictionChapterDownloadInfo>& info) {
  deleteTemporaryFile_andTemporayFile(generateChapterPathByDownloadInfo(info), generateTemporaryChapterPathByDownloadInfo(info));
}

void FictionDownloadManager::addDownloadTaskWithDownloadInfo(const Ref<FictionChapterDownloadInfo>& info) {
  if (!info) return;
  Ref<FictionDownloadManager> me = self();
  onMain([me, info] {
    auto key = info->key();
    // Two transfers of one chapter would write one file.
    if (me->queuedChapters_->objectForKey(key) && me->queuedChapters_->objectForKey(key) != id(info)) return;
    for (const auto& t : me->waiting_)
      if (t.key->isEqualToString(key)) return;
    for (const auto& t : me->running_)
      if (t.key->isEqualToString(key)) return;
    auto destination = generateChapterPathByDownloadInfo(info);
    if (!destination) {
      // Ids that would name a file elsewhere are refused as a link is.
      auto ids = NSMutableDictionary::dictionary();
      if (nonEmpty(info->fictionId())) {
        ids->setObject_forKey(info->fictionId(), "fiction_id"_ns);
        if (nonEmpty(info->chapterId())) ids->setObject_forKey(info->chapterId(), "chapter_id"_ns);
      }
      me->post(FictionChapterGetUrlFailedNotification, ids);
    }
    if (!destination || !webURL(info->url())) {
      me->post(FictionChapterDidFailedDownloadNotification,
               NSDictionary::of({{"DownloadInfo"_ns, info},
                                 {"Error"_ns, NSError::errorWithDomain_code_userInfo(""_ns, 0, nullptr)}}));
      return;
    }
    auto request = HTTPRequest::requestWithURL(info->url());
    request->setUseCookiePersistence(false);
    // A paid chapter's file goes only to its buyer: the service's cookies
    // name it (none leave the service's origin).
    HTTPRequest_QVExtend::appendUserInfo(request);
    request->setDownloadDestinationPath(destination);
    request->setTemporaryFileDownloadPath(generateTemporaryChapterPathByDownloadInfo(info));
    request->setAllowResumeForFileDownloads(true);
    Weak<FictionDownloadManager> weak = me;
    Weak<HTTPRequest> weakRequest = request;
    request->setStartedBlock([weak, weakRequest] {
      if (auto m = weak.lock())
        if (auto r = weakRequest.lock()) m->requestStarted(r);
    });
    request->setCompletionBlock([weak, weakRequest] {
      if (auto m = weak.lock())
        if (auto r = weakRequest.lock()) m->requestFinished(r);
    });
    request->setFailedBlock([weak, weakRequest] {
      if (auto m = weak.lock())
        if (auto r = weakRequest.lock()) m->requestFailed(r);
    });
    me->post(FictionChapterWillAddDownloadToQueueNotification, NSDictionary::of({{"DownloadInfo"_ns, info}}));
    me->queuedChapters_->setObject_forKey(info, key);
    me->waiting_.push_back({request, key, false});
    me->pump();
  });
}

void FictionDownloadManager::pump() {
  while (!suspended_ && !waiting_.empty() && static_cast<NSInteger>(running_.size()) < width_) {
    Task t = waiting_.front();
    waiting_.pop_front();
    running_.push_back(t);
    t.request->startAsynchronous();
  }
}

void FictionDownloadManager::drop(const Ref<HTTPRequest>& r) {
  running_.erase(std::remove_if(running_.begin(), running_.end(), [&](const Task& t) { return t.request == r; }),
                 running_.end());
  waiting_.erase(std::remove_if(waiting_.begin(), waiting_.end(), [&](const Task& t) { return t.request == r; }),
                 waiting_.end());
}

void FictionDownloadManager::requestStarted(const Ref<HTTPRequest>& r) {
  for (auto& t : running_)
    if (t.request == r) t.started = true;
  if (auto info = downloadInfoForUrl(r->url()))
    post(FictionChapterDidStartDownloadNotification, NSDictionary::of({{"DownloadInfo"_ns, info}}));
}

void FictionDownloadManager::requestFinished(const Ref<HTTPRequest>& r) {
  drop(r);
  auto info = downloadInfoForUrl(r->url());
  if (!info) {
    deleteTemporaryFile_andTemporayFile(r->downloadDestinationPath(), r->temporaryFileDownloadPath());
  } else {
    info->setSavePath(r->downloadDestinationPath());
    queuedChapters_->removeObjectForKey(info->key());
    post(FictionChapterDidFinishDownloadNotification, NSDictionary::of({{"DownloadInfo"_ns, info}}));
  }
  pump();
}

void FictionDownloadManager::requestFailed(const Ref<HTTPRequest>& r) {
  drop(r);
  auto info = downloadInfoForUrl(r->url());
  if (!info) {
    deleteTemporaryFile_andTemporayFile(r->downloadDestinationPath(), r->temporaryFileDownloadPath());
  } else if (info->numberOfFailed() <= 4) {
    info->setNumberOfFailed(info->numberOfFailed() + 1);
    Weak<FictionDownloadManager> weak = self();
    // The partial file stays: the next attempt continues it.
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 3 * NSEC_PER_SEC), dispatch_get_main_queue(), [weak, info] {
      if (auto m = weak.lock()) m->addDownloadTaskWithDownloadInfo(info);
    });
  } else {
    auto error = r->error() ? r->error() : NSError::errorWithDomain_code_userInfo(""_ns, 0, nullptr);
    queuedChapters_->removeObjectForKey(info->key());
    deleteTemporaryFile_andTemporayFile(r->downloadDestinationPath(), r->temporaryFileDownloadPath());
    post(FictionChapterDidFailedDownloadNotification, NSDictionary::of({{"DownloadInfo"_ns, info}, {"Error"_ns, error}}));
  }
  pump();
}

void FictionDownloadManager::cancelDownloadTaskWithDownloadInfo(const Ref<FictionChapterDownloadInfo>& info) {
  if (!info) return;
  info->setNumberOfFailed(5);
  Ref<FictionDownloadManager> me = self();
  onMain([me, info] {
    Ref<HTTPRequest> found;
    for (const auto& t : me->running_)
      if (!found && t.request->url() && info->url() && t.request->url()->isEqual(info->url())) found = t.request;
    for (const auto& t : me->waiting_)
      if (!found && t.request->url() && info->url() && t.request->url()->isEqual(info->url())) found = t.request;
    if (!found) return;
    // A cancelled request runs neither block: it is given up here.
    found->clearDelegatesAndCancel();
    me->drop(found);
    if (me->queuedChapters_->objectForKey(info->key()) == id(info)) {
      me->queuedChapters_->removeObjectForKey(info->key());
      deleteTemporaryFileByDownloadInfo(info);
      me->post(FictionChapterDidFailedDownloadNotification,
               NSDictionary::of({{"DownloadInfo"_ns, info},
                                 {"Error"_ns, NSError::errorWithDomain_code_userInfo(""_ns, NSURLErrorCancelled, nullptr)}}));
    }
    me->pump();
  });
}

void FictionDownloadManager::cancelAllTasks() {
  Ref<FictionDownloadManager> me = self();
  onMain([me] {
    auto infos = me->downloadInfos();
    for (const id& o : *infos) as<FictionChapterDownloadInfo>(o)->setNumberOfFailed(5);
    for (auto& t : me->running_) t.request->clearDelegatesAndCancel();
    for (auto& t : me->waiting_) t.request->clearDelegatesAndCancel();
    me->running_.clear();
    me->waiting_.clear();
    me->queuedChapters_->removeAllObjects();
    for (const id& o : *infos) deleteTemporaryFileByDownloadInfo(as<FictionChapterDownloadInfo>(o));
  });
}

bool FictionDownloadManager::isExcutingDownloadForDownInfo(const Ref<FictionChapterDownloadInfo>& info) const {
  if (!info || !info->url()) return false;
  for (const auto& t : running_)
    if (t.started && t.request->isExecuting() && t.request->url()->isEqual(info->url())) return true;
  return false;
}

Ref<NSArray> FictionDownloadManager::downloadInfos() const {
  auto out = NSMutableArray::array();
  for (const auto& [k, v] : *queuedChapters_) out->addObject(v);
  return out;
}

Ref<FictionChapterDownloadInfo> FictionDownloadManager::downloadInfoForFictionId_chapterId(const Ref<NSString>& f,
                                                                                         const Ref<NSString>& c) const {
  return queuedChapters_->objectForKeyAs<FictionChapterDownloadInfo>(
      FictionChapterDownloadInfo::alloc()->initWithFictionId_chapterId_url(f, c, nullptr)->key());
}

Ref<FictionChapterDownloadInfo> FictionDownloadManager::downloadInfoForUrl(const Ref<NSURL>& url) const {
  if (!url) return nullptr;
  for (const auto& [k, v] : *queuedChapters_) {
    auto info = as<FictionChapterDownloadInfo>(v);
    if (info && info->url() && info->url()->isEqual(url)) return info;
  }
  return nullptr;
}

bool FictionDownloadManager::moveFinishedChapter(const Ref<FictionChapterDownloadInfo>& info) {
  if (!info || !info->savePath()) return false;
  auto files = NSFileManager::defaultManager();
  auto folder = AccountManager::fictionDataPath(info->fictionId());
  auto target = folder && nonEmpty(info->chapterId()) ? Sandbox::confinedPath(folder, info->chapterId()) : nullptr;
  auto data = NSData::dataWithContentsOfFile(info->savePath());
  const bool chapterFile = data && data->length() >= 4 && data->length() <= kChapterFileMaxBytes &&
                           std::memcmp(data->bytes(), "QVZA", 4) == 0;
  if (!target || !chapterFile) {
    // An error page or a file of another kind never stands in for a chapter.
    files->removeItemAtPath_error(info->savePath(), nullptr);
    return false;
  }
  files->createDirectoryAtPath_withIntermediateDirectories_attributes_error(folder, true, nullptr, nullptr);
  if (files->fileExistsAtPath(target)) files->removeItemAtPath_error(target, nullptr);
  return files->moveItemAtPath_toPath_error(info->savePath(), target, nullptr);
}
