#include "Classes/Server/Header/VelkanPassport.h"

#include "Classes/BaseModule/Categories/Header/NSDictionary_QvAnswer.h"
#include "Classes/BaseModule/Categories/Header/NSString_QvExtend.h"
#include "Classes/BaseModule/Categories/Header/QVUtility.h"
#include "Classes/Server/Header/HTTPRequest_QVExtend.h"
#include "Classes/Server/Header/QVServerSession.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Net/Header/HTTPRequest.h"

namespace {

using NSDictionary_QvAnswer::textOf;

constexpr NSTimeInterval kTimeout = 30;
constexpr NSUInteger kPageSize = 1000;
inline constexpr NSConstantString kBooksFolder{"Books"};

// "<drv root>/user/<user>/ns/sorvel/<tail>".
Ref<NSURL> drvURL(const std::string& tail) {
  auto user = QVServerSession::userID();
  auto root = QVServerURL::sharedInstance()->drvRoot();
  if (!user || user->length() == 0 || !root) return nullptr;
  return NSURL::URLWithString(NSString::fromUTF8(root->utf8() + "/user/" +
                                                 NSString_QvExtend::qvUnreservedEscaped(user) +
                                                 "/ns/sorvel/" + tail));
}

// The "data" of an answer whose "code" is 0 (or absent); nil otherwise.
id answerData(const Ref<HTTPRequest>& r) {
  if (!r || r->error() || r->responseStatusCode() >= 400) return nullptr;
  return VelkanPassport::drvAnswerData(r->responseData());
}

id syncCall(const Ref<NSURL>& url, bool post, const Ref<NSDictionary>& fields) {
  if (!url) return nullptr;
  Ref<HTTPRequest> r;
  if (post) {
    auto form = HTTPFormRequest::requestWithURL(url);
    form->setRequestMethod("POST"_ns);
    if (fields)
      for (const auto& [k, v] : *fields) form->addPostValue_forKey(v, as<NSString>(k));
    r = form;
  } else {
    r = HTTPRequest::requestWithURL(url);
  }
  r->setTimeOutSeconds(kTimeout);
  r->setNumberOfTimesToRetryOnTimeout(2);
  HTTPRequest_QVExtend::appendUserInfo(r);
  r->startSynchronous();
  return answerData(r);
}

// A form post or GET to the cloud file service, tried again after a 5xx
// answer or a time-out.
Ref<NSDictionary> drvCall(const Ref<NSURL>& url, bool post, const Ref<NSMutableDictionary>& fields,
                          NSInteger maxRetryCount) {
  if (!url) return nullptr;
  for (NSInteger attempt = 0;; ++attempt) {
    Ref<HTTPRequest> r;
    if (post) {
      auto form = HTTPFormRequest::requestWithURL(url);
      form->setRequestMethod("POST"_ns);
      for (const auto& [k, v] : *fields) form->addPostValue_forKey(v, as<NSString>(k));
      form->addPostValue_forKey(NSString::stringWithFormat("%ld", static_cast<long>(attempt)), "retry"_ns);
      r = form;
    } else {
      std::string query;
      for (const auto& [k, v] : *fields)
        query += (query.empty() ? "?" : "&") +
                 NSString_QvExtend::qvUnreservedEscaped(as<NSString>(k)) + "=" +
                 NSString_QvExtend::qvUnreservedEscaped(as<NSString>(v));
      query += (query.empty() ? "?retry=" : "&retry=") + std::to_string(attempt);
      r = HTTPRequest::requestWithURL(NSURL::URLWithString(NSString::fromUTF8(url->absoluteString()->utf8() + query)));
    }
    r->setTimeOutSeconds(kTimeout);
    HTTPRequest_QVExtend::appendUserInfo(r);
    r->startSynchronous();
    if (auto data = as<NSDictionary>(answerData(r))) return data;
    int status = r->responseStatusCode();
    bool timedOut = r->error() && r->error()->code() == NSURLErrorTimedOut;
    if (!(timedOut || (status >= 500 && status <= 599)) || attempt >= maxRetryCount) return nullptr;
    std::mutex m;
    std::condition_variable cv;
    std::unique_lock<std::mutex> lock(m);
    RunLoop& loop = RunLoop::main();
    loop.waitOnClock(lock, cv, loop.now() + VelkanPassport::kRetryWaitSeconds, [] { return false; });
  }
}

Ref<NSString> userText() {
  auto user = QVServerSession::userID();
  return user ? user : NSString::string();
}

// The answer when it is a dictionary whose "code" is 0; a missing code is
// no success here.
Ref<NSDictionary> codeZeroAnswer(const Ref<HTTPRequest>& r) {
  if (!r || r->error() || r->responseStatusCode() >= 400) return nullptr;
  return VelkanPassport::drvCodeZeroAnswer(r->responseData());
}

Ref<NSArray> filesOfPage(const Ref<NSDictionary>& data, bool* more) {
  auto files = as<NSArray>(data->objectForKey("files"_ns));
  if (!files) return nullptr;
  auto m = as<NSNumber>(data->objectForKey("more"_ns));
  *more = m && m->boolValue() && files->count() > 0;
  return files;
}

// One page of a folder: its entries, and whether more follow.
Ref<NSArray> listPage(const Ref<NSString>& folderID, NSUInteger offset, bool* more) {
  *more = false;
  std::string query = "list?parent_id=" + NSString_QvExtend::qvUnreservedEscaped(folderID) +
                      "&offset=" + std::to_string(offset) + "&limit=" + std::to_string(kPageSize);
  auto data = as<NSDictionary>(syncCall(drvURL(query), false, nullptr));
  return data ? filesOfPage(data, more) : nullptr;
}

}  // namespace

