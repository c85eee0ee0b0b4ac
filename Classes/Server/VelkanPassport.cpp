#include "Classes/Server/Header/VelkanPassport.h"

#include "Classes/BaseModule/Categories/Header/NSString_QvExtend.h"
#include "Classes/Server/Header/HTTPRequest_QVExtend.h"
#include "Classes/Server/Header/QVServerSession.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Net/Header/HTTPRequest.h"

namespace {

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
  auto body = r->responseData();
  if (!body || body->length() > VelkanPassport::kMaxAnswerBytes) return nullptr;
  auto json =
      as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(body, 0, nullptr));
  if (!json) return nullptr;
  auto code = as<NSNumber>(json->objectForKey("code"_ns));
  if (json->objectForKey("code"_ns) && (!code || code->longLongValue() != 0)) return nullptr;
  return json->objectForKey("data"_ns);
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

Ref<NSString> textOf(const id& v) {
  if (auto s = as<NSString>(v)) return s;
  if (auto n = as<NSNumber>(v)) return n->stringValue();
  return nullptr;
}

// One page of a folder: its entries, and whether more follow.
Ref<NSArray> listPage(const Ref<NSString>& folderID, NSUInteger offset, bool* more) {
  *more = false;
  std::string query = "list?parent_id=" + NSString_QvExtend::qvUnreservedEscaped(folderID) +
                      "&offset=" + std::to_string(offset) + "&limit=" + std::to_string(kPageSize);
  auto data = as<NSDictionary>(syncCall(drvURL(query), false, nullptr));
  if (!data) return nullptr;
  auto files = as<NSArray>(data->objectForKey("files"_ns));
  if (!files) return nullptr;
  auto m = as<NSNumber>(data->objectForKey("more"_ns));
  *more = m && m->boolValue() && files->count() > 0;
  return files;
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
