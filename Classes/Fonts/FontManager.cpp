#include "Classes/Fonts/Header/FontManager.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "Classes/Account/Header/AccountManager.h"
#include "Classes/Account/Header/UserSettings.h"
#include "Classes/EngineBridge/Header/DocKernelAdapter.h"
#include "Classes/Server/Header/HTTPRequest_QVExtend.h"
#include "Classes/Server/Header/QVServerURL.h"
#include "Platform/CommonCrypto/Header/CommonDigest.h"
#include "Platform/Data/Header/NSJSONSerialization.h"
#include "Platform/Foundation/Header/NSFileManager.h"
#include "Platform/Foundation/Header/Foundation.h"
#include "Platform/Foundation/Header/Sandbox.h"
#include <set>
#include "Platform/Graphics/Header/CoreText.h"
#include "Platform/Graphics/Header/UIFont.h"
#include "Platform/Net/Header/HTTPRequest.h"

namespace app_fonts {

std::atomic<int> FontManager::reloads_{0};

namespace {

// A font larger than this is no font the app offers.
constexpr long long kMaxFontBytes = 64ll << 20;
// The service's list is a few lines per font.
constexpr size_t kMaxListBytes = 1 << 20;

// The built-in faces of the font map, as the chooser names them.
struct BuiltIn {
  const char* display;
  const char* name;
  bool cjk;
};
constexpr BuiltIn kBuiltIns[] = {
    {"方正书宋", "FZSS_GBK", true},
    {"方正兰亭黑", "FZLTHK--GBK1-0", true},
    {"Palatino", "Palatino", false},
    {"Times New Roman", "TimesNewRomanPSMT", false},
    {"Helvetica Neue", "HelveticaNeue", false},
};

// Families kept in the "Fonts" folder, in the order they came.
std::mutex gStoredMutex;
std::vector<std::pair<std::string, bool>> gStored;

bool Exists(const char* path) { return ::access(path, R_OK) == 0; }

std::string Sha1OfFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  CC_SHA1_CTX c;
  CC_SHA1_Init(&c);
  std::vector<char> buf(1 << 16);
  while (in) {
    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    if (in.gcount() > 0) CC_SHA1_Update(&c, buf.data(), static_cast<CC_LONG>(in.gcount()));
  }
  unsigned char md[CC_SHA1_DIGEST_LENGTH];
  CC_SHA1_Final(md, &c);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char b : md) {
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

std::string Lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

Ref<NSString> ns(const std::string& s) { return NSString::fromUTF8(s); }

// Registers a kept file with the engines and the app's text.
bool RegisterFile(const std::string& path, const std::string& family) {
  bool text = CTFontManagerRegisterFontsForURL(NSURL::fileURLWithPath(ns(path)), kCTFontManagerScopeProcess, nullptr);
  bool engine = DocKernelAdapter::registerFont_withPath(ns(family), ns(path));
  return text || engine;
}

Ref<UserSettings> Settings() {
  auto hub = AccountManager::sharedManager();
  return hub ? hub->userSetting() : nullptr;
}

}  // namespace

Ref<FontManager> FontManager::sharedManager() {
  static const Ref<FontManager> shared = FontManager::new_();
  return shared;
}

bool FontManager::hasUnsupportedFonts(const Ref<NSArray>& families) {
  if (!families) return false;
  for (NSUInteger i = 0; i < families->count(); ++i) {
    auto name = as<NSString>(families->objectAtIndex(i));
    if (name && name->length() > 0 && !DocKernelAdapter::isRegisteredFont(name)) return true;
  }
  return false;
}

void FontManager::registerReaderFonts() {
  constexpr char kSerif[] = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
  constexpr char kSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  static constexpr char kCjk[] = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc";
  if (Exists(kSerif) && DocKernelAdapter::registerFont_withPath("DejaVu Serif"_ns, NSString::fromUTF8(kSerif))) {
    DocKernelAdapter::setDefaultFont_withCharset("DejaVu Serif"_ns, 0);
    DocKernelAdapter::setBackupFont("DejaVu Serif"_ns);
  }
  if (Exists(kSans)) {
    DocKernelAdapter::registerFont_withPath("DejaVu Sans"_ns, NSString::fromUTF8(kSans));
    DocKernelAdapter::registerFont_withPath("QV-SYMBOL"_ns, NSString::fromUTF8(kSans));
  }
  // The CJK collection is 26 MB of five faces, read by two engines: off the
  // launch; opening a book waits for it.
  if (Exists(kCjk))
    DocKernelAdapter::registerFontsInBackground([] {
      if (DocKernelAdapter::registerFont_withPath("Noto Serif CJK JP"_ns, NSString::fromUTF8(kCjk)))
        for (int32_t charset : {128, 130, 134, 136})
          DocKernelAdapter::setDefaultFont_withCharset("Noto Serif CJK JP"_ns, charset);
    });
}

namespace {
Ref<NSString> FileOf(const char* name) {
  auto font = UIFont::fontWithName_size(NSString::fromUTF8(name), 12);
  return font ? font->fontFilePath() : nullptr;
}

// The engines know a font by name; one they have not met is registered
// from the file the font map gives it. NO when there is none.
bool EnsureEngineFont(const Ref<NSString>& name) {
  if (!name || name->length() == 0) return false;
  if (DocKernelAdapter::isRegisteredFont(name)) return true;
  auto file = FileOf(name->UTF8String());
  return file && DocKernelAdapter::registerFont_withPath(name, file);
}
}  // namespace

void FontManager::reloadDefaultFont() {
  ++reloads_;
  auto s = Settings();
  if (!s) return;
  auto latin = s->currentEnglishFontName();
  auto chinese = s->currentChineseFontName();
  if (EnsureEngineFont(latin)) DocKernelAdapter::setDefaultFont_withCharset(latin, 0);
  if (EnsureEngineFont(chinese))
    for (int32_t charset : {134, 128, 130, 136}) DocKernelAdapter::setDefaultFont_withCharset(chinese, charset);
}

Ref<NSString> FontManager::fontFilePathPalatino() { return FileOf("Palatino"); }
Ref<NSString> FontManager::fontFilePathFzlth() { return FileOf("FZLTHK--GBK1-0"); }
Ref<NSString> FontManager::fontFilePathFzltkh() { return FileOf("Noto Sans CJK SC"); }

Ref<NSString> FontManager::fontsFolder() { return ns(Sandbox::libraryDirectory() + "/Fonts"); }

bool FontManager::isFontFile(const std::string& path, std::string* family, bool* cjk) {
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) return false;
  FT_Face face = nullptr;
  bool ok = FT_New_Face(lib, path.c_str(), 0, &face) == 0;
  if (ok) {
    ok = face->num_glyphs > 0 && face->family_name && *face->family_name;
    if (ok && family) *family = face->family_name;
    // 中 and 文: a face with both is offered as a Chinese font.
    if (ok && cjk) *cjk = FT_Get_Char_Index(face, 0x4E2D) != 0 && FT_Get_Char_Index(face, 0x6587) != 0;
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  return ok;
}

void FontManager::noteStored(const std::string& family, bool cjk) {
  std::lock_guard<std::mutex> lock(gStoredMutex);
  for (auto& f : gStored)
    if (f.first == family) return;
  gStored.emplace_back(family, cjk);
}

void FontManager::postChanged() {
  auto post = [] {
    NSNotificationCenter::defaultCenter()->postNotificationName_object(FontManagerFontsChangedNotification, nullptr);
  };
  if (NSThread::isMainThread())
    post();
  else
    dispatch_async(dispatch_get_main_queue(), post);
}

Ref<NSString> FontManager::installFontFile(const Ref<NSString>& path, const Ref<NSString>& fileName,
                                           const std::string& sha1, Ref<NSString>* error) {
  auto fm = NSFileManager::defaultManager();
  auto fail = [&](const char* why) -> Ref<NSString> {
    if (path) fm->removeItemAtPath_error(path, nullptr);
    if (error) *error = ns(why);
    return nullptr;
  };
  if (!path) return fail("no file");
  if (!sha1.empty() && Lower(sha1) != Sha1OfFile(path->utf8())) return fail("the font's checksum does not match");
  std::string family;
  bool cjk = false;
  if (!isFontFile(path->utf8(), &family, &cjk)) return fail("the file is not a font");
  auto folder = fontsFolder();
  fm->createDirectoryAtPath_withIntermediateDirectories_attributes_error(folder, true, nullptr, nullptr);
  auto base = fileName ? fileName->lastPathComponent() : nullptr;
  if (!base || base->length() == 0 || base->hasPrefix("."_ns)) base = ns(family + ".ttf");
  // A free name: "name.ttf", "name (2).ttf", ... never over a kept font.
  auto stem = base->stringByDeletingPathExtension();
  auto ext = base->pathExtension();
  Ref<NSString> target;
  for (int n = 1; n < 1000 && !target; ++n) {
    auto name = n == 1 ? base
                       : (ext->length() ? NSString::stringWithFormat("%@ (%d).%@", stem, n, ext)
                                        : NSString::stringWithFormat("%@ (%d)", stem, n));
    auto candidate = folder->stringByAppendingPathComponent(name);
    if (::link(path->UTF8String(), candidate->UTF8String()) == 0) {
      target = candidate;
    } else if (errno == EXDEV) {
      // Another file system: a copy that never replaces a kept font.
      std::error_code ec;
      if (std::filesystem::copy_file(path->utf8(), candidate->utf8(), ec)) target = candidate;
    }
  }
  if (!target) return fail("the font cannot be stored");
  fm->removeItemAtPath_error(path, nullptr);
  RegisterFile(target->utf8(), family);
  noteStored(family, cjk);
  postChanged();
  return ns(family);
}

void FontManager::initializeFonts() {
  static std::once_flag once;
  std::call_once(once, [] {
    auto folder = fontsFolder();
    auto names = NSFileManager::defaultManager()->contentsOfDirectoryAtPath_error(folder, nullptr);
    if (!names) return;
    for (const id& o : *names) {
      auto name = as<NSString>(o);
      if (!name || name->hasPrefix("."_ns)) continue;
      auto path = folder->stringByAppendingPathComponent(name)->utf8();
      std::string family;
      bool cjk = false;
      if (!isFontFile(path, &family, &cjk)) continue;
      RegisterFile(path, family);
      noteStored(family, cjk);
    }
  });
}

Ref<NSString> FontManager::displayNameOf(const Ref<NSString>& fontName) {
  if (!fontName) return nullptr;
  for (const auto& b : kBuiltIns)
    if (fontName->utf8() == b.name) return ns(b.display);
  return fontName;
}

std::vector<std::string> FontManager::storedFamilies() const {
  std::lock_guard<std::mutex> lock(gStoredMutex);
  std::vector<std::string> out;
  for (auto& f : gStored) out.push_back(f.first);
  return out;
}

void FontManager::reset() {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (current_) current_->clearDelegatesAndCancel();
    if (listRequest_) listRequest_->clearDelegatesAndCancel();
    current_ = listRequest_ = nullptr;
    remote_.clear();
    queue_.clear();
    suspended_ = false;
  }
  std::lock_guard<std::mutex> lock(gStoredMutex);
  gStored.clear();
}