Ref<VelkanPassport> VelkanPassport::defaultPassport() {
  static const Ref<VelkanPassport> passport = VelkanPassport::new_();
  return passport;
}

Ref<NSString> VelkanPassport::cloudRootId() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return cloudRootId_;
}

void VelkanPassport::setCloudRootId(const Ref<NSString>& folderID) {
  std::lock_guard<std::mutex> lock(mutex_);
  cloudRootId_ = folderID;
}

void VelkanPassport::clearCloudRootId() { setCloudRootId(nullptr); }

Ref<NSString> VelkanPassport::constructCloudId_withSHA1(const Ref<NSString>& name,
                                                        const Ref<NSString>& sha1) {
  auto text = NSString::stringWithFormat("%@_%@", name ? name : NSString::string(),
                                         sha1 ? sha1 : NSString::string());
  return NSString_QvExtend::qvMD5String(text);
}

Ref<NSArray> VelkanPassport::syncDrvListFolder(const Ref<NSString>& folderID) {
  if (!folderID || folderID->length() == 0) return nullptr;
  auto out = NSMutableArray::array();
  for (bool more = true; more;) {
    auto page = listPage(folderID, out->count(), &more);
    if (!page) return nullptr;
    for (const id& o : *page)
      if (isKind<NSDictionary>(o) && out->count() < kMaxListedFiles) out->addObject(o);
    if (out->count() >= kMaxListedFiles) break;
  }
  return out;
}

Ref<NSString> VelkanPassport::syncDrvBooksDirID() {
  if (auto cached = cloudRootId()) return cached;
  auto findAtRoot = [this]() -> Ref<NSString> {
    auto root = syncDrvListFolder("0"_ns);
    if (!root) return nullptr;
    for (const id& o : *root) {
      auto d = as<NSDictionary>(o);
      auto name = as<NSString>(d->objectForKey("name"_ns));
      auto type = as<NSString>(d->objectForKey("type"_ns));
      if (name && name->isEqualToString(kBooksFolder) && (!type || type->isEqualToString("dir"_ns)))
        return textOf(d->objectForKey("id"_ns));
    }
    return NSString::string();
  };
  auto found = findAtRoot();
  if (!found) return nullptr;
  if (found->length() == 0) {
    if (!syncCall(drvURL("folder"), true,
                  NSDictionary::of({{"parent_id"_ns, "0"_ns}, {"name"_ns, kBooksFolder}})))
      return nullptr;
    found = findAtRoot();
    if (!found || found->length() == 0) return nullptr;
  }
  setCloudRootId(found);
  return found;
}

