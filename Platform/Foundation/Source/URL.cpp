#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

#include "Platform/Foundation/Header/NSCharacterSet.h"
#include "Platform/Foundation/Header/NSURL.h"
#include "Platform/Foundation/Header/NSValue.h"
#include "Platform/Foundation/Source/Internal.h"

namespace {

// The extended attribute that marks a file as kept out of backups (the
// attribute the phone's older systems read, in the user name space).
constexpr const char* kBackupAttribute = "user.com.apple.MobileBackup";

bool legalUrlCharacter(char16_t c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::u16string_view(u"-._~:/?#[]@!$&'()*+,;=%").find(c) != std::u16string_view::npos;
}

bool isHex(char16_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

Ref<NSString> part(const std::u16string& s, size_t from, size_t to) {
  return NSString::fromUTF16(s.substr(from, to - from));
}

// RFC 3986 5.2.4.
std::u16string removeDotSegments(std::u16string in) {
  std::u16string out;
  while (!in.empty()) {
    if (in.rfind(u"../", 0) == 0) {
      in.erase(0, 3);
    } else if (in.rfind(u"./", 0) == 0) {
      in.erase(0, 2);
    } else if (in.rfind(u"/./", 0) == 0) {
      in.erase(0, 2);
    } else if (in == u"/.") {
      in = u"/";
    } else if (in.rfind(u"/../", 0) == 0 || in == u"/..") {
      in = in.size() == 3 ? u"/" : in.substr(3);
      size_t slash = out.rfind(u'/');
      out.erase(slash == std::u16string::npos ? 0 : slash);
    } else if (in == u"." || in == u"..") {
      in.clear();
    } else {
      size_t next = in.find(u'/', in[0] == u'/' ? 1 : 0);
      if (next == std::u16string::npos) next = in.size();
      out += in.substr(0, next);
      in.erase(0, next);
    }
  }
  return out;
}

const std::u16string& text(const Ref<NSString>& s) {
  static const std::u16string empty;
  return s ? s->utf16() : empty;
}

std::u16string compose(const NSURL::Parts& p) {
  std::u16string out;
  if (p.scheme) out += p.scheme->utf16() + u":";
  if (p.hasAuthority) {
    out += u"//";
    if (p.user) {
      out += p.user->utf16();
      if (p.password) out += u":" + p.password->utf16();
      out += u"@";
    }
    out += text(p.host);
    if (p.port) out += u":" + p.port->utf16();
  }
  out += text(p.path);
  if (p.query) out += u"?" + p.query->utf16();
  if (p.fragment) out += u"#" + p.fragment->utf16();
  return out;
}

Ref<NSString> decoded(const Ref<NSString>& s) {
  if (!s) return nullptr;
  auto d = s->stringByRemovingPercentEncoding();
  return d ? d : s;
}

}  // namespace

bool NSURL::parse(const std::u16string& s, Parts* p) {
  *p = Parts();
  size_t i = 0;
  // scheme: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"
  size_t colon = s.find(u':');
  size_t firstDelim = s.find_first_of(u"/?#");
  if (colon != std::u16string::npos && colon > 0 && (firstDelim == std::u16string::npos || colon < firstDelim)) {
    bool ok = (s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z');
    for (size_t k = 1; k < colon && ok; ++k) {
      char16_t c = s[k];
      ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.';
    }
    if (ok) {
      p->scheme = part(s, 0, colon);
      i = colon + 1;
    }
  }
  if (s.compare(i, 2, u"//") == 0) {
    p->hasAuthority = true;
    i += 2;
    size_t end = s.find_first_of(u"/?#", i);
    if (end == std::u16string::npos) end = s.size();
    std::u16string auth = s.substr(i, end - i);
    size_t at = auth.rfind(u'@');
    std::u16string hostport = auth;
    if (at != std::u16string::npos) {
      std::u16string userinfo = auth.substr(0, at);
      hostport = auth.substr(at + 1);
      size_t c = userinfo.find(u':');
      p->user = NSString::fromUTF16(userinfo.substr(0, c));
      if (c != std::u16string::npos) p->password = NSString::fromUTF16(userinfo.substr(c + 1));
    }
    size_t portColon = std::u16string::npos;
    if (!hostport.empty() && hostport[0] == u'[') {
      size_t close = hostport.find(u']');
      if (close == std::u16string::npos) return false;
      if (close + 1 < hostport.size()) {
        if (hostport[close + 1] != u':') return false;
        portColon = close + 1;
      }
    } else {
      portColon = hostport.rfind(u':');
    }
    std::u16string host = hostport.substr(0, portColon);
    if (portColon != std::u16string::npos) {
      std::u16string port = hostport.substr(portColon + 1);
      for (char16_t c : port)
        if (c < '0' || c > '9') return false;
      if (!port.empty()) p->port = NSString::fromUTF16(port);
    }
    p->host = NSString::fromUTF16(host);
    i = end;
  }
  size_t q = s.find(u'?', i), h = s.find(u'#', i);
  size_t pathEnd = std::min(q, h);
  if (pathEnd == std::u16string::npos) pathEnd = s.size();
  p->path = part(s, i, pathEnd);
  if (q != std::u16string::npos && (h == std::u16string::npos || q < h))
    p->query = part(s, q + 1, h == std::u16string::npos ? s.size() : h);
  if (h != std::u16string::npos) p->fragment = part(s, h + 1, s.size());
  return true;
}

Ref<NSURL> NSURL::URLWithString(const Ref<NSString>& s) { return alloc()->initWithString(s); }

Ref<NSURL> NSURL::URLWithString_relativeToURL(const Ref<NSString>& s, const Ref<NSURL>& base) {
  return alloc()->initWithString_relativeToURL(s, base);
}

Ref<NSURL> NSURL::initWithString(const Ref<NSString>& s) { return initWithString_relativeToURL(s, nullptr); }

Ref<NSURL> NSURL::initWithString_relativeToURL(const Ref<NSString>& s, const Ref<NSURL>& base) {
  if (!s || s->length() == 0) return nullptr;
  const auto& u = s->utf16();
  for (size_t i = 0; i < u.size(); ++i) {
    if (!legalUrlCharacter(u[i])) return nullptr;
    if (u[i] == u'%' && (i + 2 >= u.size() || !isHex(u[i + 1]) || !isHex(u[i + 2]))) return nullptr;
  }
  Parts rel;
  if (!parse(u, &rel)) return nullptr;
  string_ = std::static_pointer_cast<NSString>(s->copy());
  if (!base || rel.scheme) {
    parts_ = rel;
    if (rel.scheme) base_ = base;  // an absolute text keeps its base for relativeString only
    parts_.path = NSString::fromUTF16(rel.scheme && (rel.hasAuthority || text(rel.path).rfind(u"/", 0) == 0)
                                          ? removeDotSegments(text(rel.path))
                                          : text(rel.path));
    return self();
  }
  // RFC 3986 5.2.2.
  base_ = base;
  const Parts& b = base->parts_;
  Parts t;
  t.scheme = b.scheme;
  if (rel.hasAuthority) {
    t.hasAuthority = true;
    t.user = rel.user;
    t.password = rel.password;
    t.host = rel.host;
    t.port = rel.port;
    t.path = NSString::fromUTF16(removeDotSegments(text(rel.path)));
    t.query = rel.query;
  } else {
    t.hasAuthority = b.hasAuthority;
    t.user = b.user;
    t.password = b.password;
    t.host = b.host;
    t.port = b.port;
    if (text(rel.path).empty()) {
      t.path = b.path;
      t.query = rel.query ? rel.query : b.query;
    } else {
      std::u16string path;
      if (text(rel.path)[0] == u'/') {
        path = text(rel.path);
      } else {
        std::u16string bp = text(b.path);
        if (b.hasAuthority && bp.empty()) {
          path = u"/" + text(rel.path);
        } else {
          size_t slash = bp.rfind(u'/');
          path = (slash == std::u16string::npos ? u"" : bp.substr(0, slash + 1)) + text(rel.path);
        }
      }
      t.path = NSString::fromUTF16(removeDotSegments(path));
      t.query = rel.query;
    }
  }
  t.fragment = rel.fragment;
  parts_ = t;
  return self();
}

Ref<NSURL> NSURL::fileURLWithPath(const Ref<NSString>& path) {
  if (!path) return nullptr;
  struct stat st {};
  bool dir = ::stat(path->UTF8String(), &st) == 0 && S_ISDIR(st.st_mode);
  return fileURLWithPath_isDirectory(path, dir);
}

Ref<NSURL> NSURL::fileURLWithPath_isDirectory(const Ref<NSString>& path, bool directory) {
  if (!path || path->length() == 0) return nullptr;
  std::u16string p = path->utf16();
  if (p[0] != u'/') {
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd)) p = NSString::fromUTF8(cwd)->utf16() + u"/" + p;
  }
  if (directory && p.back() != u'/') p.push_back(u'/');
  auto encoded =
      NSString::fromUTF16(p)->stringByAddingPercentEncodingWithAllowedCharacters(NSCharacterSet::URLPathAllowedCharacterSet());
  if (!encoded) return nullptr;
  return URLWithString(NSString::fromUTF16(u"file://" + encoded->utf16()));
}