std::vector<FontItem> FontManager::availableFonts(bool includeSystem) const {
  std::vector<FontItem> out;
  std::set<std::string> seen;
  for (const auto& b : kBuiltIns) {
    if (!UIFont::fontWithName_size(ns(b.name), 12)) continue;
    FontItem item;
    item.displayName = b.display;
    item.fontName = b.name;
    item.cjk = b.cjk;
    out.push_back(item);
    seen.insert(Lower(b.name));
  }
  {
    std::lock_guard<std::mutex> lock(gStoredMutex);
    for (const auto& [family, cjk] : gStored) {
      if (!seen.insert(Lower(family)).second) continue;
      FontItem item;
      item.displayName = item.fontName = family;
      item.kind = FontItem::kStored;
      item.cjk = cjk;
      out.push_back(item);
    }
  }
  std::vector<FontItem> remote;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    remote = remote_;
  }
  // A listed font already kept shows once, as kept.
  for (auto& r : remote) {
    if (seen.count(Lower(r.fontName))) continue;
    seen.insert(Lower(r.fontName));
    out.push_back(r);
  }
  if (includeSystem) {
    auto families = UIFont::familyNames();
    for (const id& o : *families) {
      auto name = as<NSString>(o)->utf8();
      if (name.empty() || name[0] == '.' || !seen.insert(Lower(name)).second) continue;
      FontItem item;
      item.displayName = item.fontName = name;
      item.kind = FontItem::kSystem;
      out.push_back(item);
    }
  }
  return out;
}