void VelkanPassport::asyncDrvBooksDirID(std::function<void(const Ref<NSString>&)> completion) {
  if (!completion) return;
  if (auto cached = cloudRootId()) return completion(cached);
  auto self = std::static_pointer_cast<VelkanPassport>(shared_from_this());
  dispatch_async(dispatch_get_global_queue(0, 0), [self, completion] {
    auto found = self->syncDrvBooksDirID();
    dispatch_async(dispatch_get_main_queue(), [completion, found] { completion(found); });
  });
}

Ref<NSDictionary> VelkanPassport::syncDrvCreateFileAtParent_name_filePath_blockInfos_maxRetryCount(
    const Ref<NSString>& parentID, const Ref<NSString>& name, const Ref<NSString>& filePath,
    const Ref<NSArray>& blockInfos, NSInteger maxRetryCount) {
  if (!name || name->length() == 0 || !filePath || !blockInfos || blockInfos->count() == 0) return nullptr;
  if (!NSFileManager::defaultManager()->fileExistsAtPath(filePath)) return nullptr;
  auto digest = QVUtility::qvSHA1OfFile(filePath);
  if (!digest) return nullptr;
  std::string hex;
  for (NSUInteger i = 0; i < digest->length(); ++i) {
    static const char* digits = "0123456789abcdef";
    unsigned char c = static_cast<const unsigned char*>(digest->bytes())[i];
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  auto sha1 = NSString::fromUTF8(hex);
  auto blox = NSDictionary::of({{"blox"_ns, NSDictionary::of({{"block_infos"_ns, blockInfos}})}});
  auto json = NSJSONSerialization::dataWithJSONObject_options_error(blox, 0, nullptr);
  if (!json) return nullptr;
  auto fields = NSMutableDictionary::dictionary();
  fields->setObject_forKey(userText(), "userId"_ns);
  fields->setObject_forKey("sorvel"_ns, "ns"_ns);
  fields->setObject_forKey(parentID && parentID->length() ? parentID : "0"_ns, "parent_id"_ns);
  fields->setObject_forKey(name, "name"_ns);
  fields->setObject_forKey(sha1, "sha1"_ns);
  fields->setObject_forKey(NSString::fromUTF8(std::string(static_cast<const char*>(json->bytes()), json->length())), "data"_ns);
  auto data = drvCall(drvURL("file"), true, fields, maxRetryCount);
  if (!data) return nullptr;
  auto cloudID = constructCloudId_withSHA1(name, sha1);
  dispatch_async(dispatch_get_main_queue(), [filePath, name, cloudID] {
    NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(
        kSorvelFileWillUpload, nullptr,
        NSDictionary::of({{"file_path"_ns, filePath}, {"file_name"_ns, name}, {"cloud_id"_ns, cloudID}}));
  });
  return data;
}

Ref<NSDictionary> VelkanPassport::syncDrvCommitFileForID_fileMeta_blockMetas_maxRetryCount(
    const Ref<NSString>& uploadID, const Ref<NSString>& fileMeta, const Ref<NSArray>& blockMetas,
    NSInteger maxRetryCount) {
  if (!uploadID || uploadID->length() == 0) return nullptr;
  auto metas = NSMutableArray::array();
  if (blockMetas)
    for (const id& m : *blockMetas) metas->addObject(NSDictionary::of({{"commit_meta"_ns, m}}));
  auto blox = NSDictionary::of(
      {{"blox"_ns, NSDictionary::of({{"file_meta"_ns, fileMeta ? fileMeta : NSString::string()}, {"commit_metas"_ns, metas}})}});
  auto json = NSJSONSerialization::dataWithJSONObject_options_error(blox, 0, nullptr);
  if (!json) return nullptr;
  auto fields = NSMutableDictionary::dictionary();
  fields->setObject_forKey(userText(), "userId"_ns);
  fields->setObject_forKey("sorvel"_ns, "ns"_ns);
  fields->setObject_forKey(uploadID, "upload_id"_ns);
  fields->setObject_forKey(NSString::fromUTF8(std::string(static_cast<const char*>(json->bytes()), json->length())), "data"_ns);
  return drvCall(drvURL("file/storage"), true, fields, maxRetryCount);
}

Ref<NSDictionary> VelkanPassport::syncDrvRequestDownloadFileForID_maxRetryCount(const Ref<NSString>& fileID,
                                                                                NSInteger maxRetryCount) {
  if (!fileID || fileID->length() == 0) return nullptr;
  auto fields = NSMutableDictionary::dictionary();
  fields->setObject_forKey(userText(), "userId"_ns);
  fields->setObject_forKey("sorvel"_ns, "ns"_ns);
  fields->setObject_forKey(fileID, "fileId"_ns);
  return drvCall(drvURL("file/" + NSString_QvExtend::qvUnreservedEscaped(fileID) + "/storage"),
                 false, fields, maxRetryCount);
}

Ref<NSDictionary> VelkanPassport::syncDrvGetQuota() {
  auto url = drvURL("quota");
  if (!url) return nullptr;
  auto r = HTTPRequest::requestWithURL(url);
  r->setTimeOutSeconds(kTimeout);
  r->setNumberOfTimesToRetryOnTimeout(2);
  HTTPRequest_QVExtend::appendUserInfo(r);
  r->startSynchronous();
  auto json = codeZeroAnswer(r);
  return json ? as<NSDictionary>(json->objectForKey("data"_ns)) : nullptr;
}

void VelkanPassport::drvDeleteFiles_withCompletion(const Ref<NSArray>& fileIDs, std::function<void(bool)> completion) {
  std::vector<Ref<NSString>> ids;
  if (fileIDs)
    for (const id& o : *fileIDs)
      if (auto t = textOf(o); t && t->length() > 0) ids.push_back(t);
  auto url = drvURL("delete");
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [ids, url, completion] {
    bool ok = url != nullptr;
    for (size_t at = 0; ok && at < ids.size(); at += kDeleteBatch) {
      auto batch = NSMutableArray::array();
      for (size_t i = at; i < ids.size() && i < at + kDeleteBatch; ++i) batch->addObject(ids[i]);
      auto json = NSJSONSerialization::dataWithJSONObject_options_error(batch, 0, nullptr);
      if (!json) {
        ok = false;
        break;
      }
      auto text = NSString::fromUTF8(std::string(static_cast<const char*>(json->bytes()), json->length()));
      auto r = HTTPFormRequest::requestWithURL(url);
      r->setRequestMethod("POST"_ns);
      r->addPostValue_forKey(text, "ids"_ns);
      r->setTimeOutSeconds(kTimeout);
      HTTPRequest_QVExtend::appendUserInfo(r);
      r->startSynchronous();
      ok = codeZeroAnswer(r) != nullptr;
    }
    dispatch_async(dispatch_get_main_queue(), [completion, ok] {
      if (completion) completion(ok);
    });
  });
}

id VelkanPassport::drvAnswerData(const Ref<NSData>& body) {
  if (!body || body->length() > kMaxAnswerBytes) return nullptr;
  auto json = as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(body, 0, nullptr));
  if (!json) return nullptr;
  auto code = as<NSNumber>(json->objectForKey("code"_ns));
  if (json->objectForKey("code"_ns) && (!code || code->longLongValue() != 0)) return nullptr;
  return json->objectForKey("data"_ns);
}

Ref<NSDictionary> VelkanPassport::drvCodeZeroAnswer(const Ref<NSData>& body) {
  if (!body || body->length() > kMaxAnswerBytes) return nullptr;
  auto json = as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(body, 0, nullptr));
  auto code = json ? as<NSNumber>(json->objectForKey("code"_ns)) : nullptr;
  return code && code->longLongValue() == 0 ? json : nullptr;
}

Ref<NSArray> VelkanPassport::drvListPage(const Ref<NSData>& body, bool* more) {
  bool ignored = false;
  if (!more) more = &ignored;
  *more = false;
  auto data = as<NSDictionary>(drvAnswerData(body));
  return data ? filesOfPage(data, more) : nullptr;
}