Ref<NSString> NSURL::absoluteString() const { return NSString::fromUTF16(compose(parts_)); }

Ref<NSURL> NSURL::absoluteURL() const {
  if (!base_) return ref();
  return URLWithString(absoluteString());
}

Ref<NSString> NSURL::scheme() const { return parts_.scheme; }
Ref<NSString> NSURL::user() const { return decoded(parts_.user); }
Ref<NSString> NSURL::password() const { return decoded(parts_.password); }
Ref<NSString> NSURL::host() const {
  if (!parts_.hasAuthority) return nullptr;
  auto h = decoded(parts_.host);
  if (h && h->length() > 1 && h->utf16()[0] == u'[' && h->utf16().back() == u']')
    return h->substringWithRange(NSMakeRange(1, h->length() - 2));
  return h;
}
Ref<NSNumber> NSURL::port() const { return parts_.port ? NSNumber::numberWithInteger(parts_.port->integerValue()) : nullptr; }
Ref<NSString> NSURL::path() const {
  auto p = decoded(parts_.path);
  if (!p) return NSString::string();
  // The path of a URL carries no trailing slash, "/" itself aside.
  if (p->length() > 1 && p->utf16().back() == u'/') return p->substringToIndex(p->length() - 1);
  return p;
}
Ref<NSString> NSURL::query() const { return parts_.query; }
Ref<NSString> NSURL::fragment() const { return parts_.fragment; }
Ref<NSString> NSURL::resourceSpecifier() const {
  Parts p = parts_;
  p.scheme = nullptr;
  return NSString::fromUTF16(compose(p));
}
Ref<NSString> NSURL::lastPathComponent() const { return path()->lastPathComponent(); }
Ref<NSString> NSURL::pathExtension() const { return path()->pathExtension(); }
Ref<NSArray> NSURL::pathComponents() const {
  auto comps = path()->pathComponents();
  if (comps->count() > 1 && as<NSString>(comps->lastObject())->isEqualToString("/"_ns))
    return comps->subarrayWithRange(NSMakeRange(0, comps->count() - 1));
  return comps;
}
bool NSURL::isFileURL() const {
  return parts_.scheme && parts_.scheme->caseInsensitiveCompare("file"_ns) == NSOrderedSame;
}
bool NSURL::hasDirectoryPath() const {
  const auto& p = text(parts_.path);
  return !p.empty() && p.back() == u'/';
}