// ---------------------------------------------------------------- the list

void FontManager::checkRemoteFonts() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (listRequest_) return;
  auto root = QVServerURL::sharedInstance()->storeServer();
  auto url = root ? NSURL::URLWithString(root->stringByAppendingString("ios/fonts"_ns)) : nullptr;
  if (!url) return;
  auto request = HTTPRequest::requestWithURL(url);
  request->addRequestHeader_value("accept"_ns, "application/json"_ns);
  HTTPRequest_QVExtend::appendUserInfo(request);
  Weak<FontManager> weak = self();
  Weak<HTTPRequest> weakRequest = request;
  request->setCompletionBlock([weak, weakRequest] {
    auto me = weak.lock();
    auto r = weakRequest.lock();
    if (!me) return;
    {
      std::lock_guard<std::recursive_mutex> lock(me->mutex_);
      me->listRequest_ = nullptr;
    }
    if (r) me->takeList(r->responseData());
  });
  request->setFailedBlock([weak] {
    if (auto me = weak.lock()) {
      std::lock_guard<std::recursive_mutex> lock(me->mutex_);
      me->listRequest_ = nullptr;
    }
  });
  listRequest_ = request;
  request->startAsynchronous();
}

void FontManager::takeList(const Ref<NSData>& body) {
  if (!body || body->length() > kMaxListBytes) return;
  auto answer = as<NSDictionary>(NSJSONSerialization::JSONObjectWithData_options_error(body, 0, nullptr));
  auto result = answer ? as<NSNumber>(answer->objectForKey("result"_ns)) : nullptr;
  auto fonts = answer ? as<NSArray>(answer->objectForKey("fonts"_ns)) : nullptr;
  if (!result || result->integerValue() != 0 || !fonts) return;
  std::vector<FontItem> list;
  for (const id& o : *fonts) {
    auto d = as<NSDictionary>(o);
    if (!d) continue;
    auto text = [&](const char* key) {
      auto s = as<NSString>(d->objectForKey(NSString::fromUTF8(key)));
      return s ? s->utf8() : std::string();
    };
    FontItem item;
    item.kind = FontItem::kRemote;
    item.displayName = text("name");
    item.fontName = text("family");
    item.file = text("file");
    item.sha1 = Lower(text("sha1"));
    auto size = as<NSNumber>(d->objectForKey("size"_ns));
    item.size = size ? size->longLongValue() : 0;
    // The file name goes into a URL path and the digest must be one.
    bool plain = !item.file.empty() && item.file[0] != '.' && item.file.size() <= 128;
    for (char c : item.file)
      if (!(isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.')) plain = false;
    if (!plain || item.fontName.empty() || item.sha1.size() != 40 || item.size > kMaxFontBytes) continue;
    if (item.displayName.empty()) item.displayName = item.fontName;
    list.push_back(item);
  }
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    remote_ = std::move(list);
  }
  postChanged();
  if (auto s = Settings(); s && s->autoDownloadFonts() && hasUndownloadedFonts()) autoDownloadAllFonts();
}

bool FontManager::hasUndownloadedFonts() const {
  auto stored = storedFamilies();
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (const auto& r : remote_) {
    bool kept = false;
    for (const auto& f : stored) kept = kept || Lower(f) == Lower(r.fontName);
    if (!kept) return true;
  }
  return false;
}

// --------------------------------------------------------------- downloads

bool FontManager::downloadFont(const std::string& file) {
  auto stored = storedFamilies();
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (const auto& r : remote_) {
    if (r.file != file) continue;
    for (const auto& f : stored)
      if (Lower(f) == Lower(r.fontName)) return false;
    if (currentFile_ == file) return true;
    for (const auto& q : queue_)
      if (q == file) return true;
    queue_.push_back(file);
    startNext();
    return true;
  }
  return false;
}

void FontManager::downloadAllFonts() {
  ++downloads_;
  std::vector<std::string> files;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (const auto& r : remote_) files.push_back(r.file);
  }
  for (const auto& f : files) downloadFont(f);
}