Ref<NSURL> NSURL::URLByAppendingPathComponent(const Ref<NSString>& component) const {
  if (!component) return ref();
  auto enc = component->stringByAddingPercentEncodingWithAllowedCharacters(
      NSCharacterSet::URLPathAllowedCharacterSet());
  if (!enc) return nullptr;
  Parts p = parts_;
  std::u16string path = text(p.path);
  if (path.empty() || path.back() != u'/') path.push_back(u'/');
  path += enc->utf16();
  p.path = NSString::fromUTF16(path);
  p.query = nullptr;
  p.fragment = nullptr;
  return URLWithString(NSString::fromUTF16(compose(p)));
}

Ref<NSURL> NSURL::URLByAppendingPathExtension(const Ref<NSString>& extension) const {
  if (!extension) return ref();
  Parts p = parts_;
  std::u16string path = text(p.path);
  bool dir = !path.empty() && path.back() == u'/';
  if (dir) path.pop_back();
  path += u"." + extension->utf16();
  if (dir) path.push_back(u'/');
  p.path = NSString::fromUTF16(path);
  return URLWithString(NSString::fromUTF16(compose(p)));
}

Ref<NSURL> NSURL::URLByDeletingLastPathComponent() const {
  Parts p = parts_;
  std::u16string path = text(p.path);
  if (path.size() > 1 && path.back() == u'/') path.pop_back();
  size_t slash = path.rfind(u'/');
  path = slash == std::u16string::npos ? u"" : path.substr(0, slash + 1);
  p.path = NSString::fromUTF16(path);
  p.query = nullptr;
  p.fragment = nullptr;
  return URLWithString(NSString::fromUTF16(compose(p)));
}

Ref<NSURL> NSURL::URLByDeletingPathExtension() const {
  Parts p = parts_;
  std::u16string path = text(p.path);
  bool dir = path.size() > 1 && path.back() == u'/';
  if (dir) path.pop_back();
  auto stripped = NSString::fromUTF16(path)->stringByDeletingPathExtension()->utf16();
  if (dir) stripped.push_back(u'/');
  p.path = NSString::fromUTF16(stripped);
  return URLWithString(NSString::fromUTF16(compose(p)));
}

Ref<NSURL> NSURL::standardizedURL() const {
  Parts p = parts_;
  p.path = NSString::fromUTF16(removeDotSegments(text(p.path)));
  return URLWithString(NSString::fromUTF16(compose(p)));
}

bool NSURL::isEqualToURL(const Ref<NSURL>& other) const {
  return other && other->absoluteString()->isEqualToString(absoluteString());
}

bool NSURL::isEqual(const id& other) const {
  auto u = std::dynamic_pointer_cast<NSURL>(other);
  return u && isEqualToURL(u);
}

NSUInteger NSURL::hash() const { return absoluteString()->hash(); }

bool NSURL::setResourceValue_forKey_error(const id& value, const Ref<NSString>& key,
                                          Ref<NSError>* error) const {
  if (!isFileURL() || !key) {
    NSSetError(error, NSError::errorWithDomain_code_description(NSCocoaErrorDomain, NSFileWriteUnknownError,
                                                                "not a file URL"_ns));
    return false;
  }
  auto p = path();
  if (key->isEqualToString(NSURLIsExcludedFromBackupKey)) {
    auto n = as<NSNumber>(value);
    int rc;
    if (n && n->boolValue()) {
      const unsigned char one = 1;
      rc = ::setxattr(p->UTF8String(), kBackupAttribute, &one, 1, 0);
    } else {
      rc = ::removexattr(p->UTF8String(), kBackupAttribute);
      if (rc != 0 && errno == ENODATA) rc = 0;
    }
    if (rc != 0) {
      NSSetError(error, NSError::posixError(errno, p));
      return false;
    }
    return true;
  }
  NSSetError(error, NSError::errorWithDomain_code_description(NSCocoaErrorDomain, NSFileWriteUnknownError,
                                                              "the key cannot be set"_ns));
  return false;
}

bool NSURL::getResourceValue_forKey_error(id* value, const Ref<NSString>& key,
                                          Ref<NSError>* error) const {
  if (!value) return false;
  *value = nullptr;
  if (!isFileURL() || !key) return false;
  auto p = path();
  struct stat st {};
  if (::stat(p->UTF8String(), &st) != 0) {
    NSSetError(error, NSError::posixError(errno, p));
    return false;
  }
  if (key->isEqualToString(NSURLIsExcludedFromBackupKey)) {
    unsigned char v = 0;
    ssize_t n = ::getxattr(p->UTF8String(), kBackupAttribute, &v, 1);
    *value = NSNumber::numberWithBool(n == 1 && v != 0);
    return true;
  }
  if (key->isEqualToString(NSURLIsDirectoryKey)) {
    *value = NSNumber::numberWithBool(S_ISDIR(st.st_mode));
    return true;
  }
  if (key->isEqualToString(NSURLFileSizeKey)) {
    *value = NSNumber::numberWithUnsignedInteger(static_cast<NSUInteger>(st.st_size));
    return true;
  }
  return true;  // an unknown key reads as nil
}

// ------------------------------------------------------------ components

Ref<NSURLQueryItem> NSURLQueryItem::queryItemWithName_value(const Ref<NSString>& name,
                                                            const Ref<NSString>& value) {
  auto q = alloc();
  q->name_ = name ? name : NSString::string();
  q->value_ = value;
  return q;
}

bool NSURLQueryItem::isEqual(const id& other) const {
  auto q = std::dynamic_pointer_cast<NSURLQueryItem>(other);
  return q && q->name_->isEqualToString(name_) && NSStringsEqual(q->value_, value_);
}

Ref<NSURLComponents> NSURLComponents::componentsWithString(const Ref<NSString>& s) {
  auto url = NSURL::URLWithString(s);
  return url ? componentsWithURL_resolvingAgainstBaseURL(url, false) : nullptr;
}