void FontManager::startNext() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (current_ || suspended_ || queue_.empty()) return;
  auto file = queue_.front();
  queue_.erase(queue_.begin());
  std::string sha1;
  for (auto& r : remote_)
    if (r.file == file) {
      sha1 = r.sha1;
      r.downloading = true;
    }
  auto root = QVServerURL::sharedInstance()->storeServer();
  auto url = root ? NSURL::URLWithString(root->stringByAppendingString(ns("ios/fonts/file/" + file))) : nullptr;
  if (!url) return;
  auto request = HTTPRequest::requestWithURL(url);
  HTTPRequest_QVExtend::appendUserInfo(request);
  Weak<FontManager> weak = self();
  Weak<HTTPRequest> weakRequest = request;
  request->setCompletionBlock([weak, weakRequest, file, sha1] {
    auto me = weak.lock();
    if (me) me->finishDownload(weakRequest.lock(), file, sha1);
  });
  request->setFailedBlock([weak, file] {
    if (auto me = weak.lock()) me->finishDownload(nullptr, file, {});
  });
  current_ = request;
  currentFile_ = file;
  request->startAsynchronous();
}

void FontManager::finishDownload(const Ref<HTTPRequest>& request, const std::string& file, const std::string& sha1) {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    current_ = nullptr;
    currentFile_.clear();
    for (auto& r : remote_)
      if (r.file == file) r.downloading = false;
  }
  auto body = request ? request->responseData() : nullptr;
  if (body && body->length() > 0 && static_cast<long long>(body->length()) <= kMaxFontBytes) {
    auto temp = ns(Sandbox::temporaryDirectory() + "/font-" + NSUUID::UUID()->UUIDString()->utf8());
    if (body->writeToFile_atomically(temp, true)) installFontFile(temp, ns(file), sha1, nullptr);
  }
  postChanged();
  startNext();
}

void FontManager::suspendAllTasks() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  suspended_ = true;
  if (!current_) return;
  // The running file goes back to the front, to be fetched again.
  current_->clearDelegatesAndCancel();
  current_ = nullptr;
  queue_.insert(queue_.begin(), currentFile_);
  for (auto& r : remote_)
    if (r.file == currentFile_) r.downloading = false;
  currentFile_.clear();
}

void FontManager::resumeAllsuspendedTasks() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  suspended_ = false;
  startNext();
}

}  // namespace app_fonts