Ref<NSURLComponents> NSURLComponents::componentsWithURL_resolvingAgainstBaseURL(const Ref<NSURL>& url,
                                                                                bool) {
  if (!url) return nullptr;
  auto c = alloc();
  const auto& p = url->parts();
  c->scheme_ = p.scheme;
  c->user_ = p.user;
  c->password_ = p.password;
  c->host_ = p.hasAuthority ? (p.host ? p.host : NSString::string()) : nullptr;
  c->port_ = p.port ? NSNumber::numberWithInteger(p.port->integerValue()) : nullptr;
  c->path_ = p.path ? p.path : NSString::string();
  c->query_ = p.query;
  c->fragment_ = p.fragment;
  return c;
}

static Ref<NSString> encodeWith(const Ref<NSString>& s, const Ref<NSCharacterSet>& set) {
  return s ? s->stringByAddingPercentEncodingWithAllowedCharacters(set) : nullptr;
}

Ref<NSString> NSURLComponents::user() const { return decoded(user_); }
void NSURLComponents::setUser(const Ref<NSString>& s) { user_ = encodeWith(s, NSCharacterSet::URLUserAllowedCharacterSet()); }
Ref<NSString> NSURLComponents::password() const { return decoded(password_); }
void NSURLComponents::setPassword(const Ref<NSString>& s) {
  password_ = encodeWith(s, NSCharacterSet::URLPasswordAllowedCharacterSet());
}
Ref<NSString> NSURLComponents::host() const { return decoded(host_); }
void NSURLComponents::setHost(const Ref<NSString>& s) { host_ = encodeWith(s, NSCharacterSet::URLHostAllowedCharacterSet()); }
Ref<NSString> NSURLComponents::path() const { return decoded(path_); }
void NSURLComponents::setPath(const Ref<NSString>& s) { path_ = encodeWith(s, NSCharacterSet::URLPathAllowedCharacterSet()); }
Ref<NSString> NSURLComponents::query() const { return decoded(query_); }
void NSURLComponents::setQuery(const Ref<NSString>& s) { query_ = encodeWith(s, NSCharacterSet::URLQueryAllowedCharacterSet()); }
Ref<NSString> NSURLComponents::fragment() const { return decoded(fragment_); }
void NSURLComponents::setFragment(const Ref<NSString>& s) {
  fragment_ = encodeWith(s, NSCharacterSet::URLFragmentAllowedCharacterSet());
}

Ref<NSArray> NSURLComponents::queryItems() const {
  if (!query_) return nullptr;
  auto out = NSMutableArray::array();
  if (query_->length() == 0) return out;
  auto pairs = query_->componentsSeparatedByString("&"_ns);
  for (const id& pair : *pairs) {
    auto s = std::static_pointer_cast<NSString>(pair);
    NSRange eq = s->rangeOfString("="_ns);
    if (eq.location == static_cast<NSUInteger>(NSNotFound)) {
      out->addObject(NSURLQueryItem::queryItemWithName_value(decoded(s), nullptr));
    } else {
      out->addObject(NSURLQueryItem::queryItemWithName_value(
          decoded(s->substringToIndex(eq.location)), decoded(s->substringFromIndex(NSMaxRange(eq)))));
    }
  }
  return out;
}

void NSURLComponents::setQueryItems(const Ref<NSArray>& items) {
  if (!items) {
    query_ = nullptr;
    return;
  }
  // '&', '=' and '+' inside a name or value are escaped so they keep
  // their meaning when read back.
  auto set = NSCharacterSet::URLQueryAllowedCharacterSet()->mutableCopy();
  auto m = std::static_pointer_cast<NSMutableCharacterSet>(set);
  m->removeCharactersInString("&=+"_ns);
  std::u16string q;
  bool first = true;
  for (const id& o : *items) {
    auto item = as<NSURLQueryItem>(o);
    if (!item) continue;
    if (!first) q.push_back(u'&');
    first = false;
    q += encodeWith(item->name(), m)->utf16();
    if (item->value()) q += u"=" + encodeWith(item->value(), m)->utf16();
  }
  query_ = NSString::fromUTF16(q);
}

Ref<NSString> NSURLComponents::string() const {
  NSURL::Parts p;
  p.scheme = scheme_;
  p.hasAuthority = host_ != nullptr;
  p.user = user_;
  p.password = password_;
  p.host = host_;
  p.port = port_ ? port_->stringValue() : nullptr;
  p.path = path_;
  p.query = query_;
  p.fragment = fragment_;
  return NSString::fromUTF16(compose(p));
}

Ref<NSURL> NSURLComponents::URL() const { return NSURL::URLWithString(string()); }
